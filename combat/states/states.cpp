// states.cpp -- the state words, the predicates on the two fighters, the screen side and the
// blocking switches.

#include "combat/states/states.h"

#include "fight/util/util.h"
#include "kernel/proc/rv_proc.h"
#include "scene/anim/rv_anim.h"

// Answers questions about the two fighters from their records, their objects and the camera, and
// sets the state words and blocking flags behind those answers. The current fighter's globals
// choose who is meant, except in the life and attack counter tests, which go by the running
// process. A human's block is worked out from the live switch and the lockouts, a computer's from
// its state bits. The sign of screen_side gives left and right, which the chest tests combine with
// mirroring.
SERVICE_TABLE_DEFINE(states_services, STATES_SERVICES, combat_states);

namespace {

rvobj* object_of(rvpdata_plyr* record) { return as_rvobj(item_check(&record->obj)); }

// Rising counts as well as sinking. At the top of a jump, where the velocity is exactly 0, this
// reads false.
bool falling(const rvobj* obj) { return obj->pos_vel.y != 0.0f && obj->gravity != 0.0f; }

// Whether the running process is player 1's fighter process: "mine" is then player 1.
bool running_as_player_1() { return aproc && aproc->pid == PID_PLYR_PROC; }

}  // namespace

// ---- The state words ----------------------------------------------------------------------------

void set_my_state(s32 s) {
  if (!plyr_pdata) return;
  // The old state must be saved before it is overwritten. Setting the same state twice makes both
  // words equal and loses the earlier state.
  plyr_pdata->previous_state = plyr_pdata->state;
  plyr_pdata->state = s;
  if (s == STATE_STANCE) plyr_pdata->secondary_state = 0;
}

void set_my_secondary_state(s32 s) {
  if (plyr_pdata) plyr_pdata->secondary_state = s;
}

s32 get_his_secondary_state() { return his_pdata ? his_pdata->secondary_state : 0; }
s32 get_his_previous_state() { return his_pdata ? his_pdata->previous_state : 0; }

// ---- Predicates ---------------------------------------------------------------------------------

s32 is_plyr_airborn(rvobj* obj, rvpdata_plyr* record) {
  // The boss test comes before the states, so a boss in STATE_LAUNCHED still reads as not
  // airborne.
  if (!record || SERVICE(states_services, is_big_boss)(record)) return 0;
  switch (record->state) {
    case STATE_LAUNCHED:
    case STATE_WATCHING_FALL:
    case STATE_FROZEN_IN_AIR:
    case STATE_JUMP_AIRBORNE: return 1;
    case STATE_GROUNDED_REACTION: return 0;
    default: return obj && falling(obj) ? 1 : 0;
  }
}

s32 am_i_airborn() { return is_plyr_airborn(plyr_obj, plyr_pdata); }
s32 is_he_airborn() { return is_plyr_airborn(his_obj, his_pdata); }

s32 is_pX_airborn(s32 x) {
  const plyr_info_struct& info = g_game_info.players[x == 0 ? 0 : 1];
  return is_plyr_airborn(info.obj, info.pdata);
}

s32 am_i_airborn_check_in_reaction() {
  // The state has already moved on from the launch, so the landing is known by the previous state
  // until the next set_my_state.
  if (plyr_pdata && plyr_pdata->state == STATE_HIT_GROUND &&
      plyr_pdata->previous_state == STATE_LAUNCHED)
    return 1;
  return am_i_airborn();
}

s32 do_i_have_life_left() {
  // The running process decides, not plyr_pdata: with no process running, my life is player 2's.
  return g_game_info.players[running_as_player_1() ? 0 : 1].life != 0.0f ? 1 : 0;
}

s32 does_he_have_life_left() {
  return g_game_info.players[running_as_player_1() ? 1 : 0].life != 0.0f ? 1 : 0;
}

s32 am_i_a_big_character() {
  return plyr_pdata && (plyr_pdata->character == CHAR_BIG_1 || plyr_pdata->character == CHAR_BIG_2)
             ? 1
             : 0;
}

s32 should_weapon_block(rvpdata_plyr* record) {
  if (!record) return 0;
  return SERVICE(states_services, is_big_boss)(record) ||
                 SERVICE(states_services, is_weapon_style)(record->active_moveset)
             ? 1
             : 0;
}

s32 should_i_weapon_block() { return should_weapon_block(plyr_pdata); }

s32 is_plyr_blocking(rvpdata_plyr* record) {
  if (!record) return 0;
  const s32 state = record->state;
  if (state == STATE_LAUNCHED || state == STATE_WATCHING_FALL) return 0;
  // A computer fighter is decided here, so the block flags, the lockout ticks and the mission's
  // ban below bind human fighters only.
  if (record->computer_controlled) return (state & STATE_BLOCKING) ? 1 : 0;
  const rvobj* obj = object_of(record);
  if (!obj) return 0;
  if (falling(obj) && state != STATE_GROUNDED_REACTION) return 0;
  if (record->block_disabled || record->launched) return 0;
  // A lockout is over on its own tick: an end tick of 500 forbids blocking at 499 and allows it at
  // 500.
  const bool lockouts_over = tick_not_later(record->no_block_until[0], game_tick_ctr) &&
                             tick_not_later(record->no_block_until[1], game_tick_ctr);
  if (!lockouts_over) return 0;
  if (get_mode_of_play() == MODE_OF_PLAY_ADVENTURE_FIGHT &&
      !SERVICE(states_services, trial_block_callback)(record->plyr_num))
    return 0;
  if (!(g_game_info.flags[0] & GI0_FIGHTING)) return 0;
  return check_switch(record->switch_record, ROW_R2);
}

