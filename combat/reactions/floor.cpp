// floor.cpp -- a fighter on the floor between rounds and at a round's end: the get-up from the
// floor by floor pose, the death throes, the distance the winner keeps, and the small sound
// checks of the get-ups and the landings.

#include <cmath>

#include "arenas/bgnd/bgnd.h"
#include "audio/game/game_sound.h"
#include "combat/motion/motion.h"
#include "combat/reactions/reactions_local.h"
#include "combat/hits/hits.h"
#include "combat/roundend/roundend.h"
#include "combat/styles/styles.h"
#include "combat/stance/stance.h"
#include "fight/camera/camera.h"
#include "fight/collision/collision.h"
#include "kernel/math/mtrand2.h"
#include "kernel/math/gxmath.h"
#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_services.h"
#include "kernel/script/rv_cmdscript.h"

namespace {

// Values of getup_word that the code below names. The get-up table also takes 0, 5, 6 and 7 as
// bare numbers, and FLOOR_POSE_STANDING has no animation there because getup_from_ground leaves
// before the lookup.
constexpr s32 FLOOR_POSE_DEAD = 1, FLOOR_POSE_BACK = 2, FLOOR_POSE_ROLL = 3, FLOOR_POSE_LYING = 4,
              FLOOR_POSE_STANDING = 10;
constexpr s32 WEAPON_STYLE_TO_DROP = 3;
constexpr u8 ANIM_FLAG_08 = 0x08, ANIM_FLAG_40 = 0x40;
// Gaps beyond which give_some_distance leaves the winner where he is. The larger one applies while
// the loser's pose word is FLOOR_POSE_DEAD.
constexpr f32 DISTANCE_ENOUGH = 5.94579f, DISTANCE_ENOUGH_DEAD = 9.2903f;
constexpr f32 ROOM_PROBE = 100.0f, ROOM_NEEDED = 2.1336f;
constexpr s32 CHAR_RANDOM_SOUND_A = 16, CHAR_RANDOM_SOUND_B = 17;
constexpr s32 RANDOM_SOUND_GROUP = 35;
constexpr s32 CHAR_CHAINED_SOUND = 16, SND_CHAIN_FIRST = 635;
// The boss's taunt at the screen: his turn to the screen and the taunt, his own animations.
constexpr s32 STATE_SCREEN_TAUNT = 0x600;
constexpr s32 ANIM_TURN_TO_SCREEN = 412, ANIM_SCREEN_TAUNT = 425, TURN_FRAMES = 30;
constexpr s32 SND_SCREEN_TAUNT_A = 0x1B4, SND_SCREEN_TAUNT_B = 0x1B5;

// Where this flag is tested beside a draw it stands in for it: the coin counts as heads and the
// draw is not made at all, so the random sequence does not move on.
bool game_flag_0x80() { return (g_game_info.flags[1] & 0x80) != 0; }

void clear_head_flag_and_tightrope() {
  if (rvobj* obj = plyr_obj) obj->behaviour &= u8(~RVOBJ_HEAD_TRACK);
  tightrope_restrictions_off();
}

void pain_sound() {
  // The record's pain entry is an id for random_voice, and zero there means the character makes no
  // sound.
  const rvpdata_plyr* m = plyr_pdata;
  if (m && m->char_record && m->char_record->pain) random_voice(s32(m->char_record->pain));
}

// The room behind the current fighter along his heading, up to ROOM_PROBE.
f32 room_behind() {
  rvobj* obj = plyr_obj;
  // With no fighter the room reads as zero, so both callers take the way out that does not move
  // him back.
  if (!obj) return 0.0f;
  // Half a turn from his facing. With ang.y at 0 the sine gives 0 and the cosine -1, so the probe
  // runs from his position to 100 units lower in z, at his own height.
  const f32 heading = obj->ang.y + RV_PI;
  const RVVECTOR start = obj->pos;
  const RVVECTOR end = {start.x + ROOM_PROBE * gxMathSin(heading), start.y,
                        start.z + ROOM_PROBE * gxMathCos(heading)};
  RVVECTOR hit{};
  // A clear line counts as the full probe length. The true room may be larger, but the callers
  // compare with ROOM_NEEDED, far below it.
  if (!segment_against_obstacle_list(&start, &end, &hit, nullptr)) return ROOM_PROBE;
  const f32 dx = hit.x - start.x, dz = hit.z - start.z;
  return std::sqrt(dx * dx + dz * dz);
}

}  // namespace

