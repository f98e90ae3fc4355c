// pendulum_test.cpp -- the pendulum-rope actor on the set-piece background: its placement, the
// drive and its pause, strikes by fighters (once per serial, the launching blow and the jerk at
// the rope's end), body contacts (the push-out, the swing into a fighter and its bounce), the
// strikes on fighters by facing, the shared hit-sound rate, the shadow pebble and the impact
// setter. The running obstacle event's pad sources, the hand-overs, the stumble, the effects, the
// camera and the chest test are the test's.

#include <cmath>
#include <string>
#include <vector>

#include "arenas/debris/debris.h"
#include "fight/collision/collision.h"
#include "kernel/proc/rv_services.h"
#include "kernel/script/script_functions.h"
#include "scene/cmds/script_cmds.h"
#include "tests/arenas/setpieces/setpieces_fixture.h"

namespace {

constexpr f32 kPi = 3.14159265f;
constexpr s32 kSlot = 2, kRopeSlot = 3;
constexpr f32 kLength = 3.0f, kMass = 2.0f, kForce = 0.01f;

// The running obstacle event as the pad sources give it.
struct fake_event {
  RVVECTOR fighter, opponent;
  s32 player = 0, serial = 0, state = 0;
  u32 flags = 0;
  RVVECTOR angles;
};
fake_event g_event;

struct hand_over {
  rvobj* fighter;
  s32 function;
};
std::vector<hand_over> g_hand_overs;
std::vector<rvproc_entry*> g_stumbles;
std::vector<std::string> g_effects;
u32 g_reaction_flags = 0;
s32 g_reaction_power = 2;
s32 g_chest_to_screen = 0;
s32 g_refresh = 60;

void event_source(s32 source, RVVECTOR* v) {
  switch (source) {
    case 20: *v = g_event.opponent; break;
    case 21: *v = g_event.fighter; break;
    case 26: v->x = f32(g_event.player); break;
    case 27: v->x = f32(g_event.serial); break;
    case 28: v->x = f32(g_event.state); break;
    case 29: v->x = f32(g_event.flags); break;
    case 30: *v = g_event.angles; break;
    default: break;
  }
}

}  // namespace

extern "C" void __wrap__Z43xfer_player_proc_to_script_manual_messagingiP5rvobji(s32, rvobj* o,
                                                                                s32 function) {
  g_hand_overs.push_back({o, function});
}
extern "C" void __wrap__Z16xfer_player_procP6rvprocPFfvE(rvproc*, rvproc_entry* entry) {
  g_stumbles.push_back(entry);
}
extern "C" void __wrap__Z30bgnd_launch_fx_at_bid_of_rvobjPKcP5rvobji(const char* name, rvobj*,
                                                                     s32) {
  g_effects.emplace_back(name);
}
extern "C" u32 __wrap__Z28reaction_fetch_current_flagsi(s32) { return g_reaction_flags; }
extern "C" s32 __wrap__Z34reaction_fetch_current_power_leveli(s32) { return g_reaction_power; }
extern "C" s32 __wrap__Z21is_my_chest_to_screenv() { return g_chest_to_screen; }

