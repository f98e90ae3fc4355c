// follow.cpp -- the fight camera's framing of the two fighters: the follow step, the radial
// approach around the midpoint, the play position, the stationary test and the style's camera
// margin; and the timed straight and orbit moves that the other camera bodies use.

#include <cmath>
#include <cstring>

#include "combat/anim/anim_verbs.h"
#include "fight/camera/camera.h"
#include "fight/collision/collision.h"
#include "kernel/math/gxmath.h"
#include "kernel/script/rv_cmdscript.h"

namespace {

constexpr f32 NO_REFRAME_DISTANCE = 0.1225f;  // fighters this close along the line keep the frame
constexpr f32 DISTANCE_SCALE = 1.03f;
constexpr f32 SPAN_BASE = 0.75f;
constexpr f32 NO_BACKING_OFF_BELOW = 3.5f;
constexpr f32 DISTANCE_DEAD_BAND = 0.1f;
constexpr f32 LOW_VIEW_BELOW = 3.9f;  // below it the camera stays low and level
constexpr f32 RISE_RANGE = CAMERA_MAX_DISTANCE - LOW_VIEW_BELOW;
constexpr f32 LOW_PITCH = 0.1f;
constexpr f32 LOW_HEIGHT = 1.55f;
constexpr f32 FOLLOW_RATE = 0.1f;  // at the least distance; farther, proportionally slower
constexpr f32 TURN_DEAD_ZONE = 0.000001f;
constexpr f32 ARRIVED_ANGLE = 0.001f, ARRIVED_RADIUS = 0.01f;

f32 clamp_distance(f32 d) {
  return d < CAMERA_MIN_DISTANCE ? CAMERA_MIN_DISTANCE
                                 : (d > CAMERA_MAX_DISTANCE ? CAMERA_MAX_DISTANCE : d);
}

f32 framing_distance(f32 span) {
  return clamp_distance(DISTANCE_SCALE * (SPAN_BASE + span) * field_of_view_ratio);
}

// The camera's height above the ground and its pitch for a follow distance: low and nearly level
// up close, rising and looking down farther out (0.4 rad and 3.875 at the greatest distance).
void height_and_pitch(f32 dist, f32* height, f32* pitch) {
  if (dist < LOW_VIEW_BELOW) {
    *height = LOW_HEIGHT;
    *pitch = LOW_PITCH;
    return;
  }
  const f32 t = (dist - LOW_VIEW_BELOW) / RISE_RANGE;
  *height = LOW_HEIGHT * (1.5f * t + 1.0f);
  *pitch = LOW_PITCH * (3.0f * t + 1.0f);
}

f32 ground_height(const rvobj* c) { return c ? c->ground_y : 0.0f; }

f32 margins() {
  return style_camera_margin(get_plyr_pdata_plyr_num(0)) +
         style_camera_margin(get_plyr_pdata_plyr_num(1));
}

bool line_undefined() {
  return tightrope_uv.x == 0.0f && tightrope_uv.y == 0.0f && tightrope_uv.z == 0.0f;
}

// A new framing of the fighters: the midpoint, the side of the line the camera looks from, the
// follow distance with its hysteresis, the destination and the target angles.
void reframe(const rvobj* c, rvpdata_camera* r, const rvobj* p1, const rvobj* p2, f32 d_line) {
  force_midpoint_calculation_update = 0;
  const f32 span = 0.5f * d_line + margins();
  midpoint_v3(&midpoint, &p1->pos, &p2->pos);
  cam_unit_vector = {-tightrope_perp_uv.x, 0.0f, -tightrope_perp_uv.z};
  RVVECTOR angles;
  v3_to_xy_ang(&angles, &cam_unit_vector);
  angles.y += RV_PI;  // looking back along it, at the midpoint

  f32 dist = framing_distance(span);
  // Below 3.5 the camera never backs off gradually: a growing span keeps it at the least.
  if (dist < NO_BACKING_OFF_BELOW && last_camera_distance < dist) dist = CAMERA_MIN_DISTANCE;
  if (std::fabs(dist - last_camera_distance) < DISTANCE_DEAD_BAND) dist = last_camera_distance;
  scale_v3(&midpoint_to_cam_vector, &cam_unit_vector, dist);
  last_camera_distance = dist;

  f32 height, pitch;
  height_and_pitch(dist, &height, &pitch);
  RVVECTOR dest = midpoint, mirrored = midpoint;
  xz_x_v_add_xz(&dest, &midpoint_to_cam_vector, 1.0f);
  xz_x_v_add_xz(&mirrored, &midpoint_to_cam_vector, -1.0f);
  dest.y = mirrored.y = height + ground_height(c);
  // The camera never swings across the fighting line: it keeps the side it is on.
  if (dist2_xz_to_xz(&mirrored, &c->pos) < dist2_xz_to_xz(&dest, &c->pos)) {
    dest = mirrored;
    angles.y += RV_PI;
  }
  r->destination = dest;
  r->target_angles = {pitch, norm_angle(angles.y), angles.z};
}

// After a danger zone moved the destination: the camera looks from it at the midpoint again.
// The view runs from the destination to the midpoint, so a lifted camera looks down.
void reaim(rvpdata_camera* r) {
  uv_v3_to_v3(&midpoint_to_cam_vector, &midpoint, &r->destination);
  const RVVECTOR view = {-midpoint_to_cam_vector.x, -midpoint_to_cam_vector.y,
                         -midpoint_to_cam_vector.z};
  RVVECTOR angles;
  v3_to_xy_ang_high_freq(&angles, &view);
  r->target_angles = {angles.x, norm_angle(angles.y), angles.z};
}

// The remaining turn toward an angle, wrapped into [-pi, pi].
f32 turn_toward(f32 target, f32 current) {
  return ang_sub_ang(norm_angle(target), norm_angle(current));
}

}  // namespace