// Gives -1 for a pose without a get-up, and the caller then blends straight to the stance. The
// flag matters only to the roll pose and the coin only to the back pose; the others ignore both.
s32 getup_anim_of_pose(s32 pose, bool flag_08, bool coin) {
  switch (pose) {
    case FLOOR_POSE_DEAD: return 306;
    case FLOOR_POSE_BACK: return coin ? 307 : 308;
    case FLOOR_POSE_ROLL: return flag_08 ? 236 : 232;
    case FLOOR_POSE_LYING: return 310;
    case 0: return 236;
    case 5: return 247;
    case 6: return 248;
    case 7: return 309;
    default: return -1;
  }
}

// Holds the process until the fighter has life again, then chooses one of four ways out: standing
// already, no animation for the pose, the character's own script, or a get-up played here. The
// continue_in calls do not return, so each branch ends at its own.
f32 getup_from_ground() {
  while (!do_i_have_life_left()) sleep_ticks(1);
  back_to_normal();
  clear_head_flag_and_tightrope();
  rvpdata_plyr* m = plyr_pdata;
  // A missing record gives pose -1, which finds no animation. Past the test of anim below, m is
  // therefore never null, and the dead pose branch reads it without a check.
  const s32 pose = m ? m->getup_word : -1;
  if (pose == FLOOR_POSE_STANDING) {
    blend_to_stance(0.1f);
    continue_in(j_exit);
  }
  // Read before any get-up is played, because the flags belong to the animation he is lying in and
  // play_anim puts another in its place.
  const bool flag_08 = plyr_anim_pdata && (plyr_anim_pdata->cur.flags & ANIM_FLAG_08);
  const s32 anim = getup_anim_of_pose(pose, flag_08, game_flag_0x80() || randu0(2) != 0);
  if (anim < 0) {
    init_ground_move();
    continue_in(p_blend_to_stance_in_10);
  }
  if (pose == FLOOR_POSE_DEAD) {
    init_ground_move();
    // A computer fighter in a weapon style changes style before he rises. This stands ahead of the
    // script hand-over, so characters with a get-up of their own go through it too.
    if (m->computer_controlled && m->active_moveset && is_weapon_style(m->active_moveset))
      SERVICE(reactions_services, change_drone_style)(WEAPON_STYLE_TO_DROP);
    // A character with a get-up function in his record does not use the animation below: the
    // function is set as the script's next one and the process goes on in the script caller.
    if (m->char_record && m->char_record->getup) {
      if (cmdscript* s = active_cmdscript) s->next_function = s32(m->char_record->getup);
      continue_in(r_call_player_char_script_function);
    }
    // The waits from here on name frames of the animation, not lengths, so they must stay in
    // rising order: 2, 20, 24 in the default case, 30, then 106. The grounded flag is cleared at
    // frame 2, and ground movement is set up again after frame 106.
    play_anim(anim, 0.1f);
    ani_to_frame_x(2.0f);
    unground();
    ani_to_frame_x(20.0f);
    random_hit(7);
    switch (m->character) {
      case 11: snd_req(0x223); break;
      case 16:
      case 17: snd_req(0x29C); break;
      case 19: snd_req(0x24E); break;
      case 25: snd_req(0x319); break;
      default:
        ani_to_frame_x(24.0f);
        random_voice(0);
        break;
    }
    ani_to_frame_x(30.0f);
    random_hit(0);
    ani_to_frame_x(106.0f);
    init_ground_move();
  } else {
    play_anim(anim, 0.1f);
    // The two back get-ups are held to different frames: 307 to frame 80 and 308 to frame 100,
    // before the common blend out.
    if (pose == FLOOR_POSE_BACK) ani_to_frame_x(anim == 307 ? 80.0f : 100.0f);
    if (pose == FLOOR_POSE_LYING) {
      ani_to_frame_x(2.0f);
      ani_to_frame_x(88.0f);
    }
  }
  // Common tail of the played get-ups. He is put back to normal and turned to the opponent before
  // the blend, so the stance starts from the right facing.
  ani_to_blend_frame(10.0f);
  back_to_normal();
  face_opponent_now();
  set_ani_speed(1.2f);
  continue_in(p_blend_to_stance_in_10);
}

