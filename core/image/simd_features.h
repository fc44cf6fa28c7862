// Which vector instructions the picture loops use. One binary serves every
// x86-64 processor: the loops are built once for the x86-64 floor (SSE2, or
// plain code on other targets) and again for SSSE3 and AVX2, and the best
// set the processor and the operating system support is chosen at run time.
// Every set gives the same bytes as the baseline.
#pragma once

#include <cstdint>

namespace qv {

enum class SimdLevel : uint8_t { kBaseline, kSsse3, kAvx2 };

// The best level this build carries and this machine runs.
SimdLevel DetectedSimdLevel();

// The level the loops use now: the detected one unless lowered.
SimdLevel ActiveSimdLevel();

// Uses at most `level` from now on (never more than detected); returns the
// level that was active. For comparing the paths in tests and benchmarks.
SimdLevel LimitSimdLevel(SimdLevel level);

const char* SimdLevelName(SimdLevel level);

}  // namespace qv
