#include "stats/byte_bits.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace korvex::stats {
namespace {

using namespace std::string_literals;

// The bits a byte at a time, the way the blocks must give them.
std::uint32_t expectedBits(const char* at, std::size_t size, bool (*is)(char)) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < size; ++i) bits |= (is(at[i]) ? 1u : 0u) << i;
  return bits;
}

bool isBlank(char c) {
  return c == ' ';
}
bool isLineEnd(char c) {
  return c == '\n';
}
// Bit i is set when bytes i and i + 2, with bit 5 set, are the first and third of a label.
std::uint32_t expectedHeadBits(const char* at, std::size_t size) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::string head{static_cast<char>(at[i] | 0x20), static_cast<char>(at[i + 2] | 0x20)};
    const bool may = head == "bo" || head == "cn" || head == "fs" || head == "ln" || head == "rt";
    bits |= (may ? 1u : 0u) << i;
  }
  return bits;
}

// Blocks of the bytes that matter, their neighbours in the code table (0x00, 0x80, '@' and
// 'B' differ from ' ', '\n' and 'b' in one bit) and any other byte.
std::string randomBlocks() {
  const std::string likely = " \n\r\t:bcflrnostBCFLRNOST\x00\x80\x0a\xa0\xff@`Bb\"RrTt"s;
  std::mt19937 random(20261221);
  std::string bytes(64 * 1024, '\0');
  for (char& byte : bytes) {
    const auto pick = random();
    byte = pick % 3 == 0 ? static_cast<char>(pick >> 8) : likely[(pick >> 8) % likely.size()];
  }
  return bytes;
}

TEST(BlankBits, BothBlockFormsGiveTheBitsOfEachByte) {
  const std::string bytes = randomBlocks();
  for (std::size_t at = 0; at + blankBlock <= bytes.size(); at += blankBlock) {
    const char* block = bytes.data() + at;
    ASSERT_EQ(blankBits(block), expectedBits(block, blankBlock, isBlank)) << at;
    ASSERT_EQ(lineEndBits(block), expectedBits(block, blankBlock, isLineEnd)) << at;
  }
  // A label may begin at any byte, and the look reads two bytes past the block.
  for (std::size_t at = 0; at + blankBlock + 2 <= bytes.size(); ++at) {
    const char* from = bytes.data() + at;
    ASSERT_EQ(labelHeadBits(from), expectedHeadBits(from, blankBlock)) << at;
    ASSERT_EQ(wordbits::labelHeadBits(from), expectedHeadBits(from, wordbits::block)) << at;
  }
  for (std::size_t at = 0; at + wordbits::block <= bytes.size(); at += wordbits::block) {
    const char* word = bytes.data() + at;
    ASSERT_EQ(wordbits::bitsOf(word, ' '), expectedBits(word, wordbits::block, isBlank)) << at;
    ASSERT_EQ(wordbits::bitsOf(word, '\n'), expectedBits(word, wordbits::block, isLineEnd)) << at;
  }
}

}  // namespace
}  // namespace korvex::stats
