// reactions.cpp -- the computer opponent's answers to special moves that a move script announces
// through the attacker's secondary state: the dispatcher over the class codes, the shared roll
// whether to react at all (with its lockout after a move entered by input), the tests of each
// class (several in two phases that rewrite a class code), and one character's two move-script
// questions.

#include "ai/watcher/watcher.h"
#include "combat/motion/motion.h"
#include "combat/states/states.h"
#include "fight/game/game_info.h"
#include "fight/util/util.h"
#include "kernel/math/mtrand2.h"
#include "scene/cmds/script_cmds.h"

namespace {

// Turns the opponent's secondary state into at most one started action per call. The dispatcher
// compares that code, and for two delayed answers the fighter's own code, with the class codes and
// hands over to one test, which looks at the distance, usually asks the shared roll and then
// starts an action. The tests share evading, reaction_armed and reaction_kind in the DroneAI
// record: while either of the first two is 1 the dispatcher answers nothing. A two-phase test
// therefore leaves a changed code or mark behind for the call that continues it.
constexpr f32 FAR_SQ = 14.6f;
constexpr f32 NEAR_SQ = 2.810317277908325f;              // 1.6764 squared
constexpr f32 REACH2_SQ = 3.3445094f;                    // 1.8288 squared
constexpr f32 SPINNER_SQ = 5.2257962f;                   // 2.286 squared
constexpr f32 UNDODGEABLE_SQ = 9.0f;                     // 3.0 squared
constexpr f32 UNDODGEABLE_2_SQ = 12.0f;                  // 3.4641 squared
constexpr f32 SIDE_FAR_SQ = 23.783178f;                  // 4.8768 squared
constexpr f64 DONT_TOUCH_CLOSE_SQ = 1.1380622522339916;  // 1.0668 squared, compared in double
constexpr f32 PROJECTILE_NEAR_SQ = 9.0f;
// Starting value well above PROJECTILE_NEAR_SQ, so without a projectile or an own object the near
// branch is never taken.
constexpr f32 NO_PROJECTILE_SQ = 10000.0f;
constexpr s32 PROJECTILE_X = 0, PROJECTILE_Z = 2;
constexpr s32 CAT_MID = 1, CAT_LONG = 2, CAT_TAUNT = 7, CAT_CHARGE_UP = 8;

// Not all of these are only read: DONT_TOUCH_2 and ANSWERED are written into the opponent's record
// here, GROUND_NOW and FROM_ABOVE_NOW are queued for later, and FROM_GROUND_SEEN lives in
// reaction_kind alone.
constexpr s32 HEAD_ON = 0x101, FROM_SIDE = 0x102, DONT_TOUCH = 0x103, NOTHING = 0x104,
              FROM_GROUND_1 = 0x105, FROM_GROUND_2 = 0x106, FROM_GROUND_SEEN = 0x107,
              GROUND_EARLY = 0x108, GROUND_NOW = 0x109, DONT_TOUCH_2 = 0x10A, ANSWERED = 0x10B,
              UNDODGEABLE = 0x10C, UNDODGEABLE_2 = 0x10D, DANGER_AREA = 0x10E, GROUND_LATE = 0x10F,
              FROM_ABOVE_NOW = 0x110, FROM_ABOVE = 0x111, SPINNER = 0x112, PROPELLED = 0x513;
// Shares reaction_kind with FROM_GROUND_SEEN, so setting one replaces the other.
constexpr s32 REACTION_DELAYED_SECONDARY = 0x201;

rvpdata_plyr* me() { return plyr_pdata; }
rvpdata_plyr* him() { return plyr_pdata->his_pdata; }
s32 roll100() { return s32(randu0(100)); }
s32 start(DroneAI* ai, rvproc_entry* action) { return drone_ai_start_action(ai, action); }
// Writes into the opponent's record, which the dispatcher reads again on its next call.
void his_secondary(s32 code) { him()->secondary_state = code; }
// In close range, skill 6 and up always counters, lower skills one time in five.
bool close_counter_chance(const DroneAI* ai) {
  return ai->distance_sq < DRONE_CLOSE_RANGE_SQ && (ai->skill > 5 || roll100() < 20);
}
s32 style_rows(s32 category) { return drone_ai_style_row_count(category); }

// A low attack below skill 6, else a weapon attack.
rvproc_entry* low_or_weapon(const DroneAI* ai) {
  return ai->skill < 6 ? drone_ai_perform_low_attack : drone_ai_perform_weapon_attack;
}

// The character's rows of the range the distance asks for: category 2 far off, 1 beyond close
// range, none closer.
s32 range_rows(const DroneAI* ai) {
  if (ai->distance_sq > FAR_SQ) return drone_ai_character_row_count(CAT_LONG);
  if (ai->distance_sq > DRONE_CLOSE_RANGE_SQ) return drone_ai_character_row_count(CAT_MID);
  return 0;
}

}  // namespace

