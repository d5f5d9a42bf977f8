// A standard output that takes nothing (a FIFO whose reader never reads) does not hold a signal
// back: SIGTERM ends the run with exit code 255, the line settings restored and the report
// entry whole in the log.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/e2e_harness.h"
#include "support/e2e_run_line.h"
#include "support/e2e_run_texts.h"
#include "support/e2e_spawn.h"

namespace korvex::e2e {
namespace {

const std::string korvexBinary = KORVEX_BINARY;
const std::string modemBinary = KORVEX_MODEM_BINARY;

constexpr int reportLines = 10000;

// A reply whose echo is far more than the FIFO holds.
std::string longReply() {
  std::string reply = "\r\n";
  for (int line = 1; line < reportLines; ++line) reply += "x\r\n";
  return reply + "\r\nOK\r\n";
}

TEST(TerminalBlockedOutputTest, SigtermEndsARunWhoseOutputNobodyReads) {
  TempDir dir;
  writeFileBytes(dir.file("answer.bin"), longReply());
  ModemSimulator modem(modemBinary, {"--answer", dir.file("answer.bin")});
  LineSettingsWatch line(modem.device());

  const std::string fifo = dir.file("screen.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reader that never reads, holding the FIFO to its smallest size.
  UniqueFd reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(reader);
  ASSERT_GT(::fcntl(reader.get(), F_SETPIPE_SZ, 4096), 0);
  UniqueFd writer(::open(fifo.c_str(), O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(writer);
  UniqueFd nothing(::open("/dev/null", O_WRONLY | O_CLOEXEC));

  support::ExecArguments call(korvexBinary, {"COM1:", "x.log", "LONG"},
                              withConsoleDefaults({{"KORVEX_COM1", modem.device()}}));
  const pid_t pid = support::startChild(call, {writer.get(), nothing.get(), -1, dir.path()});
  writer.reset();

  // The entry is in the log before the echo goes out; then the echo meets the full FIFO.
  const std::string lastLines = "  hh:mm:ss  x\r\n \r\n";
  ASSERT_TRUE(waitForFile(dir.file("x.log"), [&](const std::string& log) {
    return maskStamps(log).ends_with(lastLines);
  }));
  ::kill(pid, SIGTERM);
  std::optional<int> status = waitForChild(pid, generousTimeout);
  if (!status) ::kill(pid, SIGKILL);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(exitCodeOf(*status), 255);
  EXPECT_FALSE(WIFSIGNALED(*status));
  EXPECT_EQ(describe(line.now()), describe(line.before()));

  const std::string log = maskStamps(readFileBytes(dir.file("x.log")));
  EXPECT_TRUE(log.starts_with(" \r\n" + std::string(reportHeader) + "\r\n+ hh:mm:ss  ATI2\r\n"));
  EXPECT_TRUE(log.ends_with(lastLines));
}

}  // namespace
}  // namespace korvex::e2e
