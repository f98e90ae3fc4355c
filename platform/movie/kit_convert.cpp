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

}  // namespace

void mwPlyFxCnvFrmY84C44(MoviePlayer* p, const MovieFrame* f, u8* luma, u8* chroma) {
  if (!f || !f->buffer || !luma || !chroma || p->out_pitch < 8 || p->out_height <= 0) return;
  const Planes in = planes_of(f);
  const s32 pitch = p->out_pitch & ~7;  // whole 8-texel tiles
  const s32 w = std::min(f->width, pitch), h = std::min(f->height, p->out_height);
  // Intensity: 8x4 tiles of 32 bytes, rows of tiles pitch / 8 wide.
  for (s32 y = 0; y < h; y++) {
    const u8* row = in.y + y * f->width;
    u8* tiles = luma + (y / 4) * (pitch / 8) * 32 + (y % 4) * 8;
    for (s32 x = 0; x < w; x++) tiles[(x / 8) * 32 + x % 8] = row[x];
  }
  // Intensity-alpha: 4x4 tiles of 32 bytes; alpha carries blue-difference, intensity red.
  const s32 cpitch = pitch / 2 & ~3;
  const s32 cw = std::min(in.chroma_width, cpitch), ch = std::min(f->height / 2, h / 2);
  for (s32 y = 0; y < ch; y++) {
    const u8* cb = in.cb + y * in.chroma_width;
    const u8* cr = in.cr + y * in.chroma_width;
    u8* tiles = chroma + (y / 4) * (cpitch / 4) * 32 + (y % 4) * 8;
    for (s32 x = 0; x < cw; x++) {
      u8* texel = tiles + (x / 4) * 32 + (x % 4) * 2;
      texel[0] = cb[x];
      texel[1] = cr[x];
    }
  }
}

void mwPlyFxCnvFrmARGB8888(MoviePlayer* p, const MovieFrame* f, u8* out) {
  if (!f || !f->buffer || !out || p->out_pitch < 16 || p->out_height <= 0) return;
  const Planes in = planes_of(f);
  const s32 width = p->out_pitch / 4 & ~3;  // whole 4-texel tiles
  const s32 w = std::min(f->width, width), h = std::min(f->height, p->out_height);
  for (s32 y = 0; y < h; y++) {
    const u8* ys = in.y + y * f->width;
    const u8* cb = in.cb + (y / 2) * in.chroma_width;
    const u8* cr = in.cr + (y / 2) * in.chroma_width;
    u8* tiles = out + (y / 4) * (width / 4) * 64 + (y % 4) * 8;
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