s32 is_he_blocking() { return is_plyr_blocking(his_pdata); }
s32 am_i_blocking() { return is_plyr_blocking(plyr_pdata); }
s32 is_plyr_duck_blocking(rvpdata_plyr* record) {
  if (!record) return 0;
  // STATE_DUCK_BLOCK (0x0900) holds both bits; STATE_BLOCK (0x0A00) is 0x800 + 0x200 and lacks the
  // crouching bit.
  if (record->computer_controlled)
    return (record->state & STATE_BLOCKING) && (record->state & STATE_CROUCHING) ? 1 : 0;
  return is_plyr_blocking(record) && check_switch(record->switch_record, ROW_DOWN) ? 1 : 0;
}
s32 is_he_duck_blocking() { return his_pdata ? is_plyr_duck_blocking(his_pdata) : 0; }
s32 am_i_duck_blocking() { return plyr_pdata ? is_plyr_duck_blocking(plyr_pdata) : 0; }

s32 is_he_blocking_throw() {
  if (!his_pdata || !is_plyr_blocking(his_pdata) || is_plyr_duck_blocking(his_pdata)) return 0;
  // A human can hold block with the stick released while his state is still a crouching one, so
  // the states are tested too.
  switch (his_pdata->state) {
    case STATE_CROUCHED:
    case STATE_PASSED_OVER:
    case STATE_DUCK_BLOCK:
    case STATE_DUCK_BLOCK_START: return 0;
    default: return 1;
  }
}

s32 disable_impale_check() {
  if (!plyr_pdata) return 0;
  const s32 previous = plyr_pdata->previous_state;
  return plyr_pdata->launched == 1 || previous == STATE_FROZEN_IN_AIR || previous == STATE_FROZEN ||
                 previous == STATE_LIFTED
             ? 1
             : 0;
}

s32 was_i_hit_x_times(s32 n) { return plyr_pdata && plyr_pdata->hit_count >= n ? 1 : 0; }

s32 get_his_attack_counter() {
  const rvpdata_plyr* other = g_game_info.players[running_as_player_1() ? 1 : 0].pdata;
  return other ? other->attack_info[ATTACK_INFO_COUNTER] : 0;
}

s32 plyr_get_f_constrained(rvpdata_plyr* record) { return record ? record->f_constrained : 0; }

// ---- The screen side ----------------------------------------------------------------------------

f32 screen_side(const rvobj* me, const rvobj* him) {
  const rvobj* camera = SERVICE(states_services, camera_obj)();
  if (!camera || !me || !him) return 0.0f;
  const RVVECTOR& c = camera->pos;
  return (him->pos.x - c.x) * (me->pos.z - c.z) - (him->pos.z - c.z) * (me->pos.x - c.x);
}

s32 plyr_mirrored(rvpdata_plyr* record) {
  return record ? is_mirrored(object_of(record), fighter_anim_state(record)) : 0;
}

s32 am_i_on_the_left() { return screen_side(plyr_obj, his_obj) < 0.0f ? 1 : 0; }
s32 am_i_on_the_left2(rvobj* me, rvobj* him) { return screen_side(me, him) < 0.0f ? 1 : 0; }

s32 is_my_chest_to_screen() {
  if (!plyr_pdata) return 0;
  // Mirroring reverses the answer: on the left and mirrored gives 1 ^ 1 = 0.
  return am_i_on_the_left() ^ is_mirrored(plyr_obj, plyr_anim_pdata);
}

s32 is_his_chest_to_screen() {
  if (!his_pdata) return 0;
  // The arguments are swapped because the side must be seen from him.
  return (screen_side(his_obj, plyr_obj) < 0.0f ? 1 : 0) ^ plyr_mirrored(his_pdata);
}

s32 am_i_flipped() { return plyr_pdata ? is_mirrored(plyr_obj, plyr_anim_pdata) : 0; }
s32 is_he_flipped() { return plyr_mirrored(his_pdata); }

s32 am_i_flipped_or_turned() {
  if (!plyr_pdata) return 0;
  // For a non-zero side this is the opposite of is_my_chest_to_screen; at 0 both give the plain
  // mirroring.
  return am_i_flipped() ^ (screen_side(plyr_obj, his_obj) > 0.0f ? 1 : 0);
}

// ---- Blocking switches --------------------------------------------------------------------------

void disable_blocking() {
  if (plyr_pdata) plyr_pdata->block_disabled = 1;
}

void enable_his_blocking() {
  // His block_disabled flag and no-block-until ticks stay as they are.
  if (his_pdata) his_pdata->launched = 0;
}

void enable_all_my_blocking() {
  if (!plyr_pdata) return;
  // These are the flags and ticks that is_plyr_blocking tests for a human; a mission's ban or a
  // fight not yet begun still prevents the block.
  plyr_pdata->block_disabled = 0;
  plyr_pdata->launched = 0;
  plyr_pdata->no_block_until[0] = plyr_pdata->no_block_until[1] = 0;
}
