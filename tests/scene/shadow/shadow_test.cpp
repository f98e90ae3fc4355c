// shadow_test.cpp -- projected fighter shadows on the sample fight of the sample disc: the shared
// cameras and rasters made once, the view's size by character, the box's place and stretch under
// the light, the strength in the last blur pass, a new ground plane, held items' shadows, the
// block's set-up and tear-down, and the shadow under the sample fighter against a reference.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fight/services.h"
#include "fight/loop/main_loop.h"
#include "fight/neighbours/neighbours.h"
#include "kernel/mem/game_heaps.h"
#include "platform/dvd.h"
#include "platform/sdl/gx.h"
#include "platform/sdl/vi.h"
#include "scene/art/art.h"
#include "scene/display/display.h"
#include "scene/shadow/shadow.h"
#include "scene/tracking/tracking.h"
#include "tests/platform/sdl/gx_test_util.h"
#include "tests/game_started.h"

namespace {

constexpr f32 PI = 3.14159265358979f;

u32 permanent_blocks() {
  hvMemHeapInfo info = {};
  hvMemHeapGetInfo(permanent_heap, &info);
  return info.blockCount;
}

// The alpha of every texel of a 32-bit camera-texture raster, rows from the top (the console's
// RGBA8 tiles: 4 x 4 texels, their alpha and red bytes, then their green and blue bytes).
std::vector<u8> raster_alpha(RwRaster* raster) {
  const u32 w = u32(RwRasterGetWidth(raster)), h = u32(RwRasterGetHeight(raster));
  const u8* tiles = RwRasterLock(raster, 0, rwRASTERLOCKREAD);
  std::vector<u8> alpha(w * h);
  for (u32 t = 0; t < (w / 4) * (h / 4); ++t)
    for (u32 i = 0; i < 16; ++i)
      alpha[(t / (w / 4) * 4 + i / 4) * w + t % (w / 4) * 4 + i % 4] = tiles[t * 64 + i * 2];
  RwRasterUnlock(raster);
  return alpha;
}
u8 max_alpha(RwRaster* raster) {
  u8 most = 0;
  for (u8 a : raster_alpha(raster)) most = std::max(most, a);
  return most;
}
u32 covered_texels(RwRaster* raster) {
  u32 n = 0;
  for (u8 a : raster_alpha(raster)) n += a > 0;
  return n;
}

class Shadows : public testing::Test {
 protected:
  static void SetUpTestSuite() { started_ = start_game_on_sample_disc(); }
  void SetUp() override {
    ASSERT_TRUE(started_);
    ASSERT_TRUE(sample_stage_enter(1, false));
    fighter_ = sample_fighter_of(0);
    ASSERT_NE(fighter_, nullptr);
    record_ = reinterpret_cast<rvpdata_plyr*>(fighter_);
    for (s32 i = 0; i < 2; ++i) game_frame();  // the idle pose on the bones
  }
  void TearDown() override {
    ShadowBlur = 1;
    ShadowResolutionIndex = 8;
  }

  rvobj* box() const { return as_rvobj(item_check(&fighter_->shadow.box)); }
  void update() { UpdateShadow(fighter_->obj, record_, fighter_->obj); }

