#!/bin/sh
# Runs GoogleTest tests each in a process of its own and all at the same time: for tests that
# spend their time waiting (the reply time-out), so that the waits overlap instead of adding up.
# The arguments are pairs of a test program and a --gtest_filter pattern. Prints one line for
# each test and the whole output of each one that failed; exits 1 when a test failed or the
# patterns found none.
set -eu
if [ $# -lt 2 ] || [ $(($# % 2)) -ne 0 ]; then
  echo "usage: $0 PROGRAM FILTER [PROGRAM FILTER ...]" >&2
  exit 2
fi
work=$(mktemp -d)
pids=""
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2086
trap '[ -z "$pids" ] || kill $pids 2>/dev/null; exit 130' INT TERM

count=0
while [ $# -ge 2 ]; do
  program=$1
  filter=$2
  shift 2
  # The listing names a suite at the start of a line and its tests indented below it.
  "$program" --gtest_list_tests --gtest_filter="$filter" |
    awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }' >"$work/tests"
  while read -r test; do
    count=$((count + 1))
    printf '%s\n' "$test" >"$work/$count.name"
    "$program" --gtest_filter="$test" --gtest_color=no >"$work/$count.out" 2>&1 &
    pids="$pids $!"
  done <"$work/tests"
done
if [ "$count" -eq 0 ]; then
  echo "$0: the filters select no test" >&2
  exit 1
fi
echo "Running $count tests side by side"

failed=0
number=0
for pid in $pids; do
  number=$((number + 1))
  name=$(cat "$work/$number.name")
  if wait "$pid"; then
    grep -h -E '^\[ +(OK|SKIPPED) +\]' "$work/$number.out" || echo "[ PASSED ] $name"
  else
    failed=$((failed + 1))
    echo "[  FAILED  ] $name, whole output:"
    cat "$work/$number.out"
  fi
done
pids=""
if [ "$failed" -ne 0 ]; then
  echo "$failed of $count tests failed"
  exit 1
fi
echo "All $count tests passed"
