// bgnd.h -- the arenas: the arena table with its locks and cycle, the arena script's data row and
// level rows read in place, loading an arena into the fight (or the ladder screen, the vault, the
// board game), the intro camera's hooks, the hooks that freeze the fight around an arena finisher
// or a level transition, and the forgetting of everything an arena made at the next mode switch.
// docs/arenas.md gives the data row's and level row's columns for arena authors.
#pragma once

#include <cstddef>

#include "audio/game/game_sound.h"
#include "fight/collision/collision.h"
#include "fight/game/game_info.h"
#include "fight/round/round.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/services.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/section/section.h"
#include "kernel/math/rv_math.h"
#include "scene/light/light.h"
#include "platform/os.h"

// ---- The arena table ---------------------------------------------------------------------------

constexpr s32 BGND_ROW_COUNT = 35;  // rows 0 to 34
constexpr s32 BGND_NONE = 35;       // no arena
// Rows that other code tests by value.
constexpr s32 BGND_ROW_LADDER = 22;
constexpr s32 BGND_ROW_PUZZLE_LADDER = 23;
constexpr s32 BGND_ROW_VAULT = 24;

// Row flags. The load tests only BGND_BOARD_GAME and BGND_VAULT; the others mark the row's kind.
enum : u32 {
  BGND_VERSUS = 0x01,
  BGND_ADVENTURE = 0x04,
  BGND_BOARD_GAME = 0x08,  // also loadable in the board-game modes of play 9 and 10
  BGND_VAULT = 0x10,
  BGND_LADDER = 0x20,
  // The row names another arena in place of its own, which the disc lacks: what the game ties to
  // the row's number (an arena's own music, its set pieces) stays quiet on it.
  BGND_STAND_IN = 0x100,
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
// 1 when the row's table entry is a stand-in (BGND_STAND_IN); 0 for its own arena or another row.
s32 bgnd_row_stands_in(s32 row);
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
constexpr s32 BGND_STYLE_MOVESET = 6;       // global_movesets 6 for fighter 1, 7 for fighter 2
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
// A mode that draws its own scene takes the lights of its own script's arena record (the table the
// script's main-table word names, checked as an arena script's data row and levels): the first
// level's background, specular and fighters' lights, the weapon-trail light, the shadow light and
// strength (the lights are the world's, which the next mode switch destroys). 1 when loaded; 0,
// with a message naming the script, when the record cannot be used (the scene then goes unlit).
s32 load_mode_script_lights(const cmo* script);
// Clears the arena block's per-mode words (every mode switch).
void init_bgnd_info_struct();
// The background object, or null.
rvobj* retrieve_bgnd_obj();
// The data row's arena flags (BGND_FLAG_*); 0 while no arena is loaded.
u32 get_bgnd_flags();
// The data row and the current level row of the loaded arena script; null without.
const bgnd_data_table_row* bgnd_data_row();
const bgnd_level_row* bgnd_level();
// The loaded arena's sound columns for the music code; null while no arena is loaded.
const bgnd_sound_row* bgnd_arena_sound_row();
// Player 0's or 1's start place on the current level (its height the level's floor), a row the
// round loop may write its heading into; null for another player or while no arena is loaded.
round_start_row* bgnd_start_row(s32 player);
// The intro camera of round one: the first animation of the arena's animation table, or null.
anim_script* bgnd_intro_camera_animation();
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

// Gives fighter 0 or 1 (any other is ignored) the style script `name` of the arena's bundle as
// the arena's moveset record (global_movesets[6 + fighter], script slot 12 + fighter): its style
// table (refused with a message when the script's first table is none), its weapons, unless one
// is in place already, and its animation section from the arena's art slot.
void load_bgnd_style(s32 fighter, const char* name);

// Forgets everything of the arena at the mode switch (the world and the background object's
// clean-up list destroy the objects): the arena-supplied styles' script slots, the placed items',
// weapons' and actors' lists, the wall hider and the camera wall item, then each forgetting that
// the arena modules registered, in the order they registered.
void destroy_background_extras();
// Registers a module's forgetting of its arena globals; registering one twice keeps one entry.
// False when the list (BGND_FORGETTINGS_MAX) is full.
constexpr s32 BGND_FORGETTINGS_MAX = 32;
bool bgnd_add_forgetting(void (*forget)());

struct rvpdata_plyr;

// ---- Small services of arena scripts -------------------------------------------------------
// Words arena scripts share; a load clears the first three.
struct misc_bgnd_data_rec {
  s32 col_obj_id;
  s32 col_obj_id2;
  addr32<void> obj_ptr1;
  f32 test_float;
  u32 test_u32;
};
extern misc_bgnd_data_rec misc_bgnd_data;
void init_misc_bgnd_data();
void misc_data_set_col_obj_id(s32 id);
s32 misc_data_get_col_obj_id();
void misc_data_set_col_obj_id2(s32 id);
s32 misc_data_get_col_obj_id2();
void misc_data_set_obj_ptr1(void* p);
void* misc_data_get_obj_ptr1();
// The test words, each printed through the debug-message hook.
void misc_data_set_test_float(f32 x);
void misc_data_set_test_u32(u32 n);
// Prints the script's text as it stands.
void kiq_script_trace_func(const char* text);
void kiq_test();
// The collision system starts afresh.
void reset_collision_system();

// The keep arena's exclusion zone: one vertical box (two extents, a height and a y angle, as the
// collision shapes take them); empty until it is set up.
extern col_shape bastion_exclusion_zone;
void bastion_setup_exclusion_zone(const RVVECTOR* position, f32 width, f32 height, f32 depth,
                                  f32 angle);
// 1 when the point lies in the zone, else 0 (0 for a zone never set up).
s32 is_point_in_bastion_exclusion_zone(const RVVECTOR* point);

// A row of an arena script's fence table; a row whose `live` word is 0 ends it.
struct fence_section {
  f32 z_side;  // not 0: a shifted search moves the section's z by 1.2
  u32 unused1;
  f32 x_side;  // not 0: a shifted search moves the section's x by 1.2
  u32 unused3;
  u32 live;
  f32 x, z;
};
static_assert(sizeof(fence_section) == 28);
// The row (an absolute index, from `first` on) whose section at the floor's height lies nearest
// the position and closer than 200 units; ties keep the earlier row. -1 when none does.
s32 get_offset_of_closest_fence_section(const RVVECTOR* position, const fence_section* table,
                                        s32 first, s32 shifted);
// When the player's fighter holds a weapon style, the fighter whose process runs the script
// changes to his next style, which puts the weapon away.
void ck_put_weapon_away(plyr_info_struct* info);
// Moves the player's marker (loaded the first time) to the point.
void debug_create_axis_indicator(plyr_info_struct* info, const RVVECTOR* point);

// ---- What the arena loading asks of modules not built yet ------------------------------
// X(entry, type, provider, if null, what it is): see kernel/proc/services.h.
// clang-format off
#define BGND_SERVICES(X)                                                                           \
  X(clear_collision_to_script, void(), arenas, SKIP,                                               \
    "forgets the collision-to-script lists and the current reaction's enable word at a load")      \
  X(drone_ai_dont_think, void(), ai, SKIP, "stops the computer opponents' thinking")               \
  X(drone_ai_ok_to_think, void(), ai, SKIP, "lets the computer opponents think again")             \
  X(plyr_weapon_trail_hide, void(s32 player), combat, SKIP, "hides a fighter's weapon trails")      \
  X(cam_set_intro_cam_pause_ticks, void(f32 ticks), fight, SKIP,                                   \
    "the intro camera's pause before it moves")                                                    \
  X(rv_chess_init_bgnd_for_fight_mode, void(), boardgame, SKIP,                                    \
    "a capture fight's arena set-up after the load")                                               \
  X(spad_event_source, void(s32 source, RVVECTOR* v), arenas, SKIP,                                \
    "the pad's sources 18 to 30: the current reaction's and the running obstacle event's values")  \
  X(start_blood_particles, u32(s32 types, s32 bone, rvpdata_plyr* record, rvobj* obj), finishers,  \
    DEFAULT(0u), "blood particles of the types at the fighter's bone: the last emitter handle")    \
  X(kill_all_fstyle_signs, void(), combat, SKIP, "takes every fighting-style sign down")           \
  X(load_weapon_from_slot, rvobj*(sec_slot_handle slot, const void* weapon), fight,                \
    DEFAULT(nullptr), "an arena style's weapon from its descriptor; null: the style has none")     \
  X(load_bgnd_fstyle_sign, void(s32 fighter), fight, SKIP, "the sign art of an arena style")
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

// ---- The active sub-object and the vector pad --------------------------------------------------
// Arena scripts have no vectors of their own: they act on one chosen sub-object and on a pad of
// nine vectors that commands fill from the scene, combine and read back by component. Every
// operation checks what the script passes: an operation on no active sub-object, or a pad index
// outside 0 to 8, does nothing and answers 0 (reported once in debug builds).

// Model slot that names the background object itself instead of a preloaded model.
constexpr u32 BGND_OBJ_SLOT = 0xDDDDEEEE;
// Passed as a component (555999.625, compared by its bits): keep the current value.
constexpr u32 BGND_KEEP_VALUE_BITS = 0x4907BDFA;
constexpr s32 SPAD_VECTOR_COUNT = 9;
extern RVVECTOR g_bgnd_scratch_pad_vectors[SPAD_VECTOR_COUNT];
// The pad's source that names the collision record's impact vector in spad_scale_vector.
constexpr s32 SPAD_SOURCE_IMPACT = 240;

// The active sub-object while it lives, else null.
rvsobj* bgnd_active_sobj();
// The background object's sub-object with the id, or null.
void bgnd_set_active_sobj(s32 id);
// Slot BGND_OBJ_SLOT: as bgnd_set_active_sobj. Otherwise the preloaded model of the slot is shown
// and its sub-object with the id taken (its first when none has the id); null for an empty slot.
void bgnd_set_active_sobj_in_obj(u32 slot, s32 id);
void bgnd_set_active_sobj_pos(f32 x, f32 y, f32 z);
void bgnd_set_active_sobj_ang(f32 x, f32 y, f32 z);
void bgnd_set_active_sobj_scale(f32 x, f32 y, f32 z);
// Each component replaced unless its bits are BGND_KEEP_VALUE_BITS; the velocity flag set.
void bgnd_set_active_sobj_pos_vel(f32 vx, f32 vy, f32 vz);
void bgnd_apply_active_sobj_pos_vel_drag(f32 fx, f32 fy, f32 fz);
// The position turned about the vertical axis through the origin, the y angle set to the angle,
// the sub-object updated at once.
void bgnd_rotate_xz_about_orgin_active_sobj(f32 angle);
void bgnd_get_active_sobj_pos(RVVECTOR* out);
void bgnd_hide_active_sobj();
void bgnd_unhide_active_sobj();
s32 bgnd_is_active_sobj_hidden();
void bgnd_set_active_sobj_rop(s32 priority);
void bgnd_set_active_sobj_zoffset(f32 z);
void bgnd_active_sobj_no_ztest();
void bgnd_active_sobj_no_zwrite();
void bgnd_update_active_rvsobj();
// Index 6: the angles zeroed, then y = arccos(a1) + a2. 0.0 always.
f32 bgnd_process_active_sobj_info(s32 index, f32 a1, f32 a2);
// The background sub-object's velocity and angular velocity stopped and switched off.
void bgnd_reset_sobj(s32 id);

void spad_set_vector_setting(s32 v, f32 x, f32 y, f32 z);
// v = the scene value the source names (see docs/arenas.md); other sources leave v unchanged.
void spad_set_vector(s32 v, s32 source);
void spad_add_vector(s32 v, f32 x, f32 y, f32 z);
void spad_sub_vectors(s32 dst, s32 a, s32 b);
void spad_scale_vector(s32 dst, s32 src, f32 s);  // src SPAD_SOURCE_IMPACT: the impact vector
void spad_set_vector_y(s32 v, f32 y);
void spad_norm_vector(s32 v);  // unchanged when its squared length is not above 0
void spad_rotate_xz_vector(s32 v, f32 angle);
f32 spad_get_pos(s32 v, s32 axis);  // axis 1 y, 2 z, any other x
f32 spad_xz_dot_xz(s32 a, s32 b);   // the dot product of all three components
f32 spad_xz_length_vector(s32 v);
f32 spad_xz_cos_two_vectors(s32 a, s32 b);
// v = (sin t, 0, cos t) for t = a + b wrapped into one turn.
void spad_set_heading_vector_to(s32 v, f32 a, f32 b);
// v = (0, heading of (x, 0, z) + offset wrapped into one turn, 0).
void spad_set_y_angle_plus_offset_from_xz_vector(s32 v, f32 x, f32 z, f32 offset);
// Fighter 1 (fighter = 1) or 0 put at pad vector pos with pad vector ang as angles.
void bgnd_move_player(s32 fighter, s32 pos, s32 ang);
// v = the centre of the first collision shape of the background obstacle with the id; 1, or 0
// when there is none (v unchanged).
s32 bgnd_get_first_shape_center_for_obstacle_id(u32 id, s32 v);

// ---- Verbs on the arena's scene objects --------------------------------------------------------
// An id names a sub-object of the background object. The verbs whose comment says "made" first
// make the sub-object records for the id; every verb does nothing when the background object or
// the sub-object is missing, and a query answers 0.0 then.

struct morph_anim;
struct anim_script;

// Morph scripts of the arena verbs: linear ramps, quarter-step rises and falls, and a ring of six
// targets (the morph types of bgnd_sobj_start_morph and bgnd_start_preload_sobj_morph).
extern const morph_anim linear_slow_script, linear_140_script, linear_240_script, cos_script,
    cos_fast_script, cloudspire_banner_script, morvast_banner_script;

void bgnd_hide_sobj(s32 id);                 // made
void bgnd_unhide_sobj(s32 id);               // made
void bgnd_hide_sobj_and_children(s32 id);    // made; every atomic below it too
void bgnd_unhide_sobj_and_children(s32 id);  // made
// Zero-terminated id lists. The unhiding walk stops for good at 99 or 101 while sub-object 202
// is hidden, and at 100 or 102 while 203 is.
void bgnd_hide_sobj_list(const s32* ids);
void bgnd_unhide_sobj_list(const s32* ids);
void bgnd_sobj_set_pos(s32 id, f32 x, f32 y, f32 z);  // made; the position flag set
void bgnd_sobj_set_rel_pos(s32 id, f32 dx, f32 dy, f32 dz);
void bgnd_sobj_set_pos_vel(s32 id, f32 vx, f32 vy, f32 vz);  // made
void bgnd_sobj_set_ang(s32 id, f32 x, f32 y, f32 z);         // made
void bgnd_rotate_sobj(s32 id, f32 ax, f32 ay, f32 az);       // made: the angular velocity
void bgnd_sobj_get_ang(s32 id, RVVECTOR* out);               // made
f32 bgnd_sobj_get_x_pos(s32 id);                             // made
f32 bgnd_sobj_get_y_pos(s32 id);                             // made
f32 bgnd_sobj_get_z_pos(s32 id);                             // made
f32 bgnd_get_sobj_ang_y(s32 id);                             // made
void bgnd_apply_zoffset(s32 id, f32 z);                      // made
void bgnd_sobj_set_priority(s32 id, s32 priority);           // made
void bgnd_always_face_y(s32 id);                             // made
void bgnd_no_z_test(s32 id);                                 // made
void bgnd_no_z_write(s32 id);                                // made
void bgnd_sobj_set_alpha(s32 id, s32 alpha);                 // every material of its atomic
void bgnd_make_object_transl(s32 id);
void bgnd_make_rvobj_transl(rvobj* obj);  // the object's first sub-object
void make_subobject_transl(rvsobj* sobj);
// Type 1 cos_script, 4 cos_fast_script, 6 cloudspire_banner_script, any other linear_slow_script;
// the object is shown.
void bgnd_sobj_start_morph(rvobj* obj, s32 id, s32 type);
void bgnd_create_sobjs();

// Rows of the scripts' tables, each list ended by a row with id 0.
struct bgnd_texture_row {
  s32 id, material_id;
  addr32<const char> texture;
  s32 flag;
};
struct bgnd_material_row {
  s32 id, material_id;
};
struct bgnd_uv_scroll_row {
  s32 id;
  f32 rates[4];  // u and v of the first, then of the second texture layer
  s32 flag;
};
static_assert(sizeof(bgnd_texture_row) == 16 && sizeof(bgnd_material_row) == 8);
static_assert(sizeof(bgnd_uv_scroll_row) == 24);

// The named texture becomes one more frame of the material's animated texture (made); the art
// slot is the ladder screen's for its arena, else the arena's.
void bgnd_append_texture_to_material(s32 id, s32 material_id, const char* texture, s32 flag);
void bgnd_append_texture_to_material_tbl(const bgnd_texture_row* rows);
// Frames 0 and 1 only; any other frame changes nothing.
void bgnd_swap_textures(s32 id, s32 material_id, s32 frame);
void bgnd_swap_textures_tbl(const bgnd_material_row* rows, s32 frame);
void bgnd_sobj_set_ani_frame(s32 id, s32 material_id, s32 frame);  // any frame
void bgnd_sobj_set_ani_framerate(s32 id, s32 material_id, f32 rate);
// The animated texture of a type: its item name and the art slot it is taken from.
struct bgnd_wiff {
  const char* name;
  sec_slot_handle slot;
};
bgnd_wiff bgnd_wiff_of_type(s32 type);
// The sub-object's material textures replaced by the type's animated texture (made), then its
// rate and frame set.
void bgnd_replace_tex_with_wiff_and_ani(s32 id, const char* texture, f32 rate, s32 frame, s32 type);
// Material id 0: every material of the sub-object; otherwise that material.
void bgnd_force_specularity_off_for_material(s32 id, s32 material_id);
// The mipmap K and L values have no counterpart here: nothing is set.
void bgnd_sobj_set_texture_kl_values(s32 id, s32 material_id, s32 dual, f32 k, s32 l);
// The alpha of all materials of its atomic (modulated by the material colour), then the specular.
void obj_sobj_set_material(rvsobj* sobj, s32 alpha, s32 specular);

// Texture scrolls of the background object; flag 1 also turns the sub-object to the camera.
void bgnd_start_sobj_uv_scroll(s32 id, f32 u1, f32 v1, f32 u2, f32 v2, s32 flag);
void bgnd_start_sobj_uv_scroll_tbl(const bgnd_uv_scroll_row* rows);
// Eight slots that keep a scroll's control record for later changes; a slot is free when its
// record no longer lives. 1 when a record was kept; 0 when the slot is busy or outside 0 to 7.
constexpr s32 BGND_UV_SLOTS = 8;
extern item bgnd_uv_scroll_control_item[BGND_UV_SLOTS];
s32 bgnd_start_sobj_uv_scroll_w_control(s32 id, s32 flag, s32 slot, f32 u1, f32 v1, f32 u2, f32 v2);
void bgnd_set_sobj_uv_scroll_rate_values(s32 slot, f32 u1, f32 v1, f32 u2, f32 v2);
// The u and v translations of the record's two texture matrices.
void bgnd_set_sobj_uv_scroll_abs_values(s32 slot, f32 u1, f32 v1, f32 u2, f32 v2);
void bgnd_destroy_sobj_uv_scroll_w_control(s32 slot);
void bgnd_init_all_uv_scroll_w_control();

// Other objects (a null object is ignored), lights and the fighters.
void set_obj_pos(rvobj* obj, f32 x, f32 y, f32 z);
void set_obj_ang(rvobj* obj, f32 x, f32 y, f32 z);
void set_obj_light_flags(rvobj* obj, u32 flags);
// An animation process (pid 0x5002) on the object: the bone table built from the tag list when
// one is given, a4 and a5 kept in the object's two posing words, the animation started at the
// speed, root motion moving the object with the root flag. The animation state's address, or 0.
constexpr s32 BGND_PID_ANIMATE_OBJ = 0x5002;
constexpr u32 BGND_ANIMATE_OBJ_MODE = 0x21;
s32 animate_obj(rvobj* obj, anim_script* anim, s32 bone_table, s32 a4, s32 a5, f32 speed,
                s32 root_flag);
// The renderer light of the foreground object with the id gets the colour.
void bgnd_light_set_color(s32 id, f32 r, f32 g, f32 b);
// Kind 0: bit 0 of on becomes the blood bit of the arena's floor byte. 0.0 always.
constexpr u8 BGND_FLOOR_BLOOD = 0x20;  // in floor_bytes[0]
f32 bgnd_blood_control(s32 kind, s32 on);
void bgnd_shadow_control(s32 on);  // both fighters' reflection doubles and shadow boxes
void bgnd_unhide_mirror_guys();
void bgnd_hide_mirror_guys();
void bgnd_clear_face_opponent_flags();
f32 bgnd_get_anim_info(s32 kind);  // kind 0: the current fighter's animation frame
// The current fighter's object stands at its ground height plus the height its animation gives
// the root (the root's last posed height); nothing without a current fighter.
void bgnd_reset_players_animation_height();

// Camera zones of a sub-object's atomic: translucent while it stands between the camera and the
// fighters, or lifting the camera over it; the zone's sphere scaled and raised.
void bgnd_sobj_cam_frustum_test_into_transparent(s32 id, f32 radius_scale, f32 height_offset);
void obj_sobj_cam_frustum_test_into_transparent(rvobj* obj, s32 id, f32 radius_scale,
                                                f32 height_offset);
void bgnd_sobj_cam_volume_test_steer_over(s32 id, f32 radius_scale, f32 height_offset);

// Small services of the scripts.
f32 script_fabs(f32 x);
f32 degrees_to_rad(f32 x);
f32 rad_to_degrees(f32 x);
f32 int_to_float(s32 x);
s32 float_to_int(f32 x);  // toward zero
// 0: 1; 1: the level number; 2 to 4: the round-set-up, loading and fighting bits of the game
// record's first flag byte; 5: intro_done(); others 0.
s32 bgnd_get_int(s32 n);
f32 bgnd_get_float(s32 n);      // 0: ground_height; others 0.0
s32 bgnd_get_u32(s32 n);        // 0
f32 bgnd_get_camera_z_pos();    // 0.0 without a camera
f32 bgnd_get_camera_y_angle();  // 0.0 without a camera
void bgnd_pfx_resume_effect(const char* name);
void bgnd_pfx_reset_effect(const char* name);
void bgnd_end_the_game_and_restart();  // a fresh fight with the same settings
// Store the value at the address when it lies inside the arena script's tables; any other
// address is refused (reported once in debug builds).
void qo_bgnd_set_in_setup_zone(u32* at, s32 value);
void qo_bgnd_set_smasher_mode(u32* at, s32 value);
void hux_script_debug_point();

// ---- Arena effects and preloaded models --------------------------------------------------------
// Effects are found by name among the banks the arena owns (FX_OWNER_ARENA); an unknown name does
// nothing and a spawn answers 0.

typedef u32 fx_handle;
constexpr s32 BGND_FX_CARRIER_ID = 0x8227;    // the object an effect is launched on
constexpr s32 BGND_FX_SPAWN_ID = 0x6015;      // the object of a single spawned emitter
constexpr s32 BGND_BONE_OBJECT = 0x40000000;  // as a bone: the object itself

// The object that carries the effect most recently launched at a point, or null.
rvobj* g_latest_obj_pfx();
// The effect reset, its carrier (its first emitter's object, or a new one) put at the point and
// made the latest, the effect resumed.
void bgnd_launch_fx_at_position(const char* name, f32 x, f32 y, f32 z);
void bgnd_launch_fx_at_sobj_pos(const char* name, s32 id, f32 dy);  // raised by dy
void bgnd_launch_fx_at_active_sobj_pos_with_offset(const char* name, f32 dx, f32 dy, f32 dz);
// On a new carrier at the current fighter's x and z and the given y.
void bgnd_launch_fx_at_plyr_pos_and_y(const char* name, f32 y);
// The emission restarted and its emitters bound to the background sub-object.
void bgnd_launch_fx_to_sobj(const char* name, s32 id);
// The emission restarted, bound to the bone (of the current fighter's object) and resumed.
void bgnd_launch_fx_at_plyr_bid(const char* name, s32 bone);
void bgnd_launch_fx_at_bid_of_rvobj(const char* name, rvobj* obj, s32 bone);
// The effect's next free emitter, resumed and bound alone to a new object at the point, or to the
// object's bone (BGND_BONE_OBJECT: the object); its handle, or 0 when any step fails.
fx_handle pfxhandle_bgnd_spawn_at_position(const char* name, f32 x, f32 y, f32 z);
fx_handle bgnd_pfxhandle_spawn_at_bid(const char* name, rvobj* obj, s32 bone);
void bgnd_kill_fx(const char* name);  // reset
void bgnd_set_fx_z_offset(const char* name, f32 z);
// The latest carrier's y angle: the angle, or the heading of the collision record's impact.
void bgnd_set_fx_ang_y(f32 angle);
void bgnd_set_fx_ang_dir_to_i_vector();
// The effect's first emitter object, also made the latest; null without one.
rvobj* bgnd_fx_get_binded_obj(fx_handle handle);
// The blood particles of the types at the bone of the current fighter.
fx_handle bgnd_launch_plyr_blood_fx(s32 types, s32 bone);

// Fifteen slots of models preloaded from the arena's art, object 0xC000 + n, hidden at the load,
// dying with the background object. A slot outside 0 to 14 reads as empty (reported once in
// debug builds).
constexpr s32 BGND_PRELOAD_SLOTS = 15;
constexpr s32 BGND_PRELOAD_OBJECT_ID = 0xC000;
// Loaded from the arena's art slot into slot n at the origin, light flags 1, its sub-objects made,
// hidden, on the foreground list and the background object's clean-up list; null when the model
// is missing or n lies outside 0 to 14.
rvobj* bgnd_preload_named_model(const char* name, s32 n);
// A model from the named section of the current bundle (added to the arena's art slot), placed,
// turned and scaled, on the foreground list; it takes no slot. Null when missing.
rvobj* zov_bgnd_preload_named_model(const char* section, const char* model, s32 id, s32 translucent,
                                    const RVVECTOR* pos, const RVVECTOR* ang,
                                    const RVVECTOR* scale);
// Position and angles from the vectors, scale 1, the object updated.
void bgnd_enable_obj_pos_and_ang_setting(rvobj* obj, const RVVECTOR* pos, const RVVECTOR* ang);
rvobj* bgnd_get_preload_obj(s32 n);
void bgnd_hide_preload_obj(s32 n);
void bgnd_unhide_preload_obj(s32 n);
// Types 0 to 6: linear_slow, cos, linear_140, linear_240, cos_fast, morvast_banner and
// cloudspire_banner; null for any other.
const morph_anim* bgnd_preload_morph_script(s32 type);
void bgnd_start_preload_sobj_morph(s32 n, s32 id, s32 type);  // other types: nothing
void bgnd_start_preload_sobj_uv_scroll(s32 n, s32 id, f32 u1, f32 v1, f32 u2, f32 v2);

// ---- Fades, pulses and point lights ------------------------------------------------------------
// Small processes (pid BGND_PID_FADE, priority 31) that sleep a tick at a time while they work.
// Those started on the background object go onto its clean-up list and also die on the first
// tick without a background object; a missing sub-object or a process that cannot be made starts
// nothing.

constexpr s32 BGND_PID_FADE = 0xA00D;
constexpr s32 BGND_FADE_PRIORITY = 31;

// The background sub-object fades from alpha 255 to 0 by step a tick (alpha and specular set
// together) and is hidden at 0.
void bgnd_fade_object(s32 id, f32 step);
f32 p_bgnd_fade_object();

// A pulse: visible, fading out, hidden, fading in, forever. A phase of fading runs until its alpha
// reaches the bound, then ends on the next tick.
enum : u32 {
  BGND_PULSE_VISIBLE = 0,
  BGND_PULSE_FADING_OUT = 1,
  BGND_PULSE_HIDDEN = 2,
  BGND_PULSE_FADING_IN = 3,
};
constexpr u32 BGND_PULSE_FADE_COUNTER = 1000;
constexpr s32 BGND_PULSE_PRIORITY = 14;
constexpr f32 BGND_PULSE_Z_OFFSET = -0.2f;
struct bgnd_pulse_data {
  rvhdr hdr;
  item sobj;
  u32 visible_ticks;
  f32 fade_in;
  u32 hidden_ticks;
  f32 fade_out;
  u32 counter;
  u32 phase;  // BGND_PULSE_*
  f32 alpha;
  s32 alpha_int;
  u32 min_alpha, max_alpha;
  f32 spare[2];      // kept; no step reads them
  f32 min_scale[2];  // x (and z), y
  f32 max_scale[2];
};
// Between alpha 0 and 255, scale limits 1; the sub-object drawn at priority 14, z offset -0.2.
void bgnd_pulsate_object(s32 id, s32 visible, s32 hidden, f32 fade_in, f32 fade_out);
// Between the given alphas, starting at the maximum.
void bgnd_pulsate_object_with_caps(s32 id, s32 visible, s32 hidden, s32 min_alpha, s32 max_alpha,
                                   f32 fade_in, f32 fade_out);
// The same, the scale swelling with the alpha from the minimum to the maximum scale along the
// sine table; the sub-object's scale starts at 1. Equal alpha bounds leave the scale alone.
void bgnd_pulsate_object_with_caps_and_scale(s32 id, s32 visible, s32 hidden, s32 min_alpha,
                                             s32 max_alpha, f32 fade_in, f32 fade_out, f32 spare_1,
                                             f32 spare_2, f32 min_x, f32 min_y, f32 max_x,
                                             f32 max_y);
// The plain pulse on a sub-object of any object, on that object's clean-up list; it does not
// look for a background object.
void pulsate_object(rvobj* obj, s32 id, s32 visible, s32 hidden, f32 fade_in, f32 fade_out);
f32 p_bgnd_pulsate_object();
f32 p_pulsate_object();

// A point light from the definition (moved half its radius toward the camera across the fighting
// line when bit 0 of toward is set; the definition itself is left as written) that lives `ticks`
// ticks, then shrinks or grows by rate a tick until it is done (rate 0: goes at once). Its
// carrier object, or null when the light cannot be made.
rvobj* bgnd_place_point_light_for_ticks(const light_def* def, s32 ticks, s32 toward, f32 rate);
f32 p_bgnd_point_light_life_span();
// Tracking entry for light definitions: keeps light_obj's y angle fixed relative to the camera's.
f32 p_track_cam_ang_y_light();

// The lightning bolt of a finisher: 20 ticks, then "BOLT_OBJECT" of the player's art at the point
// on the floor with sound 691, a shake and the flashes of lightning_alpha, then a fade by 8 a tick.
struct bgnd_flash {
  s32 alpha, ticks;  // {-1, -1} ends the table
};
extern const bgnd_flash lightning_alpha[];
constexpr s32 BGND_PID_BOLT = 0x2099;
constexpr s32 BGND_BOLT_DELAY_TICKS = 20;
constexpr const char* BGND_BOLT_MODEL = "BOLT_OBJECT";
constexpr sec_slot_handle BGND_BOLT_SLOT_1 = 0x3000B, BGND_BOLT_SLOT_2 = 0x4000B;
constexpr s32 BGND_BOLT_SOUND = 691;
constexpr s32 BGND_BOLT_PRIORITY = 19;
constexpr s32 BGND_BOLT_FADE_STEP = 8;
void do_lightning_strike(const plyr_info_struct* info, const RVVECTOR* pos);
f32 p_lightning_strike_effect();

// Clears the fight display for a finisher: the power bars slide off (pid 0x2078), the style signs
// go and the text object 0x201E is deleted.
constexpr s32 BGND_PID_PBARS_OFF = 0x2078;
constexpr s32 BGND_FIGHT_TEXT_ID = 0x201E;
void setup_screen_for_endstrike();

// ---- The sine table ----------------------------------------------------------------------------

// One sine period in 1,024 entries, built on the first request.
constexpr s32 SOUL_SINE_ENTRIES = 1024;
extern f32 soul_sine[SOUL_SINE_ENTRIES];
void build_sine_table();
s32 build_sine_table_for_scripts();  // 1,024
// Entry i; 0.0 for i outside 0 to 1,023 (reported once in debug builds).
f32 get_soul_sine(s32 i);

// ---- Glass shards ------------------------------------------------------------------------------

// 1: every running glass-shard effect ends on its next tick, and new ones on their first.
extern s32 g_kill_shard_fx;
void allow_shard_pfx_now();
void kill_shard_pfx_now();

// One shard of the effect, as its program moves it.
struct glass_shard {
  RVVECTOR pos;
  u8 color[4];  // R, G, B, A
  f32 size;
  f32 rotation;
  RVVECTOR vel;  // world units per tick
  f32 age;       // ticks: the texture animation's clock
  f32 frame;     // ticks since its birth, 0 to 180: its fade
  s32 bounces;
};

constexpr s32 GLASS_SHARD_FRAMES = 180;
constexpr s32 GLASS_SHARD_CAPACITY = 100;
constexpr s32 GLASS_SHARD_PID = 0x8023;
constexpr s32 GLASS_SHARD_OBJ_ID = 0x8023;
constexpr u32 GLASS_SHARD_ART_GREEN = 0x013D0008;  // green shards, larger, a slower atlas
constexpr u32 GLASS_SHARD_ART_FAST = 0x013D0009;   // the same atlas, faster

// A glass-shard effect's user data: its parameters, its colour table, then its shards.
struct glass_shards_data {
  s32 max_bounces;
  s32 frame_count;  // GLASS_SHARD_FRAMES
  s32 animate;      // 1: a shard's frame advances each tick
  f32 height_offset;
  s32 spawn_kind;  // 0, 1, 6, 9 or any other: the spread of the new shards
  f32 min_size, extra_size;
  RVVECTOR base_vel;
  u8 colors[GLASS_SHARD_FRAMES + 1][4];  // by frame: grey or green, alpha fading to 0
  s32 spawn_amount;                      // shards still to be made (made on the next tick, at once)
  s32 count;                             // live shards
  glass_shard shard[GLASS_SHARD_CAPACITY];
};

// The effect definition the starter hands to the particle builder.
struct pfx_params;
extern const pfx_params noch_pfx_table;

// A burst of `count` shards of art item `art` (arena art) thrown from pos with the base velocity
// vel, bouncing at most max_bounces times. size_kind 0 to 4 picks the shards' size range, spawn
// kind their spread. Returns the effect, or null when it or its emitter object cannot be made
// (nothing is left behind). At most GLASS_SHARD_CAPACITY shards are made.
struct pfx;
pfx* start_pfx_glass_shards(u32 art, const RVVECTOR* pos, const RVVECTOR* vel, s32 max_bounces,
                            s32 count, s32 size_kind, s32 spawn_kind);
// The colour table: (r, g, b) with alpha 255 - 255 x i / 181 at frame i.
void fill_glass_shard_colors(glass_shards_data* d, u8 r, u8 g, u8 b);
// One tick of the program on the data: moves, bounces, fades and removes the shards, then makes
// the pending ones around `emitter` (none without it). 1 to run again, -1 to end (no shard left,
// or g_kill_shard_fx set).
s32 glass_shards_tick(glass_shards_data* d, const RVVECTOR* emitter);
// The effect's process: the program on the running effect, its shards drawn.
f32 pfx_glass_break_run();
// ---- Fighters and floors ---------------------------------------------------------------------
// Moves both fighters to the current level's start places, on ground_height, headings pi/2 for
// fighter 1 and -pi/2 for fighter 2, held (PLYR_HELD_BY_HAZARD) and off the fighting line while
// they move; asks the camera for a new midpoint, sleeps the calling process 4 ticks, then gives
// the records their flags back.
void bgnd_move_plyrs_to_initial_pos();
// Fighter n's (0 or 1) floor and shadow plane at height h.
void bgnd_set_player_shadow_ground_plane(s32 n, f32 h);
// The floor of fighter 2's object for n = 1, of fighter 1's for any other n.
void bgnd_force_plyr_ground_plane(s32 n, f32 h);
void bgnd_force_ground_to(f32 h);  // ground_height only
// The current fighter's object falls with gravity g.
void bgnd_set_plyr_gravity(f32 g);
// The arena floor byte (floor_bytes[0] of the arena block): the floor is kept clean of blood.
constexpr u8 BGND_FLOOR_CLEAN = 0x80;
void bgnd_allow_dirty_floor();
void bgnd_clean_up_floor();
// ---- The wall hider ----------------------------------------------------------------------------
// A process (pid 0x8107) on the background object's clean-up list that, every tick, flips each of
// its plane checks: while the camera's squared distance from the origin is at least the hide
// distance and its heading's direction (0, 0, 1 turned about y) dotted with the check's normal is
// at least its d, the check's walls to hide are hidden, its walls to show shown and its effects
// hidden; otherwise the other way round. A check flips once per crossing. The process dies when
// the camera, its data or the background object is gone.
void bgnd_start_wall_hider();         // hide distance 100, not paused; kept in wall_hider
void bgnd_enable_wall_hider(s32 on);  // 0 pauses it
void bgnd_set_wall_hide_distance(f32 d);
// A new check of the plane, which the adding operations below then fill. Each adding operation
// does nothing without a hider or a check, or when its list is full.
void bgnd_add_new_normal_check_for_hider(f32 nx, f32 ny, f32 nz, f32 d);
void bgnd_add_wall_to_hide(u32 id);    // up to 8 sub-object ids, each shown now
void bgnd_add_wall_to_unhide(u32 id);  // up to 8, each drawn at render priority 20, hidden now
void bgnd_add_fx_to_hide(const char* name);  // up to 4 of the background's effects
// Takes the id off the hide list of every check (the list's last id moves into its place).
void bgnd_remove_wall_from_hider(u32 id);
// Around a level swap: the hider paused; then paused with its checks destroyed, remembered in
// `seen` for the level's after-load routine to add new ones; then both the hider seen and the
// current one running again.
void bgnd_pause_wall_hider();
void bgnd_wall_hider_forget_checks(item* seen);
void bgnd_wall_hider_resume(const item* seen);

// ---- Collision monitors and the collision record -----------------------------------------------
// Arena scripts watch the fighters meeting the arena's obstacles through eight lists of monitors;
// the arena obstacle callback runs the first matching monitor's routine in a fresh interpreter
// with the event held for the routine's queries. List 7 holds the danger zones' monitors.

constexpr s32 BGND_COL_LISTS = 8;
constexpr s32 BGND_DANGER_ZONE_LIST = 7;
// Monitor flags.
enum : u8 {
  BGND_COL_NEEDS_FIGHTER = 0x80,
  BGND_COL_STOP = 0x40,    // a push by a fighter outside state 0x609 ends the whole search
  BGND_COL_RESULT = 0x20,  // answered to the collision system: 1 destroys the obstacle
  BGND_COL_DISABLED = 0x10,
};
// State kinds: any state; state 0x609; a state with bit 0x400; a state with bit 0x1000.
// Event kinds: 0 push events only; 1 and 2 any event, a push reporting the pushed fighter's
// opponent; 3 any event.
struct bgnd_col_monitor {
  rvhdr hdr;
  u32 obstacle_id;
  u32 state_kind;
  u32 routine;
  u32 event_kind;
  u8 flags;  // BGND_COL_*
};
extern rvlist g_bgnd_collision_to_script_if[BGND_COL_LISTS];
// The event being handled and the monitor whose routine runs; null outside a routine.
extern obstacle_event* g_active_obstacle_event_data;
extern bgnd_col_monitor* g_active_bgnd_col_item;

// The arena obstacle callback: the answer is the running monitor's result bit (0 without a match).
s32 bgnd_collision_to_script_interface(obstacle_event* event);
void bgnd_collison_if_to_scripts_activate();
// A list outside 0 to 7 makes nothing (reported once in debug builds); each flag's bit 0 counts.
void bgnd_collison_if_monitor_col(s32 list, u32 id, u32 state_kind, s32 needs_fighter, s32 stop,
                                  u32 routine, s32 result);
// Presets 0 and 2 to 5 (see docs/arenas.md); 1 and any other make nothing.
void bgnd_collision_if_monitor_col_as(s32 list, u32 id, u32 routine, s32 preset);
void bgnd_collision_if_enable_col(s32 list, u32 id);
void bgnd_collision_if_disable_col(s32 list, u32 id);
void bgnd_collison_if_set_return_result(s32 value);
void bgnd_collison_if_set_info();
void bgnd_collision_if_rx_override(s32 reaction);
// Queries and edits of the collision record by index 0 to 60 (docs/arenas.md); 0.0 for others.
f32 bgnd_process_collision_info(s32 index, f32 a1, f32 a2, f32 a3, f32 a4, f32 a5, f32 a6, f32 a7,
                                f32 a8);
rvobj* bgnd_get_obj_pointer(s32 n);
// The monitor lists, the running event and monitor, the danger zones' obstacles forgotten (the
// obstacles themselves go with the arena's obstacle list).
void zov_bgnd_nuke_collision_to_script_interface();

// The current reaction: every hit reaction is told here; with a routine set up the routine runs
// in a fresh interpreter.
struct bgnd_current_rx {
  addr32<plyr_info_struct> info;
  s32 reaction;
  s32 power;
  u32 flags;
  s32 routine;
  u32 enabled;
};
static_assert(sizeof(bgnd_current_rx) == 24);
extern bgnd_current_rx g_current_reaction_info;
void bgnd_setup_rx_handler(s32 routine);
void bgnd_rx_notify(plyr_info_struct* info, s32 reaction, s32 power, u32 flags);
f32 bgnd_current_rx_get_info(s32 n);
void bgnd_current_rx_set_info(s32 n, f32 value);

// Hand-overs of a fighter's process to a function of the arena script (run as a fighter script
// function from a fresh stack by bgnd_call_script_function).
f32 bgnd_call_script_function();
void bgnd_xfer_attacker(s32 function);
void rvh_xfer_collision_info_plyr_to_bgnd_script(rvpdata_plyr* record, s32 function);
void rvh_xfer_collision_info_plyr_to_script(s32 function, s32 which);
void xfer_player_proc_to_script(rvobj* fighter, s32 function);
void xfer_player_proc_to_script_manual_messaging(s32 unused, rvobj* fighter, s32 function);
void rvh_xfer_plyr_to_STYLE_r_make_attacker_prone_in_stance(rvpdata_plyr* record);
// The fighter held by the arena: record flag 0x08, his object off the fighting line.
void bgnd_takeover_plyr(plyr_info_struct* info);
void dont_fence_plyr_in(s32 on);
f32 plyr_is_prone();
rvpdata_plyr* zov_bgnd_OBSTACLE_EVENT_get_plyr_pdata();

// ---- Danger zones ------------------------------------------------------------------------------
// Invisible boxes and cylinders (obstacles of type 7, ids 256 to 511) that report fighters to a
// list-7 monitor without pushing them. Every zone starts disabled, and every setter rebuilds the
// active zone and leaves it disabled.

constexpr s32 BGND_DANGER_ZONES = 24;
enum : u32 { BGND_ZONE_BOX = 0, BGND_ZONE_CYLINDER = 1, BGND_ZONE_INVERTED_CYLINDER = 2 };
struct bgnd_danger_zone {
  u32 kind;
  u32 obstacle_id;
  f32 height;
  f32 width;  // a cylinder's radius
  f32 depth;
  f32 y_angle;
  RVVECTOR center;
  addr32<obstacle> obj;  // non-null: the slot is in use
  u32 routine;
};
static_assert(sizeof(bgnd_danger_zone) == 44);
extern bgnd_danger_zone bgnd_danger_zones[BGND_DANGER_ZONES];
extern u32 g_active_bgnd_danger_zone;

void bgnd_create_danger_zone(u32 kind, u32 slot, u32 id, f32 height, u32 routine);
void bgnd_delete_danger_zone(u32 slot);
void bgnd_enable_danger_zone(u32 slot, s32 on);
void bgnd_set_active_danger_zone(u32 slot);
void bgnd_set_danger_zone_y_angle(f32 angle);
void bgnd_set_danger_zone_depth(f32 depth);
void bgnd_set_danger_zone_width(f32 width);
void bgnd_set_danger_zone_radius(f32 radius);
void bgnd_set_danger_zone_center_position(f32 x, f32 y, f32 z);
void bgnd_set_viewing_of_danger_zones(s32 on);
// The fighter's danger-zone reaction (a row of the reaction table; -1 none) and his player-info
// bit 0x10.
constexpr u8 PLYR_INFO_DANGER_ZONE_RX = 0x10;
void bgnd_register_danger_zone_callback(rvpdata_plyr* record, s32 reaction);
void bgnd_clear_danger_zone_callback(rvpdata_plyr* record);

// ---- Script processes, timers and act-at-time --------------------------------------------------

constexpr s32 BGND_PID_SCRIPT_PROC_PRIORITY = 31;
constexpr s32 BGND_PID_TIMER_MONITOR = 0xC010;
constexpr s32 BGND_PID_ACT_AT_TIME = 0xC013;
constexpr s32 BGND_ACT_AT_TIME_PRIORITY = 46;
constexpr s32 BGND_TIMERS = 3;
// A routine of the arena script run to its end in a scriptable process of the pid (tiny stack, or
// own stack for the big-stack form); not on the background object's clean-up list.
void bgnd_start_script_in_proc(s32 pid, s32 routine);
void bgnd_start_script_in_proc_bigstack(s32 pid, s32 routine);
f32 p_bgnd_script_in_proc();
void bgnd_delete_proc_by_id(s32 pid);
void scripted_camera_script_exit();
void bgnd_init_timers(s32 start);
void bgnd_start_timer(s32 n, u32 ticks, u32 routine);  // timers 0 to 2 only
u32 bgnd_timer_get_tick_count(s32 n);                  // 0 for another n
f32 p_bgnd_timer_monitor();
// The routine runs on the global interpreter after `ticks` ticks with (x, y, z) in pad vector 0,
// unless the level changes first. 0 ticks never act (the count wraps).
void bgnd_act_at_time(u32 ticks, s32 routine, f32 x, f32 y, f32 z);
f32 p_act_at_time();
u32 bgnd_get_exec_tick_ctr();
void bgnd_run_camera_script(s32 a, s32 b);

// ---- Displayed items ---------------------------------------------------------------------------
// Weapons of the arena-supplied style and arena objects laid out on the floor: on bgnd_weapon_list
// while only shown (their obstacle disabled), on bgnd_item_list while fighters can pick them up.

enum : u32 { BGND_ITEM_ONE_WEAPON = 0, BGND_ITEM_TWO_WEAPONS = 1, BGND_ITEM_OBJECT = 2 };
constexpr u32 BGND_ITEM_OBSTACLE_OFFSET = 0x100;  // the obstacle id is item id 1 + this
// A fighter who picks a weapon up (kinds 0 and 1) takes on the arena moveset it lends, hides the
// floor sub-objects and the show id's sub-object, and holds the objects; put back, every part
// returns to position and angles 1 and 2. An arena object (kind 2) runs its arena script function
// when taken.
struct bgnd_displayed_item {
  rvhdr hdr;
  u32 kind;
  addr32<rvobj> obj[2];    // the weapons a fighter holds
  addr32<rvsobj> sobj[2];  // the floor sub-objects that show the item while it lies there
  u32 item_id[2];
  u32 show_id;        // an extra sub-object: shown while the item lies there, 0 none
  u32 arena_moveset;  // the arena moveset a weapon lends: 0 or 1 (global_movesets 6 or 7)
  u32 sobj_id;
  u32 second_id;
  RVVECTOR pos1, ang1, pos2, ang2;  // home of either part
  RVVECTOR shape_center;
  f32 radius, height;
  f32 reserved_f;
  u32 extra;  // an arena object's arena script function run when it is taken, 0 none
  addr32<obstacle> obj_obstacle;
  u32 serial;  // serial << 1; bit 0 a flag
};
void bgnd_place_object_at_position(u32 item_id, s32 sobj_id, const RVVECTOR* pos,
                                   const RVVECTOR* ang, u32 extra);
struct bgnd_weapon_place {
  u32 item_id[2];
  s32 sobj_id[2];
  s32 two_weapons;
  u32 show_id;
  s32 pickupable;
  RVVECTOR pos1, ang1, pos2, ang2;
  f32 radius, height;
  RVVECTOR shape_center;
};
void bgnd_place_weapon_at_position(const bgnd_weapon_place& w);
bgnd_displayed_item* bgnd_get_item_from_displayed_list(u32 kind);
void bgnd_make_displayed_item_pickupable_at_active_sobj_pos(u32 kind);
void disable_bgnd_obj_repel(bgnd_displayed_item* record);
void enable_bgnd_obj_repel(bgnd_displayed_item* record);

// ---- Floor cracks ------------------------------------------------------------------------------
// Ten copies of the first sub-object of preloaded model slot 0, one per crack, drawn through the
// pebble render hook; a free crack is parked at height 10000.

constexpr s32 BGND_CRACKS = 10;
constexpr f32 BGND_CRACK_PARK_Y = 10000.0f;
constexpr s32 BGND_PID_CRACK_PLACER = 0x3018;
constexpr s32 BGND_CRACK_PRIORITY = 46;
constexpr s32 BGND_CRACK_COUNTDOWN = 20;
constexpr s32 BGND_CRACK_SOUND = 283;
struct bgnd_crack {
  f32 x, y, z;
  u32 placed;
};
static_assert(sizeof(bgnd_crack) == 16);
struct pebble;
extern pebble* g_bgnd_cracks;
extern s32 g_bgnd_last_crack_overwritten;
void bgnd_start_cracks();
void bgnd_init_cracks();
void bgnd_remove_cracks();
void bgnd_place_crack_when_plyr_hits_ground(s32 player);
f32 p_crack_placer();
// Crack i's record, or null while cracks are off.
const bgnd_crack* bgnd_crack_record(s32 i);

// ---- Launching a fighter -----------------------------------------------------------------------
// The current fighter's object: its floor, gravity (on) and vertical velocity (velocity on); with
// force set and a speed, also pushed forward at the speed, decaying by `decay` over decay_ticks.
void bgnd_launch_plyr_up_and_forward(s32 force, f32 ground, f32 gravity, f32 vy, f32 speed,
                                     f32 decay, s32 decay_ticks);
// 1 while the collider's opponent is still pushed or the other object still falls.
s32 bgnd_launch_plyr_up_and_forward_running();
// The current fighter back to neutral, on the fighting line, fenced in and no longer held.
void bgnd_restore_player();

// ---- Non-player actors -------------------------------------------------------------------------
// Models of the arena's art loaded into preload slots 0 to 14 and animated from the arena's
// animation table, with optional brains and a collision cylinder that follows them. Operations
// on a slot without an actor do nothing (reported once in debug builds); queries answer 0.

constexpr s32 BGND_PID_NPC_ANIM = 0xC01F;
constexpr s32 BGND_PID_NPC_IDLE = 0xC016;
constexpr s32 BGND_PID_NPC_BRAIN = 0xC015;
constexpr s32 BGND_PID_NPC_TRACKER = BGND_PID_TIMER_MONITOR;  // a kill by pid takes both
constexpr u32 BGND_NPC_NO_ANIMATION = 0xFFFF;
constexpr f32 BGND_NPC_BLEND_RATE = 0.125f;
struct rvpdata_anim;
struct bgnd_npc {
  rvhdr hdr;
  u32 slot;
  addr32<rvobj> obj;
  item anim_proc;
  addr32<rvpdata_anim> anim;
  item brain_proc;
  item brain_data;  // payload: the actor, then its two auxiliary integers
  item obstacle_item;
  item tracker_proc;
  item idle_proc;
  item idle_data;
  f32 spare[5];
};
bgnd_npc* bgnd_create_named_npc_in_slot(s32 slot, const char* name, u32 anim, s32 bone_kind);
bgnd_npc* bgnd_fetch_npc(s32 slot);
void bgnd_npc_get_pos(s32 slot, RVVECTOR* out);
void bgnd_npc_set_pos(s32 slot, f32 x, f32 y, f32 z);
void bgnd_npc_set_pos_y(s32 slot, f32 y);
void bgnd_npc_set_pos_vel(s32 slot, f32 vx, f32 vy, f32 vz);
void bgnd_npc_set_pos_vel_heading(s32 slot, f32 speed);
void bgnd_npc_set_scale(s32 slot, f32 x, f32 y, f32 z);
f32 bgnd_npc_get_ang_y(s32 slot);
void bgnd_npc_set_y_ang(s32 slot, f32 angle);
void bgnd_npc_adjust_y_ang(s32 slot, f32 delta);
void bgnd_npc_set_ani_speed(s32 slot, f32 speed);
void bgnd_npc_start_ani(s32 slot, u32 anim, u32 transition, f32 speed, f32 transition_rate);
void bgnd_npc_like_plyr(s32 slot);
s32 bgnd_npc_get_aux_int_data(s32 slot, s32 i);
void bgnd_npc_set_aux_int_data(s32 slot, s32 i, s32 value);
void bgnd_add_brains_to_npc(s32 slot, rvproc_entry* entry);
void bgnd_add_scripted_brains_to_npc(s32 slot, s32 routine);
void bgnd_npc_add_collision_shape(s32 slot, u32 id, s32 track, f32 radius, f32 height,
                                  f32 y_offset);
f32 bgnd_npc_idle();
f32 bgnd_npc_play_ani();
f32 p_npc_track_colshape();

// ---- Shared by the arena modules ---------------------------------------------------------------

// Reports once per call site in debug builds (an argument from data refused); release builds stay
// quiet.
#ifndef NDEBUG
#define DEBUG_REPORT_ONCE(...) \
  do {                         \
    static bool reported_;     \
    if (!reported_) {          \
      reported_ = true;        \
      OSReport(__VA_ARGS__);   \
    }                          \
  } while (0)
#else
#define DEBUG_REPORT_ONCE(...) \
  do {                         \
  } while (0)
#endif

// A fresh interpreter state, active for as long as this lives; then the previous one is active
// again and the state is freed, unless a script freed it meanwhile. `state` is null when none
// could be made (nothing changes then).
struct fresh_cmdscript {
  cmdscript* state = alloc_cmdscript();
  cmdscript* previous = active_cmdscript;
  fresh_cmdscript() {
    if (state) active_cmdscript = state;
  }
  ~fresh_cmdscript() {
    if (!state) return;
    active_cmdscript = previous;
    if (rv_read_instance(as_rvhdr(state))) rvhdr_destroy(as_rvhdr(state));
  }
  fresh_cmdscript(const fresh_cmdscript&) = delete;
  fresh_cmdscript& operator=(const fresh_cmdscript&) = delete;
};
