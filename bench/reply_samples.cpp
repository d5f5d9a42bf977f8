/*
 * Builds the benchmark replies by repeating a short piece up to the wanted size. Each length first
 * passes through textSizeFor, so that a reply fits into one Text, and shapeName supplies the
 * matching label for benchmark names.
 */
#include "reply_samples.h"

#include <algorithm>

namespace korvex::bench {

namespace {

constexpr std::string_view kFinalOk = "\r\nOK\r\n";

constexpr std::string_view kLinkReport =
    "ATI2\r\r\n"
    "TX Data Characters  48213\r\n"
    "RX Data Characters  157342\r\n"
    "TX Blocks Resent    3\r\n"
    "RX Blocks Resent    1\r\n"
    "Retrains Requested  0\r\n"
    "Retrains Granted    1\r\n"
    "Line Reversals      0\r\n"
    "Blers               2\r\n"
    "Link Timeouts       0\r\n"
    "Link Naks           1\r\n"
    "Error Control       V42 LAPM\r\n"
    "Data Compression    V42bis 2048/32\r\n"
    "Connection Time     00:07:41\r\n"
    "Last Speed/Protocol 19200/V32bis\r\n"
    "Disconnect Reason   Local Hang Up\r\n"
    "\r\n"
    "OK\r\n";

// The report's lines without its result code, so that a long reply can be made of them.
constexpr std::string_view kReportBody = kLinkReport.substr(0, kLinkReport.size() - 6);

// Cuts the last copy to fit: "abc" to size 7 gives "abcabca". The piece must not be empty, or the
// loop would never end.
std::string repeatedTo(std::string_view piece, std::size_t size) {
  std::string out;
  out.reserve(size);
  while (out.size() < size) out.append(piece.substr(0, std::min(piece.size(), size - out.size())));
  return out;
}

}  // namespace

std::size_t textSizeFor(long length) {
  // A negative length would turn into a huge size in the cast, so callers must pass zero or more.
  return static_cast<std::size_t>(std::min<long>(length, Text::maxLength));
}

std::string replyOfShape(ReplyShape shape, long length) {
  const std::size_t size = textSizeFor(length);
  switch (shape) {
    case ReplyShape::crRun:
      return std::string(size, '\r');
    case ReplyShape::crLfPairs:
      // Rounds down to an even size, so the text never ends in a lone CR.
      return repeatedTo("\r\n", size / 2 * 2);
    case ReplyShape::linkReports:
      return repeatedTo(kLinkReport, size);
  }
  return {};
}

std::string replyEndingInOk(long length) {
  const std::size_t size = textSizeFor(length);
  // Size 1024 takes 1018 characters of report lines and the 6 of the ending. A size below 6 would
  // wrap around in the subtraction.
  return repeatedTo(kReportBody, size - kFinalOk.size()).append(kFinalOk);
}

std::string_view shapeName(ReplyShape shape) {
  switch (shape) {
    case ReplyShape::crRun:
      return "cr_run";
    case ReplyShape::crLfPairs:
      return "crlf_pairs";
    case ReplyShape::linkReports:
      return "link_reports";
  }
  return "";
}

}  // namespace korvex::bench
