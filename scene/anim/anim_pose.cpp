// anim_pose.cpp -- posing: the frame modes of both slots, blend shaping, the key search with
// per-channel cursors, weighted writes into bones with root motion, tags, and the channels that
// pin bones, set collision shapes, choose hand poses and set the camera's focal length.

#include "scene/anim/anim_local.h"

#include <bit>
#include <cmath>

namespace {

// ---- Mirroring --------------------------------------------------------------------------------

struct flip_state {
  // Null means no index mapping, and flipped_bone then returns the index unchanged. It can also be
  // null while mirrored, when the object has no map, so test mirrored rather than this pointer.
  const flip_bone_table* table;  // the object's map while mirrored, else null
  f32 factor;                    // -1 while mirrored, else 1
  bool mirrored;
};

// The two flags cancel out: a mirrored animation on a flipped object plays unmirrored, while
// either flag alone mirrors it. The result depends on the object as well as the slot, so objects
// posed by the same slot can differ.
flip_state flip_of(const rvobj* obj, u32 slot_flags) {
  const bool mirrored =
      ((obj->frame_flags & RVOBJ_FLIPPED) != 0) != ((slot_flags & ANIM_MIRROR) != 0);
  return {mirrored ? obj->flip_bones.get() : nullptr, mirrored ? -1.0f : 1.0f, mirrored};
}

// An index at or past the table's count comes back unchanged, so callers still have to check the
// result against the bone count.
u32 flipped_bone(const flip_state& flip, u32 bone) {
  return flip.table && bone < u32(flip.table->count) ? u32(flip_bone(flip.table, bone)) : bone;
}

// The nearest whole frame, saturated to the range that frame numbers and tag frames use (a NaN
// reads as the lowest).
s32 round_frame(f32 f) {
  // Halves round upward: 2.5 gives 3 and -2.5 gives -2.
  const f32 r = std::floor(f + 0.5f);
  // The negated test also catches a NaN, which must not reach the integer cast below.
  if (!(r >= -32768.0f)) return -32768;
  return r > 65536.0f ? 65536 : s32(r);
}

// ---- Frame modes ------------------------------------------------------------------------------

template <class Slot>
void move_root_by_loop(Slot& slot, f32 sign, f32 flip_factor) {
  // Takes one cycle's travel out of the accumulated root, so that the next root_motion does not
  // see the jump back. If root_acc.z is 100 at the end and a cycle travels 100, a forward wrap
  // (sign -1) makes it 0. The first key's 0 then gives a step of 0, not -100. Only x takes the
  // flip factor, as in the position channels, and the heading gets no cycle offset, only
  // normalising.
  const s32* loop = slot.anim->loop_root;
  slot.root_acc.x += sign * flip_factor * f32(loop[0]) * ANIM_LOOP_ROOT_UNIT;
  slot.root_acc.y += sign * f32(loop[1]) * ANIM_LOOP_ROOT_UNIT;
  slot.root_acc.z += sign * f32(loop[2]) * ANIM_LOOP_ROOT_UNIT;
  slot.heading_acc = norm_angle(slot.heading_acc);
}

// Keeps a slot's range inside its animation and applies its frame mode at the ends. The frame
// is not clamped here (posing clamps the frame it reads): a loop slower than a frame a tick has
// to pass high + 1 to wrap. 0 when the frame wrapped, bounced, was held or reported, else 1.
template <class Slot>
s32 apply_frame_mode(rvpdata_anim* s, Slot& slot, f32 flip_factor) {
  const f32 last = anim_script_lastframe(slot.anim);
  // Low is clamped first because high is then clamped against it, which keeps low <= high even
  // when a caller set the range backwards.
  slot.low_frame = anim_clamp(slot.low_frame, 0.0f, last);
  slot.high_frame = anim_clamp(slot.high_frame, slot.low_frame, last);
  const f32 low = slot.low_frame, high = slot.high_frame;
  bool ended = true;
  switch (slot.flags & ANIM_MODE_MASK) {
    case ANIM_MODE_LOOP:
    case ANIM_MODE_LOOP + 1:
      // With low 0 and high 9, frame 10.5 becomes 0.5 going forward and -0.5 becomes 8.5 going
      // backward. One call makes at most one such correction.
      if (slot.frame < low) {
        slot.frame += high - low;
        move_root_by_loop(slot, 1.0f, flip_factor);
      } else if (slot.frame >= high + 1.0f) {
        slot.frame -= high + 1.0f - low;
        move_root_by_loop(slot, -1.0f, flip_factor);
      } else {
        ended = false;
      }
      break;
    case ANIM_MODE_PING_PONG:
      if (slot.frame < low) {
        // The overshoot is reflected: with high 10, frame 10.5 becomes 9.5. The speeds get a fixed
        // sign rather than a negation, so a frame still outside on the next call does not turn the
        // direction round again.
        slot.frame = 2.0f * low - slot.frame;
        slot.speed = std::fabs(slot.speed);
        slot.extra_speed = std::fabs(slot.extra_speed);
      } else if (slot.frame > high) {
        slot.frame = 2.0f * high - slot.frame;
        slot.speed = -std::fabs(slot.speed);
        slot.extra_speed = -std::fabs(slot.extra_speed);
      } else {
        ended = false;
      }
      break;
    case ANIM_MODE_HOLD:
      if (slot.frame < low)
        slot.frame = low;
      else if (slot.frame > high)
        slot.frame = high;
      else
        ended = false;
      break;
    // The frame is left as it is and ended stays true, so the wrap callback runs on every call in
    // this mode.
    case ANIM_MODE_REPORT: break;
    // Other modes leave the frame alone too, and report only a frame below the range.
    default: ended = slot.frame < low; break;
  }
  // The callback gets the frame's address and may move it anywhere. It runs before the slot's tags
  // and pass, so both use the frame it leaves.
  if (ended && slot.wrap) slot.wrap(s, &slot.frame);
  return ended ? 0 : 1;
}

// ---- Tags -------------------------------------------------------------------------------------

void apply_tag(const rvpdata_anim* s, rvobj* obj, const flip_state& flip, const anim_tag* tag) {
  // The masks that disable tags come from the current slot, the only slot whose tags are applied.
  const u32 flags = s->cur.flags;
  switch (tag->code) {
    // While RVOBJ_GROUND_PASS_40 is set the release is only requested through a flag. The on tag
    // sets that bit, so an on tag and an off tag reached in one apply_tags call leave the
    // pull-down set with a release pending.
    case ANIM_TAG_PULL_DOWN_OFF:
      if (flags & ANIM_NO_PULL_TAGS) break;
      if (obj->ground_pass & RVOBJ_GROUND_PASS_40)
        obj->ground_pass |= RVOBJ_RELEASE_PULL_DOWN;
      else
        obj->behaviour &= ~RVOBJ_PULL_DOWN;
      break;
    case ANIM_TAG_PULL_DOWN_ON:
    case ANIM_TAG_PULL_DOWN_ON2:
      if (flags & ANIM_NO_PULL_TAGS) break;
      obj->ground_pass |= RVOBJ_GROUND_PASS_40;
      obj->behaviour |= RVOBJ_PULL_DOWN;
      break;
    case ANIM_TAG_PIN_BONE: {
      // The tag sets RVOBJ_GROUND_PASS_10 itself, so once one pin tag has taken effect, later ones
      // are ignored for as long as that bit stays set.
      if ((obj->ground_pass & RVOBJ_GROUND_PASS_10) || (flags & ANIM_NO_PIN_TAGS)) break;
      if (s32(tag->bone) >= obj->bone_count) break;
      const s32 bone = s32(flipped_bone(flip, tag->bone));
      // A bone already pinned keeps its stored pin position. Reading it again would let the pin
      // drift along with the animation.
      if (bone == obj->pinned_bone && (obj->frame_flags & RVOBJ_PIN_BONE)) break;
      obj->pinned_bone = bone;
      obj->frame_flags |= RVOBJ_PIN_BONE;
      obj->ground_pass |= RVOBJ_GROUND_PASS_10;
      // Tags run before the current slot's pass, so the pin position is read before that pass
      // writes to the bones.
      get_bone_world_pos(obj, bone, &obj->pin_pos);
      break;
    }
    // The release is deferred in the same way as the pull-down one, through a request flag while
    // RVOBJ_GROUND_PASS_40 is set.
    case ANIM_TAG_RELEASE_PIN:
      if (flags & ANIM_NO_PIN_TAGS) break;
      if (obj->ground_pass & RVOBJ_GROUND_PASS_40)
        obj->ground_pass |= RVOBJ_RELEASE_PIN;
      else
        obj->frame_flags &= ~RVOBJ_PIN_BONE;
      break;
    default: break;
  }
}

// Applies the tags from the previous frame to the frame, both rounded, moving the tag cursor.
void apply_tags(rvpdata_anim* s, rvobj* obj, const flip_state& flip) {
  const anim_tag* first = anim_first_tag(s->cur.anim);
  if (!first) return;
  const anim_tag* last = anim_tag_end(s->cur.anim) - 1;
  const anim_tag* t = s->tag_cursor;
  // A cursor left from another animation lies outside this tag list and restarts at the first tag.
  if (t < first || t > last) t = first;
  const s32 r = round_frame(s->cur.prev_frame);
  while (t > first && t->frame >= r) --t;
  // The walk back passes every tag at or after r, so this one stops on the first of several tags
  // sharing frame r. Both ends of the range count: going from 4 to 6 applies tags at 4, 5 and 6.
  while (t->frame < r) {
    if (t == last) {
      s->tag_cursor = t;
      return;
    }
    ++t;
  }
  // Tags are applied only for a non-negative speed, so a smaller frame is taken as a wrap. Going
  // from 28 to 2 applies the tags from 28 to the list's end, then those from the start up to 2.
  if (s->cur.frame < s->cur.prev_frame) {
    for (; t <= last; ++t) apply_tag(s, obj, flip, t);
    t = first;
  }
  const s32 now = round_frame(s->cur.frame);
  while (t->frame <= now) {
    apply_tag(s, obj, flip, t);
    if (t == last) break;
    ++t;
  }
  s->tag_cursor = t;
}

// ---- Key search -------------------------------------------------------------------------------

u16 key_frame(const u8* key) { return *reinterpret_cast<const u16*>(key); }

}  // namespace

