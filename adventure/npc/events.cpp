// events.cpp -- an NPC's events (behaviour states 0 to 7) with their checks, set-ups and
// clean-ups, the per-slice resolution, forced changes, the flag commands, and the schedule that
// drives event 0 through the adventure calendar: the current entry of today, the next one due,
// holds and resets, and the path each entry walks.
#include "adventure/npc/npc.h"
#include "kernel/proc/rv_proc.h"
#include "scene/anim/rv_anim.h"
#include "scene/obj/rv_obj.h"

namespace {

// Fills the parameter of slots whose events have no check, so nothing in npc_resolve_events reads
// it.
constexpr f32 NO_PARAMETER = 0.0f;

// Squared distance on the ground plane, height ignored: offsets of 3 and 4 give 25. The 0 returned
// without a hero is no distance, so callers must test has_hero first.
f32 hero_xz_distance2(const tarvel_npc_struct* npc, bool* has_hero) {
  f32 h[3];
  *has_hero = npc_hooks.hero_position && npc_hooks.hero_position(h);
  if (!*has_hero) return 0.0f;
  const f32 dx = h[0] - npc->row->pos[0], dz = h[2] - npc->row->pos[2];
  return dx * dx + dz * dz;
}

void npc_punched_setup(tarvel_npc_struct* npc) {
  // The stagger plays at its own speed and may leave the ground.
  if (npc->model_ready) {
    // Only the running animation's speed changes. npc->anim_speed stays as it was, and
    // npc_force_state_for_npc puts it back when the event is left.
    if (rvpdata_anim* a = npc_anim_data(npc)) a->cur.speed = 1.0f;
    if (rvobj* obj = npc_model_object(npc)) obj->behaviour &= u8(~RVOBJ_PULL_DOWN);
  }
  npc->flags |= NPC_IGNORE_EVENTS;
}
void npc_shoved_setup(tarvel_npc_struct* npc) {
  npc->anim_speed = 1.0f;
  npc->flags |= NPC_IGNORE_EVENTS;
}
void npc_shoved_cleanup(tarvel_npc_struct* npc) {
  npc->flags &= ~(NPC_IGNORE_EVENTS | NPC_KEEP_SHOWN);
}
void npc_plyr_violent_setup(tarvel_npc_struct*) {}
// NPC_FROZEN keeps the schedule from replacing scripts or path while the override lasts, and
// NPC_IGNORE_EVENTS shuts out checks and signals.
void npc_override_setup(tarvel_npc_struct* npc) {
  npc->flags |= NPC_FROZEN | NPC_IGNORE_EVENTS | NPC_KEEP_SHOWN;
}
void npc_override_cleanup(tarvel_npc_struct* npc) {
  npc->flags &= ~(NPC_FROZEN | NPC_IGNORE_EVENTS | NPC_KEEP_SHOWN);
}

// Any pointer may be null. npc_resolve_events polls check, npc_run_event_setup calls setup for the
// event just entered, and npc_force_state_for_npc calls cleanup for the one being left.
struct npc_event_row {
  s32 (*check)(tarvel_npc_struct*, f32);
  void (*setup)(tarvel_npc_struct*);
  void (*cleanup)(tarvel_npc_struct*);
};
// Indexed by event number, so the row order is fixed. Only events 1 and 2 have a check; the others
// start through explicit calls.
const npc_event_row g_event_tbl[NPC_EVENTS] = {
    {nullptr, nullptr, nullptr},
    {plyr_near_check, nullptr, nullptr},
    {plyr_leave_area_check, nullptr, nullptr},
    {nullptr, nullptr, nullptr},
    {nullptr, npc_punched_setup, nullptr},
    {nullptr, npc_shoved_setup, npc_shoved_cleanup},
    {nullptr, npc_plyr_violent_setup, nullptr},
    {nullptr, npc_override_setup, npc_override_cleanup},
};

const npc_schedule_row* schedule_of(const tarvel_npc_struct* npc) {
  return word_to_addr<const npc_schedule_row>(npc->row->schedule);
}

// Event 0 and, when the row names one, event 3 take the entry's scripts.
void apply_entry_scripts(tarvel_npc_struct* npc, const npc_schedule_row* row) {
  npc_stop_object(npc);
  npc->slots[NPC_EV_NORMAL] = {row->event_0_script, NO_PARAMETER, 1};
  // An entry without an event 3 script leaves the slot alone, so the script of an earlier entry
  // stays in use.
  if (row->event_3_script) npc->slots[NPC_EV_TALK] = {row->event_3_script, NO_PARAMETER, 1};
}

// The next entry after the recorded one (or after now when none is recorded).
void find_next_entry(tarvel_npc_struct* npc) {
  tarvel_time reference;
  if (npc->next_entry)
    reference = npc->next_entry_time;
  else
    get_current_time(&reference);
  // Cleared only after its time was copied to the reference. From here null means that no
  // candidate has been found yet, and next_entry_time counts only once this is set.
  npc->next_entry = nullptr;
  const npc_schedule_row* rows = schedule_of(npc);
  for (s32 k = 0; rows && k < npc->schedule_rows; ++k) {
    const npc_schedule_row* r = &rows[k];
    if (!is_valid_event_time(&r->when)) continue;
    tarvel_time t;
    if (!calc_next_occurrence_of_event(&t, &r->when, &reference)) continue;
    const bool earlier =
        !npc->next_entry || is_time_a_greater_than_time_b(&npc->next_entry_time, &t);
    const bool same = npc->next_entry && is_time_a_equal_to_time_b(&npc->next_entry_time, &t);
    // The earliest occurrence wins whatever the row order: of 18:00 and 14:00, 14:00 is kept. Rows
    // due at the same moment are settled by does_event_a_trump_event_b.
    if (earlier || (same && does_event_a_trump_event_b(&r->when, &npc->next_entry->when))) {
      npc->next_entry = r;
      npc->next_entry_time = t;
    }
  }
}

}  // namespace

