/*
 * Cuts the fed bytes at each LF: a line that lies whole in one piece reaches the sink straight
 * from the caller's bytes, one that spans pieces is first gathered in `carry_`.
 */
#include "stats/line_splitter.h"

#include <cstring>

namespace korvex::stats {

void LineSplitter::feed(std::string_view bytes) {
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  while (at != end) {
    const auto* lf =
        static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
    if (lf == nullptr) {
      keep(std::string_view(at, static_cast<std::size_t>(end - at)));
      return;
    }
    const std::string_view piece(at, static_cast<std::size_t>(lf - at));
    if (carrying_) {
      keep(piece);
      endLine(carry_);
    } else {
      endLine(piece);
    }
    at = lf + 1;
  }
}

void LineSplitter::finish() {
  if (carrying_) endLine(carry_);
}

void LineSplitter::keep(std::string_view piece) {
  if (!carrying_) {
    carry_.clear();
    carrying_ = true;
    cut_ = false;
  }
  const std::size_t room = keptBytes - carry_.size();
  if (piece.size() > room) {
    cut_ = true;
    piece = piece.substr(0, room);
  }
  carry_.append(piece);
}

void LineSplitter::endLine(std::string_view text) {
  if (text.size() > keptBytes) {
    text = text.substr(0, keptBytes);
  } else if (!text.empty() && text.back() == '\r' && !(carrying_ && cut_)) {
    // In a cut line the last kept byte was not next to the LF, so a CR there stays.
    text.remove_suffix(1);
  }
  // Only the flag drops: `text` may view `carry_`, which keep() clears when another line is
  // carried.
  carrying_ = false;
  sink_.line(text, ++number_);
}

}  // namespace korvex::stats
