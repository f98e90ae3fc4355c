// setpieces.h -- the hard-coded set pieces of single arenas: the explosion of a fighter into his
// fifteen limbs blown along a direction and cutting a fighter in half; the grinder arena (its two
// levels, set-piece models, the blood fall, the grinder finisher and the flying body parts).
#pragma once

#include "audio/hsl/hsl.h"
#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_struct.h"
#include "kernel/proc/services.h"

struct rvproc;
struct rvobj;
struct rvsobj;
struct pebble;
struct rvpdata_plyr;
struct plyr_info_struct;

constexpr s32 PID_PLAYER_BODY_EXPLODE = 0x2097;
constexpr s32 PRIORITY_SETPIECE = 31;

// The explosion's process data: the fighter, the direction and the speed.
struct body_explode_data {
  rvhdr hdr;
  addr32<plyr_info_struct> info;
  RVVECTOR direction;
  f32 speed;
};

// Starts the explosion (it runs once, on the process's first turn); nothing when the process
// cannot be made.
void player_body_explode(plyr_info_struct* info, const RVVECTOR* direction, f32 speed);
// Cuts every limb not yet cut, shows the wounds, stills the body's animation, then throws each
// limb along the direction at the speed (plus up to 0.05 at random in x and z), tumbling, with
// gravity -0.003.
f32 p_player_body_explode();
// Cuts the fighter's torso off and returns it moving freely; null when it is already cut or the
// cut fails (nothing changes then).
rvobj* cut_player_in_half(rvobj* fighter);

// ---- The island arena's statue and the cloudspire arena's scream -------------------------------
constexpr s32 PID_STATUE_MONITOR = 0x2095;
// The statue monitor's data: the stop thresholds of velocity and angular velocity, the bounce, the
// fall step (also its gravity a tick), the floor offset, the landing call and the object.
struct statue_monitor_data {
  rvhdr hdr;
  RVVECTOR stop_vel;
  RVVECTOR stop_ang_vel;
  f32 restitution;
  f32 step;
  f32 floor_offset;
  codeaddr32<void(rvsobj*)> landing;
  item obj;
};
// Starts the monitor over the statue's pieces; nothing for a null object.
void do_duskmere_statue_explosion(rvobj* obj);
// Each tick: every piece (sub-object with a non-zero id) falls, bounces on the floor + 0.15 and
// stops below the thresholds; a piece that reaches the floor lands. Ends once all rest.
f32 p_monitor_objs_sobjs();
// A landed piece is hidden and stopped; pieces 1 to 6 burst into their rock and dust effects.
void p_statue_xpd_callback(rvsobj* piece);
// The current fighter's scream (voice 70); the argument is not read.
void cloudspire_make_scream_sound(s32 unused);

// ---- The cloudspire arena's explosion -----------------------------------------------------------
constexpr s32 PID_XPD_OBJ_MONITOR = 0x208E, PID_CLOUDSPIRE_BODYSPLAT = 0x208F;
constexpr s32 PID_CAM_BOUNCE_MONITOR = 0x2092;
constexpr s32 XPD_MONITOR_TICKS = 120;

// The head-at-the-lens monitor's data: the head, its gravity, the distance from the lens that
// stops it, the factor of its rebound and its speed toward the lens; what it keeps while stuck.
struct cam_bounce_data {
  rvhdr hdr;
  item head;
  f32 gravity;
  f32 trigger;
  f32 rebound;
  f32 speed;
  s32 stuck;  // 1 once the head reached the lens
  RVVECTOR vel, ang_vel;
};

