// rp_geometry.cpp -- materials, material lists, geometry with morph targets and meshes, and
// their stream chunks.

#include <cmath>

#include "renderkit/rpworld.h"
#include "renderkit/rw_local.h"
#include "renderkit/rwdraw.h"

// Materials are allocated, initialised, copied, streamed and freed through this registry, so
// plugin data follows the material through its whole life. geometryTKList does the same for
// geometry, apart from copying.
RwPluginRegistry materialTKList = {sizeof(RpMaterial), sizeof(RpMaterial), 0, nullptr, nullptr,
                                   "material"};
RwPluginRegistry geometryTKList = {sizeof(RpGeometry), sizeof(RpGeometry), 0, nullptr, nullptr,
                                   "geometry"};

bool rw_texture_stream_read(RwStream* s, RwTexture** out);

// ---- Materials -------------------------------------------------------------------------------
RpMaterial* RpMaterialCreate() {
  auto* m = static_cast<RpMaterial*>(rw_object_alloc(&materialTKList));
  if (!m) return nullptr;
  m->color = {255, 255, 255, 255};
  m->surfaceProps = {1.0f, 1.0f, 1.0f};
  m->refCount = 1;
  if (!_rwPluginRegistryInitObject(&materialTKList, m)) {
    // The object is freed directly rather than through RpMaterialDestroy, which would run the
    // plugin destructors on data whose setup did not succeed.
    rw_object_free(&materialTKList, m);
    return nullptr;
  }
  return m;
}

// Drops one reference and tears the material down only when the last one goes. TRUE therefore
// means the reference was released, not that the memory is gone; FALSE is returned only for null.
RwBool RpMaterialDestroy(RpMaterial* m) {
  if (!m) return FALSE;
  if (--m->refCount > 0) return TRUE;
  // Plugin destructors run first, while the texture and the other fields are still in place for
  // them to look at.
  _rwPluginRegistryDeInitObject(&materialTKList, m);
  if (m->texture) RwTextureDestroy(m->texture);
  rw_object_free(&materialTKList, m);
  return TRUE;
}

RpMaterial* RpMaterialAddRef(RpMaterial* m) {
  m->refCount++;
  return m;
}

// The clone starts with its own single reference and shares the source's texture by adding a
// reference to it. Plugin data is copied last, so the copy callbacks see a material whose plain
// fields are already set.
RpMaterial* RpMaterialClone(RpMaterial* src) {
  RpMaterial* m = RpMaterialCreate();
  if (!m) return nullptr;
  m->color = src->color;
  m->surfaceProps = src->surfaceProps;
  m->pipeline = src->pipeline;
  RpMaterialSetTexture(m, src->texture);
  if (!_rwPluginRegistryCopyObject(&materialTKList, m, src)) {
    RpMaterialDestroy(m);
    return nullptr;
  }
  return m;
}

RpMaterial* RpMaterialSetTexture(RpMaterial* m, RwTexture* t) {
  // The new texture is referenced before the old one is released. If both are the same texture and
  // this material holds its last reference, the other order would destroy it before it could be
  // stored again. Passing null just clears the texture.
  if (t) RwTextureAddRef(t);
  if (m->texture) RwTextureDestroy(m->texture);
  m->texture = t;
  return m;
}
RwTexture* RpMaterialGetTexture(const RpMaterial* m) { return m->texture; }
RpMaterial* RpMaterialSetColor(RpMaterial* m, const RwRGBA* c) {
  m->color = *c;
  return m;
}
const RwRGBA* RpMaterialGetColor(const RpMaterial* m) { return &m->color; }
RpMaterial* RpMaterialSetSurfaceProperties(RpMaterial* m, const RwSurfaceProperties* sp) {
  m->surfaceProps = *sp;
  return m;
}

s32 RpMaterialRegisterPlugin(s32 size, u32 id, RwPluginObjectConstructor c,
                             RwPluginObjectDestructor d, RwPluginObjectCopy cp) {
  return _rwPluginRegistryAddPlugin(&materialTKList, size, id, c, d, cp);
}
s32 RpMaterialRegisterPluginStream(u32 id, RwPluginDataChunkReadCallBack r,
                                   RwPluginDataChunkWriteCallBack w,
                                   RwPluginDataChunkGetSizeCallBack g) {
  return _rwPluginRegistryAddPluginStream(&materialTKList, id, r, w, g);
}
s32 RpMaterialGetPluginOffset(u32 id) {
  return _rwPluginRegistryGetPluginOffset(&materialTKList, id);
}

namespace {
// Seven 4-byte words: the colour is word 1, the texture flag word 3, and the three surface
// properties words 4 to 6.
constexpr u32 MATERIAL_STRUCT_SIZE = 28;
}

// Expects the stream to stand just behind the material's chunk header. The end of the chunk is
// noted before anything is read, so that the final close can be checked against it.
RpMaterial* RpMaterialStreamRead(RwStream* s) {
  const s32 end = _rwStreamChunkEnd(s);
  u32 length = 0;
  if (!_rwStreamFindStruct(s, &length, MATERIAL_STRUCT_SIZE, "material")) return nullptr;
  s32 w[7];
  // A struct longer than the seven known words is accepted and its tail skipped, which leaves the
  // stream at the chunk that follows.
  if (!RwStreamReadInt32(s, w, MATERIAL_STRUCT_SIZE) ||
      !RwStreamSkip(s, length - MATERIAL_STRUCT_SIZE))
    return nullptr;
  RpMaterial* m = RpMaterialCreate();
  if (!m) return nullptr;
  // Red sits in the top byte and alpha in the lowest: 0xFF8000FF gives red 255, green 128, blue 0,
  // alpha 255.
  const u32 c = u32(w[1]);
  m->color = {u8(c >> 24), u8(c >> 16), u8(c >> 8), u8(c)};
  // These words were read as integers but hold float bit patterns, so the bits are copied. A cast
  // would convert the integer's value instead.
  std::memcpy(&m->surfaceProps.ambient, &w[4], 4);
  std::memcpy(&m->surfaceProps.specular, &w[5], 4);
  std::memcpy(&m->surfaceProps.diffuse, &w[6], 4);
  // A nonzero flag promises a texture chunk right after the struct, so a missing or unreadable one
  // fails the whole material.
  if (w[3]) {
    u32 tl = 0;
    RwTexture* t = nullptr;
    if (!RwStreamFindChunk(s, rwID_TEXTURE, &tl, nullptr) || !rw_texture_stream_read(s, &t)) {
      RpMaterialDestroy(m);
      return nullptr;
    }
    m->texture = t;  // the reader's reference becomes the material's
  }
  if (!_rwPluginRegistryReadDataChunks(&materialTKList, s, m) ||
      !_rwStreamCloseChunk(s, end, "material")) {
    RpMaterialDestroy(m);
    return nullptr;
  }
  return m;
}

