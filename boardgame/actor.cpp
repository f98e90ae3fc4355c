// actor.cpp -- the piece actor: the commands piece scripts use on the active piece to animate,
// move, launch and land, turn, push away, place on the board, remove and voice it. Commands that
// take time step the piece's animation and sleep its process a tick at a time.

#include <algorithm>
#include <cmath>

#include "audio/game/game_sound.h"
#include "boardgame/boardgame.h"
#include "boardgame/pieces_local.h"
#include "fight/cams/cams.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "scene/anim/rv_anim.h"
#include "scene/obj/rv_obj.h"

namespace {

// The level rv_chess_flight_ticks counts as touchdown. The fall is measured to this height, not to
// y = 0.
constexpr f32 GROUND_HEIGHT = 0.19f;
constexpr f32 MIN_DISCRIMINANT = 0.001f;
// The hop of rv_chess_ani_until_reached_destination: rise at HOP_UP_SPEED for HOP_UP_STEPS ticks,
// then travel while bobbing at HOP_SPEED. The bob reverses after travel step 21 and then every 9
// steps, so after 21, 30, 39 and so on.
constexpr f32 HOP_UP_SPEED = 0.02f, HOP_SPEED = 0.013f;
constexpr s32 HOP_UP_STEPS = 20, HOP_FIRST_TURN = 21, HOP_TURN = 9;
constexpr s32 CAMERA_WAIT_STEPS = 1200;
constexpr f32 CAMERA_CLOSE_IN = 0.8f;
constexpr f32 NEAR_EDGE = 8.0f;
constexpr f32 BLEND_FRAMES = 30.0f;
constexpr u32 LAUNCH_ANIM_FLAGS = 0x43;
constexpr u32 LAUNCH_FLAG = 0x40;
constexpr s32 PUSH_PRIORITY = 10, PUSH_MAX_FRAMES = 60;
// A hop or a flight comes down within this many ticks, or the piece is put on the ground.
constexpr s32 LANDING_LIMIT = 600;

// Only a process with its own stack can be suspended in the middle of a function. In any other
// process tick() returns at once, so the stepping loops below run through without a pause.
bool can_sleep() { return aproc && rvproc_has_stack(aproc); }
void tick() {
  if (can_sleep()) rvproc_sleep(1.0f);
}

rvpdata_anim* anim_of(const rv_chess_piece* piece) { return piece ? piece->anim_data : nullptr; }

// One step: advance and pose the animation, then a tick's sleep.
void step(rv_chess_piece* piece) {
  if (rvpdata_anim* anim = anim_of(piece)) {
    advance_anim(anim);
    pose_anim(anim, 1);
  }
  tick();
}

// Steps while the frame is at most `end`, stopping after the step whose next frame would pass
// it; a stalled animation (no speed) stops after one step.
void step_to_frame(rv_chess_piece* piece, f32 end, void (*each)(rv_chess_piece*) = nullptr) {
  // The callback runs before the step, so its change is in place when the pose is made. If the
  // frame is already past `end`, no step is taken at all.
  rvpdata_anim* anim = anim_of(piece);
  if (!anim || !anim->cur.anim) return;
  while (anim->cur.frame <= end) {
    if (each) each(piece);
    step(piece);
    // The look-ahead uses the real advance per tick, game speed included. With `end` 20 and an
    // advance of 1.5, a step that leaves the frame at 18 goes on (19.5), while one that leaves it
    // at 19 stops (20.5).
    const f32 speed = (anim->cur.speed + anim->cur.extra_speed) * rv_game_speed();
    if (anim->cur.frame + speed > end || speed <= 0.0f) break;
  }
}

f32 last_frame(const rv_chess_piece* piece) {
  const rvpdata_anim* anim = anim_of(piece);
  return anim ? anim_script_lastframe(anim->cur.anim.get()) : 0.0f;
}

anim_script* board_anim(u32 animation) {
  // An index outside the table, or a table that is not there, gives null instead of a read past
  // the end.
  return rvc_animations && animation < u32(RVC_ANIMS) ? rvc_animations[animation].get() : nullptr;
}

void bone_tracking_off(rvobj* obj) {
  if (obj) obj->frame_flags &= u8(~RVOBJ_PIN_BONE);
}

// Gravity off, ground following on, velocity off and 0, ground snap on.
void stop_object(rvobj* obj) {
  if (!obj) return;
  obj->motion &= u8(~(RVOBJ_GRAVITY | RVOBJ_POS_VEL));
  obj->behaviour |= RVC_OBJ_FOLLOW_GROUND | RVC_OBJ_GROUND_SNAP;
  obj->pos_vel = {0.0f, 0.0f, 0.0f};
}

// Gravity off, ground following on, velocity off, ground snap on (the velocity kept).
void land_object(rvobj* obj) {
  if (!obj) return;
  obj->motion &= u8(~(RVOBJ_GRAVITY | RVOBJ_POS_VEL));
  obj->behaviour |= RVC_OBJ_FOLLOW_GROUND | RVC_OBJ_GROUND_SNAP;
}

// Sets only the vertical velocity; x and z keep what they held, so a caller that wants travel
// writes them itself. Ground snap stays off until stop_object or land_object turns it on again.
void launch_object(rvobj* obj, f32 vy, f32 gravity) {
  if (!obj) return;
  obj->pos_vel.y = vy;
  obj->gravity = gravity;
  obj->motion |= RVOBJ_GRAVITY | RVOBJ_POS_VEL;
  obj->behaviour |= RVC_OBJ_FOLLOW_GROUND;
  obj->behaviour &= u8(~RVC_OBJ_GROUND_SNAP);
}

// The cell's world x and z plus the piece's offset.
bool cell_place(const rv_chess_piece* piece, f32* x, f32* z) {
  // On false the outputs are left unwritten, so callers must test the result before they use x and
  // z. The height part of the offset is not applied.
  if (!rv_chess_pdata || !rvc_on_board(piece->x, piece->y)) return false;
  const rv_chess_cell* cell = rvc_cell(rv_chess_pdata->board, piece->x, piece->y);
  *x = cell->position[0] + piece->cell_offset[0];
  *z = cell->position[2] + piece->cell_offset[2];
  return true;
}

// Brings an angle into -pi to pi, both ends included. Applied to a difference of two angles it
// gives the short way round: 3pi/2 becomes -pi/2.
f32 wrap_angle(f32 a) {
  while (a > RV_PI) a -= 2.0f * RV_PI;
  while (a < -RV_PI) a += 2.0f * RV_PI;
  return a;
}

// The facing from the object toward the centre of cell (x, y): 0 looks along +z.
f32 facing_to_cell(const rvobj* obj, s32 x, s32 y) {
  // x is passed before z on purpose: that makes +z angle 0 and +x angle pi/2, matching the
  // object's y angle.
  return std::atan2(rvc_cell_centre(x) - obj->pos.x, rvc_cell_centre(y) - obj->pos.z);
}

// Reads all the angles first so that x and z are written back unchanged.
void set_y_angle(rvobj* obj, f32 angle) {
  RVVECTOR a;
  obj_get_ang(obj, &a);
  a.y = angle;
  obj_set_ang(obj, &a);
}

// Any piece that is not the attacker gets the attacker, so the answer is an opponent only when the
// piece is one of the two fighters.
rv_chess_piece* fight_opponent(const rv_chess_piece* piece) {
  const rv_chess_manager_info* m = rv_chess_fetch_manager_info();
  return m ? (m->attacker == piece ? m->defender : m->attacker) : nullptr;
}

// The launch's turning: per tick the angle to the destination less the facing, over t ticks.
struct turning {
  f32 per_tick;
};
// step_to_frame takes a plain function pointer with no room for extra data, so the turning rate
// reaches turn_each_tick through this variable. It must be written before the stepping starts.
turning g_turning;
void turn_each_tick(rv_chess_piece* piece) {
  if (rvobj* obj = piece->object) set_y_angle(obj, wrap_angle(obj->ang.y + g_turning.per_tick));
}

// Data of the push process. The header comes first because the block is handed over as an rvhdr
// pointer and cast. The object is held as an item, so each run can ask item_check whether it is
// still there.
struct push_pdata {
  rvhdr hdr;
  item object;
  s32 delay;
  f32 damping;
  s32 frames;
};

}  // namespace

