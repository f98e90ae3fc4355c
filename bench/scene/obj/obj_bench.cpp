// obj_bench.cpp -- one tick of the object and bone processes for a fight scene: two 60-bone
// fighters and 50 scenery objects, against the renderer kit re-synchronising as many frames
// (a frame per bone, the kit's own way to place a skeleton), timed side by side in one run.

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
#include "scene/gcinit/rwmem.h"
#include "scene/obj/rv_obj.h"

namespace {

constexpr int kFighters = 2;
constexpr int kFighterBones = 60;
constexpr int kScenery = 50;
constexpr double kFrameNs = 1e9 / 60.0;

f32 g_speed = 1.0f;
s32 g_tick = 0;

// The parent of each bone of a humanoid-like tree: a spine with branches of short chains.
std::vector<int> skeleton_parents() {
  std::vector<int> parent(kFighterBones);
  parent[0] = -1;
  for (int i = 1; i < kFighterBones; ++i) parent[i] = (i % 6 == 0) ? (i / 6) : i - 1;
  return parent;
}

struct node {
  s32 id;
  u32 flags;
};

// The hierarchy's nodes in depth-first order, as models stream them (the order above keeps every
// parent first but is not depth first).
std::vector<node> depth_first_nodes(const std::vector<int>& parent) {
  std::vector<std::vector<int>> children(parent.size());
  for (size_t i = 1; i < parent.size(); ++i) children[size_t(parent[i])].push_back(int(i));
  std::vector<node> out;
  // Each node pushes when it has a later sibling and pops when it is a leaf.
  auto visit = [&](auto&& self, int n, bool has_sibling) -> void {
    u32 flags = (has_sibling ? rpHANIMPUSHPARENTMATRIX : 0) |
                (children[size_t(n)].empty() ? rpHANIMPOPPARENTMATRIX : 0);
    out.push_back({n + 1, flags});
    const std::vector<int>& c = children[size_t(n)];
    for (size_t k = 0; k < c.size(); ++k) self(self, c[k], k + 1 < c.size());
  };
  visit(visit, 0, false);
  return out;
}

RpClump* clump_with_atomics(int atomics) {
  RpClump* clump = RpClumpCreate();
  RwFrame* root = RwFrameCreate();
  RpClumpSetFrame(clump, root);
  for (int i = 0; i < atomics; ++i) {
    RpAtomic* a = RpAtomicCreate();
    RwFrame* f = RwFrameCreate();
    RwFrameAddChild(root, f);
    RpAtomicSetFrame(a, f);
    RpGeometry* g = RpGeometryCreate(0, 0, 0);
    RpAtomicSetGeometry(a, g, 0);
    RpGeometryDestroy(g);
    RpAtomicGetRvsobjData(a)->id = u32(i + 1);
    RpClumpAddAtomic(clump, a);
  }
  return clump;
}

rvobj* make_fighter(s32 id, const std::vector<node>& nodes) {
  RpClump* clump = clump_with_atomics(3);
  RwFrame* bones = RwFrameCreate();
  RwFrameAddChild(RpClumpGetFrame(clump), bones);
  std::vector<u32> flags;
  std::vector<s32> ids;
  for (const node& n : nodes) {
    flags.push_back(n.flags);
    ids.push_back(n.id);
  }
  RpHAnimFrameSetHierarchy(
      bones, RpHAnimHierarchyCreate(s32(nodes.size()), flags.data(), ids.data(), 0, 0));
  rvobj* obj = get_rvobj(id, clump);
  if (!obj || !build_bones_tbl(obj, nullptr)) return nullptr;
  for (s32 i = 0; i < obj->bone_count; ++i) {
    rvbone* b = obj_bone(obj, i);
    const f32 a = 0.02f * f32(i);
    b->local_rot = {std::sin(a), 0.0f, 0.0f, std::cos(a)};
    b->offset = {0.0f, 0.1f, 0.0f};
    if (i % 5 == 0) b->flags |= RVBONE_CALC_WORLD;  // the bones hit tests and effects ask for
    if (i % 15 == 0) b->flags |= RVBONE_TRACK_VEL;
  }
  obj_create_sobjs(obj);
  const RVVECTOR turn = {0.0f, 0.01f, 0.0f}, walk = {0.01f, 0.0f, 0.0f};
  obj_set_ang_vel(obj, &turn);
  obj_set_pos_vel(obj, &walk);
  insert_fgnd_rvobj(obj);
  return obj;
}

// The kit's way for comparison: a frame per bone under each fighter and a frame per scenery
// object, re-synchronised from the root.
struct kit_scene {
  std::vector<RwFrame*> roots;

