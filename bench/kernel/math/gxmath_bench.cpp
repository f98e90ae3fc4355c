// gxmath_bench.cpp -- the fast sine, cosine, square root and reciprocal square root against the
// C library's sinf, cosf, sqrtf and 1/sqrtf, timed side by side in one run; each line reports
// the fast form's cost per call and its ratio to the C library's (below 1: the fast form is
// faster).

#include "kernel/math/gxmath.h"

#include <benchmark/benchmark.h>

#include "bench/bench_report.h"

#include <chrono>
#include <cmath>
#include <vector>

namespace {

constexpr int kBatch = 4096;

std::vector<f32> angles() {
  std::vector<f32> v(kBatch);
  for (int i = 0; i < kBatch; ++i) v[i] = -20.0f + 40.0f * static_cast<f32>(i) / kBatch;
  return v;
}

std::vector<f32> positives() {
  std::vector<f32> v(kBatch);
  for (int i = 0; i < kBatch; ++i) v[i] = 0.001f + 1000.0f * static_cast<f32>(i) / kBatch;
  return v;
}

// Times fast and reference over the same batch each iteration. The benchmark's own time is the
// fast form's; it reports the fast form's time per call and its ratio to the reference's.
template <class Fast, class Ref>
void compare(benchmark::State& state, const std::vector<f32>& in, Fast fast, Ref ref,
             const char* baseline) {
  using clock = std::chrono::steady_clock;
  std::vector<f32> out(in.size());
  double fast_s = 0.0, ref_s = 0.0;
  for (auto _ : state) {
    const auto t0 = clock::now();
    for (size_t i = 0; i < in.size(); ++i) out[i] = fast(in[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    const auto t1 = clock::now();
    for (size_t i = 0; i < in.size(); ++i) out[i] = ref(in[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    const auto t2 = clock::now();
    const double f = std::chrono::duration<double>(t1 - t0).count();
    fast_s += f;
    ref_s += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(f);
  }
  const double calls = static_cast<double>(state.iterations()) * in.size();
  state.SetItemsProcessed(static_cast<int64_t>(calls));
  bench_report(state, "ns/call", fast_s * 1e9 / calls, "ns", ref_s > 0.0 ? fast_s / ref_s : 0.0,
               baseline);
}

void BM_SinVsSinf(benchmark::State& state) {
  compare(
      state, angles(), gxMathSin, [](f32 a) { return std::sin(a); }, "the C library's sinf");
}
void BM_CosVsCosf(benchmark::State& state) {
  compare(
      state, angles(), gxMathCos, [](f32 a) { return std::cos(a); }, "the C library's cosf");
}
void BM_TableSqrtVsSqrtf(benchmark::State& state) {
  compare(
      state, positives(), gxMathTableSqrt, [](f32 a) { return std::sqrt(a); },
      "the C library's sqrtf");
}
void BM_FastRSqrtVsOneOverSqrtf(benchmark::State& state) {
  compare(
      state, positives(), gxMathFastRSqrt, [](f32 a) { return 1.0f / std::sqrt(a); },
      "1 / the C library's sqrtf");
}

BENCHMARK(BM_SinVsSinf)->UseManualTime();
BENCHMARK(BM_CosVsCosf)->UseManualTime();
BENCHMARK(BM_TableSqrtVsSqrtf)->UseManualTime();
BENCHMARK(BM_FastRSqrtVsOneOverSqrtf)->UseManualTime();

}  // namespace
