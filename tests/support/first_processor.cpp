/*
 * Reads the affinity mask of the calling thread and gives its lowest set processor as text, or "0"
 * when the mask cannot be read.
 */
#include "support/first_processor.h"

#include <sched.h>

namespace korvex::support {

std::string firstProcessor() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &set)) return std::to_string(cpu);
    }
  }
  return "0";
}

}  // namespace korvex::support
