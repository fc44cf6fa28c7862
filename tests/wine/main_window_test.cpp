// TForm1 built inside the test process: its menu tree as the user sees it,
// the windowless controls' places, and the list's columns.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <functional>
#include <string>
#include <vector>

#include "controller/data_store_win.h"
#include "controller/main_window.h"
#include "controller/region_frame.h"
#include "core/lang/translation.h"
#include "core/ui/playback_position.h"
#include "tests/support/mouse_input_win.h"
#include "tests/support/wait_win.h"
#include "ui/application.h"
#include "ui/text.h"

namespace qv::controller {
namespace {

struct Row {
    // Depth in the tree: 0 for the items of the handle the walk started from, one more for each
    // submenu.
    int level;
    std::wstring text;  // "-" for a separator
    bool disabled = false;
    bool checked = false;
};

// The items as the menu handle holds them, submenus after their item.
void Walk(HMENU menu, int level, std::vector<Row>& rows) {
    // The count is -1 for a handle that is no menu, and then the loop does not run and no row is
    // added.
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        // Built anew for each item because the call overwrites cch with the length of the text it
        // found.
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        wchar_t text[128] = {};
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING | MIIM_SUBMENU;
        // The text is copied into this buffer, which holds 127 characters and the terminator.
        info.dwTypeData = text;
        info.cch = 128;
        GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
        const bool separator = (info.fType & MFT_SEPARATOR) != 0;
        rows.push_back({level, separator ? L"-" : text, (info.fState & MFS_DISABLED) != 0,
                        (info.fState & MFS_CHECKED) != 0});
        // Going down right after the item keeps the rows in reading order, so a flat list can be
        // compared with them.
        if (info.hSubMenu) Walk(info.hSubMenu, level + 1, rows);
    }
}

// Starts the walk at level 0 with an empty list.
std::vector<Row> Walk(HMENU menu) {
    std::vector<Row> rows;
    Walk(menu, 0, rows);
    return rows;
}

// Opens a popup menu as the user's click would and reads its handle while it
// is on the screen; the menu is then dismissed without a choice.
std::vector<Row> g_seen;
// A timer callback has no argument for the caller's data, so the menu and its rows pass through
// these globals.
HMENU g_shown = nullptr;

// Runs inside the message loop of the open menu, which dispatches timer messages. The timer is
// stopped first so that it reads once, and EndMenu lets the blocked call in WhileOpen return.
void CALLBACK ReadShownMenu(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    g_seen = Walk(g_shown);
    EndMenu();
}

// Gives the rows seen while the menu was open. They stay empty when open shows no menu, so the
// size checks of the callers fail instead of comparing old rows.
std::vector<Row> WhileOpen(HMENU menu, const std::function<void()>& open) {
    g_seen.clear();
    g_shown = menu;
    // Set before the menu opens, because open does not return until the menu is closed. Without a
    // window the system chooses the timer's id, which both KillTimer calls need.
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, &ReadShownMenu);
    open();
    // Takes the timer away if it has not fired; otherwise the callback has done so already.
    KillTimer(nullptr, timer);
    return g_seen;
}

// The language a user chose, applied to a window made now, as the program
// does at start; English again afterwards.
class Language {
public:
    explicit Language(const wchar_t* name, ui::Form& form) {
        // The texts have to be loaded before the form is translated, since TranslateForm is given
        // no language of its own.
        lang::LoadTranslation(RawResource(name), AnsiCodePage());
        lang::TranslateForm(form.TranslatableComponents());
    }
    // The loaded translation is shared by the whole process, so English is put back for the next
    // test. The form is not translated back, so each language gets a window of its own.
    ~Language() { lang::LoadTranslation(RawResource(L"English"), AnsiCodePage()); }
};

class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
    }
    // The body of the destructor runs before the form member is destroyed, so no message hook is
    // left to call into a form that is gone.
    ~MainWindowTest() override { ui::Application::Instance().ClearMessageHooks(); }
    TForm1 form;
};

