// pickups.cpp -- the things the hero collects: a pickup record with its object and its pickup
// trigger for each item row present in the region, the spawn modes (placed, hovering, spinning,
// thrown), the per-tick motion and fade-in, collecting and removing, the status bits, the
// currency award's text, the timed events that spawn and remove pickups by the calendar, and what
// the triggers and the region memory need of them.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "adventure/hero/hero.h"
#include "adventure/npc/npc.h"
#include "adventure/trig/trig.h"
#include "fight/camera/camera.h"
#include "fight/cams/cams.h"
#include "fight/collision/collision.h"
#include "fight/game/game_info.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/os.h"
#include "scene/art/art.h"
#include "scene/obj/rv_obj.h"
#include "arenas/bgnd/bgnd.h"
#include "renderkit/rpworld.h"
#include "renderkit/rwcore.h"
#include "scene/display/display.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/pfx/rv_particle.h"
#include "scene/twod/twod.h"

namespace {

constexpr sec_slot_handle PUI_ART_SLOT = 0x60025;
constexpr sec_slot_handle COMMON_ART_SLOT = 0x60030;
constexpr u32 COMMON_ART_FILE = 0xA8C;
constexpr u32 CURRENCY_PICTURE_ITEM = 0x24;
constexpr s32 AWARD_TEXT_ID = 0x8300, AWARD_PICTURE_ID = 0x8301;
constexpr s32 AWARD_FONT = 14;
constexpr u32 AWARD_FLAGS = 0x44;
constexpr s32 AWARD_LAYER = 70;
constexpr s32 PUI_PRIORITY = 19, PUI_SHOWN_PRIORITY = 16;
constexpr u32 PUI_BASE_SOBJ = 2, PUI_EFFECT_SOBJ = 1, PUI_SECOND_EFFECT_SOBJ = 3;
constexpr pfx_field_id EFFECT_POSITION = pfx_field_id(0x202);
constexpr f32 PARTICLE_PARKED_Y = -1000.0f;
constexpr s32 PULSE_VISIBLE = 30, PULSE_HIDDEN = 10;
constexpr f32 PULSE_FADE = 6.0f;
constexpr s32 PROCESS_PRIORITY = 31;

// A null name gives a null object. create_new_tarvel_pui then treats the load as failed and
// destroys the half-made pickup.
rvobj* load_pui_model(const char* name) {
  return name ? load_named_model_from_slot(PUI_ART_SLOT, name, PUI_OBJ_ID, 0) : nullptr;
}

// Calls a function of the region's script with two words, in this document the address of a pickup
// row and a number telling who or what asked. A function number of zero or below is dropped
// silently, so a row may leave its spawn, remove or pickup function empty.
void run_region_function(s32 function, u32 first, u32 second) {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d || !d->region_script || function <= 0) return;
  const u32 params[2] = {first, second};
  cmdscript_call(d->region_script, function, 2, params);
}

// The request of the spawn process (pid 0xA021) that runs a row's spawn function.
struct spawn_pdata {
  rvhdr hdr;
  const pui_item_row* row;
  s32 kind;
  f32 position[3];
  // The trigger that asked, if there was one. It is read back through item_check and tested for
  // null, because the request is used later, when the spawn process runs.
  item source;
  // Nonzero sets PUIF_REMEMBERED on the pickup that is made, which lets capture_pickups save it
  // with the region.
  s32 remember;
};

struct award_pdata {
  rvhdr hdr;
  s32 amount;
  s32 kind;
  s32 ticks;
};

const pui_item_row* as_row(const void* row) { return static_cast<const pui_item_row*>(row); }

cmo* region_script() { return tarvel_pdata ? tarvel_pdata->region_script : nullptr; }

// The index of a script table from its address, or -1 when there is no region script or no table.
// Callers test for a negative index before they count rows or compare ranges.
s32 table_of(const void* table) {
  cmo* s = region_script();
  return s && table ? get_table_index_by_pointer(s, table) : -1;
}

// May be null for a pickup that is still listed: pui_update takes that as the sign that the
// trigger is gone and ends the pickup.
trigger_struct* trigger_of(const tarvel_pui* p) {
  return reinterpret_cast<trigger_struct*>(item_check(&p->trigger));
}
rvobj* object_of(const tarvel_pui* p) { return as_rvobj(item_check(&p->object)); }

// One bit for each inventory index, set while that row's pickup is out in the region. Index 13,
// for example, is bit 5 of byte 1, mask 0x20. A negative or too large index is ignored, so callers
// may pass the -1 of an unknown row.
void status_bit(s32 index, s32 on) {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d || index < 0 || index >= s32(sizeof d->pickup_status) * 8) return;
  const u8 bit = u8(1u << (index & 7));
  if (on)
    d->pickup_status[index >> 3] |= bit;
  else
    d->pickup_status[index >> 3] &= u8(~bit);
}
s32 status_bit(s32 index) {
  const tarvel_pdata_t* d = tarvel_pdata;
  if (!d || index < 0 || index >= s32(sizeof d->pickup_status) * 8) return 0;
  return (d->pickup_status[index >> 3] >> (index & 7)) & 1;
}

// The cast is made only when the header carries the object vtable. An emitter may be bound to
// something else or to nothing, and both come back as null.
rvobj* object_of_hdr(rvhdr* h) { return h && h->vtbl.get() == &vtbl_rvobj ? as_rvobj(h) : nullptr; }

// An effect drawn at one of the pickup's pieces (or its attached object) is cut loose from it, so
// that it never draws through the matrix of a piece that has died.
void unbind_render(fx_handle handle, const tarvel_pui* p) {
  pfx* e = handle ? pfx_from_handle(handle) : nullptr;
  rvhdr* at = e ? item_check(&e->render_obj) : nullptr;
  if (!at) return;
  const rvobj* o = as_rvobj(item_check(&p->object));
  bool ours = at == as_rvhdr(p->attached);
  for (u32 id : {PUI_EFFECT_SOBJ, PUI_SECOND_EFFECT_SOBJ})
    if (rvsobj* s = o ? obj_find_sobj_by_id(const_cast<rvobj*>(o), id) : nullptr)
      ours = ours || at == &s->hdr;
  // An effect that by now draws at some other object is not this pickup's to loose, so its binding
  // stays.
  if (!ours) return;
  item_clear(&e->render_obj);
  e->render_matrix = nullptr;
  e->pre_render = nullptr;
  e->flags &= u8(~PFX_OBJ_OWNS_RENDER);
}

// The kept effects stopped and loosed from the pickup; the second drawing ended.
void release_kept_effects(tarvel_pui* p) {
  // The same handle may be kept in both places; the second pass then resets it again and finds no
  // binding left to loose. This must run while the pickup's object and attached object still
  // exist, since unbind_render recognises the binding by comparing addresses with theirs.
  for (fx_handle h : {p->kept_effect, p->second_kept_effect}) {
    if (!h) continue;
    fx_reset(h);
    unbind_render(h, p);
  }
  item_destroy(&p->clone);
}

// Takes down all that the pickup owns. The effects go first, because loosing them needs the
// model's pieces; the object leaves the foreground list before it is destroyed; the record's own
// memory goes last. Each part may be missing, so this also serves a pickup whose making stopped
// halfway.
void vdestroy_tarvel_pui(rvhdr* h) {
  auto* p = reinterpret_cast<tarvel_pui*>(h);
  h->instance = 0;
  // Its kept effects stop and no longer draw at its pieces, which die with it.
  release_kept_effects(p);
  item_destroy(&p->collision);
  if (p->attached) destroy_rvobj(p->attached);
  if (p->second_attached) destroy_rvobj(p->second_attached);
  if (trigger_struct* t = trigger_of(p)) rvhdr_destroy(as_rvhdr(t));
  if (rvobj* o = object_of(p)) {
    remove_fgnd_rvobj(o);
    destroy_rvobj(o);
  }
  rvhdr_memfree(h);
}

const rv_vtbl vtbl_tarvel_pui = {not_rvproc, not_rvpdata, not_rvsobj, not_rvmaterial,
                                 vdestroy_tarvel_pui};

