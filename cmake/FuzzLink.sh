#!/bin/sh
# Link launcher of the engine fuzz targets: runs the link command the build wrote for the project's compiler with
# clang (the first argument) instead, adding libFuzzer and the sanitizer runtimes.
clang="$1"
shift 2
exec "$clang" "$@" -fsanitize=fuzzer,address,undefined
