// rpmatfx.h -- the renderer kit's material effects: bump, environment, dual-texture and UV
// transform parameters of materials, and the switch that enables them on an atomic.
#pragma once

#include "renderkit/rpworld.h"

enum RpMatFXMaterialFlags : s32 {
  rpMATFXEFFECTNULL = 0,
  rpMATFXEFFECTBUMPMAP = 1,
  rpMATFXEFFECTENVMAP = 2,
  rpMATFXEFFECTBUMPENVMAP = 3,
  rpMATFXEFFECTDUAL = 4,
  rpMATFXEFFECTUVTRANSFORM = 5,
  rpMATFXEFFECTDUALUVTRANSFORM = 6,
};

struct RpMatFXBumpMapData {
  RwFrame* frame;
  RwTexture* bumpedTexture;
  RwTexture* texture;  // the bump texture
  f32 coef;
  f32 invBumpWidth;  // the bump width factor
};
struct RpMatFXEnvMapData {
  RwFrame* frame;
  RwTexture* texture;
  f32 coef;
  s32 useFrameBufferAlpha;
};
struct RpMatFXDualData {
  RwTexture* texture;
  s32 srcBlendMode;  // the renderer's blend numbers (1 zero, 2 one, 5 source alpha, ...)
  s32 dstBlendMode;
};
struct RpMatFXUVTransformData {
  RwMatrix* baseTransform;  // caller's matrices (not owned), or null
  RwMatrix* dualTransform;
};
// One effect slot: its kind and its parameters.
enum : s32 {
  rpMATFXSLOTNULL = 0,
  rpMATFXSLOTBUMP = 1,
  rpMATFXSLOTENV = 2,
  rpMATFXSLOTDUAL = 3,
  rpMATFXSLOTUV = 4,
};
struct RpMatFXEffectSlot {
  s32 kind;
  union {
    RpMatFXBumpMapData bump;
    RpMatFXEnvMapData env;
    RpMatFXDualData dual;
    RpMatFXUVTransformData uv;
  } data;
};
// The material's effect data: type 3 bump then environment; type 6 UV transform then dual.
struct RpMatFXMaterialData {
  RpMatFXEffectSlot slot[2];
  RpMatFXMaterialFlags effects;
};

// Registers the material and atomic plug-ins with their stream chunks.
RwBool RpMatFXPluginAttach();

// Sets the material's effect type, making (or, for the null effect, freeing) its data; the
// slots start empty. Null when out of memory.
RpMaterial* RpMatFXMaterialSetEffects(RpMaterial* material, RpMatFXMaterialFlags effects);
RpMatFXMaterialFlags RpMatFXMaterialGetEffects(const RpMaterial* material);
// The material's effect data (null without effects), for code that writes texture pointers
// directly.
RpMatFXMaterialData* RpMatFXMaterialGetData(const RpMaterial* material);

// Setters for the slot of the effect's kind; null when the material's effect has no such slot.
// Textures get one more reference, the previous ones lose one.
RpMaterial* RpMatFXMaterialSetupBumpMap(RpMaterial* material, RwTexture* texture, RwFrame* frame,
                                        f32 coef);
RpMaterial* RpMatFXMaterialSetBumpMapBumpedTexture(RpMaterial* material, RwTexture* texture);
RpMaterial* RpMatFXMaterialSetupEnvMap(RpMaterial* material, RwTexture* texture, RwFrame* frame,
                                       RwBool useFrameBufferAlpha, f32 coef);
RpMaterial* RpMatFXMaterialSetupDualTexture(RpMaterial* material, RwTexture* texture,
                                            s32 srcBlendMode, s32 dstBlendMode);
RpMaterial* RpMatFXMaterialSetUVTransformMatrices(RpMaterial* material, RwMatrix* baseTransform,
                                                  RwMatrix* dualTransform);
RwTexture* RpMatFXMaterialGetBumpMapTexture(const RpMaterial* material);
RwTexture* RpMatFXMaterialGetBumpMapBumpedTexture(const RpMaterial* material);
f32 RpMatFXMaterialGetBumpMapCoefficient(const RpMaterial* material);
RwTexture* RpMatFXMaterialGetEnvMapTexture(const RpMaterial* material);
f32 RpMatFXMaterialGetEnvMapCoefficient(const RpMaterial* material);
RwTexture* RpMatFXMaterialGetDualTexture(const RpMaterial* material);
const RpMaterial* RpMatFXMaterialGetDualBlendModes(const RpMaterial* material, s32* src, s32* dst);
const RpMaterial* RpMatFXMaterialGetUVTransformMatrices(const RpMaterial* material, RwMatrix** base,
                                                        RwMatrix** dual);

RpAtomic* RpMatFXAtomicEnableEffects(RpAtomic* atomic);
RwBool RpMatFXAtomicQueryEffects(const RpAtomic* atomic);
