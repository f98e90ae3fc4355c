// npcs.cpp -- the arena's non-player actors: models of the arena's art in preload slots, played
// from the arena's animation table by an animation process that an idle process restarts, with
// brains in C or in the arena script, and a collision cylinder that can follow the actor.

#include "arenas/bgnd/bgnd.h"

#include <cmath>
#include <cstring>

#include "arenas/bgnd/bgnd_local.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/script/rv_cmdscript.h"
#include "scene/anim/rv_anim.h"
#include "scene/light/light.h"
#include "scene/obj/rv_obj.h"

namespace {

constexpr s32 NPC_PRIORITY = 31;
constexpr u32 NPC_DATA_BYTES = 20;  // brain data: the actor and two auxiliary integers
constexpr u32 NPC_LIGHTS_LIKE_FIGHTER = 4;
constexpr u8 LIKE_FIGHTER_BITS = 0xC0;  // flag byte 8
constexpr s32 BONES_KIND_SLAVE = 0, BONES_KIND_TARVEL = 1;

// Bone tags: a root id, then the model's bones, ended by 0.
constexpr s32 ql_slave_bones[] = {12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0};
constexpr s32 tarvel_npc_bones[] = {17, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0};
struct slave_flip_table {
  flip_bone_table head;
  s32 bones[12];
};
// Entry i names the bone that mirrors bone i: 1 and 2 trade places, as do 4 and 5, 7 and 9, 10 and
// 11, while 0, 3, 6 and 8 map to themselves. Each swap is listed in both directions, so flipping
// twice gives the first pose back.
const slave_flip_table flipped_ql_slave_bones = {{12}, {0, 2, 1, 3, 5, 4, 6, 9, 8, 7, 11, 10}};

// Both kinds of brain, C and scripted, get a record of this layout, which is why the auxiliary
// integers work the same for either.
struct npc_brain_data {
  rvhdr hdr;
  addr32<bgnd_npc> npc;
  s32 aux[2];
  u32 spare;
};
// The payload is a 4-byte address, two integers and a spare word, 16 bytes in all; with the 8-byte
// header that makes 24, which is 8 + 20 - 4.
static_assert(sizeof(npc_brain_data) == 8 + NPC_DATA_BYTES - 4);

// Carries an animation request from bgnd_npc_start_ani to bgnd_npc_play_ani. The process keeps
// this data when it moves between bgnd_npc_idle and bgnd_npc_play_ani.
struct npc_idle_data {
  rvhdr hdr;
  addr32<bgnd_npc> npc;
  u32 anim;
  f32 speed;
  u32 transition;
  f32 transition_rate;
};

// The actor is held through an item, not a plain address, so the tracker can check on each tick
// whether it still exists.
struct npc_tracker_data {
  rvhdr hdr;
  item npc;
  f32 radius, height, y_offset;
};

// Lookup for calls that expect the actor to exist: a miss is reported once and still returns null,
// so callers must test the result. Calls that treat a missing actor as normal use bgnd_fetch_npc
// directly.
bgnd_npc* need(s32 slot, const char* op) {
  bgnd_npc* n = bgnd_fetch_npc(slot);
  if (!n) DEBUG_REPORT_ONCE("duelforge: %s: no actor in slot %d\n", op, slot);
  return n;
}
rvobj* obj_of(bgnd_npc* n) { return n ? n->obj.get() : nullptr; }

// The index is unsigned, so one comparison also turns away negative values that a script passed
// in; those come out as null.
anim_script* arena_anim(u32 index) {
  return index < u32(BGND_ANIMATION_COUNT) ? bgnd_animations[index].get() : nullptr;
}

// Only the actor's position enters the shape. Its rotation and scale have no effect, so a scaled
// actor needs a radius and height chosen to match.
col_shape cylinder_at(const rvobj* o, f32 radius, f32 height, f32 y_offset) {
  col_shape shape = {};
  const RVVECTOR base = {o->pos.x, o->pos.y + y_offset, o->pos.z};
  build_col_shape_vertical_cylinder(&shape, &base, radius, height);
  return shape;
}

}  // namespace