f32 style_camera_margin(const rvpdata_plyr* record) {
  // A style table is taken on at load only when its script's row holds every column.
  const moveset* style = record ? record->active_moveset : nullptr;
  const style_table_row* table = style ? style->style_table.get() : nullptr;
  if (!table) return 0.0f;
  return std::isfinite(table->camera_value) ? table->camera_value : 0.0f;
}

s32 player_is_stationary(rvpdata_plyr* record) {
  if (!record) return 0;
  if (record->state == STATE_STATIONARY) return 1;
  const rvpdata_anim* state = fighter_anim_state(record);
  const moveset* style = record->active_moveset;
  const anim_script* stance = style ? style->anims[0].get() : nullptr;
  return state && stance && state->cur.anim.get() == stance ? 1 : 0;
}

void adj_cam_pos() {
  rvobj* c = camera_object();
  rvpdata_camera* r = get_pdata_of_camera();
  if (!c || !r) return;
  const rvobj* p1 = get_plyr_obj_plyr_num(0);
  const rvobj* p2 = get_plyr_obj_plyr_num(1);
  if (!p1 || !p2 || line_undefined() || camera_mode != 1) return;

  const f32 d_line = get_constrain_player_distance();
  const bool still = player_is_stationary(get_plyr_pdata_plyr_num(0)) &&
                     player_is_stationary(get_plyr_pdata_plyr_num(1));
  if ((force_midpoint_calculation_update || !still) && d_line > NO_REFRAME_DISTANCE)
    reframe(c, r, p1, p2, d_line);
  if (keep_camera_out_of_danger_zones(&r->destination)) reaim(r);

  const f32 rate = FOLLOW_RATE / (last_camera_distance / CAMERA_MIN_DISTANCE);
  remove_camera_offsets();
  radial_move_to_game_position(&r->destination, &midpoint, rate);
  const f32 dp = turn_toward(r->target_angles.x, c->ang.x);
  const f32 dy = turn_toward(r->target_angles.y, c->ang.y);
  if (dp * dp + dy * dy >= TURN_DEAD_ZONE) {
    c->ang.x += dp * rate;
    c->ang.y += dy * rate;
  }
  add_camera_offsets();
}

