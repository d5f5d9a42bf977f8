#pragma once

// A renderer that draws nowhere; it only counts the characters it was handed.

#include <cstddef>
#include <string_view>

#include "console/screen.h"

namespace korvex::fuzz {

class SilentRenderer : public Renderer {
 public:
  void clear(Colour) override {}
  void moveCursor(int, int) override {}
  void put(std::string_view bytes, Colour) override { characters_ += bytes.size(); }
  void lineEnd(bool) override {}
  void bell() override {}
  void finish(int, int) override {}

  std::size_t characters() const { return characters_; }

 private:
  std::size_t characters_ = 0;
};

}  // namespace korvex::fuzz
