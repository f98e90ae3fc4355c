// pipes_draw_test.cpp -- the material pipelines drawn in the headless context: the alpha map's
// green channel as alpha, the two passes of the specular skin pipeline, dual-texture materials in
// one draw, hidden and double-sided materials in every path, per-material depth offsets, limb
// matrices, the lights of the specular skin pipeline and the object set-up's colours.

#include "scene/obj/rv_obj.h"
#include "tests/scene/pipes/pipes_fixture.h"

namespace {

constexpr RwRGBA BACKGROUND = {20, 20, 60, 255};

// Mixes a over BACKGROUND by alpha a8.
u8 over(u8 c, u8 bg, u32 a8) { return u8(bg + (int(c) - int(bg)) * int(a8) / 255); }

// An 8 x 8 alpha map of four column pairs whose green is 0, 85, 170 and 255 (red, blue and its
// own alpha say nothing); left to right in texture space.
RwRGBA alpha_columns(u32 x, u32 y) { return {u8(40 * y), u8(85 * (x / 2)), u8(255 - 30 * y), 255}; }

class PipesDraw : public PipesTest {
 public:
  // The fighters' set-up of the atomic: the specular skin pipeline, the fighters' light and the
  // Phong texture its materials' specular values pick, a stand-in sub-object with a limb block.
  rvsobj* fighter(RpClump* c, const RwRGBAReal& light_colour = {0.6f, 0.6f, 0.6f, 1}) {
    if (!specular_light) specular_light = light(rpLIGHTDIRECTIONAL, light_colour);
    RpAtomic* a = atomic(c);
    rvsobj* sobj = block<rvsobj>();
    RpAtomicGetRvsobjData(a)->sobj = sobj;
    specskin_atomic_setup(a);
    if (sobj->limbs) blocks_.push_back(sobj->limbs.get());
    return sobj;
  }

 protected:
  static void specular(RpMaterial* m, f32 value, f32 coefficient) {
    RpMaterialGetSpecularData(m)->value = value;
    m->surfaceProps.specular = coefficient;
  }
};

TEST_F(PipesDraw, TheAlphaMapsGreenMultipliesAlpha) {
  RwTexture* base = plain_texture("base", {200, 160, 40, 255});
  RwTexture* alpha_map = texture("alpha", 8, 8, alpha_columns);
  light(rpLIGHTAMBIENT, {1, 1, 1, 1});
  // Left: lit by the ambient light alone (the alpha stage is stage 1); right: prelit and lit by
  // the ambient light (two colour stages, the alpha stage is stage 2).
  TestModel lit;
  lit.format |= 0x04;
  lit.quads = {{0.1f, -0.8f, 1.1f, 0.8f, 0}};
  TestModel prelit = lit;
  prelit.format |= 0x08;
  prelit.quads = {{-1.1f, -0.8f, -0.1f, 0.8f, 0}};
  std::vector<RpClump*> clumps = {model(lit), model(prelit)};
  for (RpClump* c : clumps) {
    RpMaterialSetTexture(material(c, 0), base);
    RpMaterialSetAlphaPassTexture(material(c, 0), alpha_map);
    RpAtomicSetPipeline(atomic(c), RpAtomicGetDefaultPipeline());
  }
  RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, rwRenderStateValue(1));
  auto px = picture([&] {
    for (RpClump* c : clumps) RpClumpRender(c);
  });
  gxtest::expect_ref("pipes_alpha_map", px);
  for (f32 x0 : {0.1f, -1.1f}) {
    SCOPED_TRACE(x0);
    // Texture u runs from the quad's x0 (picture right) to x1.
    for (u32 column = 0; column < 4; ++column) {
      const u32 a8 = 85 * column;
      EXPECT_RGB(pixel(px, x0 + 0.125f + 0.25f * f32(column), 0), over(200, 20, a8),
                 over(160, 20, a8), over(40, 60, a8));
    }
  }
}

