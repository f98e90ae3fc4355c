// twod_local.h -- the console back ends of the sprite and font layers, shared by their fronts.
#pragma once

#include "particles/twod/pfx2d.h"

// ---- Sprites ----
s32 native2d_init(s32 count);  // 1
void native2d_begin_render();
void native2d_end_render();
// Vertex format 0 of the sprites (16-bit position, RGBA8 colour, float texture coordinates),
// lights off, the alpha-map stages prepared, the 2D projection and position.
void native2d_set_renderstate();
void native2d_reset_renderstate();
void native2d_init_object(pfx2d_obj* sprite);
void native2d_instance_geometry(pfx2d_obj* sprite);
void native2d_draw(const pfx2d_obj* sprite);

// ---- Fonts ----
s32 nativefont_system_init();  // 1
void nativefont_string_cleanup(pfxfont_segment* segment);
// Display-list bytes for n glyphs: one quad command of 3 bytes and four 12-byte vertices each.
u32 nativefont_estimate_geometry_size(u32 glyphs);
void nativefont_instance_lock(pfxfont_segment* segment);
void nativefont_instance_unlock(pfxfont_segment* segment);
void nativefont_instance_addglyph(pfxfont_segment* segment, f32 x0, f32 y0, f32 x1, f32 y1,
                                  const font_glyph* glyph);
void nativefont_string_render(const pfxfont_string* string, f32 x, f32 y);
void nativefont_begin_render();
void nativefont_end_render();

// trunc_s32 held to the 16-bit range.
s16 trunc_s16(f32 v);
