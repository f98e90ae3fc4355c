// moves.cpp -- the computer opponent's move categories: their row counts at load, the command
// stream set up on a row, the pickers of a style row (by a skill window) and of a character
// special move, their mix, and the restriction predicates of the categories.

#include <algorithm>
#include <cmath>

#include "ai/drone/drone.h"
#include "combat/buttons/buttons.h"
#include "combat/states/states.h"
#include "combat/styles/styles.h"
#include "fight/collision/collision.h"
#include "fight/game/game_info.h"
#include "fight/util/util.h"
#include "kernel/math/mtrand2.h"
#include "kernel/script/rv_cmdscript.h"

namespace {

// A style row may belong to another character and is then rejected, so the picker draws again.
// After three rejected draws it gives up and returns null, which callers must expect even from a
// category that has rows.
constexpr s32 PICK_TRIES = 3;
// Button words of the four attack buttons index the style's button table; the fifth slot's are
// the throw button's.
constexpr u32 BUTTON_ENTRIES = STYLE_ATTACK_BUTTONS * STYLE_STICK_STATES;
// Flat indices counted from buttons[0][0]. They hold only as long as the layout of the button
// table stays as it is.
constexpr s32 LOW_ATTACK_ENTRIES[] = {2, 12, 17};
constexpr f32 ROOM_BEHIND = 2.1336f;
// Both the length of the probe and the answer when the probe hits nothing, so a result of 100
// means "at least this far".
constexpr f32 CLEARANCE_REACH = 100.0f;

// Opponent states in which a reversal is not tried, and in which he cannot be thrown.
constexpr s32 NO_REVERSAL_STATES[] = {0x120B, 0x120C, 0x1210, 0x1211, 0x3204, 0x3205};
constexpr s32 NO_THROW_STATES[] = {0x101, 0x302, 0x900, 0x901};
constexpr s32 ATTACK_PHASE_RECOVERY = 3;

// A command word holds its kind in the masked bits and its argument in the others. Button words
// are the exception: they are passed on whole and serve as an index.
u32 kind_of(u32 word) { return word & CMD_KIND_MASK; }
s32 argument_of(u32 word) { return s32(word & CMD_ARG_MASK); }

// Rows lie end to end with a fixed stride. Nothing is checked here, so the table must be present
// and the index below the category's row count.
const u32* row_at(const style_ai_category& cat, s32 index) {
  return cat.table.get() + index * CMD_ROW_WORDS;
}

// The stream set up on a row: played from word `first`, for `character` (-1 any).
void set_up_stream(DroneAI* ai, const u32* row, s32 first, s32 character) {
  // The row is pointed at, not copied, so the table it lies in must outlive the stream.
  ai->cmd_row = reinterpret_cast<const s32*>(row);
  ai->cmd_index = first;
  ai->cmd_character = character;
  // The three conditions are cleared because get_special_move treats any nonzero value as a
  // condition. One left from an earlier row would refuse this row's move.
  ai->cmd_needs_move = 0;
  ai->cmd_his_state = 0;
  ai->cmd_max_his_combo = 0;
}

const rvpdata_plyr* opponent() { return plyr_pdata ? plyr_pdata->his_pdata : nullptr; }

template <size_t N>
bool one_of(s32 state, const s32 (&states)[N]) {
  return std::find(std::begin(states), std::end(states), state) != std::end(states);
}

}  // namespace

// ---- Row counts ---------------------------------------------------------------------------------

void generate_ai_table_player(rvpdata_plyr* fighter) {
  if (fighter && fighter->char_record && fighter->script)
    count_ai_move_rows(fighter->script, fighter->char_record->ai, "character");
}

// The entry is recognised by its address, not its contents: it must point into this style's own
// button table, and a copy with equal fields does not match.
bool is_low_attack_entry(const moveset* style, const drone_move_entry* entry) {
  const style_table_row* table = style ? style->style_table.get() : nullptr;
  if (!table || !entry || entry->kind != STYLE_KIND_STYLE_SCRIPT) return false;
  const drone_move_entry* first = &table->buttons[0][0];
  return std::any_of(std::begin(LOW_ATTACK_ENTRIES), std::end(LOW_ATTACK_ENTRIES),
                     [&](s32 i) { return entry == first + i; });
}

// ---- The pickers --------------------------------------------------------------------------------

s32 drone_ai_character_row_count(s32 category) {
  const rvpdata_plyr* me = plyr_pdata;
  if (!me || !me->char_record || category < 0 || category >= STYLE_AI_CATEGORIES) return 0;
  // A negative count is reported as 0, as are a missing fighter and a category out of range, so a
  // positive result alone tells the caller that the row table may be read.
  return std::max(0, me->char_record->ai[category].rows);
}

