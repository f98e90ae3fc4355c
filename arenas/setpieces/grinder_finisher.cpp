// grinder_finisher.cpp -- the grinder arena's finisher: the victim carried into the rollers,
// crushed twice and scattered; the chunks, whole pieces and head that fly out of the grinder, hit
// the far wall, slide down it and float away on the river of blood.

#include <cmath>

#include "arenas/bgnd/bgnd.h"
#include "arenas/setpieces/setpieces.h"
#include "arenas/setpieces/setpieces_local.h"
#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/lifebars/lifebars.h"
#include "combat/stance/stance.h"
#include "fight/camera/camera.h"
#include "fight/cams/cams.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "finishers/blood/blood.h"
#include "finishers/moves/moves.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "scene/anim/rv_anim.h"
#include "scene/debris/rv_pebble.h"
#include "scene/obj/rv_obj.h"

namespace {

constexpr f32 kPi = 3.14159265f;
// Stuck chunks sit 0.05 in front of the wall, while their splats are placed on it.
constexpr f32 kFarWall = 21.65f, kStuckZ = 21.6f;
// The turn band and the end of the slide lie just above the river heights, so pieces bob in a thin
// layer and a sliding chunk joins the river before it passes the surface.
constexpr f32 kChunkRiver = -15.5f, kPieceRiver = -15.6f, kTurnBand = -15.3f, kSlideEnd = -15.4f;
constexpr f32 kReach = 0.21f;          // the approach ends this close to the target
constexpr f32 kApproachSpeed = 0.16f;  // horizontal, per tick
// The climb comes out the same from any distance: the trip takes distance / 0.16 ticks at 0.2 /
// distance each, about 1.25 in all. From 4 units away that is 25 ticks at 0.05.
constexpr f32 kApproachLift = 0.2f;    // vertical velocity times the distance
constexpr s32 kCrushTicks = 80, kBetweenCrushes = 5, kBeforeDeath = 240;
constexpr s32 kSlideSplatTicks = 90;
constexpr s32 kGrinderCameraScript = 31;
constexpr s32 kGrinderAnimation = 17;  // of the shared animations
// gw_start_endstrike_body_parts clears these bits and gw_update_endstrike_body_part sets them
// again on each call, which holds the whole pieces still during the delay.
constexpr u8 kPieceMotion = RVOBJ_POS_CHANGED | RVOBJ_POS_VEL | RVOBJ_ANG_CHANGED | RVOBJ_ANG_VEL;
// The fighter object's ground-following bits, and what holds him off the fighting line.
constexpr u8 kGroundFollowing = RVOBJ_GROUNDED | RVOBJ_PULL_DOWN | RVOBJ_TIGHTROPE | 0x02;
constexpr u8 kHeldOffLine = RVOBJ_OFF_LINE | 0x08;

void speed(f32 s) { gw_set_grinder_speed(s); }

void crush_sounds(s32 first) {
  snd_req(first);
  snd_req(329);
  random_hit(5);
}

// normalise(x, y, z) x k, the components drawn in order.
RVVECTOR thrown(f32 x, f32 y, f32 z, f32 k) {
  // The components give a direction only and k is the speed: (0, 0.75, 1) with k = 0.2 becomes (0,
  // 0.12, 0.16).
  RVVECTOR v = {x, y, z};
  gw_normalise(&v);
  return *scale_v3(&v, &v, k);
}

// Unlike river_step in the blood fall, this holds the copy at the surface: one that dips under is
// put back and its downward speed turned into a weaker upward one.
void river_float(gw_copy* c) {
  c->vel.x *= 0.97f;
  if (c->pos.y < kChunkRiver) {
    c->pos.y = kChunkRiver;
    if (c->vel.y < 0.0f) c->vel.y *= -0.2f;
  } else if (c->pos.y > kTurnBand && c->vel.y > 0.0f) {
    c->vel.y *= -0.3f;
  }
  if (c->vel.z > -0.01f)
    c->vel.z -= 0.0002f;
  else
    c->vel.z *= 0.97f;
  v3_add_v3(&c->pos, &c->pos, &c->vel);
  // A steady sink that brings a floating copy back to the surface even when its own speed has died
  // away.
  c->pos.y -= 0.002f;
}

// The position moves before the pull is added. game_speed scales the move but not the pull or the
// spin.
void fly(gw_copy* c, f32 g) {
  v3_x_v_add_v3(&c->pos, &c->vel, g);
  c->vel.y -= 0.004f;
  c->angle += c->spin;
  if (c->angle > 360.0f) c->angle = 0.0f;
}

void splat_on_wall(const gw_copy* c) {
  const RVVECTOR at = {c->pos.x, c->pos.y, kFarWall};
  spawn_bld_splat("gw_bloodsplat", nullptr, &at);
}

// A chunk flies in phase 0, may stick to the wall and slide in phase 2, and ends in phase 1 on the
// river, which it doesn't leave.
void update_chunk(gw_copy* c, f32 g) {
  switch (c->phase) {
    case 0:
      fly(c, g);
      if (c->pos.z > kFarWall) {
        c->pos.z = kFarWall;
        c->vel.x *= 0.2f;
        // Thrown back off the wall at a fifth of its speed: 0.3 becomes -0.06.
        c->vel.z *= -0.2f;
        if (randu0(10) <= 2) {
          splat_on_wall(c);
          c->phase = 2;
          c->pos.z = kStuckZ;
          c->vel = {0.0f, -0.001f, 0.0f};
          // While a chunk slides, spin no longer turns it and serves as the countdown to its next
          // splat.
          c->spin = f32(kSlideSplatTicks);
        }
      }
      // Tested after the wall, so a chunk that reaches both in one step goes to the river even if
      // it had just been set to stick.
      if (c->pos.y <= kChunkRiver) {
        c->phase = 1;
        c->pos.y = kChunkRiver;
        c->vel.y = 0.015f + frand(0.07f);
        c->axis = {sfrand(1.0f), sfrand(1.0f), sfrand(1.0f)};
        c->angle = frand(360.0f);
      }
      break;
    case 1: river_float(c); break;
    case 2:
      c->pos.y += c->vel.y * g;
      c->spin -= 1.0f;
      if (c->spin <= 0.0f) {
        c->spin = f32(kSlideSplatTicks);
        splat_on_wall(c);
      }
      // The slide speeds up from 0.001 to about 0.003 per tick over some 20 calls and then stays
      // there.
      if (c->vel.y > -0.003f) c->vel.y -= 0.0001f;
      if (c->pos.y < kSlideEnd) c->phase = 1;
      break;
    default: break;
  }
}

void update_head(gw_copy* c, f32 g) {
  if (c->phase == 0) {
    fly(c, g);
    if (c->pos.z > kFarWall) {
      c->pos.z = kFarWall;
      // Stays zero without a camera; gw_normalise accepts that, and the head then drops straight
      // down the wall.
      RVVECTOR toward = {};
      if (rvobj* cam = camera_object())
        toward = {cam->pos.x - c->pos.x, 0.0f, cam->pos.z - c->pos.z};
      gw_normalise(&toward);
      c->vel = {toward.x * 0.07f, -0.002f, toward.z * 0.07f};
      c->phase = 1;
    }
  } else {
    v3_x_v_add_v3(&c->pos, &c->vel, g);
    // A quarter of the pull used in fly, so the head comes towards the camera in a slow arc.
    c->vel.y -= 0.001f;
    c->angle += c->spin;
    if (c->angle > 360.0f) c->angle = 0.0f;
  }
}

// Runs one copy's start delay; true when it may move this tick.
bool delay_done(gw_copy* c, f32 g) {
  c->timer -= g;
  if (c->timer > 0.0f) return false;
  // Held at 0 so the timer doesn't run ever further below it; each later call still returns true.
  c->timer = 0.0f;
  return true;
}

}  // namespace

