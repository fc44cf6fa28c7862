// Quorvelline.exe started as a user starts it, each time as a copy in a
// folder of its own, so that its data store and module file are private:
// the module written beside it, the install prompt and the registration,
// settings and language kept over a restart through each close path, the
// module file and registration rules, and the removal from the menu. The
// store is read back with the real unzip.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <strmif.h>
#include <uuids.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/store/data_store.h"
#include "platform/win/com_ptr.h"
#include "platform/win/device_monikers.h"
#include "platform/win/unique_handle.h"
#include "tests/support/child_process_win.h"
#include "tests/support/program_copy_win.h"
#include "ui/tray_icon.h"

namespace {

using qv::test::FindMessageBox;
using qv::test::kPromptCaption;
using qv::test::MessageBoxSeen;
using qv::test::Press;
using qv::test::Program;
using qv::test::ProgramFolder;
using qv::test::kCameraServerKey;
using qv::test::ReadFile;
using qv::test::RegisteredModule;
using qv::test::WaitFor;
using qv::test::WindowText;
using qv::test::WriteFile;

// The first-start test passes this to CoCreateInstance, which finds the module only if it was
// registered under this very ID.
constexpr CLSID kSinkClassId = {0xDB2CF44E, 0xB672, 0x4F18, {0xB4, 0x07, 0x91, 0x69, 0xFE, 0x84, 0xD1, 0xEB}};
constexpr const wchar_t* kPromptText = L"You you want to install Quorvelline filter";
// The lParam of WM_SYSCOMMAND carries the mouse position; here no mouse is involved.
constexpr LPARAM kNoPoint = 0;

// Overwrites the default value of the camera's server key, the one RegisteredModule is compared
// with afterwards. The key is opened and not created, so a registration must exist already, which
// Install sees to. A failed ASSERT leaves this helper alone; the calling test goes on.
void SetRegisteredModule(const std::wstring& path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, kCameraServerKey, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    // The size is in bytes and counts the closing null: a path of 20 characters gives (20 + 1) * 2
    // = 42.
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// Removes whatever registration an earlier test left, as a fresh machine has none.
void UnregisterModule() {
    // The module of the build folder is used, so this works before any program copy exists.
    HMODULE module = LoadLibraryW((qv::test::ExecutableFolder() + L"Quorvelline.ax").c_str());
    ASSERT_NE(module, nullptr);
    using Entry = HRESULT(STDAPICALLTYPE*)();
    // The step through void* keeps the compiler from warning about a cast between unlike function
    // types.
    const auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, "DllUnregisterServer")));
    ASSERT_NE(entry, nullptr);
    // The result is not looked at; the registry read below decides whether the registration is
    // gone.
    entry();
    FreeLibrary(module);
    ASSERT_EQ(RegisteredModule(), L"");
}


// Items of the main menu, walked from the keyboard.
const std::initializer_list<WPARAM> kCropVideo = {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_RIGHT, VK_DOWN, VK_DOWN,
                                                  VK_RETURN};
// Right opens a submenu with its first item selected, so Up wraps round to the last one. These
// walks count items, so an item added or moved in the menu changes where they land.
const std::initializer_list<WPARAM> kRunMinimized = {VK_DOWN, VK_RIGHT, VK_UP, VK_RETURN};
// Down and Right open the first submenu, Down and Right the one under its second item, and two
// more Downs reach the third entry there.
const std::initializer_list<WPARAM> kDeutsch = {VK_DOWN, VK_RIGHT, VK_DOWN, VK_RIGHT, VK_DOWN, VK_DOWN, VK_RETURN};
// Two Rights in a row go through the first item of the first submenu into that item's own submenu,
// where Down picks the second entry.
const std::initializer_list<WPARAM> kUninstallFilter = {VK_DOWN, VK_RIGHT, VK_RIGHT, VK_DOWN, VK_RETURN};

