// effect_pipes.cpp -- the engine's mesh paths of the material-effects pipeline: plain and UV-
// transformed materials with their alpha maps and highlight, and dual-texture materials drawn in
// one pass that combines the base in register 0 and the second texture in register 1 the way the
// material's blend pair asks, instead of blending a second draw into the frame buffer.

#include "scene/pipes/pipes_local.h"

namespace {

// The counters of a dual path: n the stage being set up, m the next texture map, t the texture
// coordinates generated.
struct DualStages {
  s32 n, m, t;
};

// Texture matrices of the UV transforms: the base's in matrix 0, the second texture's in 1.
constexpr u32 BASE_UV_TEXMTX = GX_TEXMTX0;
constexpr u32 DUAL_UV_TEXMTX = GX_TEXMTX1;
constexpr u32 DUAL_SPECULAR_MAP = GX_TEXMAP4;

struct MeshPath {
  const RxGCMeshRenderContext* ctx;
  s32 index;
  RpMaterial* material;
  MeshStateCache* cache;
};

bool has_two_uv_sets(const RxGCMeshRenderContext* ctx) {
  return ctx->geometryFlags & rpGEOMETRYTEXTURED2;
}

// Texture coordinate 0 from the first set through the base UV matrix, when there is one.
void base_uv_transform(const RpMaterial* m) {
  if (const RwMatrix* uv = uv_matrix(m)) {
    load_uv_matrix(uv, BASE_UV_TEXMTX, false);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, BASE_UV_TEXMTX);
  }
}

// Plain materials (and the effects this system does not draw as such: bump and environment
// maps), with a UV transform of the base texture when `uv_transform`.
void mesh_render_standard(const MeshPath& p, bool uv_transform) {
  const bool two = mesh_common_start(p.ctx, p.material, p.cache);
  RwTexture* base = p.material->texture;
  RwTexture* alpha_map = RpMaterialGetAlphaPassTexture(p.material);
  SetFirstTextureAlphaPassWithAlphaComp(base, alpha_map, p.ctx);
  if (uv_transform) base_uv_transform(p.material);
  const SpecularMaterialData* d = RpMaterialGetSpecularData(p.material);
  if (d && d->value != 0.0f) {
    ProcessSpecularity(p.material, base != nullptr, alpha_map != nullptr, two);
    _rxGCMeshDraw(p.ctx, p.index);
    CleanupSpecularity(p.material, base != nullptr, alpha_map != nullptr);
  } else {
    _rxGCMeshDraw(p.ctx, p.index);
  }
  if (alpha_map) _rxGCTevAlphaPassCleanup(p.ctx);
}

void MeshRenderStandard(const MeshPath& p) { mesh_render_standard(p, false); }
void MeshRenderUVAnim(const MeshPath& p) { mesh_render_standard(p, true); }

// Closes the current stage into the previous register and adds a stage that multiplies the alpha
// by the alpha map's green channel; returns that stage, whose swap tables the caller resets.
s32 SetupAlphaTextureForDualPass(const RwTexture* alpha_map, DualStages* st, bool second_coords) {
  tev_output(st->n, GX_TEVPREV);
  st->n += 1;
  _rwDlTextureSet(alpha_map, u32(st->m));
  tev_stage(st->n, {.coord = second_coords ? GX_TEXCOORD1 : GX_TEXCOORD0,
                    .map = u32(st->m),
                    .chan = GX_COLOR0A0,
                    .colour = {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV},
                    .alpha = {GX_CA_ZERO, GX_CA_APREV, GX_CA_TEXA, GX_CA_ZERO},
                    .out = GX_TEVPREV,
                    .tex_swap = ALPHA_MAP_SWAP});
  st->m += 1;
  return st->n;
}

// The stage that combines the base (register 0) and the second texture (register 1) as the blend
// pair would have combined two draws; the base's alpha is kept.
void blend_stage(s32 n, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d) {
  tev_stage(n, {.coord = GX_TEXCOORD_NULL,
                .map = GX_TEXMAP_NULL,
                .chan = GX_COLOR_NULL,
                .colour = {a, b, c, d},
                .alpha = {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_A0}});
}
void BlendSetup_Zero_SrcAlpha(s32 n) { blend_stage(n, GX_CC_ZERO, GX_CC_C0, GX_CC_A1, GX_CC_ZERO); }
void BlendSetup_SrcAlpha_InvSrcAlpha(s32 n) {
  blend_stage(n, GX_CC_C0, GX_CC_C1, GX_CC_A1, GX_CC_ZERO);
}
void BlendSetup_SrcAlpha_One(s32 n) { blend_stage(n, GX_CC_ZERO, GX_CC_C1, GX_CC_A1, GX_CC_C0); }
void BlendSetup_One_One(s32 n) { blend_stage(n, GX_CC_C1, GX_CC_ZERO, GX_CC_ZERO, GX_CC_C0); }

// Any other pair shows the base alone: the pair has no one-draw form, and nothing else would
// write the register the pixel is taken from.
void RVChooseBlendMode(s32 src, s32 dst, s32* n) {
  if (src == rwBLENDZERO && dst == rwBLENDSRCALPHA)
    BlendSetup_Zero_SrcAlpha(*n);
  else if (src == rwBLENDSRCALPHA && dst == rwBLENDINVSRCALPHA)
    BlendSetup_SrcAlpha_InvSrcAlpha(*n);
  else if (src == rwBLENDSRCALPHA && dst == rwBLENDONE)
    BlendSetup_SrcAlpha_One(*n);
  else if (src == rwBLENDONE && dst == rwBLENDONE)
    BlendSetup_One_One(*n);
  else
    blend_stage(*n, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_C0);
  *n += 1;
}

