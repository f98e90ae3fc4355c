// buttons.cpp -- the button functions and their guard, the attack buttons' fighter entries and
// their dispatch, the attack start, the throw, the finishing moves' actions and the self-finisher
// check.

#include "combat/buttons/buttons.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "combat/anim/anim_verbs.h"
#include "combat/states/states.h"
#include "fight/pads/pads.h"
#include "fight/specials/specials.h"
#include "fight/util/util.h"
#include "kernel/proc/rv_services.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "platform/os.h"

SERVICE_TABLE_DEFINE(buttons_services, BUTTONS_SERVICES, combat_buttons);

// Indexed by button number less one, so the order has to match attack buttons 1 to 4, as
// check_for_suicide relies on.
const s32 attack_button_rows[ATTACK_BUTTONS] = {ROW_RLT, ROW_RUP, ROW_RDN, ROW_RRT, ROW_R1};
// x_attack_5 fills this again on each press before it dispatches it.
style_button_entry temp_throw_switch = {STYLE_KIND_REACTIONS, 0};

namespace {

// States that the attack start leaves as they are.
constexpr s32 kStatesAnAttackKeeps[] = {0x4208, 0x4209, 0x420A, STATE_SHOVED, 0x1219};

// ---- Dispatch -----------------------------------------------------------------------------------

[[noreturn]] void exit_move() { jump_sleep(script_exit_table[SCRIPT_EXIT_J_EXIT].get(), 0.0f); }

// Runs function `function` of the script in the fighter's process: the move leaves through the
// exit its script names, or j_exit.
[[noreturn]] void run_move_script(cmo* script, s32 function) {
  // Functions are numbered from 1 to function_count, so 0 is refused. A bad entry is reported and
  // ends the move through exit_move, which keeps the promise never to return.
  if (!script || function < 1 || function > script->function_count || !active_cmdscript) {
    OSReport(
        "duelforge: a move names function %d of %s, which it lacks (or the fighter runs no "
        "script); the move ends\n",
        function, script ? script->name : "no script");
    exit_move();
  }
  // Emptied first, so the new move doesn't start on values left by the script it interrupts.
  cmdscript_reset_stack();
  cmdscript_setup_execution(script, function);
  call_player_script_function(script);
}

// ---- The attack buttons -------------------------------------------------------------------------

void count_style_attack(const rvpdata_plyr* f) {
  // Each style has its own counter, its number being the base plus the style's index.
  SERVICE(stance_services, trial_increment_state_value)
  (f->plyr_num, TRIAL_COUNT_STYLE_ATTACK + f->active_style, 0);
}

// The flying attack of a fighter in a jump; returns when he is not in one.
void flying_attack(bool punch) {
  // The jumps below don't return, so an attack pressed in a jump never reaches the style table or
  // the special moves.
  if (!am_i_airborn() || plyr_pdata->state != STATE_JUMP_AIRBORNE) return;
  if (punch) jump_sleep(SERVICE(buttons_services, j_flying_punch), 0.0f);
  jump_sleep(am_i_a_big_character() ? SERVICE(buttons_services, j_flying_kick)
                                    : SERVICE(buttons_services, j_flying_kick2),
             0.0f);
}

void set_ducking_attack_state(s32 button) {
  set_my_state(button == 2 ? STATE_ATTACK : STATE_ATTACK_DOWN);
}

// The character's special moves for the button, where the opponent allows them; returns when
// none was taken.
void scan_special_moves(rvpdata_plyr* f, s32 button) {
  if (!special_move_gate_open(f->character, button, f->his_pdata)) return;
  scan_switch_sequences(special_move_table(f->character, button, f->sidekick_active));
  // Button 1 has a second table, tried only if nothing in the first one matched, so the first has
  // priority.
  if (button == 1) scan_switch_sequences(second_special_move_table(f));
}

[[noreturn]] void attack(s32 button) {
  rvpdata_plyr* f = plyr_pdata;
  if (!f) rvproc_die();
  set_my_current_switch_to_newest();
  SERVICE(stance_services, trial_increment_state_value)(f->plyr_num, button, 0);
  count_style_attack(f);
  // The other buttons get this from pre_attack_chores; button 3 has it already during the flying
  // attack and the special-move scan.
  if (button == 3) f->block_disabled = 1;
  flying_attack(button <= 2);

  const s32 stick = my_joypad_state_5();
  style_button_entry entry = {-1, 0};  // runs nothing without a style table
  // The table's rows are buttons counted from 0 and its columns stick directions: button 2 with
  // the stick down reads buttons[1][STICK_DOWN].
  if (f->style_table) entry = f->style_table->buttons[button - 1][stick];
  if (stick == STICK_DOWN) {
    init_ground_move();
    set_ducking_attack_state(button);
  }
  // Scanned before pre_attack_chores, because the turn in there can take several ticks.
  scan_special_moves(f, button);
  pre_attack_chores();
  // Set a second time because pre_attack_chores may have replaced the ducking state with
  // STATE_ATTACK.
  if (stick == STICK_DOWN) set_ducking_attack_state(button);
  plyr_going_to_attack_with(&entry.kind);
  dispatch_style_entry(f, entry);
  // Nothing ran: the move ends rather than the fighter entering the attack again every tick.
  if (button == 1) set_ani_speed(1.0f);
  exit_move();
}

// ---- Finishing moves ----------------------------------------------------------------------------

// A finishing move by the partner in front `partner`: allowed while finishers are available, the
// opponent is dizzy and, for the partner character, that partner is in front.
[[noreturn]] void finishing_move(s32 partner, rvproc_entry* start) {
  rvpdata_plyr* f = plyr_pdata;
  const bool allowed = f && f_endstrike_available && f->his_pdata &&
                       f->his_pdata->state == STATE_DIZZY &&
                       (f->character != CHAR_PARTNERS || f->sidekick_active == partner);
  if (!allowed) exit_move();
  // Marked before the jump, since nothing after jump_sleep runs.
  f_endstrike_was_done = 1;
  jump_sleep(start, 0.0f);
}

}  // namespace

