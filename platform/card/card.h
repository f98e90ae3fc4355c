// card.h -- the console's memory-card library on this host. A card is an image file per slot
// (cards/slot-a.card and cards/slot-b.card under the save directory, or --card-a / --card-b);
// every change commits a whole new image atomically, and a mounted image is locked against other
// programs. Calls are synchronous, from one thread. docs/memory-card.md describes the image.
#pragma once

#include "platform/types.h"

#include <string>

// ---- Results ----------------------------------------------------------------------------------
constexpr s32 CARD_RESULT_READY = 0;
constexpr s32 CARD_RESULT_BUSY = -1;
constexpr s32 CARD_RESULT_WRONGDEVICE = -2;  // the slot holds something that is not a card
constexpr s32 CARD_RESULT_NOCARD = -3;
constexpr s32 CARD_RESULT_NOFILE = -4;
constexpr s32 CARD_RESULT_IOERROR = -5;
constexpr s32 CARD_RESULT_BROKEN = -6;  // damaged or unformatted file system
constexpr s32 CARD_RESULT_EXIST = -7;
constexpr s32 CARD_RESULT_NOENT = -8;     // no free directory entry
constexpr s32 CARD_RESULT_INSSPACE = -9;  // too few free blocks
constexpr s32 CARD_RESULT_NOPERM = -10;
constexpr s32 CARD_RESULT_LIMIT = -11;  // beyond the end of the file
constexpr s32 CARD_RESULT_NAMETOOLONG = -12;
constexpr s32 CARD_RESULT_ENCODING = -13;  // formatted for another market's character encoding
constexpr s32 CARD_RESULT_FATAL_ERROR = -128;

// ---- Constants --------------------------------------------------------------------------------
constexpr s32 CARD_SLOT_A = 0;
constexpr s32 CARD_SLOT_B = 1;
constexpr s32 CARD_NUM_SLOTS = 2;

constexpr u32 CARD_FILENAME_MAX = 32;      // a name fills up to 32 bytes, unterminated when full
constexpr u32 CARD_WORKAREA_SIZE = 40960;  // the work area a mount is given
constexpr u32 CARD_READ_SIZE = 512;        // reads go by this unit; writes by the sector size
constexpr u32 CARD_MAX_FILES = 127;        // directory entries of a card at most
constexpr u32 CARD_ICON_MAX = 8;           // icon frames a status describes

// Character encodings of a card's texts; this console's is Latin.
constexpr u16 CARD_ENCODE_ANSI = 0;
constexpr u16 CARD_ENCODE_SJIS = 1;

// File attributes.
constexpr u8 CARD_ATTR_PUBLIC = 0x04;
constexpr u8 CARD_ATTR_NO_COPY = 0x08;
constexpr u8 CARD_ATTR_NO_MOVE = 0x10;

// Status: banner formats (bits 0-1 of bannerFormat; bit 2 makes the icon bounce instead of
// loop), icon frame formats and speeds (two bits a frame, frame 0 lowest), and the address
// meaning "none" for the icon and the comments.
constexpr u8 CARD_STAT_BANNER_NONE = 0;
constexpr u8 CARD_STAT_BANNER_C8 = 1;      // 96 x 32 texels of 8 bits, then a 256-colour palette
constexpr u8 CARD_STAT_BANNER_RGB5A3 = 2;  // 96 x 32 texels of 16 bits
constexpr u8 CARD_STAT_BANNER_MASK = 3;
constexpr u8 CARD_STAT_ANIM_BOUNCE = 4;
constexpr u16 CARD_STAT_ICON_NONE = 0;
constexpr u16 CARD_STAT_ICON_C8 = 1;         // 32 x 32 texels of 8 bits, the shared palette
constexpr u16 CARD_STAT_ICON_RGB5A3 = 2;     // 32 x 32 texels of 16 bits
constexpr u16 CARD_STAT_ICON_C8_UNIQUE = 3;  // 32 x 32 texels of 8 bits with a palette of its own
constexpr u16 CARD_STAT_SPEED_END = 0;       // the frame before it is the last
constexpr u16 CARD_STAT_SPEED_FAST = 1;
constexpr u16 CARD_STAT_SPEED_MIDDLE = 2;
constexpr u16 CARD_STAT_SPEED_SLOW = 3;
constexpr u32 CARD_STAT_ADDR_NONE = 0xFFFFFFFFu;

// ---- Records ----------------------------------------------------------------------------------
// Called when a mounted card leaves its slot, with CARD_RESULT_NOCARD; the card is unmounted.
typedef void (*CARDCallback)(s32 chan, s32 result);

