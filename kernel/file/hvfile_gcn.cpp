// hvfile_gcn.cpp -- the file library's console driver: the queued drive server with its
// wake-up and service threads, the read-only disc device (handles with one drive record per
// priority, unbuffered and buffered reads in 128 KB chunks, drive error polling) and the
// write-only host device.

#include "kernel/file/hvfile_local.h"

#include "platform/console_memory.h"
#include "platform/dvd.h"

#include <cstdio>
#include <new>

namespace {

constexpr u32 kChunkSize = 0x20000;  // the drive gets at most this much per request
constexpr u32 kReadAlign = 32;
constexpr u32 kFileAlign = 4;
constexpr u32 kPathCapacity = 512;
constexpr s32 kMessageCount = 32;

u32 sBufferSize = 0x2000;

u32 round_up(u32 v, u32 a) { return (v + a - 1) & ~(a - 1); }

class gcnDriver;
gcnDriver& gcnGetDriver();

}  // namespace

hvFileError hvFileGCMapDriveState(s32 state) {
  switch (state) {
    case DVD_STATE_FATAL_ERROR: return HVF_ERR_FATAL;
    case DVD_STATE_END:
    case DVD_STATE_BUSY:
    case DVD_STATE_WAITING: return HVF_ERR_NONE;
    case DVD_STATE_NO_DISK: return HVF_ERR_NO_DISC;
    case DVD_STATE_COVER_OPEN: return HVF_ERR_COVER_OPEN;
    case DVD_STATE_WRONG_DISK: return HVF_ERR_WRONG_DISC;
    case DVD_STATE_CANCELED: return HVF_ERR_ABORTED;
    default: return HVF_ERR_DRIVE;
  }
}

// A report or withdrawal decided under the drive server's mutex and made after it is released,
// always on the main thread: queueing a report may have to deliver earlier ones first, and a
// device's level and its queued records stay in one order only with a single thread making them.
struct hvFileGCErrorAction {
  hvFileDevice* device = nullptr;  // null: nothing to do
  hvFileCommand* command = nullptr;
  hvFileError code = 0;  // non-zero: report it; 0: withdraw
  void perform() const {
    if (!device) return;
    if (code)
      device->reportError(code, command);
    else
      device->revokeError(command);
  }
};

// Commands that can meet a drive error answer the error polling.
class hvFileGCErrorState {
 public:
  // Reports the drive's error state once and withdraws it when it clears.
  virtual void queryErrorState() = 0;
  // The same decision, taken with the drive server's mutex held; the caller performs it.
  virtual hvFileGCErrorAction decideErrorState() = 0;

 protected:
  ~hvFileGCErrorState() = default;
};

namespace {

// ---- The per-handle read buffer ---------------------------------------------------------------

struct hvFileBuffer {
  u64 start = ~0ull;  // all ones: nothing valid
  u32 capacity = 0;
  u8* data = nullptr;
  u8* end = nullptr;
  u8 dirty = 0;

  void reset(u64 s, u32 length) {
    start = s;
    end = data + length;
  }
  bool empty() const { return start == ~0ull || end == data; }

  // Copies what the buffer holds of [offset, offset + remaining) to dst, advancing them.
  u32 readInRange(u8*& dst, u32& remaining, u64& offset) {
    if (empty()) return 0;
    const u64 s = start, e = start + static_cast<u64>(end - data);
    u32 copied = 0;
    if (s <= offset && offset < e) {
      const u32 n = static_cast<u32>(e - offset < remaining ? e - offset : remaining);
      std::memcpy(dst, data + (offset - s), n);
      dst += n;
      offset += n;
      remaining -= n;
      copied += n;
    }
    if (remaining > 0 && s <= offset + remaining && offset + remaining < e) {
      const u32 n = static_cast<u32>(offset + remaining - s);
      std::memcpy(dst + remaining - n, data, n);
      remaining -= n;
      copied += n;
    }
    return copied;
  }
};

// ---- Disc handle -----------------------------------------------------------------------------

class hvFileGCHandle : public hvFile {
 public:
  hvFileGCHandle(hvFileMountPoint* mp, u32 flags) : hvFile(mp, flags) {
    buffer.capacity = sBufferSize;
    hvFileMemAlloc(buffer.data, round_up(sBufferSize ? sBufferSize : kReadAlign, kReadAlign),
                   HVF_ALIGN_BUFFER, "File buffer");
    buffer.end = buffer.data;
    for (DVDFileInfo& r : records) {
      r.fd = -1;
      r.entry = -1;
    }
  }
  ~hvFileGCHandle() override {
    close();
    hvFileMultithreadedMemTraits::deallocate(buffer.data);
  }

  s32 open(const char* path) {
    if (!buffer.data) return HVF_ERR_NO_MEMORY;
    if (openFlags & HVF_OPEN_WRITE) {
      _hvFileNoOp("hvFile - ERROR - trying to open file on DVD for write - %s", path);
      return HVF_ERR_READ_ONLY;
    }
    entry = DVDConvertPathToEntrynum(path);
    if (entry == -1) return HVF_ERR_FILE_NOT_FOUND;
    if (useCount[1] == 0) {
      if (!DVDFastOpen(entry, &records[1])) return HVF_ERR_FILE_NOT_FOUND;
      useCount[1] = useCount[1] + 1;
    }
    size = records[1].length;
    sector = records[1].startAddr / DVD_SECTOR_SIZE;
    position = (openFlags & HVF_OPEN_APPEND) ? size : 0;
    return 0;
  }

  s32 close() {
    for (int i = 0; i < 3; i++)
      if (useCount[i] != 0) {
        DVDClose(&records[i]);
        _hvFilePlatformInterlockedDecrement(useCount[i]);
      }
    return 0;
  }

