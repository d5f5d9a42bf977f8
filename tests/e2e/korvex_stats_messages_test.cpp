// korvex-stats's messages on standard error show names from outside inert: a file name with
// escape sequences and C1 controls paints and clears nothing, in a UTF-8 locale and elsewhere;
// its version stands alone.

#include <gtest/gtest.h>

#include <string>

#include "e2e/korvex_stats_run.h"
#include "support/e2e_harness.h"

namespace korvex::e2e {
namespace {

struct LocaleCase {
  std::string name;
  std::string lang;
  std::string shown;
};

class KorvexStatsMessagesTest : public testing::TestWithParam<LocaleCase> {};

TEST_P(KorvexStatsMessagesTest, AHostileFileNameIsShownInert) {
  TempDir dir;
  const std::string name = "nodir/\x1b[41mX\x1b[2J\xc2\x9b\xc3\xa9.log";
  RunResult run = runProgram(statsBinary, {name}, {{"LANG", GetParam().lang}, {"LC_ALL", ""}},
                             OutputMode::plain, inDirectory(dir));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.errorOutput.starts_with("korvex-stats: " + GetParam().shown)) << run.errorOutput;
  EXPECT_EQ(run.errorOutput.find('\x1b'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Locales, KorvexStatsMessagesTest,
                         testing::Values(LocaleCase{"Utf8", "C.UTF-8",
                                                    "nodir/^[[41mX^[[2J??\xc3\xa9.log"},
                                         LocaleCase{"Other", "C", "nodir/^[[41mX^[[2J????.log"}),
                         [](const auto& tested) { return tested.param.name; });

TEST(KorvexStatsVersionTest, WithAnotherArgumentItIsAUsageError) {
  RunResult run = runProgram(statsBinary, {"--version", "extra"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.output, "");
  EXPECT_TRUE(run.errorOutput.starts_with("korvex-stats: --version takes no other argument\n"))
      << run.errorOutput;
}

}  // namespace
}  // namespace korvex::e2e
