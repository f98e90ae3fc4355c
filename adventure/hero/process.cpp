// process.cpp -- the hero's model and his animation process: the state functions that play each
// state's animation (moving with footfalls, punching, sitting down, meditating and rising, being
// punched, getting up, lying unconscious while time runs fast), his collisions against the world,
// his head turning after the camera and his shadow.
#include <cmath>
#include <cstdio>

#include "adventure/hero/hero.h"
#include "adventure/hero/hero_local.h"
#include "adventure/world/world.h"
#include "audio/game/game_sound.h"
#include "fight/camera/camera.h"
#include "fight/cams/cams.h"
#include "fight/collision/collision.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/math/gxmath.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "kernel/section/section.h"
#include "platform/os.h"
#include "scene/anim/rv_anim.h"
#include "scene/art/art.h"
#include "scene/cmds/script_cmds.h"
#include "scene/light/light.h"
#include "scene/obj/rv_obj.h"
#include "scene/shadow/shadow.h"

// Runs the hero as one animation process that hops between state functions: p_control_tarvel_monk
// reads hero_state from tarvel_pdata and jumps to the function for it, which plays its animation
// and then jumps back to the control function. Separate small processes keep him out of walls, set
// his ground height and turn his head; they share the hero object and hero_state with the
// animation process. The hero's art has to be loaded and make_hero_process run before these find
// anything to work on, since they look him up through tarvel_pdata.
addr32<anim_script> tarvel_animations[TARVEL_ANIMATIONS] = {};
s32 tarvel_animation_count = 0;
rvpdata_plyr* pdata_monk = nullptr;

// The adventure skeleton: bone i is the node tagged i + 1. 0 hips, 1 spine, 2 chest, 3 and 4 the
// thighs, 5 and 6 the calves, 7 and 8 the feet, 9 the neck, 10 the head, 11 and 12 the upper
// arms, 13 and 14 the forearms, 15 the pelvis' root.
const s32 tarvel_human_bones[HERO_BONES + 1] = {1,  2,  3,  4,  5,  6,  7,  8, 9,
                                                10, 11, 12, 13, 14, 15, 16, 0};

namespace {

// The bone list lies directly behind the head, whose first value is the bone count, so a pointer
// to the head alone is enough to hand out the whole table.
struct flip_table {
  flip_bone_table head;
  s32 bones[HERO_BONES];
};
// Entry i names the bone that takes bone i's place in a mirrored pose: 3 and 4, 5 and 6, 7 and 8,
// 11 and 12, 13 and 14 trade places, while the bones on the body's middle line map to themselves.
const flip_table flipped_bones = {{HERO_BONES},
                                  {0, 1, 2, 4, 3, 6, 5, 8, 7, 9, 10, 12, 11, 14, 13, 15}};

}  // namespace

const flip_bone_table* const flipped_tarvel_human_bones = &flipped_bones.head;

// Standing: the soles of both feet. Lying: the hips, the head and the feet.
const ground_coll_row monk_ground_colls[] = {
    {HERO_LEFT_FOOT, {0.0f, -0.05f, 0.05f}, 0.0f},
    {HERO_RIGHT_FOOT, {0.0f, -0.05f, 0.05f}, 0.0f},
    {-1, {0.0f, 0.0f, 0.0f}, 0.0f},
};
// In use from the moment he is punched until getting up or waking has played to its end, when
// monk_ground_colls comes back. The row with bone -1 closes the list.
const ground_coll_row monk_laying_on_ground_colls[] = {
    {0, {0.0f, 0.0f, 0.0f}, 0.12f},
    {HERO_HEAD_BONE, {0.0f, 0.0f, 0.0f}, 0.1f},
    {HERO_LEFT_FOOT, {0.0f, 0.0f, 0.0f}, 0.05f},
    {HERO_RIGHT_FOOT, {0.0f, 0.0f, 0.0f}, 0.05f},
    {-1, {0.0f, 0.0f, 0.0f}, 0.0f},
};

