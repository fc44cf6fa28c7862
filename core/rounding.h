// Floating-point values that become pixels or counts round to the nearest
// integer with ties to even.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace qv {

constexpr int32_t RoundHalfEven(double value) {
    if (!(value == value)) return 0;  // NaN
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    double floorValue = static_cast<double>(static_cast<int64_t>(value));
    if (floorValue > value) floorValue -= 1.0;
    const double fraction = value - floorValue;
    int64_t result = static_cast<int64_t>(floorValue);
    if (fraction > 0.5 || (fraction == 0.5 && (result % 2 != 0))) ++result;
    return static_cast<int32_t>(result);
}

}  // namespace qv
