// victims.cpp -- the victim handlers: once the watcher sees the opponent in a state to exploit
// (dizzy, ducking, trying a throw, frozen, slipping, speared) or an area to keep out of, the
// handler it installs runs first every tick until it removes itself, closing in or backing off
// and then starting the fitting action; and what a dizzy computer fighter does itself.

#include <cmath>

#include "ai/watcher/watcher.h"
#include "combat/looks/looks.h"
#include "combat/buttons/buttons.h"
#include "combat/motion/motion.h"
#include "combat/roundend/roundend.h"
#include "combat/states/states.h"
#include "fight/game/game_info.h"
#include "kernel/math/mtrand2.h"

// Plays out the computer fighter's advantage over an exposed opponent, and his own turn when he is
// the dizzy one. A handler stays in victim_handler across ticks and first checks that its
// condition still holds; if not, it clears the pointer and returns 0. Longer plans move on by
// storing the next handler or by changing dizzy_state. This number is the game in which a finisher
// was last granted, shared by both sides' dizzy code.
s32 g_endstrike_game_number = 0;

namespace {

constexpr f32 JUMP_IN_SQ = 13.378037452697754f;  // 3.6576 squared
constexpr f32 REACH_SQ = 1.4864486455917358f;    // 1.2192 squared
constexpr f32 REACH2_SQ = 3.3445093631744385f;   // 1.8288 squared
constexpr f32 FINISHER_LOW_SQ = 2.0f, FINISHER_HIGH_SQ = 6.0f, FINISHER_CENTRE_SQ = 4.0f;
constexpr f32 BACK_OFF_LOW_SQ = 7.300000190734863f;
constexpr f32 FAR_SQ = 14.6f;
constexpr f32 DUCK_THROW_SQ = 4.840000152587891f;  // 2.2 squared
constexpr f32 ROOM_TO_BACK_OFF = 1.0f;
constexpr f32 AREA_OFF_LINE = 1.25f;
constexpr s32 FINISHER_EVERY_GAMES = 6;
constexpr s32 CAT_MID = 1, CAT_ESCAPE = 6, CAT_TAUNT = 7, CAT_POP_UP = 10, CAT_THROW = 11;
// A flat index, button times STYLE_STICK_STATES plus stick, split again by division and remainder
// where it is used.
constexpr s32 DUCKED_STRIKE_ENTRY = 1 * STYLE_STICK_STATES + 2;  // the second button, stick down
constexpr s32 STATE_FROZEN_ALT = 0x202, STATE_FROZEN_ANOTHER = 0x421A, STATE_SLIPPING = 0x4207,
              STATE_SPEARED = 0x4204;

// The plan kept in dizzy_state, both for beating a dizzy opponent and for being dizzy oneself.
enum dizzy_plan : s32 {
  DIZZY_UNDECIDED,
  DIZZY_BEAT_HIM,
  DIZZY_FINISH_HIM,
  DIZZY_FINISHER_STARTED,
  DIZZY_BOSS_THROW
};

rvpdata_plyr* me() { return plyr_pdata; }
rvpdata_plyr* him() { return plyr_pdata ? plyr_pdata->his_pdata : nullptr; }
s32 roll100() { return s32(randu0(100)); }
s32 start(DroneAI* ai, rvproc_entry* action) { return drone_ai_start_action(ai, action); }
// Returns 0 so that a handler can remove itself and report no action in one statement.
s32 remove_handler(DroneAI* ai) {
  ai->victim_handler = nullptr;
  return 0;
}
f32 measured_sq() { return xz_distance_between_players(); }
bool attract_demo() { return (g_game_info.flags[4] & GI4_ATTRACT_DEMO) != 0; }
bool he_is(s32 state) { return him() && him()->state == state; }
bool he_is_dizzy_still() { return he_is(STATE_DIZZY) && !f_endstrike_was_done; }

// Closes in on him: a jump from afar, a walk into reach nearer; -1 when already close.
s32 close_in(DroneAI* ai) {
  // A started action gives 0 or more, so callers test for a negative result to know that he is in
  // reach.
  if (ai->distance_sq > JUMP_IN_SQ) return start(ai, jump_towards_opponent_with_jexit);
  if (measured_sq() >= REACH_SQ) return start(ai, walk_forward_attackdist_with_jexit);
  return -1;
}

// The finisher odds: at most once in seven fights, 30 % then.
bool finisher_due() {
  // After a finisher in game 10 the next can come in game 17. A failed roll leaves the number
  // alone, so a later call may roll again.
  if (g_game_number > g_endstrike_game_number + FINISHER_EVERY_GAMES && roll100() < 30) {
    g_endstrike_game_number = g_game_number;
    return true;
  }
  return false;
}

}  // namespace