// ---- Stance and state ---------------------------------------------------------------------------

void rv_chess_snap_to_stance() {
  rv_chess_piece* piece = g_active_piece;
  if (!piece) return;
  // Set before the stance script runs, so commands in it that ask rv_chess_check_snap_into_stance
  // already get 1. Nothing in this function clears it.
  piece->flags |= RVC_PIECE_SNAP_TO_STANCE;
  // The stance runs inside the running script: the interpreter's place is kept around it.
  if (cmdscript* s = active_cmdscript) {
    // cmdscript_setup_execution and cmdscript_execute work on the interpreter that is running the
    // calling script. Without this copy the caller would lose its place when the stance script
    // ends.
    const cmdscript saved = *s;
    cmo* file = g_board_game_controller.configuration_script;
    if (file && piece->stance_script != 0 && piece->stance_script != RVC_NO_SCRIPT) {
      cmdscript_setup_execution(file, s32(piece->stance_script));
      cmdscript_execute(file);
    }
    // The header is taken as it stands after the nested run and put back over the saved one; only
    // the rest of the state returns to its earlier values.
    const rvhdr hdr = s->hdr;
    *s = saved;
    s->hdr = hdr;
  }
  piece->flags |= RVC_PIECE_TEAM_ANIMATED;
}

// Only records the stance script in stance_scratch; no animation changes during this call.
void rv_chess_blend_to_normal_stance() {
  if (g_active_piece) g_active_piece->stance_scratch = g_active_piece->stance_script;
}