  void releaseDevice() override { close(); }

  // The drive record of a priority, opened on first use.
  DVDFileInfo* handle(u8 priority, volatile s32** count) {
    const int i = priority & 3;
    if (i > 2) return nullptr;
    if (useCount[i] == 0) {
      if (!DVDFastOpen(entry, &records[i])) return nullptr;
      useCount[i] = 1;
    }
    *count = &useCount[i];
    return &records[i];
  }

  bool lockBuffer(hvFileBuffer*& out) {
    BOOL level = OSDisableInterrupts();
    const bool free = !bufferLocked;
    if (free) bufferLocked = 1;
    OSRestoreInterrupts(level);
    out = free ? &buffer : nullptr;
    return free;
  }
  void unlockBuffer() {
    BOOL level = OSDisableInterrupts();
    bufferLocked = 0;
    OSRestoreInterrupts(level);
  }

  u32 getReadAlign() const { return kReadAlign; }
  u32 getFileAlign() const { return kFileAlign; }

  s32 startCloseFileCommand(hvFileCommand*& out, hvFileCallback callback, void* userData) override;
  s32 startReadFileCommand(hvFileCommand*& out, u64 offset, void* buf, u32 n, u8 priority,
                           hvFileCallback callback, void* userData) override;
  s32 startWriteFileCommand(hvFileCommand*& out, u64, const void*, u32, u8 priority,
                            hvFileCallback callback, void* userData) override {
    out = new ("hvFile write command") hvFileUnsupportedCommand(callback, userData);
    if (out) out->file = this;
    return addCommand(out, priority);
  }
  s32 startFlushFileCommand(hvFileCommand*& out, hvFileCallback callback, void* userData) override {
    out = new ("hvFile flush command") hvFileUnsupportedCommand(callback, userData);
    if (out) out->file = this;
    return addCommand(out, 1);
  }

  hvFileBuffer buffer;
  u8 bufferLocked = 0;
  s32 entry = -1;
  DVDFileInfo records[3];
  volatile s32 useCount[3] = {0, 0, 0};
};

// ---- The I/O part of disc commands -------------------------------------------------------------

void gcCallbackThunk(s32 result, DVDFileInfo* record);
// Keeps an error action decided on the service thread for the main thread's next poll. The
// caller holds the drive server's mutex.
void defer_error_action(const hvFileGCErrorAction& action);

class hvFileGCIOMixIn : public hvFileGCErrorState {
 public:
  explicit hvFileGCIOMixIn(hvFileCommandPluginBase* owner) : owner_(owner) {}

  void queryErrorState() override {
    hvFileServer* server = owner_->server;
    if (server) server->mutex.lock();
    const hvFileGCErrorAction action = decideErrorState();
    if (server) server->mutex.unlock();
    action.perform();
  }

  s32 nativeReadAsync(void* destination, u32 size, u64 offset, u8 prio) {
    auto* h = static_cast<hvFileGCHandle*>(owner_->file);
    volatile s32* count = nullptr;
    DVDFileInfo* r = h->handle(prio, &count);
    if (!r) return HVF_ERR_UNAVAILABLE;
    r->cb.userData = this;
    record = r;
    useCount = count;
    currentDestination = static_cast<u8*>(destination);
    currentOffset = offset;
    remaining = size;
    error = 0;
    lastResult = 0;
    chunk = 0;
    priority = prio;
    busy = 0;
    s32 err;
    nativeContinueRead(err);
    return err;
  }

  // True while a chunk is in flight; otherwise err is the read's outcome.
  bool nativeContinueRead(s32& err) {
    BOOL level = OSDisableInterrupts();
    const bool inFlight = busy != 0;
    OSRestoreInterrupts(level);
    if (inFlight) {
      err = 0;
      return true;
    }
    if (error != 0) {
      err = error;
      finish();
      return false;
    }
    if (remaining == 0) {
      err = 0;
      finish();
      return false;
    }
    // The abort test and the chunk's start are one step under the server's mutex, which an
    // abort takes too (withdrawChunk): either the abort comes first and no chunk starts, or it
    // finds the chunk with the drive and withdraws it.
    hvFileServer* server = owner_->server;
    if (server) server->mutex.lock();
    if (owner_->aborted) {
      if (server) server->mutex.unlock();
      err = HVF_ERR_ABORTED;
      finish();
      return false;
    }
    chunk = remaining < kChunkSize ? remaining : kChunkSize;
    remaining -= chunk;
    level = OSDisableInterrupts();
    busy = 1;
    *useCount = *useCount + 1;
    OSRestoreInterrupts(level);
    const BOOL queued = DVDReadAsyncPrio(record, currentDestination, static_cast<s32>(chunk),
                                         static_cast<s32>(currentOffset & 0x7FFFFFFF),
                                         gcCallbackThunk, (priority & 3) + 1);
    if (server) server->mutex.unlock();
    if (queued) {
      err = 0;
      return true;
    }
    // The drive refused the request: finish with the drive's error, or a drive error when the
    // drive reports none, rather than wait for a callback that will never come.
    level = OSDisableInterrupts();
    busy = 0;
    *useCount = *useCount - 1;
    OSRestoreInterrupts(level);
    remaining += chunk;
    const hvFileError mapped = hvFileGCMapDriveState(DVDGetDriveStatus());
    err = mapped != 0 ? mapped : HVF_ERR_DRIVE;
    finish();
    return false;
  }

