#!/usr/bin/env bash
# Builds everything and runs every test, pass by pass: the portable tests
# natively, the same under AddressSanitizer/UndefinedBehaviorSanitizer, the
# fuzz targets briefly, the Windows tests under Wine in a new prefix for the
# x86_64 build and then the i686 one, and last the release packages. A
# failing pass does not stop the others; the end is one summary (each pass
# passed, failed or NOT RUN with its reason, the failed and the skipped tests
# with their reasons) and the line "N passed, N failed, N skipped". The exit
# status is 0 only when no pass failed; a pass this machine cannot run (no
# 32-bit programs) is NOT RUN and fails nothing.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

source scripts/test_results.sh
source scripts/wine_prefix.sh
source scripts/bitness.sh
rm -rf "$QV_RESULTS"
mkdir -p "$QV_RESULTS"

step() { echo; echo "== $1 ($(date +%T))"; }

all_passes=(native sanitizers fuzz win64-wine i686-wine release)
if ! bash scripts/setup.sh; then
    for pass in "${all_passes[@]}"; do pass_failed_outside "$pass" "scripts/setup.sh failed"; done
    print_summary
    exit 1
fi

# Whether 32-bit programs run here is decided once, for every test of the run.
decide_32bit
if [ "$QV_RUNS_32BIT" = 1 ]; then
    step "32-bit programs run on this machine"
else
    step "32-bit programs do not run on this machine: $QV_RUNS_32BIT_REASON"
fi

# build PRESET: configures and builds one preset; false when either fails.
build() {
    cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs"
}

step "native build and tests"
if build native; then
    ctest_pass native native build/native check -j "$jobs" -E '^fuzz_'
    step "fuzz targets"
    ctest_pass fuzz native build/native none -j "$jobs" -R '^fuzz_'
else
    pass_failed_outside native "the build failed"
    pass_failed_outside fuzz "the native build (which builds the fuzz targets) failed"
fi

step "native tests under the sanitizers"
if build native-asan; then
    ctest_pass sanitizers native-asan build/native-asan check -j "$jobs"
else
    pass_failed_outside sanitizers "the build failed"
fi

step "Windows x86_64 build"
build win64 || pass_failed_outside win64-wine "the build failed"
step "Windows i686 build"
build win32 || pass_failed_outside i686-wine "the build failed"

# Each Windows build's tests under Wine, one build after the other: both use
# the product's fixed names (the channel, the registered filters), which two
# runs at once would share. Each has a new prefix of its own (64-bit, which
# runs 32-bit programs too); the launcher makes it and starts Xvfb for it.
running_prefix=
trap '[ -z "$running_prefix" ] || { stop_wine "$running_prefix"; stop_wine "$running_prefix-stock"; }' EXIT
wine_tests() {
    local pass=$1 preset=$2
    step "Windows tests under Wine ($preset)"
    local prefix=$PWD/build/$preset/wineprefix
    export QV_WINEPREFIX=$prefix
    # The tests of files as a stock Windows opens them have a prefix of their own beside it.
    fresh_prefix "$prefix"
    fresh_prefix "$prefix-stock"
    running_prefix=$prefix
    # Each test runs once: a failure fails the run. The tests wait for
    # conditions, not for clocks, so a slow machine makes them slower, not red.
    ctest_pass "$pass" "$preset" "build/$preset" check -j "$jobs" --output-on-failure
    stop_wine "$prefix"
    stop_wine "$prefix-stock"
    running_prefix=
}
[ "${qv_state[win64-wine]:-}" = failed ] || wine_tests win64-wine win64
if [ "$QV_RUNS_32BIT" = 1 ]; then
    [ "${qv_state[i686-wine]:-}" = failed ] || wine_tests i686-wine win32
else
    # The i686 programs run on Wine's 32-bit loader, a 32-bit Linux program.
    pass_result i686-wine not-run "$QV_RUNS_32BIT_REASON"
    pass_note "win64-wine: the 32-bit module's registration is expected to fail and to be reported so (BothModules): $QV_RUNS_32BIT_REASON"
fi

step "release packages"
release_log=$QV_RESULTS/release.log
if ! bash scripts/package.sh; then
    pass_failed_outside release "scripts/package.sh failed"
else
    bash tests/release/release_test.sh 2>&1 | tee "$release_log"
    release_status=${PIPESTATUS[0]}
    judge_release "$release_status" "$release_log"
fi

print_summary