// The flag stays up until rv_chess_glitch_to_ani_frame clears it.
void rv_chess_set_glitch_stance_flag() {
  if (g_active_piece) g_active_piece->flags |= RVC_PIECE_GLITCH_TO_STANCE;
}
s32 rv_chess_check_glitch_into_stance() {
  return g_active_piece && (g_active_piece->flags & RVC_PIECE_GLITCH_TO_STANCE) ? 1 : 0;
}
s32 rv_chess_check_snap_into_stance() {
  return g_active_piece && (g_active_piece->flags & RVC_PIECE_SNAP_TO_STANCE) ? 1 : 0;
}
void rv_chess_dont_constrain_piece() {
  if (g_active_piece) g_active_piece->flags |= RVC_PIECE_NOT_HELD;
}
void rv_chess_set_piece_state(u32 state) {
  if (g_active_piece) g_active_piece->busy = state;
}
void rv_chess_piece_set_state(u32 state) { rv_chess_set_piece_state(state); }
void rv_chess_piece_is_idle() { rv_chess_set_piece_state(0); }

// Returns 1 and restarts the timer once its tick has passed, otherwise 0. Only timer 0 exists.
// Called at tick 1000 with 300 ticks it stores 1300; a call at 1300 still gets 0 and one at 1301
// gets 1.
s32 rv_chess_piece_test_and_set_timer(u32 timer, u32 ticks) {
  rv_chess_piece* piece = g_active_piece;
  if (!piece || timer != 0) return 0;
  const u32 now = u32(rv_exec_tick());
  if (piece->script_timer >= now) return 0;
  piece->script_timer = now + ticks;
  return 1;
}

// A piece has room for one queued event, so a new one replaces the last. The turn is stored as an
// absolute count: at turn 7 with 2 turns to wait it is 9.
void rv_chess_queue_up_piece_event(u32 event, u32 turns) {
  rv_chess_piece* piece = g_active_piece;
  const rv_chess_manager_info* m = rv_chess_fetch_manager_info();
  if (!piece || !m) return;
  piece->flags |= RVC_PIECE_EVENT_PENDING;
  piece->queued_event = event;
  piece->queued_event_turn = m->turn_counter + turns;
}

void rv_chess_deactivate_my_properties() { rv_chess_deactivate_piece_properties(g_active_piece); }
void rv_chess_activate_my_properties() { rv_chess_activate_piece_properties(g_active_piece); }

// Only field 3, the y angle, can be written; other fields are ignored, although
// rv_chess_get_piece_info also reads the position as fields 0 to 2.
void rv_chess_set_piece_info(u32 field, f32 value) {
  if (g_active_piece && g_active_piece->object && field == 3)
    set_y_angle(g_active_piece->object, value);
}

f32 rv_chess_get_piece_info(u32 field) {
  const rvobj* obj = g_active_piece ? g_active_piece->object : nullptr;
  if (!obj) return 0.0f;
  switch (field) {
    case 0: return obj->pos.x;
    case 1: return obj->pos.y;
    case 2: return obj->pos.z;
    case 3: return obj->ang.y;
    default: return 0.0f;
  }
}

s32 rv_chess_active_piece_near_edge() {
  const rvobj* obj = g_active_piece ? g_active_piece->object : nullptr;
  // Each axis is tested separately from the world origin: x 7.9 with z -8.0 counts as near the
  // edge, 7.9 with 7.9 does not.
  return obj && (std::fabs(obj->pos.x) >= NEAR_EDGE || std::fabs(obj->pos.z) >= NEAR_EDGE) ? 1 : 0;
}

// ---- Animation ----------------------------------------------------------------------------------

void rv_chess_ani_to_end() {
  rv_chess_piece* piece = g_active_piece;
  step_to_frame(piece, last_frame(piece));
}
void rv_chess_ani_to_blend_frame(f32 frames) {
  rv_chess_piece* piece = g_active_piece;
  // Stops short of the end so that frames are left for a following blend: with last frame 40 and a
  // lead of 10 it steps to frame 30. A lead longer than the animation gives a negative end, and no
  // step is taken from frame 0 or later.
  step_to_frame(piece, last_frame(piece) - frames);
}
void rv_chess_ani_to_frame_x(f32 frame) { step_to_frame(g_active_piece, frame); }

// The same work as step() but without the sleep, so the calling script has to let the tick pass
// itself.
void rv_chess_ani_1_frame() {
  if (rvpdata_anim* anim = anim_of(g_active_piece)) {
    advance_anim(anim);
    pose_anim(anim, 1);
  }
}

