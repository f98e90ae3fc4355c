// dvd.h -- the console's disc drive on this host: a host directory is the disc, read through
// asynchronous prioritised requests served by a drive thread, with the drive's states and
// errors simulated (and injectable for tests); plus the host write directory.
#pragma once

#include "platform/types.h"

#include <cstdio>

// Drive and command-block states.
constexpr s32 DVD_STATE_FATAL_ERROR = -1;
constexpr s32 DVD_STATE_END = 0;
constexpr s32 DVD_STATE_BUSY = 1;
constexpr s32 DVD_STATE_WAITING = 2;
constexpr s32 DVD_STATE_COVER_CLOSED = 3;
constexpr s32 DVD_STATE_NO_DISK = 4;
constexpr s32 DVD_STATE_COVER_OPEN = 5;
constexpr s32 DVD_STATE_WRONG_DISK = 6;
constexpr s32 DVD_STATE_MOTOR_STOPPED = 7;
constexpr s32 DVD_STATE_PAUSING = 8;
constexpr s32 DVD_STATE_IGNORED = 9;
constexpr s32 DVD_STATE_CANCELED = 10;
constexpr s32 DVD_STATE_RETRY = 11;

// Results passed to a read callback in place of a byte count.
constexpr s32 DVD_RESULT_FATAL_ERROR = -1;
constexpr s32 DVD_RESULT_CANCELED = -3;

// Disc addresses are counted in 2048-byte sectors' bytes; files start on 32 KB bounds.
constexpr u32 DVD_SECTOR_SIZE = 2048;

struct DVDFileInfo;
// Runs at interrupt level (interrupts disabled) when a read ends: result is the byte count, or
// DVD_RESULT_FATAL_ERROR / DVD_RESULT_CANCELED.
typedef void (*DVDCallback)(s32 result, DVDFileInfo* fileInfo);

// One request slot of the drive. userData belongs to the caller.
struct DVDCommandBlock {
  volatile s32 state;  // DVD_STATE_*: END when idle or done, BUSY/WAITING while queued
  void* userData;
  // Request being served (owned by the drive while state is BUSY or WAITING).
  void* addr;
  u32 length;
  u32 offset;
  s32 prio;
  u64 order;  // arrival order among requests of one priority
  u32 transferred;
  DVDCallback callback;
};

// An open file of the disc: its command block, its place on the disc and its length.
struct DVDFileInfo {
  DVDCommandBlock cb;
  u32 startAddr;  // byte address of the file on the disc (a multiple of 32 KB)
  u32 length;     // file length in bytes
  DVDCallback callback;
  s32 entry;  // entry number, -1 when not open
  int fd;     // host file, -1 when not open
};

// Starts the drive (once): the disc is host_options().disc_dir unless dvd_host_set_root chose
// another directory.
void DVDInit();
// The entry number of a file of the disc ("/dir/name", '/' separated, matched without regard
// to case when no exact match exists), or -1 when there is no such regular file or the path
// would leave the disc directory ("..").
s32 DVDConvertPathToEntrynum(const char* path);
// Opens the file of an entry number into fileInfo; FALSE when it cannot be opened.
BOOL DVDFastOpen(s32 entrynum, DVDFileInfo* fileInfo);
// DVDConvertPathToEntrynum followed by DVDFastOpen.
BOOL DVDOpen(const char* path, DVDFileInfo* fileInfo);
// Closes the file; a request still queued on it is cancelled first (its callback gets
// DVD_RESULT_CANCELED). TRUE when it was open.
BOOL DVDClose(DVDFileInfo* fileInfo);
// Queues a read of length bytes at offset into addr; prio 0 (most urgent) to 3. The callback
// runs on the drive's side when the read ends. Refused (FALSE) when the file is not open, the
// block is already busy, addr is null or not 32-byte aligned, length is not a positive multiple
// of 32, offset is not a multiple of 4 or lies beyond the file, or prio is outside 0 to 3. Bytes
// past the file's end are read as zeros.
BOOL DVDReadAsyncPrio(DVDFileInfo* fileInfo, void* addr, s32 length, s32 offset,
                      DVDCallback callback, s32 prio);
// The state of a command block: its own state, or the drive's error state while the block
// waits on a drive that is in one.
s32 DVDGetCommandBlockStatus(const DVDCommandBlock* block);
// The drive state: an injected error state, else BUSY while a request is queued or being read,
// else END.
s32 DVDGetDriveStatus();
// Cancels the block's request: a queued one ends with DVD_RESULT_CANCELED (state CANCELED); one
// being read is waited for. Returns TRUE.
BOOL DVDCancel(DVDCommandBlock* block);
// TRUE when a readable disc is in the drive (no cover-open, no-disc, wrong-disc or fatal state).
BOOL DVDCheckDisk();

// ---- Host controls (tests and the command line) ------------------------------------------
// Makes dir the disc (entry numbers given out before become invalid). Null restores
// host_options().disc_dir.
void dvd_host_set_root(const char* dir);
// Puts the drive into a state. Cover closed, no disc, cover open, wrong disc, motor stopped,
// pausing and ignored hold every request until the state is cleared; retry (a read error) and
// fatal error end the request being read and every later one with DVD_RESULT_FATAL_ERROR and
// that block state. DVD_STATE_END clears it; held requests then go on.
void dvd_host_inject_state(s32 state);
// Makes the next count calls of DVDReadAsyncPrio refuse their request.
void dvd_host_refuse_reads(u32 count);
// While held, the drive takes no new request (tests use it to keep reads in flight).
void dvd_host_hold(bool hold);
// Waits until the drive has no request queued, in reading or in its callback and the reader set
// with dvd_host_set_reader_busy has no work in flight between its requests, at most max_seconds
// (reported once when it runs out); returns at once while an injected state or a hold keeps
// requests back. A run meant to repeat calls it at each frame's end, so that loading takes the
// same frames from run to run.
void dvd_host_wait_idle(f64 max_seconds);
// The drive's reader above it (the file system, whose own threads turn one read's end into the
// next request): busy() is true while it has work the drive has not yet seen or has ended but the
// reader has not yet finished. Null clears it.
void dvd_host_set_reader_busy(bool (*busy)());
// Number of requests the drive has finished reading since start (for tests).
u64 dvd_host_reads_done();
// The drive's work since start: requests read, their bytes, and the wall time it spent reading
// them (each from taking the request to the end of its read, before its callback; the drive serves
// one at a time). Counted before the callback runs. For the speed reports.
struct DVDHostReadStats {
  u64 reads;
  u64 bytes;
  f64 seconds;
};
DVDHostReadStats dvd_host_read_stats();
// Number of times the drive looked for work, found requests queued and held them back (an
// injected state or dvd_host_hold) since start: once it grows after a request was queued, the
// drive has seen that request and is holding it (for tests).
u64 dvd_host_held_checks();

// ---- Host write directory -----------------------------------------------------------------
// The one directory that the host write device writes into; default: "hostwrite" under
// host_options().save_dir. Null restores the default.
void host_write_set_dir(const char* dir);
const char* host_write_dir();
// Opens path (relative to the host write directory, '/' separated; a leading '/' is the
// directory's root) with the stdio mode. Returns null with *refused set when the path would
// leave the directory (a ".." part, or an absolute path after the root "/"), or null with
// *refused clear when fopen fails. Creates missing directories of the output directory itself.
std::FILE* host_write_open(const char* path, const char* mode, bool* refused);
