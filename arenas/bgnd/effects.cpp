// effects.cpp -- the arena's particle effects launched at points, sub-objects and bones, and the
// fifteen preloaded models that arena scripts show, hide, morph and scroll.

#include "arenas/bgnd/bgnd.h"
#include "arenas/bgnd/bgnd_local.h"
#include "fight/fighter/fighter.h"
#include "kernel/math/gxmath.h"
#include "kernel/proc/rv_services.h"
#include "scene/art/art.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/morph/morph.h"
#include "scene/pfx/rv_particle.h"
#include "scene/twod/twod.h"

namespace {

// Launches named arena effects at points, sub-objects and bones, and manages a small table of
// preloaded models. A launch at a point resets the effect, moves a carrier object bound to its
// first emitter, and resumes it. Most such launches remember the carrier in latest_obj_pfx, which
// the angle setters then turn, so those must come after the launch. The spawn functions instead
// take one free emitter and return its handle. Models must be preloaded into a slot before the
// calls that hide, show, morph or scroll them by number.
item latest_obj_pfx;
item preloaded[BGND_PRELOAD_SLOTS];

rvobj* latest() { return reinterpret_cast<rvobj*>(item_check(&latest_obj_pfx)); }

// The live game object bound to the effect's first emitter, or null.
rvobj* emitter_obj(pfx* p) {
  rvhdr* h = p ? pfx_get_emitter_obj(p, 0) : nullptr;
  // An emitter can also be bound to a sub-object, as bgnd_launch_fx_to_sobj does, so the header's
  // type is checked before the cast.
  return h && h->vtbl.get() == &vtbl_rvobj ? as_rvobj(h) : nullptr;
}

// Puts the effect's carrier (its first emitter's object, or a new one) at the point; it becomes
// the latest effect object.
void place_carrier(pfx* p, const RVVECTOR& at) {
  rvobj* carrier = emitter_obj(p);
  // A carrier that is already bound is moved, so repeated launches of one effect do not bind a new
  // object each time.
  if (!carrier) carrier = pfx_bind_to_new_obj(p, BGND_FX_CARRIER_ID);
  if (!carrier) return;
  obj_set_pos(carrier, &at);
  update_rvobj(carrier);
  item_set(&latest_obj_pfx, &carrier->hdr);
}

// The background-owned effect of that name, reset and placed at the point, then resumed.
void launch_at(const char* name, const RVVECTOR& at) {
  const fx_handle h = name ? fx_by_owner(name, FX_OWNER_ARENA) : 0;
  pfx* p = h ? pfx_from_handle(h) : nullptr;
  if (!p) return;
  fx_reset(h);
  place_carrier(p, at);
  // Resuming comes last, when the carrier already stands at the new point.
  resume_effect(name);
}

// The preloaded model of slot n, or null; a slot outside 0 to 14 is refused.
rvobj* preload(s32 n, const char* op) {
  // Covers the range check for the slot functions below. They get null both for a bad number and
  // for an empty slot, and only the bad number is reported.
  if (n < 0 || n >= BGND_PRELOAD_SLOTS) {
    DEBUG_REPORT_ONCE("%s: preload slot %d outside 0 to %d\n", op, n, BGND_PRELOAD_SLOTS - 1);
    return nullptr;
  }
  return reinterpret_cast<rvobj*>(item_check(&preloaded[n]));
}

// A free emitter of the background-owned effect, resumed: its handle and effect, or 0.
fx_handle spawn_emitter(const char* name, pfx** out) {
  const fx_handle h = name ? fx_by_owner(name, FX_OWNER_ARENA) : 0;
  // h names the whole effect and e a single emitter of it; callers need e to bind just that
  // emitter.
  const fx_handle e = h ? fx_next_emitter(h) : 0;
  *out = e ? pfx_from_emitter(e) : nullptr;
  if (!*out) return 0;
  fx_resume_emit(e);
  return e;
}

}  // namespace