// Builds the actor in stages: model, record, list entry, animation process, idle process. A
// failure up to the list entry returns null; after that the actor is returned even if a process
// could not be made, and it then simply stands unanimated.
bgnd_npc* bgnd_create_named_npc_in_slot(s32 slot, const char* name, u32 anim, s32 bone_kind) {
  if (slot < 0 || slot >= BGND_PRELOAD_SLOTS) {
    DEBUG_REPORT_ONCE("duelforge: bgnd_create_named_npc_in_slot: slot %d is not 0 to 14\n", slot);
    return nullptr;
  }
  rvobj* o = bgnd_preload_named_model(name, slot);
  if (!o) return nullptr;
  auto* n = reinterpret_cast<bgnd_npc*>(get_rvhdr_generic(sizeof(bgnd_npc)));
  if (!n) return nullptr;
  // Clears everything behind the header, which get_rvhdr_generic has already set up. The unset
  // items and pointers must read as empty because later calls test them.
  std::memset(reinterpret_cast<u8*>(n) + sizeof(rvhdr), 0, sizeof(*n) - sizeof(rvhdr));
  // With the velocity bits cleared the actor stays put until one of the velocity calls sets
  // RVOBJ_POS_VEL again.
  o->motion = u8((o->motion & ~(RVOBJ_POS_VEL | RVOBJ_ANG_VEL)) | RVOBJ_POS_SET | RVOBJ_ANG_SET);
  if (bone_kind == BONES_KIND_SLAVE) {
    build_bones_tbl(o, ql_slave_bones);
    obj_set_flipped_bones(o, &flipped_ql_slave_bones.head);
  } else if (bone_kind == BONES_KIND_TARVEL) {
    build_bones_tbl(o, tarvel_npc_bones);
  }
  o->light_flags = LIGHT_BGND;
  unhide_obj(o);
  n->slot = u32(slot);
  n->obj = o;
  // The list is how bgnd_fetch_npc finds actors, so a record that cannot be linked is destroyed,
  // not returned.
  if (!rv_insert(as_rvhdr(n), &g_game_info.bgnd.bgnd_npc_list)) {
    rvhdr_destroy(as_rvhdr(n));
    return nullptr;
  }
  // Such an actor has neither an animation nor an idle process: bgnd_npc_set_ani_speed does
  // nothing for it and bgnd_npc_start_ani reports it.
  if (anim == BGND_NPC_NO_ANIMATION) return n;
  rvpdata_anim* state = nullptr;
  rvproc* ap = create_rvproc_anim(BGND_PID_NPC_ANIM, p_animate, &state);
  if (!ap || !state) return n;
  item_set(&state->obj, as_rvhdr(o));
  set_root_and_obj_movement_weights(state, 0.0f, 1.0f);
  set_anim_script(state, arena_anim(anim), 0);
  state->blend_rate = BGND_NPC_BLEND_RATE;
  item_set(&n->anim_proc, as_rvhdr(ap));
  n->anim = state;
  rvhdr* data = nullptr;
  // This same process later runs bgnd_npc_play_ani as well, so its stack has to be large enough
  // for an animation transition too.
  rvproc* idle = _create_rvproc_generic_bigstack(BGND_PID_NPC_IDLE, NPC_PRIORITY, bgnd_npc_idle,
                                                 sizeof(npc_idle_data), &data);
  if (!idle || !data) return n;
  auto* d = reinterpret_cast<npc_idle_data*>(data);
  d->npc = n;
  d->anim = anim;
  // The idle loop does not read these values. They are starting contents that bgnd_npc_start_ani
  // overwrites before bgnd_npc_play_ani uses them.
  d->speed = 1.0f;
  d->transition = 0;
  d->transition_rate = 0.0f;
  item_set(&n->idle_proc, as_rvhdr(idle));
  item_set(&n->idle_data, data);
  if (rvobj* bg = retrieve_bgnd_obj()) rv_insert(as_rvhdr(idle), &bg->further_list);
  return n;
}

