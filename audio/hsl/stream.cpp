// stream.cpp -- the stream file layer and the stream cache.

#include "audio/hsl/stream_local.h"

#include <algorithm>
#include <cstring>

#include "audio/hsl/aramblock_local.h"
#include "audio/hsl/critsec_local.h"
#include "audio/hsl/hsl_local.h"
#include "kernel/file/hvfile.h"
#include "platform/os.h"

namespace {

// Splits each queued file range into reads of at most 16 KB, passes the finished chunks to the
// request's callback, and separately lends out auxiliary-memory buffers for streaming.
// service_next_read starts reads for the queue's head; read_done takes each result, reports data,
// failure or cancel, and services the queue again. A chunk's buffer stays lent until the callee
// returns it, which can be after its request record is freed, and that return lets waiting
// requests go on. hslStreamFile_Initialize has to run before requests are queued. The stream cache
// shares no state with the read layer and has its own lock.
struct PendingRead;

// One read in flight into one of the 16 KB buffers.
struct FileRead {
  PendingRead* request;
  FileRead* next;
  FileRead* prev;
  u8* buffer;
  hvFileCommand* command;
  u32 offset;  // in the file
  u32 size;
  bool inUse;
};

struct PendingRead {
  PendingRead* queueNext;
  FileRead* first;  // reads in flight
  FileRead* last;
  hvFile* file;
  // Only handed on to the file library; the queue here is first in, first out whatever the
  // priority.
  u8 priority;
  u32 start, total;
  // Bytes no read has been issued for yet. A failure or cancel zeroes it, so that no further read
  // starts.
  u32 notRequested;
  u32 nextOffset;
  // allRequested means that no more reads will be issued, which a failure or cancel also brings
  // about; aborted makes reads that still finish count as failed.
  bool inUse, queued, allRequested, aborted, cancelled;
  bool notify;  // the cancel is reported through the callback
  // Equals the length of the list from first to last. The record must not be freed above zero,
  // because each read points back to it.
  int inFlight;
  u32 id;  // (index from 1 << 16) | generation
  hslStreamFileCallback callback;
  void* user;
};

// Buffer states. Given back from interrupt context, a buffer waits for the main thread: in the
// tick ring's call (returning), or, when the ring had no room, for the next tick (stranded).
enum BufferState : u8 { BUFFER_FREE, BUFFER_LENT, BUFFER_RETURNING, BUFFER_STRANDED };

// buffer and bufferState run in parallel by index. There are as many read records as buffers, but
// a record is free again as soon as its read ends, while the buffer stays lent to the callee.
struct StreamFiles {
  PendingRead requests[HSL_STREAM_MAX_PENDING_READS];
  PendingRead* queueHead;
  PendingRead* queueTail;
  u8* buffer[HSL_STREAM_READ_BUFFERS];
  BufferState bufferState[HSL_STREAM_READ_BUFFERS];
  FileRead reads[HSL_STREAM_READ_BUFFERS];
};
StreamFiles g_sf;

int buffer_index(const void* buffer) {
  for (int i = 0; i < HSL_STREAM_READ_BUFFERS; i++)
    if (g_sf.buffer[i] == buffer) return i;
  return -1;
}

// Buffer states change with interrupts disabled: buffers come back from transfer completions.
// Everything else of the layer belongs to the main thread, which also makes every call into the
// file library (never with interrupts disabled: the library takes its own locks first).

u8* take_buffer() {
  hslInterruptsOff off;
  // A slot not yet allocated also has state BUFFER_FREE, which is zero, so the pointer is tested
  // too.
  for (int i = 0; i < HSL_STREAM_READ_BUFFERS; i++)
    if (g_sf.buffer[i] && g_sf.bufferState[i] == BUFFER_FREE) {
      g_sf.bufferState[i] = BUFFER_LENT;
      return g_sf.buffer[i];
    }
  return nullptr;
}

bool buffer_free() {
  hslInterruptsOff off;
  return std::count(g_sf.bufferState, g_sf.bufferState + HSL_STREAM_READ_BUFFERS, BUFFER_FREE) > 0;
}

void give_buffer(const void* buffer) {
  bool lent;
  {
    hslInterruptsOff off;
    const int i = buffer_index(buffer);
    lent = i >= 0 && g_sf.bufferState[i] == BUFFER_LENT;
    if (lent) g_sf.bufferState[i] = BUFFER_FREE;
  }
  // Reported after the block closes, so interrupts are enabled again by then.
  if (!lent) HSL_INVARIANT_BROKEN("return of a stream read buffer that is not lent");
}

FileRead* take_read() {
  for (FileRead& r : g_sf.reads)
    if (!r.inUse) {
      r = {};
      r.inUse = true;
      return &r;
    }
  return nullptr;
}

void enqueue(PendingRead* r) {
  if (r->queued) return;
  r->queued = true;
  r->queueNext = nullptr;
  if (g_sf.queueTail)
    g_sf.queueTail->queueNext = r;
  else
    g_sf.queueHead = r;
  g_sf.queueTail = r;
}

void dequeue(PendingRead* r) {
  if (!r->queued) return;
  // p addresses the link that leads to r, so removing the head needs no special case; before
  // trails one record behind to become the new tail when r was last.
  PendingRead** p = &g_sf.queueHead;
  PendingRead* before = nullptr;
  while (*p && *p != r) {
    before = *p;
    p = &(*p)->queueNext;
  }
  if (*p) *p = r->queueNext;
  if (g_sf.queueTail == r) g_sf.queueTail = before;
  r->queued = false;
  r->queueNext = nullptr;
}

// A record keeps its generation when freed, so its old id names nothing.
void free_request(PendingRead* r) {
  dequeue(r);
  const u32 id = r->id;
  *r = {};
  r->id = id;
}

PendingRead* find_request(u32 id) {
  // For 0x00030007 the index is 3, so requests[2] is looked at, and it matches only while its
  // generation is still 7. An id of 0 gives index 0 and is refused.
  const u32 index = id >> 16;
  if (index < 1 || index > HSL_STREAM_MAX_PENDING_READS) return nullptr;
  PendingRead* r = &g_sf.requests[index - 1];
  return r->inUse && r->id == id ? r : nullptr;
}

void read_done(hvFileCommand* command, _hvFileAsyncResult result, void* user);

void unlink_read(FileRead* f) {
  PendingRead* r = f->request;
  if (f->prev)
    f->prev->next = f->next;
  else
    r->first = f->next;
  if (f->next)
    f->next->prev = f->prev;
  else
    r->last = f->prev;
}

// Issues reads for the queued requests in order, each while it has bytes left, fewer than three
// reads are in flight, and a buffer and a read record are free.
void service_next_read() {
  for (;;) {
    PendingRead* r = g_sf.queueHead;
    if (!r || !buffer_free() ||
        std::none_of(std::begin(g_sf.reads), std::end(g_sf.reads),
                     [](const FileRead& f) { return !f.inUse; }))
      return;
    // Taken off the queue while it is served. If it still wants reads it rejoins at the tail, so
    // requests take turns at the scarce buffers.
    dequeue(r);
    bool stalled = false;
    while (r->notRequested > 0 && r->inFlight < HSL_STREAM_READS_PER_REQUEST) {
      FileRead* f = take_read();
      u8* buffer = f ? take_buffer() : nullptr;
      if (!buffer) {
        if (f) f->inUse = false;
        break;
      }
      f->request = r;
      f->buffer = buffer;
      f->offset = r->nextOffset;
      // A request for 0x9000 bytes becomes reads of 0x4000, 0x4000 and 0x1000.
      f->size = std::min(r->notRequested, HSL_STREAM_READ_BUFFER_SIZE);
      f->command = hvFileReadAsync(r->file, f->offset, buffer, f->size, r->priority, read_done, f);
      if (!f->command) {
        // No command could be made: the request waits for the next tick.
        give_buffer(buffer);
        f->inUse = false;
        stalled = true;
        break;
      }
      // Linked only once a command exists, because a cancel walks this list and aborts the command
      // of each entry.
      f->prev = r->last;
      if (r->last)
        r->last->next = f;
      else
        r->first = f;
      r->last = f;
      r->inFlight++;
      r->nextOffset += f->size;
      r->notRequested -= f->size;
    }
    // A request with three reads in flight stays off the queue even if bytes are left; read_done
    // puts it back.
    if (r->notRequested == 0)
      r->allRequested = true;
    else if (r->inFlight < HSL_STREAM_READS_PER_REQUEST || stalled)
      enqueue(r);
    // Going round again could meet the same refusal without end.
    if (stalled) return;
  }
}

void deliver_cancel(PendingRead* r) {
  // Callback and user are copied out because free_request clears the record. Freeing it first also
  // lets the callback queue a new request into it.
  hslStreamFileCallback callback = r->notify ? r->callback : nullptr;
  void* user = r->user;
  free_request(r);
  if (callback) callback(nullptr, -1, 0, HSL_STREAM_ERROR_CANCELLED, TRUE, user);
}

// A read ended (main thread, inside the file tick).
void read_done(hvFileCommand* command, _hvFileAsyncResult result, void* user) {
  FileRead* f = static_cast<FileRead*>(user);
  PendingRead* r = f->request;
  hvFileFreeCommand(command);
  unlink_read(f);
  r->inFlight--;
  // Copied before the record is released: a callback that returns a buffer can start another read,
  // which may reuse this record.
  u8* buffer = f->buffer;
  const u32 offset = f->offset - r->start;
  // A short read counts as a failure, since the callee was promised the full size.
  const bool ok = result.error == 0 && result.value == f->size && !r->aborted;
  const u32 size = f->size;
  f->inUse = false;

  if (r->cancelled) {
    give_buffer(buffer);
    if (r->inFlight == 0) deliver_cancel(r);
    service_next_read();
    return;
  }
  if (!r->callback) {
    give_buffer(buffer);
  } else if (ok) {
    // Judged by what is still in flight and not by the offset, so it holds in whatever order the
    // reads finish.
    const BOOL last = r->allRequested && r->inFlight == 0;
    r->callback(buffer, static_cast<s32>(offset), size, 0, last, r->user);
  } else {
    // The first failure ends the request. Its callback is cleared before the report, so reads
    // still in flight give their buffers back without reporting again.
    r->aborted = r->allRequested = true;
    r->notRequested = 0;
    dequeue(r);
    give_buffer(buffer);
    hslStreamFileCallback callback = r->callback;
    r->callback = nullptr;
    callback(nullptr, 0, 0, HSL_STREAM_ERROR_READ, r->inFlight == 0, r->user);
  }
  // The callback may have cancelled the request.
  if (r->inUse && !r->cancelled) {
    // Refills in batches: from three in flight, the first completion leaves two and does nothing,
    // the second leaves one and queues the request for two more.
    if (r->notRequested > 0 && r->inFlight < 2) enqueue(r);
    if (r->inFlight == 0 && r->allRequested) free_request(r);
  }
  service_next_read();
}

void returned_from_interrupt(void* buffer) { hslStreamFile_ReturnBuffer(buffer); }

}  // namespace