namespace {

constexpr f32 PI = 3.14159265f;
constexpr f32 TWO_PI = 6.28318531f;
constexpr s32 PID_HERO_ANIM = 0x5002;
constexpr s32 HERO_OBJ_ID = 0x9003;
constexpr sec_slot_handle HERO_ART_SLOT = 0xb002a;
constexpr sec_slot_handle HERO_FIGHT_ART_SLOT = 0x2001e;
constexpr s32 LOAD_PRIORITY = 31;
constexpr s32 HEAD_TRACKING_PRIORITY = 31;
constexpr s32 COLLIDE_PRIORITY = 26;
// The most the head turns in one call, in radians: a change of 0.5 takes six full steps and a last
// one of 0.02.
constexpr f32 HEAD_STEP = 0.08f;
constexpr f32 HERO_GRAVITY = -0.00125f;
constexpr f32 PROBE_HEIGHT = 50.0f;
constexpr f32 SHADOW_STRENGTH = 0.7f;
constexpr s32 WALK_SOUNDS = 0x84, RUN_SOUNDS = 0x85;
constexpr const char* DUST_PUFF = "dust_puff";
constexpr f32 DUST_PUFF_DROP = -0.05f;  // the puff starts this far below the foot bone
constexpr s32 PUNCH_SWING_SOUNDS = 0x7a, PUNCH_VOICE_YOUNG = 0x80, PUNCH_VOICE = 0x81;
constexpr s32 PUNCHED_SOUNDS = 120, PUNCHED_FALL_SOUNDS = 125;
constexpr s32 MEDITATION_START_SOUND = 5564;
constexpr s32 MEDITATION_END_SOUND = 5565;
constexpr s32 MEDITATION_LOOP_SOUND = 5563;
constexpr f32 PUNCH_LAST_FRAME = 14.0f;
constexpr f32 PUNCHED_SNAP_FRAME = 20.0f, PUNCHED_END_FRAME = 50.0f;
constexpr s32 UNCONSCIOUS_RISE = 13;  // entry of the animation table
constexpr s32 CAMERA_ROTATION_TICKS = 500;

// The header has to stay the first member, because the process data is handed over as an rvhdr
// pointer and cast to this type.
struct head_pdata {
  rvhdr hdr;
  f32 angle;
};

// Gives null without a record or when the object is gone. The state functions ask again after
// sleeping instead of keeping the pointer, as the hero may vanish in between.
rvobj* hero() {
  return tarvel_pdata ? reinterpret_cast<rvobj*>(item_check(&tarvel_pdata->hero)) : nullptr;
}

// The state has to be a valid row of monk_state_data. The result is null when the row's entry lies
// beyond the animations that were loaded, so callers test it before blending.
anim_script* state_animation(s32 state) { return hero_animation(monk_state_data[state].animation); }

void advance_and_pose(rvpdata_anim* a) {
  advance_anim(a);
  pose_anim(a, 1);
}

f32 frame_of(const rvpdata_anim* a) { return a->cur.frame; }

// The state's animation (or the given one) played once to its end or held there.
bool finished(const rvpdata_anim* a) {
  // With both low flag bits clear this stays false at whatever frame, so a loop that waits for it
  // alone would not end.
  return (a->cur.flags & 3u) != 0 && a->cur.frame >= anim_script_lastframe(a->cur.anim.get());
}

// Without a record this reads as standing, which makes a loop that waits on another state stop
// instead of touching the record.
s32 state() { return tarvel_pdata ? tarvel_pdata->hero_state : HERO_STAND; }

// The hero object and his animation data of the running process, or the process ends.
rvpdata_anim* running_anim() {
  // Called again after each sleep of a state function, because the record, the animation data or
  // the hero can be torn down while the process sleeps.
  if (!tarvel_pdata || !anim_pdata || !hero()) rvproc_die();
  return anim_pdata;
}

void still(rvobj* h) {
  const RVVECTOR zero{};
  obj_set_pos_vel(h, &zero);
}

// Does not return: the process restarts in the control function with no delay, and the control
// function chooses the next state from hero_state. A state function therefore has to leave
// hero_state right before calling this.
[[noreturn]] void back_to_control() { jump_sleep(p_control_tarvel_monk, 0.0f); }

// Plays the sound of the next footfall once the animation comes near its frame, then moves the
// index on to the following one. p_monk_move calls it right after advancing, so it sees the frame
// being shown.
void footfall(s32 s, rvpdata_anim* a) {
  tarvel_pdata_t* d = tarvel_pdata;
  const monk_state_row& row = monk_state_data[s];
  if (row.footfall_count <= 0) return;
  const s32 n = row.footfall_count > 4 ? 4 : row.footfall_count;
  // The index may have been left by a state with more footfalls, so it is brought back into this
  // row's range before it is used.
  if (d->footfall_index < 0 || d->footfall_index >= n) d->footfall_index = 0;
  const f32 f = f32(row.footfall_frames[d->footfall_index]);
  // The window is one animation step to either side. At speed 1 and a footfall on frame 12, frame
  // 11.5 is near enough and frame 11 is not. Since the index then moves on, frame 12.5 is compared
  // with the next footfall and the sound is not repeated.
  if (std::fabs(frame_of(a) - f) >= a->cur.speed) return;
  if (s == HERO_RUN) {
    random_snd_req(RUN_SOUNDS);
    // Running outdoors kicks up dust at the foot that lands, when the region has effects.
    const char* bank = d->map_data ? d->map_data->effect_bank.get() : nullptr;
    const s32 bone = row.footfall_bones[d->footfall_index];
    // A negative bone in the row means a footfall without dust, and an empty bank name counts the
    // same as none.
    if (get_game_state() == GAME_STATE_ADVENTURE && bank && *bank && bone >= 0) {
      const RVVECTOR below{0.0f, DUST_PUFF_DROP, 0.0f};
      RVVECTOR at;
      get_bone_offset_world_pos(hero(), bone, &below, &at);
      const f32 where[3] = {at.x, at.y, at.z};
      restart_region_effect_at(DUST_PUFF, where, nullptr);
    }
  } else if (s == HERO_WALK) {
    random_snd_req(WALK_SOUNDS);
  }
  d->footfall_index = (d->footfall_index + 1) % n;
}

}  // namespace