// Counts the material's own 12-byte header as well as the struct's. Without texture or plugin data
// that makes 12 + 12 + 28 = 52, and the writer stores 52 - 12 = 40 as the chunk length.
s32 RpMaterialStreamGetSize(const RpMaterial* m) {
  s32 size = 12 + 12 + s32(MATERIAL_STRUCT_SIZE) + _rwPluginRegistryGetSize(&materialTKList, m);
  if (m->texture) size += RwTextureStreamGetSize(m->texture);
  return size;
}

// Emits the parts in the order RpMaterialStreamRead takes them: struct, optional texture, plugin
// data. A null return can leave a partly written chunk in the stream.
const RpMaterial* RpMaterialStreamWrite(const RpMaterial* m, RwStream* s) {
  const RwRGBA& c = m->color;
  s32 w[7] = {0, s32((u32(c.red) << 24) | (u32(c.green) << 16) | (u32(c.blue) << 8) | c.alpha),
              0, m->texture ? 1 : 0,
              0, 0,
              0};
  std::memcpy(&w[4], &m->surfaceProps.ambient, 4);
  std::memcpy(&w[5], &m->surfaceProps.specular, 4);
  std::memcpy(&w[6], &m->surfaceProps.diffuse, 4);
  if (!RwStreamWriteChunkHeader(s, rwID_MATERIAL, RpMaterialStreamGetSize(m) - 12) ||
      !RwStreamWriteChunkHeader(s, rwID_STRUCT, MATERIAL_STRUCT_SIZE) ||
      !RwStreamWriteInt32(s, w, MATERIAL_STRUCT_SIZE))
    return nullptr;
  if (m->texture && !RwTextureStreamWrite(m->texture, s)) return nullptr;
  return _rwPluginRegistryWriteDataChunks(&materialTKList, s, m) ? m : nullptr;
}

// ---- Material lists ---------------------------------------------------------------------------
RpMaterialList* _rpMaterialListInitialize(RpMaterialList* l) {
  l->materials = nullptr;
  l->numMaterials = 0;
  l->space = 0;
  return l;
}

// Releases one reference per entry, so a material listed twice is released twice, matching the
// reference taken by each append. The list ends up empty and can be filled again.
RpMaterialList* _rpMaterialListDeinitialize(RpMaterialList* l) {
  for (s32 i = 0; i < l->numMaterials; ++i) RpMaterialDestroy(l->materials[i]);
  RwFree(l->materials);
  return _rpMaterialListInitialize(l);
}

// Returns the new entry's index, or -1 when memory runs out, in which case the list is unchanged.
// The list takes a reference of its own; the caller keeps the one it had.
s32 _rpMaterialListAppendMaterial(RpMaterialList* l, RpMaterial* m) {
  if (l->numMaterials == l->space) {
    // Capacity goes 4, 8, 16 and so on, so a run of appends seldom has to reallocate.
    s32 space = l->space ? l->space * 2 : 4;
    auto* p = static_cast<RpMaterial**>(RwRealloc(l->materials, u32(space) * sizeof(RpMaterial*)));
    if (!p) return -1;
    l->materials = p;
    l->space = space;
  }
  l->materials[l->numMaterials] = RpMaterialAddRef(m);
  return l->numMaterials++;
}

// Returns the first match. The size and write functions depend on that: an entry whose first match
// is its own index is the one stored in full, and later ones are repeats.
s32 _rpMaterialListFindMaterialIndex(const RpMaterialList* l, const RpMaterial* m) {
  for (s32 i = 0; i < l->numMaterials; ++i)
    if (l->materials[i] == m) return i;
  return -1;
}

RpMaterial* _rpMaterialListGetMaterial(const RpMaterialList* l, s32 i) {
  return i >= 0 && i < l->numMaterials ? l->materials[i] : nullptr;
}

// The struct holds a count and one index per entry. A negative index means a material chunk
// follows for that entry; any other value repeats an earlier entry. Indices -1, -1, 0 thus read
// two materials and make the third entry share the first.
RpMaterialList* _rpMaterialListStreamRead(RwStream* s, RpMaterialList* l) {
  _rpMaterialListInitialize(l);
  const s32 end = _rwStreamChunkEnd(s);
  u32 length = 0;
  if (!_rwStreamFindStruct(s, &length, 4, "material list")) return nullptr;
  s32 count = 0;
  if (!rw_read_s32(s, &count)) return nullptr;
  // The sum is done in 64 bits so a huge count cannot wrap round and pass. Three materials need 3
  // * 4 + 4 = 16 bytes.
  if (count < 0 || u64(count) * 4 + 4 > length) {
    _rwErrorSetf(rwE_BADCHUNK, "material list: %d materials do not fit its %u-byte struct", count,
                 length);
    return nullptr;
  }
  s32* indices = count ? static_cast<s32*>(RwMalloc(u32(count) * 4)) : nullptr;
  if (count && !indices) return nullptr;
  // Shared cleanup for failures while indices is still allocated. It also releases the materials
  // appended so far, so the caller gets back an empty list.
  auto fail = [&]() -> RpMaterialList* {
    RwFree(indices);
    _rpMaterialListDeinitialize(l);
    return nullptr;
  };
  if (count && !RwStreamReadInt32(s, indices, u32(count) * 4)) return fail();
  if (!RwStreamSkip(s, length - 4 - u32(count) * 4)) return fail();
  for (s32 i = 0; i < count; ++i) {
    if (indices[i] >= 0) {
      // Only entries before i have been filled in, so a reference to itself or to a later entry
      // would read a slot that holds no material yet.
      if (indices[i] >= i) {
        _rwErrorSetf(rwE_BADCHUNK, "material list: entry %d repeats entry %d, not an earlier one",
                     i, indices[i]);
        return fail();
      }
      if (_rpMaterialListAppendMaterial(l, l->materials[indices[i]]) < 0) return fail();
      continue;
    }
    u32 ml = 0;
    if (!RwStreamFindChunk(s, rwID_MATERIAL, &ml, nullptr)) return fail();
    RpMaterial* m = RpMaterialStreamRead(s);
    if (!m) return fail();
    s32 idx = _rpMaterialListAppendMaterial(l, m);
    RpMaterialDestroy(m);  // the list holds the reference now
    if (idx < 0) return fail();
  }
  RwFree(indices);
  // The index table is already freed here, so this failure cleans up by hand; calling fail() would
  // free it a second time.
  if (!_rwStreamCloseChunk(s, end, "material list")) {
    _rpMaterialListDeinitialize(l);
    return nullptr;
  }
  return l;
}

