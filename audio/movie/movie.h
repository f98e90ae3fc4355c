// movie.h -- movies: the movie library over the movie kit (hvMovie: set-up, players, the tick
// once per retrace, the skip fade, volume, the disc-error watch), the movie manager (movie
// objects, the full-screen movie that takes the console over, two looping texture-movie slots on
// screen polygons) and the two displays (full screen through the graphics library's combiner
// stages, or into a renderer raster).
#pragma once

#include "kernel/proc/services.h"
#include "platform/movie/movie_kit.h"
#include "platform/types.h"

struct RwRaster;
struct RwTexture;

// ---- The movie library (hvMovie) -------------------------------------------------------------

struct MoviePlayerSetup;
struct _hvMovPlayer;

typedef s32 (*hvMovieTapoutFn)(MoviePlayerSetup* setup);  // 1 starts the fade-out
typedef void (*hvMovieStartVideoFn)(s32 width, s32 height);
typedef void (*hvMovieStopVideoFn)(MoviePlayerSetup* setup);
typedef void (*hvMovieVSyncFn)();
typedef void (*hvMovieProcessFrameFn)(_hvMovPlayer* player, u8* frame, s32 width, s32 height,
                                      s32 display_width, s32 display_height, s32 unused);
typedef void (*hvMovieDiscErrorFn)();

// The library's one set-up record.
struct MoviePlayerSetup {
  s32 ever_set;             // set by the first hvMovieInit
  s32 initialised;          // between hvMovieInit and hvMovieShutDown
  f32 frame_rate;           // display mode 0: 59.94, 1: 50, 2: 60
  f32 volume;               // 0 .. 1
  const char* path_prefix;  // put before every movie name
  hvMovieTapoutFn tapout;
  hvMovieStartVideoFn start_video;
  hvMovieStopVideoFn stop_video;
  hvMovieVSyncFn vsync;  // kept, never called
  hvMovieProcessFrameFn process_frame;
  hvMovieDiscErrorFn disc_error;
  s32 kit_error;  // set by the kit's error callback, cleared by the next state update
};
extern MoviePlayerSetup g_movie_setup;

// What hvMovieInit is given, in order.
struct hvMovieInitParams {
  s32 display_mode;   // 0 59.94 Hz, 1 50 Hz, 2 60 Hz
  s32 source_device;  // 0 disc, 1 host computer, 2 memory
  const char* path_prefix;
  s32 source_arg;  // not used
  f32 volume;
  hvMovieTapoutFn tapout;
  hvMovieStartVideoFn start_video;
  hvMovieStopVideoFn stop_video;
  hvMovieVSyncFn vsync;
  hvMovieProcessFrameFn process_frame;
  hvMovieDiscErrorFn disc_error;
};

// Copied into a player at creation.
struct hvMoviePlayerSettings {
  s32 max_stream_rate;
  s32 audio_channel;
  s32 mode;  // 1: the kit takes twice the height, with creation option 0x21
  u16 width, height;
  u16 display_width, display_height;
  u16 frame_pool;
  u16 fade_length;  // ticks of the skip fade
};

// Player states.
enum : s32 {
  HVMOVIE_IDLE = 0,
  HVMOVIE_PREPARING = 1,
  HVMOVIE_PLAYING = 2,
  HVMOVIE_PAUSED = 3,
  HVMOVIE_FADING = 4,
};

struct _hvMovPlayer {
  MoviePlayer* handle;  // the kit's player
  s32 word;
  MovieFrame frame;  // the picture being shown
  s32 state;
  hvMoviePlayerSettings settings;
  u16 fade_counter;
  s32 last_frame;  // number of the last picture shown; -1 when a movie starts
};

// Names that may reach the kit: at most this many bytes with the prefix.
constexpr u32 HVMOVIE_PATH_BYTES = 260;

// Starts the library (and the kit's threads); returns 1. A second call while it runs changes
// nothing (logged). A display mode or source device outside the lists stops the console.
s32 hvMovieInit(const hvMovieInitParams* params);
// Stops the kit and the display.
void hvMovieShutDown();
// A new idle player from the movie heap; null (logged) when the library is not started or the
// kit cannot make one.
_hvMovPlayer* hvMovieCreatePlayer(const hvMoviePlayerSettings* settings, s32 unused);
void hvMovieDestroyPlayer(_hvMovPlayer* player);
// Starts a movie by name, once or looping. A name with a ".." part, a leading '/' or ':' (but
// the kit's memory-file names "MFS:%08x.%08x"), or too long for the path, is refused (logged):
// the movie is over at the next tick.
void hvMovieStartPlayback(_hvMovPlayer* player, const char* name);
void hvMovieStartPlaybackLooping(_hvMovPlayer* player, const char* name);
void hvMovieStopPlayback(_hvMovPlayer* player);
void hvMovieUnPauseMovie(_hvMovPlayer* player);
// One frame of work after the next retrace; 1 when the movie is over (the player is then idle).
// A kit error, an unknown kit status or a disc error ends the movie.
s32 hvMoviePlayTick(_hvMovPlayer* player);
void hvMovieSetMovieVolume(_hvMovPlayer* player, f32 volume);
f32 hvMovieGetVolume();
// Tenths of a decibel: 0 -> -960, else 100 log10(x^2) toward zero, within -960 .. 0.
s32 hvMovieDbVolFromLinear(f32 volume);
void hvMovieSetTapoutCallback(hvMovieTapoutFn tapout);

