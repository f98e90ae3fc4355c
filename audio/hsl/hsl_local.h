// hsl_local.h -- the sound library's own records: the system, sounds with their command lists,
// ramps (adjusts), waves and tracks, and what the library's files call across each other.
#pragma once

#include "audio/hsl/critsec_local.h"
#include "audio/hsl/debug_local.h"
#include "audio/hsl/hsl.h"
#include "audio/hsl/listpool_local.h"

class SoundBuffer;
struct ExternalHeap;

// Interrupts disabled for a scope (the audio frame and the transfer completions take the same
// lock).
struct hslInterruptsOff {
  hslInterruptsOff() : level(OSDisableInterrupts()) {}
  ~hslInterruptsOff() { OSRestoreInterrupts(level); }
  hslInterruptsOff(const hslInterruptsOff&) = delete;
  hslInterruptsOff& operator=(const hslInterruptsOff&) = delete;
  BOOL level;
};

// ---- Memory ----------------------------------------------------------------------------------
// Blocks of the sound heap (32-byte aligned), or null.
void* hslAlloc(u32 size, const char* what);
void* hslCalloc(u32 size, const char* what);
void hslFree(void* block);

// ---- Waves -----------------------------------------------------------------------------------
// Wave flags.
constexpr u32 HSL_WAVEF_LOOP = 0x01;
constexpr u32 HSL_WAVEF_STREAMED = 0x02;
constexpr u32 HSL_WAVEF_DUCK = 0x04;
constexpr u32 HSL_WAVEF_PLAYING = 0x08;
constexpr u32 HSL_WAVEF_LOOPING = 0x10;
constexpr u32 HSL_WAVEF_STOPPED = 0x20;
constexpr u32 HSL_WAVEF_KEEP_LOADED = 0x40;
constexpr u32 HSL_WAVEF_MARKED = 0x80;

struct hslWaveOps;

// A loaded wave (kept by its wave record, no buffer) or a copy of it: without a buffer in a
// template's play item, with its own sound buffer in a played sound's item.
struct _hslWave {
  u32 flags;
  SoundBuffer* buffer;
  _ConsoleFileEntry* entry;
  _hslBank* bank;
  const hslWaveOps* ops;  // static or streamed
  s32 useCount;
  f32 volume, pan, pitch;
  _hslWave* next;  // the sound's list of playing waves
  _hslWave** prevNext;
  s32 loopCount;
  _hslSound* sound;
  s32 startArg;
  // The settings last given to the buffer, so that unchanged ones are not sent again.
  f32 sentVolume, sentPan, sentPitch;
};

// The two families of wave operations.
struct hslWaveOps {
  // A loaded wave for the bank's entry, or null.
  _hslWave* (*load)(_hslBank* bank, _ConsoleFileEntry* entry);
  // A copy; with withBuffer, it gets a new buffer of its own. Null when that fails.
  _hslWave* (*copy)(_hslWave* wave, bool withBuffer);
  void (*uncopy)(_hslWave* wave);
  // 0 or the buffer's failure.
  s32 (*play)(_hslWave* wave);
  void (*pause)(_hslWave* wave);
  s32 (*resume)(_hslWave* wave);
  void (*stop)(_hslWave* wave);
};
extern const hslWaveOps hslStaticWaveOps;
extern const hslWaveOps hslStreamWaveOps;

// Frees a loaded wave (and its buffer when it has one).
void hslWaveFree(_hslWave* wave);
// Sets up a resident wave's mix and starts it (a streamed one through its stream); the wave
// joins its sound's list of playing waves. 0 or the failure.
s32 hslWavePlay(_hslWave* wave);
void hslWaveStop(_hslWave* wave);
void hslWavePause(_hslWave* wave);
void hslWaveResume(_hslWave* wave);
// Reads the buffer's state into the wave's playing, looping and stopped flags.
void hslWaveRefreshStatus(_hslWave* wave);
// Mixes the wave's settings with its sound's and the system's master (and duck) settings and
// sends the result to its buffer.
void hslWaveMix(_hslWave* wave);
// Sends volume (clamped 0..1), pan (clamped -2..2) and pitch to the buffer, each when changed.
void hslWaveUpdateVolPanPitch(_hslWave* wave, f32 volume, f32 pan, f32 pitch);
// 1 when the wave's buffer could start now (streamed data has arrived).
BOOL hslWaveIsReady(_hslWave* wave);

// ---- Sounds ----------------------------------------------------------------------------------
struct _hslSound {
  _hslSoundRecord* list;  // a played sound's private copy, or a template's bank record
  _hslCmdItem* current;   // null once the list has run out
  f32 time;               // when the current item is due (seconds)
  s32 track;              // -1: none
  s32 priority;
  f32 volume, pan, pitch;
  f32 duckVolume, duckPan, duckPitch;
  _hslWave* waves;  // playing wave copies
  _hslBank* bank;
  _hslBankSound* bankSound;
  List adjusts;
  _hslSystem* system;
  f32 pauseTime;  // 0 when not paused
  u32 flags;      // HSL_SOUND_*
  s32 useCount;   // templates: played sounds made from it
  BOOL waitingForReady;
};

