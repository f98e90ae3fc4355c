// hvfile.h -- the asynchronous file library: open, read, write, seek and close by command,
// completion callbacks inside hvFileTick on the main thread, mount names, device errors, and
// the game's file-system start-up.
#pragma once

#include "platform/types.h"

class hvFile;
class hvFileCommand;
class hvFileServer;

// Result of a command: value is the new hvFile* of an open (as a pointer-sized word in this
// interface; null on failure), the bytes moved by a read or write, the error of a close.
struct _hvFileAsyncResult {
  u32 value;
  s32 error;  // hvFileError, 0 for success
};
static_assert(sizeof(_hvFileAsyncResult) == 8);

// Error codes (values are fixed: the disc-error screen maps them).
typedef s32 hvFileError;
enum : s32 {
  HVF_ERR_NONE = 0,
  HVF_ERR_THREAD = -1,
  HVF_ERR_START_FAILED = -2,
  HVF_ERR_NOT_INITIALIZED = -4,
  HVF_ERR_OUT_OF_RANGE = -9,
  HVF_ERR_NO_MEMORY = -10,
  HVF_ERR_UNAVAILABLE = -12,
  HVF_ERR_NOT_SUPPORTED = -13,
  HVF_ERR_ALREADY_MOUNTED = -14,
  HVF_ERR_NOT_FOUND = -15,
  HVF_ERR_ABORTED = -16,
  HVF_ERR_FILE_NOT_FOUND = -18,
  HVF_ERR_COVER_OPEN = -19,
  HVF_ERR_NO_DISC = -20,
  HVF_ERR_WRONG_DISC = -21,
  HVF_ERR_DRIVE = -22,
  HVF_ERR_FATAL = -23,
  HVF_ERR_READ_ONLY = -24,
  HVF_ERR_BUSY = -25,
  HVF_ERR_BUFFER_TOO_SMALL = -26,
  HVF_ERR_NOT_A_DEVICE = -28,
};

// Open flags.
enum : u32 {
  HVF_OPEN_READ = 0x01,
  HVF_OPEN_WRITE = 0x02,
  HVF_OPEN_APPEND = 0x04,
  HVF_OPEN_TRUNCATE = 0x08,
  HVF_OPEN_CREATE = 0x10,
};

// Seek origins.
enum : s32 { HVF_SEEK_START = 0, HVF_SEEK_CURRENT = 1, HVF_SEEK_END = 2 };

constexpr u32 HVF_INIT_DVD = 0x20;

// Start-up parameters; hvFileGetDefaultInitParam fills the defaults.
struct _hvFileInitParam {
  u32 bufferSize;    // read buffer of each disc handle (0x2000)
  u16 capacityHint;  // 16
  u16 reserved;
  u16 queueCapacity;  // every command queue, the completion and device-callback queues (32)
  u32 initFlags;      // 3
  u16 retries;        // 10
  u32 platformData;   // 0
  u32 reserved2;
};

// Completion callback: runs inside hvFileTick (or a wait) on the thread that ticks.
typedef void (*hvFileCallback)(hvFileCommand* command, _hvFileAsyncResult result, void* userData);

// Device error reports.
enum hvFileErrorState : s32 { HVF_ERROR_RAISED = 0, HVF_ERROR_CLEARED = 1 };
typedef void (*hvFileErrorCallback)(hvFileErrorState state, hvFileError error,
                                    const char* mountName, hvFileCommand* command, void* userData);

// Priorities: 0 (served first) to 2 (served last).

void hvFileGetDefaultInitParam(_hvFileInitParam* param);  // null is ignored
// Builds the servers, the mount table and the platform driver with its threads and its two
// device mounts "cdrom" (the disc, read-only) and "host" (the host write directory). 0 or an
// error code. Null param = the defaults.
s32 hvFileInit(const _hvFileInitParam* param);

// Asynchronous operations: each returns the command (the caller frees it with
// hvFileFreeCommand, even after its callback ran) or null when it could not be started.
hvFileCommand* hvFileOpenAsync(const char* path, u32 flags, hvFileCallback callback,
                               void* userData);
