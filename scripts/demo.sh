#!/bin/sh
# Installs what is missing, builds KORVEX and shows a whole run against the bundled modem
# simulator: the screen of the run, then the entry it appended to build/demo.log.
# Extra arguments replace the default tail words after the log path (e.g. "LONG AT&V").
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"

work=$(mktemp -d)
"$top/build/korvex-modem" >"$work/modem.out" &
modem=$!
trap 'kill $modem 2>/dev/null || true; wait $modem 2>/dev/null || true; rm -rf "$work"' EXIT
until [ -s "$work/modem.out" ]; do sleep 0.1; done
device=$(head -n 1 "$work/modem.out")

log="$top/build/demo.log"
[ $# -gt 0 ] || set -- LONG
echo "Modem simulator on $device; running: KORVEX_COM1=$device korvex COM1: $log $*"
echo
status=0
KORVEX_COM1="$device" "$top/build/korvex" COM1: "$log" "$@" || status=$?
echo
echo
echo "Exit code: $status"
echo "The log $log now ends with (its lines end in CR LF):"
echo
tail -n 22 "$log" | tr -d '\r'