s32 radial_move_to_game_position(const RVVECTOR* destination, const RVVECTOR* centre, f32 rate) {
  rvobj* c = camera_object();
  if (!c) return 0;
  RVVECTOR from, to;
  v3_sub_v3(&from, &c->pos, centre);
  v3_sub_v3(&to, destination, centre);
  const f32 r_c = length_xz(&from), a_c = gxMathArcTanYX(from.x, from.z);
  const f32 r_d = length_xz(&to), a_d = gxMathArcTanYX(to.x, to.z);
  const f32 dr = r_d - r_c;
  const f32 da = ang_sub_ang(a_d, a_c);
  if (std::fabs(da) < ARRIVED_ANGLE && std::fabs(dr) < ARRIVED_RADIUS) return 1;
  const f32 radius = r_c + dr * rate, angle = a_c + da * rate;
  c->pos.x = centre->x + gxMathSin(angle) * radius;
  c->pos.z = centre->z + gxMathCos(angle) * radius;
  c->pos.y += (destination->y - c->pos.y) * rate;
  return 0;
}

void get_play_camera_position(RVVECTOR* out) {
  const rvobj* p1 = get_plyr_obj_plyr_num(0);
  const rvobj* p2 = get_plyr_obj_plyr_num(1);
  if (!p1 || !p2 || !out) return;
  RVVECTOR d;
  v3_sub_v3(&d, &p1->pos, &p2->pos);
  const f32 length = length_v3(&d);
  // Fighters on one point have no side between them: the camera's present side serves.
  const RVVECTOR side =
      length > 0.0f ? RVVECTOR{d.z / length, 0.0f, -d.x / length} : cam_unit_vector;
  const f32 dist = framing_distance(0.5f * length + margins());
  f32 height, pitch;
  height_and_pitch(dist, &height, &pitch);
  midpoint_v3(out, &p1->pos, &p2->pos);
  xz_x_v_add_xz(out, &side, dist);
  out->y = height + ground_height(camera_object());
}

// ---- Timed moves -------------------------------------------------------------------------------

namespace {

constexpr f32 NO_SPEED = -1.0f;  // a speed not given
constexpr f32 BLEND_SHARE = 0.2f;
constexpr f32 TICKS_PER_SECOND = 60.0f;
constexpr f32 UNSET_ANGLE = 10.0f;  // the orbit's stored angle between moves

// The speed profile that both moves share: a blend from the initial speed over the first fifth
// of the ticks, the desired speed, and a blend to the final speed over the last fifth, begun
// once the distance covered reaches the point where the blend would end at the mark.
struct speed_profile {
  u32 ticks;
  f32 desired, current, increment;
  u32 blending;
  f32 decelerate_at, final_increment;
  s32 decelerating;
  f32 travelled;
  s32 initialising = 1;

  void start(f32 length, f32 initial, f32 final, f32 time) {
    // A move of no time takes one tick.
    ticks = time * TICKS_PER_SECOND >= 1.0f ? u32(time * TICKS_PER_SECOND) : 1u;
    const f32 t = f32(ticks);
    const s32 given = (initial != NO_SPEED) + (final != NO_SPEED);
    desired = length / (given == 0 ? t : (given == 1 ? 0.8f * t : 0.6f * t));
    blending = u32(BLEND_SHARE * t);
    if (initial == NO_SPEED || blending == 0) {
      current = desired;
      increment = 0.0f;
    } else {
      current = initial;
      increment = (desired - initial) / f32(blending);
    }
    if (final == NO_SPEED || blending == 0) {
      final_increment = 0.0f;
      decelerate_at = 2.0f * length;  // never reached
    } else {
      final_increment = (final - desired) / f32(blending);
      f32 sum = 0.0f;
      for (u32 i = 0; i < blending; ++i) sum += desired + final_increment * f32(i);
      decelerate_at = std::fabs(length - sum);
    }
    decelerating = 0;
    travelled = 0.0f;
    initialising = 0;
  }

  bool run_out() const { return decelerating && blending == 0; }

  // The speed of this tick.
  f32 step() {
    if (travelled >= decelerate_at && !decelerating) {
      decelerating = 1;
      blending = u32(BLEND_SHARE * f32(ticks));
      increment = final_increment;
    }
    if (blending > 0) {
      if (decelerating) desired = current;
      --blending;
      current += increment;
    } else {
      current = desired;
    }
    travelled += current;
    return current;
  }

