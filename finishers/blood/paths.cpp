// paths.cpp -- the fighters' blood paths: the blood-path item of the art read once into a shared
// host form (big-endian words, offsets checked against the item and kept as indexes; the art is
// never written), the fighter's block with his polygons built on his bones, and its loading.
//
// The item: word 0 the vertex count, 1 the vertex array's offset, 2 the triangle count, 3 the
// triangle array's offset, 4 zero, 5 a marker, 6 to 15 the offsets of the ten path records.
// A vertex is {bone tag, x, y, z} (16 bytes), a triangle three vertex indexes (12 bytes), a path
// record {unused word, target count, targets' offset, edges' offset, three unused floats}.

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include "fight/fighter/fighter.h"
#include "finishers/blood/blood.h"
#include "finishers/blood/blood_local.h"
#include "platform/os.h"

namespace {

constexpr u32 kHeaderWords = 16;
constexpr u32 kVertexBytes = 16, kTriangleBytes = 12, kPathBytes = 28;
// Far more than any body needs; keeps a hostile count from asking for the whole heap.
constexpr u32 kMaxCount = 65536;

u32 be32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | u32(p[3]); }

std::vector<std::unique_ptr<bld_blob>> registry;

// The array of `count` elements of `bytes` each at `offset` lies inside the item.
bool fits(u32 offset, u32 count, u32 bytes, u32 size) {
  if (offset % 4 != 0) return false;
  return u64(offset) + u64(count) * bytes <= size;
}

std::unique_ptr<bld_blob> parse(const u8* d, u32 size, const char** why) {
  auto fail = [why](const char* reason) {
    *why = reason;
    return nullptr;
  };
  if (size < kHeaderWords * 4) return fail("it is shorter than its header");
  const u32 vcount = be32(d), voff = be32(d + 4), tcount = be32(d + 8), toff = be32(d + 12);
  if (vcount > kMaxCount || tcount > kMaxCount) return fail("a count is out of range");
  if (!fits(voff, vcount, kVertexBytes, size)) return fail("the vertices lie outside it");
  if (!fits(toff, tcount, kTriangleBytes, size)) return fail("the triangles lie outside it");
  auto b = std::make_unique<bld_blob>();
  b->bytes.assign(d, d + size);
  b->vertices.resize(vcount);
  for (u32 i = 0; i < vcount; ++i) {
    const u8* v = d + voff + i * kVertexBytes;
    b->vertices[i] = {s32(be32(v)),
                      {std::bit_cast<f32>(be32(v + 4)), std::bit_cast<f32>(be32(v + 8)),
                       std::bit_cast<f32>(be32(v + 12))}};
  }
  b->triangles.resize(tcount * 3);
  for (u32 i = 0; i < tcount * 3; ++i) {
    const u32 index = be32(d + toff + i * 4);
    if (index >= vcount) return fail("a triangle names a vertex it does not have");
    b->triangles[i] = s32(index);
  }
  // Neighbours: for edge k of a triangle, the lowest other triangle holding both its vertices.
  b->neighbours.assign(tcount * 3, -1);
  for (u32 t = 0; t < tcount; ++t) {
    for (u32 k = 0; k < 3; ++k) {
      const s32 a = b->triangles[t * 3 + k], c = b->triangles[t * 3 + (k + 1) % 3];
      for (u32 o = 0; o < tcount; ++o) {
        if (o == t) continue;
        const s32* q = &b->triangles[o * 3];
        const bool has_a = q[0] == a || q[1] == a || q[2] == a;
        const bool has_c = q[0] == c || q[1] == c || q[2] == c;
        if (has_a && has_c) {
          b->neighbours[t * 3 + k] = s32(o);
          break;
        }
      }
    }
  }
  for (u32 p = 0; p < BLD_PATHS; ++p) {
    const u32 poff = be32(d + (6 + p) * 4);
    if (!fits(poff, 1, kPathBytes, size)) return fail("a path record lies outside it");
    const u8* rec = d + poff;
    const u32 count = be32(rec + 4), targets = be32(rec + 8), edges = be32(rec + 12);
    if (count > kMaxCount) return fail("a path's target count is out of range");
    if (!fits(targets, count, 4, size)) return fail("a path's targets lie outside it");
    if (edges != 0 && !fits(edges, count, 4, size)) return fail("a path's edges lie outside it");
    std::vector<s32>& tv = b->targets[p];
    tv.resize(count);
    for (u32 u = 0; u < count; ++u) {
      const u32 target = be32(d + targets + u * 4);
      if (target >= tcount) return fail("a path names a triangle it does not have");
      tv[u] = s32(target);
    }
    // Exit edges: the edge of each target shared with the next; -1 at the end or a gap.
    std::vector<s32>& ev = b->edges[p];
    ev.assign(count, -1);
    for (u32 u = 0; u + 1 < count; ++u) {
      s32 found = -1;
      for (s32 k = 0; k < 3; ++k)
        if (b->neighbours[tv[u] * 3 + k] == tv[u + 1]) {
          found = k;
          break;
        }
      if (found < 0) break;
      ev[u] = found;
    }
  }
  return b;
}

