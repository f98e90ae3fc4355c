// defence.cpp -- the computer opponent's blocking: whether to block an attack now, whether a block
// ends early for a counter, what follows a block, whether to roll on getting up, and the normal
// blocking decision that the watcher asks each tick an ordinary attack comes (a super defence
// first, then a block, duck, dodge or jump by the attack's block requirement).

#include <cmath>

#include "ai/watcher/watcher.h"
#include "combat/hits/hits.h"
#include "combat/states/states.h"
#include "fight/game/game_info.h"
#include "fight/util/util.h"
#include "kernel/math/mtrand2.h"

namespace {

// Chooses how the computer fighter answers an attack and when it stops guarding. The decision made
// each tick asks the blocking test twice: forced, to learn whether there is a threat at all, and
// then unforced, so that skill and the limit on blocks in a row count. Between the two, a reversal
// gets one roll for each threat. Setting evading stops further decisions until an action or the
// end of the block clears it. The remaining functions end a block early, turn a finished block
// into a counter or combo request, and roll for getting up.
constexpr f32 FACING_RANGE_SQ = 9.0f;
constexpr f32 FAR_SQ = 14.6f;
constexpr f32 NEAR_SQ = 2.810317277908325f;  // 1.6764 squared
constexpr f32 JUMP_IN_SQ = 4.0f;
constexpr f32 ROOM_TO_JUMP_BACK = 1.524f;
constexpr s32 SPECIAL_LOCKOUT_TICKS = 800;
constexpr f32 BLOCK_HOLD_TICKS = 10.0f;
constexpr s32 STATE_IN_MOVE_BIT = 0x200;
constexpr s32 STATE_ROLL_THROW = 0x120B;
constexpr s32 STATE_LUNGE = 0x1219;
constexpr s32 SECONDARY_SPECIAL = 0x100;
constexpr s32 CAT_REVERSAL = 5;
constexpr s32 DUCK_MODE_DUCK_BLOCK = 2, DUCK_MODE_STAND_BLOCK = 3;

rvpdata_plyr* me() { return plyr_pdata; }
rvpdata_plyr* him() { return plyr_pdata ? plyr_pdata->his_pdata : nullptr; }
s32 roll100() { return s32(randu0(100)); }
// True while the game clock has not yet reached the given tick.
bool ahead(s32 tick) { return tick_below(game_tick_ctr, tick); }
bool he_faces_me() { return drone_ai_he_is_turned_away() == 0; }

// His attack counter kept in both of my blocked-attack fields.
void note_his_attack() {
  // Needs an opponent; drone_ai_should_be_blocking checks for one before calling.
  const s32 counter = him()->attack_info[ATTACK_INFO_COUNTER];
  me()->ai_words[AI_WORD_BLOCKED_ATTACK] = counter;
  me()->ai_words[AI_WORD_BLOCKED_ATTACK_2] = counter;
}

s32 start(DroneAI* ai, rvproc_entry* action) { return drone_ai_start_action(ai, action); }

}  // namespace

// ---- Shared rolls -------------------------------------------------------------------------------

s32 drone_ai_counter_chance(const DroneAI* ai) {
  if (g_DroneOverrideInfo.override_bits & DRONE_OVERRIDE_NO_COUNTERS) return 0;
  s32 p = skill_value(ST_LIKELIHOOD_OF_BLOCK_COUNTER, ai->skill);
  if (ai->block_extended == 1) p += 10;
  // This table is indexed by the AI state, not by skill.
  p += skill_value(ST_BLOCK_COUNTER_ADJUSTOR, ai->ai_state);
  // With a table value of 30, an extended block, no state adjustment and skill 3, the chance is 36
  // to 54, or 16 to 34 for a big boss.
  if (ai->skill > 1) p = roll100() < 50 ? p + s32(randu0(15)) : p - s32(randu0(5));
  if (is_big_boss(plyr_pdata)) p -= 20;
  return p < 0 ? 0 : p;
}

s32 drone_ai_counter_roll(const DroneAI* ai) {
  if (g_DroneOverrideInfo.override_bits & DRONE_OVERRIDE_NO_COUNTERS) return 0;
  const s32 p = drone_ai_counter_chance(ai);
  return roll100() < p ? 1 : 0;
}

