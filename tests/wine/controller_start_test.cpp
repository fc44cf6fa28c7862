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
#include "platform/win/unique_handle.h"
#include "tests/support/child_process_win.h"
#include "ui/tray_icon.h"

namespace {

constexpr const wchar_t* kCameraServerKey = L"CLSID\\{7B7A12D3-3B9E-4208-9359-8B67A0890605}\\InProcServer32";
constexpr CLSID kSinkClassId = {0xDB2CF44E, 0xB672, 0x4F18, {0xB4, 0x07, 0x91, 0x69, 0xFE, 0x84, 0xD1, 0xEB}};
constexpr const wchar_t* kPromptCaption = L"To use program, install filter";
constexpr const wchar_t* kPromptText = L"You you want to install Quorvelline filter";
constexpr LPARAM kNoPoint = 0;

bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs = 30000) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!condition()) {
        if (GetTickCount64() > end) return false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

std::string ReadFile(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::wstring& path, const std::string& bytes) {
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::wstring RegisteredModule() {
    wchar_t buffer[1024] = {};
    DWORD size = sizeof(buffer);
    if (RegGetValueW(HKEY_CLASSES_ROOT, kCameraServerKey, nullptr, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
        return {};
    return buffer;
}

void SetRegisteredModule(const std::wstring& path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, kCameraServerKey, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// Removes whatever registration an earlier test left, as a fresh machine has none.
void UnregisterModule() {
    HMODULE module = LoadLibraryW((qv::test::ExecutableFolder() + L"Quorvelline.ax").c_str());
    ASSERT_NE(module, nullptr);
    using Entry = HRESULT(STDAPICALLTYPE*)();
    const auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, "DllUnregisterServer")));
    ASSERT_NE(entry, nullptr);
    entry();
    FreeLibrary(module);
    ASSERT_EQ(RegisteredModule(), L"");
}

std::wstring WindowText(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

// A message box of the program: its caption, its text, and its OK button.
struct MessageBoxSeen {
    HWND box = nullptr;
    std::wstring text;
};

MessageBoxSeen FindMessageBox(const wchar_t* caption) {
    HWND box = FindWindowW(L"#32770", caption);
    if (!box || !IsWindowVisible(box)) return {};
    return {box, WindowText(GetDlgItem(box, 0xFFFF))};
}

void Press(HWND box, int button) { PostMessageW(GetDlgItem(box, button), BM_CLICK, 0, 0); }

// One copy of the program in a folder of its own under the Unix /tmp, so
// that the host's unzip finds the store by the same name.
class ProgramFolder {
public:
    ProgramFolder() {
        static int counter = 0;
        const std::wstring name =
            L"qv-start-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
        m_unix = "/tmp/" + std::string(name.begin(), name.end());
        m_folder = L"Z:\\tmp\\" + name;
        CreateDirectoryW(m_folder.c_str(), nullptr);
        CopyFileW((qv::test::ExecutableFolder() + L"Quorvelline.exe").c_str(), Exe().c_str(), FALSE);
    }
    ~ProgramFolder() {
        for (const wchar_t* file : {L"Quorvelline.exe", L"Quorvelline.ax", L"Quorvelline.dat", L"list.txt", L"unzip.sh",
                                    L"Quorvelline.dat.damaged"}) {
            const std::wstring path = m_folder + L"\\" + file;
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(path.c_str());
        }
        RemoveDirectoryW(m_folder.c_str());
    }
    std::wstring Exe() const { return m_folder + L"\\Quorvelline.exe"; }
    std::wstring Module() const { return m_folder + L"\\Quorvelline.ax"; }
    std::wstring Store() const { return m_folder + L"\\Quorvelline.dat"; }
    const std::wstring& Path() const { return m_folder; }

    // The store as the host's unzip lists it, then the text of "settings.ini".
    std::string Unzip() const {
        const std::string password(qv::store::StorePassword());
        const std::string store = m_unix + "/Quorvelline.dat";
        const std::string partial = m_unix + "/list.part";
        // The list appears whole, by a rename, when both commands are done:
        // Wine's start does not wait for a host program.
        const std::string script = "unzip -P " + password + " -l " + store + " > " + partial + " 2>&1; unzip -P " +
                                   password + " -p " + store + " settings.ini >> " + partial + " 2>&1; mv " +
                                   partial + " " + m_unix + "/list.txt";
        const std::wstring list = m_folder + L"\\list.txt";
        DeleteFileW(list.c_str());
        WriteFile(m_folder + L"\\unzip.sh", script + "\n");
        std::wstring command = L"start.exe /wait /unix /bin/sh " + std::wstring(m_unix.begin(), m_unix.end()) +
                               L"/unzip.sh";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
            return {};
        CloseHandle(info.hProcess);
        CloseHandle(info.hThread);
        WaitFor([&] { return GetFileAttributesW(list.c_str()) != INVALID_FILE_ATTRIBUTES; });
        return ReadFile(m_folder + L"\\list.txt");
    }

private:
    std::wstring m_folder;
    std::string m_unix;
};

// A running copy of the program.
class Program {
public:
    explicit Program(const ProgramFolder& folder) {
        std::wstring commandLine = L"\"" + folder.Exe() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        if (CreateProcessW(folder.Exe().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           folder.Path().c_str(), &startup, &info)) {
            m_process.Reset(info.hProcess);
            m_processId = info.dwProcessId;
            CloseHandle(info.hThread);
        }
    }
    ~Program() {
        if (m_process && WaitForSingleObject(m_process.Get(), 0) == WAIT_TIMEOUT) TerminateProcess(m_process.Get(), 99);
    }
    bool Started() const { return static_cast<bool>(m_process); }
    long Wait(DWORD timeoutMs = 30000) {
        if (!m_process || WaitForSingleObject(m_process.Get(), timeoutMs) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(m_process.Get(), &code);
        return static_cast<long>(code);
    }
    bool Ended() { return Wait(0) != -1; }
    HWND Window() const { return FindWindowW(L"TForm1", nullptr); }
    bool Shown() const { return Window() && IsWindowVisible(Window()); }
    // Start-up has ended and the program waits for input.
    bool Idle() const { return WaitForInputIdle(m_process.Get(), 30000) == 0; }

    // Waits for the main window, answering the install prompt and the
    // installation message with OK; says which boxes were seen.
    bool ReachMainWindow(std::vector<std::wstring>* boxes = nullptr) {
        return WaitFor([&] {
            for (const wchar_t* caption : {kPromptCaption, L"Installation"}) {
                const MessageBoxSeen seen = FindMessageBox(caption);
                if (!seen.box) continue;
                if (boxes && (boxes->empty() || boxes->back() != caption)) boxes->push_back(caption);
                Press(seen.box, IDOK);
            }
            return Shown();
        });
    }

    // The main menu, opened from the caption bar as a user opens it.
    HWND OpenMainMenu() {
        RECT frame{};
        GetWindowRect(Window(), &frame);
        PostMessageW(Window(), WM_NCLBUTTONUP, 30 /* the caption-bar button */,
                     MAKELPARAM(frame.left + 40, frame.top + 10));
        return OpenedPopup();
    }
    HWND OpenTrayMenu() {
        PostMessageW(Window(), qv::ui::kTrayIconMessage, 1, WM_RBUTTONUP);
        return OpenedPopup();
    }
    // Keys for an open menu, posted as the keyboard would send them.
    static void Keys(HWND popup, std::initializer_list<WPARAM> keys) {
        for (WPARAM key : keys) PostMessageW(popup, WM_KEYDOWN, key, 0);
    }

private:
    static HWND OpenedPopup() {
        HWND popup = nullptr;
        WaitFor([&] {
            popup = FindWindowW(L"#32768", nullptr);
            return popup && IsWindowVisible(popup);
        });
        return popup;
    }

    qv::win::UniqueHandle m_process;
    DWORD m_processId = 0;
};

// Items of the main menu, walked from the keyboard.
const std::initializer_list<WPARAM> kCropVideo = {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_RIGHT, VK_DOWN, VK_DOWN,
                                                  VK_RETURN};
const std::initializer_list<WPARAM> kRunMinimized = {VK_DOWN, VK_RIGHT, VK_UP, VK_RETURN};
const std::initializer_list<WPARAM> kDeutsch = {VK_DOWN, VK_RIGHT, VK_DOWN, VK_RIGHT, VK_DOWN, VK_DOWN, VK_RETURN};
const std::initializer_list<WPARAM> kUninstallFilter = {VK_DOWN, VK_RIGHT, VK_RIGHT, VK_DOWN, VK_RETURN};

// The right edge of a label, in its window's client coordinates.
LONG RightEdge(HWND window, const wchar_t* text) {
    HWND label = FindWindowExW(window, nullptr, L"Static", text);
    if (!label) return -1;
    RECT bounds{};
    GetWindowRect(label, &bounds);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&bounds), 2);
    return bounds.right;
}

bool MenuClosed() {
    HWND popup = FindWindowW(L"#32768", nullptr);
    return popup == nullptr || !IsWindowVisible(popup);
}

std::string Key(const std::string& settings, const std::string& key) {
    std::istringstream lines(settings);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return "(missing)";
}

class ControllerStartTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    static void TearDownTestSuite() {
        CoFreeUnusedLibraries();
        CoUninitialize();
    }
    // A folder whose copy has registered its module already.
    static void Install(const ProgramFolder& folder) {
        Program program(folder);
        ASSERT_TRUE(program.ReachMainWindow());
        PostMessageW(program.Window(), WM_CLOSE, 0, 0);
        ASSERT_EQ(program.Wait(), 0);
        ASSERT_EQ(RegisteredModule(), folder.Module());
    }
};

TEST_F(ControllerStartTest, FirstStartWritesTheModuleAsksAndRegistersAndLeavesTheStoreWithEveryKey) {
    UnregisterModule();
    ProgramFolder folder;
    Program program(folder);
    ASSERT_TRUE(program.Started());

    MessageBoxSeen prompt;
    ASSERT_TRUE(WaitFor([&] { return (prompt = FindMessageBox(kPromptCaption)).box != nullptr; }));
    EXPECT_EQ(prompt.text, kPromptText);
    // Written before the question, byte for byte the module of this build.
    EXPECT_EQ(ReadFile(folder.Module()), ReadFile(qv::test::ExecutableFolder() + L"Quorvelline.ax"));
    EXPECT_FALSE(program.Shown());
    Press(prompt.box, IDOK);

    MessageBoxSeen installed;
    ASSERT_TRUE(WaitFor([&] { return (installed = FindMessageBox(L"Installation")).box != nullptr; }));
    EXPECT_EQ(installed.text, L"Filter Quorvelline.ax installed successful");
    Press(installed.box, IDOK);
    ASSERT_TRUE(WaitFor([&] { return program.Shown(); }));
    EXPECT_EQ(RegisteredModule(), folder.Module());

    {
        // The sink can be made by its class ID, and client programs see the camera.
        qv::win::ComPtr<IBaseFilter> sink;
        EXPECT_EQ(CoCreateInstance(kSinkClassId, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(sink.Put())),
                  S_OK);
        qv::win::ComPtr<ICreateDevEnum> devices;
        ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                   reinterpret_cast<void**>(devices.Put())),
                  S_OK);
        qv::win::ComPtr<IEnumMoniker> monikers;
        ASSERT_EQ(devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.Put(), 0), S_OK);
        bool listed = false;
        IMoniker* moniker = nullptr;
        while (monikers->Next(1, &moniker, nullptr) == S_OK) {
            IPropertyBag* bag = nullptr;
            if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) {
                VARIANT name;
                VariantInit(&name);
                if (SUCCEEDED(bag->Read(L"FriendlyName", &name, nullptr)) && name.vt == VT_BSTR)
                    listed = listed || std::wstring(name.bstrVal) == L"Quorvelline";
                VariantClear(&name);
                bag->Release();
            }
            moniker->Release();
        }
        EXPECT_TRUE(listed);
    }

    PostMessageW(program.Window(), WM_CLOSE, 0, 0);
    ASSERT_EQ(program.Wait(), 0);
    const std::string listing = folder.Unzip();
    EXPECT_NE(listing.find("settings.ini"), std::string::npos) << listing;
    EXPECT_NE(listing.find("[SETTINGS]\r\n"), std::string::npos) << listing;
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
    EXPECT_NE(Key(listing, "Left"), "(missing)");
    EXPECT_NE(Key(listing, "Top"), "(missing)");
}

