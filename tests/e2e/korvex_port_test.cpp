// The serial line as the mailer shares it: korvex puts it in raw mode for the exchange, keeping
// its speed and flow control, and gives back every setting exactly, whichever way the run ends.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/e2e_harness.h"
#include "support/e2e_lock_namespace.h"
#include "support/e2e_run_background.h"
#include "support/e2e_run_line.h"
#include "support/e2e_run_texts.h"

namespace korvex::e2e {
namespace {

const std::string korvexBinary = KORVEX_BINARY;
const std::string modemBinary = KORVEX_MODEM_BINARY;

// One way for a run to end: how the modem is started, whether the log can be opened, and the exit
// code that shows the run took that way.
struct LineEndCase {
  std::string name;
  std::vector<std::string> modemOptions;
  // True puts a directory where the log file should go, so opening it for writing fails even for
  // root.
  bool logIsADirectory;
  int exitCode;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type; without it a failure would show the parameter as raw bytes.
void PrintTo(const LineEndCase& param, std::ostream* out) {
  *out << param.name;
}

class KorvexLineSettingsTest : public testing::TestWithParam<LineEndCase> {};

// The watch is made after the modem and before korvex starts, so that before() stands for the
// untouched line. The exit code is checked too: a run that ended another way would prove nothing
// about its case.
TEST_P(KorvexLineSettingsTest, EverySettingIsAsBeforeTheRun) {
  TempDir dir;
  if (GetParam().logIsADirectory) std::filesystem::create_directory(dir.file("x.log"));
  ModemSimulator modem(modemBinary, GetParam().modemOptions);
  LineSettingsWatch line(modem.device());
  RunResult run = runProgram(korvexBinary, {"COM1:", "x.log"}, {{"KORVEX_COM1", modem.device()}},
                             OutputMode::plain, inDirectory(dir));
  EXPECT_EQ(run.exitCode, GetParam().exitCode);
  EXPECT_EQ(describe(line.now()), describe(line.before()));
}

INSTANTIATE_TEST_SUITE_P(
    Korvex, KorvexLineSettingsTest,
    testing::Values(LineEndCase{"NormalEnd", {}, false, 0},
                    LineEndCase{"UsagePathAfterALogFailure", {}, true, 75},
                    LineEndCase{"NotListeningAfterAFlood", {"--flood", "40000"}, false, 5}),
    [](const auto& tested) { return tested.param.name; });

class KorvexSigtermTest : public testing::TestWithParam<OutputMode> {};

// Runs in both output modes, since the fatal message takes a different form in each. The modem
// never replies, so the run is still waiting when the signal comes.
TEST_P(KorvexSigtermTest, WhileWaitingForASilentModemEndsFatallyAndGivesTheLineBack) {
  TempDir dir;
  ModemSimulator modem(modemBinary, {"--silent"});
  LineSettingsWatch line(modem.device());
  // The signal may come before the terminal's answer to the cursor question, and an answer
  // after the run is the terminal's business: this terminal does not answer.
  RunOptions options = inDirectory(dir);
  options.answerCursorQueries = false;
  BackgroundRun korvex(korvexBinary, {"COM1:", "x.log"}, {{"KORVEX_COM1", modem.device()}},
                       GetParam(), options);
  // Once the command has reached the modem, korvex has set the line up and now waits for a reply.
  // Reading the settings sooner could find them unchanged, so the test stops here if the command
  // never comes.
  ASSERT_TRUE(modem.waitForRecorded("ATI2\r\n"));

  // In use: raw 8-bit, no flow control by characters, no carrier needed, speed and RTS/CTS kept.
  LineSettings inUse = line.now();
  EXPECT_EQ(inUse.localFlags & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(inUse.inputFlags & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
  EXPECT_EQ(inUse.outputFlags & OPOST, 0u);
  // CSIZE is a field of several bits, so the whole field is masked and compared with CS8. PARENB
  // is in the mask but not in the expected value: parity has to be off.
  EXPECT_EQ(inUse.controlFlags & (CSIZE | PARENB | CLOCAL | CREAD | CRTSCTS),
            tcflag_t{CS8 | CLOCAL | CREAD | CRTSCTS});
  EXPECT_EQ(inUse.inputSpeed, speed_t{B9600});
  EXPECT_EQ(inUse.outputSpeed, speed_t{B9600});

  korvex.signal(SIGTERM);
  BackgroundResult run = korvex.finish();
  EXPECT_EQ(run.exitCode, 255);
  // Not signalled, with an exit code of its own: korvex handled SIGTERM and ended itself. The
  // signal's default action would have killed it with the line still raw.
  EXPECT_FALSE(run.signalled);
  // Read only after finish(): while korvex is still ending, the line may not have been given back
  // yet.
  EXPECT_EQ(describe(line.now()), describe(line.before()));
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.log")));
  if (GetParam() == OutputMode::plain) {
    EXPECT_EQ(printable(run.output),
              printable(plainBanner() + "\n Fatal error: ended by SIGTERM\n"));
    EXPECT_EQ(run.errorOutput, "korvex: ended by SIGTERM\n");
  } else {
    // On a terminal both output streams arrive as one text, so the error line is expected behind
    // the closing sequence. Only the end is compared; what precedes the banner is left open.
    std::string screen = terminalText(run.output);
    // The fatal line stays in the colour of the exchange, brown on black.
    EXPECT_TRUE(screen.ends_with(std::string(bannerText) +
                                 "\r\n\r\n\r\n\x1b[0;33;40m Fatal error: ended by SIGTERM\r\n" +
                                 terminalEnd + "korvex: ended by SIGTERM\r\n"))
        << printable(screen);
  }
}

INSTANTIATE_TEST_SUITE_P(Korvex, KorvexSigtermTest,
                         testing::Values(OutputMode::plain, OutputMode::terminal),
                         [](const auto& tested) {
                           return tested.param == OutputMode::plain ? "Plain" : "Terminal";
                         });

// The port lock of a pseudo-terminal, as korvex names it.
std::string lockOf(const std::string& device) {
  // The device must begin with "/dev/", which is cut off by length and not checked. The slashes
  // left become underscores: /dev/pts/3 gives pts/3, then pts_3, and so /var/lock/LCK..pts_3.
  std::string name = device.substr(std::string("/dev/").size());
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return "/var/lock/LCK.." + name;
}

struct SignalCase {
  // Serves as the test's name and as the word expected in the fatal message, so it must be spelled
  // as korvex prints it.
  std::string name;
  int signal;
};

void PrintTo(const SignalCase& param, std::ostream* out) {
  *out << param.name;
}

class KorvexEndingSignalTest : public testing::TestWithParam<SignalCase> {};

TEST_P(KorvexEndingSignalTest, EndsFatallyWithTheLineAndItsLockGivenBack) {
  // Has to come before korvex starts and takes its lock. Where no private lock directory can be
  // had, the test is skipped with the reason, not failed.
  if (std::optional<std::string> why = takePrivateLockDirectory()) GTEST_SKIP() << *why;
  TempDir dir;
  ModemSimulator modem(modemBinary, {"--silent"});
  LineSettingsWatch line(modem.device());
  BackgroundRun korvex(korvexBinary, {"COM1:", "x.log"}, {{"KORVEX_COM1", modem.device()}},
                       OutputMode::plain, inDirectory(dir));
  ASSERT_TRUE(modem.waitForRecorded("ATI2\r\n"));
  // Shows that there is a lock to give back; without this, the check for leftovers would also pass
  // if korvex never took one.
  ASSERT_TRUE(std::filesystem::exists(lockOf(modem.device())));
  korvex.signal(GetParam().signal);
  BackgroundResult run = korvex.finish();
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_FALSE(run.signalled);
  EXPECT_EQ(describe(line.now()), describe(line.before()));
  // Looks for any lock file, not just the one lockOf names, so one left under another name fails
  // too.
  EXPECT_TRUE(lockFiles().empty()) << "lock left behind";
  EXPECT_EQ(printable(run.output),
            printable(plainBanner() + "\n Fatal error: ended by " + GetParam().name + "\n"));
}

// The default action of each of these signals ends the process, so one that korvex did not handle
// would leave the line raw and the lock in place. SIGTERM has its own test above.
INSTANTIATE_TEST_SUITE_P(
    Korvex, KorvexEndingSignalTest,
    testing::Values(SignalCase{"SIGINT", SIGINT}, SignalCase{"SIGHUP", SIGHUP},
                    SignalCase{"SIGQUIT", SIGQUIT}, SignalCase{"SIGUSR1", SIGUSR1},
                    SignalCase{"SIGUSR2", SIGUSR2}, SignalCase{"SIGALRM", SIGALRM},
                    SignalCase{"SIGXCPU", SIGXCPU}, SignalCase{"SIGVTALRM", SIGVTALRM},
                    SignalCase{"SIGPROF", SIGPROF}),
    [](const auto& tested) { return tested.param.name; });

// The silent modem keeps the first run waiting with the lock held while the second starts, meets
// the lock and ends. Only then is the first one ended.
TEST(KorvexPortLockTest, ASecondRunFindsTheLineBusyAndTheLineIsAsBeforeAfterBoth) {
  if (std::optional<std::string> why = takePrivateLockDirectory()) GTEST_SKIP() << *why;
  TempDir dir;
  ModemSimulator modem(modemBinary, {"--silent"});
  LineSettingsWatch line(modem.device());
  BackgroundRun first(korvexBinary, {"COM1:", "first.log"}, {{"KORVEX_COM1", modem.device()}},
                      OutputMode::plain, inDirectory(dir));
  ASSERT_TRUE(modem.waitForRecorded("ATI2\r\n"));
  ASSERT_TRUE(std::filesystem::exists(lockOf(modem.device())));
  RunResult second =
      runProgram(korvexBinary, {"COM1:", "second.log"}, {{"KORVEX_COM1", modem.device()}},
                 OutputMode::file, inDirectory(dir));
  // A locked port is no failure to the caller: the second run ends with 0 on the no-driver path,
  // and only the error output gives the reason.
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(printable(second.output), printable(std::string(noDriverText) + "\n"));
  // The process named must be the first run, which holds the lock, and not the second one itself.
  EXPECT_EQ(second.errorOutput, "korvex: COM1 is " + modem.device() + ": locked by process " +
                                    std::to_string(first.pid()) + "\n");
  first.signal(SIGTERM);
  EXPECT_EQ(first.finish().exitCode, 255);
  // Compared after both runs have ended, so a change by either would show.
  EXPECT_EQ(describe(line.now()), describe(line.before()));
  EXPECT_FALSE(std::filesystem::exists(lockOf(modem.device())));
  // The record covers both runs: a command from the second would make ATI2 appear twice.
  EXPECT_EQ(printable(modem.recorded()), printable("ATI2\r\n")) << "the second run sent nothing";
}

}  // namespace
}  // namespace korvex::e2e
