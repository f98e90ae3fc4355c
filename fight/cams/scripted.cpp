// scripted.cpp -- the scripted camera: the parameter block the setters fill, the camera-script
// process, and the body that turns the block into a position and an orientation every tick; the
// conversation placement of the adventure.

#include <cmath>
#include <cstring>

#include "fight/cams/cams.h"
#include "fight/cams/cams_local.h"
#include "fight/collision/collision.h"
#include "fight/game/game_info.h"
#include "kernel/math/gxmath.h"

// Runs camera scripts and turns their settings into a camera placement. run_camera_script starts a
// process that executes the script and swaps the camera onto p_scripted_camera. The script's
// setter calls fill the shared scripted_camera_data; scripted_camera_step reads it once a tick,
// picks a place and an aim from the two modes, eases or cuts there and writes the done flags that
// the wait functions watch. Order matters: the mirror flag and the focus objects must be set
// before the setters that read them. When a script ends, the block is cleared and the earlier
// camera body returns.
scripted_camera_block scripted_camera_data;
item camera_script_monitor_item;

namespace {

constexpr f32 SNAP_DISTANCE = 0.01f;
constexpr f32 LOOK_HEIGHT = 1.55f;
constexpr f32 CONVERSATION_REACH = 1.15f;
constexpr f32 CONVERSATION_TURN = 0.45f;
constexpr f32 CONVERSATION_HEIGHT = 0.7f;
constexpr f32 HOLD_SLEEP = 60.0f;

void clear_block() {
  // Leaves zero rates, null focuses and a cleared mirror flag: after this an eased move stands
  // still until a script sets its rate, and the mirror has to be worked out again.
  std::memset(&scripted_camera_data, 0, sizeof scripted_camera_data);
  reset_timed_moves();
}

f32 floor_height() { return g_game_info.bgnd.ground_height; }

// p turned by the object's matrix, plus its position.
RVVECTOR object_relative(const rvobj* obj, const RVVECTOR* v) {
  RVVECTOR out;
  v3_x_mat(&out, v, rvobj_get_matrix(obj));
  v3_add_v3(&out, &out, &obj->pos);
  return out;
}

// Back to the body the script found, with the default view.
void restore_old_body() {
  rvproc_entry* entry = old_camera_function ? old_camera_function : p_camera_proc;
  xfer_camera(entry, 1);
}

// The pitch and yaw toward a target approach it by the rate, or are taken at once with the
// glitch; 1 when within the threshold.
s32 approach_angles(rvobj* c, const RVVECTOR& target, f32 rate, bool snap_when_close) {
  // Both angles are normalized so that the difference takes the short way round: from 6.2 to 0.1
  // it is about 0.18, not -6.1.
  const f32 dp = ang_sub_ang(norm_angle(target.x), norm_angle(c->ang.x));
  const f32 dy = ang_sub_ang(norm_angle(target.y), norm_angle(c->ang.y));
  if (dp * dp + dy * dy < TURN_THRESHOLD) {
    if (snap_when_close) {
      c->ang.x = target.x;
      c->ang.y = target.y;
      c->ang.z = target.z;
    }
    return 1;
  }
  c->ang.x += dp * rate;
  c->ang.y += dy * rate;
  return 0;
}

}  // namespace

// The mirrored yaw is the negative one brought back into range: 0.5 becomes about 5.78, which
// points the same way as -0.5.
f32 mirror_angle(f32 a) { return norm_angle(RV_TWO_PI - a); }

// ---- Running scripts ---------------------------------------------------------------------------

s32 run_camera_script(cmo* script, s32 function, s32 hold) {
  // A running script is destroyed, not finished, so its own clean-up never runs; the block is
  // cleared and the item set anew further down.
  if (item_check(&camera_script_monitor_item)) destroy_rvprocs_pid(PID_CAMERA_SCRIPT);
  rvhdr* data = nullptr;
  rvproc* p =
      _create_rvproc_generic_bigstack(PID_CAMERA_SCRIPT, PRIORITY_CAMERA_SCRIPT,
                                      p_run_camera_script, sizeof(camera_script_pdata), &data);
  if (!p) return 0;
  auto* d = reinterpret_cast<camera_script_pdata*>(data);
  d->script = script;
  d->function = function;
  d->hold = hold;
  item_set(&camera_script_monitor_item, as_rvhdr(p));
  // A script that replaces another keeps the body the first one found.
  if (rvproc* camera = get_camera_proc()) {
    rvproc_entry* current = camera->entry.get();
    if (current != p_scripted_camera) old_camera_function = current;
  }
  set_process_as_scriptable(p);
  clear_block();
  xfer_camera(p_scripted_camera, 1);
  return 1;
}

