// core.cpp -- the sound system: start-up and the auxiliary-memory layout, the volume table, the
// 5 ms time base, the tick with its interrupt-to-main ring, the update that mixes master, duck,
// sound and wave settings into every voice, and the whole-system operations.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "audio/hsl/aramblock_local.h"
#include "audio/hsl/extheap_local.h"
#include "audio/hsl/hsl_local.h"
#include "audio/hsl/soundbuffer_local.h"
#include "audio/hsl/stream_local.h"
#include "kernel/file/hvfile.h"
#include "kernel/mem/game_heaps.h"
#include "platform/sdl/ax.h"
#include "platform/sdl/mix.h"
#include "platform/os.h"

// hslInit builds the one system gMsi points to, along with the audio layer, the pools and the
// auxiliary-memory heap; until it succeeds, hslTick has no system to update. Two contexts then run
// side by side: the 5 ms audio callback advances a frame counter, and hslTick updates sounds, runs
// queued callbacks and polls files and banks. They share the counter, which is atomic, and the
// ring, which is changed only with interrupts disabled. The whole-system setters just store values
// in the system, and hslUpdate carries them to the voices on its next pass.
_hslSystem* gMsi;
ListPool g_hslSoundPool;
ListPool g_hslAdjustPool;
ExternalHeap* g_HSL_GCN_ARAM_Heap;
// The end is exclusive: with 0x400 silent bytes it is base + 0x400, the first byte of the stream
// cache.
u32 g_hslSilenceStart, g_hslSilenceEnd;