// The script cases need no break, as run_move_script never returns. Control comes back to the
// caller only for an unknown kind, such as the -1 of an empty entry, or for a move with a null
// address.
void dispatch_style_entry(rvpdata_plyr* f, style_button_entry entry) {
  switch (entry.kind) {
    case STYLE_KIND_STYLE_SCRIPT:
      run_move_script(f->active_moveset ? f->active_moveset->script : nullptr, entry.value);
    case STYLE_KIND_MOVE: {
      codeaddr32<rvproc_entry> move;
      // For this kind the value is a raw 32-bit code address and not a function number.
      move.raw = u32(entry.value);
      if (move) jump_sleep(move.get(), 0.0f);
      return;
    }
    case STYLE_KIND_OWN_SCRIPT: run_move_script(f->script, entry.value);
    case STYLE_KIND_HIS_SCRIPT:
      run_move_script(f->his_pdata ? f->his_pdata->script : nullptr, entry.value);
    case STYLE_KIND_REACTIONS: run_move_script(reactions_cmo, entry.value);
    default: return;
  }
}

// ---- The guard ----------------------------------------------------------------------------------

plyr_info_struct* pressing_player() { return switch_pdata ? switch_pdata->owner.get() : nullptr; }

// Runs in the process of the switch, not in the fighter's, so it finds him through the switch's
// owner and hands the move over by transferring his process. It returns -1 whether or not the
// press was accepted.
f32 guarded_press(rvproc_entry* entry, s32 launch_request) {
  plyr_info_struct* p = pressing_player();
  rvpdata_plyr* f = p ? p->pdata : nullptr;
  if (!f) return -1.0f;
  // During the launch of a jump no move starts: the press is left in the state as a request for a
  // punch or kick. A request of 0, as from button 5 or block, drops the press.
  if (f->state == STATE_JUMP_LAUNCH) {
    if (launch_request) f->state = launch_request;
    return -1.0f;
  }
  if (p->control_state != PLYR_CONTROL_HUMAN && p->control_state != PLYR_CONTROL_SCRIPTED)
    return -1.0f;
  // A fighter in a move can't start another, except from the finisher stance, where the press has
  // to get through.
  if ((f->state & STATE_IN_MOVE) && f->state != STATE_FINISHER_STANCE) return -1.0f;
  if (f->state & STATE_BLOCKING) return -1.0f;
  // Presses are dropped until the tick counter has reached no_input_until.
  if (!tick_not_later(f->no_input_until, game_tick_ctr)) return -1.0f;
  if (p->life == 0.0f) return -1.0f;
  if (p->proc) xfer_player_proc(p->proc, entry);
  return -1.0f;
}

// ---- Button functions ---------------------------------------------------------------------------

f32 switch_proc_attack_1() { return guarded_press(x_attack_1, STATE_JUMP_PUNCH_REQUEST); }
f32 switch_proc_attack_2() { return guarded_press(x_attack_2, STATE_JUMP_PUNCH_REQUEST); }
f32 switch_proc_attack_3() { return guarded_press(x_attack_3, STATE_JUMP_KICK_REQUEST); }
f32 switch_proc_attack_4() { return guarded_press(x_attack_4, STATE_JUMP_KICK_REQUEST); }
f32 switch_proc_attack_5() { return guarded_press(x_attack_5, 0); }

f32 p_block() {
  plyr_info_struct* p = pressing_player();
  rvpdata_plyr* f = p ? p->pdata : nullptr;
  if (!f) return -1.0f;
  if (rv_mode_of_play() == MODE_OF_PLAY_ADVENTURE_FIGHT &&
      !SERVICE(states_services, trial_block_callback)(p->plyr_num))
    return -1.0f;
  // Stricter than guarded_press: there is no exception for the finisher stance, and a fighter in
  // the air can't block.
  if ((f->state & STATE_IN_MOVE) || is_pX_airborn(p->plyr_num)) return -1.0f;
  return guarded_press(SERVICE(stance_services, x_block), 0);
}

// ---- Fighter entries ----------------------------------------------------------------------------

f32 x_attack_1() { attack(1); }
f32 x_attack_2() { attack(2); }
f32 x_attack_3() { attack(3); }
f32 x_attack_4() { attack(4); }

