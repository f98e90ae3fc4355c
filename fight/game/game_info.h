// game_info.h -- the fight runtime's game state: the central game record g_game_info with its
// arena block, player-info and port records, the game-state stack, the mode of play, the frame
// counters, the game speed, the language, and the globals every mode switch clears.
// docs/game-record.md gives the record's layout, which scripts read by offset.
#pragma once

#include <cstddef>

#include "kernel/proc/rv_services.h"
#include "kernel/proc/rv_struct.h"
#include "platform/console_memory.h"
#include "platform/types.h"

struct rvobj;
struct rvproc;
struct rvpdata_anim;
struct rvpdata_plyr;         // the fighter record
struct switch_map;           // a port's switch map: 16 rows {switch bit, handler, name}
struct cmo;                  // a loaded compiled script
struct bgnd_data_table_row;  // the arena script's data row
struct bgnd_level_row;       // a row of the arena script's level table: start positions

// ---- The player-info record ------------------------------------------------------------------

// Control states of a player.
constexpr s32 PLYR_CONTROL_COMPUTER = 0;
constexpr s32 PLYR_CONTROL_JOINED = 1;    // a human who has joined
constexpr s32 PLYR_CONTROL_HUMAN = 2;     // a human with a chosen fighter
constexpr s32 PLYR_CONTROL_SCRIPTED = 3;  // an adventure mission's fighter, driven by its script
constexpr s32 PLYR_UNASSIGNED = 3;        // the player number of an unassigned record
constexpr s32 NO_PORT = -1;
constexpr s32 NO_CHARACTER = 44;
constexpr u8 PLYR_ALT_COSTUME = 0x80;  // flags[0]

// One per player, inside g_game_info: who drives him, his life, his match and his fighter.
struct plyr_info_struct {
  s32 port;                // pad port 0 to 2 that drives this player; NO_PORT
  s32 plyr_num;            // 0 player 1, 1 player 2; PLYR_UNASSIGNED
  s32 control_state;       // PLYR_CONTROL_*
  f32 life;                // 0 to 1
  f32 start_life;          // the life each round starts with; 0 is read as 1.0
  u8 flags[4];             // flags[0]: PLYR_ALT_COSTUME
  addr32<void> collision;  // the fighter's collision record; null: none
  u8 bgnd_coll_flags;      // the life bar's state lights (0xE0) and the arena's override (0x10)
  u8 bgnd_coll_unused[3];
  item state_lights[4];  // the life bar's state-light frame and its lights 1 to 3
  s32 rounds_won;        // in the current match
  s32 wins_in_a_row;
  s32 puzzle_count;
  item wins_text;              // the wins-in-a-row text
  s32 character;               // row of the character table; NO_CHARACTER
  addr32<rvpdata_plyr> pdata;  // the fighter record
  addr32<rvobj> obj;           // the fighter object
  addr32<void> ground_plane;   // the fighter's shadow ground plane
  addr32<rvproc> proc;         // the fighter's process
  addr32<void> ai;             // the fighter's computer-opponent record
};
static_assert(sizeof(plyr_info_struct) == 108);
static_assert(offsetof(plyr_info_struct, life) == 12 && offsetof(plyr_info_struct, flags) == 20);
static_assert(offsetof(plyr_info_struct, rounds_won) == 64);
static_assert(offsetof(plyr_info_struct, character) == 84 && offsetof(plyr_info_struct, ai) == 104);

// ---- The port record ---------------------------------------------------------------------------

constexpr u8 PORT_DISABLED = 0x80;          // presses not unstacked; switches read as not pressed
constexpr u8 PORT_CONNECTED = 0x40;         // a controller is connected and was initialised
constexpr u8 PORT_STICK_DIRECTIONS = 0x20;  // the main stick also drives the direction rows
constexpr s32 PORT_COUNT = 3;               // pad ports 0, 1 and 2 (the adventure's scripted one)

// One per pad port, inside g_game_info.
struct port_info_struct {
  u8 flags;  // PORT_*
  u8 unused[3];
  addr32<switch_map> map;          // turns the port's switch bits into handler processes
  addr32<plyr_info_struct> owner;  // the player on this port, or null
  u32 previous;                    // the held bits of the last frame
  u32 held;                        // the held bits
  u32 pressed;                     // held now and not in the last frame
  u32 sticks;                      // a byte each from the least significant: main x + 127,
                                   // 126 - main y, C-stick x + 127, 126 - C-stick y
};
static_assert(sizeof(port_info_struct) == 28);

// ---- The arena block ---------------------------------------------------------------------------

