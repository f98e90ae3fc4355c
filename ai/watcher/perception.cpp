// perception.cpp -- what the computer opponent knows of the fight each tick, the measures the
// opponent's decisions share (clearances, facing, row counts, picks), the two-step external
// requests, the block while being hit, and the watchers that seize an opening.

#include <algorithm>
#include <cmath>

#include "ai/watcher/watcher.h"
#include "combat/buttons/buttons.h"
#include "combat/motion/motion.h"
#include "combat/states/states.h"
#include "fight/collision/collision.h"
#include "fight/game/game_info.h"
#include "fight/round/round.h"
#include "frontend/client/client.h"
#include "kernel/math/mtrand2.h"

namespace {

constexpr f32 FAR_SQ = 14.6f;                      // 3.821 squared
constexpr f32 MID_SQ = 2.810317277908325f;         // 1.6764 squared
constexpr f32 PUSH_RANGE_SQ = 4.378056049346924f;  // 2.0924 squared
constexpr f32 TAUNT_RANGE_SQ = 13.378037f;         // 3.6576 squared
constexpr f32 TAUNT_FAR_SQ = 26.84898f, TAUNT_LEAD_SQ = 23.783178f;
constexpr f32 COMBO_OPENER_SQ = 7.188373565673828f;  // 2.6811 squared
constexpr f32 WALL_ROOM_SQ = 9.2903042f;             // 3.048 squared
// Squared as well: the point counts as reached within about 1.22 units.
constexpr f32 ON_THE_POINT_SQ = 1.5f;
constexpr f32 PROBE = 100.0f;
// The cosine limit for a fighter counted as turned away, about 30.7 degrees off the line between
// the two, with its sign reversed because the tested line runs the other way.
constexpr f32 FACING = -0.86f;
constexpr f32 LEAD = 0.65f, SLIM_LEAD = 0.05f;
constexpr f32 AIRBORNE_HEIGHT = 1.0668f;
constexpr s32 STATE_REVERSAL_WINDOW = 0x4000;
// Whole state values, compared with ==, unlike the single bits such as STATE_ATTACKING that are
// tested with a mask.
constexpr s32 STATE_CHARGING_UP = 0x4209, STATE_TAUNTING = 0x420A, STATE_HELD_HELPLESS = 0xC601;
constexpr s32 FIRST_ATTACK_LOCK = 30;
constexpr s32 CAT_CLOSE = 0, CAT_MID = 1, CAT_LONG = 2, CAT_LOW = 3, CAT_TAUNT = 7,
              CAT_CHARGE_UP = 8, CAT_DOWNED = 9, CAT_POP_UP = 10, CAT_THROW = 11, CAT_ANTI_AIR = 12,
              CAT_NONE = 14;

u32 exec_now() { return u32(rv_exec_tick()); }
rvpdata_plyr* me() { return plyr_pdata; }
rvpdata_plyr* him() { return plyr_pdata ? plyr_pdata->his_pdata : nullptr; }
bool ready() { return drone_ai_fighter_ready(plyr_pdata) != 0; }
s32 roll100() { return s32(randu0(100)); }
bool he_attacks() { return him() && (him()->state & STATE_ATTACKING); }

// A missing style, a missing table and a negative row count all come out as 0, so callers can test
// for more than 0 without further checks.
s32 rows_in(const moveset* style, s32 category) {
  const style_table_row* table = style ? style->style_table.get() : nullptr;
  return table ? std::max(0, table->ai[category].rows) : 0;
}
// Counts the style in use only, whereas drone_ai_style_row_count adds up all the fighter's styles.
// It reads me() untested, so a fighter must exist.
s32 active_rows(s32 category) { return rows_in(me()->active_moveset, category); }
const drone_move_entry* style_pick(s32 category, s32 mode) {
  return get_random_fightstyle_attack(me()->active_moveset, category, mode);
}

s32 start(DroneAI* ai, rvproc_entry* action) { return drone_ai_start_action(ai, action); }

}  // namespace

