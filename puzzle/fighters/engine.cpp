// engine.cpp -- the events of the boards and the mode turned into move requests: the fight
// request's steps, the classification, the two-entry buffer, the swing and winning-big checks, the
// immediate requests, and the queries of the engine record.

#include <cfloat>
#include <cmath>

#include "fight/fighter/fighter.h"
#include "combat/stance/stance.h"
#include "kernel/math/mtrand2.h"
#include "puzzle/fighters/fighters_local.h"

// Turns board and mode events into changes to one shared record, aliased here as E.
// pz_fighter_event sends ordinary events through pz_fighter_fight_request, which classifies them
// and then continues the running move, drops the request or queues it in E.pending. Urgent events
// take the single immediate slot, which pz_fighter_process_immediate_request empties. Both paths
// reach a running move through E.current and E.breakout, and a fighter's process polls the latter
// with pz_fighter_check_breakout. Event 1 resets this state and makes the director process if
// there is none; event 0 opens the fighting.
SERVICE_TABLE_DEFINE(pz_hazard_services, PZ_HAZARD_SERVICES, puzzle_fighters);

pz_fighters_engine g_pz_fighters_engine = {};
s32 block_line = 0;
s32 old_position_state_in_center = 0;

namespace {

pz_fighters_engine& E = g_pz_fighters_engine;

constexpr f32 kSuperNear = 0.95f;
constexpr f32 kWarmupShift = 0.46f;

// The arena's hazard kind carried in an event's float: a value that names no whole kind (negative,
// not finite or too large) reads as a kind that loads nothing.
u32 hazard_kind(f32 value) {
  // The bound is the largest float below 2^32, and converting anything outside the range of u32 is
  // undefined in C++. NaN fails both comparisons and so takes the fallback, as does -0.5, which a
  // plain cast would have truncated to kind 0.
  return value >= 0.0f && value < 4294967040.0f ? u32(value) : 0xFFFFFFFFu;
}

bool either_bar_near() { return pz_bar(0) > kSuperNear || pz_bar(1) > kSuperNear; }

// Breakout of the running move at a round's or the match's end.
void breakout_low_moves() {
  // Only moves of priority 9 or lower are asked to stop; a running move of priority 10 or more
  // plays on through the end of the round.
  if (E.move_in_progress && E.current.priority <= 9) E.breakout = 1;
}

// What the ends of a round and of the match share.
void round_end_common() {
  E.round_over = 1;
  E.super_scenario_allowed = randu0(100) < 75 ? 1u : 0u;
  E.present_state = 0;  // the present and the global projectile go with their own code
}

// The swing check: fires code 8 for the leader once per approach of the boards.
void swing_check(u32 player, bool rule) {
  s32 g0 = 0, g1 = 0;
  puzzle_fighter_get_num_blocks_on_screen(&g0, &g1);
  // The leader is the board with fewer gems on screen; a tie names player 0, but a tie also has a
  // gap of 0 and cannot fire.
  const u32 leader = g1 < g0 ? 1u : 0u;
  const s32 d = g0 > g1 ? g0 - g1 : g1 - g0;
  if (d < 8) {
    block_line = g0;
    old_position_state_in_center = 1;
  } else if (d >= 12 && old_position_state_in_center == 1) {
    // The memory is spent before the other conditions are tested. With counts 30 and 28 and then
    // 30 and 42, block_line is 30 and player 0 leads, so player 0's event fires if its rule holds;
    // if it does not, the boards must come close again first.
    old_position_state_in_center = 0;
    if (block_line >= 26 && block_line <= 64 && player == leader && rule)
      pz_fighter_fight_request(player, 0, 0, PZ_CODE_OHYEAH);
  }
}

// The winning-big check: true when it sent the scene (the event ends there).
bool winning_big_check(u32 player) {
  const s32 w = puzzle_fighter_plyr_winning_big_based_on_points();
  const u8 flag = player == 0 ? PZ_WINNING_BIG_SENT_0 : PZ_WINNING_BIG_SENT_1;
  // Each player has a sent flag, so the scene is requested once until setup clears both flags. The
  // flag is set even if the fight request goes on to drop the scene.
  if (w != s32(player) || (E.flags & flag)) return false;
  pz_fighter_fight_request(player, 0, 0, PZ_CODE_WINNING_BIG);
  E.flags |= flag;
  return true;
}

// Both fighters are marked busy and given their state bits before they are sent into a warm-up
// body. A style above 2 sends no body, yet the marks and the hazard's opening display still
// happen.
void warmups() {
  for (s32 p = 0; p < 2; ++p) {
    E.activity[p] = PZ_ACT_WARMUP;
    pz_add_state(p, 0x4201);
  }
  switch (E.warmup_style) {
    case 0:
      pz_send(0, pz_fighter_bow_warmup);
      pz_send(1, pz_fighter_bow_warmup);
      break;
    case 1:
    case 2: {
      rvproc_entry* a =
          E.warmup_style == 1 ? pz_fighter_active_warmup1 : pz_fighter_showoff_warmup1;
      rvproc_entry* b =
          E.warmup_style == 1 ? pz_fighter_active_warmup2 : pz_fighter_showoff_warmup2;
      // One toss decides both parts, so the fighters always get the two different halves of the
      // pair.
      const bool first = randu0(100) < 50;
      pz_send(0, first ? a : b);
      pz_send(1, first ? b : a);
      break;
    }
    default: break;
  }
  SERVICE(pz_hazard_services, endstrike_preround_event)();
}

void shift_for_warmup() {
  for (s32 p = 0; p < 2; ++p) {
    rvobj* obj = pz_fighter_get_player_obj(p);
    if (!obj) continue;
    RVVECTOR pos = obj->pos, ang = obj->ang;
    // Player 0 moves toward negative x and player 1 toward positive x, so their x offset changes
    // by 0.92 in all. The shift is relative: each further event 20 with a non-zero style adds
    // another.
    pos.x += p == 0 ? -kWarmupShift : kWarmupShift;
    move_player(obj, &pos, &ang);
  }
}

// Brings the record to its state before a fight and can run again for a later one. The script and
// the director survive a repeat, while the buffer, the running move and the flags of the last
// fight are dropped.
void setup() {
  E.centre_weight = 0.0f;
  E.immediate_pending = 0;
  // The flag is set only when the load succeeds, so a failed load is tried again at the next
  // setup.
  if (!(E.flags & PZ_SCRIPT_LOADED) && pz_fighters_setup_loads()) E.flags |= PZ_SCRIPT_LOADED;
  E.height_constraint_on[0] = E.height_constraint_on[1] = 0;
  E.pending_count = 0;
  E.move_in_progress = 0;
  E.breakout = 0;
  E.at_rest = 0;
  E.reaction_word = 0;
  rvobj* o0 = pz_fighter_get_player_obj(0);
  rvobj* o1 = pz_fighter_get_player_obj(1);
  if (o0 && o1) {
    xz_unit_vector(&E.line_dir, &o1->pos, &o0->pos);
    E.line_dir.y = 0.0f;
  } else {
    // With a fighter missing there is no line to measure, so the x axis stands in and the
    // direction remains a unit vector.
    E.line_dir = {1.0f, 0.0f, 0.0f};
  }
  // Turns line_dir a quarter turn on the ground: (1, 0, 0) gives (0, 0, 1). It must follow the
  // choice of line_dir above.
  E.cross_dir = {-E.line_dir.z, 0.0f, E.line_dir.x};
  // The handle is checked first so that a repeated setup keeps a running director and does not
  // start a second one.
  if (!item_check(&E.director)) {
    rvproc* p = create_rvproc(31, get_rvproc_bigstack(nullptr), PID_PZ_DIRECTOR,
                              p_puzzle_fighter_master, nullptr);
    if (p) item_set(&E.director, as_rvhdr(p));
  }
  E.repositioning_issued = 0;
  E.force_repel = 0;
  E.endstrike_phase = 0;
  E.taunt_timer = 180;
  const s32 props_ok = pz_fighters_load_props();
  E.centre_countdown = 180;
  E.target_centre_weight = 0.0f;
  E.present_state = 0;
  E.super_scenario_allowed = 1;
  // Without the props the fighters are left where they stand. With them, the start positions are
  // calculated before E.desired is copied to each fighter; the facing is kept.
  if (props_ok) {
    pz_fighter_calculate_start_pos();
    for (s32 p = 0; p < 2; ++p) {
      rvobj* obj = pz_fighter_get_player_obj(p);
      if (!obj) continue;
      RVVECTOR pos = E.desired[p], ang = obj->ang;
      move_player(obj, &pos, &ang);
    }
  }
  // PZ_SCRIPT_LOADED is left out of the mask on purpose: clearing it would load the script again
  // at the next setup.
  E.flags &= u8(~(PZ_FIRST_MOVE_MADE | PZ_WINNING_BIG_SENT_0 | PZ_WINNING_BIG_SENT_1));
  E.fighting = 0;
}

}  // namespace

