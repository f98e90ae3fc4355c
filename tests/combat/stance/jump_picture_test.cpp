// jump_picture_test.cpp -- a jump toward the opponent on the sample stage, rendered headless at
// the top of its flight and compared with a reference picture: player 1 high in the air halfway
// to player 2, both in the sample fighter's idle.

#include "combat/states/states.h"
#include "fight/loop/main_loop.h"
#include "fight/neighbours/neighbours.h"
#include "scene/twod/twod.h"
#include "tests/combat/stance/stance_fixture.h"
#include "tests/platform/sdl/gx_test_util.h"

namespace {

constexpr u32 kWidth = 640, kHeight = 480, kScale = 4;

f32 p_jump() {
  jump_towards_opponent();
  return 1000.0f;
}

class JumpPicture : public StanceTest {};

TEST_F(JumpPicture, AtTheTopOfTheFlight) {
  anim_script* idle = sample_animation(0);  // the idle
  ASSERT_TRUE(idle);
  const addr32<anim_script> saved = shared_ani[SHARED_ANI_JUMP_TOWARDS];
  shared_ani[SHARED_ANI_JUMP_TOWARDS] = idle;  // the sample disc has no jump of its own
  for (s32 n = 0; n < 2; ++n) {
    style[n].anims[STYLE_ANIM_STANCE] = idle;
    set_anim_script(anim[n], idle, ANIM_ROOT_WEIGHTED);
    item_set(&anim[n]->fighter, as_rvhdr(record[n]));
  }
  const f32 ground = obj[0]->pos.y;
  start(0, p_jump);
  s32 n = 0;
  while (record[0]->state != STATE_JUMP_AIRBORNE && n++ < 60) game_frame_logic();
  ASSERT_EQ(record[0]->state, STATE_JUMP_AIRBORNE);
  // The top of a flight of 31 ticks; the last three frames are drawn.
  for (s32 i = 0; i < 13; ++i) game_frame_logic();
  for (s32 i = 0; i < 3; ++i) game_frame();
  EXPECT_GT(obj[0]->pos.y, ground + 0.8f);
  EXPECT_GT(obj[0]->pos.x, -1.0f);  // on his way toward player 2
  gxtest::expect_ref("jump_towards_top", gxtest::read_scaled(0, 0, kWidth, kHeight, kScale),
                     kWidth / kScale, kHeight / kScale, 8);
  shared_ani[SHARED_ANI_JUMP_TOWARDS] = saved;
}

}  // namespace
