// triggers_test.cpp -- the triggers of a region script assembled by the test, on the started
// sample disc with a bare hero object: range and button, leaving, one-shots, the busy hero,
// nearness without range, timed enabling, the tile set-up's choices, temporary triggers and one
// pickup trigger at a time.
#include <gtest/gtest.h>

#include <vector>

#include "adventure/npc/npc.h"
#include "adventure/trig/trig.h"
#include "fight/game/game_info.h"
#include "kernel/script/script_functions.h"
#include "tests/adventure/trig/trig_fixture.h"

namespace {

// Each trigger's function reports its number through the probe; "slow" sleeps for 30 ticks first.
constexpr char kRegion[] = R"(
table trigger_table_header int
  row 0
end
table range_button int int float float float float int int int int
  row 0, 3, 0.0, 0.0, 0.0, 2.0, fn:report_1, 1, 0, 0
end
table leaving int int float float float float int int int int
  row 0, 4, 20.0, 0.0, 0.0, 2.0, fn:report_2, 1, 0, 0
end
table once int int float float float float int int int int
  row 1, 1, 40.0, 0.0, 0.0, 2.0, fn:report_3, 1, 0, 0
end
table in_range int int float float float float int int int int
  row 0, 1, 60.0, 0.0, 60.0, 2.0, fn:report_4, 3, 0, 0
end
table flagged int int float float float float int int int int
  row 0, 0, 0.0, 0.0, 60.0, 2.0, fn:report_5, 0, 0, 0
end
table trigger_table_footer int
  row 0
end
table not_a_trigger int int float float float float int int int int
  row 0, 1, 0.0, 0.0, 0.0, 2.0, fn:report_1, 1, 0, 0
end
function report_1
  _PROBE 1
end
function report_2
  _PROBE 2
end
function report_3
  _PROBE 3
end
function report_4
  _PROBE 4
end
function report_5
  _PROBE 5
end
function slow
  _script_sleep 30
  _PROBE 9
end
)";

class Triggers : public TrigFixture {
 protected:
  void SetUp() override {
    TrigFixture::SetUp();
    ASSERT_TRUE(load_region(kRegion));
    add_trigger_list_to_world();
  }
  trigger_def* def(const char* name) {
    return static_cast<trigger_def*>(get_data_table_by_name(name));
  }
  trigger_struct* trigger(const char* name) { return find_trigger_by_definition(def(name)); }
};

TEST_F(Triggers, TheTablesBetweenTheMarkersBecomeTriggers) {
  s32 count = 0;
  for (rvptr* n = first_rvptr(trigger_world_list()); n; n = next_rvptr(n)) ++count;
  EXPECT_EQ(count, 5);
  trigger_struct* t = trigger("range_button");
  ASSERT_TRUE(t);
  EXPECT_STREQ(t->name, "range_button");
  EXPECT_EQ(t->id, get_table_index_by_pointer(script_, def("range_button")));
  EXPECT_EQ(find_trigger_by_id(t->id), t);
  EXPECT_EQ(find_trigger_by_id(-5), nullptr);
  EXPECT_EQ(trigger("not_a_trigger"), nullptr);
  // The state chosen before the list existed (bit 1) became the flag; the word keeps bit 0.
  trigger_struct* chosen = trigger("in_range");
  EXPECT_TRUE(chosen->flags & TRF_SCRIPT_SET);
  EXPECT_EQ(def("in_range")->enabled, 1);
  EXPECT_FALSE(t->flags & TRF_SCRIPT_SET);
}

TEST_F(Triggers, RangeAndButtonFireOnlyForAPressInside) {
  place_hero(10.0f, 0.0f);
  tick(1, true);
  ASSERT_TRUE(trigger("range_button")->flags & TRF_ACTIVE);
  // Pressed outside the radius: nothing.
  trigger_action_button();
  tick(3);
  EXPECT_TRUE(fired.empty());
  // Inside without a press: nothing; with one: once.
  place_hero(1.0f, 0.0f);
  tick(3);
  EXPECT_TRUE(fired.empty());
  trigger_action_button();
  tick(3);
  EXPECT_EQ(fired, (std::vector<u32>{1}));
  tick(3);
  EXPECT_EQ(fired.size(), 1u);
}