  static inline bool started_ = false;
  sample_fighter* fighter_ = nullptr;
  rvpdata_plyr* record_ = nullptr;
  service_guard services_;  // the entries the tests replace go back after each test
};

TEST_F(Shadows, TheSystemIsMadeOnceAndTakenApartWhole) {
  // The fighter's creation made the system.
  ASSERT_NE(ShadowCamera, nullptr);
  RwCamera* camera = ShadowCamera;
  RwCamera* ip_camera = ShadowIPCamera;
  RwRaster* raster = ShadowCameraRaster;
  RwRaster* scratch = ShadowRasterAA;
  EXPECT_EQ(RwCameraGetRaster(camera), raster);
  EXPECT_EQ(RwRasterGetWidth(raster), 256);
  EXPECT_EQ(RwRasterGetType(raster) | RwRasterGetFormat(raster), 0x505);
  EXPECT_EQ(RwRasterGetWidth(RwCameraGetZRaster(camera)), 256);
  EXPECT_EQ(RwRasterGetWidth(RwCameraGetZRaster(ip_camera)), 128);
  EXPECT_EQ(RwRasterGetWidth(scratch), 128);
  EXPECT_EQ(camera->projectionType, rwPARALLEL);
  EXPECT_EQ(ip_camera->projectionType, rwPARALLEL);
  EXPECT_EQ(save_res_for_shadowbox, 128);

  const u32 blocks = permanent_blocks();
  EXPECT_EQ(init_shadow_system(), 1);
  EXPECT_EQ(ShadowCamera, camera);
  EXPECT_EQ(ShadowIPCamera, ip_camera);
  EXPECT_EQ(ShadowCameraRaster, raster);
  EXPECT_EQ(ShadowRasterAA, scratch);
  EXPECT_EQ(permanent_blocks(), blocks);

  // Taken apart, the cameras, frames and rasters all give their blocks back...
  TearDownShadow(record_);
  const u32 without_block = permanent_blocks();
  destroy_shadow_system();
  EXPECT_EQ(ShadowCamera, nullptr);
  EXPECT_EQ(ShadowIPCamera, nullptr);
  EXPECT_EQ(ShadowCameraRaster, nullptr);
  EXPECT_EQ(ShadowRasterAA, nullptr);
  const u32 without_system = permanent_blocks();
  EXPECT_LT(without_system, without_block);
  // ...and a part that cannot be made (a depth raster too large) leaves nothing behind; a later
  // call makes the system.
  ShadowResolutionIndex = 14;
  EXPECT_EQ(init_shadow_system(), 0);
  EXPECT_EQ(ShadowCamera, nullptr);
  EXPECT_EQ(ShadowIPCamera, nullptr);
  EXPECT_EQ(permanent_blocks(), without_system);
  ShadowResolutionIndex = 8;
  EXPECT_EQ(init_shadow_system(), 1);
  EXPECT_EQ(permanent_blocks(), without_block);
}

TEST_F(Shadows, TheLargeCharacterSeesAWiderView) {
  const struct {
    s32 character;
    f32 s;
  } cases[] = {{29, 2.5f}, {0, 1.7f}, {28, 1.7f}};
  static s32 character = 0;
  shadow_services.character = [](rvpdata_plyr*) { return character; };
  for (const auto& c : cases) {
    character = c.character;
    update();
    EXPECT_FLOAT_EQ(RwCameraGetFarClipPlane(ShadowCamera), 2.0f * c.s) << c.character;
    EXPECT_FLOAT_EQ(RwCameraGetNearClipPlane(ShadowCamera), 0.001f * c.s) << c.character;
    EXPECT_FLOAT_EQ(RwCameraGetViewWindow(ShadowCamera)->x, c.s) << c.character;
    EXPECT_FLOAT_EQ(RwCameraGetViewWindow(ShadowCamera)->y, c.s) << c.character;
    // The fighter sits in the middle of the camera's depth range.
    const RwMatrix* m = RwFrameGetLTM(RwCameraGetFrame(ShadowCamera));
    EXPECT_NEAR(m->pos.y - fighter_->obj->pos.y, -c.s * ShadowDirectionMatrix.at.y, 1e-4f);
  }
}

// The rows of a light turned by pitch and heading (no roll), in full precision.
RVMATRIX light_rows(f32 pitch, f32 heading) {
  const f32 cp = std::cos(pitch), sp = std::sin(pitch), ch = std::cos(heading),
            sh = std::sin(heading);
  RVMATRIX m = {};
  m.right = {ch, 0, -sh};
  m.up = {sp * sh, cp, sp * ch};
  m.at = {cp * sh, -sp, cp * ch};
  return m;
}

TEST_F(Shadows, TheBoxLiesUnderTheFighterAlongTheLight) {
  const f32 s = 1.7f, height = 0.4f;
  // The fighter stands above its ground (0): a slanted light moves the box along it.
  fighter_->obj->pos.y = height;
  const struct {
    f32 pitch, heading;
    f32 ang_tolerance;  // a slanted light's heading comes through the fast arc cosine
  } cases[] = {
      // Straight down: the picture's top (the up row, here +z) turns the box.
      {PI / 2, 0.0f, 1e-4f},
      {PI / 2, 1.2f, 1e-4f},
      {0.9f, 0.45f, 5e-3f},
      {1.3f, -2.0f, 5e-3f},
  };
  for (const auto& c : cases) {
    ShadowDirectionMatrix = light_rows(c.pitch, c.heading);
    update();
    const rvobj* b = box();
    ASSERT_NE(b, nullptr);
    const f32 along = height / std::tan(c.pitch);  // the floor's distance along the light
    EXPECT_NEAR(b->pos.x, fighter_->obj->pos.x + along * std::sin(c.heading), 1e-4f) << c.pitch;
    EXPECT_NEAR(b->pos.z, fighter_->obj->pos.z + along * std::cos(c.heading), 1e-4f) << c.pitch;
    EXPECT_FLOAT_EQ(b->pos.y, 0.005f);
    EXPECT_NEAR(b->scale.x, 2 * s, 1e-4f) << c.pitch;
    EXPECT_NEAR(b->scale.z, s / std::sin(c.pitch), 1e-4f) << c.pitch;
    EXPECT_FLOAT_EQ(b->scale.y, 1.0f);
    EXPECT_NEAR(b->ang.y, c.heading - PI, c.ang_tolerance) << c.pitch;
  }
  // The light's angles give its rows (through the fast sine and cosine).
  const RVVECTOR angles = {0.9f, 0.45f, 0};
  EXPECT_EQ(UpdateShadowCameraLightSource(&angles), 1);
  const RVMATRIX want = light_rows(0.9f, 0.45f);
  for (const auto& [got, expected] : {std::pair{ShadowDirectionMatrix.right, want.right},
                                      std::pair{ShadowDirectionMatrix.up, want.up},
                                      std::pair{ShadowDirectionMatrix.at, want.at}}) {
    EXPECT_NEAR(got.x, expected.x, 1e-4f);
    EXPECT_NEAR(got.y, expected.y, 1e-4f);
    EXPECT_NEAR(got.z, expected.z, 1e-4f);
  }
}

TEST_F(Shadows, TheLastBlurPassCarriesTheStrength) {
  const struct {
    f32 strength;
    s32 blur;
    u8 alpha;  // of the fully shadowed texels
  } cases[] = {
      {0.5f, 1, 127}, {1.0f, 1, 255},
      {0.5f, 3, 127}, {0.5f, 0, 255},  // no blur: no strength
      {1.5f, 1, 255},                  // out of range: held to the ends
      {-0.5f, 1, 0},  {std::numeric_limits<f32>::quiet_NaN(), 1, 0},
  };
  for (const auto& c : cases) {
    ShadowStrength = c.strength;
    ShadowBlur = c.blur;
    update();
    EXPECT_NEAR(max_alpha(fighter_->shadow.raster), c.alpha, 1)
        << c.strength << " x " << c.blur << " passes";
  }
  EXPECT_EQ(fighter_->shadow.partner.get(), ShadowRasterAA);
  // Without a shadow raster (a block torn down) nothing is drawn or placed.
  TearDownShadow(record_);
  update();
  EXPECT_EQ(fighter_->shadow.raster.get(), nullptr);
}

TEST_F(Shadows, ANewGroundPlaneLiftsTheBoxAndTheObject) {
  shadow_set_new_ground_plane(record_, fighter_->obj, 2.0f);
  EXPECT_FLOAT_EQ(box()->pos.y, 2.005f);
  EXPECT_FLOAT_EQ(fighter_->obj->pos.y, 2.0f);
  shadow_set_new_ground_plane(record_, nullptr, -1.0f);
  EXPECT_FLOAT_EQ(box()->pos.y, -0.995f);
  EXPECT_FLOAT_EQ(fighter_->obj->pos.y, 2.0f);
}

TEST_F(Shadows, AHeldItemCastsItsCopysShadowWhileItIsShown) {
  // The held item's reflection copy: a second shadow box lying flat beside the fighter, in the
  // light's view.
  static item held, copy;
  rvobj* item_obj = get_rvobj_frame(0x7001, nullptr);
  rvobj* copy_obj = load_model_from_slot(0, 0x1000a, 0x7002);
  ASSERT_TRUE(item_obj && copy_obj);
  const RVVECTOR beside = {fighter_->obj->pos.x + 0.9f, 0.5f, fighter_->obj->pos.z};
  obj_set_pos(copy_obj, &beside);
  update_rvobj(copy_obj);
  item_set(&held, as_rvhdr(item_obj));
  item_set(&copy, as_rvhdr(copy_obj));
  tracking_services.weapon_pair = [](rvpdata_plyr*, s32 k) {
    return k == 1 ? weapon_copy_pair{&held, &copy} : weapon_copy_pair{nullptr, nullptr};
  };
  ShadowStrength = 1.0f;

  update();
  const u32 with_item = covered_texels(fighter_->shadow.raster);
  hide_obj(item_obj);
  update();
  const u32 hidden = covered_texels(fighter_->shadow.raster);
  tracking_services.weapon_pair = nullptr;
  update();
  const u32 fighter_alone = covered_texels(fighter_->shadow.raster);
  EXPECT_GT(with_item, fighter_alone + 100);
  EXPECT_EQ(hidden, fighter_alone);
  destroy_rvobj(copy_obj);
  destroy_rvobj(item_obj);
}

TEST_F(Shadows, ABlockIsSetUpFromItsCastersFirstAtomicAndTornDownWhole) {
  TearDownShadow(record_);
  const u32 blocks = permanent_blocks();
  // An out-of-date interpolated sphere is made again before it is copied.
  RpAtomic* atomic = obj_get_1st_atomic(fighter_->obj);
  RpAtomicGetInterpolator(atomic)->flags |= rpINTERPOLATORDIRTYSPHERE;
  atomic->boundingSphere = {{9, 9, 9}, 9};
  ASSERT_EQ(init_shadow(record_, fighter_->obj), 1);
  const RwSphere& sphere = atomic->geometry->morphTarget[0].boundingSphere;
  EXPECT_EQ(RpAtomicGetInterpolator(atomic)->flags & rpINTERPOLATORDIRTYSPHERE, 0);
  EXPECT_FLOAT_EQ(fighter_->shadow.caster_sphere.radius, sphere.radius);
  EXPECT_FLOAT_EQ(fighter_->shadow.caster_sphere.center.y, sphere.center.y);
  EXPECT_FLOAT_EQ(fighter_->shadow.caster_radius, sphere.radius);
  // The box shows the raster through its "SHADOWBOX" material, draws early without depth writes
  // and multiplies the floor by one minus the shadow's alpha.
  rvobj* b = box();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->id, SHADOW_BOX_OBJECT_ID);
  EXPECT_EQ(b->motion & 0x4a, 0x4a);
  RwTexture* texture = fighter_->shadow.texture;
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(RwTextureGetRaster(texture), fighter_->shadow.raster.get());
  EXPECT_EQ(texture->filterAddressing & 0xFFFFu, 0x3302u);
  EXPECT_EQ(obj_first_sobj(b)->priority, 12);
  EXPECT_EQ(obj_first_sobj(b)->blend, 0x10006u);
  EXPECT_NE(obj_first_sobj(b)->render & RVSOBJ_NO_ZWRITE, 0);
  EXPECT_EQ(RpGeometryGetMaterial(obj_get_1st_atomic(b)->geometry, 0)->texture, texture);

