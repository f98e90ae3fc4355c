// rv_plugins.cpp -- the Rvobj, Rvsobj, Rvmaterial and ColorSet plug-ins: their registration,
// construction, copies and versioned stream chunks.

#include "scene/plugins/rv_plugins.h"

#include <cstring>

#include "scene/plugins/plugins_local.h"

// Four plug-ins add data to clumps, atomics, materials and geometry through the kit's callbacks,
// which find it in the host object by the offset its registration returned. Rvsobj and Rvmaterial
// chunks open with a word whose low 16 bits are a version; the reader takes the fields that
// version has, checks the length before reading them and skips what follows. Fields an old chunk
// lacks keep their earlier values, at first the constructor's. Writers emit one fixed version, and
// the size functions must stay in step with them. Rvmaterial and ColorSet data own heap blocks,
// which their destructors free.
s32 RvobjGlobalOffset = -1, RvobjLocalOffset = -1;
s32 RvsobjGlobalOffset = -1, RvsobjLocalOffset = -1;
s32 RvmaterialGlobalOffset = -1, RvmaterialLocalOffset = -1;
s32 ColorSetGlobalOffset = -1, ColorSetLocalOffset = -1, ColorSetInstances = 0;

namespace {

// The engine-level parts of the three engine plug-ins hold nothing.
void* engine_nothing(void* instance, s32, s32) { return instance; }

template <class T>
T* data_at(void* object, s32 offset) {
  // Nothing checks the type: T must be the structure whose size was registered to get this offset.
  return reinterpret_cast<T*>(static_cast<u8*>(object) + offset);
}
template <class T>
const T* data_at(const void* object, s32 offset) {
  return reinterpret_cast<const T*>(static_cast<const u8*>(object) + offset);
}

// Fails a chunk read whose body is shorter than its version says.
bool body_holds(s32 length, u64 need, const char* what) {
  // The comparison is made in 64 bits so that a need computed from a count in the stream cannot
  // wrap to a small number and pass.
  if (u64(length) >= need) return true;
  _rwErrorSetf(rwE_BADCHUNK, "%s chunk: %d bytes, its version needs %llu", what, length,
               static_cast<unsigned long long>(need));
  return false;
}

// Skips what a newer version wrote after the fields this one reads.
RwStream* skip_tail(RwStream* s, s32 length, u32 read) {
  // Callers have checked that length is at least read. A 20-byte Rvsobj chunk of a later version
  // has 16 bytes read and 4 skipped, which leaves the stream at the next chunk.
  return u32(length) > read ? RwStreamSkip(s, u32(length) - read) : s;
}

// ---- Rvobj --------------------------------------------------------------------------------------
void* rvobj_construct(void* clump, s32 offset, s32) {
  data_at<RvobjData>(clump, offset)->object = nullptr;
  return clump;
}
void* rvobj_copy(void* dst, const void* src, s32 offset, s32) {
  *data_at<RvobjData>(dst, offset) = *data_at<RvobjData>(src, offset);
  return dst;
}

// ---- Rvsobj -------------------------------------------------------------------------------------
constexpr u32 RVSOBJ_VERSION = 3;
// Four words: version, id, value and pipeline. A new field has to change this, the version, the
// writer and the reader together.
constexpr u32 RVSOBJ_STREAM_SIZE = 16;

void* rvsobj_construct(void* atomic, s32 offset, s32) {
  *data_at<RvsobjData>(atomic, offset) = {0, 0.0f, nullptr, 0};
  return atomic;
}
void* rvsobj_copy(void* dst, const void* src, s32 offset, s32) {
  RvsobjData* d = data_at<RvsobjData>(dst, offset);
  const RvsobjData* s = data_at<RvsobjData>(src, offset);
  // The pointer member that the constructor sets to null is not taken over, so the copy does not
  // refer to what src points at.
  d->id = s->id;
  d->value = s->value;
  d->pipeline = s->pipeline;
  return dst;
}

// ---- Rvmaterial ---------------------------------------------------------------------------------
constexpr u32 RVMATERIAL_STREAM_SIZE = 28;

RvmaterialIdList* id_list_alloc(u32 flag, u32 count) {
  // Header and entries share one block, so a single RwFree releases both. The 12 bytes are the
  // header's size, and entries starts right behind it at list + 1.
  auto* list = static_cast<RvmaterialIdList*>(RwMalloc(12 + 4 * count));
  if (!list) return nullptr;
  list->flag = flag;
  list->count = count;
  list->entries = reinterpret_cast<u32*>(list + 1);
  return list;
}

void rvmaterial_free_blocks(RvmaterialData* d) {
  // Clearing the pointers after freeing lets the reader call this before it fills the data again,
  // without the destructor later freeing the same blocks twice.
  RwFree(d->floats.get());
  RwFree(d->idList.get());
  d->floats = nullptr;
  d->idList = nullptr;
}

void* rvmaterial_construct(void* material, s32 offset, s32) {
  RvmaterialData* d = data_at<RvmaterialData>(material, offset);
  *d = {};
  // These defaults stay in force for chunks too old to hold the fields: the bytes arrive with
  // version 3, second with version 4.
  std::memset(d->bytes, 255, sizeof d->bytes);
  d->second = 5.0f;
  return material;
}
void* rvmaterial_destruct(void* material, s32 offset, s32) {
  rvmaterial_free_blocks(data_at<RvmaterialData>(material, offset));
  return material;
}
void* rvmaterial_copy(void* dst, const void* src, s32 offset, s32) {
  RvmaterialData* d = data_at<RvmaterialData>(dst, offset);
  const RvmaterialData* s = data_at<RvmaterialData>(src, offset);
  d->id = s->id;
  d->first = s->first;
  std::memcpy(d->bytes, s->bytes, sizeof d->bytes);
  d->second = s->second;
  d->zbias = s->zbias;
  d->last = s->last;
  // The list is copied in depth because each material's destructor frees its own. The old one goes
  // first and the pointer is cleared, so a failed allocation leaves dst with no list instead of a
  // freed one. The floats block of dst is left as it is.
  RwFree(d->idList.get());
  d->idList = nullptr;
  if (const RvmaterialIdList* from = s->idList) {
    RvmaterialIdList* list = id_list_alloc(from->flag, from->count);
    if (!list) return nullptr;
    std::memcpy(list->entries.get(), from->entries.get(), 4 * from->count);
    d->idList = list;
  }
  return dst;
}

u32 rvmaterial_stream_size(const RvmaterialData* d) {
  u32 n = RVMATERIAL_STREAM_SIZE;
  // Mirrors the writer's optional parts: a count with 4 bytes per id, and four floats. Three ids
  // and the floats give 28 + 16 + 16 = 60 bytes.
  if (d->idList) n += 4 + 4 * d->idList->count;
  if (d->floats) n += 16;
  return n;
}

// ---- ColorSet -----------------------------------------------------------------------------------
void* colorset_open(void* instance, s32, s32) {
  ColorSetInstances++;
  return instance;
}
void* colorset_close(void* instance, s32, s32) {
  ColorSetInstances--;
  return instance;
}
void* colorset_construct(void* geometry, s32 offset, s32) {
  *data_at<ColorSetData>(geometry, offset) = {0, nullptr, nullptr};
  return geometry;
}
void* colorset_destruct(void* geometry, s32 offset, s32) {
  ColorSetData* d = data_at<ColorSetData>(geometry, offset);
  if (d->sets) {
    // The sets are separate allocations, so they are freed before the array that holds their
    // addresses.
    for (u32 i = 0; i < d->numSets; ++i) RwFree(d->sets.get()[i].get());
    RwFree(d->sets.get());
  }
  if (d->meshes) {
    // ColorSetData keeps no mesh count of its own. The geometry's mesh header must still be there,
    // with the number of meshes the array was built for, when this runs.
    const RpMeshHeader* mesh = static_cast<const RpGeometry*>(geometry)->mesh;
    const u32 numMeshes = mesh ? mesh->numMeshes : 0;
    for (u32 m = 0; m < numMeshes; ++m)
      for (addr32<void>& array : d->meshes.get()[m].arrays) RwFree(array.get());
    RwFree(d->meshes.get());
  }
  *d = {0, nullptr, nullptr};
  return geometry;
}

}  // namespace

