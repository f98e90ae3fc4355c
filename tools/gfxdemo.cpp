// gfxdemo.cpp -- a small scene drawn through the graphics layer: a ring of lit, textured tori
// turning in front of a fogged floor. It opens a window when a display exists; without one it
// draws offscreen and writes the last frame as a PNG screenshot.
//
//   gfxdemo [--frames N] [--out FILE.png]

#include "platform/sdl/gx.h"
#include "platform/sdl/vi.h"
#include "tools/texture.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Draws an animated scene of eight tori from one recorded display list. main sets up video and
// graphics, encodes a checker texture, records the torus once and then, for each frame, sets the
// render state, replays the list under eight different matrices, copies the picture to xfb and
// hands that to the video side. Without a window it finishes by reading back the last shown
// picture and saving it as a PNG. The vertex layout chosen in build_torus and the one set in the
// frame loop must agree.
alignas(32) u8 fifo[256 * 1024];
// Two bytes a pixel, 614,400 in all; the copy target is reused for every frame.
alignas(32) u8 xfb[640 * 480 * 2];

// An affine transform in three rows, with column 3 the translation and a fourth row of 0 0 0 1
// implied.
struct M34 {
  f32 m[3][4];
};

M34 identity() {
  M34 r{};
  r.m[0][0] = r.m[1][1] = r.m[2][2] = 1;
  return r;
}

// The product applies b first, then a. The implied last row of b adds a's own translation to
// column 3 and nothing to the other columns.
M34 mul(const M34& a, const M34& b) {
  M34 r{};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 4; j++) {
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                  (j == 3 ? a.m[i][3] : 0);
    }
  return r;
}

// A quarter turn takes +z to +x.
M34 rot_y(f32 a) {
  M34 r = identity();
  r.m[0][0] = std::cos(a);
  r.m[0][2] = std::sin(a);
  r.m[2][0] = -std::sin(a);
  r.m[2][2] = std::cos(a);
  return r;
}

// A quarter turn takes +y to +z.
M34 rot_x(f32 a) {
  M34 r = identity();
  r.m[1][1] = std::cos(a);
  r.m[1][2] = -std::sin(a);
  r.m[2][1] = std::sin(a);
  r.m[2][2] = std::cos(a);
  return r;
}

M34 translate(f32 x, f32 y, f32 z) {
  M34 r = identity();
  r.m[0][3] = x;
  r.m[1][3] = y;
  r.m[2][3] = z;
  return r;
}

// A torus as triangle strips in a display list: float positions, s8 normals, s16 texture
// coordinates with 8 fractional bits.
u32 build_torus(u8* buf, u32 size, int rings, int sides) {
  // The list records vertices but not their layout. The formats given to GX_VTXFMT0 here are not
  // set again in the frame loop, so replaying the list relies on them staying unchanged.
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_S8, 6);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_S16, 8);
  GXBeginDisplayList(buf, size);
  const f32 R = 1.0f, r = 0.38f, pi2 = 6.2831853f;
  for (int i = 0; i < rings; i++) {
    // The count must equal the vertices sent before GXEnd: with 16 sides, 17 pairs or 34 vertices.
    GXBegin(GX_TRIANGLESTRIP, GX_VTXFMT0, u16(2 * (sides + 1)));
    // Running to j == sides repeats the first pair with the final texture coordinate, which closes
    // the tube without a seam in the texture. Each pair takes ring i + 1, then ring i.
    for (int j = 0; j <= sides; j++)
      for (int k = 1; k >= 0; k--) {
        // u runs round the ring and w round the tube. The unit normal, scaled by the tube radius
        // r, is also the offset from the ring's centre line to the surface.
        f32 u = pi2 * f32(i + k) / f32(rings), w = pi2 * f32(j) / f32(sides);
        f32 nx = std::cos(u) * std::cos(w), ny = std::sin(w), nz = std::sin(u) * std::cos(w);
        GXPosition3f32(std::cos(u) * R + nx * r, ny * r, std::sin(u) * R + nz * r);
        // With 6 fractional bits 64 stands for 1.0, so 63 gives nearly unit length.
        GXNormal3s8(s8(nx * 63), s8(ny * 63), s8(nz * 63));
        // The texture repeats 4 times round the ring and 2 round the tube; the largest value, 4 *
        // 256 = 1024, fits s16 easily.
        GXTexCoord2s16(s16(f32(i + k) / f32(rings) * 4 * 256), s16(f32(j) / f32(sides) * 2 * 256));
      }
    GXEnd();
  }
  // The result is the list's size in bytes, or 0 if it overflowed the buffer, which main tests.
  return GXEndDisplayList();
}

