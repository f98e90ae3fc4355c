// hvfile_local.h -- the file library's classes: memory, type query, synchronisation, small
// containers, commands, handles, servers, the server manager, mount points and devices.
#pragma once

#include "kernel/file/hvfile.h"
#include "platform/os.h"

#include <atomic>
#include <cstddef>
#include <cstring>

// ---- Diagnostics -----------------------------------------------------------------------------
// Every message of the library goes here: to the OS report while hvFileSetVerbose is on,
// else nowhere.
void _hvFileNoOp(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// ---- Memory ----------------------------------------------------------------------------------
// Alignment classes of the library: objects 16 bytes, thread stacks and read buffers 32 bytes.
typedef u32 hvTargetMemAlign;
constexpr hvTargetMemAlign HVF_ALIGN_OBJECT = 3;
constexpr hvTargetMemAlign HVF_ALIGN_BUFFER = 5;

// The game's allocator for the library: the file heap.
struct hvFileMemTraits {
  static void* allocate(u32 size, hvTargetMemAlign align, const char* label);
  static void deallocate(void* p);
};
// The same under the library's memory mutex.
struct hvFileMultithreadedMemTraits {
  static void* allocate(u32 size, hvTargetMemAlign align, const char* label);
  static void deallocate(void* p);
};

template <class T>
bool hvFileMemAlloc(T*& out, u32 size, hvTargetMemAlign align, const char* label) {
  out = static_cast<T*>(hvFileMultithreadedMemTraits::allocate(size, align, label));
  return out != nullptr;
}

// Base of every library object: `new ("label") T(...)` allocates from the file heap and gives
// null (without constructing) when the heap is full.
struct hvFileObject {
  static void* operator new(std::size_t size, const char* label) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const char* label) noexcept;
};

// ---- Type query ------------------------------------------------------------------------------
struct hvFileTypeInfo {
  char tag;
};
template <class T>
struct hvFileClassTypeInfo {
  static hvFileTypeInfo sTypeInfo;
};
template <class T>
hvFileTypeInfo hvFileClassTypeInfo<T>::sTypeInfo;

class hvFileQueryable : public hvFileObject {
 public:
  // True with out = this object's T part when it implements the T of tag; else false, null.
  virtual bool isA(const hvFileTypeInfo* tag, void*& out);
  virtual bool isA(const hvFileTypeInfo* tag, const void*& out) const;
  virtual ~hvFileQueryable() = default;
};

template <class T>
T* hvFileQuery(hvFileQueryable* q) {
  void* out = nullptr;
  return q && q->isA(&hvFileClassTypeInfo<T>::sTypeInfo, out) ? static_cast<T*>(out) : nullptr;
}

// ---- Synchronisation -------------------------------------------------------------------------
// Tells the processor that the thread is spinning.
inline void hvFileCpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

class hvFileMutex {
 public:
  hvFileMutex() { OSInitMutex(&mutex_); }
  // The library holds its mutexes for a few microseconds at most, far less than a host thread
  // needs to sleep and wake: a contended lock is retried for a moment before it waits.
  void lock() {
    for (int i = 0; i < kLockTries; i++) {
      if (OSTryLockMutex(&mutex_)) return;
      hvFileCpuRelax();
    }
    OSLockMutex(&mutex_);
  }
  void unlock() { OSUnlockMutex(&mutex_); }
  OSMutex* os() { return &mutex_; }

 private:
  static constexpr int kLockTries = 200;
  OSMutex mutex_;
};

class hvFileLock {
 public:
  explicit hvFileLock(hvFileMutex& m) : m_(m) { m_.lock(); }
  ~hvFileLock() { m_.unlock(); }
  hvFileLock(const hvFileLock&) = delete;
  hvFileLock& operator=(const hvFileLock&) = delete;

 private:
  hvFileMutex& m_;
};

