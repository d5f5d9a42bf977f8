// The command line of korvex-stats: options in any order, "-" and "--", and the wrong lines
// that end in exit code 2.

#include "stats/stats_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvex::stats {
namespace {

using Action = StatsCommand::Action;

struct CommandCase {
  std::string name;
  std::vector<std::string> args;
  Action action;
  OutputForm form = OutputForm::summary;
  std::vector<std::string> files = {};
  std::string htmlPath = {};
  std::string problem = {};
};

std::ostream& operator<<(std::ostream& out, const CommandCase& c) {
  return out << c.name;
}

class StatsCommandTable : public testing::TestWithParam<CommandCase> {};

TEST_P(StatsCommandTable, ReadsTheArguments) {
  const CommandCase& c = GetParam();
  const StatsCommand command = readStatsCommand(c.args);
  EXPECT_EQ(command.action, c.action);
  EXPECT_EQ(command.problem, c.problem);
  if (c.action != Action::run) return;
  EXPECT_EQ(command.options.form, c.form);
  EXPECT_EQ(command.options.files, c.files);
  EXPECT_EQ(command.options.htmlPath, c.htmlPath);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, StatsCommandTable,
    testing::Values(
        CommandCase{"summary_of_several_files",
                    {"a.log", "b.log.gz"},
                    Action::run,
                    OutputForm::summary,
                    {"a.log", "b.log.gz"}},
        CommandCase{
            "csv_after_the_files", {"a.log", "--csv"}, Action::run, OutputForm::csv, {"a.log"}},
        CommandCase{
            "json_and_standard_input", {"--json", "-"}, Action::run, OutputForm::json, {"-"}},
        CommandCase{"html_with_its_file",
                    {"--html", "r.html", "a.log"},
                    Action::run,
                    OutputForm::html,
                    {"a.log"},
                    "r.html"},
        CommandCase{"html_joined",
                    {"--html=r.html", "a.log"},
                    Action::run,
                    OutputForm::html,
                    {"a.log"},
                    "r.html"},
        CommandCase{"double_dash_ends_the_options",
                    {"--", "--csv", "-x"},
                    Action::run,
                    OutputForm::summary,
                    {"--csv", "-x"}},
        CommandCase{"help", {"a.log", "--help"}, Action::help},
        CommandCase{"short_help", {"-h"}, Action::help},
        CommandCase{"version", {"--version"}, Action::version},
        CommandCase{"version_with_more",
                    {"--version", "extra"},
                    Action::badUsage,
                    {},
                    {},
                    {},
                    "--version takes no other argument"},
        CommandCase{"no_file", {"--csv"}, Action::badUsage, {}, {}, {}, "no log file given"},
        CommandCase{"nothing", {}, Action::badUsage, {}, {}, {}, "no log file given"},
        CommandCase{"unknown_option",
                    {"--cvs", "a.log"},
                    Action::badUsage,
                    {},
                    {},
                    {},
                    "unknown option '--cvs'"},
        CommandCase{"two_forms",
                    {"--csv", "--json", "a.log"},
                    Action::badUsage,
                    {},
                    {},
                    {},
                    "--csv, --json and --html exclude each other"},
        CommandCase{"html_without_a_file",
                    {"a.log", "--html"},
                    Action::badUsage,
                    {},
                    {},
                    {},
                    "--html needs the name of the file to write"},
        CommandCase{"html_with_an_empty_name",
                    {"--html=", "a.log"},
                    Action::badUsage,
                    {},
                    {},
                    {},
                    "--html needs the name of the file to write"}),
    [](const auto& tested) { return tested.param.name; });

TEST(StatsUsage, NamesTheOptions) {
  const std::string_view usage = statsUsage();
  EXPECT_TRUE(usage.starts_with("Usage: korvex-stats [--csv | --json | --html FILE] LOGFILE...\n"));
  for (const char* option : {"--csv", "--json", "--html FILE", "--help", "--version"}) {
    EXPECT_NE(usage.find(option), std::string_view::npos) << option;
  }
}

}  // namespace
}  // namespace korvex::stats
