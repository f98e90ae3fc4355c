// gx.cpp -- the graphics library's register state, vertex decoding and drawing, display lists,
// frame-buffer copies and the command-FIFO model behind draw-done and breakpoint interrupts.

#include "platform/sdl/gx.h"

#include "platform/sdl/gx_local.h"
#include "platform/os.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <unordered_map>

namespace gx {
namespace {

// Describes one decoded host vertex. Position is always three floats at offset 0, so it has no
// field of its own. An absent attribute keeps offset 0, which is also where the position lies, so
// test the has_ flag or the tex_mask bit before using an offset.
struct Layout {
  u32 stride = 12;
  u32 off_nrm = 0, off_clr0 = 0, off_clr1 = 0, off_mtx = 0, off_tex[8] = {};
  bool has_nrm = false, has_clr0 = false, has_clr1 = false, has_mtx = false;
  u8 tex_mask = 0;
};

// How to read one enabled attribute from the command stream. Entries stand in the order the
// attributes appear in each vertex. base and stride matter only for the indexed kinds; ncomp and
// scale only for positions, normals and texture coordinates.
struct AttrPlan {
  u8 attr, kind, type, ncomp;
  u32 size;  // bytes of the attribute's data (direct) or of its index
  f32 scale;
  const u8* base;
  u32 stride;
};

// A run of vertices drawn by one GL call. The same first and count serve plain and indexed
// drawing, because share_vertices writes exactly one index per expanded vertex.
struct Batch {
  GLenum mode;
  u32 first, count;
};

// The decoded form of a display list, kept under the list's address. hash covers the list's bytes
// and state the vertex set-up it was decoded under; a difference in either makes GXCallDisplayList
// decode again. The entry owns its two buffers, so whoever erases it must delete them first.
struct ListEntry {
  u64 hash = 0, state = 0;
  GLuint vbo = 0, ebo = 0;  // shared vertices and the index of every drawn vertex
  Layout layout;
  std::vector<Batch> batches;
};

// The register state behind the setters. set_defaults clears it with memset, so it must stay plain
// data. A setter that changes a field read by apply_pixel_state must also set pix_dirty, or the
// next draw keeps the old GL state; the copy fields are read at the time of the copy and need no
// flag.
struct State {
  // Vertex input.
  u8 desc[GX_VA_MAX_ATTR];
  AttrFmt fmt[GX_MAX_VTXFMT][GX_VA_MAX_ATTR];
  const u8* array_base[GX_VA_MAX_ATTR];
  u8 array_stride[GX_VA_MAX_ATTR];
  u32 cur_mtx;
  // Transform.
  u8 proj_type;
  f32 proj[4][4];
  f32 vp[6];
  u32 sc[4];
  s32 sc_off[2];
  // Lighting, texture generation, texture environment.
  ShaderKey key;  // the shader-relevant part, kept current by the setters
  u8 aref0, aref1;
  // Pixel state.
  u8 z_enable, z_func, z_update, z_before_tex;
  u8 blend_type, blend_src, blend_dst, logic_op;
  u8 cull;
  u8 color_update, alpha_update, dst_alpha_enable, dst_alpha;
  u8 pix_fmt;
  // Textures.
  GXTexObj maps[GX_MAX_TEXMAP];
  bool map_loaded[GX_MAX_TEXMAP];
  GXTlutObj tluts[GX_MAX_TLUT];
  bool tlut_loaded[GX_MAX_TLUT];
  // Copies.
  GXColor clear_color;
  u32 clear_z;
  u16 disp_src[4], disp_dst[2];
  f32 disp_yscale;
  u8 vfilter[7];
  u8 vf_enable;
  u16 tex_src[4], tex_dst[2];
  u32 tex_copy_fmt;
  u8 tex_copy_mip;
};

// wr and rd are running byte counts that are not wrapped at the buffer size; only GXGetFifoPtrs
// reduces them to addresses. bp_off and the markers use the same running scale, so positions can
// be compared directly even after the buffer has wrapped.
struct Fifo {
  GXFifoObj obj;
  u64 wr = 0, rd = 0;
  // Values of wr at each GXSetDrawDone. wr only grows, so the queue is in ascending order and
  // fifo_run needs to look at the front alone.
  std::deque<u64> draw_done_marks;
  // bp_fired records that the callback has run for the present breakpoint, so that further flushes
  // stay stopped there without calling it again.
  bool bp_enabled = false, bp_fired = false;
  u64 bp_off = 0;
  GXDrawDoneCallback draw_done_cb = nullptr;
  GXBreakPtCallback bp_cb = nullptr;
};

// While active, put sends vertex bytes to buf, which belongs to the caller, instead of to imm.
// overflow stays set once raised, so a list with a gap in it is never reported as usable.
struct Recorder {
  u8* buf = nullptr;
  u32 cap = 0, len = 0;
  bool active = false, overflow = false;
};

State g;
Uniforms u;
// Half-open byte range of u changed since the last upload; it is empty when lo is not below hi. It
// starts as the whole block, so the first draw uploads everything.
u32 u_dirty_lo = 0, u_dirty_hi = sizeof(Uniforms);
// Set by whatever changes pixel registers or touches the matching GL state; apply_pixel_state
// clears it after applying everything afresh.
bool pix_dirty = true;
bool inited = false;
Fifo fifo;
Recorder rec;
// Stands in when GXInit gets no buffer, giving the pointer arithmetic a real base and a size other
// than zero to divide by.
u8 fifo_fallback[32];

// Immediate primitive in progress.
std::vector<u8> imm;
u8 imm_prim = 0, imm_fmt = 0;
u16 imm_count = 0;
bool in_begin = false;

// GL objects.
GLuint vao = 0, stream_vbo = 0, ubo = 0;
GLuint efb_fbo = 0, efb_color = 0, efb_depth = 0;
GLuint white_tex = 0;
GLuint samplers[GX_MAX_TEXMAP] = {};
GLuint current_program = 0;
std::unordered_map<const void*, ListEntry> list_cache;
std::vector<u8> scratch_in, scratch_out;
u32 draws = 0;

// Widens the dirty range to take in a field, which must lie inside u. Marking bytes 0 to 64 and
// then 100 to 116 gives 0 to 116: the gap counts as dirty too, which costs nothing because uploads
// send the whole block.
inline void mark_uniform(const void* field, u32 size) {
  u32 off = static_cast<u32>(static_cast<const u8*>(field) - reinterpret_cast<const u8*>(&u));
  u_dirty_lo = std::min(u_dirty_lo, off);
  u_dirty_hi = std::max(u_dirty_hi, off + size);
}

// Stream and array data are big-endian whatever the host is, so values are built byte by byte:
// 0x12 0x34 gives 0x1234. This also permits unaligned addresses.
inline u16 rd16(const u8* p) { return static_cast<u16>(p[0] << 8 | p[1]); }
inline u32 rd32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]; }
inline f32 rdf(const u8* p) {
  u32 v = rd32(p);
  f32 f;
  std::memcpy(&f, &v, 4);
  return f;
}

// Types other than the float and 16-bit ones count as one byte, so a colour type must not get this
// far; make_plan rejects one on any attribute that is measured here.
u32 comp_size(u8 type) { return type == GX_F32 ? 4 : (type == GX_U16 || type == GX_S16) ? 2 : 1; }

// The default covers both four-byte layouts. In GX_RGBX8 the fourth byte is part of the stride but
// read_color ignores it and writes 255.
u32 color_size(u8 type) {
  switch (type) {
    case GX_RGB565:
    case GX_RGBA4: return 2;
    case GX_RGB8:
    case GX_RGBA6: return 3;
    default: return 4;
  }
}

// Returns the raw number without the fixed-point scale, which decode applies from the plan.
inline f32 read_comp(const u8* p, u8 type) {
  switch (type) {
    case GX_U8: return p[0];
    case GX_S8: return static_cast<s8>(p[0]);
    case GX_U16: return rd16(p);
    case GX_S16: return static_cast<s16>(rd16(p));
    default: return rdf(p);
  }
}

inline void read_color(const u8* p, u8 type, u8* out) {
  switch (type) {
    case GX_RGB565: {
      u16 v = rd16(p);
      // Narrow channels are widened by repeating their top bits in the low ones, so that full
      // scale stays full scale: 5-bit 31 becomes 255 and 16 becomes 128 | 4 = 132. A plain shift
      // would stop at 248.
      u8 r = (v >> 11) & 31, gg = (v >> 5) & 63, b = v & 31;
      out[0] = u8(r << 3 | r >> 2);
      out[1] = u8(gg << 2 | gg >> 4);
      out[2] = u8(b << 3 | b >> 2);
      out[3] = 255;
      break;
    }
    case GX_RGB8:
    case GX_RGBX8:
      out[0] = p[0];
      out[1] = p[1];
      out[2] = p[2];
      out[3] = 255;
      break;
    case GX_RGBA4: {
      u16 v = rd16(p);
      // Multiplying by 17 repeats the four bits in both halves of the byte: 8 becomes 136 and 15
      // becomes 255.
      out[0] = u8((v >> 12) * 17);
      out[1] = u8(((v >> 8) & 15) * 17);
      out[2] = u8(((v >> 4) & 15) * 17);
      out[3] = u8((v & 15) * 17);
      break;
    }
    case GX_RGBA6: {
      // Four 6-bit channels are packed in 24 bits with red on top, so the shifts run 18, 12, 6, 0.
      u32 v = u32(p[0]) << 16 | u32(p[1]) << 8 | p[2];
      for (int i = 0; i < 4; i++) {
        u32 c = (v >> (18 - 6 * i)) & 63;
        out[i] = u8(c << 2 | c >> 4);
      }
      break;
    }
    default:
      out[0] = p[0];
      out[1] = p[1];
      out[2] = p[2];
      out[3] = p[3];
      break;
  }
}

// Packs the enabled attributes in a fixed order that depends only on the descriptor, not on a
// vertex format. One layout therefore serves a whole display list even when its primitives use
// different formats. Position, normal and one texture coordinate give 12 + 12 + 8 = 32 bytes.
Layout layout_from_desc() {
  Layout l;
  u32 off = 12;
  if (g.desc[GX_VA_NRM]) {
    l.has_nrm = true;
    l.off_nrm = off;
    off += 12;
  }
  if (g.desc[GX_VA_CLR0]) {
    l.has_clr0 = true;
    l.off_clr0 = off;
    off += 4;
  }
  if (g.desc[GX_VA_CLR1]) {
    l.has_clr1 = true;
    l.off_clr1 = off;
    off += 4;
  }
  for (int i = 0; i < 8; i++)
    if (g.desc[GX_VA_TEX0 + i]) {
      l.tex_mask |= u8(1 << i);
      l.off_tex[i] = off;
      off += 8;
    }
  // The matrix index goes last and takes four bytes though decode writes only one, so that the
  // stride stays a multiple of four and the floats of the next vertex are aligned.
  if (g.desc[GX_VA_PNMTXIDX]) {
    l.has_mtx = true;
    l.off_mtx = off;
    off += 4;
  }
  l.stride = off;
  return l;
}

