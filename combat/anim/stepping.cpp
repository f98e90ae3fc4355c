// stepping.cpp -- the verbs that step the current fighter's animation by hand, one advance, pose
// and sleep a tick; the speed and weight setters; the slow-motion verbs; the animation changes.

#include <algorithm>

#include "audio/game/game_sound.h"
#include "combat/anim/anim_local.h"
#include "fight/game/game_info.h"
#include "scene/light/light.h"

SERVICE_TABLE_DEFINE(combat_anim_services, COMBAT_ANIM_SERVICES, combat_anim);

void sleep_one_tick() { rvproc_sleep(1.0f); }

// The two flips cancel out: a flipped object playing a mirrored animation counts as not mirrored.
// A null object or state counts as not flipped.
bool is_mirrored(const rvobj* obj, const rvpdata_anim* state) {
  const bool object = obj && (obj->frame_flags & RVOBJ_FLIPPED);
  const bool anim = state && (state->cur.flags & ANIM_MIRROR);
  return object != anim;
}

// Gives null when the record is null or item_check yields no process; is_mirrored then goes by the
// object alone.
rvpdata_anim* fighter_anim_state(const rvpdata_plyr* record) {
  auto* process = record ? reinterpret_cast<rvproc*>(item_check(&record->anim_proc)) : nullptr;
  return process ? as_rvpdata_anim(pdata_of_proc(process)) : nullptr;
}

bool am_i_mirrored() { return is_mirrored(plyr_obj, plyr_anim_pdata); }

bool is_he_mirrored() {
  const rvpdata_plyr* him = plyr_pdata ? plyr_pdata->his_pdata : nullptr;
  if (!him) return false;
  return is_mirrored(as_rvobj(item_check(&him->obj)), fighter_anim_state(him));
}

namespace {

// One tick of the loops: advance and pose. True while the frame stays in the playable range.
bool step_and_pose(rvpdata_anim* s) {
  // The pose is made even on the tick that leaves the range, so the final position is shown before
  // a loop stops.
  const bool inside = advance_anim(s) != 0;
  pose_anim(s, 1);
  return inside;
}

// The stepping loop to `frame` on a state (nothing for a null state).
void play_to(rvpdata_anim* s, f32 frame) {
  if (!s) return;
  // Limited to the last frame, so a caller may pass a number beyond the end and the loop still
  // finishes.
  const f32 target = std::min(frame, s->cur.high_frame);
  while (s->cur.frame <= target) {
    const bool inside = step_and_pose(s);
    sleep_one_tick();
    // Looks one tick ahead so as not to overshoot: at speed 0.6 and game_speed 1 with target 5,
    // frame 4.6 stops because 5.2 would pass it. The loop condition comes before the first step,
    // so a state already standing on the target still takes one step.
    if (s->cur.frame + s->cur.speed * game_speed > target || !inside) return;
  }
}

// Here n counts animation frames from the current one, so speed changes how long it takes; in
// loop_more n counts ticks.
void play_more(rvpdata_anim* s, f32 n) {
  if (s) play_to(s, s->cur.frame + n);
}

void play_to_blend_frame(rvpdata_anim* s, f32 n) {
  // n is the number of frames left over for a blend: with a last frame of 40, n = 5 stops at 35. A
  // negative n plays to the end.
  if (s) play_to(s, n < 0.0f ? s->cur.high_frame : s->cur.high_frame - n);
}

void loop_more(rvpdata_anim* s, f32 n) {
  if (!s) return;
  // Leaving the range doesn't stop this loop, so a looping animation can wrap round as often as
  // needed. A fraction rounds up: n = 2.5 runs three ticks.
  for (; n > 0.0f; n -= 1.0f) {
    step_and_pose(s);
    sleep_one_tick();
  }
}

// There is no sleep in it; the caller has to sleep before stepping again, or the animation moves
// twice in one tick.
void one_frame(rvpdata_anim* s) {
  if (s) step_and_pose(s);
}

// The collision result after which a move counts as having missed: a miss or a block.
bool missed(const rvpdata_plyr* me) {
  return me->collision_result == 0 || me->collision_result == 2;
}

// The speed a move goes on at after its attack: see set_ani_speed_miss_hit.
f32 miss_hit_speed(const rvpdata_anim* s, f32 miss_speed, f32 hit_speed) {
  if (plyr_pdata && missed(plyr_pdata)) return miss_speed;
  // A hit speed of -1 means to keep the current speed. A fighter without a record is treated as
  // having hit.
  return hit_speed == -1.0f ? s->cur.speed : hit_speed;
}

// Plays to the frame at the speed given and puts the speed back.
void play_slowed(rvpdata_anim* s, f32 speed, f32 frame) {
  const f32 saved = s->cur.speed;
  s->cur.speed = speed;
  play_to(s, frame);
  s->cur.speed = saved;
}

}  // namespace