  // Drive callback (interrupt level).
  void onDriveDone(s32 result, DVDFileInfo* r) {
    if (result == DVD_RESULT_CANCELED) {
      error = HVF_ERR_ABORTED;
      lastResult = 0;
    } else {
      const s32 state = DVDGetCommandBlockStatus(&r->cb);
      if (state == DVD_STATE_END) {
        DCInvalidateRange(currentDestination, chunk);
        lastResult = result;
        error = 0;
        transferred = transferred + chunk;
        currentOffset += chunk;
        currentDestination += chunk;
      } else {
        lastResult = 0;
        error = hvFileGCMapDriveState(state);
      }
    }
    // busy stays set until the wake-up thread has taken the message (onWakeup): the service
    // thread must not finish, and its owner free, a command whose wake-up is still queued.
    *useCount = *useCount - 1;
  }

  // The wake-up thread has taken the drive's message (interrupts disabled).
  void onWakeup() { busy = 0; }

  // Called by an abort (any thread): a chunk the drive still holds queued (a held drive, an
  // open cover) is taken back, so the read ends now with -16 instead of waiting on the drive,
  // perhaps for ever; a chunk being read ends first. A read between chunks sees the abort
  // before it starts the next one.
  void withdrawChunk() {
    hvFileServer* server = owner_->server;
    if (!server) return;
    hvFileLock l(server->mutex);
    BOOL level = OSDisableInterrupts();
    DVDFileInfo* r = busy ? record : nullptr;
    OSRestoreInterrupts(level);
    // The drive calls back with the cancelled result; the wake-up thread then finishes the read.
    if (r) DVDCancel(&r->cb);
  }

  u32 transferredBytes() {
    BOOL level = OSDisableInterrupts();
    const u32 t = transferred;
    OSRestoreInterrupts(level);
    return t;
  }

  hvFileCommandPluginBase* owner() { return owner_; }

  u8* currentDestination = nullptr;
  u64 currentOffset = 0;
  u32 remaining = 0;
  u32 chunk = 0;
  volatile u32 transferred = 0;
  u8 priority = 1;
  DVDFileInfo* record = nullptr;
  volatile s32* useCount = nullptr;
  volatile s32 error = 0;
  s32 lastResult = 0;
  volatile u8 busy = 0;
  u8 reported = 0;

  // Caller holds the server mutex, which also keeps the record and the handle alive meanwhile.
  hvFileGCErrorAction decideErrorState() override {
    hvFileGCErrorAction action;
    if (!record || !owner_->file) return action;
    hvFileDevice* device = owner_->file->getDevice();
    if (!device) return action;
    const hvFileError code = hvFileGCMapDriveState(DVDGetCommandBlockStatus(&record->cb));
    if (reported) {
      if (code == 0 || code == HVF_ERR_ABORTED || code == HVF_ERR_FATAL) {
        action = {device, owner_, 0};
        reported = 0;
      }
    } else if (code != 0 && code != HVF_ERR_ABORTED) {  // a withdrawn chunk is no drive error
      action = {device, owner_, code};
      reported = 1;
    }
    return action;
  }

 private:
  // Ends the read's use of the drive record. A report this command made is withdrawn: the
  // command is done, and a report left standing would hide every later drive error.
  void finish() {
    hvFileServer* server = owner_->server;
    if (server) server->mutex.lock();
    const hvFileGCErrorAction first = decideErrorState();
    hvFileGCErrorAction withdraw;
    if (reported && owner_->file) {
      withdraw = {owner_->file->getDevice(), owner_, 0};
      reported = 0;
    }
    if (record) record->cb.userData = nullptr;
    record = nullptr;
    // The main thread makes the reports, at the start of its next tick (before this command's
    // completion is delivered).
    defer_error_action(first);
    defer_error_action(withdraw);
    if (server) server->mutex.unlock();
  }

  hvFileCommandPluginBase* owner_;
};

// ---- Driver ----------------------------------------------------------------------------------

class gcnDriver : public hvFileServerQueued {
 public:
  s32 initialize(const _hvFileInitParam* param);
  // Polls the drive errors of the commands in the slots.
  // Main thread: makes the reports the service thread left, oldest first, then those of the
  // commands in the slots.
  void queryErrorState() {
    makeDeferredReports();
    hvFileGCErrorAction actions[3];
    mutex.lock();
    for (int i = 0; i < 3; i++)
      if (auto* e = hvFileQuery<hvFileGCErrorState>(slots[i])) actions[i] = e->decideErrorState();
    mutex.unlock();
    for (const hvFileGCErrorAction& a : actions) a.perform();
  }

  // Main thread: makes the reports the service thread left, oldest first.
  void makeDeferredReports() {
    // Most calls find nothing left: they skip the mutex, which the service thread needs.
    while (deferredWaiting.load(std::memory_order_acquire)) {
      hvFileGCErrorAction batch[8];
      u32 n = 0;
      mutex.lock();
      while (n < 8 && deferredNext < deferred.size()) batch[n++] = deferred[deferredNext++];
      if (deferredNext == deferred.size()) {
        while (!deferred.empty()) deferred.pop_back();
        deferredNext = 0;
        deferredWaiting.store(false, std::memory_order_release);
      }
      mutex.unlock();
      if (n == 0) break;
      for (u32 i = 0; i < n; i++) batch[i].perform();
    }
  }

  hvFileVector<hvFileGCErrorAction> deferred;  // guarded by the server mutex
  u32 deferredNext = 0;
  std::atomic<bool> deferredWaiting{false};  // set while deferred holds actions not yet made

