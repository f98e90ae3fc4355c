// rules.cpp -- the mission record and its rule set: the set-up commands a mission script calls,
// and the hooks through which the fight runtime and combat report attacks, contacts, combos and
// bleeding; the per-frame decision of the round.

#include <cstring>

#include "adventure/mission/mission.h"
#include "adventure/mission/mission_local.h"
#include "audio/game/game_sound.h"
#include "combat/states/states.h"
#include "combat/styles/styles.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/round/round.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/os.h"

// Keeps one mission record behind a checked handle and judges the fight from it. Set-up commands
// fill in the trial type, targets, move sequences and restrictions. During a live round the hooks
// turn an attack either into immediate progress or into a pending watch, which the next contact
// reports settle as a hit or a miss. trial_check_state then reads the record to name the round's
// winner, while the callbacks near the end apply the restrictions to damage, blocking and styles.
// make_mission_state has to come first, since the commands do nothing without a record.
mission_state_t* mission_state = nullptr;
// mission_state is only a cached answer from this handle: current_mission refreshes it on each
// call and sets it to null when the check fails.
item mission_state_item = {};

namespace {

// Numbers of zero or less are ignored, so an unset function number can be passed without starting
// anything.
void run_in_one_shot(s32 fn) {
  mission_state_t* m = current_mission();
  if (m && m->script && fn > 0) one_shot_script_func(m->script, fn, 1);
}

// The hooks count only while a mission fight's round is live.
mission_state_t* live_mission() {
  mission_state_t* m = current_mission();
  if (!m || rv_mode_of_play() != MODE_OF_PLAY_ADVENTURE_FIGHT || !round_is_live()) return nullptr;
  return m;
}

// The record without the handle check, for the commands that run only inside a mission.
mission_state_t* unchecked() { return mission_state; }

}  // namespace

// A replaceable pointer: assigning another function changes how mission script functions are
// started. The default runs them as one-shots in the mission's own script.
void (*mission_script_runner)(s32 fn) = run_in_one_shot;

mission_state_t* current_mission() {
  rvhdr* h = item_check(&mission_state_item);
  mission_state = h ? reinterpret_cast<mission_state_t*>(h) : nullptr;
  return mission_state;
}

// On failure the result is null and the previous handle and pointer stay as they were.
mission_state_t* make_mission_state() {
  rvhdr* block = get_rvpdata_generic(sizeof(mission_state_t));
  if (!block) {
    OSReport("duelforge: no memory for the mission's record\n");
    return nullptr;
  }
  zero_pdata_payload(sizeof(mission_state_t), block);
  item_set(&mission_state_item, block);
  mission_state = reinterpret_cast<mission_state_t*>(block);
  // Left at zero by the clearing above, these would cancel all damage, because
  // trial_damage_callback multiplies by them.
  mission_state->damage_multipliers[0] = mission_state->damage_multipliers[1] = 1.0f;
  // Starts at function 1; trial_check_state replaces it with next_setup_function when the trial is
  // won.
  mission_state->setup_function = 1;
  return mission_state;
}

// Pointer and handle are dropped together, so a hook called afterwards finds no record and returns
// early.
void cleanup_mission_state() {
  mission_state = nullptr;
  item_clear(&mission_state_item);
  current_anim_pdata = nullptr;
}

bool round_is_live() { return (g_game_info.flags[0] & GI0_FIGHTING) != 0; }

s32 mission_human_number() {
  // Reads the cached pointer without the handle check, so the hooks call current_mission or
  // live_mission first. A result of 0 can also mean that no human is bound; trial_register_combo
  // tests m->human itself for that reason.
  const mission_state_t* m = mission_state;
  if (!m || !m->human) return 0;
  return m->human->plyr_num == 1 ? 1 : 0;
}

// Role 0 is the human, any other role the opponent. With the human as player 1, role 0 gives 1 and
// role 1 gives 0.
s32 mission_player_of_role(s32 role) {
  const s32 human = mission_human_number();
  return role == 0 ? human : 1 - human;
}

// Null means either a number other than 0 and 1 or a slot without fighter data, so callers test
// the result.
rvpdata_plyr* fighter_of(s32 player) {
  if (player != 0 && player != 1) return nullptr;
  return g_game_info.players[player].pdata;
}

