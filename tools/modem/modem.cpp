/*
 * Interprets one command line at a time and builds the whole answer as a string. execute() walks
 * the line with a Cursor and hands each command letter to executeOne(), which reads that command's
 * parameter from the same cursor, so whatever a handler leaves unread is taken as the next
 * command. Settings and registers change at once and persist between lines. The result code is
 * formed last and so follows the settings the line has just made.
 */
#include "modem/modem.h"

#include <cctype>
#include <cstdio>
#include <optional>
#include <utility>

namespace korvex::modem {

class Modem::Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  // Skips spaces as a side effect, so it has to run before next(), which reads the front without
  // checking for an empty text.
  bool atEnd() {
    while (!text_.empty() && text_.front() == ' ') text_.remove_prefix(1);
    return text_.empty();
  }
  char next() {
    char c = text_.front();
    text_.remove_prefix(1);
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  bool nextIs(char wanted) {
    if (text_.empty() || text_.front() != wanted) return false;
    text_.remove_prefix(1);
    return true;
  }
  // Up to three decimal digits, as a modem reads a command's parameter.
  std::optional<int> number() {
    // Stays empty when no digit follows, which lets a caller tell "S" without a number from "S0".
    // A fourth digit is left in the text: "S0=1234" stores 123, then fails on "4" as a command.
    std::optional<int> value;
    for (int digits = 0;
         digits < 3 && !text_.empty() && std::isdigit(static_cast<unsigned char>(text_.front()));
         ++digits) {
      value = value.value_or(0) * 10 + (text_.front() - '0');
      text_.remove_prefix(1);
    }
    return value;
  }
  // A parameter of 0 or 1, absent meaning 0.
  std::optional<bool> flag() {
    int value = number().value_or(0);
    if (value > 1) return std::nullopt;
    return value == 1;
  }

 private:
  std::string_view text_;
};

Modem::Modem(ModemTraits traits)
    : traits_(std::move(traits)), active_(traits_.stored), registers_(defaultRegisters()) {}

std::string Modem::execute(std::string_view commands) {
  std::string out;
  Cursor cursor(commands);
  while (!cursor.atEnd()) {
    if (!executeOne(cursor, out)) return out + resultCode(false);
  }
  return out + resultCode(true);
}

bool Modem::executeOne(Cursor& cursor, std::string& out) {
  char command = cursor.next();
  switch (command) {
    case 'E':
      return setSwitch(cursor, active_.echo);
    case 'V':
      return setSwitch(cursor, active_.verbal);
    case 'Q':
      return setSwitch(cursor, active_.quiet);
    case 'Z':
      // The parameter is checked before anything is reset, so Z2 answers ERROR and changes
      // nothing. Z0 and Z1 restore the same profile.
      if (!cursor.flag()) return false;
      active_ = traits_.stored;
      registers_ = defaultRegisters();
      return true;
    case 'H':
      return cursor.flag().has_value();
    case 'I':
      switch (cursor.number().value_or(0)) {
        case 0:
          appendInfo(out, {std::string(productCode())});
          return true;
        case 1:
          appendInfo(out, {std::string(firmwareLine())});
          return true;
        case 2:
          // A Courier's I2 tests its memory and answers with the result code alone.
          if (traits_.family == Family::zyxel) appendInfo(out, linkReport(traits_.reason));
          return true;
        case 6:
          if (traits_.family != Family::usr) return false;
          appendInfo(out, courierDiagnostics(traits_.reason,
                                             active_.clock ? traits_.timeOfDay()
                                                           : std::string(courierCallDuration())));
          return true;
        default:
          return false;
      }
    case 'K':
      return traits_.family == Family::usr && setSwitch(cursor, active_.clock);
    case 'S':
      return executeRegister(cursor, out);
    case '&':
      return executeAmpersand(cursor, out);
    default:
      return false;
  }
}

bool Modem::setSwitch(Cursor& cursor, bool& setting) {
  // A value above 1 leaves the setting as it was: E2 answers ERROR and the echo stays.
  auto value = cursor.flag();
  if (value) setting = *value;
  return value.has_value();
}

bool Modem::executeAmpersand(Cursor& cursor, std::string& out) {
  if (cursor.atEnd()) return false;
  char command = cursor.next();
  // A nonzero parameter is refused before the letter is looked at, so &F1 resets nothing.
  if (cursor.number().value_or(0) != 0) return false;
  if (command == 'F') {
    active_ = Profile{};
    registers_ = defaultRegisters();
    return true;
  }
  if (command == 'V') {
    appendInfo(out, profileListing(active_, registers_, traits_.stored));
    return true;
  }
  return false;
}

bool Modem::executeRegister(Cursor& cursor, std::string& out) {
  auto index = cursor.number();
  if (!index || *index >= static_cast<int>(registers_.size())) return false;
  if (cursor.nextIs('=')) {
    int value = cursor.number().value_or(0);
    // Keeps registers within 0 to 255, which fits the three digits that the query prints. "S7="
    // without a number stores 0.
    if (value > 255) return false;
    registers_[static_cast<std::size_t>(*index)] = value;
    return true;
  }
  if (cursor.nextIs('?')) {
    char text[8];
    std::snprintf(text, sizeof text, "%03d", registers_[static_cast<std::size_t>(*index)]);
    appendInfo(out, {text});
    return true;
  }
  return false;
}

void Modem::appendInfo(std::string& out, const std::vector<std::string>& lines) const {
  // The lines end in CR LF in numeric mode too; just the leading blank line depends on V. Quiet
  // mode does not suppress this text.
  if (active_.verbal) out += "\r\n";
  for (const auto& line : lines) out += line + "\r\n";
}

std::string Modem::resultCode(bool ok) const {
  // Quiet is tested first and wins over V, so a line that sets Q1 already gets no result code.
  if (active_.quiet) return {};
  if (!active_.verbal) return ok ? "0\r" : "4\r";
  std::string word = ok ? (traits_.lowercaseOk ? "ok" : "OK") : "ERROR";
  return "\r\n" + word + "\r\n";
}

}  // namespace korvex::modem
