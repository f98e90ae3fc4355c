// rope.cpp -- ropes: a preloaded model whose three tagged bones hang as point masses on springs
// under gravity, simulated every tick by the rope process and written back into the bones; the
// lower end can be pinned to a bone of another preloaded model, and a rope can be lengthened or
// shortened.

#include <cmath>

#include "arenas/bgnd/bgnd.h"
#include "arenas/debris/debris_local.h"
#include "kernel/math/gxmath.h"
#include "kernel/proc/rv_pdata.h"
#include "renderkit/rwcore.h"
#include "scene/obj/rv_obj.h"

const rope_info_row g_rope_info[n_rope_info] = {
    {0x2001, ROPE_ANCHOR, 0.0f, 0.0f, 0.0f, 0.0f},
    {0x2002, ROPE_FREE, 0.2f, 0.05f, 0.1f, 0.95f},
    {0x2003, ROPE_FREE, 0.2f, 0.05f, 0.1f, 0.95f},
};
// Repeats the tags of g_rope_info with a closing zero. Keep the two lists in step: this one goes
// to build_bones_tbl, and rope_controller_init then looks the bones up by the tags in the other.
const s32 rope_bones[n_rope_info + 1] = {0x2001, 0x2002, 0x2003, 0};

namespace {

// The stored item is checked on every call instead of a pointer being kept, so callers must handle
// null when no rope process exists.
rvproc* rope_proc() { return reinterpret_cast<rvproc*>(item_check(&rope_proc_item)); }

// World = local x the object's matrix.
void compose_world(rvbone* b, const RVMATRIX* objm) {
  const RVMATRIX* local = b->local.get();
  if (!local || !objm) return;
  RVMATRIX w;
  mat_x_mat(&w, local, objm);
  p3_x_mat(&w.pos, &local->pos, objm);
  w.flags = local->flags & objm->flags;
  w.pad1 = w.pad2 = w.pad3 = 0;
  b->world = w;
}

void refresh_world(rvbone* b, const rvobj* obj) {
  if (b->flags & RVBONE_CALC_WORLD) compose_world(b, obj->matrix.get());
}

rvobj* preload(s32 slot, const char* op) {
  if (slot < 0 || slot >= BGND_PRELOAD_SLOTS) {
    DEBUG_REPORT_ONCE("%s: slot %d outside 0 to %d\n", op, slot, BGND_PRELOAD_SLOTS - 1);
    return nullptr;
  }
  return bgnd_get_preload_obj(slot);
}

bool normalise(RVVECTOR* v) {
  const f32 len = std::sqrt(v3_dot_v3(v, v));
  // Written as a negated comparison so that a NaN length is refused along with zero; v is then
  // left unscaled.
  if (!(len > 0.0f)) return false;
  scale_v3(v, v, 1.0f / len);
  return true;
}

// Turns the bone's up axis (the second row of its local matrix) onto the direction d.
void point_up_along(rvbone* b, RVVECTOR d) {
  RVMATRIX* local = b->local.get();
  RVVECTOR up = local->up;
  // A zero-length direction or up axis defines no rotation, so the bone keeps its present
  // orientation.
  if (!normalise(&d) || !normalise(&up)) return;
  RVQUAT q;
  gxVectV3V3ToQuat(&q, &up, &d);
  RVMATRIX rot, turned;
  quat_to_mat(&rot, &q);
  mat_x_mat(&turned, local, &rot);
  // Only the axes are copied back, because pos belongs to the motion and pinning passes. The turn
  // builds on last tick's axes rather than on a rest pose.
  local->right = turned.right;
  local->up = turned.up;
  local->at = turned.at;
}

}  // namespace

void start_rope_proc() {
  if (rope_proc()) return;
  rvproc* proc =
      create_rvproc(ROPE_PRIORITY, get_rvproc_nostack(nullptr), PID_ROPE, p_rope, nullptr);
  if (!proc) return;
  item_set(&rope_proc_item, as_rvhdr(proc));
  if (rvobj* bg = debris_bgnd_obj()) rv_insert(as_rvhdr(proc), &bg->further_list);
}

rope_record* bgnd_find_rope(s32 slot) {
  rvproc* proc = rope_proc();
  rvobj* model = preload(slot, "bgnd_find_rope");
  if (!proc || !model) return nullptr;
  for (rvptr* n = first_rvptr(&proc->data_list); n; n = next_rvptr(n)) {
    auto* r = reinterpret_cast<rope_record*>(n->target.get());
    if (r->obj.get() == model) return r;
  }
  return nullptr;
}

void bgnd_preload_obj_attach_rope(s32 slot) {
  rvproc* proc = rope_proc();
  rvobj* model = preload(slot, "bgnd_preload_obj_attach_rope");
  if (!proc || !model) return;
  rvhdr* h = get_rvpdata_generic(sizeof(rope_record));
  if (!h) return;
  // Needed before rope_controller_init, which stops at the first missing bone: the segments it
  // never reaches must hold null bones for the update to skip them.
  zero_pdata_payload(sizeof(rope_record), h);
  if (!rv_append(h, &proc->data_list)) {
    destroy_rvpdata_generic(h);
    return;
  }
  rope_controller_init(reinterpret_cast<rope_record*>(h), model);
}

