// skill.cpp -- the computer opponent's skill level: the tables it indexes, its working out from the
// match and the players, its refresh, and the difficulty calculators of blocking, the block's
// fake-out, the combo breaker and the boss fight.

#include <algorithm>

#include "ai/drone/drone.h"
#include "audio/game/game_sound.h"
#include "combat/states/states.h"
#include "fight/game/game_info.h"
#include "frontend/client/client.h"
#include "kernel/math/mtrand2.h"
#include "scene/obj/rv_obj.h"

// clang-format off
const s32 g_skill_tables[SKILL_TABLE_COUNT][SKILL_LEVELS] = {
  /* ST_LIKELIHOOD_FOR_COMBO_BREAKER */            {  1,   1,   2,   4,   7,   7,  10,  10,  15},
  /* ST_LIKELIHOOD_FOR_COMBO_BREAKOUT */           {  0,   0,   0,  10,  20,  30,  40,  50,  60},
  /* ST_MIN_BLOCK_HELD_TIME */                     {300, 300, 240, 180, 120, 120,  60,  60,  50},
  /* ST_LIKELIHOOD_TO_THROW */                     { 15,  15,  20,  25,  28,  33,  38,  40,  45},
  /* ST_MIN_EXTREME_BLOCK_HELD_TIME */             {300, 300, 240, 180, 180, 180, 120, 120,  90},
  /* ST_LIKELIHOOD_TO_AGGRESSIVE_THROW */          {  5,   5,  10,  10,  20,  20,  25,  30,  35},
  /* ST_MIN_DECISION_BASE_WAIT_TIME */             {  4,   3,   2,   2,   2,   2,   1,   1,   1},
  /* ST_RANDOM_DECISION_BASE_WAIT_TIME */          {  4,   3,   2,   2,   2,   2,   2,   1,   1},
  /* ST_LIKELIHOOD_OF_BLOCK_COUNTER */             {  5,  10,  30,  40,  65,  65,  75,  90,  90},
  /* ST_MIN_TIME_IN_BLOCK */                       { 15,  15,  15,  10,   5,   5,   3,   1,   1},
  /* ST_BLOCK_FAKE_OUT_PERCENTAGE */               { 75,  75,  65,  60,  60,  45,  35,  25,  15},
  /* ST_LIKELIHOOD_OF_ROLLING */                   { 60,  60,  60,  60,  60,  70,  80,  90, 100},
  /* ST_LIKELIHOOD_FOR_SUPER_DEFENSE */            {  5,   5,  10,  10,  13,  13,  13,  15,  17},
  /* ST_LIKELIHOOD_FOR_SUPER_MOVE_BLOCKING */      { 30,  40,  60,  70,  70,  70,  80,  85,  85},
  /* ST_LIKELIHOOD_OF_REACT_ATTACK */              {  1,   2,   5,   8,  10,  12,  15,  20,  25},
  /* ST_MAXIMUM_NUM_BLOCKS_IN_A_ROW */             {  2,   2,   3,   3,   3,   3,   4,   4,   5},
  /* ST_BIG_BOSS_BLOCK_ADJUSTER */                 {  5,   5,   5,   5,   5,   5,  10,  10,  15},
  /* ST_LIKELIHOOD_OF_BLOCKING */                  {  1,   2,   7,  12,  14,  15,  18,  28,  32},
  /* ST_LIKELIHOOD_OF_BLOCKING_IN_REACTION */      { 15,  20,  25,  35,  55,  60,  65,  80,  90},
  /* ST_LIKELIHOOD_OF_DUCK_COUNTER */              {  1,   2,   5,   6,  10,  12,  14,  15,  20},
  /* ST_LIKELIHOOD_OF_MIN_OPP_DUCKING_IN_TICKS */  {120, 120,  80,  60,  30,  30,  30,  30,  20},
  /* ST_LIKELIHOOD_OF_MAX_OPP_DUCKING_IN_TICKS */  {240, 240, 120, 120, 120, 100,  80,  80,  70},
  /* ST_LIKELIHOOD_OF_ATTACKING */                 {  7,  14,  36,  44,  50,  62,  70,  79,  88},
  /* ST_LIKELIHOOD_OF_COMBO_ATTACKING */           {  0,   0,   0,   3,   5,   7,  11,  20,  30},
  /* ST_LIKELIHOOD_OF_POP_UP_ATTACKING */          {  0,   0,   1,   2,   3,   4,   4,   5,   5},
  /* ST_LIKELIHOOD_OF_SPECIAL_ATTACKING */         {  3,   4,   4,   5,   6,   7,   7,   8,   8},
  /* ST_LIKELIHOOD_OF_EVADE_ATTACKING */           { 50,  50, 100, 150, 150, 150, 175, 225, 300},
  /* ST_LIKELIHOOD_OF_NOT_FACING_ATTACKING */      {  0,  15,  30,  40,  60,  60,  75,  75,  80},
  /* ST_MIN_BLOCK_HI_HELD_TIME */                  {300, 300, 240, 180, 120, 120,  60,  50,  40},
  /* ST_BLOCK_COUNTER_ADJUSTOR */                  {  0, -40, -25,  15,   0, -15,   5,   0,   0},
  /* ST_BASE_SPECIAL_MOVE_WAIT */                  {  8,   7,   6,   5,   4,   3,   4,   4,   4},
  /* ST_RAND_SPECIAL_MOVE_WAIT */                  {  6,   5,   4,   4,   3,   3,   3,   2,   2},
  /* ST_LIKELIHOOD_OF_IN_AIR_ATTACK */             {  5,  10,  20,  40,  50,  60,  70,  80,  95},
  /* ST_LIKELIHOOD_OF_PASSIVE_SWITCH */            { 90,  80,  70,  60,  50,  40,  30,  20,  10},
};
// clang-format on

