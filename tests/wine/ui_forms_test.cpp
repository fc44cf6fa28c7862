// The forms layer inside the test process: components and their captions,
// menus with check and radio items, the error box for an escaping exception,
// and the position bar and picture buttons as they are drawn.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/lang/translation.h"
#include "platform/win/dc.h"
#include "ui/am_bar.h"
#include "ui/am_image_button.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/form.h"
#include "ui/menu.h"

namespace qv::ui {
namespace {

// Drives a real form with Win32 messages and checks both the component objects and what Windows
// itself holds for them: window texts, menu states, tooltip tools and drawn pixels. The fixture
// builds a fresh form for each test and collects exception texts in a list through the sink of the
// shared Application object. Menu commands and mouse input are sent, so their effects can be
// checked on the next line, while the message hook test posts its message and pumps the queue. A
// settable playback position stands in for a graph, and a bitmap snapshot of the form lets tests
// compare colours at exact points.
class FakeGraph : public PlaybackPosition {
public:
    int64_t position = 0;
    int64_t duration = 0;
    bool paused = false;
    int64_t PositionMs() override { return position; }
    int64_t DurationMs() override { return duration; }
    bool IsPaused() override { return paused; }
    void SetPositionMs(int64_t value) override { position = value; }
};

// Renders the form's windowless controls into a 32-bit bitmap and reads
// pixels back from it.
class Snapshot {
public:
    // The default size is larger than the fixture's 640 by 400 client area, so every point of the
    // form falls inside the bitmap.
    explicit Snapshot(Form& form, int width = 700, int height = 420) : m_width(width) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        // The negative height makes the bitmap top-down, so row 0 in memory is the top row and
        // At() can count y downwards as the form does.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        m_bitmap.Reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits), nullptr, 0));
        win::UniqueMemoryDc dc(nullptr);
        // The bitmap has to be selected before the form draws. The scope ends with the
        // constructor, so the bitmap outlives the device context it was drawn through.
        win::SelectScope selected(dc.Get(), m_bitmap.Get());
        form.RenderGraphics(dc.Get(), RECT{0, 0, width, height});
        // GDI may batch its drawing calls. Without the flush, reading the pixel memory directly
        // could see rows that are not drawn yet.
        GdiFlush();
    }
    COLORREF At(int x, int y) const {
        // Rows of 32-bit pixels need no padding, so the offset is (y * width + x) * 4: with width
        // 700, point (3, 2) starts at byte 5612. Nothing checks the range, so x and y must lie
        // inside the bitmap.
        const uint8_t* p = m_bits + (static_cast<size_t>(y) * m_width + x) * 4;
        // A 32-bit DIB stores blue, green, red in that order, so the bytes are swapped round to
        // build a COLORREF.
        return RGB(p[2], p[1], p[0]);
    }

private:
    win::UniqueBitmap m_bitmap;
    // Points into memory that belongs to m_bitmap; it is valid only as long as that bitmap and is
    // not freed separately.
    uint8_t* m_bits = nullptr;
    int m_width;
};

class FormsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // The Win95 classes include the tooltip control, which the hint test looks for.
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
    }
    FormsTest() {
        FormStyle style;
        style.className = L"QvTestForm";
        style.caption = L"Forms test";
        style.clientWidth = 640;
        style.clientHeight = 400;
        form = std::make_unique<Form>(style);
        // The sink captures this fixture, and the Application object outlives it, so the
        // destructor has to take the sink away again.
        Application::Instance().SetExceptionSink([this](const std::wstring& text) { errors.push_back(text); });
    }
    // Runs before the members are destroyed. The errors vector goes before the form does, so a
    // sink still in place during the form's destruction could write to a dead vector.
    ~FormsTest() override { Application::Instance().SetExceptionSink({}); }

    // A high word of 0 and a zero LPARAM mark the command as coming from a menu. SendMessageW
    // returns after the handler has run, so callers can check results at once.
    void Command(int id) { SendMessageW(form->Handle(), WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    // Coordinates are in the form's client area, not relative to a control: windowless controls
    // have no window to send to, so the form has to route the message to them.
    void Mouse(UINT message, int x, int y, WPARAM keys = 0) {
        SendMessageW(form->Handle(), message, keys, MAKELPARAM(x, y));
    }

    std::unique_ptr<Form> form;
    std::vector<std::wstring> errors;
};

// The position must exist: for a missing item GetMenuState returns -1, whose set bits would read
// as checked.
bool IsChecked(HMENU menu, UINT position) { return (GetMenuState(menu, position, MF_BYPOSITION) & MF_CHECKED) != 0; }

TEST_F(FormsTest, ComponentsComeInCreationOrderWithKindsAndEditableCaptions) {
    auto& label = form->Make<Label>(L"Label1", POINT{10, 10}, L"Enable preview");
    auto& button = form->Make<PushButton>(L"Button1", RECT{10, 40, 90, 65}, L"OK");
    auto& box = form->Make<CheckBox>(L"CheckBox1", RECT{10, 70, 25, 85});
    auto& menu = form->Make<Menu>(L"PopupMenu1", std::vector<MenuRow>{{0, L"Close1", L"Close"}});
    auto& bar = form->Make<TAmBar>(L"AmBar1", RECT{8, 364, 626, 394});

    std::vector<std::wstring> names;
    for (Component* c : form->Components()) names.push_back(c->Name());
    // The menu's item follows directly after its menu and before the bar made later, so items take
    // their place in the list when the menu is created.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Label1", L"Button1", L"CheckBox1", L"PopupMenu1", L"Close1",
                                                 L"AmBar1"}));
    EXPECT_EQ(label.Kind(), lang::ComponentKind::kLabel);
    EXPECT_EQ(button.Kind(), lang::ComponentKind::kPushButton);
    EXPECT_EQ(box.Kind(), lang::ComponentKind::kOtherControl);
    EXPECT_EQ(menu.Kind(), lang::ComponentKind::kNonVisual);
    EXPECT_EQ(form->FindComponent(L"Close1")->Kind(), lang::ComponentKind::kMenuItem);
    EXPECT_EQ(bar.Kind(), lang::ComponentKind::kOtherControl);

    // Through the translation interface (UTF-8) down to the real window and menu.
    label.SetCaption("Vorschau einschalten");
    wchar_t text[64] = {};
    GetWindowTextW(label.Handle(), text, 64);
    EXPECT_STREQ(text, L"Vorschau einschalten");
    // The literal is split because a hex escape takes in every hex digit that follows: the "e" of
    // "en" would otherwise become part of \x9f.
    form->FindComponent(L"Close1")->SetCaption("Schlie\xc3\x9f" "en");
    GetMenuStringW(menu.Handle(), 0, text, 64, MF_BYPOSITION);
    EXPECT_STREQ(text, L"Schlie\u00dfen");
    // (A hint reaches the form's real tooltip control: EachHintIsOneToolWhoseTextChangesInPlace.)

    // The label grew to its longer text.
    RECT bounds{};
    GetClientRect(label.Handle(), &bounds);
    EXPECT_GT(bounds.right, 60);
}

