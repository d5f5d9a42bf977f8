// The fields of one report entry, read from its lines as the modems of the sysops wrote them:
// a ZyXEL's link status report and a USRobotics Courier's link diagnostics, side by side.

#include "stats/entry_fields.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "stats/entry_rows.h"
#include "unit/stats/stats_logs.h"

namespace korvex::stats {
namespace {

using namespace testlogs;

// reason,speed,protocol,retrains_requested,retrains_granted,blocks_resent,fcs_errors,
// link_duration_s of an entry stamped `stamp` with these lines.
std::string fieldsOf(const std::vector<std::string>& lines, const std::string& stamp = "14:02:37") {
  LogEntry entry;
  entry.stamp = stamp;
  EntryFields fields(entry);
  for (const std::string& line : lines) fields.take(line);
  const std::string file = "f";
  std::string row = csvRow(NumberedEntry{file, 1, entry});
  row.resize(row.size() - 3);  // the line end and the date columns, empty without a date
  // file,entry,line,stamp,kind, are the reader's
  for (int column = 0; column < 5; ++column) row.erase(0, row.find(',') + 1);
  return row;
}

struct FieldCase {
  std::string name;
  std::vector<std::string> lines;
  std::string stamp;
  std::string fields;
};

std::ostream& operator<<(std::ostream& out, const FieldCase& c) {
  return out << c.name;
}

class EntryFieldsTable : public testing::TestWithParam<FieldCase> {};

TEST_P(EntryFieldsTable, ReadsEachField) {
  EXPECT_EQ(fieldsOf(GetParam().lines, GetParam().stamp), GetParam().fields);
}

const std::vector<FieldCase> fieldCases = {
    {"ZyxelAsBefore", zyxelReport(), "14:02:37", "Local Hang Up,14400,ARQ/V42b,1,0,2,3,720"},
    {"Courier", courierReport(), "14:02:37", "DTR dropped,26400,LAPM,1,2,4,,754"},
    {"CourierReasonAfterIs", courierReport("Keypress Abort"), "14:02:37",
     "Keypress Abort,26400,LAPM,1,2,4,,754"},
    {"CourierWithoutErrorControl", courierReport("Loss of carrier", "NONE", "2400/2400"),
     "14:02:37", "Loss of carrier,2400,,1,2,4,,754"},
    {"CourierLongCall", courierReport("DTR dropped", "LAPM", "28800/28800", "26:00:05"), "14:02:37",
     "DTR dropped,28800,LAPM,1,2,4,,93605"},
    // Under K1 the modem shows its clock: the time the report was asked for, not a duration.
    {"CourierClockAtTheStamp", courierReport("DTR dropped", "LAPM", "26400/28800", "14:02:31"),
     "14:02:37", "DTR dropped,26400,LAPM,1,2,4,,"},
    {"CourierClockOverMidnight", courierReport("DTR dropped", "LAPM", "26400/28800", "23:59:40"),
     "00:00:12", "DTR dropped,26400,LAPM,1,2,4,,"},
    {"CourierDurationFarFromTheStamp",
     courierReport("DTR dropped", "LAPM", "26400/28800", "00:03:00"), "14:02:37",
     "DTR dropped,26400,LAPM,1,2,4,,180"},
    {"ReasonIsOnlyAWordOfTheCourierForm",
     {"Disconnect Reason   Isdn Clear Down"},
     "14:02:37",
     "Isdn Clear Down,,,,,,,"},
    {"SpeedWordsNotAtTheStartAreNoSpeed",
     {"Max Speed 33600", "Speedy 9600", "Protocols LAPM", "Disconnect: DTR"},
     "14:02:37",
     "DTR,,,,,,,"},
    {"LabelsInAnyLetterCase",
     {"LAST SPEED/PROTOCOL CONNECT 9600/ARQ", "disconnect reason   NO CARRIER"},
     "14:02:37",
     "NO CARRIER,9600,ARQ,,,,,"},
    // Only letters match in either case: a byte that differs from a label's other bytes by
    // bit 5 alone (\x0f and '/') is no match.
    {"OnlyLettersMatchInEitherCase",
     {"Last Speed\x0fProtocol 9600", "DisconneCT\x1aReason x", "Last sPEED/pROTOCOL 2400"},
     "14:02:37",
     "DisconneCT\x1aReason x,2400,,,,,,"},
    {"ProtocolWithoutSpeed",
     {"Protocol   MNP", "Disconnect Reason is Escape code"},
     "14:02:37",
     "Escape code,,MNP,,,,,"},
};

INSTANTIATE_TEST_SUITE_P(Reports, EntryFieldsTable, testing::ValuesIn(fieldCases),
                         [](const auto& tested) { return tested.param.name; });

TEST(EntryFieldsNumbers, ACounterOfAnyLengthBeforeAnyByte) {
  const std::vector<std::string> afters = {"",
                                           " ",
                                           "  Max Outstanding   8",
                                           "x",
                                           "/",
                                           ":",
                                           "\x80",
                                           std::string(1, '\0'),
                                           "\xff\xff\xff\xff"};
  std::mt19937 random(11);
  for (int i = 0; i < 3000; ++i) {
    std::string digits(random() % 22, '0');
    for (char& digit : digits) digit = static_cast<char>('0' + random() % 10);
    if (random() % 4 == 0 && !digits.empty()) digits[0] = '0';
    const std::string after = afters[random() % afters.size()];
    std::string expected;
    if (!digits.empty() && digits.size() <= 18) expected = std::to_string(std::stoull(digits));
    EXPECT_EQ(fieldsOf({"Blocks Resent   " + digits + after}), ",,,,," + expected + ",,")
        << digits << testing::PrintToString(after);
  }
}

}  // namespace
}  // namespace korvex::stats
