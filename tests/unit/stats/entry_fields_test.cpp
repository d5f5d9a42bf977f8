// The fields of one report entry, read from its lines as the modems of the sysops wrote them:
// a ZyXEL's link status report and a USRobotics Courier's link diagnostics, side by side.

#include "stats/entry_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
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
  // The stamp is set before the lines are taken because a connection time is judged against it:
  // close to the stamp it is the modem's clock and no duration.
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

// googletest prints a parameter through this operator, so a failure shows the name of the case and
// not a dump of its bytes.
std::ostream& operator<<(std::ostream& out, const FieldCase& c) {
  return out << c.name;
}

class EntryFieldsTable : public testing::TestWithParam<FieldCase> {};

TEST_P(EntryFieldsTable, ReadsEachField) {
  EXPECT_EQ(fieldsOf(GetParam().lines, GetParam().stamp), GetParam().fields);
}

// Of 26400/28800 the first speed is kept. A connection time of 26:00:05 is 26 * 3600 + 5 = 93605
// seconds. Under the stamp 14:02:37 a time of 14:02:31 is six seconds off and read as a clock, as
// is 23:59:40 under 00:00:12, which is 32 seconds across midnight; 00:03:00 under 14:02:37 is far
// enough away to be a duration of 180.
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
    // A label and a one-digit value that end the line, in a line short and long.
    {"CountersThatEndTheLine",
     {"FCS Errors 7", "Round Trip Delay    12   Blocks Resent 3", "Link Duration 2   FCS Errors 9"},
     "14:02:37",
     ",,,,,3,7,120"},
    {"ProtocolWithoutSpeed",
     {"Protocol   MNP", "Disconnect Reason is Escape code"},
     "14:02:37",
     "Escape code,,MNP,,,,,"},
};

INSTANTIATE_TEST_SUITE_P(Reports, EntryFieldsTable, testing::ValuesIn(fieldCases),
                         [](const auto& tested) { return tested.param.name; });

TEST(EntryFieldsNumbers, ACounterOfAnyLengthBeforeAnyByte) {
  // None of these begins with a digit, so the digits put before them are the whole number. The NUL
  // needs a string built by length, since a literal holding it would end up empty.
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
    // Lengths run from 0 to 21, on both sides of the 18 digits a counter may have.
    std::string digits(random() % 22, '0');
    for (char& digit : digits) digit = static_cast<char>('0' + random() % 10);
    if (random() % 4 == 0 && !digits.empty()) digits[0] = '0';
    const std::string after = afters[random() % afters.size()];
    std::string expected;
    // Eighteen digits stay below 2^64, so std::stoull cannot overflow here. A number of 19 digits
    // is expected to be missing even where it would fit, and leading zeros vanish: "007" gives 7.
    if (!digits.empty() && digits.size() <= 18) expected = std::to_string(std::stoull(digits));
    EXPECT_EQ(fieldsOf({"Blocks Resent   " + digits + after}), ",,,,," + expected + ",,")
        << digits << testing::PrintToString(after);
  }
}

// The counters of a report read the plain way: at every word start of every line, a byte at a
// time, each label's letters in any case and each blank of it one or more blanks.
namespace plain {

// Changes the letters A to Z alone, whatever the locale, so signs and bytes from \x80 up match
// just themselves.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Moves text past the label and returns true, or leaves text as it was and returns false, which
// lets counters try one label after another on the same rest. The label has to be in lower case,
// since just the text's side is lowered. What follows the label is not looked at: in "FCS Errorsx
// 4" the label matches and the number then fails on the x.
bool skipLabel(std::string_view& text, std::string_view label) {
  std::size_t at = 0;
  for (const char c : label) {
    if (at == text.size()) return false;
    if (c == ' ') {
      if (text[at] != ' ') return false;
      while (at < text.size() && text[at] == ' ') ++at;
    } else {
      if (lower(text[at]) != c) return false;
      ++at;
    }
  }
  text.remove_prefix(at);
  return true;
}

std::string_view skipBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

// Moves text past the digits, which is how clockSpan gets to its colons. No digit, or more than
// 18, gives no value; the check also keeps std::stoull from throwing.
std::optional<std::uint64_t> number(std::string_view& text) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  const std::string_view found = text.substr(0, digits);
  text.remove_prefix(digits);
  if (digits == 0 || digits > 18) return std::nullopt;
  return std::stoull(std::string(found));
}

// At most one sign is passed over, with blanks on either side: "granted: 2" and "Requested = 1"
// reach the number, while ":: 2" stops at the second colon and gives none.
std::string_view valueAfter(std::string_view text) {
  text = skipBlanks(text);
  if (!text.empty() && (text.front() == ':' || text.front() == '=')) text.remove_prefix(1);
  return skipBlanks(text);
}