TEST_F(ControllerStartTest, PositionMenuChecksAndPreviewSurviveARestartThroughEachClosePath) {
    struct ClosePath {
        const char* name;
        std::function<void(Program&)> close;
    };
    const ClosePath paths[] = {
        {"close box", [](Program& p) { PostMessageW(p.Window(), WM_SYSCOMMAND, SC_CLOSE, kNoPoint); }},
        {"main menu Close", [](Program& p) { Program::Keys(p.OpenMainMenu(), {VK_UP, VK_RETURN}); }},
        {"tray menu Close", [](Program& p) { Program::Keys(p.OpenTrayMenu(), {VK_DOWN, VK_RETURN}); }},
    };
    int shift = 0;
    for (const ClosePath& path : paths) {
        SCOPED_TRACE(path.name);
        ProgramFolder folder;
        const int left = 101 + shift, top = 57 + shift;
        shift += 13;
        {
            Program program(folder);
            ASSERT_TRUE(program.ReachMainWindow());
            HWND window = program.Window();
            SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            HWND preview = FindWindowExW(window, nullptr, L"Button", nullptr);
            ASSERT_EQ(SendMessageW(preview, BM_GETCHECK, 0, 0), BST_CHECKED);
            PostMessageW(preview, BM_CLICK, 0, 0);
            ASSERT_TRUE(WaitFor([&] { return SendMessageW(preview, BM_GETCHECK, 0, 0) == BST_UNCHECKED; }));
            Program::Keys(program.OpenMainMenu(), kCropVideo);
            ASSERT_TRUE(WaitFor(MenuClosed));
            path.close(program);
            ASSERT_EQ(program.Wait(), 0);
        }
        {
            Program program(folder);
            std::vector<std::wstring> boxes;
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
        EXPECT_EQ(Key(settings, "KeepAspectRatio"), "0");
        EXPECT_EQ(Key(settings, "NearestNeighbor"), "1");
        EXPECT_EQ(Key(settings, "Preview"), "0");
    }
}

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
        englishRight = RightEdge(program.Window(), L"Send comments, ideas, bug reports");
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
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.Idle());
    ASSERT_TRUE(WaitFor([&] { return program.Window() != nullptr; }));
    EXPECT_FALSE(IsWindowVisible(program.Window()));
    // The first tray click shows the window.
    PostMessageW(program.Window(), qv::ui::kTrayIconMessage, 1, WM_LBUTTONUP);
    EXPECT_TRUE(WaitFor([&] { return program.Shown(); }));
    PostMessageW(program.Window(), WM_CLOSE, 0, 0);
    ASSERT_EQ(program.Wait(), 0);
}

