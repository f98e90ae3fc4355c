// modelwriter.cpp -- sample models from their text form: the atlas painted cell by cell, boxes
// skinned rigidly to their bones, floors and sky domes, written as a clump stream.

#include "tools/modelwriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <map>
#include <sstream>
#include <numbers>

#include "scene/plugins/rv_plugins.h"
#include "tools/bundle.h"
#include "tools/quoted.h"
#include "tools/texture.h"

namespace {

constexpr u32 FORMAT_POSITIONS = 0x02, FORMAT_TEXTURED = 0x04, FORMAT_PRELIT = 0x08,
              FORMAT_NORMALS = 0x10, FORMAT_LIGHT = 0x20;
constexpr u32 HANIM_PLUGIN = 0x11E, MESH_PLUGIN = 0x50E, SKIN_PLUGIN = 0x116;
constexpr u32 MATFX_PLUGIN = 0x120, ALPHA_PASS_PLUGIN = 0xE3;
constexpr u32 MATFX_DUAL = 4;
constexpr s32 BLEND_SRCALPHA = 5, BLEND_INVSRCALPHA = 6;
// model_build combines these two bits into one flag word per node.
constexpr s32 HANIM_PUSH = 2, HANIM_POP = 1;
// Node ids are numbers + 1 and carry their flags above the bone table's indices (0x2000 cloth).
constexpr s32 MAX_BONE_NUMBER = 0xFFFF;
constexpr s32 MAX_LIMB = 15;            // the node id's bits 16 to 19
constexpr u32 MAX_MATERIAL_ID = 0xFFF;  // the Rvmaterial id word's low 12 bits
constexpr u32 RVMATERIAL_CHUNK_VERSION = 5;
constexpr u32 RVMATERIAL_SECOND_FLOAT = 0x40A00000u;  // 5.0f, which every material carries
constexpr u32 RVSOBJ_CHUNK_VERSION = 3;

// v & (v - 1) clears the lowest set bit, so it leaves 0 only for a single bit: 64 & 63 is 0, but
// 96 & 95 is 64.
bool power_of_two(u32 v) { return v >= 4 && v <= 1024 && (v & (v - 1)) == 0; }

// A small deterministic grain, so that plain cells read as a material rather than a flat colour.
s32 grain(u32 x, u32 y) {
  // Unsigned products wrap by definition, so the same texel gets the same grain on every run.
  u32 h = x * 374761393u + y * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  // Four bits of the hash, 0 to 15, shift to -8 to 7. All three channels get the same amount,
  // which changes brightness rather than hue.
  return s32((h >> 24) & 15) - 8;
}
u8 clamp_byte(s32 v) { return u8(v < 0 ? 0 : v > 255 ? 255 : v); }

// The atlas: cells in a square grid, one per paint in order.
struct atlas {
  // grid counts the cells along one side. model_build makes it a power of two no larger than half
  // of either side, so the divisions below leave no remainder.
  u32 w, h, grid;
  u32 cell_w() const { return w / grid; }
  u32 cell_h() const { return h / grid; }
  // The texture coordinates of a point (s, t in 0..1) of cell i, half a texel inside its edges.
  void uv(u32 cell, f32 s, f32 t, f32* u, f32* v) const {
    // In a 64 by 64 atlas with grid 2, cell 3 starts at texel 32, so s = 0 gives 32.5 / 64 and s =
    // 1 gives 63.5 / 64. Staying on texel centres keeps bilinear filtering from mixing in a
    // neighbouring cell.
    const f32 cw = f32(cell_w()), ch = f32(cell_h());
    const f32 x0 = f32((cell % grid) * cell_w()) + 0.5f, y0 = f32((cell / grid) * cell_h()) + 0.5f;
    *u = (x0 + s * (cw - 1.0f)) / f32(w);
    *v = (y0 + t * (ch - 1.0f)) / f32(h);
  }
};

// Fills one cell with opaque texels. The buffer must already hold w * h * 4 bytes, because this
// writes by index and never grows it.
void paint_cell(const atlas& a, u32 cell, const ModelPaint& p, std::vector<u8>* rgba) {
  const u32 cw = a.cell_w(), ch = a.cell_h();
  const u32 x0 = (cell % a.grid) * cw, y0 = (cell / a.grid) * ch;
  for (u32 y = 0; y < ch; ++y)
    for (u32 x = 0; x < cw; ++x) {
      const u8* c = p.a;
      f32 mix = 0.0f;  // share of b for gradients
      if (p.pattern == "stripes") {
        // Halving y makes each stripe two texels high.
        c = ((y / 2) & 1) ? p.b : p.a;
      } else if (p.pattern == "checker") {
        // Each sum term is a column or row number from 0 to 3. In a cell 32 texels wide, x = 8
        // begins column 1, and an odd sum takes colour b.
        c = (((x * 4 / cw) + (y * 4 / ch)) & 1) ? p.b : p.a;
      } else if (p.pattern == "gradient") {
        // The top row gets 0 and the bottom row 1; dividing by ch - 1 is what lets the last row
        // reach b in full.
        mix = ch > 1 ? f32(y) / f32(ch - 1) : 0.0f;
      } else if (p.pattern == "face") {
        // Eyes a third of the way down, a mouth two thirds down.
        const f32 fx = (f32(x) + 0.5f) / f32(cw), fy = (f32(y) + 0.5f) / f32(ch);
        const bool eye = std::fabs(fy - 0.38f) < 0.07f &&
                         (std::fabs(fx - 0.32f) < 0.07f || std::fabs(fx - 0.68f) < 0.07f);
        const bool mouth = std::fabs(fy - 0.72f) < 0.04f && std::fabs(fx - 0.5f) < 0.17f;
        c = eye || mouth ? p.b : p.a;
      }
      u8* out = &(*rgba)[(size_t(y0 + y) * a.w + x0 + x) * 4];
      // Grain is seeded with atlas coordinates, so two cells of the same colour do not repeat the
      // same speckle. Gradients go without it and stay smooth.
      const s32 g = p.pattern == "gradient" ? 0 : grain(x0 + x, y0 + y);
      for (int k = 0; k < 3; ++k)
        out[k] = clamp_byte(s32(f32(c[k]) * (1.0f - mix) + f32(p.b[k]) * mix) + g);
      out[3] = 255;
    }
}

// The geometry being built: arrays of one morph target, triangles of the current material, skin
// indices.
struct mesh {
  // Vertex i owns three floats at 3 * i in verts and normals, two at 2 * i in uvs, and one byte in
  // bone_of_vertex, so these arrays must grow together.
  std::vector<f32> verts, normals, uvs;
  // Four entries per triangle: three vertex indices, then the material index.
  std::vector<u16> triangles;
  std::vector<u8> bone_of_vertex;
  u16 material = 0;  // the material index of the triangles added next

