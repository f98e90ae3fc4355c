// rw_draw_test.cpp -- drawing through the renderer kit in the headless context: lit, textured,
// skinned and prelit models against reference pictures, render states that change pixels,
// camera textures, view-volume culling, native geometry read in place, and refused input.

#include "tests/platform/sdl/gx_test_util.h"
#include "renderkit/rwdraw.h"
#include "tests/renderkit/rk_fixture.h"
#include "tools/rwnative.h"
#include "tools/rwwriter.h"
#include "tools/texture.h"

#include <cmath>
#include <cstring>

namespace {

constexpr u32 kSide = gxtest::kSize;  // 64: every picture is the frame buffer's top-left corner

class Draw : public RenderKit {
 protected:
  void SetUp() override {
    RenderKit::SetUp();
    gxtest::fresh_state();
    camera_ = make_camera(kSide, kSide, rwRASTERTYPECAMERA);
    ASSERT_NE(camera_, nullptr);
    world_ = RpWorldCreate(nullptr);
    ASSERT_NE(world_, nullptr);
    RpWorldAddCamera(world_, camera_);
  }

  void TearDown() override {
    for (RpClump* c : clumps_) RpClumpDestroy(c);
    for (RpLight* l : lights_) {
      RpWorldRemoveLight(world_, l);
      RwFrame* f = RpLightGetFrame(l);
      RpLightDestroy(l);
      if (f) RwFrameDestroy(f);
    }
    destroy_camera(camera_);
    for (RwRaster* r : rasters_) RwRasterDestroy(r);
    if (dict_) RwTexDictionaryDestroy(dict_);
    RpWorldDestroy(world_);
    RenderKit::TearDown();
  }

  // A camera on its own frame at (0, 1, -4) looking along +z, with a raster of the given type.
  RwCamera* make_camera(u32 w, u32 h, s32 type) {
    RwCamera* c = RwCameraCreate();
    RwFrame* f = RwFrameCreate();
    RwRaster* r = RwRasterCreate(s32(w), s32(h), 32, type | rwRASTERFORMAT8888);
    RwRaster* z = RwRasterCreate(s32(w), s32(h), 0, rwRASTERTYPEZBUFFER);
    if (!c || !f || !r || !z) return nullptr;
    RwCameraSetFrame(c, f);
    RwCameraSetRaster(c, r);
    RwCameraSetZRaster(c, z);
    const RwV3d pos = {0, 1, -4};
    RwFrameTranslate(f, &pos, rwCOMBINEREPLACE);
    const RwV2d window = {0.6f, 0.6f};
    RwCameraSetViewWindow(c, &window);
    RwCameraSetNearClipPlane(c, 0.5f);
    RwCameraSetFarClipPlane(c, 20.0f);
    return c;
  }

  static void destroy_camera(RwCamera* c) {
    if (!c) return;
    if (c->world) RpWorldRemoveCamera(c->world, c);
    RwFrame* f = RwCameraGetFrame(c);
    RwRaster* r = RwCameraGetRaster(c);
    RwRaster* z = RwCameraGetZRaster(c);
    RwCameraSetFrame(c, nullptr);
    RwCameraDestroy(c);
    if (f) RwFrameDestroy(f);
    if (r) RwRasterDestroy(r);
    if (z) RwRasterDestroy(z);
  }

  // An 8 x 8 checker of two colours in the console's RGBA8 format, in the current dictionary.
  void make_checker(const char* name) {
    std::vector<u8> rgba(8 * 8 * 4);
    for (u32 y = 0; y < 8; y++)
      for (u32 x = 0; x < 8; x++) {
        const bool on = ((x / 2) + (y / 2)) & 1;
        const u8 c[4] = {u8(on ? 240 : 40), u8(on ? 200 : 90), u8(on ? 60 : 220), 255};
        std::memcpy(&rgba[(y * 8 + x) * 4], c, 4);
      }
    std::vector<u8> image;
    std::string err;
    ASSERT_TRUE(tex_encode(rgba.data(), 8, 8, GX_TF_RGBA8, 1, image, &err)) << err;
    RwRaster* r = RwRasterCreate(8, 8, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->pixelBytes, image.size());
    std::memcpy(r->cpPixels, image.data(), image.size());
    RwTexture* t = RwTextureCreate(r);
    RwTextureSetName(t, name);
    RwTextureSetFilterMode(t, rwFILTERNEAREST);
    if (!dict_) dict_ = RwTexDictionaryCreate();
    RwTexDictionaryAddTexture(dict_, t);
    RwTexDictionarySetCurrent(dict_);
  }

  RpClump* read_clump(const rww_clump& c) {
    rww_stream s;
    rww_clump_chunk(&s, c);
    RpClump* clump = read_chunk(s.bytes, rwID_CLUMP, RpClumpStreamRead);
    EXPECT_NE(clump, nullptr) << RwErrorGetMessage();
    if (clump) {
      clumps_.push_back(clump);
      RpWorldAddClump(world_, clump);
    }
    return clump;
  }

