// pendulum.cpp -- the quarry's mine lift that throws a fighter onto a landing point, and the actor
// that hangs from a rope above the fighting floor: it swings as a pendulum pushed round by a slow
// drive, fighters strike it and walk into it, it strikes them back, and a launching blow makes it
// fly up and jerk at the rope's end with a burst of blood.

#include <algorithm>
#include <cmath>

#include "arenas/bgnd/bgnd.h"
#include "arenas/debris/debris.h"
#include "arenas/setpieces/setpieces.h"
#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/hits/hits.h"
#include "combat/reactions/reactions.h"
#include "combat/roundend/roundend.h"
#include "combat/states/states.h"
#include "fight/camera/camera.h"
#include "fight/collision/collision.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_services.h"
#include "platform/os.h"
#include "scene/anim/rv_anim.h"
#include "scene/debris/rv_pebble.h"
#include "scene/light/light.h"
#include "scene/obj/rv_obj.h"

// Each placed actor has one record here, indexed by its background slot, and its velocity, spin,
// push timer and flags are how the collision code steers the swing. Placing an actor fills the
// record, the brain moves the actor from it once a tick, and touches and strikes change it between
// those runs. The record holds a checked handle, so functions that work on an actor resolve it
// first and do nothing once it is gone. The lift throw is separate: it works on the
// current-fighter globals and uses none of these records.
pendulum_actor g_pendulum_actors[BGND_PRELOAD_SLOTS];

