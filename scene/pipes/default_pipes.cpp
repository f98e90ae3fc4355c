// default_pipes.cpp -- the engine's render callbacks of the kit's default and skinned pipelines:
// the kit's preparation of the atomic, then per mesh the engine's rules for hidden, double-sided
// and draw-last materials, the alpha pass and the specular highlight.

#include <initializer_list>

#include "scene/pipes/pipes_local.h"

namespace {

// One mesh: its colours, base texture and alpha map (untextured geometry compares depth before
// texturing and has no alpha pass), the highlight when `specular` and the material has one.
void draw_mesh(const RxGCMeshRenderContext* ctx, s32 index, MeshStateCache* cache, bool specular) {
  const RpMaterial* m = ctx->meshHeader->meshes[index].material;
  const bool two = mesh_common_start(ctx, m, cache);
  const bool textured = ctx->geometryFlags & (rpGEOMETRYTEXTURED | rpGEOMETRYTEXTURED2);
  const RwTexture* base = textured ? m->texture : nullptr;
  const RwTexture* alpha_map = textured ? RpMaterialGetAlphaPassTexture(m) : nullptr;
  if (textured)
    SetSingleTextureAlphaPassWithAlphaComp(base, alpha_map, ctx);
  else
    GXSetZCompLoc(TRUE);
  const SpecularMaterialData* d = RpMaterialGetSpecularData(m);
  if (specular && d && d->value != 0.0f) {
    ProcessSpecularity(m, base != nullptr, alpha_map != nullptr, textured && two);
    _rxGCMeshDraw(ctx, index);
    CleanupSpecularity(m, base != nullptr, alpha_map != nullptr);
  } else {
    _rxGCMeshDraw(ctx, index);
  }
  if (textured) _rxGCTevAlphaPassCleanup(ctx);
}

bool draws_last(const RpMaterial* m) {
  const SpecularMaterialData* d = RpMaterialGetSpecularData(m);
  return d && (d->flags & SPECULAR_DRAW_LAST);
}

}  // namespace

RpAtomic* RVDefaultRenderCallback(RpAtomic* atomic, RxGCMeshRenderContext* ctx) {
  _rwDlTransformSetup(ctx->ltm);
  SetupAtomicSpecularity(atomic);
  MeshStateCache cache;
  for (s32 i = 0; i < ctx->meshHeader->numMeshes; ++i) {
    const SpecularMaterialData* d = RpMaterialGetSpecularData(ctx->meshHeader->meshes[i].material);
    if (material_hidden(d)) continue;
    with_material_culling(d, [&] { draw_mesh(ctx, i, &cache, true); });
  }
  restore_kit_blending();
  return atomic;
}

RpAtomic* RVSkinRenderCallback(RpAtomic* atomic, RxGCMeshRenderContext* ctx) {
  _rwDlTransformSetup(ctx->ltm);
  MeshStateCache cache;
  // Two walks: the meshes of draw-last materials after all others, each in mesh order.
  for (bool last : {false, true})
    for (s32 i = 0; i < ctx->meshHeader->numMeshes; ++i) {
      const RpMaterial* m = ctx->meshHeader->meshes[i].material;
      if (!material_hidden(RpMaterialGetSpecularData(m)) && draws_last(m) == last)
        draw_mesh(ctx, i, &cache, false);
    }
  restore_kit_blending();
  return atomic;
}
