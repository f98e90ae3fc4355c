// card_image.cpp -- the card image's bytes (parse, checks, serialisation) and the host files that
// hold them: reading, the lock, the atomic commit and the clean-up of dead commits' temporaries.

#include "platform/card/card_local.h"

#include "platform/crc32.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace card {

namespace {

// The image stores its numbers big-endian. These helpers work byte by byte, so neither the host's
// byte order nor the alignment of the pointer matters: bytes 12 34 (hex) read as 0x1234.
u16 be16(const u8* p) { return u16(p[0] << 8 | p[1]); }
// The first byte is widened to u32 before its shift, because a byte of 0x80 or more shifted by 24
// would not fit a signed int.
u32 be32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]; }
u64 be64(const u8* p) { return u64(be32(p)) << 32 | be32(p + 4); }
void put16(u8* p, u16 v) {
  p[0] = u8(v >> 8);
  p[1] = u8(v);
}
void put32(u8* p, u32 v) {
  put16(p, u16(v >> 16));
  put16(p + 2, u16(v));
}
void put64(u8* p, u64 v) {
  put32(p, u32(v >> 32));
  put32(p + 4, u32(v));
}

bool all_zero(const u8* p, std::size_t n) {
  for (std::size_t i = 0; i < n; i++)
    if (p[i]) return false;
  return true;
}

// The result is false in every case, so that a check can store its reason and leave in one return
// statement.
bool fail(std::string* why, std::string text) {
  *why = std::move(text);
  return false;
}

// A name is 1 to 32 bytes, zero-padded; nothing follows its first zero.
bool valid_name(const u8* p) {
  u32 n = 0;
  while (n < CARD_FILENAME_MAX && p[n]) n++;
  // A name of 32 non-zero bytes leaves nothing to check after it and passes; "AB", a zero and then
  // "C" fails, because a byte follows the first zero.
  return n > 0 && all_zero(p + n, CARD_FILENAME_MAX - n);
}

// The length is bounded because a 32-byte name has no terminator.
std::string name_of(const File& f) { return std::string(f.name, strnlen(f.name, sizeof f.name)); }

}  // namespace

// Only the geometry is checked; encoding, serial and flags pass as they are. parse relies on this
// before it divides by the sector size, which is then known not to be zero.
bool valid_properties(const CardProperties& p, std::string* why) {
  if (p.sector_size != 8192 && p.sector_size != 16384 && p.sector_size != kMaxSectorSize)
    return fail(why, "sector size " + std::to_string(p.sector_size) +
                         " (a card has sectors of 8192, 16384 or 32768 bytes)");
  if (p.capacity < 1 || p.capacity > kMaxCapacity)
    return fail(why, "capacity " + std::to_string(p.capacity) + " blocks (1 to 4096)");
  if (p.entries < 1 || p.entries > CARD_MAX_FILES)
    return fail(why, "directory of " + std::to_string(p.entries) + " entries (1 to 127)");
  return true;
}

