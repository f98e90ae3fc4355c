// pipes_fixture.h -- the renderer started as the game starts it (its plug-ins with the specular
// skin and alpha-pass ones) in the headless context, a 64 x 64 camera at (0, 0, -2.5) looking
// along +z, and models of quads made with the stream writer: textures, materials with their
// engine data, prelit colours, two coordinate sets, a one-bone skin.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kernel/mem/game_heaps.h"
#include "renderkit/rpmatfx.h"
#include "renderkit/rpskin.h"
#include "scene/art/art.h"
#include "scene/gcinit/gcinit.h"
#include "scene/pipes/pipes.h"
#include "scene/plugins/rv_plugins.h"
#include "tests/platform/sdl/gx_test_util.h"
#include "tools/rwwriter.h"
#include "tools/texture.h"

// One quad of a model: corners (x0, y0) and (x1, y1) in the plane z, facing the camera (its
// front faces it), its material's index; `tilt` leans the corner normals outwards.
struct TestQuad {
  f32 x0, y0, x1, y1, z;
  u16 material = 0;
  f32 tilt = 0;
  bool back = false;  // turned away from the camera
};

struct TestModel {
  std::vector<TestQuad> quads;
  std::vector<rww_material> materials = {rww_material{}};
  u32 format = 0x02 | 0x10 | 0x20;  // positions, normals, lit
  u8 prelit[4] = {255, 255, 255, 255};
  bool second_uv_flipped = false;  // with format 0x80: the second set mirrors u
  s32 skin_weights = 0;            // 1 or 2: every vertex on one bone
};

class PipesTest : public testing::Test {
 protected:
  static inline RpLight* specular_light = nullptr;
  static inline RwFrame* camera_frame = nullptr;
  service_guard services_;  // the entries the tests replace go back after each test
  // The renderer's allocations of this size fail (0: none do).
  static inline u32 refused_size = 0;
  static void* allocate(u32 size) {
    return size == refused_size ? nullptr : _rwConsoleHeapAlloc(size);
  }
  static inline const RwMemoryFunctions memory = {allocate, _rwConsoleHeapFree,
                                                  _rwConsoleHeapRealloc, _rwConsoleHeapCalloc};

  static u32 permanent_blocks() {
    hvMemHeapInfo info = {};
    hvMemHeapGetInfo(permanent_heap, &info);
    return info.blockCount;
  }

  void SetUp() override {
    hvMemUserConfigInitMemSystem();
    baseline_ = permanent_blocks();
    gxtest::fresh_state();
    pipes_install();
    art_services.get_specular_light = [] { return specular_light; };
    art_services.game_camera_frame = [] { return camera_frame; };
    refused_size = 0;
    ASSERT_TRUE(RwEngineInit(&memory, 0, 0x48000));
    ASSERT_EQ(AttachPlugins(), 1);
    ASSERT_TRUE(RwEngineOpen(nullptr));
    ASSERT_TRUE(RwEngineStart());
    camera_ = RwCameraCreate();
    RwFrame* f = RwFrameCreate();
    raster_ = RwRasterCreate(64, 64, 32, rwRASTERTYPECAMERA | rwRASTERFORMAT8888);
    zraster_ = RwRasterCreate(64, 64, 0, rwRASTERTYPEZBUFFER);
    ASSERT_TRUE(camera_ && f && raster_ && zraster_);
    RwCameraSetFrame(camera_, f);
    RwCameraSetRaster(camera_, raster_);
    RwCameraSetZRaster(camera_, zraster_);
    const RwV3d pos = {0, 0, -2.5f};
    RwFrameTranslate(f, &pos, rwCOMBINEREPLACE);
    const RwV2d window = {0.6f, 0.6f};
    RwCameraSetViewWindow(camera_, &window);
    RwCameraSetNearClipPlane(camera_, 0.5f);
    RwCameraSetFarClipPlane(camera_, 20.0f);
    world_ = RpWorldCreate(nullptr);
    ASSERT_NE(world_, nullptr);
    RpWorldAddCamera(world_, camera_);
    camera_frame = f;
    dict_ = RwTexDictionaryCreate();
    RwTexDictionarySetCurrent(dict_);
  }

  void TearDown() override {
    for (RpClump* c : clumps_) RpClumpDestroy(c);
    for (void* block : blocks_) RwFree(block);
    for (RpLight* l : lights_) {
      if (RpLightGetWorld(l)) RpWorldRemoveLight(world_, l);
      RwFrame* f = RpLightGetFrame(l);
      RpLightDestroy(l);
      if (f) RwFrameDestroy(f);
    }
    specular_light = nullptr;
    camera_frame = nullptr;
    if (camera_) {
      RpWorldRemoveCamera(world_, camera_);
      RwFrame* f = RwCameraGetFrame(camera_);
      RwCameraSetFrame(camera_, nullptr);
      RwCameraDestroy(camera_);
      RwFrameDestroy(f);
    }
    RwRasterDestroy(raster_);
    RwRasterDestroy(zraster_);
    RwTexDictionaryDestroy(dict_);
    RpWorldDestroy(world_);
    EXPECT_TRUE(RwEngineTerm());
    EXPECT_EQ(permanent_blocks(), baseline_) << "blocks of the permanent heap were not given back";
  }

