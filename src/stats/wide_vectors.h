#pragma once

// Whether the processor running the program has AVX2: the loops over most of a log's bytes then
// take 32 bytes a round instead of sixteen. The program stays built for every x86-64; the wide
// loops are compiled for AVX2 alone and chosen when the program runs. Defining
// KORVEX_NARROW_VECTORS leaves them out, so that the sixteen-byte loops can be tested on a
// processor that has AVX2.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(KORVEX_NARROW_VECTORS)
#include <immintrin.h>
#define KORVEX_WIDE_VECTORS 1
#endif

namespace korvex::stats {

inline bool hasWideVectors() {
#if defined(KORVEX_WIDE_VECTORS)
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

}  // namespace korvex::stats
