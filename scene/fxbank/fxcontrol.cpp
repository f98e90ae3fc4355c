// fxcontrol.cpp -- effect control by handle, name and effect object, system values, the launch
// routines and the effect-update process that runs every active effect of every bank.

#include <cstring>

#include "kernel/proc/rv_services.h"
#include "scene/fxbank/pfxbank_local.h"

namespace {

// An effect and, for emitter forms, the emitter a handle names.
struct fx_target {
  fx_info info;
  pfx_emitter_rec* emitter;  // null when the handle names an emitter the effect does not have
};

// An effect handle stands for emitter 0. True means that the effect was found; the emitter may
// still be null and needs its own test.
bool resolve_target(fx_handle handle, fx_target* t) {
  const u32 kind = fx_handle_kind(handle);
  if (kind != FX_KIND_EFFECT && kind != FX_KIND_EMITTER) return false;
  resolve_pfx_handle(as_effect_handle(handle), &t->info);
  if (!t->info.effect) return false;
  const s32 n = kind == FX_KIND_EMITTER ? emitter_id_from_handle(handle) : 0;
  t->emitter = pfx_get_emitter(&t->info.effect->effect, n);
  return true;
}

// Takes effect handles only; an emitter handle gives null, so the setters built on this ignore it.
pfx* effect_of(fx_handle handle) {
  fx_info info;
  resolve_pfx_handle(handle, &info);
  return info.effect;
}

// The emitter a handle names, or null.
pfx_emitter_rec* emitter_of(fx_handle handle, pfx** p = nullptr) {
  fx_target t;
  if (!resolve_target(handle, &t)) return nullptr;
  // Written as soon as the effect resolves, even if the emitter returned is null.
  if (p) *p = t.info.effect;
  return t.emitter;
}

void set_active(pfx* p, bool on) {
  if (on)
    p->flags |= PFX_OBJ_ACTIVE;
  else
    p->flags &= ~PFX_OBJ_ACTIVE;
}

// No particles, no time: the parametric slots cleared, or every behaviour emptied.
void empty_effect(pfx_effect& e) {
  if (e.parametric) {
    std::memset(pfx_parametric_slots(e.parametric), 0,
                size_t(e.parametric->slot_count) * sizeof(pfx_parametric_slot));
  } else {
    for (s32 i = 0; i < e.behavior_count; i++) pfx_behavior(&e, i)->count = 0;
  }
  e.live_particles = 0;
  e.time = 0;
}

// Starts again from cycle 0, unlike resuming, which only clears the stopped flag and keeps the
// cycle count.
void restart_cycle(pfx_emitter_rec* e) {
  e->flags &= ~PFX_EMITTER_STOPPED;
  e->cycle_number = 0;
  pfx_emitter_restart_cycle(e);
}

// An effect-level field of the handle's effect, for a value of `bytes` bytes.
void* effect_field(fx_handle handle, pfx_field_id field, u32 bytes) {
  // Only fields numbered 0x2xx belong to the effect as a whole; others give null and the caller
  // does nothing.
  if ((field & 0xF00) != 0x200) return nullptr;
  // 0x204 is the record's one float; a vector there would run into the table pointers.
  if (bytes > sizeof(f32) && field == PFX_EFFECT_FLOAT) return nullptr;
  pfx* p = effect_of(handle);
  return p ? pfx_get_field(&p->effect, 0, field) : nullptr;
}

// True once no particle is alive and each emitter is exhausted or unused. An effect without
// emitters is spent as soon as its particles are gone.
bool spent(pfx_effect& e) {
  if (e.live_particles) return false;
  for (s32 i = 0; i < e.emitter_count; i++) {
    const pfx_emitter_rec* em = pfx_get_emitter(&e, i);
    if (!pfx_emitter_exhausted(em) && !pfx_emitter_unused(em)) return false;
  }
  return true;
}

// Moves and updates the object before emission resumes, so that the first particles start from the
// new position and not the old one.
rvobj* launch(fx_handle handle, rvobj* obj, f32 x, f32 y, f32 z) {
  const RVVECTOR at = {x, y, z};
  obj_set_pos(obj, &at);
  update_rvobj(obj);
  fx_resume_emit(handle);
  return obj;
}

}  // namespace

// ---- By handle ----------------------------------------------------------------------------------

void fx_hide(fx_handle handle, s32 on) {
  if (pfx* p = effect_of(handle)) hide_pfx(p, on != 0);
}

void fx_set(fx_handle handle, pfx_field_id field, f32 value) {
  if (void* f = effect_field(handle, field, sizeof value)) std::memcpy(f, &value, sizeof value);
}

