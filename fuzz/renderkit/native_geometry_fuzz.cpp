// native_geometry_fuzz.cpp -- any bytes as a native geometry chunk: the geometry record, its
// material list and plug-in data, then the native vertex arrays and display lists, read in
// place as the art loader reads them.

#include "fuzz/renderkit/rk_fuzz.h"

#include "renderkit/rwdraw.h"

namespace {
RpGeometry* read_native_geometry(RwStream* s) {
  u32 length = 0;
  if (!RwStreamFindChunk(s, rwID_GEOMETRY, nullptr, nullptr) ||
      !RwStreamFindChunk(s, rwID_STRUCT, &length, nullptr) || length < 16)
    return nullptr;
  s32 head[4];
  if (!RwStreamReadInt32(s, head, 16) || !(u32(head[0]) & rpGEOMETRYNATIVE)) return nullptr;
  if (!RwStreamSkip(s, length - 16)) return nullptr;
  RpGeometry* g = _rpGeometryCreateRecord(head[2], head[1], u32(head[0]));
  if (!g) return nullptr;
  RwResEntry* e = nullptr;
  if (!RwStreamFindChunk(s, rwID_MATLIST, nullptr, nullptr) ||
      !_rpMaterialListStreamRead(s, &g->matList) ||
      !_rwPluginRegistryReadDataChunks(&geometryTKList, s, g) || !g->mesh ||
      !RwStreamFindChunk(s, rwID_STRUCT, nullptr, nullptr) ||
      !_rpNativeRead(s, g, &e, g->mesh->numMeshes)) {
    RpGeometryDestroy(g);
    return nullptr;
  }
  g->repEntry = e;
  return g;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rk_fuzz::run(data, size, [](RwStream* s) {
    if (RpGeometry* g = read_native_geometry(s)) RpGeometryDestroy(g);
  });
  return 0;
}
