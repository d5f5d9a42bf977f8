// The two programs together: what korvex logs from the simulated modems is what korvex-stats
// reads back, field by field: a ZyXEL's link status report (ATI2) and a USRobotics Courier's
// link diagnostics (ATI6), with its call duration or, under K1, its clock.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/korvex_stats_run.h"
#include "support/e2e_harness.h"
#include "support/e2e_run_modem.h"

namespace korvex::e2e {
namespace {

const std::string korvexBinary = KORVEX_BINARY;
const std::string modemBinary = KORVEX_MODEM_BINARY;

struct ModemCase {
  std::string name;
  std::vector<std::string> modemOptions;
  std::vector<std::string> command;  // the AT command after the report mode word, if any
  std::string fields;                // the CSV row from its kind on
};

std::ostream& operator<<(std::ostream& out, const ModemCase& c) {
  return out << c.name;
}

class KorvexStatsOfARun : public testing::TestWithParam<ModemCase> {};

TEST_P(KorvexStatsOfARun, ReadsBackEveryFieldOfTheReportKorvexLogged) {
  TempDir dir;
  ModemSimulator modem(modemBinary, GetParam().modemOptions);
  std::vector<std::string> args = {"COM1:", "system.log", "LONG"};
  args.insert(args.end(), GetParam().command.begin(), GetParam().command.end());
  const RunResult logged = runProgram(korvexBinary, args, {{"KORVEX_COM1", modem.device()}},
                                      OutputMode::plain, inDirectory(dir));
  ASSERT_EQ(logged.exitCode, 0) << logged.errorOutput;

  const RunResult csv = runProgram(statsBinary, {"--csv", dir.file("system.log")});
  ASSERT_EQ(csv.exitCode, 0) << csv.errorOutput;
  const std::size_t header = csv.output.find('\n');
  ASSERT_NE(header, std::string::npos);
  const std::string row = csv.output.substr(header + 1);
  // The stamp is the run's own; everything after it comes from the report.
  const std::size_t kind = row.find(",report,");
  ASSERT_NE(kind, std::string::npos) << csv.output;
  EXPECT_EQ(row.substr(kind), GetParam().fields) << csv.output;
  EXPECT_TRUE(row.starts_with(dir.file("system.log") + ",1,2,")) << row;
}

INSTANTIATE_TEST_SUITE_P(
    Modems, KorvexStatsOfARun,
    testing::Values(ModemCase{"Zyxel",
                              {"--reason", "Loss of Carrier"},
                              {},
                              ",report,Loss of Carrier,14400,ARQ/V42b,0,1,2,3,480,,\n"},
                    ModemCase{"Courier",
                              {"--family", "usr", "--reason", "keypress abort"},
                              {"ATI6"},
                              ",report,Keypress Abort,26400,LAPM,0,1,2,,492,,\n"},
                    ModemCase{"CourierShowingItsClock",
                              {"--family", "usr"},
                              {"ATK1I6"},
                              ",report,DTR dropped,26400,LAPM,0,1,2,,,,\n"}),
    [](const auto& tested) { return tested.param.name; });

// A sysop with both modems: one log, one summary, the reasons merged across the families and the
// FCS errors counted over the ZyXEL's report alone.
TEST(KorvexStatsOfTwoModems, SumsUpAZyxelAndACourierInOneLog) {
  TempDir dir;
  for (const std::vector<std::string>& modemOptions :
       {std::vector<std::string>{"--reason", "Loss of Carrier"},
        std::vector<std::string>{"--family", "usr", "--reason", "loss of carrier"}}) {
    ModemSimulator modem(modemBinary, modemOptions);
    std::vector<std::string> args = {"COM1:", "system.log", "LONG"};
    if (modemOptions.front() == "--family") args.push_back("ATI6");
    const RunResult logged = runProgram(korvexBinary, args, {{"KORVEX_COM1", modem.device()}},
                                        OutputMode::plain, inDirectory(dir));
    ASSERT_EQ(logged.exitCode, 0) << logged.errorOutput;
  }
  const RunResult summary =
      runProgram(statsBinary, {dir.file("system.log")}, {{"LC_ALL", "C"}, {"NO_COLOR", "1"}});
  ASSERT_EQ(summary.exitCode, 0) << summary.errorOutput;
  EXPECT_NE(summary.output.find("Reasons (2 reports)\n"
                                "  Loss of Carrier  2  100.0%  ##############################\n"),
            std::string::npos)
      << summary.output;
  EXPECT_NE(summary.output.find("  FCS errors                 1    100.0%      3.00         3\n"),
            std::string::npos)
      << summary.output;
  EXPECT_NE(summary.output.find("  Link duration              2    100.0%   0:08:06   0:08:12\n"),
            std::string::npos)
      << summary.output;
}

}  // namespace
}  // namespace korvex::e2e
