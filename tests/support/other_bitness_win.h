// Whether this machine runs programs of the other bitness, and why not.
// A 64-bit test takes the answer the run decided once for 32-bit programs
// (QV_RUNS_32BIT and QV_RUNS_32BIT_REASON, exported by the Wine launcher,
// scripts/bitness.sh); a 32-bit test runs on a 64-bit Windows exactly when
// WoW64 carries it.
#pragma once

#include <windows.h>

#include <string>

namespace qv::test {

struct OtherBitness {
    bool known = false;  // false: run outside the launcher, no answer
    bool runs = false;
    std::string reason;
};

inline std::string EnvironmentText(const char* name) {
    char value[512] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof(value));
    return length > 0 && length < sizeof(value) ? std::string(value, length) : std::string();
}

inline OtherBitness OtherBitnessHere() {
    if constexpr (sizeof(void*) == 8) {
        const std::string runs = EnvironmentText("QV_RUNS_32BIT");
        if (runs != "0" && runs != "1") return {};
        return {true, runs == "1", EnvironmentText("QV_RUNS_32BIT_REASON")};
    } else {
        BOOL wow64 = FALSE;
        if (!IsWow64Process(GetCurrentProcess(), &wow64)) return {};
        return {true, wow64 != FALSE, wow64 ? "" : "a 32-bit Windows runs no 64-bit programs"};
    }
}

}  // namespace qv::test
