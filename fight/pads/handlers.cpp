// handlers.cpp -- the button handlers: each decides from the game state what its press means and
// continues in the function that does it (combat's in a fight, the modes' elsewhere); the
// direction handlers turn diagonals into angled jumps and crouches, and two taps away into a dash
// back.

#include <set>
#include <string>

#include "fight/pads/pads_local.h"
#include "fight/util/util.h"
#include "scene/display/display.h"

// Turns a button press into the next step of the process that handles it. A pad handler finds the
// presser through switch_pdata, usually ends with -1.0f when may_run refuses, and otherwise jumps
// by game state to an entry of the service table. In a fight the four directions go to the
// switch_proc functions here instead, which leave the handler running and redirect the fighter's
// own process through send_fighter. dash_back_check sets the shared current-fighter globals before
// it asks services about that fighter, and clears them when it is done.
SERVICE_TABLE_DEFINE(pads_services, PADS_SERVICES, fight_pads);

namespace {

constexpr s32 GAME_STATE_LEVEL_SWAP = 2;
constexpr s32 JUMP_STATE = 0x900;
constexpr s32 JUMP_STATE_2 = 0x901;
// Two separate bits, 0x4000 and 0x0200, and either one is enough. Neither is set in 0x900 or
// 0x901, so the jump states need their own equality tests.
constexpr s32 STATE_NO_DIRECTIONS = 0x4200;  // bits of a state that ignores the directions
constexpr s32 ANGLE_JUMP_TICKS = 3;

const char* g_continuation = "";  // the name of the continuation the handler jumps to

// The running handler continues in `entry` (never returns).
[[noreturn]] void continue_in(rvproc_entry* entry, const char* name) {
  // Stored before the jump, which doesn't return, so that p_switch_continuation_not_built can name
  // the entry if the table falls back to it.
  g_continuation = name;
  jump_sleep(entry, 0.0f);
}
// Since continue_in never returns, the case labels below need no break: control can't fall into
// the next case.
#define CONTINUE_IN(entry) continue_in(SERVICE(pads_services, entry), #entry)

// Null when no handler process is running, so callers must allow for a null owner.
plyr_info_struct* handler_owner() { return switch_pdata ? switch_pdata->owner.get() : nullptr; }

bool is_human(const plyr_info_struct* player) {
  return player && (player->control_state == PLYR_CONTROL_JOINED ||
                    player->control_state == PLYR_CONTROL_HUMAN);
}

// Every handler but start's ends at once for a disabled controller or while something else
// reads the pads.
bool may_run(const plyr_info_struct* owner) {
  return is_plyr_controller_enabled(owner) && !ck_eat_online_switches();
}

// The fighter's process goes on in `entry`.
void send_fighter(const plyr_info_struct* player, rvproc_entry* entry) {
  // Moves the fighter's process, not the running one: the handler carries on after this call.
  // Without a process the request is dropped.
  if (rvproc* process = player->proc) xfer_proc(process, entry);
}

// Callers check pdata for null first.
s32 state_of(const plyr_info_struct* player) {
  return SERVICE(pads_services, fighter_state)(player->pdata);
}

bool holds(const plyr_info_struct* player, s32 row) { return check_switch(player->port, row); }

// Up with right or left, on a fighter that may jump.
bool holds_angle_jump(const plyr_info_struct* player) {
  if (!player->pdata) return false;
  const s32 state = state_of(player);
  return state != JUMP_STATE && state != JUMP_STATE_2 && !(state & STATE_NO_DIRECTIONS) &&
         holds(player, ROW_UP) && (holds(player, ROW_RIGHT) || holds(player, ROW_LEFT));
}

// The diagonal up held for three ticks sends the fighter into the angled jump.
void watch_angle_jump(const plyr_info_struct* player) {
  // Four checks over three one-tick sleeps: at ticks 0, 1 and 2 in the loop, then once more after
  // the last sleep. Each check reads the fighter's data, state and switches afresh, because any of
  // them may change during a sleep. Letting go of the diagonal at any check cancels the jump.
  for (s32 tick = 0; tick < ANGLE_JUMP_TICKS; ++tick) {
    if (!holds_angle_jump(player)) return;
    rvproc_sleep(1.0f);
  }
  if (!holds_angle_jump(player)) return;
  // Right wins if both sides read as held.
  send_fighter(player, holds(player, ROW_RIGHT) ? SERVICE(pads_services, x_angle_jump_right)
                                                : SERVICE(pads_services, x_angle_jump_left));
}

// The diagonal down sends the fighter into the crouch.
void check_diagonal_crouch(const plyr_info_struct* player) {
  if (!player->pdata) return;
  const s32 state = state_of(player);
  // A jumping fighter leaves here, before the crouch word is cleared.
  if (state == JUMP_STATE || state == JUMP_STATE_2) return;
  if (!(state & STATE_NO_DIRECTIONS) && holds(player, ROW_DOWN) &&
      (holds(player, ROW_RIGHT) || holds(player, ROW_LEFT)))
    send_fighter(player, SERVICE(pads_services, joy_duck_loop));
  // Runs whether or not the crouch was started, so a plain down press clears the word too.
  SERVICE(pads_services, clear_crouch_word)(player->pdata);
}

void clear_current_fighter() {
  plyr_pdata = nullptr;
  plyr_obj = nullptr;
  his_pdata = nullptr;
  his_obj = nullptr;
}

}  // namespace

