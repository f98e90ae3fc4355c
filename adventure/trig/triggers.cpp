// triggers.cpp -- the region's triggers: the definition tables made into trigger records on the
// world list, the active list of those near the hero, the conditions, the firing of a trigger's
// function in a scriptable process of its own, one-shots, timed enabling and disabling, and the
// temporary triggers of interiors and scripts.
#include <cmath>
#include <cstring>

#include "adventure/hero/hero.h"
#include "adventure/trig/trig.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/os.h"
#include "scene/obj/rv_obj.h"

// Region triggers live as records on a world list, built from the region script's definition
// tables or added at run time, and a second, active list holds those near the hero. trigger_update
// walks the active list, applies timed changes, tests conditions and hands what fires to
// execute_trigger, then refreshes the active list every so many calls. The script function runs in
// a separate process, so TRF_RUNNING stays set from execute_trigger until p_run_trigger_script
// clears it. A button press travels the same way: trigger_action_button only latches TRF_BUTTON,
// and a later condition test consumes it.
trigger_pickup_seam trigger_pickups{};
s32 trigger_proximity_countdown = 0;

namespace {

// The process data of a trigger's process: the trigger it runs.
struct trigger_proc_data {
  rvhdr hdr;
  item trigger;
};
static_assert(sizeof(trigger_proc_data) == 16);

// Only temporary triggers own their definition. For the others it points into the region script's
// table, so freeing it here would corrupt the script's data.
void vdestroy_trigger_struct(rvhdr* h) {
  auto* t = reinterpret_cast<trigger_struct*>(h);
  h->instance = 0;
  // A temporary trigger owns its definition block.
  if ((t->flags & TRF_TEMPORARY) && t->definition) free_mem(t->definition);
  t->definition = nullptr;
  rvhdr_memfree(h);
}

const rv_vtbl vtbl_trigger = {not_rvproc, not_rvpdata, not_rvsobj, not_rvmaterial,
                              vdestroy_trigger_struct};

// Null when there is no region data or the hero handle no longer resolves, so callers test the
// result before reading a position.
rvobj* hero_object() { return tarvel_pdata ? as_rvobj(item_check(&tarvel_pdata->hero)) : nullptr; }

trigger_struct* as_trigger(rvhdr* h) { return reinterpret_cast<trigger_struct*>(h); }

trigger_struct* make_trigger(trigger_def* def) {
  rvhdr* h = get_rvhdr(&vtbl_trigger, sizeof(trigger_struct));
  if (!h) return nullptr;
  auto* t = as_trigger(h);
  // Clears everything after the header get_rvhdr has set up, so flags, timed action and handles
  // start at zero.
  std::memset(reinterpret_cast<u8*>(t) + sizeof(rvhdr), 0, sizeof(trigger_struct) - sizeof(rvhdr));
  t->definition = def;
  t->tile = get_tile_from_position(def->centre);
  return t;
}

bool is_pickup(const trigger_struct* t) { return t->definition->kind == TRIGGER_PICKUP; }

// The trigger of a definition: the world list, then the active list.
trigger_struct* find_by(bool (*match)(const trigger_struct*, const void*), const void* key) {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return nullptr;
  // A trigger on the active list stays on the world list too, so the world list normally answers
  // first. The first match wins if two triggers share an id.
  for (rvlist* list : {&d->trigger_world, &d->trigger_active})
    for (rvptr* n = first_rvptr(list); n; n = next_rvptr(n))
      if (trigger_struct* t = as_trigger(n->target); match(t, key)) return t;
  return nullptr;
}

bool same_definition(const trigger_struct* t, const void* def) { return t->definition == def; }
bool same_id(const trigger_struct* t, const void* id) {
  return t->id == *static_cast<const s32*>(id);
}

// Height is ignored and the result is squared, so callers compare it with a squared radius.
// Offsets of 3 and 4 give 25, which is inside radius 6 (36) but not inside radius 5, because the
// comparisons are strict.
f32 ground_distance2(const f32 centre[3], const RVVECTOR& p) {
  const f32 dx = p.x - centre[0], dz = p.z - centre[2];
  return dx * dx + dz * dz;
}

// A pickup that lies in an interior qualifies only in its own interior.
bool may_activate(const trigger_struct* t) {
  if (!is_pickup(t)) return true;
  const void* pickup = t->definition->pickup.get();
  if (!pickup || t->definition->centre[0] < INTERIOR_X) return true;
  // Without the in_current_interior hook an interior pickup is refused.
  return trigger_pickups.in_current_interior && trigger_pickups.in_current_interior(pickup);
}

void proximity_pass(tarvel_pdata_t* d) {
  // Restarted before the hero test, so a pass without a hero also waits the full interval before
  // the next one.
  trigger_proximity_countdown = TRIGGER_PROXIMITY_TICKS;
  const rvobj* hero = hero_object();
  if (!hero) return;
  // Walks the world list while adding to and removing from the active list, so the list being
  // iterated is not the one changed.
  for (rvptr* n = first_rvptr(&d->trigger_world); n; n = next_rvptr(n)) {
    trigger_struct* t = as_trigger(n->target);
    const f32 reach = TRIGGER_NEAR_MARGIN + t->definition->radius;
    const bool near = ground_distance2(t->definition->centre, hero->pos) < reach * reach;
    if (near && !(t->flags & TRF_ACTIVE)) {
      // TRF_ACTIVE stays clear, so a refused pickup is tried again on the next pass.
      if (!may_activate(t)) continue;
      handle_trigger_preprocess(t);
      // The flag follows a successful insertion only. After a failure the next pass repeats both
      // the preprocessing and the insertion.
      if (rv_insert_no_own(as_rvhdr(t), &d->trigger_active)) t->flags |= TRF_ACTIVE;
    } else if (!near && (t->flags & TRF_ACTIVE)) {
      if (is_pickup(t) && trigger_pickups.rest) trigger_pickups.rest(t);
      rv_pull_discard(as_rvhdr(t), &d->trigger_active);
      t->flags &= u8(~TRF_ACTIVE);
    }
  }
}

// Whether the trigger fires by its flag or its conditions: bit order 0, 1, 2, stopping at the
// first condition that fails.
bool conditions_hold(trigger_struct* t) {
  // A forced fire is used up here and bypasses the conditions, but trigger_update has already
  // required the trigger to be enabled and not running.
  if (t->flags & TRF_FIRE) {
    t->flags &= u8(~TRF_FIRE);
    return true;
  }
  const u32 mask = t->definition->conditions;
  // A trigger with no conditions does not fire by itself. It needs TRF_FIRE or a direct call such
  // as fire_trigger.
  if (mask == 0) return false;
  static s32 (*const table[])(trigger_struct*) = {is_in_range, is_button_pressed, is_leaving_area};
  // The order matters because the tests change flags. With mask 3, a failing is_in_range stops
  // before is_button_pressed, so the latched press is kept. A new condition needs both a table
  // entry and a higher bound here.
  for (u32 k = 0; k < 3; ++k)
    if ((mask & (1u << k)) && !table[k](t)) return false;
  return true;
}

}  // namespace

