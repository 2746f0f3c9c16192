#!/bin/sh
# The command of a test Fuzz.<name>: makes the seeds of <kind> in <corpus> (from <seed input> when the kind needs
# files), then runs the target over them and over the inputs kept in <kept> (each once found a fault; the folder may
# be missing). The run is the same for every run of a commit: a fixed seed, a fixed number of inputs (<runs>, the
# seeds and kept inputs among them), and no mutations taken from the values the target compares (those hold
# addresses, which differ from run to run). With VORNEK_FUZZ_SECONDS set, it fuzzes that long from a seed of its own,
# with every mutation, instead (scripts/fuzz.sh).
# What a run adds goes to "<corpus>.found", emptied before each run, so every run starts from the same inputs; an
# input that crashes the target is written there too. The run's temporary folder (TMPDIR) is its own, removed after
# the run, so even a run that crashes leaves nothing in the system's.
# Arguments: <python> <make_seeds.py> <corpus> <kind> <target> <kept> <runs> [<seed input>]
set -u
python=$1 seeds=$2 corpus=$3 kind=$4 target=$5 kept=$6 runs=$7 input=${8:-}
"$python" "$seeds" "$corpus" "$kind" "$input" || exit 1
rm -rf "$corpus.found" "$corpus.tmp" && mkdir "$corpus.found" "$corpus.tmp" || exit 1
if [ -n "${VORNEK_FUZZ_SECONDS:-}" ]; then
    limit="-max_total_time=$VORNEK_FUZZ_SECONDS -print_final_stats=1"
else
    limit="-seed=1 -runs=$runs -use_cmp=0"
fi
[ -d "$kept" ] || kept=
# shellcheck disable=SC2086 # $limit is a list of options
TMPDIR="$corpus.tmp" "$target" $limit -close_fd_mask=1 -rss_limit_mb=2048 -artifact_prefix="$corpus.found/" \
    "$corpus.found" "$corpus" ${kept:+"$kept"}
status=$?
rm -rf "$corpus.tmp"
exit $status
