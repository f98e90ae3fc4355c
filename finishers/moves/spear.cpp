// spear.cpp -- the spear on a chain: the throw, the flight and its test against the opponent, the
// spear stuck in the victim and pulled in, the block's flashing and spring back, the return to the
// hand, the camera and upward versions, and the chain laid along a decaying wave.

#include <cmath>
#include <numbers>

#include "audio/game/game_sound.h"
#include "combat/projectiles/projectiles.h"
#include "combat/states/states.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "finishers/moves/moves.h"
#include "kernel/proc/rv_pdata.h"
#include "particles/core/particle.h"
#include "scene/art/art.h"
#include "scene/display/display.h"
#include "scene/morph/morph.h"
#include "scene/obj/rv_obj.h"
#include "scene/pfx/rv_particle.h"

// Runs a thrown spear as one process whose entry is switched from step to step, while a second
// process redraws the chain between spear and hand. fire_vn_spear fills the payload; the wake hook
// loads it into the globals the steps read, and the sleep hook clears them. p_vn_spear1 builds the
// chain and picks the plain, upward or camera flight. A plain hit leads to the block or to the
// stuck spear, then to p_vn_spear4 for the way home. Scripts can move the process to a retract
// step from outside. The steps finish through p_vn_spear_kill, which returns the spear to the
// thrower.
SERVICE_TABLE_DEFINE(moves_services, MOVES_SERVICES, finishers_moves);

vn_spear_pdata* pdata_vn_spear;
rvobj* vn_spear_obj;

namespace {

constexpr f32 kPi = std::numbers::pi_v<f32>;
constexpr u32 BLOCKED_ROPE_ART = 0x20039;
constexpr sec_slot_handle BLOCKED_ROPE_SLOT = 0x10005;
constexpr s32 HERO_A = 25, HERO_B = 26;
// These flags act differently by direction: an outgoing spear flies on through the opponent
// without a hit, while one on its way back in p_vn_spear4 is ended at once.
constexpr u8 GI0_SPEAR_STOPS = GI0_LEVEL_TRANSITION | GI0_ARENA_FINISHER;

rvobj* live_obj(const item& it) { return as_rvobj(item_check(&it)); }
rvpdata_plyr* thrower_of(const vn_spear_pdata* d) { return d ? d->thrower.get() : nullptr; }
rvobj* thrower_obj(const vn_spear_pdata* d) {
  rvpdata_plyr* t = thrower_of(d);
  return t ? live_obj(t->obj) : nullptr;
}
bool hero(const rvpdata_plyr* t) { return t && (t->character == HERO_A || t->character == HERO_B); }
bool mirrored(const rvobj* o) { return o && (o->frame_flags & RVOBJ_FLIPPED); }

pfx* chain_of(const vn_spear_pdata* d) { return d ? as_pfx(item_check(&d->chain)) : nullptr; }
vn_spear_chain* chain_fields(pfx* p) {
  return p ? static_cast<vn_spear_chain*>(pfx_user_data(p)) : nullptr;
}

// The spear's linear motion off; its velocity is kept for the way back.
void stop_spear(rvobj* spear) { spear->motion &= u8(~(RVOBJ_POS_VEL | RVOBJ_GRAVITY)); }
void motion_on(rvobj* spear) { spear->motion |= RVOBJ_POS_VEL; }

void clear_projectile_flag(rvpdata_plyr* t) {
  if (t) t->projectile_word = 0;
}

// Clearing the item as well makes a second call harmless, which matters because p_vn_spear_kill
// calls this again after a retract step has.
void destroy_bone_matcher(vn_spear_pdata* d) {
  if (rvhdr* m = item_check(&d->bone_matcher)) rvhdr_destroy(m);
  item_clear(&d->bone_matcher);
}

// The chain's wave: decay and growth at their new values.
void chain_slows(vn_spear_pdata* d, f32 decay, f32 increment) {
  if (vn_spear_chain* c = chain_fields(chain_of(d))) {
    c->decay = decay;
    c->growth_increment = increment;
  }
}

// Control does not come back from this or from go, so code after a call to either runs only when
// the call was not made.
[[noreturn]] void end_spear() { jump_sleep(p_vn_spear_kill, 0.0f); }
[[noreturn]] void go(rvproc_entry* entry, f32 ticks) { jump_sleep(entry, ticks); }

// The secondary-state fix of a spear that no longer threatens: a spear announced to the computer
// (0x101) leaves the thrower in state 0x4206.
void clear_threat(rvpdata_plyr* t) {
  if (!t) return;
  if (t->secondary_state == 0x101) t->state = 0x4206;
  t->secondary_state = 0;
}

// Aims the spear at the point keeping its speed.
void reaim(rvobj* spear, const RVVECTOR* at) {
  // The speed is taken before the velocity is overwritten: a velocity of (0, 0, 0.3) aimed at a
  // point straight above becomes (0, 0.3, 0).
  const f32 speed = length_v3(&spear->pos_vel);
  RVVECTOR d;
  v3_sub_v3(&d, at, &spear->pos);
  normalize_v3(&d);
  scale_v3(&spear->pos_vel, &d, speed);
}

f32 xz_distance_squared(const RVVECTOR* a, const RVVECTOR* b) {
  const f32 dx = a->x - b->x, dz = a->z - b->z;
  return dx * dx + dz * dz;
}

f32 p_spear_gone() { return -1.0f; }

// The wake hook: the payload, the spear and the opponent globals; a process that is not a spear,
// has no payload or lost its spear ends.
void vn_spear_prewake(rvproc* process) {
  // Steps rely on this hook: they use pdata_vn_spear and vn_spear_obj without a null test. When
  // the spear is lost the entry is replaced, so p_vn_spear_kill does not run; the chain's process
  // notices the missing spear and ends by itself.
  auto* d = reinterpret_cast<vn_spear_pdata*>(pdata_of_proc(process));
  rvobj* spear = d ? live_obj(d->spear) : nullptr;
  if (process->pid != PID_VN_SPEAR || !d || !spear) {
    pdata_vn_spear = nullptr;
    vn_spear_obj = nullptr;
    process->entry = p_spear_gone;
    return;
  }
  pdata_vn_spear = d;
  vn_spear_obj = spear;
  his_pdata = d->victim.his_pdata;
  his_obj = d->victim.his_obj;
}

void vn_spear_postsleep(rvproc*) {
  pdata_vn_spear = nullptr;
  vn_spear_obj = nullptr;
  his_pdata = nullptr;
  his_obj = nullptr;
}

}  // namespace

