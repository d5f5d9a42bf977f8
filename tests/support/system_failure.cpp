/*
 * Turns the errno of the call that just failed into an exception.
 */
#include "support/system_failure.h"

#include <cerrno>
#include <system_error>

namespace korvex::support {

void fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace korvex::support
