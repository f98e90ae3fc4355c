// victory.cpp -- the round end's victory camera, which swings to a framing of the winner, and the
// kick camera's recoil and fly-in.

#include <cmath>

#include "fight/cams/cams_local.h"
#include "fight/game/game_info.h"
#include "kernel/math/gxmath.h"

namespace {

// Moves the camera to a framing of the round's winner, and runs the kick camera's pull-back and
// flight to a fighter's bone. do_victory_camera and kick_the_camera transfer the camera process to
// the matching routine, which reads its fighter from the camera's process data. Either routine
// falls back to p_camera_proc if something it needs is absent, and otherwise ends by parking in
// hold_forever until the process is redirected. The small helpers move or turn the camera by a
// fraction per call and report arrival.
constexpr f32 TURN_RATE = 0.1f;
constexpr f32 LOOK_AHEAD = 2.0f;
constexpr f32 HOLD_SLEEP = 60.0f;
constexpr f32 KICK_SIDE = 0.05f, KICK_DEPTH = 0.8f;
constexpr s32 KICK_SHAKE_COUNT = 5;
constexpr f32 KICK_SHAKE = 0.02f;
constexpr f32 KICK_PULL_BACK = 5.0f, KICK_LOOK_AHEAD = 2.0f;
constexpr f32 KICK_RATE = 0.1f;
constexpr f32 KICK_HOLD = 120.0f;

[[noreturn]] void hold_forever() {
  for (;;) rvproc_sleep(HOLD_SLEEP);
}

// Checks the array and the upper bound before indexing; n must not be negative.
bool has_bone(const rvobj* obj, s32 n) {
  return obj && obj->bones && n < obj->bone_count && obj->bones.get()[n].get();
}

}  // namespace

// Covers a fixed fraction of the remaining gap, so at rate 0.1 a gap of 5 becomes 4.5, then 4.05.
// That alone would never arrive, so within ARRIVE_DISTANCE it snaps to the target and returns 1.
s32 close_in(rvobj* c, const RVVECTOR* to, f32 rate) {
  if (dist_v3_to_v3(&c->pos, to) < ARRIVE_DISTANCE) {
    c->pos = *to;
    return 1;
  }
  RVVECTOR d;
  v3_sub_v3(&d, to, &c->pos);
  v3_x_v_add_v3(&c->pos, &d, rate);
  return 0;
}

// Turns pitch and yaw only, leaving roll alone. TURN_THRESHOLD is compared with a sum of squares,
// so it is a squared angle. Without snap, arrival is reported but the small error remains.
s32 turn_toward_angles(rvobj* c, const RVVECTOR* target, f32 rate, bool snap) {
  const f32 dp = ang_sub_ang(norm_angle(target->x), norm_angle(c->ang.x));
  const f32 dy = ang_sub_ang(norm_angle(target->y), norm_angle(c->ang.y));
  if (dp * dp + dy * dy < TURN_THRESHOLD) {
    if (snap) {
      c->ang.x = target->x;
      c->ang.y = target->y;
    }
    return 1;
  }
  c->ang.x += dp * rate;
  c->ang.y += dy * rate;
  return 0;
}

void angles_toward(const RVVECTOR* from, const RVVECTOR* to, RVVECTOR* out) {
  RVVECTOR d;
  v3_sub_v3(&d, to, from);
  v3_to_xy_ang(out, &d);
}

// ---- The victory camera ------------------------------------------------------------------------

void do_victory_camera(const victory_camera_params* params) {
  rvpdata_camera* r = get_pdata_of_camera();
  if (!r || mode_of_play == MODE_OF_PLAY_ADVENTURE_FIGHT) return;
  r->attacker = plyr_obj;
  const rvobj* p1 = get_plyr_obj_plyr_num(0);
  const rvobj* p2 = get_plyr_obj_plyr_num(1);
  r->victim = const_cast<rvobj*>(plyr_obj == p1 ? p2 : p1);
  // Only the pointer is kept and the camera reads through it over many ticks, so params must
  // outlive the camera.
  r->victory_params = reinterpret_cast<const f32*>(params);
  xfer_camera(generic_victory_camera, 0);
}

