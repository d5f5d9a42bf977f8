// The sysop's other serial programs and korvex on one line, in either order and under either
// name: minicom (lock files named as lockdev names them), Taylor UUCP's cu (named by the last
// component) and picocom (a flock on the device), each in a tmux pane of its own, on the
// simulator's pseudo-terminal or through a link to it. Whichever comes second finds the line
// busy and leaves it alone. Every test keeps its locks in a lock directory of its own.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/e2e_harness.h"
#include "support/e2e_lock_namespace.h"
#include "support/e2e_run_background.h"
#include "support/e2e_run_texts.h"
#include "support/e2e_tmux.h"

namespace korvex::e2e {
namespace {

const std::string korvexBinary = KORVEX_BINARY;
const std::string modemBinary = KORVEX_MODEM_BINARY;

struct Peer {
  std::string name;
  std::string binary;
  // Its command line for the line named `device`.
  std::string (*command)(const std::string& device);
  // What its screen shows once it holds the line.
  std::string holding;
  // The end of korvex's standard error line when this program holds the line.
  std::string busyReason;
  // What it says when it finds the line busy.
  std::string refusal;
};

const Peer minicom{"Minicom",
                   "/usr/bin/minicom",
                   [](const std::string& device) { return "minicom -D " + device; },
                   "Press CTRL-A Z",
                   "locked by process ",
                   " is locked."};
const Peer cu{
    "Cu",         "/usr/bin/cu",        [](const std::string& device) { return "cu -l " + device; },
    "Connected.", "locked by process ", ": Line in use"};
const Peer picocom{"Picocom",
                   "/usr/bin/picocom",
                   [](const std::string& device) { return "picocom --noinit --noreset " + device; },
                   "Terminal ready",
                   "in use by another program",
                   "FATAL: cannot lock"};

struct PeerCase {
  Peer peer;
  bool peerByLink;    // the program opens the line through the link
  bool korvexByLink;  // korvex is given the link
};

void PrintTo(const PeerCase& param, std::ostream* out) {
  *out << param.peer.name;
}

std::string caseName(const testing::TestParamInfo<PeerCase>& info) {
  return info.param.peer.name + (info.param.peerByLink ? "ByLink" : "ByDevice") + "Korvex" +
         (info.param.korvexByLink ? "ByLink" : "ByDevice");
}

class TerminalPeerLockTest : public testing::TestWithParam<PeerCase> {
 protected:
  void SetUp() override {
    if (::access(GetParam().peer.binary.c_str(), X_OK) != 0) {
      GTEST_SKIP() << GetParam().peer.binary << " is not installed";
    }
    if (std::optional<std::string> why = takePrivateLockDirectory()) GTEST_SKIP() << *why;
    modem.emplace(modemBinary, std::vector<std::string>{"--silent"});
    // cu opens the line as the user uucp, through the test's directory where by the link.
    ::chmod(modem->device().c_str(), 0666);
    ::chmod(dir.path().c_str(), 0755);
    link = dir.file("modem");
    std::filesystem::create_symlink(modem->device(), link);
  }

  std::string peerDevice() const { return GetParam().peerByLink ? link : modem->device(); }
  std::string korvexDevice() const { return GetParam().korvexByLink ? link : modem->device(); }
  static bool shows(const PaneScreen& screen, const std::string& text) {
    return screen.text().find(text) != std::string::npos;
  }
  // The lock files that hold `pid`.
  static std::size_t locksOf(pid_t pid) {
    std::size_t count = 0;
    for (const auto& [name, text] : lockFiles()) {
      if (text == lockTextOf(pid)) ++count;
    }
    return count;
  }
  static std::string lockTextOf(pid_t pid) {
    std::string number = std::to_string(pid);
    return std::string(10 - number.size(), ' ') + number + "\n";
  }

  TempDir dir;
  std::optional<ModemSimulator> modem;
  std::string link;
};

TEST_P(TerminalPeerLockTest, KorvexFindsTheLineOfTheProgramBusy) {
  TmuxPane pane(GetParam().peer.command(peerDevice()), dir.path());
  ASSERT_TRUE(pane.waitForScreen([&](const PaneScreen& screen) {
    return shows(screen, GetParam().peer.holding);
  })) << pane.capture().text();
  const std::vector<std::pair<std::string, std::string>> held = lockFiles();
  RunResult run = runProgram(korvexBinary, {"COM1:", "x.log"}, {{"KORVEX_COM1", korvexDevice()}},
                             OutputMode::plain, inDirectory(dir));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(printable(run.output), printable(std::string(noDriverText) + "\n"));
  EXPECT_TRUE(run.errorOutput.starts_with("korvex: COM1 is " + korvexDevice() + ": " +
                                          GetParam().peer.busyReason))
      << run.errorOutput;
  EXPECT_EQ(lockFiles(), held) << "the program's locks were touched";
  EXPECT_EQ(modem->recorded().find("ATI2"), std::string::npos) << "korvex used the line";
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.log")));
}

TEST_P(TerminalPeerLockTest, TheProgramFindsTheLineOfKorvexBusy) {
  BackgroundRun korvex(korvexBinary, {"COM1:", "x.log"}, {{"KORVEX_COM1", korvexDevice()}},
                       OutputMode::plain, inDirectory(dir));
  ASSERT_TRUE(modem->waitForRecorded("ATI2\r\n"));
  const std::size_t names = GetParam().korvexByLink ? 4 : 2;
  EXPECT_EQ(locksOf(korvex.pid()), names);
  {
    TmuxPane pane(GetParam().peer.command(peerDevice()) + "; echo the program ended; exec cat",
                  dir.path());
    std::optional<PaneScreen> screen = pane.waitForScreen(
        [](const PaneScreen& shown) { return shows(shown, "the program ended"); });
    ASSERT_TRUE(screen) << pane.capture().text();
    EXPECT_FALSE(shows(*screen, GetParam().peer.holding)) << screen->text();
    EXPECT_TRUE(shows(*screen, GetParam().peer.refusal)) << screen->text();
  }
  EXPECT_EQ(locksOf(korvex.pid()), names) << "korvex's locks were touched";
  korvex.signal(SIGTERM);
  EXPECT_EQ(korvex.finish().exitCode, 255);
  EXPECT_EQ(locksOf(korvex.pid()), 0u) << "korvex left a lock behind";
  EXPECT_EQ(printable(modem->recorded()), printable("ATI2\r\n")) << "the program used the line";
}

// Where the program knows the line by a link that korvex was not given, no lock name can tell:
// picocom's flock and cu's exclusive mode keep them apart all the same.
INSTANTIATE_TEST_SUITE_P(Peers, TerminalPeerLockTest,
                         testing::Values(PeerCase{minicom, false, false},
                                         PeerCase{minicom, true, true},
                                         PeerCase{minicom, false, true}, PeerCase{cu, false, false},
                                         PeerCase{cu, true, true}, PeerCase{cu, false, true},
                                         PeerCase{picocom, false, false},
                                         PeerCase{picocom, true, true},
                                         PeerCase{picocom, true, false}),
                         caseName);

}  // namespace
}  // namespace korvex::e2e
