#pragma once

// A broken invariant ends the fuzzing run at once, naming what broke, so that libFuzzer keeps the
// input as a crash artefact.

#include <cstdio>
#include <cstdlib>

namespace korvex::fuzz {

inline void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

}  // namespace korvex::fuzz
