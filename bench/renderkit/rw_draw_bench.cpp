// rw_draw_bench.cpp -- whole frames of 50 skinned models drawn through the renderer kit in the
// headless context: clear, pose, skin, light, draw and show. Reports the median frame (until the
// picture is done) and its ratio to an empty frame of the kit, interleaved, with the main
// thread's processor time of a frame.

#include <benchmark/benchmark.h>

#include "bench/bench_clock.h"
#include "bench/bench_report.h"

#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "kernel/mem/game_heaps.h"
#include "platform/sdl/gx.h"
#include "platform/sdl/vi.h"
#include "renderkit/rwdraw.h"
#include "scene/gcinit/rwmem.h"

namespace {

// A ring has kSegments + 1 vertices, so the tube has 26 x 61 = 1,586. That count must stay within
// 65,536 because triangles hold u16 indices, and kBones within 256 because bone numbers are stored
// as u8. Both the weighting and the pose divide by kBones - 1, so at least two bones are needed.
constexpr int kModels = 50, kBones = 40, kSegments = 25,
              kRings = 60;  // 2 x 25 x 60 = 3,000 triangles

// A tube standing on the ground, skinned to a chain of bones up its height: every ring of
// vertices is weighted between the two bones nearest to it.
RpGeometry* make_tube() {
  const s32 V = (kSegments + 1) * (kRings + 1), T = 2 * kSegments * kRings;
  RpGeometry* g = RpGeometryCreate(V, T,
                                   rpGEOMETRYPOSITIONS | rpGEOMETRYNORMALS | rpGEOMETRYLIGHT |
                                       rpGEOMETRYTEXTURED | rpGEOMETRYMODULATEMATERIALCOLOR);
  if (!g) return nullptr;
  RpMorphTarget* mt = RpGeometryGetMorphTarget(g, 0);
  RwV3d* pos = mt->verts.get();
  RwV3d* nrm = mt->normals.get();
  std::vector<u8> idx(size_t(V) * 2), wts(size_t(V) * 2);
  const f32 height = 2.0f, pi = 3.14159265f;
  for (int r = 0; r <= kRings; r++)
    for (int s = 0; s <= kSegments; s++) {
      // The last vertex of a ring repeats the position of the first, so that the texture's u can
      // run from 0 to 1 without wrapping back across the closing quad.
      const int v = r * (kSegments + 1) + s;
      const f32 a = 2 * pi * f32(s) / kSegments, y = height * f32(r) / kRings;
      pos[v] = {0.3f * std::cos(a), y, 0.3f * std::sin(a)};
      nrm[v] = {std::cos(a), 0, std::sin(a)};
      g->texCoords[0][v] = {f32(s) / kSegments, f32(r) / kRings};
      // The height as a fractional bone number: ring 30 of 60 has y = 1, so b = 19.5, and bones 19
      // and 20 get weights 128 and 127.
      const f32 b = y / height * (kBones - 1);
      // Without the clamp the top ring, where b = 39, would name bone 40, which does not exist.
      // Clamped to 38, it has t = 1 and gives its full weight to bone 39.
      const int b0 = std::min(int(b), kBones - 2);
      const f32 t = b - f32(b0);
      idx[v * 2] = u8(b0);
      idx[v * 2 + 1] = u8(b0 + 1);
      wts[v * 2] = u8(std::lround((1 - t) * 255));
      // Taken as the remainder, not rounded on its own, so the two weights add up to exactly 255.
      wts[v * 2 + 1] = u8(255 - wts[v * 2]);
    }
  int t = 0;
  for (int r = 0; r < kRings; r++)
    for (int s = 0; s < kSegments; s++) {
      // Corners a and b lie on ring r, c and d straight above them; the first quad is 0, 1, 26,
      // 27. Both triangles share the edge b-c and are wound so that their face normals point away
      // from the tube's axis.
      const u16 a = u16(r * (kSegments + 1) + s), b = u16(a + 1), c = u16(a + kSegments + 1),
                d = u16(c + 1);
      g->triangles[t++] = {{a, c, b}, 0};
      g->triangles[t++] = {{b, c, d}, 0};
    }
  RpMaterial* m = RpMaterialCreate();
  const RwRGBA colour = {200, 150, 110, 255};
  RpMaterialSetColor(m, &colour);
  _rpMaterialListAppendMaterial(&g->matList, m);
  // Drops only the local reference; the geometry's material list holds its own, and the triangles
  // refer to this entry as material 0.
  RpMaterialDestroy(m);
  RpGeometryUnlock(g);
  std::vector<u8> used(kBones);
  std::vector<RwMatrix> inv(kBones);
  for (int i = 0; i < kBones; i++) {
    used[i] = u8(i);
    RwMatrixSetIdentity(&inv[i]);
    // Inverse of the rest position: bone i stands at height 2 * i / 39, so the top bone gets -2.
    // Scene::pose repeats the height as a literal 2.0f, and the two must change together or the
    // tube is distorted even without sway.
    inv[i].pos.y = -height * f32(i) / (kBones - 1);
  }
  RpSkin* skin =
      RpSkinCreate(u32(V), kBones, kBones, used.data(), 2, idx.data(), wts.data(), inv.data());
  if (!skin) return nullptr;
  RpSkinGeometrySetSkin(g, skin);
  return g;
}

// Owns the world, camera, lights and clumps of the drawn scene. All clumps share the one tube
// geometry, while each has its own hierarchy and so its own pose. It must be destroyed while the
// engine is still running.
struct Scene {
  RwCamera* camera = nullptr;
  RpWorld* world = nullptr;
  RpGeometry* tube = nullptr;
  std::vector<RpClump*> clumps;
  std::vector<RpHAnimHierarchy*> poses;
  std::vector<RpLight*> lights;

