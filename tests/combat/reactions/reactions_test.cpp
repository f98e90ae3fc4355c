// reactions_test.cpp -- the reaction handlers between the two fighters of the stance tests:
// player 1 lands a reaction on player 2 from his own process, and the frames are stepped until
// player 2 is back in the stance loop, recording the animations (by their script numbers) and the
// states he went through. Then the handlers' own rules (the wall-hit window, the breaker pair, a
// computer blocker, the cornered juggle), the hit and block effects, the open-hit flash, the
// pictures over a fighter and the get-up by floor pose.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ai/drone/drone.h"
#include "audio/game/game_sound.h"
#include "combat/cmds/cmds.h"
#include "combat/hits/hits.h"
#include "combat/reactions/reactions.h"
#include "combat/roundend/roundend.h"
#include "combat/stance/stance.h"
#include "combat/states/states.h"
#include "fight/camera/camera.h"
#include "fight/loading/loading.h"
#include "fight/pads/pads.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/section/section.h"
#include "particles/twod/pfx2d.h"
#include "tests/combat/stance/stance_fixture.h"

namespace {

// The shared animations the handlers play, by script number: each its own held animation so that
// the test can tell them apart.
constexpr s32 kShared[] = {100, 101, 123, 135, 137, 151, 163, 176, 179, 180, 181, 185, 186,
                           190, 191, 194, 195, 205, 206, 207, 217, 222, 213, 216, 232, 234,
                           236, 238, 246, 248, 263, 270, 271, 274, 278, 281, 285, 286, 288,
                           296, 297, 298, 299, 300, 306, 307, 308, 309, 310, 247};

s32 g_reaction = 0;
f32 p_attack() {
  reaction_xfer_him(g_reaction, BLOCK_NONE, 0.0f);
  return 1000.0f;
}

bool in_stance_loop(rvproc_entry* e) { return e == p_joy_loop || e == p_joy_entry; }

// The numbers in `want` appear in `seen` in this order.
bool in_order(const std::vector<s32>& seen, const std::vector<s32>& want) {
  auto it = seen.begin();
  for (s32 w : want) {
    it = std::find(it, seen.end(), w);
    if (it == seen.end()) return false;
    ++it;
  }
  return true;
}

std::string list(const std::vector<s32>& v) {
  std::string s;
  for (s32 x : v) s += std::to_string(x) + " ";
  return s;
}

class Reactions : public StanceTest {
 protected:
  void SetUp() override {
    StanceTest::SetUp();
    if (HasFatalFailure()) return;
    for (s32 n : kShared) {
      saved_.push_back({n - 100, shared_ani[n - 100]});
      anim_script* a = animation(60);
      ASSERT_TRUE(a);
      shared_ani[n - 100] = a;
      number_[a] = n;
    }
    number_[stance] = 0;
    for (s32 n = 0; n < 2; ++n) {
      item_set(&record[n]->his_proc, as_rvhdr(proc[1 - n]));
      record[n]->damage_multiplier = 1.0f;
      record[n]->bgnd_reaction_override = -1;
      record[n]->own_attack_reaction = NO_REACTION;
      record[n]->life_raise_factor = 1.0f;
      g_game_info.players[n].life = 1.0f;
    }
    g_game_info.flags[0] &= u8(~(GI0_ROUND_OVER | GI0_ARENA_FINISHER | GI0_LEVEL_TRANSITION));
    f_endstrike_was_done = 0;
    // Every roll offer is taken by the stick only.
    stance_services.drone_ai_should_roll = [](s32) { return 1; };
  }
  void TearDown() override {
    for (const auto& [i, a] : saved_) shared_ani[i] = a;
    StanceTest::TearDown();
  }

  s32 number_of(const anim_script* a) const {
    auto it = number_.find(a);
    return it == number_.end() ? -1 : it->second;
  }

  // Steps until player 2 is in the stance loop (at most `limit` frames), recording the animations
  // and states he goes through. False when he never got there.
  bool run_victim(s32 limit) {
    seen_.clear();
    states_.clear();
    for (s32 f = 0; f < limit; ++f) {
      frame();
      const s32 a = number_of(anim[1]->cur.anim.get());
      if (a >= 0 && (seen_.empty() || seen_.back() != a)) seen_.push_back(a);
      if (states_.empty() || states_.back() != record[1]->state)
        states_.push_back(record[1]->state);
      if (f > 0 && in_stance_loop(where(1))) return true;
    }
    return false;
  }

  // Player 1 lands the reaction on player 2.
  void land(s32 reaction) {
    g_reaction = reaction;
    start(0, p_attack);
  }

