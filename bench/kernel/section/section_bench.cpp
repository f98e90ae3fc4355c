// section_bench.cpp -- name lookups in the string hash table against std::unordered_map, and a
// scheme change that keeps the shared groups and carves the others (no allocation per section,
// only per group) against the C library allocating the same groups; each side timed on the
// thread's processor clock, interleaved in one run.

#include <benchmark/benchmark.h>

#include "bench/bench_clock.h"
#include "bench/bench_report.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kernel/mem/game_heaps.h"
#include "kernel/file/hashtable.h"
#include "kernel/section/section.h"

namespace {

void heaps() {
  static bool done = false;
  if (done) return;
  hvMemUserConfigInitMemSystem();
  gc_aram_init();
  gc_aram_hvmem_heap_setup();
  init_section_system();
  done = true;
}

int values[23];

// Lookups of 23 names, in turn, against std::unordered_map holding the same names.
void BM_HashtableGet(benchmark::State& state) {
  heaps();
  hashtable table;
  hashtable_dynamic_init(&table, 23, permanent_heap);
  char names[23][32];
  std::unordered_map<std::string_view, int*> map;
  for (int i = 0; i < 23; ++i) {
    std::snprintf(names[i], sizeof names[i], "Data_Table_%02d", i);
    hashtable_store(&table, names[i], &values[i]);
    map[names[i]] = &values[i];
  }
  constexpr int kRounds = 2000;
  std::vector<double> ratios;
  double ours_s = 0;
  for (auto _ : state) {
    const double t0 = thread_seconds();
    for (int r = 0; r < kRounds; ++r)
      for (int i = 0; i < 23; ++i) benchmark::DoNotOptimize(hashtable_get(&table, names[i]));
    const double t1 = thread_seconds();
    for (int r = 0; r < kRounds; ++r)
      for (int i = 0; i < 23; ++i)
        benchmark::DoNotOptimize(map.find(std::string_view(names[i]))->second);
    const double t2 = thread_seconds();
    ours_s += t1 - t0;
    ratios.push_back((t1 - t0) / (t2 - t1));
    state.SetIterationTime(t1 - t0);
  }
  hashtable_destroy(&table);
  bench_report(state, "ns/lookup", ours_s * 1e9 / (double(state.iterations()) * kRounds * 23), "ns",
               bench_median(ratios), "std::unordered_map<std::string_view> finding the names");
}
BENCHMARK(BM_HashtableGet)->UseManualTime();

// The C library allocating and freeing every group of one scheme, as a scheme change carves
// them out of the section heap.
void malloc_groups(s32 scheme) {
  void* blocks[64];
  int n = 0;
  for (const smm_group_row* g = section_memory_maps[scheme]; g->group_id != -1 && n < 64; ++g)
    blocks[n++] = std::malloc(g->group_bytes ? g->group_bytes : 1);
  for (int i = 0; i < n; ++i) std::free(blocks[i]);
}

void BM_SchemeChangeFightingToMenuAndBack(benchmark::State& state) {
  heaps();
  set_section_memory_scheme(SMM_FIGHTING);
  std::vector<double> ratios;
  double ours_s = 0;
  for (auto _ : state) {
    const double t0 = thread_seconds();
    set_section_memory_scheme(SMM_MENU);
    set_section_memory_scheme(SMM_FIGHTING);
    const double t1 = thread_seconds();
    malloc_groups(SMM_MENU);
    malloc_groups(SMM_FIGHTING);
    const double t2 = thread_seconds();
    ours_s += t1 - t0;
    ratios.push_back((t1 - t0) / (t2 - t1));
    state.SetIterationTime(t1 - t0);
  }
  bench_report(state, "us/change", ours_s * 1e6 / double(state.iterations()), "us",
               bench_median(ratios), "glibc malloc/free of both schemes' groups");
}
BENCHMARK(BM_SchemeChangeFightingToMenuAndBack)->UseManualTime();

}  // namespace