s32 skill_value(skill_table table, s32 index) {
  // The index is clamped, so a level above the top reads the last column and a negative one the
  // first. The table number is not checked.
  return g_skill_tables[table][std::clamp(index, 0, SKILL_LEVELS - 1)];
}

namespace {

constexpr s32 TOP_SKILL = 8;
// Bounds on life_lead; both are compared strictly, so a lead of exactly 0.45 does not count as far
// ahead.
constexpr f32 FAR_AHEAD = 0.45f, FAR_BEHIND = -0.45f;
// The opponent state that raises both blocking likelihoods.
constexpr s32 HIS_STATE_BLOCK_ALERT = 0x1219;
// The character number by which the boss's AI record is found among the two players.
constexpr s32 BOSS_CHARACTER = 29;
constexpr s32 BOSS_WINDOW_TICKS = 240;
constexpr s32 BOSS_STAGES_WITH_WINDOW_END = 5;
constexpr s32 SND_BOSS_STAGE = 207;

bool attract_demo() { return get_game_state() == GAME_STATE_ATTRACT; }

const rvpdata_plyr* opponent_of(const DroneAI* ai) {
  return ai->fighter ? ai->fighter->his_pdata : nullptr;
}

s32 his_state(const DroneAI* ai) {
  const rvpdata_plyr* him = opponent_of(ai);
  // Without an opponent the state reads as 0, which cannot match HIS_STATE_BLOCK_ALERT.
  return him ? him->state : 0;
}

bool his_object_hidden(const DroneAI* ai) {
  const rvobj* obj = ai->fighter ? ai->fighter->his_obj : nullptr;
  return obj && (obj->frame_flags & RVOBJ_HIDDEN);
}

bool is_boss(const DroneAI* ai) { return ai->fighter && is_big_boss(ai->fighter); }

// The opponent's consecutive match wins; 0 without an opponent.
s32 his_win_streak(const DroneAI* ai) {
  const rvpdata_plyr* him = opponent_of(ai);
  return him && him->plyr_info ? him->plyr_info->wins_in_a_row : 0;
}

// A likelihood scaled by the override and handed out as unsigned: a negative one is none (its
// conversion would otherwise wrap into a certainty).
u32 scaled_likelihood(s32 p) {
  // The fraction is cut off: a likelihood of 7 at a scale of 0.5 gives 3.
  return u32(std::max(0.0f, f32(p) * g_DroneOverrideInfo.block_scale));
}

// The skill lowered after the human's continues after losses (n of them in a row).
s32 after_losing_streak(s32 level, s32 n) {
  // The weakest levels forgive one loss and drop to 0 from the second on.
  if (level <= 2) return n > 1 ? 0 : level;
  if (level <= 5) {
    // The tests run from the longest streak down, so the first match is the strongest cut. Level 5
    // goes to 4 after one loss, 3 after three, 1 after five and 0 after nine. The subtractions
    // cannot go below 1, as the level is at least 3 here.
    if (n > 8) return 0;
    if (n > 4) return 1;
    if (n > 2) return level - 2;
    if (n > 0) return level - 1;
    return level;
  }
  // Levels from 6 up fall more slowly and never to 0: level 8 gives 6 after two losses, 5 after
  // four, 4 after six and 1 after nine.
  if (n > 8) return 1;
  if (n > 5) return level - 4;
  if (n > 3) return level - 3;
  if (n > 1) return level - 2;
  return level;
}

// The record a fighter record belongs to by its player (0: player 1's, 1: player 2's); -1 for
// a record of neither player.
s32 player_of(const rvpdata_plyr* fighter) {
  if (!fighter) return -1;
  for (s32 n = 0; n < 2; ++n)
    if (g_game_info.players[n].pdata.get() == fighter) return n;
  return -1;
}

// Any number but 0 gives the second record, so the -1 of player_of must be ruled out first.
DroneAI& record_of_player(s32 n) { return n == 0 ? g_DroneAI1 : g_DroneAI2; }

}  // namespace