void rv_chess_ani_loop_more_frames(f32 ticks) {
  if (!g_active_piece) return;
  // A fractional count rounds up: 2.5 gives three steps.
  for (f32 n = ticks; n > 0.0f; n -= 1.0f) step(g_active_piece);
}

// Undoes the RVC_PIECE_TEAM_ANIMATED mark that rv_chess_snap_to_stance leaves, and stops the
// object. The animation itself is not touched.
void rv_chess_ani_idle() {
  rv_chess_piece* piece = g_active_piece;
  if (!piece) return;
  stop_object(piece->object);
  piece->flags &= u8(~RVC_PIECE_TEAM_ANIMATED);
}

void rv_chess_set_ani_speed(f32 speed) {
  if (rvpdata_anim* anim = anim_of(g_active_piece)) anim->cur.speed = speed;
}

void rv_chess_set_obj_move_weight(f32 weight) {
  if (rvpdata_anim* anim = anim_of(g_active_piece))
    set_root_and_obj_movement_weights(anim, 0.0f, weight);
}

void rv_chess_blend_to_ani(u32 animation, u32 flags, f32 blend_ticks, f32 speed) {
  rv_chess_piece* piece = g_active_piece;
  rvpdata_anim* anim = anim_of(piece);
  if (!anim) return;
  set_root_and_obj_movement_weights(anim, 0.0f, 1.0f);
  bone_tracking_off(piece->object);
  anim->cur.speed = speed;
  // The blend is passed as a share per tick: 10 ticks give 0.1. Zero or less gives 1.0, which also
  // avoids the division by zero.
  transition_to_anim_script_frame(anim, board_anim(animation), flags,
                                  blend_ticks > 0.0f ? 1.0f / blend_ticks : 1.0f, 0.0f);
  tick();
}

// Unlike rv_chess_blend_to_ani this starts at a chosen frame and leaves the movement weights as
// they are. The order of frame, speed and blend ticks also differs between these commands, so
// check it when changing a call.
void rv_chess_blend_to_ani_frame(u32 animation, u32 flags, f32 frame, f32 speed, f32 blend_ticks) {
  rv_chess_piece* piece = g_active_piece;
  rvpdata_anim* anim = anim_of(piece);
  if (!anim) return;
  bone_tracking_off(piece->object);
  anim->cur.speed = speed;
  transition_to_anim_script_frame(anim, board_anim(animation), flags,
                                  blend_ticks > 0.0f ? 1.0f / blend_ticks : 1.0f, frame);
  tick();
}

void rv_chess_glitch_to_ani_frame(u32 animation, u32 flags, f32 speed, f32 frame) {
  rv_chess_piece* piece = g_active_piece;
  if (!piece) return;
  // Cleared before the animation is looked up, so the request counts as answered even for a piece
  // without one.
  piece->flags &= u8(~RVC_PIECE_GLITCH_TO_STANCE);
  rvpdata_anim* anim = anim_of(piece);
  if (!anim) return;
  bone_tracking_off(piece->object);
  anim->cur.speed = speed;
  set_anim_script_frame(anim, board_anim(animation), flags, frame);
}

void rv_chess_piece_match_y_ang_to_anim() {
  if (g_active_piece && g_active_piece->object)
    g_active_piece->object->spare_flags[0] |= RVC_OBJ_Y_ANG_FOLLOW;
}

void rv_chess_wait_until_attack_cam_closes_in() {
  rv_chess_piece* piece = g_active_piece;
  // Ends when the camera has passed 0.8 of its path, or after 1200 steps, so a camera that never
  // moves on cannot hold the script for good. Without sleeping the count alone ends the loop,
  // unless a step changes the camera.
  for (s32 n = 0; piece && n < CAMERA_WAIT_STEPS && g_bezier_cam.t <= CAMERA_CLOSE_IN; ++n)
    step(piece);
}

// ---- Movement -----------------------------------------------------------------------------------

void rv_chess_launch_up(f32 vy, f32 gravity) {
  if (g_active_piece) launch_object(g_active_piece->object, vy, gravity);
}

void rv_chess_air_move() {
  if (g_active_piece && g_active_piece->object)
    g_active_piece->object->behaviour &= u8(~RVC_OBJ_GROUND_SNAP);
}

void rv_chess_stop_me() {
  if (g_active_piece) stop_object(g_active_piece->object);
}

