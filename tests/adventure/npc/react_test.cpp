// react_test.cpp -- the NPCs against the hero without art: the punch's reach and cone, the aimed
// punch's frames and count, the running hero's shove of the NPC whose cylinder he touched (not
// restarted while it lasts), the alarm within 10 units, the quarter the hero stands in, the
// reacting flags, an attack's hit left for the hero's knock-down, and no blood when blood is off.
#include <cassert>
#include <cmath>

#include "fight/collision/collision.h"
#include "finishers/blood/blood.h"
#include "frontend/client/client.h"
#include "npc_fixture.h"
#include "scene/obj/rv_obj.h"

namespace {

constexpr f32 kDegree = 0.017453292f;

class React : public NpcFixture {
 protected:
  void SetUp() override {
    NpcFixture::SetUp();
    hero_ = rvobj{};
    hero_.hdr.instance = 1;
    item_set(&record_.hero, &hero_.hdr);
    record_.hero_state = 3;  // punching
    record_.current_tile = 12;
  }
  // An NPC at (x, z) whose model is ready.
  tarvel_npc_struct* npc_at(f32 x, f32 z, s32 number = 0) {
    tarvel_npc_struct* npc = add_npc(row(x, z, number));
    assert(made_ < kModels);
    rvobj* obj = &objects_[made_];
    *obj = rvobj{};
    slots_[made_] = npc_model_slot{};
    pdatas_[made_] = npc_process_data{};
    obj->pos = {x, 0.0f, z};
    slots_[made_].model = obj;
    npc->slot = &slots_[made_];
    // Its collision cylinder, carrying the NPC's id as the world list's copy does.
    shapes_[made_] = collision_obj{};
    shapes_[made_].hdr.instance = 1;
    shapes_[made_].id = u32(npc->collision_id);
    item_set(&pdatas_[made_].shape, &shapes_[made_].hdr);
    give_model(npc, obj, &pdatas_[made_++]);
    return npc;
  }
  static collision_obj* shape_of(const tarvel_npc_struct* npc) {
    return reinterpret_cast<collision_obj*>(item_check(&npc->pdata->shape));
  }
  static inline rvobj hero_;  // a record of the low arena that the mode record's handle reaches
  // The models, in the low arena as the process data's handles need: a few for each test.
  static constexpr int kModels = 16;
  static inline rvobj objects_[kModels];
  static inline npc_model_slot slots_[kModels];
  static inline npc_process_data pdatas_[kModels];
  static inline collision_obj shapes_[kModels];
  int made_ = 0;
};

TEST_F(React, APunchLandsWithinItsReachAndCone) {
  struct Case {
    f32 x, z, heading;
    s32 hit;
  } cases[] = {
      {0.0f, 1.4f, 0.0f, 1},                                                    // in front
      {0.0f, 1.6f, 0.0f, 0},                                                    // too far
      {1.4f * std::sin(40 * kDegree), 1.4f * std::cos(40 * kDegree), 0.0f, 0},  // 40 degrees off
      {1.4f * std::sin(25 * kDegree), 1.4f * std::cos(25 * kDegree), 0.0f, 1},  // within 0.5
      {-0.1f, 1.4f, 6.2f, 1},  // headings either side of a whole turn are near each other
  };
  for (const Case& c : cases) {
    tarvel_npc_struct* npc = npc_at(c.x, c.z);
    hero_.ang.y = c.heading;
    EXPECT_EQ(npc_hit_by_punch(npc, 1.5f, 0.5f), c.hit) << c.x << ", " << c.z;
    remove_npc(npc->row);
  }
  tarvel_npc_struct* npc = npc_at(0.0f, 1.0f);
  hero_.ang.y = 0.0f;
  record_.hero_state = 2;  // running, not punching
  EXPECT_EQ(npc_hit_by_punch(npc, 1.5f, 0.5f), 0);
  record_.hero_state = 3;
  npc->model_ready = 0;
  EXPECT_EQ(npc_hit_by_punch(npc, 1.5f, 0.5f), 0);
  npc->model_ready = 1;
  item_clear(&record_.hero);
  EXPECT_EQ(npc_hit_by_punch(npc, 1.5f, 0.5f), 0);
}

TEST_F(React, TheAimedPunchCountsOnFramesSixToEightWithTheSlotsReach) {
  tarvel_npc_struct* npc = npc_at(0.0f, 1.4f);
  npc->slots[NPC_EV_PUNCHED] = {7, 1.5f, 1};
  EXPECT_EQ(npc_hero_punch_check(npc, 5.0f), 0);
  EXPECT_EQ(npc_hero_punch_check(npc, 9.0f), 0);
  EXPECT_EQ(npc_hero_punch_check(npc, 7.0f), 1);
  EXPECT_EQ(npc->punch_counter, 1);
  EXPECT_EQ(npc->event, NPC_EV_PUNCHED);
  EXPECT_EQ(npc_hero_punch_check(npc, 7.0f), 0);  // already reacting
  EXPECT_EQ(npc->punch_counter, 1);
  tarvel_npc_struct* far_ = npc_at(0.0f, 1.6f);
  far_->slots[NPC_EV_PUNCHED] = {7, 1.5f, 1};
  EXPECT_EQ(npc_hero_punch_check(far_, 6.0f), 0);
  far_->slots[NPC_EV_PUNCHED].parameter = 2.0f;  // the slot's parameter is the reach
  EXPECT_EQ(npc_hero_punch_check(far_, 6.0f), 1);
}

TEST_F(React, ARunningHeroShovesTheNpcOfTheShapeOnceWhileTheShoveLasts) {
  // Two NPCs that are no first rows of their tables: both carry id 0x10001 on their cylinders.
  // A shape names its NPC, so the later one is shoved, not the earlier one of the id.
  tarvel_npc_struct* first = npc_at(0.0f, 3.0f, 1);
  tarvel_npc_struct* npc = npc_at(0.0f, 1.0f);
  tarvel_npc_struct* other = npc_at(1.0f, 1.0f);
  collision_obj* shape = shape_of(npc);
  ASSERT_EQ(npc->collision_id, HERO_COLLISION_ID_BASE);
  ASSERT_EQ(other->collision_id, HERO_COLLISION_ID_BASE);
  for (tarvel_npc_struct* n : {first, npc, other}) n->slots[NPC_EV_SHOVED] = {9, 0.0f, 1};
  const s32 id = HERO_COLLISION_ID_BASE;
  record_.hero_state = 1;  // walking: nothing
  EXPECT_EQ(npc_collision_callback(id, shape), 0);
  EXPECT_EQ(npc->event, NPC_EV_NORMAL);
  record_.hero_state = 2;
  EXPECT_EQ(npc_collision_callback(s32(0x80000001u), shape), 0);  // a world shape, not an NPC
  const collision_obj stray{};
  EXPECT_EQ(npc_collision_callback(id, &stray), 1);  // nobody's
  EXPECT_EQ(npc_collision_callback(id, nullptr), 1);
  EXPECT_EQ(npc_collision_callback(id, shape), 1);
  EXPECT_EQ(npc->event, NPC_EV_SHOVED);
  EXPECT_EQ(first->event, NPC_EV_NORMAL);  // not the NPC of the id
  EXPECT_EQ(other->event, NPC_EV_NORMAL);
  npc->wait_counter = 5.0f;  // the reaction's script under way
  EXPECT_EQ(npc_collision_callback(id, shape), 1);
  EXPECT_EQ(npc->wait_counter, 5.0f);
  EXPECT_EQ(npc_collision_callback(id, shape_of(other)), 1);
  EXPECT_EQ(other->event, NPC_EV_SHOVED);
  EXPECT_EQ(first->event, NPC_EV_NORMAL);
  // The hero NPC's shape is his before any NPC of the list.
  npc_hero_npc = first;
  EXPECT_EQ(npc_of_collision(shape_of(first)), first);
  npc_hero_npc = nullptr;
}

TEST_F(React, HittingSomeoneAlarmsTheNpcsWithinTenUnits) {
  tarvel_npc_struct* victim = npc_at(0.0f, 0.0f);
  tarvel_npc_struct* near_ = npc_at(0.0f, 9.9f);
  tarvel_npc_struct* far_ = npc_at(10.1f, 0.0f);
  tarvel_npc_struct* alarmed = npc_at(-3.0f, 0.0f);
  for (tarvel_npc_struct* n : {victim, near_, far_, alarmed}) n->slots[NPC_EV_VIOLENCE] = {5, 0, 1};
  alarmed->event = NPC_EV_VIOLENCE;
  alarmed->wait_counter = 4.0f;
  npc_manager_start();
  npc_build_near_list();
  g_active_npc = victim;
  npc_punch_reaction_standard_setup();
  EXPECT_EQ(near_->event, NPC_EV_VIOLENCE);
  EXPECT_EQ(far_->event, NPC_EV_NORMAL);
  EXPECT_EQ(victim->event, NPC_EV_NORMAL);
  EXPECT_EQ(alarmed->wait_counter, 4.0f);  // not started again
  g_active_npc = nullptr;
}

TEST_F(React, TheReactingStateComesAndGoesWithItsGroundPoints) {
  tarvel_npc_struct* npc = npc_at(0.0f, 2.0f);
  rvobj* obj = npc_model_object(npc);
  obj->pos_vel = {1.0f, 2.0f, 3.0f};
  obj->ang_vel = {0.1f, 0.2f, 0.3f};
  npc->path.current = 2;
  g_active_npc = npc;
  npc_punch_reaction_standard_setup();
  EXPECT_EQ(npc->flags & NPC_REACTING, NPC_REACTING);
  EXPECT_EQ(obj->pos_vel.y, 0.0f);
  EXPECT_EQ(obj->ang_vel.z, 0.0f);
  EXPECT_EQ(obj->ground_colls.get(), npc_punched_ground_colls);
  EXPECT_EQ(npc_punch_reaction_check_data(), 1);
  npc_punch_reaction_standard_shutdown();
  EXPECT_EQ(npc->flags & NPC_REACTING, 0u);
  EXPECT_EQ(npc->path.current, -1);
  EXPECT_EQ(obj->ground_colls.get(), npc_ground_colls);  // the NPC's own feet again
  EXPECT_EQ(npc_prepare_for_unconscious_state(), 1);
  EXPECT_EQ(npc->flags & NPC_REACTING, NPC_IGNORE_EVENTS);
  EXPECT_EQ(npc_shove_reaction_standard_setup(), 1);
  EXPECT_EQ(npc->flags & NPC_REACTING, NPC_REACTING);
  npc->path.current = 1;
  npc_shove_reaction_standard_shutdown();
  EXPECT_EQ(npc->flags & NPC_REACTING, 0u);
  EXPECT_EQ(npc->path.current, -1);
  item_clear(&record_.hero);
  EXPECT_EQ(npc_punch_reaction_check_data(), 0);
  g_active_npc = nullptr;
}

TEST_F(React, AnAttacksHitIsLeftForTheHerosNextKnockDown) {
  tarvel_npc_struct* npc = npc_at(0.0f, 1.0f);
  g_active_npc = npc;
  record_.hero_state = 0;
  npc_attack(0, 9);  // a blow without a knock-down leaves nothing
  EXPECT_EQ(record_.hero_state, 11);
  EXPECT_EQ(record_.unconscious_hours, 0);
  EXPECT_EQ(record_.unconscious_camera_script, 0);
  npc_attack(6, 2);  // six hours down, camera script 2 meanwhile
  EXPECT_EQ(record_.unconscious_hours, 6);
  EXPECT_EQ(record_.unconscious_camera_script, 2);
  EXPECT_FALSE(npc->flags & NPC_IGNORE_EVENTS);
  g_active_npc = nullptr;
}

TEST_F(React, TheHerosQuarterAroundTheNpcsHeading) {
  struct Case {
    f32 heading, dx, dz;
    s32 quarter;
  } cases[] = {
      {0.0f, 0.0f, 1.0f, 0},       {0.0f, 1.0f, 0.0f, 1},  {0.0f, 0.0f, -1.0f, 2},
      {0.0f, -1.0f, 0.0f, 3},      {0.0f, -0.5f, 1.0f, 0}, {3.1415927f, 0.0f, -1.0f, 0},
      {1.5707964f, 0.0f, 1.0f, 3}, {6.0f, 0.1f, -1.0f, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(npc_collision_quarter(c.heading, c.dx, c.dz), c.quarter)
        << c.heading << " " << c.dx << " " << c.dz;
  tarvel_npc_struct* npc = npc_at(0.0f, 2.0f);
  g_active_npc = npc;
  EXPECT_EQ(npc_get_collision_direction_in_script(), 2);  // the hero at the origin, behind it
  npc_model_object(npc)->ang.y = 3.1415927f;
  EXPECT_EQ(npc_get_collision_direction_in_script(), 0);
  g_active_npc = nullptr;
  EXPECT_EQ(npc_get_collision_direction_in_script(), 0);
}

TEST_F(React, NoBloodFallsWhenBloodIsOff) {
  static s32 finds;
  finds = 0;
  const blood_fx_layer saved = blood_fx;
  blood_fx.find = [](const char*, s32) -> fx_handle {
    ++finds;
    return 0;
  };
  const s32 level = game_settings.blood_level;
  g_active_npc = npc_at(0.0f, 2.0f);
  game_settings.blood_level = 0;
  npc_start_blood_fall();
  EXPECT_EQ(finds, 0);
  game_settings.blood_level = 3;
  npc_start_blood_fall();  // on, but without the effect: still nothing
  EXPECT_EQ(finds, 1);
  EXPECT_EQ(find_rvproc_pid(PID_BLOOD_FALL), nullptr);
  game_settings.blood_level = level;
  blood_fx = saved;
  g_active_npc = nullptr;
}

}  // namespace