// ---- The skill level ----------------------------------------------------------------------------

s32 handicap_get_current_difficulty(DroneAI* ai) {
  // Adds up a score in which each ten points make one skill level. Ladder level 3 at difficulty 2
  // starts at 35, loses 10 for the difficulty and 10 for round one, and ends at 15, which is level
  // 1. An opponent with two wins in a row adds 10 and makes it level 2.
  const s32 L = ai->ladder_level, O = ai->option_difficulty;
  const u32 roll = randu0(100);
  s32 t = std::min((L + 4) * 5, 90);
  // Added after the cap of 90, so high ladder levels can start from 100.
  if (L > 5) t += 10;
  switch (O) {
    case 0: t -= 25; break;
    case 1: t -= 20; break;
    case 2:
      if (L < 5) t -= 10;
      break;
    case 3: t += 20; break;
    case 4: t += 50; break;
    default: break;
  }
  if (ai->round_number == 1)
    t -= 10;
  else if (ai->round_number == 3 && L > 2)
    t += 10;
  if (ai->life_lead < FAR_BEHIND) t += 5 * O + 5;
  // A large lead costs 10 points and caps the score at 40. The order matters: the random bonus,
  // the strong-opponent bonus and the win streak below may still lift it past that cap.
  if (ai->life_lead > FAR_AHEAD) t = std::min(t - 10, 40);
  if (roll < 10) t += 10;
  // From difficulty 3 up the score is at least 40, that is level 4, before the cut for losses in a
  // row.
  if (O > 2) t = std::max(t, 40);
  if (ai->strong_opponent && t < 70) t += 10;
  const s32 streak = his_win_streak(ai);
  if (streak >= 4)
    t += 20;
  else if (streak == 3)
    t += 15;
  else if (streak == 2)
    t += 10;

  // Negative scores are raised to 0 before the division, so the level stays within 0 to 8.
  s32 level = std::min(std::max(t, 0) / 10, TOP_SKILL);
  if (O == 0) level = std::min(level, 4);
  if (O == 1) level = std::min(level, 5);
  // The cut for losses is made last, on the level and not on the score, so no bonus can undo it.
  // At difficulty 4 it is skipped altogether.
  if (O < 4 && level != 0) level = after_losing_streak(level, ai->losses_in_a_row);
  // The returned level is not affected. L was read at the top, so the new ladder level counts from
  // the next calculation on.
  if (attract_demo()) ai->skill = ai->ladder_level = TOP_SKILL;
  return level;
}

void drone_ai_refresh_skill(DroneAI* ai) {
  const u32 now = u32(rv_exec_tick());
  // The subtraction is unsigned and therefore holds when the tick counter wraps. More than 60
  // ticks must have passed, so calling this every frame is cheap and does not reroll the skill
  // each time.
  if (now - ai->skill_refresh_tick <= 60) return;
  ai->skill_refresh_tick = now;
  ai->skill = handicap_get_current_difficulty(ai);
  // Needed although the calculation also sets the top skill, because the assignment just above
  // overwrites it with the returned level.
  if (attract_demo()) ai->skill = TOP_SKILL;
  if (rv_mode_of_play() == MODE_OF_PLAY_BOARD_GAME_FIGHT) {
    const s32 player = ai == &g_DroneAI1 ? 0 : 1;
    // In a board game fight this replaces the skill worked out above; the clamp keeps the
    // service's answer within the table's columns.
    ai->skill = std::clamp(SERVICE(ai_services, rv_chess_get_current_difficulty_for_ai)(player), 0,
                           TOP_SKILL);
    const s32 option = get_game_option(GAME_OPTION_BOARDGAME_DIFFICULTY);
    ai->option_difficulty = option;
    // The ladder level has to be made up from the option here: options 0 and 1 give 2, option 2
    // gives 4, option 3 gives 6 and anything higher 8.
    ai->ladder_level = option < 2 ? 2 : option == 2 ? 4 : option == 3 ? 6 : 8;
  }
}

