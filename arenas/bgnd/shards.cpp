// shards.cpp -- the shared sine table that scripts and the pulses read by index, and the glass
// shards: a burst of textured shards thrown from a point that fall, bounce on the floor a few
// times, slide to rest and fade. The effect keeps its shards in its user data; its process runs
// the program once a tick and hands the shards to the effect's streams.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <numbers>

#include "arenas/bgnd/bgnd.h"
#include "arenas/bgnd/bgnd_local.h"
#include "combat/pfx/create_pfx.h"
#include "kernel/math/gxmath.h"
#include "kernel/math/mtrand2.h"
#include "particles/core/particle.h"
#include "particles/render/pfx_render.h"
#include "scene/obj/rv_obj.h"
#include "scene/pfx/rv_particle.h"

// One full sine turn. It reads as all zeros until build_sine_table has run.
f32 soul_sine[SOUL_SINE_ENTRIES];

namespace {

bool sine_built = false;

}  // namespace

// Entry i holds the sine of i/SOUL_SINE_ENTRIES of a turn, so an index a quarter of the way
// through gives 1. Later calls return at once, so any user may call it first.
void build_sine_table() {
  if (sine_built) return;
  for (s32 i = 0; i < SOUL_SINE_ENTRIES; ++i)
    soul_sine[i] = gxMathSin(2.0f * std::numbers::pi_v<f32> * f32(i) / f32(SOUL_SINE_ENTRIES));
  sine_built = true;
}

// Returns the entry count so that a script can wrap its index without knowing the table's size.
s32 build_sine_table_for_scripts() {
  build_sine_table();
  return SOUL_SINE_ENTRIES;
}

f32 get_soul_sine(s32 i) {
  if (i >= 0 && i < SOUL_SINE_ENTRIES) return soul_sine[i];
  DEBUG_REPORT_ONCE("get_soul_sine: entry %d outside 0 to %d\n", i, SOUL_SINE_ENTRIES - 1);
  return 0.0f;
}

// ---- The glass shards' switch -------------------------------------------------------------------

s32 g_kill_shard_fx = 0;

void allow_shard_pfx_now() { g_kill_shard_fx = 0; }
// The switch stays on until allow_shard_pfx_now. Running bursts end at their next tick, and a
// burst started meanwhile ends on its first tick without being drawn.
void kill_shard_pfx_now() { g_kill_shard_fx = 1; }

// ---- The glass shards' effect
// --------------------------------------------------------------------

