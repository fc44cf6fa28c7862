// Quorvelline.exe started by a test as a user starts it: a copy in a folder
// of its own (so its data store and module file are private), its message
// boxes answered, its main window and menus reached from outside.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "core/store/data_store.h"
#include "core/ui/title_button.h"
#include "platform/win/unique_handle.h"
#include "tests/support/child_process_win.h"
#include "tests/support/host_display_win.h"
#include "tests/support/wait_win.h"
#include "ui/tray_icon.h"

namespace qv::test {

inline constexpr const wchar_t* kPromptCaption = L"To use program, install filter";
inline constexpr const wchar_t* kOtherModuleFileName =
    sizeof(void*) == 8 ? L"Quorvelline32.ax" : L"Quorvelline64.ax";

// The registry key under which the camera's module is registered.
constexpr const wchar_t* kCameraServerKey = L"CLSID\\{7B7A12D3-3B9E-4208-9359-8B67A0890605}\\InProcServer32";

// The camera's registered module in this program's registry view or in `view`.
inline std::wstring RegisteredModule(REGSAM view = 0) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kCameraServerKey, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
        return {};
    wchar_t buffer[1024] = {};
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    DWORD type = 0;
    const LONG result = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_SZ ? std::wstring(buffer) : std::wstring();
}

inline std::string ReadFile(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::wstring& path, const std::string& bytes) {
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::wstring WindowText(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

// A message box of the program: its caption, its text, and its OK button.
struct MessageBoxSeen {
    HWND box = nullptr;
    std::wstring text;
};

inline MessageBoxSeen FindMessageBox(const wchar_t* caption) {
    HWND box = FindWindowW(L"#32770", caption);
    if (!box || !IsWindowVisible(box)) return {};
    return {box, WindowText(GetDlgItem(box, 0xFFFF))};
}

// Answers the box as its button would: the command goes straight to the box,
// so it does not depend on which window has the focus or the mouse capture
// at that moment, as a posted BM_CLICK does.
inline void Press(HWND box, int button) {
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
}

// A menu on the screen, or none. Every menu window is looked at: while a
// submenu opens, a hidden one stands first, and looking only at the first
// would take a menu that is still open for a closed one.
inline HWND VisibleMenu() {
    HWND menu = nullptr;
    while ((menu = FindWindowExW(nullptr, menu, L"#32768", nullptr)) != nullptr)
        if (IsWindowVisible(menu)) return menu;
    return nullptr;
}

// A menu's loop takes every mouse move over it as a choice: a move that
// comes between two posted keys (as one does when a menu or submenu
// opens under a resting pointer) selects the item under the pointer, or
// none, and the keys after it act on that. So the pointer rests in the
// far corner of the desktop, away from the program's window and menus,
// before a menu opens.
inline void PointerAway() {
    const POINT corner{GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1};
    POINT at{};
    if (GetCursorPos(&at) && at.x == corner.x && at.y == corner.y) return;
    RunOnHost("xdotool mousemove --sync --window \"$(xdotool search --name 'Default - Wine desktop' | head -n 1)\" " +
              std::to_string(corner.x) + " " + std::to_string(corner.y));
    WaitFor([&] { return GetCursorPos(&at) && at.x == corner.x && at.y == corner.y; }, 5000);
}

// The open menu, once its loop runs: the menu window has the mouse
// capture in menu mode. Keys posted before would wait in the queue, but
// only the loop reads them as a menu's keys.
inline HWND OpenedPopup() {
    HWND popup = nullptr;
    WaitFor([&] {
        if (!(popup = VisibleMenu())) return false;
        GUITHREADINFO info{};
        info.cbSize = sizeof(info);
        return GetGUIThreadInfo(GetWindowThreadProcessId(popup, nullptr), &info) &&
               (info.flags & GUI_INMENUMODE) != 0;
    });
    return popup;
}

// The tray icon's menu of the program whose main window is `window`, opened
// as a right-click on the icon opens it.
inline HWND OpenTrayMenu(HWND window) {
    WaitFor([] { return VisibleMenu() == nullptr; });
    PointerAway();
    PostMessageW(window, qv::ui::kTrayIconMessage, 1, WM_RBUTTONUP);
    return OpenedPopup();
}

// One copy of the program in a folder of its own under the Unix /tmp, so
// that the host's unzip finds the store by the same name.
class ProgramFolder {
public:
    ProgramFolder() {
        // Always a new folder: process IDs come again under Wine, and a folder
        // of an earlier run may still hold a module that was in use.
        static int counter = 0;
        std::wstring name;
        do {
            name = L"qv-start-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
            m_folder = L"Z:\\tmp\\" + name;
        } while (!CreateDirectoryW(m_folder.c_str(), nullptr) && GetLastError() == ERROR_ALREADY_EXISTS);
        m_unix = "/tmp/" + std::string(name.begin(), name.end());
        CopyFileW((ExecutableFolder() + L"Quorvelline.exe").c_str(), Exe().c_str(), FALSE);
    }
    ~ProgramFolder() {
        for (const wchar_t* file : {L"Quorvelline.exe", L"Quorvelline.ax", L"Quorvelline32.ax", L"Quorvelline64.ax",
                                    L"Quorvelline.dat", L"list.txt", L"status.txt", L"Quorvelline.dat.damaged"}) {
            const std::wstring path = m_folder + L"\\" + file;
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(path.c_str());
        }
        RemoveDirectoryW(m_folder.c_str());
    }
    std::wstring Exe() const { return m_folder + L"\\Quorvelline.exe"; }
    std::wstring Module() const { return m_folder + L"\\Quorvelline.ax"; }
    // The module of the other bitness, written beside the program's own.
    std::wstring OtherModule() const { return m_folder + L"\\" + kOtherModuleFileName; }
    std::wstring Store() const { return m_folder + L"\\Quorvelline.dat"; }
    const std::wstring& Path() const { return m_folder; }

    // One entry of the store as the host's unzip extracts it: a missing
    // entry and an empty one are told apart by `present`. An unzip that
    // fails (no store, a damaged one, a wrong password) fails the test.
    struct StoreEntry {
        bool present = false;
        std::string bytes;
    };
    StoreEntry ReadEntry(const std::string& entry) const {
        const HostResult result = HostOutput(Unzip("-p") + "'" + entry + "' 2>/dev/null");
        // 11: no entry of that name; 1: the archive holds no entries at all.
        if (result.status == 0) return {true, result.output};
        EXPECT_TRUE(result.status == 11 || result.status == 1)
            << "unzip could not read " << m_unix << "/Quorvelline.dat (status " << result.status << ")";
        return {};
    }
    // One entry's bytes; "" when it is missing or empty (ReadEntry tells
    // which). `entry` is unzip's pattern, so it holds no wildcard characters.
    std::string UnzipEntry(const std::string& entry) const { return ReadEntry(entry).bytes; }
    // The store as the host's unzip lists it, then the text of "settings.ini".
    std::string Unzip() const {
        const HostResult listing = HostOutput(Unzip("-l") + "2>&1");
        // 1: a store of no entries, which unzip lists with a warning.
        EXPECT_TRUE(listing.status == 0 || listing.status == 1)
            << "unzip could not list " << m_unix << "/Quorvelline.dat (status " << listing.status
            << "): " << listing.output;
        return listing.output + ReadEntry("settings.ini").bytes;
    }

private:
    // The host's unzip with `option` on the store, ready for entry names.
    std::string Unzip(const char* option) const {
        return "unzip -P " + std::string(qv::store::StorePassword()) + " " + option + " " + m_unix +
               "/Quorvelline.dat ";
    }
    // Runs `command` in the host's shell: what it prints and its exit status
    // (-1 when it did not end).
    struct HostResult {
        int status = -1;
        std::string output;
    };
    HostResult HostOutput(const std::string& command) const {
        const std::wstring list = m_folder + L"\\list.txt", status = m_folder + L"\\status.txt";
        DeleteFileW(list.c_str());
        DeleteFileW(status.c_str());
        HostResult result;
        if (!RunOnHost(command + " > " + m_unix + "/list.txt; echo $? > " + m_unix + "/status.txt")) return result;
        std::ifstream code{std::filesystem::path(status)};
        if (!(code >> result.status)) result.status = -1;
        code.close();
        DeleteFileW(status.c_str());
        result.output = ReadFile(list);
        return result;
    }

    std::wstring m_folder;
    std::string m_unix;
};

// A running copy of the program.
class Program {
public:
    // `arguments` follow the program's path on its command line, as they stand.
    explicit Program(const ProgramFolder& folder, const std::wstring& arguments = L"")
        : m_module(folder.Module()) {
        std::wstring commandLine = L"\"" + folder.Exe() + L"\"";
        if (!arguments.empty()) commandLine += L" " + arguments;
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
    DWORD Id() const { return m_processId; }
    long Wait(DWORD timeoutMs = 30000) {
        if (!m_process || WaitForSingleObject(m_process.Get(), timeoutMs) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(m_process.Get(), &code);
        return static_cast<long>(code);
    }
    bool Ended() { return Wait(0) != -1; }
    // Ends the process at once, as Windows may after the session's end.
    void Kill() {
        if (!m_process) return;
        TerminateProcess(m_process.Get(), 99);
        WaitForSingleObject(m_process.Get(), 30000);
    }
    HWND Window() const { return FindWindowW(L"TForm1", nullptr); }
    bool Shown() const { return Window() && IsWindowVisible(Window()); }
    // Start-up has ended and the program waits for input.
    bool Idle() const { return WaitForInputIdle(m_process.Get(), 30000) == 0; }

    // A message box ReachMainWindow answered.
    struct BoxAnswered {
        std::wstring caption;
        std::wstring text;
        HWND box = nullptr;
    };
    // Waits for the main window, answering the install prompt and the
    // installation message with OK; `boxes` gets each box with its text.
    // An installation message shown while this bitness's module is not
    // registered from the program's folder (the installation failed) fails
    // the test, unless the test expects that (`installMayFail`).
    bool ReachMainWindow(std::vector<BoxAnswered>* boxes = nullptr, bool installMayFail = false) {
        std::vector<BoxAnswered> answered;
        const bool reached = WaitFor([&] {
            for (const wchar_t* caption : {kPromptCaption, L"Installation"}) {
                const MessageBoxSeen seen = FindMessageBox(caption);
                if (!seen.box) continue;
                if (answered.empty() || answered.back().box != seen.box) {
                    answered.push_back({caption, seen.text, seen.box});
                    if (std::wstring(caption) == L"Installation" && !installMayFail) {
                        EXPECT_EQ(RegisteredModule(), m_module)
                            << "the installation failed for this bitness; the program said: " << seen.text;
                    }
                }
                Press(seen.box, IDOK);
            }
            return Shown();
        });
        if (boxes) *boxes = answered;
        return reached;
    }

    // The main menu, opened from the caption bar as a user opens it.
    // Each waits until no menu is open first: keys meant for the new menu
    // must not reach one that is still closing.
    HWND OpenMainMenu() {
        WaitFor([] { return VisibleMenu() == nullptr; });
        PointerAway();
        RECT frame{};
        GetWindowRect(Window(), &frame);
        PostMessageW(Window(), WM_NCLBUTTONUP, qv::ui::HT_AMBUTTON,
                     MAKELPARAM(frame.left + 40, frame.top + 10));
        return OpenedPopup();
    }
    HWND OpenTrayMenu() { return qv::test::OpenTrayMenu(Window()); }
    // The playlist's context menu, as a right-click on the list opens it.
    HWND OpenPlaylistMenu() {
        PointerAway();
        HWND list = FindWindowExW(Window(), nullptr, L"SysListView32", nullptr);
        RECT place{};
        GetWindowRect(list, &place);
        PostMessageW(list, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), MAKELPARAM(place.left + 20, place.top + 20));
        return OpenedPopup();
    }
    // Keys for an open menu, posted as the keyboard would send them.
    static void Keys(HWND popup, std::initializer_list<WPARAM> keys) {
        for (WPARAM key : keys) PostMessageW(popup, WM_KEYDOWN, key, 0);
    }

private:
    std::wstring m_module;
    qv::win::UniqueHandle m_process;
    DWORD m_processId = 0;
};

}  // namespace qv::test