// Gives the number passed to set_aux_weapon_state, one for the spear in hand and one for the spear
// thrown. Characters without an entry get -1.
s32 vn_spear_table(s32 character, s32 thrown) {
  switch (character) {
    case 0: return thrown ? 25 : 24;
    case 28: return thrown ? 22 : 21;
    case HERO_A:
    case HERO_B: return thrown ? 3 : 2;
    default: return -1;
  }
}

// ---- Throwing ----------------------------------------------------------------------------------

rvproc* fire_vn_spear(rvpdata_plyr* thrower, const RVVECTOR* velocity, s32 victim_bone,
                      s32 scripted, rvobj* target, s32 upward) {
  rvobj* spear = thrower ? SERVICE(moves_services, spear_obj)(thrower) : nullptr;
  if (!spear || !rv_read_instance(as_rvhdr(spear))) return nullptr;
  // The spear in hand leaves it.
  SERVICE(moves_services, set_aux_weapon_state)(thrower, 1, vn_spear_table(thrower->character, 1));
  SERVICE(fighter_services, plyr_aux_weapon_grab)(thrower, spear);
  rvhdr* data = get_rvpdata_attacker(sizeof(vn_spear_pdata));
  if (!data) return nullptr;
  rvproc* process = create_rvproc(PRIORITY_VN_SPEAR, get_rvproc_nostack(nullptr), PID_VN_SPEAR,
                                  p_vn_spear1, data);
  if (!process) return nullptr;
  auto* d = reinterpret_cast<vn_spear_pdata*>(data);
  d->victim.his_proc = thrower->his_proc;
  d->victim.his_pdata = thrower->his_pdata;
  d->victim.his_obj = thrower->his_obj;
  d->flags = u8((scripted ? VN_SPEAR_SCRIPTED : 0) | (upward ? VN_SPEAR_UPWARD : 0));
  d->thrower = thrower;
  item_set(&d->spear, as_rvhdr(spear));
  if (target) item_set(&d->target, as_rvhdr(target));
  d->victim_bone = victim_bone;
  // The velocity is stored with linear motion off, so the spear stays put until p_vn_spear1 turns
  // motion on.
  spear->motion &= u8(~RVOBJ_POS_VEL);
  spear->pos_vel = velocity ? *velocity : RVVECTOR{0.0f, 0.0f, 0.0f};
  process->wake_hook = vn_spear_prewake;
  process->sleep_hook = vn_spear_postsleep;
  // The first step waits two ticks, which leaves the caller time to change the payload, as
  // fire_spear_at_camera does with its flag.
  process->sleep = 2.0f;
  return process;
}

