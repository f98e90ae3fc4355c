// loop.cpp -- the human fighter's stance loop: the return into stance, one tick of the loop, the
// crouch, the sidestep's dodge and the angle jumps.

#include <cmath>

#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/stance/stance_local.h"
#include "combat/states/states.h"
#include "fight/game/game_info.h"
#include "fight/pads/pads.h"
#include "fight/util/util.h"

// Runs a fighter's stance as procedures that hand control on with continue_in, which does not come
// back to its caller. p_joy_entry resets the fighter after a move and passes to p_joy_loop, which
// reads the stick and picks a step, a block or the crouch. joy_duck_loop holds the crouch for
// human and computer fighters alike until it is let go. my_next_duck_state carries a state from
// the entry into the crouch, which applies it once and zeroes it.
s32 my_next_duck_state;

void count_for_missions(s32 counter) {
  if (plyr_pdata)
    SERVICE(stance_services, trial_increment_state_value)(plyr_pdata->plyr_num, counter, 0);
}

namespace {

// False when there is no player record, so the stick tests built on it need no null check of their
// own.
bool holds(s32 row) { return plyr_pdata && check_switch(plyr_pdata->switch_record, row); }

bool down_and_side() { return holds(ROW_DOWN) && (holds(ROW_LEFT) || holds(ROW_RIGHT)); }

bool is_computer(const rvpdata_plyr* me) { return me->computer_controlled != 0; }

// Right or left held: turned round toward the opponent when facing away from him, else a step
// away from him (`away`) or toward him.
[[noreturn]] void step_or_turn(bool away) {
  // The error counts by size, whichever side it lies on. After the turn no step is taken: j_exit
  // leads on, and a direction still held has to be read again.
  if (std::fabs(get_my_angle_y_error()) > TURN_AROUND_ERROR) {
    rotate_towards_him(0.2f);
    continue_in(j_exit);
  }
  continue_in(away ? SERVICE(stance_services, step_backward)
                   : SERVICE(stance_services, step_forward));
}

// The crouch-block animation: the style's weapon crouch-block for a weapon style, else the
// shared one.
anim_script* duck_block_anim() {
  return should_i_weapon_block() ? style_anim(plyr_pdata, STYLE_ANIM_WEAPON_DUCK_BLOCK)
                                 : shared_ani[SHARED_ANI_DUCK_BLOCK].get();
}

// Out of the crouch: blended into the stance, a short wait, then the stance state.
void stand_up() {
  blend_to_stance(0.1f);
  // The state changes only after this wait, so until then the fighter still counts as crouching to
  // whoever reads his state.
  sleep_ticks(STAND_UP_TICKS);
  set_my_state(STATE_STANCE);
}

}  // namespace

// Goes straight into the loop, without the resets, the input wait and the stance_entry mark of
// p_joy_entry.
f32 p_joy_start() { continue_in(p_joy_loop); }

f32 p_joy_entry() {
  rvpdata_plyr* me = plyr_pdata;
  if (!me) return -1.0f;
  // Taken before the resets and the sleeps below, because the crouch test further down asks how
  // the move ended, not what the state is by then.
  const s32 entry_state = me->state;
  // The move's animation goes on as it was: its speed and its blend survive the reset.
  if (rvpdata_anim* s = plyr_anim_pdata) {
    const f32 speed = s->cur.speed, blend = s->blend, blend_rate = s->blend_rate;
    init_ground_move();
    SERVICE(stance_services, back_to_normal)();
    if (plyr_anim_proc) xfer_proc(plyr_anim_proc, p_animate);
    s->cur.speed = speed;
    s->blend = blend;
    s->blend_rate = blend_rate;
  } else {
    init_ground_move();
    SERVICE(stance_services, back_to_normal)();
  }
  rotate_towards_him(0.2f);

  // Waits until the game tick reaches no_input_until, but for NO_INPUT_WAIT_TICKS at most. The
  // record is tested again on each pass because other processes run during the sleep.
  for (s32 waited = 0; waited < NO_INPUT_WAIT_TICKS && plyr_pdata &&
                       !tick_not_later(plyr_pdata->no_input_until, game_tick_ctr);
       ++waited)
    sleep_ticks(1);

  SERVICE(combat_anim_services, head_tracking_on)();
  if (SERVICE(stance_services, check_for_dead_movement)()) continue_in(p_joy_loop);
  // A move that ended in a crouch with down still held resumes as STATE_CROUCHED, so joy_duck_loop
  // skips its crouch-down animation.
  if ((entry_state & STATE_CROUCHING) && holds(ROW_DOWN)) {
    my_next_duck_state = STATE_CROUCHED;
    continue_in(joy_duck_loop);
  }
  if (down_and_side()) continue_in(joy_duck_loop);
  me = plyr_pdata;
  if (!me) return -1.0f;
  if (holds(ROW_UP) || holds(ROW_DOWN)) me->vertical_held = 1;
  // Asks p_joy_loop for one angle jump scan. The mark stays set while controls are off or a block
  // comes first.
  me->stance_entry = 1;
  continue_in(p_joy_loop);
}