  static RpAtomic* first_atomic(RpClump* c) {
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

  RpLight* add_light(s32 type, RwRGBAReal colour, f32 yaw = 0, f32 pitch = 0,
                     RwV3d pos = {0, 0, 0}) {
    RpLight* l = RpLightCreate(type);
    RwFrame* f = RwFrameCreate();
    const RwV3d x = {1, 0, 0}, y = {0, 1, 0};
    RwFrameRotate(f, &x, pitch, rwCOMBINEREPLACE);
    RwFrameRotate(f, &y, yaw, rwCOMBINEPOSTCONCAT);
    RwFrameTranslate(f, &pos, rwCOMBINEPOSTCONCAT);
    RpLightSetFrame(l, f);
    RpLightSetColor(l, &colour);
    RpWorldAddLight(world_, l);
    lights_.push_back(l);
    return l;
  }

  // Clears, runs draw inside the camera's update and returns the picture.
  template <class F>
  std::vector<u8> picture(F draw, RwRGBA clear = {20, 20, 30, 255}) {
    EXPECT_NE(RwCameraClear(camera_, &clear, rwCAMERACLEARIMAGE | rwCAMERACLEARZ), nullptr);
    EXPECT_NE(RwCameraBeginUpdate(camera_), nullptr) << RwErrorGetMessage();
    draw();
    EXPECT_NE(RwCameraEndUpdate(camera_), nullptr);
    return gxtest::read_corner();
  }

  RwCamera* camera_ = nullptr;
  RpWorld* world_ = nullptr;
  RwTexDictionary* dict_ = nullptr;
  std::vector<RpClump*> clumps_;
  std::vector<RpLight*> lights_;
  std::vector<RwRaster*> rasters_;
};

// The sample skinned box, textured with the checker (u across x, v up the box).
rww_clump textured_skinned_box(const rww_texture_ref* tex) {
  rww_clump c = rww_sample_skinned_box();
  rww_geometry& g = c.geometries[0];
  g.format |= 0x04;
  std::vector<f32> uv;
  for (int i = 0; i < 8; i++) uv.insert(uv.end(), {(i & 1) ? 1.0f : 0.0f, (i & 2) ? 0.0f : 1.0f});
  g.texCoords = {uv};
  g.materials[0].texture = tex;
  return c;
}

void pose_bone1(RpHAnimHierarchy* h, f32 degrees) {
  RwMatrixSetIdentity(&h->pMatrixArray[0]);
  const RwV3d z = {0, 0, 1}, up = {0, 1, 0};
  RwMatrixRotate(&h->pMatrixArray[1], &z, degrees, rwCOMBINEREPLACE);
  RwMatrixTranslate(&h->pMatrixArray[1], &up, rwCOMBINEPOSTCONCAT);
}

TEST_F(Draw, LitTexturedSkinnedBoxFollowsItsBones) {
  make_checker("checker");
  rww_texture_ref tex{"checker", "", 0x1101};
  RpClump* clump = read_clump(textured_skinned_box(&tex));
  ASSERT_NE(clump, nullptr);
  RpAtomic* atomic = first_atomic(clump);
  RpHAnimHierarchy* h = RpHAnimGetHierarchyBelow(RpClumpGetFrame(clump));
  ASSERT_NE(h, nullptr);
  ASSERT_NE(RpSkinGeometryGetSkin(RpAtomicGetGeometry(atomic)), nullptr);
  RpSkinAtomicSetHAnimHierarchy(atomic, h);
  const RwV3d y = {0, 1, 0};
  RwFrameRotate(RpClumpGetFrame(clump), &y, 35, rwCOMBINEREPLACE);
  add_light(rpLIGHTAMBIENT, {0.3f, 0.3f, 0.3f, 1});
  add_light(rpLIGHTDIRECTIONAL, {0.9f, 0.9f, 0.8f, 1}, -35, 30);
  pose_bone1(h, 0);
  auto rest = picture([&] { RpClumpRender(clump); });
  gxtest::expect_ref("rk_skin_box_rest", rest);
  pose_bone1(h, 40);
  auto bent = picture([&] { RpClumpRender(clump); });
  gxtest::expect_ref("rk_skin_box_bent", bent);
  EXPECT_EQ(RwGCGetDrawStats().atomicsRendered, 2u);
  EXPECT_EQ(RpAtomicGetPipeline(atomic), nullptr);  // the skinned pipeline was chosen per draw
}

TEST_F(Draw, PrelitQuadTakesItsVertexColours) {
  rww_clump c = rww_sample_textured_quad(nullptr);
  rww_geometry& g = c.geometries[0];
  g.format = 0x02 | 0x08;  // positions and prelit colours, unlit
  g.texCoords.clear();
  g.prelit = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  g.morphTargets[0].normals.clear();
  g.plugins = {{0x50E, rww_mesh_body(g)}};
  RpClump* clump = read_clump(c);
  ASSERT_NE(clump, nullptr);
  const RwV3d centre = {0.5f, -0.5f, 0};
  RwFrameTranslate(RpClumpGetFrame(clump), &centre, rwCOMBINEREPLACE);
  add_light(rpLIGHTAMBIENT, {1, 1, 1, 1});  // unlit geometry ignores lights
  gxtest::expect_ref("rk_prelit_quad", picture([&] { RpClumpRender(clump); }));
}

TEST_F(Draw, LockedGeometryIsInstancedAgain) {
  rww_clump c = rww_sample_textured_quad(nullptr);
  c.geometries[0].format = 0x02;
  c.geometries[0].texCoords.clear();
  RpClump* clump = read_clump(c);
  ASSERT_NE(clump, nullptr);
  RpGeometry* g = RpAtomicGetGeometry(first_atomic(clump));
  auto count_lit = [](const std::vector<u8>& px) {
    u32 n = 0;
    for (size_t i = 0; i < px.size(); i += 4) n += px[i] == 255;
    return n;
  };
  const u32 before = count_lit(picture([&] { RpClumpRender(clump); }));
  ASSERT_NE(g->repEntry, nullptr);
  RpGeometryLock(g, rpGEOMETRYLOCKVERTICES);
  RwV3d* v = RpGeometryGetMorphTarget(g, 0)->verts.get();
  for (s32 i = 0; i < g->numVertices; i++) v[i].x *= 2;  // twice as wide
  RpGeometryUnlock(g);
  EXPECT_EQ(g->repEntry, nullptr);
  const u32 after = count_lit(picture([&] { RpClumpRender(clump); }));
  EXPECT_GT(before, 0u);
  EXPECT_NEAR(double(after), 2.0 * before, 0.2 * before);
}

TEST_F(Draw, PointAndSpotLightsFallOff) {
  // A 4 x 4 lit grey square facing the camera, 16 x 16 cells (the lights are worked out at the
  // vertices), 1 to 1.5 units behind the lights.
  rww_clump c = rww_sample_textured_quad(nullptr);
  rww_geometry& g = c.geometries[0];
  g.format = 0x02 | 0x10 | 0x20 | 0x40;
  g.texCoords.clear();
  const int n = 16;
  g.numVertices = (n + 1) * (n + 1);
  rww_morph_target& mt = g.morphTargets[0];
  mt.verts.clear();
  mt.normals.clear();
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) {
      mt.verts.insert(mt.verts.end(), {-2 + 4.0f * i / n, -1 + 4.0f * j / n, 0});
      mt.normals.insert(mt.normals.end(), {0, 0, -1});
    }
  g.triangles.clear();
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const u16 a = u16(j * (n + 1) + i), b = u16(a + 1), cc = u16(b + n + 1), d = u16(a + n + 1);
      g.triangles.insert(g.triangles.end(), {a, b, cc, 0, a, cc, d, 0});
    }
  mt.sphere[0] = 0;
  mt.sphere[1] = 1;
  mt.sphere[3] = 2.9f;
  g.materials[0].rgba[0] = g.materials[0].rgba[1] = g.materials[0].rgba[2] = 220;
  g.plugins = {{0x50E, rww_mesh_body(g)}};
  RpClump* clump = read_clump(c);
  ASSERT_NE(clump, nullptr);
  RpLight* point = add_light(rpLIGHTPOINT, {1, 0.6f, 0.3f, 1}, 0, 0, {0.8f, 1, -1});
  RpLightSetRadius(point, 1.5f);
  gxtest::expect_ref("rk_light_point", picture([&] { RpClumpRender(clump); }));
  RpLightSetFlags(point, 0);  // no longer lights atomics
  RpLight* spot = add_light(rpLIGHTSPOT, {0.3f, 0.7f, 1, 1}, 0, 0, {-0.8f, 1, -1.5f});
  RpLightSetRadius(spot, 6);
  RpLightSetConeAngle(spot, 0.5f);
  gxtest::expect_ref("rk_light_spot", picture([&] { RpClumpRender(clump); }));
  // Out of its radius's reach, a point light is not loaded for the atomic at all.
  RpLightSetFlags(spot, 0);
  RpLightSetFlags(point, rpLIGHTLIGHTATOMICS);
  const RwV3d away = {0, 1, -20};
  RwFrameTranslate(RpLightGetFrame(point), &away, rwCOMBINEREPLACE);
  auto dark = picture([&] { RpClumpRender(clump); });
  for (size_t i = 0; i < dark.size(); i += 4) ASSERT_LE(dark[i], 30) << "pixel " << i / 4;
}

