// collision_local.h -- the collision-data reader and the collision-object helpers that the
// obstacle and world-list sources share.
#pragma once

#include "fight/collision/collision.h"

// Reads a big-endian collision item in place, without changing it:
//   u32 obstacle count, then per obstacle block: u32 polygon count, u32 id, then per polygon:
//   u32 vertex count V and V vertices of three floats.
// A block is checked whole against the item's length before any of it is handed out; the first
// block that overruns (and the item when its count does) is reported, naming the item, and ends
// the walk.
class cdf_reader {
 public:
  // `what` names the item in reports ("collision item NAME").
  cdf_reader(const void* data, u32 size, const char* what);
  // Moves to the next obstacle block: true with its id, false at the end or on a bad block.
  bool next_block(u32* id);
  // The next polygon of the block: true with its vertex count; the first min(count, 4) vertices
  // go to v. False at the block's end.
  bool next_polygon(u32* vertex_count, RVVECTOR v[4]);

 private:
  u32 word(u64 at) const;
  f32 real(u64 at) const;

  const u8* data_;
  u64 size_;
  const char* what_;
  u32 blocks_left_;
  u32 block_index_ = 0;
  u64 at_ = 4;             // the next block or polygon
  u32 polygons_left_ = 0;  // in the current block
};

// Puts a new object on a list (owning, or not), destroying it when no node can be had; the
// object, or null.
collision_obj* keep_on_list(collision_obj* object, rvlist* list);
// A new collision object holding a copy of the shape with the id word, or null.
collision_obj* new_collision_obj(const col_shape* shape, u32 id);
// The live collision object of a list node, or null.
collision_obj* collision_obj_of(rvptr* node);
// The obstacle of a node a list walk handed out (live).
inline obstacle* obstacle_of(rvptr* node) {
  return reinterpret_cast<obstacle*>(node->target.get());
}
