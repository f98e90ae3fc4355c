// round_end_moves.cpp -- the moves a decided round ends in: the winner's victory, the loser's
// dizziness while a finishing move may be done, his fall, the boss's round end and his death; and
// the small operations the scripts of these moments call.

#include "ai/drone/drone.h"
#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/buttons/buttons.h"
#include "combat/cmds/cmds.h"
#include "combat/hits/hits.h"
#include "combat/motion/motion.h"
#include "combat/roundend/roundend_local.h"
#include "combat/stance/stance.h"
#include "combat/states/states.h"
#include "combat/styles/styles.h"
#include "fight/camera/camera.h"
#include "fight/pads/pads.h"
#include "fight/round/round.h"
#include "finishers/endstrike/endstrike.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_services.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/os.h"

u32 victory_proper_flip_flags;

namespace {

// The arena's sequence has the fighters: a finishing move of the arena playing, or done.
constexpr u8 ARENA_HAS_FIGHTERS = GI0_ARENA_FINISHER | GI0_ARENA_FINISHER_DONE;
// The hit effects of the fall's landing: voice class 4, strength 9, shake class 1.
constexpr s32 FALL_VOICE = 4, FALL_STRENGTH = 9, FALL_SHAKE = 1;

[[noreturn]] void sleep_for_ever() {
  for (;;) sleep_ticks(60);
}

bool held_below_last_frame(const rvpdata_anim* s) { return s && s->cur.frame < s->cur.high_frame; }

void anim_proc_to(rvproc_entry* entry) {
  if (plyr_anim_proc) xfer_proc(plyr_anim_proc, entry);
}

// Runs the victory function of the character script through the pending-function word.
[[noreturn]] void run_victory_function(s32 function) {
  if (active_cmdscript) active_cmdscript->next_function = function;
  continue_in(r_call_player_char_script_function);
}

// The boss's idle frames between his round-end steps.
void idle_frames() {
  for (s32 i = 0; i < BOSS_IDLE_FRAMES; ++i) {
    force_midpoint_calculation_update = 1;
    ani_1_frame();
    sleep_ticks(1);
  }
}

// The boss walks off and turns back into his stance.
void boss_walk() {
  blend_to_ani(char_anim(plyr_pdata, CHAR_ANI_BOSS_WALK), ANIM_MODE_HOLD, 0.1f);
  set_ani_speed(1.2f);
  idle_frames();
  ani_to_blend_frame(40.0f);
  random_wz_foot();
  ani_to_blend_frame(10.0f);
  set_ani_speed(1.0f);
  blend_to_fstance(0.05f);
}

// His cursor on his general input log moved to its newest entry: presses made while dizzy never
// pile up for the moves after.
void consume_input_log() {
  const bool p1 = plyr_obj && plyr_obj == g_game_info.players[0].obj.get();
  const s32 newest = p1 ? p1_log_index : p2_log_index;
  const switch_log_entry* log = p1 ? p1_switch_log : p2_switch_log;
  const bool valid = newest >= 0 && newest < SWITCH_LOG_ENTRIES;
  (p1 ? p1_current_log_index : p2_current_log_index) = newest;
  (p1 ? p1_current_switch_bit : p2_current_switch_bit) = valid ? log[newest].row : -1;
  (p1 ? p1_current_switch_time : p2_current_switch_time) = valid ? log[newest].tick : -1;
}

}  // namespace

