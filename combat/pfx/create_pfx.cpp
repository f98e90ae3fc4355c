// create_pfx.cpp -- the particle builder.

#include "combat/pfx/create_pfx.h"

#include <cstring>

#include "particles/core/particle.h"
#include "particles/render/pfx_render.h"

namespace {

// Builds a particle effect object from a parameter record. The record's masks and capacity go into
// the raw creation, and its size, colour, emission and texture words are then written onto the
// effect that comes back. Kill planes and a particle life need a behaviour, which is requested
// before creation and filled in by add_program afterwards. The end has a fixed order: instructions
// first, then the compile, the active flag and the caller's item.
bool has_kill_plane(const pfx_params& r) {
  return r.kill_plane[0] || r.kill_plane[1] || r.kill_plane[2];
}

// The fraction is cut and only the low eight bits stay, so 127.9 gives 127 and 256 wraps to 0.
u8 color_byte(f32 v) { return u8(s32(v)); }

// The particle life the record asks for, in ticks (0: none).
f32 particle_life(const pfx_params& r) {
  // 16 frames at 2 ticks each give 31, one tick short of the full run.
  if (r.life == PFX_LIFE_OF_ANIMATION) return f32(r.anim_frames) * r.anim_speed - 1.0f;
  return f32(r.life);
}

// Kill planes and the particle life become instructions of the effect's behaviour and emitter.
void add_program(pfx_effect& e, const pfx_params& r) {
  pfx_behavior_rec* b = pfx_behavior(&e, 0);
  if (!b) return;
  if (r.kill_plane[0]) pfxvm_kill_on_intersect_plane_x(b, r.plane[0]);
  if (r.kill_plane[1]) pfxvm_kill_on_intersect_plane_y(b, r.plane[1]);
  if (r.kill_plane[2]) pfxvm_kill_on_intersect_plane_z(b, r.plane[2]);
  if (r.life != PFX_LIFE_NONE) {
    // Ages count on from the value drawn here, so with a life of 30 a particle born at age 10 has
    // about 20 ticks left.
    if (pfx_emitter_rec* emitter = pfx_get_emitter(&e, 0))
      pfxvm_spawn_line_1f(emitter, PFX_AGE, f32(r.life_range[0]), f32(r.life_range[1]));
    pfxvm_kill_on_greater(b, PFX_AGE, particle_life(r));
  }
}

}  // namespace

pfx* create_pfx(s32 object_id, s32 pid, rvproc_entry* run, u32 user_size, item* out,
                const pfx_params* params, const char* label) {
  if (!params) return nullptr;
  if (out) item_clear(out);
  const pfx_params& r = *params;
  if (!label) label = PFX_DEFAULT_LABEL;
  const bool programmed = has_kill_plane(r) || r.life != PFX_LIFE_NONE;

  pfx_build_info build = {};
  build.emitter_count = 1;
  build.behavior_count = programmed ? 1 : 0;
  // A particle life needs the age of every particle.
  const u32 properties = r.property_mask | (r.life != PFX_LIFE_NONE ? u32{PFX_PF_AGE} : 0u);
  pfx* p = nullptr;
  new_pfx_create_raw_userdata(&build, user_size, r.max_particles, r.render_mask, properties,
                              r.setup.get(), pid, run, &p);
  if (!p) return nullptr;
  std::memset(pfx_user_data(p), 0, user_size);
  auto* words = reinterpret_cast<pfx_built_words*>(p->layer_words);
  words->has_program = programmed ? 1 : 0;
  words->built = 1;
  words->label = label;

  // The effect object already exists here, so a failed bind has to destroy it; the caller's item
  // was cleared at the top and stays so.
  if ((r.flags & PFX_PARAMS_BIND) && !pfx_bind_to_new_obj(p, object_id)) {
    rvhdr_destroy(&p->hdr);
    return nullptr;
  }

  pfx_effect& e = p->effect;
  e.name = const_cast<char*>(label);
  e.field_200 = r.vector;
  // The option bit is written both ways, so the result follows the render mask and not whatever
  // creation left in the options.
  if (!(r.render_mask & PFX_RF_SIZE)) {
    e.render_options |= PFX_RO_GLOBAL_SIZE;
    e.global_size = r.global_size;
  } else {
    e.render_options &= ~PFX_RO_GLOBAL_SIZE;
  }
  e.render_options |= PFX_RO_GLOBAL_COLOR;
  e.global_color = {color_byte(r.color[0]), color_byte(r.color[1]), color_byte(r.color[2]),
                    color_byte(r.color[3])};
  if (pfx_emitter_rec* emitter = pfx_get_emitter(&e, 0)) {
    emitter->rate = f32(r.emit_rate);
    emitter->births_per_cycle = r.emit_quota;
  }
  if (!(r.flags & PFX_PARAMS_NO_TEXTURE)) {
    if (r.texture) set_pfx_texture(&e, PFX_COMMON_ART, r.texture);
    if (r.anim_width && pfx_texture_animate(&e, r.anim_width, f32(r.anim_frame[0]),
                                            f32(r.anim_frame[1]), r.anim_frames, r.anim_speed))
      e.texanim.mode = s16(r.anim_mode);
  }
  if (programmed) add_program(e, r);
  if (r.flags & PFX_PARAMS_COMPILE) pfxvm_compile(&e);
  p->flags |= PFX_OBJ_ACTIVE;
  if (out) item_set(out, &p->hdr);
  return p;
}