// The highlight of the dual paths: its own texture coordinate and map 4, its colour in constant 0.
void ApplySpecularityToDualPass(const RpMaterial* m, DualStages* st) {
  const auto coord = GXTexCoordID(st->t);
  GXSetTexCoordGen(coord, GX_TG_MTX2x4, GX_TG_NRM, SPECULAR_TEXMTX);
  st->t += 1;
  GXSetTevKColor(GX_KCOLOR0, specular_highlight_colour(m));
  tev_stage(st->n, {.coord = coord,
                    .map = bind_reflection_texture(m, DUAL_SPECULAR_MAP),
                    .chan = GX_COLOR_NULL,
                    .colour = {GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_CPREV},
                    .alpha = {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV},
                    .konst_colour = GX_TEV_KCSEL_K0});
  st->n += 1;
}

// Both dual paths; `uv_transform` adds the UV matrices of type 6.
void mesh_render_dual(const MeshPath& p, bool uv_transform) {
  RpMaterial* m = p.material;
  RwTexture* base = m->texture;
  const bool two_sets = has_two_uv_sets(p.ctx);
  _rwDlTextureSet(base, GX_TEXMAP0);
  set_alpha_map_swap_table();
  const bool two = mesh_common_start(p.ctx, m, p.cache);
  if (uv_transform) base_uv_transform(m);
  DualStages st = {two ? 1 : 0, base ? 1 : 0, base ? 1 : 0};
  s32 swapped[2] = {-1, -1};

  if (RwTexture* alpha_map = RpMaterialGetAlphaPassTexture(m))
    swapped[0] = SetupAlphaTextureForDualPass(alpha_map, &st, false);
  tev_output(st.n, GX_TEVREG0);
  st.n += 1;

  // The second texture, lit by the vertex colour, with its own alpha.
  const u32 dual_map = u32(st.m);
  _rwDlTextureSet(RpMatFXMaterialGetDualTexture(m), dual_map);
  GXTexCoordID coord = GX_TEXCOORD0;
  if (uv_transform) {
    const RwMatrix* uv = uv_matrix(m, true);
    if (uv) load_uv_matrix(uv, DUAL_UV_TEXMTX, false);
    GXSetTexCoordGen(GX_TEXCOORD1, GX_TG_MTX2x4, two_sets ? GX_TG_TEX1 : GX_TG_TEX0,
                     uv ? DUAL_UV_TEXMTX : GX_IDENTITY);
    coord = GX_TEXCOORD1;
    st.t += 1;
  } else if (two_sets) {
    GXSetTexCoordGen(GX_TEXCOORD1, GX_TG_MTX2x4, GX_TG_TEX1, GX_IDENTITY);
    coord = GX_TEXCOORD1;
    st.t += 1;
  }
  tev_stage(st.n, {.coord = coord,
                   .map = dual_map,
                   .chan = GX_COLOR0A0,
                   .colour = {GX_CC_ZERO, GX_CC_RASC, GX_CC_TEXC, GX_CC_ZERO},
                   .alpha = {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA}});
  st.m += 1;
  if (RwTexture* dual_alpha = RpMaterialGetDualAlphaPassTexture(m))
    swapped[1] = SetupAlphaTextureForDualPass(dual_alpha, &st, uv_transform || two_sets);
  tev_output(st.n, GX_TEVREG1);
  st.n += 1;

  s32 src = rwBLENDSRCALPHA, dst = rwBLENDINVSRCALPHA;
  RpMatFXMaterialGetDualBlendModes(m, &src, &dst);
  RVChooseBlendMode(src, dst, &st.n);
  const SpecularMaterialData* d = RpMaterialGetSpecularData(m);
  if (d && d->value != 0.0f) ApplySpecularityToDualPass(m, &st);

  GXSetNumTevStages(u8(st.n));
  GXSetNumTexGens(u8(st.t));
  GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXSetZCompLoc(TRUE);
  _rxGCMeshDraw(p.ctx, p.index);
  for (s32 stage : swapped)
    if (stage >= 0) GXSetTevSwapMode(GXTevStageID(stage), GX_TEV_SWAP0, GX_TEV_SWAP0);
  // The next mesh sets channels and material up again.
  *p.cache = {};
}

void RVMeshRenderDual(const MeshPath& p) { mesh_render_dual(p, false); }
void RVMeshRenderUVAnimDual(const MeshPath& p) { mesh_render_dual(p, true); }

void _rpDlMatFXMeshRender(const MeshPath& p) {
  switch (RpMatFXMaterialGetEffects(p.material)) {
    case rpMATFXEFFECTDUAL: RVMeshRenderDual(p); break;
    case rpMATFXEFFECTUVTRANSFORM: MeshRenderUVAnim(p); break;
    case rpMATFXEFFECTDUALUVTRANSFORM: RVMeshRenderUVAnimDual(p); break;
    default: MeshRenderStandard(p); break;
  }
}

}  // namespace

RpAtomic* _rpGCMatFXRenderCallback(RpAtomic* atomic, RxGCMeshRenderContext* ctx) {
  _rwDlTransformSetup(ctx->ltm);
  MeshStateCache cache;
  SetupAtomicSpecularity(atomic);
  for (s32 i = 0; i < ctx->meshHeader->numMeshes; ++i) {
    RpMaterial* m = ctx->meshHeader->meshes[i].material;
    const SpecularMaterialData* d = RpMaterialGetSpecularData(m);
    if (material_hidden(d)) continue;
    with_material_culling(d, [&] { _rpDlMatFXMeshRender({ctx, i, m, &cache}); });
  }
  restore_kit_blending();
  return atomic;
}
