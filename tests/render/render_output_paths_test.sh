#!/usr/bin/env bash
# What an output path names decides how the renderer writes it: a new path and a regular file
# get the whole output by a rename (no hidden file left), a symbolic link keeps being the same
# link with the file it names replaced, and a device, a FIFO, /dev/null and /dev/stdout are
# written in place and are the same device, FIFO or link afterwards, also when the render fails
# after writing started; standard output appended to gets the stream after what it held. Run as
# root, the cases run again as an unprivileged user, on a copy of the renderer and its data that
# the user can reach.
# Usage: render_output_paths_test.sh RENDERER DATA_DIR
#        render_output_paths_test.sh --cases RENDERER DATA_DIR WORK_DIR   (the cases alone)
set -uo pipefail
self="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
skip=77
# The unprivileged user of the second run (nobody on Debian).
user_id=65534

# Two frames at 64 x 48: enough to cross the drawing processes' frame hand-over.
range=(--from 0 --to 16 --fps 60 --size 64x48)

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
pass() {
    echo "ok: $*"
}

# A device's kind and number, as stat gives them.
device_of() {
    stat -c '%F %t:%T' "$1" 2>/dev/null
}

# Fails, and puts a system device back, when a render replaced it.
expect_device() { # NAME PATH MAJOR MINOR
    local want="character special file $3:$4"
    if [ "$(device_of "$2")" = "$want" ]; then
        return 0
    fi
    fail "$1: $2 is now '$(device_of "$2" || echo absent)', not the device $3:$4"
    if [ "$(id -u)" = 0 ] && [ "${2#/dev/}" != "$2" ]; then
        rm -f "$2" && mknod -m 666 "$2" c "$3" "$4" && echo "restored $2" >&2
    fi
    return 1
}

# No hidden partial file left in the given directories.
expect_no_leftovers() { # NAME DIR...
    local name="$1" left
    shift
    left="$(find "$@" -maxdepth 1 -name '.*partial*' 2>/dev/null)"
    [ -z "$left" ] || { fail "$name: left behind: $left"; return 1; }
}