// Draws one row evenly and plays it from its first word, since character rows carry no character
// prefix. Null can also mean that the drawn row was refused by its conditions; no second row is
// tried.
const drone_move_entry* drone_ai_character_row(s32 category) {
  const s32 rows = drone_ai_character_row_count(category);
  if (rows <= 0) return nullptr;
  const rvpdata_plyr* me = plyr_pdata;
  set_up_stream(my_drone_ai(), row_at(me->char_record->ai[category], s32(randu0(u32(rows)))), 0,
                me->character);
  return get_special_move();
}

// Narrows the rows to a half-open window lo..hi and draws evenly inside it. With 10 rows, skill 5
// and a roll of 50 the window is 2..7, so rows 2 to 6 can come. Mode 1 moves that to 4..10, mode 2
// to 0..7 and mode 3 to 8..10.
s32 get_random_fightstyle_index(s32, const style_ai_category* cat, s32 mode) {
  const DroneAI* ai = my_drone_ai();
  const s32 L = ai->ladder_level, O = ai->option_difficulty, S = ai->skill;
  const s32 n = cat ? cat->rows : 0;
  // One roll decides both bounds, so that they come as a matching pair.
  const s32 roll = s32(randu0(100));
  s32 lo = 0, hi = n;
  // On the easy settings only the first two rows are used and the mode has no effect. A table of
  // fewer than five rows on harder settings is also drawn from whole, whatever the mode.
  if (L == 0 || O == 0 || (O == 1 && L < 4)) {
    hi = std::min(n, 2);
  } else if (n >= 5) {
    // A window of the rows, which run from plain to strong, by skill.
    f32 lo_f, hi_f;
    // With 10 rows the usual window here is 0..5; a roll under 3 gives 3..6 instead, a rare
    // stronger move from a weak opponent.
    if (S < 2) {
      lo_f = roll < 3 ? 0.33f : 0.0f, hi_f = roll < 3 ? 0.6f : 0.5f;
    } else if (S < 4) {
      lo_f = roll < 10 ? 0.33f : 0.0f, hi_f = roll < 10 ? 0.75f : 0.5f;
    } else if (S < 6) {
      lo_f = roll < 20 ? 0.4f : 0.2f, hi_f = roll < 20 ? 0.85f : 0.75f;
    } else if (S < 8) {
      // Rolls 40 to 44 open the bottom of the window to row 0, so that plain moves still turn up
      // now and then at high skill.
      lo_f = roll < 40 ? 0.4f : roll < 45 ? 0.0f : 0.4f;
      hi_f = roll < 40 ? 1.0f : 0.85f;
    } else {
      lo_f = roll < 60 ? 0.6f : roll < 65 ? 0.0f : 0.2f;
      hi_f = roll < 60 ? 1.0f : 0.85f;
    }
    lo = s32(f32(n) * lo_f);
    hi = s32(f32(n) * hi_f);
    if (mode == 1) {
      hi = std::min(hi + 3, n);
      lo = std::min(lo + 2, n);
    } else if (mode == 2) {
      lo = 0;
    }
    // One time in twenty, higher on the ladder, the window is dropped for the whole table. Mode 3
    // below still overrides this.
    if (L > 3 && O > 1 && randu0(100) < 5) lo = 0, hi = n;
    // An empty window is widened by a row on each side where there is room. With 5 rows, skill 8,
    // a roll of 10 and mode 1, the window 3..5 becomes 5..5, and this step makes it 4..5, leaving
    // row 4 to draw.
    if (lo == hi) {
      if (lo > 0) lo -= 1;
      if (hi < n) hi += 1;
    }
    if (mode == 3) {
      hi = n;
      lo = n > 1 ? n - 2 : 0;
    }
  }
  return lo + s32(randu0(u32(std::max(hi - lo, 0))));
}