// ---- Rvobj --------------------------------------------------------------------------------------
RwStream* RvobjDataReadStream(RwStream* s, s32 length, void*, s32, s32) {
  // Whatever the chunk holds is passed over so that the stream stands at the next one; the object
  // pointer is run-time state and is neither written nor restored.
  return RwStreamSkip(s, u32(length));
}
RwStream* RvobjDataWriteStream(RwStream* s, s32, const void*, s32, s32) { return s; }
s32 RvobjDataGetStreamSize(const void*, s32, s32) { return 0; }

RwBool RpClumpRvobjPluginAttach() {
  // The engine part reserves 4 bytes that its callbacks leave alone; the useful data is the clump
  // part registered next.
  RvobjGlobalOffset = RwEngineRegisterPlugin(4, rwID_RVOBJPLUGIN, engine_nothing, engine_nothing);
  RvobjLocalOffset = RpClumpRegisterPlugin(sizeof(RvobjData), rwID_RVOBJPLUGIN, rvobj_construct,
                                           nullptr, rvobj_copy);
  return RvobjGlobalOffset >= 0 && RvobjLocalOffset >= 0 &&
         RpClumpRegisterPluginStream(rwID_RVOBJPLUGIN, RvobjDataReadStream, RvobjDataWriteStream,
                                     RvobjDataGetStreamSize) >= 0;
}