run_cases() { # RENDERER DATA_DIR WORK_DIR
    local renderer="$1" data="$2" work="$3"
    local render=("$renderer" "${range[@]}" --data "$data")
    cd "$work" || exit 1
    mkdir -p sub

    # The reference: the stream written to standard output.
    if ! timeout 120 "${render[@]}" --y4m - >ref.y4m 2>err.txt || [ ! -s ref.y4m ]; then
        fail "the reference render failed: $(cat err.txt)"
        return
    fi

    # New path, regular file, links to a file (existing and not yet there): the file at the end
    # gets the whole stream, the link stays, the replaced file is a new inode (a rename).
    echo stale >regular.y4m
    echo stale >sub/real.y4m
    ln -s sub/real.y4m link.y4m
    ln -s "$work/sub/later.y4m" dangling.y4m
    ln -s link.y4m chain.y4m
    echo stale >sub/chained.y4m
    local old_inode
    old_inode="$(stat -c %i regular.y4m)"
    local path written
    for path in new.y4m regular.y4m link.y4m dangling.y4m; do
        case "$path" in
        link.y4m) written=sub/real.y4m ;;
        dangling.y4m) written=sub/later.y4m ;;
        *) written="$path" ;;
        esac
        local before_link=""
        [ -L "$path" ] && before_link="$(readlink "$path")"
        if ! timeout 120 "${render[@]}" --y4m "$path" 2>err.txt; then
            fail "$path: the render failed: $(cat err.txt)"
            continue
        fi
        if [ -n "$before_link" ] && [ "$(readlink "$path" 2>/dev/null)" != "$before_link" ]; then
            fail "$path: no longer the link to $before_link"
        elif [ ! -f "$written" ] || [ -L "$written" ] || ! cmp -s "$written" ref.y4m; then
            fail "$path: $written is not the stream"
        elif [ "$path" = regular.y4m ] && [ "$(stat -c %i regular.y4m)" = "$old_inode" ]; then
            fail "$path: written over in place, not replaced whole"
        elif expect_no_leftovers "$path" . sub; then
            pass "$path"
        fi
    done
    # A link to a link: the chain is followed to its end, every link kept.
    rm -f link.y4m && ln -s sub/chained.y4m link.y4m
    if timeout 120 "${render[@]}" --y4m chain.y4m 2>err.txt && [ -L chain.y4m ] &&
        [ -L link.y4m ] && cmp -s sub/chained.y4m ref.y4m && expect_no_leftovers chain . sub; then
        pass "a link to a link"
    else
        fail "a link to a link: chain.y4m, link.y4m or sub/chained.y4m wrong: $(cat err.txt)"
    fi

    # Device nodes of one's own need root to make; the user's run gets those root made.
    if [ -c null ] && [ -c full ]; then
        if timeout 120 "${render[@]}" --y4m null 2>err.txt && expect_device "node" null 1 3 &&
            expect_no_leftovers "node" .; then
            pass "a character device"
        else
            fail "a character device: $(cat err.txt)"
        fi
        # Writing fails part-way (no space left): an error, and the device stays.
        if timeout 120 "${render[@]}" --y4m full 2>err.txt; then
            fail "full device: the render succeeded writing to a full device"
        elif expect_device "full device" full 1 7 && expect_no_leftovers "full device" .; then
            pass "a failing write to a device: $(tail -1 err.txt)"
        fi
    else
        echo "SKIP: character devices of the test's own: mknod needs root" \
            "(run the test as root to cover them)"
    fi

    # /dev/null itself: the same device, the same node afterwards.
    local null_before
    null_before="$(stat -c '%F %t:%T %i' /dev/null)"
    if ! timeout 120 "${render[@]}" --y4m /dev/null 2>err.txt; then
        fail "/dev/null: the render failed: $(cat err.txt)"
        expect_device "/dev/null" /dev/null 1 3
    elif expect_device "/dev/null" /dev/null 1 3 &&
        [ "$(stat -c '%F %t:%T %i' /dev/null)" = "$null_before" ] &&
        expect_no_leftovers "/dev/null" /dev; then
        pass "/dev/null"
    else
        fail "/dev/null: not the node it was ($null_before)"
    fi

    # A FIFO with a reader gets the stream; one whose reader leaves early fails the render, and
    # the FIFO stays.
    mkfifo pipe.y4m
    timeout 120 cat pipe.y4m >from-pipe.y4m &
    local reader=$!
    if timeout 120 "${render[@]}" --y4m pipe.y4m 2>err.txt && wait "$reader" &&
        cmp -s from-pipe.y4m ref.y4m && [ -p pipe.y4m ] && expect_no_leftovers "FIFO" .; then
        pass "a FIFO"
    else
        fail "a FIFO: $(cat err.txt); still a FIFO: $([ -p pipe.y4m ] && echo yes || echo no)"
        kill "$reader" 2>/dev/null
    fi
    # Frames larger than a pipe can ever hold (its largest size is 1 MiB), so that the render
    # is still writing when the reader has gone, however the two are scheduled.
    timeout 120 head -c 100 pipe.y4m >/dev/null &
    reader=$!
    if timeout 120 "$renderer" --from 0 --to 16 --fps 60 --size 800x600 --data "$data" \
        --y4m pipe.y4m 2>err.txt; then
        fail "a FIFO closed early: the render succeeded"
    elif [ -p pipe.y4m ] && expect_no_leftovers "FIFO closed early" .; then
        pass "a FIFO closed early: $(tail -1 err.txt)"
    else
        fail "a FIFO closed early: pipe.y4m is no longer a FIFO"
    fi
    wait "$reader" 2>/dev/null

    # /dev/stdout, to a file and to a pipe; the link stays. The flash report and a still picture
    # go through the same writers.
    timeout 120 "${render[@]}" --y4m /dev/stdout >stdout.y4m 2>err.txt
    timeout 120 "${render[@]}" --y4m /dev/stdout 2>>err.txt | cat >stdout-pipe.y4m
    if cmp -s stdout.y4m ref.y4m && cmp -s stdout-pipe.y4m ref.y4m && [ -L /dev/stdout ] &&
        expect_no_leftovers "/dev/stdout" /dev; then
        pass "/dev/stdout"
    else
        fail "/dev/stdout: the stream differs or the link is gone: $(cat err.txt)"
        if [ ! -L /dev/stdout ] && [ "$(id -u)" = 0 ]; then
            rm -f /dev/stdout && ln -s /proc/self/fd/1 /dev/stdout && echo "restored /dev/stdout"
        fi
    fi
    # Standard output appended to a file, which takes the stream by writes rather than splice.
    echo stale >appended.y4m
    (echo stale && cat ref.y4m) >appended-expected.y4m
    if timeout 120 "${render[@]}" --y4m - >>appended.y4m 2>err.txt &&
        cmp -s appended.y4m appended-expected.y4m; then
        pass "standard output appended to a file"
    else
        fail "standard output appended to a file: $(cat err.txt)"
    fi
    timeout 120 "${render[@]}" --flash-check /dev/stdout 2>err.txt | cat >report.txt
    timeout 120 "$renderer" --at 0 --size 64x48 --data "$data" --png /dev/stdout 2>>err.txt |
        cat >still-pipe.png
    timeout 120 "$renderer" --at 0 --size 64x48 --data "$data" --png still.png 2>>err.txt
    if grep -q "^verdict" report.txt && cmp -s still-pipe.png still.png && [ -L /dev/stdout ] &&
        expect_no_leftovers "reports" /dev; then
        pass "a flash report and a still picture to /dev/stdout"
    else
        fail "a flash report or a still picture to /dev/stdout: $(cat err.txt)"
    fi
}

if [ "${1:-}" = --cases ]; then
    run_cases "$2" "$3" "$4"
    echo "$failures failed"
    [ "$failures" = 0 ]
    exit
fi

renderer="$1"
data="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
mkdir "$scratch/own"
if [ "$(id -u)" = 0 ]; then
    mknod -m 666 "$scratch/own/null" c 1 3
    mknod -m 666 "$scratch/own/full" c 1 7
fi
echo "== as $(id -un)"
run_cases "$renderer" "$data" "$scratch/own"

if [ "$(id -u)" != 0 ]; then
    echo "SKIP: the run as another user needs root to switch users"
    echo "$failures failed"
    [ "$failures" = 0 ] || exit 1
    exit "$skip"
fi
# The project may lie where other users cannot enter: the user's run gets a copy of the
# renderer, its data and this script.
shared="$scratch/shared"
mkdir -p "$shared/data" "$scratch/user"
cp "$renderer" "$shared/lanternfall-render"
cp "$data"/*.png "$shared/data/"
cp "$self" "$shared/cases.sh"
chmod -R a+rX "$shared"
mknod -m 666 "$scratch/user/null" c 1 3
mknod -m 666 "$scratch/user/full" c 1 7
chown -R "$user_id:$user_id" "$scratch/user"
echo "== as user $user_id"
if ! (cd "$scratch/user" && HOME="$scratch/user" setpriv --reuid="$user_id" --regid="$user_id" \
    --clear-groups bash "$shared/cases.sh" --cases "$shared/lanternfall-render" \
    "$shared/data" "$scratch/user"); then
    failures=$((failures + 1))
fi
echo "$failures failed"
[ "$failures" = 0 ]
