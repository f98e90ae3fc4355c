// gcinstance.cpp -- in-place reading of models and textures: clumps, geometry lists, geometry
// with their arrays, native display data and skins, and native textures, from a memory stream
// over a loaded section. Arrays stay in the section's memory.

#include <initializer_list>
#include <cstring>

#include "platform/sdl/gx.h"
#include "renderkit/rpskin.h"
#include "renderkit/rwdraw.h"
#include "scene/art/art.h"
#include "scene/art/art_local.h"

namespace {

// Builds runtime geometries and textures from chunked stream data by pointing them into the
// stream's own buffer, so that buffer must be writable and must outlive them. A geometry body is
// first measured against its chunk length, then byte-swapped where it lies, and only then are its
// pointers set. Materials, plugin data, native display data and a native skin follow in stream
// order, each step relying on the ones before it. Clumps and geometry lists go through the
// renderer's shared readers, which receive the geometry reader as a callback. A texture is checked
// the same way before its raster borrows pixels and palette.
constexpr u32 NATIVE_GEOMETRY_MIN_VERSION = 0x34005;
constexpr u32 NATIVE_SKIN_MIN_VERSION = 0x34002;
// Format bit of a streamed geometry: its native skin follows its native data.
constexpr u32 FORMAT_NATIVE_SKIN = 0x100;
// Host mark in a streamed geometry's format word: its arrays were turned into native order by an
// earlier read, so that a model read again is not swapped back.
constexpr u32 FORMAT_ARRAYS_IN_HOST_ORDER = 0x80000000u;
// Four big-endian words: format, triangle count, vertex count, morph target count.
constexpr u32 GEOMETRY_STRUCT_HEAD = 16;
// A bounding sphere of four floats, then at bytes 16 and 20 two words that are nonzero when
// positions and normals follow the record.
constexpr u32 MORPH_RECORD_SIZE = 24;
constexpr u32 NATIVE_TEXTURE_HEADER = 88, NATIVE_TEXTURE_RASTER = 16;

// Finds a chunk and checks its library version.
bool find_chunk(RwStream* s, u32 type, u32* length, const char* what,
                u32 minVersion = rwLIBRARYMINVERSION) {
  u32 version = 0;
  // The search fills version, so it has to run before the readability check. The caller's own
  // minimum is then tested on top of that general check.
  if (!RwStreamFindChunk(s, type, length, &version) || !_rwStreamVersionIsReadable(version, what))
    return false;
  if (version < minVersion) {
    _rwErrorSetf(rwE_BADVERSION, "%s: library version 0x%x, at least 0x%x is needed", what, version,
                 minVersion);
    return false;
  }
  return true;
}

// Counts words, not bytes. Swapping twice restores the old order, which is why a converted body
// has to be marked.
void swap32(void* p, u64 words) {
  u32* w = static_cast<u32*>(p);
  for (u64 i = 0; i < words; ++i) w[i] = __builtin_bswap32(w[i]);
}
void swap16(void* p, u64 halves) {
  u16* h = static_cast<u16*>(p);
  for (u64 i = 0; i < halves; ++i) h[i] = __builtin_bswap16(h[i]);
}

// Where the arrays of a geometry struct body lie, from its first byte.
struct GeometryLayout {
  u32 format;  // without the host mark
  bool inHostOrder;
  s32 T, V, M, sets;
  // Byte offsets from the start of the body. 0 means the array is absent, which is unambiguous
  // because the 16-byte head occupies offset 0. The texCoords entries are filled only up to sets,
  // and only when triangles is nonzero.
  u32 prelit, texCoords[rwMAXTEXTURECOORDS], triangles;
  u32 morph;  // the first morph record
};

// Checks that the struct body of length bytes holds every array its counts and morph records
// announce; fills the layout. Sets the error otherwise.
bool geometry_layout(const u8* body, u32 length, GeometryLayout* l) {
  const u32 word = art_be32(body);
  l->format = word & ~FORMAT_ARRAYS_IN_HOST_ORDER;
  l->inHostOrder = (word & FORMAT_ARRAYS_IN_HOST_ORDER) != 0;
  l->T = s32(art_be32(body + 4));
  l->V = s32(art_be32(body + 8));
  l->M = s32(art_be32(body + 12));
  l->sets = _rpGeometryTexCoordSetsOfFormat(l->format);
  // Triangles name their vertices with 16-bit indexes, so the count has to stay within that range.
  if (l->V < 0 || l->V > 65535) {
    _rwErrorSetf(rwE_BADCHUNK, "geometry: %d vertices (at most 65535)", l->V);
    return false;
  }
  // The limit on sets also protects the fixed texCoords array that is filled below.
  if (l->T < 0 || l->M < 1 || l->M > 0xFFFF || l->sets > rwMAXTEXTURECOORDS) {
    _rwErrorSetf(rwE_BADCHUNK, "geometry: %d triangles, %d morph targets, %d coordinate sets", l->T,
                 l->M, l->sets);
    return false;
  }
  const u64 V = u64(l->V);
  // Summed in 64 bits because 8 bytes times a large triangle count can exceed 32 bits. An offset
  // cut short by a u32 cast does no harm, since the full sum is compared with length before the
  // layout is accepted.
  u64 at = GEOMETRY_STRUCT_HEAD;
  l->prelit = l->triangles = 0;
  // Example with 4 vertices, 2 triangles, prelit colours and one coordinate set: colours at 16,
  // coordinates at 32, triangles at 64, first morph record at 80. Native or vertexless bodies have
  // none of these arrays, so their morph records start at 16.
  if (!(l->format & rpGEOMETRYNATIVE) && V > 0) {
    if (l->format & rpGEOMETRYPRELIT) {
      l->prelit = u32(at);
      at += 4 * V;
    }
    for (s32 i = 0; i < l->sets; ++i) {
      l->texCoords[i] = u32(at);
      at += 8 * V;
    }
    l->triangles = u32(at);
    at += 8 * u64(l->T);
  }
  s32 records = 0;
  // The records are read from the body itself, so their start must lie inside it. When it does
  // not, records stays 0, and as M is at least 1 the test below reports the error.
  if (at <= length) {
    l->morph = u32(at);
    // Each 24-byte record must fit before its presence words are read. The arrays it announces may
    // still push the offset past the end; that stops the loop or is caught after it.
    for (; records < l->M && at + MORPH_RECORD_SIZE <= length; ++records) {
      const u8* record = body + at;
      at += MORPH_RECORD_SIZE;
      if (art_be32(record + 16)) at += 12 * V;
      if (art_be32(record + 20)) at += 12 * V;
    }
  }
  if (records < l->M || at > length) {
    _rwErrorSetf(rwE_BADCHUNK,
                 "geometry: %d triangles, %d vertices and %d morph targets do not fit its %u-byte "
                 "struct",
                 l->T, l->V, l->M, length);
    return false;
  }
  return true;
}

// Turns the arrays of a struct body laid out as l into native order, once.
void arrays_to_host_order(u8* body, const GeometryLayout& l) {
  const u64 V = u64(l.V);
  // Prelit colours are single bytes and need no swap. A coordinate pair is two words; a triangle
  // is four halfwords, three vertex indexes and a material index.
  if (l.triangles) {
    for (s32 i = 0; i < l.sets; ++i) swap32(body + l.texCoords[i], 2 * V);
    swap16(body + l.triangles, 4 * u64(l.T));
  }
  u64 at = l.morph;
  for (s32 i = 0; i < l.M; ++i) {
    // The records themselves stay big-endian even after conversion, because geometry_layout and
    // take_arrays read them that way on every pass.
    const bool verts = art_be32(body + at + 16), normals = art_be32(body + at + 20);
    at += MORPH_RECORD_SIZE;
    for (bool present : {verts, normals}) {
      if (!present) continue;
      swap32(body + at, 3 * V);
      at += 12 * V;
    }
  }
  // The format word is big-endian, so its top bit sits in the first byte: 0x80000000 >> 24 is
  // 0x80. The rest of the word keeps its value.
  body[0] |= FORMAT_ARRAYS_IN_HOST_ORDER >> 24;
}

f32 be_f32(const u8* p) {
  const u32 w = art_be32(p);
  f32 f;
  // Copies the bits, since reading the integer through a float pointer would break the aliasing
  // rules.
  std::memcpy(&f, &w, 4);
  return f;
}

// Points the geometry's arrays into the struct body (already in native order).
void take_arrays(RpGeometry* g, u8* body, const GeometryLayout& l) {
  if (l.prelit) g->preLitLum = reinterpret_cast<RwRGBA*>(body + l.prelit);
  if (l.triangles) {
    for (s32 i = 0; i < l.sets; ++i)
      g->texCoords[i] = reinterpret_cast<RwTexCoords*>(body + l.texCoords[i]);
    g->triangles = reinterpret_cast<RpTriangle*>(body + l.triangles);
  }
  // This walk must advance exactly as geometry_layout and arrays_to_host_order do, or the pointers
  // land on the wrong data.
  u64 at = l.morph;
  for (s32 i = 0; i < l.M; ++i) {
    RpMorphTarget& mt = g->morphTarget[i];
    const u8* r = body + at;
    // The sphere is decoded into the morph target by value, unlike the arrays, which are only
    // pointed at.
    mt.boundingSphere = {{be_f32(r), be_f32(r + 4), be_f32(r + 8)}, be_f32(r + 12)};
    const bool verts = art_be32(r + 16), normals = art_be32(r + 20);
    at += MORPH_RECORD_SIZE;
    // With no vertices the pointer stays unset even if the record announces an array.
    if (verts && l.V) mt.verts = reinterpret_cast<RwV3d*>(body + at);
    if (verts) at += 12 * u64(l.V);
    if (normals && l.V) mt.normals = reinterpret_cast<RwV3d*>(body + at);
    if (normals) at += 12 * u64(l.V);
  }
}

// Runs twice per geometry: for vertex indexes before the material list is read, and again with
// materialsToo once the number of materials is known. A geometry without a triangle array passes.
bool triangles_in_range(const RpGeometry* g, bool materialsToo) {
  for (s32 t = 0; g->triangles && t < g->numTriangles; ++t) {
    const RpTriangle& tri = g->triangles[t];
    for (u16 v : tri.vertIndex)
      if (v >= g->numVertices) {
        _rwErrorSetf(rwE_BADCHUNK, "geometry: triangle %d names vertex %u of %d", t, v,
                     g->numVertices);
        return false;
      }
    if (materialsToo && tri.matIndex >= g->matList.numMaterials) {
      _rwErrorSetf(rwE_BADCHUNK, "geometry: triangle %d names material %u of %d", t, tri.matIndex,
                   g->matList.numMaterials);
      return false;
    }
  }
  return true;
}

}  // namespace

