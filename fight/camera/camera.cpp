// camera.cpp -- the camera's making and unmaking, its process and the swapping of its bodies, the
// view's size, the pre-wake hook, cuts, offsets, shakes and the accessors.

#include "fight/camera/camera.h"

#include <cmath>
#include <cstring>

#include "fight/game/game_info.h"
#include "kernel/math/gxmath.h"
#include "kernel/proc/rv_mem.h"
#include "platform/os.h"

// Makes the renderer camera together with the object, process and record that drive it, swaps the
// body that process runs, and publishes the view's axes, side planes and angle. init_camera joins
// the parts; xfer_camera then picks the body, which moves the camera object, while prewake_camera
// derives the published values from the renderer's frame. Shakes run as processes of their own and
// write only cam_ang_offset: add_camera_offsets lays it over the object, and remove_camera_offsets
// must take it off again before the next add.
const rv_vtbl vtbl_rvpdata_camera = {not_rvproc, is_rvpdata, not_rvsobj, not_rvmaterial,
                                     vdestroy_rvpdata_camera};

rvobj* camera_obj = nullptr;
camera_info_struct camera_info = {};
s32 camera_mode = 1;
f32 camera_speed = 0.05f, cam_rot_speed = 0.05f;
f32 cam_fov = 0.0f;
f32 field_of_view_ratio = 0.0f;
RVVECTOR cam_right_uv, cam_forward_uv, cam_up_uv;
RVVECTOR left_frustum_plane_normal, right_frustum_plane_normal;
f32 left_frustum_plane_dist, right_frustum_plane_dist;
RVVECTOR left_frustum_vector, right_frustum_vector;
f32 last_camera_distance = CAMERA_MIN_DISTANCE;
s32 force_midpoint_calculation_update = 0;
RVVECTOR midpoint = {0.0f, 1.55f, 0.0f};
RVVECTOR cam_unit_vector = {0.0f, 0.0f, 1.0f};
RVVECTOR midpoint_to_cam_vector;
RVVECTOR cam_ang_offset, cam_pos_offset;
RVVECTOR old_cam_ang_offset, old_cam_pos_offset;

namespace {

constexpr s32 SCREEN_WIDTH = 640, SCREEN_HEIGHT = 480;
constexpr f32 SHAKE_HALF_PERIOD = 3.0f;  // ticks at the amplitude, then as many at 0
constexpr f32 IDLE_SLEEP = 60.0f;
constexpr f32 TARGET_AHEAD = 2.0f;  // get_current_target's distance along the view
constexpr f32 FOCAL_FILM_WIDTH = 20.7f;
constexpr f32 TWO_ATAN_DEGREES = 114.592f;  // 2 x 180 / pi

// Dividing by 360 instead of 180 halves the angle, because a view window is measured from its
// centre: 72 degrees gives tan(36 degrees), about 0.727.
f32 default_view_tan() { return std::tan(RV_PI * DEFAULT_FIELD_OF_VIEW / 360.0f); }

void default_view(RwCamera* camera) {
  CameraSize(camera, nullptr, default_view_tan(), DEFAULT_ASPECTRATIO);
  RwCameraSetProjection(camera, rwPERSPECTIVE);
}

// The shake process's data.
struct shake_pdata {
  rvhdr hdr;
  s32 count;
  f32 amplitude;
};

// Ends on 0, so a finished shake leaves no tilt behind. A count of 2 takes 12 ticks; a count of 0
// or less writes nothing. Shakes on the same axis share one offset: the last write counts, they do
// not add up.
void shake(s32 count, f32 amplitude, f32* offset) {
  for (s32 i = 0; i < count; ++i) {
    *offset = amplitude;
    rvproc_sleep(SHAKE_HALF_PERIOD);
    *offset = 0.0f;
    rvproc_sleep(SHAKE_HALF_PERIOD);
  }
}

f32 p_shake_camera() {
  const auto* d = reinterpret_cast<const shake_pdata*>(apdata);
  if (d) shake(d->count, d->amplitude, &cam_ang_offset.x);
  return -1.0f;
}

f32 p_shake_camera_y() {
  const auto* d = reinterpret_cast<const shake_pdata*>(apdata);
  if (d) shake(d->count, d->amplitude, &cam_ang_offset.y);
  return -1.0f;
}

void start_shake(rvproc_entry* entry, s32 count, f32 amplitude) {
  rvhdr* data = nullptr;
  if (!_create_rvproc_generic_tinystack(PID_CAMERA_SHAKE, PRIORITY_CAMERA_SHAKE, entry,
                                        sizeof(shake_pdata), &data))
    return;
  auto* d = reinterpret_cast<shake_pdata*>(data);
  // Filled in only after the process exists, so this relies on the new body not starting inside
  // the create call.
  d->count = count;
  d->amplitude = amplitude;
}

// Aims the camera object along the direction from pos to target (precise trigonometry).
void aim(rvobj* c, const RVVECTOR* target) {
  RVVECTOR d;
  v3_sub_v3(&d, target, &c->pos);
  normalize_v3(&d);
  v3_to_xy_ang_high_freq(&c->ang, &d);
}

// A unit vector, or the vector as it is when it has no length.
RVVECTOR unit(RVVECTOR v) {
  const f32 l = std::sqrt(v3_dot_v3(&v, &v));
  return l > 0.0f ? RVVECTOR{v.x / l, v.y / l, v.z / l} : v;
}

}  // namespace

