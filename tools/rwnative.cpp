// rwnative.cpp -- the native geometry writer: vertex arrays and display lists in the console's
// byte order, laid out as the renderer kit reads them in place.

#include "tools/rwnative.h"

#include <cmath>
#include <cstring>

namespace {
// Packs a geometry into big-endian vertex arrays and indexed triangle lists and writes them as
// chunks. The struct writer first gathers the arrays and lists in one buffer, noting where each
// starts, because the header that goes out ahead of them holds those offsets and sizes. The chunk
// writer puts the usual geometry chunks first and the native struct last. Both work out the meshes
// from the triangles' material indices, and the two results must agree in order.
void be16(std::vector<u8>& b, u16 v) {
  b.push_back(u8(v >> 8));
  b.push_back(u8(v));
}
void be32(std::vector<u8>& b, u32 v) {
  be16(b, u16(v >> 16));
  be16(b, u16(v));
}
void bef(std::vector<u8>& b, f32 f) {
  u32 v;
  std::memcpy(&v, &f, 4);
  be32(b, v);
}
// Aligns to the buffer's own start. That gives aligned data in the stream only because the struct
// writer also puts the buffer's first byte on a multiple of 32.
void pad32(std::vector<u8>& b) {
  while (b.size() % 32) b.push_back(0);
}

struct Array {
  u8 attr, type, frac, stride;
  u32 offset;
};
}  // namespace

// The fourth value of each triangle is its material index. Since unused materials are skipped, a
// position in the result is not a material number: with only materials 0 and 2 in use, entry 1
// belongs to material 2.
std::vector<std::vector<u16>> rww_native_meshes(const rww_geometry& g) {
  std::vector<std::vector<u16>> meshes;
  const size_t T = g.triangles.size() / 4;
  for (size_t m = 0; m < g.materials.size(); m++) {
    std::vector<u16> idx;
    for (size_t t = 0; t < T; t++)
      if (g.triangles[4 * t + 3] == m)
        idx.insert(idx.end(), {g.triangles[4 * t], g.triangles[4 * t + 1], g.triangles[4 * t + 2]});
    if (!idx.empty()) meshes.push_back(std::move(idx));
  }
  return meshes;
}

void rww_native_geometry_struct(rww_stream* s, const rww_geometry& g, const rww_native_options& o) {
  const u32 V = u32(g.numVertices);
  const rww_morph_target* mt = g.morphTargets.empty() ? nullptr : &g.morphTargets[0];
  std::vector<u8> data;
  std::vector<Array> arrays;
  // Positions, normals, colour, texture coordinates: the graphics layer's attribute order.
  if (mt && !mt->verts.empty()) {
    const bool fixed = o.positionFrac >= 0;
    // Three coordinates take 6 bytes as fixed point or 12 as floats. With 8 fractional bits 1.5 is
    // stored as 384, and coordinates must stay below 128 to fit 16 bits.
    arrays.push_back({9, u8(fixed ? 3 : 4), u8(fixed ? o.positionFrac : 0), u8(fixed ? 6 : 12),
                      u32(data.size())});
    for (f32 v : mt->verts) {
      if (fixed)
        be16(data, u16(s16(std::lround(v * f32(1 << o.positionFrac)))));
      else
        bef(data, v);
    }
    pad32(data);
  }
  if (mt && !mt->normals.empty()) {
    arrays.push_back({10, 4, 0, 12, u32(data.size())});
    for (f32 v : mt->normals) bef(data, v);
    pad32(data);
  }
  u16 flags = 0;
  if ((g.format & 0x08) && !g.prelit.empty()) {
    arrays.push_back({11, 5, 0, 4, u32(data.size())});
    data.insert(data.end(), g.prelit.begin(), g.prelit.end());
    // One vertex whose fourth colour byte is not 255 is enough to set flag bit 0 for the whole
    // geometry.
    for (u32 v = 0; v < V; v++)
      if (g.prelit[v * 4 + 3] != 255) flags |= 1;
    pad32(data);
  }
  for (size_t t = 0; t < g.texCoords.size(); t++) {
    arrays.push_back({u8(13 + t), 4, 0, 8, u32(data.size())});
    for (f32 v : g.texCoords[t]) bef(data, v);
    pad32(data);
  }
  const auto meshes = rww_native_meshes(g);
  std::vector<std::pair<u32, u32>> lists;
  for (const auto& m : meshes) {
    const u32 start = u32(data.size());
    // The count field has 16 bits, so long meshes are split. The step is a multiple of three,
    // which keeps triangles whole: 70002 indices become runs of 65535 and 4467.
    for (size_t first = 0; first < m.size(); first += 65535 - 65535 % 3) {
      const size_t n = std::min<size_t>(m.size() - first, 65535 - 65535 % 3);
      data.push_back(0x90);  // triangles, vertex format 0
      be16(data, u16(n));
      // A vertex repeats its index once per array, since all the arrays share one numbering.
      for (size_t i = 0; i < n; i++)
        for (size_t k = 0; k < arrays.size(); k++) be16(data, m[first + i]);
    }
    pad32(data);
    // The size includes the padding: 6 indices with 3 arrays take 3 + 36 bytes, listed as 64.
    lists.push_back({start, u32(data.size()) - start});
  }
  std::vector<u8> header;
  be16(header, 0);
  be16(header, flags);
  be16(header, u16(V));
  be16(header, u16(meshes.size()));
  be32(header, u32(arrays.size()));
  for (const Array& a : arrays) {
    be32(header, a.offset);
    header.insert(header.end(), {a.attr, a.type, a.frac, a.stride});
  }
  for (const auto& l : lists) {
    be32(header, l.first);
    be32(header, l.second);
  }
  rww_begin(s, 0x01);
  // rww_begin has already added its chunk header to the stream, so the 12 here stands for the
  // three words written next. In an empty stream with base 0 and a 44-byte header this gives 12 +
  // 12 + 44 = 68, hence 28 bytes of padding.
  const u32 afterHeader = s->base + u32(s->bytes.size()) + 12 + u32(header.size());
  const u32 pad = (32 - afterHeader % 32) % 32;
  rww_u32(s, 6);
  rww_u32(s, u32(header.size()));
  rww_u32(s, pad + u32(data.size()));
  rww_bytes(s, header.data(), header.size());
  for (u32 i = 0; i < pad; i++) rww_u8(s, 0);
  rww_bytes(s, data.data(), data.size());
  rww_end(s);
}