// ---- Geometry ----------------------------------------------------------------------------------
RpGeometry* inplaceGeometryCreate(s32 numVerts, s32 numTriangles, u32 format) {
  return _rpGeometryCreateRecord(numVerts, numTriangles, format);
}

// Allowed once per geometry: returns 0 on success, or -1 when targets already exist, n is not
// positive or memory runs out.
s32 inplaceGeometryAddMorphTargets(RpGeometry* g, s32 n) {
  if (g->numMorphTargets != 0 || n <= 0) return -1;
  auto* mt = static_cast<RpMorphTarget*>(RwCalloc(u32(n), sizeof(RpMorphTarget)));
  if (!mt) return -1;
  for (s32 i = 0; i < n; ++i) mt[i].parentGeom = g;
  g->morphTarget = mt;
  g->numMorphTargets = n;
  return 0;
}

// Attaches the skin to the geometry and returns the stream, or null on failure. The geometry's
// vertex count must already be set, as the skin body is read against it.
RwStream* inplaceSkinGeometryNativeRead(RwStream* s, RpGeometry* g) {
  u32 length = 0;
  if (!find_chunk(s, rwID_STRUCT, &length, "native skin", NATIVE_SKIN_MIN_VERSION)) return nullptr;
  RpSkin* skin = _rpSkinNativeBodyRead(s, length, u32(g->numVertices));
  if (!skin) return nullptr;
  RpSkinGeometrySetSkin(g, skin);
  return s;
}

