// kit_server.cpp -- the movie kit's server thread: it opens each started movie from the disc or
// from memory, reads and decodes it a packet at a time, round the players in turn, and puts the
// pictures into free slots and the sound into the player's queue. It sleeps while no player has
// a free slot or anything left to read.

#include "platform/movie/kit_local.h"

#include "platform/console_memory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace moviekit {
namespace {

// ---- Sources -----------------------------------------------------------------------------------

void on_read(s32 result, DVDFileInfo* file) {
  // Runs as the disc read's completion callback. The result is stored before finished is set, both
  // under source.io, so the wait in fetch_block never sees finished without its result.
  auto* p = static_cast<Player*>(file->cb.userData);
  std::lock_guard<std::mutex> lk(p->source.io);
  p->source.result = result;
  p->source.finished = true;
  p->source.io_done.notify_all();
}

// Fills the read block with the disc bytes at start (a multiple of the block size).
bool fetch_block(Player* p, s64 start) {
  Source& s = p->source;
  const s64 left = s64(s.file.length) - start;
  const s32 bytes = s32(left < kReadBlockBytes ? left : kReadBlockBytes);
  {
    std::lock_guard<std::mutex> lk(s.io);
    // Testing stopping and setting in_flight under one hold of the lock leaves source_cancel two
    // cases: it sees the read in flight and cancels it, or this test keeps the read from starting.
    if (s.stopping) return false;
    // Cleared before the read starts; a value left from the block before would end the wait below
    // at once.
    s.finished = false;
    s.in_flight = true;
    // Disc reads take lengths in multiples of 32, so a last block of 100 bytes is read as 128.
    // block_bytes still records 100, which keeps the padding away from the reader.
    if (!DVDReadAsyncPrio(&s.file, p->read_block, (bytes + 31) & ~31, s32(start), on_read, 2)) {
      s.in_flight = false;
      return false;
    }
  }
  std::unique_lock<std::mutex> lk(s.io);
  s.io_done.wait(lk, [&s] { return s.finished; });
  s.in_flight = false;
  if (s.result < 0) return false;
  s.block_start = start;
  s.block_bytes = bytes;
  return true;
}

// The reader's read callback, run on the server thread inside movie_reader_open, movie_reader_next
// or movie_reader_rewind. It loops because a request may span several blocks, returns a short
// count or 0 at the end of the data, and -1 when a block fails, even if some bytes were already
// copied.
s32 source_read(void* user, u8* buffer, s32 size) {
  auto* p = static_cast<Player*>(user);
  Source& s = p->source;
  const s64 total = s.memory ? s.size : s64(s.file.length);
  s32 done = 0;
  while (done < size && s.position < total) {
    const u8* from;
    s64 available;
    if (s.memory) {
      from = s.bytes + s.position;
      available = total - s.position;
    } else {
      if (s.block_bytes <= 0 || s.position < s.block_start ||
          s.position >= s.block_start + s.block_bytes) {
        // Rounds down to a block boundary. If blocks were 1024 bytes, position 2500 would fetch
        // from 2048 and the copy would begin at index 452.
        if (!fetch_block(p, s.position - s.position % kReadBlockBytes)) return -1;
      }
      from = p->read_block + (s.position - s.block_start);
      available = s.block_start + s.block_bytes - s.position;
    }
    const s32 n = s32(available < size - done ? available : size - done);
    std::memcpy(buffer + done, from, size_t(n));
    done += n;
    s.position += n;
  }
  return done;
}

// Only the position moves. The block is kept, so a seek inside it costs no disc read, and a
// position at or past the end makes the next read return 0.
bool source_seek(void* user, s64 offset) {
  auto* p = static_cast<Player*>(user);
  p->source.position = offset;
  return true;
}

// "MFS:AAAAAAAA.SSSSSSSS": a block of console memory, accepted only inside the console's arena.
bool parse_memory_name(const char* name, Source* s) {
  // 4 characters of prefix, 8 digits, the dot at index 12 and 8 more digits make 21.
  if (std::strncmp(name, "MFS:", 4) != 0 || std::strlen(name) != 21 || name[12] != '.')
    return false;
  char digits[9] = {};
  u32 words[2];
  for (int w = 0; w < 2; w++) {
    // The two words start at offsets 4 and 13. The ninth byte of digits stays zero and ends the
    // string for strtoul.
    std::memcpy(digits, name + 4 + w * 9, 8);
    char* end = nullptr;
    words[w] = u32(std::strtoul(digits, &end, 16));
    if (end != digits + 8) return false;
  }
  const u8* bytes = word_to_addr<const u8>(words[0]);
  // The size is compared with the room left after the address, not added to it, so a huge size
  // cannot wrap round. With 0x100 bytes left, 0x100 is accepted and 0x101 refused.
  if (bytes < console_arena_lo() || bytes > console_arena_hi() ||
      words[1] > u32(console_arena_hi() - bytes))
    return false;
  s->memory = true;
  s->bytes = bytes;
  s->size = words[1];
  return true;
}

bool open_source(Player* p, char* error, u32 error_size) {
  Source& s = p->source;
  char path[kPathBytes];
  // Works on a copy, so reports still show the path as the caller wrote it.
  std::memcpy(path, p->path, sizeof path);
  for (char* c = path; *c; c++)
    if (*c == '\\') *c = '/';
  const char* slash = std::strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  if (std::strncmp(name, "MFS:", 4) == 0) {
    if (parse_memory_name(name, &s)) return true;
    std::snprintf(error, error_size, "not a block of memory");
    return false;
  }
  if (!DVDOpen(path, &s.file)) {
    std::snprintf(error, error_size, "no such movie on the disc");
    return false;
  }
  // on_read finds its player through this pointer, so it has to be set before the first
  // fetch_block.
  s.file.cb.userData = p;  // for the read callback
  s.open = true;
  return true;
}

// ---- Decoding ----------------------------------------------------------------------------------

FrameSlot* free_slot(const Player* p) {
  for (s32 i = 0; i < p->slot_count; i++)
    if (p->slots[i].state == SLOT_FREE) return const_cast<FrameSlot*>(&p->slots[i]);
  return nullptr;
}

// Packs the three planes one after another without row padding, the layout MovieFrame promises. A
// 5x3 picture takes 15 luma bytes and 3x2 = 6 for each chroma plane, 27 in all.
void copy_picture(const MoviePicture& from, u8* to) {
  for (int plane = 0; plane < 3; plane++) {
    const s32 w = plane ? (from.width + 1) / 2 : from.width;
    const s32 h = plane ? (from.height + 1) / 2 : from.height;
    for (s32 y = 0; y < h; y++)
      std::memcpy(to + y * w, from.plane[plane] + y * from.stride[plane], size_t(w));
    to += size_t(w) * size_t(h);
  }
}

bool wants_pictures(const Player* p) { return !p->pictures_ended && free_slot(p); }
bool wants_sound(const Player* p) {
  return p->channels && !p->sound_ended && p->queue_count < kSoundAhead;
}

// A starting movie plays once its first picture and the start of its sound are decoded (or
// its streams are over).
void begin_when_ready(Player* p) {
  if (p->status != MOVIE_STAT_PREP) return;
  // A picture stream that is already over counts as ready; otherwise a movie without pictures
  // would stay in MOVIE_STAT_PREP.
  bool picture = p->pictures_ended;
  for (s32 i = 0; i < p->slot_count && !picture; i++) picture = p->slots[i].state == SLOT_READY;
  const bool sound = !p->channels || p->sound_ended || p->queue_count >= kSoundToStart;
  if (picture && sound) p->status = MOVIE_STAT_PLAYING;
}

// Puts the pending picture into a free slot, if there is one.
void place_picture(Player* p, std::unique_lock<std::mutex>& lk) {
  FrameSlot* slot = free_slot(p);
  if (!slot) return;
  // SLOT_WRITING reserves the slot while the kit lock is released for the copy. The status has to
  // be tested again afterwards, because it may have changed in between.
  slot->state = SLOT_WRITING;
  lk.unlock();
  copy_picture(p->pending, slot->buffer);
  lk.lock();
  p->picture_pending = false;
  if (p->status != MOVIE_STAT_PREP && p->status != MOVIE_STAT_PLAYING) return;  // stopped
  slot->frame = MovieFrame{slot->buffer, p->pending.width, p->pending.height, p->next_number++,
                           p->pending.time};
  slot->state = SLOT_READY;
  p->end_time = std::max(p->end_time, p->pending.time + p->pending.duration);
}

// The movie cannot go on (kit lock held). The player shows the error status only at the next
// retrace tick, after its report has gone out, so a caller that ends the movie on that status
// never loses the report.
void fail(Player* p, const char* message) {
  // Only the first failure of a movie is reported, and none once its status has moved on.
  // reader_failed also makes needs_work pass the player over, so a failed open is not tried again.
  if (p->reader_failed || (p->status != MOVIE_STAT_PREP && p->status != MOVIE_STAT_PLAYING)) return;
  p->reader_failed = true;
  report(p, "%s: %s", p->path, message);
}

void open_movie(Player* p, std::unique_lock<std::mutex>& lk) {
  char error[kMessageBytes] = "";
  lk.unlock();
  MovieReader* reader = nullptr;
  if (open_source(p, error, sizeof error)) {
    const MovieByteSource bytes{
        p, source_read, source_seek,
        p->source.memory ? s64(p->source.size) : s64(p->source.file.length)};
    reader = movie_reader_open(bytes, p->queue ? p->audio_channel : -1, error, sizeof error);
  }
  // Slot buffers are sized for the largest picture given at creation, and copy_picture does no
  // check of its own, so larger movies must be turned away here. The reader is closed on the spot
  // because p->reader does not hold it yet.
  if (reader && (movie_reader_width(reader) > p->create.max_width ||
                 movie_reader_height(reader) > p->create.max_height)) {
    std::snprintf(error, sizeof error, "its pictures (%dx%d) are larger than the player's (%dx%d)",
                  movie_reader_width(reader), movie_reader_height(reader), p->create.max_width,
                  p->create.max_height);
    movie_reader_close(reader);
    reader = nullptr;
  }
  lk.lock();
  p->reader = reader;
  if (!reader) return fail(p, error);
  p->channels = movie_reader_audio_channels(reader);
}

// Both streams of the pass are over: another pass, or the end.
void pass_over(Player* p, std::unique_lock<std::mutex>& lk) {
  if (movie_reader_truncated(p->reader)) report(p, "%s: the movie file ends early", p->path);
  // A movie that was cut short is not looped, even when looping was asked for.
  if (!p->looping || movie_reader_truncated(p->reader)) {
    p->ended = true;
    return;
  }
  char error[kMessageBytes] = "";
  lk.unlock();
  const bool rewound = movie_reader_rewind(p->reader, error, sizeof error);
  lk.lock();
  if (!rewound) return fail(p, error);
  // Clearing both flags lets needs_work choose the player again. next_number and end_time are left
  // alone, so numbering goes on across passes.
  p->pictures_ended = p->sound_ended = false;
}

// One step of work for the player; lk holds the kit lock on entry and exit.
void serve(Player* p, std::unique_lock<std::mutex>& lk) {
  if (!p->reader) return open_movie(p, lk);
  // The pending planes stay valid only until the next reader call, so nothing more is decoded,
  // sound included, until this picture has its slot.
  if (p->picture_pending) return place_picture(p, lk);
  // When both streams want data, the flag flipped below makes them alternate; when only one does,
  // it is decoded whatever the turn. needs_work has made sure that at least one does.
  const bool sound = wants_sound(p) && (p->sound_turn || !wants_pictures(p));
  p->sound_turn = !p->sound_turn;
  lk.unlock();
  char error[kMessageBytes] = "";
  MovieAudio audio{};
  const auto began = std::chrono::steady_clock::now();
  const MovieReadResult got =
      movie_reader_next(p->reader, sound ? MOVIE_STREAM_SOUND : MOVIE_STREAM_PICTURES, &p->pending,
                        &audio, error, sizeof error);
  const auto spent = std::chrono::steady_clock::now() - began;
  lk.lock();
  p->stats.decode_ns += u64(std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count());
  switch (got) {
    case MOVIE_READ_PICTURE:
      p->stats.pictures_decoded++;
      p->picture_pending = true;
      place_picture(p, lk);
      break;
    case MOVIE_READ_AUDIO:
      queue_push(p, audio);
      // 1152 frames at 32000 a second last 0.036 s, so sound starting at 2.0 s moves the end to at
      // least 2.036 s.
      p->end_time = std::max(p->end_time, audio.time + f64(audio.frames) / MOVIE_AUDIO_RATE);
      break;
    case MOVIE_READ_NOTHING: break;
    case MOVIE_READ_END:
      (sound ? p->sound_ended : p->pictures_ended) = true;
      if (p->pictures_ended && (p->sound_ended || !p->channels)) pass_over(p, lk);
      break;
    case MOVIE_READ_ERROR: fail(p, error); break;
  }
  begin_when_ready(p);
}

// Starts after the player served last and wraps round to the head. With players A, B, C and B
// served last, the order tried is C, A, B, so a busy player cannot starve the others.
Player* next_player(Kit& k) {
  Player* start = k.last_served && k.last_served->next ? k.last_served->next : k.players;
  for (Player* p = start; p; p = p->next)
    if (needs_work(p)) return p;
  for (Player* p = k.players; p && p != start; p = p->next)
    if (needs_work(p)) return p;
  return nullptr;
}

void server_main() {
  Kit& k = kit();
  std::unique_lock<std::mutex> lk(k.lock);
  while (!k.server_stop) {
    Player* p = next_player(k);
    if (!p) {
      // The wait releases the kit lock, and the loop then tests server_stop and the players
      // afresh, so a wake-up without work does no harm. Whoever gives a player new work must
      // notify k.work.
      k.work.wait(lk);
      continue;
    }
    k.last_served = p;
    p->serving = true;
    serve(p, lk);
    p->serving = false;
    k.idle.notify_all();
  }
}

}  // namespace