// The right edge of a label, in its window's client coordinates.
LONG RightEdge(HWND window, const wchar_t* text) {
    HWND label = FindWindowExW(window, nullptr, L"Static", text);
    // A missing label gives -1. The Deutsch test looks up the German label by itself before it
    // compares edges, so two missing labels cannot pass as equal.
    if (!label) return -1;
    RECT bounds{};
    GetWindowRect(label, &bounds);
    // A null source window means screen coordinates, and the RECT is converted as two points.
    // Client coordinates make edges from two runs comparable even if the window stands elsewhere.
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&bounds), 2);
    return bounds.right;
}

// Given to WaitFor after a menu walk: the keys are handled in the other process, so a test has to
// wait until the menu is gone before it goes on.
bool MenuClosed() { return qv::test::VisibleMenu() == nullptr; }

// Takes the value from the first line that starts with the key and an equals sign, and can
// therefore search a whole unzip listing as well as a bare ini. "Left=101" with its carriage
// return gives "101"; a key with an empty value gives "", which stays distinct from "(missing)".
std::string Key(const std::string& settings, const std::string& key) {
    std::istringstream lines(settings);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // rfind from position 0 matches at the start of the line alone, so "Bicubic" does not pick
        // up the line "HighQualityBicubic=0".
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return "(missing)";
}

// The program copies and stores are private to a folder, but the registration is shared by the
// whole machine. Tests that depend on it therefore set it up themselves, with UnregisterModule,
// Install or SetRegisteredModule. COM is started once for the suite, on the thread that runs the
// tests.
class ControllerStartTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    static void TearDownTestSuite() {
        // Unused in-process servers are let go while COM is still initialised.
        CoFreeUnusedLibraries();
        CoUninitialize();
    }
    // A folder whose copy has registered its module already.
    static void Install(const ProgramFolder& folder) {
        // One complete run does the work: ReachMainWindow gets past the start-up boxes, and the
        // run has ended before the registry is compared. When several folders are installed in
        // turn, the registration names the last one.
        Program program(folder);
        ASSERT_TRUE(program.ReachMainWindow());
        PostMessageW(program.Window(), WM_CLOSE, 0, 0);
        ASSERT_EQ(program.Wait(), 0);
        ASSERT_EQ(RegisteredModule(), folder.Module());
    }
};