  OSThread serviceThread;
  void* serviceStack = nullptr;
  OSThread wakeupThread;
  void* wakeupStack = nullptr;
  OSMessageQueue queue;
  OSMessage messages[kMessageCount];
  u8 initialized = 0;
};

void defer_error_action(const hvFileGCErrorAction& action) {
  if (!action.device) return;
  gcnDriver& d = gcnGetDriver();
  if (!d.deferred.push_back(action)) {
    _hvFileNoOp("hvFile: ERROR - no memory to keep a drive error report\n");
    return;
  }
  d.deferredWaiting.store(true, std::memory_order_release);
}

void gcCallbackThunk(s32 result, DVDFileInfo* record) {
  auto* io = static_cast<hvFileGCIOMixIn*>(record->cb.userData);
  if (!io) return;
  io->onDriveDone(result, record);
  if (!OSSendMessage(&gcnGetDriver().queue, io->owner(), OS_MESSAGE_NOBLOCK))
    _hvFileNoOp("hvFile: ERROR - could not wakeup file command!\n");
}

// ---- Disc commands -----------------------------------------------------------------------------

char* copy_string(const char* s) {
  char* p;
  const u32 n = static_cast<u32>(std::strlen(s)) + 1;
  if (!hvFileMemAlloc(p, n, HVF_ALIGN_OBJECT, "STL allocation")) return nullptr;
  std::memcpy(p, s, n);
  return p;
}

template <class Handle, class Self>
class hvFileOpenCommandBase : public hvFileCommandPlugin<Self> {
 public:
  hvFileOpenCommandBase(hvFileCallback callback, void* userData, const char* path, u32 flags,
                        hvFileMountPoint* mp, const char* handleLabel)
      : hvFileCommandPlugin<Self>(callback, userData), path(copy_string(path)) {
    handle = new (handleLabel) Handle(mp, flags);
    if (handle && !this->path) {
      delete handle;
      handle = nullptr;
    }
  }
  ~hvFileOpenCommandBase() override {
    if (!delivered) delete handle;
    hvFileMultithreadedMemTraits::deallocate(path);
  }
  _hvFileAsyncResult getResult() override {
    return {error || !handle ? 0u : addr_to_word(handle), error};
  }
  s32 handleSignalState() {
    delivered = error == 0 && handle != nullptr;
    return HVF_STATE_FINISHED;
  }