s32 _rpMaterialListStreamGetSize(const RpMaterialList* l) {
  s32 size = 12 + 12 + 4 + 4 * l->numMaterials;
  // A repeated material costs only its 4-byte index. For the list A, B, A the struct takes 4 + 12
  // bytes and only A and B add a chunk each.
  for (s32 i = 0; i < l->numMaterials; ++i)
    if (_rpMaterialListFindMaterialIndex(l, l->materials[i]) == i)
      size += RpMaterialStreamGetSize(l->materials[i]);
  return size;
}

const RpMaterialList* _rpMaterialListStreamWrite(const RpMaterialList* l, RwStream* s) {
  if (!RwStreamWriteChunkHeader(s, rwID_MATLIST, _rpMaterialListStreamGetSize(l) - 12) ||
      !RwStreamWriteChunkHeader(s, rwID_STRUCT, 4 + 4 * l->numMaterials) ||
      !rw_write_s32(s, l->numMaterials))
    return nullptr;
  // The whole index table goes out before the first material chunk, as the reader expects. For A,
  // B, A it holds -1, -1, 0.
  for (s32 i = 0; i < l->numMaterials; ++i) {
    s32 first = _rpMaterialListFindMaterialIndex(l, l->materials[i]);
    if (!rw_write_s32(s, first == i ? -1 : first)) return nullptr;
  }
  for (s32 i = 0; i < l->numMaterials; ++i)
    if (_rpMaterialListFindMaterialIndex(l, l->materials[i]) == i &&
        !RpMaterialStreamWrite(l->materials[i], s))
      return nullptr;
  return l;
}

// ---- Geometry ----------------------------------------------------------------------------------
s32 _rpGeometryTexCoordSetsOfFormat(u32 format) {
  // An explicit count in bits 16-23 wins over the flags: 0x00030000 gives 3 sets even with no
  // texture flag set. Only when that byte is 0 do the flags decide between two, one and none.
  const s32 n = s32((format >> 16) & 0xFF);
  if (n) return n;
  if (format & rpGEOMETRYTEXTURED2) return 2;
  if (format & rpGEOMETRYTEXTURED) return 1;
  return 0;
}

// Rebuilds the texture flags from the real set count and drops the count byte. Three sets keep
// only the TEXTURED2 flag, so the exact number has to live in numTexCoordSets; streamed_format
// puts it back when writing.
u32 _rpGeometryFormatKept(u32 format, s32 sets) {
  u32 f = format & 0xFFu & ~u32(rpGEOMETRYTEXTURED | rpGEOMETRYTEXTURED2);
  if (sets == 1)
    f |= rpGEOMETRYTEXTURED;
  else if (sets >= 2)
    f |= rpGEOMETRYTEXTURED2;
  return f | (format & 0x0F000000u);
}

namespace {
// Makes the record with an empty material list and no vertex data. The vertex limit follows from
// triangles naming their vertices with 16-bit indices.
RpGeometry* geometry_alloc(s32 numVerts, s32 numTriangles, u32 format) {
  if (numVerts < 0 || numVerts > 65535 || numTriangles < 0) {
    _rwErrorSetf(rwE_BADARG, "geometry: %d vertices and %d triangles (at most 65535 vertices)",
                 numVerts, numTriangles);
    return nullptr;
  }
  const s32 sets = _rpGeometryTexCoordSetsOfFormat(format);
  if (sets > rwMAXTEXTURECOORDS) {
    _rwErrorSetf(rwE_BADARG, "geometry: %d texture coordinate sets (at most %d)", sets,
                 rwMAXTEXTURECOORDS);
    return nullptr;
  }
  auto* g = static_cast<RpGeometry*>(rw_object_alloc(&geometryTKList));
  if (!g) return nullptr;
  g->object.type = rpGEOMETRY;
  g->refCount = 1;
  g->numVertices = numVerts;
  g->numTriangles = numTriangles;
  g->numTexCoordSets = sets;
  g->flags = _rpGeometryFormatKept(format, sets);
  _rpMaterialListInitialize(&g->matList);
  if (!_rwPluginRegistryInitObject(&geometryTKList, g)) {
    rw_object_free(&geometryTKList, g);
    return nullptr;
  }
  return g;
}

// Vertex and triangle data is freed only if the geometry owns it. The morph target table, display
// data and mesh are released either way, and the table goes after the loop because it holds the
// pointers the loop frees.
void free_arrays(RpGeometry* g) {
  if (g->ownsArrays) {
    RwFree(g->triangles);
    RwFree(g->preLitLum);
    for (RwTexCoords*& t : g->texCoords) RwFree(t);
    for (s32 i = 0; i < g->numMorphTargets; ++i) {
      RwFree(g->morphTarget[i].verts.get());
      RwFree(g->morphTarget[i].normals.get());
    }
  }
  RwFree(g->morphTarget);
  RwResourcesFreeResEntry(static_cast<RwResEntry*>(g->repEntry));
  _rpMeshHeaderDestroy(g->mesh);
}

// Zero bytes counts as success and leaves the pointer as it was, so an empty geometry does not
// look like an allocation failure. Otherwise the memory comes back zeroed.
bool alloc_array(void** p, u64 bytes) {
  if (bytes == 0) return true;
  *p = RwCalloc(1, u32(bytes));
  return *p != nullptr;
}
}  // namespace

