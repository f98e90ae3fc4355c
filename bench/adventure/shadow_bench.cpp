// shadow_bench.cpp -- posing the fifteen NPC shadows of a frame on bare records (no art): each
// shown NPC's 16-bone skeleton flattened along the sun and widened by its camera distance, with
// the ground and intensity factors; reported in microseconds per frame against copying the
// fifteen skeletons' bone matrices once, timed in alternating batches on the thread's processor
// clock.

#include <benchmark/benchmark.h>

#include <cstring>

#include "adventure/npc/npc.h"
#include "adventure/tarvel/tarvel.h"
#include "bench/bench_clock.h"
#include "bench/bench_report.h"
#include "renderkit/rpworld.h"
#include "scene/obj/rv_obj.h"

namespace {

constexpr int kBatch = 500;
constexpr s32 kBones = 16;

// Records the mode record's handles and the skeletons' 32-bit fields reach: static, below 4 GB.
tarvel_pdata_t g_record;
npc_data_row g_rows[NPC_MAX_SHOWN];
npc_model_slot g_slots[NPC_MAX_SHOWN];
rvobj g_npcs[NPC_MAX_SHOWN], g_shadows[NPC_MAX_SHOWN];
RVMATRIX g_npc_matrix[NPC_MAX_SHOWN], g_shadow_matrix[NPC_MAX_SHOWN];
RVMATRIX g_npc_local[NPC_MAX_SHOWN][kBones], g_shadow_local[NPC_MAX_SHOWN][kBones];
rvbone g_npc_bones[NPC_MAX_SHOWN][kBones], g_shadow_bones[NPC_MAX_SHOWN][kBones];
addr32<rvbone> g_npc_table[NPC_MAX_SHOWN][kBones], g_shadow_table[NPC_MAX_SHOWN][kBones];
RpMaterial g_materials[NPC_MAX_SHOWN];
RVMATRIX g_copy[NPC_MAX_SHOWN][kBones];

void skeleton(rvobj* obj, RVMATRIX* matrix, RVMATRIX* local, rvbone* bones, addr32<rvbone>* table,
              f32 x, f32 z) {
  *obj = rvobj{};
  RVMatrixSetIdentity(matrix);
  matrix->pos = {x, 0.0f, z};
  obj->matrix = matrix;
  obj->pos = {x, 0.0f, z};
  for (s32 b = 0; b < kBones; ++b) {
    RVMatrixSetIdentity(&local[b]);
    local[b].pos = {0.05f * f32(b % 3), 0.1f * f32(b), 0.0f};
    bones[b] = rvbone{};
    bones[b].local = &local[b];
    table[b] = &bones[b];
  }
  obj->bones = table;
  obj->bone_count = kBones;
}

void set_up() {
  g_record = {};
  g_record.game_mode_top = -1;
  tarvel_pdata = &g_record;
  npc_view_reset();
  npc_view.camera = [](f32 pos[3], f32 fwd[3]) {
    pos[0] = pos[1] = pos[2] = 0.0f;
    fwd[0] = fwd[1] = 0.0f;
    fwd[2] = 1.0f;
    return true;
  };
  npc_manager_start();
  npc_shadows = {};
  const RVVECTOR sun = {0.9f, 0.4f, 0.0f};
  npc_shadow_set_light_angle(&sun);
  for (s32 i = 0; i < NPC_MAX_SHOWN; ++i) {
    // Spread from 5 to 33 units ahead, so that every width rule is met.
    const f32 x = -7.0f + f32(i), z = 5.0f + 2.0f * f32(i);
    skeleton(&g_npcs[i], &g_npc_matrix[i], g_npc_local[i], g_npc_bones[i], g_npc_table[i], x, z);
    skeleton(&g_shadows[i], &g_shadow_matrix[i], g_shadow_local[i], g_shadow_bones[i],
             g_shadow_table[i], x, z);
    g_npcs[i].ground_y = 0.05f;
    g_rows[i] = npc_data_row{};
    g_rows[i].pos[0] = x;
    g_rows[i].pos[2] = z;
    tarvel_npc_struct* npc = add_npc(&g_rows[i]);
    g_slots[i] = npc_model_slot{};
    g_slots[i].model = &g_npcs[i];
    npc->slot = &g_slots[i];
    npc->model_ready = 1;
    npc->flags |= NPC_SHOWN | NPC_IN_WORLD;
    npc_manager_pdata->visible[i] = npc;
    npc_shadows.objects[i] = &g_shadows[i];
    npc_shadows.materials[i] = &g_materials[i];
    npc_shadows.strength[i] = 1.0f;
  }
  npc_shadows.flags = 0x80;
  npc_shadows.intensity = 0x7f;
}

void BM_NpcShadowsFrame(benchmark::State& state) {
  set_up();
  double pose_s = 0.0, copy_s = 0.0;
  for (auto _ : state) {
    const double t0 = thread_seconds();
    for (int i = 0; i < kBatch; ++i) npc_shadow_update();
    const double t1 = thread_seconds();
    for (int i = 0; i < kBatch; ++i) {
      for (s32 n = 0; n < NPC_MAX_SHOWN; ++n)
        std::memcpy(g_copy[n], g_npc_local[n], sizeof g_copy[n]);
      benchmark::DoNotOptimize(g_copy);
      benchmark::ClobberMemory();
    }
    const double t2 = thread_seconds();
    pose_s += t1 - t0;
    copy_s += t2 - t1;
    state.SetIterationTime(t1 - t0);
  }
  s32 shown = 0;
  for (const rvobj& s : g_shadows) shown += (s.frame_flags & RVOBJ_HIDDEN) ? 0 : 1;
  state.counters["shown"] = shown;
  const double frames = static_cast<double>(state.iterations()) * kBatch;
  bench_report(state, "us/frame", pose_s * 1e6 / frames, "us", copy_s > 0.0 ? pose_s / copy_s : 0.0,
               "copying the 15 skeletons' bone matrices");
  npc_shadows = {};
  npc_list_reset();
  cleanup_npc_manager();
  npc_view_reset();
  tarvel_pdata = nullptr;
}

BENCHMARK(BM_NpcShadowsFrame)->UseManualTime();

}  // namespace
