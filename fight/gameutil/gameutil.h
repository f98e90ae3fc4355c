// gameutil.h -- small services the fight flow and the modes share: the movie table and the call
// that plays a movie, the currency awards and their display, the arena finishing move's flag, the
// glue that saves and loads player profiles; and routines over the scene and the 2D layer: a
// blinking cursor, 2D objects hidden by id, a counting number, the practice mode's damage numbers,
// material colours, bounding spheres, a point on a circle, a projectile's reach test, and the
// camera, limb and object lookups of the fight.
#pragma once

#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_struct.h"
#include "kernel/proc/services.h"
#include "platform/types.h"
#include "renderkit/rwcore.h"

struct plyr_info_struct;
struct rvpdata_plyr;
struct rvobj;
struct rvsobj;
struct rvpdata_string_obj;
struct rvpdata_screen_obj;
struct RpAtomic;
struct RpMaterial;
struct MoviePlayerSetup;

// ---- Movies ----------------------------------------------------------------------------------

constexpr s32 MOVIE_COUNT = 45;
constexpr s32 MOVIE_FULL_SCREEN = 0;
constexpr s32 MOVIE_ON_TEXTURE = 1;

struct movie_info_row {
  const char* name;
  s32 width, height;
  const char* wide_name;  // null: none
  s32 wide_width, wide_height;
  s32 kind;   // MOVIE_FULL_SCREEN or MOVIE_ON_TEXTURE
  s32 value;  // handed to the texture player: 1 plays the movie from the screen engine's art
};
// 0-3 the menu's mode movies, 4 the opening, 5-30 the vault's movies, 31-40 its character movies,
// 41-44 title, logo, the four fighters and the final title.
extern const movie_info_row movie_info[MOVIE_COUNT];

// The paths play_movie uses for a row: the file whose existence is checked and the name handed to
// the player. A vault movie (its name begins "V_" or "VP_") lies under "/ossarymovies/" and plays
// as "OSSARY\name"; any other lies under "/movies/" and plays as its own name.
constexpr u32 MOVIE_PATH_BYTES = 256;
struct movie_request {
  const movie_info_row* row;
  char path[MOVIE_PATH_BYTES];
  char name[MOVIE_PATH_BYTES];
};
// Fills the request for a row: true when it can be played, false for a name that is empty, holds
// a separator or ':', is "." or "..", or does not fit.
bool movie_request_for_row(const movie_info_row* row, movie_request* out);
// The same for row index of movie_info; an index outside 0..44 means row 0.
bool movie_request_for(s32 index, movie_request* out);
// Plays row index: on texture slot 0, returning 0; or, once its file is found, full screen with
// the skip test, returning 1. Anything that cannot be played returns 0.
typedef s32 movie_skip_fn(MoviePlayerSetup* setup);
s32 play_movie(s32 index, movie_skip_fn* skip);

// The screen engine's six movie numbers (200 and more count as less 200): the movie_info row of
// each, -1 for a number outside them.
constexpr s32 SCREEN_ENGINE_MOVIES = 6;
s32 screen_engine_movie_row(s32 movie);
// Plays that row with no skip test; a number outside the six plays nothing.
void screen_engine_play_movie(s32 movie);

// ---- Currency --------------------------------------------------------------------------------

constexpr s32 ZELL_KINDS = 6;
constexpr s32 ZELL_AWARD_ID = 0x209A;
constexpr s32 ZELL_AWARD_SLOT = 0x10005;
constexpr s32 ZELL_AWARD_SOUND = 0xDC6;
constexpr s32 ZELL_AWARD_PUZZLE_SOUND = 0x1B17;

// Adds amount to the wallet and the total earned of that currency in player 0's (any other
// number: player 2's) profile, and the pending award's amount becomes the last award. Nothing for
// a kind outside 0..5 or a negative amount; the counts stop at their largest value.
void award_zells_to_player(s32 player, s32 amount, s32 kind);

// Where show_zell_award draws: the picture at (x, y), the bar one pixel left of it, the amount
// right-aligned at (amount_x, y + 4), 9 pixels further right above 999.
struct zell_award_layout {
  s32 x, amount_x;
};
zell_award_layout zell_award_position(s32 side, s32 amount);
// Draws the currency's picture, its bar and the amount for side 0 (left) or 1 (right) at height
// y, with the award sound except on the ladder screen. Nothing for a kind outside 0..5.
void show_zell_award(s32 side, s32 amount, s32 kind, s32 y);

