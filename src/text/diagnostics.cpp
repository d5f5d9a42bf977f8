/*
 * Composes the sentences for a run's failures from the fixed wordings and the run's own values,
 * and collects them as finished lines. The reason functions put a whole sentence into the detail
 * of a HostReason with no subject and no system error, so that its text() returns the sentence
 * unchanged.
 */
#include "text/diagnostics.h"

#include <algorithm>
#include <csignal>

namespace korvex {

namespace {

struct SignalNameOf {
  int signal;
  std::string_view name;
};

constexpr SignalNameOf kSignalNames[] = {
    {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"},       {SIGHUP, "SIGHUP"},   {SIGQUIT, "SIGQUIT"},
    {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"},     {SIGALRM, "SIGALRM"}, {SIGXCPU, "SIGXCPU"},
    {SIGPROF, "SIGPROF"}, {SIGVTALRM, "SIGVTALRM"},
};

HostReason reasonInWords(std::string words) {
  return HostReason{{}, 0, std::move(words)};
}

}  // namespace

std::string signalName(int signal) {
  for (const SignalNameOf& known : kSignalNames) {
    if (known.signal == signal) return std::string(known.name);
  }
  return "signal " + std::to_string(signal);
}

// Port numbers count from 0 here and from 1 in the text: 0 with "/dev/ttyS1" gives "COM1
// (/dev/ttyS1)".
std::string portAndDevice(int portNumber, std::string_view device) {
  std::string text = "COM" + std::to_string(portNumber + 1);
  if (!device.empty()) text.append(" (").append(device).append(")");
  return text;
}

HostReason noAnswerReason(int portNumber, std::string_view device, long seconds) {
  return reasonInWords(std::string(diagnostic::noAnswer) + " " + portAndDevice(portNumber, device) +
                       " within " + std::to_string(seconds) + " s");
}

HostReason answeredErrorReason(std::string_view command) {
  return reasonInWords(std::string(diagnostic::answeredError) + " " + std::string(command));
}

HostReason endedByReason(int signal) {
  return reasonInWords(std::string(diagnostic::endedBy) + " " + signalName(signal));
}

HostReason wentAwayReason(int portNumber, std::string_view device) {
  return reasonInWords(portAndDevice(portNumber, device) + " " + std::string(diagnostic::wentAway));
}

// Compares the finished text, so two reasons built differently but reading alike make one line,
// which keeps the place of the first.
void Diagnostics::note(const HostReason& reason) {
  std::string line = "korvex: " + reason.text();
  if (std::find(lines_.begin(), lines_.end(), line) == lines_.end()) lines_.push_back(line);
}

}  // namespace korvex