// The side's fighter (0 the first, else the second) explodes at the point, in the calling process,
// which sleeps about 140 ticks: every limb not yet cut is cut and thrown up and out from 0.35 above
// it, the head at the lens when there is a camera (the explosion then waits for its bounce), his
// face fully damaged until the end, splats on the screen, a growing pool and three bursts of meat.
void cloudspire_player_explode(s32 side, f32 x, f32 y, f32 z);
// The head flies at the lens; within `trigger` of the camera it sticks 4 ticks (sound 303), then
// bounces back about the camera's forward axis at `rebound` times its speed. Ends without the head
// or the camera.
void start_cam_bounce_monitor(rvobj* head, f32 gravity, f32 trigger, f32 rebound, f32 speed);
f32 p_cam_bounce_monitor();
// The limb monitor's data: the fighter whose limbs it watches, its tick and the sound countdown.
struct xpd_monitor_data {
  rvhdr hdr;
  addr32<plyr_info_struct> info;
  s32 tick;
  s32 countdown;
};
// Starts the limb monitor over the fighter's limbs; the process, or null.
rvproc* start_xpd_obj_monitor(plyr_info_struct* info);
// For 120 ticks: the side's limbs bounce on the floor + 0.35 at 0.45 and rest once slower than
// 0.004 in every direction; a splat sound every 0 to 29 ticks from tick 11 to 99.
f32 p_xpd_obj_monitor();
// The pool "BODYSPLAT" at the point, widening from 1.0 to 2.4 in steps of 0.2 a tick.
f32 p_cloudspire_bodysplat();

// ---- The grinder arena
// ---------------------------------------------------------------------------- Two levels: the
// upper floor with the grinding machine, and the lower floor beside a river of blood fed by a
// falling column. Three debris sets tumble down the column on the lower level; the grinder finisher
// throws the same sets (and two whole pieces) out of the machine.

constexpr s32 PID_GW_BLOOD_FALL = 0xA005;
constexpr s32 PRIORITY_GW_BLOOD_FALL = 46;
constexpr s32 PID_GW_BODY_PARTS = 0xA011;
constexpr s32 PRIORITY_GW_BODY_PARTS = 31;
// Sounds: the upper level's loop, the lower level's two loops.
constexpr s32 SND_GW_LEVEL_1 = 316, SND_GW_LEVEL_2A = 317, SND_GW_LEVEL_2B = 318;
// Models: A to C carry the three debris sets, D and E are thrown whole.
enum : s32 { GW_MODEL_A, GW_MODEL_B, GW_MODEL_C, GW_MODEL_D, GW_MODEL_E, GW_MODELS };
enum : s32 { GW_SET_1, GW_SET_2, GW_SET_3, GW_SETS };
constexpr s32 GW_SET_COPIES[GW_SETS] = {20, 10, 10};

// One copy of a set (the debris data's 64-byte user record). The grinder finisher uses the timer
// as a start delay and the spin rate, in phase 2, as a countdown.
struct gw_copy {
  RVVECTOR pos;
  RVVECTOR axis;
  RVVECTOR vel;
  RVVECTOR scale;
  f32 timer;  // ticks
  f32 angle;  // degrees
  f32 spin;   // degrees per tick
  s32 phase;
};
static_assert(sizeof(gw_copy) == 64);

// The arena's record: at most one, on the background object's clean-up list; every object is held
// weakly. Destroying it destroys the sets and models; the sounds play on.
struct marrowmill_pdata {
  rvhdr hdr;
  item model[GW_MODELS];
  item set[GW_SETS];  // pebble render data
  hsl_sound_handle level_1_loop;
  hsl_sound_handle level_2_loop_a;
  hsl_sound_handle level_2_loop_b;  // the grinder finisher's closing sound also lands here
};
static_assert(sizeof(marrowmill_pdata) == 8 + 19 * 4);
extern const rv_vtbl vtbl_marrowmill_pdata;
extern marrowmill_pdata* g_marrowmill_pdata;

// The blood fall's process data: the column's top, its fall acceleration, and the copies that
// spilled onto the fighting floor (never more than three).
struct gw_blood_fall_data {
  rvhdr hdr;
  RVVECTOR source;
  f32 accel;
  s32 spills;
};
// The body parts' process data: the victim and the start delay (ticks).
struct gw_body_parts_data {
  rvhdr hdr;
  addr32<rvpdata_plyr> victim;
  f32 delay;
};

