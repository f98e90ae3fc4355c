// movie_manager.cpp -- the game's side of movies: movie objects around library players (the
// first starts the library, the last shuts it), the full-screen movie that holds the console
// until it ends or is skipped, and the two looping texture-movie slots on menu polygons.

#include "audio/movie/movie_local.h"

#include "audio/game/game_sound.h"
#include "audio/hsl/hsl.h"
#include "kernel/discerr/disc_error.h"
#include "platform/console_memory.h"
#include "renderkit/rwcore.h"
#include "scene/art/art.h"
#include "scene/glue/gcdisplay.h"
#include "scene/glue/gcutils.h"

#include <cstdio>
#include <cstring>

// Wraps library players in movie objects that move between idle, playing and paused. MovieNew
// starts the library on demand, play() and MovieStop change the state, and MovieUpdate ticks the
// player until the library reports the end. Simple_MoviePlayFullScreen runs that whole cycle in
// one blocking loop, while the rvMovieTex functions keep movies in mmp_data and rely on
// rvMovieTexPlayerIdleUpdate being called regularly. The flag and the player count below are
// shared by both paths and decide when the library is shut down.
s32 hvMovie_initialized;
s32 hvMovie_num_players;
_mmp_data mmp_data[MOVIE_TEX_SLOTS];
SERVICE_TABLE_DEFINE(movie_services, MOVIE_SERVICES, audio_movie);

namespace {

constexpr s32 kFullScreenRate = 3000000;
constexpr s32 kTextureRate = 2000000;
constexpr u16 kFadeTicks = 4;

// The movie volume: the first volume of the game settings.
f32 movie_volume() { return SERVICE(snd_services, volume_category)(0); }

// The subtitle channel of the console's language: English 0, French 1, German 2, Spanish 3,
// Italian 4.
s32 subtitle_channel() {
  // The setting's order is not the channel order: setting 1 gives channel 3 and setting 3 gives
  // channel 1. Unlisted settings fall back to English.
  switch (get_platform_language_setting()) {
    case 1: return 3;
    case 2: return 2;
    case 3: return 1;
    case 4: return 4;
    default: return 0;
  }
}

// The display callbacks chosen here stay until the library is shut down, because MovieNew skips
// this call while hvMovie_initialized is set. A movie made meanwhile uses the first one's display,
// whatever its own raster_display says.
void start_library(s32 full_screen, s32 raster_display) {
  hvMovieInitParams params{};
  params.display_mode = refresh_rate() == 50 ? 1 : 0;
  params.source_device = 0;
  params.path_prefix = get_movie_path();
  params.source_arg = full_screen ? 1 : 0;
  // The settings' volume for both kinds: the library starts every player at it and fades from
  // it, so a texture movie must not leave it unset.
  params.volume = movie_volume();
  if (raster_display) {
    params.start_video = MovieManager_RW_StartVideo;
    params.stop_video = MovieManager_RW_StopVideo;
    params.vsync = MovieManager_RW_VSync;
    params.process_frame = MovieManager_RW_ProcessFrame;
  } else {
    params.start_video = MovieManager_Default_StartVideo;
    params.stop_video = MovieManager_Default_StopVideo;
    params.vsync = MovieManager_Default_VSync;
    params.process_frame = MovieManager_Default_ProcessFrame;
  }
  params.disc_error = check_handle_disc_error;
  hvMovieInit(&params);
  hvMovie_initialized = 1;
}

void play(Movie* movie, const char* name, bool looping) {
  // MovieStop brings a playing or paused movie back to idle, so the check below rejects only
  // states outside the known three.
  if (movie->state == MOVIE_PLAYING || movie->state == MOVIE_PAUSED) MovieStop(movie);
  if (movie->state != MOVIE_IDLE) {
    MOVPRINT("Invalid player state to start movie playback!\n");
    return;
  }
  if (looping)
    hvMovieStartPlaybackLooping(movie->player, name);
  else
    hvMovieStartPlayback(movie->player, name);
  movie->state = MOVIE_PLAYING;
}

bool valid_slot(s32 slot) { return slot >= 0 && slot < MOVIE_TEX_SLOTS; }

}  // namespace

// On failure this returns null with the count unchanged but the library possibly just started, so
// a caller with no other movie has to shut it down itself.
Movie* MovieNew(RwRaster* raster, s32 full_screen, s32 raster_display, s32 width, s32 height,
                s32 mode, s32 rate) {
  if (!hvMovie_initialized) start_library(full_screen, raster_display);
  auto* movie = static_cast<Movie*>(hvMovMalloc(sizeof(Movie)));
  if (!movie) {
    MOVPRINT("Error creating a movie player, out of memory!\n");
    return nullptr;
  }
  // Both size pairs get the same width and height, narrowed to 16 bits, so sizes must lie within 0
  // to 65535.
  const hvMoviePlayerSettings settings{rate,       0,           mode, u16(width), u16(height),
                                       u16(width), u16(height), 1,    kFadeTicks};
  movie->player = hvMovieCreatePlayer(&settings, 0);
  if (!movie->player) {
    hvMovFree(movie);
    return nullptr;
  }
  movie->state = MOVIE_IDLE;
  movie->raster = raster;
  hvMovie_num_players++;
  return movie;
}

