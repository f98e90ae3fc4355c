// ctrl.cpp -- the scene-object controller: one process that moves groups of the arena's
// sub-objects with timed motions (shadow scale, blend back to the start height, drift away from
// the centre, fall, sine bob), two motion slots per sub-object used in turn, with a random start
// delay and a removal countdown per sub-object.

#include <cmath>

#include "arenas/debris/debris_local.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "scene/obj/rv_obj.h"

// Registers sub-objects as records on one controller process, then lets script calls give motions
// to whole groups of them. A call fills a motion slot in each matching record; p_obj_ctrl later
// walks the records every tick, runs the slot's update function and moves its interpolated values
// on. The process must be started before sections are inserted, and sections inserted before
// motions are set, since calls that find no controller or no matching record do nothing. The start
// delay is shared state, read when a motion is set.
s32 g_ticks_delay = 0;
s32 g_delay_rnd = 0;

namespace {

rvproc* controller() { return reinterpret_cast<rvproc*>(item_check(&sobj_ctrl_proc_item)); }

ctrl_record* record_of(rvptr* node) { return reinterpret_cast<ctrl_record*>(node->target.get()); }

// Fills the next slot of every record of the group (-1: every record, unless exact) with the
// motion's common fields and hands it to fill for the motion's own values.
template <class Fill>
void set_motion(s32 group, s32 duration, ctrl_update* update, bool exact, Fill fill) {
  // Slots alternate whether or not they are still busy: three calls in a row use slots 0, 1 and 0,
  // so the third replaces the first motion even if it is running.
  rvproc* proc = controller();
  if (!proc) return;
  for (rvptr* n = first_rvptr(&proc->data_list); n; n = next_rvptr(n)) {
    ctrl_record* r = record_of(n);
    if (r->group != group && (exact || group != -1)) continue;
    const s32 index = r->next_slot & 1;
    ctrl_motion& m = r->slot[index];
    m = {};
    m.duration = m.remaining = duration;
    // The added 1 keeps the argument above zero when the range is 0.
    m.delay = g_ticks_delay + s32(randu0(u32(g_delay_rnd + 1)));
    m.prev_offset = 0.0f;
    m.update = update;
    m.slot_index = index;
    r->next_slot = (index + 1) % 2;
    fill(r, m);
  }
}

// A record can outlive its sub-object, so a non-null address is not enough: an instance of zero
// also counts as gone.
rvsobj* live_sobj(ctrl_record* r) {
  rvsobj* s = r->sobj.get();
  return s && s->hdr.instance ? s : nullptr;
}

// The share still to run, falling from 1 to 0, so it weights the start value. Callers must rule
// out a zero duration first.
f32 progress(const ctrl_motion& m) { return f32(m.remaining) / f32(m.duration); }

}  // namespace

void start_sobj_ctrl_proc() {
  // An existing controller keeps its records and the current delay; only a fresh start resets the
  // delay to zero.
  if (controller()) return;
  rvproc* proc = create_rvproc(SOBJ_CTRL_PRIORITY, get_rvproc_nostack(nullptr), PID_SOBJ_CTRL,
                               p_obj_ctrl, nullptr);
  if (!proc) return;
  g_ticks_delay = 0;
  g_delay_rnd = 0;
  item_set(&sobj_ctrl_proc_item, as_rvhdr(proc));
  if (rvobj* bg = debris_bgnd_obj()) rv_insert(as_rvhdr(proc), &bg->further_list);
}

void destroy_sobj_ctrl_proc() {
  item_destroy(&sobj_ctrl_proc_item);
  item_clear(&sobj_ctrl_proc_item);
}

// Affects motions set afterwards; those already in a slot keep the delay they drew.
void rvh_set_update_delay(s32 base, s32 range) {
  g_ticks_delay = base;
  g_delay_rnd = range;
}

void insert_obj_ctrl_section(rvsobj* sobj, s32 group) {
  rvproc* proc = controller();
  if (!proc || !sobj) return;
  rvhdr* h = get_rvpdata_generic(sizeof(ctrl_record));
  if (!h) return;
  zero_pdata_payload(sizeof(ctrl_record), h);
  if (!rv_append(h, &proc->data_list)) {
    destroy_rvpdata_generic(h);
    return;
  }
  auto* r = reinterpret_cast<ctrl_record*>(h);
  r->start_pos = sobj->pos;
  r->sobj = sobj;
  r->start_dist = std::sqrt(v3_dot_v3(&sobj->pos, &sobj->pos));
  r->group = group;
  // The zeroed payload would leave 0 here, which means removal on the next tick.
  r->countdown = -1;
  r->next_slot = 0;
  sobj->motion |= RVOBJ_POS_SET;
}

