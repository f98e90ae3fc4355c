// hvfile.cpp -- the file library's interface: memory, type query, commands and their
// completion, handles and seek, and the free functions callers use.

#include "kernel/file/hvfile_local.h"

#include "kernel/mem/game_heaps.h"
#include "platform/console_memory.h"
#include "platform/os.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <new>

// ---- Diagnostics and memory --------------------------------------------------------------------

namespace {
std::atomic<bool> g_verbose{false};
}  // namespace

void hvFileSetVerbose(bool on) { g_verbose = on; }

void _hvFileNoOp(const char* fmt, ...) {
  if (!g_verbose) return;
  char text[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  OSReport("%s", text);
}

void* hvFileMemTraits::allocate(u32 size, hvTargetMemAlign align, const char*) {
  return _hvMemMalloc(hvfile_heap, size, align, nullptr, nullptr, 0);
}

void hvFileMemTraits::deallocate(void* p) { _hvMemFree(p); }

namespace {
hvFileMutex& mem_mutex() {
  alignas(hvFileMutex) static unsigned char storage[sizeof(hvFileMutex)];
  static hvFileMutex* m = ::new (storage) hvFileMutex;
  return *m;
}
}  // namespace

void* hvFileMultithreadedMemTraits::allocate(u32 size, hvTargetMemAlign align, const char* label) {
  hvFileLock l(mem_mutex());
  return hvFileMemTraits::allocate(size, align, label);
}

void hvFileMultithreadedMemTraits::deallocate(void* p) {
  if (!p) return;
  hvFileLock l(mem_mutex());
  hvFileMemTraits::deallocate(p);
}

void* hvFileObject::operator new(std::size_t size, const char* label) noexcept {
  return hvFileMultithreadedMemTraits::allocate(static_cast<u32>(size), HVF_ALIGN_OBJECT, label);
}
void hvFileObject::operator delete(void* p) noexcept {
  hvFileMultithreadedMemTraits::deallocate(p);
}
void hvFileObject::operator delete(void* p, const char*) noexcept {
  hvFileMultithreadedMemTraits::deallocate(p);
}

// ---- Type query, events, counters ------------------------------------------------------------

bool hvFileQueryable::isA(const hvFileTypeInfo* tag, void*& out) {
  const void* c = nullptr;
  bool r = static_cast<const hvFileQueryable*>(this)->isA(tag, c);
  out = const_cast<void*>(c);
  return r;
}

bool hvFileQueryable::isA(const hvFileTypeInfo*, const void*& out) const {
  out = nullptr;
  return false;
}

void hvFileEvent::set() {
  mutex_.lock();
  signalled_ = 1;
  mutex_.unlock();
  cond_.signal();
}

void hvFileEvent::reset() {
  mutex_.lock();
  signalled_ = 0;
  mutex_.unlock();
}

void hvFileEvent::wait() {
  hvFileLock l(mutex_);
  while (!signalled_) cond_.wait(mutex_);
}

s32 _hvFilePlatformInterlockedIncrement(volatile s32& v) {
  BOOL level = OSDisableInterrupts();
  s32 r = v + 1;
  v = r;
  OSRestoreInterrupts(level);
  return r;
}

s32 _hvFilePlatformInterlockedDecrement(volatile s32& v) {
  BOOL level = OSDisableInterrupts();
  s32 r = v - 1;
  v = r;
  OSRestoreInterrupts(level);
  return r;
}

void _hvFilePlatformYieldTimeSlice() { OSYieldThread(); }

// ---- Commands --------------------------------------------------------------------------------

u16 hvFileCommand::sRetryCount = 10;

void hvFileCommand::deleteSelf() {
  if (!isCalledBack() || callbackDepth != 0) {
    pendingDelete = 1;
    return;
  }
  close();
  delete this;
}

void hvFileCommand::serviceCallbackAndPendingDelete() {
  callbackDepth++;
  serviceCallback();
  if (callbackDepth > 0) callbackDepth--;
  if (pendingDelete) deleteSelf();
}

void hvFileCommand::handleCompletion(_hvFileAsyncResult result) {
  lastError = result.error;
  if (callback) callback(this, result, userData);
}

void hvFileCommand::wakeup() {
  BOOL level = OSDisableInterrupts();
  hvFileServer* s = server;
  onWakeup();
  activeCount = activeCount + 1;
  OSRestoreInterrupts(level);
  if (s) s->notifyCommandActive(nullptr);
}

bool hvFileCommandPluginBase::isCompleted(_hvFileAsyncResult& out) {
  if (state != HVF_STATE_CALLED_BACK) return false;
  out = getResult();
  return true;
}

_hvFileAsyncResult hvFileCommandPluginBase::waitForCompletion() {
  while (state != HVF_STATE_CALLED_BACK) _hvFileTickEx(true);
  return getResult();
}

s32 hvFileCommandPluginBase::abort() {
  const s32 s = state;
  if (s != HVF_STATE_CALLED_BACK && s != HVF_STATE_SIGNAL) aborted = 1;
  return 0;
}

void hvFileCommandPluginBase::serviceCallback() {
  state = HVF_STATE_CALLED_BACK;
  handleCompletion(getResult());
}

// ---- Handles ---------------------------------------------------------------------------------

hvFile::hvFile(hvFileMountPoint* mp, u32 flags) : mountPoint(mp), openFlags(flags) {
  if (mountPoint) mountPoint->addBusy(1);
}

hvFile::~hvFile() {
  if (mountPoint) mountPoint->addBusy(-1);
}

s32 hvFile::addCommand(hvFileCommand*& cmd, u8 priority) {
  if (!cmd) return HVF_ERR_NO_MEMORY;
  hvFileServer* server = mountPoint ? mountPoint->getServer() : nullptr;
  s32 err = server ? server->addCommand(cmd, priority) : HVF_ERR_NOT_INITIALIZED;
  if (err != 0) {
    delete cmd;
    cmd = nullptr;
  }
  return err;
}

s32 hvFile::seek(s64 offset, s32 origin) {
  s32 code = 0;
  const char* name = "";
  switch (origin) {
    case HVF_SEEK_START:
      if (offset < 0) {
        _hvFileNoOp(
            "hvFile: ERROR - seek tried to go beyond beginning of %s in seek mode HVF_SEEK_START\n",
            name);
        position = 0;
        code = HVF_ERR_OUT_OF_RANGE;
      } else {
        position = static_cast<u64>(offset);
      }
      break;
    case HVF_SEEK_CURRENT:
      if (offset >= 0) {
        position += static_cast<u64>(offset);
      } else if (0 - static_cast<u64>(offset) > position) {
        _hvFileNoOp(
            "hvFile: ERROR - seek of %d bytes tried to go beyond beginning of %s in seek mode "
            "HVF_SEEK_CURRENT\n",
            static_cast<int>(offset), name);
        position = 0;
        code = HVF_ERR_OUT_OF_RANGE;
      } else {
        position -= 0 - static_cast<u64>(offset);
      }
      break;
    case HVF_SEEK_END:
      if (offset < 0) {
        _hvFileNoOp(
            "hvFile: ERROR - seek of %d bytes exceeded end of %s in seek mode HVF_SEEK_END\n",
            static_cast<int>(offset), name);
        position = size;
        code = HVF_ERR_OUT_OF_RANGE;
      } else if (static_cast<u64>(offset) > size) {
        _hvFileNoOp("hvFile: ERROR - seek of %d bytes tried to go beyond beginning of %s\n",
                    static_cast<int>(offset), name);
        position = 0;
        code = HVF_ERR_OUT_OF_RANGE;
      } else {
        position = size - static_cast<u64>(offset);
      }
      break;
    default: break;
  }
  if (position > size) {
    _hvFileNoOp("hvFile: WARNING - seek of %d bytes past end of %s, which has size of %d bytes\n",
                static_cast<int>(offset), name, static_cast<int>(size));
    position = size;
    code = HVF_ERR_OUT_OF_RANGE;
  }
  lastSeekResult = code;
  return code;
}

hvFileDevice* hvFile::getDevice() { return hvFileQuery<hvFileDevice>(mountPoint); }

void hvFile::holdForCommand() { _hvFilePlatformInterlockedIncrement(holders_); }

void hvFile::releaseForCommand() {
  BOOL level = OSDisableInterrupts();
  holders_ = holders_ - 1;
  const bool last = holders_ == 0 && closeDeferred_;
  OSRestoreInterrupts(level);
  if (last) {
    releaseDevice();
    delete this;
  }
}

bool hvFile::deferCloseIfHeld() {
  BOOL level = OSDisableInterrupts();
  const bool held = holders_ > 0;
  if (held) closeDeferred_ = 1;
  OSRestoreInterrupts(level);
  return held;
}

// ---- The interface ---------------------------------------------------------------------------

namespace {

template <class Fail>
s32 queue_fail_command(hvFileCommand*& out, hvFile* file, u8 priority, hvFileCallback callback,
                       void* userData, const char* label) {
  out = new (label) Fail(callback, userData);
  if (!out) return HVF_ERR_NO_MEMORY;
  out->file = file;
  s32 err = hvFileGetGenericCommandServer()->addCommand(out, priority & 3);
  if (err != 0) {
    delete out;
    out = nullptr;
  }
  return err;
}

}  // namespace

void hvFileGetDefaultInitParam(_hvFileInitParam* p) {
  if (!p) return;
  p->bufferSize = 0x2000;
  p->capacityHint = 16;
  p->reserved = 0;
  p->queueCapacity = static_cast<u16>(2 * p->capacityHint);
  p->initFlags = 3;
  p->retries = 10;
  p->platformData = 0;
  p->reserved2 = 0;
}

hvFile* hvFileResultFile(_hvFileAsyncResult result) { return word_to_addr<hvFile>(result.value); }

const char* hvFileErrorText(hvFileError error) {
  switch (error) {
    case HVF_ERR_NONE: return "no error";
    case HVF_ERR_NOT_FOUND:
    case HVF_ERR_FILE_NOT_FOUND: return "not on the disc";
    case HVF_ERR_OUT_OF_RANGE: return "read past its end";
    case HVF_ERR_NO_MEMORY: return "no memory left to open it";
    case HVF_ERR_ABORTED: return "its read was cancelled";
    case HVF_ERR_COVER_OPEN: return "the disc's cover is open";
    case HVF_ERR_NO_DISC: return "no disc in the drive";
    case HVF_ERR_WRONG_DISC: return "not the game's disc";
    case HVF_ERR_DRIVE:
    case HVF_ERR_FATAL: return "the disc cannot be read";
    case HVF_ERR_READ_ONLY: return "the disc cannot be written";
    default: break;
  }
  static thread_local char text[24];
  std::snprintf(text, sizeof text, "error %d", static_cast<int>(error));
  return text;
}

hvFileCommand* hvFileOpenAsync(const char* path, u32 flags, hvFileCallback callback,
                               void* userData) {
  if (!path) return nullptr;
  if ((flags & HVF_OPEN_READ) && (flags & HVF_OPEN_WRITE)) {
    _hvFileNoOp(
        "hvFile - WARNING - opening files for reading AND writing not supported, buffers may not "
        "be consistent - %s\n",
        path);
  } else if (!(flags & (HVF_OPEN_READ | HVF_OPEN_WRITE))) {
    _hvFileNoOp(
        "hvFile - WARNING - neither HVF_OPEN_READ nor HVF_OPEN_WRITE provided to hvFileOpenAsync - "
        "defaulting to HVF_OPEN_READ on file %s\n",
        path);
    flags |= HVF_OPEN_READ;
  }
  _hvFileNoOp("hvFile: INFO - hvFileOpenAsync(%s, 0x%x, %p, %p)\n", path, flags,
              reinterpret_cast<void*>(callback), userData);
  hvFileMountTable* table = hvFileMountTable::get();
  hvFileMountPoint* mp = nullptr;
  const char* rest = nullptr;
  if (!table || table->getMountPointFromPath(mp, rest, path) != 0) {
    _hvFileNoOp("hvFile: ERROR - couldn't find mount point for async open of %s\n", path);
    return nullptr;
  }
  hvFileCommand* cmd = nullptr;
  s32 err = mp->startOpenFileCommand(cmd, rest, flags, callback, userData);
  if (err != 0) {
    _hvFileNoOp("hvFile: ERROR - failure starting async open: %d\n", err);
    return nullptr;
  }
  return cmd;
}

hvFileCommand* hvFileReadAsync(hvFile* file, u64 offset, void* buffer, u32 size, u8 priority,
                               hvFileCallback callback, void* userData) {
  if (!file) {
    _hvFileNoOp("hvFile: ERROR - passed a NULL file handle in hvFileReadAsync\n");
    return nullptr;
  }
  if (!buffer) {
    _hvFileNoOp("hvFile: ERROR - passed a NULL buffer in hvFileReadAsync\n");
    return nullptr;
  }
  if (priority > 2) priority = 2;  // three priorities: beyond is the last
  hvFileCommand* cmd = nullptr;
  s32 err;
  if (offset > file->size) {
    _hvFileNoOp("hvFile: ERROR - file read out of range (%s, offset - %d, file size - %d)\n", "",
                static_cast<int>(offset), static_cast<int>(file->size));
    err = queue_fail_command<hvFileOutOfRangeCommand>(cmd, file, priority, callback, userData,
                                                      "out of range read command");
  } else {
    if (offset + size > file->size) {
      const u32 now = static_cast<u32>(file->size - offset);
      _hvFileNoOp(
          "hvFile: INFO - truncating read beyond end of file (%s, offset - %d): was %d bytes, now "
          "%d bytes\n",
          "", static_cast<int>(offset), static_cast<int>(size), static_cast<int>(now));
      size = now;
    }
    if (size == 0)
      err = queue_fail_command<hvFileZeroCommand>(cmd, file, priority, callback, userData,
                                                  "zero byte read/write command");
    else
      err = file->startReadFileCommand(cmd, offset, buffer, size, priority, callback, userData);
  }
  if (err != 0) {
    _hvFileNoOp("hvFile: ERROR - failure starting async read: %d\n", err);
    return nullptr;
  }
  return cmd;
}

hvFileCommand* hvFileWriteAsync(hvFile* file, u64 offset, const void* buffer, u32 size, u8 priority,
                                hvFileCallback callback, void* userData) {
  if (!file || (!buffer && size)) return nullptr;
  if (priority > 2) priority = 2;  // three priorities: beyond is the last
  hvFileCommand* cmd = nullptr;
  s32 err = size == 0 ? queue_fail_command<hvFileZeroCommand>(
                            cmd, file, priority, callback, userData, "zero byte read/write command")
                      : file->startWriteFileCommand(cmd, offset, buffer, size, priority, callback,
                                                    userData);
  if (err != 0) {
    _hvFileNoOp("hvFile: ERROR - failure starting async write: %d\n", err);
    return nullptr;
  }
  return cmd;
}

hvFileCommand* hvFileCloseAsync(hvFile* file, hvFileCallback callback, void* userData) {
  if (!file) return nullptr;
  hvFileCommand* cmd = nullptr;
  s32 err = file->startCloseFileCommand(cmd, callback, userData);
  if (err != 0) {
    _hvFileNoOp("hvFile: ERROR - failure starting async close: %d\n", err);
    return nullptr;
  }
  return cmd;
}

bool hvFileIsCommandCompleted(hvFileCommand* command, _hvFileAsyncResult* out) {
  _hvFileAsyncResult r;
  if (!command || !command->isCompleted(r)) return false;
  if (out) *out = r;
  hvFileTick();
  return true;
}

_hvFileAsyncResult hvFileWaitForCompletion(hvFileCommand* command) {
  if (!command) return {0, HVF_ERR_NOT_FOUND};
  return command->waitForCompletion();
}

void hvFileFreeCommand(hvFileCommand* command) {
  if (command) command->deleteSelf();
}

s32 hvFileAbortCommand(hvFileCommand* command) {
  if (!command) return 0;
  s32 r = command->abort();
  if (r != 0) _hvFileNoOp("hvFile: ERROR - failure aborting command\n");
  return r;
}

hvFile* hvFileOpen(const char* path, u32 flags) {
  hvFileCommand* cmd = hvFileOpenAsync(path, flags, nullptr, nullptr);
  if (!cmd) return nullptr;
  _hvFileAsyncResult r = hvFileWaitForCompletion(cmd);
  hvFileFreeCommand(cmd);
  return hvFileResultFile(r);
}

s32 hvFileClose(hvFile* file) {
  hvFileCommand* cmd = hvFileCloseAsync(file, nullptr, nullptr);
  if (!cmd) return HVF_ERR_START_FAILED;
  _hvFileAsyncResult r = hvFileWaitForCompletion(cmd);
  hvFileFreeCommand(cmd);
  return r.error;
}

u64 hvFileSeek(hvFile* file, s64 offset, s32 origin) {
  if (!file) return 0;
  if (file->seek(offset, origin) != 0) _hvFileNoOp("hvFile: ERROR - invalid range for seek\n");
  return file->position;
}

u64 hvFileTell(hvFile* file) { return file ? file->position : 0; }
u64 hvFileGetSize(hvFile* file) { return file ? file->size : 0; }

u32 hvFileOpenModeToFlags(const char* mode) {
  u32 flags = 0;
  if (!mode) return 0;
  if (std::strchr(mode, 'r')) flags |= HVF_OPEN_READ;
  if (std::strchr(mode, 'w')) flags |= HVF_OPEN_WRITE | HVF_OPEN_TRUNCATE | HVF_OPEN_CREATE;
  if (std::strchr(mode, 'a')) flags |= HVF_OPEN_WRITE | HVF_OPEN_APPEND | HVF_OPEN_CREATE;
  if (std::strchr(mode, '+'))
    _hvFileNoOp("hvFile: ERROR - hvFile does not support reading and writing at the same time\n");
  return flags;
}

void _hvFileTickEx(bool) {
  _hvFilePlatformTick();
  if (hvFileServerManagerMultiThreaded* m = hvFileGetServerManager()) m->service();
  // A wait gives the service thread the processor between its looks at the command.
  OSYieldThread();
}

void hvFileTick() {
  _hvFilePlatformTick();
  if (hvFileServerManagerMultiThreaded* m = hvFileGetServerManager()) m->service();
}
