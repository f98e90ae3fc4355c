// anim_verbs.h -- the move verbs that animate the current fighter by hand (one advance, pose and
// sleep of his process a tick), the speed and weight setters, the animation changes, and the
// verbs that face and turn him and prepare his object for a move. Every verb works on the
// current-fighter context (plyr_pdata, plyr_obj, plyr_anim_pdata, plyr_anim_proc; his_obj once
// both fighters' objects exist) and those that sleep run inside the fighter's own process, which
// has a stack. docs/combat-anim.md gives the decisions.
#pragma once

#include "fight/fighter/fighter.h"
#include "kernel/proc/services.h"
#include "scene/anim/rv_anim.h"
#include "scene/obj/rv_obj.h"

// ---- Animation flags the verbs pass -----------------------------------------------------------

constexpr u32 MOVE_ANIM_FLAGS = ANIM_MODE_HOLD;  // a move's animation holds at its last frame

// Object flags of a fighter that only the move code reads.
constexpr u8 RVOBJ_STILL = 0x80;      // frame flags: in a move that stands still
constexpr u8 RVOBJ_NO_ROTATE = 0x08;  // extra flags: not turned toward the opponent by steps

// Shared animations the turning verbs play.
constexpr s32 SHARED_ANI_TURN_AROUND = 4;       // turning round toward the opponent
constexpr s32 SHARED_ANI_TURN_TO_POSITION = 5;  // a half turn toward a point, authored in place
// Fighter state values these verbs write.
constexpr s32 STATE_STANCE = 0;
constexpr s32 STATE_TURNING_AROUND = 0x0201;
// An angle error beyond this turns the fighter round with an animation instead of by steps.
constexpr f32 TURN_AROUND_ERROR = 2.7f;
// The half turn added by ani_with_new_angle_y: the animations were authored against this value,
// a little more than pi.
constexpr f32 AUTHORED_HALF_TURN = 3.1428f;

// ---- A fighter's animation and mirroring ----------------------------------------------------

// The main animation state of a fighter record, or null.
rvpdata_anim* fighter_anim_state(const rvpdata_plyr* record);
// A fighter's mirroring: his object's mirrored bit XOR his animation's mirror flag (either may be
// missing: it counts as clear).
bool is_mirrored(const rvobj* obj, const rvpdata_anim* state);

// ---- Stepping ----------------------------------------------------------------------------------
// The stepping loop: the target is the frame asked, lowered to the state's last frame; while the
// current frame is not beyond it: advance one tick, pose, sleep the process one tick, and stop once
// frame + speed x game_speed would pass the target or the advance left the playable range. A call
// already past the target returns at once without sleeping. The frame is never set: the animation
// ends on the last frame it reached that is not beyond the target.

void ani_to_frame_x(f32 frame);
void animpdata_ani_to_frame_x(rvpdata_anim* state, f32 frame);
// The loop on the state of the animation process that runs (anim_pdata).
void ani_to_frame_x_aniproc(f32 frame);
void ani_to_end();
void animpdata_ani_to_end(rvpdata_anim* state);
void animpdata_ani_to_end_at1(rvpdata_anim* state);  // speed 1.0 first
// Advance, pose and sleep until the advance leaves the playable range (no target).
void ani_through_end();
void ani_x_more_frames(f32 n);
void animpdata_ani_x_more_frames(rvpdata_anim* state, f32 n);
// To n frames before the last (a negative n: the last frame).
void ani_to_blend_frame(f32 n);
void animpdata_ani_to_blend_frame(rvpdata_anim* state, f32 n);
// n ticks of advance, pose and sleep (a float count, 1.0 off while above 0); a looping animation
// wraps.
void ani_loop_more_frames(f32 n);
void animpdata_ani_loop_more_frames(rvpdata_anim* state, f32 n);
// While the frame is not beyond `frame`: advance, pose, call `fn`, sleep one tick; stops early on
// the frame itself, and once the frame stands on the last frame or the advance left the playable
// range (a held animation whose last frame lies below `frame` would otherwise never end).
void ani_to_frame_x_call(void (*fn)(), f32 frame);
// Advance and pose once, without sleeping.
void ani_1_frame();
void animpdata_ani_1_frame(rvpdata_anim* state);
void rvh_animpdata_set_cur_frame(rvpdata_anim* state, f32 frame);
// a > b: to frame b, the sound, then to frame a; otherwise the sound first, then to frame a.
void ani_to_frame_sound(s32 sound, f32 a, f32 b);
// To frame a; then the object onto the ground and the fighting line, the sound and a camera shake;
// then to frame b.
void ani_to_fall_to_frame(s32 sound, f32 a, f32 b);
// Sleeps one tick when the skeleton was already posed this tick.
void avoid_double_ani();

// ---- Speed and weights (no sleep) --------------------------------------------------------------

void set_ani_speed(f32 speed);
void set_ani_weight(f32 weight);  // the share of root motion that moves the object
void set_anim_hiframe(f32 frame);
void ani_with_pos();  // root motion moves the object
void ani_no_pos();    // it does not
// After a miss or a block (collision result 0 or 2): the miss speed; otherwise the hit speed,
// unless it is -1.0.
void set_ani_speed_miss_hit(f32 miss_speed, f32 hit_speed);

// ---- Slow motion: each restores the speed it found when it ends ---------------------------------

void slow_ani_x(f32 speed, f32 frame);
void slow_ani_end(f32 speed);
// The speed only when the collision result is not a miss (0).
void if_collision_slow_ani_x(f32 speed, f32 frame);
void slow_ani_x_if_miss(f32 miss_speed, f32 hit_speed, f32 frame);

// ---- Animation changes -------------------------------------------------------------------------
// Blends are rates: the weight gained per tick. Each sleeps one tick unless said otherwise.

