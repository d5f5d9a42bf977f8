/*
 * Checks that a report is split into lines, stamped, added to a log file and then echoed to the
 * screen, and that the short entry goes to the log alone. The fixture puts fake files, a fake
 * console and a fake clock under a LogWriter, so a test can set the time, fill the disk or let
 * another program write in between. The log is written and closed before a line is shown, so a
 * failed write leaves the screen as it was. Marks that end the log are written over where no other
 * writer's bytes are lost by it.
 */
#include "report/log_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "report/time_stamp.h"
#include "support/error_of.h"
#include "support/fakes.h"
#include "support/screen_checks.h"
#include "text/run_error.h"

namespace korvex {
namespace {

using support::colourOf;
using support::errorOf;
using support::FakePlatform;
using support::hundredths;

// 67 bytes: 3 for the blank line, 62 for the header text and 2 for its line end.
const std::string kHeader =
    " \r\n----------  KORVEX, loggs ZyXEL's disconnect-reason; TELMAROVE\r\n";
const Colour kReport{3, 0};
const Colour kDisconnect{12, 0};

class LogWriterTest : public ::testing::Test {
 protected:
  // Has to be declared before writer, which is built from its parts; members are built in the
  // order of their declaration.
  FakePlatform host;
  LogWriter writer{host.logs, host.console, host.clock};