namespace {

constexpr u8 kFollowFloor = RVOBJ_PULL_DOWN;
// Taken off the object's height before the flight time is worked out, so the fall is measured from
// the feet.
constexpr f32 kFeetClearance = 0.19f;

constexpr f32 kSlack = 0.002f;        // rope length tolerance
constexpr f32 kHeadingStep = 0.018f;  // radians a tick
// About 10 degrees, so actors in neighbouring slots start with their drives out of step.
constexpr f32 kHeadingPerSlot = 0.17444445f;
// At 60 ticks a second the ramp lasts 24 * 60 = 1440 ticks, so a new actor starts with the full
// push.
constexpr s32 kPushStartTimer = 3000;
constexpr f32 kPushRampSeconds = 24.0f;
constexpr f32 kPushPauseSeconds = 15.0f;
// The sideways part is at most 1, so after normalizing it is at most 1 / sqrt(37), about 0.16 of
// the force.
constexpr f32 kPushDown = -6.0f;
constexpr f32 kJerkFall = 0.1f;  // a fall faster than this jerks at the rope's end
// A spin of 0.08 fades to the stop value in about 460 ticks.
constexpr f32 kSpinDecay = 0.995f, kSpinStop = 0.008f;
// Divisors for ease: a larger number leans the body more slowly.
constexpr f32 kTiltFlying = 60.0f, kTiltHanging = 4.0f;
constexpr f32 kPi = 3.14159265f;
constexpr s32 kBloodBone = 8;
constexpr s32 kShadowSet = 8;
constexpr u32 kLightMask = 4;
constexpr f32 kShapeRadius = 0.3f, kShapeHeight = 2.0f, kShapeOffset = -1.2f;
constexpr s32 kShapeKind = 1;

constexpr f32 kAboveActor = 1.8f;
constexpr f32 kStill = 0.03f;
// An actor nearer than kNear is moved out to kPushOut; the 0.1 between them keeps a small drift
// back from moving it again.
constexpr f32 kPushOut = 0.45f, kNear = 0.35f;
constexpr f32 kPushTurn = 0.5235988f;  // pi / 6
constexpr f32 kHitSoundSpeed = 0.06f, kStrikeSpeed = 0.11f;
constexpr s32 kHitSoundTicks = 30;

constexpr s32 kHitSoundGroup = 1, kStruckSoundGroup = 13;
constexpr s32 kSndStruck = 272, kSndJerk = 271, kSndJerk2 = 3421;
constexpr s32 kFnFront = 10, kFnBack = 9, kFnChestSide = 11, kFnBackSide = 12;

// Pad sources of the running obstacle event.
constexpr s32 kSrcOpponent = 20, kSrcFighter = 21, kSrcPlayer = 26, kSrcSerial = 27, kSrcState = 28,
              kSrcFlags = 29, kSrcAngles = 30;

// The next tick at which a pendulum actor may start a hit sound (shared by every actor).
s32 g_next_hit_sound_tick = 0;

// The vector starts at zero, so a source that writes nothing reads as zeros.
RVVECTOR event_source(s32 source) {
  RVVECTOR v = {};
  SERVICE(bgnd_services, spad_event_source)(source, &v);
  return v;
}

rvobj* actor_obj(bgnd_npc* n) { return n ? n->obj.get() : nullptr; }

// The actor's collision reports (its obstacle) on or off.
void reports(const bgnd_npc* n, bool on) {
  // The engine flag disables, so "on" is passed as 0. The id must match the one given to the
  // collision shape at placement.
  set_background_obstacle_disable_flag(n->slot + PENDULUM_SHAPE_ID_BASE, on ? 0 : 1);
}
// Turns the reports back on when it goes out of scope.
struct reports_off {
  const bgnd_npc* n;
  explicit reports_off(const bgnd_npc* actor) : n(actor) { reports(n, false); }
  ~reports_off() { reports(n, true); }
  // A copy would turn the reports back on when it died, while the first guard was still in scope.
  reports_off(const reports_off&) = delete;
  reports_off& operator=(const reports_off&) = delete;
};

f32 refresh_hz() { return f32(rv_refresh_rate()); }

// An angle brought into -pi to pi.
f32 within_pi(f32 a) {
  while (a > kPi) a -= 2.0f * kPi;
  while (a < -kPi) a += 2.0f * kPi;
  return a;
}

// Goes the short way round: from 3.0 to -3.0 with n 4, the difference -6.0 wraps to 0.283 and the
// result is 3.071.
f32 ease(f32 angle, f32 target, f32 n) { return within_pi(angle + within_pi(target - angle) / n); }

// Makes the horizontal part of v a unit vector (y 0); false for no horizontal part.
bool unit_xz(RVVECTOR* v) {
  v->y = 0.0f;
  const f32 len = std::sqrt(v->x * v->x + v->z * v->z);
  // Written as a negated test so that a NaN length fails too. Callers that ignore the result then
  // work with a zero direction.
  if (!(len > 0.0f)) {
    *v = {};
    return false;
  }
  v->x /= len;
  v->z /= len;
  return true;
}

// Borrows the current-fighter globals for one fighter and gives them back.
struct fighter_context {
  // These initializers run before the constructor body, so they hold the old globals by the time
  // the body overwrites them.
  rvpdata_plyr* pdata = plyr_pdata;
  rvobj* obj = plyr_obj;
  rvproc* anim_proc = plyr_anim_proc;
  rvpdata_anim* anim = plyr_anim_pdata;
  rvpdata_plyr* his = his_pdata;
  rvobj* his_o = his_obj;
  explicit fighter_context(s32 player) {
    const s32 me = player == 1 ? 1 : 0;
    plyr_pdata = g_game_info.players[me].pdata.get();
    plyr_obj = g_game_info.players[me].obj.get();
    plyr_anim_pdata = plyr_pdata ? fighter_anim_state(plyr_pdata) : nullptr;
    his_pdata = g_game_info.players[1 - me].pdata.get();
    his_obj = g_game_info.players[1 - me].obj.get();
  }
  ~fighter_context() {
    plyr_pdata = pdata;
    plyr_obj = obj;
    plyr_anim_proc = anim_proc;
    plyr_anim_pdata = anim;
    his_pdata = his;
    his_obj = his_o;
  }
  fighter_context(const fighter_context&) = delete;
  fighter_context& operator=(const fighter_context&) = delete;
};

// The shadow pebble of the actor in the slot: set 8, pebble slot - 1; x and z follow the actor.
// A slot of 0, or a set that does not exist or is too small, has no shadow (the current pebble
// would otherwise stay the one chosen before, and that pebble would be moved).
void shadow_follows(s32 slot, const RVVECTOR& pos) {
  pebble* set = g_pebbles[kShadowSet];
  const s32 m = slot - 1;
  if (!set || m < 0 || m >= set->count) return;
  bgnd_pebble_set_current_pebble(kShadowSet, m);
  bgnd_pebble_set_current_info(9, pos.x);
  bgnd_pebble_set_current_info(11, pos.z);
}

}  // namespace