// The count, not the size of the table, is the limit, so entries that the section did not fill
// give null like any other number out of range.
anim_script* hero_animation(s32 entry) {
  return entry >= 0 && entry < tarvel_animation_count ? tarvel_animations[entry].get() : nullptr;
}

rvpdata_anim* hero_anim_data() {
  return tarvel_pdata ? as_rvpdata_anim(item_check(&tarvel_pdata->hero_anim)) : nullptr;
}

void hero_set_standing(rvobj* h, s32 on) {
  if (!h) return;
  if (on)
    h->frame_flags |= HERO_STANDING;
  else
    h->frame_flags &= u8(~HERO_STANDING);
}

// The hero, the record and the animation data are each tested on their own, so it does what it can
// when one is missing. Moving, punching and meditating notice the new state at their next loop
// test; being punched, getting up and lying unconscious do not test the state and play on to their
// end.
void stop_hero(rvobj* h) {
  tarvel_pdata_t* d = tarvel_pdata;
  if (h) {
    still(h);
    h->behaviour |= RVOBJ_PULL_DOWN;
    hero_set_standing(h, 1);
  }
  if (d) d->hero_state = HERO_STAND;
  if (rvpdata_anim* a = hero_anim_data()) set_root_and_obj_movement_weights(a, 0.0f, 1.0f);
}

// ---- The state process ----------------------------------------------------------------------

rvproc_entry* hero_state_function(s32 s) {
  // Sitting down, meditating and rising share one function, which reads hero_state again to pick
  // its row. Standing, walking, running and the head turns fall to the default.
  switch (s) {
    case HERO_PUNCH: return p_monk_punch;
    case HERO_SIT_DOWN:
    case HERO_MEDITATE:
    case HERO_RISE: return p_monk_meditate;
    case HERO_PUNCHED: return p_monk_punch_react;
    case HERO_GET_UP: return p_monk_getup;
    case HERO_UNCONSCIOUS: return p_monk_unconscious;
    default: return p_monk_move;
  }
}

// Holds no loop of its own: it picks a function and becomes it. Without the record, the animation
// data or the hero it returns -1, which ends the process.
f32 p_control_tarvel_monk() {
  if (!tarvel_pdata || !anim_pdata || !hero()) return -1.0f;
  const s32 s = state() >= 0 && state() < HERO_STATES ? state() : HERO_STAND;
  jump_sleep(hero_state_function(s), 0.0f);
}

// Plays one moving or standing state until hero_state differs from the value read at the start.
// The state is kept in s, so a change made by the input or the head tracking shows up as a
// difference and sends the process back to the control function.
f32 p_monk_move() {
  rvpdata_anim* a = running_anim();
  tarvel_pdata_t* d = tarvel_pdata;
  const s32 s = d->hero_state;
  const monk_state_row& row = monk_state_data[s];
  d->footfall_index = 0;
  // Blends only when another animation is playing, so two states that share one carry on from the
  // current frame instead of starting it again.
  if (anim_script* anim = state_animation(s); anim && a->cur.anim.get() != anim) {
    transition_to_anim_script(a, anim, u32(row.anim_flags), 0.1f);
    rvproc_sleep(1.0f);
    a = running_anim();
  }
  while (state() == s) {
    a->cur.speed = monk_state_data[s].speed;
    // The input can change hero_state here. This tick is still posed with the old state's
    // animation, and the loop test after the sleep sees the change.
    handle_monk_input();
    advance_and_pose(a);
    footfall(s, a);
    // The head turns play once and pass into the hold for the same side, so the body stays turned
    // until the head tracking asks for something else.
    if (finished(a)) {
      if (s == HERO_HEAD_TURN) request_hero_state(HERO_HEAD_HOLD);
      if (s == HERO_HEAD_TURN_OTHER) request_hero_state(HERO_HEAD_HOLD_OTHER);
    }
    rvproc_sleep(1.0f);
    a = running_anim();
  }
  back_to_control();
}

namespace {

// The data row of the NPC that a punch starting now aims at, or null.
const void* punch_target() {
  // Both limits are strict: an NPC exactly at PUNCH_REACH or PUNCH_ANGLE is not a target.
  f32 distance = 0.0f, angle = 0.0f;
  const void* npc = SERVICE(tarvel_services, punch_target)(&distance, &angle);
  return npc && distance < PUNCH_REACH && angle < PUNCH_ANGLE ? npc : nullptr;
}

// One step of the main stick's turn toward a point.
void turn_toward(rvobj* h, const f32 at[3]) {
  // Only x and z count, and heading 0 looks along +z. A point straight along +x gives atan2(1, 0),
  // a quarter turn; one along -x gives minus a quarter turn, which is normalised to three quarters
  // before the step.
  if (!h) return;
  RVVECTOR ang = h->ang;
  // The step rule compares headings in [0, 2pi), as the stick's normalised target is.
  ang.y = turn_toward_heading(ang.y, norm_angle(std::atan2(at[0] - h->pos.x, at[2] - h->pos.z)));
  obj_set_ang(h, &ang);
  if (h->frame) update_rvobj(h);
}

}  // namespace

