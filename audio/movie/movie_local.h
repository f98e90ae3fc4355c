// movie_local.h -- the movie module's private parts: the game's configuration of the library
// (memory from the movie heap, the log), the library's platform glue, and the full-screen
// display's state.
#pragma once

#include "audio/movie/movie.h"
#include "platform/sdl/gx.h"

constexpr s32 HVMOVIE_SILENT_DB = -960;

// Movie-heap blocks, 32-byte aligned, for the kit, the players and the display buffers.
void* hvMovMalloc(u32 size);
void hvMovFree(void* block);
// The log: to the sink when one is set, else to the OS report under --verbose, else nowhere.
void hvMovLog(const char* text);
void MOVPRINT(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The library's glue to the display callbacks and the retrace.
void hvMovie_startVideo(_hvMovPlayer* player);
void hvMovie_shutdownVideo();
void hvMovie_syncFrame(_hvMovPlayer* player);
void displayMovieFrame(_hvMovPlayer* player);

// ---- Full-screen display -----------------------------------------------------------------------
struct MovieTexturePair {
  GXTexObj luma_tex;    // 8-bit intensity
  GXTexObj chroma_tex;  // intensity-alpha: red- and blue-difference chroma
  u8* luma;
  u8* chroma;
  u32 luma_bytes, chroma_bytes;
  u16 luma_width;  // the picture's width rounded up to 64 texels
  u16 height;
};

struct MovieScreenControl {
  Mtx camera;
  MovieTexturePair pair[2];  // used in turn, frame by frame
  s32 last_tob;              // the pair drawn last, -1 before the first
  s32 is_set_black;          // the video is blank until the first picture is shown
  u32 frames_drawn;          // pictures drawn since the video started
  const GXRenderModeObj* rmode;
};
extern MovieScreenControl scn_ctrl;

// Draws the pair shown last again (a pass of the full-screen loop that got no new picture):
// each copy to the display clears the picture it copied.
void movie_redraw_last_frame();
