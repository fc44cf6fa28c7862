/*
 * Settles which vector level the picture loops run at. The machine is probed once, on first use,
 * and the answer is kept; a separate atomic limit, which starts at the highest level, can lower it
 * at run time. The active level is the smaller of the two, so the comparison depends on SimdLevel
 * being declared from weakest to strongest.
 */
#include "core/image/simd_features.h"

#include <atomic>

#if defined(QV_X86_KERNELS)
#include <cpuid.h>
#endif

namespace qv {

namespace {

#if defined(QV_X86_KERNELS)
// AVX2 needs the processor's flag and the operating system saving the wide
// registers (XCR0 bits 1 and 2), or the first AVX instruction faults.
SimdLevel Probe() {
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return SimdLevel::kBaseline;
    const bool ssse3 = (ecx & bit_SSSE3) != 0;
    const bool osxsave = (ecx & bit_OSXSAVE) != 0;
    const bool avx = (ecx & bit_AVX) != 0;
    bool avx2 = false;
    // OSXSAVE is tested before xgetbv runs, because that instruction itself faults without it. The
    // maximum leaf is checked because leaf 7 means nothing on processors that stop below it.
    if (osxsave && avx && __get_cpuid_max(0, nullptr) >= 7) {
        unsigned int xcr0Low = 0, xcr0High = 0;
        __asm__ volatile("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
        unsigned int a7 = 0, b7 = 0, c7 = 0, d7 = 0;
        __cpuid_count(7, 0, a7, b7, c7, d7);
        avx2 = (xcr0Low & 0x6) == 0x6 && (b7 & bit_AVX2) != 0;
    }
    if (avx2 && ssse3) return SimdLevel::kAvx2;
    if (ssse3) return SimdLevel::kSsse3;
    return SimdLevel::kBaseline;
}
#else
SimdLevel Probe() { return SimdLevel::kBaseline; }
#endif

SimdLevel Detected() {
    static const SimdLevel level = Probe();
    return level;
}

std::atomic<SimdLevel> g_limit{SimdLevel::kAvx2};

}  // namespace

SimdLevel DetectedSimdLevel() { return Detected(); }

SimdLevel ActiveSimdLevel() {
    const SimdLevel limit = g_limit.load(std::memory_order_relaxed);
    return limit < Detected() ? limit : Detected();
}

SimdLevel LimitSimdLevel(SimdLevel level) {
    // Returns the effective level, not the raw limit: with SSSE3 detected and the limit at AVX2,
    // the result is kSsse3, and passing that back restores the same active level.
    const SimdLevel previous = ActiveSimdLevel();
    g_limit.store(level, std::memory_order_relaxed);
    return previous;
}

const char* SimdLevelName(SimdLevel level) {
    switch (level) {
        case SimdLevel::kAvx2: return "AVX2";
        case SimdLevel::kSsse3: return "SSSE3";
        default:
#if defined(__x86_64__)
            return "SSE2";
#else
            return "plain";
#endif
    }
}

}  // namespace qv
