// bgnd.h -- the arenas: the arena table with its locks and cycle, the arena script's data row and
// level rows read in place, loading an arena into the fight (or the ladder screen, the vault, the
// board game), the intro camera's hooks, the hooks that freeze the fight around an arena finisher
// or a level transition, and the forgetting of everything an arena made at the next mode switch.
// docs/arenas.md gives the data row's and level row's columns for arena authors.
#pragma once

#include <cstddef>

#include "fight/game/game_info.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/proc/services.h"
#include "kernel/section/section.h"
#include "kernel/math/rv_math.h"
#include "scene/light/light.h"

// ---- The arena table ---------------------------------------------------------------------------

constexpr s32 BGND_ROW_COUNT = 35;  // rows 0 to 34
constexpr s32 BGND_NONE = 35;       // no arena
// Rows that other code tests by value.
constexpr s32 BGND_ROW_LADDER = 22;
constexpr s32 BGND_ROW_PUZZLE_LADDER = 23;
constexpr s32 BGND_ROW_VAULT = 24;

// Row flags. Only BGND_BOARD_GAME and BGND_VAULT are tested; the others mark the row's kind.
enum : u32 {
  BGND_VERSUS = 0x01,
  BGND_ADVENTURE = 0x04,
  BGND_BOARD_GAME = 0x08,  // also loadable in the board-game modes of play 9 and 10
  BGND_VAULT = 0x10,
  BGND_LADDER = 0x20,
};

struct bgnd_table_row {
  rv_file_table* bundle;  // the arena's bundle; null: not on this disc
  const char* script;     // the arena script, a member of the bundle
  u32 name_string;        // the display name: string 0x10000 | name_string; 0: none shown
  u32 flags;              // BGND_*
};
// The disc's table, one row per arena (the sample disc's library defines it).
extern bgnd_table_row global_background_data[BGND_ROW_COUNT];

// The order in which the attract mode and the select screens offer the versus arenas, ended by -1.
constexpr s32 BGND_CYCLE_LENGTH = 21;
extern const s32 bgnd_cycle_tbl[BGND_CYCLE_LENGTH + 1];

// 1 when the row is locked: rows outside 0 to 35 always; else bit `row` of the puzzle mask in the
// puzzle mode of play, of the arena mask in every other (each the default ORed with the profiles').
s32 is_bgnd_locked(s32 row);
// The next open row of the cycle from bgnd_cycle_pos, which is left past it; 18 when the cycle
// holds a row outside 0 to 35.
s32 get_next_bgnd();

// ---- The arena script's rows -------------------------------------------------------------------
// Both are read in place from the loaded arena script; a routine is the number of a function of
// the arena script, 0 for none.

struct bgnd_level_row;

// The data row: the first row of the script's main table, 43 words.
struct bgnd_data_table_row {
  addr32<const char> art_section;  // null: none
  f32 near_clip;
  f32 far_clip;
  f32 fog_color[4];  // red, green, blue, alpha, 0 to 255
  f32 fog_density;
  f32 fog_distance;
  s32 fog_on;
  f32 clear_color[4];  // 0 to 255, truncated
  s32 sound_banks[4];
  s32 tunes[2];  // round 1, later rounds
  s32 second_music;
  s32 finish_music;
  s32 end_music;
  u32 music_start;  // the music code's own start and stop operations
  u32 music_stop;
  s32 load_routine;
  addr32<const char> collision;  // the collision item in the art slot; null: no obstacles
  u32 unused_6c;
  u32 flags;  // BGND_FLAG_*
  u32 unused_74[5];
  u32 load_flags;          // BGND_LOAD_STOP
  addr32<const char> sky;  // model item of the sky; null or empty: none
  f32 sky_far_clip;        // while the sky is drawn
  u32 unused_94;
  addr32<const char> anim_section;          // null: the arena's animation table is cleared
  addr32<addr32<const char>> effect_banks;  // a one-column table of bank names ended by null
  s32 camera_setup_routine;                 // before the animated intro camera
  s32 camera_ended_routine;                 // when it has ended
  addr32<bgnd_level_row> levels;            // the level table
};
constexpr u32 BGND_DATA_ROW_WORDS = 43;
static_assert(sizeof(bgnd_data_table_row) == BGND_DATA_ROW_WORDS * 4);
static_assert(offsetof(bgnd_data_table_row, fog_on) == 0x24);
static_assert(offsetof(bgnd_data_table_row, clear_color) == 0x28);
static_assert(offsetof(bgnd_data_table_row, sound_banks) == 0x38);
static_assert(offsetof(bgnd_data_table_row, music_start) == 0x5C);
static_assert(offsetof(bgnd_data_table_row, load_routine) == 0x64);
static_assert(offsetof(bgnd_data_table_row, collision) == 0x68);
static_assert(offsetof(bgnd_data_table_row, flags) == 0x70);
static_assert(offsetof(bgnd_data_table_row, load_flags) == 0x88);
static_assert(offsetof(bgnd_data_table_row, sky) == 0x8C);
static_assert(offsetof(bgnd_data_table_row, anim_section) == 0x98);
static_assert(offsetof(bgnd_data_table_row, camera_setup_routine) == 0xA0);
static_assert(offsetof(bgnd_data_table_row, levels) == 0xA8);

