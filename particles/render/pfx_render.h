// pfx_render.h -- the particle renderer: each visible effect drawn as one batch of textured,
// coloured quads straight through the graphics layer while the renderer kit keeps the frame,
// its render states, the effect's point light, and the frame tables of texture animations.
#pragma once

#include "particles/core/particle.h"

// The render fields the renderer draws: position, colour, size, rotation, texture coordinates
// and field 0x163.
constexpr u32 supported_render_flags = 0x372;

// Most frames a texture animation may have.
constexpr s32 PFX_MAX_TEXTURE_FRAMES = 128;

// 1 when the mask holds position and nothing the renderer cannot draw, else 0.
s32 pfx_native_is_supported_type(u32 render_mask);

// Around the drawing of one effect: a lit effect whose light follows it takes the light to the
// transform's position; the renderer's cull mode and blend pair are saved; cull none; blend
// source alpha with inverse source alpha, or with one for blend mode 1 (additive). The reset
// restores what was saved.
void pfx_set_renderstate(pfx_effect* effect);
void pfx_reset_renderstate(pfx_effect* effect);

// Draws the live particles of the effect's current frame slot under that slot's transform,
// inside a camera update of the renderer kit.
void particle_render(pfx_effect* effect);

// The quad's two edge vectors for the effect (half extents; per-particle size and rotation are
// applied by the drawing).
void pfx_get_billboard_vector(const pfx_effect* effect, RVVECTOR* up, RVVECTOR* across);

// Lays out the frame table of a texture animation: frame_count frames of frame_width by
// frame_height pixels, row by row from the texture's corner, shown for ticks_per_frame ticks
// each; the record takes the frame size in texture coordinates. The table, or null with the
// record left untouched: more than 128 frames or none, a frame narrower than a pixel, an effect
// that cannot show frames (an ordinary one needs the texture-coordinate or age-frame render
// flag and the age field; a parametric one the texture-coordinate flag), or no memory.
pfx_uv* pfx_texture_animate(pfx_effect* effect, s32 texture_width, f32 frame_width,
                            f32 frame_height, s32 frame_count, f32 ticks_per_frame);

// One render state of the renderer kit, for the layers that draw through the particle library.
void pfxaux_set_render_state(s32 state, s32 value);