// ---- Set-up commands --------------------------------------------------------------------------

void trial_set_type(s32 type) {
  mission_state_t* m = current_mission();
  if (!m) return;
  m->trial_type = type;
  if (type == TRIAL_DEFEAT) {
    // The whole flag word is overwritten, so a flag wanted besides these two must be set after
    // this call.
    m->flags = MF_STANDARD_FIGHT | MF_FULL_RESET;
    m->music_set = randu0(2);
  }
}

void trial_add_success_condition(s32 index, s32 kind, s32 target) {
  mission_state_t* m = current_mission();
  if (!m) return;
  // The index is a fixed slot, not the next free one: the hooks address slots such as
  // CONDITION_BLEEDING directly.
  if (index < 0 || index >= MISSION_CONDITIONS) {
    OSReport("duelforge: mission condition %d refused: the record holds conditions 0 to %d\n",
             index, MISSION_CONDITIONS - 1);
    return;
  }
  mission_condition& c = m->payload.conditions[index];
  c.id = index;
  c.kind = kind;
  c.target = target;
  // The sum is cut to a byte, so all targets together must stay at 255 or below. Conditions with
  // targets 3 and 2 make it 5.
  m->required = u8(m->required + target);
}

void trial_add_required_sequence(const char* name, const char* input) {
  mission_state_t* m = unchecked();
  if (!m) return;
  auto& moves = m->payload.moves;
  if (moves.count >= MISSION_SEQUENCES) {
    OSReport("duelforge: mission sequence refused: the record holds %d sequences\n",
             MISSION_SEQUENCES);
    return;
  }
  mission_sequence& s = moves.sequences[moves.count];
  s.name = name;
  s.input = input;
  // Node numbers start at 1, so 0 means that the sequence has no attack yet.
  s.current = s.first = 0;
  ++moves.count;
  ++moves.current;
  // A sequence counts once toward the goal, however many attacks it holds.
  ++m->required;
}

// Extends the sequence added last. All sequences share one node pool and chain their nodes by
// number, with 0 ending a chain: three attacks added to the first sequence become 1, 2, 3 with
// first = 1 and the next of node 3 = 0.
void trial_add_required_attack(u8 kind, u8 id, s32 hit_requirement) {
  mission_state_t* m = unchecked();
  if (!m) return;
  auto& moves = m->payload.moves;
  if (moves.count == 0) {
    OSReport("duelforge: mission attack node refused: no sequence was added before it\n");
    return;
  }
  if (moves.node_count < 0 || moves.node_count >= MISSION_NODES) {
    OSReport("duelforge: mission attack node refused: the record holds %d nodes\n", MISSION_NODES);
    return;
  }
  const s32 n = ++moves.node_count;  // 1-based
  mission_attack_node& node = moves.nodes[n - 1];
  node.kind = kind;
  node.id = id;
  node.hit_requirement = hit_requirement;
  node.next = 0;
  mission_sequence& s = moves.sequences[moves.count - 1];
  // During set-up, current names the last node added, so the link must be written before current
  // moves to the new one.
  if (s.current) moves.nodes[s.current - 1].next = n;
  if (!s.first) s.first = n;
  s.current = n;
}

// A hit count of 1 or more decides alone; the damage limit matters only when hits is below 1.
// trial_register_combo applies this order.
void trial_set_combo_requirement(s32 hits, f32 damage) {
  mission_state_t* m = unchecked();
  if (!m) return;
  m->payload.combo.hits = hits;
  m->payload.combo.damage = damage;
}

void trial_set_special_restrictions(s32 bits) {
  if (mission_state_t* m = current_mission()) m->restrictions = bits;
}

// The multiplier scales the damage this role takes, not what it deals. The role becomes a player
// number here, so the human must already be bound for it to reach the right fighter.
void drone_set_damage_multiplier(s32 role, f32 multiplier) {
  if (mission_state_t* m = current_mission())
    m->damage_multipliers[mission_player_of_role(role)] = multiplier;
}