s32 plyr_near_check(tarvel_npc_struct* npc, f32 radius) {
  bool hero;
  const f32 d2 = hero_xz_distance2(npc, &hero);
  return hero && d2 < radius * radius;
}

// The exact complement of plyr_near_check for the same radius: with radius 5, a squared distance
// of 25 counts as away. A missing hero also counts as away.
s32 plyr_leave_area_check(tarvel_npc_struct* npc, f32 radius) {
  bool hero;
  const f32 d2 = hero_xz_distance2(npc, &hero);
  return !hero || d2 >= radius * radius;
}

void npc_stop_object(const tarvel_npc_struct* npc) {
  if (rvobj* obj = npc && npc->model_ready ? npc_model_object(npc) : nullptr) {
    obj->pos_vel = {};
    obj->ang_vel = {};
  }
}

void npc_set_flags(tarvel_npc_struct* npc, u32 mask, s32 on) {
  if (!npc) return;
  if (on)
    npc->flags |= mask;
  else
    npc->flags &= ~mask;
}

// Returns the masked bits, not 0 or 1; with several bits in the mask, nonzero means at least one
// is set.
u32 npc_get_flag_state(const tarvel_npc_struct* npc, u32 mask) {
  return npc ? npc->flags & mask : 0;
}

// The override slot is refused here; npc_take_control_of_him fills and enables it. Disabling an
// event does not end it if it is already running.
void npc_enable_event(tarvel_npc_struct* npc, s32 event, s32 enabled) {
  if (!npc || event < 0 || event >= NPC_EV_OVERRIDE) return;
  npc->slots[event].enabled = enabled;
}

// The slot is filled first because npc_set_state_for_npc ignores a disabled one. NPC_IGNORE_EVENTS
// is not consulted, so this also takes over an NPC that is deaf to signals.
void npc_take_control_of_him(tarvel_npc_struct* npc, s32 script) {
  if (!npc) return;
  npc->slots[NPC_EV_OVERRIDE] = {script, NO_PARAMETER, 1};
  npc_stop_object(npc);
  npc_set_state_for_npc(npc, NPC_EV_OVERRIDE);
}