// ---- Rvsobj -------------------------------------------------------------------------------------
RwStream* RvsobjDataReadStream(RwStream* s, s32 length, void* atomic, s32 offset, s32) {
  RvsobjData* d = data_at<RvsobjData>(atomic, offset);
  u32 word = 0;
  // The length is checked twice: for 8 bytes, the smallest layout, before the version is known,
  // and then for what that version needs.
  if (!body_holds(length, 8, "Rvsobj") || !plugin_read_u32(s, &word)) return nullptr;
  const u32 version = word & 0xFFFF;
  // Version 1 holds the version and id, version 2 adds value and version 3 adds pipeline. A
  // version 2 chunk of 12 bytes therefore leaves pipeline as it was.
  const u32 read = version >= 3 ? 16 : version >= 2 ? 12 : 8;
  if (!body_holds(length, read, "Rvsobj") || !plugin_read_u32(s, &d->id)) return nullptr;
  if (version >= 2 && !plugin_read_f32(s, &d->value)) return nullptr;
  if (version >= 3 && !plugin_read_u32(s, &d->pipeline)) return nullptr;
  return skip_tail(s, length, read);
}

RwStream* RvsobjDataWriteStream(RwStream* s, s32, const void* atomic, s32 offset, s32) {
  const RvsobjData* d = data_at<RvsobjData>(atomic, offset);
  // The order must match the reader's, which tells the fields apart by position alone.
  return plugin_write_u32(s, RVSOBJ_VERSION) && plugin_write_u32(s, d->id) &&
                 plugin_write_f32(s, d->value) && plugin_write_u32(s, d->pipeline)
             ? s
             : nullptr;
}
s32 RvsobjDataGetStreamSize(const void*, s32, s32) { return RVSOBJ_STREAM_SIZE; }

