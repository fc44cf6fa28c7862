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
// windows of up to 2 x `pairs` taps.
template <int kStep, typename In>
inline __m256i TwoPixelSums(const uint8_t* bytes, const int32_t* first, const int16_t* weights, int pairs,
                            __m256i shuffle, __m256i sums) {
    constexpr size_t kPairBytes = 2 * kStep * sizeof(In);
    const uint8_t* p0 = bytes + static_cast<size_t>(first[0]) * kStep * sizeof(In);
    const uint8_t* p1 = bytes + static_cast<size_t>(first[1]) * kStep * sizeof(In);
    for (int k = 0; k < pairs; ++k) {
        const __m256i v = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p0 + k * kPairBytes))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1 + k * kPairBytes)), 1);
        const __m256i w = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + k * 8))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + pairs * 8 + k * 8)), 1);
        sums = _mm256_add_epi32(sums, _mm256_madd_epi16(_mm256_shuffle_epi8(v, shuffle), w));
    }
    return sums;
}

// Four output pixels per step: two registers of two, packed together and
// written as 12 contiguous bytes or 24 contiguous intermediates. Returns how
// many outputs it wrote; every load stays inside `readable`. kPairs 0 takes
// the count of pairs from the taps at run time.
template <int kPairs, int kStep, typename In, typename Out, int kShift>
int32_t PairRowFourByFour(const uint8_t* bytes, size_t readable, Out* target, const RowTaps& taps) {
    constexpr size_t kPairBytes = 2 * kStep * sizeof(In);
    const int pairs = kPairs > 0 ? kPairs : taps.pairs;
    // The outputs before the first one whose loads would leave the row; the
    // rest go through the caller's loops. `reach` never decreases, so this
    // is found from the end in a few steps.
    const size_t windowBytes = static_cast<size_t>(pairs - 1) * kPairBytes + 16;
    int32_t safe = taps.outputs;
    while (safe > 0 && static_cast<size_t>(taps.reach[safe - 1]) * kStep * sizeof(In) + windowBytes > readable) --safe;
    const __m256i shuffle = _mm256_broadcastsi128_si256(PairShuffle<In, kStep>());
    const __m256i round = _mm256_set1_epi32(1 << (kShift - 1));
    // Words b g r 0 of four pixels -> b g r b g r of two per half.
    const __m256i compactWords = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -128, -128, -128, -128, 0, 1, 2,
                                                  3, 4, 5, 8, 9, 10, 11, 12, 13, -128, -128, -128, -128);
    const __m128i compactBytes = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128);
    const int16_t* weights = taps.pairWeights;
    int32_t i = 0;
    for (; i + 4 <= safe; i += 4, weights += 32 * pairs) {
        const __m256i a = TwoPixelSums<kStep, In>(bytes, taps.first + i, weights, pairs, shuffle, round);
        const __m256i b = TwoPixelSums<kStep, In>(bytes, taps.first + i + 2, weights + 16 * pairs, pairs, shuffle, round);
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

// Two groups of four outputs per step (see RowTaps): one 16-byte load per
// group, three shuffles pick the two taps of each colour, three pmaddwd
// weigh them. Pairs of groups that do not fit go through the plain loop.
// Returns how many outputs it wrote.
template <int kStep, typename Out, int kShift>
int32_t GroupedRow(const uint8_t* source, Out* target, const RowTaps& taps) {
    const __m256i round = _mm256_set1_epi32(1 << (kShift - 1));
    const uint8_t* lanes = taps.groupLanes;
    int32_t g = 0;
    for (; g + 2 <= taps.groups; g += 2, lanes += kGroupPairBytes) {
        const int32_t at0 = taps.groupAt[g];
        const int32_t at1 = taps.groupAt[g + 1];
        if ((at0 | at1) < 0) {
            FilterRowRange<kStep, uint8_t, Out, kShift>(source, target, taps, g * 4, g * 4 + 8);
            continue;
        }
        const __m256i v = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + at0))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + at1)), 1);
        const auto* l = reinterpret_cast<const __m256i*>(lanes);
        const auto sums = [&](int r) {
            const __m256i taps2 = _mm256_shuffle_epi8(v, _mm256_loadu_si256(l + r));
            return _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(taps2, _mm256_loadu_si256(l + 3 + r)), round),
                                     kShift);
        };
        // Per half: pairs 0-7, then 8-11 (twice): the group's 12 values in order.
        const __m256i first8 = _mm256_packs_epi32(sums(0), sums(1));
        const __m256i last4 = _mm256_packs_epi32(sums(2), sums(2));
        Out* out = target + static_cast<ptrdiff_t>(g) * 12;
        if constexpr (sizeof(Out) == 1) {
            const __m256i bytes = _mm256_packus_epi16(first8, last4);  // 12 bytes per half
            const __m128i high = _mm256_extracti128_si256(bytes, 1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 12), high);
            const uint32_t rest = static_cast<uint32_t>(_mm_extract_epi32(high, 2));
            std::memcpy(out + 20, &rest, 4);
        } else {
            // Each 16-byte store's spare half is overwritten by the next one.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(first8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm256_castsi256_si128(last4));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_extracti128_si256(first8, 1));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 20), _mm256_extracti128_si256(last4, 1));
        }
    }
    return g * 4;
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
    bool grouped = false;
    if constexpr (sizeof(In) == 1) grouped = taps.groups > 0 && taps.groupOutputs == 4 && taps.groupStep == kStep;
    if (grouped)
        i = GroupedRow<kStep, Out, kShift>(bytes, target, taps);
    else if (taps.pairs == 1)
        i = PairRowFourByFour<1, kStep, In, Out, kShift>(bytes, readable, target, taps);
    else if (taps.pairs == 2)
        i = PairRowFourByFour<2, kStep, In, Out, kShift>(bytes, readable, target, taps);
    else
        i = PairRowFourByFour<0, kStep, In, Out, kShift>(bytes, readable, target, taps);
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