void rv_chess_ani_until_reached_destination(f32 from_x, f32 from_y, f32 to_x, f32 to_y, f32 ticks,
                                            s32 hop) {
  rv_chess_piece* piece = g_active_piece;
  rvobj* obj = piece ? piece->object : nullptr;
  if (!obj) return;
  // The start height, kept before anything moves; the hop's descent ends here.
  const f32 h = obj->pos.y;
  obj->pos_vel = {0.0f, 0.0f, 0.0f};
  obj->motion &= u8(~RVOBJ_GRAVITY);
  obj->motion |= RVOBJ_POS_VEL;
  obj->behaviour |= RVC_OBJ_FOLLOW_GROUND;
  obj->behaviour &= u8(~RVC_OBJ_GROUND_SNAP);
  if (hop) {
    // The rise is vertical only: x and z velocity are still 0 until these steps are done.
    obj->pos_vel.y = HOP_UP_SPEED;
    for (s32 n = 0; n < HOP_UP_STEPS; ++n) step(piece);
  }
  const s32 fx = s32(u32(from_x)), fy = s32(u32(from_y)), tx = s32(u32(to_x)), ty = s32(u32(to_y));
  // Guards the division below. With ticks of 0 or less the travel loop does not run either.
  const f32 t = ticks > 0.0f ? ticks : 1.0f;
  // From cell 3 to cell 6 in 60 ticks is 2 * 3 / 60 = 0.1 units a tick.
  obj->pos_vel.x = 2.0f * f32(tx - fx) / t;  // cells are two units apart
  obj->pos_vel.z = 2.0f * f32(ty - fy) / t;
  if (hop) obj->pos_vel.y = HOP_SPEED;
  s32 count = 0, next_turn = HOP_FIRST_TURN;
  for (f32 n = ticks; n > 0.0f; n -= 1.0f) {
    step(piece);
    // The reversal comes after the step, so travel steps 1 to 21 go up, 22 to 30 down, 31 to 39
    // up.
    if (hop && ++count == next_turn) {
      obj->pos_vel.y = -obj->pos_vel.y;
      next_turn += HOP_TURN;
    }
  }
  if (hop) {
    // The descent ends at the start height, or as soon as a step no longer lowers the piece:
    // grounded on a pose that stands taller than the one it left from (a walk's raised foot),
    // it would otherwise hang above that height until the limit, keeping the piece busy.
    obj->pos_vel = {0.0f, -HOP_UP_SPEED, 0.0f};
    // Without sleeping no time passes for the object to come down, so the loop is skipped and the
    // height is set directly below.
    for (s32 n = 0; n < LANDING_LIMIT && obj->pos.y > h && can_sleep(); ++n) {
      const f32 before = obj->pos.y;
      step(piece);
      if (obj->pos.y >= before) break;
    }
    // Whichever way the loop ended, the piece finishes at exactly the height it started from. x
    // and z stay where the travel left them, with no snap to the cell centre.
    obj->pos.y = h;
    update_obj_pos(obj);
  }
  land_object(obj);
}

// Solves height + vy * t + gravity * t * t / 2 = GROUND_HEIGHT for t. Gravity is signed, negative
// pulling down, and must not be 0 because it divides. The result is at least 1, so callers can
// divide by it.
f32 rv_chess_flight_ticks(f32 vy, f32 gravity, f32 height) {
  // An arc that never reaches the ground height would give a negative value here; the floor keeps
  // the square root valid and yields a time near the top of the arc.
  const f32 d = std::max(vy * vy - 2.0f * gravity * (height - GROUND_HEIGHT), MIN_DISCRIMINANT);
  const f32 root = std::sqrt(d);
  const f32 t1 = (root - vy) / gravity, t2 = (-root - vy) / gravity;
  // Takes the earlier landing that is not in the past. With vy 0.2, gravity -0.01 and height 0.69,
  // d is 0.05 and the root about 0.224, so t1 is about -2.4 and t2 about 42.4: t2 is used.
  const f32 t = (t1 < 0.0f || (t2 > 0.0f && t2 < t1)) ? t2 : t1;
  return std::max(t, 1.0f);
}