// Decides whether to react at all; a yes has side effects, so call it once per decision. A no
// changes nothing in the record.
s32 drone_ai_special_move_block_roll(DroneAI* ai) {
  if ((g_DroneOverrideInfo.override_bits & DRONE_OVERRIDE_NO_SPECIAL_DEFENCE) ||
      g_DroneOverrideInfo.block_scale == 0.0f)
    return 0;
  // The lockout applies below option 4 only; at 4 the roll is open on every call.
  if (ai->option_difficulty < 4 && tick_below(game_tick_ctr, s32(ai->next_block_tick))) return 0;
  // The threshold is 2, 3 or 4 at random: a value of 3 passes one time in three, 4 two times in
  // three, and 5 or more always, whatever the skill.
  bool yes = him()->announced_attack[1] > 2 + s32(randu0(3));
  if (!yes) {
    s32 L = skill_value(ST_LIKELIHOOD_FOR_SUPER_MOVE_BLOCKING, ai->skill);
    if (ai->ai_state != DRONE_ATTACK) L += 5;
    // Must follow the bonus above, because it replaces the whole likelihood, bonus included.
    if (ai->ladder_level < 2 && ai->skill < 3) L = 1;
    // With L at 20 and a scale of 1.5 the limit is 30, so rolls 0 to 29 pass.
    yes = u32(roll100()) < u32(f32(L) * g_DroneOverrideInfo.block_scale);
  }
  if (!yes) return 0;
  drone_ai_set_special_lockout(ai);
  // Silences the dispatcher; a test that passes the roll but starts nothing yet must clear this if
  // it is to be called again.
  ai->evading = 1;
  return 1;
}

// ---- Block tests --------------------------------------------------------------------------------

namespace {

s32 block_if_rolled(DroneAI* ai) {
  // Set before the roll, so a failed roll is not repeated on the next call while the flag stands.
  ai->reaction_armed = 1;
  return drone_ai_special_move_block_roll(ai) ? start(ai, drone_ai_perform_block) : 0;
}

}  // namespace

s32 drone_ai_check_attack_from_above(DroneAI* ai) { return block_if_rolled(ai); }

s32 drone_ai_check_mid_high_spinner(DroneAI* ai) {
  // Out of range nothing is armed, so the question is asked again as the distance shrinks.
  return ai->distance_sq > SPINNER_SQ ? 0 : block_if_rolled(ai);
}

s32 drone_ai_check_cant_dodge_attack(DroneAI* ai) {
  // Both refusals come before the arming, so the chance to block is kept for a later call.
  if (ai->distance_sq > UNDODGEABLE_SQ || drone_ai_he_is_turned_away()) return 0;
  return block_if_rolled(ai);
}

s32 drone_ai_check_cant_dodge_attack2(DroneAI* ai) {
  return ai->distance_sq > UNDODGEABLE_2_SQ ? 0 : block_if_rolled(ai);
}

s32 drone_ai_check_propel_attack(DroneAI* ai) {
  if (ai->distance_sq > UNDODGEABLE_2_SQ) return 0;
  ai->reaction_armed = 1;
  if (!drone_ai_special_move_block_roll(ai)) return 0;
  return start(ai, roll100() < 85 ? drone_ai_perform_block : drone_ai_dodge_3d_with_counter);
}

// ---- Projectiles --------------------------------------------------------------------------------

