#pragma once

#include <functional>

#include "text/run_error.h"

namespace korvex::support {

// The number of the error that `action` raises; 0 when it raises none.
inline int errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunError& failure) {
    return failure.number();
  }
  return 0;
}

}  // namespace korvex::support
