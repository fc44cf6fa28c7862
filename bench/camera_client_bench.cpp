// Frames per second and CPU time per frame that a real capture client
// receives from the camera at 1920 x 1080, with a 1920 x 1080 picture in the
// channel: nothing drawn at 30 and 60 fps in RGB24 and I420, and at 30 fps
// with HighQualityBicubic, grey, diagnostic lines and one overlay text; then
// at 640 x 480 with the user's overlay and with each hostile overlay stream.
// The 1080p runs last 15 seconds, so that a frame or two lost while the
// graph starts weighs little in the rate. Then the delay from the moment the
// producer has written a frame into the channel to the moment a client's
// sample carrying it arrives (a frame number painted into the picture tells
// which frame a sample carries), at 30 and 60 fps, with the producer writing
// at a rate of its own so that the two meet at every phase. Prints its
// figures; asserts nothing.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/hostile_overlays.h"
#include "channel/overlay_stream.h"
#include "channel/shared_bitmap_win.h"
#include "tests/support/child_process_win.h"
#include "tests/support/frame_mark.h"

namespace {

LONGLONG Counter() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

double CounterMs(LONGLONG ticks) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(ticks) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// Writes numbered frames into the channel every `intervalMs` while a client
// at `fps` collects them, then prints the median and 99th percentile of the
// delay from each frame's write to the first sample that carried it.
void MeasureDelay(qv::TSharedBitmap& channel, std::vector<uint8_t>& pixels, qv::TSharedData header, int width,
                  int height, int fps, double intervalMs) {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    const std::wstring out = std::wstring(folder) + L"qv_delay_" + std::to_wstring(fps);
    const long long avg = (10'000'000LL + fps / 2) / fps;
    qv::test::ChildProcess client(L"capture_client.exe", L"size=" + std::to_wstring(width) + L"x" +
                                                             std::to_wstring(height) + L" subtype=RGB24 avg=" +
                                                             std::to_wstring(avg) + L" frames=" +
                                                             std::to_wstring(fps * 15) + L" timeout=60000 mark=1 out=" +
                                                             out);
    std::map<uint32_t, LONGLONG> written;
    const LONGLONG start = Counter();
    for (uint32_t number = 1;; ++number) {
        if (client.Wait(0) != -1) break;
        qv::test::PaintFrameMark(pixels, width, height, number);
        channel.SetBuffer(pixels.data(), header);
        written[number] = Counter();
        const double due = intervalMs * number;
        while (CounterMs(Counter() - start) < due - 1.5) Sleep(1);
        while (CounterMs(Counter() - start) < due) {
        }
    }
    std::map<uint32_t, LONGLONG> arrived;  // the first sample of each frame
    if (FILE* report = _wfopen((out + L".txt").c_str(), L"r")) {
        char line[256];
        while (std::fgets(line, sizeof line, report)) {
            long camera = 0, run = 0, index = 0;
            unsigned long number = 0;
            long long counter = 0;
            if (std::sscanf(line, "mark %ld %ld %ld %lu %lld", &camera, &run, &index, &number, &counter) == 5)
                arrived.emplace(static_cast<uint32_t>(number), counter);
        }
        std::fclose(report);
    }
    std::vector<double> delays;
    for (const auto& [number, counter] : arrived)
        if (const auto w = written.find(number); w != written.end()) delays.push_back(CounterMs(counter - w->second));
    if (delays.empty()) {
        std::printf("  no marked frames arrived\n");
        return;
    }
    std::sort(delays.begin(), delays.end());
    std::printf("  %zu frames written every %.1f ms, %zu seen: delay median %.1f ms, 99th percentile %.1f ms "
                "(frame interval %.1f ms)\n",
                written.size(), intervalMs, delays.size(), delays[delays.size() / 2],
                delays[std::min(delays.size() - 1, delays.size() * 99 / 100)], 1000.0 / fps);
    std::fflush(stdout);
}

}  // namespace

