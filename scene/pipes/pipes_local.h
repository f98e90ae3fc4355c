// pipes_local.h -- what the pipeline files share: texture-environment stages described as data,
// the object render set-up with its material colour functions and the start every engine mesh
// path makes, texture matrices, and the specular stages.
#pragma once

#include "platform/sdl/gx.h"
#include "renderkit/rpmatfx.h"
#include "scene/pipes/pipes.h"
#include "scene/plugins/rv_plugins.h"

// ---- Texture-environment stages ----------------------------------------------------------------
// One stage, every setting of it: the graphics layer compiles a program per distinct set-up, so a
// setting left from another pipeline's draw would make more of them. Every stage of these
// pipelines adds with no bias, scale 1 and clamping; the colour is d + (1 - c) a + c b of its four
// inputs, the alpha likewise.
struct TevStage {
  GXTexCoordID coord;
  u32 map;  // GXTexMapID, or GX_TEXMAP_NULL
  GXChannelID chan;
  GXTevColorArg colour[4];
  GXTevAlphaArg alpha[4];
  GXTevRegID out = GX_TEVPREV;
  GXTevSwapSel tex_swap = GX_TEV_SWAP0;          // the rasterised colour always takes swap table 0
  GXTevKColorSel konst_colour = GX_TEV_KCSEL_1;  // what a constant input reads
  GXTevKAlphaSel konst_alpha = GX_TEV_KASEL_1;
};
void tev_stage(s32 stage, const TevStage& s);
// Sends both results of a stage already set up to another register.
void tev_output(s32 stage, GXTevRegID out);

// Swap table 3 reads a texture's green channel as its alpha: the alpha maps' table.
constexpr GXTevSwapSel ALPHA_MAP_SWAP = GX_TEV_SWAP3;
void set_alpha_map_swap_table();

// A 2 x 4 texture matrix of a UV transform: the rows (right.x, up.x, at.x, pos.x) and (right.y,
// up.y, at.y, pos.y), the at column left out (zero) unless with_at.
void load_uv_matrix(const RwMatrix* m, u32 slot, bool with_at);

// The material's UV-transform matrix of its base texture (or of its second texture), or null.
inline const RwMatrix* uv_matrix(const RpMaterial* m, bool second = false) {
  RwMatrix *base = nullptr, *dual = nullptr;
  RpMatFXMaterialGetUVTransformMatrices(m, &base, &dual);
  return second ? dual : base;
}

// Colour bytes of a product of factors, truncated and kept within 0 to 255.
inline u8 colour_byte(f32 v) { return v <= 0.0f ? 0 : v >= 255.0f ? 255 : u8(v); }

// Whether the object set-up uses two colour stages: textured, prelit geometry with an ambient
// light.
bool object_uses_two_stages(u32 geometry_flags, s32 ambient_present);

// ---- Object render set-up ---------------------------------------------------------------------
// Loads one mesh's colour registers: the context's ambient colour, the material's colour and its
// ambient coefficient.
typedef void (*RVMaterialColorFunc)(const RwRGBAReal* ambient, const RwRGBA* colour, f32 k);
// Programs the lighting channels and the first texture-environment stages of one atomic from its
// geometry flags and lights; returns the material colour function its meshes load, or null.
RVMaterialColorFunc DPObjectRenderSetup(u32 flags, u32 light_mask, s32 ambient_present,
                                        s32 vertex_alpha);
void MatFunc1(const RwRGBAReal* ambient, const RwRGBA* colour, f32 k);
void MatFunc2(const RwRGBAReal* ambient, const RwRGBA* colour, f32 k);
void MatFunc3(const RwRGBAReal* ambient, const RwRGBA* colour, f32 k);
void MatFunc4(const RwRGBAReal* ambient, const RwRGBA* colour, f32 k);
void MatFunc5(const RwRGBAReal* ambient, const RwRGBA* colour, f32 k);
void MatFunc6(const RwRGBAReal* ambient, const RwRGBA* colour, f32 k);

// What an atomic's meshes set up once: the lighting channels, and the material whose channel
// colours were set last. Reset at the start of each atomic.
struct MeshStateCache {
  bool lighting = false;
  const RpMaterial* material = nullptr;
};
// The start every engine mesh path makes: the kit's channel set-ups (lighting once per atomic, the
// material's colours and blending when the material changes), then the object set-up and its
// material colour function. Returns whether the object set-up used two colour stages.
bool mesh_common_start(const RxGCMeshRenderContext* context, const RpMaterial* material,
                       MeshStateCache* cache);
// Sends the kit's blending again after a pipeline set the graphics processor's directly.
void restore_kit_blending();
// Draws a mesh with both faces when its material is double-sided, restoring the cull mode.
template <class Draw>
void with_material_culling(const SpecularMaterialData* d, Draw draw) {
  if (!d || !(d->flags & SPECULAR_DOUBLE_SIDED)) {
    draw();
    return;
  }
  u32 cull = rwCULLMODECULLBACK;
  RwRenderStateGet(rwRENDERSTATECULLMODE, &cull);
  RwRenderStateSet(rwRENDERSTATECULLMODE, rwRenderStateValue(rwCULLMODECULLNONE));
  draw();
  RwRenderStateSet(rwRENDERSTATECULLMODE, rwRenderStateValue(s32(cull)));
}
inline bool material_hidden(const SpecularMaterialData* d) {
  return d && (d->flags & SPECULAR_HIDDEN);
}

// ---- Specular stages ---------------------------------------------------------------------------
// Texture matrix 9 (slot 57): normals into the specular frame of the material's light and camera,
// addressing the Phong texture (s = 0.5 n.x - 0.5, t = 0.5 - 0.5 n.y).
constexpr u32 SPECULAR_TEXMTX = GX_TEXMTX9;
// Computes the specular matrix from the geometry's first material and loads texture matrix 9 for
// an atomic with world matrix ltm (null: the identity).
void load_specular_texture_matrix(const RpGeometry* geometry, const RwMatrix* ltm);
// The highlight's colour: specular colour x min(1, 2 x specular coefficient) x the colour of the
// material's specular light (black without one), alpha 255.
GXColor specular_highlight_colour(const RpMaterial* material);
// Binds the material's reflection texture, wrapping in U and V, to map; the map the highlight
// stage reads, or GX_TEXMAP_NULL without a texture.
u32 bind_reflection_texture(const RpMaterial* material, u32 map);

// The default and material-effects pipes' texture matrix 9, for atomics whose geometry has a
// specular material.
void SetupAtomicSpecularity(const RpAtomic* atomic);
// Adds the highlight stage after the colour and alpha-pass stages, and removes it again.
void ProcessSpecularity(const RpMaterial* material, bool base, bool alpha_map, bool two_stages);
void CleanupSpecularity(const RpMaterial* material, bool base, bool alpha_map);