void drone_ai_set_special_lockout(DroneAI* ai) {
  if (!him() || !him()->sequence_word) return;
  // Above skill 5 a failed 70 percent roll gets a second one at 50, so 85 percent escape the
  // lockout; skills 3 to 5 escape half the time. At skill 2 or less only difficulty 4 escapes it.
  if (ai->option_difficulty == 4 || (ai->skill > 5 && roll100() < 70) ||
      (ai->skill > 2 && roll100() < 50))
    ai->next_block_tick = 0;
  else
    ai->next_block_tick = u32(game_tick_ctr) + SPECIAL_LOCKOUT_TICKS;
}

// ---- Blocking answers ---------------------------------------------------------------------------

s32 drone_ai_should_be_blocking(DroneAI* ai, s32 force) {
  rvpdata_plyr* my = me();
  rvpdata_plyr* his = him();
  if (!my || !his) return 0;
  if (ahead(my->no_block_until[0]) || ahead(my->no_block_until[1]) || my->block_disabled == 1 ||
      am_i_airborn() || (my->state & STATE_IN_MOVE_BIT))
    return 0;
  const bool special = (his->secondary_state & SECONDARY_SPECIAL) != 0;
  // An attack counts until its phase is over; the special bit counts as a threat by itself and
  // also lifts the range and facing test below.
  if (!(((his->state & STATE_ATTACKING) && his->attack_phase != ATTACK_PHASE_OVER) || special))
    return 0;
  // Recorded before the remaining tests, so the attack is noted even when the answer turns out to
  // be no.
  note_his_attack();
  const s32 S = ai->skill, L = ai->ladder_level, O = ai->option_difficulty;
  if (O < 4 && tick_below(game_tick_ctr, s32(ai->next_block_tick))) return 0;
  if (!(ai->distance_sq < FACING_RANGE_SQ && he_faces_me()) && !special) return 0;
  // A zero scale turns off blocking for forced calls too.
  if (g_DroneOverrideInfo.block_scale == 0.0f) return 0;
  // A forced call stops here: it reports a threat without rolling and without counting a block.
  if (force == 1) return 1;
  // The limit is 2 to 4 at random, so a count of 3 passes one time in three and a count of 5 every
  // time. A success in this section returns at once and so bypasses the limit on blocks in a row.
  if (his->announced_attack[1] > 2 + s32(randu0(3))) {
    // He keeps using one move.
    if (O == 0) {
      if (L > 5 && roll100() < 50) return 1;
    } else if (O <= 2 && L < 3) {
      if (roll100() < 30) return 1;
    } else if (S > 1) {
      // Two rolls in a row make this 95 percent.
      if (roll100() < 90 || roll100() < 50) return 1;
    } else if (roll100() < 50) {
      return 1;
    }
  }
  if (roll100() >= s32(handicap_calc_likelihood_of_blocking(ai))) return 0;
  // With a table limit of 3, a fourth block is refused half the time and a fifth every time. Only
  // a block accepted below raises the count.
  if (ai->blocks_in_a_row >= skill_value(ST_MAXIMUM_NUM_BLOCKS_IN_A_ROW, S) + s32(randu0(2)))
    return 0;
  ai->blocks_in_a_row += 1;
  return 1;
}

s32 drone_ai_check_next_block_state() {
  rvpdata_plyr* my = me();
  if (!my || !my->computer_controlled || !him()) return 0;
  DroneAI* ai = my_drone_ai();
  const s32 S = ai->skill, O = ai->option_difficulty;
  bool end_block = false;
  if (!he_faces_me()) {
    // Here p is the chance of ending the block: skill 6 gives 65, or 85 when he is also far away.
    s32 p = (O == 4 || get_game_state() == GAME_STATE_ATTRACT) ? 70 : 55 + 5 * (S - 4);
    if (ai->distance_sq > FAR_SQ) p += 20;
    end_block = roll100() < p;
  } else {
    // Here p is the chance of keeping the block instead: skill 5 gives 82, or 87 while defending.
    // Difficulty 4 does not end a block early while he faces the fighter.
    s32 p = 76 + 3 * (S - 3);
    if (S < 2) p -= 20;
    if (ai->ai_state == DRONE_DEFEND) p += 5;
    if (O == 3) p += 5;
    if (roll100() < p || O == 4) return 0;
    end_block = true;
  }
  if (!end_block) return 0;
  ai->block_extended = 1;
  // Keeps the fighter from blocking again at once. Dividing by the game speed stretches the pause
  // in slow motion: at speed 0.5, 10 becomes 20 ticks.
  my->no_block_until[0] = game_tick_ctr + s32(std::lround(BLOCK_HOLD_TICKS / game_speed));
  return 1;
}