// Gives the point midway between the two rollers at the height of the first. On failure *out isn't
// written, so the caller must supply its own target.
bool gw_grinder_target(RVVECTOR* out) {
  rvobj* bg = retrieve_bgnd_obj();
  rvsobj* a = bg ? obj_find_sobj_by_id(bg, 1) : nullptr;
  rvsobj* b = bg ? obj_find_sobj_by_id(bg, 2) : nullptr;
  if (!a || !b) return false;
  const RVVECTOR pa = *sobj_get_world_pos(a), pb = *sobj_get_world_pos(b);
  *out = {(pa.x + pb.x) * 0.5f, pa.y, (pa.z + pb.z) * 0.5f};
  return true;
}

// Plays the finisher from start to end in the victim's own process, sleeping between stages. It
// doesn't return: both ways out release the hold with bgnd_level_endstrike_end and then jump to
// j_exit.
f32 p_gw_throw_plyr_in_grinder() {
  rvpdata_plyr* victim = plyr_pdata;
  rvobj* me = plyr_obj;
  bgnd_level_endstrike_start(GW_FINISHER_KIND);
  bgnd_process_collision_info(9, 0, 0, 0, 0, 0, 0, 0, 0);
  bgnd_process_collision_info(7, 0, 0, 0, 0, 0, 0, 0, 0);
  const RVVECTOR still = {};
  if (rvobj* other = bgnd_get_obj_pointer(1)) obj_set_pos_vel(other, &still);
  // The blood fall must be gone before the body parts start, because both move the copies of sets
  // 1 and 3.
  gw_stop_world_procs();
  rvproc_sleep(1.0f);

  speed(0.15f);
  if (!victim || !me) {
    // Without his object nothing can be thrown: the hold is released and the move ends.
    bgnd_level_endstrike_end();
    jump_sleep(j_exit, 0.0f);
  }
  victim->flags |= PLYR_HELD_BY_HAZARD;
  // Bits that would tie him to the ground are cleared before he gets his upward speed.
  me->behaviour &= u8(~kGroundFollowing);
  me->extra |= kHeldOffLine;

  RVVECTOR target;
  // Falling back to his own position makes the distance 0, so he stays put and the wait below ends
  // after one tick.
  if (!gw_grinder_target(&target)) target = me->pos;
  RVVECTOR dir = {target.x - me->pos.x, 0.0f, target.z - me->pos.z};
  const f32 dist = length_xz(&dir);
  gw_normalise(&dir);
  // On the target itself there is no way to go and no lift (the quotient would be infinite).
  RVVECTOR vel = {dir.x * kApproachSpeed, dist > 0.0f ? kApproachLift / dist : 0.0f,
                  dir.z * kApproachSpeed};
  obj_set_pos_vel(me, &vel);
  obj_turn_gravity_off(me);
  if (auto* anim = reinterpret_cast<rvproc*>(item_check(&victim->anim_proc)))
    xfer_proc(anim, p_animate);
  blend_to_ani_nosleep(shared_ani[kGrinderAnimation].get(), 0, 1.0f);
  if (cmo* script = g_game_info.bgnd.bgnd_script.get())
    run_camera_script(script, kGrinderCameraScript, 0);
  random_hit(4);

  for (;;) {
    const f32 d = dist_xz_to_xz(&me->pos, &target);
    rvproc_sleep(1.0f);
    // The z test ends the wait if he starts level with or beyond the target, or gets past it
    // without coming within reach.
    if (d <= kReach || !(me->pos.z < target.z)) break;
  }

  me->gravity = 0.0f;
  obj_set_pos_vel(me, &still);
  // Moves him exactly over the target but keeps the height he has reached. The blood, chunks and
  // spew all start from this point.
  const RVVECTOR on = {target.x, me->pos.y, target.z};
  obj_set_pos(me, &on);
  gw_start_grinder_crush_blood(&on);
  gw_start_grinder_crush_chunks(&on, victim);
  if (marrowmill_pdata* r = g_marrowmill_pdata) {
    if (r->level_2_loop_b && hslSoundIsValid(r->level_2_loop_b)) {
      snd_stop(r->level_2_loop_b);
      // The empty slot is what makes the later test start a new loop once the crushing is over.
      r->level_2_loop_b = 0;
    }
  }

  // The rollers nearly stop and turn slightly backwards while the animation runs at a tenth of its
  // speed. Between the two crushes both speed up for 5 ticks.
  speed(-0.002f);
  random_voice(3);
  crush_sounds(326);
  set_ani_speed(0.1f);
  gw_spawn_grinder_crush_pfx();
  rvproc_sleep(f32(kCrushTicks));

  speed(0.2f);
  set_ani_speed(2.5f);
  rvproc_sleep(f32(kBetweenCrushes));

  speed(-0.002f);
  // The handle is kept so the scream can be cut off when he bursts.
  const hsl_sound_handle scream = random_voice(14);
  crush_sounds(327);
  gw_spawn_grinder_crush_pfx();
  rvproc_sleep(f32(kCrushTicks));

  speed(0.22f);
  gw_start_grinder_meat_spew(&on, victim);
  gw_start_grinder_chunk_spew(&on, victim);
  gw_start_endstrike_body_parts(victim);
  snd_req(325);
  snd_stop(scream);
  snd_req(326);
  random_hit(5);
  // Hidden in the same tick as the spews and body parts begin, so they take his place without a
  // gap.
  hide_player(victim, 1);
  if (marrowmill_pdata* r = g_marrowmill_pdata)
    if (!r->level_2_loop_b) r->level_2_loop_b = snd_req(328);

  // Leaves 240 ticks for the pieces to fly before his life is taken and the hold is released.
  rvproc_sleep(f32(kBeforeDeath));
  adjust_player_life(victim->plyr_num, -1.0f);
  bgnd_level_endstrike_end();
  jump_sleep(j_exit, 0.0f);
}