// Plays the swing up to PUNCH_LAST_FRAME, choosing the NPC on the first pass and asking on the
// later ones whether the punch lands. It stops early when another state takes over.
f32 p_monk_punch() {
  rvpdata_anim* a = running_anim();
  tarvel_pdata_t* d = tarvel_pdata;
  rvobj* h = hero();
  // With this cleared the head tracking aims for 0, so the head swings back to the front during
  // the punch.
  d->camera_turned = 0;
  hero_set_standing(h, 0);
  still(h);
  if (anim_script* anim = state_animation(HERO_PUNCH))
    transition_to_anim_script(
        a, anim, u32(monk_state_data[HERO_PUNCH].anim_flags) | ANIM_ROOT_WEIGHTED, 0.2f);
  rvproc_sleep(1.0f);
  a = running_anim();
  a->cur.speed = monk_state_data[HERO_PUNCH].speed;
  random_snd_req_delay(PUNCH_SWING_SOUNDS, 10);
  // The voice is asked for second but has the shorter delay, 5 against 10, so it is heard before
  // the swing.
  random_snd_req_delay(get_monk_age() == 0 ? PUNCH_VOICE_YOUNG : PUNCH_VOICE, 5);
  // The NPC in front when the swing starts is the one the punch may land on, later in the swing.
  const void* target = nullptr;
  for (bool first = true; state() == HERO_PUNCH && frame_of(a) <= PUNCH_LAST_FRAME && !finished(a);
       first = false) {
    advance_and_pose(a);
    if (first) {
      // Chosen once and kept for the whole swing; an NPC who steps into reach later is not hit by
      // this punch.
      target = punch_target();
    } else if (target) {
      f32 at[3];
      // The service fills in the point only when it returns nonzero, so the hero turns on just
      // those ticks.
      if (SERVICE(tarvel_services, punch_npc)(target, frame_of(a), at)) turn_toward(hero(), at);
    }
    rvproc_sleep(1.0f);
    a = running_anim();
  }
  still(hero());
  // A punch that ends by itself returns to standing; a state that took over (being punched)
  // keeps its place.
  if (state() == HERO_PUNCH) tarvel_pdata->hero_state = HERO_STAND;
  back_to_control();
}

// One function for three states. Sitting down and rising report their end, and the loop then waits
// for hero_state to change. Meditating reports nothing when its animation is finished, so it lasts
// until something else sets another state.
f32 p_monk_meditate() {
  rvpdata_anim* a = running_anim();
  tarvel_pdata_t* d = tarvel_pdata;
  const s32 s = d->hero_state;
  d->camera_turned = 0;
  hero_set_standing(hero(), 0);
  if (anim_script* anim = state_animation(s))
    transition_to_anim_script(a, anim, u32(monk_state_data[s].anim_flags) | ANIM_ROOT_WEIGHTED,
                              0.05f);
  rvproc_sleep(1.0f);
  a = running_anim();
  while (state() == s) {
    a->cur.speed = monk_state_data[s].speed;
    advance_and_pose(a);
    if (finished(a) && s != HERO_MEDITATE) hero_state_sequence_ended(s);
    rvproc_sleep(1.0f);
    a = running_anim();
  }
  back_to_control();
}

// Knocks the hero down in two stretches, before and after PUNCHED_SNAP_FRAME. Neither loop tests
// hero_state, so a request for another state does not cut the fall short.
f32 p_monk_punch_react() {
  rvpdata_anim* a = running_anim();
  tarvel_push_game_mode(TGM_PUNCHED);
  // Set directly, without a blend, so the reaction starts on its first frame the moment he is hit.
  if (anim_script* anim = state_animation(HERO_PUNCHED)) set_anim_script(a, anim, ANIM_MODE_HOLD);
  rvproc_sleep(1.0f);
  a = running_anim();
  rvobj* h = hero();
  // The pull to the ground is off while he is in the air and comes back at frame 20. Left on, it
  // would drag the lying points down to the ground during the flight.
  h->behaviour &= u8(~RVOBJ_PULL_DOWN);
  a->cur.speed = monk_state_data[HERO_PUNCHED].speed;
  random_snd_req(PUNCHED_SOUNDS);
  random_snd_req_delay(PUNCHED_FALL_SOUNDS, 35);
  obj_set_ground_colls(h, monk_laying_on_ground_colls);
  // The frames are waited for, or the animation's end when it is shorter.
  while (frame_of(a) < PUNCHED_SNAP_FRAME && !finished(a)) {
    advance_and_pose(a);
    rvproc_sleep(1.0f);
    a = running_anim();
  }
  hero()->behaviour |= RVOBJ_PULL_DOWN;
  while (frame_of(a) < PUNCHED_END_FRAME && !finished(a)) {
    advance_and_pose(a);
    rvproc_sleep(1.0f);
    a = running_anim();
  }
  hero_state_sequence_ended(HERO_PUNCHED);
  back_to_control();
}

