// gx_texture.cpp -- textures in the console's tiled formats (intensity, intensity-alpha, RGB565,
// RGB5A3, RGBA8, colour-indexed through lookup tables, compressed) decoded into OpenGL textures,
// and the cache that keeps them (and the frame-buffer copies) by address.

#include "platform/sdl/gx_local.h"
#include "platform/os.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace gx {
namespace {

// Identifies an image by address, shape and lookup table, not by its contents; changed contents
// are caught by Entry::hash. A field added here must also go into operator==.
struct Key {
  const void* image;
  u32 format;
  u16 w, h;
  u8 levels, tlut_fmt;
  u16 tlut_n;
  const void* tlut;
  bool operator==(const Key& o) const {
    return image == o.image && format == o.format && w == o.w && h == o.h && levels == o.levels &&
           tlut == o.tlut && tlut_fmt == o.tlut_fmt && tlut_n == o.tlut_n;
  }
};

// The table's format and length are left out of the hash. Keys differing only there share a
// bucket, and operator== tells them apart.
struct KeyHash {
  size_t operator()(const Key& k) const {
    u64 h = reinterpret_cast<uintptr_t>(k.image) * 0x9E3779B97F4A7C15ull;
    h ^= (u64(k.format) << 40) ^ (u64(k.w) << 24) ^ (u64(k.h) << 8) ^ k.levels;
    h ^= reinterpret_cast<uintptr_t>(k.tlut) * 0xC2B2AE3D27D4EB4Full;
    return size_t(h ^ (h >> 31));
  }
};

// The cache owns tex. For a decoded image, hash covers the whole image and its lookup table; for a
// copy it covers just the 16-byte stamp at its address.
struct Entry {
  GLuint tex = 0;
  u64 hash = 0;
  bool check = false;  // read memory again at the next use
  bool copy = false;   // filled by a frame-buffer copy
};

std::unordered_map<Key, Entry, KeyHash> cache;
// Scratch buffer for one decoded level, kept between uploads to save allocations.
std::vector<u8> rgba;
u32 decoded = 0;
u32 copy_serial = 0;

// Tile sizes (texels) and bits per texel of each format.
struct FmtInfo {
  u32 tw, th, bpp;
};

// Returns false for an unknown format and leaves *out untouched.
bool fmt_info(u32 f, FmtInfo* out) {
  switch (f) {
    case GX_TF_I4:
    case GX_TF_C4:
    case GX_TF_CMPR: *out = {8, 8, 4}; return true;
    case GX_TF_I8:
    case GX_TF_IA4:
    case GX_TF_C8:
    case GX_TF_A8: *out = {8, 4, 8}; return true;
    case GX_TF_IA8:
    case GX_TF_RGB565:
    case GX_TF_RGB5A3:
    case GX_TF_C14X2: *out = {4, 4, 16}; return true;
    case GX_TF_RGBA8: *out = {4, 4, 32}; return true;
    default: return false;
  }
}

// Memory holds whole tiles, so both dimensions round up. A 10 x 10 I4 level takes 2 x 2 tiles of
// 32 bytes, 128 in all.
u32 level_size(u32 w, u32 h, const FmtInfo& fi) {
  u32 tx = (w + fi.tw - 1) / fi.tw, ty = (h + fi.th - 1) / fi.th;
  return tx * ty * fi.tw * fi.th * fi.bpp / 8;
}

inline u16 be16(const u8* p) { return u16(p[0] << 8 | p[1]); }
// These widen a field to 8 bits by repeating its top bits below it, so zero stays 0 and the
// maximum becomes exactly 255. For x5, 31 gives 248 | 7 = 255 and 16 gives 128 | 4 = 132.
inline u8 x5(u32 v) { return u8(v << 3 | v >> 2); }
inline u8 x6(u32 v) { return u8(v << 2 | v >> 4); }
inline u8 x4(u32 v) { return u8(v * 17); }
inline u8 x3(u32 v) { return u8(v << 5 | v << 2 | v >> 1); }

void rgb565(u16 v, u8* o) {
  o[0] = x5(v >> 11);
  o[1] = x6((v >> 5) & 63);
  o[2] = x5(v & 31);
  o[3] = 255;
}

void rgb5a3(u16 v, u8* o) {
  // The top bit selects the layout: set means opaque with 5 bits per colour, clear means 3 bits of
  // alpha and 4 per colour. 0x3F00 is the second kind: alpha 3 widens to 109, red 15 to 255, and
  // green and blue are 0.
  if (v & 0x8000) {
    o[0] = x5((v >> 10) & 31);
    o[1] = x5((v >> 5) & 31);
    o[2] = x5(v & 31);
    o[3] = 255;
  } else {
    o[0] = x4((v >> 8) & 15);
    o[1] = x4((v >> 4) & 15);
    o[2] = x4(v & 15);
    o[3] = x3((v >> 12) & 7);
  }
}

void ia8(u16 v, u8* o) {
  o[0] = o[1] = o[2] = u8(v & 0xFF);
  o[3] = u8(v >> 8);
}

void tlut_entry(const u8* lut, u32 fmt, u32 n, u32 i, u8* o) {
  // An index past the end of the table gives transparent black instead of reading beyond it.
  if (i >= n) {
    o[0] = o[1] = o[2] = o[3] = 0;
    return;
  }
  u16 v = be16(lut + i * 2);
  if (fmt == GX_TL_IA8)
    ia8(v, o);
  else if (fmt == GX_TL_RGB565)
    rgb565(v, o);
  else
    rgb5a3(v, o);
}

// Decodes one level of w x h texels from src into out (RGBA rows from the top).
void decode_level(const u8* src, u32 w, u32 h, u32 fmt, const GXTlutObj* tlut, u8* out) {
  // The format must already have passed fmt_info, as the result is not tested here and a zero tile
  // size would divide by zero below. Indexed formats also need a non-null tlut, which texture_for
  // makes sure of.
  FmtInfo fi{};
  fmt_info(fmt, &fi);
  const u32 tiles_x = (w + fi.tw - 1) / fi.tw, tiles_y = (h + fi.th - 1) / fi.th;
  const u32 tile_bytes = fi.tw * fi.th * fi.bpp / 8;
  const u8* lut = tlut ? static_cast<const u8*>(tlut->lut) : nullptr;
  for (u32 ty = 0; ty < tiles_y; ty++)
    for (u32 tx = 0; tx < tiles_x; tx++) {
      // Tiles are stored row by row, and the texels of one tile lie together in memory.
      const u8* t = src + (size_t(ty) * tiles_x + tx) * tile_bytes;
      if (fmt == GX_TF_CMPR) {
        // Four 4x4 blocks per 8x8 tile: two RGB565 end points and 2-bit indices per texel.
        for (u32 b = 0; b < 4; b++) {
          // The blocks come in the order top left, top right, bottom left, bottom right, so bit 0
          // of b picks the column and bit 1 the row.
          const u8* blk = t + b * 8;
          u16 c0 = be16(blk), c1 = be16(blk + 2);
          u8 pal[4][4];
          rgb565(c0, pal[0]);
          rgb565(c1, pal[1]);
          for (int k = 0; k < 3; k++) {
            // The order of the raw end points selects the mode. If c0 is larger, the other two
            // colours lie at thirds: white and black give 170 and 85. Otherwise the third entry is
            // the midpoint and the fourth is transparent black.
            if (c0 > c1) {
              pal[2][k] = u8((2 * pal[0][k] + pal[1][k]) / 3);
              pal[3][k] = u8((pal[0][k] + 2 * pal[1][k]) / 3);
            } else {
              pal[2][k] = u8((pal[0][k] + pal[1][k]) / 2);
              pal[3][k] = 0;
            }
          }
          pal[2][3] = 255;
          pal[3][3] = c0 > c1 ? 255 : 0;
          for (u32 row = 0; row < 4; row++)
            for (u32 col = 0; col < 4; col++) {
              u32 x = tx * 8 + (b & 1) * 4 + col, y = ty * 8 + (b >> 1) * 4 + row;
              // Tiles may reach past the right or bottom edge; those padding texels have no place
              // in out.
              if (x >= w || y >= h) continue;
              // The leftmost texel sits in the top two bits, so a row byte of 0x1B yields indices
              // 0, 1, 2, 3.
              u32 idx = (blk[4 + row] >> (6 - 2 * col)) & 3;
              std::memcpy(out + (size_t(y) * w + x) * 4, pal[idx], 4);
            }
        }
        continue;
      }
      for (u32 py = 0; py < fi.th; py++)
        for (u32 px = 0; px < fi.tw; px++) {
          u32 x = tx * fi.tw + px, y = ty * fi.th + py;
          u32 i = py * fi.tw + px;
          u8 c[4];
          switch (fmt) {
            case GX_TF_I4: {
              u8 v = t[i / 2];
              // Two texels share a byte, the left one in the high half.
              u8 n = (i & 1) ? v & 15 : v >> 4;
              c[0] = c[1] = c[2] = c[3] = x4(n);
              break;
            }
            case GX_TF_I8:
            // Intensity is copied into alpha as well, so these formats also work as masks.
            case GX_TF_A8: c[0] = c[1] = c[2] = c[3] = t[i]; break;
            case GX_TF_IA4:
              c[0] = c[1] = c[2] = x4(t[i] & 15);
              c[3] = x4(t[i] >> 4);
              break;
            case GX_TF_IA8: ia8(be16(t + i * 2), c); break;
            case GX_TF_RGB565: rgb565(be16(t + i * 2), c); break;
            case GX_TF_RGB5A3: rgb5a3(be16(t + i * 2), c); break;
            case GX_TF_RGBA8:
              // Alpha-red pairs in the first 32 bytes of the tile, green-blue pairs in the next.
              c[3] = t[i * 2];
              c[0] = t[i * 2 + 1];
              c[1] = t[32 + i * 2];
              c[2] = t[32 + i * 2 + 1];
              break;
            case GX_TF_C4: {
              u8 v = t[i / 2];
              tlut_entry(lut, tlut->format, tlut->entries, (i & 1) ? v & 15 : v >> 4, c);
              break;
            }
            case GX_TF_C8: tlut_entry(lut, tlut->format, tlut->entries, t[i], c); break;
            default:
              // Only the low 14 bits of the big-endian word are the index.
              tlut_entry(lut, tlut->format, tlut->entries, be16(t + i * 2) & 0x3FFF, c);
              break;
          }
          if (x < w && y < h) std::memcpy(out + (size_t(y) * w + x) * 4, c, 4);
        }
    }
}

bool is_ci(u32 f) { return f == GX_TF_C4 || f == GX_TF_C8 || f == GX_TF_C14X2; }

// Counts levels until max_lod is reached or the size is 1 x 1, whichever comes first. A 4 x 4
// image with max_lod 10 has 3 levels, and one without mipmaps has 1.
u32 levels_of(const GXTexObj* t) {
  if (!t->mipmap) return 1;
  u32 n = 1;
  u32 w = t->width, h = t->height;
  u32 max = t->max_lod > 0 ? u32(t->max_lod) + 1 : 1;
  while (n < max && (w > 1 || h > 1)) {
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
    n++;
  }
  return n;
}

// Adds up the levels, which lie one after another in memory. Small levels still take a full tile:
// an 8 x 8 I4 image with 4 levels needs 4 * 32 = 128 bytes.
u32 image_bytes(const GXTexObj* t, u32 levels, const FmtInfo& fi) {
  u32 w = t->width, h = t->height, total = 0;
  for (u32 l = 0; l < levels; l++) {
    total += level_size(w, h, fi);
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
  }
  return total;
}

constexpr u32 kCopyMagic = 0x43505958;  // marks memory that a frame-buffer copy filled

// The cache's key of a copy made in a format (A8 copies are drawn as I8 textures).
Key copy_key(const void* dest, u16 w, u16 h, u32 fmt) {
  // A copy has one level and no lookup table, so texture_for finds it only when the texture is set
  // up with the same address, size and format and without mipmaps.
  return {dest, fmt == GX_TF_A8 ? u32(GX_TF_I8) : fmt, w, h, 1, 0, 0, nullptr};
}

u64 content_hash(const Key& k, const GXTexObj* t, const GXTlutObj* tlut, const FmtInfo& fi,
                 bool copy) {
  // For a copy only the stamp is read, because the picture itself is not in that memory.
  if (copy) return hash_bytes(static_cast<const u8*>(k.image), 16);
  u64 h = hash_bytes(static_cast<const u8*>(k.image), image_bytes(t, k.levels, fi));
  // The factor stops an image and a table with equal hashes from cancelling each other out.
  if (tlut) h ^= hash_bytes(static_cast<const u8*>(tlut->lut), size_t(tlut->entries) * 2) * 31;
  return h;
}

// Decodes every level into e.tex, creating the name if needed and otherwise replacing its
// contents, so the name stays the same. The texture is left bound on the active unit.
void upload(Entry& e, const GXTexObj* t, const GXTlutObj* tlut, u32 levels, const FmtInfo& fi) {
  if (!e.tex) glGenTextures(1, &e.tex);
  glBindTexture(GL_TEXTURE_2D, e.tex);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const u8* src = static_cast<const u8*>(t->image);
  u32 w = t->width, h = t->height;
  for (u32 l = 0; l < levels; l++) {
    rgba.assign(size_t(w) * h * 4, 0);
    decode_level(src, w, h, t->format, tlut, rgba.data());
    glTexImage2D(GL_TEXTURE_2D, GLint(l), GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba.data());
    src += level_size(w, h, fi);
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  // OpenGL's default maximum level is 1000, and a mipmapped filter would treat the shorter chain
  // as incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
  e.copy = false;
  decoded++;
}

}  // namespace

// Returns the OpenGL texture for an image, or 0 if it is refused. Decoding happens on first sight
// of a key, or when the contents changed since the last textures_invalidate. The cache keeps
// ownership, so callers must not delete the name, and they bind it themselves because a cache hit
// binds nothing.
GLuint texture_for(const GXTexObj* t, const GXTlutObj* tlut) {
  FmtInfo fi{};
  if (!fmt_info(t->format, &fi) || t->format == GX_TF_A8) {
    OSReport("GX: texture format 0x%x is not a texture format\n", t->format);
    return 0;
  }
  if (is_ci(t->format) && (!tlut || !tlut->lut || !tlut->entries || tlut->format > GX_TL_RGB5A3)) {
    OSReport("GX: colour-indexed texture without a loaded lookup table\n");
    return 0;
  }
  // Dropping a table that the format does not use keeps it out of the key, so one image is not
  // cached twice.
  if (!is_ci(t->format)) tlut = nullptr;
  u32 levels = levels_of(t);
  Key k{t->image,
        t->format,
        t->width,
        t->height,
        u8(levels),
        u8(tlut ? tlut->format : 0),
        u16(tlut ? tlut->entries : 0),
        tlut ? tlut->lut : nullptr};
  auto it = cache.find(k);
  if (it == cache.end()) {
    // This deletes every texture, registered copies included, so names handed out earlier are no
    // longer valid.
    if (cache.size() >= 4096) textures_shutdown();  // a runaway number of images: start afresh
    Entry& e = cache[k];
    upload(e, t, tlut, levels, fi);
    e.hash = content_hash(k, t, tlut, fi, false);
    return e.tex;
  }
  Entry& e = it->second;
  // Memory is hashed again once per invalidation, at the first use after it. Until then, a change
  // in the image goes unseen.
  if (e.check) {
    e.check = false;
    u64 h = content_hash(k, t, tlut, fi, e.copy);
    if (h != e.hash) {
      if (e.copy) {
        // The copy's memory was written since: it now holds an image of its own.
        e.copy = false;
      }
      upload(e, t, tlut, levels, fi);
      // Hashed as ordinary memory even if the entry was a copy before, so later checks compare the
      // full image and not the 16 bytes of a stamp.
      e.hash = content_hash(k, t, tlut, fi, false);
    }
  }
  return e.tex;
}

// Takes ownership of tex and files it under the destination's address. At least 16 bytes at dest
// must be writable, since the stamp goes there.
void texture_register_copy(void* dest, u16 w, u16 h, u32 fmt, GLuint tex) {
  // The texture lives on the graphics side; the memory gets a stamp so that a later image
  // written there by the program is noticed.
  u8* p = static_cast<u8*>(dest);
  // The serial number makes each stamp different, even for repeated copies to one address.
  u32 words[4] = {kCopyMagic, ++copy_serial, u32(w) << 16 | h, fmt};
  for (int i = 0; i < 4; i++) {
    p[i * 4] = u8(words[i] >> 24);
    p[i * 4 + 1] = u8(words[i] >> 16);
    p[i * 4 + 2] = u8(words[i] >> 8);
    p[i * 4 + 3] = u8(words[i]);
  }
  Entry& e = cache[copy_key(dest, w, h, fmt)];
  // A copy that reuses its own texture must not delete it.
  if (e.tex && e.tex != tex) glDeleteTextures(1, &e.tex);
  e.tex = tex;
  e.copy = true;
  e.check = false;
  e.hash = hash_bytes(p, 16);
}

// Returns 0 if no copy is filed under this key. The stamp is not looked at, so an overwritten
// destination is still found until texture_for notices it.
GLuint texture_copy_at(const void* dest, u16 w, u16 h, u32 fmt) {
  const auto it = cache.find(copy_key(dest, w, h, fmt));
  return it != cache.end() && it->second.copy ? it->second.tex : 0;
}

bool texture_read_copy(const void* dest, u16 w, u16 h, u32 fmt, u8* rgba) {
  const auto it = cache.find(copy_key(dest, w, h, fmt));
  // Fails when the stamp is gone, because the program has since written its own data there.
  if (it == cache.end() || !it->second.copy ||
      it->second.hash != hash_bytes(static_cast<const u8*>(dest), 16))
    return false;
  glBindTexture(GL_TEXTURE_2D, it->second.tex);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Reads all of level 0, so the buffer needs 4 bytes for every texel the texture really has.
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return true;
}

void textures_invalidate() {
  // Only sets a mark; the cost of hashing falls on the textures that are used again.
  for (auto& e : cache) e.second.check = true;
}

void textures_shutdown() {
  for (auto& e : cache)
    if (e.second.tex) glDeleteTextures(1, &e.second.tex);
  cache.clear();
}

u32 textures_decoded() { return decoded; }

}  // namespace gx

u32 GXGetTexBufferSize(u16 w, u16 h, u32 format, BOOL mipmap, u8 max_lod) {
  gx::FmtInfo fi{};
  if (!gx::fmt_info(format, &fi)) return 0;
  // A temporary object lets this share the level and tile arithmetic with the uploads. For RGB565
  // at 32 x 32 with mipmaps and max_lod 2 the sum is 2048 + 512 + 128 = 2688 bytes.
  GXTexObj t{};
  t.width = w;
  t.height = h;
  t.mipmap = mipmap ? 1 : 0;
  t.max_lod = max_lod;
  return gx::image_bytes(&t, gx::levels_of(&t), fi);
}
