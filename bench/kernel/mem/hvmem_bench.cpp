// hvmem_bench.cpp -- allocate/free pairs of the game's fixed-block heaps and of a normal heap
// against the C library's malloc/free of the same sizes, timed in the same run: processor time
// per pair and the ratio to malloc.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/bench_report.h"
#include "kernel/mem/game_heaps.h"

namespace {

// The fixed-block heaps' block sizes, and a size spread for the normal heap.
const u32 kFixedSizes[] = {64, 128, 256, 512, 2048, 4096};
const u32 kNormalSizes[] = {24, 100, 200, 480, 1000, 3000};

_hvMemHeap* fixed_heap_for(u32 size) {
  switch (size) {
    case 64: return fixed_block_16_heap;
    case 128: return fixed_block_32_heap;
    case 256: return fixed_block_64_heap;
    case 512: return fixed_block_128_heap;
    case 2048: return fixed_block_512_heap;
    default: return fixed_block_1024_heap;
  }
}

// A normal heap holding a few long-lived blocks, as the game's normal heaps do.
_hvMemHeap* normal_heap() {
  static _hvMemHeap* heap = [] {
    hvMemHeapDesc d{wave_heap, 0x100000, 0, HV_HEAP_NORMAL, nullptr, "bench normal heap", 0};
    _hvMemHeap* h = hvMemHeapCreate(&d, nullptr);
    for (int i = 0; i < 8; i++) hvMemMalloc(h, 4096, 0, "resident");
    return h;
  }();
  return heap;
}

void setup() { game_heaps_init(); }

// Processor seconds that n rounds of pair() take, measured outside the benchmark's own timing:
// the thread's own time, which a loaded machine's preemptions do not inflate.
template <class F>
double seconds_for(s64 n, F pair) {
  const double t0 = thread_seconds();
  for (s64 i = 0; i < n; i++) pair();
  return thread_seconds() - t0;
}

// Reports the heap's processor time per allocate/free pair and its ratio to malloc's for the
// same pairs. The two sides run the same rounds in short alternating slices, so that both see
// the same load on a shared machine; the ratio is the median of the slices' ratios.
template <class H, class M>
void report_against_malloc(benchmark::State& state, H heap_round, M malloc_round) {
  constexpr int kSlices = 301;
  constexpr s64 kRounds = 4096;      // a fraction of a millisecond each
  seconds_for(kRounds, heap_round);  // warm both paths
  seconds_for(kRounds, malloc_round);
  std::vector<double> ratios;
  double heap_s = 0;
  for (int i = 0; i < kSlices; i++) {
    const double h = seconds_for(kRounds, heap_round);
    const double m = seconds_for(kRounds, malloc_round);
    heap_s += h;
    if (m > 0) ratios.push_back(h / m);
  }
  bench_report(state, "ns/pair", heap_s * 1e9 / (double(kSlices) * kRounds * 6), "ns",
               bench_median(ratios), "glibc malloc/free of the same sizes");
}

void malloc_round(const u32* sizes) {
  for (int i = 0; i < 6; i++) {
    void* const p = std::malloc(sizes[i]);  // const: DoNotOptimize only reads it
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}

// Allocates and frees one block of each size, sizes[i] from heaps[i].
void heap_round(_hvMemHeap* const* heaps, const u32* sizes) {
  for (int i = 0; i < 6; i++) {
    void* const p = _hvMemMalloc(heaps[i], sizes[i], 0x10, nullptr, nullptr, 0);
    benchmark::DoNotOptimize(p);
    _hvMemFree(p);
  }
}

// Each iteration allocates and frees one block of every size in the list.
void BM_FixedBlockPairs(benchmark::State& state) {
  setup();
  _hvMemHeap* heaps[6];
  for (int i = 0; i < 6; i++) heaps[i] = fixed_heap_for(kFixedSizes[i]);
  auto round = [&] { heap_round(heaps, kFixedSizes); };
  for (auto _ : state) round();
  state.SetItemsProcessed(state.iterations() * 6);
  report_against_malloc(state, round, [] { malloc_round(kFixedSizes); });
}

void BM_NormalHeapPairs(benchmark::State& state) {
  setup();
  _hvMemHeap* heaps[6];
  std::fill(heaps, heaps + 6, normal_heap());
  auto round = [&] { heap_round(heaps, kNormalSizes); };
  for (auto _ : state) round();
  state.SetItemsProcessed(state.iterations() * 6);
  report_against_malloc(state, round, [] { malloc_round(kNormalSizes); });
}

BENCHMARK(BM_FixedBlockPairs);
BENCHMARK(BM_NormalHeapPairs);

}  // namespace
