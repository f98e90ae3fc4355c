// states.cpp -- the computer opponent's choice of its next AI state: the weight tables by skill,
// difficulty and character, the weighted walk, the decision waits, the late-round hurry, and the
// rules that override what was drawn.

#include <algorithm>

#include "ai/drone/drone.h"
#include "fight/game/game_info.h"
#include "kernel/math/mtrand2.h"

namespace {

using state_weights = s32[DRONE_STATE_COUNT];

// The column is the state number and the weights are percentages that sum to 100. Here only the
// first two states can be drawn.
constexpr state_weights BEGINNER_WEIGHTS = {70, 30, 0, 0, 0, 0, 0, 0, 0};
constexpr state_weights FING_EASY_WEIGHTS = {45, 25, 30, 0, 0, 0, 0, 0, 0};
constexpr state_weights EASY_WEIGHTS = {30, 35, 35, 0, 0, 0, 0, 0, 0};
// Used for skills above 4 at the highest difficulty; the first two states have no weight at all.
constexpr state_weights MAX_WEIGHTS = {0, 0, 10, 0, 0, 40, 30, 20, 0};

}  // namespace

// clang-format off
const drone_character_weights g_likelihoodOfPCHRChangingState[DRONE_CHARACTER_WEIGHT_ROWS] = {
  { 0, {{ 5, 30, 35, 20, 0,  0,  0, 10, 0}, {0, 50, 10, 10, 0,  0, 20, 10, 0}}},
  { 1, {{10, 30, 35,  5, 0, 10,  0, 10, 0}, {0, 25, 25,  5, 0, 20,  5, 20, 0}}},
  { 2, {{10, 20, 20, 30, 0,  0, 15,  5, 0}, {0, 20,  0, 20, 0, 10, 40, 10, 0}}},
  {13, {{10, 20, 20, 30, 0,  0, 15,  5, 0}, {0, 20,  0, 20, 0, 10, 40, 10, 0}}},
  { 3, {{ 5, 30, 30, 25, 0,  0,  0, 10, 0}, {0, 40, 15, 25, 0,  0,  0, 20, 0}}},
  { 4, {{10, 20, 20, 30, 0,  0, 15,  5, 0}, {0, 20,  0, 20, 0, 10, 40, 10, 0}}},
  { 5, {{10, 30, 35,  5, 0, 10,  0, 10, 0}, {0, 25, 25,  5, 0, 20,  5, 20, 0}}},
  { 6, {{15, 20, 25,  0, 0, 30,  0, 10, 0}, {0, 20, 20,  0, 0, 50,  0, 10, 0}}},
  { 7, {{ 5, 30, 30, 25, 0,  0,  0, 10, 0}, {0, 50, 10, 10, 0,  0, 20, 10, 0}}},
  { 8, {{10, 30, 35,  5, 0, 10,  0, 10, 0}, {0, 25, 25,  5, 0, 20,  5, 20, 0}}},
  // Its second half sums to 110: walked over 0 to 99, knockdown is never drawn and berserk gets 15.
  { 9, {{ 5, 40, 30, 20, 0,  0,  0,  5, 0}, {0, 35, 20, 30, 0, 20,  0,  5, 0}}},
  {10, {{20, 60, 20,  0, 0,  0,  0,  0, 0}, {5, 50, 25,  0, 0, 20,  0,  0, 0}}},
  {11, {{10, 30, 35,  5, 0, 10,  0, 10, 0}, {0, 25, 25,  5, 0, 20,  5, 20, 0}}},
  {12, {{10, 50, 35,  0, 0,  0,  0,  5, 0}, {0, 50, 25, 20, 0,  0,  0,  5, 0}}},
  {14, {{10, 20, 20,  0, 0, 40,  0, 10, 0}, {0, 20, 20,  0, 0, 50,  0, 10, 0}}},
  {15, {{ 5, 40, 30, 25, 0,  0,  0,  0, 0}, {0, 40,  5, 25, 0,  5, 25,  0, 0}}},
  {16, {{10, 20, 20, 30, 0,  0, 15,  5, 0}, {0, 20,  0, 20, 0, 10, 40, 10, 0}}},
  {17, {{10, 20, 20, 30, 0,  0, 15,  5, 0}, {0, 20,  0, 20, 0, 10, 40, 10, 0}}},
  {18, {{10, 20, 20,  0, 0, 40,  0, 10, 0}, {0, 20, 20,  0, 0, 50,  0, 10, 0}}},
  {19, {{10, 20, 20,  0, 0, 40,  0, 10, 0}, {0, 20, 20,  0, 0, 50,  0, 10, 0}}},
  {20, {{10, 20, 20,  0, 0, 40,  0, 10, 0}, {0, 20, 20,  0, 0, 50,  0, 10, 0}}},
  {21, {{10, 20, 20,  0, 0, 40,  0, 10, 0}, {0, 20, 20,  0, 0, 50,  0, 10, 0}}},
  {22, {{10, 30, 35,  5, 0, 10,  0, 10, 0}, {0, 25, 25,  5, 0, 20,  5, 20, 0}}},
  {23, {{10, 20, 20,  0, 0, 40,  0, 10, 0}, {0, 20, 20,  0, 0, 50,  0, 10, 0}}},
  {24, {{10, 30, 35,  5, 0, 10,  0, 10, 0}, {0, 25, 25,  5, 0, 20,  5, 20, 0}}},
  {25, {{ 5, 40, 30, 20, 0,  0,  0,  5, 0}, {0, 50, 15, 30, 0,  0,  0,  5, 0}}},
  {26, {{ 5, 40, 30, 20, 0,  0,  0,  5, 0}, {0, 50, 15, 30, 0,  0,  0,  5, 0}}},
  {27, {{10, 20, 20, 30, 0,  0, 15,  5, 0}, {0, 20,  0, 20, 0, 10, 40, 10, 0}}},
  {33, {{10, 30, 35,  5, 0, 10,  0, 10, 0}, {0, 25, 25,  5, 0, 20,  5, 20, 0}}},
  {34, {{ 5, 40, 30, 25, 0,  0,  0,  0, 0}, {0, 40, 20, 25, 0,  0, 15,  0, 0}}},
  {35, {{10, 20, 20, 30, 0,  0, 15,  5, 0}, {0, 20,  0, 20, 0, 10, 40, 10, 0}}},
  {36, {{ 5, 40, 30, 20, 0,  0,  0,  5, 0}, {0, 50, 15, 30, 0,  0,  0,  5, 0}}},
  {37, {{10, 40, 15, 25, 0,  0,  0, 10, 0}, {0, 30,  5, 20, 0,  0, 25, 20, 0}}},
  {38, {{ 5, 40, 30, 25, 0,  0,  0,  0, 0}, {0, 40,  5, 25, 0,  5, 25,  0, 0}}},
  {39, {{ 5, 35, 30, 25, 0,  0,  0,  5, 0}, {0, 25, 20, 25, 0, 20,  0, 10, 0}}},
  {40, {{10, 40, 10, 30, 0, 10,  0,  0, 0}, {0, 30, 10, 10, 0, 30, 10, 10, 0}}},
  {41, {{ 5, 40, 30, 25, 0,  0,  0,  0, 0}, {0, 55, 20, 25, 0,  0,  0,  0, 0}}},
  {42, {{ 5, 30, 40, 20, 0,  0,  5,  0, 0}, {0, 50, 20, 20, 0,  0, 10,  0, 0}}},
  {43, {{ 5, 35, 30, 25, 0,  0,  0,  5, 0}, {0, 45, 25, 25, 0,  0,  0,  5, 0}}},
  {-1, {{10, 30, 30, 10, 0, 10,  0, 10, 0}, {0, 25, 30,  5, 5, 20,  5, 10, 0}}},
};
// clang-format on