namespace {

constexpr f32 kTwoPi = 2.0f * std::numbers::pi_v<f32>;
constexpr f32 SHARD_DEPTH_OFFSET = -50.0f;
constexpr f32 SHARD_HEIGHT_OFFSET = 0.5f;
// Reverses the fall and halves it: a shard landing at -0.08 leaves at +0.04.
constexpr f32 SHARD_BOUNCE = -0.5f;
constexpr f32 SHARD_FALL = 0.003f;        // a tick, before game speed
constexpr s32 SHARD_SLIDE_REST_TICK = 9;  // of every 16: a resting shard's atlas holds still

// The program writes its shards straight into the effect's streams, committed whole when the
// frame opens.
void rvpfx_spawnupdate_glass_break(pfx_effect* e) {
  e->state |= PFX_STATE_COMMIT_AT_BEGIN | PFX_STATE_KEEP_RESERVATION;
}

pfx_params make_noch_pfx_table() {
  pfx_params r = {};
  // The table names no texture because the art differs per burst; start_pfx_glass_shards sets it
  // and turns texturing on.
  r.flags = PFX_PARAMS_BIND | PFX_PARAMS_NO_TEXTURE;
  r.render_mask = PFX_RF_POSITION | PFX_RF_COLOR | PFX_RF_SIZE | PFX_RF_SHADER | PFX_RF_ROTATION;
  r.property_mask = PFX_PF_VELOCITY | PFX_PF_AGE;
  r.vector = {0.0f, -0.002f, 0.0f};
  r.global_size = 0.2f;
  r.color[0] = 120.0f, r.color[1] = 120.0f, r.color[2] = 100.0f, r.color[3] = 255.0f;
  r.emit_rate = 150;
  // The same limit as the shard array, so the streams have room for every live shard.
  r.max_particles = GLASS_SHARD_CAPACITY;
  r.anim_width = 256, r.anim_frame[0] = 64, r.anim_frame[1] = 85, r.anim_frames = 12;
  r.anim_speed = 2.0f;
  r.anim_mode = 1;
  r.setup = rvpfx_spawnupdate_glass_break;
  return r;
}

// The shard sizes by size kind: minimum and extra.
struct shard_size {
  // make_shard adds up to three times the extra to the minimum, so kind 0, {0.15, 0.15}, gives
  // sizes from 0.15 to 0.6.
  f32 min, extra;
};
constexpr shard_size kShardSizes[] = {
    {0.15f, 0.15f}, {0.1f, 0.1f}, {0.05f, 0.05f}, {0.2f, 0.2f}, {0.16f, 0.03f}};

glass_shards_data* data_of(pfx* p) { return static_cast<glass_shards_data*>(pfx_user_data(p)); }

// The last live shard moves into place i.
void remove_shard(glass_shards_data* d, s32 i) { d->shard[i] = d->shard[--d->count]; }

void set_color(glass_shard& s, const u8 (&c)[4]) { std::memcpy(s.color, c, 4); }

// Appends one shard without checking for space. The caller must limit the number, as
// glass_shards_tick does with its room count.
void make_shard(glass_shards_data* d, const RVVECTOR& at) {
  glass_shard& s = d->shard[d->count++];
  s = {};
  const f32 g = game_speed;
  // Kind 9 scatters up to 0.8 from the point toward +x and +z; other kinds stay within 0.1 on
  // either side of it.
  if (d->spawn_kind == 9)
    s.pos = {at.x + frand(0.8f), at.y + d->height_offset + sfrand(0.5f), at.z + frand(0.8f)};
  else
    s.pos = {at.x + frand(0.2f) - 0.1f, at.y + d->height_offset + sfrand(0.5f),
             at.z + frand(0.2f) - 0.1f};
  const RVVECTOR& b = d->base_vel;
  switch (d->spawn_kind) {
    case 0:
      // The vertical part runs from -0.05 to +0.10 around the base velocity, so the burst leans
      // upward.
      s.vel = {b.x + frand(0.1f) - 0.05f, b.y + frand(0.15f) - 0.05f, b.z + frand(0.1f) - 0.05f};
      break;
    case 1: s.vel = {b.x + sfrand(0.05f), b.y + sfrand(0.01f), b.z + sfrand(0.05f)}; break;
    case 6:
      s.vel = {b.x + sfrand(0.1f), b.y + sfrand(0.05f), b.z + sfrand(0.1f)};
      // Starts the shard partway through its fade, so it lives for a shorter time than other
      // kinds.
      s.frame = 15.0f * g;
      break;
    // The burst's sideways velocity is ignored here; only its vertical part counts.
    case 9: s.vel = {sfrand(0.1f), b.y + sfrand(0.04f), sfrand(0.1f)}; break;
    default: s.vel = {b.x + sfrand(0.05f), b.y + frand(0.07f), b.z + sfrand(0.05f)}; break;
  }
  // A random starting age keeps the shards of one burst from showing the same atlas frame
  // together.
  s.age = f32(randu0(20));
  s.size = d->min_size + frand(3.0f * d->extra_size);
  // Seen only on the tick the shard is made. From the next tick on, the colour table, with any
  // tint, replaces it.
  s.color[0] = s.color[1] = s.color[2] = 128, s.color[3] = 255;
  s.bounces = 0;
  s.rotation = frand(kTwoPi);
}

// The shards handed to the effect's streams of this frame: each field the effect lays out gets
// its bytes of every live shard.
void draw_shards(pfx* p) {
  pfx_effect& e = p->effect;
  const glass_shards_data* d = data_of(p);
  // The smaller of the two limits, so the copies never write past the streams.
  const s32 n = std::min(d->count, e.max_particles);
  const auto copy = [&](pfx_field_id field, size_t offset, size_t bytes) {
    auto* out = static_cast<u8*>(pfx_get_field(&e, -2, field));
    // A field the effect does not lay out has no stream and is skipped.
    if (!out) return;
    // The step comes from the effect, not from the size of the value, so the copy works whether or
    // not the streams are interleaved.
    const s32 stride = pfx_get_struct_size(&e, field);
    for (s32 i = 0; i < n; ++i)
      std::memcpy(out + i * stride, reinterpret_cast<const u8*>(&d->shard[i]) + offset, bytes);
  };
  copy(PFX_POSITION, offsetof(glass_shard, pos), sizeof(RVVECTOR));
  copy(PFX_COLOR, offsetof(glass_shard, color), 4);
  copy(PFX_SIZE, offsetof(glass_shard, size), sizeof(f32));
  copy(PFX_ROTATION, offsetof(glass_shard, rotation), sizeof(f32));
  copy(PFX_VELOCITY, offsetof(glass_shard, vel), sizeof(RVVECTOR));
  copy(PFX_AGE, offsetof(glass_shard, age), sizeof(f32));
  // Both counts must match what was just written: one belongs to the effect, the other to this
  // frame's slot.
  e.live_particles = n;
  e.frame_slots[e.slot].live = n;
}

}  // namespace