// Can be called again: buffers already made and requests in use are kept, and after a failed
// allocation a later call goes on with the missing buffers.
BOOL hslStreamFile_Initialize() {
  for (PendingRead& r : g_sf.requests)
    if (!r.inUse) free_request(&r);
  for (int i = 0; i < HSL_STREAM_READ_BUFFERS; i++) {
    if (g_sf.buffer[i]) continue;
    g_sf.buffer[i] = static_cast<u8*>(hslAlloc(HSL_STREAM_READ_BUFFER_SIZE, "hsl stream buffer"));
    if (!g_sf.buffer[i]) {
      hslDebugPrintf("hslStreamFile_Initialize: Out of memory for stream buffers.\n");
      return FALSE;
    }
    g_sf.bufferState[i] = BUFFER_FREE;
  }
  return TRUE;
}

u32 hslStreamFile_QueueRequest(hvFile* file, u32 offset, u32 size, u8 priority,
                               hslStreamFileCallback callback, void* user) {
  if (size == 0) return 0;
  PendingRead* r = nullptr;
  int index = 0;
  for (int i = 0; i < HSL_STREAM_MAX_PENDING_READS && !r; i++)
    if (!g_sf.requests[i].inUse) {
      r = &g_sf.requests[i];
      index = i + 1;
    }
  if (!r) {
    hslDebugPrintf("HSL ERROR: Out of DSB Pending Reads - Increase HSL_STREAM_MAXPENDINGREADS\n");
    return 0;
  }
  // The low half of the old id plus one, skipping 0 on wrap from 0xFFFF. The first use of record 0
  // gives 0x00010001, the next 0x00010002. As the index starts at 1, no id is ever 0, the failure
  // value.
  u16 generation = static_cast<u16>(r->id + 1);
  if (generation == 0) generation = 1;
  *r = {};
  r->id = (static_cast<u32>(index) << 16) | generation;
  r->inUse = true;
  r->file = file;
  r->priority = priority;
  r->start = r->nextOffset = offset;
  r->total = r->notRequested = size;
  r->callback = callback;
  r->user = user;
  r->notify = TRUE;
  enqueue(r);
  const u32 id = r->id;
  service_next_read();
  return id;
}

