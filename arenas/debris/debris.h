// debris.h -- loose scenery that arena scripts fling about: debris sets (one sub-object drawn
// once per pebble, animated by a path, burst or manual monitor), launched sub-objects and chunks
// flown under gravity until they land or cross a plane, the cloudspire fence's pieces, the
// scene-object controller that bobs, drifts, drops and removes groups of sub-objects, and ropes
// of three spring-mass segments written into a model's bones.
//
// Every operation checks what the script passes: a set number outside 0 to 19 or without render
// data, a pebble or count outside the set, a preload slot outside 0 to 14 or a pad index outside
// 0 to 8 (0xFF for none, 0xF0 for the impact vector where an operation allows them) does nothing
// and answers 0 (reported once in debug builds).
#pragma once

#include <cstddef>

#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/services.h"

struct pebble;
struct rvobj;
struct rvsobj;
struct rvbone;

// ---- Debris sets -------------------------------------------------------------------------------

constexpr s32 PEBBLE_SETS = 20;
constexpr s32 PID_PEBBLE_MONITOR = 0xC014;
constexpr s32 PEBBLE_MONITOR_PRIORITY = 46;
// Model number that names the background object instead of a preloaded model.
constexpr u32 PEBBLE_BGND_MODEL = 0xDDDDEEEE;
// Passed as a value (compared by its bits): keep the current one. The behaviour commands and the
// burst value command each have their own.
constexpr u32 PEBBLE_KEEP_BEHAVIOR_BITS = 0x4907BDFA;  // 555999.625
constexpr u32 PEBBLE_KEEP_VALUE_BITS = 0x4907A4FA;     // 555599.625
constexpr f32 PEBBLE_RADIANS_TO_DEGREES = 57.2957763671875f;

enum : u32 { PEBBLE_PATH = 0, PEBBLE_BURST = 1, PEBBLE_MANUAL = 2 };

// Pebble states; any value not listed is a flight state.
enum : u32 {
  PEBBLE_HIDDEN = 0,
  PEBBLE_AT_REST = 1,
  PEBBLE_FLYING = 2,
  PEBBLE_WAITING = 3,  // for its launch timer
  PEBBLE_POSED = 4,
  PEBBLE_FLOATING = 5,
  PEBBLE_TIMED = 6,
  PEBBLE_BOUNCING = 7,
  PEBBLE_SETTLING = 8,
  PEBBLE_SPINNING = 9,
  PEBBLE_PARK_ONCE = 10,
  PEBBLE_POSE_ONCE = 12,
  PEBBLE_TURNING = 13,  // to the target angles (path), settling to rest (burst)
};

// One pebble's record, the user data of the render data (112 bytes each, in pebble order).
// Distances are world units, angles degrees, rates per 60 Hz tick.
struct pebble_info {
  RVVECTOR pos;
  RVVECTOR ang;  // the matrix applies x, then z, then y
  RVVECTOR target_ang;
  RVVECTOR scale;
  RVVECTOR vel;
  RVVECTOR ang_vel;
  f32 spread_x;     // burst bounces: random share of the x velocity added
  f32 restitution;  // burst bounces: share of the vertical speed kept
  f32 spread_z;
  s32 bounces;
  u32 end_behavior;  // the state taken when a flight comes to rest
  u32 state;         // PEBBLE_*
  u32 behavior_timer;
  u32 launch_timer;
  f32 gravity;  // manual monitor only
  s32 script_fn;
};
static_assert(sizeof(pebble_info) == 112);
static_assert(offsetof(pebble_info, spread_x) == 72 && offsetof(pebble_info, state) == 92);
static_assert(offsetof(pebble_info, script_fn) == 108);

// A monitor's payload.
struct pebble_monitor_data {
  rvhdr hdr;
  addr32<pebble> render;
  addr32<rvsobj> sobj;
  u32 count;
  u32 kind;  // PEBBLE_PATH ...
};
static_assert(sizeof(pebble_monitor_data) == 24);

// The set table; entries are cleared with the arena. A monitor entry is empty once its monitor
// ended.
extern pebble* g_pebbles[PEBBLE_SETS];
extern item g_pebbles_pdata[PEBBLE_SETS];
extern pebble_info* g_current_pebble;

pebble_info* bgnd_create_pebbles_with_sobj(rvsobj* sobj, s32 n, u32 kind, s32 count);
pebble_info* bgnd_create_pebbles(u32 model, s32 sobj_id, s32 n, u32 kind, s32 count);
pebble* zov_create_pebbles_with_sobj(rvsobj* sobj, s32 count);
pebble_monitor_data* zov_create_pebble_monitor_proc(rvsobj* sobj, pebble* render, u32 kind,
                                                    s32 count);
