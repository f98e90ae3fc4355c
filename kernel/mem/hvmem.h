// hvmem.h -- the heap library: a tree of heaps carved from one system heap, six heap kinds,
// alignment classes, strategies, the overflow heap, wipe and destroy, and statistics.
#pragma once

#include "platform/console_memory.h"
#include "platform/types.h"

struct _hvMemHeap;
struct hvMemBlockHeader;
struct hvMemAllocRequest;

// Alignment flag word of every allocation. The alignment class is taken from the value with
// bits 4 to 6 cleared; bit 5 asks a normal heap to place the block low.
typedef u32 hvMemFlags;

constexpr hvMemFlags HV_MEM_ALIGN_16 = 0x10;    // 16 bytes (0, 1, 3 and 4 are 16 bytes too)
constexpr hvMemFlags HV_MEM_ALIGN_256_ALT = 2;  // 256 bytes
constexpr hvMemFlags HV_MEM_ALIGN_32 = 5;
constexpr hvMemFlags HV_MEM_ALIGN_64 = 6;
constexpr hvMemFlags HV_MEM_ALIGN_128 = 7;
constexpr hvMemFlags HV_MEM_ALIGN_256 = 8;
constexpr hvMemFlags HV_MEM_ALIGN_1 = 0x80;    // byte-aligned
constexpr hvMemFlags HV_MEM_PLACE_LOW = 0x20;  // normal heaps: first fit from the low end

// The alignment class (log2 of the alignment: 0 or 4 to 8) that a flag word selects.
u32 hvMemAlignClass(hvMemFlags flags);

// Heap kinds.
enum : s32 {
  HV_HEAP_NORMAL = 0,      // variable blocks, highest first fit, boundary tags, coalescing
  HV_HEAP_VIRTUAL = 1,     // no memory of its own; allocates only through its strategy
  HV_HEAP_FIXED = 2,       // equal blocks with 16-byte headers, O(1)
  HV_HEAP_BEST_FIT = 3,    // as normal, smallest fitting block
  HV_HEAP_NORMAL_ALT = 4,  // exactly as normal
  HV_HEAP_HEADERLESS = 5,  // equal blocks without headers while in use, O(1)
};

constexpr u32 HV_HEAP_MAGIC_LIVE = 0xBEABBEABu;
constexpr u32 HV_HEAP_MAGIC_DEAD = 0xDDDDDDDDu;
constexpr u32 HV_HEAP_RECORD_SIZE = 128;  // the data area follows the record directly
constexpr u32 HV_MEM_MAX_HEAPS = 256;

// Strategy callback: replaces a heap's own allocation. It allocates by calling
// hvMemHeapStrategyCallback on the heaps it chooses and returns the block or null.
typedef void* hvMemStrategyFn(u32 size, _hvMemHeap* heap, hvMemFlags flags,
                              hvMemAllocRequest* request);
typedef hvMemStrategyFn* hvMemStrategy;

// Header in front of every block of kinds 0 to 4 (kind 5: only inside free blocks).
struct hvMemBlockHeader {
  addr32<hvMemBlockHeader> prev;  // used list or free list
  addr32<hvMemBlockHeader> next;
  u32 size;      // bytes from the header's end to the block's end (lead pad + user + slack)
  u8 tailSlack;  // bytes beyond what the request needed (0 to 32 in normal heaps)
  u8 owner;      // index of the heap the request named
  u8 flags;      // bits 0-3 alignment class, HV_BLOCK_PREV_FREE, HV_BLOCK_FREE
  u8 leadPad;    // bytes between the header's end and the user block
};
static_assert(sizeof(hvMemBlockHeader) == 16);

constexpr u8 HV_BLOCK_ALIGN_MASK = 0x0F;
constexpr u8 HV_BLOCK_PREV_FREE = 0x10;  // the block just before this one in memory is free
constexpr u8 HV_BLOCK_FREE = 0x20;