TEST_F(PipesDraw, TheSpecularSkinsFirstPassMasksTheHighlightAndItsSecondIsTranslucent) {
  TestModel m;
  m.format |= 0x04;
  m.materials = {rww_material{}, rww_material{}};
  // Normals lean outwards, so that the highlight is a spot at each quad's centre.
  m.quads = {{0.05f, -0.9f, 1.05f, 0.9f, 0, 0, 0.6f}, {-1.05f, -0.9f, -0.05f, 0.9f, 0, 1, 0.6f}};
  RpClump* c = model(m);
  RwTexture* base = plain_texture("base", {60, 120, 200, 255});
  RwTexture* mask = texture("mask", 8, 8, [](u32 x, u32) {
    return RwRGBA{0, u8(x < 4 ? 255 : 0), 0, 255};
  });
  for (s32 i = 0; i < 2; ++i) {
    RpMaterial* mat = material(c, i);
    RpMaterialSetTexture(mat, base);
    RpMaterialSetAlphaPassTexture(mat, mask);
    specular(mat, 20, 0.5f);
  }
  RpMaterialGetRvmaterialData(material(c, 1))->id = RVMATERIAL_DRAW_LAST;
  fighter(c);
  auto px = picture_of(c);
  gxtest::expect_ref("pipes_specskin_passes", px);
  // The highlight is added only where the map is green (u below 0.5, the right half of each quad
  // in the picture).
  const u8* masked = pixel(px, 0.55f + 0.1f, 0);
  const u8* shining = pixel(px, 0.55f - 0.1f, 0);
  EXPECT_GT(int(shining[0]) - int(masked[0]), 60);
  // Lit at the vertices, whose normals lean: 0.6 x 0.737 of the base colour.
  EXPECT_RGB(masked, 27, 53, 88);
  // Drawn last, the same quad shows the lit surface with its highlight there, the background
  // elsewhere.
  RpMaterialGetRvmaterialData(material(c, 0))->id = RVMATERIAL_DRAW_LAST;
  auto last = picture_of(c);
  EXPECT_RGB(pixel(last, 0.55f - 0.1f, 0), shining[0], shining[1], shining[2]);
  EXPECT_RGB(pixel(last, 0.55f + 0.1f, 0), BACKGROUND.red, BACKGROUND.green, BACKGROUND.blue);
}

TEST_F(PipesDraw, ADualMaterialShowsTheBaseAtDualAlpha0AndTheSecondTextureAt255) {
  RwTexture* base = plain_texture("base", {40, 90, 210, 255});
  // The second texture: magenta and transparent on the left half of texture space, green and
  // opaque on the right.
  RwTexture* second = texture(
      "second", 8, 8,
      [](u32 x, u32) {
        return x < 4 ? RwRGBA{250, 0, 250, 0} : RwRGBA{30, 220, 40, 255};
      },
      true);
  light(rpLIGHTAMBIENT, {1, 1, 1, 1});
  // Left: one coordinate set; right: a second set that mirrors u.
  TestModel one;
  one.format |= 0x04;
  one.quads = {{0.05f, -0.9f, 1.05f, 0.9f, 0}};
  TestModel two = one;
  two.format |= 0x80;
  two.second_uv_flipped = true;
  two.quads = {{-1.05f, -0.9f, -0.05f, 0.9f, 0}};
  std::vector<RpClump*> clumps = {model(one), model(two)};
  for (RpClump* c : clumps) {
    RpMaterial* m = material(c, 0);
    RpMaterialSetTexture(m, base);
    RpMatFXMaterialSetEffects(m, rpMATFXEFFECTDUAL);
    RpMatFXMaterialSetupDualTexture(m, second, rwBLENDSRCALPHA, rwBLENDINVSRCALPHA);
    RpMatFXAtomicEnableEffects(atomic(c));
  }
  auto px = picture([&] {
    for (RpClump* c : clumps) RpClumpRender(c);
  });
  gxtest::expect_ref("pipes_dual", px);
  // One set: u = 0 at the quad's x0 (the right of its picture), where the second texture is clear.
  EXPECT_RGB(pixel(px, 0.05f + 0.1f, 0.1f), 40, 90, 210);
  EXPECT_RGB(pixel(px, 1.05f - 0.1f, 0.1f), 30, 220, 40);
  // Two sets: the second texture reads the mirrored set.
  EXPECT_RGB(pixel(px, -1.05f + 0.1f, 0.1f), 30, 220, 40);
  EXPECT_RGB(pixel(px, -0.05f - 0.1f, 0.1f), 40, 90, 210);
}

