// rw_texture.cpp -- rasters, textures with reference counts, texture dictionaries, and the
// texture, native texture and texture dictionary chunks.

#include "renderkit/rw_local.h"
#include "renderkit/rwdraw_local.h"

// Manages rasters, reference-counted textures and the dictionaries that link them, and converts
// them to and from chunks. A texture owns its raster, and a dictionary holds one reference to each
// texture linked into it; releasing the last reference frees texture and raster together. Texture
// references in a stream are resolved by name in a single current dictionary, so that one must be
// set before they are read. Native textures carry their pixels, aligned to 32 bytes from the
// stream start, which makes chunk sizes depend on the stream position. Plug-in data goes through
// the registry defined here.
RwPluginRegistry textureTKList = {sizeof(RwTexture), sizeof(RwTexture), 0,
                                  nullptr,           nullptr,           "texture"};

namespace {
RwTexDictionary* current_dict = nullptr;
constexpr s32 MAX_RASTER_SIDE = 8192;

// The palette bits are tested before the pixel format, so a palettised raster gets its index depth
// whatever pixel format is also set.
s32 depth_of_format(s32 flags) {
  if (flags & rwRASTERFORMATPAL4) return 4;
  if (flags & rwRASTERFORMATPAL8) return 8;
  switch (flags & rwRASTERFORMATPIXELMASK) {
    case rwRASTERFORMAT1555:
    case rwRASTERFORMAT565:
    case rwRASTERFORMAT4444: return 16;
    case rwRASTERFORMATLUM8: return 8;
    default: return 32;
  }
}

// Texture names compare without regard to ASCII case, up to the name field's length.
bool same_name(const char* a, const char* b) {
  for (s32 i = 0; i < rwTEXTUREBASENAMELENGTH; i++) {
    // Folds A to Z by adding 32, so 'A' (65) matches 'a' (97); other bytes compare exactly.
    const char ca = (a[i] >= 'A' && a[i] <= 'Z') ? char(a[i] + 32) : a[i];
    const char cb = (b[i] >= 'A' && b[i] <= 'Z') ? char(b[i] + 32) : b[i];
    if (ca != cb) return false;
    if (ca == '\0') return true;
  }
  return true;
}

// At most rwTEXTUREBASENAMELENGTH - 1 characters of src, zero-filled to the field's end (a
// native texture stream writes the whole field).
void copy_name(char* dst, const char* src) {
  // Clears first, so src must not point into dst. A null src leaves an empty name.
  std::memset(dst, 0, rwTEXTUREBASENAMELENGTH);
  if (src) std::memcpy(dst, src, strnlen(src, rwTEXTUREBASENAMELENGTH - 1));
}
}  // namespace

// Forgets the pointer without destroying the dictionary, which stays with whoever created it.
void rw_texture_engine_term() { current_dict = nullptr; }

// ---- Rasters ---------------------------------------------------------------------------------
RwRaster* RwRasterCreate(s32 width, s32 height, s32 depth, s32 flags) {
  // The side limit also keeps the arithmetic in range: 8192 x 8192 at depth 32 is 268435456 bytes,
  // well within 32 bits. Zero sizes are accepted and get no pixels.
  if (width < 0 || height < 0 || width > MAX_RASTER_SIDE || height > MAX_RASTER_SIDE || depth < 0 ||
      depth > 32 ||
      ((flags & (rwRASTERFORMATPAL4 | rwRASTERFORMATPAL8)) && depth != 0 && depth != 4 &&
       depth != 8)) {
    _rwErrorSetf(rwE_BADARG, "RwRasterCreate: bad size %d x %d x %d", width, height, depth);
    return nullptr;
  }
  auto* r = static_cast<RwRaster*>(RwCalloc(1, sizeof(RwRaster)));
  if (!r) return nullptr;
  r->width = width;
  r->height = height;
  // Depth 0 means that the format decides.
  r->depth = depth ? depth : depth_of_format(flags);
  r->cType = u8(flags & rwRASTERTYPEMASK);
  r->cFlags = u8(flags & rwRASTERDONTALLOCATE);
  r->cFormat = u8(flags >> 8);
  r->originalWidth = width;
  r->originalHeight = height;
  // Rounds a row up to whole bytes: 5 pixels at depth 4 are 20 bits, so 3 bytes.
  r->stride = (width * r->depth + 7) / 8;
  r->native.levels = 1;
  if (!(flags & rwRASTERDONTALLOCATE) && width > 0 && height > 0) {
    r->pixelBytes = u32(r->stride) * u32(height);
    r->cpPixels = static_cast<u8*>(RwCalloc(1, r->pixelBytes));
    if (!r->cpPixels) {
      RwFree(r);
      return nullptr;
    }
    r->ownsPixels = TRUE;
  }
  return r;
}

