// round_end.cpp -- a fighter at the end of a round: staying down dead, the routing of winner and
// loser into the round-end moves; the reset to neutral; the chores of a fighter's round start and
// of the round's end; the taunts that give life back.

#include "ai/drone/drone.h"
#include "combat/anim/anim_verbs.h"
#include "combat/cmds/cmds.h"
#include "combat/hits/hits.h"
#include "combat/lifebars/lifebars.h"
#include "combat/roundend/roundend_local.h"
#include "combat/stance/stance.h"
#include "combat/states/states.h"
#include "fight/camera/camera.h"
#include "fight/loading/loading.h"
#include "fight/round/round.h"
#include "kernel/proc/rv_services.h"
#include "scene/light/light.h"

SERVICE_TABLE_DEFINE(roundend_services, ROUNDEND_SERVICES, combat_roundend);

namespace {

// What the reset to neutral leaves in the record's attack region word.
constexpr s32 NEUTRAL_ATTACK_REGION = 16;

bool is_adventure_fight() { return rv_mode_of_play() == MODE_OF_PLAY_ADVENTURE_FIGHT; }
bool is_capture_fight() { return rv_mode_of_play() == MODE_OF_PLAY_BOARD_GAME_FIGHT; }
bool am_big_boss() { return plyr_pdata && is_big_boss(plyr_pdata); }
bool he_is_big_boss() {
  return plyr_pdata && plyr_pdata->his_pdata && is_big_boss(plyr_pdata->his_pdata);
}

}  // namespace

void stance_return(f32 rate) {
  blend_to_stance(rate);
  set_ani_speed(1.0f);
}

void exit_to_fight() {
  if (plyr_pdata && plyr_pdata->computer_controlled)
    continue_in(SERVICE(fighter_services, drone_start));
  continue_in(j_exit);
}

f32 j_stay_down_dead() {
  if (is_adventure_fight()) SERVICE(roundend_services, skip_end_of_trial_wrapup)();
  set_my_state(STATE_KNOCKED_OUT);
  if (i_am_dead() && round_is_over()) {
    if (plyr_obj) plyr_obj->behaviour &= u8(~(RVOBJ_HEAD_TRACK | RVOBJ_TIGHTROPE));
    if (!stay_down_check()) end_of_round_check();
    if (am_big_boss()) {
      // He keeps standing in his stance while his life is gone.
      stance_return(0.05f);
      while (i_am_dead()) {
        ani_1_frame();
        sleep_ticks(1);
      }
    } else {
      if (match_decided() && go_into_twitch_death_please == 1) {
        go_into_twitch_death_please = 0;
        continue_in(SERVICE(roundend_services, go_into_twitch_death));
      }
      if (!match_decided() && go_into_major_pain_please == 1) {
        go_into_major_pain_please = 0;
        continue_in(SERVICE(roundend_services, go_into_major_pain));
      }
      while (i_am_dead()) sleep_ticks(1);
    }
  }
  tightrope_restrictions_on();
  if (plyr_obj) plyr_obj->extra &= u8(~RVOBJ_OFF_LINE);
  stance_return(0.1f);
  exit_to_fight();
}

void end_of_round_check() {
  if (!round_is_over() || !plyr_pdata) return;
  const bool won = (round_winner == ROUND_WINNER_P1 && running_p1()) ||
                   (round_winner == ROUND_WINNER_P2 && aproc && aproc->pid == PID_PLYR_PROC + 1);
  if (is_adventure_fight() && SERVICE(round_services, trial_show_standard_fight_messages)() == 0) {
    if (plyr_pdata->state == STATE_KNOCKED_OUT || (plyr_pdata->flags & PLYR_HELD_BY_HAZARD))
      SERVICE(roundend_services, skip_end_of_trial_wrapup)();
    else
      SERVICE(roundend_services, end_of_trial_wrapup)(won ? 1 : 0);
    return;
  }
  const bool arena_finisher_done = (g_game_info.flags[0] & GI0_ARENA_FINISHER_DONE) != 0;
  if (won) {
    if (match_decided() && f_endstrike_finished) {
      if (f_endstrike_was_done && !he_is_big_boss()) return;  // the finisher's own ending goes on
      continue_in(victory);
    }
    if (am_big_boss() && !match_decided()) continue_in(big_boss_end_of_round);
    return;
  }
  if (match_decided()) {
    if (f_endstrike_was_done || arena_finisher_done) return;
    if (am_big_boss()) {
      stance_return(0.1f);
      continue_in(j_exit);
    }
    if (f_endstrike_finished) continue_in(fall_dead);
    if (is_capture_fight() && SERVICE(roundend_services, rv_chess_did_the_king_just_lose)() == 0)
      continue_in(fall_dead);
    if (plyr_pdata->flags & PLYR_DIZZY) continue_in(fall_dead);
    continue_in(dizzy);
  }
  if (arena_finisher_done) return;
  continue_in(am_big_boss() ? big_boss_end_of_round : fall_dead);
}