  TearDownShadow(record_);
  EXPECT_EQ(box(), nullptr);
  EXPECT_EQ(fighter_->shadow.raster.get(), nullptr);
  EXPECT_EQ(fighter_->shadow.texture.get(), nullptr);
  EXPECT_EQ(permanent_blocks(), blocks);
  TearDownShadow(record_);  // twice: nothing more happens

  // The large character's box is missing from the sample disc: its block is torn down again.
  shadow_services.character = [](rvpdata_plyr*) { return SHADOW_LARGE_CHARACTER; };
  EXPECT_EQ(init_shadow(record_, fighter_->obj), 0);
  EXPECT_EQ(fighter_->shadow.raster.get(), nullptr);
  EXPECT_EQ(box(), nullptr);
  EXPECT_EQ(permanent_blocks(), blocks);
  // A caster without a model makes no block.
  rvobj* bare = get_rvobj_frame(0x7003, nullptr);
  shadow_services.character = nullptr;
  EXPECT_EQ(init_shadow(record_, bare), 0);
  EXPECT_EQ(fighter_->shadow.raster.get(), nullptr);
  destroy_rvobj(bare);
  EXPECT_EQ(permanent_blocks(), blocks);
}

TEST_F(Shadows, TheSampleFighterCastsASoftShadowOnTheFloor) {
  // Seen from above and behind, the floor darkened along the stage's light in the shape of the
  // fighter's idle pose, with soft edges: the middle of the frame at half size.
  rvobj* camera = as_rvobj(item_check(&camera_item));
  ASSERT_NE(camera, nullptr);
  const RVVECTOR pos = {1.1f, 3.4f, -2.4f}, angles = {0.85f, 0.0f, 0.0f};
  obj_set_pos(camera, &pos);
  obj_set_ang(camera, &angles);
  update_rvobj(camera);
  for (s32 i = 0; i < 3; ++i) game_frame();
  constexpr u32 kLeft = 192, kTop = 96, kW = 160, kH = 128;
  gxtest::expect_ref("sample_fighter_shadow", gxtest::read_scaled(kLeft, kTop, 2 * kW, 2 * kH, 2),
                     kW, kH, 8);
}

}  // namespace
