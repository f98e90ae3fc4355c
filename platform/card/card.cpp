// card.cpp -- the memory-card library over card images: the slots and their mounts, the file
// calls, scripted results for tests, and the images that cardtool makes and inspects.

#include "platform/card/card_local.h"

#include "platform/host.h"
#include "platform/os.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <filesystem>

namespace {

using card::File;
using card::Image;

// The encoding a card must carry for health to answer READY; CARDFormat gives it to the blank card
// it writes.
constexpr u16 kConsoleEncoding = CARD_ENCODE_ANSI;
// Busy answers while another program holds an image, each after a wait of card::kLockWaitMs,
// before a mount gives up with an I/O error: callers that retry busy calls are never held for
// ever.
constexpr u32 kBusyAnswers = 20;
constexpr u32 kCommentsSize = 64;  // two comments of 32 bytes

// Indexed by CardCall, so the order must follow that enum. The assertion below catches a wrong
// number of names, not a wrong order.
const char* const kCallNames[] = {
    "CARDProbeEx",       "CARDMount",     "CARDCheck",     "CARDUnmount",
    "CARDFreeBlocks",    "CARDOpen",      "CARDClose",     "CARDCreate",
    "CARDSetAttributes", "CARDRead",      "CARDWrite",     "CARDDelete",
    "CARDFormat",        "CARDGetStatus", "CARDSetStatus", "CARDGetSerialNo"};
static_assert(std::size(kCallNames) == std::size_t(CardCall::Count));

// An answer to be given the next times calls in place of doing the work.
struct Script {
  s32 result;
  u32 times;
};

// path says which file is in the slot, mounted and fd that the game holds it. The image may
// outlive a mount; key then tells whether it still matches the file.
struct Slot {
  std::string path;   // the image; "" when the slot is empty
  Image image;        // the mounted card, or the last one read from path
  card::FileKey key;  // the identity of the file image was read from (size -1: none)
  int fd = -1;        // the mounted image, locked
  bool mounted = false;
  // Copied into each CARDFileInfo by CARDOpen and CARDCreate; a record with another number belongs
  // to an earlier mount and is refused.
  u32 mount_id = 0;
  CARDCallback detach = nullptr;
  // BUSY answers given in a row by CARDMount; any other outcome of taking the lock sets it back to
  // 0.
  u32 busy_answers = 0;
  std::string read_error;  // the last failure to read the image reported (not again and again)
  std::deque<Script> scripts[std::size_t(CardCall::Count)];
};

Slot g_slots[CARD_NUM_SLOTS];
bool g_initialised = false;
// Shared by the slots and left running by card_host_init, so records from before a reset or from
// another slot's mount do not match a new one.
u32 g_mounts = 0;

// The calls made and the wall time spent in them, by call, for the speed reports (the card's
// thread and the game's may both call).
std::atomic<u64> g_call_counts[std::size_t(CardCall::Count)];
std::atomic<u64> g_call_nanoseconds[std::size_t(CardCall::Count)];

// Adds the time from its making to its end to the call's total.
struct call_timer {
  // Each timed call makes one as its first local, so the destructor also counts early returns and
  // scripted answers.
  CardCall call;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  ~call_timer() {
    const auto spent = std::chrono::steady_clock::now() - start;
    g_call_counts[std::size_t(call)] += 1;
    g_call_nanoseconds[std::size_t(call)] +=
        u64(std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count());
  }
};

s32 fatal(CardCall call, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Prints the message after the call's name, cut to 255 characters, and returns the result code so
// that a caller can report and return in one statement.
s32 fatal(CardCall call, const char* fmt, ...) {
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  OSReport("%s: %s\n", kCallNames[std::size_t(call)], text);
  return CARD_RESULT_FATAL_ERROR;
}

// The slot a call works on, once its script has had its say: null with *r the answer when the
// call is answered already (a slot that does not exist, a scripted result).
Slot* slot_for(s32 chan, CardCall call, s32* r) {
  if (chan < 0 || chan >= CARD_NUM_SLOTS) {
    *r = fatal(call, "there is no slot %d", chan);
    return nullptr;
  }
  Slot& s = g_slots[chan];
  std::deque<Script>& q = s.scripts[std::size_t(call)];
  if (!q.empty()) {
    *r = q.front().result;
    // The entry goes when its count reaches 0. card_host_script refuses a count of 0, which would
    // wrap here and keep answering some four billion times.
    if (--q.front().times == 0) q.pop_front();
    return nullptr;
  }
  return &s;
}

// There are two ways to a broken card: its contents are damaged, or they read well but are flagged
// unformatted, as card_image_mark_broken leaves them.
bool is_broken(const Image& im) { return im.damaged || !im.props.formatted; }

s32 health(const Image& im) {
  if (is_broken(im)) return CARD_RESULT_BROKEN;
  return im.props.encoding == kConsoleEncoding ? CARD_RESULT_READY : CARD_RESULT_ENCODING;
}

// The mounted card of a call: null with *r NOCARD when there is none, or BROKEN when its file
// system is and the call needs a working one.
Slot* mounted_for(s32 chan, CardCall call, s32* r, bool broken_too = false) {
  // The script is asked before the mount state, so a scripted answer is given even with no card
  // mounted.
  Slot* s = slot_for(chan, call, r);
  if (!s) return nullptr;
  if (!s->mounted) {
    *r = CARD_RESULT_NOCARD;
    return nullptr;
  }
  if (!broken_too && is_broken(s->image)) {
    *r = CARD_RESULT_BROKEN;
    return nullptr;
  }
  return s;
}

// Closing the descriptor gives up the lock. Path, image and key stay, so a later probe or mount of
// an unchanged file need not read it again.
void unmount(Slot& s) {
  if (s.fd >= 0) close(s.fd);
  s.fd = -1;
  s.mounted = false;
  s.detach = nullptr;
}

// Notes the outcome of reading the slot's image (READY, NOCARD or IOERROR): a damaged image is
// reported as it is read; a failure once, until a read succeeds, since probes come every frame.
s32 after_read(Slot& s, s32 r, const std::string& why) {
  if (r == CARD_RESULT_READY) {
    s.read_error.clear();
    if (s.image.damaged)
      OSReport("card: %s is damaged (%s); it reads as a broken card until it is formatted\n",
               s.path.c_str(), why.c_str());
    return r;
  }
  // With the key forgotten, the next probe or mount that reaches the file reads it in full, since
  // the slot's image may no longer match it.
  s.key = card::FileKey{};
  // A new reason is reported even without a successful read in between. NOCARD prints nothing, as
  // an absent file is just an empty slot.
  if (r == CARD_RESULT_IOERROR && why != s.read_error) {
    OSReport("card: %s cannot be read (%s)\n", s.path.c_str(), why.c_str());
    s.read_error = why;
  }
  return r;
}

// Brings the slot's image up to the file at its path (read again only when the file changed):
// READY, NOCARD or IOERROR.
s32 refresh(Slot& s) {
  card::FileKey key;
  std::string why;
  s32 r = card::path_key(s.path, &key, &why);
  // An unchanged file skips after_read as well, so a damaged image is reported when it is read and
  // not at every probe.
  if (r == CARD_RESULT_READY && key == s.key) return r;
  if (r == CARD_RESULT_READY) r = card::read_image_at(s.path, &s.image, &s.key, &why);
  return after_read(s, r, why);
}

// Commits the slot's image as it now is: READY, or IOERROR (reported) with the old image still
// on disk, when the caller puts its change back.
s32 commit(Slot& s) {
  std::string why;
  // The whole image is written each time. Callers change the image in memory first, then commit,
  // and undo their change if this fails, so memory and disk stay alike.
  if (card::commit(s.path, card::serialize(s.image), &s.fd, &s.key, &why)) return CARD_RESULT_READY;
  OSReport("card: %s could not be saved (%s); the card keeps what it held\n", s.path.c_str(),
           why.c_str());
  return CARD_RESULT_IOERROR;
}

// A file name of a call: READY, NAMETOOLONG past 32 bytes, FATAL for none.
s32 check_name(CardCall call, const char* name) {
  if (!name || !*name) return fatal(call, "a file needs a name");
  // Looking one byte past the limit is enough to tell a name of exactly 32 bytes, which passes,
  // from a longer one, without running on through an unterminated string.
  return strnlen(name, CARD_FILENAME_MAX + 1) > CARD_FILENAME_MAX ? CARD_RESULT_NAMETOOLONG
                                                                  : CARD_RESULT_READY;
}

// A name of full length is stored without a terminating zero, so the comparison has to stop at
// CARD_FILENAME_MAX.
std::vector<File>::iterator find_name(Image& im, const char* name) {
  return std::find_if(im.files.begin(), im.files.end(), [&](const File& f) {
    return std::strncmp(f.name, name, CARD_FILENAME_MAX) == 0;
  });
}

// The file of a directory entry of a call: null with *r FATAL (no such entry on the card) or
// NOFILE (unused).
File* entry_for(Slot& s, CardCall call, s32 fileNo, s32* r) {
  // fileNo is a directory entry number, not an index: files holds just the used entries and may
  // have gaps after a delete, hence the search below.
  if (fileNo < 0 || fileNo >= s32(s.image.props.entries)) {
    *r = fatal(call, "directory entry %d (the card has %u)", fileNo, s.image.props.entries);
    return nullptr;
  }
  for (File& f : s.image.files)
    if (f.entry == fileNo) return &f;
  *r = CARD_RESULT_NOFILE;
  return nullptr;
}

// The open file of a call: null with *r set when the record is not open, its card has left the
// slot or been mounted again (NOCARD), or the file is gone (NOFILE).
File* open_file_for(CARDFileInfo* fi, CardCall call, s32* r, Slot** slot) {
  if (!fi) {
    *r = fatal(call, "no file record");
    return nullptr;
  }
  Slot* s = mounted_for(fi->chan, call, r);
  if (!s) return nullptr;
  // The slot may hold a mounted card that is not the one the record was opened on; without this
  // test its entry number would pick a file of the wrong card.
  if (fi->mount != s->mount_id) {
    *r = CARD_RESULT_NOCARD;
    return nullptr;
  }
  *slot = s;
  return entry_for(*s, call, fi->fileNo, r);
}

void fill_stat(const File& f, CARDStat* stat) {
  std::memcpy(stat->fileName, f.name, CARD_FILENAME_MAX);
  stat->length = u32(f.data.size());
  stat->attr = f.attr;
  stat->bannerFormat = f.status.banner_format;
  stat->iconAddr = f.status.icon_addr;
  stat->iconFormat = f.status.icon_format;
  stat->iconSpeed = f.status.icon_speed;
  stat->commentAddr = f.status.comment_addr;
  // Has to come last, being worked out from the banner, icon and comment fields filled in above.
  stat->offsetData = card_data_offset(stat);
}

// Acts only when there is no file at path. Any other answer, a read failure included, leaves what
// is there untouched.
void make_first_card(const std::string& path) {
  card::FileKey key;
  std::string why;
  if (card::path_key(path, &key, &why) != CARD_RESULT_NOCARD) return;
  // With an error code the call does not throw; a directory that could not be made shows up as the
  // failure to make the image.
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  // replace is false, so a file put there by another program since the test above is kept.
  if (card_image_make(path.c_str(), CardProperties{}, false, &why) != CARD_RESULT_READY)
    OSReport("card: the blank card %s could not be made (%s); slot A is empty\n", path.c_str(),
             why.c_str());
}

}  // namespace

// ---- The library ------------------------------------------------------------------------------

void CARDInit() {
  // Slots already set up through card_host_init are kept; the host options count only when nothing
  // has been set up yet.
  if (!g_initialised) card_host_init(host_options().card_a, host_options().card_b);
}

s32 CARDProbeEx(s32 chan, s32* memSize, s32* sectorSize) {
  const call_timer timer{CardCall::Probe};
  s32 r;
  Slot* s = slot_for(chan, CardCall::Probe, &r);
  if (!s) return r;
  if (s->path.empty()) return CARD_RESULT_NOCARD;
  // While a card is mounted the slot's own image is the one in force, so the file is looked at
  // only for an unmounted slot.
  if (!s->mounted) {
    card::remove_stale_temporaries(s->path);
    if ((r = refresh(*s)) != CARD_RESULT_READY) return r;
  }
  const CardProperties& p = s->image.props;
  // The flag is heeded only in an undamaged image. A damaged one goes on to answer READY with its
  // sizes, and the mount then says BROKEN.
  if (!s->image.damaged && p.not_a_card) return CARD_RESULT_WRONGDEVICE;
  constexpr u64 kMegabit = 1u << 17;
  // The size is given in megabits, rounded up: 64 sectors of 8192 bytes are 524288 bytes, and
  // 524288 / 131072 gives 4.
  if (memSize) *memSize = s32((u64(p.capacity) * p.sector_size + kMegabit - 1) / kMegabit);
  if (sectorSize) *sectorSize = s32(p.sector_size);
  return CARD_RESULT_READY;
}

s32 CARDMount(s32 chan, void* workArea, CARDCallback detachCallback) {
  const call_timer timer{CardCall::Mount};
  s32 r;
  Slot* s = slot_for(chan, CardCall::Mount, &r);
  if (!s) return r;
  if (s->path.empty()) return CARD_RESULT_NOCARD;
  // Mounting again changes nothing: the new callback is ignored, and open file records stay valid
  // because mount_id is kept.
  if (s->mounted) return health(s->image);
  // The work area is tested for null and otherwise unused, as the card's contents live in the
  // slot.
  if (!workArea) return fatal(CardCall::Mount, "a mount needs a work area");
  int fd = -1;
  std::string why;
  r = card::lock_image(s->path, &fd, &why);
  if (r == CARD_RESULT_BUSY) {
    // The first 19 attempts in a row answer BUSY; the 20th starts the count afresh and gives the
    // I/O error.
    if (++s->busy_answers < kBusyAnswers) return r;
    s->busy_answers = 0;
    OSReport("card: %s is in use by another program\n", s->path.c_str());
    return CARD_RESULT_IOERROR;
  }
  s->busy_answers = 0;
  if (r != CARD_RESULT_READY) return after_read(*s, r, why);
  card::FileKey key;
  // The key comes from the locked descriptor, not the path, so it names the very file being
  // mounted. If it equals the last one read, the image in the slot is used as it is.
  if (!card::fd_key(fd, &key) || key != s->key) {
    r = after_read(*s, card::read_image(fd, &s->image, &why), why);
    if (r != CARD_RESULT_READY) {
      // The descriptor is not in the slot yet, so unmount would not find it; each failing path
      // closes it here or the image would stay locked.
      close(fd);
      return r;
    }
    s->key = key;
  }
  if (!s->image.damaged && s->image.props.not_a_card) {
    close(fd);
    return CARD_RESULT_WRONGDEVICE;
  }
  s->fd = fd;
  s->mounted = true;
  s->mount_id = ++g_mounts;
  s->detach = detachCallback;
  // The mount stands even when this answers BROKEN or ENCODING, because CARDFormat needs a mounted
  // card to put either right.
  return health(s->image);
}

s32 CARDCheck(s32 chan) {
  const call_timer timer{CardCall::Check};
  s32 r;
  Slot* s = mounted_for(chan, CardCall::Check, &r, true);
  return s ? health(s->image) : r;
}

s32 CARDUnmount(s32 chan) {
  const call_timer timer{CardCall::Unmount};
  s32 r;
  Slot* s = slot_for(chan, CardCall::Unmount, &r);
  if (!s) return r;
  if (s->mounted) {
    unmount(*s);
    return CARD_RESULT_READY;
  }
  // With nothing mounted the answer tells only whether something lies at the path: an unreadable
  // file still gives READY.
  card::FileKey key;
  std::string why;
  return s->path.empty() || card::path_key(s->path, &key, &why) == CARD_RESULT_NOCARD
             ? CARD_RESULT_NOCARD
             : CARD_RESULT_READY;
}

s32 CARDFreeBlocks(s32 chan, s32* bytesNotUsed, s32* filesNotUsed) {
  const call_timer timer{CardCall::FreeBlocks};
  s32 r;
  Slot* s = mounted_for(chan, CardCall::FreeBlocks, &r);
  if (!s) return r;
  const CardProperties& p = s->image.props;
  // Free space is counted in whole sectors, the unit files take: 10 free sectors of 8192 bytes
  // give 81920.
  if (bytesNotUsed) *bytesNotUsed = s32((p.capacity - card::blocks_used(s->image)) * p.sector_size);
  if (filesNotUsed) *filesNotUsed = s32(p.entries - s->image.files.size());
  return CARD_RESULT_READY;
}

// The record holds no pointer, just slot, entry number and mount id. Later calls look the file up
// again, so it survives the file list moving in memory as others are created or deleted.
s32 CARDOpen(s32 chan, const char* fileName, CARDFileInfo* fileInfo) {
  const call_timer timer{CardCall::Open};
  s32 r;
  Slot* s = mounted_for(chan, CardCall::Open, &r);
  if (!s) return r;
  if ((r = check_name(CardCall::Open, fileName)) != CARD_RESULT_READY) return r;
  if (!fileInfo) return fatal(CardCall::Open, "no file record");
  const auto it = find_name(s->image, fileName);
  if (it == s->image.files.end()) return CARD_RESULT_NOFILE;
  *fileInfo = CARDFileInfo{chan, it->entry, s->mount_id};
  return CARD_RESULT_READY;
}

s32 CARDClose(CARDFileInfo* fileInfo) {
  const call_timer timer{CardCall::Close};
  s32 r;
  Slot* s;
  // Nothing needs flushing, since each write is committed at once. A record that is refused is
  // left as it was.
  if (!open_file_for(fileInfo, CardCall::Close, &r, &s)) return r;
  *fileInfo = CARDFileInfo{};
  return CARD_RESULT_READY;
}

s32 CARDCreate(s32 chan, const char* fileName, u32 size, CARDFileInfo* fileInfo) {
  const call_timer timer{CardCall::Create};
  s32 r;
  Slot* s = mounted_for(chan, CardCall::Create, &r);
  if (!s) return r;
  if ((r = check_name(CardCall::Create, fileName)) != CARD_RESULT_READY) return r;
  Image& im = s->image;
  const u32 sector = im.props.sector_size;
  if (!fileInfo) return fatal(CardCall::Create, "no file record");
  if (size == 0 || size % sector)
    return fatal(CardCall::Create, "%u bytes is no whole number of %u-byte sectors", size, sector);
  if (find_name(im, fileName) != im.files.end()) return CARD_RESULT_EXIST;
  if (im.files.size() >= im.props.entries) return CARD_RESULT_NOENT;
  if (size / sector > im.props.capacity - card::blocks_used(im)) return CARD_RESULT_INSSPACE;
  // The lowest free entry number; the directory stays in entry order.
  u16 entry = 0;
  auto at = im.files.begin();
  // As files is in entry order, the first mismatch is a gap: with entries 0, 1 and 3 the loop
  // stops at the third file with entry 2, and the new file goes in before it. The NOENT test above
  // ensures that a free number exists.
  for (; at != im.files.end() && at->entry == entry; ++at) entry++;
  File f;
  f.entry = entry;
  std::memcpy(f.name, fileName, strnlen(fileName, CARD_FILENAME_MAX));
  f.data.assign(size, 0);
  // Inserting may move the whole list, so the iterator is taken anew for the erase that undoes a
  // failed commit.
  at = im.files.insert(at, std::move(f));
  if ((r = commit(*s)) != CARD_RESULT_READY) {
    im.files.erase(at);
    return r;
  }
  *fileInfo = CARDFileInfo{chan, entry, s->mount_id};
  return CARD_RESULT_READY;
}

s32 CARDSetAttributes(s32 chan, s32 fileNo, u8 attr) {
  const call_timer timer{CardCall::SetAttributes};
  s32 r;
  Slot* s = mounted_for(chan, CardCall::SetAttributes, &r);
  if (!s) return r;
  File* f = entry_for(*s, CardCall::SetAttributes, fileNo, &r);
  if (!f) return r;
  // Setting the value already there succeeds without rewriting the image.
  if (f->attr == attr) return CARD_RESULT_READY;
  const u8 old = f->attr;
  f->attr = attr;
  if ((r = commit(*s)) != CARD_RESULT_READY) f->attr = old;
  return r;
}

s32 CARDRead(CARDFileInfo* fileInfo, void* buf, s32 length, s32 offset) {
  const call_timer timer{CardCall::Read};
  s32 r;
  Slot* s;
  // Reads are served from the slot's image in memory; the file on disk is not touched.
  const File* f = open_file_for(fileInfo, CardCall::Read, &r, &s);
  if (!f) return r;
  if (!buf) return fatal(CardCall::Read, "no buffer");
  if (length <= 0 || offset < 0 || length % CARD_READ_SIZE || offset % CARD_READ_SIZE)
    return fatal(CardCall::Read, "%d bytes at %d: reads go by whole units of %u bytes", length,
                 offset, CARD_READ_SIZE);
  if (u64(offset) + u64(length) > f->data.size()) return CARD_RESULT_LIMIT;
  std::memcpy(buf, f->data.data() + offset, std::size_t(length));
  return CARD_RESULT_READY;
}

s32 CARDWrite(CARDFileInfo* fileInfo, const void* buf, s32 length, s32 offset) {
  const call_timer timer{CardCall::Write};
  s32 r;
  Slot* s;
  File* f = open_file_for(fileInfo, CardCall::Write, &r, &s);
  if (!f) return r;
  const u32 sector = s->image.props.sector_size;
  if (!buf) return fatal(CardCall::Write, "no buffer");
  // The sign tests come first because the remainder is taken against an unsigned sector size,
  // where a negative value would turn into a large positive one.
  if (length <= 0 || offset < 0 || length % sector || offset % sector)
    return fatal(CardCall::Write, "%d bytes at %d: writes go by whole %u-byte sectors", length,
                 offset, sector);
  // Files keep the size they were created with. In a file of 16384 bytes, 8192 bytes at 8192 end
  // exactly at the limit and pass; at 16384 they answer LIMIT.
  if (u64(offset) + u64(length) > f->data.size()) return CARD_RESULT_LIMIT;
  u8* at = f->data.data() + offset;
  // The overwritten bytes are kept so that a failed commit can put them back.
  std::vector<u8> old(at, at + length);
  std::memcpy(at, buf, std::size_t(length));
  if ((r = commit(*s)) != CARD_RESULT_READY) std::memcpy(at, old.data(), old.size());
  return r;
}

s32 CARDDelete(s32 chan, const char* fileName) {
  const call_timer timer{CardCall::Delete};
  s32 r;
  Slot* s = mounted_for(chan, CardCall::Delete, &r);
  if (!s) return r;
  if ((r = check_name(CardCall::Delete, fileName)) != CARD_RESULT_READY) return r;
  std::vector<File>& files = s->image.files;
  const auto it = find_name(s->image, fileName);
  if (it == files.end()) return CARD_RESULT_NOFILE;
  // Erasing invalidates the iterator, so the position is kept as an index. On failure the file
  // returns to the same place, which preserves the entry order CARDCreate relies on.
  const std::ptrdiff_t index = it - files.begin();
  File gone = std::move(*it);
  files.erase(it);
  if ((r = commit(*s)) != CARD_RESULT_READY) files.insert(files.begin() + index, std::move(gone));
  return r;
}

s32 CARDFormat(s32 chan) {
  const call_timer timer{CardCall::Format};
  s32 r;
  // The last argument lets a broken card through, as formatting is the way to mend one.
  Slot* s = mounted_for(chan, CardCall::Format, &r, true);
  if (!s) return r;
  Image blank;
  // The card's dimensions carry over, while encoding and serial are set anew and the rest takes
  // the defaults of Image, with no files.
  blank.props.sector_size = s->image.props.sector_size;
  blank.props.capacity = s->image.props.capacity;
  blank.props.entries = s->image.props.entries;
  blank.props.encoding = kConsoleEncoding;
  blank.props.serial = card::new_serial();
  // After the swap blank holds the old card, so swapping again restores it in full if the commit
  // fails. mount_id does not change, so records still open answer NOFILE rather than NOCARD.
  std::swap(s->image, blank);
  if ((r = commit(*s)) != CARD_RESULT_READY) std::swap(s->image, blank);
  return r;
}

s32 CARDGetStatus(s32 chan, s32 fileNo, CARDStat* stat) {
  const call_timer timer{CardCall::GetStatus};
  s32 r;
  Slot* s = mounted_for(chan, CardCall::GetStatus, &r);
  if (!s) return r;
  const File* f = entry_for(*s, CardCall::GetStatus, fileNo, &r);
  if (!f) return r;
  if (!stat) return fatal(CardCall::GetStatus, "no status record");
  fill_stat(*f, stat);
  return CARD_RESULT_READY;
}

s32 CARDSetStatus(s32 chan, s32 fileNo, CARDStat* stat) {
  const call_timer timer{CardCall::SetStatus};
  s32 r;
  Slot* s = mounted_for(chan, CardCall::SetStatus, &r);
  if (!s) return r;
  File* f = entry_for(*s, CardCall::SetStatus, fileNo, &r);
  if (!f) return r;
  if (!stat) return fatal(CardCall::SetStatus, "no status record");
  const u32 data_offset = card_data_offset(stat);
  // The pictures and comments must lie inside the file; ending exactly at its last byte is
  // allowed.
  if (data_offset > f->data.size()) return CARD_RESULT_LIMIT;
  // Handed back to the caller even when nothing else changes. The name, length and attributes in
  // stat are ignored.
  stat->offsetData = data_offset;
  const card::Status status{stat->bannerFormat, stat->iconAddr, stat->iconFormat, stat->iconSpeed,
                            stat->commentAddr};
  if (f->status == status) return CARD_RESULT_READY;
  const card::Status old = f->status;
  f->status = status;
  if ((r = commit(*s)) != CARD_RESULT_READY) f->status = old;
  return r;
}

s32 CARDGetSerialNo(s32 chan, u64* serialNo) {
  const call_timer timer{CardCall::GetSerialNo};
  s32 r;
  Slot* s = mounted_for(chan, CardCall::GetSerialNo, &r, true);
  if (!s) return r;
  if (!serialNo) return fatal(CardCall::GetSerialNo, "no place for the number");
  // An unformatted card still gives its serial number; a damaged one is refused here because
  // mounted_for was told to let broken cards through.
  if (s->image.damaged) return CARD_RESULT_BROKEN;
  *serialNo = s->image.props.serial;
  return CARD_RESULT_READY;
}

// Takes the later end of comments and pictures, or 0 with neither. Comments at 0 end at 64; with
// pictures at 64, a C8 banner leads to 64 + 3072 + 512 = 3648, one C8 icon to 4672, and the shared
// palette to 5184.
u32 card_data_offset(const CARDStat* stat) {
  constexpr u64 kBannerTexels = 96 * 32, kIconTexels = 32 * 32, kPalette = 256 * 2;
  u64 end = 0;
  if (stat->commentAddr != CARD_STAT_ADDR_NONE) end = u64(stat->commentAddr) + kCommentsSize;
  if (stat->iconAddr != CARD_STAT_ADDR_NONE) {
    u64 at = stat->iconAddr;
    // The banner lies first at iconAddr and the icons follow it. C8 takes one byte a texel plus a
    // palette, RGB5A3 two bytes and no palette; another format adds nothing.
    switch (stat->bannerFormat & CARD_STAT_BANNER_MASK) {
      case CARD_STAT_BANNER_C8: at += kBannerTexels + kPalette; break;
      case CARD_STAT_BANNER_RGB5A3: at += kBannerTexels * 2; break;
    }
    bool shared_palette = false;
    // The first frame with the END speed closes the list. A frame whose format matches no case
    // adds no bytes but does not end it.
    for (u32 n = 0; n < CARD_ICON_MAX && CARDGetIconSpeed(stat, n) != CARD_STAT_SPEED_END; n++) {
      switch (CARDGetIconFormat(stat, n)) {
        case CARD_STAT_ICON_C8:
          at += kIconTexels;
          shared_palette = true;
          break;
        case CARD_STAT_ICON_RGB5A3: at += kIconTexels * 2; break;
        case CARD_STAT_ICON_C8_UNIQUE: at += kIconTexels + kPalette; break;
      }
    }
    // Frames of the plain C8 format share one palette behind the last frame, counted once however
    // many use it.
    if (shared_palette) at += kPalette;
    end = std::max(end, at);
  }
  // Sums run in 64 bits and are capped rather than wrapped, so addresses near 4 GB give a huge
  // offset that CARDSetStatus refuses, not a small one it would accept.
  return u32(std::min<u64>(end, 0xFFFFFFFFu));
}

// ---- Card images ------------------------------------------------------------------------------

s32 card_image_make(const char* path, const CardProperties& props, bool replace,
                    std::string* error) {
  if (!card::valid_properties(props, error)) return CARD_RESULT_FATAL_ERROR;
  int fd = -1;
  s32 r = card::lock_image(path, &fd, error);
  // A lock that succeeds proves that the file exists. error must not be null, since the refusals
  // here write through it.
  if (r == CARD_RESULT_READY && !replace) {
    close(fd);
    *error = "the file exists";
    return CARD_RESULT_EXIST;
  }
  if (r == CARD_RESULT_BUSY) *error = "in use by another program";
  // NOCARD is the usual case for a new card: fd is still -1 and the commit creates the file.
  if (r != CARD_RESULT_READY && r != CARD_RESULT_NOCARD) return r;
  Image blank;
  blank.props = props;
  // A serial of 0 in props asks for a new one.
  if (!blank.props.serial) blank.props.serial = card::new_serial();
  card::FileKey key;
  const bool made = card::commit(path, card::serialize(blank), &fd, &key, error);
  if (fd >= 0) close(fd);
  return made ? CARD_RESULT_READY : CARD_RESULT_IOERROR;
}

s32 card_image_properties(const char* path, CardProperties* props, std::string* error) {
  Image im;
  card::FileKey key;
  const s32 r = card::read_image_at(path, &im, &key, error);
  if (r != CARD_RESULT_READY) return r;
  *props = im.props;
  // A damaged image reads as READY with its reason already in error, so only the unformatted case
  // needs a text. props is filled even when the answer is BROKEN.
  if (!im.damaged && !im.props.formatted) *error = "not formatted";
  return is_broken(im) ? CARD_RESULT_BROKEN : CARD_RESULT_READY;
}

s32 card_image_mark_broken(const char* path, std::string* error) {
  int fd = -1;
  s32 r = card::lock_image(path, &fd, error);
  if (r == CARD_RESULT_BUSY) *error = "in use by another program";
  if (r != CARD_RESULT_READY) return r;
  Image im;
  // A card that is broken already is answered as such and not written again.
  if ((r = card::read_image(fd, &im, error)) == CARD_RESULT_READY && is_broken(im)) {
    if (!im.damaged) *error = "not formatted";
    r = CARD_RESULT_BROKEN;
  }
  if (r == CARD_RESULT_READY) {
    // Only the flag changes; the files stay in the image written back, though a mount will now
    // answer BROKEN.
    im.props.formatted = false;
    card::FileKey key;
    if (!card::commit(path, card::serialize(im), &fd, &key, error)) r = CARD_RESULT_IOERROR;
  }
  if (fd >= 0) close(fd);
  return r;
}

// ---- Host controls ----------------------------------------------------------------------------

void card_host_init(const char* slot_a, const char* slot_b) {
  for (Slot& s : g_slots) {
    // Must precede the assignment, which would otherwise lose the open descriptor and leave the
    // image locked. Detach callbacks are not run here, and scripts are dropped with the old slot.
    unmount(s);
    s = Slot{};
  }
  card::set_commit_hook(nullptr, nullptr);
  g_slots[CARD_SLOT_A].path = slot_a ? slot_a : "";
  g_slots[CARD_SLOT_B].path = slot_b ? slot_b : "";
  g_initialised = true;
  // Only slot A is given a blank card when its file does not exist; slot B simply stays empty.
  if (!g_slots[CARD_SLOT_A].path.empty()) make_first_card(g_slots[CARD_SLOT_A].path);
}

void card_host_insert(s32 chan, const char* path) {
  if (chan < 0 || chan >= CARD_NUM_SLOTS) return;
  // The old card's detach callback runs before the new path is set. The new file is first looked
  // at by the next probe or mount.
  card_host_remove(chan);
  g_slots[chan].path = path ? path : "";
}

void card_host_remove(s32 chan) {
  if (chan < 0 || chan >= CARD_NUM_SLOTS) return;
  Slot& s = g_slots[chan];
  // Fetched before unmount clears it. The callback runs last, with the slot already empty, so
  // calls it makes see no card.
  const CARDCallback detach = s.mounted ? s.detach : nullptr;
  const bool was_mounted = s.mounted;
  unmount(s);
  s.path.clear();
  s.image = Image{};
  s.key = card::FileKey{};
  if (was_mounted && detach) detach(chan, CARD_RESULT_NOCARD);
}

const char* card_host_image(s32 chan) {
  // Points into the slot's own string, so it holds only until the slot's path changes.
  return chan >= 0 && chan < CARD_NUM_SLOTS ? g_slots[chan].path.c_str() : "";
}

// Results queue in the order given: two BUSY, then one IOERROR, answer in that order before the
// call works normally again. A scripted READY does none of the call's work and fills none of its
// outputs.
void card_host_script(s32 chan, CardCall call, s32 result, u32 times) {
  if (chan >= 0 && chan < CARD_NUM_SLOTS && call < CardCall::Count && times)
    g_slots[chan].scripts[std::size_t(call)].push_back({result, times});
}

u64 card_host_call_count(CardCall call) {
  return call < CardCall::Count ? g_call_counts[std::size_t(call)].load() : 0;
}

f64 card_host_call_seconds(CardCall call) {
  return call < CardCall::Count ? f64(g_call_nanoseconds[std::size_t(call)].load()) * 1e-9 : 0.0;
}

void card_host_set_commit_hook(CardCommitHook hook, void* user) {
  card::set_commit_hook(hook, user);
}