class hvFileCondition {
 public:
  hvFileCondition() { OSInitCond(&cond_); }
  void wait(hvFileMutex& m) { OSWaitCond(&cond_, m.os()); }
  void signal() { OSSignalCond(&cond_); }

 private:
  OSCond cond_;
};

class hvFileEvent {
 public:
  void set();
  void reset();
  void wait();

 private:
  hvFileMutex mutex_;
  hvFileCondition cond_;
  u8 signalled_ = 0;
};

// How long the library's threads look for work before they sleep, and for how much of it they
// keep the processor (a yield may hand it to another process for a whole time slice).
constexpr s64 kHvFileSpinMicroseconds = 60;
constexpr s64 kHvFileSpinKeepMicroseconds = 30;

// Spins until ready() holds, for at most kHvFileSpinMicroseconds; true when it held. On this
// host a sleeping thread takes tens of microseconds to wake, longer than the gap between two
// chunks of a stream, so the library's threads look briefly for their next piece of work before
// they sleep. Their sleeps are unchanged: this only delays them.
template <class Ready>
bool hvFileSpinBriefly(Ready ready) {
  const OSTime start = OSGetTime();
  const OSTime keep = start + OSMicrosecondsToTicks(kHvFileSpinKeepMicroseconds);
  const OSTime until = start + OSMicrosecondsToTicks(kHvFileSpinMicroseconds);
  while (!ready()) {
    const OSTime now = OSGetTime();
    if (now >= until) return false;
    if (now < keep)
      hvFileCpuRelax();
    else
      OSYieldThread();
  }
  return true;
}

// Changes a counter with interrupts disabled; returns the new value.
s32 _hvFilePlatformInterlockedIncrement(volatile s32& v);
s32 _hvFilePlatformInterlockedDecrement(volatile s32& v);
void _hvFilePlatformYieldTimeSlice();

// ---- Containers (file heap; growth failures are reported, never thrown) -----------------------
template <class T>
class hvFileVector {
 public:
  hvFileVector() = default;
  ~hvFileVector() { hvFileMultithreadedMemTraits::deallocate(data_); }
  hvFileVector(const hvFileVector&) = delete;
  hvFileVector& operator=(const hvFileVector&) = delete;

  bool reserve(u32 n) {
    if (n <= cap_) return true;
    T* p;
    if (!hvFileMemAlloc(p, n * sizeof(T), HVF_ALIGN_OBJECT, "STL allocation")) return false;
    if (size_) std::memcpy(static_cast<void*>(p), data_, size_ * sizeof(T));
    hvFileMultithreadedMemTraits::deallocate(data_);
    data_ = p;
    cap_ = n;
    return true;
  }
  bool insert(u32 at, const T& v) {
    if (size_ == cap_ && !reserve(cap_ ? cap_ * 2 : 4)) return false;
    std::memmove(static_cast<void*>(data_ + at + 1), data_ + at, (size_ - at) * sizeof(T));
    data_[at] = v;
    size_++;
    return true;
  }
  bool push_back(const T& v) { return insert(size_, v); }
  void erase(u32 at) {
    std::memmove(static_cast<void*>(data_ + at), data_ + at + 1, (size_ - at - 1) * sizeof(T));
    size_--;
  }
  void pop_back() { size_--; }
  T& operator[](u32 i) { return data_[i]; }
  const T& operator[](u32 i) const { return data_[i]; }
  u32 size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& back() { return data_[size_ - 1]; }

 private:
  T* data_ = nullptr;
  u32 size_ = 0;
  u32 cap_ = 0;
};