  std::vector<std::pair<s32, addr32<anim_script>>> saved_;
  std::map<const anim_script*, s32> number_;
  std::vector<s32> seen_, states_;
};

// ---- Every C row of the table runs to the stance loop ------------------------------------------

struct row_case {
  s32 id;
  std::vector<s32> anims;  // in this order among those he played (0: his stance)
  s32 state;               // a state he went through (-1: none asked)
};

const row_case kRows[] = {
    {3, {135, 248}, -1},
    {4, {137, 0}, -1},
    {5, {137, 0}, -1},
    {21, {101, 0}, -1},
    {22, {101, 0}, -1},
    {23, {101, 0}, -1},
    {24, {101, 0}, -1},
    {273, {101, 0}, -1},
    {50, {185, 234}, 0x602},
    {254, {185, 234}, 0x602},
    {261, {185, 234}, -1},
    {262, {185, 234}, -1},
    {311, {185, 234}, -1},
    {66, {194, 195, 234}, -1},
    {80, {236}, -1},
    {81, {236}, -1},
    {82, {236}, -1},
    {85, {236}, -1},
    {140, {176, 0}, -1},
    {141, {176, 0}, -1},
    {150, {186, 0}, -1},
    {151, {190, 232}, -1},
    {153, {190, 236}, -1},
    {120, {300, 0}, -1},
    {121, {0}, -1},
    {122, {217, 222, 0}, -1},
    {165, {263, 238}, -1},
    {171, {123, 0}, -1},
    {172, {100, 0}, -1},
    {187, {163, 246}, -1},
    {188, {238}, -1},
    {190, {288, 0}, 0x4000},
    {191, {0}, -1},
    {206, {0}, -1},
    {217, {234, 0}, -1},
    {218, {0}, 0x4206},
    {219, {0}, -1},
    {220, {0}, -1},
    {227, {185, 234}, 0x609},
    {240, {151, 246}, -1},
    {241, {191, 234}, -1},
    {271, {191, 234}, -1},
    {242, {271, 0}, 0xA00},
    {243, {271, 0}, 0xA00},
    {244, {271, 0}, 0xA00},
    {245, {271, 0}, 0xA00},
    {246, {271, 0}, 0xA00},
    {252, {0}, -1},
    {309, {0}, -1},
    {255, {0}, -1},
    {161, {0}, -1},
    {166, {0}, -1},
    {179, {0}, -1},
    {163, {0}, 0x604},
    {164, {0}, 0x4204},
    {167, {0}, -1},
    {160, {0}, 0xC600},
    {181, {213, 234}, 0x3203},
    {307, {213, 234}, 0x3203},
    {216, {216, 0}, -1},
};

class ReactionRows : public Reactions, public testing::WithParamInterface<row_case> {};

TEST_P(ReactionRows, RunsItsHandlerToTheStance) {
  const row_case& c = GetParam();
  ASSERT_EQ(tbl_xfer_addresses[c.id].kind, XFER_C_HANDLER);
  ASSERT_TRUE(reaction_handler_entry(tbl_xfer_addresses[c.id].target))
      << reaction_handler_name(tbl_xfer_addresses[c.id].target) << " is not bound";
  land(c.id);
  EXPECT_TRUE(run_victim(1500)) << "still in the reaction; animations " << list(seen_);
  EXPECT_TRUE(in_order(seen_, c.anims)) << "played " << list(seen_);
  if (c.state >= 0) {
    EXPECT_NE(std::find(states_.begin(), states_.end(), c.state), states_.end())
        << "states " << list(states_);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ReactionRows, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<row_case>& i) {
                           return "id_" + std::to_string(i.param.id);
                         });

// ---- The handlers' own rules
// ---------------------------------------------------------------------

TEST_F(Reactions, TheWallHitWindowTakesUpOrDownOnlyBeforeFrame23) {
  struct window_case {
    s32 press_from_frame;  // the stick goes up once the animation reaches this frame
    bool dodges;
  };
  for (const window_case w :
       {window_case{0, true}, window_case{10, true}, window_case{30, false}}) {
    record[1]->damage_multiplier = 1.0f;
    record[0]->unanswered_hits = 3;
    f32 softened = 1.0f;
    bool wall_state = false;
    start(1, r_hit_wall);
    hold(1, {});
    seen_.clear();
    bool dodged = false;
    for (s32 f = 0; f < 400 && !(f > 0 && in_stance_loop(where(1))); ++f) {
      // Up is held from that frame while the wall hit plays, released once it is over.
      if (number_of(anim[1]->cur.anim.get()) == 205 && anim[1]->cur.frame >= w.press_from_frame)
        hold(1, {ROW_UP});
      else
        hold(1, {});
      frame();
      const s32 a = number_of(anim[1]->cur.anim.get());
      if (a == 205 && softened == 1.0f) softened = record[1]->damage_multiplier;
      if (record[1]->state == 0x601) wall_state = true;
      if (a == 206 || a == 207) dodged = true;
      if (a >= 0 && (seen_.empty() || seen_.back() != a)) seen_.push_back(a);
    }
    hold(1, {});
    EXPECT_EQ(dodged, w.dodges) << "pressed from frame " << w.press_from_frame << "; played "
                                << list(seen_);
    EXPECT_TRUE(in_stance_loop(where(1))) << w.press_from_frame;
    EXPECT_EQ(record[1]->state & 0xFFFF, 0) << w.press_from_frame;
    // The wall hit softens the blows that follow it while it lasts, in its own state.
    EXPECT_FLOAT_EQ(softened, 0.6f) << w.press_from_frame;
    EXPECT_TRUE(wall_state) << w.press_from_frame;
    EXPECT_EQ(record[0]->unanswered_hits, 0) << w.press_from_frame;
  }
}

TEST_F(Reactions, TheBreakerHoldsTheAttackerThenKnocksHimBack) {
  land(REACTION_COMBO_BREAKER);
  s32 held_at = -1, knocked_at = -1;
  for (s32 f = 0; f < 200 && knocked_at < 0; ++f) {
    frame();
    if (held_at < 0 && where(0) == r_combo_broken_part1) held_at = f;
    if (knocked_at < 0 && where(0) == r_combo_broken_part2) knocked_at = f;
  }
  ASSERT_GE(held_at, 0) << "the attacker was never held";
  ASSERT_GE(knocked_at, 0) << "the attacker was never knocked back";
  // 10 ticks, the blend's tick, then frames 7 to 11 at speed 1.
  EXPECT_GE(knocked_at - held_at, 14);
  EXPECT_LE(knocked_at - held_at, 16);
  EXPECT_TRUE(run_victim(600));
}

TEST_F(Reactions, OnlyTheLightBlockHitsLockTheBlockersAttacks) {
  struct lock_case {
    rvproc_entry* handler;
    bool locks;
  };
  for (const lock_case c : {lock_case{r_block_hit_p0, true}, lock_case{r_block_hit_p1, true},
                            lock_case{r_block_hit_p3, false}, lock_case{r_block_hit_p5, false},
                            lock_case{r_block_hit_projectile, false}}) {
    record[1]->no_attack_until = 0;
    record[1]->previous_state = 0xA00;
    start(1, c.handler);
    frame();
    EXPECT_EQ(record[1]->no_attack_until != 0, c.locks) << reinterpret_cast<void*>(c.handler);
    start(1, p_idle);
    frame();
  }
}

TEST_F(Reactions, AComputerBlockerFromOutsideABlockGoesBackToHisBlock) {
  struct blocker {
    s32 computer;
    s32 previous_state;
    bool block_hit_played;
  };
  for (const blocker b : {blocker{1, 0, false}, blocker{0, 0, true}, blocker{1, 0xA00, true}}) {
    record[1]->computer_controlled = b.computer;
    record[1]->previous_state = b.previous_state;
    play(1, stance, 0.0f, 1.0f);
    start(1, j_block_common_reaction);
    seen_.clear();
    for (s32 f = 0; f < 60; ++f) {
      frame();
      const s32 a = number_of(anim[1]->cur.anim.get());
      if (a >= 0 && (seen_.empty() || seen_.back() != a)) seen_.push_back(a);
    }
    const bool played = std::find(seen_.begin(), seen_.end(), 271) != seen_.end();
    EXPECT_EQ(played, b.block_hit_played) << "computer " << b.computer << ", from state "
                                          << b.previous_state << ": played " << list(seen_);
    start(1, p_idle);
    frame();
  }
}

TEST_F(Reactions, ACorneredVictimsThirdAirHitPushesTheAttackerBack) {
  struct juggle {
    s32 cornered, air_hits;
    bool repels;
    s32 cornered_after;
  };
  for (const juggle j : {juggle{1, 3, true, 1}, juggle{0, 3, false, 0}, juggle{1, 2, false, 0},
                         juggle{1, 1, false, 1}}) {
    start(0, p_idle);
    record[1]->cornered = j.cornered;
    record[1]->air_hit_count = j.air_hits;
    start(1, r_hit_airborn1);
    frames(2);
    EXPECT_EQ(where(0) == r_corner_repell, j.repels) << j.cornered << " " << j.air_hits;
    EXPECT_EQ(record[1]->cornered, j.cornered_after) << j.cornered << " " << j.air_hits;
    start(1, p_idle);
    start(0, p_idle);
    frames(2);
  }
}

// ---- Single characters' special-move reactions -------------------------------------------------

s32 g_decoys_removed = 0, g_particle_programs = 0;
std::vector<u32> g_blood_types;

class SpecialReactions : public Reactions {
 protected:
  void SetUp() override {
    Reactions::SetUp();
    if (HasFatalFailure()) return;
    // The attacker's own victim animation (600) and the victim's own first animation (400).
    theirs_ = animation(60);
    own_ = animation(60);
    ASSERT_TRUE(theirs_ && own_);
    record[0]->anims[0] = theirs_;
    record[1]->anims[0] = own_;
    number_[theirs_] = 600;
    number_[own_] = 400;
    g_decoys_removed = g_particle_programs = 0;
    g_blood_types.clear();
    reactions_services.destroy_frimmel_decoy = [] { ++g_decoys_removed; };
    combat_cmds_services.quorrin_function = [](s32 program) {
      if (program == 0) ++g_particle_programs;
    };
    reactions_services.blood_emitter = [](rvobj*, u32 types, s32) {
      g_blood_types.push_back(types);
    };
    start(0, p_idle);
    frame();
  }
  anim_script* theirs_ = nullptr;
  anim_script* own_ = nullptr;
};

// The iceball removes the thrower's decoy; a standing victim freezes in the thrower's pose (a big
// character in his own) and thaws into his stance; a victim hit while frozen turns the ice on the
// thrower; one in the air hangs frozen, falls and gets up from the floor.
TEST_F(SpecialReactions, TheIceballFreezesThawsOrTurnsOnTheThrower) {
  struct ice_case {
    s32 character, previous_state;
    bool airborne;
    std::vector<s32> anims;
    s32 state;  // a state he goes through (-1: none asked)
    bool reversal;
  };
  const ice_case kCases[] = {
      {0, 0, false, {600, 0}, 0xC600, false},     {25, 0, false, {400, 0}, 0xC600, false},
      {3, 0x600, false, {400, 0}, 0xC600, false}, {0, 0xC600, false, {0}, -1, true},
      {0, 0xC602, false, {0}, -1, true},          {0, 0, true, {185, 234}, 0xC602, false},
  };
  for (const ice_case& c : kCases) {
    const std::string what = "character " + std::to_string(c.character) + " from state " +
                             std::to_string(c.previous_state) + (c.airborne ? " in the air" : "");
    g_decoys_removed = 0;
    record[1]->character = c.character;
    record[1]->previous_state = c.previous_state;
    record[1]->state = STATE_HIT_GROUND;
    if (c.airborne) {
      obj[1]->pos.y += 1.0f;
      obj[1]->pos_vel.y = 0.05f;
      obj_set_gravity(obj[1], -0.006f);
    }
    start(1, r_frimmel_iceball);
    EXPECT_TRUE(run_victim(800)) << what << ": " << list(seen_);
    EXPECT_TRUE(in_order(seen_, c.anims)) << what << ": " << list(seen_);
    if (c.state >= 0) {
      EXPECT_NE(std::find(states_.begin(), states_.end(), c.state), states_.end())
          << what << ": " << list(states_);
    }
    EXPECT_EQ(where(0) == r_iceball_reversal, c.reversal) << what;
    EXPECT_EQ(g_decoys_removed, 1) << what;
    EXPECT_FALSE(record[1]->flags & PLYR_FROZEN_LOOK) << what << ": thawed";
    EXPECT_EQ(record[1]->state & 0xFFFF, 0) << what;
    start(0, p_idle);
    frame();
  }
}

// The slams hold the victim in the attacker's animation, drop him, bounce him off the floor in the
// slammed state with the particle program, and end on the floor.
TEST_F(SpecialReactions, TheSlamsHoldDropAndBounceTheVictim) {
  anim_script* second = animation(60);
  ASSERT_TRUE(second);
  record[0]->anims[1] = second;
  number_[second] = 601;
  for (s32 id : {181, 307}) {
    g_particle_programs = 0;
    record[1]->damage_multiplier = 1.0f;
    g_game_info.players[1].life = 1.0f;
    land(id);
    // Recorded as it goes: the get-up puts the damage multiplier and the combo damage back.
    record[1]->combo_damage = 0.0f;
    f32 lowest_multiplier = 1.0f, damage = 0.0f;
    seen_.clear();
    states_.clear();
    for (s32 f = 0; f < 1500 && !(f > 0 && in_stance_loop(where(1))); ++f) {
      frame();
      lowest_multiplier = std::min(lowest_multiplier, record[1]->damage_multiplier);
      damage = std::max(damage, record[1]->combo_damage);
      const s32 a = number_of(anim[1]->cur.anim.get());
      if (a >= 0 && (seen_.empty() || seen_.back() != a)) seen_.push_back(a);
      if (states_.empty() || states_.back() != record[1]->state)
        states_.push_back(record[1]->state);
    }
    EXPECT_TRUE(in_stance_loop(where(1))) << id << ": " << list(seen_);
    EXPECT_TRUE(in_order(seen_, {id == 181 ? 600 : 601, 213, 234})) << id << ": " << list(seen_);
    EXPECT_TRUE(in_order(states_, {0x3203, 0x600})) << id << ": " << list(states_);
    EXPECT_EQ(g_particle_programs, 1) << id;
    EXPECT_NEAR(damage, 0.07f * 0.8f, 1e-4f) << id << ": the slam's damage, scaled";
    EXPECT_FLOAT_EQ(lowest_multiplier, 0.6f) << id;
  }
}

// The saw blade sets the victim on the attacker's heading and cuts him every 18 ticks while the
// held animation has more than 20 frames to go, or not at all once the attacker's saw is done.
TEST_F(SpecialReactions, TheSawBladeCutsUntilNearTheEndOrTheAttackerStops) {
  for (const s32 attacker_state : {0, 0x420F}) {
    g_blood_types.clear();
    record[0]->state = attacker_state;
    obj[1]->pos.z = obj[0]->pos.z + 0.5f;
    start(1, r_saw_blade);
    frame();
    const f32 dx = obj[1]->pos.x - obj[0]->pos.x, dz = obj[1]->pos.z - obj[0]->pos.z;
    const f32 h = obj[0]->ang.y;
    EXPECT_NEAR(dx * std::cos(h) - dz * std::sin(h), 0.0f, 1e-3f) << "on his heading";
    EXPECT_GT(dx * std::sin(h) + dz * std::cos(h), 0.0f) << "in front of him";
    EXPECT_TRUE(run_victim(600)) << list(seen_);
    // Stopped at once, his saw animation gives way within the tick.
    EXPECT_TRUE(in_order(
        seen_, attacker_state == 0x420F ? std::vector<s32>{216, 0} : std::vector<s32>{600, 216, 0}))
        << list(seen_);
    const auto cuts = std::count(g_blood_types.begin(), g_blood_types.end(), 0x39u);
    EXPECT_EQ(std::count(g_blood_types.begin(), g_blood_types.end(), 0x18u), 1);
    if (attacker_state == 0x420F) {
      EXPECT_EQ(cuts, 0);
    } else {
      // 60 frames, stopping 20 before the end, a cut every 18 ticks.
      EXPECT_GE(cuts, 2);
      EXPECT_LE(cuts, 3);
    }
  }
  record[0]->state = 0;
}

// ---- Effects
// --------------------------------------------------------------------------------------

TEST(HitEffectTables, VoiceImpactShakeAndRumble) {
  for (auto [b, group] : std::vector<std::pair<s32, s32>>{{0, 2},
                                                          {1, 2},
                                                          {2, 3},
                                                          {4, 4},
                                                          {5, 5},
                                                          {6, 20},
                                                          {7, 6},
                                                          {9, 8},
                                                          {11, 4},
                                                          {12, 3},
                                                          {13, 13},
                                                          {15, 19},
                                                          {16, 22},
                                                          {17, 2},
                                                          {-1, 2}})
    EXPECT_EQ(pain_voice_group(b), group) << b;
  struct impact {
    s32 a, weapon, b, group;
  };
  for (const impact i :
       {impact{0, 0, 2, 13}, impact{4, 1, 9, 13}, impact{0, 5, 2, 4}, impact{0, 5, 12, 12},
        impact{0, 5, 3, 2}, impact{1, 5, 12, 12}, impact{1, 2, 3, 3}, impact{2, 5, 5, 1},
        impact{2, 5, 6, 13}, impact{2, 3, 4, 0}, impact{3, 5, 1, 5}, impact{4, 5, 1, 9},
        impact{7, 5, 1, 2}})
    EXPECT_EQ(impact_group(i.a, i.weapon, i.b), i.group) << i.a << " " << i.weapon << " " << i.b;
  EXPECT_EQ(shake_of_class(2).count, 3);
  EXPECT_FLOAT_EQ(shake_of_class(3).amplitude, 0.03f);
  EXPECT_EQ(shake_of_class(0).count, 0);
  EXPECT_EQ(shake_of_class(7).count, 0);
  struct rumble {
    s32 c;
    u8 f;
    s32 strength, ticks;
  };
  for (const rumble r : {rumble{1, 0, 8, 30}, rumble{2, 0, 10, 45}, rumble{3, 0, 10, 30},
                         rumble{4, 0, 8, 45}, rumble{6, 0, 4, 15}, rumble{0, 0, 0, 0},
                         rumble{0, 0x04, 5, 15}, rumble{1, 0x08, 10, 45}, rumble{9, 0, 0, 0}}) {
    const rumble_params p = rumble_of(r.c, r.f);
    EXPECT_EQ(p.strength, r.strength) << r.c << " " << int(r.f);
    EXPECT_EQ(p.ticks, r.ticks) << r.c << " " << int(r.f);
  }
  EXPECT_EQ(weapon_class_of_flags(0x40 | 0x02), 1);
  EXPECT_EQ(weapon_class_of_flags(0x40), 0);
  EXPECT_EQ(weapon_class_of_flags(0x08), 2);
  EXPECT_EQ(weapon_class_of_flags(0x20), 3);
  EXPECT_EQ(weapon_class_of_flags(0x10), 4);
  EXPECT_EQ(weapon_class_of_flags(0x04), 5);
}

struct effect_log {
  std::vector<std::pair<u32, s32>> blood;  // types, bone
  std::vector<std::pair<s32, s32>> bleed;  // level (1 to 3), where (9 gut, 16 face)
  std::vector<s32> heavy;                  // bones
  s32 sweat = 0, mouth = 0;
  f32 facial = 0.0f;
  std::vector<s32> trial;
};
effect_log fx_log;

class Effects : public Reactions {
 protected:
  void SetUp() override {
    Reactions::SetUp();
    if (HasFatalFailure()) return;
    fx_log = {};
    reactions_services.blood_emitter = [](rvobj*, u32 t, s32 b) { fx_log.blood.push_back({t, b}); };
    reactions_services.sweat_emitter = [](rvobj*, u32, s32) { ++fx_log.sweat; };
    reactions_services.mouth_bleed = [](rvobj*) { ++fx_log.mouth; };
    reactions_services.heavy_bleed = [](rvobj*, s32 b) { fx_log.heavy.push_back(b); };
    roundend_services.plyr_bleed_small_cycle_ext = [](rvobj*, s32 w, rvobj*) {
      fx_log.bleed.push_back({1, w});
    };
    roundend_services.plyr_bleed_medium_cycle = [](rvobj*, s32 w) {
      fx_log.bleed.push_back({2, w});
    };
    roundend_services.plyr_bleed_large_ext = [](rvobj*, s32 w, rvobj*) {
      fx_log.bleed.push_back({3, w});
    };
    combat_cmds_services.add_facial_damage = [](f32 x) { fx_log.facial += x; };
    stance_services.trial_increment_state_value = [](s32, s32 state, s32) {
      fx_log.trial.push_back(state);
    };
    // In game memory: the style table holds 32-bit addresses.
    table_ = static_cast<style_table_row*>(get_mem(sizeof(style_table_row)));
    weapon_ = static_cast<u32*>(get_mem(WEAPON_DESC_WORDS * sizeof(u32)));
    ASSERT_TRUE(table_ && weapon_);
    std::memset(table_, 0, sizeof *table_);
    std::memset(weapon_, 0, WEAPON_DESC_WORDS * sizeof(u32));
    table_->weapon[0] = static_cast<const void*>(weapon_);
  }
  void TearDown() override {
    style[0].style_table = nullptr;
    if (table_) free_mem(table_);
    if (weapon_) free_mem(weapon_);
    Reactions::TearDown();
  }
  // Player 1 (the attacker) strikes with a weapon of these flags (0: bare hands).
  void arm_attacker(u32 flags) {
    weapon_[WEAPON_DESC_FLAGS_WORD] = flags;
    style[0].style_table = flags ? table_ : nullptr;
    record[0]->attack_region_word = REGION_WEAPON;
  }
  rvobj* victim_obj() { return obj[1]; }