// Loads each model whose item is not alive (light mask 4, on the foreground list, hidden); A to C
// get their sub-objects and their debris set. A model that does not load is skipped.
void gw_load_objs();
// The upper level: sub-object 40 shown and 30 hidden, the models hidden, the blood fall and the
// body parts ended, the record made (and the models loaded) on the first call, the lower level's
// loops stopped and the upper level's loop started unless it plays.
void bgnd_gw_level_1();
// The lower level: 40 hidden and 30 shown, the gears spinning, a blood fall started (with the
// record and sub-object 6), the upper loop stopped, the two lower loops started unless they play,
// models A to C shown.
void bgnd_gw_level_2();
// Clear colour, fog, and sub-object 9 hidden.
void bgnd_start_gw_fx();
void bgnd_clean_marrowmill();  // nothing to clean
// Models A to C shown or hidden (the adventure mode's lower level).
void gw_lower_level_pebble_unhide();
void gw_lower_level_pebble_hide();
void destroy_marrowmill_pdata(marrowmill_pdata* record);
void vdestroy_marrowmill_pdata(rvhdr* record);
// The blood fall: copies placed in the column, and the process that keeps them falling, floating
// down the river and, now and then, spilling onto the floor.
void gw_init_bottom_floor_blood_fall_pebbles(gw_blood_fall_data* data);
void gw_update_blood_fall_pebbles(gw_blood_fall_data* data, pebble* set);
f32 p_gw_bottom_floor_blood_fall();

// The grinder finisher: reaction 229, in the victim's fighter process. Carries him into the
// rollers, crushes him twice, scatters the pieces, drains his life and ends the match through the
// arena finisher's hooks (kind 24); ends in j_exit.
constexpr s32 GW_FINISHER_KIND = 24;
f32 p_gw_throw_plyr_in_grinder();
// The grinder's target: midway between the rollers (sub-objects 1 and 2) in x and z, at roller
// 1's height. False without the background object or a roller.
bool gw_grinder_target(RVVECTOR* out);
// Throws the pieces from the victim object's position and starts the body-parts process; nothing
// when the process cannot be made or the victim has no object.
void gw_start_endstrike_body_parts(rvpdata_plyr* victim);
f32 p_gw_endstrike_body_parts();
void gw_update_endstrike_body_part(rvobj* piece);

// ---- The crumbling-cliff and shadow watchers --------------------------------------------------
// The cliff watcher counts down between the cliff's falls while the fight is live and runs the
// arena script's routines: 41 in a process of its own on the expiry that fires a fall, 37 at once
// on the others. The arena script keeps its stage bookkeeping in the cliff data block, which it
// reads and writes by byte offset through the address get_cliff_data answers.

constexpr s32 PID_CLIFF_WATCHER = 0xB010;
constexpr s32 PID_CLIFF_FALL = 0xB008;  // routine 41's process
constexpr s32 PID_SHADOW_WATCHER = 0xB00C;
constexpr s32 PRIORITY_WATCHER = 31;
constexpr f32 CLIFF_PERIOD = 300.0f;  // frames between expiries
constexpr s32 CLIFF_STAGE_LIMIT = 5;  // at this stage or above the watcher idles
constexpr s32 CLIFF_EXPIRY_LIMIT = 2;
constexpr s32 CLIFF_ROUTINE_FALL = 41, CLIFF_ROUTINE_TICK = 37;
constexpr s32 CLIFF_ARENA_ROW = 6;  // the only arena whose hits the cliff can stop hurting

