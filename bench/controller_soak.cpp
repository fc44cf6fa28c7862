// A day of looping, shortened: the controller plays a list of short clips
// with "Repeat playlist", a webcam entry and a screen entry among them, for
// the given number of minutes. The webcam and the screen never end by
// themselves, so a second after either starts this program presses Next.
// Every entry start is counted from the channel (each entry shows its own
// picture); every minute the controller's handles, GDI and USER objects,
// threads and private bytes are read from here, and at the end their growth
// per 1,000 starts is printed. Asserts nothing.
//
//   qv_controller_soak MINUTES CONTROLLER_EXE
//
// bench/controller_soak.sh prepares the controller's folder and runs this.
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <string>

#include "channel/shared_bitmap_win.h"
#include "platform/win/strings.h"
#include "platform/win/unique_handle.h"
#include "tests/support/frame_patterns.h"

namespace {

struct Sample {
    double privateMb = 0;
    DWORD handles = 0, gdi = 0, user = 0, threads = 0;
};

Sample Read(HANDLE process, DWORD id) {
    Sample sample;
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof(memory);
    if (GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof(memory)))
        sample.privateMb = static_cast<double>(memory.PrivateUsage) / (1024.0 * 1024.0);
    GetProcessHandleCount(process, &sample.handles);
    sample.gdi = GetGuiResources(process, GR_GDIOBJECTS);
    sample.user = GetGuiResources(process, GR_USEROBJECTS);
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == id) ++sample.threads;
    CloseHandle(snapshot);
    return sample;
}

void Print(const char* when, long long starts, const Sample& s) {
    std::printf("%-10s %7lld starts  private %8.1f MB  handles %5lu  GDI %4lu  USER %4lu  threads %3lu\n", when,
                starts, s.privateMb, s.handles, s.gdi, s.user, s.threads);
    std::fflush(stdout);
}

struct Search {
    DWORD process;
    HWND window;
};

BOOL CALLBACK FindMain(HWND window, LPARAM found) {
    auto* search = reinterpret_cast<Search*>(found);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    if (owner == search->process && IsWindowVisible(window) && std::wstring(title) == L"Quorvelline") {
        search->window = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::printf("usage: qv_controller_soak MINUTES CONTROLLER_EXE\n");
        return 2;
    }
    const long minutes = std::wcstol(argv[1], nullptr, 10);
    const std::wstring controllerPath = argv[2];
    std::wstring commandLine = L"\"" + controllerPath + L"\" -autoplay";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(controllerPath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
        std::printf("soak: the controller did not start\n");
        return 1;
    }
    qv::win::UniqueHandle controller(info.hProcess);
    CloseHandle(info.hThread);

    Search search{info.dwProcessId, nullptr};
    const ULONGLONG waitEnd = GetTickCount64() + 120000;
    while (!search.window && GetTickCount64() < waitEnd) {
        EnumWindows(FindMain, reinterpret_cast<LPARAM>(&search));
        Sleep(200);
    }
    if (!search.window) {
        std::printf("soak: the controller's window did not come\n");
        TerminateProcess(controller.Get(), 1);
        return 1;
    }
    qv::TSharedBitmap channel(qv::win::Wide(qv::kChannelName), qv::kFrameSectionSize, true);

    // The entries show 'L' and 'T' (the clips), 'Q' (the test-pattern
    // webcam) and anything else (the screen); '-' between two entries.
    long long starts = 0;
    char playing = '-';
    ULONGLONG since = GetTickCount64(), nextPress = 0;
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(minutes) * 60000;
    ULONGLONG nextSample = GetTickCount64();
    Sample first{};
    long minute = 0;
    while (GetTickCount64() < end) {
        const ULONGLONG now = GetTickCount64();
        if (now >= nextSample) {
            const Sample sample = Read(controller.Get(), info.dwProcessId);
            if (minute == 0) first = sample;
            Print(minute == 0 ? "start" : ("minute " + std::to_string(minute)).c_str(), starts, sample);
            ++minute;
            nextSample += 60000;
        }
        char seen = qv::test::ChannelPattern(channel);
        if (seen == '!') {  // a read that failed says nothing
            Sleep(10);
            continue;
        }
        if (seen != 'L' && seen != 'T' && seen != 'Q' && seen != '-') seen = 'S';
        if (seen != '-' && seen != playing) {
            ++starts;
            since = now;
        }
        if (seen != '-') playing = seen;
        // A webcam or the screen for a second: on to the next entry, as a
        // user would.
        if ((playing == 'Q' || playing == 'S') && now - since > 1000 && now >= nextPress) {
            PostMessageW(search.window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(172, 318));
            PostMessageW(search.window, WM_LBUTTONUP, 0, MAKELPARAM(172, 318));
            nextPress = now + 1000;
        }
        Sleep(10);
    }
    const Sample last = Read(controller.Get(), info.dwProcessId);
    Print("end", starts, last);
    const double perThousand = starts > 0 ? 1000.0 / static_cast<double>(starts) : 0.0;
    std::printf("growth per 1,000 starts: private %+.2f MB, handles %+.1f, GDI %+.1f, USER %+.1f, threads %+.1f\n",
                (last.privateMb - first.privateMb) * perThousand,
                (static_cast<double>(last.handles) - first.handles) * perThousand,
                (static_cast<double>(last.gdi) - first.gdi) * perThousand,
                (static_cast<double>(last.user) - first.user) * perThousand,
                (static_cast<double>(last.threads) - first.threads) * perThousand);
    PostMessageW(search.window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(controller.Get(), 30000) != WAIT_OBJECT_0) TerminateProcess(controller.Get(), 1);
    return 0;
}