s32 drone_ai_check_projectile_side(DroneAI* ai) {
  ai->reaction_armed = 1;
  if (!drone_ai_special_move_block_roll(ai)) return 0;
  // Three bands: block inside 3.34, taunt or charge up beyond 23.78, and walk in between. At 4
  // units, 16 squared, he walks in with a counter requested.
  if (ai->distance_sq < REACH2_SQ) return start(ai, drone_ai_perform_block);
  if (ai->distance_sq > SIDE_FAR_SQ)
    return start(ai, roll100() < 50 ? drone_ai_perform_taunt : drone_ai_perform_charge_up);
  ai->counter_request = 1;
  return start(ai, walk_forward_attackdist_with_jexit);
}

s32 drone_ai_check_projectile_head_on(DroneAI* ai) {
  ai->reaction_armed = 1;
  const rvpdata_plyr* h = him();
  f32 dp = NO_PROJECTILE_SQ;
  if (h->projectile_word && plyr_obj) {
    const f32 dx = h->projectile_floats[PROJECTILE_X] - plyr_obj->pos.x;
    // Only x and z count; a projectile high overhead is as near as one at chest height.
    const f32 dz = h->projectile_floats[PROJECTILE_Z] - plyr_obj->pos.z;
    dp = dx * dx + dz * dz;
  }
  if (dp < PROJECTILE_NEAR_SQ) {
    s32 r = roll100();
    if (!drone_ai_special_move_block_roll(ai)) return 0;
    // Evading makes the plain block rarer: a roll of 45 becomes 55 and no longer counts as near,
    // unless the distance itself is close.
    if (ai->ai_state == DRONE_EVADE) r += 10;
    const bool near = r < 50 || ai->distance_sq < DRONE_CLOSE_RANGE_SQ;
    // Comes before the block, so an opponent who is turned away is countered even at close range.
    if (drone_ai_he_is_turned_away() && (ai->skill > 5 || roll100() < 20))
      return start(ai, drone_ai_counter_attack_now);
    if (near) return start(ai, drone_ai_perform_block);
    return start(ai, roll100() < 40 ? drone_ai_duck_attack : drone_ai_dodge_3d_with_counter);
  }
  // A projectile that is still far off gets no answer; the rest handles the opponent before any
  // projectile exists.
  if (h->projectile_word) return 0;
  if (ai->distance_sq >= DRONE_CLOSE_RANGE_SQ) return 0;
  if (!drone_ai_special_move_block_roll(ai)) return 0;
  // The second roll only sees what the first leaves: 25 % counter, about 19 % duck and 56 % block.
  if (roll100() < 25) return start(ai, drone_ai_counter_attack_now);
  if (roll100() < 25) return start(ai, drone_ai_duck_attack);
  return start(ai, drone_ai_perform_block);
}

// ---- Danger area and ground-covering attacks ----------------------------------------------------

s32 drone_ai_check_avoid_danger_area(DroneAI* ai) {
  ai->reaction_armed = 1;
  // Cleared before the dice, so a refusal leaves no flag or countdown from an earlier area.
  ai->danger_flag = 0;
  ai->danger_countdown = 0;
  // This test skips the shared roll, so it neither sets the lockout nor marks the fighter as
  // evading.
  if (roll100() < 5 || ai->skill < 2) return 0;
  ai->danger_flag = 1;
  if (ai->distance_sq < NEAR_SQ) return start(ai, drone_ai_counter_attack_now);
  if (ai->distance_sq < FAR_SQ) {
    ai->combo_request = 1;
    return start(ai, side_step_to_center_with_jexit);
  }
  if (style_rows(CAT_TAUNT) > 0 && roll100() < 75) return start(ai, drone_ai_perform_taunt);
  return start(ai, side_step_to_center_long_with_jexit);
}

s32 drone_ai_check_all_over_ground_phase1(DroneAI* ai, s32 delay) {
  ai->reaction_armed = 1;
  if (!drone_ai_special_move_block_roll(ai)) return 0;
  if (close_counter_chance(ai)) return start(ai, drone_ai_counter_attack_now);
  // Nothing starts now: the countdown and the code are left in the record, and the dispatcher
  // answers once GROUND_NOW shows up as the fighter's own secondary state. The delay is 10 for
  // GROUND_EARLY and 5 for GROUND_LATE.
  ai->reaction_countdown = delay;
  ai->reaction_secondary_state = GROUND_NOW;
  ai->reaction_kind = REACTION_DELAYED_SECONDARY;
  ai->reaction_armed = 1;
  // The roll set this, but no evasion is under way during the wait.
  ai->evading = 0;
  return 0;
}

