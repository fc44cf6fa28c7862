// The benchmarks' timer: the median milliseconds of one call of `body`, over
// at least five rounds and then more until `maxRounds` are done or `budget`
// has passed.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace qv::bench {

template <typename F>
double MedianMs(F&& body, size_t maxRounds, std::chrono::milliseconds budget = std::chrono::milliseconds::max()) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> times;
    const auto begin = Clock::now();
    while (times.size() < 5 || (times.size() < maxRounds && Clock::now() - begin < budget)) {
        const auto start = Clock::now();
        body();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace qv::bench