// Both walks stop inside the keys: the first key is at frame 0 and the last at or after the sought
// frame (for animations, the load step and the clamped frames see to it).
anim_key_pair anim_search_keys(const u8* first, const u8* end, u32 k, const u8** cursor,
                               f32 sought) {
  // The end pointer is one past the keys, so the last key starts k bytes before it.
  const u8* last = end - k;
  const u8* c = *cursor;
  // A cursor of another animation (a slot changed without new cursors) starts at the first key.
  if (c < first || c > last || u32(c - first) % k != 0) c = first;
  const f32 at = key_frame(c);
  const f32 d = sought - at;
  const u8* prev = c;
  const u8* next = c;
  if (d == 0.0f) {
    *cursor = c;
    return {c, c, c, 1.0f};
  }
  // Chooses the nearer starting point for a distant frame. With the cursor at frame 20 and the
  // last key at 100, the midpoint is 60: frame 50 walks forward from the cursor, 70 walks back
  // from the last key. Less than 5 frames ahead, it walks from the cursor without comparing.
  const bool forward =
      (d > 0.0f && d < 5.0f) || (d >= 5.0f && sought < 0.5f * (at + f32(key_frame(last))));
  // The same choice going backward: from a cursor at 40, frame 10 is sought from the first key and
  // frame 30 from the cursor.
  const bool from_first = d < 0.0f && sought < 0.5f * at;
  if (forward || from_first) {
    next = from_first ? first : c;
    prev = next;
    while (key_frame(next) < sought) {
      prev = next;
      next += k;
    }
    *cursor = next;
  } else {
    prev = d >= 5.0f ? last : c;
    next = prev;
    while (key_frame(prev) > sought) {
      next = prev;
      prev -= k;
    }
    *cursor = prev;
  }
  // The exact matches must be handled first: a walk that stops at once leaves prev and next equal,
  // and the division would then be by zero. Between keys at 10 and 20, frame 12.5 gives t = 0.75,
  // the share of the key at 10.
  const f32 pf = key_frame(prev), nf = key_frame(next);
  if (pf == sought) return {prev, next, prev, 1.0f};
  if (nf == sought) return {prev, next, next, 0.0f};
  return {prev, next, nullptr, (nf - sought) / (nf - pf)};
}