f32 p_monk_getup() {
  rvpdata_anim* a = running_anim();
  if (anim_script* anim = state_animation(HERO_GET_UP))
    transition_to_anim_script(a, anim, ANIM_MODE_HOLD, 0.05f);
  rvproc_sleep(1.0f);
  a = running_anim();
  // A fixed speed, where moving, punching, meditating and being punched take theirs from
  // monk_state_data.
  a->cur.speed = 0.5f;
  while (!finished(a)) {
    // Set on each pass, so gravity acts on each posed tick even if it was cleared while the
    // process slept.
    hero()->motion |= RVOBJ_GRAVITY;
    advance_and_pose(a);
    rvproc_sleep(1.0f);
    a = running_anim();
  }
  rvobj* h = hero();
  // The standing points return only after the animation has ended. Swapped earlier, the soles
  // alone would set his height while his body still lies on the ground.
  obj_set_ground_colls(h, monk_ground_colls);
  h->behaviour |= RVOBJ_PULL_DOWN;
  hero_state_sequence_ended(HERO_GET_UP);
  back_to_control();
}

// Lets the given number of game hours run by at raised speed while the camera circles the hero,
// then slows down, plays the rise and hands over to the next state. What it switches on at the
// start (fixed speed, the looping sound, stopped collisions) it has to switch off again in the
// second half.
f32 p_monk_unconscious() {
  rvpdata_anim* a = running_anim();
  tarvel_pdata_t* d = tarvel_pdata;
  const f32 hours = f32(d->unconscious_hours);
  // The hours were left by the attack for this knock-down only.
  d->unconscious_hours = 0;
  if (anim_script* anim = state_animation(HERO_UNCONSCIOUS))
    transition_to_anim_script(a, anim, ANIM_MODE_LOOP, 0.05f);
  rvproc_sleep(1.0f);
  a = running_anim();
  stop_hero_collisions();
  tarvel_run_camera_script(d->unconscious_camera_script, 1);
  set_camera_to_look_at_hero();
  // One full circle in 500 ticks, about 0.0126 radians per tick; the circling is not tied to how
  // many hours he lies there.
  camera_setup_simple_rotation(TWO_PI, CAMERA_ROTATION_TICKS);
  snd_req(MEDITATION_START_SOUND);
  hero()->extra |= RVOBJ_FIXED_SPEED;
  start_speed_ramp(hero_speed_up_ramp());
  // The handle is kept in the shared variable so that the sound can be stopped later; 0 stands for
  // no sound running.
  meditate_stream = snd_req(MEDITATION_LOOP_SOUND);
  f32 elapsed = 0.0f;
  while (elapsed < hours) {
    // Read afresh on each tick, so the wait follows the speed ramp. At a steady 0.01 hours per
    // tick, 8 hours take 800 ticks; 0 hours skip the loop and go straight to slowing down.
    elapsed += game_hours_per_tick;
    advance_and_pose(a);
    rvproc_sleep(1.0f);
    a = running_anim();
  }
  snd_stop(meditate_stream);
  meditate_stream = 0;
  snd_req(MEDITATION_END_SOUND);
  start_speed_ramp(hero_slow_down_ramp());
  // The hero is kept posed until the ramp's process has gone, so the fixed-speed flag is cleared
  // only when time runs normally again.
  while (find_rvproc_pid(PID_SPEED_RAMP)) {
    advance_and_pose(a);
    rvproc_sleep(1.0f);
    a = running_anim();
  }
  hero()->extra &= u8(~RVOBJ_FIXED_SPEED);
  if (anim_script* rise = hero_animation(UNCONSCIOUS_RISE))
    transition_to_anim_script(a, rise, ANIM_MODE_HOLD, 0.05f);
  rvproc_sleep(1.0f);
  a = running_anim();
  while (!finished(a)) {
    advance_and_pose(a);
    rvproc_sleep(1.0f);
    a = running_anim();
  }
  // Also forgets the position from before the fall, so the first collision step starts from where
  // he now lies.
  start_hero_collisions();
  obj_set_ground_colls(hero(), monk_ground_colls);
  hero_state_sequence_ended(HERO_UNCONSCIOUS);
  // The script may have ended by itself during the wait, so it is left only if its process is
  // still there.
  if (find_rvproc_pid(PID_CAMERA_SCRIPT)) camera_exit_script();
  camera_set_glitch_flag();
  back_to_control();
}

// ---- The model ----------------------------------------------------------------------------------

namespace {

// The bundle that holds the hero's art: the region's fight files in an adventure fight, else the
// adventure's common files.
rv_file_table* hero_art_bundle() {
  // Null when the region has no row or no fight files; hero_art_present then answers 0 and the
  // loader stays with the bundle that is current.
  if (rv_mode_of_play() != MODE_OF_PLAY_ADVENTURE_FIGHT) return tarvel_common_files();
  const tarvel_region_row* row = tarvel_region(tarvel_save_data.region);
  return row ? row->fight_files : nullptr;
}

// Ages count from 0 and files from 1: age 0 gives tarvel_monk_1.sec.
void hero_art_name(s32 age, char (&name)[32]) {
  std::snprintf(name, sizeof name, "tarvel_monk_%d.sec", age + 1);
}

}  // namespace

