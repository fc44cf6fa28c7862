// Quorvelline.exe really started, watched from another process as a user's
// tools would see it: the window, its texts and places, the single-instance
// guard and the tray toggle.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/child_process_win.h"
#include "tests/support/program_copy_win.h"
#include "tests/support/wait_win.h"
#include "ui/tray_icon.h"

namespace {

using qv::test::WaitFor;

// Matches class and title together and finds hidden windows too, so callers that need the window
// on screen also test IsWindowVisible. Null while no such window exists.
HWND MainWindow() { return FindWindowW(L"TForm1", L"Quorvelline"); }

// The program asks to install its filter when it is not registered; these
// tests start with the module of the build registered, as after an install.
class RegisteredModule : public ::testing::Environment {
public:
    // Runs once, before the first test of the executable. A missing DllRegisterServer counts as
    // E_FAIL, so it fails the same assertion as a registration that ran and was refused.
    void SetUp() override {
        HMODULE module = LoadLibraryW((qv::test::ExecutableFolder() + L"Quorvelline.ax").c_str());
        ASSERT_NE(module, nullptr);
        using Entry = HRESULT(STDAPICALLTYPE*)();
        const auto entry =
            reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")));
        const HRESULT result = entry ? entry() : E_FAIL;
        // Freed before the assertion, because a failing ASSERT returns from SetUp at once and
        // would leave the module loaded.
        FreeLibrary(module);
        ASSERT_EQ(result, S_OK);
    }
};
// Initialised before main, so the environment is in place when the tests start. GoogleTest takes
// ownership of the object and deletes it; nothing here may.
const auto* const kRegisteredModule = ::testing::AddGlobalTestEnvironment(new RegisteredModule);

// Goes by class alone, so a window counts whatever its title and whether or not it is shown.
// Returning TRUE keeps the enumeration going to the last top-level window.
BOOL CALLBACK CountMainWindow(HWND window, LPARAM counter) {
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    if (std::wstring(name) == L"TForm1") ++*reinterpret_cast<int*>(counter);
    return TRUE;
}

int CountMainWindows() {
    int count = 0;
    EnumWindows(&CountMainWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}

struct Child {
    std::wstring className;
    std::wstring text;
    RECT bounds;  // in the parent's client coordinates
};

struct ChildrenOf {
    HWND parent;
    std::vector<Child> children;
};

// EnumChildWindows also descends into children of children; the parent check keeps direct children
// only, so all bounds share one coordinate origin. Text beyond 127 characters is cut.
BOOL CALLBACK CollectChild(HWND window, LPARAM data) {
    auto& c = *reinterpret_cast<ChildrenOf*>(data);
    if (GetParent(window) != c.parent) return TRUE;
    wchar_t name[64] = {};
    wchar_t text[128] = {};
    GetClassNameW(window, name, 64);
    GetWindowTextW(window, text, 128);
    RECT bounds{};
    GetWindowRect(window, &bounds);
    // Treats the rectangle as two points, top-left and bottom-right, and converts both from screen
    // to client coordinates, since a null source window means the screen.
    MapWindowPoints(nullptr, c.parent, reinterpret_cast<POINT*>(&bounds), 2);
    c.children.push_back({name, text, bounds});
    return TRUE;
}

std::vector<Child> Children(HWND parent) {
    ChildrenOf context{parent, {}};
    EnumChildWindows(parent, &CollectChild, reinterpret_cast<LPARAM>(&context));
    return context.children;
}

// Class names compare without regard to case, and an empty text accepts any text, so the first
// child of that class in enumeration order wins. The result points into the vector, which must
// outlive it; null when nothing matches.
const Child* FindChild(const std::vector<Child>& children, const std::wstring& className, const std::wstring& text) {
    for (const Child& child : children)
        if (_wcsicmp(child.className.c_str(), className.c_str()) == 0 && (text.empty() || child.text == text))
            return &child;
    return nullptr;
}

// A window of the test's own, to take the foreground away.
class OtherWindow {
public:
    OtherWindow() {
        m_window = CreateWindowExW(0, L"STATIC", L"Other window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 200, 100,
                                   nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~OtherWindow() { DestroyWindow(m_window); }
    HWND Get() const { return m_window; }

private:
    HWND m_window;
};

class ControllerProcessTest : public ::testing::Test {
protected:
    // Each test gets a process of its own, started here before SetUp waits for its window.
    ControllerProcessTest() : program(L"Quorvelline.exe", L"") {}
    void SetUp() override {
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(WaitFor([&] { return (window = MainWindow()) != nullptr && IsWindowVisible(window); }));
    }
    // Also runs when SetUp failed, where the window may still be null; IsWindow then skips the
    // message. Waiting for the exit matters beyond the exit code: a program still running would
    // make the next test's start a second instance.
    void TearDown() override {
        if (IsWindow(window)) PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(program.Wait(), 0);
    }
    // Imitates the tray icon's notification, with the mouse event in lParam. It is only posted, so
    // the call returns before the program reacts and callers must wait for the effect.
    void TrayClick() { PostMessageW(window, qv::ui::kTrayIconMessage, 1, WM_LBUTTONUP); }

    qv::test::ChildProcess program;
    HWND window = nullptr;
};

TEST_F(ControllerProcessTest, MainWindowHasItsFrameSizeAndControls) {
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 634);
    EXPECT_EQ(client.bottom, 397);
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);

    const std::vector<Child> children = Children(window);
    // Only the top-left corner is compared for these; the list and the video panel below are
    // checked on all four edges.
    struct Expected {
        const wchar_t* className;
        const wchar_t* text;
        POINT place;
    };
    const Expected labels[] = {
        {L"Static", L"00:00:00/00:00:00", {466, 336}},
        {L"Static", L"Enable preview", {35, 40}},
        {L"Static", L"Send comments, ideas, bug reports", {434, 16}},
        {L"Static", L"RC 1 version", {8, 16}},
        {L"Button", L"", {16, 41}},
    };
    for (const Expected& e : labels) {
        const Child* child = FindChild(children, e.className, e.text);
        ASSERT_NE(child, nullptr) << e.text;
        EXPECT_EQ(child->bounds.left, e.place.x) << e.text;
        EXPECT_EQ(child->bounds.top, e.place.y) << e.text;
    }
    const Child* list = FindChild(children, L"SysListView32", L"");
    ASSERT_NE(list, nullptr);
    // A RECT holds edges, not sizes, so the width and height are added: 397 + 219 gives right 616,
    // and 61 + 240 gives bottom 301.
    const RECT listPlace{397, 61, 397 + 219, 61 + 240};
    EXPECT_TRUE(EqualRect(&list->bounds, &listPlace));
    const Child* video = FindChild(children, L"QvColourPanel", L"");
    ASSERT_NE(video, nullptr);
    const RECT videoPlace{15, 61, 15 + 320, 61 + 240};
    EXPECT_TRUE(EqualRect(&video->bounds, &videoPlace));
}

TEST_F(ControllerProcessTest, SecondStartCreatesNoWindowAndBringsTheFirstToTheFront) {
    OtherWindow other;
    SetForegroundWindow(other.Get());
    // The first window must really have lost the foreground, or the last foreground check would
    // pass without the second start doing anything.
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == other.Get(); }));

    qv::test::ChildProcess second(L"Quorvelline.exe", L"");
    ASSERT_TRUE(second.Started());
    int mostWindows = 0;
    // Samples the window count on every poll until the second process ends, as a window that it
    // opened and closed again would not show in a count taken afterwards. Wait(0) gives -1 while
    // the process still runs. The count comes before the exit test, so at least one sample is
    // taken.
    ASSERT_TRUE(WaitFor([&] {
        mostWindows = std::max(mostWindows, CountMainWindows());
        return second.Wait(0) != -1;
    }));
    EXPECT_EQ(second.Wait(0), 0);
    EXPECT_EQ(mostWindows, 1);
    EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == window; }));
    EXPECT_EQ(CountMainWindows(), 1);
}

