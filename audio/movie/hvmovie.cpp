// hvmovie.cpp -- the movie library over the movie kit: its one set-up, players around kit
// players, start and stop by name, the tick once per retrace that follows the kit's status and
// shows the picture due, the skip fade, volume in decibels, the disc-error watch, and the kit's
// memory from the movie heap.

#include "audio/movie/movie_local.h"

#include "kernel/mem/game_heaps.h"
#include "platform/console_memory.h"
#include "platform/dvd.h"
#include "platform/host.h"
#include "platform/os.h"
#include "platform/sdl/vi.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Runs movies on the movie kit, with one shared set-up record and one record for each player.
// hvMovieInit must come before hvMovieCreatePlayer; after that a start call puts a player in the
// preparing state and hvMoviePlayTick, called until it returns 1, does the rest. Each tick first
// turns the kit's status, kit errors and the drive state into the player's state, then acts on
// that state by showing a picture, fading the sound or ending the movie. The game's part, such as
// drawing and the skip test, comes in through callbacks in the set-up record.
MoviePlayerSetup g_movie_setup;

namespace {

// One buffer serves every log line: text past 255 characters is cut, and a sink that wants to keep
// a line must copy it before the next one is printed.
char PrintBuff[256];
hvMovieLogSink g_log_sink;

// Programming errors stop the console, naming where they were found.
#define HVMOVIE_ASSERT(text) OSPanic(__FILE__, __LINE__, "Assertion failure: %s", text)

constexpr f32 kFrameRates[3] = {59.94f, 50.0f, 60.0f};
constexpr u32 kCreateOptionsTexture = 0x21;
constexpr s32 kSyncMode = 2;
// Goes to mwSfdSetOutVol as it is, on the same scale as the results of hvMovieDbVolFromLinear.
constexpr s32 kMutedVolume = -904;

void* kit_malloc(void*, u32 size) {
  void* block = hvMovMalloc(size);
  if (block)
    MOVPRINT("MOVIE Allocated %.2f K \t at location: 0x%x\n", size / 1024.0, addr_to_word(block));
  else
    MOVPRINT("MOVIE Failed on allocation of %.2f K!\n", size / 1024.0);
  return block;
}

void kit_free(void*, void* block) {
  MOVPRINT("MOVIE Freeing block at: 0x%X\n", addr_to_word(block));
  hvMovFree(block);
}

// Only raises a flag. The callback does not know the player, so the next update_state call clears
// the flag and ends the movie of the player it was called for.
void kit_error(void*, const char* message) {
  MOVPRINT("Movie kit error - %s\n", message);
  g_movie_setup.kit_error = 1;
}

// The drive states in which a movie cannot go on reading.
bool drive_failed(s32 status) {
  return status == DVD_STATE_FATAL_ERROR || status == DVD_STATE_NO_DISK ||
         status == DVD_STATE_COVER_OPEN || status == DVD_STATE_WRONG_DISK ||
         status == DVD_STATE_RETRY;
}

bool is_memory_file_name(const char* name) {
  // The 21 characters are "MFS:" (0 to 3), eight hex digits (4 to 11), a dot (12) and eight more
  // hex digits (13 to 20). The length is tested first, so the later indexes stay inside the
  // string.
  if (std::strlen(name) != 21 || std::strncmp(name, "MFS:", 4) != 0 || name[12] != '.')
    return false;
  for (int i = 4; i < 21; i++)
    if (i != 12 && !std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// A movie name stays on the disc: no leading separator, no ".." part, and no ':' but in the
// kit's memory-file names.
bool name_allowed(const char* name) {
  if (!name || !*name || *name == '/' || *name == '\\') return false;
  // This has to come before the ':' test, which would refuse the kit's own names.
  if (is_memory_file_name(name)) return true;
  if (std::strchr(name, ':')) return false;
  for (const char* part = name; *part;) {
    // Both slashes separate parts, and only a part that is exactly ".." is refused: "a/../b" fails
    // at its second part, while "a/..b" passes because that part has three characters.
    const size_t length = std::strcspn(part, "/\\");
    if (length == 2 && part[0] == '.' && part[1] == '.') return false;
    part += length;
    if (*part) part++;
  }
  return true;
}

void show_frame(_hvMovPlayer* player) {
  MovieFrame frame;
  mwPlyGetCurFrm(player->handle, &frame);
  // A null buffer means no picture is due. Nothing is shown or released, and last_frame stays as
  // it was.
  if (!frame.buffer) return;
  player->frame = frame;
  // Only logged; playback goes on. After picture 41, picture 44 is reported as a gap. The -1 set
  // at the start of a movie makes picture 0 count as the next one.
  if (frame.frame_number != player->last_frame + 1)
    MOVPRINT("hvMovie dropped frame(s) between frame %d and frame %d\n", player->last_frame,
             frame.frame_number);
  player->last_frame = frame.frame_number;
  displayMovieFrame(player);
  // The picture goes back to the kit only after the display callback has returned, since that
  // callback reads the kit's buffer.
  mwPlyRelCurFrm(player->handle);
}

void update_state(_hvMovPlayer* player) {
  if (g_movie_setup.kit_error) {
    g_movie_setup.kit_error = 0;
    player->state = HVMOVIE_IDLE;
    return;
  }
  // Without this return, a kit still reporting "playing" would put the state back to playing and
  // undo the fade. A kit error is tested above it, so that still ends a fading movie.
  if (player->state == HVMOVIE_FADING) return;
  if (drive_failed(DVDGetDriveStatus())) {
    mwSfdSetOutVol(player->handle, kMutedVolume);
    if (g_movie_setup.disc_error) g_movie_setup.disc_error();
    player->state = HVMOVIE_IDLE;
    return;
  }
  switch (mwSfdGetStat(player->handle)) {
    case MOVIE_STAT_STOP:
    case MOVIE_STAT_PLAYEND: player->state = HVMOVIE_IDLE; break;
    case MOVIE_STAT_PREP: player->state = HVMOVIE_PREPARING; break;
    case MOVIE_STAT_PLAYING:
      // Lifts the pause that start() set. The old state is tested before it is overwritten, so
      // this happens once for each start and not on every playing tick.
      if (player->state == HVMOVIE_PREPARING) mwSfdPause(player->handle, 0);
      player->state = HVMOVIE_PLAYING;
      break;
    case MOVIE_STAT_ERROR:
      // The movie ends and the game goes on.
      MOVPRINT("hvMovie - Internal Error reported by CRI!\n");
      player->state = HVMOVIE_IDLE;
      break;
    default:
      MOVPRINT("hvMovie - Unknown MOVIE KIT status!\n");
      player->state = HVMOVIE_IDLE;
      break;
  }
}

void start(_hvMovPlayer* player, const char* name, bool looping) {
  if (!player) HVMOVIE_ASSERT("player != 0L");
  if (player->state == HVMOVIE_FADING) {
    MOVPRINT("hvMovie - Player is in process of stopping another movie!\n");
    HVMOVIE_ASSERT("0 == 1");
  }
  // Fading was dealt with above, so the states accepted here run from idle (0) to paused (3).
  if (player->state < HVMOVIE_IDLE || player->state > HVMOVIE_PAUSED) {
    MOVPRINT("hvMovie - Unknown player state!\n");
    HVMOVIE_ASSERT("0 == 1");
  }
  char path[HVMOVIE_PATH_BYTES];
  const char* prefix = g_movie_setup.path_prefix ? g_movie_setup.path_prefix : "";
  const int length = name ? std::snprintf(path, sizeof path, "%s%s", prefix, name) : -1;
  // snprintf returns the length the whole path would have had, so a result of 260 or more means it
  // was cut. The longest path accepted has 259 characters plus the terminator.
  if (!name_allowed(name) || length < 0 || size_t(length) >= sizeof path) {
    MOVPRINT("hvMovie - Refused movie name \"%.64s\"\n", name ? name : "");
    mwSfdStop(player->handle);
    player->state = HVMOVIE_IDLE;
    return;
  }
  // The movie is started while paused, so it can prepare without running; update_state releases it
  // once the kit reports that it is playing.
  mwSfdPause(player->handle, 1);
  player->last_frame = -1;
  if (looping)
    mwPlyStartFnameLp(player->handle, path);
  else
    mwSfdStartFname(player->handle, path);
  player->state = HVMOVIE_PREPARING;
}

}  // namespace

// ---- Configuration supplied by the game -------------------------------------------------------

void* hvMovMalloc(u32 size) {
  // Serves both the player records and, through kit_malloc, the kit's own requests.
  return _hvMemMalloc(movie_heap, size, HV_MEM_ALIGN_32, nullptr, nullptr, 0);
}
void hvMovFree(void* block) { _hvMemFree(block); }

void hvMovLog(const char* text) {
  if (g_log_sink)
    g_log_sink(text);
  else if (host_options().verbose)
    OSReport("%s", text);
}

void MOVPRINT(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(PrintBuff, sizeof PrintBuff, format, args);
  va_end(args);
  hvMovLog(PrintBuff);
}

void hvMovieSetLogSink(hvMovieLogSink sink) { g_log_sink = sink; }

// ---- Platform glue -----------------------------------------------------------------------------

void hvMovie_startVideo(_hvMovPlayer* player) {
  if (g_movie_setup.start_video)
    g_movie_setup.start_video(player->settings.width, player->settings.height);
}

void hvMovie_shutdownVideo() {
  if (g_movie_setup.stop_video) g_movie_setup.stop_video(&g_movie_setup);
}

// Blocks until the next retrace, which is what paces hvMoviePlayTick.
void hvMovie_syncFrame(_hvMovPlayer*) { VIWaitForRetrace(); }

void displayMovieFrame(_hvMovPlayer* player) {
  if (!player) HVMOVIE_ASSERT("player != 0L");
  if (g_movie_setup.process_frame)
    g_movie_setup.process_frame(player, player->frame.buffer, player->frame.width,
                                player->frame.height, player->settings.display_width,
                                player->settings.display_height, 0);
}

// ---- The library -------------------------------------------------------------------------------

s32 hvMovieDbVolFromLinear(f32 volume) {
  // Zero is handled before the logarithm, which has no finite value there. Otherwise 0.5 gives 100
  // x log10(0.25) = -60.2 and returns -60, and 0.1 returns -200. Values above 1 are held at 0.
  // Because of the square, a negative volume gives the same result as its positive counterpart.
  if (volume == 0.0f) return HVMOVIE_SILENT_DB;
  const f64 db = 100.0 * std::log10(f64(volume) * f64(volume));
  if (!(db > HVMOVIE_SILENT_DB)) return HVMOVIE_SILENT_DB;  // NaN too
  if (db >= 0) return 0;
  return s32(db);  // toward zero
}

s32 hvMovieInit(const hvMovieInitParams* params) {
  MoviePlayerSetup& s = g_movie_setup;
  s.ever_set = 1;
  if (s.initialised) {
    // A second start keeps the running set-up.
    MOVPRINT("hvMovie - Player already initialized!\n");
    return 1;
  }
  if (params->display_mode < 0 || params->display_mode > 2) {
    MOVPRINT("hvMovie - Unknown Display Mode for initialization !\n");
    HVMOVIE_ASSERT("0 == 1");
  }
  s.frame_rate = kFrameRates[params->display_mode];
  // The pointer is kept, not the text, so the caller's string must stay valid for as long as
  // movies are started.
  s.path_prefix = params->path_prefix ? params->path_prefix : "";
  switch (params->source_device) {
    case 0:
    case 1: MVK_SetupDvdFs(nullptr); break;
    case 2: break;
    default: MOVPRINT("hvMovie - Unknown Movie Source Device !\n"); HVMOVIE_ASSERT("0 == 1");
  }
  MVKM_SetupThrd(nullptr);
  // Set before the player part of the kit starts, so that errors raised while it starts reach
  // kit_error.
  MVKM_SetCbErr(kit_error, nullptr);
  const MovieKitInit kit{s.frame_rate, 1, 1, 0};
  mwPlyInitSfdFx(&kit);
  s.volume = params->volume;
  s.tapout = params->tapout;
  s.start_video = params->start_video;
  s.stop_video = params->stop_video;
  s.vsync = params->vsync;
  s.process_frame = params->process_frame;
  s.disc_error = params->disc_error;
  // Drops any error raised during set-up, which would otherwise end the first movie at its first
  // tick.
  s.kit_error = 0;
  s.initialised = 1;
  return 1;
}

void hvMovieShutDown() {
  // Taken down in the reverse of the order in hvMovieInit: the player part first, then the kit's
  // threads.
  mwPlyFinishSfdFx();
  MVKM_ShutdownThrd();
  hvMovie_shutdownVideo();
  g_movie_setup.initialised = 0;
}

_hvMovPlayer* hvMovieCreatePlayer(const hvMoviePlayerSettings* settings, s32) {
  if (!g_movie_setup.initialised) {
    MOVPRINT("hvMovie - Movie player was not initialized!\n");
    HVMOVIE_ASSERT("0 == 1");
  }
  auto* player = static_cast<_hvMovPlayer*>(hvMovMalloc(sizeof(_hvMovPlayer)));
  if (!player) return nullptr;
  std::memset(player, 0, sizeof *player);
  player->settings = *settings;
  player->last_frame = -1;
  hvMovie_startVideo(player);
  // Must come before mwPlyCreateMovie, so that the memory for the new handle comes from the movie
  // heap.
  mwPlySetMallocFn(kit_malloc, kit_free, nullptr);
  // In mode 1 the kit is asked for double height, so a height of 256 is passed as 512;
  // player->settings keeps the 256.
  const bool texture = settings->mode == 1;
  const MovieKitCreate create{1,
                              settings->max_stream_rate,
                              settings->width,
                              texture ? settings->height * 2 : settings->height,
                              settings->frame_pool,
                              1,
                              {0, 0},
                              texture ? kCreateOptionsTexture : 0};
  player->handle = mwPlyCreateMovie(&create);
  if (!player->handle) {
    // The caller skips the movie.
    MOVPRINT("hvMovie Error - Cannot create movie player handle!\n");
    hvMovFree(player);
    return nullptr;
  }
  mwPlySetAudioCh(player->handle, settings->audio_channel);
  // Uses the shared volume, so a level set through an earlier player also holds for this one.
  mwSfdSetOutVol(player->handle, hvMovieDbVolFromLinear(g_movie_setup.volume));
  mwPlySetSubtitleCh(player->handle, 0);
  mwPlySetSyncMode(player->handle, kSyncMode);
  mwPlySetFrmSync(player->handle, 1);
  player->state = HVMOVIE_IDLE;
  return player;
}

void hvMovieDestroyPlayer(_hvMovPlayer* player) {
  if (!player) HVMOVIE_ASSERT("player != 0L");
  if (!player->handle) {
    MOVPRINT("hvMovie - There is no movie player to destroy!\n");
    HVMOVIE_ASSERT("0 == 1");
  }
  mwSfdDestroy(player->handle);
  player->handle = nullptr;
  std::memset(player, 0, sizeof *player);
  hvMovFree(player);
}

void hvMovieStartPlayback(_hvMovPlayer* player, const char* name) { start(player, name, false); }
void hvMovieStartPlaybackLooping(_hvMovPlayer* player, const char* name) {
  start(player, name, true);
}

void hvMovieStopPlayback(_hvMovPlayer* player) {
  if (!player) {
    MOVPRINT("hvMovie - No player object passed into movie close function!\n");
    HVMOVIE_ASSERT("0L != player");
  }
  switch (player->state) {
    case HVMOVIE_PLAYING: mwSfdStop(player->handle); break;
    case HVMOVIE_PREPARING:
    case HVMOVIE_PAUSED:
      // A preparing movie is still held by the pause from start(), so both of these states lift
      // the pause before the stop.
      mwSfdPause(player->handle, 0);
      mwSfdStop(player->handle);
      break;
    case HVMOVIE_IDLE:
    case HVMOVIE_FADING: break;
    default: MOVPRINT("hvMovie - Unknown player state!\n"); HVMOVIE_ASSERT("0 == 1");
  }
  player->state = HVMOVIE_IDLE;
}

void hvMovieUnPauseMovie(_hvMovPlayer* player) {
  if (!player) HVMOVIE_ASSERT("player != 0L");
  // A preparing movie is left alone here, although the kit has it paused; update_state lifts that
  // pause when the movie is ready.
  if (player->state == HVMOVIE_PAUSED) {
    mwSfdPause(player->handle, 0);
    player->state = HVMOVIE_PLAYING;
  } else if (player->state == HVMOVIE_FADING) {
    MOVPRINT("hvMovie Warning - Player is in the stopping phase!\n");
  }
}

s32 hvMoviePlayTick(_hvMovPlayer* player) {
  if (!player) HVMOVIE_ASSERT("player != 0L");
  // The order matters: wait for the retrace, let the kit do its work, then read the status that
  // work produced. A movie that becomes ready in this tick can show its first picture in the same
  // tick.
  hvMovie_syncFrame(player);
  MVKM_ExecMain();
  update_state(player);
  bool over = false;
  switch (player->state) {
    case HVMOVIE_IDLE: over = true; break;
    case HVMOVIE_PREPARING: break;
    case HVMOVIE_PLAYING:
    case HVMOVIE_PAUSED:
      show_frame(player);
      // Asked only while playing or paused, after the picture is shown. The fade itself begins at
      // the next tick, and no new pictures are shown during it.
      if (g_movie_setup.tapout && g_movie_setup.tapout(&g_movie_setup) == 1) {
        player->state = HVMOVIE_FADING;
        player->fade_counter = 0;
      }
      break;
    case HVMOVIE_FADING: {
      const u16 length = player->settings.fade_length;
      // With a fade length of 0 the test fails at once, so the movie ends on the next tick and the
      // division below is never reached.
      if (player->fade_counter < length) {
        player->fade_counter++;
        const f32 v = g_movie_setup.volume;
        // The counter has already gone up, so the first step is quieter and the last one silent.
        // With volume 0.8 and length 4 the levels are 0.6, 0.4, 0.2 and 0, sent as -44, -79, -139
        // and the silent value; the tick after that ends the movie.
        mwSfdSetOutVol(player->handle,
                       hvMovieDbVolFromLinear(v - v * player->fade_counter / length));
      } else {
        over = true;
      }
      break;
    }
    default: MOVPRINT("hvMovie - Unknown player state!\n"); HVMOVIE_ASSERT("0 == 1");
  }
  if (!over) return 0;
  // Every ending passes through here, whether by the movie's end, an error or a finished fade, so
  // the kit's player is stopped before the caller gets 1.
  mwSfdStop(player->handle);
  player->state = HVMOVIE_IDLE;
  return 1;
}

void hvMovieSetMovieVolume(_hvMovPlayer* player, f32 volume) {
  mwSfdSetOutVol(player->handle, hvMovieDbVolFromLinear(volume));
  // Stored as well as sent, because the fade starts from this value and new players take it over.
  g_movie_setup.volume = volume;
}

f32 hvMovieGetVolume() { return g_movie_setup.volume; }

void hvMovieSetTapoutCallback(hvMovieTapoutFn tapout) { g_movie_setup.tapout = tapout; }
