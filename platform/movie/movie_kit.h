// movie_kit.h -- the movie kit on this host: players that stream a movie file from the disc (or
// from a block of memory), decode it on the kit's server thread, hand out the picture due at
// each retrace, and play its sound on two of the console's voices through the mixer.
//
// Time: a playing, unpaused player's clock counts the retraces seen by MVKM_ExecMain at the
// display rate given to mwPlyInitSfdFx; the picture due is the last one whose time the clock has
// reached. The sound follows the clock: its voices are nudged (a rate change of at most 0.5%)
// toward it, and set again when they are far off. Nothing the main thread calls waits for the
// decoder, except mwSfdStop and mwSfdDestroy, which wait for the packet being decoded.
//
// Files: "/dir/name" is read through the disc drive ('\' counts as '/', and no path leaves the
// disc); a last component "MFS:AAAAAAAA.SSSSSSSS" (hexadecimal address and size of a block of
// console memory) plays that block. Movies are MPEG program streams (platform/moviefile).
#pragma once

#include "platform/types.h"

// ---- Set-up ------------------------------------------------------------------------------------

// What mwPlyInitSfdFx is given.
struct MovieKitInit {
  f32 display_rate;      // retraces per second: the players' clock
  s32 clock_by_retrace;  // 1: the clock counts retraces (the only clock this kit keeps)
  s32 server_threads;    // decoding threads (this kit runs one, whatever is asked)
  s32 reserved;          // 0
};

// Reports of the kit (an unreadable file, a damaged movie), passed to the error callback on the
// main thread, from MVKM_ExecMain.
typedef void (*MovieKitErrorFn)(void* object, const char* message);
// The kit's memory: frame buffers, read buffers and sound buffers of the players created while
// they are installed. Blocks must be 32-byte aligned.
typedef void* (*MovieKitMallocFn)(void* object, u32 size);
typedef void (*MovieKitFreeFn)(void* object, void* block);

// The disc's file system for the kit (starts the drive when nothing has yet); param unused.
void MVK_SetupDvdFs(void* param);
// Starts the server thread (once until MVKM_ShutdownThrd); param unused.
void MVKM_SetupThrd(void* param);
// Stops and destroys every player left, then the server thread.
void MVKM_ShutdownThrd();
// The kit's main-thread work, once per retrace wait: clocks, sound, reports.
void MVKM_ExecMain();
void MVKM_SetCbErr(MovieKitErrorFn callback, void* object);

void mwPlyInitSfdFx(const MovieKitInit* init);
void mwPlyFinishSfdFx();
void mwPlySetMallocFn(MovieKitMallocFn malloc_fn, MovieKitFreeFn free_fn, void* object);

// ---- Players -----------------------------------------------------------------------------------

// What mwPlyCreateMovie is given. Every buffer of the player is taken at creation, sized by the
// largest picture; a movie with a larger picture fails to play.
struct MovieKitCreate {
  s32 version;          // 1
  s32 max_stream_rate;  // bits per second the source may need (kept)
  s32 max_width;
  s32 max_height;
  s32 frame_pool;     // pictures decoded ahead of the one shown (at least 1)
  s32 audio_streams;  // 1: decode sound
  s32 reserved[2];    // 0
  u32 options;        // kept
};

struct MoviePlayer;

// Statuses of mwSfdGetStat.
enum : s32 {
  MOVIE_STAT_STOP = 0,     // idle (never started, or stopped)
  MOVIE_STAT_PREP = 1,     // opening and decoding the first picture
  MOVIE_STAT_PLAYING = 2,  // pictures are due by the clock (also while paused)
  MOVIE_STAT_PLAYEND = 3,  // the last picture and sound are over
  MOVIE_STAT_ERROR = 4,    // the file or the movie failed (reported through the error callback)
};

// A decoded picture as mwPlyGetCurFrm hands it out: buffer holds the luma rows (width bytes
// each), then the blue-difference and the red-difference chroma planes ((width + 1) / 2 bytes by
// (height + 1) / 2 rows each). Null buffer: no new picture is due.
struct MovieFrame {
  u8* buffer;
  s32 width, height;
  s32 frame_number;  // counts from 0 at the start, across the passes of a looping movie
  f64 time;          // seconds on the player's clock
};

// A player in MOVIE_STAT_STOP, or null when its buffers cannot be had or the kit is not set up.
MoviePlayer* mwPlyCreateMovie(const MovieKitCreate* create);
// Stops the player and gives its memory back.
void mwSfdDestroy(MoviePlayer* player);

void mwPlySetAudioCh(MoviePlayer* player, s32 channel);     // the n-th audio stream; -1 none
void mwPlySetSubtitleCh(MoviePlayer* player, s32 channel);  // kept: no subtitles are shown
void mwPlySetSyncMode(MoviePlayer* player, s32 mode);       // kept: frames follow the clock
void mwPlySetFrmSync(MoviePlayer* player, s32 on);          // kept
// Output volume in tenths of a decibel: 0 full, -960 silent.
void mwSfdSetOutVol(MoviePlayer* player, s32 volume);
s32 mwSfdGetOutVol(const MoviePlayer* player);

// Starts the movie at path (see the top); a playing movie is stopped first. The file is opened
// on the server thread: a failure shows as MOVIE_STAT_ERROR from the MVKM_ExecMain call that
// passed its report to the error callback.
void mwSfdStartFname(MoviePlayer* player, const char* path);
// The same, starting again from the beginning whenever the movie ends.
void mwPlyStartFnameLp(MoviePlayer* player, const char* path);
void mwSfdStop(MoviePlayer* player);
// While paused the clock and the sound stand still.
void mwSfdPause(MoviePlayer* player, s32 on);
s32 mwSfdGetStat(const MoviePlayer* player);

// The picture due now, held until mwPlyRelCurFrm; pictures that fell due before it are dropped
// (its frame number then jumps).
void mwPlyGetCurFrm(MoviePlayer* player, MovieFrame* frame);
void mwPlyRelCurFrm(MoviePlayer* player);

// ---- Conversion into textures ------------------------------------------------------------------

// The output of the conversions below: bytes from one row to the next and the rows there are.
void mwPlyFxSetOutBufPitchHeight(MoviePlayer* player, s32 pitch, s32 height);
// Luma into an 8-bit intensity texture (8x4 texel tiles, pitch = its width) and chroma into an
// intensity-alpha texture of half the width and height (4x4 tiles of {blue-difference,
// red-difference} byte pairs). Texels beyond the picture are left as they are.
void mwPlyFxCnvFrmY84C44(MoviePlayer* player, const MovieFrame* frame, u8* luma, u8* chroma);
// Opaque colour converted with the video-range equations into a 32-bit texture (pitch = 4 x its
// width): 4x4 texel tiles of 16 alpha-red pairs followed by 16 green-blue pairs.
void mwPlyFxCnvFrmARGB8888(MoviePlayer* player, const MovieFrame* frame, u8* out);

// ---- Host side (tests) -------------------------------------------------------------------------

struct MovieKitHostStats {
  u64 pictures_decoded;  // by the server thread since the player was made
  u64 decode_ns;         // server time spent reading and decoding (pictures and sound)
  u32 voices;            // voices the player plays its sound on now
};
MovieKitHostStats movie_kit_host_stats(const MoviePlayer* player);
// Blocks until the player has nothing left to decode for now (its pictures are all decoded
// ahead, or it failed or ended): tests use it to make "the decoder is ahead" hold at once.
void movie_kit_host_wait_idle(MoviePlayer* player);
