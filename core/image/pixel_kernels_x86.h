// The vector loops for x86 processors with SSSE3 and, where the file is built
// for it, AVX2. Included by one file per instruction set, which builds the
// table named QV_KERNEL_TABLE. See pixel_kernels_generic.h on linkage.
#pragma once

#include <immintrin.h>

#include "core/image/pixel_kernels_generic.h"

namespace qv {
namespace {

// Two neighbouring source pixels as 16-bit lanes c0p0 c0p1 c1p0 c1p1 c2p0
// c2p1 0 0 (c the colour, p the pixel), from 16 bytes loaded at the first
// one: one pmaddwd with w0 w1 ... then gives both taps of every colour.
template <typename In, int kStep>
__m128i PairShuffle() {
    constexpr int kSize = static_cast<int>(sizeof(In));
    alignas(16) int8_t mask[16];
    for (int colour = 0; colour < 3; ++colour) {
        for (int pixel = 0; pixel < 2; ++pixel) {
            const int lane = colour * 2 + pixel;
            const int at = (pixel * kStep + colour) * kSize;
            mask[lane * 2] = static_cast<int8_t>(at);
            mask[lane * 2 + 1] = static_cast<int8_t>(kSize == 2 ? at + 1 : -128);
        }
    }
    for (int i = 12; i < 16; ++i) mask[i] = -128;
    return _mm_load_si128(reinterpret_cast<const __m128i*>(mask));
}

template <typename Out>
inline void StorePixel(__m128i sums, Out* target) {
    const __m128i words = _mm_packs_epi32(sums, sums);
    if constexpr (sizeof(Out) == 1) {
        const uint32_t bytes = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
        std::memcpy(target, &bytes, 3);
    } else {
        const uint64_t lanes = static_cast<uint64_t>(_mm_cvtsi128_si64(words));
        std::memcpy(target, &lanes, 6);
    }
}

#if defined(__AVX2__)
// Two output pixels' sums, one in each half of a 256-bit register, for
// windows of up to 2 x kPairs taps.
template <int kPairs, int kStep, typename In>
inline __m256i TwoPixelSums(const uint8_t* bytes, const int32_t* first, const int16_t* weights, __m256i shuffle,
                            __m256i sums) {
    constexpr size_t kPairBytes = 2 * kStep * sizeof(In);
    const uint8_t* p0 = bytes + static_cast<size_t>(first[0]) * kStep * sizeof(In);
    const uint8_t* p1 = bytes + static_cast<size_t>(first[1]) * kStep * sizeof(In);
    for (int k = 0; k < kPairs; ++k) {
        const __m256i v = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p0 + k * kPairBytes))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1 + k * kPairBytes)), 1);
        const __m256i w = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + k * 8))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + kPairs * 8 + k * 8)), 1);
        sums = _mm256_add_epi32(sums, _mm256_madd_epi16(_mm256_shuffle_epi8(v, shuffle), w));
    }
    return sums;
}

