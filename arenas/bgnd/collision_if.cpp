// collision_if.cpp -- the arena's answer to fighters meeting its obstacles: the eight monitor
// lists that arena scripts register, the obstacle callback that runs the first matching monitor's
// routine, the collision record that the routines query and edit, the current-reaction record,
// and the hand-overs of a fighter's process to a function of the arena script.

#include "arenas/bgnd/bgnd.h"

#include <cmath>

#include "arenas/bgnd/bgnd_local.h"
#include "combat/hits/hits.h"
#include "combat/motion/motion.h"
#include "combat/stance/stance.h"
#include "combat/states/states.h"
#include "fight/camera/camera.h"
#include "fight/cams/cams.h"
#include "fight/fighter/fighter.h"
#include "kernel/script/rv_cmdscript.h"
#include "scene/obj/rv_obj.h"

// Turns a fighter's contact with an obstacle into a run of an arena script routine and gives that
// routine the means to act on it. Once bgnd_collison_if_to_scripts_activate has set the callback,
// an event walks these lists and the first fitting monitor's routine runs, with event and monitor
// published in the two pointers below. The routine calls bgnd_collison_if_set_info to copy the
// event into the collision record before bgnd_process_collision_info can use that record.
// Reactions take a similar path through bgnd_rx_notify. Hand-overs leave a function number in the
// fighter's script state and move its process to bgnd_call_script_function.
rvlist g_bgnd_collision_to_script_if[BGND_COL_LISTS];
// Borrowed from the caller of the callback and set just for the length of a routine's run, so
// helpers that depend on it do nothing or answer 0 at other times.
obstacle_event* g_active_obstacle_event_data = nullptr;
bgnd_col_monitor* g_active_bgnd_col_item = nullptr;
// The routine and its enabled mark come from bgnd_setup_rx_handler; the other fields are
// overwritten at each notified reaction.
bgnd_current_rx g_current_reaction_info;

