// The clean-up of the reply on the shapes that cost it the most, and beside it, for contrast,
// folding done the naive way (find a doubled CR, erase one, start again), which is quadratic.

#include <benchmark/benchmark.h>

#include "report/reply_cleanup.h"
#include "shape_registration.h"

namespace korvex::bench {
namespace {

std::string foldNaively(std::string text) {
  for (std::size_t at; (at = text.find("\r\r")) != std::string::npos;) text.erase(at, 1);
  for (std::size_t at; (at = text.find("\r\n\r\n")) != std::string::npos;) text.erase(at, 2);
  return text;
}

void cleanUp(benchmark::State& state, ReplyShape shape) {
  const Text reply(replyOfShape(shape, state.range(0)));
  const Text shortMode("");
  for (auto _ : state) benchmark::DoNotOptimize(cleanReply(reply, shortMode));
  state.SetComplexityN(reply.length());
}

void foldInOnePass(benchmark::State& state, ReplyShape shape) {
  const Text reply(replyOfShape(shape, state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(foldBlankLines(foldCrRuns(reply)));
  state.SetComplexityN(reply.length());
}

void foldTheNaiveWay(benchmark::State& state, ReplyShape shape) {
  const Text reply(replyOfShape(shape, state.range(0)));
  if (foldNaively(reply.str()) != foldBlankLines(foldCrRuns(reply)).str()) {
    state.SkipWithError("the naive folding folds differently");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(foldNaively(reply.str()));
  state.SetComplexityN(reply.length());
}

const int registered = registerForEveryShape("cleanReply", cleanUp, benchmark::oN) +
                       registerForEveryShape("foldInOnePass", foldInOnePass, benchmark::oN) +
                       registerForEveryShape("foldNaively", foldTheNaiveWay, benchmark::oAuto);

}  // namespace
}  // namespace korvex::bench