namespace {

// ---- Key values -------------------------------------------------------------------------------

RVVECTOR key_position(u32 type, const u8* key) {
  const auto* k = reinterpret_cast<const anim_key_pos*>(key);
  const f32 unit = type == ANIM_CH_POS ? ANIM_POS_UNIT : ANIM_POS_COARSE_UNIT;
  return {k->v[0] * unit, k->v[1] * unit, k->v[2] * unit};
}

RVQUAT unpack_quat48(const u8* packed) {
  s32 c[4];
  anim_unpack_quat48(packed, c);
  return {c[0] * ANIM_QUAT48_UNIT, c[1] * ANIM_QUAT48_UNIT, c[2] * ANIM_QUAT48_UNIT,
          c[3] * ANIM_QUAT48_UNIT};
}

RVQUAT key_rotation(u32 type, const u8* key) {
  if (type == ANIM_CH_QUAT48)
    return unpack_quat48(reinterpret_cast<const anim_key_quat48*>(key)->packed);
  const s32* q = reinterpret_cast<const anim_key_quat*>(key)->q;
  return {q[0] * ANIM_QUAT_UNIT, q[1] * ANIM_QUAT_UNIT, q[2] * ANIM_QUAT_UNIT,
          q[3] * ANIM_QUAT_UNIT};
}

void shape_ends(const anim_key_shape* k, anim_shape_ends* e) {
  // Only the low 12 bits of this field are the bone index, while bone_b is used whole.
  e->bone_a = s32(k->bone_a & 0xFFF);
  e->offset_a = {k->a[0] * ANIM_POS_UNIT, k->a[1] * ANIM_POS_UNIT, k->a[2] * ANIM_POS_UNIT};
  e->bone_b = k->bone_b;
  e->offset_b = {k->b[0] * ANIM_POS_UNIT, k->b[1] * ANIM_POS_UNIT, k->b[2] * ANIM_POS_UNIT};
}

// ---- A pass -----------------------------------------------------------------------------------

struct pose_context {
  rvpdata_anim* s;
  rvobj* targets[4];  // by object selector: the object, the two weapon slots' objects, the extra
  rvhdr* fighter;
  s32 tick;
  // Taken once, before either pass, so both passes agree on whether a blend is running.
  bool blending;
  bool move_obj;
};

// One slot's run over its channels. The passes share no result directly: they meet in the bones,
// whose pos_weight and rot_weight hold the total weight written so far, and each write averages
// itself in by that total.
template <class Slot>
struct pass {
  const pose_context& c;
  Slot& slot;
  f32 slot_weight;
  bool blended_out;  // the previous slot's pass of a blend
  // The state's weight times slot_weight. Bone writes use this product, while the hand and face
  // poses and the shape test use slot_weight alone.
  f32 w = 0.0f;      // channel weight