// Hints as the form's real tooltip control holds them: one tool a control,
// a new text given to the same tool, the tool gone with its hint.
TEST_F(FormsTest, EachHintIsOneToolWhoseTextChangesInPlace) {
    auto& button = form->Make<PushButton>(L"Button1", RECT{10, 40, 90, 65}, L"OK");
    auto& bar = form->Make<TAmBar>(L"AmBar1", RECT{8, 364, 626, 394});
    const auto tips = [&] {
        HWND tip = nullptr;
        // Walks the top-level tooltip windows, passing the last one found as the place to continue
        // from. Other forms may have tooltips too, so the owner decides which is this form's.
        while ((tip = FindWindowExW(nullptr, tip, TOOLTIPS_CLASSW, nullptr)) != nullptr)
            if (GetWindow(tip, GW_OWNER) == form->Handle()) return tip;
        return HWND{};
    };
    // A tool is identified by the form's window together with an id, so the id and flags here must
    // match those it was registered with.
    const auto shown = [&](UINT flags, UINT_PTR id) {
        TOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        tool.uFlags = flags;
        tool.hwnd = form->Handle();
        tool.uId = id;
        wchar_t text[80] = {};
        tool.lpszText = text;
        SendMessageW(tips(), TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&tool));
        return std::wstring(text);
    };
    // The button has a window of its own, so its handle is the tool's id. The bar is windowless,
    // and the address of its object serves as the id instead.
    const auto buttonTool = [&] { return shown(TTF_IDISHWND, reinterpret_cast<UINT_PTR>(button.Handle())); };
    const auto barTool = [&] { return shown(0, reinterpret_cast<UINT_PTR>(&bar)); };
    const auto tools = [&] { return SendMessageW(tips(), TTM_GETTOOLCOUNT, 0, 0); };

    button.SetHint("Play");
    bar.SetHint("Position");
    ASSERT_NE(tips(), nullptr);
    EXPECT_EQ(tools(), 2);
    button.SetHint("Pause");
    // Setting the same hint a second time must not add another tool; the count below stays at 2.
    bar.SetHint("Position");
    EXPECT_EQ(tools(), 2);
    EXPECT_EQ(buttonTool(), L"Pause");
    EXPECT_EQ(barTool(), L"Position");
    bar.SetHint("Seek");
    EXPECT_EQ(barTool(), L"Seek");
    // An empty hint removes the button's tool, taking the count from 2 to 1, and must leave the
    // bar's tool as it was.
    button.SetHint("");
    EXPECT_EQ(tools(), 1);
    EXPECT_EQ(barTool(), L"Seek");
}