rvobj* g_latest_obj_pfx() { return latest(); }

// After this the angle setters and the slot functions find nothing until a new launch or preload
// fills the references again.
void forget_effects() {
  item_clear(&latest_obj_pfx);
  for (item& slot : preloaded) item_clear(&slot);
}

// ---- Effects ------------------------------------------------------------------------------------

void bgnd_launch_fx_at_position(const char* name, f32 x, f32 y, f32 z) {
  launch_at(name, {x, y, z});
}

void bgnd_launch_fx_at_sobj_pos(const char* name, s32 id, f32 dy) {
  rvobj* bg = retrieve_bgnd_obj();
  const rvsobj* s = bg ? obj_find_sobj_by_id(bg, u32(id)) : nullptr;
  // The position is read once, so the effect does not follow the sub-object. With the sub-object
  // at height 2.0 and dy 0.5 it plays at 2.5.
  if (s) launch_at(name, {s->pos.x, s->pos.y + dy, s->pos.z});
}

void bgnd_launch_fx_at_active_sobj_pos_with_offset(const char* name, f32 dx, f32 dy, f32 dz) {
  const rvsobj* s = bgnd_active_sobj();
  if (!s || !name) return;
  reset_effect(name);
  // This lookup goes by name alone, without the arena-owner filter that launch_at uses.
  pfx* p = find_pfx_by_name(name);
  if (!p) return;
  place_carrier(p, {s->pos.x + dx, s->pos.y + dy, s->pos.z + dz});
  resume_effect(name);
}

void bgnd_launch_fx_at_plyr_pos_and_y(const char* name, f32 y) {
  const rvobj* me = get_my_plyr_obj();
  if (!me || !name) return;
  reset_effect(name);
  pfx* p = find_pfx_by_name(name);
  // A new carrier is bound on each call and is not stored as the latest one, so bgnd_set_fx_ang_y
  // does not turn it.
  rvobj* carrier = p ? pfx_bind_to_new_obj(p, BGND_FX_CARRIER_ID) : nullptr;
  if (!carrier) return;
  // The height is absolute; only x and z come from the fighter.
  const RVVECTOR at{me->pos.x, y, me->pos.z};
  obj_set_pos(carrier, &at);
  update_rvobj(carrier);
  resume_effect(name);
}

void bgnd_launch_fx_to_sobj(const char* name, s32 id) {
  rvobj* bg = retrieve_bgnd_obj();
  rvsobj* s = bg ? obj_find_sobj_by_id(bg, u32(id)) : nullptr;
  const fx_handle h = name ? fx_by_owner(name, FX_OWNER_ARENA) : 0;
  pfx* p = h ? pfx_from_handle(h) : nullptr;
  // Both lookups are tested before the restart, so a missing sub-object leaves the effect as it
  // was.
  if (!p || !s) return;
  fx_restart_emit(h);
  // The sub-object stays the background's: the effect follows it without owning it.
  pfx_bind_emitter_to_sobj(p, s, false);
}

void bgnd_launch_fx_at_bid_of_rvobj(const char* name, rvobj* obj, s32 bone) {
  const fx_handle h = name ? fx_by_owner(name, FX_OWNER_ARENA) : 0;
  pfx* p = h ? pfx_from_handle(h) : nullptr;
  if (!p || !obj) return;
  fx_restart_emit(h);
  pfx_bind_emitter_to_obj_bone(p, obj, bone);
  fx_resume_emit(h);
}

void bgnd_launch_fx_at_plyr_bid(const char* name, s32 bone) {
  bgnd_launch_fx_at_bid_of_rvobj(name, get_my_plyr_obj(), bone);
}

