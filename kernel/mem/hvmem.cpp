// hvmem.cpp -- the heap library: heap records and block headers, the six kinds' allocators,
// strategies and the overflow step, wipe, destroy, statistics and the system heaps.

#include "kernel/mem/hvmem.h"

#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/hvmem_lock.h"
#include "platform/os.h"

#if HV_MEM_POISON
#include <sanitizer/asan_interface.h>
#endif

_hvMemHeap* SystemHeap;
_hvMemHeap* HeapList;
u32 heapCount;
u8 heapIndexArray[HV_MEM_MAX_HEAPS];

namespace {

// SystemHeapTable: {SystemHeap, hvMemSystemOverflowHeap, newWrapperDefaultHeap}.
_hvMemHeap* SystemHeapTable[3];
u32 systemParams[2];
OSHeapHandle ConsoleSystemHeap = -1;
bool system_created;
u32 strategy_active;  // 1 while a strategy callback runs

// Set on blocks that a strategy served for a virtual heap, so that freeing one keeps the
// serving heap's virtual block count exact and a virtual wipe finds exactly its own blocks.
constexpr u8 HV_BLOCK_VIRTUAL = 0x40;

// ---- The library's mutex ----------------------------------------------------------------
// One recursive lock (MemSysMutex, platform/hvmem_lock.h) serialises every allocation and free.
// The thread that makes the system heap, the game's main thread, takes it without atomic
// read-modify-write operations, which keeps the fixed-block heaps as fast as the host's malloc.
using MemLock = hvmem_lock_guard;

// ---- Small helpers ------------------------------------------------------------------------
// The allocate and free paths are inlined into the library's entry points; reports and rare
// cases stay out of line.
#define HV_HOT inline __attribute__((always_inline))
#define HV_COLD __attribute__((noinline, cold))

// The alignment class of a flag word: values 0 to 8 (bits 4 to 6 cleared) index a table of
// nibbles {4, 4, 8, 4, 4, 5, 6, 7, 8}; 0x80 is byte alignment; anything else is 16 bytes.
HV_HOT u32 align_class(hvMemFlags flags) {
  u32 v = flags & ~0x70u;
  if (__builtin_expect(v <= 8, 1)) return static_cast<u32>(0x876544844ull >> (v * 4)) & 15;
  return v == 0x80 ? 0 : 4;
}

inline u64 round16(u64 v) { return (v + 15) & ~u64(15); }
inline u8* bytes(void* p) { return static_cast<u8*>(p); }
inline hvMemBlockHeader* header_at(void* p) { return static_cast<hvMemBlockHeader*>(p); }
inline bool live(const _hvMemHeap* h) { return h && h->magic == HV_HEAP_MAGIC_LIVE; }
// Kinds 0, 1, 3 and 4, tested as one bit of a mask.
inline bool is_normal_kind(s32 kind) {
  constexpr u32 kNormalKinds = 1u << HV_HEAP_NORMAL | 1u << HV_HEAP_VIRTUAL |
                               1u << HV_HEAP_BEST_FIT | 1u << HV_HEAP_NORMAL_ALT;
  return static_cast<u32>(kind) < 32 && (kNormalKinds >> kind & 1);
}
inline bool is_fixed_kind(s32 kind) { return kind == HV_HEAP_FIXED || kind == HV_HEAP_HEADERLESS; }

// Fixed-kind blocks are at least 16-byte aligned: their headers are 16 bytes.
inline u32 fixed_alignment(hvMemFlags flags) {
  u32 cls = align_class(flags);
  return cls < 4 ? 16u : 1u << cls;
}

inline u8* block_end(hvMemBlockHeader* h) { return bytes(h) + 16 + h->size; }

// ---- Poisoning (sanitizer builds) ---------------------------------------------------------
// The heaps lie inside console memory, which AddressSanitizer sees as one mapping, so a read or
// write of a freed block would pass unseen. Sanitizer builds (HV_MEM_POISON) mark the bytes a
// free block offers to its user unaddressable and give them back when the block is served;
// block headers, free ones included, stay addressable. This file itself is built without the
// sanitizer's checks there, since the library reads and writes its boundary tags and links
// inside poisoned bytes.
#if HV_MEM_POISON
inline void poison(const void* p, u64 size) { __asan_poison_memory_region(p, size); }
inline void unpoison(const void* p, u64 size) { __asan_unpoison_memory_region(p, size); }
#else
inline void poison(const void*, u64) {}
inline void unpoison(const void*, u64) {}
#endif

// The boundary tag: the last four bytes of a free block hold its header's address. The empty
// block of a virtual heap has no room for one.
inline void write_tag(hvMemBlockHeader* h) {
  if (h->size < 4) return;
  u32 w = addr_to_word(h);
  std::memcpy(block_end(h) - 4, &w, 4);
}

HV_HOT void used_push(_hvMemHeap* heap, hvMemBlockHeader* h) {
  h->prev = nullptr;
  h->next = heap->usedList.get();
  if (heap->usedList) heap->usedList->prev = h;
  heap->usedList = h;
}

// Takes h out of the used list, leaving its own links as they were.
HV_HOT void used_remove(_hvMemHeap* heap, hvMemBlockHeader* h) {
  if (h->prev)
    h->prev->next = h->next.get();
  else
    heap->usedList = h->next.get();
  if (h->next) h->next->prev = h->prev.get();
}

HV_HOT void used_unlink(_hvMemHeap* heap, hvMemBlockHeader* h) {
  used_remove(heap, h);
  h->prev = nullptr;
  h->next = nullptr;
}

void free_unlink(_hvMemHeap* heap, hvMemBlockHeader* h) {
  if (h->prev)
    h->prev->next = h->next.get();
  else
    heap->freeHead = h->next.get();
  if (h->next)
    h->next->prev = h->prev.get();
  else
    heap->freeTail = h->prev.get();
}

// Statistic size of one block of the heap's kind.
u32 stat_size(const _hvMemHeap* heap, const hvMemBlockHeader* h) {
  switch (heap->kind) {
    case HV_HEAP_FIXED: return heap->blockSize + heap->blockPad + 16;
    case HV_HEAP_HEADERLESS: return heap->blockSize + heap->blockPad;
    default: return h->size + 16;
  }
}

HV_HOT void stats_add(_hvMemHeap* heap, u32 size) {
  heap->usedBytes += size;
  if (heap->usedBytes > heap->peakUsedBytes) heap->peakUsedBytes = heap->usedBytes;
  heap->blockCount++;
  if (heap->blockCount > heap->peakBlockCount) heap->peakBlockCount = heap->blockCount;
  heap->freeBytes -= size;
  heap->wiped = 0;
}

HV_HOT void stats_remove(_hvMemHeap* heap, u32 size) {
  heap->usedBytes -= size;
  heap->blockCount--;
  heap->freeBytes += size;
}

// Writes the lead pad into the header and into the byte in front of the user block. Headers lie
// on 16-byte boundaries, so a block of alignment up to 16 follows its header directly.
HV_HOT u8* place_user_block(hvMemBlockHeader* h, u32 align) {
  u8* const start = bytes(h) + 16;
  u8* block = start;
  if (align > 16)
    block = reinterpret_cast<u8*>((reinterpret_cast<std::uintptr_t>(start) + align - 1) &
                                  ~std::uintptr_t(align - 1));
  h->leadPad = static_cast<u8>(block - start);
  block[-1] = h->leadPad;
  return block;
}

// A heap of unknown kind cannot be served, so the program stops even when the hook declines.
[[noreturn]] void always_fail() {
  hvMemUserConfigAssert("MEM_ALWAYS_FAIL", "hvMem", 4192);
  OSPanic("hvMem", 4192, "Assertion failure: MEM_ALWAYS_FAIL");
}

// ---- Normal kinds -------------------------------------------------------------------------
// Bytes a normal block needs for a request of n bytes (0 counts as 16) in alignment class cls.
HV_HOT u64 normal_need(u32 size, u32 cls) {
  const u64 n = size ? size : 16;
  return (cls == 0 || cls == 4) ? round16(n) : round16(n + (1u << cls));
}

// Clears the previous-free bit of the block that starts at end, unless end closes the data
// area.
HV_HOT void prev_now_used(const _hvMemHeap* heap, u8* end) {
  if (end < heap->dataEnd.get()) header_at(end)->flags &= ~HV_BLOCK_PREV_FREE;
}

// Takes need bytes out of the free block b as a used block of alignment class cls: whole when
// b exceeds the need by at most 32 bytes (the slack stays in the block), else split, the
// allocation carved from the top end (or, low, from the bottom end). Returns the allocation's
// header, not yet in the used list. (A free block's previous-free bit is always clear: free
// neighbours are merged.)
HV_HOT hvMemBlockHeader* carve(_hvMemHeap* heap, hvMemBlockHeader* b, u32 need, u32 cls, bool low) {
  const u32 old = b->size;
  if (old <= need + 32) {
    free_unlink(heap, b);
    b->flags = static_cast<u8>(cls);
    b->tailSlack = static_cast<u8>(old - need);
    prev_now_used(heap, bytes(b) + 16 + old);
    return b;
  }
  if (!low) {
    // The free block keeps its header and shrinks (to more than 16 bytes).
    const u32 rest = old - need - 16;
    b->size = rest;
    hvMemBlockHeader* h = header_at(bytes(b) + 16 + rest);
    const u32 tag = addr_to_word(b);
    std::memcpy(bytes(h) - 4, &tag, 4);
    h->size = need;
    h->tailSlack = 0;
    h->flags = static_cast<u8>(HV_BLOCK_PREV_FREE | cls);
    prev_now_used(heap, bytes(h) + 16 + need);
    return h;
  }
  // A new free header takes the old one's place in the list.
  hvMemBlockHeader* rest = header_at(bytes(b) + 16 + need);
  rest->prev = b->prev.get();
  rest->next = b->next.get();
  if (rest->prev)
    rest->prev->next = rest;
  else
    heap->freeHead = rest;
  if (rest->next)
    rest->next->prev = rest;
  else
    heap->freeTail = rest;
  rest->size = old - need - 16;
  rest->flags = HV_BLOCK_FREE | 4;
  rest->tailSlack = 0;
  rest->owner = 0;
  rest->leadPad = 0;
  write_tag(rest);
  unpoison(rest, 16);
  b->size = need;
  b->flags = static_cast<u8>(cls);
  b->tailSlack = 0;
  return b;
}

// Makes the carved header h a used block asked of the heap with index owner; returns the user
// block.
HV_HOT u8* serve(_hvMemHeap* heap, hvMemBlockHeader* h, u32 cls, u8 owner) {
  h->owner = owner;
  used_push(heap, h);
  unpoison(h, 16 + u64(h->size));
  return place_user_block(h, 1u << cls);
}

void* normal_alloc(_hvMemHeap* heap, u32 size, hvMemFlags flags, hvMemAllocRequest* req) {
  const u32 cls = align_class(flags);
  const u64 needed = normal_need(size, cls);
  if (needed > heap->dataSize || !heap->freeHead) return nullptr;

  hvMemBlockHeader* b = nullptr;
  bool low = false;
  if (heap->kind == HV_HEAP_BEST_FIT) {
    for (hvMemBlockHeader* f = heap->freeTail; f; f = f->prev) {
      if (f->size == needed) {
        b = f;
        break;
      }
      if (f->size > needed && (!b || f->size < b->size)) b = f;
    }
  } else if (flags & HV_MEM_PLACE_LOW) {
    low = true;
    for (hvMemBlockHeader* f = heap->freeHead; f; f = f->next)
      if (f->size >= needed) {
        b = f;
        break;
      }
  } else {
    for (hvMemBlockHeader* f = heap->freeTail; f; f = f->prev)
      if (f->size >= needed) {
        b = f;
        break;
      }
  }
  if (!b) return nullptr;

  hvMemBlockHeader* h = carve(heap, b, static_cast<u32>(needed), cls, low);
  u8* block = serve(heap, h, cls, req->requestedHeap->index);
  req->resultSize = h->size;
  req->roundedSize = static_cast<u32>(round16(size ? size : 16));
  req->leadPad = h->leadPad;
  req->servingHeap = heap;
  req->tailSlack = h->tailSlack;
  return block;
}

// The common request of a normal heap without a strategy: 16-byte class, highest first fit.
// Does what the normal allocator and the statistics step do, without building the request
// record that only strategies and reports read; null when the heap cannot serve it.
HV_HOT void* normal_alloc_top(_hvMemHeap* heap, u32 size) {
  const u64 needed = normal_need(size, 4);
  if (__builtin_expect(needed > heap->dataSize, 0)) return nullptr;
  hvMemBlockHeader* b = heap->freeTail;
  while (b && b->size < needed) b = b->prev;
  if (__builtin_expect(!b, 0)) return nullptr;
  const u32 need = static_cast<u32>(needed);
  hvMemBlockHeader* h = carve(heap, b, need, 4, false);
  const u32 size_field = h->size;  // need, or more with the slack of a block taken whole
  u8* block = serve(heap, h, 4, heap->index);
  stats_add(heap, size_field + 16);
  return block;
}

// The free block that ends where h begins, from the boundary tag in front of h when h's
// previous-free bit (in flags) says there is one; null when there is none or the tag does not
// lead to it.
HV_HOT hvMemBlockHeader* free_block_before(const _hvMemHeap* heap, hvMemBlockHeader* h, u8 flags) {
  if (!(flags & HV_BLOCK_PREV_FREE) || bytes(h) < heap->dataStart.get() + 16) return nullptr;
  u32 w;
  std::memcpy(&w, bytes(h) - 4, 4);
  hvMemBlockHeader* p = word_to_addr<hvMemBlockHeader>(w);
  if (bytes(p) < heap->dataStart.get() || p >= h || (w & 15) || !(p->flags & HV_BLOCK_FREE) ||
      block_end(p) != bytes(h))
    return nullptr;
  return p;
}

// Frees a used block of a normal heap: into the address-ordered free list, merged with the
// free blocks beside it in memory. A free neighbour is found from the previous-free bit and the
// boundary tag (below) or the next header's free bit (above), and the merged block keeps that
// neighbour's place in the list; only a block between two used ones walks the list for its
// place.
void normal_free(_hvMemHeap* heap, hvMemBlockHeader* h) {
  const u32 size = h->size;
  const u8 flags = h->flags;
  poison(bytes(h) + 16 + h->leadPad, size - h->leadPad);
  stats_remove(heap, size + 16);
  used_remove(heap, h);  // its links are set below as it joins the free list or a neighbour
  h->flags = static_cast<u8>((flags | HV_BLOCK_FREE) & ~HV_BLOCK_VIRTUAL);

  u8* const data_end = heap->dataEnd.get();
  u8* end = bytes(h) + 16 + size;  // of the free block that h becomes part of
  hvMemBlockHeader* after = end < data_end ? header_at(end) : nullptr;
  if (after && !(after->flags & HV_BLOCK_FREE)) after = nullptr;
  if (after) end = block_end(after);
  if (hvMemBlockHeader* before = free_block_before(heap, h, flags)) {
    if (after) free_unlink(heap, after);
    h = before;
  } else if (after) {
    hvMemBlockHeader* prev = after->prev;
    hvMemBlockHeader* next = after->next;
    h->prev = prev;
    h->next = next;
    if (prev)
      prev->next = h;
    else
      heap->freeHead = h;
    if (next)
      next->prev = h;
    else
      heap->freeTail = h;
  } else {
    // Insert in address order.
    hvMemBlockHeader* prev = nullptr;
    hvMemBlockHeader* next = heap->freeHead;
    while (next && next < h) {
      prev = next;
      next = next->next;
    }
    h->prev = prev;
    h->next = next;
    if (prev)
      prev->next = h;
    else
      heap->freeHead = h;
    if (next)
      next->prev = h;
    else
      heap->freeTail = h;
    // Merged by address as well, so that a damaged free bit or tag cannot leave two adjacent
    // free blocks.
    if (next && end == bytes(next)) {
      end = block_end(next);
      free_unlink(heap, next);
    }
    if (prev && block_end(prev) == bytes(h)) {
      free_unlink(heap, h);
      h = prev;
    }
  }
  h->size = static_cast<u32>(end - bytes(h) - 16);
  const u32 tag = addr_to_word(h);  // a used block holds at least 16 bytes: room for the tag
  std::memcpy(end - 4, &tag, 4);
  if (end < data_end) header_at(end)->flags |= HV_BLOCK_PREV_FREE;
}

// ---- Fixed kinds --------------------------------------------------------------------------
// What the allocate and free paths of a fixed or header-less heap need, worked out at each
// reset from the heap's record and kept beside it by heap index.
struct FixedGeometry {
  u8* first;  // the first user block
  u32 span;   // block count x stride: user blocks lie at multiples of the stride below it
  u32 head;   // bytes from a block's header (or free header) to the user block
  u32 cls;    // the blocks' alignment class
  // Exact divisibility by the stride without a division: stride = odd << shift, and x is a
  // multiple of it when rotr(x * odd^-1 mod 2^32, shift) <= (2^32 - 1) / stride.
  u32 inverse, shift, limit;
};
FixedGeometry fixed_geometry[HV_MEM_MAX_HEAPS];

// First block header of a fixed or header-less heap, and its block stride.
u8* fixed_first(const _hvMemHeap* heap) { return heap->dataStart.get() + heap->firstOffset; }
u32 fixed_stride(const _hvMemHeap* heap) {
  return heap->blockSize + heap->blockPad + (heap->kind == HV_HEAP_FIXED ? 16 : 0);
}
u32 fixed_count(const _hvMemHeap* heap) {
  return (heap->dataSize - heap->firstOffset) / fixed_stride(heap);
}

void set_fixed_geometry(const _hvMemHeap* heap) {
  FixedGeometry& g = fixed_geometry[heap->index];
  u32 stride = fixed_stride(heap);
  g.head = heap->blockPad + (heap->kind == HV_HEAP_FIXED ? 16 : 0);
  g.first = fixed_first(heap) + g.head;
  g.span = fixed_count(heap) * stride;
  g.cls = align_class(heap->blockFlags);
  g.shift = static_cast<u32>(__builtin_ctz(stride));
  u32 odd = stride >> g.shift;
  u32 inv = odd;  // Newton's iteration doubles the correct low bits each step
  for (int i = 0; i < 5; i++) inv *= 2 - odd * inv;
  g.inverse = inv;
  g.limit = 0xFFFFFFFFu / stride;
}

// The header of the user block p of a fixed or header-less heap, or null when p is not at a
// block of it.
HV_HOT hvMemBlockHeader* fixed_header(const _hvMemHeap* heap, u8* p) {
  const FixedGeometry& g = fixed_geometry[heap->index];
  std::uintptr_t x =
      reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(g.first);
  if (x >= g.span) return nullptr;
  u32 r = static_cast<u32>(x) * g.inverse;
  if (std::rotr(r, static_cast<int>(g.shift)) > g.limit) return nullptr;
  return header_at(p - g.head);
}

HV_HOT bool fixed_request_fits(const _hvMemHeap* heap, u32 size, hvMemFlags flags) {
  if (align_class(flags) > fixed_geometry[heap->index].cls) return false;
  return round16(size ? size : 16) <= heap->blockSize;
}

HV_HOT void* fixed_alloc(_hvMemHeap* heap, u32 size, hvMemFlags flags, hvMemAllocRequest* req) {
  if (!fixed_request_fits(heap, size, flags) || !heap->freeHead) return nullptr;
  hvMemBlockHeader* h = heap->freeHead;
  heap->freeHead = h->next.get();
  h->flags &= static_cast<u8>(~HV_BLOCK_FREE);
  h->tailSlack = 0;
  h->owner = req->requestedHeap->index;
  used_push(heap, h);
  u8* block = bytes(h) + 16 + heap->blockPad;
  unpoison(block, heap->blockSize);
  block[-1] = heap->blockPad;
  req->resultSize = h->size;
  req->roundedSize = static_cast<u32>(round16(size ? size : 16));
  req->leadPad = heap->blockPad;
  req->servingHeap = heap;
  req->tailSlack = 0;
  return block;
}

HV_HOT void fixed_free(_hvMemHeap* heap, hvMemBlockHeader* h) {
  poison(bytes(h) + 16 + heap->blockPad, heap->blockSize);
  stats_remove(heap, heap->blockSize + heap->blockPad + 16);
  used_unlink(heap, h);
  h->size = heap->blockSize + heap->blockPad;
  h->tailSlack = 0;
  h->owner = 0;
  h->leadPad = heap->blockPad;
  h->flags = static_cast<u8>(fixed_geometry[heap->index].cls | HV_BLOCK_FREE);
  h->next = heap->freeHead.get();
  heap->freeHead = h;
}

void* headerless_alloc(_hvMemHeap* heap, u32 size, hvMemFlags flags, hvMemAllocRequest* req) {
  if (!fixed_request_fits(heap, size, flags) || !heap->freeHead) return nullptr;
  hvMemBlockHeader* h = heap->freeHead;
  heap->freeHead = h->next.get();
  unpoison(h, heap->blockPad + heap->blockSize);
  // One byte of the block is written: without its free bit, a second free of the block is
  // recognised even when the caller never wrote over the free header.
  h->flags &= static_cast<u8>(~HV_BLOCK_FREE);
  req->resultSize = heap->blockSize + heap->blockPad - 16;
  req->roundedSize = static_cast<u32>(round16(size ? size : 16));
  req->leadPad = heap->blockPad;
  req->servingHeap = heap;
  req->tailSlack = 0;
  return bytes(h) + heap->blockPad;
}

// The free header lies in the block's first 16 bytes; the rest of the block is poisoned.
void headerless_push_free(_hvMemHeap* heap, hvMemBlockHeader* h) {
  poison(bytes(h) + 16, heap->blockPad + heap->blockSize - 16);
  h->size = heap->blockSize + heap->blockPad - 16;
  h->tailSlack = 0;
  h->owner = 0;
  h->leadPad = 0;
  h->flags = static_cast<u8>(align_class(heap->blockFlags) | HV_BLOCK_FREE);
  h->next = heap->freeHead.get();
  h->prev.raw = ~h->next.raw;  // the complement of the link marks a free block
  heap->freeHead = h;
}

// ---- Reset -------------------------------------------------------------------------------
void recompute_stats(_hvMemHeap* heap) {
  heap->usedBytes = 0;
  heap->blockCount = 0;
  if (heap->kind != HV_HEAP_HEADERLESS) {
    for (hvMemBlockHeader* h = heap->usedList; h; h = h->next) {
      heap->usedBytes += stat_size(heap, h);
      heap->blockCount++;
    }
  }
  if (heap->usedBytes > heap->peakUsedBytes) heap->peakUsedBytes = heap->usedBytes;
  if (heap->blockCount > heap->peakBlockCount) heap->peakBlockCount = heap->blockCount;
  heap->capacity = static_cast<u32>(heap->dataEnd.get() - heap->dataStart.get());
  heap->freeBytes = heap->capacity - heap->usedBytes;
  heap->wiped = 1;
  heap->virtualBlockCount = 0;
}

void reset_normal(_hvMemHeap* heap, bool at_creation) {
  if (at_creation) {
    hvMemBlockHeader* h = header_at(heap->dataStart.get());
    h->prev = nullptr;
    h->next = nullptr;
    h->size = heap->dataSize - 16;
    h->tailSlack = 0;
    h->owner = 0;
    h->flags = HV_BLOCK_FREE | 4;
    h->leadPad = 0;
    write_tag(h);
    poison(bytes(h) + 16, h->size);
    heap->freeHead = h;
    heap->freeTail = h;
    heap->usedList = nullptr;
  }
  heap->smallerSize = 0;
  heap->blockSize = 0;
  heap->blockFlags = 0;
  heap->firstOffset = 0;
  heap->blockPad = 0;
  recompute_stats(heap);
}

void reset_fixed(_hvMemHeap* heap, const hvMemFixedBlockDesc* d) {
  u32 a = fixed_alignment(d->flags);
  heap->blockSize = static_cast<u32>(round16(d->blockSize));
  heap->smallerSize = d->sizeWord < heap->blockSize ? d->sizeWord : 0;
  heap->blockFlags = d->flags;
  u32 stride = (heap->blockSize + 16 + a - 1) & ~(a - 1);
  heap->blockPad = static_cast<u8>(stride - heap->blockSize - 16);
  std::uintptr_t ds = reinterpret_cast<std::uintptr_t>(heap->dataStart.get());
  std::uintptr_t user = (ds + heap->blockPad + 16 + a - 1) & ~std::uintptr_t(a - 1);
  heap->firstOffset = static_cast<u8>(user - heap->blockPad - 16 - ds);
  set_fixed_geometry(heap);
  u32 count = fixed_count(heap);
  heap->usedList = nullptr;
  heap->freeHead = nullptr;
  heap->freeTail = nullptr;
  u8 cls = static_cast<u8>(align_class(d->flags));
  for (u32 i = 0; i < count; i++) {  // ascending pushes: the highest block is handed out first
    hvMemBlockHeader* h = header_at(fixed_first(heap) + u64(i) * stride);
    h->prev = nullptr;
    h->next = heap->freeHead.get();
    h->size = heap->blockSize + heap->blockPad;
    h->tailSlack = 0;
    h->owner = 0;
    h->flags = cls | HV_BLOCK_FREE;
    h->leadPad = heap->blockPad;
    heap->freeHead = h;
    poison(bytes(h) + 16 + heap->blockPad, heap->blockSize);
  }
  recompute_stats(heap);
}

void rebuild_headerless(_hvMemHeap* heap) {
  u32 a = fixed_alignment(heap->blockFlags);
  u32 stride = (heap->blockSize + a - 1) & ~(a - 1);
  heap->blockPad = static_cast<u8>(stride - heap->blockSize);
  std::uintptr_t ds = reinterpret_cast<std::uintptr_t>(heap->dataStart.get());
  std::uintptr_t user = (ds + heap->blockPad + a - 1) & ~std::uintptr_t(a - 1);
  heap->firstOffset = static_cast<u8>(user - heap->blockPad - ds);
  set_fixed_geometry(heap);
  u32 count = fixed_count(heap);
  heap->usedList = nullptr;
  heap->freeHead = nullptr;
  heap->freeTail = nullptr;
  for (u32 i = 0; i < count; i++)
    headerless_push_free(heap, header_at(fixed_first(heap) + u64(i) * stride));
  recompute_stats(heap);
}

// ---- Finding the heap of a block ----------------------------------------------------------
// A page map of console memory makes the lookup constant-time: each 4 KB page that lies wholly
// in the data area of a heap, and in no deeper heap's area but wholly, names that heap. Pages
// shared by heaps, and memory outside console memory, are found by walking the tree.
constexpr u32 kPageShift = 12;
constexpr u32 kPages = CONSOLE_MAIN_MEMORY_SIZE >> kPageShift;
addr32<_hvMemHeap> page_map[kPages];  // the heap itself (one load), or null: walk the tree
_hvMemHeap* heap_by_index[HV_MEM_MAX_HEAPS];
u8* page_base;  // console memory, once the map is in use

void page_map_init() {
  page_base = console_arena_lo();
  for (addr32<_hvMemHeap>& e : page_map) e = nullptr;
}

// Gives the pages wholly inside heap's data area to owner; the pages it only touches are shared
// and found by walking.
void page_map_cover(const _hvMemHeap* heap, _hvMemHeap* owner) {
  if (!page_base) return;
  std::uintptr_t lo = reinterpret_cast<std::uintptr_t>(heap->dataStart.get());
  std::uintptr_t hi = reinterpret_cast<std::uintptr_t>(heap->dataEnd.get());
  std::uintptr_t base = reinterpret_cast<std::uintptr_t>(page_base);
  if (lo < base || hi > base + CONSOLE_MAIN_MEMORY_SIZE || hi <= lo) return;
  u64 first = (lo - base) >> kPageShift;
  u64 last = (hi - 1 - base) >> kPageShift;
  for (u64 pg = first; pg <= last; pg++) {
    bool whole = (base + (pg << kPageShift)) >= lo && (base + ((pg + 1) << kPageShift)) <= hi;
    page_map[pg] = whole ? owner : nullptr;
  }
}

// The deepest heap that holds q, found by walking the tree from the roots.
HV_COLD _hvMemHeap* find_heap_walk(const u8* q) {
  _hvMemHeap* heap = nullptr;
  for (_hvMemHeap* r = SystemHeap; r; r = r->nextSibling) {
    if (q >= bytes(r) && q < r->dataEnd.get()) {
      heap = r;
      break;
    }
  }
  if (!heap) return nullptr;
  for (;;) {
    _hvMemHeap* c = heap->firstChild;
    while (c && !(q >= c->dataStart.get() && q < c->dataEnd.get())) c = c->nextSibling;
    if (!c) return heap;
    heap = c;
  }
}

// The deepest heap whose data range holds p (for roots: whose record or data holds it).
HV_HOT _hvMemHeap* find_heap(const void* p) {
  const u8* q = static_cast<const u8*>(p);
  std::uintptr_t off =
      reinterpret_cast<std::uintptr_t>(q) - reinterpret_cast<std::uintptr_t>(page_base);
  if (__builtin_expect(page_base != nullptr && off < CONSOLE_MAIN_MEMORY_SIZE, 1)) {
    if (_hvMemHeap* heap = page_map[off >> kPageShift]; __builtin_expect(heap != nullptr, 1))
      return heap;
    // A shared page (a heap's last blocks, handed out first, often lie on one): a block's
    // header names the heap it was asked of, which most often served it. Taken when that heap
    // holds the address and none of its children does.
    if (off >= 16 + 255) {
      // Only the owner byte is read: the address may not hold a header at all.
      const u8* h = q - 16 - q[-1];
      _hvMemHeap* c = heap_by_index[h[offsetof(hvMemBlockHeader, owner)]];
      if (c && q >= c->dataStart.get() && q < c->dataEnd.get()) {
        _hvMemHeap* child = c->firstChild;
        while (child && !(q >= child->dataStart.get() && q < child->dataEnd.get()))
          child = child->nextSibling;
        if (!child) return c;
      }
    }
  }
  return find_heap_walk(q);
}

// The header of a live block of heap at p, or null when p is not one (with why in *why).
HV_HOT hvMemBlockHeader* live_header(_hvMemHeap* heap, u8* p, const char** why) {
  *why = "is not a block of";
  if (__builtin_expect(heap->kind == HV_HEAP_FIXED || heap->kind == HV_HEAP_HEADERLESS, 1)) {
    hvMemBlockHeader* h = fixed_header(heap, p);
    if (!h) return nullptr;
    bool is_free = heap->kind == HV_HEAP_FIXED
                       ? (h->flags & HV_BLOCK_FREE) != 0
                       : ((h->flags & HV_BLOCK_FREE) && h->prev.raw == ~h->next.raw &&
                          h->size == heap->blockSize + heap->blockPad - 16);
    if (is_free) {
      *why = "was already freed in";
      return nullptr;
    }
    return h;
  }
  if (is_normal_kind(heap->kind)) {
    if (heap->kind == HV_HEAP_VIRTUAL || p < heap->dataStart.get() + 16) return nullptr;
    u8 lead = p[-1];
    hvMemBlockHeader* h = header_at(p - 16 - lead);
    if (bytes(h) < heap->dataStart.get() || (reinterpret_cast<std::uintptr_t>(h) & 15) ||
        h->leadPad != lead || block_end(h) > heap->dataEnd.get() || block_end(h) <= p)
      return nullptr;
    u32 cls = h->flags & HV_BLOCK_ALIGN_MASK;
    if ((cls != 0 && (cls < 4 || cls > 8)) || lead >= (1u << cls)) return nullptr;
    if (h->flags & HV_BLOCK_FREE) {
      *why = "was already freed in";
      return nullptr;
    }
    return h;
  }
  return nullptr;
}

// Frees a block known to be live in heap.
HV_HOT void free_in(_hvMemHeap* heap, hvMemBlockHeader* h) {
  if (__builtin_expect(heap->kind == HV_HEAP_HEADERLESS, 0)) {
    stats_remove(heap, heap->blockSize + heap->blockPad);
    headerless_push_free(heap, h);
    return;
  }
  if (__builtin_expect((h->flags & HV_BLOCK_VIRTUAL) && heap->virtualBlockCount > 0, 0))
    heap->virtualBlockCount--;
  if (__builtin_expect(heap->kind == HV_HEAP_FIXED, 1))
    fixed_free(heap, h);
  else
    normal_free(heap, h);
}

HV_HOT bool is_child_record(const _hvMemHeap* heap, const u8* block) {
  for (const _hvMemHeap* c = heap->firstChild; c; c = c->nextSibling)
    if (reinterpret_cast<const u8*>(c) == block) return true;
  return false;
}

// Reports a pointer that is not a live block; heap is where it was looked for, or null.
HV_COLD void report_bad_block(const char* who, void* block, const char* why,
                              const _hvMemHeap* heap) {
  if (heap) {
    MEMPRINT("%s: %p %s heap %s; ignored\n", who, block, why, heap->name.get());
    OSReport("%s: %p %s heap %s; ignored\n", who, block, why, heap->name.get());
  } else {
    MEMPRINT("%s: %p %s; ignored\n", who, block, why);
    OSReport("%s: %p %s; ignored\n", who, block, why);
  }
}

// Looks up and checks a block; reports and returns false when it is not a live block.
HV_HOT bool locate_block(void* block, const char* who, _hvMemHeap** heap_out,
                         hvMemBlockHeader** h_out) {
  _hvMemHeap* heap = find_heap(block);
  if (__builtin_expect(!heap, 0)) {
    report_bad_block(who, block, "lies in no heap", nullptr);
    return false;
  }
  if (__builtin_expect(is_child_record(heap, bytes(block)), 0)) {
    report_bad_block(who, block, "is the record of a child heap", nullptr);
    return false;
  }
  const char* why;
  hvMemBlockHeader* h = live_header(heap, bytes(block), &why);
  if (__builtin_expect(!h, 0)) {
    report_bad_block(who, block, why, heap);
    return false;
  }
  *heap_out = heap;
  *h_out = h;
  return true;
}

// Allocates from heap by its kind, as hvMemHeapStrategyCallback does, without the virtual
// count.
HV_HOT void* alloc_by_kind(_hvMemHeap* heap, u32 size, hvMemFlags flags, hvMemAllocRequest* req) {
  if (__builtin_expect(heap->kind == HV_HEAP_FIXED, 1)) return fixed_alloc(heap, size, flags, req);
  if (is_normal_kind(heap->kind)) return normal_alloc(heap, size, flags, req);
  if (heap->kind == HV_HEAP_HEADERLESS) return headerless_alloc(heap, size, flags, req);
  return nullptr;
}

void fill_report(hvMemReport* r, s32 kind, void* old, _hvMemHeap* origin, _hvMemHeap* second,
                 u32 size, const char* name, const char* file, int line) {
  std::memset(r, 0, sizeof *r);
  r->kind = kind;
  r->oldBlock = old;
  r->originHeap = origin;
  r->secondHeap = second;
  r->size = size;
  r->systemParam0 = systemParams[0];
  r->userWord1 = live(origin) ? origin->userWord1 : 0;
  r->file = file;
  r->line = line;
  r->name = name;
}

HV_HOT void init_request(hvMemAllocRequest* req, _hvMemHeap* heap, u32 size, hvMemFlags flags,
                         const char* name, const char* file, int line) {
  req->resultSize = 0;
  req->roundedSize = 0;
  req->leadPad = 0;
  req->servingHeap = nullptr;
  req->tailSlack = 0;
  req->requestedHeap = heap;
  req->size = size;
  req->flags = flags;
  req->flagsPassed = flags;
  req->name = name;
  req->file = file;
  req->line = line;
}

u8 take_index() {
  for (u32 i = 0; i < HV_MEM_MAX_HEAPS; i++) {
    if (!heapIndexArray[i]) {
      heapIndexArray[i] = 1;
      return static_cast<u8>(i);
    }
  }
  return 0;  // callers check heapCount first
}

void list_link(_hvMemHeap* h) {
  h->listPrev = nullptr;
  h->listNext = HeapList;
  if (HeapList) HeapList->listPrev = h;
  HeapList = h;
  heapCount++;
}

// Fills a fresh heap record over [record, record + 128 + data).
void init_record(_hvMemHeap* h, u32 data, s32 kind, const char* name) {
  std::memset(h, 0, sizeof *h);
  h->dataStart = bytes(h) + HV_HEAP_RECORD_SIZE;
  h->dataEnd = bytes(h) + HV_HEAP_RECORD_SIZE + data;
  h->dataSize = data;
  h->name = name;
  h->magic = HV_HEAP_MAGIC_LIVE;
  h->index = take_index();
  h->kind = kind;
}

void apply_params(_hvMemHeap* heap, const hvMemHeapParams* p) {
  hvMemHeapParams d;
  if (!p) {
    hvMemHeapGetDefaultParams(&d);
    p = &d;
  }
  heap->strategy = p->strategy;
  heap->paramWord = p->paramWord;
  heap->fillA = p->fillA;
  heap->fillB = p->fillB;
  heap->overflowAllowed = p->overflowAllowed;
  heap->userWord1 = p->userWord1;
  heap->userWord2 = p->userWord2;
}

// Makes a root heap with a data area of data bytes, its record at buffer rounded up to 16.
_hvMemHeap* make_root(void* buffer, u32 data, const char* name, bool from_os) {
  if (heapCount >= HV_MEM_MAX_HEAPS || data < 16) return nullptr;
  std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(buffer) + 15) & ~std::uintptr_t(15);
  _hvMemHeap* h = reinterpret_cast<_hvMemHeap*>(at);
  init_record(h, data, HV_HEAP_NORMAL, name);
  heap_by_index[h->index] = h;
  page_map_cover(h, h);
  h->fromOSHeap = from_os ? 1 : 0;
  h->buffer = from_os ? nullptr : bytes(buffer);
  list_link(h);
  reset_normal(h, true);
  apply_params(h, nullptr);
  if (!SystemHeap) {
    SystemHeap = h;
    SystemHeapTable[HV_SYSTEM_HEAP_SLOT] = h;
  } else {
    h->nextSibling = SystemHeap->nextSibling.get();
    SystemHeap->nextSibling = h;
  }
  if (!SystemHeapTable[HV_OVERFLOW_HEAP_SLOT]) SystemHeapTable[HV_OVERFLOW_HEAP_SLOT] = h;
  return h;
}