// For callers that supply the arrays themselves: nothing is allocated beyond the record, there is
// no morph target yet, and ownership of arrays is not claimed.
RpGeometry* _rpGeometryCreateRecord(s32 numVerts, s32 numTriangles, u32 format) {
  return geometry_alloc(numVerts, numTriangles, format);
}

RpGeometry* RpGeometryCreate(s32 numVerts, s32 numTriangles, u32 format) {
  RpGeometry* g = geometry_alloc(numVerts, numTriangles, format);
  if (!g) return nullptr;
  g->ownsArrays = TRUE;
  bool ok = true;
  // Native geometry gets no plain arrays. For the rest, the chained ok stops further allocation
  // after the first failure. A triangle takes 8 bytes: three vertex indices and a material index,
  // 16 bits each.
  if (!(format & rpGEOMETRYNATIVE)) {
    ok = ok && alloc_array(reinterpret_cast<void**>(&g->triangles), u64(numTriangles) * 8);
    if (format & rpGEOMETRYPRELIT)
      ok = ok && alloc_array(reinterpret_cast<void**>(&g->preLitLum), u64(numVerts) * 4);
    for (s32 i = 0; i < g->numTexCoordSets; ++i)
      ok = ok && alloc_array(reinterpret_cast<void**>(&g->texCoords[i]), u64(numVerts) * 8);
  }
  // The first morph target has index 0, so only a negative result is a failure. ownsArrays is
  // already set by now, which lets RpGeometryDestroy free whatever was allocated.
  if (!ok || RpGeometryAddMorphTargets(g, 1) < 0) {
    RpGeometryDestroy(g);
    return nullptr;
  }
  // Marks everything as changed, so the first RpGeometryUnlock builds the meshes and bounding
  // spheres once the caller has filled the arrays.
  g->lockedSinceLastInst = rpGEOMETRYLOCKALL;
  return g;
}

RwBool RpGeometryDestroy(RpGeometry* g) {
  if (!g) return FALSE;
  if (--g->refCount > 0) return TRUE;
  // Plugin destructors run while materials, arrays and mesh still exist. Meshes point at materials
  // without holding references, so they must not be used once the list has been released.
  _rwPluginRegistryDeInitObject(&geometryTKList, g);
  _rpMaterialListDeinitialize(&g->matList);
  free_arrays(g);
  rw_object_free(&geometryTKList, g);
  return TRUE;
}

RpGeometry* RpGeometryAddRef(RpGeometry* g) {
  g->refCount++;
  return g;
}

// Returns the index of the first new target, or -1. With one target present, adding two returns 1
// and leaves three. Growing may move the table, so pointers from RpGeometryGetMorphTarget must be
// fetched again afterwards.
s32 RpGeometryAddMorphTargets(RpGeometry* g, s32 n) {
  if (n <= 0 || g->numMorphTargets + n > 0xFFFF) return -1;
  const s32 first = g->numMorphTargets;
  auto* mt = static_cast<RpMorphTarget*>(
      RwRealloc(g->morphTarget, u32(first + n) * sizeof(RpMorphTarget)));
  if (!mt) return -1;
  g->morphTarget = mt;
  for (s32 i = first; i < first + n; ++i) {
    std::memset(&mt[i], 0, sizeof(RpMorphTarget));
    mt[i].parentGeom = g;
    // The count is raised before the arrays are allocated, so if one of them fails,
    // RpGeometryDestroy still visits this target and frees what it got. Targets added before the
    // failure stay.
    g->numMorphTargets = i + 1;
    if (!(g->flags & rpGEOMETRYNATIVE) && g->ownsArrays && g->numVertices > 0) {
      void* v = nullptr;
      if (!alloc_array(&v, u64(g->numVertices) * 12)) return -1;
      mt[i].verts = static_cast<RwV3d*>(v);
      if (g->flags & rpGEOMETRYNORMALS) {
        void* nrm = nullptr;
        if (!alloc_array(&nrm, u64(g->numVertices) * 12)) return -1;
        mt[i].normals = static_cast<RwV3d*>(nrm);
      }
    }
  }
  return first;
}

// Collects lock bits over several calls; nothing is rebuilt until RpGeometryUnlock looks at them.
RpGeometry* RpGeometryLock(RpGeometry* g, s32 lockMode) {
  g->lockedSinceLastInst |= u16(lockMode);
  return g;
}

// Centres the sphere on the bounding box and reaches to the farthest vertex, so it need not be the
// smallest possible. Points at x = 0 and x = 4 give centre 2 and radius 2; no vertices give a zero
// sphere.
RwSphere* RpMorphTargetCalcBoundingSphere(const RpMorphTarget* mt, RwSphere* sphere, s32 n) {
  const RwV3d* v = mt->verts.get();
  if (!v || n <= 0) {
    *sphere = {{0, 0, 0}, 0};
    return sphere;
  }
  RwV3d lo = v[0], hi = v[0];
  for (s32 i = 1; i < n; ++i) {
    lo = {std::fmin(lo.x, v[i].x), std::fmin(lo.y, v[i].y), std::fmin(lo.z, v[i].z)};
    hi = {std::fmax(hi.x, v[i].x), std::fmax(hi.y, v[i].y), std::fmax(hi.z, v[i].z)};
  }
  RwV3d c = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
  // Distances are compared squared, which leaves a single square root for the end.
  f32 r2 = 0;
  for (s32 i = 0; i < n; ++i) {
    RwV3d d;
    RwV3dSub(&d, &v[i], &c);
    r2 = std::fmax(r2, RwV3dDotProduct(&d, &d));
  }
  *sphere = {c, std::sqrt(r2)};
  return sphere;
}