// ---- The arena finishing move ------------------------------------------------------------------

s32 get_level_endstrike_done_flag_state();
void set_level_endstrike_done_flag_state(s32 on);  // its lowest bit

// ---- Profiles ----------------------------------------------------------------------------------

constexpr s32 PID_LOAD_PROFILE = 0x3009;
constexpr s32 PID_STORAGE_SCANNER = 0x300B;  // while it runs, the card states are not re-read
constexpr s32 PROFILE_LOADED_EVENT = 8164;
constexpr s32 PROFILE_CODE_SYMBOLS = 6;
constexpr s32 PROFILE_NAME_BYTES = 11;
// Ticks load_profile waits for the loading process before it reports an error.
constexpr s32 PROFILE_LOAD_TIMEOUT_TICKS = 1800;

enum profile_load_status : s32 {
  PROFILE_LOAD_RUNNING = 0,
  PROFILE_LOAD_NOT_FOUND = 1,
  PROFILE_LOAD_DONE = 2,
  PROFILE_LOAD_ERROR = 3,
};
extern s32 profile_load_state[2];

// Writes the player's loaded profile to its card: 1 when it was written; 0 when the write failed,
// in the adventure's fights, for a profile not from a card, and when the save location is refused
// (the pending save is then cancelled).
s32 save_profile(s32 player, s32 type);
void save_both_profiles(s32 type);  // player 0, then player 1
// Matches ended since the profiles were last saved; the modes save them at a match's end once
// the count reaches 5.
extern s32 game_save_loop_count;
// The screen faded to black, both profiles saved (save type 2) and the count back to 0.
void ck_do_profile_save();
// Looks for the profile of that code and name on the cards in a process of its own and waits for
// it, sleeping the calling process (which must have a stack): the load status. PROFILE_LOAD_ERROR
// when the process cannot be made or does not answer within PROFILE_LOAD_TIMEOUT_TICKS.
s32 load_profile(s32 player, const u8 code[PROFILE_CODE_SYMBOLS], const char* name);
f32 p_load_profile();

// ---- Processes and 2D objects ------------------------------------------------------------------

// A process made like proc_create's, showing the picture for shown_ticks then hiding it for
// hidden_ticks, for as long as the picture lives; null when it cannot be made.
rvproc* blink_cursor(s32 pid, rvpdata_screen_obj* picture, s32 shown_ticks, s32 hidden_ticks);
f32 p_blink_cursor();
// Hides (hide non-zero) or shows every picture and text of that id on the 2D list.
void hide_or_show_2d_obj_by_id(s32 hide, s32 id);

// Counts the text from start to start + delta, one step every ticks_per_step ticks, the step
// starting at 1 and doubling after every steps_per_doubling steps, never past the target. Sleeps
// the calling process (which must have a stack) until the target is shown or the text dies.
void display_numerical_change(rvpdata_string_obj* text, s32 font, s32 start, s32 delta,
                              s32 ticks_per_step, s32 steps_per_doubling);

// The practice mode's damage number: damage x -100 drawn over the fighter's bone 9, drifting
// toward his side and fading. Nothing below 0.01, for a fighter without that bone, or a point
// the camera does not see.
constexpr s32 DEBUG_DAMAGE_ID = 0x209B;
constexpr s32 PID_DEBUG_DAMAGE = 0x209D;
constexpr s32 DEBUG_DAMAGE_BONE = 9;
constexpr s32 DEBUG_DAMAGE_FONT = 29;
constexpr s32 DEBUG_DAMAGE_DRIFT_TICKS = 60;
constexpr s32 DEBUG_DAMAGE_FADE_STEP = 8;
void display_debug_damage(plyr_info_struct* info, f32 damage);
f32 p_debug_damage_txt();

// ---- Materials and bounding spheres ------------------------------------------------------------

void material_set_color(RpMaterial* material, const RwRGBA* colour);
// Every material of the atomic's geometry, the geometry modulating material colours.
void set_atomic_material_color(RpAtomic* atomic, const RwRGBA* colour);
// The materials whose material id (low 12 bits) is id; the modulation is set when one had it.
struct material_id_color {
  s32 id;
  RwRGBA colour;
};
void set_atomic_material_color_by_id(RpAtomic* atomic, const material_id_color* what);
void obj_set_color_for_material_by_id(rvobj* obj, s32 id, const RwRGBA* colour);
void obj_set_color_for_all_materials(rvobj* obj, const RwRGBA* colour);
void sobj_set_color_for_all_materials(rvsobj* sobj, const RwRGBA* colour);

