// pickups_test.cpp -- the pickups of a region script assembled by the test, on the started sample
// disc with a bare hero: spawning and its refusals, ownership and collecting again, the thrown and
// hovering motions, currency with its award text, removal by the calendar, the delayed spawn, the
// pickup triggers' activation and script parameter, the timed events and the region memory's
// pickups.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "adventure/trig/trig.h"
#include "fight/collision/collision.h"
#include "fight/game/game_info.h"
#include "saves/card/memcard.h"
#include "tests/adventure/trig/trig_fixture.h"

// ---- The effects the pickups play, seen at the calls (the effect layer's calls wrapped)
// ----------- Names that begin with "t_" stand for effects of the test's own: a handle of slot 0,
// which the effect layer resolves to nothing, so that only these records see them.
namespace {
std::vector<std::string> fake_names;
struct played_effect {
  std::string name;
  RVVECTOR at;
};
std::vector<played_effect> played;
bool is_fake(u32 h) { return h && fx_handle_slot(h) == 0 && (h >> 4 & 0x3FF) < fake_names.size(); }
std::string fake_name(u32 h) { return fake_names[(h >> 4) & 0x3FF]; }
RVVECTOR last_position;
}  // namespace

extern "C" u32 __real__Z11fx_by_ownerPKci(const char* name, s32 bits);
extern "C" u32 __wrap__Z11fx_by_ownerPKci(const char* name, s32 bits) {
  if (!name || std::strncmp(name, "t_", 2)) return __real__Z11fx_by_ownerPKci(name, bits);
  EXPECT_EQ(bits, PUI_EFFECT_OWNER);
  u32 index = 0;
  while (index < fake_names.size() && fake_names[index] != name) ++index;
  if (index == fake_names.size()) fake_names.push_back(name);
  return FX_KIND_EFFECT << 14 | index << 4;
}
extern "C" u32 __real__Z15fx_next_emitterj(u32 handle);
extern "C" u32 __wrap__Z15fx_next_emitterj(u32 handle) {
  if (!is_fake(handle)) return __real__Z15fx_next_emitterj(handle);
  return (handle & ~(3u << 14)) | FX_KIND_EMITTER << 14;
}
extern "C" void __real__Z15fx_set_param_v3jifff(u32 handle, s32 field, f32 x, f32 y, f32 z);
extern "C" void __wrap__Z15fx_set_param_v3jifff(u32 handle, s32 field, f32 x, f32 y, f32 z) {
  if (!is_fake(handle)) return __real__Z15fx_set_param_v3jifff(handle, field, x, y, z);
  EXPECT_EQ(field, 0x202);
  last_position = RVVECTOR{x, y, z};
}
extern "C" void __real__Z15fx_restart_emitj(u32 handle);
extern "C" void __wrap__Z15fx_restart_emitj(u32 handle) {
  if (!is_fake(handle)) return __real__Z15fx_restart_emitj(handle);
  played.push_back({fake_name(handle), last_position});
}