rvlist* trigger_world_list() { return tarvel_pdata ? &tarvel_pdata->trigger_world : nullptr; }
rvlist* trigger_active_list() { return tarvel_pdata ? &tarvel_pdata->trigger_active : nullptr; }

// ---- Declaring -------------------------------------------------------------------------------

void add_trigger_list_to_world() {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d || !d->region_script) return;
  cmo* script = d->region_script;
  const s32 header =
      get_table_index_by_pointer(script, get_data_table_by_name("trigger_table_header"));
  const s32 footer =
      get_table_index_by_pointer(script, get_data_table_by_name("trigger_table_footer"));
  if (header < 0 || footer < 0) return;
  // Only tables strictly between the two markers are definitions: header 10 and footer 14 give 11,
  // 12 and 13.
  for (s32 n = header + 1; n < footer; ++n) {
    auto* def = static_cast<trigger_def*>(get_data_table(script, n));
    if (!def) continue;
    trigger_struct* t = make_trigger(def);
    if (!t) {
      OSReport("duelforge: no memory for the trigger \"%s\"\n", get_name_of_table(script, n));
      return;
    }
    // The id is the table index, which is what find_trigger_by_id expects for triggers made here.
    t->id = n;
    t->name = get_name_of_table(script, n);
    // Unpacks the mark left by enable_trigger before the records existed: 3 becomes the flag plus
    // enabled 1, and 2 becomes the flag plus enabled 0.
    if (def->enabled & 2) {
      t->flags |= TRF_SCRIPT_SET;
      def->enabled &= 1;
    }
    if (!rv_append(as_rvhdr(t), &d->trigger_world)) rvhdr_destroy(as_rvhdr(t));
  }
}

