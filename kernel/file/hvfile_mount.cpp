// hvfile_mount.cpp -- the mount table (sorted, names compared without regard to case),
// directory mount points, device error reports and their callback queue, and the mounting
// interface.

#include "kernel/file/hvfile_local.h"

#include <new>

namespace {

// Resolves paths of the form "/name/rest" by binary search for the name in one sorted table
// guarded by its mutex. A directory mount point holds a prefix built from its parent's; it serves
// a request by joining prefix and path, looking the result up in the table again and forwarding to
// whatever mount point that finds. Device errors take another route: reports are counted per
// device, and the first and last of an overlapping group become records that the main thread
// delivers. _hvFileMountInit must have run before anything can be mounted.
hvFileMountTable* spTable = nullptr;

// The cast fixes the sign of bytes above 127, so they sort before ASCII whether the platform's
// char is signed or not. Only A to Z are folded.
s32 lower_char(char ch) {
  const s32 c = static_cast<signed char>(ch);
  if (c >= 'A' && c <= 'Z') return c + ('a' - 'A');
  return c;
}

// Copies path turning every '\\' into '/'.
void copy_slashed(char* dst, const char* src) {
  for (; *src; src++, dst++) *dst = *src == '\\' ? '/' : *src;
  *dst = '\0';
}

}  // namespace

// Defines the table's sort order, so lookups and insertions must both use it. A name that is a
// prefix of another sorts first: "art" against "ART2" gives -1.
s32 hvFileStringCompareIgnoreCase(const char* a, const char* b) {
  for (; *a && *b; a++, b++) {
    const s32 ca = lower_char(*a), cb = lower_char(*b);
    if (ca != cb) return ca > cb ? 1 : -1;
  }
  if (!*a && !*b) return 0;
  return !*a ? -1 : 1;
}

// ---- Mount points ----------------------------------------------------------------------------

hvFileMountPoint::hvFileMountPoint(const char* begin, const char* end) {
  std::size_t n = static_cast<std::size_t>(end - begin);
  // An overlong name is cut silently, so callers have to check the length first if two long names
  // must not become the same one.
  if (n > HVF_MAX_MOUNT_NAME) n = HVF_MAX_MOUNT_NAME;
  std::memcpy(name, begin, n);
  name[n] = '\0';
}

// Interrupts stay off across the read and the write so that no other thread's change to the count
// is lost between them.
void hvFileMountPoint::addBusy(s32 delta) {
  BOOL level = OSDisableInterrupts();
  busy = busy + delta;
  OSRestoreInterrupts(level);
}

hvFileDirectoryMountPoint::~hvFileDirectoryMountPoint() {
  // parent is still null when initialize failed before finding one; otherwise this gives back the
  // count taken there.
  if (parent) parent->addBusy(-1);
  hvFileMultithreadedMemTraits::deallocate(internalPath);
}

// Builds the prefix from the parent's own internal path, not from the path given. With a parent
// prefix of "/cdrom/" and a rest of "art", the result is "/cdrom/art/": 7 + 3 characters plus 2
// for the added slash and the terminator.
s32 hvFileDirectoryMountPoint::initialize(const char* path) {
  hvFileMountTable* table = hvFileMountTable::get();
  hvFileMountPoint* mp = nullptr;
  const char* rest = nullptr;
  if (!table) return HVF_ERR_NOT_INITIALIZED;
  s32 err = table->getMountPointFromPath(mp, rest, path);
  if (err != 0) return err;
  parent = mp;
  // Counted as soon as parent is set, so the destructor's decrement matches even if the allocation
  // below fails.
  parent->addBusy(1);
  const char* base = parent->getInternalPath();
  const std::size_t nb = std::strlen(base), nr = std::strlen(rest);
  if (!hvFileMemAlloc(internalPath, static_cast<u32>(nb + nr + 2), HVF_ALIGN_OBJECT,
                      "STL allocation"))
    return HVF_ERR_NO_MEMORY;
  copy_slashed(internalPath, base);
  copy_slashed(internalPath + nb, rest);
  const std::size_t n = nb + nr;
  // The prefix must end in a slash because fullPath joins by plain concatenation. Testing n first
  // avoids reading before the buffer.
  if (n == 0 || internalPath[n - 1] != '/') {
    internalPath[n] = '/';
    internalPath[n + 1] = '\0';
  }
  return 0;
}

