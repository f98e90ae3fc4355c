// snake_test.cpp -- the snake: hisses and strikes by draw, a display cut short once the finish
// runs, the preparation's asymmetric window with the loser's walk, the winner's blow and backflip,
// the kill's start and the loser's death; and the flag a loader puts back.

#include <string>

#include "arenas/bgnd/bgnd.h"
#include "audio/game/game_sound.h"
#include "kernel/math/mtrand2.h"
#include "platform/console_memory.h"
#include "scene/anim/rv_anim.h"
#include "tests/puzzle/hazards/hazard_fixture.h"

namespace {

// The puzzle shared animations the snakes and the loser play.
constexpr s32 kAnims[] = {36, 40, 41, 42, 43, 44, 66};

class PzSnake : public PzHazard {
 protected:
  PzSnake() : PzHazard(PZ_HAZARD_SNAKE, 60) {}
  void SetUp() override {
    PzHazard::SetUp();
    for (s32 n : kAnims) {
      saved_[n] = pz_shared_ani[n];
      pz_shared_ani[n] = animation(40);
    }
  }
  void TearDown() override {
    drop_snakes();
    PzHazard::TearDown();
    for (s32 n : kAnims) pz_shared_ani[n] = saved_[n];
  }
  // A controller with two snakes, each an object animated in shared animation 40.
  pz_hazard_controller* controller() {
    drop_snakes();
    pz_hazard_controller* c = fresh_controller(PZ_HAZARD_SNAKE, p_snake_controller);
    if (!c) return nullptr;
    for (s32 side = 0; side < 2; ++side) {
      rvobj* o = get_rvobj_frame(0x6021, nullptr);
      if (!o) return nullptr;
      item_set(&snakes_[side], as_rvhdr(o));
      const s32 state = animate_obj(o, pz_shared_ani[40].get(), 0, 0, 0, 1.0f, 1);
      if (!state) return nullptr;
      item_set(&c->snake.anim[side], &word_to_addr<rvpdata_anim>(u32(state))->hdr);
    }
    return c;
  }
  // The shared animation the side's snake plays, or -1.
  static s32 playing(s32 side) {
    const rvpdata_anim* s = pz_snake_anim(side);
    if (!s) return -1;
    for (s32 n : kAnims)
      if (s->cur.anim.get() == pz_shared_ani[n].get()) return n;
    return -1;
  }

 private:
  // The snakes of the last controller go, their animation processes with them.
  void drop_snakes() {
    for (item& it : snakes_) {
      if (rvhdr* o = item_check(&it)) rvhdr_destroy(o);
      item_clear(&it);
    }
  }
  addr32<anim_script> saved_[PZ_SHARED_ANI_COUNT] = {};
  item snakes_[2] = {};
};

}  // namespace

TEST_F(PzSnake, HissesAndStrikesByDraw) {
  struct Row {
    u32 draw;
    s32 anim[2];  // the snakes' animations a tick later
    s32 ticks;    // the display's length, after which both idle again
  };
  const Row rows[] = {
      {0, {41, 40}, 50}, {1, {40, 41}, 50}, {2, {42, 40}, 48}, {3, {42, 40}, 48},
      {4, {40, 42}, 48}, {5, {40, 42}, 48}, {6, {40, 40}, 0},  {999, {40, 40}, 0},
  };
  for (const Row& r : rows) {
    pz_hazard_controller* c = controller();
    ASSERT_TRUE(c);
    pz_fighters_endstrike_normal_fighting(1);
    std::vector<u16> draws(64, randu0_draw(1000, 999));
    draws[0] = randu0_draw(1000, r.draw);
    random_script(draws.data(), u32(draws.size()));
    step(1);
    EXPECT_EQ(playing(0), r.anim[0]) << r.draw;
    EXPECT_EQ(playing(1), r.anim[1]) << r.draw;
    if (r.ticks) {
      step(r.ticks - 5);
      EXPECT_EQ(playing(0), r.anim[0]) << r.draw;
      EXPECT_EQ(playing(1), r.anim[1]) << r.draw;
    }
    step(7);
    EXPECT_EQ(playing(0), 40) << r.draw;
    EXPECT_EQ(playing(1), 40) << r.draw;
    random_script(nullptr, 0);
  }
}

TEST_F(PzSnake, PreRoundHissesOneSnakeThenTheOther) {
  pz_hazard_controller* c = controller();
  ASSERT_TRUE(c);
  pz_fighters_endstrike_preround_event();
  EXPECT_EQ(c->preround_ticks, 120);
  step(1);
  EXPECT_EQ(playing(0), 41);
  EXPECT_EQ(playing(1), 40);
  step(72);
  EXPECT_EQ(playing(0), 40);
  EXPECT_EQ(playing(1), 41);
  step(60);
  EXPECT_EQ(c->pre_round, 0u);
  EXPECT_EQ(playing(1), 40);
}

TEST_F(PzSnake, ADisplayStopsAtItsNextCheckOnceTheFinishRuns) {
  pz_hazard_controller* c = controller();
  ASSERT_TRUE(c);
  pz_fighters_endstrike_normal_fighting(1);
  const u16 hiss = randu0_draw(1000, 0);
  random_script(&hiss, 1);
  step(5);
  E.endstrike_phase = 1;
  c->fighting = 0;
  // The hiss finishes its current sleep (15 ticks) before it looks, then stays in its animation.
  step(60);
  EXPECT_EQ(playing(0), 41);
  random_script(nullptr, 0);
}