void npc_restart_his_normal_behavior(tarvel_npc_struct* npc) {
  if (npc && (npc->event == NPC_EV_NORMAL || npc->event == NPC_EV_OVERRIDE))
    npc_force_state_for_npc(npc, NPC_EV_NORMAL);
}

// The strictest of three ways in: this one respects NPC_IGNORE_EVENTS, npc_set_state_for_npc only
// the slot's enabled mark, and npc_force_state_for_npc only the range of the event number.
void npc_signal_event(tarvel_npc_struct* npc, s32 event) {
  if (npc && !(npc->flags & NPC_IGNORE_EVENTS)) npc_set_state_for_npc(npc, event);
}

void npc_set_state_for_npc(tarvel_npc_struct* npc, s32 event) {
  if (npc && event >= 0 && event < NPC_EVENTS && npc->slots[event].enabled)
    npc_force_state_for_npc(npc, event);
}

// Leaves the current event and enters the given one, even if it is the same, which restarts it.
// The new event's setup is not run here; npc_run_event_setup must follow, or flags it sets would
// be wiped by the old cleanup.
void npc_force_state_for_npc(tarvel_npc_struct* npc, s32 event) {
  if (!npc || event < 0 || event >= NPC_EVENTS) return;
  npc->wait_counter = 0.0f;
  // The running script of the NPC's process is abandoned.
  if (npc->process && rvproc_lives(npc->process))
    if (cmdscript* state = get_cmdscript_for_proc(npc->process)) {
      state->frame = &state->frames[0];
      state->next_frame = &state->frames[1];
    }
  // Kept because the cleanup belongs to the event being left, while npc->event already names the
  // new one when it runs.
  const s32 old = npc->event;
  npc->event = event;
  if (g_event_tbl[old].cleanup) g_event_tbl[old].cleanup(npc);
  npc->path.anim_override = 0;
  if (npc_model_is_ready(npc)) {
    rvobj* obj = npc_model_object(npc);
    if (rvpdata_anim* a = npc_anim_data(npc)) a->cur.speed = npc->anim_speed;
    npc_set_object_flag_word(obj, npc->saved_object_flags);
    obj->gravity = npc->saved_gravity;
  }
  if (event != NPC_EV_OVERRIDE) npc->flags &= ~(NPC_ENGAGED | NPC_SPEAKING);
  // Gives the new event one resolve pass in which no check can replace it.
  if (event != NPC_EV_NORMAL) npc->flags |= NPC_SKIP_RESOLVE;
  // A shown NPC's process starts the new event's script at its next turn.
  if (npc->process && rvproc_lives(npc->process) && npc->process != aproc &&
      npc_model_is_ready(npc))
    xfer_proc(npc->process, p_npc_proc);
}

void npc_run_event_setup(tarvel_npc_struct* npc) {
  if (g_event_tbl[npc->event].setup) g_event_tbl[npc->event].setup(npc);
}

// Forced rather than set, so the NPC falls back to event 0 even when that slot is disabled.
void npc_event_script_ended(tarvel_npc_struct* npc) { npc_force_state_for_npc(npc, NPC_EV_NORMAL); }

void npc_resolve_events(tarvel_npc_struct* npc) {
  const s32 mode = get_tarvel_game_mode();
  if (mode == TGM_MEDITATION || mode == TGM_CUT_SCENE) return;
  // While a script holds the hero as an NPC, nobody reacts.
  if (npc_hero_npc && npc_hero_npc->event == NPC_EV_OVERRIDE) return;
  if (npc->flags & (NPC_IGNORE_EVENTS | NPC_KNOCKED_OUT)) return;
  // Tested after the other gates, so passes they block do not use up the skip.
  if (npc->flags & NPC_SKIP_RESOLVE) {
    npc->flags &= ~NPC_SKIP_RESOLVE;
    return;
  }
  // The lowest event number whose check holds wins. With radius 5 for event 1 and 8 for event 2, a
  // hero at distance 6 triggers neither, since 36 is not below 25 and not at least 64.
  for (s32 e = 0; e < NPC_EVENTS; ++e) {
    const npc_event_slot& s = npc->slots[e];
    if (!s.enabled || e == npc->event || !g_event_tbl[e].check) continue;
    if (g_event_tbl[e].check(npc, s.parameter)) {
      npc_set_state_for_npc(npc, e);
      return;
    }
  }
}