namespace {

constexpr u8 PLYR_HELD_BY_ARENA = PLYR_HELD_BY_HAZARD;  // record flag 0x08
// What a takeover clears on flag byte 9 and sets on flag byte 11 of the fighter's object.
constexpr u8 TAKEOVER_CLEAR_9 =
    RVOBJ_GROUNDED | RVOBJ_PULL_DOWN | RVOBJ_TIGHTROPE | RVOBJ_FACE_OPPONENT | RVOBJ_HEAD_TRACK;
constexpr u8 TAKEOVER_SET_11 = RVOBJ_OFF_LINE | 0x08;
constexpr s32 PRONE_FUNCTION = 142;  // of the fighter's own move script
constexpr s32 ARENA_ROW_PRISON = 2;
constexpr s32 PRISON_REACTION = 232;
constexpr s32 PRISON_TABLE = 110;
constexpr f32 PRONE_HEIGHT = 100.0f;

// Unlike the active event, this record keeps its contents after the routine ends, so a function
// handed over to later can still read it.
bgnd_collision_info& info() { return g_game_info.bgnd.collision_info; }

rvobj* obj_of(rvpdata_plyr* record) {
  return record ? as_rvobj(item_check(&record->obj)) : nullptr;
}
rvpdata_plyr* event_fighter() {
  return g_active_obstacle_event_data ? g_active_obstacle_event_data->fighter : nullptr;
}
// Relative to whatever fighter the event names now: after the callback has turned an event round,
// this is the fighter who made the contact.
rvpdata_plyr* event_opponent() {
  rvpdata_plyr* f = event_fighter();
  return f ? f->his_pdata : nullptr;
}
// The fighter record whose object this is.
rvpdata_plyr* record_of_obj(const rvobj* obj) {
  // A null object must be refused here, because it would equal the empty object of an unused
  // player entry and yield that player's record.
  if (!obj) return nullptr;
  for (plyr_info_struct& p : g_game_info.players)
    if (p.obj.get() == obj) return p.pdata.get();
  return nullptr;
}

bgnd_col_monitor* new_monitor(s32 list, u32 id, u32 state_kind, u32 routine, u32 event_kind,
                              u8 flags) {
  auto* m = reinterpret_cast<bgnd_col_monitor*>(get_rvhdr_generic(sizeof(bgnd_col_monitor)));
  if (!m) return nullptr;
  m->obstacle_id = id;
  m->state_kind = state_kind;
  m->routine = routine;
  m->event_kind = event_kind;
  m->flags = flags;
  // A monitor that cannot be linked has no owner, so it is destroyed at once.
  if (!rv_append(as_rvhdr(m), &g_bgnd_collision_to_script_if[list])) {
    rvhdr_destroy(as_rvhdr(m));
    return nullptr;
  }
  return m;
}

// The list number comes from a script and is used as an array index, so each monitor call passes
// through here first.
bool list_ok(s32 list, const char* op) {
  if (list >= 0 && list < BGND_COL_LISTS) return true;
  DEBUG_REPORT_ONCE("duelforge: %s: monitor list %d is not 0 to 7; nothing done\n", op, list);
  return false;
}

// Only the first monitor with this id is found: if a list holds two for one obstacle, enabling or
// disabling reaches the earlier one alone.
bgnd_col_monitor* find_monitor(s32 list, u32 id) {
  for (rvptr* n = first_rvptr(&g_bgnd_collision_to_script_if[list]); n; n = next_rvptr(n)) {
    auto* m = reinterpret_cast<bgnd_col_monitor*>(n->target.get());
    if (m->obstacle_id == id) return m;
  }
  return nullptr;
}

bool state_holds(u32 kind, const rvpdata_plyr* f) {
  // Kind 0 accepts even an event without a fighter; the other kinds need one, and an unknown kind
  // never matches.
  if (kind == 0) return true;
  if (!f) return false;
  switch (kind) {
    case 1: return f->state == STATE_DANGER_ZONE_ELIGIBLE;
    case 2: return (f->state & 0x400) != 0;
    case 3: return (f->state & 0x1000) != 0;
    default: return false;
  }
}

bool someone_dizzy() {
  for (const plyr_info_struct& p : g_game_info.players)
    if (const rvpdata_plyr* r = p.pdata.get(); r && r->state == STATE_DIZZY) return true;
  return false;
}

// The collision record from an event of `fighter` meeting the obstacle, when both fighters'
// objects still live.
void fill_info(rvpdata_plyr* fighter, const RVVECTOR& impact, u32 pushed, u32 id) {
  rvpdata_plyr* opp = fighter ? fighter->his_pdata : nullptr;
  rvobj* mine = obj_of(fighter);
  rvobj* his = obj_of(opp);
  // Leaving here keeps the previous record whole, so a reader never finds a mixture of two events.
  if (!mine || !his) return;
  bgnd_collision_info& c = info();
  c.other_info = opp->plyr_info;
  c.collider_info = fighter->plyr_info;
  c.impact[0] = impact.x;
  c.impact[1] = impact.y;
  c.impact[2] = impact.z;
  c.other_obj = his;
  c.collider_obj = mine;
  c.pushed = pushed;
  c.collider_pdata = fighter;
  c.obstacle_id = id;
}

void set_vel_and_ang_vel_zero(rvobj* o) {
  if (!o) return;
  o->pos_vel = {};
  o->ang_vel = {};
}

void camera_setup(f32 a1, f32 a2, f32 a3, f32 a4, f32 a5, f32 a6, f32 a7, f32 a8) {
  // Script arguments arrive as floats; the last three are cut to whole numbers, and the two
  // objects come from the collision record, not from the active event.
  special_move_cam_setup2(a1, a2, a3, a4, a5, s32(a6), s32(a7), s32(a8), info().collider_obj.get(),
                          info().other_obj.get());
}

// Moves the fighter's process into bgnd_call_script_function with the function pending.
void hand_over(rvpdata_plyr* record, s32 function) {
  plyr_info_struct* p = record ? record->plyr_info : nullptr;
  rvproc* process = p ? p->proc.get() : nullptr;
  // A process that has ended is treated like a missing one, so no script state is looked up for
  // it.
  if (process && !rvproc_lives(process)) process = nullptr;
  cmdscript* state = process ? get_cmdscript_for_proc(process) : nullptr;
  if (!state) {
    DEBUG_REPORT_ONCE("duelforge: a hand-over to arena function %d names no fighter process\n",
                      function);
    return;
  }
  // The number must be stored before the transfer, since bgnd_call_script_function takes it from
  // this state. Its range is checked there, against the arena script, and not here.
  state->next_function = function;
  xfer_player_proc(process, bgnd_call_script_function);
}

void run_cleanup(rvpdata_plyr* record) {
  if (record) SERVICE(hits_services, run_reaction_cleanup_function)(record);
}

void prone_in_stance(rvpdata_plyr* record) {
  plyr_info_struct* p = record ? record->plyr_info : nullptr;
  rvproc* process = p ? p->proc.get() : nullptr;
  if (process && !rvproc_lives(process)) process = nullptr;
  cmdscript* state = process ? get_cmdscript_for_proc(process) : nullptr;
  if (!state) return;
  // The cleanup of the running reaction comes before the process leaves it. The function number
  // then refers to the fighter's own move script, not to the arena's.
  run_cleanup(record);
  state->next_function = PRONE_FUNCTION;
  xfer_player_proc(process, r_call_player_char_script_function);
}

f32 vec_of(const rvobj* o, s32 axis) {
  if (!o) return 0.0f;
  return axis == 0 ? o->pos.x : axis == 1 ? o->pos.y : o->pos.z;
}

}  // namespace

