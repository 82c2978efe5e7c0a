#!/usr/bin/env bash
# The render farm's ssh command, as docs/renderer.md gives it, against an sshd the test starts
# on 127.0.0.1 (its own host key, configuration, client key and known_hosts in a scratch
# directory; the hosts node1 and node2 of the command both that server): the chunks drawn over
# ssh give one process's manifest, and a video of every frame.
# Usage: render_farm_ssh_test.sh RENDERER PROJECT_ROOT
set -euo pipefail
renderer="$(realpath -- "$1")"
root="$(realpath -- "$2")"
skip=77
# A short range at a small size: 121 frames, about two in each of the command's 64 chunks.
test_range="--from 10000 --to 14000 --fps 30 --size 320x180"
test_frames=121

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

for tool in /usr/sbin/sshd ssh ssh-keygen parallel ffprobe; do
    if ! command -v "$tool" >/dev/null; then
        [ "${CI:-}" = true ] && fail "$tool is not installed (scripts/deps.sh test)"
        echo "SKIP: $tool is not installed (scripts/deps.sh test)"
        exit "$skip"
    fi
done
# shellcheck source=tests/render/farm_doc.sh
source "$root/tests/render/farm_doc.sh"

scratch="$(mktemp -d)"
sshd_pid=""
cleanup() {
    if [ -n "$sshd_pid" ]; then
        kill "$sshd_pid" 2>/dev/null || true
        wait "$sshd_pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
# GNU parallel keeps its state here rather than in the user's home.
export PARALLEL_HOME="$scratch/parallel"

# The server: this user only (root may log in with a key alone), keys only, the loopback
# address only. As root, the chunks reach a checkout that other users may not enter.
user="$(id -un)"
ssh-keygen -q -t ed25519 -N '' -C lanternfall-farm-host -f "$scratch/host_key"
ssh-keygen -q -t ed25519 -N '' -C lanternfall-farm-client -f "$scratch/client_key"
cp "$scratch/client_key.pub" "$scratch/authorized_keys"
port=""
for ((tries = 0; tries < 100; tries++)); do
    candidate=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
        port="$candidate"
        break
    fi
done
[ -n "$port" ] || fail "no free port on 127.0.0.1"
cat >"$scratch/sshd_config" <<EOF
ListenAddress 127.0.0.1:$port
HostKey $scratch/host_key
PidFile $scratch/sshd.pid
AuthorizedKeysFile $scratch/authorized_keys
AllowUsers $user
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
X11Forwarding no
AllowTcpForwarding no
SetEnv SHLVL=1
EOF
# Bash reads ~/.bashrc for a command run by sshd unless it is a nested shell (SHLVL): the
# chunks run with none of the login's start-up files, which may be slow (the user's tool
# managers) or print.
# sshd running as root wants its privilege separation directory; the package's service would
# make it.
[ "$(id -u)" != 0 ] || mkdir -p /run/sshd
/usr/sbin/sshd -D -e -f "$scratch/sshd_config" 2>"$scratch/sshd.log" &
sshd_pid=$!

# The client: both hosts of the command are this server, known by its own key under one name.
echo "lanternfall-farm-test $(cut -d' ' -f1,2 "$scratch/host_key.pub")" >"$scratch/known_hosts"
cat >"$scratch/ssh_config" <<EOF
Host node1 node2
    HostName 127.0.0.1
    Port $port
    User $user
    IdentityFile $scratch/client_key
    IdentitiesOnly yes
    HostKeyAlias lanternfall-farm-test
    UserKnownHostsFile $scratch/known_hosts
    StrictHostKeyChecking yes
    BatchMode yes
EOF
chmod 600 "$scratch/ssh_config"
export PARALLEL_SSH="ssh -F $scratch/ssh_config"
for ((tries = 0; tries < 100; tries++)); do
    $PARALLEL_SSH node1 true 2>/dev/null && break
    kill -0 "$sshd_pid" 2>/dev/null || { cat "$scratch/sshd.log" >&2; fail "sshd ended"; }
    sleep 0.1
done
$PARALLEL_SSH node2 true || { cat "$scratch/sshd.log" >&2; fail "cannot log in over ssh"; }

# The project as a user runs the command: from its root, the renderer in its build.
mkdir -p "$scratch/project/build"
for part in scripts data; do
    ln -s "$root/$part" "$scratch/project/$part"
done
ln -s "$renderer" "$scratch/project/build/lanternfall-render"
cd "$scratch/project"

eval "$(farmDocBlock settings)"
setting() {
    [ -n "${!1+set}" ] || fail "the page's settings no longer set $1"
    printf -v "$1" '%s' "$2"
}
setting range "$test_range"
setting frames "$scratch/frames"
setting video "$scratch/farm.mp4"

# shellcheck disable=SC2086
"$renderer" $range --png-dir "$scratch/single"
(cd "$scratch/single" && sha256sum frame-*.png) >"$scratch/expected"
[ "$(wc -l <"$scratch/expected")" = "$test_frames" ] || fail "one process drew not $test_frames frames"

logins() {
    grep -c "Accepted publickey for $user" "$scratch/sshd.log" || true
}
before="$(logins)"
eval "$(farmDocBlock ssh)"
cmp "$scratch/expected" "$frames/frames.sha256" || fail "the manifest over ssh differs from one process's"
[ "$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of csv=p=0 "$video")" = "$test_frames" ] || fail "the video has not $test_frames frames"
# Each of the 64 chunks ran over ssh: sshd saw a login for each.
[ $(($(logins) - before)) -ge 64 ] || fail "$(($(logins) - before)) logins over ssh for 64 chunks"
echo "PASS: $test_frames frames in 64 chunks over ssh as one process drew them"