// Four output pixels per step: two registers of two, packed together and
// written as 12 contiguous bytes or 24 contiguous intermediates. Returns how
// many outputs it wrote; every load stays inside `readable`.
template <int kPairs, int kStep, typename In, typename Out, int kShift>
int32_t PairRowFourByFour(const uint8_t* bytes, size_t readable, Out* target, const RowTaps& taps) {
    constexpr size_t kPairBytes = 2 * kStep * sizeof(In);
    // The outputs before the first one whose loads would leave the row; the
    // rest go through the caller's loops. `reach` never decreases, so this
    // is found from the end in a few steps.
    int32_t safe = taps.outputs;
    while (safe > 0 &&
           static_cast<size_t>(taps.reach[safe - 1]) * kStep * sizeof(In) + (kPairs - 1) * kPairBytes + 16 > readable)
        --safe;
    const __m256i shuffle = _mm256_broadcastsi128_si256(PairShuffle<In, kStep>());
    const __m256i round = _mm256_set1_epi32(1 << (kShift - 1));
    // Words b g r 0 of four pixels -> b g r b g r of two per half.
    const __m256i compactWords = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -128, -128, -128, -128, 0, 1, 2,
                                                  3, 4, 5, 8, 9, 10, 11, 12, 13, -128, -128, -128, -128);
    const __m128i compactBytes = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128);
    const int16_t* weights = taps.pairWeights;
    int32_t i = 0;
    for (; i + 4 <= safe; i += 4, weights += 32 * kPairs) {
        const __m256i a = TwoPixelSums<kPairs, kStep, In>(bytes, taps.first + i, weights, shuffle, round);
        const __m256i b = TwoPixelSums<kPairs, kStep, In>(bytes, taps.first + i + 2, weights + 16 * kPairs, shuffle, round);
        // Lanes: (i, i+2 | i+1, i+3) -> (i, i+1 | i+2, i+3).
        const __m256i words = _mm256_permute4x64_epi64(
            _mm256_packs_epi32(_mm256_srai_epi32(a, kShift), _mm256_srai_epi32(b, kShift)), 0xD8);
        Out* out = target + static_cast<ptrdiff_t>(i) * 3;
        if constexpr (sizeof(Out) == 1) {
            const __m256i bytes4 = _mm256_packus_epi16(words, words);  // (i, i+1 | i+2, i+3) as b g r 0
            const __m128i joined = _mm_unpacklo_epi64(_mm256_castsi256_si128(bytes4), _mm256_extracti128_si256(bytes4, 1));
            const __m128i packed = _mm_shuffle_epi8(joined, compactBytes);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
            const uint32_t last = static_cast<uint32_t>(_mm_extract_epi32(packed, 2));
            std::memcpy(out + 8, &last, 4);
        } else {
            const __m256i packed = _mm256_shuffle_epi8(words, compactWords);
            const __m128i low = _mm256_castsi256_si128(packed);
            const __m128i high = _mm256_extracti128_si256(packed, 1);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), low);
            const uint32_t lowRest = static_cast<uint32_t>(_mm_extract_epi32(low, 2));
            std::memcpy(out + 4, &lowRest, 4);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 6), high);
            const uint32_t highRest = static_cast<uint32_t>(_mm_extract_epi32(high, 2));
            std::memcpy(out + 10, &highRest, 4);
        }
    }
    return i;
}
#endif

// The taps two at a time. From the first output whose last 16-byte load
// would pass the end of the row's readable bytes on, the plain loop takes
// over.
template <int kStep, typename In, typename Out, int kShift>
void PairRow(const In* source, size_t sourceCount, Out* target, const RowTaps& taps) {
    const __m128i shuffle = PairShuffle<In, kStep>();
    const __m128i round = _mm_set1_epi32(1 << (kShift - 1));
    const size_t readable = sourceCount * sizeof(In);
    constexpr size_t kPairBytes = 2 * kStep * sizeof(In);
    const auto* bytes = reinterpret_cast<const uint8_t*>(source);
    const int16_t* weights = taps.pairWeights;
    const size_t weightStep = static_cast<size_t>(taps.pairs) * 8;
    int32_t i = 0;
#if defined(__AVX2__)
    if (taps.pairs == 1)
        i = PairRowFourByFour<1, kStep, In, Out, kShift>(bytes, readable, target, taps);
    else if (taps.pairs == 2)
        i = PairRowFourByFour<2, kStep, In, Out, kShift>(bytes, readable, target, taps);
    weights += static_cast<size_t>(i) * weightStep;
#endif
    if (taps.pairs == 1) {
        for (; i < taps.outputs; ++i, weights += 8) {
            const size_t at = static_cast<size_t>(taps.first[i]) * kStep * sizeof(In);
            if (at + 16 > readable) break;
            const __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)), shuffle);
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights));
            const __m128i sums = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(v, w), round), kShift);
            StorePixel(sums, target + static_cast<ptrdiff_t>(i) * 3);
        }
    } else {
        for (; i < taps.outputs; ++i, weights += weightStep) {
            const size_t at = static_cast<size_t>(taps.first[i]) * kStep * sizeof(In);
            const int32_t pairs = (taps.count[i] + 1) / 2;
            if (at + static_cast<size_t>(pairs - 1) * kPairBytes + 16 > readable) break;
            __m128i sums = round;
            for (int32_t k = 0; k < pairs; ++k) {
                const __m128i v = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + k * kPairBytes)), shuffle);
                const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + k * 8));
                sums = _mm_add_epi32(sums, _mm_madd_epi16(v, w));
            }
            StorePixel(_mm_srai_epi32(sums, kShift), target + static_cast<ptrdiff_t>(i) * 3);
        }
    }
    FilterRowRange<kStep, In, Out, kShift>(source, target, taps, i, taps.outputs);
}

void VectorBytesToIntermediate(const uint8_t* source, size_t sourceBytes, int32_t step, int16_t* target,
                               const RowTaps& taps) {
    if (step == 4)
        PairRow<4, uint8_t, int16_t, kWeightBits - kFractionBits>(source, sourceBytes, target, taps);
    else
        PairRow<3, uint8_t, int16_t, kWeightBits - kFractionBits>(source, sourceBytes, target, taps);
}