void bgnd_attach_rope_to_bgnd_obj(s32 rope_slot, s32 target_slot, s32 bone) {
  rope_record* r = bgnd_find_rope(rope_slot);
  rvobj* target = preload(target_slot, "bgnd_attach_rope_to_bgnd_obj");
  if (!r || !target || r->count < 1) return;
  // Only the last segment is ever pinned. The bone index is not checked here; the update looks it
  // up on each tick.
  r->seg[r->count - 1].mode = ROPE_PINNED;
  r->attach_obj = target;
  r->attach_bone = bone;
}

void bgnd_detach_rope(s32 slot) {
  rope_record* r = bgnd_find_rope(slot);
  if (!r || r->count < 1) return;
  // Pinning held the velocity at zero, so the freed end starts from rest at its last offset.
  r->seg[r->count - 1].mode = ROPE_FREE;
  r->attach_obj = nullptr;
  r->attach_bone = 0;
}

void bgnd_rope_adjust_length(s32 slot, s32 mode, f32 length) {
  rope_record* r = bgnd_find_rope(slot);
  if (!r) return;
  // The scaling is relative and accumulates over calls. A length of 10 gives e = 7, so each rest
  // length is multiplied by 0.7, and a second such call brings it to 0.49. In mode 1 the spring is
  // multiplied by 10/7, which keeps rest_length times spring constant.
  const f32 e = 0.7f * length;
  for (s32 i = 0; i < r->count; ++i) {
    r->seg[i].rest_length *= e / 10.0f;
    if (mode == 1 && e > 0.0f) r->seg[i].spring *= 10.0f / e;
  }
}

void rope_controller_init(rope_record* r, rvobj* obj) {
  r->obj = obj;
  r->attach_obj = nullptr;
  r->attach_bone = 0;
  build_bones_tbl(obj, rope_bones);
  update_bone_hierarchy(obj);
  r->count = n_rope_info;
  r->stretch_damping = ROPE_STRETCH_DAMPING;
  const RVMATRIX* objm = obj->matrix.get();
  for (s32 i = 0; i < n_rope_info; ++i) {
    rope_segment& s = r->seg[i];
    s.vel = s.offset = s.force = {};
    s.rest_length = 1.0f;
    rvbone* b = get_bone_with_tag(obj, g_rope_info[i].tag);
    if (!b) break;
    s.bone = b;
    b->flags |= RVBONE_CALC_WORLD;
    compose_world(b, objm);
    if (rvbone* parent = b->parent.get()) {
      parent->flags |= RVBONE_CALC_WORLD;
      compose_world(parent, objm);
      v3_sub_v3(&s.offset, &b->world.pos, &parent->world.pos);
      // The model's pose at attach time sets the natural length; a bone without a parent keeps the
      // 1.0 set above.
      s.rest_length = std::sqrt(v3_dot_v3(&s.offset, &s.offset));
    }
    s.gravity_factor = ROPE_GRAVITY_FACTOR;
    s.mode = g_rope_info[i].mode;
    s.slack = g_rope_info[i].slack;
    s.spring = g_rope_info[i].spring;
    s.mass = g_rope_info[i].mass;
    s.damping = g_rope_info[i].damping;
    s.tag = g_rope_info[i].tag;
  }
}