// Data size of a root heap over a caller's buffer: (size - 129) rounded down to 16, and never
// past the buffer's end when the buffer is not 16-byte aligned.
u32 root_data_size(void* buffer, u32 size) {
  if (size < HV_HEAP_RECORD_SIZE + 129) return 0;
  u32 data = (size - 129) & ~15u;
  u32 skew = static_cast<u32>((16 - (reinterpret_cast<std::uintptr_t>(buffer) & 15)) & 15);
  u32 room = (size - skew - HV_HEAP_RECORD_SIZE) & ~15u;
  return data < room ? data : room;
}

// ---- Wipe and destroy ----------------------------------------------------------------------
void wipe_virtual(_hvMemHeap* v) {
  MemLock lock;
  for (_hvMemHeap* h = HeapList; h; h = h->listNext) {
    if (h->virtualBlockCount == 0 || h->kind == HV_HEAP_HEADERLESS) continue;
    hvMemBlockHeader* b = h->usedList;
    while (b && h->virtualBlockCount > 0) {
      hvMemBlockHeader* next = b->next;
      if ((b->flags & HV_BLOCK_VIRTUAL) && b->owner == v->index) free_in(h, b);
      b = next;
    }
  }
}

void wipe_one(_hvMemHeap* heap) {
  if (heap->kind == HV_HEAP_VIRTUAL) {
    wipe_virtual(heap);
    return;
  }
  if (heap->kind == HV_HEAP_HEADERLESS) {
    rebuild_headerless(heap);
    return;
  }
  {
    MemLock lock;
    hvMemBlockHeader* b = heap->usedList;
    while (b) {
      hvMemBlockHeader* next = b->next;
      if (!is_child_record(heap, bytes(b) + 16 + b->leadPad)) free_in(heap, b);
      b = next;
    }
  }
  recompute_stats(heap);
}