struct cliff_data {
  f32 countdown;        // frames to the next expiry
  s32 stage;            // the arena script's stage of the cliff
  s32 expiries;         // countdowns run out since the last fall
  s32 script_word;      // the arena script's
  s32 fired_stage;      // the stage at which the last fall fired; 0 before the first
  u32 fire_time;        // exec_tick_ctr when the last fall fired
  s32 script_words[5];  // the arena script's
};
static_assert(sizeof(cliff_data) == 44);
static_assert(offsetof(cliff_data, stage) == 4 && offsetof(cliff_data, expiries) == 8 &&
              offsetof(cliff_data, fired_stage) == 16 && offsetof(cliff_data, fire_time) == 20 &&
              offsetof(cliff_data, script_words) == 24);
struct cliff_watcher_data {
  rvhdr hdr;
  s32 round;  // the arena script's; -1 at the start
  cliff_data cliff;
};

// Starts the watcher with the countdown, unless one runs (then nothing changes).
void start_cliff_watcher(f32 countdown);
void set_cliff_watcher_round(s32 round);  // nothing without a watcher
s32 get_cliff_watcher_round();            // 0 without a watcher
void clear_cliff_data();                  // nothing without a watcher
cliff_data* get_cliff_data();             // null without a watcher
u32 get_exec_tick_ctr();
// 1 while a fall may come: controllers on, the round live and not over, the match not decided,
// neither life exactly 0, death traps on.
s32 can_crumbledrop_fall();
// 1 (the hit does no damage) in the cliff arena once a fall has fired; else 0. Neither argument
// is read.
s32 check_damage_valid_yq(s32 side, f32 damage);
f32 p_watch_cliffs();
// The shadow light tilts from pi/4 (fighters at depth 0 or less) to pi/2 (4.5 or more).
void start_shadow_watcher();
f32 p_watch_shadow();
f32 shadow_watch_angle(f32 z1, f32 z2);

// ---- The mine lift and the pendulum-rope actor -------------------------------------------------
// The quarry's lowering mine lift throws the current fighter onto a landing point on a ballistic
// arc while his animation plays exactly over the flight. Elsewhere an actor hangs from a rope and
// swings as a pendulum: fighters strike it and walk into it, it strikes them back.

struct anim_script;

// In the current fighter's process: the animation from its first frame at start_speed up to
// start_frame (when not 0), then the launch (vy, gravity) with the animation's speed and the
// horizontal velocity chosen so that end_frame and the target's x and z are reached `margin`
// ticks before the landing (n = max(1, flight ticks - margin)); then grounded and landed with
// land_arg's sound. target is the address word of three floats; without one he lands in place.
void deep_quarry_ani_to_point(anim_script* anim, f32 start_frame, f32 start_speed, f32 end_frame,
                              s32 land_arg, f32 vy, f32 gravity, f32 blend, s32 target, s32 margin);

constexpr u32 PENDULUM_SHAPE_ID_BASE = 300;  // the actor's obstacle id: slot + 300
constexpr u32 PENDULUM_FLYING = 0x01;        // flying after a launching blow

// The pendulum state of the actor in one preload slot. The actor record of the toolkit ends with
// its own five floats, so the state lives beside it, tied to the actor by a weak reference.
struct pendulum_actor {
  RVVECTOR vel;        // units per tick
  s32 last_serial[2];  // the serial of the last strike handled, per player
  RVVECTOR anchor;
  f32 length;
  f32 mass;
  f32 extra;       // drag factor: velocity += velocity x extra every tick
  f32 force;       // push force, and the fall per tick while flying
  f32 spin;        // radians per tick about the vertical
  f32 heading;     // push heading, radians
  u32 flags;       // PENDULUM_*
  s32 push_timer;  // ticks; negative while the push is off
  item actor;      // bgnd_npc
};
extern pendulum_actor g_pendulum_actors[15];
// The state of the slot while its actor lives, else null.
pendulum_actor* pendulum_of(s32 slot);