TEST_F(Draw, Immediate3DTrianglesInTheWorld) {
  RwIm3DVertex v[4] = {};
  const RwRGBA colours[4] = {
      {250, 40, 40, 255}, {40, 250, 40, 255}, {40, 40, 250, 255}, {250, 250, 40, 255}};
  const RwV3d corners[4] = {{-1, 0, 0}, {1, 0, 0}, {1, 2, 0}, {-1, 2, 0}};
  for (int i = 0; i < 4; i++) v[i] = {corners[i], {0, 0, -1}, colours[i], 0, 0};
  const u16 fan[6] = {0, 1, 2, 0, 2, 3};  // clockwise as the camera sees them
  RwMatrix turn;
  const RwV3d y = {0, 1, 0};
  RwMatrixRotate(&turn, &y, 30, rwCOMBINEREPLACE);
  auto px = picture([&] {
    ASSERT_NE(RwIm3DTransform(v, 4, &turn, rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA), nullptr);
    EXPECT_TRUE(RwIm3DRenderIndexedPrimitive(rwPRIMTYPETRILIST, fan, 6));
    EXPECT_TRUE(RwIm3DEnd());
  });
  gxtest::expect_ref("rk_im3d", px);
}

TEST_F(Draw, ResourceArenaFreesTheDataDrawnLongestAgo) {
  rww_clump c = rww_sample_textured_quad(nullptr);
  RpClump* first = read_clump(c);
  RpClump* second = read_clump(c);
  ASSERT_TRUE(first && second);
  RpGeometry* g1 = RpAtomicGetGeometry(first_atomic(first));
  RpGeometry* g2 = RpAtomicGetGeometry(first_atomic(second));
  picture([&] { RpClumpRender(first); });
  ASSERT_NE(g1->repEntry, nullptr);
  const u32 one = RwResourcesGetArenaUsage();
  EXPECT_GT(one, 0u);
  // Room for one geometry's data only: drawing the second frees the first's.
  RwResourcesSetArenaSize(one + one / 2);
  picture([&] { RpClumpRender(second); });
  EXPECT_EQ(g1->repEntry, nullptr);
  EXPECT_NE(g2->repEntry, nullptr);
  EXPECT_EQ(RwResourcesGetArenaUsage(), one);
  // Drawn again, the first is made again (and the second, drawn longest ago, goes).
  picture([&] { RpClumpRender(first); });
  EXPECT_NE(g1->repEntry, nullptr);
  EXPECT_EQ(g2->repEntry, nullptr);
  EXPECT_TRUE(RwResourcesEmptyArena());
  EXPECT_EQ(g1->repEntry, nullptr);
  EXPECT_EQ(RwResourcesGetArenaUsage(), 0u);
  RwResourcesSetArenaSize(0x48000);
}

// Two overlapping 2D rectangles: an opaque blue one far away, then a half-transparent red one
// nearer, under each state that changes the picture.
struct StateCase {
  const char* ref;
  void (*states)();
  f32 redDepth;
  bool redFirst = false;
};

void rect(f32 x0, f32 y0, f32 x1, f32 y1, f32 z, RwRGBA c) {
  RwIm2DVertex v[4] = {{x0, y0, z, 1, c, 0, 0},
                       {x1, y0, z, 1, c, 1, 0},
                       {x1, y1, z, 1, c, 1, 1},
                       {x0, y1, z, 1, c, 0, 1}};
  ASSERT_TRUE(RwIm2DRenderPrimitive(rwPRIMTYPETRIFAN, v, 4)) << RwErrorGetMessage();
}

void blend_pair(s32 src, s32 dst) {
  RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, rwRenderStateValue(1));
  RwRenderStateSet(rwRENDERSTATESRCBLEND, rwRenderStateValue(src));
  RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwRenderStateValue(dst));
}

TEST_F(Draw, RenderStatesChangeThePicture) {
  const StateCase cases[] = {
      {"rk_state_opaque", [] {}, 0.5f},
      {"rk_state_blend_alpha", [] { blend_pair(rwBLENDSRCALPHA, rwBLENDINVSRCALPHA); }, 0.5f},
      {"rk_state_blend_add", [] { blend_pair(rwBLENDONE, rwBLENDONE); }, 0.5f},
      // The red rectangle lies behind the blue one: depth testing hides its overlap.
      {"rk_state_ztest_on", [] {}, 0.9f},
      {"rk_state_ztest_off",
       [] { RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwRenderStateValue(0)); }, 0.9f},
      // The red rectangle comes first and nearer: without depth writes the blue one covers it.
      {"rk_state_zwrite_on", [] {}, 0.5f, true},
      {"rk_state_zwrite_off",
       [] { RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwRenderStateValue(0)); }, 0.5f, true},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.ref);
    auto px = picture([&] {
      if (!c.redFirst) rect(8, 8, 40, 40, 0.7f, {40, 60, 230, 255});
      c.states();
      rect(24, 24, 56, 56, c.redDepth, {230, 30, 30, 128});
      if (c.redFirst) rect(8, 8, 40, 40, 0.7f, {40, 60, 230, 255});
      RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwRenderStateValue(1));
      RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwRenderStateValue(1));
      blend_pair(rwBLENDSRCALPHA, rwBLENDINVSRCALPHA);
      RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, rwRenderStateValue(0));
    });
    gxtest::expect_ref(c.ref, px);
  }
}