void rv_chess_launch_n_land_ani_with_xz(u32 animation, f32 start_frame, f32 speed, f32 land_frame,
                                        f32 vy, f32 gravity, f32 blend_ticks, f32 from_x,
                                        f32 from_y, f32 to_x, f32 to_y, s32 turn, u32 sound) {
  rv_chess_piece* piece = g_active_piece;
  rvobj* obj = piece ? piece->object : nullptr;
  rvpdata_anim* anim = anim_of(piece);
  if (!obj || !anim) return;
  anim->cur.flags |= LAUNCH_FLAG;
  set_root_and_obj_movement_weights(anim, 0.0f, 1.0f);
  bone_tracking_off(obj);
  anim->cur.speed = speed;
  transition_to_anim_script_frame(anim, board_anim(animation), LAUNCH_ANIM_FLAGS,
                                  blend_ticks > 0.0f ? 1.0f / blend_ticks : 1.0f, 0.0f);
  tick();
  tick();
  // The wind-up: the piece stays on the ground until start_frame is reached. The speed argument
  // matters only up to the launch, since the flight sets its own below.
  if (start_frame != 0.0f) {
    step_to_frame(piece, start_frame);
    anim->cur.speed = 1.0f;
  }
  if (sound) rv_chess_snd_request(sound);
  launch_object(obj, vy, gravity);
  // Must follow the wind-up, because the flight time depends on the height at the moment of
  // launch. Travel, animation speed and turning are all divided by it, so they finish together.
  const f32 t = rv_chess_flight_ticks(vy, gravity, obj->pos.y);
  const s32 fx = s32(from_x), fy = s32(from_y), tx = s32(to_x), ty = s32(to_y);
  // On the same cell the x and z velocity are left alone and the piece jumps on the spot.
  if (fx != tx || fy != ty) {
    obj->pos_vel.x = 2.0f * f32(tx - fx) / t;
    obj->pos_vel.z = 2.0f * f32(ty - fy) / t;
  }
  // Spreads the remaining frames over the flight: from frame 10 to frame 34 in 48 ticks gives a
  // speed of 0.5.
  anim->cur.speed = (land_frame - start_frame) / t;
  g_turning.per_tick = turn ? wrap_angle(facing_to_cell(obj, tx, ty) - obj->ang.y) / t : 0.0f;
  // The flight ends when the animation reaches land_frame; the height is not tested, so the
  // landing is only as exact as the flight time.
  step_to_frame(piece, land_frame, turn ? turn_each_tick : nullptr);
  land_object(obj);
}

void rv_chess_rotate_towards_cell(f32 x, f32 y, f32 step_angle, s32 both, f32 offset) {
  rv_chess_piece* piece = g_active_piece;
  rvobj* obj = piece ? piece->object : nullptr;
  // Written as a negated test so that NaN is refused too. With a step of 0 the loops below would
  // never close the difference.
  if (!obj || !(step_angle > 0.0f)) return;
  const s32 cx = s32(x), cy = s32(y);
  const f32 desired = wrap_angle(facing_to_cell(obj, cx, cy) - offset);
  // The partner is whatever piece stands on the target cell, looked up only when both are to turn
  // and the cell is on the board.
  rv_chess_piece* other = both ? (rv_chess_pdata && rvc_on_board(cx, cy)
                                      ? rvc_cell(rv_chess_pdata->board, cx, cy)->piece
                                      : nullptr)
                               : nullptr;
  rvobj* other_obj = other && other != piece ? other->object : nullptr;
  // The other piece turns toward the active piece's cell, not its object's position, and gets the
  // same offset.
  const f32 other_desired =
      other_obj ? wrap_angle(facing_to_cell(other_obj, piece->x, piece->y) - offset) : 0.0f;
  // The other piece turns by a step a tick in the direction of its own difference.
  auto turn_other = [&] {
    if (!other_obj) return false;
    const f32 diff = wrap_angle(other_desired - other_obj->ang.y);
    if (std::fabs(diff) <= step_angle) return false;
    set_y_angle(other_obj, wrap_angle(other_obj->ang.y + (diff > 0.0f ? step_angle : -step_angle)));
    return true;
  };
  for (;;) {
    const f32 diff = wrap_angle(desired - obj->ang.y);
    // Stops within one step of the goal, so the turn cannot overshoot and swing back. With a step
    // of 0.1, a difference of 0.25 goes to 0.15, then 0.05, and the exact angle is set after the
    // loop.
    if (std::fabs(diff) <= step_angle) break;
    set_y_angle(obj, wrap_angle(obj->ang.y + (diff > 0.0f ? step_angle : -step_angle)));
    // Both pieces turn in the same tick, but only the active one has its animation stepped. If the
    // other has further to go, the loop after this one finishes its turn.
    turn_other();
    step(piece);
  }
  set_y_angle(obj, desired);
  while (turn_other()) step(piece);
  if (other_obj) set_y_angle(other_obj, other_desired);
}

// One run per tick: returns 1.0f while the push goes on and -1.0f when it is over or the object is
// gone.
f32 p_rv_chess_apply_force() {
  auto* d = reinterpret_cast<push_pdata*>(apdata);
  rvobj* obj = d ? reinterpret_cast<rvobj*>(item_check(&d->object)) : nullptr;
  if (!obj) return -1.0f;
  // The velocity was already set by rv_chess_force_away, so during the delay the piece slides at
  // full speed; only the damping waits.
  if (d->delay > 0) {
    --d->delay;
    return 1.0f;
  }
  // Accepts 1 to 59 remaining frames; any other count goes straight to the stop. With speed 0.2,
  // damping 0.9 and 3 frames, the speed runs 0.18, 0.162, 0.1458, then 0.
  if (d->frames > 0 && d->frames < PUSH_MAX_FRAMES) {
    obj->pos_vel.x *= d->damping;
    obj->pos_vel.z *= d->damping;
    --d->frames;
    return 1.0f;
  }
  obj->pos_vel.x = 0.0f;
  obj->pos_vel.z = 0.0f;
  return -1.0f;
}