TEST_F(FormsTest, TranslateFormWalksTheComponents) {
    form->Make<Label>(L"Label3", POINT{10, 10}, L"Enable preview");
    // The first number is the nesting level: Close1 at level 1 lands in the submenu of Program1,
    // which is why its text is read through GetSubMenu below.
    auto& menu = form->Make<Menu>(L"MainMenu", std::vector<MenuRow>{{0, L"Program1", L"Main"},
                                                                    {1, L"Close1", L"Close"}});
    auto& image = form->Make<Image>(L"Image1", RECT{337, 61, 389, 102});
    image.SetHintText(L"Press here");

    lang::Translator translator;
    // The table has to be published before TranslateForm, which looks each text up by its original
    // wording: captions of labels, menu items and hints each have their own section.
    translator.Publish(lang::TranslationTable::Parse(
        "[Labels]\r\nEnable preview=Vorschau\r\n[Menu]\r\nMain=Haupt\r\nClose=Schliessen\r\n[Hints]\r\nPress here=Hier\r\n"));
    translator.TranslateForm(form->TranslatableComponents());

    EXPECT_EQ(form->FindComponent(L"Label3")->Caption(), "Vorschau");
    wchar_t text[64] = {};
    GetMenuStringW(menu.Handle(), 0, text, 64, MF_BYPOSITION);
    EXPECT_STREQ(text, L"Haupt");
    GetMenuStringW(GetSubMenu(menu.Handle(), 0), 0, text, 64, MF_BYPOSITION);
    EXPECT_STREQ(text, L"Schliessen");
    EXPECT_EQ(image.Hint(), "Hier");
}