void bgnd_insert_obj_ctrl_section(s32 sobj_id, s32 group) {
  rvobj* bg = debris_bgnd_obj();
  if (rvsobj* s = bg ? obj_find_sobj_by_id(bg, u32(sobj_id)) : nullptr)
    insert_obj_ctrl_section(s, group);
}

void bgnd_obj_insert_obj_ctrl_section(s32 slot, s32 group) {
  if (slot < 0 || slot >= 15) {
    DEBUG_REPORT_ONCE("bgnd_obj_insert_obj_ctrl_section: slot %d outside 0 to 14\n", slot);
    return;
  }
  if (rvsobj* s = bgnd_fetch_sobj(u32(slot), 0)) insert_obj_ctrl_section(s, group);
}

// A count of 3 removes the piece on the fourth tick, because removal comes when the countdown
// drops below zero. A negative count cancels a pending removal.
void rvh_removehide_by_group(s32 group, s32 ticks) {
  rvproc* proc = controller();
  if (!proc) return;
  for (rvptr* n = first_rvptr(&proc->data_list); n; n = next_rvptr(n))
    if (ctrl_record* r = record_of(n); group == -1 || r->group == group) r->countdown = ticks;
}

void rvh_shadow_scale(s32 group, s32 duration, f32 start, f32 end) {
  // The exact match means -1 reaches only records whose group is -1, not every record as in the
  // other motions.
  set_motion(group, duration, update_func_shadow_scale, true, [&](ctrl_record*, ctrl_motion& m) {
    m.a_start = m.a_current = start;
    m.a_end = end;
    m.mode = CTRL_INTERPOLATE_A;
  });
}

void rvh_blend_start_update_by_group(s32 group, s32 duration) {
  set_motion(group, duration, update_func_blend_start, false, [](ctrl_record*, ctrl_motion&) {});
}

void rvh_gravity_update_by_group(s32 group, s32 duration, f32 vx, f32 vy, f32 vz, f32 accel) {
  set_motion(group, duration, update_func_fall, false, [&](ctrl_record*, ctrl_motion& m) {
    m.vel = {vx, vy, vz};
    m.accel = accel;
  });
}

void rvh_away_vel_update_by_group(s32 group, s32 duration, f32 speed_start, f32 speed_end,
                                  f32 jitter) {
  set_motion(group, duration, update_func_awayxz, false, [&](ctrl_record* r, ctrl_motion& m) {
    m.b_start = m.b_current = speed_start + frand(jitter) - jitter / 2.0f;
    m.b_end = speed_end;
    rvsobj* s = live_sobj(r);
    // vel holds a direction here, not a velocity. It is normalised with the height included, so a
    // piece at (3, 4, 0) gets (0.6, 0.8, 0) and drifts sideways at 0.6 of the speed. A piece at
    // the origin stays put.
    m.vel = s ? s->pos : RVVECTOR{};
    const f32 len = std::sqrt(v3_dot_v3(&m.vel, &m.vel));
    m.vel = len > 0.0f ? RVVECTOR{m.vel.x / len, m.vel.y / len, m.vel.z / len} : RVVECTOR{};
  });
}

void rvh_set_sin_update_by_group(s32 group, s32 duration, u32 mode, u32 extra, f32 amp_start,
                                 f32 amp_end, f32 freq_start, f32 freq_end, f32 phase_base,
                                 f32 phase_range) {
  set_motion(group, duration, update_func_sin, false, [&](ctrl_record*, ctrl_motion& m) {
    m.mode = mode | extra;
    m.a_start = m.a_current = amp_start;
    m.a_end = amp_end;
    m.b_start = m.b_current = freq_start;
    m.b_end = freq_end;
    m.phase_base = phase_base;
    m.phase_range = phase_range;
  });
}

void rvh_set_rotate_update_by_group(s32, s32, f32, f32, f32, s32) {}

// ---- The controller's tick ---------------------------------------------------------------------

