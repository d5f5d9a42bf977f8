#!/bin/sh
# Configures and builds KORVEX in build/ (or in $KORVEX_BUILD_DIR); extra arguments go to cmake.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${KORVEX_BUILD_DIR:-$top/build}
cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir"
