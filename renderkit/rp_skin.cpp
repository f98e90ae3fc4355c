// rp_skin.cpp -- skins in the console's native layout: the record free list, the geometry and
// atomic plug-ins, and the native skin body of the skin's stream chunk.

#include "renderkit/rpskin.h"
#include "renderkit/rw_local.h"

namespace {
// Pool of RpSkin records, created when the engine opens and destroyed when it closes. A null
// pointer is how the rest of the code tells that no record can be allocated. The arrays of a skin
// are not in the pool but in a separate block per skin.
RwFreeList* skin_free_list = nullptr;

s32 geometry_offset() { return RpGeometryGetPluginOffset(rwID_SKINPLUGIN); }
s32 atomic_offset() { return RpAtomicGetPluginOffset(rwID_SKINPLUGIN); }

// Gives access to the pointer inside the geometry's plug-in memory. The offset must be checked
// first, since it is negative until the plug-in is registered.
RpSkin*& geometry_skin(const RpGeometry* g) {
  return *reinterpret_cast<RpSkin**>(reinterpret_cast<u8*>(const_cast<RpGeometry*>(g)) +
                                     geometry_offset());
}
RpHAnimHierarchy*& atomic_hierarchy(const RpAtomic* a) {
  return *reinterpret_cast<RpHAnimHierarchy**>(reinterpret_cast<u8*>(const_cast<RpAtomic*>(a)) +
                                               atomic_offset());
}

void* engine_open(void* object, s32, s32) {
  skin_free_list = RwFreeListCreate(sizeof(RpSkin), 32, 16);
  // Returning null reports the failure to the engine, because no skin could be created without the
  // pool.
  return skin_free_list ? object : nullptr;
}
void* engine_close(void* object, s32, s32) {
  if (skin_free_list) RwFreeListDestroy(skin_free_list);
  skin_free_list = nullptr;
  return object;
}

void* pointer_ctor(void* object, s32 offset, s32) {
  *reinterpret_cast<void**>(static_cast<u8*>(object) + offset) = nullptr;
  return object;
}
// The geometry owns its skin, so destroying the geometry destroys the skin and its arrays too.
void* geometry_dtor(void* object, s32 offset, s32) {
  auto*& skin = *reinterpret_cast<RpSkin**>(static_cast<u8*>(object) + offset);
  if (skin) RpSkinDestroy(skin);
  skin = nullptr;
  return object;
}
// Both atomics then refer to the same hierarchy. That needs no reference count here, because the
// atomic plug-in has no destructor and never frees the hierarchy.
void* atomic_copy(void* dst, const void* src, s32 offset, s32) {
  *reinterpret_cast<void**>(static_cast<u8*>(dst) + offset) =
      *reinterpret_cast<void* const*>(static_cast<const u8*>(src) + offset);
  return dst;
}

RwStream* geometry_read(RwStream* s, s32 length, void* object, s32, s32) {
  auto* g = static_cast<RpGeometry*>(object);
  // The native body does not store a vertex count, so the geometry's numVertices must already be
  // set when this chunk is read. It decides how many index and weight bytes are expected.
  RpSkin* skin = _rpSkinNativeBodyRead(s, u32(length), u32(g->numVertices));
  if (!skin) return nullptr;
  // Hands the skin over to the geometry and destroys one it had before. This happens after a
  // successful read, so a bad chunk leaves the earlier skin in place.
  RpSkinGeometrySetSkin(g, skin);
  return s;
}
RwStream* geometry_write(RwStream* s, s32, const void* object, s32, s32) {
  return _rpSkinNativeBodyWrite(s, RpSkinGeometryGetSkin(static_cast<const RpGeometry*>(object)));
}
s32 geometry_size(const void* object, s32, s32) {
  const RpSkin* skin = RpSkinGeometryGetSkin(static_cast<const RpGeometry*>(object));
  return skin ? _rpSkinNativeBodySize(skin) : 0;
}

// Rounds up to a multiple of 4: 15 becomes 16, and 16 stays 16.
u32 align4(u32 n) { return (n + 3) & ~3u; }
}  // namespace

