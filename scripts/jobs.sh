# Sourced by the scripts: the one rule for how many jobs a build or a test run takes. Sets
# `jobs` to $LANTERNFALL_JOBS when that is set, else to the machine's cores, at most 2: CI's
# runners may have two, and the tests that count samples and milliseconds want no more beside
# them.
jobs="${LANTERNFALL_JOBS:-$(nproc)}"
if [ -z "${LANTERNFALL_JOBS:-}" ] && [ "$jobs" -gt 2 ]; then
    jobs=2
fi
