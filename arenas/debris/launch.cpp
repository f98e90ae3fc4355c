// launch.cpp -- scenery knocked loose: sub-objects launched from the vector pad and watched by a
// monitor of 25 slots that adds gravity until a kill plane, a collision plane (which calls back
// into the arena script) or a level swap ends them; chunks watched by a second monitor that
// explodes or lets go of them when they land; the launch-velocity helpers built from the impact
// of the hit; and the glass shards started at a crossing sub-object.

#include <cmath>

#include "arenas/bgnd/bgnd.h"
#include "arenas/debris/debris_local.h"
#include "audio/game/game_sound.h"
#include "kernel/math/mtrand2.h"
#include "kernel/script/rv_cmdscript.h"
#include "scene/art/art.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/obj/rv_obj.h"

// Throws pieces of scenery and follows them to their end. A launch writes pose, velocity and scale
// into a sub-object, shows it and claims a slot in a monitor's data; the monitor, a process that
// wakes once a tick, then tests the active slots and adds gravity to their velocity. The globals
// here are the link between the two sides: a monitor must be started before a launch can do
// anything, and the plane commands act on the slot of the latest watched launch. While a collision
// routine runs, the crossing slot is published so that effect commands can find the sub-object.
launch_monitor_data* g_sobj_launch_monitor_pdata = nullptr;
launch_slot* g_active_launched_sobj_pdata = nullptr;
launch_slot* g_launched_sobj_crossing_plane_pdata = nullptr;
launch_monitor_data* g_chunk_launch_monitor_pdata = nullptr;

namespace {

// Landing counts from this far above the ground, so with the ground at 0 a piece at y 0.03 has
// already landed.
constexpr f32 GROUND_MARGIN = 0.03f;
constexpr f32 FAR_DOWN = -20.0f;
constexpr f32 CHUNK_FAR_Z = 60.0f;
constexpr f32 CHUNK_FX_RAISE = 0.5f;

// Pad vector v, or null for LAUNCH_PAD_NONE; any other index outside the pad is refused.
bool pad_ok(u32 v, bool none_ok, bool impact_ok) {
  // The impact value needs its own permission because it names no pad vector: pad() gives null for
  // it, and a caller that allows it must fetch impact() itself.
  return v < u32(SPAD_VECTOR_COUNT) || (none_ok && v == LAUNCH_PAD_NONE) ||
         (impact_ok && v == LAUNCH_PAD_IMPACT);
}
RVVECTOR* pad(u32 v) {
  return v < u32(SPAD_VECTOR_COUNT) ? &g_bgnd_scratch_pad_vectors[v] : nullptr;
}

RVVECTOR impact() {
  const f32* i = g_game_info.bgnd.collision_info.impact;
  return {i[0], i[1], i[2]};
}

launch_monitor_data* monitor_data() { return reinterpret_cast<launch_monitor_data*>(apdata); }

// Null on failure leaves the caller's global null, and later launches then return without touching
// their sub-object. The process is linked to the background object's list, which ties it to that
// arena.
launch_monitor_data* start_monitor(s32 pid, rvproc_entry* entry) {
  rvhdr* data = nullptr;
  rvproc* proc = _create_rvproc_generic_bigstack(pid, LAUNCH_MONITOR_PRIORITY, entry,
                                                 sizeof(launch_monitor_data), &data);
  if (!proc || !data) return nullptr;
  auto* d = reinterpret_cast<launch_monitor_data*>(data);
  for (launch_slot& s : d->slot) s = {};
  if (rvobj* bg = debris_bgnd_obj()) rv_insert(as_rvhdr(proc), &bg->further_list);
  return d;
}

// A slot counts as free by its active flag alone. Other fields keep old values after a release,
// which is why both launches assign an empty slot before filling it in.
launch_slot* free_slot(launch_monitor_data* d) {
  for (launch_slot& s : d->slot)
    if (!s.active) return &s;
  return nullptr;
}

// The owning object is unhidden as well as the sub-object, so a piece of a hidden model can
// appear.
void show(rvsobj* s) {
  update_rvsobj(s);
  unhide_sobj(s);
  if (rvobj* o = s->obj.get()) unhide_obj(o);
}

// Without hide the piece stays visible where it lies and merely loses its watcher. The instance is
// read first because the sub-object may have died while its slot was still active.
void release(launch_slot* s, bool hide) {
  if (hide)
    if (rvsobj* o = s->sobj.get(); o && rv_read_instance(&o->hdr)) hide_sobj(o);
  s->active = 0;
}

// A monitor ends: the globals that name its data are forgotten, so later commands find none.
[[noreturn]] void end_monitor(launch_monitor_data* d) {
  // The comparison matters when a newer monitor has taken over the global: an older one ending
  // later must not wipe the newer one's data.
  if (g_sobj_launch_monitor_pdata == d) {
    g_sobj_launch_monitor_pdata = nullptr;
    g_active_launched_sobj_pdata = nullptr;
    g_launched_sobj_crossing_plane_pdata = nullptr;
  }
  if (g_chunk_launch_monitor_pdata == d) g_chunk_launch_monitor_pdata = nullptr;
  rvproc_die();
}

// Kind 2 exists for kill planes alone. As a collision kind it gives null, like an unknown kind,
// and the monitor skips a null test, so the plane is never crossed.
launch_plane_test* plane_test(u32 kind, bool kill) {
  switch (kind) {
    case 0: return launch_sobj_watch_y_ground_plane;
    case 1: return launch_sobj_watch_dist_from_orgin;
    case 2: return kill ? launch_sobj_watch_y_far_down : nullptr;
    default: return nullptr;
  }
}

bool sobj_lives(const launch_slot& s) {
  const rvsobj* o = s.sobj.get();
  return o && rv_read_instance(&o->hdr);
}

}  // namespace

