/*
 * Builds the fixed-layout texts that the modem prints, as lists of lines without line ends, along
 * with the default registers and the known disconnect reasons. Most figures are constants; the
 * reason, the last-call text, the profiles and the registers come from the caller. Small padding
 * helpers keep the columns aligned, and they widen a line rather than cut a label or value. Apart
 * from tables built on first use, nothing here holds state, so the same arguments give the same
 * text.
 */
#include "modem/modem_texts.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <utility>

namespace korvex::modem {
namespace {

// "Last Speed/Protocol" has 19 characters, so this leaves it a single space before its value.
constexpr std::size_t labelWidth = 20;
// The counters of the link status report stand in two columns, each value right-aligned at
// the column's end: "Blocks Resent        2   Max Outstanding       8".
constexpr std::size_t leftColumnWidth = 22;
constexpr std::size_t columnGap = 3;
constexpr std::size_t rightColumnWidth = 23;
// A Courier's diagnostics: two columns of counters, then labels padded to one width.
constexpr std::size_t courierColumnWidth = 27;
constexpr std::size_t courierLabelWidth = 22;

// Taken by value because the label is padded in place and becomes the result. A label of 20 or
// more characters still gets one space, so it cannot run into the value.
std::string field(std::string label, std::string_view value) {
  label.resize(std::max(labelWidth, label.size() + 1), ' ');
  return label.append(value);
}

struct Counter {
  std::string_view label;
  std::string_view value;
};

std::string column(Counter counter, std::size_t width) {
  std::string text(counter.label);
  // Pads the label up to where the value must begin. For "Blocks Resent" and "2" in a width of 22
  // that is max(22, 15) - 1 = 21 characters, and the value fills the 22nd. Taking the larger width
  // first keeps at least one space and stops the subtraction from wrapping below zero.
  text.resize(std::max(width, text.size() + 1 + counter.value.size()) - counter.value.size(), ' ');
  return text.append(counter.value);
}

std::string counterLine(Counter left, Counter right) {
  return column(left, leftColumnWidth) + std::string(columnGap, ' ') +
         column(right, rightColumnWidth);
}

// Shows just echo, quiet and verbal from the profile; the clock setting does not appear. The
// factory profile gives "B0 E1 L4 M1 N5 P Q0 V1 X5 &B1 &C1 &D2".
std::string settingsLine(const Profile& profile) {
  std::string line = "B0 E";
  line += profile.echo ? '1' : '0';
  line += " L4 M1 N5 P Q";
  line += profile.quiet ? '1' : '0';
  line += " V";
  line += profile.verbal ? '1' : '0';
  line += " X5 &B1 &C1 &D2";
  return line;
}

}  // namespace

Registers defaultRegisters() {
  // The braces zero the whole array, which registers without an explicit default below rely on.
  Registers registers{};
  // Covers S0 to S17 by position, so inserting a value would shift the ones after it.
  const int initial[] = {0, 0, 43, 13, 10, 8, 3, 60, 2, 6, 7, 70, 50, 0, 2, 130, 0, 18};
  std::copy(std::begin(initial), std::end(initial), registers.begin());
  registers[23] = 105;
  registers[27] = 156;
  registers[28] = 68;
  registers[31] = 17;
  registers[32] = 19;
  return registers;
}

std::string_view productCode() {
  return "1496";
}

std::string_view firmwareLine() {
  return "U1496E V 6.15 P  Checksum 7A3C";
}

std::vector<std::string> linkReport(std::string_view reason) {
  return {
      "ZyXEL U-MODEM LINK STATUS REPORT",
      "",
      counterLine({"Chars Sent", "48213"}, {"Chars Received", "157342"}),
      counterLine({"Octets Sent", "31877"}, {"Octets Received", "98460"}),
      counterLine({"Blocks Sent", "412"}, {"Blocks Received", "1187"}),
      counterLine({"Blocks Resent", "2"}, {"Max Outstanding", "8"}),
      counterLine({"Max Block Size", "128"}, {"Retrain Requested", "0"}),
      counterLine({"Link Duration", "8"}, {"Retrain Granted", "1"}),
      counterLine({"T401 Timeouts", "1"}, {"T402 Timeouts", "0"}),
      counterLine({"FCS Errors", "3"}, {"Round Trip Delay", "12"}),
      counterLine({"Xmitter Underrun", "0"}, {"Receiver Overrun", "0"}),
      field("Last Speed/Protocol", "Connect 14400/ARQ/V42b"),
      field("Disconnect Reason", reason),
  };
}

std::vector<std::string> courierDiagnostics(std::string_view reason, std::string_view lastCall) {
  const auto pair = [](Counter left, Counter right) {
    std::string line = column(left, courierColumnWidth);
    // A counter without a partner ends its line here, which avoids trailing spaces.
    if (right.label.empty()) return line;
    // The gap is 6 here, so a full line measures 27 + 6 + 27 = 60 characters.
    return line + std::string(columnGap + 3, ' ') + column(right, courierColumnWidth);
  };
  const auto value = [](std::string_view label, std::string_view text) {
    std::string line(label);
    line.resize(std::max(courierLabelWidth, line.size() + 1), ' ');
    return line.append(text);
  };
  return {
      "USRobotics Courier V.Everything Link Diagnostics...",
      "",
      pair({"Chars sent", "48213"}, {"Chars Received", "157342"}),
      pair({"Chars lost", "0"}, {}),
      pair({"Octets sent", "31877"}, {"Octets Received", "98460"}),
      pair({"Blocks sent", "412"}, {"Blocks Received", "1187"}),
      pair({"Blocks resent", "2"}, {}),
      "",
      pair({"Retrains Requested", "0"}, {"Retrains Granted", "1"}),
      pair({"Line Reversals", "0"}, {"Blers", "5"}),
      pair({"Link Timeouts", "1"}, {"Link Naks", "0"}),
      "",
      value("Data Compression", "V42BIS 2048/32"),
      value("Equalization", "Long"),
      value("Fallback", "Enabled"),
      value("Protocol", "LAPM"),
      value("Speed", "26400/28800"),
      value("Last Call", lastCall),
      "",
      "Disconnect Reason is " + std::string(reason),
  };
}

std::string_view courierCallDuration() {
  return "00:08:12";
}

// The lists are static, so the returned reference stays valid. Their order matters at the front,
// since the first entry serves as the default reason.
const std::vector<std::string_view>& knownDisconnectReasons(Family family) {
  static const std::vector<std::string_view> zyxel = {
      "Local Hang Up",  "Remote Hang Up",           "Loss of Carrier",
      "Retrain Failed", "Inactivity Timer Expired",
  };
  static const std::vector<std::string_view> usr = {
      "DTR dropped",      "Escape code",         "Loss of carrier", "Inactivity timeout",
      "Retransmit limit", "LD received",         "Keypress Abort",  "Loop loss disconnect",
      "Invalid speed",    "MNP incompatibility",
  };
  return family == Family::usr ? usr : zyxel;
}

std::string disconnectReason(std::string_view given, Family family) {
  auto sameLetters = [given](std::string_view known) {
    // Both ends are passed, so texts of different length never match and "Loss" alone is not taken
    // for "Loss of Carrier".
    return std::equal(given.begin(), given.end(), known.begin(), known.end(), [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) ==
             std::tolower(static_cast<unsigned char>(b));
    });
  };
  // Searches one family's list: "LOSS OF CARRIER" becomes "Loss of Carrier" for a ZyXEL and "Loss
  // of carrier" for a Courier.
  for (std::string_view known : knownDisconnectReasons(family)) {
    if (sameLetters(known)) return std::string(known);
  }
  return std::string(given);
}