rvproc* start_vexmire_spear(s32 victim_bone) {
  if (!plyr_pdata || !plyr_obj) return nullptr;
  const f32 heading = plyr_obj->ang.y;
  const RVVECTOR facing = {std::sin(heading), 0.0f, std::cos(heading)};
  RVVECTOR dir = facing;
  if (his_obj) {
    xz_unit_vector(&dir, &plyr_obj->pos, &his_obj->pos);
    // A negative dot product means the opponent is behind the thrower, and the spear then goes
    // straight ahead. Facing (0, 0, 1) with a direction of (0, 0, -1) gives -1, so the facing is
    // used.
    if (v3_dot_v3(&dir, &facing) < 0.0f) dir = facing;
  }
  RVVECTOR velocity;
  scale_v3(&velocity, &dir, VN_SPEAR_SPEED);
  return fire_vn_spear(plyr_pdata, &velocity, victim_bone, 0, nullptr, 0);
}

rvproc* fire_spear_at_camera(rvpdata_plyr* thrower, s32 ticks) {
  rvobj* camera = as_rvobj(item_check(&camera_item));
  rvobj* body = thrower ? live_obj(thrower->obj) : nullptr;
  // Rejecting ticks of zero or less also protects the division below.
  if (!camera || !body || ticks <= 0) return nullptr;
  RVVECTOR from = body->pos;
  from.y += 0.8f;
  RVVECTOR velocity;
  v3_sub_v3(&velocity, &camera->pos, &from);
  // The whole offset is divided by the ticks, so a camera 6 units away with 60 ticks gives a speed
  // of 0.1.
  scale_v3(&velocity, &velocity, 1.0f / f32(ticks));
  rvproc* process = fire_vn_spear(thrower, &velocity, -1, 0, nullptr, 0);
  // p_vn_spear1 reads this flag for the angle, the hand and the next step, so it has to be set
  // before that step first runs.
  if (process) reinterpret_cast<vn_spear_pdata*>(pdata_of_proc(process))->flags |= VN_SPEAR_CAMERA;
  return process;
}

// ---- Scripts' hold on a spear ------------------------------------------------------------------

namespace {
vn_spear_pdata* spear_data(rvproc* process) {
  // Guards the script functions below: a null or dead process, or one with another pid, gives
  // null, and they then do nothing. Life is tested before the pid is read.
  if (!process || !rvproc_lives(process) || process->pid != PID_VN_SPEAR) return nullptr;
  return reinterpret_cast<vn_spear_pdata*>(pdata_of_proc(process));
}
}  // namespace

void xfer_spearproc_to_retract(rvproc* process) {
  if (spear_data(process)) xfer_proc(process, p_vn_spear_retract);
}

void retract_spear_from_camera(rvproc* process) {
  if (spear_data(process)) xfer_proc(process, p_vn_spear_retract_victory);
}

void destroy_spearproc_bonematcher(rvproc* process) {
  if (vn_spear_pdata* d = spear_data(process)) destroy_bone_matcher(d);
}

void insert_rvobj_spearproc_parentobjitem(rvobj* object, rvproc* process) {
  vn_spear_pdata* d = spear_data(process);
  auto* m = d ? reinterpret_cast<bone_matcher*>(item_check(&d->bone_matcher)) : nullptr;
  // Works only while a bone matcher exists, that is, after the spear has stuck and before a
  // retract step or the end removes it.
  if (m && object) item_set(&m->parent, as_rvhdr(object));
}

rvobj* get_spearobj_from_spearproc(rvproc* process) {
  vn_spear_pdata* d = spear_data(process);
  return d ? live_obj(d->spear) : nullptr;
}

// ---- The chain ---------------------------------------------------------------------------------

