// The camera's picture work per frame: each scaling mode at each output size
// from a 1920 x 1080 and a 640 x 480 channel frame, and the grey pass, as
// ratios to a plain memcpy of the output frame's bytes measured in the same
// run. Prints the figures; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/median_ms.h"
#include "core/image/camera_picture.h"
#include "core/image/pixel_view.h"

namespace {

// About a fifth of a second of rounds for each figure.
template <typename F>
double MedianMs(F&& body) {
    return qv::bench::MedianMs(body, 41, std::chrono::milliseconds(200));
}

struct Source {
    qv::DibHeader header{};
    std::vector<uint8_t> bytes;
};

Source MakeSource(int32_t width, int32_t height) {
    Source source;
    source.header.biSize = 40;
    source.header.biWidth = width;
    source.header.biHeight = height;
    source.header.biPlanes = 1;
    source.header.biBitCount = 24;
    const int64_t stride = qv::DibStride(width, 24);
    source.header.biSizeImage = static_cast<uint32_t>(stride * height);
    source.bytes.resize(static_cast<size_t>(stride * height));
    uint32_t state = 12345;
    for (auto& b : source.bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(state >> 24);
    }
    return source;
}

constexpr int32_t kOutputs[][2] = {{320, 240},   {640, 480},   {768, 576},   {800, 600},  {1042, 768},
                                   {1280, 720},  {1280, 1024}, {1600, 1200}, {1920, 1080}};
constexpr const char* kModeNames[] = {"Stretch", "Default", "HighQ", "Bilinear", "Bicubic", "Nearest", "HQBilin", "HQBicub"};

}  // namespace

int main() {
    for (const auto& size : {std::pair{1920, 1080}, std::pair{640, 480}}) {
        const Source source = MakeSource(size.first, size.second);
        const qv::PixelView picture = *qv::ViewDibFrame(source.header, source.bytes);
        std::printf("\nsource %dx%d, aspect 1 (keep); ratio = time / memcpy of the output frame\n", size.first,
                    size.second);
        std::printf("%-10s %9s", "output", "floor ms");
        for (const char* name : kModeNames) std::printf(" %8s", name);
        std::printf(" %8s\n", "grey");
        for (const auto& out : kOutputs) {
            qv::Bgr24Bitmap output(out[0], out[1]);
            std::vector<uint8_t> copy(output.Bytes().size());
            std::memcpy(copy.data(), output.Bytes().data(), copy.size());
            const double floorMs = MedianMs([&] { std::memcpy(copy.data(), output.Bytes().data(), copy.size()); });
            std::printf("%4dx%-5d %9.3f", out[0], out[1], floorMs);
            for (int32_t method = 0; method < 8; ++method) {
                qv::Resampler resampler;
                qv::FitPicture(resampler, picture, output.View(), method, 1);  // plans the geometry
                const double ms = MedianMs([&] { qv::FitPicture(resampler, picture, output.View(), method, 1); });
                std::printf(" %8.2f", ms / floorMs);
            }
            const double greyMs = MedianMs([&] { qv::GrayScaleBitmap(output.View()); });
            std::printf(" %8.2f\n", greyMs / floorMs);
            std::fflush(stdout);
        }
    }
    // Absolute times of the heaviest cases, for the per-core budget at 30 fps.
    const Source full = MakeSource(1920, 1080);
    const qv::PixelView picture = *qv::ViewDibFrame(full.header, full.bytes);
    qv::Bgr24Bitmap output(1920, 1080);
    std::printf("\n1920x1080 -> 1920x1080, ms per frame:");
    for (int32_t method = 0; method < 8; ++method) {
        qv::Resampler resampler;
        std::printf(" %s %.2f", kModeNames[method],
                    MedianMs([&] { qv::FitPicture(resampler, picture, output.View(), method, 2); }));
    }
    std::printf("\n");
    return 0;
}