// Deepest first; a heap whose wiped byte is set is skipped, its later siblings are not. A
// virtual heap's is always set (it serves nothing itself), so its blocks, which lie in heaps
// outside the subtree, stay.
void wipe_tree(_hvMemHeap* heap) {
  for (_hvMemHeap* c = heap->firstChild; c; c = c->nextSibling) wipe_tree(c);
  if (!heap->wiped) wipe_one(heap);
}

// A virtual root frees its own blocks wherever they lie.
void wipe_subtree(_hvMemHeap* heap) {
  if (heap->kind == HV_HEAP_VIRTUAL)
    wipe_one(heap);
  else
    wipe_tree(heap);
}

void destroy_one(_hvMemHeap* heap) {
  if (heap->kind == HV_HEAP_VIRTUAL) wipe_virtual(heap);
  _hvMemHeap* parent = heap->parent;
  heapCount--;
  heapIndexArray[heap->index] = 0;
  heap_by_index[heap->index] = nullptr;
  page_map_cover(heap, parent);  // its pages go back to the parent
  if (parent->firstChild.get() == heap) {
    parent->firstChild = heap->nextSibling.get();
  } else {
    for (_hvMemHeap* c = parent->firstChild; c; c = c->nextSibling)
      if (c->nextSibling.get() == heap) {
        c->nextSibling = heap->nextSibling.get();
        break;
      }
  }
  if (heap->listPrev)
    heap->listPrev->listNext = heap->listNext.get();
  else
    HeapList = heap->listNext.get();
  if (heap->listNext) heap->listNext->listPrev = heap->listPrev.get();
  heap->magic = HV_HEAP_MAGIC_DEAD;
  for (u32 s = 1; s < 3; s++)  // a dead heap must not stay a spill or default target
    if (SystemHeapTable[s] == heap) SystemHeapTable[s] = nullptr;
  MemLock lock;
  const char* why;
  hvMemBlockHeader* h = live_header(parent, bytes(heap), &why);
  if (h) free_in(parent, h);
}

