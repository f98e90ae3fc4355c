// board.cpp -- the board game's cameras: the flight along a cubic Bezier path with eased timing,
// the chase of the piece under the cursor, and the stick's orbit and tilt about the board centre.

#include <cmath>

#include "fight/cams/cams_local.h"
#include "fight/game/game_info.h"
#include "fight/pads/pads.h"

// Moves the board game's camera with three process bodies: a timed flight along a four-point
// curve, a chase of the piece under the cursor, and a turn by the stick. They share g_chess_cam,
// and the flight also reads g_bezier_cam. The curve must be set by BezierCamera_Init before its
// timing or easing, because Init resets both. Each body takes the camera offsets off before it
// changes the position and puts them back afterwards, so they do not build up in it.
bezier_camera g_bezier_cam;
chess_cam_record g_chess_cam;

namespace {

constexpr f32 HOLD_SLEEP = 60.0f;
constexpr f32 CHASE_HEIGHT = 11.0f, CHASE_BACK = 14.0f;
// Smaller than one chase step, which works because the last step is cut to the distance left.
constexpr f32 CHASE_ARRIVED = 0.1f;
constexpr f32 ORBIT_RATE = 0.02f;
// Limits for the height part of the camera's up vector, which is 1 for a level view and 0 looking
// straight down. Without roll, 0.1 is about 84 degrees down and 0.9 about 26.
constexpr f32 TILT_LOW = 0.1f, TILT_HIGH = 0.9f;

void aim_at(const RVVECTOR* point) { look_at_target(point); }

}  // namespace

void BezierCamera_Init(bezier_camera* b, const RVVECTOR* p0, const RVVECTOR* p1, const RVVECTOR* p2,
                       const RVVECTOR* p3, f32 step) {
  if (!b || !p0 || !p1 || !p2 || !p3) return;
  b->p0 = *p0;
  b->p1 = *p1;
  b->p2 = *p2;
  b->p3 = *p3;
  b->step = step;
  b->step_change = 0.0f;
  b->t = 0.0f;
  // The other easing limits keep their old values, which are not read while this is 0.
  b->ease_state = 0;
}

void BezierCamera_SetOverallCameraTimeInTicks(bezier_camera* b, f32 ticks) {
  if (!b) return;
  // With inverse_game_speed at 1, 120 ticks give a step of 1/120. The fallback of 2 carries t past
  // 1 after the first point, so the second call already gives p3.
  const f32 span = ticks * inverse_game_speed;
  // A path of no time is taken in one step.
  b->step = span > 0.0f ? 1.0f / span : 2.0f;
}

void BezierCamera_LinearAccelerateDeccelerate(bezier_camera* b, f32 acceleration, f32 deceleration,
                                              f32 accelerate_until, f32 decelerate_from,
                                              f32 minimum, f32 maximum) {
  if (!b) return;
  const f32 g = game_speed;
  b->ease_state = 1;
  b->step_change = acceleration * g;
  // This is added to the step as it stands, so it must be negative to slow the flight.
  b->deceleration = deceleration * g;
  b->accelerate_until = accelerate_until * g;
  b->decelerate_from = decelerate_from * g;
  b->minimum_step = minimum * g;
  b->maximum_step = maximum * g;
}

s32 BezierCamera_GetNextPoint(bezier_camera* b, RVVECTOR* out) {
  // Null counts as finished, so a loop that waits for 1 still ends.
  if (!b || !out) return 1;
  if (b->t > 1.0f) {
    *out = b->p3;
    return 1;
  }
  const f32 t = b->t, t2 = t * t, t3 = t2 * t, u = 1.0f - t;
  // The cubic Bernstein weights, multiplied out. At t = 0.5 they are 0.125, 0.375, 0.375 and, for
  // t3, 0.125, which add up to 1.
  const f32 w0 = u * u * u, w1 = 3.0f * t3 - 6.0f * t2 + 3.0f * t, w2 = 3.0f * t2 - 3.0f * t3;
  *out = {w0 * b->p0.x + w1 * b->p1.x + w2 * b->p2.x + t3 * b->p3.x,
          w0 * b->p0.y + w1 * b->p1.y + w2 * b->p2.y + t3 * b->p3.y,
          w0 * b->p0.z + w1 * b->p1.z + w2 * b->p2.z + t3 * b->p3.z};
  b->t += b->step;
  if (b->ease_state == 1) {
    if (b->t < b->accelerate_until) {
      b->step += b->step_change;
      if (b->step > b->maximum_step) b->step = b->maximum_step;
    } else {
      b->step_change = 0.0f;
    }
    if (b->t >= b->decelerate_from) {
      b->step_change = b->deceleration;
      // The test below sees the new state in this same call, so the first slowing step is applied
      // at once.
      b->ease_state = 2;
    }
  }
  if (b->ease_state == 2 && b->t >= b->decelerate_from) {
    b->step += b->step_change;
    // A positive minimum keeps t moving, since a step of 0 or less would never carry it past 1 and
    // the flight would not end.
    if (b->step < b->minimum_step) b->step = b->minimum_step;
  }
  return 0;
}

