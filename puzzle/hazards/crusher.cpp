// crusher.cpp -- the crusher hazard: a crusher at each side of the stage whose heavy block now and
// then slams down and rises again during the match, sometimes after a bird flew across to it; at
// the end the loser's crusher slides in, the loser is placed under it and the block crushes him.
// The slam cycle, the parts' motion and the first stage of the preparation are shared with the
// chomper.

#include "arenas/bgnd/bgnd.h"
#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/states/states.h"
#include "fight/fighter/fighter.h"
#include "kernel/math/mtrand2.h"
#include "platform/os.h"
#include "puzzle/hazards/hazards_local.h"
#include "scene/anim/rv_anim.h"
#include "scene/art/art.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/obj/rv_obj.h"

namespace {

// Moves the two crusher blocks through their slams and runs the crushing finish. The controller
// process ticks the slam cycle, which picks states, targets and speeds; the motion pass turns
// these into block velocities and zeroes a speed on arrival, and that zero lets the cycle advance.
// The finish is a second machine on H.stage: the preparation handles 0 and 1, the kill 2 and 3,
// and 4 ends it. Apart from unloading, the phase calls do nothing without the controller that the
// loader makes. Targets and speeds are indexed side * 2 + part, states by side alone.
pz_fighters_engine& E = g_pz_fighters_engine;
pz_endstrike_engine& H = g_pz_fighter_endstrike_engine;

constexpr f32 kTop = 2.5f;           // where a part rests between slams
// Parts stop short of the target: a rise to 2.5 ends from 2.37 up, a slam to 0 ends at 0.13 or
// below.
constexpr f32 kArrived = 0.13f;      // a part this near its target has arrived
constexpr f32 kCloseSquared = 2.7f;  // the winner backflips first when the fighters are this close
// Compared with a squared distance, so 0.02 means about 0.14 units from the spot.
constexpr f32 kInPlace = 0.02f;

// The kill's sounds start once per slam, as the block passes between 1.6 and 0.6.
s32 launch_sounds = 1;

bool wide() { return pz_screen_factor() > 1.0f; }

anim_script* pz_ani(s32 n) {
  return n >= 0 && n < PZ_SHARED_ANI_COUNT ? pz_shared_ani[n].get() : nullptr;
}

void start_side(pz_hazard_controller* c, s32 side) {
  c->jaws.target[side * 2] = kTop;
  c->jaws.state[side] = PZ_JAW_START;
}

// A missing part is skipped, so callers can pass the result of pz_jaw unchecked.
void set_vel_y(rvsobj* s, f32 v) {
  if (s) s->pos_vel.y = v;
}

// The point of the crush effects: the loser's spot with z lowered by 0.2, at height 0.1.
RVVECTOR crush_point(s32 loser) {
  RVVECTOR p = pz_jaws_loser_spot(loser, 0.05f);
  return {p.x, 0.1f, p.z - 0.2f};
}

void launch_turned(const char* name, const RVVECTOR& at, s32 loser) {
  // The angle call names no effect, so it has to follow directly on the launch it is meant for.
  // Loser 1's effects get a half turn, as he stands on the opposite side.
  bgnd_launch_fx_at_position(name, at.x, at.y, at.z);
  if (loser == 1) bgnd_set_fx_ang_y(3.141593f);
}

// The block passes the loser's head: his death and the winner's wiping begin.
void crush(s32 loser) {
  // Runs once per slam, guarded by launch_sounds or, without a block, by the stage change in
  // crushed().
  pz_send(loser, pz_fighter_chomper2_victim_crushed);
  pz_send(1 - loser, pz_fighter_wipe_blood_off);
  const RVVECTOR p = crush_point(loser);
  launch_turned("blood_crush_fx", p, loser);
  launch_turned("blood_splat_fx", p, loser);
  snd_req(0x1ad6);
}

// The block at the bottom.
void crushed(s32 loser, rvsobj* block) {
  set_vel_y(block, 0.0f);
  // The loser's own vertical motion ends with the block's, so neither drifts on after the impact.
  if (rvobj* o = pz_fighter_get_player_obj(loser)) o->pos_vel.y = 0.0f;
  snd_req(0x1adb);
  snd_req_vol(0x1aae, 1.0f);
  snd_req_delay(0x1aaf, 7);
  pz_as_fighter(loser, [] { snd_major_hit_voice(); });
  // No branch of the preparation or the kill handles stage 4, so the impact happens once and later
  // calls do nothing.
  H.stage = 4;
}

// The pre-round: side 0 slams, then side 1, then the blocks slide apart (at most to 0.6 out).
void crusher_preround(pz_hazard_controller* c) {
  // Steps 0 to 2 fall through to the cycle and motion calls at the bottom; steps 3 and 4 return
  // early because the slams are over and only x changes.
  pz_jaw_fields& j = c->jaws;
  rvsobj* b0 = pz_jaw(0, 0);
  rvsobj* b1 = pz_jaw(1, 0);
  s32 changed = 0;
  switch (j.step) {
    case 0:
      j.state[0] = PZ_JAW_START;
      j.step = 1;
      changed = 1;
      break;
    case 1:
      // Idle is reached only after a full slam and rise, so side 1 cannot start while side 0 still
      // moves.
      if (j.state[0] == PZ_JAW_IDLE) {
        j.state[1] = PZ_JAW_START;
        j.step = 2;
        changed = 1;
      }
      break;
    case 2:
      if (j.state[1] == PZ_JAW_IDLE) {
        j.step = 3;
        return;
      }
      break;
    case 3:
      // Blocks already 0.5 or more out on both sides need no slide, and a missing block ends the
      // pre-round here instead of leaving it waiting.
      if (!b0 || !b1 || (b0->pos.x <= -0.5f && b1->pos.x >= 0.5f)) {
        c->pre_round = 0;
        j.step = 5;
      } else {
        // The step is set before the sleep so that the slide begins on the turn after the pause.
        j.step = 4;
        rvproc_sleep(20.0f);
      }
      return;
    case 4:
      if (b0 && b1) {
        // Position is written directly, not through a velocity, so each turn must raise the
        // changed flag again. At 0.02 a turn, 0.6 units take about 30 turns.
        b0->pos.x -= 0.02f;
        b1->pos.x += 0.02f;
        b0->motion |= RVOBJ_POS_CHANGED;
        b1->motion |= RVOBJ_POS_CHANGED;
      }
      if (!b0 || !b1 || (b0->pos.x <= -0.6f && b1->pos.x >= 0.6f)) {
        c->pre_round = 0;
        j.step = 5;
      }
      return;
    default: break;
  }
  changed |= pz_jaws_cycle(c, 1);
  pz_jaws_motion(c, changed);
}

}  // namespace