void destroy_subtree(_hvMemHeap* heap) {
  while (heap->firstChild) destroy_subtree(heap->firstChild);
  destroy_one(heap);
}

}  // namespace

// ---- Alignment ------------------------------------------------------------------------------
u32 hvMemAlignClass(hvMemFlags flags) { return align_class(flags); }

// ---- Allocation -----------------------------------------------------------------------------
namespace {

// Step 3 of an allocation: the heap's own way failed and it may spill into the overflow heap.
HV_COLD void* overflow_alloc(_hvMemHeap* heap, hvMemAllocRequest* req) {
  _hvMemHeap* ov = SystemHeapTable[HV_OVERFLOW_HEAP_SLOT];
  hvMemReport r;
  fill_report(&r, HV_REPORT_ATTEMPTING_OVERFLOW, nullptr, heap, ov, req->size, req->name, req->file,
              req->line);
  hvMemUserConfigAttemptingOverflowHeapCallback(&r);
  heap->overflowed = 1;
  if (!live(ov)) return nullptr;
  return is_normal_kind(ov->kind) ? normal_alloc(ov, req->size, req->flags, req)
                                  : alloc_by_kind(ov, req->size, req->flags, req);
}

// _hvMemMallocVirtual's work, inlined into the allocation entry points; the request's result
// fields are clear.
// malloc_request's work, for a caller that holds the lock.
HV_HOT void* malloc_request_locked(hvMemAllocRequest* req) {
  _hvMemHeap* heap = req->requestedHeap;
  if (__builtin_expect(!live(heap), 0)) return nullptr;
  void* p;
  if (heap->strategy) {
    strategy_active = 1;
    p = heap->strategy(req->size, heap, req->flags, req);
    strategy_active = 0;
  } else {
    p = alloc_by_kind(heap, req->size, req->flags, req);
  }
  if (__builtin_expect(!p, 0) && heap->overflowAllowed) p = overflow_alloc(heap, req);
  // The statistic size of every kind is the chosen block's size field + 16: a fixed block's
  // size is block size + pad (+ the header's 16), a header-less block's is block size + pad
  // - 16, a normal block's covers all but its header.
  if (__builtin_expect(p != nullptr, 1) && req->servingHeap)
    stats_add(req->servingHeap, req->resultSize + 16);
  return p;
}

HV_HOT void* malloc_request(hvMemAllocRequest* req) {
  MemLock lock;
  return malloc_request_locked(req);
}

// The out-of-memory report of a failed allocation (kind 1, 2 or 3).
HV_COLD void report_out_of_memory(s32 kind, void* old, _hvMemHeap* heap, u32 size, const char* name,
                                  const char* file, int line) {
  MemLock lock;
  hvMemReport r;
  fill_report(&r, kind, old, heap, heap, size, name, file, line);
  hvMemUserConfigOutofMemoryCallback(&r);
}

// The out-of-memory report of a failed _hvMemMalloc, from its request.
HV_COLD void report_failed_alloc(const hvMemAllocRequest* req) {
  report_out_of_memory(HV_REPORT_ALLOC, nullptr, req->requestedHeap, req->size, req->name,
                       req->file, req->line);
}

}  // namespace

