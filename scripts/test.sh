#!/usr/bin/env bash
# Builds everything and runs every test: the portable tests natively (plain
# and under AddressSanitizer/UndefinedBehaviorSanitizer), the Windows tests
# under Wine in a new prefix, for the x86_64 build and then the i686 one.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/setup.sh

step() { echo; echo "== $1 ($(date +%T))"; }

step "native build and tests"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs"

step "native tests under the sanitizers"
cmake --preset native-asan >/dev/null
cmake --build --preset native-asan -j "$jobs"
ctest --preset native-asan -j "$jobs"

step "Windows x86_64 build"
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$jobs"

step "Windows i686 build"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"

# Each Windows build's tests under Wine, one build after the other: both use
# the product's fixed names (the channel, the registered filters), which two
# runs at once would share. Each has a new prefix of its own (64-bit, which
# runs 32-bit programs too); the launcher makes it and starts Xvfb for it.
status=0
source scripts/wine_prefix.sh
running_prefix=
trap '[ -z "$running_prefix" ] || { stop_wine "$running_prefix"; stop_wine "$running_prefix-stock"; }' EXIT
wine_tests() {
    local preset=$1
    step "Windows tests under Wine ($preset)"
    local prefix=$PWD/build/$preset/wineprefix
    export QV_WINEPREFIX=$prefix
    # The tests of files as a stock Windows opens them have a prefix of their own beside it.
    fresh_prefix "$prefix"
    fresh_prefix "$prefix-stock"
    running_prefix=$prefix
    # Each test runs once: a failure fails the run. The tests wait for
    # conditions, not for clocks, so a slow machine makes them slower, not red.
    # Every failure is printed again at the end, so that none is lost in the log.
    local log=build/$preset/wine-tests.log
    ctest --preset "$preset" -j "$jobs" --output-on-failure 2>&1 | tee "$log" || status=1
    if grep -qE '\*\*\*(Failed|Timeout|Exception)' "$log"; then
        step "Windows tests ($preset) that failed"
        awk '/Test +#[0-9]+: .*\*\*\*/ {show = 1} /^ *Start +[0-9]+:/ {show = 0} show' "$log"
    fi
    stop_wine "$prefix"
    stop_wine "$prefix-stock"
    running_prefix=
}
wine_tests win64
# The i686 programs run on Wine's 32-bit loader, a 32-bit Linux program:
# a kernel without IA-32 emulation refuses it, and there is nothing to test.
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
    wine_tests win32
else
    step "Windows tests under Wine (win32) NOT RUN: this machine cannot run 32-bit programs"
    /usr/lib/wine/wine --version 2>&1 | tail -1 || true
fi

step "release packages"
bash scripts/package.sh || status=1
bash tests/release/release_test.sh || status=1
exit "$status"
