// texture.cpp -- encoders of the console's tiled texture formats and colour lookup tables.

#include "tools/texture.h"

#include "platform/sdl/gx.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// Packs RGBA pictures, four bytes a texel, into tiled texture data. tex_encode takes the direct
// formats and halves the picture for each further level, while tex_encode_ci first builds a colour
// table and one index per texel. Both then go through encode_level, which walks the tiles and
// hands compressed ones to encode_cmpr_block. tile_of supplies the tile shape both to encode_level
// and to tex_level_size, which sizes the buffers, so the two must keep agreeing.
struct Tile {
  u32 tw, th, bpp;
};

// Gives tile width and height in texels and bits per texel. Tiles come to 32 bytes (8 x 8 x 4 /
// 8), except RGBA8 with 64. An unknown format leaves *t untouched.
bool tile_of(u32 fmt, Tile* t) {
  switch (fmt) {
    case GX_TF_I4:
    case GX_TF_C4:
    case GX_TF_CMPR: *t = {8, 8, 4}; return true;
    case GX_TF_I8:
    case GX_TF_IA4:
    case GX_TF_C8: *t = {8, 4, 8}; return true;
    case GX_TF_IA8:
    case GX_TF_RGB565:
    case GX_TF_RGB5A3:
    case GX_TF_C14X2: *t = {4, 4, 16}; return true;
    case GX_TF_RGBA8: *t = {4, 4, 32}; return true;
    default: return false;
  }
}

// The weights add up to 1000 and the 500 rounds to nearest, so white stays exactly 255.
inline u8 intensity(const u8* c) { return u8((c[0] * 299 + c[1] * 587 + c[2] * 114 + 500) / 1000); }
// Rescales 0..255 to the full range of the given bits, rounding: q(128, 5) is (128 * 31 + 127) /
// 255 = 16.
inline u32 q(u32 v, u32 bits) { return (v * ((1u << bits) - 1) + 127) / 255; }

u16 pack565(const u8* c) { return u16(q(c[0], 5) << 11 | q(c[1], 6) << 5 | q(c[2], 5)); }

// The top bit tells the two layouts apart: set for opaque with 5 bits a channel, clear for 3-bit
// alpha with 4 bits a channel. Alpha below 0xE0 quantises to 6 at most.
u16 pack5a3(const u8* c) {
  if (c[3] >= 0xE0) return u16(0x8000 | q(c[0], 5) << 10 | q(c[1], 5) << 5 | q(c[2], 5));
  return u16(q(c[3], 3) << 12 | q(c[0], 4) << 8 | q(c[1], 4) << 4 | q(c[2], 4));
}

u16 packia8(const u8* c) { return u16(c[3] << 8 | intensity(c)); }

u16 pack_tlut(const u8* c, u32 fmt) {
  return fmt == GX_TL_IA8 ? packia8(c) : fmt == GX_TL_RGB565 ? pack565(c) : pack5a3(c);
}

// Stores the high byte first whatever the byte order of the machine running the tool.
void put16(u8* p, u16 v) {
  p[0] = u8(v >> 8);
  p[1] = u8(v);
}

// The texel at (x, y), edge texels repeated past the picture.
const u8* texel(const u8* rgba, u32 w, u32 h, u32 x, u32 y) {
  return rgba + (size_t(std::min(y, h - 1)) * w + std::min(x, w - 1)) * 4;
}

// Repeats each channel's top bits in its low ones, so 31 widens to 255 and 0 stays 0.
void unpack565(u16 v, int* c) {
  c[0] = int(((v >> 11) & 31) << 3 | ((v >> 11) & 31) >> 2);
  c[1] = int(((v >> 5) & 63) << 2 | ((v >> 5) & 63) >> 4);
  c[2] = int((v & 31) << 3 | (v & 31) >> 2);
}