BOOL hslStreamFile_CancelRequest(u32 id, BOOL notify) {
  PendingRead* r = find_request(id);
  if (!r) return FALSE;
  if (!notify) r->notify = false;
  if (!r->cancelled) {
    r->cancelled = r->aborted = r->allRequested = true;
    r->notRequested = 0;
    dequeue(r);
    // Aborted reads still end in read_done, and the last of them delivers the cancel and frees the
    // record.
    for (FileRead* f = r->first; f; f = f->next) hvFileAbortCommand(f->command);
    if (r->inFlight == 0) {
      deliver_cancel(r);
      // Any report has already been made by now, so none is to come.
      return FALSE;
    }
  }
  return r->notify ? TRUE : FALSE;
}

void hslStreamFile_ReturnBuffer(void* buffer) {
  bool returning;
  {
    hslInterruptsOff off;
    const int i = buffer_index(buffer);
    // Two ways lead here: the tick ring's call finds the buffer returning, a direct return finds
    // it lent. Other states fall through to give_buffer, which reports them.
    returning = i >= 0 && g_sf.bufferState[i] == BUFFER_RETURNING;
    if (returning) g_sf.bufferState[i] = BUFFER_FREE;
  }
  if (!returning) give_buffer(buffer);
  service_next_read();
}

