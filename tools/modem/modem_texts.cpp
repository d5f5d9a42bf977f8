#include "modem_texts.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

namespace korvex::modem {
namespace {

constexpr std::size_t labelWidth = 20;

std::string field(std::string label, std::string_view value) {
  label.resize(std::max(labelWidth, label.size() + 1), ' ');
  return label.append(value);
}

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
  Registers registers{};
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
      field("TX Data Characters", "48213"), field("RX Data Characters", "157342"),
      field("TX Blocks Resent", "3"),       field("RX Blocks Resent", "1"),
      field("Retrains Requested", "0"),     field("Retrains Granted", "1"),
      field("Line Reversals", "0"),         field("Blers", "2"),
      field("Link Timeouts", "0"),          field("Link Naks", "1"),
      field("Error Control", "V42 LAPM"),   field("Data Compression", "V42bis 2048/32"),
      field("Connection Time", "00:07:41"), field("Last Speed/Protocol", "19200/V32bis"),
      field("Disconnect Reason", reason),
  };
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
    std::snprintf(entry, sizeof entry, "S%02zu=%03d", index, registers[index] % 1000);
    if (!line.empty()) line += ' ';
    line += entry;
    if (index % 8 == 7 || index + 1 == registers.size()) lines.push_back(std::exchange(line, {}));
  }
  lines.push_back("Stored Profile 0:");
  lines.push_back(settingsLine(stored));
  return lines;
}

std::string floodText(std::size_t length) {
  constexpr std::string_view pattern = "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz\r\n";
  std::string text;
  text.reserve(length);
  while (text.size() < length) text.append(pattern.substr(0, length - text.size()));
  return text;
}

}  // namespace korvex::modem
