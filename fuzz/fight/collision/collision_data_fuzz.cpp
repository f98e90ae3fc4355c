// collision_data_fuzz.cpp -- a collision item from outside bytes: walked block by block as the
// obstacles and the world list walk it (every count checked against the item's length), each
// quad and triangle made into its box, cylinder or quad, and every shape then asked the overlap,
// ray and repulsion questions a fighter asks of it before it is destroyed.
//
// Input: the item's bytes as they lie in a section (big-endian, read in place).

#include <cmath>
#include <cstring>

#include "fight/collision/collision_local.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr u32 kMaxBytes = 0x10000;
alignas(4) u8 g_item[kMaxBytes];

// The questions a fighter asks; the answers must be numbers or "no hit", never a crash.
void question(collision_obj* object) {
  col_shape sphere{};
  sphere.kind = COL_SPHERE;
  sphere.sphere.radius = 0.5f;
  test_collision(&sphere, &object->shape);
  RVVECTOR centre;
  get_center_for_shape(&object->shape, &centre);
  const RVVECTOR origin{0.0f, 1.0f, 0.0f}, direction{1.0f, 0.0f, 0.0f};
  ray_intersection_with_shape(&object->shape, &origin, &direction);
  col_shape cylinder{};
  build_col_shape_vertical_cylinder(&cylinder, &origin, 0.3f, 2.5f);
  const RVVECTOR motion{0.2f, 0.0f, 0.1f};
  repel_a_from_b(&cylinder, &object->shape, &motion);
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
  std::memcpy(g_item, data, size);
  cdf_reader cdf(g_item, u32(size), "collision item fuzz");
  u32 id;
  u32 blocks = 0;
  while (cdf.next_block(&id)) {
    ++blocks;
    fuzz_require(blocks <= size / 8, "more blocks (%u) than the item has room for", blocks);
    u32 n;
    RVVECTOR v[4];
    while (cdf.next_polygon(&n, v)) {
      collision_obj* object = nullptr;
      if (n == 4) object = convert_cdf_quad_to_collision_box(v, nullptr, nullptr);
      if (n == 3) object = convert_cdf_triangle_to_collision_cylinder(v, nullptr, nullptr);
      if (!object) continue;
      question(object);
      rvhdr_destroy(as_rvhdr(object));
    }
  }
  return 0;
}