namespace {

constexpr s32 HURRY_SECONDS = 10, LAST_ATTACK_SECONDS = 15;
// A lead smaller than this still counts as behind, so a nearly even fight is hurried as well.
constexpr f32 NOT_AHEAD = 0.05f;

// The character's row, the default (-1) row for a character without one.
const drone_character_weights& character_row(s32 character) {
  // The fallback takes the last row by position, so the -1 row must stay at the end when
  // characters are added.
  for (const drone_character_weights& row : g_likelihoodOfPCHRChangingState)
    if (row.character == character) return row;
  return g_likelihoodOfPCHRChangingState[DRONE_CHARACTER_WEIGHT_ROWS - 1];
}

}  // namespace

// The tests run in order of precedence: ladder level 0 gets the beginner weights even at the
// highest difficulty. Otherwise skill 0 and skills 1 to 2 have fixed rows, and from 3 up the
// character's row is used unless MAX_WEIGHTS applies. The result points to constant tables and is
// not to be freed.
const s32* drone_ai_state_weights(const DroneAI* ai) {
  const s32 skill = ai->skill;
  if (ai->ladder_level == 0) return BEGINNER_WEIGHTS;
  if (skill == 0) return FING_EASY_WEIGHTS;
  if (skill < 3) return EASY_WEIGHTS;
  if (skill > 4 && ai->option_difficulty == 4) return MAX_WEIGHTS;
  const drone_character_weights& row = character_row(ai->fighter ? ai->fighter->character : -1);
  // Skills 3 to 5 use the first half of the row and skills from 6 up the second.
  return row.weights[skill < 6 ? 0 : 1];
}

