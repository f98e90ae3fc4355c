// mission.h -- the adventure's missions: the mission record with its rule set (conditions with
// their watches, required move sequences, the combo requirement, restrictions and damage
// multipliers) and the hooks the fight runtime and combat call while a mission fight runs; the
// fight flow around it (the hand-over from the region, round start and end, the pass counters and
// the music); the drone's level and forced switches. docs/adventure.md describes the module.
#pragma once

#include "kernel/proc/rv_struct.h"
#include "platform/console_memory.h"
#include "platform/types.h"

struct plyr_info_struct;
struct cmo;

// ---- The record ---------------------------------------------------------------------------------
constexpr s32 MISSION_CONDITIONS = 35;
constexpr s32 MISSION_SEQUENCES = 12;
constexpr s32 MISSION_NODES = 40;
constexpr s32 MISSION_NODE_ANY = 255;  // an attack kind or id that matches any

enum : s32 {
  TRIAL_CONDITIONS = 0,
  TRIAL_REQUIRED_MOVES = 1,
  TRIAL_DEFEAT = 2,
  TRIAL_COMBO = 3,
};

// Watch kinds of a condition: 0 counts at once, 1 to 5 wait for the next collision test.
enum : s32 {
  WATCH_AT_ONCE = 0,
  WATCH_HERO_HIT = 1,
  WATCH_DRONE_HIT = 2,
  WATCH_HERO_MISSED = 3,
  WATCH_DRONE_AIRBORNE_HIT = 4,
  WATCH_DRONE_CHARGED_HIT = 5,
};
// What the pending watch's collision test must show.
enum : s32 { TEST_MISS = 0, TEST_LAND = 1, TEST_LAND_AIRBORNE = 2, TEST_LAND_CHARGED = 3 };

// Mission flags.
constexpr s32 MF_STANDARD_FIGHT = 0x01;  // the normal fight messages, music, medals and win effects
constexpr s32 MF_REFILL_DRONE = 0x02;    // every progress step refills the drone's life
constexpr s32 MF_RESET_PENDING = 0x04;   // the next round start runs the set-up function
constexpr s32 MF_FULL_RESET = 0x08;      // the end-of-round fight reset is the full one

// Restrictions on the hero's fighter.
constexpr s32 MR_NO_BLOCK = 0x01;
constexpr s32 MR_NO_STYLE_CHANGE = 0x02;
constexpr s32 MR_WEAPON_DAMAGE_ONLY = 0x04;
constexpr s32 MR_DAMAGE_GATE = 0x08;  // no damage until a hit from the opening state
constexpr s32 MR_KIND_1_DAMAGE_ONLY = 0x10;
constexpr s32 MR_DRONE_INVISIBLE = 0x20;

constexpr s32 GATE_OPENING_STATE = 0x120C;  // the fighter state whose hit opens the damage gate
constexpr s32 CONDITION_HERO_ATTACK = 5;    // counts every attack the hero starts (type 0)
constexpr s32 CONDITION_BLEEDING = 24;      // counts the drone's bleeding every 30 ticks
constexpr s32 PROGRESS_SOUND = 0x15EB;

struct mission_condition {
  s32 id;  // the record's own index
  s32 kind;
  s32 target;  // below 1: inactive
  s32 count;
};
// Node and sequence links are 1-based node numbers; 0 is none, so a cleared payload has no nodes.
struct mission_attack_node {
  u8 kind;  // MISSION_NODE_ANY matches any
  u8 id;
  u8 unused[2];
  s32 hit_requirement;  // 0 counts when started; else only when it lands
  s32 next;
};
struct mission_sequence {
  addr32<const char> name;
  addr32<const char> input;
  s32 current;  // while the sequence is built: its last node
  s32 first;
};
union mission_payload {
  mission_condition conditions[MISSION_CONDITIONS];
  struct {
    u8 count;
    u8 current;
    u8 unused[2];
    mission_sequence sequences[MISSION_SEQUENCES];
    mission_attack_node nodes[MISSION_NODES];
    s32 node_count;
  } moves;
  struct {
    s32 hits;
    f32 damage;
    s32 met;
  } combo;
};

struct mission_state_t {
  rvhdr hdr;
  mission_payload payload;
  s32 show_counter;
  addr32<const char> counter_format;
  u8 progress;
  u8 required;
  u8 unused[2];
  s32 show_move_message;
  s32 move_message_mirrored;
  addr32<const char> move_name;
  addr32<const char> move_input;
  s32 trial_type;
  s32 watched_index;
  s32 watched_victim;
  s32 watch_test;
  s32 watch_pending;
  s32 watch_countdown;
  s32 drone_level;
  s32 result_state;
  s32 setup_function;
  s32 next_setup_function;
  s32 success_function;
  s32 failure_function;
  s32 tick_function;
  s32 flags;  // MF_*
  u32 forced_switches[2];
  u32 spare_switch_word;
  item move_name_string;
  item move_input_string;
  item counter_string;
  item countdown_string;
  item boxes[3][5];
  item hero_anim_proc;
  item hero_script_proc;
  item hero_obj;
  item hero_face_texture;
  addr32<plyr_info_struct> human;
  addr32<plyr_info_struct> drone;
  s32 rounds_to_win;
  s32 round_time;
  addr32<cmo> script;
  s32 mission_number;
  s32 hero_wrapup_state;
  s32 drone_wrapup_state;
  f32 round_health_restoration;
  addr32<const s32> music_table;
  s32 music_set;
  s32 hero_transformed;
  s32 damage_gate;
  f32 damage_multipliers[2];
  s32 restrictions;  // MR_*
  s32 music_rows;    // rows of the music table
};

