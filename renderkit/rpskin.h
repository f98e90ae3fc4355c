// rpskin.h -- the renderer kit's skin: bone counts, used bones, per-vertex bone indices and
// weights, inverse bind matrices, in the console's native layout; carried by geometry, with the
// animation hierarchy that poses it carried by atomics.
#pragma once

#include "renderkit/rpworld.h"
#include "renderkit/rphanim.h"

// The 76-byte console skin record.
struct RpSkin {
  u32 numBones;
  u32 numUsedBones;
  addr32<u8> usedBones;                 // numUsedBones bone indices
  addr32<RwMatrix> skinToBoneMatrices;  // numBones inverse bind matrices, 16-byte aligned
  u32 maxNumWeights;                    // weights per vertex
  addr32<u8> vertexBoneIndices;         // maxNumWeights per vertex (null for one weight)
  addr32<u8> vertexBoneWeights;         // maxNumWeights per vertex, 255 = 1 (null for one weight)
  addr32<void> dataBlock;               // the one block that holds the arrays above
  u32 numVertices;
  u32 platformData[10];  // the skinned pipelines' own words; 0 from the kit
};
static_assert(sizeof(RpSkin) == 76);

// Registers the geometry (skin) and atomic (hierarchy) plug-ins and the skin record free list.
RwBool RpSkinPluginAttach();

// A skin with its arrays in one block: indices and weights are copied when maxNumWeights > 1.
// Null (error set) for bad counts (bones 1 to 255, used bones up to 255, weights 1 to 4).
RpSkin* RpSkinCreate(u32 numVertices, u32 numBones, u32 numUsedBones, const u8* usedBones,
                     u32 maxNumWeights, const u8* indices, const u8* weights,
                     const RwMatrix* skinToBoneMatrices);
RwBool RpSkinDestroy(RpSkin* skin);
// A cleared record from the skin free list (arrays none); null when out of memory.
RpSkin* _rpSkinRecordAlloc();

// The geometry owns the skin it is given (the previous one is destroyed).
RpGeometry* RpSkinGeometrySetSkin(RpGeometry* geometry, RpSkin* skin);
RpSkin* RpSkinGeometryGetSkin(const RpGeometry* geometry);
u32 RpSkinGetNumBones(const RpSkin* skin);
const RwMatrix* RpSkinGetSkinToBoneMatrices(const RpSkin* skin);
const u8* RpSkinGetVertexBoneIndices(const RpSkin* skin);
const u8* RpSkinGetVertexBoneWeights(const RpSkin* skin);

RpAtomic* RpSkinAtomicSetHAnimHierarchy(RpAtomic* atomic, RpHAnimHierarchy* hierarchy);
RpHAnimHierarchy* RpSkinAtomicGetHAnimHierarchy(const RpAtomic* atomic);

// Reads the native skin struct body (platform, counts, used bones, indices, weights, matrices)
// of length bytes for a geometry of numVertices vertices; null (error set) when refused.
RpSkin* _rpSkinNativeBodyRead(RwStream* stream, u32 length, u32 numVertices);
RwStream* _rpSkinNativeBodyWrite(RwStream* stream, const RpSkin* skin);
s32 _rpSkinNativeBodySize(const RpSkin* skin);