// One 4x4 block of the compressed format: two end points and 2-bit indices. Blocks with
// transparent texels use the three-colour mode whose fourth entry is transparent.
void encode_cmpr_block(const u8* rgba, u32 w, u32 h, u32 x0, u32 y0, u8* out) {
  bool transparent = false;
  int lo = 1 << 30, hi = -1;
  const u8 *cmin = nullptr, *cmax = nullptr;
  for (u32 y = 0; y < 4; y++)
    for (u32 x = 0; x < 4; x++) {
      const u8* c = texel(rgba, w, h, x0 + x, y0 + y);
      if (c[3] < 128) {
        transparent = true;
        continue;
      }
      int l = c[0] * 299 + c[1] * 587 + c[2] * 114;
      if (l < lo) {
        lo = l;
        cmin = c;
      }
      if (l > hi) {
        hi = l;
        cmax = c;
      }
    }
  // In a block with no opaque texel both pointers are still null, so both end points become 0 and
  // every texel gets index 3.
  u16 a = cmax ? pack565(cmax) : 0, b = cmin ? pack565(cmin) : 0;
  u16 c0, c1;
  // The order of the end points is itself the mode flag: c0 > c1 means four colours, anything else
  // means three plus transparent.
  if (transparent) {
    c0 = std::min(a, b);
    c1 = std::max(a, b);
  } else {
    c0 = std::max(a, b);
    c1 = std::min(a, b);
  }
  int p[4][3];
  unpack565(c0, p[0]);
  unpack565(c1, p[1]);
  // An opaque block whose end points pack to the same value also lands in three-colour mode. The
  // search below then stops at entry 2, so that no opaque texel gets the transparent entry.
  bool four = c0 > c1;
  for (int k = 0; k < 3; k++) {
    p[2][k] = four ? (2 * p[0][k] + p[1][k]) / 3 : (p[0][k] + p[1][k]) / 2;
    p[3][k] = four ? (p[0][k] + 2 * p[1][k]) / 3 : 0;
  }
  put16(out, c0);
  put16(out + 2, c1);
  for (u32 y = 0; y < 4; y++) {
    u8 row = 0;
    for (u32 x = 0; x < 4; x++) {
      const u8* c = texel(rgba, w, h, x0 + x, y0 + y);
      u32 best = 0;
      if (!four && c[3] < 128) {
        best = 3;
      } else {
        int bd = 1 << 30;
        for (u32 i = 0; i < (four ? 4u : 3u); i++) {
          int d = 0;
          for (int k = 0; k < 3; k++) d += (c[k] - p[i][k]) * (c[k] - p[i][k]);
          if (d < bd) {
            bd = d;
            best = i;
          }
        }
      }
      // The leftmost texel takes the top two bits of the row's byte.
      row = u8(row | best << (6 - 2 * x));
    }
    out[4 + y] = row;
  }
}

