// gc_2d.cpp -- the sprite layer's console back end (render states, instancing, drawing) and the
// 2D render-state helpers that the font layer and the particle renderer share.

#include <cmath>

#include "particles/twod/twod_local.h"
#include "platform/sdl/gx.h"
#include "platform/psmath.h"
#include "renderkit/rwdraw.h"

// These define the pixel space of the 2D projection; the height also turns y-up positions into
// y-down ones for sprites and screen-space particles.
s32 screen_width = 640;
s32 screen_height = 480;

namespace {
// Room for one projection only, so save and restore pairs cannot nest.
f32 old_projection_matrix[7];
// Rotation identity; set_2d_position rewrites the translation column.
Mtx position_matrix = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
}  // namespace

// Converting a NaN or an out-of-range float to an integer is undefined in C++, so these cases are
// settled before the cast: NaN gives 0 and the rest saturates. In range, the fraction is dropped
// toward zero, so -2.7 gives -2.
s32 trunc_s32(f32 v) {
  if (!(v == v)) return 0;
  if (v >= 2147483648.0f) return 0x7FFFFFFF;
  if (v <= -2147483648.0f) return -0x7FFFFFFF - 1;
  return s32(v);
}

// Clamps instead of wrapping: 40000 becomes 32767, so a far off-screen sprite corner stays on its
// own side.
s16 trunc_s16(f32 v) {
  const s32 i = trunc_s32(v);
  return s16(i > 32767 ? 32767 : i < -32768 ? -32768 : i);
}

// Channels are expected in 0 to 255. The cast to a byte keeps the low eight bits, so 300 would be
// stored as 44.
void pfx_native_set_rgba(u8* rgba, f32 r, f32 g, f32 b, f32 a) {
  rgba[0] = u8(trunc_s32(r));
  rgba[1] = u8(trunc_s32(g));
  rgba[2] = u8(trunc_s32(b));
  rgba[3] = u8(trunc_s32(a));
}

void pfx_native_get_rgba(const u8* rgba, f32* r, f32* g, f32* b, f32* a) {
  *r = rgba[0];
  *g = rgba[1];
  *b = rgba[2];
  *a = rgba[3];
}

// ---- Render-state helpers ----------------------------------------------------------------

void set_2d_projection() {
  Mtx44 m;
  // Top is 0 and bottom is the screen height, so y grows downward and one unit is one pixel. Depth
  // runs from 0 to 1, and 2D vertices lie at 0.
  C_MTXOrtho(m, 0, f32(screen_height), 0, f32(screen_width), 0, 1);
  GXSetProjection(m, GX_ORTHOGRAPHIC);
}

// Only the translation column changes; the rotation part stays identity, so coordinates reach the
// projection merely shifted by x and y.
void set_2d_position(s32 x, s32 y) {
  position_matrix[0][3] = f32(x);
  position_matrix[1][3] = f32(y);
  position_matrix[2][3] = 0;
  GXLoadPosMtxImm(position_matrix, GX_PNMTX0);
}

void save_projection_matrix() { GXGetProjectionv(old_projection_matrix); }

void restore_projection_matrix() { GXSetProjectionv(old_projection_matrix); }

void disable_vertex_lights() {
  // With lighting off, a channel outputs its material source: the vertex colour for channel 0, a
  // register for channel 1.
  GXSetChanCtrl(GX_COLOR0A0, FALSE, GX_SRC_VTX, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
  GXSetChanCtrl(GX_COLOR1A1, FALSE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
}

void apply_single_texture() {
  GXSetNumTevStages(1);
  GXSetNumTexGens(1);
  GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, FALSE, GX_PTIDENTITY);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
}

// n is the index of the alpha stage, so n + 1 stages become active. Stage n - 1 must already
// produce the colour and alpha this one builds on.
void gc_tev_alpha_stage_setup(u32 n) {
  const GXTevStageID stage = GXTevStageID(n);
  GXSetNumTevStages(u8(n + 1));
  // The stage sees the alpha map's green channel as its alpha.
  GXSetTevSwapModeTable(GX_TEV_SWAP3, GX_CH_RED, GX_CH_ALPHA, GX_CH_BLUE, GX_CH_GREEN);
  GXSetTevSwapMode(stage, GX_TEV_SWAP0, GX_TEV_SWAP3);
  GXSetTevOrder(stage, GX_TEXCOORD0, GX_TEXMAP1, GX_COLOR0A0);
  // Only the last input is non-zero, so the previous stage's colour passes through unchanged.
  GXSetTevColorIn(stage, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV);
  GXSetTevColorOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
  // The stage blends from the first input to the second by the third, so zero, previous alpha and
  // map alpha multiply: 200 with a map value of 128 gives about 100.
  GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_APREV, GX_CA_TEXA, GX_CA_ZERO);
  GXSetTevAlphaOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
}

