// quillon.cpp -- the monitors of the character with forearm blades and a moving jaw: the blades
// slide out and in by the x scale of their bones, the jaw moves by itself now and then, and the
// style change retracts or extends the blades.

#include <cmath>

#include "audio/game/game_sound.h"
#include "combat/styles/styles.h"
#include "fight/loading/loading.h"
#include "fight/monitors/monitors.h"
#include "kernel/math/mtrand2.h"
#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "platform/os.h"
#include "scene/anim/rv_anim.h"

// Runs two processes, each attached to the fighter's object and recorded as a handle in his
// record. The blade process moves two bones' x scale toward targets that the moveset callback and
// the one-blade command set in its data. The jaw process plays tables of small turns, taking a
// requested one before the idle one here. The script commands bound at the end start both
// processes and register the callback.
const jaw_step idle_jaw_movement[] = {
    {-0.03f, 30}, {-0.05f, 15}, {0.05f, 30}, {0.01f, 15}, {0.0f, JAW_RESTORE},
};

namespace {

rvobj* obj_of(const item* it) { return as_rvobj(item_check(it)); }

// Null for a null record or once the monitor's process is gone; callers then leave the blades
// alone.
blades_pdata* blades_of(rvpdata_plyr* record) {
  rvproc* p = record ? reinterpret_cast<rvproc*>(item_check(&record->blade_monitor)) : nullptr;
  return p ? reinterpret_cast<blades_pdata*>(pdata_of_proc(p)) : nullptr;
}

// A rate must point toward its target: with scale 0, target 1 and rate -0.1 the controller's limit
// test would snap the blade out in one tick, and a rate of 0 would never move it.
void set_blades(blades_pdata* d, f32 left, f32 left_rate, f32 right, f32 right_rate) {
  d->target[0] = left;
  d->rate[0] = left_rate;
  d->target[1] = right;
  d->rate[1] = right_rate;
}

void blade_sound() {
  if (!is_load_meter_active()) snd_req(SND_BLADES);
}

void hide_weapon(const item* it) {
  if (rvobj* o = obj_of(it)) o->frame_flags |= RVOBJ_HIDDEN;
}

}  // namespace

void start_quillon_blades_monitor() {
  rvpdata_plyr* record = plyr_pdata;
  rvobj* obj = record ? obj_of(&record->obj) : nullptr;
  if (!obj) return;
  // Both bones are checked before the process exists, because the set-up loop below uses each bone
  // without a null test.
  for (s32 b : {BLADE_BONE_LEFT, BLADE_BONE_RIGHT})
    if (!obj_bone(obj, b)) {
      OSReport("duelforge: the fighter's object has no blade bone %d; no blade monitor\n", b);
      return;
    }
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_nostack(
      PID_BLADES, PRIORITY_BLADES, p_quillon_blades_controller, sizeof(blades_pdata), &data);
  if (!p || !data) return;
  auto* d = reinterpret_cast<blades_pdata*>(data);
  item_set(&d->obj, as_rvhdr(obj));
  for (s32 i = 0; i < 2; ++i) {
    rvbone* bone = obj_bone(obj, i == 0 ? BLADE_BONE_LEFT : BLADE_BONE_RIGHT);
    bone->flags2 |= RVBONE2_SCALED;
    bone->scale = {0.0f, 1.0f, 1.0f};
  }
  set_blades(d, 0.0f, 0.0f, 0.0f, 0.0f);
  if (moveset* style = record->active_moveset)
    if (style->script) rv_insert_no_own(&p->hdr, &style->script->bound_list);
  rv_insert(&p->hdr, &obj->attachments);
  // blades_of finds the monitor through this handle; without it no style change could move the
  // blades.
  item_set(&record->blade_monitor, &p->hdr);
}

f32 p_quillon_blades_controller() {
  auto* d = reinterpret_cast<blades_pdata*>(apdata);
  rvobj* obj = d ? obj_of(&d->obj) : nullptr;
  if (!obj) return -1.0f;
  for (s32 i = 0; i < 2; ++i) {
    rvbone* bone = obj_bone(obj, i == 0 ? BLADE_BONE_LEFT : BLADE_BONE_RIGHT);
    if (!bone || bone->scale.x == d->target[i]) continue;
    bone->scale.x += d->rate[i];
    if ((d->rate[i] > 0.0f && bone->scale.x > d->target[i]) ||
        (d->rate[i] < 0.0f && bone->scale.x < d->target[i])) {
      // Landing exactly on the target makes the equality test above skip the blade from the next
      // tick on. From 0 at 0.1 a tick, a blade is fully out after about ten ticks.
      bone->scale.x = d->target[i];
      if (d->target[i] != 0.0f) d->blade_out = 1;
    }
  }
  return 1.0f;
}

void show_quillon_one_blade_only(rvpdata_plyr* record, s32 which) {
  blades_pdata* d = blades_of(record);
  if (!d) return;
  if (which == 0)
    set_blades(d, 1.0f, BLADE_RATE, 0.0f, -BLADE_RATE);
  else
    set_blades(d, 0.0f, -BLADE_RATE, 1.0f, BLADE_RATE);
  blade_sound();
}

void register_quillon_cb_functions() {
  if (plyr_pdata) plyr_pdata->moveset_callback = quillon_advance_active_moveset;
}

