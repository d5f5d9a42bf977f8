#!/bin/sh
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a bounded time from a
# scratch copy of its checked-in seed corpus. The first argument is the time per target in
# seconds (default 20). Exits non-zero when a target finds a crash; the crashing inputs are kept
# in build-fuzz/artifacts.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
case $seconds in
  # 0 would let libFuzzer run without end.
  '' | *[!0-9]* | 0*) echo "usage: $0 [seconds per target, 1 or more]" >&2; exit 2 ;;
esac
for tool in clang clang++; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$0: $tool not found (install the packages clang and libclang-rt-14-dev)" >&2
    exit 2
  fi
done

dir=$top/build-fuzz
targets="fuzz_command_line fuzz_clean_reply fuzz_report_entry fuzz_stats_dates fuzz_stats_reader fuzz_telnet_endpoint"
CC=clang CXX=clang++ cmake -S "$top" -B "$dir" -G Ninja -DKORVEX_FUZZ=ON -DBUILD_TESTING=OFF \
  >/dev/null
# shellcheck disable=SC2086
cmake --build "$dir" --target $targets

artifacts=$dir/artifacts
mkdir -p "$artifacts"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM

# Inputs at the 32767-byte limit, which mutation from the small seeds seldom reaches: made here so
# that the checked-in corpus stays small.
bytes() { head -c "$1" /dev/zero | tr '\000' "$2"; }
boundary_seeds() {
  case $1 in
    fuzz_command_line)
      { printf 'COM1 A.LOG LONG '; bytes 32751 A; } >"$2/tail_32767"
      { printf 'COM1 A.LOG LONG '; bytes 32752 A; } >"$2/tail_32768"
      { printf 'C L M AT'; bytes 32759 Z; } >"$2/longest_command"
      ;;
    fuzz_clean_reply)
      { printf '0'; bytes 32767 x; } >"$2/short_32767_without_disconnect"
      { printf '0Disconnect'; bytes 32757 x; } >"$2/short_32767_with_disconnect"
      { printf '1'; bytes 32767 x; } >"$2/long_32767"
      ;;
    fuzz_report_entry)
      bytes 32767 x >"$2/one_line_32767"
      # Every byte a control byte: the entry's longest caret form.
      bytes 32767 '\033' >"$2/escapes_32767"
      ;;
  esac
}

failed=""
for target in $targets; do
  case $target in
    fuzz_command_line) max_len=40000 ;;
    fuzz_clean_reply) max_len=33000 ;;
    *) max_len=32767 ;;
  esac
  corpus=$scratch/$target
  mkdir -p "$corpus"
  cp "$top/fuzz/corpus/$target"/* "$corpus/"
  boundary_seeds "$target" "$corpus"
  log=$dir/$target.log
  printf '%s: %ss, -max_len=%s ... ' "$target" "$seconds" "$max_len"
  if "$dir/$target" "$corpus" -max_total_time="$seconds" -max_len="$max_len" -len_control=0 \
    -timeout=10 -artifact_prefix="$artifacts/$target-" >"$log" 2>&1; then
    grep '^Done' "$log" || echo "done"
  else
    echo "FAILED (whole output in $log):"
    grep -E 'invariant broken|^==[0-9]+== *ERROR|^SUMMARY' "$log" || true
    tail -n 5 "$log"
    failed="$failed $target"
  fi
done

if [ -n "$failed" ]; then
  echo "Fuzzing found crashes in:$failed (inputs in $artifacts)" >&2
  exit 1
fi
echo "Fuzzing found no crash."
