// rwwriter.cpp -- the renderer kit's stream writer for the disc tools and test fixtures.

#include "tools/rwwriter.h"

#include <cstring>

namespace {
// Builds a byte stream of nested chunks, with multi-byte values in big-endian order. rww_begin
// writes a 12-byte header with an unknown size and notes its position on the open stack; rww_end
// pops that position and fills the size in, so the two must pair up, innermost chunk last opened
// and first closed. Each header also carries a stamp made from the stream's version and build. The
// body functions fill a stream of their own and return its bytes, which rww_extension later wraps
// as plug-in chunks. The sample models at the end join these pieces into complete clumps.
u32 stamp(const rww_stream* s) { return ((s->version - 0x30000u) << 16) | (s->build & 0xFFFF); }
}  // namespace

void rww_u8(rww_stream* s, u8 v) { s->bytes.push_back(v); }
void rww_u16(rww_stream* s, u16 v) {
  s->bytes.push_back(u8(v >> 8));
  s->bytes.push_back(u8(v));
}
void rww_u32(rww_stream* s, u32 v) {
  for (int i = 3; i >= 0; --i) s->bytes.push_back(u8(v >> (8 * i)));
}
void rww_f32(rww_stream* s, f32 v) {
  u32 w;
  // Copies the bits rather than converting the number, so rww_u32 can put them in byte order.
  std::memcpy(&w, &v, 4);
  rww_u32(s, w);
}
void rww_bytes(rww_stream* s, const void* data, size_t n) {
  const u8* p = static_cast<const u8*>(data);
  s->bytes.insert(s->bytes.end(), p, p + n);
}
u32 rww_pad32(rww_stream* s) {
  // Negating the position modulo 32 gives the distance to the next boundary: position 100 needs 28
  // bytes, position 128 none. The count is returned so that a caller can include it in a size
  // field.
  u32 n = u32(-(s->base + s->bytes.size())) & 31u;
  s->bytes.insert(s->bytes.end(), n, 0);
  return n;
}
void rww_begin(rww_stream* s, u32 type) {
  // Keeps an offset rather than a pointer, because the byte vector may move as it grows.
  s->open.push_back(s->bytes.size());
  rww_u32(s, type);
  rww_u32(s, 0);
  rww_u32(s, stamp(s));
}
void rww_end(rww_stream* s) {
  size_t at = s->open.back();
  s->open.pop_back();
  // The size leaves out the chunk's own 12-byte header but covers any chunks nested inside, which
  // must be closed by now. A header at 40 in a stream of 72 bytes gives 20.
  u32 size = u32(s->bytes.size() - at - 12);
  for (int i = 0; i < 4; ++i) s->bytes[at + 4 + i] = u8(size >> (24 - 8 * i));
}
void rww_chunk(rww_stream* s, u32 type, const std::vector<u8>& body) {
  rww_begin(s, type);
  rww_bytes(s, body.data(), body.size());
  rww_end(s);
}
// The terminating zero is part of the body, which is then padded to a multiple of four: "grass"
// takes 6 bytes and is stored as 8.
void rww_string(rww_stream* s, const char* text) {
  size_t n = std::strlen(text) + 1;
  rww_begin(s, 0x02);
  rww_bytes(s, text, n);
  while ((s->bytes.size() - s->open.back() - 12) % 4) rww_u8(s, 0);
  rww_end(s);
}
// An empty body means that the plug-in has nothing to store, and its chunk is left out; the body
// functions rely on this. The extension chunk itself is written even when it holds nothing.
void rww_extension(rww_stream* s, const std::vector<rww_plugin>& plugins) {
  rww_begin(s, 0x03);
  for (const rww_plugin& p : plugins)
    if (!p.body.empty()) rww_chunk(s, p.id, p.body);
  rww_end(s);
}

rww_matrix rww_identity() {
  rww_matrix m = {};
  m.m[0] = m.m[5] = m.m[10] = 1.0f;
  // The flags share the matrix's storage, in the fourth slot of the first row. Their bits are
  // copied in unchanged; assigning the integer would store a converted float instead.
  u32 flags = 3 | 0x20000;
  std::memcpy(&m.m[3], &flags, 4);
  return m;
}

namespace {
void put_matrix(rww_stream* s, const rww_matrix& m) {
  for (f32 v : m.m) rww_f32(s, v);
}
}  // namespace