void trial_set_round_health_restoration(f32 amount) {
  mission_state_t* m = current_mission();
  if (!m) return;
  // Values outside -1 to 1 become 1, not the nearest limit: 1.5 and -2 both give 1, while -0.5 is
  // kept.
  m->round_health_restoration = (amount < -1.0f || amount > 1.0f) ? 1.0f : amount;
}

void trial_setup_onscreen_display_items(s32 show_move_message, s32 show_counter,
                                        const char* counter_format) {
  mission_state_t* m = current_mission();
  if (!m) return;
  m->show_move_message = show_move_message;
  m->show_counter = show_counter;
  m->counter_format = counter_format;
}

// The text stays until a finished sequence replaces or clears it.
void trial_set_move_message(const char* name, const char* input) {
  mission_state_t* m = unchecked();
  if (!m) return;
  m->move_name = name;
  m->move_input = input;
}

// ---- Progress and sequences ---------------------------------------------------------------------

void increment_progress_count(s32 n) {
  mission_state_t* m = current_mission();
  if (!m) return;
  const s32 progress = m->progress + n;
  // Progress stops at the requirement: with 4 of 5 done, adding 3 stores 5.
  m->progress = u8(progress > m->required ? m->required : progress);
  // A call with 0 only redraws the counter, without the sound or the refill.
  if (n != 0) {
    snd_req(PROGRESS_SOUND);
    if ((m->flags & MF_REFILL_DRONE) && m->drone) m->drone->life = 1.0f;
  }
  if (m->show_counter) mission_hud.draw_counter();
}

namespace {

void restart_sequence(mission_sequence& s) { s.current = s.first; }

// s moves on to its next node; a finished sequence counts and hands on to the next one.
void advance_sequence(mission_state_t* m, mission_sequence& s) {
  // For a chain of nodes 1 and 2, the first call moves current from 1 to 2. The second finds next
  // = 0, so the sequence is finished and progress rises by one.
  auto& moves = m->payload.moves;
  s.current = s.current ? moves.nodes[s.current - 1].next : 0;
  if (!s.current) {
    // Rewound at once, because moves.current wraps to 0 after the last sequence and this one may
    // then be played again.
    restart_sequence(s);
    increment_progress_count(1);
    ++moves.current;
    if (moves.current >= moves.count) {
      moves.current = 0;
      m->move_name = nullptr;
      m->move_input = nullptr;
    } else {
      m->move_name = moves.sequences[moves.current].name;
      m->move_input = moves.sequences[moves.current].input;
    }
  }
  mission_hud.draw_move_message();
}

// There is one watch at a time: a new attack replaces one still pending. The countdown is left
// alone here, so a caller that needs it sets it afterwards.
void set_watch(mission_state_t* m, s32 index, s32 victim, s32 test) {
  m->watched_index = index;
  m->watched_victim = victim;
  m->watch_test = test;
  m->watch_pending = 1;
}

// Two tallies rise together: the shared progress, and the condition's own count, by which
// mission_succeeded judges this trial type.
void count_condition(mission_state_t* m, mission_condition& c) {
  increment_progress_count(1);
  ++c.count;
}

// Word 15 of the data table of the function the active command script runs, or 1 (also for a
// table too small to have it).
s32 watch_countdown_of_active_script() {
  const cmdscript* state = active_cmdscript;
  // A countdown of 1 lets the first reported miss restart the sequence.
  if (!state || !state->script || !state->data_table) return 1;
  const s32* table = word_to_addr<const s32>(state->data_table);
  const s32 n = get_table_index_by_pointer(state->script, table);
  u32 columns = 0;
  if (n <= 0 || !get_column_types_for_table(state->script, n, &columns)) return 1;
  // Rows times columns is the number of words in the table. With 5 rows of 3 columns the last
  // index is 14, so the fallback is used.
  if (u32(get_row_count_for_table(state->script, n)) * columns <= 15) return 1;
  return table[15];
}

}  // namespace

// ---- Hooks ------------------------------------------------------------------------------------

