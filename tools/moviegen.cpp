// moviegen.cpp -- test-pattern pictures for the disc's movies, drawn in RGB and converted to
// video-range YCbCr with chroma averaged over each 2x2 block.

#include "tools/moviegen.h"

#include "platform/moviefile/movie_file.h"
#include "tools/wav.h"

#include <algorithm>
#include <cmath>

namespace {

// Paints test patterns pixel by pixel, converts them to YCbCr planes and feeds these to the
// platform's movie writer together with the sound. movie_encode drives the work: for each frame
// movie_pattern_draw fills the planes through bars or rings, then the picture is added, then the
// sound that is due by that picture's end. A picture depends on its pattern, frame number, movie
// length and size alone, so only the count of sound frames sent is carried along.
constexpr u8 kBars[8][3] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                            {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {0, 0, 0}};
constexpr s32 kStripSteps = 16;  // places of the stepping block across the strip

void bars(s32 frame, s32 x, s32 y, s32 w, s32 h, u8 rgb[3]) {
  if (y < h * 3 / 4) {
    // At w = 320, x = 100 gives 100 * 8 / 320 = 2, the third bar; the min keeps the index inside
    // the table.
    const u8* bar = kBars[std::min(7, x * 8 / w)];
    std::copy(bar, bar + 3, rgb);
    return;
  }
  const s32 step = x * kStripSteps / w;
  // Frame 17 lights step 17 % 16 = 1. The unlit steps alternate between 16 and 24, so their edges
  // stay visible.
  const u8 v = step == frame % kStripSteps ? 235 : 16 + 8 * (step % 2);
  rgb[0] = rgb[1] = rgb[2] = v;
}

void rings(s32 frame, s32 frames, s32 x, s32 y, s32 w, s32 h, u8 rgb[3]) {
  const f64 dx = x - w / 2.0, dy = y - h / 2.0;
  // r is 1 where the circle touches the shorter side, and larger towards the corners.
  const f64 r = std::sqrt(dx * dx + dy * dy) / (std::min(w, h) / 2.0);
  // Three rings fit between r = 0 and r = 1. Over the whole movie the phase falls by exactly one
  // turn; the max avoids dividing by zero.
  const f64 phase = 2 * M_PI * (r * 3 - f64(frame) / std::max(frames, 1));
  const f64 a = 0.5 + 0.5 * std::sin(phase), b = 0.5 + 0.5 * std::sin(phase + 2.1);
  // a and b stay within 0 to 1, so red is at most 240, green 150 and blue 200, and the casts
  // cannot overflow.
  rgb[0] = u8(40 + 200 * a);
  rgb[1] = u8(30 + 120 * b);
  rgb[2] = u8(200 - 150 * a);
}

}  // namespace

bool movie_pattern_known(const std::string& name) { return name == "bars" || name == "rings"; }

void movie_rgb_to_ycbcr(const u8 rgb[3], u8* y, u8* cb, u8* cr) {
  const f64 r = rgb[0], g = rgb[1], b = rgb[2];
  *y = u8(std::lround(16 + (65.738 * r + 129.057 * g + 25.064 * b) / 256));
  *cb = u8(std::lround(128 + (-37.945 * r - 74.494 * g + 112.439 * b) / 256));
  *cr = u8(std::lround(128 + (112.439 * r - 94.154 * g - 18.285 * b) / 256));
}

void movie_pattern_draw(const std::string& pattern, s32 frame, s32 frames, s32 width, s32 height,
                        MoviePlanes& out) {
  out.width = width;
  out.height = height;
  out.y.assign(size_t(width) * size_t(height), 0);
  out.cb.assign(size_t(width / 2) * size_t(height / 2), 0);
  out.cr.assign(out.cb.size(), 0);
  // Only whole 2x2 blocks are visited, so each luma sample gets written only when both sides are
  // even.
  for (s32 cy = 0; cy < height / 2; cy++)
    for (s32 cx = 0; cx < width / 2; cx++) {
      s32 sum_cb = 0, sum_cr = 0;
      for (s32 k = 0; k < 4; k++) {
        const s32 x = cx * 2 + k % 2, y = cy * 2 + k / 2;
        u8 rgb[3];
        if (pattern == "rings")
          rings(frame, frames, x, y, width, height, rgb);
        else
          bars(frame, x, y, width, height, rgb);
        u8 cb, cr;
        movie_rgb_to_ycbcr(rgb, &out.y[size_t(y) * size_t(width) + size_t(x)], &cb, &cr);
        sum_cb += cb;
        sum_cr += cr;
      }
      // Adding 2 rounds to nearest: a sum of 510 gives 512 / 4 = 128, where plain division gives
      // 127.
      out.cb[size_t(cy) * size_t(width / 2) + size_t(cx)] = u8((sum_cb + 2) / 4);
      out.cr[size_t(cy) * size_t(width / 2) + size_t(cx)] = u8((sum_cr + 2) / 4);
    }
}

bool movie_encode(const std::string& path, const std::string& pattern, s32 width, s32 height,
                  s32 frames, s32 rate_num, s32 rate_den, s32 quality, const WavData* sound,
                  std::string& error) {
  const bool sounding = sound && sound->frames() > 0;
  const MovieWriterSettings settings{width,
                                     height,
                                     rate_num,
                                     rate_den,
                                     quality,
                                     sounding ? s32(sound->rate) : 0,
                                     sounding ? s32(sound->channels) : 0};
  char text[256] = "";
  MovieWriter* writer = movie_writer_open(path.c_str(), settings, text, sizeof text);
  MoviePlanes planes;
  u64 sent = 0;  // sound frames given to the writer
  for (s32 f = 0; writer && f < frames; f++) {
    movie_pattern_draw(pattern, f, frames, width, height, planes);
    const u8* plane[3] = {planes.y.data(), planes.cb.data(), planes.cr.data()};
    const s32 stride[3] = {width, width / 2, width / 2};
    bool ok = movie_writer_add_picture(writer, plane, stride, text, sizeof text);
    if (sounding) {
      // The sound that lies under the pictures so far.
      const u64 due =
          std::min<u64>(sound->frames(), u64(f + 1) * sound->rate * u64(rate_den) / u64(rate_num));
      // due is worked out from the start each time, so rounding never builds up: 48000 Hz at
      // 30000/1001 gives 1601, then 3203, so 1601 and 1602 frames are sent.
      if (ok && due > sent)
        ok = movie_writer_add_audio(writer, &sound->samples[size_t(sent) * sound->channels],
                                    s32(due - sent), text, sizeof text);
      sent = due;
    }
    if (!ok) {
      // Clearing writer ends the loop and keeps movie_writer_finish from being called on an
      // aborted writer.
      movie_writer_abort(writer);
      writer = nullptr;
    }
  }
  if (!writer || !movie_writer_finish(writer, text, sizeof text)) {
    error = text;
    return false;
  }
  return true;
}