// Without a hierarchy the body is just three words, the last being a node count of 0. With one,
// each node adds its id, its position in the list and its flags, and nodes beyond the end of
// nodeFlags get 0.
std::vector<u8> rww_hanim_body(s32 nodeID, const rww_hierarchy* h) {
  rww_stream t;
  rww_u32(&t, 0x100);
  rww_u32(&t, u32(nodeID));
  rww_u32(&t, h ? u32(h->ids.size()) : 0);
  if (h) {
    rww_u32(&t, u32(h->flags));
    rww_u32(&t, u32(h->keyFrameSize));
    for (size_t i = 0; i < h->ids.size(); ++i) {
      rww_u32(&t, u32(h->ids[i]));
      rww_u32(&t, u32(i));
      rww_u32(&t, u32(i < h->nodeFlags.size() ? h->nodeFlags[i] : 0));
    }
  }
  return t.bytes;
}

void rww_texture_chunk(rww_stream* s, const rww_texture_ref& t) {
  rww_begin(s, 0x06);
  rww_begin(s, 0x01);
  rww_u32(s, t.filtering);
  rww_end(s);
  // Both strings use the same chunk type, so only their order tells the name from the mask.
  rww_string(s, t.name.c_str());
  rww_string(s, t.mask.c_str());
  rww_extension(s, {});
  rww_end(s);
}

namespace {
// The leading word says whether a texture chunk follows, so a null texture takes 4 bytes.
void texture_field(rww_stream* s, const rww_texture_ref* t) {
  rww_u32(s, t ? 1 : 0);
  if (t) rww_texture_chunk(s, *t);
}
// Slot kinds of each effect: 1 bump, 2 env, 3 dual, 4 UV.
const u32 slots[7][2] = {{0, 0}, {1, 0}, {2, 0}, {1, 2}, {3, 0}, {4, 0}, {4, 3}};
}  // namespace

std::vector<u8> rww_matfx_material_body(const rww_matfx& fx) {
  rww_stream t;
  // An effect outside 1 to 6 has no row in the table; the empty body makes rww_extension drop the
  // plug-in.
  if (fx.effects == 0 || fx.effects > 6) return t.bytes;
  rww_u32(&t, fx.effects);
  // Both slots are written even when unused, and kinds 0 and 4 consist of their number alone.
  // Effect 3 therefore writes 3, then kind 1 with the bump fields, then kind 2 with the
  // environment fields.
  for (u32 kind : slots[fx.effects]) {
    rww_u32(&t, kind);
    if (kind == 1) {
      rww_f32(&t, fx.bumpCoef);
      rww_f32(&t, fx.bumpWidth);
      texture_field(&t, fx.bumpedTexture);
      texture_field(&t, fx.bumpTexture);
    } else if (kind == 2) {
      rww_f32(&t, fx.envCoef);
      rww_u32(&t, u32(fx.envFrameBufferAlpha));
      texture_field(&t, fx.envTexture);
    } else if (kind == 3) {
      rww_u32(&t, u32(fx.dualSrc));
      rww_u32(&t, u32(fx.dualDst));
      texture_field(&t, fx.dualTexture);
    }
  }
  return t.bytes;
}

std::vector<u8> rww_matfx_atomic_body(bool enabled) {
  rww_stream t;
  if (enabled) rww_u32(&t, 1);
  return t.bytes;
}

void rww_material_chunk(rww_stream* s, const rww_material& m) {
  rww_begin(s, 0x07);
  rww_begin(s, 0x01);
  rww_u32(s, 0);
  rww_bytes(s, m.rgba, 4);
  rww_u32(s, 0);
  // This word must agree with the texture chunk written after the struct.
  rww_u32(s, m.texture ? 1 : 0);
  for (f32 v : m.surface) rww_f32(s, v);
  rww_end(s);
  if (m.texture) rww_texture_chunk(s, *m.texture);
  rww_extension(s, m.plugins);
  rww_end(s);
}