f32 p_run_camera_script() {
  auto* d = reinterpret_cast<camera_script_pdata*>(pdata_of_proc(aproc));
  if (d && d->script && active_cmdscript) {
    cmdscript_setup_execution(d->script, d->function);
    cmdscript_execute(d->script);
  }
  // With hold the process stays alive after the script, which keeps the final framing until
  // camera_exit_script or another script destroys it.
  if (d && d->hold)
    for (;;) rvproc_sleep(HOLD_SLEEP);
  clear_block();
  restore_old_body();
  item_clear(&camera_script_monitor_item);
  return -1.0f;
}

// Repeats the ending of p_run_camera_script, because a destroyed process never reaches it. The
// destruction comes last, so the rest is done even when the script process itself is the caller.
void camera_exit_script() {
  clear_block();
  restore_old_body();
  item_clear(&camera_script_monitor_item);
  destroy_rvprocs_pid(PID_CAMERA_SCRIPT);
}

void init_scripted_camera() { clear_block(); }

void cam_recalc_midpoint() {
  force_midpoint_calculation_update = 1;
  xfer_camera((g_game_info.flags[4] & GI4_ATTRACT_DEMO) ? p_attract_camera : p_camera_proc, 1);
}

// ---- Setters and queries -----------------------------------------------------------------------

void camera_set_movement_mode(s32 n) { scripted_camera_data.movement_mode = n; }
void camera_set_look_mode(s32 n) { scripted_camera_data.look_mode = n; }
void camera_set_movement_focus_obj(rvobj* obj) { scripted_camera_data.movement_focus = obj; }
void camera_set_lookat_focus(rvobj* obj) { scripted_camera_data.lookat_focus = obj; }

void camera_set_movement_offset(const RVVECTOR* v) {
  if (!v) return;
  // The height is given above the floor and stored in world terms: 1.5 over a floor at 2 is stored
  // as 3.5. The explicit setter adds nothing.
  scripted_camera_data.movement_offset = {v->x, v->y + floor_height(), v->z};
}
void camera_set_movement_offset_explicit(f32 x, f32 y, f32 z) {
  scripted_camera_data.movement_offset = {x, y, z};
}
// Converted once, with the focus where it stands now, so the stored value is a world position that
// does not follow the object. The focus has to be set first; without one the call changes nothing.
void camera_set_movement_offset_obj_rel(const RVVECTOR* v) {
  if (v && scripted_camera_data.movement_focus)
    scripted_camera_data.movement_offset = object_relative(scripted_camera_data.movement_focus, v);
}
void camera_set_lookat_offset(const RVVECTOR* v) {
  if (!v) return;
  scripted_camera_data.lookat_offset = {v->x, v->y + floor_height(), v->z};
}
void camera_set_lookat_offset_explicit(f32 x, f32 y, f32 z) {
  scripted_camera_data.lookat_offset = {x, y, z};
}
void camera_set_lookat_offset_obj_rel(const RVVECTOR* v) {
  if (v && scripted_camera_data.lookat_focus)
    scripted_camera_data.lookat_offset = object_relative(scripted_camera_data.lookat_focus, v);
}
void camera_set_rotation_rate(f32 r) { scripted_camera_data.rotation_rate = r; }
void camera_set_movement_rate(f32 r) { scripted_camera_data.movement_rate = r; }
void camera_set_glitch_flag() { scripted_camera_data.glitch = 1; }
void camera_set_check_tarvel_collisions_flag(s32 n) { scripted_camera_data.check_collisions = n; }
void camera_set_custom_camera_movement_flag(s32 n) { scripted_camera_data.custom_movement = n; }
void camera_set_radial_movement(s32 n) { scripted_camera_data.radial_movement = n; }
void camera_set_center_of_rotation(const RVVECTOR* v) {
  if (v) scripted_camera_data.centre = *v;
}
void camera_set_travel_time(f32 t) { scripted_camera_data.travel_time = t; }
void camera_set_rotation_direction(s32 n) { scripted_camera_data.rotation_direction = n; }
void camera_set_initial_speed(f32 s) { scripted_camera_data.initial_speed = s; }
void camera_set_final_speed(f32 s) { scripted_camera_data.final_speed = s; }

