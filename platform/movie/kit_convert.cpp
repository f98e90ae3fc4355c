// kit_convert.cpp -- the decoded picture written straight into texture memory in the graphics
// processor's tile layouts: luma and chroma for the combiner's colour conversion, or colour
// converted here with the video-range equations.

#include "platform/movie/kit_local.h"

#include <algorithm>

namespace {

struct Planes {
  const u8* y;
  const u8* cb;
  const u8* cr;
  s32 chroma_width;
};

Planes planes_of(const MovieFrame* f) {
  const s32 cw = (f->width + 1) / 2, ch = (f->height + 1) / 2;
  const u8* y = f->buffer;
  return {y, y + f->width * f->height, y + f->width * f->height + cw * ch, cw};
}

inline u8 clamp8(s32 v) { return u8(std::clamp(v, 0, 255)); }

// Tiles in a row of texels, the last one partly filled.
inline s32 tiles_across(s32 texels, s32 tile) { return (texels + tile - 1) / tile; }

}  // namespace

void mwPlyFxCnvFrmY84C44(MoviePlayer* p, const MovieFrame* f, u8* luma, u8* chroma) {
  if (!f || !f->buffer || !luma || !chroma || p->out_pitch < 2 || p->out_height <= 0) return;
  const Planes in = planes_of(f);
  const s32 pitch = p->out_pitch, h = std::min(f->height, p->out_height);
  const s32 w = std::min(f->width, pitch);
  // Intensity: 8x4 tiles of 32 bytes, a row of tiles covering the pitch.
  for (s32 y = 0; y < h; y++) {
    const u8* row = in.y + y * f->width;
    u8* tiles = luma + (y / 4) * tiles_across(pitch, 8) * 32 + (y % 4) * 8;
    for (s32 x = 0; x < w; x++) tiles[(x / 8) * 32 + x % 8] = row[x];
  }
  // Intensity-alpha at half the width and height: 4x4 tiles of 32 bytes; alpha carries the
  // blue-difference chroma, intensity the red-difference.
  const s32 cpitch = pitch / 2;
  const s32 cw = std::min(in.chroma_width, cpitch), ch = std::min(f->height, h) / 2;
  for (s32 y = 0; y < ch; y++) {
    const u8* cb = in.cb + y * in.chroma_width;
    const u8* cr = in.cr + y * in.chroma_width;
    u8* tiles = chroma + (y / 4) * tiles_across(cpitch, 4) * 32 + (y % 4) * 8;
    for (s32 x = 0; x < cw; x++) {
      u8* texel = tiles + (x / 4) * 32 + (x % 4) * 2;
      texel[0] = cb[x];
      texel[1] = cr[x];
    }
  }
}

void mwPlyFxCnvFrmARGB8888(MoviePlayer* p, const MovieFrame* f, u8* out) {
  if (!f || !f->buffer || !out || p->out_pitch < 4 || p->out_height <= 0) return;
  const Planes in = planes_of(f);
  const s32 width = p->out_pitch / 4;
  const s32 w = std::min(f->width, width), h = std::min(f->height, p->out_height);
  for (s32 y = 0; y < h; y++) {
    const u8* ys = in.y + y * f->width;
    const u8* cb = in.cb + (y / 2) * in.chroma_width;
    const u8* cr = in.cr + (y / 2) * in.chroma_width;
    u8* tiles = out + (y / 4) * tiles_across(width, 4) * 64 + (y % 4) * 8;
    for (s32 x = 0; x < w; x++) {
      // BT.601 video range, 8.8 fixed point: Y 16..235, chroma 16..240 around 128.
      const s32 c = 298 * (ys[x] - 16) + 128, d = cb[x / 2] - 128, e = cr[x / 2] - 128;
      u8* texel = tiles + (x / 4) * 64 + (x % 4) * 2;
      texel[0] = 0xFF;
      texel[1] = clamp8((c + 409 * e) >> 8);
      texel[32] = clamp8((c - 100 * d - 208 * e) >> 8);
      texel[33] = clamp8((c + 516 * d) >> 8);
    }
  }
}