f32 p_joy_loop() {
  rvpdata_plyr* me = plyr_pdata;
  if (!me) return -1.0f;
  if (me->computer_takeover) {
    me->computer_takeover = 0;
    continue_in(SERVICE(fighter_services, drone_start));
  }
  // Up or down held through a move's end: no dodge until both are released.
  if (me->vertical_held) {
    if (holds(ROW_UP) || holds(ROW_DOWN)) {
      disable_this_move_exec(MOVE_DODGE, VERTICAL_HELD_DODGE_LOCK);
    } else {
      me->vertical_held = 0;
      enable_this_move_exec(MOVE_DODGE);
    }
  }
  SERVICE(stance_services, end_of_round_check)();
  if ((g_game_info.flags[1] & GI1_CONTROLLERS_OFF) || !player_control_allowed()) return 1.0f;
  if (am_i_blocking()) continue_in(SERVICE(stance_services, x_block));
  if (me->stance_entry) {
    angle_jump_scan_after_move();
    me->stance_entry = 0;
  }
  // Must come before the single directions: with down and right both held, the right test would
  // otherwise win and the crouch would never start.
  if (down_and_side()) continue_in(joy_duck_loop);
  // A positive which_way_is_towards makes right the way back and left the way forward. At 1, right
  // gives step_backward and left gives step_forward; at 0 both step forward.
  if (holds(ROW_RIGHT)) step_or_turn(which_way_is_towards() > 0.0f);
  if (holds(ROW_LEFT)) step_or_turn(which_way_is_towards() < 0.0f);
  if (holds(ROW_DOWN))
    continue_in(am_i_flipped_or_turned() ? SERVICE(stance_services, step_left)
                                         : SERVICE(stance_services, step_right));
  // Out of a crouch the stick no longer holds: up into the stance. (A style without either
  // animation stays as it is: the stance return would pose nothing, and the loop would come back
  // here within the tick.)
  const anim_script* crouch = style_anim(me, STYLE_ANIM_CROUCH);
  // The crouch pointer is tested for null first, since a null current animation would otherwise
  // compare equal to a missing crouch.
  if (!(g_game_info.flags[4] & GI4_KEEP_CROUCH) && crouch && style_anim(me, STYLE_ANIM_STANCE) &&
      plyr_anim_pdata && plyr_anim_pdata->cur.anim.get() == crouch) {
    set_my_state(STATE_STANCE);
    blend_to_stance(0.1f);
    continue_in(j_exit);
  }
  if (holds(ROW_UP)) {
    // Being flipped swaps the sidestep: with a positive direction an unflipped fighter steps right
    // and a flipped one left, and with zero or a negative direction it is the reverse.
    const bool right = which_way_is_towards() > 0.0f ? !am_i_flipped() : am_i_flipped();
    continue_in(right ? SERVICE(stance_services, step_right) : SERVICE(stance_services, step_left));
  }
  return 1.0f;
}