void trial_increment_state_value(s32 doer, s32 index, s32 who) {
  mission_state_t* m = live_mission();
  if (!m) return;
  const s32 human = mission_human_number();
  // who filters the doer: 0 takes only the human, 1 only the opponent, and other values take
  // either.
  if (who == 0 && doer != human) return;
  if (who == 1 && doer == human) return;
  if (m->trial_type != TRIAL_CONDITIONS || index < 0 || index >= MISSION_CONDITIONS) return;
  mission_condition& c = m->payload.conditions[index];
  // A target below 1 marks an unused slot. A condition already met stops counting, so extra events
  // cannot stand in for another condition's progress.
  if (c.target < 1 || c.count >= c.target) return;
  const s32 drone = 1 - human;
  switch (c.kind) {
    case WATCH_AT_ONCE:
      m->watch_pending = 0;
      count_condition(m, c);
      break;
    // From here on the kinds only open a watch; the count waits for trial_state_collision_check.
    // The victim is the fighter the contact is reported against, so WATCH_HERO_MISSED counts when
    // a report on the human says no hit.
    case WATCH_HERO_HIT: set_watch(m, c.id, human, TEST_LAND); break;
    case WATCH_DRONE_HIT: set_watch(m, c.id, drone, TEST_LAND); break;
    case WATCH_HERO_MISSED: set_watch(m, c.id, human, TEST_MISS); break;
    case WATCH_DRONE_AIRBORNE_HIT: set_watch(m, c.id, drone, TEST_LAND_AIRBORNE); break;
    case WATCH_DRONE_CHARGED_HIT: set_watch(m, c.id, drone, TEST_LAND_CHARGED); break;
    default: break;
  }
}

void trial_state_collision_check(s32 hit, s32 victim) {
  mission_state_t* m = live_mission();
  if (!m || !m->watch_pending) return;
  // Falls before the victim is compared, so reports on the other fighter use it up too.
  if (m->watch_countdown > 0) --m->watch_countdown;
  if (victim != m->watched_victim) return;
  if (m->trial_type == TRIAL_CONDITIONS) {
    if (m->watched_index < 0 || m->watched_index >= MISSION_CONDITIONS) return;
    const bool airborne = mission_fight.airborne(victim) != 0;
    const rvpdata_plyr* attacker = fighter_of(1 - victim);
    // The boost holds for ticks below boost_until; without an attacker record the hit is not
    // charged.
    const bool charged = attacker && game_tick_ctr < attacker->boost_until;
    bool counts = false;
    switch (m->watch_test) {
      case TEST_MISS: counts = !hit; break;
      case TEST_LAND: counts = hit; break;
      case TEST_LAND_AIRBORNE: counts = hit && airborne; break;
      case TEST_LAND_CHARGED: counts = hit && charged; break;
      default: break;
    }
    // A contact that fails the test leaves the watch open, so a later one can still satisfy it.
    if (counts) {
      m->watch_pending = 0;
      count_condition(m, m->payload.conditions[m->watched_index]);
    }
  } else if (m->trial_type == TRIAL_REQUIRED_MOVES) {
    if (m->watched_index < 0 || m->watched_index >= MISSION_SEQUENCES) return;
    mission_sequence& s = m->payload.moves.sequences[m->watched_index];
    if (!hit) {
      // With a countdown of 3, two misses leave the sequence where it is and the third restarts
      // it.
      if (m->watch_countdown == 0) {
        restart_sequence(s);
        m->watch_pending = 0;
      }
    } else {
      m->watch_pending = 0;
      advance_sequence(m, s);
    }
  }
}

