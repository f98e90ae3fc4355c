// rv_hwfile.cpp -- the pool of ten file handles over the file library and the waiting rule of
// every blocking call.

#include "kernel/file/rv_hwfile.h"

#include <cstring>

#include "kernel/file/hvfile.h"
#include "kernel/proc/rv_proc.h"

s32 last_error;

namespace {

constexpr u8 READ_PRIORITY = 1;

struct handle_pool_t {
  s32 count;  // RV_HWFILE_HANDLES
  s32 free;
  rv_hwfile handles[RV_HWFILE_HANDLES];
  s32 handle_size;
  u8 in_use[RV_HWFILE_HANDLES];
};

handle_pool_t handle_pool;
bool hwfile_initialized;

s32 pool_index(const rv_hwfile* handle) {
  for (s32 i = 0; i < RV_HWFILE_HANDLES; ++i)
    if (handle == &handle_pool.handles[i]) return i;
  return -1;
}

void release(rv_hwfile* handle) {
  s32 i = pool_index(handle);
  if (i < 0 || !handle_pool.in_use[i]) return;
  std::memset(handle, 0, sizeof *handle);
  handle_pool.in_use[i] = 0;
  ++handle_pool.free;
}

void open_callback(hvFileCommand*, _hvFileAsyncResult result, void* user) {
  auto* handle = static_cast<rv_hwfile*>(user);
  s32 status;
  if (result.error == HVF_ERR_NONE) {
    handle->file = hvFileResultFile(result);
    status = handle->file ? 1 : 0;
  } else {
    last_error = result.error;
    handle->file = nullptr;
    status = 0;
  }
  rv_hwfile_open_fn* late = handle->late_open;
  void* late_user = handle->late_open_user;
  handle->late_open = nullptr;
  handle->late_open_user = nullptr;
  if (late) late(late_user, handle, status);
}

// Waits by the waiting rule until the command that `current` reads has completed or is gone;
// `current` is read again before every test, so a callback that clears it ends the wait.
template <class Read>
_hvFileAsyncResult wait_until_done(Read current) {
  _hvFileAsyncResult result = {0, HVF_ERR_ABORTED};
  for (;;) {
    hvFileCommand* command = current();
    if (!command || hvFileIsCommandCompleted(command, &result)) return result;
    rv_hwfile_wait_one_poll();
  }
}

// Completes a pending open, always by ticking the library (never by sleeping the process), so
// that every operation afterwards sees the handle open or failed.
void require_file_opened(rv_hwfile* handle) {
  if (handle->file || !handle->open_command) return;
  rvproc* saved = aproc;
  aproc = nullptr;
  wait_until_done([handle] { return handle->open_command.get(); });
  hvFileFreeCommand(handle->open_command);
  handle->open_command = nullptr;
  aproc = saved;
}

// Waits for a read or write command, frees it and gives its result.
_hvFileAsyncResult finish(hvFileCommand* command) {
  _hvFileAsyncResult result = wait_until_done([&command] { return command; });
  hvFileFreeCommand(command);
  return result;
}

}  // namespace

void rv_hwfile_init() {
  if (hwfile_initialized) return;
  std::memset(&handle_pool, 0, sizeof handle_pool);
  handle_pool.count = RV_HWFILE_HANDLES;
  handle_pool.free = RV_HWFILE_HANDLES;
  handle_pool.handle_size = sizeof(rv_hwfile);
  hwfile_initialized = true;
}

s32 rv_hwfile_free_handles() { return handle_pool.free; }

rv_hwfile* rv_hwfile_open(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  if (strnlen(path, RV_HWFILE_MAX_PATH) >= size_t(RV_HWFILE_MAX_PATH)) return nullptr;
  rv_hwfile_init();
  char copy[256];
  std::strcpy(copy, path);

  s32 i = 0;
  while (i < RV_HWFILE_HANDLES && handle_pool.in_use[i]) ++i;
  if (i == RV_HWFILE_HANDLES) return nullptr;
  rv_hwfile* handle = &handle_pool.handles[i];
  handle_pool.in_use[i] = 1;
  --handle_pool.free;
  std::memset(handle, 0, sizeof *handle);

  hvFileCommand* command =
      hvFileOpenAsync(copy, hvFileOpenModeToFlags(mode), open_callback, handle);
  if (!command) {
    release(handle);
    return nullptr;
  }
  // The open cannot have completed yet: its callback runs only inside a later tick.
  handle->open_command = command;
  return handle;
}

rv_hwfile* rv_hwfile_open_blocking(const char* path, const char* mode) {
  rv_hwfile* handle = rv_hwfile_open(path, mode);
  if (!handle) return nullptr;
  require_file_opened(handle);
  if (!handle->file) {
    rv_hwfile_close(handle);
    return nullptr;
  }
  return handle;
}

