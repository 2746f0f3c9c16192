#!/bin/sh
# For developers: builds and runs every test under AddressSanitizer + UBSan (preset asan), then under
# ThreadSanitizer (preset tsan), each in its own build folder; window tests under a private Xvfb.
# Extra arguments go to both ctest runs, e.g. scripts/test-sanitizers.sh -L core
set -u
cd "$(dirname "$0")/.."
scripts/setup.sh || exit 1
# What the setup installs must now be there: the tests that need it fail instead of skipping.
export VORNEK_SET_UP=1
failed=""
for preset in asan tsan; do
    echo "== $preset"
    if ! { cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" &&
           xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" ctest --preset "$preset" -j "$(nproc)" "$@"; }; then
        failed="$failed $preset"
    fi
done
if [ -n "$failed" ]; then
    echo "Failed under:$failed"
    exit 1
fi