  style_table_row* table_ = nullptr;
  u32* weapon_ = nullptr;
};

TEST_F(Effects, GotHitFxBleedsSweatsAndMarksTheFace) {
  ASSERT_GT(obj[1]->bone_count, BONE_FACE) << "the sample fighter has the face bone";
  struct hit {
    s32 a, b, c, d, e;
    u8 f;
    u32 weapon;
    std::vector<std::pair<u32, s32>> blood;
    std::vector<std::pair<s32, s32>> bleed;
    s32 sweat, mouth;
  };
  const u32 kBlade = WEAPON_EDGED | WEAPON_CLASS_40;
  const hit kHits[] = {
      {0, 2, 1, 3, 0, 0, 0, {{0x39, 9}}, {{3, 16}}, 0, 0},        // bare face wound, voice 0
      {2, 2, 1, 3, 0, 0, 0, {}, {}, 0, 0},                        // voice class 2 bare: no blood
      {2, 5, 1, 0, 0, 0, 0, {{0x31, 16}}, {}, 0, 1},              // mouth blood
      {2, 5, 1, 0, 0, 0x10, 0, {}, {}, 0, 0},                     // no-blood flag
      {2, 4, 0, 0, 0, 0, kBlade, {{0x18, 9}}, {{3, 9}}, 0, 0},    // blade: gut wound 14
      {0, 4, 0, 0, 0, 0, kBlade, {{0x18, 16}}, {{2, 16}}, 0, 0},  // blade: face wound 5
      {4, 8, 0, 8, 2, 0, kBlade, {{0x01, 16}}, {{2, 16}}, 1, 0},  // face wound 8, sweat
      {2, 4, 0, 10, 0, 0, kBlade, {{0x29, 9}}, {{2, 9}}, 0, 0},   // gut wound 10
      {2, 4, 0, 0, 0, 0x10, kBlade, {}, {}, 0, 0},                // blade, no-blood flag
  };
  for (const hit& h : kHits) {
    fx_log = {};
    arm_attacker(h.weapon);
    ASSERT_TRUE(become_plyr2_proc());
    got_hit_fx(h.a, h.b, h.c, h.d, h.e, h.f, 0.05f);
    exit_plyr_proc();
    const std::string what = std::to_string(h.a) + "," + std::to_string(h.b) + "," +
                             std::to_string(h.d) + " weapon " + std::to_string(h.weapon);
    EXPECT_EQ(fx_log.blood, h.blood) << what;
    EXPECT_EQ(fx_log.bleed, h.bleed) << what;
    EXPECT_EQ(fx_log.sweat, h.sweat) << what;
    EXPECT_EQ(fx_log.mouth, h.mouth) << what;
    EXPECT_FLOAT_EQ(fx_log.facial, 0.05f) << what;
  }
}

TEST_F(Effects, ABlockedBladeCutsABareVictimAndABareBlowOnlyThuds) {
  struct block_case {
    u32 weapon;
    s32 victim_state;
    bool cut;
  };
  for (const block_case b :
       {block_case{WEAPON_EDGED | WEAPON_CLASS_40, 0xA02, true},
        block_case{WEAPON_EDGED | WEAPON_CLASS_40, 0xA01, true},
        block_case{WEAPON_CLASS_20, 0xA01, false}, block_case{0, 0xA01, false}}) {
    fx_log = {};
    arm_attacker(b.weapon);
    record[1]->previous_state = b.victim_state;
    ASSERT_TRUE(become_plyr2_proc());
    blocked_fx(BLOCK_SOUND_NORMAL, 0, 0, 0, 0);
    exit_plyr_proc();
    EXPECT_EQ(!fx_log.heavy.empty(), b.cut) << b.weapon << " " << b.victim_state;
    if (b.cut && b.victim_state == 0xA02) {
      EXPECT_EQ(fx_log.heavy[0], BONE_SPINE);
    }
    if (b.cut && b.victim_state == 0xA01) {  // not mirrored
      EXPECT_EQ(fx_log.heavy[0], BONE_ARM_L);
    }
  }
  struct clash {
    s32 p, q, heavy, plays;
  };
  for (const clash c : {clash{5, 5, 0, 0}, clash{0, 0, 0, 1}, clash{0, 2, 1, 1}, clash{3, 0, 0, 1},
                        clash{1, 3, 1, 1}, clash{3, 3, 0, 1}, clash{4, 0, 0, 0}, clash{3, 2, 0, 0},
                        clash{6, 0, 0, 0}, clash{-1, 3, 0, 0}}) {
    ASSERT_TRUE(become_plyr2_proc());
    EXPECT_EQ(random_block_hit(c.p, c.q, c.heavy), c.plays) << c.p << " " << c.q;
    exit_plyr_proc();
  }
}

// Bone numbers come from data: a model with fewer bones gets no blood, cut or flash at a bone it
// lacks, from the effects and from the handlers alike.
TEST_F(Effects, BonesTheModelLacksAreSkipped) {
  const s32 bones = obj[1]->bone_count;
  ASSERT_GT(bones, BONE_ARM_R);
  for (const s32 count : {bones, s32(BONE_HEAD)}) {
    const bool has = count == bones;
    obj[1]->bone_count = count;
    fx_log = {};
    arm_attacker(0);
    ASSERT_TRUE(become_plyr2_proc());
    got_hit_fx(0, 2, 1, 3, 0, 0, 0.0f);  // a face wound: blood at bone 9
    got_hit_fx(2, 5, 1, 0, 0, 0, 0.0f);  // mouth blood at bone 16
    EXPECT_EQ(fx_log.blood.size(), has ? 2u : 0u) << count;
    exit_plyr_proc();

    fx_log = {};
    arm_attacker(WEAPON_EDGED | WEAPON_CLASS_40);
    record[1]->previous_state = 0xA02;
    ASSERT_TRUE(become_plyr2_proc());
    blocked_fx(BLOCK_SOUND_NORMAL, 0, 0, 0, 0);  // the cut at bone 20
    exit_plyr_proc();
    EXPECT_EQ(fx_log.heavy.size(), has ? 1u : 0u) << count;

    // The side-head dive bleeds at bone 16 as it starts.
    fx_log = {};
    arm_attacker(0);
    start(1, r_sidehead3_dive);
    frames(3);
    EXPECT_EQ(std::count(fx_log.blood.begin(), fx_log.blood.end(), std::pair<u32, s32>{0x39, 16}),
              has ? 1 : 0)
        << count;
    start(1, p_idle);
    frame();
  }
  obj[1]->bone_count = bones;
}

TEST_F(Effects, TheOpenHitFlashShowsOnlyOnAnOpenVictim) {
  struct flash {
    void (*check)();
    s32 trial_state;
  };
  for (const flash fl : {flash{low_flash_check, 0x1F}, flash{medium_flash_check, 0x1E},
                         flash{high_flash_check, 0x1D}}) {
    for (s32 open : {0, 1}) {
      fx_log = {};
      record[1]->open_when_hit = open;
      ASSERT_TRUE(become_plyr2_proc());
      fl.check();
      exit_plyr_proc();
      EXPECT_EQ(fx_log.trial, open ? std::vector<s32>{fl.trial_state} : std::vector<s32>{})
          << fl.trial_state << " open " << open;
    }
  }
}

TEST_F(Effects, APictureDriftsByItsPortWordThenFades) {
  load_ssf(loading_disc.game_art_bundle);
  ASSERT_TRUE(load_art_section_language(FIGHTING_ART_SLOT, loading_disc.fighting_art));
  for (s32 port : {0, 1}) {
    g_game_info.players[1].port = port;
    rvpdata_screen_obj* picture =
        display_image_by_plyr(FIGHTING_ART_SLOT, "ROUND", &g_game_info.players[1], 0, 1.7f);
    ASSERT_TRUE(picture) << "the sample's fighting art has \"ROUND\"";
    ASSERT_TRUE(find_rvproc_pid(PID_IMAGE_FADER));
    const s32 x0 = picture->x, y0 = picture->y;
    s32 f = 0;
    for (; f < 400 && picture->y > y0 - IMAGE_DRIFT_STEPS; ++f) frame();
    EXPECT_EQ(picture->x, x0 + (port == 0 ? -IMAGE_DRIFT_STEPS : IMAGE_DRIFT_STEPS)) << port;
    EXPECT_GE(f, 2 * (IMAGE_DRIFT_STEPS - 1)) << "a step every two ticks";
    // Then it fades out and goes, fader and picture.
    for (s32 g = 0; g < 200 && find_rvproc_pid(PID_IMAGE_FADER); ++g) frame();
    EXPECT_FALSE(find_rvproc_pid(PID_IMAGE_FADER)) << port;
  }
}

TEST_F(Effects, ABossTakingTheKnockBackShowsTheBreaker) {
  load_ssf(loading_disc.game_art_bundle);
  ASSERT_TRUE(load_art_section_language(FIGHTING_ART_SLOT, loading_disc.fighting_art));
  character_record boss{};
  boss.flags = CHAR_BIG_BOSS;
  record[1]->char_record = &boss;
  static rvpdata_screen_obj* shown;
  shown = nullptr;
  hits_services.show_boss_breaker = [](rvpdata_plyr* r) { shown = show_breaker_over(r); };
  // The breaker (player 1) has none left: the picture is dark red.
  record[0]->combo_breakers_left = 0;
  const s32 remapped = big_boss_reaction_remap(REACTION_COMBO_BROKEN_2);
  EXPECT_EQ(remapped, big_boss_reaction_tbl[REACTION_COMBO_BROKEN_2]);
  EXPECT_NE(remapped, REACTION_COMBO_BROKEN_2) << "the boss's own reaction replaces it";
  ASSERT_TRUE(shown) << "the \"BREAKER\" picture over the boss";
  EXPECT_TRUE(find_rvproc_pid(PID_IMAGE_FADER));
  const pfx2d_obj* sprite = shown->sprite.get();
  ASSERT_TRUE(sprite);
  for (const pfx2d_vertex& v : sprite->vertices) {
    EXPECT_EQ(v.r, 128);
    EXPECT_EQ(v.g, 0);
    EXPECT_EQ(v.b, 0);
  }
  // Another reaction shows nothing.
  shown = nullptr;
  big_boss_reaction_remap(REACTION_COMBO_BROKEN_1);
  EXPECT_FALSE(shown);
  // With breakers left the picture keeps its colours.
  record[0]->combo_breakers_left = 2;
  big_boss_reaction_remap(REACTION_COMBO_BROKEN_2);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->sprite.get()->vertices[0].g, 255);
  destroy_rvprocs_pid(PID_IMAGE_FADER);
  record[1]->char_record = nullptr;
}

