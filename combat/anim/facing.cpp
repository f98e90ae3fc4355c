// facing.cpp -- the verbs that face and turn the current fighter, at once, by a step a tick or
// with a turn-around animation, and the move initialisers that prepare his object for a move.

#include <cmath>

#include "audio/game/game_sound.h"
#include "combat/anim/anim_local.h"
#include "fight/game/game_info.h"
#include "kernel/math/gxmath.h"
#include "kernel/proc/rv_services.h"
#include "scene/cmds/script_cmds.h"
#include "scene/light/light.h"

namespace {

// Frames of the turn-around animations at which their steps happen.
constexpr f32 TURN_AROUND_HALF_FRAME = 4.8f;  // shared 4: the fighter turns over here
constexpr f32 TURN_AROUND_END_FRAME = 8.0f;   // the stance it blends into
constexpr f32 TURN_TO_POSITION_FRAME = 9.0f;  // shared 5: the half turn
constexpr f32 TURN_TO_POSITION_STEP_FRAME = 14.0f;
constexpr f32 TURN_TO_POSITION_END_FRAME = 17.0f;
constexpr s32 SOUND_TURN_TO_POSITION = 3435;
constexpr s32 FOOT_ROW_STEP = 0;
// The stance animation: the active style's first animation.
constexpr s32 ANIM_NUMBER_STANCE = 0;

// The x difference is passed first and the z difference second, so a target straight along +z
// gives heading 0 and one along +x a quarter turn. Height plays no part.
f32 heading_from_to(const RVVECTOR* from, const RVVECTOR* to) {
  return gxMathArcTanYX(to->x - from->x, to->z - from->z);
}

// The player-info records' objects both exist, and with them the current fighter's and his.
bool both_fighters_present() {
  return g_game_info.players[0].obj && g_game_info.players[1].obj && plyr_obj && his_obj;
}

// Only one earlier state is kept: after a turn that goes from a state to STATE_TURNING_AROUND and
// on to STATE_STANCE, previous_state holds STATE_TURNING_AROUND. plyr_pdata must not be null.
void set_state(s32 state) {
  plyr_pdata->previous_state = plyr_pdata->state;
  plyr_pdata->state = state;
}

void back_to_stance_state() {
  set_state(STATE_STANCE);
  plyr_pdata->secondary_state = 0;
}

void idle_anim_proc() {
  if (plyr_anim_proc) xfer_proc(plyr_anim_proc, p_anim_idle);
}

// Advance, pose and sleep while the frame is below `frame`; the end of the animation (the advance
// leaving the playable range, or a held animation standing on its last frame) ends it too.
void play_while_below(rvpdata_anim* s, f32 frame) {
  while (s->cur.frame < frame) {
    const bool inside = advance_anim(s) != 0;
    pose_anim(s, 1);
    sleep_one_tick();
    // Tested after the sleep, so the last pose still gets its tick. Without the high_frame test,
    // an animation held on frame 7 would never reach a limit of 8 and the loop would not end.
    if (!inside || s->cur.frame >= s->cur.high_frame) return;
  }
}

// A step a tick toward the heading that `target_of` gives until the error is below the step;
// returns the last target computed.
template <class Target>
f32 step_towards(f32 step, Target target_of) {
  // With step 0.1 and a still target 0.35 away, the error runs 0.35, 0.25, 0.15, 0.05 and the loop
  // stops after three ticks. The last 0.05 is left to the caller, who writes the returned target.
  // The step must be above zero.
  f32 target = target_of();
  f32 err = ang_sub_ang(target, plyr_obj->ang.y);
  while (std::fabs(err) > step) {
    plyr_obj->ang.y += err >= 0.0f ? step : -step;
    sleep_one_tick();
    // Either fighter may be gone after a sleep. Returning the heading he already has makes the
    // caller's final write change nothing.
    if (!both_fighters_present()) return plyr_obj ? plyr_obj->ang.y : target;
    target = target_of();
    err = ang_sub_ang(target, plyr_obj->ang.y);
  }
  return target;
}

f32 heading_to_him() { return heading_from_to(&plyr_obj->pos, &his_obj->pos); }

void kill_movement() { SERVICE(combat_anim_services, kill_movement_proc)(plyr_pdata); }

}  // namespace

// ---- Facing ------------------------------------------------------------------------------------