  // Appends one vertex and returns its index. The index is 16 bits wide and would wrap in a huge
  // model, but build_geometry rejects more than 65535 vertices before anything is copied out of
  // the mesh.
  u16 vertex(const f32 p[3], const f32 n[3], f32 u, f32 v, u8 node) {
    verts.insert(verts.end(), {p[0], p[1], p[2]});
    normals.insert(normals.end(), {n[0], n[1], n[2]});
    uvs.insert(uvs.end(), {u, v});
    bone_of_vertex.push_back(node);
    return u16(verts.size() / 3 - 1);
  }
  // A quad a-b-c-d (in order round its edge) whose front side faces along n: its triangles are
  // wound clockwise as seen from that side, the renderer's front faces.
  void quad(u16 a, u16 b, u16 c, u16 d, const f32 n[3]) {
    // These pointers stay valid because quad appends to triangles only, never to verts.
    const f32* p0 = &verts[size_t(a) * 3];
    const f32* p1 = &verts[size_t(b) * 3];
    const f32* p2 = &verts[size_t(c) * 3];
    const f32 e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const f32 e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    const f32 cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                          e1[0] * e2[1] - e1[1] * e2[0]};
    // A cross product along n means a-b-c runs counterclockwise seen from that side, so the order
    // is swapped. For a floor with corners (-1,0,-1), (-1,0,1), (1,0,1) the product is (0,4,0) and
    // n is (0,1,0), so a-c-b is stored. Both triangles share the diagonal a-c.
    if (cross[0] * n[0] + cross[1] * n[1] + cross[2] * n[2] < 0)
      triangles.insert(triangles.end(), {a, b, c, material, a, c, d, material});
    else
      triangles.insert(triangles.end(), {a, c, b, material, a, d, c, material});
  }
};

// The six faces of a box: the normal axis and sign, and the two axes across it (s right, t up as
// seen from outside).
struct box_face {
  int axis;
  f32 sign;
  int s_axis;
  f32 s_sign;
  int t_axis;
};
const box_face box_faces[6] = {
    {2, +1, 0, -1, 1},  // +z (front): s runs to -x
    {2, -1, 0, +1, 1},  // -z
    {0, +1, 2, +1, 1},  // +x
    {0, -1, 2, -1, 1},  // -x
    {1, +1, 0, +1, 2},  // +y (top)
    {1, -1, 0, +1, 2},  // -y
};