// Min-heap under Less (its top is the least item).
template <class T, class Less>
class hvFilePriorityQueue {
 public:
  bool reserve(u32 n) { return items_.reserve(n); }
  bool empty() const { return items_.empty(); }
  u32 size() const { return items_.size(); }
  const T& top() const { return items_[0]; }
  bool push(const T& v) {
    if (!items_.push_back(v)) return false;
    u32 i = items_.size() - 1;
    while (i > 0) {
      u32 parent = (i - 1) / 2;
      if (!Less()(items_[i], items_[parent])) break;
      swap(i, parent);
      i = parent;
    }
    return true;
  }
  void pop() {
    items_[0] = items_.back();
    items_.pop_back();
    u32 i = 0;
    const u32 n = items_.size();
    for (;;) {
      u32 l = 2 * i + 1, r = l + 1, m = i;
      if (l < n && Less()(items_[l], items_[m])) m = l;
      if (r < n && Less()(items_[r], items_[m])) m = r;
      if (m == i) break;
      swap(i, m);
      i = m;
    }
  }

 private:
  void swap(u32 a, u32 b) {
    T t = items_[a];
    items_[a] = items_[b];
    items_[b] = t;
  }
  hvFileVector<T> items_;
};

template <class T>
class circular_buffer {
 public:
  ~circular_buffer() { hvFileMultithreadedMemTraits::deallocate(storage_); }
  // Only on an empty buffer: n slots, head = tail = 0.
  bool resize(u32 n) {
    T* p = nullptr;
    if (n && !hvFileMemAlloc(p, n * sizeof(T), HVF_ALIGN_OBJECT, "STL allocation")) return false;
    hvFileMultithreadedMemTraits::deallocate(storage_);
    storage_ = p;
    n_ = n;
    head_ = tail_ = count_ = 0;
    return true;
  }
  bool push(const T& v) {
    if (full()) return false;
    storage_[tail_] = v;
    tail_ = (tail_ + 1) % n_;
    count_++;
    return true;
  }
  void pop() {
    head_ = (head_ + 1) % n_;
    count_--;
  }
  T& front() { return storage_[head_]; }
  bool full() const { return count_ == n_; }
  bool empty() const { return count_ == 0; }
  u32 capacity() const { return n_; }

 private:
  T* storage_ = nullptr;
  u32 head_ = 0, tail_ = 0, count_ = 0, n_ = 0;
};

template <class T>
class hvProducerConsumerQueue {
 public:
  // Waits while the queue is full. False (the item dropped) when the queue has no slots.
  bool produce(const T& item) {
    hvFileLock l(mutex_);
    if (buffer_.capacity() == 0) return false;
    while (buffer_.full()) cond_.wait(mutex_);
    buffer_.push(item);
    cond_.signal();
    return true;
  }
  // False when the queue is full or has no slots.
  bool tryProduce(const T& item) {
    hvFileLock l(mutex_);
    if (!buffer_.push(item)) return false;
    cond_.signal();
    return true;
  }
  u32 capacity() {
    hvFileLock l(mutex_);
    return buffer_.capacity();
  }
  bool consumeNonBlocking(T& out) {
    hvFileLock l(mutex_);
    if (buffer_.empty()) return false;
    out = buffer_.front();
    buffer_.pop();
    cond_.signal();
    return true;
  }
  bool resize(u32 n) {
    hvFileLock l(mutex_);
    return buffer_.resize(n);
  }
  bool empty() {
    hvFileLock l(mutex_);
    return buffer_.empty();
  }

 private:
  hvFileMutex mutex_;
  hvFileCondition cond_;
  circular_buffer<T> buffer_;
};

// ---- Commands --------------------------------------------------------------------------------
class hvFileMountPoint;
class hvFileDevice;
class hvFileServerManagerMultiThreaded;

// Service results.
constexpr s32 HVF_SERVICE_INACTIVE = 0;  // waiting for the device
constexpr s32 HVF_SERVICE_ACTIVE = 1;    // still active, no progress this time
constexpr s32 HVF_SERVICE_FINISHED = 2;

class hvFileCommand : public hvFileQueryable {
 public:
  hvFileCommand(hvFileCallback callback, void* userData) : callback(callback), userData(userData) {}