// ---- Monitors
// ------------------------------------------------------------------------------------

void bgnd_collison_if_to_scripts_activate() {
  set_arena_obstacle_callback(bgnd_collision_to_script_interface);
}

void bgnd_collison_if_monitor_col(s32 list, u32 id, u32 state_kind, s32 needs_fighter, s32 stop,
                                  u32 routine, s32 result) {
  if (!list_ok(list, "bgnd_collison_if_monitor_col")) return;
  // Only the lowest bit of each script value counts: 1 and 3 switch a flag on, 2 leaves it off.
  // Event kind 1, given below, lets the monitor answer events without the touch flag too.
  const u8 flags = u8((needs_fighter & 1 ? BGND_COL_NEEDS_FIGHTER : 0) |
                      (stop & 1 ? BGND_COL_STOP : 0) | (result & 1 ? BGND_COL_RESULT : 0));
  new_monitor(list, id, state_kind, routine, 1, flags);
}

void bgnd_collision_if_monitor_col_as(s32 list, u32 id, u32 routine, s32 preset) {
  if (!list_ok(list, "bgnd_collision_if_monitor_col_as")) return;
  struct preset_row {
    u32 state_kind;
    u8 flags;
    u32 event_kind;
  };
  // Each row gives state kind, flags and event kind. Preset 4, for example, is {1, 0, 2}: the
  // fighter must be in STATE_DANGER_ZONE_ELIGIBLE, and a touch is turned round to the opponent.
  // Preset 0 has event kind 0 and so answers touches alone.
  static const preset_row presets[6] = {
      {0, BGND_COL_NEEDS_FIGHTER, 0}, {0, 0, 0}, {2, 0, 2},
      {0, BGND_COL_NEEDS_FIGHTER, 3}, {1, 0, 2}, {3, 0, 2},
  };
  // Preset 1 has a row but registers nothing, like a number outside 0 to 5.
  if (preset < 0 || preset > 5 || preset == 1) return;
  const preset_row& p = presets[preset];
  new_monitor(list, id, p.state_kind, routine, p.event_kind, p.flags);
}

void bgnd_collision_if_enable_col(s32 list, u32 id) {
  if (!list_ok(list, "bgnd_collision_if_enable_col")) return;
  // The monitor keeps its place in the list while disabled, so its precedence over later monitors
  // returns with it.
  if (bgnd_col_monitor* m = find_monitor(list, id)) m->flags &= u8(~BGND_COL_DISABLED);
}

void bgnd_collision_if_disable_col(s32 list, u32 id) {
  if (!list_ok(list, "bgnd_collision_if_disable_col")) return;
  if (bgnd_col_monitor* m = find_monitor(list, id)) m->flags |= BGND_COL_DISABLED;
}

