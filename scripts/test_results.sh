# Sourced by scripts/test.sh: runs each pass's ctest, keeps what it gave and
# prints one summary at the end, so that nothing that failed, was skipped or
# did not run is lost in the middle of a long log.
#
# A pass ends as passed, failed or NOT RUN (with the reason). A test counts
# as passed, failed (also a timeout, a crash, and a test that should have
# run and did not: a missing program, a failed fixture) or skipped (the test
# said why itself, through GTEST_SKIP). A pass that failed outside its
# tests (a build, a test program that lists no tests) counts as one failed
# test, so that a red run never ends in "0 failed". A passing test that
# prints a line "NOT RUN: WHAT" names a part of it this platform cannot
# show; the summary lists those too.

QV_RESULTS=${QV_RESULTS:-build/test-results}
qv_passes=()
declare -A qv_state qv_reason qv_counts
qv_passed=0 qv_failed=0 qv_skipped=0
qv_failed_tests=()
qv_skipped_tests=()
qv_not_run_parts=()
qv_notes=()

# pass_result NAME passed|failed|not-run [REASON]
pass_result() {
    local name=$1 state=$2 reason=${3:-}
    [ -n "${qv_state[$name]+set}" ] || qv_passes+=("$name")
    # A pass that failed stays failed, and gathers every reason.
    if [ "${qv_state[$name]:-}" = failed ]; then
        [ "$state" = failed ] && qv_reason[$name]="${qv_reason[$name]}; $reason"
        return 0
    fi
    qv_state[$name]=$state
    qv_reason[$name]=$reason
}

# pass_failed_outside NAME REASON: a pass failed without a test to show it.
pass_failed_outside() {
    pass_result "$1" failed "$2"
    qv_failed=$((qv_failed + 1))
    qv_failed_tests+=("$1: $2")
}

# A note printed with the summary (what this machine changes in a pass).
pass_note() { qv_notes+=("$1"); }

# The skip reasons in a ctest LastTest.log: "NAME<TAB>REASON" for each test
# whose output has GoogleTest's "Skipped" followed by the message.
skip_reasons() {
    awk '
        { sub(/\r$/, "") }  # Windows programs end their lines with CR LF
        /^[0-9]+\/[0-9]+ Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); inside = 0; next }
        /^Output:$/ { output = 1; next }
        /^<end of output>$/ { output = 0; inside = 0; next }
        output && /: Skipped$/ { inside = 1; reason = ""; next }
        output && inside {
            if ($0 == "" || $0 ~ /^\[  SKIPPED \]/) { if (reason != "") print name "\t" reason; inside = 0; next }
            reason = reason (reason == "" ? "" : " ") $0
        }' "$1"
}

# The parts of passing tests that this platform cannot show, in a ctest
# LastTest.log: "NAME<TAB>WHAT" for each line "NOT RUN: WHAT" a test printed.
not_run_parts() {
    awk '
        { sub(/\r$/, "") }
        /^[0-9]+\/[0-9]+ Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); next }
        /^Output:$/ { output = 1; next }
        /^<end of output>$/ { output = 0; next }
        output && /^NOT RUN: / { print name "\t" substr($0, 10) }' "$1"
}

