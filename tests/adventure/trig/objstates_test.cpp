// objstates_test.cpp -- stateful pieces on world objects without art: states set at once and by a
// timed movement, a state past its table ignored, a two-leaf door that opens, holds and closes
// with its sounds, reopened while closing, kept open, silent during meditation; the door paths
// and the door trigger, and a door opened from its trigger's function; the hero turning out
// through a door, with his side-step toward the doorway's axis taken from his animation table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "adventure/hero/hero.h"
#include "adventure/trig/trig.h"
#include "scene/anim/rv_anim.h"
#include "tests/adventure/trig/trig_fixture.h"
#include "tests/combat/held_animation.h"

static std::vector<s32> door_sounds;
extern "C" hsl_sound_handle __wrap__Z15pan_vol_snd_reqiff(s32 id, f32, f32) {
  door_sounds.push_back(id);
  return 1;
}
// Every piece is heard at full volume, wherever the camera is.
extern "C" f32 __wrap__Z24get_volume_from_distancePK8RVVECTORff(const RVVECTOR*, f32, f32) {
  return 1.0f;
}

namespace {

std::vector<s32> sorted(std::vector<s32> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Leaves 5 and 6 of a door (object 40, parts 1 and 2) swing open by a turn of 1.0 and slide 1.0;
// the gate (template 7, object 41) jumps between its states.
constexpr char kRegion[] = R"(
table object_states int int int table float float float
  row 5, 6, 1, tab:leaf_a, 0.0, 1.25, 1.5
  row 6, 5, 2, tab:leaf_b, 0.0, 1.25, 1.5
  row 7, -1, 1, tab:gate, 1.5707964, 2.25, 1.0
end
table leaf_a int float float float float float float float float float float float float
  row 110, 0.1, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.05, 0.0, 0.0, 0.0, 0.0
  row 100, 0.1, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.05, 0.0, 0.0, 1.0, 0.0
end
table leaf_b int float float float float float float float float float float float float
  row 111, 0.1, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.05, 0.0, 0.0, 0.0, 0.0
  row 101, 0.1, 0.0, 0.0, -1.0, 0.0, 0.0, 0.0, 0.05, 0.0, 0.0, -1.0, 0.0
end
table gate int float float float float float float float float float float float float
  row -1, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0
  row -1, 0.0, 0.0, 0.0, 0.0, 2.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0
end
function trigger_40_door_1
  _tarvel_open_door 1, 1
end
function open_door_and_enter
end
function npc_go_out_of_house
end
)";

class ObjectStates : public TrigFixture {
 protected:
  void SetUp() override {
    TrigFixture::SetUp();
    ASSERT_TRUE(load_stateful_region(kRegion));
    for (s32 id : {5, 6}) add_tarvel_template(id, 4, nullptr);
    add_object_to_tile(12, 5, 40, 0.0f, 0.0f, 0.0f, 0.0f);
    gate_ = add_gate();
    ASSERT_TRUE(gate_);
    // The second leaf, as the art gives a door two pieces in one object.
    tarvel_obj* door = find_tarvel_object_struct_by_uid(40);
    ASSERT_TRUE(door && door->infos);
    leaf_b_ = tarvel_sobj_info{};
    leaf_b_.object = door;
    leaf_b_.instance = -1;
    leaf_b_.tmpl = find_tarvel_template(6);
    leaf_b_.position[0] = leaf_b_.initial_position[0] = 2.0f;
    door->infos->next = &leaf_b_;
    leaf_a_ = door->infos;
    door_sounds.clear();
  }
  void TearDown() override {
    if (leaf_a_) leaf_a_->next = nullptr;
    TrigFixture::TearDown();
  }
  // Frames until the piece is in `state` with no door process; false after `limit` frames.
  bool run_until(const tarvel_sobj_info* piece, s32 state, s32 limit) {
    for (s32 i = 0; i < limit; ++i) {
      if (piece->current_state == state && !item_check(&piece->door_process)) return true;
      game_frame_logic();
    }
    return false;
  }
  tarvel_sobj_info leaf_b_;
  tarvel_sobj_info* leaf_a_ = nullptr;
  tarvel_sobj_info* gate_ = nullptr;
};

TEST_F(ObjectStates, StatesSetAtOnceAndAStatePastTheTableIgnored) {
  EXPECT_EQ(find_stateful_piece(40, 2), &leaf_b_);
  EXPECT_EQ(find_stateful_piece(40, 3), nullptr);
  EXPECT_EQ(find_door_partner_sobj(leaf_a_), &leaf_b_);
  EXPECT_EQ(find_door_partner_sobj(gate_), nullptr);
  tarvel_set_object_to_state(41, 1, 1);
  EXPECT_EQ(gate_->current_state, 1);
  EXPECT_FLOAT_EQ(gate_->position[1], 2.0f);
  // The gate's table has two states: a third is ignored, as is a negative one.
  for (s32 past : {2, 7, -1}) {
    tarvel_set_object_to_state(41, 1, past);
    EXPECT_EQ(gate_->current_state, 1) << past;
    EXPECT_FLOAT_EQ(gate_->position[1], 2.0f) << past;
  }
  // A transition without speed lands on its target at the end of its first tick.
  tarvel_transition_object_to_state(41, 1, 0);
  EXPECT_EQ(gate_->current_state, 1);
  frames(1);
  EXPECT_EQ(gate_->current_state, 0);
  EXPECT_FLOAT_EQ(gate_->position[1], 0.0f);
}

TEST_F(ObjectStates, ADoorOpensHoldsAndClosesBothLeaves) {
  tarvel_open_door_sobj(leaf_a_, 0);
  EXPECT_EQ(door_sounds, (std::vector<s32>{}));  // the processes start at their first turn
  frames(1);
  EXPECT_EQ(sorted(door_sounds), (std::vector<s32>{100, 101}));
  frames(25);
  EXPECT_EQ(leaf_a_->current_state, 1);
  EXPECT_EQ(leaf_b_.current_state, 1);
  EXPECT_FLOAT_EQ(leaf_a_->position[0], 1.0f);
  EXPECT_FLOAT_EQ(leaf_b_.position[0], 1.0f);
  EXPECT_FLOAT_EQ(leaf_b_.rotation[1], -1.0f);
  EXPECT_TRUE(item_check(&leaf_a_->door_process));  // holding
  EXPECT_TRUE(run_until(leaf_a_, 0, 600));
  EXPECT_TRUE(run_until(&leaf_b_, 0, 30));
  EXPECT_EQ(sorted(door_sounds), (std::vector<s32>{100, 101, 110, 111}));
  EXPECT_FLOAT_EQ(leaf_a_->position[0], 0.0f);
}

TEST_F(ObjectStates, ReopenedWhileClosingItTurnsBackSilentlyAndHoldsAgain) {
  tarvel_open_door_sobj(leaf_a_, 0);
  // Until the closing has begun and moved a little.
  for (s32 i = 0; i < 700 && door_sounds.size() < 4; ++i) frames(1);
  ASSERT_EQ(door_sounds.size(), 4u);
  frames(5);
  const f32 part_way = leaf_a_->position[0];
  EXPECT_GT(part_way, 0.0f);
  EXPECT_LT(part_way, 1.0f);
  tarvel_open_door_sobj(leaf_a_, 0);
  frames(1);
  EXPECT_GT(leaf_a_->position[0], part_way);  // back toward open from where it stood
  frames(20);
  EXPECT_EQ(leaf_a_->current_state, 1);
  EXPECT_EQ(door_sounds.size(), 4u);  // no second opening sound
  // A fresh hold of 480 ticks before it closes again.
  frames(400);
  EXPECT_EQ(leaf_a_->current_state, 1);
  EXPECT_TRUE(run_until(leaf_a_, 0, 200));
  EXPECT_EQ(door_sounds.size(), 6u);
}

TEST_F(ObjectStates, AStayOpenDoorNeverCloses) {
  tarvel_open_door_sobj(leaf_a_, 1);
  EXPECT_TRUE(run_until(leaf_a_, 1, 60));
  frames(600);
  EXPECT_EQ(leaf_a_->current_state, 1);
  EXPECT_EQ(leaf_b_.current_state, 1);
  EXPECT_EQ(sorted(door_sounds), (std::vector<s32>{100, 101}));
}

TEST_F(ObjectStates, DuringMeditationADoorMovesInSilence) {
  tarvel_push_game_mode(TGM_MEDITATION);
  tarvel_open_door_sobj(leaf_a_, 1);
  EXPECT_TRUE(run_until(leaf_a_, 1, 60));
  EXPECT_TRUE(door_sounds.empty());
}

TEST_F(ObjectStates, DoorPathsAndTheDoorTrigger) {
  EXPECT_EQ(count_doors(), 2);  // the two-leaf door once, the gate
  generate_door_paths();
  ASSERT_EQ(door_paths_made, 2);
  const tarvel_door_path* door = get_door_path((1 << 28) | 40);
  ASSERT_TRUE(door);
  EXPECT_EQ(get_door_path((2 << 28) | 40), door);  // both leaves share it
  EXPECT_EQ(get_door_path((3 << 28) | 40), nullptr);
  // The doorway's centre is the leaves' midpoint (1, 0, 0); facing 0 points along +z.
  const f32 expected[4][3] = {{1, 0, 3}, {1, 0, -3}, {1, 0, -3}, {1, 0, 3}};
  for (s32 i = 0; i < DOOR_WAYPOINTS; ++i)
    for (s32 k = 0; k < 3; ++k)
      EXPECT_NEAR(door->points[i].position[k], expected[i][k], 1e-5f) << i << " " << k;
  EXPECT_NEAR(door->points[0].heading, RV_PI, 1e-5f);
  EXPECT_NEAR(door->points[1].heading, 0.0f, 1e-5f);
  EXPECT_EQ(door->points[0].function, get_script_function_by_name(script_, "open_door_and_enter"));
  EXPECT_EQ(door->points[2].function, 0);  // the script has no "open_door_and_exit"
  EXPECT_EQ(door->points[3].function, get_script_function_by_name(script_, "npc_go_out_of_house"));
  // The gate faces +x: its path runs along x through (10, 0, 10).
  const tarvel_door_path* gate = get_door_path((1 << 28) | 41);
  ASSERT_TRUE(gate);
  EXPECT_NEAR(gate->points[0].position[0], 13.0f, 1e-4f);
  EXPECT_NEAR(gate->points[1].position[0], 7.0f, 1e-4f);
  // The door's trigger stands at c + d (1.25 - 0.25); the gate's function is missing, so no
  // trigger for it.
  trigger_struct* t = find_trigger_by_id((1 << 28) | 40);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->definition->kind, TRIGGER_DOOR);
  EXPECT_EQ(t->definition->conditions, TRIGGER_IN_RANGE | TRIGGER_BUTTON);
  EXPECT_NEAR(t->definition->centre[2], 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(t->definition->radius, 1.5f);
  EXPECT_EQ(find_trigger_by_id((1 << 28) | 41), nullptr);
  // Made again (a second set-up pass), no second trigger is added.
  generate_door_paths();
  s32 count = 0;
  for (rvptr* n = first_rvptr(trigger_world_list()); n; n = next_rvptr(n)) ++count;
  EXPECT_EQ(count, 1);
  // The trigger's function opens its door.
  ASSERT_EQ(execute_trigger(t), 1);
  EXPECT_TRUE(run_until(leaf_a_, 1, 60));
  EXPECT_TRUE(run_until(&leaf_b_, 1, 60));
}

}  // namespace