  char* path;
  Handle* handle = nullptr;
  s32 error = 0;
  u8 delivered = 0;
};

class hvFileXPOpenCommand : public hvFileOpenCommandBase<hvFileGCHandle, hvFileXPOpenCommand> {
 public:
  hvFileXPOpenCommand(hvFileCallback callback, void* userData, const char* path, u32 flags,
                      hvFileMountPoint* mp)
      : hvFileOpenCommandBase(callback, userData, path, flags, mp, "hvFilePlatformHandle") {}
  s32 handleNotStartedState() {
    if (aborted)
      error = HVF_ERR_ABORTED;
    else if (!handle)
      error = HVF_ERR_NO_MEMORY;
    else
      error = handle->open(path);
    return HVF_STATE_SIGNAL;
  }
};

// The read commands answer the type query for their drive error state and their progress.
template <class ReadCommand>
bool gc_read_command_is_a(const ReadCommand* cmd, const hvFileTypeInfo* tag, const void*& out) {
  if (tag == &hvFileClassTypeInfo<hvFileGCErrorState>::sTypeInfo) {
    out = static_cast<const hvFileGCErrorState*>(&cmd->io);
    return true;
  }
  if (tag == &hvFileClassTypeInfo<hvFileCommandProgress>::sTypeInfo) {
    out = static_cast<const hvFileCommandProgress*>(cmd);
    return true;
  }
  out = nullptr;
  return false;
}

class hvFileGCReadUnbufferedCommand : public hvFileCommandPlugin<hvFileGCReadUnbufferedCommand>,
                                      public hvFileCommandProgress {
 public:
  hvFileGCReadUnbufferedCommand(hvFileGCHandle* h, u64 offset, void* destination, u32 size,
                                u8 priority, hvFileCallback callback, void* userData)
      : hvFileCommandPlugin(callback, userData),
        destination(destination),
        offset(offset),
        endOffset(offset + size),
        size(size),
        priority(priority),
        io(this) {
    file = h;
    hold_.hold(h);
  }

  bool isA(const hvFileTypeInfo* tag, const void*& out) const override {
    return gc_read_command_is_a(this, tag, out);
  }
  s32 getProgressBytes(u32& out) override {
    out = started ? io.transferredBytes() : 0;
    return 0;
  }
  _hvFileAsyncResult getResult() override { return {bytesDone, error}; }
  void onWakeup() override { io.onWakeup(); }
  s32 abort() override {
    const s32 r = hvFileCommandPluginBase::abort();
    if (aborted) io.withdrawChunk();
    return r;
  }

  s32 handleNotStartedState() {
    bytesDone = 0;
    if (aborted) {
      error = HVF_ERR_ABORTED;
      return HVF_STATE_SIGNAL;
    }
    started = 1;
    error = io.nativeReadAsync(destination, size, offset, priority);
    return error ? HVF_STATE_SIGNAL : HVF_STATE_READING;
  }
  s32 handleReadingState() {
    s32 err;
    if (io.nativeContinueRead(err)) {
      _hvFilePlatformInterlockedDecrement(activeCount);
      return HVF_STATE_READING;
    }
    if (aborted) {
      bytesDone = 0;
      error = HVF_ERR_ABORTED;
    } else if (err) {
      bytesDone = 0;
      error = err;
    } else {
      bytesDone = io.transferredBytes();
    }
    return HVF_STATE_SIGNAL;
  }
  s32 handleSignalState() {
    hold_.release();
    return HVF_STATE_FINISHED;
  }

  void* destination;
  u64 offset;
  u64 endOffset;
  u32 size;
  u32 bytesDone = 0;
  u8 priority;
  u8 started = 0;
  s32 error = 0;
  hvFileGCIOMixIn io;

 private:
  hvFileHandleHold hold_;
};

class hvFileGCReadBufferedCommand : public hvFileCommandPlugin<hvFileGCReadBufferedCommand>,
                                    public hvFileCommandProgress {
 public:
  hvFileGCReadBufferedCommand(hvFileGCHandle* h, u64 offset, void* destination, u32 size,
                              u8 priority, hvFileCallback callback, void* userData)
      : hvFileCommandPlugin(callback, userData),
        destination(static_cast<u8*>(destination)),
        offset(offset),
        size(size),
        priority(priority),
        io(this) {
    file = h;
    hold_.hold(h);
  }

  bool isA(const hvFileTypeInfo* tag, const void*& out) const override {
    return gc_read_command_is_a(this, tag, out);
  }
  s32 getProgressBytes(u32& out) override {
    out = started ? bytesDone : 0;
    return 0;
  }
  _hvFileAsyncResult getResult() override { return {bytesDone, error}; }
  void onWakeup() override { io.onWakeup(); }
  s32 abort() override {
    const s32 r = hvFileCommandPluginBase::abort();
    if (aborted) io.withdrawChunk();
    return r;
  }

  hvFileGCHandle* handle() { return static_cast<hvFileGCHandle*>(file); }

  s32 handleNotStartedState() {
    bytesDone = 0;
    currentOffset = offset;
    remaining = size;
    currentDestination = destination;
    if (aborted) {
      error = HVF_ERR_ABORTED;
      return HVF_STATE_SIGNAL;
    }
    if (!handle()->lockBuffer(held)) {
      // Another read of the handle holds its buffer. Waiting for it could stall for good: the
      // server services only the most urgent slot, and the holder may sit in a less urgent
      // one. This read takes a buffer of its own instead.
      own.capacity = handle()->buffer.capacity;
      if (!hvFileMemAlloc(own.data, round_up(own.capacity ? own.capacity : kReadAlign, kReadAlign),
                          HVF_ALIGN_BUFFER, "File buffer")) {
        error = HVF_ERR_UNAVAILABLE;
        return HVF_STATE_SIGNAL;
      }
      own.end = own.data;
      held = &own;
    }
    started = 1;
    return HVF_STATE_READING;
  }
  s32 handleReadingState() {
    if (aborted) {
      bytesDone = 0;
      error = HVF_ERR_ABORTED;
      return HVF_STATE_SIGNAL;
    }
    if (currentOffset >= file->size) {
      error = HVF_ERR_OUT_OF_RANGE;
      return HVF_STATE_SIGNAL;
    }
    bytesDone += held->readInRange(currentDestination, remaining, currentOffset);
    if (remaining == 0) {
      error = 0;
      return HVF_STATE_SIGNAL;
    }
    const u64 start = currentOffset & ~static_cast<u64>(kFileAlign - 1);
    u32 length = held->capacity;
    if (file->size - start < length) length = static_cast<u32>(file->size - start);
    held->reset(start, length);
    error = io.nativeReadAsync(held->data, round_up(length, kReadAlign), start, priority);
    return error ? HVF_STATE_SIGNAL : HVF_STATE_FILLING;
  }
  s32 handleFillingState() {
    s32 err;
    if (io.nativeContinueRead(err)) {
      _hvFilePlatformInterlockedDecrement(activeCount);
      return HVF_STATE_FILLING;
    }
    if (aborted) {
      bytesDone = 0;
      error = HVF_ERR_ABORTED;
      return HVF_STATE_SIGNAL;
    }
    if (err) {
      bytesDone = 0;
      error = err;
      return HVF_STATE_SIGNAL;
    }
    return HVF_STATE_READING;
  }
  s32 handleSignalState() {
    if (held == &own) {
      hvFileMultithreadedMemTraits::deallocate(own.data);
      own.data = nullptr;
    } else if (held) {
      if (error) held->reset(~0ull, 0);
      handle()->unlockBuffer();
    }
    held = nullptr;
    hold_.release();
    return HVF_STATE_FINISHED;
  }
  ~hvFileGCReadBufferedCommand() override { hvFileMultithreadedMemTraits::deallocate(own.data); }

  u8* currentDestination = nullptr;
  u8* destination;
  u64 currentOffset = 0;
  u64 offset;
  u32 size;
  u32 remaining = 0;
  u32 bytesDone = 0;
  hvFileBuffer* held = nullptr;
  hvFileBuffer own;  // used while another read holds the handle's buffer
  u8 priority;
  u8 started = 0;
  s32 error = 0;
  hvFileGCIOMixIn io;

 private:
  hvFileHandleHold hold_;
};

class hvFileGCCloseCommand : public hvFileCommandPlugin<hvFileGCCloseCommand> {
 public:
  hvFileGCCloseCommand(hvFileGCHandle* h, hvFileCallback callback, void* userData)
      : hvFileCommandPlugin(callback, userData), io(this) {
    file = h;
  }
  ~hvFileGCCloseCommand() override {
    if (closed && error == 0) delete file;
  }
  bool isA(const hvFileTypeInfo* tag, const void*& out) const override {
    if (tag == &hvFileClassTypeInfo<hvFileGCErrorState>::sTypeInfo) {
      out = static_cast<const hvFileGCErrorState*>(&io);
      return true;
    }
    out = nullptr;
    return false;
  }
  _hvFileAsyncResult getResult() override { return {static_cast<u32>(error), error}; }
  void onWakeup() override { io.onWakeup(); }

  hvFileGCHandle* handle() { return static_cast<hvFileGCHandle*>(file); }

