// A frame number painted into the top left corner of a 24-bit bottom-up
// picture, and read back from what a client receives: 32 blocks of 16 x 16
// pixels, white for a set bit, black for a clear one, then a white and a
// black block that tell a marked picture from any other. It survives the
// camera's copy and its YUV conversions (a block is read at its centre and
// split at mid-grey), so a reader knows which frame of the producer a sample
// carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace qv::test {

inline constexpr int kMarkBlock = 16;
inline constexpr int kMarkBits = 32;
inline constexpr int kMarkWidth = (kMarkBits + 2) * kMarkBlock;

inline size_t MarkStride(int width) { return (static_cast<size_t>(width) * 3 + 3) & ~size_t{3}; }

inline void PaintFrameMark(std::span<uint8_t> picture, int width, int height, uint32_t number) {
    if (width < kMarkWidth || height < kMarkBlock || picture.size() < MarkStride(width) * static_cast<size_t>(height))
        return;
    for (int y = 0; y < kMarkBlock; ++y) {
        uint8_t* row = picture.data() + MarkStride(width) * static_cast<size_t>(height - 1 - y);
        for (int block = 0; block < kMarkBits + 2; ++block) {
            const bool white = block < kMarkBits ? ((number >> block) & 1) != 0 : block == kMarkBits;
            for (int x = block * kMarkBlock; x < (block + 1) * kMarkBlock; ++x)
                row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = white ? 255 : 0;
        }
    }
}

inline std::optional<uint32_t> ReadFrameMark(std::span<const uint8_t> picture, int width, int height) {
    if (width < kMarkWidth || height < kMarkBlock || picture.size() < MarkStride(width) * static_cast<size_t>(height))
        return std::nullopt;
    const uint8_t* row = picture.data() + MarkStride(width) * static_cast<size_t>(height - 1 - kMarkBlock / 2);
    const auto white = [&](int block) { return row[(block * kMarkBlock + kMarkBlock / 2) * 3 + 1] >= 128; };
    if (!white(kMarkBits) || white(kMarkBits + 1)) return std::nullopt;
    uint32_t number = 0;
    for (int block = 0; block < kMarkBits; ++block)
        if (white(block)) number |= uint32_t{1} << block;
    return number;
}

}  // namespace qv::test