// ---- Without a hazard ---------------------------------------------------------------------------

void pz_fighters_no_hazard_prep() {
  E.endstrike_in_progress = 1;
  E.hazard_countdown = 0;
}

// Needs no return statement, because pz_fighter_exit does not return.
f32 pz_fighter_no_grinding() {
  blend_to_stance(0.1f);
  pz_fighter_exit();
}

// ---- Helpers ------------------------------------------------------------------------------------

s32 pz_state(s32 player) {
  rvpdata_plyr* r = pz_get_pdata_by_id(player);
  return r ? r->state : 0;
}
void pz_add_state(s32 player, s32 bits) {
  if (rvpdata_plyr* r = pz_get_pdata_by_id(player)) r->state |= bits;
}
void pz_send(s32 player, rvproc_entry* body) {
  if (rvproc* p = pz_fighter_get_player_proc(player)) xfer_player_proc(p, body);
}
// Truncates toward zero, so 7.9 counts as 7; anything below 1, NaN or a value too large for u32
// counts as 0.
u32 pz_count(f32 value) { return value >= 1.0f && value < 4294967040.0f ? u32(value) : 0u; }
f32 pz_bar(s32 player) { return puzzle_fighter_get_super_bar_level(player); }
s32& pz_dizzy_request(rvpdata_plyr* record) { return record->puzzle_word; }

