// One tick of the screen grabber at 1920 x 1080 (grab the rectangle from the
// screen into the 24-bit bitmap, make the frame, write it into a channel of
// the bench's own) against the floor of one plain memcpy of the frame's
// bytes in the same run; also a 2560 x 1440 rectangle, which is shrunk to
// fit the channel. Run it on a screen at least that big, for example in a
// Wine desktop of 2560 x 1440. Prints the figures; asserts nothing.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "channel/shared_bitmap_win.h"
#include "controller/screen_grabber.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename F>
double MedianMs(int rounds, F&& body) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        body();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main() {
    constexpr int kRounds = 60;
    const std::wstring name = L"QvScreenBench" + std::to_wstring(GetCurrentProcessId());
    qv::TSharedBitmap channel(name, qv::kFrameSectionSize, false);
    std::printf("screen: %d x %d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{1920, 1080}, Size{2560, 1440}}) {
        qv::controller::ScreenGrabber grabber;
        grabber.SetCaptureRectangle({0, 0, size.width, size.height});
        grabber.Grab(channel);  // the bitmap is made and the pages touched once
        const double tickMs = MedianMs(kRounds, [&] { grabber.Grab(channel); });
        const qv::TSharedData written = channel.GetSharedData();

        const size_t bytes = static_cast<size_t>(written.BitmapSize > 0 ? written.BitmapSize : 1);
        std::vector<uint8_t> from(bytes, 7), to(bytes);
        std::memcpy(to.data(), from.data(), bytes);
        const double floorMs = MedianMs(kRounds * 4, [&] { std::memcpy(to.data(), from.data(), bytes); });
        std::printf("tick %dx%d -> frame %dx%d, %d bytes: %.3f ms (median of %d)\n", size.width, size.height,
                    written.BitmapInfo.bmiHeader.biWidth, written.BitmapInfo.bmiHeader.biHeight, written.BitmapSize,
                    tickMs, kRounds);
        std::printf("floor: memcpy of the frame's bytes:    %.3f ms\n", floorMs);
        std::printf("ratio: %.2f\n", tickMs / floorMs);
    }
    return 0;
}
