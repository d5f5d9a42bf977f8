// The collection loop of the command exchange on a long reply that arrives one byte per read
// block: after every byte the reply is searched for a final result code, so a search that went
// back over the whole reply each time would make the exchange quadratic in the reply's length.

#include <benchmark/benchmark.h>

#include "dialogue/command_exchange.h"
#include "reply_samples.h"
#include "trickle_fossil.h"

namespace korvex::bench {
namespace {

void finalCodeSearch(benchmark::State& state) {
  const std::string reply = replyEndingInOk(state.range(0));
  const Text command("ATI2\r");
  support::FakeClock clock;
  TrickleFossil fossil(clock);
  FossilPort port(fossil, clock, 0);
  for (auto _ : state) {
    fossil.load(reply);
    std::optional<Text> collected = exchangeCommand(port, command, clock);
    if (!collected || collected->view() != reply) {
      state.SkipWithError("the reply was not collected whole");
      break;
    }
    benchmark::DoNotOptimize(collected);
  }
  state.SetComplexityN(static_cast<benchmark::IterationCount>(reply.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(reply.size()));
}

BENCHMARK(finalCodeSearch)
    ->RangeMultiplier(2)
    ->Range(smallestSize, largestSize)
    ->Complexity(benchmark::oN)
    ->MinTime(0.2);

}  // namespace
}  // namespace korvex::bench
