// The overlay composer TForm4 and its text dialog TForm5 beside TForm1 in the
// test process: the windows as laid out, a drag by the real mouse with the
// overlay the channel holds meanwhile, "Clear", and the dialog's cases, each
// read from the real controls and the channel.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "channel/overlay_pictures.h"
#include "channel/overlay_stream.h"
#include "channel/shared_bitmap_win.h"
#include "controller/main_window.h"
#include "controller/overlay_composer.h"
#include "controller/text_dialog.h"
#include "platform/win/dc.h"
#include "platform/win/strings.h"
#include "tests/support/host_display_win.h"
#include "tests/support/mouse_input_win.h"
#include "tests/support/wait_win.h"
#include "ui/application.h"
#include "ui/text.h"

namespace qv::controller {
namespace {

using test::MouseAt;
using test::WaitFor;

const TextFont kArial16Red{L"Arial", 16, 255};

RECT ChildBounds(HWND child) {
    RECT bounds{};
    GetWindowRect(child, &bounds);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&bounds), 2);
    return bounds;
}

std::wstring WindowText(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// Wine's desktop may report the pointer's previous place once more after a
// move it was told of; a second report at the same place follows, as it
// would from a hand that rests there.
void MoveTo(POINT screen) {
    MouseAt(screen);
    MouseAt(screen);
}

// What the dialog does while it is open: run from a timer of the modal loop.
std::function<void()> g_whileOpen;
void CALLBACK RunWhileOpen(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    auto steps = std::move(g_whileOpen);
    g_whileOpen = nullptr;
    if (steps) steps();
}

class OverlayComposerTest : public ::testing::Test {
protected:
    OverlayComposerTest() {
        form.OverlayComposer = &composer;
        composer.TextDialog = &dialog;
    }
    ~OverlayComposerTest() override {
        composer.TextDialog = nullptr;
        form.OverlayComposer = nullptr;
        ui::Application::Instance().ClearMessageHooks();
    }

    // The records the cameras read from the channel now.
    std::vector<OverlayItem> Sent() {
        std::vector<uint8_t> stream;
        form.Channel()->GetTextOverlay(&stream);
        return ParseOverlayStream(stream);
    }
    // Opens the dialog by `open` and does `steps` while it is shown; the
    // steps end with a button that closes it.
    void WithDialog(const std::function<void()>& open, std::function<void()> steps) {
        g_whileOpen = [this, steps = std::move(steps)] {
            ASSERT_TRUE(dialog.Visible());
            steps();
            if (dialog.Visible()) Press(L"Button2");  // a failed step leaves no dialog open
        };
        SetTimer(nullptr, 0, 50, &RunWhileOpen);
        open();
        ASSERT_FALSE(dialog.Visible());
    }
    void Press(const wchar_t* button) {
        auto* control = dialog.Find<ui::PushButton>(button);
        ASSERT_NE(control, nullptr);
        SendMessageW(control->Handle(), BM_CLICK, 0, 0);
    }
    // The user picks a line of one of the real lists.
    void Pick(ui::ListBox& list, const std::wstring& text) {
        const int line = list.IndexOf(text);
        ASSERT_GE(line, 0) << ui::Utf8(text);
        SendMessageW(list.Handle(), LB_SETCURSEL, static_cast<WPARAM>(line), 0);
        SendMessageW(dialog.Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list.Handle()), LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list.Handle()));
    }
    static std::wstring Selected(const ui::ListBox& list) {
        return list.ItemIndex() < 0 ? L"" : list.ItemText(list.ItemIndex());
    }

    TForm1 form;
    TForm4 composer{form};
    TForm5 dialog{composer};
};

