// nav_block_fuzz.cpp -- a navigation block from outside bytes, as the art loader leaves it in the
// region's slot: read (or refused whole), then every area asked for by point, the way from each
// area to each other, the directions through their portals and back into the closest area.
//
// Input: the block with its table of areas as offsets from the block's start (the loader turns
// them into addresses, as the art loader does); the area count in native order, the areas
// big-endian.

#include <algorithm>
#include <cstring>

#include "adventure/npc/npc.h"
#include "fuzz/fuzz_support.h"
#include "platform/console_memory.h"

namespace {

constexpr u32 kMaxBytes = 64 * 1024;
constexpr s32 kMaxAreasWalked = 32;  // the queries' pairs grow with the square of the count

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  alignas(32) static u8 block[kMaxBytes];
  fuzz_start_heaps();
  if (size > kMaxBytes) return 0;
  FuzzHeapGuard guard;
  std::memcpy(block, data, size);
  // The table of areas from offsets to addresses, as far as the bytes hold it.
  if (size >= 4) {
    u32 count = 0;
    std::memcpy(&count, block, 4);
    const u32 base = addr_to_word(block);
    for (u32 i = 0; i < count && 8 + 4 * u64(i) <= size; ++i) {
      u32 word = 0;
      std::memcpy(&word, block + 4 + 4 * i, 4);
      word += base;
      std::memcpy(block + 4 + 4 * i, &word, 4);
    }
  }
  if (nav_load_block(block, u32(size))) {
    const s32 n = std::min(nav_area_count(), kMaxAreasWalked);
    fuzz_require(n > 0, "a block read with no areas");
    const f32 points[][3] = {{0, 0, 0}, {1.5f, 0, -2.5f}, {-40, 0, 40}, {1e30f, 0, -1e30f}};
    for (const auto& p : points) {
      const s32 area = nav_what_area_is_point_in(p, -1);
      fuzz_require(area >= -1 && area < nav_area_count(), "a point in area %d", area);
      f32 out[3] = {};
      nav_get_unit_vector_to_closest_area(out, p);
      for (s32 a = 0; a < n; ++a) {
        nav_what_area_is_point_in(p, a);
        nav_get_unit_vector_to_area(a, out, p);
        for (s32 b = 0; b < n; ++b) {
          const s32 next = nav_which_area_is_next(a, b);
          fuzz_require(next >= -1 && next < nav_area_count(), "a next area %d", next);
          if (next >= 0) nav_get_unit_vector_to_nav_portal(out, p, a, next);
        }
      }
    }
  }
  nav_reset();
  return 0;
}