// Gives each face four vertices of its own, 24 per box, since a corner shared by three faces needs
// three different normals and texture positions.
void add_box(mesh* m, const f32 centre[3], const f32 size[3], const atlas& a, u32 cell,
             u32 front_cell, u8 node) {
  for (int f = 0; f < 6; ++f) {
    const box_face& bf = box_faces[f];
    f32 n[3] = {0, 0, 0};
    n[bf.axis] = bf.sign;
    // Face 0 in the table is +z, so reordering box_faces would move the front paint to another
    // side.
    const u32 c = f == 0 ? front_cell : cell;
    u16 idx[4];
    // The corners go round the edge, as quad requires; a crossed order would make its two
    // triangles overlap.
    const f32 corners[4][2] = {{-1, -1}, {+1, -1}, {+1, +1}, {-1, +1}};
    for (int k = 0; k < 4; ++k) {
      f32 p[3];
      p[bf.axis] = centre[bf.axis] + bf.sign * size[bf.axis] * 0.5f;
      p[bf.s_axis] = centre[bf.s_axis] + bf.s_sign * corners[k][0] * size[bf.s_axis] * 0.5f;
      p[bf.t_axis] = centre[bf.t_axis] + corners[k][1] * size[bf.t_axis] * 0.5f;
      f32 u, v;
      // Texture rows run downwards while t points up, so the vertical coordinate is flipped: the
      // upper left corner (-1, +1) maps to (0, 0) of the cell.
      a.uv(c, (corners[k][0] + 1) * 0.5f, 1.0f - (corners[k][1] + 1) * 0.5f, &u, &v);
      idx[k] = m->vertex(p, n, u, v, node);
    }
    m->quad(idx[0], idx[1], idx[2], idx[3], n);
  }
}