TEST_F(FormsTest, CheckItemsAndRadioGroupsAnswerClicks) {
    int clicks = 0;
    // Both flags together make an item toggle on a click and clear the others of its group.
    const unsigned radio = kMenuAutoCheck | kMenuRadio;
    auto& menu = form->Make<Menu>(
        L"MainMenu",
        std::vector<MenuRow>{{0, L"Aspectratio1", L"Aspect ratio"},
                             {1, L"Keepaspectratio1", L"Keep aspect ratio", radio, 0, [&] { ++clicks; }},
                             {1, L"Strechvideo1", L"Strech video", radio, 0, [&] { ++clicks; }},
                             {1, L"Cropvideo1", L"Crop video", radio, 0, [&] { ++clicks; }},
                             {0, L"GrayScale1", L"GrayScale", kMenuAutoCheck, 0, [&] { ++clicks; }},
                             {0, L"N320x2401", L"320x240", kMenuDisabled, 0, [&] { ++clicks; }}});
    // Items are looked up by name for each use, and their command ids are read from the item, so
    // the test does not depend on how ids are handed out.
    auto item = [&](const wchar_t* name) { return form->Find<MenuItem>(name); };
    HMENU aspect = GetSubMenu(menu.Handle(), 0);
    // Stops here if there is no submenu, since the position checks below would read a null menu as
    // checked.
    ASSERT_NE(aspect, nullptr);

    Command(item(L"Keepaspectratio1")->Command());
    EXPECT_TRUE(IsChecked(aspect, 0));
    Command(item(L"Cropvideo1")->Command());
    EXPECT_FALSE(IsChecked(aspect, 0));
    EXPECT_TRUE(IsChecked(aspect, 2));
    EXPECT_TRUE(item(L"Cropvideo1")->Checked());
    // The checked radio item again: the group is left empty.
    Command(item(L"Cropvideo1")->Command());
    EXPECT_FALSE(IsChecked(aspect, 0) || IsChecked(aspect, 1) || IsChecked(aspect, 2));

    Command(item(L"GrayScale1")->Command());
    // Position 1 counts top-level entries only: Aspectratio1 is 0, GrayScale1 is 1 and N320x2401
    // is 2; the three radio items are counted in their own submenu.
    EXPECT_TRUE(IsChecked(menu.Handle(), 1));
    Command(item(L"GrayScale1")->Command());
    EXPECT_FALSE(IsChecked(menu.Handle(), 1));

    // One for Keepaspectratio1, two for Cropvideo1 and two for GrayScale1; clearing a check counts
    // as a click as well.
    EXPECT_EQ(clicks, 5);  // the handler runs after the check changed
    // Windows would not send a command for a disabled item, but this one is sent directly, so the
    // form itself has to ignore it.
    Command(item(L"N320x2401")->Command());
    EXPECT_EQ(clicks, 5);
    EXPECT_TRUE(GetMenuState(menu.Handle(), 2, MF_BYPOSITION) & MF_DISABLED);
}

TEST_F(FormsTest, AnExceptionEscapingAHandlerIsShownAndTheProgramGoesOn) {
    auto& menu = form->Make<Menu>(L"MainMenu", std::vector<MenuRow>{{0, L"Fail1", L"Fail", 0, 0, [] {
                                                                     throw std::runtime_error("Something broke");
                                                                 }}});
    int ticks = 0;
    auto& button = form->Make<PushButton>(L"Button1", RECT{10, 40, 90, 65}, L"OK");
    button.OnClick = [&] { ++ticks; };
    // The throw happens inside the window procedure. It must be caught there and handed to the
    // sink, because an exception cannot be relied on to pass through SendMessageW.
    Command(menu.Items()[0]->Command());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], L"Something broke");
    // The window still answers.
    SendMessageW(button.Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(IsWindow(form->Handle()));
}

TEST_F(FormsTest, AnExceptionInAMessageHookIsShownToo) {
    Application::Instance().AddMessageHook([](MSG& message) -> bool {
        if (message.message == WM_APP + 7) throw std::runtime_error("Hook broke");
        return false;
    });
    // Posted rather than sent: a sent message goes straight to the window procedure and would not
    // pass through the queue that the hooks watch.
    PostMessageW(form->Handle(), WM_APP + 7, 0, 0);
    Application::Instance().ProcessMessages();
    // The Application object is shared between tests, so the hook is removed before the assertion,
    // which may leave the test early.
    Application::Instance().ClearMessageHooks();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], L"Hook broke");
}

