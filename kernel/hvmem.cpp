// hvmem.cpp -- the heap library: heap records and block headers, the six kinds' allocators,
// strategies and the overflow step, wipe, destroy, statistics and the system heaps.

#include "kernel/hvmem.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/hvmem_lock.h"
#include "platform/os.h"

// Allocation starts in _hvMemMalloc, which fills a request and hands it to _hvMemMallocVirtual;
// that asks the heap's strategy or its kind's allocator, then the overflow heap, and books the
// block on whichever heap served it. A free goes the other way: find_heap names the heap from the
// address, live_header checks the block, and free_in returns it by kind. Heaps form trees in which
// a child's record and data occupy one block of its parent, while the root heaps hang on one
// sibling chain from SystemHeap. The page map, index tables and heap list are shared by all heaps,
// so creating and destroying must update them together. hvMemSystemCreateSystemHeap has to succeed
// before other heaps can be made.
_hvMemHeap* SystemHeap;
// Links the heaps of every tree, newest first. wipe_virtual walks this list because the blocks of
// a virtual heap can sit in heaps anywhere.
_hvMemHeap* HeapList;
u32 heapCount;
u8 heapIndexArray[HV_MEM_MAX_HEAPS];

namespace {

// SystemHeapTable: {SystemHeap, hvMemSystemOverflowHeap, newWrapperDefaultHeap}.
_hvMemHeap* SystemHeapTable[3];
u32 systemParams[2];
OSHeapHandle GameCubeSystemHeap = -1;
bool system_created;
u32 strategy_active;  // 1 while a strategy callback runs

// Set on blocks that a strategy served for a virtual heap, so that freeing one keeps the
// serving heap's virtual block count exact and a virtual wipe finds exactly its own blocks.
constexpr u8 HV_BLOCK_VIRTUAL = 0x40;

// ---- The library's mutex ----------------------------------------------------------------
// One recursive lock (MemSysMutex, platform/hvmem_lock.h) serialises every allocation and free.
// The thread that makes the system heap, the game's main thread, takes it without atomic
// read-modify-write operations, which keeps the fixed-block heaps as fast as the host's malloc.
struct MemLock {
  // The lock has to be recursive: _hvMemHeapCreate and _hvMemFreeVirtual's callers can hold it or
  // take it again further down, as when _hvMemHeapCreate calls _hvMemMallocVirtual with the lock
  // already held.
  MemLock() { hvmem_lock(); }
  ~MemLock() { hvmem_unlock(); }
  MemLock(const MemLock&) = delete;
  MemLock& operator=(const MemLock&) = delete;
};

// ---- Small helpers ------------------------------------------------------------------------
inline u64 round16(u64 v) { return (v + 15) & ~u64(15); }
inline u8* bytes(void* p) { return static_cast<u8*>(p); }
inline hvMemBlockHeader* header_at(void* p) { return static_cast<hvMemBlockHeader*>(p); }
// destroy_one writes the dead magic into the record, so a pointer to a destroyed heap fails here
// for as long as the parent has not reused that memory.
inline bool live(const _hvMemHeap* h) { return h && h->magic == HV_HEAP_MAGIC_LIVE; }
inline bool is_normal_kind(s32 kind) {
  return kind == HV_HEAP_NORMAL || kind == HV_HEAP_VIRTUAL || kind == HV_HEAP_BEST_FIT ||
         kind == HV_HEAP_NORMAL_ALT;
}
inline bool is_fixed_kind(s32 kind) { return kind == HV_HEAP_FIXED || kind == HV_HEAP_HEADERLESS; }

// Fixed-kind blocks are at least 16-byte aligned: their headers are 16 bytes.
inline u32 fixed_alignment(hvMemFlags flags) {
  // The class is the base-2 logarithm of the alignment. Class 0, which asks for none, still
  // becomes 16 here, while class 5 gives 32.
  u32 cls = hvMemAlignClass(flags);
  return cls < 4 ? 16u : 1u << cls;
}

inline u8* block_end(hvMemBlockHeader* h) { return bytes(h) + 16 + h->size; }

// The boundary tag: the last four bytes of a free block hold its header's address. The empty
// block of a virtual heap has no room for one.
inline void write_tag(hvMemBlockHeader* h) {
  if (h->size < 4) return;
  u32 w = addr_to_word(h);
  std::memcpy(block_end(h) - 4, &w, 4);
}

// Fixed and normal heaps both use this list, newest block first. It overwrites both links, so the
// block must already be off the free list.
void used_push(_hvMemHeap* heap, hvMemBlockHeader* h) {
  h->prev = nullptr;
  h->next = heap->usedList.get();
  if (heap->usedList) heap->usedList->prev = h;
  heap->usedList = h;
}

void used_unlink(_hvMemHeap* heap, hvMemBlockHeader* h) {
  if (h->prev) h->prev->next = h->next.get();
  else heap->usedList = h->next.get();
  if (h->next) h->next->prev = h->prev.get();
  h->prev = nullptr;
  h->next = nullptr;
}

// Only for the normal kinds, whose free list is doubly linked and in address order; the fixed
// kinds use freeHead as a singly linked stack. The block's own links are left as they were,
// because callers either push it on the used list next or swallow its header in a merge.
void free_unlink(_hvMemHeap* heap, hvMemBlockHeader* h) {
  if (h->prev) h->prev->next = h->next.get();
  else heap->freeHead = h->next.get();
  if (h->next) h->next->prev = h->prev.get();
  else heap->freeTail = h->prev.get();
}

// Statistic size of one block of the heap's kind.
u32 stat_size(const _hvMemHeap* heap, const hvMemBlockHeader* h) {
  // Sizes here include the 16-byte header where there is one. The figure must equal what
  // _hvMemMallocVirtual passed to stats_add for the same block, or usedBytes and freeBytes drift
  // apart from the real state.
  switch (heap->kind) {
    case HV_HEAP_FIXED: return heap->blockSize + heap->blockPad + 16;
    case HV_HEAP_HEADERLESS: return heap->blockSize + heap->blockPad;
    default: return h->size + 16;
  }
}

void stats_add(_hvMemHeap* heap, u32 size) {
  heap->usedBytes += size;
  if (heap->usedBytes > heap->peakUsedBytes) heap->peakUsedBytes = heap->usedBytes;
  heap->blockCount++;
  if (heap->blockCount > heap->peakBlockCount) heap->peakBlockCount = heap->blockCount;
  heap->freeBytes -= size;
  // Clearing this makes the next wipe_subtree visit the heap again; a heap with the byte still set
  // is skipped there.
  heap->wiped = 0;
}

void stats_remove(_hvMemHeap* heap, u32 size) {
  heap->usedBytes -= size;
  heap->blockCount--;
  heap->freeBytes += size;
}

// Writes the lead pad into the header and into the byte in front of the user block.
u8* place_user_block(hvMemBlockHeader* h, u32 align) {
  // With the header at 0x1000 and an alignment of 32, start is 0x1010 and the user block 0x1020,
  // so the pad is 16 and the byte at 0x101F holds 16. With no pad, the byte in front of the block
  // is the header's own last byte. Headers sit on 16-byte boundaries, so even an alignment of 256
  // gives at most 240, which fits the byte.
  std::uintptr_t start = reinterpret_cast<std::uintptr_t>(h) + 16;
  std::uintptr_t user = (start + align - 1) & ~std::uintptr_t(align - 1);
  h->leadPad = static_cast<u8>(user - start);
  u8* block = reinterpret_cast<u8*>(user);
  block[-1] = h->leadPad;
  return block;
}

[[noreturn]] void always_fail() {
  if (hvMemUserConfigAssert("MEM_ALWAYS_FAIL", "hvMem", 4192))
    OSPanic("hvMem", 4192, "Assertion failure: MEM_ALWAYS_FAIL");
  // The hook declined to halt; a heap of unknown kind still cannot be served.
  OSPanic("hvMem", 4192, "Assertion failure: MEM_ALWAYS_FAIL");
}

// ---- Normal kinds -------------------------------------------------------------------------
void* normal_alloc(_hvMemHeap* heap, u32 size, hvMemFlags flags, hvMemAllocRequest* req) {
  // A request for 0 bytes is served as 16, so it still gets a block of its own. The sum is kept in
  // 64 bits so that a size near 4 GB cannot wrap to a small one when the alignment is added.
  u64 n = size ? size : 16;
  u32 cls = hvMemAlignClass(flags);
  u32 align = 1u << cls;
  // Headers are 16-byte aligned, so classes 0 and 4 need no room for a pad. Others add the full
  // alignment: 100 bytes at class 5 need 132, rounded to 144, and after a pad of at most 16 there
  // are still 128 bytes left.
  u64 needed = (cls == 0 || cls == 4) ? round16(n) : round16(n + align);
  if (needed > heap->dataSize || !heap->freeHead) return nullptr;

  hvMemBlockHeader* b = nullptr;
  bool low = false;
  // The walk goes from the highest address down and stops at an exact fit. Otherwise it keeps the
  // smallest block that is large enough, and between equal sizes the highest one. The
  // low-placement flag has no effect on this kind, so its blocks are carved from the top end.
  if (heap->kind == HV_HEAP_BEST_FIT) {
    for (hvMemBlockHeader* f = heap->freeTail; f; f = f->prev) {
      if (f->size == needed) { b = f; break; }
      if (f->size > needed && (!b || f->size < b->size)) b = f;
    }
  } else if (flags & HV_MEM_PLACE_LOW) {
    low = true;
    for (hvMemBlockHeader* f = heap->freeHead; f; f = f->next)
      if (f->size >= needed) { b = f; break; }
  } else {
    for (hvMemBlockHeader* f = heap->freeTail; f; f = f->prev)
      if (f->size >= needed) { b = f; break; }
  }
  if (!b) return nullptr;

  u32 need = static_cast<u32>(needed);
  hvMemBlockHeader* h;
  // A split must leave more than 16 usable bytes behind after the new header. For a need of 112, a
  // free block of 144 is taken whole with a slack of 32, while one of 160 is split and leaves 160
  // - 112 - 16 = 32 bytes free. The slack is therefore at most 32 and fits its byte.
  if (b->size <= need + 32) {
    // Taken whole; the slack stays in the block.
    free_unlink(heap, b);
    b->flags &= static_cast<u8>(~(HV_BLOCK_FREE | HV_BLOCK_PREV_FREE));
    // The last block of the data area has no header after it, so the end must be tested before the
    // neighbour's flag is touched.
    if (block_end(b) < heap->dataEnd.get()) header_at(block_end(b))->flags &= ~HV_BLOCK_PREV_FREE;
    b->tailSlack = static_cast<u8>(b->size - need);
    h = b;
  } else if (!low) {
    // Carved from the top end: the free block keeps its header and shrinks.
    u32 old = b->size;
    // Splitting 1024 bytes for a need of 112 leaves 1024 - 112 - 16 = 896. The new header goes at
    // offset 1024 - 112 = 912 from the old one, exactly where the shrunken block ends. The free
    // block keeps its address, so the list order stands without relinking.
    b->size = old - need - 16;
    write_tag(b);
    h = header_at(bytes(b) + old - need);
    h->size = need;
    h->flags = HV_BLOCK_PREV_FREE;
    h->tailSlack = 0;
    // The block above was marked as following a free one. It now follows a used block, so the mark
    // must go.
    if (block_end(h) < heap->dataEnd.get()) header_at(block_end(h))->flags &= ~HV_BLOCK_PREV_FREE;
  } else {
    // Carved from the low end: a new free header takes the old one's place in the list.
    u32 old = b->size;
    // The links are copied out of the old header first, because that header becomes the used
    // block's and used_push will overwrite them. The block above the remainder still follows free
    // memory, so its flag stays unchanged.
    hvMemBlockHeader* rest = header_at(bytes(b) + 16 + need);
    rest->prev = b->prev.get();
    rest->next = b->next.get();
    if (rest->prev) rest->prev->next = rest;
    else heap->freeHead = rest;
    if (rest->next) rest->next->prev = rest;
    else heap->freeTail = rest;
    rest->size = old - need - 16;
    rest->flags = HV_BLOCK_FREE | 4;
    rest->tailSlack = 0;
    rest->owner = 0;
    rest->leadPad = 0;
    write_tag(rest);
    h = b;
    h->size = need;
    h->flags &= static_cast<u8>(~(HV_BLOCK_FREE | HV_BLOCK_PREV_FREE));
    h->tailSlack = 0;
  }
  // The class bits are replaced, and the previous-free bit survives for a block carved from the
  // top, whose lower neighbour is the remaining free block.
  h->flags = static_cast<u8>((h->flags & HV_BLOCK_PREV_FREE) | cls);
  // The owner is the heap that was asked, not the one that served. When a strategy or the overflow
  // step places a block elsewhere the two differ; wipe_virtual relies on this to pick out its
  // blocks, and find_heap must check the hint before using it.
  h->owner = req->requestedHeap->index;
  used_push(heap, h);
  u8* block = place_user_block(h, align);

  // _hvMemMallocVirtual adds 16 to this for the statistics, and normal_free later subtracts the
  // header's size plus 16. Both must start from the same size, slack and pad included.
  req->resultSize = h->size;
  req->roundedSize = static_cast<u32>(round16(n));
  req->leadPad = h->leadPad;
  req->servingHeap = heap;
  req->tailSlack = h->tailSlack;
  return block;
}

void normal_free(_hvMemHeap* heap, hvMemBlockHeader* h) {
  // This has to come before the merging below, which changes h->size and would make the
  // subtraction larger than what was added.
  stats_remove(heap, h->size + 16);
  used_unlink(heap, h);
  // The bit is set even when the header is about to be swallowed by a merge. As long as that
  // memory is not written again, live_header can still recognise a second free of the same block.
  h->flags |= HV_BLOCK_FREE;
  h->flags &= static_cast<u8>(~HV_BLOCK_VIRTUAL);

  // Insert in address order.
  hvMemBlockHeader* prev = nullptr;
  // The search is linear in the number of free blocks. Address order is what lets the merge look
  // only at the two list neighbours.
  hvMemBlockHeader* next = heap->freeHead;
  while (next && next < h) {
    prev = next;
    next = next->next;
  }
  h->prev = prev;
  h->next = next;
  if (prev) prev->next = h;
  else heap->freeHead = h;
  if (next) next->prev = h;
  else heap->freeTail = h;

  // Coalesce with the free neighbours in memory.
  if (next && block_end(h) == bytes(next)) {
    // A neighbour's header turns into usable space, hence the 16. Freeing 112 bytes next to a free
    // 48 gives 112 + 48 + 16 = 176, and a free 32 in front then makes 32 + 176 + 16 = 224. Since
    // both sides are merged on every free, two free blocks never stay adjacent.
    h->size += next->size + 16;
    free_unlink(heap, next);
  }
  if (prev && block_end(prev) == bytes(h)) {
    prev->size += h->size + 16;
    free_unlink(heap, h);
    h = prev;
  }
  write_tag(h);
  // Done last, since only now is it settled where the merged free block ends.
  if (block_end(h) < heap->dataEnd.get()) header_at(block_end(h))->flags |= HV_BLOCK_PREV_FREE;
}

// ---- Fixed kinds --------------------------------------------------------------------------
bool fixed_request_fits(const _hvMemHeap* heap, u32 size, hvMemFlags flags) {
  // The heap has one alignment for all its blocks, so a request may ask for the same or less,
  // never more. Sizes compare after rounding: with blocks of 96 bytes, 90 is served as 96 and 97
  // is refused because it rounds to 112.
  if (hvMemAlignClass(flags) > hvMemAlignClass(heap->blockFlags)) return false;
  return round16(size ? size : 16) <= heap->blockSize;
}

void* fixed_alloc(_hvMemHeap* heap, u32 size, hvMemFlags flags, hvMemAllocRequest* req) {
  if (!fixed_request_fits(heap, size, flags) || !heap->freeHead) return nullptr;
  hvMemBlockHeader* h = heap->freeHead;
  heap->freeHead = h->next.get();
  h->flags &= static_cast<u8>(~HV_BLOCK_FREE);
  h->tailSlack = 0;
  h->owner = req->requestedHeap->index;
  used_push(heap, h);
  // The layout is header, pad, user block. Writing the pad in front of the block lets code that
  // knows only the address step back to the header, as hvMemHeapStrategyCallback does when it sets
  // the virtual flag.
  u8* block = bytes(h) + 16 + heap->blockPad;
  block[-1] = heap->blockPad;
  req->resultSize = h->size;
  req->roundedSize = static_cast<u32>(round16(size ? size : 16));
  req->leadPad = heap->blockPad;
  req->servingHeap = heap;
  req->tailSlack = 0;
  return block;
}

void fixed_free(_hvMemHeap* heap, hvMemBlockHeader* h) {
  stats_remove(heap, stat_size(heap, h));
  // The block leaves the used list while its links are still valid; the lines below reuse next for
  // the free stack. Rewriting the flags whole also drops the virtual mark, which free_in has
  // already read.
  used_unlink(heap, h);
  h->size = heap->blockSize + heap->blockPad;
  h->tailSlack = 0;
  h->owner = 0;
  h->leadPad = heap->blockPad;
  h->flags = static_cast<u8>(hvMemAlignClass(heap->blockFlags) | HV_BLOCK_FREE);
  h->next = heap->freeHead.get();
  heap->freeHead = h;
}

void* headerless_alloc(_hvMemHeap* heap, u32 size, hvMemFlags flags, hvMemAllocRequest* req) {
  if (!fixed_request_fits(heap, size, flags) || !heap->freeHead) return nullptr;
  // The header exists only while the block is free and lies at the start of the block's stride,
  // where the caller may write once it is handed out. That is why this kind keeps no used list and
  // no owner, and why a wipe rebuilds the whole heap.
  hvMemBlockHeader* h = heap->freeHead;
  heap->freeHead = h->next.get();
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

void headerless_push_free(_hvMemHeap* heap, hvMemBlockHeader* h) {
  // live_header takes a block as free only if the free bit, this exact size and the complemented
  // link all agree, because a live block holds the caller's data here and one matching field could
  // be chance.
  h->size = heap->blockSize + heap->blockPad - 16;
  h->tailSlack = 0;
  h->owner = 0;
  h->leadPad = 0;
  h->flags = static_cast<u8>(hvMemAlignClass(heap->blockFlags) | HV_BLOCK_FREE);
  h->next = heap->freeHead.get();
  h->prev.raw = ~h->next.raw;  // the complement of the link marks a free block
  heap->freeHead = h;
}

// First block header of a fixed or header-less heap, and its block stride.
u8* fixed_first(const _hvMemHeap* heap) { return heap->dataStart.get() + heap->firstOffset; }
u32 fixed_stride(const _hvMemHeap* heap) {
  return heap->blockSize + heap->blockPad + (heap->kind == HV_HEAP_FIXED ? 16 : 0);
}
u32 fixed_count(const _hvMemHeap* heap) {
  // The division drops an incomplete block at the end of the data area.
  return (heap->dataSize - heap->firstOffset) / fixed_stride(heap);
}

// Exact divisibility by a fixed heap's stride without a division: stride = odd << shift, and
// x is a multiple of it when its low shift bits are 0 and (x >> shift) * odd^-1 (mod 2^32) is
// at most (2^32 - 1) / odd.
struct StrideTest {
  // For a stride of 48, shift is 4, the odd part 3, inverse 0xAAAAAAAB and limit 0x55555555. An
  // offset of 96 gives 6 * inverse = 2 modulo 2^32, which passes; 64 gives 4 * inverse =
  // 0xAAAAAAAC, which is above the limit and fails.
  u32 shift, inverse, limit;
};
StrideTest stride_test[HV_MEM_MAX_HEAPS];

void set_stride_test(u8 index, u32 stride) {
  StrideTest& t = stride_test[index];
  // The stride must not be zero, as counting its trailing zeros would be undefined. Both callers
  // ensure this: one adds a 16-byte header, the other starts from a block size of at least 16.
  t.shift = static_cast<u32>(__builtin_ctz(stride));
  u32 odd = stride >> t.shift;
  // An odd number is its own inverse modulo 8, so three bits are right at the start. The steps
  // give 6, 12, 24 and then 48 bits, so five passes are more than enough for 32.
  u32 inv = odd;  // Newton's iteration doubles the correct low bits each step
  for (int i = 0; i < 5; i++) inv *= 2 - odd * inv;
  t.inverse = inv;
  t.limit = 0xFFFFFFFFu / odd;
}

bool multiple_of_stride(u8 index, u32 x) {
  const StrideTest& t = stride_test[index];
  return (x & ((1u << t.shift) - 1)) == 0 && (x >> t.shift) * t.inverse <= t.limit;
}

// ---- Reset -------------------------------------------------------------------------------
void recompute_stats(_hvMemHeap* heap) {
  // Counts are rebuilt from the used list, so child heap records that survive a wipe stay counted.
  // The peaks are only ever raised, which means they cover the heap's whole life and not just the
  // time since the last wipe.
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
    // One free block spans the data area, less its own header. With the minimum of 16 data bytes
    // the block has size 0 and cannot serve anything, which is all a virtual heap needs.
    h->size = heap->dataSize - 16;
    h->tailSlack = 0;
    h->owner = 0;
    h->flags = HV_BLOCK_FREE | 4;
    h->leadPad = 0;
    write_tag(h);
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
  // The stride is rounded up so that every user block gets the same alignment. A block size of 50
  // becomes 64; with alignment 32, 64 + 16 rounds to a stride of 96 and the pad is 16.
  u32 stride = (heap->blockSize + 16 + a - 1) & ~(a - 1);
  heap->blockPad = static_cast<u8>(stride - heap->blockSize - 16);
  std::uintptr_t ds = reinterpret_cast<std::uintptr_t>(heap->dataStart.get());
  // Aligns the first user block and steps back over pad and header. For a pad of 16 and alignment
  // 32, a data start ending in 0x90 gives a user block ending in 0xC0, so the first header lies 16
  // bytes into the data; a start ending in 0x80 needs no offset.
  std::uintptr_t user = (ds + heap->blockPad + 16 + a - 1) & ~std::uintptr_t(a - 1);
  heap->firstOffset = static_cast<u8>(user - heap->blockPad - 16 - ds);
  set_stride_test(heap->index, stride);
  u32 count = fixed_count(heap);
  heap->usedList = nullptr;
  heap->freeHead = nullptr;
  heap->freeTail = nullptr;
  u8 cls = static_cast<u8>(hvMemAlignClass(d->flags));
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
  }
  recompute_stats(heap);
}

void rebuild_headerless(_hvMemHeap* heap) {
  // Serves both creation and wiping, so it reads blockSize and blockFlags from the heap instead of
  // a description; they must be set before the first call. Blocks of 48 bytes at alignment 32 get
  // a stride of 64 and a pad of 16.
  u32 a = fixed_alignment(heap->blockFlags);
  u32 stride = (heap->blockSize + a - 1) & ~(a - 1);
  heap->blockPad = static_cast<u8>(stride - heap->blockSize);
  std::uintptr_t ds = reinterpret_cast<std::uintptr_t>(heap->dataStart.get());
  std::uintptr_t user = (ds + heap->blockPad + a - 1) & ~std::uintptr_t(a - 1);
  heap->firstOffset = static_cast<u8>(user - heap->blockPad - ds);
  set_stride_test(heap->index, stride);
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
constexpr u16 kPageWalk = 0xFFFF;
constexpr u32 kPages = CONSOLE_MAIN_MEMORY_SIZE >> kPageShift;
u16 page_map[kPages];
_hvMemHeap* heap_by_index[HV_MEM_MAX_HEAPS];
u8* page_base;  // console memory, once the map is in use

void page_map_init() {
  // Until this is set, page_map_cover does nothing and find_heap walks the tree, so it has to be
  // in place before the first heap is made.
  page_base = console_arena_lo();
  for (u16& e : page_map) e = kPageWalk;
}

// Gives the pages wholly inside heap's data area to index; the pages it only touches are
// shared and found by walking.
void page_map_cover(const _hvMemHeap* heap, u16 index) {
  if (!page_base) return;
  std::uintptr_t lo = reinterpret_cast<std::uintptr_t>(heap->dataStart.get());
  std::uintptr_t hi = reinterpret_cast<std::uintptr_t>(heap->dataEnd.get());
  std::uintptr_t base = reinterpret_cast<std::uintptr_t>(page_base);
  // A heap that is not entirely inside console memory leaves the map alone; its blocks are found
  // by walking.
  if (lo < base || hi > base + CONSOLE_MAIN_MEMORY_SIZE || hi <= lo) return;
  u64 first = (lo - base) >> kPageShift;
  u64 last = (hi - 1 - base) >> kPageShift;
  for (u64 pg = first; pg <= last; pg++) {
    bool whole = (base + (pg << kPageShift)) >= lo && (base + ((pg + 1) << kPageShift)) <= hi;
    // A child is covered after its parent and overwrites the parent's entries. Data from offset
    // 0x1800 to 0x4000 touches pages 1 to 3: page 1 is only partly inside and is marked for
    // walking, pages 2 and 3 get the index. When a destroyed heap's range is given back, its edge
    // pages stay marked for walking, which is slower but still finds the right heap.
    page_map[pg] = whole ? index : kPageWalk;
  }
}

// The deepest heap whose data range holds p (for roots: whose record or data holds it).
_hvMemHeap* find_heap(const void* p) {
  const u8* q = static_cast<const u8*>(p);
  if (page_base && q >= page_base && q < page_base + CONSOLE_MAIN_MEMORY_SIZE) {
    u16 e = page_map[static_cast<u32>(q - page_base) >> kPageShift];
    if (e != kPageWalk) return heap_by_index[e];
    // A shared page: a block's header names the heap it was asked of, which most often served
    // it. Taken when that heap holds the address and none of its children does.
    if (q - page_base >= 16 + 255) {
      // Only the owner byte is read: the address may not hold a header at all.
      const u8* h = q - 16 - q[-1];
      _hvMemHeap* c = heap_by_index[h[offsetof(hvMemBlockHeader, owner)]];
      if (c && q >= c->dataStart.get() && q < c->dataEnd.get()) {
        // Being inside the heap's range is not enough, since the address may belong to a child's
        // data area, where the deeper heap is the right answer.
        _hvMemHeap* child = c->firstChild;
        while (child && !(q >= child->dataStart.get() && q < child->dataEnd.get()))
          child = child->nextSibling;
        if (!child) return c;
      }
    }
  }
  _hvMemHeap* heap = nullptr;
  for (_hvMemHeap* r = SystemHeap; r; r = r->nextSibling) {
    if (q >= bytes(r) && q < r->dataEnd.get()) { heap = r; break; }
  }
  if (!heap) return nullptr;
  // Descends while some child's data holds the address. A child's record lies in front of its
  // data, so the address of a record resolves to the parent, which is what locate_block needs to
  // recognise it.
  for (;;) {
    _hvMemHeap* c = heap->firstChild;
    while (c && !(q >= c->dataStart.get() && q < c->dataEnd.get())) c = c->nextSibling;
    if (!c) return heap;
    heap = c;
  }
}

// The header of a live block of heap at p, or null when p is not one (with why in *why).
hvMemBlockHeader* live_header(_hvMemHeap* heap, u8* p, const char** why) {
  *why = "is not a block of";
  if (is_normal_kind(heap->kind)) {
    // A block needs at least a header in front of it. A virtual heap never has live blocks of its
    // own.
    if (heap->kind == HV_HEAP_VIRTUAL || p < heap->dataStart.get() + 16) return nullptr;
    u8 lead = p[-1];
    hvMemBlockHeader* h = header_at(p - 16 - lead);
    // The address may be arbitrary, so the supposed header must prove itself: inside the data
    // area, 16-byte aligned, agreeing with the pad byte in front of the block, and ending behind
    // the address but not past the heap.
    if (bytes(h) < heap->dataStart.get() || (reinterpret_cast<std::uintptr_t>(h) & 15) ||
        h->leadPad != lead || block_end(h) > heap->dataEnd.get() || block_end(h) <= p)
      return nullptr;
    u32 cls = h->flags & HV_BLOCK_ALIGN_MASK;
    // hvMemAlignClass yields only 0 and 4 to 8, and a pad is always smaller than its alignment.
    // Class 0 therefore allows only a pad of 0, class 5 one of 0 to 31.
    if ((cls != 0 && (cls < 4 || cls > 8)) || lead >= (1u << cls)) return nullptr;
    if (h->flags & HV_BLOCK_FREE) {
      *why = "was already freed in";
      return nullptr;
    }
    return h;
  }
  if (heap->kind == HV_HEAP_FIXED || heap->kind == HV_HEAP_HEADERLESS) {
    u32 head = heap->blockPad + (heap->kind == HV_HEAP_FIXED ? 16 : 0);
    u8* first = fixed_first(heap) + head;
    u32 stride = fixed_stride(heap);
    // The whole stride around the block must fit in the data area, which rules out addresses in
    // the unused tail.
    if (p < first || p - head + stride > heap->dataEnd.get()) return nullptr;
    if (!multiple_of_stride(heap->index, static_cast<u32>(p - first))) return nullptr;
    hvMemBlockHeader* h = header_at(p - head);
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
  return nullptr;
}

// Frees a block known to be live in heap.
void free_in(_hvMemHeap* heap, hvMemBlockHeader* h) {
  // The mark is read before the kind's free routine clears it. A live header-less block has the
  // caller's data where the flags would be, so its kind is tested first.
  if (heap->kind != HV_HEAP_HEADERLESS && (h->flags & HV_BLOCK_VIRTUAL) &&
      heap->virtualBlockCount > 0)
    heap->virtualBlockCount--;
  switch (heap->kind) {
    case HV_HEAP_FIXED: fixed_free(heap, h); break;
    case HV_HEAP_HEADERLESS:
      stats_remove(heap, stat_size(heap, h));
      headerless_push_free(heap, h);
      break;
    default: normal_free(heap, h); break;
  }
}

bool is_child_record(const _hvMemHeap* heap, const u8* block) {
  for (const _hvMemHeap* c = heap->firstChild; c; c = c->nextSibling)
    if (reinterpret_cast<const u8*>(c) == block) return true;
  return false;
}

// Looks up and checks a block; reports and returns false when it is not a live block.
bool locate_block(void* block, const char* who, _hvMemHeap** heap_out, hvMemBlockHeader** h_out) {
  _hvMemHeap* heap = find_heap(block);
  const char* why = "lies in no heap";
  hvMemBlockHeader* h = nullptr;
  // A child's record is also a valid used block of this heap and would pass live_header. Freeing
  // it as a plain block would hand out the memory of a heap still in use, so it is refused here
  // and only destroy_one releases it.
  if (heap && is_child_record(heap, bytes(block))) {
    why = "is the record of a child heap";
    MEMPRINT("%s: %p %s; ignored\n", who, block, why);
    OSReport("%s: %p %s; ignored\n", who, block, why);
    return false;
  }
  if (heap) h = live_header(heap, bytes(block), &why);
  if (!h) {
    if (heap) {
      MEMPRINT("%s: %p %s heap %s; ignored\n", who, block, why, heap->name.get());
      OSReport("%s: %p %s heap %s; ignored\n", who, block, why, heap->name.get());
    } else {
      MEMPRINT("%s: %p %s; ignored\n", who, block, why);
      OSReport("%s: %p %s; ignored\n", who, block, why);
    }
    return false;
  }
  *heap_out = heap;
  *h_out = h;
  return true;
}

// Allocates from heap by its kind, as hvMemHeapStrategyCallback does, without the virtual
// count.
void* alloc_by_kind(_hvMemHeap* heap, u32 size, hvMemFlags flags, hvMemAllocRequest* req) {
  switch (heap->kind) {
    case HV_HEAP_FIXED: return fixed_alloc(heap, size, flags, req);
    case HV_HEAP_HEADERLESS: return headerless_alloc(heap, size, flags, req);
    case HV_HEAP_NORMAL:
    case HV_HEAP_BEST_FIT:
    case HV_HEAP_NORMAL_ALT:
    case HV_HEAP_VIRTUAL: return normal_alloc(heap, size, flags, req);
    default: return nullptr;
  }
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
  // The heap may be null or destroyed when a failure is reported, so its word is read only from a
  // live record.
  r->userWord1 = live(origin) ? origin->userWord1 : 0;
  r->file = file;
  r->line = line;
  r->name = name;
}

void init_request(hvMemAllocRequest* req, _hvMemHeap* heap, u32 size, hvMemFlags flags,
                  const char* name, const char* file, int line) {
  std::memset(req, 0, sizeof *req);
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
  // Clears the links, lists and statistics, so callers must set parent and sibling links,
  // parameters and block layout afterwards.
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
  // Null stands for the defaults, which include permission to use the overflow heap.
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
  page_map_cover(h, h->index);
  h->fromOSHeap = from_os ? 1 : 0;
  h->buffer = from_os ? nullptr : bytes(buffer);
  list_link(h);
  reset_normal(h, true);
  apply_params(h, nullptr);
  // The first root becomes the system heap, and later ones are inserted right behind it. find_heap
  // starts from this chain, so a root left off it could not have its blocks freed by walking.
  if (!SystemHeap) {
    SystemHeap = h;
    SystemHeapTable[HV_SYSTEM_HEAP_SLOT] = h;
  } else {
    h->nextSibling = SystemHeap->nextSibling.get();
    SystemHeap->nextSibling = h;
  }
  // The first root also becomes the overflow heap, unless one is set already.
  if (!SystemHeapTable[HV_OVERFLOW_HEAP_SLOT]) SystemHeapTable[HV_OVERFLOW_HEAP_SLOT] = h;
  return h;
}

// Data size of a root heap over a caller's buffer: (size - 129) rounded down to 16, and never
// past the buffer's end when the buffer is not 16-byte aligned.
u32 root_data_size(void* buffer, u32 size) {
  if (size < HV_HEAP_RECORD_SIZE + 129) return 0;
  u32 data = (size - 129) & ~15u;
  u32 skew = static_cast<u32>((16 - (reinterpret_cast<std::uintptr_t>(buffer) & 15)) & 15);
  // Rounding the record up to 16 can cost as many as 15 bytes. With a size of 1025 and a buffer
  // address ending in 1, the first formula gives 896 bytes but only 1025 - 15 - 128 = 882 remain,
  // rounded down to 880, so the smaller value is taken.
  u32 room = (size - skew - HV_HEAP_RECORD_SIZE) & ~15u;
  return data < room ? data : room;
}

// ---- Wipe and destroy ----------------------------------------------------------------------
void wipe_virtual(_hvMemHeap* v) {
  MemLock lock;
  for (_hvMemHeap* h = HeapList; h; h = h->listNext) {
    // The count lets heaps that hold no virtual blocks be skipped without walking their used
    // lists. Header-less heaps have neither a used list nor flags to search.
    if (h->virtualBlockCount == 0 || h->kind == HV_HEAP_HEADERLESS) continue;
    hvMemBlockHeader* b = h->usedList;
    while (b && h->virtualBlockCount > 0) {
      // Freeing moves the block to the free list and rewrites its links, so the successor must be
      // read first.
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
      // Child heaps live in ordinary used blocks of this heap. Sparing those blocks keeps the
      // children valid through a wipe of the parent.
      if (!is_child_record(heap, bytes(b) + 16 + b->leadPad)) free_in(heap, b);
      b = next;
    }
  }
  recompute_stats(heap);
}

// Deepest first; a heap whose wiped byte is set is skipped, its later siblings are not.
void wipe_subtree(_hvMemHeap* heap) {
  // A virtual heap is handled without looking at its wiped byte: its blocks are booked on the
  // heaps that served them, so that byte is not cleared when it allocates. It cannot have
  // children, because _hvMemHeapCreate refuses it as a parent.
  if (heap->kind == HV_HEAP_VIRTUAL) {
    wipe_one(heap);
    return;
  }
  for (_hvMemHeap* c = heap->firstChild; c; c = c->nextSibling) wipe_subtree(c);
  if (!heap->wiped) wipe_one(heap);
}

void destroy_one(_hvMemHeap* heap) {
  // The blocks are found by the heap's index, so they must go before the index is released;
  // otherwise a later heap given the same number would appear to own them.
  if (heap->kind == HV_HEAP_VIRTUAL) wipe_virtual(heap);
  // There must be a parent, which hvMemHeapDestroy ensures by refusing roots.
  _hvMemHeap* parent = heap->parent;
  heapCount--;
  heapIndexArray[heap->index] = 0;
  heap_by_index[heap->index] = nullptr;
  page_map_cover(heap, parent->index);  // its pages go back to the parent
  if (parent->firstChild.get() == heap) {
    parent->firstChild = heap->nextSibling.get();
  } else {
    for (_hvMemHeap* c = parent->firstChild; c; c = c->nextSibling)
      if (c->nextSibling.get() == heap) { c->nextSibling = heap->nextSibling.get(); break; }
  }
  if (heap->listPrev) heap->listPrev->listNext = heap->listNext.get();
  else HeapList = heap->listNext.get();
  if (heap->listNext) heap->listNext->listPrev = heap->listPrev.get();
  heap->magic = HV_HEAP_MAGIC_DEAD;
  for (u32 s = 1; s < 3; s++)  // a dead heap must not stay a spill or default target
    if (SystemHeapTable[s] == heap) SystemHeapTable[s] = nullptr;
  MemLock lock;
  const char* why;
  // The record is given back last, after its links and index have been read, because from then on
  // the memory belongs to the parent's free space. The block is sought in the parent directly,
  // since creation takes it from nowhere else.
  hvMemBlockHeader* h = live_header(parent, bytes(heap), &why);
  if (h) free_in(parent, h);
}

void destroy_subtree(_hvMemHeap* heap) {
  while (heap->firstChild) destroy_subtree(heap->firstChild);
  // This unlinks the heap from its parent, which is how the loop over the first child in the
  // caller's frame moves on to the next one.
  destroy_one(heap);
}

}  // namespace

// ---- Alignment ------------------------------------------------------------------------------
u32 hvMemAlignClass(hvMemFlags flags) {
  // Bits 4 to 6 do not affect alignment and are masked out, so 0x15 counts as 5 and gives 32
  // bytes. Values not listed fall back to 16 bytes.
  switch (flags & ~0x70u) {
    case 0: case 1: case 3: case 4: return 4;
    case 2: return 8;
    case 5: return 5;
    case 6: return 6;
    case 7: return 7;
    case 8: return 8;
    case 0x80: return 0;
    default: return 4;
  }
}

// ---- Allocation -----------------------------------------------------------------------------
void* _hvMemMallocVirtual(hvMemAllocRequest* req) {
  MemLock lock;
  _hvMemHeap* heap = req->requestedHeap;
  if (!live(heap)) return nullptr;
  // The result fields are cleared because the statistics below depend on them; a stale serving
  // heap would be charged for a block it did not provide.
  req->resultSize = 0;
  req->roundedSize = 0;
  req->leadPad = 0;
  req->servingHeap = nullptr;
  req->tailSlack = 0;

  void* p;
  if (heap->strategy) {
    strategy_active = 1;
    p = heap->strategy(req->size, heap, req->flags, req);
    strategy_active = 0;
  } else {
    p = alloc_by_kind(heap, req->size, req->flags, req);
  }
  if (!p && heap->overflowAllowed) {
    // The overflow heap is asked through its allocator directly, without its own strategy or
    // overflow step, so one failure cannot start a chain of further attempts. The report goes out
    // before the attempt and does not mean that it succeeded.
    _hvMemHeap* ov = SystemHeapTable[HV_OVERFLOW_HEAP_SLOT];
    hvMemReport r;
    fill_report(&r, HV_REPORT_ATTEMPTING_OVERFLOW, nullptr, heap, ov, req->size, req->name,
                req->file, req->line);
    hvMemUserConfigAttemptingOverflowHeapCallback(&r);
    heap->overflowed = 1;
    if (live(ov))
      p = is_normal_kind(ov->kind) ? normal_alloc(ov, req->size, req->flags, req)
                                   : alloc_by_kind(ov, req->size, req->flags, req);
  }
  // Every successful path is counted here and only here. An allocator called directly leaves the
  // statistics untouched, so new code should go through this function.
  if (p && req->servingHeap) {
    _hvMemHeap* s = req->servingHeap;
    u32 size = s->kind == HV_HEAP_FIXED        ? s->blockSize + s->blockPad + 16
               : s->kind == HV_HEAP_HEADERLESS ? s->blockSize + s->blockPad
                                               : req->resultSize + 16;
    stats_add(s, size);
  }
  return p;
}

void* hvMemHeapStrategyCallback(u32 size, _hvMemHeap* heap, hvMemFlags flags,
                                hvMemAllocRequest* req) {
  if (!live(heap)) return nullptr;
  if (heap->kind < HV_HEAP_NORMAL || heap->kind > HV_HEAP_HEADERLESS) always_fail();
  void* p = alloc_by_kind(heap, size, flags, req);
  // Only blocks asked of a virtual heap are marked. The count goes up on the heap that serves the
  // block, where wipe_virtual will look for it.
  if (p && req->requestedHeap && req->requestedHeap->kind == HV_HEAP_VIRTUAL) {
    heap->virtualBlockCount++;
    if (heap->kind != HV_HEAP_HEADERLESS)
      header_at(bytes(p) - 16 - bytes(p)[-1])->flags |= HV_BLOCK_VIRTUAL;
  }
  return p;
}

void* _hvMemMalloc(_hvMemHeap* heap, u32 size, hvMemFlags flags, const char* name,
                   const char* file, int line) {
  hvMemAllocRequest req;
  init_request(&req, heap, size, flags, name, file, line);
  void* p = _hvMemMallocVirtual(&req);
  if (!p) {
    MemLock lock;
    hvMemReport r;
    fill_report(&r, HV_REPORT_ALLOC, nullptr, heap, heap, size, name, file, line);
    hvMemUserConfigOutofMemoryCallback(&r);
  }
  return p;
}

void* _hvMemCalloc(_hvMemHeap* heap, u32 count, u32 size, hvMemFlags flags, const char* name,
                   const char* file, int line) {
  // The product is formed in 64 bits: 65536 times 65536 would be 0 in 32 bits and yield a tiny
  // block. Here it is refused, and the report shows 0xFFFFFFFF. The limit also leaves room to
  // round up to 16 without passing 32 bits.
  u64 total = u64(count) * size;
  void* p = nullptr;
  if (total <= 0xFFFFFFF0u) {
    hvMemAllocRequest req;
    init_request(&req, heap, static_cast<u32>(total), flags, name, file, line);
    p = _hvMemMallocVirtual(&req);
  }
  if (!p) {
    MemLock lock;
    hvMemReport r;
    fill_report(&r, HV_REPORT_CALLOC, nullptr, heap, heap,
                total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(total), name, file, line);
    hvMemUserConfigOutofMemoryCallback(&r);
    return nullptr;
  }
  // Every kind has at least round16(total) bytes from the block's start.
  std::memset(p, 0, round16(total ? total : 16));
  return p;
}

void* _hvMemRealloc(void* block, _hvMemHeap* heap, u32 size, hvMemFlags flags,
                    const char* name, const char* file, int line) {
  u32 old_size = 0;
  if (block) {
    MemLock lock;
    _hvMemHeap* owner;
    hvMemBlockHeader* h;
    if (!locate_block(block, "_hvMemRealloc", &owner, &h)) return nullptr;
    // A size of 0 frees the block and returns null, so null from this function does not always
    // mean that memory ran out.
    if (size == 0) {
      free_in(owner, h);
      return nullptr;
    }
    // The old request size is not stored, so the copy length comes from the usable room. A
    // 100-byte block at class 5 with 144 bytes and a pad of 16 counts as 128, which may copy some
    // bytes beyond the request but none beyond the block.
    if (owner->kind == HV_HEAP_FIXED || owner->kind == HV_HEAP_HEADERLESS)
      old_size = owner->blockSize;
    else
      old_size = h->size - h->tailSlack - h->leadPad;
  }
  hvMemAllocRequest req;
  init_request(&req, heap, size, flags, name, file, line);
  // A new block is always taken, even to shrink, so both must fit at the same time. If this fails
  // the old block is still valid and still the caller's. The new one comes from the heap passed
  // in, which may not be the one that held the old block.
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

void _hvMemFreeVirtual(void* block) {
  MemLock lock;
  _hvMemHeap* heap;
  hvMemBlockHeader* h;
  if (locate_block(block, "_hvMemFree", &heap, &h)) free_in(heap, h);
}

void _hvMemFree(void* block) {
  if (block) _hvMemFreeVirtual(block);
}

// ---- Heaps ----------------------------------------------------------------------------------
u32 hvMemFixedBlockHeapGetHeapSize(const hvMemFixedBlockDesc* d) {
  u64 a = fixed_alignment(d->flags);
  u64 stride = (round16(d->blockSize) + 16 + a - 1) & ~(a - 1);
  // Ten blocks of 100 bytes at alignment 16 have a stride of 128, so the total is 16 + 1280 + 112
  // = 1408. Less the 128-byte record, that leaves exactly 1280 for ten blocks. With larger
  // alignments the extra a - 16 bytes cover the offset to the first block. A total too large for
  // 32 bits returns 0, which _hvMemHeapCreate refuses.
  u64 s = a + u64(d->count) * stride + 112;
  return s > 0xFFFFFFF0u ? 0 : static_cast<u32>(s);
}

u32 hvMemHeaderlessFixedBlockGetHeapSize(const hvMemHeaderlessDesc* d) {
  u64 a = fixed_alignment(d->flags);
  u64 stride = (round16(d->blockSize ? d->blockSize : 16) + a - 1) & ~(a - 1);
  u64 s = a + u64(d->count) * stride + 112;
  return s > 0xFFFFFFF0u ? 0 : static_cast<u32>(s);
}

// After the 128-byte record, 31 bytes remain, which round down to 16: room for a single empty
// block header.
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
    // Each expected block adds 16 bytes for its header: 1000 bytes and 10 blocks make 1160, which
    // leaves 1032 after the record, rounded down to 1024.
    s = desc->size + 16 * u64(desc->expectedBlocks);
  }
  if (s == 0 || s < HV_HEAP_RECORD_SIZE + 16 || s > 0xFFFFFFF0u) return nullptr;
  u32 data = static_cast<u32>(s - HV_HEAP_RECORD_SIZE) & ~15u;

  // The heap's block always comes from the parent itself.
  hvMemAllocRequest req;
  init_request(&req, parent, data + HV_HEAP_RECORD_SIZE, HV_MEM_ALIGN_16, desc->name, file, line);
  void* mem;
  {
    // The parent's settings are altered for the length of one call, so the lock must cover both
    // the change and the restoring, or another thread could allocate with them switched off. They
    // are put back before the result is tested, so a failure restores them too.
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
  page_map_cover(h, h->index);
  h->parent = parent;
  h->nextSibling = parent->firstChild.get();
  parent->firstChild = h;
  list_link(h);
  switch (desc->kind) {
    case HV_HEAP_FIXED: reset_fixed(h, static_cast<const hvMemFixedBlockDesc*>(desc->kindDesc)); break;
    case HV_HEAP_HEADERLESS: {
      const hvMemHeaderlessDesc* d = static_cast<const hvMemHeaderlessDesc*>(desc->kindDesc);
      // A zero block size becomes 16, the least that can hold the free header.
      // hvMemHeaderlessFixedBlockGetHeapSize applies the same rule, and the two must agree for the
      // requested count to fit.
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
        // With a null heap the children of the system heap are wiped, but blocks taken directly
        // from the system heap stay. Other roots are wiped along with their children.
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
  // Root heaps have no parent block to return, so they cannot be destroyed.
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
    // The count comes from the statistics, with no walk. Alignment leaves fewer spare bytes than
    // one stride, so the division discards them.
    n = heap->freeBytes / fixed_stride(heap);
    big = n > 0 ? heap->blockSize : 0;
  } else {
    MemLock lock;
    for (hvMemBlockHeader* f = heap->freeHead; f; f = f->next) {
      // This is the size without its header. A request for that many bytes can still fail at an
      // alignment above 16, because normal_alloc adds the alignment to it.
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
  // Must precede make_root, which takes the first index; clearing later would give that number out
  // twice.
  std::memset(heapIndexArray, 0, sizeof heapIndexArray);
  page_map_init();
  hvMemSystemSetParams(params);
  if (size < HV_HEAP_RECORD_SIZE + 129) return 0;
  _hvMemHeap* h;
  if (!buffer) {
    void* lo = OSInitAlloc(OSGetArenaLo(), OSGetArenaHi(), 1);
    OSSetArenaLo(lo);
    GameCubeSystemHeap = OSCreateHeap(lo, OSGetArenaHi());
    if (GameCubeSystemHeap < 0) return 0;
    OSSetCurrentHeap(GameCubeSystemHeap);
    OSCheckHeap(GameCubeSystemHeap);
    // A trial allocation of the full size shows whether the OS heap can hold it. The real one
    // below is slightly smaller: for 1024 it asks for 880 + 128 = 1008.
    void* probe = OSAllocFromHeap(GameCubeSystemHeap, size);
    if (!probe) return 0;
    OSFreeToHeap(GameCubeSystemHeap, probe);
    u32 data = (size - 129) & ~15u;
    void* mem = OSAllocFromHeap(GameCubeSystemHeap, data + HV_HEAP_RECORD_SIZE);
    if (!mem) return 0;
    h = make_root(mem, data, "System Heap", true);
  } else {
    h = make_root(buffer, root_data_size(buffer, size), "System Heap", false);
  }
  if (!h) return 0;
  // Set only once the root exists, so after a failure hvMemExtSystemHeapCreate still refuses to
  // add heaps.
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
  // The system heap's own slot cannot be changed. Null is accepted for the other two and leaves
  // the slot empty, in which case the overflow step finds no live heap and fails.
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
  // Longer messages are cut to 511 characters and still end with a terminator.
  std::vsnprintf(buffer, sizeof buffer, format, ap);
  va_end(ap);
  hvMemUserConfigPrintf(buffer);
}
