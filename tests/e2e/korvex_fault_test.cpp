// Faults a run must survive without a crash, a spin or a line left in raw mode: a modem that goes
// away or falls silent in the middle of its reply, command tails and replies full of bytes that
// no command line or modem should send.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/e2e_harness.h"
#include "support/e2e_run_background.h"
#include "support/e2e_run_line.h"
#include "support/e2e_run_texts.h"

namespace korvex::e2e {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// Both paths are macros filled in by the build. The tests start the programs as processes of their
// own and judge them from outside, by exit code, output, log file and what the modem received.
const std::string korvexBinary = KORVEX_BINARY;
const std::string modemBinary = KORVEX_MODEM_BINARY;

// Far more than a run that sleeps through its 20 seconds needs, far less than one that spins.
constexpr auto cpuBound = std::chrono::microseconds(1s);

// Stamps differ from run to run, so they are masked before the log is compared. Expected entries
// go through printable() as well, so both sides of a comparison have the same form.
std::string maskedLog(const TempDir& dir) {
  return printable(maskStamps(readFileBytes(dir.file("x.log"))));
}

// Every ESC in a terminal's output starts one of korvex's own sequences: a CSI of digits,
// semicolons and '?' ended by a letter, or saving and restoring the cursor.
std::string strangeEscapes(std::string_view output) {
  // Collects what breaks the rule instead of returning a bool, so that comparing with "" prints
  // the offending bytes when a test fails.
  std::string strange;
  for (std::size_t at = output.find('\x1b'); at != std::string_view::npos;
       at = output.find('\x1b', at + 1)) {
    // The text after the ESC, empty when the ESC is the last byte. That case matches no allowed
    // form below and is therefore reported.
    std::string_view rest = output.substr(at + 1);
    if (rest.starts_with("7") || rest.starts_with("8")) continue;
    // Starts at 1 to step over the '['. For ESC "[1;31m" the loop stops at 5, on the 'm', and the
    // sequence is accepted.
    std::size_t end = 1;
    while (rest.starts_with("[") && end < rest.size() &&
           std::string_view("0123456789;?").find(rest[end]) != std::string_view::npos) {
      ++end;
    }
    // A sequence cut off before its letter leaves `end` at the size and counts as strange; testing
    // that first also keeps rest[end] in range. The cast is needed because isalpha is undefined
    // for negative char values, which bytes from 80h up can be.
    bool csi = rest.starts_with("[") && end < rest.size() &&
               std::isalpha(static_cast<unsigned char>(rest[end])) != 0;
    if (!csi) strange += printable(output.substr(at, 12)) + " ";
  }
  return strange;
}

// `bytes` is a set of single bytes, not a sequence. To have NUL in the set, pass a std::string,
// since a plain literal would end at it.
bool holdsNone(std::string_view output, std::string_view bytes) {
  return output.find_first_of(bytes) == std::string_view::npos;
}

// --- The modem goes away or falls silent ------------------------------------------------------

class KorvexHangUpTest : public testing::TestWithParam<bool> {};

// A line that went away ends the collection at once, as the time-out would.
TEST_P(KorvexHangUpTest, ModemGoneInTheMiddleOfItsReplyEndsAtOnceAsTheTimeOutWould) {
  TempDir dir;
  std::vector<std::string> options{"--hangup-after", "25"};
  if (GetParam()) options.insert(options.end(), {"--tcp", "0"});
  ModemSimulator modem(modemBinary, options);
  // The 60 s limit lies well above the 20 s reply time-out, so a run that wrongly waits it out
  // still finishes and fails on its message below rather than on the harness limit.
  BackgroundRun korvex(korvexBinary, {"COM1:", "x.log", "LONG"}, {{"KORVEX_COM1", modem.device()}},
                       OutputMode::plain, inDirectory(dir, Millis(60000)));
  BackgroundResult run = korvex.finish();

  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(maskedLog(dir), printable(notListeningEntry()));
  EXPECT_EQ(printable(run.output), printable(plainBanner()));
  // Measures processor time, not elapsed time: a loop that keeps polling a dead line would use it
  // up, while a sleeping run uses next to none.
  EXPECT_LT(run.cpuTime, cpuBound);
  // Exit code, log and screen are the same as after a time-out, so only standard error tells the
  // two apart. Over TCP just the start of the message is compared, leaving open what follows
  // "closed by".
  if (!GetParam()) {
    EXPECT_EQ(modem.waitForExit(), 0) << "the pseudo-terminal was hung up";
    EXPECT_EQ(run.errorOutput, "korvex: COM1 (" + modem.device() + ") went away\n");
  } else {
    EXPECT_TRUE(run.errorOutput.starts_with("korvex: COM1 is " + modem.device() + ": closed by"))
        << run.errorOutput;
  }
}

INSTANTIATE_TEST_SUITE_P(Korvex, KorvexHangUpTest, testing::Bool(), [](const auto& tested) {
  return tested.param ? "Tcp" : "PseudoTerminal";
});

// Waits out the 20 seconds of the reply time-out.
TEST(KorvexSilentLineTest, ModemFallingSilentInItsReplyLeavesTheLineAsItWas) {
  TempDir dir;
  OwnedPseudoTerminal line;
  // Must be read before korvex starts, as it is what the settings are compared with at the end.
  LineSettings before = line.settings();
  BackgroundRun korvex(korvexBinary, {"COM1:", "x.log", "LONG"},
                       {{"KORVEX_COM1", line.slavePath()}}, OutputMode::plain,
                       inDirectory(dir, Millis(60000)));
  // The reply may go out only after the command has been read; sent earlier, it would be
  // characters waiting before the command, which are no part of a reply.
  EXPECT_EQ(printable(line.readUntil("\r\n")), printable("ATI2\r\n"));
  // The echo and the beginning of one line, without a line end or a final code, so nothing in it
  // can end the collection.
  line.send("ATI2\r\r\nTX Data Characters  48");
  BackgroundResult run = korvex.finish();

  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(maskedLog(dir), printable(notListeningEntry()));
  EXPECT_LT(run.cpuTime, cpuBound);
  EXPECT_EQ(describe(line.settings()), describe(before));
}

// --- Bad command tails ------------------------------------------------------------------------

struct TailCase {
  std::string name;
  std::vector<std::string> args;
  int exitCode;
  // What the modem receives; empty: nothing.
  std::string sent;
  // The log file created, by its name as typed; empty: none.
  std::string log;
};

// googletest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the arguments, which can run to 40000 characters.
void PrintTo(const TailCase& param, std::ostream* out) {
  *out << param.name;
}

class KorvexBadTailTest : public testing::TestWithParam<TailCase> {};

TEST_P(KorvexBadTailTest, NeverACrashAndNoEscapeByteInPlainOutput) {
  const TailCase& param = GetParam();
  TempDir dir;
  ModemSimulator modem(modemBinary);
  RunResult run = runProgram(korvexBinary, param.args, {{"KORVEX_COM1", modem.device()}},
                             OutputMode::plain, inDirectory(dir));
  EXPECT_FALSE(run.signalled) << "signal " << run.signal;
  EXPECT_EQ(run.exitCode, param.exitCode);
  EXPECT_TRUE(holdsNone(run.output, "\x1b\a")) << printable(run.output);
  if (param.exitCode == 0) {
    // Only the two ends are checked, because the report between them depends on the command of
    // each case.
    EXPECT_TRUE(run.output.starts_with(plainBanner()) && run.output.ends_with("\nHave fun!\n"))
        << printable(run.output);
  } else {
    // Past the text limit the tail cannot even be read; without a log word the modem has
    // answered by the time the log is opened.
    EXPECT_EQ(printable(run.output),
              printable((param.exitCode == 5 ? "" : plainBanner()) + plainUsage()));
  }

  // The test's own "AT\r" serves as an end marker: once it is recorded, whatever korvex sent
  // before it has been recorded too. For PastTheTextLimit the record must then be "AT\r" alone,
  // which proves that nothing was sent.
  ModemConnection client(modem.device());
  client.send("AT\r");
  EXPECT_TRUE(modem.waitForRecorded("AT\r"));
  EXPECT_EQ(printable(modem.recorded()), printable(param.sent + "AT\r"));
  // Listing the whole directory also catches a log created under a wrong name. At most one file is
  // expected, so the unspecified order of the iterator does not matter.
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    files.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(files, param.log.empty() ? std::vector<std::string>{} : std::vector{param.log});
}

// The command is upper-cased but otherwise sent byte for byte, so "]0;t" arrives as "]0;T" and FEh
// stays FEh. A CR inside an argument drops all that follows: LONG and AT&V are lost and the
// default ATI2 goes out. "COM1:x.log" is a single word, which leaves no log word: exit 52, though
// ATI2 has been sent by then.
INSTANTIATE_TEST_SUITE_P(
    Korvex, KorvexBadTailTest,
    testing::Values(
        TailCase{"PastTheTextLimit",
                 {"COM1:", "x.log", "LONG", "AT" + std::string(40000, 'X')},
                 5,
                 "",
                 ""},
        TailCase{"ControlBytes",
                 {"COM1:\x01\t", "x.log", "LONG", "AT\x1b[2J\x07\x1b]0;t\x07"},
                 0,
                 "AT\x1b[2J\x07\x1b]0;T\x07\r\n",
                 "x.log"},
        TailCase{"EightBitBytes",
                 {"COM1:\xff", "x\xe9\x80.log", "LONG", "AT\xfe\x81I2"},
                 0,
                 "AT\xfe\x81I2\r\n",
                 "x\xe9\x80.log"},
        TailCase{"CrEndsTheTail", {"COM1:", "x.log\rLONG", "AT&V"}, 0, "ATI2\r\n", "x.log"},
        TailCase{"NoBlanksAtAll", {"COM1:x.log"}, 52, "ATI2\r\n", ""},
        TailCase{"OneWordLongerThanAnyDosTail", {std::string(30000, 'W')}, 52, "ATI2\r\n", ""}),
    [](const auto& tested) { return tested.param.name; });

// --- Bad replies ------------------------------------------------------------------------------

struct ReplyCase {
  std::string name;
  // Goes out between a leading CR LF and the closing OK, so it needs no line end of its own.
  std::string text;
  // The report lines after the echo.
  std::vector<std::string> lines;
  // How the reply's bytes show on a terminal.
  std::vector<std::string> glyphs;
  // The report lines as the log holds them, control bytes in caret form; empty: as `lines`.
  std::vector<std::string> logged = {};
};

void PrintTo(const ReplyCase& param, std::ostream* out) {
  *out << param.name;
}

class KorvexBadReplyTest : public testing::TestWithParam<ReplyCase> {
 protected:
  RunResult runWith(OutputMode mode, const TempDir& dir) {
    // The reply travels in a file because a program argument cannot hold the NUL bytes of some
    // cases. The blank line and OK after the text are what end the collection.
    writeFileBytes(dir.file("answer"), "\r\n" + GetParam().text + "\r\n\r\nOK\r\n");
    ModemSimulator modem(modemBinary, {"--answer", dir.file("answer")});
    return runProgram(korvexBinary, {"COM1:", "x.log", "LONG"}, {{"KORVEX_COM1", modem.device()}},
                      mode, inDirectory(dir));
  }