  s32 handleNotStartedState() {
    if (aborted) {
      error = HVF_ERR_ABORTED;
      file = nullptr;  // neither closed nor destroyed
      return HVF_STATE_SIGNAL;
    }
    if (file->openFlags & HVF_OPEN_WRITE) {
      if (!handle()->lockBuffer(held)) {
        error = HVF_ERR_UNAVAILABLE;
        return HVF_STATE_SIGNAL;
      }
      if (held->dirty) {
        error = HVF_ERR_READ_ONLY;  // the disc cannot be written
        held = nullptr;
        handle()->unlockBuffer();
        return HVF_STATE_SIGNAL;
      }
      held = nullptr;
      handle()->unlockBuffer();
    }
    if (file->deferCloseIfHeld()) {
      // Reads still hold the handle: the last of them closes and destroys it.
      error = 0;
      file = nullptr;
      return HVF_STATE_SIGNAL;
    }
    error = handle()->close();
    closed = 1;
    return HVF_STATE_SIGNAL;
  }

  hvFileBuffer* held = nullptr;
  hvFileGCIOMixIn io;
  s32 error = 0;
  u8 closed = 0;
};

s32 hvFileGCHandle::startCloseFileCommand(hvFileCommand*& out, hvFileCallback callback,
                                          void* userData) {
  out = new ("hvFile close command") hvFileGCCloseCommand(this, callback, userData);
  return addCommand(out, 1);
}

s32 hvFileGCHandle::startReadFileCommand(hvFileCommand*& out, u64 offset, void* buf, u32 n,
                                         u8 priority, hvFileCallback callback, void* userData) {
  const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(buf);
  const bool unbuffered = (offset % kFileAlign) == 0 && (n % kReadAlign) == 0 &&
                          (a % kReadAlign) == 0 && !(a >= 0x7E000000u && a <= 0x7FFFFFFFu);
  if (unbuffered) {
    out = new ("hvFile unbuffered read command")
        hvFileGCReadUnbufferedCommand(this, offset, buf, n, priority, callback, userData);
  } else {
    _hvFileNoOp("hvFile: PERFORMANCE - buffered read (file: %s, offset: %d, size: %d)\n", "",
                static_cast<int>(offset), static_cast<int>(n));
    out = new ("hvFile buffered read command")
        hvFileGCReadBufferedCommand(this, offset, buf, n, priority, callback, userData);
  }
  return addCommand(out, priority);
}

// ---- Host device -----------------------------------------------------------------------------

class gcnHostFileHandle : public hvFile {
 public:
  using hvFile::hvFile;
  ~gcnHostFileHandle() override { releaseDevice(); }
  void releaseDevice() override {
    if (fp) std::fclose(fp);
    fp = nullptr;
  }
  s32 startCloseFileCommand(hvFileCommand*& out, hvFileCallback callback, void* userData) override;
  s32 startReadFileCommand(hvFileCommand*& out, u64, void*, u32, u8 priority,
                           hvFileCallback callback, void* userData) override {
    out = new ("hvFile read command") hvFileUnsupportedCommand(callback, userData);
    if (out) out->file = this;
    return addCommand(out, priority);
  }
  s32 startWriteFileCommand(hvFileCommand*& out, u64 offset, const void* buffer, u32 size,
                            u8 priority, hvFileCallback callback, void* userData) override;
  s32 startFlushFileCommand(hvFileCommand*& out, hvFileCallback callback, void* userData) override;

  std::FILE* fp = nullptr;
};

class gcnHostOpenCommand : public hvFileOpenCommandBase<gcnHostFileHandle, gcnHostOpenCommand> {
 public:
  gcnHostOpenCommand(hvFileCallback callback, void* userData, const char* path, u32 flags,
                     hvFileMountPoint* mp)
      : hvFileOpenCommandBase(callback, userData, path, flags, mp, "GCN host file handle") {}
  s32 handleNotStartedState() {
    error = open();
    return HVF_STATE_SIGNAL;
  }

 private:
  s32 open() {
    if (aborted) return HVF_ERR_ABORTED;
    if (!handle) return HVF_ERR_NO_MEMORY;
    const u32 flags = handle->openFlags;
    if (!(flags & HVF_OPEN_WRITE)) {
      _hvFileNoOp(
          "hvFile: ERROR - reading on /host not supported on this console, only writing... while "
          "opening file %s\n",
          path);
      return HVF_ERR_NOT_SUPPORTED;
    }
    // Writing without append or truncate keeps the file's contents (made when it is missing
    // and may be created).
    const bool keep = !(flags & (HVF_OPEN_APPEND | HVF_OPEN_TRUNCATE));
    char mode[4] = {(flags & HVF_OPEN_APPEND) ? 'a' : keep ? 'r' : 'w', 'b', '\0', '\0'};
    if (keep || (flags & HVF_OPEN_READ)) mode[2] = '+';
    bool refused = false;
    handle->fp = host_write_open(path, mode, &refused);
    if (!handle->fp && keep && !refused && (flags & HVF_OPEN_CREATE))
      handle->fp = host_write_open(path, (flags & HVF_OPEN_READ) ? "wb+" : "wb", &refused);
    if (refused) return HVF_ERR_NOT_FOUND;
    if (!handle->fp) return HVF_ERR_FILE_NOT_FOUND;
    const long old = std::ftell(handle->fp);
    std::fseek(handle->fp, 0, SEEK_END);
    const long end = std::ftell(handle->fp);
    std::fseek(handle->fp, old, SEEK_SET);
    handle->size = end > 0 ? static_cast<u64>(end) : 0;
    handle->position = (flags & HVF_OPEN_APPEND) ? handle->size : 0;
    return 0;
  }
};

class gcnHostWriteCommand : public hvFileCommandPlugin<gcnHostWriteCommand> {
 public:
  gcnHostWriteCommand(gcnHostFileHandle* h, u64 offset, const void* buffer, u32 size, u8 priority,
                      hvFileCallback callback, void* userData)
      : hvFileCommandPlugin(callback, userData),
        buffer(buffer),
        offset(offset),
        size(size),
        priority(priority) {
    file = h;
    hold_.hold(h);
  }
  _hvFileAsyncResult getResult() override { return {written, error}; }
  s32 handleNotStartedState() {
    std::FILE* fp = static_cast<gcnHostFileHandle*>(file)->fp;
    if (aborted) {
      error = HVF_ERR_ABORTED;
    } else if (!fp) {
      error = HVF_ERR_NOT_FOUND;
    } else if (static_cast<u64>(std::ftell(fp)) != offset &&
               std::fseek(fp, static_cast<long>(offset & 0x7FFFFFFF), SEEK_SET) != 0) {
      error = HVF_ERR_OUT_OF_RANGE;
    } else {
      written = static_cast<u32>(std::fwrite(buffer, 1, size, fp));
      if (offset + written > file->size) file->size = offset + written;
      error = 0;
    }
    return HVF_STATE_SIGNAL;
  }
  s32 handleSignalState() {
    hold_.release();
    return HVF_STATE_FINISHED;
  }

