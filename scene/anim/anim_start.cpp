// anim_start.cpp -- starting animations: preparing the current slot (cursors, phase), setting
// and transitioning with the pose snapshot and the root-heading transfer, and the hand and face
// poses that pose channels choose and their processes play.

#include "scene/anim/anim_local.h"

#include <cstring>

#include "kernel/proc/rv_mem.h"

// ---- Preparing the current slot ---------------------------------------------------------------

bool anim_prepare_current(rvpdata_anim* s, anim_script* a, u32 flags, f32 frame) {
  const u32 count = a->channel_count;
  if (s->cursor_capacity < count) {
    auto* grown = static_cast<addr32<const u8>*>(get_mem(2 * count * sizeof(addr32<const u8>)));
    if (!grown) return false;
    std::memset(static_cast<void*>(grown), 0, 2 * count * sizeof *grown);
    if (s->cursors)
      std::memcpy(static_cast<void*>(grown + count), s->cursors.get(),
                  s->cursor_capacity * sizeof *grown);
    free_mem(s->cursors.get());
    s->cursors = grown;
    s->cursor_capacity = count;
  } else if (s->cursor_capacity > 0) {
    std::memcpy(static_cast<void*>(s->cursors.get() + s->cursor_capacity), s->cursors.get(),
                s->cursor_capacity * sizeof(addr32<const u8>));
  }
  s->cur.anim = a;
  s->cur.flags = flags | (anim_is_frame_layout(a) ? ANIM_FRAME_LAYOUT : 0);
  s->cur.frame = s->cur.prev_frame = frame;
  s->cur.low_frame = 0.0f;
  s->cur.high_frame = anim_script_lastframe(a);
  if (!anim_is_frame_layout(a)) {
    const anim_channel_keyed* ch = anim_keyed_channels(a);
    for (u32 i = 0; i < count; ++i) s->cursors.get()[i] = anim_bytes(a) + ch[i].key_offset;
  }
  s->tag_cursor = anim_first_tag(a);
  // The same phase in the new animation (an animation of one frame has no phase).
  if ((flags & ANIM_PHASE) && s->prev.anim && s->prev.anim->frame_count > 1) {
    s->cur.frame = s->cur.prev_frame =
        s->prev.frame / anim_script_lastframe(s->prev.anim) * anim_script_lastframe(a);
  }
  return true;
}

namespace {

// The root bone's accumulated heading passes to the object: the object turns by it and moves
// so that the root stays in place, and the root keeps only the heading the object had before.
void transfer_root_heading(rvobj* obj) {
  if (!(obj->extra & RVOBJ_ROOT_HEADING_READ)) return;
  rvbone* root = obj_bone(obj, obj->root_bone);
  if (root && root->local) {
    const f32 h = quat_extract_ang_y(&root->local_rot);
    obj->ang.y += h - obj->root_heading[1];
    RVMATRIX turn;
    RVVECTOR moved;
    y_angle_to_RVMATRIX(&turn, h);
    v3_x_mat(&moved, &root->offset, &turn);
    v3_sub_v3(&obj->pos, &obj->pos, &moved);
    obj->root_heading[1] = h;
    RVQUAT back;
    const RVVECTOR angles = {0.0f, obj->root_heading[0] - h, 0.0f};
    YXZ_angles_to_quat(&angles, &back);
    quat_x_quat(&root->local_rot, &back, &root->local_rot);
    gxQuatNorm(&root->local_rot);
  }
  obj->extra &= ~RVOBJ_ROOT_HEADING_READ;
}

// Every bone keeps its local rotation as the held rotation the new animation fades in from.
void snapshot_bones(rvobj* obj) {
  for (s32 i = 0; i < obj->bone_count; ++i)
    if (rvbone* b = obj_bone(obj, i)) b->held_rot = b->local_rot;
}

void snapshot_pose(rvobj* obj) {
  snapshot_bones(obj);
  // Walking the held items drops the entries of items already destroyed.
  for (rvptr* n = first_rvptr(&obj->held_items); n; n = next_rvptr(n))
    if (n->target->vtbl.get() == &vtbl_rvobj) snapshot_bones(as_rvobj(n->target));
}

// Poses at once; a pinned bone is let go, and its pin position survives the pose.
void pose_now(rvpdata_anim* s) {
  rvobj* obj = anim_live_obj(s);
  if (obj && (obj->frame_flags & RVOBJ_PIN_BONE)) {
    obj->frame_flags &= ~RVOBJ_PIN_BONE;
    const RVVECTOR pin = obj->pin_pos;
    pose_anim(s, 0);
    obj->pin_pos = pin;
    return;
  }
  pose_anim(s, 0);
}

}  // namespace