// ---- The get-up by floor pose
// ----------------------------------------------------------------------

TEST(GetupPoses, EachFloorPoseHasItsAnimation) {
  struct pose {
    s32 pose;
    bool flag_08, coin;
    s32 anim;
  };
  for (const pose p :
       {pose{1, false, false, 306}, pose{2, false, true, 307}, pose{2, false, false, 308},
        pose{3, true, false, 236}, pose{3, false, false, 232}, pose{4, false, false, 310},
        pose{0, false, false, 236}, pose{5, false, false, 247}, pose{6, false, false, 248},
        pose{7, false, false, 309}, pose{10, false, false, -1}, pose{8, false, false, -1}})
    EXPECT_EQ(getup_anim_of_pose(p.pose, p.flag_08, p.coin), p.anim) << p.pose;
}

f32 p_taunt_caller() {
  wz_taunt_at_screen();
  return 1000.0f;
}

// Player 1 makes his opponent, the boss, taunt at the screen: the boss's process moves into the
// taunt, which allows his blocks again, plays his own turn and taunt animations (turning first
// when his chest faces away) and ends in his stance.
TEST_F(Reactions, TheBossTauntsAtTheScreenFromHisOpponentsCall) {
  for (s32 n : {412, 425}) {
    anim_script* a = animation(60);
    ASSERT_TRUE(a);
    record[1]->anims[n - 400] = a;
    number_[a] = n;
  }
  record[1]->block_disabled = 1;
  record[1]->no_block_until[1] = game_tick_ctr + 500;
  ASSERT_TRUE(become_plyr2_proc());
  const bool facing = is_my_chest_to_screen() != 0;
  exit_plyr_proc();
  start(0, p_taunt_caller);
  frame();
  EXPECT_EQ(where(1), wz_screen_taunt);
  EXPECT_TRUE(run_victim(600));
  EXPECT_TRUE(in_order(seen_, facing ? std::vector<s32>{425, 0} : std::vector<s32>{412, 425, 0}))
      << list(seen_);
  EXPECT_TRUE(in_order(states_, {0x600, 0})) << list(states_);
  EXPECT_EQ(record[1]->block_disabled, 0);
  EXPECT_EQ(record[1]->no_block_until[1], 0);
}