// ---- What the crusher and the chomper share -----------------------------------------------------

rvsobj* pz_jaw(s32 side, s32 part) {
  if (side < 0 || side > 1 || part < 0 || part > 1) return nullptr;
  return H.side[side].part[part].get();
}

f32 pz_jaw_height(s32 side, s32 part) {
  const rvsobj* s = pz_jaw(side, part);
  return s ? s->pos.y : 0.0f;
}

void pz_jaws_keep_parts(rvobj* model, s32 side, u32 id0, u32 id1) {
  // Cleared before the model check, so a side whose model failed to load keeps no pointers from an
  // earlier load.
  H.side[side].part[0] = nullptr;
  H.side[side].part[1] = nullptr;
  if (!model) return;
  obj_create_sobjs(model);
  const u32 ids[2] = {id0, id1};
  for (s32 n = 0; n < 2; ++n) {
    // An id of 0 means the side has no such part; its slot stays null and the motion pass treats
    // it as arrived.
    rvsobj* s = ids[n] ? obj_find_sobj_by_id(model, ids[n]) : nullptr;
    if (!s) continue;
    // The velocity flag is set once here; later code writes only pos_vel.y and relies on it.
    s->motion |= RVOBJ_POS_CHANGED | RVOBJ_POS_VEL;
    s->pos_vel.y = 0.0f;
    H.side[side].part[n] = s;
  }
}