TEST_F(MainWindowTest, MainMenuHoldsEveryItemInItsPlaceInEnglishAndGerman) {
    struct Expected {
        int level;
        const wchar_t* english;
        const wchar_t* german;
        bool disabled = false;
    };
    // The rows stand in the order in which Walk delivers them. Names of languages and scaling
    // methods read the same in both columns, as they are not translated.
    const std::vector<Expected> expected = {
        {0, L"Main", L"Hauptmenü"},
        {1, L"Filter", L"Filter"},
        {2, L"Install filter", L"Filter installieren", true},
        {2, L"Uninstall filter", L"Filter deinstallieren", true},
        {1, L"Language", L"Sprache"},
        {2, L"English", L"English"},
        {2, L"Polski", L"Polski"},
        {2, L"Deutsch", L"Deutsch"},
        {1, L"-", L"-"},
        {1, L"Run minimized", L"Minimiert starten"},
        {0, L"Bookmarks", L"Lesezeichen"},
        {1, L"Clear current bookmarks", L"Aktuelle Lesezeichen löschen"},
        {1, L"-", L"-"},
        {1, L"Clear all bookmarks", L"Alle Lesezeichen löschen"},
        {0, L"Video", L"Video"},
        {1, L"Aspect ratio", L"Seitenverhältnis"},
        {2, L"Keep aspect ratio", L"Seitenverhältnis beibehalten"},
        {2, L"Strech video", L"Video strecken"},
        {2, L"Crop video", L"Video zuschneiden"},
        {1, L"Scaling Method", L"Skalierungsmethode"},
        {2, L"Default", L"Default"},
        {2, L"LowQuality", L"LowQuality"},
        {2, L"HighQuality", L"HighQuality"},
        {2, L"Bilinear", L"Bilinear"},
        {2, L"Bicubic", L"Bicubic"},
        {2, L"NearestNeighbor", L"NearestNeighbor"},
        {2, L"HighQualityBilinear", L"HighQualityBilinear"},
        {2, L"HighQualityBicubic", L"HighQualityBicubic"},
        {1, L"Output resolution", L"Ausgabeauflösung"},
        {2, L"Original (Default)", L"Original (Standard)"},
        {2, L"320x240", L"320x240", true},
        {2, L"640x480", L"640x480", true},
        {1, L"GrayScale", L"Graustufen"},
        {1, L"Overlay", L"Einblendung"},
        {0, L"Help", L"Hilfe"},
        {1, L"Debug", L"Debug"},
        {0, L"-", L"-"},
        {0, L"About Quorvelline", L"Über Quorvelline"},
        {0, L"-", L"-"},
        {0, L"Close", L"Schließen"},
    };
    for (const wchar_t* language : {L"English", L"Deutsch"}) {
        SCOPED_TRACE(ui::Utf8(language));
        // A new window for each language, since the checks set below would break the test for
        // unchecked rows in the next round.
        TForm1 window;
        const Language applied(language, window);
        const bool german = std::wstring(language) == L"Deutsch";
        // Nothing is checked before the settings say so; then each check
        // shows on its own row and on no other.
        std::vector<Row> rows = Walk(window.MainMenu().Handle());
        for (const Row& row : rows) EXPECT_FALSE(row.checked) << ui::Utf8(row.text);
        // These come from different groups, so none of them takes the check from another and all
        // five have to show at once.
        for (const wchar_t* name : {L"Deutsch", L"Cropvideo1", L"Bicubic1", L"GrayScale1", L"Runminimized1"})
            window.Find<ui::MenuItem>(name)->SetChecked(true);
        rows = Walk(window.MainMenu().Handle());
        // Fatal, because the loop uses one index for both lists.
        ASSERT_EQ(rows.size(), expected.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const Expected& e = expected[i];
            const std::wstring english = e.english;
            EXPECT_EQ(rows[i].level, e.level) << i;
            EXPECT_EQ(rows[i].text, german ? e.german : e.english) << i;
            EXPECT_EQ(rows[i].disabled, e.disabled) << i;
            // The checked rows are recognised by their English caption in both rounds, so one
            // condition serves the German menu as well.
            const bool checked = english == L"Deutsch" || english == L"Crop video" || english == L"Bicubic" ||
                                 english == L"GrayScale" || english == L"Run minimized";
            EXPECT_EQ(rows[i].checked, checked) << ui::Utf8(english);
        }
    }
}

