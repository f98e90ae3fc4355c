// mission.h -- the adventure's missions: the mission record with its rule set (conditions with
// their watches, required move sequences, the combo requirement, restrictions and damage
// multipliers) and the hooks the fight runtime and combat call while a mission fight runs; the
// fight flow around it (the hand-over from the region, round start and end, the pass counters and
// the music); the drone's level and forced switches. docs/adventure.md describes the module.
#pragma once

#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_struct.h"
#include "platform/console_memory.h"
#include "platform/types.h"

struct plyr_info_struct;
struct cmo;
struct rvobj;
struct rvproc;
typedef float rvproc_entry();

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
// The tick function's process (pid 0x9003) and the move message's mirror (pid 0x9004).
f32 p_trial_tick();
f32 p_flip_move_description();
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

// ---- The end of a round in the fighters' processes and the scene commands -----------------------
// A row of the wrap-up tables: the character sound, its lip sync (null none), the delay before
// speaking (ticks) and the animation (below 3000: of the arena's table, + 3000).
struct mission_wrapup_row {
  s32 sound;
  addr32<const void> lip_sync;
  f32 delay;
  s32 anim;
};
static_assert(sizeof(mission_wrapup_row) == 16);
constexpr s32 WRAPUP_ROWS = 5;
extern const mission_wrapup_row generic_char_success_table[WRAPUP_ROWS];
extern const mission_wrapup_row generic_char_failure_table[WRAPUP_ROWS];
struct mission_wrapup_data {
  s32 success_row;
  addr32<const mission_wrapup_row> success;
  s32 failure_row;
  addr32<const mission_wrapup_row> failure;
};
extern mission_wrapup_data generic_char_wrapup_data;
// A random row of the success or failure table, remembered as the chosen one.
const mission_wrapup_row* pick_wrapup_row(bool success);
// Starts a line's lip sync on the running process's face (the dialog module fills it).
extern void (*mission_lip_sync)(s32 sound, const void* keys);
// The wrap-up of the running fighter: the standard fight marks both done; a fighter whose wrap-up
// has begun marks it done; else it begins (state 1) and the fighter goes on in the entry answered
// (the hero's, or the drone's success or failure line). Null when nothing follows.
rvproc_entry* trial_wrapup_entry(s32 won);
void end_of_trial_wrapup(s32 won);
void skip_end_of_trial_wrapup();  // the running fighter's wrap-up done
f32 successful_trial_player_wrapup();
f32 successful_trial_drone_wrapup();
f32 failed_trial_drone_wrapup();
// The loser's fall in a mission: the arena's two loser animations, then down for good.
f32 trial_run_loser_animation_script();
// The round begun again where the fighters started, camera and music restarted, the hero hidden.
void trial_restart_round();
// The opening scene: camera placed, the hero shown in front when asked, fighters at their starts
// and idle, the camera process idle.
void trial_setup_nis_scene(s32 show_hero);
// The camera animations mirrored when the human is the second player.
void trial_mirror_anims_if_needed();
// The adventure's ending: its process is the cinematics' (the program's wiring sets it); while it
// is null the command reports and the mission goes on.
extern rvproc_entry* tarvel_ending_entry;
void tarvel_run_ending();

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
// Where the nine frame pictures go around a window's text (font_height the font's height).
struct frame_piece {
  s32 x, y;
  f32 scale_x, scale_y;
};
void text_window_frame_layout(s32 x, s32 y, s32 width, s32 height, s32 font_height,
                              frame_piece out[9]);
// A mission text in a framed window at fractions of the screen, read from the human's pad with
// its button letters rewritten; waits for the answer. Nothing without a mission.
void trial_show_text_window(u32 colour, s32 text_id, s32 flags, f32 x, f32 y, f32 width);
// The same while a sound plays (none for a negative id), stopped when the window closes.
void trial_show_spoken_text_window(u32 colour, s32 text_id, s32 sound, s32 flags, f32 x, f32 y,
                                   f32 width);
// A text of the string banks in a window at fractions of the screen, read from pad port 0; waits
// for the answer when the caller can sleep.
void show_text(s32 font, u32 colour, s32 text_id, s32 flags, s32 timeout, f32 x, f32 y, f32 width);
// An ending's text, centred low on the screen with 30-tick fades, for the given ticks; the ending's
// script waits on text_window_state.
constexpr s32 ENDING_TEXT_ART_SLOT = 0x50014;
void show_ending_text_window(const char* text, s32 ticks);

