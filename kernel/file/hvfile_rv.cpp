// hvfile_rv.cpp -- the game's start-up of the file library: its parameters, its mounts and
// its disc-error callback.

#include "kernel/file/hvfile_local.h"

#include "platform/dvd.h"
#include "platform/host.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The longest a hand-out of completions in a run meant to repeat waits for the commands in
// flight: a read that never ends must not stop the game (the drive reports it when it happens).
constexpr f64 kRepeatableReadWait = 2.0;

const char* describe(s32 code) {
  switch (code) {
    case HVF_ERR_THREAD: return "a file thread could not be created";
    case HVF_ERR_NO_MEMORY: return "the file heap is out of memory";
    case HVF_ERR_NOT_INITIALIZED: return "a file server has no queues";
    case HVF_ERR_ALREADY_MOUNTED: return "a device is mounted twice";
    case HVF_ERR_NOT_FOUND: return "no such mount point";
    case HVF_ERR_NOT_A_DEVICE: return "the mount point is not a device";
    default: return "unexpected error";
  }
}

[[noreturn]] void fail(const char* step, s32 code) {
  std::fprintf(stderr, "duelforge: the file system could not start: %s failed with error %d (%s)\n",
               step, static_cast<int>(code), describe(code));
  std::exit(1);
}

}  // namespace

hvFileErrorCallback hvfile_device_error_callback;

namespace {
// Stands in until the disc-error screen is installed: says what the drive reported.
void report_device_error(hvFileErrorState state, hvFileError error, const char* mountName,
                         hvFileCommand*, void*) {
  if (state == HVF_ERROR_RAISED && error != 0)
    OSReport("hvFile: device %s reports error %d (no disc-error screen is installed)\n", mountName,
             static_cast<int>(error));
}
}  // namespace

void hvfile_init_for_rv(u32 platformData) {
  hvFileSetVerbose(host_options().verbose);
  _hvFileInitParam param;
  hvFileGetDefaultInitParam(&param);
  param.capacityHint = 5;
  param.initFlags = HVF_INIT_DVD | 7;
  param.platformData = platformData;
  s32 err = hvFileInit(&param);
  if (err != 0) fail("hvFileInit", err);
  // The drive's idle wait covers the file system's threads too. A run meant to repeat (replayed
  // pads or a given seed) settles them before each hand-out of completions.
  dvd_host_set_reader_busy(hvfile_host_busy);
  if (const HostOptions& options = host_options(); options.replay_input || options.seed_given)
    hvfile_host_set_settle([] { dvd_host_wait_idle(kRepeatableReadWait); });

  // Mount results are not checked: a missing folder shows up as a failed open later.
  hvFileMountPath("game", "/cdrom");
  hvFileMountPath("art", "/game/art");
  hvFileMountPath("sounds", "/game/sndsgc");
  hvFileMountPath("ossarymovies", "/game/moviegc/OSSARY");
  hvFileMountPath("movies", "/game/moviegc");
  hvFileMountPath("logs", "/game");
  hvFileMountPath("hostwrite", "/host");

  err = hvFileSetErrorCallback(
      "cdrom", hvfile_device_error_callback ? hvfile_device_error_callback : report_device_error,
      nullptr);
  if (err != 0) fail("installing the disc-error callback on \"cdrom\"", err);

  hvFileMountPath("anims", "/game/anims");
  hvFileMountPath("rvb", "/game/rvb");
}
