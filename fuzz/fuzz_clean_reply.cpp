// The modem's raw reply on its way to the report text. The first byte picks the report mode
// (odd: "LONG", even: short), the rest is the reply.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "report/reply_cleanup.h"
#include "text/run_error.h"

using korvex::fuzz::require;

namespace {

// The folds compared with their plainest form, which is quadratic: only for short replies.
constexpr std::size_t kNaiveLimit = 4096;

std::string naiveFoldCrRuns(std::string text) {
  for (std::size_t at; (at = text.find("\r\r")) != std::string::npos;) text.erase(at + 1, 1);
  return text;
}

std::string naiveFoldBlankLines(std::string text) {
  for (std::size_t at; (at = text.find("\r\n\r\n")) != std::string::npos;) text.erase(at + 2, 2);
  return text;
}

void checkFolds(const korvex::Text& reply) {
  if (static_cast<std::size_t>(reply.length()) > kNaiveLimit) return;
  require(korvex::foldCrRuns(reply).str() == naiveFoldCrRuns(reply.str()),
          "foldCrRuns differs from erasing CR after CR");
  require(korvex::foldBlankLines(reply).str() == naiveFoldBlankLines(reply.str()),
          "foldBlankLines differs from erasing CR LF after CR LF");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size - 1 > static_cast<std::size_t>(korvex::Text::maxLength)) return 0;
  bool longMode = (data[0] & 1) != 0;
  korvex::Text mode(longMode ? "LONG" : "");
  korvex::Text reply(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  checkFolds(reply);

  std::string folded = korvex::foldBlankLines(korvex::foldCrRuns(reply)).str();
  std::size_t disconnect = folded.find("Disconnect");
  korvex::Text cleaned;
  try {
    cleaned = korvex::cleanReply(reply, mode);
  } catch (const korvex::RunError& e) {
    require(e.number() == korvex::error::overflow, "cleanReply raised an error but 6");
    require(!longMode && folded.size() == static_cast<std::size_t>(korvex::Text::maxLength) &&
                disconnect == std::string::npos,
            "error 6 for a reply that is not 32767 folded bytes without Disconnect");
    return 0;
  }
  std::string_view text = cleaned.view();
  require(text.size() <= reply.view().size(), "the report is longer than the reply");
  require(text.find("\r\r") == std::string_view::npos, "the report holds CR CR");
  require(text.find("\r\n\r\n") == std::string_view::npos, "the report holds CR LF CR LF");

  // Short mode starts the report at "Disconnect"; either way it is the front of what remains.
  std::string_view from(folded);
  if (!longMode && disconnect != std::string::npos) from.remove_prefix(disconnect);
  require(from.starts_with(text), "the report is not the front of the folded reply");
  return 0;
}
