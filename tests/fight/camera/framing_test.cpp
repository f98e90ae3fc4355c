// framing_test.cpp -- the fight camera on the sample stage with two fighters, rendered headless:
// close together it frames them from the least distance, far apart from the greatest, higher and
// looking down; with the letterbox bars in; lifted over a danger zone; seeing through the banner
// a danger zone made translucent; the stage's intro camera on its held first frame. Against
// reference pictures.

#include <gtest/gtest.h>

#include <cmath>

#include "fight/camera/camera.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "fight/loop/main_loop.h"
#include "fight/neighbours/neighbours.h"
#include "scene/twod/twod.h"
#include "tests/game_started.h"
#include "tests/platform/sdl/gx_test_util.h"

namespace {

constexpr u32 kWidth = 640, kHeight = 480, kScale = 4;

class Framing : public GameOnSampleDisc {
 protected:
  void SetUp() override {
    ASSERT_TRUE(started_);
    ASSERT_TRUE(sample_stage_enter(2, false));
    // The banner's scroll and the lamp's texture stand still: the pictures show the framing.
    stop_uv_scroll_process();
    stop_ani_texture_control();
  }
  void TearDown() override {
    g_game_info.flags[1] &= u8(~GI1_INTRO_DONE);
    initialize_background_danger_zones();
  }