TEST_F(ControllerProcessTest, TrayClickHidesAndShowsAndASecondStartLeavesAHiddenWindowHidden) {
    TrayClick();
    ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(window); }));

    qv::test::ChildProcess second(L"Quorvelline.exe", L"");
    ASSERT_TRUE(second.Started());
    // The exit shows that the second start has finished, which puts its signal ahead of the click
    // posted next.
    EXPECT_EQ(second.Wait(), 0);
    // Posted after the second start's signal, so handled after it: had the
    // signal shown the window, this click would hide it again.
    TrayClick();
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(window) != FALSE; }));
}

// Does without the fixture, since here the menu command and not WM_CLOSE has to end the program.
TEST(ControllerTrayMenu, CloseEndsTheProgram) {
    qv::test::ChildProcess program(L"Quorvelline.exe", L"");
    ASSERT_TRUE(program.Started());
    HWND window = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (window = MainWindow()) != nullptr && IsWindowVisible(window); }));

    // The menu holds one item; choose it from the keyboard as a user could.
    HWND popup = qv::test::OpenTrayMenu(window);
    ASSERT_NE(popup, nullptr);
    // Down selects the item and Return chooses it.
    qv::test::Program::Keys(popup, {VK_DOWN, VK_RETURN});
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_EQ(MainWindow(), nullptr);
}

}  // namespace

// Every picture, language and the embedded module can be found by name in
// the program file: one name missing leaves a control undrawn or a
// language unread without any error.
TEST(ControllerResources, EveryNamedResourceIsInTheProgram) {
    const std::wstring path = qv::test::ExecutableFolder() + L"Quorvelline.exe";
    // Loaded as data, the file is mapped for resource lookup without its code being run, so no
    // window or second instance comes into play.
    HMODULE program = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr);
    std::vector<std::wstring> names = {L"BACKGROUND", L"DECORATION", L"ENGLISH", L"DEUTSCH", L"POLSKI", L"Resource_1"};
    // Six buttons in three states add 18 names to the six above, 24 in all, for example PLAY_OVER.
    for (const wchar_t* button : {L"PLAY", L"PAUSE", L"STOP", L"PREVIOUS", L"NEXT", L"PLAYLIST"})
        for (const wchar_t* state : {L"_NORMAL", L"_OVER", L"_PRESSED"}) names.push_back(std::wstring(button) + state);
    // EXPECT rather than ASSERT, so one run reports every missing name.
    for (const std::wstring& name : names)
        EXPECT_NE(FindResourceW(program, name.c_str(), RT_RCDATA), nullptr) << name;
    // Icons are stored under their own resource type, so a lookup as RT_RCDATA in the loop would
    // not find this one.
    EXPECT_NE(FindResourceW(program, L"MAINICON", RT_GROUP_ICON), nullptr);
    FreeLibrary(program);
}
