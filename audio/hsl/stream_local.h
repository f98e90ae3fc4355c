// stream_local.h -- the stream file layer (prioritised reads of file ranges through a few
// 16 KB main-memory buffers, handed over chunk by chunk) and the stream cache (the 128 KB
// auxiliary-memory buffers that streamed waves borrow for their rings).
#pragma once

#include "platform/types.h"

class hvFile;

// ---- Stream file layer -------------------------------------------------------------------
constexpr int HSL_STREAM_MAX_PENDING_READS = 32;
constexpr int HSL_STREAM_READ_BUFFERS = 5;
constexpr u32 HSL_STREAM_READ_BUFFER_SIZE = 0x4000;
constexpr int HSL_STREAM_READS_PER_REQUEST = 3;

constexpr s32 HSL_STREAM_ERROR_READ = 0x44DEAD01;       // a read failed; the request ended
constexpr s32 HSL_STREAM_ERROR_CANCELLED = 0x44DEAD0F;  // the request was cancelled

// A chunk of a request: buffer (null after an error), its offset within the request (-1 for a
// cancel), its size, the error, and last (nothing more will come). The callee owns the buffer
// until it gives it back with hslStreamFile_ReturnBuffer(_FromInterrupt).
typedef void (*hslStreamFileCallback)(void* buffer, s32 offset, u32 size, s32 error, BOOL last,
                                      void* user);

// Makes the read buffers (from the sound heap) and clears the records; false when memory runs
// out. Later calls only clear what is idle.
BOOL hslStreamFile_Initialize();
// Queues a read of size bytes of file at offset; returns its id, (index << 16) | generation,
// or 0 when size is 0 or all 32 records are taken (the caller tries again later).
u32 hslStreamFile_QueueRequest(hvFile* file, u32 offset, u32 size, u8 priority,
                               hslStreamFileCallback callback, void* user);
// Cancels an in-use request: its reads are aborted and its queued part dropped; the callback
// gets (null, -1, 0, HSL_STREAM_ERROR_CANCELLED, 1) once no read is left in flight (at once
// when none is). With notify clear the callback is dropped now (also for a request cancelled
// before). Ids that name no request are ignored. TRUE when the report is still to come.
BOOL hslStreamFile_CancelRequest(u32 id, BOOL notify);
// Gives a chunk's buffer back (main thread), or from interrupt context through the tick ring.
void hslStreamFile_ReturnBuffer(void* buffer);
void hslStreamFile_ReturnBuffer_FromInterrupt(void* buffer);
// Main-thread work of every tick: buffers given back from interrupts, queued reads.
void hslStreamFile_Tick();
// For tests: requests in use and buffers lent out.
int hslStreamFile_RequestsInUse();
int hslStreamFile_BuffersInUse();

// ---- Stream cache ------------------------------------------------------------------------
constexpr u32 HSL_STREAM_CACHE_BUFFERS = 32;
constexpr u32 HSL_STREAM_CACHE_BUFFER_SIZE = 0x20000;

// Places the 32 buffers at the auxiliary address (once).
void hslStreamCache_Initialize_A(u32 aramAddress);
u32 hslStreamCache_GetSizeBuffer();
u32 hslStreamCache_GetNumBuffers();
// A buffer for streaming (a free one, else the oldest cached one), or 0.
u32 hslStreamCache_GetStreamBuffer();
// Gives back a buffer that is streaming; any other address is a broken invariant.
void hslStreamCache_ReleaseBuffer(u32 address);
// For tests: buffers lent for streaming.
u32 hslStreamCache_BuffersStreaming();
