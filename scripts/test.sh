#!/bin/sh
# Installs what is missing, builds KORVEX with its tests and runs the whole suite: unit tests
# against the in-memory fakes, the host layer against real pseudo-terminals, sockets and files,
# and end-to-end runs of build/korvex against the modem simulator on pseudo-terminals, TCP and
# in tmux. KORVEX_BUILD_DIR picks another build directory; extra arguments go to cmake.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${KORVEX_BUILD_DIR:-$top/build}
"$top/scripts/install-deps.sh" build tests
KORVEX_BUILD_DIR=$dir "$top/scripts/build.sh" -DBUILD_TESTING=ON "$@"
# The end-to-end tests spend their time waiting for the program's own waits (the settle wait,
# the reply time-out), not on a processor: four times as many at once as there are processors,
# and 16 at least, which even 2 processors carry (under the sanitizers too).
cpus=$(nproc 2>/dev/null || echo 2)
jobs=$((cpus * 4))
[ "$jobs" -ge 16 ] || jobs=16
cd "$dir"
ctest --output-on-failure --progress --timeout 300 -j "$jobs"