// Makes one quad at height 0, centred on the origin, with its vertices on node 0.
void add_plane(mesh* m, const ModelPart& part, const atlas& a, u32 cell) {
  const f32 hx = part.size[0] * 0.5f, hz = part.size[1] * 0.5f;
  const f32 n[3] = {0, 1, 0};
  const f32 pos[4][3] = {{-hx, 0, -hz}, {-hx, 0, hz}, {hx, 0, hz}, {hx, 0, -hz}};
  const f32 st[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  u16 idx[4];
  for (int k = 0; k < 4; ++k) {
    f32 u, v;
    // Over an atlas of one paint the coordinates span the whole texture; in a cell of a larger
    // atlas they stay half a texel inside its edges.
    if (part.tiles != 1.0f || a.grid == 1) {
      // With 8 tiles the coordinates run from 0 to 8 and rely on texture wrapping. Wrapping
      // repeats the whole atlas, which is why build_geometry refuses tiles unless the grid is 1.
      u = st[k][0] * part.tiles;
      v = st[k][1] * part.tiles;
    } else {
      a.uv(cell, st[k][0], st[k][1], &u, &v);
    }
    idx[k] = m->vertex(pos[k], n, u, v, 0);
  }
  m->quad(idx[0], idx[1], idx[2], idx[3], n);
}

// Lays out a grid of rings + 1 rows by segments + 1 columns and joins neighbours with quads. The
// default 6 rings and 16 segments give 7 * 17 = 119 vertices.
void add_dome(mesh* m, const ModelPart& part, const atlas& a, u32 cell) {
  const s32 rings = part.rings, segs = part.segments;
  const f32 r = part.size[0];
  std::vector<u16> idx;
  // Rings from the top (t = 0) down to a little below the horizon (t = 1).
  for (s32 i = 0; i <= rings; ++i) {
    const f32 t = f32(i) / f32(rings);
    // At t = 0 this is 90 degrees, straight up; at t = 1 it is 90 * (1 - 1.15) = -13.5 degrees, so
    // the rim lies below eye level at the centre.
    const f32 elevation = (std::numbers::pi_v<f32> * 0.5f) * (1.0f - t * 1.15f);
    // The last column repeats the first one's position but has the far edge's texture coordinate.
    // Sharing those vertices would squeeze the whole texture backwards into the last segment.
    for (s32 j = 0; j <= segs; ++j) {
      const f32 az = 2.0f * std::numbers::pi_v<f32> * f32(j) / f32(segs);
      const f32 p[3] = {r * std::cos(elevation) * std::sin(az), r * std::sin(elevation),
                        r * std::cos(elevation) * std::cos(az)};
      const f32 n[3] = {-p[0] / r, -p[1] / r, -p[2] / r};
      f32 u, v;
      a.uv(cell, f32(j) / f32(segs), t, &u, &v);
      idx.push_back(m->vertex(p, n, u, v, 0));
    }
  }
  for (s32 i = 0; i < rings; ++i)
    for (s32 j = 0; j < segs; ++j) {
      // A row holds segs + 1 vertices, so that is the stride from one ring to the next.
      const u16 a0 = idx[size_t(i * (segs + 1) + j)], a1 = idx[size_t(i * (segs + 1) + j + 1)];
      const u16 b0 = idx[size_t((i + 1) * (segs + 1) + j)];
      const u16 b1 = idx[size_t((i + 1) * (segs + 1) + j + 1)];
      // Seen from inside: the front side faces the dome's centre.
      const f32* p = &m->verts[size_t(a0) * 3];
      const f32 inward[3] = {-p[0], -p[1], -p[2]};
      // The top ring collapses to a point, so a0 and a1 coincide there. Going a0, b0, b1 first
      // gives quad a triangle with area to take its direction from, even in that ring.
      m->quad(a0, b0, b1, a1, inward);
    }
}

std::vector<u8> be_words(std::initializer_list<u32> words) {
  rww_stream s;
  for (u32 w : words) rww_u32(&s, w);
  return s.bytes;
}

// Copies the bits unchanged, so 1.0f becomes 0x3F800000; a cast would convert the value to the
// integer 1.
u32 float_bits(f32 f) {
  u32 v;
  std::memcpy(&v, &f, 4);
  return v;
}

// The material's plug-in chunks in the renderer's attach order: its alpha map (the alpha-pass
// chunk: the map, no map of a dual pass), its second texture (material effects), its id,
// specular value and scroll speeds (Rvmaterial).
std::vector<rww_plugin> material_plugins(u32 id, const ModelMaterial* look) {
  // look is null for a material the description says nothing about, so each use below tests it
  // first.
  std::vector<rww_plugin> plugins;
  if (look && !look->alpha_map.empty()) {
    rww_stream s;
    rww_u32(&s, 1);
    rww_texture_chunk(&s, {look->alpha_map, "", 0x1102});
    rww_u32(&s, 0);
    plugins.push_back({ALPHA_PASS_PLUGIN, s.bytes});
  }
  if (look && !look->dual.empty()) {
    const rww_texture_ref dual = {look->dual, "", 0x1102};
    rww_matfx fx;
    fx.effects = MATFX_DUAL;
    fx.dualSrc = BLEND_SRCALPHA;
    fx.dualDst = BLEND_INVSRCALPHA;
    // fx holds a pointer to the local dual, so the body has to be produced inside this block,
    // while dual still exists.
    fx.dualTexture = &dual;
    plugins.push_back({MATFX_PLUGIN, rww_matfx_material_body(fx)});
  }
  const f32 specular = look ? look->specular : 0.0f;
  const bool scrolls = look && look->scrolls;
  // The plain material gets this chunk only when it has a highlight or scrolls. Any other id must
  // be written even without them, as the chunk is where the id is stored.
  if (id == 0 && specular <= 0.0f && !scrolls) return plugins;
  rww_stream s;
  // The two scroll flags and the four speeds written further down depend on the same condition;
  // keep them in step, or the flags would misstate what follows the fixed words.
  rww_u32(&s, RVMATERIAL_CHUNK_VERSION | (scrolls ? RVMATERIAL_HAS_FLOATS : 0));
  rww_u32(&s, id | (scrolls ? RVMATERIAL_UV_SCROLL : 0));
  for (u32 w : {float_bits(specular), 0xFFFFFFFFu, RVMATERIAL_SECOND_FLOAT, 0u}) rww_u32(&s, w);
  if (scrolls)
    for (f32 speed : look->scroll) rww_u32(&s, float_bits(speed));
  rww_u32(&s, 0);
  plugins.push_back({rwID_RVMATERIALPLUGIN, s.bytes});
  return plugins;
}

// The skeleton a model's geometry is skinned to.
struct model_skeleton {
  // Holds references to model_build's own maps and lists, so it must not outlive that call. Three
  // numberings meet here: a bone's number in the text, its index in desc.bones, and its node, the
  // position in node_order. node_of_bone is the inverse of node_order.
  const ModelDesc& desc;
  const std::map<s32, size_t>& bone_index;  // bone number -> index in desc.bones
  const std::vector<s32>& node_order;       // bone indices, depth first
  const std::map<size_t, s32>& node_of_bone;
};

// The geometry of atomic `atomic`: its parts' triangles, material 0 the plain one and each
// material id its boxes name its own, in order of use; `dual` set when a material has a second
// texture.
bool build_geometry(const model_skeleton& skeleton, size_t atomic, const atlas& a,
                    const std::map<std::string, u32>& cells, rww_geometry* out, bool* dual,
                    std::string* error) {
  const ModelDesc& d = skeleton.desc;
  // Starting with id 0 keeps the plain material at index 0 even if no part uses it.
  std::vector<u32> material_ids = {0};
  mesh m;
  for (const ModelPart& part : d.parts) {
    if (part.atomic != atomic) continue;
    // For a new id the search ends at end(), whose distance from begin() is just the index the id
    // is about to get: with ids 0 and 7 listed, 9 gets 2 while 7 gets 1. The test must precede
    // push_back, which can invalidate the iterator.
    auto used = std::find(material_ids.begin(), material_ids.end(), part.material);
    m.material = u16(used - material_ids.begin());
    if (used == material_ids.end()) material_ids.push_back(part.material);
    auto paint = cells.find(part.paint);
    auto front = cells.find(part.front.empty() ? part.paint : part.front);
    if (paint == cells.end() || front == cells.end()) {
      *error = "a " + part.kind + " uses an unknown paint";
      return false;
    }
    if (part.kind == "box") {
      auto b = skeleton.bone_index.find(part.bone);
      // Without a skeleton the only bone accepted is -1, and b is then never dereferenced.
      if (d.bones.empty() ? part.bone != -1 : b == skeleton.bone_index.end()) {
        *error = "a box is on bone " + std::to_string(part.bone) + ", which the model lacks";
        return false;
      }
      f32 centre[3];
      const f32* joint = d.bones.empty() ? nullptr : d.bones[b->second].joint;
      // Box centres are relative to the joint, but vertices are stored in model space: a joint at
      // height 1.5 and a centre of 0.2 give 1.7.
      for (int k = 0; k < 3; ++k) centre[k] = part.center[k] + (joint ? joint[k] : 0.0f);
      const u8 node = d.bones.empty() ? 0 : u8(skeleton.node_of_bone.at(b->second));
      add_box(&m, centre, part.size, a, paint->second, front->second, node);
    } else if (part.kind == "plane") {
      if (part.tiles != 1.0f && a.grid != 1) {
        *error = "a tiled plane needs a texture of one paint";
        return false;
      }
      add_plane(&m, part, a, paint->second);
    } else {
      add_dome(&m, part, a, paint->second);
    }
  }
  // This also catches an atomic that no part belongs to, since its mesh is empty.
  if (m.verts.empty() || m.verts.size() / 3 > 65535) {
    *error = "a model has 1 to 65535 vertices";
    return false;
  }

  rww_geometry& g = *out;
  const s32 nv = s32(m.verts.size() / 3);
  g.numVertices = nv;
  // A lit model carries normals, an unlit one carries vertex colours; the arrays filled below must
  // agree with these bits.
  g.format =
      FORMAT_POSITIONS | FORMAT_TEXTURED | (d.lit ? FORMAT_NORMALS | FORMAT_LIGHT : FORMAT_PRELIT);
  if (!d.lit) g.prelit.assign(size_t(nv) * 4, 255);
  g.texCoords = {m.uvs};
  g.triangles = m.triangles;
  rww_morph_target mt;
  // The bounds start inside out, so the first vertex sets both ends.
  f32 lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (s32 i = 0; i < nv; ++i)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], m.verts[size_t(i) * 3 + k]);
      hi[k] = std::max(hi[k], m.verts[size_t(i) * 3 + k]);
    }
  // The sphere sits at the middle of the bounding box and reaches the farthest vertex. A 10 by 10
  // floor gives a centre of 0 and a radius of sqrt(50), about 7.07. It encloses everything but
  // need not be the smallest such sphere.
  f32 radius = 0;
  for (int k = 0; k < 3; ++k) mt.sphere[k] = (lo[k] + hi[k]) * 0.5f;
  for (s32 i = 0; i < nv; ++i) {
    f32 d2 = 0;
    for (int k = 0; k < 3; ++k) {
      const f32 dk = m.verts[size_t(i) * 3 + k] - mt.sphere[k];
      d2 += dk * dk;
    }
    radius = std::max(radius, std::sqrt(d2));
  }
  mt.sphere[3] = radius;
  mt.verts = m.verts;
  if (d.lit) mt.normals = m.normals;
  g.morphTargets.push_back(mt);

  // Every material of every clump points to this one object. A clump must therefore be written
  // before a model with another name is built, or its texture name changes with it.
  static rww_texture_ref texture_ref;  // the material keeps a pointer to it until written
  texture_ref = {d.name, "", 0x1102};
  for (u32 id : material_ids) {
    const ModelMaterial* look = nullptr;
    for (const ModelMaterial& l : d.materials)
      if (l.id == id) look = &l;
    rww_material mat;
    mat.texture = &texture_ref;
    mat.plugins = material_plugins(id, look);
    *dual |= look && !look->dual.empty();
    g.materials.push_back(mat);
  }
  // The mesh body is derived from g, so the triangles and materials must be in place first.
  g.plugins.push_back({MESH_PLUGIN, rww_mesh_body(g)});
  if (!d.bones.empty()) {
    rww_skin skin;
    skin.numBones = u32(skeleton.node_order.size());
    for (size_t n = 0; n < skeleton.node_order.size(); ++n) skin.usedBones.push_back(u8(n));
    skin.maxWeights = 2;
    for (u8 node : m.bone_of_vertex) {
      // The vertex's own node takes the full weight of 255 and the second entry takes none, so
      // boxes move rigidly and do not bend at joints.
      skin.indices.insert(skin.indices.end(), {node, 0});
      skin.weights.insert(skin.weights.end(), {255, 0});
    }
    for (size_t n = 0; n < skeleton.node_order.size(); ++n) {
      // Bones have no rotation in the bind pose, so the inverse is just the negated joint. With a
      // joint at height 1.5, a vertex at 1.7 lands at 0.2 in the bone's space. The matrices follow
      // node order because the vertex indices are nodes.
      rww_matrix inv = rww_identity();
      const f32* joint = d.bones[size_t(skeleton.node_order[n])].joint;
      inv.m[12] = -joint[0];
      inv.m[13] = -joint[1];
      inv.m[14] = -joint[2];
      skin.inverseBind.push_back(inv);
    }
    g.plugins.push_back({SKIN_PLUGIN, rww_skin_body(skin, nv)});
  }
  return true;
}

}  // namespace

