// cloudspire.cpp -- the cloudspire arena's explosion of a fighter: his limbs burst from a point,
// his head flies at the lens and bounces off it, a blood splat on the screen and a pool below.

#include <cmath>
#include <numbers>

#include "arenas/bgnd/bgnd.h"
#include "arenas/setpieces/setpieces.h"
#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/cmds/cmds.h"
#include "fight/camera/camera.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "finishers/blood/blood.h"
#include "finishers/cmds/cmds.h"
#include "finishers/gore/gore.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "scene/anim/rv_anim.h"
#include "scene/art/art.h"
#include "scene/limbs/limbs.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

namespace {

constexpr f32 kPi = std::numbers::pi_v<f32>;
// y points up, so this pulls down. At one addition per tick, a limb thrown up at 0.06 climbs for
// about 20 ticks before it turns.
constexpr f32 kGravity = -0.003f;
constexpr f32 kLimbLift = 0.35f;  // limbs start above the point, and rest above the floor
constexpr u8 kFlying = RVOBJ_POS_VEL | RVOBJ_ANG_SET | RVOBJ_ANG_VEL | RVOBJ_GRAVITY;
// The trigger is a distance from the camera, but the speed is a fraction of the gap: at 0.025 the
// whole gap would take 40 ticks. The rebound is the share of speed the head keeps after the
// bounce.
constexpr f32 kLensTrigger = 0.59f, kLensRebound = 0.95f, kLensSpeed = 0.025f;
constexpr s32 kLensStickTicks = 4, SND_HEAD_AT_LENS = 303;
constexpr sec_slot_handle ARENA_ART = 0x2001E;
constexpr s32 SPLAT_PICTURE_ID = 0x2094, SPLAT_LAYER = 41, BODYSPLAT_ID = 0x2094;
constexpr u32 SPLAT_DISPLAY_FLAG = 0x20;
constexpr f32 kRestSpeed = 0.004f, kSpinStop = 0.005f, kBounce = 0.45f, kSpinDamp = 0.6f;

// The pool's data: where it lies, its scale, and the object once loaded.
struct bodysplat_data {
  // Must stay the first member, because the process data arrives as an rvhdr pointer and is cast
  // to this struct.
  rvhdr hdr;
  RVVECTOR pos;
  f32 scale;
  // Empty until the first tick of p_cloudspire_bodysplat, which takes an empty item as the sign
  // that the model must still be loaded.
  item obj;
};

// A null info gives a zeroed result, so callers test the fighter and record they need instead of
// the pointer they passed.
limb_player player_of(plyr_info_struct* info) {
  limb_player out = {};
  if (info) SERVICE(limbs_services, player)(info, &out);
  return out;
}

RVVECTOR minus(RVVECTOR a, RVVECTOR b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
RVVECTOR scaled(RVVECTOR v, f32 k) { return {v.x * k, v.y * k, v.z * k}; }

// v reflected about the unit normal n: v - 2 (v . n) n.
RVVECTOR reflected(RVVECTOR v, RVVECTOR n) {
  // With v = (1, -2, 0) and n = (0, 1, 0), d is -4 and the result is (1, 2, 0). An n that isn't of
  // unit length would change the speed as well as the direction.
  const f32 d = 2.0f * (v.x * n.x + v.y * n.y + v.z * n.z);
  return {v.x - d * n.x, v.y - d * n.y, v.z - d * n.z};
}

// sfrand(0.02) pushed 0.03 further from 0.
f32 sideways() {
  // A draw of exactly 0 takes the second branch and gives -0.03, so no limb leaves with less than
  // 0.03 of speed on x or z.
  const f32 v = sfrand(0.02f);
  return v > 0.0f ? v + 0.03f : v - 0.03f;
}

void splat_picture(s32 x, s32 y, u32 flags) {
  rvpdata_screen_obj* p =
      load_named_2d_pfxobj_xy(ARENA_ART, SPLAT_PICTURE_ID, "CK_BLOODSPLAT", 0, x, y, SPLAT_LAYER);
  if (!p) return;
  p->scale_x = p->scale_y = 2.0f;
  // The bits are added to those the loader set, so passing 0 leaves the picture as loaded.
  p->flags |= flags;
}

void start_bodysplat(f32 x, f32 y, f32 z) {
  rvhdr* data = nullptr;
  rvproc* proc =
      _create_rvproc_generic_nostack(PID_CLOUDSPIRE_BODYSPLAT, PRIORITY_SETPIECE,
                                     p_cloudspire_bodysplat, sizeof(bodysplat_data), &data);
  if (!proc || !data) return;
  // Zeroing comes before the fields are filled; it also leaves obj empty, which makes the process
  // load the model on its first tick.
  zero_pdata_payload(sizeof(bodysplat_data), data);
  auto* d = reinterpret_cast<bodysplat_data*>(data);
  d->pos = {x, y, z};
  d->scale = 1.0f;
}

// The head's flight at the lens: it goes straight (no gravity) while the monitor watches it.
void aim_head_at_lens(rvobj* head, rvobj* camera) {
  // The speed is fixed once, from the gap at this moment. A head 4 units away gets 0.1 per tick
  // and doesn't follow a camera that moves later.
  head->pos_vel = scaled(minus(camera->pos, head->pos), kLensSpeed);
  // The call reads head->gravity, so it has to come before the line that clears it.
  start_cam_bounce_monitor(head, head->gravity, kLensTrigger, kLensRebound, kLensSpeed);
  head->gravity = 0.0f;
}

// The current fighter's facial damage, raised through the monitors' service on his record.
void add_facial_damage_to(rvpdata_plyr* record, f32 amount) {
  // The service takes no fighter argument, so the global is pointed at the wanted record for the
  // call and then put back for whatever runs next in this process.
  rvpdata_plyr* was = plyr_pdata;
  plyr_pdata = record;
  SERVICE(combat_cmds_services, add_facial_damage)(amount);
  plyr_pdata = was;
}

}  // namespace

// Sleeps several times, so it must be called from a process that can sleep. The limbs are launched
// at once; two monitors started along the way then handle the head at the lens and the limbs on
// the floor while this function waits between effects.
void cloudspire_player_explode(s32 side, f32 x, f32 y, f32 z) {
  plyr_info_struct* info = &g_game_info.players[side ? 1 : 0];
  const limb_player p = player_of(info);
  if (!p.fighter) return;
  p.fighter->behaviour &= u8(~RVOBJ_HEAD_TRACK);
  p.fighter->pos = {x, y, z};
  p.fighter->motion |= RVOBJ_POS_CHANGED;
  bgnd_launch_fx_at_position("meat_chunk_explode", x, y, z);
  bgnd_hide_mirror_guys();

  init_plyr_severed_limb_list(info);
  limb_sever_show_z_meat_chunks_all(p.fighter);
  if (p.record)
    if (auto* anim = reinterpret_cast<rvproc*>(item_check(&p.record->anim_proc)))
      xfer_proc(anim, p_anim_idle);

  // Read before the damage is raised, so the last line can put the old value back.
  const f32 facial_damage = p.record ? p.record->facial_damage : 0.0f;
  if (p.record) add_facial_damage_to(p.record, 1.0f);

  // A limb with no object is skipped, and the others still fly. Index 0 is the head, which leaves
  // the loop body early and gets none of the random speeds below.
  for (s32 n = 0; n < LIMB_COUNT; ++n) {
    rvobj* limb = limb_sever_limb_obj(info, n);
    if (!limb) continue;
    limb->pos = {x, y + kLimbLift, z};
    limb->motion |= kFlying;
    limb->gravity = kGravity;
    if (n == 0) {
      rvobj_zero_bone_rots(limb);
      limb->ang_vel = {0.09f, 0.08f, limb->ang_vel.z};
      limb->ang = {kPi, kPi, 0.0f};
      // Overrides the gravity set a few lines above. With no camera the head keeps that gravity
      // and simply drops, and no bounce monitor is started.
      if (rvobj* camera = camera_object()) aim_head_at_lens(limb, camera);
      const RVVECTOR offset = {0.0f, 0.0f, 0.0f}, spurt = {0.8f, -1.0f, 0.0f};
      if (gusher_rec* g = start_gusher(heart_beat, p.record, limb, 16, &offset, &spurt))
        rv_insert_no_own(&g->hdr, &gusher_list);
      continue;
    }
    limb->pos_vel.y = 0.03f + frand(0.03f);
    limb->pos_vel.x = sideways();
    limb->pos_vel.z = sideways();
    limb->ang_vel = {sfrand(0.1f), sfrand(0.1f), sfrand(0.1f)};
  }

  if (!start_xpd_obj_monitor(info)) return;
  splat_picture(0, 72, 0);
  start_bodysplat(x, y, z);
  // The three bursts at the point come 0, 8 and 16 ticks after the start.
  rvproc_sleep(8.0f);
  bgnd_launch_fx_at_position("meat_chunk_explode2", x, y, z);
  rvproc_sleep(8.0f);
  bgnd_launch_fx_at_position("meat_chunk_explode3", x, y, z);
  while (find_rvproc_pid(PID_CAM_BOUNCE_MONITOR)) rvproc_sleep(1.0f);

  // The wait above ends when the bounce monitor's process is gone, or at once if it never started.
  // The head is looked up again because it may have been destroyed meanwhile.
  if (rvobj* head = limb_sever_limb_obj(info, 0)) {
    // The flight at the lens had switched the pull off; giving it back lets the head fall to where
    // p_xpd_obj_monitor makes it bounce.
    head->gravity = kGravity;
    head->motion |= RVOBJ_GRAVITY;
    shake_camera(3, 0.01f);
    splat_picture(160, 90, SPLAT_DISPLAY_FLAG);
  }
  rvproc_sleep(120.0f);
  // The record may have gone while the explosion slept.
  const limb_player after = player_of(info);
  if (after.record) after.record->facial_damage = facial_damage;
}

rvproc* start_xpd_obj_monitor(plyr_info_struct* info) {
  rvhdr* data = nullptr;
  rvproc* proc = _create_rvproc_generic_nostack(PID_XPD_OBJ_MONITOR, PRIORITY_SETPIECE,
                                                p_xpd_obj_monitor, sizeof(xpd_monitor_data), &data);
  if (!proc || !data) return nullptr;
  zero_pdata_payload(sizeof(xpd_monitor_data), data);
  // Keeps the pointer, not a copy, so the player info must outlive the monitor.
  reinterpret_cast<xpd_monitor_data*>(data)->info = info;
  return proc;
}

void start_cam_bounce_monitor(rvobj* head, f32 gravity, f32 trigger, f32 rebound, f32 speed) {
  rvhdr* data = nullptr;
  rvproc* proc =
      _create_rvproc_generic_nostack(PID_CAM_BOUNCE_MONITOR, PRIORITY_SETPIECE,
                                     p_cam_bounce_monitor, sizeof(cam_bounce_data), &data);
  if (!proc || !data) return;
  zero_pdata_payload(sizeof(cam_bounce_data), data);
  auto* d = reinterpret_cast<cam_bounce_data*>(data);
  // Held as an item, so the monitor can find out through item_check that the head has gone.
  item_set(&d->head, &head->hdr);
  d->gravity = gravity;
  d->trigger = trigger;
  d->rebound = rebound;
  d->speed = speed;
}

// Runs in two stages told apart by d->stuck: watch the distance, then throw the head back. A
// positive return is the wait in ticks before the next call, and -1 ends the process.
f32 p_cam_bounce_monitor() {
  auto* d = reinterpret_cast<cam_bounce_data*>(apdata);
  rvobj* head = d ? as_rvobj(item_check(&d->head)) : nullptr;
  rvobj* camera = camera_object();
  // Ending also matters to cloudspire_player_explode, which sleeps until this process is gone.
  if (!head || !camera) return -1.0f;
  if (d->stuck == 0) {
    const RVVECTOR gap = minus(camera->pos, head->pos);
    if (std::sqrt(gap.x * gap.x + gap.y * gap.y + gap.z * gap.z) > d->trigger) return 1.0f;
    // At the lens: the head sticks there a moment.
    d->vel = head->pos_vel;
    // Both speeds are saved because the next lines zero them on the head, and the second stage
    // needs them 4 ticks later.
    d->ang_vel = head->ang_vel;
    head->pos_vel = {};
    head->ang_vel = {};
    snd_req(SND_HEAD_AT_LENS);
    d->stuck = 1;
    return f32(kLensStickTicks);
  }
  // Off the lens: back along the camera's forward axis, slower.
  head->ang_vel = d->ang_vel;
  RVVECTOR n = rvobj_get_matrix(camera)->at;
  // reflected needs a unit normal. A zero axis is left as it is, and then the velocity comes back
  // unchanged.
  const f32 len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (len > 0.0f) n = scaled(n, 1.0f / len);
  RVVECTOR v = reflected(d->vel, n);
  // One step at full speed takes the head off the lens before the slower speed applies: 0.1
  // towards the camera becomes a 0.1 step away, then 0.095 per tick.
  head->pos = {head->pos.x + v.x, head->pos.y + v.y, head->pos.z + v.z};
  head->motion |= RVOBJ_POS_CHANGED;
  head->pos_vel = scaled(v, d->rebound);
  return -1.0f;
}

f32 p_xpd_obj_monitor() {
  auto* d = reinterpret_cast<xpd_monitor_data*>(apdata);
  if (!d || d->tick >= XPD_MONITOR_TICKS) return -1.0f;
  const f32 floor = g_game_info.bgnd.ground_height + kLimbLift;
  const RVVECTOR up = {0.0f, 1.0f, 0.0f};
  for (s32 n = 0; n < LIMB_COUNT; ++n) {
    rvobj* limb = limb_sever_limb_obj(d->info, n);
    // A limb exactly at floor height counts as clear, so one that was put there and brought to
    // rest isn't handled again.
    if (!limb || limb->pos.y >= floor) continue;
    limb->pos.y = floor;
    limb->motion |= RVOBJ_POS_CHANGED;
    // All three axes lose speed, not just the vertical: (0.04, -0.06, 0) leaves the floor as
    // (0.018, 0.027, 0).
    limb->pos_vel = scaled(reflected(limb->pos_vel, up), kBounce);
    const RVVECTOR& v = limb->pos_vel;
    if (std::fabs(v.x) < kRestSpeed && std::fabs(v.y) < kRestSpeed && std::fabs(v.z) < kRestSpeed) {
      limb->pos_vel = {};
      // Without this the pull would drag a resting limb under the floor and start the bounce
      // again.
      limb->gravity = 0.0f;
      limb->ang_vel = {};
    } else {
      // Spin drops with each bounce. From 0.1 it falls below the stop value on the sixth one and
      // is set to 0.
      for (f32* w : {&limb->ang_vel.x, &limb->ang_vel.y, &limb->ang_vel.z}) {
        *w *= kSpinDamp;
        if (std::fabs(*w) < kSpinStop) *w = 0.0f;
      }
    }
  }
  // The countdown moves only inside this window of ticks. It starts at 0, so the first sound comes
  // at tick 11; a drawn value of 5 puts the next one 6 ticks later.
  if (d->tick >= 11 && d->tick <= 99 && --d->countdown < 0) {
    d->countdown = s32(randu0(30));
    snd_req(300 + s32(randu0(4)));
  }
  ++d->tick;
  return d->tick >= XPD_MONITOR_TICKS ? -1.0f : 1.0f;
}

f32 p_cloudspire_bodysplat() {
  auto* d = reinterpret_cast<bodysplat_data*>(apdata);
  if (!d) return -1.0f;
  if (!d->obj.object) {
    rvobj* pool = load_named_model_from_slot(ARENA_ART, "BODYSPLAT", BODYSPLAT_ID, 0);
    if (!pool) return -1.0f;
    insert_fgnd_rvobj(pool);
    pool->pos = d->pos;
    pool->motion |= RVOBJ_POS_CHANGED;
    const RVVECTOR one = {1.0f, 1.0f, 1.0f};
    obj_set_scale(pool, &one);
    item_set(&d->obj, &pool->hdr);
  }
  // Checked on each tick, so the process ends if the pool has been destroyed.
  rvobj* pool = as_rvobj(item_check(&d->obj));
  if (!pool || d->scale >= 2.5f) return -1.0f;
  // Widens x and z only. The scale runs 1.0, 1.2 and so on to 2.4 over eight ticks; the next
  // value, 2.6, ends the process.
  pool->scale.x = pool->scale.z = d->scale;
  d->scale += 0.2f;
  return 1.0f;
}