// Walks the list and returns the first actor with this slot number, or null without a report.
bgnd_npc* bgnd_fetch_npc(s32 slot) {
  for (rvptr* p = first_rvptr(&g_game_info.bgnd.bgnd_npc_list); p; p = next_rvptr(p)) {
    auto* n = reinterpret_cast<bgnd_npc*>(p->target.get());
    if (n->slot == u32(slot)) return n;
  }
  return nullptr;
}

// When the actor is missing, out keeps its old contents, so callers should fill it beforehand.
void bgnd_npc_get_pos(s32 slot, RVVECTOR* out) {
  rvobj* o = obj_of(bgnd_fetch_npc(slot));
  if (o && out) *out = o->pos;
}

void bgnd_npc_set_pos(s32 slot, f32 x, f32 y, f32 z) {
  if (rvobj* o = obj_of(need(slot, "bgnd_npc_set_pos"))) {
    o->pos = {x, y, z};
    // The object is brought up to date at once here; bgnd_npc_set_pos_y changes the height field
    // and nothing more.
    update_rvobj(o);
  }
}

void bgnd_npc_set_pos_y(s32 slot, f32 y) {
  if (rvobj* o = obj_of(need(slot, "bgnd_npc_set_pos_y"))) o->pos.y = y;
}

void bgnd_npc_set_pos_vel(s32 slot, f32 vx, f32 vy, f32 vz) {
  if (rvobj* o = obj_of(need(slot, "bgnd_npc_set_pos_vel"))) {
    o->pos_vel = {vx, vy, vz};
    // The bit stays on afterwards, so an actor is stopped by setting a velocity of zero.
    o->motion |= RVOBJ_POS_VEL;
  }
}

// Turns the heading into a level velocity: angle 0 points along +z and a quarter turn along +x, so
// speed 2 at pi/2 gives about (2, 0, 0). Any vertical velocity is dropped. The heading is read
// once, so an actor that turns later keeps its old direction until this is called again.
void bgnd_npc_set_pos_vel_heading(s32 slot, f32 speed) {
  if (rvobj* o = obj_of(need(slot, "bgnd_npc_set_pos_vel_heading"))) {
    const f32 a = norm_angle(o->ang.y);
    o->pos_vel = {std::sin(a) * speed, 0.0f, std::cos(a) * speed};
    o->motion |= RVOBJ_POS_VEL;
  }
}

void bgnd_npc_set_scale(s32 slot, f32 x, f32 y, f32 z) {
  if (rvobj* o = obj_of(need(slot, "bgnd_npc_set_scale"))) {
    o->scale = {x, y, z};
    o->motion |= RVOBJ_SCALE;
  }
}

// A missing actor also gives 0, which a script cannot tell from a real heading of 0.
f32 bgnd_npc_get_ang_y(s32 slot) {
  const rvobj* o = obj_of(need(slot, "bgnd_npc_get_ang_y"));
  return o ? o->ang.y : 0.0f;
}

void bgnd_npc_set_y_ang(s32 slot, f32 angle) {
  if (rvobj* o = obj_of(need(slot, "bgnd_npc_set_y_ang"))) {
    o->ang.y = norm_angle(angle);
    o->motion |= RVOBJ_ANG_SET;
  }
}

void bgnd_npc_adjust_y_ang(s32 slot, f32 delta) {
  if (rvobj* o = obj_of(need(slot, "bgnd_npc_adjust_y_ang"))) {
    // The sum is normalised, not the delta, so repeated small turns do not let the angle grow
    // without limit.
    o->ang.y = norm_angle(o->ang.y + delta);
    o->motion |= RVOBJ_ANG_SET;
  }
}

void bgnd_npc_set_ani_speed(s32 slot, f32 speed) {
  bgnd_npc* n = bgnd_fetch_npc(slot);
  // The animation state is a plain pointer set together with the process, so the process item is
  // checked before the state is touched.
  if (n && n->anim && item_check(&n->anim_proc)) n->anim.get()->cur.speed = speed;
}

