// pipes.h -- the engine's material pipelines over the renderer kit's: the pipeline each atomic of
// a loaded model gets from its pipeline id, the engine's render callbacks of the kit's default,
// skinned and material-effects pipelines, the specular skin pipeline of the fighters, and the
// alpha-pass material plug-in.
#pragma once

#include "renderkit/rwdraw.h"

struct rvobj;

// Fills the services that reach these pipelines: the renderer start-up's specular skin and
// alpha-pass attaches, the art loader's pipeline set-up of loaded models, and the 2D layer's
// alpha-pass textures. Before the renderer starts.
void pipes_install();

// ---- Pipeline manager --------------------------------------------------------------------------
// Pipeline ids of atomics (the pipeline word of their Rvsobj data); 0 keeps the renderer's own.
enum : u32 {
  RV_PIPE_SPECSKIN = 0x300,  // the specular skin pipeline
  RV_PIPE_SKIN_A = 0x301,    // the kit's skinned pipeline
  RV_PIPE_SKIN_B = 0x302,
  RV_PIPE_SKIN_COARSE = 0x303,  // skinned, coarser fixed-point positions
  RV_PIPE_DEFAULT_A = 0x304,    // the default pipeline, float positions
  RV_PIPE_DEFAULT_B = 0x305,
  RV_PIPE_DEFAULT_C = 0x306,
};
// Bits of a material's Rvmaterial id word the pipelines read: the material is drawn last (by the
// specular skin pipeline, in the order of its key). Its scroll bit is the plug-in's
// (RVMATERIAL_UV_SCROLL).
constexpr u32 RVMATERIAL_DRAW_LAST = 0x40000000u;
constexpr u32 RVMATERIAL_DRAW_LAST_KEY = 0x00ff0000u;

// The graphics set-up last made by a material pipeline, and the one before; setting the current
// one to 0 (after moving it to the last) makes the next draw set the graphics state again.
extern u32 curr_pipeline_used;
extern u32 last_pipeline_used;
// last := current, current := 0.
void forget_pipeline_state();

// Gives each atomic of a freshly loaded model its pipeline: by its pipeline id when it has one,
// else texture scrolling on the scrolling materials of an unskinned single-morph-target atomic.
void GCNSetupNonKitPipeline(RpClump* clump, rvobj* object);
// The pipeline and material set-up of one atomic by its pipeline id and its materials' ids. The
// compressed vertex format a pipeline id stands for is the model's own on this host: native
// vertex arrays name their component types and fractional bits, and the kit sets the graphics
// layer's format from them.
void SetupRVPipelinesOnAtomic(RpAtomic* atomic, rvobj* object);

// The engine's render callbacks of the kit's default and skinned pipelines (installed when the
// specular skin plug-in opens). Both skip hidden materials and bind each mesh's base and
// alpha-pass textures; the default one also draws double-sided materials with both faces and adds
// the specular highlight; the skinned one draws the meshes of draw-last materials after all
// others, in mesh order.
RpAtomic* RVDefaultRenderCallback(RpAtomic* atomic, RxGCMeshRenderContext* context);
RpAtomic* RVSkinRenderCallback(RpAtomic* atomic, RxGCMeshRenderContext* context);
// The engine's render callback of the kit's material-effects pipeline: every mesh by its
// material's effect, a dual-texture material in one draw that combines both textures.
RpAtomic* _rpGCMatFXRenderCallback(RpAtomic* atomic, RxGCMeshRenderContext* context);

// ---- Specular skin pipeline -------------------------------------------------------------------
constexpr u32 rwID_SPECSKINPLUGIN = 0xdc;

// The fighters' skinned pipeline: made when the plug-in first opens, destroyed when the last
// engine closes; null when it could not be made (atomics then keep the renderer's own choice).
extern RxPipeline* SpecSkinAtomicPipeline;
extern s32 RVSpecularInstances;  // open engine instances