// ---- Stepping ----------------------------------------------------------------------------------

void ani_to_frame_x(f32 frame) { play_to(plyr_anim_pdata, frame); }
void animpdata_ani_to_frame_x(rvpdata_anim* state, f32 frame) { play_to(state, frame); }
void ani_to_frame_x_aniproc(f32 frame) { play_to(anim_pdata, frame); }

void ani_to_end() { animpdata_ani_to_end(plyr_anim_pdata); }
void animpdata_ani_to_end(rvpdata_anim* state) {
  if (state) play_to(state, state->cur.high_frame);
}
// The speed stays at 1 afterwards, unlike in play_slowed, which restores the old one.
void animpdata_ani_to_end_at1(rvpdata_anim* state) {
  if (!state) return;
  state->cur.speed = 1.0f;
  play_to(state, state->cur.high_frame);
}

// Goes on until advance_anim reports that the range has been left, where ani_to_end stops ahead of
// a step that would pass the last frame.
void ani_through_end() {
  rvpdata_anim* s = plyr_anim_pdata;
  if (!s) return;
  bool inside = true;
  while (inside) {
    inside = step_and_pose(s);
    sleep_one_tick();
  }
}

void ani_x_more_frames(f32 n) { play_more(plyr_anim_pdata, n); }
void animpdata_ani_x_more_frames(rvpdata_anim* state, f32 n) { play_more(state, n); }
void ani_to_blend_frame(f32 n) { play_to_blend_frame(plyr_anim_pdata, n); }
void animpdata_ani_to_blend_frame(rvpdata_anim* state, f32 n) { play_to_blend_frame(state, n); }
void ani_loop_more_frames(f32 n) { loop_more(plyr_anim_pdata, n); }
void animpdata_ani_loop_more_frames(rvpdata_anim* state, f32 n) { loop_more(state, n); }

// Runs `fn` once a tick, after the pose and before the sleep, so it sees the fighter as posed for
// that tick. There is no look-ahead as in play_to: at speed 0.6 with frame 5 it goes from 4.6 to
// 5.2 before it stops.
void ani_to_frame_x_call(void (*fn)(), f32 frame) {
  rvpdata_anim* s = plyr_anim_pdata;
  if (!s) return;
  while (s->cur.frame <= frame) {
    const bool inside = step_and_pose(s);
    if (fn) fn();
    sleep_one_tick();
    if (s->cur.frame == frame) return;
    // The end of the animation ends the verb too: a held animation stands on its last frame.
    if (!inside || s->cur.frame >= s->cur.high_frame) return;
  }
}

void ani_1_frame() { one_frame(plyr_anim_pdata); }
void animpdata_ani_1_frame(rvpdata_anim* state) { one_frame(state); }

void rvh_animpdata_set_cur_frame(rvpdata_anim* state, f32 frame) {
  if (state) state->cur.frame = frame;
}

// The sound plays at b on the way to a: with a = 20 and b = 12 it starts at 12. When a is not
// above b it starts at once and only a is played to.
void ani_to_frame_sound(s32 sound, f32 a, f32 b) {
  if (a > b) play_to(plyr_anim_pdata, b);
  snd_req(sound);
  play_to(plyr_anim_pdata, a);
}

void ani_to_fall_to_frame(s32 sound, f32 a, f32 b) {
  play_to(plyr_anim_pdata, a);
  // Read after play_to, which sleeps, so an object that went away meanwhile is skipped while the
  // sound and the camera shake still happen.
  if (rvobj* obj = plyr_obj) {
    obj->behaviour |= RVOBJ_GROUNDED;
    update_bone_hierarchy(obj);
    ground_me(obj);
  }
  snd_req(sound);
  SERVICE(combat_anim_services, shake_camera)(3, 0.03f);
  play_to(plyr_anim_pdata, b);
}

// A last_tick equal to the tick counter means that the animation was already stepped in this tick;
// waiting one tick keeps the next verb from stepping it again.
void avoid_double_ani() {
  if (plyr_anim_pdata && plyr_anim_pdata->last_tick == exec_tick_ctr) sleep_one_tick();
}

// ---- Speed and weights -------------------------------------------------------------------------

void set_ani_speed(f32 speed) {
  if (plyr_anim_pdata) plyr_anim_pdata->cur.speed = speed;
}
void set_ani_weight(f32 weight) {
  if (plyr_anim_pdata) plyr_anim_pdata->cur.move_weight = weight;
}
void set_anim_hiframe(f32 frame) {
  if (plyr_anim_pdata) anim_set_hiframe(plyr_anim_pdata, frame);
}
// The flag holds the root still, so it is cleared to let the animation move the fighter and set to
// stop that.
void ani_with_pos() {
  if (plyr_anim_pdata) plyr_anim_pdata->cur.flags &= ~ANIM_ROOT_STILL;
}
void ani_no_pos() {
  if (plyr_anim_pdata) plyr_anim_pdata->cur.flags |= ANIM_ROOT_STILL;
}

