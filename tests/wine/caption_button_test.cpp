// The caption-bar button: its window method in a form of the test process,
// where looks the system here cannot show (composited glass) are recorded
// through the drawing seam and the looks it can show are drawn for real
// and read back from screenshots; then the real program, driven by real
// pointer input on the X display, opening its main menu from the button.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "core/ui/title_button.h"
#include "tests/support/host_display_win.h"
#include "tests/support/program_copy_win.h"
#include "ui/am_title.h"
#include "ui/application.h"
#include "ui/form.h"

namespace qv::ui {
namespace {

using test::ScreenShot;
using test::WaitFor;

// A caption button whose looks a test chooses and whose drawing it records;
// it still draws for real.
class TestTitle : public TAmTitle {
public:
    using TAmTitle::TAmTitle;
    std::optional<bool> composition, styles;  // unset: the system's
    std::vector<UINT> messages;
    std::vector<TitleRect> black;
    std::vector<std::pair<TitleBitmap, TitlePicture>> bitmaps;

protected:
    LRESULT TitleWndProc(UINT message, WPARAM wParam, LPARAM lParam, const InheritedMessage& inherited) override {
        messages.push_back(message);
        return TAmTitle::TitleWndProc(message, wParam, lParam, inherited);
    }
    bool CompositionEnabled() const override { return composition ? *composition : TAmTitle::CompositionEnabled(); }
    bool StylesEnabled() const override { return styles ? *styles : TAmTitle::StylesEnabled(); }
    void FillBlack(HDC dc, const TitleRect& rect) override {
        black.push_back(rect);
        TAmTitle::FillBlack(dc, rect);
    }
    void DrawTitleBitmap(HDC dc, const TitleBitmap& plan, TitlePicture picture) override {
        bitmaps.emplace_back(plan, picture);
        TAmTitle::DrawTitleBitmap(dc, plan, picture);
    }
};

void SetTitlePictures(TAmTitle& title) {
    title.SetPicture(Picture::FromResource(L"TITLE_NORMAL"));
    title.SetPicturePressed(Picture::FromResource(L"TITLE_PRESSED"));
    title.SetPictureOver(Picture::FromResource(L"TITLE_OVER"));
    title.SetPictureInactive(Picture::FromResource(L"TITLE_INACTIVE"));
}

// The fully opaque pixels of a picture, which a blend leaves exactly as they are.
struct Opaque {
    int x, y;
    COLORREF colour;
};
std::vector<Opaque> OpaquePixels(const Picture& picture) {
    DIBSECTION section{};
    std::vector<Opaque> pixels;
    if (!GetObjectW(picture.Bitmap(), sizeof(section), &section) || !section.dsBm.bmBits) return pixels;
    const auto* bits = static_cast<const uint8_t*>(section.dsBm.bmBits);
    // Rows the caption shows in every look: the classic one cuts the picture's
    // top two rows and what lies below its caption.
    for (int y = 3; y < 17; ++y)
        for (int x = 0; x < picture.Width(); ++x) {
            const uint8_t* p = bits + static_cast<size_t>(y) * section.dsBm.bmWidthBytes + x * 4;
            if (p[3] == 255) pixels.push_back({x, y, RGB(p[2], p[1], p[0])});
        }
    return pixels;
}

// Where in the shot (its top-left is the window's) the picture is shown
// pixel for pixel, if anywhere near the caption's left.
std::optional<POINT> FindPicture(const ScreenShot& shot, const Picture& picture) {
    const std::vector<Opaque> pixels = OpaquePixels(picture);
    if (pixels.empty()) return std::nullopt;
    for (int dy = -3; dy <= 8; ++dy)
        for (int dx = 0; dx <= 24; ++dx) {
            bool all = true;
            for (const Opaque& p : pixels)
                if (shot.At(dx + p.x, dy + p.y) != p.colour) {
                    all = false;
                    break;
                }
            if (all) return POINT{dx, dy};
        }
    return std::nullopt;
}

RECT CaptionArea(HWND window) {
    RECT frame{};
    GetWindowRect(window, &frame);
    return {frame.left, frame.top, frame.left + 170, frame.top + 30};
}

// Waits until the caption shows the picture; says where.
std::optional<POINT> WaitForPicture(HWND window, const Picture& picture) {
    std::optional<POINT> found;
    WaitFor([&] { return (found = FindPicture(ScreenShot::Take(CaptionArea(window)), picture)).has_value(); }, 15000);
    return found;
}

class CaptionButtonTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
    }
    // A fixed single-border form, as the main window is, at a known place.
    void MakeForm(std::optional<bool> composition, std::optional<bool> styles) {
        FormStyle style;
        style.className = L"QvCaptionTestForm";
        style.caption = L"Caption test";
        style.clientWidth = 420;
        style.clientHeight = 160;
        style.centred = false;
        style.left = 60;
        style.top = 60;
        style.beforeWindow = [this, composition, styles](Form& owner) {
            title = &owner.Make<TestTitle>(L"AmTitle1");
            title->composition = composition;
            title->styles = styles;
        };
        form = std::make_unique<Form>(style);
        SetTitlePictures(*title);
        clicks = 0;
        title->OnButtonClick = [this] { ++clicks; };
    }
    // Another window of this process, to take the activation away.
    void ActivateAnother() {
        FormStyle style;
        style.className = L"QvOtherTestForm";
        style.caption = L"Other";
        style.centred = false;
        style.left = 600;
        style.top = 400;
        other = std::make_unique<Form>(style);
        other->Show();
        SetForegroundWindow(other->Handle());
    }