RpGeometry* RpGeometryUnlock(RpGeometry* g) {
  // Display data made from the old arrays is made again when the geometry is next drawn.
  if (g->lockedSinceLastInst && g->repEntry && !(g->flags & rpGEOMETRYNATIVE))
    RwResourcesFreeResEntry(static_cast<RwResEntry*>(g->repEntry));
  // The new mesh is built before the old one is dropped, so a failed build leaves the old one in
  // place.
  if ((g->lockedSinceLastInst & rpGEOMETRYLOCKPOLYGONS) && g->triangles) {
    RpMeshHeader* mesh = _rpMeshHeaderBuildFromTriangles(g);
    // Null is fine for a geometry without triangles and simply clears the mesh. With triangles it
    // means no memory or no materials; the lock bits are then kept, so a later unlock tries again.
    if (!mesh && g->numTriangles > 0) return nullptr;
    _rpMeshHeaderDestroy(g->mesh);
    g->mesh = mesh;
  }
  // Bounds depend only on vertex positions, so a change to polygons alone keeps the stored
  // spheres.
  if (g->lockedSinceLastInst & rpGEOMETRYLOCKVERTICES)
    for (s32 i = 0; i < g->numMorphTargets; ++i)
      RpMorphTargetCalcBoundingSphere(&g->morphTarget[i], &g->morphTarget[i].boundingSphere,
                                      g->numVertices);
  g->lockedSinceLastInst = 0;
  return g;
}

RpGeometry* RpGeometryForAllMaterials(RpGeometry* g, RpMaterialCallBack cb, void* data) {
  // A null return from the callback ends the walk early, but the caller still gets the geometry
  // back.
  for (s32 i = 0; i < g->matList.numMaterials; ++i)
    if (!cb(g->matList.materials[i], data)) break;
  return g;
}
s32 RpGeometryGetNumMaterials(const RpGeometry* g) { return g->matList.numMaterials; }
RpMaterial* RpGeometryGetMaterial(const RpGeometry* g, s32 i) {
  return _rpMaterialListGetMaterial(&g->matList, i);
}
RpMorphTarget* RpGeometryGetMorphTarget(const RpGeometry* g, s32 i) {
  return i >= 0 && i < g->numMorphTargets ? &g->morphTarget[i] : nullptr;
}

s32 RpGeometryRegisterPlugin(s32 size, u32 id, RwPluginObjectConstructor c,
                             RwPluginObjectDestructor d, RwPluginObjectCopy cp) {
  return _rwPluginRegistryAddPlugin(&geometryTKList, size, id, c, d, cp);
}
s32 RpGeometryRegisterPluginStream(u32 id, RwPluginDataChunkReadCallBack r,
                                   RwPluginDataChunkWriteCallBack w,
                                   RwPluginDataChunkGetSizeCallBack g) {
  return _rwPluginRegistryAddPluginStream(&geometryTKList, id, r, w, g);
}
s32 RpGeometryGetPluginOffset(u32 id) {
  return _rwPluginRegistryGetPluginOffset(&geometryTKList, id);
}

// ---- Meshes ------------------------------------------------------------------------------------
void _rpMeshHeaderDestroy(RpMeshHeader* mesh) { RwFree(mesh); }

namespace {
// Header, mesh records and indices share one block, which is why a single RwFree releases them
// all. The size is summed in 64 bits and capped before it is narrowed for the allocation.
RpMeshHeader* mesh_header_alloc(u32 numMeshes, u32 totalIndices, bool withIndices) {
  u64 bytes = sizeof(RpMeshHeader) + u64(numMeshes) * sizeof(RpMesh) +
              (withIndices ? u64(totalIndices) * 4 : 0);
  if (bytes > 0x7FFFFFFF) return nullptr;
  auto* h = static_cast<RpMeshHeader*>(RwCalloc(1, u32(bytes)));
  if (!h) return nullptr;
  h->numMeshes = u16(numMeshes);
  h->totalIndicesInMesh = totalIndices;
  h->meshes = reinterpret_cast<RpMesh*>(h + 1);
  return h;
}
}  // namespace

// Groups the triangles by material, one mesh per material in use, in list order. Triangles with
// materials 1, 0, 1 give a 3-index mesh for material 0 and a 6-index mesh for material 1.
RpMeshHeader* _rpMeshHeaderBuildFromTriangles(RpGeometry* g) {
  const s32 nm = g->matList.numMaterials;
  if (g->numTriangles == 0 || nm == 0) return nullptr;
  // Counting the materials in use first fixes where the indices begin, since they lie directly
  // behind the mesh records.
  u32 usedMeshes = 0;
  for (s32 m = 0; m < nm; ++m)
    for (s32 t = 0; t < g->numTriangles; ++t)
      if (g->triangles[t].matIndex == m) {
        usedMeshes++;
        break;
      }
  RpMeshHeader* h = mesh_header_alloc(usedMeshes, u32(g->numTriangles) * 3, true);
  if (!h) return nullptr;
  u32* idx = reinterpret_cast<u32*>(h->meshes + usedMeshes);
  u32 k = 0;
  for (s32 m = 0; m < nm; ++m) {
    RpMesh mesh = {idx, 0, g->matList.materials[m]};
    for (s32 t = 0; t < g->numTriangles; ++t) {
      const RpTriangle& tri = g->triangles[t];
      if (tri.matIndex != m) continue;
      for (u16 v : tri.vertIndex) idx[mesh.numIndices++] = v;
    }
    // A material without triangles gets no mesh, and idx stays put, so the next mesh's indices
    // follow without a gap.
    if (mesh.numIndices) {
      h->meshes[k++] = mesh;
      idx += mesh.numIndices;
    }
  }
  return h;
}