const pfx_params noch_pfx_table = make_noch_pfx_table();

void fill_glass_shard_colors(glass_shards_data* d, u8 r, u8 g, u8 b) {
  // One entry more than there are frames, because the frame index is clamped to GLASS_SHARD_FRAMES
  // inclusive. Since i stays below n, alpha falls from 255 but never quite reaches 0.
  const s32 n = GLASS_SHARD_FRAMES + 1;
  for (s32 i = 0; i < n; ++i) {
    u8* c = d->colors[i];
    c[0] = r, c[1] = g, c[2] = b, c[3] = u8(255 - 255 * i / n);
  }
}

// Ages and moves the live shards first and makes new ones afterwards, so a new shard is drawn once
// at its starting place. Returns -1 when the effect should end and 1 to go on.
s32 glass_shards_tick(glass_shards_data* d, const RVVECTOR* emitter) {
  const f32 g = game_speed;
  // Raising the drag to the power of game speed keeps motion alike at any speed: two ticks at 0.5
  // slow a shard as much as one at 1.
  const f32 drag_fly = std::pow(0.99f, g), drag_slide = std::pow(0.975f, g);
  const f32 fall = SHARD_FALL * g;
  const f32 floor = g_game_info.bgnd.ground_height;
  const f32 last_frame = f32(d->frame_count - 1);
  // No step in the loop header: a removal moves the last shard into place i, and that one must be
  // handled before going on.
  for (s32 i = 0; i < d->count;) {
    glass_shard& s = d->shard[i];
    if (s.frame >= last_frame) {
      remove_shard(d, i);
      continue;
    }
    // The shard touches the floor at half its size: with the floor at 0 and size 0.2, below 0.1.
    // The test for falling stops a shard that is already on its way up from being counted as a
    // second bounce.
    if (s.pos.y < floor + 0.5f * s.size && s.vel.y < 0.0f) {
      ++s.bounces;
      s.vel.y *= SHARD_BOUNCE;
    }
    if (s.bounces >= d->max_bounces && s.frame == 0.0f) s.vel.y = 0.0f;
    // Kind 6 counts as flying however often it has bounced, so it keeps falling and keeps the
    // lighter drag.
    const bool flying = d->spawn_kind == 6 || s.bounces < d->max_bounces;
    const f32 drag = flying ? drag_fly : drag_slide;
    s.vel.x *= drag;
    s.vel.z *= drag;
    s.pos = {s.pos.x + s.vel.x * g, s.pos.y + s.vel.y * g, s.pos.z + s.vel.z * g};
    // Applied after the move, so this tick's fall first shows in the next tick's position.
    if (flying) s.vel.y -= fall;
    const s32 frame = std::clamp(s32(s.frame), 0, GLASS_SHARD_FRAMES);
    set_color(s, d->colors[frame]);
    // A sliding shard's atlas stops one tick in 16.
    if (flying || s32(s.age / g) % 16 != SHARD_SLIDE_REST_TICK) s.age += g;
    // The frame drives both the fade and the shard's life: once it reaches frame_count - 1, the
    // next tick removes the shard.
    if (d->animate) s.frame = std::min(s.frame + g, f32(GLASS_SHARD_FRAMES));
    ++i;
  }
  if (d->spawn_amount != 0) {
    // A burst larger than the free space is cut to fit, and a negative amount makes none.
    const s32 room = GLASS_SHARD_CAPACITY - d->count;
    const s32 n = emitter ? std::clamp(d->spawn_amount, 0, room) : 0;
    for (s32 k = 0; k < n; ++k) make_shard(d, *emitter);
    // Cleared even when the emitter was missing, so each request is tried once only.
    d->spawn_amount = 0;
  }
  return g_kill_shard_fx == 1 || d->count == 0 ? -1 : 1;
}