// The rope (model "ROPE" in rope_slot, its top at the anchor) and the actor of that name and bone
// kind in the slot, hung at length from the anchor along (length, 0, 0) turned by (rx, ry, rz),
// its own angles (yaw_x, yaw_y, yaw_z), with its brain and its collision cylinder (id slot + 300).
void ql_place_slave_in_bgnd(s32 slot, s32 rope_slot, const char* name, s32 kind, f32 ax, f32 ay,
                            f32 az, f32 length, f32 rx, f32 ry, f32 rz, f32 yaw_x, f32 yaw_y,
                            f32 yaw_z, f32 mass, f32 force, f32 extra);
// The brain: the swing, the flight after a launching blow, the spin and the lean; one tick a pass.
f32 p_npc_on_pendulum_rope();
// The driving acceleration: straight down while the push is off, else a push that ramps in over
// 24 seconds; its part along the rope removed, divided by the mass.
void ql_get_desired_acceleration(const pendulum_actor* p, RVVECTOR* out, const RVVECTOR* rope_dir);
// A collision report of the running obstacle event on the actor in the slot.
void ql_npc_slave_plyr_process_collision(s32 slot);
// A fighter's strike on the actor (once per strike serial and player).
void ql_npc_slave_hit_by_plyr(s32 slot);
// The actor strikes player 0 or 1: 1 when a reaction function of the arena script was started.
s32 ql_npc_hurt_player(pendulum_actor* p, s32 player, f32 speed);
// The collision record's impact: the horizontal unit vector from its other object to its
// collider's, times scale (zero when either is missing or they coincide).
void kt_set_impact_vector(f32 scale);
void bgnd_twq_debug_info(f32 x, f32 y, f32 z);  // nothing
void forget_pendulums();

// ---- The island arena -------------------------------------------------------------------------
// Two moods that the arena script swaps between, a set of good and a set of evil tunes that the
// music control hands over to for this arena, and fish in the water around the island.

constexpr s32 DUSKMERE_GOOD_TUNES = 4, DUSKMERE_EVIL_TUNES = 3;
constexpr s32 FISH_COUNT = 13;
extern s32 zv_evil_time_active;  // non-zero while the evil mood is on; it picks the tunes
extern s32 duskmere_ok_to_switch;
extern s32 duskmere_good_music_index;            // 0 to 3
extern s32 duskmere_evil_music_index;            // 0 to 2
extern hsl_sound_handle duskmere_current_music;  // 0 for none
extern const s32 good_tune_tbl[DUSKMERE_GOOD_TUNES];
extern const s32 evil_tune_tbl[DUSKMERE_EVIL_TUNES];

struct rvpdata_anim;
// One entry of the arena script's fish array: the two fish objects and the animation that the
// shown one plays.
struct fish_model {
  addr32<rvobj> good;
  addr32<rvobj> bad;
  addr32<rvpdata_anim> anim;
};
static_assert(sizeof(fish_model) == 12);

void set_evil_condition(s32 value);
s32 zv_is_evil_time_active();
void set_evil_swap_status(s32 value);
s32 ok_to_do_evil_swap();
void duskmere_reset_music_index();
// Each advances first (evil: 1, 2, 0 ...; good: 1, 2, 3, 1 ...: the first good tune plays only
// right after a reset) and plays the mood's current tune; none stops the tune that plays.
void duskmere_play_evil_tune();
void duskmere_play_good_tune();
void duskmere_start_music();   // the current tune
void duskmere_stop_music();    // the tune stopped, then the mood's stop sound
void duskmere_finish_music();  // as the stop, then the mood's closing tune, kept as the current
// The first count entries' good or bad fish hidden (bit 0 of hide) or shown; a shown fish is the
// one its entry's animation plays on. A null array or a count below 1 changes nothing.
void duskmere_set_good_fish_hide_flag(fish_model* fish, s32 hide, s32 count);
void duskmere_set_bad_fish_hide_flag(fish_model* fish, s32 hide, s32 count);
// Where the camera's horizontal forward ray meets the circle of the radius about the origin (the
// first crossing ahead, else the second) and the fish's heading there; false without the camera
// or a crossing.
bool duskmere_fish_jump_point(const rvobj* cam, f32 radius, RVVECTOR* point, f32* heading);
// The first count fish jump together at one point of a circle of 29 +- 2 about the island.
void duskmere_make_fish_jump(fish_model* fish, s32 count);
// The object's bone table from the list (when given), its light flags and its ground table; the
// arguments are address words of the script.
void obj_setup_for_animation(s32 object, s32 bones, s32 light_flags, s32 ground_table);