s32 rv_hwfile_link_late_open_callback(rv_hwfile* handle, rv_hwfile_open_fn* callback, void* user) {
  if (!handle || handle->file || !handle->open_command || handle->late_open) return 0;
  _hvFileAsyncResult ignored;
  // An open that completed in a tick nobody waited in has already run its callback.
  if (hvFileIsCommandCompleted(handle->open_command, &ignored)) return 0;
  handle->late_open = callback;
  handle->late_open_user = user;
  return 1;
}

BOOL rv_hwfile_is_file_ready(rv_hwfile* handle) { return handle && handle->file ? TRUE : FALSE; }

void rv_hwfile_close(rv_hwfile* handle) {
  if (!handle) return;
  if (handle->file || handle->open_command) {
    require_file_opened(handle);
    if (handle->file) {
      // The library deletes the close command once it has completed.
      hvFileFreeCommand(hvFileCloseAsync(handle->file, nullptr, nullptr));
      handle->file = nullptr;
    }
    if (handle->open_command) {
      hvFileFreeCommand(handle->open_command);
      handle->open_command = nullptr;
    }
  }
  // A handle whose open failed holds neither file nor command, and goes back to the pool too.
  release(handle);
}

s64 rv_hwfile_size(rv_hwfile* handle) {
  if (!handle) return -1;
  require_file_opened(handle);
  return handle->file ? s64(hvFileGetSize(handle->file)) : -1;
}

s64 rv_hwfile_tell(rv_hwfile* handle) {
  if (!handle) return -1;
  require_file_opened(handle);
  return handle->file ? s64(hvFileTell(handle->file)) : -1;
}

s64 rv_hwfile_seek(rv_hwfile* handle, s32 offset, s32 origin) {
  if (!handle) return -1;
  require_file_opened(handle);
  return handle->file ? s64(hvFileSeek(handle->file, s64(offset), origin)) : -1;
}

hvFileCommand* rv_hwfile_read_async(rv_hwfile* handle, u32 position, void* buffer, u32 length) {
  if (!handle || !buffer) return nullptr;
  require_file_opened(handle);
  if (!handle->file) return nullptr;
  return hvFileReadAsync(handle->file, position, buffer, length, READ_PRIORITY, nullptr, nullptr);
}

s32 rv_hwfile_read(rv_hwfile* handle, void* buffer, u32 length) {
  if (!handle || !buffer || length == 0) return 0;
  require_file_opened(handle);
  if (!handle->file) return -1;
  u64 position = hvFileTell(handle->file);
  hvFileCommand* command =
      hvFileReadAsync(handle->file, position, buffer, length, READ_PRIORITY, nullptr, nullptr);
  if (!command) return -1;
  _hvFileAsyncResult result = finish(command);
  if (result.error != HVF_ERR_NONE) return -1;
  // The process may have slept: the handle may have been closed meanwhile.
  if (handle->file) hvFileSeek(handle->file, s64(result.value), HVF_SEEK_CURRENT);
  return s32(result.value);
}

s32 rv_hwfile_write_blocking(rv_hwfile* handle, const void* buffer, u32 length) {
  if (!handle || !buffer) return -1;
  require_file_opened(handle);
  if (!handle->file) return -1;
  u64 position = hvFileTell(handle->file);
  hvFileCommand* command =
      hvFileWriteAsync(handle->file, position, buffer, length, READ_PRIORITY, nullptr, nullptr);
  if (!command) return -1;
  // A write that fails is reported as a failure, not as the bytes asked for.
  if (finish(command).error != HVF_ERR_NONE) return -1;
  if (handle->file) hvFileSeek(handle->file, s64(length), HVF_SEEK_CURRENT);
  return s32(length);
}

void rv_hwfile_wait_for_completion(hvFileCommand** command) {
  if (command) wait_until_done([command] { return *command; });
}

void rv_hwfile_wait_for_completion_or_null_request(hvFileCommand** command) {
  rv_hwfile_wait_for_completion(command);
}

s32 rv_hwfile_cancel(hvFileCommand** command, s32) {
  if (!command || !*command) return 0;
  s32 result = hvFileAbortCommand(*command);
  if (*command) rv_hwfile_wait_for_completion(command);
  return result;
}

void rv_hwfile_free_request(hvFileCommand* command) {
  if (command) hvFileFreeCommand(command);
}

void rv_hwfile_busywait_dowork() { hvFileTick(); }

void rv_hwfile_wait_one_poll() {
  rvproc* process = aproc;
  if (process && rvproc_has_stack(process)) {
    rvproc_sleep(1.0f);  // the other processes run; this one polls again next tick
  } else {
    hvFileTick();
  }
}