bool needs_work(const Player* p) {
  if (p->status != MOVIE_STAT_PREP && p->status != MOVIE_STAT_PLAYING) return false;
  if (p->reader_failed || p->ended) return false;
  if (!p->reader) return true;
  if (p->picture_pending) return free_slot(p) != nullptr;
  return wants_pictures(p) || wants_sound(p);
}

// The caller holds the kit lock, which the wait releases so that the server can finish its step.
// The player's status should already rule out more work, or the server may take it up again.
void wait_unserved(Player* p, std::unique_lock<std::mutex>& lk) {
  kit().idle.wait(lk, [p] { return !p->serving; });
}

void source_cancel(Player* p) {
  Source& s = p->source;
  bool in_flight;
  {
    std::lock_guard<std::mutex> lk(s.io);
    s.stopping = true;
    in_flight = s.in_flight;
  }
  // Called after s.io is released, since on_read takes the same lock. stopping stays set until
  // source_close, so later fetches fail too.
  if (in_flight) DVDCancel(&s.file.cb);
}

// The player must not be in service, as the server uses the reader and the source without the kit
// lock. The reader goes first because it reads through the source.
void source_close(Player* p) {
  movie_reader_close(p->reader);
  p->reader = nullptr;
  Source& s = p->source;
  if (s.open) DVDClose(&s.file);
  std::lock_guard<std::mutex> lk(s.io);
  s.open = s.memory = s.in_flight = s.finished = s.stopping = false;
  s.bytes = nullptr;
  s.size = 0;
  s.position = 0;
  s.block_start = 0;
  // An empty block makes the next disc movie fetch before it copies, so it never gets bytes of
  // this one.
  s.block_bytes = 0;
}

