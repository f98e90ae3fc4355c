// movement.cpp -- the computer opponent's movement choosers: when a state handler has not
// attacked, its state's chooser decides where the fighter goes (closer, away, round him, a jump)
// by the distance band, with fixed chances at each step; the first step whose chance comes up
// starts a movement action and answers 1, else the fighter keeps standing (0).

#include "ai/watcher/watcher.h"
#include "combat/states/states.h"
#include "combat/stance/stance.h"
#include "kernel/math/mtrand2.h"

namespace {

// Squared distances of the bands.
constexpr f32 FAR_SQ = 28.451557159423828f;         // 5.334
constexpr f32 LONG_SQ = 14.6f;                      // 3.821
constexpr f32 MIDDLE_SQ = 5.2257962226867676f;      // 2.286
constexpr f32 DUCKER_FAR_SQ = 16.218692779541016f;  // 4.0272
constexpr f32 DUCKER_NEAR_SQ = 5.7290210723876953f;
constexpr f32 NEAR_SQ = 2.8103172779083252f;  // 1.6764
constexpr s32 STATE_KNOCKED_DOWN = 0x400;
// Game ticks spent ducking, both compared with a strict greater-than: standing up becomes possible
// at 21 ticks and no longer needs a lucky draw at 121.
constexpr u32 DUCK_LONGEST = 120, DUCK_SHORTEST = 20;

// Comes up when a draw below n lands on 0, about once in n calls. Each call draws afresh, and a
// later step in a chooser is reached only when the earlier ones failed, so moving a step changes
// the odds of those after it.
bool one_in(u32 n) { return randu0(n) == 0; }
bool chance(u32 percent) { return randu0(100) < percent; }
bool room_behind() { return drone_ai_clearance_behind() > DRONE_ROOM_BEHIND; }
bool has_long_range_specials() { return drone_ai_character_row_count(AI_CAT_LONG_RANGE) > 0; }
// A novice (ladder 0, skill below 3) never steps round his opponent.
bool novice(const DroneAI* ai) { return ai->ladder_level == 0 && ai->skill < 3; }
// Answers 0 when the fighter or his opponent is missing, so the bit tests made on the result
// simply fail.
s32 his_state(const DroneAI* ai) {
  return ai->fighter && ai->fighter->his_pdata ? ai->fighter->his_pdata->state : 0;
}

s32 start(DroneAI* ai, rvproc_entry* action) { return drone_ai_start_action(ai, action); }

// Far off, the next state decision waits while the fighter moves.
void delay(DroneAI* ai) {
  // The wait is added on each call, even if the chooser then starts nothing. Beyond LONG_SQ it is
  // 5 plus a draw below 25, so 5 to 29 ticks; from there down to close range it is 0 to 2, and
  // nearer still the decision tick is left alone.
  if (ai->distance_sq > LONG_SQ)
    ai->next_decision_tick += 5 + randu0(25);
  else if (ai->distance_sq > DRONE_CLOSE_RANGE_SQ)
    ai->next_decision_tick += randu0(3);
}

// The aggressive chooser's tail: a side-step round a knocked-down opponent now and then.
s32 aggressive_tail(DroneAI* ai) {
  if (novice(ai)) return 0;
  if ((his_state(ai) & STATE_KNOCKED_DOWN) && one_in(60))
    return start(ai, side_step_to_center_with_jexit);
  return 0;
}

s32 jump_in(DroneAI* ai) { return start(ai, jump_towards_opponent_with_jexit); }

}  // namespace

s32 drone_ai_check_for_aggressive_movement(DroneAI* ai) {
  // The flag is read before it is cleared because it serves one call only: it turns a chooser that
  // might have stood still into one that closes in.
  const bool approach = ai->no_move_found != 0;
  ai->no_move_found = 0;
  const f32 d = ai->distance_sq;
  if (d > FAR_SQ) {
    delay(ai);
    if (has_long_range_specials() && one_in(10)) return start(ai, catch_opponent);
    // Below skill 6 this is 1/25 plus 1/100 of the remaining 24/25, about 5 percent; from skill 6
    // on only the 1 percent draw counts.
    if ((one_in(25) && ai->skill < 6) || one_in(100)) return jump_in(ai);
    if (one_in(30)) return start(ai, step_forward_with_jexit);
    if (one_in(30)) {
      ai->counter_request = 1;
      return start(ai, walk_forward_attackdist_with_jexit);
    }
    // Comes after the random steps, so a pending approach can still turn into a jump or a step.
    // The counter request is made only on the random walk above, not here.
    if (approach) return start(ai, walk_forward_attackdist_with_jexit);
    return aggressive_tail(ai);
  }
  if (d > MIDDLE_SQ) {
    delay(ai);
    if (one_in(30)) return start(ai, step_forward_with_jexit);
    if (one_in(30)) return start(ai, walk_forward_attackdist_with_jexit);
    // In this band a pending approach becomes a side-step instead of a walk, and a novice stands
    // still in its place.
    if (one_in(60) || approach) return novice(ai) ? 0 : start(ai, side_step_to_center_with_jexit);
    return aggressive_tail(ai);
  }
  // Room is tested first, so with a wall close behind the fighter never backs off here. A pending
  // approach has no effect this near, though its flag has already been cleared.
  if (room_behind() && one_in(22)) {
    if (ai->skill > 5 && chance(50)) {
      ai->counter_request = 1;
      return start(ai, dash_back_with_jexit);
    }
    return start(ai, step_backward_with_jexit);
  }
  return aggressive_tail(ai);
}

