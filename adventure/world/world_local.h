// world_local.h -- what the world's files share: the region's tiles, models, templates and
// objects, which live until the next region or the mode's teardown.
#pragma once

#include <memory>
#include <vector>

#include "adventure/world/world.h"
#include "kernel/section/section.h"

constexpr sec_slot_handle REGION_ART_SLOT = 0x60029;
constexpr sec_slot_handle COMMON_ART_SLOT_HANDLE = 0x60030;

struct tarvel_world_t {
  std::vector<tarvel_tile> tiles;  // columns x rows + the interior tile
  u32 visible_set;
  item tiles_model;
  item objects_model;
  bool tiles_optional;  // tiles may be declared without a tiles model (tests and tools)
  std::vector<std::unique_ptr<tarvel_template>> templates;
  std::vector<std::unique_ptr<instance_batch>> batches;
  std::vector<std::unique_ptr<RVMATRIX[]>> matrices;
  std::vector<std::unique_ptr<tarvel_sobj_info*[]>> backs;
};
extern tarvel_world_t tarvel_world;
// The region's tracked sounds (owning), which the sound-tracking process plays by distance.
extern rvlist tarvel_world_tracked_sounds;

// The rows of the region script's hour table at the map data word (null and 0 without one).
const hour_row* tarvel_hour_table(u32 word, s32* count);