hvFileCommand* hvFileReadAsync(hvFile* file, u64 offset, void* buffer, u32 size, u8 priority,
                               hvFileCallback callback, void* userData);
hvFileCommand* hvFileWriteAsync(hvFile* file, u64 offset, const void* buffer, u32 size, u8 priority,
                                hvFileCallback callback, void* userData);
// A successful close deletes the handle.
hvFileCommand* hvFileCloseAsync(hvFile* file, hvFileCallback callback, void* userData);

// True (after one hvFileTick) once the command's completion was delivered; out gets the result.
bool hvFileIsCommandCompleted(hvFileCommand* command, _hvFileAsyncResult* out);
// Ticks until the command's completion was delivered; returns its result.
_hvFileAsyncResult hvFileWaitForCompletion(hvFileCommand* command);
// Frees a command; a pending one is freed right after its callback. Null is ignored.
void hvFileFreeCommand(hvFileCommand* command);
// Asks a command to stop; it finishes with HVF_ERR_ABORTED before its next step.
s32 hvFileAbortCommand(hvFileCommand* command);
// The handle an open delivered (null when the open failed).
hvFile* hvFileResultFile(_hvFileAsyncResult result);
// What an error code means, in words for a message to the player ("not on the disc", "the
// disc's cover is open", ...); "error N" for a code without words.
const char* hvFileErrorText(hvFileError error);

// Blocking forms.
hvFile* hvFileOpen(const char* path, u32 flags);
s32 hvFileClose(hvFile* file);

u64 hvFileSeek(hvFile* file, s64 offset, s32 origin);
u64 hvFileTell(hvFile* file);
u64 hvFileGetSize(hvFile* file);
// 'r' -> read; 'w' -> write, truncate, create; 'a' -> write, append, create; '+' is refused.
u32 hvFileOpenModeToFlags(const char* mode);

// Delivers device-error reports and completion callbacks on the calling (main) thread.
void hvFileTick();
// Completions the service thread has queued for hvFileTick since start: once it grows after a
// command was issued, that command is finished and waits only for the tick (for tests).
u64 hvfile_host_completions_queued();
// True while a command taken by a server has not yet finished (its completion not yet queued for
// hvFileTick): the file system's threads still have work in flight.
bool hvfile_host_busy();
// With `settle` set (a run meant to repeat), every pass that hands out completions first calls
// it to let the commands in flight finish, then hands out exactly those queued by then, so what a
// tick or a wait delivers never depends on the host's threads. Null (the default) hands out
// whatever has finished, as it comes.
void hvfile_host_set_settle(void (*settle)());

s32 hvFileRegisterFileServer(hvFileServer& server);
s32 hvFileUnregisterFileServer(hvFileServer& server);
hvFileServer* hvFileGetGenericCommandServer();

// The library's own diagnostics (a path with no mount point, a read out of range, and about
// forty more) go to the OS report while this is on; off (silent) by default. Any thread.
void hvFileSetVerbose(bool on);

// ---- Mounts ------------------------------------------------------------------------------
// Mounts a directory named name (at most 32 characters, any case) on path ("/mount/dir...").
s32 hvFileMountPath(const char* name, const char* path);
s32 hvFileUnmount(const char* name);
// Installs the device-error callback of a device mount ("cdrom", "host").
s32 hvFileSetErrorCallback(const char* name, hvFileErrorCallback callback, void* userData);
// Case-insensitive comparison of mount names: <0, 0, >0.
s32 hvFileStringCompareIgnoreCase(const char* a, const char* b);

// ---- The game's start-up -------------------------------------------------------------------
// Device-error callback the start-up installs on "cdrom": the disc-error screen sets it before
// the file system starts; while it is null a stand-in reports each raised error.
extern hvFileErrorCallback hvfile_device_error_callback;
// Initialises the library with the game's parameters and mounts the game's folders; a failure
// of the library or of the disc-error callback ends the program with status 1 and a message
// naming the step.
void hvfile_init_for_rv(u32 platformData);