s32 hero_art_present(s32 age) {
  rv_file_table* bundle = hero_art_bundle();
  if (!bundle) return 0;
  char name[32];
  hero_art_name(age, name);
  // The current bundle is set aside for the look-up and comes back afterwards.
  save_current_ssf();
  load_ssf(bundle);
  const s32 present = find_section_by_name(name) ? 1 : 0;
  restore_previous_ssf();
  return present;
}

// Body of the loader process. Returning -1 ends it, and that disappearance is what load_hero_model
// waits for.
f32 p_load_hero_art_section() {
  char name[32];
  hero_art_name(get_monk_age(), name);
  if (rv_file_table* bundle = hero_art_bundle()) load_ssf(bundle);
  load_art_section_by_name(
      rv_mode_of_play() == MODE_OF_PLAY_ADVENTURE_FIGHT ? HERO_FIGHT_ART_SLOT : HERO_ART_SLOT,
      name);
  return -1.0f;
}

// Has to be called from a process that can sleep. If the loader process cannot be made, the wait
// ends at once and the search for the model goes on with whatever the slot holds.
rvproc* load_hero_model(anim_script* animation) {
  if (!create_rvproc(LOAD_PRIORITY, get_rvproc_bigstack(nullptr), PID_LOAD_HERO_ART,
                     p_load_hero_art_section, nullptr))
    OSReport("duelforge: the hero's art cannot be loaded: no process\n");
  while (find_rvproc_pid(PID_LOAD_HERO_ART)) rvproc_sleep(1.0f);
  char name[16];
  std::snprintf(name, sizeof name, "TRV_HERO_%02d", get_monk_age() + 1);
  // The same choice of slot as in p_load_hero_art_section; the two have to agree or the model is
  // looked for where it was not loaded.
  const sec_slot_handle slot =
      rv_mode_of_play() == MODE_OF_PLAY_ADVENTURE_FIGHT ? HERO_FIGHT_ART_SLOT : HERO_ART_SLOT;
  rvobj* h = load_named_model_from_slot(slot, name, HERO_OBJ_ID, 0);
  if (!h) {
    OSReport("duelforge: the hero's model \"%s\" is missing\n", name);
    return nullptr;
  }
  return make_hero_process(h, animation);
}

// Takes over the object: on failure it is destroyed and null returned, so the caller must not use
// h afterwards. The object enters the draw and grounding lists only once its process exists.
rvproc* make_hero_process(rvobj* h, anim_script* animation) {
  obj_create_sobjs(h);
  // Lit by the region's sun and world ambient light, as the ground he walks on.
  obj_set_light_flag(h, LIGHT_BGND);
  const RVVECTOR zero{};
  const RVVECTOR angles{0.0f, PI, 0.0f};
  obj_set_pos(h, &zero);
  obj_set_ang(h, &angles);
  h->motion |= RVOBJ_POS_VEL | RVOBJ_ANG_VEL | RVOBJ_POS_CHANGED | RVOBJ_ANG_SET;
  update_rvobj(h);
  if (!build_bones_tbl(h, tarvel_human_bones))
    OSReport("duelforge: the hero's model has no skeleton\n");
  obj_set_flipped_bones(h, flipped_tarvel_human_bones);
  obj_set_ground_colls(h, monk_ground_colls);
  obj_enable_grounding(h);
  rvpdata_anim* a = nullptr;
  rvproc* p = create_rvproc_anim(PID_HERO_ANIM, p_control_tarvel_monk, &a);
  if (!p || !a) {
    destroy_rvobj(h);
    return nullptr;
  }
  item_set(&a->obj, as_rvhdr(h));
  set_root_and_obj_movement_weights(a, 0.0f, 1.0f);
  if (animation) set_anim_script(a, animation, ANIM_MODE_LOOP);
  a->cur.speed = 1.0f;
  insert_fgnd_rvobj(h);
  insert_ground_me_rvobj(h);
  // The record is kept from one hero to the next, so a shadow left on it is torn down before the
  // new object gets one.
  if (!pdata_monk) pdata_monk = get_rvpdata_plyr();
  if (pdata_monk) {
    TearDownShadow(pdata_monk);
    if (init_shadow_system()) init_shadow(pdata_monk, h);
  }
  ShadowStrength = SHADOW_STRENGTH;
  if (tarvel_pdata) {
    item_set(&tarvel_pdata->hero, as_rvhdr(h));
    item_set(&tarvel_pdata->hero_anim, as_rvhdr(a));
    tarvel_pdata->hero_state_process = p;
    tarvel_pdata->hero_state = HERO_STAND;
  }
  hero_set_standing(h, 1);
  return p;
}

// ---- Scripts' services ------------------------------------------------------------------------

void suspend_hero_state_process() {
  // hero_state is left as it is, which lets resume_hero_state_process pick the same state up
  // again, from its beginning.
  if (tarvel_pdata && tarvel_pdata->hero_state_process)
    xfer_proc(tarvel_pdata->hero_state_process, p_animate);
}