  virtual bool isCompleted(_hvFileAsyncResult& out) = 0;
  virtual bool isAborted() = 0;
  virtual _hvFileAsyncResult waitForCompletion() = 0;
  virtual s32 abort() = 0;
  virtual s32 service() = 0;
  virtual void serviceCallback() = 0;
  // Destroys the command once its callback has run; before that only marks it.
  virtual void deleteSelf();
  virtual s32 close() { return 0; }

  // True once serviceCallback ran.
  virtual bool isCalledBack() const = 0;
  // Runs the completion on the ticking thread, then a deletion asked for meanwhile.
  void serviceCallbackAndPendingDelete();
  void handleCompletion(_hvFileAsyncResult result);
  // Makes the command active again (drive completion) and tells its server. Once the count is
  // raised the service thread may finish and free the command, so nothing after it touches it.
  void wakeup();
  // Runs inside wakeup with interrupts disabled, just before the count is raised.
  virtual void onWakeup() {}

  hvFile* file = nullptr;
  s32 lastError = 0;
  u8 callbackDepth = 0;
  u8 pendingDelete = 0;
  volatile s32 activeCount = 1;
  hvFileServer* server = nullptr;
  hvFileCallback callback;
  void* userData;

  static u16 sRetryCount;
};

// A command that finishes at once with {V, E}.
template <u32 V, s32 E>
class hvFileFailCommand : public hvFileCommand {
 public:
  using hvFileCommand::hvFileCommand;
  bool isCompleted(_hvFileAsyncResult& out) override {
    if (!completed) return false;
    out = {V, E};
    return true;
  }
  bool isAborted() override { return false; }
  _hvFileAsyncResult waitForCompletion() override {
    _hvFileAsyncResult r;
    while (!isCompleted(r)) hvFileTick();
    return r;
  }
  s32 abort() override { return 0; }
  s32 service() override { return HVF_SERVICE_FINISHED; }
  void serviceCallback() override {
    completed = 1;
    handleCompletion({V, E});
  }
  bool isCalledBack() const override { return completed != 0; }

  volatile u8 completed = 0;
};
typedef hvFileFailCommand<0, 0> hvFileZeroCommand;
typedef hvFileFailCommand<0, HVF_ERR_OUT_OF_RANGE> hvFileOutOfRangeCommand;
typedef hvFileFailCommand<0, HVF_ERR_NOT_SUPPORTED> hvFileUnsupportedCommand;

// Plug-in command states.
enum : s32 {
  HVF_STATE_NOT_STARTED = 0,
  HVF_STATE_CALLED_BACK = 1,
  HVF_STATE_SIGNAL = 2,
  HVF_STATE_FINISHED = 4,
  HVF_STATE_FLUSHING = 6,
  HVF_STATE_READING = 7,
  HVF_STATE_FILLING = 8,
};

class hvFileCommandPluginBase : public hvFileCommand {
 public:
  using hvFileCommand::hvFileCommand;
  bool isCompleted(_hvFileAsyncResult& out) override;
  bool isAborted() override { return aborted != 0; }
  _hvFileAsyncResult waitForCompletion() override;
  s32 abort() override;
  void serviceCallback() override;
  bool isCalledBack() const override { return state == HVF_STATE_CALLED_BACK; }
  virtual _hvFileAsyncResult getResult() = 0;

  volatile u8 aborted = 0;
  volatile s32 state = HVF_STATE_NOT_STARTED;
};

// Supplies service() for T by driving T's state handlers (a handler that T does not define
// leaves its state unchanged).
template <class T>
class hvFileCommandPlugin : public hvFileCommandPluginBase {
 public:
  using hvFileCommandPluginBase::hvFileCommandPluginBase;
  s32 service() override {
    T* self = static_cast<T*>(this);
    s32 cur = state, old;
    do {
      old = cur;
      switch (old) {
        case HVF_STATE_NOT_STARTED: cur = self->handleNotStartedState(); break;
        case HVF_STATE_SIGNAL: cur = self->handleSignalState(); break;
        case HVF_STATE_FLUSHING: cur = self->handleFlushingState(); break;
        case HVF_STATE_READING: cur = self->handleReadingState(); break;
        case HVF_STATE_FILLING: cur = self->handleFillingState(); break;
        default: break;
      }
    } while (cur != HVF_STATE_FINISHED && cur != old && activeCount > 0);
    state = cur;
    if (cur == HVF_STATE_FINISHED) return HVF_SERVICE_FINISHED;
    return activeCount > 0 ? HVF_SERVICE_ACTIVE : HVF_SERVICE_INACTIVE;
  }

