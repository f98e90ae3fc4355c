// game_info.cpp -- the game record and its initialisers, the game-state stack and the mode of
// play.

#include "fight/game/game_info.h"

#include <cstring>

#include "platform/host.h"

SERVICE_TABLE_DEFINE(game_info_services, GAME_INFO_SERVICES, fight_game);

game_info_struct g_game_info;
s32 game_state_stack[GAME_STATE_STACK_DEPTH];
s32 game_state_depth = -1;
s32 mode_of_play = MODE_OF_PLAY_MENUS;

rvpdata_plyr* plyr_pdata = nullptr;
rvobj* plyr_obj = nullptr;
rvproc* plyr_anim_proc = nullptr;
rvpdata_anim* plyr_anim_pdata = nullptr;
rvpdata_plyr* his_pdata = nullptr;
rvobj* his_obj = nullptr;
rvhdr* apdata_save = nullptr;
item p1_freeze_light_item, p2_freeze_light_item;
item p1_freeze_proc_item, p2_freeze_proc_item;
item rope_proc_item, sobj_ctrl_proc_item;
s32 f_endstrike_finished, f_endstrike_available, f_endstrike_was_done;
s32 b_game_timer_off;

// ---- The record --------------------------------------------------------------------------------

void init_game_info_struct() {
  // The loop stops at byte 2, so flag byte 4 and the rest of its word keep their values until
  // clear_game_info_word runs.
  for (s32 i = 0; i < 3; ++i) g_game_info.flags[i] = 0;
  // This must follow the loop, which has just cleared the same byte.
  if (host_options().show_collision) g_game_info.flags[1] |= GI1_COLLISION_DEBUG;
}

void init_plyr_info_struct(plyr_info_struct* info) {
  // Both values are read before the memset wipes the record and written back after it.
  const s32 control_state = info->control_state;
  const f32 start_life = info->start_life;
  std::memset(static_cast<void*>(info), 0, sizeof *info);
  // Zero is a real port and a real player number, so the cleared fields need these explicit "none"
  // values.
  info->port = NO_PORT;
  info->plyr_num = PLYR_UNASSIGNED;
  info->control_state = control_state;
  info->life = 1.0f;
  info->start_life = start_life;
  info->character = NO_CHARACTER;
}

void init_port_info_struct() {
  // Fetched once; all three ports share the same map pointer.
  switch_map* map = SERVICE(game_info_services, default_switch_map)();
  for (port_info_struct& port : g_game_info.ports)
    port = {PORT_STICK_DIRECTIONS, {}, map, nullptr, 0, 0, 0, 0};
}

void init_bet_info_struct() {
  g_game_info.bet_placed = 0;
  g_game_info.bet_currency_row = 0;
  g_game_info.bet_amount = 0;
  g_game_info.bet_paid = 0;
  g_game_info.bet_word = 1;
  g_game_info.award_kind = AWARD_NONE;
  g_game_info.award_amount = 0;
  g_game_info.last_award = 0;
}

void clear_play_time_counters() {
  g_game_info.seconds_of_play = 0;
  g_game_info.seconds_of_fight = 0;
}

void clear_game_info_word() {
  for (s32 i = 4; i < 8; ++i) g_game_info.flags[i] = 0;
}

bool procs_paused() { return (g_game_info.flags[1] & GI1_PAUSED) != 0; }

// ---- The game-state stack ----------------------------------------------------------------------

void reset_game_state() {
  game_state_depth = -1;
  for (s32& state : game_state_stack) state = 0;
}

void push_game_state(s32 state) {
  // A repeated push adds no entry, so a pop after it removes the earlier one: with 1, 7 on the
  // stack, push 7 then pop leaves 1.
  if (game_state_depth >= 0 && game_state_stack[game_state_depth] == state) return;
  if (state < 0 || state >= GAME_STATE_COUNT) return;
  // The last index is 7, so a ninth entry is refused before the increment below could write past
  // the array.
  if (game_state_depth >= GAME_STATE_STACK_DEPTH - 1) return;  // full: the push is ignored
  game_state_stack[++game_state_depth] = state;
}

void pop_game_state() {
  // Raising -1 to 0 first makes the decrement land on -1 again, so the depth never sinks lower.
  // The popped value stays in the array.
  if (game_state_depth < 0) game_state_depth = 0;
  --game_state_depth;
}

// An empty stack gives the same answer as GAME_STATE_STARTUP on top.
s32 get_game_state() { return game_state_depth >= 0 ? game_state_stack[game_state_depth] : 0; }

s32 is_game_state_in_stack(s32 state) {
  // Stopping at the depth skips values left behind by pops; at depth -1 the loop does not run.
  for (s32 i = 0; i <= game_state_depth; ++i)
    if (game_state_stack[i] == state) return 1;
  return 0;
}

// A fight buried under another state does not count, and the service is asked only when the fight
// is on top.
s32 player_control_allowed() {
  return get_game_state() == GAME_STATE_FIGHT &&
                 SERVICE(game_info_services, ck_eat_online_switches)() == 0
             ? 1
             : 0;
}

// ---- The mode of play --------------------------------------------------------------------------

s32 get_mode_of_play() { return mode_of_play; }
void set_mode_of_play(s32 mode) { mode_of_play = mode; }
