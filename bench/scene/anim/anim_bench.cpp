// anim_bench.cpp -- one tick of posing for a fight: two 60-bone fighters, each blending from one
// animation into another (every bone rotated, the root moved), against the bone process
// composing the same skeletons into matrices, timed side by side in one run.

#include <benchmark/benchmark.h>

#include "bench/bench_report.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/mem/game_heaps.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_services.h"
#include "renderkit/rphanim.h"
#include "scene/anim/rv_anim.h"
#include "scene/gcinit/rwmem.h"
#include "scene/obj/rv_obj.h"
#include "tools/animwriter.h"

namespace {

constexpr int kFighters = 2;
constexpr s32 kBones = 60;
constexpr u32 kFrames = 61;
constexpr u32 kKeyStep = 4;  // a key every 4 frames, as a compressed animation has

f32 g_speed = 1.0f;
s32 g_tick = 0;

// Frames 0, kKeyStep, 2 kKeyStep ... and the last frame.
std::vector<u32> key_frames() {
  std::vector<u32> frames;
  for (u32 f = 0; f < kFrames - 1; f += kKeyStep) frames.push_back(f);
  frames.push_back(kFrames - 1);
  return frames;
}

// An animation over every bone: a rotation channel per bone (packed or full quaternions) with
// keys every kKeyStep frames, and the root's position.
anim_script* make_animation(u32 seed, u32 type) {
  AnimDesc d;
  d.frames = kFrames;
  d.loop[2] = 1.0f;
  AnimChannelDesc root{ANIM_CH_POS, 0, 0, {}};
  for (u32 f : key_frames()) root.keys.push_back({f, {0, 1, 0.02f * f32(f)}});
  d.channels.push_back(root);
  for (s32 b = 0; b < kBones; ++b) {
    AnimChannelDesc c{type, u32(b), 0, {}};
    for (u32 f : key_frames()) {
      const f32 a = 0.01f * f32((seed + 7 * u32(b) + f) % 97);
      c.keys.push_back({f, {std::sin(a) * 0.6f, std::sin(a) * 0.8f, 0, std::cos(a)}});
    }
    d.channels.push_back(c);
  }
  std::vector<u8> block;
  std::string error;
  if (!anim_write(d, &block, &error)) return nullptr;
  void* mem = get_mem(u32(block.size()));
  if (!mem) return nullptr;
  std::memcpy(mem, block.data(), block.size());
  return anim_block_load(mem, u32(block.size()), "bench") ? static_cast<anim_script*>(mem)
                                                          : nullptr;
}

rvobj* make_fighter(s32 id) {
  RpClump* clump = RpClumpCreate();
  RwFrame* root = RwFrameCreate();
  RpClumpSetFrame(clump, root);
  RwFrame* bones = RwFrameCreate();
  RwFrameAddChild(root, bones);
  // A chain: each node is the parent of the next, the last pops.
  std::vector<u32> flags(kBones, 0);
  std::vector<s32> ids(kBones);
  for (s32 i = 0; i < kBones; ++i) ids[size_t(i)] = i + 1;
  flags.back() = rpHANIMPOPPARENTMATRIX;
  RpHAnimFrameSetHierarchy(bones, RpHAnimHierarchyCreate(kBones, flags.data(), ids.data(), 0, 0));
  rvobj* obj = get_rvobj(id, clump);
  return obj && build_bones_tbl(obj, nullptr) ? obj : nullptr;
}

void BM_PoseTwoBlendedFighters(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  hvMemUserConfigInitMemSystem();
  if (!RwEngineInit(setup_memory_functions(), 0, 0x48000) || !RpWorldPluginAttach() ||
      !RpHAnimPluginAttach() || !RpClumpRvobjPluginAttach() || !RpAtomicRvsobjPluginAttach() ||
      !RpMaterialRvmaterialPluginAttach() || !RwEngineOpen(nullptr) || !RwEngineStart()) {
    state.SkipWithError("the renderer kit did not start");
    return;
  }
  service_guard services;  // the entries set here go back when the benchmark ends
  rv_services.game_speed = &g_speed;
  rv_services.exec_tick_ctr = &g_tick;
  rvobj_install();
  rv_system_reset();

  anim_script* from = make_animation(1, ANIM_CH_QUAT);
  anim_script* to = make_animation(40, ANIM_CH_QUAT48);
  std::vector<rvobj*> fighters;
  std::vector<rvpdata_anim*> states;
  for (int f = 0; f < kFighters && from && to; ++f) {
    rvobj* obj = make_fighter(RVOBJ_ID_PLAYER_1 + f);
    rvpdata_anim* s = obj ? get_rvpdata_anim() : nullptr;
    if (!s) break;
    item_set(&s->obj, as_rvhdr(obj));
    set_anim_script(s, from, ANIM_MODE_LOOP);
    s->cur.speed = 1.0f;
    transition_to_anim_script_frame(s, to, ANIM_MODE_LOOP, 0.0f, 7.0f * f32(f));
    s->cur.speed = 0.9f;
    s->blend = 0.5f;  // the blend rate is 0: both animations play all along
    set_root_and_obj_movement_weights(s, 0.0f, 1.0f);
    fighters.push_back(obj);
    states.push_back(s);
  }
  if (states.size() != size_t(kFighters)) {
    state.SkipWithError("the fighters could not be made");
    return;
  }

  double pose_s = 0.0, compose_s = 0.0;
  for (auto _ : state) {
    const auto t0 = clock::now();
    ++g_tick;
    for (rvpdata_anim* s : states) {
      advance_anim(s);
      benchmark::DoNotOptimize(pose_anim(s, 1));
    }
    const auto t1 = clock::now();
    for (rvobj* obj : fighters) update_bone_hierarchy(obj);
    const auto t2 = clock::now();
    const double p = std::chrono::duration<double>(t1 - t0).count();
    pose_s += p;
    compose_s += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(p);
  }
  const double n = double(state.iterations());
  state.SetLabel("2 fighters x 60 bones, 2 blended animations each");
  bench_report(state, "ns/tick", pose_s * 1e9 / n, "ns", compose_s > 0.0 ? pose_s / compose_s : 0.0,
               "the bone hierarchy update of the same fighters");

  for (rvpdata_anim* s : states) rvhdr_destroy(as_rvhdr(s));
  destroy_list(&master_clean_up_list);
  destroy_all_rvprocs();
  purge_delayed_mem_frees();
  RwEngineTerm();
}
BENCHMARK(BM_PoseTwoBlendedFighters)->UseManualTime();

}  // namespace
