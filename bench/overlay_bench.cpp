// What the camera's overlay texts cost per frame on a 640 x 480 picture, for
// the overlay a user makes and for streams any local process could write
// instead: a megabyte of tiny records, one record of half a million "|", and
// thirty texts of 16,000 letters at 3000 points. Each frame reads the stream
// anew (a copy, as from the channel) and draws it, as the camera does.
// Printed as ratios to the user's overlay and to a plain memcpy of the
// frame's bytes, both measured in the same run. Asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/median_ms.h"
#include "bench/hostile_overlays.h"
#include "filter/camera_canvas.h"
#include "filter/overlay_texts.h"

namespace {

// About half a second of rounds for each figure.
template <typename F>
double MedianMs(F&& body) {
    return qv::bench::MedianMs(body, 101, std::chrono::milliseconds(500));
}

}  // namespace

int main() {
    const int32_t width = 640, height = 480;
    qv::TCameraCanvas canvas;
    if (!canvas.Resize(width, height)) {
        std::printf("overlay bench: no canvas\n");
        return 1;
    }
    std::vector<uint8_t> frame(static_cast<size_t>(qv::DibStride(width, 24) * height), 0x40);
    std::vector<uint8_t> copy(frame.size());
    const double floorMs = MedianMs([&] { std::memcpy(copy.data(), frame.data(), frame.size()); });

    const std::vector<qv::bench::OverlayCase> cases = qv::bench::OverlayCases();
    std::printf("overlay bench, 640x480 picture; floor (memcpy of the frame) %.4f ms\n", floorMs);
    double userMs = 0;
    for (const auto& c : cases) {
        qv::TOverlayTexts texts;
        std::vector<uint8_t> read;
        const double ms = MedianMs([&] {
            read.assign(c.stream.begin(), c.stream.end());  // the channel read of every frame
            texts.SetStream(read);
            texts.Draw(canvas);
        });
        if (userMs == 0) userMs = ms;
        std::printf("  %-44s %8.4f ms/frame  %6.2f x the user's overlay  %8.1f x floor  (%zu texts, %zu letters)\n",
                    c.what, ms, ms / userMs, ms / floorMs, texts.DrawnTexts(), texts.DrawnLetters());
    }
    return 0;
}
