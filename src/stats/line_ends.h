#pragma once

// Counting line ends fast: a mailer's log is mostly lines that the log reader only has to count.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvex::stats {

// The number of LF bytes in [at, end).
inline std::uint64_t countLineEnds(const char* at, const char* end) {
  std::uint64_t count = 0;
#if defined(__SSE2__)
  // Each match takes one off a byte of a sum; the bytes are added up (SAD against zero) before
  // any of them can wrap, every 255 rounds. Four sums keep four blocks in flight.
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  const auto matches = [&](const char* block) {
    return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block)), lf);
  };
  const auto total = [&](__m128i sums) {
    const __m128i added = _mm_sad_epu8(sums, zero);
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(added)) +
           static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(added, added)));
  };
  while (end - at >= 64) {
    __m128i a = zero, b = zero, c = zero, d = zero;
    for (int rounds = 0; rounds < 255 && end - at >= 64; ++rounds, at += 64) {
      a = _mm_sub_epi8(a, matches(at));
      b = _mm_sub_epi8(b, matches(at + 16));
      c = _mm_sub_epi8(c, matches(at + 32));
      d = _mm_sub_epi8(d, matches(at + 48));
    }
    count += total(a) + total(b) + total(c) + total(d);
  }
#else
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
  for (; end - at >= 8; at += 8) {
    std::uint64_t block = 0;
    std::memcpy(&block, at, sizeof block);
    const std::uint64_t x = block ^ (ones * '\n');
    // The top bit of each byte set exactly where the byte is an LF.
    count += static_cast<std::uint64_t>(__builtin_popcountll(~(((x & low7) + low7) | x | low7)));
  }
#endif
  for (; at != end; ++at) count += *at == '\n' ? 1 : 0;
  return count;
}

}  // namespace korvex::stats