// The boss's taunt at round 1: the draw picks one of the look-at cameras of his side or none, and
// he plays his taunt through the taunt state back to his stance. Run until every choice was seen.
TEST_F(Reactions, TheBossTauntPicksItsLookAtCameraAndEndsInHisStance) {
  anim_script* taunt = animation(60);
  ASSERT_TRUE(taunt);
  record[1]->anims[410 - 400] = taunt;
  number_[taunt] = 410;
  ASSERT_TRUE(become_plyr2_proc());
  const bool left = am_i_on_the_left() != 0;
  exit_plyr_proc();
  const f32 side = left ? -0.959931f : 0.959931f;
  struct camera_choice {
    f32 angle, distance, offset;
  };
  const camera_choice kChoices[] = {
      {side, 2.35f, -1.1f},
      left ? camera_choice{side, 2.85f, 2.0f} : camera_choice{side, 2.35f, 2.1f}};
  bool seen[3] = {};
  for (s32 run = 0; run < 40 && !(seen[0] && seen[1] && seen[2]); ++run) {
    item_clear(&at_cam.target);
    at_cam.duration = 0;
    start(1, big_boss_taunt_cam_cut);
    ASSERT_TRUE(run_victim(600)) << list(seen_);
    EXPECT_TRUE(in_order(seen_, {410, 0})) << list(seen_);
    EXPECT_TRUE(in_order(states_, {0x420A, 0})) << list(states_);
    if (at_cam.duration == 0) {
      seen[2] = true;
      continue;
    }
    EXPECT_EQ(at_cam.duration, 285);
    EXPECT_EQ(at_cam.restore, 1);
    EXPECT_EQ(as_rvobj(item_check(&at_cam.target)), obj[1]);
    EXPECT_FLOAT_EQ(at_cam.height, 0.6f);
    EXPECT_FLOAT_EQ(at_cam.angle, side);
    bool known = false;
    for (s32 c = 0; c < 2; ++c)
      if (at_cam.distance == kChoices[c].distance && at_cam.look_offset == kChoices[c].offset) {
        seen[c] = known = true;
      }
    EXPECT_TRUE(known) << at_cam.distance << " " << at_cam.look_offset;
  }
  EXPECT_TRUE(seen[0] && seen[1] && seen[2]) << seen[0] << seen[1] << seen[2];
}