// Heap record: the first 128 bytes of a heap's memory block; the data area follows it.
struct _hvMemHeap {
  addr32<_hvMemHeap> listNext, listPrev;  // HeapList, newest first
  addr32<hvMemBlockHeader> usedList;      // newest first (normal and fixed kinds)
  addr32<hvMemBlockHeader> freeHead;      // normal: lowest address; fixed: next handed out
  addr32<hvMemBlockHeader> freeTail;      // normal: highest address
  s32 kind;
  codeaddr32<hvMemStrategyFn> strategy;
  u32 magic;
  addr32<_hvMemHeap> parent, firstChild, nextSibling;
  u8 index;       // slot in heapIndexArray
  u8 overflowed;  // 1 once an allocation was passed to the overflow heap; never cleared
  u8 fillA, fillB;
  addr32<const char> name;
  u32 dataSize;
  addr32<u8> dataStart, dataEnd;
  u32 userWord1, userWord2;
  u32 usedBytes, peakUsedBytes;
  u32 capacity;
  u32 blockCount, peakBlockCount;
  u32 freeBytes;
  u32 smallerSize;  // fixed kinds: the description's size word when below the block size
  u32 blockSize;    // fixed kinds: block size rounded up to 16
  u32 paramWord;
  u8 overflowAllowed;
  u8 wiped;       // 1 from each reset until the heap serves a block
  u8 fromOSHeap;  // system heaps: memory taken from the OS heap
  u8 reserved0;
  u32 virtualBlockCount;  // blocks served for virtual heaps since the last reset
  hvMemFlags blockFlags;  // fixed kinds: the blocks' alignment
  u8 firstOffset;         // fixed kinds: data start to the first block header
  u8 blockPad;            // fixed kinds: pad between each header and its block
  u8 reserved1[2];
  addr32<u8> buffer;  // system heaps: the buffer as passed, before alignment
};
static_assert(sizeof(_hvMemHeap) == HV_HEAP_RECORD_SIZE);
static_assert(offsetof(_hvMemHeap, kind) == 20 && offsetof(_hvMemHeap, index) == 44);
static_assert(offsetof(_hvMemHeap, dataSize) == 52 && offsetof(_hvMemHeap, buffer) == 124);

// Heap creation record.
struct hvMemHeapDesc {
  _hvMemHeap* parent;
  u32 size;   // bytes, record included; ignored for fixed kinds
  u32 flags;  // not read
  s32 kind;
  const void* kindDesc;  // hvMemFixedBlockDesc or hvMemHeaderlessDesc for kinds 2 and 5
  const char* name;
  u32 expectedBlocks;  // normal kinds: 16 bytes per expected block are added
};

struct hvMemHeapParams {
  hvMemStrategy strategy;
  u32 paramWord;
  u8 fillA;            // default 0xAB
  u8 fillB;            // default 0xDC
  u8 overflowAllowed;  // default 1
  u32 userWord1;
  u32 userWord2;
};

struct hvMemFixedBlockDesc {
  s32 kind;  // not read
  u32 count;
  u32 blockSize;
  u32 sizeWord;  // kept as the heap's smaller size when below blockSize
  hvMemFlags flags;
};

struct hvMemHeaderlessDesc {
  s32 kind;  // not read
  u32 count;
  u32 blockSize;
  hvMemFlags flags;
};

// Built for every allocation; the allocator that succeeds fills the result fields.
struct hvMemAllocRequest {
  u32 resultSize;   // the chosen block's size field
  u32 roundedSize;  // request rounded up to 16
  hvMemFlags flagsPassed;
  u8 leadPad;
  _hvMemHeap* servingHeap;  // the heap that supplied the block
  _hvMemHeap* requestedHeap;
  u32 tailSlack;
  u32 size;
  const char* name;
  const char* file;
  int line;
  hvMemFlags flags;
};

// Passed to the out-of-memory and attempting-overflow callbacks.
enum : s32 {
  HV_REPORT_ATTEMPTING_OVERFLOW = 0,
  HV_REPORT_ALLOC = 1,
  HV_REPORT_CALLOC = 2,
  HV_REPORT_REALLOC = 3,
};
struct hvMemReport {
  s32 kind;
  void* oldBlock;          // reallocation, else null
  _hvMemHeap* originHeap;  // the heap asked
  _hvMemHeap* secondHeap;  // the overflow heap for an overflow report, else the origin heap
  u32 zero0;
  u32 size;
  u32 zero1[5];
  u32 systemParam0;
  u32 userWord1;  // the origin heap's user word 1
  u32 zero2;
  const char* file;
  int line;
  const char* name;
};