  explicit kit_scene(const std::vector<int>& parent) {
    for (int f = 0; f < kFighters; ++f) {
      std::vector<RwFrame*> frames(parent.size());
      for (size_t i = 0; i < parent.size(); ++i) {
        frames[i] = RwFrameCreate();
        const RwV3d axis = {1, 0, 0}, up = {0, 0.1f, 0};
        RwFrameRotate(frames[i], &axis, 1.0f, rwCOMBINEREPLACE);
        RwFrameTranslate(frames[i], &up, rwCOMBINEPOSTCONCAT);
        if (parent[i] >= 0) RwFrameAddChild(frames[size_t(parent[i])], frames[i]);
      }
      roots.push_back(frames[0]);
    }
    for (int i = 0; i < kScenery; ++i) roots.push_back(RwFrameCreate());
  }
  ~kit_scene() {
    for (RwFrame* r : roots) RwFrameDestroyHierarchy(r);
  }
  void tick() {
    for (RwFrame* r : roots) {
      RwFrameUpdateObjects(r);
      benchmark::DoNotOptimize(RwFrameGetLTM(r));
    }
  }
};

void BM_ObjectAndBoneProcesses(benchmark::State& state) {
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
  rv_system_reset();

  const std::vector<int> parent = skeleton_parents();
  const std::vector<node> nodes = depth_first_nodes(parent);
  bool made = true;
  for (int f = 0; f < kFighters; ++f) made = made && make_fighter(RVOBJ_ID_PLAYER_1 + f, nodes);
  for (int i = 0; i < kScenery; ++i) {
    rvobj* obj = get_rvobj(0x3000 + i, clump_with_atomics(2));
    made = made && obj;
    if (!obj) break;
    obj_create_sobjs(obj);
    if (i % 2 == 0) {
      const RVVECTOR spin = {0.0f, 0.02f, 0.0f};
      obj_set_ang_vel(obj, &spin);
    }
    insert_fgnd_rvobj(obj);
  }
  if (!made) {
    state.SkipWithError("the scene could not be made");
    return;
  }

  kit_scene kit(parent);
  double ours_s = 0.0, kit_s = 0.0;
  for (auto _ : state) {
    const auto t0 = clock::now();
    ++g_tick;
    rvproc_dispatch();
    const auto t1 = clock::now();
    kit.tick();
    const auto t2 = clock::now();
    const double o = std::chrono::duration<double>(t1 - t0).count();
    ours_s += o;
    kit_s += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(o);
  }
  const double n = double(state.iterations());
  state.counters["share_of_60Hz_frame"] = ours_s * 1e9 / n / kFrameNs;
  state.SetLabel("2 fighters x 60 bones + 50 objects");
  bench_report(state, "ns/frame", ours_s * 1e9 / n, "ns", kit_s > 0.0 ? ours_s / kit_s : 0.0,
               "the renderer kit re-syncing a frame per bone");

  destroy_list(&master_clean_up_list);
  destroy_all_rvprocs();
  purge_delayed_mem_frees();
  RwEngineTerm();
}
BENCHMARK(BM_ObjectAndBoneProcesses)->UseManualTime();

}  // namespace
