// The entry reader over a table of small logs: each is read whole and in pieces of every small
// size, and its entries are compared as CSV rows (without the file column), so that every field
// of every entry is checked at once, with the damaged entries counted and the lines handed on as
// the mailer's.

#include "stats/entry_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "stats/dated_line.h"
#include "stats/entry_rows.h"
#include "unit/stats/stats_logs.h"

namespace korvex::stats {
namespace {

using namespace std::string_literals;
using namespace testlogs;

// Turns each entry into a CSV row and notes the header lines of damaged ones. The entry number is
// the collector's own count, so it runs on when two readers share a collector, and a damaged
// header that yields no entry uses up no number.
class RowCollector : public EntrySink {
 public:
  void entry(const LogEntry& entry) override {
    const std::string file = "t.log";
    std::string row = csvRow(NumberedEntry{file, ++number_, entry});
    // Cuts the file name and the comma after it, which leaves the entry number first.
    row.erase(0, file.size() + 1);
    row.resize(row.size() - 3);  // the line end and the date columns, empty without a date
    rows.push_back(row);
  }
  void damaged(std::uint64_t line) override { damagedAt.push_back(line); }
  std::vector<std::string> rows;
  std::vector<std::uint64_t> damagedAt;

 private:
  std::uint64_t number_ = 0;
};

// The mailer's lines as the observer gets them: number, tab, text.
class MailerLines : public LineObserver {
 public:
  // The texts are copied because read feeds pieces made by log.substr, temporaries that are gone
  // after the feed call, while seen is looked at once the whole log is through.
  void lines(std::string_view block, std::uint64_t firstLine, bool /*mayBeDated*/) override {
    forEachLine(block, firstLine, [&](std::string_view text, std::uint64_t number) {
      seen.push_back(std::to_string(number) + "\t" + std::string(text));
    });
  }
  std::vector<std::string> seen;
};

struct Read {
  std::vector<std::string> rows;
  std::vector<std::uint64_t> damaged;
  std::vector<std::string> mailer;
  std::uint64_t lines = 0;
};

// A log fed in pieces of `piece` bytes (0: whole).
Read read(const std::string& log, std::size_t piece = 0) {
  RowCollector rows;
  MailerLines mailer;
  LogReader reader(rows, &mailer);
  if (piece == 0) {
    reader.feed(log);
  } else {
    // The last piece may be shorter, as substr stops at the end of the log.
    for (std::size_t at = 0; at < log.size(); at += piece) reader.feed(log.substr(at, piece));
  }
  // Settles what is still open, a last line without a line end or an entry that the log breaks
  // off, so the results are complete from here on and not before.
  reader.finish();
  return {rows.rows, rows.damagedAt, mailer.seen, reader.lineCount()};
}

std::vector<std::string> rowsOf(const std::string& log, std::size_t piece = 0) {
  return read(log, piece).rows;
}

struct LogCase {
  std::string name;
  std::string log;
  // entry,line,stamp,kind,reason,speed,protocol,retrains_requested,retrains_granted,
  // blocks_resent,fcs_errors,link_duration_s
  std::vector<std::string> rows;
  // The header lines of the entries that look damaged.
  std::vector<std::uint64_t> damaged;
};

std::ostream& operator<<(std::ostream& out, const LogCase& c) {
  return out << c.name;
}

const std::string cutAtTheEnd = " \r\n" + reportHeader + "\r\n+ 14:02:37  ATI2\r\n" +
                                "  14:02:37  Blocks Resent    5   Max Outstanding   8";

const std::vector<LogCase> logCases = {
    {"long_zyxel_report_between_mailer_lines",
     mailerLines() + reportEntry(zyxelReport()) + mailerLines(),
     {"1,5,14:02:37,report,Local Hang Up,14400,ARQ/V42b,1,0,2,3,720"},
     {}},
    {"short_entry",
     reportEntry(shortReport("Remote Hang Up")),
     {"1,2,14:02:37,report,Remote Hang Up,,,,,,,"},
     {}},
    {"not_listening_then_report_on_the_glued_line",
     notListeningEntry() + reportEntry(shortReport()),
     {"1,2,03:15:09,not-listening,,,,,,,,", "2,4,14:02:37,report,Local Hang Up,,,,,,,"},
     {}},
    {"not_listening_with_its_line_ended",
     " \r\n" + shortHeader + "\r\n03:15:09  \r\n" + reportEntry(shortReport()),
     {"1,2,03:15:09,not-listening,,,,,,,,", "2,5,14:02:37,report,Local Hang Up,,,,,,,"},
     {}},
    {"not_listening_then_mailer_line",
     notListeningEntry() + mailerLines(),
     {"1,2,03:15:09,not-listening,,,,,,,,"},
     {}},
    {"not_listening_as_the_last_line_without_an_end",
     mailerLines() + notListeningEntry("23:59:59"),
     {"1,5,23:59:59,not-listening,,,,,,,,"},
     {}},
    {"other_modems_report",
     reportEntry(otherModemReport(), "09:10:11"),
     {"1,2,09:10:11,report,carrier lost,2400,,0,2,,,205"},
     {}},
    {"lf_line_ends",
     mailerLines("\n") + reportEntry(zyxelReport("Lost Carrier"), "23:59:59", "\n") +
         notListeningEntry("00:00:01", "\n"),
     {"1,5,23:59:59,report,Lost Carrier,14400,ARQ/V42b,1,0,2,3,720",
      "2,23,00:00:01,not-listening,,,,,,,,"},
     {}},
    {"entry_cut_at_the_end_of_the_file", cutAtTheEnd, {"1,2,14:02:37,report,,,,,,5,,"}, {2}},
    {"entry_cut_by_a_mailer_line",
     " \r\n" + reportHeader + "\r\n+ 14:02:37  Disconnect Reason   No Carrier\r\n" +
         "14:03:00 mailer goes on\r\n  14:02:37  FCS Errors   9\r\n",
     {"1,2,14:02:37,report,No Carrier,,,,,,,"},
     {2}},
    {"header_only_is_no_entry", " \r\n" + reportHeader, {}, {2}},
    {"first_line_without_the_plus_is_not_the_entrys",
     reportHeader + "\r\n  14:02:37  Disconnect: x\r\n",
     {},
     {1}},
    {"short_header_without_a_stamp_is_the_mailers",
     " \r\n" + shortHeader + "\r\nnot a stamp\r\n" + shortHeader + "\r\n3:15:09  x\r\n",
     {},
     {2, 4}},
    {"report_header_right_after_a_short_header",
     shortHeader + "\r\n" + reportHeader + "\r\n+ 14:02:37  Disconnect: late\r\n",
     {"1,2,14:02:37,report,late,,,,,,,"},
     {1, 2}},
    {"header_text_inside_a_line_is_the_mailers",
     "x " + reportHeader + "\r\n+ 14:02:37  Disconnect: a\r\n" + reportHeader +
         " x\r\n+ 14:02:37  Disconnect: b\r\n" + shortHeader.substr(1) + "\r\n03:15:09  \r\n",
     {},
     {}},
    {"headers_with_trailing_blanks",
     " \r\n" + reportHeader + "  \t\r\n+ 14:02:37  Disconnect: padded\r\n \r\n" + shortHeader +
         " \r\n03:15:09  ",
     {"1,2,14:02:37,report,padded,,,,,,,", "2,5,03:15:09,not-listening,,,,,,,,"},
     {}},
    {"mailer_lines_stamped_later_are_not_the_cut_entrys",
     " \r\n" + reportHeader + "\r\n+ 14:02:37  ATI2\r\n  14:02:47  FCS Errors   4\r\n" +
         "  14:02:48  Disconnect: NO CARRIER\r\n  14:02:49  Blocks Resent 3\r\n",
     {"1,2,14:02:37,report,,,,,,,4,"},
     {2}},
    {"stamps_close_over_midnight_are_one_entry",
     " \r\n" + reportHeader + "\r\n+ 23:59:55  ATI2\r\n  00:00:05  Disconnect: late\r\n \r\n" +
         " \r\n" + reportHeader + "\r\n+ 00:00:02  ATI2\r\n  23:59:51  Disconnect: old\r\n",
     {"1,2,23:59:55,report,late,,,,,,,", "2,7,00:00:02,report,,,,,,,,"},
     {7}},
    {"eight_bit_caret_nul_and_end_mark",
     reportEntry({"Disconnect Reason   Verbindung getrennt \x94\xe1 ^[[31m ^Z"s + '\0' + "\x1a end",
                  "Last Speed/Protocol \x80 9600/\x1b[0m"}) +
         "\x1a",
     {"1,2,14:02:37,report,Verbindung getrennt \xc3\xb6\xc3\x9f ^[[31m ^Z"s + '\0' +
      "\x1a end,9600,\x1b[0m,,,,,"},
     {}},
    {"connection_time_and_retrains_with_s",
     reportEntry({"ATI6", "Retrain(s) Requested   3", "Retrain(s) Granted     2",
                  "Connection Time        01:02:03", "Disconnect Reason: DTR dropped"}),
     {"1,2,14:02:37,report,DTR dropped,,,3,2,,,3723"},
     {}},
    {"the_first_disconnect_line_counts",
     reportEntry({"Disconnect Reason   Remote Hang Up", "Disconnect: second",
                  "Last Speed/Protocol CONNECT 28800/LAPM", "Last Speed/Protocol 2400"}),
     {"1,2,14:02:37,report,Remote Hang Up,28800,LAPM,,,,,"},
     {}},
    {"a_disconnect_line_without_label_is_the_reason",
     reportEntry({"DISCONNECT BY REMOTE", "Disconnect Reason"}),
     {"1,2,14:02:37,report,DISCONNECT BY REMOTE,,,,,,,"},
     {}},
    {"an_empty_reason_is_missing",
     reportEntry({"Disconnect Reason    ", "Disconnect: too late"}),
     {"1,2,14:02:37,report,,,,,,,,"},
     {}},
    {"several_entries_numbered_in_log_order",
     reportEntry(shortReport("A")) + mailerLines() + notListeningEntry() + "\r\n" +
         reportEntry(zyxelReport("B", "Connect 2400", 0, 0, 0, 0, 0)),
     {"1,2,14:02:37,report,A,,,,,,,", "2,9,03:15:09,not-listening,,,,,,,,",
      "3,12,14:02:37,report,B,2400,,0,0,0,0,0"},
     {}},
    {"numbers_too_large_are_missing",
     reportEntry(
         {"Blocks Resent 99999999999999999999", "FCS Errors 12x", "Last Speed/Protocol NONE"}),
     {"1,2,14:02:37,report,,,,,,,12,"},
     {}},
    {"labels_with_runs_of_blanks_and_any_case",
     reportEntry({"BLOCKS   RESENT   4   blocks sent 9", "retrains    granted: 2",
                  "Retrain Requested = 1", "fcs  errors  7", "LINK   DURATION  3"}),
     {"1,2,14:02:37,report,,,,1,2,4,7,180"},
     {}},
    {"empty_log", "", {}, {}},
};

class EntryReaderTable : public testing::TestWithParam<LogCase> {};

TEST_P(EntryReaderTable, FindsTheEntriesWithTheirFields) {
  const Read whole = read(GetParam().log);
  EXPECT_EQ(whole.rows, GetParam().rows);
  EXPECT_EQ(whole.damaged, GetParam().damaged);
}

// The table has no mailer lines or line counts to expect, so these two are held against the log
// read whole, and the rows and damaged lines against the table.
TEST_P(EntryReaderTable, ReadsTheSameInPiecesOfAnySize) {
  const Read whole = read(GetParam().log);
  // In pieces of 1 each CR is parted from its LF, and the other sizes put the cuts at different
  // places inside headers, stamps and values.
  for (const std::size_t piece : {1u, 2u, 3u, 5u, 7u, 13u, 64u}) {
    const Read pieces = read(GetParam().log, piece);
    EXPECT_EQ(pieces.rows, GetParam().rows) << "pieces of " << piece;
    EXPECT_EQ(pieces.damaged, GetParam().damaged) << "pieces of " << piece;
    EXPECT_EQ(pieces.mailer, whole.mailer) << "pieces of " << piece;
    EXPECT_EQ(pieces.lines, whole.lines) << "pieces of " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(Logs, EntryReaderTable, testing::ValuesIn(logCases),
                         [](const auto& tested) { return tested.param.name; });

TEST(EntryReader, KeepsALongLineUpToItsLimitAndCountsTheLinesAfterIt) {
  // With its stamp and label this stays within keptLineBytes, so the reason must come back
  // complete, while the 100000 bytes of the first line go past the limit.
  const std::string longReason(40000, 'r');
  const std::string log = std::string(100000, 'm') + "\r\n" +
                          reportEntry({"Disconnect: " + longReason}) +
                          std::string(keptLineBytes + 5, 'x') + "\r\n" + notListeningEntry();
  const std::vector<std::string> expected = {"1,3,14:02:37,report," + longReason + ",,,,,,,",
                                             "2,8,03:15:09,not-listening,,,,,,,,"};
  EXPECT_EQ(rowsOf(log), expected);
  EXPECT_EQ(rowsOf(log, 4096), expected);
  // The observer gets the long lines cut to the same length.
  const Read got = read(log, 4096);
  // The four are the two long lines and the blank line before each header. The check has to end
  // the test on failure, since the next two index into the vector.
  ASSERT_EQ(got.mailer.size(), 4u);
  EXPECT_EQ(got.mailer[0], "1\t" + std::string(keptLineBytes, 'm'));
  EXPECT_EQ(got.mailer[2], "6\t" + std::string(keptLineBytes, 'x'));
}

// The lines no entry takes reach the observer in order with their numbers: the mailer's, the
// blank line before a header, a line that cuts an entry, a damaged header's next line, a last
// line without an end; an entry's header, lines and closing blank line do not.
TEST(EntryReader, HandsEveryLineNoEntryTakesToTheObserver) {
  const std::string log = "+ 05:33:24 [30287] call to 2:5020/1\r\n" +
                          reportEntry(shortReport("A")) + "21 Dec 05:40:00 end\n" + reportHeader +
                          "\r\nnot stamped\r\n" + notListeningEntry() + " \r\n" + reportHeader +
                          "\r\n+ 06:00:00  ATI2\r\nmailer cuts in\r\nlast without an end";
  const std::vector<std::string> expected = {"1\t+ 05:33:24 [30287] call to 2:5020/1",
                                             "2\t ",
                                             "6\t21 Dec 05:40:00 end",
                                             "8\tnot stamped",
                                             "9\t ",
                                             "14\tmailer cuts in",
                                             "15\tlast without an end"};
  for (const std::size_t piece : {0u, 1u, 4u, 9u, 4096u}) {
    const Read got = read(log, piece);
    EXPECT_EQ(got.mailer, expected) << "pieces of " << piece;
    EXPECT_EQ(got.damaged, (std::vector<std::uint64_t>{7, 12})) << "pieces of " << piece;
    // The last line has no end and counts as a line all the same.
    EXPECT_EQ(got.lines, 15u);
  }
}

// Each block the observer gets and whether it was said to hold a date.
class BlockFlags : public LineObserver {
 public:
  // Keeps the blocks unsplit, as they come, so that a run of lines broken in two where a piece
  // ends would show as a difference.
  void lines(std::string_view block, std::uint64_t, bool mayBeDated) override {
    blocks.emplace_back(std::string(block), mayBeDated);
  }
  std::vector<std::pair<std::string, bool>> blocks;
};

struct FlagCase {
  std::string name;
  // The LF at the end matters, as the log puts the blank line of the next entry right behind this
  // text, and the blank would otherwise join the last mailer line.
  std::string mailer;  // lines between two entries, each ending in LF
  bool dated;          // one of them begins with a date
};

std::ostream& operator<<(std::ostream& out, const FlagCase& c) {
  return out << c.name;
}

class EntryReaderDateFlag : public testing::TestWithParam<FlagCase> {};

// A block with a dated line is never passed by, whole or in pieces of any size; one of lines
// stamped "+ hh:mm:ss" and blank lines only is, so that nothing looks at it again. Each run of
// the mailer's lines is one block, wherever the pieces end.
TEST_P(EntryReaderDateFlag, SaysWhetherABlockMayHoldADate) {
  const FlagCase& c = GetParam();
  // The mailer's lines stand between two reports, before a not-listening entry and at the end of
  // the log. The CR LF behind the not-listening entry ends its stamp line, which would otherwise
  // take in the first of the lines that follow.
  const std::string log = reportEntry(shortReport("A")) + c.mailer + reportEntry(shortReport("B")) +
                          c.mailer + notListeningEntry() + "\r\n" + c.mailer;
  std::vector<std::pair<std::string, bool>> wholeBlocks;
  // Size 0 reads the log whole and sets the blocks that the other sizes are held against, so it
  // has to come first.
  for (std::size_t piece = 0; piece <= 40; ++piece) {
    RowCollector rows;
    BlockFlags flags;
    LogReader reader(rows, &flags);
    if (piece == 0) {
      reader.feed(log);
    } else {
      for (std::size_t at = 0; at < log.size(); at += piece) reader.feed(log.substr(at, piece));
    }
    reader.finish();
    ASSERT_EQ(rows.rows.size(), 3u) << "pieces of " << piece;
    if (piece == 0) {
      wholeBlocks = flags.blocks;
    } else {
      EXPECT_EQ(flags.blocks, wholeBlocks) << "pieces of " << piece;
    }
    for (const auto& [block, mayBeDated] : flags.blocks) {
      bool holds = false;
      forEachLine(block, 1, [&](std::string_view line, std::uint64_t) {
        holds = holds || dateOfLine(line).has_value();
      });
      // A block with a dated line must be flagged, and in a case without dates no block may be.
      // What is left out is an undated block in a dated case, such as the blank line at the very
      // start: the flag says that a block may hold a date, so true is allowed there.
      if (holds || !c.dated) {
        EXPECT_EQ(mayBeDated, holds) << "pieces of " << piece << ": " << block;
      }
    }
  }
}

const std::vector<FlagCase> flagCases = {
    {"frontdoor_stamps", "+ 14:00:01 FD answering\r\n  14:00:02 Connect 14400\r\n \r\n", false},
    {"frontdoor_stamps_lf", "+ 14:00:01 FD answering\n  14:00:02 Connect 14400\n \n", false},
    {"frontdoor_long_lines",
     "+ 14:00:01 " + std::string(70, 'x') + "\r\n  14:00:04 " + std::string(70, 'y') + "\r\n",
     false},
    {"empty_and_blank", "\r\n \r\n\n", false},
    {"bink_at_the_end", "+ 14:00:01 FD answering\r\n+ 21 Dec 14:00:03 [1] call\r\n", true},
    {"bink_first_then_stamps",
     "  1 Dec 14:00:03 [1] BEGIN\r\n+ 14:00:04 FD answering\r\n  14:00:05 x\r\n", true},
    {"bink_day_after_a_blank", "+  1 Dec 14:00:03 [1] call\n", true},
    {"day_header", "----------  Mon 21 Dec 26, BinkleyTerm 2.60\r\n  14:00:01 x\r\n", true},
    {"syslog", "  14:00:01 x\nDec  1 05:33:24 node binkd[13]: call\n", true},
    {"iso", "2026-12-21T05:33:24.123+01:00 call\r\n", true},
    // The long lines reach past a round of sixteen bytes on either side of the dated one.
    {"dated_between_long_lines",
     "+ 14:00:01 " + std::string(70, 'x') + "\r\n+ 21 Dec 14:00:03 [1] call\r\n  14:00:04 " +
         std::string(70, 'y') + "\r\n",
     true},
};

INSTANTIATE_TEST_SUITE_P(Blocks, EntryReaderDateFlag, testing::ValuesIn(flagCases),
                         [](const auto& tested) { return tested.param.name; });

// The reader keeps one entry that each report header starts again: nothing of a full report
// (fields, modem family, stamp) may stay in the next one.
TEST(EntryReader, StartsEachReportEntryEmpty) {
  // The CSV row has no column for the modem family, so a sink of its own collects it and the log
  // is read a second time.
  class Families : public EntrySink {
   public:
    void entry(const LogEntry& entry) override { seen.push_back(entry.family); }
    std::vector<ModemFamily> seen;
  };
  // The first report fills each field of the row, with 1:02:03 giving 3723 seconds. The second has
  // one line that names no field, so anything in its row beyond number, line, stamp and kind would
  // be left over from the first.
  const std::string log =
      reportEntry({"ATI6", "Retrains Requested   3", "Retrains Granted     2", "Blocks Resent   7",
                   "FCS Errors   4", "Connection Time  1:02:03", "Disconnect Reason is DTR dropped",
                   "Speed  26400/28800", "Protocol  LAPM"}) +
      reportEntry({"ATI2"}, "15:00:00");
  EXPECT_EQ(rowsOf(log),
            (std::vector<std::string>{"1,2,14:02:37,report,DTR dropped,26400,LAPM,3,2,7,4,3723",
                                      "2,14,15:00:00,report,,,,,,,,"}));
  Families families;
  LogReader reader(families);
  reader.feed(log);
  reader.finish();
  EXPECT_EQ(families.seen,
            (std::vector<ModemFamily>{ModemFamily::usRoboticsCourier, ModemFamily::zyxel}));
}

TEST(EntryReader, EachFileEndsItsOwnEntry) {
  // One collector serves both readers, so an entry from the second would turn up as a further row.
  RowCollector rows;
  {
    LogReader first(rows);
    first.feed(cutAtTheEnd);
    // Closes the cut entry at the end of its own file, before the second reader starts.
    first.finish();
  }
  LogReader second(rows);
  // This line has the stamp of the entry cut in the first log and would have carried it on there.
  // The second reader has met no header, so the line adds neither a row nor an FCS count.
  second.feed("  14:02:37  FCS Errors   4\r\n");
  second.finish();
  EXPECT_EQ(rows.rows, std::vector<std::string>{"1,2,14:02:37,report,,,,,,5,,"});
}

// The shape is checked and not the time, so 99:99:99 passes. Both blanks belong to it, and text
// after them is optional. Each number needs two digits: "3:15:09" fails even with a third blank to
// make up the length.
TEST(BeginsWithStamp, WantsDigitsColonsAndTwoBlanks) {
  EXPECT_TRUE(beginsWithStamp("03:15:09  "));
  EXPECT_TRUE(beginsWithStamp("99:99:99  text"));
  EXPECT_FALSE(beginsWithStamp("03:15:09 "));
  EXPECT_FALSE(beginsWithStamp("03:15:0x  "));
  EXPECT_FALSE(beginsWithStamp("03.15.09  "));
  EXPECT_FALSE(beginsWithStamp("3:15:09   "));
}

}  // namespace
}  // namespace korvex::stats