void rww_native_geometry_chunk(rww_stream* s, const rww_geometry& g, const rww_native_options& o) {
  rww_begin(s, 0x0F);
  rww_begin(s, 0x01);
  rww_u32(s, g.format | 0x01000000u);
  rww_u32(s, u32(g.triangles.size() / 4));
  rww_u32(s, u32(g.numVertices));
  rww_u32(s, u32(g.morphTargets.size()));
  for (const rww_morph_target& mt : g.morphTargets) {
    for (f32 v : mt.sphere) rww_f32(s, v);
    rww_u32(s, 0);  // the vertices and normals are in the native arrays
    rww_u32(s, 0);
  }
  rww_end(s);
  rww_begin(s, 0x08);
  rww_begin(s, 0x01);
  rww_u32(s, u32(g.materials.size()));
  for (size_t i = 0; i < g.materials.size(); ++i) rww_u32(s, 0xFFFFFFFFu);
  rww_end(s);
  for (const rww_material& m : g.materials) rww_material_chunk(s, m);
  rww_end(s);
  // The mesh chunk of native geometry: counts and materials only, in the display lists' order.
  rww_stream mesh;
  const size_t T = g.triangles.size() / 4;
  u32 used = 0, total = 0;
  std::vector<std::pair<u32, u32>> meshes;  // index count, material
  for (size_t m = 0; m < g.materials.size(); m++) {
    u32 n = 0;
    // Selects triangles just as rww_native_meshes does, so that entry k here describes display
    // list k.
    for (size_t t = 0; t < T; t++) n += g.triangles[4 * t + 3] == m ? 3 : 0;
    if (n) meshes.push_back({n, u32(m)}), used++, total += n;
  }
  rww_u32(&mesh, 0);
  rww_u32(&mesh, used);
  rww_u32(&mesh, total);
  for (const auto& m : meshes) {
    rww_u32(&mesh, m.first);
    rww_u32(&mesh, m.second);
  }
  std::vector<rww_plugin> plugins;
  for (const rww_plugin& p : g.plugins)
    plugins.push_back(p.id == 0x50E ? rww_plugin{0x50E, mesh.bytes} : p);
  rww_extension(s, plugins);
  rww_native_geometry_struct(s, g, o);
  rww_end(s);
}