// The caller owns the returned string and must deallocate it; null means the allocation failed.
char* hvFileDirectoryMountPoint::fullPath(const char* path) {
  const char* base = getInternalPath();
  const std::size_t nb = std::strlen(base), np = std::strlen(path);
  char* full;
  if (!hvFileMemAlloc(full, static_cast<u32>(nb + np + 1), HVF_ALIGN_OBJECT, "STL allocation"))
    return nullptr;
  std::memcpy(full, base, nb);
  std::memcpy(full + nb, path, np + 1);
  return full;
}

s32 hvFileDirectoryMountPoint::startOpenFileCommand(hvFileCommand*& out, const char* path,
                                                    u32 flags, hvFileCallback callback,
                                                    void* userData) {
  out = nullptr;
  char* full = fullPath(path);
  if (!full) return HVF_ERR_NO_MEMORY;
  hvFileMountPoint* mp = nullptr;
  const char* rest = nullptr;
  s32 err = hvFileMountTable::get()->getMountPointFromPath(mp, rest, full);
  if (err == 0) err = mp->startOpenFileCommand(out, rest, flags, callback, userData);
  // rest points into full, so the string can be released only after the forwarded call has
  // returned.
  hvFileMultithreadedMemTraits::deallocate(full);
  return err;
}

s32 hvFileDirectoryMountPoint::convertToPlatformPath(char* buffer, const char* path, u32 bufferSize,
                                                     u32& length) {
  char* full = fullPath(path);
  if (!full) return HVF_ERR_NO_MEMORY;
  hvFileMountPoint* mp = nullptr;
  const char* rest = nullptr;
  s32 err = hvFileMountTable::get()->getMountPointFromPath(mp, rest, full);
  if (err == 0) err = mp->convertToPlatformPath(buffer, rest, bufferSize, length);
  hvFileMultithreadedMemTraits::deallocate(full);
  return err;
}

// ---- Devices ---------------------------------------------------------------------------------

hvProducerConsumerQueue<hvFileDevice::Callback>& hvFileDevice::sQueue() {
  // Built in static storage on first use and never destroyed, so the queue outlives the
  // destructors of other statics at exit.
  alignas(hvProducerConsumerQueue<Callback>) static unsigned char
      storage[sizeof(hvProducerConsumerQueue<Callback>)];
  static auto* q = ::new (storage) hvProducerConsumerQueue<Callback>;
  return *q;
}

bool hvFileDevice::initializeCallbacks(u16 capacity) { return sQueue().resize(capacity); }

void hvFileDevice::queueErrorCallback(const Callback& record) {
  if (_hvFilePlatformIsInServiceThread()) {
    // The main thread takes the records; waiting for room is safe here.
    if (!sQueue().produce(record))
      _hvFileNoOp("hvFile: ERROR - device callback queue not initialised\n");
    return;
  }
  // On the main thread, which is the queue's only consumer, a full queue would never drain:
  // deliver what is queued first (this runs inside hvFileTick, where callbacks belong).
  while (!sQueue().tryProduce(record)) {
    // Without this test a queue of no capacity would loop forever, since draining it never makes
    // room.
    if (sQueue().capacity() == 0) {
      _hvFileNoOp("hvFile: ERROR - device callback queue not initialised\n");
      return;
    }
    serviceCallbacks();
  }
}

// Runs until the queue is empty, so a report queued by one of these callbacks is delivered in the
// same call.
void hvFileDevice::serviceCallbacks() {
  Callback r;
  while (sQueue().consumeNonBlocking(r))
    r.callback(r.state, r.error, r.mountName, r.command, r.userData);
}

