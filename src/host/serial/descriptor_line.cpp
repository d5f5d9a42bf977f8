/*
 * Empties a line through its own read(), at most 64 KiB per call.
 */
#include "host/serial/descriptor_line.h"

#include <cstdint>

namespace korvex {

void DescriptorLine::discardInput() {
  std::uint8_t dropped[1024];
  for (int round = 0; round < 64 && read(dropped) > 0; ++round) {
  }
}

}  // namespace korvex