  const void* buffer;
  u64 offset;
  u32 size;
  u32 written = 0;
  u8 priority;
  s32 error = 0;

 private:
  hvFileHandleHold hold_;
};

class gcnHostFlushCommand : public hvFileCommandPlugin<gcnHostFlushCommand> {
 public:
  gcnHostFlushCommand(gcnHostFileHandle* h, hvFileCallback callback, void* userData)
      : hvFileCommandPlugin(callback, userData) {
    file = h;
    hold_.hold(h);
  }
  _hvFileAsyncResult getResult() override { return {0, 0}; }
  s32 handleNotStartedState() {
    if (std::FILE* fp = static_cast<gcnHostFileHandle*>(file)->fp) std::fflush(fp);
    return HVF_STATE_SIGNAL;
  }
  s32 handleSignalState() {
    hold_.release();
    return HVF_STATE_FINISHED;
  }

 private:
  hvFileHandleHold hold_;
};

class gcnHostCloseCommand : public hvFileCommandPlugin<gcnHostCloseCommand> {
 public:
  gcnHostCloseCommand(gcnHostFileHandle* h, hvFileCallback callback, void* userData)
      : hvFileCommandPlugin(callback, userData) {
    file = h;
  }
  ~gcnHostCloseCommand() override {
    if (closed) delete file;
  }
  _hvFileAsyncResult getResult() override { return {static_cast<u32>(error), error}; }
  s32 handleNotStartedState() {
    if (aborted) {
      error = HVF_ERR_ABORTED;
      file = nullptr;
    } else if (file->deferCloseIfHeld()) {
      file = nullptr;  // writes still hold the handle: the last of them closes it
    } else {
      static_cast<gcnHostFileHandle*>(file)->releaseDevice();
      closed = 1;
    }
    return HVF_STATE_SIGNAL;
  }

  s32 error = 0;
  u8 closed = 0;
};

s32 gcnHostFileHandle::startCloseFileCommand(hvFileCommand*& out, hvFileCallback callback,
                                             void* userData) {
  out = new ("hvFile close command") gcnHostCloseCommand(this, callback, userData);
  return addCommand(out, 1);
}

s32 gcnHostFileHandle::startWriteFileCommand(hvFileCommand*& out, u64 offset, const void* buffer,
                                             u32 size, u8 priority, hvFileCallback callback,
                                             void* userData) {
  out = new ("hvFile write command")
      gcnHostWriteCommand(this, offset, buffer, size, priority, callback, userData);
  return addCommand(out, priority);
}

s32 gcnHostFileHandle::startFlushFileCommand(hvFileCommand*& out, hvFileCallback callback,
                                             void* userData) {
  out = new ("hvFile flush command") gcnHostFlushCommand(this, callback, userData);
  return addCommand(out, 1);
}

// ---- Device mount points -----------------------------------------------------------------------

template <class OpenCommand>
class gcnDeviceMountPoint : public hvFileMountPoint, public hvFileDevicePlugin {
 public:
  gcnDeviceMountPoint(const char* n, hvFileServer* server)
      : hvFileMountPoint(n, n + std::strlen(n)), hvFileDevicePlugin(name), server_(server) {
    std::snprintf(internalPath_, sizeof internalPath_, "/%s/", name);
  }

  bool isA(const hvFileTypeInfo* tag, const void*& out) const override {
    if (tag == &hvFileClassTypeInfo<hvFileDevice>::sTypeInfo) {
      out = static_cast<const hvFileDevice*>(this);
      return true;
    }
    out = nullptr;
    return false;
  }
  const char* getInternalPath() override { return internalPath_; }
  hvFileServer* getServer() override { return server_; }

  s32 convertToPlatformPath(char* buffer, const char* path, u32 bufferSize, u32& length) override {
    hvFileLock l(mutex_);
    if (!convertPath(path)) return HVF_ERR_NOT_FOUND;
    length = static_cast<u32>(std::strlen(platformPath_)) + 1;
    if (bufferSize < length) return HVF_ERR_BUFFER_TOO_SMALL;
    if (buffer) std::memcpy(buffer, platformPath_, length);
    return 0;
  }