// The decoding plan of one vertex format under the current descriptor; false when the format
// has no position.
bool make_plan(u8 vf, AttrPlan* plan, u32* nplan, u32* vsize) {
  u32 n = 0, size = 0;
  // Ascending attribute number is the order in which the data stand in each vertex, so plan
  // entries must be added in this order; decode simply walks them.
  for (u32 a = 0; a < GX_VA_MAX_ATTR; a++) {
    u8 kind = g.desc[a];
    if (!kind) continue;
    const AttrFmt& f = g.fmt[vf][a];
    AttrPlan p{};
    p.attr = u8(a);
    p.kind = kind;
    p.type = f.type;
    p.base = g.array_base[a];
    p.stride = g.array_stride[a];
    // Colour types share the numbering of the component types and reach one above GX_F32. On a
    // position, normal or texture coordinate such a type would be sized as one byte and read as a
    // float, so the plan is refused.
    if (a >= GX_VA_POS && a != GX_VA_CLR0 && a != GX_VA_CLR1 && f.type > GX_F32) {
      OSReport("GX: attribute %u of vertex format %u has colour type %u\n", a, unsigned(vf),
               unsigned(f.type));
      return false;
    }
    // Matrix indices are one byte in the stream itself. The kind is forced to direct here whatever
    // the descriptor holds, so no array is needed for them.
    if (a <= GX_VA_TEX7MTXIDX) {
      p.ncomp = 1;
      p.size = 1;
      p.scale = 1;
      p.kind = GX_DIRECT;
    } else if (a == GX_VA_POS) {
      p.ncomp = f.cnt == GX_POS_XY ? 2 : 3;
      p.size = p.ncomp * comp_size(f.type);
      // frac is the number of fraction bits: with frac 8 the scale is 1/256, so a raw 384 decodes
      // to 1.5. Floats ignore it.
      p.scale = f.type == GX_F32 ? 1.0f : std::ldexp(1.0f, -f.frac);
    } else if (a == GX_VA_NRM) {
      p.ncomp = 3;
      p.size = 3 * comp_size(f.type);
      // Signed normals have a fixed scale and ignore frac: 64 in a byte or 16384 in 16 bits stands
      // for 1.0.
      p.scale = f.type == GX_S8    ? 1.0f / 64
                : f.type == GX_S16 ? 1.0f / 16384
                : f.type == GX_F32 ? 1.0f
                                   : std::ldexp(1.0f, -f.frac);
    } else if (a == GX_VA_CLR0 || a == GX_VA_CLR1) {
      p.ncomp = 4;
      p.size = color_size(f.type);
      p.scale = 1;
    } else {
      p.ncomp = f.cnt == GX_TEX_S ? 1 : 2;
      p.size = p.ncomp * comp_size(f.type);
      p.scale = f.type == GX_F32 ? 1.0f : std::ldexp(1.0f, -f.frac);
    }
    // vsize adds up what the stream holds, which for an indexed attribute is just the index. A
    // 16-bit position index with a direct four-byte colour gives 2 + 4 = 6 bytes, while the host
    // vertex takes 16.
    u32 in_size = p.kind == GX_DIRECT ? p.size : p.kind == GX_INDEX8 ? 1 : 2;
    if (p.kind != GX_DIRECT && !p.base) {
      OSReport("GX: attribute %u is indexed but has no array (GXSetArray)\n", a);
      return false;
    }
    size += in_size;
    plan[n++] = p;
  }
  if (!g.desc[GX_VA_POS]) {
    OSReport("GX: the vertex descriptor has no position\n");
    return false;
  }
  *nplan = n;
  *vsize = size;
  return true;
}

// Decodes n vertices of the plan from src into host vertices of the layout.
void decode(const AttrPlan* plan, u32 nplan, const Layout& l, const u8* src, u32 n, u8* out) {
  // src moves forward through all vertices without a bounds check, so callers must first make sure
  // that n times vsize bytes are there; GXEnd and parse_stream both do.
  for (u32 v = 0; v < n; v++) {
    u8* o = out + v * l.stride;
    // Clearing the vertex gives the bytes after the matrix index a fixed value. share_vertices
    // compares raw bytes, and leftovers there would keep equal vertices apart.
    std::memset(o, 0, l.stride);
    for (u32 i = 0; i < nplan; i++) {
      const AttrPlan& p = plan[i];
      const u8* d = src;
      if (p.kind == GX_DIRECT) {
        src += p.size;
      } else {
        // The stream holds only the index; the data sit at base + index * stride, so index 3 with
        // stride 12 reads from byte 36. The plan guarantees a non-null base for indexed kinds.
        u32 idx = p.kind == GX_INDEX8 ? src[0] : rd16(src);
        src += p.kind == GX_INDEX8 ? 1 : 2;
        d = p.base + size_t(idx) * p.stride;
      }
      if (p.attr == GX_VA_PNMTXIDX) {
        o[l.off_mtx] = d[0];
      } else if (p.attr < GX_VA_POS) {
        // Texture-matrix indices are read and not used.
      } else if (p.attr == GX_VA_CLR0 || p.attr == GX_VA_CLR1) {
        read_color(d, p.type, o + (p.attr == GX_VA_CLR0 ? l.off_clr0 : l.off_clr1));
      } else {
        // Components missing from the stream stay zero, so a two-component position gets z = 0 and
        // a one-component texture coordinate gets t = 0.
        f32 c[3] = {0, 0, 0};
        u32 cs = comp_size(p.type);
        for (u32 k = 0; k < p.ncomp; k++) c[k] = read_comp(d + k * cs, p.type) * p.scale;
        u32 off = p.attr == GX_VA_POS   ? 0
                  : p.attr == GX_VA_NRM ? l.off_nrm
                                        : l.off_tex[p.attr - GX_VA_TEX0];
        // Texture coordinates have room for two floats only; copying twelve bytes would run into
        // the next attribute or past the vertex.
        std::memcpy(o + off, c, p.attr >= GX_VA_TEX0 ? 8 : 12);
      }
    }
  }
}

// Appends the primitive's vertices (decoded in `verts`) to `out` as GL primitives.
void expand(u8 prim, const u8* verts, u32 n, u32 stride, std::vector<u8>& out,
            std::vector<Batch>& batches) {
  auto emit = [&](u32 i) {
    out.insert(out.end(), verts + size_t(i) * stride, verts + size_t(i + 1) * stride);
  };
  // Batch positions are counted in vertices from the start of out, so calls that append to the
  // same vector must all use the same stride.
  u32 first = static_cast<u32>(out.size() / stride);
  GLenum mode = GL_TRIANGLES;
  switch (prim) {
    case GX_QUADS:
      // Each quad becomes triangles (0, 1, 2) and (0, 2, 3), six vertices in all. An incomplete
      // quad at the end is dropped: n = 6 yields one quad.
      for (u32 q = 0; q + 3 < n; q += 4) {
        emit(q);
        emit(q + 1);
        emit(q + 2);
        emit(q);
        emit(q + 2);
        emit(q + 3);
      }
      break;
    case GX_TRIANGLES:
      for (u32 t = 0; t + 2 < n; t += 3) {
        emit(t);
        emit(t + 1);
        emit(t + 2);
      }
      break;
    case GX_TRIANGLESTRIP:
      for (u32 t = 0; t + 2 < n; t++) {
        // In a strip every second triangle has the opposite winding, so its first two vertices are
        // swapped to keep face culling right. Five vertices give (0, 1, 2), (2, 1, 3), (2, 3, 4).
        if (t & 1) {
          emit(t + 1);
          emit(t);
          emit(t + 2);
        } else {
          emit(t);
          emit(t + 1);
          emit(t + 2);
        }
      }
      break;
    case GX_TRIANGLEFAN:
      // All triangles share vertex 0: five vertices give (0, 1, 2), (0, 2, 3), (0, 3, 4). Fewer
      // than three vertices give nothing.
      for (u32 t = 1; t + 1 < n; t++) {
        emit(0);
        emit(t);
        emit(t + 1);
      }
      break;
    case GX_LINES:
      mode = GL_LINES;
      for (u32 i = 0; i + 1 < n; i += 2) {
        emit(i);
        emit(i + 1);
      }
      break;
    case GX_LINESTRIP:
      mode = GL_LINES;
      // Strips are split into separate segments, so four vertices become three lines of two. That
      // lets neighbouring line primitives share one GL call, which a real strip would join up.
      for (u32 i = 0; i + 1 < n; i++) {
        emit(i);
        emit(i + 1);
      }
      break;
    default:
      mode = GL_POINTS;
      for (u32 i = 0; i < n; i++) emit(i);
      break;
  }
  u32 count = static_cast<u32>(out.size() / stride) - first;
  if (!count) return;
  // Extends the previous batch when the mode matches and the vertices follow on directly. A quad
  // and then a four-vertex strip, six expanded vertices each, become one batch of twelve.
  if (!batches.empty() && batches.back().mode == mode &&
      batches.back().first + batches.back().count == first)
    batches.back().count += count;
  else
    batches.push_back({mode, first, count});
}

// Walks a command stream of primitives; false (after a report) when it is malformed.
bool parse_stream(const u8* p, u32 nbytes, const Layout& l, std::vector<u8>& out,
                  std::vector<Batch>& batches) {
  // pos is kept at or below nbytes throughout, which keeps the unsigned subtractions below from
  // wrapping. Primitives before a fault have already been appended to out when false is returned,
  // so the caller must discard them.
  u32 pos = 0;
  while (pos < nbytes) {
    u8 op = p[pos];
    if (op == GX_NOP) {
      pos++;
      continue;
    }
    if (op < 0x80 || op > 0xBF) {
      OSReport("GX: display list: unknown command 0x%02x at byte %u of %u\n", op, pos, nbytes);
      return false;
    }
    if (pos + 3 > nbytes) {
      OSReport("GX: display list: primitive header cut off at byte %u of %u\n", pos, nbytes);
      return false;
    }
    // The command byte holds the vertex format in its low three bits and the primitive in the
    // rest, just as GXBegin records it; a big-endian 16-bit vertex count follows.
    u8 vf = op & 7;
    u16 n = rd16(p + pos + 1);
    pos += 3;
    AttrPlan plan[GX_VA_MAX_ATTR];
    u32 nplan = 0, vsize = 0;
    // The plan is made anew for each primitive because each may name another vertex format, and
    // with it other sizes and scales.
    if (!make_plan(vf, plan, &nplan, &vsize)) return false;
    // The product is taken in 64 bits so that a large count cannot wrap and pass the test.
    // Decoding relies on this check for its reads from the stream.
    if (u64(n) * vsize > nbytes - pos) {
      OSReport("GX: display list: %u vertices of %u bytes run past the end (%u bytes left)\n", n,
               vsize, nbytes - pos);
      return false;
    }
    // The extra byte keeps the buffer non-empty when the primitive has no vertices.
    scratch_in.resize(size_t(n) * l.stride + 1);
    decode(plan, nplan, l, p + pos, n, scratch_in.data());
    expand(op & 0xF8, scratch_in.data(), n, l.stride, out, batches);
    pos += n * vsize;
  }
  return true;
}

// Each call feeds the previous hash on, so the result depends on the descriptor, all formats, and
// the array addresses and strides. The contents of the arrays are not hashed: data changed in
// place are noticed only after GXInvalidateVtxCache.
u64 vertex_state_hash() {
  u64 h = hash_bytes(g.desc, sizeof g.desc);
  h = hash_bytes(reinterpret_cast<const u8*>(g.fmt), sizeof g.fmt, h);
  h = hash_bytes(reinterpret_cast<const u8*>(g.array_base), sizeof g.array_base, h);
  return hash_bytes(g.array_stride, sizeof g.array_stride, h);
}

// ---- GL state application ----