s32 vn_spear_lay_chain(vn_spear_chain* c, const RVVECTOR* spear, const RVVECTOR* hand, bool blocked,
                       f32 speed, RVVECTOR* out, s32 max) {
  // The unit vector points from hand to spear, so the walk below subtracts it to go from the spear
  // back to the hand. With both at one place the length is 0 and no particle is laid.
  RVVECTOR d;
  v3_sub_v3(&d, spear, hand);
  const f32 length = length_v3(&d);
  if (length > 0.0f) scale_v3(&d, &d, 1.0f / length);
  f32 a = 0.0f, spacing = length;
  if (c->amplitude > 0.0f) {
    // Catches the wave up with the running time. At speed 1 each pass adds 2 to steps, so starting
    // from 1 the wave changes about every second tick. The added 1 keeps the loop moving at speeds
    // below 1.
    while (c->running_time > f32(c->steps)) {
      c->steps += s32(speed) + 1;
      c->amplitude *= c->decay;
      c->growth = std::min(c->growth + c->growth_increment, 1.02f);
      // One turn of the phase takes 5.5 plus waves updates: with 5 waves each adds 2 pi / 10.5,
      // the 11th passes the full turn, and the count rises to 6, shortening the waves.
      c->phase += 2.0f * kPi / (5.5f + f32(c->waves));
      if (c->phase >= 2.0f * kPi) {
        c->phase -= 2.0f * kPi;
        ++c->waves;
      }
    }
    a = c->amplitude * std::sin(c->phase);
    // The length of one wave: a chain 5 long with 5 waves has a spacing of 1. The lower bound of 1
    // prevents a division by zero.
    spacing = length / f32(std::max(c->waves, 1));
  }
  s32 laid = 0;
  f32 t = 0.0f, u = 0.0f;
  while (laid < max && t <= length - 0.05f) {
    f32 step = 0.05f;
    if (c->amplitude > 0.0f) {
      const f32 b = std::fabs(a);
      const f32 denominator = kPi * b + spacing;
      // Advances the angle by a tenth of pi over the spacing when the wave is flat. With spacing 1
      // and steps of 0.05, 20 particles make a full turn over 1 unit. A higher wave turns more
      // slowly.
      if (denominator > 0.0f) u += 0.31416f / denominator;
      // Shortens the step where the wave is steep and lengthens it near the crests, so particles
      // don't thin out along the curve. With b at 0.5 it runs from about 0.017 to 0.05; with b at
      // 0 it is a plain 0.05.
      step = (0.05f * (1.0f - b) + 0.1f * b * std::fabs(std::sin(u))) / (1.0f + b);
      // Applied once per particle, so below 1 the wave dies down toward the hand and above 1 it
      // swells.
      a *= c->growth;
      if (step <= 0.0f) step = 0.05f;  // a wave grown past 1 would stop the walk to the hand
    }
    t += step;
    RVVECTOR& p = out[laid++];
    p.x = spear->x - d.x * t;
    p.z = spear->z - d.z * t;
    if (blocked) {
      // A blocked chain lies level at the spear's height, without wave or slope to the hand.
      p.y = spear->y;
    } else {
      p.y = spear->y + (c->amplitude > 0.01f ? a * std::sin(u) : 0.0f);
      // Adds the straight slope from the spear's height to the hand's: halfway along, half the
      // difference.
      if (length > 0.0f) p.y += (hand->y - spear->y) * (t / length);
    }
  }
  return laid;
}