// ---- The mine lift ---------------------------------------------------------------------------

void deep_quarry_ani_to_point(anim_script* anim, f32 start_frame, f32 start_speed, f32 end_frame,
                              s32 land_arg, f32 vy, f32 gravity, f32 blend, s32 target,
                              s32 margin) {
  const RVVECTOR* to = word_to_addr<const RVVECTOR>(u32(target));
  if (rvpdata_anim* s = plyr_anim_pdata) {
    s->cur.flags |= ANIM_ROOT_STILL;
    transition_to_anim_script(s, anim, ANIM_ROOT_STILL | ANIM_MODE_HOLD, blend);
  }
  rvproc_sleep(1.0f);
  if (start_frame != 0.0f) {
    set_ani_speed(start_speed);
    ani_to_frame_x(start_frame);
    set_ani_speed(1.0f);
  }
  launch_me_up(vy, gravity);
  if (rvobj* obj = plyr_obj) {
    obj->behaviour &= u8(~kFollowFloor);
    const f32 t = launch_land_ticks(vy, gravity, obj->pos.y - kFeetClearance - obj->ground_y);
    // The last frame and the landing point are both reached margin ticks before touchdown, and
    // never in less than one tick. With t 40, margin 4 and frames 10 to 46, n is 36 and the
    // animation runs at 1 frame a tick; a point 7.2 away needs 0.2 a tick.
    const f32 n = std::max(1.0f, t - f32(margin));
    set_ani_speed((end_frame - start_frame) / n);
    // Without a target the fighter comes down where he went up.
    if (to) {
      obj->pos_vel.x = (to->x - obj->pos.x) / n;
      obj->pos_vel.z = (to->z - obj->pos.z) / n;
      obj->motion |= RVOBJ_POS_VEL;
    } else {
      DEBUG_REPORT_ONCE("duelforge: deep_quarry_ani_to_point: no landing point\n");
    }
  }
  ani_to_frame_x(end_frame);
  if (rvobj* obj = plyr_obj) {
    // Floor following was off for the flight so it could not act against the launch. It returns
    // before the fighter is grounded, and the bones are updated first so that grounding sees the
    // final pose.
    obj->behaviour |= kFollowFloor;
    update_bone_hierarchy(obj);
    ground_me(obj);
  }
  land_chores(land_arg, 0, 0.0f, 0.0f);
}

// ---- The pendulum-rope actor -----------------------------------------------------------------

pendulum_actor* pendulum_of(s32 slot) {
  // Gives null for a slot outside the table and for a record whose actor has been replaced or
  // destroyed, so callers need only one test.
  if (slot < 0 || slot >= BGND_PRELOAD_SLOTS) return nullptr;
  pendulum_actor* p = &g_pendulum_actors[slot];
  return item_check(&p->actor) ? p : nullptr;
}