// Registers the engine plug-in (id 0xdc, no data, RVSpecularOpen and RVSpecularClose); 1, or 0
// when the registration fails. The renderer start-up attaches it after the specular data.
RwBool specskin_plugin_attach();
// The first open makes the pipelines (SpecularCreatePipelines), whatever that returns.
void* RVSpecularOpen(void* instance, s32 offset, s32 size);
void* RVSpecularClose(void* instance, s32 offset, s32 size);
// Makes SpecSkinAtomicPipeline and gives the kit's default, skinned and material-effects
// pipelines the engine's render callbacks; 0 when the kit cannot make the pipeline.
RwBool SpecularCreatePipelines();

// Puts every atomic of the clump on the specular skin pipeline (specskin_atomic_setup); called
// when fighters, sidekicks, weapons, held props and severed limbs are made.
RpClump* specskin_initialize_clump(RpClump* clump);
// Enables material effects on the atomic, sets its pipeline, gives every material the fighters'
// specular set-up and the atomic's sub-object a limb block (30 identity matrices, nothing
// severed) when it has none; without memory for the block the atomic draws every mesh with its
// own matrix.
RpAtomic* specskin_atomic_setup(RpAtomic* atomic);
// The fighters' shadow needs no pipeline of its own; callers make this call after making
// fighters and weapon reflections.
void SetupShadowPlayerPipeline(void* unused);

// The pipeline's lighting callback: at most four graphics-processor lights (the world's first two
// point lights, weighted by their distance, then two directional lights dimmed by the strongest
// point light's weight) and the specular texture matrix from the first material.
void GCSpecSkinLighting(RpAtomic* atomic, RxGCMeshRenderContext* context);
// The pipeline's render callback: depth offsets per material through the viewport's depth range
// (the range the atomic began with is restored), the meshes in the order SpecSkinOrderMeshes
// gives, limb matrices for meshes of severed limbs.
RpAtomic* RVSpecSkinRenderCallback(RpAtomic* atomic, RxGCMeshRenderContext* context);

// How the specular skin pipeline draws a mesh: at once, culled as its material says (both faces
// when double-sided, else back faces culled), or in one of the two passes of a draw-last mesh.
enum SpecSkinPass : u8 {
  SPECSKIN_AT_ONCE,
  SPECSKIN_INNER,  // front faces culled: the inner faces
  SPECSKIN_OUTER,  // back faces culled
};
// Meshes each deferred list holds (draw-last meshes, limb-bound meshes).
constexpr s32 SPECSKIN_LIST_SIZE = 64;
typedef void (*SpecSkinMeshVisit)(s32 mesh, SpecSkinPass pass, void* data);
// Calls visit for the meshes of header in drawing order. Meshes of hidden materials are never
// drawn. Meshes of draw-last materials (Rvmaterial id bit 30) come last, sorted by their key
// (bits 16 to 23; equal keys in mesh order): first every inner pass from the last to the first
// (skipping materials without one, specular flag 0x40), then every outer pass from the first to
// the last. Meshes of limb-bound materials (a material id that is not 0) come before them, in
// mesh order; all others at once in mesh order. A mesh that finds its list full draws at once (a
// draw-last mesh with both its passes).
void SpecSkinOrderMeshes(const RpMeshHeader* header, SpecSkinMeshVisit visit, void* data);
// Draws the atomic's meshes in that order.
void SpecSkinProcessMaterialList(RpAtomic* atomic, RxGCMeshRenderContext* context);
// Texture-environment set-ups of one mesh: without an alpha-pass texture (base texture lit,
// plus the highlight); with one, the first pass masks the highlight with the alpha map and the
// second (translucent) pass uses it as the surface's transparency.
void GCSpecSkinMaterialNoSpecmap(const RpMesh* mesh);
void GCSpecSkinMaterial(const RpMesh* mesh, s32 second_pass);

