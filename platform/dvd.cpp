// dvd.cpp -- the disc drive over a host directory: entry numbers, open files, a drive thread
// that serves prioritised reads and calls back at interrupt level, simulated drive states; and
// the confined host write directory.

#include "platform/dvd.h"

#include "platform/host.h"
#include "platform/os.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr u32 kFileAlign = 32u << 10;     // files start on 32 KB bounds of the simulated disc
constexpr u32 kFirstFileAddr = 1u << 20;  // the first file lies after the disc's system area

struct Entry {
  std::string rel;  // path below the root, as found on the host ("dir/name")
  u32 startAddr;
};

// Drive state; allocated once and never destroyed, so the drive thread can outlive main's
// static destructors.
struct Drive {
  std::mutex m;
  std::condition_variable cv;
  std::string root;
  bool rootChosen = false;
  std::vector<Entry> entries;
  u32 nextAddr = kFirstFileAddr;
  std::vector<DVDCommandBlock*> queue;  // queued requests, served by (prio, order)
  std::atomic<u32> queued{0};           // queue.size(), readable without the lock
  DVDCommandBlock* current = nullptr;   // request being read
  DVDCommandBlock* calling = nullptr;   // request whose callback is running
  u64 order = 0;
  std::atomic<s32> state{DVD_STATE_END};  // injected error state (read without the lock)
  u32 refuse = 0;
  bool hold = false;
  u64 readsDone = 0;
  u64 bytesRead = 0;      // of the requests read, failed ones included
  f64 readSeconds = 0.0;  // wall time from taking a request to the end of its read
  u64 heldChecks = 0;     // times the drive found requests queued but held back (state, hold)
};

Drive* g_drive = nullptr;
std::atomic<bool (*)()> g_reader_busy{nullptr};
std::once_flag g_once;

// Tells the processor that the thread is spinning.
void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

bool holds_requests(s32 state) {
  return state != DVD_STATE_END && state != DVD_STATE_RETRY && state != DVD_STATE_FATAL_ERROR;
}

DVDFileInfo* file_of(DVDCommandBlock* b) {
  static_assert(offsetof(DVDFileInfo, cb) == 0);
  return reinterpret_cast<DVDFileInfo*>(b);
}

void call_back(DVDCommandBlock* b, s32 state, s32 result) {
  BOOL level = OSDisableInterrupts();
  b->state = state;
  if (b->callback) b->callback(result, file_of(b));
  OSRestoreInterrupts(level);
}

// Reads [offset, offset + length) of fd into dst; bytes past the end of the file are zeros.
bool read_range(int fd, u8* dst, u32 length, u32 offset) {
  u32 done = 0;
  while (done < length) {
    ssize_t n = pread(fd, dst + done, length - done, static_cast<off_t>(offset) + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    done += static_cast<u32>(n);
  }
  std::memset(dst + done, 0, length - done);
  return true;
}

void drive_thread(Drive* d) {
  std::unique_lock<std::mutex> lock(d->m);
  for (;;) {
    auto ready = [d] { return !d->queue.empty() && !d->hold && !holds_requests(d->state); };
    if (!ready()) {
      // A stream's next request usually follows within microseconds: look for it briefly
      // before sleeping, which saves a wake-up per request. The first microseconds keep the
      // processor (a yield can hand it to another process for a whole time slice).
      lock.unlock();
      const auto start = std::chrono::steady_clock::now();
      const auto keep = start + std::chrono::microseconds(15);
      const auto until = start + std::chrono::microseconds(50);
      while (d->queued.load(std::memory_order_acquire) == 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) break;
        if (now < keep)
          cpu_relax();
        else
          std::this_thread::yield();
      }
      lock.lock();
    }
    while (!ready()) {
      if (!d->queue.empty()) d->heldChecks++;  // a request is queued but held back
      d->cv.wait(lock);
    }
    auto best = std::min_element(
        d->queue.begin(), d->queue.end(), [](const DVDCommandBlock* a, const DVDCommandBlock* b) {
          return a->prio != b->prio ? a->prio < b->prio : a->order < b->order;
        });
    DVDCommandBlock* b = *best;
    d->queue.erase(best);
    d->queued.store(static_cast<u32>(d->queue.size()), std::memory_order_release);
    d->current = b;
    b->state = DVD_STATE_BUSY;
    const s32 failState = d->state;
    const u32 length = b->length;
    lock.unlock();
    const auto taken = std::chrono::steady_clock::now();

    s32 state = DVD_STATE_END;
    s32 result = static_cast<s32>(b->length);
    if (failState != DVD_STATE_END) {
      state = failState;
      result = DVD_RESULT_FATAL_ERROR;
    } else if (!read_range(file_of(b)->fd, static_cast<u8*>(b->addr), b->length, b->offset)) {
      state = DVD_STATE_RETRY;  // the host could not read the file: an unreadable disc
      result = DVD_RESULT_FATAL_ERROR;
    } else {
      b->transferred = b->length;
    }
    lock.lock();
    d->current = nullptr;  // the block may take its next request from inside the callback on
    d->calling = b;
    // Counted before the callback, which may let its reader go on.
    d->readsDone++;
    d->bytesRead += length;
    d->readSeconds += std::chrono::duration<f64>(std::chrono::steady_clock::now() - taken).count();
    lock.unlock();
    call_back(b, state, result);

    lock.lock();
    d->calling = nullptr;
    d->cv.notify_all();
  }
}