f32 drone_blocking_done() {
  rvpdata_plyr* my = me();
  DroneAI* ai = my_drone_ai();
  // The old state has to be saved before it is cleared.
  my->previous_state = my->state;
  my->state = 0;
  blend_to_stance(0.1f);
  // Without this, drone_ai_check_for_normal_blocking would go on returning 0 for later attacks.
  ai->evading = 0;
  if (!(g_DroneOverrideInfo.override_bits & DRONE_OVERRIDE_NO_COUNTERS)) {
    const s32 S = ai->skill;
    const s32 p = drone_ai_counter_chance(ai);
    if (roll100() < p) {
      const s32 n = my->block_loop_words[BLOCK_WORD_IN_A_ROW];
      s32* combo = &ai->combo_request;
      s32* counter = &ai->counter_request;
      if (S < 2) {
        *counter = 1;
      } else if (S < 4) {
        // Longer runs of blocks favour a combo: with n above 4 the two rolls give 49 percent, with
        // n from 2 to 4 it is 15 percent, and otherwise a single counter is requested. Higher
        // skills use the same scheme with better odds.
        if ((roll100() < 40 && n > 4) || (roll100() < 15 && n > 1))
          *combo = 1;
        else
          *counter = 1;
      } else if (S < 6) {
        if ((roll100() < 70 && n > 3) || (roll100() < 35 && n > 1))
          *combo = 1;
        else
          *counter = 1;
      } else if (n > 5) {
        *combo = 1;
      } else if (n > 3) {
        *(roll100() < 90 ? combo : counter) = 1;
      } else if (roll100() < 55 && n > 1) {
        *combo = 1;
      } else {
        *counter = 1;
      }
    }
  }
  jump_sleep(drone_entry, 0.0f);
}

s32 drone_ai_should_roll(s32 asked) {
  rvpdata_plyr* my = me();
  // A fighter that the computer does not control gets 1 without a roll.
  if (!my || !my->computer_controlled) return 1;
  DroneAI* ai = my_drone_ai();
  s32 p = skill_value(ST_LIKELIHOOD_OF_ROLLING, ai->skill);
  if (ai->ai_state == DRONE_DEFEND || ai->ai_state == DRONE_EVADE) p += 15;
  if (asked == 1) p += 10;
  // The spread leans downward: a chance of 40 becomes 40 to 49 or 21 to 40.
  p = roll100() < 50 ? p + s32(randu0(10)) : p - s32(randu0(20));
  if (p < 0) p = 0;
  return roll100() < p ? 1 : 0;
}

// ---- The normal blocking decision ---------------------------------------------------------------

namespace {

// One of my three movesets' style tables has reversal rows.
bool any_style_has_reversals() {
  for (const moveset* m : me()->styles) {
    const style_table_row* table = m ? m->style_table.get() : nullptr;
    if (table && table->ai[CAT_REVERSAL].rows > 0) return true;
  }
  return false;
}

// The super defence's one chance for this threat: 1 when the reversal was started.
s32 super_defence(DroneAI* ai) {
  // Clearing the flag first is what limits the reversal to one chance: the caller tries it only
  // while the flag is 1, and sets it again once no threat is found.
  ai->block_started_in_reaction = 0;
  s32 L = skill_value(ST_LIKELIHOOD_FOR_SUPER_DEFENSE, ai->skill);
  if (ai->ai_state != DRONE_ATTACK) L += 5;
  if (ai->ladder_level == 0) L = 1;
  // The scaled value is cut to a whole number, so 7 at a scale of 0.5 gives 3 percent.
  const u32 chance = (g_DroneOverrideInfo.override_bits & DRONE_OVERRIDE_NO_SPECIAL_DEFENCE)
                         ? 0u
                         : u32(f32(L) * g_DroneOverrideInfo.block_scale);
  if (!(u32(roll100()) < chance)) return 0;
  const moveset* active = me()->active_moveset;
  const style_table_row* table = active ? active->style_table.get() : nullptr;
  s32 n = table ? table->ai[CAT_REVERSAL].rows : 0;
  // Lets a reversal through even when the active style has none, provided the restriction test
  // passes and another style has rows. Above skill 4 the two rolls together allow this 68 percent
  // of the time.
  if (roll100() < 20 || (ai->skill > 4 && roll100() < 60)) {
    if (fight_style_restriction_table[CAT_REVERSAL] &&
        fight_style_restriction_table[CAT_REVERSAL]() && any_style_has_reversals())
      n = 1;
  }
  if (n <= 0) return 0;
  ai->evading = 1;
  ai->block_started_in_reaction = 0;
  return start(ai, drone_ai_perform_reversal);
}

}  // namespace