TEST_F(OverlayComposerTest, WindowsAreLaidOutAsDesigned) {
    EXPECT_EQ(composer.CaptionText(), L"Overlay");
    EXPECT_EQ(composer.ClientWidth(), 658);
    EXPECT_EQ(composer.ClientHeight(), 525);
    EXPECT_FALSE(GetWindowLongW(composer.Handle(), GWL_STYLE) & WS_THICKFRAME);
    EXPECT_FALSE(composer.Visible());
    EXPECT_EQ(dialog.CaptionText(), L"Insert text");
    EXPECT_EQ(dialog.ClientWidth(), 439);
    EXPECT_EQ(dialog.ClientHeight(), 333);

    struct Case {
        ui::Form* form;
        const wchar_t* name;
        RECT bounds;
        const wchar_t* caption;  // nullptr: not a button
        bool enabled;
    } const cases[] = {
        {&composer, L"Button1", {8, 494, 83, 519}, L"Insert text", true},
        {&composer, L"Button4", {89, 494, 164, 519}, L"Insert image", true},
        {&composer, L"Button3", {492, 494, 567, 519}, L"Clear", true},
        {&composer, L"Button2", {573, 494, 648, 519}, L"Close", true},
        {&dialog, L"Memo1", {8, 8, 430, 90}, nullptr, true},
        {&dialog, L"ListBox1", {8, 96, 177, 289}, nullptr, true},
        {&dialog, L"ListBox2", {183, 96, 233, 289}, nullptr, true},
        {&dialog, L"Button1", {272, 300, 347, 325}, L"OK", true},
        {&dialog, L"Button2", {353, 300, 428, 325}, L"Cancel", true},
        {&dialog, L"Button3", {8, 300, 83, 325}, L"Delete", false},
    };
    for (const Case& c : cases) {
        auto* control = c.form->Find<ui::WindowedControl>(c.name);
        ASSERT_NE(control, nullptr) << ui::Utf8(c.name);
        const RECT bounds = ChildBounds(control->Handle());
        EXPECT_TRUE(EqualRect(&bounds, &c.bounds)) << ui::Utf8(c.name) << " at " << bounds.left << "," << bounds.top
                                                   << " " << bounds.right << "," << bounds.bottom;
        if (c.caption) {
            EXPECT_EQ(WindowText(control->Handle()), c.caption) << ui::Utf8(c.name);
        }
        EXPECT_EQ(IsWindowEnabled(control->Handle()) != FALSE, c.enabled) << ui::Utf8(c.name);
    }
    const RECT canvas = composer.Panel1().Bounds();
    const RECT expected{8, 8, 650, 488};
    EXPECT_TRUE(EqualRect(&canvas, &expected));
    // The colour picker: the field and the slider at their places.
    const RECT field = dialog.JvFullColorPanel1().Bounds();
    const RECT fieldExpected{239, 96, 431, 265};
    EXPECT_TRUE(EqualRect(&field, &fieldExpected));
    auto* slider = dialog.Find<ui::GraphicControl>(L"JvFullColorTrackBar1");
    ASSERT_NE(slider, nullptr);
    const RECT sliderExpected{239, 264, 430, 289};
    EXPECT_TRUE(EqualRect(&slider->Bounds(), &sliderExpected));

    // The sizes, and the installed faces with Arial chosen.
    ASSERT_EQ(dialog.ListBox2().Count(), 16);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(dialog.ListBox2().ItemText(i), kTextSizes[i]);
    EXPECT_EQ(Selected(dialog.ListBox2()), L"16");
    EXPECT_GT(dialog.ListBox1().Count(), 1);
    EXPECT_EQ(Selected(dialog.ListBox1()), L"Arial");
}