void VectorBytesToBytes(const uint8_t* source, size_t sourceBytes, int32_t step, uint8_t* target,
                        const RowTaps& taps) {
    if (step == 4) {
        if (!CopyIdentity<4>(source, target, taps))
            PairRow<4, uint8_t, uint8_t, kWeightBits>(source, sourceBytes, target, taps);
    } else if (!CopyIdentity<3>(source, target, taps)) {
        PairRow<3, uint8_t, uint8_t, kWeightBits>(source, sourceBytes, target, taps);
    }
}

void VectorIntermediateToBytes(const int16_t* source, size_t sourceCount, int32_t step, uint8_t* target,
                               const RowTaps& taps) {
    if (step == 4)
        PairRow<4, int16_t, uint8_t, kWeightBits + kFractionBits>(source, sourceCount, target, taps);
    else
        PairRow<3, int16_t, uint8_t, kWeightBits + kFractionBits>(source, sourceCount, target, taps);
}

#if defined(__AVX2__)
// Sixteen elements of a row as 16-bit numbers.
inline __m256i LoadSixteen(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
inline __m256i LoadSixteen(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// Rows two at a time: their elements interleaved, one pmaddwd weighs both
// and adds them in 32 bits, as the plain loop does. The sums of sixteen
// elements stay in registers over all taps.
template <typename In, typename Out, int kShift>
void CombineRowsWide(const In* const* rows, const int16_t* weights, int32_t taps, size_t length, Out* target,
                     int32_t* sums) {
    const __m256i round = _mm256_set1_epi32(1 << (kShift - 1));
    size_t x = 0;
    for (; x + 16 <= length; x += 16) {
        __m256i low = round, high = round;
        for (int32_t k = 0; k < taps; k += 2) {
            const __m256i a = LoadSixteen(rows[k] + x);
            const bool pair = k + 1 < taps;
            const __m256i b = pair ? LoadSixteen(rows[k + 1] + x) : _mm256_setzero_si256();
            const uint32_t wa = static_cast<uint16_t>(weights[k]);
            const uint32_t wb = pair ? static_cast<uint16_t>(weights[k + 1]) : 0u;
            const __m256i w = _mm256_set1_epi32(static_cast<int32_t>(wa | (wb << 16)));
            low = _mm256_add_epi32(low, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w));
            high = _mm256_add_epi32(high, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w));
        }
        // Lane by lane, unpack and pack undo each other: the order is kept.
        const __m256i words = _mm256_packs_epi32(_mm256_srai_epi32(low, kShift), _mm256_srai_epi32(high, kShift));
        if constexpr (sizeof(Out) == 1) {
            const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target + x), _mm256_castsi256_si128(bytes));
        } else {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + x), words);
        }
    }
    if (x < length) {
        const In* rest[64];
        const int32_t count = taps < 64 ? taps : 64;
        for (int32_t k = 0; k < count; ++k) rest[k] = rows[k] + x;
        if (count == taps) {
            CombineRows<In, Out, kShift>(rest, weights, taps, length - x, target + x, sums);
        } else {
            // Wider windows than the stack list holds: the plain loop over the whole row.
            CombineRows<In, Out, kShift>(rows, weights, taps, length, target, sums);
        }
    }
}

void WideCombineBytes(const uint8_t* const* rows, const int16_t* weights, int32_t taps, size_t length,
                      int16_t* target, int32_t* sums) {
    CombineRowsWide<uint8_t, int16_t, kWeightBits - kFractionBits>(rows, weights, taps, length, target, sums);
}

void WideCombineIntermediates(const int16_t* const* rows, const int16_t* weights, int32_t taps, size_t length,
                              uint8_t* target, int32_t* sums) {
    CombineRowsWide<int16_t, uint8_t, kWeightBits + kFractionBits>(rows, weights, taps, length, target, sums);
}
#define QV_COMBINE_BYTES WideCombineBytes
#define QV_COMBINE_INTERMEDIATES WideCombineIntermediates
#else
#define QV_COMBINE_BYTES GenericCombineBytes
#define QV_COMBINE_INTERMEDIATES GenericCombineIntermediates
#endif

// Grey, sixteen pixels (48 bytes) per step. Each pixel's bytes become the
// pairs (b, g) and (r, g) and pmaddubsw weighs them 29, 99 and 77, 51: the
// green weight 150 is split so that neither 16-bit pair sum can saturate
// (at most 128 x 255), and the two sums, added with wrap-around, are the
// exact 16-bit total below 65,536, shifted down logically.
struct GreyConstants {
    __m128i pairs;    // 4 pixels in bytes 0..11 -> b g r g for each
    __m128i weights;  // 29 99 77 51 repeated
    __m128i spread[3];  // 16 greys -> the three 16-byte parts of 48 output bytes
};

