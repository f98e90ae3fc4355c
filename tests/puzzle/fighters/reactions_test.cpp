// reactions_test.cpp -- the puzzle reaction entry, the forced reaction, the table's routines and
// the controller-side moves' choices, on the sample stage.

#include "fight/game/game_info.h"
#include "fight/loop/main_loop.h"
#include "kernel/proc/rv_proc.h"
#include "puzzle/fighters/fighters_local.h"
#include "scene/anim/rv_anim.h"
#include "finishers/moves/moves.h"
#include "tests/puzzle/fighters/fighters_fixture.h"

namespace {
// Drives the puzzle reactions and moves through the real frame loop and checks where each process
// ends up. Entry calls that need a current fighter go through run() as player 0's verb, while
// whole moves are sent straight into a process with xfer_proc and stepped. Player 1 is put back
// into the holding body first wherever a case must show whether he was moved. pz_last_reaction is
// global, so cases that expect it untouched, or wait for it to change, set it to -1 beforehand.
void step(s32 ticks) {
  for (s32 i = 0; i < ticks; ++i) game_frame_logic();
}
}  // namespace

TEST_F(PzFighters, ReactionEntryRoutesByKindAndRestoresTheAttacker) {
  struct Row {
    s32 reaction;
    rvproc_entry* body;
  };
  const Row rows[] = {
      {17, r_pz_call_script_function},                    // kind 4
      {48, r_call_other_pz_player_char_script_function},  // kind 3
      {54, pz_fighter_r_null},                            // a routine
      {5, r_pz_fighter_block_hi},
  };
  for (const Row& r : rows) {
    hold(1);
    rvpdata_plyr* current = nullptr;
    rvpdata_plyr* him = nullptr;
    rvhdr* data = nullptr;
    rvproc_entry* sent = nullptr;
    s32 state = 0;
    // The globals are copied inside the verb, while player 0's process is still the running one.
    // Player 1's entry and state are read there too, before his process gets a turn and can move
    // on.
    run(0, [&] {
      pz_fighter_reaction_xfer_him(r.reaction);
      current = plyr_pdata;
      him = his_pdata;
      data = apdata;
      sent = proc[1]->entry.get();
      state = record[1]->state;
    });
    EXPECT_EQ(current, record[0]) << r.reaction;
    EXPECT_EQ(data, as_rvhdr(record[0])) << r.reaction;
    EXPECT_EQ(him, record[1]);
    EXPECT_EQ(state, 0x600);
    EXPECT_EQ(sent, r.body) << r.reaction;
    EXPECT_EQ(pz_last_reaction, r.reaction);
  }
}

TEST_F(PzFighters, ReactionEntryIgnoresBadNumbersAndTheOffWord) {
  for (s32 reaction : {-1, 57, 821}) {
    hold(1);
    // Known values first, so that finding them unchanged shows the entry turned the number down
    // before writing anything.
    record[1]->state = 0;
    pz_last_reaction = -1;
    run(0, [&] { pz_fighter_reaction_xfer_him(reaction); });
    EXPECT_EQ(pz_last_reaction, -1) << reaction;
    EXPECT_EQ(body_of(1), pz_test_hold);
    EXPECT_EQ(record[1]->state, 0);
  }
  E.reactions_off = 1;
  // Reaction 17 is accepted in the routing case above, so only the off word can explain player 1
  // staying in the holding body.
  run(0, [] { pz_fighter_reaction_xfer_him(17); });
  EXPECT_EQ(body_of(1), pz_test_hold);
  EXPECT_EQ(record[1]->state, 0);
  E.reactions_off = 0;
}