f32 p_switch_continuation_not_built() {
  static std::set<std::string> reported;
  // insert reports true only for a name not seen before, so a button pressed repeatedly prints one
  // line per continuation, not one per press.
  if (reported.insert(g_continuation).second)
    OSReport("duelforge: %s is not built yet; the press does nothing\n", g_continuation);
  return -1.0f;
}

s32 ck_eat_online_switches() {
  return is_controller_removed() || (g_game_info.flags[2] & GI2_PAUSE_MENU) ? 1 : 0;
}

// ---- The handlers by game state ----------------------------------------------------------------

f32 pad_rlt_proc() {
  if (!may_run(handler_owner())) return -1.0f;
  switch (get_game_state()) {
    case GAME_STATE_FIGHT: CONTINUE_IN(switch_proc_attack_1);
    case GAME_STATE_PUZZLE: CONTINUE_IN(p_puzzle_switch_1);
    case GAME_STATE_ADVENTURE:
    case GAME_STATE_ADVENTURE_INTERIOR: CONTINUE_IN(p_tarvel_switch_1);
    case GAME_STATE_BOARD_CONTINUE: CONTINUE_IN(p_board_switch_1);
  }
  return -1.0f;
}

f32 pad_rup_proc() {
  if (!may_run(handler_owner())) return -1.0f;
  switch (get_game_state()) {
    case GAME_STATE_FIGHT: CONTINUE_IN(switch_proc_attack_2);
    case GAME_STATE_PUZZLE: CONTINUE_IN(p_puzzle_switch_2);
    case GAME_STATE_ADVENTURE:
    case GAME_STATE_ADVENTURE_INTERIOR: CONTINUE_IN(p_tarvel_inventory_switch);
    case GAME_STATE_BOARD_CONTINUE: CONTINUE_IN(p_board_switch_2);
  }
  return -1.0f;
}

f32 pad_rdn_proc() {
  const plyr_info_struct* owner = handler_owner();
  // Lets a disabled controller leave the attract state too, so this test has to come before
  // may_run, which would end the handler.
  if (!is_plyr_controller_enabled(owner) && get_game_state() == GAME_STATE_ATTRACT)
    CONTINUE_IN(p_atm_start_button);
  if (!may_run(owner)) return -1.0f;
  switch (get_game_state()) {
    case GAME_STATE_ATTRACT: CONTINUE_IN(p_atm_start_button);
    case GAME_STATE_FIGHT: CONTINUE_IN(switch_proc_attack_3);
    case GAME_STATE_PUZZLE: CONTINUE_IN(p_puzzle_switch_3);
    case GAME_STATE_ADVENTURE:
    case GAME_STATE_ADVENTURE_INTERIOR:
    case GAME_STATE_CINEMATIC: CONTINUE_IN(p_tarvel_switch_3);
    case GAME_STATE_BOARD_CONTINUE: CONTINUE_IN(p_board_switch_3);
    case GAME_STATE_BOARD_OVER: CONTINUE_IN(p_board_switch_over_3);
  }
  return -1.0f;
}

f32 pad_rrt_proc() {
  if (!may_run(handler_owner())) return -1.0f;
  switch (get_game_state()) {
    case GAME_STATE_FIGHT: CONTINUE_IN(switch_proc_attack_4);
    case GAME_STATE_PUZZLE: CONTINUE_IN(p_puzzle_switch_4);
    case GAME_STATE_ADVENTURE:
    case GAME_STATE_ADVENTURE_INTERIOR: CONTINUE_IN(p_tarvel_switch_4);
    case GAME_STATE_BOARD_CONTINUE: CONTINUE_IN(p_board_switch_4);
  }
  return -1.0f;
}

