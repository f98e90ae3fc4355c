// moves.cpp -- the least of the opponent's move choice and state handlers that the watcher needs:
// a style category's row taken at random and set up as the command stream, the special move a
// row runs, the choice between a character's and a style's move, the two restrictions the
// watchers ask, and state handlers that start nothing.

#include "ai/drone/drone.h"
#include "combat/states/states.h"
#include "kernel/math/mtrand2.h"
#include "kernel/script/rv_cmdscript.h"

namespace {

constexpr s32 PICK_TRIES = 3;

void set_up_stream(DroneAI* ai, const u32* row, s32 first, s32 character) {
  ai->cmd_row = reinterpret_cast<const s32*>(row);
  ai->cmd_index = first;
  ai->cmd_character = character;
  ai->cmd_needs_move = ai->cmd_his_state = ai->cmd_max_his_combo = 0;
}

bool special_kind(u32 kind) {
  return kind == CMD_SPECIAL || kind == CMD_NEEDS_MOVE || kind == CMD_HIS_STATE ||
         kind == CMD_MAX_HIS_COMBO;
}

f32 no_action() { return 0.0f; }

}  // namespace

const drone_move_entry* get_random_fightstyle_attack(moveset* style, s32 category, s32) {
  DroneAI* ai = my_drone_ai();
  style_table_row* table = style ? style->style_table.get() : nullptr;
  if (!table || category < 0 || category >= STYLE_AI_CATEGORIES || !plyr_pdata) return nullptr;
  const style_ai_category& cat = table->ai[category];
  if (cat.rows <= 0 || !cat.table) return nullptr;
  for (s32 tries = 0; tries < PICK_TRIES; ++tries) {
    const u32* row = cat.table.get() + CMD_ROW_WORDS * randu0(u32(cat.rows));
    s32 first = -1, character = -1;
    if ((row[0] & CMD_KIND_MASK) == CMD_BUTTON) first = 0;
    if ((row[0] & CMD_KIND_MASK) == CMD_CHARACTER &&
        s32(row[0] & CMD_ARG_MASK) == plyr_pdata->character)
      first = 1, character = plyr_pdata->character;
    if (first < 0) continue;
    const u32 word = row[first];
    if (word == CMD_END) break;
    set_up_stream(ai, row, first, character);
    if (special_kind(word & CMD_KIND_MASK)) return get_special_move();
    if ((word & CMD_KIND_MASK) != CMD_BUTTON || word >= STYLE_ATTACK_BUTTONS * STYLE_STICK_STATES)
      break;
    advance_cur_cmd_idx();
    return &table->buttons[word / STYLE_STICK_STATES][word % STYLE_STICK_STATES];
  }
  drone_ai_reset_ai_cmd(ai);
  return nullptr;
}

const drone_move_entry* get_special_move() {
  DroneAI* ai = my_drone_ai();
  rvpdata_plyr* me = plyr_pdata;
  u32 word = drone_ai_cmd_word(ai);
  const struct {
    u32 kind;
    s32* field;
  } conditions[] = {{CMD_NEEDS_MOVE, &ai->cmd_needs_move},
                    {CMD_HIS_STATE, &ai->cmd_his_state},
                    {CMD_MAX_HIS_COMBO, &ai->cmd_max_his_combo}};
  for (const auto& c : conditions)
    if ((word & CMD_KIND_MASK) == c.kind) {
      *c.field = s32(word & CMD_ARG_MASK);
      advance_cur_cmd_idx();
      word = drone_ai_cmd_word(ai);
    }
  const rvpdata_plyr* him = me ? me->his_pdata : nullptr;
  const bool refused = !me || !him || (word & CMD_KIND_MASK) != CMD_SPECIAL ||
                       (ai->cmd_needs_move && is_this_move_disabled_exec(ai->cmd_needs_move)) ||
                       (ai->cmd_his_state && him->state == ai->cmd_his_state) ||
                       (ai->cmd_max_his_combo && him->combo_count >= ai->cmd_max_his_combo);
  const s32 function = s32(word & CMD_ARG_MASK);
  if (!refused) advance_cur_cmd_idx();
  if (refused || !me->script || function < 1 || function > me->script->function_count) {
    drone_ai_reset_ai_cmd(ai);
    return nullptr;
  }
  ai->special_entry = {STYLE_KIND_OWN_SCRIPT, function};
  return &ai->special_entry;
}

const drone_move_entry* drone_ai_choose_move_from_category(s32 category, s32, s32* from_character) {
  // The character records carry no AI move table: every move is the style's.
  *from_character = 0;
  return plyr_pdata ? get_random_fightstyle_attack(plyr_pdata->active_moveset, category, 0)
                    : nullptr;
}

s32 drone_ai_check_taunt_restrictions() { return 1; }
s32 drone_ai_check_charge_up_restrictions() { return 1; }

rvproc_entry* const g_DroneAIJumpTable[DRONE_STATE_COUNT] = {no_action, no_action, no_action,
                                                             no_action, no_action, no_action,
                                                             no_action, no_action, no_action};