// Only the lying pose gets the twitch; any other pose goes straight to staying down. The animation
// is left to run by itself, since this process moves on at once.
f32 go_into_twitch_death() {
  init_ground_move();
  if (plyr_pdata && plyr_pdata->getup_word == FLOOR_POSE_LYING) {
    clear_head_flag_and_tightrope();
    set_ani_speed(1.0f);
    play_anim(321, 0.05f);
    ani_to_frame_x(2.0f);
    unground();
    auto_ani_on();
  }
  continue_in(j_stay_down_dead);
}

// Shows pain for two poses, lying and dead, and then stays down like the twitch. The dead pose
// needs a style without a weapon as well; whatever fits neither case passes through with no
// animation.
f32 go_into_major_pain() {
  back_to_normal();
  clear_head_flag_and_tightrope();
  rvpdata_plyr* m = plyr_pdata;
  const s32 pose = m ? m->getup_word : -1;
  if (pose == FLOOR_POSE_LYING) {
    // A draw below 75 out of 100 picks 320, so the other animation comes about one time in four,
    // and never while the flag is set.
    if (game_flag_0x80() || randu0(100) < 75) {
      play_anim(320, 0.1f);
      ani_to_frame_x(7.0f);
    } else {
      if (anim_script* a = anim_no(321)) blend_to_ani(a, MOVE_ANIM_FLAGS | ANIM_FLAG_40, 0.1f);
      ani_to_frame_x(2.0f);
    }
    pain_sound();
    auto_ani_on();
  } else if (pose == FLOOR_POSE_DEAD && m && !is_weapon_style(m->active_moveset)) {
    // The opponent is moved back from this process by a transfer of his own. It is skipped for a
    // big boss and when his handle yields no process.
    rvpdata_plyr* opponent = m->his_pdata;
    if (opponent && !is_big_boss(opponent))
      if (rvproc* p = reinterpret_cast<rvproc*>(item_check(&opponent->own_proc)))
        xfer_player_proc(p, force_some_distance);
    play_anim(322, 0.1f);
    ani_to_frame_x(2.0f);
    init_air_move();
    pain_sound();
  }
  continue_in(j_stay_down_dead);
}

// Runs in the process of the fighter who is to move, so the room and the boss test are his own.
// Without more than 2.1336 units behind him he simply exits.
f32 force_some_distance() {
  if (room_behind() > ROOM_NEEDED && !(plyr_pdata && is_big_boss(plyr_pdata)))
    continue_in(joy_dash_back);
  continue_in(j_exit);
}

f32 give_some_distance() {
  // The pose that counts is the opponent's, not his own. At 7 units apart he exits when the limit
  // is 5.94579, but with the opponent in the dead pose the limit is 9.2903 and he backs off, given
  // the room.
  const rvpdata_plyr* opponent = plyr_pdata ? plyr_pdata->his_pdata : nullptr;
  const f32 enough =
      opponent && opponent->getup_word == FLOOR_POSE_DEAD ? DISTANCE_ENOUGH_DEAD : DISTANCE_ENOUGH;
  if (xz_distance_between_players() > enough) continue_in(j_exit);
  if (room_behind() > ROOM_NEEDED)
    continue_in(plyr_pdata && is_big_boss(plyr_pdata) ? step_backward : joy_dash_back);
  continue_in(j_exit);
}

// ---- The boss's taunt at the screen ------------------------------------------------------------

f32 wz_screen_taunt() {
  bgnd_restore_player();
  init_ground_move();
  // The taunt state lasts over the turn and the taunt alike, and is set to 0 before the last blend
  // to the stance.
  set_my_state(STATE_SCREEN_TAUNT);
  if (rvpdata_plyr* me = plyr_pdata) {  // every kind of block allowed again
    me->block_disabled = 0;
    me->no_block_until[0] = me->no_block_until[1] = 0;
  }
  if (!is_my_chest_to_screen()) {  // he turns to the screen first
    play_anim(ANIM_TURN_TO_SCREEN, 0.2f);
    set_ani_speed(2.0f);
    // The turn is stepped by hand, thirty frames at double speed, so that the midpoint update can
    // be asked for on each frame. The speed goes back to 1 before the blend that follows.
    for (s32 frame = 0; frame < TURN_FRAMES; ++frame) {
      ani_1_frame();
      force_midpoint_calculation_update = 1;
    }
    set_ani_speed(1.0f);
    blend_to_stance(0.1f);
  }
  snd_req(randu0(2) ? SND_SCREEN_TAUNT_B : SND_SCREEN_TAUNT_A);
  play_anim(ANIM_SCREEN_TAUNT, 0.1f);
  set_ani_speed(1.0f);
  ani_to_blend_frame(20.0f);
  set_my_state(0);
  blend_to_stance(0.1f);
  continue_in(j_exit);
}