// ---- The mission's HUD --------------------------------------------------------------------------
constexpr s32 MISSION_ART_SLOT = 0x2001E;  // "trial_sprites.sec"
constexpr s32 PID_FINISH_COUNTDOWN = 0x900D;
// The button letters of mission text windows, rewritten into the port's buttons.
extern const char text_window_charmap[18];
// The window's button map := text_window_charmap, and its text's button letters rewritten into
// the buttons of its port (as seen from the `mirrored` side).
void text_window_map_buttons(text_window_pdata* w);
// The award panel's caption in the language (0 to 5; another language English).
const char* mission_complete_caption(s32 language);
// One of the three boxes (0 behind the move input, 1 behind the move name, 2 behind the counter):
// its five pictures made on first use, placed, shown, alpha 165.
void show_background_box(s32 box, s32 x, s32 y, s32 priority, s32 width, s32 height);
void trial_show_move_message();
void trial_draw_counter();
// The counter format with (progress, required): only "%d" and "%%" are filled; other text is
// copied, so a script's format reads nothing else. Cut to `size` with its terminator.
void format_counter(char* out, s32 size, const char* format, s32 progress, s32 required);
// A number counted down to 0 in the calling process, one step every 60 ticks; the finisher
// (pid 0x900D) removes the 0 another 60 ticks later.
void trial_start_countdown(s32 n, f32 x, f32 y);
f32 p_finish_countdown();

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
// Level 8 makes an AI drone a puppet of the script (control state 3), another level a puppet the
// AI's again; the level is stored.
void drone_set_difficulty_level(s32 level);
// The AI's override: blocking weight 0 when bit 0 of the directions is set, else 1.
void drone_set_special_directions(s32 on, s32 directions);
void drone_set_anim_step(f32 speed);  // the current hero animation's speed, when there is one
void drone_face_monk();               // the current fighter turns toward the hero's model
// Role 0's fighter (the hero's) or the drone's to the point, mirrored in x and z when the human is
// the second player.
void drone_set_position(s32 role, f32 x, f32 y, f32 z);
// Presses the role's forced buttons now: a button process (pid 0x3002) for each row of the player's
// port map whose bit is in the forced word; the number started.
s32 drone_dispatch_switches(s32 role);
// Style-change presses, 15 ticks apart, at most five, while the fighter's style differs; the number
// of presses.
constexpr s32 STYLE_CHANGE_TRIES = 5, STYLE_CHANGE_WAIT = 15;
s32 drone_change_to_style(s32 role, s32 style);
// The role's fighter spurts blood (a gusher on bone 9, toward the other side) and loses `amount`
// of life every 30 ticks while the round is live (pid 0x501B, until the fight's reset ends it).
constexpr s32 PID_BLOOD_RUSH = 0x501B, BLOOD_RUSH_TICKS = 30;
constexpr s32 BLEEDING_GUSHER_BONE = 9;
struct blood_rush_pdata {
  rvhdr hdr;
  s32 player;
  f32 amount;
};
void drone_start_bleeding(s32 role, f32 amount);
f32 p_blood_rush();

// The level change and the style change first wait, a tick at a time and at most 240 ticks,
// while the fighter gets up from the ground; the ticks waited.
constexpr s32 GETUP_WAIT_TICKS = 240;
bool fighter_getting_up(s32 player);
s32 wait_while_getting_up(s32 player);
// A function of the mission script run by the hero's script process (kind 2) or by a role's
// fighter process (kind 0 or 1), moved to call_mission_script; 0 when that process has no
// interpreter.
constexpr s32 DRONE_SCRIPT_HERO = 2;
s32 drone_set_script(s32 kind, s32 fn);
// The process entry: runs the function its interpreter was handed; a fighter then goes back to his
// normal return, any other process sleeps for good.
f32 call_mission_script();
// A function of the role's fighter's own script run in his process, which then ends; 0 when the
// fighter has no process with an interpreter.
s32 drone_do_special_move(s32 role, s32 fn);
f32 p_run_special_move();
// Blends the current hero animation to the animation, then sleeps a tick.
struct anim_script;
void drone_blend_to_ani(anim_script* anim, u32 flags, f32 blend);