// Follows a start on a machine without the registration, box by box, and so answers each box
// itself instead of calling ReachMainWindow. The store is looked at last, once the process has
// ended.
TEST_F(ControllerStartTest, FirstStartWritesTheModuleAsksAndRegistersAndLeavesTheStoreWithEveryKey) {
    UnregisterModule();
    ProgramFolder folder;
    Program program(folder);
    ASSERT_TRUE(program.Started());

    MessageBoxSeen prompt;
    // The lambda fills prompt on each look, so the handle and the text used below come from the
    // same look.
    ASSERT_TRUE(WaitFor([&] { return (prompt = FindMessageBox(kPromptCaption)).box != nullptr; }));
    EXPECT_EQ(prompt.text, kPromptText);
    // Written before the question, byte for byte the module of this build.
    EXPECT_EQ(ReadFile(folder.Module()), ReadFile(qv::test::ExecutableFolder() + L"Quorvelline.ax"));
    // The main window has to stay hidden while the question is open.
    EXPECT_FALSE(program.Shown());
    Press(prompt.box, IDOK);

    MessageBoxSeen installed;
    ASSERT_TRUE(WaitFor([&] { return (installed = FindMessageBox(L"Installation")).box != nullptr; }));
    // This bitness's line first; the other module's line has tests of its own.
    EXPECT_EQ(installed.text.substr(0, installed.text.find(L"\r\n")), L"Filter Quorvelline.ax installed successful");
    Press(installed.box, IDOK);
    ASSERT_TRUE(WaitFor([&] { return program.Shown(); }));
    EXPECT_EQ(RegisteredModule(), folder.Module());

    {
        // The sink can be made by its class ID, and client programs see the camera.
        qv::win::ComPtr<IBaseFilter> sink;
        // The block ends before the unload call below because a sink still referenced would keep
        // the module loaded, and its file could not be deleted. The zero delay there asks COM to
        // unload at once.
        EXPECT_EQ(CoCreateInstance(kSinkClassId, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(sink.Put())),
                  S_OK);
        // The camera may stand anywhere among the devices of the machine, so every moniker is
        // looked at.
        bool listed = false;
        for (const qv::win::ComPtr<IMoniker>& device : qv::win::DeviceMonikers())
            listed = listed || qv::win::FriendlyName(device.Get()) == L"Quorvelline";
        EXPECT_TRUE(listed);
    }
    // The folder's module is unloaded again, so the folder can be removed.
    CoFreeUnusedLibrariesEx(0, 0);

    PostMessageW(program.Window(), WM_CLOSE, 0, 0);
    ASSERT_EQ(program.Wait(), 0);
    // Read after the process has ended, when nothing can still be writing the store. The listing
    // holds the entry names and their contents together, hence one string for both kinds of check.
    const std::string listing = folder.Unzip();
    EXPECT_NE(listing.find("settings.ini"), std::string::npos) << listing;
    EXPECT_NE(listing.find("[SETTINGS]\r\n"), std::string::npos) << listing;
    // What a run stores in which no setting was touched, with the keys spelled as they are in the
    // file. Of the scaling methods NearestNeighbor alone is on.
    const struct {
        const char* key;
        const char* value;
    } defaults[] = {
        {"LANGUAGE", "English"}, {"KeepAspectRatio", "1"}, {"Strechvideo", "0"},        {"Cropvideo", "0"},
        {"GrayScale", "0"},      {"Default", "0"},         {"LowQuality", "0"},         {"HighQuality", "0"},
        {"Bilinear", "0"},       {"Bicubic", "0"},         {"NearestNeighbor", "1"},    {"HighQualityBilinear", "0"},
        {"HighQualityBicubic", "0"}, {"Preview", "1"},     {"Minimized", "0"},          {"RepeatFile", "0"},
        {"RepeatPlaylist", "0"},
    };
    for (const auto& d : defaults) EXPECT_EQ(Key(listing, d.key), d.value) << d.key;
    // Where the first window lands is not fixed here, so it is enough that the two keys exist.
    EXPECT_NE(Key(listing, "Left"), "(missing)");
    EXPECT_NE(Key(listing, "Top"), "(missing)");
}