// The canvas is black; a text item draws in its colour on it, and the part
// of an item dragged past the canvas's edge is not drawn on the form.
TEST_F(OverlayComposerTest, ItemsDrawOnTheBlackCanvasAndAreClippedByIt) {
    TOverlayLabel& item = composer.AddLabel(L"WWWWWW", TextFont{L"Arial", 36, 255}, 600, 100);
    // The form's windowless controls rendered once, as its paint does.
    std::vector<uint32_t> pixels;
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = 700;
        info.bmiHeader.biHeight = -560;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        uint32_t* bits = nullptr;
        win::UniqueBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits),
                                                  nullptr, 0));
        ASSERT_NE(bits, nullptr);
        win::UniqueMemoryDc dc(nullptr);
        win::SelectScope selected(dc.Get(), bitmap.Get());
        composer.RenderGraphics(dc.Get(), RECT{0, 0, 700, 560});
        GdiFlush();
        pixels.assign(bits, bits + 700 * 560);
    }
    auto pixelAt = [&](int x, int y) { return pixels[static_cast<size_t>(y) * 700 + x] & 0xFFFFFF; };
    EXPECT_EQ(pixelAt(300, 300), 0u);
    // Some of the text's pixels on the canvas are red; none past its right edge.
    const RECT bounds = item.Bounds();
    ASSERT_GT(bounds.right, 650);
    const uint32_t face = pixelAt(655, 300);
    int red = 0, outside = 0;
    for (int y = bounds.top; y < bounds.bottom; ++y)
        for (int x = bounds.left; x < bounds.right && x < 700; ++x) {
            const uint32_t p = pixelAt(x, y);
            if (x < 650 && p == 0xFF0000) ++red;
            if (x >= 650 && p != face) ++outside;
        }
    EXPECT_GT(red, 0);
    EXPECT_EQ(outside, 0);
}

// Pictures lie behind every text, each over the pictures added before it,
// as the cameras draw them; half-transparent parts show what lies beneath.
TEST_F(OverlayComposerTest, PicturesLieBehindTheTextsAndOverEarlierPictures) {
    const auto plain = [](int width, int height, std::initializer_list<uint8_t> bgra) {
        BgraPicture picture{width, height, {}};
        for (int i = 0; i < width * height; ++i) picture.pixels.insert(picture.pixels.end(), bgra);
        return picture;
    };
    TOverlayLabel& text = composer.AddLabel(L"WWWW", TextFont{L"Arial", 36, 255}, 0, 0);
    ASSERT_NE(composer.AddPicture(OverlayPicture{0, 0, plain(300, 100, {0, 255, 0, 255})}), nullptr);
    ASSERT_NE(composer.AddPicture(OverlayPicture{0, 0, plain(20, 100, {255, 0, 0, 128})}), nullptr);
    std::vector<uint32_t> pixels(700 * 560);
    {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(info.bmiHeader), 700, -560, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        win::UniqueBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        ASSERT_NE(bits, nullptr);
        win::UniqueMemoryDc dc(nullptr);
        win::SelectScope selected(dc.Get(), bitmap.Get());
        composer.RenderGraphics(dc.Get(), RECT{0, 0, 700, 560});
        GdiFlush();
        std::memcpy(pixels.data(), bits, pixels.size() * 4);
    }
    const auto at = [&](int x, int y) { return pixels[static_cast<size_t>(8 + y) * 700 + 8 + x] & 0xFFFFFF; };
    // The later picture, half blue over the green one; beside it green, and
    // below both the black canvas.
    EXPECT_EQ(at(5, 95), 0x007F80u);
    EXPECT_EQ(at(200, 95), 0x00FF00u);
    EXPECT_EQ(at(200, 105), 0u);
    // The text's red stands over both pictures.
    int red = 0;
    for (int y = 0; y < text.Height(); ++y)
        for (int x = 0; x < text.Width(); ++x) red += at(x, y) == 0xFF0000u;
    EXPECT_GT(red, 20);
}

