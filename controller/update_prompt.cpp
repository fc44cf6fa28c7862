#include "controller/update_prompt.h"

#include <shellapi.h>

#include "controller/build_settings.h"
#include "controller/data_store_win.h"
#include "core/store/main_settings.h"
#include "core/store/settings_ini.h"
#include "core/update/version_check.h"
#include "platform/win/strings.h"
#include "ui/text.h"

namespace qv::controller {

namespace {

// A key of the stored settings when it is there, else the build's address.
std::wstring Address(const store::SettingsIni& settings, const char* key, const wchar_t* built) {
    if (!settings.HasKey(store::kSettingsSection, key)) return built;
    return ui::WideFromUtf8(settings.ReadString(store::kSettingsSection, key, ""));
}

}  // namespace

UpdatePrompt::UpdatePrompt(ui::Form& window, const store::DataStore& store) : m_window(window) {
    // The main window reads the settings INI later in its creation; the two
    // keys are taken from the stored entry here.
    const store::SettingsIni stored =
        store::SettingsIni::FromBytes(store.Read(store::kSettingsEntry), AnsiCodePage());
    m_versionUrl = Address(stored, kUpdateVersionUrlKey, kUpdateVersionUrl);
    m_downloadUrl = Address(stored, kUpdateDownloadUrlKey, kUpdateDownloadUrl);
    m_handler = m_window.HandleMessage(kUpdateFoundMessage, [this](WPARAM, LPARAM, const ui::InheritedMessage&) {
        UpdateFound();
        return LRESULT{0};
    });
}

UpdatePrompt::~UpdatePrompt() {
    Stop();
    m_window.RemoveMessageHandler(m_handler);
}

void UpdatePrompt::Start() {
    if (m_idThreadComponent1) return;
    m_idThreadComponent1 = std::make_unique<UpdateCheck>();
    m_idThreadComponent1->Start(m_window.Handle(), m_versionUrl);
}

void UpdatePrompt::Stop() {
    if (m_idThreadComponent1) m_idThreadComponent1->Stop();
}

void UpdatePrompt::UpdateFound() {
    // Owned by no window of ours, so the main window stays usable meanwhile.
    const int answer =
        MessageBoxW(nullptr, ui::Translated("There is new wersion of Quorvelline, whould you like to upgrade now?").c_str(),
                    ui::Translated("New version").c_str(), MB_YESNO);
    // Only a web address is handed to the shell: a setting that names a
    // program or a file is never run.
    if (answer == IDYES && IsWebAddress(win::U16(m_downloadUrl)))
        ShellExecuteW(m_window.Handle(), L"open", m_downloadUrl.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace qv::controller