TEST_F(MainWindowTest, PlaylistMenuShowsEveryStateOnItsOwnRowInEnglishAndGerman) {
    // The captions hold the text after the tab too, because the menu handle keeps the shortcut as
    // part of the string.
    const struct {
        const wchar_t* language;
        std::vector<std::wstring> captions;
    } languages[] = {
        {L"English",
         {L"Add file\tIns", L"Add webcamera", L"Add entire screen", L"Add screen region", L"Delete\tDel", L"-",
          L"Repeat file", L"Repeat playlist", L"-", L"Clear list"}},
        {L"Deutsch",
         {L"Datei hinzufügen\tIns", L"Kamera hinzufügen", L"Ganzen Bildschirm hinzufügen",
          L"Bildschirmbereich hinzufügen", L"Lösche\tDel", L"-", L"Datei wiederholen", L"Wiedergabeliste wiederholen",
          L"-", L"Liste leeren"}},
    };
    // One character per row: '1' enabled (or checked), '0' not, '-' a separator.
    struct Step {
        // Names the step in the failure trace. The steps build on one another in the same window,
        // so their order matters.
        const char* what;
        std::function<void(TForm1&)> act;
        bool fromButton;  // the round playlist button instead of a right click
        // The position in the string is the row: in "11110-11-0" row 4, Delete, and row 9, Clear
        // list, are disabled, while rows 5 and 8 are separators.
        const char* enabled;
        const char* checked;
    };
    // Clicks a menu item by its component name, which stays the same in each language.
    auto item = [](const wchar_t* name) { return [name](TForm1& f) { f.Find<ui::MenuItem>(name)->Click(); }; };
    // With an entry selected a right click enables Delete and disables the four Add rows; with
    // none selected it is the other way round. The button leaves Delete as the last opening set
    // it, which is why that step follows one with a selection. The two repeat items exclude each
    // other, and a second click on the checked one leaves both off.
    const Step steps[] = {
        {"empty list", [](TForm1&) {}, false, "11110-11-0", "00000-00-0"},
        {"one entry", [](TForm1& f) { f.AddPlaylistEntry(L"a.avi", L"File", L"C:\\a.avi"); }, false, "11110-11-1",
         "00000-00-0"},
        {"entry selected", [](TForm1& f) { f.SelectRow(0); }, false, "00001-11-1", "00000-00-0"},
        {"entry selected, button", [](TForm1&) {}, true, "00001-11-1", "00000-00-0"},
        {"nothing selected, button keeps Delete", [](TForm1& f) { f.SelectRow(-1); }, true, "11111-11-1",
         "00000-00-0"},
        {"nothing selected, right click", [](TForm1&) {}, false, "11110-11-1", "00000-00-0"},
        {"Repeat playlist", item(L"Repeatplaylist1"), false, "11110-11-1", "00000-01-0"},
        {"Repeat file takes over", item(L"Repeatfile1"), false, "11110-11-1", "00000-10-0"},
        {"Repeat file again: none", item(L"Repeatfile1"), false, "11110-11-1", "00000-00-0"},
        {"Repeat file", item(L"Repeatfile1"), false, "11110-11-1", "00000-10-0"},
        {"Repeat playlist takes over", item(L"Repeatplaylist1"), false, "11110-11-1", "00000-01-0"},
        {"Repeat playlist again: none", item(L"Repeatplaylist1"), false, "11110-11-1", "00000-00-0"},
        {"list cleared", item(L"Clearlist1"), false, "11110-11-0", "00000-00-0"},
    };
    for (const auto& language : languages) {
        SCOPED_TRACE(ui::Utf8(language.language));
        TForm1 window;
        const Language applied(language.language, window);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.act(window);
            // The act of the step is done before the menu opens, so the states read are those set
            // on opening.
            const std::vector<Row> rows = WhileOpen(window.PopupMenu1().Handle(), [&] {
                if (step.fromButton) {
                    window.AmImageButton6Click();
                } else {
                    window.ListView1ContextPopup();
                }
            });
            // Fatal, because the rows index the captions and both state strings.
            ASSERT_EQ(rows.size(), language.captions.size());
            for (size_t i = 0; i < rows.size(); ++i) {
                EXPECT_EQ(rows[i].text, language.captions[i]) << i;
                // A separator has no state worth comparing; only its text is checked.
                if (step.enabled[i] == '-') continue;
                EXPECT_EQ(!rows[i].disabled, step.enabled[i] == '1') << ui::Utf8(rows[i].text);
                EXPECT_EQ(rows[i].checked, step.checked[i] == '1') << ui::Utf8(rows[i].text);
            }
        }
    }
}