f32 pad_r1_proc() {
  if (!may_run(handler_owner())) return -1.0f;
  switch (get_game_state()) {
    case GAME_STATE_FIGHT: CONTINUE_IN(switch_proc_attack_5);
    // The interior state isn't listed here, unlike in the four face-button handlers, so this press
    // does nothing there.
    case GAME_STATE_ADVENTURE: CONTINUE_IN(p_tarvel_switch_R1);
    case GAME_STATE_BOARD_CONTINUE: CONTINUE_IN(p_board_switch_r2);
  }
  return -1.0f;
}

f32 pad_r2_proc() {
  if (!may_run(handler_owner())) return -1.0f;
  switch (get_game_state()) {
    case GAME_STATE_FIGHT: CONTINUE_IN(p_block);
    case GAME_STATE_PUZZLE: CONTINUE_IN(p_puzzle_switch_drop);
  }
  return -1.0f;
}

f32 pad_l1_proc() {
  if (!may_run(handler_owner())) return -1.0f;
  switch (get_game_state()) {
    case GAME_STATE_FIGHT: CONTINUE_IN(switch_proc_advance_moveset);
    case GAME_STATE_BOARD_CONTINUE: CONTINUE_IN(p_board_switch_l1);
  }
  return -1.0f;
}

f32 pad_l2_proc() {
  if (!may_run(handler_owner())) return -1.0f;
  if (get_game_state() == GAME_STATE_FIGHT) CONTINUE_IN(switch_proc_pickup);
  return -1.0f;
}

f32 pad_lup_proc() {
  if (!may_run(handler_owner())) return -1.0f;
  switch (get_game_state()) {
    // Jumps directly, without the table, because the function is defined below and has no fallback
    // to report.
    case GAME_STATE_FIGHT: jump_sleep(switch_proc_up, 0.0f);
    case GAME_STATE_PUZZLE: CONTINUE_IN(p_puzzle_switch_up);
  }
  return -1.0f;
}

f32 pad_ldn_proc() {
  if (!may_run(handler_owner())) return -1.0f;
  switch (get_game_state()) {
    case GAME_STATE_FIGHT: jump_sleep(switch_proc_down, 0.0f);
    case GAME_STATE_PUZZLE: CONTINUE_IN(p_puzzle_switch_down);
  }
  return -1.0f;
}

f32 pad_lrt_proc() {
  if (!may_run(handler_owner())) return -1.0f;
  switch (get_game_state()) {
    case GAME_STATE_FIGHT: jump_sleep(switch_proc_right, 0.0f);
    case GAME_STATE_PUZZLE: CONTINUE_IN(p_puzzle_switch_right);
  }
  return -1.0f;
}

f32 pad_llt_proc() {
  if (!may_run(handler_owner())) return -1.0f;
  switch (get_game_state()) {
    case GAME_STATE_FIGHT: jump_sleep(switch_proc_left, 0.0f);
    case GAME_STATE_PUZZLE: CONTINUE_IN(p_puzzle_switch_left);
  }
  return -1.0f;
}

f32 pad_lt_stick_btn_proc() {
  const plyr_info_struct* owner = handler_owner();
  if (!may_run(owner)) return -1.0f;
  const s32 state = get_game_state();
  if (state == GAME_STATE_PUZZLE) CONTINUE_IN(p_puzzle_switch_lt_stick);
  // Only port 0 may start the level swap. Reading owner->port relies on may_run having turned away
  // a handler without an enabled owner.
  if (state == GAME_STATE_LEVEL_SWAP && owner->port == 0) CONTINUE_IN(p_swap_levels);
  return -1.0f;
}

f32 pad_rt_stick_btn_proc() { return -1.0f; }
f32 pad_select_proc() { return -1.0f; }