// Nearest, a group of outputs per shuffle of one 16-byte load (see RowTaps),
// each written with a 16-byte store whose spare bytes the next one covers;
// the plain loop does the rest of the row.
template <int kStep>
void NearestGroupedRow(const uint8_t* source, size_t sourceBytes, uint8_t* target, const RowTaps& taps) {
    if (CopyIdentity<kStep>(source, target, taps)) return;
    int32_t done = 0;
    if (taps.groups > 0 && taps.groupStep == kStep) {
        const int32_t size = taps.groupOutputs;
        const size_t rowBytes = static_cast<size_t>(taps.outputs) * 3;
        const size_t groupBytes = static_cast<size_t>(size) * 3;
        // The groups whose 16-byte store stays inside the row.
        const size_t storable = rowBytes < 16 ? 0 : (rowBytes - 16) / groupBytes + 1;
        const int32_t groups =
            static_cast<int32_t>(storable < static_cast<size_t>(taps.groups) ? storable : taps.groups);
        const int32_t* at = taps.groupAt;
        const uint8_t* masks = taps.groupLanes;
        uint8_t* out = target;
        int32_t g = 0;
#if defined(__AVX2__)
        for (; g + 2 <= groups; g += 2, masks += 32, out += 2 * groupBytes) {
            if ((at[g] | at[g + 1]) < 0) {
                NearestRange<kStep>(source, sourceBytes, target, taps, g * size, g * size + 2 * size);
                continue;
            }
            const __m256i pixels = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + at[g]))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + at[g + 1])), 1);
            const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(masks));
            const __m256i picked = _mm256_shuffle_epi8(pixels, mask);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(picked));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + groupBytes), _mm256_extracti128_si256(picked, 1));
        }
#endif
        for (; g < groups; ++g, masks += 16, out += groupBytes) {
            if (at[g] < 0) {
                NearestRange<kStep>(source, sourceBytes, target, taps, g * size, g * size + size);
                continue;
            }
            const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + at[g]));
            const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(pixels, mask));
        }
        done = groups * size;
    }
    NearestRange<kStep>(source, sourceBytes, target, taps, done, taps.outputs);
}

