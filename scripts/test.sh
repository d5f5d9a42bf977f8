#!/bin/sh
# Installs what is missing, builds KORVEX with its tests and runs the whole suite: unit tests
# against the in-memory fakes and the host layer, end-to-end runs of build/korvex against the
# modem simulator on pseudo-terminals, TCP and in tmux.
# KORVEX_BUILD_DIR picks another build directory; extra arguments go to cmake.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${KORVEX_BUILD_DIR:-$top/build}
"$top/scripts/install-deps.sh"
KORVEX_BUILD_DIR=$dir "$top/scripts/build.sh" -DKORVEX_TESTS=ON "$@"
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -lt 4 ] && jobs=4
cd "$dir"
ctest --output-on-failure --timeout 300 -j "$jobs"
