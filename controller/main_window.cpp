/*
 * Builds the main window from its components, brings the program's parts up in a fixed order and
 * takes them down again. The constructor creates the controls and then runs FormCreate, which
 * opens the store, reads the settings and makes the frame channel before the parts that use them.
 * FormClose stops playback and puts the current state into the settings and the store, and
 * FormDestroy then writes the store back, so they must run in that order. In between, menu, tray,
 * keyboard and button events reach small handlers that mostly pass the work on. The flag m_closed
 * keeps the closing work from running twice.
 */
#include "controller/main_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include "controller/about_box.h"
#include "controller/bookmarks.h"
#include "controller/build_settings.h"
#include "controller/data_store_win.h"
#include "controller/overlay_composer.h"
#include "controller/main_window_playback.h"
#include "controller/update_prompt.h"
#include "controller/screen_source.h"
#include "channel/shared_bitmap_win.h"
#include "core/lang/translation.h"
#include "ui/application.h"
#include "ui/text.h"

namespace qv::controller {

namespace {

using ui::kMenuAutoCheck;
using ui::kMenuDisabled;
using ui::kMenuRadio;
using ui::kMenuSeparator;

ui::FormStyle MainWindowStyle() {
    ui::FormStyle style;
    style.className = L"TForm1";
    style.caption = L"Quorvelline";
    // There is no sizing border and no maximise box: the components sit at fixed coordinates
    // inside the 634 by 397 client area and would not follow a change of size.
    style.style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    style.clientWidth = 634;
    style.clientHeight = 397;
    style.icon = LoadIconW(GetModuleHandleW(nullptr), L"MAINICON");
    // The caption-bar button takes over the window method before the window is made.
    style.beforeWindow = [](ui::Form& form) { form.Make<ui::TAmTitle>(L"AmTitle1"); };
    return style;
}

// A null name for the over or pressed picture leaves that picture and its flag untouched, which is
// how the background and the decoration stay still under the mouse.
void SetPictures(ui::TAmImageButton& button, const ButtonPictures& pictures) {
    button.SetPictureNormal(ui::Picture::FromResource(pictures.normal));
    if (pictures.over) {
        button.SetPictureOver(ui::Picture::FromResource(pictures.over));
        button.PictureMouseOver = true;
    }
    if (pictures.pressed) {
        button.SetPicturePressed(ui::Picture::FromResource(pictures.pressed));
        button.PictureMousePressed = true;
    }
}

const wchar_t kBookmarkHint[] =
    L"Press left mouse button to jump to saved possition, press right mouse button to save current position.";

}  // namespace

// m_installsCamera tests m_programFolder because home.folder has been moved from by then; this
// needs m_programFolder to be declared before it in the class. Without a program folder the camera
// is not installed, whatever the caller asked.
TForm1::TForm1(ProgramHome home)
    : ui::Form(MainWindowStyle()),
      m_programFolder(std::move(home.folder)),
      m_installsCamera(home.installsCamera && !m_programFolder.empty()),
      m_dataStore(std::string(store::StorePassword())) {
    // Made before CreateComponents, which hands the font to the time label. The negative height
    // asks for characters 16 units high, not counting the internal leading.
    m_timeFont.Reset(CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma"));
    CreateComponents();
    // Agrees to the end of the session without storing anything yet, since another program may
    // still refuse it. The storing waits for WM_ENDSESSION, which tells whether the session really
    // ends.
    HandleMessage(WM_QUERYENDSESSION, [](WPARAM, LPARAM, const ui::InheritedMessage&) { return LRESULT{TRUE}; });
    HandleMessage(WM_ENDSESSION,
                  [this](WPARAM ending, LPARAM, const ui::InheritedMessage&) { return EndSession(ending); });
    FormCreate();
}

// FormClose is skipped when the window was closed before or start-up failed, but FormDestroy still
// runs so that the store is closed. After EndSession that is a second call.
TForm1::~TForm1() {
    if (!m_closed) FormClose();
    FormDestroy();
    UnhookListView();
}

void TForm1::CreateComponents() {
    // Looked up rather than made: the beforeWindow step in MainWindowStyle created it already.
    m_amTitle1 = Find<ui::TAmTitle>(L"AmTitle1");
    m_amTitle1->SetPicture(ui::Picture::FromResource(L"TITLE_NORMAL"));
    m_amTitle1->SetPicturePressed(ui::Picture::FromResource(L"TITLE_PRESSED"));
    m_amTitle1->SetPictureOver(ui::Picture::FromResource(L"TITLE_OVER"));
    m_amTitle1->SetPictureInactive(ui::Picture::FromResource(L"TITLE_INACTIVE"));
    m_amTitle1->OnButtonClick = [this] { AmTitle1ButtonClick(); };

    // Windowless controls paint in creation order: the background first.
    auto& background = Make<ui::TAmImageButton>(L"AmImageButton8", POINT{-1, 32});
    SetPictures(background, {L"BACKGROUND", nullptr, nullptr});
    auto& decoration = Make<ui::TAmImageButton>(L"AmImageButton9", POINT{602, 1});
    SetPictures(decoration, {L"DECORATION", nullptr, nullptr});

    auto& video = Make<ui::ColourPanel>(L"VideoWindow", RECT{15, 61, 15 + 320, 61 + 240}, RGB(0, 0, 0));
    video.OnDoubleClick = [this] { VideoWindowDblClick(); };

    m_listView1 = &Make<ui::ListView>(L"ListView1", RECT{397, 61, 397 + 219, 61 + 240},
                                      LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
    HWND list = m_listView1->Handle();
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);
    // A list view sends its notifications to its parent, so the handler is set on the form and not
    // on the list.
    HandleMessage(WM_NOTIFY, [this](WPARAM id, LPARAM header, const ui::InheritedMessage& inherited) {
        return ListView1Notify(id, header, inherited);
    });
    ListView_SetBkColor(list, RGB(0, 0, 0));
    ListView_SetTextBkColor(list, RGB(0, 0, 0));
    ListView_SetTextColor(list, RGB(255, 255, 255));
    // Type and Filename have width 0 and serve as storage: the list itself carries what is needed
    // to play an entry. AutoPlay reads them back as subitems 1 and 2, so the order of the columns
    // matters.
    m_listView1->AddColumn(L"Name", -1);
    m_listView1->AddColumn(L"Type", 0);
    m_listView1->AddColumn(L"Filename", 0);

    Bookmarks::Slots slots{};
    for (int n = 1; n <= ui::AmBarModel::kFavCount; ++n) {
        // The slots are 40 pixels apart but 41 high, so neighbours share one row: the third runs
        // from 61 + 2 * 40 = 141 up to 182, and the fourth starts at 181.
        const int top = 61 + (n - 1) * 40;
        auto& slot = Make<ui::Image>(L"Image" + std::to_wstring(n), RECT{337, top, 337 + 52, top + 41});
        slot.SetHintText(kBookmarkHint);
        slot.OnMouseUp = [this, &slot](int button, int x, int y) { Image1MouseUp(slot, button, x, y); };
        slot.OnMouseEnter = [this, &slot] { Image1MouseEnter(slot); };
        slot.OnMouseLeave = [this] { Image1MouseLeave(); };
        slots[static_cast<size_t>(n - 1)] = &slot;
    }

    m_amBar1 = &Make<ui::TAmBar>(L"AmBar1", RECT{8, 364, 8 + 618, 364 + 30});
    m_amBar1->SetInterval(1000);
    m_amBar1->OnTimer = [this](ui::TAmBar& sender) { AmBar1Timer(sender); };

    Make<ui::Label>(L"Label1", POINT{466, 336}, L"00:00:00/00:00:00", ui::Label::Alignment::kLeft, m_timeFont.Get());
    m_checkBox1 = &Make<ui::CheckBox>(L"CheckBox1", RECT{16, 41, 16 + 15, 41 + 15});
    m_checkBox1->OnClick = [this] { CheckBox1Click(); };
    auto& label3 = Make<ui::Label>(L"Label3", POINT{35, 40}, L"Enable preview");
    label3.OnClick = [this] { Label3Click(); };

    struct Transport {
        const wchar_t* name;
        POINT place;
        ButtonPictures pictures;
        void (TForm1::*click)();
    };
    const Transport transport[] = {
        {L"AmImageButton5", {26, 311}, {L"PREVIOUS_NORMAL", L"PREVIOUS_OVER", L"PREVIOUS_PRESSED"},
         &TForm1::AmImageButton5Click},
        {L"AmImageButton2", {57, 305}, {L"PLAY_NORMAL", L"PLAY_OVER", L"PLAY_PRESSED"}, &TForm1::AmImageButton2Click},
        {L"AmImageButton1", {100, 311}, {L"PAUSE_NORMAL", L"PAUSE_OVER", L"PAUSE_PRESSED"},
         &TForm1::AmImageButton1Click},
        {L"AmImageButton3", {131, 311}, {L"STOP_NORMAL", L"STOP_OVER", L"STOP_PRESSED"}, &TForm1::AmImageButton3Click},
        {L"AmImageButton4", {162, 311}, {L"NEXT_NORMAL", L"NEXT_OVER", L"NEXT_PRESSED"}, &TForm1::AmImageButton4Click},
        {L"AmImageButton6", {573, 286}, {L"PLAYLIST_NORMAL", L"PLAYLIST_OVER", L"PLAYLIST_PRESSED"},
         &TForm1::AmImageButton6Click},
    };
    for (const Transport& t : transport) {
        auto& button = Make<ui::TAmImageButton>(t.name, t.place);
        SetPictures(button, t.pictures);
        // The method pointer is copied into the handler because the table is a local array, gone
        // by the time a button is clicked.
        button.OnClick = [this, click = t.click] { (this->*click)(); };
    }

    auto& label4 = Make<ui::Label>(L"Label4", POINT{434, 16}, L"Send comments, ideas, bug reports",
                                   ui::Label::Alignment::kRight);
    label4.Cursor = LoadCursorW(nullptr, IDC_HAND);
    label4.OnClick = [this] { Label4Click(); };
    Make<ui::Label>(L"Label5", POINT{8, 16}, L"RC 1 version");

    m_trayPopup = &Make<ui::Menu>(L"TrayPopup", std::vector<ui::MenuRow>{
                                                    {0, L"Close2", L"Close", 0, 0, [this] { TrayCloseClick(); }}});
    auto& tray = Make<ui::TrayIcon>(L"TrayIcon1", LoadIconW(GetModuleHandleW(nullptr), L"MAINICON"), L"Quorvelline");
    tray.OnClick = [this] { TrayIcon1Click(); };
    tray.OnRightClick = [this] {
        POINT cursor{};
        GetCursorPos(&cursor);
        m_trayPopup->Popup(cursor.x, cursor.y);
    };

    m_screenTimer = &Make<ui::Timer>(L"ScreenTimer", 60, false);
    m_screenTimer->OnTimer = [this] { ScreenTimerTimer(); };

    m_mainMenu = &Make<ui::Menu>(L"MainMenu", MainMenuRows());
    CreatePlaylistComponents();

    // Bookmarks changes the store through these calls back into the form. The form must outlive
    // them, as they capture this.
    Bookmarks::StoreAccess store{
        m_dataStore,
        [this](std::string_view pattern, const std::vector<store::DataStore::NewEntry>& entries) {
            return ReplaceStoreEntries(pattern, entries);
        },
        [this](std::string_view pattern) { return DeleteStoreEntries(pattern); },
        [this](const std::function<bool(std::string_view)>& doomed) { return DeleteStoreEntriesIf(doomed); }};
    // The channel is passed as a function and not as a pointer because it does not exist yet:
    // FormCreate makes it later and FormClose frees it. m_playback, in contrast, is used at once
    // and must be there by now.
    m_bookmarks = std::make_unique<Bookmarks>(slots, *m_amBar1, std::move(store), m_playback->Position,
                                              [this] { return BookmarkOwner(); }, [this] { return m_channel.get(); });
}

// The first number of a row is its depth, so a row belongs to the nearest row above it with a
// smaller one: Polski at 2 lies under Language2 at 1, which lies under Program1 at 0. The names
// are keys for lookups, as in StartsMinimized, and must not change with the captions.
std::vector<ui::MenuRow> TForm1::MainMenuRows() {
    auto on = [this](void (TForm1::*handler)()) -> ui::NotifyEvent { return [this, handler] { (this->*handler)(); }; };
    // The video rows share one handler that takes no arguments, so it is not told which row was
    // clicked. The three languages share EnglishClick in the same way.
    const auto video = on(&TForm1::VideoSettingsClick);
    const unsigned radio = kMenuAutoCheck | kMenuRadio;
    return {
        {0, L"Program1", L"Main"},
        {1, L"Filter1", L"Filter"},
        {2, L"Installfilter1", L"Install filter", kMenuDisabled, 0, on(&TForm1::Installfilter1Click)},
        {2, L"Uninstallfilter1", L"Uninstall filter", kMenuDisabled, 0, on(&TForm1::Uninstallfilter1Click)},
        {1, L"Language2", L"Language"},
        {2, L"English", L"English", radio, 0, on(&TForm1::EnglishClick)},
        {2, L"Polski", L"Polski", radio, 0, on(&TForm1::EnglishClick)},
        {2, L"Deutsch", L"Deutsch", radio, 0, on(&TForm1::EnglishClick)},
        {1, L"N1", L"-", kMenuSeparator},
        {1, L"Runminimized1", L"Run minimized", kMenuAutoCheck},
        {0, L"Bookmarks1", L"Bookmarks"},
        {1, L"Clearcurrentbookmark1", L"Clear current bookmarks", 0, 0, on(&TForm1::Clearcurrentbookmark1Click)},
        {1, L"N2", L"-", kMenuSeparator},
        {1, L"Clearallbookmarks1", L"Clear all bookmarks", 0, 0, on(&TForm1::Clearallbookmarks1Click)},
        {0, L"Videooptions1", L"Video"},
        {1, L"Aspectratio1", L"Aspect ratio"},
        {2, L"Keepaspectratio1", L"Keep aspect ratio", radio, 0, video},
        {2, L"Strechvideo1", L"Strech video", radio, 0, video},
        {2, L"Cropvideo1", L"Crop video", radio, 0, video},
        {1, L"Scalingmethod1", L"Scaling Method"},
        {2, L"Default1", L"Default", radio, 1, video},
        {2, L"LowQuality1", L"LowQuality", radio, 1, video},
        {2, L"HighQuality1", L"HighQuality", radio, 1, video},
        {2, L"Bilinear1", L"Bilinear", radio, 1, video},
        {2, L"Bicubic1", L"Bicubic", radio, 1, video},
        {2, L"NearestNeighbor1", L"NearestNeighbor", radio, 1, video},
        {2, L"HighQualityBilinear1", L"HighQualityBilinear", radio, 1, video},
        {2, L"HighQualityBicubic1", L"HighQualityBicubic", radio, 1, video},
        {1, L"Outputresolution1", L"Output resolution"},
        {2, L"Original1", L"Original (Default)", 0, 0, video},
        {2, L"N320x2401", L"320x240", kMenuDisabled, 0, video},
        {2, L"N640x4801", L"640x480", kMenuDisabled, 0, video},
        {1, L"GrayScale1", L"GrayScale", kMenuAutoCheck, 0, video},
        {1, L"Additem1", L"Overlay", 0, 0, on(&TForm1::Additem1Click)},
        {0, L"Help1", L"Help"},
        {1, L"Debug1", L"Debug", kMenuAutoCheck, 0, video},
        {0, L"N3", L"-", kMenuSeparator},
        {0, L"AboutQuorvelline1", L"About Quorvelline", 0, 0, on(&TForm1::AboutQuorvelline1Click)},
        {0, L"N4", L"-", kMenuSeparator},
        {0, L"Close1", L"Close", 0, 0, on(&TForm1::Close1Click)},
    };
}

// The steps depend on each other: the settings come out of the store opened in step 1, and the
// screen source in step 16 needs the channel from step 14. A new step belongs after what it reads
// and, if it needs the module file, after step 11.
void TForm1::FormCreate() {
    // 1. Open the data store "Quorvelline.dat" beside the executable.
    OpenDataStore();
    // 2. The glass frame's margins from the preview's bounds (caption-bar work).
    // 3. Clear the preview-built flag.
    m_previewBuilt = false;
    // 4. The application-wide hook that answers a second start.
    m_instanceMessage = RegisterWindowMessageW(L"Quorvelline");
    // A second start broadcasts the registered message and exits. The hook reports other messages
    // as not handled, so they go on their normal way.
    ui::Application::Instance().AddMessageHook([this](MSG& message) {
        bool handled = false;
        AppMessage(message, handled);
        return handled;
    });
    OnShortCut = [this](WPARAM key, bool& handled) { FormShortCut(key, handled); };
    OnClose = [this] { FormClose(); };
    // 5. Dropped files on ListView1 and its window procedure.
    HookListView();
    // 6. CurrentItem is the blank entry from the playlist state's creation.
    // 7. The open dialog's filter is built when the dialog opens.
    // 8. The caption.
    SetCaptionText(L"Quorvelline");
    // 9. The first-run page, when the build names one.
    OpenFirstRunPage();
    // 10. Start the update check thread.
    m_updatePrompt = std::make_unique<UpdatePrompt>(*this, m_dataStore);
    m_updatePrompt->Start();
    // 11. ExtractFilter when the module file is missing or of another size.
    //     When it cannot be written, start-up ends here: the error has been
    //     shown, and nothing below may run on a half-made window.
    MakeModuleCurrent();
    // Setting m_closed makes the destructor skip FormClose, which would otherwise save settings
    // and a playlist that were not loaded in this run. The caller learns of the failure through
    // StartFailed.
    if (m_startFailed) {
        m_closed = true;
        return;
    }
    // 12. Empty the six bookmark slots.
    ClearFavImages();
    // 13. Read "settings.ini" into the settings INI.
    m_settingsIni = store::SettingsIni::FromBytes(m_dataStore.Read(store::kSettingsEntry), AnsiCodePage());
    m_settingsRead = true;
    // 14. Create the frame channel "Quorvelline", 10,000,000 bytes, as writer.
    m_channel = std::make_unique<TSharedBitmap>(win::Wide(kChannelName), kFrameSectionSize, false);
    // 15. LoadLanguage, CheckFilter, LoadSettings, LoadPlaylist.
    LoadLanguage();
    CheckFilter();
    LoadSettings();
    LoadPlaylist();
    // 16. The screen bitmap and the video input device enumerator.
    m_screenSource = std::make_unique<ScreenSource>(*m_screenTimer, *m_channel);
    ListVideoInputDevices();
    // 17. The players: the sink renderer and the main graph, and the reader.
    CreateNullRenderer();
}

void TForm1::FormClose() {
    // Closing the window, the end of the session and the destructor can each lead here. A second
    // pass would use m_playback->Graph after it has been freed below.
    if (m_closed) return;
    m_closed = true;
    // An update check still waiting for its server is cancelled, not waited for.
    if (m_updatePrompt) m_updatePrompt->Stop();
    // StopPlayback; release the main graph and the preview graph.
    StopPlayback();
    m_playback->Graph->Release();
    ReleasePreview();
    // The composer is modeless and often left open: the texts it holds now
    // are stored as its own close would store them.
    if (OverlayComposer && OverlayComposer->Visible()) OverlayComposer->FormClose();
    // SaveLanguage and SaveSettings into the settings INI.
    SaveLanguage();
    // This fills the settings INI in memory; it reaches the store when FormDestroy runs.
    SaveSettings();
    // SavePlaylist into the store; free the screen bitmap and the language
    // table; free the frame channel; release the sink renderer.
    SavePlaylist();
    // The screen source was given references to the channel and the timer, so it goes before the
    // channel is freed.
    m_screenSource.reset();
    // The active player is cleared before the reader and the graph player are destroyed, so that
    // no pointer to either is left behind.
    SetActivePlayer(nullptr);
    m_playback->Reader.reset();
    m_channel.reset();
    m_playback->Graph.reset();
}

void TForm1::FormDestroy() {
    // Write the settings INI back as "settings.ini"; save and close the
    // archive.
    CloseDataStore();
}

bool TForm1::StartsMinimized() const {
    auto* item = Find<ui::MenuItem>(L"Runminimized1");
    return item && item->Checked();
}

// Plays the first playlist entry, selecting and focusing its row as if the user had picked it. It
// may run before the window is shown, and an empty playlist leaves things as they are.
void TForm1::AutoPlay() {
    HWND list = m_listView1->Handle();
    if (ListView_GetItemCount(list) < 1) return;
    ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    wchar_t type[64] = {};
    wchar_t filename[MAX_PATH * 4] = {};
    ListView_GetItemText(list, 0, 1, type, 64);
    ListView_GetItemText(list, 0, 2, filename, MAX_PATH * 4);
    Play(type, filename);
}

void TForm1::AppMessage(MSG& message, bool& handled) {
    // The number is 0 when registration failed. Without the second test, a WM_NULL message, which
    // is also 0, would then be taken for a second start.
    if (message.message != m_instanceMessage || m_instanceMessage == 0) return;
    handled = true;
    // A window hidden to the tray stays hidden.
    if (!IsWindowVisible(Handle())) return;
    RECT frame{};
    GetWindowRect(Handle(), &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // Going topmost and back at once lifts the window above the others without pinning it there.
    // This helps because Windows may refuse SetForegroundWindow to a program in the background.
    // Place and size are passed back unchanged.
    SetWindowPos(Handle(), HWND_TOPMOST, frame.left, frame.top, width, height, 0);
    SetWindowPos(Handle(), HWND_NOTOPMOST, frame.left, frame.top, width, height, 0);
    BringWindowToTop(Handle());
    SetActiveWindow(Handle());
    SetForegroundWindow(Handle());
}

void TForm1::FormShortCut(WPARAM key, bool& handled) {
    // Never handled: the focused control gets the key as well.
    (void)handled;
    switch (key) {
    case VK_SPACE:
        AmImageButton1Click();
        break;
    // The arrow keys move five seconds back or forward.
    case VK_LEFT:
        SeekBy(-5000);
        break;
    case VK_RIGHT:
        SeekBy(5000);
        break;
    }
}

// Does nothing while the bar has no graph. The target is not clamped here: 3000 - 5000 gives
// -2000, which CaptureGraph::SetPositionMs turns into 0 when a graph is playing.
void TForm1::SeekBy(int64_t deltaMs) {
    ui::PlaybackPosition* graph = m_amBar1->FilterGraph();
    if (!graph) return;
    graph->SetPositionMs(graph->PositionMs() + deltaMs);
}

// The tray icon toggles the window. The preview is halted before hiding and started again after
// showing, provided it was built and its box is still ticked, so it does not run unseen.
void TForm1::TrayIcon1Click() {
    if (Visible()) {
        if (m_previewBuilt && m_checkBox1->Checked()) {
            RunPreview(false);
        }
        Hide();
        return;
    }
    Show();
    SetForegroundWindow(Handle());
    if (m_previewBuilt && m_checkBox1->Checked()) {
        RunPreview(true);
    }
}

void TForm1::TrayCloseClick() { Close(); }

void TForm1::AmTitle1ButtonClick() {
    RECT frame{};
    GetWindowRect(Handle(), &frame);
    // Popup gets screen coordinates, so the menu opens 10 pixels right of and 20 below the
    // window's corner wherever the window stands.
    m_mainMenu->Popup(frame.left + 10, frame.top + 20);
}

void TForm1::AboutQuorvelline1Click() {
    if (AboutBox) {
        AboutBox->ShowModal();
        return;
    }
    // The shared box is set from outside after construction and cleared before it is destroyed; at
    // other times a temporary one takes its place.
    TAboutBox box(Handle());
    box.ShowModal();
}

void TForm1::Close1Click() { Close(); }

void TForm1::Label4Click() {
    if (*kContactUrl) ShellExecuteW(Handle(), L"open", kContactUrl, nullptr, nullptr, SW_SHOWNORMAL);
}

// Serves the three language rows and just tells the user about the restart. The translations are
// loaded once, in FormCreate, and the choice is kept by SaveLanguage when the window closes.
void TForm1::EnglishClick() {
    const std::wstring text =
        ui::Translated("You must restart program before the new settings will take effect");
    MessageBoxW(Handle(), text.c_str(), ui::Application::Instance().Title().c_str(), MB_OK);
}

// The handlers below get their work with the subsystems they belong to.
void TForm1::Additem1Click() {
    // The composer is created after this window and detached before it is destroyed, so the
    // pointer may be null.
    if (OverlayComposer) OverlayComposer->ShowComposer();
}

void TForm1::VideoWindowDblClick() { Additem1Click(); }

LRESULT TForm1::EndSession(WPARAM ending) {
    // Windows may end the process as soon as this returns: everything
    // closing would store is stored now, and the store is written back.
    if (ending) {
        // FormClose must come first, as it gathers what FormDestroy writes out. The FormClose that
        // Close may set off then returns at once because m_closed is set. With ending at 0 the
        // shutdown was called off and the program carries on.
        FormClose();
        FormDestroy();
        Close();
    }
    return 0;
}

}  // namespace qv::controller
