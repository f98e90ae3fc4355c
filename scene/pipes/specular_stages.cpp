// specular_stages.cpp -- the specular highlight the pipelines share: texture matrix 9, which turns
// vertex normals into coordinates of the Phong texture in the half-vector frame of a material's
// light and camera, the highlight's colour, and the highlight stage of the default and
// material-effects pipes.

#include "scene/pipes/pipes_local.h"

namespace {
f32 dot(const RwV3d& a, const RwV3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
f32 at_most_one(f32 v) { return v < 1.0f ? v : 1.0f; }
}  // namespace

void load_specular_texture_matrix(const RpGeometry* geometry, const RwMatrix* ltm) {
  if (RpGeometryGetNumMaterials(geometry) > 0)
    SpecularMaterialCalcMatrix(RpGeometryGetMaterial(geometry, 0));
  RwMatrix identity;
  if (!ltm) {
    RwMatrixSetIdentity(&identity);
    ltm = &identity;
  }
  // N = world x inverse(specular matrix); the specular matrix is a rotation, so its inverse is its
  // transpose and row i of N holds row i of the world matrix in the specular frame's axes.
  const RwMatrix& S = SpecularMatrix;
  const RwV3d R = {dot(ltm->right, S.right), dot(ltm->right, S.up), dot(ltm->right, S.at)};
  const RwV3d U = {dot(ltm->up, S.right), dot(ltm->up, S.up), dot(ltm->up, S.at)};
  const RwV3d A = {dot(ltm->at, S.right), dot(ltm->at, S.up), dot(ltm->at, S.at)};
  const f32 rows[2][4] = {{0.5f * R.x, 0.5f * U.x, 0.5f * A.x, -0.5f},
                          {-0.5f * R.y, -0.5f * U.y, -0.5f * A.y, 0.5f}};
  GXLoadTexMtxImm(rows, SPECULAR_TEXMTX, GX_MTX2x4);
}

GXColor specular_highlight_colour(const RpMaterial* m) {
  const SpecularMaterialData* d = RpMaterialGetSpecularData(m);
  if (!d || !d->light) return {0, 0, 0, 255};
  const f32 k = at_most_one(2.0f * m->surfaceProps.specular);
  const RwRGBAReal* light = RpLightGetColor(d->light);
  return {colour_byte(d->color.red * k * light->red),
          colour_byte(d->color.green * k * light->green),
          colour_byte(d->color.blue * k * light->blue), 255};
}

u32 bind_reflection_texture(const RpMaterial* m, u32 map) {
  const SpecularMaterialData* d = RpMaterialGetSpecularData(m);
  RwTexture* reflection = d ? d->reflection.get() : nullptr;
  if (!reflection) return GX_TEXMAP_NULL;
  RwTextureSetAddressing(reflection, rwTEXTUREADDRESSWRAP);
  return _rwDlTextureSet(reflection, map) ? map : GX_TEXMAP_NULL;
}

void SetupAtomicSpecularity(const RpAtomic* atomic) {
  const RpGeometry* g = RpAtomicGetGeometry(atomic);
  const SpecularGeometryData* d = g ? RpGeometryGetSpecularData(g) : nullptr;
  if (!d || d->specularMaterial == -1) return;
  RwFrame* frame = RpAtomicGetFrame(atomic);
  load_specular_texture_matrix(g, frame ? RwFrameGetLTM(frame) : nullptr);
}

void ProcessSpecularity(const RpMaterial* m, bool base, bool alpha_map, bool two_stages) {
  const s32 stage = 1 + (two_stages ? 1 : 0) + (alpha_map ? 1 : 0);
  const auto coord = GXTexCoordID(base ? 1 : 0);
  GXSetTexCoordGen(coord, GX_TG_MTX2x4, GX_TG_NRM, SPECULAR_TEXMTX);
  GXSetNumTexGens(u8(coord + 1));
  // The highlight's colour goes into constant colour 0: the two-stage object set-up reads
  // register 2 for the material colour of the very same draw.
  GXSetTevKColor(GX_KCOLOR0, specular_highlight_colour(m));
  tev_stage(stage, {.coord = coord,
                    .map = bind_reflection_texture(m, GX_TEXMAP3),
                    .chan = GX_COLOR_NULL,
                    .colour = {GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_CPREV},
                    .alpha = {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV},
                    .konst_colour = GX_TEV_KCSEL_K0});
  GXSetNumTevStages(u8(stage + 1));
}

void CleanupSpecularity(const RpMaterial* m, bool base, bool alpha_map) {
  GXSetNumTexGens(base ? 1 : 0);
  GXSetNumTevStages(alpha_map ? 2 : 1);
  const SpecularMaterialData* d = RpMaterialGetSpecularData(m);
  if (alpha_map && d && (d->flags & SPECULAR_RESET_SWAPS)) {
    GXSetTevSwapMode(GX_TEVSTAGE2, GX_TEV_SWAP0, GX_TEV_SWAP0);
    GXSetTevSwapMode(GX_TEVSTAGE3, GX_TEV_SWAP0, GX_TEV_SWAP0);
  }
}