void start_drive() {
  g_drive = new Drive;
  std::thread(drive_thread, g_drive).detach();
}

Drive* drive() {
  std::call_once(g_once, start_drive);
  return g_drive;
}

std::string root_of(Drive* d) {
  if (d->rootChosen) return d->root;
  const char* dir = host_options().disc_dir;
  return dir ? dir : ".";
}

bool is_regular(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Finds the host name of one path part inside dir: exact, else the first match without regard
// to case.
bool find_part(const std::string& dir, const std::string& part, std::string* out) {
  if (exists(dir + "/" + part)) {
    *out = part;
    return true;
  }
  DIR* dp = opendir(dir.c_str());
  if (!dp) return false;
  bool found = false;
  while (dirent* e = readdir(dp)) {
    if (strcasecmp(e->d_name, part.c_str()) == 0) {
      *out = e->d_name;
      found = true;
      break;
    }
  }
  closedir(dp);
  return found;
}

// Splits a '/' separated path into its parts, dropping empty and "." parts; false when a part
// is "..".
bool split_confined(const char* path, std::vector<std::string>* parts) {
  std::string cur;
  for (const char* p = path;; p++) {
    if (*p == '/' || *p == '\0') {
      if (cur == "..") return false;
      if (!cur.empty() && cur != ".") parts->push_back(cur);
      cur.clear();
      if (*p == '\0') break;
    } else {
      cur += *p;
    }
  }
  return true;
}

std::mutex g_write_m;
std::string g_write_dir;
bool g_write_dir_chosen = false;

}  // namespace

void DVDInit() { drive(); }

s32 DVDConvertPathToEntrynum(const char* path) {
  if (!path) return -1;
  std::vector<std::string> parts;
  if (!split_confined(path, &parts) || parts.empty()) return -1;
  Drive* d = drive();
  std::lock_guard<std::mutex> lock(d->m);
  const std::string root = root_of(d);
  std::string rel;
  for (const std::string& part : parts) {
    std::string found;
    if (!find_part(rel.empty() ? root : root + "/" + rel, part, &found)) return -1;
    rel += rel.empty() ? found : "/" + found;
  }
  if (!is_regular(root + "/" + rel)) return -1;
  for (std::size_t i = 0; i < d->entries.size(); i++)
    if (d->entries[i].rel == rel) return static_cast<s32>(i);
  struct stat st;
  if (stat((root + "/" + rel).c_str(), &st) != 0 || st.st_size > 0x7FFFFFFF) return -1;
  const u64 end = static_cast<u64>(d->nextAddr) + static_cast<u64>(st.st_size);
  if (end > 0xFFFFFFFFull - kFileAlign) return -1;  // the simulated disc is full
  d->entries.push_back({rel, d->nextAddr});
  d->nextAddr = static_cast<u32>((end + kFileAlign - 1) & ~static_cast<u64>(kFileAlign - 1));
  return static_cast<s32>(d->entries.size() - 1);
}

