// npc_bench.cpp -- the NPC manager's frame with 150 NPCs in a 9 x 9 region without art: every
// NPC walks its four-waypoint path back and forth as the manager steps a hidden NPC, the
// schedules are checked, and every seventh frame the near list is rebuilt with 15 shown around
// the camera; reported in microseconds per frame against copying the NPC rows once, timed in
// alternating batches on the thread's processor clock.

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <vector>

#include "adventure/npc/npc.h"
#include "adventure/tarvel/tarvel.h"
#include "adventure/world/world.h"
#include "bench/bench_clock.h"
#include "bench/bench_report.h"
#include "fight/game/game_info.h"

namespace {

constexpr int kBatch = 200;
constexpr s32 kGrid = 9;
constexpr int kNpcs = 150;

tarvel_pdata_t g_record;
std::vector<npc_data_row> g_rows;
std::vector<std::array<npc_waypoint, 4>> g_paths;

void set_up() {
  g_record = {};
  g_record.game_mode_top = -1;
  tarvel_pdata = &g_record;
  tarvel_world_reset();
  tarvel_world_allow_tiles_without_art(true);
  set_tile_grid_size(kGrid, kGrid);
  for (s32 n = 0; n < kGrid * kGrid; ++n) set_tile_visibility(n, (1u << 25) - 1);
  g_record.current_tile = kGrid * kGrid / 2;
  game_speed = inverse_game_speed = 1.0f;
  npc_hooks_reset();
  npc_hooks.table_info = [](const void*, s32* rows, const char** name) -> s32 {
    *rows = 0;
    *name = nullptr;
    return 0;
  };
  npc_hooks.run_waypoint_script = nullptr;
  npc_view_reset();
  // The camera at the middle looking along +z sees a sphere when it lies ahead of it.
  npc_view.camera = [](f32 pos[3], f32 fwd[3]) {
    pos[0] = pos[1] = pos[2] = 0.0f;
    fwd[0] = fwd[1] = 0.0f;
    fwd[2] = 1.0f;
    return true;
  };
  npc_view.sphere_in_view = [](const f32* c, f32 r) { return c[2] + r > 0.0f; };
  npc_view.model_art_id = [](const char*) -> u32 { return 0x10001u; };
  g_rows.assign(kNpcs, npc_data_row{});
  g_paths.assign(kNpcs, {});
  for (int i = 0; i < kNpcs; ++i) {
    // Thirty in front of the camera, the rest spread over the grid.
    const f32 x = i < 30 ? -20.0f + 4.0f * f32(i % 10) : -240.0f + f32((i * 37) % 480);
    const f32 z = i < 30 ? 5.0f + 10.0f * f32(i / 10) : -240.0f + f32((i * 53) % 480);
    for (int k = 0; k < 4; ++k)
      g_paths[size_t(i)][size_t(k)] = {{x + 3.0f * f32(k), 0.0f, z}, 0.0f, 0, 0};
    g_rows[size_t(i)].pos[0] = x;
    g_rows[size_t(i)].pos[2] = z;
    tarvel_npc_struct* npc = add_npc(&g_rows[size_t(i)]);
    npc_set_path(npc, g_paths[size_t(i)].data(), 1, 4, 0, 0);
  }
  npc_manager_start();
}

void frame() {
  npc_update(0);
  for (tarvel_npc_struct* n = npc_list_first(); n; n = n->next) npc_update_pos_on_path(n, 2, 0);
}

void BM_NpcManagerFrame(benchmark::State& state) {
  set_up();
  for (int i = 0; i < 14; ++i) frame();  // the near list built twice
  benchmark::DoNotOptimize(npc_manager_pdata->shown);
  std::vector<npc_data_row> copy(kNpcs);
  double frame_s = 0.0, copy_s = 0.0;
  for (auto _ : state) {
    const double t0 = thread_seconds();
    for (int i = 0; i < kBatch; ++i) frame();
    const double t1 = thread_seconds();
    for (int i = 0; i < kBatch; ++i) {
      std::memcpy(copy.data(), g_rows.data(), sizeof(npc_data_row) * kNpcs);
      benchmark::DoNotOptimize(copy.data());
      benchmark::ClobberMemory();
    }
    const double t2 = thread_seconds();
    frame_s += t1 - t0;
    copy_s += t2 - t1;
    state.SetIterationTime(t1 - t0);
  }
  state.counters["shown"] = npc_manager_pdata->shown;
  const double frames = static_cast<double>(state.iterations()) * kBatch;
  bench_report(state, "us/frame", frame_s * 1e6 / frames, "us",
               copy_s > 0.0 ? frame_s / copy_s : 0.0, "copying the 150 NPC rows once");
  npc_list_reset();
  cleanup_npc_manager();
  npc_view_reset();
  npc_hooks_reset();
  tarvel_world_reset();
  tarvel_pdata = nullptr;
}

BENCHMARK(BM_NpcManagerFrame)->UseManualTime();

}  // namespace