void set_ani_speed_miss_hit(f32 miss_speed, f32 hit_speed) {
  if (rvpdata_anim* s = plyr_anim_pdata) s->cur.speed = miss_hit_speed(s, miss_speed, hit_speed);
}

// ---- Slow motion -------------------------------------------------------------------------------

void slow_ani_x(f32 speed, f32 frame) {
  if (plyr_anim_pdata) play_slowed(plyr_anim_pdata, speed, frame);
}

void slow_ani_end(f32 speed) {
  if (plyr_anim_pdata) play_slowed(plyr_anim_pdata, speed, plyr_anim_pdata->cur.high_frame);
}

void if_collision_slow_ani_x(f32 speed, f32 frame) {
  rvpdata_anim* s = plyr_anim_pdata;
  if (!s) return;
  const bool hit_something = plyr_pdata && plyr_pdata->collision_result != 0;
  // Without contact the current speed is passed, which makes this a plain play to the frame.
  // Result 2 counts as contact here but as a miss in slow_ani_x_if_miss.
  play_slowed(s, hit_something ? speed : s->cur.speed, frame);
}

void slow_ani_x_if_miss(f32 miss_speed, f32 hit_speed, f32 frame) {
  if (rvpdata_anim* s = plyr_anim_pdata)
    play_slowed(s, miss_hit_speed(s, miss_speed, hit_speed), frame);
}

// ---- Animation changes -------------------------------------------------------------------------

void blend_to_ani_nosleep(anim_script* anim, u32 flags, f32 blend) {
  if (plyr_anim_pdata) transition_to_anim_script(plyr_anim_pdata, anim, flags, blend);
}

void blend_to_ani(anim_script* anim, u32 flags, f32 blend) {
  blend_to_ani_nosleep(anim, flags, blend);
  sleep_one_tick();
}

void blend_to_ani_frame(anim_script* anim, u32 flags, f32 blend, f32 frame) {
  if (plyr_anim_pdata) transition_to_anim_script_frame(plyr_anim_pdata, anim, flags, blend, frame);
  sleep_one_tick();
}

// No blend time is passed, so the new animation replaces the old one outright.
void glitch_to_ani(anim_script* anim, u32 flags) {
  if (plyr_anim_pdata) set_anim_script(plyr_anim_pdata, anim, flags);
  sleep_one_tick();
}

void glitch_to_ani_frame(anim_script* anim, u32 flags, f32 frame) {
  if (plyr_anim_pdata) set_anim_script_frame(plyr_anim_pdata, anim, flags, frame);
  sleep_one_tick();
}

void blend_to_ani_INOUT(anim_script* in, anim_script* out, f32 blend, f32 in_speed, f32 out_speed) {
  const bool his = SERVICE(combat_anim_services, is_his_chest_to_screen)() != 0;
  const bool mine = SERVICE(combat_anim_services, is_my_chest_to_screen)() != 0;
  // The `in` animation is used when both fighters or neither have the chest to the screen, and
  // `out` when they differ. Each has its own speed, set once the blend has begun.
  const bool inward = his == mine;
  blend_to_ani(inward ? in : out, MOVE_ANIM_FLAGS, blend);
  set_ani_speed(inward ? in_speed : out_speed);
}

void newani_to_frame_x(anim_script* anim, s32 mirror_mode, f32 frame, f32 speed, f32 weight,
                       f32 blend) {
  rvpdata_anim* s = plyr_anim_pdata;
  if (!s) return;
  u32 flags = MOVE_ANIM_FLAGS;
  if (mirror_mode == 1 || mirror_mode == 2) {
    u32 mirror = mirror_mode == 2 ? ANIM_MIRROR : 0;
    // Mode 1 mirrors the animation when exactly one fighter is mirrored, mode 2 when both or
    // neither are. Other modes add no mirror flag. The test must come before the transition, which
    // replaces the animation it reads.
    if (am_i_mirrored() != is_he_mirrored()) mirror ^= ANIM_MIRROR;
    flags |= mirror;
  }
  transition_to_anim_script(s, anim, flags, blend);
  sleep_one_tick();
  s->cur.speed = speed;
  s->cur.root_weight = 0.0f;
  s->cur.move_weight = weight;
  play_to(s, frame);
}

// `a` is the value for an unmirrored fighter, `b` for a mirrored one.
f32 fpick_a_float(f32 a, f32 b) { return am_i_mirrored() ? b : a; }

void setup_for_flip_ani() {
  if (!plyr_anim_pdata || !plyr_obj) return;
  toggle_obj_and_ani_flips(plyr_anim_pdata);
  // Called after the toggle so that the weapon follows the object's new flip and not the old one.
  SERVICE(combat_anim_services, plyr_match_weapon_flip_to_obj_flip)(plyr_pdata, plyr_obj);
}