TEST_F(FormsTest, MessageHandlersRunNewestFirstAndPassOnOrTakeOver) {
    constexpr UINT kMessage = WM_APP + 9;
    std::vector<std::string> order;
    const int first = form->HandleMessage(kMessage, [&](WPARAM w, LPARAM, const InheritedMessage&) {
        order.push_back("first " + std::to_string(w));
        return LRESULT{1};
    });
    // Sending 1 runs this handler first. It passes on 2, the older handler records "first 2" and
    // returns 1, and adding 10 gives the 11 expected below.
    const int second = form->HandleMessage(kMessage, [&](WPARAM w, LPARAM l, const InheritedMessage& inherited) {
        order.push_back("second");
        return inherited(w + 1, l) + 10;  // changes what it passes on
    });
    EXPECT_EQ(SendMessageW(form->Handle(), kMessage, 1, 0), 11);
    EXPECT_EQ(order, (std::vector<std::string>{"second", "first 2"}));

    // Taken away, each leaves the others in force; with none left the form's
    // own handling answers.
    form->RemoveMessageHandler(second);
    order.clear();
    EXPECT_EQ(SendMessageW(form->Handle(), kMessage, 1, 0), 1);
    EXPECT_EQ(order, (std::vector<std::string>{"first 1"}));
    form->RemoveMessageHandler(first);
    order.clear();
    EXPECT_EQ(SendMessageW(form->Handle(), kMessage, 1, 0), 0);
    EXPECT_TRUE(order.empty());

    // A handler that removes itself while it runs still passes the message on.
    int self = 0;
    form->HandleMessage(kMessage, [&](WPARAM, LPARAM, const InheritedMessage&) { return LRESULT{5}; });
    self = form->HandleMessage(kMessage, [&](WPARAM w, LPARAM l, const InheritedMessage& inherited) {
        // Removes the handler whose own code is running, so the form must keep the function and
        // the inherited link alive until it returns.
        form->RemoveMessageHandler(self);
        return inherited(w, l);
    });
    EXPECT_EQ(SendMessageW(form->Handle(), kMessage, 0, 0), 5);
    // The first send reached 5 through the handler that removed itself; this one finds just the
    // older handler and gets the same 5.
    EXPECT_EQ(SendMessageW(form->Handle(), kMessage, 0, 0), 5);
}

BOOL CALLBACK FindBrokenText(HWND child, LPARAM text) {
    wchar_t buffer[128] = {};
    GetWindowTextW(child, buffer, 128);
    // The word "broke" picks out the message text from the box's other children, such as its
    // button. The caller passes the address of a std::wstring as the LPARAM.
    if (wcsstr(buffer, L"broke")) *reinterpret_cast<std::wstring*>(text) = buffer;
    return TRUE;
}