void VectorNearestRow(const uint8_t* source, size_t sourceBytes, int32_t step, uint8_t* target, const RowTaps& taps) {
    if (step == 4)
        NearestGroupedRow<4>(source, sourceBytes, target, taps);
    else
        NearestGroupedRow<3>(source, sourceBytes, target, taps);
}

#if defined(__AVX2__)
// Sixteen elements of a row as 16-bit numbers.
inline __m256i LoadSixteen(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
inline __m256i LoadSixteen(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// Two rows, the common case of enlarging: 32 elements per step with the
// weights in a register throughout. Returns how many elements it wrote.
template <typename In, typename Out, int kShift>
size_t CombineTwoRows(const In* a, const In* b, const int16_t* weights, size_t length, Out* target) {
    const __m256i round = _mm256_set1_epi32(1 << (kShift - 1));
    const uint32_t wa = static_cast<uint16_t>(weights[0]);
    const uint32_t wb = static_cast<uint16_t>(weights[1]);
    const __m256i w = _mm256_set1_epi32(static_cast<int32_t>(wa | (wb << 16)));
    // Sixteen elements of each row into their 16 sums, in order.
    const auto blend = [&](__m256i x, __m256i y) {
        const __m256i low = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(x, y), w), round);
        const __m256i high = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(x, y), w), round);
        return _mm256_packs_epi32(_mm256_srai_epi32(low, kShift), _mm256_srai_epi32(high, kShift));
    };
    size_t x = 0;
    for (; x + 32 <= length; x += 32) {
        const __m256i first = blend(LoadSixteen(a + x), LoadSixteen(b + x));
        const __m256i second = blend(LoadSixteen(a + x + 16), LoadSixteen(b + x + 16));
        if constexpr (sizeof(Out) == 1) {
            // packus interleaves the halves: (0-7, 16-23 | 8-15, 24-31).
            const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + x), bytes);
        } else {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + x), first);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + x + 16), second);
        }
    }
    return x;
}

// Rows two at a time: their elements interleaved, one pmaddwd weighs both
// and adds them in 32 bits, as the plain loop does. The sums of sixteen
// elements stay in registers over all taps.
template <typename In, typename Out, int kShift>
void CombineRowsWide(const In* const* rows, const int16_t* weights, int32_t taps, size_t length, Out* target,
                     int32_t* sums) {
    const __m256i round = _mm256_set1_epi32(1 << (kShift - 1));
    size_t x = taps == 2 ? CombineTwoRows<In, Out, kShift>(rows[0], rows[1], weights, length, target) : 0;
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

// YUV. A step takes sixteen pixels (SSSE3) or thirty-two (AVX2, two 128-bit
// lanes of sixteen) from a row, as four chunks of four pixels in the low 12
// bytes of each lane. pmaddubsw does the fixed-point sums on bytes:
// - luma from each pixel spread to b g r g, weighed 25 67 | 66 62 (green's
//   129 split so that no pair sum saturates: at most 128 x 255), phaddw
//   adding the two halves with wrap-around into the exact total below 65,536;
// - I420 chroma: each 2 x 2 block's colours spread to b0 b1 g0 g1 r0 r1 and
//   summed by weights of one, the two rows added, pmulhrsw by 2^13 giving the
//   rounded mean (s + 2) >> 2; YUY2 chroma: pavgb of neighbours, which is the
//   rounded mean (a + b + 1) >> 1 of the plain loop;
// - U and V from the means as bytes b g r x weighed 112 -74 | -38 0 and
//   -18 -94 | 112 0, totals within +-28,560, biased by 0x8080 (the rounding
//   128 and the offset 128 x 256) and shifted down logically.
// Every result equals the plain loop's.

// The 128-bit and 256-bit forms of the same operations, so that the steps
// are written once; a 256-bit step is two 128-bit ones side by side, pixels
// 0-15 in the low lane and 16-31 in the high one.
struct YuvLanes128 {
    using V = __m128i;
    static constexpr size_t kPixels = 16;
    static V Repeat(const int8_t* bytes) { return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes)); }
    static V Words(int16_t value) { return _mm_set1_epi16(value); }
    // Chunk k (0-3) of a step: pixels 4k to 4k + 3, its 12 bytes at the start.
    static V Chunk(const uint8_t* p, int k) {
        return k < 3 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12 * k))
                     : _mm_srli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), 4);
    }
    static V Shuffle(V a, V mask) { return _mm_shuffle_epi8(a, mask); }
    static V MaddBytes(V bytes, V weights) { return _mm_maddubs_epi16(bytes, weights); }
    static V AddPairs(V a, V b) { return _mm_hadd_epi16(a, b); }
    static V Add(V a, V b) { return _mm_add_epi16(a, b); }
    static V MulRound(V a, V b) { return _mm_mulhrs_epi16(a, b); }
    static V High(V a) { return _mm_srli_epi16(a, 8); }
    static V Pack(V a, V b) { return _mm_packus_epi16(a, b); }
    static V Mean(V a, V b) { return _mm_avg_epu8(a, b); }
    static V And(V a, V b) { return _mm_and_si128(a, b); }
    static V Or(V a, V b) { return _mm_or_si128(a, b); }
    // The even and the odd 4-byte groups of a then b.
    static V Evens(V a, V b) {
        return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
    }
    static V Odds(V a, V b) {
        return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
    }
    static void Store(uint8_t* target, V a) { _mm_storeu_si128(reinterpret_cast<__m128i*>(target), a); }
    // Eight U then eight V.
    static void StoreChroma(V uv, uint8_t* u, uint8_t* v) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u), uv);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v), _mm_srli_si128(uv, 8));
    }
    // Sixteen luma bytes and eight U V pairs as Y U Y V.
    static void StoreYuy2(V luma, V chroma, uint8_t* target) {
        Store(target, _mm_unpacklo_epi8(luma, chroma));
        Store(target + 16, _mm_unpackhi_epi8(luma, chroma));
    }
};