  // The fighters `separation` apart on the x axis, the frames' logic run until the camera settled.
  static void stand_apart(f32 separation) {
    sample_fighter_of(0)->obj->pos.x = 0.5f * separation;
    sample_fighter_of(1)->obj->pos.x = -0.5f * separation;
    for (s32 i = 0; i < 240; ++i) game_frame_logic();
  }
  static void expect_picture(const char* ref) {
    for (s32 i = 0; i < 3; ++i) game_frame();
    gxtest::expect_ref(ref, gxtest::read_scaled(0, 0, kWidth, kHeight, kScale), kWidth / kScale,
                       kHeight / kScale, 8);
  }
};

// The fighters 1.4 and 10 apart on the x axis: after four seconds the camera has settled on the
// +z side's mirror, 2.6 from their midpoint at 1.55 or 7.5 at 3.875, and the pictures show both.
TEST_F(Framing, TheCameraFramesTheFightersAtTwoDistances) {
  const struct {
    f32 separation;
    f32 distance, height;
    const char* ref;
  } cases[] = {{1.4f, 2.6f, 1.55f, "camera_framing_near"},
               {10.0f, 7.5f, 3.875f, "camera_framing_far"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ref);
    rvobj* f1 = sample_fighter_of(0)->obj;
    rvobj* f2 = sample_fighter_of(1)->obj;
    f1->pos.x = 0.5f * c.separation;
    f2->pos.x = -0.5f * c.separation;
    for (s32 i = 0; i < 240; ++i) game_frame_logic();
    EXPECT_NEAR(last_camera_distance, c.distance, 1e-3f);
    const rvobj* cam = camera_object();
    ASSERT_NE(cam, nullptr);
    EXPECT_NEAR(std::hypot(cam->pos.x, cam->pos.z), c.distance, 0.02f);
    EXPECT_LT(cam->pos.z, 0.0f);  // the side it was put on
    EXPECT_NEAR(cam->pos.y, c.height, 0.02f);
    expect_picture(c.ref);
  }
}

// Bars of height 70 slid in over 60 ticks: black across the bottom and top 70 of 480 lines.
TEST_F(Framing, LetterboxBarsCoverTheTopAndTheBottom) {
  stand_apart(1.4f);
  add_widescreen_bars(70);
  for (s32 i = 0; i < 61; ++i) game_frame_logic();
  EXPECT_EQ(find_rvproc_pid(PID_LETTERBOX), nullptr);
  auto* lower = reinterpret_cast<rvpdata_screen_obj*>(item_check(&lower_fade_box_item));
  ASSERT_NE(lower, nullptr);
  EXPECT_EQ(lower->sprite->vertices[1].y, 70.0f);
  expect_picture("camera_letterbox");
  remove_widescreen_bars();
  for (s32 i = 0; i < 61; ++i) game_frame_logic();
  EXPECT_EQ(item_check(&lower_fade_box_item), nullptr);
}

// A lift sphere of radius 3.5 on the ground where the camera would stand, 3.9 out from fighters 4
// apart: the camera rises to its surface and looks down at the fighters' feet between them.
TEST_F(Framing, ALiftZoneHoldsTheCameraAboveItLookingDown) {
  g_game_info.flags[1] |= GI1_INTRO_DONE;
  danger_zone* zone = add_background_danger_zone(nullptr, DANGER_ZONE_LIFT, DANGER_ZONE_INSIDE);
  ASSERT_NE(zone, nullptr);
  const f32 distance = 1.03f * (0.75f + 2.0f) * 1.3763819f;  // 3.898
  zone->shape.kind = COL_SPHERE;
  zone->shape.sphere = {{0, 0, -distance}, 3.5f};
  stand_apart(4.0f);
  const rvobj* cam = camera_object();
  ASSERT_NE(cam, nullptr);
  const f32 lifted = std::sqrt(3.5f * 3.5f - 1.55f * 1.55f);
  EXPECT_NEAR(cam->pos.y, lifted, 0.05f);
  EXPECT_NEAR(cam->pos.z, -distance, 0.05f);
  EXPECT_NEAR(cam->ang.x, std::atan2(lifted, distance), 0.02f);
  expect_picture("camera_danger_lift");
}

// The banner made translucent by a zone around the camera: the sky shows through it.
TEST_F(Framing, ATranslucentZoneShowsTheSkyThroughTheBanner) {
  g_game_info.flags[1] |= GI1_INTRO_DONE;
  rvobj* banner = find_obj_by_id(&fgnd_rvobj_list, 0xC001);
  ASSERT_NE(banner, nullptr);
  danger_zone* zone = add_background_danger_zone(obj_get_1st_atomic(banner),
                                                 DANGER_ZONE_TRANSLUCENT, DANGER_ZONE_INSIDE);
  ASSERT_NE(zone, nullptr);
  zone->shape.sphere = {{0, 0, 0}, 10.0f};  // the whole stage
  stand_apart(1.4f);
  EXPECT_EQ(zone->timer, 60);
  expect_picture("camera_danger_translucent");
}

// The stage's intro as the round loop starts it: its first frame held half a second, high and wide
// looking at the fighters' middle; two seconds later the camera has come down to where the fight
// camera frames fighters 2 apart, still looking at them, and the intro's end holds it there.
TEST_F(Framing, TheStagesIntroSweepsDownToThePlayPosition) {
  sample_fighter_of(0)->obj->pos.x = 1.0f;
  sample_fighter_of(1)->obj->pos.x = -1.0f;
  anim_script* intro = SERVICE(camera_services, bgnd_intro_camera_animation)();
  ASSERT_NE(intro, nullptr);
  camera_init_animation(intro, p_animated_intro_done);
  SERVICE(camera_services, bgnd_anim_camera_setup)();
  EXPECT_EQ(get_pdata_of_camera()->intro_pause, 30.0f);
  camera_run_animation(0);
  const rvobj* cam = camera_object();
  ASSERT_NE(cam, nullptr);
  for (s32 i = 0; i < 20; ++i) game_frame_logic();
  // From (6, 4.5, -9) toward (0, 1.2, 0): heading atan2(-6, 9), pitched down.
  EXPECT_NEAR(cam->pos.x, 6.0f, 0.01f);
  EXPECT_NEAR(cam->pos.y, 4.5f, 0.01f);
  EXPECT_NEAR(cam->pos.z, -9.0f, 0.01f);
  EXPECT_NEAR(std::sin(cam->ang.y), -6.0f / std::hypot(6.0f, 9.0f), 0.01f);
  EXPECT_NEAR(cam->ang.x, std::atan2(3.3f, std::hypot(6.0f, 9.0f)), 0.01f);
  expect_picture("camera_intro_first_frame");
  for (s32 i = 0; i < 150 && get_camera_proc()->entry.get() != &p_animated_intro_done; ++i)
    game_frame_logic();
  EXPECT_EQ(get_camera_proc()->entry.get(), &p_animated_intro_done);
  EXPECT_EQ(intro_done(), 1);
  EXPECT_NEAR(cam->pos.x, 0.0f, 0.1f);  // frame 119 is the last shown
  EXPECT_NEAR(cam->pos.y, 1.8f, 0.05f);
  EXPECT_NEAR(cam->pos.z, -2.6f, 0.1f);
  EXPECT_NEAR(std::cos(cam->ang.y), 1.0f, 0.01f);  // along +z
  EXPECT_NEAR(cam->ang.x, std::atan2(0.6f, 2.6f), 0.02f);
}

}  // namespace
