#!/usr/bin/env bash
# The render farm's Kubernetes Job (docs/farm/frames-job.yaml), which no cluster here can run:
# docs/renderer.md shows it as it is, and it is valid against the Job's schema, checked offline
# by kubernetes-models (installed from tests/render/job-schema's lock file); the same check
# refuses the file with a field of the wrong type or value, so the schema is really applied.
# Usage: render_farm_job_test.sh PROJECT_ROOT
set -euo pipefail
root="$(realpath -- "$1")"
skip=77
checker="$root/tests/render/job-schema"
manifest="$root/docs/farm/frames-job.yaml"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

for tool in node npm; do
    if ! command -v "$tool" >/dev/null; then
        [ "${CI:-}" = true ] && fail "$tool is not installed (scripts/deps.sh test)"
        echo "SKIP: $tool is not installed (scripts/deps.sh test)"
        exit "$skip"
    fi
done
# shellcheck source=tests/render/farm_doc.sh
source "$root/tests/render/farm_doc.sh"
farmDocShowsFile docs/farm/frames-job.yaml || exit 1

# The checker's packages, installed again only when the lock file changed.
stamp="$checker/node_modules/.lanternfall-installed-lock.json"
if ! cmp -s "$checker/package-lock.json" "$stamp"; then
    (cd "$checker" && npm ci --no-audit --no-fund --loglevel=error) || fail "npm ci failed in $checker"
    cp "$checker/package-lock.json" "$stamp"
fi

node "$checker/check_job.mjs" "$manifest" || fail "the Job is not valid against its schema"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# Faults the schema finds: each sed expression makes one, and the check names its field.
faults=(
    's/completionMode: Indexed/completionMode: Indexd/|/completionMode must'
    's/parallelism: 8/parallelism: eight/|/parallelism must'
    's/mountPath: \/frames/mountPoint: \/frames/|volumeMounts/0'
)
for fault in "${faults[@]}"; do
    edit="${fault%|*}" field="${fault##*|}"
    sed "$edit" "$manifest" >"$scratch/faulty.yaml"
    ! cmp -s "$manifest" "$scratch/faulty.yaml" || fail "'$edit' changes nothing in the Job"
    if node "$checker/check_job.mjs" "$scratch/faulty.yaml" 2>"$scratch/error"; then
        fail "the check took the Job with '$edit'"
    fi
    grep -q "$field" "$scratch/error" || fail "'$edit': $(cat "$scratch/error")"
done
echo "PASS: the Job is valid against its schema, and ${#faults[@]} faults in it are not"