TEST_F(Triggers, LeavingFiresOnceAfterTheHeroWasInside) {
  // Outside from the start: never inside, so no leaving.
  place_hero(25.0f, 0.0f);
  tick(3, true);
  ASSERT_TRUE(trigger("leaving")->flags & TRF_ACTIVE);
  EXPECT_TRUE(fired.empty());
  place_hero(20.5f, 0.0f);
  tick(3);
  EXPECT_TRUE(fired.empty());
  place_hero(23.0f, 0.0f);
  tick(1);
  EXPECT_EQ(fired, (std::vector<u32>{2}));
  tick(5);
  EXPECT_EQ(fired.size(), 1u);
}

TEST_F(Triggers, AOneShotStaysOffUntilAScriptEnablesIt) {
  place_hero(40.0f, 0.0f);
  tick(3, true);
  EXPECT_EQ(fired, (std::vector<u32>{3}));
  EXPECT_EQ(def("once")->enabled, 0);
  place_hero(30.0f, 0.0f);
  tick(3);
  place_hero(40.0f, 0.0f);
  tick(3);
  EXPECT_EQ(fired.size(), 1u);
  enable_trigger(def("once"), 1);
  tick(3);
  EXPECT_EQ(fired, (std::vector<u32>{3, 3}));
}

TEST_F(Triggers, NothingFiresByConditionsWhileTheHeroTalksOrMeditates) {
  place_hero(40.0f, 0.0f);
  tick(1, true);
  tarvel_push_game_mode(TGM_NPC);
  tick(3);
  EXPECT_TRUE(fired.empty());
  tarvel_pop_game_mode();
  for (s32 state : {8, 9, 10}) {
    record_.hero_state = state;
    tick(2);
    EXPECT_TRUE(fired.empty()) << state;
  }
  record_.hero_state = 0;
  tick(2);
  EXPECT_EQ(fired, (std::vector<u32>{3}));
}

TEST_F(Triggers, NearnessActivatesWithoutPassingTheRange) {
  // 43.2 beyond the radius of 2 the trigger is on the active list, yet out of range.
  place_hero(60.0f + 45.0f, 60.0f);
  tick(1, true);
  trigger_struct* t = trigger("in_range");
  EXPECT_TRUE(t->flags & TRF_ACTIVE);
  EXPECT_EQ(is_in_range(t), 0);
  tick(3);
  EXPECT_TRUE(fired.empty());
  // Beyond 45.2 it leaves the list at the next pass, which comes every 120 ticks.
  place_hero(60.0f + 45.5f, 60.0f);
  tick(1);
  EXPECT_TRUE(t->flags & TRF_ACTIVE);
  tick(TRIGGER_PROXIMITY_TICKS);
  EXPECT_FALSE(t->flags & TRF_ACTIVE);
  EXPECT_EQ(find_in_rvlist(as_rvhdr(t), trigger_active_list()), nullptr);
}

TEST_F(Triggers, AFireRequestAndFireTriggerIgnoreAnEmptyMask) {
  place_hero(0.0f, 58.0f);
  tick(3, true);
  EXPECT_TRUE(fired.empty());  // mask 0 never fires by itself, and it is disabled
  enable_trigger(def("flagged"), 1);
  tick(2);
  EXPECT_TRUE(fired.empty());
  trigger("flagged")->flags |= TRF_FIRE;
  tick(2);
  EXPECT_EQ(fired, (std::vector<u32>{5}));
  fire_trigger(def("flagged"));  // off the list's conditions, even far away
  place_hero(200.0f, 200.0f);
  tick(2);
  EXPECT_EQ(fired, (std::vector<u32>{5, 5}));
}

TEST_F(Triggers, TimedEnablingWaitsForTheCalendar) {
  record_.calendar = tarvel_time{1, 2, 3, 4, 10, 0};
  place_hero(60.0f, 60.0f);
  tick(1, true);
  trigger_set_time_for_enable(def("in_range"), 1, 0, 30);
  EXPECT_EQ(def("in_range")->enabled, 0);
  tick(3);
  EXPECT_TRUE(fired.empty());
  record_.calendar.minute = 30;  // equal is not later
  tick(2);
  EXPECT_TRUE(fired.empty());
  record_.calendar.minute = 31;
  tick(1);
  EXPECT_EQ(fired, (std::vector<u32>{4}));
  EXPECT_EQ(trigger("in_range")->timed_action, TRIGGER_TIMED_NONE);
  // Disabling after a year: on until then.
  trigger_set_time_for_enable(def("in_range"), 0, 4, 1);
  EXPECT_EQ(def("in_range")->enabled, 1);
  EXPECT_EQ(trigger("in_range")->timed_time.year, 2);
}

