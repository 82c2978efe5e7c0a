#!/usr/bin/env bash
# The renderer against the cores it is given: the heaviest 5 s of the show (28,000 to 33,000 ms,
# 301 frames, 800 x 600, 60 fps) on 1, 2, 4 and 8 cores through taskset, the whole show (5,881
# frames) on every core, and the start-up alone (8 frames, one for each drawing process), each
# as a YUV4MPEG2 stream to standard output into /dev/null. Every run prints its wall time, its
# CPU (user + sys of every process of the render), the ratio of wall time to CPU / cores (1.00
# is every core busy throughout) and the load average at its start; then each row's medians.
# With several renderers (a build before and after a change), each repetition runs them in
# turn, so that they meet the same load.
# Usage: bench/render/cores.sh [-n REPETITIONS] [-c "CORE COUNTS"] [RENDERER...]
#        (defaults 3, "1 2 4 8", build/lanternfall-render; run from the project's root)
set -euo pipefail
repetitions=3
counts="1 2 4 8"
while getopts n:c: option; do
    case "$option" in
    n) repetitions="$OPTARG" ;;
    c) counts="$OPTARG" ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
renderers=("$@")
[ ${#renderers[@]} -gt 0 ] || renderers=(build/lanternfall-render)
online="$(nproc --all)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# One render on the first CORES cores: "wall cpu ratio load".
run() { # RENDERER CORES ARGS...
    local renderer="$1" cores="$2" load
    shift 2
    # A /dev/null replaced by a regular file (as an old renderer run as root did) would take
    # the whole stream into memory, and the figures with it.
    if [ ! -c /dev/null ]; then
        echo "/dev/null is no character device: restore it first" >&2
        exit 1
    fi
    load="$(cut -d' ' -f1 /proc/loadavg)"
    /usr/bin/time -o "$scratch/time" -f "%e %U %S" taskset -c "0-$((cores - 1))" \
        "$renderer" "$@" --y4m - >/dev/null
    read -r wall user sys <"$scratch/time"
    awk -v w="$wall" -v u="$user" -v s="$sys" -v c="$cores" -v l="$load" \
        'BEGIN { printf "%.2f %.2f %.2f %s\n", w, u + s, w / ((u + s) / c), l }'
}

median() { # of the numbers on standard input
    sort -g | awk '{ v[NR] = $1 }
        END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "on $online cores; $repetitions repetitions; renderers: ${renderers[*]}"
rows=()
for cores in $counts; do
    [ "$cores" -le "$online" ] && rows+=("heaviest 5 s, $cores cores:$cores:--from 28000 --to 33000")
done
rows+=("start-up, 8 frames, $online cores:$online:--from 30000 --to 30120")
rows+=("whole show, $online cores:$online:")
for row in "${rows[@]}"; do
    IFS=: read -r name cores args <<<"$row"
    for ((r = 0; r < ${#renderers[@]}; r++)); do
        : >"$scratch/runs-$r"
    done
    for ((i = 1; i <= repetitions; i++)); do
        for ((r = 0; r < ${#renderers[@]}; r++)); do
            # shellcheck disable=SC2086 # the range's options, split on purpose
            result="$(run "${renderers[r]}" "$cores" $args)"
            echo "$result" >>"$scratch/runs-$r"
            read -r wall cpu ratio load <<<"$result"
            echo "$name, ${renderers[r]}, run $i: $wall s wall, $cpu s CPU, ratio $ratio, load $load"
        done
    done
    for ((r = 0; r < ${#renderers[@]}; r++)); do
        runs="$scratch/runs-$r"
        echo "MEDIAN $name, ${renderers[r]}: $(cut -d' ' -f1 "$runs" | median) s wall," \
            "$(cut -d' ' -f2 "$runs" | median) s CPU, ratio $(cut -d' ' -f3 "$runs" | median)," \
            "loads $(cut -d' ' -f4 "$runs" | tr '\n' ' ')"
    done
done
