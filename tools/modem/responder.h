#pragma once

// What the simulator sends back for one command line: the echo, then the modem's own answer or
// the answer a test put in its place.

#include <cstddef>
#include <optional>
#include <string>

#include "modem/command_reader.h"
#include "modem/modem.h"

namespace korvex::modem {

struct AnswerOverride {
  std::optional<std::size_t> floodLength;
  std::optional<std::string> fixedAnswer;
};

class Responder {
 public:
  Responder(ModemTraits traits, AnswerOverride override);

  std::string respond(const CommandLine& line);

 private:
  Modem modem_;
  AnswerOverride override_;
};

}  // namespace korvex::modem