void resume_hero_state_process() {
  if (tarvel_pdata && tarvel_pdata->hero_state_process)
    xfer_proc(tarvel_pdata->hero_state_process, p_control_tarvel_monk);
}

void idle_hero_anim_proc() {
  rvpdata_anim* a = hero_anim_data();
  if (!a || !tarvel_pdata->hero_state_process) return;
  xfer_proc(tarvel_pdata->hero_state_process, p_anim_idle);
  a->cur.speed = 1.0f;
  set_root_and_obj_movement_weights(a, 0.0f, 1.0f);
}

// The number goes through get_animation, not through the hero's own table. The process function is
// not changed, so call suspend_hero_state_process first, or the running state may set its own
// speed and animation again.
void transition_hero_to_anim_script(s32 number, s32 flags, f32 blend, f32 speed) {
  rvpdata_anim* a = hero_anim_data();
  anim_script* anim = get_animation(number);
  if (!a || !anim) return;
  transition_to_anim_script(a, anim, u32(flags), blend);
  a->cur.speed = speed;
}

void set_hero_punched_ground_collisions(s32 on) {
  if (rvobj* h = hero())
    obj_set_ground_colls(h, on ? monk_laying_on_ground_colls : monk_ground_colls);
}

void set_camera_to_look_at_hero() {
  rvobj* h = hero();
  if (!h) return;
  camera_set_lookat_focus(h);
  camera_set_movement_focus_obj(h);
}

void tarvel_run_camera_script(s32 number, s32 hold) {
  // Numbers of 0 and below mean that no script is wanted.
  if (tarvel_pdata && tarvel_pdata->camera_scripts && number > 0)
    run_camera_script(tarvel_pdata->camera_scripts, number, hold);
}

// ---- Collisions -------------------------------------------------------------------------------

namespace {

void collision_process_into(rvproc_entry* entry) {
  if (tarvel_pdata && tarvel_pdata->collision_process)
    xfer_proc(tarvel_pdata->collision_process, entry);
}

}  // namespace

void start_hero_collisions() {
  // The marker height makes the next step take the current position as its starting point. With
  // the old position left in place, the hero would be swept from there across whatever lies
  // between.
  old_hero_position = RVVECTOR{0.0f, HERO_NO_PREVIOUS_HEIGHT, 0.0f};
  collision_process_into(p_collide_monk);
}

// The process is parked, not destroyed, so start_hero_collisions can move it back.
void stop_hero_collisions() { collision_process_into(p_idle); }

rvproc* start_hero_collision_process() {
  destroy_rvprocs_pid(PID_COLLIDE_MONK);
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_tinystack(PID_COLLIDE_MONK, COLLIDE_PRIORITY, p_collide_monk,
                                               sizeof(rvhdr) + 8, &data);
  if (tarvel_pdata) tarvel_pdata->collision_process = p;
  old_hero_position = RVVECTOR{0.0f, HERO_NO_PREVIOUS_HEIGHT, 0.0f};
  return p;
}

// First pushes the hero out of what his motion runs into, then looks for the ground under the
// corrected position. The order matters: probing before the push could give the height of a place
// he is not allowed to stand on.
void collide_monk_step() {
  if (get_tarvel_game_mode() == TGM_TELEPORT) return;
  rvobj* h = hero();
  if (!h) return;
  const RVVECTOR motion = hero_collision_motion(&h->pos);
  const RVVECTOR from = old_hero_position.y == HERO_NO_PREVIOUS_HEIGHT ? h->pos : old_hero_position;
  RVVECTOR out;
  if (repel_against_global_collision_list(&from, &motion, &out)) {
    obj_set_pos(h, &out);
    update_rvobj(h);
    if (rvpdata_camera* cam = get_pdata_of_camera()) cam->flags &= u8(~0x80u);
  }
  // Stored after the push, so the next sweep starts from a place the walls have already agreed to.
  old_hero_position = h->pos;
  // The probe runs between the fixed heights 50 and -50, not around the hero, so ground outside
  // that range is not found and counts as height 0.
  const RVVECTOR top{h->pos.x, PROBE_HEIGHT, h->pos.z};
  const RVVECTOR bottom{h->pos.x, -PROBE_HEIGHT, h->pos.z};
  RVVECTOR hit;
  if (collide_segment_against_global_collision_list_quads(&top, &bottom, &hit)) {
    obj_set_gravity(h, HERO_GRAVITY);
    obj_set_ground_colls_y(h, hit.y);
  } else {
    obj_set_ground_colls_y(h, 0.0f);
  }
}

f32 p_collide_monk() {
  collide_monk_step();
  return 1.0f;
}

// ---- Head tracking ------------------------------------------------------------------------------