// Frees only the record's own block; the renderer camera, model and animation it points to are not
// released here.
void vdestroy_rvpdata_camera(rvhdr* data) {
  data->instance = 0;
  rvhdr_memfree(data);
}

// Refreshes camera_obj on the way, so the plain global is only as fresh as the last call. After a
// sleep, ask again instead of keeping the old pointer.
rvobj* camera_object() {
  camera_obj = as_rvobj(item_check(&camera_item));
  return camera_obj;
}

// ---- Creation and control ----------------------------------------------------------------------

s32 init_camera() {
  // An existing camera also answers 0, so 0 does not mean that there is no camera.
  if (Camera) return 0;
  camera_speed = cam_rot_speed = 0.05f;
  RwCamera* camera = RwCameraCreate();
  RwFrame* frame = RwFrameCreate();
  RwRaster* raster =
      RwRasterCreate(SCREEN_WIDTH, SCREEN_HEIGHT, 32, rwRASTERTYPECAMERA | rwRASTERFORMAT8888);
  RwRaster* z = RwRasterCreate(SCREEN_WIDTH, SCREEN_HEIGHT, 0, rwRASTERTYPEZBUFFER);
  // Whatever was made is attached before the parts are checked, so that on failure CameraDestroy
  // can find and release the frame and rasters through the camera.
  if (camera) {
    RwCameraSetFrame(camera, frame);
    RwCameraSetRaster(camera, raster);
    RwCameraSetZRaster(camera, z);
  }
  rvobj* obj = nullptr;
  rvproc* process = nullptr;
  rvpdata_camera* record = nullptr;
  if (camera && frame && raster && z) {
    RwCameraSetNearClipPlane(camera, CAMERA_NEAR_PLANE);
    RwCameraSetFarClipPlane(camera, CAMERA_FAR_PLANE);
    default_view(camera);
    obj = get_rvobj_frame(CAMERA_OBJECT_ID, frame);
    record =
        reinterpret_cast<rvpdata_camera*>(get_rvhdr(&vtbl_rvpdata_camera, sizeof(rvpdata_camera)));
    process = get_rvproc_bigstack(nullptr);
  }
  // The clear starts after the header to keep what get_rvhdr put there. The animation speed is
  // therefore 0 until camera_init_animation or camera_set_speed_scalar sets it.
  if (record)
    std::memset(reinterpret_cast<u8*>(record) + sizeof(rvhdr), 0,
                sizeof(rvpdata_camera) - sizeof(rvhdr));
  if (obj && record && process) {
    item_set(&camera_item, as_rvhdr(obj));
    camera_obj = obj;
    camera_mat = obj->matrix;
    insert_fgnd_rvobj(obj);
    obj->motion |= RVOBJ_ANG_VEL | RVOBJ_POS_VEL;
    update_rvobj(obj);
    record->camera = camera;
    // create_rvproc destroys both when it fails.
    process = create_rvproc(PRIORITY_CAMERA, process, PID_CAMERA, p_camera_proc, &record->hdr);
    // Both are already gone at this point; forgetting the record keeps the cleanup below from
    // destroying it a second time.
    if (!process) record = nullptr;
  }
  if (!process || !record) {
    if (process) rvhdr_destroy(&process->hdr);
    if (record) rvhdr_destroy(&record->hdr);
    // Camera is not assigned yet, so CameraDestroy will not treat this as the main camera and
    // leaves the object alone; it has to be destroyed here.
    if (obj) destroy_rvobj(obj);
    if (camera) {
      CameraDestroy(camera);
    } else {
      if (frame) RwFrameDestroy(frame);
      if (raster) RwRasterDestroy(raster);
      if (z) RwRasterDestroy(z);
    }
    OSReport("Cannot create camera.\n");
    return 0;
  }
  process->wake_hook = prewake_camera;
  Camera = camera;
  item_set(&camera_info.process, &process->hdr);
  camera_info.record = record;
  camera_mode = 1;
  // Run once by hand so that the axes and planes are valid before the process first wakes. Camera
  // must be set by now, or the hook returns at once.
  prewake_camera(process);
  return 1;
}