// ---- Events -------------------------------------------------------------------------------------

void pz_fighter_event(const pz_event_record* event) {
  if (!event || event->event < 0 || event->event > 25) return;
  const u32 player = event->player == 1 ? 1u : 0u;
  const u32 other = 1u - player;
  switch (event->event) {
    case 0:
      E.fighting = 1;
      E.round_over = 0;
      E.centre_countdown = 180;
      SERVICE(pz_hazard_services, endstrike_normal_fighting)(1);
      // Makes the next event 24 count as the first block of this round again.
      E.flags &= u8(~PZ_FIRST_MOVE_MADE);
      E.taunt_timer = 0;
      break;
    case 1: setup(); break;
    case 2:
      E.fighting = 0;
      SERVICE(pz_hazard_services, endstrike_normal_fighting)(0);
      break;
    case 3:
      SERVICE(pz_hazard_services, endstrike_unload)();
      // Only a process with a stack of its own can sleep, so an event sent from elsewhere returns
      // at once.
      if (aproc && aproc->stack_top) rvproc_sleep(2.0f);
      break;
    case 4:
      E.target_centre_weight = event->a;
      // A large swing does not wait out the rest of the countdown. From -0.4 to 0.5 the difference
      // is 0.9, so the countdown drops to 1; from 0 to 0.5 it runs on.
      if (std::fabs(E.target_centre_weight - E.centre_weight) > 0.75f) E.centre_countdown = 1;
      break;
    case 5:
      // About one time in five this makes up a chain of 0 to 9 gems and type 1 to 4; otherwise it
      // asks for the stir move.
      if (randu0(100) < 20) {
        const u32 amount = randu0(10);
        const u32 type = 1u + randu0(4);
        pz_fighter_fight_request(player, amount, type, PZ_CODE_CHAIN);
      } else {
        pz_fighter_fight_request(player, 0, 0, PZ_CODE_STIR);
      }
      break;
    case 6: {
      const u32 gems = pz_count(event->a), chain = pz_count(event->b);
      // The swing check runs before the chain's own request, so its scene is considered first. The
      // chain length is then passed on as the type that picks the row in pz_fighter_classify_move.
      swing_check(player, gems > 6 || chain > 2);
      pz_fighter_fight_request(player, gems, chain, PZ_CODE_CHAIN);
      E.flags |= PZ_FIRST_MOVE_MADE;
      break;
    }
    case 7: pz_fighter_immediate_request(player, PZ_IMM_SPECIAL, 6); break;
    case 8: pz_fighter_fight_request(player, 0, 0, PZ_CODE_OHNO); break;
    case 9: pz_fighter_fight_request(player, 0, 0, PZ_CODE_RELIEF); break;
    case 10:
      E.fighting = 0;
      // From here pz_fighter_endstrike_over answers 0 until the phase returns to 0.
      E.endstrike_phase = 1;
      E.endstrike_in_progress = 0;
      E.endstrike_winner = player;
      E.endstrike_parameter = 0.0f;
      SERVICE(pz_hazard_services, endstrike_start)(player, other);
      breakout_low_moves();
      break;
    case 11:
      E.fighting = 1;
      // Emptying the buffer first makes the end-of-round record its only entry. It is buffered
      // directly and so skips the admission tests of pz_fighter_fight_request, which could have
      // dropped it.
      E.pending_count = 0;
      pz_fighter_buffer_new_move(PZ_REQ_END_OF_ROUND, player, PZ_REQ_END_OF_ROUND, 16);
      breakout_low_moves();
      round_end_common();
      break;
    case 12: {
      const u32 gems = pz_count(event->a);
      if (gems == 0) break;
      // When the winning-big scene is requested, the swing check and the ordinary break are both
      // left out for this event, but the first move still counts as made.
      if (!winning_big_check(player)) {
        swing_check(player, gems > 6);
        pz_fighter_fight_request(player, gems, 0, PZ_CODE_BREAK);
      }
      E.flags |= PZ_FIRST_MOVE_MADE;
      break;
    }
    case 13: warmups(); break;
    case 14:
      E.pending_count = 0;
      breakout_low_moves();
      round_end_common();
      E.endstrike_loser = other;
      // pz_dizzy_request returns a reference, so this assignment writes into the loser's record.
      if (rvpdata_plyr* r = pz_get_pdata_by_id(s32(other))) pz_dizzy_request(r) = 1;
      break;
    case 16: pz_fighter_immediate_request(player, PZ_IMM_WINDUP, 0); break;
    case 17: pz_fighter_immediate_request(player, PZ_IMM_SUPER_DONE, 0); break;
    case 18: SERVICE(pz_hazard_services, endstrike_preround_event)(); break;
    case 19:
      SERVICE(pz_hazard_services, load_place_endstrike_elements)(hazard_kind(event->a));
      break;
    case 20:
      E.warmup_style = pz_count(event->a);
      if (E.warmup_style != 0) shift_for_warmup();
      break;
    case 21: pz_fighter_immediate_request(player, PZ_IMM_BREAKER_1, 0); break;
    case 22: pz_fighter_immediate_request(player, PZ_IMM_BREAKER_2, 0); break;
    case 23: pz_fighter_fight_request(player, 0, 0, PZ_CODE_PEAK); break;
    case 24:
      // The first block of a round has its own reaction. Later ones are requested as a break of 0
      // gems, which classifies as kind 0 with the lowest priority, 1.
      if (!(E.flags & PZ_FIRST_MOVE_MADE))
        pz_fighter_first_block_has_been_placed(s32(player));
      else
        pz_fighter_fight_request(player, 0, 0, PZ_CODE_BREAK);
      E.flags |= PZ_FIRST_MOVE_MADE;
      break;
    case 25: pz_fighter_immediate_request(player, PZ_IMM_SUPER_AVAILABLE, 0); break;
    default: break;  // 15 has no sender
  }
}

