#!/usr/bin/env bash
# Builds everything and runs every test: the portable tests natively (plain
# and under AddressSanitizer/UndefinedBehaviorSanitizer), the Windows tests
# under Wine in a new prefix, and the 32-bit build.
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

step "Windows tests under Wine"
# A new prefix for every run; the launcher makes it and starts Xvfb.
prefix=$PWD/build/win64/wineprefix
export QV_WINEPREFIX=$prefix
stop_wine() {
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
    if [ -f "$prefix.display" ]; then
        read -r pid _ < "$prefix.display" || true
        kill "$pid" 2>/dev/null || true
        rm -f "$prefix.display"
    fi
}
stop_wine
rm -rf "$prefix" "$prefix.lock"
trap stop_wine EXIT
# These tests drive real windows of other processes under Wine and Xvfb, where
# focus and timing are not fully ours: a test that fails is run once more, and
# every failed attempt is printed again at the end, so that it is never lost.
log=build/win64/wine-tests.log
status=0
ctest --preset win64 -j "$jobs" --output-on-failure --repeat until-pass:2 2>&1 | tee "$log" || status=$?
if grep -qE '\*\*\*(Failed|Timeout|Exception)' "$log"; then
    step "Windows tests that failed at least once"
    awk '/Test +#[0-9]+: .*\*\*\*/ {show = 1} /^ *Start +[0-9]+:/ {show = 0} show' "$log"
fi
exit "$status"

