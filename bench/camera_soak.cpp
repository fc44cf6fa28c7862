// A soak of the camera under load: the controller plays a clip while four
// capture clients, each a process of its own, read the camera at 1920 x 1080
// and 30 frames per second for the given number of minutes. Prints, per
// client, the frames delivered and the largest gap between two frames, and
// the private memory of every process at the start, each minute and at the
// end. Asserts nothing.
//
//   qv_camera_soak MINUTES CONTROLLER_EXE [CLIENTS]
//
// The controller must find its module registered and a playlist that keeps
// playing ("Repeat playlist"); bench/soak.sh prepares both and runs this.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "channel/shared_bitmap_win.h"
#include "tests/support/child_process_win.h"

namespace {

using qv::test::ChildProcess;

double PrivateMegabytes(HANDLE process) {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof(counters)))
        return -1;
    return static_cast<double>(counters.PrivateUsage) / (1024.0 * 1024.0);
}

struct Party {
    std::wstring name;
    HANDLE process;
    double start = 0;
};

void PrintMemory(const char* when, std::vector<Party>& parties, bool first) {
    std::printf("%-10s", when);
    for (Party& party : parties) {
        const double megabytes = PrivateMegabytes(party.process);
        if (first) party.start = megabytes;
        std::printf("  %ls %7.1f MB", party.name.c_str(), megabytes);
    }
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::printf("usage: qv_camera_soak MINUTES CONTROLLER_EXE [CLIENTS]\n");
        return 2;
    }
    const long minutes = std::wcstol(argv[1], nullptr, 10);
    const std::wstring controllerPath = argv[2];
    const long clientCount = argc > 3 ? std::wcstol(argv[3], nullptr, 10) : 4;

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

    // Playing: the channel holds a frame.
    qv::TSharedBitmap channel(qv::win::Wide(qv::kChannelName), qv::kFrameSectionSize, true);
    std::vector<uint8_t> pixels;
    qv::TSharedData header{};
    const ULONGLONG waitEnd = GetTickCount64() + 120000;
    while (!channel.GetBuffer(pixels, header) && GetTickCount64() < waitEnd) Sleep(200);
    if (header.BitmapSize <= 0) {
        std::printf("soak: the controller plays nothing\n");
        TerminateProcess(controller.Get(), 1);
        return 1;
    }
    std::printf("soak: the controller plays %dx%d frames; %ld clients at 1920x1080, 30 fps, for %ld minutes\n",
                header.BitmapInfo.bmiHeader.biWidth, header.BitmapInfo.bmiHeader.biHeight, clientCount, minutes);

    const std::wstring stopName = L"QvSoakStop" + std::to_wstring(GetCurrentProcessId());
    qv::win::UniqueHandle stop(CreateEventW(nullptr, TRUE, FALSE, stopName.c_str()));
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    const long timeoutMs = (minutes + 5) * 60000;
    std::vector<std::wstring> outs;
    std::vector<std::unique_ptr<ChildProcess>> clients;
    for (long i = 0; i < clientCount; ++i) {
        outs.push_back(std::wstring(folder) + L"qv_soak_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                       std::to_wstring(i));
        clients.push_back(std::make_unique<ChildProcess>(
            L"capture_client.exe", L"size=1920x1080 avg=333333 frames=100000000 summary=1 timeout=" +
                                       std::to_wstring(timeoutMs) + L" stop=" + stopName + L" out=" + outs.back()));
    }
    Sleep(15000);  // every client has built its graph and streams

    std::vector<Party> parties = {{L"controller", controller.Get()}};
    for (long i = 0; i < clientCount; ++i)
        parties.push_back({L"client" + std::to_wstring(i), clients[static_cast<size_t>(i)]->Handle()});
    PrintMemory("start", parties, true);
    for (long minute = 1; minute <= minutes; ++minute) {
        Sleep(60000);
        PrintMemory(("minute " + std::to_string(minute)).c_str(), parties, false);
    }
    std::printf("%-10s", "growth");
    for (const Party& party : parties)
        std::printf("  %ls %+7.1f MB", party.name.c_str(), PrivateMegabytes(party.process) - party.start);
    std::printf("\n");

    SetEvent(stop.Get());
    for (long i = 0; i < clientCount; ++i) {
        const long code = clients[static_cast<size_t>(i)]->Wait(120000);
        std::ifstream report(std::string(outs[static_cast<size_t>(i)].begin(), outs[static_cast<size_t>(i)].end()) +
                             ".txt");
        std::string line, kind;
        long camera = 0;
        unsigned long long frames = 0, gap = 0;
        while (std::getline(report, line)) {
            std::istringstream fields(line);
            if (fields >> kind && kind == "summary") fields >> camera >> frames >> gap;
        }
        std::printf("client%ld: exit %ld, %llu frames (%.1f per second), largest gap %llu ms\n", i, code, frames,
                    static_cast<double>(frames) / (static_cast<double>(minutes) * 60.0 + 15.0), gap);
    }
    TerminateProcess(controller.Get(), 0);
    return 0;
}