f32 pfx_glass_break_run() {
  pfx* p = apfx;
  if (!p) return -1.0f;
  const rvobj* o = as_rvobj(pfx_get_emitter_obj(p, 0));
  // Ending is decided before drawing, so the last tick hands nothing to the streams.
  if (glass_shards_tick(data_of(p), o ? &o->pos : nullptr) < 0) return -1.0f;
  draw_shards(p);
  return 1.0f;
}

// Prepares the effect and its data but makes no shards; the first tick makes them at the emitter's
// position. Returns null if a vector is missing or the effect cannot be set up.
pfx* start_pfx_glass_shards(u32 art, const RVVECTOR* pos, const RVVECTOR* vel, s32 max_bounces,
                            s32 count, s32 size_kind, s32 spawn_kind) {
  if (!pos || !vel) return nullptr;
  pfx* p = create_pfx(GLASS_SHARD_OBJ_ID, GLASS_SHARD_PID, pfx_glass_break_run,
                      sizeof(glass_shards_data), nullptr, &noch_pfx_table, "C - glass shards");
  if (!p) return nullptr;
  rvobj* o = as_rvobj(pfx_get_emitter_obj(p, 0));
  // The shards start from the emitter, so an effect without one is taken down again.
  if (!o) {
    rvhdr_destroy(&p->hdr);
    return nullptr;
  }
  obj_set_pos(o, pos);
  update_rvobj(o);
  p->depth_offset = SHARD_DEPTH_OFFSET;

  glass_shards_data* d = data_of(p);
  d->base_vel = *vel;
  d->max_bounces = max_bounces;
  d->spawn_kind = spawn_kind;
  // The fade must have room in the colour table, which has GLASS_SHARD_FRAMES + 1 entries.
  d->frame_count = GLASS_SHARD_FRAMES;
  fill_glass_shard_colors(d, 128, 128, 128);
  d->animate = 1;
  d->height_offset = SHARD_HEIGHT_OFFSET;
  if (size_kind >= 0 && size_kind < s32(std::size(kShardSizes))) {
    d->min_size = kShardSizes[size_kind].min;
    d->extra_size = kShardSizes[size_kind].extra;
  } else {
    d->min_size = 0.1f;  // the extra size stays as made: none
  }

  pfx_effect& e = p->effect;
  set_pfx_texture(&e, BGND_ART_SLOT, art);
  // Green glass gets its own tint and larger pieces: for size kind 0 the minimum goes from 0.15 to
  // 0.2025. The sizes must already be chosen, as they are scaled in place.
  if (art == GLASS_SHARD_ART_GREEN) {
    fill_glass_shard_colors(d, 90, 130, 90);
    d->min_size *= 1.35f;
    d->extra_size *= 1.35f;
    pfx_texture_animate(&e, 128, 32.0f, 32.0f, 16, 3.0f);
  } else if (art == GLASS_SHARD_ART_FAST) {
    pfx_texture_animate(&e, 128, 32.0f, 32.0f, 16, 5.0f);
  } else {
    pfx_texture_animate(&e, 256, 64.0f, 64.0f, 16, 5.0f);
  }
  e.render_options |= PFX_RO_TEXTURE;
  // Picked up by the first tick, which also applies the capacity limit.
  d->spawn_amount = count;
  // The name is a string literal behind a cast, so it must not be written through this pointer.
  e.name = const_cast<char*>("C.glass_shard");
  return p;
}