// ---- Shared measures ----------------------------------------------------------------------------

f32 drone_ai_clearance_behind() {
  // A negative answer stands for having no fighter to measure from.
  if (!plyr_obj) return -1.0f;
  RVVECTOR facing;
  uv_from_angle_y(&facing, plyr_obj->ang.y);
  return drone_ai_clearance_along(plyr_obj, {-facing.x, 0.0f, -facing.z});
}

void drone_ai_side_clearances(f32* side_a, f32* side_b) {
  *side_a = *side_b = PROBE;
  if (!plyr_obj) return;
  const f32 a = plyr_obj->ang.y;
  // At right angles to (sin a, cos a): at angle 0 this is the +x axis, so side_a is measured along
  // +x and side_b along -x.
  const RVVECTOR normal = {cosf(a), 0.0f, -sinf(a)};
  *side_a = drone_ai_clearance_along(plyr_obj, normal);
  *side_b = drone_ai_clearance_along(plyr_obj, {-normal.x, 0.0f, -normal.z});
}

s32 drone_ai_clearer_side() {
  f32 a, b;
  drone_ai_side_clearances(&a, &b);
  // A tie answers 1, which includes having no fighter, when both sides hold the same preset value.
  return a > b ? 0 : 1;
}

f32 drone_ai_facing_dot(const rvobj* looker, const rvobj* target) {
  // A missing object, or two at the same spot, reads as facing straight on. The second test also
  // keeps the division below from dividing by zero.
  if (!looker || !target) return 1.0f;
  const f32 dx = target->pos.x - looker->pos.x, dz = target->pos.z - looker->pos.z;
  const f32 length = sqrtf(dx * dx + dz * dz);
  if (length == 0.0f) return 1.0f;
  RVVECTOR f;
  uv_from_angle_y(&f, looker->ang.y);
  // The facing is a unit vector but the line to the target is not, hence the division. Facing (0,
  // 1) with the target at (3, 4) gives 4/5 = 0.8, about 37 degrees off. Height plays no part.
  return (f.x * dx + f.z * dz) / length;
}

s32 drone_ai_he_is_turned_away() {
  if (!plyr_obj || !his_obj) return 0;
  // The line from me to him is the opposite of his line to me.
  return -drone_ai_facing_dot(his_obj, plyr_obj) > FACING ? 1 : 0;
}

s32 drone_ai_style_row_count(s32 category) {
  if (!me()) return 0;
  // Taunts and charge-ups count as having no rows while their restrictions forbid them, so
  // watchers that ask for the count need no separate check.
  if (category == CAT_TAUNT && !drone_ai_check_taunt_restrictions()) return 0;
  if (category == CAT_CHARGE_UP && !drone_ai_check_charge_up_restrictions()) return 0;
  s32 rows = 0;
  for (const moveset* style : me()->styles) rows += rows_in(style, category);
  return rows;
}

s32 drone_ai_scripted_attack_with(DroneAI* ai, const drone_move_entry* move, s32 source) {
  // Starting an action passes only the action, so the move and its source travel in the AI record
  // and must be stored first. Callers here use source 1 for a character row and 2 for a style row.
  ai->chosen_move = move;
  ai->chosen_move_source = source;
  return start(ai, drone_ai_perform_script_attack);
}

// ---- The perception pass ------------------------------------------------------------------------