// Returns null on any failure with nothing left allocated. On success the definition block belongs
// to the trigger and goes with it.
trigger_struct* add_temporary_trigger(s32 id, s32 kind, u32 conditions, s32 enabled, s32 function,
                                      f32 x, f32 y, f32 z, f32 radius) {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return nullptr;
  auto* def = static_cast<trigger_def*>(get_mem(sizeof(trigger_def)));
  if (!def) return nullptr;
  *def = trigger_def{};
  def->kind = kind;
  def->conditions = conditions;
  def->centre[0] = x;
  def->centre[1] = y;
  def->centre[2] = z;
  def->radius = radius;
  def->function = function;
  def->enabled = enabled;
  trigger_struct* t = make_trigger(def);
  if (!t) {
    // The block has no owner yet, so it is freed by hand.
    free_mem(def);
    return nullptr;
  }
  t->id = id;
  // Set before the append, so that destroying the record after a failed append also frees the
  // definition.
  t->flags = TRF_TEMPORARY;
  if (!rv_append(as_rvhdr(t), &d->trigger_world)) {
    rvhdr_destroy(as_rvhdr(t));
    return nullptr;
  }
  return t;
}

void delete_triggers_from_tile(s32 tile) {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return;
  // Each trigger of the tile goes, on the active list or not: a temporary trigger belongs to
  // its interior and is never wanted after it.
  for (rvlist* list : {&d->trigger_active, &d->trigger_world}) {
    for (rvptr* n = first_rvptr(list); n;) {
      // Fetched before the trigger can be destroyed, since destruction may take the current node
      // with it.
      rvptr* next = next_rvptr(n);
      trigger_struct* t = as_trigger(n->target);
      // Triggers made from the region tables and pickup triggers stay, even on this tile.
      if (t->tile == tile && (t->flags & TRF_TEMPORARY) && !is_pickup(t)) {
        t->flags &= u8(~TRF_ACTIVE);
        rvhdr_destroy(as_rvhdr(t));
      }
      n = next;
    }
  }
}

void reset_triggers() {
  tarvel_pdata_t* d = tarvel_pdata;
  // Processes go first, because their data refers to triggers destroyed below. This happens even
  // without region data.
  destroy_rvprocs_pid(PID_TRIGGER_SCRIPT);
  if (!d) return;
  // The active list is emptied without destroying its targets. The records are destroyed once,
  // through the world list.
  discard_list(&d->trigger_active);
  destroy_list(&d->trigger_world);
  item_clear(&d->running_pickup_trigger);
  // The next trigger_update counts this down to -1 and so runs a proximity pass at once.
  trigger_proximity_countdown = 0;
}

// ---- Enabling ----------------------------------------------------------------------------------