// The live record behind mission_state_item, re-derived by the entry points; null without one.
extern mission_state_t* mission_state;
extern item mission_state_item;
// mission_state re-derived from the handle: the record while its stamp matches, else null.
mission_state_t* current_mission();
// Makes a zeroed record with its handle (trial_game_init's first step); null when no block.
mission_state_t* make_mission_state();
void cleanup_mission_state();

// Runs a function of the mission script (1-based); tests replace it. The default runs it to its
// end in a one-shot script process and waits for it.
extern void (*mission_script_runner)(s32 fn);

// Role 0 (the hero's side) is the human player's number, role 1 the other.
s32 mission_player_of_role(s32 role);
s32 mission_human_number();  // 0 or 1; 0 without a mission

// ---- Set-up commands --------------------------------------------------------------------------
void trial_set_type(s32 type);
void trial_add_success_condition(s32 index, s32 kind, s32 target);
void trial_add_required_sequence(const char* name, const char* input);
void trial_add_required_attack(u8 kind, u8 id, s32 hit_requirement);
void trial_set_combo_requirement(s32 hits, f32 damage);
void trial_set_special_restrictions(s32 bits);
void drone_set_damage_multiplier(s32 role, f32 multiplier);
void trial_set_round_health_restoration(f32 amount);
void trial_setup_onscreen_display_items(s32 show_move_message, s32 show_counter,
                                        const char* counter_format);
void trial_set_move_message(const char* name, const char* input);

// ---- Hooks of the fight runtime and combat ------------------------------------------------------
void trial_increment_state_value(s32 doer, s32 index, s32 who);
void trial_state_collision_check(s32 hit, s32 victim);
void trial_register_attack(s32 doer, s32 kind, s32 id);
void trial_register_special_move(u32 id);
void trial_register_script_function(s32 fn);
void trial_register_combo(s32 victim, s32 hits, f32 damage);
void trial_clear_provision();
// 0 undecided, else the round winner's player number plus one.
s32 trial_check_state();
f32 trial_damage_callback(s32 victim, s32 hit_kind, f32 damage);
s32 trial_block_callback(s32 player);
s32 trial_change_style_callback(s32 player);
s32 trial_invisible_callback(const void* fighter_record);
f32 p_tarvel_register_bleeding();
// Progress += n, not above the required count; a step plays its sound and may refill the drone.
void increment_progress_count(s32 n);

// ---- The fight flow -----------------------------------------------------------------------------
void tarvel_map_setup_fight(s32 mission, s32 hero_char, s32 hero_costume, s32 drone_char,
                            s32 drone_costume, s32 flags, s32 drone_level, s32 background_root,
                            const char* return_function);
s32 tarvel_passed_last_mission();
s32 trial_get_background_root();
s32 trial_never_passed_this_mission();
void trial_setup_fight();
void trial_start_new_round();
s32 trial_get_round_length();
s32 trial_show_standard_fight_messages();
void trial_set_num_rounds(s32 n);
void trial_set_round_timer(s32 seconds);
void trial_set_tick_function(s32 fn);
void trial_set_ending_functions(s32 success, s32 failure);
void trial_set_next_setup_function(s32 fn);
void trial_set_next_mission(s32 mission, s32 hero_char, s32 hero_costume, s32 drone_char,
                            s32 drone_costume, s32 flags, s32 drone_level, s32 background_root);
void trial_game_init();
void trial_round_init();
s32 trial_end_round();
// The window's answer a caller waits on: 0 while a window is up, then 1 confirm, 2 back, 3 timed
// out.
extern s32 text_window_state;
// The pass counter of the mission + 1, kept at 255 and above.
void mission_count_pass(s32 mission);
void trial_start_tunes();
void trial_end_tunes();
void play_background_music(s32 id);
// The currency award: the count of type 0 to 5 grows by the amount (another type counts nothing
// and shows type 2's picture); the shown amount is at most 99,999.
constexpr s32 AWARD_SHOWN_MAX = 99999;
s32 award_shown_amount(s32 amount);
void give_zell_award(s32 amount, s32 type);

