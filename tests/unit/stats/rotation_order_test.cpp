// The order in which the files given are read: a rotation set oldest first whatever the shell's
// order, other files as given.

#include "stats/rotation_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvex::stats {
namespace {

// The name becomes part of the generated test's name, so it must be unique in the table and hold
// nothing but letters, digits or underscores.
struct OrderCase {
  std::string name;
  std::vector<std::string> given;
  std::vector<std::string> read;  // a "+" before a name: it continues the older file before it
};

// Turns the result back into names: `file.given` is an index into `given`. For {"log.1", "log"},
// index 0 without the flag and index 1 with it give {"log.1", "+log"}.
std::vector<std::string> orderOf(const std::vector<std::string>& given) {
  std::vector<std::string> read;
  // The parentheses below matter: without them the name would belong to the empty branch alone,
  // and a continuing file would be listed as a bare "+".
  for (const FileToRead& file : readingOrder(given))
    read.push_back((file.continuesOlder ? "+" : "") + given[file.given]);
  return read;
}

class RotationOrderTest : public testing::TestWithParam<OrderCase> {};

TEST_P(RotationOrderTest, ReadsOldestFirst) {
  EXPECT_EQ(orderOf(GetParam().given), GetParam().read);
}

// Numbers count by value, so 10 is read before 3 although the shell lists .10 ahead of .2; the
// file without a number comes last, after .0 too. x.log and y.log form two sets, each placed where
// its first file was given. A leading zero, a letter after the digits, no digits or no name before
// the dot keep a file out of a set.
INSTANTIATE_TEST_SUITE_P(
    Names, RotationOrderTest,
    testing::Values(
        OrderCase{"ShellOrder",
                  {"system.log", "system.log.1", "system.log.10.gz", "system.log.2.gz",
                   "system.log.3.gz"},
                  {"system.log.10.gz", "+system.log.3.gz", "+system.log.2.gz", "+system.log.1",
                   "+system.log"}},
        OrderCase{"ReversedOrder", {"log.1", "log"}, {"log.1", "+log"}},
        OrderCase{"EveryCompression",
                  {"a.log", "a.log.4.zst", "a.log.3.bz2", "a.log.2.xz", "a.log.1.gz"},
                  {"a.log.4.zst", "+a.log.3.bz2", "+a.log.2.xz", "+a.log.1.gz", "+a.log"}},
        OrderCase{"SavelogNumbering",
                  {"b.log", "b.log.0", "b.log.1.gz"},
                  {"b.log.1.gz", "+b.log.0", "+b.log"}},
        OrderCase{"SetTakesThePlaceOfItsFirstFile",
                  {"other.txt", "fido/system.log", "binkd.log", "fido/system.log.1"},
                  {"other.txt", "fido/system.log.1", "+fido/system.log", "binkd.log"}},
        OrderCase{"TwoSetsStayApart",
                  {"x.log", "y.log", "x.log.1", "y.log.1"},
                  {"x.log.1", "+x.log", "y.log.1", "+y.log"}},
        OrderCase{"OtherFilesAsGiven",
                  {"c.txt", "a.txt", "b.log.gz", "-"},
                  {"c.txt", "a.txt", "b.log.gz", "-"}},
        OrderCase{"StandardInputIsNoSet", {"-", "-.1", "-"}, {"-", "-.1", "-"}},
        OrderCase{"NotNumbers",
                  {"log.01", "log.1a", "log.", ".1", "dir/.1"},
                  {"log.01", "log.1a", "log.", ".1", "dir/.1"}},
        OrderCase{
            "SameNumberTwiceKeepsTheOrderGiven", {"l.1.gz", "l.1", "l"}, {"l.1.gz", "+l.1", "+l"}},
        OrderCase{"NoFiles", {}, {}}),
    [](const testing::TestParamInfo<OrderCase>& tested) { return tested.param.name; });

}  // namespace
}  // namespace korvex::stats