TEST_F(PzFighters, ReactionRowFlagsChooseTheMove) {
  // Air rows (flags 2 or 0x12) take no ground move; ground rows do.
  EXPECT_EQ(pz_tbl_xfer_addresses[7].flags & 0x3, 0x2u);
  // 0x32 masked with 3 gives 2, so row 47 is an air row by the same test as row 7.
  EXPECT_EQ(pz_tbl_xfer_addresses[47].flags, 0x32u);
  EXPECT_EQ(pz_tbl_xfer_addresses[4].kind, 4u);
  EXPECT_EQ(pz_tbl_xfer_addresses[4].function, 62u);
  EXPECT_EQ(pz_tbl_xfer_addresses[56].routine, r_pz_fighter_rx_get_to_point);
  for (s32 reaction : {7, 17}) {
    hold(1);
    // Gravity is taken off first, so that finding the bit set afterwards can only come from the
    // reaction.
    obj[1]->motion &= u8(~RVOBJ_GRAVITY);
    u8 motion = 0;
    run(0, [&] {
      pz_fighter_reaction_xfer_him(reaction);
      motion = obj[1]->motion;
    });
    // The air move turns the victim's gravity on; the ground move leaves it off.
    EXPECT_EQ((motion & RVOBJ_GRAVITY) != 0, reaction == 7) << reaction;
  }
}

TEST_F(PzFighters, ForcedReactionFiresOnItsNthRun) {
  struct Row {
    s32 ticks, fires_on;
  };
  // A count of 0 acts like 1: the reaction fires on the first run and does not wrap or wait.
  for (const Row& r : {Row{30, 30}, Row{1, 1}, Row{0, 1}}) {
    hold(1);
    pz_last_reaction = -1;
    run(0, [&] { pz_fighter_force_reaction_in_ticks(17, r.ticks); });
    // The process was made in this pass and had its first run in it.
    s32 ran = 1;
    // With 30 ticks, the frame inside run() is the first and this loop steps the other 29. The
    // bound of 100 turns a reaction that never fires into a failed check instead of a hang.
    while (pz_last_reaction == -1 && ran < 100) {
      step(1);
      ++ran;
    }
    EXPECT_EQ(ran, r.fires_on) << r.ticks;
    EXPECT_EQ(find_rvproc_pid(PID_PZ_SMALL), nullptr);
  }
}

TEST_F(PzFighters, AlmostInGrinderPushesByPosition) {
  struct Row {
    f32 x, speed, decay;
  };
  // Only the distance from the middle counts, not the side: 1.45 and -1.45 give the same result.
  // The push grows as x comes inward, from 0 at 1.45 through 0.03 at 1.4 to 0.06 at 1.0.
  const Row rows[] = {{1.45f, 0.0f, 0.0f},    {-1.45f, 0.0f, 0.0f}, {1.4f, 0.03f, 0.9f},
                      {-1.3f, 0.0415f, 0.8f}, {1.15f, 0.05f, 0.8f}, {1.0f, 0.06f, 0.8f}};
  for (const Row& r : rows) {
    // Seeded with -1, so that the rows expecting 0 prove both outputs are written.
    f32 speed = -1.0f, decay = -1.0f;
    pz_grinder_push(r.x, &speed, &decay);
    EXPECT_FLOAT_EQ(speed, r.speed) << r.x;
    EXPECT_FLOAT_EQ(decay, r.decay) << r.x;
  }
}

TEST_F(PzFighters, BlocksHoldWhileTheAttackerIsBusy) {
  for (rvproc_entry* block : {r_pz_fighter_block_hi, r_pz_fighter_block_lo}) {
    record[0]->state = 0x1200;
    record[1]->state = 0;
    xfer_proc(proc[1], block);
    s32 t = 0;
    // Waits for the block to set one of its two holding states before the attacker's state is
    // tested against it.
    while (t < 400 && record[1]->state != 0x900 && record[1]->state != 0xa00) {
      step(1);
      ++t;
    }
    ASSERT_LT(t, 400);
    step(5);
    EXPECT_EQ(body_of(1), block);  // held while the attacker is busy
    record[0]->state = 0;
    s32 after = 0;
    // The block has to notice the attacker's state going to 0 and leave within two frames.
    while (body_of(1) == block && after < 10) {
      step(1);
      ++after;
    }
    EXPECT_LE(after, 2);
    EXPECT_GE(after, 1);
  }
}

