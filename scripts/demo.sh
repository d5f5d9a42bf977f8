#!/bin/sh
# Installs what is missing, builds KORVEX and its modem simulator and shows a whole run against
# the simulator: the screen of the run, then the entry it appended to build/demo.log.
# Extra arguments replace the default tail words after the log path (e.g. "LONG AT&V").
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$top/build
"$top/scripts/install-deps.sh" build
# A build directory made here builds no tests; one that exists keeps its options.
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$dir" -G Ninja -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$dir" --target korvex korvex-modem

work=$(mktemp -d)
"$dir/korvex-modem" >"$work/modem.out" &
modem=$!
trap 'kill $modem 2>/dev/null || true; wait $modem 2>/dev/null || true; rm -rf "$work"' EXIT
# Its first line names the device it listens on; it comes at once, or the simulator failed.
tries=0
until [ -s "$work/modem.out" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 50 ] || ! kill -0 "$modem" 2>/dev/null; then
    echo "$0: the modem simulator named no device within 5 seconds" >&2
    exit 1
  fi
  sleep 0.1
done
device=$(head -n 1 "$work/modem.out")

log=$dir/demo.log
[ $# -gt 0 ] || set -- LONG
echo "Modem simulator on $device; running: KORVEX_COM1=$device korvex COM1: $log $*"
echo
before=0
[ ! -f "$log" ] || before=$(wc -c <"$log")
status=0
KORVEX_COM1="$device" "$dir/korvex" COM1: "$log" "$@" || status=$?
echo
echo
echo "Exit code: $status"
if [ -f "$log" ] && [ "$(wc -c <"$log")" -gt "$before" ]; then
  echo "The run appended to $log (its lines end in CR LF):"
  echo
  tail -c +$((before + 1)) "$log" | tr -d '\r'
else
  echo "The run appended nothing to $log."
fi
