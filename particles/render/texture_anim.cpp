// texture_anim.cpp -- frame tables of texture animations: a grid of frames in one texture,
// laid out once per effect.

#include "particles/render/pfx_render.h"

namespace {

bool can_show_frames(const pfx_effect* effect) {
  if (pfx_is_parametric(effect)) return (effect->render_mask & PFX_RF_TEXCOORD) != 0;
  return (effect->render_mask & (PFX_RF_TEXCOORD | PFX_RF_SHADER)) != 0 &&
         (effect->property_mask & PFX_PF_AGE) != 0;
}

}  // namespace

pfx_uv* pfx_texture_animate(pfx_effect* effect, s32 texture_width, f32 frame_width,
                            f32 frame_height, s32 frame_count, f32 ticks_per_frame) {
  if (frame_count < 1 || frame_count > PFX_MAX_TEXTURE_FRAMES || !can_show_frames(effect))
    return nullptr;
  // A frame narrower than a pixel would give no frames per row.
  const s32 width = s32(frame_width);
  if (width <= 0 || texture_width <= 0) return nullptr;
  auto* frames =
      static_cast<pfx_uv*>(pfx_effect_memory_alloc(effect, frame_count * s32(sizeof(pfx_uv)), 4));
  if (!frames) return nullptr;

  pfx_texture_anim& anim = effect->texanim;
  anim.frames = frames;
  anim.ticks_per_frame = ticks_per_frame;
  anim.frame_count = s16(frame_count);

  const s32 per_row = texture_width / width;
  f32 du = frame_width, dv = frame_height;
  if (_pfx_config.normalised_uv) {
    // Only the texture's width is known here: frame textures are square.
    du = frame_width / f32(texture_width);
    dv = frame_height / f32(texture_width);
  }
  for (s32 i = 0; i < frame_count; i++) frames[i] = {f32(i % per_row) * du, f32(i / per_row) * dv};
  anim.frame_width = du;
  anim.frame_height = dv;
  return frames;
}
