/*
 * Registers one measurement once per reply shape, over the same range of sizes, so that results
 * can be compared between shapes.
 */
#include "shape_registration.h"

#include <array>

namespace korvex::bench {

// The constant result lets callers register while initialising a namespace-scope constant.
int registerForEveryShape(const std::string& name, ShapeMeasurement measure,
                          benchmark::BigO complexity) {
  constexpr std::array kShapes = {ReplyShape::crRun, ReplyShape::crLfPairs,
                                  ReplyShape::linkReports};
  for (ReplyShape shape : kShapes) {
    // Gives names such as "cleanReply/cr_run".
    const std::string fullName = name + "/" + std::string(shapeName(shape));
    benchmark::RegisterBenchmark(fullName.c_str(), measure, shape)
        ->RangeMultiplier(2)
        ->Range(smallestSize, largestSize)
        ->Complexity(complexity)
        ->MinTime(0.2);
  }
  return 0;
}

}  // namespace korvex::bench
