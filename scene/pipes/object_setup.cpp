// object_setup.cpp -- the object render set-up of the engine's mesh paths: lighting channels and
// first texture-environment stages chosen from the geometry flags and lights, the six material
// colour functions, and the texture-environment helpers the pipelines share.

#include "scene/pipes/pipes_local.h"

namespace {

// Used as material colour or register 2 where a product must leave the other factor unchanged.
constexpr GXColor WHITE = {255, 255, 255, 255};
constexpr GXColor OPAQUE_BLACK = {0, 0, 0, 255};

// A channel is lit (clamp(ambient + the masked lights) x material) or passes its material source.
// The alpha channel sums no lights: the lights carry no alpha of their own.
void colour_channel(bool lit, GXColorSrc ambient, GXColorSrc material, u32 light_mask) {
  // An unlit channel gets a light mask of 0, so callers may pass any mask along with lit false.
  GXSetChanCtrl(GX_COLOR0, lit, ambient, material, lit ? light_mask : 0, GX_DF_CLAMP, GX_AF_SPOT);
}
// With no lights in the sum, a lit alpha channel is simply ambient alpha x material alpha: vertex
// alpha 128 with material alpha 255 gives 128.
void alpha_channel(bool lit, GXColorSrc ambient, GXColorSrc material) {
  GXSetChanCtrl(GX_ALPHA0, lit, ambient, material, 0, GX_DF_NONE, GX_AF_NONE);
}

// Stage 0 of the untextured and of the two-stage programmes: the world ambient in constant 1
// plus the lit colour times register 2. Every programme's stage 0 selects constant 1.
const TevStage CONSTANT_PLUS_LIT = {.coord = GX_TEXCOORD_NULL,
                                    .map = GX_TEXMAP_NULL,
                                    .chan = GX_COLOR0A0,
                                    .colour = {GX_CC_ZERO, GX_CC_RASC, GX_CC_C2, GX_CC_KONST},
                                    .alpha = {GX_CA_ZERO, GX_CA_RASA, GX_CA_A2, GX_CA_KONST},
                                    .konst_colour = GX_TEV_KCSEL_K1,
                                    .konst_alpha = GX_TEV_KASEL_K1_A};
// A stage computes d + (1 - c) x a + c x b from its four inputs in order, so zeros in a and d
// leave b x c. The lit colour has already been used by stage 0, hence no channel here.
const TevStage TEXTURE_TIMES_PREVIOUS = {
    .coord = GX_TEXCOORD0,
    .map = GX_TEXMAP0,
    .chan = GX_COLOR_NULL,
    .colour = {GX_CC_ZERO, GX_CC_CPREV, GX_CC_TEXC, GX_CC_ZERO},
    .alpha = {GX_CA_ZERO, GX_CA_APREV, GX_CA_TEXA, GX_CA_ZERO}};
const TevStage TEXTURE_TIMES_LIT = {.coord = GX_TEXCOORD0,
                                    .map = GX_TEXMAP0,
                                    .chan = GX_COLOR0A0,
                                    .colour = {GX_CC_ZERO, GX_CC_RASC, GX_CC_TEXC, GX_CC_ZERO},
                                    .alpha = {GX_CA_ZERO, GX_CA_RASA, GX_CA_TEXA, GX_CA_ZERO},
                                    .konst_colour = GX_TEV_KCSEL_K1,
                                    .konst_alpha = GX_TEV_KASEL_K1_A};

// The material colour function of the rows that add the world ambient through constant 1.
RVMaterialColorFunc ambient_constant_function(bool modulate) {
  // Register 2 then holds the material colour, which MatFunc1 writes for each material.
  if (modulate) return MatFunc1;
  // MatFunc2 never writes register 2, so it is made neutral here; otherwise the colour of an
  // earlier modulated material would tint this one.
  GXSetTevColor(GX_TEVREG2, WHITE);
  return MatFunc2;
}

// 255 x k x the ambient colour, alpha 0.
GXColor scaled(const RwRGBAReal* a, f32 k) {
  // For example, k 0.5 and red 0.4 give 255 x 0.5 x 0.4 = 51. The zero alpha keeps constant 1 from
  // adding to the surface's alpha in stage 0.
  return {colour_byte(255.0f * k * a->red), colour_byte(255.0f * k * a->green),
          colour_byte(255.0f * k * a->blue), 0};
}

}  // namespace

// Programmes one stage completely but not the number of active stages, which the caller sets with
// GXSetNumTevStages.
void tev_stage(s32 stage, const TevStage& s) {
  const auto id = GXTevStageID(stage);
  GXSetTevOrder(id, s.coord, s.map, s.chan);
  GXSetTevSwapMode(id, GX_TEV_SWAP0, s.tex_swap);
  GXSetTevKColorSel(id, s.konst_colour);
  GXSetTevKAlphaSel(id, s.konst_alpha);
  GXSetTevColorIn(id, s.colour[0], s.colour[1], s.colour[2], s.colour[3]);
  GXSetTevAlphaIn(id, s.alpha[0], s.alpha[1], s.alpha[2], s.alpha[3]);
  tev_output(stage, s.out);
}