BOOL DVDFastOpen(s32 entrynum, DVDFileInfo* fi) {
  if (!fi) return FALSE;
  Drive* d = drive();
  std::string path;
  u32 startAddr;
  {
    std::lock_guard<std::mutex> lock(d->m);
    if (entrynum < 0 || static_cast<std::size_t>(entrynum) >= d->entries.size()) return FALSE;
    path = root_of(d) + "/" + d->entries[entrynum].rel;
    startAddr = d->entries[entrynum].startAddr;
  }
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FALSE;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 0x7FFFFFFF) {
    close(fd);
    return FALSE;
  }
  std::memset(&fi->cb, 0, sizeof fi->cb);
  fi->cb.state = DVD_STATE_END;
  fi->startAddr = startAddr;
  fi->length = static_cast<u32>(st.st_size);
  fi->callback = nullptr;
  fi->entry = entrynum;
  fi->fd = fd;
  return TRUE;
}

BOOL DVDOpen(const char* path, DVDFileInfo* fi) {
  s32 entry = DVDConvertPathToEntrynum(path);
  return entry >= 0 && DVDFastOpen(entry, fi);
}

BOOL DVDClose(DVDFileInfo* fi) {
  if (!fi || fi->fd < 0) return FALSE;
  DVDCancel(&fi->cb);
  close(fi->fd);
  fi->fd = -1;
  fi->entry = -1;
  return TRUE;
}

BOOL DVDReadAsyncPrio(DVDFileInfo* fi, void* addr, s32 length, s32 offset, DVDCallback callback,
                      s32 prio) {
  if (!fi || fi->fd < 0 || !addr || (reinterpret_cast<std::uintptr_t>(addr) & 31) != 0 ||
      length <= 0 || (length & 31) != 0 || offset < 0 || (offset & 3) != 0 ||
      static_cast<u32>(offset) > fi->length || prio < 0 || prio > 3)
    return FALSE;
  Drive* d = drive();
  std::lock_guard<std::mutex> lock(d->m);
  if (d->refuse > 0) {
    d->refuse--;
    return FALSE;
  }
  DVDCommandBlock* b = &fi->cb;
  if (d->current == b || std::find(d->queue.begin(), d->queue.end(), b) != d->queue.end())
    return FALSE;
  b->addr = addr;
  b->length = static_cast<u32>(length);
  b->offset = static_cast<u32>(offset);
  b->prio = prio;
  b->order = d->order++;
  b->transferred = 0;
  b->callback = callback;
  fi->callback = callback;
  b->state = DVD_STATE_WAITING;
  d->queue.push_back(b);
  d->queued.store(static_cast<u32>(d->queue.size()), std::memory_order_release);
  d->cv.notify_all();
  return TRUE;
}

s32 DVDGetCommandBlockStatus(const DVDCommandBlock* block) {
  // Polled every frame for each request in flight: no lock, so the poll never delays the drive.
  Drive* d = drive();
  const s32 s = block->state;
  const s32 drive_state = d->state.load(std::memory_order_acquire);
  if ((s == DVD_STATE_WAITING || s == DVD_STATE_BUSY) && drive_state != DVD_STATE_END)
    return drive_state;
  return s;
}

void dvd_host_set_reader_busy(bool (*busy)()) { g_reader_busy.store(busy); }

void dvd_host_wait_idle(f64 max_seconds) {
  Drive* d = drive();
  const auto start = std::chrono::steady_clock::now();
  const auto until = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<f64>(max_seconds));
  std::unique_lock<std::mutex> lock(d->m);
  for (;;) {
    if (d->hold || d->state.load(std::memory_order_acquire) != DVD_STATE_END) return;
    // The reader first: once it has nothing in flight, nothing new reaches the drive but from
    // this thread, so an idle drive after it means all is done.
    bool (*busy)() = g_reader_busy.load();
    lock.unlock();
    const bool reader_busy = busy && busy();
    lock.lock();
    if (!reader_busy && d->queue.empty() && !d->current && !d->calling) return;
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) {
      static std::atomic<bool> reported{false};
      if (!reported.exchange(true))
        OSReport(
            "DVD: a frame waited %.2f s for the reads in flight and went on without them; "
            "this run may not repeat\n",
            max_seconds);
      return;
    }
    // The reader's threads signal nothing here: look again shortly.
    d->cv.wait_until(lock, std::min(until, now + std::chrono::microseconds(100)));
  }
}

