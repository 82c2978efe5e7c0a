#!/usr/bin/env bash
# The render farm with video segments as its chunks' output (--segment-dir): the segments,
# joined without re-encoding, decode to the very frames one process streams, and the joined
# video has them all and the track once; a missing segment is refused by the join and drawn
# alone by the farm run again. The joined video's path is written as its owner expects: a
# symbolic link keeps pointing at its target, now replaced; a device, a FIFO and standard
# output are written directly.
# Usage: render_farm_segments_test.sh RENDERER PROJECT_ROOT
set -euo pipefail
renderer="$(realpath -- "$1")"
root="$(realpath -- "$2")"
skip=77
width=320 height=180
range=(--from 28000 --to 29999 --fps 30 --size "${width}x$height" --data "$root/data")
frames=60
# The EBML magic that opens a Matroska file.
matroskaMagic=1a45dfa3

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

for tool in parallel ffmpeg ffprobe; do
    if ! command -v "$tool" >/dev/null; then
        [ "${CI:-}" = true ] && fail "$tool is not installed (scripts/deps.sh test)"
        echo "SKIP: $tool is not installed (scripts/deps.sh test)"
        exit "$skip"
    fi
done
scratch="$(mktemp -d)"
reader=""
cleanup() {
    [ -z "$reader" ] || kill "$reader" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
export PARALLEL_HOME="$scratch/parallel"
cd "$scratch"
farm() {
    bash "$root/scripts/render-farm.sh" --renderer "$renderer" "${range[@]}" "$@"
}

# One process's stream; the SHA-256 of each frame's planes, as the manifest lists them.
"$renderer" "${range[@]}" --y4m single.y4m
header="$(head -n 1 single.y4m | wc -c)"
mkdir planes
tail -c +$((header + 1)) single.y4m | split -b $((6 + 3 * width * height)) -d -a 5 - planes/
n=0
for frame in planes/*; do
    printf '%s  frame-%05d\n' "$(tail -c +7 "$frame" | sha256sum | cut -d' ' -f1)" "$n"
    n=$((n + 1))
done >expected
[ "$n" = "$frames" ] || fail "one process streamed $n frames, not $frames"

farm --jobs 3 --chunks 3 --segment-dir segments --video joined.mkv
cmp expected segments/frames.sha256 || fail "the segments' frames differ from one process's"
[ "$(find segments -name 'segment-*.mkv' | wc -l)" = 3 ] || fail "not one segment per chunk: $(ls segments)"
streams="$(ffprobe -v error -count_frames -show_entries stream=codec_type,codec_name,nb_read_frames \
    -of csv=p=0 joined.mkv)"
[ "$(grep -c ',audio' <<<"$streams")" = 1 ] || fail "joined.mkv wants one sound stream: $streams"
grep -qx "ffv1,video,$frames" <<<"$streams" || fail "joined.mkv wants the segments' $frames frames as they are: $streams"

# A chunk lost: its segment missing, a half-written one beside the others.
lost="$(find segments -name 'segment-00020-*.mkv')"
[ -n "$lost" ] || fail "no segment from frame 20: $(ls segments)"
rm "$lost"
touch "segments/.segment-00020-00039.mkv.host.1.partial.mkv"
stat -c '%i %n' segments/segment-*.mkv >kept
if farm --join-only --segment-dir segments 2>join.err; then
    fail "the join took segments with frames missing"
fi
grep -q "no segment in .* holds frame 20 " join.err || fail "join: $(cat join.err)"
farm --jobs 3 --chunks 3 --segment-dir segments
cmp expected segments/frames.sha256 || fail "the segments drawn again differ from one process's"
stat -c '%i %n' $(cut -d' ' -f2 kept) | cmp - kept || fail "the segments that were there were drawn again"
[ -z "$(find segments -name '.*')" ] || fail "left behind: $(find segments -name '.*')"

# The joined video's path, kind by kind: what it is afterwards, and what was written.
isMatroska() {
    [ "$(head -c 4 "$1" | od -An -tx1 | tr -d ' \n')" = "$matroskaMagic" ]
}
ln -s target.mkv link.mkv
echo old >target.mkv
farm --join-only --segment-dir segments --video link.mkv
[ -L link.mkv ] && [ "$(readlink link.mkv)" = target.mkv ] || fail "the link was replaced"
isMatroska target.mkv || fail "the link's target was not written"

mkfifo fifo
cat fifo >from-fifo &
reader=$!
farm --join-only --segment-dir segments --video "$scratch/fifo"
if [ ! -p fifo ]; then
    kill "$reader"
    fail "the FIFO was replaced"
fi
wait "$reader"
reader=""
isMatroska from-fifo || fail "nothing came through the FIFO"

farm --join-only --segment-dir segments --video - >from-stdout
isMatroska from-stdout || fail "standard output had no video"
[ "$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of csv=p=0 from-stdout)" = "$frames" ] || fail "standard output had not the $frames frames"

if [ "$(id -u)" = 0 ]; then
    # The null device's numbers, under a name of the test's own.
    mknod null c 1 3
    farm --join-only --segment-dir segments --video "$scratch/null"
    [ "$(stat -c '%F %t,%T' null)" = "character special file 1,3" ] ||
        fail "the device is now $(stat -c '%F %t,%T' null)"
else
    echo "(not root: the device case is left out)"
fi
[ -z "$(find . -maxdepth 1 -name '.*partial*')" ] || fail "left behind: $(find . -maxdepth 1 -name '.*partial*')"
echo "PASS: $frames frames in 3 segments decode as one process streamed them; the join's" \
    "outputs kept their kinds"
