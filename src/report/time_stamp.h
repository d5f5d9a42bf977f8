#pragma once

#include <cstdint>
#include <string>

namespace korvex {

// hh:mm:ss of a time of day given in hundredths since midnight, rounded to the nearest second:
// 50 hundredths or more add a second, which carries up to midnight and wraps to 00:00:00.
std::string timeStamp(std::int32_t hundredths);

// The stamps of the lines of one entry, as timeStamp gives them: the lines of one second share
// their stamp, so the text is formatted only when the second changes.
class TimeStamps {
 public:
  const std::string& of(std::int32_t hundredths);

 private:
  std::int32_t second_ = -1;
  std::string stamp_;
};

}  // namespace korvex