rvproc* get_camera_proc() { return reinterpret_cast<rvproc*>(item_check(&camera_info.process)); }

// The record is a bare pointer with no check of its own, so the process's item vouches for it.
rvpdata_camera* get_pdata_of_camera() { return get_camera_proc() ? camera_info.record : nullptr; }

// A swap without reset answers 0 just as a missing process does, so the result cannot tell the two
// apart.
s32 xfer_camera(rvproc_entry* entry, s32 reset) {
  rvproc* process = get_camera_proc();
  if (!process) return 0;
  xfer_proc(process, entry);
  if (!reset) return 0;
  if (Camera) default_view(Camera);
  // p_animate_camera_move and p_animate_and_freeze clear these bits; a body entered with reset
  // gets them back.
  if (rvobj* c = camera_object()) c->motion |= RVOBJ_ANG_VEL | RVOBJ_POS_VEL;
  return 1;
}

// Returns its sleep time instead of looping, so the process needs no state between wakes.
f32 p_idle_camera() { return IDLE_SLEEP; }

void camera_idle() { xfer_camera(p_idle_camera, 1); }

void turn_camera_off() {
  turn_display_off();
  if (Camera)
    if (RpWorld* world = RwCameraGetWorld(Camera)) RpWorldRemoveCamera(world, Camera);
}

void turn_camera_on() {
  if (!Camera) return;
  // The world test allows repeated calls: an animated intro turns the camera on from both its own
  // body and play_fight_intro.
  if (!RwCameraGetWorld(Camera) && World) RpWorldAddCamera(World, Camera);
  turn_display_on();
}

void CameraDestroy(RwCamera* camera) {
  if (!camera) return;
  if (camera == Camera) {
    if (rvobj* c = camera_object()) destroy_rvobj(c);
    item_clear(&camera_item);
    camera_obj = nullptr;
  }
  // Fetched before the frame is detached and the camera destroyed, since neither could be asked
  // for afterwards.
  RwFrame* frame = RwCameraGetFrame(camera);
  RwRaster* raster = RwCameraGetRaster(camera);
  RwRaster* z = RwCameraGetZRaster(camera);
  if (RpWorld* world = RwCameraGetWorld(camera)) RpWorldRemoveCamera(world, camera);
  RwCameraSetFrame(camera, nullptr);
  if (frame) RwFrameDestroy(frame);
  if (raster) RwRasterDestroy(raster);
  if (z) RwRasterDestroy(z);
  RwCameraDestroy(camera);
}

// With a rectangle, view_tan belongs to the longer side and aspect is ignored. For view_tan 0.727,
// 640 x 480 gives (0.727, 0.545), the same as no rectangle at 4:3, while 240 x 480 gives (0.363,
// 0.727). An empty rectangle counts as none.
void CameraSize(RwCamera* camera, const camera_rect* rect, f32 view_tan, f32 aspect) {
  if (!camera) return;
  RwV2d window = {view_tan, view_tan / aspect};
  if (rect && rect->w > 0 && rect->h > 0) {
    const f32 w = f32(rect->w), h = f32(rect->h);
    window = h < w ? RwV2d{view_tan, view_tan * h / w} : RwV2d{view_tan * w / h, view_tan};
  }
  RwCameraSetViewWindow(camera, &window);
}