void trial_register_attack(s32 doer, s32 kind, s32 id) {
  mission_state_t* m = live_mission();
  if (!m) return;
  const cmdscript* state = active_cmdscript;
  // An attack run from the fighter's own script is registered as kind 3, whatever the caller
  // passed; trial_register_special_move uses the same number.
  if (state && plyr_pdata && state->script == plyr_pdata->script) kind = 3;
  if (doer != mission_human_number()) return;
  if (m->trial_type == TRIAL_CONDITIONS) {
    trial_increment_state_value(doer, CONDITION_HERO_ATTACK, 0);
    return;
  }
  if (m->trial_type != TRIAL_REQUIRED_MOVES) return;
  auto& moves = m->payload.moves;
  if (moves.current >= MISSION_SEQUENCES) return;
  mission_sequence& s = moves.sequences[moves.current];
  if (s.current < 1 || s.current > MISSION_NODES) return;
  const mission_attack_node& n = moves.nodes[s.current - 1];
  // Only the low byte is compared, so an id of 0x105 matches a node with id 5.
  const bool kind_matches = n.kind == MISSION_NODE_ANY || n.kind == u8(kind);
  const bool id_matches = n.id == MISSION_NODE_ANY || n.id == u8(id);
  // An attack that does not match is ignored and costs no progress. Restarts come from a missed
  // watched attack or from trial_register_combo.
  if (!kind_matches || !id_matches) return;
  // Without a hit requirement the attack counts as soon as it is made; otherwise the sequence
  // waits for the contact report.
  if (n.hit_requirement == 0) {
    advance_sequence(m, s);
    return;
  }
  set_watch(m, moves.current, 1 - mission_human_number(), TEST_LAND);
  m->watch_countdown = watch_countdown_of_active_script();
}

void trial_register_special_move(u32 id) {
  if (!live_mission() || !aproc || !plyr_pdata) return;
  // The doer is taken from plyr_pdata, so only processes with one of the two player ids may
  // report.
  if (aproc->pid != PID_PLYR_PROC && aproc->pid != PID_PLYR_PROC + 1) return;
  trial_register_attack(plyr_pdata->plyr_num, 3, s32(id));
}

void trial_register_script_function(s32 fn) {
  if (!live_mission() || !aproc || !plyr_pdata) return;
  if (aproc->pid != PID_PLYR_PROC && aproc->pid != PID_PLYR_PROC + 1) return;
  // For script functions the active style serves as the kind and the function number as the id,
  // each cut to a byte like the node fields.
  trial_register_attack(plyr_pdata->plyr_num, plyr_pdata->active_style & 0xFF, fn & 0xFF);
}

void trial_register_combo(s32 victim, s32 hits, f32 damage) {
  mission_state_t* m = live_mission();
  if (!m || !m->human || victim == mission_human_number()) return;
  if (m->trial_type == TRIAL_COMBO) {
    auto& combo = m->payload.combo;
    // Rewritten on each report, so it describes the latest combo. With limits of 5 hits and 0.3
    // damage, a combo of 4 hits and 0.5 damage passes here but is turned down by the hit test
    // below.
    combo.met = combo.damage > 0.0f ? (damage >= combo.damage) : 0;
    if (combo.hits >= 1) combo.met = hits >= combo.hits;
  } else if (m->trial_type == TRIAL_REQUIRED_MOVES) {
    auto& moves = m->payload.moves;
    if (moves.current < MISSION_SEQUENCES) restart_sequence(moves.sequences[moves.current]);
  }
}

void trial_clear_provision() {
  mission_state_t* m = current_mission();
  if (!m || !m->human || !plyr_pdata) return;
  // Only the human's own fighter may cancel the watch; the same call from the opponent leaves it
  // pending.
  if (plyr_pdata->plyr_info && plyr_pdata->plyr_info == m->human.get()) m->watch_pending = 0;
}

namespace {

bool mission_succeeded(const mission_state_t* m) {
  switch (m->trial_type) {
    // Unused slots have count and target 0 and so pass without special treatment.
    case TRIAL_CONDITIONS:
      for (const mission_condition& c : m->payload.conditions)
        if (c.count < c.target) return false;
      return true;
    case TRIAL_REQUIRED_MOVES: return m->progress >= m->required;
    case TRIAL_DEFEAT:
      // A knock-out counts only while time remains, unless the timer is off.
      return m->drone && m->drone->life == 0.0f && (g_game_info.round_clock > 0 || is_timer_off());
    case TRIAL_COMBO: return m->payload.combo.met != 0;
    default: return false;
  }
}

}  // namespace