void zov_set_pebble_pos(pebble* render, s32 m, const RVVECTOR* pos);
pebble_info* get_general_pebble_data(pebble* render);
pebble* get_sobj_pebble_obj(rvsobj* sobj);
// Pebble m's matrix rebuilt from its record (rotation x, z, y, then scale, then position).
void pebble_rebuild_matrix(pebble* render, s32 m);

void pebble_set_pos(s32 n, s32 m, const RVVECTOR* v);
void pebble_set_ang(s32 n, s32 m, const RVVECTOR* v);
void pebble_set_scale(s32 n, s32 m, const RVVECTOR* v);
void pebble_set_vel(s32 n, s32 m, const RVVECTOR* v);
void pebble_set_ang_vel(s32 n, s32 m, const RVVECTOR* v);  // radians a tick into degrees
void pebble_get_pos(s32 n, s32 m, RVVECTOR* out);
void pebble_setup_bounce_props(s32 n, s32 m, const RVVECTOR* v, s32 bounces);
void pebble_hide_me(s32 n, s32 m);
void pebble_unhide_me(s32 n, s32 m);

void bgnd_init_pebbles(s32 n, s32 first, s32 end);
void bgnd_pebble_rand_scale(s32 n, f32 base, f32 range);
void bgnd_pebble_gravity(s32 n, f32 g);
void bgnd_hide_pebbles(s32 n);
void bgnd_unhide_pebbles(s32 n);
void pebble_turn_culling_off(s32 n);
void pebble_turn_culling_on(s32 n);

// Bursts of pebbles first to end - 1; a null centre lifts each pebble from where it is.
void bgnd_pebble_burst_at(s32 n, const RVVECTOR* centre, s32 first, s32 end);
void bgnd_pebble_burst_at_pos(s32 n, s32 first, s32 end, f32 x, f32 y, f32 z);
void bgnd_pebble_burst_at_pebble_pos(s32 n, s32 first, s32 end);
void bgnd_pebble_burst_at_chunk_pos(s32 n, s32 first, s32 end);
void bgnd_pebble_burst_set_end_state(s32 n, s32 first, s32 end, u32 state);
// Kinds: 0 position, 1 velocity, 2 angular velocity, 3 bounce properties, 4 angles.
void bgnd_pebble_burst_set_value(s32 n, s32 first, s32 end, s32 kind, f32 bx, f32 by, f32 bz,
                                 f32 rx, f32 ry, f32 rz);
void bgnd_pebble_burst_set_value_min_max(s32 n, s32 first, s32 end, s32 kind, f32 min, f32 max);

void bgnd_pebble_set_current_pebble(s32 n, s32 m);
// Fields 0-2 velocity, 3-5 angular velocity, 6-8 angles, 9-11 position, 12-14 scale, 15 state.
f32 bgnd_pebble_fetch_current_info(s32 field);
void bgnd_pebble_set_current_info(s32 field, f32 value);
void bgnd_pebble_change_current_end_behavior(u32 state);
void bgnd_pebble_change_current_behavior(f32 vx, f32 vy, f32 vz, f32 avx, f32 avy, f32 avz,
                                         s32 ticks, s32 script_fn);
void bgnd_pebble_change_current_behavior_to_bounce(f32 vx, f32 vy, f32 vz, f32 avx, f32 avy,
                                                   f32 avz, s32 ticks, s32 script_fn);

void bgnd_pebble_launch_at_time(s32 n, s32 m, f32 px, f32 py, f32 pz, f32 sx, f32 sy, f32 sz,
                                f32 ax, f32 ay, f32 az, s32 ticks, s32 script_fn);
void bgnd_pebble_simple_launch_at_time(s32 n, s32 m, s32 ticks, s32 script_fn);
// Script ticks of 60 Hz at the game speed: truncate(ticks x inverse_game_speed), at least 1.
u32 pebble_ticks(s32 ticks);

rvsobj* bgnd_fetch_sobj(u32 model, s32 sobj_id);
rvobj* bgnd_fetch_obj(s32 slot);
void bgnd_set_material_color(u32 model, s32 sobj_id, s32 r, s32 g, s32 b, s32 a);

f32 p_pebble_path_monitor();
f32 p_pebble_burst_monitor();
f32 p_pebble_manual_monitor();

// ---- Cloudspire fence debris -------------------------------------------------------------------

void cloudspire_arrange_fence_pebbles_around_pos(s32 n, s32 count, const RVVECTOR* centre);
void cloudspire_set_fence_pebble_vel(s32 n, s32 count, f32 vx, f32 vy, f32 vz);

// ---- Launched sub-objects and chunks -----------------------------------------------------------