// Does not change the animation itself. It leaves the request in the idle process's data and sends
// that process to bgnd_npc_play_ani, which carries it out when it runs; a second call before then
// replaces the first.
void bgnd_npc_start_ani(s32 slot, u32 anim, u32 transition, f32 speed, f32 transition_rate) {
  bgnd_npc* n = need(slot, "bgnd_npc_start_ani");
  rvproc* idle = n ? reinterpret_cast<rvproc*>(item_check(&n->idle_proc)) : nullptr;
  auto* d = n ? reinterpret_cast<npc_idle_data*>(item_check(&n->idle_data)) : nullptr;
  if (!idle || !d) {
    if (n)
      DEBUG_REPORT_ONCE("duelforge: bgnd_npc_start_ani: the actor in slot %d is not animated\n",
                        slot);
    return;
  }
  // All four values must be in place before the transfer, since bgnd_npc_play_ani reads them from
  // this record.
  d->anim = anim;
  d->transition = transition;
  d->speed = speed;
  d->transition_rate = transition_rate;
  xfer_proc(idle, bgnd_npc_play_ani);
}

void bgnd_npc_like_plyr(s32 slot) {
  if (rvobj* o = obj_of(need(slot, "bgnd_npc_like_plyr"))) {
    // Replaces the LIGHT_BGND setting given at creation.
    o->light_flags = NPC_LIGHTS_LIKE_FIGHTER;
    o->motion |= LIKE_FIGHTER_BITS;
    insert_ground_me_rvobj(o);
  }
}

// Index 0 or 1 only. Any other index, a missing actor or an actor without brains reads as 0.
s32 bgnd_npc_get_aux_int_data(s32 slot, s32 i) {
  bgnd_npc* n = bgnd_fetch_npc(slot);
  auto* d = n ? reinterpret_cast<npc_brain_data*>(item_check(&n->brain_data)) : nullptr;
  return d && (i == 0 || i == 1) ? d->aux[i] : 0;
}

void bgnd_npc_set_aux_int_data(s32 slot, s32 i, s32 value) {
  bgnd_npc* n = bgnd_fetch_npc(slot);
  auto* d = n ? reinterpret_cast<npc_brain_data*>(item_check(&n->brain_data)) : nullptr;
  if (d && (i == 0 || i == 1)) d->aux[i] = value;
}

// The entry function finds its actor through apdata, laid out as npc_brain_data, so the record is
// cleared and filled right after creation, before the process needs it.
void bgnd_add_brains_to_npc(s32 slot, rvproc_entry* entry) {
  bgnd_npc* n = need(slot, "bgnd_add_brains_to_npc");
  if (!n || !entry) return;
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_tinystack(BGND_PID_NPC_BRAIN, NPC_PRIORITY, entry,
                                               sizeof(npc_brain_data), &data);
  if (!p || !data) return;
  zero_pdata_payload(sizeof(npc_brain_data), data);
  reinterpret_cast<npc_brain_data*>(data)->npc = n;
  item_set(&n->brain_proc, as_rvhdr(p));
  item_set(&n->brain_data, data);
  if (rvobj* bg = retrieve_bgnd_obj()) rv_insert(as_rvhdr(p), &bg->further_list);
}

// Here the process's own data carries the script routine, so the brain record with the actor and
// the auxiliary integers is a second, separate allocation.
void bgnd_add_scripted_brains_to_npc(s32 slot, s32 routine) {
  bgnd_npc* n = need(slot, "bgnd_add_scripted_brains_to_npc");
  if (!n) return;
  rvhdr* proc_data = nullptr;
  rvproc* p = _create_rvproc_generic_tinystack(BGND_PID_NPC_BRAIN, NPC_PRIORITY,
                                               p_bgnd_script_in_proc, 16, &proc_data);
  if (!p || !proc_data) return;
  zero_pdata_payload(16, proc_data);
  // The routine goes into the first word after the header, where p_bgnd_script_in_proc looks for
  // it.
  reinterpret_cast<s32*>(proc_data + 1)[0] = routine;
  set_process_as_scriptable(p);
  item_set(&n->brain_proc, as_rvhdr(p));
  rvhdr* data = get_rvpdata_generic(sizeof(npc_brain_data));
  if (!data) return;
  zero_pdata_payload(sizeof(npc_brain_data), data);
  reinterpret_cast<npc_brain_data*>(data)->npc = n;
  item_set(&n->brain_data, data);
  rvobj* bg = retrieve_bgnd_obj();
  // This record does not belong to the brain process. The background object's list is what holds
  // it, so if it cannot be linked there it is destroyed at once.
  if (!bg || !rv_insert(data, &bg->further_list)) rvhdr_destroy(data);
}

