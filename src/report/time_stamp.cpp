#include "report/time_stamp.h"

#include <cstdio>

namespace korvex {

std::string timeStamp(std::int32_t hundredths) {
  constexpr std::int32_t secondsPerDay = 24 * 60 * 60;
  std::int32_t seconds = ((hundredths + 50) / 100) % secondsPerDay;
  // The lines of one second share their stamp: it is formatted once per second, not per line.
  thread_local std::int32_t lastSeconds = -1;
  thread_local std::string lastStamp;
  if (seconds == lastSeconds) return lastStamp;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  lastSeconds = seconds;
  lastStamp = text;
  return lastStamp;
}

}  // namespace korvex