// ---- Blocking -----------------------------------------------------------------------------------

u32 handicap_calc_likelihood_of_blocking(DroneAI* ai) {
  // Starts from the skill table and applies adjustments in a fixed order. Some steps replace the
  // value instead of adding to it, so moving one changes the result.
  const s32 L = ai->ladder_level, O = ai->option_difficulty, skill = ai->skill;
  s32 p = skill_value(ST_LIKELIHOOD_OF_BLOCKING, skill);
  if (ai->ai_state == DRONE_ATTACK) p -= 5;
  if (ai->ai_state == DRONE_DEFEND) {
    p += 20;
    // Leaves a weak defender a net gain of 5 instead of 20.
    if (skill < 2) p -= 15;
  }
  if (ai->ai_state == DRONE_EVADE) p += 10;
  if (is_boss(ai)) {
    // In the active phase the table's adjuster less 5 is added: nothing at skill 0 and 10 at skill
    // 8. In the passive phase the boss blocks less, though he loses only 5 points at difficulty 4.
    if (ai->passive_phase == 0)
      p = std::max(0, p + skill_value(ST_BIG_BOSS_BLOCK_ADJUSTER, skill) - 5);
    else
      p = std::max(0, p - (O == 4 ? 5 : 12));
  }
  // A jitter of up to 4 points either way.
  if (randu0(100) < 50)
    p += randu0(5);
  else
    p -= randu0(5);
  p = std::max(p, 0);
  // Clears what has been gathered so far, but not for good: the difficulty, the alert state and
  // the boss steps below still add to it.
  if (L == 0 && skill < 3) p = 0;
  if (O == 3) p += 2;
  if (O == 4) p += 8;
  if (attract_demo()) p -= 6;
  // Low on the ladder the gain grows with each level: at ladder level 2 and difficulty 3 it is 5 *
  // 3 = 15. Higher up, a skilled opponent gets 90 whatever came before.
  if (his_state(ai) == HIS_STATE_BLOCK_ALERT) {
    if (O == 0)
      p += 1;
    else if (L < 3)
      p += (O > 2 ? 5 : 2) * (L + 1);
    else if (skill < 4)
      p += 25;
    else
      p = 90;
  }
  if (is_boss(ai) && ai->my_life < 0.35f) p += 3;
  const rvpdata_plyr* him = opponent_of(ai);
  if (ai->fighter && (ai->fighter->state & STATE_CROUCHING) && ai->ai_state == DRONE_DUCKER &&
      him && him->block_requirement == 1)
    p += 3;
  // Comes after the alert step, so even its 90 is halved to 45 when the opponent's object is
  // hidden. At difficulty 4 only 8 points are lost; the result may be negative, which
  // scaled_likelihood turns into 0.
  if (his_object_hidden(ai)) p = O == 4 ? p - 8 : p / 2;
  return scaled_likelihood(p);
}

// The same scheme as the plain likelihood with a higher table and smaller state adjustments, but
// without the boss, crouch and difficulty bonuses.
u32 handicap_calc_likelihood_of_blocking_in_reaction(DroneAI* ai) {
  const s32 L = ai->ladder_level, O = ai->option_difficulty, skill = ai->skill;
  s32 p = skill_value(ST_LIKELIHOOD_OF_BLOCKING_IN_REACTION, skill);
  if (ai->ai_state == DRONE_ATTACK) p -= 2;
  if (ai->ai_state == DRONE_DEFEND) p += 6;
  if (ai->ai_state == DRONE_EVADE) p += 3;
  if (randu0(100) < 50)
    p += randu0(3);
  else
    p -= randu0(3);
  p = std::max(p, 0);
  // The weakest opponent keeps a small chance to react here, where the plain likelihood is cleared
  // to 0.
  if (L == 0 && skill < 3) p = 5;
  if (attract_demo()) {
    // In the attract demo the alert state is not looked at at all.
    p += 5;
  } else if (his_state(ai) == HIS_STATE_BLOCK_ALERT) {
    if (O == 0)
      p = 2;
    else if (L < 3)
      p += (O > 2 ? 5 : 2) * (L + 1);
    else if (skill < 4)
      p += 35;
    else
      p += 55;
  }
  if (his_object_hidden(ai)) p = O == 4 ? p - 8 : p / 2;
  return scaled_likelihood(p);
}