namespace {

f32 idle() { return 1.0f; }

class Pendulum : public SetPieceTest {
 protected:
  void SetUp() override {
    SetPieceTest::SetUp();
    g_event = {};
    g_hand_overs.clear();
    g_stumbles.clear();
    g_effects.clear();
    g_reaction_flags = 0;
    g_reaction_power = 2;
    g_chest_to_screen = 0;
    g_refresh = 60;
    exec_tick_ctr = 1000;
    saved_source_ = bgnd_services.spad_event_source;
    saved_refresh_ = rv_services.refresh_rate;
    bgnd_services.spad_event_source = event_source;
    rv_services.refresh_rate = [] { return g_refresh; };
    for (int i = 0; i < 2; ++i) {
      fighters_[i] = get_rvobj(RVOBJ_ID_PLAYER_1 + i, make_clump({1}));
      g_game_info.players[i].obj = fighters_[i];
      g_game_info.players[i].proc =
          create_rvproc(8, get_rvproc_nostack(nullptr), 0x1001 + i, idle, nullptr);
    }
    start_rope_proc();
    // Hangs straight down from (0, 5, 0): the arm (3, 0, 0) turned -pi/2 about z.
    ql_place_slave_in_bgnd(kSlot, kRopeSlot, "SLAVE", 0, 0.0f, 5.0f, 0.0f, kLength, 0.0f, 0.0f,
                           -kPi / 2, 0.1f, 0.2f, 0.3f, kMass, kForce, 0.0f);
    p_ = pendulum_of(kSlot);
    ASSERT_NE(p_, nullptr);
    actor_ = bgnd_get_preload_obj(kSlot);
    ASSERT_NE(actor_, nullptr);
  }
  void TearDown() override {
    bgnd_services.spad_event_source = saved_source_;
    rv_services.refresh_rate = saved_refresh_;
    for (int i = 0; i < 2; ++i) {
      g_game_info.players[i].obj = nullptr;
      g_game_info.players[i].proc = nullptr;
    }
    g_game_info.bgnd.collision_info = {};
    forget_debris();
    terminate_bgnd_collisions();
    exec_tick_ctr = 0;
    SetPieceTest::TearDown();
  }
  static bool reports_on() {
    for (rvptr* n = first_rvptr(&constrain_info.obstacles); n; n = next_rvptr(n)) {
      auto* o = reinterpret_cast<obstacle*>(n->target.get());
      if (o && o->id == kSlot + PENDULUM_SHAPE_ID_BASE) return !(o->flags & OBSTACLE_DISABLED);
    }
    ADD_FAILURE() << "no obstacle";
    return false;
  }
  // A strike (no touch bit) by player 0 standing at `at`, his opponent at the origin: the actor
  // goes along the line from the opponent to him.
  void strike(s32 serial, RVVECTOR at = {1.0f, 0.0f, 0.0f}) {
    g_event = {};
    g_event.fighter = at;
    g_event.serial = serial;
    ql_npc_slave_plyr_process_collision(kSlot);
  }
  // A body contact by player 0 at `at` facing along `heading`, in state `state`.
  void touch(RVVECTOR at, f32 heading, s32 state) {
    g_event = {};
    g_event.fighter = at;
    g_event.flags = OBSTACLE_EVENT_TOUCH;
    g_event.state = state;
    g_event.angles = {0.0f, heading, 0.0f};
    fighters_[0]->ang.y = heading;
    ql_npc_slave_plyr_process_collision(kSlot);
  }