  s32 startOpenFileCommand(hvFileCommand*& out, const char* path, u32 flags,
                           hvFileCallback callback, void* userData) override {
    hvFileLock l(mutex_);
    out = nullptr;
    if (!convertPath(path)) return HVF_ERR_NOT_FOUND;
    out = new ("hvFile open command") OpenCommand(callback, userData, platformPath_, flags, this);
    if (!out) return HVF_ERR_NO_MEMORY;
    s32 err = server_->addCommand(out, 1);
    if (err != 0) {
      delete out;
      out = nullptr;
    }
    return err;
  }

 private:
  // "/" + path with every '\\' turned into '/'; false when it does not fit.
  bool convertPath(const char* path) {
    const std::size_t n = std::strlen(path);
    if (n + 2 > kPathCapacity) return false;
    platformPath_[0] = '/';
    for (std::size_t i = 0; i <= n; i++) platformPath_[i + 1] = path[i] == '\\' ? '/' : path[i];
    return true;
  }

  hvFileMutex mutex_;
  char internalPath_[40];  // "/" name "/"
  hvFileServer* server_;
  char platformPath_[kPathCapacity];
};

typedef gcnDeviceMountPoint<hvFileXPOpenCommand> gcnCDMountPoint;
typedef gcnDeviceMountPoint<gcnHostOpenCommand> gcnHostMountPoint;

// ---- Driver start-up ---------------------------------------------------------------------------

void* wakeupThreadThunk(void* param) {
  auto* driver = static_cast<gcnDriver*>(param);
  for (;;) {
    OSMessage msg = nullptr;
    // The drive's next message usually follows within microseconds while a stream runs: look
    // for it briefly before sleeping in the blocking receive.
    auto received = [&] {
      return OSReceiveMessage(&driver->queue, &msg, OS_MESSAGE_NOBLOCK) != FALSE;
    };
    if (!hvFileSpinBriefly(received)) OSReceiveMessage(&driver->queue, &msg, OS_MESSAGE_BLOCK);
    if (!msg) return nullptr;
    static_cast<hvFileCommand*>(msg)->wakeup();
  }
}

void* serviceThreadThunk(void*) {
  _hvFileServiceThread();
  return nullptr;
}

template <class MountPoint>
s32 add_device(gcnDriver* driver, const char* name, const char* label) {
  auto* mp = new (label) MountPoint(name, driver);
  if (!mp) return HVF_ERR_NO_MEMORY;
  s32 err = hvFileMountTable::get()->addMountPoint(mp);
  if (err != 0) {
    delete mp;
    return err;
  }
  mp->addBusy(1);  // the driver holds it: it can never be unmounted
  return 0;
}

s32 gcnDriver::initialize(const _hvFileInitParam* param) {
  if (initialized) return 0;
  OSInitMessageQueue(&queue, messages, kMessageCount);
  if (!wakeupStack && !hvFileMemAlloc(wakeupStack, 2048, HVF_ALIGN_BUFFER, "Wakeup thread stack")) {
    _hvFileNoOp("hvFile: Couldn't allocate wakeup thread stack\n");
    return HVF_ERR_NO_MEMORY;
  }
  if (!OSCreateThread(&wakeupThread, wakeupThreadThunk, this, static_cast<u8*>(wakeupStack) + 2048,
                      2048, 9, OS_THREAD_ATTR_DETACH)) {
    _hvFileNoOp("hvFile: couldn't create command wakeup thread\n");
    return HVF_ERR_THREAD;
  }
  OSResumeThread(&wakeupThread);
  if (!serviceStack &&
      !hvFileMemAlloc(serviceStack, 8192, HVF_ALIGN_BUFFER, "Service thread stack")) {
    _hvFileNoOp("hvFile: Couldn't allocate service thread stack\n");
    return HVF_ERR_NO_MEMORY;
  }
  if (!OSCreateThread(&serviceThread, serviceThreadThunk, nullptr,
                      static_cast<u8*>(serviceStack) + 8192, 8192, 10, OS_THREAD_ATTR_DETACH)) {
    _hvFileNoOp("hvFile: couldn't create command service thread\n");
    return HVF_ERR_THREAD;
  }
  OSResumeThread(&serviceThread);
  if (!isInitialized()) {
    s32 err = hvFileServerQueued::initialize(param->queueCapacity);
    if (err == 0) err = hvFileRegisterFileServer(*this);
    if (err != 0) return err;
  }
  s32 err = add_device<gcnCDMountPoint>(this, "cdrom", "gcn cdrom mount point");
  if (err != 0) return err;
  err = add_device<gcnHostMountPoint>(this, "host", "gcn host mount point");
  if (err != 0) return err;
  initialized = 1;
  return 0;
}

gcnDriver& gcnGetDriver() {
  alignas(gcnDriver) static unsigned char storage[sizeof(gcnDriver)];
  static gcnDriver* d = ::new (storage) gcnDriver;
  return *d;
}

}  // namespace

// ---- Platform functions -------------------------------------------------------------------------

s32 _hvFilePlatformInit(const _hvFileInitParam* param) {
  sBufferSize = param->bufferSize;
  gcnDriver& d = gcnGetDriver();
  if (!d.initialized) return d.initialize(param);
  return 0;
}

void _hvFilePlatformTick() {
  gcnDriver& d = gcnGetDriver();
  if (d.initialized) d.queryErrorState();
}

void _hvFilePlatformMakeDeferredReports() {
  gcnDriver& d = gcnGetDriver();
  if (d.initialized) d.makeDeferredReports();
}

bool _hvFilePlatformIsInServiceThread() {
  gcnDriver& d = gcnGetDriver();
  return d.initialized && OSGetCurrentThread() == &d.serviceThread;
}
