// The innermost loops of the resampler and the grey pass, as one table of
// functions per instruction set (see simd_features.h). Every table computes
// exactly the same bytes; the vector ones only do it faster.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/image/simd_features.h"

namespace qv {

// Fixed-point weights have kWeightBits below the unit. Between the two
// passes of the resampler a value is kept as a 16-bit number with
// kFractionBits below the unit, unclamped, so the overshoot of the cubic
// kernels is only cut once, at the end.
inline constexpr int kWeightBits = 14;
inline constexpr int kFractionBits = 6;

// One axis' taps as the row loops read them: for each output pixel, the first
// source pixel and the count of its taps, with `maxTaps` weights per output
// (zero past the count). `pairWeights` holds the same weights laid out for
// the vector loops: per output, `pairs` groups of eight 16-bit numbers
// w0 w1 w0 w1 w0 w1 0 0 for two neighbouring taps.
struct RowTaps {
    int32_t outputs = 0;
    const int32_t* first = nullptr;
    // The largest first[] up to each output: windows trimmed of zero weights
    // at a clamped edge may start right of the next one's.
    const int32_t* reach = nullptr;
    const int32_t* count = nullptr;
    const int16_t* weights = nullptr;
    int32_t maxTaps = 0;
    const int16_t* pairWeights = nullptr;
    int32_t pairs = 0;
    bool identity = false;  // every output reads exactly its own source pixel, from first[0] on
    // Outputs `groupOutputs` at a time from byte rows of `groupStep` bytes
    // per pixel (see Resampler::PlanGroups): a group's windows lie within one
    // 16-byte load, and shuffles pick each tap's bytes out of it. Per group
    // the byte offset of that load, -1 where the windows do not fit in one.
    // Nearest: per group one 16-byte shuffle. Filtered, where no window has
    // more than two taps: four outputs per group, and per two groups
    // kGroupPairBytes of shuffles and weights.
    int32_t groups = 0;
    int32_t groupOutputs = 0;
    int32_t groupStep = 0;
    const int32_t* groupAt = nullptr;
    const uint8_t* groupLanes = nullptr;
};

// Per two groups of four filtered outputs: three 32-byte shuffles, then the
// three matching 32-byte sets of weights; the first group in the low 16
// bytes of each, the second in the high ones.
inline constexpr size_t kGroupPairBytes = 192;

struct PixelKernels {
    // A row of `sourceBytes` bytes (`step` bytes per pixel, 3 or 4) through
    // the taps into 3 intermediates per output pixel.
    void (*bytesToIntermediate)(const uint8_t* source, size_t sourceBytes, int32_t step, int16_t* target,
                                const RowTaps& taps);
    // The same straight into 3 bytes per output pixel.
    void (*bytesToBytes)(const uint8_t* source, size_t sourceBytes, int32_t step, uint8_t* target,
                         const RowTaps& taps);
    // The same for nearest: each output a copy of its one source pixel.
    void (*nearestRow)(const uint8_t* source, size_t sourceBytes, int32_t step, uint8_t* target,
                       const RowTaps& taps);
    // A row of `sourceCount` intermediates (`step` per pixel) into bytes.
    void (*intermediateToBytes)(const int16_t* source, size_t sourceCount, int32_t step, uint8_t* target,
                                const RowTaps& taps);
    // Weighted sums of whole rows, element by element; `sums` is scratch of
    // `length` numbers.
    void (*combineBytes)(const uint8_t* const* rows, const int16_t* weights, int32_t taps, size_t length,
                         int16_t* target, int32_t* sums);
    void (*combineIntermediates)(const int16_t* const* rows, const int16_t* weights, int32_t taps, size_t length,
                                 uint8_t* target, int32_t* sums);
    // `pixels` 24-bit pixels in place: each becomes its grey.
    void (*grey)(uint8_t* row, size_t pixels);
    // BT.601 limited-range YUV from 24-bit pixels (see yuv_frame.h). A pair
    // of rows into their luma and one row of U and V, each chroma value the
    // rounded mean of a 2 x 2 block; `lower` may be `upper` (a last single
    // row, counted twice) with `lumaLower` null.
    void (*i420Rows)(const uint8_t* upper, const uint8_t* lower, size_t pixels, uint8_t* lumaUpper,
                     uint8_t* lumaLower, uint8_t* u, uint8_t* v);
    // One row into Y U Y V per two pixels; an odd width repeats the last pixel.
    void (*yuy2Row)(const uint8_t* row, size_t pixels, uint8_t* target);
};

const PixelKernels& PixelKernelsFor(SimdLevel level);
inline const PixelKernels& ActivePixelKernels() { return PixelKernelsFor(ActiveSimdLevel()); }

}  // namespace qv