// For the angle modes lookat_offset holds pitch and yaw instead of a point. The mirror flag is
// read here, so case 0 or 1 of camera_special_function has to come earlier.
void camera_setup_tightrope_angle_offset(f32 pitch, f32 yaw) {
  if (scripted_camera_data.mirror) yaw = mirror_angle(yaw);
  scripted_camera_data.lookat_offset.x = pitch;
  scripted_camera_data.lookat_offset.y = yaw;
}

void camera_setup_radial_position(f32 radius, f32 angle, f32 height) {
  if (scripted_camera_data.mirror) angle = mirror_angle(angle);
  scripted_camera_data.radius = radius;
  scripted_camera_data.radial_angle = angle;
  // Stored as a world height with no floor added, over whatever camera_set_movement_offset put
  // there.
  scripted_camera_data.movement_offset.y = height;
}

void camera_setup_simple_rotation(f32 angle, s32 ticks) {
  scripted_camera_block& b = scripted_camera_data;
  // The angle is spread over the ticks and scaled by the game speed: 1.5 over 60 ticks at speed 1
  // is 0.025 a tick. Without a positive tick count the whole angle is applied each tick.
  f32 rate = ticks > 0 ? angle * game_speed / f32(ticks) : angle * game_speed;
  if (b.mirror) rate = -rate;
  const rvobj* c = camera_object();
  if (c && b.movement_focus && b.lookat_focus) {
    b.radius = dist_xz_to_xz(&c->pos, &b.movement_focus->pos);
    RVVECTOR u;
    xz_unit_vector(&u, &b.lookat_focus->pos, &c->pos);
    b.swing = {u.x * b.radius, 0.0f, u.z * b.radius};
    b.centre = b.lookat_focus->pos;
    b.angle_per_tick = rate;
  }
}

void camera_setup_radial_sweep(f32 sx, f32 sy, f32 sz, f32 f, f32 rate, f32 radius, f32 cx, f32 cy,
                               f32 cz) {
  scripted_camera_block& b = scripted_camera_data;
  b.swing = {sx, sy, sz};
  b.final_speed = f;
  b.angle_per_tick = rate;
  b.radius = radius;
  b.centre.x = cx;
  b.centre.y = cy;
  const rvobj* c = camera_object();
  b.centre.z = cz >= 0.0f ? cz : (c ? c->ang.y : 0.0f);
}

// Kept in the camera's process data and not in the block, so clear_block does not drop the two
// fighters.
void camera_set_attacker(rvobj* obj) {
  if (rvpdata_camera* r = get_pdata_of_camera()) r->attacker = obj;
}
rvobj* camera_get_attacker() {
  rvpdata_camera* r = get_pdata_of_camera();
  return r ? r->attacker : nullptr;
}
void camera_set_victim(rvobj* obj) {
  if (rvpdata_camera* r = get_pdata_of_camera()) r->victim = obj;
}
rvobj* camera_get_victim() {
  rvpdata_camera* r = get_pdata_of_camera();
  return r ? r->victim : nullptr;
}
s32 camera_get_mirror_flag() { return scripted_camera_data.mirror; }

f32 camera_get_pos(s32 axis) {
  const rvobj* c = camera_object();
  if (!c) return 0.0f;
  return axis == 1 ? c->pos.y : (axis == 2 ? c->pos.z : c->pos.x);
}

s32 camera_is_pos_move_done() { return scripted_camera_data.position_done; }
s32 camera_is_ang_move_done() { return scripted_camera_data.angle_done; }
void camera_reset_pos_done_flag() { scripted_camera_data.position_done = 0; }
void camera_reset_ang_done_flag() { scripted_camera_data.angle_done = 0; }

// A caller without a stack of its own cannot sleep where it stands: it returns at once.
void camera_wait_for_pos_move_done() {
  while (!scripted_camera_data.position_done && aproc && rvproc_has_stack(aproc))
    rvproc_sleep(1.0f);
}
void camera_wait_for_ang_move_done() {
  while (!scripted_camera_data.angle_done && aproc && rvproc_has_stack(aproc)) rvproc_sleep(1.0f);
}
void camera_wait_for_pos_and_ang_move_done() {
  while (!(scripted_camera_data.position_done && scripted_camera_data.angle_done) && aproc &&
         rvproc_has_stack(aproc))
    rvproc_sleep(1.0f);
}