void hslStreamFile_ReturnBuffer_FromInterrupt(void* buffer) {
  bool lent;
  {
    hslInterruptsOff off;
    const int i = buffer_index(buffer);
    lent = i >= 0 && g_sf.bufferState[i] == BUFFER_LENT;
    // Not made free here, since starting the next read calls the file library, which belongs to
    // the main thread. The state also catches a second return of the same buffer.
    if (lent) g_sf.bufferState[i] = BUFFER_RETURNING;
  }
  if (!lent) {
    HSL_INVARIANT_BROKEN("return of a stream read buffer that is not lent");
    return;
  }
  if (!hslTickCallBack_Queue(returned_from_interrupt, buffer)) {
    hslInterruptsOff off;
    g_sf.bufferState[buffer_index(buffer)] = BUFFER_STRANDED;
  }
}

// Takes back the buffers whose return found the tick ring full.
void hslStreamFile_Tick() {
  {
    hslInterruptsOff off;
    // Returning buffers are left alone because their queued call is still to come. Freed here and
    // lent again, such a buffer would be taken from its new holder by that late call.
    for (BufferState& b : g_sf.bufferState)
      if (b == BUFFER_STRANDED) b = BUFFER_FREE;
  }
  service_next_read();
}

int hslStreamFile_RequestsInUse() {
  return static_cast<int>(std::count_if(std::begin(g_sf.requests), std::end(g_sf.requests),
                                        [](const PendingRead& r) { return r.inUse; }));
}

// Buffers on their way back, returning or stranded, count as in use too.
int hslStreamFile_BuffersInUse() {
  hslInterruptsOff off;
  return static_cast<int>(
      std::count_if(std::begin(g_sf.buffer), std::end(g_sf.buffer),
                    [](const u8* b) { return b != nullptr; }) -
      std::count(g_sf.bufferState, g_sf.bufferState + HSL_STREAM_READ_BUFFERS, BUFFER_FREE));
}

void i_ARQCALLBACK_ReturnArqAndUserStreamBuffer(ARQRequest* request) {
  hslArqRequest* r = reinterpret_cast<hslArqRequest*>(request);
  // Read before the request goes back to its pool, where it may be reused.
  void* buffer = r->user;
  hslReturnArqRequest(r);
  if (buffer) hslStreamFile_ReturnBuffer_FromInterrupt(buffer);
}

// ---- Stream cache --------------------------------------------------------------------------