void ql_place_slave_in_bgnd(s32 slot, s32 rope_slot, const char* name, s32 kind, f32 ax, f32 ay,
                            f32 az, f32 length, f32 rx, f32 ry, f32 rz, f32 yaw_x, f32 yaw_y,
                            f32 yaw_z, f32 mass, f32 force, f32 extra) {
  if (slot < 0 || slot >= BGND_PRELOAD_SLOTS) {
    DEBUG_REPORT_ONCE("duelforge: ql_place_slave_in_bgnd: slot %d is not 0 to 14\n", slot);
    return;
  }
  if (rvobj* rope = bgnd_preload_named_model("ROPE", rope_slot)) {
    rvsobj* first = obj_first_sobj(rope);
    bgnd_set_active_sobj_in_obj(u32(rope_slot), first ? s32(first->id) : 0);
    bgnd_unhide_active_sobj();
    bgnd_set_active_sobj_pos(ax, ay, az);
    bgnd_preload_obj_attach_rope(rope_slot);
  }
  bgnd_npc* n = bgnd_create_named_npc_in_slot(slot, name, BGND_NPC_NO_ANIMATION, kind);
  rvobj* o = actor_obj(n);
  // Leaves before the record is touched, so a failed creation does not overwrite what the slot
  // held.
  if (!o) return;
  // The brain finds its actor through the record filled in below and ends if none names it, so it
  // must not run before this function has finished.
  bgnd_add_brains_to_npc(slot, p_npc_on_pendulum_rope);
  o->light_flags = kLightMask;
  bgnd_attach_rope_to_bgnd_obj(rope_slot, slot, kBloodBone);
  bgnd_rope_adjust_length(rope_slot, 0, length);

  pendulum_actor* p = &g_pendulum_actors[slot];
  *p = {};
  item_set(&p->actor, as_rvhdr(n));
  p->anchor = {ax, ay, az};
  p->length = length;
  p->mass = mass;
  p->extra = extra;
  p->force = force;
  p->heading = kHeadingPerSlot * f32(slot);
  p->push_timer = kPushStartTimer;

  const RVVECTOR still = {};
  obj_set_ang_vel(o, &still);
  // The brain adds the spin to the angle itself; engine angular velocity on top would turn the
  // body twice.
  o->motion &= u8(~RVOBJ_ANG_VEL);
  const RVVECTOR ang = {yaw_x, yaw_y, yaw_z};
  obj_set_ang(o, &ang);
  o->motion |= RVOBJ_ANG_SET | RVOBJ_ANG_CHANGED;
  RVMATRIX turn;
  const RVVECTOR turn_ang = {rx, ry, rz};
  RVMatrixSetIdentity(&turn);
  ZYX_angles_to_RVMATRIX(&turn_ang, &turn);
  // The arm is as long as the rope and is turned by rx, ry and rz, so the actor starts exactly on
  // the sphere that it swings on.
  const RVVECTOR arm = {length, 0.0f, 0.0f};
  RVVECTOR offset;
  v3_x_mat(&offset, &arm, &turn);
  RVVECTOR pos;
  v3_add_v3(&pos, &p->anchor, &offset);
  obj_set_pos(o, &pos);
  update_rvobj(o);
  bgnd_npc_add_collision_shape(slot, u32(slot) + PENDULUM_SHAPE_ID_BASE, kShapeKind, kShapeRadius,
                               kShapeHeight, kShapeOffset);
}

// Builds a push of size force, mostly down with a sideways lean that follows the heading, and
// keeps only the part across the rope. Dividing by mass makes heavy actors answer less; a mass of
// 0 skips the division.
void ql_get_desired_acceleration(const pendulum_actor* p, RVVECTOR* out, const RVVECTOR* rope_dir) {
  RVVECTOR dir = {0.0f, -1.0f, 0.0f};
  if (p->push_timer >= 0) {
    // While the timer is negative the push is straight down. From 0 the sideways part grows
    // evenly, reaching half strength after 12 seconds.
    const f32 k = std::min(1.0f, f32(p->push_timer) / (kPushRampSeconds * refresh_hz()));
    dir = {k * std::sin(p->heading), kPushDown, k * std::cos(p->heading)};
  }
  normalize_v3(&dir);
  scale_v3(&dir, &dir, p->force);
  const f32 along = v3_dot_v3(&dir, rope_dir);
  v3_add_v3_scaled(&dir, &dir, rope_dir, -along);
  *out = dir;
  if (p->mass != 0.0f) scale_v3(out, out, 1.0f / p->mass);
}

