// mode_cams.cpp -- the camera bodies of the modes other than the ordinary fight: the attract demo
// fight's director and its four shots, the adventure's follow and interior cameras, the vault's
// glide and the puzzle's still camera.

#include <cmath>

#include "fight/cams/cams_local.h"
#include "fight/collision/collision.h"
#include "fight/game/game_info.h"
#include "kernel/math/gxmath.h"
#include "kernel/math/mtrand2.h"

// Moves the camera in the modes that do not use the ordinary fight camera. In the attract demo,
// p_attract_camera steps the shared attract_cam once a tick: a shot's setup fills it, its update
// moves the destination and look point, and its move eases the camera there or cuts to it. The
// other bodies keep their goal in the camera's process data, or in locals for the resting cameras,
// and close a fraction of the gap each tick. The per-tick steps take the camera offsets off before
// moving and put them back afterwards.
attract_shot attract_cam;

namespace {

constexpr f32 EYE_HEIGHT = 1.55f;
constexpr f32 SWEEP_YAW_BIAS = 0.15f;
constexpr f32 REST_RATE = 0.1f;
constexpr f32 FOLLOW_RATE = 0.1f;
constexpr f32 FOLLOW_BEHIND = 3.0f, FOLLOW_HEIGHT = 2.0f;
constexpr f32 TARVEL_PITCH = 0.17f;
constexpr s32 TARVEL_NO_COLLISION_MODE = 8;
// A flyby starts on the 11.5 circle and ends beyond 12, so its first step of 0.1 reaches 11.6 at
// most and cannot end the shot at once.
constexpr f32 FLYBY_CIRCLE = 11.5f, FLYBY_END = 12.0f;

f32 ground() {
  const rvobj* c = camera_object();
  return c ? c->ground_y : 0.0f;
}

bool fighters(const rvobj** p1, const rvobj** p2) {
  *p1 = get_plyr_obj_plyr_num(0);
  *p2 = get_plyr_obj_plyr_num(1);
  return *p1 && *p2;
}

f32 clampf(f32 v, f32 lo, f32 hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Angles from the camera's destination (or position) toward the look point, yaw biased in a sweep.
void shot_angles(const attract_shot* s, const RVVECTOR* from, RVVECTOR* out) {
  angles_toward(from, &s->look_point, out);
  if (s->shot == ATTRACT_SWEEP) out->y -= SWEEP_YAW_BIAS;
}

// ---- The shots

void setup_radial_sweep(attract_shot* s) {
  s->angular_speed = 0.005f;
  s->radius = 3.0f;
  s->angle = 0.0f;
  s->height = 2.0f;
  s->movement_rate = 0.025f;
  s->rotation_rate = 0.05f;
  const rvobj *p1, *p2;
  if (fighters(&p1, &p2)) midpoint_v3(&s->centre, &p1->pos, &p2->pos);
}

void update_radial_sweep(attract_shot* s) {
  const rvobj *p1, *p2;
  if (fighters(&p1, &p2)) midpoint_v3(&s->look_point, &p1->pos, &p2->pos);
  const f32 g = ground();
  // The centre closes half its distance to the fighters' midpoint each tick, which softens sudden
  // moves: from 0 toward a midpoint at 4 it goes 2, 3, 3.5.
  v3_add_v3(&s->centre, &s->centre, &s->look_point);
  scale_v3(&s->centre, &s->centre, 0.5f);
  s->centre.y = s->look_point.y = EYE_HEIGHT + g;
  // The sweep opens out as it runs: the speed reaches 0.01 after about 5 ticks, the radius 7 after
  // 134 and the height 4 after 200, all within the shortest shot of 240 ticks.
  s->angular_speed = clampf(s->angular_speed + 0.001f, 0.005f, 0.01f);
  s->radius = clampf(s->radius + 0.03f, 2.6f, 7.0f);
  s->height = clampf(s->height + 0.01f, 0.5f, 4.0f);
  s->angle += s->angular_speed;
  s->destination = {s->centre.x + s->radius * std::cos(s->angle), g + s->height,
                    s->centre.z + s->radius * std::sin(s->angle)};
}

void setup_gamecam(attract_shot*) { force_midpoint_calculation_update = 1; }

void move_gamecam(attract_shot*) { adj_cam_pos(); }

void glitch_move_gamecam(attract_shot* s) {
  rvobj* c = s->camera;
  const rvobj *p1, *p2;
  if (!c || !fighters(&p1, &p2)) return;
  get_play_camera_position(&s->destination);
  midpoint_v3(&s->look_point, &p1->pos, &p2->pos);
  // 3 * tan(0.1) is about 0.30, so the aim is 1.25 above the ground: the drop that a downward tilt
  // of 0.1 rad gives over 3 units. Case 4 of camera_special_function uses the same sum.
  s->look_point.y = EYE_HEIGHT + ground() - 3.0f * std::tan(0.1f);
  c->pos = s->destination;
  look_at_target(&s->look_point);
}

void setup_chase_cam(attract_shot* s) {
  s->movement_rate = s->rotation_rate = 0.2f;
  s->chased = get_plyr_obj_plyr_num(s32(randu0(2)));
}

void update_chase_cam(attract_shot* s) {
  const rvobj *p1, *p2;
  if (!fighters(&p1, &p2) || !s->chased) return;
  midpoint_v3(&s->look_point, &p1->pos, &p2->pos);
  // Added to the midpoint's own height, not to the ground, so the aim rises when the fighters
  // leave the floor.
  s->look_point.y += 0.5f;
  const RVVECTOR behind = {0.0f, 0.0f, 2.0f};
  RVVECTOR turned;
  rotate_xz(&turned, &behind, s->chased->ang.y + 2.6f);
  s->destination = {s->chased->pos.x + turned.x, ground() + 2.0f, s->chased->pos.z + turned.z};
}

void setup_flyby(attract_shot* s) {
  const rvobj *p1, *p2;
  if (!fighters(&p1, &p2)) return;
  const f32 side = 2.0f + frand(3.0f);
  const f32 sign = xz_dot_xz(&p1->pos, &tightrope_perp_uv) > 0.0f ? -1.0f : 1.0f;
  RVVECTOR S = p1->pos;
  xz_x_v_add_xz(&S, &tightrope_perp_uv, side * sign);
  S.y = ground() + 2.5f;
  const RVVECTOR back = {-tightrope_uv.x, 0.0f, -tightrope_uv.z};
  // Both ways along the tightrope are measured to the circle and the longer one is taken, which
  // gives the pass the most room.
  const f32 ahead = xz_ray_circle_intersection_dist(&S, &tightrope_uv, FLYBY_CIRCLE);
  const f32 behind = xz_ray_circle_intersection_dist(&S, &back, FLYBY_CIRCLE);
  const RVVECTOR& dir = ahead >= behind ? tightrope_uv : back;
  const f32 dist = ahead >= behind ? ahead : behind;
  RVVECTOR E = S;
  xz_x_v_add_xz(&E, &dir, dist);
  s->destination = E;
  RVVECTOR v;
  uv_v3_to_v3(&v, &E, &S);
  // centre is no centre in this shot: it holds the step of 0.1 that update_flyby adds to the
  // destination each tick.
  scale_v3(&s->centre, &v, 0.1f);
  s->movement_rate = 0.1f;
  s->rotation_rate = 0.2f;
}

void update_flyby(attract_shot* s) {
  const rvobj *p1, *p2;
  if (fighters(&p1, &p2)) midpoint_v3(&s->look_point, &p1->pos, &p2->pos);
  s->look_point.y = EYE_HEIGHT + ground();
  v3_add_v3(&s->destination, &s->destination, &s->centre);
  // 1 and not 0: p_attract_camera counts down after this step, so the next step finds 0 and cuts.
  // A 0 set here would become -1 and slip past the equality test.
  if (length_xz(&s->destination) > FLYBY_END) s->ticks_left = 1;
}

void default_move(attract_shot* s) {
  rvobj* c = s->camera;
  if (!c) return;
  // Aimed from where the camera is now; the cut form aims from the destination, because after a
  // cut the camera stands there.
  shot_angles(s, &c->pos, &s->target_angles);
  close_in(c, &s->destination, s->movement_rate);
  turn_toward_angles(c, &s->target_angles, s->rotation_rate, false);
}

void move_flyby(attract_shot* s) {
  rvobj* c = s->camera;
  if (!c) return;
  c->pos = s->destination;
  shot_angles(s, &c->pos, &s->target_angles);
  turn_toward_angles(c, &s->target_angles, s->rotation_rate, false);
}

void default_glitch_move(attract_shot* s) {
  rvobj* c = s->camera;
  if (!c) return;
  shot_angles(s, &s->destination, &s->target_angles);
  c->pos = s->destination;
  c->ang.x = s->target_angles.x;
  c->ang.y = s->target_angles.y;
}

}  // namespace

// Indexed by the shot number, so the rows have to stay in the order of the ATTRACT_ values, and
// the draw from 0 to 3 in attract_next_shot must change with the row count. A null update is
// allowed, a null setup or move is not.
const attract_cam_row attract_cam_setup_table[4] = {
    {setup_radial_sweep, update_radial_sweep, default_move, default_glitch_move},
    {setup_gamecam, nullptr, move_gamecam, glitch_move_gamecam},
    {setup_chase_cam, update_chase_cam, default_move, default_glitch_move},
    {setup_flyby, update_flyby, move_flyby, default_glitch_move},
};

void attract_next_shot(attract_shot* s) {
  s->ticks_left = 240 + s32(randu0(360));
  if (s->shot < 0) {
    s->shot = ATTRACT_GAMECAM;
  } else {
    s32 next;
    // Draws again until the shot differs from the last one, so the loop needs at least two rows in
    // the table to end.
    do next = s32(randu0(4));
    while (next == s->shot);
    s->shot = next;
  }
  attract_cam_setup_table[s->shot].setup(s);
}

void attract_camera_step(attract_shot* s, s32* cut) {
  if (s->ticks_left == 0) {
    attract_next_shot(s);
    *cut = 1;
  }
  const attract_cam_row& row = attract_cam_setup_table[s->shot];
  remove_camera_offsets();
  if (row.update) row.update(s);
  if (*cut)
    row.cut_move(s);
  else
    row.move(s);
  *cut = 0;
  add_camera_offsets();
}

f32 p_attract_camera() {
  g_game_info.flags[1] |= GI1_INTRO_DONE;
  rvobj* c = camera_object();
  if (!c) return -1.0f;
  // Zeroing leaves ticks_left at 0, so the first step chooses a shot at once; the -1 below makes
  // that first shot the game camera.
  attract_cam = {};
  attract_cam.shot = -1;
  attract_cam.camera = c;
  s32 cut = 0;
  for (;;) {
    attract_cam.camera = camera_object();
    if (!attract_cam.camera) return -1.0f;
    attract_camera_step(&attract_cam, &cut);
    rvproc_sleep(1.0f);
    --attract_cam.ticks_left;
  }
}

// ---- The adventure's cameras -------------------------------------------------------------------

namespace {

void follow_destination(const rvobj* h, rvpdata_camera* r) {
  RVVECTOR behind;
  uv_from_angle_y(&behind, r->target_angles.y);
  // The height comes from the ground below the hero, not from its own y, so a jump does not lift
  // the camera. The direction is the target yaw, not the way the hero faces.
  r->destination = {h->pos.x - FOLLOW_BEHIND * behind.x, h->ground_y + FOLLOW_HEIGHT,
                    h->pos.z - FOLLOW_BEHIND * behind.z};
}

bool hidden(const rvobj* o) { return (o->frame_flags & RVOBJ_HIDDEN) != 0; }

}  // namespace

f32 p_tarvel_camera_proc() {
  rvpdata_camera* r = get_pdata_of_camera();
  if (!r) return -1.0f;
  r->target_angles.x = TARVEL_PITCH;
  r->speed = 1.0f;
  r->flags |= CAMERA_CUT_TO_DESTINATION;
  xfer_camera(tarvel_camera_loop, 0);
  return 0.0f;
}

f32 tarvel_camera_loop() {
  rvpdata_camera* r = get_pdata_of_camera();
  rvobj* c = camera_object();
  if (!r || !c) return -1.0f;
  if (const rvobj* h = r->followed) {
    follow_destination(h, r);
    r->target_angles.z = 0.0f;
    RVVECTOR to;
    v3_sub_v3(&to, &r->destination, &c->pos);
    if (v3_dot_v3(&to, &cam_forward_uv) < 0.0f) r->flags |= CAMERA_CUT_TO_DESTINATION;
  }
  if (r->flags & CAMERA_CUT_TO_DESTINATION) {
    c->pos = r->destination;
    c->ang = r->target_angles;
    r->flags &= u8(~CAMERA_CUT_TO_DESTINATION);
  }
  for (;;) {
    r = get_pdata_of_camera();
    c = camera_object();
    if (!r || !c) return -1.0f;
    remove_camera_offsets();
    const rvobj* h = r->followed;
    if (r->flags & CAMERA_CUT_TO_DESTINATION) {
      if (h) follow_destination(h, r);
      c->pos = r->destination;
      c->ang = r->target_angles;
      r->flags &= u8(~CAMERA_CUT_TO_DESTINATION);
    } else if (h && !hidden(h) && !(r->flags & CAMERA_AT_DESTINATION)) {
      follow_destination(h, r);
      const RVVECTOR look = {h->pos.x, h->ground_y + FOLLOW_HEIGHT, h->pos.z};
      RVVECTOR hit;
      // The segment runs from above the hero to the wanted place, and a hit pulls the destination
      // in to that point. The change does not last: follow_destination computes the place afresh
      // when following goes on.
      if (SERVICE(cams_services, tarvel_game_mode)() != TARVEL_NO_COLLISION_MODE &&
          collide_segment_against_global_collision_list(&look, &r->destination, &hit,
                                                        CAMERA_COLLISION_MASK))
        r->destination = hit;
      // Arrival sends the next tick to the last branch, which pins the camera and, if the hero is
      // visible, drops the flag so that following resumes a tick later.
      if (close_in(c, &r->destination, FOLLOW_RATE * r->speed)) r->flags |= CAMERA_AT_DESTINATION;
      turn_toward_angles(c, &r->target_angles, FOLLOW_RATE * r->speed, false);
    } else {
      c->pos = r->destination;
      c->ang.x = r->target_angles.x;
      c->ang.y = r->target_angles.y;
      // The hero moving again gives a new destination.
      if (h && !hidden(h)) r->flags &= u8(~CAMERA_AT_DESTINATION);
    }
    add_camera_offsets();
    rvproc_sleep(1.0f);
  }
}

namespace {

// Settles back onto the framing the camera had on entry, a tenth of the way each tick.
[[noreturn]] void rest_loop() {
  rvobj* c = camera_object();
  const RVVECTOR rest_pos = c ? c->pos : RVVECTOR{}, rest_ang = c ? c->ang : RVVECTOR{};
  for (;;) {
    if ((c = camera_object())) {
      remove_camera_offsets();
      close_in(c, &rest_pos, REST_RATE);
      turn_toward_angles(c, &rest_ang, REST_RATE, false);
      add_camera_offsets();
    }
    rvproc_sleep(1.0f);
  }
}

}  // namespace

f32 p_tarvel_interior_camera_proc() {
  xfer_camera(tarvel_interior_camera_loop, 0);
  return 0.0f;
}
f32 tarvel_interior_camera_loop() { rest_loop(); }
f32 p_puzzle_game_camera_proc() { rest_loop(); }

// ---- The vault's camera ------------------------------------------------------------------------

f32 p_ossary_camera_proc() {
  if (rvpdata_camera* r = get_pdata_of_camera()) r->speed = 1.0f;
  xfer_camera(p_ossary_camera_loop, 0);
  return 0.0f;
}

f32 p_ossary_camera_loop() {
  rvpdata_camera* r = get_pdata_of_camera();
  if (!r) return -1.0f;
  const RVVECTOR angles = {0.42f, RV_PI, 0.0f};
  if (rvobj* c = camera_object()) {
    c->pos = OSSARY_CAMERA_START;
    c->ang = angles;
  }
  // The goal lives in the process data and is read anew each tick, so a write to destination,
  // target_angles or speed steers the glide; a speed of 2 closes 0.2 of the gap per tick.
  r->destination = OSSARY_CAMERA_START;
  r->target_angles = angles;
  for (;;) {
    r = get_pdata_of_camera();
    rvobj* c = camera_object();
    if (!r) return -1.0f;
    if (c) {
      remove_camera_offsets();
      if (close_in(c, &r->destination, REST_RATE * r->speed))
        r->flags |= CAMERA_AT_DESTINATION;
      else
        r->flags &= u8(~CAMERA_AT_DESTINATION);
      turn_toward_angles(c, &r->target_angles, REST_RATE * r->speed, true);
      add_camera_offsets();
    }
    rvproc_sleep(1.0f);
  }
}