s32 drone_ai_check_for_big_boss_aggressive_movement(DroneAI* ai) {
  ai->no_move_found = 0;
  const f32 d = ai->distance_sq;
  if (d > LONG_SQ) {
    if (one_in(6)) {
      // An attack check that answers 0 does not end the chooser: control drops to the knocked-down
      // test at the bottom. The walk is drawn only when the one-in-six draw fails, so its share is
      // 5/6 of 1/8, about 10 percent.
      if (drone_ai_check_attack(ai, 1, 0)) return 1;
    } else if (one_in(8)) {
      return start(ai, walk_forward_attackdist_with_jexit);
    }
  } else if (d > DRONE_CLOSE_RANGE_SQ) {
    if (one_in(4)) {
      if (drone_ai_check_attack(ai, 1, 0)) return 1;
    } else {
      if (one_in(50)) return start(ai, step_forward_with_jexit);
      if (one_in(50)) return start(ai, side_step_to_center_with_jexit);
    }
  } else if (one_in(50)) {
    return start(ai, side_step_to_center_with_jexit);
  }
  // The same test as in aggressive_tail but without the novice exception, so the boss steps round
  // on any ladder level.
  if ((his_state(ai) & STATE_KNOCKED_DOWN) && one_in(60))
    return start(ai, side_step_to_center_with_jexit);
  return 0;
}

s32 drone_ai_check_for_big_boss_passive_movement(DroneAI* ai) {
  ai->no_move_found = 0;
  const f32 d = ai->distance_sq;
  if (d < MIDDLE_SQ) {
    if (chance(90)) return 0;
    // Only a tenth of the calls get here. With room behind, half of those walk back, 5 percent
    // overall; without room all of them side-step.
    if (room_behind()) return chance(50) ? start(ai, drone_walk_backwards_with_jexit) : 0;
    return start(ai, side_step_to_center_with_jexit);
  }
  if (d > FAR_SQ) return chance(5) ? start(ai, step_forward_with_jexit) : 0;
  if (chance(90)) return 0;
  // A tenth of the calls survive the line above and 5 percent of those step forward, so in the
  // middle band he moves about once in 200 calls.
  return chance(5) ? start(ai, step_forward_with_jexit) : 0;
}

s32 drone_ai_check_for_passive_movement(DroneAI* ai) {
  ai->no_move_found = 0;
  // Drawn before the distance is looked at, so the odds below apply to the remaining 40 percent.
  // Beyond FAR_SQ, for example, 10 percent of all calls step forward and 30 percent jump in.
  if (chance(60)) return 0;
  const f32 d = ai->distance_sq;
  if (d < MIDDLE_SQ) {
    if (!one_in(16)) return 0;
    if (!room_behind()) return start(ai, side_step_to_center_with_jexit);
    if (chance(50)) return start(ai, drone_walk_backwards_with_jexit);
    if (!one_in(3)) return 0;
    return start(ai, chance(50) ? jump_away_opponent_with_jexit : dash_back_with_jexit);
  }
  if (d > FAR_SQ) return one_in(4) ? start(ai, step_forward_with_jexit) : jump_in(ai);
  if (one_in(14)) return 0;
  if (one_in(15)) return start(ai, step_forward_with_jexit);
  if (room_behind() && one_in(30))
    return start(ai, chance(75) ? step_backward_with_jexit : dash_back_with_jexit);
  return 0;
}

s32 drone_ai_check_for_defend_movement(DroneAI* ai) {
  ai->no_move_found = 0;
  const f32 d = ai->distance_sq;
  if (d < DRONE_CLOSE_RANGE_SQ) {
    if (one_in(4)) return 0;
    if (!room_behind()) return start(ai, side_step_to_center_attack_with_jexit);
    if (one_in(10)) {
      if (chance(50)) ai->counter_request = 1;
      return start(ai, drone_walk_backwards_with_jexit);
    }
    return one_in(25) ? start(ai, jump_away_opponent_with_jexit) : 0;
  }
  if (d > FAR_SQ) {
    if (has_long_range_specials() && one_in(25)) return start(ai, catch_opponent);
    // Below skill 6 nine draws in ten jump in, plus 2 percent of the rest; from skill 6 on only
    // the 2 percent remains and the fighter nearly always steps forward. One of the two starts in
    // any case.
    if ((!one_in(10) && ai->skill < 6) || one_in(50)) return jump_in(ai);
    return start(ai, step_forward_with_jexit);
  }
  if (d > LONG_SQ) return one_in(12) ? 0 : start(ai, step_forward_with_jexit);
  if (one_in(50)) return start(ai, step_forward_with_jexit);
  if (one_in(200)) return novice(ai) ? 0 : start(ai, side_step_to_center_long_with_jexit);
  if (one_in(700)) return jump_in(ai);
  // The draw stands before the room test, so the clearance behind is measured only on the rare
  // call that could use it.
  if (one_in(500) && room_behind()) return start(ai, jump_away_opponent_with_jexit);
  return 0;
}

