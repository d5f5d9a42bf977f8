#pragma once

// Where the log reader's writers put their output: standard output, or a page held in memory.

#include <string>
#include <string_view>

namespace korvex::stats {

class TextOut {
 public:
  virtual ~TextOut() = default;
  virtual void write(std::string_view bytes) = 0;
};

class StringOut : public TextOut {
 public:
  void write(std::string_view bytes) override { text_.append(bytes); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace korvex::stats