void pz_jaws_stop_all() {
  pz_hazard_controller* c = pz_hazard_ctrl();
  for (s32 i = 0; i < 4; ++i) {
    set_vel_y(pz_jaw(i / 2, i % 2), 0.0f);
    // The stored speed goes too, since the motion pass would otherwise copy it back into the
    // block's velocity.
    if (c) c->jaws.speed[i] = 0.0f;
  }
}

// Advances each side by at most one state per call and returns nonzero if a state changed. A speed
// of 0 is the sign that the motion pass has seen the part arrive. Speeds are set here as positive
// magnitudes, and the caller must pass the result to pz_jaws_motion, which gives them their
// direction. Only part 0 of a side is driven here.
s32 pz_jaws_cycle(pz_hazard_controller* c, s32 pre_round) {
  pz_jaw_fields& j = c->jaws;
  s32 changed = 0;
  for (s32 side = 0; side < 2; ++side) {
    const s32 i = side * 2;
    const f32 pan = pz_jaw_pan(side);
    switch (j.state[side]) {
      case PZ_JAW_START:
        if (pre_round) {
          pan_vol_snd_req(0x1aad, pan, 1.0f);
          j.speed[i] = 0.06f;
        } else {
          // In the match there is no opening lift: speed 0 counts as arrived, so the next call
          // goes straight to the slam.
          j.speed[i] = 0.0f;
        }
        j.state[side] = PZ_JAW_RISING;
        j.target[i] = kTop;
        changed = 1;
        break;
      case PZ_JAW_RISING:
        if (j.speed[i] != 0.0f) break;
        pan_vol_snd_req(0x1aac, pan, 1.0f);
        j.state[side] = PZ_JAW_SLAMMING;
        j.target[i] = 0.0f;
        j.speed[i] = 0.2f;
        changed = 1;
        break;
      case PZ_JAW_SLAMMING:
        if (j.speed[i] != 0.0f) break;
        pan_vol_snd_req(0x1aae, pan, 1.0f);
        pz_fighter_shake_camera(1, 0.02f);
        j.state[side] = PZ_JAW_RISING_BACK;
        j.target[i] = kTop;
        j.speed[i] = 0.06f;
        changed = 1;
        break;
      case PZ_JAW_RISING_BACK:
        if (j.speed[i] != 0.0f) break;
        if (pre_round) {
          j.state[side] = PZ_JAW_IDLE;
        } else {
          j.state[side] = PZ_JAW_RESTING;
          // Despite its name this field times the rest between slams in the match. The countdown
          // at the end of this function already takes off the first tick in this same call.
          c->preround_ticks = 250 + s32(randu0(250));
        }
        changed = 1;
        break;
      default: break;
    }
  }
  // Both sides go idle together when the rest runs out, which also releases a side left in the
  // bird-flying state.
  if (!pre_round && c->preround_ticks > 0 && --c->preround_ticks == 0)
    j.state[0] = j.state[1] = PZ_JAW_IDLE;
  return changed;
}