// ---- Classification and the buffer
// ----------------------------------------------------------------

void pz_fighter_classify_move(u32 amount, u32 type, u32* kind, u32* priority, s32 code) {
  if (code == PZ_CODE_STIR) {
    *kind = 13, *priority = 16;
    return;
  }
  // For these scenes only the priority matters to the caller, which buffers its own request and
  // move kinds.
  if (code >= PZ_CODE_RELIEF) {
    *kind = 0, *priority = 15;
    return;
  }
  u32 k = 0, p = 1;
  switch (type) {
    case 0:
      if (amount == 0) {
        k = 0, p = 1;
      } else if (amount <= 11) {
        // A single roll splits 30/30/40 between kind 2, the middle kind and kind 1. With 7 gems
        // and a roll of 45 the result is kind 4, priority 3.
        const u32 roll = randu0(100);
        const u32 middle = amount <= 4 ? 3u : 4u;
        k = roll < 30 ? 2u : roll < 60 ? middle : 1u;
        p = amount <= 4 ? 2u : amount <= 8 ? 3u : 4u;
      } else if (amount == 12) {
        // Two rolls in turn: 60 percent kind 4, then the remaining 40 percent splits into about 10
        // for kind 9 and 30 for kind 8. The priority is 6 in each case.
        if (randu0(100) < 60)
          k = 4;
        else
          k = randu0(100) < 25 ? 9u : 8u;
        p = 6;
      } else if (amount <= 20) {
        k = randu0(100) < 25 ? 9u : 8u, p = 8;
      } else if (amount <= 30) {
        k = randu0(100) < 40 ? 11u : 10u, p = 9;
      } else {
        k = randu0(100) < 70 ? 12u : 11u, p = 13;
      }
      break;
    case 1:
      if (amount <= 5)
        k = 5, p = 5;
      else if (amount <= 7)
        k = 5, p = 6;
      else if (amount <= 9)
        k = 6, p = 7;
      else
        k = 7, p = 10;
      break;
    case 2:
      if (amount <= 8)
        k = 7, p = 8;
      else if (amount <= 10)
        k = 8, p = 8;
      else
        k = 9, p = 11;
      break;
    case 3:
      if (amount <= 11)
        k = 9, p = 9;
      else
        k = 10, p = 10;
      break;
    case 4: k = 10, p = 12; break;
    case 5: k = 11, p = 13; break;
    default: k = 12, p = 15; break;
  }
  *kind = k, *priority = p;
}