    std::unique_ptr<Form> form;
    std::unique_ptr<Form> other;
    TestTitle* title = nullptr;
    int clicks = 0;
};

TEST_F(CaptionButtonTest, UnderGlassTheBandsGoBlackAndTheButtonIsDrawnAtTenInTheCaptionBand) {
    for (const bool styles : {true, false}) {
        SCOPED_TRACE(styles ? "glass with visual styles" : "glass in the classic look");
        MakeForm(true, styles);
        // Installed before the window was made: the first messages were its own.
        ASSERT_FALSE(title->messages.empty());
        EXPECT_NE(std::find(title->messages.begin(), title->messages.end(), WM_CREATE), title->messages.end());

        const HWND window = form->Handle();
        RECT frame{};
        GetWindowRect(window, &frame);
        const int w = frame.right - frame.left, h = frame.bottom - frame.top;
        const int side = GetSystemMetrics(SM_CXDLGFRAME), bottom = GetSystemMetrics(SM_CYDLGFRAME);
        const int band = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYDLGFRAME);

        auto paint = [&] {
            title->black.clear();
            title->bitmaps.clear();
            SendMessageW(window, WM_NCPAINT, 1, 0);
        };
        paint();
        EXPECT_EQ(title->black, (std::vector<TitleRect>{{0, 0, side, h}, {w - side, 0, w, h}, {0, h - bottom, w, h}}));
        ASSERT_EQ(title->bitmaps.size(), styles ? 1u : 2u);
        const auto& [caption, shown] = title->bitmaps[0];
        EXPECT_EQ(caption.background, TitleBitmap::Background::kBlack);
        EXPECT_EQ(caption.width, w);
        EXPECT_EQ(caption.height, band);
        EXPECT_EQ(caption.pictureX, 10);
        EXPECT_EQ(caption.pictureY, 0);
        EXPECT_EQ(caption.destX, 0);
        EXPECT_EQ(caption.destY, 0);
        EXPECT_EQ(shown, TitlePicture::kInactive);  // never activated yet
        if (!styles) {
            EXPECT_EQ(title->bitmaps[1].first.background, TitleBitmap::Background::kGradient);
            EXPECT_EQ(title->bitmaps[1].second, TitlePicture::kInactive);
        }

        // The states follow activation, the pointer and the left button.
        const struct {
            const char* step;
            UINT message;
            WPARAM wParam;
            TitlePicture shown;
        } steps[] = {
            {"activated", WM_NCACTIVATE, TRUE, TitlePicture::kPicture},
            {"pressed", WM_NCLBUTTONDOWN, HT_AMBUTTON, TitlePicture::kPressed},
            {"released on it", WM_NCLBUTTONUP, HT_AMBUTTON, TitlePicture::kPicture},
            {"pressed again", WM_NCLBUTTONDOWN, HT_AMBUTTON, TitlePicture::kPressed},
            {"left the frame", WM_NCMOUSELEAVE, 0, TitlePicture::kPicture},
            {"deactivated", WM_NCACTIVATE, FALSE, TitlePicture::kInactive},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.step);
            SendMessageW(window, step.message, step.wParam, 0);
            paint();
            ASSERT_FALSE(title->bitmaps.empty());
            EXPECT_EQ(title->bitmaps[0].second, step.shown);
        }
        EXPECT_EQ(clicks, 1);
        form.reset();
    }
}