RwBool RwRasterDestroy(RwRaster* r) {
  if (!r) return FALSE;
  // Pixels and palette are freed only if the raster owns them; memory attached from elsewhere
  // stays with its owner.
  if (r->ownsPixels) RwFree(r->cpPixels);
  if (r->ownsPalette) RwFree(r->palette);
  RwFree(r);
  return TRUE;
}

u8* RwRasterLock(RwRaster* r, u8 level, s32 lockMode) {
  // Null means there are no pixels or the level does not exist.
  if (!r->cpPixels || level >= RwRasterGetNumLevels(r)) return nullptr;
  if ((r->cType & rwRASTERTYPEMASK) == rwRASTERTYPECAMERATEXTURE) rwgc::fetch_camera_texture(r);
  // The low two bits of privateFlags record the lock mode until RwRasterUnlock clears them. Locks
  // are not counted, so one unlock ends several.
  r->privateFlags |= u8(lockMode & 3);
  return r->cpPixels;
}
RwRaster* RwRasterUnlock(RwRaster* r) {
  r->privateFlags &= u8(~3);
  return r;
}
s32 RwRasterGetWidth(const RwRaster* r) { return r->width; }
s32 RwRasterGetHeight(const RwRaster* r) { return r->height; }
s32 RwRasterGetDepth(const RwRaster* r) { return r->depth; }
s32 RwRasterGetFormat(const RwRaster* r) { return s32(r->cFormat) << 8; }
s32 RwRasterGetType(const RwRaster* r) { return r->cType; }
s32 RwRasterGetNumLevels(const RwRaster* r) {
  // Without the mipmap format bit the stored level count is ignored, and a count of 0 reads as 1.
  if (!(RwRasterGetFormat(r) & rwRASTERFORMATMIPMAP)) return 1;
  return r->native.levels > 1 ? r->native.levels : 1;
}

// ---- Images ----------------------------------------------------------------------------------
RwImage* RwImageCreate(s32 width, s32 height, s32 depth) {
  if (width <= 0 || height <= 0 || width > MAX_RASTER_SIDE || height > MAX_RASTER_SIDE ||
      (depth != 4 && depth != 8 && depth != 32)) {
    _rwErrorSetf(rwE_BADARG, "RwImageCreate: bad size %d x %d x %d", width, height, depth);
    return nullptr;
  }
  auto* image = static_cast<RwImage*>(RwCalloc(1, sizeof(RwImage)));
  if (!image) return nullptr;
  image->width = width;
  image->height = height;
  image->depth = depth;
  image->stride = (width * depth + 7) / 8;
  // The image starts without pixels. RwImageSetPixels only attaches a pointer and RwImageDestroy
  // does not free it, so the caller keeps that memory.
  return image;
}
RwBool RwImageDestroy(RwImage* image) {
  if (!image) return FALSE;
  RwFree(image);
  return TRUE;
}
RwImage* RwImageSetStride(RwImage* image, s32 stride) {
  image->stride = stride;
  return image;
}
RwImage* RwImageSetPixels(RwImage* image, u8* pixels) {
  image->cpPixels = pixels;
  return image;
}