// Returns 0 while the round is undecided, 1 when player 0 wins and 2 when player 1 wins.
s32 trial_check_state() {
  mission_state_t* m = current_mission();
  if (!m || !round_is_live()) return 0;
  const bool success = mission_succeeded(m);
  const s32 hero_wins = mission_human_number() == 0 ? 1 : 2;
  const s32 drone_wins = 3 - hero_wins;
  // In result state 2 neither success nor a knock-out ends the round; the verdict waits for the
  // clock.
  if (m->result_state != 2) {
    if (success) {
      // The next function is handed over once and then cleared.
      m->setup_function = m->next_setup_function;
      m->next_setup_function = 0;
      return hero_wins;
    }
    // Tested after success, so a knock-out that itself fulfils the trial is a win for the human,
    // not a loss.
    if (g_game_info.players[0].life == 0.0f || g_game_info.players[1].life == 0.0f)
      return drone_wins;
    if (g_game_info.round_clock != 0 || is_timer_off()) return 0;
  }
  if (g_game_info.round_clock > 0) return 0;
  // Outside result state 2, success is already known to be false here, so a run-out clock goes to
  // the opponent.
  return success ? hero_wins : drone_wins;
}

f32 trial_damage_callback(s32 victim, s32 hit_kind, f32 damage) {
  mission_state_t* m = current_mission();
  if (!m || (victim != 0 && victim != 1)) return damage;
  // The multiplier applies to both fighters; the restrictions below touch only damage dealt by the
  // human.
  damage *= m->damage_multipliers[victim];
  const s32 attacker = 1 - victim;
  if (attacker != mission_human_number()) return damage;
  const rvpdata_plyr* a = fighter_of(attacker);
  // The restrictions form a chain: when several of these bits are set, only the first one tested
  // takes effect.
  if (m->restrictions & MR_WEAPON_DAMAGE_ONLY) {
    if (!a || !is_weapon_style(a->active_moveset)) damage = 0.0f;
  } else if (m->restrictions & MR_DAMAGE_GATE) {
    const rvpdata_plyr* v = fighter_of(victim);
    // While the gate is closed, the human's hits do nothing unless made in GATE_OPENING_STATE;
    // that hit opens it and keeps its damage. Damage then passes until a hit finds the victim in
    // state 0, which closes the gate and is itself cancelled.
    if (!m->damage_gate) {
      if (a && a->state == GATE_OPENING_STATE)
        m->damage_gate = 1;
      else
        damage = 0.0f;
    } else if (v && v->state == 0) {
      m->damage_gate = 0;
      damage = 0.0f;
    }
  } else if (m->restrictions & MR_KIND_1_DAMAGE_ONLY) {
    if (hit_kind != 1) damage = 0.0f;
  }
  return damage;
}

// Returns 1 to allow the block and 0 to refuse it; without a mission it is allowed.
s32 trial_block_callback(s32 player) {
  const mission_state_t* m = current_mission();
  if (m && player == mission_human_number() && (m->restrictions & MR_NO_BLOCK)) return 0;
  return 1;
}

s32 trial_change_style_callback(s32 player) {
  const mission_state_t* m = current_mission();
  if (m && player == mission_human_number() && (m->restrictions & MR_NO_STYLE_CHANGE)) return 0;
  return 1;
}

// The ordinary answer is 1, also for a null fighter; 0 is given only for the opponent under the
// restriction.
s32 trial_invisible_callback(const void* fighter_record) {
  const mission_state_t* m = current_mission();
  const auto* f = static_cast<const rvpdata_plyr*>(fighter_record);
  if (m && f && f->plyr_num != mission_human_number() && (m->restrictions & MR_DRONE_INVISIBLE))
    return 0;
  return 1;
}

// Returns -1 when there is nothing to count, as p_show_text_window does when it is done, and 30
// after counting once.
f32 p_tarvel_register_bleeding() {
  mission_state_t* m = live_mission();
  if (!m || m->trial_type != TRIAL_CONDITIONS) return -1.0f;
  if (m->payload.conditions[CONDITION_BLEEDING].target < 1) return -1.0f;
  const s32 drone = 1 - mission_human_number();
  const rvpdata_plyr* f = fighter_of(drone);
  if (!f || f->bleed_rate == 0.0f) return -1.0f;
  mission_fight.become_fighter(drone);
  trial_increment_state_value(drone, CONDITION_BLEEDING, 1);
  return 30.0f;
}