void face_opponent_now() {
  // Without an opponent the heading is reset to 0 rather than left as it was.
  if (plyr_obj) plyr_obj->ang.y = his_obj ? heading_to_him() : 0.0f;
}

void face_position_now(const RVVECTOR* position) {
  if (plyr_obj && position) plyr_obj->ang.y = heading_from_to(&plyr_obj->pos, position);
}

void face_point(f32 x, f32 y, f32 z) {
  const RVVECTOR point = {x, y, z};
  face_position_now(&point);
}

void face_ang_from_pos_to_him(const rvobj* obj, const RVVECTOR* position, RVVECTOR* out) {
  if (!obj || !position || !out) return;
  *out = {0.0f, heading_from_to(position, &obj->pos), 0.0f};
}

// Takes over the opponent's own heading: if he is looking at this fighter, this fighter ends up
// with his back to him.
void face_opponent_180() {
  if (plyr_obj && his_obj) plyr_obj->ang.y = his_obj->ang.y;
}

void turn_me_pi() {
  if (plyr_obj) plyr_obj->ang.y += RV_PI;
}

// The flag and the added half turn go together, as they do in the middle of the turn-around in
// rotate_towards_him.
void plyr_rotate_obj_y180() {
  if (plyr_anim_pdata) plyr_anim_pdata->cur.flags |= ANIM_HALF_TURN_OUT;
  turn_me_pi();
}

// A positive error means that ang.y has to grow, which is how step_towards and nudge_towards_him
// apply it. A missing fighter gives 0, the same as facing him exactly.
f32 get_my_angle_y_error() {
  if (!plyr_obj || !his_obj) return 0.0f;
  return ang_sub_ang(heading_to_him(), plyr_obj->ang.y);
}

void set_both_face_opponent_flags() {
  if (plyr_obj) plyr_obj->behaviour |= RVOBJ_FACE_OPPONENT;
  if (his_obj) his_obj->behaviour |= RVOBJ_FACE_OPPONENT;
}

void clear_both_face_opponent_flags() {
  clear_my_face_opponent_flag();
  // The complement is computed as an int, so the cast cuts the mask back to eight bits.
  if (his_obj) his_obj->behaviour &= u8(~RVOBJ_FACE_OPPONENT);
}

void clear_my_face_opponent_flag() {
  if (plyr_obj) plyr_obj->behaviour &= u8(~RVOBJ_FACE_OPPONENT);
}

void if_collision_autoface_him() {
  // Every result but 0 counts as contact, so result 2 sets the flag too, although missed() in
  // stepping.cpp groups it with the misses.
  if (plyr_pdata && plyr_pdata->collision_result != 0 && his_obj)
    his_obj->behaviour |= RVOBJ_FACE_OPPONENT;
}

void if_collision_autoface_me() {
  if (plyr_pdata && plyr_pdata->collision_result != 0 && plyr_obj)
    plyr_obj->behaviour |= RVOBJ_FACE_OPPONENT;
}

void tightrope_restrictions_on() {
  if (plyr_obj) plyr_obj->behaviour |= RVOBJ_TIGHTROPE;
}

void tightrope_restrictions_off() {
  if (plyr_obj) plyr_obj->behaviour &= u8(~RVOBJ_TIGHTROPE);
}

// ---- Turning -----------------------------------------------------------------------------------

s32 rotate_towards_sync(f32 error) { return std::fabs(error) > TURN_AROUND_ERROR ? 1 : 0; }

void nudge_towards_him(f32 step) {
  if (!both_fighters_present()) return;
  const f32 target = heading_to_him();
  const f32 err = ang_sub_ang(target, plyr_obj->ang.y);
  if (std::fabs(err) < step)
    plyr_obj->ang.y = target;
  else
    plyr_obj->ang.y += err < 0.0f ? -step : step;
}