// ---- Schedules ---------------------------------------------------------------------------------

s32 is_this_a_current_event_for_today(const npc_schedule_row* row, const tarvel_time* now) {
  const tarvel_time& w = row->when;
  if ((w.year != TIME_ANY && w.year != now->year) || (w.month != TIME_ANY && w.month != now->month))
    return 0;
  // An entry for every day passes at any hour, even before its own: one for 18:00 passes at 9:00.
  // The caller's npc_which_event_is_more_recent then picks among those that pass.
  if (w.day == TIME_ANY && w.weekday == TIME_ANY) return 1;
  const bool dayOk = w.day == TIME_ANY || w.day == now->day;
  const bool weekdayOk = w.weekday == TIME_ANY || w.weekday == now->weekday;
  if (!dayOk || !weekdayOk) return 0;
  // For an entry at 9:30, 9:29 fails while 9:30 and 10:05 pass.
  return now->hour > w.hour || (now->hour == w.hour && now->minute >= w.minute);
}

void setup_current_and_next_events(tarvel_npc_struct* npc, s32 current) {
  tarvel_time now;
  get_current_time(&now);
  const npc_schedule_row* rows = schedule_of(npc);
  const npc_schedule_row* best = nullptr;
  for (s32 k = 0; rows && k < npc->schedule_rows; ++k) {
    const npc_schedule_row* r = &rows[k];
    // Entries with path_kind 0 cannot become the current one here, though find_next_entry does not
    // exclude them.
    if (!r->path_kind || !is_valid_event_time(&r->when) ||
        !is_this_a_current_event_for_today(r, &now))
      continue;
    if (npc_which_event_is_more_recent(&now, best ? &best->when : nullptr, &r->when) == &r->when)
      best = r;
  }
  // A frozen NPC keeps its scripts and path, but its next entry is still recorded below.
  if (!(npc->flags & NPC_FROZEN)) {
    if (best) {
      apply_entry_scripts(npc, best);
      npc_setup_path_for_event(npc, best, current);
    } else {
      npc->slots[NPC_EV_NORMAL].script = 0;
    }
  }
  find_next_entry(npc);
}

void npc_check_next_event(tarvel_npc_struct* npc) {
  if ((npc->flags & NPC_FROZEN) || !npc->next_entry) return;
  tarvel_time now;
  get_current_time(&now);
  // An entry is due from its exact minute on, and next_entry stays recorded until it is applied.
  if (is_time_a_greater_than_time_b(&npc->next_entry_time, &now)) return;
  // A due entry ends a knock-out even for a held NPC. NPC_HOLD turns into NPC_HOLD_2, so the test
  // below still keeps the entry pending.
  if (npc->flags & NPC_KNOCKED_OUT) {
    if (npc->flags & NPC_HOLD) {
      npc->flags |= NPC_HOLD_2;
      npc->flags &= ~NPC_HOLD;
    }
    npc->flags &= ~NPC_KNOCKED_OUT;
    npc_force_state_for_npc(npc, NPC_EV_NORMAL);
    npc->punch_counter = 0;
  }
  if (npc->flags & (NPC_HOLD | NPC_HOLD_2)) return;
  apply_entry_scripts(npc, npc->next_entry);
  npc_setup_path_for_event(npc, npc->next_entry, 0);
  npc_force_state_for_npc(npc, NPC_EV_NORMAL);
  // Must come last, since it replaces the entry used above and searches from that entry's time.
  // After a jump from 9:00 to 19:00, entries at 10:00, 14:00 and 18:00 are therefore taken one per
  // call, none skipped.
  find_next_entry(npc);
}