  s32 handleNotStartedState() { return HVF_STATE_NOT_STARTED; }
  s32 handleSignalState() { return HVF_STATE_FINISHED; }
  s32 handleFlushingState() { return HVF_STATE_FLUSHING; }
  s32 handleReadingState() { return HVF_STATE_READING; }
  s32 handleFillingState() { return HVF_STATE_FILLING; }
};

// Read commands answer how far they got.
class hvFileCommandProgress {
 public:
  virtual s32 getProgressBytes(u32& out) = 0;

 protected:
  ~hvFileCommandProgress() = default;
};

// ---- Handles ---------------------------------------------------------------------------------
class hvFile : public hvFileQueryable {
 public:
  hvFile(hvFileMountPoint* mountPoint, u32 openFlags);
  ~hvFile() override;

  virtual s32 startCloseFileCommand(hvFileCommand*& out, hvFileCallback callback,
                                    void* userData) = 0;
  virtual s32 startReadFileCommand(hvFileCommand*& out, u64 offset, void* buffer, u32 size,
                                   u8 priority, hvFileCallback callback, void* userData) = 0;
  virtual s32 startWriteFileCommand(hvFileCommand*& out, u64 offset, const void* buffer, u32 size,
                                    u8 priority, hvFileCallback callback, void* userData) = 0;
  virtual s32 startFlushFileCommand(hvFileCommand*& out, hvFileCallback callback,
                                    void* userData) = 0;
  // Gives back the device's resources of an open file (a close that had to wait).
  virtual void releaseDevice() = 0;

  // Adds cmd to the mount point's server; on failure destroys it and nulls cmd.
  s32 addCommand(hvFileCommand*& cmd, u8 priority);
  s32 seek(s64 offset, s32 origin);
  hvFileDevice* getDevice();
  void setDebugName(const char*) {}

  // Commands that use the handle hold it; a close issued while any is held is finished by the
  // last of them, so no command ever works on a destroyed handle.
  void holdForCommand();
  void releaseForCommand();
  // True (and the close is left to the last holder) when commands still hold the handle.
  bool deferCloseIfHeld();

  u64 size = 0;
  u64 position = 0;
  u32 sector = 0;
  s32 lastSeekResult = 0;
  hvFileMountPoint* mountPoint;
  u32 openFlags;

 private:
  volatile s32 holders_ = 0;
  u8 closeDeferred_ = 0;
};

// A command that works on a handle and holds it from construction until it finishes.
class hvFileHandleHold {
 public:
  void hold(hvFile* f) {
    held_ = f;
    f->holdForCommand();
  }
  void release() {
    hvFile* f = held_;
    held_ = nullptr;
    if (f) f->releaseForCommand();
  }
  ~hvFileHandleHold() { release(); }

 private:
  hvFile* held_ = nullptr;
};

// ---- Servers ---------------------------------------------------------------------------------
class hvFileServer : public hvFileObject {
 public:
  virtual ~hvFileServer() = default;
  virtual bool isInitialized() = 0;
  virtual s32 service() = 0;
  virtual s32 addCommand(hvFileCommand* command, u8 priority) = 0;
  virtual bool isActive() { return queryActive(); }
  virtual bool queryActive() = 0;

  void notify(bool active);
  void notifyCommandActive(hvFileCommand*) { notify(queryActive()); }
  void notifyCommandAdded() { notify(queryActive()); }
  void queueCommandCallback(hvFileCommand* command);