void drone_ai_watcher_calculate_data() {
  // Needs both fighters present, since the opponent is read without a test. The choosers and
  // watchers use the distance, skill and life fields stored here, so this pass has to run before
  // them for the values to belong to this tick.
  DroneAI* ai = my_drone_ai();
  rvpdata_plyr* my = me();
  ai->round_number = g_game_info.round_number;
  // Player number 1 takes slot 1 and any other number slot 0; the exclusive-or with 1 then picks
  // the opposite slot.
  const s32 mine = my->plyr_num == 1 ? 1 : 0;
  const plyr_info_struct& my_info = g_game_info.players[mine];
  const plyr_info_struct& his_info = g_game_info.players[mine ^ 1];
  ai->life_lead = my_info.life - his_info.life;
  ai->rounds_won = my_info.rounds_won;
  ai->his_life = his_info.life;
  ai->my_life = my_info.life;
  ai->round_seconds_left = g_game_info.round_clock;
  ai->ladder_level = drone_ai_start_level();
  ai->fighter = my;
  ai->option_difficulty = get_game_option(GAME_OPTION_FIGHT_DIFFICULTY);
  ai->losses_in_a_row = g_GameLossesInARow;
  const rvpdata_plyr* his = my->his_pdata;
  ai->his_chained_presses = his->pad_words[0];
  if (ai->option_difficulty > 2) {
    // The allowance grows with the round: more than 10 when round_number is 1, more than 18 when
    // it is 2. This pass only sets the two opponent flags and never takes them back.
    if (u32(ai->his_chained_presses) > u32(8 * ai->round_number + 2)) ai->strong_opponent = 1;
    if (his->style_switches > 2) ai->strong_opponent = 1;
    if (his->style_switches > 3) ai->style_switching_opponent = 1;
  }
  ai->distance_sq = xz_distance_between_players();
  ai->beyond_close_range = ai->distance_sq > DRONE_CLOSE_RANGE_SQ ? 1 : 0;
  drone_ai_refresh_skill(ai);
  // Counts up by one a pass while he blocks and drains faster afterwards: 30 goes to 25, then 20,
  // then straight to 0. A short gap in a long block therefore does not lose the count that the
  // push watcher compares.
  if (his->state & STATE_BLOCKING)
    ++ai->his_block_ticks;
  else
    ai->his_block_ticks = ai->his_block_ticks > 20 ? ai->his_block_ticks - 5 : 0;
  // The flag is cleared as it is used, so one request locks the attacks once.
  if (ai->first_lock_pending == 1) {
    ai->first_lock_pending = 0;
    disable_my_attacks(FIRST_ATTACK_LOCK);
  }
}

// ---- External requests --------------------------------------------------------------------------

s32 drone_ai_check_external_request_breakouts(DroneAI* ai) {
  // The first half of a two-step handshake: the request is acknowledged here and a running action
  // broken off, and drone_ai_check_external_requests starts the evasion only once the
  // acknowledgement is set. Danger goes before position.
  if (ai->avoid_danger_request && !ai->avoid_danger_acknowledged) {
    ai->avoid_danger_acknowledged = 1;
    if (!ai->busy) return 0;
    return drone_ai_start_action(ai, j_exit);
  }
  if (ai->avoid_position_request && !ai->avoid_position_reached) {
    const f32 dx = ai->avoid_position_x - plyr_obj->pos.x;
    const f32 dz = ai->avoid_position_z - plyr_obj->pos.z;
    if (dx * dx + dz * dz < ON_THE_POINT_SQ) {
      ai->avoid_position_reached = 1;
      if (ai->busy) return drone_ai_start_action(ai, j_exit);
    }
    return 0;
  }
  // Drops a reached position once the fighter is idle. The request therefore has to be picked up
  // by drone_ai_check_external_requests before this is called again with busy clear, or it is
  // lost.
  if (ai->avoid_position_reached && !ai->busy)
    ai->avoid_position_reached = ai->avoid_position_request = 0;
  return 0;
}

s32 drone_ai_check_external_requests(DroneAI* ai) {
  if (ai->avoid_danger_request && ai->avoid_danger_acknowledged) {
    ai->avoid_danger_request = 0;
    return start(ai, drone_ai_avoid_danger_area_now);
  }
  if (ai->avoid_position_request && ai->avoid_position_reached) {
    ai->avoid_position_request = 0;
    return start(ai, drone_ai_avoid_position_now);
  }
  return 0;
}

// ---- Blocking while being hit -------------------------------------------------------------------

