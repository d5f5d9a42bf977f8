#pragma once

// The modem's command interpreter: its settings, and what it answers to one command line.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "modem/modem_texts.h"

namespace korvex::modem {

struct ModemTraits {
  Family family = Family::zyxel;
  std::string reason = "Local Hang Up";
  // The time of day as hh:mm:ss, for a Courier's clock (K1).
  std::function<std::string()> timeOfDay = [] { return std::string("00:00:00"); };
  bool lowercaseOk = false;
  // The settings at power-on and after ATZ; AT&F gives the factory Profile{}.
  Profile stored;
};

class Modem {
 public:
  explicit Modem(ModemTraits traits);

  bool echo() const { return active_.echo; }
  // Carries out the commands that followed "AT" in order, and gives the information text they
  // produced followed by the final result code. The first command it does not know ends the
  // line with ERROR; the ones before it stay in effect.
  std::string execute(std::string_view commands);
  // The answer to a line too long for the command buffer.
  std::string reject() const { return resultCode(false); }

 private:
  class Cursor;

  static bool setSwitch(Cursor& cursor, bool& setting);
  bool executeOne(Cursor& cursor, std::string& out);
  bool executeAmpersand(Cursor& cursor, std::string& out);
  bool executeRegister(Cursor& cursor, std::string& out);
  void appendInfo(std::string& out, const std::vector<std::string>& lines) const;
  std::string resultCode(bool ok) const;

  ModemTraits traits_;
  Profile active_;
  Registers registers_;
};

}  // namespace korvex::modem