TEST_F(Draw, TextureFilterAndAddressing) {
  make_checker("checker");
  RwTexture* t = RwTexDictionaryFindNamedTexture(dict_, "checker");
  ASSERT_NE(t, nullptr);
  struct Case {
    const char* ref;
    s32 filter, address;
    f32 uvMax;
  } cases[] = {
      {"rk_filter_nearest", rwFILTERNEAREST, rwTEXTUREADDRESSWRAP, 1},
      {"rk_filter_linear", rwFILTERLINEAR, rwTEXTUREADDRESSWRAP, 1},
      {"rk_address_wrap", rwFILTERNEAREST, rwTEXTUREADDRESSWRAP, 2},
      {"rk_address_clamp", rwFILTERNEAREST, rwTEXTUREADDRESSCLAMP, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ref);
    auto px = picture([&] {
      RwRenderStateSet(rwRENDERSTATETEXTURERASTER, RwTextureGetRaster(t));
      RwRenderStateSet(rwRENDERSTATETEXTUREFILTER, rwRenderStateValue(c.filter));
      RwRenderStateSet(rwRENDERSTATETEXTUREADDRESS, rwRenderStateValue(c.address));
      const RwRGBA w = {255, 255, 255, 255};
      RwIm2DVertex v[4] = {{8, 8, 0.5f, 1, w, 0, 0},
                           {56, 8, 0.5f, 1, w, c.uvMax, 0},
                           {56, 56, 0.5f, 1, w, c.uvMax, c.uvMax},
                           {8, 56, 0.5f, 1, w, 0, c.uvMax}};
      EXPECT_TRUE(RwIm2DRenderPrimitive(rwPRIMTYPETRIFAN, v, 4));
      RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    });
    gxtest::expect_ref(c.ref, px);
  }
}

TEST_F(Draw, PalettedRasterDrawsThroughItsPalette) {
  // Four colour quadrants in an 8 x 8 image of 8-bit indices with an RGB565 palette.
  std::vector<u8> rgba(8 * 8 * 4);
  const u8 quad[4][3] = {{248, 0, 0}, {0, 252, 0}, {0, 0, 248}, {248, 252, 248}};
  for (u32 y = 0; y < 8; y++)
    for (u32 x = 0; x < 8; x++) {
      const u8* c = quad[(y / 4) * 2 + x / 4];
      u8* o = &rgba[(y * 8 + x) * 4];
      o[0] = c[0], o[1] = c[1], o[2] = c[2], o[3] = 255;
    }
  std::vector<u8> image, tlut;
  u32 entries = 0;
  std::string err;
  ASSERT_TRUE(tex_encode_ci(rgba.data(), 8, 8, GX_TF_C8, GX_TL_RGB565, image, tlut, &entries, &err))
      << err;
  RwRaster* r =
      RwRasterCreate(8, 8, 8, rwRASTERTYPETEXTURE | rwRASTERFORMATPAL8 | rwRASTERFORMAT565);
  ASSERT_NE(r, nullptr);
  rasters_.push_back(r);
  ASSERT_GE(r->pixelBytes, image.size());
  std::memcpy(r->cpPixels, image.data(), image.size());
  r->palette = static_cast<u8*>(RwCalloc(1, 512));
  r->ownsPalette = TRUE;
  std::memcpy(r->palette, tlut.data(), std::min<size_t>(tlut.size(), 512));
  r->native.paletteFormat = GX_TL_RGB565;
  auto px = picture([&] {
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, r);
    RwRenderStateSet(rwRENDERSTATETEXTUREFILTER, rwRenderStateValue(rwFILTERNEAREST));
    const RwRGBA w = {255, 255, 255, 255};
    RwIm2DVertex v[4] = {{0, 0, 0.5f, 1, w, 0, 0},
                         {64, 0, 0.5f, 1, w, 1, 0},
                         {64, 64, 0.5f, 1, w, 1, 1},
                         {0, 64, 0.5f, 1, w, 0, 1}};
    EXPECT_TRUE(RwIm2DRenderPrimitive(rwPRIMTYPETRIFAN, v, 4));
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
  });
  for (int q = 0; q < 4; q++) {
    const u8* got = gxtest::at(px, 16 + 32 * (q % 2), 16 + 32 * (q / 2));
    for (int ch = 0; ch < 3; ch++)
      EXPECT_NEAR(got[ch], quad[q][ch], 8) << "quadrant " << q << " channel " << ch;
  }
}

TEST_F(Draw, CullModeAndFogOnModels) {
  // The quad faces the camera with its front (clockwise on the screen); turned around, back-face
  // culling removes it.
  rww_clump c = rww_sample_textured_quad(nullptr);
  c.geometries[0].format = 0x02 | 0x40;
  c.geometries[0].texCoords.clear();
  c.geometries[0].materials[0].rgba[0] = 250;
  c.geometries[0].materials[0].rgba[1] = 220;
  c.geometries[0].materials[0].rgba[2] = 40;
  c.geometries[0].plugins = {{0x50E, rww_mesh_body(c.geometries[0])}};
  RpClump* clump = read_clump(c);
  ASSERT_NE(clump, nullptr);
  RwFrame* f = RpClumpGetFrame(clump);
  const RwV3d y = {0, 1, 0}, at = {0.5f, 0.5f, 0}, back = {-0.5f, -0.5f, 0}, far = {0, 0, 4};
  auto place = [&](f32 turn, RwV3d where) {
    RwFrameTranslate(f, &back, rwCOMBINEREPLACE);
    RwFrameRotate(f, &y, turn, rwCOMBINEPOSTCONCAT);
    RwFrameTranslate(f, &at, rwCOMBINEPOSTCONCAT);
    RwFrameTranslate(f, &where, rwCOMBINEPOSTCONCAT);
  };
  const RwV3d here = {0, 0.5f, 0};
  place(0, here);
  auto front = picture([&] { RpClumpRender(clump); });
  place(180, here);
  auto culled = picture([&] { RpClumpRender(clump); });
  auto unculled = picture([&] {
    RwRenderStateSet(rwRENDERSTATECULLMODE, rwRenderStateValue(rwCULLMODECULLNONE));
    RpClumpRender(clump);
    RwRenderStateSet(rwRENDERSTATECULLMODE, rwRenderStateValue(rwCULLMODECULLBACK));
  });
  gxtest::expect_ref("rk_cull_front", front);
  gxtest::expect_ref("rk_cull_back_culled", culled);
  gxtest::expect_ref("rk_cull_none", unculled);
  // Fog: linear from the fog plane to the far plane, in the fog colour.
  RwCameraSetFogDistance(camera_, 1);
  place(0, far);
  const RwV3d twice = {3, 3, 1};
  RwFrameScale(f, &twice, rwCOMBINEPOSTCONCAT);
  auto fogged = picture([&] {
    RwRenderStateSet(rwRENDERSTATEFOGENABLE, rwRenderStateValue(1));
    RwRenderStateSet(rwRENDERSTATEFOGTYPE, rwRenderStateValue(rwFOGTYPELINEAR));
    RwRenderStateSet(rwRENDERSTATEFOGCOLOR, rwRenderStateValue(s32(0xFF40C0FF)));
    RpClumpRender(clump);
    RwRenderStateSet(rwRENDERSTATEFOGENABLE, rwRenderStateValue(0));
  });
  gxtest::expect_ref("rk_fog_linear", fogged);
}

