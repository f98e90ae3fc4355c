// motion.h -- the fighter moved by the velocity and gravity of his object: the velocity verbs, the
// launch timed to land on a frame, the wait for the landing and the chores of landing on his feet.
//
// Every verb works on the current fighter (plyr_pdata, plyr_obj, plyr_anim_pdata,
// plyr_anim_proc); wait_to_land sleeps, so it runs inside his own fighter process. The object
// update integrates the velocity and gravity each tick and the grounding turns the gravity off
// once he reaches the ground. docs/motion.md gives the decisions.
#pragma once

#include "fight/fighter/fighter.h"
#include "kernel/proc/services.h"

// The jump toward the opponent: its horizontal speed along the fighting line, its vertical speed
// and its gravity.
constexpr f32 JUMP_TOWARDS_SPEED = 0.03f;
constexpr f32 JUMP_TOWARDS_VELOCITY_Y = 0.11f;
constexpr f32 JUMP_TOWARDS_GRAVITY = -0.007f;

// The movement process ended; the object's velocity and gravity 0.0.
void stop_me();
// The squared horizontal distance between the two players' fighter objects; the largest float
// while either is missing.
f32 xz_distance_between_players();
// Velocity JUMP_TOWARDS_SPEED along the unit vector toward the opponent, JUMP_TOWARDS_VELOCITY_Y
// up, gravity JUMP_TOWARDS_GRAVITY; the animation process animates the fighter again.
void set_jump_towards_velocities();
// The ticks until an object launched up at `velocity_y` under `gravity` is back at its launch
// height, |2 v / g|; at least one tick (also for a gravity of 0, which never brings it back).
f32 flight_ticks(f32 velocity_y, f32 gravity);
// The vertical velocity and gravity set (the bits left alone) and the animation's speed set so
// that `frames` frames play during the flight (flight_ticks).
void setup_to_match_land_frame(f32 velocity_y, f32 gravity, f32 frames);
// Sleeps a tick at a time while the gravity is on and not 0.0 (held on the ground and the line);
// then the movement process ended, velocity and gravity 0.0 and the object grounded.
void wait_to_land();
// The chores of landing on the feet: by chance a character's extra sound, a footstep, the arena's
// landing effect, a voice and the arena's landing dust.
void player_feet_land_chores();

// ---- Velocities along a heading (no sleep)
// -------------------------------------------------------

// An angle used for a velocity, wrapped to one turn through a 20-bit fixed-point step: the low 20
// bits of (int)(angle x 2^20 / 2 pi), times 2 pi / 2^20.
f32 wrap_velocity_angle(f32 angle);
// My X and Z velocity := speed X x sin(t), speed Z x cos(t), with t my heading - offset while the
// opponent is mirrored, else + offset (wrapped); my movement process ended first.
void myvel_my_angle_y(f32 offset, f32 speed_x, f32 speed_z);
// The same from the other player's heading (his player-info record's object); the movement
// process is left alone.
void myvel_his_angle_y(f32 offset, f32 speed_x, f32 speed_z);
// From the other player's heading + offset, the offset negated when his chest faces the screen
// and my screen side is below 0, or when it does not and my side is 0 or more.
void myvel_his_angle_y_inout(f32 offset, f32 speed_x, f32 speed_z);
// out := (sin t, 0, cos t) with t my heading + offset (wrapped); (0, 0, 1) outside a fighter.
void uv_my_angle_y(RVVECTOR* out, f32 offset);
// My gravity := -0.005.
void gut_tumble_air_check();
// stop_me, then gravity := -0.005: a slow drop.
void drift_downwards();
// The opponent's vertical velocity and gravity := 0.0: he hangs in the air.
void electric_shaky_voice();

// ---- The movement process
// -------------------------------------------------------------------------

constexpr s32 PID_FORCE_P1 = 0x1005, PID_FORCE_P2 = 0x1006;
constexpr s32 PRIORITY_FORCE = 10;  // after the fighter processes
// The push backward turns the heading by this much, not quite pi.
constexpr f32 FORCE_AWAY_TURN = 3.1428f;
// A decay-tick count from 1 to FORCE_DECAY_TICKS_MAX - 1 decays the push; any other stops it
// after the delay.
constexpr s32 FORCE_DECAY_TICKS_MAX = 60;