// ---- Plane tests -------------------------------------------------------------------------------

s32 launch_sobj_watch_y_ground_plane(launch_slot* slot, u32) {
  return sobj_get_world_pos(slot->sobj.get())->y <= debris_ground() + GROUND_MARGIN;
}

// The argument is a squared distance, measured flat from the origin in the sub-object's own pos:
// 100 fires beyond 10 units, as x 6 and z 8 give exactly 100 and do not yet pass.
s32 launch_sobj_watch_dist_from_orgin(launch_slot* slot, u32 argument) {
  const RVVECTOR& p = slot->sobj.get()->pos;
  return p.x * p.x + p.z * p.z > f32(argument);
}

s32 launch_sobj_watch_y_far_down(launch_slot* slot, u32) {
  return sobj_get_world_pos(slot->sobj.get())->y <= FAR_DOWN;
}

// ---- Launched sub-objects ----------------------------------------------------------------------

void start_sobj_launch_monitor() {
  // Forgetting the active slot keeps plane commands from writing into the slots of an earlier
  // monitor.
  g_sobj_launch_monitor_pdata = start_monitor(PID_SOBJ_LAUNCH_MONITOR, p_bgnd_launch_sobj_monitor);
  g_active_launched_sobj_pdata = nullptr;
}

void start_chunk_launch_monitor() {
  g_chunk_launch_monitor_pdata =
      start_monitor(PID_CHUNK_LAUNCH_MONITOR, p_bgnd_launch_chunk_monitor);
}

namespace {

// Gives a launched sub-object each velocity and scale it is launched with, with its motion bit.
void set_launch_motion(rvsobj* s, const RVVECTOR* vel, const RVVECTOR* angvel,
                       const RVVECTOR* scale) {
  // A null pointer leaves both the old value and its motion bit as they were; it does not zero
  // them.
  if (vel) {
    s->pos_vel = *vel;
    s->motion |= RVOBJ_POS_VEL;
  }
  if (angvel) {
    s->ang_vel = *angvel;
    s->motion |= RVOBJ_ANG_VEL;
  }
  if (scale) {
    s->scale = *scale;
    s->motion |= RVOBJ_SCALE;
  }
}

}  // namespace