// Works in stages that rely on each other: the atlas and its cell numbers, the bone maps, the
// frames, then one geometry per atomic. On false, the clump and the pixels may be partly filled
// and should not be used.
bool model_build(const ModelDesc& d, rww_clump* clump, std::vector<u8>* rgba, std::string* error) {
  *clump = {};
  if (!power_of_two(d.texture_width) || !power_of_two(d.texture_height)) {
    *error = "the texture's sides are powers of two from 4 to 1024";
    return false;
  }
  if (d.paints.empty()) {
    *error = "a model needs a paint";
    return false;
  }
  std::map<std::string, u32> cells;
  // The map's size before insertion is the paint's cell number, so cells follow the order of the
  // paints. emplace refuses a name it already holds.
  for (const ModelPaint& p : d.paints)
    if (!cells.emplace(p.name, u32(cells.size())).second) {
      *error = "paint " + tool_quoted(p.name) + " is given twice";
      return false;
    }
  // The grid doubles until every paint has a cell: five paints go through 1 and 2 to 4, which
  // leaves 11 of the 16 cells unused.
  atlas a = {d.texture_width, d.texture_height, 1};
  while (a.grid * a.grid < d.paints.size()) a.grid *= 2;
  // A cell one texel wide would leave atlas::uv a span of cw - 1 = 0, putting every point of a
  // face on one texel column.
  if (a.cell_w() < 2 || a.cell_h() < 2) {
    *error = "too many paints for the texture";
    return false;
  }
  // Cells without a paint keep these zeros.
  rgba->assign(size_t(a.w) * a.h * 4, 0);
  for (const ModelPaint& p : d.paints) paint_cell(a, cells[p.name], p, rgba);

  // The skeleton: frames in the order of the bones (parents first), nodes depth first.
  std::map<s32, size_t> bone_index;
  for (size_t i = 0; i < d.bones.size(); ++i) {
    const ModelBone& b = d.bones[i];
    if (!bone_index.emplace(b.number, i).second) {
      *error = "bone " + std::to_string(b.number) + " is given twice";
      return false;
    }
    if (b.parent >= 0 && !bone_index.count(b.parent)) {
      *error = "bone " + std::to_string(b.number) + ": its parent must come before it";
      return false;
    }
  }
  std::vector<s32> node_order;  // bone indices, depth first
  std::vector<s32> node_flags;
  std::map<size_t, s32> node_of_bone;
  std::vector<std::vector<size_t>> children(d.bones.size());
  std::vector<size_t> roots;
  // Any negative parent makes a root. Bones are taken in input order, so siblings keep the order
  // in which they were given.
  for (size_t i = 0; i < d.bones.size(); ++i)
    (d.bones[i].parent >= 0 ? children[bone_index[d.bones[i].parent]] : roots).push_back(i);
  if (roots.size() > 1) {
    *error = "a skeleton has one root bone";
    return false;
  }
  struct walker {
    const std::vector<std::vector<size_t>>& children;
    std::vector<s32>& order;
    std::vector<s32>& flags;
    // Records a bone, then its children. PUSH marks a node with a later sibling, so the parent's
    // matrix is kept for it; POP marks a leaf, where the walk returns to a kept one. A root with
    // leaf children A and B gets flags 0, 3 and 1.
    void visit(size_t bone, bool has_next_sibling) {
      order.push_back(s32(bone));
      flags.push_back((has_next_sibling ? HANIM_PUSH : 0) |
                      (children[bone].empty() ? HANIM_POP : 0));
      for (size_t c = 0; c < children[bone].size(); ++c)
        visit(children[bone][c], c + 1 < children[bone].size());
    }
  } walk{children, node_order, node_flags};
  if (!roots.empty()) walk.visit(roots[0], false);
  for (size_t n = 0; n < node_order.size(); ++n) node_of_bone[size_t(node_order[n])] = s32(n);

  // This takes index 0, so bone i lands on frame i + 1, which is the offset used for parents
  // below.
  clump->frames.push_back({});  // the clump's frame
  for (size_t i = 0; i < d.bones.size(); ++i) {
    const ModelBone& b = d.bones[i];
    rww_frame f;
    const f32* parent_joint = b.parent >= 0 ? d.bones[bone_index[b.parent]].joint : nullptr;
    // Joints are given in model space but a frame is placed relative to its parent: a joint at 1.5
    // under one at 1.0 gets 0.5.
    for (int k = 0; k < 3; ++k) f.pos[k] = b.joint[k] - (parent_joint ? parent_joint[k] : 0.0f);
    f.parent = b.parent >= 0 ? s32(bone_index[b.parent]) + 1 : 0;
    if (b.parent < 0) {
      rww_hierarchy h;
      // Only the root carries the table of all nodes; the other bones carry just their id. The
      // table uses the same depth-first order as the skin's matrices and vertex indices.
      for (size_t n = 0; n < node_order.size(); ++n) {
        const ModelBone& node = d.bones[size_t(node_order[n])];
        h.ids.push_back(model_node_id(node.number, node.limb));
        h.nodeFlags.push_back(node_flags[n]);
      }
      f.plugins.push_back({HANIM_PLUGIN, rww_hanim_body(model_node_id(b.number, b.limb), &h)});
    } else {
      f.plugins.push_back({HANIM_PLUGIN, rww_hanim_body(model_node_id(b.number, b.limb), nullptr)});
    }
    clump->frames.push_back(f);
  }

  for (const ModelMaterial& look : d.materials) {
    // Id 0 needs no part because build_geometry always makes the plain material. Any other unused
    // id would be dropped without a word, so it is reported instead.
    const bool named = look.id == 0 || std::any_of(d.parts.begin(), d.parts.end(),
                                                   [&](auto& p) { return p.material == look.id; });
    if (!named) {
      *error = "material " + std::to_string(look.id) + " is the material of no box";
      return false;
    }
  }
  if (d.atomics.size() > 1 && !d.bones.empty()) {
    *error = "a model with a skeleton has one atomic";
    return false;
  }
  const model_skeleton skeleton = {d, bone_index, node_order, node_of_bone};
  for (size_t i = 0; i < d.atomics.size(); ++i) {
    const ModelAtomic& at = d.atomics[i];
    rww_atomic atomic;
    atomic.frame = 0;
    // Each pass adds exactly one geometry, so the atomic's index is its geometry's index too.
    atomic.geometry = s32(i);
    // A lone atomic stays on frame 0, and its `at` position is not applied.
    if (d.atomics.size() > 1) {  // a frame of its own under the clump's
      rww_frame f;
      std::copy(at.at, at.at + 3, f.pos);
      f.parent = 0;
      atomic.frame = s32(clump->frames.size());
      clump->frames.push_back(f);
    }
    rww_geometry g;
    bool dual = false;
    if (!build_geometry(skeleton, i, a, cells, &g, &dual, error)) {
      if (d.atomics.size() > 1) *error = "atomic " + std::to_string(at.id) + ": " + *error;
      return false;
    }
    clump->geometries.push_back(std::move(g));
    // A second texture is drawn by the material-effects pipeline, which the atomic then takes.
    if (dual) atomic.plugins.push_back({MATFX_PLUGIN, rww_matfx_atomic_body(true)});
    atomic.plugins.push_back(
        {rwID_RVSOBJPLUGIN, be_words({RVSOBJ_CHUNK_VERSION, at.id, 0, at.pipeline})});
    clump->atomics.push_back(atomic);
  }
  return true;
}