// The geometry gets no copy callback, since two geometries holding the same pointer would both
// destroy the skin. The engine plug-in asks for no memory of its own and serves to open and close
// the record pool.
RwBool RpSkinPluginAttach() {
  return RwEngineRegisterPlugin(0, rwID_SKINPLUGIN, engine_open, engine_close) >= 0 &&
         RpGeometryRegisterPlugin(sizeof(RpSkin*), rwID_SKINPLUGIN, pointer_ctor, geometry_dtor,
                                  nullptr) >= 0 &&
         RpGeometryRegisterPluginStream(rwID_SKINPLUGIN, geometry_read, geometry_write,
                                        geometry_size) >= 0 &&
         RpAtomicRegisterPlugin(sizeof(RpHAnimHierarchy*), rwID_SKINPLUGIN, pointer_ctor, nullptr,
                                atomic_copy) >= 0;
}

RpSkin* _rpSkinRecordAlloc() {
  if (!skin_free_list) {
    _rwErrorSetf(rwE_NOTINIT, "skin: the skin plug-in is not attached and open");
    return nullptr;
  }
  auto* skin = static_cast<RpSkin*>(RwFreeListAlloc(skin_free_list));
  // Records are reused, so old contents must be wiped. Callers rely on the null pointers, for
  // example on vertexBoneIndices staying null when a skin has one weight per vertex.
  if (skin) std::memset(skin, 0, sizeof(RpSkin));
  return skin;
}

namespace {
// Allocates the arrays of a cleared skin record in one block: matrices first (16-byte
// aligned), then indices, weights and the used-bone list.
bool skin_alloc_arrays(RpSkin* skin) {
  // With a single weight per vertex no index or weight arrays are kept, and both pointers stay
  // null.
  const u32 perVertex = skin->maxNumWeights > 1 ? skin->maxNumWeights * skin->numVertices : 0;
  // For 10 bones, 10 used bones, 5 vertices and 3 weights, perVertex is 15 and the block takes 640
  // + 2 * 16 + 12 = 684 bytes. Indices then start at 640, weights at 656 and the used-bone list at
  // 672. The counts must have passed skin_counts_ok, which keeps this sum far below the 32-bit
  // limit.
  const u32 bytes = 64 * skin->numBones + 2 * align4(perVertex) + align4(skin->numUsedBones);
  u8* block = static_cast<u8*>(RwMalloc(bytes ? bytes : 16));
  if (!block) return false;
  // The arrays are parts of this one block, so it is the pointer to free and the others must never
  // be freed on their own.
  skin->dataBlock = block;
  skin->skinToBoneMatrices = reinterpret_cast<RwMatrix*>(block);
  u8* p = block + 64 * skin->numBones;
  if (perVertex) {
    skin->vertexBoneIndices = p;
    skin->vertexBoneWeights = p + align4(perVertex);
    p += 2 * align4(perVertex);
  }
  skin->usedBones = p;
  return true;
}

// Bones are limited to 255 because bone numbers are bytes and the stream packs each count into 8
// bits. Zero used bones and zero vertices are accepted.
bool skin_counts_ok(u32 numBones, u32 numUsedBones, u32 maxWeights, u32 numVertices) {
  if (numBones < 1 || numBones > 255 || numUsedBones > 255 || maxWeights < 1 || maxWeights > 4 ||
      numVertices > 65535) {
    _rwErrorSetf(rwE_BADCHUNK,
                 "skin: %u bones, %u used bones, %u weights per vertex, %u vertices (1 to 255 "
                 "bones, 1 to 4 weights)",
                 numBones, numUsedBones, maxWeights, numVertices);
    return false;
  }
  return true;
}

// Checks that the bone numbers stay inside the matrix array. It must run after the arrays are
// filled. Entries whose weight is 0 are checked as well.
bool skin_indices_ok(const RpSkin* skin) {
  for (u32 i = 0; i < skin->numUsedBones; ++i)
    if (skin->usedBones.get()[i] >= skin->numBones) {
      _rwErrorSetf(rwE_BADCHUNK, "skin: used bone %u is bone %u of %u", i, skin->usedBones.get()[i],
                   skin->numBones);
      return false;
    }
  const u32 n = skin->maxNumWeights * skin->numVertices;
  for (u32 i = 0; skin->vertexBoneIndices && i < n; ++i)
    if (skin->vertexBoneIndices.get()[i] >= skin->numBones) {
      // Turns the flat array position back into a vertex number: with 4 weights per vertex, entry
      // 10 belongs to vertex 2.
      _rwErrorSetf(rwE_BADCHUNK, "skin: vertex %u names bone %u of %u", i / skin->maxNumWeights,
                   skin->vertexBoneIndices.get()[i], skin->numBones);
      return false;
    }
  return true;
}
}  // namespace

