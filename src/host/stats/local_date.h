#pragma once

// Dates in the machine's local time, as the logs write theirs.

#include <ctime>

#include "stats/calendar.h"

namespace korvex::stats {

CalendarDate localDateOf(std::time_t when);
CalendarDate localToday();

}  // namespace korvex::stats