// Each close path gets two runs on one folder. The first changes the position, the check box and
// the menu; the second has to show them and, closed without a change, store them again.
TEST_F(ControllerStartTest, PositionMenuChecksAndPreviewSurviveARestartThroughEachClosePath) {
    // The name goes into the failure trace, the function performs the closing on a running
    // program.
    struct ClosePath {
        const char* name;
        std::function<void(Program&)> close;
    };
    // Close is the last item of the main menu, reached by Up, which wraps, and the first of the
    // tray menu, reached by Down.
    const ClosePath paths[] = {
        {"close box", [](Program& p) { PostMessageW(p.Window(), WM_SYSCOMMAND, SC_CLOSE, kNoPoint); }},
        {"main menu Close", [](Program& p) { Program::Keys(p.OpenMainMenu(), {VK_UP, VK_RETURN}); }},
        {"tray menu Close", [](Program& p) { Program::Keys(p.OpenTrayMenu(), {VK_DOWN, VK_RETURN}); }},
    };
    int shift = 0;
    for (const ClosePath& path : paths) {
        SCOPED_TRACE(path.name);
        ProgramFolder folder;
        // Each path has its own place, (101, 57), then (114, 70), then (127, 83), so a position
        // carried over from an earlier path would show.
        const int left = 101 + shift, top = 57 + shift;
        shift += 13;
        {
            Program program(folder);
            ASSERT_TRUE(program.ReachMainWindow());
            HWND window = program.Window();
            // SWP_NOSIZE and SWP_NOZORDER make the call ignore the zero size and the null window,
            // so it does nothing but move.
            SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            // With neither ID nor caption given, this finds the first button child, which has to
            // be the preview box.
            HWND preview = FindWindowExW(window, nullptr, L"Button", nullptr);
            ASSERT_EQ(SendMessageW(preview, BM_GETCHECK, 0, 0), BST_CHECKED);
            // Posted, so the call returns before the click is handled; the wait below sees when it
            // has taken effect.
            PostMessageW(preview, BM_CLICK, 0, 0);
            ASSERT_TRUE(WaitFor([&] { return SendMessageW(preview, BM_GETCHECK, 0, 0) == BST_UNCHECKED; }));
            Program::Keys(program.OpenMainMenu(), kCropVideo);
            ASSERT_TRUE(WaitFor(MenuClosed));
            path.close(program);
            // The first process must be gone before the second starts, or the second could read
            // the store before it is written.
            ASSERT_EQ(program.Wait(), 0);
        }
        {
            Program program(folder);
            std::vector<Program::BoxAnswered> boxes;
            // Collects the boxes met on the way to the window. The first run registered this
            // folder's module, so there should be none.
            ASSERT_TRUE(program.ReachMainWindow(&boxes));
            EXPECT_TRUE(boxes.empty());
            RECT frame{};
            GetWindowRect(program.Window(), &frame);
            EXPECT_EQ(frame.left, left);
            EXPECT_EQ(frame.top, top);
            HWND preview = FindWindowExW(program.Window(), nullptr, L"Button", nullptr);
            EXPECT_EQ(SendMessageW(preview, BM_GETCHECK, 0, 0), BST_UNCHECKED);
            PostMessageW(program.Window(), WM_CLOSE, 0, 0);
            ASSERT_EQ(program.Wait(), 0);
        }
        // Saved again by the second run from what it loaded.
        const std::string settings = folder.Unzip();
        EXPECT_EQ(Key(settings, "Left"), std::to_string(left));
        EXPECT_EQ(Key(settings, "Top"), std::to_string(top));
        EXPECT_EQ(Key(settings, "Cropvideo"), "1");
        // Choosing Crop video switched this off; it is "1" in an untouched store. NearestNeighbor
        // is a separate choice and stays on.
        EXPECT_EQ(Key(settings, "KeepAspectRatio"), "0");
        EXPECT_EQ(Key(settings, "NearestNeighbor"), "1");
        EXPECT_EQ(Key(settings, "Preview"), "0");
    }
}

// Windows reports a minimised window far off the screen and a maximised one at the monitor's edge.
// The stored place therefore has to be that of the restored window.
TEST_F(ControllerStartTest, AWindowClosedMinimisedOrMaximisedComesBackWhereItStood) {
    const struct {
        const char* name;
        int show;
    } states[] = {{"minimised", SW_MINIMIZE}, {"maximised", SW_MAXIMIZE}};
    for (const auto& state : states) {
        SCOPED_TRACE(state.name);
        ProgramFolder folder;
        const int left = 143, top = 88;
        {
            Program program(folder);
            ASSERT_TRUE(program.ReachMainWindow());
            HWND window = program.Window();
            SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            ShowWindow(window, state.show);
            // The state must have been reached before the close, or the window would be closed in
            // its normal state and the case would prove nothing.
            ASSERT_TRUE(WaitFor([&] { return IsIconic(window) || IsZoomed(window); }));
            PostMessageW(window, WM_CLOSE, 0, 0);
            ASSERT_EQ(program.Wait(), 0);
        }
        const std::string settings = folder.Unzip();
        EXPECT_EQ(Key(settings, "Left"), std::to_string(left));
        EXPECT_EQ(Key(settings, "Top"), std::to_string(top));
        // The stored numbers alone do not show that they are used, so a second start checks the
        // frame itself.
        Program program(folder);
        ASSERT_TRUE(program.ReachMainWindow());
        RECT frame{};
        GetWindowRect(program.Window(), &frame);
        EXPECT_EQ(frame.left, left);
        EXPECT_EQ(frame.top, top);
        PostMessageW(program.Window(), WM_CLOSE, 0, 0);
        ASSERT_EQ(program.Wait(), 0);
    }
}

