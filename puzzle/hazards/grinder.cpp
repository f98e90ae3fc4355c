// grinder.cpp -- the grinder hazard: a grinder spinning at each side of the stage, following the
// fight and spinning up before each round while meat is thrown into one of them; at the end of the
// match the loser is kicked or shoved into his grinder and ground up.

#include <cmath>

#include "arenas/bgnd/bgnd.h"
#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/states/states.h"
#include "fight/fighter/fighter.h"
#include "kernel/math/mtrand2.h"
#include "platform/os.h"
#include "puzzle/hazards/hazards.h"
#include "renderkit/rpworld.h"
#include "scene/anim/rv_anim.h"
#include "scene/art/art.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/obj/rv_obj.h"

namespace {

// Runs two spinning grinder models as a hazard driven by one controller process. The phase
// functions only raise flags, set the volume or start a meat throw; on its next turn the
// controller turns those flags into a target spin for each side and steps the models toward it.
// The loader has to come first, since the phases that look up the controller return at once
// without one. The kill runs as a move in the loser's own process and starts separate processes
// for the repeated noise and for the last chunk's landing, so these go on while the move waits on
// animation frames.
pz_fighters_engine& E = g_pz_fighters_engine;
pz_endstrike_engine& H = g_pz_fighter_endstrike_engine;

constexpr f32 kIdleSpin = 0.05f;
constexpr f32 kSpinHeld = 0.001f;  // a spin this near its target no longer changes
constexpr s32 kChunkA = PZ_CHUNK_PROPS[0], kChunkB = PZ_CHUNK_PROPS[1], kChunkC = PZ_CHUNK_PROPS[2],
              kChunkD = PZ_CHUNK_PROPS[3], kChunkE = PZ_CHUNK_PROPS[4];
constexpr f32 kChunkGravity = -0.004f, kChunkDamping = 0.5f, kChunkFloor = 0.1f;
constexpr f32 kChunkSpin[2] = {0.04f, 0.08f};

// Side 0 is the grinder at negative x; every other value gives the second one. The result is null
// when that model did not load, so callers check it.
rvobj* grinder(s32 side) { return side == 0 ? H.first.get() : H.second.get(); }

void apply_volume(pz_hazard_controller* c) {
  if (c->sound) set_snd_vol(c->sound, PZ_GRINDER_SOUND, c->volume);
}

// The grinding sound fades a step a turn and stops once quiet.
void fade_out(pz_hazard_controller* c) {
  // From the finish volume of 0.6 this takes about 110 turns to get down to 0.05. The handle is
  // then zeroed, which makes further calls do nothing and also tells the controller that the
  // pre-round sound is over.
  if (c->volume > 0.05f) {
    c->volume -= 0.005f;
    apply_volume(c);
  } else if (c->sound) {
    snd_stop(c->sound);
    c->sound = 0;
  }
}

// The acceleration is passed as a positive size. The controller gives it its sign later, once it
// has compared the spin with the new target.
void aim(pz_grinder_spins& g, s32 side, f32 target, f32 accel) {
  g.target[side] = target;
  g.accel[side] = accel;
}

void anim_blend(s32 n, u32 flags, f32 blend) {
  // An index outside the shared table becomes a null animation instead of a read past the end.
  blend_to_ani(n >= 0 && n < PZ_SHARED_ANI_COUNT ? pz_shared_ani[n].get() : nullptr, flags, blend);
}

// Launches an effect at a point, turned to face the other way for player 2.
void launch_turned(const char* name, f32 x, f32 y, f32 z, s32 victim) {
  bgnd_launch_fx_at_position(name, x, y, z);
  // The call takes no effect handle, so it has to come right after the launch it is meant for. The
  // angle is half a turn.
  if (victim == 1) bgnd_set_fx_ang_y(3.141593f);
}

// A chunk thrown from a bone of the victim: its frame takes the bone's world matrix and it starts
// at the bone's place with the height replaced.
void throw_from_bone(rvobj* victim, s32 prop, s32 bone, f32 height, const RVVECTOR& velocity) {
  rvobj* chunk = pz_hazard_prop(prop);
  if (!chunk || !victim) return;
  RVVECTOR at = victim->pos;
  // Without the bone's matrix the chunk keeps its old orientation and starts from the victim's own
  // position.
  if (rvbone* b = force_calc_bone_world_mat(victim, bone)) {
    if (RwFrame* f = chunk->frame.get())
      RwFrameTransform(f, rw_matrix(&b->world), rwCOMBINEREPLACE);
    at = b->world.pos;
  }
  at.y = height;
  unhide_obj(chunk);
  es_create_flesh_path(chunk, &at, 0, 0, &velocity, 0, kChunkSpin, nullptr, kChunkGravity,
                       kChunkDamping, kChunkFloor);
}

// A chunk thrown across the stage from (x, 1.8, 0): x and the x velocity negated for `negate`.
void throw_across(rvobj* chunk, f32 x, f32 vx, f32 vy, bool negate) {
  vx *= pz_screen_factor();
  // Start and speed are mirrored together, so the chunk still heads for the opposite side: 2.2
  // with -0.073 becomes -2.2 with 0.073 at a screen factor of 1.
  if (negate) x = -x, vx = -vx;
  const RVVECTOR at = {x, 1.8f, 0.0f}, velocity = {vx, vy, 0.0f};
  unhide_obj(chunk);
  es_create_flesh_path(chunk, &at, 0, 0, &velocity, 0, kChunkSpin, nullptr, kChunkGravity,
                       kChunkDamping, kChunkFloor);
}

RpMaterial* bloody(RpMaterial* material, void* texture) {
  // RpGeometryForAllMaterials stops when its callback returns null, so the material is handed back
  // to keep the walk going.
  return material_set_texture(material, texture);
}

// The bloody texture on every material of the grinder's first sub-object.
void make_bloody(s32 side) {
  rvobj* g = grinder(side);
  RwTexture* texture = H.grinder_bloody.get();
  rvsobj* s = g ? obj_first_sobj(g) : nullptr;
  RpAtomic* atomic = s ? s->atomic.get() : nullptr;
  if (!atomic || !texture) return;
  if (RpGeometry* geometry = RpAtomicGetGeometry(atomic))
    RpGeometryForAllMaterials(geometry, bloody, texture);
}

}  // namespace