// 01:02:03 gives 3600 + 120 + 3 = 3723. Hours may go past 23, so 99:59:59 gives 359999, but hours
// whose product with 3600 would pass 18 digits give no value.
std::optional<std::uint64_t> clockSpan(std::string_view text) {
  const auto hours = number(text);
  if (!hours || text.empty() || text.front() != ':') return std::nullopt;
  text.remove_prefix(1);
  const auto minutes = number(text);
  if (!minutes || text.empty() || text.front() != ':') return std::nullopt;
  text.remove_prefix(1);
  const auto seconds = number(text);
  if (!seconds || *hours > 999'999'999'999'999'999ULL / 3600) return std::nullopt;
  return *hours * 3600 + *minutes * 60 + *seconds;
}

// The five counters as CSV fields, from the lines of one entry.
std::string counters(const std::vector<std::string>& lines) {
  // Indexed by the value of Counter and written out in that order, which has to be the order of
  // the counter columns in the CSV row for the comparison to hold.
  std::array<std::optional<std::uint64_t>, counterCount> found;
  const auto all = [&] {
    return std::all_of(found.begin(), found.end(), [](const auto& f) { return f.has_value(); });
  };
  for (const std::string& line : lines) {
    const std::string_view text = line;
    for (std::size_t at = 0; at < text.size() && !all(); ++at) {
      // A label may begin at the start of a line or after a blank. A tab is no blank here, so a
      // label glued to one is not read.
      if (text[at] == ' ' || (at > 0 && text[at - 1] != ' ')) continue;
      std::string_view rest = text.substr(at);
      std::optional<Counter> which;
      std::optional<std::uint64_t> value;
      // After "retrain" may come "(s)" or "s", and then a blank that is part of the next label.
      // "Retrained" gets past the first label, matches neither word and leaves which empty.
      if (skipLabel(rest, "retrain")) {
        if (!skipLabel(rest, "(s)")) skipLabel(rest, "s");
        if (skipLabel(rest, " requested")) {
          which = Counter::retrainsRequested;
        } else if (skipLabel(rest, " granted")) {
          which = Counter::retrainsGranted;
        }
      } else if (skipLabel(rest, "blocks resent")) {
        which = Counter::blocksResent;
      } else if (skipLabel(rest, "fcs errors")) {
        which = Counter::fcsErrors;
      } else if (skipLabel(rest, "link duration")) {
        which = Counter::linkDurationSeconds;
      } else if (skipLabel(rest, "connection time")) {
        which = Counter::linkDurationSeconds;
        value = clockSpan(valueAfter(rest));
        // A plain number, as in "Connection Time 12", must not go on to be read below as minutes.
        // The field stays open for a later line.
        if (!value) continue;
      }
      if (!which) continue;
      if (!value) {
        std::string_view digits = valueAfter(rest);
        value = number(digits);
        // A link duration is in minutes, so 3 becomes 180; a product of more than 18 digits counts
        // as missing.
        if (value && *which == Counter::linkDurationSeconds) {
          value =
              *value <= 999'999'999'999'999'999ULL / 60 ? std::optional(*value * 60) : std::nullopt;
        }
      }
      auto& field = found[static_cast<std::size_t>(*which)];
      // The first readable value stays. A label whose number cannot be read does not use up the
      // field, and link duration and connection time share one, where the earlier wins.
      if (!field && value) field = value;
    }
  }
  std::string out;
  for (std::size_t i = 0; i < counterCount; ++i) {
    if (i > 0) out += ',';
    if (found[i]) out += std::to_string(*found[i]);
  }
  return out;
}

}  // namespace plain

// The counter fields of the reader's CSV row of an entry with these lines.
std::string countersOf(const std::vector<std::string>& lines) {
  const std::string fields = fieldsOf(lines);
  std::size_t at = 0;
  // Passes reason, speed and protocol by their commas, which works because no word of the
  // generated lines has a comma in it.
  for (int column = 0; column < 3; ++column) at = fields.find(',', at) + 1;
  return fields.substr(at);
}

// The plain reading knows no stamp and would count a clock time as a duration, so the two times
// among the words, 01:02:03 and 99:59:59, are hours away from the default stamp 14:02:37.
TEST(EntryFieldsCounters, EqualThePlainReadingOnGeneratedReports) {
  std::mt19937 random(29);
  // Labels as reports write them and near them: other cases, longer blanks, cut short, glued.
  const std::vector<std::string> words = {"Retrain Requested",
                                          "Retrains Granted",
                                          "retrain(s)  requested",
                                          "RETRAIN GRANTED",
                                          "Retrain",
                                          "Retrained",
                                          "Blocks Resent",
                                          "blocks   resent",
                                          "Blocks Sent",
                                          "Block",
                                          "FCS Errors",
                                          "fcs  errors",
                                          "FCS",
                                          "FCSErrors",
                                          "Link Duration",
                                          "LINK STATUS REPORT",
                                          "Connection Time",
                                          "connection  time",
                                          "Chars Received",
                                          "Round Trip Delay",
                                          "=",
                                          ":",
                                          "12",
                                          "007",
                                          "01:02:03",
                                          "99:59:59",
                                          "1234567890123456789",
                                          "x",
                                          "\x80\xff",
                                          "\t",
                                          "Requested",
                                          "granted"};
  for (int entry = 0; entry < 3000; ++entry) {
    std::vector<std::string> lines(1 + random() % 6);
    for (std::string& line : lines) {
      const std::size_t pieces = random() % 9;
      for (std::size_t i = 0; i < pieces; ++i) {
        if (!line.empty() || random() % 3 == 0)
          line += std::string(random() % 20 == 0 ? 0 : 1 + random() % 12, ' ');
        line += words[random() % words.size()];
      }
    }
    EXPECT_EQ(countersOf(lines), plain::counters(lines)) << testing::PrintToString(lines);
  }
}

}  // namespace
}  // namespace korvex::stats