// The limb a material id binds a mesh to: (id with bit 10 cleared) / 10 - 1; -1 and below bind
// none.
inline s32 specskin_limb_of_material(u32 material_id) {
  return s32((material_id & 0xfffu & ~0x400u) / 10) - 1;
}

// Depth-offset state of the atomic being drawn (valid only while it draws). z_dist is the camera
// depth of the atomic's origin (at least the near plane), z_scale = near x far / (far - near)
// (this host's depth range runs 0 to 1, so the camera's depth scale is 1), base_z_buff = z_scale
// / z_dist. A material with z-bias b is drawn with the viewport's depth range moved by z_scale /
// (z_dist + b) - base_z_buff: as if b camera units nearer the camera.
extern f32 z_dist, z_near, z_scale, base_z_buff;
extern f32 oldZNear, oldZFar;  // the depth range the atomic began with
extern f32 lastZOffset;        // the offset applied now, 0 when none
extern f32 viewPort[6];        // left, top, width, height, near, far

// ---- Alpha-pass material plug-in -------------------------------------------------------------
constexpr u32 rwID_ALPHAPASSPLUGIN = 0xe3;

// The material plug-in's offset (-1 until it is registered); the record lies at the first
// 16-byte boundary from there.
extern s32 alphaPassPluginOffset;
extern s32 AlphaPassInstances;  // open engine instances

// Registers the engine plug-in (id 0xe3, counting instances), the material plug-in (23 bytes:
// two texture references, none at construction; a copy keeps the alpha-pass texture only) and
// its stream chunk; 1, or 0 when a registration fails. The world's device attach calls it.
RwBool RpMatGCAlphaPassAttach();
// The material's alpha map (green is read as alpha) and the alpha map of its dual pass; none
// while the plug-in is not attached. The plug-in neither references nor destroys them.
RwTexture* RpMaterialGetAlphaPassTexture(const RpMaterial* material);
RwTexture* RpMaterialSetAlphaPassTexture(RpMaterial* material, RwTexture* texture);
RwTexture* RpMaterialGetDualAlphaPassTexture(const RpMaterial* material);
RwTexture* RpMaterialSetDualAlphaPassTexture(RpMaterial* material, RwTexture* texture);

// Stream chunk: for the alpha-pass texture then the dual one, an i32 present flag (any non-zero
// value counts) and, when present, a texture chunk. A present entry that holds no whole texture
// chunk inside the body leaves that texture and the ones after it none; a texture chunk whose
// contents cannot be read fails the read. A texture missing from the current dictionary reads as
// none.
RwStream* AlphaPassStreamRead(RwStream* stream, s32 length, void* material, s32 offset, s32 size);
RwStream* AlphaPassStreamWrite(RwStream* stream, s32 length, const void* material, s32 offset,
                               s32 size);
s32 AlphaPassStreamGetSize(const void* material, s32 offset, s32 size);

// The alpha-pass stage: the stage after the object's colour stages (stage 2 for textured, prelit
// geometry lit by an ambient light, else stage 1) multiplies the alpha by the green channel of
// the alpha map on texture map 1, read with the base texture's coordinates. The clean-up removes
// it again.
void _rxGCTevAlphaPassSetup(const RxGCMeshRenderContext* context);
void _rxGCTevAlphaPassCleanup(const RxGCMeshRenderContext* context);
// Binds a mesh's base texture (map 0) and alpha map (with its stage) and chooses where depth is
// compared: after texturing when the base raster carries alpha or an alpha map is given, so that
// pixels the alpha test drops write no depth; before texturing otherwise.
void SetSingleTextureAlphaPassWithAlphaComp(const RwTexture* base, const RwTexture* alpha_map,
                                            const RxGCMeshRenderContext* context);
// The same for the material-effects pipes, except that a base raster without alpha and no alpha
// map leave the depth-compare location as it is.
void SetFirstTextureAlphaPassWithAlphaComp(const RwTexture* base, const RwTexture* alpha_map,
                                           const RxGCMeshRenderContext* context);