f32 victory() {
  if (rv_mode_of_play() == MODE_OF_PLAY_ADVENTURE_FIGHT) {
    blend_to_stance(0.1f);
    sleep_for_ever();
  }
  if (g_game_info.flags[0] & ARENA_HAS_FIGHTERS) sleep_for_ever();
  victory_proper_flip_flags = 0;
  set_my_state(STATE_VICTORY);
  if (rvobj* obj = plyr_obj) {
    obj->behaviour &= u8(~(RVOBJ_TIGHTROPE | RVOBJ_PUSH_APART | RVOBJ_HEAD_TRACK));
    obj->extra |= RVOBJ_OFF_LINE;
  }
  rvpdata_plyr* me = plyr_pdata;
  if (!me) return -1.0f;
  const anim_script* stance = me->active_moveset ? me->active_moveset->anims[0].get() : nullptr;
  if (plyr_anim_pdata && plyr_anim_pdata->cur.anim.get() != stance)
    for (s32 t = 0; t < VICTORY_WAIT_TICKS && held_below_last_frame(plyr_anim_pdata) &&
                    plyr_pdata && plyr_pdata->state != STATE_KNOCKED_OUT;
         ++t)
      sleep_ticks(1);
  me = plyr_pdata;
  if (!me) return -1.0f;
  SERVICE(styles_services, plyr_weapon_hide)(0, me->weapon_record, me);

  const s32 function = me->char_record ? s32(me->char_record->victory) : 0;
  if (function == 0) {
    clear_both_face_opponent_flags();
    anim_proc_to(p_animate);
    blend_to_stance(0.1f);
    set_my_state(STATE_VICTORY_NO_SCRIPT);
    sleep_for_ever();
  }

  set_ani_speed(1.0f);
  if (f_endstrike_finished) {
    face_opponent_now();
  } else {
    blend_to_stance(0.1f);
    sleep_ticks(20);
    rotate_towards_him(0.2f);
  }
  for (s32 t = 0; t < VICTORY_WAIT_TICKS && plyr_pdata && plyr_pdata->his_pdata; ++t) {
    const rvpdata_plyr* him = plyr_pdata->his_pdata;
    const s32 his_state = him->state;
    if (!held_below_last_frame(fighter_anim_state(him)) || his_state == STATE_KNOCKED_OUT ||
        his_state == STATE_STANCE || his_state == STATE_DIZZY)
      break;
    sleep_ticks(1);
  }
  clear_both_face_opponent_flags();
  anim_proc_to(p_anim_idle);
  if (plyr_pdata && is_big_boss(plyr_pdata)) run_victory_function(function);
  if (!is_my_chest_to_screen()) {
    if (plyr_anim_pdata && !(plyr_anim_pdata->cur.flags & ANIM_MIRROR))
      victory_proper_flip_flags = VICTORY_FLIP;
    blend_to_ani(shared(SHARED_ANI_VICTORY_TURN), victory_proper_flip_flags + ANIM_MODE_HOLD, 0.1f);
    ani_to_blend_frame(10.0f);
  }
  run_victory_function(function);
}

f32 dizzy() {
  rvpdata_plyr* me = plyr_pdata;
  if (!me) return -1.0f;
  if (me->character == CHAR_BLADES_AND_JAW) {
    // Never more than a few changes: with every style armed he would change styles for ever.
    for (s32 tries = 0; tries < DIZZY_STYLE_TRIES && is_weapon_style(me->active_moveset); ++tries)
      advance_active_moveset(me);
  } else {
    SERVICE(styles_services, plyr_weapon_hide)(1, me->weapon_record, me);
  }
  init_ground_move_no_aniproc();
  rotate_towards_him(0.2f);
  if (!is_my_chest_to_screen()) {
    if (plyr_anim_pdata) plyr_anim_pdata->cur.flags ^= ANIM_MIRROR;
    if (plyr_obj) plyr_obj->frame_flags ^= RVOBJ_FLIPPED;
    anim_proc_to(p_animate);
    blend_to_ani(shared(SHARED_ANI_VICTORY_TURN), ANIM_MODE_HOLD, 0.1f);
    ani_to_end();
  }
  me = plyr_pdata;
  if (!me) return -1.0f;
  set_my_state(STATE_DIZZY);
  me->flags |= PLYR_DIZZY;
  head_tracking_off();
  for (plyr_info_struct& info : g_game_info.players)
    if (rvobj* obj = info.obj.get()) obj->behaviour &= u8(~RVOBJ_TIGHTROPE);
  SERVICE(roundend_services, dizzy_kill_pfx)();
  anim_script* stand = me->character == CHAR_FOUR_ARMS ? char_anim(me, CHAR_ANI_FOUR_ARMS_DIZZY)
                                                       : shared(SHARED_ANI_DIZZY);
  blend_to_ani(stand, ANIM_MODE_LOOP, 0.1f);
  anim_proc_to(p_animate);
  while (!f_endstrike_finished) {
    check_for_suicide();
    consume_input_log();
    sleep_ticks(1);
  }
  continue_in(fall_dead);
}