// ---- Textures --------------------------------------------------------------------------------
RwTexture* RwTextureCreate(RwRaster* raster) {
  auto* t = static_cast<RwTexture*>(rw_object_alloc(&textureTKList));
  if (!t) return nullptr;
  t->raster = raster;
  t->refCount = 1;
  // An unlinked texture points to itself in both directions; t->dict tells whether it is in a
  // dictionary.
  t->lInDictionary.next = t->lInDictionary.prev = &t->lInDictionary;
  t->filterAddressing =
      rwFILTERNEAREST | (rwTEXTUREADDRESSWRAP << 8) | (rwTEXTUREADDRESSWRAP << 12);
  if (!_rwPluginRegistryInitObject(&textureTKList, t)) {
    rw_object_free(&textureTKList, t);
    return nullptr;
  }
  return t;
}

// Drops one reference; the rest happens when the count reaches 0. Plug-in destructors run first,
// while raster and dictionary link are still intact, and the texture leaves its dictionary before
// the memory goes, so that no link dangles.
RwBool RwTextureDestroy(RwTexture* t) {
  if (!t) return FALSE;
  if (--t->refCount > 0) return TRUE;
  _rwPluginRegistryDeInitObject(&textureTKList, t);
  if (t->dict) RwTexDictionaryRemoveTexture(t);
  RwRasterDestroy(t->raster);
  rw_object_free(&textureTKList, t);
  return TRUE;
}

RwTexture* RwTextureAddRef(RwTexture* t) {
  t->refCount++;
  return t;
}
RwTexture* RwTextureSetName(RwTexture* t, const char* name) {
  copy_name(t->name, name);
  return t;
}
RwTexture* RwTextureSetMaskName(RwTexture* t, const char* mask) {
  copy_name(t->mask, mask);
  return t;
}
RwTexture* RwTextureSetFilterMode(RwTexture* t, RwTextureFilterMode mode) {
  // The word holds the filter in bits 0 to 7, U addressing in 8 to 11 and V addressing in 12 to
  // 15, and each setter replaces its own field. Setting V to 3 in 0x1106 gives 0x3106.
  t->filterAddressing = (t->filterAddressing & ~0xFFu) | (u32(mode) & 0xFF);
  return t;
}
RwTextureFilterMode RwTextureGetFilterMode(const RwTexture* t) {
  return RwTextureFilterMode(t->filterAddressing & 0xFF);
}
RwTexture* RwTextureSetAddressingU(RwTexture* t, RwTextureAddressMode m) {
  t->filterAddressing = (t->filterAddressing & ~0xF00u) | ((u32(m) & 0xF) << 8);
  return t;
}
RwTexture* RwTextureSetAddressingV(RwTexture* t, RwTextureAddressMode m) {
  t->filterAddressing = (t->filterAddressing & ~0xF000u) | ((u32(m) & 0xF) << 12);
  return t;
}
RwTexture* RwTextureSetAddressing(RwTexture* t, RwTextureAddressMode m) {
  return RwTextureSetAddressingV(RwTextureSetAddressingU(t, m), m);
}
RwTextureAddressMode RwTextureGetAddressingU(const RwTexture* t) {
  return RwTextureAddressMode((t->filterAddressing >> 8) & 0xF);
}
RwTextureAddressMode RwTextureGetAddressingV(const RwTexture* t) {
  return RwTextureAddressMode((t->filterAddressing >> 12) & 0xF);
}
RwRaster* RwTextureGetRaster(const RwTexture* t) { return t->raster; }

RwTexture* RwConsoleTextureSetLOD(RwTexture* t, u8 first, u8 second, u8 third, f32 bias) {
  t->lod[0] = first;
  t->lod[1] = second;
  t->lod[2] = third;
  t->lodBias = bias;
  return t;
}

// Searches the current dictionary by name and loads nothing from a file. The result carries an
// added reference, which the caller gives back with RwTextureDestroy.
RwTexture* RwTextureRead(const char* name, const char* maskName) {
  if (!current_dict) return nullptr;
  RwTexture* t = RwTexDictionaryFindNamedTexture(current_dict, name);
  return t ? RwTextureAddRef(t) : nullptr;
}

// ---- Dictionaries ------------------------------------------------------------------------------
RwTexDictionary* RwTexDictionaryCreate() {
  auto* d = static_cast<RwTexDictionary*>(RwCalloc(1, sizeof(RwTexDictionary)));
  if (!d) return nullptr;
  d->object.type = rwTEXDICTIONARY;
  rwLinkListInitialize(&d->texturesInDict);
  d->lInInstance.next = d->lInInstance.prev = &d->lInInstance;
  return d;
}