void rv_chess_force_away(f32 speed, s32 delay, f32 damping, s32 frames) {
  rv_chess_piece* piece = g_active_piece;
  rvobj* obj = piece ? piece->object : nullptr;
  const rv_chess_piece* opponent = piece ? fight_opponent(piece) : nullptr;
  if (!obj) return;
  // Stays zero when there is no opponent object or both stand on the same spot, and the piece is
  // then not pushed in any direction.
  f32 dx = 0.0f, dz = 0.0f;
  if (opponent && opponent->object) {
    dx = obj->pos.x - opponent->object->pos.x;
    dz = obj->pos.z - opponent->object->pos.z;
    // Dividing by the length makes the direction a unit vector, so the push has the same speed at
    // any distance.
    const f32 length = std::sqrt(dx * dx + dz * dz);
    if (length > 0.0f) {
      dx /= length;
      dz /= length;
    } else {
      dx = dz = 0.0f;
    }
  }
  obj->motion |= RVOBJ_POS_VEL;
  obj->pos_vel.x = speed * dx;
  obj->pos_vel.z = speed * dz;
  rvhdr* data = nullptr;
  if (!_create_rvproc_generic_tinystack(RVC_PIECE_PID, PUSH_PRIORITY, p_rv_chess_apply_force,
                                        sizeof(push_pdata), &data) ||
      !data)
    return;
  auto* d = reinterpret_cast<push_pdata*>(data);
  item_set(&d->object, &obj->hdr);
  d->delay = delay;
  d->damping = damping;
  d->frames = frames;
}

// ---- Cells --------------------------------------------------------------------------------------

void rv_chess_put_active_piece_at_cell(f32 x, f32 y, s32 mode) {
  rv_chess_piece* piece = g_active_piece;
  const s32 cx = s32(x), cy = s32(y);
  // The board check also protects the narrowing to u8 below.
  if (!piece || !rv_chess_pdata || !rvc_on_board(cx, cy)) return;
  rv_chess_board* board = rv_chess_pdata->board;
  if (rvc_on_board(piece->x, piece->y)) {
    rv_chess_cell* old = rvc_cell(board, piece->x, piece->y);
    // The old cell is cleared only if it still names this piece; another piece may have been put
    // there since, and must keep its place.
    if (old->piece == piece) old->piece = nullptr;
  }
  rvc_cell(board, cx, cy)->piece = piece;
  piece->x = u8(cx);
  piece->y = u8(cy);
  // Mode 1 moves the object as well; any other mode changes only the board's records. piece->x and
  // piece->y must already hold the new cell, because cell_place reads them.
  if (mode == 1 && piece->object) {
    rvobj* obj = piece->object;
    bone_tracking_off(obj);
    f32 px, pz;
    if (cell_place(piece, &px, &pz)) {
      obj->pos.x = px;
      obj->pos.z = pz;
      update_obj_pos(obj);
    }
  }
  if (piece->actor_data) {
    piece->actor_data->from_x = u8(cx);
    piece->actor_data->from_y = u8(cy);
  }
}

void rv_chess_set_cell_offset(f32 x, f32 y, f32 z) {
  rv_chess_piece* piece = g_active_piece;
  if (!piece) return;
  // Offsets are mirrored for side 1, so one script serves both sides: an x of 0.5 is stored as
  // -0.5.
  const f32 s = piece->side == 1 ? -1.0f : 1.0f;
  piece->cell_offset[0] = s * x;
  piece->cell_offset[1] = s * y;
  piece->cell_offset[2] = s * z;
}

void rv_chess_snap_to_my_cell_now() {
  rv_chess_piece* piece = g_active_piece;
  rvobj* obj = piece ? piece->object : nullptr;
  if (!obj || !rv_chess_pdata || !rvc_on_board(piece->x, piece->y)) return;
  bone_tracking_off(obj);
  const rv_chess_cell* cell = rvc_cell(rv_chess_pdata->board, piece->x, piece->y);
  // Uses the bare cell position and leaves out cell_offset, unlike the commands that go through
  // cell_place.
  obj->pos.x = cell->position[0];
  obj->pos.z = cell->position[2];
  update_obj_pos(obj);
}

void rv_chess_blend_into_cell_orgin_in_x_frames(f32 ticks) {
  rv_chess_piece* piece = g_active_piece;
  rvobj* obj = piece ? piece->object : nullptr;
  f32 px, pz;
  if (!obj || !cell_place(piece, &px, &pz)) return;
  const s32 n = s32(ticks);
  if (n <= 0) return;
  // Equal steps fixed at the start: 1.2 units over 30 ticks is 0.04 a tick. The count is truncated
  // to whole ticks first, and below 1 nothing moves.
  const f32 sx = (px - obj->pos.x) / f32(n), sz = (pz - obj->pos.z) / f32(n);
  for (s32 k = 0; k < n; ++k) {
    obj->pos.x += sx;
    obj->pos.z += sz;
    update_obj_pos(obj);
    bone_tracking_off(obj);
    step(piece);
  }
}