namespace {

constexpr u32 kSilenceBytes = 0x400;
constexpr u32 kHeapAlignShift = 5;
constexpr u32 kHeapDescriptors = 176;

s16 g_dbmap[101];
std::atomic<u32> g_frames;  // audio frames since start-up

// head is the oldest entry and tail the next free slot. They are equal both when the ring is empty
// and when it is full, so count tells the two apart.
struct TickRing {
  struct Entry {
    void (*function)(void*);
    void* argument;
  } entry[HSL_TICK_CALLBACKS];
  int head, tail, count;
};
TickRing g_ring;

CriticalSection g_heap_cs;  // guards the external heap
std::atomic<bool> g_silence_pending;
alignas(32) const u8 g_zeros[kSilenceBytes] = {};
hslPrintSink g_sink;

const hslInitParam kDefaultInit = {12, 1, 10};

void heap_enter(void* cs) { EnterCriticalCodeSection(static_cast<CriticalSection*>(cs)); }
void heap_leave(void* cs) { LeaveCriticalCodeSection(static_cast<CriticalSection*>(cs)); }
void* heap_records_alloc(u32 size) { return hslAlloc(size, "ARAM heap records"); }

void silence_copied(ARQRequest*) { g_silence_pending = false; }

// Entry i is 20*log10(0.7*i/100) in tenths of a decibel, truncated towards zero. For i = 100, v is
// 0.7 and the entry is -30; for i = 50, v is 0.35 and the entry is -91. Zero has no logarithm, so
// entry 0 is set directly to the floor of -904.
void build_dbmap() {
  g_dbmap[0] = -904;
  for (int i = 1; i <= 100; i++) {
    const double v = 0.7 * i / 100.0;
    const int db = static_cast<int>(100.0 * std::log10(v * v));
    g_dbmap[i] = static_cast<s16>(std::max(db, -904));
  }
}

// The audio frame, every 5 ms with interrupts disabled.
void HSL_GCN_AXUserCallback() {
  // This count is the clock behind hslGetTime. Relaxed order is enough because no other data is
  // published through it.
  g_frames.fetch_add(1, std::memory_order_relaxed);
  MIXUpdateSettings();
  SoundBuffer::SB_AXUserCallback();
}

// The auxiliary-memory layout, made once: the silent buffer, the stream cache, the heap.
bool setup_aram(u32 base, u32 size) {
  // The heap pointer doubles as the "already laid out" mark. If hslInit fails at a later step and
  // is called again, the first layout stays and the new base and size are ignored.
  if (g_HSL_GCN_ARAM_Heap) return true;
  const u32 cache = HSL_STREAM_CACHE_BUFFERS * HSL_STREAM_CACHE_BUFFER_SIZE;
  // Equality is refused too, since it would leave zero bytes for the heap; past this test the size
  // subtraction below cannot wrap.
  if (size <= kSilenceBytes + cache) {
    hslDebugPrintf("hslInit: 0x%x bytes of ARAM hold no heap after the stream cache.\n", size);
    return false;
  }
  hslArqRequest_Init();
  g_hslSilenceStart = base;
  g_hslSilenceEnd = base + kSilenceBytes;
  // Set before the request is posted: the copy may finish at once, and setting the flag afterwards
  // would overwrite the callback's false and leave the wait below spinning forever.
  g_silence_pending = true;
  // Static because the transfer queue uses the request until the copy ends, and the heap failure
  // path returns without waiting for that.
  static ARQRequest silence;
  ARQPostRequest(&silence, 0, ARQ_TYPE_MRAM_TO_ARAM, ARQ_PRIORITY_HIGH, addr_to_word(g_zeros), base,
                 kSilenceBytes, silence_copied);
  hslStreamCache_Initialize_A(base + kSilenceBytes);
  InitCriticalCodeSection(&g_heap_cs);
  ExternalHeap_SetSysMemRoutines(heap_records_alloc, hslFree);
  ExternalHeap_SetSysMutexRoutines(heap_enter, heap_leave);
  const u32 heap_start = base + kSilenceBytes + cache;
  g_HSL_GCN_ARAM_Heap = ExternalHeap_Create(heap_start, size - (heap_start - base), kHeapAlignShift,
                                            kHeapDescriptors);
  if (!g_HSL_GCN_ARAM_Heap) {
    hslDebugPrintf("hslInit: Out of memory allocating the ARAM heap.\n");
    return false;
  }
  ExternalHeap_SetMutex(g_HSL_GCN_ARAM_Heap, &g_heap_cs);
  while (g_silence_pending) OSYieldThread();
  return true;
}

// One zeroed block holds the whole pool. On failure the pool is left untouched, so a later hslInit
// can try again.
bool attach_pool(ListPool* pool, u32 count, u32 size, const char* what) {
  void* memory = hslCalloc(ListPoolMemorySize(count, size), what);
  if (!memory) return false;
  ListPoolAttach(pool, memory, count, size);
  return true;
}

void free_tracks(_hslSystem* s) {
  if (!s->tracks) return;
  // Covers every possible track, not just trackCount: the array is allocated zeroed at full size
  // and hslFree ignores null, so this also works when hslInit stops halfway through the queues.
  for (int i = 0; i < HSL_MAX_TRACKS; i++) hslFree(s->tracks[i].queue);
  hslFree(s->tracks);
  s->tracks = nullptr;
}

// Runs fn with the auto-update flag cleared, setting it again afterwards.
template <class F>
void without_auto_update(_hslSystem* s, F&& fn) {
  // The flag ends up TRUE whatever it was before, so a nested use would switch it back on when the
  // inner call ends.
  s->autoUpdate = FALSE;
  fn();
  s->autoUpdate = TRUE;
}

}  // namespace

// ---- Memory and debug print ------------------------------------------------------------------

void* hslAlloc(u32 size, const char* what) {
  return hvMemMalloc(HVSOUND_HEAP, size, HV_MEM_ALIGN_32, what);
}
void* hslCalloc(u32 size, const char* what) {
  return hvMemCalloc(HVSOUND_HEAP, 1, size, HV_MEM_ALIGN_32, what);
}
void hslFree(void* block) {
  if (block) hvMemFree(block);
}

// A null sink returns output to the standard-output path.
void hslSetDebugPrintSink(hslPrintSink sink) { g_sink = sink; }

void hslDebugPrintf(const char* fmt, ...) {
  char text[260];
  va_list args;
  va_start(args, fmt);
  // Longer messages are cut to 259 characters plus the terminator.
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  if (g_sink)
    g_sink(text);
  else if (os_host_notes_on())  // a developer's note: a --verbose run of the game shows it
    std::fputs(text, stdout);
}

// Builds without NDEBUG stop in OSPanic; the others log the place and return, so callers must be
// able to carry on after this call.
void hslInvariantBroken(const char* what, const char* file, int line) {
  hslDebugPrintf("HSL DID SOMETHING BAD!!!\n");
#ifndef NDEBUG
  OSPanic(file, line, "sound library: %s", what);
#else
  hslDebugPrintf("  %s (%s:%d)\n", what, file, line);
#endif
}