void enable_trigger(trigger_def* def, s32 on) {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!def) return;
  def->enabled = on;
  // Outside tile setup only the enabled value changes.
  if (!d || !(d->state_flags & TARVEL_TILE_SETUP_RUNNING)) return;
  // An empty world list means the records are not made yet, so the mark is stored in the
  // definition: on 1 becomes 3 and on 0 becomes 2. Bit 0 still reads as the enabled state.
  if (!first_rvptr(&d->trigger_world)) {
    def->enabled = on + 2;  // add_trigger_list_to_world turns the mark into the flag
  } else if (trigger_struct* t = find_trigger_by_definition(def)) {
    t->flags |= TRF_SCRIPT_SET;
  }
}

// Puts the trigger in the opposite state now and schedules the requested one. With on 1, unit 1
// and count 6 it is disabled at once and enabled when more than six hours have passed.
void trigger_set_time_for_enable(trigger_def* def, s32 on, s32 unit, s32 count) {
  enable_trigger(def, on ? 0 : 1);
  trigger_struct* t = find_trigger_by_definition(def);
  // The timer lives in the record, so without one the definition keeps the opposite state and
  // nothing is scheduled.
  if (!t) return;
  get_current_time(&t->timed_time);
  t->timed_action = on ? TRIGGER_TIMED_ENABLE : TRIGGER_TIMED_DISABLE;
  switch (unit) {
    case 0: add_minutes_to_time(&t->timed_time, count); break;
    case 1: add_hours_to_time(&t->timed_time, count); break;
    case 2: add_days_to_time(&t->timed_time, count); break;
    case 3: add_months_to_time(&t->timed_time, count); break;
    case 4: add_years_to_time(&t->timed_time, count); break;
    // An unknown unit leaves the deadline at the present, so the action comes due as soon as the
    // clock moves on.
    default: break;
  }
}

void check_and_act_on_trigger_timed_action(trigger_struct* t) {
  tarvel_time now;
  get_current_time(&now);
  if (!is_time_a_greater_than_time_b(&now, &t->timed_time)) return;
  if (t->timed_action == TRIGGER_TIMED_ENABLE) enable_trigger(t->definition, 1);
  if (t->timed_action == TRIGGER_TIMED_DISABLE) enable_trigger(t->definition, 0);
  // Clearing the action makes the timer act once.
  t->timed_action = TRIGGER_TIMED_NONE;
}

// ---- Finding ------------------------------------------------------------------------------------

trigger_struct* find_trigger_by_definition(const trigger_def* def) {
  return def ? find_by(same_definition, def) : nullptr;
}

trigger_struct* find_trigger_by_id(s32 id) { return find_by(same_id, &id); }

void assign_obj_to_trigger(trigger_def* def, s32 uid) {
  trigger_struct* t = find_trigger_by_definition(def);
  if (!t) return;
  // An unknown uid leaves the previous object in place.
  if (tarvel_obj* o = find_tarvel_object_struct_by_uid(uid)) t->object = o;
}

// Gives an answer only when called from within a trigger's own process. In any other process, or
// when the trigger is gone, it returns null.
trigger_struct* running_trigger() {
  if (!aproc || rv_read_instance(&aproc->hdr) == 0) return nullptr;
  if (aproc->pid != PID_TRIGGER_SCRIPT) return nullptr;
  auto* data = reinterpret_cast<trigger_proc_data*>(pdata_of_proc(aproc));
  return data ? as_trigger(item_check(&data->trigger)) : nullptr;
}

// ---- Conditions ---------------------------------------------------------------------------------

s32 is_in_range(trigger_struct* t) {
  const rvobj* hero = hero_object();
  if (!hero) return 0;
  const f32 r = t->definition->radius;
  return ground_distance2(t->definition->centre, hero->pos) < r * r ? 1 : 0;
}

s32 is_button_pressed(trigger_struct* t) {
  if (!(t->flags & TRF_BUTTON)) return 0;
  // Reading the press consumes it, so one press satisfies this condition once.
  t->flags &= u8(~TRF_BUTTON);
  return 1;
}