// Works in three passes whose order matters: motion uses the spring forces left by the previous
// tick, pinning then overrides the end's position, and the last pass derives new forces and
// orientations from the final offsets.
void rope_controller_update(rope_record* r) {
  rvobj* obj = r->obj.get();
  if (!obj || !obj->hdr.instance || !obj->matrix) return;
  const RVMATRIX* objm = obj->matrix.get();
  RVMATRIX inverse;
  RwMatrixInvert(rw_matrix(&inverse), rw_matrix(objm));
  const s32 count = r->count < ROPE_SEGMENTS_MAX ? r->count : ROPE_SEGMENTS_MAX;

  // Motion.
  for (s32 i = 0; i < count; ++i) {
    rope_segment& s = r->seg[i];
    rvbone* b = s.bone.get();
    if (!b) continue;
    if (s.mode == ROPE_ANCHOR) {
      refresh_world(b, obj);
      continue;
    }
    rvbone* parent = b->parent.get();
    if (!parent) continue;
    if (s.mode == ROPE_FREE) {
      RVVECTOR f = {0.0f, -s.mass * s.gravity_factor, 0.0f};
      v3_add_v3(&f, &f, &s.force);
      // The next segment's spring pulls that segment towards this one, so its force is subtracted
      // here as the equal and opposite reaction.
      if (i + 1 < count && r->seg[i + 1].bone) v3_sub_v3(&f, &f, &r->seg[i + 1].force);
      RVVECTOR dv = {};
      if (s.mass > 0.0f) scale_v3(&dv, &f, (game_speed / 60.0f) / s.mass);
      // The offset moves by the old velocity before dv is added, so this tick's acceleration first
      // shows in the position on the next tick. Velocity is in units per tick; only dv is scaled
      // by game_speed.
      v3_add_v3(&s.offset, &s.offset, &s.vel);
      v3_add_v3(&s.vel, &s.vel, &dv);
      const f32 len = std::sqrt(v3_dot_v3(&s.offset, &s.offset));
      const f32 limit = s.rest_length + s.slack;
      // A negative slack switches the limit off. With rest length 1, slack 0.2, stretch_damping
      // 0.9 and len 1.5, the limit is 1.2 and the excess 0.3, so kept is 1.23.
      if (s.slack >= 0.0f && len > limit) {
        // Pulled back to the limit, keeping a small share of the excess.
        const f32 kept = limit + (1.0f - r->stretch_damping) * (len - limit);
        RVVECTOR n;
        scale_v3(&n, &s.offset, 1.0f / len);
        scale_v3(&s.offset, &n, kept);
        const f32 along = v3_dot_v3(&n, &s.vel);
        // Removes the velocity along the rope, inward as well as outward, and leaves the sideways
        // swing.
        v3_x_v_add_v3(&s.vel, &n, -along);
      }
      scale_v3(&s.vel, &s.vel, s.damping);
    }
    // Local positions share the model's space rather than being relative to the parent, hence the
    // addition. A parent that is an earlier segment has already moved this tick. A pinned segment
    // comes through here too, with its stored offset, and so still follows its parent if the
    // target has gone.
    v3_add_v3(&b->local.get()->pos, &parent->local.get()->pos, &s.offset);
  }

  // Pinning.
  rvobj* attach = r->attach_obj.get();
  for (s32 i = 0; i < count; ++i) {
    rope_segment& s = r->seg[i];
    rvbone* b = s.bone.get();
    if (!b) continue;
    if (s.mode == ROPE_PINNED && attach && attach->hdr.instance) {
      s.vel = {};
      if (rvbone* ab = obj_bone(attach, r->attach_bone)) {
        RVVECTOR world;
        // A bone without the flag has no maintained world matrix, so its position is worked out
        // from the local one.
        if (ab->flags & RVBONE_CALC_WORLD)
          world = ab->world.pos;
        else
          p3_x_mat(&world, &ab->local.get()->pos, attach->matrix.get());
        RVVECTOR local;
        p3_x_mat(&local, &world, &inverse);
        b->local.get()->pos = local;
        // The offset is re-derived from the pinned position so that the spring pass sees the real
        // stretch and the pull reaches the segment above on the next tick.
        if (rvbone* parent = b->parent.get())
          v3_sub_v3(&s.offset, &local, &parent->local.get()->pos);
      }
    }
    refresh_world(b, obj);
  }

  // Springs and orientation.
  for (s32 i = 0; i < count; ++i) {
    rope_segment& s = r->seg[i];
    rvbone* b = s.bone.get();
    if (!b) continue;
    if (b->parent.get()) {
      const f32 len = std::sqrt(v3_dot_v3(&s.offset, &s.offset));
      // Spring force along the offset: for offset (0, -3, 0), rest length 2 and spring 0.5 the
      // factor is -0.5/3, giving (0, 0.5, 0), a pull back towards the parent. A rope shorter than
      // its rest length pushes outward instead.
      if (len != 0.0f) scale_v3(&s.force, &s.offset, -(len - s.rest_length) * s.spring / len);
    }
    if (i > 0) {
      // The negated offset points from the bone back to its parent.
      point_up_along(b, {-s.offset.x, -s.offset.y, -s.offset.z});
    } else if (s.mode == ROPE_ANCHOR && i + 1 < count && r->seg[i + 1].bone) {
      const RVVECTOR& o0 = s.offset;
      const RVVECTOR& o1 = r->seg[i + 1].offset;
      // Reduces to (o0 - o1) / 2, a blend of the directions of both neighbouring links: o0 = (0,
      // 2, 0) and o1 = (0, -4, 0) give (0, 3, 0). The length is irrelevant, as point_up_along
      // normalises it.
      point_up_along(b, {o0.x - (o0.x + o1.x) / 2.0f, o0.y - (o0.y + o1.y) / 2.0f,
                         o0.z - (o0.z + o1.z) / 2.0f});
    }
    refresh_world(b, obj);
  }
}

f32 p_rope() {
  rvproc* proc = aproc;
  if (!proc) return 1.0f;
  for (rvptr* n = first_rvptr(&proc->data_list); n; n = next_rvptr(n))
    rope_controller_update(reinterpret_cast<rope_record*>(n->target.get()));
  return 1.0f;
}

// Drops only the stored reference; the process and its records are not destroyed here. With it
// cleared, the lookups find no rope and start_rope_proc will create a new process.
void forget_ropes() { item_clear(&rope_proc_item); }