f32 p_pfx_vn_spear() {
  pfx* p = apfx;
  vn_spear_chain* c = chain_fields(p);
  rvproc* spear_proc = c ? reinterpret_cast<rvproc*>(item_check(&c->spear_proc)) : nullptr;
  auto* d = spear_proc ? reinterpret_cast<vn_spear_pdata*>(pdata_of_proc(spear_proc)) : nullptr;
  rvobj* body = thrower_obj(d);
  rvobj* spear = d ? live_obj(d->spear) : nullptr;
  // The chain ends itself once the spear's process, the spear or the thrower's body is gone, so it
  // can't outlive them even if p_vn_spear_kill never ran.
  if (!body || !spear) return -1.0f;
  c->running_time += rv_game_speed();
  RVVECTOR hand;
  get_bone_world_pos(body, c->hand_bone, &hand);
  auto* position = static_cast<f32*>(pfx_get_field(&p->effect, -2, PFX_POSITION));
  if (!position) return 1.0f;
  // The struct size is in bytes and the pointer steps in floats: 32 bytes make a stride of 8.
  const s32 stride = pfx_get_struct_size(&p->effect, PFX_POSITION) / s32(sizeof(f32));
  RVVECTOR laid[VN_SPEAR_CHAIN_PARTICLES];
  // Bounded by both the effect's capacity and the local array, so neither can be overrun.
  const s32 max = std::min(p->effect.max_particles, VN_SPEAR_CHAIN_PARTICLES);
  const s32 n = vn_spear_lay_chain(c, &spear->pos, &hand, (d->flags & VN_SPEAR_BLOCKED) != 0,
                                   rv_game_speed(), laid, max);
  for (s32 i = 0; i < n; ++i) {
    position[i * stride + 0] = laid[i].x;
    position[i * stride + 1] = laid[i].y;
    position[i * stride + 2] = laid[i].z;
  }
  // The count is written to the effect and to its current frame slot; particles beyond n from a
  // longer chain are thereby no longer live.
  p->effect.live_particles = n;
  p->effect.frame_slots[p->effect.slot].live = n;
  return 1.0f;
}

// ---- The steps ---------------------------------------------------------------------------------

f32 p_vn_spear1() {
  vn_spear_pdata* d = pdata_vn_spear;
  rvobj* spear = vn_spear_obj;
  rvpdata_plyr* t = thrower_of(d);
  motion_on(spear);
  SERVICE(moves_services, plyr_aux_weapon_release)(t, spear);
  rvobj* body = thrower_obj(d);
  if (!body) end_spear();
  const f32 heading = body->ang.y;
  const bool left = his_obj && am_i_on_the_left2(body, his_obj);
  spear->ang = {0.0f, heading, kPi / 2.0f};
  if (d->flags & VN_SPEAR_UPWARD) spear->ang.x = -0.9f;
  if (d->flags & VN_SPEAR_CAMERA) spear->ang.y = left ? heading - kPi / 2.0f : heading + kPi / 2.0f;
  spear->motion |= RVOBJ_ANG_SET;
  // The chain: a raw effect run by a process of its own.
  pfx* p = nullptr;
  rvproc* chain_proc = pfx_create_raw_userdata(sizeof(vn_spear_chain), 2, VN_SPEAR_CHAIN_PARTICLES,
                                               PFX_RF_POSITION | PFX_RF_SHADER, 0, nullptr,
                                               PID_VN_SPEAR_CHAIN, p_pfx_vn_spear, &p);
  // The effect may exist without its process, so it is destroyed here: d->chain is not set yet and
  // p_vn_spear_kill could not find it.
  if (!p || !chain_proc) {
    if (p) rvhdr_destroy(&p->hdr);
    end_spear();
  }
  rvproc_change_priority(chain_proc, PRIORITY_VN_SPEAR_CHAIN);
  pfx_bind_emitter_to_obj(p, spear, false);
  item_set(&d->chain, &p->hdr);
  vn_spear_chain* c = chain_fields(p);
  *c = {};
  // aproc is the spear's own process here; the link lets the chain reach this payload. It has to
  // follow the clearing above, which would wipe it.
  item_set(&c->spear_proc, as_rvhdr(aproc));
  if (d->flags & VN_SPEAR_CAMERA)
    c->hand_bone = left ? 24 : 25;
  else
    c->hand_bone = mirrored(body) ? 24 : 25;
  pfx_effect& e = p->effect;
  const sec_slot_handle shared = PLAYER_SHARED_SLOT[t->plyr_num == 1 ? 1 : 0];
  set_pfx_texture(&e, shared, get_artid_of_named_item_in_slot(shared, "ROPE"));
  e.render_options |= PFX_RO_TEXTURE | PFX_RO_GLOBAL_SIZE;
  e.global_size = 0.1f;
  c->amplitude = 1.0f;
  c->phase = 0.0f;
  c->decay = 0.975f;
  c->growth = 0.96f;
  c->growth_increment = 0.0f;
  c->waves = 5;
  c->steps = 1;
  e.depth_bias = -50.0f;
  // The effect is made active only after its texture, size and wave are set.
  p->flags |= PFX_OBJ_ACTIVE;
  snd_req(SND_VN_SPEAR_THROW);
  if (d->flags & VN_SPEAR_UPWARD) go(p_vn_spear2_getup, 1.0f);
  if (d->flags & VN_SPEAR_CAMERA) go(p_vn_spear2_victory, 1.0f);
  go(p_vn_spear2, 1.0f);
}