// The length must be above 0. For example 10.35 gives view_tan 1 and 90 degrees. The next
// prewake_camera overwrites cam_fov in radians.
void set_camera_focal_length(f32 focal_length) {
  const f32 view_tan = FOCAL_FILM_WIDTH / (2.0f * focal_length);
  cam_fov = TWO_ATAN_DEGREES * std::atan(view_tan);
  CameraSize(Camera, nullptr, view_tan, DEFAULT_ASPECTRATIO);
}

// ---- Bodies and hooks --------------------------------------------------------------------------

void prewake_camera(rvproc*) {
  if (!Camera) return;
  RwFrame* frame = RwCameraGetFrame(Camera);
  if (!frame) return;
  const RwMatrix* m = RwFrameGetLTM(frame);
  cam_right_uv = unit({m->right.x, m->right.y, m->right.z});
  cam_up_uv = unit({m->up.x, m->up.y, m->up.z});
  cam_forward_uv = unit({m->at.x, m->at.y, m->at.z});
  const RVVECTOR eye = {m->pos.x, m->pos.y, m->pos.z};
  // The planes through the eye and the picture's side edges. The frame's right row points to the
  // picture's left, so the left plane leans toward it and the right plane away from it.
  const f32 wx = Camera->projectionType == rwPARALLEL ? 0.0f : Camera->viewWindow.x;
  RVVECTOR ahead;
  // The left edge runs along forward + wx x right row. The normal, right row - wx x forward, is
  // perpendicular to it because the products wx and -wx cancel. A parallel view uses wx 0, which
  // leaves the plain side directions.
  scale_v3(&ahead, &cam_forward_uv, wx);
  RVVECTOR n;
  v3_sub_v3(&n, &cam_right_uv, &ahead);
  left_frustum_plane_normal = unit(n);
  scale_v3(&n, &cam_right_uv, -1.0f);
  v3_sub_v3(&n, &n, &ahead);
  right_frustum_plane_normal = unit(n);
  // A point lies outside an edge when its dot product with that edge's normal exceeds the edge's
  // distance.
  left_frustum_plane_dist = v3_dot_v3(&left_frustum_plane_normal, &eye);
  right_frustum_plane_dist = v3_dot_v3(&right_frustum_plane_normal, &eye);
  // A parallel view's side planes miss the eye by half the window's width. Both normals point
  // outward, so both distances grow.
  if (Camera->projectionType == rwPARALLEL) {
    left_frustum_plane_dist += Camera->viewWindow.x;
    right_frustum_plane_dist += Camera->viewWindow.x;
  }
  v3_cross_v3(&left_frustum_vector, &left_frustum_plane_normal, &cam_up_uv);
  v3_cross_v3(&right_frustum_vector, &cam_up_uv, &right_frustum_plane_normal);
  f32 c = v3_dot_v3(&left_frustum_vector, &right_frustum_vector);
  // Rounding can push the dot product of two unit vectors just past 1, outside the arc cosine's
  // domain. At 72 degrees c is about 0.309, cam_fov 1.257 and the ratio 1.376.
  c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
  cam_fov = gxMathArcCos(c);
  const f32 half_tan = gxMathTan(0.5f * cam_fov);
  // A parallel view has no angle: the ratio of the last perspective view stays.
  if (half_tan > 0.0f) field_of_view_ratio = 1.0f / half_tan;
}

// In other states the step is skipped but the body stays, so following resumes by itself once the
// state allows it.
f32 p_camera_proc() {
  for (;;) {
    const s32 state = get_game_state();
    if ((state == GAME_STATE_FIGHT || state == GAME_STATE_FINISHER || state == GAME_STATE_PUZZLE) &&
        !(g_game_info.flags[0] & GI0_LOADING))
      adj_cam_pos();
    rvproc_sleep(1.0f);
  }
}

f32 p_hold_camera_in_place() {
  for (;;) {
    // Taking off last tick's offsets first keeps them from piling up: a pitch of 0.5 with offset
    // 0.1 shows 0.6, and returns to 0.5 when the offset drops to 0.
    remove_camera_offsets();
    add_camera_offsets();
    rvproc_sleep(1.0f);
  }
}

// ---- Cuts, offsets and shakes ------------------------------------------------------------------