f32 x_attack_5() {
  rvpdata_plyr* f = plyr_pdata;
  if (!f) rvproc_die();
  set_my_current_switch_to_newest();
  count_style_attack(f);
  f->block_disabled = 1;
  // Button 5 in a jump gives a flying kick, as buttons 3 and 4 do.
  flying_attack(false);
  pre_attack_chores();
  // A 0 in the character record, or no record, selects the default throw from the shared reactions
  // script; another number names a function in the fighter's own script.
  const s32 function = f->char_record ? s32(f->char_record->button5) : 0;
  temp_throw_switch = function == 0
                          ? style_button_entry{STYLE_KIND_REACTIONS, DEFAULT_THROW_FUNCTION}
                          : style_button_entry{STYLE_KIND_OWN_SCRIPT, function};
  plyr_going_to_attack_with(&temp_throw_switch.kind);
  dispatch_style_entry(f, temp_throw_switch);
  exit_move();
}

void pre_attack_chores() {
  rvpdata_plyr* f = plyr_pdata;
  if (!f) return;
  f->block_disabled = 1;
  // Facing is switched on against a sidestepping opponent only while the error is still below
  // ATTACK_FACE_ERROR; once he has got further round, only the turn below follows him.
  if (plyr_obj && std::fabs(get_my_angle_y_error()) < ATTACK_FACE_ERROR && f->his_pdata &&
      f->his_pdata->state == STATE_SIDESTEP)
    plyr_obj->behaviour |= RVOBJ_FACE_OPPONENT;
  // This may sleep for a whole turn-around and change the state on the way, so the state tests
  // below look at the state after the turn.
  rotate_towards_him(ATTACK_TURN_STEP);
  if (plyr_obj) plyr_obj->behaviour &= u8(~RVOBJ_HEAD_TRACK);
  if (should_i_weapon_block()) SERVICE(buttons_services, weapon_trail_on)();
  if (std::find(std::begin(kStatesAnAttackKeeps), std::end(kStatesAnAttackKeeps), f->state) ==
      std::end(kStatesAnAttackKeeps))
    set_my_state(STATE_ATTACK);
  // STATE_SHOVED is among the states kept above; without that it would already be STATE_ATTACK
  // here and this branch would never run.
  if (f->state == STATE_SHOVED) {
    SERVICE(stance_services, trial_increment_state_value)(f->plyr_num, TRIAL_COUNT_SHOVE, 0);
    f->block_requirement = SHOVE_BLOCK_REQUIREMENT;
  }
  // The animation process may still be idling after a move that stepped its animation by hand, so
  // it is set going again.
  if (plyr_anim_proc) xfer_proc(plyr_anim_proc, p_animate);
}

// ---- Finishing moves ----------------------------------------------------------------------------

f32 do_my_endstrike() { finishing_move(0, SERVICE(buttons_services, start_endstrike)); }
f32 do_my_2nd_endstrike() { finishing_move(1, SERVICE(buttons_services, start_2nd_endstrike)); }

f32 do_my_suicide() {
  // Unlike finishing_move, this asks nothing of the opponent: he need not be dizzy.
  if (!plyr_pdata || !f_endstrike_available) exit_move();
  f_endstrike_was_done = 1;
  jump_sleep(SERVICE(buttons_services, start_suicide), 0.0f);
}

void check_for_suicide() {
  rvpdata_plyr* f = plyr_pdata;
  if (!f) return;
  for (s32 button = 1; button <= 4; ++button) {
    // The lowest-numbered pressed button decides. If it isn't the one the character's table wants,
    // the check ends without trying the others.
    if (!was_button_pressed(attack_button_rows[button - 1])) continue;
    s32 wanted = 0;
    const u32* table = self_finisher_table(f->character, &wanted);
    if (table && wanted == button) scan_switch_sequences(table);
    return;
  }
}

// ---- Install ------------------------------------------------------------------------------------

void buttons_install() {
  pads_services.switch_proc_attack_1 = switch_proc_attack_1;
  pads_services.switch_proc_attack_2 = switch_proc_attack_2;
  pads_services.switch_proc_attack_3 = switch_proc_attack_3;
  pads_services.switch_proc_attack_4 = switch_proc_attack_4;
  pads_services.switch_proc_attack_5 = switch_proc_attack_5;
  pads_services.p_block = p_block;
  specials_services.pre_attack_chores = pre_attack_chores;
  // The moves a style table may name.
  script_move_bind("do_my_endstrike", do_my_endstrike);
  script_move_bind("do_my_2nd_endstrike", do_my_2nd_endstrike);
  script_move_bind("do_my_suicide", do_my_suicide);
  // The action arrives as a raw address, so it is compared with the addresses of the two
  // finishers; anything else, do_my_suicide included, gives 0.
  specials_services.finisher_unlock = [](u32 action) {
    if (action == codeaddr32<rvproc_entry>(do_my_endstrike).raw) return UNLOCK_FINISHER_1;
    if (action == codeaddr32<rvproc_entry>(do_my_2nd_endstrike).raw) return UNLOCK_FINISHER_2;
    return 0;
  };
}
