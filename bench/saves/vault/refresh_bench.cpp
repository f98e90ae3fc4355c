// refresh_bench.cpp -- the vault's refresh after a step: the cells around the cursor laid out
// (tombstone and coffin instances, the currency, letter and digit particles) over a full table,
// the cursor walking the whole grid; the baseline copies a record of the same size.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench/bench_report.h"
#include "saves/vault/vault.h"

namespace {

double seconds_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BM_VaultRefreshAfterAStep(benchmark::State& state) {
  static std::vector<coffin_item> items(COFFIN_ITEMS);
  for (s32 i = 0; i < COFFIN_ITEMS; ++i) {
    items[i] = {};
    items[i].price = (i * 37) % 10000;
    items[i].currency = i % 7;
    items[i].label_depth = i % 5;
  }
  static u8 bits[75];
  for (s32 i = 0; i < 75; ++i) bits[i] = u8(i * 29);
  static ossary_layout layout, copy;
  double refresh_s = 0, copy_s = 0;
  s32 cell = 0;
  for (auto _ : state) {
    const s32 row = cell / OSSARY_COLUMNS, column = cell % OSSARY_COLUMNS;
    cell = (cell + 1) % OSSARY_GRID_ITEMS;
    const double t0 = seconds_now();
    ossary_build_layout(&layout, row, column, items.data(), bits);
    benchmark::DoNotOptimize(layout);
    const double t1 = seconds_now();
    std::memcpy(&copy, &layout, sizeof layout);
    benchmark::DoNotOptimize(copy);
    const double t2 = seconds_now();
    refresh_s += t1 - t0;
    copy_s += t2 - t1;
    state.SetIterationTime(t1 - t0);
  }
  const double n = double(state.iterations());
  bench_report(state, "time", refresh_s * 1e6 / n, "us", copy_s > 0 ? refresh_s / copy_s : 0,
               "copying a record of the layout's size");
}

}  // namespace

BENCHMARK(BM_VaultRefreshAfterAStep)->UseManualTime()->Unit(benchmark::kMicrosecond);