// Runs once a tick: finds its record, works out the velocity for flight or for hanging, moves the
// actor, then turns and leans the body. Returning 1 asks for the next tick and -1 ends the brain.
f32 p_npc_on_pendulum_rope() {
  auto* data = reinterpret_cast<u32*>(apdata ? apdata + 1 : nullptr);
  const rvhdr* me = data ? word_to_addr<rvhdr>(data[0]) : nullptr;
  // The actor is known through the live record that names it: a replaced or forgotten actor is
  // no pendulum any more, and its brain ends.
  pendulum_actor* p = nullptr;
  for (pendulum_actor& r : g_pendulum_actors)
    if (me && item_check(&r.actor) == me) p = &r;
  bgnd_npc* n = p ? reinterpret_cast<bgnd_npc*>(item_check(&p->actor)) : nullptr;
  rvobj* o = actor_obj(n);
  if (!o) return -1.0f;
  const s32 slot = s32(p - g_pendulum_actors);

  ++p->push_timer;
  p->heading += kHeadingStep;
  RVVECTOR u;
  // u points from the actor to the anchor, so a negative dot product with it means moving away
  // from the anchor.
  const f32 d = uv_v3_to_v3_dist(&u, &o->pos, &p->anchor);
  const bool flying = p->flags & PENDULUM_FLYING;
  if (flying) {
    // Only a falling actor can reach the rope's end; while it still rises, the rope does not hold
    // it back.
    if (p->vel.y < 0.0f && d > p->length + kSlack) {
      if (p->vel.y < -kJerkFall) {
        // The rebound starts below kJerkFall, so an actor that comes back at about the same speed
        // settles into hanging instead of jerking again.
        p->vel.y = 0.08f;
        p->vel.x *= 0.2f;
        p->vel.z *= 0.3f;
        bgnd_launch_fx_at_bid_of_rvobj("slave_blood_burst", o, kBloodBone);
        bgnd_launch_fx_at_bid_of_rvobj("slave_blood_spurt", o, kBloodBone);
        snd_req(kSndJerk);
        snd_req(kSndJerk2);
      } else {
        p->vel.y = 0.0f;
        p->flags &= ~PENDULUM_FLYING;
      }
    }
    p->vel.y -= p->force;
  } else {
    if (std::fabs(d - p->length) > kSlack) {
      // Back onto the sphere of the rope's length, along its offset from the anchor.
      v3_add_v3_scaled(&o->pos, &p->anchor, &u, -p->length);
    }
    RVVECTOR accel;
    ql_get_desired_acceleration(p, &accel, &u);
    v3_add_v3(&p->vel, &p->vel, &accel);
    // Scales the velocity by 1 + extra each tick, so -0.01 keeps 99 percent of it and a positive
    // value feeds the swing.
    v3_add_v3_scaled(&p->vel, &p->vel, &p->vel, p->extra);
    // A taut rope allows no outward motion, so the velocity is turned along the sphere with its
    // speed kept. Motion toward the anchor is left alone, and the length check at the next tick
    // corrects the position.
    if (v3_dot_v3(&p->vel, &u) < 0.0f) {
      const f32 speed = length_v3(&p->vel);
      RVVECTOR tangent;
      v3_add_v3_scaled(&tangent, &p->vel, &u, -v3_dot_v3(&p->vel, &u));
      if (normalize_v3_length(&tangent) > 0.0f) scale_v3(&p->vel, &tangent, speed);
    }
  }
  v3_add_v3(&o->pos, &o->pos, &p->vel);
  o->motion |= RVOBJ_POS_SET | RVOBJ_POS_CHANGED;
  shadow_follows(slot, o->pos);

  if (p->spin != 0.0f) {
    p->spin *= kSpinDecay;
    if (std::fabs(p->spin) <= kSpinStop) p->spin = 0.0f;
  }
  o->ang.y += p->spin;
  // The body leans with the rope: its up axis toward the anchor.
  RVVECTOR rope;
  // Measured again because the actor has just moved; u still belongs to the old position.
  uv_v3_to_v3(&rope, &o->pos, &p->anchor);
  const f32 steps = flying ? kTiltFlying : kTiltHanging;
  // Straight down gives a target of 0. A rope direction of (0, 0.8, 0.6) gives 0.64 radians, and a
  // hanging body closes a quarter of the gap each tick.
  o->ang.x = ease(o->ang.x, std::atan2(rope.z, rope.y), steps);
  o->ang.z = ease(o->ang.z, std::atan2(-rope.x, rope.y), steps);
  o->motion |= RVOBJ_ANG_SET | RVOBJ_ANG_CHANGED;
  update_rvobj(o);
  return 1.0f;
}