// A simple rotation set up while paused gets a rate of 0, since the rate is multiplied by
// game_speed at that moment.
void camera_pause_player() { game_speed = 0.0f; }
void camera_unpause_player() { reset_game_speed(); }

// Judged along the camera's forward axis: facing +z with a at x -1 and b at x 1, dx is 2 and the
// answer is 1. Missing objects and ties give 0.
s32 is_a_to_the_right_of_b(const rvobj* a, const rvobj* b) {
  if (!a || !b) return 0;
  const f32 dx = b->pos.x - a->pos.x, dz = b->pos.z - a->pos.z;
  // (d x up) = (-d.z, 0, d.x), against the forward axis.
  return -dz * cam_forward_uv.x + dx * cam_forward_uv.z > 0.0f ? 1 : 0;
}

void camera_special_function(s32 n) {
  scripted_camera_block& b = scripted_camera_data;
  rvobj* c = camera_object();
  switch (n) {
    case 0: {
      const rvobj* attacker = camera_get_attacker();
      const rvobj* victim = camera_get_victim();
      b.mirror = is_a_to_the_right_of_b(attacker, victim);
      if (attacker && victim) {
        xz_unit_vector(&b.attacker_direction, &attacker->pos, &victim->pos);
        // Measured from the z axis toward x: a direction of (1, 0, 0) gives pi / 2.
        // CAM_LOOK_HEADING adds its yaw to this heading, while CAM_MOVE_RADIAL turns the direction
        // vector itself.
        b.attacker_heading =
            norm_angle(gxMathArcTanYX(b.attacker_direction.x, b.attacker_direction.z));
      }
      break;
    }
    case 1: b.mirror = 0; break;
    case 2:
      if (c && b.movement_focus) {
        RVVECTOR v;
        v3_sub_v3(&v, &b.movement_focus->pos, &c->pos);
        scale_v3(&v, &v, b.movement_rate);
        set_camera_velocity(&v);
      }
      break;
    case 3: {
      const RVVECTOR zero = {0.0f, 0.0f, 0.0f};
      if (c) c->pos_vel = zero;
      break;
    }
    case 4: {
      const rvobj* p1 = get_plyr_obj_plyr_num(0);
      const rvobj* p2 = get_plyr_obj_plyr_num(1);
      if (c && p1 && p2) {
        RVVECTOR pos, look;
        get_play_camera_position(&pos);
        midpoint_v3(&look, &p1->pos, &p2->pos);
        look.y = LOOK_HEIGHT + c->ground_y - 3.0f * std::tan(0.1f);
        c->pos = pos;
        look_at_target(&look);
      }
      turn_camera_off();
      if (aproc && rvproc_has_stack(aproc)) rvproc_sleep(1.0f);
      turn_camera_on();
      break;
    }
    default: break;
  }
}

// ---- The conversation placement ----------------------------------------------------------------

void find_best_conversation_camera_position() {
  scripted_camera_block& b = scripted_camera_data;
  rvobj* focus = b.lookat_focus;
  rvobj* hero = SERVICE(cams_services, tarvel_hero)();
  const rvobj* c = camera_object();
  if (!focus || !hero || !c) return;
  RVVECTOR u, v;
  uv_v3_to_v3(&u, &focus->pos, &hero->pos);
  u = {u.x * CONVERSATION_REACH, 0.0f, u.z * CONVERSATION_REACH};
  uv_v3_to_v3(&v, &c->pos, &focus->pos);
  v.y = 0.0f;
  RVVECTOR candidate[2];
  for (s32 i = 0; i < 2; ++i) {
    RVVECTOR turned;
    rotate_xz(&turned, &u, i == 0 ? CONVERSATION_TURN : -CONVERSATION_TURN);
    // Tested at the focus's height: only the horizontal place matters for the choice.
    RVVECTOR p = {focus->pos.x + turned.x, focus->pos.y, focus->pos.z + turned.z};
    RVVECTOR pulled;
    if (repel_point_against_global_collision_list_toward_target(&p, &focus->pos, &pulled,
                                                                CAMERA_COLLISION_MASK))
      p = pulled;
    candidate[i] = p;
  }
  const RVVECTOR& best =
      dist2_xz_to_xz(&candidate[0], &c->pos) < dist2_xz_to_xz(&candidate[1], &c->pos)
          ? candidate[0]
          : candidate[1];
  // x and z are relative to the look-at focus and y is a world height, the form CAM_MOVE_FOCUS_XZ
  // reads, so the movement focus has to be the same object.
  b.movement_offset = {best.x - focus->pos.x, CONVERSATION_HEIGHT + floor_height(),
                       best.z - focus->pos.z};
  // Positive when the camera stands on the far side of the focus from the hero. Easing from there
  // would pass by the focus, so the move becomes a cut.
  if (xz_dot_xz(&v, &u) > 0.0f) {
    b.glitch = 1;
    if (rvpdata_camera* r = get_pdata_of_camera()) r->flags |= CAMERA_CUT_TO_DESTINATION;
  }
}

