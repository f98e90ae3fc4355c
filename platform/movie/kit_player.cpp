// kit_player.cpp -- the movie kit's set-up and players: creation from the caller's memory,
// start, stop and pause, the clock and the statuses, the picture due at each retrace, and the
// main-thread tick that also delivers the kit's reports.

#include "platform/movie/kit_local.h"

#include "platform/os.h"
#include "platform/sdl/vi.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace moviekit {

// Made once and never destroyed: the program may end while the server thread waits on the
// kit's conditions (destroying a condition a thread waits on blocks for ever) or is still
// running, and neither exit, a reset nor a fatal report waits for it.
Kit& kit() {
  static Kit* k = new Kit();  // every field zero
  return *k;
}

void report(Player* p, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(p->message, sizeof p->message, fmt, args);
  va_end(args);
  p->message_pending = true;
}

namespace {

// A picture's due time may be reached this much early (the clock counts in retrace steps).
constexpr f64 kDueSlack = 1e-6;

void* take(Player* p, u32 size) { return p->malloc_fn(p->memory_object, size); }
void give_back(Player* p, void* block) {
  if (block) p->free_fn(p->memory_object, block);
}

// Forgets the movie that played (kit lock held, server away from the player).
void reset_playback(Player* p) {
  for (s32 i = 0; i < p->slot_count; i++) p->slots[i].state = SLOT_FREE;
  p->ended = p->pictures_ended = p->sound_ended = false;
  p->reader_failed = false;
  p->picture_pending = false;
  p->clock = 0;
  p->end_time = 0;
  p->next_number = 0;
  p->channels = 0;
  queue_clear(p);
}

// Stops the player's movie; lk holds the kit lock and still does on return.
void stop_locked(Player* p, std::unique_lock<std::mutex>& lk) {
  if (p->status == MOVIE_STAT_STOP) return;
  p->status = MOVIE_STAT_STOP;
  lk.unlock();
  source_cancel(p);
  lk.lock();
  wait_unserved(p, lk);
  voices_release(p);
  source_close(p);
  reset_playback(p);
}

void start(Player* p, const char* path, bool looping) {
  Kit& k = kit();
  std::unique_lock<std::mutex> lk(k.lock);
  stop_locked(p, lk);
  p->looping = looping;
  p->status = MOVIE_STAT_PREP;
  if (!path || std::strlen(path) >= sizeof p->path) {
    p->status = MOVIE_STAT_ERROR;
    report(p, "movie path too long");
    return;
  }
  std::strcpy(p->path, path);
  p->last_retrace = VIGetRetraceCount();
  k.work.notify_all();
}

// The newest ready slot whose picture is due, releasing the older due ones (kit lock held).
FrameSlot* due_slot(Player* p) {
  FrameSlot* due = nullptr;
  for (s32 i = 0; i < p->slot_count; i++) {
    FrameSlot& s = p->slots[i];
    if (s.state != SLOT_READY || s.frame.time > p->clock + kDueSlack) continue;
    if (due && due->frame.frame_number > s.frame.frame_number) {
      s.state = SLOT_FREE;
      continue;
    }
    if (due) due->state = SLOT_FREE;
    due = &s;
  }
  return due;
}

bool holds_pictures(const Player* p) {
  for (s32 i = 0; i < p->slot_count; i++)
    if (p->slots[i].state != SLOT_FREE) return true;
  return p->picture_pending;
}

// The clock, the end of the movie and its sound, once per retrace wait (kit lock held).
void tick(Player* p, u32 retrace, f32 rate) {
  const u32 retraces = retrace - p->last_retrace;
  p->last_retrace = retrace;
  if (p->reader_failed && (p->status == MOVIE_STAT_PREP || p->status == MOVIE_STAT_PLAYING)) {
    p->status = MOVIE_STAT_ERROR;  // its report went out before this tick
    return;
  }
  if (p->status != MOVIE_STAT_PLAYING) return;
  if (!p->paused) p->clock += f64(retraces) / rate;
  if (p->ended && !holds_pictures(p) && p->clock + kDueSlack >= p->end_time) {
    p->status = MOVIE_STAT_PLAYEND;
    voices_release(p);
    return;
  }
  voices_service(p);
}

}  // namespace
}  // namespace moviekit

