#!/bin/sh
# One task of a Slurm array: per_task frames from per_task times the task's index, of the range
# that $range's options give, into $frames. The three come from the submitting shell, whose
# environment sbatch passes on.
first=$((SLURM_ARRAY_TASK_ID * per_task))
# $range is split into its options on purpose.
# shellcheck disable=SC2086
exec lanternfall-render $range --first-frame "$first" --last-frame $((first + per_task - 1)) \
    --png-dir "$frames"