// ---- Set and transition -----------------------------------------------------------------------

s32 set_anim_script_frame(rvpdata_anim* s, anim_script* a, u32 flags, f32 frame) {
  if (!a) return 0;
  s->blend = 1.0f;
  s->blend_rate = s->blend_rate2 = 0.0f;
  if (!s->prev.anim) {
    s->prev.anim = a;
    s->prev.frame = rv_mode_of_play() == MODE_OF_PLAY_ADVENTURE ? 0.0f : frame;
  }
  const s32 result = s->cur.anim.get() == a ? 1 : 0;
  if (!anim_prepare_current(s, a, flags, frame)) return result;
  rvobj* obj = anim_live_obj(s);
  if (obj && !(flags & ANIM_KEEP_OBJECT)) {
    if (flags & ANIM_REREAD_HEADING) obj->frame_flags |= RVOBJ_REREAD_ROOT_HEADING;
    transfer_root_heading(obj);
  }
  pose_now(s);
  return result;
}

s32 set_anim_script(rvpdata_anim* s, anim_script* a, u32 flags) {
  return set_anim_script_frame(s, a, flags, 0.0f);
}

s32 transition_to_anim_script_frame(rvpdata_anim* s, anim_script* a, u32 flags, f32 rate,
                                    f32 frame) {
  if (!a) return 0;
  if (!s->cur.anim) return set_anim_script_frame(s, a, flags, 0.0f);
  const bool was_blending = s->blend > 0.0f && s->blend < 1.0f;
  anim_prev_slot& p = s->prev;
  const anim_slot& c = s->cur;
  p.anim = c.anim;
  p.flags = c.flags;
  p.speed = c.speed;
  p.extra_speed = c.extra_speed;
  p.frame = c.frame;
  p.high_frame = c.high_frame;
  p.low_frame = c.low_frame;
  p.root_acc = c.root_acc;
  p.heading_acc = c.heading_acc;
  p.move_weight = c.move_weight;
  p.root_weight = c.root_weight;
  p.wrap = c.wrap;
  s->blend_rate = rate;
  if (!anim_prepare_current(s, a, flags, frame)) return 1;
  if ((flags & ANIM_MODE_MASK) != ANIM_MODE_REPORT) s->cur.wrap = nullptr;

  rvobj* obj = anim_live_obj(s);
  if (obj && !(flags & ANIM_KEEP_OBJECT)) {
    if (flags & ANIM_REREAD_HEADING) obj->frame_flags |= RVOBJ_REREAD_ROOT_HEADING;
    if ((flags & ANIM_FROM_SNAPSHOT) || (obj->extra & RVOBJ_ROOT_HEADING_READ) || was_blending) {
      transfer_root_heading(obj);
      snapshot_pose(obj);
      s->cur.flags |= ANIM_FROM_SNAPSHOT;
    }
  }

  // One tick of ramps with the new animation held at its start: the weight, the blend and the
  // previous animation move on, the new animation begins exactly at its prepared frame.
  s->blend = 0.0f;
  const f32 start = s->cur.frame, speed = s->cur.speed;
  s->cur.speed = 1.0f;
  anim_step_ramps(s);
  s->cur.speed = speed;
  s->cur.frame = start;
  pose_now(s);
  return 1;
}

s32 transition_to_anim_script(rvpdata_anim* s, anim_script* a, u32 flags, f32 rate) {
  return transition_to_anim_script_frame(s, a, flags, rate, 0.0f);
}

// ---- Hand and face poses ----------------------------------------------------------------------