// Sets up all the pieces at the victim's position and leaves the moving to
// p_gw_endstrike_body_parts. Missing models or sets are skipped one by one.
void gw_start_endstrike_body_parts(rvpdata_plyr* victim) {
  rvobj* vobj = victim ? as_rvobj(item_check(&victim->obj)) : nullptr;
  if (!vobj) return;
  rvhdr* data = nullptr;
  rvproc* proc =
      _create_rvproc_generic_nostack(PID_GW_BODY_PARTS, PRIORITY_GW_BODY_PARTS,
                                     p_gw_endstrike_body_parts, sizeof(gw_body_parts_data), &data);
  if (!proc || !data) {
    if (proc) rvhdr_destroy(&proc->hdr);
    return;
  }
  zero_pdata_payload(sizeof(gw_body_parts_data), data);
  const RVVECTOR p = vobj->pos;
  marrowmill_pdata* r = g_marrowmill_pdata;

  for (s32 m : {GW_MODEL_D, GW_MODEL_E}) {
    rvobj* o = gw_model(r, m);
    if (!o) continue;
    obj_set_pos(o, &p);
    o->motion &= u8(~kPieceMotion);
    // Drawn into locals because C++ doesn't fix the order in which call arguments are evaluated.
    // With z at 1 or more, the throw goes mainly towards the far wall.
    const f32 x = sfrand(0.4f), y = 0.25f + sfrand(0.4f), z = 1.0f + frand(0.5f);
    o->pos_vel = thrown(x, y, z, 0.2f + frand(0.2f));
    const f32 ax = sfrand(0.05f), ay = sfrand(0.05f), az = sfrand(0.05f);
    o->ang_vel = {ax, ay, az};
    obj_set_gravity(o, -0.003f);
    unhide_obj(o);
  }

  if (rvobj* a = gw_model(r, GW_MODEL_A)) unhide_obj(a);
  if (pebble* s = gw_set(r, GW_SET_1)) {
    for (s32 i = 0; i < s->count; ++i) {
      gw_copy* c = gw_copies(s) + i;
      const f32 k = 0.2f + frand(0.2f);
      const f32 sc = 0.5f * (1.0f + frand(0.8f));
      c->scale = {sc, sc, sc};
      c->pos = p;
      const f32 x = sfrand(0.5f), y = 0.5f + sfrand(0.8f), z = 1.0f + frand(0.5f);
      c->vel = thrown(x, y, z, k);
      const f32 ax = sfrand(0.8f), ay = sfrand(0.8f), az = sfrand(0.8f);
      c->axis = {ax, ay, az};
      c->phase = 0;
      c->angle = frand(360.0f);
      c->spin = 3.0f + frand(2.0f);
      gw_copy_scale_matrix(s, i);
      // A separate delay for each chunk, so they leave the grinder as a stream and not in one
      // burst.
      c->timer = frand(60.0f);
    }
  }

  if (rvobj* cm = gw_model(r, GW_MODEL_C)) unhide_obj(cm);
  if (pebble* s = gw_set(r, GW_SET_3); s && s->count > 0) {
    s->count = 1;  // the head: one copy, for this and every later finisher
    gw_copy* c = gw_copies(s);
    c->pos = p;
    const f32 x = sfrand(0.3f), y = 0.5f + sfrand(0.5f), z = 1.0f + frand(0.5f);
    c->vel = thrown(x, y, z, 0.2f + frand(0.2f));
    const f32 ax = sfrand(0.8f), ay = sfrand(0.8f), az = sfrand(0.8f);
    c->axis = {ax, ay, az};
    c->phase = 0;
    c->angle = frand(360.0f);
    c->spin = 3.0f + frand(2.0f);
    c->scale = {1.5f, 1.5f, 1.5f};
    // No delay of its own: the head leaves as soon as the shared delay below has run out.
    c->timer = 0.0f;
  }

  auto* d = reinterpret_cast<gw_body_parts_data*>(data);
  d->victim = victim;
  d->delay = 30.0f + frand(60.0f);
}