// Returns only when the turn is over, which can take many ticks. An error above TURN_AROUND_ERROR
// plays the turn-around animation; a smaller one is stepped away without changing the state or the
// animation.
void rotate_towards_him(f32 step) {
  if (!both_fighters_present() || (plyr_obj->extra & RVOBJ_NO_ROTATE)) return;
  // Taken once, before the sleeps: the animated turn ends on this heading even if the opponent has
  // moved meanwhile. The stepped turn below computes its own target again each tick.
  const f32 target = heading_to_him();
  if (rotate_towards_sync(ang_sub_ang(target, plyr_obj->ang.y)) && plyr_pdata && plyr_anim_pdata) {
    rvpdata_anim* s = plyr_anim_pdata;
    set_state(STATE_TURNING_AROUND);
    // The steps below advance the animation from this process, so the animation process is parked
    // in p_anim_idle first and goes back to p_animate only when they are done.
    idle_anim_proc();
    transition_to_anim_script(s, shared_ani[SHARED_ANI_TURN_AROUND], MOVE_ANIM_FLAGS, 0.125f);
    s->cur.speed = 0.6f;
    sleep_one_tick();
    play_while_below(s, TURN_AROUND_HALF_FRAME);
    // No sleep separates the half turn, the flips and the change to the stance, so no tick passes
    // with only some of them done.
    s->cur.flags |= ANIM_HALF_TURN_OUT;
    plyr_obj->ang.y += RV_PI;
    toggle_obj_and_ani_flips(s);
    transition_to_anim_script(s, get_animation(ANIM_NUMBER_STANCE), ANIM_MODE_LOOP, 0.125f);
    s->cur.speed = 1.0f;
    sleep_one_tick();
    play_while_below(s, TURN_AROUND_END_FRAME);
    back_to_stance_state();
    if (plyr_anim_proc) xfer_proc(plyr_anim_proc, p_animate);
    // The half turn was added to the old heading, so it only comes near the target; this write
    // removes what is left.
    plyr_obj->ang.y = target;
    return;
  }
  const f32 last = step_towards(step, heading_to_him);
  if (plyr_obj) plyr_obj->ang.y = last;
}

void rotate_towards_position(const RVVECTOR* position, f32 step) {
  if (!position || !both_fighters_present()) return;
  const RVVECTOR point = *position;  // the caller's vector may not outlive a sleep
  // The point is fixed but the fighter's position is read on each call, so the stepped turn
  // corrects itself if he moves.
  const auto target_of = [&point] { return heading_from_to(&plyr_obj->pos, &point); };
  const f32 target = target_of();
  if (rotate_towards_sync(ang_sub_ang(target, plyr_obj->ang.y)) && plyr_pdata && plyr_anim_pdata) {
    rvpdata_anim* s = plyr_anim_pdata;
    set_state(STATE_TURNING_AROUND);
    // Leaves gravity on and the pull-down off for the turn, until init_ground_move at the step
    // frame reverses both and clears his velocity.
    init_air_move_no_aniproc();
    ani_with_new_angle_y(shared_ani[SHARED_ANI_TURN_TO_POSITION], MOVE_ANIM_FLAGS,
                         TURN_TO_POSITION_FRAME, 1.0f, 0.1f);
    snd_req(SOUND_TURN_TO_POSITION);
    SERVICE(combat_anim_services, blend_to_stance)(0.1f);
    s->cur.speed = 1.0f;
    // The turn animation goes on advancing, blended out, while the stance fades in; the end of
    // the blend ends the waits too.
    const auto wait_for_turn_frame = [s](f32 frame) {
      while (s->blend < 1.0f && s->prev.frame < frame) sleep_one_tick();
    };
    // A blend that completes before frame 14 releases this wait and the next at once, so the foot
    // sound, the ground state and the return to stance still happen.
    wait_for_turn_frame(TURN_TO_POSITION_STEP_FRAME);
    random_foot(FOOT_ROW_STEP);
    init_ground_move();
    wait_for_turn_frame(TURN_TO_POSITION_END_FRAME);
    back_to_stance_state();
    SERVICE(combat_anim_services, head_tracking_on)();
    if (plyr_obj) plyr_obj->ang.y = target;
    return;
  }
  const f32 last = step_towards(step, target_of);
  if (plyr_obj) plyr_obj->ang.y = last;
}