  void SetUp() override { host.clock.setTimeOfDay(hundredths(14, 2, 37)); }
  // The [] creates an empty sys.log when there is none, so a test of a missing log has to use
  // another name.
  std::string& log() { return host.logs.files["sys.log"]; }
  std::string entry(const std::string& report) {
    // Removes the old log, so that the returned text is this one entry.
    host.logs.files.erase("sys.log");
    writer.writeReportEntry(Text(report), "sys.log");
    return log();
  }
};

TEST_F(LogWriterTest, TheLongExampleIsWrittenStampedAndEchoedInItsColours) {
  // One reading for each line, the last number being hundredths of a second. The fourth, 37.60,
  // rounds up to 14:02:38, while the other three stay at 14:02:37.
  host.clock.scriptedReadings = {hundredths(14, 2, 37, 10), hundredths(14, 2, 37, 20),
                                 hundredths(14, 2, 37, 40), hundredths(14, 2, 37, 60)};
  writer.writeReportEntry(Text("ATI2\r\nSpeed: 14.4 kbps\r\nRetrains: 1\r\n"
                               "Disconnect: remote hang-up\r\n"),
                          "sys.log");
  EXPECT_EQ(log(), kHeader +
                       "+ 14:02:37  ATI2\r\n"
                       "  14:02:37  Speed: 14.4 kbps\r\n"
                       "  14:02:37  Retrains: 1\r\n"
                       "  14:02:38  Disconnect: remote hang-up\r\n"
                       " \r\n");
  const ScreenModel& screen = host.screen();
  EXPECT_EQ(support::screenRows(screen, 1, 5),
            (std::vector<std::string>{"ATI2", "Speed: 14.4 kbps", "Retrains: 1",
                                      "Disconnect: remote hang-up", ""}));
  EXPECT_EQ(colourOf(screen, 1, "ATI2"), kReport);
  EXPECT_EQ(colourOf(screen, 3, "Retrains"), kReport);
  EXPECT_EQ(colourOf(screen, 4, "Disconnect"), kDisconnect);
  // The colour of the last line stays set; nothing puts it back after the entry.
  EXPECT_EQ(screen.colour(), kDisconnect);
  // denyNone lets other programs read and write the log while the report is added.
  EXPECT_EQ(host.logs.opens.back().second, Sharing::denyNone);
  EXPECT_EQ(host.logs.openNow, 0);
}

struct EntryCase {
  std::string report;
  std::vector<std::string> lines;  // shown, and written after the stamps
  Colour lastColour;
  // Left empty where the log and the screen agree; the loop then uses lines for both.
  std::vector<std::string> logged = {};  // written after the stamps where they differ
};

TEST_F(LogWriterTest, ReportTextsBecomeWholeLines) {
  // CR LF or a lone CR ends a line, a lone LF is text, and a last line without an end still
  // counts: a, CR, b, CR LF gives two lines. A report whose only line has the word Disconnect
  // stays in kReport, while a last line after others gets kDisconnect, whether the word starts it
  // or stands inside it.
  const EntryCase cases[] = {
      {"Disconnect: remote hang-up\r\n", {"Disconnect: remote hang-up"}, kReport},
      {"\r\n", {""}, kReport},
      {"ATI2\r\nERROR\r\n", {"ATI2", "ERROR"}, kReport},
      {"ATI2\r\nSpeed\r\n", {"ATI2", "Speed"}, kReport},
      {"Disconnect: t", {"Disconnect: t"}, kReport},
      {"first\r", {"first"}, kReport},
      {"a\rb\r\n", {"a", "b"}, kReport},
      {"a\r\nb\r\nDisconnect: br", {"a", "b", "Disconnect: br"}, kDisconnect},
      {"x\r\nCause: Disconnect by remote\r\n", {"x", "Cause: Disconnect by remote"}, kDisconnect},
      {"Disconnect first\r\nthen\r\n", {"Disconnect first", "then"}, kReport},
      {"a\nb\r\n", {"a\nb"}, kReport, {"a^Jb"}},
      {"one\r\ntwo\r\nleft over", {"one", "two", "left over"}, kReport},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.report);
    const std::vector<std::string>& logged = c.logged.empty() ? c.lines : c.logged;
    std::string expected = kHeader;
    for (std::size_t i = 0; i < logged.size(); ++i) {
      expected += (i == 0 ? "+ " : "  ") + std::string("14:02:37  ") + logged[i] + "\r\n";
    }
    // The rows are read from 1 for each case, so the screen has to be emptied first.
    host.console.clear();
    EXPECT_EQ(entry(c.report), expected + " \r\n");
    EXPECT_EQ(support::screenRows(host.screen(), 1, static_cast<int>(c.lines.size())), c.lines);
    EXPECT_EQ(host.screen().colour(), c.lastColour);
  }
}

TEST_F(LogWriterTest, EveryLineIsEchoedWhole) {
  writer.writeReportEntry(Text("one\r\ntwo\rthree"), "sys.log");
  EXPECT_EQ(support::screenRows(host.screen(), 1, 4),
            (std::vector<std::string>{"one", "two", "three", ""}));
}

TEST_F(LogWriterTest, StampsAreReadForEachLineAcrossMidnight) {
  // 23:59:59.50 rounds up past midnight, so the second line gets 00:00:00.
  host.clock.scriptedReadings = {hundredths(23, 59, 59, 20), hundredths(23, 59, 59, 50)};
  writer.writeReportEntry(Text("a\r\nb\r\n"), "sys.log");
  EXPECT_EQ(log(), kHeader + "+ 23:59:59  a\r\n  00:00:00  b\r\n \r\n");
}

TEST(TimeStampTest, RoundsToTheNearestSecondWithCarries) {
  // 49 hundredths round down and 50 round up. 14:02:59.99 carries into the minute, 9:59:59.50
  // carries as far as the hour, and 23:59:59.50 wraps to 00:00:00 instead of giving 24:00:00.
  const std::pair<std::int32_t, std::string> cases[] = {
      {hundredths(0, 0, 0), "00:00:00"},        {hundredths(14, 2, 37, 49), "14:02:37"},
      {hundredths(14, 2, 37, 50), "14:02:38"},  {hundredths(14, 2, 59, 99), "14:03:00"},
      {hundredths(9, 59, 59, 50), "10:00:00"},  {hundredths(23, 59, 59, 49), "23:59:59"},
      {hundredths(23, 59, 59, 50), "00:00:00"}, {hundredths(23, 59, 59, 99), "00:00:00"},
  };
  for (const auto& [time, stamp] : cases) EXPECT_EQ(timeStamp(time), stamp);
  // One object serves all the cases, so a stamp kept from an earlier time must not turn up for a
  // later one.
  TimeStamps stamps;
  for (const auto& [time, stamp] : cases) EXPECT_EQ(stamps.of(time), stamp);
}

// The lines of one entry: a stamp formatted once serves the readings of its second, and every
// reading gets exactly the stamp that it gets on its own.
TEST(TimeStampTest, TheStampsOfAnEntryAreEachReadingsOwn) {
  // 37.49 and 37.50 lie in the same clock second but have different stamps, while 37.50 and 38.49
  // share 14:02:38. Reusing a stamp by the whole second of the reading would therefore go wrong.
  // 23:59:59.50 and 0:00:00.10 share a stamp across midnight, and the last reading goes back in
  // time.
  const std::int32_t readings[] = {
      hundredths(14, 2, 37, 10),  hundredths(14, 2, 37, 49),  hundredths(14, 2, 37, 50),
      hundredths(14, 2, 38, 20),  hundredths(14, 2, 38, 49),  hundredths(14, 2, 38, 50),
      hundredths(23, 59, 59, 49), hundredths(23, 59, 59, 50), hundredths(0, 0, 0, 10),
      hundredths(0, 0, 0, 60),    hundredths(0, 0, 0, 60),    hundredths(14, 2, 37, 10),
  };
  TimeStamps stamps;
  for (std::int32_t reading : readings)
    EXPECT_EQ(stamps.of(reading), timeStamp(reading)) << reading;
}

TEST_F(LogWriterTest, TheNotListeningEntryEndsItsLastLine) {
  host.clock.setTimeOfDay(hundredths(3, 15, 9));
  host.logs.files["sys.log"] = "mailer line\r\n";
  writer.writeNotListeningEntry("sys.log");
  EXPECT_EQ(log(),
            "mailer line\r\n \r\n--------  KORVEX, loggs ZyXEL's disconnect-reason; TELMAROVE\r\n"
            "03:15:09  \r\n");
  // Unlike a report, this entry keeps other writers out while it has the log open.
  EXPECT_EQ(host.logs.opens.back().second, Sharing::denyWrite);
  // Nothing of this entry is echoed.
  EXPECT_EQ(host.screen().rowText(1), "");
}

TEST_F(LogWriterTest, AnExistingLogIsOnlyAppendedTo) {
  log() = "old entry\r\n";
  writer.writeReportEntry(Text("x\r\n"), "sys.log");
  EXPECT_EQ(log(), "old entry\r\n" + kHeader + "+ 14:02:37  x\r\n \r\n");
}

TEST_F(LogWriterTest, AMissingLogIsCreatedAndTheEntryIsItsFirstContent) {
  writer.writeReportEntry(Text("x\r\n"), "new.log");
  EXPECT_EQ(host.logs.files["new.log"], kHeader + "+ 14:02:37  x\r\n \r\n");
}

struct MarkCase {
  const char* what;
  std::string before;
  // Builds the expected log from the entry's bytes, since some results depend on the entry's
  // length.
  std::function<std::string(const std::string& entry)> after;
};

TEST_F(LogWriterTest, AnEndOfFileMarkEndingTheLogIsWrittenOverAndAnyOther1AhIsText) {
  const std::string marks128(128, '\x1a');
  // Only a run of marks at the very end gives way to the entry. A mark with text behind it stays,
  // whether it lies within the last 128 bytes or before them.
  const MarkCase cases[] = {
      {"one mark at the end", "old\r\n\x1a", [](const std::string& e) { return "old\r\n" + e; }},
      {"two marks at the end", "old\r\n\x1a\x1a",
       [](const std::string& e) { return "old\r\n" + e; }},
      {"a mark that mailer lines follow", "old\r\n\x1amailer\r\n",
       [](const std::string& e) { return "old\r\n\x1amailer\r\n" + e; }},
      {"marks with text between them",
       "old\x1a"
       "ab\x1a",
       [](const std::string& e) {
         // Written as two literals, because a and b are hex digits and would be read as part of
         // the escape.
         return "old\x1a"
                "ab" +
                e;
       }},
      {"a mark that 127 bytes of text follow", "\x1a" + std::string(127, 'g'),
       [](const std::string& e) { return "\x1a" + std::string(127, 'g') + e; }},
      {"a mark before the last 128 bytes", std::string(500, 'o') + "\x1a" + std::string(300, 'g'),
       [](const std::string& e) {
         return std::string(500, 'o') + "\x1a" + std::string(300, 'g') + e;
       }},
      // The entry starts within the last 128 bytes and covers as many marks as it is long; the
      // file is never shortened, so the marks after it stay.
      {"more marks than the entry covers", "old" + std::string(200, '\x1a'),
       [&](const std::string& e) {
         // The log has 203 bytes, so its last 128 begin at offset 75, after the 3 letters and 72
         // marks. The entry is 67 + 15 + 3 = 85 bytes long, which leaves 43 marks behind it and
         // the size at 203.
         return "old" + std::string(72, '\x1a') + e + std::string(128 - e.size(), '\x1a');
       }},
      {"a log of marks only", marks128,
       [](const std::string& e) { return e + std::string(128 - e.size(), '\x1a'); }},
  };
  const std::string entryBytes = kHeader + "+ 14:02:37  x\r\n \r\n";
  for (const auto& c : cases) {
    log() = c.before;
    writer.writeReportEntry(Text("x\r\n"), "sys.log");
    EXPECT_EQ(log(), c.after(entryBytes)) << c.what;
  }
  // Counted over the whole loop: one lock for each entry.
  EXPECT_EQ(host.logs.entryLocks, static_cast<int>(std::size(cases)));
}

TEST_F(LogWriterTest, AnotherWriterAppendingOverAMarkMeanwhileLosesNothing) {
  log() = "old\r\n\x1a";
  bool appended = false;
  // Plays another program that writes just ahead of the entry. exchange returns false only the
  // first time, so the mailer's line is added once. An entry still put at the old place of the
  // mark would cover that line.
  host.logs.beforeWrite = [&](std::string& bytes) {
    if (!std::exchange(appended, true)) bytes += "mailer\r\n";
  };
  writer.writeReportEntry(Text("x\r\n"), "sys.log");
  const std::string entryBytes = kHeader + "+ 14:02:37  x\r\n \r\n";
  // The mark that the mailer's line follows is text: the entry goes after that line, whole.
  EXPECT_EQ(log(), "old\r\n\x1amailer\r\n" + entryBytes);
}

TEST_F(LogWriterTest, AWriterThatKeepsAppendingMarksGetsTheEntryAfterThemOverNothing) {
  log() = "old\r\n\x1a";
  int marks = 0;
  // Each call adds one more mark, so the end of the log has moved again whenever the writer is
  // about to write.
  host.logs.beforeWrite = [&](std::string& bytes) {
    bytes += '\x1a';
    ++marks;
  };
  writer.writeReportEntry(Text("x\r\n"), "sys.log");
  const std::string entryBytes = kHeader + "+ 14:02:37  x\r\n \r\n";
  // More than one call shows that the writer tried again before it settled for adding the entry at
  // the end.
  EXPECT_GT(marks, 1);
  // The extra 1 is the mark that the log began with.
  EXPECT_EQ(log(),
            "old\r\n" + std::string(static_cast<std::size_t>(marks) + 1, '\x1a') + entryBytes);
}

TEST_F(LogWriterTest, AnAppendOnlyLogTakesTheEntryAfterItsMark) {
  // Bytes can be added to such a log but not replaced, so the mark stays and both kinds of entry
  // go behind it.
  host.logs.appendOnly.insert("sys.log");
  log() = "old\r\n\x1a";
  writer.writeReportEntry(Text("x\r\n"), "sys.log");
  EXPECT_EQ(log(), "old\r\n\x1a" + kHeader + "+ 14:02:37  x\r\n \r\n");
  // Set afresh, so that the second entry meets a mark at the end as well.
  log() = "old\r\n\x1a";
  writer.writeNotListeningEntry("sys.log");
  EXPECT_TRUE(log().starts_with("old\r\n\x1a \r\n--------  KORVEX")) << log();
}

TEST_F(LogWriterTest, ControlBytesOfTheReportAreLoggedInCaretFormAndShownAsTheyAre) {
  // The NUL is added as a char, since inside the literal it would end the text early.
  const std::string line =
      std::string("esc\x1b[2J nul") + '\0' + "eof\x1a lf\nbel\x07 del\x7f tab\t \x80\xff";
  writer.writeReportEntry(Text(line + "\r\n"), "sys.log");
  EXPECT_EQ(log(),
            kHeader + "+ 14:02:37  esc^[[2J nul^@eof^Z lf^Jbel^G del^? tab\t \x80\xff\r\n \r\n");
  // The screen gets one character for each byte of the line, control bytes included, where the log
  // has two for each control byte except the tab. The line end is not counted.
  EXPECT_EQ(host.renderer.characters, line.size());
}

TEST_F(LogWriterTest, AnEmptyPathIsError52AndTouchesNothing) {
  try {
    writer.writeReportEntry(Text("x\r\n"), "");
    ADD_FAILURE() << "no error";
  } catch (const RunError& failure) {
    EXPECT_EQ(failure.number(), 52);
    // Ends the test here when there is no reason, because the next line dereferences it.
    ASSERT_TRUE(failure.hostReason());
    EXPECT_EQ(failure.hostReason()->text(), "no log file named");
  }
  EXPECT_EQ(errorOf([&] { writer.writeNotListeningEntry(""); }), 52);
  EXPECT_TRUE(host.logs.files.empty());
  // The path is checked before a file is opened, so not even a failed attempt is recorded.
  EXPECT_TRUE(host.logs.opens.empty());
  EXPECT_EQ(host.screen().rowText(1), "");
}

TEST_F(LogWriterTest, OpenAndCreateFailuresComeOutWithTheirNumbers) {
  host.logs.createFailures["missing/dir.log"] = 76;
  EXPECT_EQ(errorOf([&] { writer.writeReportEntry(Text("x\r\n"), "missing/dir.log"); }), 76);
  host.logs.files["held.log"] = "mailer\r\n";
  // A program that denies writing stops even the report, although the report itself denies nothing
  // to others.
  host.logs.heldByOthers["held.log"] = Sharing::denyWrite;
  EXPECT_EQ(errorOf([&] { writer.writeReportEntry(Text("x\r\n"), "held.log"); }), 70);
  // The other program now denies nothing, but the short entry wants to deny writing itself and
  // cannot while that program holds the log. The report can be written; errorOf gives 0 when
  // nothing is thrown.
  host.logs.heldByOthers["held.log"] = Sharing::denyNone;
  EXPECT_EQ(errorOf([&] { writer.writeNotListeningEntry("held.log"); }), 70);
  EXPECT_EQ(errorOf([&] { writer.writeReportEntry(Text("x\r\n"), "held.log"); }), 0);
  EXPECT_EQ(host.screen().rowText(1), "x");
}

TEST_F(LogWriterTest, AFullDiskIsError61AndLeavesTheLogAsItWas) {
  const std::string cases[] = {"old\r\n", "old\r\n\x1a"};
  for (const std::string& before : cases) {
    log() = before;
    // The report entry needs 85 bytes, so it does not fit. No part of it may be left in the log,
    // and a mark at the end has to be there afterwards.
    host.logs.diskRoom = 10;
    EXPECT_EQ(errorOf([&] { writer.writeReportEntry(Text("x\r\n"), "sys.log"); }), 61);
    EXPECT_EQ(errorOf([&] { writer.writeNotListeningEntry("sys.log"); }), 61);
    EXPECT_EQ(log(), before);
    EXPECT_EQ(host.logs.openNow, 0);
  }
}

// A console that notes, for each line shown, whether the log was closed and held the entry.
class LogWatchingConsole : public Console {
 public:
  explicit LogWatchingConsole(support::FakeLogFiles& logs) : logs_(logs) {}
  void clear() override {}
  void setColour(int, int) override {}
  void moveCursor(int, int) override {}
  void write(std::string_view) override {}
  void writeLine(std::string_view line) override {
    // Notes the state at the moment of the call; a look at the log after the writer has returned
    // could not tell the order of events.
    shown.push_back(std::string(line) +
                    (logs_.openNow == 0 ? " after close, log " : " open, log ") +
                    std::to_string(logs_.files["sys.log"].size()));
  }
  void bell() override {}