  // A w x h texture in the dictionary from a texel function (red, green, blue, alpha); `alpha`
  // makes its raster carry alpha (8888), else it is opaque (888).
  RwTexture* texture(const char* name, u32 w, u32 h, const std::function<RwRGBA(u32, u32)>& texel,
                     bool alpha = false) {
    std::vector<u8> rgba(w * h * 4);
    for (u32 y = 0; y < h; ++y)
      for (u32 x = 0; x < w; ++x) {
        const RwRGBA c = texel(x, y);
        const u8 px[4] = {c.red, c.green, c.blue, c.alpha};
        std::memcpy(&rgba[(y * w + x) * 4], px, 4);
      }
    std::vector<u8> image;
    std::string err;
    EXPECT_TRUE(tex_encode(rgba.data(), w, h, GX_TF_RGBA8, 1, image, &err)) << err;
    RwRaster* r = RwRasterCreate(
        s32(w), s32(h), 32, rwRASTERTYPETEXTURE | (alpha ? rwRASTERFORMAT8888 : rwRASTERFORMAT888));
    EXPECT_EQ(r->pixelBytes, image.size());
    std::memcpy(r->cpPixels, image.data(), image.size());
    RwTexture* t = RwTextureCreate(r);
    RwTextureSetName(t, name);
    RwTextureSetFilterMode(t, rwFILTERNEAREST);
    RwTexDictionaryAddTexture(dict_, t);
    return t;
  }
  RwTexture* plain_texture(const char* name, RwRGBA c) {
    return texture(name, 4, 4, [c](u32, u32) { return c; });
  }

  // Reads the model's clump and adds it to the world; every atomic keeps the kit's pipeline.
  RpClump* model(const TestModel& m) {
    rww_clump c;
    c.frames.push_back({});
    rww_geometry g;
    g.format = m.format;
    g.materials = m.materials;
    rww_morph_target mt;
    std::vector<f32> uv, uv2;
    for (const TestQuad& q : m.quads) {
      const u16 base = u16(g.numVertices);
      const f32 corners[4][2] = {{q.x0, q.y0}, {q.x1, q.y0}, {q.x1, q.y1}, {q.x0, q.y1}};
      for (int i = 0; i < 4; ++i) {
        const f32 sx = i == 1 || i == 2 ? 1.0f : -1.0f, sy = i >= 2 ? 1.0f : -1.0f;
        mt.verts.insert(mt.verts.end(), {corners[i][0], corners[i][1], q.z});
        const f32 facing = q.back ? 1.0f : -1.0f;
        mt.normals.insert(mt.normals.end(), {sx * q.tilt, sy * q.tilt, facing});
        const f32 u = i == 1 || i == 2 ? 1.0f : 0.0f, v = i >= 2 ? 0.0f : 1.0f;
        uv.insert(uv.end(), {u, v});
        uv2.insert(uv2.end(), {m.second_uv_flipped ? 1.0f - u : u, v});
        g.prelit.insert(g.prelit.end(), m.prelit, m.prelit + 4);
      }
      // The camera sees +x on the left of the picture: these corners run clockwise on screen.
      if (q.back)
        g.triangles.insert(g.triangles.end(),
                           {u16(base + 0), u16(base + 2), u16(base + 1), q.material, u16(base + 0),
                            u16(base + 3), u16(base + 2), q.material});
      else
        g.triangles.insert(g.triangles.end(),
                           {u16(base + 0), u16(base + 1), u16(base + 2), q.material, u16(base + 0),
                            u16(base + 2), u16(base + 3), q.material});
      g.numVertices += 4;
    }
    if (!(m.format & 0x08)) g.prelit.clear();
    if (m.format & (0x04 | 0x80)) g.texCoords = {uv};
    if (m.format & 0x80) g.texCoords.push_back(uv2);
    mt.sphere[3] = 3.0f;
    g.morphTargets.push_back(mt);
    g.plugins.push_back({0x50E, rww_mesh_body(g)});
    if (m.skin_weights) {
      rww_frame bone;
      bone.parent = 0;
      rww_hierarchy h;
      h.ids = {1};
      h.nodeFlags = {0};
      bone.plugins.push_back({0x11E, rww_hanim_body(1, &h)});
      c.frames.push_back(bone);
      rww_skin skin;
      skin.numBones = 1;
      skin.usedBones = {0};
      skin.maxWeights = u32(m.skin_weights);
      if (m.skin_weights > 1)
        for (s32 v = 0; v < g.numVertices; ++v) {
          skin.indices.insert(skin.indices.end(), {0, 0});
          skin.weights.insert(skin.weights.end(), {255, 0});
        }
      skin.inverseBind = {rww_identity()};
      g.plugins.push_back({0x116, rww_skin_body(skin, g.numVertices)});
    }
    c.geometries.push_back(g);
    c.atomics.push_back({});
    rww_stream s;
    rww_clump_chunk(&s, c);
    RwMemory mem = {s.bytes.data(), u32(s.bytes.size())};
    RwStream* st = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
    RpClump* clump =
        RwStreamFindChunk(st, rwID_CLUMP, nullptr, nullptr) ? RpClumpStreamRead(st) : nullptr;
    RwStreamClose(st, nullptr);
    EXPECT_NE(clump, nullptr) << RwErrorGetMessage();
    if (!clump) return nullptr;
    clumps_.push_back(clump);
    RpWorldAddClump(world_, clump);
    if (m.skin_weights)
      RpSkinAtomicSetHAnimHierarchy(atomic(clump),
                                    RpHAnimGetHierarchyBelow(RpClumpGetFrame(clump)));
    return clump;
  }

