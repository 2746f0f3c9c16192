#!/bin/sh
# For developers: long fuzz runs from seeds of their own, beside the fixed short runs of the test suite. Builds the
# ci preset, then fuzzes every target (or those whose test name matches the first argument, a ctest regular
# expression such as plugin_texture) for the minutes the second argument gives (10 unless given), four at a time,
# under AddressSanitizer and UBSan. Prints per target the inputs run, the coverage reached and what it found; each
# run's whole output is build/ci/fuzz-runs/<target>.log. An input that made a target fail lies in its corpus
# folder's ".found" folder: keep it in the test folder's fuzz/<seed kind>/ (the test runs every kept input) and mend
# the fault.
set -eu
cd "$(dirname "$0")/.."
pattern=${1:-.}
minutes=${2:-10}
scripts/setup.sh
cmake --preset ci >/dev/null
cmake --build --preset ci
mkdir -p build/ci/fuzz-runs
ctest --preset ci -L fuzz -R "$pattern" --show-only=json-v1 >build/ci/fuzz-runs/tests.json
VORNEK_FUZZ_SECONDS=$((minutes * 60)) exec python3 scripts/fuzz_runs.py build/ci/fuzz-runs
