#pragma once

// Which bytes of a small block are blanks (or some letters), as bits: the word starts of a report
// line and the runs of blanks between its columns are found a block at a time.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvex::stats {

#if defined(__SSE2__)
inline constexpr std::size_t blankBlock = 16;

// Bit i is set when byte i of the block at `at` is a blank.
inline std::uint32_t blankBits(const char* at) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(' '))));
}

// Bit i is set when byte i may begin a counter's label: b, c, f, l or r in either case (a
// filter that lets a few other bytes through).
inline std::uint32_t labelInitialBits(const char* at) {
  const __m128i lowered =
      _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), _mm_set1_epi8(0x20));
  const __m128i hits =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(lowered, _mm_set1_epi8('b')),
                                _mm_cmpeq_epi8(lowered, _mm_set1_epi8('c'))),
                   _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(lowered, _mm_set1_epi8('f')),
                                             _mm_cmpeq_epi8(lowered, _mm_set1_epi8('l'))),
                                _mm_cmpeq_epi8(lowered, _mm_set1_epi8('r'))));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
}
#else
inline constexpr std::size_t blankBlock = 8;

inline std::uint32_t blankBits(const char* at) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
  std::uint64_t block = 0;
  std::memcpy(&block, at, sizeof block);
  if constexpr (std::endian::native == std::endian::big) block = __builtin_bswap64(block);
  const std::uint64_t x = block ^ (ones * ' ');
  // The top bit of each byte set exactly where the byte is a blank, then gathered into 8 bits.
  const std::uint64_t blanks = ~(((x & low7) + low7) | x | low7) >> 7;
  return static_cast<std::uint32_t>((blanks * 0x0102040810204080ULL) >> 56);
}

inline std::uint32_t labelInitialBits(const char*) {
  return 0xFF;
}
#endif

inline constexpr std::uint32_t blankBlockMask = (std::uint32_t{1} << blankBlock) - 1;

}  // namespace korvex::stats
