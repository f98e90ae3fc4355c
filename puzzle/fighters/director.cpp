// director.cpp -- the director process that decides every tick what the two small fighters do:
// immediate requests first, the centre of the fight sliding with the board balance, a free
// fighter's taunts and walks home, the next buffered move once both are free, the round-end
// scenes and the hand-over to the hazard at the end of the match; the handlers that send the
// fighters into their move bodies; the bodies every fighter process returns to between moves.

#include <cmath>

#include "combat/anim/anim_verbs.h"
#include "combat/motion/motion.h"
#include "combat/stance/stance.h"
#include "kernel/math/mtrand2.h"
#include "kernel/script/rv_cmdscript.h"
#include "puzzle/fighters/fighters_local.h"

namespace {

pz_fighters_engine& E = g_pz_fighters_engine;

// Compared with the whole state, not used as a mask: while either fighter's state equals it
// exactly, no centre-position move starts.
constexpr s32 kBreakerReaction = 0x605;
// Director ticks between two shifts of the centre. Ticks outside the fight or spent on an
// immediate request do not count, because they return before the countdown.
constexpr s32 kCentreInterval = 360;

// The first-move scenes: {body, cumulative percentage bound}.
struct pz_move_choice {
  rvproc_entry* body;
  u32 bound;
  u32 parameter;
};
// A roll below 30 picks the first row, 30 to 59 the second and 60 to 99 the third. The bounds must
// keep rising, since the search stops at the first one above the roll.
const pz_move_choice fistMoveMadeTable[] = {
    {pz_fighter_back_and_forth_showoff, 30, 6},
    {pz_fighter_punch_dizzyfall, 60, 6},
    {pz_fighter_footstomp, 100, 255},
};

// Any value but 1 counts as player 0, so the result is a valid index whatever is passed.
u32 other_of(u32 player) { return player == 1 ? 0u : 1u; }

// The steps every handler shares; the actor.
u32 handler_start() {
  pz_move_record& m = E.current;
  const u32 actor = m.player == 1 ? 1u : 0u;
  const f32 home = pz_fighter_fetch_plyr_to_home_post_distance(s32(actor));
  // The classes are the single bits 1, 2 and 4, not a running number: a fighter 3.0 from his home
  // post gets 2, one at 6.2 gets 4.
  m.distance_class = home < 2.45f ? 1u : home < 6.2f ? 2u : 4u;
  E.activity[actor] = PZ_ACT_ACTING;
  E.activity[other_of(actor)] = PZ_ACT_WATCHING;
  // The 0x200 in this mask marks the fighter as busy: the round-end scenes, the first-block scene
  // and the random events all pass over a fighter who has it.
  pz_add_state(s32(actor), 0x1200);
  // A plain assignment, so a PZ_KEEP_DISTANCE left in the record is dropped and the attack code
  // may again adjust the distance.
  m.landing = PZ_LANDS;
  return actor;
}

// With a null other_body the opponent keeps running the body he is in, although handler_start has
// already marked him as watching.
void handle(rvproc_entry* actor_body, rvproc_entry* other_body) {
  const u32 actor = handler_start();
  pz_send(s32(actor), actor_body);
  if (other_body) pz_send(s32(other_of(actor)), other_body);
}

// A centre-position move for `player`.
s32 start_for(u32 player, void (*handler)()) {
  // The player must be stored before the handler runs, because handler_start takes the actor from
  // the current record. The result of 1 tells the director that this tick is used up.
  E.current.player = player;
  handler();
  return 1;
}

// Both fighters may be sent in one call; 0.1 either side of the post counts as being there. The
// flag is only ever raised, so the caller must clear it first.
void walk_home_if_misplaced(bool* any) {
  for (s32 p = 0; p < 2; ++p) {
    const f32 d = pz_signed_distance(p);
    if (d < -0.1f || d > 0.1f) {
      E.activity[p] = PZ_ACT_WALKING_HOME;
      pz_send(p, pz_fighter_move_into_desired_position);
      *any = true;
    }
  }
}

void start_next_pending(bool simplified) {
  E.at_rest = 0;
  if (E.pending_count == 0) return;
  // The oldest request is copied out, so handlers can change the current record without touching
  // the queue. Moving just slot 1 down is enough only while the queue holds at most two records.
  E.current = E.pending[0];
  if (E.pending_count > 1) E.pending[0] = E.pending[1];
  --E.pending_count;
  pz_move_record& m = E.current;
  // A default for the new move. The attack code later replaces it from the move's description, and
  // the winning-big handler clears it.
  m.interruptible = 1;
  E.move_in_progress = 0;
  E.breakout = 0;
  m.cont[0] = m.cont[1] = 0;
  // Used while a bar is above 0.95: kinds 3 and 4 become 5, 6 becomes 7, 8 becomes 9, 10 and 11
  // become 12. Other kinds, such as 5, pass unchanged.
  if (simplified && m.request_kind == PZ_REQ_MOVE) {
    switch (m.move_kind) {
      case 3:
      case 4: m.move_kind = 5; break;
      case 6: m.move_kind = 7; break;
      case 8: m.move_kind = 9; break;
      case 10:
      case 11: m.move_kind = 12; break;
      default: break;
    }
  }
  void (*handler)() = nullptr;
  switch (m.request_kind) {
    // Handled in place instead of through a handler. Clearing fighting at the end makes the next
    // director tick take its out-of-fight branch, and the centre weight is reset before the start
    // positions are calculated, as in the periodic shift.
    case PZ_REQ_END_OF_ROUND:
      E.move_in_progress = 1;
      pz_fighter_perform_end_of_round_anims(m.player, other_of(m.player));
      E.centre_weight = 0.0f;
      SERVICE(pz_hazard_services, endstrike_round_over)();
      pz_fighter_calculate_start_pos();
      E.fighting = 0;
      return;
    case PZ_REQ_MOVE: handler = pz_fighter_handle_move; break;
    case PZ_REQ_RELIEF: handler = pz_fighter_handle_relief_move; break;
    case PZ_REQ_OHNO: handler = pz_fighter_handle_ohno_move; break;
    case PZ_REQ_PEAK: handler = pz_fighter_handle_peak_move; break;
    case PZ_REQ_OHYEAH: handler = pz_fighter_handle_ohyeah_move; break;
    case PZ_REQ_WINNING_BIG: handler = pz_fighter_handle_winning_big_based_on_score_move; break;
    // The unknown request has already left the queue and move_in_progress is still 0, so a later
    // tick simply goes on with the next one.
    default: return;
  }
  E.move_in_progress = 1;
  handler();
}

}  // namespace