s32 drone_ai_check_block_at_reactions() {
  if (!me() || !him()) return 0;
  DroneAI* ai = my_drone_ai();
  if (g_DroneOverrideInfo.block_scale == 0.0f) return 0;
  // The limit is redrawn on each call and lies between 2 and 4, so a fifth use of one move always
  // passes it. On difficulty 0 the reply needs a ladder level above 4 and a 40 percent roll; on 1
  // or 2 the first three ladder levels get 30 percent; otherwise the block is certain.
  if (him()->announced_attack[1] > 2 + s32(randu0(3))) {
    // He keeps using one move.
    if (ai->option_difficulty == 0) {
      if (ai->ladder_level > 4 && roll100() < 40) return 1;
    } else if (ai->ladder_level < 3 && ai->option_difficulty <= 2) {
      if (roll100() < 30) return 1;
    } else {
      return 1;
    }
  }
  if (roll100() >= s32(handicap_calc_likelihood_of_blocking_in_reaction(ai))) return 0;
  // An attack whose counter matches the one recorded as blocked is not answered a second time.
  if (me()->ai_words[AI_WORD_BLOCKED_ATTACK] == him()->attack_info[ATTACK_INFO_COUNTER]) return 0;
  ai->block_started_in_reaction = 1;
  ai->reaction_kind = 0;
  ai->evading = 1;
  ai->busy = 1;
  return 1;
}

// ---- Watchers -----------------------------------------------------------------------------------

s32 drone_ai_is_dizzy_watcher() { return me()->state == STATE_DIZZY ? drone_ai_im_dizzy() : 0; }

s32 drone_ai_reversal_watcher() {
  if (me()->state != STATE_REVERSAL_WINDOW) return 0;
  DroneAI* ai = my_drone_ai();
  // Above ladder level 6 a combo is asked for in 80 percent of the cases before skill is
  // considered. Otherwise skill below 4 always counters, 4 and 5 counter in 20 + 80 x 0.2 = 36
  // percent, and higher skill in 20 percent. The request is set before the current action is
  // broken off.
  if (ai->ladder_level > 6 && roll100() < 80)
    ai->combo_request = 1;
  else if (ai->skill < 4 || roll100() < 20 || (ai->skill < 6 && roll100() < 20))
    ai->counter_request = 1;
  else
    ai->combo_request = 1;
  return drone_ai_start_action(ai, j_exit);
}

s32 drone_ai_opponent_inair_watcher() {
  if (!ready() || am_i_airborn() || !is_he_airborn() || !his_obj ||
      his_obj->pos.y < AIRBORNE_HEIGHT)
    return 0;
  DroneAI* ai = my_drone_ai();
  const s32 chance =
      ai->option_difficulty == 0 ? 5 : skill_value(ST_LIKELIHOOD_OF_IN_AIR_ATTACK, ai->skill);
  return roll100() < chance ? drone_ai_enemy_inair_attack(ai) : 0;
}

s32 drone_ai_enemy_inair_attack(DroneAI* ai) {
  ai->chosen_move_source = 0;
  const f32 d = ai->distance_sq;
  const drone_move_entry* move = nullptr;
  s32 source = 2;
  if (d > FAR_SQ) return 0;
  // Between close range and FAR_SQ only the character's own anti-air row is tried. Nearer, style
  // moves join in, and at the shortest range a style without an anti-air move falls back to a
  // pop-up. If nothing is found the answer is 0.
  if (d > DRONE_CLOSE_RANGE_SQ) {
    move = drone_ai_character_row(CAT_ANTI_AIR), source = 1;
  } else if (d > MID_SQ) {
    if (drone_ai_character_row_count(CAT_ANTI_AIR) > 0 && randu0(2) != 0)
      move = drone_ai_character_row(CAT_ANTI_AIR), source = 1;
    else
      move = style_pick(CAT_ANTI_AIR, 0);
  } else if (drone_ai_character_row_count(CAT_CLOSE) > 0 && randu0(2) != 0) {
    move = drone_ai_character_row(CAT_CLOSE), source = 1;
  } else {
    move = style_pick(CAT_ANTI_AIR, 1);
    if (!move) move = style_pick(CAT_POP_UP, 1);
  }
  return move ? drone_ai_scripted_attack_with(ai, move, source) : 0;
}