TEST_F(PzFighters, SpecialMoveByCharacter) {
  struct Row {
    s32 character;
    rvproc_entry* body;
    s32 function;
  };
  const Row rows[] = {
      {0, pz_fighter_vexmire_attack_start, 0},
      {2, pz_fighter_dremmik_attack_start, 0},
      {33, pz_fighter_dremmik_attack_start, 0},
      {1, r_call_character_cmo_function, 13},
      {10, r_call_character_cmo_function, 15},
      {29, r_call_character_cmo_function, 20},
      {13, pz_fighter_exit_body, 0},
      {40, pz_fighter_exit_body, 0},
  };
  for (const Row& r : rows) {
    // Seeded with -1, so the rows expecting 0 show that the function number is written even when
    // the body does not use one.
    s32 function = -1;
    EXPECT_EQ(pz_special_move_body(r.character, &function), r.body) << r.character;
    EXPECT_EQ(function, r.function) << r.character;
  }
}

TEST_F(PzFighters, TheSpearAttackThrowsTheFightersSpearOnlyWhenHeHasOne) {
  static rvobj* spear = nullptr;
  // The initialiser of a static runs once per program, so a repeated run of this test would
  // otherwise start with the old spear. It is static so that the captureless lambda can read it.
  spear = nullptr;
  moves_services.spear_obj = [](rvpdata_plyr*) { return spear; };
  run(0, [] { pz_fighter_fire_spear(); });
  EXPECT_FALSE(find_rvproc_pid(PID_VN_SPEAR));  // no spear: nothing thrown
  spear = get_rvobj_frame(0xd001, nullptr);
  ASSERT_TRUE(spear);
  run(0, [] { pz_fighter_fire_spear(); });
  rvproc* p = find_rvproc_pid(PID_VN_SPEAR);
  ASSERT_TRUE(p);
  auto* d = reinterpret_cast<vn_spear_pdata*>(pdata_of_proc(p));
  EXPECT_EQ(d->victim_bone, 9);
  EXPECT_EQ(d->thrower.get(), record[0]);
  destroy_rvprocs_pid(PID_VN_SPEAR);
}

TEST_F(PzFighters, PerformFamilyChoosesByRoll) {
  struct Row {
    rvproc_entry* body;
    u32 roll;
    rvproc_entry* expect;
  };
  // Rolls sit on the edges of the ranges: for the first move 49 still gives the arm swing and 50
  // already the next choice; for the peak move the change falls between 64 and 65.
  const Row rows[] = {
      {pz_fighter_perform_ohyeah_move, 49, pz_fighter_one_arm_swing},
      {pz_fighter_perform_ohyeah_move, 50, pz_fighter_big_time_happy},
      {pz_fighter_perform_ohyeah_move, 70, pz_fighter_happy_dance},
      {pz_fighter_perform_peak_move, 64, pz_fighter_peak},
      {pz_fighter_perform_peak_move, 65, pz_fighter_fast_look},
      {pz_fighter_random_taunt, 59, pz_fighter_select_taunt_2},
      {pz_fighter_perform_center_pos_range_attack, 39, pz_fighter_flying_dive},
      {pz_fighter_perform_center_pos_range_attack, 54, pz_fighter_propell},
  };
  for (const Row& r : rows) {
    rolls({r.roll});
    rvproc_entry* seen = nullptr;
    // Sent in directly and not through run(), since the body under test replaces the holding body
    // and is read back from the entry.
    xfer_proc(proc[0], r.body);
    // The choice jumps at once; the chosen body's first step sleeps in it.
    step(1);
    seen = body_of(0);
    EXPECT_EQ(seen, r.expect) << r.roll;
    // Back to holding for a frame, so the next row does not start from inside the chosen move.
    hold(0);
    step(1);
  }
}

TEST_F(PzFighters, PropelWithoutContactEndsByItsLimit) {
  // Six units apart, so that the move runs out without reaching player 1.
  place(0, -3.0f);
  place(1, 3.0f);
  hold(1);
  pz_last_reaction = -1;
  xfer_proc(proc[0], pz_fighter_light_propell);
  s32 ticks = 0;
  // The loop's cap of 400 is the test's own; staying under it shows that the move left its body by
  // itself.
  while (body_of(0) == pz_fighter_light_propell && ticks < 400) {
    step(1);
    ++ticks;
  }
  EXPECT_LT(ticks, 400);
  EXPECT_EQ(pz_last_reaction, -1);
  EXPECT_EQ(body_of(1), pz_test_hold);
}