namespace {

// A door path along z through the origin: outside at +3, inside at -3.
tarvel_door_path z_door() {
  tarvel_door_path p{};
  const f32 z[4] = {3.0f, -3.0f, -3.0f, 3.0f};
  for (s32 i = 0; i < DOOR_WAYPOINTS; ++i) p.points[i].position[2] = z[i];
  return p;
}

TEST(DoorTurn, TheWalkOutEndsOnTheAxisByDistanceOrByTime) {
  const tarvel_door_path path = z_door();
  // Facing the inside waypoint already and on the axis: done at once.
  {
    door_turn_state st{0.0f, 0};
    f32 heading = RV_PI;
    EXPECT_EQ(door_turn_step(&st, &path, RVVECTOR{0.0f, 0.0f, 0.0f}, &heading), DOOR_TURN_DONE);
  }
  // On the axis but facing away: turns 0.04 a tick until it faces W2, then done.
  {
    door_turn_state st{0.0f, 0};
    f32 heading = RV_PI - 0.1f;
    EXPECT_EQ(door_turn_step(&st, &path, RVVECTOR{}, &heading), DOOR_TURN_GOING);
    EXPECT_NEAR(heading, RV_PI - 0.06f, 1e-5f);
    EXPECT_EQ(door_turn_step(&st, &path, RVVECTOR{}, &heading), DOOR_TURN_GOING);
    EXPECT_EQ(door_turn_step(&st, &path, RVVECTOR{}, &heading), DOOR_TURN_DONE);
    EXPECT_NEAR(heading, RV_PI, 1e-5f);
  }
  // Stepping toward the axis, facing the way out: done once within 0.8 (squared) of it.
  {
    door_turn_state st{door_axis_distance2(&path, RVVECTOR{2.0f, 0.0f, 0.0f}), 0};
    f32 heading = std::atan2(-2.0f, -3.0f);
    f32 x = 2.0f;
    s32 r = DOOR_TURN_GOING;
    while (r == DOOR_TURN_GOING && x > -2.0f) {
      x -= 0.1f;
      r = door_turn_step(&st, &path, RVVECTOR{x, 0.0f, 0.0f}, &heading);
    }
    EXPECT_EQ(r, DOOR_TURN_DONE);
    EXPECT_NEAR(x, 0.8f, 1e-4f);
  }
  // Walking away from the axis, no longer turning: the growing distance ends it.
  {
    door_turn_state st{door_axis_distance2(&path, RVVECTOR{1.0f, 0.0f, 0.0f}), 0};
    f32 heading = std::atan2(-1.1f, -3.0f);
    EXPECT_EQ(door_turn_step(&st, &path, RVVECTOR{1.1f, 0.0f, 0.0f}, &heading), DOOR_TURN_DONE);
    // Still turning, it only stops walking.
    st = door_turn_state{door_axis_distance2(&path, RVVECTOR{1.0f, 0.0f, 0.0f}), 0};
    heading = 0.0f;
    EXPECT_EQ(door_turn_step(&st, &path, RVVECTOR{1.1f, 0.0f, 0.0f}, &heading), DOOR_TURN_STOP);
  }
  // Off the axis and never moving: the distance never grows; 120 ticks end it.
  {
    door_turn_state st{door_axis_distance2(&path, RVVECTOR{2.0f, 0.0f, 0.0f}), 0};
    f32 heading = 0.0f;
    s32 ticks = 0, r = DOOR_TURN_GOING;
    while (r != DOOR_TURN_DONE && ticks < 500) {
      r = door_turn_step(&st, &path, RVVECTOR{2.0f, 0.0f, 0.0f}, &heading);
      ++ticks;
    }
    EXPECT_EQ(ticks, DOOR_TURN_TICKS);
  }
}

TEST(DoorTurn, TheSideStepGoesBySideBeyondTheAxisDistance) {
  // W0 (0, 0, 3) and W1 (0, 0, -3): the side value is -6 x; the squared distance x^2 + y^2.
  const tarvel_door_path path = z_door();
  const struct {
    RVVECTOR hero;
    s32 entry;
  } cases[] = {
      {{2.0f, 0.0f, 0.0f}, HERO_STEP_LEFT_ANIMATION},    // side below 0
      {{-2.0f, 0.0f, 1.0f}, HERO_STEP_RIGHT_ANIMATION},  // side above 0
      {{0.9f, 0.0f, -2.0f}, HERO_STEP_LEFT_ANIMATION},   // 0.81: beyond 0.8
      {{0.89f, 0.0f, 0.0f}, -1},                         // 0.7921: near enough, no step
      {{0.0f, 0.95f, 0.0f}, HERO_STEP_RIGHT_ANIMATION},  // the height counts; side 0 steps right
      {{0.0f, 0.0f, 5.0f}, -1},                          // on the axis, outside the door
  };
  for (const auto& c : cases)
    EXPECT_EQ(door_step_animation(&path, c.hero), c.entry)
        << "hero at " << c.hero.x << ", " << c.hero.y << ", " << c.hero.z;
}

// The hero turning out of an interior through the door: his animation process blends into the
// side-step of his animation table, and nothing when the table stops before it.
class DoorTurnHero : public ObjectStates {
 protected:
  void SetUp() override {
    ObjectStates::SetUp();
    saved_door_ = exterior_door_of_interior;
    door_path_ = z_door();
    leaf_a_->door_path = &door_path_;
    door_ = leaf_a_;
    exterior_door_of_interior = [] { return door_; };
    // Each entry its own length, to tell them apart.
    for (s32 i = 0; i <= HERO_PORTAL_ANIMATION; ++i)
      tarvel_animations[i] = held_animation(10 + i, &blocks_);
    tarvel_animation_count = HERO_PORTAL_ANIMATION + 1;
    process_ = make_hero_process(hero_, hero_animation(0));
    ASSERT_TRUE(process_);
    suspend_hero_state_process();
    anim_ = as_rvpdata_anim(item_check(&record_.hero_anim));
    ASSERT_TRUE(anim_);
  }
  void TearDown() override {
    if (rvproc_lives(process_)) rvhdr_destroy(&process_->hdr);
    exterior_door_of_interior = saved_door_;
    leaf_a_->door_path = nullptr;
    for (auto& entry : tarvel_animations) entry = nullptr;
    tarvel_animation_count = 0;
    for (void* b : blocks_) free_mem(b);
    blocks_.clear();
    ObjectStates::TearDown();
  }
  // The animation the hero plays after the routine's first tick, from (x, 0, 0) facing +z (away
  // from the inside waypoint, so that he is still turning).
  const anim_script* turned_from(f32 x) {
    place_hero(x, 0.0f);
    turn_to_face_exterior_door();
    return anim_->cur.anim.get();
  }
  static inline tarvel_sobj_info* door_ = nullptr;
  tarvel_sobj_info* (*saved_door_)() = nullptr;
  tarvel_door_path door_path_;
  std::vector<void*> blocks_;
  rvproc* process_ = nullptr;
  rvpdata_anim* anim_ = nullptr;
};

TEST_F(DoorTurnHero, HeStepsWithTheSideStepOfHisSide) {
  EXPECT_EQ(turned_from(2.0f), hero_animation(HERO_STEP_LEFT_ANIMATION));
  EXPECT_EQ(turned_from(-2.0f), hero_animation(HERO_STEP_RIGHT_ANIMATION));
  // Near the axis he only turns: the animation stays as it was.
  const anim_script* before = anim_->cur.anim.get();
  EXPECT_EQ(turned_from(0.5f), before);
  // A section that stops before the side-steps: no step, and nothing else played in its place.
  tarvel_animation_count = HERO_STEP_LEFT_ANIMATION;
  EXPECT_EQ(turned_from(-2.0f), before);
}

}  // namespace
