// What a test reads from a frame channel while a player writes into it: the
// playback patterns in turn, and the frame number of the counting clip.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "channel/shared_bitmap_win.h"
#include "tests/support/frame_patterns.h"
#include "tests/support/wait_win.h"

namespace qv::test {

// Waits until the channel shows each pattern of `patterns` in turn (as
// ChannelPattern names them); a pattern that never comes fails the test.
inline bool ChannelShowsInTurn(TSharedBitmap& channel, const std::string& patterns, DWORD timeoutMs = 20000) {
    for (char pattern : patterns)
        if (!WaitFor([&] { return ChannelPattern(channel) == pattern; }, timeoutMs)) {
            ADD_FAILURE() << "the channel never showed " << pattern << " of " << patterns;
            return false;
        }
    return true;
}

// The frame of stock_media's "count.mp4" (160 x 120) that the channel holds:
// its tens from the left half's brightness, its units from the right half's
// (tests/wine/make_stock_media.sh); nothing when it holds no frame of it.
inline std::optional<int> CountClipFrame(TSharedBitmap& channel) {
    std::vector<uint8_t> pixels;
    TSharedData header{};
    if (!channel.GetBuffer(pixels, header) || header.BitmapSize <= 0) return std::nullopt;
    const DibHeader& dib = header.BitmapInfo.bmiHeader;
    if (dib.biBitCount != 24 || dib.biWidth != 160 || std::abs(dib.biHeight) != 120) return std::nullopt;
    const size_t row = static_cast<size_t>(DibStride(160, 24)) * 60;
    if (row + 121 * 3 > pixels.size()) return std::nullopt;
    // A luma of 16 + L decodes to a grey of L x 255 / 219.
    const auto level = [&](int x) {
        const uint8_t* p = pixels.data() + row + static_cast<size_t>(x) * 3;
        return (p[0] + p[1] + p[2]) / 3.0 * 219.0 / 255.0;
    };
    return static_cast<int>(std::lround(level(40) / 8) * 10 + std::lround(level(120) / 20));
}

}  // namespace qv::test