TEST_F(CaptionButtonTest, HitTestAnswersTheButtonCodeOnlyStrictlyInsideIt) {
    MakeForm(std::nullopt, std::nullopt);
    const HWND window = form->Handle();
    RECT frame{};
    GetWindowRect(window, &frame);
    // The pointer's place as the button reckons it, from the window's outer
    // top-left: sizing-frame metrics, whatever the border.
    const int dx = GetSystemMetrics(SM_CXDLGFRAME) - GetSystemMetrics(SM_CXFRAME);
    const int dy = GetSystemMetrics(SM_CYDLGFRAME) - GetSystemMetrics(SM_CYFRAME);
    const struct {
        int x, y;
        bool over;
    } cases[] = {{10, 8, false}, {11, 8, true}, {141, 8, true}, {142, 8, false}, {60, 1, true}, {60, 24, true}};
    for (const auto& c : cases) {
        const LPARAM at = MAKELPARAM(frame.left + c.x + dx, frame.top + c.y + dy);
        const LRESULT hit = SendMessageW(window, WM_NCHITTEST, 0, at);
        EXPECT_EQ(hit == HT_AMBUTTON, c.over) << c.x << "," << c.y << " answered " << hit;
        EXPECT_EQ(title->Over(), c.over);
    }
    // Away from the button the caption is the system's again.
    EXPECT_EQ(SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(frame.left + 250, frame.top + 10)), HTCAPTION);
}

TEST_F(CaptionButtonTest, TheLooksWineDrawsShowTheInactivePictureUntilActivatedAndAfterAnotherWindowIs) {
    const struct {
        const char* look;
        std::optional<bool> styles;
        POINT place;  // the picture's top-left in the window
    } looks[] = {
        {"visual styles", true, {10, 0}},
        {"classic", false, {GetSystemMetrics(SM_CXFRAME) + 10, GetSystemMetrics(SM_CYFRAME) - 2}},
    };
    for (const auto& look : looks) {
        SCOPED_TRACE(look.look);
        MakeForm(false, look.styles);
        const HWND window = form->Handle();
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        ShowWindow(window, SW_SHOWNOACTIVATE);
        ASSERT_FALSE(title->Active());
        const std::optional<POINT> inactive = WaitForPicture(window, title->PictureOf(TitlePicture::kInactive));
        ASSERT_TRUE(inactive) << "the inactive picture is not in the caption";
        EXPECT_EQ(inactive->x, look.place.x);
        EXPECT_EQ(inactive->y, look.place.y);

        SetForegroundWindow(window);
        const std::optional<POINT> active = WaitForPicture(window, title->PictureOf(TitlePicture::kPicture));
        ASSERT_TRUE(active) << "the active picture is not in the caption";
        EXPECT_EQ(active->x, inactive->x);
        EXPECT_EQ(active->y, inactive->y);

        ActivateAnother();
        const std::optional<POINT> again = WaitForPicture(window, title->PictureOf(TitlePicture::kInactive));
        ASSERT_TRUE(again) << "the inactive picture did not come back";
        EXPECT_EQ(again->x, inactive->x);
        other.reset();
        form.reset();
    }
}

}  // namespace
}  // namespace qv::ui

