// input.cpp -- the stick tests, the button presses consumed from the input log, the lockouts and
// the announced attack.

#include "combat/states/states.h"
#include "fight/util/util.h"

// Turns what a player does into answers for the fighter's code. The stick is read live from the
// switch record, while button presses are taken one at a time from a ring log through a cursor per
// player. Computer fighters read a neutral stick and take their presses from a command stream
// instead. Lockouts are kept on the record as the tick at which they end, and an announced move is
// kept with its repeat count.
s32 p1_current_log_index = -1, p2_current_log_index = -1;
s32 p1_current_switch_bit = -1, p2_current_switch_bit = -1;
s32 p1_current_switch_time = -1, p2_current_switch_time = -1;

namespace {

// ---- The stick ----------------------------------------------------------------------------------

bool held(const rvpdata_plyr* record, s32 row) { return check_switch(record->switch_record, row); }

// Toward or away for a press of the stick to the right (right) or to the left, from the side s.
s32 toward_or_away(bool right, f32 s) {
  // A side value below 0 puts the fighter on the left, so right leads to the opponent. At exactly
  // 0 neither test holds and both directions read as away.
  const bool toward = right ? s < 0.0f : s > 0.0f;
  return toward ? STICK_TOWARD : STICK_AWAY;
}

// ---- The input log ------------------------------------------------------------------------------

// The current fighter's player's general log with its newest index and his cursor.
struct my_log {
  switch_log_entry* entries;
  s32* newest;
  s32* cursor;
  s32* current_bit;
  s32* current_time;
  s32 player;  // 0 or 1
};

// The pointers lead to the globals, so writes through the result move the real cursor and newest
// index. A null plyr_obj selects player 2.
my_log log_of_current_player() {
  if (plyr_obj && plyr_obj == g_game_info.players[0].obj.get())
    return {p1_switch_log,          &p1_log_index,           &p1_current_log_index,
            &p1_current_switch_bit, &p1_current_switch_time, 0};
  return {p2_switch_log,          &p2_log_index,           &p2_current_log_index,
          &p2_current_switch_bit, &p2_current_switch_time, 1};
}

s32 next_entry(s32 index) { return index < 0 ? 0 : (index + 1) % SWITCH_LOG_ENTRIES; }

// Whether a log index names an entry (the indices are -1 before the first press).
bool in_log(s32 index) { return index >= 0 && index < SWITCH_LOG_ENTRIES; }

// A consumed press, counted in the record's button-press counter.
s32 consumed() {
  ++plyr_pdata->pad_words[0];
  return 1;
}

// The bit of a button's number in the mission's switch word: none for 32 and more.
bool mission_presses(u32 word, s32 button) {
  // The range is tested first because shifting a 32-bit word by 32 or more, or by a negative
  // count, is undefined.
  return button >= 0 && button < 32 && (word & (1u << button));
}

// ---- Lockouts -----------------------------------------------------------------------------------

s32* style_lockout(rvpdata_plyr* record) {
  switch (record->active_style) {
    case 0: return &record->style_lockout_until[0];
    case 1: return &record->style_lockout_until[1];
    default: return nullptr;
  }
}

}  // namespace

// ---- The stick ----------------------------------------------------------------------------------

s32 joypad_state_5(rvpdata_plyr* record) {
  if (!record || record->computer_controlled) return STICK_NEUTRAL;
  if (held(record, ROW_UP)) return STICK_UP;
  // Down is decided before left and right, so a diagonal reads as down, or as neutral in
  // STATE_CROUCH.
  if (held(record, ROW_DOWN)) return record->state == STATE_CROUCH ? STICK_NEUTRAL : STICK_DOWN;
  const bool right = held(record, ROW_RIGHT);
  if (!right && !held(record, ROW_LEFT)) return STICK_NEUTRAL;
  const rvobj* me = as_rvobj(item_check(&record->obj));
  return toward_or_away(right, screen_side(me, record->his_obj));
}

s32 my_joypad_state_5() { return joypad_state_5(plyr_pdata); }

s32 my_pad_position() {
  if (!plyr_pdata || plyr_pdata->computer_controlled) return 0;
  const bool down = held(plyr_pdata, ROW_DOWN);
  if (held(plyr_pdata, ROW_LEFT)) return down ? 5 : 1;
  if (held(plyr_pdata, ROW_RIGHT)) return down ? 5 : 2;
  if (held(plyr_pdata, ROW_UP)) return 3;
  return down ? 4 : 0;
}

f32 which_way_is_towards() {
  if (!plyr_pdata || plyr_pdata->computer_controlled) return 0.0f;
  return screen_side(plyr_obj, his_obj);
}

// ---- Button presses consumed from the input log -------------------------------------------------

void set_my_current_switch_to_newest() {
  if (!plyr_pdata) return;
  // An empty log has newest -1, which leaves the cursor, row and tick at -1 too.
  const my_log log = log_of_current_player();
  *log.cursor = *log.newest;
  const bool any = in_log(*log.newest);
  *log.current_bit = any ? log.entries[*log.newest].row : -1;
  *log.current_time = any ? log.entries[*log.newest].tick : -1;
}

