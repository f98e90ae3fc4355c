// pads.h -- the players' controllers: the scan of the pads into the port records' switch words,
// probing and rumble, binding players to ports, the controller-removed message, the switch maps,
// the unstacking of new presses into button-handler processes, the input logs and the practice
// display, the switch and stick queries, the enabling of ports, the handlers themselves, and the
// game's pause (pause_procs).
#pragma once

#include "fight/game/game_info.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/services.h"
#include "scene/twod/twod.h"

// ---- Switch rows and maps --------------------------------------------------------------------

constexpr s32 SWITCH_ROWS = 16;
// The rows of a switch map, by their place in the default map.
constexpr s32 ROW_L2 = 0;  // the C-stick pushed down
constexpr s32 ROW_R2 = 1;
constexpr s32 ROW_L1 = 2;
constexpr s32 ROW_R1 = 3;
constexpr s32 ROW_RUP = 4;
constexpr s32 ROW_RRT = 5;
constexpr s32 ROW_RDN = 6;
constexpr s32 ROW_RLT = 7;
constexpr s32 ROW_SELECT = 8;
constexpr s32 ROW_LAS_BTN = 9;
constexpr s32 ROW_RAS_BTN = 10;
constexpr s32 ROW_START = 11;
constexpr s32 ROW_UP = 12;
constexpr s32 ROW_RIGHT = 13;
constexpr s32 ROW_DOWN = 14;
constexpr s32 ROW_LEFT = 15;

// Sixteen rows of {switch bit, handler, name}: a row's handler starts when its bit is newly
// pressed. The held bits of a port are in the default map's order (bit n: the button of row n),
// so a map that gives row n another button's bit makes that button start row n's handler.
struct switch_map {
  switch_map_row rows[SWITCH_ROWS];
};

extern switch_map default_switch_map;
// Pad-library button masks of the rows, -1 for a row with no button.
extern const s32 gc_controller_offset_tbl[SWITCH_ROWS];
extern switch_map p1_temp_switch_map, p2_temp_switch_map;
extern switch_map p1_profile_switch_map, p2_profile_switch_map;
extern s32 p1_use_temp_switch_map, p2_use_temp_switch_map;
extern s32 p1_rumble_on, p2_rumble_on;

// Both temporary maps become the default map; both use-temporary flags and rumble settings 0.
void init_player_switch_maps();
// Clears the player's use-temporary flag and rebuilds his temporary map from the default map,
// taking each row's bit from his profile's button layout when his profile is loaded and
// use_profile is 1.
void init_temp_switch_map(s32 player, s32 use_profile);
// Puts a human player's configured map on his port (0 to 2): with a profile his temporary map
// when its flag is set, else his profile map rebuilt from the layout; without one his temporary
// map when its flag is set, else the default map. Other players' ports keep their maps.
void set_game_switch_map(plyr_info_struct* player);
void set_game_switch_maps();
// The default map on a human player's port (0 to 2).
void set_default_switch_map(plyr_info_struct* player);
void set_default_switch_maps();
// Clears the player's rumble setting and use-temporary flag.
void switch_map_unload_player_profile(plyr_info_struct* player);
// The first row whose bit equals bit, or -1.
s32 find_bit(const switch_map* map, u32 bit);

// ---- Scanning, ports and rumble --------------------------------------------------------------

constexpr u8 stick_dead_zone = 32;  // raw stick units
constexpr s32 STICK_FULL = 56;      // raw units of a full push
constexpr s32 PID_RUMBLE = 0x2064;
constexpr s32 PID_CONTROLLER_REMOVED_P1 = 0x2065;
constexpr s32 PID_CONTROLLER_REMOVED_P2 = 0x2066;
constexpr s32 PID_PAUSE_MENU = 0x208B;
constexpr s32 CONTROLLER_REMOVED_BOX_ID = 0x2081;