// What an obstacle met by a fighter leaves for the arena's routines.
struct bgnd_collision_info {
  f32 impact[3];                        // the event's vector
  addr32<plyr_info_struct> other_info;  // the other fighter's player-info record
  addr32<plyr_info_struct> collider_info;
  addr32<rvobj> other_obj;
  addr32<rvobj> collider_obj;
  u32 pushed;  // 1 for a push event
  addr32<rvpdata_plyr> collider_pdata;
  u32 obstacle_id;
};
static_assert(sizeof(bgnd_collision_info) == 40);

// The fields the arena code keeps for the current arena. init_bgnd_info_struct clears those
// marked *, and the board-game word, at every mode switch.
struct bgnd_info_struct {
  u32 bgnd_loaded;                        // * 1 after a background loaded completely
  addr32<bgnd_data_table_row> bgnd_data;  // * the arena's data row
  addr32<bgnd_level_row> bgnd_level;      // * the current level row: the start positions
  u32 board_game_word;                    //   owned by the board-game mode
  s32 bgnd_row;                           //   the arena index, 0 to 34; else no arena
  u32 bgnd_level_num;                     // * number of the current level row
  addr32<cmo> bgnd_script;                //   the arena's compiled script
  s32 bgnd_cycle_pos;                     //   the next arena to offer in the cycle
  addr32<rvobj> bgnd_obj;                 // * the background object
  addr32<rvobj> sky_obj;                  // * the sky model
  f32 ground_height;                      //   the floor of the current level
  bgnd_collision_info collision_info;
  rvlist bgnd_weapon_list;
  rvlist bgnd_item_list;
  addr32<void> wall_hider;  //   the wall hider's process data
  item camera_wall_item;
  u8 floor_bytes[4];     //   blood and floor switches
  u32 bgnd_item_serial;  // * given to the next displayed item
  u32 timer_counts[3];
  u32 timer_routines[3];
  rvlist bgnd_npc_list;
  f32 reaction_value;
};
static_assert(sizeof(bgnd_info_struct) == 144);
static_assert(offsetof(bgnd_info_struct, ground_height) == 40);
static_assert(offsetof(bgnd_info_struct, bgnd_weapon_list) == 84);

// ---- The game record ---------------------------------------------------------------------------

// Flag byte 0 (flags[0]).
constexpr u8 GI0_LOADING = 0x80;           // the fight is loading; the load meter is shown
constexpr u8 GI0_ROUND_SET_UP = 0x40;      // a round has been set up
constexpr u8 GI0_FIGHTING = 0x20;          // the round's fight runs; an expired clock decides
constexpr u8 GI0_LEVEL_TRANSITION = 0x10;  // an arena level transition plays
constexpr u8 GI0_ARENA_FINISHER = 0x08;    // an arena finishing move plays
constexpr u8 GI0_ARENA_FINISHER_DONE = 0x04;
constexpr u8 GI0_LOADING_FINISHED = 0x02;
constexpr u8 GI0_ROUND_OVER = 0x01;
// Flag byte 1 (flags[1]).
constexpr u8 GI1_MATCH_DECIDED = 0x80;
constexpr u8 GI1_INTRO_DONE = 0x40;
constexpr u8 GI1_LADDER_COMPLETE = 0x20;
constexpr u8 GI1_PAUSE_STOPPED_RUMBLE = 0x10;
constexpr u8 GI1_FIGHTERS_CREATED = 0x08;  // cleared by get_clean_system
constexpr u8 GI1_PAUSED = 0x04;            // only processes that run while paused are dispatched
constexpr u8 GI1_CONTROLLERS_OFF = 0x02;
constexpr u8 GI1_COLLISION_DEBUG = 0x01;
// Flag byte 2 (flags[2]).
constexpr u8 GI2_COLLISION_DRAW_1 = 0x80;  // collision debug drawings
constexpr u8 GI2_COLLISION_DRAW_2 = 0x40;
constexpr u8 GI2_COLLISION_FLAG = 0x20;  // read by the collision and attack-region code
constexpr u8 GI2_COLLISION_DRAW_3 = 0x10;
constexpr u8 GI2_PAUSE_MENU = 0x08;           // every button handler does nothing
constexpr u8 GI2_SHARED_ANIMS_LOADED = 0x04;  // the shared and hand animations of this mode
// Flag byte 4 (flags[4]), the first byte of the word rv_system_init zeroes; it survives the
// mode switches.
constexpr u8 GI4_ONLINE = 0x80;          // network play: never set on this system
constexpr u8 GI4_KEEP_CROUCH = 0x40;     // the stance loop leaves a crouch alone
constexpr u8 GI4_ATTRACT_DEMO = 0x20;    // the fight is an attract-mode demonstration
constexpr u8 GI4_NO_STYLE_SIGNS = 0x10;  // arcade and capture fights load no style signs

