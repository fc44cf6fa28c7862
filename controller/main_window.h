// TForm1, the controller's main window: the preview, the playlist, the
// bookmark slots, the position bar and the transport buttons, the main menu,
// the tray icon, and the program's start and end.
#pragma once

#include <windows.h>
#include <shellapi.h>

struct ITaskbarList3;

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <filesystem>
#include <memory>
#include <vector>
#include <span>
#include <string>
#include <string_view>

#include "core/store/data_store.h"
#include "core/store/main_settings.h"
#include "core/store/settings_ini.h"
#include "channel/shared_records.h"
#include "controller/player.h"
#include "core/playlist/playlist_file.h"
#include "core/playlist/playlist_rules.h"
#include "platform/win/gdi.h"
#include "ui/am_bar.h"
#include "ui/am_image_button.h"
#include "ui/am_title.h"
#include "ui/controls.h"
#include "ui/form.h"
#include "ui/menu.h"
#include "ui/tray_icon.h"

namespace qv {
class TSharedBitmap;
}

namespace qv::controller {

class TAboutBox;
class TForm3;
class TForm4;
class UpdatePrompt;
class Bookmarks;
class TForm6;
class TForm9;
class ScreenSource;
struct PlaybackState;
struct PlaylistState;

// What the main window is given to keep outside itself. The program gives
// its own folder and keeps the camera installed; a window built inside
// another process (the tests) is given neither.
struct ProgramHome {
    // Holds the data store (settings, language, playlist, overlay texts and
    // bookmarks) and the filter module files; empty for none.
    std::filesystem::path folder;
    // Writes the module files into the folder from the executable's
    // embedded copies and keeps them registered, asking the user first.
    bool installsCamera = false;
};

class TForm1 : public ui::Form {
public:
    explicit TForm1(ProgramHome home = {});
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
    // Deletes the entries matching a "*" pattern, or those `doomed` accepts
    // (saved at once, reported like a write).
    bool DeleteStoreEntries(std::string_view pattern);
    // Puts `entries` in place of those matching `pattern` in one write; on
    // failure the store keeps what it held (reported like a write).
    bool ReplaceStoreEntries(std::string_view pattern, const std::vector<store::DataStore::NewEntry>& entries);
    bool DeleteStoreEntriesIf(const std::function<bool(std::string_view name)>& doomed);
    // Shows what the store has to tell the user, each notice once.
    void ShowStoreNotices();

    // Filter installation: the module of this program's bitness and, on a
    // 64-bit Windows, the one of the other bitness beside it.
    std::wstring ModulePath() const;
    std::wstring OtherModulePath() const;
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
    void Image1MouseUp(ui::Image& sender, int button, int x, int y);
    void Image1MouseEnter(ui::Image& sender);
    void Image1MouseLeave();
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
    void Label3Click();
    void VideoWindowDblClick();

    // The playback engine.
    void Play(const std::wstring& contentType, const std::wstring& filename);
    void StopPlayback();
    void BuildPreview();
    // True when the entry's player opened it and runs: the engine its
    // extension names first, else the other one.
    bool StartFile(const std::wstring& filename);
    bool StartCam(int index);
    void StartScreen();
    void StartRegion(int left, int top, int right, int bottom);
    void PlayNext();
    void PlayPrevious();
    // What the playing entry's player told: its end or its failure.
    void FilterGraphDSEvent(Player::Event event);
    // Why an entry could not be played.
    enum class EntryFailure : WPARAM { kFile, kWebcam, kLost };
    // The entry `entry` (a row's id) could not be played: unless another
    // was started meanwhile, its row turns red, the list's hint tells why,
    // and it ends as a finished entry would, until every entry failed in a row.
    void EntryFailed(EntryFailure reason, LPARAM entry);
    // The reason the row's entry last failed; empty when it did not.
    std::wstring RowFailure(int row) const;
    ITaskbarList3* TaskbarList();
    void SetTaskbarState(int state);
    void SetTaskbarProgress(int64_t total, int64_t completed);
    int64_t MainGraphDurationMs() const;
    bool MainGraphPaused() const;
    bool MainGraphRunning() const;
    bool PreviewRunning() const;
    // The name under which the previewed device was put into the preview graph.
    std::wstring PreviewDeviceName() const;
    bool PreviewBuilt() const { return m_previewBuilt; }
    bool HasNullRenderer() const;

    // Bookmarks of CurrentItem: loads its six slots and their markers.
    void ReadButtons();
    void ReadFavImages();

    // The playlist.
    void LoadPlaylist();
    void SavePlaylist();
    std::vector<uint8_t> PlaylistBytes() const;
    void AddPlaylistBytes(std::span<const uint8_t> bytes);
    int AddPlaylistEntry(const std::wstring& name, const std::wstring& type, const std::wstring& filename);
    int PlaylistCount() const;
    int SelectedRow() const;
    void SelectRow(int row);
    PlaylistEntry PlaylistEntryAt(int row) const;
    std::vector<PlaylistEntry> PlaylistEntries() const;
    // CurrentItem as a row: none, or its row (-1 for the blank entry).
    CurrentRow CurrentItemRow() const;
    void DropFiles(HDROP drop);
    void Addfile1Click();
    void Addwebcam1Click();
    void Addwindow1Click();
    void Addfullscreen1Click();
    void Addscreenregion1Click();
    void Deletefile1Click();
    void Clearlist1Click();
    void Repeatfile1Click();
    void Repeatplaylist1Click();
    void ListView1ContextPopup();
    void ListView1DblClick();
    void ListView1KeyUp(WORD key);
    void ListView1MouseDown(int button, int x, int y);
    void ListView1MouseMove(int x, int y);
    void ListView1MouseUp();
    // Menus: a named item's check.
    bool Checked(const wchar_t* itemName) const;
    ui::Menu& PopupMenu1() const { return *m_popupMenu1; }

