// The manual pages against the programs they describe: every option a program's --help names is
// in its page and, where --help lists the options, every option of the page is one the program
// has; each page, as installed, carries the project's version and renders without a warning.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>

#include "stats/good_endings.h"
#include "support/e2e_harness.h"

namespace korvex::e2e {
namespace {

struct PageCase {
  std::string name;
  std::string binary;
  std::string page;  // the page's name, e.g. "korvex.1"
};

std::string readSource(const std::string& page) {
  return readFileBytes(std::string(KORVEX_MAN_SOURCE_DIR) + "/" + page);
}

// The long options named in a text; in a page's source "\-" is the hyphen.
std::set<std::string> longOptions(std::string text) {
  text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
  std::set<std::string> options;
  const std::regex option("--[a-z0-9][a-z0-9-]*");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
       it != std::sregex_iterator(); ++it) {
    options.insert(it->str());
  }
  return options;
}

class ManualPageTest : public testing::TestWithParam<PageCase> {
 protected:
  std::string help() const {
    const RunResult run = runProgram(GetParam().binary, {"--help"});
    EXPECT_FALSE(run.signalled);
    EXPECT_FALSE(run.output.empty());
    return run.output;
  }
};

TEST_P(ManualPageTest, NamesEveryOptionOfTheHelp) {
  const std::set<std::string> inPage = longOptions(readSource(GetParam().page));
  for (const std::string& option : longOptions(help())) {
    EXPECT_TRUE(inPage.contains(option)) << GetParam().page << " lacks " << option;
  }
}

TEST_P(ManualPageTest, InstalledPageCarriesTheProgramAndTheVersion) {
  const std::string page = readFileBytes(std::string(KORVEX_MAN_BUILD_DIR) + "/" + GetParam().page);
  const std::string program = GetParam().page.substr(0, GetParam().page.find('.'));
  EXPECT_NE(page.find("\"" + program + " " KORVEX_VERSION "\""), std::string::npos)
      << page.substr(0, page.find('\n'));
  EXPECT_FALSE(std::regex_search(page, std::regex("@[A-Z_]+@"))) << "a placeholder is left";
}

TEST_P(ManualPageTest, RendersWithoutAWarning) {
  const std::string groff = KORVEX_GROFF;
  if (groff.empty()) GTEST_SKIP() << "groff is not installed (Debian package groff-base)";
  const RunResult run = runProgram(
      groff, {"-man", "-ww", "-z", std::string(KORVEX_MAN_BUILD_DIR) + "/" + GetParam().page});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.errorOutput, "");
}

// For the programs whose --help lists every option (korvex's help is the DOS program's text,
// which names none).
class OptionListPageTest : public ManualPageTest {};

TEST_P(OptionListPageTest, NamesNoOptionTheHelpLacks) {
  const std::set<std::string> inHelp = longOptions(help());
  for (const std::string& option : longOptions(readSource(GetParam().page))) {
    EXPECT_TRUE(inHelp.contains(option))
        << GetParam().page << " names " << option << ", which --help does not";
  }
}

// korvex-stats's page prints the table of good endings the program judges by, row by row.
TEST(KorvexStatsPage, PrintsTheTableOfGoodEndings) {
  const std::string page = readSource("korvex-stats.1");
  // Each family's heading, then its reasons, each with who ended the call.
  std::size_t at = 0;
  for (const stats::GoodEnding& good : stats::goodEndings()) {
    const std::string family = ".B " + std::string(stats::familyName(good.family)) + "\n";
    if (const std::size_t heading = page.find(family, at); heading != std::string::npos)
      at = std::max(at, heading);
    const std::string row =
        "\n" + std::string(good.reason) + "\tT{\n" + std::string(good.why) + "\nT}\n";
    const std::size_t found = page.find(row, at);
    EXPECT_NE(found, std::string::npos) << row;
    if (found != std::string::npos) at = found;
  }
}

const PageCase korvexPage{"Korvex", KORVEX_BINARY, "korvex.1"};
const PageCase modemPage{"KorvexModem", KORVEX_MODEM_BINARY, "korvex-modem.1"};
const PageCase statsPage{"KorvexStats", KORVEX_STATS_BINARY, "korvex-stats.1"};

INSTANTIATE_TEST_SUITE_P(Programs, ManualPageTest,
                         testing::Values(korvexPage, modemPage, statsPage),
                         [](const auto& tested) { return tested.param.name; });
INSTANTIATE_TEST_SUITE_P(Programs, OptionListPageTest, testing::Values(modemPage, statsPage),
                         [](const auto& tested) { return tested.param.name; });

}  // namespace
}  // namespace korvex::e2e