constexpr u32 BGND_FLAG_SHADOWS = 0x01;     // fighter shadows along the level's shadow light
constexpr u32 BGND_FLAG_REFLECTION = 0x08;  // the floor shows the fighters' reflections
constexpr u32 BGND_LOAD_STOP = 0x01;        // the load stops after the data row

// A level row, 27 words. The table holds one row per usable level and one more.
struct bgnd_level_row {
  f32 ground_height;
  s32 entry_routine;      // run when a level swap enters the level
  s32 endstrike_routine;  // run with the finisher state when a finisher starts here
  struct {
    RVVECTOR pos;  // y unused: the fighter keeps his height
    RVVECTOR angles;
  } start[2];                           // by fighter
  RVVECTOR change_point;                // the insect-swarm arena's level change
  addr32<const light_def> bgnd_lights;  // tables of up to three light definitions; null: none
  addr32<const light_def> bgnd_spec_lights;
  addr32<const light_def> plyr_lights;
  f32 shadow_strength;
  RVVECTOR shadow_angles;  // turned into a direction in Y, X, Z order
  s32 after_load_routine;  // after the load and after each level swap
  f32 reflection_offset;   // height of the plane that mirrors the reflections
};
constexpr u32 BGND_LEVEL_ROW_WORDS = 27;
static_assert(sizeof(bgnd_level_row) == BGND_LEVEL_ROW_WORDS * 4);
static_assert(offsetof(bgnd_level_row, start) == 0x0C);
static_assert(offsetof(bgnd_level_row, start[1].pos) == 0x24);
static_assert(offsetof(bgnd_level_row, change_point) == 0x3C);
static_assert(offsetof(bgnd_level_row, bgnd_lights) == 0x48);
static_assert(offsetof(bgnd_level_row, shadow_strength) == 0x54);
static_assert(offsetof(bgnd_level_row, after_load_routine) == 0x64);
static_assert(offsetof(bgnd_level_row, reflection_offset) == 0x68);

// ---- Loading ---------------------------------------------------------------------------------

// Art slots of the arena by mode of play, and the script slots.
constexpr sec_slot_handle BGND_ART_SLOT = 0x2001E;
constexpr sec_slot_handle BGND_ART_SLOT_BOARD_GAME = 0x8003D;
constexpr sec_slot_handle BGND_ART_SLOT_VAULT = 0x140064;
constexpr sec_slot_handle BGND_ART_SLOT_LADDER = 0x18006D;
constexpr s32 BGND_SCRIPT_SLOT = 11;
constexpr s32 BGND_STYLE_SCRIPT_SLOT = 12;  // 12 for fighter 1, 13 for fighter 2
// Object ids.
constexpr s32 BGND_OBJECT_ID = 0x1004;
constexpr s32 BGND_SKY_OBJECT_ID = 0x201F;
constexpr const char* BGND_MODEL_NAME = "BACKGROUND";
// The background object's light flags with and without the level's background lights.
constexpr u32 BGND_OBJ_LIGHTS = LIGHT_BGND | LIGHT_SPECIAL | LIGHT_POINT;
constexpr u32 BGND_OBJ_LIGHTS_NONE = LIGHT_POINT;