// Plain addition without bias or scale, clamped to the byte range: 200 + 100 is stored as 255.
void tev_output(s32 stage, GXTevRegID out) {
  GXSetTevColorOp(GXTevStageID(stage), GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, out);
  GXSetTevAlphaOp(GXTevStageID(stage), GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, out);
}

// Green and alpha trade places: a texel (10, 20, 30, 255) is read as (10, 255, 30, 20), so a stage
// that uses texture alpha gets the map's green.
void set_alpha_map_swap_table() {
  GXSetTevSwapModeTable(ALPHA_MAP_SWAP, GX_CH_RED, GX_CH_ALPHA, GX_CH_BLUE, GX_CH_GREEN);
}

void load_uv_matrix(const RwMatrix* m, u32 slot, bool with_at) {
  // The matrix vectors become columns: u = right.x x s + up.x x t + at.x + pos.x, as texture
  // coordinates enter with a third component of 1. Without with_at, the at vector therefore adds
  // no shift.
  const f32 rows[2][4] = {{m->right.x, m->up.x, with_at ? m->at.x : 0.0f, m->pos.x},
                          {m->right.y, m->up.y, with_at ? m->at.y : 0.0f, m->pos.y}};
  GXLoadTexMtxImm(rows, slot, GX_MTX2x4);
}

// Mirrors the two-stage condition of DPObjectRenderSetup for an ambient_present of 0 or 1; change
// both together, since callers learn the number of stages from here.
bool object_uses_two_stages(u32 flags, s32 ambient_present) {
  return (flags & (rpGEOMETRYTEXTURED | rpGEOMETRYTEXTURED2)) && (flags & rpGEOMETRYPRELIT) &&
         ambient_present != 0;
}

// Sets the state shared by all materials of the object and returns the function that fills in the
// colours depending on the material or the ambient. Null means no such colour is left to set.
RVMaterialColorFunc DPObjectRenderSetup(u32 flags, u32 light_mask, s32 ambient_present,
                                        s32 vertex_alpha) {
  const bool T = flags & (rpGEOMETRYTEXTURED | rpGEOMETRYTEXTURED2);
  const bool P = flags & rpGEOMETRYPRELIT;
  const bool M = flags & rpGEOMETRYMODULATEMATERIALCOLOR;
  const bool L = light_mask != 0;
  const bool A = ambient_present == 1;
  const bool V = vertex_alpha == 1;
  RVMaterialColorFunc function = nullptr;

  GXSetNumChans(1);
  GXSetChanCtrl(GX_COLOR1A1, FALSE, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE);
  // The prelight colours occupy the channel's ambient input (lit) or material input (unlit), so
  // the world ambient is added through constant 1 in stage 0, before the texture multiplies the
  // sum.
  if (T && P && A) {
    if (L) {
      colour_channel(true, GX_SRC_VTX, GX_SRC_REG, light_mask);
      alpha_channel(V, GX_SRC_VTX, GX_SRC_REG);
      if (!V) GXSetChanAmbColor(GX_ALPHA0, OPAQUE_BLACK);
      // The material colour, if any, is applied by register 2; a white channel material keeps it
      // from counting twice.
      GXSetChanMatColor(GX_COLOR0A0, WHITE);
    } else {
      colour_channel(false, GX_SRC_REG, GX_SRC_VTX, 0);
      alpha_channel(false, GX_SRC_REG, V ? GX_SRC_VTX : GX_SRC_REG);
      // Addressing GX_ALPHA0 changes only the register's alpha, here to 255.
      if (!V) GXSetChanMatColor(GX_ALPHA0, OPAQUE_BLACK);
    }
    function = ambient_constant_function(M);
  } else if (T && (L || M)) {
    // Without lights (modulating only) the channel is lit by its ambient source alone.
    colour_channel(true, P ? GX_SRC_VTX : GX_SRC_REG, GX_SRC_REG, light_mask);
    alpha_channel(P && V, GX_SRC_VTX, GX_SRC_REG);
    if (M && !(P && V)) GXSetChanAmbColor(GX_ALPHA0, OPAQUE_BLACK);
    if (!M) GXSetChanMatColor(GX_COLOR0A0, WHITE);
    // Prelit geometry takes its ambient from the vertices, so MatFunc5 sets only the material
    // colour and the unmodulated case needs nothing. Without prelight the ambient register must be
    // filled too: MatFunc4 sets both, MatFunc3 the ambient alone.
    function = M ? (P ? MatFunc5 : MatFunc4) : (P ? nullptr : MatFunc3);
  } else if (T && P) {
    colour_channel(false, GX_SRC_REG, GX_SRC_VTX, 0);
    alpha_channel(false, GX_SRC_REG, V ? GX_SRC_VTX : GX_SRC_REG);
    if (!V) GXSetChanMatColor(GX_ALPHA0, OPAQUE_BLACK);
  } else if (T) {
    colour_channel(false, GX_SRC_REG, GX_SRC_REG, 0);
    alpha_channel(false, GX_SRC_REG, GX_SRC_REG);
    GXSetChanMatColor(GX_ALPHA0, OPAQUE_BLACK);
    // MatFunc6 writes the ambient into the colour part of the material register only, so the alpha
    // of 255 set above survives.
    function = MatFunc6;
  } else if (L) {
    colour_channel(true, P ? GX_SRC_VTX : GX_SRC_REG, GX_SRC_REG, light_mask);
    // The world ambient arrives through constant 1, so the channel's own ambient must be black or
    // it would be counted twice.
    if (!P) GXSetChanAmbColor(GX_COLOR0A0, OPAQUE_BLACK);
    alpha_channel(P && V, GX_SRC_VTX, GX_SRC_REG);
    GXSetChanMatColor(GX_COLOR0A0, WHITE);
    function = ambient_constant_function(M);
  } else {
    colour_channel(false, GX_SRC_REG, P ? GX_SRC_VTX : GX_SRC_REG, 0);
    // With a black channel, stage 0 yields constant 1 alone: the ambient, times the material
    // colour when modulating.
    if (!P) GXSetChanMatColor(GX_COLOR0A0, OPAQUE_BLACK);
    alpha_channel(false, GX_SRC_REG, P && V ? GX_SRC_VTX : GX_SRC_REG);
    if (P) GXSetChanMatColor(GX_ALPHA0, OPAQUE_BLACK);
    function = ambient_constant_function(M);
  }

  if (T && P && A) {
    tev_stage(0, CONSTANT_PLUS_LIT);
    tev_stage(1, TEXTURE_TIMES_PREVIOUS);
    GXSetNumTevStages(2);
  } else {
    tev_stage(0, T ? TEXTURE_TIMES_LIT : CONSTANT_PLUS_LIT);
    GXSetNumTevStages(1);
  }
  // The coordinates pass through the identity matrix; a matrix from load_uv_matrix takes effect
  // only after a later call selects its slot.
  if (T) GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  GXSetNumTexGens(T ? 1 : 0);
  return function;
}