// At most one routine runs per event. The answer is 1 only if the monitor still exists after its
// routine and carries the result flag then; every other way out gives 0.
s32 bgnd_collision_to_script_interface(obstacle_event* event) {
  if (!event) return 0;
  // Normally an event counts only during fighting with both players' life above zero. A dizzy
  // fighter lifts both conditions.
  if (!someone_dizzy()) {
    for (const plyr_info_struct& p : g_game_info.players)
      if (p.life == 0.0f) return 0;
    if (!(g_game_info.flags[0] & GI0_FIGHTING)) return 0;
  }
  rvpdata_plyr* fighter = event->fighter;
  // An event without a fighter may go on, but one that names a fighter needs that fighter's object
  // and an opponent.
  if (fighter && (!obj_of(fighter) || !fighter->his_obj)) return 0;
  const bool push = (event->flags & OBSTACLE_EVENT_TOUCH) != 0;
  // Lists are searched from 0 upwards and each in its linked order, so a monitor in list 0 wins
  // over one for the same obstacle in list 3.
  for (rvlist& list : g_bgnd_collision_to_script_if)
    for (rvptr* n = first_rvptr(&list); n; n = next_rvptr(n)) {
      auto* m = reinterpret_cast<bgnd_col_monitor*>(n->target.get());
      if (m->event_kind == 0 && !push) continue;
      if (m->flags & BGND_COL_DISABLED) continue;
      if (m->obstacle_id != event->id) continue;
      if (!state_holds(m->state_kind, fighter)) continue;
      if ((m->flags & BGND_COL_NEEDS_FIGHTER) && !fighter) continue;
      // A stop monitor ends the whole search here, not just its own turn: a touch by a fighter in
      // another state reaches none of the later monitors.
      if (push && (m->flags & BGND_COL_STOP) &&
          (!fighter || fighter->state != STATE_DANGER_ZONE_ELIGIBLE))
        return 0;
      // For these kinds a touch is reported from the other side, so the routine finds the opponent
      // as the event's fighter. The state test above has already used the original fighter, and
      // the change stays in the caller's event.
      if ((m->event_kind == 1 || m->event_kind == 2) && fighter && push)
        event->fighter = fighter->his_pdata;
      // The routine may forget the lists: the monitor is held by its stamp.
      item held;
      item_set(&held, as_rvhdr(m));
      // The earlier pair is kept because a routine may cause another event; when that inner run
      // ends, the outer routine gets its own event and monitor back.
      obstacle_event* const prev_event = g_active_obstacle_event_data;
      bgnd_col_monitor* const prev_item = g_active_bgnd_col_item;
      g_active_obstacle_event_data = event;
      g_active_bgnd_col_item = m;
      bgnd_run_routine_fresh(s32(m->routine));
      g_active_obstacle_event_data = prev_event;
      g_active_bgnd_col_item = prev_item;
      // The flag is read after the run, so bgnd_collison_if_set_return_result can still decide the
      // answer to this same event.
      auto* still = reinterpret_cast<bgnd_col_monitor*>(item_check(&held));
      return still && (still->flags & BGND_COL_RESULT) ? 1 : 0;
    }
  return 0;
}

void bgnd_collison_if_set_return_result(s32 value) {
  bgnd_col_monitor* m = g_active_bgnd_col_item;
  if (!m) return;
  // The flag stays on the monitor, so a value set once also answers later events until a routine
  // changes it.
  m->flags = value & 1 ? u8(m->flags | BGND_COL_RESULT) : u8(m->flags & ~BGND_COL_RESULT);
}

void bgnd_collison_if_set_info() {
  const obstacle_event* e = g_active_obstacle_event_data;
  if (!e) return;
  // An event may carry no direction; the record then gets a zero impact, which index 0 of
  // bgnd_process_collision_info leaves at zero.
  const RVVECTOR impact = e->direction ? *e->direction : RVVECTOR{};
  fill_info(e->fighter, impact, e->flags & OBSTACLE_EVENT_TOUCH ? 1 : 0, e->id);
}

void bgnd_collision_if_rx_override(s32 reaction) {
  rvpdata_plyr* f = event_fighter();
  if (!f) return;
  if (g_game_info.bgnd.bgnd_row == ARENA_ROW_PRISON && reaction == PRISON_REACTION) {
    // The prison grab reads the fighter's object from the fifth word of the table's first row.
    cmo* script = g_game_info.bgnd.bgnd_script.get();
    u32 columns = 0;
    // The tests run in this order so that index 4 below is known to lie inside the first row; any
    // failure leaves the table unwritten.
    const bool shaped = script && get_data_table(script, PRISON_TABLE) &&
                        get_row_count_for_table(script, PRISON_TABLE) >= 1 &&
                        get_column_types_for_table(script, PRISON_TABLE, &columns) && columns >= 5;
    if (shaped)
      static_cast<u32*>(get_data_table(script, PRISON_TABLE))[4] = addr_to_word(obj_of(f));
    else
      DEBUG_REPORT_ONCE(
          "duelforge: arena %d: table %d has no row of five words for the prison grab\n",
          ARENA_ROW_PRISON, PRISON_TABLE);
  }
  // The reaction is registered even when the table had the wrong shape and only the report was
  // made.
  bgnd_register_danger_zone_callback(f, reaction);
}