void* _hvMemMallocVirtual(hvMemAllocRequest* req) {
  req->resultSize = 0;
  req->roundedSize = 0;
  req->leadPad = 0;
  req->servingHeap = nullptr;
  req->tailSlack = 0;
  return malloc_request(req);
}

namespace {

// A block that a strategy served for a virtual heap is counted in the serving heap.
__attribute__((noinline)) void count_virtual_block(_hvMemHeap* heap, void* p) {
  heap->virtualBlockCount++;
  if (heap->kind != HV_HEAP_HEADERLESS)
    header_at(bytes(p) - 16 - bytes(p)[-1])->flags |= HV_BLOCK_VIRTUAL;
}

HV_HOT bool for_virtual_heap(const hvMemAllocRequest* req) {
  return req->requestedHeap && __builtin_expect(req->requestedHeap->kind == HV_HEAP_VIRTUAL, 0);
}

// hvMemHeapStrategyCallback for the kinds other than fixed blocks.
__attribute__((noinline)) void* strategy_alloc_other(u32 size, _hvMemHeap* heap, hvMemFlags flags,
                                                     hvMemAllocRequest* req) {
  void* p;
  switch (heap->kind) {
    case HV_HEAP_HEADERLESS: p = headerless_alloc(heap, size, flags, req); break;
    case HV_HEAP_NORMAL:
    case HV_HEAP_VIRTUAL:
    case HV_HEAP_BEST_FIT:
    case HV_HEAP_NORMAL_ALT: p = normal_alloc(heap, size, flags, req); break;
    default: always_fail();
  }
  if (p && for_virtual_heap(req)) count_virtual_block(heap, p);
  return p;
}

}  // namespace

