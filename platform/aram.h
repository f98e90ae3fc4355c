// aram.h -- the console's auxiliary memory on this host: a 16 MB buffer handed out by a small
// stack allocator, the virtual-memory window that maps part of it into main memory, and the
// queue of transfers between main and auxiliary memory.
#pragma once

#include "platform/types.h"

// Size of auxiliary memory and the bytes at its start kept for the system.
constexpr u32 AR_SIZE = 16u << 20;
constexpr u32 AR_RESERVED = 0x4000;

// Starts the allocator with a stack of numEntries blocks kept in stack (once; later calls
// change nothing). Returns the first address the game may use (AR_RESERVED).
u32 ARInit(u32* stack, u32 numEntries);
// Takes length bytes (rounded up to 32) from the top of the used area and pushes the block on
// the stack; returns its auxiliary address, or 0 before ARInit, with the stack full, or when
// the rest of auxiliary memory is too small.
u32 ARAlloc(u32 length);
// Pops the most recent block; stores its length in *length when length is not null. Returns
// its address, or 0 when the stack is empty.
u32 ARFree(u32* length);
// TRUE once ARInit has run.
BOOL ARCheckInit();
// Total bytes of auxiliary memory (AR_SIZE).
u32 ARGetSize();
// First address past the system's reserved bytes (AR_RESERVED).
u32 ARGetBaseAddress();
// The host bytes behind auxiliary address addr (valid for addr < AR_SIZE), for the sound and
// DMA layers of this host.
u8* ARHostAddress(u32 addr);

// Starts virtual memory over the auxiliary range [aramStart, aramStart + size) with a page
// window of windowSize bytes in main memory. On this host there is no paging: the range is
// backed directly by main memory. Returns TRUE on success.
BOOL VMInit(u32 windowSize, u32 aramStart, u32 size);
// Maps size bytes of virtual memory at virtualAddr (the console uses 0x7E000000). Returns the
// host address where the range lies (virtualAddr itself when that range was free, otherwise
// another address below 4 GB), or null when VMInit has not run, size exceeds its range, or no
// memory can be had.
void* VMAlloc(u32 virtualAddr, u32 size);

// ---- Transfers between main and auxiliary memory (the DMA queue) ---------------------------
// A request is owned by the queue from ARQPostRequest until its callback runs. On this host a
// transfer is made at once: the post that starts it copies the bytes and runs the callback
// (interrupts disabled, as the console's transfer interrupt runs it) before it returns; a post
// made inside a callback is served after that callback returns, high priority first, so
// callbacks never nest.
constexpr u32 ARQ_TYPE_MRAM_TO_ARAM = 0;
constexpr u32 ARQ_TYPE_ARAM_TO_MRAM = 1;
constexpr u32 ARQ_PRIORITY_LOW = 0;
constexpr u32 ARQ_PRIORITY_HIGH = 1;

struct ARQRequest;
typedef void (*ARQCallback)(ARQRequest* request);

struct ARQRequest {
  ARQRequest* next;  // the queue's link
  u32 owner;         // the poster's tag, kept for it
  u32 type;          // ARQ_TYPE_*
  u32 priority;      // ARQ_PRIORITY_*
  u32 source;        // main-memory address (MRAM_TO_ARAM) or auxiliary address
  u32 dest;
  u32 length;  // bytes, rounded up to 32 by the queue
  ARQCallback callback;
};

// Starts the queue (once; later calls change nothing).
void ARQInit();
// Queues a transfer of length bytes from source to dest. The auxiliary side must lie inside
// auxiliary memory: a transfer that does not is reported and moves nothing, but its callback
// still runs. A null callback is allowed.
void ARQPostRequest(ARQRequest* request, u32 owner, u32 type, u32 priority, u32 source, u32 dest,
                    u32 length, ARQCallback callback);
// Transfers made since start, for tests.
u64 arq_host_transfers_done();
