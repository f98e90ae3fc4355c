// rv_proc_bench.cpp -- the scheduler's cost: one frame's pass over 200 processes of each stack
// kind that sleep one tick, per process, against calling 200 entries through function pointers;
// and a pair of host context switches against the C library's swapcontext. Each side is timed on
// the thread's processor clock, interleaved in one run.

#include <benchmark/benchmark.h>

#include "bench/bench_clock.h"
#include "bench/bench_report.h"

#include <ucontext.h>

#include <vector>

#include "kernel/mem/game_heaps.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_proc.h"
#include "platform/context.h"

namespace {

constexpr int kProcesses = 200;

f32 returns_one_tick() { return 1.0f; }

f32 sleeps_one_tick() {
  for (;;) rvproc_sleep(1.0f);
}

void start_kernel() {
  hvMemUserConfigInitMemSystem();
  rv_system_reset();
}

// The baseline: the same number of entries called through function pointers, in order.
f32 (*volatile g_entries[kProcesses])();

double plain_calls_seconds() {
  const double t0 = thread_seconds();
  for (int i = 0; i < kProcesses; ++i) benchmark::DoNotOptimize(g_entries[i]());
  return thread_seconds() - t0;
}

void BM_DispatchPerProcess(benchmark::State& state) {
  start_kernel();
  u32 flags = 0;
  for (int i = 0; i < kProcesses; ++i) {
    rvproc* p = nullptr;
    switch (state.range(0)) {
      case 0: p = get_rvproc_nostack(&flags); break;
      case 1: p = get_rvproc_tinystack(&flags); break;
      default: p = get_rvproc_bigstack(&flags); break;
    }
    rvproc* made = create_rvproc(i % 8, p, 1,
                                 state.range(0) == 0 ? returns_one_tick : sleeps_one_tick, nullptr);
    if (!made) {
      state.SkipWithError("process could not be made");
      return;
    }
    g_entries[i] = returns_one_tick;
  }
  rvproc_dispatch();  // first turns start the stacks
  std::vector<double> ratios;
  double ours_s = 0;
  for (auto _ : state) {
    const double t0 = thread_seconds();
    rvproc_dispatch();
    const double d = thread_seconds() - t0;
    ours_s += d;
    ratios.push_back(d / plain_calls_seconds());
    state.SetIterationTime(d);
  }
  state.SetItemsProcessed(state.iterations() * kProcesses);
  state.SetLabel(state.range(0) == 0   ? "no stack, returns 1"
                 : state.range(0) == 1 ? "tiny stack, sleeps 1"
                                       : "own stack, sleeps 1");
  bench_report(state, "ns/process", ours_s * 1e9 / (double(state.iterations()) * kProcesses), "ns",
               bench_median(ratios), "a call through a function pointer per process");
  destroy_all_rvprocs();
}
BENCHMARK(BM_DispatchPerProcess)->Arg(0)->Arg(1)->Arg(2)->UseManualTime();

alignas(16) u8 g_stack[64 * 1024];
ctx_t g_main_ctx, g_other_ctx;

[[noreturn]] void bounce(uintptr_t) {
  for (;;) ctx_switch(&g_other_ctx, &g_main_ctx, 0);
}

// The baseline: the C library's context switch (ucontext), there and back.
ucontext_t g_uc_main, g_uc_other;
alignas(16) u8 g_uc_stack[64 * 1024];

void uc_bounce() {
  for (;;) swapcontext(&g_uc_other, &g_uc_main);
}

void BM_ContextSwitchPair(benchmark::State& state) {
  ctx_make(&g_other_ctx, g_stack, sizeof g_stack, bounce);
  getcontext(&g_uc_other);
  g_uc_other.uc_stack.ss_sp = g_uc_stack;
  g_uc_other.uc_stack.ss_size = sizeof g_uc_stack;
  g_uc_other.uc_link = nullptr;
  makecontext(&g_uc_other, uc_bounce, 0);
  constexpr int kPairs = 1000;
  std::vector<double> ratios;
  double ours_s = 0;
  for (auto _ : state) {
    const double t0 = thread_seconds();
    for (int i = 0; i < kPairs; ++i) ctx_switch(&g_main_ctx, &g_other_ctx, 0);
    const double t1 = thread_seconds();
    for (int i = 0; i < kPairs; ++i) swapcontext(&g_uc_main, &g_uc_other);
    const double t2 = thread_seconds();
    ours_s += t1 - t0;
    ratios.push_back((t1 - t0) / (t2 - t1));
    state.SetIterationTime(t1 - t0);
  }
  ctx_forget_stack(g_stack, sizeof g_stack);
  bench_report(state, "ns/pair", ours_s * 1e9 / (double(state.iterations()) * kPairs), "ns",
               bench_median(ratios), "swapcontext there and back (the C library's ucontext)");
}
BENCHMARK(BM_ContextSwitchPair)->UseManualTime();

}  // namespace