f32 fall_dead() {
  init_ground_move_no_aniproc();
  set_my_state(STATE_KNOCKED_OUT);
  if (plyr_pdata) plyr_pdata->getup_word = 1;
  if (plyr_obj) plyr_obj->behaviour &= u8(~(RVOBJ_HEAD_TRACK | RVOBJ_FACE_OPPONENT));
  if (rv_mode_of_play() == MODE_OF_PLAY_ADVENTURE_FIGHT &&
      SERVICE(round_services, trial_show_standard_fight_messages)() == 0)
    continue_in(SERVICE(roundend_services, trial_run_loser_animation_script));
  blend_to_ani(shared(SHARED_ANI_FALL), ANIM_MODE_HOLD, 0.1f);
  ani_to_frame_x(FALL_LAND_FRAME);
  SERVICE(combat_cmds_services, got_hit_fx)(FALL_VOICE, FALL_STRENGTH, FALL_SHAKE, 0, 0, 0, 0.0f);
  ani_to_end();
  continue_in(j_stay_down_dead);
}

f32 big_boss_end_of_round() {
  if (!do_i_have_life_left() || !does_he_have_life_left()) {
    init_ground_move_no_aniproc();
    set_my_state(STATE_KNOCKED_OUT);
    if (!is_my_chest_to_screen()) {
      idle_frames();
      boss_walk();
    }
    idle_frames();
    camera_idle();
    snd_req(randu0(100) < 50 ? SND_BOSS_GRUNT_1 : SND_BOSS_GRUNT_2);
    blend_to_ani(char_anim(plyr_pdata, CHAR_ANI_BOSS_TURN), ANIM_MODE_HOLD, 0.1f);
    ani_to_blend_frame(20.0f);
    xfer_camera(p_camera_proc, 0);
    if (xz_distance_between_players() < BOSS_WALK_AGAIN_DISTANCE_SQ) boss_walk();
    if (!do_i_have_life_left() && round_is_over()) continue_in(j_stay_down_dead);
    blend_to_stance(0.05f);
  }
  while (!does_he_have_life_left() || !(g_game_info.flags[0] & GI0_FIGHTING))
    ani_loop_more_frames(1.0f);
  tightrope_restrictions_on();
  if (plyr_obj) plyr_obj->extra &= u8(~RVOBJ_OFF_LINE);
  exit_to_fight();
}

f32 big_boss_death() {
  SERVICE(endstrike_services, start_gore2_update)();
  cmo* script = plyr_pdata ? plyr_pdata->script : nullptr;
  const s32 function = script ? get_script_function_by_name(script, BOSS_DEATH_FUNCTION) : 0;
  if (function > 0) {
    cmdscript_setup_execution(script, function);
    cmdscript_execute(script);
  } else {
    OSReport("duelforge: the boss's script has no function \"%s\"; he dies without it\n",
             BOSS_DEATH_FUNCTION);
  }
  f_endstrike_finished = 1;
  sleep_for_ever();
}

u32 get_victory_flip_flags() { return victory_proper_flip_flags; }

void idle_his_anim_proc() {
  rvpdata_plyr* him = plyr_pdata ? plyr_pdata->his_pdata : nullptr;
  if (!him) return;
  if (rvhdr* process = item_check(&him->anim_proc))
    xfer_proc(reinterpret_cast<rvproc*>(process), p_anim_idle);
}

void clear_his_f_constrained() {
  if (plyr_pdata && plyr_pdata->his_pdata) plyr_pdata->his_pdata->f_constrained = 0;
}

s32 get_endstrike_available_flag() { return f_endstrike_available; }