// ---- Dizzy --------------------------------------------------------------------------------------

s32 drone_ai_victim_dizzy(DroneAI* ai) {
  if (!he_is_dizzy_still()) return remove_handler(ai);
  switch (ai->dizzy_state) {
    case DIZZY_UNDECIDED:
      // The finisher is asked for last, so its game number is not used up when another condition
      // already rules it out. Together the odds are 6 %.
      if (roll100() < 80 || !can_i_do_endstrike_now(me()->plyr_num) || attract_demo())
        ai->dizzy_state = DIZZY_BEAT_HIM;
      else
        ai->dizzy_state = finisher_due() ? DIZZY_FINISH_HIM : DIZZY_BEAT_HIM;
      // These two override the dice, so they must come after them.
      if (is_big_boss(me())) ai->dizzy_state = DIZZY_BOSS_THROW;
      // Back to undecided, so in this mode each call ends here and no approach is started.
      if (mode_of_play == MODE_OF_PLAY_BOARD_GAME_FIGHT) ai->dizzy_state = DIZZY_UNDECIDED;
      return 1;
    case DIZZY_BOSS_THROW:
      if (measured_sq() >= REACH2_SQ) return start(ai, walk_forward_attackdist2_with_jexit);
      // Close enough: the throwing handler takes over from the next call.
      ai->victim_handler = drone_ai_victim_dizzy_3;
      return 1;
    case DIZZY_BEAT_HIM: {
      const s32 moved = close_in(ai);
      if (moved >= 0) return moved;
      ai->victim_handler = drone_ai_victim_dizzy_2;
      return 1;
    }
    case DIZZY_FINISH_HIM: {
      const f32 d = ai->distance_sq;
      // The finisher needs a squared distance between 2 and 6; outside it he steps or jumps and
      // measures again on a later call.
      if (d > FINISHER_LOW_SQ && d < FINISHER_HIGH_SQ) {
        // Moves the plan on first, so later calls reach the default case and do not start it
        // twice.
        ai->dizzy_state = DIZZY_FINISHER_STARTED;
        return start(ai, roll100() < 95 ? do_my_endstrike : do_my_2nd_endstrike);
      }
      if (d <= FINISHER_LOW_SQ) return start(ai, step_backward_with_jexit);
      return start(ai, d - FINISHER_CENTRE_SQ > DRONE_CLOSE_RANGE_SQ
                           ? jump_towards_opponent_with_jexit
                           : step_forward_with_jexit);
    }
    default: return 1;
  }
}

s32 drone_ai_victim_dizzy_2(DroneAI* ai) {
  if (!he_is_dizzy_still()) return remove_handler(ai);
  const moveset* m = me()->active_moveset;
  const style_table_row* table = m ? m->style_table.get() : nullptr;
  // Without a style table there is no entry to point at, so the general strike is used.
  if (!table) return drone_ai_attacker_defenseless(ai);
  ai->chosen_move = &table->buttons[DUCKED_STRIKE_ENTRY / STYLE_STICK_STATES]
                                   [DUCKED_STRIKE_ENTRY % STYLE_STICK_STATES];
  return start(ai, drone_ai_scripted_attack);
}

s32 drone_ai_victim_dizzy_3(DroneAI* ai) {
  s32 from_character = 0;
  // Both the throw and the roll are drawn before the state check, so they use random numbers even
  // when the handler then leaves.
  const drone_move_entry* m = drone_ai_choose_move_from_category(CAT_THROW, 75, &from_character);
  const s32 roll = roll100();
  if (!he_is_dizzy_still()) return remove_handler(ai);
  const drone_move_entry* e = nullptr;
  // Each branch falls to the next when its move is missing: a roll of 30 without mid rows throws,
  // and without a throw it tries a pop-up.
  if (roll < 40 && drone_ai_character_row_count(CAT_MID) > 0) {
    e = drone_ai_character_row(CAT_MID);
    ai->chosen_move_source = 1;
  } else if (m && roll < 80) {
    e = m;
    ai->chosen_move_source = from_character ? 1 : 2;
  } else {
    e = get_random_fightstyle_attack(me()->active_moveset, CAT_POP_UP, 3);
    // Nothing found: the handler stays and tries again on the next call.
    if (!e) return 0;
    ai->chosen_move_source = 2;
  }
  if (!e) return 0;
  ai->chosen_move = e;
  return start(ai, SERVICE(ai_services, drone_ai_perform_script_attack));
}

