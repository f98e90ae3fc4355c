// bench_main.cpp -- runs the benchmarks on a low-stack main thread with console memory reserved,
// as the game runs.

#include <benchmark/benchmark.h>

#include "platform/console_memory.h"

namespace {
int run_all(void*) {
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  console_memory_init();
  return console_run_on_low_stack(run_all, nullptr);
}