s32 drone_ai_attacker_reacting_watcher() {
  DroneAI* ai = my_drone_ai();
  if (him()->state != STATE_HIT_GROUND || ai->ai_state != DRONE_ATTACK) return 0;
  if (ready()) {
    s32 chance = skill_value(ST_LIKELIHOOD_OF_REACT_ATTACK, ai->skill);
    if (ai->option_difficulty > 2) chance += 5;
    // Comes after the difficulty bonus so that the first ladder level ends at 0 and never attacks
    // here.
    if (ai->ladder_level == 0) chance = 0;
    if (roll100() < chance) start(ai, drone_ai_special_attack_now);
  }
  // Answers 1 even when no attack was started: while he is on the ground and the state is attack,
  // the caller is told the situation is handled.
  return 1;
}

s32 drone_ai_charge_up_watcher(DroneAI* ai) {
  if (roll100() < 20 && !he_attacks() && drone_ai_style_row_count(CAT_CHARGE_UP) > 0 &&
      ai->distance_sq > FAR_SQ && ai->skill > 2)
    return start(ai, drone_ai_perform_charge_up);
  return drone_ai_charge_up_watcher_defense(ai);
}

s32 drone_ai_charge_up_watcher_defense(DroneAI* ai) {
  if (him()->state != STATE_CHARGING_UP) return 0;
  if (ai->skill <= 2 && roll100() >= 50) return 0;
  // Writes into the opponent's state, so the test at the top fails on the next call and one
  // charge-up is answered once. drone_ai_attacker_defenseless_watcher looks for this same value,
  // which opens him to an attack when nothing below starts.
  him()->state = STATE_LIFTED;
  if (drone_ai_style_row_count(CAT_TAUNT) > 0 && ai->distance_sq > TAUNT_RANGE_SQ &&
      ai->life_lead >= LEAD && roll100() < 90)
    return start(ai, drone_ai_perform_taunt);
  if (drone_ai_style_row_count(CAT_CHARGE_UP) > 0 && roll100() < 30 &&
      ai->distance_sq > DRONE_CLOSE_RANGE_SQ)
    return start(ai, drone_ai_perform_charge_up);
  return 0;
}

s32 drone_ai_taunt_watcher(DroneAI* ai) {
  if (roll100() < 20 && !he_attacks() && drone_ai_style_row_count(CAT_TAUNT) > 0) {
    if ((ai->distance_sq > TAUNT_FAR_SQ && is_he_airborn() && ai->skill < 6) ||
        (ai->distance_sq > TAUNT_LEAD_SQ && ai->life_lead >= LEAD && ai->skill < 8))
      return start(ai, drone_ai_perform_taunt);
  }
  return drone_ai_taunt_watcher_defense(ai);
}

s32 drone_ai_taunt_watcher_defense(DroneAI* ai) {
  if (him()->state != STATE_TAUNTING) return 0;
  if (ai->skill <= 2 && roll100() >= 50) return 0;
  // Tested before his state is rewritten: if the charge-up starts he stays marked as taunting,
  // otherwise he becomes a target for the defenseless watcher.
  if (drone_ai_style_row_count(CAT_CHARGE_UP) > 0 && roll100() < 75 && ai->distance_sq > MID_SQ)
    return start(ai, drone_ai_perform_charge_up);
  him()->state = STATE_LIFTED;
  return 0;
}

s32 drone_ai_push_watcher(DroneAI* ai) {
  const u32 held = u32(skill_value(ST_MIN_BLOCK_HI_HELD_TIME, ai->skill));
  if (!drone_ai_can_push(ai) || ai->distance_sq >= PUSH_RANGE_SQ) return 0;
  if (u32(ai->his_block_ticks) > held && !(him()->state & STATE_CROUCHING) && roll100() < 60)
    return start(ai, SERVICE(watcher_services, drone_ai_perform_push));
  // Only this push, made from a clear life lead, uses up pushes_left; the one against a long block
  // above is not limited by it.
  if (ai->life_lead >= LEAD && ai->skill < 8 && ai->pushes_left > 0 && roll100() < 15) {
    ai->pushes_left = std::max(0, ai->pushes_left - 1);
    return start(ai, SERVICE(watcher_services, drone_ai_perform_push));
  }
  return 0;
}

