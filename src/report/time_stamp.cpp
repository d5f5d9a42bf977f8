#include "report/time_stamp.h"

#include <cstdio>

namespace korvex {

std::string timeStamp(std::int32_t hundredths) {
  constexpr std::int32_t secondsPerDay = 24 * 60 * 60;
  std::int32_t seconds = ((hundredths + 50) / 100) % secondsPerDay;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return text;
}

}  // namespace korvex