s32 drone_ai_check_all_over_ground(DroneAI* ai) {
  ai->reaction_armed = 1;
  // Set by hand because this test makes no block roll; it always starts a jump or a counter.
  ai->evading = 1;
  if (ai->distance_sq < NEAR_SQ)
    return start(ai, roll100() < 50 ? drone_ai_counter_attack_now : jump_away_opponent_with_j_exit);
  if (ai->distance_sq < DRONE_CLOSE_RANGE_SQ)
    return start(
        ai, roll100() < 50 ? jump_towards_opponent_with_j_exit : jump_away_opponent_with_j_exit);
  const s32 r = roll100();
  // Below skill 3 he jumps away 75 % of the time, otherwise 50 %.
  if (r < 50 || (r < 75 && ai->skill < 3)) return start(ai, jump_away_opponent_with_j_exit);
  return start(ai, jump_towards_opponent_with_j_exit);
}

// ---- Attacks from the ground --------------------------------------------------------------------

s32 drone_ai_check_from_ground_attack_phase1(DroneAI* ai) {
  ai->reaction_armed = 1;
  if (!drone_ai_special_move_block_roll(ai)) return 0;
  if (close_counter_chance(ai)) return start(ai, drone_ai_counter_attack_now);
  // Records that phase 1 passed its roll: the dispatcher runs phase 2 only with this mark and
  // phase 1 only without it.
  ai->reaction_kind = FROM_GROUND_SEEN;
  ai->reaction_armed = 0;
  return 0;
}

s32 drone_ai_check_from_ground_attack_phase2(DroneAI* ai) {
  // Uses up the mark, so phase 2 runs once for each phase 1.
  ai->reaction_kind = 0;
  if (ai->distance_sq < NEAR_SQ && roll100() < 75) return start(ai, drone_ai_dodge_3d_with_counter);
  if (ai->distance_sq >= REACH2_SQ) {
    const s32 r = roll100();
    if (r < 50 || (r < 75 && ai->skill < 3)) return start(ai, jump_towards_opponent_with_j_exit);
    // Called directly instead of through start, hence the explicit 1.
    drone_ai_perform_jump_attack(ai);
    return 1;
  }
  return 0;
}

// ---- Do-not-touch attacks -----------------------------------------------------------------------

s32 drone_ai_check_dont_touch_attack_phase2(DroneAI* ai) {
  const s32 t = style_rows(CAT_TAUNT), c = style_rows(CAT_CHARGE_UP);
  const s32 r = roll100();
  // Marked before the choice, so later calls stop at ANSWERED whichever branch is taken.
  his_secondary(ANSWERED);
  if (r < 10) return 1;
  // Rolls 10 to 64 show off if the style has rows for it: with both kinds, 20 charges up and 30
  // taunts. Without rows they fall through to the attacks.
  if (r < 65 && t + c > 0) {
    if (c > 0 && r < 25) return start(ai, drone_ai_perform_charge_up);
    return start(ai, t > 0 ? drone_ai_perform_taunt : drone_ai_perform_charge_up);
  }
  s32 n = range_rows(ai);
  if ((n == 0 || roll100() < 20) && ai->distance_sq < SPINNER_SQ)
    return start(ai, drone_ai_perform_weapon_attack);
  if (roll100() < 10) return 1;
  n = range_rows(ai);
  if (n > 0) return start(ai, SERVICE(ai_services, drone_ai_perform_range_attack));
  return 1;
}