void destroy_pui(tarvel_pui* p) { rvhdr_destroy(as_rvhdr(p)); }

rvobj* hero_object() { return tarvel_pdata ? as_rvobj(item_check(&tarvel_pdata->hero)) : nullptr; }

// Where the running process asks a pickup to stand (the spawn process's request).
spawn_pdata* spawn_request() {
  // Only the spawn process carries a request. When any other process makes a pickup this is null,
  // and the pickup takes its row's position and is not marked as remembered.
  if (!aproc || aproc->pid != PID_SPAWN_DYNAMIC_PUI) return nullptr;
  return reinterpret_cast<spawn_pdata*>(pdata_of_proc(aproc));
}

// An explicit position wins even over at_row; the trigger's and the character's places give way to
// it. When nothing applies, out is left untouched, so the caller must fill it first with the row's
// position.
void request_position(const spawn_pdata* q, s32 at_row, f32 out[3]) {
  if (q->kind == PUI_AT_POSITION) {
    std::memcpy(out, q->position, sizeof q->position);
    return;
  }
  if (at_row) return;
  rvhdr* source = item_check(&q->source);
  if (q->kind == PUI_AT_TRIGGER && source) {
    std::memcpy(out, reinterpret_cast<trigger_struct*>(source)->definition->centre, 12);
  } else if (q->kind == PUI_AT_NPC) {
    std::memcpy(out, q->position, sizeof q->position);  // the NPC's place, taken at the request
  }
}

// A position outside the tiles gives a negative index and counts as not shown.
bool tile_shown(const f32 position[3]) {
  const s32 tile = get_tile_from_position(position);
  const tarvel_tile* t = tile >= 0 ? get_nth_tile_struct(tile) : nullptr;
  return t && t->shown;
}

// The motion of the thrown and hovering pickups: the object's velocity and gravity, integrated
// here (not by the object process) so that its steps follow the pickup's rules.
void set_motion(rvobj* o, f32 vx, f32 vy, f32 vz) {
  o->pos_vel = RVVECTOR{vx, vy, vz};
  o->motion &= u8(~(RVOBJ_POS_VEL | RVOBJ_GRAVITY));
}

}  // namespace

// These two, and pui_in_camera_view further down, are called without a null check, so whoever
// replaces them must put a real function there. Only pui_active_npc_position is tested before its
// call.
rvobj* (*pui_model_loader)(const char* name) = load_pui_model;
void (*pui_script_runner)(s32 function, u32 first, u32 second) = run_region_function;
namespace {
// Leaves out as it was when no character is active; spawn_for_asker relies on that and fills it
// beforehand with the row's position.
void active_npc_position(f32 out[3]) {
  if (const npc_data_row* r = get_active_npc_data()) std::memcpy(out, r->pos, sizeof r->pos);
}
}  // namespace
void (*pui_active_npc_position)(f32 out[3]) = active_npc_position;

// ---- Rows
// -----------------------------------------------------------------------------------------

s32 is_pui_in_region_range(const void* row) {
  const tarvel_pdata_t* d = tarvel_pdata;
  if (!d || !d->map_data || !row) return 0;
  const s32 first = table_of(word_to_addr<const void>(d->map_data->pickup_tables[0]));
  const s32 last = table_of(word_to_addr<const void>(d->map_data->pickup_tables[1]));
  const s32 n = table_of(row);
  return first >= 0 && last >= 0 && n > first && n < last ? 1 : 0;
}

// Interiors are told apart by place alone: any row whose x is at or beyond INTERIOR_X counts as
// one.
s32 is_pui_an_interior_item(const void* row) {
  return row && as_row(row)->position[0] >= INTERIOR_X ? 1 : 0;
}

// Refuses a row of another region, one without an inventory index, and one whose pickup is already
// out. A plain row then passes even if the player owns it, since an opened chest must still stand
// there. Any other row passes if it is not owned or may be collected again.
s32 is_it_safe_to_spawn_pui(const void* row) {
  if (!is_pui_in_region_range(row)) return 0;
  const s32 index = get_pui_inventory_bit_index(row);
  if (index < 0 || status_bit(index)) return 0;
  const pui_item_row* r = as_row(row);
  if (r->type == PUI_TYPE_PLAIN) return 1;
  return player_has_item(row) && !r->collect_again ? 0 : 1;
}

// Pickups are known by the address of their row, not by its contents, so callers must pass the
// pointer into the script's table. A pickup joins the list at the end of create_new_tarvel_pui and
// can't be found here before that.
tarvel_pui* find_pui_by_row(const void* row) {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d || !row) return nullptr;
  for (rvptr* n = first_rvptr(&d->pui_list); n; n = next_rvptr(n)) {
    auto* p = reinterpret_cast<tarvel_pui*>(n->target.get());
    if (p->row == row) return p;
  }
  return nullptr;
}

void set_pui_status(const void* row, s32 value) {
  status_bit(get_pui_inventory_bit_index(row), value ? 1 : 0);
}
s32 get_pui_status(const void* row) { return status_bit(get_pui_inventory_bit_index(row)); }

s32 should_this_pui_be_saved(const tarvel_pui* p) {
  return p && (p->flags & PUIF_REMEMBERED) ? 1 : 0;
}

s32 get_tarvel_pui_inventory_bit_index(const tarvel_pui* p) { return p ? p->inventory_index : -1; }

void get_tarvel_pui_object_pos(RVVECTOR* out, const tarvel_pui* p) {
  const rvobj* o = p ? object_of(p) : nullptr;
  *out = o ? o->pos : RVVECTOR{};
}

// ---- Making
// ---------------------------------------------------------------------------------------

tarvel_pui* create_new_tarvel_pui(const void* row_ptr, s32 mode, s32 at_row) {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d || !is_it_safe_to_spawn_pui(row_ptr)) return nullptr;
  const pui_item_row* row = as_row(row_ptr);
  const s32 index = get_pui_inventory_bit_index(row);
  f32 position[3] = {row->position[0], row->position[1], row->position[2]};
  if (const spawn_pdata* q = spawn_request()) request_position(q, at_row, position);

  rvhdr* h = get_rvhdr(&vtbl_tarvel_pui, sizeof(tarvel_pui));
  if (!h) return nullptr;
  auto* p = reinterpret_cast<tarvel_pui*>(h);
  // Everything after the header starts at zero. The destroy function reads the handles and
  // pointers even when making stops early, so they must not hold leftovers.
  std::memset(reinterpret_cast<u8*>(p) + sizeof(rvhdr), 0, sizeof(tarvel_pui) - sizeof(rvhdr));
  const s32 table = table_of(row);
  trigger_struct* t =
      add_temporary_trigger(table, TRIGGER_PICKUP, TRIGGER_IN_RANGE, 1, row->pickup_function,
                            position[0], position[1], position[2], row->radius);
  // Nothing is attached to the record yet, so its memory is simply freed. From the next step on,
  // failures go through destroy_pui, which also ends the trigger.
  if (!t) {
    rvhdr_memfree(h);
    return nullptr;
  }
  t->definition->unused_20 = 4;
  // The way back from trigger to pickup: activate_tarvel_pui and rest_tarvel_pui get only the
  // trigger and read the pickup from here.
  t->definition->pickup = addr32<void>(p);
  item_set(&p->trigger, as_rvhdr(t));

  rvobj* o = pui_model_loader(row->model.get());
  if (!o) {
    destroy_pui(p);  // the trigger goes with it
    return nullptr;
  }
  obj_create_sobjs(o);
  obj_set_all_sobjs_priority(o, PUI_PRIORITY);
  o->pos = RVVECTOR{position[0], position[1], position[2]};
  o->ang.y = row->heading;
  o->motion |= RVOBJ_POS_SET | RVOBJ_ANG_SET;
  item_set(&p->object, as_rvhdr(o));

  p->row = row;
  p->table_name = get_name_of_table(d->region_script, table);
  p->inventory_index = index;
  p->spawn_mode = mode;
  if (row->position[0] >= INTERIOR_X) p->flags |= PUIF_INTERIOR;
  if (const spawn_pdata* q = spawn_request(); q && q->remember) p->flags |= PUIF_REMEMBERED;
  p->base_height = row->position[1];
  // Needs the object, the trigger and spawn_mode to be set already, because it writes the starting
  // motion into the first two according to the third.
  setup_tarvel_pui(p, row);
  if (!rv_append(h, &d->pui_list)) {
    destroy_pui(p);
    return nullptr;
  }
  // From here the row counts as out, and is_it_safe_to_spawn_pui refuses it a second time. An item
  // lying in the region is not also owned, so it leaves the inventory. A plain row stays there,
  // since spawn_pui reads that ownership as the mark of an opened chest.
  status_bit(index, 1);
  if (row->type != PUI_TYPE_PLAIN) player_remove_item_from_inventory(row);
  return p;
}