// ---- Handlers -----------------------------------------------------------------------------------

void pz_fighter_handle_dual_off_center_Move() {
  // Both fighters move in each case. A roll of 80 gives both the flippy body, 60 gives the actor
  // the propell and the other the flippy, and 20 pairs the propell with its dummy.
  const u32 roll = randu0(100);
  if (roll >= 50)
    handle(roll >= 75 ? pz_fighter_smart_flippy : pz_fighter_light_propell,
           pz_fighter_smart_flippy);
  else
    handle(pz_fighter_light_propell, pz_fighter_dummy_propell);
}
void pz_fighter_handle_center_pos_minor_adjustment() {
  handle(pz_fighter_perform_center_pos_minor_adjustement, nullptr);
}
void pz_fighter_handle_center_pos_single_close_move() {
  handle(pz_fighter_perform_center_pos_single_close_move, nullptr);
}
void pz_fighter_handle_center_pos_single_range_move() {
  handle(pz_fighter_perform_center_pos_single_range_move, nullptr);
}
void pz_fighter_handle_center_pos_range_attack() {
  handle(pz_fighter_perform_center_pos_range_attack, nullptr);
}
void pz_fighter_handle_distance_attack() { handle(pz_fighter_perform_dist_attack, nullptr); }
void pz_fighter_handle_off_wall_attack() { handle(pz_fighter_perform_off_wall_attack, nullptr); }
void pz_fighter_handle_winning_big_based_on_score_move() {
  handle(pz_fighter_give_present, nullptr);
  // Overrides the 1 that start_next_pending stored just before calling this handler.
  E.current.interruptible = 0;
}
void pz_fighter_handle_super_move_available() {
  handle(pz_fighter_perform_super_move_just_enabled,
         pz_fighter_perform_other_guy_super_move_just_enabled);
}
void pz_fighter_handle_ohyeah_move() {
  handle(pz_fighter_perform_ohyeah_move, pz_fighter_perform_other_guy_ohyeah);
}
void pz_fighter_handle_in_super_move() {
  handle(pz_fighter_perform_holding_onto_super_move,
         pz_fighter_perform_other_guy_holding_onto_super_move);
}
void pz_fighter_handle_ohno_move() {
  handle(pz_fighter_perform_ohno_move, pz_fighter_perform_other_guy_ohno);
}
void pz_fighter_handle_peak_move() { handle(pz_fighter_perform_peak_move, nullptr); }
void pz_fighter_handle_relief_move() { handle(pz_fighter_perform_relief_move, nullptr); }
void pz_fighter_handle_special_move() { handle(pz_fighter_perform_special_move, nullptr); }
void pz_fighter_handle_move() {
  pz_move_record& m = E.current;
  const u32 actor = handler_start();
  // The same replacement of 3 by 5 as in the simplified path, made here when the opponent's bar is
  // above 0.95.
  if (m.move_kind == 3 && pz_bar(s32(other_of(actor))) > 0.95f) m.move_kind = 5;
  if (m.move_kind < 14) pz_send(s32(actor), pz_fighter_perform_scripted_move);
}