void bgnd_npc_add_collision_shape(s32 slot, u32 id, s32 track, f32 radius, f32 height,
                                  f32 y_offset) {
  bgnd_npc* n = need(slot, "bgnd_npc_add_collision_shape");
  rvobj* o = obj_of(n);
  if (!o) return;
  // Without tracking, the obstacle stays where the actor stood at this call.
  const col_shape shape = cylinder_at(o, radius, height, y_offset);
  obstacle* ob = add_shape_to_background_obstacle_list(&shape, id);
  if (!ob) return;
  item_set(&n->obstacle_item, as_rvhdr(ob));
  if (!track) return;
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_tinystack(
      BGND_PID_NPC_TRACKER, NPC_PRIORITY, p_npc_track_colshape, sizeof(npc_tracker_data), &data);
  if (!p || !data) return;
  auto* d = reinterpret_cast<npc_tracker_data*>(data);
  item_set(&d->npc, as_rvhdr(n));
  d->radius = radius;
  d->height = height;
  d->y_offset = y_offset;
  item_set(&n->tracker_proc, as_rvhdr(p));
}

// Puts the animation process back at the start of p_animate once, then only sleeps. It does
// nothing more until bgnd_npc_start_ani transfers it.
f32 bgnd_npc_idle() {
  auto* d = reinterpret_cast<npc_idle_data*>(apdata);
  bgnd_npc* n = d ? d->npc.get() : nullptr;
  if (rvproc* ap = n ? reinterpret_cast<rvproc*>(item_check(&n->anim_proc)) : nullptr)
    xfer_proc(ap, p_animate);
  for (;;) rvproc_sleep(1.0f);
}

f32 bgnd_npc_play_ani() {
  auto* d = reinterpret_cast<npc_idle_data*>(apdata);
  bgnd_npc* n = d ? d->npc.get() : nullptr;
  if (n && item_check(&n->anim_proc) && n->anim) {
    rvpdata_anim* state = n->anim.get();
    transition_to_anim_script(state, arena_anim(d->anim), d->transition, d->transition_rate);
    // The speed is set after the transition, so the requested value is the one left in the state.
    state->cur.speed = d->speed;
  }
  // Going back through bgnd_npc_idle is what restarts the animation process with the new script.
  jump_sleep(bgnd_npc_idle, 0.0f);
}

f32 p_npc_track_colshape() {
  for (;;) {
    // Every pointer is looked up again on each pass, because the actor or its obstacle may
    // disappear during the sleep. A pass with either one missing changes nothing and the loop goes
    // on.
    auto* d = reinterpret_cast<npc_tracker_data*>(apdata);
    auto* n = d ? reinterpret_cast<bgnd_npc*>(item_check(&d->npc)) : nullptr;
    auto* ob = n ? reinterpret_cast<obstacle*>(item_check(&n->obstacle_item)) : nullptr;
    const rvobj* o = obj_of(n);
    if (ob && o) {
      const col_shape shape = cylinder_at(o, d->radius, d->height, d->y_offset);
      // An obstacle can hold several collision objects; each gets the same new cylinder.
      for (rvptr* p = first_rvptr(&ob->objects); p; p = next_rvptr(p))
        collision_obj_set_shape(reinterpret_cast<collision_obj*>(p->target.get()), &shape);
    }
    rvproc_sleep(1.0f);
  }
}
