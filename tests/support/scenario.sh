# The shell scenarios' common ground, sourced by every scenario of the show (directly, or through
# x11_windows.sh): failing with the evidence at hand, cleaning up what the scenario started,
# starting the show, making the environment the scenario claims, and waiting for the show to
# end. Definitions only: a scenario calls begin_scenario to get its scratch folder and its
# clean-up at exit, so that a script with a clean-up of its own can source this too.

# shellcheck source=tests/support/sanitizer_report.sh
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/sanitizer_report.sh"

scenario_name="${scenario_name:-scenario}"
show_pid="${show_pid:-}"
# The show's standard error, which a failure prints the end of and wait_end reads for a
# sanitizer's report; a scenario whose show writes elsewhere sets it.
show_output="${show_output:-}"
cleanup_steps=()
failure_reports=()

# begin_scenario NAME: names the scenario in its messages, makes its scratch folder (work) and
# has end_scenario run at exit.
begin_scenario() {
    scenario_name="$1"
    work="$(mktemp -d)"
    show_output="$work/stderr"
    trap end_scenario EXIT
}

# at_end COMMAND...: a step of the clean-up at exit (a shell command line). Steps run newest
# first, after the show's process is killed, each whatever the others did.
at_end() {
    cleanup_steps+=("$*")
}

# on_failure FUNCTION: a function that prints more evidence when the scenario fails (a log, the
# server's windows); reports run in the order they were added, after the show's output.
on_failure() {
    failure_reports+=("$1")
}

end_scenario() {
    if [ -n "$show_pid" ]; then
        kill -KILL "$show_pid" 2>/dev/null || true
    fi
    local i
    for ((i = ${#cleanup_steps[@]} - 1; i >= 0; i--)); do
        eval "${cleanup_steps[i]}" || true
    done
    if [ -n "${LANTERNFALL_KEEP:-}" ]; then
        cp -r "$work" "$LANTERNFALL_KEEP"
    fi
    rm -rf "$work"
}

# Ends the scenario as failed with MESSAGE, the end of the show's standard error and the
# reports added with on_failure.
fail() {
    echo "FAIL ($scenario_name): $*" >&2
    if [ -n "$show_output" ] && [ -f "$show_output" ]; then
        echo "--- show's standard error:" >&2
        tail -40 "$show_output" >&2
    fi
    local report
    for report in "${failure_reports[@]}"; do
        "$report" >&2 || true
    done
    exit 1
}

note() {
    echo "[$scenario_name] $*"
}

now_ms() {
    echo $(($(date +%s%N) / 1000000))
}

# Ends process $1 (a child of this shell): SIGTERM, up to 5 s to end, then SIGKILL.
stop_process() {
    [ -n "$1" ] || return 0
    kill "$1" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# Starts the show ($show) in the scenario's environment, its output in the scratch folder; sets
# show_pid. A crash signal must not leave a core file in the project.
start_show() {
    ulimit -c 0
    "$show" >"$work/stdout" 2>"$work/stderr" &
    show_pid=$!
}

# The dialog programs a box can be asked through where the display server draws none itself.
dialog_programs=(zenity kdialog)

# A folder to stand for PATH in a session without a dialog program: a link to every program of
# /usr/bin (and of /bin where it is a folder of its own) but the dialog programs, made with one
# ln each (a process for each of thousands of links takes minutes on a loaded machine). Made
# once in the scratch folder; prints its path.
path_without_dialogs() {
    local bin="$work/bin-without-dialogs"
    if [ ! -d "$bin" ]; then
        mkdir -p "$bin"
        ln -s /usr/bin/* "$bin/"
        if [ ! -L /bin ]; then
            ln -s /bin/* "$bin/" 2>/dev/null || true
        fi
        local program
        for program in "${dialog_programs[@]}"; do
            rm -f "$bin/$program"
        done
        chmod 755 "$bin"
    fi
    echo "$bin"
}

# Waits up to $1 s (20 by default) for the show's process to end; sets status to its exit
# status. A run that ended cleanly leaves no report of a sanitizer build on its standard error.
wait_end() {
    for _ in $(seq $((${1:-20} * 10))); do
        kill -0 "$show_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$show_pid" 2>/dev/null; then fail "the show did not end"; fi
    status=0
    wait "$show_pid" || status=$?
    show_pid=""
    local output="${show_output:-$work/stderr}"
    if [ "$status" = 0 ] && [ -f "$output" ]; then
        local found=0
        sanitizer_reported "$output" || found=$?
        [ "$found" = 0 ] && fail "a sanitizer reported"
        [ "$found" = 1 ] || fail "the sanitizer report markers cannot be read"
    fi
}