TEST_F(Triggers, TheTileSetUpMarksTheScriptsChoice) {
  record_.state_flags |= TARVEL_TILE_SETUP_RUNNING;
  enable_trigger(def("range_button"), 0);
  EXPECT_TRUE(trigger("range_button")->flags & TRF_SCRIPT_SET);
  record_.state_flags &= u8(~TARVEL_TILE_SETUP_RUNNING);
  enable_trigger(def("leaving"), 0);
  EXPECT_FALSE(trigger("leaving")->flags & TRF_SCRIPT_SET);
}

TEST_F(Triggers, TemporaryTriggersGoWithTheirTile) {
  const s32 fn = get_script_function_by_name(script_, "report_1");
  trigger_struct* inside = add_temporary_trigger(510, TRIGGER_ONE_SHOT, TRIGGER_IN_RANGE, 1, fn,
                                                 1031.0f, 0.0f, 1030.0f, 1.0f);
  trigger_struct* far =
      add_temporary_trigger(511, 0, TRIGGER_IN_RANGE, 1, fn, 1080.0f, 0.0f, 1080.0f, 1.0f);
  ASSERT_TRUE(inside && far);
  EXPECT_TRUE(inside->flags & TRF_TEMPORARY);
  const s32 interior = get_tile_from_position(inside->definition->centre);
  EXPECT_EQ(inside->tile, interior);
  place_hero(1031.0f, 1030.0f);
  tick(2, true);
  EXPECT_EQ(fired, (std::vector<u32>{1}));
  // Both go, the one near the hero and the one he never came near.
  delete_triggers_from_tile(interior);
  EXPECT_EQ(find_trigger_by_id(510), nullptr);
  EXPECT_EQ(find_trigger_by_id(511), nullptr);
  EXPECT_TRUE(find_trigger_by_id(trigger("range_button")->id));
}

TEST_F(Triggers, OnePickupTriggerRunsAtATime) {
  static tarvel_pui pickups[2];  // two empty pickup records, below 4 GB
  const s32 slow = get_script_function_by_name(script_, "slow");
  trigger_struct* a =
      add_temporary_trigger(600, TRIGGER_PICKUP, 0, 1, slow, 0.0f, 0.0f, -50.0f, 1.0f);
  trigger_struct* b =
      add_temporary_trigger(601, TRIGGER_PICKUP, 0, 1, slow, 0.0f, 0.0f, -50.0f, 1.0f);
  a->definition->pickup = &pickups[0];
  b->definition->pickup = &pickups[1];
  EXPECT_EQ(execute_trigger(a), 1);
  EXPECT_EQ(execute_trigger(b), 0);  // waits
  EXPECT_EQ(as_trigger_item(record_.running_pickup_trigger), a);
  tick(40);
  EXPECT_EQ(fired, (std::vector<u32>{9}));
  EXPECT_FALSE(a->flags & TRF_RUNNING);
  EXPECT_EQ(item_check(&record_.running_pickup_trigger), nullptr);
  EXPECT_EQ(execute_trigger(b), 1);
}

// Command 440: the running character fires a trigger by id, and the trigger records the
// character (by its data row) as its source, kind 3; a firing by fire_trigger records none.
TEST_F(Triggers, ACharacterFiringATriggerIsItsSource) {
  static npc_data_row row;
  static tarvel_npc_struct npc;
  npc = {};
  npc.row = &row;
  trigger_struct* t = trigger("flagged");
  ASSERT_TRUE(t);
  static u32 words[2];
  auto npc_fire_trigger = [](s32 id) {
    words[0] = 1;
    words[1] = u32(id);
    current_args = words;
    script_callable_function_table[440 - 1].get()();
  };
  // Without a running character, or with an id no trigger has, nothing fires.
  g_active_npc = nullptr;
  npc_fire_trigger(t->id);
  g_active_npc = &npc;
  npc_fire_trigger(-5);
  tick(2);
  EXPECT_TRUE(fired.empty());
  EXPECT_EQ(t->source_kind, TRIGGER_SOURCE_NONE);

  npc_fire_trigger(t->id);
  EXPECT_EQ(t->source_kind, TRIGGER_SOURCE_NPC);
  EXPECT_EQ(t->source, &row);
  g_active_npc = nullptr;
  tick(2);
  EXPECT_EQ(fired, (std::vector<u32>{5}));

  fire_trigger(def("flagged"));
  EXPECT_EQ(t->source_kind, TRIGGER_SOURCE_NONE);
  EXPECT_EQ(t->source, nullptr);
  tick(2);
  EXPECT_EQ(fired, (std::vector<u32>{5, 5}));
}

}  // namespace