RpGeometry* inplaceGeometryNativeRead(RwStream* s, RpGeometry* g) {
  u32 length = 0;
  if (!find_chunk(s, rwID_STRUCT, &length, "native geometry", NATIVE_GEOMETRY_MIN_VERSION))
    return nullptr;
  // The mesh count tells the native reader how many display lists to expect, so the plugin data
  // that brings the mesh has to be read first.
  if (!g->mesh) {
    _rwErrorSetf(rwE_BADCHUNK, "native geometry: no mesh chunk names its display lists");
    return nullptr;
  }
  const s32 start = s->position;
  RwResEntry* entry = nullptr;
  if (!_rpNativeRead(s, g, &entry, g->mesh->numMeshes)) return nullptr;
  // Attached before the length check, so that a failure from here on leaves the entry reachable
  // through the geometry.
  g->repEntry = entry;
  const u32 consumed = u32(s->position - start);
  if (consumed > length) {
    _rwErrorSetf(rwE_BADCHUNK, "native geometry: its data runs past its %u-byte chunk", length);
    return nullptr;
  }
  // Skips what the reader left over, so a native skin chunk can be found next: 200 bytes used of
  // 256 leaves 56 to skip.
  return RwStreamSkip(s, length - consumed) ? g : nullptr;
}

RpGeometry* inplaceGeometryStreamRead(RwStream* s) {
  // Taken before any read moves the stream; the closing step at the end needs it.
  const s32 end = _rwStreamChunkEnd(s);
  u32 length = 0;
  if (!_rwStreamFindStruct(s, &length, GEOMETRY_STRUCT_HEAD, "geometry")) return nullptr;
  u8* body = RwStreamGetCurrentAddress(s);
  // Checking the body's start is enough: the head, the records and the array sizes are all
  // multiples of 4, so every array offset is too.
  if (!body || reinterpret_cast<uintptr_t>(body) % 4) {
    _rwErrorSetf(rwE_BADCHUNK, "geometry: its arrays do not lie on 4-byte boundaries in memory");
    return nullptr;
  }
  GeometryLayout l;
  if (!geometry_layout(body, length, &l)) return nullptr;
  RpGeometry* g = inplaceGeometryCreate(l.V, l.T, l.format);
  if (!g) return nullptr;
  // Once the geometry exists, each failing exit has to go through here to destroy it.
  auto fail = [&]() -> RpGeometry* {
    RpGeometryDestroy(g);
    return nullptr;
  };
  if (inplaceGeometryAddMorphTargets(g, l.M) < 0) return fail();
  // If a later step fails, the body stays converted and marked, so another attempt still reads it
  // correctly.
  if (!l.inHostOrder) arrays_to_host_order(body, l);
  take_arrays(g, body, l);
  const bool native = (l.format & rpGEOMETRYNATIVE) != 0;
  u32 listLength = 0;
  // Order matters: vertex indexes are checked first, the struct is skipped to reach the material
  // list, and material indexes can be checked only after that list is loaded.
  if (!triangles_in_range(g, false) || !RwStreamSkip(s, length) ||
      !find_chunk(s, rwID_MATLIST, &listLength, "material list") ||
      !_rpMaterialListStreamRead(s, &g->matList) || !triangles_in_range(g, true))
    return fail();
  // Meshes are built from the triangles unless a mesh chunk brings them.
  if (!native) g->lockedSinceLastInst = rpGEOMETRYLOCKPOLYGONS;
  // Must precede the native read, which refuses a geometry that has no mesh yet.
  if (!_rwPluginRegistryReadDataChunks(&geometryTKList, s, g)) return fail();
  if (native && (!inplaceGeometryNativeRead(s, g) ||
                 ((l.format & FORMAT_NATIVE_SKIN) && !inplaceSkinGeometryNativeRead(s, g))))
    return fail();
  // Unlocking comes last, when triangles, materials and plugin data are all in place.
  if (!_rwStreamCloseChunk(s, end, "geometry") || !RpGeometryUnlock(g)) return fail();
  return g;
}