TEST_F(PipesDraw, UvTransformsMoveTheBaseAndTheSecondTexture) {
  // Halves of texture space: the base red then blue, the second texture clear then green.
  RwTexture* base = texture("base", 8, 8, [](u32 x, u32) {
    return x < 4 ? RwRGBA{220, 30, 30, 255} : RwRGBA{30, 30, 220, 255};
  });
  RwTexture* second = texture(
      "second", 8, 8,
      [](u32 x, u32) {
        return x < 4 ? RwRGBA{0, 0, 0, 0} : RwRGBA{30, 220, 40, 255};
      },
      true);
  light(rpLIGHTAMBIENT, {1, 1, 1, 1});
  TestModel m;
  m.format |= 0x04;
  m.quads = {{-1, -1, 1, 1, 0}};
  RpClump* c = model(m);
  RpMaterial* mat = material(c, 0);
  RpMaterialSetTexture(mat, base);
  RpMatFXAtomicEnableEffects(atomic(c));
  // Where u = 0.25 shows (u runs from x0 = -1).
  std::vector<u8> px;
  auto at_quarter = [&] {
    px = picture_of(c);
    return pixel(px, -0.5f, 0);
  };
  RwMatrix half;
  RwMatrixSetIdentity(&half);
  half.pos.x = 0.5f;
  RpMatFXMaterialSetEffects(mat, rpMATFXEFFECTUVTRANSFORM);
  EXPECT_RGB(at_quarter(), 220, 30, 30);
  RpMatFXMaterialSetUVTransformMatrices(mat, &half, nullptr);
  EXPECT_RGB(at_quarter(), 30, 30, 220);

  RpMatFXMaterialSetEffects(mat, rpMATFXEFFECTDUALUVTRANSFORM);
  RpMatFXMaterialSetupDualTexture(mat, second, rwBLENDSRCALPHA, rwBLENDINVSRCALPHA);
  RpMatFXMaterialSetUVTransformMatrices(mat, nullptr, nullptr);
  EXPECT_RGB(at_quarter(), 220, 30, 30);
  RpMatFXMaterialSetUVTransformMatrices(mat, nullptr, &half);
  EXPECT_RGB(at_quarter(), 30, 220, 40);
}

TEST_F(PipesDraw, HiddenMaterialsDrawNothingInAnyPath) {
  light(rpLIGHTAMBIENT, {1, 1, 1, 1});
  const auto empty = picture([] {});
  const struct {
    const char* path;
    void (*setup)(PipesDraw* t, RpClump* c);
  } paths[] = {
      {"default", [](PipesDraw*,
                     RpClump* c) { RpAtomicSetPipeline(atomic(c), RpAtomicGetDefaultPipeline()); }},
      {"skinned",
       [](PipesDraw*, RpClump* c) { RpAtomicSetPipeline(atomic(c), RpSkinGetConsolePipeline(1)); }},
      {"specular skin", [](PipesDraw* t, RpClump* c) { t->fighter(c); }},
      {"material effects", [](PipesDraw*, RpClump* c) { RpMatFXAtomicEnableEffects(atomic(c)); }},
      {"dual",
       [](PipesDraw*, RpClump* c) {
         RpMatFXMaterialSetEffects(material(c, 0), rpMATFXEFFECTDUAL);
         RpMatFXAtomicEnableEffects(atomic(c));
       }},
  };
  for (const auto& p : paths) {
    SCOPED_TRACE(p.path);
    TestModel m;
    m.format |= 0x04;
    m.quads = {{-1, -1, 1, 1, 0}};
    RpClump* c = model(m);
    RpMaterialSetTexture(material(c, 0), plain_texture(p.path, {255, 255, 255, 255}));
    p.setup(this, c);
    RpMaterialGetSpecularData(material(c, 0))->flags |= SPECULAR_HIDDEN;
    EXPECT_EQ(picture_of(c), empty);
    RpMaterialGetSpecularData(material(c, 0))->flags &= u8(~SPECULAR_HIDDEN);
    EXPECT_NE(picture_of(c), empty);
    RpWorldRemoveClump(world_, c);
  }
}

