// gx_bench.cpp -- frames of 200 textured, lit objects of 500 triangles each drawn through the
// graphics layer into the offscreen context (the median frame until shown, against a frame
// with nothing drawn, interleaved), and how many shader programs that compiled.

#include <benchmark/benchmark.h>

#include "bench/bench_clock.h"
#include "bench/bench_report.h"

#include "platform/sdl/gx.h"
#include "platform/sdl/vi.h"
#include "tools/texture.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Draws 200 turning tori a frame through the graphics layer and times each frame against an empty
// one shown straight after it. Set-up builds four meshes, each with a texture and a display list;
// the frame loop then points the arrays at a mesh, loads its texture and matrix, and calls its
// list. The lists hold indices and no vertex data, so the vertex order of the mesh builder, the
// indices recorded and the vertex format must all agree.
constexpr int kObjects = 200;
constexpr int kRings = 25, kSides = 10;  // 25 x 10 x 2 = 500 triangles
constexpr int kMeshes = 4;

alignas(32) u8 fifo[256 * 1024];
// Two bytes a pixel for the 640 by 480 copy that show makes.
alignas(32) u8 xfb[640 * 480 * 2];

struct Scene {
  std::vector<u8> lists[kMeshes];
  u32 list_size[kMeshes] = {};
  std::vector<u8> images[kMeshes];
  GXTexObj tex[kMeshes];
};

// One torus as indexed triangles: s16 positions (10 fractional bits), s8 normals, s16 texture
// coordinates (8 fractional bits), all from arrays, as models are stored.
struct Mesh {
  std::vector<u8> pos, nrm, uv;
};

// Appends the high byte first, so 1.0 with 10 fractional bits, 1024, is stored as 04 00.
void be16(std::vector<u8>& v, s16 x) {
  v.push_back(u8(u16(x) >> 8));
  v.push_back(u8(x));
}

// Both loops include their end value, giving 26 * 11 = 286 vertices. The seam is stored twice
// because its two copies need different texture coordinates: 0 at the start and 4 * 256, or 4.0,
// after a full turn. With the thickest tube, 0.49, a position reaches 1.49 * 1024, about 1525,
// well inside an s16.
Mesh make_mesh(f32 thickness) {
  Mesh m;
  for (int i = 0; i <= kRings; i++)
    for (int j = 0; j <= kSides; j++) {
      f32 u = 6.2831853f * f32(i) / kRings, w = 6.2831853f * f32(j) / kSides;
      f32 nx = std::cos(u) * std::cos(w), ny = std::sin(w), nz = std::sin(u) * std::cos(w);
      f32 p[3] = {std::cos(u) + nx * thickness, ny * thickness, std::sin(u) + nz * thickness};
      for (f32 c : p) be16(m.pos, s16(c * 1024));
      // The format gives normals 6 fractional bits, so a component of 1 is stored as 63/64.
      m.nrm.push_back(u8(s8(nx * 63)));
      m.nrm.push_back(u8(s8(ny * 63)));
      m.nrm.push_back(u8(s8(nz * 63)));
      be16(m.uv, s16(f32(i) / kRings * 4 * 256));
      be16(m.uv, s16(f32(j) / kSides * 256));
    }
  return m;
}

void set_vertex_format() {
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
  GXSetVtxDesc(GX_VA_NRM, GX_INDEX16);
  GXSetVtxDesc(GX_VA_TEX0, GX_INDEX16);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_S16, 10);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_S8, 6);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_S16, 8);
}

// Records 25 * 10 * 6 = 1500 vertices of three 16-bit indices, 9000 bytes plus commands, so 64 KB
// leaves ample room. The vector is then cut to the size the recording returns, which is also the
// size later passed to the call.
std::vector<u8> record_list() {
  std::vector<u8> list(64 * 1024);
  GXBeginDisplayList(list.data(), u32(list.size()));
  GXBegin(GX_TRIANGLES, GX_VTXFMT0, kRings * kSides * 6);
  for (int i = 0; i < kRings; i++)
    for (int j = 0; j < kSides; j++) {
      // a is a grid point and b the same side on the next ring: cell 0,0 gives triangles 0, 11, 1
      // and 1, 11, 12. The doubled seam means no index has to wrap; the last cell ends at 285, the
      // final vertex.
      u16 a = u16(i * (kSides + 1) + j), b = u16(a + kSides + 1);
      const u16 idx[6] = {a, b, u16(a + 1), u16(a + 1), b, u16(b + 1)};
      for (u16 k : idx) {
        GXPosition1x16(k);
        GXNormal1x16(k);
        GXTexCoord1x16(k);
      }
    }
  GXEnd();
  list.resize(GXEndDisplayList());
  return list;
}