void ql_npc_slave_hit_by_plyr(s32 slot) {
  pendulum_actor* p = pendulum_of(slot);
  bgnd_npc* n = p ? reinterpret_cast<bgnd_npc*>(item_check(&p->actor)) : nullptr;
  if (!n) return;
  // The reports come back on however the strike is handled: a strike already handled must not
  // leave the actor deaf to every later one.
  const reports_off quiet(n);
  const s32 player = s32(event_source(kSrcPlayer).x) == 1 ? 1 : 0;
  const s32 serial = s32(event_source(kSrcSerial).x);
  // One strike can be reported on several ticks; its serial lets it push the actor once, counted
  // separately for each player.
  if (p->last_serial[player] == serial) return;
  p->last_serial[player] = serial;

  RVVECTOR dir = event_source(kSrcFighter);
  const RVVECTOR other = event_source(kSrcOpponent);
  // The push runs along the line between the two event positions, not from the fighter to the
  // actor. If they coincide, the strike adds no direction.
  dir = {dir.x - other.x, 0.0f, dir.z - other.z};
  unit_xz(&dir);
  const s32 power = reaction_fetch_current_power_level(player);
  f32 speed;
  if (power > 3)
    speed = 0.095f + frand(0.08f);
  else if (power == 3)
    speed = 0.07f + frand(0.08f);
  else if (power == 2)
    speed = 0.05f + frand(0.08f);
  else
    speed = 0.05f + frand(0.05f);
  const RVVECTOR v = {dir.x * speed, 0.0f, dir.z * speed};
  // A bounce against a body of mass 1 that gives back 0.9 of the closing speed. From rest, an
  // impulse of 0.1 gives 0.095 at mass 1 and 0.038 at mass 4.
  auto mix = [p](f32 old, f32 impulse) {
    return (p->mass * old + impulse + 0.9f * (impulse - old)) / (p->mass + 1.0f);
  };
  p->vel = {mix(p->vel.x, v.x), mix(p->vel.y, v.y), mix(p->vel.z, v.z)};

  if (reaction_fetch_current_flags(player) & 0x80) {
    // A launch trades sideways speed for height: about a fifth stays, and the brain switches to
    // free flight until the rope ends it.
    p->vel.x *= 0.205f;
    p->vel.z *= 0.205f;
    p->vel.y = 0.2f;
    p->flags |= PENDULUM_FLYING;
    p->spin = 0.02f + frand(0.02f);
  } else if (p->spin == 0.0f || randu0(100) < 80) {
    p->spin = 0.08f + frand(0.09f);
    if (randu0(100) < 50) p->spin = -p->spin;
  }
  snd_req(kSndStruck);
  random_hit(kHitSoundGroup);
}

