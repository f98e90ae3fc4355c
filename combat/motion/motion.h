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
