// special.cpp -- the special-move camera's eased swing, the camera-relative terms that sounds and
// displays use, and the adventure's interaction camera that frames the hero and the person he
// talks to.

#include <cmath>
#include <cstring>

#include "combat/states/states.h"
#include "fight/cams/cams_local.h"
#include "fight/collision/collision.h"
#include "fight/game/game_info.h"
#include "kernel/math/gxmath.h"

// Eases the camera to a requested framing of a fighter, measures world points against the camera
// for sound volume and pan, and frames two talkers in an adventure conversation. The setup calls
// fill smc_data and hand the camera process to p_special_move_cam, which reads it back. For
// conversations, run_interaction_camera_script starts a script process,
// interaction_cam_set_target_info writes a placement into g_ic_data, and p_interaction_cam carries
// it out, counting down the ticks_left that the next placement waits on. Both camera loops write
// the pose between remove_camera_offsets and add_camera_offsets, so the offsets do not build up in
// the path.
smc_params smc_data;
interaction_cam_params g_ic_data;
RVVECTOR conversation_midpoint;
f32 conversation_interaction_angle;

namespace {

constexpr f32 HOLD_SLEEP = 60.0f;
constexpr f32 LOOK_RATE = 0.1f;

bool attract_demo() { return (g_game_info.flags[4] & GI4_ATTRACT_DEMO) != 0; }

// Negating both orbit_angle and yaw_offset mirrors the framing for an object on the left, so one
// set of numbers serves both sides: 0.5 and 0.2 become -0.5 and -0.2. During the attract demo
// neither smc_data nor the camera process is touched.
void setup(f32 orbit_angle, f32 radius, f32 height, f32 yaw_offset, f32 pitch, s32 move_ticks,
           s32 hold_ticks, rvobj* object, bool on_left) {
  if (attract_demo()) return;
  if (on_left) {
    orbit_angle = -orbit_angle;
    yaw_offset = -yaw_offset;
  }
  item_set(&smc_data.object, object ? as_rvhdr(object) : nullptr);
  if (!object) item_clear(&smc_data.object);
  smc_data.orbit_angle = orbit_angle;
  smc_data.radius = radius;
  // Stored as a world height, so p_special_move_cam uses it directly and must not add the ground
  // height again.
  smc_data.height = height + g_game_info.bgnd.ground_height;
  smc_data.yaw_offset = yaw_offset;
  smc_data.pitch = pitch;
  smc_data.move_ticks = move_ticks;
  smc_data.hold_ticks = hold_ticks;
  xfer_camera(p_special_move_cam, 1);
}

[[noreturn]] void hold_forever() {
  for (;;) rvproc_sleep(HOLD_SLEEP);
}

}  // namespace

// ---- The special-move camera -------------------------------------------------------------------

void special_move_cam_setup(f32 orbit_angle, f32 radius, f32 height, f32 yaw_offset, f32 pitch,
                            s32 move_ticks, s32 hold_ticks, s32) {
  setup(orbit_angle, radius, height, yaw_offset, pitch, move_ticks, hold_ticks, plyr_obj,
        plyr_obj && am_i_on_the_left());
}

// Judges the side between the two objects passed in; if either is null the framing is not
// mirrored.
void special_move_cam_setup2(f32 orbit_angle, f32 radius, f32 height, f32 yaw_offset, f32 pitch,
                             s32 move_ticks, s32 hold_ticks, s32, rvobj* object, rvobj* other) {
  setup(orbit_angle, radius, height, yaw_offset, pitch, move_ticks, hold_ticks, object,
        object && other && am_i_on_the_left2(object, other));
}

void special_move_cam_end() { xfer_camera(p_camera_proc, 1); }

void reset_camera_paths() { reset_timed_moves(); }