// The fish attack: thirteen fish dart at points of the victim's body, bite, back off, wriggle away
// and dive, while a pool of blood spreads under him and he screams. Every process of an attack
// shares pid 0x209A but the pool's (0x209C).
constexpr s32 PID_FISH_ATTACK = 0x209A, PID_FISH_POOL = 0x209C;
constexpr f32 FISH_POOL_START = 0.5f;
constexpr s32 FISH_POOL_STEPS = 5;
struct fish_row {
  s32 bone;   // of the victim
  s32 limb;   // not read
  s32 ticks;  // to live
  f32 unused[4];
};
static_assert(sizeof(fish_row) == 28);
extern const fish_row fish_data_tbl[FISH_COUNT];
extern const s32 fish_bones[];
struct fish_data {
  rvhdr hdr;
  s32 index;
  s32 ticks_left;
  s32 countdown;
  s32 phase;  // 0 dart in, 2 back off, 4 bite, 5 back out, 6 swim off
  s32 wriggle;
  s32 wriggle_limit;
  s32 wriggle_dir;
  s32 first_run;
  addr32<fish_model> models;
  s32 bad;
  item victim;
  item fish;
};
struct fish_pool_data {
  rvhdr hdr;
  RVVECTOR pos;
};
struct fish_sound_data {
  rvhdr hdr;
  s32 side;  // 0 the first fighter, 1 the second
};
void start_fish_attack(rvobj* victim, fish_model* fish, s32 bad);
f32 p_fish_attack();
f32 p_fish_attack_bloodsplat();
f32 p_fish_attack_sounds();
f32 p_fish_attack_scream_sounds();

// ---- The insect-swarm arena ------------------------------------------------------------------
// Insects are copies of background sub-object 240 drawn through one debris set, each with its own
// matrix and 120-byte record; one brain process moves every active copy once a tick. The upper
// floor has a glass case of insects, roamers, wall climbers and followers; after the fall through
// the front wall the same records are laid out anew on the lower floor.

constexpr u32 HW_BEETLE_SOBJ = 240;
constexpr s32 HW_BEETLES = 31;               // copies of the set; the upper floor uses all
constexpr s32 HW_BEETLES_LOWER = 28;         // laid out on the lower floor
constexpr s32 HW_BEETLES_LOWER_ACTIVE = 10;  // active when the lower floor is laid out
constexpr s32 PID_HW_BEETLES = 0xA020;
constexpr s32 PRIORITY_HW_BEETLES = 46;
constexpr s32 SND_HW_SQUASH = 148;
constexpr s32 HW_SQUASH_SOUND_GAP = 10;      // frames between two squash sounds at least
constexpr f32 HW_PARKED_Y = 1000.0f;         // where a squashed insect is kept, out of sight
constexpr u8 BGND_FLOOR_CASE_BROKEN = 0x40;  // in floor_bytes[0]: the glass case is broken

enum : s32 {
  BEETLE_RUNAWAY = 0,
  BEETLE_TRAVELLER = 1,  // lives under the glass case and now and then climbs the back wall
  BEETLE_NONE = 2,
  BEETLE_FOLLOWER = 3,
  BEETLE_UNDER_GLASS = 4,
  BEETLE_NEWCOMER = 5,  // fell with the fighter to the lower floor
  BEETLE_SQUASHED = 6,
};
enum : s32 {
  BEETLE_IDLE = 0,
  BEETLE_SCATTER = 1,
  BEETLE_TRACK_1 = 2,
  BEETLE_TRACK_2 = 3,
  BEETLE_CLIMB = 4,
  BEETLE_BACK_WALL = 5,
  BEETLE_FLOOR_WANDER = 6,
  BEETLE_SIDE_WALL = 7,
};
// Surfaces: 0 the floor, 1 the back wall (x and y), 3 the right wall and 4 the left wall (y and z,
// z reversed on the left); any other value counts as floor.
enum : s32 { BEETLE_FLOOR = 0, BEETLE_BACK = 1, BEETLE_RIGHT = 3, BEETLE_LEFT = 4 };

