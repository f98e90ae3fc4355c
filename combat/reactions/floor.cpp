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

constexpr s32 FLOOR_POSE_DEAD = 1, FLOOR_POSE_BACK = 2, FLOOR_POSE_ROLL = 3, FLOOR_POSE_LYING = 4,
              FLOOR_POSE_STANDING = 10;
constexpr s32 WEAPON_STYLE_TO_DROP = 3;
constexpr u8 ANIM_FLAG_08 = 0x08, ANIM_FLAG_40 = 0x40;
constexpr f32 DISTANCE_ENOUGH = 5.94579f, DISTANCE_ENOUGH_DEAD = 9.2903f;
constexpr f32 ROOM_PROBE = 100.0f, ROOM_NEEDED = 2.1336f;
constexpr s32 CHAR_RANDOM_SOUND_A = 16, CHAR_RANDOM_SOUND_B = 17;
constexpr s32 RANDOM_SOUND_GROUP = 35;
constexpr s32 CHAR_CHAINED_SOUND = 16, SND_CHAIN_FIRST = 635;
// The boss's taunt at the screen: his turn to the screen and the taunt, his own animations.
constexpr s32 STATE_SCREEN_TAUNT = 0x600;
constexpr s32 ANIM_TURN_TO_SCREEN = 412, ANIM_SCREEN_TAUNT = 425, TURN_FRAMES = 30;
constexpr s32 SND_SCREEN_TAUNT_A = 0x1B4, SND_SCREEN_TAUNT_B = 0x1B5;

bool game_flag_0x80() { return (g_game_info.flags[1] & 0x80) != 0; }

void clear_head_flag_and_tightrope() {
  if (rvobj* obj = plyr_obj) obj->behaviour &= u8(~RVOBJ_HEAD_TRACK);
  tightrope_restrictions_off();
}

void pain_sound() {
  const rvpdata_plyr* m = plyr_pdata;
  if (m && m->char_record && m->char_record->pain) random_voice(s32(m->char_record->pain));
}

// The room behind the current fighter along his heading, up to ROOM_PROBE.
f32 room_behind() {
  rvobj* obj = plyr_obj;
  if (!obj) return 0.0f;
  const f32 heading = obj->ang.y + RV_PI;
  const RVVECTOR start = obj->pos;
  const RVVECTOR end = {start.x + ROOM_PROBE * gxMathSin(heading), start.y,
                        start.z + ROOM_PROBE * gxMathCos(heading)};
  RVVECTOR hit{};
  if (!segment_against_obstacle_list(&start, &end, &hit, nullptr)) return ROOM_PROBE;
  const f32 dx = hit.x - start.x, dz = hit.z - start.z;
  return std::sqrt(dx * dx + dz * dz);
}

}  // namespace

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

f32 getup_from_ground() {
  while (!do_i_have_life_left()) sleep_ticks(1);
  back_to_normal();
  clear_head_flag_and_tightrope();
  rvpdata_plyr* m = plyr_pdata;
  const s32 pose = m ? m->getup_word : -1;
  if (pose == FLOOR_POSE_STANDING) {
    blend_to_stance(0.1f);
    continue_in(j_exit);
  }
  const bool flag_08 = plyr_anim_pdata && (plyr_anim_pdata->cur.flags & ANIM_FLAG_08);
  const s32 anim = getup_anim_of_pose(pose, flag_08, game_flag_0x80() || randu0(2) != 0);
  if (anim < 0) {
    init_ground_move();
    continue_in(p_blend_to_stance_in_10);
  }
  if (pose == FLOOR_POSE_DEAD) {
    init_ground_move();
    if (m->computer_controlled && m->active_moveset && is_weapon_style(m->active_moveset))
      SERVICE(reactions_services, change_drone_style)(WEAPON_STYLE_TO_DROP);
    if (m->char_record && m->char_record->getup) {
      if (cmdscript* s = active_cmdscript) s->next_function = s32(m->char_record->getup);
      continue_in(r_call_player_char_script_function);
    }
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
    if (pose == FLOOR_POSE_BACK) ani_to_frame_x(anim == 307 ? 80.0f : 100.0f);
    if (pose == FLOOR_POSE_LYING) {
      ani_to_frame_x(2.0f);
      ani_to_frame_x(88.0f);
    }
  }
  ani_to_blend_frame(10.0f);
  back_to_normal();
  face_opponent_now();
  set_ani_speed(1.2f);
  continue_in(p_blend_to_stance_in_10);
}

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

f32 go_into_major_pain() {
  back_to_normal();
  clear_head_flag_and_tightrope();
  rvpdata_plyr* m = plyr_pdata;
  const s32 pose = m ? m->getup_word : -1;
  if (pose == FLOOR_POSE_LYING) {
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

f32 force_some_distance() {
  if (room_behind() > ROOM_NEEDED && !(plyr_pdata && is_big_boss(plyr_pdata)))
    continue_in(joy_dash_back);
  continue_in(j_exit);
}

f32 give_some_distance() {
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
  set_my_state(STATE_SCREEN_TAUNT);
  if (rvpdata_plyr* me = plyr_pdata) {  // every kind of block allowed again
    me->block_disabled = 0;
    me->no_block_until[0] = me->no_block_until[1] = 0;
  }
  if (!is_my_chest_to_screen()) {  // he turns to the screen first
    play_anim(ANIM_TURN_TO_SCREEN, 0.2f);
    set_ani_speed(2.0f);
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

void wz_taunt_at_screen() {
  rvpdata_plyr* boss = plyr_pdata ? plyr_pdata->his_pdata : nullptr;
  if (!boss) return;
  if (rvproc* p = reinterpret_cast<rvproc*>(item_check(&boss->own_proc)))
    xfer_player_proc(p, wz_screen_taunt);
}

void in_fight_random_snd_check() {
  const rvpdata_plyr* m = plyr_pdata;
  if (!m || (m->character != CHAR_RANDOM_SOUND_A && m->character != CHAR_RANDOM_SOUND_B)) return;
  if (randu0(100) < 10) random_snd_req(RANDOM_SOUND_GROUP);
}

void dead_fighter_snd_chain_check(rvpdata_plyr* record, s32 delay, s32 range, s32 percent) {
  if (!record || record->character != CHAR_CHAINED_SOUND || !record->plyr_info ||
      plyr_pdata_is_alt_costume(record->plyr_info) != 0)
    return;
  if (s32(randu0(100)) >= percent) return;
  const s32 extra = range > 0 ? s32(randu0(u32(range))) : 0;
  snd_req_delay(SND_CHAIN_FIRST + s32(randu0(5)), delay + extra + 1);
}