// The end pose is worked out once, from where the object stands and faces at the start, so its
// later movement does not shift the target.
f32 p_special_move_cam() {
  const rvobj* O = as_rvobj(item_check(&smc_data.object));
  rvobj* c = camera_object();
  if (!O || !c) {
    xfer_camera(p_camera_proc, 0);
    return 0.0f;
  }
  const f32 a = norm_angle(O->ang.y + smc_data.orbit_angle);
  const RVVECTOR P = {O->pos.x + gxMathSin(a) * smc_data.radius, smc_data.height,
                      O->pos.z + gxMathCos(a) * smc_data.radius};
  RVVECTOR A = {smc_data.pitch, O->ang.y + smc_data.yaw_offset, 0.0f};
  norm_angles_v3(&A);
  // The starting pose is read with the offsets taken off, because the loop adds them back on each
  // pass and would otherwise count them twice.
  remove_camera_offsets();
  const RVVECTOR S = c->pos, start = c->ang;
  add_camera_offsets();
  const RVVECTOR turn = {ang_sub_ang(A.x, norm_angle(start.x)),
                         ang_sub_ang(A.y, norm_angle(start.y)),
                         ang_sub_ang(A.z, norm_angle(start.z))};
  s32 moves = smc_data.move_ticks, hold = smc_data.hold_ticks;
  // Spreads half a cosine wave over the move, so the weight w starts and ends gently. With
  // move_ticks of 4, w runs 0.15, 0.5, 0.85, 1. With no move ticks the step is zero and the camera
  // stays where it is.
  const f32 step = moves > 0 ? RV_PI / f32(moves) : 0.0f;
  f32 t = 0.0f;
  // The hold count covers the move as well and runs one pass more than its value: move_ticks 4
  // with hold_ticks 10 gives 11 passes, 4 moving and 7 still. A hold shorter than the move cuts
  // the move off before it reaches P.
  do {
    remove_camera_offsets();
    if (moves > 0) {
      t += step;
      const f32 w = 0.5f * (1.0f - std::cos(t));
      --moves;
      c->pos = {S.x + (P.x - S.x) * w, S.y + (P.y - S.y) * w, S.z + (P.z - S.z) * w};
      c->ang = {start.x + turn.x * w, start.y + turn.y * w, start.z + turn.z * w};
    }
    add_camera_offsets();
    rvproc_sleep(1.0f);
  } while (--hold >= 0);
  force_midpoint_calculation_update = 1;
  xfer_camera(p_camera_proc, 0);
  return 0.0f;
}

// ---- Camera-relative terms ---------------------------------------------------------------------

void cam_calc_right_at_up_offsets(const RVVECTOR* pos, f32* at, f32* right, f32* up) {
  const rvobj* c = camera_object();
  if (!c || !pos) return;
  RVVECTOR v;
  v3_sub_v3(&v, pos, &c->pos);
  if (at) *at = v3_dot_v3(&v, &cam_forward_uv);
  if (right) *right = v3_dot_v3(&v, &cam_right_uv);
  if (up) *up = v3_dot_v3(&v, &cam_up_uv);
}

// Note the order: far comes before near. Volume falls in a straight line between them, so far 100
// and near 20 give 0.5 at distance 60. A result of -1 means there was no camera or point to
// measure, as distinct from 0 for silence.
f32 get_volume_from_distance(const RVVECTOR* pos, f32 far, f32 near) {
  const rvobj* c = camera_object();
  if (!c || !pos) return -1.0f;
  const f32 d = dist_v3_to_v3(pos, &c->pos);
  // No fall-off band: full inside, silent at and beyond it, never a division by zero.
  if (far == near) return d < near ? 1.0f : 0.0f;
  return d < far ? 1.0f - (d - near) / (far - near) : 0.0f;
}

// Measures the angle between the camera's heading and the point on the ground plane, in quarter
// turns: 0 ahead, 1 at the side, 2 behind, negative on the camera's right. A point directly above
// or below the camera has no heading and gives 0.
f32 get_pan_value(const RVVECTOR* pos) {
  const rvobj* c = camera_object();
  if (!c || !pos) return 0.0f;
  // Exact square roots: near straight ahead the arc cosine magnifies any error of a table root.
  const f32 ux = pos->x - c->pos.x, uz = pos->z - c->pos.z;
  const f32 lu = std::sqrt(ux * ux + uz * uz);
  const f32 lf =
      std::sqrt(cam_forward_uv.x * cam_forward_uv.x + cam_forward_uv.z * cam_forward_uv.z);
  const f32 lr = std::sqrt(cam_right_uv.x * cam_right_uv.x + cam_right_uv.z * cam_right_uv.z);
  if (lu <= 0.0f || lf <= 0.0f || lr <= 0.0f) return 0.0f;
  const f32 cosine = (cam_forward_uv.x * ux + cam_forward_uv.z * uz) / (lf * lu);
  // Rounding can push the cosine just past 1 or -1, where acos returns NaN, hence the clamp.
  const f32 a = std::acos(std::fmax(-1.0f, std::fmin(1.0f, cosine))) / (RV_PI / 2.0f);
  return cam_right_uv.x * ux + cam_right_uv.z * uz > 0.0f ? -a : a;
}