// ---- Pending moves, scenes and the free fighter
// --------------------------------------------------------

void pz_fighters_handle_next_pending_move() { start_next_pending(false); }
void pz_fighters_handle_next_pending_move_simplified() { start_next_pending(true); }

// The roll and the distance choose the scene together. A roll of 40 at distance 1.0 plays the
// scripted scene, but at distance 2.0 it falls through to the whew and ground-pound pair; 85 and
// above gives the happy and disbelief pair.
void pz_fighter_perform_end_of_round_anims(u32 winner, u32 loser) {
  const u32 roll = randu0(100);
  rvproc_entry* win = nullptr;
  rvproc_entry* lose = nullptr;
  if (roll < 20) {
    win = pz_fighter_round_victory, lose = pz_fighter_round_failure;
  } else if (roll < 65 && pz_fighters_distance() < 1.2f) {
    E.current.player = winner;
    E.current.landing = PZ_LANDS;
    if (rvproc* p = pz_fighter_get_player_proc(s32(winner))) {
      // The function number has to be in place before the transfer, since the body the process is
      // moved into takes no arguments. Only the winner's process is moved here.
      if (cmdscript* state = get_cmdscript_for_proc(p)) state->next_function = PZ_SCENE_FUNCTION;
      xfer_player_proc(p, r_pz_call_script_function);
    }
    return;
  } else if (roll < 85) {
    win = pz_fighter_round_whew, lose = pz_fighter_round_ground_pound;
  } else {
    win = pz_fighter_big_time_happy, lose = pz_fighter_disbelief;
  }
  const u32 who[2] = {winner, loser};
  rvproc_entry* body[2] = {win, lose};
  for (s32 i = 0; i < 2; ++i) {
    const s32 p = who[i] == 1 ? 1 : 0;
    // A busy fighter is left to finish and keeps his activity; the other one still gets his scene.
    if (pz_state(p) & 0x200) continue;
    pz_add_state(p, 0x4201);
    E.activity[p] = i == 0 ? PZ_ACT_ROUND_WINNER : PZ_ACT_ROUND_LOSER;
    pz_send(p, body[i]);
  }
}

