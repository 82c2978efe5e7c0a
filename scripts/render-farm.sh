#!/usr/bin/env bash
# Renders a range of the show as numbered PNG frames in chunks under GNU parallel, on processes
# of this machine or on ssh hosts, then joins them: checks that every frame is there, writes the
# manifest of their SHA-256 sums (frames.sha256, which `sha256sum -c` reads) and, when asked,
# makes the video with the track. --join-only does the join alone, for chunks run elsewhere.
#
# Usage:
#   scripts/render-farm.sh [--jobs N] [--sshlogin LOGINS] [--chunks K] [--renderer PATH]
#       [--from MS] [--to MS] [--fps N] [--size WxH] [--data DIR] --png-dir DIR [--video FILE]
#   scripts/render-farm.sh --join-only [--from MS] [--to MS] [--fps N] [--data DIR]
#       --png-dir DIR [--video FILE]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The renderer's own defaults for a range.
from=0 to=98000 fps=60 size=800x600
jobs="" sshlogin="" chunks="" renderer="" data="" dir="" video="" join_only=0
# The track's name in data/, as the show names it.
# shellcheck source=scripts/names.sh
source "$root/scripts/names.sh"
track_name="$trackFile"
# Most players want 4:2:0 in limited range, as the renderer's own videos are.
video_filter="scale=out_range=tv,format=yuv420p"

usage() {
    sed -n '7,11p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

fail() {
    echo "render-farm: $*" >&2
    exit 1
}

whole() { # name value: the value when it is a whole number
    [[ "$2" =~ ^[0-9]+$ ]] || { echo "render-farm: $1 wants a whole number, not '$2'" >&2; usage; }
    echo "$((10#$2))"
}

while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || [ "$1" = --join-only ] || usage
    case "$1" in
    --jobs) jobs="$(whole "$1" "$2")" ;;
    --sshlogin) sshlogin="$2" ;;
    --chunks) chunks="$(whole "$1" "$2")" ;;
    --renderer) renderer="$2" ;;
    --from) from="$(whole "$1" "$2")" ;;
    --to) to="$(whole "$1" "$2")" ;;
    --fps) fps="$(whole "$1" "$2")" ;;
    --size) size="$2" ;;
    --data) data="$2" ;;
    --png-dir) dir="$2" ;;
    --video) video="$2" ;;
    --join-only) join_only=1; shift; continue ;;
    *) usage ;;
    esac
    shift 2
done
[ -n "$dir" ] || usage
[ "$fps" -gt 0 ] && [ "$from" -le "$to" ] || fail "the range wants --fps above 0 and --from at or before --to"

# Every path absolute: the chunks may run on other hosts, which see the same paths (shared
# storage) but not this working directory.
dir="$(realpath -m -- "$dir")"
if [ -z "$data" ]; then
    data="$PWD/data"
    [ -d "$data" ] || data="$root/data"
fi
data="$(realpath -m -- "$data")"

# Frame n shows from + floor(n * 1000 / fps) ms, for every n whose time is at most to: the
# renderer's frame clock.
count=$((((to - from + 1) * fps + 999) / 1000))

render_chunks() {
    if [ -z "$renderer" ]; then
        renderer="$root/build/lanternfall-render"
        [ -x "$renderer" ] || renderer="$(command -v lanternfall-render || true)"
        [ -n "$renderer" ] || fail "no renderer: build it (scripts/build.sh) or name it with --renderer"
    fi
    renderer="$(realpath -- "$renderer")"
    command -v parallel >/dev/null || fail "needs GNU parallel (on Debian: apt install parallel)"
    mkdir -p -- "$dir"
    local k="${chunks:-${jobs:-$(nproc)}}"
    [ "$k" -ge 1 ] || fail "--chunks wants at least 1"
    [ "$k" -le "$count" ] || k="$count"
    # Chunk i is frames i * count / k to (i + 1) * count / k - 1: k chunks within one frame of
    # each other in length.
    local firsts=() lasts=() i
    for ((i = 0; i < k; i++)); do
        firsts+=($((i * count / k)))
        lasts+=($(((i + 1) * count / k - 1)))
    done
    local slots=()
    [ -n "$jobs" ] && slots+=(--jobs "$jobs")
    [ -n "$sshlogin" ] && slots+=(--sshlogin "$sshlogin")
    # Each chunk draws on one core with a writer beside it; llvmpipe's own threads would only
    # compete with the other chunks. A value the caller set wins, on every host.
    export LP_NUM_THREADS="${LP_NUM_THREADS:-0}"
    # On a failed chunk no new one starts; the running ones finish, and a second run of the same
    # command draws only the frames still missing.
    parallel --will-cite --halt soon,fail=1 --env LP_NUM_THREADS "${slots[@]}" -q \
        "$renderer" --from "$from" --to "$to" --fps "$fps" --size "$size" --data "$data" \
        --first-frame '{1}' --last-frame '{2}' --png-dir "$dir" \
        ::: "${firsts[@]}" :::+ "${lasts[@]}" ||
        fail "a chunk failed (above); run the same command again to draw the frames still missing"
}

frame_names() {
    local n
    for ((n = 0; n < count; n++)); do
        printf 'frame-%05d.png\n' "$n"
    done
}

join_frames() {
    [ -d "$dir" ] || fail "no frames directory $dir"
    local missing
    missing="$(cd "$dir" && frame_names | while read -r name; do [ -f "$name" ] || echo "$name"; done)"
    if [ -n "$missing" ]; then
        fail "$(wc -l <<<"$missing") of $count frames missing in $dir, the first $(head -1 <<<"$missing"); run the chunks again"
    fi
    # What chunks killed mid-frame left behind. The join runs once no chunk runs.
    find "$dir" -maxdepth 1 -name '.frame-*.partial.png' -delete
    local partial="$dir/.frames.sha256.$$.partial"
    (cd "$dir" && frame_names | xargs -d '\n' sha256sum --) >"$partial" ||
        { rm -f -- "$partial"; fail "cannot write the manifest in $dir"; }
    mv -- "$partial" "$dir/frames.sha256"
    [ -n "$video" ] || return 0

    command -v ffmpeg >/dev/null || fail "--video needs ffmpeg (on Debian: apt install ffmpeg)"
    [ -f "$data/$track_name" ] || fail "--video needs the track $data/$track_name"
    video="$(realpath -m -- "$video")"
    local name="${video##*/}" extension=""
    [[ "$name" == ?*.* ]] && extension=".${name##*.}"
    local partial_video="${video%/*}/.$name.$$.partial$extension"
    # The frames at the range's rate, no further than the range's last (an output option such
    # as -frames:v would make -shortest cut the sound early), and the track once, from the first
    # frame's show time.
    if ! ffmpeg -hide_banner -loglevel error -nostdin -y \
        -framerate "$fps" -start_number 0 -i "$dir/frame-%05d.png" \
        -ss "$((from / 1000)).$(printf '%03d' $((from % 1000)))" -i "$data/$track_name" \
        -map 0:v:0 -map 1:a:0 -vf "trim=end_frame=$count,$video_filter" -shortest \
        "$partial_video"; then
        rm -f -- "$partial_video"
        fail "ffmpeg could not join the frames into $video"
    fi
    mv -- "$partial_video" "$video"
}

[ "$join_only" = 1 ] || render_chunks
join_frames
