// yif_pfx.cpp -- particle effects programmed in code: the smoke lifting from the ground around a
// slammed fighter, the smoke clinging to a falling one, and the grinder's crush blood, crush chunks
// and meat or chunk spew. Each effect keeps its particles in its user data; its process runs the
// program once a tick and hands the particles to the effect's streams.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <numbers>

#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "arenas/bgnd/bgnd.h"
#include "combat/states/states.h"
#include "finishers/blood/blood.h"
#include "finishers/endstrike/endstrike.h"
#include "finishers/moves/moves.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "particles/core/particle.h"
#include "particles/render/pfx_render.h"
#include "scene/obj/rv_obj.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/pfx/rv_particle.h"

namespace {

// The effect's streams are committed whole when its frame opens: its program writes particles
// straight into them.
void splatter_init(pfx_effect* e) {
  // Serves as the setup hook of table rows 5, 6 and 7.
  e->state |= PFX_STATE_COMMIT_AT_BEGIN | PFX_STATE_KEEP_RESERVATION;
}

constexpr u32 SMOKE_RENDER = PFX_RF_POSITION | PFX_RF_COLOR | PFX_RF_SIZE | PFX_RF_SHADER;  // 562
constexpr u32 FALL_RENDER = PFX_RF_POSITION | PFX_RF_COLOR | PFX_RF_SIZE;                   // 50
constexpr u32 GRINDER_RENDER = SMOKE_RENDER | PFX_RF_ROTATION;                              // 626
constexpr u32 MOTION = PFX_PF_VELOCITY | PFX_PF_AGE;                                        // 3

// A row: white, no vector, no kill planes, no life; the texture words are kept for reference.
pfx_params yif_row(u32 flags, u32 render, u32 properties, f32 size, s32 rate, s32 capacity,
                   artid texture, s32 width, s32 frame_w, s32 frame_h, s32 frames, f32 speed,
                   s32 mode, pfx_setup_fn* setup) {
  // Starts from zero, so a field that is not set below stays 0.
  pfx_params r = {};
  r.flags = flags;
  r.render_mask = render;
  r.property_mask = properties;
  r.global_size = size;
  r.color[0] = r.color[1] = r.color[2] = r.color[3] = 255.0f;
  r.emit_rate = rate;
  r.max_particles = capacity;
  r.texture = texture;
  r.anim_width = width, r.anim_frame[0] = frame_w, r.anim_frame[1] = frame_h;
  r.anim_frames = frames;
  r.anim_speed = speed;
  r.anim_mode = mode;
  r.setup = setup;
  return r;
}

// Both carry the no-texture flag, because make_effect sets the texture itself after creation;
// BOUND adds the bind flag.
constexpr u32 OWN = PFX_PARAMS_NO_TEXTURE, BOUND = PFX_PARAMS_NO_TEXTURE | PFX_PARAMS_BIND;

}  // namespace

// clang-format off
const pfx_params yif_pfx_table[YIF_PFX_ROWS] = {
    yif_row(OWN, SMOKE_RENDER, MOTION, 0.5f, 1, 100, 0x00020038, 0, 0, 0, 0, 0.0f, 0, nullptr),
    yif_row(BOUND, SMOKE_RENDER, MOTION, 0.5f, 20, 100, 0x08160005, 64, 16, 16, 16, 2.0f, 0, nullptr),
    yif_row(OWN, SMOKE_RENDER, MOTION, 0.1f, 12, 360, 0x00020038, 16, 8, 8, 4, 3.0f, 1, nullptr),    // lift smoke
    yif_row(OWN, FALL_RENDER, MOTION, 0.1f, 8, 495, 0x00020038, 16, 8, 8, 4, 3.0f, 1, nullptr),      // falling smoke
    yif_row(BOUND, GRINDER_RENDER, MOTION, 0.0f, 15, 300, 0x013F000E, 64, 16, 16, 16, 4.0f, 1, nullptr), // crush blood
    yif_row(BOUND, GRINDER_RENDER, MOTION | PFX_PF_INT_A, 0.0f, 5, 300, 0x00020034, 128, 32, 32, 16, 4.0f, 1, splatter_init), // crush chunks
    yif_row(BOUND, GRINDER_RENDER, MOTION, 0.0f, 2, 130, 0x013F0010, 128, 32, 32, 16, 4.0f, 1, splatter_init),  // meat spew
    yif_row(BOUND, GRINDER_RENDER, MOTION, 0.0f, 2, 130, 0x013F0013, 256, 64, 85, 12, 4.0f, 1, splatter_init),  // chunk spew
};
// clang-format on

item p_grinder_crush_blood_pfx, p_grinder_crush_chunks_pfx;