// Bit 0 stands for flipping x, bit 1 for z. With no focus, an offset of (2, 1, 3) and the camera
// at x -2, z 3, the x flip is nearer (0 against 16), so mask is 1; if allowed is 1 as well, x
// becomes -2 and the eased move goes on.
void camera_check_reverse_move_offset(s32 allowed, s32 blocked) {
  scripted_camera_block& b = scripted_camera_data;
  const rvobj* c = camera_object();
  if (!c) return;
  auto place = [&](RVVECTOR o) {
    return b.movement_focus ? object_relative(b.movement_focus, &o) : o;
  };
  const RVVECTOR o = b.movement_offset;
  const RVVECTOR plain = place(o);
  const RVVECTOR flipped[2] = {place({-o.x, o.y, o.z}), place({o.x, o.y, -o.z})};
  const f32 d_plain = dist2_xz_to_xz(&plain, &c->pos);
  s32 mask = 0;
  for (s32 axis = 0; axis < 2; ++axis) {
    const s32 bit = 1 << axis;
    if (dist2_xz_to_xz(&flipped[axis], &c->pos) < d_plain && !(blocked & bit)) {
      mask |= bit;
      if (allowed & bit) {
        if (axis == 0)
          b.movement_offset.x = -b.movement_offset.x;
        else
          b.movement_offset.z = -b.movement_offset.z;
      }
    }
  }
  if (mask != 0 && mask != allowed) {
    b.glitch = 1;
    // The sleep gives scripted_camera_step a tick to act on the glitch before the modes are
    // switched off.
    if (aproc && rvproc_has_stack(aproc)) rvproc_sleep(1.0f);
    b.movement_mode = CAM_MOVE_NONE;
    b.look_mode = CAM_LOOK_NONE;
  }
}

// ---- The body ----------------------------------------------------------------------------------