struct hvMemHeapInfo {
  const char* name;
  u8* dataStart;
  u8* dataEnd;
  u32 dataSize;
  _hvMemHeap* parent;
  _hvMemHeap* firstChild;
  _hvMemHeap* nextSibling;
  s32 kind;
  u32 overflowed;
  u8 index;
  u32 usedBytes;
  u32 peakUsedBytes;
  u32 capacity;
  u32 blockCount;
  u32 peakBlockCount;
  u32 freeBytes;
  u32 blockSize;
};

// ---- Library globals ---------------------------------------------------------------------
extern _hvMemHeap* SystemHeap;               // root of the tree
extern _hvMemHeap* HeapList;                 // every live heap, newest first
extern u32 heapCount;                        // live heaps
extern u8 heapIndexArray[HV_MEM_MAX_HEAPS];  // 1 = index in use

// Slots of SystemHeapTable.
enum : u32 {
  HV_SYSTEM_HEAP_SLOT = 0,       // SystemHeap
  HV_OVERFLOW_HEAP_SLOT = 1,     // hvMemSystemOverflowHeap: where full heaps spill
  HV_NEW_DEFAULT_HEAP_SLOT = 2,  // newWrapperDefaultHeap: heap of the one-argument new
};

// ---- Allocation (any thread; serialised by the library's one mutex) ----------------------
// A block of at least size bytes aligned as flags say, or null (after the out-of-memory
// callback). Size 0 is served as 16. With overflow allowed, a failed request is retried in
// the overflow heap and the heap's overflowed byte is set.
void* _hvMemMalloc(_hvMemHeap* heap, u32 size, hvMemFlags flags, const char* name, const char* file,
                   int line);
// As _hvMemMalloc for count * size bytes rounded up to 16 (outside the 16-byte class: for
// count * size + the alignment, rounded up to 16), all of them cleared. Null also when that
// exceeds 32 bits.
void* _hvMemCalloc(_hvMemHeap* heap, u32 count, u32 size, hvMemFlags flags, const char* name,
                   const char* file, int line);
// Null block: allocates. Size 0: frees and returns null. Else a new block from heap holding
// min(size, old size) bytes of the old one, which is freed; on failure the old block stays
// and null is returned. A block that no heap holds is reported and null is returned.
void* _hvMemRealloc(void* block, _hvMemHeap* heap, u32 size, hvMemFlags flags, const char* name,
                    const char* file, int line);
// Frees a block of any heap. Null is ignored; a pointer that is not a live block of a heap is
// reported through the output hook and OSReport and ignored.
void _hvMemFree(void* block);

// The work of _hvMemMalloc and _hvMemFree under the mutex; request names heap, size, flags,
// name, file and line. Called directly only by the library and its tests.
void* _hvMemMallocVirtual(hvMemAllocRequest* request);
void _hvMemFreeVirtual(void* block);

#define hvMemMalloc(heap, size, flags, name) \
  _hvMemMalloc((heap), (size), (flags), (name), __FILE__, __LINE__)
#define hvMemCalloc(heap, count, size, flags, name) \
  _hvMemCalloc((heap), (count), (size), (flags), (name), __FILE__, __LINE__)
#define hvMemRealloc(block, heap, size, flags, name) \
  _hvMemRealloc((block), (heap), (size), (flags), (name), __FILE__, __LINE__)
#define hvMemFree(block) _hvMemFree(block)

// ---- Heaps (main thread, while no other thread allocates from the heaps concerned) -------
// A new child heap of desc->parent, or null: null desc, 256 live heaps, a virtual parent, a
// size below 144 (no room for the record and a 16-byte data area), a kind outside 0 to 5, or
// no room in the parent. Null params = defaults.
_hvMemHeap* _hvMemHeapCreate(const hvMemHeapDesc* desc, const hvMemHeapParams* params,
                             const char* file, int line);
