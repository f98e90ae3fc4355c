// section_bench.cpp -- name lookups in the string hash table, and a scheme change that keeps the
// shared groups and carves the others (no allocation per section, only per group).

#include <benchmark/benchmark.h>

#include <cstdio>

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

void BM_HashtableGet(benchmark::State& state) {
  heaps();
  hashtable table;
  hashtable_dynamic_init(&table, 23, permanent_heap);
  char names[23][32];
  for (int i = 0; i < 23; ++i) {
    std::snprintf(names[i], sizeof names[i], "Data_Table_%02d", i);
    hashtable_store(&table, names[i], &values[i]);
  }
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hashtable_get(&table, names[i]));
    i = (i + 1) % 23;
  }
  hashtable_destroy(&table);
}
BENCHMARK(BM_HashtableGet);

void BM_SchemeChangeFightingToMenuAndBack(benchmark::State& state) {
  heaps();
  set_section_memory_scheme(SMM_FIGHTING);
  for (auto _ : state) {
    set_section_memory_scheme(SMM_MENU);
    set_section_memory_scheme(SMM_FIGHTING);
  }
}
BENCHMARK(BM_SchemeChangeFightingToMenuAndBack);

}  // namespace