  // Root motion of a root-bone position: the object follows the change of the animation's root
  // (rotated into the world) and the bone keeps the root-weight share.
  void root_motion(rvobj* obj, RVVECTOR* value, f32 weight) {
    RVVECTOR delta;
    v3_sub_v3(&delta, value, &slot.root_acc);
    // Stored before value is scaled, and also when the object is not moved. Motion skipped in one
    // pose is therefore not made up in the next, which is how an animation posed with move_obj 0
    // starts without a jump.
    slot.root_acc = *value;
    scale_v3(value, value, c.s->cur.root_weight);
    const f32 move = c.s->cur.move_weight;
    // The blended-out slot moves the object even when move_obj is false. Both slots use the
    // current slot's root and move weights.
    if ((c.move_obj || blended_out) && move != 0.0f) {
      RVVECTOR world;
      v3_x_mat(&world, &delta, obj->matrix);
      v3_add_v3_scaled(&obj->pos, &obj->pos, &world, weight * move);
    }
  }

  void write_position(rvobj* obj, rvbone* bone, bool root, RVVECTOR value) {
    f32 weight = w;
    // ANIM_ROOT_STILL wins over ANIM_ROOT_WEIGHTED. A weight of 0 stops the object's motion, but
    // root_acc still follows the animation.
    if (root)
      weight = (slot.flags & ANIM_ROOT_STILL) ? 0.0f : (slot.flags & ANIM_ROOT_WEIGHTED) ? w : 1.0f;
    const f32 old = bone->pos_weight;
    if (root) root_motion(obj, &value, weight);
    // The first write replaces the offset, even with weight 0, which also keeps 1 / total below
    // from dividing by zero when both weights are 0.
    if (old == 0.0f) {
      bone->offset = value;
      bone->pos_weight = weight;
      return;
    }
    // A running weighted mean: offset 4 at weight 0.25 joined by 8 at 0.75 gives (1 + 6) / 1 = 7.
    const f32 total = old + weight;
    RVVECTOR sum;
    scale_v3(&sum, &bone->offset, old);
    v3_add_v3_scaled(&sum, &sum, &value, weight);
    scale_v3(&bone->offset, &sum, 1.0f / total);
    bone->pos_weight = total;
  }