namespace {

// Items between the markers (the inventory range) and the pickup range of the map data row:
// an inventory item, one that may be collected again, a currency of kind 2 worth 20, a chest, a
// pickup without a model, an interior item. Each pickup function reports its first parameter; the
// remove and spawn functions act on their row.
constexpr char kRegion[] = R"(
table pui_header int
  row 0
end
table apple int int string string int int int float float float float float int int int
  row 1, 0, "APPLE", "0", 0, -1, -1, 10.0, 1.0, 0.0, 0.0, 1.5, fn:spawn_it, fn:report, fn:remove_it
end
table again int int string string int int int float float float float float int int int
  row 1, 1, "AGAIN", "0", 0, -1, -1, 20.0, 0.0, 0.0, 0.0, 1.5, 0, fn:report, fn:remove_it
end
table coins int int string string int int int float float float float float int int int
  row 5, 0, "COINS", "0", 20, -1, -1, 30.0, 0.0, 0.0, 0.0, 1.5, 0, fn:collect, 0
end
table chest int int string string int int int float float float float float int int int
  row 0, 0, "CHEST", "0", 0, -1, -1, 40.0, 0.0, 0.0, 1.0, 1.5, 0, fn:report, 0
end
table nomodel int int string string int int int float float float float float int int int
  row 1, 0, "NONE", "0", 0, -1, -1, 50.0, 0.0, 0.0, 0.0, 1.5, 0, 0, 0
end
table inside int int string string int int int float float float float float int int int
  row 1, 0, "INSIDE", "0", 0, -1, -1, 1031.0, 0.0, 1031.0, 0.0, 1.5, 0, fn:report, 0
end
table pui_footer int
  row 0
end
table outside int int string string int int int float float float float float int int int
  row 1, 0, "X", "0", 0, -1, -1, 0.0, 0.0, 0.0, 0.0, 1.5, 0, 0, 0
end
table events int int int int int int int table
  row -1, -1, -1, -1, 6, 0, 1, apple
end
table sparkle float string
  row 2.0, "t_first"
  row 3.0, "t_second"
  row 0.0, "0"
end
table lonely float string
  row 1.0, "t_never"
end
function report
  ldv r0, v3
  feed r0, 1
  _PROBE 0
end
function collect
  ldv r0, v3
  feed r0, 1
  _PROBE 0
end
function remove_it
  ldv r0, v3
  feed r0, 1
  _kill_pui 0
end
function spawn_it
  ldv r0, v4
  feed r0, 1
  _PROBE 0
  ldv r0, v3
  feed r0, 1
  _spawn_pui 0, 0, 0
end
)";

class Pickups : public TrigFixture {
 protected:
  void SetUp() override {
    TrigFixture::SetUp();
    tarvel_pickups_install();  // other suites put seams of their own
    std::memset(&p1_profile, 0, sizeof p1_profile);
    saved_profile_ = p1_profile_tarvel;
    p1_profile_tarvel = &p1_profile.tarvel;
    ASSERT_TRUE(load_region(kRegion));
    const s32 header = get_table_index_by_pointer(script_, get_data_table_by_name("pui_header"));
    const s32 footer = get_table_index_by_pointer(script_, get_data_table_by_name("pui_footer"));
    set_pui_tables(script_, header, footer);
    map_ = {};
    map_.pickup_tables[0] = addr_to_word(get_data_table_by_name("pui_header"));
    map_.pickup_tables[1] = addr_to_word(get_data_table_by_name("pui_footer"));
    record_.map_data = &map_;
    saved_loader_ = pui_model_loader;
    pui_model_loader = [](const char* name) -> rvobj* {
      return name && std::strcmp(name, "NONE") ? get_rvobj_frame(PUI_OBJ_ID, nullptr) : nullptr;
    };
    place_hero(0.0f, -100.0f);
    saved_view_ = pui_in_camera_view;
    pui_in_camera_view = [](const f32[3], f32) -> s32 { return in_view_; };
    in_view_ = 1;
    played.clear();
    last_position = {};
  }
  void TearDown() override {
    destroy_rvprocs_pid(PID_PUI_PFX_SEQUENCE);
    pui_in_camera_view = saved_view_;
    reset_puis();
    pui_model_loader = saved_loader_;
    set_pui_tables(nullptr, 0, 0);
    p1_profile_tarvel = saved_profile_;
    TrigFixture::TearDown();
  }
  static const void* row(const char* name) { return get_data_table_by_name(name); }
  static s32 pickups() {
    s32 n = 0;
    for (rvptr* p = first_rvptr(&record_storage_.pui_list); p; p = next_rvptr(p)) ++n;
    return n;
  }
  static rvobj* object(const char* name) {
    tarvel_pui* p = find_pui_by_row(row(name));
    return p ? as_rvobj(item_check(&p->object)) : nullptr;
  }
  static trigger_struct* trigger_of(const char* name) {
    tarvel_pui* p = find_pui_by_row(row(name));
    return p ? as_trigger_item(p->trigger) : nullptr;
  }
  // n ticks of the pickups' step.
  static void pui_ticks(s32 n) {
    for (s32 i = 0; i < n; ++i) pui_update();
  }

  static inline s32 in_view_ = 1;
  s32 (*saved_view_)(const f32[3], f32) = nullptr;
  tarvel_profile* saved_profile_ = nullptr;
  rvobj* (*saved_loader_)(const char*) = nullptr;
};