fx_handle pfxhandle_bgnd_spawn_at_position(const char* name, f32 x, f32 y, f32 z) {
  pfx* p = nullptr;
  const fx_handle e = spawn_emitter(name, &p);
  if (!e) return 0;
  // Binding by emitter number leaves the effect's other emitters where they are, so one effect can
  // play at several points.
  rvobj* carrier = pfx_bind_emitter_num_to_new_obj(p, BGND_FX_SPAWN_ID, emitter_id_from_handle(e));
  if (!carrier) return 0;
  const RVVECTOR at{x, y, z};
  obj_set_pos(carrier, &at);
  update_rvobj(carrier);
  return e;
}

fx_handle bgnd_pfxhandle_spawn_at_bid(const char* name, rvobj* obj, s32 bone) {
  // Tested before spawning, so no emitter is taken for a missing object.
  if (!obj) return 0;
  pfx* p = nullptr;
  const fx_handle e = spawn_emitter(name, &p);
  if (!e) return 0;
  const s32 n = emitter_id_from_handle(e);
  // BGND_BONE_OBJECT is a special value that binds the emitter to the object itself instead of to
  // a bone.
  if (bone == BGND_BONE_OBJECT)
    pfx_bind_emitter_num_to_obj(p, obj, false, n);
  else
    pfx_bind_emitter_num_to_obj_bone(p, obj, bone, n);
  return e;
}

void bgnd_kill_fx(const char* name) {
  // The reset is not followed by a resume, unlike in launch_at.
  if (const fx_handle h = name ? fx_by_owner(name, FX_OWNER_ARENA) : 0) fx_reset(h);
}

void bgnd_set_fx_z_offset(const char* name, f32 z) {
  const fx_handle h = name ? fx_by_owner(name, FX_OWNER_ARENA) : 0;
  if (pfx* p = h ? pfx_from_handle(h) : nullptr) p->depth_offset = z;
}

void bgnd_set_fx_ang_y(f32 angle) {
  if (rvobj* carrier = latest()) {
    carrier->ang.y = angle;
    // The changed angle is flagged in motion, as every direct write to ang in this code is.
    carrier->motion |= RVOBJ_ANG_CHANGED;
  }
}

void bgnd_set_fx_ang_dir_to_i_vector() {
  const f32* impact = g_game_info.bgnd.collision_info.impact;
  if (rvobj* carrier = latest()) {
    // Only the horizontal components of the impact vector set the heading; component 1 is ignored.
    carrier->ang.y = gxMathArcTanYX(impact[2], impact[0]);
    carrier->motion |= RVOBJ_ANG_CHANGED;
  }
}

rvobj* bgnd_fx_get_binded_obj(fx_handle handle) {
  rvobj* obj = emitter_obj(handle ? pfx_from_handle(handle) : nullptr);
  // More than a lookup: the object found becomes the latest one, so the angle setters act on it
  // from here on.
  if (obj) item_set(&latest_obj_pfx, &obj->hdr);
  return obj;
}

fx_handle bgnd_launch_plyr_blood_fx(s32 types, s32 bone) {
  return SERVICE(bgnd_services, start_blood_particles)(types, bone, get_my_plyr_pdata(),
                                                       get_my_plyr_obj());
}

// ---- Preloaded models ---------------------------------------------------------------------------

rvobj* bgnd_preload_named_model(const char* name, s32 n) {
  // Unlike preload(), this refuses a bad slot without a report.
  if (n < 0 || n >= BGND_PRELOAD_SLOTS || !name) return nullptr;
  const s32 mode = rv_mode_of_play();
  // The ladder row is tested first, so mode 9 on that row still loads from the ladder slot;
  // elsewhere modes 9 and 10 use the board-game slot.
  const sec_slot_handle slot = g_game_info.bgnd.bgnd_row == BGND_ROW_LADDER ? BGND_ART_SLOT_LADDER
                               : mode == 9 || mode == 10 ? BGND_ART_SLOT_BOARD_GAME
                                                         : BGND_ART_SLOT;
  rvobj* obj = load_named_model_from_slot(slot, name, BGND_PRELOAD_OBJECT_ID + n, 0);
  if (!obj) return nullptr;
  const RVVECTOR origin{};
  obj_set_pos(obj, &origin);
  obj->light_flags = 1;
  obj_create_sobjs(obj);
  // Hidden before it joins the foreground list, so the model stays out of sight until
  // bgnd_unhide_preload_obj.
  hide_obj(obj);
  insert_fgnd_rvobj(obj);
  // Also linked to the background object's further_list, when there is one, to tie the model to
  // the arena.
  if (rvobj* bg = retrieve_bgnd_obj()) rv_insert(&obj->hdr, &bg->further_list);
  item_set(&preloaded[n], &obj->hdr);
  return obj;
}