TEST_F(Draw, CameraTextureDrawsIntoASecondCamera) {
  make_checker("checker");
  rww_texture_ref tex{"checker", "", 0x1101};
  rww_clump c = rww_sample_textured_quad(&tex);
  c.geometries[0].format = 0x02 | 0x04;
  RpClump* clump = read_clump(c);
  ASSERT_NE(clump, nullptr);
  const RwV3d centre = {0.5f, 0.5f, 0};
  RwFrameTranslate(RpClumpGetFrame(clump), &centre, rwCOMBINEREPLACE);
  // The first camera draws the quad into a 32 x 32 camera texture.
  RwCamera* first = make_camera(32, 32, rwRASTERTYPECAMERATEXTURE);
  ASSERT_NE(first, nullptr);
  const RwV3d close = {1, 1, -1.5f};
  RwFrameTranslate(RwCameraGetFrame(first), &close, rwCOMBINEREPLACE);
  RwRGBA white = {255, 255, 255, 255};
  RwCameraClear(first, &white, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
  ASSERT_NE(RwCameraBeginUpdate(first), nullptr);
  RpClumpRender(clump);
  RwCameraEndUpdate(first);
  ASSERT_NE(RwConsoleCameraTextureFlush(RwCameraGetRaster(first), TRUE), nullptr);
  std::vector<u8> drawn(32 * 32 * 4);
  gx_host_read_efb(0, 0, 32, 32, drawn.data());
  // Locked, the raster holds the picture: the first tile's top-left texel is the white clear
  // colour (alpha-red pair, then green-blue pair), and every texel is the one drawn.
  const u8* texels = RwRasterLock(RwCameraGetRaster(first), 0, rwRASTERLOCKREAD);
  ASSERT_NE(texels, nullptr);
  EXPECT_EQ(texels[1], 255);
  EXPECT_EQ(texels[32], 255);
  for (u32 i = 0; i < 32 * 32; i++) {
    const u32 tile = (i / 32 / 4) * 8 + (i % 32) / 4, at = tile * 64 + (i / 32 % 4) * 8 + i % 4 * 2;
    const u8 argb[4] = {texels[at], texels[at + 1], texels[at + 32], texels[at + 33]};
    const u8 expected[4] = {drawn[i * 4 + 3], drawn[i * 4], drawn[i * 4 + 1], drawn[i * 4 + 2]};
    ASSERT_EQ(std::memcmp(argb, expected, 4), 0) << "texel " << i % 32 << ", " << i / 32;
  }
  RwRasterUnlock(RwCameraGetRaster(first));
  // The second draws that texture on a rectangle, shifted and smaller.
  auto px = picture([&] {
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, RwCameraGetRaster(first));
    RwRenderStateSet(rwRENDERSTATETEXTUREFILTER, rwRenderStateValue(rwFILTERNEAREST));
    rect(16, 8, 48, 40, 0.5f, {255, 255, 255, 255});
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
  });
  gxtest::expect_ref("rk_camera_texture", px);
  EXPECT_EQ(RwConsoleCameraTextureFlush(RwCameraGetRaster(camera_), FALSE), nullptr)
      << "a plain camera raster is not a camera texture";
  destroy_camera(first);
}

TEST_F(Draw, RasterSetFromImageWritesTheConsoleLayout) {
  // An 8 x 8 picture (four tiles) in rows longer than its pixels, with distinct texels and a
  // translucent alpha.
  constexpr s32 w = 8, h = 8, stride = 40;
  std::vector<u8> pixels(stride * h, 0xEE), packed(w * h * 4), opaque(w * h * 4);
  for (s32 y = 0; y < h; y++)
    for (s32 x = 0; x < w; x++)
      for (s32 c = 0; c < 4; c++) {
        const u8 v = u8(c == 3 ? 100 + x + y : 10 * x + 60 * c + y);
        pixels[y * stride + x * 4 + c] = v;
        packed[(y * w + x) * 4 + c] = v;
        opaque[(y * w + x) * 4 + c] = c == 3 ? 255 : v;
      }
  RwImage* image = RwImageCreate(w, h, 32);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->stride, w * 4);
  RwImageSetStride(image, stride);
  RwImageSetPixels(image, pixels.data());
  struct Case {
    s32 format;
    const std::vector<u8>* expected;
  };
  for (const Case& c : {Case{rwRASTERFORMAT8888, &packed}, Case{rwRASTERFORMAT888, &opaque}}) {
    SCOPED_TRACE(c.format);
    std::vector<u8> want;
    std::string err;
    ASSERT_TRUE(tex_encode(c.expected->data(), w, h, GX_TF_RGBA8, 1, want, &err)) << err;
    RwRaster* r = RwRasterCreate(w, h, 32, rwRASTERTYPETEXTURE | c.format);
    rasters_.push_back(r);
    ASSERT_EQ(RwRasterSetFromImage(r, image), r) << RwErrorGetMessage();
    ASSERT_EQ(r->pixelBytes, want.size());
    EXPECT_EQ(std::memcmp(r->cpPixels, want.data(), want.size()), 0);
  }
  // Refused: another size, a 16-bit raster, a raster without pixels, an image without pixels.
  RwRaster* wide = RwRasterCreate(16, 8, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
  RwRaster* shallow = RwRasterCreate(w, h, 16, rwRASTERTYPETEXTURE | rwRASTERFORMAT565);
  RwRaster* bare =
      RwRasterCreate(8, 8, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888 | rwRASTERDONTALLOCATE);
  for (RwRaster* r : {wide, shallow, bare}) {
    rasters_.push_back(r);
    EXPECT_EQ(RwRasterSetFromImage(r, image), nullptr);
  }
  RwImage* empty = RwImageCreate(16, 8, 32);
  EXPECT_EQ(RwRasterSetFromImage(wide, empty), nullptr);
  EXPECT_EQ(RwImageCreate(0, 8, 32), nullptr);
  RwImageDestroy(empty);
  RwImageDestroy(image);
}