// Has no end of its own while the record exists. It keeps the pieces moving until
// gw_stop_world_procs destroys it.
f32 p_gw_endstrike_body_parts() {
  auto* d = reinterpret_cast<gw_body_parts_data*>(apdata);
  marrowmill_pdata* r = g_marrowmill_pdata;
  if (!d || !r) return -1.0f;
  const f32 g = game_speed;
  // Holds back all the pieces together; the chunks' own timers start to run only after it.
  if (d->delay > 0.0f) {
    d->delay -= g;
    return 1.0f;
  }
  for (s32 m : {GW_MODEL_D, GW_MODEL_E})
    if (rvobj* o = gw_model(r, m)) gw_update_endstrike_body_part(o);
  if (pebble* s = gw_set(r, GW_SET_1)) {
    for (s32 i = 0; i < s->count; ++i) {
      gw_copy* c = gw_copies(s) + i;
      if (delay_done(c, g)) update_chunk(c, g);
      // Done for waiting copies too, which places them at the start point before they move.
      gw_copy_matrix(s, i);
    }
  }
  if (pebble* s = gw_set(r, GW_SET_3); s && s->count > 0) {
    gw_copy* c = gw_copies(s);
    if (delay_done(c, g)) update_head(c, g);
    gw_copy_matrix(s, 0);
  }
  return 1.0f;
}

