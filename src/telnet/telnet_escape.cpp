/*
 * Builds outgoing bytes so that a data byte of 255 can't be taken for the start of a command.
 */
#include "telnet/telnet_escape.h"

namespace korvex::telnet {
namespace {

void appendDoubled(std::string& out, std::string_view bytes) {
  for (char byte : bytes) {
    out.push_back(byte);
    if (static_cast<Byte>(byte) == iac) out.push_back(byte);
  }
}

}  // namespace

std::string escapeData(std::string_view data, bool binary) {
  std::string out;
  out.reserve(data.size() + data.size() / 8);
  for (std::size_t i = 0; i < data.size(); ++i) {
    out.push_back(data[i]);
    if (static_cast<Byte>(data[i]) == iac) out.push_back(data[i]);
    // A CR at the very end counts as a lone one, because what follows is not known yet: "a\r" goes
    // out as a, CR, NUL.
    if (!binary && data[i] == '\r' && (i + 1 == data.size() || data[i + 1] != '\n')) {
      out.push_back('\0');
    }
  }
  return out;
}

std::string subnegotiationBytes(Byte option, std::string_view payload) {
  std::string out{static_cast<char>(iac), static_cast<char>(sb), static_cast<char>(option)};
  // Only the payload is doubled; the framing IACs around it must stay single to be read as
  // commands.
  appendDoubled(out, payload);
  out.push_back(static_cast<char>(iac));
  out.push_back(static_cast<char>(se));
  return out;
}

}  // namespace korvex::telnet
