#pragma once

// Replies of a given length in the shapes that cost the reply's parts the most.

#include <cstddef>
#include <string>
#include <string_view>

#include "text/text.h"

namespace korvex::bench {

enum class ReplyShape {
  crRun,        // nothing but CRs: one run to fold, or one empty line per CR
  crLfPairs,    // nothing but CR LF pairs: blank lines to fold, or one empty line per pair
  linkReports,  // a modem's link report with its echo and result code, repeated
};

// The sizes measured, 1 KB up to 32 KB; the largest is cut to the longest text there is.
inline constexpr long smallestSize = 1 << 10;
inline constexpr long largestSize = 1 << 15;

// `length` cut to what one text can hold.
std::size_t textSizeFor(long length);

// A reply of exactly textSizeFor(length) characters (one less for an odd number of pairs).
std::string replyOfShape(ReplyShape shape, long length);

// A reply that holds no final result code until its last six characters, CR LF "OK" CR LF.
std::string replyEndingInOk(long length);

std::string_view shapeName(ReplyShape shape);

}  // namespace korvex::bench
