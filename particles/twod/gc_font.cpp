// gc_font.cpp -- the font layer's console back end: glyph quads recorded into display lists,
// the font render states and drawing a prepared string one display list per segment.

#include "particles/twod/twod_local.h"
#include "platform/sdl/gx.h"
#include "platform/os.h"

namespace {
// Bytes of one glyph: the quad command (opcode and vertex count) and four vertices of a 16-bit
// x and y and two float texture coordinates.
constexpr u32 GLYPH_BYTES = 3 + 4 * 12;
constexpr u32 DL_SLACK = 128;

void set_vertex_format() {
  GXClearVtxDesc();
  // One fractional bit: positions are recorded doubled.
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XY, GX_S16, 1);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
}

s16 doubled(f32 v) { return trunc_s16(f32(trunc_s32(v)) * 2); }
}  // namespace

s32 nativefont_system_init() { return 1; }

void nativefont_string_cleanup(pfxfont_segment*) {}

u32 nativefont_estimate_geometry_size(u32 glyphs) { return GLYPH_BYTES * glyphs + DL_SLACK; }

void nativefont_instance_lock(pfxfont_segment* segment) {
  if (segment->locked) return;
  segment->locked = 1;
  const uintptr_t start =
      (reinterpret_cast<uintptr_t>(segment->buffer.get()) + 32) & ~uintptr_t(31);
  segment->dl_start = reinterpret_cast<u8*>(start);
  segment->dl_capacity = ((segment->buffer_size - 96 + 31) & ~31u) + 32;
  DCInvalidateRange(segment->dl_start, segment->dl_capacity);
  set_vertex_format();
  GXBeginDisplayList(segment->dl_start, segment->dl_capacity);
  GXResetWriteGatherPipe();
}

void nativefont_instance_addglyph(pfxfont_segment* segment, f32 x0, f32 y0, f32 x1, f32 y1,
                                  const font_glyph* g) {
  if (!segment->locked) return;
  GXBegin(GX_QUADS, GX_VTXFMT0, 4);
  GXPosition2s16(doubled(x0), doubled(y1));
  GXTexCoord2f32(g->u_left, g->v_bottom);
  GXPosition2s16(doubled(x0), doubled(y0));
  GXTexCoord2f32(g->u_left, g->v_top);
  GXPosition2s16(doubled(x1), doubled(y0));
  GXTexCoord2f32(g->u_right, g->v_top);
  GXPosition2s16(doubled(x1), doubled(y1));
  GXTexCoord2f32(g->u_right, g->v_bottom);
  GXEnd();
}

void nativefont_instance_unlock(pfxfont_segment* segment) {
  segment->locked = 0;
  segment->dl_size = GXEndDisplayList();
  DCFlushRange(segment->dl_start, segment->dl_capacity);
}

void nativefont_begin_render() {
  set_vertex_format();
  disable_vertex_lights();
  // The segment's colour register tints the glyphs.
  GXSetChanCtrl(GX_COLOR0A0, FALSE, GX_SRC_VTX, GX_SRC_REG, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
  GXSetNumChans(1);
  apply_single_texture();
  save_projection_matrix();
  set_2d_projection();
}

void nativefont_end_render() { restore_projection_matrix(); }

void nativefont_string_render(const pfxfont_string* string, f32 x, f32 y) {
  pfxaux_upload_texture(string->font_texture);
  const f32* t = string->transform;
  for (const pfxfont_segment* s = &string->first; s; s = s->next) {
    // A segment whose buffer could not be had, or whose list came out empty, has nothing to draw.
    if (!s->dl_start || s->dl_size == 0) continue;
    GXSetChanMatColor(GX_COLOR0A0, GXColor{s->colour[0], s->colour[1], s->colour[2], s->colour[3]});
    const Mtx m = {
        {t[0], t[1], t[2], f32(trunc_s32(t[12] + x + 0.5f))},
        {t[4], t[5], t[6], f32(trunc_s32(t[13] + (f32(screen_height) - y) + 0.5f))},
        {t[8], t[9], t[10], 0},
    };
    GXLoadPosMtxImm(m, GX_PNMTX0);
    GXCallDisplayList(s->dl_start, s->dl_size);
  }
}
