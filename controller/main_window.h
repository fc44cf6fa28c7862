// TForm1, the controller's main window: the preview, the playlist, the
// bookmark slots, the position bar and the transport buttons, the main menu,
// the tray icon, and the program's start and end.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "core/store/data_store.h"
#include "core/store/main_settings.h"
#include "core/store/settings_ini.h"
#include "platform/win/gdi.h"
#include "ui/am_bar.h"
#include "ui/am_image_button.h"
#include "ui/controls.h"
#include "ui/form.h"
#include "ui/menu.h"
#include "ui/tray_icon.h"

namespace qv::controller {

class TAboutBox;

// Hit-test code of the caption-bar area that opens the main menu.
inline constexpr LRESULT HT_AMBUTTON = 30;

class TForm1 : public ui::Form {
public:
    // `programFolder` holds the data store and the filter module: the
    // executable's folder for the program. Without one (tests that build the
    // window in their own process) no store is opened, and an executable
    // that carries no embedded module installs nothing and asks nothing.
    explicit TForm1(std::filesystem::path programFolder = {});
    ~TForm1() override;

    // True when start-up could not finish (the module file could not be
    // written); the window is then neither shown nor saved from.
    bool StartFailed() const { return m_startFailed; }

    // The data store, open from FormCreate to FormDestroy, and the settings
    // INI that holds "settings.ini" meanwhile.
    store::DataStore& DataStore() { return m_dataStore; }
    store::SettingsIni& SettingsIni() { return m_settingsIni; }
    // Writes an entry (on disk at once); a store that cannot be saved is
    // reported to the user once.
    bool WriteStoreEntry(std::string_view name, std::span<const uint8_t> content);
    // Shows what the store has to tell the user, each notice once.
    void ShowStoreNotices();

    // Filter installation.
    std::wstring ModulePath() const;
    bool ExtractFilter();
    void InstallFilter(bool install, bool showMessage);
    void CheckFilter();

    // Settings and language, between the settings INI and the window.
    void LoadSettings();
    void SaveSettings();
    void LoadLanguage();
    void SaveLanguage();

    // Read after creation: a checked "Run minimized" keeps the window hidden.
    bool StartsMinimized() const;
    // The "-autoplay" start: the first playlist entry, when there is one.
    void AutoPlay();

    // Handlers, named after their components as the designer would.
    void AppMessage(MSG& message, bool& handled);
    void FormShortCut(WPARAM key, bool& handled);
    void TrayIcon1Click();
    void TrayCloseClick();
    void AmTitle1ButtonClick();
    void AboutQuorvelline1Click();
    void Close1Click();
    void Label4Click();
    void EnglishClick();
    void VideoSettingsClick();
    void Installfilter1Click();
    void Uninstallfilter1Click();
    void Clearcurrentbookmark1Click();
    void Clearallbookmarks1Click();
    void Additem1Click();
    void AmImageButton1Click();
    void AmImageButton2Click();
    void AmImageButton3Click();
    void AmImageButton4Click();
    void AmImageButton5Click();
    void AmImageButton6Click();
    void AmBar1Timer(ui::TAmBar& sender);
    void ScreenTimerTimer();
    void CheckBox1Click();
    void VideoWindowDblClick();

    // The playback engine's entry; it arrives with the playback work.
    void Play(const std::wstring& contentType, const std::wstring& filename);

    // Made once at start, after the main window.
    TAboutBox* AboutBox = nullptr;

    ui::TAmBar& AmBar1() const { return *m_amBar1; }
    ui::Menu& MainMenu() const { return *m_mainMenu; }
    ui::ListView& ListView1() const { return *m_listView1; }
    ui::CheckBox& CheckBox1() const { return *m_checkBox1; }

protected:
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void CreateComponents();
    void FormCreate();
    void FormClose();
    void FormDestroy();
    void SeekBy(int64_t deltaMs);
    std::vector<ui::MenuRow> MainMenuRows();

    win::UniqueFont m_timeFont;
    UINT m_instanceMessage = 0;
    bool m_previewBuilt = false;
    bool m_closed = false;

    // Store, settings and installation state.
    void OpenDataStore();
    void MakeModuleCurrent();
    void OpenFirstRunPage();
    void CloseDataStore();
    std::filesystem::path m_programFolder;
    store::DataStore m_dataStore;
    store::SettingsIni m_settingsIni;
    store::MainWindowSettings m_loadedSettings;  // kept for items that are not there
    bool m_settingsRead = false;
    bool m_firstRun = false;
    bool m_startFailed = false;

    ui::TAmBar* m_amBar1 = nullptr;
    ui::Menu* m_mainMenu = nullptr;
    ui::Menu* m_trayPopup = nullptr;
    ui::ListView* m_listView1 = nullptr;
    ui::CheckBox* m_checkBox1 = nullptr;
    ui::Timer* m_screenTimer = nullptr;
};

// Picture resource names of a picture button: normal, hovered, pressed.
struct ButtonPictures {
    const wchar_t* normal;
    const wchar_t* over;
    const wchar_t* pressed;
};

}  // namespace qv::controller
