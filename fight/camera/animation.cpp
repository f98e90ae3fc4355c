// animation.cpp -- animated cameras: the camera model "CAM_BONE" and its animation state, the body
// that copies the model's camera bone into the camera every tick (mirrored, under a parent
// transform, its first frame held, its events handled), the two ends of a fight's intro and the
// intro of round one.

#include <cstring>

#include "audio/game/game_sound.h"
#include "fight/camera/camera.h"
#include "fight/game/game_info.h"
#include "kernel/math/gxmath.h"
#include "kernel/proc/rv_services.h"
#include "kernel/section/section.h"
#include "scene/art/art.h"
#include "scene/twod/twod.h"

const char CAMERA_MODEL_NAME[] = "CAM_BONE";
const s32 camera_bones[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
const RVMATRIX camera_anim_fixup_matrix = {{-1.0f, 0.0f, 0.0f}, RV_MATRIX_ORTHONORMAL,
                                           {0.0f, 1.0f, 0.0f},  0,
                                           {0.0f, 0.0f, -1.0f}, 0,
                                           {0.0f, 0.0f, 0.0f},  0};
rvproc_entry* old_camera_function = nullptr;

namespace {

// The camera animation's frame flags: hold at the ends, the root position weighted.
constexpr u32 CAMERA_ANIM_FLAGS = ANIM_ROOT_WEIGHTED | ANIM_MODE_HOLD;
// The motion flags the animated body takes from the camera object while it writes the matrix.
constexpr u8 INTEGRATING = RVOBJ_ANG_SET | RVOBJ_ANG_VEL | RVOBJ_POS_SET | RVOBJ_POS_VEL;
constexpr f32 IDLE_SLEEP = 60.0f;
constexpr s32 INTRO_FADE_STEP = 20;
// skip_camera_intro aims at the fighters' middle this far above the ground.
constexpr f32 INTRO_AIM_HEIGHT = 1.55f;
constexpr f32 INTRO_AIM_DROP = 3.0f;  // x tan(0.1): the follow camera's least pitch
constexpr f32 INTRO_AIM_PITCH = 0.1f;

rvobj* camera_model(rvpdata_camera* r) { return as_rvobj(item_check(&r->camera_model)); }
rvpdata_anim* camera_anim(rvpdata_camera* r) {
  return as_rvpdata_anim(item_check(&r->anim_record));
}

// The camera model from the permanent art, owned by the camera object, with its bone table;
// null when it cannot be had.
rvobj* load_camera_model(rvpdata_camera* r) {
  rvobj* c = camera_object();
  if (!c) return nullptr;
  rvobj* model =
      load_named_model_from_slot(SEC_SLOT_SYSTEM_ART, CAMERA_MODEL_NAME, CAMERA_MODEL_ID, 0);
  if (!model) return nullptr;
  if (!build_bones_tbl(model, camera_bones) || model->bone_count < 1 || !model->bones[0].get() ||
      !rv_insert(as_rvhdr(model), &c->attachments)) {
    destroy_rvobj(model);
    return nullptr;
  }
  item_set(&r->camera_model, as_rvhdr(model));
  model->extra |= RVOBJ_FIXED_SPEED;
  // Only its bones are read: the model itself is never seen.
  hide_obj(model);
  return model;
}

rvpdata_anim* make_camera_anim(rvpdata_camera* r, rvobj* model) {
  rvpdata_anim* state = get_rvpdata_anim();
  if (!state) return nullptr;
  if (!rv_insert(as_rvhdr(state), &model->attachments)) {
    rvhdr_destroy(as_rvhdr(state));
    return nullptr;
  }
  item_set(&state->obj, as_rvhdr(model));
  set_root_and_obj_movement_weights(state, 0.0f, 0.0f);
  state->cur.speed = r->speed;
  item_set(&r->anim_record, as_rvhdr(state));
  return state;
}

bool animating(const rvproc* p) { return p && p->entry.get() == &p_animate_camera_move; }

// Back to the body the animation was started from (the follow camera when none was recorded).
[[noreturn]] void leave_animation() {
  jump_sleep(old_camera_function ? old_camera_function : p_camera_proc, 0.0f);
}

// The camera's matrix from the camera bone's pose and the root position, with the offsets.
void place_camera(rvpdata_camera* r, rvobj* model, const rvpdata_anim* state) {
  RVMATRIX bone, rot;
  quat_to_mat(&bone, &model->bones[0].get()->local_rot);
  mat_x_mat(&rot, &bone, &camera_anim_fixup_matrix);
  RVMATRIX m = rot;
  if (r->flags & CAMERA_MIRROR_ANIMATION) {
    mat_x_mat(&m, &rot, &r->mirror_matrix);
    scale_v3(&m.right, &m.right, -1.0f);
  }
  RVMATRIX t;
  if (r->flags & CAMERA_PARENT_MATRIX)
    mat_x_mat(&t, &r->parent_matrix, &m);
  else
    mat_x_mat(&t, &m, &r->parent_matrix);
  old_cam_ang_offset = cam_ang_offset;
  old_cam_pos_offset = cam_pos_offset;
  rvobj* c = camera_object();
  if (!c) return;
  // camera_mat is the camera object's matrix.
  RVMATRIX* cm = c->matrix.get();
  RVVECTOR mirrored;
  v3_x_mat(&mirrored, &state->cur.root_acc, &r->mirror_matrix);
  v3_x_mat_add_v3(&cm->pos, &mirrored, &r->parent_matrix, &r->parent_matrix.pos);
  YXZ_angles_to_RVMATRIX(&cam_ang_offset, &r->offset_matrix);
  r->offset_matrix.pos = cam_pos_offset;
  mat_x_mat(cm, &t, &r->offset_matrix);
  cm->flags &= ~RV_MATRIX_IDENTITY;
  c->pos = cm->pos;
  v3_to_xy_ang_high_freq(&c->ang, &cm->at);
  if (!(c->frame_flags & RVOBJ_BARE_FRAME)) RwFrameUpdateObjects(c->frame);
}

// The event due at the frame, if any (one a tick). Returns whether it holds this pass's pose.
bool handle_event(rvpdata_camera* r, f32 frame) {
  const camera_event* e = r->events;
  if (!e) return false;
  const f32 time = f32(s32(e->time)) * get_inverse_game_speed();
  if (!(frame > time)) return false;
  bool hold = false;
  switch (e->kind) {
    case CAMERA_EVENT_END: r->events = nullptr; return false;
    case CAMERA_EVENT_HOLD: hold = !(frame > time + 1.0f); break;
    case CAMERA_EVENT_SOUND: pan_vol_snd_req(e->value, e->b, e->a); break;
    case CAMERA_EVENT_ARENA_SCRIPT: SERVICE(camera_services, bgnd_script_function)(e->value); break;
    case CAMERA_EVENT_ADVENTURE_SCRIPT:
      SERVICE(camera_services, adventure_script_function)(e->value);
      break;
    default: break;
  }
  r->events = e + 1;
  return hold;
}

}  // namespace

// ---- Setting up --------------------------------------------------------------------------------

void camera_init_animation(anim_script* animation, rvproc_entry* return_fn) {
  rvproc* p = get_camera_proc();
  rvpdata_camera* r = get_pdata_of_camera();
  if (!p || !r) return;
  r->animation = animation;
  old_camera_function = return_fn ? return_fn : p->entry.get();
  RVMatrixSetIdentity(&r->parent_matrix);
  RVMatrixSetIdentity(&r->mirror_matrix);
  r->flags &= u8(~CAMERA_MIRROR_ANIMATION);
  r->speed = 1.0f;
  r->events = nullptr;
}

void camera_run_animation(s32 wait) { camera_run_animation_start_end(wait, 0, 0.0f, 0.0f); }

void camera_run_animation_start_end(s32 wait, s32 ranged, f32 start, f32 end) {
  rvpdata_camera* r = get_pdata_of_camera();
  if (!r) return;
  rvobj* model = camera_model(r);
  if (!model) model = load_camera_model(r);
  if (model) {
    rvpdata_anim* state = camera_anim(r);
    if (!state) state = make_camera_anim(r, model);
    if (state) {
      set_anim_script_frame(state, r->animation, CAMERA_ANIM_FLAGS, ranged ? start : 0.0f);
      if (ranged) {
        state->cur.low_frame = start;
        state->cur.high_frame = end;
      }
    }
  }
  xfer_camera(p_animate_camera_move, 1);
  if (wait) camera_wait_for_animation_completion();
}

void camera_wait_for_animation_completion() {
  while (animating(get_camera_proc())) rvproc_sleep(1.0f);
}

void camera_set_animation_mirror_plane(s32 plane) {
  rvpdata_camera* r = get_pdata_of_camera();
  if (!r) return;
  RVMATRIX& m = r->mirror_matrix;
  RVMatrixSetIdentity(&m);
  switch (plane) {
    case 0: return;
    case 1: m.up.y = -m.up.y; break;
    case 2: m.at.z = -m.at.z; break;
    case 3: m.right.x = -m.right.x; break;
    default: break;
  }
  m.flags &= ~RV_MATRIX_IDENTITY;
  r->flags |= CAMERA_MIRROR_ANIMATION;
}

void camera_set_animation_parent_position(const RVVECTOR* v) {
  rvpdata_camera* r = get_pdata_of_camera();
  if (r && v) r->parent_matrix.pos = *v;
}

void camera_set_animation_parent_angle(const RVVECTOR* angles, s32 parent_first) {
  rvpdata_camera* r = get_pdata_of_camera();
  if (!r || !angles) return;
  r->flags =
      u8((r->flags & ~CAMERA_PARENT_MATRIX) | ((parent_first & 1) ? CAMERA_PARENT_MATRIX : 0));
  YXZ_angles_to_RVMATRIX(angles, &r->parent_matrix);
}

void camera_set_anim_aux_data(const camera_event* list) {
  if (rvpdata_camera* r = get_pdata_of_camera()) r->events = list;
}

void cam_set_intro_cam_speed(f32 s) { camera_set_speed_scalar(s); }

void cam_set_intro_cam_pause_ticks(f32 ticks) {
  if (rvpdata_camera* r = get_pdata_of_camera()) r->intro_pause = ticks;
}

void set_intro_camera_path(s32 n) {
  if (rvpdata_camera* r = get_pdata_of_camera()) r->intro_path = n;
}

s32 get_intro_camera_path() {
  const rvpdata_camera* r = get_pdata_of_camera();
  return r ? r->intro_path : 0;
}

// ---- The animated body -------------------------------------------------------------------------

f32 p_animate_camera_move() {
  rvpdata_camera* r = get_pdata_of_camera();
  rvobj* model = r ? camera_model(r) : nullptr;
  rvpdata_anim* state = r ? camera_anim(r) : nullptr;
  if (!model || !state) leave_animation();

  rvobj* c = camera_object();
  u8 saved_motion = 0;
  if (c) {
    model->pos = c->pos;
    model->ang = c->ang;
    saved_motion = c->motion;
    c->motion &= u8(~INTEGRATING);
  }
  f32 pause = r->intro_pause;
  r->intro_pause = 0.0f;
  turn_camera_on();

  bool first = true;
  for (;;) {
    place_camera(r, model, state);
    state->cur.speed = r->speed;
    // The first frame is held for the pause before the animation moves.
    if (first && pause > 0.0f) {
      rvproc_sleep(pause);
      pause = 0.0f;
      continue;
    }
    first = false;
    rvproc_sleep(1.0f);
    // The model or its state may have died with the camera object meanwhile.
    if (!camera_model(r) || !camera_anim(r)) leave_animation();
    advance_anim(state);
    if (!handle_event(r, state->cur.frame)) pose_anim(state, 0);
    if (state->cur.frame + state->cur.speed * game_speed > state->cur.high_frame) {
      if ((c = camera_object())) c->motion = saved_motion;
      leave_animation();
    }
  }
}

f32 p_animate_and_freeze() {
  if (rvobj* c = camera_object()) c->motion = 0;
  for (;;) rvproc_sleep(IDLE_SLEEP);
}

// ---- The intro's ends --------------------------------------------------------------------------

f32 p_animated_intro_done() {
  g_game_info.flags[1] |= GI1_INTRO_DONE;
  camera_mode = 1;
  force_midpoint_calculation_update = 0;
  reset_timed_moves();
  rvpdata_camera* r = get_pdata_of_camera();
  rvobj* c = camera_object();
  if (r && c) {
    r->destination = c->pos;
    r->target_angles = c->ang;
  }
  if (r) r->flags &= u8(~CAMERA_AT_DESTINATION);
  for (;;) rvproc_sleep(IDLE_SLEEP);
}

void skip_camera_intro() {
  reset_timed_moves();
  if (rvobj* c = camera_object()) {
    get_play_camera_position(&c->pos);
    const rvobj* p1 = get_plyr_obj_plyr_num(0);
    const rvobj* p2 = get_plyr_obj_plyr_num(1);
    if (p1 && p2) {
      RVVECTOR target;
      midpoint_v3(&target, &p1->pos, &p2->pos);
      target.y = INTRO_AIM_HEIGHT + c->ground_y - INTRO_AIM_DROP * gxMathTan(INTRO_AIM_PITCH);
      look_at_target(&target);
    }
    update_rvobj(c);
  }
  camera_mode = 1;
  g_game_info.flags[1] |= GI1_INTRO_DONE;
  force_midpoint_calculation_update = 1;
}

void play_fight_intro() {
  anim_script* intro = SERVICE(camera_services, bgnd_intro_camera_animation)();
  if (!intro || rv_mode_of_play() == MODE_OF_PLAY_PRACTICE) {
    turn_camera_on();
    skip_camera_intro();
    fade_from_black(INTRO_FADE_STEP, 1);
    return;
  }
  set_intro_camera_path(1);
  // Prepared before the arena's set-up runs, so the pause, speed, events, mirror and parent it
  // gives are the ones the animation plays with.
  camera_init_animation(intro, p_animated_intro_done);
  cam_set_intro_cam_pause_ticks(0.0f);
  SERVICE(camera_services, bgnd_anim_camera_setup)();
  camera_run_animation(0);
  turn_camera_on();
  fade_from_black(INTRO_FADE_STEP, 1);
  camera_wait_for_animation_completion();
  SERVICE(camera_services, bgnd_anim_camera_ended)();
  set_intro_camera_path(0);
}