// A text added at 0,0 and dragged by 100 right and 50 down with the real
// mouse ends at 100,50; the channel holds its centre at every move. A right
// press and moves then move nothing but still send the overlay.
TEST_F(OverlayComposerTest, TheRealMouseDragsAnItemAndTheCamerasFollowEachMove) {
    TOverlayLabel& item = composer.AddLabel(L"Hello", kArial16Red, 0, 0);
    composer.ShowComposer();
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == composer.Handle(); }));
    const int w = item.Width(), h = item.Height();
    ASSERT_GT(w, 10);
    POINT grab{item.Bounds().left + 5, item.Bounds().top + h / 2};
    ClientToScreen(composer.Handle(), &grab);

    MouseAt(grab);
    MouseAt(grab, MOUSEEVENTF_LEFTDOWN);
    std::vector<OverlayPoint> sentCentres;
    for (int step = 1; step <= 4; ++step) {
        MoveTo({grab.x + 20 * step, grab.y + 10 * step});
        // The desktop delivers real input when it will.
        WaitFor([&] { return item.Left() == 20 * step && item.Top() == 10 * step; });
        const std::vector<OverlayItem> sent = Sent();
        ASSERT_EQ(sent.size(), 1u) << step;
        sentCentres.push_back({sent[0].x, sent[0].y});
        EXPECT_EQ(item.Left(), 20 * step) << step;
        EXPECT_EQ(item.Top(), 10 * step) << step;
    }
    MoveTo({grab.x + 100, grab.y + 50});
    WaitFor([&] { return item.Left() == 100 && item.Top() == 50; });
    MouseAt({grab.x + 100, grab.y + 50}, MOUSEEVENTF_LEFTUP);
    WaitFor([&] { return !composer.Dragging(); });
    EXPECT_FALSE(composer.Dragging());
    EXPECT_EQ(item.Left(), 100);
    EXPECT_EQ(item.Top(), 50);
    for (size_t i = 0; i < sentCentres.size(); ++i) {
        const int step = static_cast<int>(i) + 1;
        EXPECT_EQ(sentCentres[i], (OverlayPoint{20 * step + w / 2, 10 * step + h / 2})) << step;
    }
    const std::vector<OverlayItem> last = Sent();
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0], (OverlayItem{u"Hello", u"Arial", 16, 255, 100 + w / 2, 50 + h / 2}));

    // The right button arms the drag, but moving needs the left one.
    form.Channel()->SetTextOverlay({});
    POINT now{grab.x + 100, grab.y + 50};
    MouseAt(now, MOUSEEVENTF_RIGHTDOWN);
    WaitFor([&] { return composer.Dragging(); });
    EXPECT_TRUE(composer.Dragging());
    MouseAt({now.x + 30, now.y + 30});
    MouseAt({now.x + 10, now.y + 5});
    // Each move sends the overlay: the emptied channel fills again.
    WaitFor([&] { return !Sent().empty(); });
    EXPECT_EQ(item.Left(), 100);
    EXPECT_EQ(item.Top(), 50);
    EXPECT_EQ(Sent().size(), 1u);
    MouseAt({now.x + 10, now.y + 5}, MOUSEEVENTF_RIGHTUP);
    WaitFor([&] { return !composer.Dragging(); });
    EXPECT_FALSE(composer.Dragging());
    // Close the context menu Wine may open for the right button, if any.
    composer.Hide();
}

// "Clear" removes every text and the cameras lose them at once; "Close"
// sends, the close box does not.
TEST_F(OverlayComposerTest, ClearRemovesEveryTextAndCloseSendsButTheCloseBoxDoesNot) {
    for (int i = 0; i < 3; ++i) composer.AddLabel(L"Text " + std::to_wstring(i), kArial16Red, 10 * i, 20 * i);
    const size_t designed = composer.Components().size() - 3;
    form.WriteTextOverlay();
    ASSERT_EQ(Sent().size(), 3u);
    composer.ShowComposer();
    SendMessageW(composer.Find<ui::PushButton>(L"Button3")->Handle(), BM_CLICK, 0, 0);
    EXPECT_TRUE(composer.ItemsOf<TOverlayLabel>().empty());
    EXPECT_EQ(composer.Components().size(), designed);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(composer.StoredItems().empty());

    composer.AddLabel(L"Kept", kArial16Red, 5, 6);
    SendMessageW(composer.Handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(composer.Visible());
    EXPECT_TRUE(Sent().empty());
    composer.ShowComposer();
    SendMessageW(composer.Find<ui::PushButton>(L"Button2")->Handle(), BM_CLICK, 0, 0);
    EXPECT_FALSE(composer.Visible());
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].text, u"Kept");
    // The stored copy holds left and top, not the centre.
    const std::vector<OverlayItem> stored = ParseOverlayStream(composer.StoredItems());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], (OverlayItem{u"Kept", u"Arial", 16, 255, 5, 6}));
}