// Builds a number of ticks from the table, random extras and the AI state. At skill 4, difficulty
// 3 and a roll of 30 that is 5 + 8 + up to 3; with 2 drawn, 15 is scaled to 11, and the boss would
// get 23.
s32 handicap_calc_min_time_in_block(DroneAI* ai) {
  const s32 L = ai->ladder_level, O = ai->option_difficulty;
  s32 m = skill_value(ST_MIN_TIME_IN_BLOCK, ai->skill);
  const u32 roll = randu0(100);
  if (O == 0) {
    // A third of the time the easiest opponent holds his block 30 to 49 ticks longer; the branches
    // below do the same more rarely and with shorter times.
    if (randu0(100) < 33) m += 30 + randu0(20);
  } else if (O == 1) {
    if (randu0(100) < 20) m += 25 + randu0(15);
  } else if ((L < 4 && O == 2) || L < 2) {
    if (randu0(100) < 10) m += 20 + randu0(10);
  }
  if (ai->ai_state == DRONE_DEFEND || ai->ai_state == DRONE_EVADE) m += 5 + randu0(3);
  if (roll < 25) {
    m += 4 + randu0(8);
  } else if (roll < 50) {
    // The floor of 12 matters for high skills, whose table value is as low as 1.
    m = std::max(m + 8 + randu0(4), 12);
  }
  // Scales everything gathered so far. The boss's 12 ticks are added afterwards and so count in
  // full.
  if (O > 2) m = s32(0.75f * f32(m));
  if (is_boss(ai)) m += 12;
  return std::max(m, 0);
}

s32 drone_ai_get_min_time_in_block() { return handicap_calc_min_time_in_block(my_drone_ai()); }

s32 drone_ai_check_block_fakeout() {
  DroneAI* ai = my_drone_ai();
  const s32 O = ai->option_difficulty, n = plyr_pdata ? plyr_pdata->block_tally : 0;
  s32 p = skill_value(ST_BLOCK_FAKE_OUT_PERCENTAGE, ai->skill);
  // Below four blocks the table is not used: the chance is 20 at difficulty 0, 5 for the weakest
  // skills elsewhere and otherwise none.
  if (n < 4) {
    p = O == 0 ? 20 : ai->skill < 2 ? 5 : 0;
  } else {
    // Tallies of 4 to 6 bring no bonus, 7 and 8 bring 15, and 9 or more bring 25. At skill 4 a
    // tally of 9 gives 60 + 25 = 85, and 95 while defending.
    if (n > 8)
      p += 25;
    else if (n >= 7)
      p += 15;
    if (ai->ai_state == DRONE_DEFEND) p += 10;
    if (randu0(100) < 50) p += randu0(10);
    // Discards everything added above, leaving a flat 5 at the highest difficulty.
    if (O == 4) p = 5;
    if (O == 3) p -= 10;
    p = std::max(p, 0);
  }
  // The roll runs from 0 to 99, so 0 never succeeds and 100 or more always does.
  return s32(randu0(100)) < p ? 1 : 0;
}

// ---- The combo breaker --------------------------------------------------------------------------

s32 handicap_likelihood_for_combo_breaker(DroneAI* ai) {
  const s32 L = ai->ladder_level, O = ai->option_difficulty;
  // These early returns bypass the table and each later adjustment, so their order sets which rule
  // wins: the demo and the easy options come before the board game.
  if (attract_demo() || O < 2) return 1;
  if (rv_mode_of_play() == MODE_OF_PLAY_BOARD_GAME_FIGHT) return O == 2 ? 20 : O == 3 ? 35 : 50;
  if (L == 0) return 0;
  if (O == 2 && L < 3) return 2;
  s32 p = skill_value(ST_LIKELIHOOD_FOR_COMBO_BREAKER, ai->skill);
  // The two halvings combine and cut off fractions: 15 becomes 7 and then 3. The fixed bonuses
  // come after them and are not halved.
  if (ai->life_lead > FAR_AHEAD) p /= 2;
  if (ai->round_seconds_left > 30) p /= 2;
  if (ai->ai_state == DRONE_DEFEND) p += 3;
  if (ai->strong_opponent || ai->style_switching_opponent) p += 20;
  if (his_object_hidden(ai)) p += 10;
  // Last, so that nothing raises it again: the first round never spends the last breaker.
  if (ai->round_number == 1 && ai->fighter && ai->fighter->combo_breakers_left == 1) p = 0;
  return p;
}

