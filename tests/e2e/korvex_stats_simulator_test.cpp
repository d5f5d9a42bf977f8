// The two programs together: what korvex logs from the simulated ZyXEL is what korvex-stats
// reads back, field by field.

#include <gtest/gtest.h>

#include <string>

#include "support/e2e_harness.h"
#include "support/e2e_run_modem.h"

namespace korvex::e2e {
namespace {

const std::string korvexBinary = KORVEX_BINARY;
const std::string modemBinary = KORVEX_MODEM_BINARY;
const std::string statsBinary = KORVEX_STATS_BINARY;

TEST(KorvexStatsOfARun, ReadsBackEveryFieldOfTheLinkStatusReportKorvexLogged) {
  TempDir dir;
  ModemSimulator modem(modemBinary, {"--reason", "Loss of Carrier"});
  const LogRun logged = runLongReport(korvexBinary, modem.device(), dir, "system.log");
  ASSERT_EQ(logged.result.exitCode, 0) << logged.result.errorOutput;

  const RunResult csv = runProgram(statsBinary, {"--csv", dir.file("system.log")});
  ASSERT_EQ(csv.exitCode, 0) << csv.errorOutput;
  const std::size_t header = csv.output.find('\n');
  ASSERT_NE(header, std::string::npos);
  const std::string row = csv.output.substr(header + 1);
  // The stamp is the run's own; everything after it comes from the report.
  const std::string fields = row.substr(row.find(",report,"));
  EXPECT_EQ(fields, ",report,Loss of Carrier,14400,ARQ/V42b,0,1,2,3,480\n") << csv.output;
  EXPECT_TRUE(row.starts_with(dir.file("system.log") + ",1,2,")) << row;
}

}  // namespace
}  // namespace korvex::e2e
