/*
 * Checks the exact bytes of log entries: the header, the stamped lines and the visible form of
 * control bytes. The formatters get finished lines and stamps, paired by position, so no clock or
 * file takes part.
 */
#include "report/log_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace korvex {
namespace {

TEST(LogEntryTest, TheReportEntryStampsEachLineWithItsOwnStamp) {
  // Only the first line has the plus sign; the others have a space there, which keeps the stamps
  // aligned.
  EXPECT_EQ(formatReportEntry({"ATI2", "Speed: 14.4 kbps", "Disconnect: remote hang-up"},
                              {"14:02:37", "14:02:37", "14:02:38"}),
            " \r\n"
            "----------  KORVEX, loggs ZyXEL's disconnect-reason; TELMAROVE\r\n"
            "+ 14:02:37  ATI2\r\n"
            "  14:02:37  Speed: 14.4 kbps\r\n"
            "  14:02:38  Disconnect: remote hang-up\r\n"
            " \r\n");
}

TEST(LogEntryTest, TheNotListeningEntryIsTheShortHeaderAndAStampedLine) {
  EXPECT_EQ(formatNotListeningEntry("03:15:09"),
            " \r\n--------  KORVEX, loggs ZyXEL's disconnect-reason; TELMAROVE\r\n03:15:09  \r\n");
}

TEST(LogEntryTest, ControlBytesBecomeCaretNotationAsCatShowsThem) {
  // The shown character is the byte with bit 0x40 flipped: 0x1b gives [ (0x5b) and 0x7f gives ?
  // (0x3f). The NUL is built with a count, because its literal would make an empty string.
  const std::pair<std::string, std::string> named[] = {
      {"\x1b", "^["},
      {"\x1a", "^Z"},
      {"\n", "^J"},
      {"\r", "^M"},
      {std::string(1, '\0'), "^@"},
      {"\x7f", "^?"},
      {"\x07", "^G"},
      {"\x1f", "^_"},
      {"\t", "\t"},
      {"^", "^"},
      {"\x80\xb0\xff", "\x80\xb0\xff"},
      {"Disconnect", "Disconnect"},
  };
  for (const auto& [raw, shown] : named) EXPECT_EQ(visibleInLog(raw), shown);
  for (int byte = 0; byte < 256; ++byte) {
    std::string visible = visibleInLog(std::string(1, static_cast<char>(byte)));
    bool control = (byte < 0x20 && byte != '\t') || byte == 0x7f;
    EXPECT_EQ(visible.size(), control ? 2u : 1u) << byte;
  }
}

TEST(LogEntryTest, EveryReportLineIsWrittenInItsVisibleForm) {
  // The LF inside the second line becomes ^J, so report text cannot start a log line of its own.
  EXPECT_EQ(formatReportEntry({"a\x1b[31mb", "c\nd"}, {"01:02:03", "01:02:04"}),
            " \r\n"
            "----------  KORVEX, loggs ZyXEL's disconnect-reason; TELMAROVE\r\n"
            "+ 01:02:03  a^[[31mb\r\n"
            "  01:02:04  c^Jd\r\n"
            " \r\n");
}

TEST(LogEntryTest, TheHeaderLinesHaveTheirLengths) {
  // Counted without the CR LF.
  EXPECT_EQ(reportHeaderLine.size(), 62u);
  EXPECT_EQ(shortHeaderLine.size(), 60u);
}

}  // namespace
}  // namespace korvex