void go_to_camera_cut(const RVVECTOR* pos, const RVVECTOR* target) {
  // The body is swapped before the pointers are checked, so a null argument still stops the camera
  // where it is. Without reset the current view size survives the cut.
  xfer_camera(p_hold_camera_in_place, 0);
  rvobj* c = camera_object();
  if (!c || !pos || !target) return;
  c->pos = *pos;
  // Needs the new position in place, as the direction is measured from it.
  aim(c, target);
}

void go_to_camera_cut_with_angle(const RVVECTOR* pos, const RVVECTOR* angles) {
  xfer_camera(p_hold_camera_in_place, 0);
  rvobj* c = camera_object();
  if (!c || !pos || !angles) return;
  c->pos = *pos;
  c->ang = *angles;
}

void add_camera_offsets() {
  // The copy is what remove_camera_offsets subtracts later, so a shake may change the current
  // offsets in between without leaving a remainder.
  old_cam_ang_offset = cam_ang_offset;
  old_cam_pos_offset = cam_pos_offset;
  if (rvobj* c = camera_object()) {
    v3_add_v3(&c->ang, &c->ang, &old_cam_ang_offset);
    v3_add_v3(&c->pos, &c->pos, &old_cam_pos_offset);
  }
}

// Does not zero the applied offsets: a second call without an add between them would subtract them
// twice.
void remove_camera_offsets() {
  if (rvobj* c = camera_object()) {
    v3_sub_v3(&c->ang, &c->ang, &old_cam_ang_offset);
    v3_sub_v3(&c->pos, &c->pos, &old_cam_pos_offset);
  }
}

void shake_camera(s32 count, f32 amplitude) { start_shake(p_shake_camera, count, amplitude); }
void shake_camera_y(s32 count, f32 amplitude) { start_shake(p_shake_camera_y, count, amplitude); }

// ---- Accessors ---------------------------------------------------------------------------------

void set_camera_position(const RVVECTOR* v) {
  if (rvobj* c = camera_object()) c->pos = *v;
}
// Without a camera object the output keeps its old contents, here and in the getters below, so
// callers should preset it.
void get_camera_position(RVVECTOR* out) {
  if (rvobj* c = camera_object()) *out = c->pos;
}
void set_camera_angle(const RVVECTOR* v) {
  if (rvobj* c = camera_object()) c->ang = *v;
}
void get_camera_angle(RVVECTOR* out) {
  if (rvobj* c = camera_object()) *out = c->ang;
}
void set_camera_velocity(const RVVECTOR* v) {
  if (rvobj* c = camera_object()) {
    c->pos_vel = *v;
    c->motion |= RVOBJ_POS_VEL;
  }
}
void get_camera_velocity(RVVECTOR* out) {
  if (rvobj* c = camera_object()) *out = c->pos_vel;
}

void look_at_target(const RVVECTOR* target) {
  if (rvobj* c = camera_object()) aim(c, target);
}

// Pairs the current position with the view direction of the last prewake_camera, so a turn made
// since then does not show yet.
void get_current_target(RVVECTOR* out) {
  if (rvobj* c = camera_object()) v3_add_v3_scaled(out, &c->pos, &cam_forward_uv, TARGET_AHEAD);
}

void set_camera_destination(const RVVECTOR* v) {
  if (rvpdata_camera* r = get_pdata_of_camera()) {
    r->destination = *v;
    // Arrival was recorded for the old destination and says nothing about the new one.
    r->flags &= u8(~CAMERA_AT_DESTINATION);
  }
}
void set_camera_target_angle(const RVVECTOR* v) {
  if (rvpdata_camera* r = get_pdata_of_camera()) r->target_angles = *v;
}
// p_animate_camera_move copies the value every tick, so a change acts during playback.
// camera_init_animation resets it to 1, so set it after that call.
void camera_set_speed_scalar(f32 s) {
  if (rvpdata_camera* r = get_pdata_of_camera()) r->speed = s;
}

// skip_camera_intro aims about 1.25 above this height.
void cam_set_ground_plane(f32 y) {
  if (rvobj* c = camera_object()) c->ground_y = y;
}

// Raised by both ends of an intro, p_animated_intro_done and skip_camera_intro.
s32 intro_done() { return (g_game_info.flags[1] & GI1_INTRO_DONE) ? 1 : 0; }
