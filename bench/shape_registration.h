#pragma once

// Registers one measurement once per reply shape, over the sizes 1 KB to 32 KB.

#include <benchmark/benchmark.h>

#include <string>

#include "reply_samples.h"

namespace korvex::bench {

using ShapeMeasurement = void (*)(benchmark::State&, ReplyShape);

// Returns 0, so that it can initialise a constant at load time as BENCHMARK() does.
int registerForEveryShape(const std::string& name, ShapeMeasurement measure,
                          benchmark::BigO complexity);

}  // namespace korvex::bench
