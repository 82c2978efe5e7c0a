#!/usr/bin/env bash
# Renders a range of the show in chunks under GNU parallel, on processes of this machine or on
# ssh hosts, then joins them. A chunk is numbered PNG frames (--png-dir) or one lossless video
# segment (--segment-dir). The join checks that every frame is there, writes the manifest of
# their SHA-256 sums (frames.sha256) and, when asked, makes the video with the track: from the
# frames, or the segments put end to end without re-encoding. --join-only does the join alone,
# for chunks run elsewhere.
#
# Usage:
#   scripts/render-farm.sh [--jobs N] [--sshlogin LOGINS] [--chunks K] [--renderer PATH]
#       [--from MS] [--to MS] [--fps N] [--size WxH] [--data DIR]
#       (--png-dir DIR | --segment-dir DIR) [--video FILE]
#   scripts/render-farm.sh --join-only [--from MS] [--to MS] [--fps N] [--data DIR]
#       (--png-dir DIR | --segment-dir DIR) [--video FILE]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The renderer's own defaults for a range.
from=0 to=98000 fps=60 size=800x600
jobs="" sshlogin="" chunks="" renderer="" data="" dir="" segments=0 video="" join_only=0
# The track's name in data/, as the show names it.
# shellcheck source=scripts/names.sh
source "$root/scripts/names.sh"
track_name="$trackFile"
# Most players want 4:2:0 in limited range, as the renderer's own videos are.
video_filter="scale=out_range=tv,format=yuv420p"
# A segment's name: the first and last frame it holds, each in at least five digits.
segment_pattern='^segment-([0-9]{5,})-([0-9]{5,})\.mkv$'
# The joined segments keep their lossless pictures; the track beside them stays lossless too.
segment_audio=(-c:a flac)
# What a video written straight to a device, a FIFO or standard output is: one that needs no
# seeking back.
stream_format=matroska

usage() {
    sed -n '9,14p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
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
    --png-dir | --segment-dir)
        [ -z "$dir" ] || fail "give one of --png-dir and --segment-dir"
        dir="$2"
        [ "$1" = --png-dir ] || segments=1
        ;;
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

segment_name() { # first last
    printf 'segment-%05d-%05d.mkv' "$1" "$2"
}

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
    # each other in length. A chunk's output is its directory (frames it already holds are
    # kept by the renderer) or its segment, which is whole once there: then it is not drawn
    # again.
    local firsts=() lasts=() kinds=() outputs=() i first last
    for ((i = 0; i < k; i++)); do
        first=$((i * count / k))
        last=$(((i + 1) * count / k - 1))
        if [ "$segments" = 1 ]; then
            [ ! -f "$dir/$(segment_name "$first" "$last")" ] || continue
            kinds+=(--segment)
            outputs+=("$dir/$(segment_name "$first" "$last")")
        else
            kinds+=(--png-dir)
            outputs+=("$dir")
        fi
        firsts+=("$first")
        lasts+=("$last")
    done
    [ ${#firsts[@]} -gt 0 ] || return 0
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
        --first-frame '{1}' --last-frame '{2}' '{3}' '{4}' \
        ::: "${firsts[@]}" :::+ "${lasts[@]}" :::+ "${kinds[@]}" :::+ "${outputs[@]}" ||
        fail "a chunk failed (above); run the same command again to draw the frames still missing"
}

frame_names() {
    local n
    for ((n = 0; n < count; n++)); do
        printf 'frame-%05d.png\n' "$n"
    done
}

# The video's path as ffmpeg is to write it, in output_path, and whether it is written under
# a hidden name and renamed (output_renamed 1): a new path or a regular file is, in the
# directory of the file itself (a symbolic link resolved, so its target is replaced and the link
# kept); standard output ("-", /dev/stdout), a device, a FIFO or a socket is written directly
# and never renamed or removed.
output_path="" output_renamed=0
choose_output() {
    local path="$1"
    case "$path" in
    - | /dev/stdout | /dev/fd/1 | /proc/self/fd/1)
        output_path="pipe:1" output_renamed=0
        return
        ;;
    /dev/stderr | /dev/fd/* | /proc/self/fd/*)
        output_path="$path" output_renamed=0
        return
        ;;
    esac
    if [ -e "$path" ] && [ ! -f "$path" ]; then
        [ ! -d "$path" ] || fail "--video $path is a directory"
        output_path="$path" output_renamed=0
        return
    fi
    output_path="$(realpath -m -- "$path")" output_renamed=1
}

# Runs ffmpeg with its arguments and then the video: under a hidden name beside it, renamed
# once whole, or straight into it.
write_video() {
    choose_output "$video"
    if [ "$output_renamed" = 0 ]; then
        ffmpeg -hide_banner -loglevel error -nostdin -y "$@" -f "$stream_format" "$output_path" ||
            fail "ffmpeg could not join the chunks into $video"
        return
    fi
    local name="${output_path##*/}" extension=""
    [[ "$name" == ?*.* ]] && extension=".${name##*.}"
    local partial_video="${output_path%/*}/.$name.$$.partial$extension"
    if ! ffmpeg -hide_banner -loglevel error -nostdin -y "$@" "$partial_video"; then
        rm -f -- "$partial_video"
        fail "ffmpeg could not join the chunks into $video"
    fi
    mv -- "$partial_video" "$output_path"
}