TEST_F(Pickups, ASpawnMakesTheRecordItsTriggerAndItsStatusOnce) {
  tarvel_pui* p = spawn_pui(row("apple"), PUI_PLACED, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->inventory_index, 0);
  EXPECT_STREQ(p->table_name, "apple");
  EXPECT_EQ(get_pui_status(row("apple")), 1);
  trigger_struct* t = as_trigger_item(p->trigger);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->definition->kind, TRIGGER_PICKUP);
  EXPECT_EQ(t->definition->conditions, TRIGGER_IN_RANGE);
  EXPECT_EQ(t->definition->pickup.get(), p);
  EXPECT_EQ(t->definition->unused_20, 4u);
  EXPECT_EQ(t->id, get_table_index_by_pointer(script_, row("apple")));
  EXPECT_FLOAT_EQ(object("apple")->pos.x, 10.0f);
  EXPECT_FLOAT_EQ(p->base_height, 1.0f);
  // Present: a second spawn makes nothing.
  EXPECT_EQ(spawn_pui(row("apple"), PUI_PLACED, 0), nullptr);
  EXPECT_EQ(pickups(), 1);
}

TEST_F(Pickups, RowsOutsideTheRangeOrWithoutAModelAreNotMade) {
  EXPECT_EQ(spawn_pui(row("outside"), PUI_PLACED, 0), nullptr);
  EXPECT_EQ(spawn_pui(row("nomodel"), PUI_PLACED, 0), nullptr);
  EXPECT_EQ(spawn_pui(nullptr, PUI_PLACED, 0), nullptr);
  EXPECT_EQ(pickups(), 0);
  EXPECT_EQ(get_pui_status(row("nomodel")), 0);
  // The refused model left no trigger behind.
  EXPECT_EQ(find_trigger_by_id(get_table_index_by_pointer(script_, row("nomodel"))), nullptr);
}

TEST_F(Pickups, OwnedItemsSpawnOnlyWhenTheyMayBeCollectedAgain) {
  player_add_item_to_inventory(row("apple"));
  player_add_item_to_inventory(row("again"));
  EXPECT_EQ(spawn_pui(row("apple"), PUI_PLACED, 0), nullptr);
  ASSERT_NE(spawn_pui(row("again"), PUI_PLACED, 0), nullptr);
  // A spawned item is no longer owned until it is collected again.
  EXPECT_EQ(player_has_item(row("again")), 0);
  player_add_item_to_inventory(row("again"));
  kill_pui(row("again"));
  EXPECT_EQ(player_has_item(row("again")), 0);
  EXPECT_EQ(get_pui_status(row("again")), 0);
  EXPECT_EQ(pickups(), 0);
}

TEST_F(Pickups, CollectingOwnsTheItemAndEndsThePickup) {
  ASSERT_NE(spawn_pui(row("apple"), PUI_PLACED, 0), nullptr);
  const s32 id = get_table_index_by_pointer(script_, row("apple"));
  pickup_pui(row("apple"));
  EXPECT_EQ(player_has_item(row("apple")), 1);
  EXPECT_EQ(get_pui_status(row("apple")), 0);
  EXPECT_EQ(pickups(), 0);
  EXPECT_EQ(find_trigger_by_id(id), nullptr);
  // Gone: collecting or removing it again does nothing.
  pickup_pui(row("apple"));
  kill_pui(row("apple"));
  EXPECT_EQ(player_has_item(row("apple")), 1);
}

