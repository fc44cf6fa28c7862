// Recognisable frames, settings and overlays for channel tests: each is
// derived from a seed, so a reader in another process can tell exactly which
// writer's content it received.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "channel/overlay_stream.h"
#include "channel/shared_records.h"

namespace qv::test {

// Both sides of a channel test rebuild the same frame from the seed alone, so header and pixels
// must stay deterministic. The pixels include any row padding, and their size is what the header's
// two size fields state.
struct PatternFrame {
    TSharedData header{};
    std::vector<uint8_t> pixels;
};

inline PatternFrame MakePatternFrame(uint32_t seed, int32_t width = 64, int32_t height = 48) {
    PatternFrame frame;
    const auto stride = static_cast<int32_t>(DibStride(width, 24));
    frame.pixels.resize(static_cast<size_t>(stride) * static_cast<size_t>(height));
    // The multiplier is odd, so different seeds start from different states modulo 2^32; seed 0
    // starts at 1.
    uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : frame.pixels) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after very few
        // steps.
        byte = static_cast<uint8_t>(state >> 24);
    }
    frame.header.BitmapSize = static_cast<int32_t>(frame.pixels.size());
    DibHeader& dib = frame.header.BitmapInfo.bmiHeader;
    dib.biSize = 40;
    dib.biWidth = width;
    dib.biHeight = height;
    dib.biPlanes = 1;
    dib.biBitCount = 24;
    dib.biCompression = kBiRgb;
    dib.biSizeImage = static_cast<uint32_t>(frame.pixels.size());
    return frame;
}

// Seeds 24 apart give equal settings; seed 5 gives 5, 2, 1, 0. Unset fields stay zero, as
// channel_peer compares the whole struct bytewise.
inline TSharedSettings MakePatternSettings(uint32_t seed) {
    TSharedSettings settings{};
    settings.ScalingMethod = static_cast<int32_t>(seed % 8);
    settings.Aspect = static_cast<int32_t>(seed % 3);
    settings.Debug = seed & 1;
    settings.GrayScale = (seed >> 1) & 1;
    return settings;
}

inline std::vector<uint8_t> MakePatternOverlay(uint32_t seed) {
    const std::string digits = std::to_string(seed);
    // Only the text carries the whole seed: 645 % 640 is 5, as for seed 5.
    OverlayItem item{u"seed " + std::u16string(digits.begin(), digits.end()), u"Arial", 16, 255,
                     static_cast<int32_t>(seed % 640), 60};
    return BuildOverlayStream(std::vector<OverlayItem>{item});
}

}  // namespace qv::test