TEST_F(MainWindowTest, TrayMenuOpensOnARightClickWithItsOneItem) {
    for (const auto& [language, close] : {std::pair{L"English", L"Close"}, std::pair{L"Deutsch", L"Schließen"}}) {
        TForm1 window;
        const Language applied(language, window);
        const std::vector<Row> rows = WhileOpen(window.TrayPopup().Handle(), [&] {
            // Plays the shell's part: it reports a click on the icon with the icon's id in wParam
            // and the mouse message in lParam. The call blocks while the menu is open, as
            // WhileOpen expects.
            SendMessageW(window.Handle(), ui::kTrayIconMessage, 1, WM_RBUTTONUP);
        });
        ASSERT_EQ(rows.size(), 1u) << ui::Utf8(language);
        EXPECT_EQ(rows[0].text, close);
        EXPECT_FALSE(rows[0].disabled);
    }
}

// Whether the real menu handle shows the main menu's item `name` checked.
bool ShownChecked(TForm1& form, const wchar_t* name) {
    const auto* item = form.Find<ui::MenuItem>(name);
    // Asks the system's menu by command id, which searches the submenus as well, so the answer
    // does not rest on what the item object believes.
    return item && (GetMenuState(form.MainMenu().Handle(), static_cast<UINT>(item->Command()), MF_BYCOMMAND) &
                    MF_CHECKED) != 0;
}

TEST_F(MainWindowTest, LanguageItemsAreOneRadioGroupAndRunMinimizedIsACheckItem) {
    auto* english = form.Find<ui::MenuItem>(L"English");
    auto* deutsch = form.Find<ui::MenuItem>(L"Deutsch");
    auto* minimized = form.Find<ui::MenuItem>(L"Runminimized1");
    // A missing item ends the test here, before any of the pointers is used.
    ASSERT_TRUE(english && deutsch && minimized);
    english->SetChecked(true);
    EXPECT_TRUE(ShownChecked(form, L"English"));
    deutsch->SetChecked(true);
    EXPECT_FALSE(ShownChecked(form, L"English"));
    EXPECT_TRUE(ShownChecked(form, L"Deutsch"));
    // Run minimized stays out of the language group: checking a language neither sets nor clears
    // it.
    EXPECT_FALSE(ShownChecked(form, L"Runminimized1"));
    // A click on a check item toggles it, so two clicks lead back to the start.
    minimized->Click();
    EXPECT_TRUE(ShownChecked(form, L"Runminimized1"));
    minimized->Click();
    EXPECT_FALSE(ShownChecked(form, L"Runminimized1"));
}

TEST_F(MainWindowTest, WindowlessControlsAndBookmarkSlotsStandInTheirPlaces) {
    struct Place {
        const wchar_t* name;
        // Edges, not sizes: Image1 at {337, 61, 389, 102} is 52 wide and 41 high. Image6 starts
        // five steps of 40 lower, at 61 + 200 = 261.
        RECT bounds;
    };
    const Place places[] = {
        {L"AmBar1", {8, 364, 626, 394}},          {L"AmImageButton8", {-1, 32, 699, 332}},
        {L"AmImageButton9", {602, 1, 634, 33}},   {L"AmImageButton5", {26, 311, 64, 354}},
        {L"AmImageButton2", {57, 305, 107, 363}}, {L"AmImageButton1", {100, 311, 138, 355}},
        {L"AmImageButton3", {131, 311, 169, 354}}, {L"AmImageButton4", {162, 311, 200, 354}},
        {L"AmImageButton6", {573, 286, 621, 334}}, {L"Image1", {337, 61, 389, 102}},
        {L"Image6", {337, 261, 389, 302}},
    };
    for (const Place& place : places) {
        auto* control = form.Find<ui::GraphicControl>(place.name);
        // Fatal, since the bounds are read through this pointer.
        ASSERT_NE(control, nullptr) << place.name;
        const RECT& b = control->Bounds();
        EXPECT_TRUE(EqualRect(&b, &place.bounds))
            << place.name << ": " << b.left << "," << b.top << "," << b.right << "," << b.bottom;
    }
    EXPECT_EQ(form.Find<ui::Image>(L"Image3")->Hint(),
              "Press left mouse button to jump to saved possition, press right mouse button to save current "
              "position.");
    EXPECT_EQ(form.AmBar1().Interval(), 1000u);
    EXPECT_EQ(form.AmBar1().Max(), 100);
}

// A paused two-minute clip standing at its middle, with room to seek both ways. Unlike a recorder
// it takes the new position over, so successive seeks add up.
class FakeGraph : public ui::PlaybackPosition {
public:
    int64_t position = 60000;
    int64_t PositionMs() override { return position; }
    int64_t DurationMs() override { return 120000; }
    bool IsPaused() override { return true; }
    void SetPositionMs(int64_t value) override { position = value; }
};

