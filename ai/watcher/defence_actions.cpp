// defence_actions.cpp -- the action entries the computer opponent's defence starts in the fighter
// process: the block, the side-step out of the line with a counter, the duck under an attack with
// a strike or a throw after it, the reversal's break-off, the counter now, the jumps of the
// defence, the attack on an obstacle and the weapon style's entries. Each ends in j_exit (or
// another entry), which returns the fighter to drone_entry.

#include "ai/watcher/watcher.h"
#include "combat/anim/anim_verbs.h"
#include "combat/buttons/buttons.h"
#include "combat/hits/hits.h"
#include "combat/states/states.h"
#include "fight/game/game_info.h"
#include "kernel/math/mtrand2.h"
#include "scene/anim/rv_anim.h"
#include "scene/cmds/script_cmds.h"

namespace {

// Carries out the defence's answers inside the fighter process. An entry steps, jumps, ducks or
// picks a move, then passes control on with jump_sleep, which does not come back. Moves and
// categories travel through DroneAI fields, so they are written before the jump to the entry that
// reads them. Clearing evading lets the blocking decision answer again, and counter_request leaves
// a counter for later. The two ducking entries share one wait, which may itself break off into a
// block.
constexpr f32 ROOM_TO_JUMP_BACK = 1.524f;
constexpr s32 DUCK_WAIT_TICKS = 10, DUCK_MORE_TICKS = 25;
constexpr s32 WEAPON_STYLE = 2;
constexpr s32 CAT_MID = 1, CAT_LOW = 3, CAT_DOWNED = 9, CAT_POP_UP = 10, CAT_THROW = 11;
constexpr s32 SECONDARY_HEAD_ON_PROJECTILE = 0x101;
constexpr s32 REQUIREMENT_NONE = 0, REQUIREMENT_LOW = 6;
constexpr s32 STATE_DUCKING = 0x101;
// The object's extra flag that marks a fighter attacking an obstacle.
constexpr u8 RVOBJ_ATTACKS_OBSTACLE = 0x08;
// Row and column packed into one number; drone_ai_duck_attack splits it again by division and
// remainder.
constexpr s32 DUCK_STRIKE_ENTRY = 1 * STYLE_STICK_STATES + 2;  // the second button, stick down

// Being marked noreturn lets the entries end on this call without returning a value.
[[noreturn]] void exit_now() { jump_sleep(j_exit, 0.0f); }

s32 his_counter() {
  const rvpdata_plyr* him = plyr_pdata->his_pdata;
  return him ? him->attack_info[ATTACK_INFO_COUNTER] : 0;
}

const style_table_row* active_table() {
  const moveset* m = plyr_pdata->active_moveset;
  return m ? m->style_table.get() : nullptr;
}

}  // namespace

f32 drone_ai_perform_block() {
  // State and start tick are written before x_block takes over. evading stays set here and is
  // cleared in drone_blocking_done.
  set_my_state(STATE_BLOCK);
  plyr_pdata->ai_words[AI_WORD_BLOCK_START] = s32(exec_tick_ctr);
  jump_sleep(x_block, 0.0f);
}

f32 drone_ai_perform_reversal() {
  my_drone_ai()->evading = 0;
  exit_now();
}

f32 drone_ai_perform_impale_attack() {
  my_drone_ai()->evading = 0;
  exit_now();
}

f32 drone_ai_dodge_3d_with_counter() {
  DroneAI* ai = my_drone_ai();
  // The step is given 20, 40 or 60 ticks, towards the side with more room.
  drone_step_LR_true(HeIsNotFacing, 20 * (1 + s32(randu0(3))), drone_ai_clearer_side());
  const s32 counter = drone_ai_counter_roll(ai);
  // A counter makes sense only if the step left him facing away; above skill 6 the roll is not
  // needed.
  if ((counter || ai->skill > 6) && drone_ai_he_is_turned_away()) ai->counter_request = 1;
  ai->evading = 0;
  exit_now();
}

