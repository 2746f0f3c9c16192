#!/bin/sh
# Installs what is missing, builds the client and the local web service, starts the service on 127.0.0.1:47080 and
# then the client, which talks to it by default. Given a Lua script, runs that script in the engine's console instead.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
if [ "$#" -gt 0 ]; then
    cmake --build --preset release --target vornek-console
    exec build/release/client/vornek-console "$@"
fi
cmake --build --preset release --target vornek vornek-devservice
data=$(mktemp -d)
build/release/tools/devservice/vornek-devservice --data "$data/service" &
service=$!
trap 'kill "$service" 2>/dev/null; rm -rf "$data"' EXIT INT TERM
sleep 0.5
build/release/client/vornek