// Texts removed by "Clear" and by the dialog's "Delete" leave the canvas as
// the screen shows it: the place each covered is drawn again, black.
TEST_F(OverlayComposerTest, ClearAndDeleteTakeTheTextsOffTheScreen) {
    // Pixels of the canvas on the screen that are plainly the items' red.
    const auto redOnScreen = [&] {
        RECT canvas = composer.Panel1().Bounds();
        MapWindowPoints(composer.Handle(), nullptr, reinterpret_cast<POINT*>(&canvas), 2);
        const test::ScreenShot shot = test::ScreenShot::Take(canvas);
        if (shot.Empty()) return -1;
        int red = 0;
        for (int y = 0; y < shot.Height(); ++y)
            for (int x = 0; x < shot.Width(); ++x) {
                const COLORREF p = shot.At(x, y);
                if (GetRValue(p) > 200 && GetGValue(p) < 60 && GetBValue(p) < 60) ++red;
            }
        return red;
    };
    const TextFont big{L"Arial", 36, 255};
    composer.ShowComposer();
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == composer.Handle(); }));
    for (int i = 0; i < 3; ++i) composer.AddLabel(L"WWWW", big, 20 + 150 * i, 40 + 120 * i);
    ASSERT_TRUE(WaitFor([&] { return redOnScreen() > 0; }, 10000)) << "the texts were never drawn";
    SendMessageW(composer.Find<ui::PushButton>(L"Button3")->Handle(), BM_CLICK, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return redOnScreen() == 0; }, 10000)) << "Clear left texts on the canvas";

    // At the canvas's top-left, where the dialog (centred over the
    // composer) does not stand: its own hiding repaints what it covered.
    TOverlayLabel& item = composer.AddLabel(L"WWWW", big, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return redOnScreen() > 0; }, 10000)) << "the text was never drawn";
    WithDialog([&] { composer.LabelDblClick(item); }, [&] { Press(L"Button3"); });
    ASSERT_TRUE(composer.ItemsOf<TOverlayLabel>().empty());
    EXPECT_TRUE(WaitFor([&] { return redOnScreen() == 0; }, 10000)) << "Delete left the text on the canvas";
    composer.Hide();
}