// Reads line by line and keeps going after a fault, so one run reports them all. Faulty entries
// may still be added to the description, which is therefore usable only when this returns true.
bool model_parse(const std::string& text, const std::string& filename, ModelDesc* d,
                 std::string* errors) {
  *d = {};
  errors->clear();
  std::istringstream in(text);
  std::string line;
  int number = 0;
  bool atomic_named = false;  // the first atomic line names the model's first atomic
  auto fault = [&](const std::string& what) {
    *errors += filename + ":" + std::to_string(number) + ": " + what + "\n";
  };
  while (std::getline(in, line)) {
    ++number;
    // There is no quoting, so a # starts a comment even in the middle of a word.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream w(line);
    std::string word;
    if (!(w >> word)) continue;
    auto floats = [&](f32* v, int n) {
      for (int i = 0; i < n; ++i)
        if (!(w >> v[i])) return false;
      return true;
    };
    auto colour = [&](u8* c) {
      for (int i = 0; i < 3; ++i) {
        int v;
        if (!(w >> v) || v < 0 || v > 255) return false;
        c[i] = u8(v);
      }
      return true;
    };
    bool ok = true;
    if (word == "model") {
      ok = bool(w >> d->name);
    } else if (word == "texture") {
      ok = bool(w >> d->texture_width >> d->texture_height);
    } else if (word == "atomic") {
      // The description starts with one atomic, which the first such line fills in; later lines
      // add more. Parts and pipelines apply to the latest atomic, or to that initial one if none
      // has been named yet.
      if (atomic_named) d->atomics.emplace_back();
      atomic_named = true;
      ModelAtomic& atomic = d->atomics.back();
      ok = bool(w >> atomic.id);
      std::string key;
      if (ok && w >> key) ok = key == "at" && floats(atomic.at, 3);
    } else if (word == "pipeline") {
      // Base 0 lets the prefix decide: 0x10 reads as 16 and 010 as 8.
      ok = bool(w >> std::setbase(0) >> d->atomics.back().pipeline);
    } else if (word == "unlit") {
      d->lit = false;
    } else if (word == "material") {
      u32 id = 0;
      ok = bool(w >> id) && id <= MAX_MATERIAL_ID;
      // Lines with the same id add to one entry, so a material can be described over several
      // lines.
      auto look = std::find_if(d->materials.begin(), d->materials.end(),
                               [&](const ModelMaterial& m) { return m.id == id; });
      if (ok && look == d->materials.end()) {
        d->materials.emplace_back();
        d->materials.back().id = id;
        look = d->materials.end() - 1;
      }
      bool any = false;
      // any becomes true only after a key has been read, so a material line with nothing but an id
      // is a fault.
      for (std::string key; ok && w >> key; any = true) {
        if (key == "specular")
          ok = bool(w >> look->specular) && look->specular >= 0.0f;
        else if (key == "alphamap")
          ok = bool(w >> look->alpha_map);
        else if (key == "scroll")
          ok = look->scrolls = floats(look->scroll, 4);
        else
          ok = key == "dual" && bool(w >> look->dual);
      }
      ok = ok && any;
    } else if (word == "paint") {
      ModelPaint p;
      ok = bool(w >> p.name >> p.pattern) && colour(p.a);
      // The second colour is read before the pattern's name is checked, so an unknown pattern
      // without one is reported as a badly written line.
      if (ok && p.pattern != "plain") ok = colour(p.b);
      if (ok && p.pattern != "plain" && p.pattern != "stripes" && p.pattern != "checker" &&
          p.pattern != "gradient" && p.pattern != "face") {
        fault("unknown pattern " + tool_quoted(p.pattern));
        continue;
      }
      d->paints.push_back(p);
    } else if (word == "bone") {
      ModelBone b;
      // The comparison is strict because the node id stores the number plus one: 65534 becomes
      // 65535, the largest value that stays clear of the limb bits.
      ok = bool(w >> b.number >> b.parent) && floats(b.joint, 3) && b.number >= 0 &&
           b.number < MAX_BONE_NUMBER;
      std::string key;
      if (ok && w >> key)
        ok = key == "limb" && bool(w >> b.limb) && b.limb >= 0 && b.limb <= MAX_LIMB;
      d->bones.push_back(b);
    } else if (word == "box") {
      ModelPart p;
      p.kind = word;
      p.atomic = d->atomics.size() - 1;
      ok = bool(w >> p.bone) && floats(p.center, 3) && floats(p.size, 3) && bool(w >> p.paint);
      // The keys may come in either order but only once each: a non-empty front or a non-zero
      // material shows a repeat. That is also why material 0 cannot be written out.
      for (std::string key; ok && w >> key;) {
        if (key == "front")
          ok = p.front.empty() && bool(w >> p.front);
        else
          ok = key == "material" && p.material == 0 && bool(w >> p.material) && p.material != 0 &&
               p.material <= MAX_MATERIAL_ID;
      }
      d->parts.push_back(p);
    } else if (word == "plane") {
      ModelPart p;
      p.kind = word;
      p.atomic = d->atomics.size() - 1;
      std::string key;
      ok = floats(p.size, 2) && bool(w >> key) && key == "tiles" && floats(&p.tiles, 1) &&
           bool(w >> p.paint);
      d->parts.push_back(p);
    } else if (word == "dome") {
      ModelPart p;
      p.kind = word;
      p.atomic = d->atomics.size() - 1;
      std::string k1, k2;
      // All the values are read before the two keywords are compared. The limits cap a dome at 65
      // * 129 = 8385 vertices, and three segments are the fewest that enclose a space.
      ok = floats(p.size, 1) && bool(w >> k1 >> p.rings >> k2 >> p.segments) && k1 == "rings" &&
           k2 == "segments" && p.rings > 0 && p.rings <= 64 && p.segments > 2 &&
           p.segments <= 128 && bool(w >> p.paint);
      d->parts.push_back(p);
    } else {
      fault("unknown line " + tool_quoted(word));
      continue;
    }
    if (!ok) fault(tool_quoted(word) + " is not written as docs/models.md describes");
  }
  // A missing name is reported only when there are no other faults, since a badly written model
  // line has already been reported.
  if (d->name.empty() && errors->empty()) *errors = filename + ": no \"model\" line\n";
  return errors->empty();
}

