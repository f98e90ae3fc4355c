// wrapup.cpp -- the end of a mission round in the fighters' own processes: the hero's and the
// drone's wrap-ups (the drone says a line of the success or failure table), the loser's fall; and
// the mission script's scene commands: the round restarted in place, the opening scene's set-up,
// the mirrored camera animations, the run into the adventure's ending.

#include "adventure/mission/mission.h"
#include "adventure/mission/mission_local.h"
#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/roundend/roundend.h"
#include "combat/stance/stance.h"
#include "combat/styles/styles.h"
#include "fight/camera/camera.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/loop/main_loop.h"
#include "fight/round/round.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_proc.h"
#include "platform/os.h"
#include "scene/anim/rv_anim.h"
#include "scene/cmds/script_cmds.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

const mission_wrapup_row generic_char_success_table[WRAPUP_ROWS] = {
    {57, nullptr, 10.0f, 10}, {58, nullptr, 10.0f, 11}, {59, nullptr, 10.0f, 10},
    {60, nullptr, 10.0f, 12}, {61, nullptr, 10.0f, 13},
};
const mission_wrapup_row generic_char_failure_table[WRAPUP_ROWS] = {
    {62, nullptr, 10.0f, 14}, {63, nullptr, 10.0f, 15}, {64, nullptr, 10.0f, 16},
    {65, nullptr, 10.0f, 17}, {66, nullptr, 0.0f, 18},
};
mission_wrapup_data generic_char_wrapup_data = {0, generic_char_success_table, 0,
                                                generic_char_failure_table};
void (*mission_lip_sync)(s32 sound, const void* keys) = nullptr;
rvproc_entry* tarvel_ending_entry = nullptr;

namespace {

constexpr u32 SUCCESS_BLEND_FLAGS = 0x4003, FAILURE_BLEND_FLAGS = 3;
constexpr s32 BGND_ANIM_BASE = 3000;  // animation numbers of the arena's table
constexpr s32 LOSER_ANIM_FIRST = 2, LOSER_ANIM_SECOND = 5;
constexpr f32 LOSER_FIRST_FRAME = 10.0f;
// The opening scene's camera, and the hero's place in it (x mirrored for the second player).
constexpr RVVECTOR NIS_CAMERA_POS = {0.0f, 1.5478f, 3.129f};
constexpr RVVECTOR NIS_HERO_POS = {1.0f, 0.0f, 6.0f};
constexpr f32 PI = 3.14159265f;
constexpr s32 MIRROR_PLANE_X = 3;

bool human_is_second(const mission_state_t* m) {
  return m && m->human.get() == &g_game_info.players[1];
}

// The wrap-up state of the running fighter, or null when he is neither side's.
s32* running_wrapup_state(mission_state_t* m) {
  if (!m || !plyr_pdata) return nullptr;
  if (m->human && m->human->pdata.get() == plyr_pdata) return &m->hero_wrapup_state;
  if (m->drone && m->drone->pdata.get() == plyr_pdata) return &m->drone_wrapup_state;
  return nullptr;
}

void set_drone_wrapup_done() {
  if (mission_state_t* m = current_mission()) m->drone_wrapup_state = 2;
}

// The round-start places of both fighters.
void fighters_to_start() {
  for (s32 p = 0; p < 2; ++p) {
    rvobj* obj = get_plyr_obj_plyr_num(p);
    const round_start_row* row = SERVICE(round_services, bgnd_start_row)(p);
    if (obj && row) move_player(obj, &row->pos, &row->angles);
  }
}

// The drone's wrap-up: a line of the success or the failure table, its animation and sound.
[[noreturn]] void drone_wrapup(bool success) {
  const mission_wrapup_row* row = pick_wrapup_row(success);
  rvpdata_plyr* me = plyr_pdata;
  set_ani_speed(1.0f);
  rotate_towards_him(0.2f);
  blend_to_stance(0.1f);
  rvproc_sleep(30.0f);
  const bool weapon = success && me && is_weapon_style(me->active_moveset);
  if (weapon) SERVICE(styles_services, plyr_weapon_hide)(0, me->weapon_record, me);
  f32 length = 0.0f;  // a line of the generic tables has no lip sync to outlast
  if (row) {
    const s32 number = row->anim < BGND_ANIM_BASE ? row->anim + BGND_ANIM_BASE : row->anim;
    if (anim_script* anim = get_animation(number)) {
      blend_to_ani_nosleep(anim, success ? SUCCESS_BLEND_FLAGS : FAILURE_BLEND_FLAGS, 0.1f);
      const f32 frames = anim_script_lastframe(anim);
      if (frames > 10.0f && frames - 10.0f > length) length = frames - 10.0f;
    }
    const f32 delay = success ? row->delay : 0.0f;
    if (delay > 0.0f) rvproc_sleep(delay);
    if (row->lip_sync && mission_lip_sync)
      mission_lip_sync(row->sound, row->lip_sync.get());
    else
      plyr_snd_req(row->sound);
    if (length - delay > 0.0f) rvproc_sleep(length - delay);
  }
  if (weapon && (me = plyr_pdata))
    SERVICE(styles_services, plyr_weapon_show)(0, me->weapon_record, me);
  set_drone_wrapup_done();
  jump_sleep(j_exit_blend_stance, 0.0f);
}

}  // namespace

