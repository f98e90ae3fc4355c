// tga.cpp -- the TGA image writer: an RGBA image as an uncompressed 24-bit picture, bottom row
// first, through the hardware file layer.

#include "kernel/file/rv_hwfile.h"
#include "kernel/proc/rv_mem.h"
#include "scene/twod/twod_local.h"

namespace {
constexpr u32 TGA_HEADER_BYTES = 18;
constexpr s32 ROWS_PER_WRITE = 4;
}  // namespace

RwImage* ImageWriteTGA(RwImage* image, const char* name) {
  if (!image || !image->cpPixels || image->width <= 0 || image->height <= 0 ||
      image->width > 0xFFFF || image->height > 0xFFFF || image->stride < image->width * 4)
    return nullptr;
  rv_hwfile* file = rv_hwfile_open_blocking(name, "w");
  if (!file) return nullptr;

  const u16 w = u16(image->width), h = u16(image->height);
  const u8 header[TGA_HEADER_BYTES] = {
      0,     0,          2,  // no image id, no colour map, uncompressed true colour
      0,     0,          0,     0,          0,  // colour-map fields
      0,     0,          0,     0,              // x and y origin
      u8(w), u8(w >> 8), u8(h), u8(h >> 8), 24,
      0,  // bits per pixel; no alpha bits, origin at the bottom left
  };
  rv_hwfile_write_blocking(file, header, TGA_HEADER_BYTES);

  // Groups of four rows, sized from the width; the last group holds what is left.
  const u32 row_bytes = u32(w) * 3;
  u8* buffer = static_cast<u8*>(get_mem(row_bytes * ROWS_PER_WRITE));
  if (!buffer) {
    rv_hwfile_close(file);
    return nullptr;
  }
  s32 r = h;
  while (r > 0) {
    u8* out = buffer;
    s32 rows = 0;
    for (; rows < ROWS_PER_WRITE && r > 0; rows++) {
      r--;
      const u8* in = image->cpPixels + size_t(r) * u32(image->stride);
      for (u32 x = 0; x < w; x++, in += 4, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
      }
    }
    rv_hwfile_write_blocking(file, buffer, row_bytes * u32(rows));
  }
  free_mem(buffer);
  rv_hwfile_close(file);
  return image;
}