// ---- The loader ---------------------------------------------------------------------------------

void pz_fighter_load_and_place_initial_grinders(const pz_endstrike_row*) {
  pz_hazard_load_files("pz_danger_grinder.sec", "pz_grinder_fx.rvb");
  E.hazard_kind = PZ_HAZARD_GRINDER;
  const f32 x = pz_screen_factor() > 1.0f ? 2.65f : 2.2f;
  rvobj* models[2] = {};
  for (s32 side = 0; side < 2; ++side) {
    rvobj* o =
        load_model_from_slot(PZ_HAZARD_ART_SLOT, PZ_GRINDER_ART_FILE << 16, PZ_GRINDER_OBJECT_ID);
    // A missing model leaves its side null, but the other side is still placed and the controller
    // is still made.
    if (!o) continue;
    o->light_flags = 1;
    o->pos = {side == 0 ? -x : x, 0.0f, 0.0f};
    o->ang_vel = {0.0f, kIdleSpin, 0.0f};
    o->scale = {0.6f, 0.6f, 0.6f};
    o->motion |= RVOBJ_POS_SET | RVOBJ_POS_CHANGED | RVOBJ_ANG_VEL | RVOBJ_SCALE;
    obj_create_sobjs(o);
    models[side] = o;
  }
  if (!models[0] || !models[1])
    OSReport("duelforge: the grinder models are missing; the grinders are not shown\n");
  H.first = models[0];
  H.second = models[1];
  H.grinder_bloody = load_tga(PZ_HAZARD_ART_SLOT, (PZ_GRINDER_ART_FILE << 16) | 2);
  if (pz_hazard_controller* c = pz_hazard_make_controller(p_grinder_controller)) {
    for (s32 side = 0; side < 2; ++side) {
      const rvobj* o = models[side];
      // Spin and target both start at the model's own speed, so nothing moves until a phase sets a
      // new target.
      c->grinder.spin[side] = c->grinder.target[side] = o ? o->ang_vel.y : kIdleSpin;
    }
  }
  load_pz_fighter_endstrike_bank(PZ_GRINDER_SOUND_BANK);
}

// ---- The phases ---------------------------------------------------------------------------------

