// hsl.h -- the sound library: one sound system over the console's voices, banks loaded
// asynchronously from the disc, sounds played from a bank's command lists and named by
// handles, master and duck settings, pause, and the once-a-frame tick.
#pragma once

#include "audio/hslfile/hsl_file.h"
#include "platform/types.h"

constexpr const char* HSL_VERSION_TEXT = "1.8.8";

// Start-up records. A missing init record means {12, 1, 10}; the system-init record is required.
struct hslInitParam {
  u32 size;  // 12
  u32 flags;
  s32 trackCount;  // exclusive tracks (3 in the game), at most HSL_MAX_TRACKS
};
struct hslSysInitParam {
  u32 size;  // 20
  u32 flags;
  u16 firstVoice;  // voices below it are not supported: 0 is used instead
  u16 voiceCount;  // 0 means 64
  u32 aramBase;    // the auxiliary memory the library owns: silent buffer, stream cache, heap
  u32 aramSize;
};

constexpr s32 HSL_MAX_SOUNDS = 1800;
constexpr s32 HSL_MAX_ADJUSTS = 64;
constexpr s32 HSL_MAX_TRACKS = 64;
constexpr s32 HSL_TRACK_QUEUE_LENGTH = 32;
constexpr s32 HSL_TICK_CALLBACKS = 20;
constexpr f32 HSL_FRAME_SECONDS = 0.005f;

// Output modes of the system record.
constexpr s32 HSL_OUTPUT_MONO = 0;
constexpr s32 HSL_OUTPUT_STEREO = 1;
constexpr s32 HSL_OUTPUT_SURROUND = 3;

struct _hslSystem;
typedef struct _hslSystem* hsl_system;

// A playing sound: (pool index << 16) | generation; 0 is never valid. A handle may stop naming
// a sound at any time (it ended or was stolen): check it with hslSoundIsValid before each use.
typedef u32 hsl_sound_handle;

// The only system (null before hslInit or when it failed).
extern _hslSystem* gMsi;

// Starts the library: the voices and mixer, the auxiliary-memory layout (the first 0x400 bytes
// silent, the 4 MB stream cache after them, the external heap over the rest) and the pools.
// Null on a second call (the first system is kept), without a system-init record, or when
// memory runs out.
_hslSystem* hslInit(const hslInitParam* init, const hslSysInitParam* sysinit);
// Banks are opened as the wave path followed by their name; its first 255 characters are kept.
// Null or "" clears it.
void hslSetWavePath(_hslSystem* system, const char* path);
// Once per frame on the main thread: file completions, stream refills, hslUpdate, then the
// calls queued from interrupts.
void hslTick();
// Runs every active sound and ramp and pushes the mixed settings to the voices.
void hslUpdate(_hslSystem* system);
// Seconds of audio frames since start-up (5 ms each).
f32 hslGetTime();

// ---- Whole-system settings -------------------------------------------------------------------
// Stop (and release), pause or resume every active sound.
void hslStopAll(_hslSystem* system);
void hslPauseAll(_hslSystem* system);
void hslUnPauseAll(_hslSystem* system);
void hslSetVol(_hslSystem* system, f32 volume);  // master volume
f32 hslGetVol(_hslSystem* system);
void hslSetDuckVol(_hslSystem* system, f32 volume);
// Duck volume and pitch back to 1.0, duck pan to 0.0.
void hslUnDuckAll(_hslSystem* system);
// The volume table step (tenths of a decibel, -904 .. -30) of a volume 0..1.
s32 hslWaveGetDbMapEntryRelative(f32 volume);

// Named callbacks that command lists call (names compared without case). A new registration
// of a name replaces its function. 0 when the name is empty or memory runs out.
typedef void (*hslCallbackFn)(const char* argument);
BOOL hslRegisterCallback(_hslSystem* system, const char* name, hslCallbackFn function);

// Calls function(argument) in the next hslTick, on the main thread. The only operation that
// interrupt handlers may call. 0 (and a report) when the 20 places are taken.
BOOL hslTickCallBack_Queue(void (*function)(void*), void* argument);

// Transfers to auxiliary memory around full-screen movies: nothing to do in this build.
void hslSuspendSpuDma();
void hslResumeSpuDma();

