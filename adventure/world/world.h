// world.h -- the adventure world around the hero: the grid of 60-unit ground tiles with their
// visible sets, streaming, exact clipping and collision lists; the world objects placed on tiles
// from the templates of the "OBJECTS" model (single or instanced) and reached by uid; the ambient
// sound beds; the hour tables that colour the lights, fog and sky; the sun and moon pictures; the
// weather. docs/adventure.md describes the module.
#pragma once

#include <cstddef>

#include "adventure/tarvel/tarvel.h"
#include "audio/game/game_sound.h"
#include "kernel/math/rv_math.h"
#include "platform/types.h"

struct rvobj;
struct rvsobj;
struct collision_obj;
struct collision_obj_list;

// ---- Tiles ------------------------------------------------------------------------------------
constexpr f32 TILE_SIZE = 60.0f;
constexpr f32 INTERIOR_X = 1000.0f;  // every position from here on is inside a building
constexpr f32 INTERIOR_CENTRE = INTERIOR_X + 30.0f;  // x and z of the interior tile's centre
constexpr char SHADOW_COLLISION_ITEM[] = "SHADOW_COL";
constexpr s32 TILE_GRID_DEFAULT = 5;
// The largest grid: its half width must stay short of the interior's x.
constexpr s32 TILE_GRID_MAX = 33;
constexpr s32 TILE_NEIGHBOURS = 25;
constexpr s32 TILE_SELF_BIT = 12;
// Exact clipping within one tile of the camera; collisions within a tile's diagonal (the square
// of 60 x sqrt(2) as single precision computes it, just under 7200).
constexpr f32 TILE_CLIP_D2 = 3600.0f;
constexpr f32 TILE_COLLISION_D2 = 7199.99755859375f;
constexpr u32 TILE_PATCH_ID_BIT = 0x800;
constexpr u32 TILE_PATCH_SOBJ_ID = 10;

struct tarvel_obj;

struct tarvel_tile {
  s32 index;
  s32 shown;
  f32 centre[3];
  rvsobj* patch;        // the ground patch in the tiles model, or null
  tarvel_obj* objects;  // the tile's world objects, linked through their next_on_tile
  u32 visible_set;      // bit 5i + j: row offset i - 2, column offset j - 2
  u32 collision_item;   // art id of "TILE%i", 0 when absent
  collision_obj_list* collisions;
  collision_obj_list* obstacles;  // the shadow-exclusion boxes filed under the tile
  s32 collisions_generated;
  s32 in_shadow_lists;
};

// Script commands of the tile set-up function. A grid of non-positive or oversized counts is
// refused with a report; a tile number outside the grid is ignored.
void set_tile_grid_size(s32 columns, s32 rows);
// The interior tile (the record past the grid): its index, its centre (1030, 0, 1030), no patch,
// no objects, and a visible set of itself alone. Nothing before a grid is declared.
void init_interior_tile();
// The shadow-exclusion boxes of the region art's "SHADOW_COL" item: every tile gets an obstacle
// list, each box is filed on the list of the tile that holds its centre, and the hero's shadow
// starts at full strength. 0, and nothing done, when the region art has no such item.
s32 load_tarvel_shadow_collisions();
void set_tile_visibility(s32 n, u32 visible_set);
rvsobj* get_tile_sobj_by_id(s32 id);
rvobj* get_tarvel_tile_objects_obj();

s32 get_tile_from_position(const f32 pos[3]);
tarvel_tile* get_nth_tile_struct(s32 n);
u32 get_visible_tile_set(s32 n);
// The neighbour k (0..24) of tile `current`, or -1 when there is none.
s32 tile_neighbour(s32 current, s32 k);
s32 insert_collision_on_proper_tile_list(collision_obj* box);

void update_tile_grid();
// One pass with the hero and the camera at the given places (null hero: no hero).
void update_tile_grid_at(const RVVECTOR* hero, const RVVECTOR* camera);
void update_visible_tiles();
void hide_currently_visible_tiles();
void tarvel_update_true_clipped_tiles();
void tarvel_update_true_clipped_tiles_at(const RVVECTOR* camera);
void unhide_tile(tarvel_tile* tile);
void hide_tile(tarvel_tile* tile);
void generate_collisions_for_tile_and_tile_objects(tarvel_tile* tile);
void remove_collisions_from_tile_and_tile_objects(tarvel_tile* tile);
void hide_tile_objects(tarvel_tile* tile);
// An object's collision objects made from its collision item at a place and turn (flagged as the
// world's), and destroyed.
void generate_tarvel_object_collisions(tarvel_obj* object, const RVVECTOR* at,
                                       const RVVECTOR* angles);