// ---- The hero's own model ----------------------------------------------------------------------
constexpr s32 PID_HERO_SCRIPT = 0x9007;
// The hero's own characters fight as themselves: no model of his, no transform.
constexpr s32 HERO_OWN_CHARACTER_A = 25, HERO_OWN_CHARACTER_B = 26;
// Entries of the arena's animation table the hero and the transforms use.
constexpr s32 BGND_HERO_IDLE = 0, BGND_HERO_TRANSFORM = 6, BGND_FIGHTER_TRANSFORM = 7;
bool mission_hero_is_own_character(s32 character);
// The hero's model beside the human's fighter (hidden): placed at the human side's start, scaled
// 1.1, with its script process (pid 0x9007). Nothing without a mission or for his own characters.
void trial_load_monk();
void trial_show_monk(s32 show);
rvobj* trial_get_monk();  // the hero's object, or null
void start_hero_transform_effect(rvobj* obj);
// The wake and sleep hooks of the hero's script process: current_anim_pdata set and cleared.
void pw_tarvel_trial_monk(rvproc* process);
void ps_tarvel_trial_monk(rvproc* process);
// The transform's entries: the hero's script process into the fighter, the fighter's process
// finishing it; the fighter's process back into the hero, the hero's script process finishing it.
f32 p_transform_into_player();
f32 p_finish_transform_player();
f32 p_transform_into_monk();
f32 p_finish_transform_monk();

// ---- Portals, the teleport, the banner ----------------------------------------------------------
constexpr s32 PID_HERO_SEQUENCE = 0xA028;  // the portal, portal-use and teleport sequences
constexpr s32 PID_FIGHT_BANNER = 0x9030;
constexpr s32 PID_KILL_DIALOG = 0x8248;
// The logo the banner shows over its message, a picture of the adventure's common art.
constexpr const char* GAME_LOGO_PICTURE = "GAME_LOGO";
// A row of the region script's "region_portals" table, and the portal sequences' data.
struct tarvel_portal_row {
  s32 uid;
  f32 look_x, look_y, look_z;  // the camera looks at the portal centre + this
  f32 camera_height;
  f32 hero_distance;  // from the portal centre
  f32 camera_distance;
  s32 placement_mode;  // 0 on the line through the hero, else along the portal's facing
};
static_assert(sizeof(tarvel_portal_row) == 32);
struct tarvel_portal_pdata {
  rvhdr hdr;
  tarvel_portal_row row;
};
struct tarvel_teleport_pdata {
  rvhdr hdr;
  f32 x, y, z;
};
struct fight_banner_pdata {
  rvhdr hdr;
  s32 kind;  // 0 the training banner, else the fight banner
};
// Set while the hero travels invisibly in a teleport.
extern s32 tarvel_hero_travelling;
// The portal's centre and facing (the world object's first piece); false without one. Tests
// replace it.
extern bool (*find_portal_position)(s32 uid, RVVECTOR* centre, f32* facing);
// Runs a region-script function by name (the teleport's three effects); tests replace it.
extern void (*teleport_script_runner)(const char* function);
const tarvel_portal_row* find_region_portal(s32 uid);
void tarvel_set_current_portal_uid(s32 uid);
// The hero arrives through the current portal, or leaves through one; each waits for its
// sequence. Only in free roam and while no portal sequence is on the game-mode stack.
void tarvel_hero_portal_in();
void tarvel_use_portal(const tarvel_portal_row& row);
f32 p_hero_portal_in();
f32 p_hero_use_portal();
// The hero teleports to the destination (region 4 only), waiting for the sequence: 30 ticks of
// camera turn and 180 of travel, each eased by 0.5 (1 - cos(k pi / ticks)).
void tarvel_teleport_hero_to_location(const RVVECTOR& destination);
f32 p_hero_teleport();
f32 teleport_ease(s32 k, s32 ticks);
f32 wrap_angle(f32 a);  // into -pi..pi
// The banner's steps: 30 ticks of growth by 1/24, 60 held, 25 growing (the logo faster) and fading.
constexpr s32 BANNER_GROW_TICKS = 30, BANNER_HOLD_TICKS = 60, BANNER_OUT_TICKS = 25;
struct banner_frames {
  f32 message_scale = 0.0f;
  f32 logo_scale = 0.0f;
  s32 alpha = 255;
};
// The banner at tick (0 on): false once its steps are over.
bool banner_step(banner_frames* f, s32 tick);
void show_fight_message(s32 kind);
f32 p_show_fight_message();
void hero_start_fx_at_position(const char* name, const RVVECTOR& offset);
// Ends the text window, the dialog boxes and the lip sync (pid 0x8248; at most two passes).
void kill_tarvel_dialog_procs();
f32 p_tarvel_kill_dialog_procs();

// Fills the mission's entries of the fight runtime's and combat's service tables.
void mission_install();