// ---- Start-up --------------------------------------------------------------------------------

_hslSystem* hslInit(const hslInitParam* init, const hslSysInitParam* sysinit) {
  if (gMsi) {
    hslDebugPrintf("hslInit: only ONE system supported, already inited.\n");
    return nullptr;
  }
  if (!init) init = &kDefaultInit;
  if (!sysinit) {
    hslDebugPrintf("hslInit: console requires hslSysInitParam.\n");
    return nullptr;
  }
  u32 voices = sysinit->voiceCount ? sysinit->voiceCount : 64;
  if (sysinit->firstVoice != 0) {
    hslDebugPrintf("SysInit: UNSUPPORTED 'reserved' voices %d-%d, starting from 0 instead\n", 0,
                   sysinit->firstVoice - 1);
    voices = voices > sysinit->firstVoice ? voices - sysinit->firstVoice : 0;
  }
  (void)voices;  // the voice library hands out all of its voices by priority

  build_dbmap();
  _hslSystem* s = static_cast<_hslSystem*>(hslCalloc(sizeof(_hslSystem), "hslSystem"));
  if (!s) {
    hslDebugPrintf("hslInit: Out of memory allocating hslSystem.\n");
    return nullptr;
  }
  // The pools are global and outlive a failed hslInit; testing nodes lets the next attempt reuse
  // them instead of allocating again.
  if ((!g_hslSoundPool.nodes &&
       !attach_pool(&g_hslSoundPool, HSL_MAX_SOUNDS, sizeof(_hslSound), "hsl sounds")) ||
      (!g_hslAdjustPool.nodes &&
       !attach_pool(&g_hslAdjustPool, HSL_MAX_ADJUSTS, sizeof(_hslAdjust), "hsl adjusts"))) {
    hslDebugPrintf("hslInit: Out of memory allocating the sound pools.\n");
    hslFree(s);
    return nullptr;
  }

  // Order matters: the transfer queue must be up before setup_aram posts its copy, and the mixer
  // before the callback is registered, because that callback calls MIXUpdateSettings. Frames may
  // run from then on while gMsi is still null.
  AIInit(nullptr);
  ARQInit();
  AXInitEx(1);
  MIXInit();
  AXSetMode(AX_MODE_DPL2);
  AXRegisterCallback(HSL_GCN_AXUserCallback);
  const u32 mode = MIXGetSoundMode();
  s->outputMode = mode == MIX_SOUND_MODE_MONO ? HSL_OUTPUT_MONO
                  : mode == MIX_SOUND_MODE_SURROUND || mode == MIX_SOUND_MODE_DPL2
                      ? HSL_OUTPUT_SURROUND
                      : HSL_OUTPUT_STEREO;

  if (!setup_aram(sysinit->aramBase, sysinit->aramSize) || !hslStreamFile_Initialize()) {
    hslFree(s);
    return nullptr;
  }

  // The array always has HSL_MAX_TRACKS slots, but only the first trackCount get a queue; the rest
  // keep a null one.
  s->trackCount = std::clamp(init->trackCount, 0, HSL_MAX_TRACKS);
  s->tracks = static_cast<hslTrack*>(hslCalloc(HSL_MAX_TRACKS * sizeof(hslTrack), "hsl tracks"));
  if (!s->tracks) {
    hslDebugPrintf("hslInit: Out of memory allocating tracks.\n");
    hslFree(s);
    return nullptr;
  }
  for (int i = 0; i < s->trackCount; i++) {
    s->tracks[i].queue = static_cast<_hslBankSound**>(
        hslCalloc(HSL_TRACK_QUEUE_LENGTH * sizeof(_hslBankSound*), "hsl track queue"));
    if (!s->tracks[i].queue) {
      hslDebugPrintf("hslInit: Out of memory allocating track queues.\n");
      free_tracks(s);
      hslFree(s);
      return nullptr;
    }
  }

  s->masterVolume = s->masterPitch = 1.0f;
  s->duckVolume = s->duckPitch = 1.0f;
  s->masterPan = s->duckPan = 0.0f;
  s->autoUpdate = TRUE;
  s->flags = init->flags | sysinit->flags;
  InitCriticalCodeSection(&s->cs);
  // Published last, with the critical section ready, because hslTick calls hslUpdate as soon as
  // gMsi is set.
  gMsi = s;
  return s;
}