constexpr s32 AWARD_NONE = 6;  // the currency kind of no pending award

struct game_info_struct {
  // Bytes 0 to 2: flag bytes 0 to 2, cleared at every mode switch; byte 3: unused; bytes 4 to
  // 7: the word whose first byte is flag byte 4.
  u8 flags[8];
  bgnd_info_struct bgnd;
  plyr_info_struct players[2];
  port_info_struct ports[PORT_COUNT];
  // The wager and the awards.
  s32 bet_placed;        // 0: none
  s32 bet_currency_row;  // row of the wager currency table
  s32 bet_amount;
  s32 bet_paid;    // already paid out
  s32 bet_word;    // reset to 1
  s32 award_kind;  // currency kind of the pending award; AWARD_NONE
  s32 award_amount;
  s32 last_award;    // the last amount awarded
  s32 bet_step;      // reset to 1 by the wager code
  s32 round_number;  // 1 in a fight's first round
  s32 human_players;
  s32 ladder_player;    // who goes on with the ladder after a two-player arcade match
  s32 endstrike_kind;   // -1 at round start; 1, 2, 3: which finishing move; 0: none
  s32 round_clock;      // whole seconds left in the round
  s32 seconds_of_play;  // zeroed at start-up only
  s32 seconds_of_fight;
  s32 attract_page;
  s32 pause_menu_word;
  u32 round_start_tick;  // exec_tick_ctr when the round clock was last reset
  // How the two player-info records were given their fighters: 1 when the adventure handed the
  // hero and his opponent to a mission fight; 0 at start-up.
  s32 player_assignment;
};
static_assert(offsetof(game_info_struct, bgnd) == 8);
static_assert(offsetof(game_info_struct, players) == 152);
static_assert(offsetof(game_info_struct, ports) == 368);
static_assert(offsetof(game_info_struct, bet_placed) == 452);
static_assert(offsetof(game_info_struct, round_number) == 488);
static_assert(offsetof(game_info_struct, round_start_tick) == 524);
static_assert(offsetof(game_info_struct, player_assignment) == 528);
static_assert(sizeof(game_info_struct) == 532);

extern game_info_struct g_game_info;

// Clears flag bytes 0 to 2 and nothing else (every mode switch), but for the collision drawing,
// which --show-collision keeps on for the whole run.
void init_game_info_struct();
// The defaults of a player-info record: port NO_PORT, player number PLYR_UNASSIGNED, life 1.0,
// character NO_CHARACTER; collision, fighter record, object, ground plane, process, AI record,
// flags, match wins and puzzle count 0. Control state and start life are left as they are.
void init_plyr_info_struct(plyr_info_struct* info);
// Each of the three ports: PORT_STICK_DIRECTIONS, the default switch map, no owner, no switches.
void init_port_info_struct();
// No wager (currency row, amount and payout 0, the following word 1), no pending award.
void init_bet_info_struct();
// The start-up's parts of the record: both play-time counters, and the word of flag byte 4.
void clear_play_time_counters();
void clear_game_info_word();
// Whether the pause bit is set: the scheduler then runs only processes marked to run paused.
bool procs_paused();

// ---- The game-state stack ----------------------------------------------------------------------

constexpr s32 GAME_STATE_STARTUP = 0;
constexpr s32 GAME_STATE_MODE = 1;  // the base of every mode
constexpr s32 GAME_STATE_ATTRACT = 3;
constexpr s32 GAME_STATE_SELECT = 4;
constexpr s32 GAME_STATE_LADDER = 5;
constexpr s32 GAME_STATE_TRIAL_ROUND = 6;
constexpr s32 GAME_STATE_FIGHT = 7;
constexpr s32 GAME_STATE_MENUS = 9;
constexpr s32 GAME_STATE_CONTINUE = 10;
constexpr s32 GAME_STATE_VAULT = 11;
constexpr s32 GAME_STATE_ENDINGS = 12;
constexpr s32 GAME_STATE_PROFILES = 13;
constexpr s32 GAME_STATE_CONTROLLER_CONFIG = 14;
constexpr s32 GAME_STATE_FINISHER = 15;
constexpr s32 GAME_STATE_PUZZLE = 18;
constexpr s32 GAME_STATE_ADVENTURE = 19;
constexpr s32 GAME_STATE_ADVENTURE_INTERIOR = 20;
constexpr s32 GAME_STATE_ADVENTURE_TEXT = 21;
constexpr s32 GAME_STATE_CINEMATIC = 22;
constexpr s32 GAME_STATE_BOARD_CONTINUE = 23;
constexpr s32 GAME_STATE_BOARD_OVER = 24;
constexpr s32 GAME_STATE_HELD_BY_MESSAGE = 26;
constexpr s32 GAME_STATE_PROFILE_CODE = 27;
constexpr s32 GAME_STATE_MAIN_MENU_SCREEN = 28;
constexpr s32 GAME_STATE_COUNT = 29;  // states are 0 to 28
constexpr s32 GAME_STATE_STACK_DEPTH = 8;