// Writes a store by hand that places the window outside any usual monitor, then lets the program
// start with it.
TEST_F(ControllerStartTest, AStoredPlaceOnNoMonitorIsMovedOntoTheScreen) {
    const struct {
        const char* name;
        int left, top;
    } places[] = {{"an old minimised frame", -32000, -32000}, {"far right and below", 30000, 20000}};
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        ProgramFolder folder;
        {
            qv::store::DataStore store{std::string(qv::store::StorePassword())};
            // The store holds nothing but the two position keys, so the program also has to start
            // with the remaining settings absent.
            store.Open(std::filesystem::path(folder.Store()));
            const std::string ini = "[SETTINGS]\r\nLeft=" + std::to_string(place.left) +
                                    "\r\nTop=" + std::to_string(place.top) + "\r\n";
            ASSERT_TRUE(store.Write("settings.ini", std::span(reinterpret_cast<const uint8_t*>(ini.data()), ini.size())));
            // Closed inside its own block, so the file is complete and let go before the program
            // opens it.
            ASSERT_TRUE(store.Close());
        }
        Program program(folder);
        ASSERT_TRUE(program.ReachMainWindow());
        RECT frame{};
        GetWindowRect(program.Window(), &frame);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        // The nearest monitor is taken, so even a frame that touches none yields a work area to
        // compare with.
        ASSERT_TRUE(GetMonitorInfoW(MonitorFromRect(&frame, MONITOR_DEFAULTTONEAREST), &monitor));
        RECT inside{};
        // The intersection equals the frame only if the frame lies wholly inside. A frame from -10
        // to 390 on a work area from 0 to 1024 is cut to 0 to 390 and fails.
        EXPECT_TRUE(IntersectRect(&inside, &frame, &monitor.rcWork) && EqualRect(&inside, &frame))
            << frame.left << "," << frame.top << "," << frame.right << "," << frame.bottom;
        PostMessageW(program.Window(), WM_CLOSE, 0, 0);
        ASSERT_EQ(program.Wait(), 0);
    }
}

// Sends the two messages of a logoff instead of a close, then kills the process, so what the
// listing shows was written before the second message was answered.
TEST_F(ControllerStartTest, SessionEndStoresWhatClosingStores) {
    ProgramFolder folder;
    const int left = 121, top = 77;
    {
        Program program(folder);
        ASSERT_TRUE(program.ReachMainWindow());
        HWND window = program.Window();
        SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        HWND preview = FindWindowExW(window, nullptr, L"Button", nullptr);
        PostMessageW(preview, BM_CLICK, 0, 0);
        ASSERT_TRUE(WaitFor([&] { return SendMessageW(preview, BM_GETCHECK, 0, 0) == BST_UNCHECKED; }));
        Program::Keys(program.OpenMainMenu(), kCropVideo);
        ASSERT_TRUE(WaitFor(MenuClosed));
        DWORD_PTR agreed = 0;
        // The timeout and SMTO_ABORTIFHUNG turn a program that does not answer into a failed test
        // instead of one that hangs.
        ASSERT_TRUE(SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 10000,
                                        &agreed));
        EXPECT_EQ(agreed, static_cast<DWORD_PTR>(TRUE));
        DWORD_PTR ignored = 0;
        // TRUE says that the session really ends. The store must be on disk when this call
        // returns, as nothing runs in the program after the kill.
        ASSERT_TRUE(SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 10000,
                                        &ignored));
        // Windows may end the process at any moment after the answer.
        program.Kill();
    }
    const std::string listing = folder.Unzip();
    EXPECT_NE(listing.find("playlist.txt"), std::string::npos) << listing;
    EXPECT_EQ(Key(listing, "Left"), std::to_string(left));
    EXPECT_EQ(Key(listing, "Top"), std::to_string(top));
    EXPECT_EQ(Key(listing, "Preview"), "0");
    EXPECT_EQ(Key(listing, "Cropvideo"), "1");
}