constexpr s32 PID_SOBJ_LAUNCH_MONITOR = 0xC019;
constexpr s32 PID_CHUNK_LAUNCH_MONITOR = 0xC018;
constexpr s32 LAUNCH_MONITOR_PRIORITY = 31;
constexpr s32 LAUNCH_SLOTS = 25;
constexpr u32 LAUNCH_PAD_NONE = 0xFF;
constexpr u32 LAUNCH_PAD_IMPACT = 0xF0;
constexpr s32 CHUNK_SOUND_A = 146, CHUNK_SOUND_B = 147;
constexpr const char* CHUNK_EXPLOSION_FX = "brick_piece_explosion";

struct launch_slot;
// A plane test: 1 when the sub-object has crossed the plane.
typedef s32 launch_plane_test(launch_slot* slot, u32 argument);

// One watched sub-object, 13 words.
struct launch_slot {
  addr32<rvsobj> sobj;
  f32 gravity;       // added to the vertical velocity every tick, scaled by game_speed
  u32 landing_kind;  // chunks: 0 explode, 1 stop watching
  u32 value_a, value_b;
  f32 ground_at_launch;  // a new ground height means the level was swapped
  u32 active;
  u32 collision_on;
  s32 collision_fn;
  codeaddr32<launch_plane_test> collision_test;
  u32 argument;  // the distance test's squared distance
  u32 kill_on;
  codeaddr32<launch_plane_test> kill_test;
};
static_assert(sizeof(launch_slot) == 52);
struct launch_monitor_data {
  rvhdr hdr;
  launch_slot slot[LAUNCH_SLOTS];
};
static_assert(sizeof(launch_monitor_data) == 1308);

extern launch_monitor_data* g_sobj_launch_monitor_pdata;
extern launch_slot* g_active_launched_sobj_pdata;
extern launch_slot* g_launched_sobj_crossing_plane_pdata;
extern launch_monitor_data* g_chunk_launch_monitor_pdata;

s32 launch_sobj_watch_y_ground_plane(launch_slot* slot, u32 argument);
s32 launch_sobj_watch_dist_from_orgin(launch_slot* slot, u32 argument);
s32 launch_sobj_watch_y_far_down(launch_slot* slot, u32 argument);

void start_sobj_launch_monitor();
void start_chunk_launch_monitor();
void bgnd_launch_sobj(u32 model, s32 sobj_id, u32 pos_pad, u32 vel_pad, u32 angvel_pad, u32 ang_pad,
                      f32 gravity, u32 scale_pad);
void bgnd_set_collision_plane_for_launched_sobj(u32 kind, s32 script_fn, u32 argument);
void bgnd_set_kill_plane_for_launched_sobj(u32 kind);
void bgnd_kill_all_launched_sobjs();
void bgnd_set_launch_velocity_based_on_sobj_pos(u32 pad, s32 sobj_a, s32 sobj_b, f32 horizontal,
                                                f32 vertical);
void bgnd_set_sobj_launch_params_exact(u32 vel_pad, u32 angvel_pad, f32 speed, f32 avx, f32 avy,
                                       f32 avz, f32 vy, f32 yaw);
void bgnd_set_sobj_launch_params(u32 vel_pad, u32 angvel_pad, u32 src_pad, f32 speed, f32 av_scale,
                                 f32 rx, f32 ry, f32 rz, f32 vy, f32 yaw);
f32 bgnd_launch_chunk(rvsobj* sobj, const RVVECTOR* pos, const RVVECTOR* vel,
                      const RVVECTOR* angvel, const RVVECTOR* ang, u32 landing_kind,
                      const RVVECTOR* scale, u32 value_a, u32 value_b, f32 gravity);
void bgnd_chunk_explosion_match_velocity_with_params(f32 vel_scale, f32 vy_base, f32 vy_range,
                                                     const char* model_name, s32 count, s32 a,
                                                     s32 b, s32 c);
f32 p_bgnd_launch_sobj_monitor();
f32 p_bgnd_launch_chunk_monitor();

// ---- Scene-object controllers ------------------------------------------------------------------

constexpr s32 PID_SOBJ_CTRL = 0xB007;
constexpr s32 SOBJ_CTRL_PRIORITY = 31;
constexpr f32 SOBJ_CTRL_TICK = 0.016666668f;  // a tick of 60 Hz in seconds
constexpr u32 CTRL_INTERPOLATE_A = 0x01;
constexpr u32 CTRL_PHASE_DISTANCE = 0x04;
constexpr u32 CTRL_PHASE_X = 0x08;
constexpr u32 CTRL_PHASE_HEADING = 0x20;

struct ctrl_record;
typedef void ctrl_update(ctrl_record* record, s32 slot);