#if defined(__AVX2__)
struct YuvLanes256 {
    using V = __m256i;
    static constexpr size_t kPixels = 32;
    static V Repeat(const int8_t* bytes) { return _mm256_broadcastsi128_si256(YuvLanes128::Repeat(bytes)); }
    static V Words(int16_t value) { return _mm256_set1_epi16(value); }
    static V Join(const uint8_t* low, const uint8_t* high) {
        return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
    }
    // Chunk k: pixels 4k to 4k + 3 in the low lane, 16 + 4k to 19 + 4k in the high one.
    static V Chunk(const uint8_t* p, int k) {
        return k < 3 ? Join(p + 12 * k, p + 48 + 12 * k) : _mm256_srli_si256(Join(p + 32, p + 80), 4);
    }
    static V Shuffle(V a, V mask) { return _mm256_shuffle_epi8(a, mask); }
    static V MaddBytes(V bytes, V weights) { return _mm256_maddubs_epi16(bytes, weights); }
    static V AddPairs(V a, V b) { return _mm256_hadd_epi16(a, b); }
    static V Add(V a, V b) { return _mm256_add_epi16(a, b); }
    static V MulRound(V a, V b) { return _mm256_mulhrs_epi16(a, b); }
    static V High(V a) { return _mm256_srli_epi16(a, 8); }
    static V Pack(V a, V b) { return _mm256_packus_epi16(a, b); }
    static V Mean(V a, V b) { return _mm256_avg_epu8(a, b); }
    static V And(V a, V b) { return _mm256_and_si256(a, b); }
    static V Or(V a, V b) { return _mm256_or_si256(a, b); }
    static V Evens(V a, V b) {
        return _mm256_castps_si256(
            _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
    }
    static V Odds(V a, V b) {
        return _mm256_castps_si256(
            _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
    }
    static void Store(uint8_t* target, V a) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(target), a); }
    // Lanes (U 0-7, V 0-7 | U 8-15, V 8-15).
    static void StoreChroma(V uv, uint8_t* u, uint8_t* v) {
        const V ordered = _mm256_permute4x64_epi64(uv, _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(u), _mm256_castsi256_si128(ordered));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v), _mm256_extracti128_si256(ordered, 1));
    }
    static void StoreYuy2(V luma, V chroma, uint8_t* target) {
        const V low = _mm256_unpacklo_epi8(luma, chroma);   // pixels 0-7 | 16-23
        const V high = _mm256_unpackhi_epi8(luma, chroma);  // pixels 8-15 | 24-31
        Store(target, _mm256_permute2x128_si256(low, high, 0x20));
        Store(target + 32, _mm256_permute2x128_si256(low, high, 0x31));
    }
};
#endif