TEST_F(PipesDraw, DoubleSidedMaterialsShowBothFacesAndLeaveTheCullModeAsItWas) {
  light(rpLIGHTAMBIENT, {1, 1, 1, 1});
  for (bool effects : {false, true}) {
    SCOPED_TRACE(effects ? "material effects" : "default");
    // Two quads turned away from the camera: the left one double-sided.
    TestModel m;
    m.materials = {rww_material{}, rww_material{}};
    m.quads = {{0.1f, -0.5f, 1, 0.5f, 0, 0, 0, true}, {-1, -0.5f, -0.1f, 0.5f, 0, 1, 0, true}};
    RpClump* c = model(m);
    RpMaterialGetSpecularData(material(c, 0))->flags |= SPECULAR_DOUBLE_SIDED;
    if (effects)
      RpMatFXAtomicEnableEffects(atomic(c));
    else
      RpAtomicSetPipeline(atomic(c), RpAtomicGetDefaultPipeline());
    u32 cull = 0;
    auto px = picture([&] {
      RwRenderStateSet(rwRENDERSTATECULLMODE, rwRenderStateValue(rwCULLMODECULLBACK));
      RpClumpRender(c);
      RwRenderStateGet(rwRENDERSTATECULLMODE, &cull);
    });
    EXPECT_EQ(cull, u32(rwCULLMODECULLBACK));
    EXPECT_RGB(pixel(px, 0.5f, 0), 255, 255, 255);
    EXPECT_RGB(pixel(px, -0.5f, 0), BACKGROUND.red, BACKGROUND.green, BACKGROUND.blue);
    RpWorldRemoveClump(world_, c);
  }
}

TEST_F(PipesDraw, TheSpecularSkinDrawsDoubleSidedMaterialsFromBehind) {
  TestModel m;
  m.materials = {rww_material{}, rww_material{}};
  m.quads = {{0.1f, -0.5f, 1, 0.5f, 0, 0, 0, true}, {-1, -0.5f, -0.1f, 0.5f, 0, 1, 0, true}};
  RpClump* c = model(m);
  fighter(c);
  RpMaterialGetSpecularData(material(c, 0))->flags |= SPECULAR_DOUBLE_SIDED;
  auto px = picture_of(c);
  EXPECT_NE(pixel(px, 0.5f, 0)[0], BACKGROUND.red);
  EXPECT_RGB(pixel(px, -0.5f, 0), BACKGROUND.red, BACKGROUND.green, BACKGROUND.blue);
}

TEST_F(PipesDraw, MaterialDepthOffsetsMoveTheDepthRangeAndTheAtomicEndsWithItsOwn) {
  // A red quad in front; behind it a green one biased 0.5 nearer (seen through it on the left),
  // a blue one without bias (hidden on the right) and a grey one biased again, last.
  TestModel m;
  m.materials = {rww_material{}, rww_material{}, rww_material{}, rww_material{}};
  m.materials[0].rgba[1] = m.materials[0].rgba[2] = 0;
  m.materials[1].rgba[0] = m.materials[1].rgba[2] = 0;
  m.materials[2].rgba[0] = m.materials[2].rgba[1] = 0;
  for (int i = 0; i < 3; ++i) m.materials[3].rgba[i] = 128;
  m.format |= 0x40;  // the material colours
  m.quads = {{-0.6f, -0.6f, 0.6f, 0.6f, 0, 0},
             {0.2f, -0.3f, 1.0f, 0.3f, 0.3f, 1},
             {-1.0f, -0.3f, -0.2f, 0.3f, 0.3f, 2},
             {-0.3f, 0.65f, 0.3f, 1.0f, 0.3f, 3}};
  RpClump* c = model(m);
  fighter(c);
  light(rpLIGHTAMBIENT, {1, 1, 1, 1});
  for (s32 i : {1, 3}) RpMaterialGetSpecularData(material(c, i))->zbias = 0.5f;
  f32 before[6], after[6];
  auto px = picture([&] {
    GXGetViewportv(before);
    RpClumpRender(c);
    GXGetViewportv(after);
  });
  EXPECT_RGB(pixel(px, 0.4f, 0), 0, 255, 0);
  EXPECT_RGB(pixel(px, -0.4f, 0), 255, 0, 0);
  EXPECT_RGB(pixel(px, 0, 0.8f), 128, 128, 128);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(after[i], before[i]) << i;
  EXPECT_FLOAT_EQ(z_dist, 2.5f);
  EXPECT_FLOAT_EQ(z_scale, 0.5f * 20.0f / 19.5f);
  EXPECT_FLOAT_EQ(base_z_buff, z_scale / 2.5f);
  EXPECT_FLOAT_EQ(lastZOffset, z_scale / 3.0f - base_z_buff);
}