void rv_chess_blend_into_cell_orgin_in_x_frames_by_caller() {
  rv_chess_piece* piece = g_active_piece;
  if (!piece || !piece->actor_data) return;
  const f32 n = piece->actor_data->blend_frames;
  // Put back to the default before the blend, which sleeps. A length set by
  // rv_chess_blend_to_desired_cell_position_setting therefore serves one blend only.
  piece->actor_data->blend_frames = BLEND_FRAMES;
  rv_chess_blend_into_cell_orgin_in_x_frames(n);
}

void rv_chess_blend_to_desired_cell_position_setting(f32 ticks) {
  if (g_active_piece && g_active_piece->actor_data)
    g_active_piece->actor_data->blend_frames = ticks;
}

void rv_chess_snap_into_cell_orgin_over_x_frames(f32 ticks) {
  rv_chess_piece* piece = g_active_piece;
  rvobj* obj = piece ? piece->object : nullptr;
  f32 px, pz;
  if (!obj || !cell_place(piece, &px, &pz)) return;
  // The place is worked out once and written again before each step, so any drift from the
  // animation is undone on the next pass.
  for (f32 n = ticks; n > 0.0f; n -= 1.0f) {
    obj->pos.x = px;
    obj->pos.z = pz;
    update_obj_pos(obj);
    step(piece);
  }
}

// Makes one move and returns without sleeping, so a caller repeats it. It stops within a step of
// the goal instead of overshooting: from 1.0 away with steps of 0.3 it reaches 0.7, 0.4, 0.1 and
// stays there.
void rv_chess_blend_to_my_cell_pos(f32 step_length) {
  rv_chess_piece* piece = g_active_piece;
  rvobj* obj = piece ? piece->object : nullptr;
  f32 px, pz;
  if (!obj || !cell_place(piece, &px, &pz)) return;
  const f32 dx = px - obj->pos.x, dz = pz - obj->pos.z;
  const f32 d = std::sqrt(dx * dx + dz * dz);
  if (d < step_length || d <= 0.0f) return;
  obj->pos.x += dx / d * step_length;
  obj->pos.z += dz / d * step_length;
  update_obj_pos(obj);
}

// ---- Removal ------------------------------------------------------------------------------------

void rv_chess_piece_die() {
  if (g_active_piece)
    rv_chess_remove_piece_at_cell_into_graveyard(g_active_piece->x, g_active_piece->y);
}

// The object is hidden here, not deleted, and the piece leaves both board and team.
void rv_chess_piece_temporarily_gone() {
  rv_chess_piece* piece = g_active_piece;
  if (!piece) return;
  if (piece->object) hide_obj(piece->object);
  rv_chess_remove_piece_from_board(piece);
  rv_chess_remove_piece_from_team(piece, 0);
  piece->busy = 0;
}

// ---- Sounds -------------------------------------------------------------------------------------

s32 rv_chess_piece_sound(u32 kind, const rv_chess_piece* piece) {
  const rv_chess_roster_row* row = piece ? rv_chess_roster_row_at(piece->roster_index) : nullptr;
  // The roster's voice flag picks the first id of each pair. Without a piece or a roster row the
  // second is used, and character -1 matches none of the special cases.
  const bool voice = row && row->voice_flag != 0;
  auto pair = [voice](s32 a, s32 b) { return voice ? a : b; };
  const s32 character = piece ? piece->character : -1;
  switch (kind) {
    case 1: return character == 1 ? 910 : pair(900, 901);
    case 2: return character == 1 ? 910 : character == 0 ? 911 : pair(892, 894);
    case 3: return pair(896, 899);
    case 7: return 933;
    case 8: return pair(900, 901);
    case 9: return pair(902, 903);
    case 11: return pair(904, 905);
    case 12: return pair(906, 907);
    case 13: return pair(908, 909);
    default: return 0;  // 4, 5, 6 and 10 draw, 0 and above 13 none
  }
}

// Kinds 4, 5, 6 and 10 do not depend on the active piece; the others take their id from
// rv_chess_piece_sound, where 0 means that nothing is requested.
void rv_chess_snd_request(u32 kind) {
  switch (kind) {
    case 4: random_hit(2); return;
    case 5: random_hit(0); return;
    case 6: snd_req(929 + s32(randu0(4))); return;
    case 10: random_hit(12); return;
    default:
      if (const s32 id = rv_chess_piece_sound(kind, g_active_piece)) snd_req(id);
      return;
  }
}