TEST_F(Draw, RenderModeFollowsTheTelevisionFormatWhileOpen) {
  const u32 was = VIGetTvFormat();
  ASSERT_EQ(was, VI_NTSC) << "tests run on an NTSC console";
  ASSERT_NE(_RwDlRenderMode, nullptr);
  EXPECT_EQ(_RwDlRenderMode->viTVmode, VI_TVMODE(VI_NTSC, VI_INTERLACE));
  EXPECT_NE(_RwDlRenderMode, &GXNtsc480IntDf) << "the kit's copy, free to move";
  struct Case {
    u32 format, mode_format;
    u16 origin;
  };
  for (const Case& c : {Case{VI_PAL, VI_EURGB60, 30}, Case{VI_MPAL, VI_MPAL, 40}}) {
    ASSERT_TRUE(RwEngineStop());
    ASSERT_TRUE(RwEngineClose());
    EXPECT_EQ(_RwDlRenderMode, nullptr);
    vi_host_set_tv_format(c.format);
    ASSERT_TRUE(RwEngineOpen(nullptr));
    ASSERT_TRUE(RwEngineStart());
    ASSERT_NE(_RwDlRenderMode, nullptr);
    EXPECT_EQ(_RwDlRenderMode->viTVmode, VI_TVMODE(c.mode_format, VI_INTERLACE));
    EXPECT_EQ(_RwDlRenderMode->viXOrigin, c.origin);
    EXPECT_EQ(_RwDlRenderMode->fbWidth, 640);
    EXPECT_EQ(_RwDlRenderMode->efbHeight, 480);
  }
  vi_host_set_tv_format(was);
}

TEST_F(Draw, ViewVolumeDecidesWhatIsDrawn) {
  rww_clump c = rww_sample_textured_quad(nullptr);
  c.geometries[0].format = 0x02;
  c.geometries[0].texCoords.clear();
  c.geometries[0].plugins = {{0x50E, rww_mesh_body(c.geometries[0])}};
  const RwV3d where[] = {{-0.5f, 0.5f, 0}, {-0.5f, 0.5f, -10}, {-40, 0.5f, 0}, {-0.5f, 0.5f, 30}};
  for (const RwV3d& p : where) {
    RpClump* clump = read_clump(c);
    ASSERT_NE(clump, nullptr);
    RwFrameTranslate(RpClumpGetFrame(clump), &p, rwCOMBINEREPLACE);
  }
  const u32 draws = gx_host_stats().draws;
  s32 rendered = 0;
  picture([&] { rendered = RpWorldRender(world_); });
  EXPECT_EQ(rendered, 1);  // behind the camera, far to the side and past the far plane: culled
  EXPECT_EQ(RwGCGetDrawStats().atomicsCulled, 3u);
  EXPECT_EQ(RwGCGetDrawStats().atomicsRendered, 1u);
  EXPECT_GT(gx_host_stats().draws, draws);
  EXPECT_EQ(RpWorldRender(world_), 0) << "nothing is drawn outside a camera update";

  struct BoxCase {
    RwBBox box;
    RwFrustumTestResult want;
  } boxes[] = {
      {{{0.5f, 1.5f, 1}, {-0.5f, 0.5f, 0}}, rwSPHEREINSIDE},
      {{{10, 1.5f, 1}, {-0.5f, 0.5f, 0}}, rwSPHEREBOUNDARY},
      {{{-20, 1.5f, 1}, {-30, 0.5f, 0}}, rwSPHEREOUTSIDE},
      {{{1, 2, -6}, {-1, 0, -8}}, rwSPHEREOUTSIDE},  // behind
      {{{1, 2, 40}, {-1, 0, 30}}, rwSPHEREOUTSIDE},  // past the far plane
  };
  for (const BoxCase& b : boxes) EXPECT_EQ(RwCameraFrustumTestBox(camera_, &b.box), b.want);
}

// A memory stream over bytes copied into the kit's memory, starting on a multiple of 32.
struct ArenaStream {
  u8* block = nullptr;
  RwMemory mem = {};
  RwStream* s = nullptr;
  explicit ArenaStream(const std::vector<u8>& bytes) {
    block = static_cast<u8*>(RwMalloc(u32(bytes.size()) + 32));
    u8* start = reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(block) + 31) & ~uintptr_t(31));
    std::memcpy(start, bytes.data(), bytes.size());
    mem = {start, u32(bytes.size())};
    s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
  }
  ~ArenaStream() {
    if (s) RwStreamClose(s, nullptr);
    RwFree(block);
  }
};

TEST_F(Draw, NativeGeometryReadInPlaceDrawsLikeInstancedGeometry) {
  make_checker("checker");
  rww_texture_ref tex{"checker", "", 0x1101};
  rww_clump c = textured_skinned_box(&tex);
  c.geometries[0].plugins.pop_back();  // no skin: drawn as modelled
  RpClump* clump = read_clump(c);
  ASSERT_NE(clump, nullptr);
  add_light(rpLIGHTAMBIENT, {0.4f, 0.4f, 0.4f, 1});
  add_light(rpLIGHTDIRECTIONAL, {0.8f, 0.8f, 0.8f, 1}, -35, 30);
  RpGeometry* g = RpAtomicGetGeometry(first_atomic(clump));
  auto instanced = picture([&] { RpClumpRender(clump); });
  ASSERT_NE(g->repEntry, nullptr);
  // The same geometry's native data, positions in 16-bit fixed point, read in place.
  rww_stream w;
  rww_native_options o;
  o.positionFrac = 12;
  rww_native_geometry_struct(&w, c.geometries[0], o);
  ArenaStream in(w.bytes);
  ASSERT_TRUE(RwStreamFindChunk(in.s, rwID_STRUCT, nullptr, nullptr));
  RwResEntry* e = nullptr;
  ASSERT_EQ(_rpNativeRead(in.s, g, &e, g->mesh->numMeshes), g) << RwErrorGetMessage();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(RxGCResEntryHeader(e)->numArrays, 3u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(RxGCResEntryArrays(e)[0].data.get()) % 32, 0u);
  EXPECT_GE(RxGCResEntryArrays(e)[0].data.get(), in.mem.start);  // the data stays in the stream
  RwResourcesFreeResEntry(static_cast<RwResEntry*>(g->repEntry));
  EXPECT_EQ(g->repEntry, nullptr);
  g->repEntry = e;
  auto native = picture([&] { RpClumpRender(clump); });
  gxtest::expect_ref("rk_native_box", instanced);
  gxtest::expect_ref("rk_native_box", native);
}

u32 be32_at(const std::vector<u8>& b, size_t at) {
  return u32(b[at]) << 24 | u32(b[at + 1]) << 16 | u32(b[at + 2]) << 8 | b[at + 3];
}
// Where the first display list lies in a native struct chunk: the display data follows the
// header (at h, H bytes long) after padding to a multiple of 32; l is the list's header entry.
size_t list_data(const std::vector<u8>& b, size_t h, size_t l) {
  size_t pos = h + be32_at(b, h - 8);
  while (pos % 32) pos++;
  return pos + be32_at(b, l);
}