TEST_F(ControllerStartTest, AModuleFileOfAnotherSizeIsRewrittenOneOfTheSameSizeIsKept) {
    const std::string built = ReadFile(qv::test::ExecutableFolder() + L"Quorvelline.ax");
    ASSERT_FALSE(built.empty());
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
        EXPECT_TRUE(ReadFile(folder.Module()) == c.after);
        PostMessageW(program.Window(), WM_CLOSE, 0, 0);
        ASSERT_EQ(program.Wait(), 0);
    }
}

TEST_F(ControllerStartTest, ARegistrationOfAnotherFolderOrLetterCaseIsSilentlyRedone) {
    ProgramFolder other;
    ProgramFolder folder;
    Install(other);
    Install(folder);
    std::wstring upper = folder.Module();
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
        SetRegisteredModule(c.registered);
        Program program(folder);
        std::vector<std::wstring> boxes;
        ASSERT_TRUE(program.ReachMainWindow(&boxes));
        EXPECT_TRUE(boxes.empty());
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
    ASSERT_TRUE(WaitFor([&] { return (removed = FindMessageBox(L"Deinstallation")).box != nullptr; }));
    EXPECT_EQ(removed.text, L"Filter Quorvelline.ax uninstalled successful, now the program closes");
    EXPECT_EQ(RegisteredModule(), L"");
    Press(removed.box, IDOK);
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_EQ(GetFileAttributesW(folder.Module().c_str()) != INVALID_FILE_ATTRIBUTES, true);
}