void pz_fighter_grinder_entering_endstrike(u32 winner, u32 loser) {
  pz_hazard_controller* c = pz_hazard_ctrl();
  if (!c) return;
  pz_hazard_common_start(winner, loser);
  c->sound = snd_req_vol(PZ_GRINDER_SOUND, 0.6f);
  c->volume = 0.6f;
  // Cleared so that the controller's fighting branch, which runs after the entering branch in the
  // same turn, does not overwrite the finish targets.
  c->fighting = 0;
}

void pz_fighters_grinder_endstrike_preround() {
  pz_hazard_controller* c = pz_hazard_ctrl();
  if (!c) return;
  c->pre_round = 1;
  c->sound = snd_req_vol(PZ_GRINDER_SOUND, 0.3f);
  c->volume = 0.3f;
  // The controller counts this down: the spins rise and the sound swells until it reaches 0, then
  // both wind down.
  c->preround_ticks = 120;
  const u32 side = randu0(100) < 50 ? 1u : 0u;
  const u32 delay = 10u + randu0(10);
  pz_grinder_start_meat_throw(side, delay, 0, nullptr);
}

void pz_fighter_grinder_actively_fighting(s32 on) {
  pz_hazard_controller* c = pz_hazard_ctrl();
  if (!c) return;
  c->fighting = u32(on);
  // Only the start of fighting ends the pre-round; a call with 0 leaves that flag as it was.
  if (on == 1) c->pre_round = 0;
}

void pz_fighter_grinder_round_over() { pz_hazard_common_round_over(); }
void pz_fighters_grinder_endstrike_in_progress() { pz_hazard_finish_at_12(); }
void pz_fighter_grinder_unload() { pz_hazard_common_unload(); }

// ---- The controller -----------------------------------------------------------------------------

f32 p_grinder_controller() {
  auto* c = reinterpret_cast<pz_hazard_controller*>(apdata);
  // A negative return ends the process, while 1.0 brings it back on the next tick.
  if (!c || c->unload == 1) return -1.0f;
  pz_grinder_spins& g = c->grinder;
  bool changed = false;
  const s32 loser = c->loser == 1 ? 1 : 0, winner = 1 - loser;
  if (c->entering == 1) {
    c->entering = 0;
    changed = true;
    // The loser's grinder speeds up faster and further than the winner's. From 0.05 to 0.3 at
    // 0.002 a tick takes about 125 ticks.
    aim(g, loser, 0.3f, 0.002f);
    aim(g, winner, 0.2f, 0.001f);
  } else if (c->finishing == 1) {
    c->finishing = 0;
    changed = true;
    // The finishing flag lasts a single turn; this one stays set, so the fade goes on in the turns
    // after it.
    c->word = 1;
    aim(g, loser, 0.05f, 0.002f);
    aim(g, winner, 0.05f, 0.001f);
  }
  if (c->word == 1) fade_out(c);
  if (c->fighting == 1) {
    // Each side has a gap between its two thresholds where the last target is kept, so a small
    // shift of the weight does not flip the speed. For side 1 the fast spin starts below -0.5 and
    // the slower one returns only above -0.1.
    const f32 p = E.centre_weight;
    if (p < -0.5f) {
      changed = true;
      aim(g, 1, 0.25f, 0.001f);
    } else if (p > -0.1f) {
      changed = true;
      aim(g, 1, 0.18f, 0.001f);
    }
    if (p > 0.5f) {
      changed = true;
      aim(g, 0, 0.25f, 0.001f);
    } else if (p < 0.1f) {
      changed = true;
      aim(g, 0, 0.18f, 0.001f);
    }
  }
  // This also runs in the fight for as long as the pre-round sound is held, and it replaces the
  // targets chosen just above. The centre weight therefore steers the spins only once the sound
  // has faded out and its handle is 0.
  if (c->pre_round == 1 || (c->fighting == 1 && c->sound)) {
    changed = true;
    aim(g, 0, 0.25f, 0.002f);
    aim(g, 1, 0.25f, 0.002f);
    if (c->preround_ticks == 0) {
      aim(g, 0, 0.1f, 0.0012f);
      aim(g, 1, 0.1f, 0.0012f);
    } else {
      --c->preround_ticks;
    }
    if (c->preround_ticks > 0) {
      // From 0.3 the volume reaches its ceiling of about 0.7 in some 40 ticks, well inside the 120
      // of the countdown.
      if (c->volume < 0.7f) {
        c->volume += 0.01f;
        apply_volume(c);
      }
    } else {
      fade_out(c);
    }
  }
  for (s32 side = 0; side < 2; ++side) {
    // New accelerations arrive positive, so one that must slow the grinder is negated here. Going
    // from 0.25 to 0.1 turns 0.0012 into -0.0012 and takes about 125 ticks.
    if (changed && g.spin[side] > g.target[side] && g.accel[side] > 0.0f)
      g.accel[side] = -g.accel[side];
    const f32 off = g.spin[side] - g.target[side];
    // A step is taken only if it leads toward the target. The band is 0.002 wide, as large as the
    // biggest step used here, so a spin cannot jump across it and swing back and forth.
    if ((off > kSpinHeld && g.accel[side] < 0.0f) || (off < -kSpinHeld && g.accel[side] > 0.0f)) {
      g.spin[side] += g.accel[side];
      if (rvobj* o = grinder(side)) {
        o->ang_vel.y += g.accel[side];
        // The model's speed is the one that counts, so the stored spin is read back from it.
        // Without a model the stored value advances alone.
        g.spin[side] = o->ang_vel.y;
      }
    }
  }
  return 1.0f;
}