rvobj* zov_bgnd_preload_named_model(const char* section, const char* model, s32 id, s32 translucent,
                                    const RVVECTOR* pos, const RVVECTOR* ang,
                                    const RVVECTOR* scale) {
  rv_file_info* record = section ? find_section_by_name(section) : nullptr;
  // The section has to be in the art slot before the model can be loaded from that slot by name.
  if (!record || !model || !add_art_section(BGND_ART_SLOT, record)) return nullptr;
  rvobj* obj = load_named_model_from_slot(BGND_ART_SLOT, model, id, translucent);
  if (!obj) return nullptr;
  // Position, angle and scale are each optional; a null one leaves what the loader set. The object
  // gets no preload slot, so the caller must keep the returned pointer.
  if (pos) obj_set_pos(obj, pos);
  if (ang) {
    obj->ang = *ang;
    obj->motion |= RVOBJ_ANG_SET;
  }
  if (scale) obj_set_scale(obj, scale);
  insert_fgnd_rvobj(obj);
  update_rvobj(obj);
  return obj;
}

void bgnd_enable_obj_pos_and_ang_setting(rvobj* obj, const RVVECTOR* pos, const RVVECTOR* ang) {
  if (!obj || !pos || !ang) return;
  const RVVECTOR one{1.0f, 1.0f, 1.0f};
  obj_set_pos(obj, pos);
  obj->ang = *ang;
  obj->motion |= RVOBJ_ANG_SET;
  // The scale is forced back to 1 on every axis, whatever it was before.
  obj_set_scale(obj, &one);
  update_rvobj(obj);
}

rvobj* bgnd_get_preload_obj(s32 n) { return preload(n, "bgnd_get_preload_obj"); }

void bgnd_hide_preload_obj(s32 n) {
  if (rvobj* obj = preload(n, "bgnd_hide_preload_obj")) hide_obj(obj);
}

void bgnd_unhide_preload_obj(s32 n) {
  if (rvobj* obj = preload(n, "bgnd_unhide_preload_obj")) unhide_obj(obj);
}

// Scripts pass the array index, so the order of the entries must not change. Type 1 gives
// cos_script, type 6 the last entry, and 7 or a negative type gives null.
const morph_anim* bgnd_preload_morph_script(s32 type) {
  static const morph_anim* const scripts[] = {&linear_slow_script,      &cos_script,
                                              &linear_140_script,       &linear_240_script,
                                              &cos_fast_script,         &morvast_banner_script,
                                              &cloudspire_banner_script};
  return type >= 0 && type < s32(std::size(scripts)) ? scripts[type] : nullptr;
}

void bgnd_start_preload_sobj_morph(s32 n, s32 id, s32 type) {
  rvobj* obj = preload(n, "bgnd_start_preload_sobj_morph");
  // An empty slot and an unknown type both end here without starting a morph.
  if (const morph_anim* anim = obj ? bgnd_preload_morph_script(type) : nullptr)
    obj_start_morph(obj, u32(id), anim, MORPH_MODE_LOOP);
}

void bgnd_start_preload_sobj_uv_scroll(s32 n, s32 id, f32 u1, f32 v1, f32 u2, f32 v2) {
  if (rvobj* obj = preload(n, "bgnd_start_preload_sobj_uv_scroll"))
    start_sobj_uv_scroll(&obj->hdr, id, u1, v1, u2, v2);
}