// Clears all motion, then sets what the spawn mode needs. PUI_SPINNING gets only the turn;
// PUI_HOVER_SPINNING gets the turn and falls through to the hover speed as well.
void setup_tarvel_pui(tarvel_pui* p, const void*) {
  rvobj* o = object_of(p);
  if (!o) return;
  set_motion(o, 0.0f, 0.0f, 0.0f);
  o->ang_vel = RVVECTOR{};
  o->motion &= u8(~RVOBJ_ANG_VEL);
  switch (p->spawn_mode) {
    case PUI_PLACED: o->motion |= RVOBJ_POS_CHANGED | RVOBJ_ANG_SET; break;
    case PUI_HOVER_SPINNING:
    case PUI_SPINNING:
      o->ang_vel.y = PUI_SPIN;
      o->motion |= RVOBJ_ANG_VEL;
      if (p->spawn_mode == PUI_SPINNING) break;
      [[fallthrough]];
    case PUI_HOVERING: set_motion(o, 0.0f, PUI_HOVER_SPEED, 0.0f); break;
    // Thrown the way the hero faces: heading 0 gives speed along z only, a quarter turn along x
    // only. The trigger is switched off so that the hero doesn't collect the thing while throwing
    // it; update_dropped_pui switches it on again when the countdown ends. Without a hero the
    // velocity stays zero and the trigger is not switched off.
    case PUI_THROWN: {
      const rvobj* hero = hero_object();
      if (!hero) break;
      const f32 fx = std::sin(hero->ang.y), fz = std::cos(hero->ang.y);
      set_motion(o, fx * PUI_THROW_FORWARD, PUI_THROW_UP, fz * PUI_THROW_FORWARD);
      o->gravity = PUI_THROW_GRAVITY;
      if (trigger_struct* t = trigger_of(p)) t->definition->enabled = 0;
      p->trigger_countdown = PUI_THROW_TRIGGER_TICKS;
      break;
    }
    default: break;
  }
}

// Spawns a row's pickup and settles what depends on its kind. A plain row that the player already
// owns is a chest opened earlier, so it is made again in its open state.
tarvel_pui* spawn_pui(const void* row_ptr, s32 mode, s32 at_row) {
  if (!row_ptr) return nullptr;
  const pui_item_row* row = as_row(row_ptr);
  if (row->type == PUI_TYPE_PLAIN) {
    if (get_pui_status(row)) return nullptr;
    tarvel_pui* p = create_new_tarvel_pui(row, mode, at_row);
    if (p && player_has_item(row)) {
      // An opened chest stays open and asks for the button.
      if (rvobj* o = object_of(p)) pui_restore_open_chest(obj_find_sobj_by_id(o, 10));
      if (trigger_struct* t = trigger_of(p)) t->definition->conditions |= TRIGGER_BUTTON;
    }
    return p;
  }
  tarvel_pui* p = create_new_tarvel_pui(row, mode, at_row);
  // The trigger's centre is tested rather than the row's position, because a spawn request may
  // have moved the pickup. If it stands on a tile now shown, the proximity countdown is cut to
  // zero.
  if (p && tile_shown(trigger_of(p)->definition->centre)) trigger_proximity_countdown = 0;
  return p;
}

// ---- Spawning by the row's function
// ---------------------------------------------------------------

f32 p_spawn_dynamic_pui() {
  auto* q = reinterpret_cast<spawn_pdata*>(pdata_of_proc(aproc));
  if (q && q->row) pui_script_runner(q->row->spawn_function, addr_to_word(q->row), u32(q->kind));
  return -1.0f;
}

// Queues the spawn rather than doing it: 1 means that the process was made, not that a pickup
// exists. The position may be null when the kind doesn't read it, as with PUI_AT_TRIGGER, whose
// place comes from the source trigger.
s32 spawn_dynamic_pui_at_pos(const void* row, s32 kind, const f32 position[3], rvhdr* source,
                             s32 remember) {
  if (!is_pui_in_region_range(row) || !is_it_safe_to_spawn_pui(row)) return 0;
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_nostack(PID_SPAWN_DYNAMIC_PUI, PROCESS_PRIORITY,
                                             p_spawn_dynamic_pui, sizeof(spawn_pdata), &data);
  if (!p || !data) return 0;
  auto* q = reinterpret_cast<spawn_pdata*>(data);
  q->row = as_row(row);
  q->kind = kind;
  if (position) std::memcpy(q->position, position, sizeof q->position);
  item_set(&q->source, source);
  q->remember = remember;
  set_process_as_scriptable(p);
  return 1;
}

namespace {

// Who asks for a spawn: a trigger's process with its trigger, a character's with the character's
// place; any other caller none.
s32 spawn_for_asker(const void* row, s32 remember) {
  if (!aproc || !row) return 0;
  if (aproc->pid == PID_TRIGGER_SCRIPT) {
    trigger_struct* t = running_trigger();
    return spawn_dynamic_pui_at_pos(row, PUI_AT_TRIGGER, nullptr, as_rvhdr(t), remember);
  }
  if (aproc->pid == PID_NPC || aproc->pid == PID_NPC_MANAGER) {
    // The active character's place, taken now (its data row's position); without one the row's.
    const pui_item_row* r = as_row(row);
    f32 at[3] = {r->position[0], r->position[1], r->position[2]};
    if (pui_active_npc_position) pui_active_npc_position(at);
    return spawn_dynamic_pui_at_pos(row, PUI_AT_NPC, at, nullptr, remember);
  }
  return 0;
}

}  // namespace

// The two differ only in the remember mark. The critical form makes a pickup that capture_pickups
// saves and restore_pickup brings back.
s32 spawn_dynamic_pui(const void* row) { return spawn_for_asker(row, 0); }
s32 spawn_dynamic_pui_critical(const void* row) { return spawn_for_asker(row, 1); }

// ---- Collecting and removing
// ----------------------------------------------------------------------

void pickup_pui(const void* row_ptr) {
  tarvel_pui* p = find_pui_by_row(row_ptr);
  if (!p) return;
  const pui_item_row* row = p->row;
  if (p->inventory_index >= 0) {
    status_bit(p->inventory_index, 0);
    player_add_item_to_inventory(row);
  }
  // The six currency types become kinds 0 to 5. The third type gives kind 2, which the award text
  // adds to CURRENCY_PICTURE_ITEM to find its picture.
  if (row->type >= PUI_TYPE_CURRENCY_0 && row->type <= PUI_TYPE_CURRENCY_5)
    show_zell_award_text(row->amount, row->type - PUI_TYPE_CURRENCY_0);
  destroy_pui(p);
}

// Removes the pickup without giving it to the player. Row and index are copied first because
// destroy_pui frees the record that holds them. A row that may be collected again also leaves the
// inventory, so it counts as not owned afterwards.
void kill_pui(const void* row_ptr) {
  tarvel_pui* p = find_pui_by_row(row_ptr);
  if (!p) return;
  const pui_item_row* row = p->row;
  const s32 index = p->inventory_index;
  destroy_pui(p);
  status_bit(index, 0);
  if (row->collect_again) player_remove_item_from_inventory(row);
}

// Only asks: the row's remove function is run, and the pickup goes away only if that script
// function removes it. pui_update allows for a pickup that is still there afterwards.
void kill_dynamic_pui(const void* row) {
  if (row && find_pui_by_row(row))
    pui_script_runner(as_row(row)->remove_function, addr_to_word(row), 0);
}

