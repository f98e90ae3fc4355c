// rv_hwfile.h -- the game's file handles over the asynchronous file library: a pool of ten,
// asynchronous opens with one late-open callback, blocking reads and writes that let the other
// processes run while they wait, seek, tell and cancel.
#pragma once

#include "platform/console_memory.h"
#include "platform/types.h"

class hvFile;
class hvFileCommand;
struct rv_hwfile;

// Called once when a handle's open completes: status 1 open, 0 failed.
typedef void rv_hwfile_open_fn(void* user, rv_hwfile* handle, s32 status);

struct rv_hwfile {
  addr32<hvFile> file;                      // null until the open has completed successfully
  addr32<hvFileCommand> open_command;       // the pending open; null once waited for
  codeaddr32<rv_hwfile_open_fn> late_open;  // null when none is linked
  addr32<void> late_open_user;
};
static_assert(sizeof(rv_hwfile) == 16);

constexpr s32 RV_HWFILE_HANDLES = 10;
constexpr s32 RV_HWFILE_MAX_PATH = 250;  // paths of this many characters or more are refused

extern s32 last_error;  // error of the last failed open

void rv_hwfile_init();         // once: every handle free
s32 rv_hwfile_free_handles();  // handles left in the pool

// Takes a free handle and starts opening path ("rb", "wb"...); the open completes later. Null
// for a null path or mode, a path of 250 characters or more, no free handle, or an open that
// cannot be started.
rv_hwfile* rv_hwfile_open(const char* path, const char* mode);
// Opens and waits; null (the handle returned to the pool) when the open failed.
rv_hwfile* rv_hwfile_open_blocking(const char* path, const char* mode);
// Links the one callback run when the pending open completes. 1 linked; 0 (nothing done) when
// the file is already open, no open is pending, or a callback is already linked: the caller
// must then act at once.
s32 rv_hwfile_link_late_open_callback(rv_hwfile* handle, rv_hwfile_open_fn* callback, void* user);
BOOL rv_hwfile_is_file_ready(rv_hwfile* handle);
// Completes a pending open, closes the file and returns the handle to the pool.
void rv_hwfile_close(rv_hwfile* handle);
// The file's size in bytes; -1 when the handle has no open file.
s64 rv_hwfile_size(rv_hwfile* handle);

s64 rv_hwfile_tell(rv_hwfile* handle);                          // -1 without a file
s64 rv_hwfile_seek(rv_hwfile* handle, s32 offset, s32 origin);  // new position; -1 without one
// Starts a read of length bytes at position into buffer (priority 1, no callback); does not
// move the handle's position. Null for a null handle or buffer, no file, or a failed start.
hvFileCommand* rv_hwfile_read_async(rv_hwfile* handle, u32 position, void* buffer, u32 length);
// Blocking read at the current position; moves the position by the bytes read. Bytes read, 0
// for a null handle or buffer or zero length, -1 when the read cannot start or fails.
s32 rv_hwfile_read(rv_hwfile* handle, void* buffer, u32 length);
// Blocking write at the current position; length, or -1.
s32 rv_hwfile_write_blocking(rv_hwfile* handle, const void* buffer, u32 length);

// Wait until *command has completed or *command is null. Inside a process with a stack the
// process sleeps one tick per poll and the other processes run; elsewhere the file library is
// ticked in a loop.
void rv_hwfile_wait_for_completion(hvFileCommand** command);
void rv_hwfile_wait_for_completion_or_null_request(hvFileCommand** command);
// Aborts *command and waits for it; 0 for a null pointer or command, else the abort's result.
s32 rv_hwfile_cancel(hvFileCommand** command, s32 argument);
void rv_hwfile_free_request(hvFileCommand* command);  // null is ignored
void rv_hwfile_busywait_dowork();                     // one tick of the file library

// One poll of the waiting rule: sleeps the running process one tick when it has a stack, else
// ticks the file library once.
void rv_hwfile_wait_one_poll();