int main() {
    HMODULE module = LoadLibraryW((qv::test::ExecutableFolder() + L"Quorvelline.ax").c_str());
    auto registerServer =
        module ? reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")))
               : nullptr;
    if (!registerServer || registerServer() != S_OK) {
        std::printf("camera bench: the module could not be registered\n");
        return 1;
    }
    qv::TSharedBitmap channel(qv::win::Wide(qv::kChannelName), qv::kFrameSectionSize, false);
    const int width = 1920, height = 1080;
    const size_t stride = ((static_cast<size_t>(width) * 24 + 31) / 32) * 4;
    std::vector<uint8_t> pixels(stride * height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + i / stride);
    qv::TSharedData header{};
    header.BitmapSize = static_cast<int32_t>(pixels.size());
    header.BitmapInfo.bmiHeader = {40, width, height, 1, 24, 0, static_cast<uint32_t>(pixels.size()), 0, 0, 0, 0};
    channel.SetBuffer(pixels.data(), header);

    const struct {
        const char* what;
        int32_t scaling;
        bool extras;
        int fps;
        const wchar_t* subtype;
        const wchar_t* builder;  // "direct": without the Smart Tee the capture graph builder puts in
    } cases[] = {{"stretch (nearest), nothing drawn", 0, false, 30, L"RGB24", L"capture"},
                 {"stretch (nearest), nothing drawn", 0, false, 60, L"RGB24", L"capture"},
                 {"stretch (nearest), nothing drawn", 0, false, 30, L"I420", L"capture"},
                 {"stretch (nearest), nothing drawn", 0, false, 60, L"I420", L"capture"},
                 {"stretch (nearest), nothing drawn, connected directly", 0, false, 60, L"RGB24", L"direct"},
                 {"stretch (nearest), nothing drawn, connected directly", 0, false, 60, L"I420", L"direct"},
                 {"HighQualityBicubic, keep aspect, grey, diagnostic lines, overlay", 7, true, 30, L"RGB24",
                  L"capture"}};
    for (const auto& c : cases) {
        qv::TSharedSettings settings{};
        settings.ScalingMethod = c.scaling;
        settings.Aspect = c.extras ? 1 : 0;
        settings.GrayScale = c.extras;
        settings.Debug = c.extras;
        channel.SetSharedSettings(settings);
        std::vector<qv::OverlayItem> items;
        if (c.extras) items.push_back({u"Quorvelline bench", u"Arial", 20, 0x00FFFF, 320, 400});
        channel.SetTextOverlay(qv::BuildOverlayStream(items));
        std::printf("camera bench, 1920x1080 source into a 1920x1080 %d fps %ls client: %s\n", c.fps, c.subtype,
                    c.what);
        std::fflush(stdout);
        const long long avg = (10'000'000LL + c.fps / 2) / c.fps;
        qv::test::ChildProcess client(L"capture_client.exe",
                                      L"size=1920x1080 subtype=" + std::wstring(c.subtype) + L" builder=" + c.builder +
                                          L" avg=" + std::to_wstring(avg) + L" frames=" + std::to_wstring(c.fps * 15) +
                                          L" timeout=60000 stats=1");
        const long code = client.Wait(120000);
        if (code != 0) std::printf("  capture client failed: %ld\n", code);
    }

    // The delay through the camera, nothing drawn: the producer writes at
    // 0.93 times the client's rate, so every frame is delivered at least
    // once, at a phase that moves across the client's frame interval.
    channel.SetSharedSettings(qv::TSharedSettings{});
    channel.SetTextOverlay(qv::BuildOverlayStream({}));
    for (const int fps : {30, 60}) {
        std::printf("camera bench, delay from the channel write to the client's sample, 1920x1080 RGB24 at %d fps\n",
                    fps);
        std::fflush(stdout);
        MeasureDelay(channel, pixels, header, width, height, fps, 1000.0 / fps / 0.93);
    }

    // The client's CPU per frame is what every program with the camera open
    // pays for an overlay; compare each line with the first.
    channel.SetSharedSettings(qv::TSharedSettings{});
    for (const qv::bench::OverlayCase& c : qv::bench::OverlayCases()) {
        channel.SetTextOverlay(c.stream);
        std::printf("camera bench, 640x480 client, overlay: %s\n", c.what);
        std::fflush(stdout);
        qv::test::ChildProcess client(L"capture_client.exe", L"size=640x480 frames=150 stats=1");
        const long code = client.Wait(120000);
        if (code != 0) std::printf("  capture client failed: %ld\n", code);
    }
    return 0;
}