// Fills *out from size bytes at b. The image starts out marked damaged and loses the mark only at
// the very end, so every early return leaves a damaged image without files, holding either the
// header's geometry or the default one.
bool parse(const u8* b, std::size_t size, Image* out, std::string* why) {
  *out = Image{};
  out->damaged = true;
  if (size < sizeof kMagic) return fail(why, "truncated: " + std::to_string(size) + " bytes");
  if (std::memcmp(b, kMagic, sizeof kMagic) != 0) return fail(why, "no card image signature");
  if (size < kHeaderSize) return fail(why, "truncated: " + std::to_string(size) + " bytes");
  if (be16(b + kOffVersion) != kVersion)
    return fail(why, "version " + std::to_string(be16(b + kOffVersion)) + " (this one reads 1)");
  // The geometry stands for a damaged card too when it is plausible, so that formatting keeps it.
  CardProperties geometry;
  geometry.sector_size = be32(b + kOffSectorSize);
  geometry.capacity = be16(b + kOffCapacity);
  geometry.entries = be16(b + kOffEntries);
  std::string ignored;
  // The geometry is judged as a whole: if one of the three values is out of range, none is taken
  // and the defaults stay. The reason is dropped here, since a checksum mismatch is reported in
  // preference to it.
  if (valid_properties(geometry, &ignored)) {
    out->props.sector_size = geometry.sector_size;
    out->props.capacity = geometry.capacity;
    out->props.entries = geometry.entries;
  }
  // The length is compared before the checksum, so a cut or extended file is reported with both
  // sizes and not as a mere mismatch.
  const u32 length = be32(b + kOffLength);
  if (length != size)
    return fail(why, "the header gives " + std::to_string(length) + " bytes, the file has " +
                         std::to_string(size));
  // The trailer holds the checksum of all the bytes before it, header included. The subtraction
  // cannot wrap, since size is at least a whole header by now.
  if (crc32(b, size - kTrailerSize) != be32(b + size - kTrailerSize))
    return fail(why, "checksum mismatch");
  // From here on the bytes are as written: what fails is an image this library never writes.
  if (!valid_properties(geometry, why)) return false;
  const u16 flags = be16(b + kOffFlags);
  if (flags & ~(kFlagFormatted | kFlagNotACard))
    return fail(why, "unknown flags " + std::to_string(flags));
  if (!all_zero(b + kOffHeaderEnd, kHeaderSize - kOffHeaderEnd))
    return fail(why, "reserved header bytes are not zero");
  const u32 count = be16(b + kOffFiles);
  if (count > geometry.entries)
    return fail(why, std::to_string(count) + " files in a directory of " +
                         std::to_string(geometry.entries));
  // data_at follows the start of the next file's data, which lies after the whole directory. It is
  // 64 bits wide so that a large length from an entry cannot wrap the bounds checks below.
  u64 data_at = u64(kHeaderSize) + u64(count) * kEntrySize;
  if (data_at + kTrailerSize > size) return fail(why, "the directory runs past the end");
  std::vector<File> files(count);
  u64 blocks = 0;
  for (u32 i = 0; i < count; i++) {
    const u8* e = b + kHeaderSize + i * kEntrySize;
    File& f = files[i];
    f.entry = be16(e + kOffEntry);
    const u32 file_length = be32(e + kOffFileLength);
    const std::string at = "directory entry " + std::to_string(i) + ": ";
    // Entry numbers must rise strictly, which rules out duplicates with one comparison: 0, 2, 5
    // passes, while 0, 2, 2 fails at the third. Gaps are allowed and stand for free entries.
    if (f.entry >= geometry.entries || (i > 0 && f.entry <= files[i - 1].entry))
      return fail(why, at + "entry number " + std::to_string(f.entry) + " out of order or range");
    if (!valid_name(e + kOffName)) return fail(why, at + "bad name");
    if (file_length == 0 || file_length % geometry.sector_size)
      return fail(why, at + "length " + std::to_string(file_length) + " is no whole sectors");
    if (!all_zero(e + kOffEntryEnd, kEntrySize - kOffEntryEnd))
      return fail(why, at + "reserved bytes are not zero");
    std::memcpy(f.name, e + kOffName, CARD_FILENAME_MAX);
    // Comparing all 32 bytes is enough to find equal names, because valid_name has made sure that
    // the padding is zero.
    for (u32 k = 0; k < i; k++)
      if (std::memcmp(files[k].name, f.name, CARD_FILENAME_MAX) == 0)
        return fail(why, at + "a second file named " + name_of(f));
    f.attr = e[kOffAttr];
    f.status.banner_format = e[kOffBanner];
    f.status.icon_addr = be32(e + kOffIconAddr);
    f.status.icon_format = be16(e + kOffIconFormat);
    f.status.icon_speed = be16(e + kOffIconSpeed);
    f.status.comment_addr = be32(e + kOffCommentAddr);
    // The sum is tested after each file, before its data is copied, so the copies never exceed the
    // card's capacity.
    blocks += file_length / geometry.sector_size;
    if (blocks > geometry.capacity)
      return fail(why, at + "the files need more than the card's " +
                           std::to_string(geometry.capacity) + " blocks");
    if (data_at + file_length + kTrailerSize > size)
      return fail(why, at + "the data runs past the end");
    f.data.assign(b + data_at, b + data_at + file_length);
    data_at += file_length;
  }
  // The data must end exactly where the trailer begins; a gap would be bytes that no entry
  // accounts for.
  if (data_at + kTrailerSize != size) return fail(why, "bytes after the last file's data");
  out->props = geometry;
  // Any encoding is accepted here: a card of another market is a sound image, not a damaged one.
  out->props.encoding = be16(b + kOffEncoding);
  out->props.serial = be64(b + kOffSerial);
  out->props.formatted = flags & kFlagFormatted;
  out->props.not_a_card = flags & kFlagNotACard;
  out->files = std::move(files);
  out->damaged = false;
  return true;
}