  void write_rotation(rvbone* bone, const RVQUAT& value) {
    if (bone->rot_weight == 0.0f) {
      bone->local_rot = value;
      bone->rot_weight = w;
      return;
    }
    const f32 total = bone->rot_weight + w;
    // The last argument is the first quaternion's share, here the part of the total already
    // written: after 0.25, a write of 0.75 leaves the old rotation 0.25.
    gxQuatInterpQuat(&bone->local_rot, &bone->local_rot, &value, bone->rot_weight / total);
    bone->rot_weight = total;
  }

  void channel(u32 type, u32 target, const anim_key_pair& keys, u32 raw_bone, u32 bone_index,
               const flip_state& flip, rvobj* obj, rvbone* bone) {
    switch (type) {
      case ANIM_CH_POS:
      case ANIM_CH_POS_COARSE:
      case ANIM_CH_POS_COARSE2: {
        RVVECTOR v = key_position(type, keys.on ? keys.on : keys.prev);
        if (!keys.on) {
          const RVVECTOR a = v, b = key_position(type, keys.next);
          interp_v3(&v, &a, &b, keys.t);
        }
        // Mirroring negates x before root_motion sees the value, so root_acc is kept in mirrored
        // space, as move_root_by_loop expects.
        v.x *= flip.factor;
        const u32 root = u32(obj->root_bone);
        // The root is recognised by its index before or after flipping, so a map that moves it
        // does not turn off root motion.
        write_position(obj, bone, raw_bone == root || bone_index == root, v);
        break;
      }
      case ANIM_CH_QUAT:
      case ANIM_CH_QUAT48:
      case ANIM_CH_QUAT2: {
        RVQUAT q = key_rotation(type, keys.on ? keys.on : keys.prev);
        if (!keys.on) {
          const RVQUAT a = q, b = key_rotation(type, keys.next);
          gxQuatInterpQuat(&q, &a, &b, keys.t);
        }
        // A reflection across the x axis keeps a quaternion's x and w and negates y and z.
        q.y *= flip.factor;
        q.z *= flip.factor;
        write_rotation(bone, q);
        break;
      }
      case ANIM_CH_POSE: {
        const auto* prev = reinterpret_cast<const anim_key_pose*>(keys.on ? keys.on : keys.prev);
        const auto* next = keys.on ? nullptr : reinterpret_cast<const anim_key_pose*>(keys.next);
        anim_pose_channel(c.s, slot.flags, blended_out, slot_weight, anim_target_bone(target), prev,
                          next, keys.t);
        break;
      }
      case ANIM_CH_PIN: {
        // The negated test also rejects a NaN weight; a weight of 0 still pins.
        if (!(slot.flags & ANIM_PIN_CHANNELS) || !(w >= 0.0f)) break;
        // Pins are not interpolated: the previous key's bone holds until the next key is reached.
        const u16 pin = reinterpret_cast<const anim_key_pin*>(keys.on ? keys.on : keys.prev)->bone;
        obj->pinned_bone = pin;
        if (pin == ANIM_PIN_RELEASE) {
          obj->frame_flags &= ~RVOBJ_PIN_BONE;
          break;
        }
        obj->frame_flags |= RVOBJ_PIN_BONE;
        obj->pinned_bone = s32(flipped_bone(flip, pin));
        get_bone_world_pos(obj, obj->pinned_bone, &obj->pin_pos);
        break;
      }
      case ANIM_CH_SHAPE: {
        const s32 selector = s32(anim_target_selector(target));
        if (selector == 0) break;
        // The extra object's shape is cleared, by passing null, while this slot has only part of
        // the weight.
        if (selector == 3 && slot_weight < 1.0f) {
          SERVICE(rv_anim_services, set_fighter_shape)(c.fighter, selector, nullptr);
          break;
        }
        anim_shape_ends ends;
        if (keys.on) {
          shape_ends(reinterpret_cast<const anim_key_shape*>(keys.on), &ends);
        } else {
          anim_shape_ends b;
          shape_ends(reinterpret_cast<const anim_key_shape*>(keys.prev), &ends);
          shape_ends(reinterpret_cast<const anim_key_shape*>(keys.next), &b);
          // Offsets can be mixed only when both keys name the same two bones. Otherwise the nearer
          // key is taken whole; t is the previous key's share, so below 0.5 the next key wins.
          if (ends.bone_a == b.bone_a && ends.bone_b == b.bone_b) {
            const anim_shape_ends a = ends;
            interp_v3(&ends.offset_a, &a.offset_a, &b.offset_a, keys.t);
            interp_v3(&ends.offset_b, &a.offset_b, &b.offset_b, keys.t);
          } else if (keys.t < 0.5f) {
            ends = b;
          }
        }
        SERVICE(rv_anim_services, set_fighter_shape)(c.fighter, selector, &ends);
        break;
      }
      case ANIM_CH_FOCAL: {
        const f32 unit = std::bit_cast<f32>(ANIM_FOCAL_UNIT_BITS);
        // Between keys the value is the plain mean, whatever t is: 100 and 200 give 150 all the
        // way across.
        const f32 value =
            keys.on ? f32(reinterpret_cast<const anim_key_focal*>(keys.on)->value)
                    : 0.5f * f32(reinterpret_cast<const anim_key_focal*>(keys.prev)->value +
                                 reinterpret_cast<const anim_key_focal*>(keys.next)->value);
        SERVICE(rv_anim_services, set_camera_focal_length)(value * unit);
        break;
      }
      case ANIM_CH_XFORM: {
        const auto* k = reinterpret_cast<const anim_key_xform*>(keys.on);
        RVQUAT q = unpack_quat48(k->packed);
        q.y *= flip.factor;
        q.z *= flip.factor;
        bone->local->pos = {flip.factor * k->v[0] * ANIM_POS_UNIT, k->v[1] * ANIM_POS_UNIT,
                            k->v[2] * ANIM_POS_UNIT};
        // The transform is written straight to the bone, past w and the bone's weights, so when
        // both slots of a blend have this channel the current slot's value stands.
        bone->accum_rot = q;
        gxQuatQuatToMat(bone->local, &q);
        bone->flags |= RVBONE_LOCAL_ELSEWHERE;
        break;
      }
      default: break;
    }
  }