// Chooses the fighter's reaction from the actor's speed and the angle between its motion and his
// facing. Returns 1 only when a reaction script was started, which the caller uses to let the
// actor pass through.
s32 ql_npc_hurt_player(pendulum_actor* p, s32 player, f32 speed) {
  random_hit(kStruckSoundGroup);
  const s32 me = player == 1 ? 1 : 0;
  plyr_info_struct& info = g_game_info.players[me];
  rvobj* fighter = info.obj.get();
  bgnd_npc* n = p ? reinterpret_cast<bgnd_npc*>(item_check(&p->actor)) : nullptr;
  rvobj* o = actor_obj(n);
  if (!fighter || !o) return 0;
  RVVECTOR facing;
  uv_from_angle_y(&facing, fighter->ang.y);
  RVVECTOR heading = p->vel;
  unit_xz(&heading);
  const f32 dot = xz_dot_xz(&heading, &facing);
  s32 function = 0;
  // A dot near 1 means the actor moves the way he faces, near -1 against it, near 0 across it.
  // With no horizontal motion the dot is 0 and counts as across.
  if (speed > 0.115f && dot > 0.7f && dot < 1.3f) {
    function = kFnFront;
  } else if (speed > 0.125f && dot > -1.15f && dot < -0.85f) {
    function = kFnBack;
  } else if (dot > -0.45f && dot < 0.45f) {
    bool chest;
    {
      // is_my_chest_to_screen takes no fighter, so the globals are lent to this one for the call.
      // An actor farther from the camera than he is meets his chest when his chest is turned away
      // from the screen.
      const fighter_context as_him(me);
      rvobj* cam = camera_object();
      const bool farther =
          cam && dist_v3_to_v3(&o->pos, &cam->pos) > dist_v3_to_v3(&fighter->pos, &cam->pos);
      const bool to_screen = is_my_chest_to_screen() != 0;
      chest = farther ? !to_screen : to_screen;
    }
    function = chest ? kFnChestSide : kFnBackSide;
  } else if (dot > -1.55f && dot < -0.55f) {
    // Also takes opposing hits too slow for kFnBack: a dot of -0.9 at speed 0.12 stumbles him. A
    // dot of 0.5 or -0.5 matches no case and gives no reaction.
    if (rvproc* proc = info.proc.get()) xfer_player_proc(proc, r_chest2_stumble);
    return 0;
  } else {
    return 0;
  }
  xfer_player_proc_to_script_manual_messaging(0, fighter, function);
  return 1;
}

