#pragma once

// Which bytes of a small block are blanks, line ends or the first bytes of a counter's label,
// as bits: the word starts of a report line, the runs of blanks between its columns and the end
// of an entry's short lines are found a block at a time. Also the eight-byte word that the
// reader's quick tests (stamps, labels, plain texts) look at whole. Where the processor has SSE2
// (every x86-64) a block is sixteen bytes compared at once; elsewhere it is eight, compared as one
// word. The word form is built everywhere, so that the tests hold the two to the same bits.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvex::stats {

namespace wordbits {

inline constexpr std::size_t block = 8;

// The eight bytes at `at` as one word, the first byte lowest.
inline std::uint64_t load(const char* at) {
  std::uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The top bit of each byte of `word` set where that byte is 0, and nowhere else.
inline std::uint64_t zeroBytes(std::uint64_t word) {
  constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
  return ~(((word & low7) + low7) | word | low7);
}

// The top bits of the bytes gathered into 8 bits, byte i to bit i.
inline std::uint32_t gathered(std::uint64_t topBits) {
  return static_cast<std::uint32_t>(((topBits >> 7) * 0x0102040810204080ULL) >> 56);
}

// The top bit of each byte of `word` set where that byte is `byte`, and nowhere else.
inline std::uint64_t matching(std::uint64_t word, char byte) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  return zeroBytes(word ^ (ones * static_cast<unsigned char>(byte)));
}

// Nonzero when some byte of `word` is below `limit` (at most 80h).
constexpr std::uint64_t anyBelow(std::uint64_t word, unsigned char limit) {
  return (word - 0x0101010101010101ULL * limit) & ~word & 0x8080808080808080ULL;
}

// Bit i is set when byte i of the eight at `at` is `byte`.
inline std::uint32_t bitsOf(const char* at, char byte) {
  return gathered(matching(load(at), byte));
}

// Bit i is set when bytes i and i + 2 may begin a counter's label: with bit 5 set (which turns
// A-Z into a-z and no other byte into a letter) they are the first and third letters of "blocks",
// "connection", "fcs", "link" or "retrain". Reads the block and the two bytes after it.
inline std::uint32_t labelHeadBits(const char* at) {
  const std::uint64_t first = load(at) | 0x2020202020202020ULL;
  const std::uint64_t third = load(at + 2) | 0x2020202020202020ULL;
  const auto is = [first, third](char a, char c) {
    return matching(first, a) & matching(third, c);
  };
  return gathered(is('b', 'o') | is('c', 'n') | is('f', 's') | is('l', 'n') | is('r', 't'));
}

}  // namespace wordbits

#if defined(__SSE2__)
inline constexpr std::size_t blankBlock = 16;

inline std::uint32_t bitsOf(const char* at, char byte) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(byte))));
}

inline std::uint32_t labelHeadBits(const char* at) {
  const auto lowered = [at](int from) {
    return _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + from)),
                        _mm_set1_epi8(0x20));
  };
  const __m128i first = lowered(0);
  const __m128i third = lowered(2);
  const auto is = [first, third](char a, char c) {
    return _mm_and_si128(_mm_cmpeq_epi8(first, _mm_set1_epi8(a)),
                         _mm_cmpeq_epi8(third, _mm_set1_epi8(c)));
  };
  const __m128i hits =
      _mm_or_si128(_mm_or_si128(is('b', 'o'), is('c', 'n')),
                   _mm_or_si128(_mm_or_si128(is('f', 's'), is('l', 'n')), is('r', 't')));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
}
#else
inline constexpr std::size_t blankBlock = wordbits::block;
using wordbits::bitsOf;
using wordbits::labelHeadBits;
#endif

inline constexpr std::uint32_t blankBlockMask = (std::uint32_t{1} << blankBlock) - 1;

// Bit i is set when byte i of the block at `at` is a blank.
inline std::uint32_t blankBits(const char* at) {
  return bitsOf(at, ' ');
}

// Bit i is set when byte i of the block at `at` is an LF.
inline std::uint32_t lineEndBits(const char* at) {
  return bitsOf(at, '\n');
}

}  // namespace korvex::stats
