// gcpipemanager.cpp -- the pipeline set-up of loaded models: each atomic's pipeline by its
// pipeline id, each material's effect and texture scrolling by its material pipeline id; and the
// start-up that puts the pipelines in the renderer's and the art loader's tables.

#include "renderkit/rpmatfx.h"
#include "renderkit/rpskin.h"
#include "scene/art/art.h"
#include "scene/gcinit/gcinit.h"
#include "scene/pipes/pipes.h"
#include "scene/plugins/rv_plugins.h"
#include "scene/twod/twod.h"

// Connects loaded models to their pipelines through service tables: pipes_install fills these with
// function pointers, and the art loader's entry leads to GCNSetupNonKitPipeline. That walk sends
// an atomic with a nonzero pipeline id to SetupRVPipelinesOnAtomic, which picks the pipeline and
// then sets up the materials. An atomic without an id gets scrolling alone, and only when its
// geometry has one morph target and no skin.
u32 curr_pipeline_used = 0;
u32 last_pipeline_used = 0;

// Copies before clearing, since the other order would lose the value to keep. Two calls in a row
// leave both at zero.
void forget_pipeline_state() {
  last_pipeline_used = curr_pipeline_used;
  curr_pipeline_used = 0;
}

void pipes_install() {
  gcinit_services.specskin_plugin_attach = specskin_plugin_attach;
  gcinit_services.alpha_pass_attach = RpMatGCAlphaPassAttach;
  art_services.setup_pipeline = GCNSetupNonKitPipeline;
  twod_services.get_alpha_pass_texture = RpMaterialGetAlphaPassTexture;
  twod_services.set_alpha_pass_texture = [](RpMaterial* material, RwTexture* texture) {
    RpMaterialSetAlphaPassTexture(material, texture);
  };
}

namespace {

const RvmaterialData* material_data(const RpMaterial* m) { return RpMaterialGetRvmaterialData(m); }

// False without material data, so a true answer also proves that material_data is not null;
// GCNSetupNonKitPipeline relies on this when it reads floats.
bool material_scrolls(const RpMaterial* m) {
  const RvmaterialData* d = material_data(m);
  return d && (d->id & RVMATERIAL_UV_SCROLL);
}

// The material's four scroll parameters, zeros without them.
void scroll_parameters(const RpMaterial* m, f32 out[4]) {
  const RvmaterialData* d = material_data(m);
  const f32* p = d ? d->floats.get() : nullptr;
  for (s32 i = 0; i < 4; ++i) out[i] = p ? p[i] : 0.0f;
}

void start_scroll(rvobj* object, RpMaterial* m, const f32 p[4]) {
  material_start_uv_scroll(reinterpret_cast<rvhdr*>(object), m, p[0], p[1], p[2], p[3]);
}

bool any_material_scrolls(const RpGeometry* g) {
  for (s32 i = 0; i < RpGeometryGetNumMaterials(g); ++i)
    if (material_scrolls(RpGeometryGetMaterial(g, i))) return true;
  return false;
}

// The material's set-up by its material pipeline id.
void setup_material(RpMaterial* m, rvobj* object) {
  const RvmaterialData* d = material_data(m);
  if (!d) return;
  f32 p[4];
  scroll_parameters(m, p);
  // Ids that break out of the switch also lose the material's own pipeline below. For example,
  // 0x307 sets the UV-transform effect and clears the pipeline, 0x301 starts scrolling and clears
  // it, and 0x309 returns with both untouched.
  switch (d->last) {
    case 0:
    case 0x302:
    case 0x303:
    case 0x304:
    case 0x305: break;
    case 0x300:
    case 0x307: RpMatFXMaterialSetEffects(m, rpMATFXEFFECTUVTRANSFORM); break;
    case 0x301:
    case 0x306:
    case 0x308: start_scroll(object, m, p); break;
    default: return;  // any other id leaves the material as it is
  }
  m->pipeline = nullptr;  // the material draws through its atomic's pipeline
}

}  // namespace

void SetupRVPipelinesOnAtomic(RpAtomic* atomic, rvobj* object) {
  RpGeometry* g = RpAtomicGetGeometry(atomic);
  const RvsobjData* sd = RpAtomicGetRvsobjData(atomic);
  if (!g || !sd) return;
  const bool scrolls = any_material_scrolls(g);
  // Asked before the enable below, which would make the answer true for a scrolling atomic and
  // hide what it was before.
  const bool had_effects = RpMatFXAtomicQueryEffects(atomic);
  if (scrolls) RpMatFXAtomicEnableEffects(atomic);
  switch (sd->pipeline) {
    case RV_PIPE_SPECSKIN: RpAtomicSetPipeline(atomic, SpecSkinAtomicPipeline); break;
    case RV_PIPE_SKIN_A:
    case RV_PIPE_SKIN_B:
    case RV_PIPE_SKIN_COARSE: RpAtomicSetPipeline(atomic, RpSkinGetConsolePipeline(1)); break;
    case RV_PIPE_DEFAULT_A:
    case RV_PIPE_DEFAULT_B:
    case RV_PIPE_DEFAULT_C:
      // Atomics that scroll or already had effects keep the pipeline they have, because the
      // default one would not draw the effects.
      if (!scrolls && !had_effects) RpAtomicSetPipeline(atomic, RpAtomicGetDefaultPipeline());
      break;
    default: break;
  }
  for (s32 i = 0; i < RpGeometryGetNumMaterials(g); ++i)
    setup_material(RpGeometryGetMaterial(g, i), object);
}

void GCNSetupNonKitPipeline(RpClump* clump, rvobj* object) {
  RpClumpForAllAtomics(
      clump,
      [](RpAtomic* atomic, void* data) -> RpAtomic* {
        auto* object = static_cast<rvobj*>(data);
        const RvsobjData* sd = RpAtomicGetRvsobjData(atomic);
        RpGeometry* g = RpAtomicGetGeometry(atomic);
        if (sd && sd->pipeline) {
          SetupRVPipelinesOnAtomic(atomic, object);
        } else if (g && g->numMorphTargets == 1 && !RpSkinGeometryGetSkin(g)) {
          for (s32 i = 0; i < RpGeometryGetNumMaterials(g); ++i) {
            RpMaterial* m = RpGeometryGetMaterial(g, i);
            if (!material_scrolls(m)) continue;
            RpMatFXAtomicEnableEffects(atomic);
            // Without parameters there is nothing to scroll by: the atomic has effects enabled by
            // now, but the material keeps its effect.
            if (!material_data(m)->floats) continue;
            const RpMatFXMaterialFlags fx = RpMatFXMaterialGetEffects(m);
            // A dual-texture material moves to the dual UV effect, so that it keeps its second
            // texture while it scrolls; other effects become the plain UV transform.
            const bool dual = fx == rpMATFXEFFECTDUAL || fx == rpMATFXEFFECTDUALUVTRANSFORM;
            RpMatFXMaterialSetEffects(
                m, dual ? rpMATFXEFFECTDUALUVTRANSFORM : rpMATFXEFFECTUVTRANSFORM);
            f32 p[4];
            scroll_parameters(m, p);
            start_scroll(object, m, p);
          }
        }
        return atomic;
      },
      object);
}