// Leaves the output untouched when the handle or field does not resolve, so the caller should give
// it a value beforehand.
void fx_get_v3(fx_handle handle, pfx_field_id field, RVVECTOR* out) {
  if (const void* f = effect_field(handle, field, 0)) std::memcpy(out, f, sizeof *out);
}

void fx_set_param_v3(fx_handle handle, pfx_field_id field, f32 x, f32 y, f32 z) {
  const RVVECTOR v = {x, y, z};
  // The position belongs to an emitter, so it is handled apart from the effect-level fields and
  // also works with an emitter handle.
  if (field == PFX_EMITTER_POSITION) {
    if (pfx_emitter_rec* e = emitter_of(handle)) e->position = v;
    return;
  }
  if (void* f = effect_field(handle, field, sizeof v)) std::memcpy(f, &v, sizeof v);
}

void fx_disable_ztest(fx_handle handle, s32 on) {
  pfx* p = effect_of(handle);
  if (!p) return;
  if (on)
    p->effect.render_options |= PFX_RO_NO_ZTEST;
  else
    p->effect.render_options &= ~PFX_RO_NO_ZTEST;
}

void fx_set_render_priority(fx_handle handle, s32 priority) {
  if (pfx* p = effect_of(handle)) p->render_priority = priority;
}

// Stores the target without checking it. bank_run_fx resolves it on each use, so a target that has
// since been destroyed is passed over; 0 ends the transfer.
void fx_transfer(fx_handle handle, fx_handle target) {
  fx_info info;
  resolve_pfx_handle(handle, &info);
  if (info.effect) info.bank->transfers.get()[info.index] = target;
}

void fx_reset_emit(fx_handle handle) {
  if (pfx_emitter_rec* e = emitter_of(handle)) pfx_emitter_reset(e);
}

// Resets only the emitter that the handle names but clears the particles of the whole effect. The
// active flag stays as it was.
void fx_reset(fx_handle handle) {
  pfx* p = nullptr;
  pfx_emitter_rec* e = emitter_of(handle, &p);
  if (!e) return;
  pfx_emitter_reset(e);
  empty_effect(p->effect);
}

void fx_restart_emit(fx_handle handle) {
  pfx* p = nullptr;
  if (pfx_emitter_rec* e = emitter_of(handle, &p)) {
    set_active(p, true);
    restart_cycle(e);
  }
}

// The effect stays active, so bank_run_fx goes on running it and the particles already alive.
void fx_pause_emit(fx_handle handle) {
  if (pfx_emitter_rec* e = emitter_of(handle)) e->flags |= PFX_EMITTER_STOPPED;
}

// Also sets the active flag, because bank_run_fx clears it once an effect is spent and would
// otherwise skip this one.
void fx_resume_emit(fx_handle handle) {
  pfx* p = nullptr;
  if (pfx_emitter_rec* e = emitter_of(handle, &p)) {
    e->flags &= ~PFX_EMITTER_STOPPED;
    set_active(p, true);
  }
}

void fx_bind_emitter_to_obj_bone(fx_handle handle, rvobj* obj, s32 bone) {
  fx_target t;
  if (!obj || !resolve_target(handle, &t)) return;
  // Worked out again because the target keeps the emitter's record, while the binding call wants
  // its number.
  const s32 n = fx_handle_kind(handle) == FX_KIND_EMITTER ? emitter_id_from_handle(handle) : 0;
  pfx_bind_emitter_num_to_obj_bone(t.info.effect, obj, bone, n);
}

void fx_bind_render_to_sobj(fx_handle handle, rvsobj* sobj) {
  fx_target t;
  if (resolve_target(handle, &t)) pfx_bind_render_to_sobj(t.info.effect, sobj, false);
}

void fx_bind_render_to_obj_bone(fx_handle handle, rvobj* obj, s32 bone) {
  fx_target t;
  if (obj && resolve_target(handle, &t)) pfx_bind_render_to_obj_bone(t.info.effect, obj, bone);
}

// ---- By name and by effect object ---------------------------------------------------------------

void reset_effect_ppfx(pfx* p) {
  if (!p) return;
  set_active(p, false);
  for (s32 i = 0; i < p->effect.emitter_count; i++)
    pfx_emitter_reset(pfx_get_emitter(&p->effect, i));
  empty_effect(p->effect);
}

// Restarts emitter 0 only; the other emitters keep their state.
void restart_effect_ppfx(pfx* p) {
  if (!p) return;
  set_active(p, true);
  if (pfx_emitter_rec* e = pfx_get_emitter(&p->effect, 0)) restart_cycle(e);
}

// A name that is not found gives null, which the effect-object form ignores.
void reset_effect(const char* name) { reset_effect_ppfx(find_pfx_by_name(name)); }
void restart_effect(const char* name) { restart_effect_ppfx(find_pfx_by_name(name)); }