std::vector<u8> rww_skin_body(const rww_skin& k, s32 numVertices) {
  rww_stream t;
  rww_u32(&t, 6);
  // Packs three counts into one word: 2 bones, 2 used bones and 2 weights give 0x020202. The first
  // two must fit in 8 bits or they spill into their neighbour.
  rww_u32(&t, k.numBones | (u32(k.usedBones.size()) << 8) | (k.maxWeights << 16));
  rww_bytes(&t, k.usedBones.data(), k.usedBones.size());
  if (k.maxWeights > 1) {
    // Both arrays must hold maxWeights entries for every vertex, since that many bytes are read
    // whatever their length: 2 weights and 8 vertices need 16 bytes in each.
    rww_bytes(&t, k.indices.data(), size_t(k.maxWeights) * size_t(numVertices));
    rww_bytes(&t, k.weights.data(), size_t(k.maxWeights) * size_t(numVertices));
  }
  for (const rww_matrix& m : k.inverseBind) put_matrix(&t, m);
  return t.bytes;
}

s32 rww_texcoord_sets(u32 format) {
  // An explicit count in bits 16 to 23 wins over the older flag bits, so 0x00030004 means three
  // sets. Without a count, 0x80 is tested before 0x04 and gives two sets even when both are set.
  s32 n = s32((format >> 16) & 0xFF);
  if (n) return n;
  if (format & 0x80) return 2;
  if (format & 0x04) return 1;
  return 0;
}

std::vector<u8> rww_mesh_body(const rww_geometry& g) {
  rww_stream t;
  const size_t numTris = g.triangles.size() / 4;
  std::vector<std::vector<u32>> meshes(g.materials.size());
  for (size_t m = 0; m < g.materials.size(); ++m)
    for (size_t i = 0; i < numTris; ++i)
      if (g.triangles[4 * i + 3] == m)
        for (int k = 0; k < 3; ++k) meshes[m].push_back(g.triangles[4 * i + k]);
  u32 used = 0, total = 0;
  for (auto& m : meshes)
    if (!m.empty()) used++, total += u32(m.size());
  // With no triangles to list, the empty body keeps the mesh chunk out of the extension.
  if (used == 0) return t.bytes;
  rww_u32(&t, 0);
  rww_u32(&t, used);
  rww_u32(&t, total);
  for (size_t m = 0; m < meshes.size(); ++m) {
    if (meshes[m].empty()) continue;
    // Each mesh is its index count, its material and then the indices widened to 32 bits. One
    // material with two triangles makes 12 + 8 + 24 = 44 bytes.
    rww_u32(&t, u32(meshes[m].size()));
    rww_u32(&t, u32(m));
    for (u32 v : meshes[m]) rww_u32(&t, v);
  }
  return t.bytes;
}

void rww_geometry_chunk(rww_stream* s, const rww_geometry& g) {
  const s32 V = g.numVertices;
  const size_t T = g.triangles.size() / 4;
  rww_begin(s, 0x0F);
  rww_begin(s, 0x01);
  rww_u32(s, g.format);
  rww_u32(s, u32(T));
  rww_u32(s, u32(V));
  rww_u32(s, u32(g.morphTargets.size()));
  // The native bit in the format keeps colours, texture coordinates and triangles out of the
  // struct, though the counts above are still written.
  if (!(g.format & 0x01000000) && V > 0) {
    // Reads four bytes per vertex, so prelit must be filled whenever format bit 0x08 is set.
    if (g.format & 0x08) rww_bytes(s, g.prelit.data(), size_t(V) * 4);
    for (const auto& set : g.texCoords)
      for (f32 v : set) rww_f32(s, v);
    for (u16 w : g.triangles) rww_u16(s, w);
  }
  for (const rww_morph_target& mt : g.morphTargets) {
    for (f32 v : mt.sphere) rww_f32(s, v);
    // These two words tell a reader which of the arrays follow.
    rww_u32(s, mt.verts.empty() ? 0 : 1);
    rww_u32(s, mt.normals.empty() ? 0 : 1);
    for (f32 v : mt.verts) rww_f32(s, v);
    for (f32 v : mt.normals) rww_f32(s, v);
  }
  rww_end(s);
  rww_begin(s, 0x08);
  rww_begin(s, 0x01);
  rww_u32(s, u32(g.materials.size()));
  for (size_t i = 0; i < g.materials.size(); ++i) rww_u32(s, 0xFFFFFFFFu);
  rww_end(s);
  for (const rww_material& m : g.materials) rww_material_chunk(s, m);
  rww_end(s);
  rww_extension(s, g.plugins);
  rww_end(s);
}