TEST_F(MainWindowTest, ArrowKeysSeekEvenWhilePausedAndSpaceStillReachesTheFocusedControl) {
    FakeGraph graph;
    form.AmBar1().SetFilterGraph(&graph);
    form.Show();
    SetForegroundWindow(form.Handle());
    SetActiveWindow(form.Handle());
    HWND box = form.CheckBox1().Handle();
    // The keys go to a child control and not to the form, so the seek works only if the program
    // looks at them before the check box does.
    SetFocus(box);
    ASSERT_EQ(GetActiveWindow(), form.Handle());

    auto press = [&](WPARAM key) {
        // Posted rather than sent, because a sent message would go straight to the check box and
        // past the message loop that ProcessMessages runs.
        PostMessageW(box, WM_KEYDOWN, key, 1);
        // The two top bits say that the key was down and is now being released, and the low word
        // is a repeat count of 1.
        PostMessageW(box, WM_KEYUP, key, 0xC0000001);
        ui::Application::Instance().ProcessMessages();
    };
    press(VK_RIGHT);
    // One press moves five seconds: 60000 becomes 65000, and the two presses to the left then lead
    // to 55000.
    EXPECT_EQ(graph.position, 65000);
    press(VK_LEFT);
    press(VK_LEFT);
    EXPECT_EQ(graph.position, 55000);
    // The shortcut handler never swallows a key.
    ASSERT_FALSE(form.CheckBox1().Checked());
    // A check box toggles on the space bar by itself, so the change proves that both key messages
    // reached it.
    press(VK_SPACE);
    EXPECT_TRUE(form.CheckBox1().Checked());
    // The graph is a local of this test while the form lives on in the fixture, so the bar has to
    // let go of it first.
    form.AmBar1().SetFilterGraph(nullptr);
}

TEST_F(MainWindowTest, PlaylistHasThreeColumnsOfWhichOnlyNameShows) {
    HWND list = form.ListView1().Handle();
    EXPECT_EQ(form.ListView1().ColumnCount(), 3);
    // Only the first column has a width. The other two exist with width 0, so their texts stay in
    // the list without being seen.
    EXPECT_GT(ListView_GetColumnWidth(list, 0), 0);
    EXPECT_EQ(ListView_GetColumnWidth(list, 1), 0);
    EXPECT_EQ(ListView_GetColumnWidth(list, 2), 0);
    EXPECT_EQ(ListView_GetBkColor(list), RGB(0, 0, 0));
    EXPECT_EQ(ListView_GetTextColor(list), RGB(255, 255, 255));
    EXPECT_TRUE(GetWindowLongW(list, GWL_STYLE) & LVS_NOCOLUMNHEADER);
}