TEST_F(Pickups, CurrencyAddsItsAmountToItsKindAndShowsTheAward) {
  ASSERT_NE(spawn_pui(row("coins"), PUI_PLACED, 0), nullptr);
  pickup_pui(row("coins"));
  EXPECT_EQ(get_tarv_profile_value(TPV_CURRENCY_0 + 2, 0), 20);
  EXPECT_NE(find_rvproc_pid(PID_ZELL_AWARD_TEXT), nullptr);
  // Owned now, it does not come back; once it is no longer owned, a second award replaces the
  // first.
  EXPECT_EQ(spawn_pui(row("coins"), PUI_PLACED, 0), nullptr);
  player_remove_item_from_inventory(row("coins"));
  ASSERT_NE(spawn_pui(row("coins"), PUI_PLACED, 0), nullptr);
  pickup_pui(row("coins"));
  EXPECT_EQ(get_tarv_profile_value(TPV_CURRENCY_0 + 2, 0), 40);
  for (s32 i = 0; i < 115; ++i) game_frame_logic();
  EXPECT_NE(find_rvproc_pid(PID_ZELL_AWARD_TEXT), nullptr);
  for (s32 i = 0; i < 10; ++i) game_frame_logic();
  EXPECT_EQ(find_rvproc_pid(PID_ZELL_AWARD_TEXT), nullptr);  // 120 ticks, then gone
}

TEST_F(Pickups, AButtonPickupIsTakenFacingItFromItsFrontSide) {
  // The apple at (10, 1, 0) has heading 0: its front side is toward +z.
  ASSERT_NE(spawn_pui(row("apple"), PUI_PLACED, 0), nullptr);
  const trigger_struct* t = trigger_of("apple");
  ASSERT_NE(t, nullptr);
  constexpr f32 PI = 3.14159265f;
  const struct {
    f32 z, heading;
    s32 allowed;
  } cases[] = {
      {1.0f, PI, 1},     // in front, facing it
      {-1.0f, 0.0f, 0},  // behind it, facing it
      {1.0f, 0.0f, 0},   // in front, facing away
  };
  for (const auto& c : cases) {
    place_hero(10.0f, c.z, c.heading);
    EXPECT_EQ(check_additional_trigger_fire_requirements(t, hero_), c.allowed) << c.z;
  }
}

TEST_F(Pickups, AHoveringPickupStaysWithinAQuarterAboveItsRow) {
  ASSERT_NE(spawn_pui(row("apple"), PUI_HOVER_SPINNING, 0), nullptr);
  rvobj* o = object("apple");
  f32 low = 10.0f, high = -10.0f;
  for (s32 i = 0; i < 300; ++i) {
    pui_update();
    low = std::min(low, o->pos.y);
    high = std::max(high, o->pos.y);
  }
  EXPECT_FLOAT_EQ(low, 1.0f);
  EXPECT_FLOAT_EQ(high, 1.25f);
  EXPECT_FLOAT_EQ(o->ang_vel.y, PUI_SPIN);
}

TEST_F(Pickups, AThrownPickupWaitsForItsTriggerThenHovers) {
  place_hero(0.0f, 0.0f, 0.0f);  // facing +z
  ASSERT_NE(spawn_pui(row("again"), PUI_THROWN, 0), nullptr);
  rvobj* o = object("again");
  trigger_struct* t = trigger_of("again");
  EXPECT_FLOAT_EQ(o->pos_vel.z, PUI_THROW_FORWARD);
  EXPECT_FLOAT_EQ(o->pos_vel.y, PUI_THROW_UP);
  EXPECT_EQ(t->definition->enabled, 0);
  pui_ticks(30);
  EXPECT_EQ(t->definition->enabled, 0);
  EXPECT_GT(o->pos.z, 1.0f);
  // Its trigger follows it.
  EXPECT_FLOAT_EQ(t->definition->centre[2], o->pos.z);
  pui_ticks(200);
  tarvel_pui* p = find_pui_by_row(row("again"));
  EXPECT_EQ(p->bounce_count, 2);
  EXPECT_EQ(p->spawn_mode, PUI_HOVERING);
  EXPECT_EQ(t->definition->enabled, 1);
  EXPECT_GE(o->pos.y, 0.0f);
  EXPECT_LE(o->pos.y, 0.25f);
}

TEST_F(Pickups, ARemovalTimeRunsTheRemoveFunctionOnceThePassed) {
  ASSERT_NE(spawn_pui(row("apple"), PUI_PLACED, 0), nullptr);
  record_.calendar = tarvel_time{1, 0, 0, 0, 8, 0};
  pui_set_kill_time(row("apple"), 2, 2);
  EXPECT_TRUE(find_pui_by_row(row("apple"))->flags & PUIF_KILL_TIME);
  add_days_to_time(&record_.calendar, 2);
  pui_update();
  EXPECT_EQ(pickups(), 1);  // the same moment is not yet past
  add_minutes_to_time(&record_.calendar, 1);
  pui_update();
  EXPECT_EQ(pickups(), 0);
  EXPECT_EQ(get_pui_status(row("apple")), 0);
}