GLenum gl_compare(u8 c) {
  // Indexed by the compare code, whose order from never to always the table follows; the mask
  // keeps other values inside the table.
  static const GLenum m[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                             GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return m[c & 7];
}

// The two colour factors mean the other operand's colour: the same code is the destination colour
// as a source factor and the source colour as a destination factor. That is why the caller has to
// say which side it asks for.
GLenum gl_blend(u8 f, bool is_src) {
  switch (f) {
    case GX_BL_ZERO: return GL_ZERO;
    case GX_BL_ONE: return GL_ONE;
    case GX_BL_SRCCLR: return is_src ? GL_DST_COLOR : GL_SRC_COLOR;
    case GX_BL_INVSRCCLR: return is_src ? GL_ONE_MINUS_DST_COLOR : GL_ONE_MINUS_SRC_COLOR;
    case GX_BL_SRCALPHA: return GL_SRC_ALPHA;
    case GX_BL_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case GX_BL_DSTALPHA: return GL_DST_ALPHA;
    default: return GL_ONE_MINUS_DST_ALPHA;
  }
}

// The GL colour buffer has an alpha channel in every pixel format, so the absence of alpha has to
// be imitated: alpha writes are masked off, clears store 1, and copies and read-backs treat the
// pixels as opaque.
bool efb_has_alpha() { return g.pix_fmt == GX_PF_RGBA6_Z24; }

// The frame buffer is bound on every call, before the dirty test, because copies bind other ones.
// Everything after the test is applied as a whole, so no setter needs to know which GL calls
// depend on it.
void apply_pixel_state() {
  glBindFramebuffer(GL_FRAMEBUFFER, efb_fbo);
  if (!pix_dirty) return;
  pix_dirty = false;
  glEnable(GL_DEPTH_TEST);
  // GL writes no depth while its depth test is off. With comparing disabled the test therefore
  // stays on and passes everything, so that z_update still works.
  glDepthFunc(g.z_enable ? gl_compare(g.z_func) : GL_ALWAYS);
  glDepthMask(g.z_update ? GL_TRUE : GL_FALSE);
  bool alpha_write = g.alpha_update && efb_has_alpha();
  glColorMask(g.color_update, g.color_update, g.color_update, alpha_write);
  glDisable(GL_COLOR_LOGIC_OP);
  GLenum src_a = GL_ONE, dst_a = GL_ZERO;
  bool blend = false;
  GLenum src = GL_ONE, dst = GL_ZERO, eq = GL_FUNC_ADD;
  if (g.blend_type == GX_BM_BLEND) {
    blend = true;
    src = gl_blend(g.blend_src, true);
    dst = gl_blend(g.blend_dst, false);
    src_a = src;
    dst_a = dst;
  } else if (g.blend_type == GX_BM_SUBTRACT) {
    blend = true;
    // Reverse subtract computes destination minus source, with both factors one. The alpha
    // equation below stays an addition.
    eq = GL_FUNC_REVERSE_SUBTRACT;
    src = dst = src_a = dst_a = GL_ONE;
  } else if (g.blend_type == GX_BM_LOGIC) {
    static const GLenum ops[] = {GL_CLEAR,         GL_AND,         GL_AND_REVERSE, GL_COPY,
                                 GL_AND_INVERTED,  GL_NOOP,        GL_XOR,         GL_OR,
                                 GL_NOR,           GL_EQUIV,       GL_INVERT,      GL_OR_REVERSE,
                                 GL_COPY_INVERTED, GL_OR_INVERTED, GL_NAND,        GL_SET};
    glEnable(GL_COLOR_LOGIC_OP);
    glLogicOp(ops[g.logic_op & 15]);
  }
  if (g.dst_alpha_enable && alpha_write) {
    // The constant destination alpha replaces whatever alpha the pixel had.
    blend = true;
    src_a = GL_CONSTANT_ALPHA;
    dst_a = GL_ZERO;
    glBlendColor(0, 0, 0, g.dst_alpha / 255.0f);
    if (eq == GL_FUNC_REVERSE_SUBTRACT) eq = GL_FUNC_ADD, src = GL_ONE, dst = GL_ONE;
  }
  if (blend) {
    glEnable(GL_BLEND);
    glBlendEquationSeparate(eq, GL_FUNC_ADD);
    glBlendFuncSeparate(src, dst, src_a, dst_a);
  } else {
    glDisable(GL_BLEND);
  }
  // GX_CULL_NONE, front and back are named; the remaining value culls both faces, which leaves
  // lines and points visible.
  if (g.cull == GX_CULL_NONE) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace(g.cull == GX_CULL_FRONT  ? GL_FRONT
               : g.cull == GX_CULL_BACK ? GL_BACK
                                        : GL_FRONT_AND_BACK);
  }
  // Rows are stored from the top, so a clockwise triangle on screen is counter-clockwise in
  // GL's window coordinates.
  glFrontFace(GL_CCW);
  // Only the rectangle goes to GL, rounded to whole pixels. The depth range travels in the uniform
  // block instead, where GXSetViewport puts it.
  glViewport(GLint(std::lround(g.vp[0])), GLint(std::lround(g.vp[1])),
             GLsizei(std::lround(g.vp[2])), GLsizei(std::lround(g.vp[3])));
  glEnable(GL_SCISSOR_TEST);
  // The box offset is subtracted from the scissor corner: left 100 with offset 20 starts at pixel
  // 80. The size is not changed.
  glScissor(GLint(g.sc[0]) - g.sc_off[0], GLint(g.sc[1]) - g.sc_off[1], GLsizei(g.sc[2]),
            GLsizei(g.sc[3]));
  // Depth clamp switches off GL's own clipping at the near and far planes, so that clipping rests
  // on the two clip distances enabled here, which the vertex shader has to write.
  glEnable(GL_DEPTH_CLAMP);
  glEnable(GL_CLIP_DISTANCE0);
  glEnable(GL_CLIP_DISTANCE1);
}

// The dirty range only decides whether to upload at all. Afterwards it is set to an empty range
// that the next mark_uniform can widen with min and max.
void upload_uniforms() {
  if (u_dirty_lo >= u_dirty_hi) return;
  // The whole block goes into a new store: rewriting part of the store that the draws already
  // queued still read makes a software driver run them all first, at every change.
  glBindBuffer(GL_UNIFORM_BUFFER, ubo);
  glBufferData(GL_UNIFORM_BUFFER, sizeof(Uniforms), &u, GL_STREAM_DRAW);
  u_dirty_lo = sizeof(Uniforms);
  u_dirty_hi = 0;
}

void set_sampler(u32 map, const GXTexObj& t) {
  static const GLint wraps[] = {GL_CLAMP_TO_EDGE, GL_REPEAT, GL_MIRRORED_REPEAT};
  static const GLint mins[] = {GL_NEAREST,
                               GL_LINEAR,
                               GL_NEAREST_MIPMAP_NEAREST,
                               GL_LINEAR_MIPMAP_NEAREST,
                               GL_NEAREST_MIPMAP_LINEAR,
                               GL_LINEAR_MIPMAP_LINEAR};
  GLuint s = samplers[map];
  glSamplerParameteri(s, GL_TEXTURE_WRAP_S, wraps[t.wrap_s % 3]);
  glSamplerParameteri(s, GL_TEXTURE_WRAP_T, wraps[t.wrap_t % 3]);
  u8 minf = t.min_filter;
  // Without mipmaps the filter is reduced to its nearest or linear part. A mipmapping filter on a
  // texture that has only its base level would make GL treat the texture as incomplete.
  if (!t.mipmap)
    minf = u8(minf == GX_NEAR || minf == GX_NEAR_MIP_NEAR || minf == GX_NEAR_MIP_LIN ? GX_NEAR
                                                                                     : GX_LINEAR);
  glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, mins[minf % 6]);
  glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, t.mag_filter == GX_NEAR ? GL_NEAREST : GL_LINEAR);
  glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, t.min_lod);
  glSamplerParameterf(s, GL_TEXTURE_MAX_LOD, t.max_lod);
  glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, t.lod_bias);
}

// Looks only at maps named by the active stages. A map that is used but not loaded, or whose
// texture cannot be made, gets the white texture, so sampling it yields 1 in every channel rather
// than whatever was bound before.
void bind_textures() {
  u32 used = 0;
  for (u32 s = 0; s < g.key.num_stages; s++)
    if (g.key.stages[s].map < GX_MAX_TEXMAP) used |= 1u << g.key.stages[s].map;
  // Resolve every texture first: decoding one binds it on the active unit.
  GLuint tex[GX_MAX_TEXMAP] = {};
  for (u32 m = 0; m < GX_MAX_TEXMAP; m++) {
    if (!(used & 1u << m) || !g.map_loaded[m]) continue;
    const GXTexObj& t = g.maps[m];
    // A colour-index texture whose table has not been loaded is passed on with a null table.
    const GXTlutObj* tlut = t.is_ci && g.tlut_loaded[t.tlut] ? &g.tluts[t.tlut] : nullptr;
    tex[m] = texture_for(&t, tlut);
    if (tex[m]) set_sampler(m, t);
  }
  for (u32 m = 0; m < GX_MAX_TEXMAP; m++) {
    if (!(used & 1u << m)) continue;
    glActiveTexture(GL_TEXTURE0 + m);
    glBindTexture(GL_TEXTURE_2D, tex[m] ? tex[m] : white_tex);
    glBindSampler(m, samplers[m]);
  }
  // Unit 0 is left active because other code here, GXCopyTex for one, binds textures without
  // choosing a unit.
  glActiveTexture(GL_TEXTURE0);
}

// Completes the shader key with what the vertices carry, then readies program, pixel state,
// uniforms and textures. On false no draw may follow: the other state has not been applied.
bool prepare_draw(const Layout& l) {
  ShaderKey& k = g.key;
  k.has_nrm = l.has_nrm;
  k.has_clr0 = l.has_clr0;
  k.has_clr1 = l.has_clr1;
  k.has_mtxidx = l.has_mtx;
  k.tex_present = l.tex_mask;
  GLuint prog = program_for(k);
  if (!prog) return false;
  if (prog != current_program) {
    glUseProgram(prog);
    current_program = prog;
  }
  apply_pixel_state();
  upload_uniforms();
  bind_textures();
  return true;
}

// The buffer holding the vertices must be bound to GL_ARRAY_BUFFER before this runs, since each
// pointer call captures that binding. Locations are 0 position, 1 normal, 2 and 3 colours, 4 to 11
// texture coordinates and 12 the matrix index.
void set_attribs(const Layout& l) {
  GLsizei st = GLsizei(l.stride);
  auto at = [](u32 off) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(off)); };
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, st, at(0));
  if (l.has_nrm) {
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, st, at(l.off_nrm));
  } else {
    glDisableVertexAttribArray(1);
    // An attribute that is not in the vertices gets a constant value: a normal along z here, white
    // for colours and zero for texture coordinates.
    glVertexAttrib4f(1, 0, 0, 1, 0);
  }
  if (l.has_clr0) {
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, st, at(l.off_clr0));
  } else {
    glDisableVertexAttribArray(2);
    glVertexAttrib4f(2, 1, 1, 1, 1);
  }
  if (l.has_clr1) {
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, st, at(l.off_clr1));
  } else {
    glDisableVertexAttribArray(3);
    glVertexAttrib4f(3, 1, 1, 1, 1);
  }
  for (u32 i = 0; i < 8; i++) {
    if (l.tex_mask & (1u << i)) {
      glEnableVertexAttribArray(4 + i);
      glVertexAttribPointer(4 + i, 2, GL_FLOAT, GL_FALSE, st, at(l.off_tex[i]));
    } else {
      glDisableVertexAttribArray(4 + i);
      glVertexAttrib4f(4 + i, 0, 0, 0, 1);
    }
  }
  if (l.has_mtx) {
    glEnableVertexAttribArray(12);
    // The integer form of the call passes the index through unconverted; the ordinary one would
    // turn it into a float.
    glVertexAttribIPointer(12, 1, GL_UNSIGNED_BYTE, st, at(l.off_mtx));
  } else {
    glDisableVertexAttribArray(12);
    // Vertices without their own index take the matrix selected by GXSetCurrentMtx at the time of
    // the draw. A cached display list can thus be drawn under another matrix without being decoded
    // again.
    glVertexAttribI4ui(12, g.cur_mtx, 0, 0, 0);
  }
}

// For indexed drawing the offset is in bytes, hence first times four, and the element buffer must
// be bound already. draws counts GL calls, not primitives.
void draw_batches(const Layout& l, const std::vector<Batch>& batches, bool indexed = false) {
  set_attribs(l);
  for (const Batch& b : batches) {
    if (indexed)
      glDrawElements(b.mode, GLsizei(b.count), GL_UNSIGNED_INT,
                     reinterpret_cast<const void*>(uintptr_t(b.first) * 4));
    else
      glDrawArrays(b.mode, GLint(b.first), GLsizei(b.count));
    draws++;
  }
}

// Folds equal vertices of an expanded stream into one: `verts` keeps the distinct ones and
// `index` gets one entry per original vertex, so a list's shared vertices are lit once.
void share_vertices(std::vector<u8>& verts, u32 stride, std::vector<u32>& index) {
  const u32 n = u32(verts.size() / stride);
  // The table is a power of two, so masking can replace a division, and at least twice n, so a
  // free slot always exists and probing ends. For n = 100 it grows from 16 to 256.
  u32 cap = 16;
  while (cap < n * 2) cap *= 2;
  std::vector<u32> table(cap, ~0u);
  std::vector<u8> unique;
  unique.reserve(verts.size() / 2);
  index.resize(n);
  for (u32 i = 0; i < n; i++) {
    const u8* v = verts.data() + size_t(i) * stride;
    u64 h = hash_bytes(v, stride);
    u32 slot = u32(h) & (cap - 1);
    for (;;) {
      u32 at = table[slot];
      if (at == ~0u) {
        // A vertex seen for the first time is numbered by its place in unique, so the distinct
        // vertices keep their order of first appearance.
        at = u32(unique.size() / stride);
        unique.insert(unique.end(), v, v + stride);
        table[slot] = at;
        index[i] = at;
        break;
      }
      // The bytes are compared as well, so vertices whose hashes agree by chance are not merged; a
      // mismatch moves on to the next slot. The comparison is bitwise: 0.0 and -0.0 remain two
      // vertices.
      if (!std::memcmp(unique.data() + size_t(at) * stride, v, stride)) {
        index[i] = at;
        break;
      }
      slot = (slot + 1) & (cap - 1);
    }
  }
  verts.swap(unique);
}