TEST_F(PipesDraw, MeshesOfSeveredLimbsDrawWithTheirLimbMatrix) {
  // Left quad on the body (material id 0), right quad bound to limb 1 (id 20 with bit 10).
  auto make = [&](s32 weights) {
    TestModel m;
    m.materials = {rww_material{}, rww_material{}};
    m.skin_weights = weights;
    m.quads = {{-1, -0.3f, -0.2f, 0.3f, 0, 0}, {0.2f, -0.3f, 1, 0.3f, 0, 1}};
    RpClump* c = model(m);
    RpMaterialGetRvmaterialData(material(c, 1))->id = 0x400 | 20;
    light(rpLIGHTAMBIENT, {1, 1, 1, 1});
    return c;
  };
  auto shows = [&](const std::vector<u8>& px, f32 x, f32 y) {
    return pixel(px, x, y)[0] != BACKGROUND.red;
  };
  RpClump* c = make(2);
  rvsobj* sobj = fighter(c);
  ASSERT_NE(sobj->limbs, nullptr);
  limbset* limbs = sobj->limbs.get();
  EXPECT_EQ(limbs->severed_mask, 0u);
  EXPECT_EQ(limbs->skin[14].flags, rwMATRIXTYPEORTHONORMAL | rwMATRIXINTERNALIDENTITY);
  // Limb 1 moved up by 0.6: only a severed limb follows it.
  limbs->limb[1].pos.y = 0.6f;
  auto whole = picture_of(c);
  EXPECT_TRUE(shows(whole, 0.6f, 0) && !shows(whole, 0.6f, 0.6f));
  limbs->severed_mask = 1u << 1;
  auto severed = picture_of(c);
  EXPECT_TRUE(!shows(severed, 0.6f, 0) && shows(severed, 0.6f, 0.6f));
  EXPECT_TRUE(shows(severed, -0.6f, 0));  // the body stays
  // Limb numbers without a matrix in the block never count as severed.
  RpMaterialGetRvmaterialData(material(c, 1))->id = 310;
  limbs->severed_mask = 1u << 30;
  EXPECT_TRUE(shows(picture_of(c), 0.6f, 0));
  RpWorldRemoveClump(world_, c);

  // A skin of one weight per vertex ignores the limb block.
  RpClump* single = make(1);
  limbset* single_limbs = fighter(single)->limbs.get();
  single_limbs->limb[1].pos.y = 0.6f;
  single_limbs->severed_mask = 1u << 1;
  EXPECT_TRUE(shows(picture_of(single), 0.6f, 0));
  RpWorldRemoveClump(world_, single);

  // Without memory for a limb block every mesh draws with the atomic's matrix.
  RpClump* no_block = make(2);
  refused_size = sizeof(limbset);
  EXPECT_EQ(fighter(no_block)->limbs, nullptr);
  refused_size = 0;
  auto px = picture_of(no_block);
  EXPECT_TRUE(shows(px, 0.6f, 0) && shows(px, -0.6f, 0));
}