// Picks a style row, sets the command stream up on it and returns its first move. On failure after
// a row was drawn the stream is reset, so no half-read row is left to be played on.
const drone_move_entry* get_random_fightstyle_attack(moveset* style, s32 category, s32 mode) {
  style_table_row* table = style ? style->style_table.get() : nullptr;
  const rvpdata_plyr* me = plyr_pdata;
  if (!table || !me || category < 0 || category >= STYLE_AI_CATEGORIES) return nullptr;
  const style_ai_category& cat = table->ai[category];
  if (cat.rows <= 0) return nullptr;
  DroneAI* ai = my_drone_ai();

  const u32* row = nullptr;
  s32 first = 0, character = -1;
  for (s32 tries = 0; tries < PICK_TRIES && !row; ++tries) {
    const u32* candidate = row_at(cat, get_random_fightstyle_index(category, &cat, mode));
    // Only a row that opens with a button word or with this fighter's own character word is
    // accepted. A special move in a style table therefore needs the character word before it.
    if (kind_of(candidate[0]) == CMD_BUTTON) {
      row = candidate;
    } else if (kind_of(candidate[0]) == CMD_CHARACTER &&
               argument_of(candidate[0]) == me->character) {
      row = candidate, first = 1, character = me->character;
    }
  }
  // The second test catches a row that ends right after its character word and so holds no move.
  if (!row || row[first] == CMD_END) {
    drone_ai_reset_ai_cmd(ai);
    return nullptr;
  }
  // This has to come before the switch, because get_special_move takes its words from the stream
  // and not from arguments.
  set_up_stream(ai, row, first, character);
  const u32 word = row[first];
  switch (kind_of(word)) {
    case CMD_SPECIAL:
    case CMD_NEEDS_MOVE:
    case CMD_HIS_STATE:
    case CMD_MAX_HIS_COMBO: return get_special_move();
    case CMD_BUTTON: break;
    default: drone_ai_reset_ai_cmd(ai); return nullptr;
  }
  const drone_move_entry* move = drone_button_move(table, word);
  if (!move) {
    drone_ai_reset_ai_cmd(ai);
    return nullptr;
  }
  // The button is already in the returned move, so the stream steps past it; otherwise it would be
  // read a second time.
  advance_cur_cmd_idx();
  return move;
}

const drone_move_entry* drone_button_move(const style_table_row* table, u32 word) {
  // The throw button's press, as a move of the program: the fighter process continues in it.
  static const drone_move_entry throw_button = {STYLE_KIND_MOVE,
                                                s32(codeaddr32<rvproc_entry>(x_attack_5).raw)};
  // Words below BUTTON_ENTRIES index the style's table, those from there up to CMD_BUTTON_WORDS
  // all give the throw move, and larger ones give null.
  if (!table || word >= u32(CMD_BUTTON_WORDS)) return nullptr;
  if (word >= BUTTON_ENTRIES) return &throw_button;
  return &table->buttons[0][0] + word;
}

// Reads the optional condition words, then demands a special-move word and turns its argument into
// a script entry. Any failure past the first check resets the stream and returns null.
const drone_move_entry* get_special_move() {
  DroneAI* ai = my_drone_ai();
  const rvpdata_plyr* me = plyr_pdata;
  if (!ai->cmd_row || !me) return nullptr;
  // The conditions, each at most once and in this order.
  const struct {
    u32 kind;
    s32 DroneAI::*field;
  } conditions[] = {{CMD_NEEDS_MOVE, &DroneAI::cmd_needs_move},
                    {CMD_HIS_STATE, &DroneAI::cmd_his_state},
                    {CMD_MAX_HIS_COMBO, &DroneAI::cmd_max_his_combo}};
  // A single pass in array order: a condition word that is out of order or repeated stays unread
  // and then fails the test for CMD_SPECIAL.
  for (const auto& c : conditions) {
    if (!ai->cmd_row || kind_of(drone_ai_cmd_word(ai)) != c.kind) continue;
    // An argument of 0 amounts to no condition, since the refusal below tests for nonzero first.
    ai->*c.field = argument_of(drone_ai_cmd_word(ai));
    advance_cur_cmd_idx();
  }
  if (!ai->cmd_row || kind_of(drone_ai_cmd_word(ai)) != CMD_SPECIAL) {
    drone_ai_reset_ai_cmd(ai);
    return nullptr;
  }
  const u32 word = drone_ai_cmd_word(ai);
  const rvpdata_plyr* him = opponent();
  // A set his-state refuses the move when the opponent is in that state, not when he is out of it.
  // A combo limit of 3 allows a count of 2 and refuses 3. Without an opponent neither of the two
  // can refuse.
  const bool refused = (ai->cmd_needs_move && is_this_move_disabled_exec(ai->cmd_needs_move)) ||
                       (ai->cmd_his_state && him && him->state == ai->cmd_his_state) ||
                       (ai->cmd_max_his_combo && him && him->combo_count >= ai->cmd_max_his_combo);
  if (refused) {
    drone_ai_reset_ai_cmd(ai);
    return nullptr;
  }
  advance_cur_cmd_idx();
  const s32 function = argument_of(word);
  // Function numbers start at 1 and include the count: with 12 functions, 1 to 12 pass while 0 and
  // 13 are refused.
  if (!me->script || function < 1 || function > me->script->function_count) {
    drone_ai_reset_ai_cmd(ai);
    return nullptr;
  }
  // The entry lives in the AI record and the next successful special move overwrites it, so the
  // returned pointer must be used before then.
  ai->special_entry = {STYLE_KIND_OWN_SCRIPT, function};
  return &ai->special_entry;
}

