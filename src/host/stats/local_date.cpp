/*
 * Converts times to local calendar dates; a time localtime_r cannot convert gives a default
 * CalendarDate.
 */
#include "host/stats/local_date.h"

namespace korvex::stats {

CalendarDate localDateOf(std::time_t when) {
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return CalendarDate{};
  // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
  return CalendarDate{local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                      static_cast<unsigned>(local.tm_mday)};
}

CalendarDate localToday() {
  return localDateOf(std::time(nullptr));
}

}  // namespace korvex::stats