GreyConstants MakeGreyConstants() {
    GreyConstants c;
    alignas(16) int8_t pairs[16], weights[16], spread[3][16];
    for (int p = 0; p < 4; ++p) {
        pairs[p * 4 + 0] = static_cast<int8_t>(p * 3 + 0);
        pairs[p * 4 + 1] = static_cast<int8_t>(p * 3 + 1);
        pairs[p * 4 + 2] = static_cast<int8_t>(p * 3 + 2);
        pairs[p * 4 + 3] = static_cast<int8_t>(p * 3 + 1);
        weights[p * 4 + 0] = 29;
        weights[p * 4 + 1] = 99;
        weights[p * 4 + 2] = 77;
        weights[p * 4 + 3] = 51;
    }
    for (int part = 0; part < 3; ++part)
        for (int i = 0; i < 16; ++i) spread[part][i] = static_cast<int8_t>((part * 16 + i) / 3);
    c.pairs = _mm_load_si128(reinterpret_cast<const __m128i*>(pairs));
    c.weights = _mm_load_si128(reinterpret_cast<const __m128i*>(weights));
    for (int part = 0; part < 3; ++part) c.spread[part] = _mm_load_si128(reinterpret_cast<const __m128i*>(spread[part]));
    return c;
}

void VectorGrey(uint8_t* p, size_t pixels) {
    const GreyConstants c = MakeGreyConstants();
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16, p += 48) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
        // Pixels 0-3, 4-7, 8-11, 12-15 each in bytes 0..11 of one register.
        const __m128i q0 = a;
        const __m128i q1 = _mm_alignr_epi8(b, a, 12);
        const __m128i q2 = _mm_alignr_epi8(d, b, 8);
        const __m128i q3 = _mm_srli_si128(d, 4);
        const __m128i pairs01 = _mm_hadd_epi16(_mm_maddubs_epi16(_mm_shuffle_epi8(q0, c.pairs), c.weights),
                                               _mm_maddubs_epi16(_mm_shuffle_epi8(q1, c.pairs), c.weights));
        const __m128i pairs23 = _mm_hadd_epi16(_mm_maddubs_epi16(_mm_shuffle_epi8(q2, c.pairs), c.weights),
                                               _mm_maddubs_epi16(_mm_shuffle_epi8(q3, c.pairs), c.weights));
        const __m128i greys = _mm_packus_epi16(_mm_srli_epi16(pairs01, 8), _mm_srli_epi16(pairs23, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_shuffle_epi8(greys, c.spread[0]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), _mm_shuffle_epi8(greys, c.spread[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), _mm_shuffle_epi8(greys, c.spread[2]));
    }
    GenericGrey(p, pixels - i);
}

// YUV, sixteen pixels (48 bytes) per step. The blue, green and red of pixels
// 0-7 and 8-15 are spread into 16-bit lanes, each half from the two loads it
// spans. The fixed-point sums fit 16 bits: luma's below 65,536 unsigned, the
// chroma ones within +-28,700 signed, so wrap-around products add up to the
// exact totals of the plain loops.
struct YuvConstants {
    __m128i spread[2][3][2];  // [half][colour][which of its two loads]
};

YuvConstants MakeYuvConstants() {
    YuvConstants c;
    for (int half = 0; half < 2; ++half)
        for (int colour = 0; colour < 3; ++colour)
            for (int load = 0; load < 2; ++load) {
                alignas(16) int8_t mask[16];
                for (int lane = 0; lane < 8; ++lane) {
                    const int at = 3 * (half * 8 + lane) + colour;
                    mask[lane * 2] = static_cast<int8_t>(at / 16 == half + load ? at % 16 : -128);
                    mask[lane * 2 + 1] = -128;
                }
                c.spread[half][colour][load] = _mm_load_si128(reinterpret_cast<const __m128i*>(mask));
            }
    return c;
}

struct Colours16 {
    __m128i b[2], g[2], r[2];
};

inline Colours16 LoadColours16(const uint8_t* p, const YuvConstants& c) {
    const __m128i loads[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32))};
    Colours16 colours;
    __m128i* const targets[3] = {colours.b, colours.g, colours.r};
    for (int half = 0; half < 2; ++half)
        for (int colour = 0; colour < 3; ++colour)
            targets[colour][half] = _mm_or_si128(_mm_shuffle_epi8(loads[half], c.spread[half][colour][0]),
                                                 _mm_shuffle_epi8(loads[half + 1], c.spread[half][colour][1]));
    return colours;
}

