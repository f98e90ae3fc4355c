// camera.cpp -- the board cameras: the camera record the camera bodies share with the board, the
// zoom (hold the zoom button to fly in to the piece under the cursor and follow it, release to
// fly back), and the Bezier paths of the zoom in, the zoom return and the approach before a
// capture fight, each choosing its middle control points and timing from where the camera stands.

#include <algorithm>
#include <cmath>

#include "audio/game/game_sound.h"
#include "boardgame/boardgame.h"
#include "fight/camera/camera.h"
#include "fight/cams/cams.h"
#include "fight/game/game_info.h"
#include "fight/pads/pads.h"
#include "kernel/proc/rv_services.h"
#include "scene/obj/rv_obj.h"

namespace {

// ZOOM_LEAST_TICKS and ZOOM_COST are multiplied by game_speed where they are used, while
// ZOOM_COST_FLOOR is compared as plain ticks.
constexpr s32 ZOOM_ROW = 1;  // the switch-map row of the zoom button
constexpr f32 ZOOM_LEAST_TICKS = 660.0f;
constexpr f32 ZOOM_COST = 5.0f;
constexpr u32 ZOOM_COST_FLOOR = 10;
constexpr s32 SND_ZOOM = 884;
constexpr f32 ZOOM_HEIGHT = 11.0f, ZOOM_BACK = 14.0f;
constexpr f32 LOW_CAMERA = 33.8f;
constexpr f32 LOOK_HEIGHT = 2.25f;
constexpr s32 ZOOM_LOOK_STEPS = 40, FIGHT_LOOK_STEPS = 80;

// Fields stand in the order BezierCamera_LinearAccelerateDeccelerate takes them, so a reordering
// here must be matched in the EASED rows.
struct eased {
  f32 acceleration, deceleration, accelerate_until, decelerate_from, smallest, largest;
};
// Row order is tied to the scenario numbers: scenario 6 reads the first row and 9 the last. TIMED
// works the same way from 10, so scenario 11 means 70 ticks.
constexpr eased EASED[4] = {{0.00025f, -0.0001f, 0.5f, 0.8f, 0.0035f, 0.008f},
                            {0.0005f, -0.0001f, 0.5f, 0.8f, 0.005f, 0.011f},
                            {0.00015f, -0.00005f, 0.7f, 0.72f, 0.0035f, 0.014f},
                            {0.00085f, -0.00005f, 0.3f, 0.5f, 0.0035f, 0.025f}};
constexpr f32 TIMED[3] = {100.0f, 70.0f, 40.0f};

RVVECTOR v(f32 x, f32 y, f32 z) { return {x, y, z}; }
RVVECTOR add(const RVVECTOR& a, const RVVECTOR& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
RVVECTOR sub(const RVVECTOR& a, const RVVECTOR& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
RVVECTOR mul(const RVVECTOR& a, f32 k) { return {a.x * k, a.y * k, a.z * k}; }
// A horizontal term: x and z only.
RVVECTOR flat(const RVVECTOR& a, f32 k) { return {a.x * k, 0.0f, a.z * k}; }
f32 dot_xz(const RVVECTOR& a, const RVVECTOR& b) { return a.x * b.x + a.z * b.z; }
f32 len_xz(const RVVECTOR& a) { return std::sqrt(a.x * a.x + a.z * a.z); }

// The unit horizontal direction from a to b (the vector times its length's reciprocal), zero for a
// zero length.
RVVECTOR unit_xz(const RVVECTOR& a, const RVVECTOR& b) {
  const RVVECTOR d = sub(b, a);
  const f32 l = len_xz(d);
  return l > 0.0f ? v(d.x * (1.0f / l), 0.0f, d.z * (1.0f / l)) : v(0.0f, 0.0f, 0.0f);
}

// Mirrors a rule written for side 0 so that it also serves the player facing the other way along
// z.
f32 side_sign(s32 side) { return side == 0 ? 1.0f : -1.0f; }

RVVECTOR camera_position() {
  rvobj* c = camera_object();
  return c ? c->pos : v(0.0f, 0.0f, 0.0f);
}

void to_array(const RVVECTOR& a, f32 (&out)[3]) {
  out[0] = a.x;
  out[1] = a.y;
  out[2] = a.z;
}

// The zoom chooser's frame: D = S - E, its horizontal length, and the sideways unit vector.
struct zoom_frame {
  RVVECTOR d;
  f32 h;
  RVVECTOR side;
};
// The sideways vector is d turned a quarter turn in the ground plane, then negated when the start
// lies at lower x than the end as seen by the side. With side 0, start (-10, -20) and end (0, 0)
// in x and z, it begins as (-0.89, 0.45) and flips to (0.89, -0.45), so the path bulges across
// towards the end's x.
zoom_frame frame_of(const RVVECTOR& start, const RVVECTOR& end, s32 side) {
  zoom_frame f;
  f.d = sub(start, end);
  f.h = len_xz(f.d);
  f.side = f.h > 0.0f ? v(f.d.z / f.h, 0.0f, -f.d.x / f.h) : v(0.0f, 0.0f, 0.0f);
  const f32 s = side_sign(side);
  if (start.x * s < end.x * s) f.side = mul(f.side, -1.0f);
  return f;
}

// The turn's ticks left less the zoom's cost, unless 10 or fewer are left.
void charge_zoom(rv_chess_manager_info& m) {
  // The cost is truncated to whole ticks and is paid on both press and release: at game_speed 1,
  // 700 ticks become 695 on the press.
  if (m.turn_ticks_left > ZOOM_COST_FLOOR) m.turn_ticks_left -= u32(ZOOM_COST * game_speed);
}

// The camera bodies read g_chess_cam, so the look target, steps, callbacks and sound flag must be
// in the shared record before this copies them. The transfer comes last so that the Bezier
// controller starts on the new values.
void start_flight() {
  rv_chess_camera_info* r = rv_chess_fetch_camera_info();
  if (!r) return;
  g_chess_cam.arrived = r->path_end;
  g_chess_cam.look_finished = r->look_reached;
  g_chess_cam.target_look_point = v(r->look_target[0], r->look_target[1], r->look_target[2]);
  g_chess_cam.look_ticks = r->look_steps;
  g_chess_cam.zoom_sound = r->zoom_sound;
  xfer_camera(p_rv_chess_cam_bezier_controller, 0);
}

// The timing acts on g_bezier_cam itself, hence the curve is initialised first.
void fly(const RVVECTOR& start, const rv_chess_cam_path& path, const RVVECTOR& end) {
  BezierCamera_Init(&g_bezier_cam, &start, &path.p1, &path.p2, &end, 0.0f);
  rv_chess_apply_cam_scenario(path.scenario);
}

void set_quadrant_from_camera() {
  if (rvobj* c = camera_object()) rv_chess_set_viewing_quadrant(c);
}

}  // namespace

rv_chess_camera_info* rv_chess_fetch_camera_info() {
  return rv_chess_pdata ? &rv_chess_pdata->camera : nullptr;
}

// Any sound still held is stopped before a new request, so enabling twice restarts it instead of
// losing the first handle. A handle of 0 means none, and any argument other than 1 just stops.
void rv_chess_enable_cam_zoom_sound(s32 on) {
  if (!rv_chess_pdata) return;
  if (rv_chess_pdata->zoom_sound) snd_stop(hsl_sound_handle(rv_chess_pdata->zoom_sound));
  rv_chess_pdata->zoom_sound = 0;
  if (on == 1) rv_chess_pdata->zoom_sound = u32(snd_req(SND_ZOOM));
}

// Numbers outside 6 to 12 leave the curve's timing untouched.
void rv_chess_apply_cam_scenario(s32 scenario) {
  if (scenario >= 6 && scenario <= 9) {
    const eased& e = EASED[scenario - 6];
    BezierCamera_LinearAccelerateDeccelerate(&g_bezier_cam, e.acceleration, e.deceleration,
                                             e.accelerate_until, e.decelerate_from, e.smallest,
                                             e.largest);
  } else if (scenario >= 10 && scenario <= 12) {
    BezierCamera_SetOverallCameraTimeInTicks(&g_bezier_cam, TIMED[scenario - 10]);
  }
}

// ---- The zoom watch -----------------------------------------------------------------------------

void rv_chess_monitor_cam_zoom_scenerios(rv_chess_input_monitor_pdata* record) {
  rv_chess_pdata_t* d = rv_chess_pdata;
  if (!d || !record) return;
  rv_chess_manager_info& m = d->manager;
  rv_chess_camera_info& cam = d->camera;
  // In any other mode, RVC_MODE_ZOOM_DONE included, presses and releases wait. Nothing is lost,
  // because the button is read as a level and zoom_held remembers which half of the zoom comes
  // next.
  if (m.game_mode != RVC_MODE_FREE && m.game_mode != RVC_MODE_ZOOM) return;
  if (u32(record->side) != m.side_to_move) return;
  const s32 port = g_game_info.players[m.side_to_move & 1].port;
  const bool held = check_switch(port, ZOOM_ROW) != 0;
  if (!cam.zoom_held) {
    // The time limit bars only a new zoom; a release further down is honoured however little time
    // is left. At game_speed 1, 659 ticks refuse the press and 660 allow it.
    if (f32(m.turn_ticks_left) < ZOOM_LEAST_TICKS * game_speed || !held) return;
    rv_chess_piece* piece = rv_chess_fetch_piece_at_cursor();
    if (!piece || !piece->object) return;
    cam.zoom_held = 1;
    cam.flags |= RVC_CAMERA_ZOOM;
    charge_zoom(m);
    // The return flight also runs in RVC_MODE_ZOOM, so a press during it must keep the earlier
    // saved position. Saving again would make a point in mid-flight the place to return to.
    if (m.game_mode != RVC_MODE_ZOOM) to_array(camera_position(), cam.saved_position);
    rv_chess_set_up_zoom_cam(piece->object->pos);
    cam.zoom_target = piece;
    cam.zoom_sound = 1;
    cam.path_end = rv_chess_zoom_completed;
    rv_chess_set_game_mode(RVC_MODE_ZOOM);
    start_flight();
    return;
  }
  if (held) return;
  cam.zoom_held = 0;
  cam.flags &= ~RVC_CAMERA_ZOOM;
  charge_zoom(m);
  // The return starts from wherever the camera is now, so a button let go before the zoom in has
  // finished still gets a proper path.
  rv_chess_set_up_zoom_cam_return(
      v(cam.saved_position[0], cam.saved_position[1], cam.saved_position[2]));
  cam.zoom_sound = 1;
  cam.path_end = rv_chess_zoom_return_completed;
  rv_chess_set_game_mode(RVC_MODE_ZOOM);
  start_flight();
}

// Runs when the zoom in arrives. The look target becomes the current look point and the piece is
// handed to g_chess_cam before the transfer, since the chase body takes over from those values.
void rv_chess_zoom_completed() {
  rv_chess_camera_info* cam = rv_chess_fetch_camera_info();
  if (!cam) return;
  cam->framed_piece = cam->zoom_target;
  std::copy(std::begin(cam->look_target), std::end(cam->look_target), cam->look_point);
  g_chess_cam.look_point = v(cam->look_point[0], cam->look_point[1], cam->look_point[2]);
  g_chess_cam.chased_piece = cam->framed_piece;
  rv_chess_set_game_mode(RVC_MODE_ZOOM_DONE);
  set_quadrant_from_camera();
  xfer_camera(p_rv_chess_cam_chase_cursor, 0);
}

void rv_chess_zoom_return_completed() {
  set_quadrant_from_camera();
  rv_chess_set_game_mode(RVC_MODE_ZOOM_DONE);
  xfer_camera(p_rv_chess_cam_control, 0);
}

// Deliberately empty: it gives look_reached a valid function when nothing has to happen at the end
// of the turn.
void rv_chess_fight_cam_target_reached() {}

// ---- The paths ----------------------------------------------------------------------------------

s32 rv_chess_classify_zoom_cam_pos(const RVVECTOR& camera, const RVVECTOR& piece,
                                   const RVVECTOR& end) {
  // The cosine between the headings camera to piece and piece to end, on the ground plane; near 1
  // the camera must pass the piece to reach its end.
  const f32 along = dot_xz(unit_xz(camera, piece), unit_xz(piece, end));
  const bool between =
      (piece.z > camera.z && piece.z < end.z) || (piece.z < camera.z && piece.z > end.z);
  // Class 2 is a flight past the piece. Camera z 40, piece z 10 and end z -4 on one x give cosine
  // 1 with the piece between, so 2; from z -40 the headings oppose, so 1.
  return along > 0.75f && between ? 2 : 1;
}

s32 rv_chess_classify_zoom_cam_pos_return(const RVVECTOR& camera, const RVVECTOR& piece,
                                          const RVVECTOR& end) {
  // A stricter angle than on the way in, about 18 degrees against 41, and no test on z. A zero
  // heading gives cosine 0 and so class 1.
  return dot_xz(unit_xz(camera, piece), unit_xz(piece, end)) > 0.95f ? 2 : 1;
}

rv_chess_cam_path rv_chess_choose_middle_control_points_for_zoom_cam(const RVVECTOR& start,
                                                                     const RVVECTOR& end, s32 cls,
                                                                     s32 height_class, s32 side) {
  const zoom_frame f = frame_of(start, end, side);
  rv_chess_cam_path p;
  // The plain case: both middle points coincide, giving a nearly straight path with a slight bow,
  // and shorter flights get the 40 tick timing.
  if (cls == 1 && height_class == 4) {
    p.p1 = add(add(end, mul(f.d, 0.6f)), flat(f.side, 2.0f));
    p.p2 = p.p1;
    p.scenario = f.h > 26.0f ? 11 : 12;
    return p;
  }
  p.scenario = 10;
  // Too short for the wide sideways swing below. The z values are scaled from the world origin,
  // not from the end: an end at z -10 puts the points at -30 and -20.
  if (cls == 1 && f.h < 10.0f) {
    p.p1 = add(end, mul(f.d, 0.6f));
    p.p1.z = 3.0f * end.z;
    p.p2 = add(end, mul(f.d, 0.2f));
    p.p2.z = 2.0f * end.z;
    return p;
  }
  // From a high camera the first point lies beyond the start, and its height is then halved. Start
  // height 50 and end height 11 give 11 + 58.5 = 69.5, halved to 34.75.
  if (height_class == 5) {
    p.p1 = add(add(end, mul(f.d, 1.5f)), flat(f.side, 20.0f));
    p.p1.y *= 0.5f;
  } else {
    p.p1 = add(add(end, mul(f.d, 0.7f)), flat(f.side, 20.0f));
  }
  p.p2 = add(sub(end, mul(f.d, 0.3f)), flat(f.side, 40.0f));
  return p;
}

rv_chess_cam_path rv_chess_choose_middle_control_points_for_zoom_cam_return(const RVVECTOR& start,
                                                                            const RVVECTOR& end,
                                                                            s32 cls, s32 side) {
  // Height class 4 is passed whatever the camera's height, which selects the plain, slightly bowed
  // path.
  if (cls != 2) return rv_chess_choose_middle_control_points_for_zoom_cam(start, end, 1, 4, side);
  const zoom_frame f = frame_of(start, end, side);
  rv_chess_cam_path p;
  p.p1 = add(add(end, mul(f.d, 0.7f)), flat(f.side, 20.0f));
  p.p2 = add(add(end, mul(f.d, 0.1f)), flat(f.side, 40.0f));
  p.scenario = 10;
  return p;
}

void rv_chess_set_up_zoom_cam(const RVVECTOR& piece) {
  rv_chess_camera_info* cam = rv_chess_fetch_camera_info();
  if (!cam) return;
  const s32 side = s32(rv_chess_pdata->manager.side_to_move & 1);
  const RVVECTOR c = camera_position();
  // The end is 14 behind the piece from the mover's view: a piece at z 10 gives z -4 for side 0
  // and 24 for side 1.
  const RVVECTOR e = v(piece.x, ZOOM_HEIGHT, piece.z - ZOOM_BACK * side_sign(side));
  const s32 cls = rv_chess_classify_zoom_cam_pos(c, piece, e);
  const s32 height_class = c.y <= LOW_CAMERA ? 4 : 5;
  const rv_chess_cam_path path =
      rv_chess_choose_middle_control_points_for_zoom_cam(c, e, cls, height_class, side);
  to_array(v(piece.x, LOOK_HEIGHT, piece.z), cam->look_target);
  cam->look_steps = ZOOM_LOOK_STEPS;
  fly(c, path, e);
}

void rv_chess_set_up_zoom_cam_return(const RVVECTOR& saved) {
  rv_chess_camera_info* cam = rv_chess_fetch_camera_info();
  if (!cam) return;
  const s32 side = s32(rv_chess_pdata->manager.side_to_move & 1);
  const RVVECTOR c = camera_position();
  rv_chess_piece* piece = rv_chess_fetch_piece_at_cursor();
  // Without a piece under the cursor the camera's own position stands in, which makes the heading
  // zero and the return class 1.
  const RVVECTOR q = piece && piece->object ? piece->object->pos : c;
  const s32 cls = rv_chess_classify_zoom_cam_pos_return(c, q, saved);
  const rv_chess_cam_path path =
      rv_chess_choose_middle_control_points_for_zoom_cam_return(c, saved, cls, side);
  to_array(v(0.0f, 0.0f, 0.0f), cam->look_target);
  cam->look_steps = ZOOM_LOOK_STEPS;
  fly(c, path, saved);
}

// Works in a frame set by the two pieces: m is their midpoint, g runs from a to b, and n is
// perpendicular to g. The camera's bearing against n and its height pick one of seven paths. The
// class outputs are optional and may be null.
rv_chess_cam_path rv_chess_choose_middle_control_points_for_fight_cam(
    const RVVECTOR& c, const RVVECTOR& a, const RVVECTOR& b, const RVVECTOR& e, s32* side_class_out,
    s32* height_class_out) {
  const RVVECTOR m = mul(add(a, b), 0.5f);
  const RVVECTOR g_vec = sub(b, a);
  const f32 gl = len_xz(g_vec);
  const RVVECTOR n = gl > 0.0f ? v(-g_vec.z / gl, 0.0f, g_vec.x / gl) : v(0.0f, 0.0f, 0.0f);
  const RVVECTOR g = unit_xz(a, b);
  const f32 wn = dot_xz(unit_xz(c, m), n);
  // wn compares the heading from camera to midpoint with n, so -1 means the camera stands on the
  // +n side, where rv_chess_set_up_fight_cam puts the end. Class 0 is thus the near side, 2 the
  // far side and 1 in between, which coincident pieces also get because n is zero.
  const s32 side_class = wn < -0.91f ? 0 : wn > 0.82f ? 2 : 1;
  const s32 height_class = c.y < 22.5f ? 3 : c.y > 34.8f ? 5 : 4;
  if (side_class_out) *side_class_out = side_class;
  if (height_class_out) *height_class_out = height_class;
  const RVVECTOR d = sub(c, m);
  const RVVECTOR ce = sub(c, e);
  const f32 l = std::sqrt(ce.x * ce.x + ce.y * ce.y + ce.z * ce.z);
  const f32 sign = dot_xz(g, c) >= 0.0f ? 1.0f : -1.0f;
  rv_chess_cam_path p{};
  if (side_class == 1 && height_class == 5) {
    p.p1 = add(add(add(m, mul(d, 0.5f)), flat(n, 35.0f)), flat(g, 45.0f * sign));
    p.p2 = add(add(e, flat(n, 50.0f)), flat(g, 10.0f * sign));
    p.p2.y = p.p1.y / 2.0f;
    p.scenario = 6;
  } else if (side_class == 1) {
    // The sideways swing grows with the distance to the end: 62 at a distance of 60, but 31 at 30.
    p.p1 = add(add(m, mul(d, 0.75f)), flat(n, 62.0f * l / 60.0f));
    p.p1.y *= 0.65f;
    p.p2 = add(add(m, mul(d, 0.1f)), flat(n, 34.0f * l / 60.0f));
    p.scenario = l > 50.0f ? 6 : 7;
  } else if (side_class == 0 && height_class == 3) {
    // Already on the end's side, so the points stay on the line from midpoint to camera and only
    // their heights are altered.
    p.p1 = add(m, mul(d, 0.85f));
    p.p1.y += 20.0f;
    p.p2 = add(m, mul(d, 0.7f));
    p.p2.y = e.y + 1.5f;
    p.scenario = 8;
  } else if (side_class == 0 && height_class == 4) {
    p.p1 = add(m, mul(d, 0.9f));
    p.p1.y = e.y + 1.5f;
    p.p2 = add(m, mul(d, 0.7f));
    p.p2.y = e.y;
    p.scenario = 9;
  } else if (side_class == 0) {
    // Above height 40 both points swing 10 wider, to 45 and 32.
    const f32 k = c.y > 40.0f ? 10.0f : 0.0f;
    p.p1 = add(add(m, mul(d, 0.85f)), flat(n, 35.0f + k));
    p.p2 = add(add(m, mul(d, 0.7f)), flat(n, 22.0f + k));
    p.scenario = 7;
  } else if (height_class == 5) {
    // From the far side the path has to go round the pair, so the first point is pushed 90 along
    // g, in the direction given by sign.
    p.p1 = add(sub(c, flat(n, 35.0f)), flat(g, 90.0f * sign));
    p.p1.y = 0.9f * c.y;
    p.p2 = add(add(e, flat(n, 50.0f)), flat(g, 25.0f * sign));
    p.p2.y = p.p1.y / 2.0f;
    p.scenario = 6;
  } else {
    p.p1 = add(add(m, mul(d, 0.5f)), flat(g, 60.0f));
    // Subtracting d mirrors the camera through the midpoint, which carries the curve across to the
    // other side; the mirrored height is then replaced.
    p.p2 = add(sub(m, d), flat(g, 30.0f));
    p.p2.y = p.p1.y / 2.0f;
    p.scenario = 6;
  }
  return p;
}

// Prepares the path without launching it. It leaves path_end and zoom_sound as they were, so
// values from an earlier zoom remain unless the caller sets them before rv_chess_start_cam_flight.
void rv_chess_set_up_fight_cam(const RVVECTOR& side_0, const RVVECTOR& side_1,
                               const RVVECTOR& attacker, const RVVECTOR& defender) {
  rv_chess_camera_info* cam = rv_chess_fetch_camera_info();
  if (!cam) return;
  const RVVECTOR c = camera_position();
  const RVVECTOR m = mul(add(side_0, side_1), 0.5f);
  const RVVECTOR g_vec = sub(side_1, side_0);
  const f32 gl = len_xz(g_vec);
  const RVVECTOR n = gl > 0.0f ? v(-g_vec.z / gl, 0.0f, g_vec.x / gl) : v(0.0f, 0.0f, 0.0f);
  // The end lies half the gap beyond the defender, then 15 along n: attacker x 0 and defender x 10
  // give 15 before the offset. As n comes from the sides and not the roles, swapping attacker and
  // defender does not change which side of the line is used.
  const RVVECTOR e = v(attacker.x + 1.5f * (defender.x - attacker.x) + 15.0f * n.x, 6.0f,
                       attacker.z + 1.5f * (defender.z - attacker.z) + 15.0f * n.z);
  const rv_chess_cam_path path =
      rv_chess_choose_middle_control_points_for_fight_cam(c, side_0, side_1, e, nullptr, nullptr);
  to_array(v(m.x, LOOK_HEIGHT, m.z), cam->look_target);
  cam->look_steps = FIGHT_LOOK_STEPS;
  cam->look_reached = rv_chess_fight_cam_target_reached;
  fly(c, path, e);
}

void rv_chess_start_cam_flight() { start_flight(); }

// ---- The camera bodies' entries -----------------------------------------------------------------

void rv_chess_cams_install() {
  // The position is written only when a piece with an object is found, so callers must test the
  // returned pointer before using it.
  cams_services.chess_piece_under_cursor = [](RVVECTOR* position) -> void* {
    rv_chess_piece* piece = rv_chess_pdata ? rv_chess_fetch_piece_at_cursor() : nullptr;
    if (!piece || !piece->object) return nullptr;
    if (position) *position = piece->object->pos;
    return piece;
  };
  // This entry and the mode entry answer 0 when there is no board data, so a 0 does not prove that
  // a board exists.
  cams_services.chess_side_to_move = [] {
    return rv_chess_pdata ? s32(rv_chess_pdata->manager.side_to_move & 1) : 0;
  };
  cams_services.chess_game_mode = [] {
    return rv_chess_pdata ? s32(rv_chess_pdata->manager.game_mode) : 0;
  };
  cams_services.rv_chess_allow_cam_control = rv_chess_allow_cam_control;
  cams_services.chess_set_quadrant_from_camera = set_quadrant_from_camera;
  cams_services.chess_zoom_sound = rv_chess_enable_cam_zoom_sound;
  cams_services.rv_chess_fake_demo_cam = rv_chess_fake_demo_cam;
}