    // Video settings.
    void WriteVideoSettings();
    void WriteTextOverlay();
    int32_t AspectFromMenu() const;
    int32_t ScalingMethodFromMenu() const;
    TSharedSettings VideoSettingsRecord() const;
    TSharedBitmap* Channel() const { return m_channel.get(); }

    // Made once at start, after the main window.
    TForm3* WebcamChooser = nullptr;
    TForm4* OverlayComposer = nullptr;
    TAboutBox* AboutBox = nullptr;
    TForm6* RegionPicker = nullptr;
    TForm9* RegionFrame = nullptr;

    ui::TAmBar& AmBar1() const { return *m_amBar1; }
    ui::TAmTitle& AmTitle1() const { return *m_amTitle1; }
    ui::Menu& MainMenu() const { return *m_mainMenu; }
    ui::Menu& TrayPopup() const { return *m_trayPopup; }
    ui::ListView& ListView1() const { return *m_listView1; }
    ui::CheckBox& CheckBox1() const { return *m_checkBox1; }

private:
    void CreateComponents();
    // The session's end: Windows may end the process once it is answered.
    LRESULT EndSession(WPARAM ending);
    void FormCreate();
    void FormClose();
    void FormDestroy();
    void SeekBy(int64_t deltaMs);
    std::vector<ui::MenuRow> MainMenuRows();

    win::UniqueFont m_timeFont;
    UINT m_instanceMessage = 0;
    bool m_previewBuilt = false;
    bool m_closed = false;
    // Entries that failed since one played to its end or the user started one.
    int m_failedInARow = 0;
    LRESULT ListView1Notify(WPARAM id, LPARAM header, const ui::InheritedMessage& inherited);
    // Marks the entry's row with the reason it failed, or clears the mark
    // for an empty reason; the list's hint follows.
    void MarkFailure(LPARAM entry, std::wstring reason);

    // The update check and the prompt it leads to.
    std::unique_ptr<UpdatePrompt> m_updatePrompt;

    // Store, settings and installation state.
    void OpenDataStore();
    void MakeModuleCurrent();
    bool WriteModuleFile(const wchar_t* resource, const std::wstring& path);
    void InstallModules(bool install, bool showMessage, bool own, bool other);
    void UpdateFilterMenu();
    void OpenFirstRunPage();
    void CloseDataStore();
    std::filesystem::path m_programFolder;
    bool m_installsCamera = false;
    store::DataStore m_dataStore;
    store::SettingsIni m_settingsIni;
    store::MainWindowSettings m_loadedSettings;  // kept for items that are not there
    bool m_settingsRead = false;
    bool m_firstRun = false;
    bool m_startFailed = false;
    bool m_moduleRegistered = false;
    bool m_otherModuleUsable = false;  // carried, written, and Windows runs its bitness
    bool m_otherModuleRegistered = false;

    ui::TAmBar* m_amBar1 = nullptr;
    ui::TAmTitle* m_amTitle1 = nullptr;
    ui::Menu* m_mainMenu = nullptr;
    ui::Menu* m_trayPopup = nullptr;
    ui::ListView* m_listView1 = nullptr;
    ui::CheckBox* m_checkBox1 = nullptr;
    ui::Timer* m_screenTimer = nullptr;

    // Bookmarks: the strip over the slots Image1 ... Image6, and the Name
    // their entries are kept under (none without a CurrentItem).
    std::optional<std::string> BookmarkOwner() const;
    // Empty-slot pictures and no saved positions; the store and the bar stay.
    void ClearFavImages();
    std::unique_ptr<Bookmarks> m_bookmarks;

    // Playback, playlist and video settings.
    void CreatePlaylistComponents();
    void HookListView();
    void UnhookListView();
    static LRESULT CALLBACK ListViewWndProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
    void CreateNullRenderer();
    void ListVideoInputDevices();
    void GraphNotify();
    // The player the position bar, the buttons and the events follow.
    Player& ActivePlayer();
    void SetActivePlayer(Player* player);
    void ReleasePreview();
    int DeviceOfEntry(int index) const;
    void RunPreview(bool run);
    void SetCurrentItemToSelected();
    void PlayRow(int row);
    int RowAt(int x, int y) const;
    LPARAM RowId(int row) const;
    int RowOfId(LPARAM id) const;
    int InsertRow(int row, const std::wstring& name, const std::wstring& type, const std::wstring& filename);
    void SetEnabled(const wchar_t* itemName, bool enabled);
    void UpdatePlaylistMenu(bool fromButton);
    std::unique_ptr<PlaybackState> m_playback;
    std::unique_ptr<PlaylistState> m_playlist;
    std::unique_ptr<TSharedBitmap> m_channel;
    std::unique_ptr<ScreenSource> m_screenSource;  // the screen bitmap's owner, from FormCreate to FormClose
    ui::Menu* m_popupMenu1 = nullptr;
};

// Picture resource names of a picture button: normal, hovered, pressed.
struct ButtonPictures {
    const wchar_t* normal;
    const wchar_t* over;
    const wchar_t* pressed;
};

}  // namespace qv::controller