// ---- The text window ----------------------------------------------------------------------------
constexpr s32 PID_TEXT_WINDOW = 0x9002;
constexpr s32 TEXT_WINDOW_PRESS_SOUND = 0x15ED;
constexpr s32 TEXT_WINDOW_CHARS = 1200;
// Flags of the text window.
constexpr s32 TW_OK = 0x0001;         // "OK_BUTTON"; confirm answers 1
constexpr s32 TW_CANCEL = 0x0002;     // "BUTTONCANCEL"; back answers 2
constexpr s32 TW_TRY_AGAIN = 0x0004;  // "TRY_AGAIN_BUTTON"; confirm answers 1
constexpr s32 TW_RETURN = 0x0008;     // "RETURN_BUTTON"; back answers 2
constexpr s32 TW_FRAME = 0x0010;      // the frame, and game state 21 while waiting
constexpr s32 TW_FADE_IN_30 = 0x0020, TW_FADE_OUT_30 = 0x0040;
constexpr s32 TW_CONFIRM_WITHOUT_PICTURE = 0x0080;
constexpr s32 TW_FADE_IN_10 = 0x0100, TW_FADE_OUT_10 = 0x0200;
constexpr s32 TW_TIMEOUT_GAME_SPEED = 0x0400;  // show_text's timeout in game-speed units
constexpr s32 TW_CENTRE = 0x0800, TW_ALIGN_2 = 0x1000;

// The window process's data, filled by whoever starts it.
struct text_window_pdata {
  rvhdr hdr;
  s32 x, y;  // the text's left edge and bottom line
  s32 priority;
  s32 width;
  s32 height;   // filled by the process
  s32 flags;    // TW_*
  s32 timeout;  // ticks until the answer 3; negative never
  u32 colour;   // red, green, blue, alpha from the high byte
  s32 font;
  s32 port;
  addr32<const void> button_map;
  s32 mirrored;
  char text[TEXT_WINDOW_CHARS];
  s32 prompt_count;
  s32 art_slot;
  item frame[9];
  item prompts[5];
};

// The confirm and back rows' presses as the window reads them; tests replace it.
struct text_window_calls {
  bool (*pressed)(s32 port, s32 row);
};
extern text_window_calls text_window_io;

// show_text's timeout: the argument (x the inverse game speed with TW_TIMEOUT_GAME_SPEED) less 24,
// not below 0; a negative argument is never.
s32 show_text_timeout(s32 timeout, s32 flags);
// One tick of the window's wait: its answer, or 0 while it waits. A card message on screen holds
// the presses and the timeout.
s32 text_window_wait_step(text_window_pdata* w);
f32 p_show_text_window();
struct rvproc;
rvproc* start_text_window(const text_window_pdata& settings, s32 caller_priority);
// A text of the string banks in a window at fractions of the screen, read from pad port 0; waits
// for the answer when the caller can sleep.
void show_text(s32 font, u32 colour, s32 text_id, s32 flags, s32 timeout, f32 x, f32 y, f32 width);
// An ending's text, centred low on the screen with 30-tick fades, for the given ticks; the ending's
// script waits on text_window_state.
constexpr s32 ENDING_TEXT_ART_SLOT = 0x50014;
void show_ending_text_window(const char* text, s32 ticks);

// ---- The mode's fade
// -----------------------------------------------------------------------------
constexpr s32 PID_TARVEL_FADE = 0x2098;
struct tarvel_fade_pdata {
  rvhdr hdr;
  s32 to_black;
  s32 step;  // alpha change per tick, used modulo 256
  s32 white;
  s32 volume;  // the game volume fades too
  item box;
  u8 colour[4];  // red, green, blue, the current alpha
};
// One step of the alpha (and of *volume, toward 0 or up to the setting); true when complete. A step
// of 0 modulo 256 fades at once.
bool tarvel_fade_step(tarvel_fade_pdata* f, f32* volume, f32 volume_setting);
f32 p_tarvel_fade_screen();
// Starts the fade; nothing while one runs.
void tarvel_fade_screen(s32 step, s32 white, s32 volume, s32 to_black);
void tarvel_fade_to_black(s32 step, s32 volume);
void tarvel_fade_from_black(s32 step, s32 volume);

// ---- The drone ----------------------------------------------------------------------------------
constexpr s32 DRONE_LEVEL_PUPPET = 8;
constexpr s32 DRONE_LEVEL_AUTOMATIC = 9;
constexpr u32 SWITCH_STICK_A = 0x2000, SWITCH_STICK_B = 0x8000;
// The automatic level from the number of missions passed.
s32 drone_level_for_passes(s32 passed);
s32 trial_get_drone_difficulty();
plyr_info_struct* trial_get_drone_info();
s32 current_player_is_drone();
u32 get_tarvel_drone_switch_state(s32 player);
// The word with the two horizontal stick bits exchanged.
u32 mirror_switch_word(u32 word);
void drone_set_switch_state(s32 role, u32 word);
void drone_set_health(s32 role, f32 life);
void drone_set_handicap(s32 role, f32 maximum);
void drone_apply_damage(s32 role, f32 amount);

// Fills the mission's entries of the fight runtime's and combat's service tables.
void mission_install();