// Detects the step from inside to outside: TRF_INSIDE remembers that the hero was in range, and
// the first test out of range succeeds and clears it. A hero who was never inside does not set it
// off.
s32 is_leaving_area(trigger_struct* t) {
  if (is_in_range(t)) {
    t->flags |= TRF_INSIDE;
    return 0;
  }
  if (!(t->flags & TRF_INSIDE)) return 0;
  t->flags &= u8(~TRF_INSIDE);
  return 1;
}

// ---- Firing ------------------------------------------------------------------------------------

f32 p_run_trigger_script() {
  auto* data = reinterpret_cast<trigger_proc_data*>(pdata_of_proc(aproc));
  trigger_struct* t = data ? as_trigger(item_check(&data->trigger)) : nullptr;
  if (!t) return -1.0f;
  tarvel_pdata_t* d = tarvel_pdata;
  const trigger_def* def = t->definition;
  if (def->function && d && d->region_script && active_cmdscript) {
    // The function receives its definition's address as a word. A pickup trigger passes its pickup
    // instead, through the hook if one is set.
    u32 parameter = addr_to_word(def);
    if (is_pickup(t) && def->pickup.get())
      parameter = trigger_pickups.script_parameter
                      ? trigger_pickups.script_parameter(def->pickup.get())
                      : def->pickup.raw;
    cmdscript_reset_stack();
    cmdscript_setup_execution(d->region_script, def->function);
    cmdscript_set_parameters(active_cmdscript, 1, parameter);
    cmdscript_execute(d->region_script);
  }
  // The function may have ended the trigger (an interior's exit deletes its own).
  t = data ? as_trigger(item_check(&data->trigger)) : nullptr;
  // Runs even when there was no function to call. Otherwise TRF_RUNNING would stay set and
  // trigger_update would skip this trigger from then on.
  if (t) {
    t->flags &= u8(~TRF_RUNNING);
    if (d && is_pickup(t)) item_clear(&d->running_pickup_trigger);
  }
  return -1.0f;
}

// Checks neither enabled nor the conditions, which are the caller's business. Returns 1 when the
// function has been set going and 0 when nothing was started.
s32 execute_trigger(trigger_struct* t, s32 source_kind, const void* source) {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!t || !d) return 0;
  if (is_pickup(t)) {
    rvhdr* running = item_check(&d->running_pickup_trigger);
    if (running && running != as_rvhdr(t)) return 0;  // it waits for a later tick
  }
  if (auto* running = reinterpret_cast<rvproc*>(item_check(&t->process))) {
    // A trigger keeps to one process: if its earlier one still exists, that one is sent back to
    // the start of the body.
    xfer_proc(running, p_run_trigger_script);
  } else {
    rvhdr* data = nullptr;
    rvproc* p =
        _create_rvproc_generic_bigstack(PID_TRIGGER_SCRIPT, TRIGGER_SCRIPT_PRIORITY,
                                        p_run_trigger_script, sizeof(trigger_proc_data), &data);
    if (!p || !data) return 0;  // idle until the next firing
    // The body finds its trigger through this handle and returns at once if it is empty.
    item_set(&reinterpret_cast<trigger_proc_data*>(data)->trigger, as_rvhdr(t));
    set_process_as_scriptable(p);
    item_set(&t->process, as_rvhdr(p));
  }
  if (is_pickup(t)) item_set(&d->running_pickup_trigger, as_rvhdr(t));
  t->flags |= TRF_RUNNING;
  t->source_kind = source_kind;
  t->source = source;
  // Disabled at firing, not when the function ends. The change is in the definition, so
  // enable_trigger can arm it again.
  if (t->definition->kind == TRIGGER_ONE_SHOT) t->definition->enabled = 0;
  return 1;
}

void fire_trigger(trigger_def* def) {
  if (trigger_struct* t = find_trigger_by_definition(def)) execute_trigger(t);
}

void handle_trigger_preprocess(trigger_struct* t) {
  if (t && is_pickup(t) && t->definition->pickup.get() && trigger_pickups.activate)
    trigger_pickups.activate(t);
}