namespace {

enum : u8 { CACHE_FREE = 0, CACHE_STREAMING = 3 };

struct CacheBuffer {
  CacheBuffer* next;
  // Address of the pointer that leads to this buffer, either a list head or the previous next. It
  // allows unlinking without knowing the list; null means the buffer is in none.
  CacheBuffer** prevNext;
  u32 address;
  u8 state;
  u32 cacheWords[2];  // reserved for cached load-on-demand data, never filled in this build
};

struct StreamCache {
  CacheBuffer buffer[HSL_STREAM_CACHE_BUFFERS];
  CacheBuffer* free;
  CacheBuffer* cached;
  CacheBuffer* streaming;
  u32 base;
  CriticalSection cs;
  bool ready;
};
StreamCache g_cache;

void cache_unlink(CacheBuffer* b) {
  if (!b->prevNext) return;
  *b->prevNext = b->next;
  if (b->next) b->next->prevNext = b->prevNext;
  b->next = nullptr;
  b->prevNext = nullptr;
}

void cache_push(CacheBuffer** list, CacheBuffer* b) {
  b->next = *list;
  b->prevNext = list;
  if (*list) (*list)->prevNext = &b->next;
  *list = b;
}

// Enters the critical section before disabling interrupts and undoes both in reverse order.
struct CacheLock {
  CacheLock() {
    EnterCriticalCodeSection(&g_cache.cs);
    level = OSDisableInterrupts();
  }
  ~CacheLock() {
    OSRestoreInterrupts(level);
    LeaveCriticalCodeSection(&g_cache.cs);
  }
  BOOL level;
};

}  // namespace

void hslStreamCache_Initialize_A(u32 aramAddress) {
  if (g_cache.ready) return;
  InitCriticalCodeSection(&g_cache.cs);
  g_cache.base = aramAddress;
  // Runs downwards because each push goes to the front, which leaves buffer 0, at the lowest
  // address, first in the free list.
  for (u32 i = HSL_STREAM_CACHE_BUFFERS; i-- > 0;) {
    CacheBuffer* b = &g_cache.buffer[i];
    *b = {};
    b->address = aramAddress + i * HSL_STREAM_CACHE_BUFFER_SIZE;
    cache_push(&g_cache.free, b);
  }
  g_cache.ready = true;
}

u32 hslStreamCache_GetSizeBuffer() { return HSL_STREAM_CACHE_BUFFER_SIZE; }
u32 hslStreamCache_GetNumBuffers() { return HSL_STREAM_CACHE_BUFFERS; }

// Returns 0 before initialization, and when no buffer is free or cached.
u32 hslStreamCache_GetStreamBuffer() {
  if (!g_cache.ready) return 0;
  CacheLock lock;
  CacheBuffer* b = g_cache.free;
  if (!b && g_cache.cached) {
    b = g_cache.cached;
    while (b->next) b = b->next;  // the oldest cached one is last
    b->cacheWords[0] = b->cacheWords[1] = 0;
  }
  if (!b) return 0;
  cache_unlink(b);
  b->state = CACHE_STREAMING;
  cache_push(&g_cache.streaming, b);
  return b->address;
}

void hslStreamCache_ReleaseBuffer(u32 address) {
  // Below the base this wraps to a large value, which the address test catches. At base + 0x48000
  // the index is 2 but 0x8000 is left over, so the address is refused; base + 0x40000 names buffer
  // 2.
  const u32 offset = address - g_cache.base;
  const u32 index = offset / HSL_STREAM_CACHE_BUFFER_SIZE;
  if (!g_cache.ready) return;
  CacheLock lock;
  if (address < g_cache.base || index >= HSL_STREAM_CACHE_BUFFERS ||
      offset % HSL_STREAM_CACHE_BUFFER_SIZE != 0 ||
      g_cache.buffer[index].state != CACHE_STREAMING) {
    HSL_INVARIANT_BROKEN("release of a stream cache buffer that is not streaming");
    return;
  }
  CacheBuffer* b = &g_cache.buffer[index];
  cache_unlink(b);
  b->state = CACHE_FREE;
  cache_push(&g_cache.free, b);
}

u32 hslStreamCache_BuffersStreaming() {
  if (!g_cache.ready) return 0;
  CacheLock lock;
  u32 n = 0;
  for (CacheBuffer* b = g_cache.streaming; b; b = b->next) n++;
  return n;
}