f32 generic_victory_camera() {
  rvobj* c = camera_object();
  rvpdata_camera* r = get_pdata_of_camera();
  const auto* v = r ? reinterpret_cast<const victory_camera_params*>(r->victory_params) : nullptr;
  const rvobj* winner = r ? r->attacker : nullptr;
  if (!c || !r || !v || !winner) {
    xfer_camera(p_camera_proc, 0);
    return 0.0f;
  }
  reset_timed_moves();
  c->pos_vel = c->ang_vel = {0.0f, 0.0f, 0.0f};

  const RVVECTOR W = winner->pos;
  const f32 yaw = winner->ang.y;
  RVVECTOR f;
  uv_from_angle_y(&f, yaw);
  // The sign of this ground-plane cross product tells which way the camera looks across the
  // winner's facing. Both angles flip with it: at yaw 0 and side_angle 0.2, a is -1.77 or 1.77.
  const f32 s = f.x * cam_forward_uv.z - cam_forward_uv.x * f.z;
  f32 angle = v->angle, a;
  if (s < 0.0f) {
    a = yaw - RV_PI / 2.0f - v->side_angle;
  } else {
    a = yaw + RV_PI / 2.0f + v->side_angle;
    angle = -angle;
  }
  RVVECTOR v1, v2;
  const RVVECTOR reach = {0.0f, 0.0f, v->reach}, one = {0.0f, 0.0f, 1.0f};
  rotate_xz(&v1, &reach, yaw - angle);
  rotate_xz(&v2, &one, a);
  // D lies one unit to the side of the look point L on the ground plane. D takes its height from
  // the ground, L from the winner's position.
  const RVVECTOR D = {W.x + v1.x + v2.x, g_game_info.bgnd.ground_height + v->height,
                      W.z + v1.z + v2.z};
  const RVVECTOR L = {W.x + v1.x, W.y + v->look_height, W.z + v1.z};

  for (s32 i = 0; i < v->turn_ticks; ++i) {
    remove_camera_offsets();
    RVVECTOR target;
    angles_toward(&c->pos, &W, &target);
    turn_toward_angles(c, &target, TURN_RATE, true);
    add_camera_offsets();
    rvproc_sleep(1.0f);
  }

  // The look point starts ahead of the camera and slides to L, so the view pans without a jump.
  RVVECTOR T;
  v3_add_v3_scaled(&T, &c->pos, &cam_forward_uv, LOOK_AHEAD);
  // The look point gets 60 percent of the travel time: travel_time 2 gives 72 ticks. It settles
  // before the position if that takes the full time.
  const f32 ticks = v->travel_time * 60.0f * 0.6f;
  const f32 step = ticks > 0.0f ? dist_v3_to_v3(&L, &T) / ticks : dist_v3_to_v3(&L, &T);
  const f32 zero = 0.0f;
  for (;;) {
    remove_camera_offsets();
    RVVECTOR d;
    const f32 left = uv_v3_to_v3_dist(&d, &T, &L);
    if (left <= step)
      T = L;
    else
      v3_x_v_add_v3(&T, &d, step);
    f32 final = 0.0f;
    const s32 arrived = move_to_end_point(&D, &zero, &final, 0, v->travel_time);
    look_at_target(&T);
    add_camera_offsets();
    if (arrived) break;
    rvproc_sleep(1.0f);
  }
  hold_forever();
}

// ---- The kick camera ---------------------------------------------------------------------------

void kick_the_camera() { xfer_camera(kick_camera, 0); }

f32 kick_camera() {
  rvobj* c = camera_object();
  rvpdata_camera* r = get_pdata_of_camera();
  const rvobj* F = r ? r->attacker : nullptr;
  // The fly-in needs the fighter's bone: without it the fight camera takes over.
  if (!c || !r || !has_bone(F, KICK_CAMERA_BONE)) {
    xfer_camera(p_camera_proc, 0);
    return 0.0f;
  }
  RVVECTOR V = {KICK_SIDE, 0.0f, KICK_DEPTH}, f;
  uv_from_angle_y(&f, F->ang.y);
  if (f.x * cam_forward_uv.z - cam_forward_uv.x * f.z < 0.0f) V.x = -KICK_SIDE;
  // F is a raw pointer held across sleeps, so this handle is checked before F is used again.
  item fighter;
  item_set(&fighter, as_rvhdr(const_cast<rvobj*>(F)));
  shake_camera(KICK_SHAKE_COUNT, KICK_SHAKE);
  RVVECTOR E, T;
  // Backing away along the view direction while looking at a point on the same line keeps the
  // heading steady during the recoil.
  v3_add_v3_scaled(&E, &c->pos, &cam_forward_uv, -KICK_PULL_BACK);
  v3_add_v3_scaled(&T, &c->pos, &cam_forward_uv, KICK_LOOK_AHEAD);
  for (s32 arrived = 0; !arrived;) {
    remove_camera_offsets();
    look_at_target(&T);
    add_camera_offsets();
    rvproc_sleep(1.0f);
    arrived = close_in(c, &E, KICK_RATE);
  }
  // The fighter may be gone by now.
  if (!item_check(&fighter) || !item_check(&camera_item)) {
    xfer_camera(p_camera_proc, 0);
    return 0.0f;
  }
  // E is reused as the fly-in target, fixed at the bone's position now; later movement of the
  // fighter is not followed.
  get_bone_offset_world_pos(F, KICK_CAMERA_BONE, &V, &E);
  for (s32 arrived = 0; !arrived;) {
    rvproc_sleep(1.0f);
    arrived = close_in(c, &E, KICK_RATE);
  }
  rvproc_sleep(KICK_HOLD);
  hold_forever();
}