// Frames and geometries are written before the atomics, which refer to them by index; reordering
// either vector changes what an atomic points at.
void rww_clump_chunk(rww_stream* s, const rww_clump& c) {
  rww_begin(s, 0x10);
  rww_begin(s, 0x01);
  rww_u32(s, u32(c.atomics.size()));
  rww_u32(s, 0);
  rww_u32(s, 0);
  rww_end(s);
  rww_begin(s, 0x0E);
  rww_begin(s, 0x01);
  rww_u32(s, u32(c.frames.size()));
  for (const rww_frame& f : c.frames) {
    for (f32 v : f.rot) rww_f32(s, v);
    for (f32 v : f.pos) rww_f32(s, v);
    rww_u32(s, u32(f.parent));
    rww_u32(s, 0);
  }
  rww_end(s);
  // Each frame gets an extension, even an empty one, because only the order links an extension to
  // its frame.
  for (const rww_frame& f : c.frames) rww_extension(s, f.plugins);
  rww_end(s);
  rww_begin(s, 0x1A);
  rww_begin(s, 0x01);
  rww_u32(s, u32(c.geometries.size()));
  rww_end(s);
  for (const rww_geometry& g : c.geometries) rww_geometry_chunk(s, g);
  rww_end(s);
  for (const rww_atomic& a : c.atomics) {
    rww_begin(s, 0x14);
    rww_begin(s, 0x01);
    rww_u32(s, u32(a.frame));
    rww_u32(s, u32(a.geometry));
    rww_u32(s, a.flags);
    rww_u32(s, 0);
    rww_end(s);
    rww_extension(s, a.plugins);
    rww_end(s);
  }
  rww_extension(s, c.plugins);
  rww_end(s);
}

void rww_native_texture_struct(rww_stream* s, const rww_native_texture& t) {
  rww_begin(s, 0x01);
  rww_u32(s, 6);
  rww_u32(s, t.filtering);
  rww_u32(s, t.lod[2]);
  rww_u32(s, t.lod[0]);
  rww_u32(s, t.lod[1]);
  rww_f32(s, t.lodBias);
  char name[32] = {}, mask[32] = {};
  // Copying at most 31 characters into a zeroed field keeps the last byte zero; longer names are
  // cut.
  std::strncpy(name, t.name.c_str(), 31);
  std::strncpy(mask, t.mask.c_str(), 31);
  rww_bytes(s, name, 32);
  rww_bytes(s, mask, 32);
  rww_u32(s, t.rasterFlags);
  rww_u16(s, t.width);
  rww_u16(s, t.height);
  rww_u8(s, t.depth);
  rww_u8(s, t.spare);
  rww_u8(s, t.levels);
  rww_u8(s, t.paletteFormat);
  rww_u32(s, t.nativeFlag);
  // The size includes the padding, whose length depends on where this field ends, so it is filled
  // in afterwards. A 128-byte image after 12 bytes of padding gives 140; the palette is not
  // counted.
  const size_t sizeAt = s->bytes.size();
  rww_u32(s, 0);
  u32 pad = rww_pad32(s);
  rww_bytes(s, t.image.data(), t.image.size());
  u32 size = pad + u32(t.image.size());
  for (int i = 0; i < 4; ++i) s->bytes[sizeAt + i] = u8(size >> (24 - 8 * i));
  rww_bytes(s, t.palette.data(), t.palette.size());
  rww_end(s);
}

void rww_texture_dictionary(rww_stream* s, const std::vector<rww_native_texture>& textures) {
  rww_begin(s, 0x16);
  rww_begin(s, 0x01);
  rww_u16(s, u16(textures.size()));
  rww_u16(s, 0);
  rww_end(s);
  for (const rww_native_texture& t : textures) {
    rww_begin(s, 0x15);
    rww_native_texture_struct(s, t);
    rww_extension(s, {});
    rww_end(s);
  }
  rww_extension(s, {});
  rww_end(s);
}