// Encodes one level; `index` supplies the colour indices of the indexed formats.
void encode_level(const u8* rgba, u32 w, u32 h, u32 fmt, const std::vector<u16>* index, u8* out) {
  Tile t{};
  tile_of(fmt, &t);
  // Rounds up to whole tiles: a width of 10 needs two tiles of 8.
  const u32 tiles_x = (w + t.tw - 1) / t.tw, tiles_y = (h + t.th - 1) / t.th;
  const u32 tile_bytes = t.tw * t.th * t.bpp / 8;
  // The 4-bit formats OR two texels into each byte, so the bytes must start at zero.
  std::memset(out, 0, size_t(tiles_x) * tiles_y * tile_bytes);
  for (u32 ty = 0; ty < tiles_y; ty++)
    for (u32 tx = 0; tx < tiles_x; tx++) {
      u8* o = out + (size_t(ty) * tiles_x + tx) * tile_bytes;
      if (fmt == GX_TF_CMPR) {
        // An 8x8 tile holds four 8-byte blocks, left to right and then down: b = 2 covers the
        // texels from (0, 4) and goes to byte 16.
        for (u32 b = 0; b < 4; b++)
          encode_cmpr_block(rgba, w, h, tx * 8 + (b & 1) * 4, ty * 8 + (b >> 1) * 4, o + b * 8);
        continue;
      }
      for (u32 py = 0; py < t.th; py++)
        for (u32 px = 0; px < t.tw; px++) {
          // Texels past the right or bottom edge repeat the last column or row.
          u32 x = std::min(tx * t.tw + px, w - 1), y = std::min(ty * t.th + py, h - 1);
          u32 i = py * t.tw + px;
          const u8* c = rgba + (size_t(y) * w + x) * 4;
          u32 ci = index ? (*index)[size_t(y) * w + x] : 0;
          switch (fmt) {
            case GX_TF_I4: o[i / 2] = u8(o[i / 2] | q(intensity(c), 4) << ((i & 1) ? 0 : 4)); break;
            case GX_TF_I8: o[i] = intensity(c); break;
            case GX_TF_IA4: o[i] = u8(q(c[3], 4) << 4 | q(intensity(c), 4)); break;
            case GX_TF_IA8: put16(o + i * 2, packia8(c)); break;
            case GX_TF_RGB565: put16(o + i * 2, pack565(c)); break;
            case GX_TF_RGB5A3: put16(o + i * 2, pack5a3(c)); break;
            // The tile is split in two halves: 32 bytes of alpha and red pairs, then 32 of green
            // and blue.
            case GX_TF_RGBA8:
              o[i * 2] = c[3];
              o[i * 2 + 1] = c[0];
              o[32 + i * 2] = c[1];
              o[32 + i * 2 + 1] = c[2];
              break;
            case GX_TF_C4: o[i / 2] = u8(o[i / 2] | (ci & 15) << ((i & 1) ? 0 : 4)); break;
            case GX_TF_C8: o[i] = u8(ci); break;
            // Only C14X2 gets here, since compressed tiles were dealt with above; an index has 14
            // bits.
            default: put16(o + i * 2, u16(ci & 0x3FFF)); break;
          }
        }
    }
}

bool size_ok(u32 w, u32 h, std::string* err) {
  if (w >= 1 && h >= 1 && w <= 1024 && h <= 1024) return true;
  if (err)
    *err = "texture size " + std::to_string(w) + "x" + std::to_string(h) +
           " is outside 1x1 to 1024x1024";
  return false;
}

}  // namespace

u32 tex_level_size(u32 w, u32 h, u32 fmt) {
  Tile t{};
  if (!tile_of(fmt, &t)) return 0;
  // Partial tiles count in full: 10x10 in I4 takes 2 x 2 tiles of 32 bytes, 128 in all.
  return ((w + t.tw - 1) / t.tw) * ((h + t.th - 1) / t.th) * t.tw * t.th * t.bpp / 8;
}

bool tex_encode(const u8* rgba, u32 w, u32 h, u32 fmt, u32 levels, std::vector<u8>& out,
                std::string* err) {
  Tile t{};
  if (!tile_of(fmt, &t) || fmt == GX_TF_C4 || fmt == GX_TF_C8 || fmt == GX_TF_C14X2) {
    if (err) *err = "format " + std::to_string(fmt) + " is not a direct texture format";
    return false;
  }
  if (!size_ok(w, h, err)) return false;
  // The chain may run until the longer side reaches 1: 64x16 allows 7 levels, as 1 << 6 is 64.
  // Testing against 11 first keeps the shift in range.
  if (levels < 1 || levels > 11 || (levels > 1 && (1u << (levels - 1)) > std::max(w, h))) {
    if (err)
      *err = std::to_string(levels) + " levels do not fit a " + std::to_string(w) + "x" +
             std::to_string(h) + " texture";
    return false;
  }
  out.clear();
  std::vector<u8> cur(rgba, rgba + size_t(w) * h * 4), next;
  for (u32 l = 0; l < levels; l++) {
    // Kept as an offset because the resize may move the buffer.
    size_t at = out.size();
    out.resize(at + tex_level_size(w, h, fmt));
    encode_level(cur.data(), w, h, fmt, nullptr, out.data() + at);
    if (l + 1 == levels) break;
    // The shorter side stays at 1 while the longer one goes on halving.
    u32 nw = std::max(1u, w / 2), nh = std::max(1u, h / 2);
    next.assign(size_t(nw) * nh * 4, 0);
    for (u32 y = 0; y < nh; y++)
      for (u32 x = 0; x < nw; x++)
        for (u32 k = 0; k < 4; k++) {
          // Averages a 2x2 square, rounding to nearest. On a side of length 1, texel clamps the
          // second coordinate, so the same texels count twice.
          u32 s = texel(cur.data(), w, h, 2 * x, 2 * y)[k] +
                  texel(cur.data(), w, h, 2 * x + 1, 2 * y)[k] +
                  texel(cur.data(), w, h, 2 * x, 2 * y + 1)[k] +
                  texel(cur.data(), w, h, 2 * x + 1, 2 * y + 1)[k];
          next[(size_t(y) * nw + x) * 4 + k] = u8((s + 2) / 4);
        }
    cur.swap(next);
    w = nw;
    h = nh;
  }
  return true;
}