  void run(addr32<const u8>* cursors, u32 cursor_count) {
    rvpdata_anim* s = c.s;
    const anim_script* a = slot.anim;
    w = s->weight * slot_weight;
    // The keys cover frames 0 to last and no further; a NaN frame reads frame 0.
    const f32 sought = anim_clamp(slot.frame, 0.0f, anim_script_lastframe(a));
    const bool frame_layout = anim_is_frame_layout(a);
    const anim_channel_keyed* keyed = anim_keyed_channels(a);
    const anim_channel_frame* framed = anim_frame_channels(a);
    // This layout has one record per whole frame, so the frame is rounded and nothing is
    // interpolated.
    const u8* record = frame_layout ? anim_frame_record(a, u32(round_frame(sought))) : nullptr;
    const u8* base = anim_bytes(a);
    const u8* remap = s->bone_remap;
    u32 place = 0;  // frame layout: where the channel's key sits in the record
    s32 selector_before = -1;
    flip_state flip{};
    for (u32 i = 0; i < a->channel_count; ++i) {
      const u32 type = frame_layout ? framed[i].type : keyed[i].type;
      const u32 target = frame_layout ? framed[i].target : keyed[i].target;
      const u32 key_at = place;
      // Must advance before any of the skips below, or each later channel would read its key from
      // the wrong offset in the record.
      place += anim_channel_types[type].key_size;
      if (type == ANIM_CH_EMPTY) continue;

      const s32 selector = s32(anim_target_selector(target));
      if (selector > 3) continue;
      rvobj* obj = c.targets[selector];
      if (!obj || (selector != 0 && (slot.flags & ANIM_MAIN_ONLY_BLENDING) && slot_weight < 1.0f))
        continue;
      // Flipping depends only on the object and the slot's flags, so it is worked out again only
      // when the selector changes.
      if (selector != selector_before) {
        flip = flip_of(obj, slot.flags);
        selector_before = selector;
      }
      u32 raw_bone = anim_target_bone(target);
      // The remap comes before flipping, so the flip map is indexed with remapped bones.
      if (remap) raw_bone = remap[raw_bone];
      const u32 bone_index = flip.mirrored ? flipped_bone(flip, raw_bone) : raw_bone;
      rvbone* bone = bone_index < u32(obj->bone_count) ? obj_bone(obj, s32(bone_index)) : nullptr;
      if (!bone || !bone->local) continue;
      // The first channel to touch a bone in a tick clears its weights. Later passes in the same
      // tick find the tick already stored and add to them.
      if (bone->last_pose_tick != c.tick) {
        bone->last_pose_tick = c.tick;
        bone->rot_weight = bone->pos_weight = 0.0f;
      }

      if (anim_is_rotation_channel(type)) {
        // The held rotation stands in for the outgoing animation's keys, and its weight still
        // counts, so the current pass fades from the snapshot.
        if (blended_out && (s->cur.flags & ANIM_FROM_SNAPSHOT)) {
          bone->local_rot = bone->held_rot;
          bone->rot_weight += w;
          continue;
        }
        // The outgoing pass gave this bone no rotation, so the held one takes the remaining share.
        // With w = 0.3 it gets 0.7, and write_rotation then mixes the two 0.7 to 0.3.
        if (!blended_out && (bone->flags2 & RVBONE2_BLENDED) && c.blending &&
            bone->rot_weight < 0.0001f) {
          bone->local_rot = bone->held_rot;
          bone->rot_weight = 1.0f - w;
        }
        // This channel writes no rotation of its own, but it must come after the two steps above
        // so that the held rotation still applies.
        if (type == ANIM_CH_ROT_IDLE) continue;
      }

      anim_key_pair keys;
      if (frame_layout) {
        const u8* key = record + key_at;
        keys = {key, key, key, 1.0f};
      } else {
        const u32 k = anim_channel_types[type].key_size;
        const u8* first = base + keyed[i].key_offset;
        // With a cursor_count of 0 each search starts at the first key: the same result, only a
        // longer walk.
        const u8* cursor = i < cursor_count ? cursors[i].get() : first;
        // A channel's keys end where the next channel's begin, so the channel table needs one
        // entry past the last channel to close its range.
        keys = anim_search_keys(first, base + keyed[i + 1].key_offset, k, &cursor, sought);
        if (i < cursor_count) cursors[i] = cursor;
      }
      channel(type, target, keys, raw_bone, bone_index, flip, obj, bone);
    }
  }
};

// Blend shaping: an eased share for the new animation, averaged with the linear one.
f32 shaped_blend(f32 b) {
  // The two halves meet at 0.5, and 0 and 1 map to themselves. For b = 0.25 the eased value is
  // about 0.146, and the mean with 0.25 is about 0.198.
  const f32 eased =
      b <= 0.5f ? 0.5f - 0.5f * std::cos(RV_PI * b) : 0.5f + 0.5f * std::sin(RV_PI * (b - 0.5f));
  return 0.5f * (eased + b);
}

}  // namespace

