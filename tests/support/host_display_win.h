// The Linux host seen from a Windows test: its shell commands, and the X
// display that the Wine desktop is drawn on, used as a user uses it: real
// pointer input through xdotool and screenshots through ImageMagick's
// import. Wine's screen coordinates are the display's: the virtual desktop
// lies at its top-left.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/wait_win.h"

namespace qv::test {

// Runs shell commands on the host and waits until they have ended; the
// calling thread's windows keep being served meanwhile.
inline bool RunOnHost(const std::string& commands, DWORD timeoutMs = 30000) {
    static int counter = 0;
    // Wine hands out process IDs again soon, so the ID alone does not make
    // the name ours: a script of an ended process with the same ID (one
    // whose wait ran out) may still leave its end file, which would end this
    // wait before its own script ran. The performance counter makes it ours.
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const std::string name = "qv-host-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter) +
                             "-" + std::to_string(now.QuadPart);
    const std::string unix = "/tmp/" + name;
    const std::wstring windows = L"Z:\\tmp\\" + std::wstring(name.begin(), name.end());
    char display[64] = {};
    GetEnvironmentVariableA("DISPLAY", display, sizeof(display));
    {
        std::ofstream script(std::filesystem::path(windows + L".sh"), std::ios::binary | std::ios::trunc);
        // Wine's start does not wait for a host program: the end is a file
        // that appears whole, by a rename.
        script << "export DISPLAY='" << display << "'\n"
               << commands << "\n"
               << "echo $? > " << unix << ".part; mv " << unix << ".part " << unix << ".done\n";
    }
    std::wstring command = L"start.exe /unix /bin/sh " + std::wstring(unix.begin(), unix.end()) + L".sh";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &info))
        return false;
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    const std::wstring done = windows + L".done";
    const bool ended = WaitFor([&] { return GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES; }, timeoutMs);
    std::ifstream status{std::filesystem::path(done)};
    int code = -1;
    status >> code;
    status.close();
    DeleteFileW(done.c_str());
    DeleteFileW((windows + L".sh").c_str());
    return ended && code == 0;
}

// xdotool's pointer: move to a screen point, press, release (1 left, 3 right).
inline bool PointerTo(POINT p) {
    return RunOnHost("xdotool mousemove " + std::to_string(p.x) + " " + std::to_string(p.y));
}
inline bool PointerDown(int button = 1) { return RunOnHost("xdotool mousedown " + std::to_string(button)); }
inline bool PointerUp(int button = 1) { return RunOnHost("xdotool mouseup " + std::to_string(button)); }

// The screen's pixels of one rectangle as the X server shows them.
class ScreenShot {
public:
    static ScreenShot Take(const RECT& area) {
        ScreenShot shot;
        shot.m_area = area;
        const int width = area.right - area.left, height = area.bottom - area.top;
        const std::string name = "qv-shot-" + std::to_string(GetCurrentProcessId()) + ".rgb";
        const std::string crop = std::to_string(width) + "x" + std::to_string(height) + "+" +
                                 std::to_string(area.left) + "+" + std::to_string(area.top);
        if (!RunOnHost("import -window root -crop " + crop + " +repage -depth 8 rgb:/tmp/" + name)) return shot;
        const std::wstring path = L"Z:\\tmp\\" + std::wstring(name.begin(), name.end());
        std::ifstream in(std::filesystem::path(path), std::ios::binary);
        shot.m_rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        in.close();
        DeleteFileW(path.c_str());
        if (shot.m_rgb.size() != static_cast<size_t>(width) * height * 3) shot.m_rgb.clear();
        return shot;
    }
    bool Empty() const { return m_rgb.empty(); }
    int Width() const { return m_area.right - m_area.left; }
    int Height() const { return m_area.bottom - m_area.top; }
    // x, y relative to the rectangle's top-left.
    COLORREF At(int x, int y) const {
        if (Empty() || x < 0 || y < 0 || x >= Width() || y >= Height()) return CLR_INVALID;
        const size_t i = (static_cast<size_t>(y) * Width() + x) * 3;
        return RGB(static_cast<uint8_t>(m_rgb[i]), static_cast<uint8_t>(m_rgb[i + 1]),
                   static_cast<uint8_t>(m_rgb[i + 2]));
    }

private:
    RECT m_area{};
    std::string m_rgb;
};

}  // namespace qv::test