void pickup_dynamic_pui(const void* row) {
  if (!is_pui_in_region_range(row) || !aproc) return;
  // The script function is told who asks: 1 for a trigger's script, 2 for a character or its
  // dialog. A call from any other process is ignored.
  u32 asker = 0;
  if (aproc->pid == PID_TRIGGER_SCRIPT) asker = 1;
  if (aproc->pid == PID_NPC || aproc->pid == PID_NPC_MANAGER || aproc->pid == PID_NPC_DIALOG)
    asker = 2;
  if (!asker) return;
  pui_script_runner(as_row(row)->pickup_function, addr_to_word(row), asker);
}

// The processes are ended before the list is emptied, so that no waiting spawn or timed event can
// put a new pickup into the cleared region. The status bits go with the pickups, or their rows
// would be refused as still out.
void reset_puis() {
  tarvel_pdata_t* d = tarvel_pdata;
  destroy_rvprocs_pid(PID_SPAWN_DYNAMIC_PUI);
  destroy_rvprocs_pid(PID_PUI_TIMED_EVENTS);
  destroy_rvprocs_pid(PID_ZELL_AWARD_TEXT);
  if (!d) return;
  destroy_list(&d->pui_list);
  std::memset(d->pickup_status, 0, sizeof d->pickup_status);
  d->reference_pui = nullptr;
}

// ---- Timings and looks
// ----------------------------------------------------------------------------

void pui_set_kill_time(const void* row, s32 unit, s32 count) {
  tarvel_pui* p = find_pui_by_row(row);
  if (!p) return;
  get_current_time(&p->removal_time);
  switch (unit) {
    case 0: add_minutes_to_time(&p->removal_time, count); break;
    case 1: add_hours_to_time(&p->removal_time, count); break;
    case 2: add_days_to_time(&p->removal_time, count); break;
    case 3: add_months_to_time(&p->removal_time, count); break;
    case 4: add_years_to_time(&p->removal_time, count); break;
    default: break;
  }
  p->flags |= PUIF_KILL_TIME;
}

s32 pui_delay_spawn(const void* row, f32 ticks) {
  tarvel_pui* p = find_pui_by_row(row);
  // Zero and negative delays are refused, and NaN too, which is why the test is written as a
  // negation. The hidden flag set at activation is cleared only when a positive delay runs out, so
  // a zero delay would leave the pickup hidden.
  if (!p || !(ticks > 0.0f)) return 0;
  // Takes effect at the next activation, which turns it into the fade-in, so it has to be set
  // before the hero comes near.
  p->flags |= PUIF_DELAYED;
  p->spawn_delay = ticks;
  return 1;
}

void pui_set_color(const void* row, u8 r, u8 g, u8 b, u8 a) {
  tarvel_pui* p = find_pui_by_row(row);
  rvobj* o = p ? object_of(p) : nullptr;
  if (!o) return;
  // Only the material with id 5 is coloured; a model without one keeps its looks.
  if (RpMaterial* m = obj_find_material_by_id(o, 5)) {
    const RwRGBA colour = {r, g, b, a};
    RpMaterialSetColor(m, &colour);
  }
}

// The row is kept, not the pickup. get_pickup_object searches for it on each call and so gives
// null, not a stale pointer, once the pickup is gone.
void set_reference_pui(const void* row) {
  if (tarvel_pdata) tarvel_pdata->reference_pui = row;
}

rvobj* get_pickup_object() {
  const tarvel_pdata_t* d = tarvel_pdata;
  tarvel_pui* p = d ? find_pui_by_row(d->reference_pui) : nullptr;
  return p ? object_of(p) : nullptr;
}

// ---- Near the hero
// --------------------------------------------------------------------------------

namespace {

s32 camera_sees(const f32 centre[3], f32 radius) {
  if (!Camera) return 0;
  const RwSphere sphere = {{centre[0], centre[1], centre[2]}, radius};
  // A sphere that only touches the view still counts as seen. Without a camera nothing is in view,
  // and effects that depend on it are not played.
  return RwCameraFrustumTestSphere(Camera, &sphere) != rwSPHEREOUTSIDE ? 1 : 0;
}

// Where sub-object `id` of the pickup's model stands in the world (the object's place when the
// model has no such piece).
RVVECTOR piece_position(rvobj* o, u32 id) {
  RVVECTOR at = o->pos;
  if (rvsobj* s = obj_find_sobj_by_id(o, id)) {
    at.x += s->pos.x;
    at.y += s->pos.y;
    at.z += s->pos.z;
  }
  return at;
}

// Puts an emitter (an effect handle: its first emitter) at a place: the object bound to it is
// moved there, or, without one, its position parameter is set.
void put_emitter_at(fx_handle emitter, const RVVECTOR& at) {
  pfx* e = pfx_from_emitter(emitter);
  // A handle to a whole effect carries no emitter number, so emitter 0 stands for it.
  const s32 n = fx_handle_kind(emitter) == FX_KIND_EMITTER ? emitter_id_from_handle(emitter) : 0;
  if (rvobj* carrier = e ? object_of_hdr(pfx_get_emitter_obj(e, n)) : nullptr) {
    carrier->pos = at;
    carrier->motion |= RVOBJ_POS_CHANGED;
    update_rvobj(carrier);
  } else {
    fx_set_param_v3(emitter, EFFECT_POSITION, at.x, at.y, at.z);
  }
}

// The next emitter of an effect started afresh at a place; 0 when none is free.
fx_handle play_effect_at(fx_handle effect, const RVVECTOR& at) {
  const fx_handle emitter = effect ? fx_next_emitter(effect) : 0;
  if (!emitter) return 0;
  // The emitter is moved before it is restarted, so that the new emission begins at the new place.
  put_emitter_at(emitter, at);
  fx_restart_emit(emitter);
  fx_resume_emit(emitter);
  return emitter;
}

bool pickup_in_view(const tarvel_pui* p, rvobj* o) {
  const trigger_struct* t = trigger_of(p);
  const f32 centre[3] = {o->pos.x, o->pos.y, o->pos.z};
  return pui_in_camera_view(centre, t ? t->definition->radius : p->row->radius) != 0;
}

// The objects that carry the emitters of a kept effect come to the pickup's effect piece.
void gather_emitter_objects(fx_handle effect, const RVVECTOR& at) {
  pfx* e = effect ? pfx_from_handle(effect) : nullptr;
  if (!e) return;
  for (s32 n = 0; n < e->effect.emitter_count; ++n)
    if (rvobj* carrier = object_of_hdr(pfx_get_emitter_obj(e, n))) {
      carrier->pos = at;
      carrier->motion |= RVOBJ_POS_CHANGED;
      update_rvobj(carrier);
    }
}

// The kept effects drawn at the pickup: the first at sub-object 1 (or, in the upright mode,
// through an object of its own that follows that piece without its turn), the second at
// sub-object 3; one effect kept twice draws there a second time through a clone.
void dress_kept_effects(tarvel_pui* p, rvobj* o) {
  const RVVECTOR at = piece_position(o, PUI_EFFECT_SOBJ);
  pfx* first = p->kept_effect ? pfx_from_handle(p->kept_effect) : nullptr;
  if (first) {
    gather_emitter_objects(p->kept_effect, at);
    if (p->flags & PUIF_EFFECT_MODE) {
      if (!p->attached) {
        p->attached = get_rvobj_frame(PUI_PARTICLE_OBJ_ID, nullptr);
        if (p->attached) insert_particle_rvobj(p->attached);
      }
      if (p->attached) {
        p->attached->pos = at;
        p->attached->motion |= RVOBJ_POS_CHANGED;
        update_rvobj(p->attached);
        pfx_bind_render_to_obj(first, p->attached, false);
      }
    } else if (rvsobj* s = obj_find_sobj_by_id(o, PUI_EFFECT_SOBJ)) {
      pfx_bind_render_to_sobj(first, s, false);
    }
    fx_resume_emit(p->kept_effect);
  }
  pfx* second = p->second_kept_effect ? pfx_from_handle(p->second_kept_effect) : nullptr;
  rvsobj* s3 = obj_find_sobj_by_id(o, PUI_SECOND_EFFECT_SOBJ);
  if (second && s3) {
    gather_emitter_objects(p->second_kept_effect, piece_position(o, PUI_SECOND_EFFECT_SOBJ));
    // The effect is already bound to the first piece, so the second place gets a clone instead of
    // a new binding. The clone points at the matrix of the piece's frame, which is why
    // release_kept_effects must end it before the object dies.
    if (second == first) {
      if (!item_check(&p->clone))
        if (pfx_clone* c = pfx_create_clone(second)) {
          c->matrix = s3->frame ? rv_matrix(RwFrameGetLTM(s3->frame)) : nullptr;
          item_set(&p->clone, &c->hdr);
        }
    } else {
      pfx_bind_render_to_sobj(second, s3, false);
    }
    fx_resume_emit(p->second_kept_effect);
  }
}

// The pickup's own effect, when it appears in view: its single effect at sub-object 1, or its
// sequence from there.
void play_appearing_effect(tarvel_pui* p, rvobj* o) {
  // Out of view the effect is skipped, not postponed: it gets its next chance when the pickup is
  // activated again.
  if (!(p->flags & PUIF_HAS_EFFECT) || !pickup_in_view(p, o)) return;
  const RVVECTOR at = piece_position(o, PUI_EFFECT_SOBJ);
  if (p->flags & PUIF_SINGLE_EFFECT) {
    play_effect_at(p->pickup_effect, at);
  } else if (p->pickup_sequence) {
    const f32 where[3] = {at.x, at.y, at.z};
    start_pui_pfx_sequence(where, p->pickup_sequence);
  }
}

// A plain pickup (a chest) stands in the hero's way: an upright cylinder on the world's collision
// list where it lies, made once.
void stand_in_the_way(tarvel_pui* p, rvobj* o) {
  // The check on the stored collision object keeps repeated activations from adding a second
  // cylinder. It stays in place while the pickup rests and goes only when the pickup is destroyed.
  if (p->row->type != PUI_TYPE_PLAIN || item_check(&p->collision)) return;
  col_shape shape{};
  build_col_shape_vertical_cylinder(&shape, &o->pos, PUI_CYLINDER_RADIUS, PUI_CYLINDER_HEIGHT);
  if (collision_obj* c = add_shape_to_global_collision_list(&shape, 0))
    item_set(&p->collision, &c->hdr);
}

}  // namespace