extern s32 pad1_rumble_available, pad2_rumble_available;
extern item cnt_rem_fadebox_item;        // the removal message's dark box
extern s32 controller_vibration_string;  // 149 or 150: what the vibration string gave last

// Starts the pad library, probes ports 0 to 3 for rumble and sets the sampling rate; 1.
BOOL init_controller();
// Once a frame: the reset button, then ports 0 and 1 read into their held, new-press and sticks
// words, by each pad's answer (a good read, no controller, a transfer error, not ready).
void scan_switches();
s32 get_num_controllers();  // ports whose connected bit is set

void turn_rumble_on(s32 channel);
void turn_rumble_off(s32 channel);
// 1 for a port 0 or 1 with an owner, a disc in the drive and a motor.
s32 is_rumble_available(s32 port);
// Rumbles player 0 or 1's port for `ticks` when his rumble setting is on and he is human (or the
// controller configuration is shown) and rumble is available there.
void ck_rumble_controller(s32 player, s32 value, s32 ticks);
f32 p_rumble_controller();
void turn_all_rumble_motors_off();
// String 149 ("on") or 150 ("off") for the player's rumble setting.
const char* get_controller_vibration_string(s32 player);

// The message that holds the game while a human player's controller is out (one process each,
// PID_CONTROLLER_REMOVED_P1/_P2): the rumble stops, the sounds are muted and the game pauses
// until the controller is back and start is pressed on it.
void controller_removed(s32 port);
void ck_for_controller_removed();
f32 p_do_controller_removed();
s32 is_controller_removed();
void update_cnt_removed_controller_state();
void update_pause_menu_controller_state();

// 0 in game states 0, 2, 3, 9 and 12, else 1: a pulled controller then holds the game.
s32 are_controllers_locked();
// 1 in game states 13, 14, 25, 26 and 27.
s32 check_for_non_game_locked_controller_state();
// Binds the player that get_player_for_port gives to the port; 1 when it did.
s32 assign_player(s32 port);
void unassign_player(plyr_info_struct* player);
plyr_info_struct* get_player_for_port(s32 port);

// Sets or clears the pause bit; the first pause stops the rumble.
void pause_procs(s32 on);

// ---- Unstacking, logs and enabling -----------------------------------------------------------

constexpr s32 PID_SWITCH_HANDLER = 0x3002;
constexpr s32 SWITCH_HANDLER_PRIORITY = 6;  // before the fighters
constexpr s32 PID_SWITCH_LOG_FADE = 0x206C;
constexpr s32 SWITCH_LOG_ENTRIES = 30;
constexpr s32 PRACTICE_LOG_ENTRIES = 5;

struct switch_log_entry {
  s32 row;  // -1: empty
  s32 tick;
  const char* name;
  s32 stick_state;  // 0 neutral, 1 up, 2 down, 3 toward, 4 away (general logs only)
  s32 default_row;
};

// Direction presses (rows 12 to 15) and all others, per player, each with the index of its
// newest entry (-1 until the first press).
extern switch_log_entry p1_pad_switch_log[SWITCH_LOG_ENTRIES],
    p2_pad_switch_log[SWITCH_LOG_ENTRIES];
extern switch_log_entry p1_switch_log[SWITCH_LOG_ENTRIES], p2_switch_log[SWITCH_LOG_ENTRIES];
extern s32 p1_pad_log_index, p2_pad_log_index, p1_log_index, p2_log_index;
extern s32 practice_p1_list[PRACTICE_LOG_ENTRIES], practice_p2_list[PRACTICE_LOG_ENTRIES];
extern s32 practice_p1_index, practice_p2_index;
extern s32 last_switch_time;
extern s32 sw_log_on;

// A handler process's data: its owner first.
struct switch_pdata_t {
  rvhdr hdr;
  addr32<plyr_info_struct> owner;
  u32 unused[2];
};
static_assert(sizeof(switch_pdata_t) == 20);
// The data of the handler process now running, else null.
extern switch_pdata_t* switch_pdata;