void server_start() {
  Kit& k = kit();
  std::lock_guard<std::mutex> lk(k.lock);
  if (k.server_running) return;
  k.server_stop = false;
  k.server_running = true;
  k.server = std::thread(server_main);
}

void server_stop() {
  Kit& k = kit();
  {
    std::unique_lock<std::mutex> lk(k.lock);
    if (!k.server_running) return;
    k.server_stop = true;
    k.work.notify_all();
  }
  // Joined without the kit lock, which the server needs to leave its wait. server_running stays
  // true until the join is done, so a server_start meanwhile does not assign over a live thread.
  k.server.join();
  std::lock_guard<std::mutex> lk(k.lock);
  k.server_running = false;
}

}  // namespace moviekit

void MVKM_SetupThrd(void*) { moviekit::server_start(); }

void MVKM_ShutdownThrd() {
  using namespace moviekit;
  // The lock is dropped before mwSfdStop, so each round searches again from the head of the list.
  // The server is stopped only after every player in it is found in MOVIE_STAT_STOP.
  for (;;) {
    Player* playing = nullptr;
    {
      std::lock_guard<std::mutex> lk(kit().lock);
      for (Player* p = kit().players; p && !playing; p = p->next)
        if (p->status != MOVIE_STAT_STOP) playing = p;
    }
    if (!playing) break;
    mwSfdStop(playing);
  }
  server_stop();
}
