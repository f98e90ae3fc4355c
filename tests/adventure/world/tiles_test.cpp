// tiles_test.cpp -- the tile grid without art: positions to tiles, the neighbourhood, streaming
// as the hero crosses an edge, collisions and clipping by the camera's distance, the grid's
// refusals; world objects on single and instanced templates, hidden and shown.
#include <gtest/gtest.h>

#include <vector>

#include "adventure/tarvel/tarvel.h"
#include "adventure/world/world.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/mem/hvmem.h"

namespace {

constexpr u32 ALL_25 = (1u << 25) - 1;

class TarvelTiles : public testing::Test {
 protected:
  void SetUp() override {
    record_ = {};
    record_.game_mode_top = -1;
    record_.current_tile = -1;
    tarvel_pdata = &record_;
    tarvel_world_reset();
    tarvel_world_allow_tiles_without_art(true);
  }
  void TearDown() override {
    tarvel_world_reset();
    tarvel_world_allow_tiles_without_art(false);
    tarvel_pdata = nullptr;
  }
  // A grid whose every tile shows its whole 5 x 5 neighbourhood.
  void grid(s32 columns, s32 rows, u32 set = ALL_25) {
    set_tile_grid_size(columns, rows);
    for (s32 n = 0; n < columns * rows; ++n) set_tile_visibility(n, set);
  }
  std::vector<s32> shown() {
    std::vector<s32> out;
    for (s32 n = 0; n < record_.tile_columns * record_.tile_rows; ++n)
      if (get_nth_tile_struct(n)->shown) out.push_back(n);
    return out;
  }
  tarvel_pdata_t record_;
};

TEST_F(TarvelTiles, PositionsMapToTilesByTruncation) {
  grid(5, 5);  // half width and depth 150
  struct {
    f32 x, z;
    s32 tile;
  } cases[] = {
      {1000.0f, 0.0f, 25},    // the interior tile
      {999.9f, 0.0f, -1},     // back on the grid's side, far outside it
      {-150.0f, -150.0f, 0},  // the low corner
      {0.0f, -209.0f, 2},     // up to a tile below the low edge truncates to row 0
      {0.0f, -211.0f, -1},    // more than a tile below
      {149.9f, 149.9f, 24},   // the high corner
      {150.0f, 0.0f, -1},     // the high edge belongs to no tile
      {-30.0f, 30.0f, 5 * 3 + 2},
  };
  for (const auto& c : cases) {
    const f32 p[3] = {c.x, 0.0f, c.z};
    EXPECT_EQ(get_tile_from_position(p), c.tile) << c.x << ", " << c.z;
  }
  EXPECT_EQ(get_nth_tile_struct(26), nullptr);
  EXPECT_NE(get_nth_tile_struct(25), nullptr);  // the interior tile is a record of its own
  EXPECT_EQ(get_visible_tile_set(-1), 0u);
  EXPECT_EQ(get_visible_tile_set(7), ALL_25);
  // The tile's centre.
  const tarvel_tile* t = get_nth_tile_struct(7);
  EXPECT_FLOAT_EQ(t->centre[0], 0.0f);
  EXPECT_FLOAT_EQ(t->centre[2], -60.0f);
}

TEST_F(TarvelTiles, RefusesBadGridsAndTileNumbers) {
  grid(3, 2);
  for (auto [c, r] : {std::pair{0, 4}, {4, -1}, {TILE_GRID_MAX + 1, 2}, {2, 1000000}}) {
    set_tile_grid_size(c, r);
    EXPECT_EQ(record_.tile_columns, 3);
    EXPECT_EQ(record_.tile_rows, 2);
  }
  set_tile_visibility(6, ALL_25);  // the interior's number: no tile of the grid
  set_tile_visibility(-1, ALL_25);
  set_tile_visibility(1 << 30, ALL_25);
  // The interior keeps its own set (itself alone), not the refused one.
  EXPECT_EQ(get_visible_tile_set(6), 1u << TILE_SELF_BIT);
  EXPECT_EQ(get_nth_tile_struct(6)->index, 6);
}

TEST_F(TarvelTiles, CrossingAnEdgeHidesThenShowsTheNewNeighbourhood) {
  // Only the tile itself and its right neighbour are shown from each tile.
  grid(5, 5, (1u << TILE_SELF_BIT) | (1u << (TILE_SELF_BIT + 1)));
  const RVVECTOR far_camera{0.0f, 0.0f, 5000.0f};
  RVVECTOR hero{-60.0f, 0.0f, -60.0f};  // the middle of tile 6
  update_tile_grid_at(&hero, &far_camera);
  EXPECT_EQ(record_.current_tile, 6);
  EXPECT_EQ(shown(), (std::vector<s32>{6, 7}));
  EXPECT_STREQ(record_.tile_label, "B - 2");
  // On the edge (centre + 30) he keeps his tile.
  hero.x = -30.0f;
  update_tile_grid_at(&hero, &far_camera);
  EXPECT_EQ(record_.current_tile, 6);
  hero.x = -29.0f;  // tile 7
  update_tile_grid_at(&hero, &far_camera);
  EXPECT_EQ(record_.current_tile, 7);
  EXPECT_EQ(shown(), (std::vector<s32>{7, 8}));
  // A set without bit 12 hides the hero's own tile.
  set_tile_visibility(8, 1u << (TILE_SELF_BIT - 1));
  hero.x = 60.0f;  // tile 8
  update_tile_grid_at(&hero, &far_camera);
  EXPECT_EQ(record_.current_tile, 8);
  EXPECT_EQ(shown(), (std::vector<s32>{7}));
  // Off the grid: every tile around goes.
  hero.x = 400.0f;
  update_tile_grid_at(&hero, &far_camera);
  EXPECT_EQ(record_.current_tile, -1);
  EXPECT_TRUE(shown().empty());
}

TEST_F(TarvelTiles, CollisionsOnlyWithinTheDiagonalOfTheCamera) {
  grid(5, 5);
  const RVVECTOR hero{0.0f, 0.0f, 0.0f};  // tile 12, centre (0, 0)
  const RVVECTOR camera{0.0f, 0.0f, 0.0f};
  update_tile_grid_at(&hero, &camera);
  std::vector<s32> with;
  for (s32 n = 0; n < 25; ++n)
    if (get_nth_tile_struct(n)->collisions_generated) with.push_back(n);
  // The tile itself and its four edge neighbours (d2 = 3600); the corners lie at d2 = 7200.
  EXPECT_EQ(with, (std::vector<s32>{7, 11, 12, 13, 17}));
  // The camera moves away: the far tiles drop their collisions.
  const RVVECTOR moved{0.0f, 0.0f, 100.0f};
  tarvel_update_true_clipped_tiles_at(&moved);
  EXPECT_FALSE(get_nth_tile_struct(12)->collisions_generated);
  EXPECT_TRUE(get_nth_tile_struct(17)->collisions_generated);
  EXPECT_TRUE(get_nth_tile_struct(22)->collisions_generated);
}

TEST_F(TarvelTiles, TheNeighbourhoodRuleIncludesTheInteriorTile) {
  grid(5, 5);
  EXPECT_EQ(tile_neighbour(25, TILE_SELF_BIT), 25);
  EXPECT_EQ(tile_neighbour(0, 0), -1);
  EXPECT_EQ(tile_neighbour(0, TILE_SELF_BIT), 0);
  EXPECT_EQ(tile_neighbour(24, 24), -1);
}

// ---- World objects ------------------------------------------------------------------------------

// Objects and their pieces live in the mode's two fixed-block heaps, made here as the mode makes
// them.
class TarvelObjects : public TarvelTiles {
 protected:
  void SetUp() override {
    TarvelTiles::SetUp();
    game_heaps_init();
    tarvel_make_object_heaps();
    ASSERT_NE(tarvel_objects_heap, nullptr);
    ASSERT_NE(tarvel_subobjects_heap, nullptr);
    grid(3, 3, 1u << TILE_SELF_BIT);
  }
  void TearDown() override {
    TarvelTiles::TearDown();
    for (_hvMemHeap** heap : {&tarvel_objects_heap, &tarvel_subobjects_heap}) {
      if (*heap) hvMemHeapDestroy(*heap);
      *heap = nullptr;
    }
  }
  static u32 free_blocks(_hvMemHeap* heap) {
    u32 largest = 0, count = 0;
    return hvMemHeapGetMaxFreeBlock(heap, &largest, &count) ? count : 0;
  }
  void show_tile(s32 n) {
    const tarvel_tile* t = get_nth_tile_struct(n);
    const RVVECTOR hero{t->centre[0], 0.0f, t->centre[2]};
    const RVVECTOR camera{0.0f, 0.0f, 9000.0f};
    update_tile_grid_at(&hero, &camera);
  }
};

TEST_F(TarvelObjects, BatchSlotsMoveTheLastIntoTheHole) {
  tarvel_template* t = add_tarvel_template(5, 3, nullptr);
  for (s32 uid = 1; uid <= 4; ++uid) add_object_to_tile(4, 5, uid, f32(uid), 0.0f, 0.0f, 0.0f);
  show_tile(4);
  ASSERT_EQ(t->batch->count, 3);  // full: the fourth stays undrawn
  // The tile's list holds the newest object first: uids 4, 3, 2 took slots 0, 1, 2.
  EXPECT_EQ(find_tarvel_object_struct_by_uid(1)->infos->instance, -1);
  EXPECT_EQ(find_tarvel_object_struct_by_uid(2)->infos->instance, 2);
  hide_tarvel_object_by_uid(2);  // the last slot: only the count falls
  EXPECT_EQ(t->batch->count, 2);
  EXPECT_EQ(t->batch->back[2], nullptr);
  hide_tarvel_object_by_uid(4);  // slot 0: uid 3 moves in from slot 1
  EXPECT_EQ(t->batch->count, 1);
  EXPECT_EQ(find_tarvel_object_struct_by_uid(3)->infos->instance, 0);
  EXPECT_EQ(t->batch->back[0], find_tarvel_object_struct_by_uid(3)->infos);
  EXPECT_FLOAT_EQ(t->batch->matrices[0].pos.x, 3.0f);
  // Unhiding on a shown tile draws it again.
  unhide_tarvel_object_by_uid(4);
  EXPECT_EQ(t->batch->count, 2);
  EXPECT_EQ(is_tarvel_object_drawn(find_tarvel_object_struct_by_uid(4)), 1);
}

TEST_F(TarvelObjects, ASingleTemplateDrawsOneObjectAtATime) {
  tarvel_template* t = add_tarvel_template(7, 1, nullptr);
  add_object_to_tile(4, 7, 10, 0.0f, 0.0f, 0.0f, 0.0f);
  add_object_to_tile(4, 7, 11, 1.0f, 0.0f, 0.0f, 0.0f);
  show_tile(4);
  tarvel_obj* a = find_tarvel_object_struct_by_uid(10);
  tarvel_obj* b = find_tarvel_object_struct_by_uid(11);
  EXPECT_EQ(is_tarvel_object_drawn(a) + is_tarvel_object_drawn(b), 1);
  tarvel_obj* drawn = is_tarvel_object_drawn(a) ? a : b;
  tarvel_obj* other = drawn == a ? b : a;
  // Hiding the undrawn one leaves the drawn one holding the piece.
  hide_tarvel_object_by_uid(other->uid);
  EXPECT_EQ(t->parked, 0);
  EXPECT_EQ(is_tarvel_object_drawn(drawn), 1);
  // Hiding the drawn one parks the piece; the other, unhidden, takes it.
  hide_tarvel_object_by_uid(drawn->uid);
  EXPECT_EQ(t->parked, 1);
  unhide_tarvel_object_by_uid(other->uid);
  EXPECT_EQ(is_tarvel_object_drawn(other), 1);
}

TEST_F(TarvelObjects, UnhidingOnAHiddenTileOnlyClearsTheFlag) {
  tarvel_template* t = add_tarvel_template(5, 4, nullptr);
  add_object_to_tile(0, 5, 20, 0.0f, 0.0f, 0.0f, 0.0f);
  show_tile(4);  // tile 0 stays hidden
  hide_tarvel_object_by_uid(20);
  unhide_tarvel_object_by_uid(20);
  EXPECT_EQ(find_tarvel_object_struct_by_uid(20)->hidden, 0);
  EXPECT_EQ(t->batch->count, 0);
  show_tile(0);
  EXPECT_EQ(t->batch->count, 1);
  // Unknown uids do nothing; locators draw nothing.
  hide_tarvel_object_by_uid(999);
  add_tarvel_template(1001, 1, nullptr);
  add_object_to_tile(0, 1001, 21, 5.0f, 6.0f, 7.0f, 0.0f);
  RVVECTOR at{};
  ASSERT_EQ(find_tarvel_object_position(21, &at), 1);
  EXPECT_FLOAT_EQ(at.z, 7.0f);
  EXPECT_EQ(find_tarvel_object_position(999, &at), 0);
}

TEST_F(TarvelObjects, EffectNamesUnder32CharactersAreKept) {
  add_tarvel_template(5, 2, nullptr);
  add_object_to_tile(4, 5, 30, 1.0f, 2.0f, 3.0f, 0.0f);
  const f32 offset[3] = {0.0f, 1.0f, 0.0f};
  attach_pfx_to_object_by_uid(30, "torch_fire", offset, 1);
  tarvel_obj* o = find_tarvel_object_struct_by_uid(30);
  EXPECT_STREQ(o->effect_name, "torch_fire");
  EXPECT_FLOAT_EQ(o->effect_position[1], 3.0f);
  const std::string long_name(32, 'x');
  attach_pfx_to_object_by_uid(30, long_name.c_str(), offset, 1);
  EXPECT_STREQ(o->effect_name, "torch_fire");
}

// An object takes a block of the objects' heap and each of its pieces one of the pieces' heap;
// without a heap the object is refused and nothing else changes.
TEST_F(TarvelObjects, ObjectsAndPiecesTakeBlocksOfTheModesHeaps) {
  add_tarvel_template(5, 3, nullptr);
  const u32 objects = free_blocks(tarvel_objects_heap);
  const u32 pieces = free_blocks(tarvel_subobjects_heap);
  EXPECT_EQ(objects, u32(TARVEL_FIXED_BLOCKS));
  add_object_to_tile(4, 5, 40, 1.0f, 0.0f, 2.0f, 0.0f);
  add_object_to_tile(4, 5, 41, 3.0f, 0.0f, 4.0f, 0.0f);
  EXPECT_EQ(free_blocks(tarvel_objects_heap), objects - 2);
  EXPECT_EQ(free_blocks(tarvel_subobjects_heap), pieces - 2);
  const tarvel_obj* o = find_tarvel_object_struct_by_uid(41);
  ASSERT_NE(o, nullptr);
  ASSERT_NE(o->infos, nullptr);
  EXPECT_FLOAT_EQ(o->infos->position[2], 4.0f);
  EXPECT_EQ(o->infos->next, nullptr);
  EXPECT_EQ(o->tracked_sound, nullptr) << "the block starts zeroed";

  _hvMemHeap* kept = tarvel_objects_heap;
  tarvel_objects_heap = nullptr;
  add_object_to_tile(4, 5, 42, 5.0f, 0.0f, 6.0f, 0.0f);
  tarvel_objects_heap = kept;
  EXPECT_EQ(find_tarvel_object_struct_by_uid(42), nullptr);
  EXPECT_EQ(free_blocks(tarvel_subobjects_heap), pieces - 2);
}

// The interior tile shows itself alone once the hero is inside, and the set-up's fill drops what
// the tile set-up function placed on it.
TEST_F(TarvelObjects, TheInteriorTileShowsItselfAndHoldsNoObjects) {
  tarvel_tile* inside = get_nth_tile_struct(9);
  ASSERT_NE(inside, nullptr);
  add_tarvel_template(1001, 1, nullptr);
  add_object_to_tile(9, 1001, 50, 1030.0f, 0.0f, 1030.0f, 0.0f);
  EXPECT_NE(inside->objects, nullptr);
  init_interior_tile();
  EXPECT_EQ(inside->index, 9);
  EXPECT_FLOAT_EQ(inside->centre[0], 1030.0f);
  EXPECT_FLOAT_EQ(inside->centre[2], 1030.0f);
  EXPECT_EQ(inside->visible_set, 1u << TILE_SELF_BIT);
  EXPECT_EQ(inside->objects, nullptr);
  const RVVECTOR hero{1031.0f, 0.0f, 1029.0f};
  const RVVECTOR camera{1030.0f, 0.0f, 1030.0f};
  update_tile_grid_at(&hero, &camera);
  EXPECT_EQ(record_.current_tile, 9);
  EXPECT_EQ(inside->shown, 1);
  EXPECT_EQ(shown(), std::vector<s32>{});  // no tile of the grid
}

}  // namespace