f32 head_tracking_step(f32 angle) {
  // Moves the head's angle one step toward the camera's heading and returns the new angle for the
  // next call. Beyond 60 degrees to either side it asks for a body turn and aims the head at what
  // a quarter turn leaves over.
  tarvel_pdata_t* d = tarvel_pdata;
  rvobj* h = hero();
  rvobj* cam = camera_object();
  if (!d || !h || !cam) return angle;
  f32 target = 0.0f;
  if (!d->camera_turned) {
    // A small leftover angle is returned without touching the bone, so the animation's own head
    // pose shows. From 0.30 the head goes to 0.22, 0.14 and 0.06 and then stops being turned.
    if (std::fabs(angle) <= HEAD_STEP) return angle;
  } else {
    // The difference is brought into half a turn either way, so the head takes the short side:
    // camera 6.0 and hero 0.2 give 5.8, which becomes about -0.48.
    f32 diff = cam->ang.y - h->ang.y;
    while (diff > PI) diff -= TWO_PI;
    while (diff < -PI) diff += TWO_PI;
    if (diff > PI / 3.0f) {
      // Asked for only from standing or from the hold on the other side, so a turn that is already
      // running is not requested again on each tick. At a difference of 2.0 the head then aims for
      // 2.0 - 1.57 = 0.43.
      if (d->hero_state == HERO_STAND || d->hero_state == HERO_HEAD_HOLD_OTHER)
        request_hero_state(HERO_HEAD_TURN);
      target = diff - PI / 2.0f;
    } else if (diff < -PI / 3.0f) {
      if (d->hero_state == HERO_STAND || d->hero_state == HERO_HEAD_HOLD)
        request_hero_state(HERO_HEAD_TURN_OTHER);
      target = diff + PI / 2.0f;
    } else {
      d->hero_state = HERO_STAND;
      target = diff;
    }
  }
  const f32 step = target - angle;
  angle += step > HEAD_STEP ? HEAD_STEP : (step < -HEAD_STEP ? -HEAD_STEP : step);
  if (rvbone* head = obj_bone(h, HERO_HEAD_BONE); head && head->local) {
    RVMATRIX* m = head->local.get();
    // The product covers only the 3x3 part, so the bone's position is saved here and put back
    // after the whole matrix is overwritten. The turn is added to the pose the bone holds now,
    // which relies on the animation posing it afresh between calls.
    const RVVECTOR pos = m->pos;
    RVMATRIX turn;
    y_angle_to_RVMATRIX(&turn, angle);
    RVMATRIX rotated;
    gxMat33x33(&rotated, m, &turn);
    *m = rotated;
    m->pos = pos;
  }
  return angle;
}

f32 p_head_tracking() {
  auto* data = reinterpret_cast<head_pdata*>(apdata);
  // Without a hero the process waits and tries again on the next tick; without a camera or its
  // data it ends.
  if (!hero()) return 1.0f;
  if (!camera_object() || !data) return -1.0f;
  data->angle = head_tracking_step(data->angle);
  return 1.0f;
}

rvproc* start_head_tracking() {
  // A tracker left from before is removed first; two at once would both turn the same bone.
  destroy_rvprocs_pid(PID_HEAD_TRACKING);
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_tinystack(PID_HEAD_TRACKING, HEAD_TRACKING_PRIORITY,
                                               p_head_tracking, sizeof(head_pdata), &data);
  if (data) reinterpret_cast<head_pdata*>(data)->angle = 0.0f;
  return p;
}

// ---- The shadow -------------------------------------------------------------------------------

s32 fix_camera_flip = 0;

void teardown_tarvel_shadows() {
  // The shadow goes before the system it belongs to.
  if (pdata_monk) TearDownShadow(pdata_monk);
  // The record came from the fighters' pool, which the mode switch refills for the next mode.
  pdata_monk = nullptr;
  destroy_shadow_system();
}

// Expects make_hero_process to have given pdata_monk a shadow; without a caster, record or box
// nothing is drawn.
void render_tarvel_shadows() {
  if (rvobj* cam = camera_object()) update_rvobj(cam);
  // During an adventure fight (no mode record) the shadow is the mission's hero fighter's.
  rvobj* caster;
  if (tarvel_pdata) {
    caster = hero();
    if (get_tarvel_game_mode() == TGM_TELEPORT) ShadowStrength = 0.0f;
  } else {
    caster = SERVICE(tarvel_services, trial_get_monk)();
  }
  if (!caster || !pdata_monk) return;
  shadow_block* block = plyr_shadow_block(pdata_monk);
  rvobj* box = block ? as_rvobj(item_check(&block->box)) : nullptr;
  if (!box) return;
  // Strength 0 hides the box altogether, which is how the teleport mode set above removes the
  // shadow.
  if ((caster->frame_flags & RVOBJ_HIDDEN) || ShadowStrength == 0.0f) {
    hide_obj(box);
    return;
  }
  unhide_obj(box);
  UpdateShadow(caster, pdata_monk, caster);
  // A request for one frame: the box is turned by half a turn after UpdateShadow has placed it,
  // and the flag clears itself.
  if (fix_camera_flip == 1) {
    box->ang.y -= PI;
    box->motion |= RVOBJ_ANG_SET | RVOBJ_ANG_CHANGED;
    fix_camera_flip = 0;
  }
}