rvobj* bgnd_get_obj_pointer(s32 n) { return n == 0 || n == 1 ? info().other_obj.get() : nullptr; }

f32 bgnd_process_collision_info(s32 index, f32 a1, f32 a2, f32 a3, f32 a4, f32 a5, f32 a6, f32 a7,
                                f32 a8) {
  // The index picks an operation, and two sources feed it: c, other and col come from the stored
  // collision record, while the ev names follow the active event and are null outside a routine.
  // Edits answer 0, as do unknown indexes and queries whose object is gone, so a script cannot
  // tell a missing object from a true 0.
  bgnd_collision_info& c = info();
  rvobj* other = c.other_obj.get();
  rvobj* col = c.collider_obj.get();
  rvpdata_plyr* ev = event_fighter();
  rvpdata_plyr* ev_opp = event_opponent();
  rvobj* ev_obj = obj_of(ev);
  rvobj* ev_opp_obj = obj_of(ev_opp);
  switch (index) {
    case 0: {
      // The impact is made unit length in three dimensions, then scaled by a1 and flattened. With
      // impact (3, 0, 4) and a1 = 10, s is 25 and the record ends as (6, 0, 8). A sloping impact
      // ends shorter than a1, because its height is dropped after the division, and a zero impact
      // skips the division.
      const f32 s =
          c.impact[0] * c.impact[0] + c.impact[1] * c.impact[1] + c.impact[2] * c.impact[2];
      if (s > 0.0f) {
        const f32 inv = 1.0f / std::sqrt(s);
        for (f32& v : c.impact) v *= inv;
      }
      c.impact[0] *= a1;
      c.impact[2] *= a1;
      c.impact[1] = 0.0f;
      return 0.0f;
    }
    case 3: {
      const s32 v = s32(a3);
      if (v < 0 || v >= SPAD_VECTOR_COUNT) {
        DEBUG_REPORT_ONCE("duelforge: bgnd_process_collision_info 3: pad vector %d is not 0 to 8\n",
                          v);
        return 0.0f;
      }
      // (impact * a1) x (0, 1, 0), turned by the sub-object's heading.
      const f32 x = c.impact[0] * a1, z = c.impact[2] * a1;
      spad_set_vector_setting(v, -z, 0.0f, x);
      rvobj* bg = retrieve_bgnd_obj();
      const rvsobj* s = bg ? obj_find_sobj_by_id(bg, u32(s32(a2))) : nullptr;
      spad_rotate_xz_vector(v, s ? s->ang.y : 0.0f);
      return 0.0f;
    }
    case 4:
      // Needs the push noted in the record; index 40 sets the same camera without that condition,
      // and index 60 asks the active event for the touch instead.
      if (c.pushed) camera_setup(a1, a2, a3, a4, a5, a6, a7, a8);
      return 0.0f;
    case 5: bgnd_clear_danger_zone_callback(c.collider_pdata.get()); return 0.0f;
    case 7: {
      plyr_info_struct* p = c.collider_info.get();
      if (!p) return 0.0f;
      bgnd_takeover_plyr(p);
      // The number tells the script which player was taken over, but player number 0 and a missing
      // player give the same answer.
      return f32(p->plyr_num);
    }
    case 8: {
      rvpdata_plyr* r = c.collider_pdata.get();
      plyr_info_struct* p = r && r->his_pdata ? r->his_pdata->plyr_info : nullptr;
      if (!p) return 0.0f;
      bgnd_takeover_plyr(p);
      return f32(p->plyr_num);
    }
    case 9: prone_in_stance(record_of_obj(col)); return 0.0f;
    // A height between the two objects: with col at 100, other at 200 and a1 = 0.25 it is 125. The
    // fraction is not limited, so values outside 0 to 1 go beyond either object.
    case 10: return col && other ? col->pos.y + a1 * (other->pos.y - col->pos.y) : 0.0f;
    case 13: {
      const rvobj* cam = camera_object();
      const rvobj* me = plyr_pdata ? obj_of(plyr_pdata) : nullptr;
      if (!cam || !me) return 0.0f;
      const f32 fx = me->pos.x - cam->pos.x, fz = me->pos.z - cam->pos.z;
      // The sign of this product tells on which side of the camera's forward line the object
      // stands. With forward (0, 1) in x and z, an object at x offset -5 gives 5 and so 1; one at
      // +5, or exactly on the line, gives 0.
      const f32 cross = cam_forward_uv.x * fz - cam_forward_uv.z * fx;
      return cross > 0.0f ? 1.0f : 0.0f;
    }
    case 14: return vec_of(other, 1);
    case 24: return vec_of(other, 0);
    case 32: return vec_of(other, 2);
    case 15: return vec_of(col, 1);
    case 50: return vec_of(col, 0);
    case 56: return vec_of(col, 2);
    case 22: {
      if (!ev_obj || !ev_opp_obj) return 0.0f;
      RVVECTOR d = {ev_opp_obj->pos.x - ev_obj->pos.x, ev_opp_obj->pos.y - ev_obj->pos.y,
                    ev_opp_obj->pos.z - ev_obj->pos.z};
      const f32 s = d.x * d.x + d.y * d.y + d.z * d.z;
      // Fighters at the same point have no direction between them, so the division is avoided.
      // Otherwise the answer is the given vector's share along the line to the opponent: offset
      // (3, 0, 4) with arguments (0, 0, 1) gives 0.8.
      if (s <= 0.0f) return 0.0f;
      const f32 inv = 1.0f / std::sqrt(s);
      return (a1 * d.x + a2 * d.y + a3 * d.z) * inv;
    }
    case 31:
      if (ev_opp_obj) {
        ev_opp_obj->pos_vel.x = a1;
        ev_opp_obj->pos_vel.z = a2;
      }
      return 0.0f;
    case 33:
      // Only the hold flag is lifted, here and at index 34; the object flags that
      // bgnd_takeover_plyr changed are left as they are.
      if (ev_opp) ev_opp->flags &= u8(~PLYR_HELD_BY_ARENA);
      return 0.0f;
    case 34:
      if (ev) ev->flags &= u8(~PLYR_HELD_BY_ARENA);
      return 0.0f;
    case 35:
      if (ev_opp_obj) ev_opp_obj->ang.y = a1;
      return 0.0f;
    case 36:
      if (other) other->pos = {a1, a2, a3};
      return 0.0f;
    case 37:
      if (other) other->ang = {a1, a2, a3};
      return 0.0f;
    case 38: set_vel_and_ang_vel_zero(other); return 0.0f;
    case 39: return f32(c.obstacle_id);
    case 40: camera_setup(a1, a2, a3, a4, a5, a6, a7, a8); return 0.0f;
    case 41:
      if (other) other->pos.y = a1;
      return 0.0f;
    case 42:
      if (col) col->ang.y = a1;
      return 0.0f;
    case 43:
      if (col) col->pos = {a1, a2, a3};
      return 0.0f;
    case 44:
    case 45:
    case 46:
      // The offset steps from x through the velocity's components, so 44 sets x, 45 y and 46 z;
      // this relies on the three floats lying side by side.
      if (other) (&other->pos_vel.x)[index - 44] = a1;
      return 0.0f;
    case 47:
      if (ev_opp_obj) ev_opp_obj->pos_vel.y = a1;
      return 0.0f;
    case 48: return g_active_obstacle_event_data ? f32(g_active_obstacle_event_data->id) : 0.0f;
    case 51:
      if (ev_opp_obj)
        ev_opp_obj->ang = {ev_opp_obj->ang.x + a1, ev_opp_obj->ang.y + a2, ev_opp_obj->ang.z + a3};
      return 0.0f;
    case 52:
      if (other) other->pos_vel.y = a1;
      return 0.0f;
    case 53:
      if (col) col->pos.y = a1;
      return 0.0f;
    case 55: set_vel_and_ang_vel_zero(col); return 0.0f;
    case 57:
      if (other) other->pos.z = a1;
      return 0.0f;
    case 58:
      if (!ev_obj || !ev_opp_obj) return 0.0f;
      // Not divided by the distance, unlike index 22, and height plays no part: an offset of 3 in
      // x and 4 in z with a1 = 1 and a3 = 0 gives 3.
      return a1 * (ev_opp_obj->pos.x - ev_obj->pos.x) + a3 * (ev_opp_obj->pos.z - ev_obj->pos.z);
    case 59: return ev_obj ? ev_obj->pos.z : 0.0f;
    case 60:
      if (g_active_obstacle_event_data &&
          (g_active_obstacle_event_data->flags & OBSTACLE_EVENT_TOUCH))
        camera_setup(a1, a2, a3, a4, a5, a6, a7, a8);
      return 0.0f;
    default: return 0.0f;
  }
}

