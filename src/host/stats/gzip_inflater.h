#pragma once

// Inflates a gzip stream given in pieces, one member after another as `cat a.gz b.gz` joins
// them. Damaged or cut data is a RunError naming the file.

#include <zlib.h>

#include <string>
#include <string_view>
#include <vector>

namespace korvex::stats {

class GzipInflater {
 public:
  explicit GzipInflater(std::string name);
  ~GzipInflater();
  GzipInflater(const GzipInflater&) = delete;
  GzipInflater& operator=(const GzipInflater&) = delete;

  // The next compressed piece; it must stay in place until take() gives nothing.
  void give(std::string_view input);
  // Inflated bytes from what was given; empty when all of it is used up.
  std::string_view take();
  // No more input: raises when the last member is not complete.
  void endOfInput();

 private:
  [[noreturn]] void fail(std::string_view what) const;

  std::string name_;
  z_stream stream_{};
  std::vector<char> out_;
  bool betweenMembers_ = false;  // a member ended with the input
};

}  // namespace korvex::stats