// The look-at camera stands at its distance and height from the target along his heading turned
// by its angle, each tick for its duration; then the other fighter is shown again, the camera is
// put back, and the fight camera takes over. A target gone hands over at once.
TEST_F(Reactions, TheLookAtCameraCirclesItsTargetThenGivesTheFightCameraBack) {
  rvproc* camera = get_camera_proc();
  ASSERT_TRUE(camera) << "the program's camera process";
  rvobj* cam = camera_object();
  ASSERT_TRUE(cam);
  frames(3);
  const RVVECTOR before = cam->pos;
  obj[1]->ang.y = 0.3f;
  hide_player(record[0], 0);
  ASSERT_TRUE(obj[0]->frame_flags & RVOBJ_HIDDEN);
  lookat_cam_setup(obj[1], 10, 0.5f, 2.0f, 0.6f, 1.0f, 1);
  frame();
  EXPECT_EQ(camera->entry.get(), p_lookat_cam);
  const RVVECTOR t = obj[1]->pos;
  EXPECT_NEAR(cam->pos.x, t.x + 2.0f * std::sin(0.8f), 1e-3f);
  EXPECT_NEAR(cam->pos.y, t.y + 0.6f, 1e-3f);
  EXPECT_NEAR(cam->pos.z, t.z + 2.0f * std::cos(0.8f), 1e-3f);
  EXPECT_TRUE(obj[0]->frame_flags & RVOBJ_HIDDEN) << "shown only once the camera is done";
  frames(12);
  EXPECT_EQ(camera->entry.get(), p_camera_proc);
  EXPECT_FALSE(obj[0]->frame_flags & RVOBJ_HIDDEN);
  EXPECT_NEAR(cam->pos.x, before.x, 0.05f) << "put back";
  EXPECT_NEAR(cam->pos.z, before.z, 0.05f) << "put back";

  // A target gone hands the camera back at once.
  lookat_cam_setup(obj[1], 100, 0.5f, 2.0f, 0.6f, 1.0f, 0);
  item_clear(&at_cam.target);
  frame();
  EXPECT_EQ(camera->entry.get(), p_camera_proc);
}