void blend_to_ani(anim_script* anim, u32 flags, f32 blend);
void blend_to_ani_frame(anim_script* anim, u32 flags, f32 blend, f32 frame);
void blend_to_ani_nosleep(anim_script* anim, u32 flags, f32 blend);  // no sleep
void glitch_to_ani(anim_script* anim, u32 flags);                    // at once, no blend
void glitch_to_ani_frame(anim_script* anim, u32 flags, f32 frame);
// The in animation when both fighters or neither show their chest to the screen, else the out
// animation, blended with the move flags; then its speed.
void blend_to_ani_INOUT(anim_script* in, anim_script* out, f32 blend, f32 in_speed, f32 out_speed);
// Mirror modes of newani_to_frame_x: 0 none; 1 mirrored when the two fighters' mirroring differs;
// 2 mirrored when it agrees.
void newani_to_frame_x(anim_script* anim, s32 mirror_mode, f32 frame, f32 speed, f32 weight,
                       f32 blend);
// b when the current fighter is mirrored, else a.
f32 fpick_a_float(f32 a, f32 b);
// Turns the fighter's mirroring over (object and animation together), and his weapons with it.
void setup_for_flip_ani();

// ---- Facing (no sleep) -------------------------------------------------------------------------
// A heading is the angle about the vertical axis, 0 along +z; toward a point it is
// gxMathArcTanYX(dx, dz).

void face_opponent_now();  // heading 0.0 while his object is missing
void face_position_now(const RVVECTOR* position);
void face_point(f32 x, f32 y, f32 z);
// out := (0, the heading from the position to the object, 0).
void face_ang_from_pos_to_him(const rvobj* obj, const RVVECTOR* position, RVVECTOR* out);
void face_opponent_180();  // my heading := his: my back to him
void turn_me_pi();
void plyr_rotate_obj_y180();  // also marks the animation as turned half a turn
// The signed error from my heading to the heading toward him, in [-pi, pi]; 0 without him.
f32 get_my_angle_y_error();
void set_both_face_opponent_flags();
void clear_both_face_opponent_flags();
void clear_my_face_opponent_flag();
// Unless my last attack missed (collision result 0): his or my object keeps facing the other.
void if_collision_autoface_him();
void if_collision_autoface_me();
void tightrope_restrictions_on();
void tightrope_restrictions_off();

// ---- Turning ----------------------------------------------------------------------------------
// Each does nothing unless both players' fighter objects exist.

// One step toward him: the target heading when the error is below the step. No sleep.
void nudge_towards_him(f32 step);
// A step a tick until the error is below the step, then the target exactly; beyond
// TURN_AROUND_ERROR a turn-around animation that also turns his mirroring over. Nothing while the
// object's no-rotate bit is set.
void rotate_towards_him(f32 step);
// The same toward a point; its turn-around is a half-turn animation ending in stance.
void rotate_towards_position(const RVVECTOR* position, f32 step);
// Plays a turn animation authored with a half turn in it to frame - 1, then turns the heading by
// AUTHORED_HALF_TURN and poses frame + 1 without moving the object. Returns 0.0.
f32 ani_with_new_angle_y(anim_script* anim, u32 flags, f32 frame, f32 speed, f32 blend);
// 1 when |error| is beyond TURN_AROUND_ERROR.
s32 rotate_towards_sync(f32 error);

// ---- Move initialisers (no sleep) -------------------------------------------------------------

// Still bit off; root motion moves the object fully (a quarter in the puzzle mode) and stays out of
// the root bone; speed 1.0; collision result none, collisions enabled.
void init_move();
// init_move; the movement process ended; no velocity or gravity; on the ground and the line.
void init_ground_move();
void init_ground_move_no_aniproc();  // and the animation process idle: the move steps by hand
void init_still_move();              // and the still bit
void init_3d_move();                 // off the tightrope, facing the opponent
void init_3d_move_no_face();         // off the tightrope, not facing him
void init_3d_move_no_aniproc();
// init_move keeping the speed; gravity on, off the ground, on the line.
void init_air_move();
void init_air_move_no_aniproc();
// The movement process ended, no velocity or gravity, the object grounded on the line.
void end_air_move();

// ---- What these verbs ask of the subsystems not built yet -------------------------------------
// X(entry, type, provider, if null, what it is): see kernel/proc/services.h.
// clang-format off
#define COMBAT_ANIM_SERVICES(X)                                                                    \
  X(kill_movement_proc, void(rvpdata_plyr* record), combat, SKIP,                                  \
    "destroys the fighter's movement process when it is valid, lives and is not the running one")  \
  X(shake_camera, void(s32 count, f32 amplitude), fight, SKIP,                                     \
    "shakes the camera: count times the amplitude for 3 ticks, then 0 for 3")                      \
  X(plyr_match_weapon_flip_to_obj_flip, void(rvpdata_plyr* record, rvobj* obj), combat, SKIP,      \
    "the mirrored bit of the fighter's object copied to his weapons")                              \
  X(head_tracking_on, void(), combat, SKIP,                                                        \
    "head tracking of the current fighter on (off for a blind fighter or style 0x33)")             \
  X(head_tracking_off, void(), combat, SKIP, "head tracking of the current fighter off")          \
  X(blend_to_stance, void(f32 blend), combat, STOP,                                                \
    "the current fighter's return to his stance, blended at the rate")                             \
  X(is_my_chest_to_screen, s32(), combat, STOP,                                                    \
    "1 when the current fighter's chest faces the screen")                                         \
  X(is_his_chest_to_screen, s32(), combat, STOP, "1 when the opponent's chest faces the screen")
// clang-format on
SERVICE_TABLE(combat_anim_services, COMBAT_ANIM_SERVICES);