// Loads arena `row` (0 to 34) into the current mode: its bundle made current, its script into
// slot 11, its data row and first level row taken, then unless the data row says stop its art,
// background object, animations, lights, clear colour, sky, shadow light, fog, clip planes,
// obstacles and effect banks, and its load routines run. 1 when loaded (also when the data row
// says stop); 0 when the mode refuses the row, the background model is missing, or the row or its
// script cannot be used (with a message naming it).
s32 load_background(s32 row);
// Clears the arena block's per-mode words (every mode switch).
void init_bgnd_info_struct();
// The background object, or null.
rvobj* retrieve_bgnd_obj();
// The data row's arena flags (BGND_FLAG_*); 0 while no arena is loaded.
u32 get_bgnd_flags();
// The data row and the current level row of the loaded arena script; null without.
const bgnd_data_table_row* bgnd_data_row();
const bgnd_level_row* bgnd_level();
// Puts a live light wrapper on the background object's clean-up list (applied to light lists).
void add_rvj_light_obj_to_bgnd_cleanup_list(rvhdr* light);

// The intro camera's hooks: the data row's camera set-up routine (after the intro camera's pause
// is set to 0) and its camera-ended routine, each run in a fresh interpreter made active for the
// call.
void bgnd_anim_camera_setup();
void bgnd_anim_camera_ended();

// The hooks arena scripts call around an arena finisher and a level transition: the computer
// opponents' thinking, the controllers, the arena bits of g_game_info's first flag byte
// (GI0_ARENA_FINISHER, GI0_LEVEL_TRANSITION), the weapon trails and both fighters' frozen words;
// the finisher's start sets the finisher kind word.
void bgnd_level_endstrike_start(s32 kind);
void bgnd_level_endstrike_end();
void bgnd_level_transition_start();
void bgnd_level_transition_end();

// ---- Forgetting the arena ------------------------------------------------------------------

// Forgets everything of the arena at the mode switch (the world and the background object's
// clean-up list destroy the objects): the arena-supplied styles' script slots, the placed items',
// weapons' and actors' lists, the wall hider and the camera wall item, then each forgetting that
// the arena modules registered, in the order they registered.
void destroy_background_extras();
// Registers a module's forgetting of its arena globals; registering one twice keeps one entry.
// False when the list (BGND_FORGETTINGS_MAX) is full.
constexpr s32 BGND_FORGETTINGS_MAX = 32;
bool bgnd_add_forgetting(void (*forget)());

// ---- What the arena loading asks of modules not built yet ------------------------------
// X(entry, type, provider, if null, what it is): see kernel/proc/services.h.
// clang-format off
#define BGND_SERVICES(X)                                                                           \
  X(init_misc_bgnd_data, void(), arenas, SKIP, "clears the miscellaneous arena record at a load")  \
  X(clear_collision_to_script, void(), arenas, SKIP,                                               \
    "forgets the collision-to-script lists and the current reaction's enable word at a load")      \
  X(reset_collision_system, void(), arenas, SKIP, "the collision reset after a level finisher")    \
  X(drone_ai_dont_think, void(), ai, SKIP, "stops the computer opponents' thinking")               \
  X(drone_ai_ok_to_think, void(), ai, SKIP, "lets the computer opponents think again")             \
  X(plyr_weapon_trail_hide, void(s32 player), combat, SKIP, "hides a fighter's weapon trails")      \
  X(cam_set_intro_cam_pause_ticks, void(f32 ticks), fight, SKIP,                                   \
    "the intro camera's pause before it moves")                                                    \
  X(rv_chess_init_bgnd_for_fight_mode, void(), boardgame, SKIP,                                    \
    "a capture fight's arena set-up after the load")
// clang-format on
SERVICE_TABLE(bgnd_services, BGND_SERVICES);

// Fills the fight runtime's and the scene's entries that the arenas answer.
void bgnd_install();

// ---- Levels ------------------------------------------------------------------------------------

// Makes level row n current, in a fresh interpreter made active for the call: the background,
// specular and fighter lights put back or cleared (the background object's light flags 0x1009 or
// 0), the shadow light, the ground (bgnd_set_new_ground_plane), the row's entry routine,
// bgnd_level_num = n, then its after-load routine. n outside 0 to the row count - 2 (the last
// row is no usable level) changes nothing.
void bgnd_swap_level(s32 n);
// The floor at height h: ground_height (while an arena row is set), the cloth's ground plane,
// each fighter object's floor and shadow plane, the camera's ground plane.
void bgnd_set_new_ground_plane(f32 h);
