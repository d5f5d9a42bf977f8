#pragma once

// What a network serial server said of itself before the modem said anything: a busy port's
// "Port already in use", a device that cannot be opened. Kept from the data received before the
// command went out, so that the line on standard error can tell why the server closed, even
// though those characters never reach the reply.

#include <cstddef>
#include <string>
#include <string_view>

namespace korvex {

class ServerWords {
 public:
  // The longest line kept; the rest of a longer line is dropped.
  static constexpr std::size_t maxLength = 120;

  // Data that arrived before the command was sent.
  void heard(std::string_view data);
  // From now on the modem speaks: what the server said before is no longer its last word.
  void modemSpoke() { modemSpoke_ = true; }

  // The last line of text heard with its line end taken off, each byte outside printable ASCII
  // shown as '?' (these are characters from outside, and may be written to a terminal); empty
  // when the modem has spoken since or nothing but line ends was heard.
  std::string lastLine() const;

 private:
  std::string current_;  // the line being heard
  std::string last_;     // the last line that was ended
  bool modemSpoke_ = false;
};

// "closed by the server", and what it said where it said something.
std::string closedByServer(std::string_view words);

}  // namespace korvex