TEST_F(Pickups, ADelayedSpawnNeedsAPositiveDelayAndAPresentPickup) {
  EXPECT_EQ(pui_delay_spawn(row("apple"), 30.0f), 0);
  ASSERT_NE(spawn_pui(row("apple"), PUI_PLACED, 0), nullptr);
  tarvel_pui* p = find_pui_by_row(row("apple"));
  EXPECT_EQ(pui_delay_spawn(row("apple"), 0.0f), 0);
  EXPECT_EQ(p->flags & PUIF_DELAYED, 0);
  EXPECT_EQ(pui_delay_spawn(row("apple"), 30.0f), 1);
  EXPECT_TRUE(p->flags & PUIF_DELAYED);
  // Activated near the hero it stays hidden for its delay, then fades in by 15 a tick.
  place_hero(10.0f, 0.0f);
  trigger_update(1);
  rvobj* o = object("apple");
  EXPECT_TRUE(p->flags & PUIF_FADING_IN);
  EXPECT_TRUE(o->frame_flags & RVOBJ_HIDDEN);
  pui_ticks(30);
  EXPECT_FALSE(o->frame_flags & RVOBJ_HIDDEN);
  pui_ticks(16);
  EXPECT_EQ(p->alpha, 240);
  pui_ticks(1);
  EXPECT_EQ(p->alpha, 255);
  EXPECT_FALSE(p->flags & PUIF_FADING_IN);
}

TEST_F(Pickups, ThePickupTriggerRunsThePickupFunctionWithTheObject) {
  ASSERT_NE(spawn_pui(row("apple"), PUI_PLACED, 0), nullptr);
  place_hero(10.0f, 0.5f);
  trigger_update(1);
  tarvel_pui* p = find_pui_by_row(row("apple"));
  EXPECT_EQ(p->active, 1);
  tick(1);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0], addr_to_word(object("apple")));
  // Far away it is put to rest.
  place_hero(100.0f, 100.0f);
  trigger_update(1);
  EXPECT_EQ(p->active, 0);
}

TEST_F(Pickups, AnotherInteriorsPickupIsNotActivated) {
  ASSERT_NE(spawn_pui(row("inside"), PUI_PLACED, 0), nullptr);
  place_hero(1031.0f, 1031.0f);
  trigger_update(1);
  EXPECT_EQ(find_pui_by_row(row("inside"))->active, 0);
  EXPECT_TRUE(find_pui_by_row(row("inside"))->flags & PUIF_INTERIOR);
}

TEST_F(Pickups, ASpawnFunctionRunsInItsOwnProcessWithTheRowAndTheAsker) {
  const f32 at[3] = {5.0f, 0.0f, 6.0f};
  EXPECT_EQ(spawn_dynamic_pui_at_pos(row("outside"), PUI_AT_POSITION, at, nullptr, 1), 0);
  ASSERT_EQ(spawn_dynamic_pui_at_pos(row("apple"), PUI_AT_POSITION, at, nullptr, 1), 1);
  game_frame_logic();
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0], u32(PUI_AT_POSITION));
  rvobj* o = object("apple");
  ASSERT_NE(o, nullptr);
  EXPECT_FLOAT_EQ(o->pos.x, 5.0f);
  EXPECT_FLOAT_EQ(o->pos.z, 6.0f);
  EXPECT_EQ(should_this_pui_be_saved(find_pui_by_row(row("apple"))), 1);
  // No asker outside a trigger's or a character's process.
  EXPECT_EQ(spawn_dynamic_pui(row("again")), 0);
}