Movie* MovieNewFullScreen(s32 width, s32 height) {
  return MovieNew(nullptr, 1, 0, width, height, 0, kFullScreenRate);
}

Movie* MovieNewModeSelect(RwRaster* raster, s32 width, s32 height) {
  return MovieNew(raster, 0, 1, width, height, 1, kTextureRate);
}

void MoviePlayFullScreen(Movie* movie, const char* name) { play(movie, name, false); }
void MoviePlayModeSelect(Movie* movie, const char* name) { play(movie, name, true); }

s32 MovieUpdate(Movie* movie) {
  switch (movie->state) {
    case MOVIE_PLAYING:
      // The raster display has one global target, so it is set before each tick. Otherwise one
      // slot's picture could land in the other slot's raster.
      if (movie->raster) MovieManager_RW_Set_Target_Raster(movie->raster);
      // A nonzero tick means the movie ended. The end is returned as 1 once, since the next call
      // finds the movie idle and returns 0.
      if (!hvMoviePlayTick(movie->player)) return 0;
      movie->state = MOVIE_IDLE;
      return 1;
    case MOVIE_IDLE:
    case MOVIE_PAUSED: return 0;
    default: MOVPRINT("Invalid player state to update movie!\n"); return 0;
  }
}

void MovieStop(Movie* movie) {
  switch (movie->state) {
    case MOVIE_PLAYING: hvMovieStopPlayback(movie->player); break;
    case MOVIE_PAUSED:
      hvMovieUnPauseMovie(movie->player);
      hvMovieStopPlayback(movie->player);
      break;
    case MOVIE_IDLE: return;
    default: MOVPRINT("Invalid player state to stop movie playback!\n"); return;
  }
  movie->state = MOVIE_IDLE;
}

// The movie must not be null. The player is stopped, then destroyed, and the block holding its
// pointer is freed last. With an invalid state nothing is freed and the count stays.
void MovieDelete(Movie* movie) {
  if (movie->state < MOVIE_IDLE || movie->state > MOVIE_PAUSED) {
    MOVPRINT("Invalid player state to stop movie!\n");
    return;
  }
  MovieStop(movie);
  hvMovieDestroyPlayer(movie->player);
  hvMovFree(movie);
  hvMovie_num_players--;
  if (hvMovie_num_players == 0 && hvMovie_initialized) MovieShutdownSystem();
}

s32 MovieIsPlaying(const Movie* movie) {
  return movie->state == MOVIE_PLAYING || movie->state == MOVIE_PAUSED;
}

// Leaves the player count and existing players alone, so movies should be deleted first. Clearing
// the flag lets the next MovieNew start the library again, with a fresh choice of display.
void MovieShutdownSystem() {
  if (!hvMovie_initialized) return;
  hvMovieShutDown();
  hvMovie_initialized = 0;
}