  bool build() {
    world = RpWorldCreate(nullptr);
    camera = RwCameraCreate();
    RwFrame* cf = RwFrameCreate();
    RwCameraSetFrame(camera, cf);
    RwCameraSetRaster(camera,
                      RwRasterCreate(640, 480, 32, rwRASTERTYPECAMERA | rwRASTERFORMAT8888));
    const RwV3d eye = {0, 3, -14};
    RwFrameTranslate(cf, &eye, rwCOMBINEREPLACE);
    // Has the 4:3 shape of the 640 x 480 raster, so the picture is not stretched.
    const RwV2d window = {0.8f, 0.6f};
    RwCameraSetViewWindow(camera, &window);
    RwCameraSetNearClipPlane(camera, 0.5f);
    RwCameraSetFarClipPlane(camera, 100);
    RpWorldAddCamera(world, camera);
    tube = make_tube();
    if (!world || !tube) return false;
    RpLight* amb = RpLightCreate(rpLIGHTAMBIENT);
    RpLight* dir = RpLightCreate(rpLIGHTDIRECTIONAL);
    const RwRGBAReal a = {0.3f, 0.3f, 0.3f, 1}, d = {0.8f, 0.8f, 0.7f, 1};
    RpLightSetColor(amb, &a);
    RpLightSetColor(dir, &d);
    RwFrame* lf = RwFrameCreate();
    const RwV3d x = {1, 0, 0};
    RwFrameRotate(lf, &x, 40, rwCOMBINEREPLACE);
    RpLightSetFrame(dir, lf);
    RpWorldAddLight(world, amb);
    RpWorldAddLight(world, dir);
    lights = {amb, dir};
    std::vector<s32> ids(kBones);
    for (int i = 0; i < kBones; i++) ids[i] = i + 1;
    for (int i = 0; i < kModels; i++) {
      RpClump* c = RpClumpCreate();
      RwFrame* f = RwFrameCreate();
      RpClumpSetFrame(c, f);
      // Ten columns centred on x = 0, from -6.3 to 6.3, and five rows, each 1.2 higher and 2
      // farther from the camera than the one before.
      const RwV3d at = {f32(i % 10) * 1.4f - 6.3f, f32(i / 10) * 1.2f - 1, f32(i / 10) * 2.0f};
      RwFrameTranslate(f, &at, rwCOMBINEREPLACE);
      RpAtomic* a = RpAtomicCreate();
      RpAtomicSetFrame(a, f);
      RpAtomicSetGeometry(a, tube, 0);
      RpClumpAddAtomic(c, a);
      RpHAnimHierarchy* h = RpHAnimHierarchyCreate(kBones, nullptr, ids.data(), 0, 36);
      if (!h) return false;
      RpHAnimFrameSetHierarchy(f, h);  // the frame owns it
      RpSkinAtomicSetHAnimHierarchy(a, h);
      RpWorldAddClump(world, c);
      clumps.push_back(c);
      poses.push_back(h);
    }
    return true;
  }

  // Every bone turns a little about z, more at the top of the chain, swaying with time.
  void pose(int frame) {
    const RwV3d z = {0, 0, 1};
    for (size_t m = 0; m < poses.size(); m++) {
      // The matrices are written straight into the hierarchy, with no animation played. Each is
      // absolute, not relative to the bone below.
      RwMatrix* mats = poses[m]->pMatrixArray;
      // The model's index shifts the phase by one radian, so neighbours do not sway in step.
      const f32 sway = 25.0f * std::sin(0.05f * f32(frame) + f32(m));
      for (int b = 0; b < kBones; b++) {
        const f32 y = 2.0f * f32(b) / (kBones - 1);
        // Replacing clears the last frame's pose, so nothing accumulates. The angle grows from 0
        // at the bottom bone to the full sway at the top, where y = 2.
        RwMatrixRotate(&mats[b], &z, sway * y / 2, rwCOMBINEREPLACE);
        const RwV3d up = {0, y, 0};
        // Applied after the rotation, so a bone turns about its own origin before it is lifted to
        // its height.
        RwMatrixTranslate(&mats[b], &up, rwCOMBINEPOSTCONCAT);
      }
    }
  }