void pz_fighter_first_block_has_been_placed(s32 player) {
  const u32 roll = randu0(100);
  const u32 p = player == 1 ? 1u : 0u;
  E.current.player = p;
  E.current.priority = 15;
  // The last row is the fallback should no bound lie above the roll.
  const pz_move_choice* choice = &fistMoveMadeTable[2];
  for (const pz_move_choice& c : fistMoveMadeTable)
    if (c.bound > roll) {
      choice = &c;
      break;
    }
  if (pz_state(s32(p)) & 0x200) return;
  E.activity[p] = PZ_ACT_ACTING;
  E.activity[other_of(p)] = PZ_ACT_WATCHING;
  pz_add_state(s32(p), 0x1200);
  E.current.landing = PZ_LANDS;
  E.move_in_progress = 1;
  pz_send(s32(p), choice->body);
}

// Works on the record it is given, not on the current one. A null record or a busy fighter means
// nothing happens, and the result is 0.0f either way; move_in_progress is what shows that a move
// began.
f32 pz_fighter_process_random_endstrike_event(pz_move_record* record, rvproc_entry* body) {
  if (!record) return 0.0f;
  const s32 p = record->player == 1 ? 1 : 0;
  if (pz_state(p) & 0x200) return 0.0f;
  E.activity[p] = PZ_ACT_ACTING;
  E.activity[1 - p] = PZ_ACT_WATCHING;
  pz_add_state(p, 0x1200);
  record->landing = PZ_LANDS;
  E.move_in_progress = 1;
  pz_send(p, body);
  return 0.0f;
}

s32 pz_fighter_individual_plyr_do_something(s32 player, s32 other_code) {
  E.at_rest = 0;
  const s32 p = player == 1 ? 1 : 0;
  const f32 d = pz_signed_distance(p);
  // Laughs and taunts need room between the fighters and a fighter less than 1.0 from his post;
  // otherwise only the walk home is considered.
  if (pz_fighters_distance() > 1.45f && d > -1.0f && d < 1.0f) {
    if (E.taunt_timer <= 0 && other_code == PZ_ACT_HIT && randu0(100) < 50) {
      pz_send(p, pz_fighter_laugh_small);
      E.activity[p] = PZ_ACT_ACTING;
      // The timer drops by one per fighting tick and a taunt needs 60 or less, so a laugh holds
      // back the next taunt for 300 ticks, and a taunt, which sets 300, for 240.
      E.taunt_timer = 360;
      return 1;
    }
    // Also reached when the laugh's roll fails, so with an expired timer the fighter taunts in the
    // same call.
    if (E.taunt_timer <= 60) {
      pz_send(p, pz_fighter_random_taunt);
      E.activity[p] = PZ_ACT_ACTING;
      E.taunt_timer = 300;
      return 1;
    }
  }
  // While the opponent is reacting to a hit, only a negative offset starts a walk: at 0.5 the
  // fighter stays, at -0.5 he goes. Otherwise both sides count.
  const bool walk = other_code == PZ_ACT_HIT ? d < -0.1f : (d < -0.1f || d > 0.1f);
  if (!walk) return 0;
  E.activity[p] = PZ_ACT_WALKING_HOME;
  pz_send(p, pz_fighter_move_into_desired_position);
  return 1;
}

void pz_fighters_idle_process() {
  // The flag allows one walk home per rest. After fighters have been sent, the next pass skips the
  // check, clears the flag and rests even if someone is still off his post, so the random event
  // check gets its turn.
  if (!E.repositioning_issued) {
    E.at_rest = 0;
    bool any = false;
    walk_home_if_misplaced(&any);
    if (any) {
      E.repositioning_issued = 1;
      return;
    }
  }
  E.repositioning_issued = 0;
  E.at_rest = 1;
  SERVICE(pz_hazard_services, check_endstrike_random_event)();
}