// Releases the dictionary's reference to each texture. A texture that is also referenced elsewhere
// survives, and no longer belongs to a dictionary.
RwBool RwTexDictionaryDestroy(RwTexDictionary* d) {
  if (!d) return FALSE;
  while (!rwLinkListEmpty(&d->texturesInDict)) {
    RwTexture* t = rwLLLinkGetData(d->texturesInDict.link.next, RwTexture, lInDictionary);
    // Unlinking comes first: it shortens the list, so the loop ends, and a surviving texture keeps
    // no pointer to the freed dictionary.
    RwTexDictionaryRemoveTexture(t);
    RwTextureDestroy(t);
  }
  if (current_dict == d) current_dict = nullptr;
  RwFree(d);
  return TRUE;
}

// Adds no reference: the dictionary takes over the caller's. A texture can be in one dictionary at
// a time, so it is moved out of its old one.
RwTexture* RwTexDictionaryAddTexture(RwTexDictionary* d, RwTexture* t) {
  if (t->dict) RwTexDictionaryRemoveTexture(t);
  rwLinkListAddLLLink(&d->texturesInDict, &t->lInDictionary);
  t->dict = d;
  return t;
}

// The reference count does not change, so the reference the dictionary held passes to the caller.
RwTexture* RwTexDictionaryRemoveTexture(RwTexture* t) {
  if (t->dict) rwLLLinkRemove(&t->lInDictionary);
  t->dict = nullptr;
  return t;
}

RwTexture* RwTexDictionaryFindNamedTexture(RwTexDictionary* d, const char* name) {
  for (RwLLLink* l = d->texturesInDict.link.next; l != &d->texturesInDict.link; l = l->next) {
    RwTexture* t = rwLLLinkGetData(l, RwTexture, lInDictionary);
    if (same_name(t->name, name)) return t;
  }
  return nullptr;
}

const RwTexDictionary* RwTexDictionaryForAllTextures(const RwTexDictionary* d, RwTextureCallBack cb,
                                                     void* data) {
  for (RwLLLink* l = d->texturesInDict.link.next; l != &d->texturesInDict.link;) {
    // Fetched before the callback, which may therefore unlink or destroy the texture it is given,
    // but not the one after it. A null return from the callback ends the walk.
    RwLLLink* next = l->next;
    if (!cb(rwLLLinkGetData(l, RwTexture, lInDictionary), data)) break;
    l = next;
  }
  return d;
}

RwTexDictionary* RwTexDictionaryGetCurrent() { return current_dict; }
RwTexDictionary* RwTexDictionarySetCurrent(RwTexDictionary* d) {
  current_dict = d;
  return d;
}

// ---- Texture chunk ---------------------------------------------------------------------------
bool rw_texture_stream_read(RwStream* s, RwTexture** out) {
  *out = nullptr;
  // Must be saved first, as the struct and string headers read below overwrite the stream's
  // record.
  const s32 end = _rwStreamChunkEnd(s);
  u32 length = 0;
  if (!_rwStreamFindStruct(s, &length, 4, "texture")) return false;
  u32 filtering = 0;
  // The length is at least 4 here, so the subtraction cannot wrap; a longer struct has its surplus
  // skipped.
  if (!rw_read_u32(s, &filtering) || !RwStreamSkip(s, length - 4)) return false;
  char name[rwTEXTUREBASENAMELENGTH], mask[rwTEXTUREBASENAMELENGTH];
  if (!_rwStringStreamFindAndRead(name, sizeof name, s)) return false;
  if (!_rwStringStreamFindAndRead(mask, sizeof mask, s)) return false;
  RwTexture* t = RwTextureRead(name, mask);
  // The extension belongs to the texture; without one it is read into a scratch texture so
  // that the stream stays in step.
  if (t) {
    // t is the dictionary's own object with one more reference, not a copy, so plug-in data and
    // modes read here are seen by its other users as well.
    if (!_rwPluginRegistryReadDataChunks(&textureTKList, s, t)) {
      RwTextureDestroy(t);
      return false;
    }
    // The filtering of the reference wins only when it names a mode.
    if (filtering & 0xFF) RwTextureSetFilterMode(t, RwTextureFilterMode(filtering & 0xFF));
    // An addressing field of 0 leaves the texture's setting alone: filtering 0x3002 changes the
    // filter to 2 and V to 3 but not U.
    if (filtering & 0xF00) RwTextureSetAddressingU(t, RwTextureAddressMode((filtering >> 8) & 0xF));
    if (filtering & 0xF000)
      RwTextureSetAddressingV(t, RwTextureAddressMode((filtering >> 12) & 0xF));
  } else {
    u32 extLength = 0;
    // Without a texture the extension is stepped over by its length and no plug-in reader runs.
    if (!RwStreamFindChunk(s, rwID_EXTENSION, &extLength, nullptr) || !RwStreamSkip(s, extLength))
      return false;
  }
  if (!_rwStreamCloseChunk(s, end, "texture")) {
    if (t) RwTextureDestroy(t);
    return false;
  }
  *out = t;
  // A name that was not found still counts as success, with *out null; false means that the stream
  // could not be read. RwTextureStreamRead returns null for both, so callers that must tell them
  // apart use this function.
  return true;
}

