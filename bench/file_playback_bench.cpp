// A video file played as the controller plays it: by the Media Foundation
// player into a channel of the benchmark's own (the process's CPU time per
// second of video, the frames written on time and dropped, and how late each
// write came after its frame's presentation time: median, 99th percentile),
// or, for a name that starts with "graph:", by the DirectShow graph into the
// product's channel (the sink renderer must be registered; CPU time only).
//
//   qv_file_playback_bench.exe FILE [graph:FILE ...]
//
// Each file plays once, to its end; the figures are printed per file.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "channel/shared_bitmap_win.h"
#include "controller/graph_player.h"
#include "controller/reader_player.h"

namespace {

using qv::controller::GraphPlayer;
using qv::controller::Player;
using qv::controller::ReaderPlayer;

double CpuSeconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto seconds = [](FILETIME t) {
        return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

int Percentile(const ReaderPlayer::Counts& counts, double fraction) {
    int64_t total = 0;
    for (int64_t n : counts.lateMs) total += n;
    int64_t seen = 0;
    for (size_t ms = 0; ms < counts.lateMs.size(); ++ms) {
        seen += counts.lateMs[ms];
        if (total > 0 && static_cast<double>(seen) >= fraction * static_cast<double>(total)) return static_cast<int>(ms);
    }
    return -1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    qv::TSharedBitmap channel(L"QuorvellineFilePlaybackBench", qv::kFrameSectionSize, false);
    for (int i = 1; i < argc; ++i) {
        const std::wstring name = argv[i];
        if (name.rfind(L"graph:", 0) == 0) {
            GraphPlayer graph(nullptr);
            const double start = CpuSeconds();
            const ULONGLONG wallStart = GetTickCount64();
            if (!graph.OpenFile(name.substr(6)) || !graph.Run()) {
                std::printf("%ls: not opened by DirectShow\n", argv[i]);
                continue;
            }
            bool ended = false;
            while (!ended && GetTickCount64() - wallStart < 600'000) {
                Sleep(50);
                for (Player::Event event : graph.TakeEvents()) ended = ended || event == Player::Event::kEnded;
            }
            const double videoSeconds = static_cast<double>(graph.DurationMs()) / 1000.0;
            std::printf("%ls: %.1f s of video in %.1f s; CPU %.3f s per second of video (open included)\n", argv[i],
                        videoSeconds, static_cast<double>(GetTickCount64() - wallStart) / 1000.0,
                        videoSeconds > 0 ? (CpuSeconds() - start) / videoSeconds : 0.0);
            continue;
        }
        ReaderPlayer player(channel, nullptr);
        const double openStart = CpuSeconds();
        if (!player.OpenFile(argv[i])) {
            std::printf("%ls: not opened\n", argv[i]);
            continue;
        }
        const double start = CpuSeconds();
        const ULONGLONG wallStart = GetTickCount64();
        player.Run();
        bool ended = false;
        while (!ended) {
            Sleep(50);
            // Ended or failed: either way the file is over.
            if (!player.TakeEvents().empty()) ended = true;
            if (GetTickCount64() - wallStart > 600'000) break;
            if (std::getenv("QV_BENCH_TRACE")) {
                const ReaderPlayer::Counts c = player.FrameCounts();
                std::printf("  %lld ms: position %lld, %lld written, %lld dropped\n",
                            static_cast<long long>(GetTickCount64() - wallStart),
                            static_cast<long long>(player.PositionMs()), static_cast<long long>(c.written),
                            static_cast<long long>(c.dropped));
                std::fflush(stdout);
            }
        }
        const double cpu = CpuSeconds() - start;
        const double videoSeconds = static_cast<double>(player.DurationMs()) / 1000.0;
        const ReaderPlayer::Counts counts = player.FrameCounts();
        std::printf("%ls: %.1f s of video in %.1f s; open %.3f s CPU; CPU %.3f s per second of video; "
                    "%lld frames written, %lld dropped; late after their time: median %d ms, 99th percentile %d ms "
                    "(100 = 100 ms or more)\n",
                    argv[i], videoSeconds, static_cast<double>(GetTickCount64() - wallStart) / 1000.0,
                    start - openStart, videoSeconds > 0 ? cpu / videoSeconds : 0.0,
                    static_cast<long long>(counts.written), static_cast<long long>(counts.dropped),
                    Percentile(counts, 0.5), Percentile(counts, 0.99));
    }
    CoUninitialize();
    return 0;
}