void pz_fighters_inside_super_move_scenerio() {
  bool any = false;
  walk_home_if_misplaced(&any);
  // The event check returns nothing that is used here, so a change of move_in_progress from 0 is
  // how a move started by it is noticed; starting another on top must then be avoided.
  const u32 before = E.move_in_progress;
  SERVICE(pz_hazard_services, check_endstrike_random_event)();
  if (E.move_in_progress && !before) return;
  if (E.pending_count) {
    pz_fighters_handle_next_pending_move_simplified();
    return;
  }
  if (!E.super_scenario_allowed) return;
  const f32 b0 = pz_bar(0), b1 = pz_bar(1);
  s32 actor = -1;
  // One bar must be above 0.98 while the other is at most 0.95. With 0.99 and 0.96 neither fighter
  // acts.
  if (b0 > 0.98f && b1 <= 0.95f)
    actor = 0;
  else if (b1 > 0.98f && b0 <= 0.95f)
    actor = 1;
  if (actor < 0) return;
  E.move_in_progress = 1;
  E.current.priority = 2;
  E.current.player = u32(actor);
  pz_fighter_handle_in_super_move();
  // Lets the scene play once; it cannot come again until the flag is raised elsewhere.
  E.super_scenario_allowed = 0;
}

// ---- Centre-position control -------------------------------------------------------------------

s32 pz_fighter_check_for_player_to_center_position_control() {
  // Returns 1 when a move was started, which ends the director's tick. The tests run from the
  // largest offsets to the smallest, so an early return also keeps the milder corrections from
  // being tried.
  const s32 a0 = E.activity[0], a1 = E.activity[1];
  if (a0 == PZ_ACT_WARMUP || a0 == PZ_ACT_ACTING || a1 == PZ_ACT_WARMUP || a1 == PZ_ACT_ACTING)
    return 0;
  if (pz_bar(0) > 0.98f || pz_bar(1) > 0.98f || E.round_over) return 0;
  if (pz_state(0) == kBreakerReaction || pz_state(1) == kBreakerReaction) return 0;
  const bool free0 = a0 == PZ_ACT_FREE || a0 == PZ_ACT_WALKING_HOME;
  const bool free1 = a1 == PZ_ACT_FREE || a1 == PZ_ACT_WALKING_HOME;
  if (!free0 && !free1) return 0;
  f32 s0 = 0, s1 = 0, u0 = 0, u1 = 0;
  pz_fighters_calc_distance_to_desired_idle_pos_abs(&s0, &s1, &u0, &u1);
  const f32 dist = pz_fighters_distance();
  // Only a free fighter with a positive signed offset may lead the moves for when both are far
  // out.
  const bool go0 = free0 && s0 > 0.0f, go1 = free1 && s1 > 0.0f;
  if (u0 > 0.8f && u1 > 0.8f) {
    if (dist < 2.0f) {
      // More than 6.8 from the home post counts as being at the wall. A wall attack by either
      // fighter goes before a distance attack, so player 1 at the wall is chosen over player 0 in
      // the open.
      const bool wall0 = pz_fighter_fetch_plyr_to_home_post_distance(0) > 6.8f;
      const bool wall1 = pz_fighter_fetch_plyr_to_home_post_distance(1) > 6.8f;
      if (go0 && wall0) return start_for(0, pz_fighter_handle_off_wall_attack);
      if (go1 && wall1) return start_for(1, pz_fighter_handle_off_wall_attack);
      if (go0 && !wall0) return start_for(0, pz_fighter_handle_distance_attack);
      if (go1 && !wall1) return start_for(1, pz_fighter_handle_distance_attack);
      return 0;
    }
    if (go0) return start_for(0, pz_fighter_handle_center_pos_range_attack);
    if (go1) return start_for(1, pz_fighter_handle_center_pos_range_attack);
    return 0;
  }
  // Here at most one fighter is beyond 0.8. With offsets of 1.6 and 0.5 player 0 moves alone, by
  // the range move if the gap is above 1.7 and by the close move otherwise.
  if (u0 > 1.45f) {
    if (!free0) return 0;
    return start_for(0, dist > 1.7f ? pz_fighter_handle_center_pos_single_range_move
                                    : pz_fighter_handle_center_pos_single_close_move);
  }
  if (u1 > 1.45f) {
    if (!free1) return 0;
    return start_for(1, dist > 1.7f ? pz_fighter_handle_center_pos_single_range_move
                                    : pz_fighter_handle_center_pos_single_close_move);
  }
  if (s1 > 0.4f && E.centre_moved) {
    if (!free1) return 0;
    // Uses up the centre's shift, so one shift leads to at most one minor adjustment.
    E.centre_moved = 0;
    return start_for(1, pz_fighter_handle_center_pos_minor_adjustment);
  }
  if (s0 > 0.4f && E.centre_moved) {
    if (!free0) return 0;
    E.centre_moved = 0;
    return start_for(0, pz_fighter_handle_center_pos_minor_adjustment);
  }
  // Both must be off, one of them by more than 0.15: offsets of 0.1 and 0.2 pass, 0.1 and 0.1 do
  // not. Both must be free because the move sends both.
  if (((s0 > 0.08f && s1 > 0.15f) || (s0 > 0.15f && s1 > 0.08f)) && free0 && free1)
    return start_for(0, pz_fighter_handle_dual_off_center_Move);
  return 0;
}