RwTexture* RwTextureStreamRead(RwStream* s) {
  RwTexture* t = nullptr;
  return rw_texture_stream_read(s, &t) ? t : nullptr;
}

s32 RwTextureStreamGetSize(const RwTexture* t) {
  // Includes the texture chunk's own header, which is why RwTextureStreamWrite subtracts 12 for
  // the length it stores.
  return s32(rwCHUNKHEADERSIZE) * 2 + 4 + _rwStringStreamGetSize(t->name) +
         _rwStringStreamGetSize(t->mask) + _rwPluginRegistryGetSize(&textureTKList, t);
}

const RwTexture* RwTextureStreamWrite(const RwTexture* t, RwStream* s) {
  if (!RwStreamWriteChunkHeader(s, rwID_TEXTURE, RwTextureStreamGetSize(t) - 12) ||
      !RwStreamWriteChunkHeader(s, rwID_STRUCT, 4) || !rw_write_u32(s, t->filterAddressing) ||
      !_rwStringStreamWrite(t->name, s) || !_rwStringStreamWrite(t->mask, s) ||
      !_rwPluginRegistryWriteDataChunks(&textureTKList, s, t))
    return nullptr;
  return t;
}

// ---- Native texture --------------------------------------------------------------------------
namespace {
constexpr u32 NATIVE_HEADER_SIZE = 88;
constexpr u32 NATIVE_RASTER_SIZE = 16;

// Bytes to the next multiple of 32: position 100 gives 28, and 128 gives 0.
u32 pad32(s32 position) { return u32(-position) & 31u; }
// Two bytes for each of the 2^depth entries: 32 bytes at depth 4, 512 at depth 8.
u32 palette_bytes(const RwRaster* r) { return (r->cFormat & 0x60) ? 2u << r->depth : 0u; }
}  // namespace