  hvFileServerManagerMultiThreaded* manager = nullptr;
  hvFileMutex mutex;
};

// Services all its commands round-robin; the generic server of the fail commands.
class hvFileServerNotQueued : public hvFileServer {
 public:
  s32 initialize(u16 capacity);
  bool isInitialized() override { return initialized != 0; }
  s32 addCommand(hvFileCommand* command, u8 priority) override;
  bool queryActive() override;
  s32 service() override;

  hvProducerConsumerQueue<hvFileCommand*> incoming;
  hvFileVector<hvFileCommand*> active;
  u8 initialized = 0;
  u8 servicing = 0;
};

struct QueueItem {
  hvFileCommand* command;
  u8 priority;
  u32 sequence;
};
// Request order: lower priority (low two bits) first, then the lower sequence as a signed value.
struct QueueItemLess {
  bool operator()(const QueueItem& a, const QueueItem& b) const {
    if ((a.priority & 3) != (b.priority & 3)) return (a.priority & 3) < (b.priority & 3);
    return static_cast<s32>(a.sequence) < static_cast<s32>(b.sequence);
  }
};

// Keeps requests in request order and lets one request per priority be in progress; only the
// most urgent one is serviced.
class hvFileServerQueued : public hvFileServer {
 public:
  struct Queue : hvFileObject {
    s32 counter = 0;
    hvFilePriorityQueue<QueueItem, QueueItemLess> items;
  };
  ~hvFileServerQueued() override { shutdown(); }
  s32 initialize(u16 capacity);
  bool isInitialized() override { return incoming && pending; }
  void shutdown();
  s32 addCommand(hvFileCommand* command, u8 priority) override;
  bool queryActive() override;
  s32 service() override;

  hvFileCommand* slots[3] = {nullptr, nullptr, nullptr};
  Queue* incoming = nullptr;
  Queue* pending = nullptr;
  s32 inFlight = 0;
  u8 servicing = 0;
};

class hvFileServerManagerMultiThreaded {
 public:
  s32 initialize(u16 capacity);
  void addServer(hvFileServer* server);
  void removeServer(hvFileServer* server);
  bool isActive();
  void notifyServerActivityChange(bool active);
  void serviceCommands();
  void serviceThread();
  void service();
  void queueCommandCallback(hvFileCommand* command);

  hvFileVector<hvFileServer*> servers;
  hvFileMutex mutex;
  hvFileCondition activity;
  std::atomic<u32> activitySignals{
      0};  // counts the activity signals; the service thread spins on it
  hvFileEvent exitEvent;
  volatile u8 quit = 0;
  volatile u8 running = 0;
  hvProducerConsumerQueue<hvFileCommand*> completed;
};

// The manager (null before hvFileInit).
hvFileServerManagerMultiThreaded* hvFileGetServerManager();
// The service thread's body.
void _hvFileServiceThread();

// ---- Mount points and devices ----------------------------------------------------------------
constexpr u32 HVF_MAX_MOUNT_NAME = 32;

class hvFileMountPoint : public hvFileQueryable {
 public:
  // Name from the characters [begin, end), cut to 32.
  hvFileMountPoint(const char* begin, const char* end);
  virtual s32 startOpenFileCommand(hvFileCommand*& out, const char* path, u32 flags,
                                   hvFileCallback callback, void* userData) = 0;
  virtual s32 convertToPlatformPath(char* buffer, const char* path, u32 bufferSize,
                                    u32& length) = 0;
  virtual const char* getInternalPath() = 0;
  virtual hvFileServer* getServer() = 0;

  void addBusy(s32 delta);

  char name[36];
  volatile s32 busy = 0;
};