f32 p_vn_spear2() {
  vn_spear_pdata* d = pdata_vn_spear;
  rvobj* spear = vn_spear_obj;
  rvpdata_plyr* t = thrower_of(d);
  rvobj* body = thrower_obj(d);
  if (!body) end_spear();
  // The thrower's record shows the spear in flight with its x and z, refreshed on each run;
  // clear_projectile_flag takes it back.
  t->projectile_word = 1;
  t->projectile_floats[0] = spear->pos.x;
  t->projectile_floats[2] = spear->pos.z;
  rvobj* victim = d->victim.his_obj;
  // 0 hit; 4 still on the way; 1 passed the opponent, in range; 2 out of range.
  const s32 reach = victim
                        ? simple_3d_projectile_collision(&body->pos, &victim->pos, &spear->pos, 0,
                                                         VN_SPEAR_HIT_REACH, VN_SPEAR_RANGE, 0.0f)
                        : 4;
  const s32 first = t == get_plyr_pdata_plyr_num(0) ? 1 : 0;
  if (reach == 0) {
    SERVICE(hits_services, trial_state_collision_check)(1, first);
    rvpdata_plyr* him = d->victim.his_pdata;
    const bool ignored = (him && ((him->state & 0x100) || him->state == 0x1222)) ||
                         (g_game_info.flags[0] & GI0_SPEAR_STOPS);
    // Nothing has been stopped yet, so the spear flies on and is tested again on the next tick.
    if (ignored) return 1.0f;
    chain_slows(d, 0.75f, 0.005f);
    // A scripted spear causes no reaction and no damage here.
    if (!(d->flags & VN_SPEAR_SCRIPTED)) {
      if (get_mode_of_play() == MODE_OF_PLAY_PUZZLE)
        SERVICE(moves_services, pz_fighter_reaction_xfer_him)(VN_SPEAR_PUZZLE_REACTION);
      else
        reaction_xfer_him(VN_SPEAR_REACTION, BLOCK_STANDING, VN_SPEAR_DAMAGE);
    }
    if (t->collision_result == 2) {  // blocked
      snd_req(hero(t) ? SND_VN_SPEAR_BLOCK_HERO : SND_VN_SPEAR_BLOCK);
      stop_spear(spear);
      d->flags |= VN_SPEAR_BLOCKED;
      d->blink = VN_SPEAR_BLINKS;
      clear_projectile_flag(t);
      clear_threat(t);
      // stop_spear kept the velocity, and p_vn_spear_blocked scales it to send the spear back. The
      // blocked flag stays set, so the chain also lies level on the return.
      go(p_vn_spear_blocked, 0.0f);
    }
    // Stuck in the victim.
    snd_req(hero(t) ? SND_VN_SPEAR_STICK_HERO : SND_VN_SPEAR_STICK);
    stop_spear(spear);
    clear_projectile_flag(t);
    bone_matcher* m = victim ? start_bone_matcher(victim, d->victim_bone, spear, 0, 2.0f) : nullptr;
    // Without a matcher the stopped spear would hang in the air, so it goes back to the thrower
    // instead.
    if (!m) end_spear();
    item_set(&d->bone_matcher, &m->hdr);
    if (d->flags & VN_SPEAR_SCRIPTED) {
      m->parent_share = 0.25f;
      m->flags_a |= 0x40;
      // A scripted spear stays in the victim until something outside moves its process on, for
      // example xfer_spearproc_to_retract.
      go(player_sleep_forever, 1.0f);
    }
    m->parent_share = 0.4f;
    go(p_vn_spear3_pre, 25.0f);
  }
  if (reach == 1) {  // passed the opponent, still in range
    SERVICE(hits_services, trial_state_collision_check)(0, first);
    clear_projectile_flag(t);
    clear_threat(t);
    return 1.0f;
  }
  if (reach == 2) {  // out of range
    SERVICE(hits_services, trial_state_collision_check)(0, first);
    end_spear();
  }
  return 1.0f;
}