// Every new press of every enabled, owned port starts its row's handler and is logged.
void unstack_switches();
void log_switch(s32 player, s32 row, s32 tick, const char* name, s32 default_row);
// 1 while the row's switch is held on the port (every bit of its mask), or, for the mission's
// scripted fighter in an adventure fight, while the mission holds it.
s32 check_switch(s32 port, s32 row);
s32 check_switch_edge(s32 port, s32 row);  // newly pressed this frame
s32 check_switch_edge_any_pad(s32 row);
// The press is seen as held from now on, never again as new.
void eat_switch_edge(s32 port, s32 row);
// The stick's position, each axis -1 to 1 (up negative) outside the dead zone; 0 when nothing was
// written (a negative port, controllers off, no stick word).
s32 get_stick_pos(s32 port, s32 stick, f32* x, f32* y);

void turn_controllers_on();
void turn_controllers_off();
void turn_all_ports_on();
void disable_all_ports_but_me(s32 port);
void turn_port_off(s32 port);
void flush_controller_switch_buffers();
// controllers-off x 8 + port 0 disabled x 4 + port 1 disabled x 2 + port 2 disabled.
s32 get_controller_disabled_state();
void reapply_controller_disabled_state(s32 mask);
s32 is_plyr_controller_enabled(const plyr_info_struct* player);

void pre_switchp(rvproc* process);
void post_switchp(rvproc* process);

void init_switch_log();
void turn_switch_log_on();
void turn_switch_log_off();
void show_sw_log();
f32 p_switch_log_fadeoff();

// The debugging build's message hook: formats into a bounded buffer and drops the text. Returns
// the length the whole message would have had.
s32 vdebug_print_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- Button handlers -------------------------------------------------------------------------

constexpr s32 PID_JOIN_IN = 0x2073;
constexpr s32 DASH_BACK_TICKS = 12;  // the longest gap between two presses away
constexpr s32 MOVE_DASH_BACK = 0x6208;

// 1 while a controller-removed message is up or the pause menu eats the buttons.
s32 ck_eat_online_switches();
f32 pad_l2_proc();
f32 pad_r2_proc();
f32 pad_l1_proc();
f32 pad_r1_proc();
f32 pad_rup_proc();
f32 pad_rrt_proc();
f32 pad_rdn_proc();
f32 pad_rlt_proc();
f32 pad_select_proc();
f32 pad_lt_stick_btn_proc();
f32 pad_rt_stick_btn_proc();
f32 pad_start_proc();
f32 pad_lup_proc();
f32 pad_lrt_proc();
f32 pad_ldn_proc();
f32 pad_llt_proc();
f32 switch_proc_up();
f32 switch_proc_down();
f32 switch_proc_right();
f32 switch_proc_left();
void dash_back_check(f32 direction);
// From a move that ends: with up and a side held on the current fighter's port the running
// process continues in the angled jump; otherwise it returns.
void angle_jump_scan_after_move();

