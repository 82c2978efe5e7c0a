#!/usr/bin/env bash
# The render farm's Slurm commands, as docs/renderer.md gives them, on a one-node Slurm cluster
# the test starts (munged, slurmctld and slurmd, everything in a scratch directory, on ports of
# its own): the array and its dependent join give one process's manifest; a task cancelled and
# another whose renderer is killed half-way keep the frames they completed, leave the join
# waiting, and the resubmission completes with the same manifest.
# Usage: render_farm_slurm_test.sh RENDERER PROJECT_ROOT
set -euo pipefail
renderer="$(realpath -- "$1")"
root="$(realpath -- "$2")"
skip=77
# A short range at a small size: 240 frames in 4 tasks of 60. A task lasts long enough to be
# stopped half-way once it has written killAfter frames.
test_range="--from 8000 --to 15999 --fps 30 --size 1280x720"
test_frames=240 test_per_task=60 test_tasks=4 killAfter=3
# How long a job may take to end, in seconds, on a loaded machine.
jobSeconds=300

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cannotRun() {
    [ "${CI:-}" = true ] && fail "$*"
    echo "SKIP: $*"
    exit "$skip"
}

[ "$(id -u)" = 0 ] || {
    echo "SKIP: the test's Slurm cluster runs as root (slurmd starts every task as its user)"
    exit "$skip"
}
for tool in munged slurmctld slurmd sbatch scontrol scancel ffprobe; do
    command -v "$tool" >/dev/null || cannotRun "$tool is not installed (scripts/deps.sh test)"
done
# shellcheck source=tests/render/farm_doc.sh
source "$root/tests/render/farm_doc.sh"
farmDocShowsFile docs/farm/chunk.sh || exit 1