// ---- The director -------------------------------------------------------------------------------

f32 pz_director_tick() {
  if (!E.fighting) {
    if (E.endstrike_phase) {
      if (!E.endstrike_in_progress) {
        SERVICE(pz_hazard_services, endstrike_prep_chores)();
      } else if (--E.hazard_countdown <= 0) {
        E.endstrike_phase = 0;
        return -1.0f;
      } else {
        SERVICE(pz_hazard_services, endstrike_in_progress)();
      }
    }
    for (s32 p = 1; p >= 0; --p) {
      rvpdata_plyr* r = pz_get_pdata_by_id(p);
      // An idle fighter with a dizzy request is sent to his entry body, which clears the request
      // and goes on to the dizzy body.
      if (r && r->state == 0 && pz_dizzy_request(r)) pz_send(p, p_plyr_pz_fighter_entry);
    }
    return 1.0f;
  }
  E.hazard_countdown = 0;
  --E.taunt_timer;
  check_fighter_constraints();
  // A pending request takes the whole tick. It is served at once when both states are 0, otherwise
  // when the delay runs out: a delay of 3 is served on the third tick.
  if (E.immediate_pending) {
    if (pz_state(0) == 0 && pz_state(1) == 0)
      pz_fighter_process_immediate_request();
    else if (--E.immediate_delay <= 0)
      pz_fighter_process_immediate_request();
    return 1.0f;
  }
  if (--E.centre_countdown <= 0) {
    E.centre_countdown = kCentreInterval;
    // The cast drops the fraction, so a shift from 2.0 to 2.9 does not count as moved, although
    // the new weight is still taken over below. Compare before storing, or the difference is lost.
    E.centre_moved = s32(E.centre_weight - E.target_centre_weight) != 0 ? 1u : 0u;
    E.centre_weight = E.target_centre_weight;
    pz_fighter_calculate_start_pos();
  }
  if (pz_fighter_check_for_player_to_center_position_control()) return 1.0f;
  const s32 a0 = E.activity[0], a1 = E.activity[1];
  if (a0 != PZ_ACT_FREE || a1 != PZ_ACT_FREE) {
    if (pz_state(0) == 0 && pz_state(1) == 0) {
      // With both states at 0 no move is running, so leftover activities are reset here; the next
      // move can be chosen from the following tick.
      E.activity[0] = E.activity[1] = PZ_ACT_FREE;
    } else {
      // A free fighter gets something to do only if the other is reacting to a hit or walking
      // home. If the other is acting or watching, he waits.
      const bool hit =
          (a0 == PZ_ACT_FREE && a1 == PZ_ACT_HIT) || (a1 == PZ_ACT_FREE && a0 == PZ_ACT_HIT);
      if (a0 == PZ_ACT_FREE && a1 == PZ_ACT_HIT) pz_fighter_individual_plyr_do_something(0, a1);
      if (a1 == PZ_ACT_FREE && a0 == PZ_ACT_HIT) pz_fighter_individual_plyr_do_something(1, a0);
      if (!hit) {
        if (a0 == PZ_ACT_FREE && a1 == PZ_ACT_WALKING_HOME)
          pz_fighter_individual_plyr_do_something(0, a1);
        if (a1 == PZ_ACT_FREE && a0 == PZ_ACT_WALKING_HOME)
          pz_fighter_individual_plyr_do_something(1, a0);
      }
    }
    return 1.0f;
  }
  // What belongs to the last move is cleared before the next is chosen; the super-move scene
  // relies on move_in_progress being 0 when it looks for a random event.
  E.move_in_progress = 0;
  E.breakout = 0;
  E.centre_moved = 0;
  E.current.cont[0] = E.current.cont[1] = 0;
  if ((pz_bar(0) > 0.95f || pz_bar(1) > 0.95f) && !E.round_over)
    pz_fighters_inside_super_move_scenerio();
  else if (E.pending_count)
    pz_fighters_handle_next_pending_move();
  else
    pz_fighters_idle_process();
  return 1.0f;
}