void hslSetWavePath(_hslSystem* system, const char* path) {
  if (!system) return;
  // A null path stores an empty string, and a long one is cut to leave room for the terminator.
  const size_t n = path ? strnlen(path, sizeof system->wavePath - 1) : 0;
  if (n) std::memcpy(system->wavePath, path, n);
  system->wavePath[n] = '\0';
}

// ---- Time, volume table ----------------------------------------------------------------------

f32 hslGetTime() {
  return static_cast<f32>(g_frames.load(std::memory_order_relaxed)) * HSL_FRAME_SECONDS;
}

// The range is tested before the cast, since converting an out-of-range float to int is undefined.
// A volume of 0.505 gives 50.5 steps, index 50 and -91; 1.0 and above use entry 100.
s32 hslDbMap(f32 volume) {
  const f32 steps = 100.0f * volume;
  const int i = steps >= 100.0f ? 100 : steps > 0.0f ? static_cast<int>(steps) : 0;  // NaN: 0
  return g_dbmap[i];
}

s32 hslWaveGetDbMapEntryRelative(f32 volume) { return hslDbMap(volume); }

// ---- Tick ------------------------------------------------------------------------------------

BOOL hslTickCallBack_Queue(void (*function)(void*), void* argument) {
  BOOL level = OSDisableInterrupts();
  const bool room = g_ring.count < HSL_TICK_CALLBACKS;
  if (room) {
    g_ring.entry[g_ring.tail] = {function, argument};
    g_ring.tail = (g_ring.tail + 1) % HSL_TICK_CALLBACKS;
    g_ring.count++;
  }
  OSRestoreInterrupts(level);
  if (!room)
    hslDebugPrintf("HSL ERROR: tick callback ring full (%d); call dropped\n", HSL_TICK_CALLBACKS);
  return room ? TRUE : FALSE;
}

void hslTick() {
  hvFileTick();
  hslStreamFile_Tick();
  SoundBuffer::SB_HslTickCallback();
  if (gMsi) hslUpdate(gMsi);

  BOOL level = OSDisableInterrupts();
  // Only the entries present now are run. They can be read with interrupts on because count still
  // covers them, so new entries land beyond them. A callback must not call hslTick, which would
  // find the same entries again.
  const int head = g_ring.head, count = g_ring.count;
  OSRestoreInterrupts(level);
  if (count > 0) {
    for (int i = 0; i < count; i++) {
      const TickRing::Entry e = g_ring.entry[(head + i) % HSL_TICK_CALLBACKS];
      if (e.function) e.function(e.argument);
    }
    level = OSDisableInterrupts();
    g_ring.head = (head + count) % HSL_TICK_CALLBACKS;
    // Subtracts instead of clearing, to keep calls queued during the drain: with 3 taken and 1
    // added, count goes from 4 to 1 and head lands on the new entry.
    g_ring.count -= count;
    OSRestoreInterrupts(level);
  }
  hslBankLoadTick();
}

void hslUpdate(_hslSystem* system) {
  // The updating flag turns a nested call, made from within an update, into a no-op.
  if (!system || system->updating) return;
  EnterCriticalCodeSection(&system->cs);
  system->updating = TRUE;
  const f32 now = hslGetTime();
  // c points at the link that leads to the current node. If the update unlinks n, *c already names
  // its successor, so c stays put and n, which may have been released, is not read again.
  for (ListNode** c = &system->activeSounds; *c;) {
    ListNode* n = *c;
    hslUpdateSound(system, n, now);
    if (*c == n) c = &n->next;  // else the sound left the list
  }
  for (ListNode** c = &system->systemAdjusts; *c;) {
    ListNode* n = *c;
    hslUpdateAdjust(system, n, now);
    if (*c == n) c = &n->next;
  }
  for (ListNode* n = system->activeSounds; n; n = n->next) {
    _hslSound* snd = hslSoundOf(n);
    // A nonzero pauseTime marks a paused sound; its adjusts and waves stand still, though
    // hslUpdateSound above still sees it.
    if (snd->pauseTime != 0.0f) continue;
    for (ListNode** c = &snd->adjusts; *c;) {
      ListNode* a = *c;
      hslUpdateAdjust(system, a, now);
      if (*c == a) c = &a->next;
    }
    for (_hslWave* w = snd->waves; w; w = w->next) {
      hslWaveRefreshStatus(w);
      if (w->flags & HSL_WAVEF_PLAYING) hslWaveMix(w);
    }
  }
  system->updating = FALSE;
  LeaveCriticalCodeSection(&system->cs);
  // Runs after the flag is cleared and the lock released, so track work is outside the update's
  // critical section.
  hslUpdateTracks(system);
}