// ---- Geometry lists, atomics and clumps -------------------------------------------------------
// The renderer's own readers, with the geometries of the clump's list read in place; an atomic
// without a list reads its own geometry chunk by copying.
rpGeometryList* inplaceGeometryListStreamRead(RwStream* s, rpGeometryList* list) {
  return _rpGeometryListStreamRead(s, list, inplaceGeometryStreamRead);
}

RpAtomic* inplaceClumpAtomicStreamRead(RwStream* s, const rwFrameList* frames,
                                       const rpGeometryList* geometries) {
  return _rpClumpAtomicStreamRead(s, frames, geometries);
}

RpClump* inplaceClumpStreamRead(RwStream* s) {
  return _rpClumpStreamRead(s, inplaceGeometryStreamRead);
}

// ---- Native textures ---------------------------------------------------------------------------
s32 inplaceNativeTextureRead(RwStream* s, RwTexture** out) {
  *out = nullptr;
  u32 length = 0;
  // 88 + 16 + 4 = 108 bytes; the last word, at byte 104, is the image size.
  const u32 head = NATIVE_TEXTURE_HEADER + NATIVE_TEXTURE_RASTER + 4;
  if (!_rwStreamFindStruct(s, &length, head, "native texture")) return 0;
  const u8* h = RwStreamGetCurrentAddress(s);
  if (!h) {
    _rwErrorSetf(rwE_BADARG, "native texture: read in place from memory streams only");
    return 0;
  }
  if (s32(art_be32(h)) != rwCONSOLEPLATFORM) {
    _rwErrorSetf(rwE_BADCHUNK, "native texture: platform %d is not %d", s32(art_be32(h)),
                 rwCONSOLEPLATFORM);
    return 0;
  }
  const u8* rp = h + NATIVE_TEXTURE_HEADER;
  const s32 flags = s32(art_be32(rp));
  // Big-endian halfwords: bytes 1 and 0 give 256.
  const s32 width = rp[4] << 8 | rp[5], height = rp[6] << 8 | rp[7], depth = rp[8];
  if (depth != 4 && depth != 8 && depth != 16 && depth != 32) {
    _rwErrorSetf(rwE_BADCHUNK, "native texture: depth %d is not 4, 8, 16 or 32", depth);
    return 0;
  }
  if ((flags & (rwRASTERFORMATPAL4 | rwRASTERFORMATPAL8)) && depth != 4 && depth != 8) {
    _rwErrorSetf(rwE_BADCHUNK, "native texture: a palette needs depth 4 or 8, not %d", depth);
    return 0;
  }
  // This size includes the alignment padding in front of the pixels.
  const u32 imageSize = art_be32(h + head - 4);
  if (!RwStreamSkip(s, head)) return 0;
  const u32 pad = PadSize32(u32(s->position));
  // 2 bytes for each of 2^depth entries: 32 bytes at depth 4, 512 at depth 8.
  const u32 palette = (flags & (rwRASTERFORMATPAL4 | rwRASTERFORMATPAL8)) ? 2u << depth : 0;
  // The first test keeps imageSize - pad from wrapping below zero; the 64-bit sum keeps a huge
  // image size from wrapping past the second.
  if (imageSize < pad || u64(head) + imageSize + palette > length) {
    _rwErrorSetf(rwE_BADCHUNK,
                 "native texture: image of %u bytes (padding %u) and palette of %u in a %u-byte "
                 "chunk",
                 imageSize, pad, palette, length);
    return 0;
  }
  RwRaster* r =
      RwRasterCreate(width, height, depth,
                     (flags & ~rwRASTERTYPEMASK) | rwRASTERTYPETEXTURE | rwRASTERDONTALLOCATE);
  if (!r) return 0;
  r->native.spare = rp[9];
  r->native.levels = rp[10];
  r->native.paletteFormat = rp[11];
  r->native.flag = art_be32(rp + 12);
  RwStreamSkip(s, pad);
  // An image size of 2068 with 20 bytes of padding leaves 2048 bytes of pixels.
  r->pixelBytes = imageSize - pad;
  r->cpPixels = r->pixelBytes ? RwStreamGetCurrentAddress(s) : nullptr;
  RwStreamSkip(s, r->pixelBytes);
  if (palette) {
    r->palette = RwStreamGetCurrentAddress(s);
    RwStreamSkip(s, palette);
  }
  // Leaves the stream at the end of the struct, whatever trails the palette.
  RwStreamSkip(s, length - head - imageSize - palette);
  // Texture objects made from earlier pixels at these addresses must not be reused.
  GXInvalidateTexAll();
  RwTexture* t = RwTextureCreate(r);
  if (!t) {
    // No texture has taken the raster yet, so it must be released here.
    RwRasterDestroy(r);
    return 0;
  }
  // h still addresses the header, because skipping moves only the stream position.
  t->filterAddressing = art_be32(h + 4) & 0xFFFFu;
  RwConsoleTextureSetLOD(t, h[15], h[19], h[11], be_f32(h + 20));
  // A name may fill all 32 bytes without a terminator; the extra byte supplies one.
  char name[33], mask[33];
  std::memcpy(name, h + 24, 32);
  std::memcpy(mask, h + 56, 32);
  name[32] = mask[32] = '\0';
  RwTextureSetName(t, name);
  RwTextureSetMaskName(t, mask);
  *out = t;
  return 1;
}