bool model_build_file(const std::string& in_path, const std::string& stream_path,
                      const std::string& png_path) {
  std::vector<u8> bytes;
  std::string error;
  if (!bundle_read_file(in_path, bytes, error)) {
    std::fprintf(stderr, "modeltool: %s\n", tool_printable(error).c_str());
    return false;
  }
  const std::string text(bytes.begin(), bytes.end());
  ModelDesc d;
  rww_clump clump;
  std::vector<u8> rgba;
  std::string errors;
  if (!model_parse(text, tool_printable(in_path), &d, &errors)) {
    // No newline is added here because every parse message already ends with one.
    std::fprintf(stderr, "modeltool: %s", errors.c_str());
    return false;
  }
  if (!model_build(d, &clump, &rgba, &errors)) {
    std::fprintf(stderr, "modeltool: %s: %s\n", tool_printable(in_path).c_str(), errors.c_str());
    return false;
  }
  rww_stream s;
  rww_clump_chunk(&s, clump);
  // Output starts only after parsing and building succeed. The stream goes first, so if the PNG
  // fails, the new stream file is already on disk.
  if (!bundle_write_file(stream_path, s.bytes.data(), s.bytes.size(), error) ||
      !png_write(png_path.c_str(), rgba.data(), d.texture_width, d.texture_height, &error)) {
    std::fprintf(stderr, "modeltool: %s\n", error.c_str());
    return false;
  }
  return true;
}