TEST_F(ControllerStartTest, AModuleFileThatCannotBeWrittenIsReportedAndStartUpEnds) {
    ProgramFolder folder;
    WriteFile(folder.Module(), "an older module");
    // Held as a client program holds the module it has loaded.
    const qv::win::UniqueHandle held(CreateFileW(folder.Module().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    Program program(folder);
    MessageBoxSeen error;
    ASSERT_TRUE(WaitFor([&] { return (error = FindMessageBox(L"Quorvelline")).box != nullptr; }));
    EXPECT_NE(error.text.find(folder.Module()), std::wstring::npos) << error.text.c_str();
    EXPECT_FALSE(program.Shown());
    Press(error.box, IDOK);
    EXPECT_EQ(program.Wait(), 1);
    EXPECT_EQ(FindMessageBox(kPromptCaption).box, nullptr);
    EXPECT_EQ(ReadFile(folder.Module()), "an older module");
    // Nothing was read, so nothing was written back.
    EXPECT_EQ(folder.Unzip().find("settings.ini"), std::string::npos);
}

TEST_F(ControllerStartTest, AStoreThatCannotBeReadOrSavedIsReportedOnceAndTheProgramGoesOn) {
    ProgramFolder folder;
    Install(folder);
    WriteFile(folder.Store(), "not an archive");
    {
        Program program(folder);
        MessageBoxSeen damaged;
        ASSERT_TRUE(WaitFor([&] { return (damaged = FindMessageBox(L"Quorvelline")).box != nullptr; }));
        EXPECT_EQ(damaged.text.rfind(L"The data store could not be read. It has been kept", 0), 0u) << damaged.text.c_str();
        EXPECT_NE(damaged.text.find(folder.Store() + L".damaged"), std::wstring::npos);
        Press(damaged.box, IDOK);
        ASSERT_TRUE(program.ReachMainWindow());
        PostMessageW(program.Window(), WM_CLOSE, 0, 0);
        ASSERT_EQ(program.Wait(), 0);
    }
    EXPECT_EQ(ReadFile(folder.Store() + L".damaged"), "not an archive");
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
        if (unwritable.box && IsWindowEnabled(GetDlgItem(unwritable.box, IDOK))) {
            EXPECT_EQ(unwritable.text.rfind(L"The data store could not be saved.", 0), 0u) << unwritable.text.c_str();
            ++told;
            SendMessageW(GetDlgItem(unwritable.box, IDOK), BM_CLICK, 0, 0);
        }
        return program.Ended();
    }));
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_EQ(told, 1);
}

}  // namespace
