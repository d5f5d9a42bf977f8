#!/bin/sh
# Installs the Debian packages that the purposes given need (build, tests, bench, fuzz, package,
# ci, or all of them; see packages.txt), but only those that are missing; uses sudo when not run
# as root. Without arguments: all.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ $# -gt 0 ] || set -- all
for purpose in "$@"; do
  case $purpose in
    build | tests | bench | fuzz | package | ci | all) ;;
    *) echo "$0: unknown purpose $purpose (build, tests, bench, fuzz, package, ci, all)" >&2; exit 2 ;;
  esac
done

packages=$(awk -v wanted=" $* " '
  /^[ \t]*(#|$)/ { next }
  {
    if (NF == 1) $2 = "tests"
    for (i = 2; i <= NF; i++) {
      if (index(wanted, " all ") || index(wanted, " " $i " ")) { print $1; break }
    }
  }' "$here/packages.txt")

missing=""
for package in $packages; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $package"
  fi
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then as_root=""; else as_root="sudo"; fi
$as_root apt-get update
# shellcheck disable=SC2086
$as_root apt-get install -y --no-install-recommends $missing