f32 p_vn_spear_blocked() {
  vn_spear_pdata* d = pdata_vn_spear;
  rvobj* spear = vn_spear_obj;
  rvpdata_plyr* t = thrower_of(d);
  pfx* chain = chain_of(d);
  if (!chain) end_spear();
  clear_projectile_flag(t);
  // Odd counts show the blocked texture and even ones the rope, three ticks each. A count of 4
  // gives rope, blocked, rope, blocked, and at 0 the rope is back before the spear leaves.
  if (d->blink & 1) {
    set_pfx_texture(&chain->effect, BLOCKED_ROPE_SLOT, BLOCKED_ROPE_ART);
  } else {
    const sec_slot_handle shared = PLAYER_SHARED_SLOT[t && t->plyr_num == 1 ? 1 : 0];
    set_pfx_texture(&chain->effect, shared, get_artid_of_named_item_in_slot(shared, "ROPE"));
  }
  if (d->blink > 0) {
    --d->blink;
    return 3.0f;
  }
  if (t) t->state &= ~0x1000;
  motion_on(spear);
  spear->pos_vel.x *= VN_SPEAR_SPRING_BACK;
  spear->pos_vel.z *= VN_SPEAR_SPRING_BACK;
  spear->pos_vel.y = 0.0f;
  go(p_vn_spear4, 1.0f);
}

f32 p_vn_spear3_pre() { go(p_vn_spear3, 50.0f); }

f32 p_vn_spear3() {
  // Restarts the wave at full height with a single crest. The bone matcher is kept and motion
  // stays off, so the spear still follows the victim in p_vn_spear4, unlike after
  // p_vn_spear_retract.
  if (vn_spear_chain* c = chain_fields(chain_of(pdata_vn_spear))) {
    c->amplitude = 1.0f;
    c->phase = 0.0f;
    c->decay = 0.95f;
    c->growth = 0.96f;
    c->growth_increment = 0.0f;
    c->waves = 1;
  }
  go(p_vn_spear4, 0.0f);
}

f32 p_vn_spear4() {
  vn_spear_pdata* d = pdata_vn_spear;
  rvobj* spear = vn_spear_obj;
  rvobj* body = thrower_obj(d);
  if (!body || (g_game_info.flags[0] & GI0_SPEAR_STOPS)) end_spear();
  // 0 caught by the thrower; 2 out of range.
  const s32 reach = simple_3d_projectile_collision(&body->pos, &body->pos, &spear->pos, 0,
                                                   VN_SPEAR_CATCH_REACH, VN_SPEAR_RANGE, 0.0f);
  if (reach == 0) end_spear();
  // A plain spear also ends when its forward axis and the thrower's differ too much, so turning
  // away ends the return. A scripted one is spared.
  if (!(d->flags & VN_SPEAR_SCRIPTED) &&
      v3_dot_v3(&spear->matrix->at, &body->matrix->at) < VN_SPEAR_FACING_DOT)
    end_spear();
  if (reach == 2) end_spear();
  return 1.0f;
}

f32 p_vn_spear_retract() {
  vn_spear_pdata* d = pdata_vn_spear;
  rvobj* spear = vn_spear_obj;
  rvpdata_plyr* t = thrower_of(d);
  clear_projectile_flag(t);
  // The matcher must go first, or it would keep tying the spear to the victim while the velocity
  // set below pulls it away.
  destroy_bone_matcher(d);
  if (d->flags & VN_SPEAR_SCRIPTED) {
    // The scripted return uses the velocity as it stands, without springing it back.
    motion_on(spear);
    go(p_vn_spear4, 1.0f);
  }
  if (d->flags & VN_SPEAR_UPWARD) {
    rvobj* body = thrower_obj(d);
    if (!body) end_spear();
    RVVECTOR hand;
    get_bone_world_pos(body, get_bid_with_flip(body, 25), &hand);
    v3_sub_v3(&spear->pos_vel, &hand, &spear->pos);
    // The gap to the hand times 0.065 makes the trip about 15 ticks long whatever the distance: 4
    // units give a speed of 0.26. p_vn_spear4_getup then corrects only the direction.
    scale_v3(&spear->pos_vel, &spear->pos_vel, 0.065f);
    motion_on(spear);
    go(p_vn_spear4_getup, 1.0f);
  }
  spear->pos_vel.x *= VN_SPEAR_SPRING_BACK;
  spear->pos_vel.z *= VN_SPEAR_SPRING_BACK;
  spear->pos_vel.y = 0.0f;
  if (spear->pos.y < 1.0f) spear->pos.y = 1.0f;
  motion_on(spear);
  go(p_vn_spear4, 1.0f);
}