void advance_my_current_switch() {
  const my_log log = log_of_current_player();
  const s32 newest = *log.newest;
  if (!in_log(newest) || *log.cursor == newest) return;
  const s32 current = next_entry(*log.cursor);
  // Adding the ring size keeps the remainder from going negative once the newest index has
  // wrapped. With cursor 3 and newest 7, current is 4 and ahead is 3, so entry 7 is copied into
  // slot 5 and newest becomes 5.
  const s32 ahead = (newest - current + SWITCH_LOG_ENTRIES) % SWITCH_LOG_ENTRIES;
  if (ahead > 1) {
    // The presses between the cursor's entry and the newest are dropped.
    const s32 follower = next_entry(current);
    const switch_log_entry& last = log.entries[newest];
    switch_log_entry& moved = log.entries[follower];
    moved.row = last.row;
    moved.tick = last.tick;
    moved.name = last.name;
    moved.stick_state = last.stick_state;
    *log.newest = follower;
  }
  *log.cursor = current;
  *log.current_bit = log.entries[current].row;
  *log.current_time = log.entries[current].tick;
}

s32 check_button_and_pad(s32 button, s32 direction, s32 with_direction) {
  if (!plyr_pdata) return 0;
  const my_log log = log_of_current_player();
  // The scripted word has no cursor: direction is ignored here, and a bit that stays set answers
  // again on the next call.
  if (g_game_info.players[log.player].control_state == PLYR_CONTROL_SCRIPTED) {
    auto mission_word = SERVICE(pads_services, get_tarvel_drone_switch_state);
    return mission_presses(mission_word(log.player), button) ? consumed() : 0;
  }
  if (!in_log(*log.newest) || *log.cursor == *log.newest) return 0;
  const switch_log_entry& entry = log.entries[next_entry(*log.cursor)];
  // A mismatch leaves the cursor in place, so a test for another button can still take this press,
  // but later presses stay out of reach until the cursor moves.
  if (entry.row != button || (with_direction && entry.stick_state != direction)) return 0;
  advance_my_current_switch();
  return consumed();
}

s32 was_button_pressed(s32 button) {
  if (!plyr_pdata) return 0;
  if (!plyr_pdata->computer_controlled) return check_button_and_pad(button, 0, 0);
  // A computer's press does not pass through consumed(), so it is not counted in pad_words.
  if (!SERVICE(states_services, drone_ai_check_button_press)(button)) return 0;
  SERVICE(states_services, advance_cur_cmd_idx)();
  return 1;
}

s32 was_button_and_direction(s32 button, s32 direction) {
  if (!plyr_pdata) return 0;
  if (!plyr_pdata->computer_controlled) return check_button_and_pad(button, direction, 1) ? 1 : 0;
  // Both tests come before the advance, so a command with the right button but another direction
  // stays current.
  if (!SERVICE(states_services, drone_ai_check_button_press)(button) ||
      !SERVICE(states_services, drone_ai_check_button_direction)(direction))
    return 0;
  SERVICE(states_services, advance_cur_cmd_idx)();
  return 1;
}

// ---- Lockouts -----------------------------------------------------------------------------------

void disable_joy_temp(s32 ticks) {
  // Stores an absolute end tick, so a later call replaces an earlier one even when it ends sooner.
  if (plyr_pdata) plyr_pdata->no_input_until = game_tick_after(ticks);
}

void disable_my_attacks(s32 ticks) {
  if (plyr_pdata) plyr_pdata->no_attack_until = game_tick_after(ticks);
}

void disable_attack5(s32 ticks) {
  if (!plyr_pdata) return;
  if (s32* lockout = style_lockout(plyr_pdata)) *lockout = game_tick_after(ticks);
}

void disable_supercharge() { disable_attack5(SUPERCHARGE_LOCKOUT); }

void disable_this_move_exec(s32 move, s32 ticks) {
  if (!plyr_pdata) return;
  auto& slots = plyr_pdata->disabled_moves;
  if (slots[0].move != move) {
    // Copying from the oldest end moves each slot before it is overwritten: A, B, C, D becomes A,
    // A, B, C, and the new move then replaces the first A.
    for (s32 i = PLYR_DISABLED_MOVES - 1; i > 0; --i) slots[i] = slots[i - 1];
    slots[0].move = move;
  }
  slots[0].tick = game_tick_after(ticks);
}

void enable_this_move_exec(s32 move) {
  if (!plyr_pdata) return;
  for (auto& slot : plyr_pdata->disabled_moves) {
    // Stops at the first match, so an older slot with the same move keeps its tick and can still
    // hold the move locked.
    if (slot.move == move) {
      slot = {};
      return;
    }
  }
}

s32 is_this_move_disabled_exec(s32 move) {
  if (!plyr_pdata) return 0;
  if (!is_special_move_available(plyr_pdata, move)) return 1;
  // An expired slot does not end the search, since an older slot of the same move may run longer.
  for (const auto& slot : plyr_pdata->disabled_moves)
    if (slot.move == move && tick_below(game_tick_ctr, slot.tick)) return 1;
  return 0;
}

// ---- The announced attack -----------------------------------------------------------------------

void plyr_going_to_attack_with_action(s32 action) {
  if (!plyr_pdata) return;
  s32* announced = plyr_pdata->announced_attack;  // {move word, repeat count}
  // The comparison needs the old word, so the count is updated first. Announcing 7, 7, 7, 9 after
  // some other move gives counts 0, 1, 2, 0.
  announced[1] = announced[0] == action ? announced[1] + 1 : 0;
  announced[0] = action;
}

void plyr_going_to_attack_with(const s32* entry) {
  if (entry) plyr_going_to_attack_with_action(entry[1]);
}