// ---- The interaction camera --------------------------------------------------------------------

namespace {

RVVECTOR along(f32 angle) {
  RVVECTOR u;
  uv_from_angle_y(&u, angle);
  return u;
}

// The midpoint between the two at their mean ground height, and the heading of their line.
void conversation_line(const rvobj* hero, const rvobj* partner) {
  conversation_midpoint = {0.5f * (hero->pos.x + partner->pos.x),
                           0.5f * (hero->ground_y + partner->ground_y),
                           0.5f * (hero->pos.z + partner->pos.z)};
  // The heading runs from partner to hero. When both are the same object the difference is zero
  // and has no direction, so the object's own facing is used.
  conversation_interaction_angle =
      hero == partner ? hero->ang.y
                      : gxMathArcTanYX(hero->pos.x - partner->pos.x, hero->pos.z - partner->pos.z);
}

// Turns a placement into a world point: the angle is relative to the conversation line, the radius
// lies in the ground plane and the height counts from the midpoint. It reads the shared midpoint
// and heading, so conversation_line must have set them first.
RVVECTOR planned(f32 angle, f32 radius, f32 height) {
  const RVVECTOR u = along(angle + conversation_interaction_angle);
  return {conversation_midpoint.x + u.x * radius, conversation_midpoint.y + height,
          conversation_midpoint.z + u.z * radius};
}

bool path_blocked(const RVVECTOR* from, const RVVECTOR* to, RVVECTOR* hit) {
  RVVECTOR ignored;
  return collide_segment_against_global_collision_list(from, to, hit ? hit : &ignored,
                                                       CAMERA_COLLISION_MASK) != 0;
}

void block() {
  g_ic_data.blocked = 1;
  // A blocked camera holds: its move is over, so the next placement need not wait for it.
  g_ic_data.ticks_left = 0;
}

}  // namespace

void run_interaction_camera_script(cmo* script, s32 function) {
  if (SERVICE(cams_services, active_npc_no_camera)()) return;
  // Drops the last script's blocked, mirrored and ticks_left, so the new script neither waits for
  // an old move nor inherits its side.
  std::memset(&g_ic_data, 0, sizeof g_ic_data);
  if (rvproc* p = find_rvproc_pid(PID_CAMERA_SCRIPT)) {
    // A script process that is still running means the conversation goes on, so the first
    // placement will not search for the nearest variant. The new script is stored before the
    // transfer, since the restarted process reads it at once.
    g_ic_data.fresh_script = 0;
    if (auto* d = reinterpret_cast<camera_script_pdata*>(pdata_of_proc(p))) {
      d->script = script;
      d->function = function;
    }
    xfer_proc(p, p_run_interaction_camera);
    return;
  }
  g_ic_data.fresh_script = 1;
  rvhdr* data = nullptr;
  rvproc* p =
      _create_rvproc_generic_bigstack(PID_CAMERA_SCRIPT, PRIORITY_INTERACTION_SCRIPT,
                                      p_run_interaction_camera, sizeof(camera_script_pdata), &data);
  if (!p) return;
  auto* d = reinterpret_cast<camera_script_pdata*>(data);
  d->script = script;
  d->function = function;
  set_process_as_scriptable(p);
}

// Stays alive after its script until there is no conversation partner. That is how
// run_interaction_camera_script can find it and treat the next script as a continuation.
f32 p_run_interaction_camera() {
  auto* d = reinterpret_cast<camera_script_pdata*>(pdata_of_proc(aproc));
  if (d && d->script && active_cmdscript) {
    cmdscript_setup_execution(d->script, d->function);
    cmdscript_execute(d->script);
  }
  while (SERVICE(cams_services, conversation_partner)()) rvproc_sleep(1.0f);
  return -1.0f;
}