s32 drone_ai_attacker_not_facing_watcher() {
  DroneAI* ai = my_drone_ai();
  if (!ready() || am_i_airborn() || !drone_ai_he_is_turned_away() ||
      (g_DroneOverrideInfo.override_bits & DRONE_OVERRIDE_NO_COUNTERS))
    return 0;
  // With a skill value of 20, defending lowers the chance to 10, and half the calls then add 0 to
  // 19. The floor at 0 catches a low skill value made negative by the defend penalty.
  s32 chance = skill_value(ST_LIKELIHOOD_OF_NOT_FACING_ATTACKING, ai->skill);
  if (ai->ai_state == DRONE_DODGE_ATTACK) chance += 10;
  if (ai->ai_state == DRONE_DEFEND) chance -= 10;
  if (roll100() < 50) chance += s32(randu0(20));
  chance = std::max(0, chance);
  const bool can_push = drone_ai_can_push(ai) && ai->distance_sq < PUSH_RANGE_SQ;
  // A failed roll still leaves a 1 percent chance of a push, 5 draws in 500, when he is in range
  // and the life lead is at least slightly positive.
  if (roll100() >= chance) {
    if (can_push && randu0(500) < 5 && ai->life_lead > SLIM_LEAD)
      return start(ai, SERVICE(watcher_services, drone_ai_perform_push));
    return 0;
  }
  if (can_push && roll100() < 3 && ai->life_lead > SLIM_LEAD)
    return start(ai, SERVICE(watcher_services, drone_ai_perform_push));
  if (him()->state & STATE_CROUCHING) return 0;
  return drone_ai_attacker_defenseless(ai);
}

s32 drone_ai_attacker_defenseless_watcher() {
  const s32 his_state = him()->state;
  if ((his_state == STATE_LIFTED || his_state == STATE_HELD_HELPLESS) && ready() && !am_i_airborn())
    return drone_ai_attacker_defenseless(my_drone_ai());
  return 0;
}

