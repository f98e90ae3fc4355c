// rollups.cpp -- the dodge along a wall after a wall hit and the rollups from the floor after a
// knock-down, each ending in a stance exit.

#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/stance/stance_local.h"
#include "combat/states/states.h"

namespace {

// The stick choice of a wall hit that dodges to the near side.
constexpr s32 WALL_CHOICE_UP = 1;

anim_script* shared(s32 index) { return shared_ani[index].get(); }

[[noreturn]] void roll(s32 animation) {
  init_3d_move();
  blend_to_ani(shared(animation), ANIM_MODE_HOLD, 0.2f);
  continue_in(rollup_finish);
}

// The chest's facing picks the rollup that rolls to the screen's side asked for.
[[noreturn]] void roll_by_chest(rvproc_entry* chest_to_screen, rvproc_entry* chest_away) {
  continue_in(is_my_chest_to_screen() ? chest_to_screen : chest_away);
}

}  // namespace

f32 wall_dodge() {
  if (SERVICE(stance_services, drone_ai_should_roll)(ROLL_KIND_WALL_DODGE) == 0)
    continue_in(p_blend_to_stance_in_10);
  init_3d_move();
  const rvpdata_plyr* me = plyr_pdata;
  bool other_side = !me || me->exit_words[0] != WALL_CHOICE_UP;
  if (!is_my_chest_to_screen()) other_side = !other_side;
  blend_to_ani(shared(other_side ? SHARED_ANI_WALL_DODGE_OTHER_SIDE : SHARED_ANI_WALL_DODGE),
               ANIM_MODE_HOLD, 0.1f);
  if (rvpdata_plyr* record = plyr_pdata) record->collision_disable = 1;
  set_ani_speed(0.8f);
  continue_in(other_side ? p_blend_to_fstance_in_10 : p_blend_to_stance_in_10);
}

f32 j_front_roll_left() { roll_by_chest(front_rollup_left, front_rollup_right); }
f32 j_front_roll_right() { roll_by_chest(front_rollup_right, front_rollup_left); }
f32 j_back_rollup_OUT() { roll_by_chest(back_rollup_right, back_rollup_left); }
f32 j_back_rollup_IN() { roll_by_chest(back_rollup_left, back_rollup_right); }

f32 front_rollup_left() { roll(SHARED_ANI_FRONT_ROLL_LEFT); }
f32 front_rollup_right() { roll(SHARED_ANI_FRONT_ROLL_RIGHT); }
f32 back_rollup_left() { roll(SHARED_ANI_BACK_ROLL_LEFT); }
f32 back_rollup_right() { roll(SHARED_ANI_BACK_ROLL_RIGHT); }

f32 rollup_finish() {
  set_ani_speed(1.0f);
  ani_x_more_frames(ROLLUP_MORE_FRAMES);
  random_voice(VOICE_GROUP_MOVE);
  ani_to_blend_frame(ROLLUP_BLEND_FRAMES);
  if (rvpdata_plyr* me = plyr_pdata) me->script_floats[0] = ROLLUP_BLEND_FRAMES;
  continue_in(j_blend_to_fstance_in_x);
}

f32 front_rollup() {
  tightrope_restrictions_on();
  blend_to_ani(shared(SHARED_ANI_FRONT_ROLLUP), ANIM_MODE_HOLD, 0.1f);
  set_ani_speed(1.2f);
  continue_in(p_blend_to_stance_in_10);
}

f32 j_ass_rollup() {
  blend_to_ani(shared(SHARED_ANI_SEATED_ROLLUP), ANIM_MODE_HOLD, 0.1f);
  set_ani_speed(0.75f);
  ani_to_blend_frame(10.0f);
  blend_to_fstance(0.05f);
  continue_in(j_exit);
}
