// The fields of one report entry, read from its lines as the modems of the sysops wrote them:
// a ZyXEL's link status report and a USRobotics Courier's link diagnostics, side by side.

#include "stats/entry_fields.h"

#include <gtest/gtest.h>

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
  row.pop_back();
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
    {"ProtocolWithoutSpeed",
     {"Protocol   MNP", "Disconnect Reason is Escape code"},
     "14:02:37",
     "Escape code,,MNP,,,,,"},
};

INSTANTIATE_TEST_SUITE_P(Reports, EntryFieldsTable, testing::ValuesIn(fieldCases),
                         [](const auto& tested) { return tested.param.name; });

}  // namespace
}  // namespace korvex::stats
