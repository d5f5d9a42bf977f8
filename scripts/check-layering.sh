#!/bin/sh
# The host folders are the one door to the operating system: src/host/ for the programs and
# tools/<tool>/host/ for a tool such as the modem simulator. Over src/ and tools/:
#  - only a host folder includes an operating-system header, that is any angle-bracket include
#    whose name has a ".h" or a "/" in it (<unistd.h>, <sys/wait.h>, <getopt.h>); the C++
#    library's own headers (<vector>, <cerrno>) have neither, and the compiler's intrinsics
#    (<emmintrin.h>) are no part of the system;
#  - nothing outside a host folder includes a host header ("host/...", "modem/host/..."), but the
#    composition roots in an app/ folder (src/app/, tools/<tool>/app/), which build the host's
#    parts;
#  - a host folder never includes app code ("app/...", "modem/app/...").
set -eu
cd "$(dirname "$0")/.."
status=0

hosts=':!src/host/* :!tools/*/host/*'
apps=':!src/app/* :!tools/*/app/*'

# shellcheck disable=SC2086 # the pathspecs are words
if git grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*<[^>]*(\.h|/)[^>]*>' \
  -- 'src/*' 'tools/*' $hosts |
  grep -v -E '<([a-z0-9_]*intrin|arm_neon)\.h>'; then
  echo "check-layering: the lines above include operating-system headers outside a host folder" >&2
  status=1
fi

# shellcheck disable=SC2086
if git grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*/)?host/' \
  -- 'src/*' 'tools/*' $hosts $apps; then
  echo "check-layering: the lines above reach into a host folder from the logic" >&2
  status=1
fi

if git grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*/)?app/' \
  -- 'src/host/*' 'tools/*/host/*'; then
  echo "check-layering: the lines above reach into app code from a host folder" >&2
  status=1
fi

exit $status