// Keeps pending[0] at the highest priority. With priorities 9 and 4 waiting, a new 6 replaces the
// 4, and a new 12 moves the 9 down and pushes the 4 out.
void pz_fighter_buffer_new_move(u32 request_kind, u32 player, u32 move_kind, u32 priority) {
  pz_move_record m = {};
  m.request_kind = request_kind;
  m.player = player;
  m.move_kind = move_kind;
  m.priority = priority;
  if (E.pending_count > 2) E.pending_count = 2;
  for (u32 i = 0; i < E.pending_count; ++i) {
    // The strict comparison keeps arrival order among equals: a newcomer of the same priority does
    // not displace an earlier entry.
    if (E.pending[i].priority < priority) {
      if (i == 0) E.pending[1] = E.pending[0];
      E.pending[i] = m;
      if (E.pending_count < 2) ++E.pending_count;
      return;
    }
  }
  if (E.pending_count < 2) E.pending[E.pending_count++] = m;
}

// Withdraws only the permissions. PZ_CONT_REQUESTED stays, so a continuation already asked for is
// still reported by pz_fighter_should_continue_move.
void pz_fighter_disallow_continuation() {
  E.current.cont[0] &= u8(~PZ_CONT_ALLOWED);
  E.current.cont[1] &= u8(~PZ_CONT_OPEN);
}