// Applies each part's speed until it comes within kArrived of its target, then zeroes both speed
// and velocity.
void pz_jaws_motion(pz_hazard_controller* c, s32 changed) {
  pz_jaw_fields& j = c->jaws;
  for (s32 i = 0; i < 4; ++i) {
    rvsobj* s = pz_jaw(i / 2, i % 2);
    if (!s) {
      // Nothing to move: the part counts as arrived.
      j.speed[i] = 0.0f;
      continue;
    }
    const f32 off = s->pos.y - j.target[i];
    // The sign is turned only on a state change. A slam from 2.5 to 0 has off = 2.5, so 0.2
    // becomes -0.2. Were it turned on every call, a rising part that overshot would be sent back
    // down instead of stopping.
    if (changed && off > 0.0f && j.speed[i] > 0.0f) j.speed[i] = -j.speed[i];
    // Movement goes on only while it leads towards the target; a part past it fails both tests and
    // stops.
    if ((off > kArrived && j.speed[i] < 0.0f) || (off < -kArrived && j.speed[i] > 0.0f)) {
      s->pos_vel.y = j.speed[i];
    } else {
      s->pos_vel.y = 0.0f;
      j.speed[i] = 0.0f;
    }
  }
}

void pz_jaws_round_turn(pz_hazard_controller* c, u32 bird_in_100) {
  pz_jaw_fields& j = c->jaws;
  s32 changed = 0;
  // Both sides must be idle, so one slam or one bird is under way at a time. The draw starts
  // something on about one idle turn in 100.
  if (j.state[0] == PZ_JAW_IDLE && j.state[1] == PZ_JAW_IDLE && randu0(1000) < 10) {
    const s32 side = randu0(100) < 50 ? 1 : 0;
    if (randu0(100) < bird_in_100) {
      // Side 1's bird flies from the right edge to the left crusher, side 0's the other way.
      if (side == 1)
        pz_hazard_fly_bird(640.0f, 230.0f, 50.0f, 60.0f, 120, pz_fighters_endstrike_bird_in_place);
      else
        pz_hazard_fly_bird(0.0f, 230.0f, 580.0f, 60.0f, 120, pz_fighters_endstrike_bird_in_place);
      // This side only marks that a bird is in the air; the opposite one slams. If side 1 is
      // picked, the bird ends at x = 50, its arrival sets state[0], and state[1] stays as it is
      // until the rest countdown frees both.
      j.state[side] = PZ_JAW_BIRD_FLYING;
    } else {
      start_side(c, side);
      changed = 1;
    }
  }
  if (j.state[1] == PZ_JAW_BIRD_AT_1) {
    start_side(c, 1);
    changed = 1;
  }
  if (j.state[0] == PZ_JAW_BIRD_AT_0) {
    start_side(c, 0);
    changed = 1;
  }
  changed |= pz_jaws_cycle(c, 0);
  pz_jaws_motion(c, changed);
}

// Called at the end of a flight with its final x: 580 is the right crusher, 50 the left, and 300
// divides them. The controller is looked up afresh because it may have been unloaded during the
// flight.
void pz_fighters_endstrike_bird_in_place(f32 x) {
  if (pz_hazard_controller* c = pz_hazard_ctrl()) {
    if (x > 300.0f)
      c->jaws.state[1] = PZ_JAW_BIRD_AT_1;
    else
      c->jaws.state[0] = PZ_JAW_BIRD_AT_0;
  }
  random_snd_req(0xb1);
}

// The offset shifts x towards positive for loser 0 and towards negative for loser 1, which is
// inwards from each crusher's side.
RVVECTOR pz_jaws_loser_spot(s32 loser, f32 offset) {
  RVVECTOR p = {};
  pz_fighter_get_grinder_post(loser, &p);
  p.x += loser == 0 ? offset : -offset;
  return p;
}