  std::vector<std::string> shown;

 private:
  // Not owned, so the fake files have to outlive the console.
  support::FakeLogFiles& logs_;
};

TEST_F(LogWriterTest, TheEntryIsWrittenAndTheLogClosedBeforeALineIsShown) {
  LogWatchingConsole console(host.logs);
  // Uses the fixture's files and clock; only the console is replaced.
  LogWriter(host.logs, console, host.clock).writeReportEntry(Text("a\r\nb\r\n"), "sys.log");
  // The final size, 67 + 15 + 15 + 3 = 100. The size noted with the first line already equals it,
  // so the whole entry was in the file by then.
  std::string size = std::to_string(log().size());
  EXPECT_EQ(console.shown,
            (std::vector<std::string>{"a after close, log " + size, "b after close, log " + size}));
}

TEST_F(LogWriterTest, AWriteThatFailsShowsNothing) {
  host.logs.diskRoom = 0;
  EXPECT_EQ(errorOf([&] { writer.writeReportEntry(Text("x\r\n"), "sys.log"); }), 61);
  EXPECT_EQ(host.screen().rowText(1), "");
  // Not even the colour was set: the screen still has the one it started with and not kReport.
  EXPECT_EQ(host.screen().colour(), (Colour{7, 0}));
}

TEST_F(LogWriterTest, TheWalkIsLinearOnTheWorstCases) {
  // Each CR ends an empty line, which takes 14 bytes in the log: 2 before the stamp, 8 for the
  // stamp, 2 spaces and the CR LF. The 3 added at the end are the closing blank line.
  std::string crs(32767, '\r');
  writer.writeReportEntry(Text(crs), "sys.log");
  EXPECT_EQ(log().size(), kHeader.size() + 32767 * 14 + 3);
  // 32766 bytes, but a CR LF is one line end, so this makes 16383 lines and not twice as many.
  std::string pairs;
  for (int i = 0; i < 16383; ++i) pairs += "\r\n";
  EXPECT_EQ(entry(pairs).size(), kHeader.size() + 16383 * 14 + 3);
}

}  // namespace
}  // namespace korvex