void gw_update_endstrike_body_part(rvobj* o) {
  o->motion |= kPieceMotion;
  // The gravity bit doubles as the phase: set while the piece flies, cleared once it floats.
  if (o->motion & RVOBJ_GRAVITY) {
    if (o->pos.z > kFarWall) {
      o->pos.z = kFarWall;
      o->pos_vel.x *= 0.3f;
      o->pos_vel.z *= -0.1f;
      scale_v3(&o->ang_vel, &o->ang_vel, 0.5f);
    }
    if (o->pos.y <= kPieceRiver) {
      // Clears the flying state, so the test below lets the piece go on into the floating steps in
      // this same call.
      obj_turn_gravity_off(o);
      o->ang_vel = {};
      o->pos.y = kPieceRiver;
      o->pos_vel.y = 0.03f + frand(0.07f);
      const f32 x = sfrand(kPi), y = sfrand(kPi), z = sfrand(kPi);
      // The spin stops at the water, and a random pose keeps the two pieces from floating alike.
      o->ang = {x, y, z};
    }
  }
  if (o->motion & RVOBJ_GRAVITY) return;
  o->pos_vel.x *= 0.97f;
  if (o->pos.y < kPieceRiver) {
    o->pos.y = kPieceRiver;
    // A piece still sinking at the surface is sent up again with 0.6 of its speed. Above the turn
    // band a rising one is sent down with 0.4, so the bobbing fades.
    if (o->pos_vel.y < 0.0f) o->pos_vel.y *= -0.6f;
  } else if (o->pos.y > kTurnBand && o->pos_vel.y > 0.0f) {
    o->pos_vel.y *= -0.4f;
  }
  // The same drift towards -0.01 along z as the chunks get, so whole pieces and chunks float away
  // together.
  if (o->pos_vel.z > -0.01f)
    o->pos_vel.z -= 0.0002f;
  else
    o->pos_vel.z *= 0.97f;
}