// ---- The preparation ----------------------------------------------------------------------------

void pz_fighters_grinder_endstrike_prep() {
  const s32 loser = E.endstrike_loser == 1 ? 1 : 0;
  RVVECTOR post = {};
  pz_fighter_get_grinder_post(loser, &post);
  // The distance is measured afresh on each call, so the choice of blow follows where the loser
  // stands now.
  pz_hazard_prep_blow(pz_hazard_signed_distance(loser, post), r_pz_fighter_grinding,
                      pz_fighter_disgusted_with_grinding, PZ_GRINDER_KILL_TICKS);
}

// ---- The kill -----------------------------------------------------------------------------------

f32 r_pz_fighter_grinding() {
  rvobj* me = get_my_plyr_obj();
  const s32 victim = get_my_plyr_num() == 1 ? 1 : 0;
  // Mirrors the throws: player 1 dies at negative x, so his chunks fly toward positive x, back
  // over the stage, and player 2's the other way.
  const f32 s = victim == 0 ? 1.0f : -1.0f;
  RVVECTOR g = {};
  pz_fighter_get_grinder_post(victim, &g);
  // Moves the effects 0.4 further from the stage centre than the grinder's post.
  g.x += victim == 0 ? -0.4f : 0.4f;
  const f32 y = me ? me->pos.y : 0.0f;
  pz_fighter_clear_out_external_forces();
  launch_turned("grinding_fx", g.x, y, g.z, victim);
  bgnd_launch_fx_at_position("blood_splat_fx", me ? me->pos.x : g.x, 0.0f, me ? me->pos.z : g.z);
  fx_set_render_priority(fx("blood_splat_fx"), 11);
  if (victim == 1) bgnd_set_fx_ang_y(3.141593f);
  snd_req_vol(0x1ab8, 1.0f);
  // Runs in its own process because this move is about to wait on animation frames.
  pz_grinder_start_noise(150);
  anim_blend(91, 3, 0.1f);
  set_ani_speed(0.75f);
  ani_to_frame_x(12.0f);
  launch_turned("chunk_1", g.x, y, g.z, victim);
  snd_death_voice();
  ani_to_frame_x(22.0f);
  throw_from_bone(me, kChunkA, 9, 0.8f, {0.02f * s, 0.05f, 0.003f * s});
  snd_req_delay(0x1add, 40);
  make_bloody(victim);
  ani_to_frame_x(36.0f);
  throw_from_bone(me, kChunkB, 20, 0.8f, {0.02f * s, 0.03f, 0.003f * s});
  // The throw above reads this bone's matrix, so the bone is collapsed only after it.
  if (me) obj_set_bone_collapse_flag(me, 20);
  snd_req(0x1adc);
  snd_req_delay(0x1add, 35);
  snd_req(0x1aef);
  launch_turned("chunk_2", g.x, y, g.z, victim);
  ani_to_end();
  // The same animation is played a second time, with its own frame marks for the remaining chunks.
  anim_blend(91, 3, 0.1f);
  set_ani_speed(0.75f);
  ani_to_frame_x(26.0f);
  throw_from_bone(me, kChunkC, 9, 0.45f, {0.04f * s, 0.04f, 0.003f * s});
  throw_from_bone(me, kChunkD, 9, 0.6f, {0.04f * s, 0.08f, -0.005f * s});
  snd_req(0x1ad7);
  snd_req_delay(0x1add, 35);
  snd_req_delay(0x1add, 50);
  ani_to_frame_x(34.0f);
  pz_grinder_throw_last_chunk(victim);
  if (me) obj_set_bone_collapse_flag(me, 21);
  launch_turned("chunk_3", g.x, y, g.z, victim);
  ani_to_blend_frame(10.0f);
  if (me) hide_obj(me);
  pz_fighter_long_exit();
}