// Reads the struct inside a native texture chunk whose header the caller has already consumed. The
// order is fixed header, image size, padding, image, palette; plug-in data behind the struct is
// left to the caller.
RwTexture* RwTextureNativeStreamRead(RwStream* s) {
  u32 length = 0;
  if (!_rwStreamFindStruct(s, &length, NATIVE_HEADER_SIZE + NATIVE_RASTER_SIZE + 4,
                           "native texture"))
    return nullptr;
  const s32 bodyStart = s->position;
  u8 h[NATIVE_HEADER_SIZE + NATIVE_RASTER_SIZE];
  if (!rw_read_exact(s, h, sizeof h, "native texture header")) return nullptr;
  if (s32(rw_be32(h)) != rwCONSOLEPLATFORM) {
    _rwErrorSetf(rwE_BADCHUNK, "native texture: platform %d is not %d", s32(rw_be32(h)),
                 rwCONSOLEPLATFORM);
    return nullptr;
  }
  const u32 filtering = rw_be32(h + 4);
  const u8* rp = h + NATIVE_HEADER_SIZE;
  const s32 flags = s32(rw_be32(rp));
  const s32 width = (rp[4] << 8) | rp[5];
  const s32 height = (rp[6] << 8) | rp[7];
  const s32 depth = rp[8];
  if (depth != 4 && depth != 8 && depth != 16 && depth != 32) {
    _rwErrorSetf(rwE_BADCHUNK, "native texture: depth %d is not 4, 8, 16 or 32", depth);
    return nullptr;
  }
  if ((flags & (rwRASTERFORMATPAL4 | rwRASTERFORMATPAL8)) && depth != 4 && depth != 8) {
    _rwErrorSetf(rwE_BADCHUNK, "native texture: a palette needs depth 4 or 8, not %d", depth);
    return nullptr;
  }
  u32 imageSize = 0;
  if (!rw_read_u32(s, &imageSize)) return nullptr;
  const u32 pad = pad32(s->position);
  const u32 used = NATIVE_HEADER_SIZE + NATIVE_RASTER_SIZE + 4;
  // The stored image size includes the padding, so it cannot be smaller than it. Adding in 64 bits
  // keeps a huge size from wrapping past the length check.
  if (imageSize < pad || u64(imageSize) + used > length) {
    _rwErrorSetf(rwE_BADCHUNK, "native texture: image of %u bytes (padding %u) in a %u-byte chunk",
                 imageSize, pad, length);
    return nullptr;
  }
  RwRaster* r =
      RwRasterCreate(width, height, depth,
                     (flags & ~rwRASTERTYPEMASK) | rwRASTERTYPETEXTURE | rwRASTERDONTALLOCATE);
  if (!r) return nullptr;
  r->cFlags = 0;
  r->native.spare = rp[9];
  r->native.levels = rp[10];
  r->native.paletteFormat = rp[11];
  r->native.flag = rw_be32(rp + 12);
  const u32 pal = palette_bytes(r);
  // The palette size is known only now, so the length is checked again before anything is
  // allocated for it.
  if (u64(imageSize) + used + pal > length) {
    RwRasterDestroy(r);
    rw_error_chunk("native texture palette", imageSize + used + pal, length);
    return nullptr;
  }
  // From here to the creation of the texture each failure must free the raster; the ownership
  // flags set along the way make that release just what was allocated.
  auto fail = [&]() -> RwTexture* {
    RwRasterDestroy(r);
    return nullptr;
  };
  if (!RwStreamSkip(s, pad)) return fail();
  r->pixelBytes = imageSize - pad;
  if (r->pixelBytes) {
    r->cpPixels = static_cast<u8*>(RwMalloc(r->pixelBytes));
    if (!r->cpPixels) return fail();
    r->ownsPixels = TRUE;
    if (!rw_read_exact(s, r->cpPixels, r->pixelBytes, "native texture image")) return fail();
  }
  if (pal) {
    r->palette = static_cast<u8*>(RwMalloc(pal));
    if (!r->palette) return fail();
    r->ownsPalette = TRUE;
    if (!rw_read_exact(s, r->palette, pal, "native texture palette")) return fail();
  }
  const u32 consumed = u32(s->position - bodyStart);
  // Skips what a longer struct holds after the palette, so the stream stands exactly at its end.
  if (consumed < length && !RwStreamSkip(s, length - consumed)) return fail();
  // From this point the texture owns the raster, and fail must not be used once it exists.
  RwTexture* t = RwTextureCreate(r);
  if (!t) return fail();
  t->filterAddressing = filtering & 0xFFFFu;
  RwConsoleTextureSetLOD(t, h[15], h[19], h[11], 0.0f);
  u32 bias = rw_be32(h + 20);
  // The LOD bias travels as the bit pattern of a float, so the bits are copied instead of
  // converting the integer.
  std::memcpy(&t->lodBias, &bias, 4);
  // One byte more than the 32-byte fields, since a full field has no terminator of its own.
  char name[33], mask[33];
  std::memcpy(name, h + 24, 32);
  std::memcpy(mask, h + 56, 32);
  name[32] = mask[32] = '\0';
  RwTextureSetName(t, name);
  RwTextureSetMaskName(t, mask);
  return t;
}