// The movement process's data: the pushed fighter, and how the push runs.
struct force_pdata {
  rvhdr hdr;
  item obj;     // his object
  item record;  // his fighter record
  s32 delay;    // ticks at full speed
  f32 decay;    // the horizontal velocity's factor each decay tick
  s32 decay_ticks;
};
// The data of the movement process that runs (set by its wake hook), else null.
extern force_pdata* plyr_force_pdata;

// A push of `speed` along my heading (myvel_my_angle_y(0, speed, speed), which ends any earlier
// push), kept `delay` ticks, then multiplied by `decay` for `decay_ticks` ticks, then stopped: a
// tiny-stack process of pid PID_FORCE_P1 or PID_FORCE_P2 by my object (none for an object of
// neither player), which my movement record names.
void force_forward(s32 delay, s32 decay_ticks, f32 speed, f32 decay);
// The same backward (the heading turned by FORCE_AWAY_TURN).
void force_away(s32 delay, s32 decay_ticks, f32 speed, f32 decay);
// The movement process's body and hooks: the wake hook loads the pushed fighter as the current
// fighter (plyr_obj, plyr_pdata), the sleep hook clears them.
f32 p_force_away();
void pw_plyr_force(rvproc* process);
void ps_plyr_force(rvproc* process);
// Ends the fighter's movement process: when his movement record names a live process that is not
// the running one, it is destroyed; the record is cleared.
void kill_movement_proc(rvpdata_plyr* record);

// ---- Wall and danger-zone states
// ------------------------------------------------------------------

// The wall-touch bit (RVOBJ_WALL_TOUCH) cleared; state 0x0602, the previous state kept.
void wall_eligible_on();
// The bit cleared; state 0x0602 becomes 0x0600.
void wall_eligible_off();
// State 0x0609: the arena's danger zones act on him.
void danger_zone_eligible_on();
// Clears the wall-touch bit of an object (null: nothing).
void clear_wall_touch(rvobj* obj);

// ---- The charge-up
// -------------------------------------------------------------------------------

constexpr s32 CHARGE_UP_LOCKOUT = 660;     // ticks of 60 Hz before the next charge-up
constexpr s32 CHARGE_UP_BOOST_TICKS = 60;  // ticks of 60 Hz the boost lasts
constexpr f32 CHARGE_UP_BOOST = 1.3f;
constexpr s32 SND_CHARGE_REFUSED = 3464;
// The charge-up's look, and the way back to the normal size.
extern const scale_step scale_script_chargeup[];
extern const scale_step scale_script_normal[];
// 0 with sound SND_CHARGE_REFUSED while my charge state is not below game_tick_ctr (unsigned);
// otherwise 1: the next charge-up allowed CHARGE_UP_LOCKOUT ticks on, my damage boosted by
// CHARGE_UP_BOOST for CHARGE_UP_BOOST_TICKS ticks, and my scale process playing the charge-up.
s32 super_charge_me();
// My charge-up's scale process, while it lives, restarted on the way back to the normal size.
void scale_me_normal();
// The same for any fighter.
void scale_normal(rvpdata_plyr* record);

// ---- Damage multipliers (the victim's scales the damage he takes)
// --------------------------------

constexpr f32 DAMAGE_MULTIPLIER_FLOOR = 0.01f;
void set_my_damage_multiplier(f32 m);
// The other player's: player 2's in player 1's fighter process (pid 0x1001), else player 1's.
void set_his_damage_multiplier(f32 m);
// Multiplied by f, raised to DAMAGE_MULTIPLIER_FLOOR when below.
void adjust_my_damage_multiplier(f32 f);
void adjust_his_damage_multiplier(f32 f);

// ---- What these verbs ask of the subsystems not built yet --------------------------------------
// X(entry, type, provider, if null, what it is): see kernel/proc/services.h.
// clang-format off
#define MOTION_SERVICES(X)                                                                         \
  X(dead_fighter_snd_chain_check, void(rvpdata_plyr* record, s32 delay, s32 delay_range,          \
    s32 percent), combat, SKIP, "by chance, a delayed extra sound of one character's")             \
  X(check_bgnd_effect, void(), finishers, SKIP, "the arena's effect where the fighter lands")      \
  X(small_ground_fx, void(), arenas, SKIP, "the arena's landing dust, when it has one")
// clang-format on
SERVICE_TABLE(motion_services, MOTION_SERVICES);
