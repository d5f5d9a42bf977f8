/*
 * Builds the reply to one command line, with a flood taking precedence over a fixed answer.
 */
#include "modem/responder.h"

#include <utility>

namespace korvex::modem {

Responder::Responder(ModemTraits traits, AnswerOverride override)
    : modem_(std::move(traits)), override_(std::move(override)) {}

std::string Responder::respond(const CommandLine& line) {
  std::string reply = modem_.echo() ? line.echo : std::string();
  // Runs even when an override discards the answer, and after the echo setting was read for this
  // line.
  std::string answer = line.overlong ? modem_.reject() : modem_.execute(line.commands);
  if (override_.floodLength) return reply + floodText(*override_.floodLength);
  if (override_.fixedAnswer) return reply + *override_.fixedAnswer;
  return reply + answer;
}

}  // namespace korvex::modem
