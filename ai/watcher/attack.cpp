// attack.cpp -- the computer opponent's moves run in the fighter process: the scripted attack's
// executor by move kind, the push test and the change of fighting style.

#include "ai/watcher/watcher.h"
#include "audio/game/game_sound.h"
#include "combat/buttons/buttons.h"
#include "combat/stance/stance.h"
#include "combat/states/states.h"
#include "combat/styles/styles.h"
#include "kernel/math/mtrand2.h"

namespace {

constexpr s32 CHAR_PUSHER = 0;
constexpr s32 SOURCE_CHARACTER = 1;
constexpr s32 SOUND_STYLE_CHANGE = 3521;
constexpr s32 STYLE_NEXT = -1, STYLE_ARENA = 3;
constexpr f32 STANCE_BLEND = 0.1f;

// Button entries 2, 12 and 17 (attacks 1, 3 and 4 with the stick down) are low attacks.
bool low_button_entry(const drone_move_entry* move) {
  const style_table_row* table =
      plyr_pdata->active_moveset ? plyr_pdata->active_moveset->style_table.get() : nullptr;
  if (!table || move->kind != STYLE_KIND_STYLE_SCRIPT) return false;
  for (const s32 index : {2, 12, 17})
    if (move == &table->buttons[index / STYLE_STICK_STATES][index % STYLE_STICK_STATES])
      return true;
  return false;
}

}  // namespace

s32 drone_ai_can_push(DroneAI*) {
  return plyr_pdata && drone_ai_fighter_ready(plyr_pdata) && plyr_pdata->character == CHAR_PUSHER
             ? 1
             : 0;
}

f32 drone_ai_perform_script_attack() {
  DroneAI* ai = my_drone_ai();
  const drone_move_entry* move = ai->chosen_move;
  if (!move) {
    blend_to_stance(STANCE_BLEND);
    jump_sleep(j_exit, 0.0f);
  }
  if (ai->chosen_move_source == SOURCE_CHARACTER)
    rvproc_sleep(f32(skill_value(ST_BASE_SPECIAL_MOVE_WAIT, ai->skill) +
                     s32(randu0(u32(skill_value(ST_RAND_SPECIAL_MOVE_WAIT, ai->skill))))));
  return drone_ai_run_move(move);
}

f32 drone_ai_run_move(const drone_move_entry* move) {
  if (am_i_airborn()) jump_sleep(j_exit, 0.0f);
  pre_attack_chores();
  if (low_button_entry(move)) set_my_state(STATE_ATTACK_DOWN);
  // The opponent's moves of kind 3 run nothing.
  if (move->kind != STYLE_KIND_HIS_SCRIPT) dispatch_style_entry(plyr_pdata, *move);
  jump_sleep(j_exit, 0.0f);
}

s32 drone_ai_force_change_style(DroneAI* ai, s32 style) {
  rvpdata_plyr* me = plyr_pdata;
  if (!me || is_big_boss(me) ||
      (g_DroneOverrideInfo.override_bits & DRONE_OVERRIDE_NO_STYLE_CHANGE) ||
      ai->combo_in_progress == 1 || ai->super_combo_in_progress == 1 ||
      ((me->state & STATE_IN_MOVE) && style != STYLE_ARENA))
    return 0;
  if (style == STYLE_ARENA) style = 0;
  if (style == me->active_style) return 0;
  if (style == STYLE_NEXT) {
    advance_active_moveset(me);
  } else {
    for (s32 tries = 0; tries < 3 && me->active_style != style; ++tries) advance_active_moveset(me);
  }
  snd_req(SOUND_STYLE_CHANGE);
  blend_to_stance(STANCE_BLEND);
  rvproc_sleep(1.0f);
  return 1;
}
