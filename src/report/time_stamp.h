#pragma once

#include <cstdint>
#include <string>

namespace korvex {

// hh:mm:ss of a time of day given in hundredths since midnight, rounded to the nearest second:
// 50 hundredths or more add a second, which carries up to midnight and wraps to 00:00:00.
std::string timeStamp(std::int32_t hundredths);

}  // namespace korvex