void quillon_advance_active_moveset(rvpdata_plyr* record, void* weapon_record) {
  if (!record) return;
  auto* entered = static_cast<item*>(weapon_record);
  if (entered) {
    // Hidden whatever the style: with a live monitor the third style returns early and has the
    // blades instead, while the others reach plyr_weapon_show at the end.
    hide_weapon(&entered[0]);
    hide_weapon(&entered[1]);
  }
  if (blades_pdata* d = blades_of(record)) {
    set_blades(d, 0.0f, -BLADE_RATE, 0.0f, -BLADE_RATE);
    auto* current = static_cast<item*>(record->weapon_record);
    rvobj* a = current ? obj_of(&current[2]) : nullptr;
    rvobj* b = current ? obj_of(&current[3]) : nullptr;
    if (a && b) {
      for (rvobj* o : {a, b}) {
        o->behaviour |= RVOBJ_TIGHTROPE | RVOBJ_GROUNDED;
        o->behaviour &= u8(~RVOBJ_PULL_DOWN);
        o->gravity = 0.0f;
      }
      d->blade_out = 0;
    }
    moveset* third = record->styles[2];
    if (third && entered == third->weapons) {
      // Replaces the retracting targets set above within the same call, so blades already out stay
      // out.
      set_blades(d, 1.0f, BLADE_RATE, 1.0f, BLADE_RATE);
      blade_sound();
      return;
    }
  }
  if (entered) SERVICE(styles_services, plyr_weapon_show)(1, entered, record);
}

// ---- The jaw -----------------------------------------------------------------------------------

void start_quillon_jaw_monitor() {
  rvpdata_plyr* record = plyr_pdata;
  rvobj* obj = record ? obj_of(&record->obj) : nullptr;
  destroy_rvprocs_pid(PID_JAW);
  if (!obj) return;
  rvbone* jaw = get_bone_with_tag(obj, JAW_BONE_TAG);
  if (!jaw) {
    OSReport("duelforge: the fighter's object has no jaw bone; no jaw monitor\n");
    return;
  }
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_bigstack(PID_JAW, PRIORITY_JAW, p_quillon_jaw_controller,
                                              sizeof(jaw_pdata), &data);
  if (!p || !data) return;
  auto* d = reinterpret_cast<jaw_pdata*>(data);
  item_set(&d->obj, as_rvhdr(obj));
  d->anim = item{};
  if (rvhdr* anim = item_check(&record->anim_proc))
    if (rvhdr* state = pdata_of_proc(reinterpret_cast<rvproc*>(anim))) item_set(&d->anim, state);
  d->jaw_index = jaw->index;
  d->request = nullptr;
  d->table = nullptr;
  rv_insert(&p->hdr, &obj->attachments);
  item_set(&record->jaw_monitor, &p->hdr);
}

void jaw_monitor_tick(jaw_pdata* d, rvbone* jaw) {
  if (!d->table) {
    if (!d->request) {
      if (randu0(1000) < 10) d->table = idle_jaw_movement;
    } else {
      d->table = d->request;
      d->request = nullptr;
    }
    if (d->table) {
      d->step = 0;
      d->ticks_left = d->table[0].ticks;
      // The idle table's turns apply 29, 14, 29 and 14 times, since a row's last tick only moves
      // on; their sum is 0.02, not 0, so the end row needs this saved rotation to undo the drift.
      d->saved = jaw->local_rot;
    }
  } else if (--d->ticks_left <= 0) {
    // Only the row after the current one is tested for the end, so a table needs a real first row
    // and a negative last one.
    const jaw_step& next = d->table[d->step + 1];
    if (next.ticks < 0) {
      if (next.ticks == JAW_RESTORE) jaw->local_rot = d->saved;
      d->table = nullptr;
    } else {
      ++d->step;
      d->ticks_left = next.ticks;
    }
  } else {
    RVMATRIX m;
    quat_to_mat(&m, &jaw->local_rot);
    // Only the at axis is tilted, so the matrix is no longer quite orthogonal; hence the
    // quaternion is brought back to unit length below, and a non-finite result leaves the last
    // rotation in place.
    m.at.y += d->table[d->step].change;
    normalize_v3(&m.at);
    RVQUAT q;
    mat_to_quat(&q, &m);
    if (std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w)) {
      const f32 len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
      if (len > 0.0f) jaw->local_rot = {q.x / len, q.y / len, q.z / len, q.w / len};
    }
  }
}

f32 p_quillon_jaw_controller() {
  auto* d = reinterpret_cast<jaw_pdata*>(apdata);
  if (!d) return -1.0f;
  for (;;) {
    rvobj* obj = obj_of(&d->obj);
    rvbone* jaw = obj ? obj_bone(obj, d->jaw_index) : nullptr;
    // The bone is looked up afresh by index each tick, so the process ends by itself once the
    // object is gone.
    if (!jaw) return -1.0f;
    jaw_monitor_tick(d, jaw);
    if (auto* state = as_rvpdata_anim(item_check(&d->anim))) {
      state->cur.flags |= ANIM_NO_FACE;
      state->prev.flags |= ANIM_NO_FACE;
    }
    rvproc_sleep(1.0f);
  }
}

void monitors_bind_commands() {
  script_command_bind(773, "_start_quillon_jaw_monitor", start_quillon_jaw_monitor);
  script_command_bind(774, "_start_quillon_blades_monitor", start_quillon_blades_monitor);
  script_command_bind(775, "_register_quillon_cb_functions", register_quillon_cb_functions);
  script_command_bind(1487, "_show_quillon_one_blade_only",
                      [] { show_quillon_one_blade_only(addr_arg<rvpdata_plyr>(1), int_arg(2)); });
}