void scripted_camera_step() {
  scripted_camera_block& b = scripted_camera_data;
  rvobj* c = camera_object();
  if (!c) return;
  remove_camera_offsets();

  // Where the movement goes.
  const RVVECTOR F = b.movement_focus ? b.movement_focus->pos : RVVECTOR{0.0f, 0.0f, 0.0f};
  const RVVECTOR& O = b.movement_offset;
  // Starting from the present position makes an unhandled mode, or CAM_MOVE_FOCUS_REL without a
  // focus, hold the camera still.
  RVVECTOR P = c->pos;
  switch (b.movement_mode) {
    case CAM_MOVE_FOCUS_XZ: P = {F.x + O.x, O.y, F.z + O.z}; break;
    case CAM_MOVE_FOCUS: v3_add_v3(&P, &F, &O); break;
    case CAM_MOVE_RADIAL: {
      RVVECTOR d;
      rotate_xz(&d, &b.attacker_direction, b.radial_angle);
      P = {F.x + d.x * b.radius, O.y, F.z + d.z * b.radius};
      break;
    }
    case CAM_MOVE_ABSOLUTE: P = O; break;
    case CAM_MOVE_FOCUS_REL:
    case CAM_MOVE_FOCUS_REL_XZ:
      if (b.movement_focus) P = object_relative(b.movement_focus, &O);
      if (b.movement_mode == CAM_MOVE_FOCUS_REL_XZ) P.y = O.y;
      break;
    case CAM_MOVE_ROTATE:
      // The swing is turned in place and keeps its state between ticks, so an extra call in a tick
      // would turn the camera twice as far.
      rotate_xz(&b.swing, &b.swing, b.angle_per_tick);
      P = {b.centre.x + b.swing.x, O.y, b.centre.z + b.swing.z};
      break;
    default: break;
  }

  // Where the look goes: angles, or a point.
  const RVVECTOR G = b.lookat_focus ? b.lookat_focus->pos : RVVECTOR{0.0f, 0.0f, 0.0f};
  const RVVECTOR& K = b.lookat_offset;
  RVVECTOR angles = c->ang, point;
  // Needed in the angle modes too: the collision test below starts its segment at this point.
  get_current_target(&point);
  const s32 look = b.look_mode;
  switch (look) {
    case CAM_LOOK_ANGLES:
    case CAM_LOOK_ANGLES_SNAP: angles = K; break;
    case CAM_LOOK_HEADING: angles = {K.x, b.attacker_heading + K.y, c->ang.z}; break;
    case CAM_LOOK_POINT: point = K; break;
    case CAM_LOOK_FOCUS:
    case CAM_LOOK_FOCUS_FIXED: point = G; break;
    case CAM_LOOK_FOCUS_AT:
    case CAM_LOOK_FOCUS_AT_FIXED: point = {G.x, K.y, G.z}; break;
    case CAM_LOOK_FOCUS_REL:
      if (b.lookat_focus) point = object_relative(b.lookat_focus, &K);
      break;
    default: break;
  }

  if (b.movement_mode != CAM_MOVE_NONE) {
    if (b.glitch) {
      c->pos = P;
      b.position_done = 1;
    } else {
      bool stop = false;
      RVVECTOR hit;
      // Tested from the look point outward, so an obstacle between it and the wanted place pulls
      // the camera in to the near side.
      if (b.check_collisions &&
          collide_segment_against_global_collision_list(&point, &P, &hit, CAMERA_COLLISION_MASK)) {
        P = hit;
        stop = true;
      }
      if (b.custom_movement) {
        f32 initial = b.initial_speed, final = b.final_speed;
        b.position_done = b.radial_movement
                              ? orbit_position_to_end_point(&b.centre, &P, &initial, &final,
                                                            b.rotation_direction, 0, b.travel_time)
                              : move_to_end_point(&P, &initial, &final, 0, b.travel_time);
      } else if (dist_v3_to_v3(&P, &c->pos) < SNAP_DISTANCE) {
        c->pos = P;
        b.position_done = 1;
      } else {
        RVVECTOR d;
        v3_sub_v3(&d, &P, &c->pos);
        // Closes a fixed share of the gap: 10 units at a rate of 0.1 become 9, then 8.1, and come
        // within the 0.01 snap after about 66 ticks.
        v3_x_v_add_v3(&c->pos, &d, b.movement_rate);
        b.position_done = 0;
      }
      // A blocked move takes one step and ends. look was copied earlier, so the turn below still
      // runs this tick.
      if (stop) b.movement_mode = b.look_mode = 0;
    }
  }

  // This range test and the next one rely on the CAM_LOOK_ values keeping their order.
  if (look >= CAM_LOOK_ANGLES && look <= CAM_LOOK_HEADING) {
    if (b.glitch) {
      c->ang = angles;
      b.angle_done = 1;
    } else {
      b.angle_done = approach_angles(c, angles, b.rotation_rate, look == CAM_LOOK_ANGLES_SNAP);
    }
  } else if (look >= CAM_LOOK_POINT && look <= CAM_LOOK_FOCUS_REL) {
    if (b.glitch || look == CAM_LOOK_FOCUS_FIXED || look == CAM_LOOK_FOCUS_AT_FIXED) {
      look_at_target(&point);
    } else {
      RVVECTOR dir, target;
      // An eased move aims from the place it is heading for, so the angles are right on arrival; a
      // timed move aims from where the camera is now.
      v3_sub_v3(&dir, &point, b.custom_movement ? &c->pos : &P);
      v3_to_xy_ang(&target, &dir);
      target.z = c->ang.z;
      b.angle_done = approach_angles(c, target, b.rotation_rate, false);
    }
  }

  add_camera_offsets();
  // A cut lasts one step; left set, the flag would make later moves jump as well.
  b.glitch = 0;
}

f32 p_scripted_camera() {
  cam_ang_offset = cam_pos_offset = {0.0f, 0.0f, 0.0f};
  // One tick passes before the first step, giving the script a chance to fill the block.
  rvproc_sleep(1.0f);
  for (;;) {
    scripted_camera_step();
    rvproc_sleep(1.0f);
  }
}
