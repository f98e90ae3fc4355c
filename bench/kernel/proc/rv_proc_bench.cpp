// rv_proc_bench.cpp -- the scheduler's cost: one frame's pass over 200 processes of each stack
// kind that sleep one tick, per process, and a pair of host context switches.

#include <benchmark/benchmark.h>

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
  }
  rvproc_dispatch();  // first turns start the stacks
  for (auto _ : state) rvproc_dispatch();
  state.SetItemsProcessed(state.iterations() * kProcesses);
  state.SetLabel(state.range(0) == 0   ? "no stack, returns 1"
                 : state.range(0) == 1 ? "tiny stack, sleeps 1"
                                       : "own stack, sleeps 1");
  destroy_all_rvprocs();
}
BENCHMARK(BM_DispatchPerProcess)->Arg(0)->Arg(1)->Arg(2);

alignas(16) u8 g_stack[64 * 1024];
ctx_t g_main_ctx, g_other_ctx;

[[noreturn]] void bounce(uintptr_t) {
  for (;;) ctx_switch(&g_other_ctx, &g_main_ctx, 0);
}

void BM_ContextSwitchPair(benchmark::State& state) {
  ctx_make(&g_other_ctx, g_stack, sizeof g_stack, bounce);
  for (auto _ : state) ctx_switch(&g_main_ctx, &g_other_ctx, 0);
  ctx_forget_stack(g_stack, sizeof g_stack);
}
BENCHMARK(BM_ContextSwitchPair);

}  // namespace