// Adjust flags.
constexpr u32 HSL_ADJUST_SYSTEM_DUCK = 0x01;
constexpr u32 HSL_ADJUST_SYSTEM_MASTER = 0x02;

struct _hslAdjust {
  f32 startTime;
  f32 startVolume, startPan, startPitch;
  f32 endTime;
  f32 volume, pan, pitch;  // targets
  u32 flags;
  _hslWave* wave;  // a wave of the sound, or null for the sound itself
  _hslSound* sound;
};

extern ListPool g_hslSoundPool;
extern ListPool g_hslAdjustPool;

ListNode* hslSoundNode(const _hslSound* sound);
inline _hslSound* hslSoundOf(ListNode* node) { return static_cast<_hslSound*>(node->element); }
hsl_sound_handle hslSoundHandle(const _hslSound* sound);

// Builds a bank sound's template (its waves loaded and copied). Null when the pool is empty;
// *fault is set when a play item's wave is missing or cannot be loaded or copied.
_hslSound* hslSoundLoad(_hslSystem* system, _hslBank* bank, _hslBankSound* bankSound, u32 flags,
                        bool* fault);
// Frees a template and its wave copies.
void hslSoundUnload(_hslSound* sound);
// Gives a template user back; an unused load-on-demand template is unloaded.
void hslBankSoundUnUse(_hslBankSound* bankSound);
// Stops the sound's waves and ramps; with release, frees it and its track.
void hslSoundDeactivate(_hslSound* sound, BOOL release);
void hslSoundEnd(_hslSound* sound);
void hslUpdateSound(_hslSystem* system, ListNode* node, f32 now);
// Advances one ramp; frees it when it is done. 1 while it goes on.
BOOL hslUpdateAdjust(_hslSystem* system, ListNode* node, f32 now);
void hslUpdateTracks(_hslSystem* system);
// Plays sound id index of a bank (the work of hslBankPlayVol and hslBankPlayVolPanPitch), or
// a bank sound itself; the handle or 0.
hsl_sound_handle hslBankPlaySound(_hslBank* bank, s32 index, s32 track, s32 priority, u32 flags,
                                  f32 volume, f32 pan, f32 pitch);
hsl_sound_handle hslBankSoundPlay(_hslBankSound* bankSound, s32 track, s32 priority, u32 flags,
                                  f32 volume, f32 pan, f32 pitch);
// A reference's name: an address in the bank's data area, or null for an id, a bank of ids or
// no reference.
const char* hslReferenceName(const _hslBank* bank, u32 reference);
// Reports what (e.g. "Unable to load wave") with the reference's name, or its id.
void hslReportWave(const char* what, const _hslBank* bank, u32 reference);
// The bank sound's wave record for a play item's reference, or null.
_hslWaveRecord* hslBankWavesFind(_hslBank* bank, u32 reference);
// The wave entry (1 .. count-1) whose name is the key followed by the stereo or mono suffix.
_ConsoleFileEntry* hslBankFileEntryFind(_hslBank* bank, u32 key);
// Prepares a loaded bank: builds its templates. 0, or HSL_ERROR_PREPARE when a play item of
// the bank names a wave the bank cannot give.
s32 hslBankUse(_hslSystem* system, _hslBank* bank);

// ---- The system ------------------------------------------------------------------------------
struct hslTrack {
  _hslSound* sound;
  _hslBankSound** queue;  // HSL_TRACK_QUEUE_LENGTH bank sounds, exclusive tracks only
  s32 queueHead, queueCount;
};

struct hslCallbackEntry {
  char* name;
  hslCallbackFn function;
  hslCallbackEntry* next;
};

struct _hslSystem {
  CriticalSection cs;
  s32 trackCount;
  hslTrack* tracks;  // HSL_MAX_TRACKS
  List activeSounds;
  List systemAdjusts;
  hslCallbackEntry* callbacks;
  s32 bankCount;
  f32 masterVolume, masterPan, masterPitch;
  f32 duckVolume, duckPan, duckPitch;
  s32 outputMode;
  BOOL autoUpdate;
  BOOL updating;  // inside hslUpdate's pass over the sounds: a nested update does nothing
  char wavePath[256];
  u32 flags;
};

// The auxiliary-memory layout made by hslInit.
extern ExternalHeap* g_HSL_GCN_ARAM_Heap;
extern u32 g_hslSilenceStart, g_hslSilenceEnd;  // auxiliary byte addresses

// The volume table step for a 0..1 volume.
s32 hslDbMap(f32 volume);

// Runs the end of a bank load whose completion could not be queued on the tick ring.
void hslBankLoadTick();