// Records already queued carry their own copy of the old callback and user data; only later
// reports use the new pair.
void hvFileDevicePlugin::setErrorCallback(hvFileErrorCallback callback, void* userData) {
  callback_ = callback;
  userData_ = userData;
}

// The level is changed before callback_ is tested, so it stays balanced with no callback
// installed. Two overlapping reports returning 0 and 1, then two revocations returning 0 and -1,
// queue one raised and one cleared record.
void hvFileDevicePlugin::reportError(hvFileError error, hvFileCommand* command) {
  if (_hvFilePlatformInterlockedIncrement(errorLevel_) == 0 && callback_)
    queueErrorCallback({callback_, userData_, HVF_ERROR_RAISED, error, deviceName_, command});
}

void hvFileDevicePlugin::revokeError(hvFileCommand* command) {
  if (_hvFilePlatformInterlockedDecrement(errorLevel_) == -1 && callback_)
    queueErrorCallback({callback_, userData_, HVF_ERROR_CLEARED, 0, deviceName_, command});
}

// ---- Table -----------------------------------------------------------------------------------

hvFileMountTable* hvFileMountTable::get() { return spTable; }

s32 _hvFileMountInit() {
  if (spTable) return 0;
  spTable = new ("hvFile mount point table") hvFileMountTable;
  if (!spTable || !spTable->mountPoints.reserve(10)) {
    delete spTable;
    // Back to null, so get() never returns a half-made table and a later call can try again.
    spTable = nullptr;
    return HVF_ERR_NO_MEMORY;
  }
  return 0;
}