// The boss's voice calls are kept apart by the gap, counted in the current fighter's AI record;
// the sound side asks through its table.
TEST_F(Reactions, TheBossVoiceGateOpensOncePerGap) {
  EXPECT_EQ(snd_services.can_big_boss_make_special_vo_call, can_big_boss_make_special_vo_call);
  const s32 saved_tick = exec_tick_ctr;
  ASSERT_TRUE(become_plyr2_proc());
  DroneAI* ai = my_drone_ai();
  ai->boss_voice_state = 0;
  struct call {
    s32 tick, gap, allowed, next;
  };
  for (const call c : {call{100, 60, 1, 160}, call{101, 60, 0, 160}, call{160, 60, 0, 160},
                       call{161, 30, 1, 191}}) {
    exec_tick_ctr = c.tick;
    EXPECT_EQ(can_big_boss_make_special_vo_call(c.gap), c.allowed) << c.tick;
    EXPECT_EQ(ai->boss_voice_state, c.next) << c.tick;
  }
  exit_plyr_proc();
  exec_tick_ctr = saved_tick;
}

bool g_intro_waited = false;
f32 p_wait_for_intro() {
  big_boss_wait_for_intro();
  g_intro_waited = true;
  return 1000.0f;
}

// The round waits for the boss's intro: until the taunt's end sets the flag, or 300 ticks at most;
// the wait takes the flag, so that the next intro is waited for again.
TEST_F(Reactions, TheRoundWaitsForTheBossIntroAtMost300Ticks) {
  intro_tap_out = 0;
  g_intro_waited = false;
  start(0, p_wait_for_intro);
  frames(50);
  EXPECT_FALSE(g_intro_waited) << "still waiting";
  intro_tap_out = 1;
  frames(2);
  EXPECT_TRUE(g_intro_waited);
  EXPECT_EQ(intro_tap_out, 0) << "the wait took the flag";

  g_intro_waited = false;
  start(0, p_wait_for_intro);
  s32 waited = 0;
  for (; waited < 400 && !g_intro_waited; ++waited) frame();
  EXPECT_GE(waited, 299);
  EXPECT_LE(waited, 302);
  start(0, p_idle);
  frame();
}