// Poses the outgoing slot, then the current one. The result is the current slot's frame mode
// result, or 1 when there is no live object or no current animation.
s32 pose_anim(rvpdata_anim* s, s32 move_obj) {
  const s32 tick = rv_exec_tick();
  if (s->last_tick == tick) {
    ++s->poses_this_tick;
  } else {
    s->last_tick = tick;
    s->poses_this_tick = 1;
  }
  rvobj* obj = anim_live_obj(s);
  if (!obj) return 1;
  pose_context c{s,
                 {obj, nullptr, nullptr, nullptr},
                 item_check(&s->fighter),
                 tick,
                 s->blend < 1.0f,
                 move_obj != 0};
  // Without a fighter the other three targets stay null, and run skips their channels.
  if (c.fighter)
    for (s32 sel = 1; sel <= 3; ++sel)
      c.targets[sel] = SERVICE(rv_anim_services, fighter_object)(c.fighter, sel);

  const f32 share = c.blending ? shaped_blend(s->blend) : s->blend;
  // The cursor array has two halves of this length, the current slot's first and the previous
  // slot's after it. An animation with more channels than a half holds is posed with no cursors,
  // so it cannot write past them.
  const u32 capacity = s->cursors ? s->cursor_capacity : 0;
  // The outgoing slot must go first: the current pass looks at the weight it left on each bone to
  // decide whether the held rotation is needed.
  if (c.blending && s->prev.anim) {
    apply_frame_mode(s, s->prev, flip_of(obj, s->prev.flags).factor);
    pass<anim_prev_slot>{c, s->prev, 1.0f - share, true}.run(
        s->cursors.get() + capacity, s->prev.anim->channel_count <= capacity ? capacity : 0);
    // Turns the root half a circle about y after the outgoing pass and before the current one, so
    // only what is already in the bone is turned.
    if (s->prev.flags & ANIM_HALF_TURN_OUT) {
      if (rvbone* root = obj_bone(obj, obj->root_bone)) {
        RVQUAT half;
        const RVVECTOR turn = {0.0f, RV_PI, 0.0f};
        YXZ_angles_to_quat(&turn, &half);
        quat_x_quat(&root->local_rot, &half, &root->local_rot);
      }
    }
  }
  if (!s->cur.anim) return 1;
  const flip_state flip = flip_of(obj, s->cur.flags);
  // The frame mode runs before the tags, because apply_tags recognises a wrap by the frame having
  // dropped below prev_frame.
  const s32 result = apply_frame_mode(s, s->cur, flip.factor);
  // Animations playing backward apply no tags.
  if (s->cur.speed >= 0.0f) apply_tags(s, obj, flip);
  pass<anim_slot>{c, s->cur, share, false}.run(
      s->cursors.get(), s->cur.anim->channel_count <= capacity ? capacity : 0);
  return result;
}
