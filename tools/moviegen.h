// moviegen.h -- the movies the disc tools make: test patterns drawn frame by frame as
// video-range YCbCr planes (full-size luma, half-size chroma), and a movie file encoded from a
// pattern and a WAV file's sound through the platform's movie writer.
#pragma once

#include "platform/types.h"

#include <string>
#include <vector>

struct WavData;

struct MoviePlanes {
  s32 width = 0, height = 0;  // even
  std::vector<u8> y, cb, cr;  // width x height, and (width / 2) x (height / 2)
};

// The patterns: "bars" (eight colour bars over a strip where a white block steps right one
// position a frame) and "rings" (rings drifting outward that return to their start after
// `frames` frames, so the movie loops without a seam).
bool movie_pattern_known(const std::string& name);
// Draws frame (0 .. frames - 1) of the pattern into out, sized width x height.
void movie_pattern_draw(const std::string& pattern, s32 frame, s32 frames, s32 width, s32 height,
                        MoviePlanes& out);
// One colour in video range (BT.601): luma 16..235, chroma 16..240 around 128.
void movie_rgb_to_ycbcr(const u8 rgb[3], u8* y, u8* cb, u8* cr);

// Encodes frames pictures of the pattern at rate_num / rate_den a second, quality 1 (best) to
// 31, with the sound (null or empty: none; cut to the movie's length; 32000, 44100 or 48000 Hz)
// into the movie file at path. False with a message.
bool movie_encode(const std::string& path, const std::string& pattern, s32 width, s32 height,
                  s32 frames, s32 rate_num, s32 rate_den, s32 quality, const WavData* sound,
                  std::string& error);