// An attacker caught by the counter stance plays the caught animation of his stick choice, stays
// while his opponent holds the counter pose, then leaves for his fighting stance, blocks allowed.
TEST_F(Reactions, ACounterCaughtAttackerWaitsOutTheCounterPose) {
  for (auto [choice, caught] :
       std::vector<std::pair<s32, s32>>{{6, 296}, {7, 296}, {8, 297}, {9, 298}, {0, 299}}) {
    record[1]->exit_words[0] = choice;
    record[0]->state = 0x4000;
    start(1, j_counter_caught);
    seen_.clear();
    for (s32 f = 0; f < 80; ++f) {
      frame();
      const s32 a = number_of(anim[1]->cur.anim.get());
      if (a >= 0 && (seen_.empty() || seen_.back() != a)) seen_.push_back(a);
    }
    EXPECT_EQ(where(1), j_counter_caught) << choice << ": held while the pose lasts";
    EXPECT_TRUE(in_order(seen_, {caught})) << choice << ": " << list(seen_);
    record[0]->state = 0;
    EXPECT_TRUE(run_victim(100)) << choice;
    EXPECT_EQ(record[1]->block_disabled, 0) << choice;
  }
}

// The chained sound after a movement or a block: only character 16 in his main costume, by the
// percent, delayed in a sound process of its own.
TEST_F(Reactions, TheChainedSoundIsForOneCharacterInHisMainCostume) {
  struct chain {
    s32 character;
    bool alternate;
    s32 percent;
    bool sounds;
  };
  for (const chain c : {chain{16, false, 100, true}, chain{16, false, 0, false},
                        chain{16, true, 100, false}, chain{3, false, 100, false}}) {
    destroy_rvprocs_pid(SND_DELAY_PID);
    record[1]->character = c.character;
    u8& costume = g_game_info.players[1].flags[0];
    costume = c.alternate ? u8(costume | PLYR_ALT_COSTUME) : u8(costume & ~PLYR_ALT_COSTUME);
    dead_fighter_snd_chain_check(record[1], 20, 10, c.percent);
    EXPECT_EQ(find_rvproc_pid(SND_DELAY_PID) != nullptr, c.sounds)
        << c.character << " " << c.alternate << " " << c.percent;
  }
  destroy_rvprocs_pid(SND_DELAY_PID);
  g_game_info.players[1].flags[0] &= u8(~PLYR_ALT_COSTUME);
  record[1]->character = 0;
}

TEST_F(Reactions, GetupFromGroundPlaysThePoseAndReturnsToStance) {
  for (auto [pose, anim] :
       std::vector<std::pair<s32, s32>>{{0, 236}, {5, 247}, {7, 309}, {4, 310}}) {
    record[1]->getup_word = pose;
    start(1, getup_from_ground);
    EXPECT_TRUE(run_victim(600)) << pose;
    EXPECT_TRUE(in_order(seen_, {anim, 0})) << pose << ": " << list(seen_);
  }
}

}  // namespace