TEST_F(PzSnake, ThePreparationWindowLeansTowardTheWinner) {
  // The loser stands `inside` from his mark toward the stage centre (negative: beyond the mark,
  // outward); the winner at x `winner_x` (within 1 of the loser: D below 1.0).
  struct Row {
    s32 winner;
    f32 inside;
    f32 winner_x;
    rvproc_entry* winner_body;
    rvproc_entry* loser_body;
  };
  const Row rows[] = {
      // Winner player 1 (number 0): the window is (-0.006, 0.04).
      {0, 0.1732f, -2.0f, pz_test_hold, r_pz_fighter_eaten},                       // 0.03
      {0, 0.19f, -2.0f, pz_test_hold, r_pz_fighter_eaten},                         // 0.0361
      {0, 0.19f, 0.2f, pz_fighter_just_backflip, r_pz_fighter_eaten},              // close
      {0, 0.21f, -2.0f, pz_fighter_endstrike_victim_to_exact_spot, pz_test_hold},  // 0.0441
      {0, -0.07f, -2.0f, pz_test_hold, r_pz_fighter_eaten},                        // -0.0049
      {0, -0.08f, -2.0f, pz_test_hold, pz_fighter_walk_forward},                   // -0.0064
      {0, -0.5f, 0.6f, pz_fighter_just_backflip, pz_fighter_walk_forward},         // close
      // Winner player 2 (number 1): the window is (-0.04, 0.006).
      {1, 0.1732f, 2.0f, pz_fighter_endstrike_victim_to_exact_spot, pz_test_hold},  // hit again
      {1, 0.07f, 2.0f, pz_test_hold, r_pz_fighter_eaten},                           // 0.0049
      {1, 0.08f, 2.0f, pz_fighter_endstrike_victim_to_exact_spot, pz_test_hold},    // 0.0064
      {1, -0.19f, 2.0f, pz_test_hold, r_pz_fighter_eaten},                          // -0.0361
      {1, -0.21f, 2.0f, pz_test_hold, pz_fighter_walk_forward},                     // -0.0441
  };
  for (const Row& r : rows) {
    ASSERT_TRUE(controller());
    const s32 loser = 1 - r.winner;
    idle_fighters();
    E.endstrike_winner = u32(r.winner);
    E.endstrike_loser = u32(loser);
    E.endstrike_in_progress = 0;
    E.hazard_countdown = 0;
    E.reactions_off = 0;
    const f32 toward_centre = loser == 0 ? 1.0f : -1.0f;
    place(loser, pz_snake_mark_x(loser) + toward_centre * r.inside);
    place(r.winner, r.winner_x);
    // The winner's snake is turned once a finish: an earlier row left the flag raised.
    const s32 turned_before = pz_snake_winner_animated();
    pz_fighters_endstrike_prep_chores();
    const auto at = [&] { return std::to_string(r.winner) + " " + std::to_string(r.inside); };
    EXPECT_EQ(body_of(r.winner), r.winner_body) << at();
    EXPECT_EQ(body_of(loser), r.loser_body) << at();
    const bool done = r.loser_body == r_pz_fighter_eaten;
    EXPECT_EQ(E.endstrike_in_progress, done ? 1u : 0u) << at();
    EXPECT_EQ(E.hazard_countdown, done ? PZ_SNAKE_KILL_TICKS : 0) << at();
    EXPECT_EQ(E.reactions_off, done ? 1u : 0u) << at();
    // The winner's snake drools at the kill from the first call; the loser's bites once in place.
    EXPECT_EQ(playing(r.winner), turned_before ? 40 : 44) << at();
    EXPECT_EQ(playing(loser), done ? 43 : 40) << at();
    EXPECT_EQ(pz_snake_winner_animated(), done ? 0 : 1) << at();
  }
}

TEST_F(PzSnake, TheLoserIsHeldWhereHisSnakeBitesAndTheWinnerTurnsAway) {
  // The held spots are not mirror images.
  EXPECT_NE(pz_snake_held_x(0), -pz_snake_held_x(1));
  ASSERT_TRUE(controller());
  idle_fighters();
  E.endstrike_winner = 0;
  E.endstrike_loser = 1;
  place(1, pz_snake_mark_x(1));
  place(0, -2.0f);
  pz_fighters_endstrike_prep_chores();
  ASSERT_EQ(body_of(1), r_pz_fighter_eaten);
  s32 ticks = 0;
  while (body_of(0) != pz_fighter_disgusted_with_grinding && ticks < 120) {
    step(1);
    ++ticks;
  }
  // The bite's 48 frames (20, 11 and 17) pass before the winner turns away.
  EXPECT_GE(ticks, 30);
  EXPECT_LT(ticks, 120);
  step(6);
  EXPECT_FLOAT_EQ(obj[1]->pos.x, pz_snake_held_x(1));
  EXPECT_EQ(body_of(1), r_pz_fighter_eaten);
}

TEST_F(PzSnake, TheLoaderForgetsAFinishLeftHalfway) {
  ASSERT_TRUE(controller());
  record[0]->state = 0x600;  // busy: the first call only turns the winner's snake
  E.endstrike_winner = 0;
  E.endstrike_loser = 1;
  place(1, -0.5f);
  pz_fighters_endstrike_prep_chores();
  ASSERT_EQ(pz_snake_winner_animated(), 1);
  end_controller();
  record[0]->state = 0;
  hold(1);
  ASSERT_GE(run_loading(0, [] { pz_fighter_load_place_endstrike_elements(PZ_HAZARD_SNAKE); }), 0);
  EXPECT_EQ(pz_snake_winner_animated(), 0);
  EXPECT_EQ(E.hazard_kind, PZ_HAZARD_SNAKE);
  ASSERT_TRUE(pz_hazard_ctrl());
  EXPECT_EQ(find_rvproc_pid(PID_PZ_HAZARD)->entry.get(), p_snake_controller);
}