RwBool RpAtomicRvsobjPluginAttach() {
  RvsobjGlobalOffset = RwEngineRegisterPlugin(4, rwID_RVSOBJPLUGIN, engine_nothing, engine_nothing);
  RvsobjLocalOffset = RpAtomicRegisterPlugin(sizeof(RvsobjData), rwID_RVSOBJPLUGIN,
                                             rvsobj_construct, nullptr, rvsobj_copy);
  // The stream functions are registered only once both offsets are valid, and a negative result
  // from any of the three makes the attach fail.
  return RvsobjGlobalOffset >= 0 && RvsobjLocalOffset >= 0 &&
         RpAtomicRegisterPluginStream(rwID_RVSOBJPLUGIN, RvsobjDataReadStream,
                                      RvsobjDataWriteStream, RvsobjDataGetStreamSize) >= 0;
}

// ---- Rvmaterial ---------------------------------------------------------------------------------
RwStream* RvmaterialDataReadStream(RwStream* s, s32 length, void* material, s32 offset, s32) {
  RvmaterialData* d = data_at<RvmaterialData>(material, offset);
  u32 word = 0;
  if (!body_holds(length, 12, "Rvmaterial") || !plugin_read_u32(s, &word) ||
      !plugin_read_u32(s, &d->id) || !plugin_read_f32(s, &d->first))
    return nullptr;
  // The version sits in the low 16 bits; the flags for the optional parts are tested on the whole
  // word.
  const u32 version = word & 0xFFFF;
  u64 read = 12;
  // A chunk read twice replaces what the first one made.
  rvmaterial_free_blocks(d);
  if (version >= 2 && (word & RVMATERIAL_HAS_ID_LIST)) {
    u32 n = 0;
    // The count is checked against the length before anything is allocated. In 32 bits, 0x40000000
    // entries would wrap to 0 bytes; in 64 bits they come to 4294967296 and are refused.
    if (!body_holds(length, read + 4, "Rvmaterial") || !plugin_read_u32(s, &n) ||
        !body_holds(length, read + 4 + 4 * u64(n), "Rvmaterial id list"))
      return nullptr;
    RvmaterialIdList* list = id_list_alloc((word & RVMATERIAL_LIST_FLAG) ? 1 : 0, n);
    if (!list) {
      _rwErrorSetf(rwE_NOMEM, "Rvmaterial chunk: no memory for an id list of %u entries", n);
      return nullptr;
    }
    // The list is handed to the material before its entries are read, so that if the read fails
    // the destructor still frees it.
    d->idList = list;
    if (n && !RwStreamReadInt32(s, reinterpret_cast<s32*>(list->entries.get()), 4 * n))
      return nullptr;
    read += 4 + 4 * u64(n);
  }
  const bool floats = version >= 4 && (word & RVMATERIAL_HAS_FLOATS);
  // Everything after the id list is measured at once. Version 5 with three ids and the floats has
  // read = 28 and needs 28 + 4 + 8 + 16 + 4 = 60 bytes, the same as rvmaterial_stream_size gives.
  const u64 need = read + (version >= 3 ? 4 : 0) + (version >= 4 ? 8 : 0) + (floats ? 16 : 0) +
                   (version >= 5 ? 4 : 0);
  if (!body_holds(length, need, "Rvmaterial")) return nullptr;
  u32 bytes = 0;
  if (version >= 3) {
    if (!plugin_read_u32(s, &bytes)) return nullptr;
    // The highest byte of the word comes first, whatever the host's byte order: 0x11223344 gives
    // 0x11 in bytes[0]. The writer packs them the same way.
    d->bytes[0] = u8(bytes >> 24);
    d->bytes[1] = u8(bytes >> 16);
    d->bytes[2] = u8(bytes >> 8);
    d->bytes[3] = u8(bytes);
  }
  if (version >= 4 && (!plugin_read_f32(s, &d->second) || !plugin_read_f32(s, &d->zbias)))
    return nullptr;
  if (floats) {
    // Reading into a local first moves the stream past the 16 bytes even when the allocation
    // fails, so last is still read from the right place.
    f32 four[4];
    if (!RwStreamReadReal(s, four, sizeof four)) return nullptr;
    // Without memory for them the floats are dropped: a scrolling material then stands still.
    if (auto* block = static_cast<f32*>(RwMalloc(sizeof four))) {
      std::memcpy(block, four, sizeof four);
      d->floats = block;
    }
  }
  if (version >= 5 && !plugin_read_u32(s, &d->last)) return nullptr;
  // need was checked against length above, so it fits in 32 bits here.
  return skip_tail(s, length, u32(need));
}

