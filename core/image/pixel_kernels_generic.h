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

}  // namespace
}  // namespace qv