void BM_LitTexturedScene(benchmark::State& state) {
  // The final 0 leaves a driver already chosen in the environment in place.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  VIInit();
  GXInit(fifo, sizeof fifo);
  vi_host_set_paced(FALSE);

  static Mesh meshes[kMeshes];
  Scene scene;
  set_vertex_format();
  for (int k = 0; k < kMeshes; k++) {
    meshes[k] = make_mesh(0.25f + 0.08f * k);
    std::vector<u8> pic(32 * 32 * 4);
    for (u32 y = 0; y < 32; y++)
      for (u32 x = 0; x < 32; x++) {
        u8* p = &pic[(y * 32 + x) * 4];
        // A checkerboard of 4-texel squares; k shifts only the colours of the darker squares and
        // so tells the four textures apart.
        bool c = ((x / 4) ^ (y / 4)) & 1;
        p[0] = u8(c ? 230 : 40 + 50 * k);
        p[1] = u8(c ? 200 : 60);
        p[2] = u8(c ? 90 : 220 - 40 * k);
        p[3] = 255;
      }
    std::string err;
    tex_encode(pic.data(), 32, 32, k % 2 ? GX_TF_CMPR : GX_TF_RGB565, 1, scene.images[k], &err);
    GXInitTexObj(&scene.tex[k], scene.images[k].data(), 32, 32, k % 2 ? GX_TF_CMPR : GX_TF_RGB565,
                 GX_REPEAT, GX_REPEAT, FALSE);
    GXSetArray(GX_VA_POS, meshes[k].pos.data(), 6);
    scene.lists[k] = record_list();
  }

  f32 proj[4][4] = {};
  const f32 n = 0.5f, f = 200.0f, cot = 1.0f / std::tan(0.6f);
  proj[0][0] = cot * 0.75f;
  proj[1][1] = cot;
  // Depth after the divide runs from -1 at the near plane to 0 at the far plane, the range GX
  // clips to, not OpenGL's -1 to 1. The 0.75 on the x scale is 480/640.
  proj[2][2] = -n / (f - n);
  proj[2][3] = -f * n / (f - n);
  proj[3][2] = -1;
  int frame = 0;
  std::vector<double> frames, ratios;
  // A frame's copy to the external frame buffer and its show.
  const auto show = [&] {
    GXSetDispCopySrc(0, 0, 640, 480);
    GXSetDispCopyDst(640, 480);
    // TRUE clears the frame buffer after the copy, so the baseline's show and the next frame both
    // start empty.
    GXCopyDisp(xfb, TRUE);
    // Waits for the drawing to finish, so that its cost falls inside the frame being timed.
    GXDrawDone();
    VISetNextFrameBuffer(xfb);
    VISetBlack(FALSE);
    VIFlush();
    VIWaitForRetrace();
  };
  for (auto _ : state) {
    const double w0 = wall_seconds();
    GXSetViewport(0, 0, 640, 480, 0, 1);
    GXSetScissor(0, 0, 640, 480);
    GXSetProjection(proj, GX_PERSPECTIVE);
    GXSetCullMode(GX_CULL_NONE);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, TRUE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0 | GX_LIGHT1, GX_DF_CLAMP,
                  GX_AF_NONE);
    GXSetChanAmbColor(GX_COLOR0A0, {40, 40, 40, 255});
    GXSetChanMatColor(GX_COLOR0A0, {255, 255, 255, 255});
    GXLightObj l0, l1;
    GXInitLightPos(&l0, -500, 500, 300);
    GXInitLightColor(&l0, {255, 240, 220, 255});
    GXInitLightPos(&l1, 600, -200, 100);
    GXInitLightColor(&l1, {80, 120, 255, 255});
    GXLoadLightObjImm(&l0, GX_LIGHT0);
    GXLoadLightObjImm(&l1, GX_LIGHT1);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
    // A display list does not carry the vertex descriptors, so the format used while recording
    // must be in force when the lists are called.
    set_vertex_format();
    for (int i = 0; i < kObjects; i++) {
      // Neighbouring objects use different meshes, so every draw changes the arrays and the
      // texture.
      int k = i % kMeshes;
      GXSetArray(GX_VA_POS, meshes[k].pos.data(), 6);
      GXSetArray(GX_VA_NRM, meshes[k].nrm.data(), 3);
      GXSetArray(GX_VA_TEX0, meshes[k].uv.data(), 4);
      GXLoadTexObj(&scene.tex[k], GX_TEXMAP0);
      f32 a = f32(i) * 0.7f + f32(frame) * 0.02f;
      f32 c = std::cos(a), s = std::sin(a);
      // Twenty columns by ten rows, x from -21 to 20.8 and y from -9 to 9. At depth 28 the view
      // reaches about 25.5 sideways and 19 up, so the whole grid stays in sight.
      f32 x = f32(i % 20) * 2.2f - 21, y = f32(i / 20) * 2.0f - 9;
      f32 mv[3][4] = {{c, 0, s, x}, {0, 1, 0, y}, {-s, 0, c, -28}};
      GXLoadPosMtxImm(mv, GX_PNMTX0);
      // The matrix only rotates and translates, so its rotation part serves for the normals
      // without an inverse transpose.
      GXLoadNrmMtxImm(mv, GX_PNMTX0);
      GXCallDisplayList(scene.lists[k].data(), u32(scene.lists[k].size()));
    }
    show();
    frame++;
    const double w1 = wall_seconds();
    show();  // the baseline: a frame with nothing drawn
    const double w2 = wall_seconds();
    frames.push_back((w1 - w0) * 1e3);
    ratios.push_back((w1 - w0) / (w2 - w1));
    state.SetIterationTime(w1 - w0);
  }
  // Programs are cached for the whole run, so this counts every distinct set-up seen.
  u32 programs = gx_host_stats().programs_compiled;
  state.counters["programs"] = f64(programs);
  state.counters["triangles"] = f64(kObjects * kRings * kSides * 2);
  state.SetLabel(std::to_string(kObjects) + " lit, textured objects of " +
                 std::to_string(kRings * kSides * 2) + " triangles; drawn by " +
                 gx_host_renderer());
  // Medians keep a few slow frames from moving the result.
  bench_report(state, "frame_ms", bench_median(frames), "ms", bench_median(ratios),
               "a frame with nothing drawn (copy and show)");
}
BENCHMARK(BM_LitTexturedScene)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseManualTime();

}  // namespace