template <typename L>
struct YuvConstants {
    using V = typename L::V;
    V spread;        // 4 pixels -> b g r g each
    V lumaWeights;   // 25 67 66 62
    V lumaBias;      // rounding 128 + offset 16 x 256
    V blockSpread;   // 2 pairs of pixels -> b0 b1 g0 g1 r0 r1 0 0 each
    V ones;
    V quarter;       // 2^13: pmulhrsw by it is (s + 2) >> 2
    V uWeights;      // 112 -74 -38 0
    V vWeights;      // -18 -94 112 0
    V chromaBias;    // rounding 128 + offset 128 x 256
    V highBytes;

    YuvConstants() {
        alignas(16) int8_t spreadBytes[16], blockBytes[16], lumaBytes[16], uBytes[16], vBytes[16], oneBytes[16];
        constexpr int8_t kLuma[4] = {25, 67, 66, 62}, kU[4] = {112, -74, -38, 0}, kV[4] = {-18, -94, 112, 0};
        constexpr int8_t kColour[4] = {0, 1, 2, 1};
        for (int i = 0; i < 16; ++i) {
            spreadBytes[i] = static_cast<int8_t>(3 * (i / 4) + kColour[i % 4]);
            const int pair = i / 8, within = i % 8;  // within: colour * 2 + pixel
            blockBytes[i] = static_cast<int8_t>(within < 6 ? 6 * pair + 3 * (within % 2) + within / 2 : -128);
            lumaBytes[i] = kLuma[i % 4];
            uBytes[i] = kU[i % 4];
            vBytes[i] = kV[i % 4];
            oneBytes[i] = 1;
        }
        spread = L::Repeat(spreadBytes);
        lumaWeights = L::Repeat(lumaBytes);
        lumaBias = L::Words(128 + 16 * 256);
        blockSpread = L::Repeat(blockBytes);
        ones = L::Repeat(oneBytes);
        quarter = L::Words(1 << 13);
        uWeights = L::Repeat(uBytes);
        vWeights = L::Repeat(vBytes);
        chromaBias = L::Words(static_cast<int16_t>(0x8080));
        highBytes = L::Words(static_cast<int16_t>(0xFF00));
    }
};

// The luma bytes of a step from its chunks spread to b g r g.
template <typename L>
inline typename L::V LumaOfStep(const typename L::V* spread, const YuvConstants<L>& c) {
    const auto sums = [&](int k) { return L::MaddBytes(spread[k], c.lumaWeights); };
    return L::Pack(L::High(L::Add(L::AddPairs(sums(0), sums(1)), c.lumaBias)),
                   L::High(L::Add(L::AddPairs(sums(2), sums(3)), c.lumaBias)));
}

// U or V words (value in the high byte) of eight blocks per lane, from their
// mean colours as bytes b g r x, blocks 0-3 in `first` and 4-7 in `second`.
template <typename L>
inline typename L::V ChromaSums(typename L::V first, typename L::V second, typename L::V weights,
                                const YuvConstants<L>& c) {
    return L::Add(L::AddPairs(L::MaddBytes(first, weights), L::MaddBytes(second, weights)), c.chromaBias);
}