s32 drone_ai_im_dizzy() {
  DroneAI* ai = my_drone_ai();
  if (me()->state != STATE_DIZZY || f_endstrike_was_done) return remove_handler(ai);
  switch (ai->dizzy_state) {
    case DIZZY_UNDECIDED:
      // Until the flag is 1 the plan stays undecided and the question is repeated.
      if (get_endstrike_available_flag() == 1)
        ai->dizzy_state = finisher_due() ? DIZZY_FINISH_HIM : DIZZY_BEAT_HIM;
      // Bosses and board-game fights never take the finisher, whatever was rolled above.
      if (is_big_boss(me())) ai->dizzy_state = DIZZY_BEAT_HIM;
      if (mode_of_play == MODE_OF_PLAY_BOARD_GAME_FIGHT) ai->dizzy_state = DIZZY_BEAT_HIM;
      return 1;
    case DIZZY_BEAT_HIM: return 0;
    case DIZZY_FINISH_HIM: return start(ai, do_my_suicide);
    default: return 1;
  }
}

// ---- Ducking and throwing opponents -------------------------------------------------------------

s32 drone_ai_victim_ducking(DroneAI* ai) {
  if (!him() || !(him()->state & STATE_CROUCHING)) {
    // Forgets when the crouch began, so the next one is timed afresh.
    ai->his_duck_start_tick = 0;
    return remove_handler(ai);
  }
  const f32 d = ai->distance_sq;
  // Between 7.3 and 14.6 squared he backs off one time in four, if there is room.
  if (d >= BACK_OFF_LOW_SQ && d < FAR_SQ && roll100() < 25 &&
      drone_ai_clearance_behind() > ROOM_TO_BACK_OFF)
    return start(ai, drone_walk_backwards_further_with_jexit);
  // The style's restriction is asked before the dice, so a barred taunt is never started.
  if (d > FAR_SQ && fight_style_restriction_table[CAT_TAUNT]() &&
      drone_ai_style_row_count(CAT_TAUNT) > 0 && roll100() < 15)
    return start(ai, drone_ai_perform_taunt);
  if (d < DRONE_CLOSE_RANGE_SQ) {
    s32 from_character = 0;
    if (const drone_move_entry* m =
            drone_ai_choose_move_from_category(CAT_ESCAPE, 75, &from_character))
      return drone_ai_scripted_attack_with(ai, m, from_character ? 1 : 2);
  }
  // Nothing fitted, so he does not roll again every tick of the same crouch; a walk or taunt above
  // leaves the handler in place.
  return remove_handler(ai);
}

s32 drone_ai_throw_block_chance(const DroneAI* ai) {
  // The chance in percent that a throw attempt is not answered by ducking, so a low number means a
  // sharper fighter. Ladder level 0 overrides skill: option 2, level 3 and skill 5 give 18, while
  // level 0 gives 100.
  const s32 O = ai->option_difficulty, L = ai->ladder_level, S = ai->skill;
  if (O < 2) return L == 0 ? 100 : S < 4 ? 60 : 30;
  if (O == 2) return L == 0 ? 100 : S < 3 ? 40 : S < 5 ? 30 : S == 5 ? 18 : 3;
  return L == 0 ? 40 : S < 3 ? 24 : S < 6 ? 12 : 3;
}

