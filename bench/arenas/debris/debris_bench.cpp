// debris_bench.cpp -- twenty burst sets of 64 pebbles each, flying, bouncing and sliding through
// their burst monitors one tick at a time (every matrix rebuilt each tick); against rebuilding the
// same 1,280 matrices alone, timed side by side in one run. A set whose pebbles all came to rest
// gets a new monitor and is burst again between ticks, outside the timing.

#include <benchmark/benchmark.h>

#include "bench/bench_report.h"

#include <chrono>

#include "arenas/debris/debris.h"
#include "fight/game/game_info.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_services.h"
#include "scene/debris/rv_pebble.h"
#include "scene/gcinit/rwmem.h"
#include "scene/obj/rv_obj.h"

namespace {

// One set per atomic of the background clump, so this count also sizes the clump, the monitor
// handles and the divisor of the reported figure.
constexpr s32 kSets = PEBBLE_SETS;
constexpr s32 kPebbles = 64;

f32 g_speed = 1.0f;
s32 g_tick = 0;

// Hangs each atomic's own frame under the clump's root frame and gives it an empty geometry, since
// only movement is timed. Ids run from 100, so set n finds its sobj under 100 + n.
RpClump* clump_of_atomics(s32 count) {
  RpClump* clump = RpClumpCreate();
  RpClumpSetFrame(clump, RwFrameCreate());
  for (s32 i = 0; i < count; ++i) {
    RpAtomic* a = RpAtomicCreate();
    RwFrame* f = RwFrameCreate();
    RwFrameAddChild(RpClumpGetFrame(clump), f);
    RpAtomicSetFrame(a, f);
    RpGeometry* g = RpGeometryCreate(0, 0, 0);
    RpAtomicSetGeometry(a, g, 0);
    // The atomic holds its own reference to the geometry; this drops the one from creation.
    RpGeometryDestroy(g);
    RpAtomicGetRvsobjData(a)->id = u32(100 + i);
    RpClumpAddAtomic(clump, a);
  }
  return clump;
}

// The end state is set after the burst, over the same 64 pebbles; both the first burst and the
// later rebursts come through here.
void burst(s32 n) {
  bgnd_pebble_burst_at_pos(n, 0, kPebbles, 0.0f, 1.0f, 0.0f);
  bgnd_pebble_burst_set_end_state(n, 0, kPebbles, PEBBLE_AT_REST);
}

void BM_BurstSets(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  hvMemUserConfigInitMemSystem();
  // RenderWare takes plugins only between RwEngineInit and RwEngineOpen, and || stops the chain at
  // the first step that fails.
  if (!RwEngineInit(setup_memory_functions(), 0, 0x48000) || !RpWorldPluginAttach() ||
      !RpClumpRvobjPluginAttach() || !RpAtomicRvsobjPluginAttach() ||
      !RpMaterialRvmaterialPluginAttach() || !RwEngineOpen(nullptr) || !RwEngineStart()) {
    state.SkipWithError("the renderer kit did not start");
    return;
  }
  service_guard services;
  // The services read this file's own speed and tick, so the loop's ++g_tick is what moves game
  // time on.
  rv_services.game_speed = &g_speed;
  rv_services.exec_tick_ctr = &g_tick;
  rvobj_install();
  rv_system_reset();
  set_game_speed(1.0f);

  rvobj* bg = get_rvobj(0x1004, clump_of_atomics(kSets));
  rvobj* fighters[2] = {get_rvobj(0x1001, clump_of_atomics(1)),
                        get_rvobj(0x1002, clump_of_atomics(1))};
  if (!bg || !fighters[0] || !fighters[1]) {
    state.SkipWithError("the objects could not be made");
    return;
  }
  obj_create_sobjs(bg);
  g_game_info.bgnd = {};
  g_game_info.bgnd.bgnd_obj = bg;
  g_game_info.players[0].obj = fighters[0];
  g_game_info.players[1].obj = fighters[1];
  for (s32 n = 0; n < kSets; ++n) {
    rvsobj* s = obj_find_sobj_by_id(bg, u32(100 + n));
    if (!s || !bgnd_create_pebbles_with_sobj(s, n, PEBBLE_BURST, kPebbles)) {
      state.SkipWithError("the sets could not be made");
      return;
    }
    burst(n);
  }

  double monitors_s = 0.0, rebuild_s = 0.0, rebursts = 0.0;
  item monitors[kSets];
  for (s32 n = 0; n < kSets; ++n) monitors[n] = g_pebbles_pdata[n];
  for (auto _ : state) {
    // A handle that fails item_check belongs to a monitor that has ended. If no new monitor can be
    // made, the handle stays as it was and the next iteration tries again.
    for (s32 n = 0; n < kSets; ++n)
      if (!item_check(&monitors[n])) {
        rvsobj* s = obj_find_sobj_by_id(bg, u32(100 + n));
        pebble_monitor_data* d =
            zov_create_pebble_monitor_proc(s, g_pebbles[n], PEBBLE_BURST, kPebbles);
        if (d) item_set(&monitors[n], &d->hdr);
        burst(n);
        rebursts += 1.0;
      }
    ++g_tick;
    const auto t0 = clock::now();
    rvproc_dispatch();
    const auto t1 = clock::now();
    // Runs right after the dispatch, on the pebble positions it has just left, so both timings
    // cover the same state.
    for (s32 n = 0; n < kSets; ++n)
      for (s32 m = 0; m < kPebbles; ++m) pebble_rebuild_matrix(g_pebbles[n], m);
    const auto t2 = clock::now();
    const double c = std::chrono::duration<double>(t1 - t0).count();
    monitors_s += c;
    rebuild_s += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(c);
  }
  const double n = double(state.iterations());
  // For example, 0.128 s over 100 ticks is 1,280,000 ns a tick, or 1,000 ns for each of the 1,280
  // pebbles.
  const double per_pebble = monitors_s * 1e9 / n / double(kSets * kPebbles);
  state.counters["rebursts_per_tick"] = rebursts / n;
  state.SetLabel("20 sets x 64 pebbles, burst monitors");
  bench_report(state, "ns/pebble/tick", per_pebble, "ns",
               rebuild_s > 0.0 ? monitors_s / rebuild_s : 0.0,
               "rebuilding the same pebbles' matrices alone");

  // The library may call this function several times while it settles on an iteration count, so
  // the globals must not keep pointers to this call's objects.
  g_game_info.players[0].obj = nullptr;
  g_game_info.players[1].obj = nullptr;
  g_game_info.bgnd = {};
  forget_debris();
  destroy_list(&master_clean_up_list);
  destroy_all_rvprocs();
  purge_delayed_mem_frees();
  RwEngineTerm();
}
BENCHMARK(BM_BurstSets)->UseManualTime();

}  // namespace
