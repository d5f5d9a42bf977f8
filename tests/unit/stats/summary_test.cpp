// The tally and the summary for a person: reasons merged over letter case, blanks and hyphens
// under their most frequent spelling, largest first, with shares and bars; speeds by speed,
// protocols by count, what is missing in its place; the counters; colour only when asked for.

#include "stats/summary_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "stats/entry_reader.h"
#include "stats/tally.h"
#include "unit/stats/stats_logs.h"
#include "unit/stats/tally_of.h"

namespace korvex::stats {
namespace {

using namespace testlogs;

// Builds the log that tests turn into figures with tallyOf and then into text with summaryText. It
// holds ten entries, eight reports and two of a node not listening, with mailer's lines between
// them that count for nothing. The numbers given to a ZyXEL report are, in order, blocks resent,
// retrains requested, retrains granted, minutes of link and FCS errors, the last being 3 when left
// out.
std::string sampleLog() {
  std::string log;
  for (int i = 0; i < 3; ++i)
    log += reportEntry(zyxelReport("Local Hang Up", "Connect 14400/ARQ/V42b", i, 0, 0, 10 + i));
  log += mailerLines();
  // The only report with retrains: 2 requested over six reports give a mean of 0.33. Its 7 FCS
  // errors and the 3 of each of the other five make 22, a mean of 3.67.
  log += reportEntry(zyxelReport("local hang-up", "Connect 2400", 0, 2, 1, 1, 7));
  log += reportEntry(zyxelReport("local hang-up", "Connect 14400/ARQ/V42b", 0, 0, 0, 60));
  // The third spelling of one reason. They come 3, 2 and 1 times, so the row of six is shown as
  // Local Hang Up.
  log += reportEntry(zyxelReport("LOCAL-HANG-UP", "Connect 14400/ARQ/V42b", 0, 0, 0, 0));
  log += notListeningEntry() + reportEntry(shortReport("Carrier Lost"));
  // A report without any reason or speed, counted in the rows for what is missing.
  log += reportEntry({"ATI2", "OK?"});
  log += notListeningEntry();
  return log;
}

TEST(Summary, ShowsCountsReasonsSpeedsProtocolsAndCounters) {
  // Shares are taken over all 8 reports, bars over the largest count of their table at 30 marks: 1
  // of 6 gives 5, 2 of 5 gives 12. Counters are taken over the 6 ZyXEL reports. Their links last
  // 10 + 11 + 12 + 1 + 60 + 0 = 94 minutes, a mean of 15:40, and the 0 is why only 83.3% have any.
  const std::string expected =
      "Entries          10\n"
      "  reports         8\n"
      "  not listening   2\n"
      "\n"
      "Reasons (8 reports)\n"
      "  Local Hang Up  6   75.0%  ##############################\n"
      "  Carrier Lost   1   12.5%  #####\n"
      "  (no reason)    1   12.5%  #####\n"
      "\n"
      "Speeds (bps)\n"
      "  2400        1   12.5%  ######\n"
      "  14400       5   62.5%  ##############################\n"
      "  (no speed)  2   25.0%  ############\n"
      "\n"
      "Protocols\n"
      "  ARQ/V42b       5   62.5%  ##############################\n"
      "  (no speed)     2   25.0%  ############\n"
      "  (no protocol)  1   12.5%  ######\n"
      "\n"
      "Counters               reports  with any      mean       max\n"
      "  Retrains requested         6     16.7%      0.33         2\n"
      "  Retrains granted           6     16.7%      0.17         1\n"
      "  Blocks resent              6     33.3%      0.50         2\n"
      "  FCS errors                 6    100.0%      3.67         7\n"
      "  Link duration              6     83.3%   0:15:40   1:00:00\n";
  EXPECT_EQ(summaryText(tallyOf(sampleLog()), Presentation{}), expected);
}

TEST(Summary, DrawsEighthBlocksUnderUtf8AndColoursOnlyWhenAsked) {
  const Tally tally = tallyOf(sampleLog());
  // The first flag chooses block characters and the second colour; the tally knows of neither, so
  // one serves both texts.
  const std::string utf8 = summaryText(tally, Presentation{true, false});
  EXPECT_NE(utf8.find("  Local Hang Up  6   75.0%  ██████████████████████████████\n"),
            std::string::npos);
  EXPECT_NE(utf8.find("  Carrier Lost   1   12.5%  █████\n"), std::string::npos);
  EXPECT_NE(utf8.find("  2400        1   12.5%  ██████\n"), std::string::npos);
  EXPECT_EQ(utf8.find('\x1b'), std::string::npos);
  const std::string coloured = summaryText(tally, Presentation{true, true});
  // Code 1 is bold, for headings, and 36 is cyan, for bars. Each is reset before the line ends, so
  // that it does not run on into the next text.
  EXPECT_NE(coloured.find("\x1b[1mReasons (8 reports)\x1b[0m\n"), std::string::npos);
  EXPECT_NE(coloured.find("\x1b[36m█████\x1b[0m\n"), std::string::npos);
}

TEST(Summary, ShowsTheMostFrequentSpellingOfAReason) {
  const Tally tally = tallyOf(
      reportEntry(shortReport("Local Hang-up")) + reportEntry(shortReport("local  hang up")) +
      reportEntry(shortReport("local  hang up")) + reportEntry(shortReport("Local Hang Up")));
  ASSERT_EQ(tally.reasons().size(), 1u);
  EXPECT_EQ(tally.reasons()[0].count, 4u);
  // This spelling came twice and the others once each. It is shown as it was written, with its
  // double blank, though blanks play no part in the merging.
  EXPECT_EQ(tally.reasons()[0].shownSpelling(), "local  hang up");
}

TEST(Summary, ShowsTheLogsBytesSafely) {
  // Printed as it stands, this reason would set the title of a terminal window. Plain text puts a
  // question mark for each of the three bytes outside printable ASCII; UTF-8 shows their code page
  // 437 characters: an arrow, a bullet and, for 0x94, an o with two dots.
  const Tally tally = tallyOf(reportEntry(shortReport("\x1b]0;owned\x07 \x94")));
  const std::string ascii = summaryText(tally, Presentation{});
  EXPECT_NE(ascii.find("  ?]0;owned? ?  1  100.0%"), std::string::npos) << ascii;
  const std::string utf8 = summaryText(tally, Presentation{true, false});
  EXPECT_NE(utf8.find("  \xe2\x86\x90]0;owned\xe2\x80\xa2 \xc3\xb6  1  100.0%"), std::string::npos)
      << utf8;
}

TEST(Summary, WithoutReportsShowsTheCountsAlone) {
  EXPECT_EQ(summaryText(tallyOf(notListeningEntry()), Presentation{}),
            "Entries          1\n  reports        0\n  not listening  1\n");
}

TEST(Summary, WithoutEntriesSaysSo) {
  EXPECT_EQ(summaryText(tallyOf("mailer only\r\n"), Presentation{}), "no KORVEX entries found\n");
  EXPECT_EQ(summaryText(tallyOf(""), Presentation{}), "no KORVEX entries found\n");
}

// Entries of a ZyXEL and a Courier: what is missing stands where its count puts it, speeds
// stand by speed, and a single report is one report.
TEST(Summary, OrdersEveryTableOneWay) {
  std::string log;
  // A label without a value counts as a missing reason, speed and protocol.
  for (int i = 0; i < 3; ++i) log += reportEntry({"Disconnect Reason"});
  log += reportEntry(zyxelReport("Loss of Carrier", "Connect 2400"));
  // NONE counts as no protocol. With the bare Connect 2400 above, that makes the 2 in the protocol
  // table.
  log += reportEntry(courierReport("Loss of carrier", "NONE", "9600/9600"));
  log += reportEntry(courierReport("DTR dropped", "LAPM", "28800/28800"));
  log += reportEntry(zyxelReport("Remote Hang Up", "Connect 14400/ARQ/V42b"));
  const std::string summary = summaryText(tallyOf(log), Presentation{});
  // No reason leads its table with 3, but no speed, also 3, stands last among the speeds, which go
  // by size and not by count. LAPM and ARQ/V42b have equal counts and stand in the order of the
  // log. Both modems' loss of carrier shares one row.
  EXPECT_NE(summary.find("Reasons (7 reports)\n"
                         "  (no reason)      3   42.9%  ##############################\n"
                         "  Loss of Carrier  2   28.6%  ####################\n"
                         "  DTR dropped      1   14.3%  ##########\n"
                         "  Remote Hang Up   1   14.3%  ##########\n"
                         "\n"
                         "Speeds (bps)\n"
                         "  2400        1   14.3%  ##########\n"
                         "  9600        1   14.3%  ##########\n"
                         "  14400       1   14.3%  ##########\n"
                         "  28800       1   14.3%  ##########\n"
                         "  (no speed)  3   42.9%  ##############################\n"
                         "\n"
                         "Protocols\n"
                         "  (no speed)     3   42.9%  ##############################\n"
                         "  (no protocol)  2   28.6%  ####################\n"
                         "  LAPM           1   14.3%  ##########\n"
                         "  ARQ/V42b       1   14.3%  ##########\n"),
            std::string::npos)
      << summary;
  // FCS errors count over the ZyXEL's reports alone: a Courier has no such counter.
  EXPECT_NE(summary.find("  FCS errors                 2    100.0%      3.00         3\n"),
            std::string::npos)
      << summary;
  EXPECT_NE(
      summaryText(tallyOf(reportEntry(shortReport())), Presentation{}).find("Reasons (1 report)\n"),
      std::string::npos);
}

TEST(Bar, ScalesToTheLargestAndNeverVanishes) {
  // 1 of 1000 is far less than one mark, so a count above zero is raised to the smallest mark
  // there is; only zero gives an empty bar.
  EXPECT_EQ(bar(1, 1000, false), "#");
  EXPECT_EQ(bar(0, 1000, false), "");
  EXPECT_EQ(bar(500, 1000, false, 10), "#####");
  EXPECT_EQ(bar(1, 1000, true), "▏");
  // Three eighths of 2 cells are three quarters of a cell, drawn as one character.
  EXPECT_EQ(bar(3, 8, true, 2), "▊");
}

TEST(ReasonStrip, KeepsAFixedNumberOfCellsAndShowsRunsInOrder) {
  ReasonStrip strip;
  for (int i = 0; i < 3000; ++i) strip.add(0);
  for (int i = 0; i < 1200; ++i) strip.add(1);
  for (int i = 0; i < 3000; ++i) strip.add(0);
  ASSERT_LE(strip.cells().size(), ReasonStrip::maxCells);
  // 7200 entries at 8 to a cell take 900 cells; at 4 they would need 1800, more than the strip may
  // have.
  EXPECT_EQ(strip.entriesPerCell(), 8u);
  std::uint64_t entries = 0;
  std::string runs;
  for (const ReasonStrip::Cell& cell : strip.cells()) {
    entries += cell.entries;
    // Anything but class 0 is shown as b, a mixed cell too. None arises here, since the runs
    // change at 3000 and 4200, both multiples of 8.
    const char shown = cell.dominant() == 0 ? 'a' : 'b';
    if (runs.empty() || runs.back() != shown) runs.push_back(shown);
  }
  EXPECT_EQ(entries, 7200u);
  EXPECT_EQ(runs, "aba");
}

TEST(ReasonStrip, ACellOfManyEqualReasonsShowsNoneOfThem) {
  ReasonStrip strip;
  // These fill 512 cells of 16 exactly, so no entry of class 0 gets into the cell that the nine
  // begin.
  for (int i = 0; i < 8192; ++i) strip.add(0);
  // A fresh cell of 16 entries now; nine different reasons, once each, leave none standing out.
  for (std::uint32_t cls = 1; cls <= 9; ++cls) strip.add(cls);
  EXPECT_EQ(strip.entriesPerCell(), 16u);
  EXPECT_EQ(strip.cells().back().entries, 9u);
  EXPECT_EQ(strip.cells().back().dominant(), stripMixed);
  EXPECT_EQ(strip.cells().front().dominant(), 0u);
}

// The sum of a counter's values is whole while it fits in 64 bits and goes on beyond.
TEST(CounterFigures, KeepsTheSumAndMeanOfValuesBeyondSixtyFourBits) {
  constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  CounterFigures figures;
  figures.add(0);
  figures.add(most);
  figures.add(most);
  figures.add(1);
  EXPECT_EQ(figures.carried, 4u);
  // The 0 counts as carried, and so lowers the mean, but not as a report with any.
  EXPECT_EQ(figures.withAny, 3u);
  EXPECT_EQ(figures.maximum, most);
  // The sum is twice the largest value plus 1. Wrapped round in 64 bits it would be that largest
  // value again, and the mean half of what it should be.
  EXPECT_DOUBLE_EQ(figures.mean(), (2.0L * static_cast<long double>(most) + 1) / 4);
  CounterFigures small;
  for (const std::uint64_t value : {3u, 0u, 4u}) small.add(value);
  EXPECT_EQ(small.sum, 7u);
  EXPECT_DOUBLE_EQ(small.mean(), 7.0 / 3);
  // With no values the mean is 0 instead of a division by zero.
  EXPECT_EQ(CounterFigures{}.mean(), 0.0);
}

}  // namespace
}  // namespace korvex::stats
