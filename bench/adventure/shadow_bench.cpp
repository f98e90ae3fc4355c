// shadow_bench.cpp -- posing the fifteen NPC shadows of a frame on bare records (no art): each
// shown NPC's 16-bone skeleton flattened along the sun and widened by its camera distance, with
// the ground and intensity factors; reported in microseconds per frame against copying the
// fifteen skeletons' bone matrices once, timed in alternating batches on the thread's processor
// clock. Then whole frames in the headless context: the fifteen posed and drawn through their
// multiplying render callback, against the same fifteen atomics drawn by the kit's own callback.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "adventure/npc/npc.h"
#include "adventure/tarvel/tarvel.h"
#include "bench/bench_clock.h"
#include "bench/bench_report.h"
#include "kernel/mem/game_heaps.h"
#include "platform/sdl/gx.h"
#include "platform/sdl/vi.h"
#include "renderkit/rpworld.h"
#include "renderkit/rwdraw.h"
#include "scene/display/display.h"
#include "scene/gcinit/rwmem.h"
#include "scene/obj/rv_obj.h"

namespace {

// Passes between two clock reads, long enough to outweigh the clock's own cost; the report divides
// by iterations times this.
constexpr int kBatch = 500;
constexpr s32 kBones = 16;

// Records the mode record's handles and the skeletons' 32-bit fields reach: static, below 4 GB.
tarvel_pdata_t g_record;
npc_data_row g_rows[NPC_MAX_SHOWN];
npc_model_slot g_slots[NPC_MAX_SHOWN];
npc_process_data g_pdatas[NPC_MAX_SHOWN];
rvobj g_npcs[NPC_MAX_SHOWN], g_shadows[NPC_MAX_SHOWN];
RVMATRIX g_npc_matrix[NPC_MAX_SHOWN], g_shadow_matrix[NPC_MAX_SHOWN];
RVMATRIX g_npc_local[NPC_MAX_SHOWN][kBones], g_shadow_local[NPC_MAX_SHOWN][kBones];
rvbone g_npc_bones[NPC_MAX_SHOWN][kBones], g_shadow_bones[NPC_MAX_SHOWN][kBones];
addr32<rvbone> g_npc_table[NPC_MAX_SHOWN][kBones], g_shadow_table[NPC_MAX_SHOWN][kBones];
RpMaterial g_materials[NPC_MAX_SHOWN];
RVMATRIX g_copy[NPC_MAX_SHOWN][kBones];

// Links the caller's arrays into one object; nothing is allocated, so they must outlive it. Bone
// 7, for example, gets the local offset (0.05, 0.7, 0).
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

// Rebuilds the shared state both benchmarks pose from. Each of them must clear it again at its
// end, because the globals are left pointing into this file's records.
void set_up() {
  g_record = {};
  g_record.game_mode_top = -1;
  tarvel_pdata = &g_record;
  npc_view_reset();
  // A fixed camera at the origin looking along +z, so distance depends only on where an NPC
  // stands: the first, at (-7, 5), is about 8.6 away, the last, at (7, 33), about 33.7.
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
    // The NPC's process data names its model, as a shown NPC's does.
    g_pdatas[i] = npc_process_data{};
    // The instance number is set before the handle is made from this header.
    g_npcs[i].hdr.instance = 1;
    item_set(&g_pdatas[i].obj, &g_npcs[i].hdr);
    npc->pdata = &g_pdatas[i];
    npc->model_ready = 1;
    npc->flags |= NPC_SHOWN | NPC_IN_WORLD;
    // Entry i of the visible list, the shadow objects, the materials and the strengths all belong
    // to the same NPC; keep the indices in step.
    npc_manager_pdata->visible[i] = npc;
    npc_shadows.objects[i] = &g_shadows[i];
    npc_shadows.materials[i] = &g_materials[i];
    npc_shadows.strength[i] = 1.0f;
  }
  npc_shadows.flags = 0x80;
  npc_shadows.intensity = 0x7f;
}

// Each iteration times one batch of poses and then one of copies, so a change in the machine's
// speed falls on both sides of the ratio. Ten iterations make 5,000 frames; 0.05 s of posing would
// then report 10 us a frame.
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
      // Nothing reads the copies, so without these two barriers the compiler could drop the
      // copying or do it once for the whole batch.
      benchmark::DoNotOptimize(g_copy);
      benchmark::ClobberMemory();
    }
    const double t2 = thread_seconds();
    pose_s += t1 - t0;
    copy_s += t2 - t1;
    // Only the posing counts as the iteration's time, so the library chooses its iteration count
    // without regard to the copies.
    state.SetIterationTime(t1 - t0);
  }
  // Counted from the last update's result: a figure below 15 means some shadows ended hidden.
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

