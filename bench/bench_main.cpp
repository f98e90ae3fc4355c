// bench_main.cpp -- runs the benchmarks on a low-stack main thread with console memory reserved,
// as the game runs.

#include <benchmark/benchmark.h>

#include "platform/console_memory.h"
#include "platform/os.h"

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
  os_host_set_report(FALSE);  // start-up figures of the heaps and libraries are not results
  return console_run_on_low_stack(run_all, nullptr);
}