TEST_F(Pickups, TheTimedEventsSpawnByTheirRows) {
  map_.pickup_events = addr_to_word(row("events"));
  record_.calendar = tarvel_time{1, 0, 0, 0, 5, 0};
  init_pui_timed_events();
  ASSERT_NE(find_rvproc_pid(PID_PUI_TIMED_EVENTS), nullptr);
  pui_timed_events_step();
  EXPECT_EQ(pickups(), 0);  // 06:00 has not come
  record_.calendar.hour = 6;
  record_.calendar.minute = 1;
  pui_timed_events_step();
  EXPECT_EQ(pickups(), 1);
  EXPECT_NE(find_pui_by_row(row("apple")), nullptr);
  destroy_rvprocs_pid(PID_PUI_TIMED_EVENTS);
}

TEST_F(Pickups, TheRegionMemoryKeepsTheRememberedPickupsWhereTheyLie) {
  const f32 at[3] = {5.0f, 0.0f, 6.0f};
  ASSERT_EQ(spawn_dynamic_pui_at_pos(row("apple"), PUI_AT_POSITION, at, nullptr, 1), 1);
  game_frame_logic();
  ASSERT_NE(spawn_pui(row("again"), PUI_PLACED, 0), nullptr);  // not remembered
  region_pickup_entry entries[REGION_PICKUPS] = {};
  ASSERT_EQ(region_memory_pickups.capture(entries, REGION_PICKUPS), 1);
  EXPECT_EQ(entries[0].inventory_index, 0);
  EXPECT_FLOAT_EQ(entries[0].position[0], 5.0f);
  reset_puis();
  region_memory_pickups.restore(&entries[0]);
  const region_pickup_entry stale{99, {0.0f, 0.0f, 0.0f}};
  region_memory_pickups.restore(&stale);
  game_frame_logic();  // the row's spawn function runs in its own process
  EXPECT_EQ(pickups(), 1);
  EXPECT_FLOAT_EQ(object("apple")->pos.z, 6.0f);
  EXPECT_EQ(should_this_pui_be_saved(find_pui_by_row(row("apple"))), 1);
}

TEST_F(Pickups, AnAppearingEffectPlaysAtTheEffectPieceOnlyInView) {
  ASSERT_NE(spawn_pui(row("apple"), PUI_PLACED, 0), nullptr);
  pui_play_pfx(row("apple"), PUI_PFX_ON_APPEAR, "t_glint");
  tarvel_pui* p = find_pui_by_row(row("apple"));
  EXPECT_EQ(p->flags & (PUIF_HAS_EFFECT | PUIF_SINGLE_EFFECT),
            PUIF_HAS_EFFECT | PUIF_SINGLE_EFFECT);
  // Out of view it stays unplayed; in view it plays once each time the hero comes near.
  in_view_ = 0;
  place_hero(10.0f, 0.0f);
  trigger_update(1);
  EXPECT_TRUE(played.empty());
  place_hero(100.0f, 100.0f);
  trigger_update(1);
  in_view_ = 1;
  place_hero(10.0f, 0.0f);
  trigger_update(1);
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].name, "t_glint");
  EXPECT_FLOAT_EQ(played[0].at.x, 10.0f);  // the bare model has no effect piece: its place
  EXPECT_FLOAT_EQ(played[0].at.y, 1.0f);
  // Unknown effects and absent pickups change nothing.
  pui_play_pfx(row("apple"), PUI_PFX_KEPT, "missing");
  EXPECT_EQ(p->kept_effect, 0u);
  pui_play_pfx(row("again"), PUI_PFX_ON_APPEAR, "t_glint");
  EXPECT_EQ(find_pui_by_row(row("again")), nullptr);
}