// The first run picks the language and must stay English to its end; the second run has to come up
// in German.
TEST_F(ControllerStartTest, DeutschAppliesAtTheNextStart) {
    ProgramFolder folder;
    LONG englishRight = 0;
    {
        Program program(folder);
        ASSERT_TRUE(program.ReachMainWindow());
        Program::Keys(program.OpenMainMenu(), kDeutsch);
        MessageBoxSeen restart;
        ASSERT_TRUE(WaitFor([&] { return (restart = FindMessageBox(L"Quorvelline")).box != nullptr; }));
        // Told in the language loaded now; nothing changes until the restart.
        EXPECT_EQ(restart.text, L"You must restart program before the new settings will take effect");
        Press(restart.box, IDOK);
        EXPECT_NE(FindWindowExW(program.Window(), nullptr, L"Static", L"Enable preview"), nullptr);
        // Measured while the label is still English, as the mark the German label must meet.
        englishRight = RightEdge(program.Window(), L"Send comments, ideas, bug reports");
        // The loop of an open box would still hand WM_CLOSE to the window behind it, so the box
        // has to be gone first.
        ASSERT_TRUE(WaitFor([&] { return FindMessageBox(L"Quorvelline").box == nullptr; }));
        PostMessageW(program.Window(), WM_CLOSE, 0, 0);
        ASSERT_EQ(program.Wait(), 0);
    }
    Program program(folder);
    ASSERT_TRUE(program.ReachMainWindow());
    HWND window = program.Window();
    EXPECT_NE(FindWindowExW(window, nullptr, L"Static", L"Vorschau aktivieren"), nullptr);
    EXPECT_NE(FindWindowExW(window, nullptr, L"Static", L"Kommentare, Ideen und Fehlerberichte senden"), nullptr);
    // The right-aligned label grows to the left and stays inside the window.
    EXPECT_EQ(RightEdge(window, L"Kommentare, Ideen und Fehlerberichte senden"), englishRight);
    // Captions without a key stay as they are.
    EXPECT_NE(FindWindowExW(window, nullptr, L"Static", L"RC 1 version"), nullptr);
    // The window title is the same in both languages.
    EXPECT_EQ(WindowText(window), L"Quorvelline");
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_EQ(program.Wait(), 0);
    EXPECT_EQ(Key(folder.Unzip(), "LANGUAGE"), "Deutsch");
}

TEST_F(ControllerStartTest, RunMinimizedStartsWithOnlyTheTrayIcon) {
    ProgramFolder folder;
    {
        Program program(folder);
        ASSERT_TRUE(program.ReachMainWindow());
        Program::Keys(program.OpenMainMenu(), kRunMinimized);
        ASSERT_TRUE(WaitFor(MenuClosed));
        PostMessageW(program.Window(), WM_CLOSE, 0, 0);
        ASSERT_EQ(program.Wait(), 0);
    }
    ASSERT_EQ(Key(folder.Unzip(), "Minimized"), "1");
    Program program(folder);
    // ReachMainWindow would wait for a window that is not meant to show, so the start is followed
    // by hand.
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.Idle());
    ASSERT_TRUE(WaitFor([&] { return program.Window() != nullptr; }));
    // Any window is hidden early in start-up, so this means something only after the waits above.
    EXPECT_FALSE(IsWindowVisible(program.Window()));
    // The first tray click shows the window.
    PostMessageW(program.Window(), qv::ui::kTrayIconMessage, 1, WM_LBUTTONUP);
    EXPECT_TRUE(WaitFor([&] { return program.Shown(); }));
    PostMessageW(program.Window(), WM_CLOSE, 0, 0);
    ASSERT_EQ(program.Wait(), 0);
}