namespace {
// Mesh chunk: u32 flags, u32 mesh count, u32 index total; per mesh u32 index count, s32
// material index, then (non-native geometry) the indices as u32.
RwStream* mesh_read(RwStream* s, s32 length, void* object, s32, s32) {
  auto* g = static_cast<RpGeometry*>(object);
  // Native geometry stores only index counts and materials here, with no index data behind them.
  const bool withIndices = !(g->flags & rpGEOMETRYNATIVE);
  u32 head[3];
  if (length < 12) {
    rw_error_chunk("mesh chunk", 12, u32(length));
    return nullptr;
  }
  if (!RwStreamReadInt32(s, reinterpret_cast<s32*>(head), 12)) return nullptr;
  const u32 numMeshes = head[1], total = head[2];
  // Two meshes with 9 indices in total need 12 + 16 + 36 = 64 bytes. Working in 64 bits keeps
  // large counts from wrapping below the chunk length.
  u64 need = 12 + u64(numMeshes) * 8 + (withIndices ? u64(total) * 4 : 0);
  if (numMeshes > 0xFFFF || need > u64(length)) {
    rw_error_chunk("mesh chunk", u32(need > 0xFFFFFFFFu ? 0xFFFFFFFFu : need), u32(length));
    return nullptr;
  }
  RpMeshHeader* h = mesh_header_alloc(numMeshes, total, withIndices);
  if (!h) return nullptr;
  h->flags = head[0];
  u32* idx = reinterpret_cast<u32*>(h->meshes + numMeshes);
  u32 used = 0;
  for (u32 i = 0; i < numMeshes; ++i) {
    u32 n = 0;
    s32 mat = 0;
    if (!rw_read_u32(s, &n) || !rw_read_s32(s, &mat)) {
      RwFree(h);
      return nullptr;
    }
    // Looks up the material in the geometry's list, so the list has to be read before this chunk.
    // No reference is added; the list keeps the material alive.
    RpMaterial* m = _rpMaterialListGetMaterial(&g->matList, mat);
    if (!m) {
      _rwErrorSetf(rwE_BADCHUNK, "mesh %u names material %d of %d", i, mat,
                   g->matList.numMaterials);
      RwFree(h);
      return nullptr;
    }
    h->meshes[i].material = m;
    h->meshes[i].numIndices = n;
    // The block was zeroed on allocation, so a native mesh keeps a null index pointer.
    if (!withIndices) continue;
    // used stays at or below total, so the subtraction cannot wrap. The check keeps this mesh
    // inside the index area sized from the header's total.
    if (n > total - used) {
      _rwErrorSetf(rwE_BADCHUNK, "mesh %u: %u indices exceed the total %u", i, n, total);
      RwFree(h);
      return nullptr;
    }
    h->meshes[i].indices = idx + used;
    if (n && !RwStreamReadInt32(s, reinterpret_cast<s32*>(idx + used), n * 4)) {
      RwFree(h);
      return nullptr;
    }
    for (u32 k = 0; k < n; ++k)
      if (idx[used + k] >= u32(g->numVertices)) {
        _rwErrorSetf(rwE_BADCHUNK, "mesh %u: index %u names vertex %u of %d", i, k, idx[used + k],
                     g->numVertices);
        RwFree(h);
        return nullptr;
      }
    used += n;
  }
  // The old mesh is replaced only after the whole chunk has been read and checked; any earlier
  // failure leaves it untouched.
  _rpMeshHeaderDestroy(g->mesh);
  g->mesh = h;
  // Clearing this bit tells the RpGeometryUnlock at the end of RpGeometryStreamRead to keep the
  // meshes just read instead of rebuilding them from the triangles.
  g->lockedSinceLastInst &= u16(~rpGEOMETRYLOCKPOLYGONS);
  return s;
}

// Reports 0 when there is no mesh to store. Otherwise the result must match what mesh_write emits:
// 2 meshes with 3 and 6 indices make 12 + 16 + 36 = 64 bytes.
s32 mesh_size(const void* object, s32, s32) {
  auto* g = static_cast<const RpGeometry*>(object);
  if (!g->mesh) return 0;
  const bool withIndices = !(g->flags & rpGEOMETRYNATIVE);
  s32 n = 12 + 8 * g->mesh->numMeshes;
  if (withIndices)
    for (u32 i = 0; i < g->mesh->numMeshes; ++i) n += s32(4 * g->mesh->meshes[i].numIndices);
  return n;
}

// Needs a geometry that has a mesh, since the header is read without a check.
RwStream* mesh_write(RwStream* s, s32, const void* object, s32, s32) {
  auto* g = static_cast<const RpGeometry*>(object);
  const RpMeshHeader* h = g->mesh;
  const bool withIndices = !(g->flags & rpGEOMETRYNATIVE);
  u32 total = 0;
  // The total is summed from the meshes so that it agrees with the indices written below. Native
  // geometry writes its stored total instead, as no indices follow.
  for (u32 i = 0; i < h->numMeshes; ++i) total += h->meshes[i].numIndices;
  if (!rw_write_u32(s, h->flags) || !rw_write_u32(s, h->numMeshes) ||
      !rw_write_u32(s, withIndices ? total : h->totalIndicesInMesh))
    return nullptr;
  for (u32 i = 0; i < h->numMeshes; ++i) {
    const RpMesh& m = h->meshes[i];
    if (!rw_write_u32(s, m.numIndices) ||
        !rw_write_s32(s, _rpMaterialListFindMaterialIndex(&g->matList, m.material)))
      return nullptr;
    if (withIndices && m.numIndices &&
        !RwStreamWriteInt32(s, reinterpret_cast<const s32*>(m.indices), m.numIndices * 4))
      return nullptr;
  }
  return s;
}
}  // namespace

// Registers the mesh chunk on geometry; part of the world module's attach.
bool rw_register_mesh_plugin() {
  // The size of 0 means no extra memory in each geometry, only stream callbacks. The plugin is
  // added first because the callbacks attach to its id.
  return RpGeometryRegisterPlugin(0, rwID_BINMESHPLUGIN, nullptr, nullptr, nullptr) >= 0 &&
         RpGeometryRegisterPluginStream(rwID_BINMESHPLUGIN, mesh_read, mesh_write, mesh_size) >= 0;
}

