// morph.cpp -- morph-target animation: the standing morph process, morph records on atomics,
// their frame modes and key search, and the blend written into the atomic's interpolator.

#include "scene/morph/morph.h"

#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_services.h"
#include "platform/os.h"
#include "scene/anim/rv_anim.h"
#include "scene/cmds/script_cmds.h"
#include "scene/obj/rv_obj.h"

// Plays keyed blends between morph targets. obj_start_morph checks an animation, fills a record,
// poses it once and hands it to the data list of morph_proc and to the object's attachments. Each
// tick p_morph walks that list, adds the speed to the frame and calls pose_morph, which bounds the
// frame, finds the keys around it and writes two targets and a position into the atomic's
// interpolator. start_morph_proc has to run first, or a new morph gets its first pose and p_morph
// never moves it.
rvproc* morph_proc = nullptr;

namespace {

// The animation fits the geometry: at least one key, frames from 0 in order (so the key search
// stays inside the keys), and every key's targets among the geometry's morph targets.
bool morph_anim_fits(const morph_anim* anim, s32 target_count) {
  if (!anim || anim->key_count == 0 || !anim->keys) {
    OSReport("obj_start_morph: the morph animation has no keys\n");
    return false;
  }
  const morph_key* keys = anim->keys;
  if (keys[0].frame != 0) {
    OSReport("obj_start_morph: the first morph key is at frame %u, not 0\n", keys[0].frame);
    return false;
  }
  // The bound is inclusive because the end key at index key_count is read too: pose_morph takes
  // its frame as the limit and hands it to the search. Equal neighbouring frames pass; only a step
  // back is refused.
  for (u32 i = 0; i <= anim->key_count; ++i) {
    if (i > 0 && keys[i].frame < keys[i - 1].frame) {
      OSReport("obj_start_morph: morph key %u (frame %u) comes before key %u (frame %u)\n", i,
               keys[i].frame, i - 1, keys[i - 1].frame);
      return false;
    }
    // Targets count from 0, so a geometry with 4 of them takes 0 to 3. An atomic without geometry
    // arrives here with a count of 0 and fails on its first key.
    if (keys[i].start_target >= target_count || keys[i].end_target >= target_count) {
      OSReport("obj_start_morph: morph key %u blends targets %u and %u of a geometry of %d\n", i,
               keys[i].start_target, keys[i].end_target, target_count);
      return false;
    }
  }
  return true;
}

// Keeps the frame inside the playing range as the mode says; the wrap callback hears of every
// end reached (and of every pose in the report mode).
void apply_frame_mode(rv_morph* m) {
  const u32 mode = m->mode & MORPH_MODE_MASK;
  const f32 low = m->low_frame, high = m->high_frame;
  bool ended = true;
  if (m->frame < low) {
    switch (mode) {
      case MORPH_MODE_LOOP: m->frame += high - low; break;
      case MORPH_MODE_PING_PONG:
        m->frame = 2.0f * low - m->frame;
        if (m->speed < 0.0f) m->speed = -m->speed;
        break;
      case MORPH_MODE_HOLD: m->frame = low; break;
      default: break;
    }
  } else {
    switch (mode) {
      case MORPH_MODE_LOOP:
      case MORPH_MODE_LOOP + 1:
        // The loop gives the high frame a full frame of its own: with low 0 and high 9, frame 9.5
        // is still kept and frame 10 goes back to 0.
        ended = m->frame >= high + 1.0f;
        if (ended) m->frame -= high + 1.0f - low;
        break;
      case MORPH_MODE_PING_PONG:
        ended = m->frame > high;
        if (ended) {
          m->frame = 2.0f * high - m->frame;
          // The sign test keeps a speed that already points back from being turned round again.
          // With high 9 and speed 1, frame 9.5 becomes 8.5 and the speed -1.
          if (m->speed > 0.0f) m->speed = -m->speed;
        }
        break;
      case MORPH_MODE_HOLD:
        ended = m->frame > high;
        if (ended) {
          m->frame = high;
          // With the speed at 0 the frame rests exactly on the high end, which does not count as
          // past it, so the callback is not called again on the following ticks.
          m->speed = 0.0f;
        }
        break;
      case MORPH_MODE_REPORT: break;
      default: ended = false; break;
    }
  }
  if (ended && m->wrap) m->wrap(m, &m->frame);
}

void pose_live_morph(rvhdr* h) {
  auto* m = reinterpret_cast<rv_morph*>(h);
  if (!m->atomic) return;
  m->frame += m->speed;
  pose_morph(m);
}

}  // namespace

void start_morph_proc() {
  morph_proc =
      create_rvproc(PRIORITY_MORPH, get_rvproc_nostack(nullptr), PID_MORPH, p_morph, nullptr);
}

f32 p_morph() {
  apply_to_rvlist(pose_live_morph, &aproc->data_list);
  return 1.0f;
}

