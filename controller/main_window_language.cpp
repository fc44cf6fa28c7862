// TForm1's language: the setting names the checked item of the Language menu
// and the resource whose table translates the window. A new choice applies
// at the next start.
#include "controller/data_store_win.h"
#include "controller/main_window.h"
#include "core/lang/translation.h"
#include "core/store/main_settings.h"
#include "ui/text.h"

namespace qv::controller {

void TForm1::LoadLanguage() {
    if (m_programFolder.empty()) return;
    auto* languages = Find<ui::MenuItem>(L"Language2");
    if (!languages) return;
    for (ui::MenuItem* item : languages->Items()) {
        const std::string setting =
            m_settingsIni.ReadString(store::kSettingsSection, lang::kLanguageKey, lang::kDefaultLanguage);
        if (ui::Utf8(item->Name()) != setting) {
            item->SetChecked(false);
            continue;
        }
        item->SetChecked(true);
        // The resources carry a byte-order mark; the ANSI code page only
        // serves a resource written without one.
        lang::LoadTranslation(RawResource(item->Name().c_str()), AnsiCodePage());
        lang::TranslateForm(TranslatableComponents());
    }
}

void TForm1::SaveLanguage() {
    if (m_programFolder.empty() || !m_settingsRead) return;
    auto* languages = Find<ui::MenuItem>(L"Language2");
    if (!languages) return;
    // With none checked the setting keeps its old value.
    for (ui::MenuItem* item : languages->Items()) {
        if (item->Checked())
            m_settingsIni.WriteString(store::kSettingsSection, lang::kLanguageKey, ui::Utf8(item->Name()));
    }
}

}  // namespace qv::controller