std::vector<std::string> profileListing(const Profile& active, const Registers& registers,
                                        const Profile& stored) {
  std::vector<std::string> lines = {
      "Active Profile:",
      settingsLine(active),
      "&G0 &H3 &J0 &K4 &L0 &M0 &N0 &O0 &R1 &S0 &X0 &Y1",
      "*B0 *C0 *D0 *E0 *F0 *G0 *I0 *M0 *P9 *Q2 *S0 *T0",
  };
  std::string line;
  for (std::size_t index = 0; index < registers.size(); ++index) {
    char entry[32];
    // The remainder limits the value to three digits, so an entry keeps its width and fits the
    // buffer.
    std::snprintf(entry, sizeof entry, "S%02zu=%03d", index, registers[index] % 1000);
    if (!line.empty()) line += ' ';
    line += entry;
    // Eight registers go on a line, and the second test flushes the incomplete last one: 51
    // registers make six full lines and one with S48 to S50. The exchange also empties the line
    // for the next group.
    if (index % 8 == 7 || index + 1 == registers.size()) lines.push_back(std::exchange(line, {}));
  }
  lines.push_back("Stored Profile 0:");
  lines.push_back(settingsLine(stored));
  return lines;
}

std::string floodText(std::size_t length) {
  // The letters run in alphabetical order and there are no digits, so neither OK, ERROR nor a
  // numeric 0 or 4 can arise, even where two copies meet. The pattern is 55 characters long; a
  // length of 60 gives one copy and "ABCDE".
  constexpr std::string_view pattern = "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz\r\n";
  std::string text;
  text.reserve(length);
  while (text.size() < length) text.append(pattern.substr(0, length - text.size()));
  return text;
}

}  // namespace korvex::modem
