// rw_engine.cpp -- the renderer kit's engine life cycle, errors, memory record, free lists and
// plug-in registries.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "renderkit/rw_local.h"

// ---- Errors -----------------------------------------------------------------------------
namespace {
// Keeps the renderer kit's shared state: the last error, the memory functions in use, the free
// lists, the plug-in registries and the engine state. RwEngineInit installs the memory functions,
// RwEngineOpen builds the engine object, RwEngineStart and RwEngineStop switch between started and
// open, and RwEngineClose and RwEngineTerm undo the earlier steps. Allocation goes through the
// installed functions, so it fails until RwEngineInit has run. Plug-ins add bytes and callbacks to
// a registry before objects of that type exist; creating, destroying, copying and streaming an
// object then walks the registry's list.
RwError last_error = {0, rwE_NONE};
// Holds up to 255 characters and the terminator; vsnprintf cuts longer text.
char last_message[256];
}  // namespace

// Storing rwE_NONE also empties the message. Another code leaves the existing text in place, since
// the record carries no text of its own.
RwError* RwErrorSet(const RwError* err) {
  last_error = *err;
  if (err->errorCode == rwE_NONE) last_message[0] = '\0';
  return const_cast<RwError*>(err);
}

// Reading resets the code, so a second call gives rwE_NONE. The message text stays and can still
// be fetched with RwErrorGetMessage.
RwError* RwErrorGet(RwError* out) {
  *out = last_error;
  last_error = {0, rwE_NONE};
  return out;
}

const char* RwErrorGetMessage() { return last_message; }

// Arguments must not point into last_message: source and destination would overlap, which
// vsnprintf does not allow.
void _rwErrorSetf(s32 code, const char* fmt, ...) {
  last_error = {0, code};
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(last_message, sizeof last_message, fmt, ap);
  va_end(ap);
}

void rw_error_chunk(const char* what, u32 need, u32 have) {
  _rwErrorSetf(rwE_BADCHUNK, "%s: needs %u bytes but its chunk holds %u", what, need, have);
}

// ---- Memory -------------------------------------------------------------------------------
namespace {
// A copy of the record given to RwEngineInit, so the caller's struct need not outlive that call.
// It counts only while mem_funcs_set is true.
RwMemoryFunctions mem_funcs_in_use;
bool mem_funcs_set = false;

// The kit's own memory functions, used when RwEngineInit is given none: the host's allocator
// (16-byte aligned on this host). The game installs its heap hooks instead.
void* host_malloc(u32 size) { return std::malloc(size); }
void host_free(void* block) { std::free(block); }
// Size 0 is handled apart because std::realloc's result for it depends on the C library. Here it
// frees the block and returns null, which RwRealloc does not take for a failure.
void* host_realloc(void* block, u32 size) {
  if (size == 0) {
    std::free(block);
    return nullptr;
  }
  return std::realloc(block, size);
}
void* host_calloc(u32 count, u32 size) { return std::calloc(count, size); }
const RwMemoryFunctions host_memory_functions = {host_malloc, host_free, host_realloc, host_calloc};
}  // namespace

// Records the error itself, so callers in the kit can simply pass the null on.
void* RwMalloc(u32 size) {
  if (!mem_funcs_set) {
    _rwErrorSetf(rwE_NOTINIT, "renderer kit: allocation before RwEngineInit");
    return nullptr;
  }
  void* p = mem_funcs_in_use.rwmalloc(size);
  if (!p) _rwErrorSetf(rwE_NOMEM, "renderer kit: out of memory (%u bytes)", size);
  return p;
}

// Does nothing once RwEngineTerm has cleared mem_funcs_set, so blocks have to be released before
// that point.
void RwFree(void* block) {
  if (block && mem_funcs_set) mem_funcs_in_use.rwfree(block);
}

void* RwRealloc(void* block, u32 size) {
  if (!mem_funcs_set) {
    _rwErrorSetf(rwE_NOTINIT, "renderer kit: allocation before RwEngineInit");
    return nullptr;
  }
  void* p = mem_funcs_in_use.rwrealloc(block, size);
  // Null with size 0 means the block was released. With the host functions a failed resize leaves
  // the old block allocated, so the caller must keep the old pointer until it has checked the
  // result.
  if (!p && size) _rwErrorSetf(rwE_NOMEM, "renderer kit: out of memory (%u bytes)", size);
  return p;
}