// Where the library's debug print goes: standard output by default, while the host's notes are
// on (a --verbose run of the game; tests); null restores that.
typedef void (*hslPrintSink)(const char* text);
void hslSetDebugPrintSink(hslPrintSink sink);

// ---- Banks -----------------------------------------------------------------------------------
// Error codes of a failed load (the response's result when its status is 2).
enum _hslError_e : s32 {
  HSL_ERROR_NONE = 0,
  HSL_ERROR_OUT_OF_MEMORY = 1,
  HSL_ERROR_OPEN_BANK = 2,  // opening the bank file failed, or it is empty
  HSL_ERROR_FORMAT = 3,     // a format check failed
  HSL_ERROR_OPEN_WAVES = 5,
  HSL_ERROR_READ = 9,      // a read or close failed
  HSL_ERROR_PREPARE = 10,  // the resident data upload or preparing the bank failed
};

// Status of an asynchronous operation.
enum : s32 {
  HSL_ASYNC_DONE = 0,
  HSL_ASYNC_PENDING = 1,
  HSL_ASYNC_FAILED = 2,
  HSL_ASYNC_CANCELLED_QUEUED = 3,
  HSL_ASYNC_CANCELLED_LOADING = 4,
};

struct _hslAsyncResponse;
typedef void (*hslAsyncCallback)(_hslAsyncResponse* response);

// Owned by the caller; it must live until its callback ran.
struct _hslAsyncResponse {
  hslAsyncCallback callback;  // called when the operation ends (may be null)
  s32 status;                 // HSL_ASYNC_*
  u32 result;                 // done: the _hslBank's address; failed: the _hslError_e code
  void* userData;
};

inline _hslBank* hslResponseBank(const _hslAsyncResponse* r) {
  return r->status == HSL_ASYNC_DONE ? word_to_addr<_hslBank>(r->result) : nullptr;
}

// Loads the bank name (".msb" or any extension is replaced by ".mbg" and ".msg") from the wave
// path; one bank loads at a time and up to 20 requests wait. Requests for a name being loaded
// share its load. The response is pending (status 1) until its callback; with no room for the
// request it completes at once with error 1. A response already queued is not queued again.
// Names with a ".." part, a leading '/', '\\' or ':' or more than 255 characters fail with 2.
void hslBankLoadAsync(_hslSystem* system, u32 mode, const char* name, _hslAsyncResponse* response);
// What the load that failed last found wrong, in one line for the player: the file and what is
// wrong with it ("/cdrom/sndsgc/fight_fx.mbg: not on the disc"). It names the failure a response
// reports while that response's callback runs.
const char* hslBankLoadFailure();
// Cancels the requests for name (case-insensitive); returns how many there were. A waiting
// one completes now with status 3; the one loading completes when its load ends, with 4.
s32 hslBankLoadAsyncCancelNamed(const char* name);
// Stops the bank's sounds and frees everything the bank holds.
void hslBankUnLoad(_hslBank* bank);

// ---- Sounds ----------------------------------------------------------------------------------
// Plays sound id index of a loaded bank on track (-1: any free track above the exclusive
// ones; else an exclusive track, taken from a sound of equal or lower priority). Returns the
// handle, or 0 when the sound could not be started.
hsl_sound_handle hslBankPlayVol(_hslBank* bank, s32 index, s32 track, s32 priority, u32 flags,
                                f32 volume);
hsl_sound_handle hslBankPlayVolPanPitch(_hslBank* bank, s32 index, s32 track, s32 priority,
                                        u32 flags, f32 volume, f32 pan, f32 pitch);
// Queues sound id index of bank to play on exclusive track once the track's sound has ended
// (up to 32 per track). 0 when the track, the id or the queue's room is wrong.
BOOL hslTrackQueueSound(_hslSystem* system, s32 track, _hslBank* bank, s32 index);
// 1 while the handle names a live sound.
BOOL hslSoundIsValid(hsl_sound_handle handle);
// Stop and release; set the sound's volume (0..1) or pan (-2 left .. 2 right). An invalid
// handle is only reported.
void hslSoundStop(hsl_sound_handle handle);
void hslSoundSetVol(hsl_sound_handle handle, f32 volume);
void hslSoundSetPan(hsl_sound_handle handle, f32 pan);
