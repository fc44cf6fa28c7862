// TForm1's data store and settings: the archive opened at start and closed at
// the end, "settings.ini" between the settings INI and the window, and the
// store's notices shown to the user.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <system_error>

#include "controller/build_settings.h"
#include "controller/data_store_win.h"
#include "controller/main_window.h"
#include "core/lang/translation.h"
#include "core/ui/window_place.h"
#include "ui/application.h"
#include "ui/text.h"

namespace qv::controller {
namespace {

// Where the window stands when neither minimised nor maximised: the place the
// user left it at, also when it is closed while minimised.
POINT NormalPlace(HWND window) {
    RECT frame{};
    GetWindowRect(window, &frame);
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    if ((!IsIconic(window) && !IsZoomed(window)) || !GetWindowPlacement(window, &placement))
        return {frame.left, frame.top};
    // The normal position is given relative to the work area of its monitor.
    const RECT& normal = placement.rcNormalPosition;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (!GetMonitorInfoW(MonitorFromRect(&normal, MONITOR_DEFAULTTONEAREST), &monitor)) return {normal.left, normal.top};
    return {normal.left + monitor.rcWork.left - monitor.rcMonitor.left,
            normal.top + monitor.rcWork.top - monitor.rcMonitor.top};
}

constexpr const wchar_t* kAspectItems[] = {L"Keepaspectratio1", L"Strechvideo1", L"Cropvideo1"};
constexpr const wchar_t* kScalingItems[] = {L"Default1",  L"LowQuality1",       L"HighQuality1",
                                            L"Bilinear1", L"Bicubic1",          L"NearestNeighbor1",
                                            L"HighQualityBilinear1", L"HighQualityBicubic1"};

const std::filesystem::path kStoreName = L"Quorvelline.dat";

}  // namespace

void TForm1::OpenDataStore() {
    if (m_programFolder.empty()) return;
    const std::filesystem::path storePath = m_programFolder / kStoreName;
    std::error_code ec;
    // Looked at before the store is opened, which creates it.
    m_firstRun = !std::filesystem::exists(storePath, ec) && !std::filesystem::exists(ModulePath(), ec);
    m_dataStore.Open(storePath);
    ShowStoreNotices();
}

void TForm1::OpenFirstRunPage() {
    if (*kFirstRunUrl == L'\0' || !m_firstRun) return;
    ShellExecuteW(Handle(), L"open", kFirstRunUrl, nullptr, nullptr, SW_SHOWNORMAL);
}

void TForm1::CloseDataStore() {
    if (!m_dataStore.IsOpen()) return;
    // Settings that were never read are not written over the stored ones.
    if (m_settingsRead) {
        const std::string bytes = m_settingsIni.ToBytes(AnsiCodePage());
        m_dataStore.Write(store::kSettingsEntry,
                          std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    }
    m_dataStore.Close();
    ShowStoreNotices();
}

bool TForm1::WriteStoreEntry(std::string_view name, std::span<const uint8_t> content) {
    const bool written = m_dataStore.Write(name, content);
    ShowStoreNotices();
    return written;
}

bool TForm1::ReplaceStoreEntries(std::string_view pattern, const std::vector<store::DataStore::NewEntry>& entries) {
    const bool replaced = m_dataStore.Replace(pattern, entries);
    ShowStoreNotices();
    return replaced;
}

bool TForm1::DeleteStoreEntries(std::string_view pattern) {
    const bool deleted = m_dataStore.Delete(pattern);
    ShowStoreNotices();
    return deleted;
}

bool TForm1::DeleteStoreEntriesIf(const std::function<bool(std::string_view name)>& doomed) {
    const bool deleted = m_dataStore.DeleteIf(doomed);
    ShowStoreNotices();
    return deleted;
}

void TForm1::ShowStoreNotices() {
    while (std::optional<store::StoreNotice> notice = m_dataStore.TakeNotice()) {
        const std::wstring text =
            ui::WideFromUtf8(notice->Message([](std::string_view key) { return lang::Translate(key); }));
        MessageBoxW(Handle(), text.c_str(), ui::Application::Instance().Title().c_str(), MB_OK | MB_ICONWARNING);
    }
}

void TForm1::LoadSettings() {
    if (m_programFolder.empty()) return;
    RECT frame{};
    GetWindowRect(Handle(), &frame);
    m_loadedSettings = store::LoadSettings(m_settingsIni, frame.left, frame.top);
    const store::MainWindowSettings& s = m_loadedSettings;
    // A stored place on no monitor (one that is gone, or a frame stored
    // while minimised by an earlier version) is moved onto the nearest
    // monitor's work area, so the window can always be reached.
    const auto span = [](LONG start, LONG size) {
        return static_cast<LONG>(std::clamp<int64_t>(int64_t{start} + size, INT32_MIN, INT32_MAX));
    };
    RECT placed{s.left, s.top, span(s.left, frame.right - frame.left), span(s.top, frame.bottom - frame.top)};
    if (!MonitorFromRect(&placed, MONITOR_DEFAULTTONULL)) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        if (GetMonitorInfoW(MonitorFromRect(&placed, MONITOR_DEFAULTTONEAREST), &monitor)) {
            const RECT& work = monitor.rcWork;
            const ui::ScreenPoint moved = ui::MoveIntoWorkArea({placed.left, placed.top, placed.right, placed.bottom},
                                                               {work.left, work.top, work.right, work.bottom});
            placed.left = moved.x;
            placed.top = moved.y;
        }
    }
    SetWindowPos(Handle(), nullptr, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    auto check = [this](const wchar_t* name, bool checked) {
        if (auto* item = Find<ui::MenuItem>(name)) item->SetChecked(checked);
    };
    for (size_t i = 0; i < std::size(kAspectItems); ++i)
        check(kAspectItems[i], s.aspect && static_cast<size_t>(*s.aspect) == i);
    check(L"GrayScale1", s.grayScale);
    for (size_t i = 0; i < std::size(kScalingItems); ++i)
        check(kScalingItems[i], s.scaling && static_cast<size_t>(*s.scaling) == i);
    m_checkBox1->SetChecked(s.preview);
    check(L"Runminimized1", s.minimized);
    check(L"Repeatfile1", s.repeatFile);
    check(L"Repeatplaylist1", s.repeatPlaylist);
}

void TForm1::SaveSettings() {
    if (m_programFolder.empty() || !m_settingsRead) return;
    store::MainWindowSettings s = m_loadedSettings;
    const POINT place = NormalPlace(Handle());
    s.left = place.x;
    s.top = place.y;
    // An item that is not on the window keeps the value it was loaded with.
    auto read = [this](const wchar_t* name, bool& value) {
        if (auto* item = Find<ui::MenuItem>(name)) value = item->Checked();
    };
    auto readGroup = [this](const auto& names, auto& chosen) {
        using Item = typename std::remove_reference_t<decltype(chosen)>::value_type;
        bool present = false;
        std::optional<Item> checked;
        for (size_t i = 0; i < std::size(names); ++i) {
            auto* item = Find<ui::MenuItem>(names[i]);
            if (!item) continue;
            present = true;
            if (item->Checked()) checked = static_cast<Item>(i);
        }
        if (present) chosen = checked;
    };
    readGroup(kAspectItems, s.aspect);
    read(L"GrayScale1", s.grayScale);
    readGroup(kScalingItems, s.scaling);
    s.preview = m_checkBox1->Checked();
    read(L"Runminimized1", s.minimized);
    read(L"Repeatfile1", s.repeatFile);
    read(L"Repeatplaylist1", s.repeatPlaylist);
    store::SaveSettings(m_settingsIni, s);
}

}  // namespace qv::controller