struct beetle_rec {
  RVVECTOR pos;
  RVVECTOR scale;   // the three are equal
  s32 personality;  // BEETLE_RUNAWAY ...
  s32 timer;        // ticks of the personality
  s32 movement;     // BEETLE_IDLE ...
  s32 sub_phase;    // of the idle and climbing movements
  s32 wall_timer;   // ticks on the wall while climbing
  s32 step_countdown;
  s32 settle_countdown;  // newcomers: ticks until they take a personality
  f32 speed;
  f32 heading;    // degrees, about the normal of the surface
  f32 turn_rate;  // degrees a tick
  f32 step[2];    // the two in-plane components of the last step
  RVVECTOR wall_point;
  RVVECTOR target;
  f32 radius;  // against the squared distance to the target
  s32 hop_countdown;
  s32 hop_period;  // 3; not read
  f32 hop_step;
  u32 fast;
  s32 surface;  // BEETLE_FLOOR ...
};
static_assert(sizeof(beetle_rec) == 120);
static_assert(offsetof(beetle_rec, personality) == 24 && offsetof(beetle_rec, speed) == 52 &&
              offsetof(beetle_rec, wall_point) == 72 && offsetof(beetle_rec, radius) == 96 &&
              offsetof(beetle_rec, surface) == 116);

struct hw_beetles_pdata {
  rvhdr hdr;
  addr32<pebble> set;
};
// The insects' debris set while it lives (null when the arena has none or they were forgotten),
// and the brain's data.
extern item g_hw_beetles;
extern hw_beetles_pdata* g_hw_beetles_pdata;
extern s32 next_beetle_exec_tick_cntr;
pebble* hw_beetles();
beetle_rec* hw_beetle_recs(pebble* set);

// Makes the set on background sub-object 240 (drawn translucent-sorted with a bias of 50, not
// culled) and, when that succeeds, the brain on the background object's clean-up list, and lays
// out the upper floor.
void start_hw_beetles_live_top_floor();
void bgnd_clean_hivewarren();  // the brain ends at its next turn
void hw_init_beetle_pebbles_first_floor(hw_beetles_pdata* pdata);   // 31 active
void hw_init_beetle_pebbles_second_floor(hw_beetles_pdata* pdata);  // 28 laid out, 10 active
// Sets how many copies are drawn and moved (clamped to the set).
void hw_set_beetle_count(s32 count);
// 1 when a fighter's foot, knee or hand bones are on the insect; `out` gets the player-info
// tested last.
s32 beetle_squashed(const beetle_rec* rec, plyr_info_struct** out);
f32 p_hw_beetle_brains();
void hw_process_beetle_runaway_personality(beetle_rec* rec);
void hw_process_beetle_under_glass_traveller_personality(beetle_rec* rec);
void hw_process_beetle_follow_plyr_personality(beetle_rec* rec);
void hw_process_beetle_under_glass_personality(beetle_rec* rec);
void hw_process_beetle_transition_personality(beetle_rec* rec);
void hw_process_beetle_chilling(beetle_rec* rec);
void hw_process_beetle_track_plyr(beetle_rec* rec);
void hw_process_beetle_climb_a_wall(beetle_rec* rec);
// Steers toward the target on the surface (turn ticks n, the squared radius, the heading offset in
// radians, the turn divisor) and steps by (a k sin h, b k cos h).
void hw_process_general_movement(beetle_rec* rec, const RVVECTOR* target, s32 n, s32 surface,
                                 f32 radius, f32 offset, f32 divisor, f32 a, f32 b);