  std::string expectedLog() const {
    const std::vector<std::string>& logged =
        GetParam().logged.empty() ? GetParam().lines : GetParam().logged;
    // The report begins with the echo of the default command, as no case gives another.
    std::vector<std::string> lines{"ATI2"};
    lines.insert(lines.end(), logged.begin(), logged.end());
    return printable(reportEntry(lines));
  }
};

TEST_P(KorvexBadReplyTest, TerminalShowsTheReplysBytesAsGlyphsAndTheLogKeepsThem) {
  TempDir dir;
  RunResult run = runWith(OutputMode::terminal, dir);
  EXPECT_FALSE(run.signalled) << "signal " << run.signal;
  EXPECT_EQ(run.exitCode, 0);
  std::string screen = terminalText(run.output);
  // Needs a check of its own: strangeEscapes() accepts ESC "[2J" as a well-formed CSI, so a
  // clear-screen passed through from the reply would go unnoticed there.
  EXPECT_EQ(screen.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(screen.find("\x1b]"), std::string::npos);
  EXPECT_EQ(strangeEscapes(screen), "");
  // The s suffix keeps the NUL in the set; without it the literal would end before the \0.
  EXPECT_TRUE(holdsNone(screen, "\a\x1a\0"s)) << printable(screen);
  for (const auto& glyph : GetParam().glyphs) {
    EXPECT_NE(screen.find(glyph), std::string::npos) << printable(glyph);
  }
  EXPECT_TRUE(screen.ends_with("Have fun!" + terminalEndAfterOpenLine)) << printable(screen);
  EXPECT_EQ(maskedLog(dir), expectedLog());
}

TEST_P(KorvexBadReplyTest, PlainOutputHoldsNoControlByteFromTheReply) {
  TempDir dir;
  RunResult run = runWith(OutputMode::plain, dir);
  EXPECT_FALSE(run.signalled) << "signal " << run.signal;
  EXPECT_EQ(run.exitCode, 0);
  // CR is in the set too, so plain output has to end its lines with LF alone, even after the reply
  // with 32000 CRs.
  EXPECT_TRUE(holdsNone(run.output, "\x1b\a\x1a\0\r"s)) << printable(run.output);
  EXPECT_TRUE(run.output.ends_with("\nHave fun!\n")) << printable(run.output);
  // The same expectation as in terminal mode: the output mode must not change what is logged.
  EXPECT_EQ(maskedLog(dir), expectedLog());
}

// UTF-8 for the characters that code page 437 shows for these control bytes.
const std::string leftArrow = "\xe2\x86\x90";   // ESC
const std::string rightArrow = "\xe2\x86\x92";  // 1Ah
const std::string bullet = "\xe2\x80\xa2";      // BEL

// Each NUL shows as one blank, so two of them before " 12" give three blanks on the screen but
// "^@^@ 12" in the log. The title literal is split after \x07 because the D of "Disconnect" is a
// hex digit and would be read as part of the escape. The 32000 CRs amount to a single line break,
// with no empty lines in the report.
INSTANTIATE_TEST_SUITE_P(Korvex, KorvexBadReplyTest,
                         testing::Values(ReplyCase{"NulBytes",
                                                   "TX Data\0Characters\0\0 12"s,
                                                   {"TX Data\0Characters\0\0 12"s},
                                                   {"TX Data Characters   12"},
                                                   {"TX Data^@Characters^@^@ 12"}},
                                         ReplyCase{"EndOfFileMark",
                                                   "Blers \x1a 2\r\nDisconnect Reason   \x1a",
                                                   {"Blers \x1a 2", "Disconnect Reason   \x1a"},
                                                   {"Blers " + rightArrow + " 2"},
                                                   {"Blers ^Z 2", "Disconnect Reason   ^Z"}},
                                         ReplyCase{"ClearScreen",
                                                   "\x1b[2J\x1b[HDisconnect Reason   Wiped",
                                                   {"\x1b[2J\x1b[HDisconnect Reason   Wiped"},
                                                   {leftArrow + "[2J" + leftArrow + "[HDisconnect"},
                                                   {"^[[2J^[[HDisconnect Reason   Wiped"}},
                                         ReplyCase{"TitleChange",
                                                   "\x1b]0;owned\x07"
                                                   "Disconnect Reason   Titled",
                                                   {"\x1b]0;owned\x07"
                                                    "Disconnect Reason   Titled"},
                                                   {leftArrow + "]0;owned" + bullet + "Disconnect"},
                                                   {"^[]0;owned^GDisconnect Reason   Titled"}},
                                         ReplyCase{
                                             "ThirtyTwoThousandCrs",
                                             "Line Reversals" + std::string(32000, '\r') + "Blers",
                                             {"Line Reversals", "Blers"},
                                             {"Line Reversals\r\n", "Blers\r\n"}}),
                         [](const auto& tested) { return tested.param.name; });

}  // namespace
}  // namespace korvex::e2e