  static RpAtomic* atomic(RpClump* c) {
    RpAtomic* found = nullptr;
    RpClumpForAllAtomics(
        c,
        [](RpAtomic* a, void* d) {
          *static_cast<RpAtomic**>(d) = a;
          return static_cast<RpAtomic*>(nullptr);
        },
        &found);
    return found;
  }
  static RpMaterial* material(RpClump* c, s32 i) {
    return RpGeometryGetMaterial(RpAtomicGetGeometry(atomic(c)), i);
  }

  // A light on its own frame turned by yaw then pitch (degrees) about the world axes, at pos;
  // in the world unless told otherwise.
  RpLight* light(s32 type, RwRGBAReal colour, f32 yaw = 0, f32 pitch = 0, RwV3d pos = {0, 0, 0},
                 bool in_world = true) {
    RpLight* l = RpLightCreate(type);
    RwFrame* f = RwFrameCreate();
    const RwV3d x = {1, 0, 0}, y = {0, 1, 0};
    RwFrameRotate(f, &x, pitch, rwCOMBINEREPLACE);
    RwFrameRotate(f, &y, yaw, rwCOMBINEPOSTCONCAT);
    RwFrameTranslate(f, &pos, rwCOMBINEPOSTCONCAT);
    RpLightSetFrame(l, f);
    RpLightSetColor(l, &colour);
    if (in_world) RpWorldAddLight(world_, l);
    lights_.push_back(l);
    return l;
  }

  // A zeroed block of the kit's memory that the test owns (a stand-in sub-object, say).
  template <class T>
  T* block() {
    void* p = RwCalloc(1, sizeof(T));
    blocks_.push_back(p);
    return static_cast<T*>(p);
  }

  // Clears to `clear`, runs draw inside the camera's update and returns the picture.
  std::vector<u8> picture(const std::function<void()>& draw, RwRGBA clear = {20, 20, 60, 255}) {
    EXPECT_NE(RwCameraClear(camera_, &clear, rwCAMERACLEARIMAGE | rwCAMERACLEARZ), nullptr);
    EXPECT_NE(RwCameraBeginUpdate(camera_), nullptr) << RwErrorGetMessage();
    draw();
    EXPECT_NE(RwCameraEndUpdate(camera_), nullptr);
    return gxtest::read_corner();
  }
  std::vector<u8> picture_of(RpClump* c, RwRGBA clear = {20, 20, 60, 255}) {
    return picture([c] { RpClumpRender(c); }, clear);
  }

  // The pixel where a point of the plane z = 0 appears (the camera sees +x on the left).
  static const u8* pixel(const std::vector<u8>& px, f32 x, f32 y, f32 z = 0) {
    const f32 scale = 32.0f / (0.6f * (z + 2.5f));
    return gxtest::at(px, u32(32.0f - x * scale), u32(32.0f - y * scale));
  }

  RwCamera* camera_ = nullptr;
  RwRaster* raster_ = nullptr;
  RwRaster* zraster_ = nullptr;
  RpWorld* world_ = nullptr;
  RwTexDictionary* dict_ = nullptr;
  std::vector<RpClump*> clumps_;
  std::vector<RpLight*> lights_;
  std::vector<void*> blocks_;
  u32 baseline_ = 0;
};

// Expects a pixel's red, green and blue within 4 of a colour.
#define EXPECT_RGB(p, r, g, b) \
  do {                         \
    const u8* px_ = (p);       \
    EXPECT_NEAR(px_[0], r, 4); \
    EXPECT_NEAR(px_[1], g, 4); \
    EXPECT_NEAR(px_[2], b, 4); \
  } while (0)