void resume_effect(const char* name) {
  pfx* p = find_pfx_by_name(name);
  if (!p) return;
  set_active(p, true);
  if (pfx_emitter_rec* e = pfx_get_emitter(&p->effect, 0)) e->flags &= ~PFX_EMITTER_STOPPED;
}

void fxsys_set(pfx_field_id field, f32 value) { pfxsystem_set_global(field, value); }

void fxsys_set_v3(pfx_field_id field, f32 x, f32 y, f32 z) {
  if ((field & 0xF00) != 0x500) return;
  // Only the vector field holds three floats; a float field takes the first.
  if (field != PFX_SYSTEM_VECTOR) {
    pfxsystem_set_global(field, x);
    return;
  }
  pfxsystem_globals.vector = {x, y, z};
}

// ---- Launching ----------------------------------------------------------------------------------

rvobj* fx_emitter0_obj(fx_handle handle) {
  pfx* p = pfx_from_emitter(handle);
  rvhdr* bound = p ? pfx_get_emitter_obj(p, 0) : nullptr;
  // An emitter can be bound to something other than an rvobj, so the vtable is compared before the
  // cast.
  return bound && bound->vtbl.get() == &vtbl_rvobj ? as_rvobj(bound) : nullptr;
}

// Clears the effect, then reuses the object bound to emitter 0 and makes a new one only if there
// is none. A second launch therefore moves the effect and drops the particles of the first.
rvobj* launch_fx_at_pos_with_obj(fx_handle handle, f32 x, f32 y, f32 z) {
  fx_reset(handle);
  pfx* p = pfx_from_emitter(handle);
  if (!p) return nullptr;
  rvobj* obj = fx_emitter0_obj(handle);
  if (!obj) obj = pfx_bind_to_new_obj(p, FX_LAUNCH_OBJ_ID);
  return obj ? launch(handle, obj, x, y, z) : nullptr;
}

// Resets just the named emitter and binds it to a new object on each call, so particles from
// launches on other emitters live on. Pairs with fx_next_emitter, which supplies a free emitter's
// handle.
rvobj* rv_chess_launch_fx_at_pos_with_obj_emit_based(fx_handle emitter, f32 x, f32 y, f32 z) {
  if (!emitter) return nullptr;
  fx_reset_emit(emitter);
  pfx* p = pfx_from_emitter(emitter);
  if (!p) return nullptr;
  const s32 n = fx_handle_kind(emitter) == FX_KIND_EMITTER ? emitter_id_from_handle(emitter) : 0;
  rvobj* obj = pfx_bind_emitter_num_to_new_obj(p, FX_LAUNCH_OBJ_ID, n);
  return obj ? launch(emitter, obj, x, y, z) : nullptr;
}

// ---- The effect-update process ------------------------------------------------------------------

f32 p_update_effects() {
  // Banks run in slot order, and that order decides whether a transfer target in another bank
  // still runs in the same pass.
  for (const item& slot : banks)
    if (rvhdr* bank = item_check(&slot)) bank_run_fx(reinterpret_cast<effectbank*>(bank));
  return 1.0f;
}

void bank_run_fx(effectbank* bank) {
  // Read once, so that all effects of the bank advance by the same step.
  const f32 dt = rv_game_speed();
  for (s32 j = 0; j < bank->count; j++) {
    pfx* p = effect_at(bank, j);
    if (!p || !(p->flags & PFX_OBJ_ACTIVE)) continue;
    pfx_effect& e = p->effect;
    if (e.parametric) {
      // Time advances even when pfx_frame_begin returns non-zero; the frame then spawns nothing
      // and shows no live particles.
      e.time += dt;
      if (pfx_frame_begin(&e) == 0) {
        pfx_parametric_spawn(&e, dt);
        pfx_parametric_update(&e);
      } else {
        e.live_particles = 0;
      }
      pfx_frame_end(&e);
    } else {
      pfx_run(&e, dt);
      // Hands this effect's output to its target and wakes the target. Within a bank, effect 2
      // feeding effect 5 is seen in the same pass, while effect 5 feeding effect 2 waits for the
      // next one.
      if (fx_handle to = bank->transfers.get()[j]) {
        if (pfx* target = effect_of(to)) {
          pfxvm_create_transfer(&target->effect, &e);
          set_active(target, true);
        }
      }
    }
    // A spent effect is only put to sleep: it stays registered, its handle still resolves, and a
    // restart or resume can wake it.
    if (spent(e)) set_active(p, false);
    pfxmetrics_event(e.metrics, PFX_METRICS_FRAME_END);
  }
}