f32 drone_ai_counter_attack_now() {
  DroneAI* ai = my_drone_ai();
  // An attack run in process leaves by its own jump, so a result of 1 comes back only when the
  // attack was started as an action. With no attack found, the fighter jumps in and asks for a
  // counter instead.
  if (drone_ai_check_attack(ai, 1, 1) == 1) exit_now();
  jump_towards_opponent();
  ai->counter_request = 1;
  ai->evading = 0;
  exit_now();
}

f32 jump_towards_opponent_with_j_exit() {
  jump_towards_opponent();
  my_drone_ai()->evading = 0;
  exit_now();
}

f32 jump_towards_opponent_with_attack() {
  jump_towards_opponent();
  DroneAI* ai = my_drone_ai();
  ai->counter_request = 1;
  ai->evading = 0;
  exit_now();
}

f32 jump_away_opponent_with_j_exit() {
  // Room is measured again at the moment of acting; with 1.524 or less behind, a side step of 30,
  // 60 or 90 ticks replaces the jump.
  if (drone_ai_clearance_behind() > ROOM_TO_JUMP_BACK)
    jump_away_opponent();
  else
    drone_step_LR_true(always_false, 30 * (1 + s32(randu0(3))), drone_ai_clearer_side());
  my_drone_ai()->evading = 0;
  exit_now();
}

f32 walk_forward_attackdist2_with_jexit() {
  drone_walk_FB_true(InAttackRange2, 60, 1, 1);
  exit_now();
}

f32 drone_walk_backwards_further_with_jexit() {
  drone_walk_FB_true(always_false, 25, 0, 1);
  exit_now();
}

f32 change_to_weapon_style_with_j_exit() {
  drone_ai_force_change_style(my_drone_ai(), WEAPON_STYLE);
  exit_now();
}

f32 drone_ai_perform_low_attack() {
  my_drone_ai()->attack_category = CAT_LOW;
  jump_sleep(drone_ai_perform_attack, 0.0f);
}

f32 drone_ai_perform_weapon_attack() {
  DroneAI* ai = my_drone_ai();
  drone_ai_force_change_style(ai, WEAPON_STYLE);
  // The style itself is tested because the change returns 0 both when it is refused and when the
  // weapon style is already active.
  if (plyr_pdata->active_style != WEAPON_STYLE) exit_now();
  ai->attack_category = CAT_MID;
  jump_sleep(drone_ai_perform_attack, 0.0f);
}

f32 drone_ai_attack_obstacle_now() {
  DroneAI* ai = my_drone_ai();
  if (!drone_ai_fighter_ready(plyr_pdata) || !plyr_obj) exit_now();
  plyr_obj->extra |= RVOBJ_ATTACKS_OBSTACLE;
  plyr_obj->behaviour &= u8(~RVOBJ_TIGHTROPE);
  // The target takes the fighter's own height, so the turn is towards the obstacle's x and z only.
  const RVVECTOR point = {ai->obstacle_x, plyr_obj->pos.y, ai->obstacle_z};
  rotate_towards_position(&point, 0.2f);
  const drone_move_entry* move =
      get_random_fightstyle_attack(plyr_pdata->active_moveset, CAT_DOWNED, 0);
  // The pop-up category is the fallback when the style has no move in the first one.
  if (!move) move = get_random_fightstyle_attack(plyr_pdata->active_moveset, CAT_POP_UP, 0);
  if (!move) exit_now();
  ai->chosen_move = move;
  drone_ai_perform_script_attack();
  exit_now();
}

// ---- Ducking under an attack --------------------------------------------------------------------