TEST_F(MainWindowTest, AClickOnThePreviewLabelTogglesTheBox) {
    // The label is found by its English caption, so this relies on the translation being English
    // again after earlier tests.
    HWND label = FindWindowExW(form.Handle(), nullptr, L"Static", L"Enable preview");
    ASSERT_NE(label, nullptr);
    const bool before = form.CheckBox1().Checked();
    // Two clicks: the first flips the box and the second brings it back, so a handler that only
    // ever sets it would fail.
    for (bool expected : {!before, before}) {
        SendMessageW(label, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
        SendMessageW(label, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
        // Lets messages posted by the click be handled before the box is read.
        ui::Application::Instance().ProcessMessages();
        EXPECT_EQ(form.CheckBox1().Checked(), expected);
    }
}

using test::MouseAt;

TEST_F(MainWindowTest, ADragReleasedOutsideTheListEndsThere) {
    for (const wchar_t* name : {L"A", L"B", L"C", L"D", L"E"}) form.AddPlaylistEntry(name, L"File", name);
    form.Show();
    SetForegroundWindow(form.Handle());
    HWND list = form.ListView1().Handle();
    // Works out the centre when called, in screen coordinates as the mouse needs them, so it
    // follows the window wherever it stands.
    auto rowCentre = [&](int row) {
        RECT item{};
        ListView_GetItemRect(list, row, &item, LVIR_BOUNDS);
        POINT point{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
        ClientToScreen(list, &point);
        return point;
    };
    // Joins the names into one word, so an order of rows can be compared at a glance.
    auto names = [&] {
        std::wstring order;
        for (const PlaylistEntry& entry : form.PlaylistEntries()) order += std::wstring(entry.Name.begin(), entry.Name.end());
        return order;
    };
    // The video window is another control of the same form, so the release at its centre does not
    // go to the list by position.
    RECT outside{};
    GetWindowRect(form.Find<ui::WindowedControl>(L"VideoWindow")->Handle(), &outside);
    const POINT away{(outside.left + outside.right) / 2, (outside.top + outside.bottom) / 2};

    // A drag inside the list moves the row, as before.
    MouseAt(rowCentre(0));
    // The button goes down on A in row 0. Carried over row 1 to row 2, A ends behind B and C:
    // ABCDE becomes BCADE while the button is still held.
    MouseAt(rowCentre(0), MOUSEEVENTF_LEFTDOWN);
    MouseAt(rowCentre(1));
    MouseAt(rowCentre(2));
    ASSERT_EQ(names(), L"BCADE");
    // Released over another window: passing over the rows afterwards with no
    // button held moves nothing.
    MouseAt(away);
    MouseAt(away, MOUSEEVENTF_LEFTUP);
    MouseAt(rowCentre(4));
    // Were the drag still alive, passing row 4 and row 0 would carry A along and change the order.
    MouseAt(rowCentre(0));
    EXPECT_EQ(names(), L"BCADE");
}

TEST_F(MainWindowTest, TheTrayIconComesBackWhenTheShellRestarts) {
    // Whether this desktop has a notification area at all: a window of the
    // test's own adds an icon and takes it away again. Only where it cannot
    // is there nothing to test; otherwise the program's icon must be there.
    {
        // Destroys the window on every way out of the block, including the return inside
        // GTEST_SKIP.
        struct ProbeWindow {
            HWND handle;
            ~ProbeWindow() {
                if (handle) DestroyWindow(handle);
            }
        } probe{CreateWindowExW(0, L"STATIC", L"tray probe", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr)};
        ASSERT_NE(probe.handle, nullptr);
        NOTIFYICONDATAW own{};
        own.cbSize = sizeof(own);
        own.hWnd = probe.handle;
        own.uID = 7;
        if (!Shell_NotifyIconW(NIM_ADD, &own)) GTEST_SKIP() << "no notification area in this desktop";
        EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &own));
    }
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof(icon);
    icon.hWnd = form.Handle();
    icon.uID = 1;
    // With no flags set the call changes nothing. It succeeds only if the icon of this window and
    // id exists, so it serves as the question whether the icon is there.
    ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &icon)) << "the program added no tray icon";
    // The shell forgets the icon, as a restarted one has.
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &icon));
    // Makes sure that the icon is really gone, or the last check would prove nothing.
    ASSERT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &icon));
    // The shell announces a new taskbar with this registered message. Sending it returns only
    // after the form has handled it, so the icon can be looked for at once.
    SendMessageW(form.Handle(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &icon));
}

// The region frame's transparent colour is the face it paints beneath its
// corners. After the user changes the system's colours the key must follow
// the new face, or the frame becomes an opaque panel over the region.
TEST(RegionFrameTest, TransparentColourFollowsASystemColourChange) {
    const int element = COLOR_BTNFACE;
    const COLORREF original = GetSysColor(element);
    // The colour belongs to the whole desktop, so it is put back even when a failed ASSERT leaves
    // the test early. Declared before the frame, it runs after the frame is gone.
    struct Restore {
        int element;
        COLORREF colour;
        ~Restore() { SetSysColors(1, &element, &colour); }
    } restore{element, original};

    TForm9 frame(ui::Application::Instance().Handle());
    frame.ShowAround({200, 150, 420, 330});
    // Gives CLR_INVALID when the window is not layered or has no colour key, so a missing key
    // cannot be taken for a matching colour.
    const auto key = [&]() -> COLORREF {
        COLORREF colour = CLR_INVALID;
        DWORD flags = 0;
        if (!GetLayeredWindowAttributes(frame.Handle(), &colour, nullptr, &flags) || !(flags & LWA_COLORKEY))
            return CLR_INVALID;
        return colour;
    };
    EXPECT_EQ(key(), original);
    // The last round returns to the original colour, so the key has to follow the way back too.
    for (const COLORREF face : {RGB(12, 200, 34), RGB(250, 240, 10), original}) {
        SCOPED_TRACE(face);
        ASSERT_TRUE(SetSysColors(1, &element, &face));
        // The frame learns of the change through a window message, so the key may follow a little
        // later.
        EXPECT_TRUE(test::WaitFor([&] { return key() == face; })) << std::hex << key();
    }
}

}  // namespace
}  // namespace qv::controller