void* RwCalloc(u32 count, u32 size) {
  if (!mem_funcs_set) {
    _rwErrorSetf(rwE_NOTINIT, "renderer kit: allocation before RwEngineInit");
    return nullptr;
  }
  void* p = mem_funcs_in_use.rwcalloc(count, size);
  if (!p) _rwErrorSetf(rwE_NOMEM, "renderer kit: out of memory (%u x %u bytes)", count, size);
  return p;
}

// Hands out the record in use, not a copy. The result is null before RwEngineInit and after
// RwEngineTerm.
const RwMemoryFunctions* RwOsGetMemoryInterface() {
  return mem_funcs_set ? &mem_funcs_in_use : nullptr;
}

// ---- Free lists --------------------------------------------------------------------------
struct RwFreeListBlock {
  RwFreeListBlock* next;
  u8* entries;  // aligned start of the entries
  // Entries handed out and not yet returned. A purge releases the block when this is 0.
  s32 used;
};
struct RwFreeList {
  s32 entrySize;
  s32 entriesPerBlock;
  s32 alignment;
  RwFreeListBlock* blocks;
  // One chain runs through the entries of all the list's blocks, so a block's entries have to be
  // picked out by address before it is released.
  void* freeHead;  // free entries, each holding the next one's address
  RwFreeList* nextList;
};
namespace {
RwFreeList* all_free_lists = nullptr;

// Finds the owning block by address range, newest block first. Both allocation and release pay for
// this walk, so its cost grows with the number of blocks.
RwFreeListBlock* freelist_block_of(RwFreeList* fl, void* entry) {
  u8* e = static_cast<u8*>(entry);
  for (RwFreeListBlock* b = fl->blocks; b; b = b->next)
    if (e >= b->entries && e < b->entries + size_t(fl->entrySize) * fl->entriesPerBlock) return b;
  return nullptr;
}
}  // namespace

RwFreeList* RwFreeListCreate(s32 entrySize, s32 entriesPerBlock, s32 alignment) {
  if (entrySize <= 0 || entriesPerBlock <= 0 || alignment < 0 || alignment > 64) {
    _rwErrorSetf(rwE_BADARG, "RwFreeListCreate: bad sizes %d x %d", entrySize, entriesPerBlock);
    return nullptr;
  }
  auto* fl = static_cast<RwFreeList*>(RwMalloc(sizeof(RwFreeList)));
  if (!fl) return nullptr;
  // With at least 8, and the entry size rounded up to a multiple of it below, a free entry has
  // room for the next entry's address.
  if (alignment < 8) alignment = 8;
  fl->alignment = alignment;
  // Rounding by division works for alignments that are not powers of two. Entry size 20 with
  // alignment 16: 35 / 16 = 2, times 16 gives 32.
  fl->entrySize = (entrySize + alignment - 1) / alignment * alignment;
  fl->entriesPerBlock = entriesPerBlock;
  fl->blocks = nullptr;
  fl->freeHead = nullptr;
  fl->nextList = all_free_lists;
  all_free_lists = fl;
  return fl;
}

// Releases the blocks even if entries are still in use, so pointers obtained from the list are
// dead afterwards.
RwBool RwFreeListDestroy(RwFreeList* fl) {
  if (!fl) return FALSE;
  while (fl->blocks) {
    RwFreeListBlock* b = fl->blocks;
    fl->blocks = b->next;
    RwFree(b);
  }
  // Unlink before freeing the header, or the next purge would walk through released memory.
  // Holding the address of the link treats the head like the other positions.
  for (RwFreeList** p = &all_free_lists; *p; p = &(*p)->nextList)
    if (*p == fl) {
      *p = fl->nextList;
      break;
    }
  RwFree(fl);
  return TRUE;
}

