// card_local.h -- the card image inside the card library: its parsed form, its bytes, and the
// host files behind it (reading, locking, the atomic commit, stale temporaries).
#pragma once

#include "platform/card/card.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace card {

// The image's bytes (all big-endian): a 64-byte header, a 64-byte directory entry per file in
// entry order, each file's data in the same order, and a CRC-32 of everything before it.
constexpr u8 kMagic[8] = {'D', 'F', 'C', 'A', 'R', 'D', 'I', 'M'};
constexpr u16 kVersion = 1;
constexpr u32 kHeaderSize = 64;
constexpr u32 kEntrySize = 64;
constexpr u32 kTrailerSize = 4;
constexpr u16 kFlagFormatted = 1;
constexpr u16 kFlagNotACard = 2;
constexpr u32 kMaxCapacity = 4096;
constexpr u32 kMaxSectorSize = 32768;
// Header fields.
enum : u32 {
  kOffVersion = 8,
  kOffFlags = 10,
  kOffSectorSize = 12,
  kOffCapacity = 16,
  kOffEntries = 18,
  kOffEncoding = 20,
  kOffFiles = 22,
  kOffSerial = 24,
  kOffLength = 32,
  kOffHeaderEnd = 36,  // zero to the header's end
};
// Directory entry fields.
enum : u32 {
  kOffName = 0,
  kOffEntry = 32,
  kOffAttr = 34,
  kOffBanner = 35,
  kOffFileLength = 36,
  kOffIconAddr = 40,
  kOffIconFormat = 44,
  kOffIconSpeed = 46,
  kOffCommentAddr = 48,
  kOffEntryEnd = 52,  // zero to the entry's end
};

// The largest image a card can have: every entry used and every block filled.
constexpr u64 kMaxImageSize = u64(kHeaderSize) + u64(CARD_MAX_FILES) * kEntrySize +
                              u64(kMaxCapacity) * kMaxSectorSize + kTrailerSize;

// What a file's status says of its banner, icon and comments (CARDStat's fields of the same
// names).
struct Status {
  u8 banner_format = 0;
  u32 icon_addr = CARD_STAT_ADDR_NONE;
  u16 icon_format = 0;
  u16 icon_speed = 0;
  u32 comment_addr = CARD_STAT_ADDR_NONE;
  bool operator==(const Status&) const = default;
};

struct File {
  u16 entry = 0;  // directory entry number, below the card's entries
  u8 attr = 0;
  char name[CARD_FILENAME_MAX] = {};
  Status status;
  std::vector<u8> data;  // a whole number of sectors
};

struct Image {
  CardProperties props;     // of a damaged image only the geometry means anything
  std::vector<File> files;  // by entry number
  bool damaged = false;     // the bytes did not check
};

// Whether props describe a card this library can hold; *why names the first fault.
bool valid_properties(const CardProperties& props, std::string* why);
// Parses an image's bytes. A valid image gives true; anything else gives false with *why and
// out->damaged set, the geometry the header's when it is plausible, else the default card's.
bool parse(const u8* bytes, std::size_t size, Image* out, std::string* why);
// The bytes of an image that is not damaged (parse gives it back exactly).
std::vector<u8> serialize(const Image& image);
// Blocks the files use.
u32 blocks_used(const Image& image);
// A new serial number: random, never 0.
u64 new_serial();

// Identity of the file at a path: every commit makes a new file, so an unchanged identity means
// unchanged bytes.
struct FileKey {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  s64 mtime_ns = 0;
  s64 ctime_ns = 0;
  bool operator==(const FileKey&) const = default;
};

// Opens the image at path and takes its lock, waiting up to kLockWaitMs for another program to
// release it: READY with *fd, NOCARD when there is no file, BUSY, or IOERROR with *why.
constexpr int kLockWaitMs = 25;
s32 lock_image(const std::string& path, int* fd, std::string* why);
// The identity of an open file / of the file at path (NOCARD when there is none).
bool fd_key(int fd, FileKey* key);
s32 path_key(const std::string& path, FileKey* key, std::string* why);
// Reads the image of an open file: READY with *image (damaged or not; *why says how it is
// damaged), or IOERROR with *why.
s32 read_image(int fd, Image* image, std::string* why);
// Opens the image at path without a lock and reads it: READY with *image and *key, NOCARD or
// IOERROR as above.
s32 read_image_at(const std::string& path, Image* image, FileKey* key, std::string* why);
// Commits bytes as the image at path: a new temporary beside it, locked, written, flushed, renamed
// over path, the directory flushed. On success *lock_fd (closed first when open) is the new
// image, still locked, and *key its identity. On failure false with *why; the old image stays,
// except after a failed flush of the directory, when the new one may already be in place (and
// *lock_fd is it).
bool commit(const std::string& path, const std::vector<u8>& bytes, int* lock_fd, FileKey* key,
            std::string* why);
// Removes the temporaries of commits beside path whose programs died (those no program holds).
void remove_stale_temporaries(const std::string& path);
// The hook the commit calls at each step (card_host_set_commit_hook).
void set_commit_hook(CardCommitHook hook, void* user);

}  // namespace card