namespace {

constexpr s32 SEGMENTS = 12;
// The skeleton's segments new smoke is placed on: two sets of bone pairs, and their radii.
constexpr s32 kSegmentStart[2][SEGMENTS] = {{24, 7, 7, 4, 10, 15, 17, 8, 8, 5, 11, 17},
                                            {15, 4, 4, 1, 10, 15, 21, 8, 8, 5, 11, 17}};
// Entry k pairs with entry k of kSegmentStart in the same set, so the two tables must be edited
// together.
constexpr s32 kSegmentEnd[2][SEGMENTS] = {{20, 4, 4, 1, 7, 1, 21, 5, 5, 2, 8, 2},
                                          {20, 7, 7, 4, 7, 1, 25, 5, 5, 2, 8, 2}};
constexpr f32 kSegmentRadius[SEGMENTS] = {0.12f, 0.12f, 0.14f, 0.14f, 0.14f, 0.14f,
                                          0.12f, 0.14f, 0.14f, 0.14f, 0.14f, 0.14f};

constexpr f32 kTwoPi = 2.0f * std::numbers::pi_v<f32>;
// Growth is per tick: at game_speed 1 lift smoke starts at 0.2 and reaches 0.5 after six ticks.
constexpr f32 SMOKE_MAX_SIZE = 0.5f, SMOKE_GROWTH = 0.05f;
constexpr f32 CHUNK_FLOOR_LIFT = 0.1f;
// A chunk's state is both a bounce count and a timer. Below 2 it counts bounces; from 2 on it
// rises by one a tick until 500 removes the chunk. A chunk that lands off the chute jumps to 400
// and so has 100 ticks left, while one at rest in the chute runs through nearly 500.
constexpr s32 CHUNK_BOUNCES = 2, CHUNK_OFF_CHUTE = 400, CHUNK_GONE = 500;

// v scaled to length 1 by the bit estimate of 1 / sqrt and two Newton steps; zero stays zero.
RVVECTOR normalise(RVVECTOR v) {
  const f32 sq = v.x * v.x + v.y * v.y + v.z * v.z;
  if (sq <= 0.0f) return {};
  f32 y = std::bit_cast<f32>(0x5f375a00u - (std::bit_cast<u32>(sq) >> 1));
  y = y * (1.5f - 0.5f * sq * y * y);
  y = y * (1.5f - 0.5f * sq * y * y);
  return {v.x * y, v.y * y, v.z * y};
}

RVVECTOR scaled(RVVECTOR v, f32 k) { return {v.x * k, v.y * k, v.z * k}; }
RVVECTOR added(RVVECTOR a, RVVECTOR b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

void set_color(yif_particle& p, u8 r, u8 g, u8 b, u8 a) {
  p.color[0] = r, p.color[1] = g, p.color[2] = b, p.color[3] = a;
}

// The last live particle moves into place i.
void remove_particle(yif_pfx_data* d, s32 i) { d->particles()[i] = d->particles()[--d->count]; }

// Counts down while above 0, else rests at 0.
void count_down(f32& t, f32 step) { t = t > 0.0f ? t - step : 0.0f; }

// Smoke grows a step a tick up to its largest size.
void grow(yif_particle& p) {
  // A particle that starts above the limit is left alone rather than shrunk; falling smoke, made
  // at 0.7, relies on this.
  if (p.size < SMOKE_MAX_SIZE)
    p.size = std::min(p.size + SMOKE_GROWTH * game_speed, SMOKE_MAX_SIZE);
}

// A point on segment k of the set: start bone + (end - start) x frand(1).
RVVECTOR segment_point(const rvobj* obj, s32 set, s32 k) {
  // set must be 0 or 1 and k below SEGMENTS, as both index the bone tables directly.
  RVVECTOR a, b;
  get_bone_world_pos(obj, kSegmentStart[set][k], &a);
  get_bone_world_pos(obj, kSegmentEnd[set][k], &b);
  const f32 t = frand(1.0f);
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// Null once the fighter is destroyed; the smoke programs then make no new particles but let the
// old ones run out.
rvobj* fighter_of(const yif_pfx_data* d) { return as_rvobj(item_check(&d->fighter_obj)); }

// A smoke effect's end of tick: none left or its life over ends it.
s32 smoke_life(yif_pfx_data* d) {
  // Called after the tick's spawning, so an effect that has just made its first particles is not
  // taken for an empty one. With life 50 at game_speed 1 it allows 50 ticks and ends on the 51st.
  if (d->count == 0) return -1;
  if (d->life > 0.0f) {
    d->life -= game_speed;
    return 1;
  }
  return -1;
}

}  // namespace

// ---- The programs ------------------------------------------------------------------------------

s32 yif_lift_smoke_tick(yif_pfx_data* d) {
  // Updates the old particles first and spawns afterwards, so a new particle is drawn once where
  // it was made before it moves or fades.
  yif_particle* p = d->particles();
  for (s32 i = 0; i < d->count;) {
    yif_particle& q = p[i];
    // Here fade is a delay: alpha starts to drop when it has counted down to exactly 0. In
    // yif_falling_smoke_tick the same field is the alpha lost per tick.
    if (d->fade == 0.0f) {
      // The step is cut to a whole number, 5 at game_speed 1 and 2 at 0.5. Starting from 175 a
      // particle is removed on its 32nd update, when alpha reaches 15. The test is made on the
      // signed value, before the cast to u8 could wrap it.
      const s32 alpha = q.color[3] - s32(5.0f * game_speed);
      if (alpha <= 15) {
        remove_particle(d, i);
        // i is not advanced, because the last particle has just been moved into this place and
        // still needs its update.
        continue;
      }
      q.color[3] = u8(alpha);
    }
    q.age += game_speed;
    grow(q);
    // The sideways speed shrinks by a tenth each tick, so a particle starting at 0.05 drifts less
    // than 0.45 in total; the slow rise is not damped.
    q.vel.x *= 0.9f;
    q.vel.z *= 0.9f;
    q.pos = added(q.pos, q.vel);
    ++i;
  }
  const rvobj* fighter = fighter_of(d);
  const s32 n = s32(d->spawn_amount);
  // The + 1 allows a batch that fits exactly: 24 new particles go in when 144 of 168 places are
  // taken. A batch that does not fit is skipped whole.
  if (fighter && d->spawn_time > 0.0f && d->spawn_amount < f32(d->capacity - d->count + 1)) {
    for (s32 k = 0; k < n; ++k) {
      yif_particle& q = p[d->count++];
      // k runs round the segments, so a batch of 24 puts two particles on each of the 12.
      const RVVECTOR at = segment_point(fighter, d->set, k % SEGMENTS);
      const f32 r = kSegmentRadius[k % 10];
      q.pos.x = at.x + sfrand(r);
      // The bones give x and z only; the height starts near 0, which makes the smoke rise from the
      // ground and not from the body.
      q.pos.y = frand(0.2f);
      q.pos.z = at.z + sfrand(r);
      RVVECTOR out = {q.pos.x - fighter->pos.x, q.pos.y - fighter->pos.y, q.pos.z - fighter->pos.z};
      q.vel = scaled(normalise(out), 0.05f);
      // Replaces the upward part of the outward velocity with a slow, fixed rise, so the smoke
      // spreads mainly sideways.
      q.vel.y = 0.005f;
      set_color(q, 128, 128, 128, 175);
      q.size = 0.2f;
      q.rotation = 0.0f;
      q.age = 0.0f;
      q.state = 0;
    }
    // The next batch uses the other set of bone pairs. The value has to stay 0 or 1, since it is
    // an index.
    d->set ^= 1;
  }
  count_down(d->fade, game_speed);
  count_down(d->spawn_time, game_speed);
  return smoke_life(d);
}

s32 yif_falling_smoke_tick(yif_pfx_data* d) {
  yif_particle* p = d->particles();
  // The count before removals: places freed in this tick are not used until the next one.
  const s32 start = d->count;
  for (s32 i = 0; i < d->count;) {
    yif_particle& q = p[i];
    const s32 alpha = q.color[3] - s32(d->fade * game_speed);
    // The limit rises with fade. At fade 1 and game_speed 1 a particle made with alpha 180 is
    // removed at 11, after 169 updates.
    if (f32(alpha) <= 10.0f + d->fade) {
      remove_particle(d, i);
      continue;
    }
    q.color[3] = u8(alpha);
    q.age += game_speed;
    grow(q);
    q.pos = added(q.pos, scaled(q.vel, game_speed));
    ++i;
  }
  if (d->spawn_time > 0.0f) {
    if (d->spawn_amount < f32(d->capacity - start)) {
      const rvobj* fighter = fighter_of(d);
      const s32 n = s32(d->spawn_amount);
      // Without a fighter the loop makes nothing, while spawn_time still counts down below.
      for (s32 k = 0; fighter && k < n; ++k) {
        yif_particle& q = p[d->count++];
        const RVVECTOR at = segment_point(fighter, d->set, k % SEGMENTS);
        const f32 r = kSegmentRadius[k % SEGMENTS];
        q.pos.x = at.x + sfrand(r);
        q.pos.y = at.y + sfrand(r);
        q.pos.z = at.z + sfrand(r);
        q.vel = {0.0f, 0.005f, 0.0f};
        // Smoke made in the last 40 of the spawning time starts fainter and so is gone sooner.
        set_color(q, 142, 135, 130, d->spawn_time < 40.0f ? 120 : 180);
        q.size = 0.7f;
        q.rotation = 0.0f;
        q.age = 0.0f;
        q.state = 0;
      }
      if (fighter) d->set ^= 1;
    } else {
      d->spawn_time += 1.0f;  // no room: put the spawning off
    }
  }
  // The smoke thins and fades faster as the fall goes on.
  if (d->spawn_time == 53.333332f || d->spawn_time == 40.0f || d->spawn_time == 20.0f) {
    d->spawn_amount = d->spawn_amount * 2.0f / 3.0f;
    d->fade *= d->spawn_time == 20.0f ? 1.5f : 2.0f;
  }
  // Has to follow the comparisons above, which look at the value this tick's spawning used.
  count_down(d->spawn_time, game_speed);
  return smoke_life(d);
}

void yif_crush_blood_burst(yif_pfx_data* d, const RVVECTOR* emitter) {
  // A burst goes in whole or not at all. With 15 a burst and room for 300, up to 20 bursts can be
  // alive at once.
  if (!(d->spawn_amount < f32(d->capacity - d->count + 1))) return;
  const s32 n = s32(d->spawn_amount);
  for (s32 k = 0; k < n; ++k) {
    yif_particle& q = d->particles()[d->count++];
    q.pos = added(*emitter, {sfrand(0.5f), sfrand(0.5f), sfrand(0.3f)});
    // The z part is -1 less a random amount, so the blood leaves the emitter towards negative z.
    // The direction is normalised before the speed is applied, which keeps speed independent of
    // the spread.
    const RVVECTOR dir = {sfrand(1.0f), 0.7f + sfrand(0.7f), -1.0f - frand(0.5f)};
    q.vel = scaled(normalise(dir), 0.01f + frand(0.1f));
    q.age = 0.0f;
    q.size = 0.5f + sfrand(0.05f);
    q.rotation = frand(kTwoPi);
    set_color(q, 125, 125, 125, 255);
    q.state = 0;
  }
}

// Makes no particles and reports no end: new ones come from yif_crush_blood_burst, and the effect
// stays ready between bursts with a count of 0.
void yif_crush_blood_tick(yif_pfx_data* d) {
  yif_particle* p = d->particles();
  for (s32 i = 0; i < d->count;) {
    yif_particle& q = p[i];
    // At game_speed 1 alpha falls from 255 to 30 in 15 updates, and the 16th, at 15, removes the
    // particle.
    const s32 alpha = q.color[3] - s32(15.0f * game_speed);
    if (alpha < 25) {
      remove_particle(d, i);
      continue;
    }
    q.color[3] = u8(alpha);
    q.pos = added(q.pos, scaled(q.vel, game_speed));
    // The pull is applied after the move, so it first shows in the next tick's position.
    q.vel.y -= 0.001f;
    q.age += game_speed;
    ++i;
  }
}

void yif_crush_chunks_tick(yif_pfx_data* d) {
  yif_particle* p = d->particles();
  const f32 g = g_game_info.bgnd.ground_height;
  for (s32 i = 0; i < d->count;) {
    yif_particle& q = p[i];
    // The timer is tested before anything else, so a chunk whose state reached 500 on the last
    // tick is not moved or drawn again.
    if (q.state >= CHUNK_GONE) {
      remove_particle(d, i);
      continue;
    }
    // The new position and speed are worked out aside and stored at the end, because the floor
    // cases below may replace them. The floor test itself looks at the position before this move.
    RVVECTOR next = added(q.pos, scaled(q.vel, game_speed));
    RVVECTOR vel = {q.vel.x, q.vel.y - 0.004f, q.vel.z};
    if (q.pos.y <= g + CHUNK_FLOOR_LIFT) {
      const bool in_chute = q.pos.z < GRINDER_CHUTE_Z;
      if (in_chute && q.state < CHUNK_BOUNCES) {
        // Both positions are lifted to the floor level: q.pos because the splat is placed there,
        // next because it is what the particle keeps.
        q.pos.y = next.y = g + CHUNK_FLOOR_LIFT;
        ++q.state;
        // A bounce keeps 0.4 of the speed and turns the vertical part round: -0.104 becomes
        // 0.0416.
        vel = {vel.x * 0.4f, vel.y * -0.4f, vel.z * 0.4f};
        spawn_bld_splat("blsplat", d->owner, &q.pos);
      } else if (in_chute) {
        // The bounces are used up: clearing the speed every tick also drops the pull just added,
        // so the chunk lies still while its timer runs.
        vel = {};
      } else if (q.state < CHUNK_BOUNCES) {
        q.state = CHUNK_OFF_CHUTE;
      }
    }
    if (q.state < CHUNK_BOUNCES)
      q.age += game_speed;
    else
      ++q.state;
    q.pos = next;
    q.vel = vel;
    ++i;
  }
}

// Returns -1 when no particle is left after this tick's spawning, otherwise 1. The emitter
// position is read afresh each tick, so new particles follow a moved emitter.
s32 yif_spew_tick(yif_pfx_data* d, const RVVECTOR* emitter) {
  yif_particle* p = d->particles();
  const f32 g = g_game_info.bgnd.ground_height;
  // Taken before removals, so the room check below may undercount the free places by those freed
  // in this tick.
  const s32 start = d->count;
  for (s32 i = 0; i < d->count;) {
    yif_particle& q = p[i];
    // Particles drop 1 below the ground before they go, which lets them pass out of view instead
    // of vanishing on the floor.
    if (q.pos.y < g - 1.0f) {
      remove_particle(d, i);
      continue;
    }
    q.pos = added(q.pos, scaled(q.vel, game_speed));
    if (q.pos.z >= GRINDER_FAR_WALL_Z) {
      // Put back on the wall plane so that the same hit is not counted again from behind it. The
      // rebound is weak: a z speed of 0.3 becomes -0.06.
      q.pos.z = GRINDER_FAR_WALL_Z;
      q.vel.z *= -0.2f;
      q.vel.x *= 0.4f;
      if (randu0(100) < 15) spawn_bld_splat("gw_bloodsplat", nullptr, &q.pos);
    }
    q.vel.y -= 0.006f;
    q.age += game_speed;
    ++i;
  }
  if (d->spawn_time > 0.0f && d->spawn_amount < f32(d->capacity - start + 1)) {
    const s32 n = s32(d->spawn_amount);
    for (s32 k = 0; k < n; ++k) {
      yif_particle& q = p[d->count++];
      q.pos = added(*emitter, {sfrand(0.5f), sfrand(1.0f), sfrand(0.5f)});
      // The z part is 1 plus a random amount, so the spew flies towards positive z, where the far
      // wall stops it.
      const RVVECTOR dir = {sfrand(0.4f), 0.6f + sfrand(0.8f), 1.0f + frand(0.5f)};
      q.vel = scaled(normalise(dir), 0.2f + frand(0.2f));
      q.age = 0.0f;
      q.size = 0.3f + sfrand(0.2f);
      q.rotation = frand(kTwoPi);
      set_color(q, 150, 150, 150, 255);
      q.state = 0;
    }
  }
  // Counts runs, not game_speed, so a start value of 120 means 120 spawning ticks at any speed. It
  // goes on below 0, which has no further effect.
  d->spawn_time -= 1.0f;
  return d->count == 0 ? -1 : 1;
}

// ---- The effects -------------------------------------------------------------------------------

namespace {

constexpr f32 YIF_DEPTH_OFFSET = -50.0f;
constexpr s32 CHAR_DASHER = 19, CHAR_HAND_EXPLODER = 18;
constexpr s32 PID_DASH_REACT = 0xA026, HAND_EXPLODE_OID = 0xA010;
constexpr s32 STATE_DASH_REACT = 0x421A;
constexpr sec_slot_handle COMMON_ART = 0x10005, GRINDER_ART = 0x2001E;

// How one programmed effect is made: its row, name, emitter object, process and look.
struct yif_effect_kind {
  // Index into yif_pfx_table; the row supplies the streams and flags, while the fields below
  // replace its texture and animation.
  s32 row;
  const char* name;
  s32 oid, pid;
  rvproc_entry* program;
  sec_slot_handle slot;
  artid art;
  s32 anim[4];  // texture width, frame width and height, frame count; 0: no animation
  f32 anim_speed;
  // Sizes the particle array in the user data. Keep it at or below the row's max_particles,
  // because draw_particles hands over no more than that: lift smoke has 168 against 360, the other
  // kinds are equal.
  s32 capacity;
  // Particles per spawning tick or per burst. It is a float because falling smoke scales it down
  // by thirds, and it is cut to a whole number at use.
  f32 spawn_amount;
};

// The capacity matches the spawning set in quorrin_function: 24 a tick for 7 ticks makes 168.
const yif_effect_kind kLiftSmoke = {2,
                                    "C - Talvio Lift Smoke",
                                    0xA00C,
                                    PID_LIFT_SMOKE,
                                    pfx_talvio_lift_smoke,
                                    COMMON_ART,
                                    0x20038,
                                    {64, 16, 16, 16},
                                    4.0f,
                                    168,
                                    24.0f};
const yif_effect_kind kFallingSmoke = {3,
                                       "C - Smoke Reaction",
                                       0xA001,
                                       PID_FALLING_SMOKE,
                                       pfx_react_falling_attach_smoke_to_bones_proc,
                                       COMMON_ART,
                                       0x2003C,
                                       {0, 0, 0, 0},
                                       0.0f,
                                       495,
                                       8.0f};
const yif_effect_kind kCrushBlood = {4,
                                     "C - Grinder Crush Blood",
                                     0xA008,
                                     PID_CRUSH_BLOOD,
                                     pfx_gw_grinder_crush_blood,
                                     GRINDER_ART,
                                     0x013F000E,
                                     {128, 42, 64, 6},
                                     1.0f,
                                     300,
                                     15.0f};
const yif_effect_kind kCrushChunks = {5,
                                      "C - Grinder Crush Chunks",
                                      0xA009,
                                      PID_CRUSH_CHUNKS,
                                      pfx_gw_grinder_crush_chunks,
                                      GRINDER_ART,
                                      0x013F0013,
                                      {256, 64, 85, 12},
                                      4.0f,
                                      300,
                                      5.0f};
// Shares its object id and pid with kCrushChunks and kChunkSpew, so a search by either cannot tell
// the three apart.
const yif_effect_kind kMeatSpew = {6,
                                   "C - Grinder Meat Spew",
                                   0xA009,
                                   PID_CRUSH_CHUNKS,
                                   pfx_gw_grinder_meat_spew,
                                   GRINDER_ART,
                                   0x013F0010,
                                   {128, 32, 32, 16},
                                   4.0f,
                                   130,
                                   2.0f};
// Runs the same program as kMeatSpew; the row, name, art and frame layout are what differ.
const yif_effect_kind kChunkSpew = {7,
                                    "C - Grinder Chunk Spew",
                                    0xA009,
                                    PID_CRUSH_CHUNKS,
                                    pfx_gw_grinder_meat_spew,
                                    GRINDER_ART,
                                    0x013F0013,
                                    {256, 64, 85, 12},
                                    4.0f,
                                    130,
                                    2.0f};

yif_pfx_data* data_of(pfx* p) { return static_cast<yif_pfx_data*>(pfx_user_data(p)); }

// The effect made from its row with its data cleared, textured and animated; null (nothing left
// behind) when it or its emitter object cannot be made.
pfx* make_effect(const yif_effect_kind& k) {
  // The particles lie directly behind yif_pfx_data in one block, so the capacity is fixed when the
  // effect is made and the programs must never count past it.
  const u32 user_size = u32(sizeof(yif_pfx_data) + sizeof(yif_particle) * k.capacity);
  pfx* p = create_pfx(k.oid, k.pid, k.program, user_size, nullptr, &yif_pfx_table[k.row], k.name);
  if (!p) return nullptr;
  yif_pfx_data* d = data_of(p);
  d->capacity = k.capacity;
  d->spawn_amount = k.spawn_amount;
  pfx_effect& e = p->effect;
  // Done after creation so that this art replaces the texture words of the row.
  set_pfx_texture(&e, k.slot, k.art);
  if (k.anim[0] > 0)
    pfx_texture_animate(&e, k.anim[0], f32(k.anim[1]), f32(k.anim[2]), k.anim[3], k.anim_speed);
  // The rows are made with the no-texture flag, so texturing has to be turned on here.
  e.render_options |= PFX_RO_TEXTURE;
  p->depth_offset = YIF_DEPTH_OFFSET;
  return p;
}

// A grinder effect at the point, its emitter object placed there.
pfx* make_grinder_effect(const yif_effect_kind& k, const RVVECTOR* pos, rvpdata_plyr* owner) {
  if (!pos) return nullptr;
  pfx* p = make_effect(k);
  if (!p) return nullptr;
  // The owner may be null, as it is for crush blood; yif_crush_chunks_tick passes it on to the
  // splats.
  data_of(p)->owner = owner;
  // The spew and the blood bursts start their particles at this object's position, so it has to be
  // placed before the first of them is made.
  if (rvobj* o = as_rvobj(pfx_get_emitter_obj(p, 0))) {
    obj_set_pos(o, pos);
    update_rvobj(o);
  }
  return p;
}

// A smoke effect bound to the current fighter's bone.
pfx* make_smoke(const yif_effect_kind& k, s32 bone) {
  // Works for the fighter whose process is running; without one no effect is made.
  rvobj* me = plyr_obj;
  if (!me) return nullptr;
  pfx* p = make_effect(k);
  if (!p) return nullptr;
  pfx_bind_emitter_to_obj_bone(p, me, bone);
  // Kept as an item, so the program notices when the fighter is destroyed during the effect.
  item_set(&data_of(p)->fighter_obj, as_rvhdr(me));
  return p;
}

// The particles handed to the effect's streams of this frame: each field the effect lays out gets
// its bytes of every live particle.
void draw_particles(pfx* p) {
  pfx_effect& e = p->effect;
  yif_pfx_data* d = data_of(p);
  const s32 n = std::min(d->count, e.max_particles);
  const yif_particle* q = d->particles();
  const auto copy = [&](pfx_field_id field, size_t offset, size_t bytes) {
    auto* out = static_cast<u8*>(pfx_get_field(&e, -2, field));
    // A field the row does not ask for has no stream and is skipped, such as the rotation of
    // falling smoke.
    if (!out) return;
    // The stream's own stride is used, because its fields need not be packed like yif_particle.
    const s32 stride = pfx_get_struct_size(&e, field);
    for (s32 i = 0; i < n; ++i)
      std::memcpy(out + i * stride, reinterpret_cast<const u8*>(&q[i]) + offset, bytes);
  };
  copy(PFX_POSITION, offsetof(yif_particle, pos), sizeof(RVVECTOR));
  copy(PFX_COLOR, offsetof(yif_particle, color), 4);
  copy(PFX_SIZE, offsetof(yif_particle, size), sizeof(f32));
  copy(PFX_ROTATION, offsetof(yif_particle, rotation), sizeof(f32));
  copy(PFX_AGE, offsetof(yif_particle, age), sizeof(f32));
  // The count is written to the effect and to the slot of the current frame, which must agree with
  // the particles just copied.
  e.live_particles = n;
  e.frame_slots[e.slot].live = n;
}

// The running effect's emitter object, when it lives.
rvobj* emitter_obj(pfx* p) { return as_rvobj(pfx_get_emitter_obj(p, 0)); }

// The grinder's effects end with the arena: their emitter object goes with them.
bool arena_gone(pfx* p) {
  // While the background object exists the effect goes on. Callers must return -1 on true, since
  // the emitter object has been destroyed by then.
  if (g_game_info.bgnd.bgnd_obj.get()) return false;
  if (rvobj* o = emitter_obj(p)) destroy_rvobj(o);
  return true;
}

f32 sleep_or_end(pfx* p, s32 result) {
  // An ending effect is not drawn again.
  if (result < 0) return -1.0f;
  draw_particles(p);
  return 1.0f;
}

// The dash reaction's effects and the fighter they watch.
constexpr s32 DASH_HANDLES = 9;
// A handle of 0 means no effect. There is a single set, so one dash reaction is tracked at a time.
fx_handle g_dreskar_dash_react_pfx_handles[DASH_HANDLES];
rvpdata_plyr* g_plyr_pdata = nullptr;

void end_dash_react() {
  // Clears each handle after use, so a second call finds nothing to stop. Both the watching
  // process and stop_dash_react end here.
  for (fx_handle& h : g_dreskar_dash_react_pfx_handles) {
    if (h) fx_reset_emit(h);
    h = 0;
  }
  g_plyr_pdata = nullptr;
}

f32 p_dreskar_dash_react_pfx() {
  // The previous state counts too, so the effects last through the state that follows the reaction
  // and end at the change after that.
  if (g_plyr_pdata &&
      (g_plyr_pdata->state == STATE_DASH_REACT || g_plyr_pdata->previous_state == STATE_DASH_REACT))
    return 1.0f;
  end_dash_react();
  return -1.0f;
}

void start_dash_react() {
  rvpdata_plyr* me = plyr_pdata;
  // The reacting fighter is the current one, but the effects belong to the opponent: his character
  // is tested and his bank is searched, while the bones are those of the current fighter.
  rvpdata_plyr* him = me ? me->his_pdata : nullptr;
  rvobj* obj = plyr_obj;
  if (!obj || !him || him->character != CHAR_DASHER || !him->plyr_info) return;
  // The watcher is created before the effects, so a failure here leaves no effects running without
  // something to end them.
  if (!create_rvproc(PRIORITY_PFX, get_rvproc_nostack(nullptr), PID_DASH_REACT,
                     p_dreskar_dash_react_pfx, nullptr))
    return;
  g_plyr_pdata = me;
  const s32 owner = pfx_plyr_bankowner(him->plyr_info);
  static const struct {
    const char* name;
    s32 bone;
  } kEffects[DASH_HANDLES] = {
      {"dreskar_dash_react", 1},       {"dreskar_dash_react", 2},
      {"dreskar_dash_react_shin", 4},  {"dreskar_dash_react_shin", 5},
      {"dreskar_dash_react_lt", 20},   {"dreskar_dash_react_lt", 15},
      {"dreskar_dash_react_rt", 21},   {"dreskar_dash_react_rt", 17},
      {"dreskar_dash_react_head", 16},
  };
  for (s32 k = 0; k < DASH_HANDLES; ++k)
    g_dreskar_dash_react_pfx_handles[k] =
        pfxhandle_spawn_at_bid_next(fx_by_owner(kEffects[k].name, owner), obj, kEffects[k].bone);
}

void stop_dash_react() {
  // Destroying the process skips its own ending, so the handles have to be cleared by the call
  // below.
  if (rvproc* p = find_rvproc_pid(PID_DASH_REACT)) rvhdr_destroy(&p->hdr);
  end_dash_react();
}

}  // namespace

// The smoke programs decide their own end through the tick's result, and a tick that goes on is
// drawn straight after its update.
f32 pfx_talvio_lift_smoke() {
  pfx* p = apfx;
  return p ? sleep_or_end(p, yif_lift_smoke_tick(data_of(p))) : -1.0f;
}

f32 pfx_react_falling_attach_smoke_to_bones_proc() {
  pfx* p = apfx;
  return p ? sleep_or_end(p, yif_falling_smoke_tick(data_of(p))) : -1.0f;
}

f32 pfx_gw_grinder_crush_blood() {
  pfx* p = apfx;
  if (!p || arena_gone(p)) return -1.0f;
  // The fixed result of 1 keeps the effect alive with no particles, waiting for bursts, until the
  // arena goes.
  yif_crush_blood_tick(data_of(p));
  return sleep_or_end(p, 1);
}

f32 pfx_gw_grinder_crush_chunks() {
  pfx* p = apfx;
  if (!p || arena_gone(p)) return -1.0f;
  yif_crush_chunks_tick(data_of(p));
  return sleep_or_end(p, 1);
}

f32 pfx_gw_grinder_meat_spew() {
  pfx* p = apfx;
  if (!p || arena_gone(p)) return -1.0f;
  rvobj* o = emitter_obj(p);
  // Without an emitter object the origin is used instead.
  const RVVECTOR at = o ? o->pos : RVVECTOR{};
  if (yif_spew_tick(data_of(p), &at) < 0) {
    // The emitter object was placed for this effect alone and goes with it when the last particle
    // is gone.
    if (o) destroy_rvobj(o);
    return -1.0f;
  }
  return sleep_or_end(p, 1);
}

void quorrin_function(s32 kind) {
  switch (kind) {
    case 0:
      if (pfx* p = make_smoke(kLiftSmoke, 0)) {
        yif_pfx_data* d = data_of(p);
        // At game_speed 1 the last smoke is made on tick 7 and has faded by tick 39, so the life
        // of 50 is an upper bound that is not normally reached.
        d->life = 50.0f;
        d->spawn_time = 7.0f;
        d->fade = 0.0f;
      }
      break;
    case 1:
      if (pfx* p = make_smoke(kFallingSmoke, 9)) {
        yif_pfx_data* d = data_of(p);
        // Spawning lasts 80 ticks at game_speed 1, and the effect ends some 20 ticks later even if
        // smoke is left.
        d->life = 100.0f;
        d->spawn_time = 80.0f;
        d->fade = 1.0f;
      }
      break;
    case 2: start_dash_react(); break;
    case 3: stop_dash_react(); break;
    case 4: yif_pelk_projectile_hand_explode(); break;
    default: break;
  }
}

void yif_pelk_projectile_hand_explode() {
  rvpdata_plyr* me = plyr_pdata;
  rvobj* obj = plyr_obj;
  rvobj* his = me ? me->his_obj : nullptr;
  if (!me || !obj || !his || me->character != CHAR_HAND_EXPLODER) return;
  rvobj* blast = get_rvobj_frame(HAND_EXPLODE_OID, nullptr);
  RVMATRIX* m = blast ? blast->matrix.get() : nullptr;
  if (!m) return;
  insert_particle_rvobj(blast);  // updated with the effects' objects and cleaned up with them
  blast->motion |= RVOBJ_POS_CHANGED;
  // The height difference is dropped so the blast points level at the opponent; the cross product
  // with world_up below then has a usable length unless the two stand on the same spot.
  m->at = normalise({his->pos.x - obj->pos.x, 0.0f, his->pos.z - obj->pos.z});
  const RVVECTOR world_up = {0.0f, 1.0f, 0.0f};
  v3_cross_v3(&m->right, &m->at, &world_up);
  m->right = normalise(m->right);
  v3_cross_v3(&m->up, &m->right, &m->at);
  get_bone_world_pos(obj, am_i_flipped() ? 24 : 25, &m->pos);
  // The object's position and its matrix must give the same place, as the matrix was written
  // directly.
  blast->pos = m->pos;
  pfxhandle_spawn_at_bid("hand_explode", blast, BONE_OBJECT);
}

void gw_set_grinder_speed(f32 speed) {
  rvobj* bg = g_game_info.bgnd.bgnd_obj.get();
  if (!bg) return;
  // The two rollers turn in opposite directions, so one speed drives both; 0 stops them and a
  // negative value reverses them.
  for (const auto& [id, s] : {std::pair{1u, speed}, std::pair{2u, -speed}})
    if (rvsobj* roller = obj_find_sobj_by_id(bg, id)) {
      RVVECTOR spin;
      // Reads the present spin first so that its x and z parts are kept.
      sobj_get_ang_vel(roller, &spin);
      spin.y = s;
      sobj_set_ang_vel(roller, &spin);
    }
}

void gw_start_grinder_crush_blood(const RVVECTOR* pos) {
  // The item lets gw_spawn_grinder_crush_blood find the effect later. If none is made, the item
  // keeps its earlier value.
  if (pfx* p = make_grinder_effect(kCrushBlood, pos, nullptr))
    item_set(&p_grinder_crush_blood_pfx, &p->hdr);
}

void gw_start_grinder_crush_chunks(const RVVECTOR* pos, rvpdata_plyr* owner) {
  if (pfx* p = make_grinder_effect(kCrushChunks, pos, owner))
    item_set(&p_grinder_crush_chunks_pfx, &p->hdr);
}

void gw_start_grinder_meat_spew(const RVVECTOR* pos, rvpdata_plyr* owner) {
  // spawn_time is 0 from creation, so without this line the spew would make no particles and end
  // on its first tick.
  if (pfx* p = make_grinder_effect(kMeatSpew, pos, owner)) data_of(p)->spawn_time = 120.0f;
}

void gw_start_grinder_chunk_spew(const RVVECTOR* pos, rvpdata_plyr* owner) {
  if (pfx* p = make_grinder_effect(kChunkSpew, pos, owner)) data_of(p)->spawn_time = 120.0f;
}

void gw_spawn_grinder_crush_blood() {
  // The item check covers an effect that has ended since it was started; the burst is then left
  // out.
  pfx* p = as_pfx(item_check(&p_grinder_crush_blood_pfx));
  rvobj* o = p ? emitter_obj(p) : nullptr;
  if (o) yif_crush_blood_burst(data_of(p), &o->pos);
}

// Sleeps between bursts, so it must be called from a process that is able to sleep. Start the
// crush blood effect first, or its bursts do nothing.
void gw_spawn_grinder_crush_pfx() {
  rvobj* me = plyr_obj;
  if (!me) return;
  RVVECTOR at;
  get_bone_world_pos(me, 0, &at);
  pfxhandle_bgnd_spawn_at_position("gw_grinder_crush_chunks", at.x, at.y, at.z);
  // Five bursts of 15, one per tick, make a stream of up to 75 particles rather than a single
  // puff. They start at the blood effect's emitter, not at the bone position read above.
  for (s32 k = 0; k < 5; ++k) {
    gw_spawn_grinder_crush_blood();
    rvproc_sleep(1.0f);
  }
}
