// rollups_test.cpp -- the roll-ups from the floor on the sample disc's own clips: a fighter laid
// on the floor by a knock-down rolls up and is back in his stance as high as he stood before he
// fell, whichever roll he took.

#include <cmath>

#include "combat/anim/anim_verbs.h"
#include "combat/roundend/roundend.h"
#include "fight/pads/pads.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/section/section.h"
#include "tests/combat/stance/stance_fixture.h"

namespace {

// The shared clips the rolls start from: the air hit ends on the back, the front get-up starts
// face down.
constexpr s32 SHARED_ANI_STANCE = 0, SHARED_ANI_AIR_HIT = 91, SHARED_ANI_GETUP_FRONT = 141;
// The sample style's crouch, in its animation section.
constexpr s32 SAMPLE_STYLE_CROUCH = 20;

class Rollups : public StanceTest {
 protected:
  // Player 1 posed in `clip` at `frame` by his animation process, given a few ticks to settle on
  // the floor.
  void pose_in(anim_script* clip, f32 frame, u32 flags) {
    set_anim_script_frame(anim[0], clip, flags, frame);
    anim[0]->cur.speed = 1.0f;
    xfer_proc(reinterpret_cast<rvproc*>(item_check(&anim[0]->process)), p_animate);
    frames(5);
  }
  // The height of player 1's pelvis (his root bone) above the floor.
  f32 pelvis() const { return obj_bone(obj[0], obj[0]->root_bone)->world.pos.y; }
};

struct roll_case {
  const char* name;
  rvproc_entry* roll;
  s32 lying_clip;  // where he lies before the roll
  f32 lying_frame;
};
const roll_case kRolls[] = {
    {"back roll right", back_rollup_right, SHARED_ANI_AIR_HIT, 39.0f},
    {"back roll left", back_rollup_left, SHARED_ANI_AIR_HIT, 39.0f},
    {"seated roll-up", j_ass_rollup, SHARED_ANI_AIR_HIT, 39.0f},
    {"front roll left", front_rollup_left, SHARED_ANI_GETUP_FRONT, 0.0f},
    {"front roll right", front_rollup_right, SHARED_ANI_GETUP_FRONT, 0.0f},
    {"front roll-up", front_rollup, SHARED_ANI_GETUP_FRONT, 0.0f},
};

TEST_F(Rollups, ARollUpFromTheFloorStandsAsHighAsTheStance) {
  load_shared_and_hand_anims();
  anim_script* idle = shared_ani[SHARED_ANI_STANCE].get();
  ASSERT_TRUE(idle);
  style[0].anims[STYLE_ANIM_STANCE] = idle;
  pose_in(idle, 0.0f, ANIM_ROOT_WEIGHTED);
  const f32 standing = pelvis();
  ASSERT_GT(standing, 0.8f) << "the sample's stance stands";

  for (const roll_case& c : kRolls) {
    SCOPED_TRACE(c.name);
    anim_script* lying = shared_ani[c.lying_clip].get();
    ASSERT_TRUE(lying);
    // Laid down as the knock-downs leave him: the clip held, its root motion not moving him.
    pose_in(lying, c.lying_frame, ANIM_MODE_HOLD | ANIM_ROOT_STILL);
    ASSERT_LT(pelvis(), 0.5f) << "he lies on the floor before the roll";

    start(0, c.roll);
    s32 ticks = 0;
    do {
      frame();
    } while ((anim[0]->cur.anim.get() != idle || anim[0]->blend < 1.0f) && ++ticks < 300);
    ASSERT_LT(ticks, 300) << "the roll never came back to the stance";
    frames(3);
    EXPECT_NEAR(pelvis(), standing, 0.05f) << "back in the stance at another height";
  }
}

// Down and away held while he lies on his back: he comes up into the sample style's crouch,
// crouching as low as the crouch does and upright.
TEST_F(Rollups, TheCrouchFromTheBackCrouchesUpright) {
  load_shared_and_hand_anims();
  load_ssf(global_player_data[0].table);
  addr32<anim_script> style_anims[MOVESET_ANIMS] = {};
  add_anim_section_by_name_async(PLAYER_ANIM_SLOT[0], "style_anims.sec",
                                 reinterpret_cast<addr32<void>*>(style_anims), MOVESET_ANIMS, 0, 1);
  wait_for_slot_load(PLAYER_ANIM_SLOT[0]);
  anim_script* crouch_clip = style_anims[SAMPLE_STYLE_CROUCH].get();
  anim_script* lying = shared_ani[SHARED_ANI_AIR_HIT].get();
  ASSERT_TRUE(crouch_clip && lying && shared_ani[SHARED_ANI_GETUP_BACK_6].get());
  style[0].anims[STYLE_ANIM_CROUCH] = crouch_clip;
  pose_in(crouch_clip, 0.0f, ANIM_ROOT_WEIGHTED);
  const f32 crouching = pelvis();

  pose_in(lying, 39.0f, ANIM_MODE_HOLD | ANIM_ROOT_STILL);
  ASSERT_LT(pelvis(), 0.4f) << "he lies on the floor";
  hold(0, {ROW_DOWN, ROW_LEFT});
  start(0, back_to_crouch);
  s32 ticks = 0;
  do {
    frame();
  } while ((anim[0]->cur.anim.get() != crouch_clip || anim[0]->blend < 1.0f) && ++ticks < 300);
  ASSERT_LT(ticks, 300) << "he never came into the crouch";
  frames(3);
  EXPECT_NEAR(pelvis(), crouching, 0.05f) << "crouched at another height";
  EXPECT_GT(std::abs(obj_bone(obj[0], obj[0]->root_bone)->local_rot.w), 0.999f)
      << "the root still turned";
  unload_section_slot(PLAYER_ANIM_SLOT[0]);
}

}  // namespace
