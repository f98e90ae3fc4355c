// framing_test.cpp -- the fight camera on the sample stage with two fighters, rendered headless:
// close together it frames them from the least distance, far apart from the greatest, higher and
// looking down, against reference pictures.

#include <gtest/gtest.h>

#include <cmath>

#include "fight/camera/camera.h"
#include "fight/loop/main_loop.h"
#include "fight/neighbours/neighbours.h"
#include "platform/sdl/ax.h"
#include "scene/twod/twod.h"
#include "tests/game_started.h"
#include "tests/platform/sdl/gx_test_util.h"

namespace {

constexpr u32 kWidth = 640, kHeight = 480, kScale = 4;

class Framing : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ai_host_set_device(AI_HOST_DEVICE_FILE, nullptr);  // audio frames run when a test asks
    started_ = start_game_on_sample_disc();
  }
  void SetUp() override {
    ASSERT_TRUE(started_);
    ASSERT_TRUE(sample_stage_enter(2, false));
    // The banner's scroll and the lamp's texture stand still: the pictures show the framing.
    stop_uv_scroll_process();
    stop_ani_texture_control();
  }
  static inline bool started_ = false;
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
    for (s32 i = 0; i < 3; ++i) game_frame();
    gxtest::expect_ref(c.ref, gxtest::read_scaled(0, 0, kWidth, kHeight, kScale), kWidth / kScale,
                       kHeight / kScale, 8);
  }
}

}  // namespace