// ---- Whole system ----------------------------------------------------------------------------

void hslStopAll(_hslSystem* system) {
  if (!system) return;
  // Takes the head again each time because deactivation changes the list; the loop ends only if
  // hslSoundDeactivate removes the sound from it.
  without_auto_update(system, [&] {
    while (system->activeSounds) hslSoundDeactivate(hslSoundOf(system->activeSounds), TRUE);
  });
}

void hslPauseAll(_hslSystem* system) {
  if (!system) return;
  without_auto_update(system, [&] {
    const f32 now = hslGetTime();
    for (ListNode* n = system->activeSounds; n; n = n->next) {
      _hslSound* snd = hslSoundOf(n);
      // Sounds already paused keep their first pause time, so resuming accounts for the whole
      // pause.
      if (snd->pauseTime != 0.0f) continue;
      // A pause at time 0 must still read as paused.
      snd->pauseTime = now > 0.0f ? now : HSL_FRAME_SECONDS;
      for (_hslWave* w = snd->waves; w; w = w->next) hslWavePause(w);
    }
  });
}

void hslUnPauseAll(_hslSystem* system) {
  if (!system) return;
  without_auto_update(system, [&] {
    const f32 now = hslGetTime();
    for (ListNode* n = system->activeSounds; n; n = n->next) {
      _hslSound* snd = hslSoundOf(n);
      if (snd->pauseTime == 0.0f) continue;
      // Every time stamp moves forward by the length of the pause, so elapsed times carry on where
      // they stopped. Paused at 10.0 and resumed at 12.5, a sound with time 8.0 moves to 10.5, and
      // an adjust from 9.0 to 11.0 moves to 11.5 to 13.5.
      const f32 paused = now - snd->pauseTime;
      for (_hslWave* w = snd->waves; w; w = w->next) hslWaveResume(w);
      snd->time += paused;
      for (ListNode* a = snd->adjusts; a; a = a->next) {
        _hslAdjust* adj = static_cast<_hslAdjust*>(a->element);
        adj->startTime += paused;
        adj->endTime += paused;
      }
      snd->pauseTime = 0.0f;
    }
  });
}

void hslSetVol(_hslSystem* system, f32 volume) {
  if (system) system->masterVolume = volume;
}
f32 hslGetVol(_hslSystem* system) { return system ? system->masterVolume : 0.0f; }
void hslSetDuckVol(_hslSystem* system, f32 volume) {
  if (system) system->duckVolume = volume;
}
void hslUnDuckAll(_hslSystem* system) {
  if (!system) return;
  system->duckVolume = system->duckPitch = 1.0f;
  system->duckPan = 0.0f;
}

// Names match without regard to case, and registering a known name replaces its function in place.
// FALSE means a null system, a null or empty name, or no memory.
BOOL hslRegisterCallback(_hslSystem* system, const char* name, hslCallbackFn function) {
  if (!system || !name || !*name) return FALSE;
  for (hslCallbackEntry* e = system->callbacks; e; e = e->next)
    if (hvFileStringCompareIgnoreCase(e->name, name) == 0) {
      e->function = function;
      return TRUE;
    }
  const u32 len = static_cast<u32>(std::strlen(name));
  // Entry and name share one block, with the name right behind the entry: "Fire" adds 5 bytes,
  // terminator included. The caller's string need not outlive the call, and name must not be freed
  // on its own.
  hslCallbackEntry* e =
      static_cast<hslCallbackEntry*>(hslAlloc(sizeof(hslCallbackEntry) + len + 1, "hsl callback"));
  if (!e) return FALSE;
  e->name = reinterpret_cast<char*>(e + 1);
  std::memcpy(e->name, name, len + 1);
  e->function = function;
  e->next = system->callbacks;
  system->callbacks = e;
  return TRUE;
}

// This and hslResumeSpuDma have no effect and keep no count, so calls need not be paired.
void hslSuspendSpuDma() {}
void hslResumeSpuDma() {}