template <typename L>
size_t I420Steps(const uint8_t* upper, const uint8_t* lower, size_t x, size_t pixels, uint8_t* lumaUpper,
                 uint8_t* lumaLower, uint8_t* u, uint8_t* v) {
    using V = typename L::V;
    const YuvConstants<L> c;
    for (; x + L::kPixels <= pixels; x += L::kPixels) {
        const uint8_t* top = upper + 3 * x;
        const uint8_t* bottom = lower + 3 * x;
        V a[4], b[4], spread[4], means[4];
        for (int k = 0; k < 4; ++k) {
            a[k] = L::Chunk(top, k);
            b[k] = L::Chunk(bottom, k);
            spread[k] = L::Shuffle(a[k], c.spread);
        }
        L::Store(lumaUpper + x, LumaOfStep(spread, c));
        if (lumaLower) {
            for (int k = 0; k < 4; ++k) spread[k] = L::Shuffle(b[k], c.spread);
            L::Store(lumaLower + x, LumaOfStep(spread, c));
        }
        for (int k = 0; k < 4; ++k) {
            const V sums = L::Add(L::MaddBytes(L::Shuffle(a[k], c.blockSpread), c.ones),
                                  L::MaddBytes(L::Shuffle(b[k], c.blockSpread), c.ones));
            means[k] = L::MulRound(sums, c.quarter);
        }
        const V first = L::Pack(means[0], means[1]), second = L::Pack(means[2], means[3]);
        L::StoreChroma(L::Pack(L::High(ChromaSums(first, second, c.uWeights, c)),
                               L::High(ChromaSums(first, second, c.vWeights, c))),
                       u + x / 2, v + x / 2);
    }
    return x;
}

template <typename L>
size_t Yuy2Steps(const uint8_t* row, size_t x, size_t pixels, uint8_t* target) {
    using V = typename L::V;
    const YuvConstants<L> c;
    for (; x + L::kPixels <= pixels; x += L::kPixels) {
        V spread[4];
        for (int k = 0; k < 4; ++k) spread[k] = L::Shuffle(L::Chunk(row + 3 * x, k), c.spread);
        // Neighbours' means as b g r g: blocks 0-3 of each lane, then 4-7.
        const V first = L::Mean(L::Evens(spread[0], spread[1]), L::Odds(spread[0], spread[1]));
        const V second = L::Mean(L::Evens(spread[2], spread[3]), L::Odds(spread[2], spread[3]));
        const V chroma = L::Or(L::High(ChromaSums(first, second, c.uWeights, c)),
                               L::And(ChromaSums(first, second, c.vWeights, c), c.highBytes));  // U V pairs
        L::StoreYuy2(LumaOfStep(spread, c), chroma, target + 2 * x);
    }
    return x;
}

void VectorI420Rows(const uint8_t* upper, const uint8_t* lower, size_t pixels, uint8_t* lumaUpper,
                    uint8_t* lumaLower, uint8_t* u, uint8_t* v) {
    size_t x = 0;
#if defined(__AVX2__)
    x = I420Steps<YuvLanes256>(upper, lower, x, pixels, lumaUpper, lumaLower, u, v);
#endif
    x = I420Steps<YuvLanes128>(upper, lower, x, pixels, lumaUpper, lumaLower, u, v);
    GenericI420Rows(upper + 3 * x, lower + 3 * x, pixels - x, lumaUpper + x, lumaLower ? lumaLower + x : nullptr,
                    u + x / 2, v + x / 2);
}

void VectorYuy2Row(const uint8_t* p, size_t pixels, uint8_t* out) {
    size_t x = 0;
#if defined(__AVX2__)
    x = Yuy2Steps<YuvLanes256>(p, x, pixels, out);
#endif
    x = Yuy2Steps<YuvLanes128>(p, x, pixels, out);
    GenericYuy2Row(p + 3 * x, pixels - x, out + 2 * x);
}

}  // namespace

extern const PixelKernels QV_KERNEL_TABLE;
const PixelKernels QV_KERNEL_TABLE = {
    VectorBytesToIntermediate, VectorBytesToBytes,    VectorNearestRow, VectorIntermediateToBytes,
    QV_COMBINE_BYTES,          QV_COMBINE_INTERMEDIATES, VectorGrey,
    VectorI420Rows,            VectorYuy2Row,
};

}  // namespace qv