// ---- The wrap-ups ---------------------------------------------------------------------------

const mission_wrapup_row* pick_wrapup_row(bool success) {
  mission_wrapup_data& d = generic_char_wrapup_data;
  s32& chosen = success ? d.success_row : d.failure_row;
  chosen = randu0(WRAPUP_ROWS);
  return &(success ? d.success : d.failure)[chosen];
}

void skip_end_of_trial_wrapup() {
  if (s32* state = running_wrapup_state(current_mission())) *state = 2;
}

rvproc_entry* trial_wrapup_entry(s32 won) {
  mission_state_t* m = current_mission();
  if (!m) return nullptr;
  if (m->flags & MF_STANDARD_FIGHT) {
    m->hero_wrapup_state = m->drone_wrapup_state = 2;
    return nullptr;
  }
  s32* state = running_wrapup_state(m);
  if (!state) return nullptr;
  if (*state != 0) {
    *state = 2;
    return nullptr;
  }
  *state = 1;
  if (state == &m->hero_wrapup_state) return successful_trial_player_wrapup;
  return won ? failed_trial_drone_wrapup : successful_trial_drone_wrapup;
}

void end_of_trial_wrapup(s32 won) {
  rvproc_entry* next = trial_wrapup_entry(won);
  if (next && aproc && rvproc_has_stack(aproc)) jump_sleep(next, 0.0f);
}

f32 successful_trial_player_wrapup() {
  set_ani_speed(1.0f);
  blend_to_stance(0.1f);
  rvproc_sleep(10.0f);
  if (mission_state_t* m = current_mission()) m->hero_wrapup_state = 2;
  jump_sleep(j_exit_blend_stance, 0.0f);
}

f32 successful_trial_drone_wrapup() { drone_wrapup(true); }
f32 failed_trial_drone_wrapup() { drone_wrapup(false); }

f32 trial_run_loser_animation_script() {
  set_ani_speed(1.0f);
  face_opponent_now();
  if (anim_script* first = get_animation(BGND_ANIM_BASE + LOSER_ANIM_FIRST)) {
    blend_to_ani_frame(first, 3, 0.1f, LOSER_FIRST_FRAME);
    ani_to_end();
  }
  if (anim_script* second = get_animation(BGND_ANIM_BASE + LOSER_ANIM_SECOND)) {
    blend_to_ani(second, 0, 0.1f);
    ani_to_end();
  }
  jump_sleep(j_stay_down_dead, 0.0f);
}

// ---- The scene commands ---------------------------------------------------------------------

void trial_restart_round() {
  SERVICE(round_services, start_fade_snapshot)();
  fighters_to_start();
  SERVICE(fighter_services, start_constrain_proc)();
  skip_camera_intro();
  stop_tunes();
  start_tunes();
  if (rvpdata_camera* cam = get_pdata_of_camera()) {
    const RVVECTOR at = cam->destination, angles = cam->target_angles;
    set_camera_position(&at);
    set_camera_angle(&angles);
  }
  force_midpoint_calculation_update = 0;
  if (rvproc* camera = get_camera_proc()) xfer_proc(camera, p_camera_proc);
  trial_show_monk(0);
}

void trial_setup_nis_scene(s32 show_hero) {
  const mission_state_t* m = current_mission();
  const RVVECTOR facing = {0.0f, PI, 0.0f};
  set_camera_position(&NIS_CAMERA_POS);
  set_camera_angle(&facing);
  if (show_hero) {
    if (rvobj* hero = trial_get_monk()) {
      RVVECTOR at = NIS_HERO_POS;
      if (human_is_second(m)) at.x = -at.x;
      obj_set_pos(hero, &at);
      obj_set_ang(hero, &facing);
      unhide_obj(hero);
    }
  }
  SERVICE(round_services, start_fade_snapshot)();
  fighters_to_start();
  for (s32 p = 0; p < 2; ++p)
    if (rvproc* fighter = fighter_process(p)) xfer_player_proc(fighter, j_exit);
  if (rvproc* camera = get_camera_proc()) xfer_proc(camera, p_idle);
}

void trial_mirror_anims_if_needed() {
  if (human_is_second(current_mission())) camera_set_animation_mirror_plane(MIRROR_PLANE_X);
}

void tarvel_run_ending() {
  if (!tarvel_ending_entry) {
    OSReport("duelforge: the adventure's ending cannot run: its process is not in this build\n");
    return;
  }
  fade_to_black(8, 1);
  gamelogic_jump(JUMP_FIGHT, tarvel_ending_entry);
}
