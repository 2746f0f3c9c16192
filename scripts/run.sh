#!/bin/sh
# Installs what is missing, builds the client and the local web service, starts the service on 127.0.0.1:47080 and
# then the client, which talks to it by default. Given a Lua script, runs that script instead (the engine console).
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target vornek vornek-devservice
if [ "$#" -gt 0 ]; then
    exec build/release/client/vornek "$@"
fi
data=$(mktemp -d)
build/release/tools/devservice/vornek-devservice --data "$data/service" &
service=$!
trap 'kill "$service" 2>/dev/null; rm -rf "$data"' EXIT INT TERM
sleep 0.5
build/release/client/vornek