// Reads a native geometry chunk the way the art loader does, with the data left in place.
RpGeometry* read_native_geometry(RwStream* s) {
  u32 length = 0;
  if (!RwStreamFindChunk(s, rwID_GEOMETRY, nullptr, nullptr) ||
      !RwStreamFindChunk(s, rwID_STRUCT, &length, nullptr))
    return nullptr;
  s32 head[4];
  if (!RwStreamReadInt32(s, head, 16) || !(u32(head[0]) & rpGEOMETRYNATIVE)) return nullptr;
  RwStreamSkip(s, length - 16);  // the morph targets' spheres (no arrays in native geometry)
  RpGeometry* g = _rpGeometryCreateRecord(head[2], head[1], u32(head[0]));
  if (!g) return nullptr;
  RwResEntry* e = nullptr;
  if (!RwStreamFindChunk(s, rwID_MATLIST, nullptr, nullptr) ||
      !_rpMaterialListStreamRead(s, &g->matList) ||
      !_rwPluginRegistryReadDataChunks(&geometryTKList, s, g) || !g->mesh ||
      !RwStreamFindChunk(s, rwID_STRUCT, nullptr, nullptr) ||
      !_rpNativeRead(s, g, &e, g->mesh->numMeshes)) {
    RpGeometryDestroy(g);
    return nullptr;
  }
  g->repEntry = e;
  return g;
}

TEST_F(Draw, NativeGeometryChunkFromTheWriter) {
  make_checker("checker");
  rww_texture_ref tex{"checker", "", 0x1101};
  rww_clump c = rww_sample_textured_quad(&tex);
  c.geometries[0].format = 0x02 | 0x04;
  RpClump* clump = read_clump(c);
  ASSERT_NE(clump, nullptr);
  const RwV3d centre = {0.5f, 0.5f, 0};
  RwFrameTranslate(RpClumpGetFrame(clump), &centre, rwCOMBINEREPLACE);
  RpAtomic* atomic = first_atomic(clump);
  auto instanced = picture([&] { RpClumpRender(clump); });
  rww_stream w;
  rww_native_geometry_chunk(&w, c.geometries[0]);
  ArenaStream in(w.bytes);
  RpGeometry* native = read_native_geometry(in.s);
  ASSERT_NE(native, nullptr) << RwErrorGetMessage();
  EXPECT_EQ(native->mesh->meshes[0].indices, nullptr);
  RpAtomicSetGeometry(atomic, native, 0);
  RpGeometryDestroy(native);  // the atomic holds it
  auto drawn = picture([&] { RpClumpRender(clump); });
  u32 differ = 0;
  for (size_t i = 0; i < drawn.size(); i++)
    differ += std::abs(int(drawn[i]) - int(instanced[i])) > 6;
  EXPECT_EQ(differ, 0u);
  RpAtomicSetGeometry(atomic, nullptr, 0);  // before the stream's memory goes
}

TEST_F(Draw, NativeGeometryRefusesBadData) {
  rww_clump c = rww_sample_textured_quad(nullptr);
  RpClump* clump = read_clump(c);
  ASSERT_NE(clump, nullptr);
  RpGeometry* g = RpAtomicGetGeometry(first_atomic(clump));
  rww_stream w;
  rww_native_geometry_struct(&w, c.geometries[0]);
  const std::vector<u8> good = w.bytes;
  // Offsets inside the struct body: 12 header bytes, then platform, H, S, the native header.
  const size_t body = 12, header = body + 12;
  const size_t firstList = header + 12 + 8 * 3;  // after three arrays: the mesh's list entry
  struct Bad {
    const char* what;
    void (*spoil)(std::vector<u8>&, size_t, size_t);
  } bads[] = {
      {"platform", [](std::vector<u8>& b, size_t, size_t) { b[12 + 3] = 5; }},
      {"vertex count", [](std::vector<u8>& b, size_t h, size_t) { b[h + 5] = 9; }},
      {"array past the data", [](std::vector<u8>& b, size_t h, size_t) { b[h + 12] = 0x7F; }},
      {"list past the data", [](std::vector<u8>& b, size_t, size_t l) { b[l + 4] = 0x7F; }},
      {"index out of range",
       [](std::vector<u8>& b, size_t h, size_t l) { b[list_data(b, h, l) + 3] = 0x40; }},
      {"unknown command",
       [](std::vector<u8>& b, size_t h, size_t l) { b[list_data(b, h, l)] = 0x42; }},
      // The graphics layer takes at most 31; float positions take none.
      {"fractional bits", [](std::vector<u8>& b, size_t h, size_t) { b[h + 12 + 6] = 32; }},
  };
  const u32 before = permanent_blocks();
  for (const Bad& bad : bads) {
    SCOPED_TRACE(bad.what);
    std::vector<u8> bytes = good;
    bad.spoil(bytes, header, firstList);
    ArenaStream in(bytes);
    ASSERT_TRUE(RwStreamFindChunk(in.s, rwID_STRUCT, nullptr, nullptr));
    RwResEntry* e = nullptr;
    EXPECT_EQ(_rpNativeRead(in.s, g, &e, g->mesh->numMeshes), nullptr);
    EXPECT_EQ(e, nullptr);
    EXPECT_STRNE(RwErrorGetMessage(), "");
  }
  EXPECT_EQ(permanent_blocks(), before);
  ArenaStream in(good);
  ASSERT_TRUE(RwStreamFindChunk(in.s, rwID_STRUCT, nullptr, nullptr));
  RwResEntry* e = nullptr;
  EXPECT_EQ(_rpNativeRead(in.s, g, &e, g->mesh->numMeshes), g) << RwErrorGetMessage();
  RwResourcesFreeResEntry(e);
}