// The fixed-block case makes no call, so that it needs no stack frame.
void* hvMemHeapStrategyCallback(u32 size, _hvMemHeap* heap, hvMemFlags flags,
                                hvMemAllocRequest* req) {
  if (__builtin_expect(!live(heap), 0)) return nullptr;
  if (__builtin_expect(heap->kind != HV_HEAP_FIXED, 0))
    return strategy_alloc_other(size, heap, flags, req);
  void* p = fixed_alloc(heap, size, flags, req);
  if (p && for_virtual_heap(req)) count_virtual_block(heap, p);
  return p;
}

void* _hvMemMalloc(_hvMemHeap* heap, u32 size, hvMemFlags flags, const char* name, const char* file,
                   int line) {
  void* p;
  hvMemAllocRequest req;
  {
    MemLock lock;  // one take for the whole request
    // The common request of a normal heap is served without the request record.
    if (__builtin_expect(live(heap), 1) && !heap->strategy &&
        (heap->kind == HV_HEAP_NORMAL || heap->kind == HV_HEAP_NORMAL_ALT) &&
        align_class(flags) == 4 && !(flags & HV_MEM_PLACE_LOW))
      if ((p = normal_alloc_top(heap, size))) return p;
    init_request(&req, heap, size, flags, name, file, line);
    p = malloc_request_locked(&req);
  }
  if (__builtin_expect(!p, 0)) report_failed_alloc(&req);
  return p;
}