s32 drone_ai_check_dont_touch_attack_phase1(DroneAI* ai) {
  ai->reaction_armed = 1;
  if (!drone_ai_special_move_block_roll(ai)) return 0;
  // Reopens the dispatcher, which the roll and the arming had closed, so that DONT_TOUCH_2 can
  // bring phase 2.
  ai->reaction_armed = 0;
  ai->evading = 0;
  his_secondary(DONT_TOUCH_2);
  if (ai->distance_sq >= DRONE_CLOSE_RANGE_SQ) return drone_ai_check_dont_touch_attack_phase2(ai);
  const bool room = drone_ai_clearance_behind() > DRONE_ROOM_BEHIND;
  // Backing off needs room and a little distance; otherwise he attacks at once and phase 2 is
  // skipped.
  if (!room || roll100() < 5 || ai->distance_sq < DONT_TOUCH_CLOSE_SQ) {
    his_secondary(ANSWERED);
    return start(ai, low_or_weapon(ai));
  }
  return start(ai, dash_back_with_jexit);
}

// ---- The dispatcher -----------------------------------------------------------------------------

s32 drone_ai_check_for_special_move_reaction(DroneAI* ai) {
  if (ai->evading == 1 || ai->reaction_armed == 1) return 0;
  if (!me() || !him() || !drone_ai_should_be_blocking(ai, 1)) return 0;
  const s32 his = him()->secondary_state, mine = me()->secondary_state;
  if (his == HEAD_ON) return drone_ai_check_projectile_head_on(ai);
  if (his == FROM_SIDE) return drone_ai_check_projectile_side(ai);
  if (his == PROPELLED) return drone_ai_check_propel_attack(ai);
  if (his == DONT_TOUCH) return drone_ai_check_dont_touch_attack_phase1(ai);
  if (his == DONT_TOUCH_2) return drone_ai_check_dont_touch_attack_phase2(ai);
  // Reports the move as handled without starting anything.
  if (his == ANSWERED) return 1;
  if (his == NOTHING) return 0;
  if (his == FROM_GROUND_1 && ai->reaction_kind != FROM_GROUND_SEEN)
    return drone_ai_check_from_ground_attack_phase1(ai);
  if (his == FROM_GROUND_2 && ai->reaction_kind == FROM_GROUND_SEEN)
    return drone_ai_check_from_ground_attack_phase2(ai);
  // The fighter's own code counts too, because a delayed answer arrives there.
  if (his == GROUND_NOW || mine == GROUND_NOW) return drone_ai_check_all_over_ground(ai);
  if (his == GROUND_EARLY) return drone_ai_check_all_over_ground_phase1(ai, 10);
  if (his == GROUND_LATE) return drone_ai_check_all_over_ground_phase1(ai, 5);
  if (his == UNDODGEABLE) return drone_ai_check_cant_dodge_attack(ai);
  if (his == UNDODGEABLE_2) return drone_ai_check_cant_dodge_attack2(ai);
  if (his == DANGER_AREA) return drone_ai_check_avoid_danger_area(ai);
  // Must stand before the FROM_ABOVE test: if the opponent still shows that code, the due block
  // would otherwise be replaced by a new countdown.
  if (mine == FROM_ABOVE_NOW) return drone_ai_check_attack_from_above(ai);
  if (his == FROM_ABOVE) {
    // Waits 5 to 14 before the block is due.
    ai->reaction_countdown = 5 + s32(randu0(10));
    ai->reaction_secondary_state = FROM_ABOVE_NOW;
    ai->reaction_kind = REACTION_DELAYED_SECONDARY;
    ai->reaction_armed = 1;
    return 0;
  }
  if (his == SPINNER) return drone_ai_check_mid_high_spinner(ai);
  return 0;
}

// ---- One character's move-script questions ------------------------------------------------------

s32 drone_ai_should_pallux_fly_kick() {
  const f32 d = xz_distance_between_players();
  // The dice chain to about 37 % yes in close range, 7 % up to 14.6 squared and none beyond.
  if (d > DRONE_CLOSE_RANGE_SQ && roll100() < 30) return 0;
  if (d < DRONE_CLOSE_RANGE_SQ && roll100() < 30) return 1;
  if (d < FAR_SQ && roll100() < 10) return 1;
  return 0;
}

s32 drone_ai_should_pallux_ground_slam() {
  const f32 d = xz_distance_between_players();
  // The reverse leaning: about 7 % yes in close range, 26 % in the middle and 37 % from 14.6
  // squared on.
  if (d < FAR_SQ && roll100() < 30) return 0;
  if (d > DRONE_CLOSE_RANGE_SQ && roll100() < 30) return 1;
  if (roll100() < 10) return 1;
  return 0;
}