  ~Scene() {
    for (RpClump* c : clumps) {
      RpWorldRemoveClump(world, c);
      RpClumpDestroy(c);
    }
    for (RpLight* l : lights) {
      RpWorldRemoveLight(world, l);
      // The frame is fetched before the light goes, since destroying the light does not destroy
      // it. The ambient light was given none, hence the test below.
      RwFrame* f = RpLightGetFrame(l);
      RpLightDestroy(l);
      if (f) RwFrameDestroy(f);
    }
    if (tube) RpGeometryDestroy(tube);
    if (camera) {
      RpWorldRemoveCamera(world, camera);
      RwFrame* f = RwCameraGetFrame(camera);
      RwRaster* r = RwCameraGetRaster(camera);
      // Detached first, so the camera no longer refers to the frame when both are destroyed.
      RwCameraSetFrame(camera, nullptr);
      RwCameraDestroy(camera);
      RwFrameDestroy(f);
      RwRasterDestroy(r);
    }
    if (world) RpWorldDestroy(world);
  }
};

void BM_FiftySkinnedModels(benchmark::State& state) {
  hvMemUserConfigInitMemSystem();
  vi_host_set_paced(FALSE);
  VIInit();
  static u8 fifo[256 * 1024];
  GXInit(fifo, sizeof fifo);
  VIConfigure(&GXNtsc480IntDf);
  VISetBlack(FALSE);
  RwEngineInit(setup_memory_functions(), 0, 0x48000);
  // Plugins extend the engine's objects, so they are attached after RwEngineInit and before
  // RwEngineOpen.
  RpWorldPluginAttach();
  RpSkinPluginAttach();
  RpHAnimPluginAttach();
  RwEngineOpen(nullptr);
  RwEngineStart();
  {
    // The enclosing block ends the scene's life before RwEngineTerm runs.
    Scene scene;
    if (!scene.build()) {
      state.SkipWithError(RwErrorGetMessage());
    } else {
      const RwRGBA sky = {60, 80, 110, 255};
      int frame = 0;
      std::vector<double> frames, ratios;
      double cpu = 0;
      for (auto _ : state) {
        const double w0 = wall_seconds(), c0 = thread_seconds();
        scene.pose(frame++);
        RwCameraClear(scene.camera, &sky, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        RwCameraBeginUpdate(scene.camera);
        RpWorldRender(scene.world);
        RwCameraEndUpdate(scene.camera);
        RwCameraShowRaster(scene.camera, nullptr, rwRASTERFLIPWAITVSYNC);
        // Read before GXDrawDone, so the processor time leaves out the wait for drawing to finish,
        // which the wall time includes.
        cpu += thread_seconds() - c0;
        GXDrawDone();
        const double w1 = wall_seconds();
        // The baseline: the same frame with nothing drawn (clear, an empty update, show).
        RwCameraClear(scene.camera, &sky, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        RwCameraBeginUpdate(scene.camera);
        RwCameraEndUpdate(scene.camera);
        RwCameraShowRaster(scene.camera, nullptr, rwRASTERFLIPWAITVSYNC);
        // Waits here too, so both frames are timed to the same point and no baseline work runs
        // into the next model frame.
        GXDrawDone();
        const double w2 = wall_seconds();
        frames.push_back((w1 - w0) * 1e3);
        // Each frame is divided by the empty one right after it, so slow drifts in machine speed
        // largely cancel; the median then damps outliers.
        ratios.push_back((w1 - w0) / (w2 - w1));
        state.SetIterationTime(w1 - w0);
      }
      const RwGCDrawStats stats = RwGCGetDrawStats();
      state.counters["cpu_ms_per_frame"] = 1000.0 * cpu / double(state.iterations());
      state.counters["atomics_per_frame"] =
          double(stats.atomicsRendered) / double(state.iterations());
      bench_report(state, "frame_ms", bench_median(frames), "ms", bench_median(ratios),
                   "an empty frame of the kit (clear, update, show)");
      state.SetLabel(std::string("drawn by ") + gx_host_renderer());
    }
  }
  RwEngineTerm();
}
BENCHMARK(BM_FiftySkinnedModels)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
