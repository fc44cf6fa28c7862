// The plain loops behind every kernel table. Included by each file that
// builds a table; everything here has internal linkage on purpose: the same
// loop compiled for AVX2 in one file must never be merged by the linker with
// its baseline twin used by another, or a processor without AVX2 would run
// it. For the same reason no standard library template is called here.
#pragma once

#include <cstring>

#include "core/image/pixel_kernels.h"

namespace qv {
namespace {

[[maybe_unused]] inline uint8_t ClampByte(int32_t value) {
    return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

template <typename Out>
inline Out Store(int32_t value) {
    if constexpr (sizeof(Out) == 1) {
        return ClampByte(value);
    } else {
        // No clamp needed: normalised weights have absolute sums below 1.3,
        // so an intermediate stays within +-255 * 1.3 * 2^kFractionBits,
        // far inside 16 bits. Leaving it out keeps the loops vectorised.
        return static_cast<Out>(value);
    }
}

template <int kStep>
inline void CopyPixels(const uint8_t* source, uint8_t* target, int32_t count) {
    if constexpr (kStep == 3) {
        std::memcpy(target, source, static_cast<size_t>(count) * 3);
    } else {
        for (int32_t i = 0; i < count; ++i) {
            target[0] = source[0];
            target[1] = source[1];
            target[2] = source[2];
            source += kStep;
            target += 3;
        }
    }
}

// Outputs [begin, end) of one row through the taps. `In` is the source
// sample type (bytes, or the intermediate), kStep the samples per pixel,
// kShift the bits to drop.
template <int kStep, typename In, typename Out, int kShift>
void FilterRowRange(const In* source, Out* target, const RowTaps& taps, int32_t begin, int32_t end) {
    constexpr int32_t kRound = 1 << (kShift - 1);
    const int16_t* weights = taps.weights + static_cast<ptrdiff_t>(begin) * taps.maxTaps;
    target += static_cast<ptrdiff_t>(begin) * 3;
    for (int32_t i = begin; i < end; ++i, weights += taps.maxTaps, target += 3) {
        const In* p = source + static_cast<ptrdiff_t>(taps.first[i]) * kStep;
        const int32_t count = taps.count[i];
        int32_t b = kRound, g = kRound, r = kRound;
        for (int32_t k = 0; k < count; ++k, p += kStep) {
            const int32_t w = weights[k];
            b += w * p[0];
            g += w * p[1];
            r += w * p[2];
        }
        target[0] = Store<Out>(b >> kShift);
        target[1] = Store<Out>(g >> kShift);
        target[2] = Store<Out>(r >> kShift);
    }
}

template <int kStep>
bool CopyIdentity(const uint8_t* source, uint8_t* target, const RowTaps& taps) {
    if (!taps.identity) return false;
    CopyPixels<kStep>(source + static_cast<ptrdiff_t>(taps.first[0]) * kStep, target, taps.outputs);
    return true;
}

// Nearest outputs [begin, end) of one row. Four bytes per pixel in one move,
// the fourth landing where the next pixel is written right after; not for
// the range's last output nor where the fourth byte is past the source row.
template <int kStep>
void NearestRange(const uint8_t* source, size_t sourceBytes, uint8_t* target, const RowTaps& taps, int32_t begin,
                  int32_t end) {
    target += static_cast<ptrdiff_t>(begin) * 3;
    int32_t i = begin;
    for (; i + 1 < end; ++i, target += 3) {
        const size_t at = static_cast<size_t>(taps.first[i]) * kStep;
        if (kStep == 4 || at + 4 <= sourceBytes) {
            uint32_t pixel;
            std::memcpy(&pixel, source + at, 4);
            std::memcpy(target, &pixel, 4);
        } else {
            std::memcpy(target, source + at, 3);
        }
    }
    if (i < end) std::memcpy(target, source + static_cast<size_t>(taps.first[i]) * kStep, 3);
}

[[maybe_unused]] void GenericNearestRow(const uint8_t* source, size_t sourceBytes, int32_t step, uint8_t* target,
                                        const RowTaps& taps) {
    if (step == 4) {
        if (!CopyIdentity<4>(source, target, taps)) NearestRange<4>(source, sourceBytes, target, taps, 0, taps.outputs);
    } else if (!CopyIdentity<3>(source, target, taps)) {
        NearestRange<3>(source, sourceBytes, target, taps, 0, taps.outputs);
    }
}

[[maybe_unused]] void GenericBytesToIntermediate(const uint8_t* source, size_t, int32_t step, int16_t* target, const RowTaps& taps) {
    if (step == 4)
        FilterRowRange<4, uint8_t, int16_t, kWeightBits - kFractionBits>(source, target, taps, 0, taps.outputs);
    else
        FilterRowRange<3, uint8_t, int16_t, kWeightBits - kFractionBits>(source, target, taps, 0, taps.outputs);
}

[[maybe_unused]] void GenericBytesToBytes(const uint8_t* source, size_t, int32_t step, uint8_t* target, const RowTaps& taps) {
    if (step == 4) {
        if (!CopyIdentity<4>(source, target, taps))
            FilterRowRange<4, uint8_t, uint8_t, kWeightBits>(source, target, taps, 0, taps.outputs);
    } else if (!CopyIdentity<3>(source, target, taps)) {
        FilterRowRange<3, uint8_t, uint8_t, kWeightBits>(source, target, taps, 0, taps.outputs);
    }
}

[[maybe_unused]] void GenericIntermediateToBytes(const int16_t* source, size_t, int32_t step, uint8_t* target, const RowTaps& taps) {
    if (step == 4)
        FilterRowRange<4, int16_t, uint8_t, kWeightBits + kFractionBits>(source, target, taps, 0, taps.outputs);
    else
        FilterRowRange<3, int16_t, uint8_t, kWeightBits + kFractionBits>(source, target, taps, 0, taps.outputs);
}

// Contiguous, so the compiler vectorises it for whichever set the file is
// built for.
template <typename In, typename Out, int kShift>
void CombineRows(const In* const* rows, const int16_t* weights, int32_t taps, size_t length, Out* target,
                 int32_t* sums) {
    constexpr int32_t kRound = 1 << (kShift - 1);
    if (taps == 2) {
        const In* a = rows[0];
        const In* b = rows[1];
        const int32_t wa = weights[0], wb = weights[1];
        for (size_t x = 0; x < length; ++x) target[x] = Store<Out>((wa * a[x] + wb * b[x] + kRound) >> kShift);
        return;
    }
    for (size_t x = 0; x < length; ++x) sums[x] = kRound;
    for (int32_t k = 0; k < taps; ++k) {
        const In* row = rows[k];
        const int32_t w = weights[k];
        for (size_t x = 0; x < length; ++x) sums[x] += w * row[x];
    }
    for (size_t x = 0; x < length; ++x) target[x] = Store<Out>(sums[x] >> kShift);
}

[[maybe_unused]] void GenericCombineBytes(const uint8_t* const* rows, const int16_t* weights, int32_t taps, size_t length,
                         int16_t* target, int32_t* sums) {
    CombineRows<uint8_t, int16_t, kWeightBits - kFractionBits>(rows, weights, taps, length, target, sums);
}

[[maybe_unused]] void GenericCombineIntermediates(const int16_t* const* rows, const int16_t* weights, int32_t taps, size_t length,
                                 uint8_t* target, int32_t* sums) {
    CombineRows<int16_t, uint8_t, kWeightBits + kFractionBits>(rows, weights, taps, length, target, sums);
}

// The grey of a pixel: (77 red + 150 green + 29 blue) >> 8.
[[maybe_unused]] void GenericGrey(uint8_t* p, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i, p += 3) {
        const uint8_t grey = static_cast<uint8_t>((77 * p[2] + 150 * p[1] + 29 * p[0]) >> 8);
        p[0] = grey;
        p[1] = grey;
        p[2] = grey;
    }
}

// YUV in 8-bit fixed point, the formulas of RgbToYuv (yuv_frame.h) written
// again here for the linkage reason above.
[[maybe_unused]] inline uint8_t GenericLuma(const uint8_t* p) {
    return static_cast<uint8_t>(((66 * p[2] + 129 * p[1] + 25 * p[0] + 128) >> 8) + 16);
}

// Chroma of the sums of `count` pixels' blue, green and red, each rounded to a mean first.
[[maybe_unused]] inline void GenericChroma(int b, int g, int r, int count, uint8_t& u, uint8_t& v) {
    const int half = count / 2;
    b = (b + half) / count;
    g = (g + half) / count;
    r = (r + half) / count;
    u = static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
    v = static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

[[maybe_unused]] void GenericI420Rows(const uint8_t* upper, const uint8_t* lower, size_t pixels, uint8_t* lumaUpper,
                                      uint8_t* lumaLower, uint8_t* u, uint8_t* v) {
    size_t x = 0;
    for (; x + 1 < pixels; x += 2, upper += 6, lower += 6) {
        lumaUpper[x] = GenericLuma(upper);
        lumaUpper[x + 1] = GenericLuma(upper + 3);
        if (lumaLower) {
            lumaLower[x] = GenericLuma(lower);
            lumaLower[x + 1] = GenericLuma(lower + 3);
        }
        GenericChroma(upper[0] + upper[3] + lower[0] + lower[3], upper[1] + upper[4] + lower[1] + lower[4],
                      upper[2] + upper[5] + lower[2] + lower[5], 4, u[x / 2], v[x / 2]);
    }
    if (x < pixels) {  // the last column of an odd width
        lumaUpper[x] = GenericLuma(upper);
        if (lumaLower) lumaLower[x] = GenericLuma(lower);
        GenericChroma(upper[0] + lower[0], upper[1] + lower[1], upper[2] + lower[2], 2, u[x / 2], v[x / 2]);
    }
}

[[maybe_unused]] void GenericYuy2Row(const uint8_t* p, size_t pixels, uint8_t* out) {
    size_t x = 0;
    for (; x + 1 < pixels; x += 2, p += 6, out += 4) {
        out[0] = GenericLuma(p);
        out[2] = GenericLuma(p + 3);
        GenericChroma(p[0] + p[3], p[1] + p[4], p[2] + p[5], 2, out[1], out[3]);
    }
    if (x < pixels) {
        out[0] = out[2] = GenericLuma(p);
        GenericChroma(p[0], p[1], p[2], 1, out[1], out[3]);
    }
}

}  // namespace
}  // namespace qv