// Called in the process of the boss's opponent: the boss is found through his_pdata and his own
// process is transferred. Nothing happens if there is no opponent or his handle yields no process.
void wz_taunt_at_screen() {
  rvpdata_plyr* boss = plyr_pdata ? plyr_pdata->his_pdata : nullptr;
  if (!boss) return;
  if (rvproc* p = reinterpret_cast<rvproc*>(item_check(&boss->own_proc)))
    xfer_player_proc(p, wz_screen_taunt);
}

// ---- The boss's taunt with a camera cut --------------------------------------------------------

at_cam_data at_cam;

namespace {

constexpr s32 STATE_TAUNT_CAM = 0x420A;
constexpr s32 ANIM_BOSS_TAUNT = 410;
// The mirrored mode is for a boss whose chest is turned away from the screen, so that one
// animation serves both sides.
constexpr u32 TAUNT_MODE_FACING = ANIM_MODE_HOLD, TAUNT_MODE_TURNED = ANIM_MODE_HOLD | ANIM_MIRROR;
constexpr s32 SND_TAUNT_CALL[3] = {0x1B0, 0x1B1, 0x1B2};
constexpr s32 SND_TAUNT_END = 0x1B6;
constexpr s32 TAUNT_CAM_TICKS = 285;
// The angle is 55 degrees in radians, taken from the boss's heading; big_boss_taunt_cam_cut
// changes its sign with the side he stands on.
constexpr f32 TAUNT_CAM_ANGLE = 0.959931f, TAUNT_CAM_HEIGHT = 0.6f;

// One of the taunt's three calls, by a draw of its own, with its small shake.
void taunt_call() {
  // Draws 0 to 32, 33 to 65 and 66 to 99 pick the three calls. Two calls in one taunt can be the
  // same, as each makes its own draw.
  const u32 draw = randu0(100);
  snd_req(SND_TAUNT_CALL[draw < 33 ? 0 : (draw < 66 ? 1 : 2)]);
  shake_camera(1, 0.01f);
}

}  // namespace

// Fills the one shared shot and only then moves the camera's process, which reads it from at_cam.
// A second call overwrites the first. The target is kept as a handle, so the camera can find out
// that it has gone; with no target the running camera is left alone.
void lookat_cam_setup(rvobj* target, s32 duration, f32 angle, f32 distance, f32 height,
                      f32 look_offset, s32 restore) {
  if (!target) return;
  item_set(&at_cam.target, as_rvhdr(target));
  at_cam.duration = duration;
  at_cam.angle = angle;
  at_cam.distance = distance;
  at_cam.height = height;
  at_cam.look_offset = look_offset;
  at_cam.restore = restore;
  xfer_camera(p_lookat_cam, 0);
}

f32 p_lookat_cam() {
  rvobj* cam = camera_object();
  rvobj* target = as_rvobj(item_check(&at_cam.target));
  if (!cam || !target) continue_in(p_camera_proc);
  // The offsets are taken out before the position is read or written and put back afterwards.
  // Otherwise they would be saved as part of the camera's place and would add up from tick to
  // tick.
  remove_camera_offsets();
  const RVVECTOR saved_pos = cam->pos, saved_ang = cam->ang;
  add_camera_offsets();
  // Either may go while the camera looks (the round torn down): the fight camera takes over.
  for (s32 t = 0; t < at_cam.duration && (cam = camera_object()) &&
                  (target = as_rvobj(item_check(&at_cam.target)));
       ++t) {
    remove_camera_offsets();
    // The camera angle is measured from the target's heading, worked out afresh each tick so that
    // the shot turns with him. At angle 0 the camera stands straight in front of him at the given
    // distance.
    const f32 a = norm_angle(target->ang.y + at_cam.angle);
    cam->pos = {target->pos.x + at_cam.distance * gxMathSin(a), target->pos.y + at_cam.height,
                target->pos.z + at_cam.distance * gxMathCos(a)};
    const RVVECTOR look = {target->pos.x, target->pos.y + at_cam.look_offset, target->pos.z};
    look_at_target(&look);
    add_camera_offsets();
    rvproc_sleep(1.0f);
  }
  // Looked up again because the loop may have ended on a lost target. In that case neither record
  // matches and both fighters are shown.
  target = as_rvobj(item_check(&at_cam.target));
  for (s32 n : {0, 1}) {  // the fighter the camera did not look at
    rvpdata_plyr* record = get_plyr_pdata_plyr_num(n);
    if (record && (!target || as_rvobj(item_check(&record->obj)) != target)) show_player(record);
  }
  if (at_cam.restore && (cam = camera_object())) {
    remove_camera_offsets();
    cam->pos = saved_pos;
    cam->ang = saved_ang;
    add_camera_offsets();
  }
  force_midpoint_calculation_update = 1;
  intro_tap_out = 1;
  continue_in(p_camera_proc);
}