inline __m128i LumaWords(__m128i b, __m128i g, __m128i r) {
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(r, _mm_set1_epi16(66)),
                                                    _mm_mullo_epi16(g, _mm_set1_epi16(129))),
                                      _mm_add_epi16(_mm_mullo_epi16(b, _mm_set1_epi16(25)), _mm_set1_epi16(128)));
    return _mm_add_epi16(_mm_srli_epi16(sum, 8), _mm_set1_epi16(16));
}

inline __m128i Luma16(const Colours16& p) {
    return _mm_packus_epi16(LumaWords(p.b[0], p.g[0], p.r[0]), LumaWords(p.b[1], p.g[1], p.r[1]));
}

inline __m128i ChromaWords(__m128i b, __m128i g, __m128i r, int16_t wb, int16_t wg, int16_t wr) {
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(b, _mm_set1_epi16(wb)),
                                                    _mm_mullo_epi16(g, _mm_set1_epi16(wg))),
                                      _mm_add_epi16(_mm_mullo_epi16(r, _mm_set1_epi16(wr)), _mm_set1_epi16(128)));
    return _mm_add_epi16(_mm_srai_epi16(sum, 8), _mm_set1_epi16(128));
}

// Eight U and eight V (in the low halves) from the means of each colour.
inline void Chroma8(__m128i b, __m128i g, __m128i r, __m128i& u, __m128i& v) {
    const __m128i uWords = ChromaWords(b, g, r, 112, -74, -38);
    const __m128i vWords = ChromaWords(b, g, r, -18, -94, 112);
    u = _mm_packus_epi16(uWords, uWords);
    v = _mm_packus_epi16(vWords, vWords);
}

void VectorI420Rows(const uint8_t* upper, const uint8_t* lower, size_t pixels, uint8_t* lumaUpper,
                    uint8_t* lumaLower, uint8_t* u, uint8_t* v) {
    const YuvConstants c = MakeYuvConstants();
    const __m128i two = _mm_set1_epi16(2);
    size_t x = 0;
    for (; x + 16 <= pixels; x += 16, upper += 48, lower += 48) {
        const Colours16 a = LoadColours16(upper, c);
        const Colours16 b = LoadColours16(lower, c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lumaUpper + x), Luma16(a));
        if (lumaLower) _mm_storeu_si128(reinterpret_cast<__m128i*>(lumaLower + x), Luma16(b));
        // Neighbours summed across by phaddw, the two rows added, the mean rounded.
        const auto mean = [&](const __m128i* top, const __m128i* bottom) {
            const __m128i sum = _mm_add_epi16(_mm_hadd_epi16(top[0], top[1]), _mm_hadd_epi16(bottom[0], bottom[1]));
            return _mm_srli_epi16(_mm_add_epi16(sum, two), 2);
        };
        __m128i us, vs;
        Chroma8(mean(a.b, b.b), mean(a.g, b.g), mean(a.r, b.r), us, vs);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u + x / 2), us);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v + x / 2), vs);
    }
    GenericI420Rows(upper, lower, pixels - x, lumaUpper + x, lumaLower ? lumaLower + x : nullptr, u + x / 2,
                    v + x / 2);
}

void VectorYuy2Row(const uint8_t* p, size_t pixels, uint8_t* out) {
    const YuvConstants c = MakeYuvConstants();
    const __m128i one = _mm_set1_epi16(1);
    size_t x = 0;
    for (; x + 16 <= pixels; x += 16, p += 48, out += 32) {
        const Colours16 a = LoadColours16(p, c);
        const auto mean = [&](const __m128i* pair) {
            return _mm_srli_epi16(_mm_add_epi16(_mm_hadd_epi16(pair[0], pair[1]), one), 1);
        };
        __m128i us, vs;
        Chroma8(mean(a.b), mean(a.g), mean(a.r), us, vs);
        const __m128i luma = Luma16(a);
        const __m128i chroma = _mm_unpacklo_epi8(us, vs);  // u0 v0 u1 v1 ...
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(luma, chroma));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(luma, chroma));
    }
    GenericYuy2Row(p, pixels - x, out);
}

}  // namespace

extern const PixelKernels QV_KERNEL_TABLE;
const PixelKernels QV_KERNEL_TABLE = {
    VectorBytesToIntermediate, VectorBytesToBytes,    VectorIntermediateToBytes,
    QV_COMBINE_BYTES,          QV_COMBINE_INTERMEDIATES, VectorGrey,
    VectorI420Rows,            VectorYuy2Row,
};

}  // namespace qv