struct ctrl_motion {
  s32 delay;
  s32 slot_index;
  s32 duration;  // -1: endless
  s32 remaining;
  codeaddr32<ctrl_update> update;  // null: idle
  u32 mode;                        // CTRL_*
  f32 a_start, a_end, a_current;
  f32 b_start, b_end, b_current;
  f32 phase_base, phase_range;
  f32 accel;
  f32 prev_offset;
  f32 spare;
  RVVECTOR vel;
};
static_assert(sizeof(ctrl_motion) == 80);
struct ctrl_record {
  rvhdr hdr;
  RVVECTOR start_pos;
  addr32<rvsobj> sobj;
  f32 start_dist;
  s32 group;
  s32 countdown;  // -1: none
  s32 next_slot;
  ctrl_motion slot[2];
};

// The controller is remembered in sobj_ctrl_proc_item (fight/game/game_info.h), emptied between
// modes.
extern s32 g_ticks_delay;
extern s32 g_delay_rnd;

void start_sobj_ctrl_proc();
void destroy_sobj_ctrl_proc();
void rvh_set_update_delay(s32 base, s32 range);
void bgnd_insert_obj_ctrl_section(s32 sobj_id, s32 group);
void bgnd_obj_insert_obj_ctrl_section(s32 slot, s32 group);
void insert_obj_ctrl_section(rvsobj* sobj, s32 group);
void rvh_removehide_by_group(s32 group, s32 ticks);
void rvh_shadow_scale(s32 group, s32 duration, f32 start, f32 end);
void rvh_blend_start_update_by_group(s32 group, s32 duration);
void rvh_gravity_update_by_group(s32 group, s32 duration, f32 vx, f32 vy, f32 vz, f32 accel);
void rvh_away_vel_update_by_group(s32 group, s32 duration, f32 speed_start, f32 speed_end,
                                  f32 jitter);
void rvh_set_sin_update_by_group(s32 group, s32 duration, u32 mode, u32 extra, f32 amp_start,
                                 f32 amp_end, f32 freq_start, f32 freq_end, f32 phase_base,
                                 f32 phase_range);
void rvh_set_rotate_update_by_group(s32 group, s32 duration, f32 x, f32 y, f32 z, s32 flag);
f32 p_obj_ctrl();
void update_func_shadow_scale(ctrl_record* record, s32 slot);
void update_func_blend_start(ctrl_record* record, s32 slot);
void update_func_awayxz(ctrl_record* record, s32 slot);
void update_func_fall(ctrl_record* record, s32 slot);
void update_func_sin(ctrl_record* record, s32 slot);

// ---- Ropes -------------------------------------------------------------------------------------

constexpr s32 PID_ROPE = 0xB003;
constexpr s32 ROPE_PRIORITY = 22;
constexpr s32 ROPE_SEGMENTS_MAX = 4;
constexpr f32 ROPE_STRETCH_DAMPING = 0.975f;
constexpr f32 ROPE_GRAVITY_FACTOR = 0.75f;
enum : s32 { ROPE_ANCHOR = 1, ROPE_FREE = 2, ROPE_PINNED = 3 };

struct rope_info_row {
  s32 tag, mode;
  f32 slack, spring, mass, damping;
};
constexpr s32 n_rope_info = 3;
extern const rope_info_row g_rope_info[n_rope_info];
extern const s32 rope_bones[n_rope_info + 1];

struct rope_segment {
  RVVECTOR vel;
  RVVECTOR offset;  // from the parent bone, in the object's space
  RVVECTOR force;   // the spring's, acting on the next tick
  f32 rest_length;
  f32 gravity_factor;
  f32 mass, damping, spring;
  s32 mode;   // ROPE_*
  f32 slack;  // negative: no stretch limit
  s32 tag;
  addr32<rvbone> bone;
};
static_assert(sizeof(rope_segment) == 72);
struct rope_record {
  rvhdr hdr;
  addr32<rvobj> obj;
  s32 count;
  rope_segment seg[ROPE_SEGMENTS_MAX];
  f32 stretch_damping;
  addr32<rvobj> attach_obj;
  s32 attach_bone;
  u32 spare[25];
};
static_assert(sizeof(rope_record) == 416);

// The rope process is remembered in rope_proc_item (fight/game/game_info.h), emptied between modes.

void start_rope_proc();
void bgnd_preload_obj_attach_rope(s32 slot);
void bgnd_attach_rope_to_bgnd_obj(s32 rope_slot, s32 target_slot, s32 bone);
void bgnd_detach_rope(s32 slot);
void bgnd_rope_adjust_length(s32 slot, s32 mode, f32 length);
// The rope record of the model in the slot, or null.
rope_record* bgnd_find_rope(s32 slot);
void rope_controller_init(rope_record* record, rvobj* obj);
void rope_controller_update(rope_record* record);
f32 p_rope();

// Registers the module's forgetting of its globals with the arena teardown and fills the board
// game's debris entries.
void debris_install();
// Forgets the set table, the current pebble, the launch globals and the controller's and ropes'
// process items (also the teardown's entry).
void forget_debris();
