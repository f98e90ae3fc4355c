// cloth_bench.cpp -- one tick of cloth for four figures, each with a 12-link chain hanging in front
// of two legs that carry collision cylinders, above a ground plane; against the bone process
// composing the same four skeletons, timed side by side in one run.

#include <benchmark/benchmark.h>

#include "bench/bench_report.h"

#include <chrono>
#include <cmath>
#include <vector>

#include "kernel/mem/game_heaps.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_services.h"
#include "renderkit/rpmatfx.h"
#include "renderkit/rpskin.h"
#include "scene/cloth/cloth.h"
#include "scene/gcinit/rwmem.h"

namespace {

constexpr int kFigures = 4;
constexpr int kLinks = 12;
constexpr double kFrameNs = 1e9 / 60.0;

f32 g_speed = 1.0f;
s32 g_tick = 0;

// Bones in table order: the root, a left leg and shin, a right leg and shin, then the links.
constexpr s32 kShinL = 2, kShinR = 4;

struct bone_desc {
  s32 id;
  u32 flags;  // hierarchy push and pop
  RVVECTOR bind;
};

// The skeleton in its hierarchy's depth-first order, which here is also the table order; the
// links hang against the left shin.
std::vector<bone_desc> figure_bones() {
  std::vector<bone_desc> bones = {
      {1, 0, {0, 0, 0}},
      {2, rpHANIMPUSHPARENTMATRIX, {0.15f, -0.1f, 0}},
      {3, rpHANIMPOPPARENTMATRIX, {0.15f, -0.7f, 0}},
      {4, rpHANIMPUSHPARENTMATRIX, {-0.15f, -0.1f, 0}},
      {5, rpHANIMPOPPARENTMATRIX, {-0.15f, -0.7f, 0}},
  };
  for (s32 i = 1; i <= kLinks; ++i)
    bones.push_back({RVNODE_CLOTH | (0x10 + i),
                     i == kLinks ? u32(rpHANIMPOPPARENTMATRIX) : 0u,
                     {0.12f, -0.06f * f32(i), 0.05f}});
  return bones;
}

rvobj* make_figure(const std::vector<bone_desc>& bones) {
  RpClump* clump = RpClumpCreate();
  RpClumpSetFrame(clump, RwFrameCreate());
  RpAtomic* atomic = RpAtomicCreate();
  RpAtomicSetFrame(atomic, RwFrameCreate());
  RwFrameAddChild(RpClumpGetFrame(clump), RpAtomicGetFrame(atomic));
  RpGeometry* geometry = RpGeometryCreate(0, 0, 0);
  RpAtomicSetGeometry(atomic, geometry, 0);
  RpGeometryDestroy(geometry);
  RpClumpAddAtomic(clump, atomic);

  std::vector<u32> flags;
  std::vector<s32> ids;
  std::vector<RwMatrix> to_bone(bones.size());
  std::vector<u8> used(bones.size());
  for (size_t i = 0; i < bones.size(); ++i) {
    flags.push_back(bones[i].flags);
    ids.push_back(bones[i].id);
    RwMatrixSetIdentity(&to_bone[i]);
    to_bone[i].pos = {-bones[i].bind.x, -bones[i].bind.y, -bones[i].bind.z};
    used[i] = u8(i);
  }
  RwFrame* skeleton = RwFrameCreate();
  RwFrameAddChild(RpClumpGetFrame(clump), skeleton);
  RpHAnimFrameSetHierarchy(
      skeleton, RpHAnimHierarchyCreate(s32(bones.size()), flags.data(), ids.data(), 0, 0));
  RpSkinGeometrySetSkin(RpAtomicGetGeometry(atomic),
                        RpSkinCreate(1, u32(bones.size()), u32(bones.size()), used.data(), 1,
                                     nullptr, nullptr, to_bone.data()));
  rvobj* obj = get_rvobj(1, clump);
  if (!obj || !build_bones_tbl(obj, nullptr)) return nullptr;
  start_cloth_bones(obj);
  update_bone_hierarchy(obj);

  // A veil: stiff near the root, looser toward the hem, pulled down and damped by contact.
  std::vector<cloth_param_row> rows(kLinks);
  for (s32 i = 0; i < kLinks; ++i) {
    rows[size_t(i)] = {};
    rows[size_t(i)].tag = RVNODE_CLOTH | (0x11 + i);
    rows[size_t(i)].spring_root = 0.35f - 0.02f * f32(i);
    rows[size_t(i)].retention = 0.9f;
    rows[size_t(i)].gravity = 0.8f;
    rows[size_t(i)].contact_damping = 0.5f;
  }
  cloth_bones_init_by_tbl(obj, rows.data(), kLinks);
  cloth_bone* records = obj->cloth_bones;
  for (s32 shin : {kShinL, kShinR}) {
    cloth_coll* leg = insert_cloth_coll(obj, shin, 0.09f);
    if (!leg) return nullptr;
    for (s32 i = 0; i < kLinks; ++i) cloth_coll_insert_bone(leg, &records[i]);
  }
  const RVVECTOR up = {0, 1, 0};
  cloth_coll_plane* ground = insert_cloth_coll_plane(obj, 0, -0.75f, &up);
  if (!ground) return nullptr;
  for (s32 i = 0; i < kLinks; ++i) cloth_coll_plane_insert_bone(ground, &records[i]);
  return obj;
}

// The figures walk in small circles, so the veils swing against the legs.
void move_figures(const std::vector<rvobj*>& figures, s32 tick) {
  for (size_t f = 0; f < figures.size(); ++f) {
    const f32 t = 0.05f * f32(tick) + f32(f);
    const RVVECTOR pos = {2.0f * f32(f) + 0.3f * std::sin(t), 1.0f, 0.3f * std::cos(t)};
    const RVVECTOR ang = {0, t, 0};
    obj_set_pos(figures[f], &pos);
    obj_set_ang(figures[f], &ang);
    figures[f]->motion |= RVOBJ_POS_CHANGED | RVOBJ_ANG_CHANGED;
    update_rvobj(figures[f]);
  }
}

void BM_ClothTick(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  hvMemUserConfigInitMemSystem();
  if (!RwEngineInit(setup_memory_functions(), 0, 0x48000) || !RpWorldPluginAttach() ||
      !RpSkinPluginAttach() || !RpHAnimPluginAttach() || !RpSpecularPluginAttach() ||
      !RpMatFXPluginAttach() || !RpClumpRvobjPluginAttach() || !RpAtomicRvsobjPluginAttach() ||
      !RpMaterialRvmaterialPluginAttach() || !RwEngineOpen(nullptr) || !RwEngineStart()) {
    state.SkipWithError("the renderer kit did not start");
    return;
  }
  service_guard services;  // the entries set here go back when the benchmark ends
  rv_services.game_speed = &g_speed;
  rv_services.exec_tick_ctr = &g_tick;
  rvobj_install();
  cloth_install();
  rv_system_reset();

  const std::vector<bone_desc> bones = figure_bones();
  std::vector<rvobj*> figures;
  for (int f = 0; f < kFigures; ++f) figures.push_back(make_figure(bones));
  for (rvobj* obj : figures) {
    if (!obj) {
      state.SkipWithError("the figures could not be made");
      return;
    }
  }

  double cloth_s = 0.0, bones_s = 0.0, contacts = 0.0;
  for (auto _ : state) {
    move_figures(figures, ++g_tick);
    const auto t0 = clock::now();
    for (rvobj* obj : figures) update_bone_hierarchy(obj);
    const auto t1 = clock::now();
    p_cloth();
    const auto t2 = clock::now();
    const double c = std::chrono::duration<double>(t2 - t1).count();
    bones_s += std::chrono::duration<double>(t1 - t0).count();
    cloth_s += c;
    state.SetIterationTime(c);
    for (rvobj* obj : figures)
      for (s32 i = 0; i < kLinks; ++i) contacts += obj->cloth_bones.get()[i].contact_depth > 0.0f;
  }
  const double n = double(state.iterations());
  state.counters["share_of_60Hz_frame"] = cloth_s * 1e9 / n / kFrameNs;
  state.counters["links_in_contact"] = contacts / n;  // the cylinders are at work
  state.SetLabel("4 x 12-link chains, 2 cylinders and a plane each");
  bench_report(state, "ns/tick", cloth_s * 1e9 / n, "ns", bones_s > 0.0 ? cloth_s / bones_s : 0.0,
               "the bone process composing the same skeletons");

  destroy_list(&master_clean_up_list);
  destroy_all_rvprocs();
  purge_delayed_mem_frees();
  RwEngineTerm();
}
BENCHMARK(BM_ClothTick)->UseManualTime();

}  // namespace