// Returns the first index whose name is not less than key, or size() if there is none; callers
// hold the mutex. For "cdrom" among anims, art, game: mid 1 (art) is less, so lo = 2; mid 2 (game)
// is not, so hi = 2, the place to insert.
u32 hvFileMountTable::lowerBound(const char* key) {
  u32 lo = 0, hi = mountPoints.size();
  while (lo < hi) {
    const u32 mid = (lo + hi) / 2;
    if (hvFileStringCompareIgnoreCase(mountPoints[mid]->name, key) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

s32 hvFileMountTable::getMountPointFromName(hvFileMountPoint*& out, const char* begin,
                                            const char* end) {
  hvFileLock l(mutex);
  out = nullptr;
  // Must come before key is built, whose constructor would cut the name and might then match a
  // shorter one.
  if (static_cast<std::size_t>(end - begin) > HVF_MAX_MOUNT_NAME) return HVF_ERR_NOT_FOUND;
  hvFileDummyMountPoint key(begin, end);
  const u32 i = lowerBound(key.name);
  if (i == mountPoints.size()) {
    out = nullptr;
    return HVF_ERR_NOT_FOUND;
  }
  out = mountPoints[i];
  // On a mismatch out is left at the neighbouring entry, so callers must go by the return code.
  return hvFileStringCompareIgnoreCase(out->name, key.name) == 0 ? 0 : HVF_ERR_NOT_FOUND;
}

s32 hvFileMountTable::getMountPointFromName(hvFileMountPoint*& out, const char* name) {
  return getMountPointFromName(out, name, name + std::strlen(name));
}

// Splits "/game/art/x" into the name "game" and the rest "art/x"; "/game" alone gives an empty
// rest. rest points into path and lives no longer than it. The nested lookup locks the mutex
// again, so it has to be recursive.
s32 hvFileMountTable::getMountPointFromPath(hvFileMountPoint*& out, const char*& rest,
                                            const char* path) {
  hvFileLock l(mutex);
  out = nullptr;
  rest = nullptr;
  if (!path || path[0] != '/') return HVF_ERR_NOT_FOUND;
  const char* begin = path + 1;
  const char* end = begin;
  while (*end && *end != '/') end++;
  if (static_cast<std::size_t>(end - begin) > HVF_MAX_MOUNT_NAME) return HVF_ERR_NOT_FOUND;
  s32 err = getMountPointFromName(out, begin, end);
  if (err != 0) {
    out = nullptr;
    return err;
  }
  rest = *end == '/' ? end + 1 : end;
  return 0;
}

// The table takes ownership only when this returns 0; on an error mp still belongs to the caller.
s32 hvFileMountTable::addMountPoint(hvFileMountPoint* mp) {
  hvFileLock l(mutex);
  const u32 i = lowerBound(mp->name);
  if (i < mountPoints.size() && hvFileStringCompareIgnoreCase(mountPoints[i]->name, mp->name) == 0)
    return HVF_ERR_ALREADY_MOUNTED;
  return mountPoints.insert(i, mp) ? 0 : HVF_ERR_NO_MEMORY;
}

// Finds the entry by name and deletes it, so the caller's mp is dangling after success. The
// destructor also releases the parent's busy count.
s32 hvFileMountTable::removeMountPoint(hvFileMountPoint* mp) {
  hvFileLock l(mutex);
  const u32 i = lowerBound(mp->name);
  if (i == mountPoints.size() || hvFileStringCompareIgnoreCase(mountPoints[i]->name, mp->name) != 0)
    return HVF_ERR_NOT_FOUND;
  hvFileMountPoint* found = mountPoints[i];
  mountPoints.erase(i);
  delete found;
  return 0;
}

// ---- Interface -------------------------------------------------------------------------------

s32 hvFileMountPath(const char* name, const char* path) {
  hvFileMountTable* table = hvFileMountTable::get();
  if (!table) return HVF_ERR_NOT_INITIALIZED;
  if (!name || !path || std::strlen(name) > HVF_MAX_MOUNT_NAME) return HVF_ERR_NOT_FOUND;
  auto* mp =
      new ("Directory mount point") hvFileDirectoryMountPoint(name, name + std::strlen(name));
  if (!mp) return HVF_ERR_NO_MEMORY;
  // Initialized before it is added, so other threads never find a mount point without its prefix.
  // On either error the delete below also undoes the parent's count.
  s32 err = mp->initialize(path);
  if (err == 0) err = table->addMountPoint(mp);
  if (err != 0) delete mp;
  return err;
}

s32 hvFileUnmount(const char* name) {
  hvFileMountTable* table = hvFileMountTable::get();
  hvFileMountPoint* mp = nullptr;
  s32 err = table && name ? table->getMountPointFromName(mp, name) : HVF_ERR_NOT_FOUND;
  if (err != 0) {
    _hvFileNoOp("hvFile - ERROR - could not find mount point %s\n", name ? name : "");
    return err;
  }
  // Children keep a raw pointer to this mount point and use it in their destructors, so they must
  // be unmounted first.
  if (mp->busy > 0) {
    _hvFileNoOp(
        "hvFile: ERROR - can not unmount a busy mount point (something else is mounted to it)\n");
    return HVF_ERR_BUSY;
  }
  err = table->removeMountPoint(mp);
  if (err != 0) {
    _hvFileNoOp("hvFile: ERROR - unable to remove mount point %s - %d\n", name, err);
    return err;
  }
  return 0;
}

s32 hvFileSetErrorCallback(const char* name, hvFileErrorCallback callback, void* userData) {
  hvFileMountTable* table = hvFileMountTable::get();
  hvFileMountPoint* mp = nullptr;
  s32 err = table && name ? table->getMountPointFromName(mp, name) : HVF_ERR_NOT_FOUND;
  if (err != 0) return err;
  // The query gives null for a mount point that is no device, so a callback can't be set through a
  // directory mounted on one.
  hvFileDevice* device = hvFileQuery<hvFileDevice>(mp);
  if (!device) return HVF_ERR_NOT_A_DEVICE;
  device->setErrorCallback(callback, userData);
  return 0;
}
