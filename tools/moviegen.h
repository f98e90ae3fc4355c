// moviegen.h -- the pictures of the movies the disc tools make: test patterns drawn frame by
// frame as video-range YCbCr planes (full-size luma, half-size chroma), the form the movie
// writer takes.
#pragma once

#include "platform/types.h"

#include <string>
#include <vector>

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