TEST_F(Draw, RenderCallbacksAreReplaceablePerAtomicAndPerPipeline) {
  rww_clump c = rww_sample_textured_quad(nullptr);
  c.atomics.push_back({});  // a second atomic on the same frame and geometry
  RpClump* clump = read_clump(c);
  ASSERT_NE(clump, nullptr);
  std::vector<RpAtomic*> atomics;
  RpClumpForAllAtomics(
      clump,
      [](RpAtomic* a, void* d) {
        static_cast<std::vector<RpAtomic*>*>(d)->push_back(a);
        return a;
      },
      &atomics);
  ASSERT_EQ(atomics.size(), 2u);
  EXPECT_EQ(RpAtomicGetRenderCallBack(atomics[0]), AtomicDefaultRenderCallBack);
  static int own_calls, pipe_calls;
  own_calls = pipe_calls = 0;
  RpAtomicSetRenderCallBack(atomics[1], [](RpAtomic* a) {
    own_calls++;
    return a;
  });
  RxPipeline* p = RpAtomicGetDefaultPipeline();
  ASSERT_NE(p, nullptr);
  RxGCRenderCallBack old =
      RxPipelineSetRenderCallBack(p, [](RpAtomic* a, RxGCMeshRenderContext* ctx) {
        pipe_calls++;
        EXPECT_EQ(ctx->meshHeader->numMeshes, 1);
        return _rxGCDefaultRenderCallback(a, ctx);
      });
  EXPECT_EQ(old, _rxGCDefaultRenderCallback);
  picture([&] { RpClumpRender(clump); });
  EXPECT_EQ(own_calls, 1);
  EXPECT_EQ(pipe_calls, 1);
  // Effects enabled: the material-effects pipeline, whose render callback the engine replaces.
  static int fx_calls;
  fx_calls = 0;
  RxPipeline* fx = RpMatFXGetConsolePipeline();
  ASSERT_NE(fx, nullptr);
  ASSERT_NE(fx, p);
  RxPipelineSetRenderCallBack(fx, [](RpAtomic* a, RxGCMeshRenderContext*) {
    fx_calls++;
    return a;
  });
  RpMatFXAtomicEnableEffects(atomics[0]);
  picture([&] { RpClumpRender(clump); });
  EXPECT_EQ(fx_calls, 1);
  EXPECT_EQ(pipe_calls, 1);
  RpAtomic* clone = RpAtomicClone(atomics[1]);
  EXPECT_EQ(RpAtomicGetRenderCallBack(clone), RpAtomicGetRenderCallBack(atomics[1]));
  RpAtomicDestroy(clone);
  RxPipelineSetRenderCallBack(p, old);
}

TEST_F(Draw, SkinWithMoreBonesThanItsHierarchyIsNotDrawn) {
  RpClump* clump = read_clump(rww_sample_skinned_box());
  ASSERT_NE(clump, nullptr);
  RpAtomic* atomic = first_atomic(clump);
  const s32 id = 1;
  RpHAnimHierarchy* small = RpHAnimHierarchyCreate(1, nullptr, &id, 0, 36);
  ASSERT_NE(small, nullptr);
  RpSkinAtomicSetHAnimHierarchy(atomic, small);
  const u32 draws = gx_host_stats().draws;
  picture([&] { RpClumpRender(clump); });
  EXPECT_EQ(gx_host_stats().draws, draws + 1) << "only the clear is drawn";
  EXPECT_STRNE(RwErrorGetMessage(), "");
  RpSkinAtomicSetHAnimHierarchy(atomic, nullptr);
  RpHAnimHierarchyDestroy(small);
}

TEST_F(Draw, BadCallsAreRefused) {
  RwRGBA black = {0, 0, 0, 255};
  RwIm2DVertex v[3] = {};
  EXPECT_FALSE(RwIm2DRenderPrimitive(rwPRIMTYPETRILIST, v, 3)) << "outside a camera update";
  EXPECT_EQ(RwIm3DTransform(nullptr, 3, nullptr, 0), nullptr);
  ASSERT_NE(RwCameraBeginUpdate(camera_), nullptr);
  EXPECT_EQ(RwCameraBeginUpdate(camera_), nullptr) << "one update at a time";
  EXPECT_FALSE(RwIm2DRenderPrimitive(rwPRIMTYPETRILIST, v, 2));
  EXPECT_FALSE(RwIm2DRenderPrimitive(RwPrimitiveType(9), v, 3));
  const u16 idx[3] = {0, 1, 7};
  EXPECT_FALSE(RwIm2DRenderIndexedPrimitive(rwPRIMTYPETRILIST, v, 3, idx, 3));
  RwIm3DVertex v3[3] = {};
  ASSERT_NE(RwIm3DTransform(v3, 3, nullptr, 0), nullptr);
  EXPECT_FALSE(RwIm3DRenderIndexedPrimitive(rwPRIMTYPETRILIST, idx, 3));
  EXPECT_TRUE(RwIm3DRenderPrimitive(rwPRIMTYPETRILIST));
  EXPECT_TRUE(RwIm3DEnd());
  EXPECT_EQ(RwCameraEndUpdate(nullptr), nullptr);
  EXPECT_NE(RwCameraEndUpdate(camera_), nullptr);
  struct {
    RwRenderState state;
    s32 value;
  } bad[] = {
      {RwRenderState(99), 1},           {rwRENDERSTATESRCBLEND, 0}, {rwRENDERSTATEDESTBLEND, 12},
      {rwRENDERSTATECULLMODE, 4},       {rwRENDERSTATEFOGTYPE, 0},  {rwRENDERSTATETEXTUREFILTER, 7},
      {rwRENDERSTATETEXTUREADDRESS, 5},
  };
  for (const auto& b : bad)
    EXPECT_FALSE(RwRenderStateSet(b.state, rwRenderStateValue(b.value))) << b.state;
  u32 src = 0;
  ASSERT_TRUE(RwRenderStateGet(rwRENDERSTATESRCBLEND, &src));
  EXPECT_EQ(src, u32(rwBLENDSRCALPHA)) << "a refused value changes nothing";
  const RwV2d flat = {0, 0.5f};
  RwCameraSetViewWindow(camera_, &flat);
  EXPECT_EQ(RwCameraBeginUpdate(camera_), nullptr) << "an empty view window";
  EXPECT_NE(RwCameraClear(camera_, &black, rwCAMERACLEARIMAGE), nullptr);
}

TEST_F(Draw, ShowRasterPutsThePictureOnTheScreen) {
  VIConfigure(&GXNtsc480IntDf);
  VISetBlack(FALSE);
  RwRGBA green = {0, 200, 0, 255};
  RwCameraClear(camera_, &green, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
  const VIHostStats before = vi_host_stats();
  ASSERT_NE(RwCameraShowRaster(camera_, nullptr, rwRASTERFLIPWAITVSYNC), nullptr);
  const VIHostStats after = vi_host_stats();
  EXPECT_EQ(after.retraces, before.retraces + 1);
  std::vector<u8> shown(640 * 528 * 4);
  u32 w = 0, h = 0;
  ASSERT_TRUE(vi_host_read_shown(shown.data(), u32(shown.size()), &w, &h));
  // The camera's 64 x 64 picture is somewhere on the 640-pixel-wide screen (the television's
  // picture offset moves it), the rest is black.
  u32 green_pixels = 0;
  for (u32 i = 0; i < w * h; i++) green_pixels += shown[i * 4] == 0 && shown[i * 4 + 1] == 200;
  EXPECT_EQ(w, 640u);
  EXPECT_GE(green_pixels, 60u * 60u);
  EXPECT_LE(green_pixels, kSide * kSide);
  void *x0 = nullptr, *x1 = nullptr;
  RwConsoleGetXFBs(&x0, &x1);
  EXPECT_NE(x0, x1);
  EXPECT_TRUE(VIGetCurrentFrameBuffer() == x0 || VIGetCurrentFrameBuffer() == x1);
}

}  // namespace