scratch="$(mktemp -d)"
daemons=()
cleanup() {
    if [ -n "${SLURM_CONF:-}" ] && [ ${#daemons[@]} -gt 1 ]; then
        scancel --quiet --user=root 2>/dev/null || true
        for ((tries = 0; tries < 100; tries++)); do
            [ -z "$(squeue -h 2>/dev/null)" ] && break
            sleep 0.1
        done
    fi
    local pid
    for pid in "${daemons[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${daemons[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

# A TCP port of the loopback address that nothing listens on, and the one above it.
freePorts() {
    local port
    for ((tries = 0; tries < 100; tries++)); do
        port=$((20000 + RANDOM % 40000))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null &&
            ! (exec 3<>"/dev/tcp/127.0.0.1/$((port + 1))") 2>/dev/null; then
            echo "$port"
            return
        fi
    done
    fail "no free port on 127.0.0.1"
}

# The cluster: munge's key and socket, Slurm's configuration, state, spool and logs.
mkdir -p "$scratch/munge" "$scratch/state" "$scratch/spool" "$scratch/log"
chmod 700 "$scratch/munge"
head -c 1024 /dev/urandom >"$scratch/munge/munge.key"
chmod 400 "$scratch/munge/munge.key"
munged --foreground --force --key-file="$scratch/munge/munge.key" \
    --socket="$scratch/munge/socket" --pid-file="$scratch/munge/munged.pid" \
    --seed-file="$scratch/munge/seed" --log-file="$scratch/log/munged.log" 2>>"$scratch/log/munged.log" &
daemons+=($!)

port="$(freePorts)"
node="$(hostname -s)"
export SLURM_CONF="$scratch/slurm.conf"
cat >"$SLURM_CONF" <<EOF
ClusterName=lanternfall-farm-test
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$scratch/munge/socket
CredType=cred/munge
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
StateSaveLocation=$scratch/state
SlurmdSpoolDir=$scratch/spool
SlurmctldPidFile=$scratch/slurmctld.pid
SlurmdPidFile=$scratch/slurmd.pid
SlurmctldLogFile=$scratch/log/slurmctld.log
SlurmdLogFile=$scratch/log/slurmd.log
NodeName=$node NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=farm Nodes=ALL Default=YES MaxTime=INFINITE State=UP
EOF
for ((tries = 0; tries < 100; tries++)); do
    [ -S "$scratch/munge/socket" ] && break
    sleep 0.1
done
slurmctld -D -c -f "$SLURM_CONF" 2>>"$scratch/log/slurmctld.log" &
daemons+=($!)
slurmd -D -f "$SLURM_CONF" 2>>"$scratch/log/slurmd.log" &
daemons+=($!)

showLogs() {
    tail -n 20 "$scratch"/log/*.log >&2 || true
}
for ((tries = 0; tries < 300; tries++)); do
    [ "$(sinfo -h -o %t 2>/dev/null)" = idle ] && break
    sleep 0.1
done
[ "$(sinfo -h -o %t 2>/dev/null)" = idle ] || { showLogs; fail "the node did not come up"; }

# The states of a job (one line per task of an array).
jobStates() {
    scontrol -o show job "$1" | grep -o 'JobState=[A-Z_]*' | cut -d= -f2
}
# waitForJob ID: until every task of the job has ended; fails on a job that did not complete.
waitForJob() {
    local states
    for ((tries = 0; tries < jobSeconds * 10; tries++)); do
        states="$(jobStates "$1")"
        grep -qv -e COMPLETED -e FAILED -e CANCELLED -e TIMEOUT -e NODE_FAIL <<<"$states" ||
            break
        sleep 0.1
    done
    [ -z "$(grep -v COMPLETED <<<"$states")" ] ||
        { showLogs; cat "$work"/slurm-*.out >&2 || true; fail "job $1 ended $(echo $states)"; }
}
frameCount() { # dir first last: the frames of first..last in dir
    local n have=0
    for ((n = $2; n <= $3; n++)); do
        [ ! -f "$(printf '%s/frame-%05d.png' "$1" "$n")" ] || have=$((have + 1))
    done
    echo "$have"
}

# The project as the jobs see it: submitted from its root (the scripts, the data and chunk.sh
# there), with the renderer on PATH as the package installs it. Slurm's output files go there.
work="$scratch/project"
mkdir -p "$work" "$scratch/bin"
for part in scripts data docs; do
    ln -s "$root/$part" "$work/$part"
done
ln -s "$renderer" "$scratch/bin/lanternfall-render"
export PATH="$scratch/bin:$PATH"
cd "$work"

# The page's settings, each then set for this test's range: a name the page no longer sets fails.
eval "$(farmDocBlock settings)"
setting() {
    [ -n "${!1+set}" ] || fail "the page's settings no longer set $1"
    printf -v "$1" '%s' "$2"
}
setting range "$test_range"
setting per_task "$test_per_task"
setting tasks "$test_tasks"

# shellcheck disable=SC2086
lanternfall-render $range --png-dir "$scratch/single"
(cd "$scratch/single" && sha256sum frame-*.png) >"$scratch/expected"
[ "$(wc -l <"$scratch/expected")" = "$test_frames" ] || fail "one process drew not $test_frames frames"

# The array and its join, as the page submits them.
setting frames "$scratch/frames"
setting video "$scratch/farm.mp4"
eval "$(farmDocBlock slurm-submit)"
waitForJob "$join"
waitForJob "$job"
cmp "$scratch/expected" "$frames/frames.sha256" || fail "the array's manifest differs from one process's"
[ "$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of csv=p=0 "$video")" = "$test_frames" ] || fail "the join's video has not $test_frames frames"

# Again into a new directory; task 1 is cancelled and task 2's renderer killed, each once it
# has written killAfter frames of its own.
setting frames "$scratch/frames-killed"
setting video "$scratch/farm-killed.mp4"
eval "$(farmDocBlock slurm-submit)"
cancelled=1 killed=2
# taskField task NAME: the field of the array's task, from its own record once it runs (its
# JobId then the one under which slurmd tracks its processes).
taskField() {
    scontrol -o show job "${job}_$1" | grep "ArrayTaskId=$1 " | tr ' ' '\n' | grep "^$2=" |
        cut -d= -f2
}
halfWay() { # task: whether it has written killAfter of its frames (a chunk writes in order)
    [ -f "$(printf '%s/frame-%05d.png' "$frames" $(($1 * per_task + killAfter - 1)))" ]
}
cancelDone="" renderPid=""
for ((tries = 0; tries < jobSeconds * 50; tries++)); do
    if [ -z "$cancelDone" ] && halfWay "$cancelled"; then
        scancel "${job}_$cancelled"
        cancelDone=1
    fi
    if [ -z "$renderPid" ] && halfWay "$killed"; then
        # Every process slurmd tracks, with its job: the task's batch script is its renderer
        # (chunk.sh execs it).
        for pid in $(scontrol listpids 2>/dev/null |
            awk -v task="$(taskField "$killed" JobId)" 'NR > 1 && $2 == task { print $1 }'); do
            [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" != "$renderer" ] || renderPid="$pid"
        done
        [ -z "$renderPid" ] || kill -9 "$renderPid"
    fi
    [ -z "$cancelDone" ] || [ -z "$renderPid" ] || break
    taskState="$(taskField "$killed" JobState)"
    [ "$taskState" = PENDING ] || [ "$taskState" = RUNNING ] || [ -n "$renderPid" ] ||
        fail "task $killed ended ($taskState) before its renderer could be killed"
    sleep 0.02
done
[ -n "$cancelDone" ] && [ -n "$renderPid" ] || fail "the tasks did not get half-way"
for ((tries = 0; tries < jobSeconds * 10; tries++)); do
    grep -qv -e COMPLETED -e FAILED -e CANCELLED <<<"$(jobStates "$job")" || break
    sleep 0.1
done
states="$(scontrol -o show job "$job")"
grep -q "ArrayTaskId=$cancelled .*JobState=CANCELLED" <<<"$states" ||
    fail "task $cancelled was not cancelled: $states"
grep -q "ArrayTaskId=$killed .*JobState=FAILED" <<<"$states" ||
    fail "task $killed did not fail with its renderer killed: $states"
for task in $cancelled $killed; do
    have="$(frameCount "$frames" $((task * per_task)) $((task * per_task + per_task - 1)))"
    [ "$have" -ge "$killAfter" ] && [ "$have" -lt "$per_task" ] ||
        fail "task $task kept $have of its $per_task frames; it was to be stopped half-way"
done
# The controller marks the dependency as never satisfied at its next look, a moment after the
# tasks end; the join stays pending meanwhile and must never run.
for ((tries = 0; tries < jobSeconds * 10; tries++)); do
    joinState="$(scontrol -o show job "$join")"
    grep -q 'JobState=PENDING' <<<"$joinState" ||
        fail "the join did not wait on the failed tasks: $joinState"
    grep -q 'Reason=DependencyNeverSatisfied' <<<"$joinState" && break
    sleep 0.1
done
grep -q 'JobState=PENDING Reason=DependencyNeverSatisfied' <<<"$joinState" ||
    fail "the join's dependency was not found never satisfied: $joinState"
stat -c '%i %s %n' "$frames"/frame-*.png >"$scratch/kept"

failed="$cancelled,$killed"
eval "$(farmDocBlock slurm-resubmit)"
waitForJob "$join"
cmp "$scratch/expected" "$frames/frames.sha256" ||
    fail "the manifest after the resubmission differs from one process's"
mapfile -t keptNames < <(cut -d' ' -f3 "$scratch/kept")
stat -c '%i %s %n' "${keptNames[@]}" | cmp - "$scratch/kept" ||
    fail "the resubmission drew again frames that were complete"
[ -s "$video" ] || fail "the join after the resubmission made no video"
echo "PASS: $test_frames frames in $test_tasks Slurm tasks as one process drew them; a cancelled" \
    "and a killed task resubmitted"