extern s32 game_state_stack[GAME_STATE_STACK_DEPTH];
extern s32 game_state_depth;  // index of the top entry; -1 when empty

// Depth -1, all eight entries 0.
void reset_game_state();
// Pushes state unless it equals the top, lies outside 0 to 28, or the stack holds eight
// entries already (that push is ignored).
void push_game_state(s32 state);
// Drops the top entry; an empty stack stays empty.
void pop_game_state();
// The top entry, 0 when the stack is empty.
s32 get_game_state();
// 1 when any entry from the bottom to the top equals state, else 0.
s32 is_game_state_in_stack(s32 state);
// 1 while the top state is the fight and no controller message or pause menu eats the buttons.
s32 player_control_allowed();

// ---- The mode of play --------------------------------------------------------------------------

extern s32 mode_of_play;  // MODE_OF_PLAY_*; 13 from start-up
s32 get_mode_of_play();
void set_mode_of_play(s32 mode);

// ---- Frame counters and game speed -------------------------------------------------------------

extern s32 exec_tick_ctr;        // every pass of the frame loop; input logs are stamped with it
extern s32 game_tick_ctr;        // every pass while not paused
extern s32 network_pause_procs;  // non-zero while a network layer holds the game: never here

// Fight ticks per displayed frame (1.2 at 50 Hz, 1.0 at 60), its inverse and its square root.
extern f32 game_speed;
extern f32 inverse_game_speed;
extern f32 sqrt_game_speed;
// The television's speed: 1.2, 0.8333333 and sqrt(1.2) at 50 Hz, else all 1.0.
void reset_game_speed();
// game_speed = speed; the inverse is 1,000,000,000 for 0; a negative speed's square root is 0.
void set_game_speed(f32 speed);
f32 get_game_speed();
f32 get_inverse_game_speed();

// ---- Language ----------------------------------------------------------------------------------

extern s32 language_setting;  // the game's language index: 0 English to 4 Italian
// Takes the console's language (the game follows it).
void initialize_language_settings();
s32 get_language();
// The menu's choice, 0 to 4 (anything else is ignored); it holds for the rest of the run.
void set_language(s32 language);
// The text slot of the language: 1 Spanish to 4 Italian, 5 for English.
s32 get_language_setting();

// 1 once start-up has loaded the system art (fonts and pictures); before that no text can be
// drawn through the font layer.
extern s32 gameart_is_loaded;

// ---- Globals that every mode switch clears (init_global_vars) ----------------------------------

// The current-fighter context: set while a fighter's process or a borrowed context runs, null
// otherwise; apdata_save keeps a borrowing process's own data.
extern rvpdata_plyr* plyr_pdata;
extern rvobj* plyr_obj;
extern rvproc* plyr_anim_proc;
extern rvpdata_anim* plyr_anim_pdata;
extern rvpdata_plyr* his_pdata;
extern rvobj* his_obj;
extern rvhdr* apdata_save;
// Weak handles kept by the finishing moves' freeze lights, the arena ropes and the arena's
// sub-object controllers.
extern item p1_freeze_light_item, p2_freeze_light_item;
extern item p1_freeze_proc_item, p2_freeze_proc_item;
extern item rope_proc_item, sobj_ctrl_proc_item;
// The finishing-move flags and the clock switch of the fight flow.
extern s32 f_endstrike_finished, f_endstrike_available, f_endstrike_was_done;
extern s32 b_game_timer_off;

// ---- What the game record asks of the pads' code -----------------------------------------------
// X(entry, type, provider, if null, what it is): see kernel/proc/services.h.
// clang-format off
#define GAME_INFO_SERVICES(X)                                                                      \
  X(default_switch_map, switch_map*(), fight, DEFAULT(nullptr),                                    \
    "the switch map every port starts with")                                                       \
  X(ck_eat_online_switches, s32(), fight, DEFAULT(0),                                              \
    "1 while a controller-removed message is up or the pause menu eats the buttons")
// clang-format on
SERVICE_TABLE(game_info_services, GAME_INFO_SERVICES);
