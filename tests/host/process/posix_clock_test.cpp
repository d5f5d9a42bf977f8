#include "host/process/posix_clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdint>

#include "host/process/signal_watch.h"

namespace korvex {
namespace {

// The local time of day of `second` in hundredths, as the host converts it.
std::int32_t localHundredths(time_t second) {
  struct tm local {};
  localtime_r(&second, &local);
  int seconds = (local.tm_hour * 60 + local.tm_min) * 60 + (local.tm_sec > 59 ? 59 : local.tm_sec);
  return seconds * 100;
}

// The second of the real-time clock that the program reads (time(2) may lag behind it).
time_t realSecond() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

// Every reading lies between the local times of the seconds read just before and just after it,
// also where readings of one second come one after another and where the second changes.
TEST(PosixClockTest, EachReadingIsTheLocalTimeOfDayOfItsMoment) {
  SignalWatch signals;
  PosixClock clock(signals);
  constexpr std::int32_t kDay = 24 * 60 * 60 * 100;
  std::int32_t previous = -1;
  // Until the second has changed once (a second at most), within a bound.
  int secondsSeen = 0;
  for (int reading = 0; reading < 20'000'000 && secondsSeen < 1; ++reading) {
    const time_t before = realSecond();
    const std::int32_t now = clock.timeOfDay();
    const time_t after = realSecond();
    ASSERT_GE(now, 0);
    ASSERT_LT(now, kDay);
    const std::int32_t from = localHundredths(before);
    const std::int32_t to = localHundredths(after) + 99;
    // A reading across midnight may wrap.
    if (from <= to) {
      ASSERT_TRUE(now >= from && now <= to) << now << " not in " << from << " to " << to;
    } else {
      ASSERT_TRUE(now >= from || now <= to) << now << " not in " << from << " to " << to;
    }
    if (previous >= 0 && now / 100 != previous / 100) ++secondsSeen;
    previous = now;
  }
  EXPECT_EQ(secondsSeen, 1);
}

}  // namespace
}  // namespace korvex