// Writes the layout parse reads: header, directory, the files' data in directory order, checksum.
// Nothing is validated, so the caller must keep the files sorted by entry number, with unique
// names and whole sectors, or parse will refuse the result.
std::vector<u8> serialize(const Image& image) {
  std::size_t size = kHeaderSize + image.files.size() * kEntrySize + kTrailerSize;
  for (const File& f : image.files) size += f.data.size();
  // The vector starts zeroed, which gives the reserved bytes of the header and the entries the
  // zeros that parse insists on.
  std::vector<u8> out(size);
  u8* b = out.data();
  const CardProperties& p = image.props;
  std::memcpy(b, kMagic, sizeof kMagic);
  put16(b + kOffVersion, kVersion);
  put16(b + kOffFlags,
        u16((p.formatted ? kFlagFormatted : 0) | (p.not_a_card ? kFlagNotACard : 0)));
  put32(b + kOffSectorSize, p.sector_size);
  put16(b + kOffCapacity, p.capacity);
  put16(b + kOffEntries, p.entries);
  put16(b + kOffEncoding, p.encoding);
  put16(b + kOffFiles, u16(image.files.size()));
  put64(b + kOffSerial, p.serial);
  // The length fits 32 bits: the largest card has 4096 blocks of 32768 bytes, 134217728 in all,
  // plus the header, directory and trailer.
  put32(b + kOffLength, u32(size));
  u8* data = b + kHeaderSize + image.files.size() * kEntrySize;
  for (std::size_t i = 0; i < image.files.size(); i++) {
    const File& f = image.files[i];
    u8* e = b + kHeaderSize + i * kEntrySize;
    std::memcpy(e + kOffName, f.name, CARD_FILENAME_MAX);
    put16(e + kOffEntry, f.entry);
    e[kOffAttr] = f.attr;
    e[kOffBanner] = f.status.banner_format;
    put32(e + kOffFileLength, u32(f.data.size()));
    put32(e + kOffIconAddr, f.status.icon_addr);
    put16(e + kOffIconFormat, f.status.icon_format);
    put16(e + kOffIconSpeed, f.status.icon_speed);
    put32(e + kOffCommentAddr, f.status.comment_addr);
    std::memcpy(data, f.data.data(), f.data.size());
    data += f.data.size();
  }
  // After the loop data points just past the last file, which is where the trailer goes. The
  // checksum comes last because it covers everything written above.
  put32(data, crc32(b, size - kTrailerSize));
  return out;
}

u32 blocks_used(const Image& image) {
  u32 blocks = 0;
  // The division is exact for files of whole sectors: 24576 bytes on a card with sectors of 8192
  // count as 3 blocks.
  for (const File& f : image.files) blocks += u32(f.data.size() / image.props.sector_size);
  return blocks;
}