s32 drone_ai_attacker_defenseless(DroneAI* ai) {
  ai->chosen_move_source = 0;
  s32 from_character = 0;
  const drone_move_entry* thrown =
      drone_ai_choose_move_from_category(CAT_THROW, 75, &from_character);
  // One roll serves all the tests on r below, so they overlap instead of being independent. With r
  // at 15 a long special needs skill above 5, and the mid-range style attack, which needs r below
  // 10, is ruled out.
  const s32 r = roll100();
  const f32 d = ai->distance_sq;
  const bool long_special =
      drone_ai_character_row_count(CAT_LONG) > 0 && (r < 10 || (ai->skill > 5 && r < 20));
  const drone_move_entry* move = nullptr;
  s32 source = 2;
  if (d > FAR_SQ) {
    if (long_special || is_big_boss(me())) {
      move = drone_ai_character_row(CAT_LONG), source = 1;
    } else {
      return start(ai, jump_towards_opponent_with_jexit);
    }
  } else if (d > DRONE_CLOSE_RANGE_SQ) {
    if (long_special) {
      move = drone_ai_character_row(CAT_LONG), source = 1;
    } else if (active_rows(CAT_MID) > 0 && r < 10) {
      move = style_pick(CAT_MID, 1);
    } else {
      return start(ai, walk_forward_attackdist_with_jexit);
    }
  } else {
    // Close in, 60 percent of the calls attack, or 90 percent from skill 5 on; the others give up
    // the opening for this call.
    if (!(r < 60 || (ai->skill >= 5 && r < 90))) return 0;
    // The category is settled by overriding: pop-up first, downed if there is none, then a 30
    // percent chance to prefer downed, a throw if still nothing, and a 30 percent chance to prefer
    // the throw within push range. CAT_NONE only marks that nothing was found and is never used to
    // pick.
    s32 c = CAT_NONE;
    if (active_rows(CAT_POP_UP) > 0) c = CAT_POP_UP;
    if (c == CAT_NONE && active_rows(CAT_DOWNED) > 0) c = CAT_DOWNED;
    if (active_rows(CAT_DOWNED) > 0 && roll100() < 30) c = CAT_DOWNED;
    if (c == CAT_NONE && thrown) c = CAT_THROW;
    if (thrown && roll100() < 30 && d < PUSH_RANGE_SQ) c = CAT_THROW;
    // Sets the chosen category aside and opens a combo instead, low against a croucher. A dizzy
    // opponent is left out, so he gets the move settled above.
    if (ai->skill >= 4 && roll100() < 40 && d < PUSH_RANGE_SQ && him()->state != STATE_DIZZY) {
      if (him()->state & STATE_CROUCHING)
        move = style_pick(CAT_LOW, 1);
      else if (active_rows(CAT_CLOSE) > 6 && xz_distance_between_players() < COMBO_OPENER_SQ &&
               roll100() < 30)
        move = style_pick(CAT_CLOSE, 1);
      else if (active_rows(CAT_POP_UP) > 6 && roll100() < 30)
        move = style_pick(CAT_POP_UP, 1);
      else
        move = style_pick(CAT_MID, 1);
      ai->combo_in_progress = 1;
    } else if (c == CAT_THROW) {
      move = thrown, source = from_character ? 1 : 2;
    } else if (c != CAT_NONE) {
      if (c == CAT_POP_UP && roll100() < 50 && ai->skill > 4) ai->counter_request = 1;
      move = style_pick(c, 1);
    }
  }
  return move ? drone_ai_scripted_attack_with(ai, move, source) : 0;
}

s32 drone_ai_beating_the_snot_out_of_him_watcher() {
  DroneAI* ai = my_drone_ai();
  rvpdata_plyr* his = him();
  if (his->wall_slams < 3) return 0;
  if (ai->super_combo_in_progress == 1 || ai->combo_in_progress == 1) return 0;
  if (!ready() && am_i_airborn()) return 0;
  s32 result = 0;
  if (roll100() < 75 && ai->skill < 5) {
    his->wall_slams = 0;
    ai->ai_state = DRONE_PASSIVE;
    ai->next_decision_tick = exec_now() + 120;
    result = 1;
  }
  if (ai->skill == 8 || ai->distance_sq > WALL_ROOM_SQ) return 0;
  if (drone_ai_clearance_behind() > DRONE_ROOM_BEHIND) {
    // Three slams give 30 percent and five give 50, less 20 on difficulty 4. If the count was just
    // reset above, the sum is 0 or below, so no dash can follow and the passive spell stands.
    s32 chance = (his->wall_slams - 3) * 10 + 30;
    if (ai->option_difficulty == 4) chance -= 20;
    if (roll100() < chance) {
      his->wall_slams = 0;
      return start(ai, dash_back_with_jexit);
    }
    // Without a dash the count is usually forgotten; in the remaining quarter it is kept and the
    // watcher acts again on the next call.
    if (roll100() < 75) his->wall_slams = 0;
  }
  return result;
}

s32 drone_ai_process_background_states(DroneAI* ai) {
  if (ai->air_follow_up_done) return 0;
  // The reach is redrawn on each call and squared to match distance_sq, so the limit is 6.25 or
  // 2.25. Once a kick has been started the flag tested above blocks another until it is cleared.
  const f32 reach = roll100() < 50 ? 2.5f : 1.5f;
  if (ai->distance_sq < reach * reach && am_i_airborn()) {
    ai->air_follow_up_done = 1;
    return start(ai, am_i_a_big_character() ? SERVICE(buttons_services, j_flying_kick)
                                            : SERVICE(buttons_services, j_flying_kick2));
  }
  return 0;
}