void* RwFreeListAlloc(RwFreeList* fl) {
  if (!fl->freeHead) {
    // The extra alignment bytes leave room to move the first entry up to an aligned address. With
    // alignment 16 the move is at most 15 bytes.
    u32 bytes = u32(sizeof(RwFreeListBlock)) + u32(fl->alignment) +
                u32(fl->entrySize) * u32(fl->entriesPerBlock);
    auto* b = static_cast<RwFreeListBlock*>(RwMalloc(bytes));
    if (!b) return nullptr;
    uintptr_t start = reinterpret_cast<uintptr_t>(b + 1);
    start = (start + fl->alignment - 1) / fl->alignment * fl->alignment;
    b->entries = reinterpret_cast<u8*>(start);
    b->used = 0;
    b->next = fl->blocks;
    fl->blocks = b;
    // Threading from the last entry back to the first leaves entry 0 at the head, so a fresh block
    // is handed out in rising address order.
    for (s32 i = fl->entriesPerBlock - 1; i >= 0; --i) {
      void* e = b->entries + size_t(i) * fl->entrySize;
      *static_cast<void**>(e) = fl->freeHead;
      fl->freeHead = e;
    }
  }
  // The next address is read out before the caller gets the entry and overwrites it. Entries are
  // not cleared, so the caller must initialise what it uses.
  void* e = fl->freeHead;
  fl->freeHead = *static_cast<void**>(e);
  RwFreeListBlock* b = freelist_block_of(fl, e);
  if (b) b->used++;
  return e;
}

// Returns the list on success and for a null entry, or null with an error when the address lies in
// none of the blocks. The entry becomes the chain's head, so it is the next one handed out, and
// the link overwrites its first bytes.
RwFreeList* RwFreeListFree(RwFreeList* fl, void* entry) {
  if (!entry) return fl;
  RwFreeListBlock* b = freelist_block_of(fl, entry);
  if (!b) {
    _rwErrorSetf(rwE_BADARG, "RwFreeListFree: entry is not from this free list");
    return nullptr;
  }
  b->used--;
  *static_cast<void**>(entry) = fl->freeHead;
  fl->freeHead = entry;
  return fl;
}

// Releases the blocks that have no entry in use, across the existing lists, and returns the bytes
// given back, counted by the formula RwFreeListAlloc uses to size a block.
s32 RwFreeListPurgeAllFreeLists() {
  s32 freed = 0;
  for (RwFreeList* fl = all_free_lists; fl; fl = fl->nextList) {
    RwFreeListBlock** pb = &fl->blocks;
    while (*pb) {
      RwFreeListBlock* b = *pb;
      if (b->used != 0) {
        // Step on only past a block that stays. After a removal *pb already names the following
        // block.
        pb = &b->next;
        continue;
      }
      // Unthread the block's entries from the free chain before releasing it.
      u8* lo = b->entries;
      u8* hi = lo + size_t(fl->entrySize) * fl->entriesPerBlock;
      // After an entry is unthreaded, link stays where it is, because the entry it now names may
      // belong to the same block.
      void** link = &fl->freeHead;
      while (*link) {
        u8* e = static_cast<u8*>(*link);
        if (e >= lo && e < hi)
          *link = *static_cast<void**>(*link);
        else
          link = static_cast<void**>(*link);
      }
      *pb = b->next;
      freed += s32(sizeof(RwFreeListBlock)) + fl->alignment + fl->entrySize * fl->entriesPerBlock;
      RwFree(b);
    }
  }
  return freed;
}

// RwFreeListDestroy takes the list off the head, which ends the loop.
void rw_freelist_engine_term() {
  while (all_free_lists) RwFreeListDestroy(all_free_lists);
}

// ---- Plug-in registries ------------------------------------------------------------------
struct RwPluginRegEntry {
  // Byte offset of this plug-in's data from the start of the object.
  s32 offset;
  s32 size;
  u32 pluginID;
  // This and the next three callbacks stay null until the plug-in registers its stream functions
  // and rights callback.
  RwPluginDataChunkReadCallBack readCB;
  RwPluginDataChunkWriteCallBack writeCB;
  RwPluginDataChunkGetSizeCallBack getSizeCB;
  RwPluginDataChunkRightsCallBack rightsCB;
  RwPluginObjectConstructor constructCB;
  RwPluginObjectDestructor destructCB;
  RwPluginObjectCopy copyCB;
  RwPluginRegEntry* nextRegEntry;
  RwPluginRegEntry* prevRegEntry;
};