s32 drone_ai_victim_throw_attempt(DroneAI* ai) {
  const s32 roll = roll100();
  if (!he_is(STATE_STEP_THROW)) {
    ai->may_react = 1;
    return remove_handler(ai);
  }
  const s32 counter = him()->attack_info[ATTACK_INFO_COUNTER];
  me()->ai_words[AI_WORD_BLOCKED_ATTACK] = counter;
  me()->ai_words[AI_WORD_BLOCKED_ATTACK_2] = counter;
  s32 c = drone_ai_throw_block_chance(ai);
  // The first attempt is made easier and repeated ones harder: 18 becomes 50 to 79 at first, stays
  // 18 for counts 1 to 3, and drops to 5 after that. A chance of 3 is raised only on the first.
  if (c < 50 && ai->throw_attempt_state == 0)
    c = 50 + s32(randu0(30));
  else if (c >= 6 && c <= 49 && ai->throw_attempt_state > 3)
    c = 5;
  if (roll < c) {
    // Counts only the attempts he let through, which is what sharpens the later ones.
    ai->throw_attempt_state += 1;
    if (roll100() < 10) {
      ai->evading = 1;
      remove_handler(ai);
      return start(ai, drone_ai_perform_block);
    }
    ai->may_react = 1;
    return remove_handler(ai);
  }
  // Now and then the count starts over, and with it the easier first attempt.
  if (ai->option_difficulty < 4 && roll100() < 7) ai->throw_attempt_state = 0;
  if (measured_sq() < DUCK_THROW_SQ) {
    s32 from_character = 0;
    // The chosen throw itself is not passed on; the call only makes sure that there is one.
    if (ai->skill > 3 && roll100() < 33 &&
        drone_ai_choose_move_from_category(CAT_THROW, 75, &from_character))
      return start(ai, drone_ai_duck_throw_attack);
    return start(ai, drone_ai_duck_attack);
  }
  ai->may_react = 1;
  return remove_handler(ai);
}

// ---- An area to avoid ---------------------------------------------------------------------------

s32 drone_ai_victim_avoid(DroneAI* ai) {
  if (ai->avoid_area_ticks <= 0.0f) return remove_handler(ai);
  // Without both objects nothing can be measured; the handler waits.
  if (!plyr_obj || !his_obj) return 0;
  const RVVECTOR& my = plyr_obj->pos;
  const f32 ax = ai->avoid_area_x - my.x, az = ai->avoid_area_z - my.z;
  const f32 hx = his_obj->pos.x - my.x, hz = his_obj->pos.z - my.z;
  const f32 a = sqrtf(ax * ax + az * az), h = sqrtf(hx * hx + hz * hz);
  // Guards the division by h below; standing exactly on either point gives no direction.
  if (a == 0.0f || h == 0.0f) return 0;
  // The opponent is more than 1 unit nearer than the area, so going to him does not reach it; the
  // handler stays in case that changes.
  if (h < a - 1.0f) return 0;
  // The cross product with the unit direction to the opponent gives the area's distance from that
  // line. With him at (4, 0) and the area at (3, 1) it is 1, below 1.25, so he side-steps.
  const f32 off_line = fabsf((hx / h) * az - (hz / h) * ax);
  if (off_line < AREA_OFF_LINE) return start(ai, side_step_to_center_with_jexit);
  return remove_handler(ai);
}

// ---- Helpless opponents -------------------------------------------------------------------------

namespace {

bool he_is_frozen() {
  return he_is(STATE_FROZEN) || he_is(STATE_FROZEN_ALT) || he_is(STATE_FROZEN_ANOTHER);
}

// Closes in, and once close strikes the helpless opponent: the result of the strike.
s32 close_in_and_strike(DroneAI* ai) {
  const s32 moved = close_in(ai);
  return moved >= 0 ? moved : drone_ai_attacker_defenseless(ai);
}

}  // namespace

s32 drone_ai_victim_frozen(DroneAI* ai) {
  if (!he_is_frozen()) return remove_handler(ai);
  return close_in_and_strike(ai);
}

s32 drone_ai_victim_slipping_on_vomit(DroneAI* ai) {
  if (!he_is(STATE_SLIPPING)) return remove_handler(ai);
  const s32 moved = close_in(ai);
  if (moved >= 0) return moved;
  drone_ai_attacker_defenseless(ai);
  // Reports 1 whatever the strike returned, unlike the frozen and speared handlers, which pass its
  // result on.
  return 1;
}

s32 drone_ai_victim_speared(DroneAI* ai) {
  if (!he_is(STATE_SPEARED)) return remove_handler(ai);
  // The roll for a weapon is made once, because the next line hands over to the second stage
  // either way.
  if (randu0(3) == 0) start(ai, change_to_weapon_style_with_j_exit);
  ai->victim_handler = drone_ai_victim_speared_2;
  return 1;
}

s32 drone_ai_victim_speared_2(DroneAI* ai) {
  if (!he_is(STATE_SPEARED)) return remove_handler(ai);
  return close_in_and_strike(ai);
}