bool tex_encode_ci(const u8* rgba, u32 w, u32 h, u32 ci_fmt, u32 tlut_fmt, std::vector<u8>& image,
                   std::vector<u8>& tlut, u32* entries, std::string* err) {
  // Zero marks a format that is not indexed.
  u32 max = ci_fmt == GX_TF_C4 ? 16 : ci_fmt == GX_TF_C8 ? 256 : ci_fmt == GX_TF_C14X2 ? 16384 : 0;
  if (!max) {
    if (err) *err = "format " + std::to_string(ci_fmt) + " is not a colour-indexed format";
    return false;
  }
  if (tlut_fmt > GX_TL_RGB5A3) {
    if (err) *err = "lookup-table format " + std::to_string(tlut_fmt) + " is unknown";
    return false;
  }
  if (!size_ok(w, h, err)) return false;
  // Table entries are the distinct packed colours in order of first appearance.
  std::map<u16, u32> slot;
  std::vector<u16> colours;
  std::vector<const u8*> first_texel;  // a texel of each table colour, for the nearest search
  std::vector<u16> packed(size_t(w) * h);
  for (size_t i = 0; i < packed.size(); i++) {
    // Colours are compared after packing, so source colours that differ only in lost precision
    // share one entry.
    packed[i] = pack_tlut(rgba + i * 4, tlut_fmt);
    if (!slot.count(packed[i]) && colours.size() < max) {
      slot[packed[i]] = u32(colours.size());
      colours.push_back(packed[i]);
      first_texel.push_back(rgba + i * 4);
    }
  }
  std::vector<u16> index(packed.size());
  for (size_t i = 0; i < packed.size(); i++) {
    auto it = slot.find(packed[i]);
    if (it != slot.end()) {
      index[i] = u16(it->second);
      continue;
    }
    // Past the table's size: the nearest colour already in it.
    const u8* c = rgba + i * 4;
    // Distance is measured between the source colours at 8 bits a channel, alpha included, and the
    // earliest entry wins a tie.
    u32 best = 0;
    int bd = 1 << 30;
    for (u32 k = 0; k < colours.size(); k++) {
      const u8* o = first_texel[k];
      int d = 0;
      for (int ch = 0; ch < 4; ch++) d += (c[ch] - o[ch]) * (c[ch] - o[ch]);
      if (d < bd) {
        bd = d;
        best = k;
      }
    }
    index[i] = u16(best);
  }
  image.assign(tex_level_size(w, h, ci_fmt), 0);
  encode_level(rgba, w, h, ci_fmt, &index, image.data());
  tlut.assign(colours.size() * 2, 0);
  for (size_t k = 0; k < colours.size(); k++) put16(tlut.data() + k * 2, colours[k]);
  *entries = u32(colours.size());
  return true;
}
