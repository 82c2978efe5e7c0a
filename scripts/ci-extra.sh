#!/usr/bin/env bash
# The checks beyond the ordinary test run, called by scripts/test.sh (sanitize under an Xvfb):
#   sanitize  the whole test suite once more, built with AddressSanitizer and
#             UndefinedBehaviorSanitizer, leaks included (build-asan/)
#   fuzz      each libFuzzer target for a bounded time, from the committed seeds (build-fuzz/)
# Any sanitizer report, test failure or fuzzer crash fails the stage.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/jobs.sh"

sanitize() {
    local build="${LANTERNFALL_ASAN_DIR:-$root/build-asan}"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLANTERNFALL_WERROR=ON -DLANTERNFALL_SANITIZE=ON \
        -DLANTERNFALL_TESTS=ON -DLANTERNFALL_BENCH=OFF >/dev/null
    cmake --build "$build" -j"$jobs"
    # Leaks are checked at every process exit; the suppressions cover system libraries only.
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
    export LSAN_OPTIONS="suppressions=$root/tests/reliability/lsan-system.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    # The browser tests drive the page, which no sanitizer reaches: they run in the web stage.
    # A failing test gets one more try, as in the test run's other stages: the sound tests
    # count samples and milliseconds, which a starved output on a loaded runner drops.
    (cd "$build" && ctest --output-on-failure -j"$jobs" --timeout 900 -LE web --repeat until-pass:2)
}

# run_fuzzer NAME CORPUS [EXTRA_SEED_DIR]: runs one fuzzer for LANTERNFALL_FUZZ_SECONDS (60)
# on a scratch copy of its committed seeds, and prints its executions and coverage.
run_fuzzer() {
    local build="$1" name="$2" seeds="$3" extra="${4:-}"
    local work
    work="$(mktemp -d)"
    cp -r "$seeds" "$work/corpus"
    local dirs=("$work/corpus")
    [ -n "$extra" ] && [ -d "$extra" ] && dirs+=("$extra")
    local status=0
    (cd "$work" && "$build/fuzz/$name" -max_total_time="${LANTERNFALL_FUZZ_SECONDS:-60}" \
        -print_final_stats=1 -rss_limit_mb=2048 -timeout=20 "${dirs[@]}" >"$work/log" 2>&1) ||
        status=$?
    # The decoders' own warning lines are expected noise; the fuzzer's lines are kept.
    echo "-- $name"
    grep -v -e '^libpng ' "$work/log" | grep -E '^(#[0-9]+[[:space:]]+(INITED|DONE)|stat::|Done )' || true
    if [ "$status" -ne 0 ]; then
        echo "$name failed with status $status:" >&2
        grep -v -e '^libpng ' "$work/log" | tail -60 >&2
        ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* 2>/dev/null >&2 || true
        return "$status"
    fi
    rm -rf "$work"
}

fuzz() {
    local build="${LANTERNFALL_FUZZ_DIR:-$root/build-fuzz}"
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLANTERNFALL_WERROR=ON \
        -DLANTERNFALL_FUZZ=ON -DLANTERNFALL_TESTS=OFF -DLANTERNFALL_BENCH=OFF >/dev/null
    cmake --build "$build" -j"$jobs" --target png_decode_fuzzer mp3_stream_fuzzer
    export ASAN_OPTIONS="detect_leaks=1"
    # The picture test suite, where present, serves as extra seeds; it is never copied.
    run_fuzzer "$build" png_decode_fuzzer "$root/fuzz/corpus/png" "$root/../shared/pngsuite"
    run_fuzzer "$build" mp3_stream_fuzzer "$root/fuzz/corpus/mp3"
}

case "${1:-}" in
sanitize) sanitize ;;
fuzz) fuzz ;;
*)
    echo "usage: scripts/ci-extra.sh sanitize|fuzz" >&2
    exit 2
    ;;
esac