// Mirrors RwTextureNativeStreamRead byte for byte, so a change of layout must be made in both. It
// writes the struct chunk alone; the caller writes the enclosing header before it and the plug-in
// data after it.
const RwTexture* RwTextureNativeStreamWrite(const RwTexture* t, RwStream* s) {
  const RwRaster* r = t->raster;
  if (!r || r->width > 0xFFFF || r->height > 0xFFFF) {
    _rwErrorSetf(rwE_BADARG, "native texture \"%s\": no raster to write", t->name);
    return nullptr;
  }
  const u32 pal = palette_bytes(r);
  if (pal && !r->palette) {
    _rwErrorSetf(rwE_BADARG, "native texture \"%s\": palettised raster without a palette", t->name);
    return nullptr;
  }
  // The image starts on a multiple of 32 bytes from the stream start.
  const s32 bodyStart = s->position + 12;
  const u32 imageStart = u32(bodyStart) + NATIVE_HEADER_SIZE + NATIVE_RASTER_SIZE + 4;
  // Written at position 0, the body starts at 12 and the image would start at 120, so 8 bytes of
  // padding move it to 128.
  const u32 pad = pad32(s32(imageStart));
  const u32 imageSize = pad + r->pixelBytes;
  const u32 body = NATIVE_HEADER_SIZE + NATIVE_RASTER_SIZE + 4 + imageSize + pal;
  u8 h[NATIVE_HEADER_SIZE + NATIVE_RASTER_SIZE + 4] = {};
  rw_put_be32(h, rwCONSOLEPLATFORM);
  rw_put_be32(h + 4, t->filterAddressing & 0xFFFFu);
  h[11] = t->lod[2];
  h[15] = t->lod[0];
  h[19] = t->lod[1];
  u32 bias;
  std::memcpy(&bias, &t->lodBias, 4);
  rw_put_be32(h + 20, bias);
  std::memcpy(h + 24, t->name, 32);
  std::memcpy(h + 56, t->mask, 32);
  u8* rp = h + NATIVE_HEADER_SIZE;
  // Puts format and type back into the single flags word that the reader passes to RwRasterCreate.
  rw_put_be32(rp, (u32(r->cFormat) << 8) | r->cType);
  rp[4] = u8(r->width >> 8);
  rp[5] = u8(r->width);
  rp[6] = u8(r->height >> 8);
  rp[7] = u8(r->height);
  rp[8] = u8(r->depth);
  rp[9] = r->native.spare;
  rp[10] = r->native.levels;
  rp[11] = r->native.paletteFormat;
  rw_put_be32(rp + 12, r->native.flag);
  rw_put_be32(h + NATIVE_HEADER_SIZE + NATIVE_RASTER_SIZE, imageSize);
  static const u8 zeros[32] = {};
  if (!RwStreamWriteChunkHeader(s, rwID_STRUCT, s32(body)) || !RwStreamWrite(s, h, sizeof h) ||
      !RwStreamWrite(s, zeros, pad) ||
      (r->pixelBytes && !RwStreamWrite(s, r->cpPixels, r->pixelBytes)) ||
      (pal && !RwStreamWrite(s, r->palette, pal)))
    return nullptr;
  return t;
}

// ---- Texture dictionary chunk ---------------------------------------------------------------
RwTexDictionary* RwTexDictionaryStreamRead(RwStream* s) {
  const s32 end = _rwStreamChunkEnd(s);
  u32 length = 0;
  if (!_rwStreamFindStruct(s, &length, 4, "texture dictionary")) return nullptr;
  s16 words[2];
  if (!RwStreamReadInt16(s, words, 4) || !RwStreamSkip(s, length - 4)) return nullptr;
  // The count is unsigned in the stream; without the cast 40000 would turn negative and no texture
  // would be read.
  const s32 count = u16(words[0]);
  RwTexDictionary* d = RwTexDictionaryCreate();
  if (!d) return nullptr;
  for (s32 i = 0; i < count; ++i) {
    u32 chunkLength = 0;
    if (!RwStreamFindChunk(s, rwID_TEXTURENATIVE, &chunkLength, nullptr)) {
      RwTexDictionaryDestroy(d);
      return nullptr;
    }
    const s32 textureEnd = _rwStreamChunkEnd(s);
    RwTexture* t = RwTextureNativeStreamRead(s);
    if (!t) {
      RwTexDictionaryDestroy(d);
      return nullptr;
    }
    // Linked in before its plug-in data is read, so that destroying the dictionary on failure
    // frees this texture too.
    RwTexDictionaryAddTexture(d, t);
    if (!_rwPluginRegistryReadDataChunks(&textureTKList, s, t) ||
        !_rwStreamCloseChunk(s, textureEnd, "native texture")) {
      RwTexDictionaryDestroy(d);
      return nullptr;
    }
  }
  u32 extLength = 0;
  if (!RwStreamFindChunk(s, rwID_EXTENSION, &extLength, nullptr) || !RwStreamSkip(s, extLength) ||
      !_rwStreamCloseChunk(s, end, "texture dictionary")) {
    RwTexDictionaryDestroy(d);
    return nullptr;
  }
  return d;
}