void* _hvMemCalloc(_hvMemHeap* heap, u32 count, u32 size, hvMemFlags flags, const char* name,
                   const char* file, int line) {
  // The request is the size to clear: count x size rounded up to 16, with room for the
  // alignment as well outside the 16-byte class. Every kind serves at least that many bytes
  // from the block's start.
  u32 cls = align_class(flags);
  u64 total = u64(count) * size;
  u64 request = cls == 4 ? round16(total) : round16(total + (1u << cls));
  void* p = nullptr;
  if (request <= 0xFFFFFFF0u) {
    hvMemAllocRequest req;
    init_request(&req, heap, static_cast<u32>(request), flags, name, file, line);
    p = _hvMemMallocVirtual(&req);
  }
  if (!p) {
    MemLock lock;
    hvMemReport r;
    fill_report(&r, HV_REPORT_CALLOC, nullptr, heap, heap,
                request > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(request), name, file, line);
    hvMemUserConfigOutofMemoryCallback(&r);
    return nullptr;
  }
  std::memset(p, 0, request);
  return p;
}

void* _hvMemRealloc(void* block, _hvMemHeap* heap, u32 size, hvMemFlags flags, const char* name,
                    const char* file, int line) {
  u32 old_size = 0;
  if (block) {
    MemLock lock;
    _hvMemHeap* owner;
    hvMemBlockHeader* h;
    if (!locate_block(block, "_hvMemRealloc", &owner, &h)) return nullptr;
    if (size == 0) {
      free_in(owner, h);
      return nullptr;
    }
    if (owner->kind == HV_HEAP_FIXED || owner->kind == HV_HEAP_HEADERLESS)
      old_size = owner->blockSize;
    else
      old_size = h->size - h->tailSlack - h->leadPad;
  }
  hvMemAllocRequest req;
  init_request(&req, heap, size, flags, name, file, line);
  void* p = _hvMemMallocVirtual(&req);
  if (!p) {
    MemLock lock;
    hvMemReport r;
    fill_report(&r, HV_REPORT_REALLOC, block, heap, heap, size, name, file, line);
    hvMemUserConfigOutofMemoryCallback(&r);
    return nullptr;
  }
  if (block) {
    std::memcpy(p, block, size < old_size ? size : old_size);
    _hvMemFreeVirtual(block);
  }
  return p;
}

namespace {
HV_HOT void free_block(void* block) {
  MemLock lock;
  _hvMemHeap* heap;
  hvMemBlockHeader* h;
  if (locate_block(block, "_hvMemFree", &heap, &h)) free_in(heap, h);
}
}  // namespace

void _hvMemFreeVirtual(void* block) { free_block(block); }

void _hvMemFree(void* block) {
  if (block) free_block(block);
}

// ---- Heaps ----------------------------------------------------------------------------------
u32 hvMemFixedBlockHeapGetHeapSize(const hvMemFixedBlockDesc* d) {
  u64 a = fixed_alignment(d->flags);
  u64 stride = (round16(d->blockSize) + 16 + a - 1) & ~(a - 1);
  u64 s = a + u64(d->count) * stride + 112;
  return s > 0xFFFFFFF0u ? 0 : static_cast<u32>(s);
}

u32 hvMemHeaderlessFixedBlockGetHeapSize(const hvMemHeaderlessDesc* d) {
  u64 a = fixed_alignment(d->flags);
  u64 stride = (round16(d->blockSize ? d->blockSize : 16) + a - 1) & ~(a - 1);
  u64 s = a + u64(d->count) * stride + 112;
  return s > 0xFFFFFFF0u ? 0 : static_cast<u32>(s);
}

u32 hvMemVirtualHeapGetHeapSize() { return 159; }

_hvMemHeap* _hvMemHeapCreate(const hvMemHeapDesc* desc, const hvMemHeapParams* params,
                             const char* file, int line) {
  if (!desc || heapCount >= HV_MEM_MAX_HEAPS) return nullptr;
  _hvMemHeap* parent = desc->parent;
  if (!live(parent) || parent->kind == HV_HEAP_VIRTUAL) return nullptr;
  if (desc->kind < HV_HEAP_NORMAL || desc->kind > HV_HEAP_HEADERLESS) return nullptr;

  u64 s;
  if (desc->kind == HV_HEAP_FIXED) {
    if (!desc->kindDesc) return nullptr;
    s = hvMemFixedBlockHeapGetHeapSize(static_cast<const hvMemFixedBlockDesc*>(desc->kindDesc));
  } else if (desc->kind == HV_HEAP_HEADERLESS) {
    if (!desc->kindDesc) return nullptr;
    s = hvMemHeaderlessFixedBlockGetHeapSize(
        static_cast<const hvMemHeaderlessDesc*>(desc->kindDesc));
  } else {
    s = desc->size + 16 * u64(desc->expectedBlocks);
  }
  if (s == 0 || s < HV_HEAP_RECORD_SIZE + 16 || s > 0xFFFFFFF0u) return nullptr;
  u32 data = static_cast<u32>(s - HV_HEAP_RECORD_SIZE) & ~15u;

  // The heap's block always comes from the parent itself.
  hvMemAllocRequest req;
  init_request(&req, parent, data + HV_HEAP_RECORD_SIZE, HV_MEM_ALIGN_16, desc->name, file, line);
  void* mem;
  {
    MemLock lock;
    hvMemStrategy strategy = parent->strategy;
    u8 overflow = parent->overflowAllowed;
    parent->strategy = nullptr;
    parent->overflowAllowed = 0;
    mem = _hvMemMallocVirtual(&req);
    parent->strategy = strategy;
    parent->overflowAllowed = overflow;
  }
  if (!mem) return nullptr;

  _hvMemHeap* h = static_cast<_hvMemHeap*>(mem);
  init_record(h, data, desc->kind, desc->name);
  heap_by_index[h->index] = h;
  page_map_cover(h, h);
  h->parent = parent;
  h->nextSibling = parent->firstChild.get();
  parent->firstChild = h;
  list_link(h);
  switch (desc->kind) {
    case HV_HEAP_FIXED:
      reset_fixed(h, static_cast<const hvMemFixedBlockDesc*>(desc->kindDesc));
      break;
    case HV_HEAP_HEADERLESS: {
      const hvMemHeaderlessDesc* d = static_cast<const hvMemHeaderlessDesc*>(desc->kindDesc);
      h->blockSize = static_cast<u32>(round16(d->blockSize ? d->blockSize : 16));
      h->blockFlags = d->flags;
      rebuild_headerless(h);
      break;
    }
    default: reset_normal(h, true); break;
  }
  apply_params(h, params);
  return h;
}

