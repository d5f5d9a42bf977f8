#pragma once

// A synthesised year of a node's log for the tests of korvex-stats over time.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "unit/stats/stats_logs.h"

namespace korvex::e2e {

// A year of a node's log, twenty calls a day with the mailer's dated lines between them: most
// calls end well, three weeks of July go bad, a reason is seen once and one holds a control byte.
inline std::string yearOfLog() {
  static constexpr std::array<int, 12> monthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  static constexpr std::array<std::string_view, 12> monthNames = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  static constexpr std::array<std::string_view, 5> speeds = {
      "Connect 16800/ARQ/V42b", "Connect 14400/ARQ/V42b", "Connect 19200/ARQ/V42b",
      "Connect 12000/ARQ/V42b", "Connect 9600/ARQ"};
  std::string log;
  std::uint32_t random = 1;
  const auto next = [&random](std::uint32_t below) {
    random = random * 1103515245u + 12345u;
    return (random >> 16) % below;
  };
  for (std::size_t month = 0; month < 12; ++month) {
    for (int day = 1; day <= monthDays[month]; ++day) {
      const std::string date = std::to_string(day) + " " + std::string(monthNames[month]);
      const bool badWeeks = month == 6 && day >= 5 && day < 26;
      for (int call = 0; call < 20; ++call) {
        log += "+ " + date + " 05:33:24 [30287] call to 2:5020/1@fidonet\r\n";
        if (call == 19 && day % 9 == 0) {
          log += stats::testlogs::notListeningEntry() + "\r\n";
          continue;
        }
        const std::uint32_t roll = next(100);
        std::string_view reason = "Local Hang Up";
        if (badWeeks) {
          reason = roll < 30 ? "Retrain Failed" : roll < 60 ? "Loss of Carrier" : "Local Hang Up";
        } else if (roll >= 90) {
          reason = "Loss of Carrier";
        } else if (roll >= 80) {
          reason = "Retrain Failed";
        } else if (roll >= 50) {
          reason = "Remote Hang Up";
        }
        if (month == 3 && day == 1 && call == 0) reason = "Seen Once";
        if (month == 9 && day < 3 && call == 0) reason = "Line\x07Noise";
        const std::string_view speed = badWeeks ? "Connect 9600/ARQ" : speeds[next(speeds.size())];
        log += stats::testlogs::reportEntry(stats::testlogs::zyxelReport(
            reason, speed, static_cast<int>(next(4)), badWeeks ? 2 : static_cast<int>(next(2)), 0,
            static_cast<int>(next(30)), badWeeks ? 28 : static_cast<int>(next(2))));
      }
    }
  }
  return log;
}

}  // namespace korvex::e2e
