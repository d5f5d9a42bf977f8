#include "report/time_stamp.h"

#include <cstdio>

namespace korvex {

namespace {

constexpr std::int32_t kSecondsPerDay = 24 * 60 * 60;

// The second of the day that a time of day in hundredths rounds to.
std::int32_t roundedSecond(std::int32_t hundredths) {
  return ((hundredths + 50) / 100) % kSecondsPerDay;
}

}  // namespace

std::string timeStamp(std::int32_t hundredths) {
  const std::int32_t seconds = roundedSecond(hundredths);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return text;
}

const std::string& TimeStamps::of(std::int32_t hundredths) {
  const std::int32_t second = roundedSecond(hundredths);
  if (second != second_) {
    stamp_ = timeStamp(hundredths);
    second_ = second;
  }
  return stamp_;
}

}  // namespace korvex
