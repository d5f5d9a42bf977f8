#!/bin/sh
# Installs the Debian packages that building, testing, benchmarking and fuzzing KORVEX need,
# but only those that are missing; uses sudo when not run as root.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
missing=""
for package in $(cat "$here/packages.txt"); do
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