// Puts back the plain channel order on the alpha stage and the one before it, and unbinds the
// alpha map so that later drawing does not sample it.
void gc_tev_alpha_stage_cleanup(u32 n) {
  GXSetNumTevStages(u8(n));
  if (n > 0) GXSetTevSwapMode(GXTevStageID(n - 1), GX_TEV_SWAP0, GX_TEV_SWAP0);
  GXSetTevSwapMode(GXTevStageID(n), GX_TEV_SWAP0, GX_TEV_SWAP0);
  _rwDlTextureSet(nullptr, GX_TEXMAP1);
}

// The 2D layers' textures are not prelit: the alpha-map stage follows one colour stage.
void apply_texture_with_alphamap() {
  gc_tev_alpha_stage_setup(1);
  apply_single_texture();
}

void reset_tev_stages() { gc_tev_alpha_stage_cleanup(1); }

void pfxaux_upload_texture(const RwTexture* texture) {
  // The render state holds one mode for both directions, so it is set only when u and v agree.
  // Otherwise the current mode stays.
  const RwTextureAddressMode u = RwTextureGetAddressingU(texture);
  const RwTextureAddressMode v = RwTextureGetAddressingV(texture);
  // Mode 0 (no addressing given) is refused by the render state; the raster's own stays.
  if (u == v && u != rwTEXTUREADDRESSNATEXTUREADDRESS)
    RwRenderStateSet(rwRENDERSTATETEXTUREADDRESS, rwRenderStateValue(u));
  RwRenderStateSet(rwRENDERSTATETEXTURERASTER, texture->raster);
  _rwDlTextureRasterFlush();
}

// ---- Sprite back end -----------------------------------------------------------------------

s32 native2d_init(s32) { return 1; }
void native2d_begin_render() {}
void native2d_end_render() {}

// Redefines vertex format 0 with two 16-bit position values, where the particle renderer uses
// three floats. Each must therefore set its own format before drawing. The projection is saved
// before the 2D one replaces it, for native2d_reset_renderstate.
void native2d_set_renderstate() {
  GXClearVtxDesc();
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XY, GX_S16, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetNumChans(1);
  disable_vertex_lights();
  apply_texture_with_alphamap();
  save_projection_matrix();
  set_2d_projection();
  set_2d_position(0, 0);
}

void native2d_reset_renderstate() {
  restore_projection_matrix();
  reset_tev_stages();
}

void native2d_init_object(pfx2d_obj* sprite) {
  for (pfx2d_instanced_vertex& v : sprite->instanced) v = {};
  sprite->alpha_map = nullptr;
}

// Bakes position, scale and screen height into the vertices, so a change to any of them shows only
// after another call. The sprite needs a texture whose raster has non-zero dimensions, because
// both are divided by.
void native2d_instance_geometry(pfx2d_obj* sprite) {
  const RwRaster* raster = RwTextureGetRaster(sprite->texture);
  const f32 w = f32(raster->originalWidth), h = f32(raster->originalHeight);
  for (int i = 0; i < 4; i++) {
    const pfx2d_vertex& in = sprite->vertices[i];
    pfx2d_instanced_vertex& out = sprite->instanced[i];
    out.x = trunc_s16(f32(sprite->position_x) + sprite->scale_x * in.x);
    // Sprite y grows upward and screen y downward: position 100, scale 50 and corner 1 on a
    // 480-line screen give 480 - 150 = 330.
    out.y = trunc_s16(f32(screen_height) - (f32(sprite->position_y) + sprite->scale_y * in.y));
    // u = 0 and u = 1 fall on the centres of the first and last texel, v = 0 on the bottom row.
    out.s = (0.5f + in.u * (w - 1)) * (1 / w);
    // For 64 rows, v = 1 gives 0.5 / 64 and v = 0 gives 63.5 / 64, so filtering at the edges does
    // not reach beyond the image.
    out.t = (0.5f + (1 - in.v) * (h - 1)) * (1 / h);
    out.colour = u32(in.r) << 24 | u32(in.g) << 16 | u32(in.b) << 8 | in.a;
  }
}

void native2d_draw(const pfx2d_obj* sprite) {
  // The alpha stage was programmed by native2d_set_renderstate; the stage count chosen for each
  // sprite decides whether it runs.
  if (sprite->alpha_map) {
    GXSetNumTevStages(2);
    _rwDlTextureSet(sprite->alpha_map, GX_TEXMAP1);
  } else {
    GXSetNumTevStages(1);
  }
  _rwDlTextureSet(sprite->texture, GX_TEXMAP0);
  GXBegin(GX_QUADS, GX_VTXFMT0, 4);
  // The array must hold exactly the four vertices announced to GXBegin, sent in the order
  // position, colour, texture coordinate.
  for (const pfx2d_instanced_vertex& v : sprite->instanced) {
    GXPosition2s16(v.x, v.y);
    GXColor1u32(v.colour);
    GXTexCoord2f32(v.s, v.t);
  }
  GXEnd();
}