// ---- What the pads ask of subsystems not built yet --------------------------------------------
// X(entry, type, provider, if null, what it is): see kernel/proc/services.h. The handlers'
// continuations are entries; a null one is reported once and the press does nothing.
f32 p_switch_continuation_not_built();
// clang-format off
#define PADS_SERVICES(X)                                                                           \
  /* ---- The fight column: combat's handlers ---- */                                             \
  X(switch_proc_attack_1, rvproc_entry, combat, DEFAULT(p_switch_continuation_not_built), "B")     \
  X(switch_proc_attack_2, rvproc_entry, combat, DEFAULT(p_switch_continuation_not_built), "Y")     \
  X(switch_proc_attack_3, rvproc_entry, combat, DEFAULT(p_switch_continuation_not_built), "A")     \
  X(switch_proc_attack_4, rvproc_entry, combat, DEFAULT(p_switch_continuation_not_built), "X")     \
  X(switch_proc_attack_5, rvproc_entry, combat, DEFAULT(p_switch_continuation_not_built), "Z")     \
  X(p_block, rvproc_entry, combat, DEFAULT(p_switch_continuation_not_built), "R: the block")       \
  X(switch_proc_pickup, rvproc_entry, combat, DEFAULT(p_switch_continuation_not_built),            \
    "C-stick down: picks a weapon up")                                                             \
  X(switch_proc_advance_moveset, rvproc_entry, combat,                                             \
    DEFAULT(p_switch_continuation_not_built), "L: the next fighting style")                        \
  X(p_swap_levels, rvproc_entry, combat, DEFAULT(p_switch_continuation_not_built),                 \
    "the level swap of a multi-level arena")                                                       \
  X(joy_dash_back, rvproc_entry, combat, DEFAULT(p_switch_continuation_not_built),                 \
    "the fighter's dash back")                                                                     \
  X(which_way_is_towards, f32(), combat, DEFAULT(0.0f),                                            \
    "below 0 when the opponent lies to the current fighter's right")                               \
  X(is_this_move_disabled_exec, s32(s32 move), combat, DEFAULT(0),                                 \
    "1 when the current fighter may not do the move")                                              \
  X(joypad_state_5, s32(plyr_info_struct* player), combat, DEFAULT(0),                             \
    "the stick of the player's fighter: 0 neutral, 1 up, 2 down, 3 toward, 4 away")                \
  /* ---- The fighter record and the stance loop ---- */                                          \
  X(fighter_state, s32(rvpdata_plyr* fighter), fight, DEFAULT(0), "the fighter's state word")      \
  X(set_fighter_port, void(rvpdata_plyr* fighter, s32 port), fight, SKIP,                          \
    "the port kept in the fighter record")                                                         \
  X(last_away_tick, s32*(rvpdata_plyr* fighter), fight, DEFAULT(nullptr),                          \
    "the fighter record's tick of the last press away from the opponent")                          \
  X(clear_crouch_word, void(rvpdata_plyr* fighter), fight, SKIP,                                   \
    "clears the fighter record's word that the diagonal crouch check resets")                      \
  X(x_angle_jump_right, rvproc_entry, combat, DEFAULT(p_switch_continuation_not_built),            \
    "the fighter's jump up and right")                                                             \
  X(x_angle_jump_left, rvproc_entry, combat, DEFAULT(p_switch_continuation_not_built),             \
    "the fighter's jump up and left")                                                              \
  X(joy_duck_loop, rvproc_entry, combat, DEFAULT(p_switch_continuation_not_built),                 \
    "the fighter's crouch")                                                                        \
  X(ok_to_join_in, s32(), fight, DEFAULT(0), "1 when a second player may join the fight")          \
  X(do_join_in, rvproc_entry, fight, DEFAULT(p_switch_continuation_not_built),                     \
    "the join-in: the port's player takes over the computer's side")                               \
  /* ---- The front end ---- */                                                                    \
  X(p_atm_start_button, rvproc_entry, frontend, DEFAULT(p_switch_continuation_not_built),          \
    "leaves the attract mode's demonstration")                                                     \
  X(p_pause_menu_switch, rvproc_entry, frontend, DEFAULT(p_switch_continuation_not_built),         \
    "opens the pause menu")                                                                        \
  X(practice_dummy_player, s32(), frontend, DEFAULT(1),                                            \
    "practice: the player (1 or 2) that port 2 drives, from the dummy setting")                    \
  X(set_pause_menu_controllers_off, void(s32 off), frontend, SKIP,                                 \
    "the controllers-off bit kept in the pause menu's data")                                       \
  /* ---- The profiles ---- */                                                                     \
  X(profile_status, s32(s32 player), saves, DEFAULT(0), "1 when player 0 or 1's profile is loaded") \
  X(profile_button_layout, const u32*(s32 player), saves, DEFAULT(nullptr),                        \
    "the 16 words of the button layout in player 0 or 1's profile")                                \
  /* ---- The adventure ---- */                                                                    \
  X(trial_get_drone_info, plyr_info_struct*(), adventure, DEFAULT(nullptr),                        \
    "the player record of the mission's scripted fighter")                                         \
  X(current_player_is_drone, s32(), adventure, DEFAULT(0),                                         \
    "1 when the current fighter is the mission's scripted one")                                    \
  X(get_tarvel_drone_switch_state, u32(s32 player), adventure, DEFAULT(0u),                        \
    "the switch word the mission forces on the side it drives")                                    \
  X(p_tarvel_switch_1, rvproc_entry, adventure, DEFAULT(p_switch_continuation_not_built), "B")     \
  X(p_tarvel_inventory_switch, rvproc_entry, adventure,                                            \
    DEFAULT(p_switch_continuation_not_built), "Y: the inventory")                                  \
  X(p_tarvel_switch_3, rvproc_entry, adventure, DEFAULT(p_switch_continuation_not_built), "A")     \
  X(p_tarvel_switch_4, rvproc_entry, adventure, DEFAULT(p_switch_continuation_not_built), "X")     \
  X(p_tarvel_switch_R1, rvproc_entry, adventure, DEFAULT(p_switch_continuation_not_built), "Z")    \
  X(p_switch_proc_start, rvproc_entry, adventure, DEFAULT(p_switch_continuation_not_built),        \
    "start: the adventure's pause")                                                                \
  /* ---- The board game ---- */                                                                   \
  X(p_board_switch_1, rvproc_entry, boardgame, DEFAULT(p_switch_continuation_not_built), "B")      \
  X(p_board_switch_2, rvproc_entry, boardgame, DEFAULT(p_switch_continuation_not_built), "Y")      \
  X(p_board_switch_3, rvproc_entry, boardgame, DEFAULT(p_switch_continuation_not_built), "A")      \
  X(p_board_switch_4, rvproc_entry, boardgame, DEFAULT(p_switch_continuation_not_built), "X")      \
  X(p_board_switch_r2, rvproc_entry, boardgame, DEFAULT(p_switch_continuation_not_built), "Z")     \
  X(p_board_switch_l1, rvproc_entry, boardgame, DEFAULT(p_switch_continuation_not_built), "L")     \
  X(p_board_switch_over_3, rvproc_entry, boardgame, DEFAULT(p_switch_continuation_not_built),      \
    "A on the game-over screen")                                                                   \
  /* ---- The puzzle ---- */                                                                       \
  X(p_puzzle_switch_1, rvproc_entry, puzzle, DEFAULT(p_switch_continuation_not_built), "B")        \
  X(p_puzzle_switch_2, rvproc_entry, puzzle, DEFAULT(p_switch_continuation_not_built), "Y")        \
  X(p_puzzle_switch_3, rvproc_entry, puzzle, DEFAULT(p_switch_continuation_not_built), "A")        \
  X(p_puzzle_switch_4, rvproc_entry, puzzle, DEFAULT(p_switch_continuation_not_built), "X")        \
  X(p_puzzle_switch_drop, rvproc_entry, puzzle, DEFAULT(p_switch_continuation_not_built), "R")     \
  X(p_puzzle_switch_up, rvproc_entry, puzzle, DEFAULT(p_switch_continuation_not_built), "up")      \
  X(p_puzzle_switch_down, rvproc_entry, puzzle, DEFAULT(p_switch_continuation_not_built), "down")  \
  X(p_puzzle_switch_right, rvproc_entry, puzzle, DEFAULT(p_switch_continuation_not_built), "right") \
  X(p_puzzle_switch_left, rvproc_entry, puzzle, DEFAULT(p_switch_continuation_not_built), "left")  \
  X(p_puzzle_switch_lt_stick, rvproc_entry, puzzle, DEFAULT(p_switch_continuation_not_built),      \
    "the left stick's button")
// clang-format on
SERVICE_TABLE(pads_services, PADS_SERVICES);