using namespace moviekit;

void MVK_SetupDvdFs(void*) { DVDInit(); }

void MVKM_SetCbErr(MovieKitErrorFn callback, void* object) {
  std::lock_guard<std::mutex> lk(kit().lock);
  kit().error_fn = callback;
  kit().error_object = object;
}

void mwPlyInitSfdFx(const MovieKitInit* init) {
  std::lock_guard<std::mutex> lk(kit().lock);
  kit().display_rate = init && init->display_rate > 1.0f ? init->display_rate : 60.0f;
  kit().initialised = true;
}

void mwPlyFinishSfdFx() {
  std::lock_guard<std::mutex> lk(kit().lock);
  kit().initialised = false;
}

void mwPlySetMallocFn(MovieKitMallocFn malloc_fn, MovieKitFreeFn free_fn, void* object) {
  std::lock_guard<std::mutex> lk(kit().lock);
  kit().malloc_fn = malloc_fn;
  kit().free_fn = free_fn;
  kit().memory_object = object;
}

void MVKM_ExecMain() {
  Kit& k = kit();
  const u32 retrace = VIGetRetraceCount();
  char message[kMessageBytes];
  for (;;) {
    // Reports go out one at a time without the lock: the callback may call the kit.
    MovieKitErrorFn fn = nullptr;
    void* object = nullptr;
    {
      std::lock_guard<std::mutex> lk(k.lock);
      for (Player* p = k.players; p; p = p->next) {
        if (!p->message_pending) continue;
        p->message_pending = false;
        std::memcpy(message, p->message, sizeof message);
        fn = k.error_fn;
        object = k.error_object;
        break;
      }
      if (!fn) {
        for (Player* p = k.players; p; p = p->next) tick(p, retrace, k.display_rate);
        return;
      }
    }
    fn(object, message);
  }
}

MoviePlayer* mwPlyCreateMovie(const MovieKitCreate* create) {
  Kit& k = kit();
  std::unique_lock<std::mutex> lk(k.lock);
  if (!k.initialised || !k.server_running || !k.malloc_fn || !create || create->max_width <= 0 ||
      create->max_height <= 0 || create->max_width > MOVIE_MAX_SIDE ||
      create->max_height > MOVIE_MAX_SIDE)
    return nullptr;
  void* block = k.malloc_fn(k.memory_object, sizeof(Player));
  if (!block) return nullptr;
  Player* p = new (block) Player();
  p->create = *create;
  p->malloc_fn = k.malloc_fn;
  p->free_fn = k.free_fn;
  p->memory_object = k.memory_object;
  p->slot_count = std::clamp(create->frame_pool, 1, kMaxSlots - 2) + 2;
  const u32 w = u32(create->max_width), h = u32(create->max_height);
  p->frame_bytes = (w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2) + 31) & ~31u;
  bool ok = (p->read_block = static_cast<u8*>(take(p, kReadBlockBytes))) != nullptr;
  for (s32 i = 0; ok && i < p->slot_count; i++)
    ok = (p->slots[i].buffer = static_cast<u8*>(take(p, p->frame_bytes))) != nullptr;
  if (ok && create->audio_streams > 0)
    ok = (p->queue = static_cast<s16*>(take(p, kQueueFrames * 2 * sizeof(s16)))) != nullptr;
  if (!ok) {
    for (s32 i = 0; i < p->slot_count; i++) give_back(p, p->slots[i].buffer);
    give_back(p, p->read_block);
    MovieKitFreeFn free_fn = p->free_fn;
    void* object = p->memory_object;
    p->~Player();
    free_fn(object, block);
    return nullptr;
  }
  p->audio_channel = 0;
  p->voices.ring = -1;
  p->status = MOVIE_STAT_STOP;
  p->next = k.players;
  k.players = p;
  return p;
}