void bgnd_launch_sobj(u32 model, s32 sobj_id, u32 pos_pad, u32 vel_pad, u32 angvel_pad, u32 ang_pad,
                      f32 gravity, u32 scale_pad) {
  // The pads are checked before anything is written, so a refused launch leaves the sub-object
  // unchanged.
  for (u32 v : {pos_pad, vel_pad, angvel_pad, ang_pad, scale_pad})
    if (!pad_ok(v, true, false)) {
      DEBUG_REPORT_ONCE("bgnd_launch_sobj: pad %u outside 0 to 8 and not 0xFF\n", v);
      return;
    }
  rvobj* obj = nullptr;
  if (model == PEBBLE_BGND_MODEL) {
    obj = debris_bgnd_obj();
  } else if (model < u32(BGND_PRELOAD_SLOTS)) {
    obj = bgnd_get_preload_obj(s32(model));
  } else {
    DEBUG_REPORT_ONCE("bgnd_launch_sobj: model %#x is neither the background nor a slot\n", model);
  }
  rvsobj* s = obj ? obj_find_sobj_by_id(obj, u32(sobj_id)) : nullptr;
  launch_monitor_data* d = g_sobj_launch_monitor_pdata;
  if (!s || !d) return;
  // The position and angle bits are set even when no pad is given; the sub-object then starts from
  // the pose it already has.
  s->motion |= RVOBJ_POS_SET;
  if (const RVVECTOR* v = pad(pos_pad)) s->pos = *v;
  s->motion |= RVOBJ_ANG_SET;
  if (const RVVECTOR* v = pad(ang_pad)) s->ang = *v;
  set_launch_motion(s, pad(vel_pad), pad(angvel_pad), pad(scale_pad));
  show(s);
  launch_slot* slot = free_slot(d);
  if (!slot) return;  // launched, but unwatched
  *slot = {};
  slot->sobj = s;
  slot->gravity = gravity;
  slot->active = 1;
  // Remembered so that the monitor can tell a level swap from the ground height changing under the
  // piece.
  slot->ground_at_launch = debris_ground();
  g_active_launched_sobj_pdata = slot;
}

void bgnd_set_collision_plane_for_launched_sobj(u32 kind, s32 script_fn, u32 argument) {
  launch_slot* s = g_active_launched_sobj_pdata;
  // A script function of 0 drops the whole command, argument included, and leaves an earlier
  // collision plane in force.
  if (!s || !script_fn) return;
  s->collision_on = 1;
  s->collision_fn = script_fn;
  s->argument = argument;
  s->collision_test = plane_test(kind, false);
}

void bgnd_set_kill_plane_for_launched_sobj(u32 kind) {
  launch_slot* s = g_active_launched_sobj_pdata;
  if (!s) return;
  // The kill test is handed the slot's argument, the same field that the collision command stores;
  // this command has none of its own.
  s->kill_on = 1;
  s->kill_test = plane_test(kind, true);
}

void bgnd_kill_all_launched_sobjs() {
  launch_monitor_data* d = g_sobj_launch_monitor_pdata;
  if (!d) {
    DEBUG_REPORT_ONCE("bgnd_kill_all_launched_sobjs: no launch monitor\n");
    return;
  }
  for (launch_slot& s : d->slot)
    if (s.active) release(&s, true);
}

f32 p_bgnd_launch_sobj_monitor() {
  for (;;) {
    launch_monitor_data* d = monitor_data();
    if (!d || !debris_bgnd_obj()) end_monitor(d);
    for (launch_slot& s : d->slot) {
      if (!s.active) continue;
      // Exact comparison of floats works here because both sides are copies of one stored height,
      // with no arithmetic between them. A swap between levels of equal height goes unnoticed.
      if (!sobj_lives(s) || debris_ground() != s.ground_at_launch) {
        release(&s, true);
      } else if (s.kill_on && s.kill_test && s.kill_test.get()(&s, s.argument)) {
        // The kill plane is tested before the collision plane, so a piece past both ends without
        // its script routine being called.
        release(&s, true);
      } else if (s.collision_on && s.collision_test && s.collision_test.get()(&s, s.argument)) {
        // A checked reference to this monitor's data, taken before the routine runs; d itself
        // cannot show afterwards whether the data still exists.
        item data;
        item_set(&data, &d->hdr);
        {
          fresh_cmdscript fresh;
          // Set just for the length of the call. The chunk and pebble burst commands read it, so
          // they work from inside a collision routine and refuse elsewhere.
          g_launched_sobj_crossing_plane_pdata = &s;
          if (fresh.state) debris_run_in_active(s.collision_fn);
          g_launched_sobj_crossing_plane_pdata = nullptr;
        }
        // The routine may have torn the arena down, this monitor with it.
        if (!item_check(&data) || !debris_bgnd_obj()) end_monitor(d);
        // Released after the routine, not before: while the slot is still active, free_slot passes
        // over it for a launch the routine makes.
        release(&s, true);
      } else {
        // Gravity changes the velocity after the tests have passed, scaled by game speed. The
        // monitor does not move the position itself.
        s.sobj.get()->pos_vel.y += s.gravity * game_speed;
      }
    }
    rvproc_sleep(1.0f);
  }
}