// The radius of the sub-object's atomic's bounding sphere (resynchronised first when the
// interpolator marks it out of date); the getter answers 0 without an atomic.
void sobj_set_bounding_sphere_radius(rvsobj* sobj, f32 radius);
f32 sobj_get_bounding_sphere_radius(rvsobj* sobj);

// ---- Geometry ----------------------------------------------------------------------------------

// out = (centre.x + radius sin angle, centre.y, centre.z + radius cos angle).
void get_point_on_circle(const RVVECTOR* centre, RVVECTOR* out, f32 radius, f32 angle);

// A projectile's reach, by squared distances in the ground plane (x, z): 0 when c is within reach
// of b (the reach grows with the square of a game speed above 1); else, with a the projectile, b
// and c its ends: 3 (flag 1 and c nearer a than `near`) or 4 when a lies farther from b than
// from c, otherwise 2 when c is farther than `far` from a, else 1.
s32 simple_3d_projectile_collision(const RVVECTOR* a, const RVVECTOR* b, const RVVECTOR* c,
                                   s32 flag, f32 reach, f32 far, f32 near);

// ---- Fighter and scene routines ----------------------------------------------------------------

// The current fighter's weapons take the "WEAPREFL" texture of his shared art as their reflection.
constexpr s32 FIGHTER_WEAPON_HANDLES = 3;
void load_and_set_refl_on_weapon();

// The camera brought to the current level (its intro skipped, the midpoint recomputed, its
// position adjusted) when it exists, and its process restarted.
void pos_cam_for_current_level();
// Re-attaches player 0's (any other number: player 2's) severed limbs when he has a fighter.
void reset_severed_limbs(s32 player);
// The far clip plane of the game's camera, when there is one.
void set_far_clip_plane(f32 distance);
// The first object on the list whose object id is id, or null.
rvobj* find_obj_by_id(rvlist* list, s32 id);

// ---- Services ----------------------------------------------------------------------------------
// What these routines ask of the profiles, the front end and the camera. X(entry, type, provider,
// if null, what it is): see kernel/proc/services.h.
// clang-format off
#define GAMEUTIL_SERVICES(X)                                                                       \
  X(ladder_zell_type_to_string, const char*(s32 kind), frontend, DEFAULT(nullptr),                 \
    "the art name of a currency kind's picture")                                                   \
  X(validate_save_location, s32(s32 player, s32 type), saves, DEFAULT(-1),                         \
    "the card (0 or 1) the player's profile is saved to; any other number refuses")                \
  X(validate_tarv_save_location, s32(s32 player, s32 type), saves, DEFAULT(-1),                    \
    "the same for the adventure's saves")                                                          \
  X(cancel_pending_save, void(), saves, SKIP, "clears the word of a save waiting to be made")      \
  X(save_to_memcard_w_error, s32(s32 card, s32 type, const char* message), saves, DEFAULT(0),      \
    "writes the card's profile block, showing the errors; 1 when it was written")                  \
  X(scan_storage_for_code,                                                                         \
    s32(s32 player, const u8* code, const char* name, s32* card, s32* slot), saves, DEFAULT(1),    \
    "0 once the cards were searched for the player (card -1 when not found), 1 when none could "   \
    "be, another number for an error")                                                             \
  X(mark_profile_as_in_use, void(s32 card, s32 slot), saves, SKIP,                                 \
    "marks a card's profile slot as loaded by a player")                                           \
  X(fighter_weapon_objs, s32(rvpdata_plyr* record, rvobj* out[FIGHTER_WEAPON_HANDLES]), combat,  \
    DEFAULT(0), "the live weapon objects of the fighter's weapon handles, and their count")       \
  X(camera_get_screen_pos_from_world_pos, s32(const RVVECTOR* world, s32* x, s32* y), camera,      \
    DEFAULT(0), "the screen position of a world point; 0 when the camera does not see it")        \
  X(camera_exists, s32(), camera, DEFAULT(0), "1 while the camera object exists")                 \
  X(camera_skip_intro, void(), camera, SKIP, "ends the camera's intro path")                       \
  X(camera_request_midpoint, void(), camera, SKIP, "recomputes the fighters' midpoint")            \
  X(camera_adjust_position, void(), camera, SKIP, "one follow step of the fight camera, now")      \
  X(camera_restart, void(), camera, SKIP, "restarts the camera process")
// clang-format on
SERVICE_TABLE(gameutil_services, GAMEUTIL_SERVICES);