track_start() {
    echo "$((from / 1000)).$(printf '%03d' $((from % 1000)))"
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
    # The frames at the range's rate, no further than the range's last (an output option such
    # as -frames:v would make -shortest cut the sound early), and the track once, from the first
    # frame's show time.
    write_video -framerate "$fps" -start_number 0 -i "$dir/frame-%05d.png" \
        -ss "$(track_start)" -i "$data/$track_name" \
        -map 0:v:0 -map 1:a:0 -vf "trim=end_frame=$count,$video_filter" -shortest
}

# The segments of DIR that cover frames 0 to count - 1 end to end, in order, one a line; fails
# naming the first frame that none holds, or two segments that overlap.
segment_chain() {
    local names=() name next=0 first last
    mapfile -t names < <(cd "$dir" && find . -maxdepth 1 -name 'segment-*.mkv' -printf '%f\n' |
        sort -t- -k2,2n -k3,3n)
    for name in "${names[@]}"; do
        [[ "$name" =~ $segment_pattern ]] || continue
        first=$((10#${BASH_REMATCH[1]})) last=$((10#${BASH_REMATCH[2]}))
        [ "$first" -le "$next" ] || break
        [ "$first" -eq "$next" ] ||
            fail "segments overlap at frame $first in $dir ($name); give each chunking a directory of its own"
        echo "$name"
        next=$((last + 1))
        [ "$next" -lt "$count" ] || return 0
    done
    fail "no segment in $dir holds frame $next of frames 0 to $((count - 1)); run the chunks again"
}

join_segments() {
    [ -d "$dir" ] || fail "no segments directory $dir"
    command -v ffmpeg >/dev/null || fail "segments need ffmpeg (on Debian: apt install ffmpeg)"
    local chain
    chain="$(segment_chain)"
    # What chunks killed mid-segment left behind. The join runs once no chunk runs.
    find "$dir" -maxdepth 1 -name '.segment-*.partial.mkv' -delete
    local list="$dir/.segments.$$.txt" partial="$dir/.frames.sha256.$$.partial"
    sed "s/^/file /" <<<"$chain" >"$list"
    # The manifest of the frames as the segments decode: each frame's Y, Cb and Cr planes
    # (4:4:4, as the renderer streams them), numbered from 0.
    if ! ffmpeg -hide_banner -loglevel error -nostdin -f concat -safe 0 -i "$list" -map 0:v:0 \
        -f framehash -hash sha256 - |
        awk -F', *' '!/^#/ { sub(/^SHA256=/, "", $6); printf "%s  frame-%05d\n", $6, n++ }' \
            >"$partial" || [ "$(wc -l <"$partial")" != "$count" ]; then
        rm -f -- "$partial" "$list"
        fail "cannot decode the segments of $dir into $count frames"
    fi
    mv -- "$partial" "$dir/frames.sha256"
    if [ -n "$video" ]; then
        [ -f "$data/$track_name" ] || { rm -f -- "$list"; fail "--video needs the track $data/$track_name"; }
        # The segments' pictures copied as they are, and the track once, from the first frame's
        # show time.
        (write_video -f concat -safe 0 -i "$list" -ss "$(track_start)" -i "$data/$track_name" \
            -map 0:v:0 -map 1:a:0 -c:v copy "${segment_audio[@]}" -shortest) ||
            { rm -f -- "$list"; exit 1; }
    fi
    rm -f -- "$list"
}

[ "$join_only" = 1 ] || render_chunks
if [ "$segments" = 1 ]; then
    join_segments
else
    join_frames
fi
