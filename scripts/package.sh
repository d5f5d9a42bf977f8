#!/bin/sh
# Installs what is missing and makes the Debian package as Debian builds its own: from debian/,
# with `dpkg-buildpackage -us -uc -b`, the release build without the tests. It builds in a copy
# of the tree below build-release/ (or $KORVEX_BUILD_DIR), so that the tree stays clean, and
# leaves there korvex_VERSION_ARCH.deb (korvex, korvex-stats, the modem simulator korvex-modem
# and their manual pages), its debug symbols, the .buildinfo and the .changes. Extra arguments
# are cmake options for that build (-DKORVEX_WERROR=ON, for instance).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${KORVEX_BUILD_DIR:-$top/build-release}
"$top/scripts/install-deps.sh" build package

# One version: the package's (debian/changelog) is the project's (CMakeLists.txt).
project=$(sed -n 's/^project(korvex VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
package=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
if [ "$project" != "$package" ]; then
  echo "$0: debian/changelog has version $package, CMakeLists.txt $project" >&2
  exit 1
fi

mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
source=$dir/korvex-$package
# Only this build's package is left.
rm -rf "$source" "$dir"/korvex_* "$dir"/korvex-dbgsym_*
mkdir "$source"
# The build directory itself is left out where it lies in the tree.
inside=$dir
case $dir in "$top"/*) inside=./${dir#"$top"/} ;; esac
(cd "$top" && tar -cf - --exclude=./.git --exclude='./build*' --exclude=./.cache \
  --exclude='./obj-*' --exclude="$inside" .) | tar -C "$source" -xf -

cd "$source"
KORVEX_CMAKE_OPTIONS="$*" dpkg-buildpackage -us -uc -b