// Passes a request through a fixed order of steps: continue the running move, admit or drop, cut
// the running move, clean the buffer, set breakout, insert. Later steps read E.move_in_progress
// again, since the cut may have cleared it, while the local flag keeps the value from entry.
void pz_fighter_fight_request(u32 player, u32 amount, u32 type, s32 code) {
  u32 kind = 0, prio = 0;
  pz_fighter_classify_move(amount, type, &kind, &prio, code);
  pz_move_record& cur = E.current;
  const bool running = E.move_in_progress != 0;
  // This branch does not return: it closes the continuation and the request goes on to the
  // admission tests.
  if ((running && prio > 14) || either_bar_near() || E.immediate_pending) {
    pz_fighter_disallow_continuation();
  } else if (running && cur.player == player && (cur.cont[1] & PZ_CONT_OPEN) &&
             (code == PZ_CODE_BREAK || code == PZ_CODE_CHAIN) &&
             (prio > 1 || kind == 1 || (cur.cont[0] & PZ_CONT_EASY))) {
    // The request is absorbed into the running move as its follow-up and does not enter the
    // buffer. A second one before the follow-up starts overwrites the kind and priority.
    cur.cont_kind = kind;
    cur.cont_priority = prio;
    cur.cont[0] |= PZ_CONT_REQUESTED;
    return;
  }
  // Admission.
  if (kind == 13) {
    if (running && cur.move_kind == 13) return;
    for (u32 i = 0; i < E.pending_count && i < 2; ++i)
      if (E.pending[i].move_kind == 13) return;
  } else if (running && cur.priority != 15 && cur.priority > prio + 3) {
    // A request more than 3 below the running move is dropped: against a running 9, a 5 is dropped
    // and a 6 goes on. A running 15 is exempt, so requests made during a scene can wait behind it.
    return;
  }
  // Cutting the running move short.
  if (running && cur.interruptible) {
    bool cut = false;
    // The opponent needs a lead of at least 2, so a running 4 is cut by a 6 but not by a 5; a
    // running 1 yields to anything above 1. A player's own move is cut only if it has priority 1.
    if (cur.player != player)
      cut = prio > 1 && (cur.priority == 1 || prio > cur.priority + 1);
    else
      cut = cur.priority == 1 && (code > 4 || prio > 2);
    if (cut) {
      E.move_in_progress = 0;
      cur.cont[0] = cur.cont[1] = 0;
      E.activity[0] = E.activity[1] = PZ_ACT_FREE;
    }
  }
  // Scenes are not kept for later: if a move still runs after the cut step, the request is dropped
  // before it can empty the buffer.
  if (E.move_in_progress && code >= PZ_CODE_RELIEF && code <= PZ_CODE_WINNING_BIG) return;
  // Buffer clean-up.
  if (prio == 15) {
    E.pending_count = 0;
  } else {
    u32 kept = 0;
    // Waiting moves of priority 1 give way to any newer request; the survivors are packed forward
    // in order, so pending[0] stays the highest.
    for (u32 i = 0; i < E.pending_count && i < 2; ++i)
      if (E.pending[i].priority != 1) E.pending[kept++] = E.pending[i];
    E.pending_count = kept;
  }
  // Breakout of the running move.
  if (E.move_in_progress) {
    // Breakout asks a running move to end itself, unlike the cut above. The opponent's 11 stops
    // moves up to 9, 12 or 13 those up to 11, and 14 or 15 those up to 13; the player's own
    // request needs 14 or 15. Stir, at 16, sets no breakout.
    const u32 rp = cur.priority;
    if (cur.player != player) {
      if ((prio == 11 && rp <= 9) || ((prio == 12 || prio == 13) && rp <= 11) ||
          ((prio == 14 || prio == 15) && rp <= 13))
        E.breakout = 1;
    } else if ((prio == 14 || prio == 15) && rp <= 13) {
      E.breakout = 1;
    }
  }
  switch (code) {
    case PZ_CODE_RELIEF: pz_fighter_buffer_new_move(PZ_REQ_RELIEF, player, 5, 15); break;
    case PZ_CODE_OHNO: pz_fighter_buffer_new_move(PZ_REQ_OHNO, player, 6, 15); break;
    case PZ_CODE_PEAK: pz_fighter_buffer_new_move(PZ_REQ_PEAK, player, 7, 15); break;
    case PZ_CODE_OHYEAH: pz_fighter_buffer_new_move(PZ_REQ_OHYEAH, player, 8, 15); break;
    case PZ_CODE_WINNING_BIG: pz_fighter_buffer_new_move(PZ_REQ_WINNING_BIG, player, 9, 15); break;
    case PZ_CODE_BREAK:
    case PZ_CODE_CHAIN:
    case PZ_CODE_STIR: pz_fighter_buffer_new_move(PZ_REQ_MOVE, player, kind, prio); break;
    default: break;
  }
}