// "Insert text" and a double click on an item, with what the dialog shows
// and what OK, Cancel and Delete leave on the canvas.
TEST_F(OverlayComposerTest, TheTextDialogAddsEditsAndDeletesItems) {
    composer.ShowComposer();
    // First opening: the translated prompt in Arial 16 in the picker's colour.
    WithDialog([&] { composer.Button1Click(); }, [&] {
        EXPECT_FALSE(IsWindowEnabled(dialog.Find<ui::PushButton>(L"Button3")->Handle()));
        EXPECT_FALSE(dialog.EditMode());
        EXPECT_EQ(dialog.Memo1().Text(), L"Enter text here");
        EXPECT_EQ(dialog.MemoFont(), (TextFont{L"Arial", 16, static_cast<int32_t>(dialog.JvFullColorPanel1().Colour())}));
        Press(L"Button1");
    });
    ASSERT_EQ(composer.ItemsOf<TOverlayLabel>().size(), 1u);
    TOverlayLabel& first = *composer.ItemsOf<TOverlayLabel>()[0];
    EXPECT_EQ(first.Text(), L"Enter text here");
    EXPECT_EQ(first.Left(), 0);
    EXPECT_EQ(first.Top(), 0);
    const int32_t pickerColour = first.ItemFont().color;

    // Plain fields: a table of strings and handlers trips the compiler's
    // flow analysis into false warnings.
    struct Font {
        const wchar_t* face;
        int32_t size;
        int32_t color;
        TextFont Made() const { return {face ? face : L"", size, color}; }
    };
    struct Case {
        const char* what;
        Font itemFont;
        std::function<void()> steps;  // while the dialog edits the item
        const wchar_t* expectedText;
        Font expectedFont;
        bool kept;
    };
    const Case cases[] = {
        {"13 points, another colour: the list's size comes with the colour",
         {L"Arial", 13, 0x00FF00},
         [&] {
             EXPECT_TRUE(IsWindowEnabled(dialog.Find<ui::PushButton>(L"Button3")->Handle()));
             EXPECT_EQ(dialog.Memo1().Text(), L"item");
             EXPECT_EQ(Selected(dialog.ListBox2()), L"16");
             EXPECT_EQ(dialog.MemoFont(), (TextFont{L"Arial", 16, 0x00FF00}));
             Press(L"Button1");
         },
         L"item", {L"Arial", 16, 0x00FF00}, true},
        {"13 points in the picker's colour: the item's own font stays",
         {L"Arial", 13, pickerColour},
         [&] {
             EXPECT_EQ(dialog.MemoFont(), (TextFont{L"Arial", 13, pickerColour}));
             Press(L"Button1");
         },
         L"item", {L"Arial", 13, pickerColour}, true},
        {"a face the lists lack keeps the face chosen before",
         {L"No Such Face", 20, 0x123456},
         [&] {
             EXPECT_EQ(Selected(dialog.ListBox1()), L"Arial");
             EXPECT_EQ(Selected(dialog.ListBox2()), L"20");
             Press(L"Button1");
         },
         L"item", {L"Arial", 20, 0x123456}, true},
        {"new text, face and size, then OK",
         {L"Arial", 16, 255},
         [&] {
             dialog.Memo1().SetText(L"changed");
             Pick(dialog.ListBox1(), L"Times New Roman");
             Pick(dialog.ListBox2(), L"36");
             Press(L"Button1");
         },
         L"changed", {L"Times New Roman", 36, 255}, true},
        {"an empty text changes nothing",
         {L"Arial", 16, 255},
         [&] {
             dialog.Memo1().SetText(L"");
             Pick(dialog.ListBox2(), L"48");
             Press(L"Button1");
         },
         L"item", {L"Arial", 16, 255}, true},
        {"Cancel changes nothing",
         {L"Arial", 16, 255},
         [&] {
             dialog.Memo1().SetText(L"changed");
             Pick(dialog.ListBox2(), L"48");
             Press(L"Button2");
         },
         L"item", {L"Arial", 16, 255}, true},
        {"activated again, the item's text and font come back",
         {L"Arial", 12, 255},
         [&] {
             dialog.Memo1().SetText(L"typed over");
             Pick(dialog.ListBox2(), L"48");
             SendMessageW(dialog.Handle(), WM_ACTIVATE, WA_INACTIVE, 0);
             SendMessageW(dialog.Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
             EXPECT_EQ(dialog.Memo1().Text(), L"item");
             EXPECT_EQ(dialog.MemoFont(), (TextFont{L"Arial", 12, 255}));
             EXPECT_EQ(Selected(dialog.ListBox2()), L"12");
             Press(L"Button2");
         },
         L"item", {L"Arial", 12, 255}, true},
        {"Delete removes the item",
         {L"Arial", 16, 255},
         [&] { Press(L"Button3"); },
         L"", {nullptr, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same choice: Arial, 16, the picker's colour.
        dialog.JvFullColorPanel1().SetColour(static_cast<COLORREF>(pickerColour));
        dialog.ListBox1().SetItemIndex(dialog.ListBox1().IndexOf(L"Arial"));
        dialog.ListBox2().SetItemIndex(dialog.ListBox2().IndexOf(L"16"));
        TOverlayLabel& item = composer.AddLabel(L"item", c.itemFont.Made(), 40, 40);
        const size_t before = composer.ItemsOf<TOverlayLabel>().size();
        WithDialog([&] { composer.LabelDblClick(item); }, c.steps);
        EXPECT_FALSE(dialog.EditMode());
        if (!c.kept) {
            EXPECT_EQ(composer.ItemsOf<TOverlayLabel>().size(), before - 1);
            continue;
        }
        ASSERT_EQ(composer.ItemsOf<TOverlayLabel>().size(), before);
        EXPECT_EQ(item.Text(), c.expectedText);
        EXPECT_EQ(item.ItemFont(), c.expectedFont.Made());
        composer.DeleteLabel(item);
    }

    // After an edit, "Insert text" opens with that text; Delete is off again.
    TOverlayLabel& edited = composer.AddLabel(L"carried over", kArial16Red, 1, 1);
    WithDialog([&] { composer.LabelDblClick(edited); }, [&] { Press(L"Button2"); });
    WithDialog([&] { composer.Button1Click(); }, [&] {
        EXPECT_EQ(dialog.Memo1().Text(), L"carried over");
        EXPECT_FALSE(IsWindowEnabled(dialog.Find<ui::PushButton>(L"Button3")->Handle()));
        Press(L"Button2");
    });
}

// The overlay is sent on every move of the pointer over an item, but the
// pictures block is written again only when a picture moved or changed: the
// sequence the channel gives each write stays while the pointer only hovers.
TEST_F(OverlayComposerTest, AnUnchangedPictureBlockIsNotWrittenAgain) {
    const auto sequence = [&] {
        std::vector<uint8_t> block;
        form.Channel()->GetOverlayPictures(block);
        return PictureBlockSequence(block);
    };
    BgraPicture red{30, 20, {}};
    for (int i = 0; i < 30 * 20; ++i) red.pixels.insert(red.pixels.end(), {0, 0, 255, 255});
    TOverlayImage* picture = composer.AddPicture(OverlayPicture{0, 0, red});
    ASSERT_NE(picture, nullptr);
    composer.ShowComposer();
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == composer.Handle(); }));
    form.WriteTextOverlay();
    const std::optional<uint32_t> first = sequence();
    ASSERT_TRUE(first);
    ASSERT_EQ(ParsePictureBlock([&] {
                  std::vector<uint8_t> block;
                  form.Channel()->GetOverlayPictures(block);
                  return block;
              }()).size(),
              1u);

    POINT over{picture->Bounds().left + 5, picture->Bounds().top + 5};
    ClientToScreen(composer.Handle(), &over);
    for (int step = 0; step < 4; ++step) {
        ASSERT_TRUE(MouseAt({over.x + step, over.y + step}));
        form.WriteTextOverlay();
    }
    EXPECT_EQ(sequence(), first) << "hovering wrote the pictures again";

    MouseAt(over, MOUSEEVENTF_LEFTDOWN);
    MoveTo({over.x + 10, over.y + 7});
    WaitFor([&] { return picture->Left() == 10 && picture->Top() == 7; });
    MouseAt({over.x + 10, over.y + 7}, MOUSEEVENTF_LEFTUP);
    EXPECT_EQ(picture->Left(), 10);
    EXPECT_NE(sequence(), first) << "the moved picture was not written";
    composer.Hide();
}

// Enter adds no line break to the text box; a pasted break becomes a space.
TEST_F(OverlayComposerTest, TheTextBoxHoldsOneLine) {
    HWND memo = dialog.Memo1().Handle();
    dialog.Memo1().SetText(L"ab");
    SendMessageW(memo, EM_SETSEL, 2, 2);
    SendMessageW(memo, WM_CHAR, L'\r', 0);
    SendMessageW(memo, WM_CHAR, L'\n', 0);
    EXPECT_EQ(dialog.Memo1().Text(), L"ab");
    ASSERT_TRUE(OpenClipboard(dialog.Handle()));
    EmptyClipboard();
    const wchar_t pasted[] = L"one\r\ntwo\nthree";
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, sizeof(pasted));
    memcpy(GlobalLock(data), pasted, sizeof(pasted));
    GlobalUnlock(data);
    SetClipboardData(CF_UNICODETEXT, data);
    CloseClipboard();
    SendMessageW(memo, WM_PASTE, 0, 0);
    EXPECT_EQ(dialog.Memo1().Text(), L"abone two three");
}

}  // namespace
}  // namespace qv::controller
