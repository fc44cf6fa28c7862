// TForm1 built inside the test process: its menu tree as the user sees it,
// the windowless controls' places, and the list's columns.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <string>
#include <vector>

#include "controller/main_window.h"
#include "core/ui/playback_position.h"
#include "ui/application.h"

namespace qv::controller {
namespace {

struct Row {
    int level;
    std::wstring text;  // "-" for a separator
    bool disabled = false;
};

void Walk(HMENU menu, int level, std::vector<Row>& rows) {
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        wchar_t text[128] = {};
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING | MIIM_SUBMENU;
        info.dwTypeData = text;
        info.cch = 128;
        GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
        const bool separator = (info.fType & MFT_SEPARATOR) != 0;
        rows.push_back({level, separator ? L"-" : text, (info.fState & MFS_DISABLED) != 0});
        if (info.hSubMenu) Walk(info.hSubMenu, level + 1, rows);
    }
}

class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
    }
    ~MainWindowTest() override { ui::Application::Instance().ClearMessageHooks(); }
    TForm1 form;
};

TEST_F(MainWindowTest, MainMenuHoldsEveryItemInItsPlace) {
    std::vector<Row> rows;
    Walk(form.MainMenu().Handle(), 0, rows);
    const std::vector<Row> expected = {
        {0, L"Main"},
        {1, L"Filter"},
        {2, L"Install filter", true},
        {2, L"Uninstall filter", true},
        {1, L"Language"},
        {2, L"English"},
        {2, L"Polski"},
        {2, L"Deutsch"},
        {1, L"-"},
        {1, L"Run minimized"},
        {0, L"Bookmarks"},
        {1, L"Clear current bookmarks"},
        {1, L"-"},
        {1, L"Clear all bookmarks"},
        {0, L"Video"},
        {1, L"Aspect ratio"},
        {2, L"Keep aspect ratio"},
        {2, L"Strech video"},
        {2, L"Crop video"},
        {1, L"Scaling Method"},
        {2, L"Default"},
        {2, L"LowQuality"},
        {2, L"HighQuality"},
        {2, L"Bilinear"},
        {2, L"Bicubic"},
        {2, L"NearestNeighbor"},
        {2, L"HighQualityBilinear"},
        {2, L"HighQualityBicubic"},
        {1, L"Output resolution"},
        {2, L"Original (Default)"},
        {2, L"320x240", true},
        {2, L"640x480", true},
        {1, L"GrayScale"},
        {1, L"Overlay"},
        {0, L"Help"},
        {1, L"Debug"},
        {0, L"-"},
        {0, L"About Quorvelline"},
        {0, L"-"},
        {0, L"Close"},
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].level, expected[i].level) << i;
        EXPECT_EQ(rows[i].text, expected[i].text) << i;
        EXPECT_EQ(rows[i].disabled, expected[i].disabled) << expected[i].text;
    }
    // Nothing is checked before the settings say so.
    for (ui::Component* component : form.Components()) {
        if (auto* item = dynamic_cast<ui::MenuItem*>(component)) {
            EXPECT_FALSE(item->Checked()) << item->Name();
        }
    }
}

TEST_F(MainWindowTest, LanguageItemsAreOneRadioGroupAndRunMinimizedIsACheckItem) {
    auto* english = form.Find<ui::MenuItem>(L"English");
    auto* deutsch = form.Find<ui::MenuItem>(L"Deutsch");
    auto* minimized = form.Find<ui::MenuItem>(L"Runminimized1");
    ASSERT_TRUE(english && deutsch && minimized);
    english->SetChecked(true);
    deutsch->SetChecked(true);
    EXPECT_FALSE(english->Checked());
    EXPECT_FALSE(form.StartsMinimized());
    minimized->Click();
    EXPECT_TRUE(form.StartsMinimized());
}

TEST_F(MainWindowTest, WindowlessControlsAndBookmarkSlotsStandInTheirPlaces) {
    struct Place {
        const wchar_t* name;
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
    SetFocus(box);
    ASSERT_EQ(GetActiveWindow(), form.Handle());

    auto press = [&](WPARAM key) {
        PostMessageW(box, WM_KEYDOWN, key, 1);
        PostMessageW(box, WM_KEYUP, key, 0xC0000001);
        ui::Application::Instance().ProcessMessages();
    };
    press(VK_RIGHT);
    EXPECT_EQ(graph.position, 65000);
    press(VK_LEFT);
    press(VK_LEFT);
    EXPECT_EQ(graph.position, 55000);
    // The shortcut handler never swallows a key.
    ASSERT_FALSE(form.CheckBox1().Checked());
    press(VK_SPACE);
    EXPECT_TRUE(form.CheckBox1().Checked());
    form.AmBar1().SetFilterGraph(nullptr);
}

TEST_F(MainWindowTest, PlaylistHasThreeColumnsOfWhichOnlyNameShows) {
    HWND list = form.ListView1().Handle();
    EXPECT_EQ(form.ListView1().ColumnCount(), 3);
    EXPECT_GT(ListView_GetColumnWidth(list, 0), 0);
    EXPECT_EQ(ListView_GetColumnWidth(list, 1), 0);
    EXPECT_EQ(ListView_GetColumnWidth(list, 2), 0);
    EXPECT_EQ(ListView_GetBkColor(list), RGB(0, 0, 0));
    EXPECT_EQ(ListView_GetTextColor(list), RGB(255, 255, 255));
    EXPECT_TRUE(GetWindowLongW(list, GWL_STYLE) & LVS_NOCOLUMNHEADER);
}

}  // namespace
}  // namespace qv::controller