void ql_npc_slave_plyr_process_collision(s32 slot) {
  pendulum_actor* p = pendulum_of(slot);
  bgnd_npc* n = p ? reinterpret_cast<bgnd_npc*>(item_check(&p->actor)) : nullptr;
  rvobj* o = actor_obj(n);
  if (!o) return;
  const RVVECTOR at = event_source(kSrcFighter);
  if (at.y - o->pos.y > kAboveActor) return;  // well above the actor
  const s32 player = s32(event_source(kSrcPlayer).x) == 1 ? 1 : 0;
  const u32 state = u32(s32(event_source(kSrcState).x));
  const u32 flags = u32(event_source(kSrcFlags).x);
  const f32 heading = event_source(kSrcAngles).y;

  // Any contact stops the sideways drive for 15 seconds, and the ramp then needs another 24 to
  // reach full strength.
  p->push_timer = -s32(kPushPauseSeconds * refresh_hz());
  // The strike handler makes its own reports_off, so it must run before the one below exists; the
  // inner guard would turn the reports on too early.
  if (!(flags & OBSTACLE_EVENT_TOUCH)) {
    ql_npc_slave_hit_by_plyr(slot);
    return;
  }
  const reports_off quiet(n);
  const f32 v = length_v3(&p->vel);
  if (v < kStill) {
    RVVECTOR r = {o->pos.x - at.x, 0.0f, o->pos.z - at.z};
    const f32 h = length_xz(&r);
    unit_xz(&r);
    // At a distance of 0.30 the actor moves 0.15 and ends 0.45 away.
    if (h < kNear) {
      o->pos.x += (kPushOut - h) * r.x;
      o->pos.z += (kPushOut - h) * r.z;
      o->motion |= RVOBJ_POS_SET | RVOBJ_POS_CHANGED;
    }
    if (p->spin != 0.0f || randu0(100) < 80) p->spin = 0.035f + frand(0.03f);
    const f32 k = state != 0 ? 0.065f : 0.02f;
    RVVECTOR push = {r.x * k, 0.0f, r.z * k};
    // Turned 30 degrees so that the actor swings off past the fighter's side rather than straight
    // ahead of him.
    rotate_xz(&push, &push, kPushTurn);
    p->vel = {push.x, 0.0f, push.z};
    return;
  }
  RVVECTOR toward = {at.x - o->pos.x, 0.0f, at.z - o->pos.z};
  const f32 apart = length_xz(&toward);
  unit_xz(&toward);
  RVVECTOR moving = p->vel;
  unit_xz(&moving);
  // Already moving away from him: bouncing it again would send it back into him, so at most it is
  // hurried along.
  if (xz_dot_xz(&toward, &moving) < -0.1f) {
    if (apart < kNear) {
      p->vel.x *= 1.1f;
      p->vel.z *= 1.1f;
    }
    return;
  }
  // w is the share of speed given back in the bounce, chosen from the fighter's state bits; 0x800
  // wins over 0x400.
  f32 w = 0.7f;
  if (state == 0 || (state & 0x800))
    w = 0.45f;
  else if (state & 0x400)
    w = 0.05f;
  if ((state == 0 || (state & 0x2000)) && !is_pX_airborn(player) && v > kStrikeSpeed) {
    w = 0.2f;
    if (ql_npc_hurt_player(p, player, v) == 1) w = -0.05f;
  } else if (v > kHitSoundSpeed && exec_tick_ctr >= g_next_hit_sound_tick) {
    random_hit(kHitSoundGroup);
    g_next_hit_sound_tick = exec_tick_ctr + kHitSoundTicks;
  }
  RVVECTOR face;
  uv_from_angle_y(&face, heading);
  const RVVECTOR rel = {at.x - o->pos.x, at.y - o->pos.y, at.z - o->pos.z};
  // How far he stands from the actor along his own facing. Within 0.4 the contact counts as
  // sideways, and the bounce uses the axis across his facing.
  const f32 ahead = v3_dot_v3(&rel, &face);
  RVVECTOR axis = face;
  if (ahead > -0.4f && ahead < 0.4f) axis = {face.z, 0.0f, -face.x};  // beside him
  const f32 along = p->vel.x * axis.x + p->vel.z * axis.z;
  // Turns the speed along the axis into -w times itself: 0.1 becomes -0.07 at w 0.7, and 0.005 at
  // w -0.05, so the actor carries on slowly.
  p->vel.x -= (1.0f + w) * along * axis.x;
  p->vel.z -= (1.0f + w) * along * axis.z;
}

// Stores a flat vector of length scale pointing from the other object to the collider. If either
// is gone or they share a spot, the stored vector is zero.
void kt_set_impact_vector(f32 scale) {
  bgnd_collision_info& record = g_game_info.bgnd.collision_info;
  const rvobj* a = record.other_obj.get();
  const rvobj* b = record.collider_obj.get();
  RVVECTOR d = {};
  if (a && b) {
    d = {b->pos.x - a->pos.x, 0.0f, b->pos.z - a->pos.z};
    unit_xz(&d);
  }
  record.impact[0] = d.x * scale;
  record.impact[1] = 0.0f;
  record.impact[2] = d.z * scale;
}

// Script command 942 is bound to this; its three arguments have no effect.
void bgnd_twq_debug_info(f32, f32, f32) {}

// A brain still running afterwards finds no record naming its actor and ends. The sound tick is
// cleared too, as a tick left ahead of a restarted counter would hold back hit sounds.
void forget_pendulums() {
  for (pendulum_actor& p : g_pendulum_actors) p = {};
  g_next_hit_sound_tick = 0;
}
