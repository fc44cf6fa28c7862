// The pictures the playback tests put into the camera, and how a reader
// tells them apart at any size: the two generated clips, the test-pattern
// capture source, and black. A reader samples a frame at the fixed probe
// points (fractions of width and height, from the top left) and classifies
// those samples, so a capture client can report a frame in a few bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "channel/shared_records.h"

namespace qv::test {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

struct ProbePoint {
    int xPercent;
    int yPercent;
};

// Indexes into kProbePoints, by what each point is for.
enum Probe : size_t {
    kLeft,         // 25,50: the red half of left_right.avi
    kRight,        // 75,50: its blue half
    kUpper,        // 50,25: the green half of top_bottom.avi
    kLower,        // 50,75: its white half
    kTopLeft,      // the four quadrants of the test pattern
    kTopRight,
    kBottomLeft,
    kBottomRight,
    kLeftEdge,     // 4,50: inside the bars a 4:3 picture leaves in a 16:9 frame
    kProbeCount,
};

inline constexpr std::array<ProbePoint, kProbeCount> kProbePoints = {{
    {25, 50}, {75, 50}, {50, 25}, {50, 75}, {25, 25}, {75, 25}, {25, 75}, {75, 75}, {4, 50},
}};

// The test-pattern source's quadrants.
inline constexpr Rgb kPatternTopLeft{255, 255, 0};
inline constexpr Rgb kPatternTopRight{0, 255, 255};
inline constexpr Rgb kPatternBottomLeft{255, 0, 255};
inline constexpr Rgb kPatternBottomRight{255, 255, 255};

using ProbeSamples = std::array<Rgb, kProbeCount>;

// The sample of a point that was never read (a frame the reader could not
// read, a point outside a short buffer). It is no colour at all: not black,
// not grey, like nothing.
inline constexpr Rgb kUnread{-1, -1, -1};

inline bool Readable(Rgb seen) {
    return seen.r >= 0 && seen.r <= 255 && seen.g >= 0 && seen.g <= 255 && seen.b >= 0 && seen.b <= 255;
}

// Samples of a frame of which nothing was read.
inline ProbeSamples UnreadSamples() {
    ProbeSamples samples;
    samples.fill(kUnread);
    return samples;
}

inline bool Like(Rgb seen, Rgb wanted) {
    return Readable(seen) && std::abs(seen.r - wanted.r) < 40 && std::abs(seen.g - wanted.g) < 40 &&
           std::abs(seen.b - wanted.b) < 40;
}

inline bool IsBlack(Rgb seen) { return Like(seen, Rgb{0, 0, 0}); }

inline bool IsGrey(Rgb seen) {
    return Readable(seen) && std::abs(seen.r - seen.g) <= 2 && std::abs(seen.g - seen.b) <= 2;
}

// 'L' left_right.avi, 'T' top_bottom.avi, 'Q' the test pattern, 'M' the
// test pattern mirrored left to right (a second test device), 'K' black,
// '!' a frame (or a point of it) that was not read, '?' anything else. Only
// the picture's own area counts: bars around it do not.
inline char Classify(const ProbeSamples& s) {
    for (const Rgb& seen : s)
        if (!Readable(seen)) return '!';
    if (Like(s[kLeft], {255, 0, 0}) && Like(s[kRight], {0, 0, 255})) return 'L';
    if (Like(s[kUpper], {0, 255, 0}) && Like(s[kLower], {255, 255, 255})) return 'T';
    if (Like(s[kTopLeft], kPatternTopLeft) && Like(s[kTopRight], kPatternTopRight) &&
        Like(s[kBottomLeft], kPatternBottomLeft) && Like(s[kBottomRight], kPatternBottomRight))
        return 'Q';
    if (Like(s[kTopLeft], kPatternTopRight) && Like(s[kTopRight], kPatternTopLeft) &&
        Like(s[kBottomLeft], kPatternBottomRight) && Like(s[kBottomRight], kPatternBottomLeft))
        return 'M';
    for (size_t i = 0; i < kLeftEdge; ++i)
        if (!IsBlack(s[i])) return '?';
    return 'K';
}

// Rows of a 24-bit DIB start on 4-byte boundaries.
inline size_t DibRowBytes(int width) { return (static_cast<size_t>(width) * 3 + 3) & ~size_t{3}; }

// Samples a 24-bit DIB (bottom-up when `height` is positive). Points outside
// `pixels` read as kUnread, so a short buffer never classifies.
inline ProbeSamples SampleDib(std::span<const uint8_t> pixels, int width, int height) {
    ProbeSamples samples;
    const bool bottomUp = height > 0;
    const int rows = height < 0 ? -height : height;
    for (size_t i = 0; i < kProbeCount; ++i) {
        const int x = width * kProbePoints[i].xPercent / 100;
        const int y = rows * kProbePoints[i].yPercent / 100;
        const int row = bottomUp ? rows - 1 - y : y;
        const size_t offset = static_cast<size_t>(row) * DibRowBytes(width) + static_cast<size_t>(x) * 3;
        samples[i] = width > 0 && rows > 0 && offset + 3 <= pixels.size()
                         ? Rgb{pixels[offset + 2], pixels[offset + 1], pixels[offset]}
                         : kUnread;
    }
    return samples;
}

// What the newest frame of a channel reader shows: a pattern as Classify
// gives it, '-' when the channel holds no frame (nothing plays), or '!' when
// it could not be read (no view, the mutex not had, a size the section
// cannot hold): a failed read never passes for an empty channel.
template <typename Channel>
char ChannelPattern(Channel& channel) {
    std::vector<uint8_t> pixels;
    TSharedData header{};
    header.BitmapSize = -1;  // stays so when the header was not read
    if (!channel.GetBuffer(pixels, header)) return header.BitmapSize == 0 ? '-' : '!';
    const DibHeader& dib = header.BitmapInfo.bmiHeader;
    if (dib.biBitCount != 24 || dib.biWidth < 4) return '?';
    return Classify(SampleDib(pixels, dib.biWidth, dib.biHeight));
}

}  // namespace qv::test