f32 p_vn_spear2_getup() {
  rvobj* spear = vn_spear_obj;
  // Stops the climb once the spear is more than 4 above the ground. With motion off the condition
  // fails from then on, and the spear waits for a retract.
  if (spear->pos.y - g_game_info.bgnd.ground_height > 4.0f && (spear->motion & RVOBJ_POS_VEL) &&
      spear->pos_vel.y != 0.0f) {
    stop_spear(spear);
    chain_slows(pdata_vn_spear, 0.75f, 0.005f);
  }
  return 1.0f;
}

f32 p_vn_spear4_getup() {
  rvobj* spear = vn_spear_obj;
  rvobj* body = thrower_obj(pdata_vn_spear);
  if (!body) end_spear();
  RVVECTOR hand;
  get_bone_world_pos(body, get_bid_with_flip(body, 25), &hand);
  // A spear below the hand counts as caught; only the height is compared.
  if (hand.y > spear->pos.y) end_spear();
  reaim(spear, &hand);
  return 1.0f;
}

f32 p_vn_spear2_victory() {
  rvobj* spear = vn_spear_obj;
  rvobj* camera = as_rvobj(item_check(&camera_item));
  // Height is ignored, and squares are compared, so the limit of 0.3 becomes 0.09. The stopped
  // spear then stays until retract_spear_from_camera moves it on.
  if (camera && xz_distance_squared(&spear->pos, &camera->pos) < 0.3f * 0.3f) {
    stop_spear(spear);
    chain_slows(pdata_vn_spear, 0.75f, 0.005f);
  }
  return 1.0f;
}

f32 p_vn_spear_retract_victory() {
  vn_spear_pdata* d = pdata_vn_spear;
  rvobj* spear = vn_spear_obj;
  destroy_bone_matcher(d);
  rvobj* body = thrower_obj(d);
  if (!body) end_spear();
  const bool left = his_obj && am_i_on_the_left2(body, his_obj);
  RVVECTOR hand;
  get_bone_world_pos(body, left ? 24 : 25, &hand);
  v3_sub_v3(&spear->pos_vel, &hand, &spear->pos);
  // Works like the upward return but slower: a factor of 0.035 means about 29 ticks for the way
  // back.
  scale_v3(&spear->pos_vel, &spear->pos_vel, 0.035f);
  motion_on(spear);
  go(p_vn_spear4_victory, 1.0f);
}

f32 p_vn_spear4_victory() {
  rvobj* spear = vn_spear_obj;
  rvobj* body = thrower_obj(pdata_vn_spear);
  if (!body) end_spear();
  RVVECTOR hand;
  get_bone_world_pos(body, get_bid_with_flip(body, 25), &hand);
  // Only the level distance counts, so the spear is caught within 0.5 of the hand at any height.
  if (xz_distance_squared(&spear->pos, &hand) < 0.5f * 0.5f) end_spear();
  reaim(spear, &hand);
  return 1.0f;
}

f32 p_vn_spear_kill() {
  // Reads the payload from the running process and not from the global. The chain and the matcher
  // may both be absent, as when p_vn_spear1 fails early, and are then skipped.
  auto* d = reinterpret_cast<vn_spear_pdata*>(pdata_of_proc(aproc));
  if (!d) return -1.0f;
  if (rvhdr* chain = item_check(&d->chain)) rvhdr_destroy(chain);
  item_clear(&d->chain);
  destroy_bone_matcher(d);
  rvpdata_plyr* t = thrower_of(d);
  if (rvobj* spear = live_obj(d->spear)) {
    // The spear is stopped before it is put back in hand, so the flight velocity no longer moves
    // it. Without a thrower it is only stopped.
    stop_spear(spear);
    if (t) {
      SERVICE(moves_services, set_aux_weapon_state)(t, 0, vn_spear_table(t->character, 0));
      SERVICE(fighter_services, plyr_aux_weapon_grab)(t, spear);
    }
  }
  clear_projectile_flag(t);
  return -1.0f;
}
