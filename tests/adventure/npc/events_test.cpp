// events_test.cpp -- events: the slots read from the row, resolution in order with the skip after
// a forced change, overrides, enabling; schedules: the current entry by specificity and by the
// most recent beginning, the next entry and its application, resets and knock-out recovery; the
// wait counter of hidden NPCs.
#include "npc_fixture.h"

namespace {

npc_waypoint morning_path[2] = {{{5, 0, 5}, 0.0f, 0, 0}, {{6, 0, 5}, 0.0f, 0, 0}};
npc_waypoint noon_path[2] = {{{-5, 0, -5}, 0.0f, 0, 0}, {{-6, 0, -5}, 0.0f, 0, 0}};
npc_waypoint afternoon_path[2] = {{{20, 0, 20}, 0.0f, 0, 0}, {{21, 0, 20}, 0.0f, 0, 0}};

constexpr s32 ANY = TIME_ANY;
npc_schedule_row schedule[] = {
    {{ANY, ANY, ANY, ANY, 8, 0}, 11, 0, 0, 1},    // every day at 08:00
    {{ANY, ANY, ANY, 3, 8, 0}, 12, 31, 0, 1},     // weekday 3 at 08:00
    {{ANY, ANY, ANY, ANY, 12, 0}, 13, 0, 0, 1},   // every day at noon
    {{ANY, ANY, ANY, ANY, 14, 0}, 14, 0, 0, 1},   // every day at 14:00
    {{ANY, ANY, ANY, ANY, 20, 0}, 15, 0, 0, 1},   // every day at 20:00
    {{ANY, ANY, ANY, ANY, ANY, 0}, 99, 0, 0, 1},  // no hour: never used
    {{1, 2, 3, 4, 9, 0}, 98, 0, 0, 1},            // every date field: never used
    {{ANY, ANY, ANY, ANY, 21, 0}, 97, 0, 0, 0},   // only when due
};

class Events : public NpcFixture {
 protected:
  void SetUp() override {
    NpcFixture::SetUp();
    schedule[0].path = addr_to_word(morning_path);
    schedule[1].path = addr_to_word(morning_path);
    schedule[2].path = addr_to_word(noon_path);
    schedule[3].path = addr_to_word(afternoon_path);
    schedule[4].path = addr_to_word(morning_path);
    table(schedule, 40, s32(std::size(schedule)), "schedule");
    table(morning_path, 41, 2);
    table(noon_path, 42, 2);
    table(afternoon_path, 43, 2);
  }
  tarvel_npc_struct* scheduled(f32 x = 0.0f, f32 z = 0.0f) {
    npc_data_row* r = row(x, z, 5);
    r->schedule = addr_to_word(schedule);
    return add_npc(r);
  }
  void frame() { npc_dispatch_timed_events_for_all_npcs(); }
};

TEST_F(Events, SevenSlotsComeFromTheRow) {
  npc_data_row* r = row(0, 0, 3);
  for (s32 e = 0; e < NPC_ROW_EVENTS; ++e) r->events[e] = {e == 2 ? 0 : 100 + e, 1.5f * e};
  r->unique = 1;
  r->start_script = 77;  // the eighth pair would read these two as a script and its parameter
  tarvel_npc_struct* npc = add_npc(r);
  ASSERT_NE(npc, nullptr);
  EXPECT_EQ(npc->table_number, 3);
  EXPECT_EQ(npc->collision_id, 0x10004);
  EXPECT_EQ(npc->slots[1].script, 101);
  EXPECT_FLOAT_EQ(npc->slots[6].parameter, 9.0f);
  EXPECT_EQ(npc->slots[2].enabled, 0);
  EXPECT_EQ(npc->slots[0].enabled, 1);
  EXPECT_EQ(npc->slots[7].script, 0);
  EXPECT_EQ(npc->slots[7].enabled, 0);
  EXPECT_EQ(npc->path.path_number, 0);  // no schedule
  EXPECT_EQ(npc->nav_goal, -3);
  EXPECT_EQ(find_npc_by_data(r), npc);
  npc_data_row* big = row(0, 0, 0x10000);
  EXPECT_EQ(add_npc(big), nullptr);
  EXPECT_EQ(npc_list_count(), 1);
  remove_npc(r);
  EXPECT_EQ(npc_list_count(), 0);
  EXPECT_EQ(find_npc_by_data(r), nullptr);
}

TEST_F(Events, HeroNearIsEnteredOnceAndAgainAfterItsScript) {
  npc_data_row* r = row(0, 0, 1);
  r->events[NPC_EV_HERO_NEAR] = {21, 5.0f};
  tarvel_npc_struct* npc = add_npc(r);
  put_hero(4.9f, 0.0f);
  npc_resolve_events(npc);
  EXPECT_EQ(npc->event, NPC_EV_HERO_NEAR);
  EXPECT_TRUE(npc->flags & NPC_SKIP_RESOLVE);
  npc_resolve_events(npc);  // the skipped resolution
  EXPECT_FALSE(npc->flags & NPC_SKIP_RESOLVE);
  npc_resolve_events(npc);  // not re-entered while it runs
  EXPECT_EQ(npc->event, NPC_EV_HERO_NEAR);
  npc_event_script_ended(npc);
  EXPECT_EQ(npc->event, NPC_EV_NORMAL);
  EXPECT_FALSE(npc->flags & NPC_SKIP_RESOLVE);
  npc_resolve_events(npc);
  EXPECT_EQ(npc->event, NPC_EV_HERO_NEAR);
  npc_event_script_ended(npc);
  put_hero(5.0f, 0.0f);  // at the radius: not near
  npc_resolve_events(npc);
  EXPECT_EQ(npc->event, NPC_EV_NORMAL);
  hero = false;
  npc->slots[NPC_EV_HERO_LEAVES] = {22, 3.0f, 1};
  npc_resolve_events(npc);  // no hero counts as having left
  EXPECT_EQ(npc->event, NPC_EV_HERO_LEAVES);
}

TEST_F(Events, ResolutionWaitsOutMeditationIgnoringAndKnockOuts) {
  npc_data_row* r = row(0, 0, 1);
  r->events[NPC_EV_HERO_NEAR] = {21, 5.0f};
  tarvel_npc_struct* npc = add_npc(r);
  put_hero(1.0f, 0.0f);
  tarvel_push_game_mode(TGM_MEDITATION);
  npc_resolve_events(npc);
  EXPECT_EQ(npc->event, NPC_EV_NORMAL);
  tarvel_pop_game_mode();
  for (u32 f : {u32(NPC_IGNORE_EVENTS), u32(NPC_KNOCKED_OUT)}) {
    npc->flags = f;
    npc_resolve_events(npc);
    EXPECT_EQ(npc->event, NPC_EV_NORMAL);
  }
  npc->flags = 0;
  npc_enable_event(npc, NPC_EV_HERO_NEAR, 0);
  npc_resolve_events(npc);
  EXPECT_EQ(npc->event, NPC_EV_NORMAL);
  // Nobody reacts while a script holds the hero NPC in event 7.
  record_.game_mode_top = -1;  // the last mode is never popped: out of meditation
  tarvel_npc_struct* held = add_npc(row(9.0f, 9.0f, 2));
  held->event = NPC_EV_OVERRIDE;
  npc_hero_npc = held;
  npc_enable_event(npc, NPC_EV_HERO_NEAR, 1);
  npc_resolve_events(npc);
  EXPECT_EQ(npc->event, NPC_EV_NORMAL);
  npc_hero_npc = nullptr;
  npc_resolve_events(npc);
  EXPECT_EQ(npc->event, NPC_EV_HERO_NEAR);
}

// Taking control of a shown NPC stops its object; a punch's set-up lets it leave the ground.
TEST_F(Events, TakingControlStopsTheObjectAndAPunchLetsItOffTheGround) {
  static rvobj obj;  // in the low arena that the process data's handle reaches
  static npc_process_data pdata;
  obj = rvobj{};
  pdata = npc_process_data{};
  tarvel_npc_struct* npc = add_npc(row(0, 0, 1));
  give_model(npc, &obj, &pdata);
  obj.pos_vel = {0.1f, 0.2f, 0.3f};
  obj.ang_vel = {0.0f, 0.5f, 0.0f};
  npc_take_control_of_him(npc, 55);
  EXPECT_EQ(npc->event, NPC_EV_OVERRIDE);
  EXPECT_FLOAT_EQ(obj.pos_vel.x + obj.pos_vel.y + obj.pos_vel.z, 0.0f);
  EXPECT_FLOAT_EQ(obj.ang_vel.y, 0.0f);
  npc_force_state_for_npc(npc, NPC_EV_PUNCHED);
  obj.behaviour |= RVOBJ_PULL_DOWN | RVOBJ_GROUNDED;
  npc_run_event_setup(npc);
  EXPECT_EQ(obj.behaviour & (RVOBJ_PULL_DOWN | RVOBJ_GROUNDED), RVOBJ_GROUNDED);
  EXPECT_TRUE(npc->flags & NPC_IGNORE_EVENTS);
  npc->pdata = nullptr;
  npc->model_ready = 0;
}

TEST_F(Events, OverridesFreezeAndEnableEventSevenChangesNothing) {
  tarvel_npc_struct* npc = add_npc(row(0, 0, 1));
  npc->flags = NPC_ENGAGED | NPC_SPEAKING;
  npc_enable_event(npc, NPC_EV_OVERRIDE, 0);
  npc_enable_event(npc, 8, 1);
  npc_enable_event(npc, -1, 1);
  EXPECT_EQ(npc->slots[NPC_EV_OVERRIDE].enabled, 0);
  npc_take_control_of_him(npc, 55);
  EXPECT_EQ(npc->event, NPC_EV_OVERRIDE);
  EXPECT_EQ(npc->slots[NPC_EV_OVERRIDE].script, 55);
  // The override keeps the busy bits; its set-up runs when its script starts.
  EXPECT_EQ(npc->flags & (NPC_ENGAGED | NPC_SPEAKING), NPC_ENGAGED | NPC_SPEAKING);
  npc->flags |= NPC_FROZEN | NPC_IGNORE_EVENTS | NPC_KEEP_SHOWN;
  npc_signal_event(npc, NPC_EV_TALK);  // ignored while it ignores events
  EXPECT_EQ(npc->event, NPC_EV_OVERRIDE);
  npc_restart_his_normal_behavior(npc);
  EXPECT_EQ(npc->event, NPC_EV_NORMAL);
  EXPECT_EQ(npc->flags & (NPC_FROZEN | NPC_IGNORE_EVENTS | NPC_KEEP_SHOWN | NPC_ENGAGED), 0u);
  npc->slots[NPC_EV_TALK] = {33, 0.0f, 1};
  npc_signal_event(npc, NPC_EV_TALK);
  EXPECT_EQ(npc->event, NPC_EV_TALK);
  npc_restart_his_normal_behavior(npc);  // event 3 is left alone
  EXPECT_EQ(npc->event, NPC_EV_TALK);
}

TEST_F(Events, WeekdayRowOutranksTheEveryDayRow) {
  set_time(3, 9);
  tarvel_npc_struct* npc = scheduled();
  frame();
  EXPECT_EQ(npc->slots[0].script, 12);
  EXPECT_EQ(npc->slots[3].script, 31);
  npc_list_reset();
  set_time(4, 9);
  npc = scheduled();
  frame();
  EXPECT_EQ(npc->slots[0].script, 11);
  EXPECT_EQ(npc->slots[3].script, 0);
}

TEST_F(Events, LateRowIsCurrentTheNextMorning) {
  set_time(2, 7);  // the 20:00 row began last
  tarvel_npc_struct* npc = scheduled();
  frame();
  EXPECT_EQ(npc->slots[0].script, 15);
  EXPECT_EQ(npc->next_entry, &schedule[0]);
  npc_schedule_row late = schedule[4];
  EXPECT_EQ(is_this_a_current_event_for_today(&late, &record_.calendar), 1);
  late.when.weekday = 2;  // a given weekday begins at its hour
  EXPECT_EQ(is_this_a_current_event_for_today(&late, &record_.calendar), 0);
  late.when.weekday = 5;
  EXPECT_EQ(is_this_a_current_event_for_today(&late, &record_.calendar), 0);
}

TEST_F(Events, ResetPlacesTheNpcAndADueEntryWalksIt) {
  set_time(1, 12);
  tarvel_npc_struct* npc = scheduled(50, 50);
  frame();  // the first frame: current entry at noon, placed on its path
  EXPECT_EQ(npc->slots[0].script, 13);
  EXPECT_EQ(npc->path.table, noon_path);
  EXPECT_EQ(npc->path.path_number, 42);
  EXPECT_EQ(npc->path.current, 0);
  EXPECT_EQ(npc->row->pos[0], -5.0f);
  ASSERT_EQ(npc->next_entry, &schedule[3]);
  EXPECT_EQ(npc->next_entry_time.hour, 14);
  set_time(1, 13, 59);
  frame();
  EXPECT_EQ(npc->slots[0].script, 13);
  set_time(1, 14);
  npc->event = NPC_EV_NORMAL;
  frame();  // due: the new script, walking to the first waypoint of the new path
  EXPECT_EQ(npc->slots[0].script, 14);
  EXPECT_EQ(npc->path.table, afternoon_path);
  EXPECT_EQ(npc->path.current, -1);
  EXPECT_EQ(npc->path.target, 0);
  EXPECT_EQ(npc->row->pos[0], -5.0f);
  EXPECT_EQ(npc->next_entry, &schedule[4]);
  // A reset with a hold on places the NPC; the holds and the ignoring end.
  npc->flags |= NPC_HOLD | NPC_IGNORE_EVENTS;
  npc_reset_all_timed_events();
  set_time(1, 12, 30);
  frame();
  EXPECT_EQ(npc->path.table, noon_path);
  EXPECT_EQ(npc->row->pos[0], -5.0f);
  EXPECT_EQ(npc->path.current, 0);
  EXPECT_EQ(npc->flags & (NPC_HOLD | NPC_IGNORE_EVENTS | NPC_RESET_TIMED), 0u);
}

TEST_F(Events, KnockedOutNpcRecoversAtItsNextEntry) {
  set_time(1, 12);
  tarvel_npc_struct* npc = scheduled();
  frame();
  npc->flags |= NPC_KNOCKED_OUT;
  npc->punch_counter = 3;
  set_time(1, 14);
  frame();
  EXPECT_EQ(npc->flags & NPC_KNOCKED_OUT, 0u);
  EXPECT_EQ(npc->punch_counter, 0);
  EXPECT_EQ(npc->event, NPC_EV_NORMAL);
  EXPECT_EQ(npc->slots[0].script, 14);
  // With a hold the recovery only moves it to its second stage; the entry waits.
  set_time(1, 20);
  npc->flags |= NPC_KNOCKED_OUT | NPC_HOLD;
  frame();
  EXPECT_EQ(npc->flags & (NPC_KNOCKED_OUT | NPC_HOLD | NPC_HOLD_2), NPC_HOLD_2);
  EXPECT_EQ(npc->slots[0].script, 14);
  npc->flags &= ~NPC_HOLD_2;
  frame();
  EXPECT_EQ(npc->slots[0].script, 15);
}

TEST_F(Events, NoCurrentEntryClearsTheOrdinaryScriptUnlessFrozen) {
  npc_schedule_row only_due[] = {{{ANY, ANY, ANY, ANY, 21, 0}, 97, 0, 0, 0}};
  table(only_due, 44, 1);
  set_time(1, 10);
  npc_data_row* r = row(0, 0, 6);
  r->schedule = addr_to_word(only_due);
  r->events[0] = {5, 0.0f};
  tarvel_npc_struct* npc = add_npc(r);
  npc->flags |= NPC_FROZEN;
  frame();
  EXPECT_EQ(npc->slots[0].script, 5);
  npc->flags &= ~NPC_FROZEN;
  npc->next_entry = nullptr;
  frame();
  EXPECT_EQ(npc->slots[0].script, 0);
  EXPECT_EQ(npc->next_entry, &only_due[0]);
}

TEST_F(Events, WakeUpTimeMovesOnlyOnceItHasPassed) {
  set_time(1, 10);
  tarvel_npc_struct* npc = add_npc(row(0, 0, 1));
  npc_set_wake_up_time(npc, 1, 3);
  EXPECT_EQ(npc->wake_up_time.hour, 13);
  npc_set_wake_up_time(npc, 0, 30);  // still ahead: unchanged
  EXPECT_EQ(npc->wake_up_time.hour, 13);
  EXPECT_EQ(npc->wake_up_time.minute, 0);
}

TEST_F(Events, WaitCountersOfHiddenNpcs) {
  tarvel_npc_struct* npc = add_npc(row(0, 0, 1));
  auto runs = [npc](f32 initial) {
    s32 n = 1;
    while (!npc_wait_step(npc, initial) && n < 10000) ++n;
    return n;
  };
  npc->script_anim_speed = 2.0f;
  const f32 sixty = npc_anim_wait_counter(npc, 60.0f);
  EXPECT_EQ(sixty, 31.0f);
  EXPECT_EQ(runs(sixty), 31);
  EXPECT_EQ(npc->wait_counter, 0.0f);
  npc->script_anim_speed = 0.0f;  // no division by zero: counts as 1
  EXPECT_EQ(npc_anim_wait_counter(npc, 60.0f), 61.0f);
  npc->script_anim_speed = -2.0f;
  EXPECT_EQ(npc_anim_wait_counter(npc, 60.0f), 61.0f);
  game_speed = 1.2f;
  inverse_game_speed = 1.0f / 1.2f;
  EXPECT_NEAR(npc_sleep_counter(60.0f), 51.0f, 1e-4f);
  EXPECT_EQ(runs(npc_sleep_counter(60.0f)), 51);
  for (int i = 0; i < 3; ++i) npc_wait_park(npc, NPC_WAIT_NEVER_LONG);
  EXPECT_EQ(npc->wait_counter, 1000.0f);
}

}  // namespace