// ---- Geometry chunk
// ------------------------------------------------------------------------------
namespace {
// The head is four words: format, triangles, vertices, morph targets. A morph record is a sphere
// of four floats plus two presence flags, 24 bytes.
constexpr u32 GEOMETRY_STRUCT_HEAD = 16;
constexpr u32 MORPH_RECORD_SIZE = 24;

// With a null g this gives the least size the counts allow, leaving out morph arrays. 3 vertices,
// 1 triangle, 1 coordinate set and 1 morph target give 16 + 24 + 8 + 24 = 72; passing a g that has
// positions adds 36.
u64 geometry_struct_size(u32 format, s32 sets, s32 T, s32 V, const RpGeometry* g, s32 M) {
  u64 n = GEOMETRY_STRUCT_HEAD;
  // Triangles count only if there are vertices, which matches the reader and the writer, as both
  // skip them when V is 0.
  if (!(format & rpGEOMETRYNATIVE) && V > 0) {
    if (format & rpGEOMETRYPRELIT) n += 4u * u64(V);
    n += 8u * u64(V) * u64(sets) + 8u * u64(T);
  }
  n += u64(M) * MORPH_RECORD_SIZE;
  if (g)
    for (s32 i = 0; i < M; ++i) {
      if (g->morphTarget[i].verts) n += 12u * u64(V);
      if (g->morphTarget[i].normals) n += 12u * u64(V);
    }
  return n;
}
}  // namespace

RpGeometry* RpGeometryStreamRead(RwStream* s) {
  const s32 end = _rwStreamChunkEnd(s);
  u32 length = 0;
  if (!_rwStreamFindStruct(s, &length, GEOMETRY_STRUCT_HEAD, "geometry")) return nullptr;
  // Marks where the struct's contents begin, so the bytes consumed can be compared with its stated
  // length later on.
  const s32 bodyStart = s->position;
  s32 head[4];
  if (!RwStreamReadInt32(s, head, 16)) return nullptr;
  const u32 format = u32(head[0]);
  const s32 T = head[1], V = head[2], M = head[3];
  if (format & rpGEOMETRYNATIVE) {
    _rwErrorSetf(rwE_BADCHUNK, "geometry: native geometry is read in place by the art loader");
    return nullptr;
  }
  if (V < 0 || V > 65535) {
    _rwErrorSetf(rwE_BADCHUNK, "geometry: %d vertices (at most 65535)", V);
    return nullptr;
  }
  const s32 sets = _rpGeometryTexCoordSetsOfFormat(format);
  // Checks the counts against the struct's length before anything is allocated for them. The morph
  // arrays are left out because their presence flags have not been read yet.
  if (T < 0 || M < 1 || sets > rwMAXTEXTURECOORDS ||
      geometry_struct_size(format, sets, T, V, nullptr, M) > length) {
    _rwErrorSetf(rwE_BADCHUNK,
                 "geometry: %d triangles, %d vertices, %d morph targets, %d coordinate sets do "
                 "not fit its %u-byte struct",
                 T, V, M, sets, length);
    return nullptr;
  }
  RpGeometry* g = geometry_alloc(V, T, format);
  if (!g) return nullptr;
  g->ownsArrays = TRUE;
  auto fail = [&]() -> RpGeometry* {
    RpGeometryDestroy(g);
    return nullptr;
  };
  bool ok = true;
  if (V > 0) {
    // Triangles are allocated only when there are vertices, so g->triangles may be null while
    // numTriangles is not 0.
    ok = ok && alloc_array(reinterpret_cast<void**>(&g->triangles), u64(T) * 8);
    if (format & rpGEOMETRYPRELIT)
      ok = ok && alloc_array(reinterpret_cast<void**>(&g->preLitLum), u64(V) * 4);
    for (s32 i = 0; i < sets; ++i)
      ok = ok && alloc_array(reinterpret_cast<void**>(&g->texCoords[i]), u64(V) * 8);
  }
  if (!ok) return fail();
  if (V > 0) {
    if (g->preLitLum && !rw_read_exact(s, g->preLitLum, u32(V) * 4, "geometry prelit colours"))
      return fail();
    for (s32 i = 0; i < sets; ++i)
      if (!RwStreamReadReal(s, reinterpret_cast<f32*>(g->texCoords[i]), u32(V) * 8)) return fail();
    for (s32 t = 0; t < T; ++t) {
      // Indices arrive as signed words and are cast back: vertex 40000 is read as -25536 and
      // becomes 40000 again as u16.
      s16 w[4];
      if (!RwStreamReadInt16(s, w, 8)) return fail();
      RpTriangle& tri = g->triangles[t];
      tri = {{u16(w[0]), u16(w[1]), u16(w[2])}, u16(w[3])};
      // Vertex indices can be checked right away. Material indices have to wait until the material
      // list, which comes later in the stream, has been read.
      for (u16 v : tri.vertIndex)
        if (v >= V) {
          _rwErrorSetf(rwE_BADCHUNK, "geometry: triangle %d names vertex %u of %d", t, v, V);
          return fail();
        }
    }
  }
  // Morph targets: vertices and normals only where the record says they follow.
  g->morphTarget = static_cast<RpMorphTarget*>(RwCalloc(u32(M), sizeof(RpMorphTarget)));
  if (!g->morphTarget) return fail();
  // Set once the zeroed table exists, so a failure partway through finds null pointers in the
  // targets not yet read.
  g->numMorphTargets = M;
  for (s32 i = 0; i < M; ++i) {
    RpMorphTarget& mt = g->morphTarget[i];
    mt.parentGeom = g;
    f32 sphere[4];
    s32 has[2];
    if (!RwStreamReadReal(s, sphere, 16) || !RwStreamReadInt32(s, has, 8)) return fail();
    mt.boundingSphere = {{sphere[0], sphere[1], sphere[2]}, sphere[3]};
    // Adds this target's arrays to the bytes already consumed, so an array that would run past the
    // struct is refused before it is allocated.
    u64 need =
        u64(s->position - bodyStart) + (has[0] ? 12u * u64(V) : 0) + (has[1] ? 12u * u64(V) : 0);
    if (need > length) {
      rw_error_chunk("geometry morph target", u32(need), length);
      return fail();
    }
    // Pass 0 handles positions and pass 1 normals. The array is stored in the target before it is
    // filled, so a failed read still frees it through fail().
    for (s32 k = 0; k < 2; ++k) {
      if (!has[k] || V == 0) continue;
      void* p = nullptr;
      if (!alloc_array(&p, u64(V) * 12)) return fail();
      if (k == 0)
        mt.verts = static_cast<RwV3d*>(p);
      else
        mt.normals = static_cast<RwV3d*>(p);
      if (!RwStreamReadReal(s, static_cast<f32*>(p), u32(V) * 12)) return fail();
    }
  }
  // Extra bytes at the end of the struct are skipped so that the search for the material list
  // starts at a chunk boundary.
  const u32 consumed = u32(s->position - bodyStart);
  if (consumed < length && !RwStreamSkip(s, length - consumed)) return fail();
  u32 matListLength = 0;
  if (!RwStreamFindChunk(s, rwID_MATLIST, &matListLength, nullptr) ||
      !_rpMaterialListStreamRead(s, &g->matList))
    return fail();
  for (s32 t = 0; g->triangles && t < T; ++t)
    if (g->triangles[t].matIndex >= g->matList.numMaterials) {
      _rwErrorSetf(rwE_BADCHUNK, "geometry: triangle %d names material %u of %d", t,
                   g->triangles[t].matIndex, g->matList.numMaterials);
      return fail();
    }
  // Spheres came from the stream, so only polygons are marked. If a mesh chunk is among the plugin
  // data, mesh_read clears the mark; otherwise the unlock below builds the meshes from the
  // triangles.
  g->lockedSinceLastInst = rpGEOMETRYLOCKPOLYGONS;
  if (!_rwPluginRegistryReadDataChunks(&geometryTKList, s, g) ||
      !_rwStreamCloseChunk(s, end, "geometry"))
    return fail();
  if (!RpGeometryUnlock(g)) return fail();
  return g;
}