f32 big_boss_taunt_cam_cut() {
  // One draw settles the whole shot: below 33 a look offset of -1.1, from 33 to 65 an offset of
  // about 2, and from 66 no cut at all. It is tested again at the end to decide who sets
  // intro_tap_out.
  const u32 draw = randu0(100);
  intro_tap_out = 0;
  init_3d_move();
  set_my_state(STATE_TAUNT_CAM);
  const bool left = am_i_on_the_left() != 0;
  if (draw < 33) {
    lookat_cam_setup(plyr_obj, TAUNT_CAM_TICKS, left ? -TAUNT_CAM_ANGLE : TAUNT_CAM_ANGLE, 2.35f,
                     TAUNT_CAM_HEIGHT, -1.1f, 1);
  } else if (draw < 66) {
    if (left)
      lookat_cam_setup(plyr_obj, TAUNT_CAM_TICKS, -TAUNT_CAM_ANGLE, 2.85f, TAUNT_CAM_HEIGHT, 2.0f,
                       1);
    else
      lookat_cam_setup(plyr_obj, TAUNT_CAM_TICKS, TAUNT_CAM_ANGLE, 2.35f, TAUNT_CAM_HEIGHT, 2.1f,
                       1);
  }
  if (anim_script* a = anim_no(ANIM_BOSS_TAUNT))
    blend_to_ani_nosleep(a, is_my_chest_to_screen() ? TAUNT_MODE_FACING : TAUNT_MODE_TURNED, 0.1f);
  set_ani_speed(0.8f);
  if (rvpdata_anim* s = plyr_anim_pdata) set_root_and_obj_movement_weights(s, 0.0f, 1.0f);
  // The two calls come at frames 15 and 32 and the closing sound at 48. The speed of 0.8 stretches
  // the gaps between them.
  ani_to_frame_x(15.0f);
  taunt_call();
  ani_to_frame_x(32.0f);
  taunt_call();
  ani_to_frame_x(48.0f);
  snd_req(SND_TAUNT_END);
  ani_to_blend_frame(10.0f);
  if (is_my_chest_to_screen())
    blend_to_fstance(0.05f);
  else
    blend_to_stance(0.05f);
  set_my_state(0);
  // Without a camera cut the taunt itself is the intro; the look-at camera ends it otherwise.
  if (draw >= 66) intro_tap_out = 1;
  continue_in(j_exit);
}

void in_fight_random_snd_check() {
  const rvpdata_plyr* m = plyr_pdata;
  if (!m || (m->character != CHAR_RANDOM_SOUND_A && m->character != CHAR_RANDOM_SOUND_B)) return;
  if (randu0(100) < 10) random_snd_req(RANDOM_SOUND_GROUP);
}

// Applies to one character in his normal costume. A percent of 0 never plays and one of 100 always
// does. The delay is the base, plus a draw below range, plus one: with delay 10 and range 5 it
// comes to 11 to 15 ticks. The sound is one of five in a row from SND_CHAIN_FIRST.
void dead_fighter_snd_chain_check(rvpdata_plyr* record, s32 delay, s32 range, s32 percent) {
  if (!record || record->character != CHAR_CHAINED_SOUND || !record->plyr_info ||
      plyr_pdata_is_alt_costume(record->plyr_info) != 0)
    return;
  if (s32(randu0(100)) >= percent) return;
  const s32 extra = range > 0 ? s32(randu0(u32(range))) : 0;
  snd_req_delay(SND_CHAIN_FIRST + s32(randu0(5)), delay + extra + 1);
}