// Only advances the write count. Nothing is processed and no callback runs until fifo_run.
inline void fifo_put(u32 n) { fifo.wr += n; }

void fifo_run();

// ---- Immediate data sink ----

inline void put(const void* p, u32 n) {
  // Every vertex function ends up here, and GXBegin sends its recorded header this way too, so
  // in_begin must be set before the header is written.
  if (!in_begin) {
    OSReport("GX: vertex data outside GXBegin/GXEnd ignored\n");
    return;
  }
  const u8* b = static_cast<const u8*>(p);
  if (rec.active) {
    // A write that does not fit is dropped whole. Later, smaller writes may still fit, so the
    // overflow flag and not the length tells that the list is broken.
    if (rec.len + n > rec.cap) {
      rec.overflow = true;
      return;
    }
    std::memcpy(rec.buf + rec.len, b, n);
    rec.len += n;
  } else {
    imm.insert(imm.end(), b, b + n);
  }
}
inline void put8(u8 v) { put(&v, 1); }
// Values are stored big-endian, which is what rd16 and rd32 expect. Immediate data and recorded
// lists can therefore go through the same decode.
inline void put16(u16 v) {
  u8 b[2] = {u8(v >> 8), u8(v)};
  put(b, 2);
}
inline void put32(u32 v) {
  u8 b[4] = {u8(v >> 24), u8(v >> 16), u8(v >> 8), u8(v)};
  put(b, 4);
}
inline void putf(f32 f) {
  u32 v;
  std::memcpy(&v, &f, 4);
  put32(v);
}

void set_defaults() {
  // Everything not set below is zero, which the rest relies on: no attribute but the position, no
  // texture or table loaded, blending and fog fields zero.
  std::memset(&g, 0, sizeof g);
  std::memset(&u, 0, sizeof u);
  for (u32 m = 0; m < 10; m++)
    for (u32 r = 0; r < 3; r++) {
      // A matrix takes three consecutive rows of four, so matrix m starts at row 3 * m, and the
      // texture matrices start at row 30 of the same array. The ids passed to the loading
      // functions are these row numbers.
      u.xf[m * 3 + r][r] = 1;  // position matrices: identity
      u.nrm[m * 3 + r][r] = 1;
      u.xf[30 + m * 3 + r][r] = 1;  // texture matrices: identity
    }
  u.proj[0] = u.proj[5] = u.proj[10] = u.proj[15] = 1;
  for (int i = 0; i < 4; i++) g.proj[i][i] = 1;
  for (u32 i = 0; i < 8; i++) {
    // With a constant term of 1 and the other terms zero, a light that has not been loaded has
    // neutral attenuation coefficients.
    u.lcos[i][0] = 1;
    u.ldist[i][0] = 1;
  }
  for (u32 c = 0; c < 2; c++)
    for (u32 i = 0; i < 4; i++) {
      u.chan_amb[c][i] = 0;
      u.chan_mat[c][i] = 1;
    }
  u.depth[0] = 0;
  u.depth[1] = 1;
  u_dirty_lo = 0;
  u_dirty_hi = sizeof u;

  ShaderKey& k = g.key;
  k.num_chans = 1;
  k.num_texgens = 1;
  k.num_stages = 1;
  // The fields are enable, ambient source, material source, light mask, diffuse and attenuation
  // function: lighting is off and the material comes from the vertex colour.
  for (auto& c : k.chans) c = {0, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE};
  for (u32 i = 0; i < 8; i++) k.texgens[i] = {GX_TG_MTX2x4, u8(GX_TG_TEX0 + i), u8(GX_IDENTITY), 0};
  for (u32 s = 0; s < 16; s++) {
    TevStage& st = k.stages[s];
    // The first eight stages pair coordinate s with map s; the later ones have neither.
    st.coord = u8(s < 8 ? s : u32(GX_TEXCOORD_NULL));
    st.map = u8(s < 8 ? s : u32(GX_TEXMAP_NULL));
    st.chan = GX_COLOR0A0;
  }
  for (u32 t = 0; t < 4; t++)
    for (u32 c = 0; c < 4; c++) k.swap[t][c] = u8(c);
  k.acomp0 = k.acomp1 = GX_ALWAYS;
  k.aop = GX_AOP_AND;
  g.key = k;
  for (u32 s = 0; s < 16; s++) GXSetTevOp(GXTevStageID(s), GX_REPLACE);
  for (u32 s = 0; s < 16; s++)
    g.key.stages[s].ksel_c = GX_TEV_KCSEL_1, g.key.stages[s].ksel_a = GX_TEV_KASEL_1;
  g.cur_mtx = GX_PNMTX0;
  g.desc[GX_VA_POS] = GX_DIRECT;
  // Every attribute of every format starts as floats with count code 1, which make_plan reads as
  // three components for positions and two for texture coordinates.
  for (u32 f = 0; f < GX_MAX_VTXFMT; f++)
    for (u32 a = 0; a < GX_VA_MAX_ATTR; a++) g.fmt[f][a] = {1, GX_F32, 0};
  g.vp[2] = 640;
  g.vp[3] = 480;
  g.vp[5] = 1;
  g.sc[2] = 640;
  g.sc[3] = 480;
  g.z_enable = 1;
  g.z_func = GX_LEQUAL;
  g.z_update = 1;
  g.cull = GX_CULL_BACK;
  g.color_update = 1;
  g.alpha_update = 1;
  g.pix_fmt = GX_PF_RGB8_Z24;
  g.clear_color = {0, 0, 0, 255};
  g.clear_z = 0xFFFFFF;
  g.disp_src[2] = 640;
  g.disp_src[3] = 480;
  g.disp_dst[0] = 640;
  g.disp_dst[1] = 480;
  g.disp_yscale = 1;
  // The middle taps add up to 21 + 21 + 22 = 64 and the outer ones are zero, the same weights
  // copy_filter_weights gives with the filter off.
  g.vfilter[2] = g.vfilter[3] = 21;
  g.vfilter[4] = 22;
  g.tex_copy_fmt = GX_TF_RGBA8;
  pix_dirty = true;
}

// glClear obeys the scissor and the write masks, so both are set first: the scissor limits the
// clear to the rectangle and the masks let every channel through. The next draw must put them
// back, hence pix_dirty at the end.
void clear_rect(u32 l, u32 t, u32 w, u32 h) {
  glBindFramebuffer(GL_FRAMEBUFFER, efb_fbo);
  glEnable(GL_SCISSOR_TEST);
  glScissor(GLint(l), GLint(t), GLsizei(w), GLsizei(h));
  glColorMask(1, 1, 1, 1);
  glDepthMask(GL_TRUE);
  f32 a = efb_has_alpha() ? g.clear_color.a / 255.0f : 1.0f;
  glClearColor(g.clear_color.r / 255.0f, g.clear_color.g / 255.0f, g.clear_color.b / 255.0f, a);
  // The 24-bit depth is mapped to 0 .. 1, so 0xFFFFFF is exactly the far value 1.0.
  glClearDepth((g.clear_z & 0xFFFFFF) / f64(0xFFFFFF));
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  pix_dirty = true;
}

}  // namespace

// For code outside this namespace's unnamed part that changes GL's pixel state itself: the next
// draw then applies all of it again instead of trusting the flag.
void gl_state_touched() { pix_dirty = true; }

// Forgets the GL names without deleting them, as they mean nothing once their context is gone.
// Clearing inited makes the drawing entry points do nothing until GXInit has built new objects.
void gl_lost() {
  inited = false;
  list_cache.clear();
  current_program = 0;
  in_begin = false;
  rec = Recorder{};
}

}  // namespace gx

using namespace gx;

// ---- Set-up ----