// A shadow's geometry: one box for each of the 16 bones, 192 triangles, grey, lit by the material
// colour the shadow pass sets.
RpGeometry* make_shadow_geometry() {
  constexpr s32 kBoxes = kBones, V = 8 * kBoxes, T = 12 * kBoxes;
  RpGeometry* g = RpGeometryCreate(
      V, T, rpGEOMETRYPOSITIONS | rpGEOMETRYNORMALS | rpGEOMETRYMODULATEMATERIALCOLOR);
  if (!g) return nullptr;
  RpMorphTarget* mt = RpGeometryGetMorphTarget(g, 0);
  RwV3d* pos = mt->verts.get();
  RwV3d* nrm = mt->normals.get();
  // Two triangles a side in corner numbers, in the order low z, high z, low x, high x, bottom,
  // top. All twelve are wound the same way; swapping two indices would turn a triangle's facing.
  static const u16 faces[12][3] = {{0, 1, 2}, {1, 3, 2}, {4, 6, 5}, {5, 6, 7},
                                   {0, 2, 4}, {2, 6, 4}, {1, 5, 3}, {3, 5, 7},
                                   {0, 4, 1}, {1, 4, 5}, {2, 3, 6}, {3, 7, 6}};
  for (s32 b = 0; b < kBoxes; ++b) {
    // The bits of v choose the corner: bit 0 the x side, bit 1 the top, bit 2 the z side. Corner 5
    // of box 2 is vertex 21, at (0.2, 0.7, 0.15).
    for (s32 v = 0; v < 8; ++v) {
      const f32 x = (v & 1) ? 0.2f : -0.2f, y = 0.35f * f32(b) + ((v & 2) ? 0.3f : 0.0f),
                z = (v & 4) ? 0.15f : -0.15f;
      pos[8 * b + v] = {x, y, z};
      nrm[8 * b + v] = {x * 5.0f, 0.0f, z * 6.6f};
    }
    for (s32 f = 0; f < 12; ++f)
      g->triangles[12 * b + f] = {
          {u16(8 * b + faces[f][0]), u16(8 * b + faces[f][1]), u16(8 * b + faces[f][2])}, 0};
  }
  RpMaterial* m = RpMaterialCreate();
  const RwRGBA grey = {0x7f, 0x7f, 0x7f, 0xff};
  RpMaterialSetColor(m, &grey);
  // The list keeps its own reference, so the destroy below gives up only the one from creation.
  // The triangles' material index 0 means this first entry.
  _rpMaterialListAppendMaterial(&g->matList, m);
  RpMaterialDestroy(m);
  RpGeometryUnlock(g);
  return g;
}

// Owns the camera, world, geometry and clumps. The atomics belong to their clumps, and that vector
// only borrows them for switching callbacks.
struct ShadowScene {
  RwCamera* camera = nullptr;
  RpWorld* world = nullptr;
  RpGeometry* geometry = nullptr;
  std::vector<RpClump*> clumps;
  std::vector<RpAtomic*> atomics;

  bool build() {
    world = RpWorldCreate(nullptr);
    camera = RwCameraCreate();
    geometry = make_shadow_geometry();
    if (!world || !camera || !geometry) return false;
    RwFrame* cf = RwFrameCreate();
    RwCameraSetFrame(camera, cf);
    RwCameraSetRaster(camera,
                      RwRasterCreate(640, 480, 32, rwRASTERTYPECAMERA | rwRASTERFORMAT8888));
    // Six units behind the origin with an unturned frame, so the clumps at z 5 to 33 lie 11 to 39
    // units ahead, well inside the clip planes.
    const RwV3d eye = {0.0f, 4.0f, -6.0f};
    RwFrameTranslate(cf, &eye, rwCOMBINEREPLACE);
    const RwV2d window = {0.8f, 0.6f};
    RwCameraSetViewWindow(camera, &window);
    RwCameraSetNearClipPlane(camera, 0.5f);
    RwCameraSetFarClipPlane(camera, 100.0f);
    RpWorldAddCamera(world, camera);
    for (s32 i = 0; i < NPC_MAX_SHOWN; ++i) {
      RpClump* c = RpClumpCreate();
      RwFrame* f = RwFrameCreate();
      RpClumpSetFrame(c, f);
      // Positions come from the posed records, so set_up() must have run before build().
      const RwV3d at = {g_npcs[i].pos.x, 0.0f, g_npcs[i].pos.z};
      RwFrameTranslate(f, &at, rwCOMBINEREPLACE);
      RpAtomic* a = RpAtomicCreate();
      RpAtomicSetFrame(a, f);
      // All the atomics share one geometry, each holding a reference to it.
      RpAtomicSetGeometry(a, geometry, 0);
      RpClumpAddAtomic(c, a);
      RpWorldAddClump(world, c);
      clumps.push_back(c);
      atomics.push_back(a);
    }
    return true;
  }

