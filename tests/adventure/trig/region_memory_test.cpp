// region_memory_test.cpp -- the region buffer captured and restored through its card image:
// triggers (the first 200), pickups (the first 25) and characters (149 whole, 150 refused with
// the triggers and pickups kept) through stand-ins of the characters and pickups; the buffer's
// claim on a region by generation and number; the adventure save's order, its generation toggle
// and its flag, with the profile save replaced.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "adventure/npc/npc.h"
#include "adventure/trig/trig.h"
#include "adventure/world/world.h"
#include "fight/gameutil/gameutil.h"
#include "saves/card/memcard.h"
#include "tests/adventure/trig/trig_fixture.h"

namespace {

// Stand-ins for the region's characters and pickups: plain arrays the test fills.
std::vector<region_npc_entry> npcs;
std::vector<region_pickup_entry> pickups;
std::vector<region_npc_entry> npcs_restored;
std::vector<region_pickup_entry> pickups_restored;

class RegionMemory : public TrigFixture {
 protected:
  void SetUp() override {
    TrigFixture::SetUp();
    std::memset(&p1_profile, 0, sizeof p1_profile);
    saved_profile_ = p1_profile_tarvel;
    p1_profile_tarvel = &p1_profile.tarvel;
    p1_profile_tarvel->current_region = 3;
    p1_profile_tarvel->place_saved = 1;
    record_.region_number = 3;
    clear_region_buffer();
    npcs.clear();
    pickups.clear();
    npcs_restored.clear();
    pickups_restored.clear();
    saved_npcs_ = region_memory_npcs;
    saved_pickups_ = region_memory_pickups;
    region_memory_npcs = {[] { return s32(npcs.size()); },
                          [](s32 i, region_npc_entry* out) { *out = npcs[size_t(i)]; },
                          [](s32, const region_npc_entry* e) { npcs_restored.push_back(*e); }};
    region_memory_pickups = {[](region_pickup_entry* out, s32 max) {
                               s32 n = 0;
                               for (; n < max && n < s32(pickups.size()); ++n) out[n] = pickups[n];
                               return n;
                             },
                             [](const region_pickup_entry* e) { pickups_restored.push_back(*e); }};
  }
  void TearDown() override {
    npc_list_reset();
    npc_hooks_reset();
    region_memory_npcs = saved_npcs_;
    region_memory_pickups = saved_pickups_;
    region_memory_save_profile = save_profile;
    clear_region_buffer();
    p1_profile_tarvel = saved_profile_;
    TrigFixture::TearDown();
  }
  // n region triggers (not temporary), ids 1000 + i, all enabled.
  std::vector<trigger_struct*> triggers(s32 n) {
    std::vector<trigger_struct*> out;
    for (s32 i = 0; i < n; ++i) {
      trigger_struct* t = add_temporary_trigger(1000 + i, 0, 0, 1, 0, 0.0f, 0.0f, 0.0f, 1.0f);
      t->flags &= u8(~TRF_TEMPORARY);
      out.push_back(t);
    }
    return out;
  }
  // The buffer through its card image and back, as a save and a later read take it.
  void through_the_card() {
    static u8 image[MEMCARD_REGION_BLOCK_SIZE];
    region_buffer_to_image(tarv_region_data_buffer, image);
    memcard_store_integrity(image, MEMCARD_REGION_BLOCK_SIZE, 0xDEADBEEF);
    clear_region_buffer();
    region_buffer_from_image(image, &tarv_region_data_buffer);
  }
  static void set_path(tarvel_npc_struct* npc, const npc_waypoint* table, s32 number, s32 rows) {
    npc->path = path_data_struct{};
    npc->path.table = table;
    npc->path.path_number = number;
    npc->path.rows = rows;
  }
  static region_npc_entry npc(s32 i) {
    region_npc_entry e{};
    e.flags = 0x00110000u | u32(i);
    e.x = f32(i);
    e.z = -f32(i);
    e.heading = 0.5f;
    e.path = i % 3 == 0 ? 0x10000028 : 7;
    e.target_x = 1.5f;
    e.events = 0x55;
    e.current = -1;
    e.target = 3;
    e.direction = -1;
    return e;
  }
  tarvel_profile* saved_profile_ = nullptr;
  region_memory_seam saved_npcs_{};
  region_memory_pickup_seam saved_pickups_{};
};

TEST_F(RegionMemory, TheFirst200TriggersAreRememberedAndRestored) {
  add_temporary_trigger(77, 0, 0, 1, 0, 0.0f, 0.0f, 0.0f, 1.0f);  // an interior's: not kept
  std::vector<trigger_struct*> t = triggers(201);
  t[5]->definition->enabled = 0;
  t[6]->timed_action = TRIGGER_TIMED_ENABLE;  // off now, on by its timed action
  t[6]->definition->enabled = 0;
  t[7]->timed_action = TRIGGER_TIMED_DISABLE;
  ASSERT_EQ(save_tarv_memory_to_tvd_buffer(3), 1);
  through_the_card();
  const tarv_region_buffer& b = tarv_region_data_buffer;
  EXPECT_EQ(b.valid, 1);
  EXPECT_EQ(b.region, 3);
  EXPECT_EQ(b.triggers[0].id, 1000);
  EXPECT_EQ(b.triggers[199].id, 1199);
  EXPECT_EQ(b.triggers[5].state, 0x7F);
  EXPECT_EQ(b.triggers[6].state, 0xFF);
  EXPECT_EQ(b.triggers[7].state, 0x7F);
  // The script's choice at the tile set-up wins over the memory.
  for (trigger_struct* x : t) x->definition->enabled = 1;
  t[8]->definition->enabled = 0;
  t[7]->flags |= TRF_SCRIPT_SET;
  t[5]->definition->enabled = 1;
  ASSERT_EQ(load_tarv_memory_from_tvd_buffer(), 1);
  EXPECT_EQ(t[5]->definition->enabled, 0);
  EXPECT_EQ(t[6]->definition->enabled, 1);
  EXPECT_EQ(t[7]->definition->enabled, 1);
  EXPECT_EQ(t[8]->definition->enabled, 1);
  EXPECT_EQ(t[200]->definition->enabled, 1);  // not stored
}

TEST_F(RegionMemory, TheFirst25PickupsAndEvery149CharactersComeBack) {
  for (s32 i = 0; i < 26; ++i) pickups.push_back({i, {f32(i), 1.0f, 2.0f}});
  for (s32 i = 0; i < REGION_NPCS_STORED; ++i) npcs.push_back(npc(i));
  save_tarv_memory_to_tvd_buffer(3);
  through_the_card();
  EXPECT_EQ(tarv_region_data_buffer.pickup_count, 25);
  ASSERT_EQ(load_tarv_memory_from_tvd_buffer(), 1);
  ASSERT_EQ(pickups_restored.size(), 25u);
  EXPECT_EQ(pickups_restored[24].inventory_index, 24);
  EXPECT_FLOAT_EQ(pickups_restored[24].position[0], 24.0f);
  ASSERT_EQ(npcs_restored.size(), 149u);
  // The last entry keeps its waypoint bytes: the integrity word lies past it.
  EXPECT_EQ(std::memcmp(&npcs_restored[148], &npcs[148], sizeof(region_npc_entry)), 0);
  EXPECT_EQ(npcs_restored[146].path, 7);
  EXPECT_EQ(npcs_restored[147].path, 0x10000028);
  EXPECT_EQ(npcs_restored[147].current, -1);
}

TEST_F(RegionMemory, With150CharactersTheTriggersAndPickupsComeBackButNoCharacter) {
  std::vector<trigger_struct*> t = triggers(3);
  t[1]->definition->enabled = 0;
  pickups.push_back({4, {1.0f, 2.0f, 3.0f}});
  for (s32 i = 0; i < REGION_NPCS; ++i) npcs.push_back(npc(i));
  save_tarv_memory_to_tvd_buffer(3);
  through_the_card();
  EXPECT_EQ(tarv_region_data_buffer.npc_count, 150);  // the true count
  t[1]->definition->enabled = 1;
  EXPECT_EQ(load_tarv_memory_from_tvd_buffer(), 0);
  EXPECT_EQ(t[1]->definition->enabled, 0);
  EXPECT_EQ(pickups_restored.size(), 1u);
  EXPECT_TRUE(npcs_restored.empty());
  // A count that changed since the save is refused the same way.
  npcs.resize(10);
  save_tarv_memory_to_tvd_buffer(3);
  npcs.resize(11);
  EXPECT_EQ(load_tarv_memory_from_tvd_buffer(), 0);
  EXPECT_TRUE(npcs_restored.empty());
  // Without a saved place the characters keep theirs and the rest is restored.
  p1_profile_tarvel->place_saved = 0;
  EXPECT_EQ(load_tarv_memory_from_tvd_buffer(), 1);
}

TEST_F(RegionMemory, TheBufferStandsForARegionByGenerationAndNumber) {
  tarvel_profile* p = p1_profile_tarvel;
  // Never saved: any buffer will do.
  EXPECT_EQ(validate_region_buffer(3), 1);
  save_tarv_memory_to_tvd_buffer(3);
  p->regions_saved = 1u << 2;
  EXPECT_EQ(validate_region_buffer(3), 1);
  p->region_generations ^= 1u << 2;  // a save of the profile without its block
  EXPECT_EQ(validate_region_buffer(3), 0);
  EXPECT_EQ(load_tarv_memory_from_tvd_buffer(), 0);
  save_tarv_memory_to_tvd_buffer(3);
  EXPECT_EQ(tarv_region_data_buffer.generation, 1);
  EXPECT_EQ(validate_region_buffer(3), 1);
  // The card layer's test of a block just read: stale generation, another region.
  static u8 image[MEMCARD_REGION_BLOCK_SIZE];
  region_buffer_to_image(tarv_region_data_buffer, image);
  EXPECT_EQ(validate_region_block(image), 1);
  image[1] = 0;
  EXPECT_EQ(validate_region_block(image), 0);
  image[1] = 1;
  image[7] = 4;
  EXPECT_EQ(validate_region_block(image), 0);
  image[7] = 3;
  image[0] = 0;
  EXPECT_EQ(validate_region_block(image), 0);
}

TEST_F(RegionMemory, TheSaveTogglesTheGenerationWritesTheProfileFirstAndClearsItsFlag) {
  static std::vector<s32> order;
  static s32 writing_seen;
  order.clear();
  region_memory_save_profile = [](s32 player, s32 kind) {
    order.push_back(player * 100 + kind);
    writing_seen = f_writing_tarvel_profile;
    return 1;
  };
  tarvel_profile* p = p1_profile_tarvel;
  record_.calendar = tarvel_time{4, 5, 6, 1, 7, 8};
  place_hero(12.0f, 34.0f, 1.25f);
  p1_profile_status = 0;  // no card profile: the block is not written
  EXPECT_EQ(full_tarvel_save_to_memcard(3, 1, SAVE_KIND_ADVENTURE), 0);
  EXPECT_EQ(order, (std::vector<s32>{SAVE_KIND_ADVENTURE}));
  EXPECT_EQ(writing_seen, 1);
  EXPECT_EQ(f_writing_tarvel_profile.load(), 0);  // the reset works again
  EXPECT_EQ(p->regions_saved, 1u << 2);
  EXPECT_EQ(p->region_generations, 1u << 2);
  EXPECT_EQ(p->calendar[0], 4);
  EXPECT_EQ(p->calendar[5], 8);
  EXPECT_FLOAT_EQ(p->hero_position[2], 34.0f);
  EXPECT_FLOAT_EQ(p->hero_heading, 1.25f);
  EXPECT_EQ(p->place_saved, 1u);
  // The buffer was captured with the new bit; a second save toggles it back.
  EXPECT_EQ(tarv_region_data_buffer.generation, 1);
  full_tarvel_save_to_memcard(3, 0, SAVE_KIND_ADVENTURE_AUTO);
  EXPECT_EQ(p->region_generations, 0);
  EXPECT_EQ(tarv_region_data_buffer.generation, 0);
  EXPECT_EQ(p->place_saved, 0u);
  // A failed profile save ends it: no capture, the flag clear.
  region_memory_save_profile = [](s32, s32) { return 0; };
  tarv_region_data_buffer.region = 0;
  EXPECT_EQ(full_tarvel_save_to_memcard(3, 1, SAVE_KIND_ADVENTURE), 0);
  EXPECT_EQ(tarv_region_data_buffer.region, 0);
  EXPECT_EQ(f_writing_tarvel_profile.load(), 0);
}

TEST_F(RegionMemory, AFightsReturnRestoresFromTheBufferWithoutTheCard) {
  std::vector<trigger_struct*> t = triggers(2);
  t[0]->definition->enabled = 0;
  p1_profile_tarvel->regions_saved = 1u << 2;
  save_tarv_common_data_to_buffer();
  save_tarv_memory_to_tvd_buffer(3);
  t[0]->definition->enabled = 1;
  // No card profile: a read would fail, but the buffer already holds region 3.
  p1_profile_status = 0;
  EXPECT_EQ(load_tvd_buffer_from_memcard(0), 1);
  full_tarvel_load_from_memcard();
  EXPECT_EQ(t[0]->definition->enabled, 0);
  // Another region's buffer is read from the card, which fails here: nothing restored.
  p1_profile_tarvel->current_region = 4;
  p1_profile_tarvel->regions_saved |= 1u << 3;
  EXPECT_EQ(load_tvd_buffer_from_memcard(0), 0);
}

// The region's own characters through the card: places (not heights), headings, the flags that
// last (holds and knock-out; never the shown bit), the path by its kind and the events.
TEST_F(RegionMemory, TheRegionsCharactersComeBackWithTheirPlacesPathsAndEvents) {
  ASSERT_TRUE(load_region(R"(
table walk float float float float int int
  row 1.0, 0.0, 1.0, 0.0, 0, 0
  row 2.0, 0.0, 1.0, 0.0, 0, 0
  row 3.0, 0.0, 1.0, 0.0, 0, 0
end
)"));
  const auto* walk = static_cast<const npc_waypoint*>(get_data_table_by_name("walk"));
  ASSERT_TRUE(walk);
  const s32 walk_number = get_table_index_by_pointer(script_, walk);
  static const npc_waypoint door[DOOR_PATH_ROWS]{};
  npc_hooks.door_path = [](s32 id) { return id == 0x10000028 ? door : nullptr; };
  tarvel_region_memory_install();
  static npc_data_row rows[5];
  std::vector<tarvel_npc_struct*> npc;
  for (s32 i = 0; i < 5; ++i) {
    rows[i] = npc_data_row{};
    rows[i].pos[0] = f32(10 * i);
    rows[i].pos[1] = 2.0f;
    rows[i].pos[2] = f32(-10 * i);
    rows[i].heading = 0.25f * f32(i);
    npc.push_back(add_npc(&rows[i]));
    ASSERT_TRUE(npc.back());
  }
  npc[0]->flags = NPC_SHOWN | NPC_HOLD | NPC_SPEAKING;
  set_path(npc[0], walk, walk_number, 3);
  npc[0]->path.current = 2;
  npc[0]->path.target = 1;
  npc[0]->path.direction = -1;
  npc[0]->slots[0].enabled = 1;
  npc[0]->slots[3].enabled = 1;
  set_path(npc[1], nullptr, PATH_WORLD_TRIP, 1);
  npc[1]->path.world_target[0] = 7.0f;
  npc[1]->path.world_target[2] = -8.0f;
  set_path(npc[2], nullptr, PATH_NEVER, 0);
  npc[3]->flags = NPC_KNOCKED_OUT | NPC_HOLD_2 | NPC_FROZEN;
  set_path(npc[3], nullptr, 0, 1);
  set_path(npc[4], door, 0x10000028, DOOR_PATH_ROWS);
  npc[4]->path.current = 3;
  save_tarv_memory_to_tvd_buffer(3);
  EXPECT_EQ(tarv_region_data_buffer.npc_count, 5);
  EXPECT_EQ(tarv_region_data_buffer.npcs[0].flags, NPC_HOLD | NPC_SPEAKING);
  through_the_card();
  // Everything moves on after the save.
  for (s32 i = 0; i < 5; ++i) {
    npc_set_row_pos(npc[i], 55.0f, 4.0f, 55.0f);
    rows[i].heading = 3.0f;
    npc[i]->flags = NPC_ENGAGED;
    set_path(npc[i], walk, walk_number, 3);
    for (npc_event_slot& slot : npc[i]->slots) slot.enabled = 1;
  }
  ASSERT_EQ(load_tarv_memory_from_tvd_buffer(), 1);
  for (s32 i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(rows[i].pos[0], f32(10 * i));
    EXPECT_FLOAT_EQ(rows[i].pos[1], 4.0f);  // the height is not remembered
    EXPECT_FLOAT_EQ(rows[i].pos[2], f32(-10 * i));
    EXPECT_FLOAT_EQ(rows[i].heading, 0.25f * f32(i));
    EXPECT_EQ(npc[i]->tile, get_tile_from_position(rows[i].pos));
  }
  EXPECT_EQ(npc[0]->flags, NPC_HOLD);
  EXPECT_EQ(npc[3]->flags, NPC_KNOCKED_OUT | NPC_HOLD_2);
  EXPECT_EQ(npc[0]->path.table, walk);
  EXPECT_EQ(npc[0]->path.rows, 3);
  EXPECT_EQ(npc[0]->path.current, 2);
  EXPECT_EQ(npc[0]->path.target, 1);
  EXPECT_EQ(npc[0]->path.direction, -1);
  EXPECT_EQ(npc[0]->slots[0].enabled, 1);
  EXPECT_EQ(npc[0]->slots[1].enabled, 0);
  EXPECT_EQ(npc[0]->slots[3].enabled, 1);
  EXPECT_EQ(npc[0]->slots[7].enabled, 1);  // the override slot is not remembered
  EXPECT_EQ(npc[1]->path.table, nullptr);
  EXPECT_EQ(npc[1]->path.rows, 1);
  EXPECT_FLOAT_EQ(npc[1]->path.world_target[0], 7.0f);
  EXPECT_FLOAT_EQ(npc[1]->path.world_target[1], 0.0f);
  EXPECT_FLOAT_EQ(npc[1]->path.world_target[2], -8.0f);
  EXPECT_EQ(npc[2]->path.rows, 0);
  EXPECT_EQ(npc[3]->path.table, nullptr);
  EXPECT_EQ(npc[3]->path.rows, 1);
  EXPECT_EQ(npc[4]->path.table, door);
  EXPECT_EQ(npc[4]->path.rows, DOOR_PATH_ROWS);
  EXPECT_EQ(npc[4]->path.current, 3);
  // A block written under an older script: a table that is gone, a waypoint past the table's end.
  region_npc_entry& old = tarv_region_data_buffer.npcs[0];
  old.current = 9;
  old.target = 9;
  tarv_region_data_buffer.npcs[1].path = 99;
  ASSERT_EQ(load_tarv_memory_from_tvd_buffer(), 1);
  EXPECT_EQ(npc[0]->path.current, 2);
  EXPECT_EQ(npc[0]->path.target, 2);
  EXPECT_EQ(npc[1]->path.table, nullptr);
  EXPECT_EQ(npc[1]->path.rows, 0);
}

}  // namespace
