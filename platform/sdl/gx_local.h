// gx_local.h -- private state of the graphics layer shared by its files: the register state,
// the uniform block that mirrors it for the shaders, the shader key, and the GL objects.
#pragma once

#include "platform/sdl/gx.h"

#include <epoxy/gl.h>

#include <cstring>
#include <vector>

namespace gx {

constexpr u32 kEfbWidth = 640;
constexpr u32 kEfbHeight = 528;
constexpr u32 kMaxTexSize = 1024;

// A fast 64-bit hash of memory, for noticing that cached vertex lists or textures changed.
inline u64 hash_bytes(const u8* p, size_t n, u64 h = 1469598103934665603ull) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    u64 w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0x100000001b3ull;
    h ^= h >> 29;
  }
  for (; i < n; i++) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

struct AttrFmt {
  u8 cnt, type, frac;
};

struct ChanCtrl {
  u8 enable, amb_src, mat_src, light_mask, diff_fn, attn_fn;
};

struct TexGen {
  u8 type, src, mtx, normalize;
};

struct TevStage {
  u8 coord, map, chan, ksel_c, ksel_a, ras_swap, tex_swap, pad;
  u8 c[4], a[4];
  u8 cop, cbias, cscale, cclamp, cout;
  u8 aop, abias, ascale, aclamp, aout;
};

// Everything that decides the generated program. Parts beyond the counts in use stay zero so
// that equal set-ups give equal keys.
struct ShaderKey {
  u8 num_chans, num_texgens, num_stages, fog_type;
  u8 has_nrm, has_clr0, has_clr1, has_mtxidx;
  u8 tex_present;  // bit i: texture coordinate set i is in the vertex
  u8 acomp0, acomp1, aop;
  ChanCtrl chans[4];  // COLOR0, COLOR1, ALPHA0, ALPHA1
  TexGen texgens[8];
  TevStage stages[16];
  u8 swap[4][4];
  bool operator==(const ShaderKey& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

// The uniform block, std140: every member is a run of vec4s.
struct Uniforms {
  f32 xf[64][4];   // matrix memory rows: position matrices 0..29, texture matrices 30..59
  f32 nrm[32][4];  // normal matrix rows
  f32 proj[16];    // column-major
  f32 lpos[8][4], ldir[8][4], lcol[8][4], lcos[8][4], ldist[8][4];
  f32 chan_amb[2][4], chan_mat[2][4];
  f32 tev_reg[4][4];
  f32 konst[4][4];
  f32 alpha_ref[4];
  f32 fog_param[4];  // start, end
  f32 fog_color[4];
  f32 depth[4];  // viewport near, far
};

// Compiles (or finds) the program for a key; returns 0 and reports when compiling fails.
GLuint program_for(const ShaderKey& key);
u32 programs_compiled();
void shaders_shutdown();

// Texture cache.
GLuint texture_for(const GXTexObj* obj, const GXTlutObj* tlut);
void textures_invalidate();
void textures_shutdown();
u32 textures_decoded();
// Registers a frame-buffer copy held by texture tex (owned by the cache from now on) as the
// content of dest with the given size and format.
void texture_register_copy(void* dest, u16 w, u16 h, u32 fmt, GLuint tex);
// The texture of the copy registered at dest with this size and format (a copy's format, as
// given to GXSetTexCopyDst), or 0.
GLuint texture_copy_at(const void* dest, u16 w, u16 h, u32 fmt);
// Reads the copy registered at dest (of this size and format, its memory not written since) as
// RGBA rows from the top; false when there is none.
bool texture_read_copy(const void* dest, u16 w, u16 h, u32 fmt, u8* rgba);

// Video-side hooks that the graphics layer needs.
bool on_gl_thread();
// The external frame buffers that GXCopyDisp fills, found by address.
struct Xfb {
  GLuint tex = 0, fbo = 0;
  u32 w = 0, h = 0;
};
Xfb* xfb_lookup(const void* addr);
Xfb* xfb_make(const void* addr, u32 w, u32 h);
// Copy filter weights of the previous, current and next line (sum 64 is neutral).
void copy_filter_weights(f32 out[3]);
// A full-screen textured pass: draws tex (region src in texels, rows from the top) into the
// currently bound framebuffer's viewport, with the line weights and an output mode.
enum PassMode : u32 {
  PASS_COPY,
  PASS_RGB565,
  PASS_RGB5A3,
  PASS_INTENSITY,
  PASS_IA,
  PASS_ALPHA,
  PASS_OPAQUE
};
void draw_pass(GLuint tex, u32 tex_w, u32 tex_h, const f32 src[4], const f32 weights[3],
               PassMode mode, bool flip = false);
// Tells the graphics layer that GL state it set was changed behind its back.
void gl_state_touched();
// The context is gone: forget every GL object name.
void gl_lost();
void passes_shutdown();

}  // namespace gx