rv_morph* obj_start_morph(rvobj* obj, u32 sobj_id, const morph_anim* anim, u32 mode) {
  RpAtomic* atomic = nullptr;
  if (sobj_id != 0) {
    rvsobj* sobj = obj_find_sobj_by_id(obj, sobj_id);
    if (!sobj) sobj = obj_create_sobjs_by_id(obj, sobj_id);
    if (!sobj) return nullptr;
    atomic = sobj->atomic;
  } else {
    atomic = obj_get_1st_atomic(obj);
  }
  const RpGeometry* geometry = atomic ? RpAtomicGetGeometry(atomic) : nullptr;
  const s32 target_count = geometry ? geometry->numMorphTargets : 0;
  // Checked before the record is taken, so a refusal has no record to give back. Without an atomic
  // the animation is not looked at.
  if (atomic && !morph_anim_fits(anim, target_count)) return nullptr;

  rvhdr* h = get_rvpdata_generic(sizeof(rv_morph));
  if (!h) return nullptr;
  zero_pdata_payload(sizeof(rv_morph), h);
  auto* m = reinterpret_cast<rv_morph*>(h);
  m->target_count = target_count;
  m->atomic = atomic;
  m->anim = anim;
  m->mode = mode;
  m->speed = 1.0f;
  if (!atomic) return m;

  m->interpolator = RpAtomicGetInterpolator(atomic);
  m->keys = anim->keys;
  m->key_count = s32(anim->key_count);
  m->cursor = anim->keys;
  m->high_frame = f32(anim->keys.get()[anim->key_count - 1].frame);
  pose_morph(m);
  const bool listed =
      morph_proc && rvproc_lives(morph_proc) && rv_insert(h, &morph_proc->data_list);
  if (!rv_insert(h, &obj->attachments) && !listed) {
    rvhdr_destroy(h);
    return nullptr;
  }
  return m;
}

void pose_morph(rv_morph* m) {
  apply_frame_mode(m);
  const morph_key* keys = m->keys;
  const s32 n = m->key_count;
  // Free-running modes let the frame leave the animation; the search reads the nearest end.
  f32 sought = m->frame;
  const f32 end_frame = keys[n].frame;
  // Written as a negation so that a NaN frame also ends up at 0. Only the copy is limited;
  // m->frame keeps its value.
  if (!(sought >= 0.0f)) sought = 0.0f;
  if (sought > end_frame) sought = end_frame;

  const u8* cursor = reinterpret_cast<const u8*>(m->cursor.get());
  const anim_key_pair found =
      anim_search_keys(reinterpret_cast<const u8*>(keys), reinterpret_cast<const u8*>(keys + n + 1),
                       sizeof(morph_key), &cursor, sought);
  m->cursor = reinterpret_cast<const morph_key*>(cursor);

  u8 start, end;
  f32 position;
  if (found.on) {
    const auto* k = reinterpret_cast<const morph_key*>(found.on);
    start = k->start_target;
    end = k->end_target;
    position = k->position;
  } else {
    const auto* prev = reinterpret_cast<const morph_key*>(found.prev);
    const auto* next = reinterpret_cast<const morph_key*>(found.next);
    start = next->start_target;
    end = next->end_target;
    // A new pair of targets fades in from its start rather than from the old pair's blend.
    const f32 from = prev->end_target == next->end_target ? prev->position : 0.0f;
    // found.t weighs the earlier key. With t 0.5, an earlier position of 0.25 and a next one of
    // 0.75, the same end target gives 0.5, while a changed one counts the earlier position as 0
    // and gives 0.375.
    position = from * found.t + next->position * (1.0f - found.t);
  }

  RpInterpolator* ip = m->interpolator;
  constexpr s32 kDirty = 0x03, kNoFrameUpdate = 0x04;
  ip->position = position;
  ip->flags |= kDirty;
  if (ip->startMorphTarget != start) {
    ip->startMorphTarget = start;
    ip->flags |= kDirty;
  }
  if (ip->endMorphTarget != end) {
    ip->endMorphTarget = end;
    ip->flags |= kDirty;
  }
  if (!(ip->flags & kNoFrameUpdate))
    if (RwFrame* frame = RpAtomicGetFrame(m->atomic)) RwFrameUpdateObjects(frame);
}

void morph_install() {
  rv_services.start_morph_proc = start_morph_proc;
  // The script services handle a matcher only as an rvhdr, so these adapters cast; that works
  // because hdr is the first member of bone_matcher.
  cmd_scene_services.start_bone_matcher = [](rvobj* parent, s32 parent_bone, rvobj* child,
                                             s32 child_bone, f32 approach_time) {
    return as_rvhdr(start_bone_matcher(parent, parent_bone, child, child_bone, approach_time));
  };
  cmd_scene_services.bone_matcher_parent_set_offset = [](rvhdr* m, const RVVECTOR* offset) {
    bone_matcher_parent_set_offset(reinterpret_cast<bone_matcher*>(m), offset);
  };
  cmd_scene_services.bone_matcher_child_set_offset = [](rvhdr* m, const RVVECTOR* offset) {
    bone_matcher_child_set_offset(reinterpret_cast<bone_matcher*>(m), offset);
  };
}