// ---- Sample models --------------------------------------------------------------------------
rww_clump rww_sample_textured_quad(const rww_texture_ref* texture) {
  rww_clump c;
  c.frames.push_back({});
  c.frames[0].plugins.push_back({0x11E, {}});  // no node id: nothing written
  rww_geometry g;
  g.format = 0x02 | 0x04 | 0x10 | 0x20;  // positions, textured, normals, lit
  g.numVertices = 4;
  g.texCoords = {{0, 0, 1, 0, 1, 1, 0, 1}};
  g.triangles = {0, 1, 2, 0, 0, 2, 3, 0};
  rww_morph_target mt;
  mt.verts = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  mt.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  mt.sphere[0] = 0.5f;
  mt.sphere[1] = 0.5f;
  // Half the diagonal of the unit square, the square root of 0.25 + 0.25, so the sphere touches
  // all four corners.
  mt.sphere[3] = 0.70710677f;
  g.morphTargets.push_back(mt);
  rww_material m;
  // Only the pointer is kept, so the texture must outlive the clump.
  m.texture = texture;
  g.materials.push_back(m);
  // rww_mesh_body reads the triangles and materials, so both must be in place first.
  g.plugins.push_back({0x50E, rww_mesh_body(g)});
  c.geometries.push_back(g);
  c.atomics.push_back({});
  return c;
}

rww_clump rww_sample_skinned_box() {
  rww_clump c;
  // Root frame, bone 0 at the origin, bone 1 one unit up (child of bone 0).
  rww_frame root, bone0, bone1;
  // Parents are positions in c.frames, where the root is 0 and bone0 is 1.
  bone0.parent = 0;
  bone1.parent = 1;
  bone1.pos[1] = 1.0f;
  rww_hierarchy h;
  h.ids = {1, 2};
  h.nodeFlags = {0, 1};
  // Only the first bone carries the node list; bone1 stores just its own id.
  bone0.plugins.push_back({0x11E, rww_hanim_body(1, &h)});
  bone1.plugins.push_back({0x11E, rww_hanim_body(2, nullptr)});
  c.frames = {root, bone0, bone1};
  rww_geometry g;
  g.format = 0x02 | 0x10 | 0x20;
  g.numVertices = 8;
  rww_morph_target mt;
  for (int i = 0; i < 8; ++i) {
    // The bits of i choose the corner: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is (0.5, 0,
    // 0.5), and the face table below uses this numbering.
    f32 x = (i & 1) ? 0.5f : -0.5f, y = (i & 2) ? 2.0f : 0.0f, z = (i & 4) ? 0.5f : -0.5f;
    mt.verts.insert(mt.verts.end(), {x, y, z});
    mt.normals.insert(mt.normals.end(), {x * 2, y > 0 ? 1.0f : -1.0f, z * 2});
  }
  mt.sphere[1] = 1.0f;
  // Distance from the centre at height 1 to a corner, the square root of 0.25 + 1 + 0.25.
  mt.sphere[3] = 1.2247449f;
  g.morphTargets.push_back(mt);
  // Faces of the box (two triangles each), material 0.
  const u16 faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                           {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  for (const auto& f : faces) {
    g.triangles.insert(g.triangles.end(), {f[0], f[1], f[2], 0, f[0], f[2], f[3], 0});
  }
  g.materials.push_back({});
  rww_skin skin;
  skin.numBones = 2;
  skin.usedBones = {0, 1};
  skin.maxWeights = 2;
  for (int i = 0; i < 8; ++i) {
    bool top = (i & 2) != 0;
    // Each vertex lists two bones, the stronger first, with weights that add up to 255: top
    // corners follow bone 1 by 191 and bone 0 by 64, bottom corners follow bone 0 alone.
    skin.indices.insert(skin.indices.end(), {u8(top ? 1 : 0), u8(top ? 0 : 1)});
    skin.weights.insert(skin.weights.end(), {u8(top ? 191 : 255), u8(top ? 64 : 0)});
  }
  rww_matrix inv0 = rww_identity(), inv1 = rww_identity();
  inv1.m[13] = -1.0f;  // bone 1 sits one unit up: its inverse moves down
  skin.inverseBind = {inv0, inv1};
  // The plug-ins must be added before the geometry goes into the clump, which stores a copy.
  g.plugins.push_back({0x50E, rww_mesh_body(g)});
  g.plugins.push_back({0x116, rww_skin_body(skin, g.numVertices)});
  c.geometries.push_back(g);
  rww_atomic a;
  a.frame = 0;
  c.atomics.push_back(a);
  return c;
}
