#!/bin/sh
# The command of a test Fuzz.<name>: makes the seeds of <kind> in <corpus> (from <seed input> when the kind needs
# files), then runs the target once on each seed, each input kept in <kept> (each once found a fault; the folder may
# be missing) and <runs> variants of them that cmake/FuzzMutants.py makes from a fixed seed: the same inputs on every
# run, so a commit always gives the same result. With VORNEK_FUZZ_SECONDS set, it fuzzes that long instead, from the
# same starting inputs and a seed of its own, guided by what the inputs reach (scripts/fuzz.sh).
# What a run adds goes to "<corpus>.found", emptied before each run; an input that makes the target fail is written
# there too. The run's temporary folder (TMPDIR) is its own, removed after the run, so even a run that crashes leaves
# nothing in the system's.
# Arguments: <python> <make_seeds.py> <corpus> <kind> <target> <kept> <runs> [<seed input>]
set -u
python=$1 seeds=$2 corpus=$3 kind=$4 target=$5 kept=$6 runs=$7 input=${8:-}
"$python" "$seeds" "$corpus" "$kind" "$input" || exit 1
rm -rf "$corpus.found" "$corpus.tmp" "$corpus.variants" && mkdir "$corpus.found" "$corpus.tmp" || exit 1
[ -d "$kept" ] || kept=
if [ -n "${VORNEK_FUZZ_SECONDS:-}" ]; then
    set -- -max_total_time="$VORNEK_FUZZ_SECONDS" -print_final_stats=1 "$corpus.found" "$corpus"
else
    "$python" "$(dirname "$0")/FuzzMutants.py" "$corpus.variants" "$runs" 1 "$corpus" ${kept:+"$kept"} || exit 1
    set -- -runs=0 -seed=1 "$corpus.found" "$corpus" "$corpus.variants"
fi
TMPDIR="$corpus.tmp" "$target" -close_fd_mask=1 -rss_limit_mb=2048 -artifact_prefix="$corpus.found/" "$@" \
    ${kept:+"$kept"}
status=$?
rm -rf "$corpus.tmp"
exit $status