namespace {
// 0 is uninitialised, 1 initialised, 2 open and 3 started.
s32 engine_state = 0;
// The two rights words of the extension read last; they go back to 0 when the next extension is
// found.
u32 last_rights_id = 0;
u32 last_rights_extra = 0;

RwPluginRegEntry* find_entry(const RwPluginRegistry* reg, u32 id) {
  for (RwPluginRegEntry* e = reg->firstRegEntry; e; e = e->nextRegEntry)
    if (e->pluginID == id) return e;
  return nullptr;
}

// RwEngineTerm frees the entries of the registries listed here. A registry left out would keep its
// entries after the memory functions are gone.
RwPluginRegistry* all_registries[] = {&engineTKList, &frameTKList,    &textureTKList,  &clumpTKList,
                                      &atomicTKList, &geometryTKList, &materialTKList, &lightTKList,
                                      &cameraTKList, &worldTKList};
}  // namespace

// Returns the offset of the plug-in's data within an object, or -1. Registration is refused while
// objects of the type exist, because their blocks were sized without the new data.
s32 _rwPluginRegistryAddPlugin(RwPluginRegistry* reg, s32 size, u32 pluginID,
                               RwPluginObjectConstructor ctor, RwPluginObjectDestructor dtor,
                               RwPluginObjectCopy copy) {
  if (engine_state < 1) {
    _rwErrorSetf(rwE_NOTINIT, "%s plug-in 0x%x: the engine is not initialised", reg->typeName,
                 pluginID);
    return -1;
  }
  if (reg->liveObjects != 0) {
    _rwErrorSetf(rwE_STATE, "%s plug-in 0x%x: %d objects of the type already exist", reg->typeName,
                 pluginID, reg->liveObjects);
    return -1;
  }
  if (size < 0 || find_entry(reg, pluginID)) {
    _rwErrorSetf(rwE_BADARG, "%s plug-in 0x%x: already registered or negative size", reg->typeName,
                 pluginID);
    return -1;
  }
  auto* e = static_cast<RwPluginRegEntry*>(RwCalloc(1, sizeof(RwPluginRegEntry)));
  if (!e) return -1;
  // Plug-in data is 8-byte aligned so that it may hold host pointers.
  s32 offset = (reg->sizeOfRegistered + 7) & ~7;
  // With 20 bytes registered, the offset is (20 + 7) & ~7 = 24. A plug-in of 6 bytes brings the
  // total to 30, and the next one starts at 32.
  e->offset = offset;
  e->size = size;
  e->pluginID = pluginID;
  e->constructCB = ctor;
  e->destructCB = dtor;
  e->copyCB = copy;
  // Appending at the tail keeps registration order, which construction, copying and writing follow
  // and destruction reverses.
  e->prevRegEntry = reg->lastRegEntry;
  if (reg->lastRegEntry)
    reg->lastRegEntry->nextRegEntry = e;
  else
    reg->firstRegEntry = e;
  reg->lastRegEntry = e;
  reg->sizeOfRegistered = offset + size;
  return offset;
}

// The plug-in must already be in the registry. A repeated call replaces the three callbacks.
s32 _rwPluginRegistryAddPluginStream(RwPluginRegistry* reg, u32 pluginID,
                                     RwPluginDataChunkReadCallBack readCB,
                                     RwPluginDataChunkWriteCallBack writeCB,
                                     RwPluginDataChunkGetSizeCallBack getSizeCB) {
  RwPluginRegEntry* e = find_entry(reg, pluginID);
  if (!e) {
    _rwErrorSetf(rwE_BADARG, "%s plug-in 0x%x: stream functions for an unregistered plug-in",
                 reg->typeName, pluginID);
    return -1;
  }
  e->readCB = readCB;
  e->writeCB = writeCB;
  e->getSizeCB = getSizeCB;
  return e->offset;
}

// An unknown plug-in gives -1 here without an error being recorded.
s32 _rwPluginRegistrySetStreamRightsCallBack(RwPluginRegistry* reg, u32 pluginID,
                                             RwPluginDataChunkRightsCallBack rightsCB) {
  RwPluginRegEntry* e = find_entry(reg, pluginID);
  if (!e) return -1;
  e->rightsCB = rightsCB;
  return e->offset;
}

// -1 marks an unknown plug-in because 0 is a real offset: the first engine plug-in gets it.
s32 _rwPluginRegistryGetPluginOffset(const RwPluginRegistry* reg, u32 pluginID) {
  RwPluginRegEntry* e = find_entry(reg, pluginID);
  return e ? e->offset : -1;
}