// ---- The current reaction
// ------------------------------------------------------------------------

void bgnd_setup_rx_handler(s32 routine) {
  g_current_reaction_info.routine = routine;
  g_current_reaction_info.enabled = 1;
}

void bgnd_rx_notify(plyr_info_struct* who, s32 reaction, s32 power, u32 flags) {
  bgnd_current_rx& rx = g_current_reaction_info;
  // The reaction is stored before the routine runs, because the routine asks for it through
  // bgnd_current_rx_get_info. It is stored even with no handler enabled.
  rx.info = who;
  rx.reaction = reaction;
  rx.power = power;
  rx.flags = flags;
  if (rx.enabled) bgnd_run_routine_fresh(rx.routine);
}

f32 bgnd_current_rx_get_info(s32 n) {
  const bgnd_current_rx& rx = g_current_reaction_info;
  const plyr_info_struct* who = rx.info.get();
  const rvpdata_plyr* r = who ? who->pdata.get() : nullptr;
  switch (n) {
    // Flag queries return the bit's own value, here 128 or 0, so a script must test for nonzero
    // and not for 1.
    case 0: return f32(rx.flags & 0x80);
    case 1: return f32(rx.flags & 0x40);
    case 2: return who ? f32(who->plyr_num) : 0.0f;
    // The power passes through an unsigned type, so a negative one would come back as a very large
    // positive number.
    case 3: return f32(u32(rx.power));
    case 4: return r ? f32(r->bgnd_reaction_override) : 0.0f;
    case 5: return g_game_info.bgnd.reaction_value;
    case 6: return g_game_info.bgnd.ground_height;
    case 9: return f32(rx.flags & 0x100);
    case 10: return r ? f32(r->previous_state) : 0.0f;
    default: return 0.0f;
  }
}