// The key (index + 1) of the registry entry with these bytes, or 0.
u32 find_key(const u8* d, u32 size) {
  for (size_t i = 0; i < registry.size(); ++i) {
    const bld_blob* b = registry[i].get();
    if (b && b->bytes.size() == size && std::memcmp(b->bytes.data(), d, size) == 0)
      return u32(i + 1);
  }
  return 0;
}

// The key of the shared form of the bytes (parsed when new), or 0 when refused.
u32 acquire_key(const void* data, u32 size, const char** why) {
  const u8* d = static_cast<const u8*>(data);
  if (const u32 key = find_key(d, size)) return key;
  std::unique_ptr<bld_blob> b = parse(d, size, why);
  if (!b) return 0;
  for (size_t i = 0; i < registry.size(); ++i)
    if (registry[i] && registry[i]->users == 0) registry[i].reset();
  for (size_t i = 0; i < registry.size(); ++i)
    if (!registry[i]) {
      registry[i] = std::move(b);
      return u32(i + 1);
    }
  registry.push_back(std::move(b));
  return u32(registry.size());
}

bld_blob* blob_of_key(u32 key) {
  return key != 0 && key <= registry.size() ? registry[key - 1].get() : nullptr;
}

void release(u32 key) {
  if (bld_blob* b = blob_of_key(key)) --b->users;
}

void vdestroy_plyr_bld_data(rvhdr* object) {
  auto* block = reinterpret_cast<plyr_bld_data*>(object);
  if (object->instance == 0) return;
  object->instance = 0;
  release(block->blob);
  rvhdr_memfree(object);
}

plyr_bld_data* new_block(s32 polys) {
  const u32 bytes = u32(sizeof(plyr_bld_data) + sizeof(bld_poly) * u32(polys));
  rvhdr* h = get_rvhdr(&vtbl_plyr_bld_data, bytes);
  if (!h) return nullptr;
  std::memset(reinterpret_cast<u8*>(h) + sizeof(rvhdr), 0, bytes - sizeof(rvhdr));
  auto* block = reinterpret_cast<plyr_bld_data*>(h);
  block->poly_count = polys;
  return block;
}

bool is_ancestor(const rvbone* maybe, const rvbone* bone) {
  for (const rvbone* b = bone ? bone->parent.get() : nullptr; b; b = b->parent.get())
    if (b == maybe) return true;
  return false;
}

RVVECTOR unit(const RVVECTOR& from, const RVVECTOR& to) {
  RVVECTOR d;
  v3_sub_v3(&d, &to, &from);
  const f32 len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (len > 0.0f) scale_v3(&d, &d, 1.0f / len);
  return d;
}

// Builds the polygons of the blob on the object's bones; false (the reason in why) when a vertex's
// bone tag names no bone of the object.
bool build_polys(rvobj* obj, const bld_blob* b, bld_poly* polys, const char** why) {
  const s32 count = s32(b->triangles.size() / 3);
  for (s32 t = 0; t < count; ++t) {
    bld_poly& poly = polys[t];
    rvbone* bones[3];
    for (s32 k = 0; k < 3; ++k) {
      poly.vert[k] = b->triangles[t * 3 + k];
      bones[k] = get_bone_with_tag(obj, b->vertices[poly.vert[k]].tag);
      if (!bones[k]) {
        *why = "a vertex's bone tag names no bone of the fighter";
        return false;
      }
    }
    rvbone* chosen;
    if (bones[0] == bones[1] || bones[0] == bones[2]) {
      chosen = bones[0];
    } else if (bones[1] == bones[2]) {
      chosen = bones[1];
    } else {
      chosen = bones[0];
      for (s32 k = 1; k < 3; ++k)
        if (is_ancestor(chosen, bones[k])) chosen = bones[k];
    }
    chosen->flags |= RVBONE_CALC_WORLD | RVBONE_TRACK_VEL;
    poly.bone = chosen->index;
    for (s32 k = 0; k < 3; ++k) {
      v3_sub_v3(&poly.v[k], &b->vertices[poly.vert[k]].pos, &chosen->bind_pos);
      poly.neighbour[k] = b->neighbours[t * 3 + k];
    }
    const RVVECTOR e[3] = {unit(poly.v[0], poly.v[1]), unit(poly.v[1], poly.v[2]),
                           unit(poly.v[2], poly.v[0])};
    v3_cross_v3(&poly.normal, &e[0], &e[1]);
    poly.dist = v3_dot_v3(&poly.normal, &poly.v[0]);
    for (s32 k = 0; k < 3; ++k) {
      v3_cross_v3(&poly.edge[k].normal, &e[k], &poly.normal);
      poly.edge[k].dist = v3_dot_v3(&poly.edge[k].normal, &poly.v[k]);
    }
  }
  return true;
}

}  // namespace