// Runs the constructors in registration order. When one fails, the plug-ins before it are
// destructed in reverse but the failing one is not, so its constructor must undo its own work. The
// object's memory remains the caller's to free.
void* _rwPluginRegistryInitObject(const RwPluginRegistry* reg, void* object) {
  for (RwPluginRegEntry* e = reg->firstRegEntry; e; e = e->nextRegEntry)
    if (e->constructCB && !e->constructCB(object, e->offset, e->size)) {
      // Undo the constructors that ran.
      for (RwPluginRegEntry* u = e->prevRegEntry; u; u = u->prevRegEntry)
        if (u->destructCB) u->destructCB(object, u->offset, u->size);
      return nullptr;
    }
  return object;
}

// The reverse order lets a destructor still use the data of plug-ins registered before its own.
void* _rwPluginRegistryDeInitObject(const RwPluginRegistry* reg, void* object) {
  for (RwPluginRegEntry* e = reg->lastRegEntry; e; e = e->prevRegEntry)
    if (e->destructCB) e->destructCB(object, e->offset, e->size);
  return object;
}

// Stops at the first failing callback and does not undo the copies already made.
void* _rwPluginRegistryCopyObject(const RwPluginRegistry* reg, void* dst, const void* src) {
  for (RwPluginRegEntry* e = reg->firstRegEntry; e; e = e->nextRegEntry)
    if (e->copyCB && !e->copyCB(dst, src, e->offset, e->size)) return nullptr;
  return dst;
}

// Reads one extension chunk, with length counting the bytes of it still to be handled. On failure
// the object may be partly filled, and destroying it is left to the caller.
const RwPluginRegistry* _rwPluginRegistryReadDataChunks(const RwPluginRegistry* reg,
                                                        RwStream* stream, void* object) {
  u32 length = 0, version = 0;
  if (!RwStreamFindChunk(stream, rwID_EXTENSION, &length, &version)) return nullptr;
  last_rights_id = 0;
  last_rights_extra = 0;
  while (length > 0) {
    RwChunkHeaderInfo h;
    if (length < rwCHUNKHEADERSIZE) {
      rw_error_chunk("extension chunk: plug-in chunk header", rwCHUNKHEADERSIZE, length);
      return nullptr;
    }
    if (!RwStreamReadChunkHeaderInfo(stream, &h)) return nullptr;
    length -= rwCHUNKHEADERSIZE;
    // Compared before subtracting because length is unsigned: with 50 bytes left, a 60-byte child
    // would wrap it to a huge value and the loop would run on past the extension.
    if (h.length > length) {
      _rwErrorSetf(rwE_BADCHUNK,
                   "%s extension: plug-in chunk 0x%x of %u bytes runs past its parent (%u left)",
                   reg->typeName, h.type, h.length, length);
      return nullptr;
    }
    length -= h.length;
    // Handled ahead of the registry lookup. The first two words are kept and further bytes
    // skipped; a chunk shorter than 8 bytes is skipped whole and gives 0 for both.
    if (h.type == rwID_RIGHTTORENDER) {
      u32 words[2] = {0, 0};
      if (h.length >= 8) {
        if (!RwStreamReadInt32(stream, reinterpret_cast<s32*>(words), 8)) return nullptr;
        if (!RwStreamSkip(stream, h.length - 8)) return nullptr;
      } else if (!RwStreamSkip(stream, h.length)) {
        return nullptr;
      }
      last_rights_id = words[0];
      last_rights_extra = words[1];
      continue;
    }
    RwPluginRegEntry* e = find_entry(reg, h.type);
    // Data of a plug-in that is not registered, or has no reader, is stepped over, so the rest of
    // the extension still loads.
    if (!e || !e->readCB) {
      if (!RwStreamSkip(stream, h.length)) return nullptr;
      continue;
    }
    s32 start = stream->position;
    const RwError none = {0, rwE_NONE};
    // Emptying the message first shows whether a failing callback gave its own reason; if the text
    // is still empty, a general one is set.
    RwErrorSet(&none);
    if (!e->readCB(stream, s32(h.length), object, e->offset, e->size)) {
      if (RwErrorGetMessage()[0] == '\0')
        _rwErrorSetf(rwE_BADCHUNK, "%s plug-in 0x%x: its chunk could not be read", reg->typeName,
                     h.type);
      return nullptr;
    }
    // If the callback read 32 bytes of a 40-byte chunk, the other 8 are skipped so that the stream
    // stands at the next header. Reading more than 40 is an error, as the next header would be
    // partly consumed.
    u32 consumed = u32(stream->position - start);
    if (consumed > h.length) {
      _rwErrorSetf(rwE_BADCHUNK, "%s plug-in 0x%x: read %u bytes of a %u-byte chunk", reg->typeName,
                   h.type, consumed, h.length);
      return nullptr;
    }
    if (consumed < h.length && !RwStreamSkip(stream, h.length - consumed)) return nullptr;
  }
  return reg;
}