// Waits for the running move to end, but only in a process with its own stack, which can sleep
// here; any other caller replaces the move at once.
void interaction_cam_set_target_info(f32 ticks, f32 camera_angle, f32 camera_radius,
                                     f32 camera_height, f32 look_angle, f32 look_radius,
                                     f32 look_height) {
  while (g_ic_data.ticks_left != 0 && aproc && rvproc_has_stack(aproc)) rvproc_sleep(1.0f);
  g_ic_data.camera_angle = norm_angle(camera_angle);
  g_ic_data.camera_radius = camera_radius;
  g_ic_data.camera_height = camera_height;
  g_ic_data.look_angle = norm_angle(look_angle);
  g_ic_data.look_radius = look_radius;
  g_ic_data.look_height = look_height;
  const f32 speed = game_speed;
  // Keeps the duration steady in real time: 30 ticks become 60 at game speed 0.5. A result of 1 or
  // less, or a speed that is not positive, makes the placement a cut.
  const s32 scaled = speed > 0.0f ? s32(ticks / speed) : 1;
  if (scaled <= 1) {
    g_ic_data.ticks_left = 1;
    g_ic_data.glitched = 1;
  } else {
    g_ic_data.ticks_left = scaled;
    g_ic_data.glitched = 0;
  }
  rvobj* hero = SERVICE(cams_services, tarvel_hero)();
  rvobj* partner = SERVICE(cams_services, conversation_partner)();
  if (hero)
    item_set(&g_ic_data.hero, as_rvhdr(hero));
  else
    item_clear(&g_ic_data.hero);
  if (partner)
    item_set(&g_ic_data.partner, as_rvhdr(partner));
  else
    item_clear(&g_ic_data.partner);
  xfer_camera(p_interaction_cam, 0);
}

// Tells a cut from a move. The answer can change once the camera process runs, as
// check_reverse_interaction_cam_targets may turn a move into a cut or clear the flag when both
// sides are blocked.
s32 interaction_cam_glitched() { return g_ic_data.glitched; }

void look_at_interaction_target(const RVVECTOR* point, s32 snap) {
  rvobj* c = camera_object();
  if (!c || !point) return;
  RVVECTOR d, target;
  v3_sub_v3(&d, point, &c->pos);
  v3_to_xy_ang_high_freq(&target, &d);
  norm_angles_v3(&target);
  if (snap) {
    c->ang = target;
    return;
  }
  // Closes a tenth of the remaining angle per call, so an error of 0.5 becomes 0.45, then 0.405.
  c->ang.x += LOOK_RATE * ang_sub_ang(target.x, norm_angle(c->ang.x));
  c->ang.y += LOOK_RATE * ang_sub_ang(target.y, norm_angle(c->ang.y));
  c->ang.z += LOOK_RATE * ang_sub_ang(target.z, norm_angle(c->ang.z));
}