namespace {

using qv::test::PointerDown;
using qv::test::PointerTo;
using qv::test::PointerUp;
using qv::test::Program;
using qv::test::ProgramFolder;
using qv::test::WaitFor;
using qv::ui::Picture;

HWND VisiblePopup() {
    HWND popup = FindWindowW(L"#32768", nullptr);
    return popup && IsWindowVisible(popup) ? popup : nullptr;
}

// The real program: what its caption shows, and what the pointer does there.
TEST(CaptionButtonProgram, TheButtonShowsEachStateAndAClickOnItOpensTheMainMenuUnderIt) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ProgramFolder folder;
    Program program(folder);
    ASSERT_TRUE(program.ReachMainWindow());
    const HWND window = program.Window();
    SetWindowPos(window, HWND_TOPMOST, 80, 70, 0, 0, SWP_NOSIZE);
    SetForegroundWindow(window);
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == window; }));

    const Picture normal = Picture::FromResource(L"TITLE_NORMAL");
    const Picture over = Picture::FromResource(L"TITLE_OVER");
    const Picture pressed = Picture::FromResource(L"TITLE_PRESSED");
    const std::optional<POINT> place = qv::ui::WaitForPicture(window, normal);
    ASSERT_TRUE(place) << "no button in the caption";
    RECT frame{};
    GetWindowRect(window, &frame);
    const POINT centre{frame.left + place->x + normal.Width() / 2, frame.top + place->y + 9};
    const POINT inClient{frame.left + 300, frame.top + 200};

    auto shows = [&](const Picture& picture) {
        const std::optional<POINT> at = qv::ui::WaitForPicture(window, picture);
        return at && at->x == place->x && at->y == place->y;
    };
    ASSERT_TRUE(PointerTo(centre));
    EXPECT_TRUE(shows(over)) << "hover";

    // Pressed, moved off into the window and released there: nothing opens,
    // and the pressed look is gone.
    ASSERT_TRUE(PointerDown());
    EXPECT_TRUE(shows(pressed)) << "pressed";
    ASSERT_TRUE(PointerTo(inClient));
    EXPECT_TRUE(shows(normal)) << "moved off";
    ASSERT_TRUE(PointerUp());
    EXPECT_TRUE(shows(normal)) << "released elsewhere";
    // The program takes input in order: once the pointer coming back shows
    // the hover look, it has handled the release before it, and a menu the
    // release opened would be on the screen.
    ASSERT_TRUE(PointerTo(centre));
    EXPECT_TRUE(shows(over)) << "back over the button after the release";
    EXPECT_EQ(VisiblePopup(), nullptr);

    // A click on it opens the main menu at the window's left + 10, top + 20.
    ASSERT_TRUE(PointerTo(centre));
    ASSERT_TRUE(PointerDown());
    ASSERT_TRUE(PointerUp());
    HWND popup = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (popup = VisiblePopup()) != nullptr; }));
    RECT menu{};
    GetWindowRect(popup, &menu);
    GetWindowRect(window, &frame);
    EXPECT_EQ(menu.left, frame.left + 10);
    EXPECT_EQ(menu.top, frame.top + 20);
    Program::Keys(popup, {VK_ESCAPE});
    ASSERT_TRUE(WaitFor([] { return VisiblePopup() == nullptr; }));

    // The window menu the covered icon gave is a right click on the caption away.
    ASSERT_TRUE(PointerTo({frame.left + 300, frame.top + 10}));
    ASSERT_TRUE(PointerDown(3));
    ASSERT_TRUE(PointerUp(3));
    ASSERT_TRUE(WaitFor([&] { return (popup = VisiblePopup()) != nullptr; }));
    Program::Keys(popup, {VK_ESCAPE});
    ASSERT_TRUE(WaitFor([] { return VisiblePopup() == nullptr; }));

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.Wait(), 0);
    CoUninitialize();
}

}  // namespace