// ---- The tick
// ------------------------------------------------------------------------------------

void trigger_update(s32 force) {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return;
  // Counts on each call, including those where firing is held back, so the active list keeps
  // following the hero.
  --trigger_proximity_countdown;
  const s32 state = d->hero_state;
  const bool meditating = state >= HERO_SIT_DOWN && state <= HERO_RISE;
  if (!force && get_tarvel_game_mode() == TGM_FREE_ROAM && !meditating) {
    for (rvptr* n = first_rvptr(&d->trigger_active); n; n = next_rvptr(n)) {
      trigger_struct* t = as_trigger(n->target);
      // Comes before the enabled test, so a disabled trigger can be switched on and fire in the
      // same call. Only active triggers are looked at, so a deadline that passes while the hero is
      // far away takes effect once he is near.
      if (t->timed_action != TRIGGER_TIMED_NONE) check_and_act_on_trigger_timed_action(t);
      if (!(t->definition->enabled & 1) || (t->flags & TRF_RUNNING)) continue;
      if (conditions_hold(t)) execute_trigger(t);
    }
  }
  // Runs after the walk above, because it changes the active list. A trigger added here is first
  // tested on the next call.
  if (force || trigger_proximity_countdown < 1) proximity_pass(d);
}

// Doors and pickups must lie less than 45 degrees from the hero's facing; other kinds pass without
// a test.
s32 check_additional_trigger_fire_requirements(const trigger_struct* t, const rvobj* hero) {
  const trigger_def* def = t->definition;
  if (def->kind != TRIGGER_DOOR && def->kind != TRIGGER_PICKUP) return 1;
  if (def->kind == TRIGGER_PICKUP && !def->pickup.get()) return 0;
  const f32 dx = def->centre[0] - hero->pos.x, dz = def->centre[2] - hero->pos.z;
  const f32 len = std::sqrt(dx * dx + dz * dz);
  // At zero distance there is no direction to compare, and the division below would fail.
  if (len > 0.0f) {
    // The hero's forward axis on the ground against the way to the trigger.
    const f32 fx = std::sin(hero->ang.y), fz = std::cos(hero->ang.y);
    // The cosine of the angle to the trigger. Facing yaw 0, offsets dx 1, dz 2 give 0.894, about
    // 27 degrees, and pass; dx 2, dz 1 give 0.447, about 63 degrees, and fail.
    const f32 c = (fx * dx + fz * dz) / len;
    // Rounding can push the cosine just past 1 or -1, where acos gives NaN, hence the clamp.
    if (std::acos(c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c)) >= RV_PI / 4.0f) return 0;
  }
  // A pickup is taken from its front side only: the way to it runs against its heading.
  if (def->kind == TRIGGER_PICKUP && trigger_pickups.heading) {
    const f32 h = trigger_pickups.heading(def->pickup.get());
    // With heading 0 only dz counts and must be negative, so the hero has to stand on the pickup's
    // positive z side.
    if (dx * std::sin(h) + dz * std::cos(h) >= 0.0f) return 0;
  }
  return 1;
}

// Fires nothing itself. It latches the press on every active trigger that qualifies, so one press
// can reach several.
void trigger_action_button() {
  tarvel_pdata_t* d = tarvel_pdata;
  const rvobj* hero = hero_object();
  if (!d || !hero) return;
  for (rvptr* n = first_rvptr(&d->trigger_active); n; n = next_rvptr(n)) {
    trigger_struct* t = as_trigger(n->target);
    const trigger_def* def = t->definition;
    if (!(def->enabled & 1) || !(def->conditions & TRIGGER_BUTTON)) continue;
    // Range is required here even if the trigger's conditions hold no range bit.
    if (ground_distance2(def->centre, hero->pos) >= def->radius * def->radius) continue;
    if (check_additional_trigger_fire_requirements(t, hero)) t->flags |= TRF_BUTTON;
  }
}