TEST_F(PipesDraw, TheStrongestPointLightDimsTheDirectionalLights) {
  // A white quad lit by a directional light of 0.8 from the camera's side; black point lights
  // only weigh on it.
  const struct {
    const char* what;
    std::vector<f32> distances;  // of point lights of radius 5 from the quad's origin
    u8 level;
  } cases[] = {
      {"no point light", {}, 204}, {"weight 0.8", {1}, 102},
      {"out of range", {6}, 204},  {"weights 0.3 and 0.8", {3.5f, 1}, 102},
      {"weight 0.3", {3.5f}, 142},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    TestModel m;
    m.quads = {{-1, -1, 1, 1, 0}};
    RpClump* c = model(m);
    fighter(c, {0.8f, 0.8f, 0.8f, 1});
    std::vector<RpLight*> points;
    for (f32 d : k.distances) {
      points.push_back(light(rpLIGHTPOINT, {0, 0, 0, 1}, 0, 0, {d, 0, 0}));
      RpLightSetRadius(points.back(), 5);
    }
    auto px = picture_of(c);
    EXPECT_RGB(pixel(px, 0, 0), k.level, k.level, k.level);
    for (RpLight* l : points) RpWorldRemoveLight(world_, l);
    RpWorldRemoveClump(world_, c);
  }
}

TEST_F(PipesDraw, TheObjectSetupLightsUntexturedUnlitAtomicsByTheWorldAmbient) {
  // Only an ambient light: the ambient colour times the ambient coefficient, times the material
  // colour when the geometry modulates.
  light(rpLIGHTAMBIENT, {0.6f, 0.4f, 0.2f, 1});
  for (bool modulate : {false, true}) {
    SCOPED_TRACE(modulate);
    TestModel m;
    if (modulate) m.format |= 0x40;
    m.materials[0].rgba[1] = 128;
    m.materials[0].rgba[2] = 0;
    m.materials[0].surface[0] = 0.5f;
    m.quads = {{-1, -1, 1, 1, 0}};
    RpClump* c = model(m);
    RpAtomicSetPipeline(atomic(c), RpAtomicGetDefaultPipeline());
    auto px = picture_of(c);
    if (modulate)
      EXPECT_RGB(pixel(px, 0, 0), 76, 25, 0);
    else
      EXPECT_RGB(pixel(px, 0, 0), 76, 51, 25);
    RpWorldRemoveClump(world_, c);
  }
}

// The highlight stage of the default pipeline must not take the colour register that the
// two-stage object set-up multiplies the lit colour by.
TEST_F(PipesDraw, AHighlightKeepsTheBaseColourOfPrelitTexturedGeometry) {
  light(rpLIGHTAMBIENT, {0.3f, 0.3f, 0.3f, 1});
  RpLight* highlight = light(rpLIGHTDIRECTIONAL, {1, 1, 1, 1}, 0, 0, {0, 0, 0}, false);
  TestModel m;
  m.format |= 0x04 | 0x08;
  m.prelit[0] = 120;
  m.quads = {{-1, -1, 1, 1, 0}};
  RpClump* c = model(m);
  RpMaterial* mat = material(c, 0);
  RpMaterialSetTexture(mat, plain_texture("base", {250, 250, 250, 255}));
  RpAtomicSetPipeline(atomic(c), RpAtomicGetDefaultPipeline());
  auto plain = picture_of(c);
  // A highlight that the flat quad's normal does not catch (the Phong texture's dark rim).
  SpecularMaterialData* d = RpMaterialGetSpecularData(mat);
  d->value = 20;
  d->color = {64, 255, 64, 255};
  d->light = highlight;
  d->cameraFrame = RpLightGetFrame(highlight);
  d->reflection = PhongTextures[2];
  mat->surfaceProps.specular = 0.5f;
  RpGeometryGetSpecularData(RpAtomicGetGeometry(atomic(c)))->specularMaterial = 0;
  const RwV3d y = {0, 1, 0};
  RwFrameRotate(RpLightGetFrame(highlight), &y, 90, rwCOMBINEREPLACE);
  auto lit = picture_of(c);
  EXPECT_RGB(pixel(lit, 0, 0), pixel(plain, 0, 0)[0], pixel(plain, 0, 0)[1], pixel(plain, 0, 0)[2]);
}

}  // namespace