  void finish() {
    initialising = 1;
    desired = 0.0f;
    decelerating = 0;
    travelled = 0.0f;
  }
};

speed_profile straight;
RVVECTOR straight_unit;

struct orbit_state {
  speed_profile speed;
  RVVECTOR swing;  // horizontal unit vector from the centre toward the start
  f32 initial_radius, final_radius;
  f32 initial_height, final_height;
  f32 angle = UNSET_ANGLE;  // the signed angle to turn
};
orbit_state orbit;

}  // namespace

void get_target_movement_vector(const RVVECTOR* from, const RVVECTOR* to, RVVECTOR* out, f32 time) {
  if (!from || !to || !out) return;
  const f32 length = uv_v3_to_v3_dist(out, from, to);
  scale_v3(out, out, length / (time * TICKS_PER_SECOND * 0.6f));
}

s32 move_to_end_point(const RVVECTOR* end, const f32* initial_speed, f32* final_speed, s32 reset,
                      f32 time) {
  rvobj* c = camera_object();
  if (!c || !end || !initial_speed || !final_speed) return 1;
  RVVECTOR way;
  v3_sub_v3(&way, end, &c->pos);
  const f32 r = length_v3(&way);
  if (straight.run_out() || r < straight.desired || reset || (straight.initialising && r <= 0.0f)) {
    *final_speed = straight.current;
    straight.finish();
    return 1;
  }
  if (straight.initialising) {
    scale_v3(&straight_unit, &way, 1.0f / r);
    straight.start(r, *initial_speed, *final_speed, time);
  }
  v3_x_v_add_v3(&c->pos, &straight_unit, straight.step());
  return 0;
}

void reset_timed_moves() {
  straight.finish();
  orbit.speed.finish();
  orbit.angle = UNSET_ANGLE;
}

s32 orbit_position_to_end_point(const RVVECTOR* centre, const RVVECTOR* end,
                                const f32* initial_speed, f32* final_speed, s32 direction,
                                s32 reset, f32 time) {
  rvobj* c = camera_object();
  if (!c || !centre || !end || !initial_speed || !final_speed) return 1;
  speed_profile& s = orbit.speed;
  if (s.initialising && !reset) {
    RVVECTOR from, to;
    v3_sub_v3(&from, &c->pos, centre);
    v3_sub_v3(&to, end, centre);
    orbit.initial_radius = length_xz(&from);
    orbit.final_radius = length_xz(&to);
    orbit.swing = {0.0f, 0.0f, 0.0f};
    xz_x_v_add_xz(&orbit.swing, &from,
                  orbit.initial_radius > 0.0f ? 1.0f / orbit.initial_radius : 0.0f);
    orbit.initial_height = c->pos.y;
    orbit.final_height = end->y;
    f32 angle = gxMathArcTanYX(to.x, to.z) - gxMathArcTanYX(from.x, from.z);
    if (angle < 0.0f && direction == 1) angle += RV_TWO_PI;
    if (angle >= 0.0f && direction == 0) angle -= RV_TWO_PI;
    orbit.angle = angle;
    // Linear speeds become angular ones at the radius where each applies.
    const f32 initial = *initial_speed == NO_SPEED || orbit.initial_radius <= 0.0f
                            ? NO_SPEED
                            : *initial_speed / orbit.initial_radius;
    const f32 final = *final_speed == NO_SPEED || orbit.final_radius <= 0.0f
                          ? NO_SPEED
                          : *final_speed / orbit.final_radius;
    s.start(std::fabs(angle), initial, final, time);
  }
  const f32 turn = std::fabs(orbit.angle);
  if (reset || s.run_out() || turn - s.travelled < s.desired) {
    *final_speed = s.current * orbit.final_radius;
    s.finish();
    orbit.angle = UNSET_ANGLE;
    return 1;
  }
  s.step();
  const f32 turned = s.travelled;
  const f32 share = turn > 0.0f ? turned / turn : 1.0f;
  const f32 radius = orbit.initial_radius + (orbit.final_radius - orbit.initial_radius) * share;
  RVVECTOR swung;
  rotate_xz(&swung, &orbit.swing, orbit.angle < 0.0f ? -turned : turned);
  c->pos.x = centre->x + swung.x * radius;
  c->pos.z = centre->z + swung.z * radius;
  c->pos.y = orbit.initial_height + (orbit.final_height - orbit.initial_height) * share;
  return 0;
}