  pendulum_actor* p_ = nullptr;
  rvobj* actor_ = nullptr;
  rvobj* fighters_[2] = {};
  decltype(bgnd_services.spad_event_source) saved_source_ = nullptr;
  decltype(rv_services.refresh_rate) saved_refresh_ = nullptr;
};

TEST_F(Pendulum, IsPlacedOnItsRopeWithItsDriveBrainAndCylinder) {
  EXPECT_NEAR(actor_->pos.x, 0.0f, 1e-5f);
  EXPECT_NEAR(actor_->pos.y, 2.0f, 1e-5f);
  EXPECT_NEAR(actor_->pos.z, 0.0f, 1e-5f);
  EXPECT_NEAR(actor_->ang.y, 0.2f, 1e-5f);
  EXPECT_EQ(actor_->light_flags, 4u);
  EXPECT_FLOAT_EQ(p_->heading, 0.17444445f * kSlot);
  EXPECT_EQ(p_->push_timer, 3000);
  EXPECT_EQ(p_->flags, 0u);
  EXPECT_EQ(procs_with_pid(BGND_PID_NPC_BRAIN), 1);
  EXPECT_TRUE(reports_on());
  rope_record* rope = bgnd_find_rope(kRopeSlot);
  ASSERT_NE(rope, nullptr);
  EXPECT_EQ(rope->attach_obj.get(), actor_);
  EXPECT_EQ(rope->attach_bone, 8);
  // Turned (3, 0, 0) by x first, then y, then z: a quarter turn about y points it along -z.
  ql_place_slave_in_bgnd(4, 5, "SLAVE", 0, 1.0f, 5.0f, 0.0f, kLength, 0.0f, kPi / 2, 0.0f, 0.0f,
                         0.0f, 0.0f, kMass, kForce, 0.0f);
  rvobj* other = bgnd_get_preload_obj(4);
  ASSERT_NE(other, nullptr);
  EXPECT_NEAR(other->pos.x, 1.0f, 1e-5f);
  EXPECT_NEAR(other->pos.z, -3.0f, 1e-5f);
  // A slot outside the preload slots places nothing.
  ql_place_slave_in_bgnd(15, 6, "SLAVE", 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0);
  EXPECT_EQ(pendulum_of(15), nullptr);
}

TEST_F(Pendulum, AContactStopsTheDriveFifteenSecondsThenItRampsInOverTwentyFour) {
  const RVVECTOR rope = {0.0f, 1.0f, 0.0f};
  for (s32 hz : {60, 50}) {
    g_refresh = hz;
    touch({0.2f, 0.0f, 0.0f}, 0.0f, 1);
    EXPECT_EQ(p_->push_timer, -15 * hz) << hz;
    // Off: straight down, and nothing of it lies across a vertical rope.
    RVVECTOR a;
    ql_get_desired_acceleration(p_, &a, &rope);
    EXPECT_NEAR(a.x, 0.0f, 1e-7f);
    EXPECT_NEAR(a.z, 0.0f, 1e-7f);
    struct ramp_case {
      s32 timer;
      f32 k;
    };
    for (const ramp_case c :
         {ramp_case{0, 0.0f}, ramp_case{6 * hz, 0.25f}, ramp_case{12 * hz, 0.5f},
          ramp_case{24 * hz, 1.0f}, ramp_case{100 * hz, 1.0f}}) {
      p_->push_timer = c.timer;
      p_->heading = kPi / 2;  // along +x
      ql_get_desired_acceleration(p_, &a, &rope);
      const f32 len = std::sqrt(c.k * c.k + 36.0f);
      EXPECT_NEAR(a.x, c.k / len * kForce / kMass, 1e-6f) << hz << " " << c.timer;
      EXPECT_NEAR(a.y, 0.0f, 1e-7f);  // the part along the rope removed
    }
  }
  // The brain counts the pause down a tick at a time.
  g_refresh = 60;
  touch({0.2f, 0.0f, 0.0f}, 0.0f, 1);
  run_frames(900);
  EXPECT_EQ(p_->push_timer, 0);
}

TEST_F(Pendulum, AStrikeMovesTheActorOncePerSerialAndLeavesItsReportsOn) {
  // Speed 0.05; a still actor spins at 0.08, not negated.
  const u16 first[] = {0, 0, randu0_draw(100, 50)};
  random_script(first, 3);
  strike(7);
  // (m x 0 + v + 0.9 v) / (m + 1) along +x, v = 0.05 (power 2).
  EXPECT_NEAR(p_->vel.x, 1.9f * 0.05f / 3.0f, 1e-6f);
  EXPECT_NEAR(p_->vel.z, 0.0f, 1e-7f);
  EXPECT_NEAR(p_->spin, 0.08f, 1e-6f);
  EXPECT_EQ(world.count(272), 1);
  EXPECT_TRUE(reports_on());
  EXPECT_EQ(p_->push_timer, -900);
  const RVVECTOR once = p_->vel;
  strike(7);  // the same blow reported again
  EXPECT_EQ(p_->vel.x, once.x);
  EXPECT_EQ(world.count(272), 1);
  EXPECT_TRUE(reports_on());  // the repeated report does not leave the actor deaf
  const u16 none[] = {0, 0, 0, 0};
  random_script(none, 4);
  strike(8);
  EXPECT_GT(p_->vel.x, once.x);
  EXPECT_EQ(world.count(272), 2);
  // The other player's serials are his own.
  random_script(none, 4);
  g_event = {};
  g_event.fighter = {1.0f, 0.0f, 0.0f};
  g_event.player = 1;
  g_event.serial = 7;
  ql_npc_slave_plyr_process_collision(kSlot);
  EXPECT_EQ(world.count(272), 3);
}

TEST_F(Pendulum, AStrikeSpeedFollowsThePowerOfTheBlow) {
  struct power_case {
    s32 power;
    f32 base;
  };
  for (const power_case c :
       {power_case{4, 0.095f}, power_case{3, 0.07f}, power_case{2, 0.05f}, power_case{1, 0.05f}}) {
    p_->vel = {};
    g_reaction_power = c.power;
    const u16 top[] = {65535, 0, 0, 0};
    random_script(top, 4);
    strike(100 + c.power);
    const f32 range = c.power >= 2 ? 0.08f : 0.05f;
    EXPECT_NEAR(p_->vel.x, 1.9f * (c.base + range) / 3.0f, 1e-6f) << c.power;
  }
}

TEST_F(Pendulum, ALaunchingBlowFliesItUpAndItJerksWithBloodAtTheRopesEnd) {
  g_reaction_flags = 0x80;
  const u16 none[] = {0, 0, 0};
  random_script(none, 3);
  strike(1);
  EXPECT_FLOAT_EQ(p_->vel.y, 0.2f);
  EXPECT_NEAR(p_->vel.x, 0.205f * 1.9f * 0.05f / 3.0f, 1e-6f);
  EXPECT_TRUE(p_->flags & PENDULUM_FLYING);
  EXPECT_NEAR(p_->spin, 0.02f, 1e-6f);
  int n = 0;
  while (g_effects.empty() && n < 200) {
    frame();
    ++n;
  }
  ASSERT_EQ(g_effects.size(), 2u);
  EXPECT_EQ(g_effects[0], "slave_blood_burst");
  EXPECT_EQ(g_effects[1], "slave_blood_spurt");
  EXPECT_EQ(world.count(271), 1);
  EXPECT_EQ(world.count(3421), 1);
  EXPECT_NEAR(p_->vel.y, 0.08f - kForce, 1e-6f);  // jerked up, then falling again this tick
  // The next taut fall is slow: the flight ends and the rope holds it again.
  n = 0;
  while ((p_->flags & PENDULUM_FLYING) && n < 200) {
    frame();
    ++n;
  }
  EXPECT_FALSE(p_->flags & PENDULUM_FLYING);
  EXPECT_EQ(world.count(271), 1);
  run_frames(30);
  RVVECTOR anchor = {0.0f, 5.0f, 0.0f};
  EXPECT_NEAR(dist_v3_to_v3(&actor_->pos, &anchor), kLength, 0.05f);
}

TEST_F(Pendulum, AFighterWalkingIntoTheStillActorPushesItOutAndSetsItSwingingAtPiOverSix) {
  struct push_case {
    s32 state;
    u16 spin_roll;  // randu0(100) for a still spin
    f32 speed;
    bool spins;
  };
  for (const push_case c : {push_case{1, randu0_draw(100, 79), 0.065f, true},
                            push_case{0, randu0_draw(100, 80), 0.02f, false}}) {
    actor_->pos = {0.0f, 2.0f, 0.0f};
    p_->vel = {};
    p_->spin = 0.0f;
    const u16 draws[] = {c.spin_roll, 0};
    random_script(draws, 2);
    touch({0.2f, 0.0f, 0.0f}, 0.0f, c.state);
    EXPECT_NEAR(actor_->pos.x, -0.25f, 1e-5f) << c.state;  // 0.45 from him
    EXPECT_NEAR(std::hypot(p_->vel.x, p_->vel.z), c.speed, 1e-5f);
    // Away from him (-x), turned by pi/6.
    EXPECT_NEAR(std::atan2(p_->vel.z, -p_->vel.x), kPi / 6, 1e-3f);
    EXPECT_EQ(p_->vel.y, 0.0f);
    EXPECT_EQ(p_->spin != 0.0f, c.spins);
    EXPECT_TRUE(reports_on());
  }
  // A fighter well above the actor is not heard.
  p_->vel = {};
  p_->push_timer = 3000;
  touch({0.0f, 3.9f, 0.0f}, 0.0f, 1);
  EXPECT_EQ(p_->vel.x, 0.0f);
  EXPECT_EQ(p_->push_timer, 3000);
}

TEST_F(Pendulum, ASwingIntoAFighterStrikesHimAndBouncesByWhatTheStrikeStarted) {
  struct swing_case {
    f32 heading;  // of the fighter
    s32 state;
    f32 restitution;  // along the bounce axis
    s32 function;     // handed over, or 0
  };
  // The actor at (0.6, 2, 0) moving +x at 0.12 toward the fighter at (2, 0, 0).
  const f32 dot06 = std::asin(0.6f);                                      // facing (0.6, 0, 0.8)
  for (const swing_case c : {swing_case{kPi / 2, 0, -0.05f, 10},          // from behind: struck
                             swing_case{dot06, 0, 0.2f, 0},               // no window: not struck
                             swing_case{kPi / 2, 0x100, 0.7f, 0},         // a state that is not hit
                             swing_case{kPi / 2, 0x2800, -0.05f, 10}}) {  // 0x2000: struck
    actor_->pos = {0.6f, 2.0f, 0.0f};
    p_->vel = {0.12f, 0.0f, 0.0f};
    g_hand_overs.clear();
    touch({2.0f, 0.0f, 0.0f}, c.heading, c.state);
    RVVECTOR f;
    uv_from_angle_y(&f, c.heading);
    const f32 before = 0.12f * f.x;
    const f32 after = p_->vel.x * f.x + p_->vel.z * f.z;
    EXPECT_NEAR(after, -c.restitution * before, 1e-5f) << c.state << " " << c.heading;
    const f32 across_before = 0.12f * f.z, across_after = p_->vel.x * f.z - p_->vel.z * f.x;
    EXPECT_NEAR(across_after, across_before, 1e-5f);
    if (c.function) {
      ASSERT_EQ(g_hand_overs.size(), 1u);
      EXPECT_EQ(g_hand_overs[0].fighter, fighters_[0]);
      EXPECT_EQ(g_hand_overs[0].function, c.function);
    } else {
      EXPECT_TRUE(g_hand_overs.empty());
    }
  }
}

TEST_F(Pendulum, TheActorStrikesByTheFightersFacing) {
  world.camera = get_rvobj(0x7777, make_clump({1}));
  world.camera->pos = {0.0f, 1.0f, 10.0f};
  actor_->pos = {0.0f, 2.0f, 0.0f};
  struct hurt_case {
    f32 speed;
    f32 heading;  // of the fighter; the actor moves along +x
    f32 fighter_z;
    s32 chest;
    s32 function;  // 0: none; -1: the stumble
    s32 result;
  };
  for (const hurt_case c : {
           hurt_case{0.12f, kPi / 2, 0.0f, 0, 10, 1},   // along his facing
           hurt_case{0.11f, kPi / 2, 0.0f, 0, 0, 0},    // too slow for that
           hurt_case{0.13f, -kPi / 2, 0.0f, 0, 9, 1},   // against it
           hurt_case{0.12f, -kPi / 2, 0.0f, 0, -1, 0},  // too slow: he stumbles
           hurt_case{0.2f, 0.0f, 1.0f, 0, 11, 1},       // beside: the actor farther, back to us
           hurt_case{0.2f, 0.0f, 1.0f, 1, 12, 1},       // farther, chest to us
           hurt_case{0.2f, 0.0f, -1.0f, 1, 11, 1},      // nearer, chest to us
           hurt_case{0.2f, 0.0f, -1.0f, 0, 12, 1},      // nearer, back to us
       }) {
    g_hand_overs.clear();
    g_stumbles.clear();
    g_chest_to_screen = c.chest;
    fighters_[1]->pos = {0.0f, 0.0f, c.fighter_z};
    fighters_[1]->ang.y = c.heading;
    p_->vel = {c.speed, 0.0f, 0.0f};
    EXPECT_EQ(ql_npc_hurt_player(p_, 1, c.speed), c.result) << c.speed << " " << c.heading;
    if (c.function > 0) {
      ASSERT_EQ(g_hand_overs.size(), 1u);
      EXPECT_EQ(g_hand_overs[0].fighter, fighters_[1]);
      EXPECT_EQ(g_hand_overs[0].function, c.function) << c.fighter_z << " " << c.chest;
    } else {
      EXPECT_TRUE(g_hand_overs.empty());
    }
    EXPECT_EQ(g_stumbles.size(), c.function == -1 ? 1u : 0u);
  }
}

TEST_F(Pendulum, GlancingContactsSoundAtMostOnceInThirtyTicks) {
  s32 sounds = 0;
  for (s32 t = 0; t < 90; ++t) {
    exec_tick_ctr = 1000 + t;
    actor_->pos = {0.6f, 2.0f, 0.0f};
    p_->vel = {0.08f, 0.0f, 0.0f};  // above 0.06, too slow to strike
    const u32 before = world.hits.size();
    touch({2.0f, 0.0f, 0.0f}, kPi / 2, 0);
    sounds += s32(world.hits.size() - before);
  }
  EXPECT_EQ(sounds, 3);
  EXPECT_EQ(world.hits.back(), 1);
}

TEST_F(Pendulum, TheShadowIsPebbleSlotLessOneOfSetEightOnlyWhenThatPebbleExists) {
  // Without set 8 the brain runs and moves no pebble.
  run_frames(2);
  ASSERT_TRUE(bgnd_create_pebbles_with_sobj(sobj(9), 8, 2, 2));
  bgnd_pebble_set_current_pebble(8, 0);
  pebble_info* first = g_current_pebble;
  first->pos = {7.0f, 7.0f, 7.0f};
  p_->vel = {0.01f, 0.0f, 0.02f};
  p_->push_timer = -1000;
  frame();
  pebble_info* shadow = first + 1;
  EXPECT_FLOAT_EQ(shadow->pos.x, actor_->pos.x);
  EXPECT_FLOAT_EQ(shadow->pos.z, actor_->pos.z);
  EXPECT_EQ(first->pos.x, 7.0f);
  // An actor in slot 0 has none (pebble -1): it moves neither the first pebble nor the current
  // one, which its brain, running after the other actor's, finds on the other's shadow.
  ql_place_slave_in_bgnd(0, 6, "SLAVE", 0, 3.0f, 5.0f, 3.0f, kLength, 0.0f, 0.0f, -kPi / 2, 0, 0, 0,
                         kMass, kForce, 0.0f);
  ASSERT_NE(pendulum_of(0), nullptr);
  run_frames(2);
  EXPECT_EQ(first->pos.x, 7.0f);
  EXPECT_EQ(first->pos.z, 7.0f);
  EXPECT_FLOAT_EQ(shadow->pos.x, actor_->pos.x);
  EXPECT_FLOAT_EQ(shadow->pos.z, actor_->pos.z);
}

TEST_F(Pendulum, TheImpactPointsFromTheOtherObjectToTheCollider) {
  bgnd_collision_info& r = g_game_info.bgnd.collision_info;
  r.other_obj = fighters_[0];
  r.collider_obj = fighters_[1];
  fighters_[0]->pos = {1.0f, 5.0f, 1.0f};
  fighters_[1]->pos = {4.0f, 0.0f, 5.0f};
  kt_set_impact_vector(2.0f);
  EXPECT_NEAR(r.impact[0], 1.2f, 1e-5f);
  EXPECT_EQ(r.impact[1], 0.0f);
  EXPECT_NEAR(r.impact[2], 1.6f, 1e-5f);
  fighters_[1]->pos = {1.0f, 0.0f, 1.0f};
  kt_set_impact_vector(2.0f);
  EXPECT_EQ(r.impact[0], 0.0f);
  EXPECT_EQ(r.impact[2], 0.0f);
}

TEST_F(Pendulum, AHangingActorSwingsOnTheSphereOfItsRope) {
  // Pulled out 0.5 rad and let go with the drive off: gravity alone swings it through the bottom.
  ql_place_slave_in_bgnd(5, 6, "SLAVE", 0, 0.0f, 5.0f, 0.0f, kLength, 0.0f, 0.0f, -kPi / 2 + 0.5f,
                         0.0f, 0.0f, 0.0f, kMass, kForce, 0.0f);
  p_ = pendulum_of(5);
  actor_ = bgnd_get_preload_obj(5);
  ASSERT_TRUE(p_ && actor_);
  p_->push_timer = -100000;
  const RVVECTOR anchor = {0.0f, 5.0f, 0.0f};
  f32 min_x = 10.0f;
  for (int i = 0; i < 120; ++i) {
    frame();
    min_x = std::min(min_x, actor_->pos.x);
    EXPECT_NEAR(dist_v3_to_v3(&actor_->pos, &anchor), kLength, 0.1f) << i;
  }
  EXPECT_LT(min_x, 0.0f);  // through the bottom to the other side
  // The body leans with the rope (z angle toward the tilt).
  const f32 tilt = std::atan2(-(0.0f - actor_->pos.x), 5.0f - actor_->pos.y);
  EXPECT_NEAR(actor_->ang.z, tilt, 0.2f);
}

}  // namespace