// Called every tick until it returns 1, which needs the loser in place, both fighters in state 0,
// and the crusher slid in and its block raised. Each call decides the velocities anew, so it
// returns 1 only once crusher and block have stopped.
s32 pz_jaws_prep_bring_loser(f32 spot_offset, f32 slide_limit, f32 rise_limit, s32 mark_loser) {
  const s32 loser = E.endstrike_loser == 1 ? 1 : 0, winner = 1 - loser;
  const f32 d = pz_hazard_signed_distance(loser, pz_jaws_loser_spot(loser, spot_offset));
  rvobj* model = loser == 0 ? H.first.get() : H.second.get();
  if (model) {
    model->motion |= RVOBJ_POS_VEL;
    if (loser == 0)
      model->pos_vel.x = model->pos.x < -slide_limit ? 0.02f : 0.0f;
    else
      model->pos_vel.x = model->pos.x > slide_limit ? -0.02f : 0.0f;
  }
  rvsobj* part = pz_jaw(loser, 0);
  if (part) part->pos_vel.y = part->pos.y < rise_limit ? 0.1f : 0.0f;
  // A missing model or block counts as ready, so the finish still goes on without art.
  const bool ready = (!part || part->pos_vel.y == 0.0f) && (!model || model->pos_vel.x == 0.0f);
  const bool idle = pz_state(0) == 0 && pz_state(1) == 0;
  // The distance is squared and negative beyond the spot, so a loser shoved too far also counts as
  // in place.
  if (d < kInPlace) {
    pz_fighter_clear_out_all_external_forces(pz_fighter_get_player_obj(0));
    pz_fighter_clear_out_all_external_forces(pz_fighter_get_player_obj(1));
    if (idle) return ready ? 1 : 0;
    if (pz_state(loser) != 0) {
      // In place but still busy: both back to stance before the finish goes on.
      if (rvpdata_plyr* r = pz_get_pdata_by_id(loser)) r->state = 0;
      pz_send(0, pz_fighter_exit_body);
      pz_send(1, pz_fighter_exit_body);
    }
    return 0;
  }
  // A new shove waits until both fighters have finished their moves, otherwise one would be sent
  // on every tick.
  if (!idle) return 0;
  if (mark_loser)
    if (rvpdata_plyr* r = pz_get_pdata_by_id(loser)) pz_dizzy_request(r) = 1;
  E.move_in_progress = 1;
  E.breakout = 0;
  // With d squared, 1.3 is about 1.14 units: nearer than that gets the medium shove, farther the
  // huge one.
  pz_send(winner, d < 1.3f ? pz_fighter_endstrike_medium_shove : pz_fighter_endstrike_huge_shove);
  return 0;
}

// ---- The bird -----------------------------------------------------------------------------------

namespace {
// The header must stay first: the process creator hands back a header pointer, which is cast to
// the whole record.
struct bird_record {
  rvhdr hdr;
  f32 x, y;
  f32 step_x, step_y;
  s32 ticks_left;
  f32 end_x;
  pz_bird_arrival* arrived;
};

f32 p_bird() {
  auto* r = reinterpret_cast<bird_record*>(apdata);
  if (!r) return -1.0f;
  r->x += r->step_x;
  r->y += r->step_y;
  if (--r->ticks_left > 0) return 1.0f;
  // Repeated adding gathers rounding error, so the exact end is restored before the callback,
  // which picks the crusher by x.
  r->x = r->end_x;
  if (r->arrived) r->arrived(r->x);
  return -1.0f;
}
}  // namespace

// Moves a point in equal steps and calls arrived on the last one. From 640 to 50 in 120 ticks, x
// changes by about -4.92 a tick. Returns null if the process cannot be made, and then no arrival
// follows.
rvproc* pz_hazard_fly_bird(f32 x0, f32 y0, f32 x1, f32 y1, s32 ticks, pz_bird_arrival* arrived) {
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_tinystack(PID_PZ_HAZARD, PZ_HAZARD_PRIORITY, p_bird,
                                               sizeof(bird_record), &data);
  if (!p || !data) return nullptr;
  auto* r = reinterpret_cast<bird_record*>(data);
  // Keeps the step divisions below from dividing by zero.
  if (ticks < 1) ticks = 1;
  r->x = x0;
  r->y = y0;
  r->step_x = (x1 - x0) / f32(ticks);
  r->step_y = (y1 - y0) / f32(ticks);
  r->ticks_left = ticks;
  r->end_x = x1;
  r->arrived = arrived;
  return p;
}