// The size alone decides whether the module file is rewritten: both files of another size become
// the built module, while one of equal size stays even though its content differs.
TEST_F(ControllerStartTest, AModuleFileOfAnotherSizeIsRewrittenOneOfTheSameSizeIsKept) {
    const std::string built = ReadFile(qv::test::ExecutableFolder() + L"Quorvelline.ax");
    ASSERT_FALSE(built.empty());
    // As long as the real module but filled with one letter, so a comparison of contents would
    // notice the difference.
    std::string sameSize(built.size(), 'Q');
    const struct {
        const char* name;
        std::string before;
        std::string after;
    } cases[] = {
        {"shorter", built.substr(0, built.size() / 2), built},
        {"longer", built + "tail", built},
        {"same size, other content", sameSize, sameSize},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        WriteFile(folder.Module(), c.before);
        Program program(folder);
        ASSERT_TRUE(program.ReachMainWindow());
        // Compared inside EXPECT_TRUE so that a failure does not print two whole modules.
        EXPECT_TRUE(ReadFile(folder.Module()) == c.after);
        PostMessageW(program.Window(), WM_CLOSE, 0, 0);
        ASSERT_EQ(program.Wait(), 0);
    }
}

// A registered path that is not exactly this folder's is replaced without a question. Both folders
// are installed first, so each path stands for a real module file; Install(folder) comes last.
TEST_F(ControllerStartTest, ARegistrationOfAnotherFolderOrLetterCaseIsSilentlyRedone) {
    ProgramFolder other;
    ProgramFolder folder;
    Install(other);
    Install(folder);
    std::wstring upper = folder.Module();
    // Changes the string in place. The check below makes sure the path had small letters, without
    // which the second case would test nothing.
    CharUpperW(upper.data());
    ASSERT_NE(upper, folder.Module());
    const struct {
        const char* name;
        std::wstring registered;
    } cases[] = {
        {"another folder", other.Module()},
        {"other letter case", upper},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the program starts, since start-up is where the path is compared.
        SetRegisteredModule(c.registered);
        Program program(folder);
        std::vector<Program::BoxAnswered> boxes;
        ASSERT_TRUE(program.ReachMainWindow(&boxes));
        EXPECT_TRUE(boxes.empty());
        // The comparison is exact, so the letter case must have been put right as well.
        EXPECT_EQ(RegisteredModule(), folder.Module());
        PostMessageW(program.Window(), WM_CLOSE, 0, 0);
        ASSERT_EQ(program.Wait(), 0);
    }
}

TEST_F(ControllerStartTest, UninstallFilterRemovesTheRegistrationTellsAndEndsKeepingTheFile) {
    ProgramFolder folder;
    Install(folder);
    Program program(folder);
    ASSERT_TRUE(program.ReachMainWindow());
    Program::Keys(program.OpenMainMenu(), kUninstallFilter);
    MessageBoxSeen removed;
    // The text is cut after its last line break below. If there were none, npos + 1 wraps to 0 and
    // the whole text is compared.
    ASSERT_TRUE(WaitFor([&] { return (removed = FindMessageBox(L"Deinstallation")).box != nullptr; }));
    // The closing line comes last, after the other module's.
    EXPECT_EQ(removed.text.substr(removed.text.rfind(L'\n') + 1),
              L"Filter Quorvelline.ax uninstalled successful, now the program closes");
    // Checked while the box is still open: the registration is removed before the user is told.
    EXPECT_EQ(RegisteredModule(), L"");
    Press(removed.box, IDOK);
    // No close message is sent; the program has to end by itself once the box is answered.
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_EQ(GetFileAttributesW(folder.Module().c_str()) != INVALID_FILE_ATTRIBUTES, true);
}