#define hvMemHeapCreate(desc, params) _hvMemHeapCreate((desc), (params), __FILE__, __LINE__)

// Frees every block of the heap's subtree that is not a child heap's record and resets each
// heap, deepest first. Null wipes the subtrees of all heaps but the system heap. Returns 1.
int hvMemHeapWipe(_hvMemHeap* heap);
// Destroys the heap and all its descendants, returning their memory to the parent. Returns 0
// (and does nothing) for a root heap or a heap that is not live, else 1.
int hvMemHeapDestroy(_hvMemHeap* heap);

// Information about a heap. Each returns 1, or 0 for a null or dead heap.
int hvMemHeapGetInfo(_hvMemHeap* heap, hvMemHeapInfo* info);
// Normal kinds: the largest free block's size and the number of free blocks. Fixed kinds:
// the free block count and the block size (0 when none is free).
int hvMemHeapGetMaxFreeBlock(_hvMemHeap* heap, u32* largest, u32* count);
int hvMemHeapGetParams(_hvMemHeap* heap, hvMemHeapParams* params);
int hvMemHeapSetParams(_hvMemHeap* heap, const hvMemHeapParams* params);  // null = defaults
int hvMemHeapGetDefaultParams(hvMemHeapParams* params);

// Sizes (record included) that heaps of the described kinds need.
u32 hvMemFixedBlockHeapGetHeapSize(const hvMemFixedBlockDesc* desc);
u32 hvMemHeaderlessFixedBlockGetHeapSize(const hvMemHeaderlessDesc* desc);
u32 hvMemVirtualHeapGetHeapSize();  // 159: a 16-byte data area

// For strategy callbacks: allocates from heap by its kind (a virtual heap answers null) and
// fills request. A block served for a virtual heap carries that heap's index and is counted
// in the serving heap. A kind outside 0 to 5 is an internal error that stops the program.
void* hvMemHeapStrategyCallback(u32 size, _hvMemHeap* heap, hvMemFlags flags,
                                hvMemAllocRequest* request);

// Heap dump; this build prints only that it is unavailable.
void memDebugHeap(_hvMemHeap* heap);

// ---- System -----------------------------------------------------------------------------
// Creates the system heap once (a second call returns 0). Null buffer: the memory comes from
// the OS heap over the whole arena (0 when size bytes cannot be had); else buffer is used.
// params: the two system parameter words, null = both 0.
int hvMemSystemCreateSystemHeap(void* buffer, u32 size, const u32* params);
// A further root heap over [buffer, buffer + size) named name, or null when the system heap
// does not exist or the range is too small.
_hvMemHeap* hvMemExtSystemHeapCreate(u32 ignored, void* buffer, u32 size, const char* name);
int hvMemSystemIsCreated();
// Bytes the system heap can take: arena high - arena low - 320.
u32 hvMemSystemGetAvailSize();
_hvMemHeap* hvMemSystemGetHeap(u32 slot);            // null for a slot outside 0 to 2
int hvMemSystemSetHeap(u32 slot, _hvMemHeap* heap);  // 1 for slots 1 and 2, else 0
int hvMemSystemGetDefaultParams(u32* words);         // both words 0
int hvMemSystemSetParams(const u32* words);          // null = both 0

// ---- Hooks the library's user provides (the game's are in kernel/mem/game_heaps.cpp) -----------
void hvMemUserConfigOutofMemoryCallback(hvMemReport* report);
void hvMemUserConfigAttemptingOverflowHeapCallback(hvMemReport* report);
// Non-zero stops the program with "Assertion failure: <expression>".
int hvMemUserConfigAssert(const char* expression, const char* file, int line);
void hvMemUserConfigPrintf(const char* text);

// Formats into the library's 512-byte print buffer (truncating) and passes the text to
// hvMemUserConfigPrintf.
void MEMPRINT(const char* format, ...) __attribute__((format(printf, 1, 2)));