s32 (*pui_in_camera_view)(const f32 centre[3], f32 radius) = camera_sees;

// Brings a pickup to life for its trigger: pieces, effects, visibility, then the collision
// cylinder and the foreground list. The active flag makes repeated calls harmless until
// rest_tarvel_pui clears it.
void activate_tarvel_pui(trigger_struct* t) {
  auto* p = static_cast<tarvel_pui*>(t->definition->pickup.get());
  rvobj* o = p ? object_of(p) : nullptr;
  if (!o || p->active) return;
  if (rvsobj* base = obj_find_sobj_by_id(o, PUI_BASE_SOBJ)) sobj_set_priority(base, PUI_PRIORITY);
  dress_kept_effects(p, o);
  play_appearing_effect(p, o);
  // A delayed pickup fades in after its delay; any other shows at once.
  if (p->flags & PUIF_DELAYED) {
    p->flags = u8((p->flags & ~PUIF_DELAYED) | PUIF_FADING_IN);
    p->show_delay = p->spawn_delay;
    p->alpha = 0;
    o->frame_flags |= RVOBJ_HIDDEN;
  } else if (!(p->flags & PUIF_FADING_IN)) {
    p->alpha = 255;
    obj_for_all_atomics_set_material_alpha(o, 255);
  }
  p->active = 1;
  stand_in_the_way(p, o);
  insert_fgnd_rvobj(o);
}

// Undoes what activation put in place but keeps the object, trigger and cylinder, so the pickup
// can be activated again. The effects are released before the attached object is destroyed,
// because unbind_render must still be able to compare against it.
void rest_tarvel_pui(trigger_struct* t) {
  auto* p = static_cast<tarvel_pui*>(t->definition->pickup.get());
  if (!p) return;
  release_kept_effects(p);
  if (p->attached) {
    destroy_rvobj(p->attached);
    p->attached = nullptr;
  }
  if (rvobj* o = object_of(p)) remove_fgnd_rvobj(o);
  p->active = 0;
}

// ---- Effects
// ----------------------------------------------------------------------------------------

void pui_play_pfx(const void* row, s32 kind, const char* name) {
  tarvel_pui* p = find_pui_by_row(row);
  if (!p || !name) return;
  const fx_handle effect = fx_by_owner(name, PUI_EFFECT_OWNER);
  if (!effect) return;
  switch (kind) {
    case PUI_PFX_ON_APPEAR:
      p->pickup_effect = effect;
      // The appearing effect is either a single effect or a sequence. Setting one clears the
      // other, and PUIF_SINGLE_EFFECT tells play_appearing_effect which to use;
      // pui_play_pfx_sequence does the reverse.
      p->pickup_sequence = nullptr;
      p->flags |= PUIF_HAS_EFFECT | PUIF_SINGLE_EFFECT;
      break;
    case PUI_PFX_KEPT:
    case PUI_PFX_KEPT_UPRIGHT:
      p->kept_effect = effect;
      p->flags = u8(kind == PUI_PFX_KEPT_UPRIGHT ? p->flags | PUIF_EFFECT_MODE
                                                 : p->flags & ~PUIF_EFFECT_MODE);
      break;
    case PUI_PFX_SECOND: p->second_kept_effect = effect; break;
    case PUI_PFX_NOW:
    case PUI_PFX_NOW_TOO: {
      rvobj* o = object_of(p);
      if (!o || !pickup_in_view(p, o)) break;
      put_emitter_at(effect, piece_position(o, PUI_EFFECT_SOBJ));
      fx_restart_emit(effect);
      fx_resume_emit(effect);
      break;
    }
    default: break;
  }
}

void pui_play_pfx_sequence(const void* row, s32 kind, const void* sequence) {
  tarvel_pui* p = find_pui_by_row(row);
  if (!p || !sequence) return;
  if (kind == PUI_PFX_ON_APPEAR) {
    p->pickup_sequence = sequence;
    p->pickup_effect = 0;
    p->flags = u8((p->flags | PUIF_HAS_EFFECT) & ~PUIF_SINGLE_EFFECT);
  } else if (kind == PUI_PFX_NOW || kind == PUI_PFX_NOW_TOO) {
    rvobj* o = object_of(p);
    if (!o || !pickup_in_view(p, o)) return;
    const RVVECTOR at = piece_position(o, PUI_EFFECT_SOBJ);
    const f32 where[3] = {at.x, at.y, at.z};
    start_pui_pfx_sequence(where, sequence);
  }
}

namespace {

struct pfx_sequence_pdata {
  rvhdr hdr;
  f32 position[3];
  const pui_pfx_row* rows;
  // Ticks left before the current row plays, reloaded from the next row's delay once it has.
  f32 countdown;
  s32 row;
  s32 count;  // rows of the table
};

}  // namespace

rvproc* start_pui_pfx_sequence(const f32 position[3], const void* sequence) {
  cmo* script = region_script();
  const s32 table = table_of(sequence);
  const s32 count = script && table >= 0 ? get_row_count_for_table(script, table) : 0;
  // The last row only closes the table: a sequence needs one row to play before it.
  if (count < 2) return nullptr;
  rvhdr* data = nullptr;
  rvproc* proc =
      _create_rvproc_generic_nostack(PID_PUI_PFX_SEQUENCE, PUI_PFX_SEQUENCE_PRIORITY,
                                     p_pui_pfx_sequence, sizeof(pfx_sequence_pdata), &data);
  if (!proc || !data) return nullptr;
  auto* q = reinterpret_cast<pfx_sequence_pdata*>(data);
  // The position is copied because callers pass an array from their own stack, while the process
  // runs on after they return. The rows are not copied, so the script's table must outlive the
  // process.
  std::memcpy(q->position, position, sizeof q->position);
  q->rows = static_cast<const pui_pfx_row*>(sequence);
  q->row = 0;
  q->count = count;
  q->countdown = q->rows[0].delay;
  return proc;
}