s32 DVDGetDriveStatus() {
  Drive* d = drive();
  std::lock_guard<std::mutex> lock(d->m);
  const s32 drive_state = d->state.load(std::memory_order_acquire);
  if (drive_state != DVD_STATE_END) return drive_state;
  return d->current || !d->queue.empty() ? DVD_STATE_BUSY : DVD_STATE_END;
}

BOOL DVDCancel(DVDCommandBlock* block) {
  Drive* d = drive();
  std::unique_lock<std::mutex> lock(d->m);
  auto it = std::find(d->queue.begin(), d->queue.end(), block);
  if (it != d->queue.end()) {
    d->queue.erase(it);
    d->queued.store(static_cast<u32>(d->queue.size()), std::memory_order_release);
    lock.unlock();
    call_back(block, DVD_STATE_CANCELED, DVD_RESULT_CANCELED);
    return TRUE;
  }
  d->cv.wait(lock, [d, block] { return d->current != block && d->calling != block; });
  return TRUE;
}

BOOL DVDCheckDisk() {
  const s32 s = DVDGetDriveStatus();
  return s != DVD_STATE_COVER_OPEN && s != DVD_STATE_NO_DISK && s != DVD_STATE_WRONG_DISK &&
         s != DVD_STATE_FATAL_ERROR;
}

void dvd_host_set_root(const char* dir) {
  Drive* d = drive();
  std::lock_guard<std::mutex> lock(d->m);
  d->rootChosen = dir != nullptr;
  d->root = dir ? dir : "";
  d->entries.clear();
  d->nextAddr = kFirstFileAddr;
}

void dvd_host_inject_state(s32 state) {
  Drive* d = drive();
  std::lock_guard<std::mutex> lock(d->m);
  d->state = state;
  d->cv.notify_all();
}

void dvd_host_refuse_reads(u32 count) {
  Drive* d = drive();
  std::lock_guard<std::mutex> lock(d->m);
  d->refuse = count;
}

void dvd_host_hold(bool hold) {
  Drive* d = drive();
  std::lock_guard<std::mutex> lock(d->m);
  d->hold = hold;
  d->cv.notify_all();
}

u64 dvd_host_reads_done() {
  Drive* d = drive();
  std::lock_guard<std::mutex> lock(d->m);
  return d->readsDone;
}

DVDHostReadStats dvd_host_read_stats() {
  Drive* d = drive();
  std::lock_guard<std::mutex> lock(d->m);
  return {d->readsDone, d->bytesRead, d->readSeconds};
}

u64 dvd_host_held_checks() {
  Drive* d = drive();
  std::lock_guard<std::mutex> lock(d->m);
  return d->heldChecks;
}

void host_write_set_dir(const char* dir) {
  std::lock_guard<std::mutex> lock(g_write_m);
  g_write_dir_chosen = dir != nullptr;
  g_write_dir = dir ? dir : "";
}

const char* host_write_dir() {
  std::lock_guard<std::mutex> lock(g_write_m);
  if (!g_write_dir_chosen) {
    const char* save = host_options().save_dir;
    g_write_dir = std::string(save ? save : ".") + "/hostwrite";
  }
  return g_write_dir.c_str();
}

std::FILE* host_write_open(const char* path, const char* mode, bool* refused) {
  *refused = false;
  if (!path || !mode) {
    *refused = true;
    return nullptr;
  }
  // One leading '/' names the directory's root; a second one would make the path absolute.
  const char* rel = path[0] == '/' ? path + 1 : path;
  std::vector<std::string> parts;
  if (rel[0] == '/' || !split_confined(rel, &parts) || parts.empty()) {
    *refused = true;
    return nullptr;
  }
  std::string full = host_write_dir();
  // Make the output directory itself (and its parents) when it is missing.
  for (std::size_t i = 1; i <= full.size(); i++)
    if (i == full.size() || full[i] == '/') mkdir(full.substr(0, i).c_str(), 0777);
  for (const std::string& part : parts) full += "/" + part;
  return std::fopen(full.c_str(), mode);
}