// ---- Launch velocities -------------------------------------------------------------------------

void bgnd_set_launch_velocity_based_on_sobj_pos(u32 pad_index, s32 sobj_a, s32 sobj_b,
                                                f32 horizontal, f32 vertical) {
  // Neither the none value nor the impact value is accepted, since the pad is written to.
  RVVECTOR* out = pad_ok(pad_index, false, false) ? pad(pad_index) : nullptr;
  rvobj* bg = debris_bgnd_obj();
  rvsobj* a = bg ? obj_find_sobj_by_id(bg, u32(sobj_a)) : nullptr;
  rvsobj* b = bg ? obj_find_sobj_by_id(bg, u32(sobj_b)) : nullptr;
  if (!out) DEBUG_REPORT_ONCE("bgnd_set_launch_velocity_based_on_sobj_pos: pad %u\n", pad_index);
  if (!out || !a || !b) return;
  RVVECTOR d = {sobj_get_world_pos(b)->x - sobj_get_world_pos(a)->x, 0.0f,
                sobj_get_world_pos(b)->z - sobj_get_world_pos(a)->z};
  const f32 len = std::sqrt(d.x * d.x + d.z * d.z);
  // Only the flat direction from a to b counts. With b 3 along x and 4 along z from a, horizontal
  // 2 and vertical 0.5, the length is 5 and the result is 1.2, 0.5, 1.6. Two pieces on one spot
  // give a purely vertical launch instead of a division by zero.
  d = len > 0.0f ? RVVECTOR{d.x / len, 0.0f, d.z / len} : RVVECTOR{};
  *out = {d.x * horizontal, vertical, d.z * horizontal};
}

namespace {

void impact_velocity(RVVECTOR* out, f32 speed, f32 vy, f32 yaw) {
  RVVECTOR v;
  const RVVECTOR i = impact();
  scale_v3(&v, &i, speed);
  v.y = vy;
  rotate_xz(out, &v, yaw);
  out->y = vy;
}

}  // namespace

void bgnd_set_sobj_launch_params_exact(u32 vel_pad, u32 angvel_pad, f32 speed, f32 avx, f32 avy,
                                       f32 avz, f32 vy, f32 yaw) {
  if (!pad_ok(vel_pad, false, false) || !pad_ok(angvel_pad, false, false)) {
    DEBUG_REPORT_ONCE("bgnd_set_sobj_launch_params_exact: pads %u, %u\n", vel_pad, angvel_pad);
    return;
  }
  impact_velocity(pad(vel_pad), speed, vy, yaw);
  *pad(angvel_pad) = {avx, avy, avz};
}

void bgnd_set_sobj_launch_params(u32 vel_pad, u32 angvel_pad, u32 src_pad, f32 speed, f32 av_scale,
                                 f32 rx, f32 ry, f32 rz, f32 vy, f32 yaw) {
  if (!pad_ok(vel_pad, false, false) || !pad_ok(angvel_pad, false, false) ||
      !pad_ok(src_pad, false, true)) {
    DEBUG_REPORT_ONCE("bgnd_set_sobj_launch_params: pads %u, %u, %u\n", vel_pad, angvel_pad,
                      src_pad);
    return;
  }
  // Copied before the velocity is written, because the source pad may be the velocity pad itself.
  const RVVECTOR src = src_pad == LAUNCH_PAD_IMPACT ? impact() : *pad(src_pad);
  impact_velocity(pad(vel_pad), speed, vy, yaw);
  RVVECTOR* av = pad(angvel_pad);
  // The spin follows the source vector, and each axis then gets its own random offset, so pieces
  // from the same hit tumble differently.
  scale_v3(av, &src, av_scale);
  av->x += sfrand(rx);
  av->y += sfrand(ry);
  av->z += sfrand(rz);
}

// ---- Chunks ------------------------------------------------------------------------------------