RwStream* RvmaterialDataWriteStream(RwStream* s, s32, const void* material, s32 offset, s32) {
  const RvmaterialData* d = data_at<RvmaterialData>(material, offset);
  const RvmaterialIdList* list = d->idList;
  // The fields from version 3 to 5 are written unconditionally, so this constant must be a version
  // for which the reader takes them all, 5 or later. The flags are set from the blocks actually
  // present, because the reader has no other sign of them.
  u32 word = RVMATERIAL_VERSION;
  if (d->floats) word |= RVMATERIAL_HAS_FLOATS;
  if (list) word |= RVMATERIAL_HAS_ID_LIST | (list->flag ? RVMATERIAL_LIST_FLAG : 0);
  bool ok =
      plugin_write_u32(s, word) && plugin_write_u32(s, d->id) && plugin_write_f32(s, d->first);
  // An empty list still writes its count of 0, since its flag is set and the reader expects the
  // word.
  if (ok && list)
    ok =
        plugin_write_u32(s, list->count) &&
        (list->count == 0 ||
         RwStreamWriteInt32(s, reinterpret_cast<const s32*>(list->entries.get()), 4 * list->count));
  const u32 bytes =
      u32(d->bytes[0]) << 24 | u32(d->bytes[1]) << 16 | u32(d->bytes[2]) << 8 | d->bytes[3];
  ok = ok && plugin_write_u32(s, bytes) && plugin_write_f32(s, d->second) &&
       plugin_write_f32(s, d->zbias);
  // The floats go between zbias and last, where the reader looks for them. Once a write has
  // failed, ok stops the later ones.
  if (ok && d->floats) ok = RwStreamWriteReal(s, d->floats.get(), 16) != nullptr;
  return ok && plugin_write_u32(s, d->last) ? s : nullptr;
}

s32 RvmaterialDataGetStreamSize(const void* material, s32 offset, s32) {
  return s32(rvmaterial_stream_size(data_at<RvmaterialData>(material, offset)));
}

RwBool RpMaterialRvmaterialPluginAttach() {
  RvmaterialGlobalOffset =
      RwEngineRegisterPlugin(4, rwID_RVMATERIALPLUGIN, engine_nothing, engine_nothing);
  RvmaterialLocalOffset =
      RpMaterialRegisterPlugin(sizeof(RvmaterialData), rwID_RVMATERIALPLUGIN, rvmaterial_construct,
                               rvmaterial_destruct, rvmaterial_copy);
  // The stream functions need the material data registered under the same identifier, so they come
  // last and only if both offsets are valid.
  return RvmaterialGlobalOffset >= 0 && RvmaterialLocalOffset >= 0 &&
         RpMaterialRegisterPluginStream(rwID_RVMATERIALPLUGIN, RvmaterialDataReadStream,
                                        RvmaterialDataWriteStream,
                                        RvmaterialDataGetStreamSize) >= 0;
}

// ---- ColorSet -----------------------------------------------------------------------------------
RwBool RpColorSetPluginAttach() {
  ColorSetGlobalOffset =
      RwEngineRegisterPlugin(0, rwID_COLORSETPLUGIN, colorset_open, colorset_close);
  // No stream functions are registered for the colour sets, so this plug-in neither loads nor
  // saves them; its constructor starts every geometry without any.
  ColorSetLocalOffset = RpGeometryRegisterPlugin(sizeof(ColorSetData), rwID_COLORSETGEOMETRY,
                                                 colorset_construct, colorset_destruct, nullptr);
  return ColorSetGlobalOffset >= 0 && ColorSetLocalOffset >= 0;
}