// Plays at most one row per call, each delay counted from the moment the row before it played. A
// delay of 10 at a game speed of 1 plays on the tenth call. Returning -1 ends the process once
// only the closing row is left.
f32 p_pui_pfx_sequence() {
  auto* q = reinterpret_cast<pfx_sequence_pdata*>(pdata_of_proc(aproc));
  if (!q || !q->rows || q->row >= q->count - 1) return -1.0f;
  q->countdown -= game_speed;
  if (q->countdown > 0.0f) return 1.0f;
  const pui_pfx_row& r = q->rows[q->row];
  const RVVECTOR at = {q->position[0], q->position[1], q->position[2]};
  if (const char* name = r.name.get()) play_effect_at(fx_by_owner(name, PUI_EFFECT_OWNER), at);
  if (++q->row >= q->count - 1) return -1.0f;
  q->countdown = q->rows[q->row].delay;
  return 1.0f;
}

void tarvel_setup_pui_particle(const char* name, s32 whole) {
  const fx_handle effect = name ? fx_by_owner(name, PUI_EFFECT_OWNER) : 0;
  pfx* e = effect ? pfx_from_handle(effect) : nullptr;
  if (!e) return;
  fx_resume_emit(effect);
  // With `whole` one object carries the whole effect's drawing; else each emitter its own.
  const s32 carriers = whole ? 1 : e->effect.emitter_count;
  for (s32 n = 0; n < carriers; ++n) {
    rvobj* carrier = nullptr;
    if (whole) {
      carrier = get_rvobj_frame(PUI_PARTICLE_OBJ_ID, nullptr);
      if (!carrier) continue;
      insert_particle_rvobj(carrier);
      pfx_bind_render_to_obj(e, carrier, true);
    } else {
      carrier = pfx_bind_emitter_num_to_new_obj(e, PUI_PARTICLE_OBJ_ID, n);
      if (!carrier) continue;
    }
    // Out of sight until a pickup takes it.
    carrier->pos = RVVECTOR{0.0f, PARTICLE_PARKED_Y, 0.0f};
    carrier->motion |= RVOBJ_POS_SET | RVOBJ_POS_CHANGED;
    update_rvobj(carrier);
  }
}

void start_subobject_pulsing_effect(s32 id) {
  // The pulsing object is the reference pickup's (a chest that glows while it is chosen).
  if (rvobj* o = get_pickup_object())
    pulsate_object(o, id, PULSE_VISIBLE, PULSE_HIDDEN, PULSE_FADE, PULSE_FADE);
}

// ---- The tick
// -------------------------------------------------------------------------------------

void update_dropped_pui(tarvel_pui* p) {
  rvobj* o = object_of(p);
  trigger_struct* t = trigger_of(p);
  if (!o || !t) return;
  const f32 gs = game_speed;
  if (p->trigger_countdown > 0.0f) {
    // The trigger comes back on once the countdown passes zero, even if the pickup is still in
    // flight.
    p->trigger_countdown -= gs;
    if (p->trigger_countdown <= 0.0f) t->definition->enabled = 1;
  }
  o->pos_vel.y += o->gravity * gs;
  const RVVECTOR from = o->pos;
  const RVVECTOR to = {from.x + o->pos_vel.x * gs, from.y + o->pos_vel.y * gs,
                       from.z + o->pos_vel.z * gs};
  RVVECTOR hit;
  // On a hit the pickup goes only part of the way to the point of contact, and its sideways speeds
  // are scaled by PUI_BOUNCE. The vertical speed is kept, so it goes on rising or falling along
  // the wall.
  if (collide_segment_against_global_collision_list(&from, &to, &hit, 0)) {
    o->pos.x += PUI_WALL_APPROACH * (hit.x - from.x);
    o->pos.y += PUI_WALL_APPROACH * (hit.y - from.y);
    o->pos.z += PUI_WALL_APPROACH * (hit.z - from.z);
    o->pos_vel.x *= PUI_BOUNCE;
    o->pos_vel.z *= PUI_BOUNCE;
  } else {
    o->pos = to;
  }
  // The ground is height 0. The test for a falling speed keeps a pickup that is already rising
  // from bouncing again. Each landing halves the speed and turns it upward: (0.4, -0.6, 0.2)
  // becomes (0.2, 0.3, 0.1).
  if (o->pos.y < 0.0f && o->pos_vel.y < 0.0f) {
    o->pos.y = 0.0f;
    o->pos_vel = RVVECTOR{o->pos_vel.x * 0.5f, -o->pos_vel.y * 0.5f, o->pos_vel.z * 0.5f};
    // After PUI_BOUNCES landings it turns into a hovering pickup. The trigger is enabled here
    // whatever the countdown says, because the countdown is run only in this function, which is
    // not called again for it.
    if (++p->bounce_count >= PUI_BOUNCES) {
      p->spawn_mode = PUI_HOVERING;
      set_motion(o, 0.0f, PUI_HOVER_SPEED, 0.0f);
      t->definition->enabled = 1;
    }
  }
  o->motion |= RVOBJ_POS_CHANGED;
  t->definition->centre[0] = o->pos.x;
  t->definition->centre[1] = o->pos.y;
  t->definition->centre[2] = o->pos.z;
}

void update_tarvel_pui(tarvel_pui* p) {
  rvobj* o = object_of(p);
  if (!o) return;
  const f32 gs = game_speed;
  switch (p->spawn_mode) {
    case PUI_HOVERING:
    case PUI_HOVER_SPINNING: {
      o->pos.y += o->pos_vel.y * gs;
      // Hovering runs at a constant speed between base_height and PUI_HOVER_RANGE above it. At
      // either end the height is clamped and the speed reversed; testing the sign of the speed as
      // well keeps it from flipping twice at one end.
      const f32 top = p->base_height + PUI_HOVER_RANGE;
      if (o->pos_vel.y > 0.0f && o->pos.y > top) {
        o->pos.y = top;
        o->pos_vel.y = -o->pos_vel.y;
      } else if (o->pos_vel.y < 0.0f && o->pos.y < p->base_height) {
        o->pos.y = p->base_height;
        o->pos_vel.y = -o->pos_vel.y;
      }
      o->pos_vel.x = o->pos_vel.z = 0.0f;
      o->motion |= RVOBJ_POS_CHANGED;
      break;
    }
    case PUI_THROWN: update_dropped_pui(p); break;
    default: break;
  }
  // The base piece stays on the ground; the attached object follows the effect piece.
  if (rvsobj* base = obj_find_sobj_by_id(o, PUI_BASE_SOBJ)) {
    // The piece's position is relative to the object, so the object's height is cancelled out:
    // with the object at 0.4 the piece goes to -0.4 and stays at height 0 while the rest hovers.
    const RVVECTOR at = {base->pos.x, -o->pos.y, base->pos.z};
    sobj_set_pos(base, &at);
  }
  if (p->attached) {
    if (rvsobj* s = obj_find_sobj_by_id(o, PUI_EFFECT_SOBJ)) {
      p->attached->pos = RVVECTOR{o->pos.x + s->pos.x, o->pos.y + s->pos.y, o->pos.z + s->pos.z};
      p->attached->motion |= RVOBJ_POS_CHANGED;
    }
  }
  // Two stages: the delay is counted down with the object hidden, then alpha climbs by
  // PUI_FADE_STEP on each call until it is clamped at 255. Only then do the pieces move to
  // PUI_SHOWN_PRIORITY, with the base piece put back to PUI_PRIORITY.
  if (p->flags & PUIF_FADING_IN) {
    if (p->show_delay > 0.0f) {
      p->show_delay -= gs;
      if (p->show_delay <= 0.0f) o->frame_flags &= u8(~RVOBJ_HIDDEN);
    } else {
      p->alpha += PUI_FADE_STEP;
      if (p->alpha >= 255) {
        p->alpha = 255;
        p->flags &= u8(~PUIF_FADING_IN);
        obj_set_all_sobjs_priority(o, PUI_SHOWN_PRIORITY);
        obj_set_sobj_priority(o, PUI_BASE_SOBJ, PUI_PRIORITY);
      }
      obj_for_all_atomics_set_material_alpha(o, u8(p->alpha));
    }
  }
}

