#pragma once

// What a network serial server said last before it ended the connection: a busy port's "Port
// already in use", a device that cannot be opened, or the last line of a reply it cut off. The
// characters before the command never reach the reply, so the line on standard error is where
// a sysop learns why the server went.

#include <cstddef>
#include <string>
#include <string_view>

namespace korvex {

class ServerWords {
 public:
  // The longest line kept; the rest of a longer line is dropped.
  static constexpr std::size_t maxLength = 120;

  // The server's data (for a telnet server, with the telnet layer undone), as it arrives.
  void heard(std::string_view data);

  // The last line with text in it, without its line end and trailing blanks, each byte outside
  // printable ASCII shown as '?' (these are characters from outside, and may be written to a
  // terminal); empty when nothing but line ends and blanks came.
  std::string lastLine() const;

 private:
  std::string current_;  // the line being heard
  std::string last_;     // the last line with text that was ended
};

// "closed by the server", with the server's last words where it said something. A reset is a
// close too: a server that turns a client away while the client's bytes are still unread resets
// the connection instead of closing it (ser2net does), which says nothing more to a sysop.
std::string closedByServer(std::string_view words);

}  // namespace korvex