int hvMemHeapWipe(_hvMemHeap* heap) {
  if (!heap) {
    for (_hvMemHeap* r = SystemHeap; r; r = r->nextSibling) {
      if (r == SystemHeap) {
        for (_hvMemHeap* c = r->firstChild; c; c = c->nextSibling) wipe_subtree(c);
      } else {
        wipe_subtree(r);
      }
    }
    return 1;
  }
  if (!live(heap)) return 1;
  wipe_subtree(heap);
  return 1;
}

int hvMemHeapDestroy(_hvMemHeap* heap) {
  if (!live(heap) || !heap->parent) return 0;
  destroy_subtree(heap);
  return 1;
}

int hvMemHeapGetInfo(_hvMemHeap* heap, hvMemHeapInfo* info) {
  if (!live(heap) || !info) return 0;
  info->name = heap->name;
  info->dataStart = heap->dataStart;
  info->dataEnd = heap->dataEnd;
  info->dataSize = heap->dataSize;
  info->parent = heap->parent;
  info->firstChild = heap->firstChild;
  info->nextSibling = heap->nextSibling;
  info->kind = heap->kind;
  info->overflowed = heap->overflowed;
  info->index = heap->index;
  info->usedBytes = heap->usedBytes;
  info->peakUsedBytes = heap->peakUsedBytes;
  info->capacity = heap->capacity;
  info->blockCount = heap->blockCount;
  info->peakBlockCount = heap->peakBlockCount;
  info->freeBytes = heap->freeBytes;
  info->blockSize = heap->blockSize;
  return 1;
}

int hvMemHeapGetMaxFreeBlock(_hvMemHeap* heap, u32* largest, u32* count) {
  u32 big = 0, n = 0;
  if (!live(heap)) {
    if (largest) *largest = 0;
    if (count) *count = 0;
    return 0;
  }
  if (is_fixed_kind(heap->kind)) {
    n = heap->freeBytes / fixed_stride(heap);
    big = n > 0 ? heap->blockSize : 0;
  } else {
    MemLock lock;
    for (hvMemBlockHeader* f = heap->freeHead; f; f = f->next) {
      if (f->size > big) big = f->size;
      n++;
    }
  }
  if (largest) *largest = big;
  if (count) *count = n;
  return 1;
}

int hvMemHeapGetParams(_hvMemHeap* heap, hvMemHeapParams* p) {
  if (!live(heap) || !p) return 0;
  p->strategy = heap->strategy;
  p->paramWord = heap->paramWord;
  p->fillA = heap->fillA;
  p->fillB = heap->fillB;
  p->overflowAllowed = heap->overflowAllowed;
  p->userWord1 = heap->userWord1;
  p->userWord2 = heap->userWord2;
  return 1;
}

int hvMemHeapSetParams(_hvMemHeap* heap, const hvMemHeapParams* p) {
  if (!live(heap)) return 0;
  apply_params(heap, p);
  return 1;
}

int hvMemHeapGetDefaultParams(hvMemHeapParams* p) {
  if (!p) return 0;
  *p = hvMemHeapParams{nullptr, 0, 0xAB, 0xDC, 1, 0, 0};
  return 1;
}

void memDebugHeap(_hvMemHeap*) {
  MEMPRINT("memDebugHeap() is unavailable with MEM_DEBUG_BUILD disabled!\n");
}

// ---- System -----------------------------------------------------------------------------
int hvMemSystemCreateSystemHeap(void* buffer, u32 size, const u32* params) {
  if (system_created) return 0;
  hvmem_lock_favour_current_thread();
  std::memset(heapIndexArray, 0, sizeof heapIndexArray);
  page_map_init();
  hvMemSystemSetParams(params);
  if (size < HV_HEAP_RECORD_SIZE + 129) return 0;
  _hvMemHeap* h;
  if (!buffer) {
    void* lo = OSInitAlloc(OSGetArenaLo(), OSGetArenaHi(), 1);
    OSSetArenaLo(lo);
    ConsoleSystemHeap = OSCreateHeap(lo, OSGetArenaHi());
    if (ConsoleSystemHeap < 0) return 0;
    OSSetCurrentHeap(ConsoleSystemHeap);
    OSCheckHeap(ConsoleSystemHeap);
    void* probe = OSAllocFromHeap(ConsoleSystemHeap, size);
    if (!probe) return 0;
    OSFreeToHeap(ConsoleSystemHeap, probe);
    u32 data = (size - 129) & ~15u;
    void* mem = OSAllocFromHeap(ConsoleSystemHeap, data + HV_HEAP_RECORD_SIZE);
    if (!mem) return 0;
    h = make_root(mem, data, "System Heap", true);
  } else {
    h = make_root(buffer, root_data_size(buffer, size), "System Heap", false);
  }
  if (!h) return 0;
  system_created = true;
  return 1;
}

_hvMemHeap* hvMemExtSystemHeapCreate(u32, void* buffer, u32 size, const char* name) {
  if (!system_created || !buffer) return nullptr;
  return make_root(buffer, root_data_size(buffer, size), name, false);
}

int hvMemSystemIsCreated() { return system_created ? 1 : 0; }

u32 hvMemSystemGetAvailSize() {
  u8* lo = static_cast<u8*>(OSGetArenaLo());
  u8* hi = static_cast<u8*>(OSGetArenaHi());
  return static_cast<u32>(hi - lo) - 320;
}

_hvMemHeap* hvMemSystemGetHeap(u32 slot) { return slot < 3 ? SystemHeapTable[slot] : nullptr; }

int hvMemSystemSetHeap(u32 slot, _hvMemHeap* heap) {
  if (slot != HV_OVERFLOW_HEAP_SLOT && slot != HV_NEW_DEFAULT_HEAP_SLOT) return 0;
  SystemHeapTable[slot] = heap;
  return 1;
}

int hvMemSystemGetDefaultParams(u32* words) {
  if (!words) return 0;
  words[0] = words[1] = 0;
  return 1;
}

int hvMemSystemSetParams(const u32* words) {
  systemParams[0] = words ? words[0] : 0;
  systemParams[1] = words ? words[1] : 0;
  return 1;
}

void MEMPRINT(const char* format, ...) {
  char buffer[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buffer, sizeof buffer, format, ap);
  va_end(ap);
  hvMemUserConfigPrintf(buffer);
}