f32 bgnd_launch_chunk(rvsobj* sobj, const RVVECTOR* pos, const RVVECTOR* vel,
                      const RVVECTOR* angvel, const RVVECTOR* ang, u32 landing_kind,
                      const RVVECTOR* scale, u32 value_a, u32 value_b, f32 gravity) {
  launch_monitor_data* d = g_chunk_launch_monitor_pdata;
  // The result is 0 on each path, so it does not tell a caller whether the chunk was launched.
  if (!d || !pos || !sobj) return 0.0f;
  sobj->pos = *pos;
  sobj->motion |= RVOBJ_POS_SET;
  if (ang) {
    sobj->ang = *ang;
    sobj->motion |= RVOBJ_ANG_SET;
  }
  set_launch_motion(sobj, vel, angvel, scale);
  show(sobj);
  launch_slot* slot = free_slot(d);
  // With the slots full the chunk has been posed and shown but goes unwatched: it gets no gravity
  // and no landing.
  if (!slot) return 0.0f;
  *slot = {};
  slot->sobj = sobj;
  slot->gravity = gravity;
  slot->landing_kind = landing_kind;
  slot->value_a = value_a;
  slot->value_b = value_b;
  slot->active = 1;
  slot->ground_at_launch = debris_ground();
  return 0.0f;
}

namespace {

// Without the effect or an emitter in it the sound still plays. The effect is raised above the
// chunk, so one lying at y 0.02 bursts at 0.52.
void explode_chunk(rvsobj* s) {
  snd_req(randu0(100) < 50 ? CHUNK_SOUND_A : CHUNK_SOUND_B);
  const fx_handle fx = fx_by_owner(CHUNK_EXPLOSION_FX, FX_OWNER_ARENA);
  const fx_handle emitter = fx ? fx_next_emitter(fx) : 0;
  if (emitter)
    rv_chess_launch_fx_at_pos_with_obj_emit_based(emitter, s->pos.x, s->pos.y + CHUNK_FX_RAISE,
                                                  s->pos.z);
}

}  // namespace

f32 p_bgnd_launch_chunk_monitor() {
  for (;;) {
    launch_monitor_data* d = monitor_data();
    if (!d || !debris_bgnd_obj()) end_monitor(d);
    for (launch_slot& s : d->slot) {
      if (!s.active) continue;
      if (!sobj_lives(s) || debris_ground() != s.ground_at_launch) {
        release(&s, true);
        continue;
      }
      rvsobj* o = s.sobj.get();
      // This reads the chunk's own pos, where the launched pieces' ground test reads the world
      // position.
      if (o->pos.y <= debris_ground() + GROUND_MARGIN) {
        // Kind 0 explodes and hides the chunk, kind 1 leaves it lying in view and frees the slot.
        // Another kind keeps its slot and gets no more gravity while it is down. When the monitor
        // ends here its global is cleared, and further chunk launches do nothing until it is
        // started again.
        if (s.landing_kind == 0) {
          // A chunk landing far out ends the whole monitor where it lies.
          if (o->pos.z > CHUNK_FAR_Z) end_monitor(d);
          explode_chunk(o);
          release(&s, true);
        } else if (s.landing_kind == 1) {
          release(&s, false);
        }
        continue;
      }
      o->pos_vel.y += s.gravity * game_speed;
    }
    rvproc_sleep(1.0f);
  }
}

void bgnd_chunk_explosion_match_velocity_with_params(f32 vel_scale, f32 vy_base, f32 vy_range,
                                                     const char* model_name, s32 count, s32 a,
                                                     s32 b, s32 c) {
  const launch_slot* slot = g_launched_sobj_crossing_plane_pdata;
  rvsobj* s = slot ? slot->sobj.get() : nullptr;
  if (!s) {
    DEBUG_REPORT_ONCE("bgnd_chunk_explosion_match_velocity_with_params: no crossing sub-object\n");
    return;
  }
  RVVECTOR pos = *sobj_get_world_pos(s);
  pos.y += 0.1f;
  // The shards inherit the flat motion but not the fall: a piece moving at 0.2, -0.4, 0.1 with
  // scale 0.5 gives x 0.1 and z 0.05, while y comes from vy_base and its random part.
  const RVVECTOR vel = {s->pos_vel.x * vel_scale, vy_base + frand(vy_range),
                        s->pos_vel.z * vel_scale};
  const u32 art = model_name ? get_artid_of_named_item_in_slot(BGND_ART_SLOT, model_name) : 0;
  start_pfx_glass_shards(art, &pos, &vel, count, a, b, c);
}

// Drops the names without ending the monitors or hiding what they watch; commands that come later
// find nothing to act on.
void forget_launches() {
  g_sobj_launch_monitor_pdata = nullptr;
  g_active_launched_sobj_pdata = nullptr;
  g_launched_sobj_crossing_plane_pdata = nullptr;
  g_chunk_launch_monitor_pdata = nullptr;
}
