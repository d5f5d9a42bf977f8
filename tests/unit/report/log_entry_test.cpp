#include "report/log_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvex {
namespace {

TEST(LogEntryTest, TheReportEntryStampsEachLineWithItsOwnStamp) {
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

TEST(LogEntryTest, TheHeaderLinesHaveTheirLengths) {
  EXPECT_EQ(reportHeaderLine.size(), 62u);
  EXPECT_EQ(shortHeaderLine.size(), 60u);
}

}  // namespace
}  // namespace korvex