// The values are shared by all object types, so fetch them before another extension is read.
void _rwPluginRegistryGetLastRights(u32* pluginID, u32* extraData) {
  *pluginID = last_rights_id;
  *extraData = last_rights_extra;
}

// The return value does not tell whether a callback ran: an unknown plug-in or a missing callback
// passes silently.
const RwPluginRegistry* _rwPluginRegistryInvokeRights(const RwPluginRegistry* reg, u32 pluginID,
                                                      void* object, u32 extraData) {
  RwPluginRegEntry* e = find_entry(reg, pluginID);
  if (e && e->rightsCB) e->rightsCB(object, e->offset, e->size, extraData);
  return reg;
}

// Includes the extension's own header. Two plug-ins announcing 20 and 0 bytes give two headers
// plus 20 bytes, since the empty one gets no chunk. The tests here must match those in
// _rwPluginRegistryWriteDataChunks, or the written length would not fit the body.
s32 _rwPluginRegistryGetSize(const RwPluginRegistry* reg, const void* object) {
  s32 total = 0;
  for (RwPluginRegEntry* e = reg->firstRegEntry; e; e = e->nextRegEntry) {
    if (!e->writeCB || !e->getSizeCB) continue;
    s32 n = e->getSizeCB(object, e->offset, e->size);
    if (n > 0) total += s32(rwCHUNKHEADERSIZE) + n;
  }
  return total + s32(rwCHUNKHEADERSIZE);
}

const RwPluginRegistry* _rwPluginRegistryWriteDataChunks(const RwPluginRegistry* reg,
                                                         RwStream* stream, const void* object) {
  // A chunk header states the length of what follows it, so the extension's own header is taken
  // off.
  s32 body = _rwPluginRegistryGetSize(reg, object) - s32(rwCHUNKHEADERSIZE);
  if (!RwStreamWriteChunkHeader(stream, rwID_EXTENSION, body)) return nullptr;
  for (RwPluginRegEntry* e = reg->firstRegEntry; e; e = e->nextRegEntry) {
    if (!e->writeCB || !e->getSizeCB) continue;
    s32 n = e->getSizeCB(object, e->offset, e->size);
    if (n <= 0) continue;
    if (!RwStreamWriteChunkHeader(stream, s32(e->pluginID), n)) return nullptr;
    s32 start = stream->position;
    if (!e->writeCB(stream, n, object, e->offset, e->size)) return nullptr;
    // The size n is already written in the plug-in's header and counted in the extension's, so a
    // different number of bytes would throw a reader off.
    if (stream->position - start != n) {
      _rwErrorSetf(rwE_WRITE, "%s plug-in 0x%x wrote %d bytes but announced %d", reg->typeName,
                   e->pluginID, stream->position - start, n);
      return nullptr;
    }
  }
  return reg;
}

// Allocates the struct and its plug-in data in one block and runs no constructors. Raising the
// live count closes the registry to new plug-ins until the objects are freed.
void* rw_object_alloc(RwPluginRegistry* reg) {
  void* p = RwCalloc(1, u32(reg->sizeOfRegistered));
  if (p) reg->liveObjects++;
  return p;
}

// Runs no destructors; callers run _rwPluginRegistryDeInitObject first if construction succeeded.
// The registry must be the one the object was allocated with.
void rw_object_free(RwPluginRegistry* reg, void* object) {
  if (!object) return;
  reg->liveObjects--;
  RwFree(object);
}

// Has to be called between RwEngineInit and RwEngineOpen, because opening allocates the engine
// object at its final size.
s32 RwEngineRegisterPlugin(s32 size, u32 pluginID, RwPluginObjectConstructor ctor,
                           RwPluginObjectDestructor dtor) {
  if (engine_state >= 2) {
    _rwErrorSetf(rwE_STATE, "engine plug-in 0x%x: register before RwEngineOpen", pluginID);
    return -1;
  }
  return _rwPluginRegistryAddPlugin(&engineTKList, size, pluginID, ctor, dtor, nullptr);
}
s32 RwEngineGetPluginOffset(u32 pluginID) {
  return _rwPluginRegistryGetPluginOffset(&engineTKList, pluginID);
}