// ---- The loader ---------------------------------------------------------------------------------

void pz_fighter_load_and_place_initial_chompers2(const pz_endstrike_row*) {
  pz_hazard_load_files("pz_danger_crusher.sec", "pz_crusher_fx.rvb");
  E.hazard_kind = PZ_HAZARD_CRUSHER;
  const f32 x = wide() ? 2.15f : 1.75f;
  const RVVECTOR scale = wide() ? RVVECTOR{1.2f, 0.8f, 1.3f} : RVVECTOR{1.0f, 0.8f, 1.1f};
  rvobj* models[2] = {};
  for (s32 side = 0; side < 2; ++side) {
    rvobj* o = load_model_from_slot(PZ_HAZARD_ART_SLOT, PZ_CRUSHER_ART_FILE << 16, 0x6021);
    if (!o) continue;
    o->light_flags = 1;
    o->pos = {side == 0 ? -x : x, 0.0f, -0.1f};
    o->scale = scale;
    o->pos_vel = {};
    o->motion |= RVOBJ_POS_SET | RVOBJ_POS_CHANGED | RVOBJ_SCALE | RVOBJ_POS_VEL;
    models[side] = o;
  }
  if (!models[0] || !models[1])
    OSReport("duelforge: the crusher models are missing; the crushers are not shown\n");
  H.first = models[0];
  H.second = models[1];
  // Runs for a missing model too, to clear its slots. The crusher has one moving part per side,
  // with id 1, so part 1 stays null.
  for (s32 side = 0; side < 2; ++side) pz_jaws_keep_parts(models[side], side, 1, 0);
  pz_hazard_make_controller(p_chomper2_controller);
  load_pz_fighter_endstrike_bank(PZ_JAWS_SOUND_BANK);
}

// ---- The phases ---------------------------------------------------------------------------------

void pz_fighter_chomper2_entering_endstrike(u32 winner, u32 loser) {
  if (!pz_hazard_ctrl()) return;
  // Each finish starts again at stage 0; a 4 left from an earlier one would match no branch.
  H.stage = 0;
  pz_hazard_common_start(winner, loser);
  pz_jaws_stop_all();
}

void pz_fighter_chomper2_unload() { pz_hazard_common_unload(); }

void pz_fighter_chomper2_round_over() {
  if (!pz_hazard_ctrl()) return;
  pz_hazard_common_round_over();
  pz_jaws_stop_all();
}

void pz_fighter_chomper2_actively_fighting(s32 on) {
  pz_hazard_controller* c = pz_hazard_ctrl();
  if (!c) return;
  // The controller tests for exactly 1, so another nonzero value would not run the slams.
  c->fighting = u32(on);
  if (!on) pz_jaws_stop_all();
}

void pz_fighters_chomper2_preround() {
  pz_hazard_controller* c = pz_hazard_ctrl();
  if (!c) return;
  c->pre_round = 1;
  c->jaws.step = 0;
}

// ---- The controller -----------------------------------------------------------------------------

f32 p_chomper2_controller() {
  auto* c = reinterpret_cast<pz_hazard_controller*>(apdata);
  // Unloading is tested before anything else, so the process ends without touching the blocks
  // again.
  if (!c || c->unload == 1) return -1.0f;
  // Fighting takes precedence over the pre-round. With neither set, the states are held idle and
  // the motion pass does not run, so block velocities written by the finish stay in force.
  if (c->fighting == 1)
    pz_jaws_round_turn(c, 20);
  else if (c->pre_round == 1)
    crusher_preround(c);
  else
    c->jaws.state[0] = c->jaws.state[1] = PZ_JAW_IDLE;
  return 1.0f;
}

// ---- The preparation ----------------------------------------------------------------------------