void pui_update() {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return;
  for (rvptr* n = first_rvptr(&d->pui_list); n;) {
    // Fetched before the pickup is handled, because its node may be gone from the list afterwards.
    rvptr* next = next_rvptr(n);
    auto* p = reinterpret_cast<tarvel_pui*>(n->target.get());
    // Without its trigger the pickup can't be collected or activated any more. Clearing its bit
    // lets the row spawn again under the usual rules.
    if (!trigger_of(p)) {
      status_bit(p->inventory_index, 0);
      destroy_pui(p);
    } else if (object_of(p)) {
      if (p->flags & PUIF_KILL_TIME) {
        tarvel_time now;
        get_current_time(&now);
        if (is_time_a_greater_than_time_b(&now, &p->removal_time)) {
          // Asked once: a remove function that keeps the pickup is not run again every tick.
          p->flags &= u8(~PUIF_KILL_TIME);
          // The row is copied out because the script function may destroy the pickup. For the same
          // reason the loop moves on without touching p again.
          const void* row = p->row;
          kill_dynamic_pui(row);
          n = next;
          continue;
        }
      }
      update_tarvel_pui(p);
    }
    n = next;
  }
}

// ---- The currency award's text
// --------------------------------------------------------------------

f32 p_show_zell_award_text() {
  auto* a = reinterpret_cast<award_pdata*>(pdata_of_proc(aproc));
  tarvel_pdata_t* d = tarvel_pdata;
  if (!a || !d) return -1.0f;
  // The first call builds the text and the picture; later calls only count. The process goes on
  // for ZELL_AWARD_TICKS calls and takes both down on the one after.
  if (a->ticks == 0) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", int(a->amount));
    item_set(&d->award_texts[0],
             as_rvhdr(string_left_xy(AWARD_TEXT_ID, AWARD_FONT, text, 100, 50, AWARD_LAYER)));
    // The picture's id packs the file into the upper 16 bits and the item into the lower: kind 2
    // gives 0x0A8C0026.
    rvpdata_screen_obj* picture =
        load_2d_pfxobj_xy(COMMON_ART_SLOT, AWARD_PICTURE_ID,
                          COMMON_ART_FILE << 16 | (CURRENCY_PICTURE_ITEM + u32(a->kind)),
                          AWARD_FLAGS, 0, 40, AWARD_LAYER);
    // Shown 30 pixels square whatever the picture's own size.
    if (RwRaster* r = picture ? picture->raster.get() : nullptr;
        r && r->width > 0 && r->height > 0) {
      picture->scale_x = 30.0f / f32(r->width);
      picture->scale_y = 30.0f / f32(r->height);
    }
    item_set(&d->award_texts[1], as_rvhdr(picture));
  }
  if (++a->ticks <= ZELL_AWARD_TICKS) return 1.0f;
  if (auto* s = reinterpret_cast<rvpdata_string_obj*>(item_check(&d->award_texts[0])))
    destroy_string_obj(s);
  if (auto* s = reinterpret_cast<rvpdata_screen_obj*>(item_check(&d->award_texts[1])))
    destroy_screen_obj(s);
  return -1.0f;
}

rvproc* show_zell_award_text(s32 amount, s32 kind) {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return nullptr;
  // A new award replaces the one on screen.
  if (auto* s = reinterpret_cast<rvpdata_string_obj*>(item_check(&d->award_texts[0])))
    destroy_string_obj(s);
  if (auto* s = reinterpret_cast<rvpdata_screen_obj*>(item_check(&d->award_texts[1])))
    destroy_screen_obj(s);
  destroy_rvprocs_pid(PID_ZELL_AWARD_TEXT);
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_tinystack(PID_ZELL_AWARD_TEXT, PROCESS_PRIORITY,
                                               p_show_zell_award_text, sizeof(award_pdata), &data);
  if (!p || !data) return nullptr;
  auto* a = reinterpret_cast<award_pdata*>(data);
  a->amount = amount;
  a->kind = kind;
  a->ticks = 0;
  return p;
}

// ---- Timed events
// ---------------------------------------------------------------------------------

namespace {

// Laid directly over the rows of the region script's event table, so the layout must match it
// exactly. The size check below guards this.
struct pui_event_row {
  tarvel_time time;
  s32 action;  // 1 spawn, else remove
  addr32<const pui_item_row> row;
};
static_assert(sizeof(pui_event_row) == 32);

// The count is zero whenever the result is null, so callers may test either one.
const pui_event_row* event_rows(s32* count) {
  const tarvel_pdata_t* d = tarvel_pdata;
  *count = 0;
  if (!d || !d->map_data || !d->map_data->pickup_events || !d->region_script) return nullptr;
  const void* table = word_to_addr<const void>(d->map_data->pickup_events);
  const s32 n = table_of(table);
  if (n < 0) return nullptr;
  *count = get_row_count_for_table(d->region_script, n);
  return static_cast<const pui_event_row*>(table);
}

}  // namespace

void init_pui_timed_events() {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return;
  // The old event process is ended before its table is replaced, so it can't run against a
  // half-filled one. The new process is made last, when every row has its next time.
  destroy_rvprocs_pid(PID_PUI_TIMED_EVENTS);
  d->pui_events = nullptr;
  d->pui_event_count = 0;
  s32 count = 0;
  const pui_event_row* rows = event_rows(&count);
  if (!rows || count <= 0) return;
  d->pui_events = static_cast<tarvel_time*>(get_mem(u32(count) * sizeof(tarvel_time)));
  if (!d->pui_events) return;
  d->pui_event_count = count;
  tarvel_time now;
  get_current_time(&now);
  for (s32 i = 0; i < count; ++i)
    if (!calc_next_occurrence_of_event(&d->pui_events[i], &rows[i].time, &now))
      d->pui_events[i] = tarvel_time{-1, -1, -1, -1, -1, -1};
  _create_rvproc_generic_nostack(PID_PUI_TIMED_EVENTS, PROCESS_PRIORITY, p_pui_timed_event_manager,
                                 0, nullptr);
}

// Works in two passes: the first finds the events whose time has come and marks their items, the
// second runs one script function at most for each marked item. Thus an item with several events
// due together is not spawned and removed in the same step.
void pui_timed_events_step() {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d || !d->pui_events) return;
  s32 count = 0;
  const pui_event_row* rows = event_rows(&count);
  if (!rows) return;
  // The table of next times was sized at the start, so rows beyond that number have no entry and
  // must not be read.
  if (count > d->pui_event_count) count = d->pui_event_count;
  const s32 items = get_num_puis();
  u8 touched[TPV_INVENTORY_BITS / 8] = {}, spawn[TPV_INVENTORY_BITS / 8] = {};
  tarvel_time now;
  get_current_time(&now);
  // Each run of rows of one item: the last row whose time has come gives the run's action.
  for (s32 i = 0; i < count;) {
    // Rows of one item must stand next to each other to be judged together. Take a spawn at 9:00
    // followed by a removal at 17:00: if the clock jumps from 8:00 to 18:00, both are due, and the
    // later row decides for removal.
    s32 end = i;
    while (end < count && rows[end].row.raw == rows[i].row.raw) ++end;
    s32 fired = 0, action = 0;
    for (s32 k = i; k < end; ++k) {
      if (!is_valid_event_time(&rows[k].time) || d->pui_events[k].year < 0) continue;
      if (!is_time_a_greater_than_time_b(&now, &d->pui_events[k])) continue;
      // The next time is worked out at once, so an event fires once per occurrence, however long
      // the clock had run past it.
      if (!calc_next_occurrence_of_event(&d->pui_events[k], &rows[k].time, &now))
        d->pui_events[k] = tarvel_time{-1, -1, -1, -1, -1, -1};
      ++fired;
      action = rows[k].action;
    }
    const pui_item_row* row = rows[i].row.get();
    if (fired && end - i == 1 && row && row->collect_again) player_remove_item_from_inventory(row);
    const s32 index = get_pui_inventory_bit_index(row);
    if (fired && index >= 0 && index < items) {
      touched[index >> 3] |= u8(1u << (index & 7));
      if (action == 1) spawn[index >> 3] |= u8(1u << (index & 7));
    }
    i = end;
  }
  for (s32 index = 0; index < items; ++index) {
    if (!((touched[index >> 3] >> (index & 7)) & 1)) continue;
    const pui_item_row* row = get_pui_item_at_inv_bit_index(index);
    if (!row || !is_pui_in_region_range(row)) continue;
    s32 function = 0;
    if ((spawn[index >> 3] >> (index & 7)) & 1) {
      if (is_it_safe_to_spawn_pui(row)) function = row->spawn_function;
    } else if (status_bit(index)) {
      const trigger_struct* t = find_trigger_by_id(table_of(row));
      if (t && !(t->flags & TRF_RUNNING)) function = row->remove_function;
    } else if (row->collect_again) {
      player_remove_item_from_inventory(row);
    }
    // Run from the event process and not from a spawn process, so a pickup made here finds no
    // request and takes its row's own position.
    if (function) pui_script_runner(function, addr_to_word(row), 0);
  }
}