RwTexture* MovieNewTexture(s32 width, s32 height) {
  // The depth must be 32, because MovieManager_RW_ProcessFrame skips rasters of any other depth.
  RwRaster* raster = RwRasterCreate(width, height, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
  if (!raster) return nullptr;
  if (u8* pixels = RwRasterLock(raster, 0, rwRASTERLOCKWRITE)) {
    std::memset(pixels, 0, raster->pixelBytes);
    RwRasterUnlock(raster);
  }
  RwTexture* texture = RwTextureCreate(raster);
  if (!texture) {
    RwRasterDestroy(raster);
    return nullptr;
  }
  RwTextureSetAddressing(texture, rwTEXTUREADDRESSCLAMP);
  RwTextureSetName(texture, "MOVIE");
  return texture;
}

void MovieDeleteTexture(RwTexture* texture) { RwTextureDestroy(texture); }

// Blocks until the movie is over. Sound DMA is suspended before the movie is created, so each way
// out has to resume it.
void Simple_MoviePlayFullScreen(const char* name, s32 width, s32 height, hvMovieTapoutFn tapout) {
  if (gMsi) hslStopAll(gMsi);
  hslSuspendSpuDma();
  Movie* movie = MovieNewFullScreen(width, height);
  if (!movie) {
    // The game goes on without the movie.
    MOVPRINT("Full-screen movie \"%.64s\" skipped: no player\n", name ? name : "");
    // MovieNew may have started the library before it failed; it is kept only when other movies
    // still use it.
    if (hvMovie_num_players == 0) MovieShutdownSystem();
    hslResumeSpuDma();
    return;
  }
  // Set again because the library may already have been running, started with an older volume.
  hvMovieSetMovieVolume(movie->player, movie_volume());
  if (tapout) hvMovieSetTapoutCallback(tapout);
  SetSubtitleLanguage(subtitle_channel());
  MoviePlayFullScreen(movie, name);
  for (bool over = false; !over && movie->state == MOVIE_PLAYING;) {
    // Sampled anew on each pass, as a redraw raises the count too. With 41 before the tick, 42
    // after it means a new picture was drawn, and 41 calls for a redraw.
    const u32 drawn = scn_ctrl.frames_drawn;
    over = MovieUpdate(movie) != 0;
    if (over) break;
    // The copy to the display clears the picture: a pass without a new one shows the last.
    if (scn_ctrl.frames_drawn == drawn) movie_redraw_last_frame();
    gc_native_display_render_movie();
    handle_reset_switch();  // the window's close and the reset chord are seen while it plays
  }
  if (tapout) hvMovieSetTapoutCallback(nullptr);  // the skip test was this movie's only
  MovieStop(movie);
  MovieDelete(movie);
  hslResumeSpuDma();
}

// The slot is filled only once both texture and movie exist, so a failed call leaves it empty. A
// slot that already has a movie is left as it is.
void rvMovieTexInit(s32 slot, void* polygon, s32 width, s32 height) {
  if (!valid_slot(slot) || mmp_data[slot].movie) return;
  _mmp_data& d = mmp_data[slot];
  RwTexture* texture = MovieNewTexture(width, height);
  if (!texture) return;
  Movie* movie = MovieNewModeSelect(RwTextureGetRaster(texture), width, height);
  if (!movie) {
    MovieDeleteTexture(texture);
    return;
  }
  d.movie = movie;
  d.texture = texture;
  d.unused = -1;
  d.bindings = 1;
  d.polygon = polygon;
  // Kept so that movie_player_reset can give the polygon its own texture back; it must be read
  // before rvMovieTexPlay replaces it.
  d.own_texture = polygon ? SERVICE(movie_services, GetScreenPolyTexture)(polygon) : nullptr;
}

void rvMovieTexPlay(s32 slot, const char* name, s32, s32, s32, s32 from_memory) {
  if (!valid_slot(slot) || !mmp_data[slot].movie) return;
  _mmp_data& d = mmp_data[slot];
  if (d.polygon && SERVICE(movie_services, GetScreenPolyTexture)(d.polygon) != d.texture)
    SERVICE(movie_services, SetScreenPolyTexture)(d.polygon, d.texture);
  // The length must be below the array's size, to leave room for the closing zero.
  if (!name || std::strlen(name) >= sizeof d.name) {
    MOVPRINT("Movie name \"%.64s\" does not fit a texture slot\n", name ? name : "");
    return;
  }
  if (from_memory) {
    u32 size = 0;
    // This is an art slot and hides the parameter of the same name; d was bound to the movie slot
    // beforehand.
    const s32 slot = SERVICE(movie_services, GetArtSlot)();
    void* block = slot >= 0 ? load_named_binary_block(slot, name, &size) : nullptr;
    if (!block) {
      std::strcpy(d.name, name);  // a movie held nowhere stays silent and still
      return;
    }
    // The block is named by address and size in hex: 0x12000 bytes at 0x80400000 give
    // "MFS:80400000.00012000".
    std::snprintf(d.name, sizeof d.name, "MFS:%08x.%08x", addr_to_word(block), size);
  } else {
    std::strcpy(d.name, name);
  }
  MoviePlayModeSelect(d.movie, d.name);
}

// The movie and its texture stay in the slot, so rvMovieTexPlay can start it again.
void rvMovieTexStop(s32 slot) {
  if (valid_slot(slot) && mmp_data[slot].movie) MovieStop(mmp_data[slot].movie);
}

void rvMovieTexPlayerIdleUpdate() {
  bool playing = false;
  for (const _mmp_data& d : mmp_data) playing = playing || (d.movie && MovieIsPlaying(d.movie));
  if (!playing) return;
  for (const _mmp_data& d : mmp_data)
    if (d.movie) MovieUpdate(d.movie);
}

void movie_player_reset() {
  for (_mmp_data& d : mmp_data) {
    if (!d.movie) continue;
    // The movie goes first, while the raster it draws into still exists. The polygon then gets its
    // own texture back before the movie's is destroyed, or it would be left pointing at a dead
    // one.
    MovieDelete(d.movie);
    if (d.polygon) SERVICE(movie_services, SetScreenPolyTexture)(d.polygon, d.own_texture);
    MovieDeleteTexture(d.texture);
    d = _mmp_data{};
  }
  // Deleting the last movie has already shut the library, and then this returns at once. It
  // matters when a failed creation left the library running with no movie.
  MovieShutdownSystem();
}