const drone_move_entry* drone_ai_choose_move_from_category(s32 category, s32 percent,
                                                           s32* from_character) {
  *from_character = 1;
  const rvpdata_plyr* me = plyr_pdata;
  if (!me || category < 0 || category >= STYLE_AI_CATEGORIES) return nullptr;
  const drone_move_entry* special = drone_ai_character_row(category);
  // The percentage is the style's share: at 30, rolls 30 to 99 keep the special move and 0 to 29
  // try the style first. Without a special move the style is tried whatever the roll.
  if (special && s32(randu0(100)) >= percent) return special;
  if (const drone_move_entry* move =
          get_random_fightstyle_attack(me->active_moveset, category, 0)) {
    *from_character = 0;
    return move;
  }
  return special;
}

// ---- The restriction predicates -----------------------------------------------------------------

f32 drone_ai_clearance_along(const rvobj* obj, const RVVECTOR& dir) {
  // The probe runs level at the object's own height. The direction should have unit length, or the
  // reach is no longer CLEARANCE_REACH.
  const RVVECTOR end = {obj->pos.x + CLEARANCE_REACH * dir.x, obj->pos.y,
                        obj->pos.z + CLEARANCE_REACH * dir.z};
  RVVECTOR hit;
  if (!segment_against_obstacle_list(&obj->pos, &end, &hit, &constrain_info))
    return CLEARANCE_REACH;
  const f32 dx = hit.x - obj->pos.x, dz = hit.z - obj->pos.z;
  return std::sqrt(dx * dx + dz * dz);
}

f32 drone_ai_clearance_behind(const rvpdata_plyr* fighter) {
  const rvobj* obj = fighter ? reinterpret_cast<const rvobj*>(item_check(&fighter->obj)) : nullptr;
  // A missing object gives -1, which is below any real distance, so a test for enough room fails.
  if (!obj) return -1.0f;
  // Facing is (sin, cos) of the yaw in x and z, and behind is its negative: at yaw 0 the probe
  // goes toward -z.
  const f32 a = obj->ang.y;
  return drone_ai_clearance_along(obj, {-std::sin(a), 0.0f, -std::cos(a)});
}

s32 always_true() { return 1; }
s32 always_false() { return 0; }

s32 drone_ai_check_reversal_restrictions() {
  const rvpdata_plyr* him = opponent();
  if (!him || one_of(him->state, NO_REVERSAL_STATES) || is_he_airborn()) return 0;
  return is_weapon_style(him->active_moveset);
}

s32 drone_ai_check_escape_restrictions() {
  return drone_ai_clearance_behind(plyr_pdata) > ROOM_BEHIND ? 1 : 0;
}

s32 drone_ai_check_taunt_restrictions() { return 1; }

s32 drone_ai_check_charge_up_restrictions() {
  // The field is compared as a tick here: charging is allowed once that tick has been reached.
  return plyr_pdata && tick_not_later(plyr_pdata->charge_state, game_tick_ctr) ? 1 : 0;
}

s32 drone_ai_check_throw_restrictions() {
  const rvpdata_plyr* him = opponent();
  if ((g_DroneOverrideInfo.override_bits & DRONE_OVERRIDE_NO_THROWS) || !him || is_he_airborn())
    return 0;
  return is_he_duck_blocking() || one_of(him->state, NO_THROW_STATES) ||
                 him->attack_phase == ATTACK_PHASE_RECOVERY || (him->state & STATE_HIT)
             ? 0
             : 1;
}

// The position in the table selects the predicate, so the order must not change: 5 is reversal, 6
// escape, 8 charge-up and 11 throw. The last entry is null and must be tested before a call.
drone_restriction_fn* const fight_style_restriction_table[RESTRICTION_TABLE_ENTRIES] = {
    always_true,
    always_true,
    always_true,
    always_true,
    always_true,
    drone_ai_check_reversal_restrictions,
    drone_ai_check_escape_restrictions,
    drone_ai_check_taunt_restrictions,
    drone_ai_check_charge_up_restrictions,
    always_true,
    always_true,
    drone_ai_check_throw_restrictions,
    always_true,
    nullptr,
};