f32 p_obj_ctrl() {
  rvproc* proc = aproc;
  if (!proc) return 1.0f;
  for (rvptr* n = first_rvptr(&proc->data_list); n;) {
    // Fetched first because the record may be destroyed below.
    rvptr* next = next_rvptr(n);
    ctrl_record* r = record_of(n);
    rvsobj* s = live_sobj(r);
    n = next;
    if (!s) continue;
    if (r->countdown >= 0 && --r->countdown < 0) {
      r->countdown = -1;
      hide_sobj(s);
      rvhdr_destroy(&r->hdr);
      continue;
    }
    for (ctrl_motion& m : r->slot) {
      if (!m.update) continue;
      if (m.delay > 0) {
        // Waiting does not use up the duration.
        --m.delay;
        continue;
      }
      // The update runs before the values and the count move on, so a duration of 4 gives five
      // updates, with 4, 3, 2, 1 and 0 remaining; a duration of 0 gives one.
      m.update.get()(r, m.slot_index);
      if (!rv_read_instance(&r->hdr)) break;  // the motion removed the piece
      if (m.duration == -1) continue;
      if (m.mode & CTRL_INTERPOLATE_A)
        m.a_current =
            m.duration == 0 ? 0.0f : m.a_start * progress(m) + m.a_end * (1.0f - progress(m));
      m.b_current =
          m.duration == 0 ? m.b_end : m.b_start * progress(m) + m.b_end * (1.0f - progress(m));
      if (--m.remaining < 0) {
        m.remaining = 0;
        m.update = nullptr;
      }
    }
  }
  return 1.0f;
}

// ---- The motions -------------------------------------------------------------------------------

void update_func_shadow_scale(ctrl_record* r, s32 slot) {
  rvsobj* s = live_sobj(r);
  if (!s) return;
  const ctrl_motion& m = r->slot[slot & 1];
  if (m.duration > 0) {
    s->motion |= RVOBJ_SCALE;
    s->scale = {1.0f, 1.0f, m.a_current};
    return;
  }
  // A duration of zero or less removes the piece and its record, which is why the tick checks the
  // record after each update.
  hide_sobj(s);
  rvhdr_destroy(&r->hdr);
}

void update_func_blend_start(ctrl_record* r, s32 slot) {
  rvsobj* s = live_sobj(r);
  if (!s) return;
  const ctrl_motion& m = r->slot[slot & 1];
  if (m.duration <= 0) {
    s->pos.y = r->start_pos.y;
    return;
  }
  const f32 t = progress(m);
  // Blends from the current height, so the steps compound: 8 units above the start with duration 4
  // goes 8, 6, 3, 0.75, 0. The last update has t at 0 and lands exactly on the start height.
  s->pos.y = s->pos.y * t + r->start_pos.y * (1.0f - t);
}

void update_func_awayxz(ctrl_record* r, s32 slot) {
  rvsobj* s = live_sobj(r);
  if (!s) return;
  const ctrl_motion& m = r->slot[slot & 1];
  s->pos.x += m.vel.x * m.b_current * SOBJ_CTRL_TICK;
  s->pos.z += m.vel.z * m.b_current * SOBJ_CTRL_TICK;
}

void update_func_fall(ctrl_record* r, s32 slot) {
  rvsobj* s = live_sobj(r);
  if (!s) return;
  ctrl_motion& m = r->slot[slot & 1];
  // Position moves before the velocity changes, so the first update uses the launch velocity
  // unaltered.
  v3_x_v_add_v3(&s->pos, &m.vel, SOBJ_CTRL_TICK);
  m.vel.y += m.accel * SOBJ_CTRL_TICK;
}

void update_func_sin(ctrl_record* r, s32 slot) {
  rvsobj* s = live_sobj(r);
  if (!s) return;
  ctrl_motion& m = r->slot[slot & 1];
  const f32 seconds = f32(m.duration - m.remaining) * SOBJ_CTRL_TICK;
  f32 source;
  if (m.mode & CTRL_PHASE_DISTANCE)
    source = r->start_dist;
  else if (m.mode & CTRL_PHASE_X)
    source = s->pos.x;
  else if (m.mode & CTRL_PHASE_HEADING)
    source = std::atan2(r->start_pos.x, r->start_pos.z);
  else
    source = s->pos.x;
  const f32 phase = source * (m.phase_base + frand(m.phase_range));
  const f32 v = m.a_current * std::sin(6.28f * m.b_current * seconds + phase);
  // Adding only the change since the last update lets the bob ride on height changes made by the
  // other slot. Nothing takes the last offset back when the motion ends.
  s->pos.y += v - m.prev_offset;
  m.prev_offset = v;
}

// Drops the reference without destroying the process, unlike destroy_sobj_ctrl_proc.
void forget_ctrl() {
  item_clear(&sobj_ctrl_proc_item);
  g_ticks_delay = 0;
  g_delay_rnd = 0;
}