// An open file: its slot, its directory entry and the mount it was opened under (a file of a
// card that has since left the slot answers CARD_RESULT_NOCARD).
struct CARDFileInfo {
  s32 chan = -1;
  s32 fileNo = -1;
  u32 mount = 0;
};

// A file's status. CARDSetStatus takes bannerFormat, iconAddr, iconFormat, iconSpeed and
// commentAddr; CARDGetStatus fills every field.
struct CARDStat {
  char fileName[CARD_FILENAME_MAX];  // zero-padded
  u32 length;                        // bytes
  u8 attr;
  u8 bannerFormat;
  u32 iconAddr;     // where the banner and then the icon frames lie in the file
  u16 iconFormat;   // CARD_STAT_ICON_* per frame
  u16 iconSpeed;    // CARD_STAT_SPEED_* per frame; the first END ends the animation
  u32 commentAddr;  // where the two 32-byte comments lie
  u32 offsetData;   // where the file's data begins: the end of the comments and of the icon
};

inline u16 CARDGetIconFormat(const CARDStat* s, u32 n) { return (s->iconFormat >> (2 * n)) & 3; }
inline u16 CARDGetIconSpeed(const CARDStat* s, u32 n) { return (s->iconSpeed >> (2 * n)) & 3; }
inline void CARDSetIconFormat(CARDStat* s, u32 n, u16 f) {
  s->iconFormat = u16((s->iconFormat & ~(3u << (2 * n))) | ((f & 3u) << (2 * n)));
}
inline void CARDSetIconSpeed(CARDStat* s, u32 n, u16 v) {
  s->iconSpeed = u16((s->iconSpeed & ~(3u << (2 * n))) | ((v & 3u) << (2 * n)));
}

// ---- The library ------------------------------------------------------------------------------
// Every call on a slot outside 0..1, and every call whose arguments break its contract (noted
// below), answers CARD_RESULT_FATAL_ERROR with a report. A card that has left its slot, or that
// is not mounted, answers CARD_RESULT_NOCARD to the calls that need a mount; a mounted card whose
// file system is broken answers CARD_RESULT_BROKEN to them until CARDFormat. A change (create,
// write, attributes, status, delete, format) returns READY only once the new image is on disk;
// when the host fails it the card keeps its old image and the call answers CARD_RESULT_IOERROR.

// Starts the library once: slots from the command line; slot A's image, when missing, is made
// as a blank card. Later calls do nothing.
void CARDInit();
// The card in the slot: memSize in megabits (its blocks rounded up), sectorSize in bytes. Answers
// NOCARD or WRONGDEVICE, else READY (a broken card too). Removes temporaries that a program left
// behind when it died during a commit. Either output may be null.
s32 CARDProbeEx(s32 chan, s32* memSize, s32* sectorSize);
// Mounts the card with a work area (not null) and a detach callback (may be null): READY, or
// BROKEN / ENCODING with the card mounted all the same (CARDFormat mends both); NOCARD,
// WRONGDEVICE, IOERROR without a mount. While another program holds the image it answers BUSY,
// and after about half a second of them IOERROR. Mounting a mounted card answers as its mount did.
s32 CARDMount(s32 chan, void* workArea, CARDCallback detachCallback);
// READY, BROKEN or ENCODING for the mounted card.
s32 CARDCheck(s32 chan);
// Unmounts (releases the image to other programs). NOCARD when no card is in the slot.
s32 CARDUnmount(s32 chan);
// Free space: bytes in whole free blocks, and free directory entries. Either output may be null.
s32 CARDFreeBlocks(s32 chan, s32* bytesNotUsed, s32* filesNotUsed);
// Opens a file by name: NOFILE when absent, NAMETOOLONG past 32 bytes.
s32 CARDOpen(s32 chan, const char* fileName, CARDFileInfo* fileInfo);
// READY for a file that is open on the mounted card; the record is cleared.
s32 CARDClose(CARDFileInfo* fileInfo);
// Creates a zero-filled file of size bytes (a positive multiple of the sector size) and opens it:
// EXIST, NOENT (directory full), INSSPACE (too few free blocks), NAMETOOLONG; a file needs a name.
s32 CARDCreate(s32 chan, const char* fileName, u32 size, CARDFileInfo* fileInfo);
// Sets a file's attributes (CARD_ATTR_*).
s32 CARDSetAttributes(s32 chan, s32 fileNo, u8 attr);
// Reads length bytes at offset; both multiples of CARD_READ_SIZE. LIMIT past the file's end.
s32 CARDRead(CARDFileInfo* fileInfo, void* buf, s32 length, s32 offset);
// Writes length bytes at offset; both multiples of the card's sector size. LIMIT past the end.
s32 CARDWrite(CARDFileInfo* fileInfo, const void* buf, s32 length, s32 offset);
// Deletes a file by name: NOFILE when absent.
s32 CARDDelete(s32 chan, const char* fileName);
// Formats the mounted card (broken or foreign too): no files, this console's encoding, a new
// serial number; the card then mounts as READY.
s32 CARDFormat(s32 chan);
// The status of directory entry fileNo (0 to the card's entries - 1): NOFILE when unused.
s32 CARDGetStatus(s32 chan, s32 fileNo, CARDStat* stat);
// Sets the status fields that CARDSetStatus takes and fills stat->offsetData. LIMIT when the
// comments or the icon would reach past the file's end.
s32 CARDSetStatus(s32 chan, s32 fileNo, CARDStat* stat);
// The mounted card's serial number, drawn when it was formatted (never 0); BROKEN for a damaged
// image, whose number cannot be trusted.
s32 CARDGetSerialNo(s32 chan, u64* serialNo);