// Plays an animation that has a half turn in it and moves that turn onto the object at `frame`. It
// sleeps throughout and returns 0 in every case.
f32 ani_with_new_angle_y(anim_script* anim, u32 flags, f32 frame, f32 speed, f32 blend) {
  rvpdata_anim* s = plyr_anim_pdata;
  if (!s || !plyr_obj) return 0.0f;
  // The bit is not set again here; rotate_towards_position calls head_tracking_on after its turn.
  plyr_obj->behaviour &= u8(~RVOBJ_HEAD_TRACK);
  transition_to_anim_script(s, anim, flags, blend);
  sleep_one_tick();
  s->cur.speed = speed;
  // The frame at which the turn happens is jumped over: for frame 9 the animation plays up to 8,
  // the object turns, and the pose goes on from 10.
  animpdata_ani_to_frame_x(s, frame - 1.0f);
  if (rvobj* obj = plyr_obj) {
    obj->ang.y += AUTHORED_HALF_TURN;
    s->cur.frame = frame + 1.0f;
    // Posing can move the object, and the jump between frames must not shift him along the ground,
    // so x and z are put back. The height keeps what the pose gave it.
    const f32 x = obj->pos.x, z = obj->pos.z;
    pose_anim(s, 1);
    obj->pos.x = x;
    obj->pos.z = z;
  }
  sleep_one_tick();
  return 0.0f;
}

// ---- Move initialisers -------------------------------------------------------------------------

void init_move() {
  if (plyr_obj) plyr_obj->frame_flags &= u8(~RVOBJ_STILL);
  if (rvpdata_anim* s = plyr_anim_pdata) {
    s->cur.root_weight = 0.0f;
    s->cur.move_weight = rv_mode_of_play() == MODE_OF_PLAY_PUZZLE ? 0.25f : 1.0f;
    s->cur.speed = 1.0f;
  }
  if (plyr_pdata) {
    // Cleared at the start so that the collision tests made later in the move, such as
    // if_collision_autoface_him and missed(), don't see the result of the move before.
    plyr_pdata->collision_result = COLLISION_NONE;
    plyr_pdata->collision_disable = 0;
  }
}

// Stops all motion left from the previous move: a fighter coming out of a jump loses velocity and
// gravity here. The tightrope and face-opponent bits are not touched, which lets the 3D
// initialisers set them afterwards.
void init_ground_move() {
  init_move();
  kill_movement();
  if (rvobj* obj = plyr_obj) {
    obj->pos_vel = {0.0f, 0.0f, 0.0f};
    obj->gravity = 0.0f;
    obj->motion &= u8(~RVOBJ_GRAVITY);
    obj->behaviour |= RVOBJ_PULL_DOWN | RVOBJ_GROUNDED;
  }
}

void init_ground_move_no_aniproc() {
  init_ground_move();
  idle_anim_proc();
}

void init_still_move() {
  init_ground_move();
  // Must follow init_ground_move, since init_move clears this bit.
  if (plyr_obj) plyr_obj->frame_flags |= RVOBJ_STILL;
}

void init_3d_move() {
  init_ground_move();
  if (rvobj* obj = plyr_obj) {
    obj->behaviour &= u8(~RVOBJ_TIGHTROPE);
    obj->behaviour |= RVOBJ_FACE_OPPONENT;
  }
}

void init_3d_move_no_face() {
  init_ground_move();
  if (plyr_obj) plyr_obj->behaviour &= u8(~(RVOBJ_TIGHTROPE | RVOBJ_FACE_OPPONENT));
}

void init_3d_move_no_aniproc() {
  init_3d_move();
  idle_anim_proc();
}

void init_air_move() {
  // init_move resets the speed to 1, but an air move goes on at the speed the animation already
  // had, so it is saved around the call.
  const f32 speed = plyr_anim_pdata ? plyr_anim_pdata->cur.speed : 0.0f;
  init_move();
  if (plyr_anim_pdata) plyr_anim_pdata->cur.speed = speed;
  if (rvobj* obj = plyr_obj) {
    // Velocity and the gravity value are left alone, unlike in init_ground_move, so he keeps the
    // momentum he came in with.
    obj->motion |= RVOBJ_GRAVITY;
    obj->behaviour &= u8(~RVOBJ_PULL_DOWN);
    obj->behaviour |= RVOBJ_GROUNDED;
  }
}

void init_air_move_no_aniproc() {
  init_air_move();
  idle_anim_proc();
}

void end_air_move() {
  kill_movement();
  rvobj* obj = plyr_obj;
  if (!obj) return;
  obj->pos_vel = {0.0f, 0.0f, 0.0f};
  obj->gravity = 0.0f;
  obj->motion &= u8(~RVOBJ_GRAVITY);
  obj->behaviour |= RVOBJ_GROUNDED;
  // The bones are brought up to date before ground_me places him; ani_to_fall_to_frame keeps the
  // same order.
  update_bone_hierarchy(obj);
  ground_me(obj);
}