f32 pad_start_proc() {
  plyr_info_struct* owner = handler_owner();
  const s32 state = get_game_state();
  // may_run isn't used, so start still works while a controller-removed message or the pause menu
  // blocks the other handlers.
  if (is_plyr_controller_enabled(owner) && is_human(owner)) {
    switch (state) {
      case GAME_STATE_ATTRACT: CONTINUE_IN(p_atm_start_button);
      case GAME_STATE_FIGHT:
      case GAME_STATE_PUZZLE:
      case GAME_STATE_BOARD_CONTINUE: CONTINUE_IN(p_pause_menu_switch);
      case GAME_STATE_ADVENTURE:
      case GAME_STATE_ADVENTURE_INTERIOR: CONTINUE_IN(p_switch_proc_start);
    }
    return -1.0f;
  }
  if (!owner) return -1.0f;
  if (owner->control_state == PLYR_CONTROL_COMPUTER) {
    if (state == GAME_STATE_ATTRACT) CONTINUE_IN(p_atm_start_button);
    // display_off matters only in the puzzle state; a fight goes straight to the ok_to_join_in
    // check.
    if ((state == GAME_STATE_FIGHT || (state == GAME_STATE_PUZZLE && display_off == 0)) &&
        SERVICE(pads_services, ok_to_join_in)() &&
        proc_create(SERVICE(pads_services, do_join_in), PID_JOIN_IN))
      pdata_words(kiq_generic_pdata)[0] = owner->port;
    return -1.0f;
  }
  const u8 flags = g_game_info.flags[0];
  // Reached by owners that are not computer-controlled and failed the first test, such as a human
  // whose controller is disabled. They can pause only once the round is set up but fighting hasn't
  // begun.
  if (state == GAME_STATE_FIGHT && are_controllers_locked() && !(flags & GI0_FIGHTING) &&
      (flags & GI0_ROUND_SET_UP))
    CONTINUE_IN(p_pause_menu_switch);
  return -1.0f;
}

// ---- Directions --------------------------------------------------------------------------------

f32 switch_proc_up() {
  // Up pressed before the side fails the first check and ends here; the later side press then
  // catches the diagonal through dash_back_check.
  if (const plyr_info_struct* owner = handler_owner()) watch_angle_jump(owner);
  return -1.0f;
}

f32 switch_proc_down() {
  if (const plyr_info_struct* owner = handler_owner()) check_diagonal_crouch(owner);
  return -1.0f;
}

f32 switch_proc_right() {
  dash_back_check(-1.0f);
  return -1.0f;
}

f32 switch_proc_left() {
  dash_back_check(1.0f);
  return -1.0f;
}

void dash_back_check(f32 direction) {
  const plyr_info_struct* owner = handler_owner();
  if (!owner || !owner->pdata) return;
  const plyr_info_struct& other = g_game_info.players[owner == &g_game_info.players[0] ? 1 : 0];
  // Set before the services below, which answer for the current fighter and take no player
  // argument.
  plyr_pdata = owner->pdata;
  plyr_obj = owner->obj;
  his_pdata = other.pdata;
  his_obj = other.obj;
  // The service is below 0 when the opponent is to the right. A right press passes -1, so with the
  // opponent at -1 the product is 1, towards; with the opponent at 1 it is -1, away. A result of 0
  // never counts as away.
  const bool away = direction * SERVICE(pads_services, which_way_is_towards)() < 0;
  const s32* last_away = SERVICE(pads_services, last_away_tick)(owner->pdata);
  // A stored tick of 0 means no earlier press away. With one at tick 100, a second at 112 dashes,
  // while at 113 the gap is 13 and the press is handled as an ordinary direction.
  if (away && last_away && *last_away != 0 && exec_tick_ctr - *last_away <= DASH_BACK_TICKS &&
      !SERVICE(pads_services, is_this_move_disabled_exec)(MOVE_DASH_BACK)) {
    if (!(state_of(owner) & STATE_NO_DIRECTIONS))
      send_fighter(owner, SERVICE(pads_services, joy_dash_back));
  } else {
    watch_angle_jump(owner);  // may sleep: the record is looked up again below
    check_diagonal_crouch(owner);
  }
  // Stamped after the comparison, or the gap would always be 0. pdata is tested again because the
  // fighter may have gone during the sleep.
  if (away && owner->pdata)
    if (s32* stored = SERVICE(pads_services, last_away_tick)(owner->pdata)) *stored = exec_tick_ctr;
  clear_current_fighter();
}

void angle_jump_scan_after_move() {
  for (const plyr_info_struct& player : g_game_info.players) {
    // Finds whose fighter is current by matching its data; with no current fighter nothing matches
    // and the function just returns.
    if (!plyr_pdata || player.pdata.get() != plyr_pdata) continue;
    if (!holds(&player, ROW_UP)) return;
    // Here the running process itself jumps, so no transfer is needed, and there is no three-tick
    // wait or state test as in watch_angle_jump.
    if (holds(&player, ROW_RIGHT)) CONTINUE_IN(x_angle_jump_right);
    if (holds(&player, ROW_LEFT)) CONTINUE_IN(x_angle_jump_left);
    return;
  }
}