// The offset of the data after the comments and icon frames a status describes: CARDSetStatus
// stores it in stat->offsetData. The sizes are in docs/memory-card.md.
u32 card_data_offset(const CARDStat* stat);

// ---- Card images (cardtool and tests) ---------------------------------------------------------
// A card's properties: those CARDFormat keeps (geometry) and those a card is made with.
struct CardProperties {
  u32 sector_size = 8192;  // 8, 16 or 32 KB
  u16 capacity = 251;      // blocks for files: 1 to 4096
  u16 entries = CARD_MAX_FILES;
  u16 encoding = CARD_ENCODE_ANSI;
  u64 serial = 0;           // 0: drawn at random
  bool formatted = true;    // false: the file system reads as broken until formatted
  bool not_a_card = false;  // the slot then holds a device that is not a memory card
};

// Makes a blank card image at path (its directory must exist), atomically. An existing file is
// replaced only with replace set (EXIST otherwise), and only while no program holds it (BUSY).
// Bad properties answer FATAL_ERROR. *error says what went wrong.
s32 card_image_make(const char* path, const CardProperties& props, bool replace,
                    std::string* error);
// The properties of the image at path: READY; NOCARD when there is none; BROKEN for an image
// that is damaged (*error says how; the geometry is the header's when it is plausible, else the
// default card's) or unformatted; IOERROR when it cannot be read.
s32 card_image_properties(const char* path, CardProperties* props, std::string* error);
// Marks the card at path unformatted: it reads as broken until formatted. Its files stay in the
// image. BUSY while a program holds it; BROKEN when it already is.
s32 card_image_mark_broken(const char* path, std::string* error);

// ---- Host controls (tests, tools) -------------------------------------------------------------
// The calls of the library, for scripted results.
enum class CardCall : u8 {
  Probe,
  Mount,
  Check,
  Unmount,
  FreeBlocks,
  Open,
  Close,
  Create,
  SetAttributes,
  Read,
  Write,
  Delete,
  Format,
  GetStatus,
  SetStatus,
  GetSerialNo,
  Count
};

// Starts (or starts again: every card is unmounted, scripts and hooks are cleared) with the slots'
// image paths (null or "" for an empty slot); slot A's image is made when missing.
void card_host_init(const char* slot_a, const char* slot_b);
// Puts the card image at path into the slot; a card already there leaves it first, as by
// card_host_remove (so this swaps cards).
void card_host_insert(s32 chan, const char* path);
// Takes the card out of the slot: a mounted card is unmounted and its detach callback called.
void card_host_remove(s32 chan);
// The image path of the card in the slot; "" when empty.
const char* card_host_image(s32 chan);
// The next `times` calls of `call` on the slot answer `result` and do nothing else (scripts of one
// slot and call run in the order given).
void card_host_script(s32 chan, CardCall call, s32 result, u32 times);

// The calls of a kind made since the program started, and the wall time spent in them (for the
// speed reports).
u64 card_host_call_count(CardCall call);
f64 card_host_call_seconds(CardCall call);

// The steps of a commit, at which the hook is called.
enum class CardCommitStep : u8 {
  BeforeWrite,    // the temporary made, nothing written
  MidWrite,       // half of the image written
  BeforeSync,     // the image written, not yet flushed to the disk
  BeforeRename,   // flushed, not yet in place
  AfterRename,    // in place, the directory not yet opened
  BeforeDirSync,  // the directory opened, not yet flushed
};
// Called at each step of every commit with the image's path. Returning an errno value fails that
// step as though the host had (the write, the flush, the rename, the directory's open or flush);
// 0 goes on. A test may also end the program there. Null removes the hook.
typedef int (*CardCommitHook)(CardCommitStep step, const char* path, void* user);
void card_host_set_commit_hook(CardCommitHook hook, void* user);
