// bench_report.h -- the one result of each benchmark: its figure and its ratio to a baseline
// measured in the same run, printed on the benchmark's line and kept for the table that every
// benchmark program writes when it ends (`make bench` prints them all as one table).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

// Sets the counters `figure` (in unit) and "ratio" (the benchmark's cost over the baseline's:
// below 1 is faster than the baseline) and keeps the row {name, figure, unit, ratio, baseline}.
// A benchmark that runs several times keeps the row of its last run, the one printed.
void bench_report(benchmark::State& state, const char* figure, double value, const char* unit,
                  double ratio, const char* baseline);

// The median of a list of per-slice ratios (the list is reordered).
inline double bench_median(std::vector<double>& values) {
  if (values.empty()) return 0.0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}
