// gx_test_util.h -- helpers of the drawing tests: the headless context, projections, big-endian
// buffers, read-back and comparison with the reference pictures in tests/platform/sdl/ref.
#pragma once

#include <gtest/gtest.h>

#include "platform/sdl/gx.h"
#include "platform/sdl/vi.h"
#include "tests/update_refs.h"
#include "tools/texture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace gxtest {

constexpr u32 kSize = 64;  // tests draw into the top-left 64x64 pixels

// Opens the headless context once and resets the graphics state for a test; the viewport,
// scissor and projection cover the 64x64 corner in pixels (origin top-left).
inline void fresh_state(GXColor clear = {0, 0, 0, 255}) {
  static u8 fifo[64 * 1024];
  vi_host_set_paced(FALSE);
  GXInit(fifo, sizeof fifo);
  GXSetViewport(0, 0, kSize, kSize, 0, 1);
  GXSetScissor(0, 0, kSize, kSize);
  f32 p[4][4] = {};
  // Pixels to clip space: x right, y down, z from 0 (near) to -1 (far).
  p[0][0] = 2.0f / kSize;
  p[0][3] = -1;
  p[1][1] = -2.0f / kSize;
  p[1][3] = 1;
  p[2][2] = -1;
  p[2][3] = -1;
  p[3][3] = 1;
  GXSetProjection(p, GX_ORTHOGRAPHIC);
  GXSetCopyClear(clear, 0xFFFFFF);
  GXSetTexCopySrc(0, 0, kSize, kSize);
  GXSetTexCopyDst(kSize, kSize, GX_TF_RGBA8, FALSE);
  static u8 scratch[kSize * kSize * 4];
  GXCopyTex(scratch, TRUE);  // clears the corner
  GXSetCullMode(GX_CULL_NONE);
}

// Vertex colour only: one channel from the vertex, one stage passing it on.
inline void colour_only() {
  GXSetNumChans(1);
  GXSetChanCtrl(GX_COLOR0A0, FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
  GXSetNumTexGens(0);
  GXSetNumTevStages(1);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
}

inline std::vector<u8> read_corner() {
  std::vector<u8> px(kSize * kSize * 4);
  gx_host_read_efb(0, 0, kSize, kSize, px.data());
  return px;
}

// A w x h RGBA picture with each `scale` x `scale` block averaged into one pixel (w and h
// multiples of scale): whole frames compared at a size that keeps references small and forgives
// a pixel's rasterisation.
inline std::vector<u8> scaled(const std::vector<u8>& full, u32 w, u32 h, u32 scale) {
  const u32 sw = w / scale, sh = h / scale;
  std::vector<u8> small(size_t(sw) * sh * 4);
  for (u32 py = 0; py < sh; ++py)
    for (u32 px = 0; px < sw; ++px)
      for (u32 c = 0; c < 4; ++c) {
        u32 sum = 0;
        for (u32 dy = 0; dy < scale; ++dy)
          for (u32 dx = 0; dx < scale; ++dx)
            sum += full[((size_t(py) * scale + dy) * w + size_t(px) * scale + dx) * 4 + c];
        small[(size_t(py) * sw + px) * 4 + c] = u8(sum / (scale * scale));
      }
  return small;
}

// The w x h pixels of the frame buffer from (x, y), scaled down so.
inline std::vector<u8> read_scaled(u32 x, u32 y, u32 w, u32 h, u32 scale) {
  std::vector<u8> full(size_t(w) * h * 4);
  gx_host_read_efb(x, y, w, h, full.data());
  return scaled(full, w, h, scale);
}

inline const u8* at(const std::vector<u8>& px, u32 x, u32 y) { return &px[(y * kSize + x) * 4]; }

// Big-endian writers for vertex arrays and display lists.
struct Be {
  std::vector<u8> b;
  Be& u8_(u8 v) {
    b.push_back(v);
    return *this;
  }
  Be& u16_(u16 v) {
    b.push_back(u8(v >> 8));
    b.push_back(u8(v));
    return *this;
  }
  Be& s16_(s16 v) { return u16_(u16(v)); }
  Be& u32_(u32 v) {
    u16_(u16(v >> 16));
    return u16_(u16(v));
  }
  Be& f32_(f32 f) {
    u32 v;
    std::memcpy(&v, &f, 4);
    return u32_(v);
  }
};

inline std::string ref_path(const std::string& name) {
  return std::string(DF_GFX_REF_DIR) + "/" + name + ".png";
}

// Compares a read-back picture with its reference: every channel within `tol`, except at most
// 1% of the pixels (edges may rasterise a pixel differently). DF_UPDATE_REFS=1 rewrites the
// reference instead.
inline void expect_ref(const std::string& name, const std::vector<u8>& px, u32 w = kSize,
                       u32 h = kSize, int tol = 6) {
  std::string err;
  if (update_refs()) {
    ASSERT_TRUE(png_write(ref_path(name).c_str(), px.data(), w, h, &err)) << err;
    return;
  }
  std::vector<u8> ref;
  u32 rw = 0, rh = 0;
  ASSERT_TRUE(png_read(ref_path(name).c_str(), ref, &rw, &rh, &err))
      << err << " (run the test with DF_UPDATE_REFS=1 to make it, then look at it)";
  ASSERT_EQ(rw, w);
  ASSERT_EQ(rh, h);
  u32 bad = 0, first_bad = ~0u;
  for (u32 i = 0; i < w * h; i++) {
    for (int c = 0; c < 4; c++)
      if (std::abs(int(px[i * 4 + c]) - int(ref[i * 4 + c])) > tol) {
        if (first_bad == ~0u) first_bad = i;
        bad++;
        break;
      }
  }
  if (bad > w * h / 100) {
    png_write(("/tmp/" + name + ".actual.png").c_str(), px.data(), w, h, &err);
    u32 i = first_bad;
    ADD_FAILURE() << name << ": " << bad << " pixels differ from the reference; first at (" << i % w
                  << ", " << i / w << "): got " << int(px[i * 4]) << "," << int(px[i * 4 + 1])
                  << "," << int(px[i * 4 + 2]) << "," << int(px[i * 4 + 3]) << " expected "
                  << int(ref[i * 4]) << "," << int(ref[i * 4 + 1]) << "," << int(ref[i * 4 + 2])
                  << "," << int(ref[i * 4 + 3]) << " (picture in /tmp/" << name << ".actual.png)";
  }
}

}  // namespace gxtest