void destroy_tarvel_object_collisions(tarvel_obj* object);
void initialize_tile_patch_sobj(rvsobj* sobj);
// The region set-up's tile step: the tiles section and model, the tile set-up function, the
// first streaming pass, the effect banks.
void load_tarvel_tiles();
// The world's records freed at a region's set-up; the engine objects they named (patches,
// collision lists, models) died with the previous mode's memory and are only forgotten.
void tarvel_world_reset();

// ---- World objects ------------------------------------------------------------------------------
constexpr s32 LOCATOR_ID = 1000;

struct pebble;
// The render data of an instanced template: a matrix per slot, the used count, back pointers. The
// matrices live in the block of the piece's debris record, which draws the piece once for each
// used slot; a batch made without a piece keeps them on its own and draws nothing.
struct instance_batch {
  s32 capacity;
  s32 count;
  RVMATRIX* matrices;
  tarvel_sobj_info** back;
  pebble* record;  // null without a piece
};

struct tarvel_template {
  s32 id;
  s32 state_row;          // -1 none
  instance_batch* batch;  // null for a single template
  rvsobj* sobj;           // null for a locator
  s32 parked;
  f32 offset[3];
  u32 collision_item;
  tarvel_template* next;
};

// A row of the tile-object table.
struct tile_object_row {
  s32 id;
  s32 capacity;
  addr32<const char> collision_item;  // "0" for none
};
static_assert(sizeof(tile_object_row) == 12);

// Declares the templates of `rows` rows (the script command passes its table).
void load_tile_objects_rows(const tile_object_row* rows, s32 count);
void load_tile_objects(s32 table);
// Templates made without a model, for tests and tools: a locator (id >= 1000), a single template
// (capacity 1) or an instanced one.
tarvel_template* add_tarvel_template(s32 id, s32 capacity, rvsobj* sobj);
tarvel_template* find_tarvel_template(s32 id);
void add_object_to_tile(s32 tile, s32 id, s32 uid, f32 x, f32 y, f32 z, f32 angle);
tarvel_obj* find_tarvel_object_struct_by_uid(s32 uid);
void show_tarvel_object(tarvel_obj* object);
void hide_tarvel_object(tarvel_obj* object);
void hide_tarvel_object_by_uid(s32 uid);
void unhide_tarvel_object_by_uid(s32 uid);
// 1 while the object's pieces are drawn (a batch slot or the single template's sub-object).
s32 is_tarvel_object_drawn(const tarvel_obj* object);
void attach_pfx_to_object_by_uid(s32 uid, const char* name, const f32 offset[3], s32 deferred);
// The region's effects are found by name among the effects of owner bits 4; their position is
// parameter 0x202.
constexpr s32 REGION_EFFECT_OWNER_BITS = 4;
constexpr s32 REGION_EFFECT_POSITION = 0x202;
// Restarts the next emitter of the named region effect at `at`; with `keep`, the emitter kept
// there is reset first and the new one stored. Nothing without the effect or a free emitter.
void restart_region_effect_at(const char* name, const f32 at[3], u32* keep);
// Starts the next emitter of the named effect at the object's position + offset; nothing without
// the object, the effect or a free emitter.
void attach_pfx_to_object(rvobj* obj, const char* name, const f32 offset[3]);
void attach_sound_to_object_by_uid(s32 uid, s32 sound, s32 mode, s32 enabled, f32 distance_a,
                                   f32 distance_b);
void enable_attached_sound_by_uid(s32 uid, s32 enabled);
void attach_wiff_to_tarvel_object_by_uid(s32 uid, const char* name, f32 frame_rate);
void set_tarvel_object_render_order_priority_by_uid(s32 uid, s32 priority);
void disable_tarvel_object_zwrite_by_uid(s32 uid);
void set_tarvel_object_face_y_by_uid(s32 uid);
// Rebuilds the drawing matrix of a piece from its position and rotation when it is drawn (its
// batch slot's matrix, or the single template's sub-object).
void update_tarvel_sobj_info_matrix(tarvel_sobj_info* info);
// The first piece's position of the object carrying uid; 0 when none does.
s32 find_tarvel_object_position(s32 uid, RVVECTOR* out);

// ---- Ambient sound ----------------------------------------------------------------------------
constexpr s32 PID_CROSS_FADE_AMBIENT = 0x8226;
constexpr s32 PID_FADE_AMBIENT = 0x822B;
constexpr s32 AMBIENT_ONE_SHOT_BASE = 300;
constexpr s32 AMBIENT_ONE_SHOT_SPREAD = 900;

struct ambient_fade_data {
  f32 day_step, night_step;
  f32 day_volume, night_volume;
  s32 countdown;
};