// ---- Immediate requests
// -----------------------------------------------------------------------------

void pz_fighter_immediate_request(u32 player, u32 code, s32 delay) {
  // There is one slot and the first request holds it; later ones are lost until
  // pz_fighter_process_immediate_request clears it.
  if (E.immediate_pending) return;
  E.immediate_player = player;
  E.immediate_code = code;
  E.immediate_delay = delay;
  E.immediate_pending = 1;
  E.breakout = 1;
}

s32 pz_fighter_should_handle_special_move(u32, u32 code) {
  if (code == PZ_IMM_WINDUP) {
    E.current.cont[0] |= PZ_CONT_WINDUP_SEEN;
    return 0;
  }
  if (code == PZ_IMM_SUPER_DONE) {
    E.current.cont[0] |= PZ_CONT_END_SEEN;
    return 0;
  }
  return code == PZ_IMM_SPECIAL ? 1 : 0;
}

namespace {
constexpr s32 kBreakerReaction = 0x605;

void shake() { pz_fighter_shake_camera(3, 0.02f); }

void breaker_moved(bool moved) {
  if (!moved) return;
  // Assigned, not added: every other continuation flag of the earlier move is wiped. If neither
  // fighter was sent, the flags stay as they were.
  E.current.cont[0] = PZ_CONT_SUPER_BREAKER;
  E.current.cont[1] = 0;
  E.move_in_progress = 1;
}
}  // namespace

// Serves the slot in order: breakers, super available, then the codes judged by
// pz_fighter_should_handle_special_move. Windup and super-done end there, having only marked the
// current move.
void pz_fighter_process_immediate_request() {
  pz_move_record& cur = E.current;
  const u32 code = E.immediate_code;
  // Read before breaker_moved rewrites the flags, because both the wait below and the choice of
  // reaction depend on the earlier breaker.
  const bool breaker_running = (cur.cont[0] & PZ_CONT_SUPER_BREAKER) != 0;
  // Returns with the request still pending, so it is tried again at the next call once neither
  // fighter is in the breaker reaction.
  if (E.move_in_progress && breaker_running && code != PZ_IMM_BREAKER_1 &&
      code != PZ_IMM_BREAKER_2 &&
      (pz_state(0) == kBreakerReaction || pz_state(1) == kBreakerReaction))
    return;
  E.immediate_pending = 0;
  const u32 player = E.immediate_player == 1 ? 1u : 0u;
  if (code == PZ_IMM_BREAKER_1 || (code == PZ_IMM_BREAKER_2 && breaker_running)) {
    shake();
    cur.priority = 15;
    bool moved = false;
    for (s32 p = 0; p < 2; ++p) {
      // A first breaker leaves a fighter already in the reaction alone; when one follows a running
      // breaker, both are sent in again.
      if (!breaker_running && pz_state(p) == kBreakerReaction) continue;
      E.activity[p] = PZ_ACT_WATCHING;
      pz_add_state(p, 0x1200);
      pz_send(p, pz_fighters_react_to_bomb_explosion);
      moved = true;
    }
    breaker_moved(moved);
    return;
  }
  if (code == PZ_IMM_BREAKER_2) {
    shake();
    cur.priority = 15;
    bool moved = false;
    if (pz_state(s32(player)) != kBreakerReaction) {
      E.activity[player] = PZ_ACT_ACTING;
      pz_add_state(s32(player), 0x1200);
      pz_send(s32(player), pz_fighter_big_time_happy);
      moved = true;
    }
    const s32 other = s32(1 - player);
    if (pz_state(other) != kBreakerReaction) {
      E.activity[other] = PZ_ACT_HIT;
      pz_add_state(other, 0x1200);
      pz_send(other, pz_fighter_whatever2);
      moved = true;
    }
    breaker_moved(moved);
    return;
  }
  if (code == PZ_IMM_SUPER_AVAILABLE) {
    E.height_constraint_on[0] = E.height_constraint_on[1] = 0;
    E.move_in_progress = 1;
    cur.cont[0] = cur.cont[1] = 0;
    // Priority 6 lets stronger requests displace this move, while the special move below takes 15.
    cur.priority = 6;
    cur.player = player;
    pz_fighter_handle_super_move_available();
    return;
  }
  if (!pz_fighter_should_handle_special_move(player, code)) return;
  E.height_constraint_on[0] = E.height_constraint_on[1] = 0;
  cur.cont[0] = PZ_CONT_IMMEDIATE_SPECIAL;
  cur.cont[1] = 0;
  cur.priority = 15;
  cur.move_kind = 1;
  cur.player = player;
  E.move_in_progress = 1;
  pz_fighter_handle_special_move();
}