namespace {

// The pose slots: the channel's bone-index field, the fighter's process row, the pose table and
// the flags given to the hand state.
struct pose_slot_row {
  u32 slot;
  s32 row;
  u32 hand_flags;
};
constexpr pose_slot_row pose_slots[] = {
    {0x10, 0, 0}, {0x18, 1, 0}, {0x19, 2, ANIM_MIRROR}, {0x48, 3, 0}, {0x55, 4, ANIM_MIRROR},
};
constexpr u32 FACE_SLOT = 0x10;

// The table entry of a pose key: `none` for no pose, `kept` for an index outside the table.
anim_script* pose_of(const addr32<anim_script>* table, s32 size, const anim_key_pose* key,
                     anim_script* none, anim_script* kept) {
  if (anim_pose_word(key) == ANIM_NO_POSE) return none;
  return table && key->pose < size ? table[key->pose].get() : kept;
}

}  // namespace

void anim_pose_channel(rvpdata_anim* s, u32 slot_flags, bool blended_out, f32 w, u32 slot,
                       const anim_key_pose* prev, const anim_key_pose* next, f32 t) {
  const pose_slot_row* row = nullptr;
  for (const pose_slot_row& r : pose_slots)
    if (r.slot == slot) row = &r;
  if (!row || (slot == FACE_SLOT && (slot_flags & ANIM_NO_FACE))) return;
  rvhdr* fighter = item_check(&s->fighter);
  if (!fighter) return;

  // Equal poses on both sides, or no pose ahead, hold the previous key.
  if (next &&
      (anim_pose_word(prev) == anim_pose_word(next) || anim_pose_word(next) == ANIM_NO_POSE))
    next = nullptr;
  if (!next && anim_pose_word(prev) == ANIM_NO_POSE) return;
  rvproc* p = SERVICE(rv_anim_services, fighter_pose_proc)(fighter, row->row, blended_out ? 1 : 0);
  rvpdata_anim* hand = p ? as_rvpdata_anim(pdata_of_proc(p)) : nullptr;
  if (!hand) return;

  const addr32<anim_script>* table = shared_ani + SHARED_ANI_HAND_BASE;
  s32 size = HAND_POSE_COUNT;
  if (slot == FACE_SLOT) {
    table = SERVICE(rv_anim_services, fighter_face_poses)(fighter);
    size = FACE_POSE_COUNT;
  }
  hand->weight = w;
  hand->hand_pose_flags = row->hand_flags;
  if (next) {
    hand->hand_pose_mix = 1.0f - t;
    hand->prev_hand_pose = pose_of(table, size, prev, hand->cur.anim, hand->prev_hand_pose);
    hand->next_hand_pose = pose_of(table, size, next, hand->cur.anim, hand->next_hand_pose);
  } else {
    hand->hand_pose_mix = 1.0f;
    hand->next_hand_pose = pose_of(table, size, prev, nullptr, hand->next_hand_pose);
  }
  xfer_proc(p, p_pose_handanim);
}

f32 p_pose_handanim() {
  rvpdata_anim* s = anim_pdata;
  anim_script* next = s->next_hand_pose;
  anim_script* prev = s->prev_hand_pose;
  const f32 mix = s->hand_pose_mix;
  const u32 flags = s->hand_pose_flags | ANIM_KEEP_OBJECT;
  if (s->weight <= 0.0f) {
    // Nothing to pose.
  } else if (next && prev && mix < 1.0f && s->prev.anim.get() != prev) {
    // Fade from the previous pose to the next one, the mix being where the fade stands.
    if (anim_prepare_current(s, prev, flags, 0.0f)) {
      s->cur.speed = 1.0f;
      s->cur.wrap = nullptr;
      transition_to_anim_script_frame(s, next, flags, mix, 0.0f);
    }
  } else if (next && next != s->cur.anim.get()) {
    if (mix < 1.0f)
      transition_to_anim_script_frame(s, next, flags, mix, 0.0f);
    else
      set_anim_script_frame(s, next, flags, 0.0f);
  } else if (s->cur.anim) {
    s->blend = (!s->prev.anim || s->prev.anim.get() == s->cur.anim.get()) ? 1.0f : mix;
    s->cur.frame = 0.0f;
    s->prev.frame = 0.0f;
    pose_anim(s, 1);
  }
  jump_sleep(p_anim_idle, 0.0f);
}
