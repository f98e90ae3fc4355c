// bench_main.cpp -- runs the benchmarks on a low-stack main thread with console memory reserved,
// as the game runs, and writes the program's result rows for the table of `make bench`.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "platform/console_memory.h"
#include "platform/os.h"

namespace {

struct Row {
  std::string figure, unit, baseline;
  double value = 0, ratio = 0;
};

// By benchmark name, in name order; a later run of a benchmark replaces its row.
std::map<std::string, Row>& rows() {
  static std::map<std::string, Row> r;
  return r;
}

// The row of the benchmark run that is about to be reported: the library reports a benchmark
// once it is done with it, after its last run.
Row g_pending;
bool g_has_pending = false;

// The console's report, keeping each reported run's row under the run's name.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  TableReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (g_has_pending && run.run_type == Run::RT_Iteration && !run.error_occurred)
        rows()[run.benchmark_name()] = g_pending;
    g_has_pending = false;
    ConsoleReporter::ReportRuns(runs);
  }
};

const char* g_program = "bench";

// Tab-separated: program, benchmark, figure, value, unit, ratio, baseline. Written to the folder
// the build gives (DF_BENCH_RESULTS_DIR) as <program>.tsv; nothing when there is no row.
void write_rows() {
  if (rows().empty()) return;
  const std::string path = std::string(DF_BENCH_RESULTS_DIR) + "/" + g_program + ".tsv";
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "bench: cannot write %s\n", path.c_str());
    return;
  }
  for (const auto& [name, r] : rows())
    std::fprintf(f, "%s\t%s\t%s\t%.6g\t%s\t%.4f\t%s\n", g_program, name.c_str(), r.figure.c_str(),
                 r.value, r.unit.c_str(), r.ratio, r.baseline.c_str());
  std::fclose(f);
}

int run_all(void*) {
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  write_rows();
  return 0;
}

}  // namespace

void bench_report(benchmark::State& state, const char* figure, double value, const char* unit,
                  double ratio, const char* baseline) {
  state.counters[figure] = value;
  state.counters["ratio"] = ratio;
  g_pending = {figure, unit, baseline, value, ratio};
  g_has_pending = true;
}

int main(int argc, char** argv) {
  if (argc > 0) {
    const std::string self = argv[0];
    static const std::string base = self.substr(self.find_last_of('/') + 1);
    g_program = base.c_str();
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Where the figures were measured: the library prints the machine, its load and the date; the
  // build is ours to say (the benchmarks that draw name the OpenGL renderer in their labels).
  benchmark::AddCustomContext("build", DF_BENCH_BUILD);
  console_memory_init();
  os_host_set_report(FALSE);  // start-up figures of the heaps and libraries are not results
  return console_run_on_low_stack(run_all, nullptr);
}