namespace {
// The streamed format word: the set count goes into bits 16-23 only when the flags do not
// imply it.
u32 streamed_format(const RpGeometry* g) {
  // With 3 sets the kept flags imply only 2, so 0x00030000 is added. One or two sets with matching
  // flags leave the word unchanged.
  if (_rpGeometryTexCoordSetsOfFormat(g->flags) == g->numTexCoordSets) return g->flags;
  return g->flags | (u32(g->numTexCoordSets) << 16);
}
}  // namespace

// Includes the geometry's own 12-byte header, which RpGeometryStreamWrite subtracts again for the
// stored chunk length.
s32 RpGeometryStreamGetSize(const RpGeometry* g) {
  const u32 format = streamed_format(g);
  return s32(12 + 12 +
             geometry_struct_size(format, g->numTexCoordSets, g->numTriangles, g->numVertices, g,
                                  g->numMorphTargets)) +
         _rpMaterialListStreamGetSize(&g->matList) + _rwPluginRegistryGetSize(&geometryTKList, g);
}

const RpGeometry* RpGeometryStreamWrite(const RpGeometry* g, RwStream* s) {
  if (g->flags & rpGEOMETRYNATIVE) {
    _rwErrorSetf(rwE_BADARG, "geometry: native geometry cannot be written by the kit");
    return nullptr;
  }
  const u32 format = streamed_format(g);
  const s32 V = g->numVertices, T = g->numTriangles;
  // Must equal the bytes written from head through the last morph target, because the reader uses
  // it to find the material list.
  const s32 structSize =
      s32(geometry_struct_size(format, g->numTexCoordSets, T, V, g, g->numMorphTargets));
  s32 head[4] = {s32(format), T, V, g->numMorphTargets};
  if (!RwStreamWriteChunkHeader(s, rwID_GEOMETRY, RpGeometryStreamGetSize(g) - 12) ||
      !RwStreamWriteChunkHeader(s, rwID_STRUCT, structSize) || !RwStreamWriteInt32(s, head, 16))
    return nullptr;
  if (V > 0) {
    if ((format & rpGEOMETRYPRELIT) && !RwStreamWrite(s, g->preLitLum, u32(V) * 4)) return nullptr;
    for (s32 i = 0; i < g->numTexCoordSets; ++i)
      if (!RwStreamWriteReal(s, reinterpret_cast<const f32*>(g->texCoords[i]), u32(V) * 8))
        return nullptr;
    for (s32 t = 0; t < T; ++t) {
      const RpTriangle& tri = g->triangles[t];
      // The casts keep the 16-bit patterns, so indices above 32767 survive the trip through signed
      // words.
      s16 w[4] = {s16(tri.vertIndex[0]), s16(tri.vertIndex[1]), s16(tri.vertIndex[2]),
                  s16(tri.matIndex)};
      if (!RwStreamWriteInt16(s, w, 8)) return nullptr;
    }
  }
  for (s32 i = 0; i < g->numMorphTargets; ++i) {
    const RpMorphTarget& mt = g->morphTarget[i];
    const RwSphere& b = mt.boundingSphere;
    f32 sphere[4] = {b.center.x, b.center.y, b.center.z, b.radius};
    // The flags record which arrays are present, and the reader relies on them to know what
    // follows the record.
    s32 has[2] = {mt.verts ? 1 : 0, mt.normals ? 1 : 0};
    if (!RwStreamWriteReal(s, sphere, 16) || !RwStreamWriteInt32(s, has, 8)) return nullptr;
    if (mt.verts && V && !RwStreamWriteReal(s, &mt.verts->x, u32(V) * 12)) return nullptr;
    if (mt.normals && V && !RwStreamWriteReal(s, &mt.normals->x, u32(V) * 12)) return nullptr;
  }
  // Materials go before the plugin data because the mesh chunk names its materials by their index
  // in this list.
  if (!_rpMaterialListStreamWrite(&g->matList, s) ||
      !_rwPluginRegistryWriteDataChunks(&geometryTKList, s, g))
    return nullptr;
  return g;
}
