// insects_bench.cpp -- the insect brain's tick over the upper floor's 31 insects (personalities,
// movements, squash tests against two fighters, hops and matrices), against rebuilding the same
// 31 matrices alone, timed side by side in one run. Every 600 ticks the floor is laid out again
// and the glass case broken or mended in turn, outside the timing, so that both the calm and the
// scattering swarm are measured.

#include <benchmark/benchmark.h>

#include "bench/bench_report.h"

#include <chrono>

#include "arenas/setpieces/setpieces.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_services.h"
#include "scene/debris/rv_pebble.h"
#include "scene/gcinit/rwmem.h"
#include "scene/obj/rv_obj.h"

namespace {

constexpr s32 kRelayTicks = 600;
// The axis each insect's heading turns about in the baseline's matrices.
constexpr RVVECTOR kYAxis = {0.0f, 1.0f, 0.0f};

f32 g_speed = 1.0f;
s32 g_tick = 0;

// Makes a clump with a single atomic, on a child frame and with empty geometry. The id is the
// caller's choice: HW_BEETLE_SOBJ for the background, 1 for each fighter.
RpClump* clump_of_atomic(u32 id) {
  RpClump* clump = RpClumpCreate();
  RpClumpSetFrame(clump, RwFrameCreate());
  RpAtomic* a = RpAtomicCreate();
  RwFrame* f = RwFrameCreate();
  RwFrameAddChild(RpClumpGetFrame(clump), f);
  RpAtomicSetFrame(a, f);
  RpGeometry* g = RpGeometryCreate(0, 0, 0);
  RpAtomicSetGeometry(a, g, 0);
  RpGeometryDestroy(g);
  RpAtomicGetRvsobjData(a)->id = id;
  RpClumpAddAtomic(clump, a);
  return clump;
}

void BM_InsectBrain(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  hvMemUserConfigInitMemSystem();
  // The plugins extend clumps, atomics and materials, so they must attach before RwEngineOpen and
  // before the first clump is made.
  if (!RwEngineInit(setup_memory_functions(), 0, 0x48000) || !RpWorldPluginAttach() ||
      !RpClumpRvobjPluginAttach() || !RpAtomicRvsobjPluginAttach() ||
      !RpMaterialRvmaterialPluginAttach() || !RwEngineOpen(nullptr) || !RwEngineStart()) {
    state.SkipWithError("the renderer kit did not start");
    return;
  }
  service_guard services;
  rv_services.game_speed = &g_speed;
  rv_services.exec_tick_ctr = &g_tick;
  rvobj_install();
  rv_system_reset();
  set_game_speed(1.0f);
  init_rvpdata_plyrs();

  rvobj* bg = get_rvobj(0x1004, clump_of_atomic(HW_BEETLE_SOBJ));
  if (!bg) {
    state.SkipWithError("the background could not be made");
    return;
  }
  obj_create_sobjs(bg);
  g_game_info.bgnd = {};
  g_game_info.bgnd.bgnd_obj = bg;
  rvpdata_plyr* records[2] = {};
  // Fighter 0 stands at x = -3 and fighter 1 at x = 3, both at z = 4. Each needs an object and a
  // player record, and both are entered in g_game_info before the insects start.
  for (s32 n = 0; n < 2; ++n) {
    rvobj* f = get_rvobj(0x1001 + n, clump_of_atomic(1));
    records[n] = get_rvpdata_plyr();
    if (!f || !records[n]) {
      state.SkipWithError("the fighters could not be made");
      return;
    }
    records[n]->state = 0x100;
    const RVVECTOR at = {n ? 3.0f : -3.0f, 0.0f, 4.0f};
    obj_set_pos(f, &at);
    g_game_info.players[n].obj = f;
    g_game_info.players[n].pdata = records[n];
  }
  start_hw_beetles_live_top_floor();
  // A null set is how a failed start shows here; the loop below reads the set without checking it
  // again.
  pebble* set = hw_beetles();
  if (!set) {
    state.SkipWithError("the insects could not be made");
    return;
  }

  double brain_s = 0.0, rebuild_s = 0.0;
  s32 ticks = 0;
  for (auto _ : state) {
    // The count goes up before the test, so the first relay comes on tick 600, not on the first
    // pass. The XOR flips the case flag at 600 and flips it back at 1200; a run shorter than 600
    // ticks sees no flip.
    if (++ticks % kRelayTicks == 0) {
      hw_init_beetle_pebbles_first_floor(g_hw_beetles_pdata);
      g_game_info.bgnd.floor_bytes[0] ^= BGND_FLOOR_CASE_BROKEN;
    }
    ++g_tick;
    const auto t0 = clock::now();
    // Called directly rather than through the process dispatcher, so the dispatcher's own cost
    // stays out of the figure.
    p_hw_beetle_brains();
    const auto t1 = clock::now();
    beetle_rec* recs = hw_beetle_recs(set);
    for (s32 i = 0; i < set->count; ++i) {
      RVMATRIX* m = pebble_matrix(set, i);
      // Uses the heading, scale and position the brain has just left in the records, so the
      // baseline builds matrices for the same tick.
      RVMatrixRotateScaleTranslate(m, &kYAxis, recs[i].heading, &recs[i].scale, &recs[i].pos);
    }
    const auto t2 = clock::now();
    const double c = std::chrono::duration<double>(t1 - t0).count();
    brain_s += c;
    rebuild_s += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(c);
  }
  const double n = double(state.iterations());
  state.SetLabel("31 insects, upper floor, two fighters");
  // With 31 insects, 0.031 s over 1,000 ticks is 31,000 ns a tick, or 1,000 ns an insect. The
  // ratio is reported as 0 if the baseline measured no time.
  bench_report(state, "ns/insect/tick", brain_s * 1e9 / n / double(HW_BEETLES), "ns",
               rebuild_s > 0.0 ? brain_s / rebuild_s : 0.0,
               "rebuilding the same insects' matrices alone");

  // Both pointers are cleared before the record is destroyed, so g_game_info does not refer to a
  // freed record. The next call of this benchmark makes its own.
  for (s32 n = 0; n < 2; ++n) {
    g_game_info.players[n].obj = nullptr;
    g_game_info.players[n].pdata = nullptr;
    destroy_rvpdata_plyr(records[n]);
  }
  bgnd_clean_hivewarren();
  g_game_info.bgnd = {};
  destroy_list(&master_clean_up_list);
  destroy_all_rvprocs();
  purge_delayed_mem_frees();
  RwEngineTerm();
}
// Manual time makes the library choose the iteration count from the brain's time alone, leaving
// out the relays and the baseline.
BENCHMARK(BM_InsectBrain)->UseManualTime();

}  // namespace