pz_meat_throw_record* pz_grinder_throw_last_chunk(s32 victim) {
  rvobj* chunk = pz_hazard_prop(kChunkE);
  if (!chunk) return nullptr;
  throw_across(chunk, 2.05f, -0.0625f, 0.105f, victim == 0);
  // The chunk is already in flight, so the process starts with no delay and marked as thrown; it
  // only watches for the landing in the winner's grinder.
  return pz_grinder_start_meat_throw(victim == 0 ? 1u : 0u, 0, 1, chunk);
}

// ---- The noise and the meat ---------------------------------------------------------------------

rvproc* pz_grinder_start_noise(u32 duration) {
  rvhdr* data = nullptr;
  rvproc* p =
      _create_rvproc_generic_bigstack(PID_PZ_GRINDER_NOISE, PZ_HAZARD_PRIORITY, p_grinder_noise,
                                      sizeof(pz_grinder_noise_record), &data);
  if (!p || !data) return nullptr;
  auto* r = reinterpret_cast<pz_grinder_noise_record*>(data);
  r->duration = duration;
  r->ticks = 0;
  return p;
}

f32 p_grinder_noise() {
  auto* r = reinterpret_cast<pz_grinder_noise_record*>(apdata);
  // The count goes up before the test, so a duration of 150 plays sounds at ticks 20, 40 and so on
  // to 140, seven in all.
  if (!r || ++r->ticks >= r->duration) return -1.0f;
  if (r->ticks % 20 == 0) snd_req_vol(0x1aeb + s32(randu0(3)), 1.0f);
  return 1.0f;
}

pz_meat_throw_record* pz_grinder_start_meat_throw(u32 target_side, u32 delay, u32 thrown,
                                                  rvobj* chunk) {
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_tinystack(PID_PZ_HAZARD, PZ_HAZARD_PRIORITY,
                                               p_grinder_meat_throw_controller,
                                               sizeof(pz_meat_throw_record), &data);
  if (!p || !data) return nullptr;
  auto* r = reinterpret_cast<pz_meat_throw_record*>(data);
  r->target_side = target_side;
  r->delay = delay;
  r->thrown = thrown;
  // May be null when the chunk is still to be thrown; the process then picks one itself.
  r->chunk = chunk;
  return r;
}

f32 p_grinder_meat_throw_controller() {
  auto* r = reinterpret_cast<pz_meat_throw_record*>(apdata);
  if (!r) return -1.0f;
  if (r->delay != 0) {
    --r->delay;
    return 1.0f;
  }
  if (!r->thrown) {
    const u32 roll = randu0(100);
    // Chunks A, C and B each get a band of 20 in the roll, and D takes everything from 60 up.
    const s32 prop = roll < 20 ? kChunkA : roll < 40 ? kChunkC : roll < 60 ? kChunkB : kChunkD;
    rvobj* chunk = pz_hazard_prop(prop);
    if (!chunk) return -1.0f;
    // Side 1 is the grinder at positive x, so the chunk starts at negative x and crosses the
    // stage.
    throw_across(chunk, 2.2f, -0.073f, 0.095f, r->target_side == 1);
    r->chunk = chunk;
    r->thrown = 1;
    return 1.0f;
  }
  const rvobj* chunk = r->chunk.get();
  if (!chunk) return -1.0f;
  const bool left = r->target_side == 0;
  // Both tests are needed: the chunk starts high and on the far side, and it counts as landed only
  // when it is low and past 1.8 on the target's side.
  if (chunk->pos.y < 0.8f && (left ? chunk->pos.x < -1.8f : chunk->pos.x > 1.8f)) {
    snd_req(0x1adb);
    bgnd_launch_fx_at_position(left ? "chunk_at_left_grinder" : "chunk_at_right_grinder",
                               chunk->pos.x, chunk->pos.y, chunk->pos.z);
    return -1.0f;
  }
  return 1.0f;
}