namespace {
// Writes the native texture chunk of t into a scratch stream at the same 32-byte phase, to
// learn its size before its header is written.
s32 native_chunk_body_size(const RwTexture* t, s32 position) {
  const RwRaster* r = t->raster;
  // Nothing is written here; the size is pure arithmetic. position is where the native texture's
  // chunk header will begin, so two 12-byte headers and 108 fixed bytes precede the image. At
  // position 28 the image would start at 160, a multiple of 32, and needs no padding.
  const u32 imageStart = u32(position) + 12 + 12 + NATIVE_HEADER_SIZE + NATIVE_RASTER_SIZE + 4;
  return s32(12 + NATIVE_HEADER_SIZE + NATIVE_RASTER_SIZE + 4 + pad32(s32(imageStart)) +
             r->pixelBytes + palette_bytes(r)) +
         _rwPluginRegistryGetSize(&textureTKList, t);
}
}  // namespace

// Walks the list twice: once to compute the total length, which the first header needs, and once
// to write. The list and the textures must not change in between.
const RwTexDictionary* RwTexDictionaryStreamWrite(const RwTexDictionary* d, RwStream* s) {
  s32 count = 0;
  for (RwLLLink* l = d->texturesInDict.link.next; l != &d->texturesInDict.link; l = l->next)
    count++;
  if (count > 0xFFFF) {
    _rwErrorSetf(rwE_BADARG, "texture dictionary: %d textures (at most 65535)", count);
    return nullptr;
  }
  // The body's size depends on where each image lands; measure by walking the positions.
  s32 pos = s->position + 12 + 12 + 4;
  s32 body = 12 + 4;
  for (RwLLLink* l = d->texturesInDict.link.next; l != &d->texturesInDict.link; l = l->next) {
    s32 n = native_chunk_body_size(rwLLLinkGetData(l, RwTexture, lInDictionary), pos);
    body += 12 + n;
    // Must advance exactly as the writing will: the next texture's padding depends on it, so a
    // plug-in whose reported size differs from what it writes would spoil the lengths after it.
    pos += 12 + n;
  }
  // Room for the empty extension header written at the end, which RwTexDictionaryStreamRead
  // requires.
  body += 12;
  s16 words[2] = {s16(count), 0};
  if (!RwStreamWriteChunkHeader(s, rwID_TEXDICTIONARY, body) ||
      !RwStreamWriteChunkHeader(s, rwID_STRUCT, 4) || !RwStreamWriteInt16(s, words, 4))
    return nullptr;
  for (RwLLLink* l = d->texturesInDict.link.next; l != &d->texturesInDict.link; l = l->next) {
    const RwTexture* t = rwLLLinkGetData(l, RwTexture, lInDictionary);
    // The size is worked out while s->position still stands before this header, the same point
    // that the measuring walk used.
    if (!RwStreamWriteChunkHeader(s, rwID_TEXTURENATIVE, native_chunk_body_size(t, s->position)) ||
        !RwTextureNativeStreamWrite(t, s) ||
        !_rwPluginRegistryWriteDataChunks(&textureTKList, s, t))
      return nullptr;
  }
  return RwStreamWriteChunkHeader(s, rwID_EXTENSION, 0) ? d : nullptr;
}