u64 new_serial() {
  u64 serial = 0;
  // Zero means "draw one" in CardProperties, so it is drawn again. When the system gives no full
  // random number, the clock's count, spread over 64 bits by the multiplier, takes its place.
  while (serial == 0)
    if (getrandom(&serial, sizeof serial, 0) != ssize_t(sizeof serial))
      serial =
          u64(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15ull;
  return serial;
}

// ---- Host files -------------------------------------------------------------------------------

namespace {

CardCommitHook g_hook = nullptr;
void* g_hook_user = nullptr;

// Identifies one state of one file: device and inode tell a replaced file, size and times one
// changed in place. Times become single nanosecond counts, so 2 s and 5 ns give 2000000005.
FileKey key_of(const struct stat& st) {
  FileKey k;
  k.dev = st.st_dev;
  k.ino = st.st_ino;
  k.size = st.st_size;
  k.mtime_ns = s64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  k.ctime_ns = s64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return k;
}

std::string errno_text(const char* what, int e) { return std::string(what) + ": " + strerror(e); }

// Reads n bytes at offset; false with errno set (EIO for a file that ends early).
bool read_all(int fd, u8* p, std::size_t n, off_t offset) {
  // pread may return fewer bytes than asked, so the loop goes on from where it stopped. The
  // descriptor's own position is not moved.
  while (n) {
    const ssize_t r = pread(fd, p, n, offset);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      // An early end is no error to pread and leaves errno alone; callers build their message from
      // errno, so it is set here.
      if (r == 0) errno = EIO;
      return false;
    }
    p += r;
    n -= std::size_t(r);
    offset += r;
  }
  return true;
}

// Writes at the descriptor's position, so that two calls in a row continue each other, as the two
// halves in commit do.
bool write_all(int fd, const u8* p, std::size_t n) {
  while (n) {
    const ssize_t r = write(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    p += r;
    n -= std::size_t(r);
  }
  return true;
}

// The hook's say at a step: 0 to go on, else the errno the step fails with.
int hook_at(CardCommitStep step, const std::string& path) {
  return g_hook ? g_hook(step, path.c_str(), g_hook_user) : 0;
}

// A bare file name gives ".", "/a.card" gives "/", and "saves/a.card" gives "saves".
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr char kTempInfix[] = ".new-";
constexpr std::size_t kTempRandom = 6;  // the X's of mkstemp

}  // namespace

void set_commit_hook(CardCommitHook hook, void* user) {
  g_hook = hook;
  g_hook_user = user;
}

// On READY the caller owns *fd, and the lock lasts until that descriptor is closed. *why is set
// only for IOERROR; NOCARD and BUSY speak for themselves.
s32 lock_image(const std::string& path, int* fd, std::string* why) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockWaitMs);
  for (;;) {
    const int f = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (f < 0) {
      if (errno == ENOENT) return CARD_RESULT_NOCARD;
      *why = errno_text("open", errno);
      return CARD_RESULT_IOERROR;
    }
    // The attempt does not block, so that the deadline below can end the wait.
    if (flock(f, LOCK_EX | LOCK_NB) == 0) {
      // A commit may have put a new file in place between the open and the lock: the lock must
      // be on the file the path names now.
      struct stat held, named;
      if (fstat(f, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
          held.st_ino == named.st_ino) {
        *fd = f;
        return CARD_RESULT_READY;
      }
      // The lock is on a file that has been replaced or removed. Opening the path again finds the
      // new image, or answers NOCARD if there is none.
      close(f);
      continue;
    }
    const int e = errno;
    close(f);
    if (e != EWOULDBLOCK) {
      *why = errno_text("lock", e);
      return CARD_RESULT_IOERROR;
    }
    if (std::chrono::steady_clock::now() >= deadline) return CARD_RESULT_BUSY;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool fd_key(int fd, FileKey* key) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  *key = key_of(st);
  return true;
}

s32 path_key(const std::string& path, FileKey* key, std::string* why) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return CARD_RESULT_NOCARD;
    *why = errno_text("stat", errno);
    return CARD_RESULT_IOERROR;
  }
  *key = key_of(st);
  return CARD_RESULT_READY;
}

// READY means that the bytes could be read, not that the card is sound: damage shows in
// image->damaged, with the reason in *why, which is empty for a sound image.
s32 read_image(int fd, Image* image, std::string* why) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *why = errno_text("stat", errno);
    return CARD_RESULT_IOERROR;
  }
  if (!S_ISREG(st.st_mode)) {
    *why = "not a regular file";
    return CARD_RESULT_IOERROR;
  }
  // A file larger than any card is damaged; its header may still give the geometry.
  const bool oversized = u64(st.st_size) > kMaxImageSize;
  std::vector<u8> bytes(oversized ? kHeaderSize : std::size_t(st.st_size));
  if (!read_all(fd, bytes.data(), bytes.size(), 0)) {
    *why = errno_text("read", errno);
    return CARD_RESULT_IOERROR;
  }
  why->clear();
  parse(bytes.data(), bytes.size(), image, why);
  // Only the header was read, so whatever parse made of it is discarded except the geometry, and
  // the reason is replaced by the real one.
  if (oversized) {
    const CardProperties geometry = image->props;
    *image = Image{};
    image->props.sector_size = geometry.sector_size;
    image->props.capacity = geometry.capacity;
    image->props.entries = geometry.entries;
    image->damaged = true;
    *why = std::to_string(st.st_size) + " bytes, more than any card holds";
  }
  return CARD_RESULT_READY;
}

s32 read_image_at(const std::string& path, Image* image, FileKey* key, std::string* why) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return CARD_RESULT_NOCARD;
    *why = errno_text("open", errno);
    return CARD_RESULT_IOERROR;
  }
  s32 r = read_image(fd, image, why);
  // The key is taken from the open descriptor, so it belongs to the file just read even if a
  // commit has since put another at the path.
  if (r == CARD_RESULT_READY && !fd_key(fd, key)) {
    *why = errno_text("stat", errno);
    r = CARD_RESULT_IOERROR;
  }
  close(fd);
  return r;
}

