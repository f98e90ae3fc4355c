// rv_anim.cpp -- animation states: the record and its processes, the hooks, the per-tick
// stepping of weight, blend and frames, and the small state setters.

#include "scene/anim/anim_local.h"

#include <cstring>

#include "kernel/proc/rv_mem.h"

const rv_vtbl vtbl_rvpdata_anim = {not_rvproc, is_rvpdata, not_rvsobj, not_rvmaterial,
                                   vdestroy_rvpdata_anim};

rvpdata_anim* anim_pdata = nullptr;
rvobj* anim_obj = nullptr;
SERVICE_TABLE_DEFINE(rv_anim_services, RV_ANIM_SERVICES, scene_anim);

addr32<anim_script> shared_ani[SHARED_ANI_COUNT];
addr32<anim_script> pz_shared_ani[PZ_SHARED_ANI_COUNT];
addr32<anim_script> bgnd_animations[BGND_ANIMATION_COUNT];

// ---- The record -------------------------------------------------------------------------------

rvpdata_anim* get_rvpdata_anim() {
  auto* s = reinterpret_cast<rvpdata_anim*>(get_rvhdr(&vtbl_rvpdata_anim, sizeof(rvpdata_anim)));
  if (!s) return nullptr;
  // Clearing starts behind the rvhdr, so the header that get_rvhdr returned is kept.
  std::memset(reinterpret_cast<u8*>(s) + sizeof(rvhdr), 0, sizeof *s - sizeof(rvhdr));
  s->blend = 1.0f;
  s->weight = 1.0f;
  s->max_weight = 1.0f;
  s->cur.root_weight = 1.0f;
  s->hand_pose_mix = 1.0f;
  return s;
}

void vdestroy_rvpdata_anim(rvhdr* h) {
  auto* s = reinterpret_cast<rvpdata_anim*>(h);
  // The cursor array is the one block freed along with the record. The animations, bone map and
  // hand poses it points to are left alone.
  free_mem(s->cursors.get());
  s->cursors = nullptr;
  h->instance = 0;
  rvhdr_memfree(h);
}

rvpdata_anim* as_rvpdata_anim(rvhdr* h) {
  return h && h->vtbl.get() == &vtbl_rvpdata_anim ? reinterpret_cast<rvpdata_anim*>(h) : nullptr;
}

// ---- Processes --------------------------------------------------------------------------------

namespace {

// The state is stored through out before the process exists, so on failure out may still hold a
// pointer to a dead state. Callers must test the returned process, not the state.
rvproc* create_anim_proc(s32 pid, s32 priority, rvproc_entry* entry, rvpdata_anim** out,
                         u32 hand_face) {
  rvpdata_anim* s = get_rvpdata_anim();
  *out = s;
  if (!s) return nullptr;
  s->hand_face = hand_face;
  const u32 flags = RVPROC_ASKS_DATA_DEATH;
  rvproc* p = create_rvproc(priority, get_rvproc_tinystack(&flags), pid, entry, as_rvhdr(s));
  if (!p) return nullptr;
  p->wake_hook = pw_anim;
  p->sleep_hook = ps_anim;
  item_set(&s->process, &p->hdr);
  return p;
}

}  // namespace

rvproc* create_rvproc_anim(s32 pid, rvproc_entry* entry, rvpdata_anim** out) {
  return create_anim_proc(pid, PRIORITY_ANIM, entry, out, 0);
}
rvproc* create_rvproc_anim2(s32 pid, rvproc_entry* entry, rvpdata_anim** out) {
  return create_anim_proc(pid, PRIORITY_ANIM2, entry, out, 0);
}
rvproc* create_rvproc_hand_anim(s32 pid, rvproc_entry* entry, rvpdata_anim** holder) {
  return create_anim_proc(pid, PRIORITY_HAND_ANIM, entry, holder, 1);
}
// Gives the same priority and mark as the hand form; the entry function makes the difference.
rvproc* create_rvproc_face_anim(s32 pid, rvproc_entry* entry, rvpdata_anim** holder) {
  return create_anim_proc(pid, PRIORITY_HAND_ANIM, entry, holder, 1);
}

void pw_anim(rvproc* p) {
  anim_pdata = as_rvpdata_anim(pdata_of_proc(p));
  anim_obj = anim_pdata ? anim_live_obj(anim_pdata) : nullptr;
  // Also taken when the process's data is not an animation state, since as_rvpdata_anim then gives
  // null. The globals are cleared before the destroy, so they do not keep pointing at a dying
  // state.
  if (!anim_obj) {
    // The object is gone: the process dies before its turn (the scheduler sees it destroyed).
    ps_anim(p);
    rvhdr_destroy(&p->hdr);
    return;
  }
  SERVICE(rv_anim_services, set_current_fighter)(item_check(&anim_pdata->fighter));
}

void ps_anim(rvproc*) {
  anim_pdata = nullptr;
  anim_obj = nullptr;
  SERVICE(rv_anim_services, set_current_fighter)(nullptr);
}

f32 p_anim_idle() { return 1000.0f; }

// Passed through once when the weight has run out. The rate is zeroed with the weight restored;
// otherwise the old negative rate would start fading the state again as soon as it returned to
// p_animate.
f32 p_anim_reset_weight_idle() {
  anim_pdata->weight = 1.0f;
  anim_pdata->weight_rate = 0.0f;
  jump_sleep(p_anim_idle, 0.0f);
}

