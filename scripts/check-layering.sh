#!/bin/sh
# The host layer is the one door to the operating system: only files under src/host/ may
# include the POSIX headers of terminals, files, descriptors, polling, sockets and name lookup,
# and no other file of src/ may include a header of src/host/ (the programs' main files,
# src/app/main.cpp and src/stats/main.cpp, which build the host's parts, excepted).
set -eu
cd "$(dirname "$0")/.."
status=0
headers='termios\.h|fcntl\.h|unistd\.h|poll\.h|sys/socket\.h|sys/ioctl\.h|netdb\.h|sys/file\.h|sys/stat\.h|netinet/[a-z]+\.h|arpa/inet\.h|sys/types\.h'
if git grep -n -E "^#include <($headers)>" -- 'src/*' ':!src/host/*'; then
  echo "check-layering: the lines above include host headers outside src/host/" >&2
  status=1
fi
if git grep -n -E '^#include "host/' -- 'src/*' ':!src/host/*' ':!src/app/main.cpp' \
  ':!src/stats/main.cpp'; then
  echo "check-layering: the lines above reach into src/host/ from the logic" >&2
  status=1
fi
exit $status