TEST_F(ControllerStartTest, AModuleFileThatCannotBeWrittenIsReportedAndStartUpEnds) {
    ProgramFolder folder;
    // Its size differs from the real module's, so the program has to try to rewrite it.
    WriteFile(folder.Module(), "an older module");
    // Held as a client program holds the module it has loaded.
    const qv::win::UniqueHandle held(CreateFileW(folder.Module().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // The handle shares reading only, so opening the file for writing fails while ReadFile below
    // still works. It is held to the end of the test.
    ASSERT_TRUE(held);
    Program program(folder);
    MessageBoxSeen error;
    ASSERT_TRUE(WaitFor([&] { return (error = FindMessageBox(L"Quorvelline")).box != nullptr; }));
    EXPECT_NE(error.text.find(folder.Module()), std::wstring::npos) << error.text.c_str();
    EXPECT_FALSE(program.Shown());
    Press(error.box, IDOK);
    // Start-up ends there: no install prompt comes up before the program ends.
    bool prompted = false;
    WaitFor([&] {
        prompted = prompted || FindMessageBox(kPromptCaption).box != nullptr;
        return program.Ended();
    });
    EXPECT_FALSE(prompted);
    // The exit code tells this failed start from the normal end, which gives 0.
    EXPECT_EQ(program.Wait(), 1);
    EXPECT_EQ(ReadFile(folder.Module()), "an older module");
    // Nothing was read, so nothing was written back: no store, or one without settings.
    if (GetFileAttributesW(folder.Store().c_str()) != INVALID_FILE_ATTRIBUTES) {
        EXPECT_FALSE(folder.ReadEntry("settings.ini").present);
    }
}

// Covers both ends of the store's life on one folder: first a file that is no archive, then a good
// store that cannot be replaced.
TEST_F(ControllerStartTest, AStoreThatCannotBeReadOrSavedIsReportedOnceAndTheProgramGoesOn) {
    ProgramFolder folder;
    // Installed beforehand, so no install prompt comes between the start and the box about the
    // store.
    Install(folder);
    WriteFile(folder.Store(), "not an archive");
    {
        Program program(folder);
        MessageBoxSeen damaged;
        ASSERT_TRUE(WaitFor([&] { return (damaged = FindMessageBox(L"Quorvelline")).box != nullptr; }));
        // rfind from position 0 checks that the text begins with this sentence; the path of the
        // kept file is looked for separately.
        EXPECT_EQ(damaged.text.rfind(L"The data store could not be read. It has been kept", 0), 0u) << damaged.text.c_str();
        EXPECT_NE(damaged.text.find(folder.Store() + L".damaged"), std::wstring::npos);
        Press(damaged.box, IDOK);
        ASSERT_TRUE(program.ReachMainWindow());
        PostMessageW(program.Window(), WM_CLOSE, 0, 0);
        ASSERT_EQ(program.Wait(), 0);
    }
    EXPECT_EQ(ReadFile(folder.Store() + L".damaged"), "not an archive");
    // The run went on with a new store in place of the damaged one.
    EXPECT_NE(folder.Unzip().find("settings.ini"), std::string::npos);

    // A store that cannot be replaced: said once, at the first save that fails.
    // Held open by someone else: it can be read but not replaced.
    const qv::win::UniqueHandle held(CreateFileW(folder.Store().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    Program program(folder);
    ASSERT_TRUE(program.ReachMainWindow());
    PostMessageW(program.Window(), WM_CLOSE, 0, 0);
    int told = 0;
    ASSERT_TRUE(WaitFor([&] {
        const MessageBoxSeen unwritable = FindMessageBox(L"Quorvelline");
        // A box whose button does not exist yet gives a null handle, which counts as not enabled,
        // so it is left for the next look.
        if (unwritable.box && IsWindowEnabled(GetDlgItem(unwritable.box, IDOK))) {
            EXPECT_EQ(unwritable.text.rfind(L"The data store could not be saved.", 0), 0u) << unwritable.text.c_str();
            ++told;
            // Sent, so the box is gone before the next look.
            SendMessageW(unwritable.box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(unwritable.box, IDOK)));
        }
        return program.Ended();
    }));
    EXPECT_EQ(program.Wait(), 0);
    // Counting until the process has ended catches a second box as well as a missing one; the exit
    // code stays 0 although saving failed.
    EXPECT_EQ(told, 1);
}

}  // namespace