f32 joy_duck_loop() {
  SERVICE(stance_services, back_to_normal)();
  rvpdata_plyr* me = plyr_pdata;
  if (!me) return -1.0f;
  if (my_next_duck_state) {
    set_my_state(my_next_duck_state);
    my_next_duck_state = 0;
  }
  if (is_computer(me)) SERVICE(stance_services, drone_ai_finished_request)(me);

  if (SERVICE(stance_services, round_winner) != 0 && !f_endstrike_available) {
    if (me->state & STATE_CROUCHING) stand_up();
    // At least one tick passes before j_exit, even when the fighter was not crouching and stand_up
    // was skipped.
    sleep_ticks(1);
    continue_in(j_exit);
  }

  if (plyr_anim_proc) xfer_proc(plyr_anim_proc, p_animate);
  // A fighter already in STATE_CROUCHED keeps 10 and his pose; anyone else starts from 0 in
  // STATE_CROUCH.
  me->duck_counter = 10;
  if (me->state != STATE_CROUCHED) {
    me->duck_counter = 0;
    set_my_state(STATE_CROUCH);
    anim_script* crouch = style_anim(me, STYLE_ANIM_CROUCH);
    if (rvpdata_anim* s = plyr_anim_pdata; s && s->cur.anim.get() != crouch) {
      s->cur.flags |= ANIM_ROOT_STILL;
      transition_to_anim_script(s, crouch, ANIM_ROOT_WEIGHTED, 0.1f);
    }
  }
  count_for_missions(TRIAL_COUNT_CROUCH);

  for (;;) {
    me = plyr_pdata;
    if (!me) return -1.0f;
    // The computer's crouch lasts until its request becomes DUCK_REQUEST_STAND, the human's until
    // down is released.
    const bool held = is_computer(me) ? me->ai_duck_request != DUCK_REQUEST_STAND : holds(ROW_DOWN);
    if (!held || SERVICE(stance_services, check_for_dead_movement)()) break;
    if (!is_computer(me) && am_i_blocking()) {
      blend_to_ani_nosleep(duck_block_anim(), 0, 0.1f);
      set_ani_speed(1.0f);
      continue_in(SERVICE(stance_services, j_duck_block_loop));
    }
    if (is_computer(me) && me->ai_duck_request == DUCK_REQUEST_DUCK_BLOCK) {
      set_my_state(STATE_DUCK_BLOCK);
      me->ai_words[AI_WORD_BLOCK_START] = exec_tick_ctr;
      me->ai_words[AI_WORD_BLOCKING_IN_REACTION] = 0;
      blend_to_ani_nosleep(duck_block_anim(), 0, 0.1f);
      continue_in(SERVICE(stance_services, j_duck_block_loop));
    }
    if (is_computer(me) && me->ai_duck_request == DUCK_REQUEST_BLOCK) {
      set_my_state(STATE_BLOCK);
      stand_up();
      continue_in(SERVICE(stance_services, x_block));
    }
    // Counts 1 a tick, plus CROUCH_ATTACKED_EXTRA while the opponent attacks, so a threatened
    // fighter reaches STATE_CROUCHED sooner.
    me->duck_counter += 1;
    if (me->his_pdata && (me->his_pdata->state & STATE_ATTACKING))
      me->duck_counter += CROUCH_ATTACKED_EXTRA;
    if (me->duck_counter > CROUCHED_AFTER && me->state != STATE_CROUCHED)
      set_my_state(STATE_CROUCHED);
    sleep_ticks(1);
  }

  stand_up();
  SERVICE(stance_services, trial_clear_provision)();
  continue_in(j_exit);
}

void dodge_3d_scan() {
  rvpdata_plyr* me = plyr_pdata;
  const rvpdata_plyr* him = me ? me->his_pdata : nullptr;
  // him is null whenever me is, so passing this test also vouches for me below. The distance is
  // compared squared.
  if (!him || him->attack_word == ATTACK_WORD_NO_DODGE || !(him->state & STATE_ATTACKING) ||
      is_this_move_disabled_exec(MOVE_DODGE) ||
      !(xz_distance_between_players() < DODGE_DISTANCE_SQ))
    return;
  count_for_missions(TRIAL_COUNT_DODGE);
  if (rvpdata_anim* s = plyr_anim_pdata) {
    s->cur.speed = DODGE_SPEED;
    s->cur.extra_speed = DODGE_EXTRA_SPEED;
  }
  // The dodge flag limits the sound to the first successful scan, while the speeds above are set
  // on each one.
  if (!me->dodge) {
    snd_req(SOUND_DODGE);
    me->dodge = 1;
  }
}

f32 x_angle_jump_left() {
  // A direction of 0 counts as toward. The jump sleeps through its flight, so the exit below runs
  // after the landing, unless an early flying attack takes over and never returns here.
  if (which_way_is_towards() < 0.0f)
    SERVICE(stance_services, jump_away_opponent)();
  else
    SERVICE(stance_services, jump_towards_opponent)();
  continue_in(j_exit_blend_stance);
}

f32 x_angle_jump_right() {
  if (which_way_is_towards() > 0.0f)
    SERVICE(stance_services, jump_away_opponent)();
  else
    SERVICE(stance_services, jump_towards_opponent)();
  continue_in(j_exit_blend_stance);
}

f32 p_joy_move_not_built() { jump_sleep(p_joy_loop, 1.0f); }