// The library's log: dropped, but for a sink (tests) or the --verbose report.
typedef void (*hvMovieLogSink)(const char* text);
void hvMovieSetLogSink(hvMovieLogSink sink);

// ---- The movie manager -----------------------------------------------------------------------

// Movie states.
enum : s32 { MOVIE_IDLE = 0, MOVIE_PLAYING = 1, MOVIE_PAUSED = 2 };

struct Movie {
  s32 state;
  _hvMovPlayer* player;
  RwRaster* raster;  // target of a texture movie, or null
};

// The library started by this layer, and the live movies.
extern s32 hvMovie_initialized;
extern s32 hvMovie_num_players;

// A movie in state 0, or null (logged) when memory or the kit's player cannot be had; the
// first movie starts the library, choosing the display set (raster display or full screen).
Movie* MovieNew(RwRaster* raster, s32 full_screen, s32 raster_display, s32 width, s32 height,
                s32 mode, s32 rate);
Movie* MovieNewFullScreen(s32 width, s32 height);
Movie* MovieNewModeSelect(RwRaster* raster, s32 width, s32 height);
void MoviePlayFullScreen(Movie* movie, const char* name);  // once
void MoviePlayModeSelect(Movie* movie, const char* name);  // looping
// One frame; 1 when the movie ended this frame.
s32 MovieUpdate(Movie* movie);
void MovieStop(Movie* movie);
// The last movie deleted shuts the library down.
void MovieDelete(Movie* movie);
s32 MovieIsPlaying(const Movie* movie);
void MovieShutdownSystem();
// A 32-bit texture "MOVIE" of the size, cleared, clamped both ways; null without memory.
RwTexture* MovieNewTexture(s32 width, s32 height);
void MovieDeleteTexture(RwTexture* texture);

// Plays a full-screen movie to its end or a skip (tap-out answering 1): sounds stop and the
// sound library's transfers wait meanwhile; nothing else of the game runs. A movie that cannot
// be made is skipped (logged).
void Simple_MoviePlayFullScreen(const char* name, s32 width, s32 height, hvMovieTapoutFn tapout);

// The two texture-movie slots, bound to screen polygons of the menus.
constexpr s32 MOVIE_TEX_SLOTS = 2;
constexpr u32 MOVIE_TEX_NAME_BYTES = 32;
struct _mmp_data {
  char name[MOVIE_TEX_NAME_BYTES];  // the memory-file or file name handed to the player
  Movie* movie;
  RwTexture* texture;
  s32 unused;              // -1
  s32 bindings;            // bound screen polygons (1)
  void* polygon;           // the bound screen polygon
  RwTexture* own_texture;  // the polygon's texture before the movie
};
extern _mmp_data mmp_data[MOVIE_TEX_SLOTS];

void rvMovieTexInit(s32 slot, void* polygon, s32 width, s32 height);
// Plays name looping into the slot's texture, from the disc, or with from_memory from the named
// binary block of the screen engine's art slot (nothing plays when there is none). A name that
// does not fit the slot is refused (logged).
void rvMovieTexPlay(s32 slot, const char* name, s32, s32, s32, s32 from_memory);
void rvMovieTexStop(s32 slot);
// Every tick of the screen engine: while either slot plays, both are updated.
void rvMovieTexPlayerIdleUpdate();
// Deletes both slots' movies, gives the polygons their textures back, shuts the library down.
void movie_player_reset();

// What the manager needs of the screen engine: without it texture movies have no polygon and no
// memory block. X(entry, type, provider, if null, what it is): see kernel/proc/services.h.
// clang-format off
#define MOVIE_SERVICES(X)                                                                          \
  X(GetArtSlot, s32(), frontend, DEFAULT(-1),                                                      \
    "the art slot that holds movies played from memory; -1: none")                                 \
  X(GetScreenPolyTexture, RwTexture*(void* polygon), frontend, DEFAULT(nullptr),                   \
    "a screen polygon's texture")                                                                  \
  X(SetScreenPolyTexture, void(void* polygon, RwTexture* texture), frontend, SKIP,                 \
    "gives a screen polygon a texture")
// clang-format on
SERVICE_TABLE(movie_services, MOVIE_SERVICES);

// ---- The displays ----------------------------------------------------------------------------

// Full screen: luma and chroma textures turned into colour by four combiner stages on one
// screen-sized quad, two texture pairs used in turn.
void MovieManager_Default_StartVideo(s32 width, s32 height);
void MovieManager_Default_StopVideo(MoviePlayerSetup* setup);
void MovieManager_Default_VSync();
void MovieManager_Default_ProcessFrame(_hvMovPlayer* player, u8* frame, s32 width, s32 height,
                                       s32 display_width, s32 display_height, s32 unused);
// Into the target raster, converted to 32-bit colour by the kit; nothing without a target.
void MovieManager_RW_Set_Target_Raster(RwRaster* raster);
void MovieManager_RW_StartVideo(s32 width, s32 height);
void MovieManager_RW_StopVideo(MoviePlayerSetup* setup);
void MovieManager_RW_VSync();
void MovieManager_RW_ProcessFrame(_hvMovPlayer* player, u8* frame, s32 width, s32 height,
                                  s32 display_width, s32 display_height, s32 unused);
void SetSubtitleLanguage(s32 channel);  // no subtitles are shown
