// art_specular_test.cpp -- the specular set-up of loaded models: Phong texture thresholds, the
// highlight colour's floor, coefficients, the lights of the two forms, the flags and values taken
// from the Rvmaterial chunk, and the reflection-texture swaps.

#include "renderkit/rpmatfx.h"
#include "tests/scene/art/art_fixture.h"

namespace {

// Lambdas without captures serve as the art services, so the objects they return live at namespace
// scope and are made afresh for each test.
RpLight* fighter_light = nullptr;
RpLight* bgnd_light = nullptr;
RwFrame* camera = nullptr;
int defaults_made = 0;

// Supplies the lights and camera frame that the specular set-up asks for. The base is set up first
// and torn down last, so these objects exist only within its lifetime.
class ArtSpecular : public ArtTest {
 protected:
  void SetUp() override {
    ArtTest::SetUp();
    fighter_light = RpLightCreate(rpLIGHTDIRECTIONAL);
    bgnd_light = RpLightCreate(rpLIGHTDIRECTIONAL);
    camera = RwFrameCreate();
    defaults_made = 0;
    art_services.get_specular_light = [] { return fighter_light; };
    // The background getter reports no light, which forces the set-up to ask for a default one;
    // defaults_made counts those requests.
    art_services.get_bgnd_specular_light = [] { return static_cast<RpLight*>(nullptr); };
    art_services.create_default_bgnd_specular_light = [] {
      ++defaults_made;
      return bgnd_light;
    };
    art_services.game_camera_frame = [] { return camera; };
  }
  void TearDown() override {
    RpLightDestroy(fighter_light);
    RpLightDestroy(bgnd_light);
    RwFrameDestroy(camera);
    ArtTest::TearDown();
  }
};

// Gives a material with specular values but no light or reflection texture, as it is before
// set-up. The caller destroys it.
RpMaterial* material(f32 value, RwRGBA color = {255, 255, 255, 255}) {
  RpMaterial* m = RpMaterialCreate();
  RpMaterialGetSpecularData(m)->value = value;
  RpMaterialGetSpecularData(m)->color = color;
  return m;
}

TEST_F(ArtSpecular, ThePhongTextureFollowsTheThresholds) {
  // The limits belong to the upper range: 17.49 still takes texture 0 and 17.5 takes 1, then 32.49
  // takes 1 and 32.5 takes 2.
  const struct {
    f32 value;
    s32 texture;
  } cases[] = {{0, 0}, {10, 0}, {17.49f, 0}, {17.5f, 1}, {32.49f, 1}, {32.5f, 2}, {100, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    RpMaterial* m = material(c.value);
    // Ambient, specular and diffuse, in that order. Set-up must replace 2 and 3 by 1 and keep the
    // 0.5, except that a value of 0 also makes specular 0.
    m->surfaceProps = {2.0f, 0.5f, 3.0f};
    ASSERT_EQ(specskin_material_setup(m, 0), m);
    const SpecularMaterialData* d = RpMaterialGetSpecularData(m);
    EXPECT_EQ(d->reflection.get(), PhongTextures[c.texture]);
    EXPECT_EQ(d->light.get(), fighter_light);
    EXPECT_EQ(d->cameraFrame.get(), camera);
    EXPECT_EQ(m->surfaceProps.ambient, 1.0f);
    EXPECT_EQ(m->surfaceProps.diffuse, 1.0f);
    EXPECT_EQ(m->surfaceProps.specular, c.value == 0 ? 0.0f : 0.5f);
    // Form 0 gives the material the UV transform effect; form 1, in the next test, leaves it
    // without one.
    EXPECT_EQ(RpMatFXMaterialGetEffects(m), rpMATFXEFFECTUVTRANSFORM);
    RpMaterialDestroy(m);
  }
}

TEST_F(ArtSpecular, HighlightColoursAreRaisedToAtLeast64) {
  // Red 10 and blue 30 are below the floor and green 200 is above it. Alpha 7 is below too, but
  // the floor does not apply to it.
  RpMaterial* m = material(20, {10, 200, 30, 7});
  ASSERT_EQ(specskin_material_setup(m, 1), m);
  const RwRGBA c = RpMaterialGetSpecularData(m)->color;
  EXPECT_EQ(c.red, 64);
  EXPECT_EQ(c.green, 200);
  EXPECT_EQ(c.blue, 64);
  EXPECT_EQ(c.alpha, 7);
  // The background form takes the background's light, made by default when there is none.
  EXPECT_EQ(RpMaterialGetSpecularData(m)->light.get(), bgnd_light);
  EXPECT_EQ(defaults_made, 1);
  EXPECT_EQ(RpMatFXMaterialGetEffects(m), rpMATFXEFFECTNULL);
  RpMaterialDestroy(m);
}

TEST_F(ArtSpecular, WithoutALightNothingChanges) {
  // A missing service counts the same as having no light.
  art_services.get_specular_light = nullptr;
  RpMaterial* m = material(20, {10, 10, 10, 10});
  EXPECT_EQ(specskin_material_setup(m, 0), nullptr);
  const SpecularMaterialData* d = RpMaterialGetSpecularData(m);
  EXPECT_EQ(d->light.get(), nullptr);
  EXPECT_EQ(d->reflection.get(), nullptr);
  // The colour would have been raised to 64, so 10 shows that the light is looked for before
  // anything is written.
  EXPECT_EQ(d->color.red, 10);
  RpMaterialDestroy(m);
}

// The body of a version-5 Rvmaterial chunk.
std::vector<u8> rvmaterial(u32 id, f32 value, u32 bytes, f32 zbias) {
  // Floats are stored as their bit patterns. The bytes argument is the colour, red first:
  // 0x0AC81EFF is red 10, green 200, blue 30, alpha 255.
  return be_words({5, id, f32_bits(value), bytes, f32_bits(5), f32_bits(zbias), 0});
}

TEST_F(ArtSpecular, LoadedModelsTakeTheirSpecularDataFromTheirMaterialChunks) {
  rww_clump quad = rww_sample_textured_quad(nullptr);
  quad.geometries[0].materials.push_back({});
  // The two materials differ in value: 20 gets the set-up at load, while 0 means no highlight and
  // only the chunk's data is stored.
  quad.geometries[0].materials[0].plugins = {
      {rwID_RVMATERIALPLUGIN, rvmaterial(0x88000001, 20, 0x0AC81EFF, 0.5f)}};
  quad.geometries[0].materials[1].plugins = {
      {rwID_RVMATERIALPLUGIN, rvmaterial(0x60000002, 0, 0x01020304, 0)}};
  rww_clump box = rww_sample_skinned_box();
  box.geometries[0].materials[0].plugins = {
      {rwID_RVMATERIALPLUGIN, rvmaterial(0, 40, 0xFFFFFFFF, 0)}};
  sec_file file;
  file.items = {sec_model_item("quad", 0, -1, quad), sec_model_item("box", 0, -1, box)};
  load(FIGHTINGART, file);

  rvobj* obj = load_named_model_from_slot(FIGHTINGART, "quad", 1, 0);
  ASSERT_NE(obj, nullptr);
  RpGeometry* g = nullptr;
  RpClumpForAllAtomics(
      obj->clump[0],
      [](RpAtomic* a, void* out) {
        *static_cast<RpGeometry**>(out) = RpAtomicGetGeometry(a);
        return a;
      },
      &g);
  const SpecularMaterialData* shiny = RpMaterialGetSpecularData(RpGeometryGetMaterial(g, 0));
  EXPECT_EQ(shiny->value, 20.0f);
  EXPECT_EQ(shiny->zbias, 0.5f);
  // The flags come from the top bits of the chunk's id word, here 0x88000001; the second
  // material's 0x60000002 gives a different pair.
  EXPECT_EQ(shiny->flags, SPECULAR_NO_INNER_PASS | SPECULAR_DOUBLE_SIDED);
  EXPECT_EQ(shiny->color.red, 64);  // set up: (10, 200, 30) raised
  EXPECT_EQ(shiny->color.green, 200);
  // The background's light shows that the loader uses the background form of the set-up for
  // unskinned models.
  EXPECT_EQ(shiny->light.get(), bgnd_light);
  EXPECT_EQ(shiny->reflection.get(), PhongTextures[1]);
  const SpecularMaterialData* dull = RpMaterialGetSpecularData(RpGeometryGetMaterial(g, 1));
  EXPECT_EQ(dull->flags, SPECULAR_DRAW_LAST | SPECULAR_RESET_SWAPS);
  // The red byte of 0x01020304 is kept as it was read, since the floor of 64 belongs to the
  // set-up.
  EXPECT_EQ(dull->color.red, 1);  // not set up
  EXPECT_EQ(dull->light.get(), nullptr);
  // This is a material index, so 0 names the first material, the shiny one.
  EXPECT_EQ(RpGeometryGetSpecularData(g)->specularMaterial, 0);

  // A skinned model keeps its values for the skin pipeline's set-up.
  rvobj* skinned = load_named_model_from_slot(FIGHTINGART, "box", 2, 0);
  ASSERT_NE(skinned, nullptr);
  RpClumpForAllAtomics(
      skinned->clump[0],
      [](RpAtomic* a, void*) {
        RpGeometry* geometry = RpAtomicGetGeometry(a);
        const SpecularMaterialData* d =
            RpMaterialGetSpecularData(RpGeometryGetMaterial(geometry, 0));
        EXPECT_EQ(d->value, 40.0f);
        // A value of 40 would get a light in an unskinned model, so null here means that the
        // set-up was left out for the skin.
        EXPECT_EQ(d->light.get(), nullptr);
        EXPECT_EQ(RpGeometryGetSpecularData(geometry)->specularMaterial, 0);
        return a;
      },
      nullptr);
  destroy_rvobj(obj);
  destroy_rvobj(skinned);
}

TEST_F(ArtSpecular, ReflectionTexturesSwapAndRestore) {
  RpMaterial* lit = material(20);
  RpMaterial* unlit = material(20);
  ASSERT_EQ(specskin_material_setup(lit, 0), lit);
  // Assigned after the set-up, which would overwrite ambient and diffuse. Three different values
  // show that each one is restored to its own place.
  lit->surfaceProps = {0.25f, 0.5f, 0.75f};
  // A value of 20 gave the material texture 1, so texture 2 makes the swap visible.
  RwTexture* chrome = PhongTextures[2];
  RpGeometry* g = RpGeometryCreate(3, 1, rpGEOMETRYPOSITIONS);
  _rpMaterialListAppendMaterial(&g->matList, lit);
  _rpMaterialListAppendMaterial(&g->matList, unlit);
  RpAtomic* atomic = RpAtomicCreate();
  RpAtomicSetGeometry(atomic, g, 0);

  // Restoring what was never swapped changes nothing.
  restore_specular_texture_atomic_callback(atomic, nullptr);
  EXPECT_EQ(RpMaterialGetSpecularData(lit)->reflection.get(), PhongTextures[1]);

  swap_specular_texture_atomic_callback(atomic, chrome);
  const SpecularMaterialData* d = RpMaterialGetSpecularData(lit);
  EXPECT_EQ(d->reflection.get(), chrome);
  // The cached pointer both keeps the original and marks the material as swapped. It is null when
  // nothing is swapped, and restoring then does nothing.
  EXPECT_EQ(d->cachedReflection.get(), PhongTextures[1]);
  // Swapping raises the specular coefficient from 0.5 to 1, so restoring has to bring back the
  // surface values along with the texture.
  EXPECT_EQ(lit->surfaceProps.specular, 1.0f);
  EXPECT_EQ(RpMaterialGetSpecularData(unlit)->reflection.get(), nullptr);  // no light: untouched

  restore_specular_texture_atomic_callback(atomic, nullptr);
  EXPECT_EQ(d->reflection.get(), PhongTextures[1]);
  EXPECT_EQ(d->cachedReflection.get(), nullptr);
  EXPECT_EQ(lit->surfaceProps.ambient, 0.25f);
  EXPECT_EQ(lit->surfaceProps.specular, 0.5f);
  EXPECT_EQ(lit->surfaceProps.diffuse, 0.75f);

  force_specular_texture_atomic_callback(atomic, chrome);
  EXPECT_EQ(d->reflection.get(), chrome);
  // Forcing keeps no original, so a later restore would have nothing to put back.
  EXPECT_EQ(d->cachedReflection.get(), nullptr);
  EXPECT_EQ(RpMaterialGetSpecularData(unlit)->reflection.get(), nullptr);

  // Taken apart from the outside in: the atomic uses the geometry, and the geometry uses the
  // materials.
  RpAtomicDestroy(atomic);
  RpGeometryDestroy(g);
  RpMaterialDestroy(lit);
  RpMaterialDestroy(unlit);
}

}  // namespace