TEST_F(Pickups, KeptEffectsAndTheirModes) {
  ASSERT_NE(spawn_pui(row("apple"), PUI_PLACED, 0), nullptr);
  tarvel_pui* p = find_pui_by_row(row("apple"));
  pui_play_pfx(row("apple"), PUI_PFX_KEPT_UPRIGHT, "t_halo");
  EXPECT_NE(p->kept_effect, 0u);
  EXPECT_TRUE(p->flags & PUIF_EFFECT_MODE);
  pui_play_pfx(row("apple"), PUI_PFX_KEPT, "t_halo");
  EXPECT_FALSE(p->flags & PUIF_EFFECT_MODE);
  pui_play_pfx(row("apple"), PUI_PFX_SECOND, "t_ring");
  EXPECT_NE(p->second_kept_effect, 0u);
  EXPECT_NE(p->second_kept_effect, p->kept_effect);
  // The sequence commands keep nothing but the appearing sequence.
  pui_play_pfx_sequence(row("apple"), PUI_PFX_KEPT, row("sparkle"));
  EXPECT_FALSE(p->flags & PUIF_HAS_EFFECT);
  pui_play_pfx_sequence(row("apple"), PUI_PFX_ON_APPEAR, row("sparkle"));
  EXPECT_EQ(p->flags & (PUIF_HAS_EFFECT | PUIF_SINGLE_EFFECT), PUIF_HAS_EFFECT);
  EXPECT_EQ(p->pickup_sequence, row("sparkle"));
  // Played now: at once, in view only.
  in_view_ = 0;
  pui_play_pfx(row("apple"), PUI_PFX_NOW, "t_flash");
  EXPECT_TRUE(played.empty());
  in_view_ = 1;
  pui_play_pfx(row("apple"), PUI_PFX_NOW_TOO, "t_flash");
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].name, "t_flash");
}

TEST_F(Pickups, AnEffectSequencePlaysItsRowsByTheirDelaysAndEnds) {
  ASSERT_NE(spawn_pui(row("apple"), PUI_PLACED, 0), nullptr);
  pui_play_pfx_sequence(row("apple"), PUI_PFX_NOW, row("sparkle"));
  ASSERT_NE(find_rvproc_pid(PID_PUI_PFX_SEQUENCE), nullptr);
  std::vector<size_t> counts;
  for (s32 i = 0; i < 8; ++i) {
    game_frame_logic();
    counts.push_back(played.size());
  }
  // The first row after 2 ticks, the second 3 later; the closing row never plays.
  EXPECT_EQ(counts, (std::vector<size_t>{0, 1, 1, 1, 2, 2, 2, 2}));
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(played[0].name, "t_first");
  EXPECT_EQ(played[1].name, "t_second");
  EXPECT_FLOAT_EQ(played[1].at.x, 10.0f);
  EXPECT_EQ(find_rvproc_pid(PID_PUI_PFX_SEQUENCE), nullptr);
  // A table with no row before its closing row plays nothing; out of view nothing starts.
  const f32 at[3] = {0.0f, 0.0f, 0.0f};
  EXPECT_EQ(start_pui_pfx_sequence(at, row("lonely")), nullptr);
  in_view_ = 0;
  pui_play_pfx_sequence(row("apple"), PUI_PFX_NOW, row("sparkle"));
  EXPECT_EQ(find_rvproc_pid(PID_PUI_PFX_SEQUENCE), nullptr);
}

TEST_F(Pickups, APlainPickupStandsInTheWayOnceAndTakesItsCylinderAlong) {
  ASSERT_NE(spawn_pui(row("chest"), PUI_PLACED, 0), nullptr);
  ASSERT_NE(spawn_pui(row("apple"), PUI_PLACED, 0), nullptr);
  tarvel_pui* chest = find_pui_by_row(row("chest"));
  EXPECT_EQ(item_check(&chest->collision), nullptr);  // only once the hero comes near
  place_hero(40.0f, 0.0f);
  trigger_update(1);
  auto* c = reinterpret_cast<collision_obj*>(item_check(&chest->collision));
  ASSERT_NE(c, nullptr);
  // An upright cylinder of radius 1 where the chest lies.
  const RVVECTOR inside = {40.5f, 1.0f, 0.0f}, outside = {41.5f, 1.0f, 0.0f};
  EXPECT_TRUE(is_point_inside_shape(&c->shape, &inside));
  EXPECT_FALSE(is_point_inside_shape(&c->shape, &outside));
  // Put to rest and woken again it keeps its one cylinder; an item row gets none.
  place_hero(100.0f, 100.0f);
  trigger_update(1);
  place_hero(40.0f, 0.0f);
  trigger_update(1);
  EXPECT_EQ(item_check(&chest->collision), &c->hdr);
  EXPECT_EQ(item_check(&find_pui_by_row(row("apple"))->collision), nullptr);
  item held;
  item_set(&held, &c->hdr);
  kill_pui(row("chest"));
  EXPECT_EQ(item_check(&held), nullptr);
}

}  // namespace