void pz_fighters_chomper2_endstrike_prep() {
  if (!pz_hazard_ctrl()) return;
  const s32 loser = E.endstrike_loser == 1 ? 1 : 0, winner = 1 - loser;
  s32& countdown = H.jaws.countdown;
  if (H.stage == 0) {
    if (!pz_jaws_prep_bring_loser(0.05f, 1.15f, 2.3f, 0)) return;
    H.stage = 1;
    pz_send(winner, pz_fighters_distance() < kCloseSquared ? pz_fighter_backflip_and_point
                                                           : pz_fighter_execute_point);
    pz_send(loser, pz_fighter_execute_point_reaction_no_space);
    countdown = 100;
  } else if (H.stage == 1) {
    if (pz_state(winner) != 0) return;
    // Ticks count only once the winner is done. The test comes before the decrement, so starting
    // from 100 a loser who stays busy is waited for through 101 calls, and the 102nd goes on
    // regardless.
    const bool out = countdown < 0;
    --countdown;
    if (pz_state(loser) == 0 || out) {
      H.stage = 2;
      E.endstrike_in_progress = 1;
      E.hazard_countdown = PZ_CRUSHER_KILL_TICKS;
    }
  }
}

// ---- The kill -----------------------------------------------------------------------------------

void pz_fighters_chomper2_endstrike_in_progress() {
  if (!pz_hazard_ctrl()) return;
  const s32 loser = E.endstrike_loser == 1 ? 1 : 0;
  rvsobj* block = pz_jaw(loser, 0);
  if (H.stage == 2) {
    // The block is first drawn up to 3.4, above its usual rest height, one call at a time; a
    // missing block skips the lift.
    if (block && block->pos.y < 3.4f) {
      block->pos_vel.y = 0.07f;
      return;
    }
    snd_req(0x1aac);
    set_vel_y(block, 0.0f);
    H.stage = 3;
  } else if (H.stage == 3) {
    if (!block) {
      // No block to fall: the loser is crushed at once.
      crush(loser);
      crushed(loser, nullptr);
      return;
    }
    const f32 h = block->pos.y;
    if (h > 1.6f) {
      block->pos_vel.y = -0.45f;
      // Arms the one-time crush for this fall; the flag outlives the match, so each finish has to
      // set it again.
      launch_sounds = 1;
    } else if (h > 0.6f) {
      block->pos_vel.y = -0.45f;
      // The block may spend several calls between 1.6 and 0.6, but the death and its effects must
      // start once.
      if (launch_sounds == 1) {
        crush(loser);
        launch_sounds = 0;
      }
    } else if (h > 0.15f) {
      // The last stretch is slower, pressing the loser down after the hit; at 0.15 or lower the
      // block stops.
      block->pos_vel.y = -0.14f;
    } else {
      crushed(loser, block);
    }
  }
}

// Runs as the loser's own script, sent by crush(). The first chunk effect comes at once and the
// second after two frames of the slowed animation; the bones collapse in two pairs, before and
// after it plays out.
f32 pz_fighter_chomper2_victim_crushed() {
  rvobj* me = get_my_plyr_obj();
  const s32 loser = get_my_plyr_num() == 1 ? 1 : 0;
  const RVVECTOR p = crush_point(loser);
  launch_turned("chunk_crush1_fx", p, loser);
  init_ground_move_no_aniproc();
  blend_to_ani(pz_ani(135), 3, 0.1f);
  set_ani_speed(0.2f);
  if (me) {
    obj_set_bone_collapse_flag(me, 16);
    obj_set_bone_collapse_flag(me, 9);
  }
  ani_x_more_frames(2.0f);
  bgnd_launch_fx_at_position("chunk_crush2_fx", p.x, p.y, p.z);
  ani_to_end();
  if (me) {
    obj_set_bone_collapse_flag(me, 20);
    obj_set_bone_collapse_flag(me, 21);
  }
  // Control does not come back from this jump, which is why no value is returned after it.
  jump_sleep(pz_fighter_completely_prone, 0.0f);
}