s32 drone_ai_check_for_normal_blocking(DroneAI* ai) {
  rvpdata_plyr* my = me();
  rvpdata_plyr* his = him();
  if (!my || !his) return 0;
  if (ai->evading == 1) return 0;
  if (his->state == STATE_ROLL_THROW || his->state == STATE_STEP_THROW) return 0;
  // The forced call only looks for a threat. Finding none arms the reversal roll for the next one.
  if (!drone_ai_should_be_blocking(ai, 1)) {
    ai->block_started_in_reaction = 1;
    ai->reaction_kind = 0;
    return 0;
  }
  if (ai->block_started_in_reaction == 1 && super_defence(ai)) return 1;
  if (drone_ai_should_be_blocking(ai, 0) != 1) return 0;
  // One roll serves the whole choice below, so its limits are shares of the same 100.
  s32 r = roll100();
  ai->evading = 1;
  drone_ai_set_special_lockout(ai);
  if (his->state == STATE_LUNGE) {
    if (ai->distance_sq < NEAR_SQ && ai->skill > 3 && roll100() < 50)
      return start(ai, drone_ai_dodge_3d_with_counter);
    return start(ai, drone_ai_perform_block);
  }
  const s32 requirement = his->block_requirement;
  // A ducker that is already down starts no action; it leaves a duck request in its record and
  // returns 1.
  if (ai->ai_state == DRONE_DUCKER && (my->state & STATE_CROUCHING)) {
    if (requirement == 1 || requirement == 5 || requirement == 8 || requirement == 9) {
      if (roll100() >= 80) return 0;
      my->ai_duck_request = DUCK_MODE_DUCK_BLOCK;
      return 1;
    }
    if (requirement == 4) {
      if (roll100() >= 60) return 0;
      my->ai_duck_request = DUCK_MODE_STAND_BLOCK;
      return 1;
    }
    return 0;
  }
  switch (requirement) {
    case 1:
      // If neither jump is possible, r is still below 15 and the code goes on to the ordinary
      // block.
      if (r < 15 && ai->skill < 6 && !is_big_boss(my)) {
        if ((his->state & STATE_CROUCHING) && ai->distance_sq < JUMP_IN_SQ)
          return start(ai, jump_towards_opponent_with_attack);
        if (drone_ai_clearance_behind() > ROOM_TO_JUMP_BACK)
          return start(ai, jump_away_opponent_with_jexit);
      }
      // Evading shifts the balance towards dodging: above skill 1 the dodge share rises from 15 to
      // 25 percent.
      if (ai->ai_state == DRONE_EVADE) r += 10;
      return start(
          ai, r < 85 || ai->skill < 2 ? drone_ai_perform_block : drone_ai_dodge_3d_with_counter);
    case 2: return start(ai, drone_ai_dodge_3d_with_counter);
    case 6:
    case 7:
    case 8: return start(ai, drone_ai_perform_block);
    default: break;
  }
  if (ai->ai_state == DRONE_EVADE) r += 10;
  // For requirement 0 this gives 20 percent duck, 55 block and 25 dodge; while evading the shares
  // are 10, 55 and 35. Below skill 2 the dodge share becomes a block as well.
  if ((r < 20 && requirement == 0) || (r < 50 && requirement == 5))
    return start(ai, drone_ai_duck_attack);
  return start(ai,
               r < 75 || ai->skill < 2 ? drone_ai_perform_block : drone_ai_dodge_3d_with_counter);
}