const char kUsage[] =
    "usage: gfxdemo [--frames N] [--out FILE.png]\n"
    "  Draws a ring of lit, textured tori turning in front of a fogged floor through the\n"
    "  graphics layer. With a display it shows them in a window until the window is closed (or\n"
    "  for N frames); without one it draws N frames (90 by default) offscreen and writes the\n"
    "  last one to FILE.png (gfxdemo.png by default).\n";

}  // namespace

int main(int argc, char** argv) {
  int frames = -1;
  std::string out = "gfxdemo.png";
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
      const char* v = argv[++i];
      char* end = nullptr;
      errno = 0;
      const long n = std::strtol(v, &end, 10);
      // Refuses text without digits, trailing characters, overflow and values out of range, in
      // that order.
      if (end == v || *end || errno || n < 1 || n > 1000000) {
        std::fprintf(stderr, "gfxdemo: --frames %s is not a number of frames (1 to 1000000)\n", v);
        return 2;
      }
      frames = int(n);
    } else if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
      out = argv[++i];
    } else {
      std::fprintf(stderr, "gfxdemo: unknown or incomplete option %s\n", argv[i]);
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  // Without a display, draw offscreen.
  if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    setenv("SDL_VIDEODRIVER", "offscreen", 1);

  // SDL reads SDL_VIDEODRIVER when its video starts, so the choice above has to come first.
  VIInit();
  GXInit(fifo, sizeof fifo);
  const bool window = vi_host_has_window();
  vi_host_set_paced(window);
  // frames is still -1 when no --frames was given; 1 << 30 in effect means until the window
  // closes.
  if (frames < 0) frames = window ? 1 << 30 : 90;

  // A checker texture in RGB565 and the torus display list.
  std::vector<u8> pic(64 * 64 * 4), tex;
  for (u32 y = 0; y < 64; y++)
    for (u32 x = 0; x < 64; x++) {
      // Squares of 8 texels: (8, 0) gives 1 ^ 0 = 1, the light colour, and (8, 8) gives 1 ^ 1 = 0,
      // the dark one.
      bool c = ((x / 8) ^ (y / 8)) & 1;
      u8* p = &pic[(y * 64 + x) * 4];
      p[0] = c ? 240 : 60;
      p[1] = c ? 200 : 90;
      p[2] = c ? 120 : 200;
      p[3] = 255;
    }
  std::string err;
  if (!tex_encode(pic.data(), 64, 64, GX_TF_RGB565, 1, tex, &err)) {
    std::fprintf(stderr, "gfxdemo: %s\n", err.c_str());
    return 1;
  }
  GXTexObj tobj;
  // The texture object refers to tex's memory, so tex must neither be resized nor destroyed while
  // frames are drawn.
  GXInitTexObj(&tobj, tex.data(), 64, 64, GX_TF_RGB565, GX_REPEAT, GX_REPEAT, FALSE);
  alignas(32) static u8 list[256 * 1024];
  u32 list_size = build_torus(list, sizeof list, 32, 16);
  if (!list_size) {
    std::fprintf(stderr, "gfxdemo: the torus does not fit its display list\n");
    return 1;
  }

  f32 proj[4][4] = {};
  // 0.5 is half the vertical field of view in radians; the width term below is scaled by 3/4 for
  // the aspect ratio.
  const f32 n = 0.5f, f = 100.0f, cot = 1.0f / std::tan(0.5f);
  proj[0][0] = cot * 480.0f / 640.0f;
  proj[1][1] = cot;
  // GX clips depth to -1..0 after the divide by w = -z: z = -n comes out as -1 and z = -f as 0.
  proj[2][2] = -n / (f - n);
  proj[2][3] = -f * n / (f - n);
  proj[3][2] = -1;

  for (int frame = 0; frame < frames; frame++) {
    if (window && vi_host_window_closed()) break;
    GXSetViewport(0, 0, 640, 480, 0, 1);
    GXSetScissor(0, 0, 640, 480);
    GXSetProjection(proj, GX_PERSPECTIVE);
    // The same colour as the fog, so distant surfaces fade into the background.
    GXSetCopyClear({24, 28, 40, 255}, 0xFFFFFF);
    GXSetFog(GX_FOG_PERSP_LIN, 6, 16, n, f, {24, 28, 40, 255});
    GXSetCullMode(GX_CULL_NONE);
    GXSetNumChans(1);
    // Material and ambient colours come from registers because the vertices carry no colour.
    GXSetChanCtrl(GX_COLOR0A0, TRUE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0 | GX_LIGHT1, GX_DF_CLAMP,
                  GX_AF_NONE);
    GXSetChanAmbColor(GX_COLOR0A0, {40, 40, 48, 255});
    GXSetChanMatColor(GX_COLOR0A0, {255, 255, 255, 255});
    GXLightObj key, rim;
    GXInitLightPos(&key, -400, 600, 500);
    GXInitLightColor(&key, {255, 230, 200, 255});
    GXInitLightPos(&rim, 500, -100, -200);
    GXInitLightColor(&rim, {60, 120, 255, 255});
    GXLoadLightObjImm(&key, GX_LIGHT0);
    GXLoadLightObjImm(&rim, GX_LIGHT1);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXLoadTexObj(&tobj, GX_TEXMAP0);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
    GXSetZMode(TRUE, GX_LEQUAL, TRUE);
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
    GXClearVtxDesc();
    // Must list the same attributes as build_torus, or the list's bytes would be read wrongly.
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);

    // Time comes from the frame number, not a clock, so a given frame shows the same pose in every
    // run: frame 30 is t = 0.5.
    const f32 t = f32(frame) / 60.0f;
    const int count = 8;
    for (int i = 0; i < count; i++) {
      // The tori stand an eighth of a turn apart, and the ring itself turns by 0.4 radians per
      // unit of t.
      f32 a = 6.2831853f * f32(i) / count + t * 0.4f;
      // Tilts and spins the torus about its own centre before moving it out. The ring has radius
      // 3.2 about z = -9, so its nearest centre is at z = -5.8.
      M34 model =
          mul(translate(std::cos(a) * 3.2f, std::sin(a * 2 + t) * 0.4f, -9 + std::sin(a) * 3.2f),
              mul(rot_y(t * 1.3f + f32(i)), rot_x(0.9f + t * 0.7f)));
      GXLoadPosMtxImm(model.m, GX_PNMTX0);
      // The model matrix serves for normals too because it holds rotations without scaling.
      GXLoadNrmMtxImm(model.m, GX_PNMTX0);
      GXSetCurrentMtx(GX_PNMTX0);
      GXCallDisplayList(list, list_size);
    }
    GXSetDispCopySrc(0, 0, 640, 480);
    GXSetDispCopyDst(640, 480);
    // TRUE also clears the drawing buffer after the copy, ready for the next frame.
    GXCopyDisp(xfb, TRUE);
    // Waits for drawing to finish, so xfb is complete before it is put on show.
    GXDrawDone();
    VISetNextFrameBuffer(xfb);
    VISetBlack(FALSE);
    VIFlush();
    VIWaitForRetrace();
  }

  if (!window) {
    static u8 shot[640 * 576 * 4];
    u32 w = 0, h = 0;
    if (!vi_host_read_shown(shot, sizeof shot, &w, &h) ||
        !png_write(out.c_str(), shot, w, h, &err)) {
      // err is empty when the read-back failed, since png_write was then not called.
      std::fprintf(stderr, "gfxdemo: no screenshot: %s\n",
                   err.empty() ? "nothing was shown" : err.c_str());
      return 1;
    }
    std::printf("gfxdemo: no display; wrote %ux%u screenshot %s\n", w, h, out.c_str());
  }
  vi_host_shutdown();
  return 0;
}