// Stage 0 then gives material x (lit colour + ambient x k). The material is already in bytes, so
// no factor 255 is needed: red 200, ambient 0.5 and k 0.5 give 50.
void MatFunc1(const RwRGBAReal* a, const RwRGBA* c, f32 k) {
  GXSetTevColor(GX_TEVREG2, GXColor{c->red, c->green, c->blue, c->alpha});
  GXSetTevKColor(GX_KCOLOR1,
                 GXColor{colour_byte(c->red * a->red * k), colour_byte(c->green * a->green * k),
                         colour_byte(c->blue * a->blue * k), 0});
}
void MatFunc2(const RwRGBAReal* a, const RwRGBA*, f32 k) {
  GXSetTevKColor(GX_KCOLOR1, scaled(a, k));
}
void MatFunc3(const RwRGBAReal* a, const RwRGBA*, f32 k) {
  GXSetChanAmbColor(GX_COLOR0, scaled(a, k));
}
void MatFunc4(const RwRGBAReal* a, const RwRGBA* c, f32 k) {
  GXSetChanMatColor(GX_COLOR0A0, GXColor{c->red, c->green, c->blue, c->alpha});
  GXSetChanAmbColor(GX_COLOR0, scaled(a, k));
}
void MatFunc5(const RwRGBAReal*, const RwRGBA* c, f32) {
  GXSetChanMatColor(GX_COLOR0A0, GXColor{c->red, c->green, c->blue, c->alpha});
}
void MatFunc6(const RwRGBAReal* a, const RwRGBA*, f32 k) {
  GXSetChanMatColor(GX_COLOR0, scaled(a, k));
}

// The cache spares repeated lighting and material set-up between meshes; it must start with
// lighting false and a null material. The object set-up below runs on every call. m must not be
// null.
bool mesh_common_start(const RxGCMeshRenderContext* ctx, const RpMaterial* m,
                       MeshStateCache* cache) {
  if (!cache->lighting) {
    _rxGCChannelLightingSetup(ctx);
    cache->lighting = true;
  }
  if (cache->material != m) {
    _rxGCChannelMaterialSetup(ctx, m);
    cache->material = m;
  }
  const s32 vertex_alpha =
      (RxGCResEntryHeader(ctx->resEntry)->flags & rxGCNATIVEVERTEXALPHA) ? 1 : 0;
  if (RVMaterialColorFunc f = DPObjectRenderSetup(ctx->geometryFlags, ctx->lightMask,
                                                  ctx->ambientPresent, vertex_alpha))
    f(&ctx->ambient, &m->color, m->surfaceProps.ambient);
  return object_uses_two_stages(ctx->geometryFlags, ctx->ambientPresent);
}

// Writes the state's current value back, so its value is the same after the call.
void restore_kit_blending() {
  u32 vertex_alpha = 0;
  RwRenderStateGet(rwRENDERSTATEVERTEXALPHAENABLE, &vertex_alpha);
  RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, rwRenderStateValue(s32(vertex_alpha)));
}