void bgnd_current_rx_set_info(s32 n, f32 value) {
  plyr_info_struct* who = g_current_reaction_info.info.get();
  rvpdata_plyr* r = who ? who->pdata.get() : nullptr;
  switch (n) {
    case 4:
      if (r) bgnd_register_danger_zone_callback(r, s32(value));
      break;
    case 5: g_game_info.bgnd.reaction_value = value; break;
    case 7:
      // The reacting fighter's opponent meets the record's obstacle, standing still; no push.
      if (r && r->his_pdata) fill_info(r->his_pdata, RVVECTOR{}, 0, info().obstacle_id);
      break;
    default: break;
  }
}

// ---- Hand-overs and takeovers
// --------------------------------------------------------------------

f32 bgnd_call_script_function() {
  // This runs inside the fighter's own process after hand_over, whose stored number it picks up
  // from the active script state.
  cmdscript* state = active_cmdscript;
  cmo* script = g_game_info.bgnd.bgnd_script.get();
  const s32 function = state ? state->next_function : 0;
  // Functions count from 1, so a script with 20 of them accepts 1 to 20, and 0 means that none was
  // pending.
  if (!script || !state || function < 1 || function > script->function_count) {
    OSReport("duelforge: a fighter was handed to arena function %d, which %s lacks\n", function,
             script ? script->name : "no arena script");
    // The lines below use the script unchecked, so they depend on this jump not coming back.
    jump_sleep(j_exit_react, 0.0f);
  }
  // The stack is cleared before the new function is set up, so nothing of the interrupted script
  // is left on it.
  cmdscript_reset_stack();
  cmdscript_setup_execution(script, function);
  call_player_script_function(script);
}

void bgnd_xfer_attacker(s32 function) {
  rvpdata_plyr* r = record_of_obj(info().collider_obj.get());
  if (!r) return;
  // The attacker's reaction cleanup must run while its process is still in the old function; the
  // other hand-overs here do not run it.
  run_cleanup(r);
  hand_over(r, function);
}

void rvh_xfer_collision_info_plyr_to_bgnd_script(rvpdata_plyr* record, s32 function) {
  hand_over(record, function);
}

void rvh_xfer_collision_info_plyr_to_script(s32 function, s32 which) {
  // Both choices come from the active event, so outside a monitor's routine this ends in
  // hand_over's report.
  hand_over(which == 1 ? event_opponent() : event_fighter(), function);
}

void xfer_player_proc_to_script(rvobj* fighter, s32 function) {
  hand_over(record_of_obj(fighter), function);
}

void xfer_player_proc_to_script_manual_messaging(s32 unused, rvobj* fighter, s32 function) {
  (void)unused;
  xfer_player_proc_to_script(fighter, function);
}