# judge_ctest NAME STATUS LOG LASTTEST BUILD_DIR: the counts, the failed and
# skipped tests and the pass's state from ctest's console log (one line per
# test), its LastTest.log (the skip reasons) and the GoogleTest discovery
# files under BUILD_DIR (none looked at when it is empty).
judge_ctest() {
    local name=$1 status=$2 log=$3 last=$4 build=$5
    local passed=0 failed=0 skipped=0 disabled=0 line test state
    declare -A reasons=()
    if [ -f "$last" ]; then
        while IFS=$'\t' read -r test state; do reasons[$test]=$state; done < <(skip_reasons "$last")
        while IFS=$'\t' read -r test state; do qv_not_run_parts+=("$name: $test: $state"); done < <(not_run_parts "$last")
    fi
    while IFS=$'\t' read -r test state; do
        case $state in
            Passed) passed=$((passed + 1)) ;;
            Skipped)
                skipped=$((skipped + 1))
                qv_skipped_tests+=("$name: $test: ${reasons[$test]:-the test gave no reason}") ;;
            "Not Run (Disabled)")
                skipped=$((skipped + 1))
                disabled=$((disabled + 1))
                qv_skipped_tests+=("$name: $test: disabled") ;;
            *)
                failed=$((failed + 1))
                qv_failed_tests+=("$name: $test ($state)") ;;
        esac
    done < <(awk '
        /^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: / {
            line = $0
            sub(/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: /, "", line)
            sub(/ +[0-9.]+ sec$/, "", line)
            # The name may hold spaces and dots (the text of a parameter); ctest
            # pads it with dots up to the state, which ends the line.
            if (index(line, "***")) {
                test = substr(line, 1, index(line, "***") - 1)
                state = substr(line, index(line, "***") + 3)
            } else if (line ~ / Passed$/) {
                test = substr(line, 1, length(line) - 6)
                state = "Passed"
            } else {
                test = line
                state = "unknown"
            }
            sub(/[ .]+$/, "", test)
            print test "\t" state
        }' "$log")
    qv_passed=$((qv_passed + passed))
    qv_failed=$((qv_failed + failed))
    qv_skipped=$((qv_skipped + skipped))
    qv_counts[$name]="$passed passed, $failed failed, $skipped skipped"

    # ctest's own count (disabled tests left out) must be what was read here.
    local ran
    ran=$(sed -n 's/^[0-9]*% tests passed, [0-9]* tests\{0,1\} failed out of \([0-9]*\)$/\1/p' "$log" | tail -n 1)
    if [ -n "$ran" ] && [ "$ran" -ne $((passed + failed + skipped - disabled)) ]; then
        pass_failed_outside "$name" "ctest ran $ran tests, the summary read $((passed + failed + skipped - disabled))"
    fi

    # A test program whose listing failed takes its tests away; ctest then
    # runs none of them, or (when the program lists nothing) quietly fewer.
    local listing=
    if grep -q 'Error running test executable' "$log"; then
        listing=$(awk '/Error running test executable/ { want = 1 }
                       want && /^ *Path: / { sub(/'"'"'$/, ""); n = split($0, w, /[ \/\\]/); printf "%s ", w[n]; want = 0 }' "$log")
        listing=${listing% }
        pass_failed_outside "$name" "the test listing failed: ${listing:-see the log}"
    fi
    if grep -q 'No tests were found' "$log"; then pass_failed_outside "$name" "no tests were found"; fi
    local empty=()
    if [ -n "$build" ] && [ -d "$build" ]; then
        while IFS= read -r line; do empty+=("$(basename "$line" | sed 's/\[[0-9]*\]_tests\.cmake$//')"); done < <(
            find "$build" -name '*_tests.cmake' 2>/dev/null | while IFS= read -r file; do
                grep -q 'add_test' "$file" || echo "$file"
            done)
    fi
    [ ${#empty[@]} -eq 0 ] || pass_failed_outside "$name" "programs that list no tests: ${empty[*]}"

    if [ "$failed" -gt 0 ]; then
        pass_result "$name" failed "$failed tests failed"
    elif [ "$status" -ne 0 ] && [ "${qv_state[$name]:-}" != failed ]; then
        pass_failed_outside "$name" "ctest ended with status $status"
    else
        pass_result "$name" passed
    fi
}

# ctest_pass NAME PRESET BUILD_DIR DISCOVERY [CTEST OPTIONS...]: runs the
# tests of a preset; an empty selection is an error, not a green pass. With
# DISCOVERY "check", a test program that lists no tests fails the pass.
ctest_pass() {
    local name=$1 preset=$2 build=$3 discovery=$4
    shift 4
    mkdir -p "$QV_RESULTS"
    local log=$QV_RESULTS/$name.log last=$QV_RESULTS/$name.last.log
    rm -f "$last"
    ctest --preset "$preset" --no-tests=error "$@" 2>&1 | tee "$log"
    local status=${PIPESTATUS[0]}
    cp "$build/Testing/Temporary/LastTest.log" "$last" 2>/dev/null || true
    judge_ctest "$name" "$status" "$log" "$last" "$([ "$discovery" = check ] && echo "$build")"
}

# judge_release STATUS LOG: the release pass from tests/release/release_test.sh's
# output: its closing counts, and its "release: ..." lines as the failures.
judge_release() {
    local status=$1 log=$2 counts passed failed skipped line
    counts=$(grep -E '^release: [0-9]+ passed, [0-9]+ failed, [0-9]+ skipped$' "$log" | tail -n 1)
    if [ -z "$counts" ]; then
        pass_failed_outside release "release_test.sh ended (status $status) without its counts"
        return 0
    fi
    read -r passed failed skipped < <(echo "$counts" | sed -E 's/^release: ([0-9]+) passed, ([0-9]+) failed, ([0-9]+) skipped$/\1 \2 \3/')
    qv_passed=$((qv_passed + passed))
    qv_failed=$((qv_failed + failed))
    qv_skipped=$((qv_skipped + skipped))
    qv_counts[release]="$passed passed, $failed failed, $skipped skipped"
    while IFS= read -r line; do qv_failed_tests+=("release: ${line#release: }"); done < <(
        grep '^release: ' "$log" | grep -vE '^release: [0-9]+ passed, ')
    while IFS= read -r line; do qv_failed_tests+=("release: ${line#\[  FAILED  \] }"); done < <(
        tr -d '\r' < "$log" | grep -E '^\[  FAILED  \] .* \([0-9]+ ms\)$')
    if [ "$failed" -gt 0 ]; then
        pass_result release failed "$failed tests failed"
    elif [ "$status" -ne 0 ]; then
        pass_failed_outside release "release_test.sh ended with status $status"
    else
        pass_result release passed
    fi
}

# Prints the summary; its status is the run's: 0 when no pass failed.
print_summary() {
    local name state status=0 entry
    echo
    echo "== summary"
    for name in "${qv_passes[@]}"; do
        state=${qv_state[$name]}
        case $state in
            passed) printf '%-12s passed' "$name" ;;
            failed) printf '%-12s FAILED: %s' "$name" "${qv_reason[$name]}"; status=1 ;;
            not-run) printf '%-12s NOT RUN: %s' "$name" "${qv_reason[$name]}" ;;
        esac
        [ -n "${qv_counts[$name]:-}" ] && printf ' (%s)' "${qv_counts[$name]}"
        echo
    done
    for entry in "${qv_notes[@]}"; do echo "note: $entry"; done
    if [ ${#qv_failed_tests[@]} -gt 0 ]; then
        echo "failed:"
        for entry in "${qv_failed_tests[@]}"; do echo "  $entry"; done
    fi
    if [ ${#qv_skipped_tests[@]} -gt 0 ]; then
        echo "skipped:"
        for entry in "${qv_skipped_tests[@]}"; do echo "  $entry"; done
    fi
    if [ ${#qv_not_run_parts[@]} -gt 0 ]; then
        echo "NOT RUN (parts of passing tests this platform cannot show):"
        for entry in "${qv_not_run_parts[@]}"; do echo "  $entry"; done
    fi
    echo "$qv_passed passed, $qv_failed failed, $qv_skipped skipped"
    return "$status"
}