f32 p_animate() {
  rvpdata_anim* s = anim_pdata;
  // Stepping is skipped along with posing, so a state already posed by another caller does not
  // advance twice in one tick.
  if (s->last_tick == rv_exec_tick()) return 1.0f;
  if (!anim_step_ramps(s)) jump_sleep(p_anim_reset_weight_idle, 0.0f);
  pose_anim(s, 1);
  return 1.0f;
}

// ---- Stepping ---------------------------------------------------------------------------------

namespace {

// The frame step of a slot: its speeds times the speed factor, never more than a third of its
// animation's frames either way.
template <class Slot>
f32 frame_step(const Slot& slot, f32 speed_factor) {
  if (!slot.anim) return 0.0f;
  // The division drops the remainder: 10 frames give a limit of 3, so a step of 5 becomes 3. With
  // fewer than 3 frames the limit is 0 and the frame stands still.
  const f32 limit = f32(slot.anim->frame_count / 3);
  return anim_clamp(speed_factor * (slot.speed + slot.extra_speed), -limit, limit);
}

}  // namespace

bool anim_step_ramps(rvpdata_anim* s) {
  const f32 k = anim_speed_factor(s);
  s->weight += s->weight_rate * k;
  // Returns before blend and frames are touched, so a state that has faded out keeps its place in
  // the animation. A weight of 0 with a positive rate passes this test and fades in.
  if (s->weight <= 0.0f) {
    s->weight = 0.0f;
    return false;
  }
  if (s->weight > s->max_weight) s->weight = s->max_weight;
  if (s->blend < 1.0f) {
    // With rates adding up to 0.3 and a factor of 1, a blend from 0 goes 0.3, 0.6, 0.9, then 1.2,
    // which is cut to 1 on the fourth tick.
    s->blend += (s->blend_rate + s->blend_rate2) * k;
    // A blend that lands exactly on 1 (rates such as 0.25) is complete too.
    if (s->blend >= 1.0f) {
      s->blend = 1.0f;
      s->blend_rate = s->blend_rate2 = 0.0f;
      s->cur.flags &= ~ANIM_FROM_SNAPSHOT;
    }
  }
  // The blend is tested again because it may just have finished; the animation being left is then
  // no longer stepped.
  if (s->blend < 1.0f) s->prev.frame += frame_step(s->prev, k);
  // Saved before the step, so prev_frame and frame bracket what this tick covered. The new frame
  // may lie outside the playing range, as nothing here wraps it.
  s->cur.prev_frame = s->cur.frame;
  s->cur.frame += frame_step(s->cur, k);
  return true;
}

s32 advance_anim(rvpdata_anim* s) {
  if (!anim_step_ramps(s)) return 1;
  // The whole last frame counts as inside: with a range of 0 to 9, frame 9.5 gives 1 and frame 10
  // gives 0.
  return s->cur.frame >= s->cur.low_frame && s->cur.frame < s->cur.high_frame + 1.0f;
}

// ---- Setters ----------------------------------------------------------------------------------

void set_root_and_obj_movement_weights(rvpdata_anim* s, f32 root_weight, f32 move_weight) {
  if (rvobj* obj = anim_live_obj(s)) {
    // The root bone moves by the change of the kept share and the object by the opposite, so
    // the root's place in the world stays where it was.
    RVVECTOR shift, world;
    // Needs the old root weight, so the new one is stored only at the end. With root_acc x at 10
    // and the weight going from 1 to 0, the shift is -10: the bone moves back 10 and the object
    // forward 10 along its own axis.
    scale_v3(&shift, &s->cur.root_acc, root_weight - s->cur.root_weight);
    rvbone* root = obj_bone(obj, obj->root_bone);
    if (root && root->local) v3_add_v3(&root->local->pos, &root->local->pos, &shift);
    v3_x_mat(&world, &shift, obj->matrix);
    v3_sub_v3(&obj->pos, &obj->pos, &world);
  }
  // The weights are stored even when the object is gone.
  s->cur.root_weight = root_weight;
  s->cur.move_weight = move_weight;
}

void anim_set_hiframe(rvpdata_anim* s, f32 frame) {
  // Does nothing without a current animation. For 30 frames, a request of 40 is cut to 29.
  if (s->cur.anim) s->cur.high_frame = anim_clamp(frame, 1.0f, anim_script_lastframe(s->cur.anim));
}

f32 anim_script_lastframe(const anim_script* anim) {
  return anim ? f32(anim->frame_count) - 1.0f : 0.0f;
}

// Each flag is flipped, not set, so a second call undoes the first. The previous slot is flipped
// too, which keeps a transition in progress consistent. Without a live object, the slot flags
// still change.
void toggle_obj_and_ani_flips(rvpdata_anim* s) {
  if (rvobj* obj = anim_live_obj(s)) obj->frame_flags ^= RVOBJ_FLIPPED;
  s->cur.flags ^= ANIM_MIRROR;
  s->prev.flags ^= ANIM_MIRROR;
}

void reset_ani_data_space() {}

void rv_anim_install() { rv_services.reset_ani_data_space = reset_ani_data_space; }