void back_to_normal() {
  rvpdata_plyr* me = plyr_pdata;
  if (!me) return;
  if (me->computer_controlled && (me->state & STATE_CROUCHING)) {
    set_my_state(STATE_STANCE);
    me->secondary_state = 0;
    stance_return(0.1f);
    me = plyr_pdata;
    if (!me) return;
  }
  if (rvobj* obj = plyr_obj) {
    obj->behaviour &= u8(~RVOBJ_FACE_OPPONENT);
    obj->behaviour |= RVOBJ_TIGHTROPE | RVOBJ_PULL_DOWN | RVOBJ_PUSH_APART;
    obj->extra &= u8(~RVOBJ_NO_ROTATE);
    obj->frame_flags |= RVOBJ_STILL;
    obj->gravity = 0.0f;
  }
  if (rvpdata_anim* s = plyr_anim_pdata) {
    s->cur.root_weight = 0.0f;
    s->cur.move_weight = rv_mode_of_play() == MODE_OF_PLAY_PUZZLE ? 0.25f : 1.0f;
    s->cur.speed = 1.0f;
  }
  me->vertical_held = me->block_disabled = me->launched = me->open_when_hit = 0;
  me->f_constrained = me->attack_phase = 0;
  me->collision_result = COLLISION_NONE;
  me->damage_multiplier = 1.0f;
  me->attack_region_word = NEUTRAL_ATTACK_REGION;
  me->own_attack_reaction = NO_REACTION;
  me->effect_set = nullptr;
  for (f32& f : me->script_floats) f = 0.0f;
  me->walk_word = me->attack_type = 0;
  if (me->flags & PLYR_FROZEN_LOOK) SERVICE(hits_services, unfreeze_player)();
  me->flags &= u8(~PLYR_STANCE_RETURN);
  SERVICE(combat_cmds_services, wall_eligible_off)();
  set_my_state(STATE_STANCE);
  me->secondary_state = 0;
  check_for_combo_message();
  me->damage_multiplier = 1.0f;
  me->combo_word = 0;
  for (s32& w : me->exit_words) w = 0;
  me->collision_disable = 0;
  me->sequence_word = 0;
  set_my_state(STATE_STANCE);  // the previous state becomes the stance too
  SERVICE(combat_cmds_services, weapon_trail_off)();
  head_tracking_on();
  me->weapon_record = me->active_moveset ? me->active_moveset->weapons : nullptr;
}

void player_initialize_chores() {
  rvpdata_plyr* me = plyr_pdata;
  if (!me) return;
  me->combo_breakers_left = is_capture_fight()
                                ? SERVICE(roundend_services, rv_chess_set_breaker_value)()
                                : ROUND_COMBO_BREAKERS;
  for (s32& w : me->attack_info) w = 0;
  me->computer_takeover = 0;
  me->hold = 0;
  me->projectile_word = 0;
  me->no_block_until[0] = me->no_block_until[1] = 0;
  me->announced_attack[0] = me->announced_attack[1] = 0;
  me->pad_words[0] = me->pad_words[1] = 0;
  for (s32& w : me->block_loop_words) w = 0;
  me->reaction_sound = 0;
  me->flags &= u8(~PLYR_DIZZY);
  init_ground_move();
  back_to_normal();
  if (rvobj* obj = plyr_obj) {
    obj->behaviour |= RVOBJ_GROUNDED;
    update_bone_hierarchy(obj);
    ground_me(obj);
  }
  me->ai_duck_request = 0;
  me->taunt_count = 0;
}

void player_postround_chores() {
  drone_ai_reset_all();
  for (plyr_info_struct& info : g_game_info.players)
    if (rvpdata_plyr* record = info.pdata.get()) record->bleed_rate = 0.0f;
}

namespace {

// The taunts' shared part: the mission's count, the factor at most 1.0, the life gained while
// both fighters live; the factor falls by `decay`.
void raise_life(f32 gain, f32 decay) {
  rvpdata_plyr* me = plyr_pdata;
  if (!me) return;
  SERVICE(stance_services, trial_increment_state_value)(me->plyr_num, TRIAL_COUNT_TAUNT, 0);
  if (me->life_raise_factor > 1.0f) me->life_raise_factor = 1.0f;
  const f32 life = gain * me->life_raise_factor;
  me->life_raise_factor *= decay;
  if (g_game_info.players[0].life != 0.0f && g_game_info.players[1].life != 0.0f)
    adjust_player_life(running_p1() ? 0 : 1, life);
}

}  // namespace

void taunt_raise_my_life_bar() {
  raise_life(TAUNT_LIFE, TAUNT_DECAY);
  // The lockout of the style he taunted in.
  disable_attack5(TAUNT_LOCKOUT_TICKS);
  shake_camera(2, 0.02f);
}

s32 taunt_increase_life(f32 gain, f32 decay) {
  raise_life(gain, decay);
  return 1;
}
