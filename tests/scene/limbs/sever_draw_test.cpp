// sever_draw_test.cpp -- a severed limb drawn: the sample fighter from the sample disc, its head
// severed and thrown up and over, the wounds capped by their meat chunks, against a reference.

#include <gtest/gtest.h>

#include "fight/services.h"
#include "fight/loop/main_loop.h"
#include "fight/neighbours/neighbours.h"
#include "platform/dvd.h"
#include "platform/sdl/gx.h"
#include "platform/sdl/vi.h"
#include "scene/display/display.h"
#include "scene/limbs/limbs.h"
#include "scene/obj/rv_obj.h"
#include "scene/pipes/pipes.h"
#include "tests/platform/sdl/gx_test_util.h"
#include "tests/game_started.h"

namespace {

// The square of the frame around the fighter's shoulders, at half its size each way.
constexpr u32 kLeft = 40, kSide = 480, kScale = 2, kPicture = kSide / kScale;

class SeveredLimbPicture : public testing::Test {
 protected:
  static void SetUpTestSuite() { started_ = start_game_on_sample_disc(); }
  void SetUp() override {
    ASSERT_TRUE(started_);
    ASSERT_TRUE(sample_stage_enter(1, false));
    // One player, without a fighter record: chunk ids carry no offset.
    limbs_services.player_info = [](s32) { return static_cast<plyr_info_struct*>(nullptr); };
    limbs_services.player = [](plyr_info_struct*, limb_player* out) { *out = {}; };
  }

  static inline bool started_ = false;
  service_guard services_;  // the entries the tests replace go back after each test
};

TEST_F(SeveredLimbPicture, TheHeadFliesOffWithItsWoundsCapped) {
  sample_fighter* f = sample_fighter_of(0);
  ASSERT_NE(f, nullptr);
  rvobj* body = f->obj;
  // The camera looks down at the fighter's shoulders from his left.
  rvobj* camera = as_rvobj(item_check(&camera_item));
  ASSERT_NE(camera, nullptr);
  const RVVECTOR eye = {0.7f, 2.3f, -1.5f}, look = {0.46f, 0.0f, 0.0f};
  obj_set_pos(camera, &eye);
  obj_set_ang(camera, &look);
  update_rvobj(camera);
  // The fighters' set-up: the skin pipeline, which gives the skin its limb block.
  specskin_initialize_clump(body->clump[0]);
  limb_sever_hide_z_meat_chunks_all(body);
  game_frame();

  rvobj* head = obj_sever_limb(body, 0, nullptr, 0);
  ASSERT_NE(head, nullptr);
  limb_sever_show_z_meat_chunks(body, 0, 0);
  // Up, toward the camera's left, tumbling backward.
  const RVVECTOR up = {head->pos.x + 0.4f, head->pos.y + 0.15f, head->pos.z + 0.25f};
  const RVVECTOR tumbled = {2.0f, 0.3f, 0.0f};  // its cut toward the camera
  obj_set_pos(head, &up);
  obj_set_ang(head, &tumbled);
  head->motion |= RVOBJ_ANG_SET;
  for (s32 i = 0; i < 3; ++i) game_frame();
  gxtest::expect_ref("severed_head", gxtest::read_scaled(kLeft, 0, kSide, kSide, kScale), kPicture,
                     kPicture, 8);
}

}  // namespace
