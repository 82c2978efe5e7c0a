#!/usr/bin/env bash
# The render farm script on 8 s of show at 1280 x 720 and 60 fps (481 frames): four chunks
# under GNU parallel give the same frames, byte for byte, as one process, with the manifest
# that sha256sum writes for them and a video of every frame with the track; a chunk killed
# half-way keeps the frames it completed, the join refuses the gap, and the farm run again
# draws only the rest and ends with the same manifest.
# Usage: render_farm_test.sh RENDERER PROJECT_ROOT
set -euo pipefail
renderer="$1"
root="$2"
skip=77
scratch="$(mktemp -d)"
started=""
cleanup() {
    [ -z "$started" ] || kill -9 "$started" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if ! command -v parallel >/dev/null; then
    [ "${CI:-}" = true ] && fail "GNU parallel is not installed (scripts/deps.sh test)"
    echo "SKIP: GNU parallel is not installed (scripts/deps.sh test)"
    exit "$skip"
fi
# GNU parallel keeps its state here rather than in the user's home.
export PARALLEL_HOME="$scratch/parallel"
cd "$scratch"

range=(--to 8000 --fps 60 --size 1280x720 --data "$root/data")
frames=481
farm() {
    bash "$root/scripts/render-farm.sh" --renderer "$renderer" "${range[@]}" "$@"
}
frame_count() {
    local names=("$1"/frame-*.png)
    [ -e "${names[0]}" ] && echo "${#names[@]}" || echo 0
}

# One process draws the range; sha256sum lists its frames in number order.
"$renderer" "${range[@]}" --png-dir single
(cd single && sha256sum frame-*.png) >expected
[ "$(wc -l <expected)" = "$frames" ] || fail "one process drew $(wc -l <expected) frames, not $frames"

farm --jobs 4 --chunks 4 --png-dir farm --video farm.mp4
cmp expected farm/frames.sha256 || fail "the manifest of four chunks differs from one process's"
(cd farm && sha256sum -c --quiet frames.sha256) || fail "the manifest does not check"
streams="$(ffprobe -v error -count_frames -show_entries stream=codec_type,nb_read_frames,duration \
    -of csv=p=0 farm.mp4)"
video_line="$(grep '^video' <<<"$streams")" || fail "no video stream in farm.mp4: $streams"
[ "$(grep -c '^audio' <<<"$streams")" = 1 ] || fail "farm.mp4 wants one sound stream: $streams"
[ "$(cut -d, -f3 <<<"$video_line")" = "$frames" ] || fail "farm.mp4 has not $frames frames: $streams"
audio_seconds="$(grep '^audio' <<<"$streams" | cut -d, -f2)"
video_seconds="$(cut -d, -f2 <<<"$video_line")"
awk -v a="$audio_seconds" -v v="$video_seconds" 'BEGIN { exit !(a > v - 0.1 && a < v + 0.1) }' ||
    fail "the sound lasts $audio_seconds s, the pictures $video_seconds s"

# A chunk of frames 120 to 239 (the second of four), killed once 20 of its frames are whole.
mkdir killed
"$renderer" "${range[@]}" --first-frame 120 --last-frame 239 --png-dir killed 2>killed.err &
started=$!
for ((tries = 0; tries < 1200 && $(frame_count killed) < 20; tries++)); do
    kill -0 "$started" 2>/dev/null || break
    sleep 0.05
done
kill -9 "$started" 2>/dev/null || fail "the chunk ended before it could be killed: $(cat killed.err)"
wait "$started" 2>/dev/null || true
started=""
kept="$(frame_count killed)"
[ "$kept" -ge 20 ] && [ "$kept" -lt 120 ] || fail "$kept frames after the kill, not 20 to 119"
for name in killed/frame-*.png; do
    number="${name#killed/frame-}"
    number="$((10#${number%.png}))"
    [ "$number" -ge 120 ] && [ "$number" -le 239 ] || fail "the chunk wrote $name"
done
stat -c '%i %s %n' killed/frame-*.png >kept-frames

if farm --join-only --png-dir killed 2>join.err; then
    fail "the join took a directory with frames missing"
fi
grep -q "frames missing in .*, the first frame-00000.png" join.err || fail "join: $(cat join.err)"
[ ! -e killed/frames.sha256 ] || fail "the join wrote a manifest of missing frames"

# Run again, through parallel's login list (":" is this machine, reached without ssh).
farm --sshlogin 4/: --chunks 4 --png-dir killed
cmp expected killed/frames.sha256 || fail "the manifest after the kill differs from one process's"
mapfile -t kept_names < <(cut -d' ' -f3 kept-frames)
stat -c '%i %s %n' "${kept_names[@]}" | cmp - kept-frames ||
    fail "the frames complete before the kill were written again"
leftovers="$(find killed -name '.*' -type f)"
[ -z "$leftovers" ] || fail "left behind: $leftovers"
echo "PASS: $frames frames in 4 chunks as one process drew them; $kept kept after the kill"