// Returns the current state until its decision tick is reached, then draws a new one by weight and
// sets the next tick. It does not store the state; the caller does.
s32 drone_ai_fetch_next_AIState(DroneAI* ai) {
  const u32 now = u32(rv_exec_tick());
  const s32 skill = ai->skill, state = ai->ai_state;
  const bool behind = ai->life_lead < NOT_AHEAD;
  // Cuts the wait short in the last seconds. Setting the tick to now is enough because the test
  // below lets an equal tick through. While the fight stays close, a quiet state is thus redrawn
  // on every call.
  if (ai->round_seconds_left < HURRY_SECONDS && behind &&
      (state == DRONE_PASSIVE || state == DRONE_EVADE || state == DRONE_DEFEND) && skill > 2)
    ai->next_decision_tick = now;
  if (ai->next_decision_tick > now) return state;

  const s32* weights = drone_ai_state_weights(ai);
  const s32 roll = s32(randu0(100));
  s32 next = -1;
  // Takes the first state whose running sum exceeds the roll. With the weights 30, 35, 35 a roll
  // of 50 passes 30 and stops at 65, giving state 1. A state of weight 0 does not raise the sum
  // and so cannot be drawn.
  for (s32 s = 0, sum = 0; s < DRONE_STATE_COUNT; ++s) {
    sum += weights[s];
    if (sum > roll) {
      next = s;
      break;
    }
  }
  // Reached when the weights sum to no more than the roll. The state is kept and no new wait is
  // set, so the next call draws again.
  if (next < 0) return state;

  // The base is 120, 180 or 240 ticks. A passive spell is shortened by up to 59 for skills above
  // 2, while the attacking states are lengthened.
  s32 wait = 120 + 60 * s32(randu0(3));
  if (next == DRONE_PASSIVE && skill > 2) wait -= s32(randu0(60));
  if (next == DRONE_KNOCKDOWN) wait += 60 + s32(randu0(60));
  if (next == DRONE_ATTACK || next == DRONE_DODGE_ATTACK || next == DRONE_BERSERK) {
    wait += 60 + s32(randu0(60));
    // Strong opponents press on longer by 30 or 90 ticks: a base of 180 with 75 added and the
    // larger bonus makes 345.
    if (skill > 5) wait += 30 + 60 * s32(randu0(2));
  }
  // Set for the state that was drawn. If a rule below replaces that state, the attack keeps this
  // wait.
  ai->next_decision_tick = now + u32(std::max(wait, 60));

  // In the last seconds of a fight he is not winning, an opponent above skill 2 turns any other
  // draw into an attack; the states listed here are left as drawn.
  if (ai->round_seconds_left < LAST_ATTACK_SECONDS && next != DRONE_ATTACK &&
      next != DRONE_BERSERK && next != DRONE_KNOCKDOWN && next != DRONE_DODGE_ATTACK && behind &&
      skill > 2)
    next = DRONE_ATTACK;
  // Comes last so that the demo does not show him standing idle or on the defensive, whatever the
  // time and the score.
  if (get_game_state() == GAME_STATE_ATTRACT && (next == DRONE_PASSIVE || next == DRONE_DEFEND))
    next = DRONE_ATTACK;
  return next;
}

void drone_ai_check_next_AIState(DroneAI* ai) { ai->ai_state = drone_ai_fetch_next_AIState(ai); }

// Forces the state after the draw. The rules run from weakest to strongest and a later one
// replaces an earlier one.
void drone_ai_override_state(DroneAI* ai) {
  // A state out of range would index past the weight tables' states, so the record is set up
  // afresh first, and the rules below then work on the new values.
  if (ai->ai_state >= DRONE_STATE_COUNT || ai->ai_state < 0) drone_ai_initialize(ai);
  // On ladder level 4 the drawn state is replaced each time, except on the two easiest options and
  // in board game fights.
  if (ai->option_difficulty > 1 && ai->ladder_level == 4 &&
      rv_mode_of_play() != MODE_OF_PLAY_BOARD_GAME_FIGHT)
    ai->ai_state = DRONE_DUCKER;
  // Must follow the ladder rule, because it also turns the ducker state that rule sets into an
  // attack.
  if (get_game_state() == GAME_STATE_ATTRACT &&
      (ai->ai_state == DRONE_PASSIVE || ai->ai_state == DRONE_DUCKER))
    ai->ai_state = DRONE_ATTACK;
  // Last, so the boss keeps his own state even in the demo.
  if (ai->fighter && is_big_boss(ai->fighter)) ai->ai_state = DRONE_MASS_ATTACK;
}