f32 p_rv_chess_cam_bezier_controller() {
  chess_cam_record& r = g_chess_cam;
  if (r.zoom_sound == 1) SERVICE(cams_services, chess_zoom_sound)(1);
  RVVECTOR delta = {0.0f, 0.0f, 0.0f};
  if (r.look_ticks > 0) {
    v3_sub_v3(&delta, &r.target_look_point, &r.look_point);
    // The share per tick is worked out once: 10 units over 40 ticks move the look point 0.25 each
    // tick.
    scale_v3(&delta, &delta, 1.0f / f32(r.look_ticks));
  }
  bool look_done = false;
  for (;;) {
    rvobj* c = camera_object();
    if (!c) break;
    remove_camera_offsets();
    // The point goes straight into the camera's position: at the end of the path that is p3.
    if (BezierCamera_GetNextPoint(&g_bezier_cam, &c->pos)) {
      add_camera_offsets();
      break;
    }
    if (r.look_ticks > 0) {
      v3_add_v3(&r.look_point, &r.look_point, &delta);
      --r.look_ticks;
    } else {
      // Once, when the countdown has run out.
      if (!look_done && r.look_finished) r.look_finished();
      look_done = true;
      // Setting the target outright removes the rounding left by the repeated additions.
      r.look_point = r.target_look_point;
    }
    aim_at(&r.look_point);
    add_camera_offsets();
    rvproc_sleep(1.0f);
  }
  if (r.look_ticks <= 0) {
    if (camera_object()) aim_at(&r.target_look_point);
  } else {
    // The path ended before the look countdown, so the point reached becomes the target and the
    // view does not jump. In this case look_finished is not called.
    r.target_look_point = r.look_point;
  }
  SERVICE(cams_services, chess_zoom_sound)(0);
  if (r.arrived) r.arrived();
  // The body does not return, so the camera stays at the end of the path until another body
  // replaces this one.
  for (;;) rvproc_sleep(HOLD_SLEEP);
}

void chess_cam_chase_step() {
  rvobj* c = camera_object();
  RVVECTOR piece_pos;
  void* piece = SERVICE(cams_services, chess_piece_under_cursor)(&piece_pos);
  if (!c || !piece || SERVICE(cams_services, chess_game_mode)() != 0 || !g_chess_cam.chased_piece)
    return;
  SERVICE(cams_services, chess_set_quadrant_from_camera)();
  // The sign puts the camera on the mover's side: for a piece at z = 2 the goal is z = -12 for
  // side 0 and 16 for side 1.
  const f32 s = SERVICE(cams_services, chess_side_to_move)() == 0 ? 1.0f : -1.0f;
  const RVVECTOR goal = {piece_pos.x, piece_pos.y + CHASE_HEIGHT, piece_pos.z - CHASE_BACK * s};
  RVVECTOR way;
  const f32 d = uv_v3_to_v3_dist(&way, &c->pos, &goal);
  if (d < CHASE_ARRIVED) {
    g_chess_cam.chased_piece = piece;
    return;
  }
  g_chess_cam.chased_piece = nullptr;
  // Cut to the distance left so that the camera does not overshoot: 0.15 away, it moves 0.15 and
  // not 0.25.
  const f32 step = d < CHESS_CHASE_STEP ? d : CHESS_CHASE_STEP;
  remove_camera_offsets();
  v3_x_v_add_v3(&c->pos, &way, step);
  // The look point moves by the same vector, so the camera slides without turning.
  v3_x_v_add_v3(&g_chess_cam.look_point, &way, step);
  aim_at(&g_chess_cam.look_point);
  add_camera_offsets();
}

f32 p_rv_chess_cam_chase_cursor() {
  for (;;) {
    chess_cam_chase_step();
    rvproc_sleep(1.0f);
  }
}

void chess_cam_control_step() {
  rvobj* c = camera_object();
  const bool demo = (g_game_info.flags[4] & GI4_ATTRACT_DEMO) != 0;
  if (!c || !(demo || SERVICE(cams_services, rv_chess_allow_cam_control)())) return;
  const RVVECTOR origin = {0.0f, 0.0f, 0.0f};
  // The side to move is also the pad's port, so only that player's stick turns the board.
  const s32 port = SERVICE(cams_services, chess_side_to_move)();
  f32 x = 0.0f, y = 0.0f;
  const s32 read =
      demo ? SERVICE(cams_services, rv_chess_fake_demo_cam)(&x) : get_stick_pos(port, 1, &x, &y);
  if (read) {
    if (x != 0.0f) {
      remove_camera_offsets();
      rotate_xz(&c->pos, &c->pos, ORBIT_RATE * x);
      aim_at(&origin);
      add_camera_offsets();
    }
    SERVICE(cams_services, chess_set_quadrant_from_camera)();
  }
  if (demo || !read) return;
  if (y != 0.0f) {
    // Turned about the camera's own right axis through the origin, within the tilt limits.
    const f32 up_y = cam_up_uv.y;
    // Each limit blocks one direction only, so a camera at a limit can still tilt back. The test
    // comes before the turn, so the last one may go slightly past.
    if ((y < 0.0f && up_y > TILT_LOW) || (y > 0.0f && up_y < TILT_HIGH)) {
      RVMATRIX m;
      RVMatrixSetIdentity(&m);
      // The rate is in radians and is converted to degrees here: y = 1 turns by about -1.15
      // degrees a tick.
      RVMatrixRotate(&m, &cam_right_uv, -ORBIT_RATE * y * 180.0f / RV_PI, 0);
      remove_camera_offsets();
      RVVECTOR p;
      v3_x_mat(&p, &c->pos, &m);
      c->pos = p;
      aim_at(&origin);
      add_camera_offsets();
    }
  }
  SERVICE(cams_services, chess_set_quadrant_from_camera)();
}

f32 p_rv_chess_cam_control() {
  for (;;) {
    chess_cam_control_step();
    rvproc_sleep(1.0f);
  }
}