f32 p_puzzle_fighter_master() { return pz_director_tick(); }

// ---- The fighter process bodies
// ----------------------------------------------------------------------

f32 p_plyr_pz_fighter_start() {
  if (!(E.flags & PZ_SCRIPT_LOADED)) return 1.0f;
  face_opponent_now();
  rvobj* obj = get_my_plyr_obj();
  // Must come after face_opponent_now, so that player 1 starts unflipped whatever the turn has
  // set.
  if (obj && get_my_plyr_num() == 1) obj->frame_flags &= u8(~RVOBJ_FLIPPED);
  glitch_to_stance(1.0f);
  rvproc_sleep(1.0f);
  jump_sleep(p_plyr_pz_fighter_entry, 0.0f);
}

f32 p_plyr_pz_fighter_entry() {
  rvpdata_plyr* me = get_my_plyr_pdata();
  if (!me) return -1.0f;
  if (pz_dizzy_request(me)) {
    // Cleared before the jump, since control does not come back here; a request left standing
    // would send him into the dizzy body again on his next entry.
    pz_dizzy_request(me) = 0;
    jump_sleep(pz_fighter_dizzy, 0.0f);
  }
  blend_to_stance(0.1f);
  if (me->state & 0x400) rvproc_sleep(10.0f);
  const s32 p = me->plyr_num == 1 ? 1 : 0;
  // A watching fighter whose state is exactly 0x2000 stays marked as watching. Anyone else becomes
  // free, which is what the director waits for before it starts the next move.
  if (!(me->state == 0x2000 && E.activity[p] == PZ_ACT_WATCHING)) E.activity[p] = PZ_ACT_FREE;
  init_ground_move();
  rvobj* obj = get_my_plyr_obj();
  // Restores the push-apart that the attack code takes away for close blows.
  if (obj) obj->behaviour |= RVOBJ_PUSH_APART;
  SERVICE(stance_services, back_to_normal)();
  if (obj) pz_fighter_set_y_constrain(obj, 0, 0.0f);
  jump_sleep(p_plyr_pz_fighter_loop, 0.0f);
}

f32 p_plyr_pz_fighter_loop() {
  // Keeps the fighter turned toward his opponent until the director sends him into another body.
  rotate_towards_him(0.8f);
  return 1.0f;
}