  void set_callback(RpAtomicCallBackRender cb) {
    for (RpAtomic* a : atomics) RpAtomicSetRenderCallBack(a, cb);
  }

  ~ShadowScene() {
    for (RpClump* c : clumps) {
      RpWorldRemoveClump(world, c);
      RpClumpDestroy(c);
    }
    if (geometry) RpGeometryDestroy(geometry);
    if (camera) {
      RpWorldRemoveCamera(world, camera);
      // The camera does not own its frame or raster, so both are fetched while it still exists and
      // destroyed after it.
      RwFrame* f = RwCameraGetFrame(camera);
      RwRaster* r = RwCameraGetRaster(camera);
      RwCameraSetFrame(camera, nullptr);
      RwCameraDestroy(camera);
      RwFrameDestroy(f);
      RwRasterDestroy(r);
    }
    if (world) RpWorldDestroy(world);
  }
};

void draw_frame(const ShadowScene& scene) {
  const RwRGBA ground = {120, 110, 90, 255};
  // Two frames are drawn per iteration; without clearing depth, the second would be tested against
  // the first one's.
  RwCameraClear(scene.camera, &ground, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
  RwCameraBeginUpdate(scene.camera);
  RpWorldRender(scene.world);
  RwCameraEndUpdate(scene.camera);
  RwCameraShowRaster(scene.camera, nullptr, rwRASTERFLIPDONTWAIT);
}

void BM_NpcShadowsDrawn(benchmark::State& state) {
  hvMemUserConfigInitMemSystem();
  vi_host_set_paced(FALSE);
  VIInit();
  // Static because GX goes on using the buffer after GXInit returns.
  static u8 fifo[256 * 1024];
  GXInit(fifo, sizeof fifo);
  VIConfigure(&GXNtsc480IntDf);
  VISetBlack(FALSE);
  RwEngineInit(setup_memory_functions(), 0, 0x48000);
  // Plugins have to be attached between the engine's init and its open.
  RpWorldPluginAttach();
  RwEngineOpen(nullptr);
  RwEngineStart();
  set_up();
  {
    // The inner scope destroys the scene while the engine is still running; RwEngineTerm() comes
    // after it.
    ShadowScene scene;
    if (!scene.build()) {
      state.SkipWithError(RwErrorGetMessage());
    } else {
      RpWorld* const saved_world = World;
      World = scene.world;
      // Read before set_callback() first replaces it; later the atomic would return the shadow
      // callback instead.
      const RpAtomicCallBackRender kit = RpAtomicGetRenderCallBack(scene.atomics[0]);
      npc_shadows.saved_callback = kit;
      double shadow_s = 0.0, plain_s = 0.0;
      for (auto _ : state) {
        // The shadows' frame: posed, then drawn multiplied through their callback.
        scene.set_callback(shadow_render_callback);
        const double c0 = thread_seconds();
        npc_shadow_update();
        draw_frame(scene);
        const double c1 = thread_seconds();
        // Outside the timed span, so one frame's unfinished drawing is not charged to the next
        // measurement.
        GXDrawDone();
        // The baseline: the same atomics drawn by the kit's callback, nothing posed.
        scene.set_callback(kit);
        const double c2 = thread_seconds();
        draw_frame(scene);
        const double c3 = thread_seconds();
        GXDrawDone();
        shadow_s += c1 - c0;
        plain_s += c3 - c2;
        state.SetIterationTime(c1 - c0);
      }
      // Put back before the scene's destructor runs, so the global never points at a destroyed
      // world.
      World = saved_world;
      const double frames = static_cast<double>(state.iterations());
      bench_report(state, "us/frame", shadow_s * 1e6 / frames, "us",
                   plain_s > 0.0 ? shadow_s / plain_s : 0.0,
                   "the 15 atomics drawn by the kit's own callback, unposed");
      state.SetLabel(std::string("drawn by ") + gx_host_renderer());
    }
  }
  npc_shadows = {};
  npc_list_reset();
  cleanup_npc_manager();
  npc_view_reset();
  tarvel_pdata = nullptr;
  RwEngineTerm();
}

BENCHMARK(BM_NpcShadowsDrawn)->UseManualTime();

}  // namespace
