#!/bin/sh
# Installs what is missing, builds the release of KORVEX without its tests in build-release/ (or
# in $KORVEX_BUILD_DIR) and makes the Debian package there: korvex_VERSION_ARCH.deb, holding
# korvex, its man page and the modem simulator korvex-modem, stripped. Extra arguments go to
# cmake.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${KORVEX_BUILD_DIR:-$top/build-release}
"$top/scripts/install-deps.sh" build package
KORVEX_BUILD_DIR=$dir "$top/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release -DKORVEX_TESTS=OFF "$@"
cd "$dir"
# Only this build's package is left.
rm -f korvex_*.deb
cpack -G DEB