void rvh_xfer_plyr_to_STYLE_r_make_attacker_prone_in_stance(rvpdata_plyr* record) {
  prone_in_stance(record);
}

void bgnd_takeover_plyr(plyr_info_struct* p) {
  if (!p) return;
  if (rvpdata_plyr* r = p->pdata.get()) r->flags |= PLYR_HELD_BY_ARENA;
  if (rvobj* o = p->obj.get()) {
    // With these bits cleared and the others set, the arena script can move the object without the
    // usual ground and facing rules acting on it.
    o->behaviour &= u8(~TAKEOVER_CLEAR_9);
    o->extra |= TAKEOVER_SET_11;
  }
}

void dont_fence_plyr_in(s32 on) {
  rvobj* o = obj_of(plyr_pdata);
  if (!o) return;
  // Only the off-line bit changes, so the other bit that a takeover sets in this byte is kept.
  o->extra = on & 1 ? u8(o->extra | RVOBJ_OFF_LINE) : u8(o->extra & ~RVOBJ_OFF_LINE);
}

f32 plyr_is_prone() {
  stop_me();
  if (rvobj* o = obj_of(plyr_pdata)) {
    // Gravity and the ground flags go off together with the raised height, otherwise the fighter
    // would be drawn down from it again. The answer is 1 even when there is no object to raise.
    o->pos.y = PRONE_HEIGHT;
    o->motion &= u8(~RVOBJ_GRAVITY);
    o->behaviour &= u8(~(RVOBJ_PULL_DOWN | RVOBJ_GROUNDED));
    update_rvobj(o);
  }
  return 1.0f;
}

rvpdata_plyr* zov_bgnd_OBSTACLE_EVENT_get_plyr_pdata() { return event_fighter(); }

// The pad's sources of the current reaction and of the running obstacle event.
void bgnd_spad_event_source(s32 source, RVVECTOR* v) {
  const plyr_info_struct* who = g_current_reaction_info.info.get();
  rvpdata_plyr* rx = who ? who->pdata.get() : nullptr;
  rvpdata_plyr* ev = event_fighter();
  const obstacle_event* e = g_active_obstacle_event_data;
  // A source that is missing leaves the vector as the caller passed it; sources 26 to 29 write x
  // alone and keep y and z.
  auto pos_of = [v](rvpdata_plyr* r) {
    if (const rvobj* o = obj_of(r)) *v = o->pos;
  };
  switch (source) {
    case 18: pos_of(rx); break;
    case 19: pos_of(rx ? rx->his_pdata : nullptr); break;
    case 20: pos_of(event_opponent()); break;
    case 21: pos_of(ev); break;
    case 25:
      if (e && e->direction) *v = *e->direction;
      break;
    case 26:
      if (ev) v->x = f32(ev->plyr_num);
      break;
    case 27:
      if (ev) v->x = f32(ev->attack_word);
      break;
    case 28:
      if (ev) v->x = f32(ev->state);
      break;
    case 29:
      if (e) v->x = f32(u32(e->flags));
      break;
    case 30:
      if (const rvobj* o = obj_of(ev)) *v = o->ang;
      break;
    default: break;
  }
}

// ---- Forgetting --------------------------------------------------------------------------------

void zov_bgnd_nuke_collision_to_script_interface() {
  // For use while the lists' memory is still valid, since it walks and destroys them;
  // bgnd_clear_collision_to_script covers the other case.
  for (rvlist& list : g_bgnd_collision_to_script_if)
    if (list) destroy_list(&list);
  g_active_obstacle_event_data = nullptr;
  g_active_bgnd_col_item = nullptr;
  for (bgnd_danger_zone& z : bgnd_danger_zones) z.obj = nullptr;
}

// At a load the lists may name memory of the previous mode: they are dropped, not destroyed.
void bgnd_clear_collision_to_script() {
  for (rvlist& list : g_bgnd_collision_to_script_if) list = nullptr;
  g_active_obstacle_event_data = nullptr;
  g_active_bgnd_col_item = nullptr;
  // The enabled mark is dropped too, so a reaction in the new arena cannot start a routine number
  // chosen for the old one.
  g_current_reaction_info.enabled = 0;
}

void forget_collision_if() {
  // Destroying the lists leaves the reaction record alone, so it is zeroed separately, which also
  // disables its handler.
  zov_bgnd_nuke_collision_to_script_interface();
  g_current_reaction_info = {};
}