void mwSfdDestroy(MoviePlayer* p) {
  if (!p) return;
  Kit& k = kit();
  std::unique_lock<std::mutex> lk(k.lock);
  stop_locked(p, lk);
  wait_unserved(p, lk);
  for (Player** link = &k.players; *link; link = &(*link)->next)
    if (*link == p) {
      *link = p->next;
      break;
    }
  if (k.last_served == p) k.last_served = nullptr;
  lk.unlock();
  for (s32 i = 0; i < p->slot_count; i++) give_back(p, p->slots[i].buffer);
  give_back(p, p->read_block);
  give_back(p, p->queue);
  MovieKitFreeFn free_fn = p->free_fn;
  void* object = p->memory_object;
  p->~Player();
  free_fn(object, p);
}

void mwPlySetAudioCh(MoviePlayer* p, s32 channel) { p->audio_channel = channel; }
void mwPlySetSubtitleCh(MoviePlayer* p, s32 channel) { p->subtitle_channel = channel; }
void mwPlySetSyncMode(MoviePlayer* p, s32 mode) { p->sync_mode = mode; }
void mwPlySetFrmSync(MoviePlayer* p, s32 on) { p->frame_sync = on; }

void mwSfdSetOutVol(MoviePlayer* p, s32 volume) {
  std::lock_guard<std::mutex> lk(kit().lock);
  p->volume = std::clamp(volume, -960, 0);
  voices_volume(p);
}

s32 mwSfdGetOutVol(const MoviePlayer* p) {
  std::lock_guard<std::mutex> lk(kit().lock);
  return p->volume;
}

void mwSfdStartFname(MoviePlayer* p, const char* path) { start(p, path, false); }
void mwPlyStartFnameLp(MoviePlayer* p, const char* path) { start(p, path, true); }

void mwSfdStop(MoviePlayer* p) {
  std::unique_lock<std::mutex> lk(kit().lock);
  stop_locked(p, lk);
}

void mwSfdPause(MoviePlayer* p, s32 on) {
  std::lock_guard<std::mutex> lk(kit().lock);
  if (p->paused == (on != 0)) return;
  p->paused = on != 0;
  p->last_retrace = VIGetRetraceCount();  // the clock goes on from the unpause
  voices_pause(p, p->paused);
}

s32 mwSfdGetStat(const MoviePlayer* p) {
  std::lock_guard<std::mutex> lk(kit().lock);
  return p->status;
}

void mwPlyGetCurFrm(MoviePlayer* p, MovieFrame* frame) {
  Kit& k = kit();
  std::lock_guard<std::mutex> lk(k.lock);
  *frame = MovieFrame{};
  if (p->status != MOVIE_STAT_PLAYING) return;
  FrameSlot* due = nullptr;
  for (s32 i = 0; i < p->slot_count && !due; i++)
    if (p->slots[i].state == SLOT_HELD) due = &p->slots[i];
  if (!due && (due = due_slot(p)) != nullptr) {
    due->state = SLOT_HELD;
    k.work.notify_all();  // slots came free
  }
  if (due) *frame = due->frame;
}

void mwPlyRelCurFrm(MoviePlayer* p) {
  Kit& k = kit();
  std::lock_guard<std::mutex> lk(k.lock);
  for (s32 i = 0; i < p->slot_count; i++)
    if (p->slots[i].state == SLOT_HELD) {
      p->slots[i].state = SLOT_FREE;
      k.work.notify_all();
    }
}

void mwPlyFxSetOutBufPitchHeight(MoviePlayer* p, s32 pitch, s32 height) {
  p->out_pitch = pitch;
  p->out_height = height;
}

MovieKitHostStats movie_kit_host_stats(const MoviePlayer* p) {
  std::lock_guard<std::mutex> lk(kit().lock);
  MovieKitHostStats s = p->stats;
  s.voices = u32(p->voices.count);
  return s;
}

void movie_kit_host_wait_idle(MoviePlayer* p) {
  std::unique_lock<std::mutex> lk(kit().lock);
  kit().idle.wait(lk, [p] { return !p->serving && !needs_work(p); });
}
