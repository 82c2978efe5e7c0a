# Sourced by the scripts: the one rule for how many jobs a build or a test run takes. Sets
# `build_jobs` to the machine's cores and `jobs` (test runs, and the builds that run beside
# tests) to at most 2: CI's runners may have two, and the tests that count samples and
# milliseconds want no more beside them. $LANTERNFALL_JOBS, when set, is both.
build_jobs="${LANTERNFALL_JOBS:-$(nproc)}"
jobs="$build_jobs"
if [ -z "${LANTERNFALL_JOBS:-}" ] && [ "$jobs" -gt 2 ]; then
    jobs=2
fi