// Copies all its inputs, so the caller may free them afterwards. With more than one weight per
// vertex, indices and weights must each hold maxNumWeights * numVertices bytes; with one weight
// they are ignored. Null matrices give every bone the identity.
RpSkin* RpSkinCreate(u32 numVertices, u32 numBones, u32 numUsedBones, const u8* usedBones,
                     u32 maxNumWeights, const u8* indices, const u8* weights,
                     const RwMatrix* matrices) {
  if (!skin_counts_ok(numBones, numUsedBones, maxNumWeights, numVertices)) return nullptr;
  RpSkin* skin = _rpSkinRecordAlloc();
  if (!skin) return nullptr;
  skin->numBones = numBones;
  skin->numUsedBones = numUsedBones;
  skin->maxNumWeights = maxNumWeights;
  skin->numVertices = numVertices;
  if (!skin_alloc_arrays(skin)) {
    // No array block exists yet, so returning the record to the pool is enough. From here on a
    // failure goes through RpSkinDestroy, which releases both.
    RwFreeListFree(skin_free_list, skin);
    return nullptr;
  }
  if (numUsedBones) std::memcpy(skin->usedBones.get(), usedBones, numUsedBones);
  if (skin->vertexBoneIndices) {
    std::memcpy(skin->vertexBoneIndices.get(), indices, maxNumWeights * numVertices);
    std::memcpy(skin->vertexBoneWeights.get(), weights, maxNumWeights * numVertices);
  }
  for (u32 b = 0; b < numBones; ++b)
    if (matrices)
      skin->skinToBoneMatrices.get()[b] = matrices[b];
    else
      RwMatrixSetIdentity(&skin->skinToBoneMatrices.get()[b]);
  if (!skin_indices_ok(skin)) {
    RpSkinDestroy(skin);
    return nullptr;
  }
  return skin;
}

RwBool RpSkinDestroy(RpSkin* skin) {
  if (!skin) return FALSE;
  RwFree(skin->dataBlock.get());
  if (skin_free_list) RwFreeListFree(skin_free_list, skin);
  return TRUE;
}

// Passes ownership of the skin to the geometry. Passing null removes and destroys the present
// skin. The same skin must not be set on two geometries, because each would destroy it.
RpGeometry* RpSkinGeometrySetSkin(RpGeometry* g, RpSkin* skin) {
  if (geometry_offset() < 0) {
    _rwErrorSetf(rwE_NOTINIT, "skin: the skin plug-in is not attached");
    return nullptr;
  }
  RpSkin*& slot = geometry_skin(g);
  // Setting the skin that is already there must not destroy it, since the slot would be left
  // pointing at a freed record.
  if (slot && slot != skin) RpSkinDestroy(slot);
  slot = skin;
  return g;
}

RpSkin* RpSkinGeometryGetSkin(const RpGeometry* g) {
  return geometry_offset() >= 0 ? geometry_skin(g) : nullptr;
}
u32 RpSkinGetNumBones(const RpSkin* skin) { return skin->numBones; }
const RwMatrix* RpSkinGetSkinToBoneMatrices(const RpSkin* skin) {
  return skin->skinToBoneMatrices.get();
}
// Null for a skin with one weight per vertex, so callers must test it; the same goes for the
// weights.
const u8* RpSkinGetVertexBoneIndices(const RpSkin* skin) { return skin->vertexBoneIndices.get(); }
const u8* RpSkinGetVertexBoneWeights(const RpSkin* skin) { return skin->vertexBoneWeights.get(); }

RpAtomic* RpSkinAtomicSetHAnimHierarchy(RpAtomic* a, RpHAnimHierarchy* h) {
  if (atomic_offset() < 0) {
    _rwErrorSetf(rwE_NOTINIT, "skin: the skin plug-in is not attached");
    return nullptr;
  }
  // Stored as a borrowed pointer: whoever created the hierarchy must keep it alive while the
  // atomic refers to it.
  atomic_hierarchy(a) = h;
  return a;
}
RpHAnimHierarchy* RpSkinAtomicGetHAnimHierarchy(const RpAtomic* a) {
  return atomic_offset() >= 0 ? atomic_hierarchy(a) : nullptr;
}