// ---- Queries ------------------------------------------------------------------------------------

s32 pz_fighter_endstrike_over() { return E.endstrike_phase ? 0 : 1; }
// A fighter without a record has state 0 and so counts as finished. The hazard is asked last, only
// when both states are 0, and without a hazard it answers 1.
s32 pz_fighter_is_round_over() {
  return pz_state(0) == 0 && pz_state(1) == 0 &&
                 SERVICE(pz_hazard_services, endstrike_during_round_stuff_over)()
             ? 1
             : 0;
}
// A positive weight lies toward player 0's side, so above 0.5 he is losing and player 1 is
// winning. From -0.5 to 0.5 neither holds for either player.
s32 pz_fighter_is_losing_big(s32 player) {
  return player == 0 ? E.centre_weight > 0.5f : E.centre_weight < -0.5f;
}
s32 pz_fighter_is_winning_big(s32 player) {
  return player == 1 ? E.centre_weight > 0.5f : E.centre_weight < -0.5f;
}
s32 pz_fighter_close_enough_to_super_move(s32 player) { return pz_bar(player) > kSuperNear; }
s32 pz_fighter_should_he_breakout() { return s32(E.breakout); }
f32 pz_fighter_check_breakout() {
  // The exit does not return, so the 0.0 below is reached only while breakout is clear.
  if (E.breakout) pz_fighter_exit();
  return 0.0f;
}
rvpdata_plyr* pz_get_pdata_by_id(s32 player) {
  return get_plyr_pdata_plyr_num(player == 0 ? 0 : 1);
}
rvobj* pz_fighter_get_player_obj(s32 player) {
  // Only the fighter object of a live record: the player-info record may still name an object
  // of a mode that has gone while the puzzle's fighters are not made.
  const s32 p = player == 0 ? 0 : 1;
  rvpdata_plyr* r = get_plyr_pdata_plyr_num(p);
  rvobj* obj = get_plyr_obj_plyr_num(p);
  return r && obj && item_check(&r->obj) == as_rvhdr(obj) ? obj : nullptr;
}
f32 pz_fighters_distance() {
  const rvobj* a = pz_fighter_get_player_obj(0);
  const rvobj* b = pz_fighter_get_player_obj(1);
  if (!a || !b) return FLT_MAX;
  // Height is ignored and the root is not taken: 3 along x and 4 along z gives 25, so limits
  // compared with this must be squared too.
  const f32 dx = b->pos.x - a->pos.x, dz = b->pos.z - a->pos.z;
  return dx * dx + dz * dz;
}
rvproc* pz_fighter_get_player_proc(s32 player) {
  rvpdata_plyr* r = pz_get_pdata_by_id(player);
  return r ? reinterpret_cast<rvproc*>(item_check(&r->own_proc)) : nullptr;
}
pz_move_record* pz_get_fighter_move() { return &E.current; }
void pz_fighter_force_repel_during_attack() { E.force_repel = 1; }
void pz_fighter_dont_fudge_desired_distance() { E.current.landing |= PZ_KEEP_DISTANCE; }
s32 pz_fighter_should_continue_move() { return (E.current.cont[0] & PZ_CONT_REQUESTED) ? 1 : 0; }