s32 drone_ai_check_combo_breaker() {
  return s32(randu0(100)) < handicap_likelihood_for_combo_breaker(my_drone_ai()) ? 1 : 0;
}

// ---- The boss -----------------------------------------------------------------------------------

void drone_ai_increase_big_boss_stage(rvpdata_plyr* fighter) {
  const rvpdata_plyr* second = g_game_info.players[1].pdata.get();
  // The record is chosen by where the boss character sits, not by the fighter passed in, who only
  // decides whom the strike hits.
  DroneAI* ai = second && second->character == BOSS_CHARACTER ? &g_DroneAI2 : &g_DroneAI1;
  ai->boss_stage += 1;
  // Past the fifth stage the window stays open for the rest of the fight.
  ai->boss_window_end_tick = ai->boss_stage > BOSS_STAGES_WITH_WINDOW_END
                                 ? BOSS_WINDOW_NO_END
                                 : u32(game_tick_ctr) + BOSS_WINDOW_TICKS;
  // The stage and its window have already advanced by now; without a known fighter or a target
  // only the sound and the strike are left out.
  const s32 player = player_of(fighter);
  if (player < 0) return;
  // The exclusive or turns 0 into 1 and 1 into 0, giving the other player.
  rvpdata_plyr* target = g_game_info.players[player ^ 1].pdata.get();
  if (!target) return;
  snd_req(SND_BOSS_STAGE);
  SERVICE(ai_services, boss_stage_strike)(target);
}

f32 drone_ai_get_big_boss_damage_scale(rvpdata_plyr* fighter) {
  const s32 player = player_of(fighter);
  // The test of player must come first: player_of returns -1 for a null fighter, which keeps the
  // next test from dereferencing it.
  if (player < 0 || fighter->computer_controlled != 1) return 1.0f;
  const DroneAI& ai = record_of_player(player);
  const s32 O = ai.option_difficulty;
  // While the window is open, its last tick included, the scale is higher: 0.55 against 0.25 at
  // difficulty 4. BOSS_WINDOW_NO_END has to compare as later than any tick for the last stages to
  // stay open.
  if (ai.boss_window_end_tick >= u32(game_tick_ctr)) return O < 3 ? 0.75f : O == 3 ? 0.65f : 0.55f;
  return O < 3 ? 0.42f : O == 3 ? 0.32f : 0.25f;
}

// Switches the boss between an active phase (0) and a passive one (1). may_react always gets the
// opposite of passive_phase and must be changed along with it.
s32 drone_ai_should_passive_state_switch(DroneAI* ai) {
  // The timer counts calls and not ticks. Once it is below 0 and no new phase is chosen it stays
  // there, so the rolls below are repeated on every call.
  ai->phase_timer -= 1;
  if (ai->phase_timer >= 0) return 0;
  // A passive phase always ends when its timer runs out; the active one after it lasts at least
  // 180 calls, with up to 60 more in steps of 15.
  if (ai->passive_phase == 1) {
    ai->passive_phase = 0;
    ai->phase_timer = 180 + 15 * randu0(5);
    ai->may_react = 1;
    return 1;
  }
  // Far ahead, a phase is chosen anew by a roll that favours passivity at low skill. The result is
  // 1 even if the roll keeps him active.
  if (ai->life_lead > FAR_AHEAD) {
    const bool passive = s32(randu0(100)) < skill_value(ST_LIKELIHOOD_OF_PASSIVE_SWITCH, ai->skill);
    ai->phase_timer = 120 + 15 * randu0(5);
    ai->passive_phase = passive ? 1 : 0;
    ai->may_react = passive ? 0 : 1;
    return 1;
  }
  if (ai->skill < 7) {
    // Unless he is well behind with half his life or less, a passive spell starts on 4 calls in
    // 100. In that worse position it takes a skill below 5, comes on 3 in 100 and has a slightly
    // shorter range.
    if (ai->life_lead > -0.3f || ai->my_life > 0.5f) {
      if (randu0(100) < 4) {
        ai->phase_timer = 80 + 15 * randu0(5);
        ai->passive_phase = 1;
        ai->may_react = 0;
      }
    } else if (ai->skill < 5 && randu0(100) < 3) {
      ai->phase_timer = 80 + 10 * randu0(5);
      ai->passive_phase = 1;
      ai->may_react = 0;
    }
  }
  return 0;
}
