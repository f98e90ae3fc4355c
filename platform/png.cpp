// png.cpp -- a small PNG writer (image data in stored, uncompressed deflate blocks) and a reader
// for such files.

#include "platform/png.h"

#include "platform/crc32.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Writes RGBA pictures as PNG files and reads 8-bit RGB or RGBA ones back, provided that their
// deflate data is stored uncompressed. png_write builds the whole file in memory, from rows to
// zlib stream to chunks, and opens the output only at the end. png_read reverses this: it joins
// the IDAT data, unwraps the stored blocks, undoes the row filters and widens the pixels to RGBA.
// Both report failure through fail.
void be32(std::vector<u8>& o, u32 v) {
  o.push_back(u8(v >> 24));
  o.push_back(u8(v >> 16));
  o.push_back(u8(v >> 8));
  o.push_back(u8(v));
}

u32 rd32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]; }

// The length counts the data alone, while the CRC covers the type and the data, so at marks where
// the type begins. An empty IEND has length 0 and a CRC over 4 bytes.
void chunk(std::vector<u8>& out, const char* type, const std::vector<u8>& data) {
  be32(out, u32(data.size()));
  size_t at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  be32(out, crc32(out.data() + at, data.size() + 4));
}

const u8 kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool fail(std::string* err, const char* path, const std::string& what) {
  if (err) *err = std::string(path) + ": " + what;
  return false;
}

// Picks the neighbour closest to a + b - c, with ties going to a, then b. For a = 10, b = 20, c =
// 15 the estimate is 15 and c wins.
u8 paeth(int a, int b, int c) {
  int p = a + b - c, pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p,
      pc = p > c ? p - c : c - p;
  return u8(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

}  // namespace

bool png_write(const char* path, const u8* rgba, u32 w, u32 h, std::string* err) {
  std::vector<u8> raw;
  raw.reserve((size_t(w) * 4 + 1) * h);
  for (u32 y = 0; y < h; y++) {
    raw.push_back(0);  // no filter
    raw.insert(raw.end(), rgba + size_t(y) * w * 4, rgba + size_t(y + 1) * w * 4);
  }
  std::vector<u8> z = {0x78, 0x01};
  // The at == 0 case lets an empty picture still get one block, as a deflate stream needs a final
  // one.
  for (size_t at = 0; at < raw.size() || at == 0;) {
    // A stored block has a 16-bit length. A 200x100 picture has 801 * 100 = 80100 raw bytes and so
    // takes blocks of 65535 and 14565.
    size_t n = std::min<size_t>(65535, raw.size() - at);
    bool last = at + n >= raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(u8(n));
    z.push_back(u8(n >> 8));
    z.push_back(u8(~n));
    z.push_back(u8(~n >> 8));
    z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
    at += n;
    if (last) break;
  }
  // Adler-32 of the raw bytes, without the block headers, as zlib requires.
  u32 a = 1, b = 0;
  for (u8 c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  be32(z, b << 16 | a);
  std::vector<u8> out(kSignature, kSignature + 8), ihdr;
  be32(ihdr, w);
  be32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  FILE* f = std::fopen(path, "wb");
  if (!f) return fail(err, path, "cannot be created");
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // fclose stands first so that the file is closed even after a failed write; its result also
  // reveals errors in flushing buffered data.
  ok = std::fclose(f) == 0 && ok;
  return ok || fail(err, path, "cannot be written");
}

bool png_read(const char* path, std::vector<u8>& rgba, u32* w, u32* h, std::string* err) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return fail(err, path, std::strerror(errno));
  std::vector<u8> file;
  u8 buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) file.insert(file.end(), buf, buf + n);
  std::fclose(f);
  if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8))
    return fail(err, path, "is not a PNG file");
  u32 width = 0, height = 0, channels = 0;
  std::vector<u8> z;
  for (size_t at = 8; at + 12 <= file.size();) {
    u32 len = rd32(&file[at]);
    // Compared with the bytes left rather than added to at; the loop condition keeps the
    // subtraction from wrapping.
    if (len > file.size() - at - 12) return fail(err, path, "has a chunk that runs past the end");
    const u8* type = &file[at + 4];
    const u8* data = &file[at + 8];
    if (!std::memcmp(type, "IHDR", 4)) {
      if (len != 13) return fail(err, path, "has a bad header");
      width = rd32(data);
      height = rd32(data + 4);
      if (data[8] != 8 || (data[9] != 6 && data[9] != 2) || data[12] != 0)
        return fail(err, path, "is not an 8-bit RGB or RGBA picture without interlacing");
      channels = data[9] == 6 ? 4 : 3;
    } else if (!std::memcmp(type, "IDAT", 4)) {
      // IDAT chunks are joined before decoding because a deflate block may cross from one into the
      // next.
      z.insert(z.end(), data, data + len);
    }
    at += 12 + size_t(len);
  }
  if (!channels || !width || !height || width > 16384 || height > 16384)
    return fail(err, path, "has no usable header");
  // Only stored deflate blocks are read.
  std::vector<u8> raw;
  size_t p = 2;
  if (z.size() < 2) return fail(err, path, "has no image data");
  for (bool last = false; !last;) {
    if (p + 5 > z.size()) return fail(err, path, "has image data cut short");
    u8 hdr = z[p];
    // Type 0 in bits 1 and 2 means stored. Such a block ends on a byte boundary, so the next
    // header can be read from a whole byte.
    if ((hdr >> 1 & 3) != 0)
      return fail(err, path, "holds compressed image data; only uncompressed PNG files are read");
    last = hdr & 1;
    u32 len = z[p + 1] | z[p + 2] << 8;
    p += 5;
    if (p + len > z.size()) return fail(err, path, "has image data cut short");
    raw.insert(raw.end(), z.begin() + long(p), z.begin() + long(p + len));
    p += len;
  }
  const size_t stride = size_t(width) * channels;
  if (raw.size() < (stride + 1) * height)
    return fail(err, path, "has less image data than its size needs");
  std::vector<u8> img(stride * height);
  for (u32 y = 0; y < height; y++) {
    u8 filter = raw[y * (stride + 1)];
    const u8* in = &raw[y * (stride + 1) + 1];
    u8* out = &img[y * stride];
    const u8* up = y ? &img[(y - 1) * stride] : nullptr;
    for (size_t i = 0; i < stride; i++) {
      // The left, upper and upper-left neighbours come from bytes already decoded, and count as
      // zero outside the picture. Left means the same channel of the previous pixel, hence the
      // distance of channels bytes.
      int a = i >= channels ? out[i - channels] : 0, b = up ? up[i] : 0,
          c = up && i >= channels ? up[i - channels] : 0;
      switch (filter) {
        case 0: out[i] = in[i]; break;
        case 1: out[i] = u8(in[i] + a); break;
        case 2: out[i] = u8(in[i] + b); break;
        case 3: out[i] = u8(in[i] + (a + b) / 2); break;
        case 4: out[i] = u8(in[i] + paeth(a, b, c)); break;
        default: return fail(err, path, "uses an unknown row filter");
      }
    }
  }
  rgba.resize(size_t(width) * height * 4);
  for (size_t i = 0; i < size_t(width) * height; i++) {
    std::memcpy(&rgba[i * 4], &img[i * channels], channels);
    if (channels == 3) rgba[i * 4 + 3] = 255;
  }
  *w = width;
  *h = height;
  return true;
}
