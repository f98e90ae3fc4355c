// attack.cpp -- the computer opponent's moves run in the fighter process: the scripted attack's
// executor by move kind, the push test and the change of fighting style.

#include <algorithm>

#include "ai/watcher/watcher.h"
#include "audio/game/game_sound.h"
#include "combat/buttons/buttons.h"
#include "combat/motion/motion.h"
#include "combat/partner/partner.h"
#include "combat/stance/stance.h"
#include "combat/states/states.h"
#include "combat/styles/styles.h"
#include "fight/cams/cams.h"
#include "fight/game/game_info.h"
#include "fight/pads/pads.h"
#include "kernel/math/mtrand2.h"

namespace {

// Decides when and how the computer fighter attacks, and carries the attack out. The decision half
// rolls percentages from skill tables, AI state, difficulty and ladder level to settle whether to
// attack, the kind of attack and the move category. The picked entry and its source are stored in
// DroneAI, and the executor half reads them back in the fighter process, dispatches the move and
// leaves through j_exit. So chosen_move has to be set before drone_ai_perform_script_attack runs,
// and chosen_move_source settles whether a wait or a side step comes first. Style changes run on a
// timer of their own and return to the stance.
constexpr s32 CHAR_PUSHER = 0;
constexpr s32 SOURCE_CHARACTER = 1;
constexpr s32 SOUND_STYLE_CHANGE = 3521;
constexpr s32 STYLE_NEXT = -1, STYLE_ARENA = 3;
constexpr f32 STANCE_BLEND = 0.1f;

// Button entries 2, 12 and 17 (attacks 1, 3 and 4 with the stick down) are low attacks.
bool low_button_entry(const drone_move_entry* move) {
  // The match is by address, so a move counts as low only if it points into the active style's own
  // button table; a copy with the same contents gives false.
  const style_table_row* table =
      plyr_pdata->active_moveset ? plyr_pdata->active_moveset->style_table.get() : nullptr;
  if (!table || move->kind != STYLE_KIND_STYLE_SCRIPT) return false;
  // Division gives the button row and the remainder the stick column: with five stick states to a
  // row, 12 is row 2, column 2 and 17 is row 3, column 2.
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

namespace {

// The same codes are compared with the opponent's walk_word in step_aside_of_human, so the two
// sets of numbers have to stay in step.
constexpr s32 SIDE_NONE = 0, SIDE_LEFT = 1, SIDE_RIGHT = 2, SIDE_UP = 3, SIDE_DOWN = 4,
              SIDE_DOWN_AND_ACROSS = 5;
constexpr s32 HIS_STATES_WITHOUT_STEP = 0x1500;  // ducking, hit, attacking
constexpr s32 SIDE_STEP_TICKS = 5;

const rvpdata_plyr* his_record() { return plyr_pdata ? plyr_pdata->his_pdata : nullptr; }

bool he_is_human() {
  const rvpdata_plyr* his = his_record();
  // The range test guards the index into the players array as well as the control state read.
  return his && his->plyr_num >= 0 && his->plyr_num < 2 &&
         g_game_info.players[his->plyr_num].control_state == PLYR_CONTROL_HUMAN;
}

// Where the human opponent holds his stick: left or right (with down: 5), else up, else down;
// 0 for none and against a computer.
s32 his_stick_side() {
  // Passing this test also proves that his_record() is not null and that plyr_num is a valid
  // index, which the next statement relies on.
  if (!he_is_human()) return SIDE_NONE;
  const s32 port = g_game_info.players[his_record()->plyr_num].port;
  const bool down = check_switch(port, ROW_DOWN) != 0;
  // Left and right are tested before up, so an up-left diagonal counts as left; only down is
  // combined with them.
  if (check_switch(port, ROW_LEFT)) return down ? SIDE_DOWN_AND_ACROSS : SIDE_LEFT;
  if (check_switch(port, ROW_RIGHT)) return down ? SIDE_DOWN_AND_ACROSS : SIDE_RIGHT;
  if (check_switch(port, ROW_UP)) return SIDE_UP;
  return down ? SIDE_DOWN : SIDE_NONE;
}

// The chance of stepping aside before a style move against a human who steps or holds his stick.
s32 side_step_chance(const DroneAI* ai) {
  // Difficulty 2 starts stepping at ladder level 4. A result of 0 makes the caller give up before
  // it draws a random number.
  switch (ai->option_difficulty) {
    case 2: return ai->ladder_level > 3 ? 35 : 0;
    case 3: return 60;
    case 4: return 85;
    default: return 0;
  }
}

// Before a style move: a short step to the side a human steps or leans to (up: toward his right
// side as I see it, down: the other way), as the difficulty's chance has it. His own side-step's
// code (the stick position it began with, kept in his walk word while it runs) counts as much as
// where he holds his stick now.
void step_aside_of_human(const DroneAI* ai, s32 side) {
  const rvpdata_plyr* his = his_record();
  // he_is_human has to come first: it is what proves that his is not null before his state is
  // read.
  if (!he_is_human() || (his->state & HIS_STATES_WITHOUT_STEP) ||
      (g_game_info.flags[0] & GI0_ROUND_OVER) || (g_game_info.flags[1] & GI1_MATCH_DECIDED))
    return;
  const s32 stepping = his->walk_word;
  if (stepping == SIDE_NONE && side == SIDE_NONE) return;
  const s32 chance = side_step_chance(ai);
  // The roll runs from 0 to 99, so a chance of 35 succeeds on 0 to 34.
  if (chance <= 0 || s32(randu0(100)) >= chance) return;
  const s32 right = is_a_to_the_right_of_b(plyr_pdata->his_obj, plyr_obj) ? 1 : 0;
  // Up is tested before down across both sources, so a stick held up wins over a running step that
  // began with down. A lean to the left or right passes the earlier test but leads to no step
  // here.
  if (stepping == SIDE_UP || side == SIDE_UP)
    drone_step_LR_true(always_true, SIDE_STEP_TICKS, right);
  else if (stepping == SIDE_DOWN || side == SIDE_DOWN)
    drone_step_LR_true(always_true, SIDE_STEP_TICKS, 1 - right);
}

}  // namespace

// Does not return to its caller: each path ends in a jump_sleep, either here or in
// drone_ai_run_move. Code placed after a call to it runs only if that changes.
f32 drone_ai_perform_script_attack() {
  DroneAI* ai = my_drone_ai();
  const s32 side = his_stick_side();
  const drone_move_entry* move = ai->chosen_move;
  if (!move) {
    blend_to_stance(STANCE_BLEND);
    jump_sleep(j_exit, 0.0f);
  }
  // A character move is held back by a base wait plus a random part below the second table value:
  // a base of 10 and a spread of 5 would sleep 10 to 14. Other moves skip the wait and may step
  // aside instead.
  if (ai->chosen_move_source == SOURCE_CHARACTER)
    rvproc_sleep(f32(skill_value(ST_BASE_SPECIAL_MOVE_WAIT, ai->skill) +
                     s32(randu0(u32(skill_value(ST_RAND_SPECIAL_MOVE_WAIT, ai->skill))))));
  else
    step_aside_of_human(ai, side);
  return drone_ai_run_move(move);
}

// Needs a move that is not null. The airborne test comes before the chores, so a fighter off the
// ground leaves without having prepared or dispatched anything.
f32 drone_ai_run_move(const drone_move_entry* move) {
  if (am_i_airborn()) jump_sleep(j_exit, 0.0f);
  pre_attack_chores();
  // The low state is set before the dispatch, so that it already holds when the move's script
  // begins.
  if (low_button_entry(move)) set_my_state(STATE_ATTACK_DOWN);
  // The opponent's moves of kind 3 run nothing.
  if (move->kind != STYLE_KIND_HIS_SCRIPT) dispatch_style_entry(plyr_pdata, *move);
  jump_sleep(j_exit, 0.0f);
}

// Sleeps on success, so it has to run in the fighter process. It returns 0 when the change is
// refused or the style is already active. STYLE_ARENA means style 0 but is also allowed in the
// middle of a move, where a plain 0 is refused.
s32 drone_ai_force_change_style(DroneAI* ai, s32 style) {
  rvpdata_plyr* me = plyr_pdata;
  if (!me || is_big_boss(me) ||
      (g_DroneOverrideInfo.override_bits & DRONE_OVERRIDE_NO_STYLE_CHANGE) ||
      ai->combo_in_progress == 1 || ai->super_combo_in_progress == 1 ||
      ((me->state & STATE_IN_MOVE) && style != STYLE_ARENA))
    return 0;
  // Converted only after the guard above has used the distinction between 3 and 0.
  if (style == STYLE_ARENA) style = 0;
  if (style == me->active_style) return 0;
  // With a partner the requested number no longer matters: one swap is made whichever style was
  // asked for.
  if (me->has_sidekick) {
    // A partner pair changes style by swapping partners, which the partner process carries out.
    advance_sidekick_with_moveset(me);
    blend_to_stance(STANCE_BLEND);
    rvproc_sleep(1.0f);
    return 1;
  }
  if (style == STYLE_NEXT) {
    advance_active_moveset(me);
  } else {
    // The limit of three ends the loop even if the style is not reached. A return of 1 therefore
    // does not prove that the requested style is active; a caller that depends on it has to
    // compare active_style.
    for (s32 tries = 0; tries < 3 && me->active_style != style; ++tries) advance_active_moveset(me);
  }
  snd_req(SOUND_STYLE_CHANGE);
  blend_to_stance(STANCE_BLEND);
  rvproc_sleep(1.0f);
  return 1;
}

// ---- Attack decision ----------------------------------------------------------------------------

namespace {

// These are squared distances, compared with distance_sq without taking a root: REACH_SQ is about
// 2.42 apart and FAR_SQ about 3.82.
constexpr f32 BOSS_REACH_SQ = 6.567084312438965f, REACH_SQ = 5.837408065795898f;
constexpr f32 JUMP_NEAR_SQ = 6.739999771118164f, JUMP_FAR_SQ = 11.0f;
constexpr f32 FAR_SQ = 14.6f, MID_SQ = 2.810317277908325f, LOW_SQ = 4.378056049346924f;
constexpr f32 COMBO_OPENER_SQ = 7.188373565673828f, LOW_PREFERENCE_SQ = 2.0f;
constexpr f32 LOW_HEIGHT = 0.4f;
constexpr s32 CAT_CLOSE = 0, CAT_MID = 1, CAT_LONG = 2, CAT_LOW = 3, CAT_POP_UP = 10,
              CAT_ANTI_AIR = 12;
constexpr s32 STYLE_SOURCE = 2;
constexpr s32 CHAR_SLOW_STYLES = 27;

// Gives 0 to 99, so "roll100() < 30" holds 30 times in 100, a chance of 0 or less fails every time
// and one of 100 or more succeeds every time.
s32 roll100() { return s32(randu0(100)); }
// A spread of 0 to n - 1 added or taken away at even odds.
s32 spread(s32 q, u32 up, u32 down) {
  // For example, spread(60, 10, 5) gives 60 to 69 on one half of the rolls and 56 to 60 on the
  // other.
  return roll100() < 50 ? q + s32(randu0(up)) : q - s32(randu0(down));
}
// Unlike his_record, this reads plyr_pdata untested, so call it only where the fighter's record is
// known to exist.
const rvpdata_plyr* him() { return plyr_pdata->his_pdata; }
s32 style_rows(s32 category) {
  const style_table_row* table =
      plyr_pdata->active_moveset ? plyr_pdata->active_moveset->style_table.get() : nullptr;
  // A missing moveset or table counts as an empty category, so callers need only test for zero
  // rows.
  return table ? table->ai[category].rows : 0;
}

// The combo's opener: low against a ducking opponent, else the close, pop-up or middle category.
const drone_move_entry* combo_opener() {
  moveset* m = plyr_pdata->active_moveset;
  if (him()->state & STATE_CROUCHING) return get_random_fightstyle_attack(m, CAT_LOW, 1);
  // A category needs at least seven rows to be considered. When both qualify and he is in range,
  // the separate rolls give 30 percent close, 21 percent pop-up (30 percent of the remaining 70)
  // and 49 percent middle.
  if (style_rows(CAT_CLOSE) > 6 && xz_distance_between_players() < COMBO_OPENER_SQ &&
      roll100() < 30)
    return get_random_fightstyle_attack(m, CAT_CLOSE, 1);
  if (style_rows(CAT_POP_UP) > 6 && roll100() < 30)
    return get_random_fightstyle_attack(m, CAT_POP_UP, 1);
  return get_random_fightstyle_attack(m, CAT_MID, 1);
}

// The chosen move run now in the fighter process, or started there.
s32 run_or_start(DroneAI* ai, const drone_move_entry* move, s32 in_process,
                 s32 source = STYLE_SOURCE) {
  // Move and source are stored before either path, because the executor takes no arguments and
  // reads both from DroneAI.
  ai->chosen_move = move;
  ai->chosen_move_source = source;
  // In the fighter process this call leaves through a jump, so the start below serves the other
  // case.
  if (in_process) drone_ai_perform_script_attack();
  return drone_ai_start_action(ai, drone_ai_perform_script_attack);
}

// Whether to answer a ducking opponent low, by how long he has ducked.
bool low_against_ducking(const DroneAI* ai) {
  const s32 O = ai->option_difficulty;
  if (O < 2 || (O == 2 && ai->ladder_level < 4)) return false;
  // The unsigned difference stays right when the tick counter wraps.
  const u32 ducked = u32(game_tick_ctr) - ai->his_duck_start_tick;
  // In the first 15 ticks only difficulty 4 reacts, at 70 percent. From 15 to 120 ticks the chance
  // is 20, 40 or 50 percent by difficulty, and after 120 ticks it is certain.
  if (ducked < 15) return O == 4 && roll100() < 70;
  if (ducked > 120) return true;
  return roll100() < (O == 2 ? 20 : O == 3 ? 40 : 50);
}

}  // namespace

// Makes one roll in thousandths for attacking at all, then lets later rolls overwrite the kind: a
// jump replaces a special, which replaces a pop-up, which replaces a combo. A force of 1 skips the
// first roll but not the guards.
s32 drone_ai_should_be_attacking(DroneAI* ai, s32* kind, s32 force) {
  if ((g_DroneOverrideInfo.override_bits & DRONE_OVERRIDE_NO_ATTACKS) ||
      !drone_ai_fighter_ready(plyr_pdata))
    return 0;
  const s32 S = ai->skill, L = ai->ladder_level, O = ai->option_difficulty;
  *kind = DRONE_ATTACK_NORMAL;
  s32 p = skill_value(ST_LIKELIHOOD_OF_ATTACKING, S);
  if (ai->ai_state == DRONE_DEFEND) {
    p -= S > 3 ? 20 : 10;
    // The floor applies only while defending. With a table value of 70 and skill 5, p drops to 50,
    // is raised to 60, and the spread makes it 56 to 69, about 6 percent for each call.
    p = std::max(p, 60);
  }
  if (ai->ai_state == DRONE_ATTACK && S > 1) p += 10;
  p = spread(p, 10, 5);
  // On the first ladder level this replaces everything worked out above with 1 percent.
  if (L == 0) p = 10;
  if (!(s32(randu0(1000)) < p || force == 1)) {
    ai->special_request = 0;
    return 0;
  }
  const bool boss = is_big_boss(plyr_pdata) != 0;
  const f32 reach = boss ? BOSS_REACH_SQ : REACH_SQ;
  const bool attract = get_game_state() == GAME_STATE_ATTRACT;

  // The combo's and the pop-up's chances share their steps.
  const auto chain_chance = [&](skill_table table, bool combo) {
    // Order matters here: the fixed values for difficulties 3 and 4 overwrite the table value and
    // its adjustments, and attract mode then overwrites those for combos. At skill 6 and
    // difficulty 4 a combo has 70 percent whatever the table says, unless the state is
    // DRONE_KNOCKDOWN, which returns 0 first.
    s32 q = skill_value(table, S);
    if (ai->ai_state == DRONE_KNOCKDOWN) return 0;
    if (ai->ai_state == DRONE_DEFEND) q -= 2;
    if (ai->ai_state == DRONE_BERSERK || ai->ai_state == DRONE_DODGE_ATTACK) q += S > 5 ? 3 : 1;
    q = spread(q, 2, 2);
    if (L > 2 && ai->strong_opponent) q += combo ? 10 : 2;
    if (combo && S > 4 && O == 4) q = 70;
    if (combo && S > 4 && O == 3) q = 40;
    if (attract) q = combo ? 40 : q + 3;
    // A negative result becomes 1, so adjustments cannot rule the attack out entirely; an exact 0
    // stays 0.
    return q < 0 ? 1 : q;
  };
  if (roll100() < chain_chance(ST_LIKELIHOOD_OF_COMBO_ATTACKING, true) && ai->distance_sq < reach)
    *kind = DRONE_ATTACK_COMBO;
  if (roll100() < chain_chance(ST_LIKELIHOOD_OF_POP_UP_ATTACKING, false) && ai->distance_sq < reach)
    *kind = DRONE_ATTACK_POP_UP;

  s32 q = skill_value(ST_LIKELIHOOD_OF_SPECIAL_ATTACKING, S);
  if (g_DroneOverrideInfo.override_bits & DRONE_OVERRIDE_NO_SPECIAL_ATTACKS) {
    q = 0;
  } else {
    if (ai->ai_state == DRONE_DEFEND) q -= 5;
    if (ai->ai_state == DRONE_ATTACK) q += 3;
    if (q < 0) q = 1;
    q = spread(q, 3, 3);
    if (q < 0) q = 1;
    // Taken off after the floors, so a small chance can end below zero: 2 becomes -2 and the roll
    // cannot succeed.
    if (O == 4) q -= 4;
  }
  if (roll100() < q || ai->special_request == 1) {
    // Against a blocking opponent only 20 percent of the specials get through; otherwise the kind
    // picked earlier stands.
    if (!((him()->state & STATE_BLOCKING) && roll100() >= 20)) {
      *kind = DRONE_ATTACK_SPECIAL;
      // On the first ladder level with skill below 2, a successful special roll ends as a normal
      // attack and also cancels a combo or pop-up picked above.
      if (S < 2 && L == 0) *kind = DRONE_ATTACK_NORMAL;
    }
  }
  // The band is roughly 2.6 to 3.3 apart, outside the reach of combos and pop-ups, so a jump can
  // only replace a normal or special attack here.
  if (ai->distance_sq > JUMP_NEAR_SQ && ai->distance_sq < JUMP_FAR_SQ && !boss) {
    const s32 j = ai->ai_state == DRONE_EVADE ? 2 : 7;
    if (roll100() < j && S < 7) *kind = DRONE_ATTACK_JUMP;
  }
  return 1;
}

s32 drone_ai_change_attack_to_low(DroneAI* ai) {
  // The roll is drawn once and used for both sets of limits. At difficulty 3 a blocking opponent
  // is attacked low 25 percent of the time, not 25 plus a further 10.
  const s32 roll = roll100(), O = ai->option_difficulty;
  // A crouching ducker is tested before the difficulty and distance limits, so it attacks low 80
  // percent of the time even on the easiest setting.
  if (ai->ai_state == DRONE_DUCKER && (plyr_pdata->state & STATE_CROUCHING) && roll100() < 80)
    return 1;
  if (O < 2 || (O == 2 && ai->ladder_level < 2) || ai->distance_sq > LOW_PREFERENCE_SQ) return 0;
  if (him()->state & STATE_BLOCKING) {
    if ((O == 2 && roll < 15) || (O == 3 && roll < 25) || (O == 4 && roll < 35)) return 1;
  }
  return (O == 2 && roll < 5) || (O == 3 && roll < 10) || (O == 4 && roll < 15) ? 1 : 0;
}

s32 drone_ai_attack_category(DroneAI* ai, s32 low) {
  const f32 D = ai->distance_sq;
  s32 c;
  if (D > FAR_SQ) {
    c = CAT_LONG;
  } else if (D > DRONE_CLOSE_RANGE_SQ) {
    c = CAT_MID;
  } else if (D > MID_SQ) {
    c = D < LOW_SQ && low ? CAT_LOW : CAT_MID;
  } else if ((him()->state & (STATE_BLOCKING | STATE_CROUCHING)) ||
             (plyr_pdata->his_obj &&
              plyr_pdata->his_obj->pos.y < g_game_info.bgnd.ground_height + LOW_HEIGHT)) {
    // At the closest range, a guard, a duck or a body less than 0.4 above the ground calls for a
    // low move whatever low says.
    c = CAT_LOW;
  } else {
    c = CAT_CLOSE;
    // The second roll follows a failed first one: with low set and a state other than
    // DRONE_DUCKER, the shares are 10 percent middle, 27 percent low and 63 percent close.
    if (roll100() < 10)
      c = CAT_MID;
    else if (low && (ai->ai_state == DRONE_DUCKER || roll100() < 30))
      c = CAT_LOW;
  }
  // Placed last so that an airborne opponent within close range overrides the category chosen by
  // distance.
  if (is_he_airborn() && D <= DRONE_CLOSE_RANGE_SQ) c = CAT_ANTI_AIR;
  return c;
}

// Returns 0 when no attack was found. With in_process set, a successful normal, special or combo
// attack does not return at all, so the caller must finish its own bookkeeping before the call.
s32 drone_ai_check_attack(DroneAI* ai, s32 force, s32 in_process) {
  s32 kind = DRONE_ATTACK_NORMAL;
  if (!drone_ai_should_be_attacking(ai, &kind, force)) return 0;
  if (in_process && kind == DRONE_ATTACK_JUMP) kind = DRONE_ATTACK_NORMAL;
  s32 low = 0;
  if ((him()->state & STATE_CROUCHING) && low_against_ducking(ai)) {
    low = 1;
    // Answering a duck gives up the combo, pop-up, special or jump, because low is only used by
    // the category choice in the default case.
    kind = DRONE_ATTACK_NORMAL;
  }
  if (drone_ai_change_attack_to_low(ai)) low = 1;
  moveset* m = plyr_pdata->active_moveset;
  switch (kind) {
    case DRONE_ATTACK_COMBO: {
      const drone_move_entry* move = combo_opener();
      return move ? run_or_start(ai, move, in_process) : 0;
    }
    case DRONE_ATTACK_POP_UP: {
      // Started as an action even from the fighter process itself.
      const drone_move_entry* move = get_random_fightstyle_attack(m, CAT_POP_UP, 2);
      return move ? run_or_start(ai, move, 0) : 0;
    }
    case DRONE_ATTACK_JUMP: drone_ai_perform_jump_attack(ai); return 1;
    default: {
      const s32 c = drone_ai_attack_category(ai, low);
      // The long category is served by the character's own moves only; counting its style rows as
      // 0 makes the attack fail when no such move is found.
      const s32 rows = c == CAT_LONG ? 0 : style_rows(c);
      // A special move of the character's category, unless the style has none to offer instead
      // and a third of the time (not against a grounded opponent) the computer finds nothing.
      if (kind == DRONE_ATTACK_SPECIAL && drone_ai_character_row_count(c) > 0) {
        if (rows == 0 && him()->state != STATE_HIT_GROUND && randu0(3) == 0) {
          ai->no_move_found = 1;
          return 0;
        }
        // If no row comes back, the code falls through to the style's own moves in the same
        // category.
        if (const drone_move_entry* special = drone_ai_character_row(c))
          return run_or_start(ai, special, in_process, SOURCE_CHARACTER);
      }
      if (rows <= 0) return 0;
      const drone_move_entry* move = get_random_fightstyle_attack(m, c, 0);
      return move ? run_or_start(ai, move, in_process) : 0;
    }
  }
}

void drone_ai_perform_jump_attack(DroneAI* ai) {
  // Cleared before the jump starts, so that a mark left by an earlier jump does not carry over.
  ai->air_follow_up_done = 0;
  drone_ai_start_action(ai, jump_towards_opponent_with_jexit);
  set_my_state(0);
}

s32 drone_ai_check_push(DroneAI* ai) {
  // The ability test comes first, so fighters that cannot push make no roll; the others push 8
  // percent of the time within about 2.09.
  if (drone_ai_can_push(ai) && ai->distance_sq < LOW_SQ && roll100() < 8)
    return drone_ai_start_action(ai, SERVICE(watcher_services, drone_ai_perform_push));
  return 0;
}

s32 drone_ai_should_evade_attack(DroneAI* ai) {
  if (!drone_ai_fighter_ready(plyr_pdata)) return 0;
  // The value is in thousandths: a table value of 50 becomes 26 to 74, or 126 to 174 for a big
  // boss, which is 12.6 to 17.4 percent.
  s32 p = spread(skill_value(ST_LIKELIHOOD_OF_EVADE_ATTACKING, ai->skill), 25, 25);
  if (is_big_boss(plyr_pdata)) p += 100;
  return s32(randu0(1000)) < p ? 1 : 0;
}

s32 drone_ai_check_change_style(DroneAI* ai) {
  const u32 now = u32(rv_exec_tick());
  // Comparing the signed difference keeps the timer right across a wrap of the tick counter.
  if (s32(ai->next_style_check_tick - now) > 0 ||
      (g_DroneOverrideInfo.override_bits & DRONE_OVERRIDE_NO_STYLE_CHANGE))
    return 0;
  // The next check is set 120, 180, 240 or 300 ticks ahead before the hidden test, so a hidden
  // fighter also waits a full interval.
  ai->next_style_check_tick = now + 120 + 60 * randu0(4);
  if (!plyr_obj || (plyr_obj->frame_flags & RVOBJ_HIDDEN)) return 0;
  if (plyr_pdata->character == CHAR_SLOW_STYLES) {
    if (roll100() < 10) {
      ai->next_style_check_tick = now + 60 + 60 * randu0(2);
      return 0;
    }
    // Added to the interval set above, this gives 180 to 420 ticks between attempts for this
    // character.
    ai->next_style_check_tick += 60 + 60 * randu0(2);
  }
  return drone_ai_start_action(ai, drone_ai_change_style);
}

f32 drone_ai_change_style() {
  // The random style may be the active one, in which case nothing changes and the fighter simply
  // goes back to its entry.
  drone_ai_force_change_style(my_drone_ai(), s32(randu0(3)));
  jump_sleep(SERVICE(stance_services, drone_entry), 0.0f);
}

f32 drone_ai_perform_attack() {
  DroneAI* ai = my_drone_ai();
  if (!drone_ai_fighter_ready(plyr_pdata)) return 1.0f;
  pre_attack_chores();
  // attack_category has to be set before this entry is started, as the low and weapon entries do.
  const drone_move_entry* move =
      get_random_fightstyle_attack(plyr_pdata->active_moveset, ai->attack_category, 0);
  if (!move || am_i_airborn()) jump_sleep(j_exit, 0.0f);
  return drone_ai_run_move(move);
}

f32 drone_ai_perform_combo_attack() {
  DroneAI* ai = my_drone_ai();
  const drone_move_entry* move = combo_opener();
  // Set before the move starts, because drone_ai_force_change_style refuses to change style while
  // it is 1.
  ai->combo_in_progress = 1;
  if (!move) jump_sleep(j_exit, 0.0f);
  ai->chosen_move = move;
  jump_sleep(drone_ai_perform_script_attack, 0.0f);
}

f32 drone_ai_perform_range_attack() {
  DroneAI* ai = my_drone_ai();
  const s32 c = ai->distance_sq > FAR_SQ ? CAT_LONG : CAT_MID;
  if (const drone_move_entry* special = drone_ai_character_row(c)) {
    ai->chosen_move = special;
    ai->chosen_move_source = SOURCE_CHARACTER;
    // Leaves by a jump of its own, so the exit below is for the case where the character has no
    // row for this range.
    drone_ai_perform_script_attack();
  }
  jump_sleep(j_exit, 0.0f);
}