const rv_vtbl vtbl_plyr_bld_data = {not_rvproc, not_rvpdata, not_rvsobj, not_rvmaterial,
                                    vdestroy_plyr_bld_data};

const bld_blob* bld_blob_by_key(u32 key) { return blob_of_key(key); }

const bld_blob* bld_blob_parse(const void* data, u32 size, const char** why) {
  const char* reason = nullptr;
  const bld_blob* b = data ? blob_of_key(acquire_key(data, size, &reason)) : nullptr;
  if (why) *why = data ? reason : "there is no item";
  return b;
}

s32 bld_blob_live_count() {
  s32 n = 0;
  for (const auto& b : registry) n += b && b->users > 0;
  return n;
}

plyr_bld_data* plyr_bld_block(rvpdata_plyr* record) {
  if (!record) return nullptr;
  if (auto* block = static_cast<plyr_bld_data*>(record->blood_block)) return block;
  plyr_bld_data* block = new_block(0);
  record->blood_block = block;
  return block;
}

bld_poly* bld_polys(plyr_bld_data* block) {
  return block && block->poly_count > 0 && block->blob ? reinterpret_cast<bld_poly*>(block + 1)
                                                       : nullptr;
}

s32 bld_path_target(const plyr_bld_data* block, s32 path, s32 u) {
  const bld_blob* b = block ? blob_of_key(block->blob) : nullptr;
  if (!b || path < 0 || path >= BLD_PATHS || u < 0 || u >= s32(b->targets[path].size())) return -1;
  return b->targets[path][u];
}

s32 bld_path_edge(const plyr_bld_data* block, s32 path, s32 u) {
  const bld_blob* b = block ? blob_of_key(block->blob) : nullptr;
  if (!b || path < 0 || path >= BLD_PATHS || u < 0 || u >= s32(b->edges[path].size())) return -1;
  return b->edges[path][u];
}

void plyr_obj_load_bld_data(rvpdata_plyr* record, rvobj* obj, const void* data, u32 size,
                            const char* item_name) {
  plyr_bld_data* old = plyr_bld_block(record);
  if (!old) return;
  start_footprints(record, obj);
  if (!obj) return;
  if (!data) {
    OSReport(
        "duelforge: blood paths: the art has no item %s: the fighter does not bleed along "
        "paths\n",
        item_name ? item_name : "?");
    return;
  }
  const char* why = nullptr;
  const u32 key = acquire_key(data, size, &why);
  bld_blob* b = blob_of_key(key);
  if (!b) {
    OSReport("duelforge: blood paths: the item %s is refused: %s\n", item_name ? item_name : "?",
             why ? why : "unreadable");
    return;
  }
  ++b->users;  // held while the polygons are built, so no other parse frees it
  const s32 polys = s32(b->triangles.size() / 3);
  plyr_bld_data* block = new_block(polys);
  if (!block) {
    --b->users;
    return;
  }
  block->blob = key;
  if (!build_polys(obj, b, reinterpret_cast<bld_poly*>(block + 1), &why)) {
    OSReport("duelforge: blood paths: the item %s is refused: %s\n", item_name ? item_name : "?",
             why);
    rvhdr_destroy(&block->hdr);
    return;
  }
  for (s32 p = 0; p < BLD_PATHS; ++p)
    block->paths[p] = {s32(b->targets[p].size()), 0.7f, 0.004f, 0.003f};
  block->footprint_proc = old->footprint_proc;
  block->next_bleed_tick = old->next_bleed_tick;
  block->next_glop_tick = old->next_glop_tick;
  rvhdr_destroy(&old->hdr);
  record->blood_block = block;
}