// ---- Engine ------------------------------------------------------------------------------
void* RwEngineInstance = nullptr;
RwPluginRegistry engineTKList = {0, 0, 0, nullptr, nullptr, "engine"};

s32 _rwEngineGetState() { return engine_state; }

// A null record selects the host functions; a given one must have all four. These checks come
// before any state changes, so a refused call can be repeated.
RwBool RwEngineInit(const RwMemoryFunctions* memFuncs, u32 initFlags, u32 resArenaSize) {
  if (engine_state != 0) {
    _rwErrorSetf(rwE_STATE, "RwEngineInit: the engine is already initialised");
    return FALSE;
  }
  const RwMemoryFunctions* m = memFuncs ? memFuncs : &host_memory_functions;
  if (!m || !m->rwmalloc || !m->rwfree || !m->rwrealloc || !m->rwcalloc) {
    _rwErrorSetf(rwE_BADARG, "RwEngineInit: incomplete memory-function record");
    return FALSE;
  }
  mem_funcs_in_use = *m;
  mem_funcs_set = true;
  engine_state = 1;
  const RwError none = {0, rwE_NONE};
  // Drops errors recorded earlier, such as one from an allocation tried before initialisation.
  RwErrorSet(&none);
  return TRUE;
}

RwBool RwEngineOpen(const RwEngineOpenParams*) {
  if (engine_state != 1) {
    _rwErrorSetf(rwE_STATE, "RwEngineOpen: the engine is not initialised or already open");
    return FALSE;
  }
  // Set before the constructors run, so they can already reach the engine object through it.
  RwEngineInstance = rw_object_alloc(&engineTKList);
  if (!RwEngineInstance) return FALSE;
  if (!_rwPluginRegistryInitObject(&engineTKList, RwEngineInstance)) {
    rw_object_free(&engineTKList, RwEngineInstance);
    RwEngineInstance = nullptr;
    // Replaces whatever error the failing plug-in recorded. The state is still 1, so opening can
    // be tried again.
    _rwErrorSetf(rwE_NOMEM, "RwEngineOpen: an engine plug-in failed to open");
    return FALSE;
  }
  engine_state = 2;
  return TRUE;
}

RwBool RwEngineStart() {
  if (engine_state != 2) {
    _rwErrorSetf(rwE_STATE, "RwEngineStart: the engine is not open");
    return FALSE;
  }
  engine_state = 3;
  return TRUE;
}

RwBool RwEngineStop() {
  if (engine_state != 3) return FALSE;
  engine_state = 2;
  return TRUE;
}

// Stops a started engine first. The destructors run while RwEngineInstance is still set, and the
// state drops to 1 only afterwards.
RwBool RwEngineClose() {
  if (engine_state == 3) RwEngineStop();
  if (engine_state != 2) return FALSE;
  _rwPluginRegistryDeInitObject(&engineTKList, RwEngineInstance);
  rw_object_free(&engineTKList, RwEngineInstance);
  RwEngineInstance = nullptr;
  engine_state = 1;
  return TRUE;
}

RwBool RwEngineTerm() {
  if (engine_state >= 2) RwEngineClose();
  if (engine_state != 1) return FALSE;
  // These clean-ups and the freeing of registry entries must come before mem_funcs_set is cleared,
  // since RwFree does nothing after that.
  rw_texture_engine_term();
  rw_frame_engine_term();
  rw_freelist_engine_term();
  for (RwPluginRegistry* reg : all_registries) {
    while (reg->firstRegEntry) {
      RwPluginRegEntry* e = reg->firstRegEntry;
      reg->firstRegEntry = e->nextRegEntry;
      RwFree(e);
    }
    reg->lastRegEntry = nullptr;
    // Back to the bare struct size, so plug-ins registered after the next RwEngineInit get their
    // offsets counted from there again.
    reg->sizeOfRegistered = reg->sizeOfStruct;
  }
  engine_state = 0;
  mem_funcs_set = false;
  return TRUE;
}