// Search key of the table.
class hvFileDummyMountPoint : public hvFileMountPoint {
 public:
  using hvFileMountPoint::hvFileMountPoint;
  s32 startOpenFileCommand(hvFileCommand*& out, const char*, u32, hvFileCallback, void*) override {
    out = nullptr;
    return HVF_ERR_NOT_SUPPORTED;
  }
  s32 convertToPlatformPath(char*, const char*, u32, u32&) override {
    return HVF_ERR_NOT_SUPPORTED;
  }
  const char* getInternalPath() override { return ""; }
  hvFileServer* getServer() override { return hvFileGetGenericCommandServer(); }
};

// A folder under another mount point.
class hvFileDirectoryMountPoint : public hvFileMountPoint {
 public:
  using hvFileMountPoint::hvFileMountPoint;
  ~hvFileDirectoryMountPoint() override;
  s32 initialize(const char* path);
  s32 startOpenFileCommand(hvFileCommand*& out, const char* path, u32 flags,
                           hvFileCallback callback, void* userData) override;
  s32 convertToPlatformPath(char* buffer, const char* path, u32 bufferSize, u32& length) override;
  const char* getInternalPath() override { return internalPath ? internalPath : ""; }
  hvFileServer* getServer() override { return parent ? parent->getServer() : nullptr; }

  hvFileMountPoint* parent = nullptr;
  char* internalPath = nullptr;

 private:
  // internal path + path in a new buffer (null when the heap is full).
  char* fullPath(const char* path);
};

// The device part of a device mount point: its error callback and error level.
class hvFileDevice {
 public:
  struct Callback {
    hvFileErrorCallback callback;
    void* userData;
    hvFileErrorState state;
    hvFileError error;
    const char* mountName;
    hvFileCommand* command;
  };

  virtual ~hvFileDevice() = default;
  virtual void setErrorCallback(hvFileErrorCallback callback, void* userData) = 0;
  virtual void reportError(hvFileError error, hvFileCommand* command) = 0;
  virtual void revokeError(hvFileCommand* command) = 0;

  static bool initializeCallbacks(u16 capacity);
  static void queueErrorCallback(const Callback& record);
  static void serviceCallbacks();
  // The queued reports (built on first use, never destroyed: threads may use it at exit).
  static hvProducerConsumerQueue<Callback>& sQueue();
};

class hvFileDevicePlugin : public hvFileDevice {
 public:
  explicit hvFileDevicePlugin(const char* name) : deviceName_(name) {}
  void setErrorCallback(hvFileErrorCallback callback, void* userData) override;
  void reportError(hvFileError error, hvFileCommand* command) override;
  void revokeError(hvFileCommand* command) override;

 private:
  const char* deviceName_;
  hvFileErrorCallback callback_ = nullptr;
  void* userData_ = nullptr;
  volatile s32 errorLevel_ = -1;
};

class hvFileMountTable : public hvFileObject {
 public:
  static hvFileMountTable* get();
  s32 getMountPointFromPath(hvFileMountPoint*& out, const char*& rest, const char* path);
  s32 getMountPointFromName(hvFileMountPoint*& out, const char* name);
  s32 getMountPointFromName(hvFileMountPoint*& out, const char* begin, const char* end);
  s32 addMountPoint(hvFileMountPoint* mp);
  s32 removeMountPoint(hvFileMountPoint* mp);

  hvFileVector<hvFileMountPoint*> mountPoints;
  hvFileMutex mutex;

 private:
  u32 lowerBound(const char* name);
};

s32 _hvFileMountInit();

// ---- Platform (the console driver) ----------------------------------------------------------
s32 _hvFilePlatformInit(const _hvFileInitParam* param);
void _hvFilePlatformTick();
// Main thread: makes the drive error reports that the service thread left for it. The manager
// calls it before each completion it delivers, so a read's reports always come before its end.
void _hvFilePlatformMakeDeferredReports();
bool _hvFilePlatformIsInServiceThread();
// Delivers completions; the waits call it.
void _hvFileTickEx(bool wait);

// Maps a drive or command-block state to the library's error code.
hvFileError hvFileGCMapDriveState(s32 state);