TEST_F(FormsTest, WithoutASinkTheErrorIsAStandardMessageBox) {
    // Takes away the sink the fixture installed, so the error goes to a real message box.
    Application::Instance().SetExceptionSink({});
    Application::Instance().SetTitle(L"Forms test program");
    auto& menu = form->Make<Menu>(L"MainMenu", std::vector<MenuRow>{{0, L"Fail1", L"Fail", 0, 0, [] {
                                                                     throw std::runtime_error("Something broke");
                                                                 }}});
    // Another thread plays the user: it reads the box and presses OK.
    std::wstring shown;
    // The box runs its own message loop inside Command(), which blocks this thread, so the answer
    // has to come from another one. That loop also answers the text request sent from there.
    std::thread user([&shown] {
        const ULONGLONG end = GetTickCount64() + 20000;
        HWND box = nullptr;
        // "#32770" is the window class of standard dialogs, and the title set above is the caption
        // searched for. Waiting on the thread's own handle times out after 20 ms and so acts as a
        // sleep; the search gives up after 20 seconds.
        while (!(box = FindWindowW(L"#32770", L"Forms test program")) && GetTickCount64() < end)
            WaitForSingleObject(GetCurrentThread(), 20);
        if (!box) return;
        EnumChildWindows(box, &FindBrokenText, reinterpret_cast<LPARAM>(&shown));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    Command(menu.Items()[0]->Command());  // returns once the box is closed
    // The join comes before the string is read, so the two threads do not touch it at the same
    // time.
    user.join();
    // The box shows a full stop that the exception's text lacks; the sink in the earlier test gets
    // the text without one.
    EXPECT_EQ(shown, L"Something broke.");
    EXPECT_TRUE(IsWindow(form->Handle()));
}

TEST_F(FormsTest, PositionBarIsDrawnByTheGraphState) {
    FakeGraph graph;
    // The bar is 618 pixels wide (626 - 8) and 30 high (394 - 364), and the positions below are
    // worked out from that. Half of 120000 ms gives 309.
    auto& bar = form->Make<TAmBar>(L"AmBar1", RECT{8, 364, 626, 394});
    bar.SetFilterGraph(&graph);
    graph.duration = 120000;
    graph.position = 60000;
    bar.TimerTick();
    ASSERT_EQ(bar.Model().PixPosition(), 309);
    // The integer division gives 38834 ms, which maps back to about 199.995 pixels. The model has
    // to round to reach the 200 checked next.
    bar.SetFav(3, 200 * 120000 / 618);  // marker at x 200
    ASSERT_EQ(bar.Model().Fav(3), 200);
    bar.SetHighlight(3);

    {
        Snapshot shot(*form);
        EXPECT_EQ(shot.At(8 + 400, 364 + 5), RGB(125, 125, 125));  // beyond the edge
        EXPECT_EQ(shot.At(8, 364 + 5), RGB(125, 125, 125));        // the frame
        EXPECT_EQ(shot.At(8 + 100, 364 + 10), RGB(0, 255, 0));     // lower gradient's top row
        const COLORREF upper = shot.At(8 + 100, 364 + 5);
        EXPECT_EQ(GetGValue(upper), 255);
        EXPECT_LT(GetRValue(upper), 255);  // green, not yellow
        // The highlighted marker: x 199..201, rows H-8..H-1 under the bar.
        for (int x = 199; x <= 201; ++x)
            for (int y = 22; y <= 29; ++y) EXPECT_EQ(shot.At(8 + x, 364 + y), RGB(75, 255, 75)) << x << "," << y;
        // Columns 198 and 202 lie just outside the marker, which pins its width to three pixels.
        EXPECT_NE(shot.At(8 + 198, 364 + 25), RGB(75, 255, 75));
        EXPECT_NE(shot.At(8 + 202, 364 + 25), RGB(75, 255, 75));
    }

    graph.paused = true;
    // No TimerTick comes after the pause is set, so the drawing has to pick up the state by
    // itself.
    Snapshot paused(*form);
    EXPECT_EQ(paused.At(8 + 100, 364 + 10), RGB(255, 255, 0));
    EXPECT_EQ(GetRValue(paused.At(8 + 100, 364 + 5)), 255);

    // A click seeks and moves the edge at once.
    Mouse(WM_LBUTTONDOWN, 8 + 103, 364 + 5, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 8 + 103, 364 + 5);
    EXPECT_EQ(graph.position, 20000);
    // Checked without a TimerTick in between: the click itself must move the model.
    EXPECT_EQ(bar.Model().PixPosition(), 103);
}

TEST_F(FormsTest, PictureButtonShowsHoverAndPressedPicturesOnlyWhenAskedTo) {
    auto& button = form->Make<TAmImageButton>(L"AmImageButton2", POINT{57, 305});
    button.SetPictureNormal(Picture::FromResource(L"PLAY_NORMAL"));
    // The button was made with a position and no size, so the 50 by 58 comes from its normal
    // picture.
    ASSERT_EQ(button.Width(), 50);
    ASSERT_EQ(button.Height(), 58);
    button.SetPictureOver(Picture::FromResource(L"PLAY_OVER"));
    button.SetPicturePressed(Picture::FromResource(L"PLAY_PRESSED"));
    int clicks = 0;
    button.OnClick = [&] { ++clicks; };

    const int cx = 57 + 25, cy = 305 + 10;  // on the disc, above the glyph
    const COLORREF normal = Snapshot(*form).At(cx, cy);
    Mouse(WM_MOUSEMOVE, cx, cy);
    // The hover state is tracked even while the switch for showing it is off; just the picture
    // stays the same.
    EXPECT_TRUE(button.Over());
    EXPECT_EQ(Snapshot(*form).At(cx, cy), normal);  // PictureMouseOver is off

    button.PictureMouseOver = true;
    button.PictureMousePressed = true;
    // The pointer has not moved since the switch was turned on, so the hover picture appears from
    // the state already recorded.
    const COLORREF over = Snapshot(*form).At(cx, cy);
    EXPECT_NE(over, normal);
    Mouse(WM_LBUTTONDOWN, cx, cy, MK_LBUTTON);
    EXPECT_TRUE(button.Pressed());
    const COLORREF pressed = Snapshot(*form).At(cx, cy);
    EXPECT_NE(pressed, over);
    Mouse(WM_LBUTTONUP, cx, cy);
    EXPECT_FALSE(button.Pressed());
    EXPECT_EQ(clicks, 1);
    // The release happened over the button, so it goes back to the hover picture and not to the
    // normal one.
    EXPECT_EQ(Snapshot(*form).At(cx, cy), over);

    // The transparent corner shows the form's face beneath.
    EXPECT_EQ(Snapshot(*form).At(57, 305), GetSysColor(COLOR_BTNFACE));
}

// A press on a windowless control gets it every move until the release,
// with points relative to it, also past its edges; no other control and no
// move before the press or after the release gets one.
TEST_F(FormsTest, MovesWhileAButtonIsHeldGoToThePressedControlOnly) {
    auto& left = form->Make<Image>(L"Left", RECT{10, 20, 110, 120});
    auto& right = form->Make<Image>(L"Right", RECT{200, 20, 300, 120});
    std::vector<POINT> leftMoves, rightMoves;
    left.OnMouseMove = [&](int x, int y) { leftMoves.push_back({x, y}); };
    right.OnMouseMove = [&](int x, int y) { rightMoves.push_back({x, y}); };

    Mouse(WM_MOUSEMOVE, 50, 50);
    for (const UINT down : {WM_LBUTTONDOWN, WM_RBUTTONDOWN}) {
        leftMoves.clear();
        // The key state names the button being held, as Windows reports it with a real press.
        Mouse(down, 20, 30, down == WM_LBUTTONDOWN ? MK_LBUTTON : MK_RBUTTON);
        Mouse(WM_MOUSEMOVE, 60, 70);
        Mouse(WM_MOUSEMOVE, 250, 50);  // over the other control
        Mouse(WM_MOUSEMOVE, 5, 10);    // left of and above the pressed one
        // The release is outside the pressed control and still has to end the capture, or the move
        // after it would be a fourth entry.
        Mouse(down == WM_LBUTTONDOWN ? WM_LBUTTONUP : WM_RBUTTONUP, 5, 10);
        Mouse(WM_MOUSEMOVE, 30, 30);
        ASSERT_EQ(leftMoves.size(), 3u) << down;
        // Form points less the left control's corner (10, 20): (60, 70) gives (50, 50), (250, 50)
        // gives (240, 30) and (5, 10) gives (-5, -10), so coordinates must keep their sign.
        const POINT expected[] = {{50, 50}, {240, 30}, {-5, -10}};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(leftMoves[i].x, expected[i].x) << down << " move " << i;
            EXPECT_EQ(leftMoves[i].y, expected[i].y) << down << " move " << i;
        }
    }
    // Covers both rounds: the list is not cleared between them, and the move at (250, 50) lay
    // inside this control each time.
    EXPECT_TRUE(rightMoves.empty());
}

}  // namespace
}  // namespace qv::ui