// ---- Native skin body ---------------------------------------------------------------------------
s32 _rpSkinNativeBodySize(const RpSkin* skin) {
  const u32 perVertex = skin->maxNumWeights > 1 ? skin->maxNumWeights * skin->numVertices : 0;
  // The stream has no padding, unlike the block in memory. The skin of 10 bones, 10 used bones, 5
  // vertices and 3 weights takes 8 + 10 + 30 + 640 = 688 bytes.
  return s32(8 + skin->numUsedBones + 2 * perVertex + 64 * skin->numBones);
}

RwStream* _rpSkinNativeBodyWrite(RwStream* s, const RpSkin* skin) {
  // One byte per count: 10 bones, 10 used bones and 3 weights pack to 0x030A0A. The limits in
  // skin_counts_ok keep a count from spilling into its neighbour.
  const u32 counts = skin->numBones | (skin->numUsedBones << 8) | (skin->maxNumWeights << 16);
  const u32 perVertex = skin->maxNumWeights > 1 ? skin->maxNumWeights * skin->numVertices : 0;
  if (!rw_write_s32(s, rwCONSOLEPLATFORM) || !rw_write_u32(s, counts) ||
      (skin->numUsedBones && !RwStreamWrite(s, skin->usedBones.get(), skin->numUsedBones)))
    return nullptr;
  if (perVertex && (!RwStreamWrite(s, skin->vertexBoneIndices.get(), perVertex) ||
                    !RwStreamWrite(s, skin->vertexBoneWeights.get(), perVertex)))
    return nullptr;
  for (u32 b = 0; b < skin->numBones; ++b)
    if (!RwStreamWriteMatrix(s, &skin->skinToBoneMatrices.get()[b])) return nullptr;
  return s;
}

// Reads the fields in the order _rpSkinNativeBodyWrite puts them out. The header and the length
// are checked before any memory is taken, and the bone numbers once everything has been read.
RpSkin* _rpSkinNativeBodyRead(RwStream* s, u32 length, u32 numVertices) {
  if (length < 8) {
    rw_error_chunk("native skin", 8, length);
    return nullptr;
  }
  s32 platform = 0;
  u32 counts = 0;
  if (!rw_read_s32(s, &platform) || !rw_read_u32(s, &counts)) return nullptr;
  if (platform != rwCONSOLEPLATFORM) {
    _rwErrorSetf(rwE_BADCHUNK, "native skin: platform %d is not %d", platform, rwCONSOLEPLATFORM);
    return nullptr;
  }
  const u32 numBones = counts & 0xFF, numUsed = (counts >> 8) & 0xFF, w = (counts >> 16) & 0xFF;
  if (!skin_counts_ok(numBones, numUsed, w, numVertices)) return nullptr;
  const u32 perVertex = w > 1 ? w * numVertices : 0;
  // Computed from the checked counts and compared with the chunk length, so a chunk that is too
  // short is refused before allocation.
  const u64 need = 8 + u64(numUsed) + 2 * u64(perVertex) + 64 * u64(numBones);
  if (need > length) {
    rw_error_chunk("native skin", u32(need), length);
    return nullptr;
  }
  RpSkin* skin = _rpSkinRecordAlloc();
  if (!skin) return nullptr;
  skin->numBones = numBones;
  skin->numUsedBones = numUsed;
  skin->maxNumWeights = w;
  skin->numVertices = numVertices;
  if (!skin_alloc_arrays(skin)) {
    RwFreeListFree(skin_free_list, skin);
    return nullptr;
  }
  // After the first failed read, ok stays false and the remaining steps are skipped, which leaves
  // a single place to clean up.
  bool ok = (numUsed == 0 || rw_read_exact(s, skin->usedBones.get(), numUsed, "skin used bones"));
  if (ok && perVertex)
    ok = rw_read_exact(s, skin->vertexBoneIndices.get(), perVertex, "skin bone indices") &&
         rw_read_exact(s, skin->vertexBoneWeights.get(), perVertex, "skin weights");
  for (u32 b = 0; ok && b < numBones; ++b)
    ok = RwStreamReadMatrix(s, &skin->skinToBoneMatrices.get()[b]) != nullptr;
  if (!ok || !skin_indices_ok(skin)) {
    RpSkinDestroy(skin);
    return nullptr;
  }
  return skin;
}
