// create_pfx.h -- the particle builder: an effect object with its own process made from a
// parameter record that code and script data describe word by word.
#pragma once

#include "kernel/proc/rv_proc.h"
#include "platform/console_memory.h"
#include "scene/pfx/rv_particle.h"

// Parameter record flags (pfx_params::flags).
enum : u32 {
  PFX_PARAMS_BIND = 0x01,        // emitter 0 is bound to a new object of the given id
  PFX_PARAMS_COMPILE = 0x02,     // the effect's program is compiled (its emitter may emit)
  PFX_PARAMS_NO_TEXTURE = 0x04,  // the texture words are not applied: the caller sets them
};

// Kinds of particle life (pfx_params::life).
constexpr s32 PFX_LIFE_NONE = 0;
constexpr s32 PFX_LIFE_OF_ANIMATION = -1;  // frame count x ticks a frame - 1

// The parameter record: 31 big words, laid out as script data and code tables hold it.
struct pfx_params {
  u32 flags;          // PFX_PARAMS_*
  u32 render_mask;    // creation word A (PFX_RF_*); without PFX_RF_SIZE every particle has
                      // the size `global_size`
  u32 property_mask;  // creation word B (PFX_PF_*)
  RVVECTOR vector;    // the effect-level vector (field 0x200), e.g. a gravity
  f32 global_size;    // see render_mask
  f32 color[4];       // R, G, B, A, 0 to 255: the colour every particle is tinted with
  s32 emit_rate;      // emitter 0's births a tick
  s32 max_particles;  // the effect's capacity
  s32 emit_quota;     // emitter 0's births a cycle (0: no quota)
  artid texture;      // art of the common slot 0x10005 (0: none)
  s32 anim_width;     // texture animation: texture width in pixels (0: no animation),
  s32 anim_frame[2];  // a frame's width and height in pixels,
  s32 anim_frames;    // the frame count,
  f32 anim_speed;     // ticks a frame,
  s32 anim_mode;      // 16-bit: 0 holds the last frame, 1 loops
  s32 kill_plane[3];  // non-zero: particles below that plane on x, y, z die
  f32 plane[3];       // the planes
  s32 life;           // ticks a particle lives (PFX_LIFE_NONE, PFX_LIFE_OF_ANIMATION or > 0)
  s32 life_range[2];  // the age a particle is born with, drawn between these ends
  codeaddr32<pfx_setup_fn> setup;  // creation word C: fills in the effect before its layout
};
static_assert(sizeof(pfx_params) == 31 * 4);

// The seven user words every built effect carries in its layer words.
struct pfx_built_words {
  u32 has_program;  // 1 when a kill plane or a particle life gave the effect a behaviour
  u32 reserved0;
  u32 built;  // 1
  u32 reserved1[3];
  addr32<const char> label;
};
static_assert(sizeof(pfx_built_words) == 7 * 4);
static_assert(sizeof(pfx_built_words) <= sizeof(pfx::layer_words));

inline const pfx_built_words* pfx_built(const pfx* p) {
  return reinterpret_cast<const pfx_built_words*>(p->layer_words);
}

constexpr const char* PFX_DEFAULT_LABEL = "FX.C-created";
constexpr sec_slot_handle PFX_COMMON_ART = 0x10005;

// An effect object from the record, with `user_size` bytes of user data (zeroed) and a process
// (pid, running `run` once a tick) when `run` is given. With PFX_PARAMS_BIND its emitter 0 is
// bound to a new object of id `object_id`. The effect is named by the label (default
// PFX_DEFAULT_LABEL), made active and stored in *out when out is given. Null without a record
// (nothing else done), and null with *out cleared when the effect or its emitter object cannot
// be made: nothing is left behind.
pfx* create_pfx(s32 object_id, s32 pid, rvproc_entry* run, u32 user_size, item* out,
                const pfx_params* params, const char* label = nullptr);
