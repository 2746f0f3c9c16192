#!/bin/sh
# Installs what is missing, builds the client and the local web service, starts the service on 127.0.0.1:47080 and
# then the client, which talks to it by default. Given a Lua script, runs that script in the engine's console instead.
set -eu
usage() {
    printf '%s\n' \
        'Usage: scripts/run.sh [SCRIPT.lua [CONSOLE OPTIONS]]' \
        'Installs what is missing (scripts/setup.sh), builds the release preset and then:' \
        '  without arguments  starts the local web service on 127.0.0.1:47080 and the desktop client, which talks' \
        '                     to it; sign in with the user name "demo" and the password "vornek-demo"' \
        '  with a Lua script  runs the script in the engine'"'"'s console (vornek-console) with the options given' \
        '                     (scripts/run.sh examples/models.lua; "vornek-console --help" lists its options)' \
        '  --help             prints this and ends, building nothing'
}
if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
    usage
    exit 0
fi
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
if [ "$#" -gt 0 ]; then
    cmake --build --preset release --target vornek-console
    exec build/release/client/vornek-console "$@"
fi
cmake --build --preset release --target vornek vornek-devservice
data=$(mktemp -d)
service=
# The temporary folder goes whatever ended first: the client, the service (a taken port) or the user's Ctrl+C.
finish() {
    if [ -n "$service" ]; then
        kill "$service" 2>/dev/null || :
        wait "$service" 2>/dev/null || :
    fi
    rm -rf "$data"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
build/release/tools/devservice/vornek-devservice --data "$data/service" &
service=$!
sleep 0.5
if ! kill -0 "$service" 2>/dev/null; then
    # It has said why ("Error: ..."); the client would only find no service.
    wait "$service" || status=$?
    service=
    exit "${status:-1}"
fi
build/release/client/vornek