void check_reverse_interaction_cam_targets() {
  interaction_cam_params& ic = g_ic_data;
  const rvobj* hero = as_rvobj(item_check(&ic.hero));
  const rvobj* partner = as_rvobj(item_check(&ic.partner));
  const rvobj* c = camera_object();
  if (!hero || !partner || !c) return;
  // A longer move in a continuing script keeps the old midpoint and heading, so the line it is
  // measured from does not jump.
  if (ic.ticks_left == 1 || ic.fresh_script) conversation_line(hero, partner);
  if (SERVICE(cams_services, conversation_word)() == 2) {
    ic.camera_angle += RV_PI;
    ic.look_angle += RV_PI;
  }
  if (ic.mirrored) {
    ic.camera_angle = RV_TWO_PI - ic.camera_angle;
    ic.look_angle = RV_TWO_PI - ic.look_angle;
  }
  ic.camera_angle = norm_angle(ic.camera_angle);
  ic.look_angle = norm_angle(ic.look_angle);

  // The first placement picks whichever of four symmetric positions is nearest the camera. The
  // reflection across the line (index 3) is kept as mirrored for later placements; the two on the
  // far end become a cut to the original angle.
  if (ic.fresh_script) {
    const f32 a = ic.camera_angle;
    const f32 variants[4] = {a, RV_PI - a, RV_PI + a, RV_TWO_PI - a};
    s32 best = 0;
    f32 nearest = 0.0f;
    for (s32 i = 0; i < 4; ++i) {
      const RVVECTOR p = planned(variants[i], ic.camera_radius, ic.camera_height);
      const f32 d = dist2_xz_to_xz(&p, &c->pos);
      if (i == 0 || d < nearest) {
        nearest = d;
        best = i;
      }
    }
    if (best == 3) {
      ic.camera_angle = mirror_angle(ic.camera_angle);
      ic.look_angle = mirror_angle(ic.look_angle);
      ic.mirrored = 1;
    } else if (best != 0) {
      ic.ticks_left = 1;
      ic.glitched = 1;
    }
  }

  // A cut has no path to travel, so the sight line from the partner is tested instead.
  const RVVECTOR from = ic.glitched ? partner->pos : c->pos;
  RVVECTOR P = planned(ic.camera_angle, ic.camera_radius, ic.camera_height);
  if (!path_blocked(&from, &P, nullptr)) return;
  // Tries the other side of the line, and remembers it if clear so that later placements stay
  // there. If both are blocked the camera holds.
  ic.camera_angle = RV_TWO_PI - ic.camera_angle;
  ic.look_angle = RV_TWO_PI - ic.look_angle;
  P = planned(ic.camera_angle, ic.camera_radius, ic.camera_height);
  if (!path_blocked(&from, &P, nullptr)) {
    ic.mirrored = !ic.mirrored;
    return;
  }
  block();
  ic.glitched = 0;
}

f32 p_interaction_cam() {
  interaction_cam_params& ic = g_ic_data;
  check_reverse_interaction_cam_targets();
  const s32 fresh = ic.fresh_script;
  ic.fresh_script = 0;
  // Read after the check above, which may have reduced the move to one tick.
  const s32 snap = ic.ticks_left == 1;
  rvobj* c = camera_object();
  if (!c || ic.blocked) hold_forever();

  remove_camera_offsets();
  RVVECTOR from;
  // Expresses the current position in the angle, radius and height that planned takes, so blending
  // those swings the camera around the pair instead of straight between two points.
  v3_sub_v3(&from, &c->pos, &conversation_midpoint);
  const f32 start_angle =
      norm_angle(gxMathArcTanYX(from.x, from.z) - conversation_interaction_angle);
  const f32 start_radius = length_xz(&from);
  const f32 start_height = from.y;
  RVVECTOR L = planned(ic.look_angle, ic.look_radius, ic.look_height);
  const f32 step = ic.ticks_left > 0 ? RV_PI / f32(ic.ticks_left) : 0.0f;
  f32 t = 0.0f;
  RVVECTOR N = c->pos;
  add_camera_offsets();
  for (;;) {
    remove_camera_offsets();
    if (ic.ticks_left != 0 && !ic.blocked) {
      t += step;
      const f32 w = 0.5f * (1.0f - gxMathCos(t));
      const rvobj* hero = as_rvobj(item_check(&ic.hero));
      const rvobj* partner = as_rvobj(item_check(&ic.partner));
      if (fresh && hero && partner) conversation_line(hero, partner);
      const f32 d = ang_sub_ang(ic.camera_angle, start_angle);
      const f32 angle = norm_angle(start_angle + d * w);
      const f32 radius = start_radius + (ic.camera_radius - start_radius) * w;
      const f32 height = start_height + (ic.camera_height - start_height) * w;
      N = planned(angle, radius, height);
      L = planned(ic.look_angle, ic.look_radius, ic.look_height);
      RVVECTOR hit;
      // On contact the camera stops at the hit point and the move ends, while the loop goes on
      // turning it toward the look point.
      if (path_blocked(&c->pos, &N, &hit)) {
        N = hit;
        block();
      } else {
        --ic.ticks_left;
      }
    }
    c->pos = N;
    look_at_interaction_target(&L, snap);
    add_camera_offsets();
    rvproc_sleep(1.0f);
  }
}
