// fades_test.cpp -- fades and pulses tick by tick (their alphas worked out by hand from the steps),
// a pulse hidden by another verb, equal alpha bounds, the scale that follows the sine table, point
// lights that go at once, the lightning bolt's schedule, and the sine table.

#include <cmath>
#include <numbers>

#include "audio/game/game_sound.h"
#include "fight/camera/camera.h"
#include "fight/gameutil/gameutil.h"
#include "scene/display/display.h"
#include "scene/light/light.h"
#include "tests/arenas/bgnd/toolkit_fixture.h"

std::vector<s32> sounds;
std::vector<std::pair<s32, f32>> shakes;
extern "C" hsl_sound_handle __wrap__Z7snd_reqi(s32 id) {
  sounds.push_back(id);
  return 0;
}
extern "C" void __wrap__Z12shake_cameraif(s32 count, f32 amplitude) {
  shakes.emplace_back(count, amplitude);
}

namespace {

class Fades : public ArenaToolkit {
 protected:
  void SetUp() override {
    ArenaToolkit::SetUp();
    sounds.clear();
    shakes.clear();
  }
  // The sub-object's material alpha after each of n frames.
  std::vector<s32> alphas(rvsobj* s, int n) {
    std::vector<s32> out;
    for (int i = 0; i < n; ++i) {
      frame();
      out.push_back(alpha_of(s));
    }
    return out;
  }
  static std::vector<s32> repeat(s32 value, int n) { return std::vector<s32>(size_t(n), value); }
  static std::vector<s32> join(std::initializer_list<std::vector<s32>> parts) {
    std::vector<s32> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
};

TEST_F(Fades, AFadeByHundredHidesAfterThreeTicks) {
  bgnd_fade_object(5, 100.0f);
  ASSERT_TRUE(find_rvproc_pid(BGND_PID_FADE));
  EXPECT_TRUE(find_in_rvlist(&find_rvproc_pid(BGND_PID_FADE)->hdr, &bg_->further_list));
  EXPECT_EQ(sobj(5)->priority, RVSOBJ_PRIORITY_TRANSLUCENT);
  EXPECT_EQ(alphas(sobj(5), 3), (std::vector<s32>{155, 55, 0}));
  EXPECT_TRUE(hidden(sobj(5)));
  EXPECT_FALSE(find_rvproc_pid(BGND_PID_FADE));
}

TEST_F(Fades, AFadeStopsWithTheBackgroundAndAMissingIdStartsNothing) {
  bgnd_fade_object(42, 1.0f);
  EXPECT_FALSE(find_rvproc_pid(BGND_PID_FADE));
  bgnd_fade_object(5, 10.0f);
  frame();
  g_game_info.bgnd.bgnd_obj = nullptr;
  frame();
  EXPECT_FALSE(find_rvproc_pid(BGND_PID_FADE));
  EXPECT_EQ(alpha_of(sobj(5)), 245);
}

// Visible 10 ticks, hidden 20, steps of 128: the tenth tick turns to fading out (255 -> 127 -> 0,
// the bound ending the phase a tick later), 20 hidden ticks end in fading in (0 -> 128 -> 255),
// and 10 more visible ticks close the cycle of 36.
const std::vector<s32> kPulseCycle = [] {
  std::vector<s32> one;
  for (s32 a : {127, 0}) one.push_back(a);
  one.insert(one.end(), 21, 0);  // the phase's end, then the 20 hidden ticks
  for (s32 a : {128, 255}) one.push_back(a);
  one.insert(one.end(), 11, 255);  // the phase's end, then 10 visible ticks
  return one;
}();

TEST_F(Fades, APulseCyclesForever) {
  bgnd_pulsate_object(5, 10, 20, 128.0f, 128.0f);
  EXPECT_EQ(sobj(5)->priority, 14);
  EXPECT_EQ(sobj(5)->z_offset, -0.2f);
  EXPECT_EQ(kPulseCycle.size(), 36u);
  const std::vector<s32> expected = join({repeat(255, 10), kPulseCycle, kPulseCycle});
  EXPECT_EQ(alphas(sobj(5), int(expected.size())), expected);
}

TEST_F(Fades, APulseHiddenByAnotherVerbStaysTransparentAndFadesInWhenShown) {
  bgnd_pulsate_object(5, 10, 20, 128.0f, 128.0f);
  alphas(sobj(5), 3);
  bgnd_hide_sobj(5);
  EXPECT_EQ(alphas(sobj(5), 40), repeat(0, 40));
  bgnd_unhide_sobj(5);
  // The hidden phase ends on the next tick, then it fades in.
  EXPECT_EQ(alphas(sobj(5), 4), (std::vector<s32>{0, 128, 255, 255}));
}

TEST_F(Fades, EqualAlphaBoundsPulseWithoutAScaleStep) {
  bgnd_pulsate_object_with_caps_and_scale(7, 2, 2, 200, 200, 10.0f, 10.0f, 0.0f, 0.0f, 0.5f, 0.5f,
                                          2.0f, 2.0f);
  // Two visible ticks at the material's own alpha, then every fade stops at once on the bound.
  EXPECT_EQ(alphas(sobj(7), 30), join({repeat(255, 2), repeat(200, 28)}));
  expect_v3(sobj(7)->scale, 1.0f, 1.0f, 1.0f);
  EXPECT_TRUE(find_rvproc_pid(BGND_PID_FADE));
}

TEST_F(Fades, TheScaleSwellsAlongTheSineTable) {
  bgnd_pulsate_object_with_caps_and_scale(7, 1, 1, 0, 255, 128.0f, 128.0f, 0.0f, 0.0f, 0.5f, 0.5f,
                                          1.5f, 1.5f);
  rvsobj* s = sobj(7);
  expect_v3(s->scale, 1.0f, 1.0f, 1.0f);
  frame();  // the visible tick ends
  frame();  // fading out: 255 -> 127, the scale at entry 127 of the table
  EXPECT_EQ(alpha_of(s), 127);
  const f32 sine = std::sin(2.0f * std::numbers::pi_v<f32> * 127.0f / 1024.0f);
  expect_v3(s->scale, 0.5f + sine, 0.5f + sine, 0.5f + sine, 1e-4f);
}

}  // namespace

namespace {

TEST_F(Fades, ThePreloadSlotsHoldHiddenModelsOnTheBackgroundsCleanUpList) {
  test_models["PROP"] = {1};
  EXPECT_EQ(bgnd_preload_named_model("PROP", 15), nullptr);
  EXPECT_EQ(bgnd_preload_named_model("PROP", -1), nullptr);
  EXPECT_TRUE(model_requests.empty());
  EXPECT_EQ(bgnd_preload_named_model("NONE", 0), nullptr);
  rvobj* prop = bgnd_preload_named_model("PROP", 14);
  ASSERT_TRUE(prop);
  EXPECT_EQ(model_requests.back().slot, BGND_ART_SLOT);
  EXPECT_EQ(prop->id, 0xC000 + 14);
  EXPECT_EQ(prop->light_flags, 1u);
  EXPECT_TRUE(prop->frame_flags & RVOBJ_HIDDEN);
  EXPECT_TRUE(obj_find_sobj_by_id(prop, 1));
  EXPECT_TRUE(find_in_rvlist(&prop->hdr, &bg_->further_list));
  EXPECT_EQ(bgnd_get_preload_obj(14), prop);
  EXPECT_EQ(bgnd_get_preload_obj(15), nullptr);
  bgnd_unhide_preload_obj(14);
  EXPECT_FALSE(prop->frame_flags & RVOBJ_HIDDEN);
  bgnd_hide_preload_obj(14);
  EXPECT_TRUE(prop->frame_flags & RVOBJ_HIDDEN);
  bgnd_hide_preload_obj(15);  // refused
  g_game_info.bgnd.bgnd_row = BGND_ROW_LADDER;
  bgnd_preload_named_model("PROP", 0);
  EXPECT_EQ(model_requests.back().slot, BGND_ART_SLOT_LADDER);
  g_game_info.bgnd.bgnd_row = 0;
  s32 mode = 9;
  rv_services.mode_of_play = &mode;
  bgnd_preload_named_model("PROP", 1);
  EXPECT_EQ(model_requests.back().slot, BGND_ART_SLOT_BOARD_GAME);
}

TEST_F(Fades, APointLightWithRateZeroGoesAtOnceAfterItsTicks) {
  World = RpWorldCreate(nullptr);
  ASSERT_TRUE(World);
  light_def def{};
  def.type = LIGHT_DEF_POINT;
  def.color = {1.0f, 1.0f, 1.0f, 1.0f};
  def.point.radius = 2.0f;
  def.point.position = {1.0f, 2.0f, 3.0f};
  rvobj* light = bgnd_place_point_light_for_ticks(&def, 3, 0, 0.0f);
  ASSERT_TRUE(light);
  const u32 stamp = light->hdr.instance;
  run_frames(3);
  EXPECT_EQ(rv_read_instance(&light->hdr), stamp);
  frame();
  EXPECT_NE(rv_read_instance(&light->hdr), stamp);
  EXPECT_FALSE(find_rvproc_pid(BGND_PID_FADE));
  RpWorldDestroy(World);
  World = nullptr;
}

// Toward the camera: half the radius along the fighting line's perpendicular, on the camera's side;
// then the radius shrinks by the rate each tick until it is below 0.05, and the light goes.
TEST_F(Fades, APointLightMovesTowardTheCameraAndShrinksByItsRate) {
  init_light_lists();  // the lists of an earlier test went with its heap
  World = RpWorldCreate(nullptr);
  ASSERT_TRUE(World);
  rvobj* cam = get_rvobj_frame(0x7003, nullptr);
  item_set(&camera_item, &cam->hdr);
  const RVVECTOR kept_perp = tightrope_perp_uv;
  tightrope_perp_uv = {1.0f, 0.0f, 0.0f};
  light_def def{};
  def.type = LIGHT_DEF_POINT;
  def.color = {1.0f, 1.0f, 1.0f, 1.0f};
  def.point.radius = 2.0f;
  def.point.position = {0.0f, 1.0f, 0.0f};
  const struct { f32 cam_x, light_x; } sides[] = {{5.0f, 1.0f}, {-5.0f, -1.0f}};
  for (const auto& side : sides) {
    cam->pos = {side.cam_x, 1.0f, 0.0f};
    rvobj* light = bgnd_place_point_light_for_ticks(&def, 1, 1, -1.0f);
    ASSERT_TRUE(light);
    expect_v3(light->pos, side.light_x, 1.0f, 0.0f);
    expect_v3(def.point.position, 0.0f, 1.0f, 0.0f);  // the definition stays as written
    const u32 stamp = light->hdr.instance;
    frame();  // the tick counted down
    rvj_rplight* w = find_rvj_rplight_in_obj(light);
    ASSERT_TRUE(w && w->light);
    EXPECT_EQ(RpLightGetRadius(w->light), 2.0f);
    frame();  // 2 - 1
    EXPECT_EQ(RpLightGetRadius(w->light), 1.0f);
    EXPECT_EQ(rv_read_instance(&light->hdr), stamp);
    frame();  // 0: below 0.05, the end
    EXPECT_NE(rv_read_instance(&light->hdr), stamp);
    EXPECT_FALSE(find_rvproc_pid(BGND_PID_FADE));
  }
  // Without a background the process dies at once and leaves the light.
  rvobj* light = bgnd_place_point_light_for_ticks(&def, 0, 0, -1.0f);
  ASSERT_TRUE(light);
  const u32 stamp = light->hdr.instance;
  g_game_info.bgnd.bgnd_obj = nullptr;
  frame();
  EXPECT_FALSE(find_rvproc_pid(BGND_PID_FADE));
  EXPECT_EQ(rv_read_instance(&light->hdr), stamp);
  rvhdr_destroy(&light->hdr);
  tightrope_perp_uv = kept_perp;
  item_clear(&camera_item);
  RpWorldDestroy(World);
  World = nullptr;
}

// A light whose definition names the tracking entry keeps its heading relative to the camera's.
TEST_F(Fades, ATrackedLightKeepsItsHeadingRelativeToTheCamera) {
  init_light_lists();  // the lists of an earlier test went with its heap
  World = RpWorldCreate(nullptr);
  ASSERT_TRUE(World);
  rvobj* cam = get_rvobj_frame(0x7003, nullptr);
  item_set(&camera_item, &cam->hdr);
  light_def def{};
  def.type = LIGHT_DEF_DIRECTIONAL;
  def.tracking = p_track_cam_ang_y_light;
  def.color = {1.0f, 1.0f, 1.0f, 1.0f};
  def.directional.angles[1] = 0.5f;
  rvobj* light = load_light(&def, &point_light_list, nullptr);
  ASSERT_TRUE(light);
  constexpr f32 kPi = std::numbers::pi_v<f32>;
  for (const f32 heading : {1.0f, 2.0f, -0.25f}) {
    cam->ang.y = heading;
    frame();
    // The object keeps its angles within one turn.
    EXPECT_NEAR(std::remainder(light->ang.y - (heading - kPi + 0.5f), 2.0f * kPi), 0.0f, 1e-4f)
        << heading;
  }
  rvhdr_destroy(&light->hdr);
  frame();  // no light object: the tracking ends
  item_clear(&camera_item);
  RpWorldDestroy(World);
  World = nullptr;
}

// The plain pulse works on any object's sub-object, dies with that object's clean-up list and has
// no need of a background.
TEST_F(Fades, APulseOnAnyObjectGoesOntoItsCleanUpList) {
  rvobj* other = get_rvobj(0x7004, make_clump({3}));
  ASSERT_TRUE(other);
  obj_create_sobjs(other);
  rvsobj* s = obj_find_sobj_by_id(other, 3);
  pulsate_object(other, 9, 1, 1, 128.0f, 128.0f);  // no such id
  EXPECT_FALSE(find_rvproc_pid(BGND_PID_FADE));
  pulsate_object(other, 3, 1, 1, 128.0f, 128.0f);
  rvproc* p = find_rvproc_pid(BGND_PID_FADE);
  ASSERT_TRUE(p);
  EXPECT_TRUE(find_in_rvlist(&p->hdr, &other->further_list));
  EXPECT_FALSE(find_in_rvlist(&p->hdr, &bg_->further_list));
  g_game_info.bgnd.bgnd_obj = nullptr;
  EXPECT_EQ(alphas(s, 3), (std::vector<s32>{255, 127, 0}));
  EXPECT_TRUE(find_rvproc_pid(BGND_PID_FADE));
  g_game_info.bgnd.bgnd_obj = bg_;
}

TEST_F(Fades, TheBoltAppearsAfterTwentyTicksFlashesAndFadesByEight) {
  test_models[BGND_BOLT_MODEL] = {1};
  plyr_info_struct info{};
  info.plyr_num = 1;
  const RVVECTOR at{2.0f, 9.0f, -1.0f};
  g_game_info.bgnd.ground_height = 0.5f;
  do_lightning_strike(&info, &at);
  int waited = 0;
  while (model_requests.empty() && waited < 100) {
    frame();
    ++waited;
  }
  EXPECT_EQ(waited, 21);  // the first turn sleeps 20 ticks
  ASSERT_EQ(model_requests.size(), 1u);
  EXPECT_EQ(model_requests[0].slot, BGND_BOLT_SLOT_2);
  EXPECT_EQ(model_requests[0].id, 0x2099);
  rvobj* bolt = find_obj_by_id(&fgnd_rvobj_list, BGND_PID_BOLT);
  ASSERT_TRUE(bolt);
  expect_v3(bolt->pos, 2.0f, 0.5f, -1.0f);
  rvsobj* s = obj_find_sobj_by_id(bolt, 1);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->priority, 19);
  EXPECT_EQ(s->render & (RVSOBJ_NO_ZWRITE | RVSOBJ_FACE_CAMERA),
            RVSOBJ_NO_ZWRITE | RVSOBJ_FACE_CAMERA);
  EXPECT_EQ(sounds, std::vector<s32>{691});
  ASSERT_EQ(shakes.size(), 1u);
  EXPECT_EQ(shakes[0], (std::pair<s32, f32>{2, 0.02f}));
  std::vector<s32> seen{alpha_of(s)};
  const u32 stamp = bolt->hdr.instance;
  for (int i = 0; i < 100 && rv_read_instance(&bolt->hdr) == stamp; ++i) {
    frame();
    if (rv_read_instance(&bolt->hdr) == stamp) seen.push_back(alpha_of(s));
  }
  std::vector<s32> expected = join(
      {repeat(255, 6), repeat(0, 4), repeat(255, 3), repeat(0, 2), repeat(255, 3), repeat(0, 1)});
  for (s32 a = 255; a > 0; a -= 8) expected.push_back(a);
  EXPECT_EQ(seen, expected);
  EXPECT_NE(rv_read_instance(&bolt->hdr), stamp);
}

TEST_F(Fades, TheSineTableIsBuiltOnceAndReadInRange) {
  EXPECT_EQ(build_sine_table_for_scripts(), 1024);
  EXPECT_NEAR(get_soul_sine(256), 1.0f, 1e-4f);
  EXPECT_NEAR(get_soul_sine(768), -1.0f, 1e-4f);
  EXPECT_NEAR(get_soul_sine(0), 0.0f, 1e-4f);
  EXPECT_NEAR(get_soul_sine(128), std::sqrt(0.5f), 1e-4f);
  const f32 kept = soul_sine[5];
  soul_sine[5] = 42.0f;
  build_sine_table();
  EXPECT_EQ(get_soul_sine(5), 42.0f);  // not built again
  soul_sine[5] = kept;
  for (s32 bad : {-1, 1024, 1 << 30}) EXPECT_EQ(get_soul_sine(bad), 0.0f);
}

TEST_F(Fades, TheShardSwitch) {
  kill_shard_pfx_now();
  EXPECT_EQ(g_kill_shard_fx, 1);
  allow_shard_pfx_now();
  EXPECT_EQ(g_kill_shard_fx, 0);
}

}  // namespace