s32 drone_ai_check_for_evade_movement(DroneAI* ai) {
  ai->no_move_found = 0;
  const f32 d = ai->distance_sq;
  if (d < DRONE_CLOSE_RANGE_SQ) {
    if (one_in(4)) return 0;
    if (!room_behind()) return start(ai, side_step_to_center_attack_with_jexit);
    // Reached by 3/4 of the calls that have room. A tenth of them walk back, 7.5 percent overall;
    // a quarter of the rest side-step, about 17 percent; the jump away takes a tenth of what is
    // left.
    if (one_in(10)) return start(ai, drone_walk_backwards_with_jexit);
    if (one_in(4)) return start(ai, side_step_to_center_attack_with_jexit);
    if (one_in(10)) return start(ai, jump_away_opponent_with_jexit);
    return 0;
  }
  if (d > FAR_SQ) {
    delay(ai);
    return one_in(10) ? start(ai, step_forward_with_jexit) : jump_in(ai);
  }
  if (d > LONG_SQ) return one_in(12) ? 0 : start(ai, step_forward_with_jexit);
  if (one_in(50)) return start(ai, step_forward_with_jexit);
  if (one_in(200)) return start(ai, side_step_to_center_long_with_jexit);
  if (one_in(700)) return jump_in(ai);
  if (one_in(500) && room_behind()) return start(ai, jump_away_opponent_with_jexit);
  return 0;
}

s32 drone_ai_check_for_berserker_movement(DroneAI* ai) {
  ai->no_move_found = 0;
  const f32 d = ai->distance_sq;
  if (d > DRONE_CLOSE_RANGE_SQ) {
    delay(ai);
    if (has_long_range_specials() && one_in(10)) return start(ai, catch_opponent);
    return start(ai, walk_forward_attackdist_with_jexit);
  }
  if (d > NEAR_SQ)
    return start(ai, chance(20) ? side_step_to_center_attack_with_jexit : step_forward_with_jexit);
  return chance(20) ? start(ai, side_step_to_center_attack_with_jexit) : 0;
}

// Unlike the other choosers this one draws no chance and leaves no_move_found alone. It answers 1
// whatever the start returned, so the caller always takes the dodge as handled.
s32 drone_ai_check_for_dodge_movement(DroneAI* ai) {
  start(ai, ai->distance_sq > DRONE_CLOSE_RANGE_SQ ? walk_forward_attackdist_with_jexit
                                                   : side_step_to_center_attack_with_jexit);
  return 1;
}

s32 drone_ai_check_for_ducker_movement(DroneAI* ai) {
  ai->no_move_found = 0;
  const f32 d = ai->distance_sq;
  if (d > DUCKER_FAR_SQ && chance(33)) {
    s32 from_character = 0;
    const drone_move_entry* move =
        drone_ai_choose_move_from_category(AI_CAT_LONG_RANGE, 50, &from_character);
    // The character's own rows are passed on as source 1, the style's as source 2. When no move
    // was found the answer is 0 at once, without trying the walk below.
    return move ? drone_ai_scripted_attack_with(ai, move, from_character ? 1 : 2) : 0;
  }
  if (d > DRONE_CLOSE_RANGE_SQ) {
    delay(ai);
    if (has_long_range_specials() && one_in(10)) return start(ai, catch_opponent);
    return start(ai, walk_forward_attackdist_with_jexit);
  }
  if (d > DUCKER_NEAR_SQ)
    return start(ai, chance(20) ? side_step_to_center_attack_with_jexit : step_forward_with_jexit);
  rvpdata_plyr* me = ai->fighter;
  if (!me) return 0;
  // duck_until_tick holds the tick at which the duck began, not its end, so the difference is the
  // time spent down. The subtraction is unsigned and stays right when the counter wraps.
  const u32 ducked = u32(game_tick_ctr) - ai->duck_until_tick;
  if (me->state & STATE_CROUCHING) {
    // Past 120 ticks he asks to stand on the next call; from 21 to 120 only 2 calls in 1000 do.
    // While the opponent is attacking neither applies, so a duck can outlast the longest time.
    if ((ducked > DUCK_LONGEST || (randu0(1000) < 2 && ducked > DUCK_SHORTEST)) &&
        !(his_state(ai) & STATE_ATTACKING))
      me->ai_duck_request = DUCK_REQUEST_STAND;
    return 0;
  }
  // A standing fighter ducks on 2 percent of the calls. The start tick is stored and an old stand
  // request wiped before the loop starts, or the new duck would be measured from the last one.
  if (randu0(1000) < 20) {
    ai->duck_until_tick = u32(game_tick_ctr);
    me->ai_duck_request = 0;
    return start(ai, joy_duck_loop);
  }
  return 0;
}