void start_tarvel_ambient_sounds();
void stop_tarvel_ambient_sounds();
// One tick of the cross-fade over the mode record's beds.
void cross_fade_ambient_step(ambient_fade_data* data);
f32 p_cross_fade_ambient_sounds();
f32 p_fade_ambient_sounds();
// Restarts the ambient fade (pid 0x822B): the beds' volume from `from` toward `to` by `step` a
// tick.
rvproc* fade_tarvel_ambient_sounds(f32 step, f32 from, f32 to);
// The beds' handles (day, night, region) kept by the world.
extern hsl_sound_handle ambient_beds[3];

// ---- Time of day, sky and weather --------------------------------------------------------------
struct hour_row {
  s32 hour;
  f32 extra;
  f32 rgba[4];
};
static_assert(sizeof(hour_row) == 24);

struct hour_value {
  f32 extra;
  f32 rgba[4];
};
// The rows around h interpolated (across midnight when h lies past the last row or before the
// first); a zero span gives the previous row's value. Returns the next row's index.
s32 interpolate_hour_table(const hour_row* rows, s32 count, f32 h, hour_value* out);

constexpr s32 PID_ADJUST_SKY = 0x5009;
constexpr s32 ADJUST_SKY_PRIORITY = 40;
constexpr s32 PID_WEATHER = 0x8237;
constexpr s32 WEATHER_FADE_TICKS = 300;
constexpr f32 WEATHER_LIGHT_FACTOR = 0.75f;
constexpr s32 RAIN_SOUND = 5516;
constexpr s32 SKY_SUN = 40, SKY_MOON = 30, SKY_CLOUDS = 20, SKY_LAYER = 10, SKY_WEATHER = 60;
// Texture scroll speeds per tick of the cloud layer (u, v) and the sky layer (u).
constexpr f32 SKY_CLOUDS_SCROLL_U = 0.0005f, SKY_CLOUDS_SCROLL_V = -0.001f;
constexpr f32 SKY_LAYER_SCROLL_U = 0.001f;

enum : s32 { WEATHER_NONE = 0, WEATHER_RAIN = 1, WEATHER_SNOW = 2, WEATHER_ENDING = -1 };

// The colour a light or the sky takes at hour h from a table: weather-dimmed and clamped to 0..1.
void light_colour_for_hour(const hour_row* rows, s32 count, f32 h, f32 factor, f32 out[4]);

// Where the sun or the moon sits for the sun angle a and the hour of day: which picture, its
// place and angles, and its alpha (0 hides it).
struct sky_body {
  s32 sobj_id;  // SKY_SUN or SKY_MOON
  RVVECTOR position;
  RVVECTOR angles;
  f32 alpha;  // 0..255
};
sky_body sun_moon_for(f32 angle, f32 hour_of_day);
void update_sun_moon_position(f32 angle);
void load_sky();

struct weather_state {
  s32 type;
  s32 start_function, stop_function;
  tarvel_time end_time;
  s32 on;
  f32 fade_ticks;  // game-speed ticks into the current fade; -1 between fades
  hsl_sound_handle rain;
};
extern weather_state tarvel_weather;
void set_tarvel_weather(s32 type, s32 start_function, s32 stop_function);
// Runs a function of the region script (the weather's start and stop functions); tests replace it.
extern void (*weather_script_runner)(s32 fn);
// One tick of the weather; fades advance by the game speed.
void weather_step();
f32 p_weather();
void pause_weather_effects();
void resume_weather_effects();

// The three lights' colours and the sky's for the current hour of day (the region's tables);
// the tracking processes call these every tick.
f32 p_adjust_sky();
f32 p_adjust_ambient_light();
f32 p_adjust_sky_ambient_light();
f32 p_adjust_directional_light();
// The three lights' default definitions, in the mode record's order (TARVEL_LIGHT_*): the sun
// (directional, carrier light flags 3, black, turned 0.6 about x), the sky ambient (flags 8,
// white) and the world ambient (flags 2, (0.06, 0.06, 0.075)), each with its tracking process.
const light_def* tarvel_default_light_defs();
// The region's three lights, made from the mode record's definitions with their tracking
// processes: the sun and the world ambient on the background list, the sky ambient on the
// special list.
void load_tarvel_lights();
// The sun light's heading for the hour of day; from 19:00 to 05:00 it is turned by pi (the moon).
f32 sun_light_heading(f32 hour_of_day);
// The follow camera swung toward the hero's facing.
void correct_camera_angle(rvhdr* hero, s32 full);
// The camera heading after one swing toward the facing angle (normalised).
f32 corrected_camera_heading(f32 camera, f32 facing, s32 full);

// The world's entries in the adventure core's service table.
void tarvel_world_install();

// Lets tiles be declared without a tiles model (tests and tools that have no art).
void tarvel_world_allow_tiles_without_art(bool on);
