// bld_blob_fuzz.cpp -- a blood-path item from outside bytes: read into the shared host form or
// refused with a reason. A form that is given must hold together: every triangle names vertices
// it has, every neighbour is another triangle sharing that edge, every path target is a triangle
// and every exit edge leads to the next target. The bytes are never written, and reading the same
// bytes again gives the same form.
//
// Input: the item's bytes as they lie in a section (big-endian).

#include <cstring>
#include <vector>

#include "finishers/blood/blood_local.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr u32 kMaxBytes = 0x10000;

bool has_vertex(const s32* tri, s32 v) { return tri[0] == v || tri[1] == v || tri[2] == v; }

void check(const bld_blob* b) {
  const s32 vcount = s32(b->vertices.size());
  const s32 tcount = s32(b->triangles.size() / 3);
  fuzz_require(b->triangles.size() % 3 == 0 && b->neighbours.size() == b->triangles.size(),
               "triangles %zu and neighbours %zu disagree", b->triangles.size(),
               b->neighbours.size());
  for (s32 i = 0; i < tcount * 3; ++i)
    fuzz_require(b->triangles[i] >= 0 && b->triangles[i] < vcount,
                 "triangle index %d names vertex %d of %d", i, b->triangles[i], vcount);
  for (s32 t = 0; t < tcount; ++t)
    for (s32 k = 0; k < 3; ++k) {
      const s32 n = b->neighbours[t * 3 + k];
      if (n == -1) continue;
      fuzz_require(n >= 0 && n < tcount && n != t, "triangle %d edge %d: neighbour %d", t, k, n);
      const s32* q = &b->triangles[n * 3];
      fuzz_require(has_vertex(q, b->triangles[t * 3 + k]) &&
                       has_vertex(q, b->triangles[t * 3 + (k + 1) % 3]),
                   "triangle %d edge %d: neighbour %d lacks the edge", t, k, n);
    }
  for (s32 p = 0; p < BLD_PATHS; ++p) {
    const std::vector<s32>& tv = b->targets[p];
    const std::vector<s32>& ev = b->edges[p];
    fuzz_require(tv.size() == ev.size(), "path %d: %zu targets, %zu edges", p, tv.size(),
                 ev.size());
    for (size_t u = 0; u < tv.size(); ++u) {
      fuzz_require(tv[u] >= 0 && tv[u] < tcount, "path %d target %zu: %d", p, u, tv[u]);
      const s32 k = ev[u];
      if (k == -1) continue;
      fuzz_require(k >= 0 && k < 3 && u + 1 < tv.size(), "path %d target %zu: edge %d", p, u, k);
      fuzz_require(b->neighbours[tv[u] * 3 + k] == tv[u + 1],
                   "path %d target %zu: edge %d does not lead to the next target", p, u, k);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    fuzz_start_heaps();
    return true;
  }();
  (void)started;
  if (size > kMaxBytes) return 0;
  FuzzHeapGuard guard;
  const std::vector<u8> item(data, data + size);
  std::vector<u8> copy = item;
  const char* why = nullptr;
  const bld_blob* b = bld_blob_parse(copy.data(), u32(copy.size()), &why);
  fuzz_require(copy == item, "the item's bytes were written");
  if (!b) {
    fuzz_require(why != nullptr && *why != '\0', "an item refused without a reason");
    return 0;
  }
  check(b);
  fuzz_require(b->bytes == item, "the shared form keeps other bytes than the item's");
  const bld_blob* again = bld_blob_parse(copy.data(), u32(copy.size()), &why);
  fuzz_require(again == b, "the same bytes read twice give two forms");
  return 0;
}