f32 p_pui_timed_event_manager() {
  pui_timed_events_step();
  return f32(PUI_TIMED_EVENT_TICKS);
}

// ---- The region memory's pickups
// ------------------------------------------------------------------

namespace {

// Writes up to max entries and returns how many were filled; further pickups are left out. The
// place saved is where the object stands now, so a thrown or moved pickup comes back where it came
// to rest.
s32 capture_pickups(region_pickup_entry* out, s32 max) {
  tarvel_pdata_t* d = tarvel_pdata;
  s32 n = 0;
  for (rvptr* node = d ? first_rvptr(&d->pui_list) : nullptr; node && n < max;
       node = next_rvptr(node)) {
    const auto* p = reinterpret_cast<const tarvel_pui*>(node->target.get());
    if (!should_this_pui_be_saved(p)) continue;
    RVVECTOR at;
    get_tarvel_pui_object_pos(&at, p);
    out[n].inventory_index = p->inventory_index;
    out[n].position[0] = at.x;
    out[n].position[1] = at.y;
    out[n].position[2] = at.z;
    ++n;
  }
  return n;
}

// A remembered pickup comes back where it lay through its row's spawn function, which chooses how
// it stands (and plays its effects) as at any spawn, remembered again.
void restore_pickup(const region_pickup_entry* e) {
  if (const pui_item_row* row = get_pui_item_at_inv_bit_index(e->inventory_index))
    spawn_dynamic_pui_at_pos(row, PUI_AT_POSITION, e->position, nullptr, 1);
}

s32 pui_in_current_interior(const void* pickup) {
  const auto* p = static_cast<const tarvel_pui*>(pickup);
  return p ? is_pui_in_current_interior(p->row) : 0;
}

u32 pui_script_parameter(const void* pickup) {
  const auto* p = static_cast<const tarvel_pui*>(pickup);
  const rvobj* o = p ? object_of(p) : nullptr;
  return o ? addr_to_word(o) : 0;
}

f32 pui_heading(const void* pickup) {
  const auto* p = static_cast<const tarvel_pui*>(pickup);
  return p && p->row ? p->row->heading : 0.0f;
}

}  // namespace

// Connects the pickups to the triggers, the region memory and the tick. The functions are listed
// by position, so their order must follow the fields of the tables they fill.
void tarvel_pickups_install() {
  trigger_pickups = {activate_tarvel_pui, rest_tarvel_pui, pui_in_current_interior,
                     pui_script_parameter, pui_heading};
  region_memory_pickups = {capture_pickups, restore_pickup};
  tarvel_services.pui_update = pui_update;
}

// ---- Chests
// ---------------------------------------------------------------------------------------

namespace {

constexpr u32 CHEST_LID_SOBJ = 10;

// A null row gives an empty award, all zero.
award_row award_of(const void* row_ptr) {
  const pui_item_row* row = as_row(row_ptr);
  award_row a{};
  if (!row) return a;
  a.picture = row->picture.get();
  a.type = row->type;
  a.amount = row->amount;
  a.name = get_tarv_profile_value_item_name(get_pui_inventory_bit_index(row));
  return a;
}

bool in_interior() { return get_game_state() == GAME_STATE_INTERIOR; }

// Opens a chest while the hero stands still. It sleeps, so it must be called from a process that
// can wait. If the chest's pickup isn't found, the lid and trigger are passed on as null. Each
// suspend, and each HUD fade indoors, is undone before the end.
void chest_sequence(const void* chest_row, const award_row& award, s32 vault_item, s32 kind) {
  tarvel_pui* p = find_pui_by_row(chest_row);
  rvobj* chest = p ? object_of(p) : nullptr;
  rvsobj* lid = chest ? obj_find_sobj_by_id(chest, CHEST_LID_SOBJ) : nullptr;
  rvhdr* trigger = p ? as_rvhdr(trigger_of(p)) : nullptr;
  if (in_interior()) {
    if (tarvel_pdata) tarvel_pdata->hud_shown = 0;
    tarvel_fade_hud(0);
  }
  hero_stop_moving();
  suspend_hero_state_process();
  // The chest's own row is owned from now on, and its currency counted.
  player_add_item_to_inventory(chest_row);
  open_chest_and_show_award(lid, trigger, &award, vault_item, kind);
  if (in_interior()) {
    tarvel_fade_hud(1);
    if (tarvel_pdata) tarvel_pdata->hud_shown = 1;
    rvproc_sleep(1.0f);
  }
  resume_hero_state_process();
}

}  // namespace

void open_chest_and_give_item_to_player(const void* chest_row, const void* item_row) {
  player_add_item_to_inventory(item_row);
  chest_sequence(chest_row, award_of(item_row), 0, AWARD_INVENTORY_ITEM);
}

void open_chest_and_unlock_vistry(const void* chest_row, s32 vault_item) {
  chest_sequence(chest_row, award_row{}, vault_item, AWARD_VAULT_ITEM);
}

void give_reward_to_player(const void* row) {
  const bool from_npc = aproc && (aproc->pid == PID_NPC || aproc->pid == PID_NPC_MANAGER);
  player_add_item_to_inventory(row);
  const award_row a = award_of(row);
  tarvel_display_award_tga(&a, 0, from_npc ? AWARD_REWARD : AWARD_INVENTORY_ITEM);
}

void give_ossary_key_to_player(const void* row, s32 vault_item) {
  suspend_hero_state_process();
  hero_stop_moving();
  rvproc_sleep(10.0f);
  player_add_item_to_inventory(row);
  const award_row a = award_of(row);
  // Waits only if the award display was started, and then until its process is gone, so that the
  // hero stays held for as long as the award is up.
  if (tarvel_display_award_tga(&a, vault_item, AWARD_VAULT_ITEM))
    while (find_rvproc_pid(PID_AWARD)) rvproc_sleep(1.0f);
  resume_hero_state_process();
}

// Places the hero one unit in front of the reference chest, turned to face it, at his own height.
// A chest at x 10, z 20 with heading 0 puts him at x 10, z 21 with heading pi. set_reference_pui
// must have named the chest before, or nothing happens.
void set_hero_position_relative_to_chest() {
  rvobj* chest = get_pickup_object();
  const rvobj* hero = hero_object();
  if (!chest || !hero) return;
  const f32 h = chest->ang.y;
  set_monk_position(chest->pos.x + std::sin(h), hero->pos.y, chest->pos.z + std::cos(h), h + RV_PI);
}

// Ends a running camera script with a cut. The flag, and indoors the interior camera's place, are
// set before the script is left.
void stop_chest_camera_script() {
  if (!find_rvproc_pid(PID_CAMERA_SCRIPT)) return;
  if (rvpdata_camera* c = get_pdata_of_camera()) c->flags |= CAMERA_CUT_TO_DESTINATION;
  if (in_interior()) set_interior_cam_pos_and_ang();
  camera_exit_script();
}