namespace {

// Down under his attack for at least DUCK_WAIT_TICKS, and on while he keeps attacking (at most
// DUCK_MORE_TICKS more for each attack ducked); a new attack that must be blocked turns the duck
// into a block.
void duck_under() {
  rvpdata_plyr* me = plyr_pdata;
  // The counter tells one attack from the next: while it is unchanged, the duck is still under the
  // same attack.
  s32 remembered = his_counter();
  me->ai_words[AI_WORD_DUCK_ATTACK] = remembered;
  if (plyr_anim_proc) xfer_proc(plyr_anim_proc, p_animate);
  // A big boss blocks instead. The jump abandons the entry that called this function, so no strike
  // or throw follows.
  if (is_big_boss(me)) jump_sleep(x_block, 0.0f);
  init_ground_move();
  set_my_state(STATE_CROUCHING);
  if (rvpdata_anim* s = plyr_anim_pdata) s->cur.flags |= ANIM_ROOT_STILL;
  if (const moveset* m = me->active_moveset)
    if (anim_script* crouch = m->anims[STYLE_ANIM_CROUCH].get())
      blend_to_ani(crouch, ANIM_MODE_HOLD, 0.1f);
  set_my_state(STATE_DUCKING);
  rvproc_sleep(1.0f);
  // This minimum runs down whatever the opponent does.
  for (me->duck_counter = DUCK_WAIT_TICKS; me->duck_counter > 0; --me->duck_counter)
    rvproc_sleep(1.0f);
  // Counts the extra ticks for the current attack and restarts when a new one is ducked, so a
  // string of attacks can hold the duck well beyond 25 ticks.
  s32 n = 0;
  for (;;) {
    const rvpdata_plyr* him = me->his_pdata;
    if (!him) break;
    const bool threat = (him->state & STATE_ATTACKING) || him->attack_phase == ATTACK_PHASE_OVER ||
                        him->projectile_word == 1;
    if (!threat || n >= DUCK_MORE_TICKS) break;
    ++n;
    rvproc_sleep(1.0f);
    // Read again after the sleep, since the opponent's record may have changed or gone in the
    // meantime.
    him = me->his_pdata;
    if (!him || him->secondary_state == SECONDARY_HEAD_ON_PROJECTILE) continue;
    const s32 counter = him->attack_info[ATTACK_INFO_COUNTER];
    if (counter == remembered) continue;
    // Only a new attack with one of these two requirements is ducked further; any other turns the
    // duck into a block and ends the calling entry.
    if (him->block_requirement != REQUIREMENT_NONE && him->block_requirement != REQUIREMENT_LOW)
      jump_sleep(x_block, 0.0f);
    remembered = counter;
    me->ai_words[AI_WORD_DUCK_ATTACK] = counter;
    n = 0;
  }
}

}  // namespace

f32 drone_ai_duck_attack() {
  DroneAI* ai = my_drone_ai();
  duck_under();
  if (randu0(100) < 10) {
    if (const style_table_row* table = active_table()) {
      ai->chosen_move = &table->buttons[DUCK_STRIKE_ENTRY / STYLE_STICK_STATES]
                                       [DUCK_STRIKE_ENTRY % STYLE_STICK_STATES];
      jump_sleep(drone_ai_scripted_attack, 0.0f);
    }
  }
  // Stays down another 2 to 11 ticks before acting.
  rvproc_sleep(f32(2 + s32(randu0(10))));
  // Cleared before the attack check, because an attack run in process does not return here.
  ai->evading = 0;
  drone_ai_check_attack(ai, 1, 1);
  set_my_state(0);
  jump_sleep(j_exit_blend_stance, 0.0f);
}

f32 drone_ai_duck_throw_attack() {
  DroneAI* ai = my_drone_ai();
  duck_under();
  rvproc_sleep(f32(2 + s32(randu0(10))));
  ai->evading = 0;
  s32 from_character = 0;
  if (const drone_move_entry* m =
          drone_ai_choose_move_from_category(CAT_THROW, 75, &from_character)) {
    ai->chosen_move = m;
    // The numbers match the executor's sources: 1 brings the wait before a character move, 2 the
    // possible side step.
    ai->chosen_move_source = from_character ? 1 : 2;
    jump_sleep(SERVICE(ai_services, drone_ai_perform_script_attack), 0.0f);
  }
  // Without a throw to use, the fighter drops the ducking state and blends back to its stance.
  set_my_state(0);
  jump_sleep(j_exit_blend_stance, 0.0f);
}
