// kit_local.h -- the movie kit's players and shared state, private to the kit: the picture slots
// the server thread fills and the main thread hands out, the sound queue between them, the
// byte source, and the voices that play the sound.
#pragma once

#include "platform/movie/movie_kit.h"
#include "platform/moviefile/movie_file.h"
#include "platform/dvd.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

struct AXVPB;

namespace moviekit {

constexpr u32 kPathBytes = 260;
constexpr u32 kMessageBytes = 256;
constexpr s32 kMaxSlots = 8;  // pictures a player holds: the pool, the one shown, one decoding
constexpr u32 kReadBlockBytes = 32 * 1024;          // disc reads, 32 KB at 32 KB bounds
constexpr u32 kQueueFrames = 2 * MOVIE_AUDIO_RATE;  // two seconds of decoded sound

enum SlotState : u8 { SLOT_FREE, SLOT_WRITING, SLOT_READY, SLOT_HELD };

struct FrameSlot {
  u8* buffer;
  SlotState state;
  MovieFrame frame;
};

// Where a playing movie's bytes come from: a block of console memory or a file of the disc.
struct Source {
  bool memory;
  const u8* bytes;  // memory
  u32 size;
  s64 position;
  DVDFileInfo file;  // disc
  bool open;
  s64 block_start;  // disc bytes held in the player's read block
  s32 block_bytes;
  // A read in flight and its end (the drive's callback fills them).
  std::mutex io;
  std::condition_variable io_done;
  bool in_flight, finished, stopping;
  s32 result;
};

// The voices that play a movie's sound from a ring in auxiliary memory (main thread only).
struct Voices {
  AXVPB* voice[2];
  s32 count;
  s32 ring;     // ring slot in the kit's auxiliary memory, -1 none
  s64 played;   // ring samples the voices have played (unwrapped)
  s64 written;  // ring samples written so far
  u32 last_position;
  f64 base;  // clock time of ring sample 0
  bool running;
};

}  // namespace moviekit

// The kit's handle is its player record.
struct MoviePlayer {
  // Set at creation.
  MovieKitCreate create;
  MovieKitMallocFn malloc_fn;
  MovieKitFreeFn free_fn;
  void* memory_object;
  s32 slot_count;
  u32 frame_bytes;
  moviekit::FrameSlot slots[moviekit::kMaxSlots];
  s16* queue;  // sound decoded ahead: kQueueFrames interleaved frames (null: no sound)
  u8* read_block;

  // Settings (main thread).
  s32 audio_channel, subtitle_channel, sync_mode, frame_sync;
  s32 volume;

  // Playback, shared with the server thread under the kit's lock.
  s32 status;
  bool looping, paused;
  bool ended;                        // the data is over (not looping)
  bool pictures_ended, sound_ended;  // in this pass
  bool sound_turn;                   // the server decodes sound next when both streams want it
  bool serving;                      // the server thread is working on this player
  bool reader_failed;
  char path[moviekit::kPathBytes];
  f64 clock;
  u32 last_retrace;
  f64 end_time;  // of the last picture or sound, once ended
  s32 next_number;
  s32 channels;  // of the sound, 0 none
  u32 queue_head, queue_count;
  f64 queue_time;  // of the frame at the head
  char message[moviekit::kMessageBytes];
  bool message_pending;
  MovieKitHostStats stats;
  MoviePlayer* next;

  // The server thread's own.
  MovieReader* reader;
  bool picture_pending;  // the reader's last picture waits for a free slot
  MoviePicture pending;
  moviekit::Source source;

  // Main thread: output.
  moviekit::Voices voices;
  s32 out_pitch, out_height;
};

namespace moviekit {

using Player = MoviePlayer;

// The kit-wide state.
struct Kit {
  std::mutex lock;               // every player's shared fields and the list
  std::condition_variable work;  // the server thread waits here for work
  std::condition_variable idle;  // players wait here for the server to leave them
  bool initialised;
  std::thread server;  // joined only by server_stop
  bool server_running, server_stop;
  f32 display_rate;
  MovieKitErrorFn error_fn;
  void* error_object;
  MovieKitMallocFn malloc_fn;
  MovieKitFreeFn free_fn;
  void* memory_object;
  Player* players;
  Player* last_served;
};
Kit& kit();

// The server thread (kit_server.cpp).
void server_start();
void server_stop();
// True when the player has decoding to do (kit lock held).
bool needs_work(const Player* p);
// Waits until the server thread has let go of the player (kit lock held through lk).
void wait_unserved(Player* p, std::unique_lock<std::mutex>& lk);
// Ends the player's source: a read in flight is cancelled (no lock held).
void source_cancel(Player* p);
// Closes the reader and the source (the server has let go of the player).
void source_close(Player* p);

// Sound decoded ahead that starts a movie, and at most ahead of the clock (frames).
constexpr u32 kSoundToStart = MOVIE_AUDIO_RATE / 5;
constexpr u32 kSoundAhead = kQueueFrames / 2;

// Queues a message for the error callback (kit lock held).
void report(Player* p, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Sound (kit_audio.cpp), all on the main thread with the kit lock held.
void queue_push(Player* p, const MovieAudio& audio);
void queue_clear(Player* p);
void voices_service(Player* p);
void voices_pause(Player* p, bool paused);
void voices_release(Player* p);
void voices_volume(Player* p);

}  // namespace moviekit