GXFifoObj* GXInit(void* fifo_base, u32 fifo_size) {
  VIInit();
  // GL objects are made once per context. Calling GXInit again keeps them and only resets the
  // registers, the FIFO counts and the cached lists.
  if (!inited) {
    glGenVertexArrays(1, &vao);
    // This one vertex array stays bound from here on. It also holds the element-buffer binding, so
    // set_attribs and GXCallDisplayList change its contents and not the array.
    glBindVertexArray(vao);
    glGenBuffers(1, &stream_vbo);
    glGenBuffers(1, &ubo);
    glBindBuffer(GL_UNIFORM_BUFFER, ubo);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(Uniforms), nullptr, GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo);
    glGenTextures(1, &efb_color);
    glBindTexture(GL_TEXTURE_2D, efb_color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kEfbWidth, kEfbHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenRenderbuffers(1, &efb_depth);
    glBindRenderbuffer(GL_RENDERBUFFER, efb_depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kEfbWidth, kEfbHeight);
    glGenFramebuffers(1, &efb_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, efb_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, efb_color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              efb_depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
      OSPanic(__FILE__, __LINE__, "GX: the embedded frame buffer cannot be made in OpenGL");
    const u8 white[4] = {255, 255, 255, 255};
    glGenTextures(1, &white_tex);
    glBindTexture(GL_TEXTURE_2D, white_tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glGenSamplers(GX_MAX_TEXMAP, samplers);
    inited = true;
  }
  set_defaults();
  textures_invalidate();  // a fresh start reads texture memory again
  fifo = Fifo{};
  fifo.obj.base = fifo_base ? static_cast<u8*>(fifo_base) : fifo_fallback;
  // The size is used as a divisor by the pointer functions, so it must not be zero.
  fifo.obj.size = fifo_base && fifo_size >= 32 ? fifo_size : sizeof fifo_fallback;
  for (auto& e : list_cache) glDeleteBuffers(1, &e.second.vbo), glDeleteBuffers(1, &e.second.ebo);
  list_cache.clear();
  // Has to follow set_defaults, whose clear colour, depth and pixel format it uses.
  clear_rect(0, 0, kEfbWidth, kEfbHeight);
  return &fifo.obj;
}

GXFifoObj* GXGetCPUFifo() { return &fifo.obj; }

// Only base and size are taken from f; the positions are those of the single modelled FIFO. With
// size 64 and 100 bytes written, the write pointer is at offset 100 % 64 = 36.
void GXGetFifoPtrs(GXFifoObj* f, void** read_ptr, void** write_ptr) {
  if (!f || !f->base) {
    if (read_ptr) *read_ptr = nullptr;
    if (write_ptr) *write_ptr = nullptr;
    return;
  }
  if (read_ptr) *read_ptr = f->base + fifo.rd % f->size;
  if (write_ptr) *write_ptr = f->base + fifo.wr % f->size;
}

// ---- Vertex formats and drawing ----

void GXClearVtxDesc() {
  std::memset(g.desc, 0, sizeof g.desc);
  g.desc[GX_VA_POS] = GX_DIRECT;
}

void GXSetVtxDesc(GXAttr attr, GXAttrType type) {
  if (attr >= GX_VA_MAX_ATTR || type > GX_INDEX16) {
    OSReport("GX: GXSetVtxDesc(%u, %u): no such attribute or type\n", unsigned(attr),
             unsigned(type));
    return;
  }
  g.desc[attr] = type;
}

void GXSetVtxDescv(const GXVtxDescList* list) {
  for (; list && list->attr != GX_VA_NULL; list++) GXSetVtxDesc(list->attr, list->type);
}

void GXSetVtxAttrFmt(GXVtxFmt fmt, GXAttr attr, GXCompCnt cnt, GXCompType type, u8 frac) {
  // The upper limit is one above GX_F32 because the highest colour type has that number. Whether
  // the type suits the attribute is checked in make_plan, once the attribute is really used.
  if (fmt >= GX_MAX_VTXFMT || attr >= GX_VA_MAX_ATTR || type > GX_F32 + 1 || frac > 31) {
    OSReport("GX: GXSetVtxAttrFmt(%u, %u, %u, %u, %u): bad argument\n", unsigned(fmt),
             unsigned(attr), unsigned(cnt), unsigned(type), unsigned(frac));
    return;
  }
  g.fmt[fmt][attr] = {cnt, type, frac};
}

// Keeps the pointer and copies nothing. The array is read when a primitive is decoded, at GXEnd or
// when a display list is first called, so it must still be valid then.
void GXSetArray(GXAttr attr, const void* base, u8 stride) {
  if (attr >= GX_VA_MAX_ATTR) return;
  g.array_base[attr] = static_cast<const u8*>(base);
  g.array_stride[attr] = stride;
}

// Needed after vertex arrays change in place: GXCallDisplayList compares the list's bytes and the
// array addresses and would go on drawing the old vertices. Every list is decoded again at its
// next call.
void GXInvalidateVtxCache() {
  for (auto& e : list_cache) glDeleteBuffers(1, &e.second.vbo), glDeleteBuffers(1, &e.second.ebo);
  list_cache.clear();
}

void GXBegin(GXPrimitive prim, GXVtxFmt fmt, u16 nverts) {
  if (in_begin) OSReport("GX: GXBegin inside a primitive; the open one is dropped\n");
  in_begin = true;
  imm_prim = prim;
  imm_fmt = fmt & 7;
  imm_count = nverts;
  imm.clear();
  if (rec.active) {
    u8 hdr[3] = {u8((prim & 0xF8) | (fmt & 7)), u8(nverts >> 8), u8(nverts)};
    put(hdr, 3);
  }
}

void GXEnd() {
  if (!in_begin) return;
  in_begin = false;
  // While recording, the bytes are already in the caller's buffer and nothing is drawn.
  if (rec.active || !inited || !on_gl_thread()) return;
  Layout l = layout_from_desc();
  AttrPlan plan[GX_VA_MAX_ATTR];
  u32 nplan = 0, vsize = 0;
  if (!make_plan(imm_fmt, plan, &nplan, &vsize)) return;
  // The data must match the announced count exactly under the current descriptor: four vertices of
  // 12 bytes need 48. This guards the reads in decode and catches a vertex call that does not fit
  // the descriptor.
  if (imm.size() != size_t(imm_count) * vsize) {
    OSReport("GX: GXBegin announced %u vertices of %u bytes but %zu bytes were sent; not drawn\n",
             unsigned(imm_count), vsize, imm.size());
    return;
  }
  scratch_in.resize(size_t(imm_count) * l.stride + 1);
  decode(plan, nplan, l, imm.data(), imm_count, scratch_in.data());
  scratch_out.clear();
  std::vector<Batch> batches;
  expand(imm_prim, scratch_in.data(), imm_count, l.stride, scratch_out, batches);
  // Too few vertices for the primitive, such as two for a triangle, leave no batch and end here
  // quietly.
  if (batches.empty() || !prepare_draw(l)) return;
  glBindBuffer(GL_ARRAY_BUFFER, stream_vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(scratch_out.size()), scratch_out.data(), GL_STREAM_DRAW);
  draw_batches(l, batches);
  // The count stands for the command's size in the FIFO model: four vertices of 12 bytes add 32 +
  // 48 = 80. Primitives that were not drawn add nothing.
  fifo_put(32 + vsize * imm_count);
}

// This and the following vertex functions append raw bytes without consulting the descriptor. The
// caller must send the attributes in ascending order and in the declared types; a wrong total is
// found only at GXEnd.
void GXMatrixIndex1u8(u8 i) { put8(i); }
void GXPosition3f32(f32 x, f32 y, f32 z) {
  putf(x);
  putf(y);
  putf(z);
}
void GXPosition2f32(f32 x, f32 y) {
  putf(x);
  putf(y);
}
void GXPosition3s16(s16 x, s16 y, s16 z) {
  put16(u16(x));
  put16(u16(y));
  put16(u16(z));
}
void GXPosition2s16(s16 x, s16 y) {
  put16(u16(x));
  put16(u16(y));
}
void GXPosition3u16(u16 x, u16 y, u16 z) {
  put16(x);
  put16(y);
  put16(z);
}
void GXPosition3s8(s8 x, s8 y, s8 z) {
  put8(u8(x));
  put8(u8(y));
  put8(u8(z));
}
void GXPosition3u8(u8 x, u8 y, u8 z) {
  put8(x);
  put8(y);
  put8(z);
}
// The 1x forms send an index into the array given to GXSetArray, not a coordinate.
void GXPosition1x16(u16 i) { put16(i); }
void GXPosition1x8(u8 i) { put8(i); }
void GXNormal3f32(f32 x, f32 y, f32 z) {
  putf(x);
  putf(y);
  putf(z);
}
void GXNormal3s16(s16 x, s16 y, s16 z) {
  put16(u16(x));
  put16(u16(y));
  put16(u16(z));
}
void GXNormal3s8(s8 x, s8 y, s8 z) {
  put8(u8(x));
  put8(u8(y));
  put8(u8(z));
}
void GXNormal1x16(u16 i) { put16(i); }
void GXNormal1x8(u8 i) { put8(i); }
void GXColor4u8(u8 r, u8 gg, u8 b, u8 a) {
  u8 c[4] = {r, gg, b, a};
  put(c, 4);
}
void GXColor3u8(u8 r, u8 gg, u8 b) {
  u8 c[3] = {r, gg, b};
  put(c, 3);
}
// Written big-endian, 0xRRGGBBAA gives the same four bytes as GXColor4u8(r, g, b, a).
void GXColor1u32(u32 rgba) { put32(rgba); }
void GXColor1u16(u16 packed) { put16(packed); }
void GXColor1x16(u16 i) { put16(i); }
void GXColor1x8(u8 i) { put8(i); }
void GXTexCoord2f32(f32 s, f32 t) {
  putf(s);
  putf(t);
}
void GXTexCoord2s16(s16 s, s16 t) {
  put16(u16(s));
  put16(u16(t));
}
void GXTexCoord2u16(u16 s, u16 t) {
  put16(s);
  put16(t);
}
void GXTexCoord2s8(s8 s, s8 t) {
  put8(u8(s));
  put8(u8(t));
}
void GXTexCoord2u8(u8 s, u8 t) {
  put8(s);
  put8(t);
}
void GXTexCoord1f32(f32 s) { putf(s); }
void GXTexCoord1x16(u16 i) { put16(i); }
void GXTexCoord1x8(u8 i) { put8(i); }

// ---- Display lists ----

void GXBeginDisplayList(void* buf, u32 size) {
  if (rec.active) OSReport("GX: GXBeginDisplayList while recording; the open list is dropped\n");
  rec = Recorder{};
  rec.buf = static_cast<u8*>(buf);
  // A null buffer gets no capacity, so the first write overflows and GXEndDisplayList returns 0.
  rec.cap = buf ? size : 0;
  rec.active = true;
}

// Returns the list's length, padded with no-operation bytes to a multiple of 32, or 0 when there
// is no usable list. 50 bytes in a 64-byte buffer give 64; 35 bytes in a 40-byte buffer cannot be
// padded to 64 and give 0.
u32 GXEndDisplayList() {
  if (!rec.active) return 0;
  rec.active = false;
  if (rec.overflow) {
    OSReport("GX: display list overflowed its %u-byte buffer\n", rec.cap);
    return 0;
  }
  while (rec.len % 32 && rec.len < rec.cap) rec.buf[rec.len++] = GX_NOP;
  if (rec.len % 32) return 0;
  return rec.len;
}

void GXCallDisplayList(const void* list, u32 nbytes) {
  if (!list || !nbytes || !inited || !on_gl_thread()) return;
  if (rec.active) {
    OSReport("GX: GXCallDisplayList while recording is not supported; not recorded\n");
    return;
  }
  const u8* p = static_cast<const u8*>(list);
  // The length seeds the hash. The bytes are hashed at every call, so a list rewritten in the same
  // memory is noticed without any explicit invalidation.
  u64 h = hash_bytes(p, nbytes, nbytes);
  u64 vs = vertex_state_hash();
  ListEntry& e = list_cache[list];
  // A new entry has no buffer and is built here. An existing one is rebuilt in its own buffers
  // when its bytes or the vertex set-up differ, so an address holds just the latest version.
  if (!e.vbo || e.hash != h || e.state != vs) {
    e.layout = layout_from_desc();
    e.batches.clear();
    scratch_out.clear();
    bool ok = parse_stream(p, nbytes, e.layout, scratch_out, e.batches);
    std::vector<u32> index;
    share_vertices(scratch_out, e.layout.stride, index);
    if (!e.vbo) glGenBuffers(1, &e.vbo), glGenBuffers(1, &e.ebo);
    glBindBuffer(GL_ARRAY_BUFFER, e.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(scratch_out.size()), scratch_out.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, e.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(index.size() * 4), index.data(),
                 GL_STATIC_DRAW);
    e.hash = h;
    e.state = vs;
    // A malformed list draws nothing, not even its good part. Its hashes are stored all the same,
    // so it is not parsed and reported again at every call until something changes.
    if (!ok) e.batches.clear();
  }
  if (e.batches.empty() || !prepare_draw(e.layout)) return;
  glBindBuffer(GL_ARRAY_BUFFER, e.vbo);
  // The attribute pointers are set up anew by draw_batches, so both buffers must be bound before
  // it.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, e.ebo);
  draw_batches(e.layout, e.batches, true);
  fifo_put(nbytes);
}

// ---- Transform ----

void GXSetProjection(const f32 m[4][4], GXProjectionType type) {
  g.proj_type = type;
  std::memcpy(g.proj, m, sizeof g.proj);
  // The uniform copy is column-major for GL, so m[0][2] goes to element 8. g.proj keeps the
  // caller's row order for GXGetProjectionv.
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) u.proj[c * 4 + r] = m[r][c];
  mark_uniform(u.proj, sizeof u.proj);
}

// Rebuilds the matrix from its type and six numbers. The second number of each axis is the z
// coefficient in a perspective matrix but the translation in an orthographic one; the last row
// makes w equal to -z or 1.
void GXSetProjectionv(const f32* p) {
  f32 m[4][4] = {};
  if (p[0] == f32(GX_PERSPECTIVE)) {
    m[0][0] = p[1];
    m[0][2] = p[2];
    m[1][1] = p[3];
    m[1][2] = p[4];
    m[2][2] = p[5];
    m[2][3] = p[6];
    m[3][2] = -1;
  } else {
    m[0][0] = p[1];
    m[0][3] = p[2];
    m[1][1] = p[3];
    m[1][3] = p[4];
    m[2][2] = p[5];
    m[2][3] = p[6];
    m[3][3] = 1;
  }
  GXSetProjection(m, p[0] == f32(GX_PERSPECTIVE) ? GX_PERSPECTIVE : GX_ORTHOGRAPHIC);
}

// The inverse of GXSetProjectionv: it writes seven floats that the latter takes back. Elements
// outside these six places are not kept.
void GXGetProjectionv(f32* p) {
  p[0] = g.proj_type;
  if (g.proj_type == GX_PERSPECTIVE) {
    p[1] = g.proj[0][0];
    p[2] = g.proj[0][2];
    p[3] = g.proj[1][1];
    p[4] = g.proj[1][2];
    p[5] = g.proj[2][2];
    p[6] = g.proj[2][3];
  } else {
    p[1] = g.proj[0][0];
    p[2] = g.proj[0][3];
    p[3] = g.proj[1][1];
    p[4] = g.proj[1][3];
    p[5] = g.proj[2][2];
    p[6] = g.proj[2][3];
  }
}

void GXLoadPosMtxImm(const f32 m[3][4], u32 id) {
  // Slots are named by their first row, so valid ids are multiples of three up to GX_PNMTX9; any
  // other would overlap two matrices.
  if (id > GX_PNMTX9 || id % 3) {
    OSReport("GX: GXLoadPosMtxImm: bad matrix slot %u\n", id);
    return;
  }
  std::memcpy(u.xf[id], m, 48);
  mark_uniform(u.xf[id], 48);
}

void GXLoadNrmMtxImm(const f32 m[3][4], u32 id) {
  if (id > GX_PNMTX9 || id % 3) {
    OSReport("GX: GXLoadNrmMtxImm: bad matrix slot %u\n", id);
    return;
  }
  // Only the 3x3 part is taken, as a translation has no meaning for normals. Normal matrices use
  // the ids of the position matrices but live in their own array.
  for (int r = 0; r < 3; r++) {
    u.nrm[id + r][0] = m[r][0];
    u.nrm[id + r][1] = m[r][1];
    u.nrm[id + r][2] = m[r][2];
    u.nrm[id + r][3] = 0;
  }
  mark_uniform(u.nrm[id], 48);
}

void GXSetCurrentMtx(u32 id) {
  if (id > GX_PNMTX9 || id % 3) {
    OSReport("GX: GXSetCurrentMtx: bad matrix slot %u\n", id);
    return;
  }
  g.cur_mtx = id;
}

void GXLoadTexMtxImm(const f32 m[][4], u32 id, GXTexMtxType type) {
  if (id < GX_TEXMTX0 || id > GX_TEXMTX9 || (id - GX_TEXMTX0) % 3) {
    OSReport("GX: GXLoadTexMtxImm: bad matrix slot %u\n", id);
    return;
  }
  // A 2x4 matrix supplies two rows. The third is set to 0, 0, 0, 1 so that the third coordinate
  // comes out as 1 and nothing remains of a 3x4 matrix loaded there before.
  u32 rows = type == GX_MTX2x4 ? 2 : 3;
  std::memcpy(u.xf[id], m, rows * 16);
  if (rows == 2) {
    u.xf[id + 2][0] = 0;
    u.xf[id + 2][1] = 0;
    u.xf[id + 2][2] = 0;
    u.xf[id + 2][3] = 1;
  }
  mark_uniform(u.xf[id], 48);
}

void GXSetViewport(f32 left, f32 top, f32 w, f32 h, f32 nearz, f32 farz) {
  g.vp[0] = left;
  g.vp[1] = top;
  g.vp[2] = w;
  g.vp[3] = h;
  g.vp[4] = nearz;
  g.vp[5] = farz;
  // The shader gets the depth range here, while pix_dirty makes the next draw apply the rectangle.
  u.depth[0] = nearz;
  u.depth[1] = farz;
  mark_uniform(u.depth, 16);
  pix_dirty = true;
}

void GXSetViewportJitter(f32 left, f32 top, f32 w, f32 h, f32 nearz, f32 farz, u32) {
  // Full frames are drawn, never fields, so there is nothing to jitter.
  GXSetViewport(left, top, w, h, nearz, farz);
}

void GXGetViewportv(f32* vp) { std::memcpy(vp, g.vp, sizeof g.vp); }

void GXSetScissor(u32 left, u32 top, u32 w, u32 h) {
  g.sc[0] = left;
  g.sc[1] = top;
  g.sc[2] = w;
  g.sc[3] = h;
  pix_dirty = true;
}

void GXGetScissor(u32* left, u32* top, u32* w, u32* h) {
  *left = g.sc[0];
  *top = g.sc[1];
  *w = g.sc[2];
  *h = g.sc[3];
}

void GXSetScissorBoxOffset(s32 x, s32 y) {
  g.sc_off[0] = x;
  g.sc_off[1] = y;
  pix_dirty = true;
}

void GXSetClipMode(BOOL) {}
void GXSetCoPlanar(BOOL) {}

// ---- Texture-coordinate generation ----

void GXSetNumTexGens(u8 n) { g.key.num_texgens = std::min<u8>(n, 8); }

void GXSetTexCoordGen(GXTexCoordID dst, GXTexGenType type, GXTexGenSrc src, u32 mtx) {
  GXSetTexCoordGen2(dst, type, src, mtx, FALSE, GX_PTIDENTITY);
}

void GXSetTexCoordGen2(GXTexCoordID dst, GXTexGenType type, GXTexGenSrc src, u32 mtx,
                       BOOL normalize, u32) {
  // Accepts the identity, the first row of a texture matrix or the first row of a position matrix.
  // 33 is the second texture matrix and 3 the second position matrix, while 31 falls inside a
  // matrix and is refused.
  if (dst > GX_TEXCOORD7 ||
      (mtx != GX_IDENTITY && (mtx < GX_TEXMTX0 || mtx > GX_TEXMTX9 || (mtx - GX_TEXMTX0) % 3) &&
       (mtx > GX_PNMTX9 || mtx % 3))) {
    OSReport("GX: GXSetTexCoordGen: bad coordinate %u or matrix %u\n", unsigned(dst), mtx);
    return;
  }
  if (src != GX_TG_POS && src != GX_TG_NRM && (src < GX_TG_TEX0 || src > GX_TG_TEX7)) {
    OSReport("GX: GXSetTexCoordGen: unsupported source %u\n", unsigned(src));
    return;
  }
  g.key.texgens[dst] = {type, src, u8(mtx), u8(normalize ? 1 : 0)};
}

// ---- Lighting channels ----

void GXSetNumChans(u8 n) { g.key.num_chans = std::min<u8>(n, 2); }

void GXSetChanCtrl(GXChannelID chan, BOOL enable, GXColorSrc amb, GXColorSrc mat, u32 mask,
                   GXDiffuseFn diff, GXAttnFn attn) {
  // Colour and alpha are controlled apart: entries 0 and 1 are the colours of the two channels, 2
  // and 3 their alphas. The combined ids write the same setting to both.
  ChanCtrl c{u8(enable ? 1 : 0), amb, mat, u8(mask & 0xFF), diff, attn};
  switch (chan) {
    case GX_COLOR0: g.key.chans[0] = c; break;
    case GX_COLOR1: g.key.chans[1] = c; break;
    case GX_ALPHA0: g.key.chans[2] = c; break;
    case GX_ALPHA1: g.key.chans[3] = c; break;
    case GX_COLOR0A0: g.key.chans[0] = g.key.chans[2] = c; break;
    case GX_COLOR1A1: g.key.chans[1] = g.key.chans[3] = c; break;
    default: OSReport("GX: GXSetChanCtrl: bad channel %u\n", unsigned(chan)); break;
  }
}

// Changes just the parts the channel id names: setting GX_ALPHA0 leaves the RGB of row 0 as it
// was. Both rows are marked dirty for simplicity.
static void set_chan_color(f32 (*dst)[4], GXChannelID chan, GXColor c) {
  f32 v[4] = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
  auto rgb = [&](int i) {
    dst[i][0] = v[0];
    dst[i][1] = v[1];
    dst[i][2] = v[2];
  };
  switch (chan) {
    case GX_COLOR0: rgb(0); break;
    case GX_COLOR1: rgb(1); break;
    case GX_ALPHA0: dst[0][3] = v[3]; break;
    case GX_ALPHA1: dst[1][3] = v[3]; break;
    case GX_COLOR0A0:
      rgb(0);
      dst[0][3] = v[3];
      break;
    case GX_COLOR1A1:
      rgb(1);
      dst[1][3] = v[3];
      break;
    default: return;
  }
  mark_uniform(dst, 32);
}

void GXSetChanAmbColor(GXChannelID chan, GXColor c) { set_chan_color(u.chan_amb, chan, c); }
void GXSetChanMatColor(GXChannelID chan, GXColor c) { set_chan_color(u.chan_mat, chan, c); }

void GXInitLightPos(GXLightObj* lt, f32 x, f32 y, f32 z) {
  lt->pos[0] = x;
  lt->pos[1] = y;
  lt->pos[2] = z;
}
void GXInitLightDir(GXLightObj* lt, f32 x, f32 y, f32 z) {
  lt->dir[0] = x;
  lt->dir[1] = y;
  lt->dir[2] = z;
}
void GXInitLightColor(GXLightObj* lt, GXColor c) { lt->color = c; }
void GXInitLightAttn(GXLightObj* lt, f32 a0, f32 a1, f32 a2, f32 k0, f32 k1, f32 k2) {
  GXInitLightAttnA(lt, a0, a1, a2);
  GXInitLightAttnK(lt, k0, k1, k2);
}
void GXInitLightAttnA(GXLightObj* lt, f32 a0, f32 a1, f32 a2) {
  lt->a[0] = a0;
  lt->a[1] = a1;
  lt->a[2] = a2;
}
void GXInitLightAttnK(GXLightObj* lt, f32 k0, f32 k1, f32 k2) {
  lt->k[0] = k0;
  lt->k[1] = k1;
  lt->k[2] = k2;
}

void GXLoadLightObjImm(const GXLightObj* lt, GXLightID light) {
  u32 id = static_cast<u32>(light);
  // A light id is a single bit; zero and values with several bits set are refused, the latter
  // because id & (id - 1) is not zero. The array index is the bit's position, so 0x04 is light 2.
  if (!id || (id & (id - 1)) || id > GX_LIGHT7) {
    OSReport("GX: GXLoadLightObjImm: bad light id 0x%x\n", id);
    return;
  }
  int n = __builtin_ctz(id);
  // The object's values are copied, so later changes to it have no effect until it is loaded
  // again.
  for (int i = 0; i < 3; i++) {
    u.lpos[n][i] = lt->pos[i];
    u.ldir[n][i] = lt->dir[i];
    u.lcos[n][i] = lt->a[i];
    u.ldist[n][i] = lt->k[i];
  }
  u.lcol[n][0] = lt->color.r / 255.0f;
  u.lcol[n][1] = lt->color.g / 255.0f;
  u.lcol[n][2] = lt->color.b / 255.0f;
  u.lcol[n][3] = lt->color.a / 255.0f;
  mark_uniform(u.lpos[n], 16);
  mark_uniform(u.ldir[n], 16);
  mark_uniform(u.lcol[n], 16);
  mark_uniform(u.lcos[n], 16);
  mark_uniform(u.ldist[n], 16);
}

// ---- Texture environment ----

static TevStage* stage_of(GXTevStageID s, const char* who) {
  // Shared range check of the stage setters; on null, after the report, they leave all stages as
  // they are.
  if (s >= GX_MAX_TEVSTAGE) {
    OSReport("GX: %s: bad stage %u\n", who, unsigned(s));
    return nullptr;
  }
  return &g.key.stages[s];
}

void GXSetNumTevStages(u8 n) {
  if (n < 1 || n > 16) {
    OSReport("GX: GXSetNumTevStages(%u): 1 to 16 stages\n", unsigned(n));
    return;
  }
  g.key.num_stages = n;
}

void GXSetTevOrder(GXTevStageID s, GXTexCoordID coord, u32 map, GXChannelID color) {
  if (TevStage* st = stage_of(s, "GXSetTevOrder")) {
    st->coord = coord;
    // An out-of-range map becomes the null map, which bind_textures skips.
    st->map = u8(map < GX_MAX_TEXMAP ? map : GX_TEXMAP_NULL);
    st->chan = color;
  }
}

void GXSetTevColorIn(GXTevStageID s, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c,
                     GXTevColorArg d) {
  if (TevStage* st = stage_of(s, "GXSetTevColorIn")) {
    st->c[0] = a & 15;
    st->c[1] = b & 15;
    st->c[2] = c & 15;
    st->c[3] = d & 15;
  }
}

void GXSetTevAlphaIn(GXTevStageID s, GXTevAlphaArg a, GXTevAlphaArg b, GXTevAlphaArg c,
                     GXTevAlphaArg d) {
  if (TevStage* st = stage_of(s, "GXSetTevAlphaIn")) {
    st->a[0] = a & 7;
    st->a[1] = b & 7;
    st->a[2] = c & 7;
    st->a[3] = d & 7;
  }
}

void GXSetTevColorOp(GXTevStageID s, GXTevOp op, GXTevBias bias, GXTevScale scale, BOOL clamp,
                     GXTevRegID out) {
  if (TevStage* st = stage_of(s, "GXSetTevColorOp")) {
    st->cop = op & 1;
    st->cbias = bias % 3;
    st->cscale = scale & 3;
    st->cclamp = clamp ? 1 : 0;
    st->cout = out & 3;
  }
}

void GXSetTevAlphaOp(GXTevStageID s, GXTevOp op, GXTevBias bias, GXTevScale scale, BOOL clamp,
                     GXTevRegID out) {
  if (TevStage* st = stage_of(s, "GXSetTevAlphaOp")) {
    st->aop = op & 1;
    st->abias = bias % 3;
    st->ascale = scale & 3;
    st->aclamp = clamp ? 1 : 0;
    st->aout = out & 3;
  }
}

void GXSetTevOp(GXTevStageID s, GXTevMode mode) {
  if (s >= GX_MAX_TEVSTAGE) return;
  // Stage 0 starts from the rasterised colour, later stages from the previous result.
  GXTevColorArg pc = s == GX_TEVSTAGE0 ? GX_CC_RASC : GX_CC_CPREV;
  GXTevAlphaArg pa = s == GX_TEVSTAGE0 ? GX_CA_RASA : GX_CA_APREV;
  // A stage computes d + (1 - c) * a + c * b from its four inputs. Modulate thus gives texture
  // times previous colour; decal with a texture alpha of 0.25 gives 0.75 of the previous colour
  // plus 0.25 of the texture.
  switch (mode) {
    case GX_MODULATE:
      GXSetTevColorIn(s, GX_CC_ZERO, GX_CC_TEXC, pc, GX_CC_ZERO);
      GXSetTevAlphaIn(s, GX_CA_ZERO, GX_CA_TEXA, pa, GX_CA_ZERO);
      break;
    case GX_DECAL:
      GXSetTevColorIn(s, pc, GX_CC_TEXC, GX_CC_TEXA, GX_CC_ZERO);
      GXSetTevAlphaIn(s, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, pa);
      break;
    case GX_BLEND:
      GXSetTevColorIn(s, pc, GX_CC_ONE, GX_CC_TEXC, GX_CC_ZERO);
      GXSetTevAlphaIn(s, GX_CA_ZERO, GX_CA_TEXA, pa, GX_CA_ZERO);
      break;
    case GX_REPLACE:
      GXSetTevColorIn(s, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
      GXSetTevAlphaIn(s, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
      break;
    default:
      GXSetTevColorIn(s, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, pc);
      GXSetTevAlphaIn(s, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, pa);
      break;
  }
  // The presets also reset the operation, bias, scale and output register, undoing earlier
  // GXSetTevColorOp and GXSetTevAlphaOp calls for the stage.
  GXSetTevColorOp(s, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
  GXSetTevAlphaOp(s, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
}

void GXSetTevColor(GXTevRegID reg, GXColor c) {
  if (reg > GX_TEVREG2) return;
  f32* r = u.tev_reg[reg];
  r[0] = c.r / 255.0f;
  r[1] = c.g / 255.0f;
  r[2] = c.b / 255.0f;
  r[3] = c.a / 255.0f;
  mark_uniform(r, 16);
}

void GXSetTevKColor(GXTevKColorID id, GXColor c) {
  if (id > GX_KCOLOR3) return;
  f32* k = u.konst[id];
  k[0] = c.r / 255.0f;
  k[1] = c.g / 255.0f;
  k[2] = c.b / 255.0f;
  k[3] = c.a / 255.0f;
  mark_uniform(k, 16);
}

void GXSetTevKColorSel(GXTevStageID s, GXTevKColorSel sel) {
  if (TevStage* st = stage_of(s, "GXSetTevKColorSel")) st->ksel_c = sel;
}

void GXSetTevKAlphaSel(GXTevStageID s, GXTevKAlphaSel sel) {
  if (TevStage* st = stage_of(s, "GXSetTevKAlphaSel")) st->ksel_a = sel;
}

void GXSetTevSwapMode(GXTevStageID s, GXTevSwapSel ras, GXTevSwapSel tex) {
  if (TevStage* st = stage_of(s, "GXSetTevSwapMode")) {
    st->ras_swap = ras & 3;
    st->tex_swap = tex & 3;
  }
}

void GXSetTevSwapModeTable(GXTevSwapSel table, GXTevColorChan r, GXTevColorChan gg,
                           GXTevColorChan b, GXTevColorChan a) {
  // Each table entry names the source channel for one output channel. The stages select a table
  // for the rasterised colour and another for the texture, so a change here reaches every stage
  // that uses the table.
  u8* t = g.key.swap[table & 3];
  t[0] = r & 3;
  t[1] = gg & 3;
  t[2] = b & 3;
  t[3] = a & 3;
}

void GXSetNumIndStages(u8 n) {
  if (n) OSReport("GX: indirect texture stages are not supported (%u asked for)\n", unsigned(n));
}

void GXSetTevDirect(GXTevStageID) {}

// ---- Pixel state ----

void GXSetAlphaCompare(GXCompare c0, u8 ref0, GXAlphaOp op, GXCompare c1, u8 ref1) {
  // Functions and operator are part of the shader key and may select another program. The
  // references are uniforms, kept in their 0 .. 255 scale, so changing them alone does not.
  g.key.acomp0 = c0 & 7;
  g.key.acomp1 = c1 & 7;
  g.key.aop = op & 3;
  u.alpha_ref[0] = ref0;
  u.alpha_ref[1] = ref1;
  mark_uniform(u.alpha_ref, 16);
}

void GXSetZMode(BOOL compare, GXCompare func, BOOL update) {
  g.z_enable = compare ? 1 : 0;
  g.z_func = func & 7;
  g.z_update = update ? 1 : 0;
  pix_dirty = true;
}

void GXSetZCompLoc(BOOL before_tex) { g.z_before_tex = before_tex ? 1 : 0; }

void GXSetBlendMode(GXBlendMode type, GXBlendFactor src, GXBlendFactor dst, GXLogicOp op) {
  g.blend_type = type & 3;
  g.blend_src = src & 7;
  g.blend_dst = dst & 7;
  g.logic_op = op & 15;
  pix_dirty = true;
}

void GXSetCullMode(GXCullMode mode) {
  g.cull = mode & 3;
  pix_dirty = true;
}
void GXGetCullMode(GXCullMode* mode) { *mode = GXCullMode(g.cull); }

void GXSetFog(GXFogType type, f32 startz, f32 endz, f32 nearz, f32 farz, GXColor color) {
  g.key.fog_type = type & 15;
  u.fog_param[0] = startz;
  u.fog_param[1] = endz;
  u.fog_param[2] = nearz;
  u.fog_param[3] = farz;
  u.fog_color[0] = color.r / 255.0f;
  u.fog_color[1] = color.g / 255.0f;
  u.fog_color[2] = color.b / 255.0f;
  u.fog_color[3] = 1;
  // The 32 bytes cover fog_param and fog_color together, which relies on the colour following the
  // parameters directly in Uniforms.
  mark_uniform(u.fog_param, 32);
}

void GXSetColorUpdate(BOOL on) {
  g.color_update = on ? 1 : 0;
  pix_dirty = true;
}
void GXSetAlphaUpdate(BOOL on) {
  g.alpha_update = on ? 1 : 0;
  pix_dirty = true;
}
void GXSetDstAlpha(BOOL on, u8 alpha) {
  g.dst_alpha_enable = on ? 1 : 0;
  g.dst_alpha = alpha;
  pix_dirty = true;
}
void GXSetDither(BOOL) {}
void GXSetPixelFmt(GXPixelFmt pix, GXZFmt16) {
  // The pixels already drawn are not converted; only later draws, clears, copies and reads see the
  // new format.
  g.pix_fmt = pix;
  pix_dirty = true;
}
void GXSetFieldMode(BOOL, BOOL) {}

// ---- Textures ----

void GXInitTexObj(GXTexObj* obj, const void* image, u16 w, u16 h, GXTexFmt format, GXTexWrapMode s,
                  GXTexWrapMode t, BOOL mipmap) {
  // Every field not set below is zero, among them the colour-index mark and the LOD bias, so an
  // object can be initialised again for another use.
  std::memset(obj, 0, sizeof *obj);
  obj->image = image;
  obj->width = w;
  obj->height = h;
  obj->format = format;
  obj->wrap_s = s;
  obj->wrap_t = t;
  obj->mipmap = mipmap ? 1 : 0;
  obj->min_filter = mipmap ? GX_LIN_MIP_LIN : GX_LINEAR;
  obj->mag_filter = GX_LINEAR;
  obj->max_lod = mipmap ? 10.0f : 0.0f;
}

void GXInitTexObjCI(GXTexObj* obj, const void* image, u16 w, u16 h, GXCITexFmt format,
                    GXTexWrapMode s, GXTexWrapMode t, BOOL mipmap, u32 tlut) {
  GXInitTexObj(obj, image, w, h, GXTexFmt(u32(format)), s, t, mipmap);
  // Must come after GXInitTexObj, which clears the whole object.
  obj->is_ci = 1;
  obj->tlut = u8(tlut < GX_MAX_TLUT ? tlut : 0);
}

void GXInitTexObjLOD(GXTexObj* obj, GXTexFilter min_f, GXTexFilter mag_f, f32 min_lod, f32 max_lod,
                     f32 bias, BOOL, BOOL, GXAnisotropy) {
  obj->min_filter = min_f;
  obj->mag_filter = mag_f;
  obj->min_lod = min_lod;
  obj->max_lod = max_lod;
  obj->lod_bias = bias;
}

void GXInitTexObjWrapMode(GXTexObj* obj, GXTexWrapMode s, GXTexWrapMode t) {
  obj->wrap_s = s;
  obj->wrap_t = t;
}
void GXInitTexObjFilter(GXTexObj* obj, GXTexFilter min_f, GXTexFilter mag_f) {
  obj->min_filter = min_f;
  obj->mag_filter = mag_f;
}

void GXLoadTexObj(const GXTexObj* obj, GXTexMapID map) {
  if (map >= GX_MAX_TEXMAP) {
    OSReport("GX: GXLoadTexObj: bad texture map %u\n", unsigned(map));
    return;
  }
  // The map is emptied first, so a refused object does not leave the previous texture in use;
  // draws then sample white.
  g.map_loaded[map] = false;
  if (!obj || !obj->image || !obj->width || !obj->height || obj->width > kMaxTexSize ||
      obj->height > kMaxTexSize) {
    OSReport(
        "GX: GXLoadTexObj: texture without image or of a bad size (%ux%u); map %u left empty\n",
        obj ? obj->width : 0, obj ? obj->height : 0, unsigned(map));
    return;
  }
  // The descriptor is copied but not the image behind it, whose memory must therefore outlive this
  // call.
  g.maps[map] = *obj;
  g.map_loaded[map] = true;
}

void GXInitTlutObj(GXTlutObj* obj, const void* lut, GXTlutFmt format, u16 n) {
  obj->lut = lut;
  obj->format = format;
  obj->entries = n;
  obj->pad = 0;
}

void GXLoadTlut(const GXTlutObj* obj, u32 name) {
  if (name >= GX_MAX_TLUT || !obj) {
    OSReport("GX: GXLoadTlut: bad table %u\n", name);
    return;
  }
  g.tluts[name] = *obj;
  g.tlut_loaded[name] = obj->lut != nullptr;
}

void GXInvalidateTexAll() { textures_invalidate(); }

// ---- Frame-buffer copies ----

void GXSetCopyClear(GXColor c, u32 z) {
  g.clear_color = c;
  g.clear_z = z & 0xFFFFFF;
}

void GXSetDispCopySrc(u16 l, u16 t, u16 w, u16 h) {
  g.disp_src[0] = l;
  g.disp_src[1] = t;
  g.disp_src[2] = w;
  g.disp_src[3] = h;
}
void GXSetDispCopyDst(u16 w, u16 h) {
  g.disp_dst[0] = w;
  g.disp_dst[1] = h;
}

u32 GXSetDispCopyYScale(f32 y) {
  g.disp_yscale = y > 0 ? y : 1;
  // Rounds to the nearest line: 448 lines at 1.07 are 479.36 and give 479. The source height is
  // read now, so GXSetDispCopySrc has to be called first.
  u32 lines = u32(std::floor(g.disp_src[3] * g.disp_yscale + 0.5f));
  g.disp_dst[1] = u16(lines);
  return lines;
}

f32 GXGetYScaleFactor(u16 efb_h, u16 xfb_h) { return efb_h ? f32(xfb_h) / efb_h : 1.0f; }

void GXSetCopyFilter(BOOL, const u8[12][2], BOOL vf, const u8 vfilter[7]) {
  g.vf_enable = vf ? 1 : 0;
  if (vf && vfilter) std::memcpy(g.vfilter, vfilter, 7);
}

void gx::copy_filter_weights(f32 out[3]) {
  if (!g.vf_enable) {
    out[0] = 0;
    out[1] = 64;
    out[2] = 0;
    return;
  }
  // The seven taps are folded into three weights: the first two, the middle three and the last
  // two. The defaults give 0, 64, 0, a plain copy.
  out[0] = f32(g.vfilter[0] + g.vfilter[1]);
  out[1] = f32(g.vfilter[2] + g.vfilter[3] + g.vfilter[4]);
  out[2] = f32(g.vfilter[5] + g.vfilter[6]);
}

// src holds left, top, width, height. Empty rectangles are refused as well as those that reach
// past the frame buffer.
static bool copy_rect_ok(const u16* src, const char* who) {
  if (!src[2] || !src[3] || u32(src[0]) + src[2] > kEfbWidth || u32(src[1]) + src[3] > kEfbHeight) {
    OSReport("GX: %s: source rectangle (%u, %u, %u, %u) lies outside the %ux%u frame buffer\n", who,
             src[0], src[1], src[2], src[3], kEfbWidth, kEfbHeight);
    return false;
  }
  return true;
}

void GXCopyDisp(void* dest, BOOL clear) {
  if (!dest || !inited || !on_gl_thread() || !copy_rect_ok(g.disp_src, "GXCopyDisp")) return;
  // A destination size left at zero falls back to the source size, so the copy is not scaled along
  // that axis.
  u32 w = g.disp_dst[0] ? g.disp_dst[0] : g.disp_src[2];
  u32 h = g.disp_dst[1] ? g.disp_dst[1] : g.disp_src[3];
  Xfb* x = xfb_make(dest, w, h);
  if (!x) return;
  glBindFramebuffer(GL_FRAMEBUFFER, x->fbo);
  glViewport(0, 0, GLsizei(w), GLsizei(h));
  f32 wts[3];
  copy_filter_weights(wts);
  const f32 src[4] = {f32(g.disp_src[0]), f32(g.disp_src[1]), f32(g.disp_src[2]),
                      f32(g.disp_src[3])};
  draw_pass(efb_color, kEfbWidth, kEfbHeight, src, wts, efb_has_alpha() ? PASS_COPY : PASS_OPAQUE);
  // The clear comes after the copy, which it would otherwise wipe out, and covers just the source
  // rectangle.
  if (clear) clear_rect(g.disp_src[0], g.disp_src[1], g.disp_src[2], g.disp_src[3]);
  glBindFramebuffer(GL_FRAMEBUFFER, efb_fbo);
  fifo_put(32);
}

void GXSetTexCopySrc(u16 l, u16 t, u16 w, u16 h) {
  g.tex_src[0] = l;
  g.tex_src[1] = t;
  g.tex_src[2] = w;
  g.tex_src[3] = h;
}

void GXSetTexCopyDst(u16 w, u16 h, GXTexFmt fmt, BOOL mipmap) {
  g.tex_dst[0] = w;
  g.tex_dst[1] = h;
  g.tex_copy_fmt = fmt;
  g.tex_copy_mip = mipmap ? 1 : 0;
}

void GXCopyTex(void* dest, BOOL clear) {
  if (!dest || !inited || !on_gl_thread() || !copy_rect_ok(g.tex_src, "GXCopyTex")) return;
  // A mipmap copy halves both sides, 640 by 480 to 320 by 240. A destination size with both parts
  // set takes precedence over this.
  u32 w = g.tex_copy_mip ? g.tex_src[2] / 2u : g.tex_src[2];
  u32 h = g.tex_copy_mip ? g.tex_src[3] / 2u : g.tex_src[3];
  if (g.tex_dst[0] && g.tex_dst[1]) {
    w = g.tex_dst[0];
    h = g.tex_dst[1];
  }
  if (!w || !h || w > kMaxTexSize || h > kMaxTexSize) {
    OSReport("GX: GXCopyTex: bad destination size %ux%u\n", w, h);
    return;
  }
  PassMode mode;
  // The pass gives the copy the look of its format. When the frame buffer has no alpha, formats
  // with an alpha channel use the opaque or the plain intensity pass instead.
  switch (g.tex_copy_fmt) {
    case GX_TF_RGBA8: mode = efb_has_alpha() ? PASS_COPY : PASS_OPAQUE; break;
    case GX_TF_RGB565: mode = PASS_RGB565; break;
    case GX_TF_RGB5A3: mode = efb_has_alpha() ? PASS_RGB5A3 : PASS_OPAQUE; break;
    case GX_TF_I4:
    case GX_TF_I8: mode = PASS_INTENSITY; break;
    case GX_TF_IA4:
    case GX_TF_IA8: mode = efb_has_alpha() ? PASS_IA : PASS_INTENSITY; break;
    case GX_TF_A8: mode = PASS_ALPHA; break;
    default:
      OSReport("GX: GXCopyTex: format 0x%x cannot be a copy's destination\n", g.tex_copy_fmt);
      return;
  }
  // A copy of the size and format of the one before it at dest is drawn over that one's texture.
  GLuint tex = texture_copy_at(dest, u16(w), u16(h), g.tex_copy_fmt);
  if (!tex) {
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
  }
  if (mode == PASS_COPY && w == g.tex_src[2] && h == g.tex_src[3]) {
    // The pixels as they stand: the driver copies them without a drawing pass.
    glBindFramebuffer(GL_FRAMEBUFFER, efb_fbo);
    glBindTexture(GL_TEXTURE_2D, tex);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, g.tex_src[0], g.tex_src[1], GLsizei(w), GLsizei(h));
  } else {
    // A temporary frame buffer is enough to draw into the texture; deleting it afterwards leaves
    // the texture intact.
    GLuint fbo;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    glViewport(0, 0, GLsizei(w), GLsizei(h));
    const f32 src[4] = {f32(g.tex_src[0]), f32(g.tex_src[1]), f32(g.tex_src[2]), f32(g.tex_src[3])};
    // Texture copies use the centre weight alone; the vertical filter set by GXSetCopyFilter is
    // for display copies.
    const f32 wts[3] = {0, 64, 0};
    draw_pass(efb_color, kEfbWidth, kEfbHeight, src, wts, mode);
    glBindFramebuffer(GL_FRAMEBUFFER, efb_fbo);
    glDeleteFramebuffers(1, &fbo);
  }
  // Hands the texture over under its destination address, where a later copy to the same place can
  // find it through texture_copy_at. It must not be deleted here.
  texture_register_copy(dest, u16(w), u16(h), g.tex_copy_fmt, tex);
  if (clear) clear_rect(g.tex_src[0], g.tex_src[1], g.tex_src[2], g.tex_src[3]);
  fifo_put(32);
}

// ---- Synchronisation and the FIFO model ----
//
// Commands are drawn by OpenGL as they are issued; the FIFO is only a count of bytes written
// (the write pointer) and processed (the read pointer). Processing catches up at GXFlush and the
// draw-done waits: it stops at an enabled breakpoint and calls the breakpoint callback, and it
// calls the draw-done callback for every draw-done marker it passes. Both callbacks run with
// interrupts disabled, as interrupt handlers do.

namespace gx {
namespace {
// Turns an address in the buffer into a running count: the first position at or after rd that
// falls on it. With size 64 and rd = 100, at offset 36, offset 40 gives 104 and offset 30, already
// passed, gives 158 in the next round.
u64 offset_of(const void* addr) {
  const u8* a = static_cast<const u8*>(addr);
  u64 rel = u64(a - fifo.obj.base) % fifo.obj.size;
  return fifo.rd + (rel + fifo.obj.size - fifo.rd % fifo.obj.size) % fifo.obj.size;
}

void fifo_run() {
  BOOL level = OSDisableInterrupts();
  // Bounds the loop, because a callback that keeps moving the breakpoint ahead could otherwise
  // hold it here with interrupts disabled.
  for (int guard = 0; guard < 100000; guard++) {
    u64 target = fifo.wr;
    bool at_bp = false;
    // A breakpoint counts only between the read and write positions. With wr = 200 and a
    // breakpoint at 120, rd stops at 120; if the callback disables it, the next round goes on to
    // 200.
    if (fifo.bp_enabled && fifo.bp_off >= fifo.rd && fifo.bp_off <= target) {
      target = fifo.bp_off;
      at_bp = true;
    }
    while (!fifo.draw_done_marks.empty() && fifo.draw_done_marks.front() <= target) {
      // The marker is removed and rd advanced before the callback runs, so the callback sees its
      // own marker as passed.
      fifo.draw_done_marks.pop_front();
      fifo.rd = std::max(fifo.rd, target);
      if (fifo.draw_done_cb) fifo.draw_done_cb();
    }
    fifo.rd = target;
    // Stopped at a breakpoint whose callback already ran: stay until it is moved or disabled.
    if (!at_bp || fifo.bp_fired) break;
    // Set before the callback because the callback may enable or disable a breakpoint, and those
    // functions clear the flag for the new one. Setting it afterwards would stop the new
    // breakpoint from firing.
    fifo.bp_fired = true;
    u64 before = fifo.bp_off;
    bool was_enabled = fifo.bp_enabled;
    if (fifo.bp_cb) fifo.bp_cb();
    // The processor goes on only when the callback moved or removed the breakpoint.
    if (fifo.bp_enabled && was_enabled && fifo.bp_off == before) break;
  }
  OSRestoreInterrupts(level);
}
}  // namespace
}  // namespace gx

void GXFlush() {
  if (inited && on_gl_thread()) glFlush();
  fifo_run();
}

void GXSetDrawDone() {
  // The marker is put behind its own eight bytes, so it is passed only once everything issued
  // earlier has been processed.
  fifo_put(8);
  fifo.draw_done_marks.push_back(fifo.wr);
}

void GXWaitDrawDone() {
  // GL finishes first, so the draw-done callbacks run when the pixels are really there. A
  // breakpoint ahead of the marker holds its callback back, and this function then returns without
  // it.
  if (inited && on_gl_thread()) glFinish();
  fifo_run();
}

void GXDrawDone() {
  if (!inited || !on_gl_thread()) return;
  GXSetDrawDone();
  GXWaitDrawDone();
}

// Drops pending markers without calling their callback and counts everything written as processed.
// Commands already given to GL are not undone, and the breakpoint settings stay.
void GXAbortFrame() {
  fifo.draw_done_marks.clear();
  fifo.rd = fifo.wr;
  in_begin = false;
  rec.active = false;
}

void GXResetWriteGatherPipe() {}

GXDrawDoneCallback GXSetDrawDoneCallback(GXDrawDoneCallback cb) {
  // Interrupts are off so that the old callback is read and the new one stored as one step.
  BOOL level = OSDisableInterrupts();
  GXDrawDoneCallback old = fifo.draw_done_cb;
  fifo.draw_done_cb = cb;
  OSRestoreInterrupts(level);
  return old;
}

GXBreakPtCallback GXSetBreakPtCallback(GXBreakPtCallback cb) {
  BOOL level = OSDisableInterrupts();
  GXBreakPtCallback old = fifo.bp_cb;
  fifo.bp_cb = cb;
  OSRestoreInterrupts(level);
  return old;
}

void GXEnableBreakPt(void* break_pt) {
  BOOL level = OSDisableInterrupts();
  // The address is resolved against the present rd, so this must happen with interrupts disabled,
  // before the read position can move.
  u64 off = offset_of(break_pt);
  // Re-enabling the breakpoint where the processor already stopped does not fire it again.
  if (!(fifo.bp_enabled && off == fifo.bp_off && off == fifo.rd)) fifo.bp_fired = false;
  fifo.bp_enabled = true;
  fifo.bp_off = off;
  OSRestoreInterrupts(level);
}

void GXDisableBreakPt() {
  BOOL level = OSDisableInterrupts();
  fifo.bp_enabled = false;
  // Forgetting the stop lets a breakpoint enabled later at the same place fire again.
  fifo.bp_fired = false;
  OSRestoreInterrupts(level);
}

// ---- Host side ----

void gx_host_read_efb(u32 left, u32 top, u32 w, u32 h, u8* rgba) {
  // On a refused request the whole output is zeroed, so the caller does not read stale memory;
  // rgba must hold w * h * 4 bytes in either case.
  if (!inited || !on_gl_thread() || left + w > kEfbWidth || top + h > kEfbHeight) {
    std::memset(rgba, 0, size_t(w) * h * 4);
    return;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, efb_fbo);
  // Rows are packed without padding. They come top row first, since that is how the frame buffer
  // is stored.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(GLint(left), GLint(top), GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  if (!efb_has_alpha())
    for (size_t i = 0; i < size_t(w) * h; i++) rgba[i * 4 + 3] = 255;
}

bool gx_host_read_rgba8_copy(const void* dest, u32 w, u32 h, u8* rgba) {
  // The size limits are tested before the narrowing to 16 bits, which could otherwise turn a huge
  // size into an acceptable one.
  return inited && on_gl_thread() && w <= kMaxTexSize && h <= kMaxTexSize &&
         texture_read_copy(dest, u16(w), u16(h), GX_TF_RGBA8, rgba);
}

// Running totals; draws is not reset by GXInit, so take differences to measure a frame.
GXHostStats gx_host_stats() { return {programs_compiled(), draws, textures_decoded()}; }

const char* gx_host_renderer() {
  // glGetString needs a current context, so this is checked before asking.
  if (!SDL_GL_GetCurrentContext()) return "";
  const GLubyte* name = glGetString(GL_RENDERER);
  return name ? reinterpret_cast<const char*>(name) : "";
}
