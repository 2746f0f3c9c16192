#!/bin/sh
# Installs what is missing, builds everything and runs every test (window tests under a private Xvfb).
# Extra arguments go to ctest, e.g. scripts/test.sh -L core  or  scripts/test.sh -LE "gpu|display|slow".
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
# What the setup installs must now be there: the tests that need it fail instead of skipping.
export VORNEK_SET_UP=1
cmake --preset ci >/dev/null
cmake --build --preset ci
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
    ctest --preset ci -j "$(nproc)" "$@"