// Replaces the image at path with bytes. False before the rename leaves the old image, *lock_fd
// and *key untouched. False after it means that the new image is in place and *lock_fd already
// holds it, so the caller must go on with the updated descriptor in either case.
bool commit(const std::string& path, const std::vector<u8>& bytes, int* lock_fd, FileKey* key,
            std::string* why) {
  std::string temp;
  int fd = -1;
  // The temporary is locked from the start, so that the clean-up of another program leaves it
  // alone, and the lock passes with it onto the image at the rename.
  for (int attempt = 0; fd < 0; attempt++) {
    // The temporary sits beside the image, because a rename cannot cross file systems. The name is
    // built anew on each attempt, since mkostemp overwrites the X's.
    temp = path + kTempInfix + std::string(kTempRandom, 'X');
    fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return fail(why, errno_text("create a temporary", errno));
    // A clean-up may strike between creation and lock. If it still holds the file, flock fails; if
    // it has finished, the name is gone or belongs to another file. Either way this temporary is
    // given up.
    struct stat held, named;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 &&
        stat(temp.c_str(), &named) == 0 && held.st_ino == named.st_ino)
      break;
    close(fd);  // removed by a clean-up before the lock: make another
    fd = -1;
    if (attempt == 3) return fail(why, "the temporaries keep disappearing");
  }
  int e = 0;
  std::string what;
  const std::size_t half = bytes.size() / 2;
  // In this chain e gets the hook's answer first and, if that is 0, the errno of the real call.
  // The first failure ends the chain, so no later step runs and what names the step that failed.
  if ((e = hook_at(CardCommitStep::BeforeWrite, path)) ||
      (!write_all(fd, bytes.data(), half) && (e = errno))) {
    what = "write";
  } else if ((e = hook_at(CardCommitStep::MidWrite, path)) ||
             (!write_all(fd, bytes.data() + half, bytes.size() - half) && (e = errno))) {
    what = "write";
  } else if ((e = hook_at(CardCommitStep::BeforeSync, path)) || (fsync(fd) != 0 && (e = errno))) {
    what = "flush";
  } else if ((e = hook_at(CardCommitStep::BeforeRename, path)) ||
             (rename(temp.c_str(), path.c_str()) != 0 && (e = errno))) {
    what = "rename";
  }
  if (e) {
    unlink(temp.c_str());
    close(fd);
    return fail(why, errno_text(what.c_str(), e));
  }
  // In place: from here the new image is the one to hold, whatever the directory does.
  if (*lock_fd >= 0) close(*lock_fd);
  *lock_fd = fd;
  struct stat st;
  *key = fstat(fd, &st) == 0 ? key_of(st) : FileKey{};
  // Flushing the file does not cover its name. The rename itself is certain to survive a power
  // loss only once the directory is flushed as well.
  const std::string dir = directory_of(path);
  int dir_fd = -1;
  if ((e = hook_at(CardCommitStep::AfterRename, path)) ||
      ((dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0 && (e = errno))) {
    what = "open the directory";
  } else if ((e = hook_at(CardCommitStep::BeforeDirSync, path)) ||
             (fsync(dir_fd) != 0 && (e = errno))) {
    what = "flush the directory";
  }
  if (dir_fd >= 0) close(dir_fd);
  if (e) {
    *key = FileKey{};  // the bytes on disk are not the ones the caller keeps
    return fail(why, errno_text(what.c_str(), e));
  }
  return true;
}

// Errors are passed over, since the clean-up is optional: a temporary that cannot be opened or
// locked simply stays.
void remove_stale_temporaries(const std::string& path) {
  const std::string dir = directory_of(path);
  const std::string prefix = base_of(path) + kTempInfix;
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (const dirent* ent = readdir(d)) {
    const std::string name = ent->d_name;
    // The name must be the image's name, the infix and exactly six more characters: for
    // slot-a.card that is 22 in all. Temporaries of other images in the same directory are not
    // touched.
    if (name.size() != prefix.size() + kTempRandom || name.compare(0, prefix.size(), prefix))
      continue;
    const std::string temp = dir + "/" + name;
    const int fd = open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // A temporary that nobody holds belongs to a commit whose program died.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) unlink(temp.c_str());
    close(fd);
  }
  closedir(d);
}

}  // namespace card