void npc_setup_path_for_event(tarvel_npc_struct* npc, const npc_schedule_row* row, s32 current) {
  const npc_waypoint* table = nullptr;
  s32 number = 0, rows = 0;
  if (row->path_kind >= 2) {
    table = npc_hooks.door_path ? npc_hooks.door_path(row->path_kind) : nullptr;
    // Without a door table the NPC keeps its present path and holds.
    if (!table) return;
    number = row->path_kind;
    rows = DOOR_PATH_ROWS;
  } else if (row->path) {
    table = word_to_addr<const npc_waypoint>(row->path);
    const char* ignored = nullptr;
    number = npc_hooks.table_info(table, &rows, &ignored);
  }
  path_data_struct& p = npc->path;
  const u32 holds = NPC_HOLD | NPC_HOLD_2;
  if (current && (npc->flags & holds)) {
    if (p.path_number >= DOOR_PATH_FIRST) {
      // Returning here leaves the holds set, so a held NPC stays on its door path when the entry
      // names the same table or it is knocked out.
      if (p.table == table || (npc->flags & NPC_KNOCKED_OUT)) return;
      npc_set_path(npc, p.table, p.path_number, p.rows, 3, 0);
      npc_set_path(npc, table, number, rows, 0, 1);
      npc->flags &= ~holds;
      return;
    }
    npc->flags &= ~holds;
  }
  const bool place =
      p.path_number == PATH_NEVER || ((npc->flags & NPC_RESET_TIMED) && (npc->flags & holds));
  npc_set_path(npc, table, number, rows, 0, place ? 0 : 1);
}

void npc_dispatch_timed_events_for_all_npcs() {
  for (tarvel_npc_struct* npc = npc_list_first(); npc; npc = npc->next) {
    // Outside event 0 the schedule waits, and a requested reset stays marked until the NPC is back
    // in that event.
    if (!npc->row->schedule || npc->event != NPC_EV_NORMAL) continue;
    if (!npc->next_entry) {
      npc->flags &= ~NPC_RESET_TIMED;
      setup_current_and_next_events(npc, 1);
    } else if ((npc->flags & NPC_RESET_TIMED) && !(npc->flags & NPC_FROZEN)) {
      // Makes find_next_entry search from now. With 18:00 recorded and the clock set back to 9:00,
      // a 10:00 entry would otherwise be missed.
      npc->next_entry = nullptr;
      setup_current_and_next_events(npc, 0);
      npc_force_state_for_npc(npc, NPC_EV_NORMAL);
      // Cleared only after the set-up, because npc_setup_path_for_event reads NPC_RESET_TIMED
      // together with the holds to choose its last argument.
      npc->flags &= ~(NPC_RESET_TIMED | NPC_KNOCKED_OUT);
      // Has to precede the clearing of the holds, as only held NPCs get NPC_IGNORE_EVENTS removed.
      if (npc->flags & (NPC_HOLD | NPC_HOLD_2)) npc->flags &= ~NPC_IGNORE_EVENTS;
      npc->flags &= ~(NPC_HOLD | NPC_HOLD_2);
    } else {
      npc_check_next_event(npc);
    }
  }
}

// Only marks the NPCs; npc_dispatch_timed_events_for_all_npcs does the work.
void npc_reset_all_timed_events() {
  for (tarvel_npc_struct* npc = npc_list_first(); npc; npc = npc->next)
    npc->flags |= NPC_RESET_TIMED;
}

void npc_set_wake_up_time(tarvel_npc_struct* npc, s32 unit, s32 amount) {
  if (!npc) return;
  tarvel_time now;
  get_current_time(&now);
  // A wake-up time that has not yet passed is kept: at 10:00, a call changes nothing if 12:00 is
  // already set.
  if (!is_time_a_greater_than_time_b(&now, &npc->wake_up_time)) return;
  // The amount counts from now: at 10:50, unit 0 with amount 20 gives 11:10. An unknown unit
  // leaves the time at now.
  npc->wake_up_time = now;
  switch (unit) {
    case 0: add_minutes_to_time(&npc->wake_up_time, amount); break;
    case 1: add_hours_to_time(&npc->wake_up_time, amount); break;
    case 2: add_days_to_time(&npc->wake_up_time, amount); break;
    case 3: add_months_to_time(&npc->wake_up_time, amount); break;
    case 4: add_years_to_time(&npc->wake_up_time, amount); break;
    default: break;
  }
}
