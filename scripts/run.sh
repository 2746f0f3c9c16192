#!/bin/sh
# Installs what is missing, builds the program and starts it. Arguments go to the program.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target vornek
exec build/release/client/vornek "$@"