// ---- The insect-swarm arena's obstacles and the fall to the lower floor -----------------------
// The arena's own obstacle callback: the glass case breaks under a strike (or a fighter knocked
// into it in the danger-zone state), freeing the insects; two columns burst into pieces; a fighter
// driven into the front wall gets reaction 305, which carries him through it to the lower floor in
// a scene of about five seconds, after which the fight resumes there.

struct obstacle_event;

enum : u32 {
  HW_CASE_A = 64,
  HW_CASE_B = 151,
  HW_COLUMN_0 = 62,
  HW_COLUMN_1 = 63,
  HW_WALL_STRIP = 300,  // the front wall's danger strip
  HW_CASE_SIDE = 301,   // the glass case's side
  HW_FRONT_WALL = 66,
};
constexpr s32 HW_WALL_REACTION = 305;  // the fall through the front wall
constexpr s32 HW_CASE_REACTION = 227;  // the fall over the glass case
constexpr s32 PID_HW_SCENE = 0xC01A, PID_HW_CAMERA = 0xC01C, PID_HW_PIECE = 0x8105,
              PID_HW_CASE_ROUTINE = 0xC012;
constexpr s32 SND_HW_COLUMN_BREAK = 143, SND_HW_PIECE_LANDS = 140, SND_HW_PIECE_FLIPS = 139,
              SND_HW_WALL_BREAKS = 138, SND_HW_WINNER_LANDS = 144;
constexpr s32 HW_SCENE_LENGTH = 840;  // turns of the watcher at most
constexpr s32 HW_SCENE_FIRST_SLEEP = 40;

struct hw_column_data {
  rvhdr hdr;
  item striker;  // the fighter credited with the break
  s32 column;    // 0 or 1
  RVVECTOR impact;
  s32 pushed;  // the break came from a fighter knocked into it
};
struct hw_piece_data {
  rvhdr hdr;
  RVVECTOR vel;  // the impact the piece was thrown with
  item piece;
  f32 gravity;
  s32 flag;  // 1 for the plain pieces; not read
};
struct hw_flip_data {
  rvhdr hdr;
  u32 first_piece;  // the column's first piece, hidden when this one lands
  RVVECTOR vel;
  item piece;
};
struct hw_scene_data {
  rvhdr hdr;
  item victim;  // the falling fighter's record
  s32 first_sleep;
  s32 scene_length;
};
extern u32 g_go_back_to_fight_position;

void bgnd_reg_col_cb_for_hive_warren();
s32 hive_warren_collision_cb(obstacle_event* event);
// 1 when the fighter is driven into the front wall along +z (more steeply below z 10).
s32 hive_warren_react_to_wall_danger_zone_cb(rvpdata_plyr* fighter);
void hw_start_column_breaking(rvpdata_plyr* striker, s32 column, const RVVECTOR* impact,
                              bool pushed);
f32 p_hive_warren_column_breaking();
f32 p_launch_column_piece();
f32 p_launch_final_column_piece();
f32 p_hw_flip_column_piece();
// Reaction 305, in the falling fighter's process.
f32 r_hive_warren_transition();
f32 p_hive_warren_front_wall_breaking();
f32 p_hive_warren_wall_breaking_controller();
f32 p_hive_warren_watch_remaining_fall_scene();
f32 p_hive_warren_downstairs_wall_break_cam_control();
f32 winner_watching_him_fall();
f32 victim_fall_down_a_level();
// The camera's tracking and swing lengths: int(120 and 100 x inverse_game_speed).
s32 hw_camera_track_ticks();
s32 hw_camera_swing_ticks();

// Forgets the arena record (the arena's teardown destroys it with the background object).
void forget_setpieces();
// Binds the set pieces' commands and the grinder's reaction, and registers the forgetting.
void setpieces_install();
