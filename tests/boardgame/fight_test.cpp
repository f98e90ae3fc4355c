// fight_test.cpp -- capture fights, the board cameras and the game over on a kernel: the fight's
// set-up and snapshot, the hooks the fight calls, the tallies, the teardown before the jump, the
// cameras' paths and the zoom watch, the statistics screen's choices. Mode jumps, profile saves,
// delayed sounds, the zoom button and the computer player's fight rating are recorded or scripted
// (wrapped at link time).

#include <cmath>
#include <vector>

#include "fight/cams/cams.h"
#include "fight/fighter/fighter.h"
#include "fight/gameutil/gameutil.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/round/round.h"
#include "kernel/math/mtrand2.h"
#include "saves/card/memcard.h"
#include "scene/twod/twod.h"
#include "tests/boardgame/turn_fixture.h"

namespace {

// The second value tells where the jump leads: 1 for rv_chess_game_over, 2 for rv_chess_continue,
// 0 for any other entry.
std::vector<std::pair<s32, s32>> jumps;  // mode, 1 when to the statistics screen
s32 profile_saves = 0;
std::vector<std::pair<s32, s32>> delayed_sounds;  // id, delay
u32 rating = 5;
bool zoom_held = false;

}  // namespace

// The linker's wrap option matches raw symbols, so the name carries the mangled signature (an int
// and a void function pointer) and is declared extern "C"; a changed signature in the game code
// needs a new name here. The jump is recorded and the entry is not started, so the caller runs on
// after it and the test can look at the state it left.
extern "C" void __wrap__Z14gamelogic_jumpiPFfvE(s32 mode, rvproc_entry* entry) {
  jumps.push_back({mode, entry == p_rv_chess_game_over ? 1 : entry == p_rv_chess_continue ? 2 : 0});
}
// Counts the request without saving anything, so a test can ask how often a path saves.
extern "C" void __wrap__Z18ck_do_profile_savev() { ++profile_saves; }
// Keeps the requests in call order; the round end tests compare both the first entry and the whole
// list.
extern "C" void __wrap__Z13snd_req_delayii(s32 id, s32 ticks) {
  delayed_sounds.push_back({id, ticks});
}
namespace {
// Ignores both pieces and returns what the test put in `rating`. It is reached through the service
// table and not through the linker, so SetUp has to install it.
u32 scripted_rating(const rv_chess_piece*, const rv_chess_piece*) { return rating; }
}  // namespace
// Answers for row 1 only and whichever player asks, so the zoom button is down for both sides
// while the file's own `zoom_held` is set.
extern "C" s32 __wrap__Z12check_switchii(s32, s32 row) { return row == 1 && zoom_held ? 1 : 0; }

// Adds the recorders and a clean set of fight globals to the turn fixture. Tests either call the
// fight's functions directly or, where the code waits for ticks, run them in a kernel process and
// count frames.
class BoardFight : public BoardTurn {
 protected:
  // The service table is global and outlives the fixture, so the function found there is kept and
  // put back in TearDown.
  decltype(boardgame_services.drone_calc_fight_favorability_rating) installed_rating = nullptr;

  // The base fixture is set up first. The recorders, winners, profiles and control states are
  // globals that an earlier test may have changed, so each is put back to a known value here.
  void SetUp() override {
    BoardTurn::SetUp();
    jumps.clear();
    delayed_sounds.clear();
    profile_saves = 0;
    rating = 5;
    installed_rating = boardgame_services.drone_calc_fight_favorability_rating;
    boardgame_services.drone_calc_fight_favorability_rating = scripted_rating;
    zoom_held = false;
    round_winner = winner = 0;
    p1_profile_status = p2_profile_status = 0;
    p1_profile = {};
    p2_profile = {};
    for (plyr_info_struct& info : g_game_info.players) info.control_state = PLYR_CONTROL_HUMAN;
  }
  void TearDown() override {
    // Hands over an empty script so that draws one test left unused are not met by the next.
    random_script(nullptr, 0);
    p1_profile_status = p2_profile_status = 0;
    boardgame_services.drone_calc_fight_favorability_rating = installed_rating;
    BoardTurn::TearDown();
  }

  // Sets the fight word as the snapshot would: side 0's and side 1's class and leader bit.
  static void fight_between(u32 class_0, u32 class_1) {
    // Side 0 has its leader bit at 31 and its class from bit 23; side 1 has them at 22 and from
    // 14. Class 5 is the leader, so fight_between(5, 0) gives 0x82800000 and fight_between(0, 5)
    // gives 0x00414000. The skill fields, from bits 27 and 18, are left at zero.
    board_game_save_data.fight_word =
        (u32(class_0 == 5) << 31) | (class_0 << 23) | (u32(class_1 == 5) << 22) | (class_1 << 14);
  }
};

// ---- Skill, breakers and the leader's loss ------------------------------------------------------

TEST_F(BoardFight, SkillByTurnAttractAndFavourability) {
  // Difficulty 3: class 0 fights between levels 6 and 8.
  rv_chess_piece* a = place(0, 4, 4, 0);
  rv_chess_piece* b = place(1, 4, 5, 2);
  // The turns sit on both sides of each limit: 14 is still early and 15 looks at the rating, 50
  // still looks at it and 51 is late. In the first three rows the rating alone would give the
  // opposite level (9 would mean 6, 1 would mean 8), so they show that turn and demo are decided
  // first.
  struct row {
    u32 turn;
    bool attract;
    u32 rating;
    u32 want;
  } rows[] = {
      {14, false, 9, 8},  // early: the high level, whatever the rating
      {30, true, 9, 8},   // the attract demo: the high level
      {51, false, 1, 6},  // late: the low level
      {15, false, 2, 8},  // below 3: high
      {50, false, 8, 6},  // above 7: low
  };
  for (const row& r : rows) {
    rating = r.rating;
    EXPECT_EQ(rv_chess_fight_skill(a, b, r.turn, r.attract), r.want) << r.turn << " " << r.rating;
  }
  // Between: low + randu0(high - low + 1).
  rating = 5;
  // Turn 20 and rating 5 fall between all the limits, which leaves the draw to decide. The range
  // is 8 - 6 + 1 = 3 values, and the scripted draw of 1 gives 6 + 1 = 7.
  const u16 roll = randu0_draw(3, 1);
  random_script(&roll, 1);
  EXPECT_EQ(rv_chess_fight_skill(a, b, 20, false), 7u);
}

TEST_F(BoardFight, BreakersByClassAndTheSkillHook) {
  const s32 want[RVC_CLASSES] = {1, 2, 2, 1, 1, 3};
  for (u32 c = 0; c < u32(RVC_CLASSES); ++c) EXPECT_EQ(rv_chess_breakers_for_class(c), want[c]);
  // Side 0's skill is read from bit 27 and side 1's from bit 18. Two different values show that
  // the fields are not mixed up.
  board_game_save_data.fight_word = (7u << 27) | (3u << 18);
  EXPECT_EQ(rv_chess_get_current_difficulty_for_ai(0), 7);
  EXPECT_EQ(rv_chess_get_current_difficulty_for_ai(1), 3);
  EXPECT_EQ(rv_chess_get_current_difficulty_for_ai(5), 3);  // any other side reads side 1's
}

// The loss is judged from the class in the fight word together with the life of the same side, so
// a leader on one side and an empty life bar on the other do not add up to one.
TEST_F(BoardFight, LeaderLossNeedsALeaderAtExactlyZero) {
  struct row {
    u32 c0, c1;
    f32 life0, life1;
    s32 want;
  } rows[] = {
      {5, 0, 0.0f, 0.5f, 1},    // side 0's leader fell
      {0, 5, 0.5f, 0.0f, 1},    // side 1's leader fell
      {0, 5, 0.0f, 0.5f, 0},    // a plain piece fell to a leader
      {5, 0, 0.001f, 0.0f, 0},  // the leader is nearly out, not out
  };
  for (const row& r : rows) {
    fight_between(r.c0, r.c1);
    g_game_info.players[0].life = r.life0;
    g_game_info.players[1].life = r.life1;
    EXPECT_EQ(rv_chess_did_the_king_just_lose(), r.want) << r.c0 << " " << r.c1;
  }
  // Asked while the last row's state is still in place, in which no leader has fallen.
  EXPECT_EQ(rv_chess_should_i_fall_down(), 0);
}

TEST_F(BoardFight, NoFinisherWithoutALeaderLoss) {
  fight_between(0, 2);
  g_game_info.players[1].life = 0.0f;
  // Both flags start opposite to the values expected, so the test fails unless the check writes
  // them even when it refuses the finisher.
  f_endstrike_available = 1;
  f_endstrike_finished = 0;
  EXPECT_EQ(rv_chess_check_for_endstrike(), 0);
  EXPECT_EQ(f_endstrike_available, 0);
  EXPECT_EQ(f_endstrike_finished, 1);
  // A refused finisher must not leave a process behind under the piece's pid.
  EXPECT_EQ(find_rvproc_pid(RVC_PIECE_PID), nullptr);
}

// ---- The round end
// --------------------------------------------------------------------------------

TEST_F(BoardFight, RoundEndGivesADrawToPlayerOneAndKeepsTheWinnerAlive) {
  // In the first row both lives are 0.4, yet player one ends at 0.03 and player two at zero: a
  // time-out does not keep the life that was left. The last row shows that a decided round does
  // keep it when it is above 0.03.
  struct row {
    s32 round;
    f32 life0, life1;
    s32 want_winner;
    f32 want0, want1;
  } rows[] = {
      {0, 0.4f, 0.4f, 1, 0.03f, 0.0f},   // time-out without a winner
      {3, 0.0f, 0.0f, 1, 0.03f, 0.0f},   // level
      {2, 0.0f, 0.01f, 2, 0.0f, 0.03f},  // a winner below 0.03 is raised
      {1, 0.7f, 0.0f, 1, 0.7f, 0.0f},    // a healthy winner keeps its life
  };
  static row current;
  for (const row& r : rows) {
    current = r;
    // Classes 0 and 2 hold no leader, so the plain ending runs without the leader's longer
    // sequence.
    fight_between(0, 2);
    round_winner = r.round;
    g_game_info.players[0].life = r.life0;
    g_game_info.players[1].life = r.life1;
    delayed_sounds.clear();
    // The round end waits for ticks, so it has to run inside a process while the test steps the
    // frames. The budget of 400 frames turns a wait that never ends into a failure.
    run_in_process([] { rv_chess_game_just_ended(); });
    ASSERT_GT(frames_until_done(400), 0);
    EXPECT_EQ(round_winner, r.want_winner);
    EXPECT_FLOAT_EQ(g_game_info.players[0].life, r.want0);
    EXPECT_FLOAT_EQ(g_game_info.players[1].life, r.want1);
    EXPECT_EQ(f_endstrike_finished, 1);
    ASSERT_FALSE(delayed_sounds.empty());
    // The first sound names the winner, 36 for player one and 37 for player two. It follows the
    // corrected winner, so the time-out row with round_winner 0 still expects 36.
    EXPECT_EQ(delayed_sounds[0].first, r.want_winner == 1 ? 36 : 37);
  }
}

TEST_F(BoardFight, RoundEndWithALeaderLossPlaysTheLeaderSounds) {
  fight_between(0, 5);
  round_winner = 1;
  g_game_info.players[0].life = 0.5f;
  g_game_info.players[1].life = 0.0f;
  run_in_process([] { rv_chess_game_just_ended(); });
  const s32 took = frames_until_done(600);
  // 160 after the loss, 60 after the finisher flag, 105 to close.
  EXPECT_GE(took, 325);
  // The whole list is compared, so this also shows that the plain ending's winner sound 36 is not
  // asked for when a leader falls.
  const std::vector<std::pair<s32, s32>> want = {{41, 20}, {42, 120}};
  EXPECT_EQ(delayed_sounds, want);
}

// ---- The fight's set-up and the snapshot --------------------------------------------------------

TEST_F(BoardFight, ShapeShifterPairings) {
  // The pieces are set up with character 0 at power 0.4 and character 2 at power 0.6. A lone class
  // 1 piece takes both values from its opponent, so in the first row side 0 enters with character
  // 2 and life 0.6 instead of its own 0 and 0.4.
  struct row {
    u32 c0, c1;
    s32 ch0, ch1;
    f32 life0, life1;
  } rows[] = {
      {1, 0, 2, 2, 0.6f, 0.6f},  // side 0 shifts into side 1's character and power
      {0, 1, 0, 0, 0.4f, 0.4f},  // side 1 shifts
      {1, 1, 0, 2, 1.0f, 1.0f},  // two shifters: themselves at full life
      {0, 2, 0, 2, 0.4f, 0.6f},  // no shifter
  };
  for (const row& r : rows) {
    // The board is built anew for each row, so pieces of the row before do not count. A failed
    // ASSERT inside a helper only leaves that helper; the macro around the call is what ends the
    // test.
    ASSERT_NO_FATAL_FAILURE(start_board(roster, 4, &pdata));
    rv_chess_piece* p0 = place(0, 3, 3, r.c0);
    rv_chess_piece* p1 = place(1, 3, 4, r.c1);
    p0->character = 0;
    p0->power = 0.4f;
    p1->character = 2;
    p1->power = 0.6f;
    // The set-up takes the fighters from the manager, so both must be set before the call.
    pdata.manager.attacker = p0;
    pdata.manager.defender = p1;
    rv_chess_set_vars_for_a_rv_fight();
    EXPECT_EQ(g_game_info.players[0].character, r.ch0) << r.c0 << r.c1;
    EXPECT_EQ(g_game_info.players[1].character, r.ch1) << r.c0 << r.c1;
    EXPECT_FLOAT_EQ(g_game_info.players[0].life, r.life0);
    EXPECT_FLOAT_EQ(g_game_info.players[1].life, r.life1);
  }
}

TEST_F(BoardFight, AttackerOnItsOwnPowerCellDoesNotCountIt) {
  // One power cell lies under each fighter, so the two sides differ only in who attacks.
  rv_chess_place_special_cell_at(1, 4, RVC_CELL_POWER, 0, 0, 0, 0, 0);
  rv_chess_place_special_cell_at(8, 5, RVC_CELL_POWER, 0, 0, 0, 0, 0);
  rv_chess_piece* a = place(0, 1, 4);
  rv_chess_piece* b = place(1, 8, 5);
  rvc_cell(pdata.board, 1, 4)->piece = a;
  rvc_cell(pdata.board, 8, 5)->piece = b;
  pdata.manager.attacker = a;
  pdata.manager.defender = b;
  rv_chess_set_vars_for_a_rv_fight();
  // Side 0 holds one power cell and stands on it while attacking: 1 - 1 = 0. The defender's count
  // of 1 is left alone.
  EXPECT_EQ(rv_chess_power_cells(0), 0u);  // its own cell taken off
  EXPECT_EQ(rv_chess_power_cells(1), 1u);
  const u8 flags = board_game_save_data.board_flags;
  EXPECT_TRUE(flags & 0x80);  // side 0 attacks
  EXPECT_TRUE(flags & 0x02);  // side 1 defends on a power cell
  EXPECT_FALSE(flags & 0x04);
}

TEST_F(BoardFight, SnapshotRoundTripRebuildsTheSides) {
  rv_chess_piece* a = place(0, 2, 2, 5);
  rv_chess_piece* s0 = place(0, 7, 1, 3);
  rv_chess_piece* d = place(1, 2, 3, 0);
  rv_chess_piece* s1 = place(1, 6, 8, 4);
  // The cells must point at their pieces before the snapshot, since the defender is passed to it
  // only as a cell.
  for (rv_chess_piece* p : {a, s0, d, s1}) rvc_cell(pdata.board, p->x, p->y)->piece = p;
  // Powers, restriction, knowledge entry and trap position all get distinct values, so a field
  // written to the wrong place shows up after the rebuild.
  a->power = 0.8f;
  s0->power = 0.25f;
  s0->queued_event = 12;
  s0->queued_event_turn = 9;
  s0->flags |= RVC_PIECE_EVENT_PENDING;
  s0->restrictions[RVC_NO_SPELLS] = 7;
  d->power = 0.5f;
  team(1)->knowledge_base[2] = 9;
  team(1)->trap_x = 6;
  team(1)->trap_y = 7;
  rv_chess_place_special_cell_at(4, 4, RVC_CELL_TRAP, 1.0f, 0, 0, 0, 0);
  pdata.manager.turn_counter = 12;
  pdata.manager.side_to_move = 0;
  pdata.manager.last_picked[0] = a;
  pdata.camera.saved_position[1] = 30.2f;

  // Takes the attacker as a piece and the defender as the cell it stands on. The check on
  // fighter_ids[1] below shows that the piece on that cell was found.
  rv_chess_save_current_state(a, d->x, d->y);
  const rv_chess_save_data& save = board_game_save_data;
  EXPECT_EQ(save.snapshot_present, 1u);
  EXPECT_EQ(save.sides[0].live_count, 2u);
  EXPECT_EQ(save.fighter_ids[0], a->id);
  EXPECT_EQ(save.fighter_ids[1], d->id);
  EXPECT_FLOAT_EQ(save.fighter_powers[0], 0.8f);
  EXPECT_TRUE(rv_chess_fight_word_leader(0));
  EXPECT_FALSE(rv_chess_fight_word_leader(1));
  EXPECT_EQ(rv_chess_fight_word_class(0), 5u);
  // The classes, leader bits and skills fill bits 14 to 31; the 14 bits below them must stay
  // clear.
  EXPECT_EQ(save.fight_word & 0x3FFF, 0u);
  // The saved cells form one flat array with RVC_BOARD_SIZE entries to a row, so cell (4, 4) is
  // entry RVC_BOARD_SIZE * 4 + 4.
  EXPECT_EQ(save.cells[RVC_BOARD_SIZE * 4 + 4].special_type, RVC_CELL_TRAP);
  EXPECT_EQ(save.attacker_cell[0], 2);
  EXPECT_EQ(save.defender_cell[1], 3);
  EXPECT_FLOAT_EQ(save.camera_return[1], 30.2f);
  EXPECT_EQ(save.last_picked[0], 2);
  EXPECT_EQ(save.turn_counter, 12u);

  // The board rebuilt from the snapshot: the same pieces on the same cells.
  ASSERT_NO_FATAL_FAILURE(start_board(roster, 4, &pdata));
  // From here on the rebuilt state has to come from the save data and the two players' lives. The
  // attacker's saved power is 0.8, and a life of 0.6 shows which of the two the restore uses for a
  // fighter.
  g_game_info.players[0].life = 0.6f;  // side 0's fighter's life at the fight's end
  g_game_info.players[1].life = 0.0f;
  rv_chess_restore_teams();
  rv_chess_restore_board();
  ASSERT_EQ(team(0)->live_count, 2u);
  // Side 1's fighter has no life left but still counts as a live piece. Restoring does not bury
  // the loser; that is done by the outcome calls tested next.
  ASSERT_EQ(team(1)->live_count, 2u);
  const rv_chess_piece* ra = team(0)->pieces[0];
  const rv_chess_piece* rs0 = team(0)->pieces[1];
  EXPECT_EQ(ra->piece_class, 5u);
  // The fighter comes back with the life it had at the end of the fight, 0.6, while the piece that
  // did not fight keeps its saved 0.25.
  EXPECT_FLOAT_EQ(ra->power, 0.6f);
  EXPECT_EQ(rs0->x, 7);
  EXPECT_FLOAT_EQ(rs0->power, 0.25f);
  EXPECT_EQ(rs0->queued_event, 12u);
  EXPECT_TRUE(rs0->flags & RVC_PIECE_EVENT_PENDING);
  EXPECT_EQ(rs0->restrictions[RVC_NO_SPELLS], 7u);
  EXPECT_EQ(team(1)->knowledge_base[2], 9u);
  EXPECT_EQ(team(1)->trap_x, 6u);
  EXPECT_EQ(rvc_cell(pdata.board, 4, 4)->special_type, RVC_CELL_TRAP);
}

TEST_F(BoardFight, OutcomesOnTheBoard) {
  rv_chess_piece* a = place(0, 2, 2);
  rv_chess_piece* d = place(1, 2, 3);
  rvc_cell(pdata.board, 2, 2)->piece = a;
  rvc_cell(pdata.board, 2, 3)->piece = d;
  // The winner moves onto the target cell and its old cell is emptied; the captured piece goes
  // from its side's live count to the dead count.
  rv_chess_request_attacker_won(a, 2, 3);
  EXPECT_EQ(rvc_cell(pdata.board, 2, 3)->piece, a);
  EXPECT_EQ(rvc_cell(pdata.board, 2, 2)->piece, nullptr);
  EXPECT_EQ(team(1)->live_count, 0u);
  EXPECT_EQ(team(1)->dead_count, 1u);

  rv_chess_piece* b = place(1, 5, 5);
  rvc_cell(pdata.board, 5, 5)->piece = b;
  // The arguments are the defender and the cell the attack came from. That is (2, 3), where the
  // first outcome left the attacker; it is emptied and the defender stays where it was.
  rv_chess_request_defender_won(b, 2, 3);  // a attacked b from (2, 3) and lost
  EXPECT_EQ(rvc_cell(pdata.board, 2, 3)->piece, nullptr);
  EXPECT_EQ(rvc_cell(pdata.board, 5, 5)->piece, b);
  EXPECT_EQ(team(0)->dead_count, 1u);
}

// ---- Tallies and the way back -------------------------------------------------------------------

TEST_F(BoardFight, TalliesAgainstTheComputerAndAHumanCapped) {
  // A status of 1 marks a profile as loaded; without it the tallies leave that profile alone, as
  // the end of this test shows.
  p1_profile_status = p2_profile_status = 1;
  g_game_info.players[1].control_state = PLYR_CONTROL_COMPUTER;
  // The argument is the winning player. One fight is counted once in each loaded profile, and the
  // counter depends on the opponent: 0 is a win against the computer, 2 a win against a human and
  // 3 a loss to a human.
  rv_chess_count_fight_tallies(1);
  EXPECT_EQ(p1_profile.boardgame_counters[0], 1u);  // a win against the computer
  EXPECT_EQ(p2_profile.boardgame_counters[3], 1u);  // player 2 lost to a human
  g_game_info.players[1].control_state = PLYR_CONTROL_HUMAN;
  p1_profile.boardgame_counters[3] = 999999;
  // Counter 5 starts above the cap and is not what a loss to a human adds to, yet it must come
  // back as 999999. Counter 3 is the one this loss adds to, and it starts at the cap to show that
  // it stays there.
  p1_profile.boardgame_counters[5] = 1234567;
  rv_chess_count_fight_tallies(2);
  EXPECT_EQ(p1_profile.boardgame_counters[3], 999999u);
  EXPECT_EQ(p1_profile.boardgame_counters[5], 999999u);
  EXPECT_EQ(p2_profile.boardgame_counters[2], 1u);
  p2_profile_status = 0;
  rv_chess_count_fight_tallies(1);
  EXPECT_EQ(p2_profile.boardgame_counters[3], 1u);  // not loaded: untouched
}

TEST_F(BoardFight, ReturnCapsTheWinnerOrEndsTheGame) {
  rv_chess_pdata = nullptr;  // the board does not exist during a fight
  fight_between(0, 2);
  // The winner had 0.5 before the fight and ends it with 0.9; the lower value must win, so a fight
  // cannot heal a piece.
  board_game_save_data.fighter_powers[0] = 0.5f;
  winner = 1;
  g_game_info.players[0].life = 0.9f;
  g_game_info.players[1].life = 0.0f;
  // With the loop count at 8 the plain return saves the profiles once. The second half sets it to
  // 0 and still expects a save, so that one comes with the end of the game and not with the count.
  game_save_loop_count = 8;
  run_in_process([] { rv_chess_transition_from_fight(); });
  ASSERT_GT(frames_until_done(50), 0);
  EXPECT_FLOAT_EQ(g_game_info.players[0].life, 0.5f);  // never more than before
  ASSERT_EQ(jumps.size(), 1u);
  EXPECT_EQ(jumps[0], std::make_pair(JUMP_BOARD_GAME, 2));
  EXPECT_EQ(profile_saves, 1);

  jumps.clear();
  profile_saves = 0;
  game_save_loop_count = 0;
  // Side 0 now has the leader and loses, which ends the game instead of going back to the board.
  fight_between(5, 0);
  winner = 2;
  g_game_info.players[0].life = 0.0f;
  board_game_save_data.sides[0].live_count = 3;
  board_game_save_data.sides[1].live_count = 5;
  run_in_process([] { rv_chess_transition_from_fight(); });
  ASSERT_GT(frames_until_done(50), 0);
  // Players are counted from 1 and sides from 0, so winner 2 becomes winning side 1. Side 0's
  // pieces left are its 3 live ones less the fallen leader, 2; side 1 keeps its 5.
  EXPECT_EQ(board_game_save_data.winning_side, 1u);
  EXPECT_EQ(board_game_save_data.sides[1].statistics[RVC_STAT_FIGHTS_WON], 1u);
  EXPECT_EQ(board_game_save_data.sides[0].statistics[0], 2u);
  EXPECT_EQ(board_game_save_data.sides[1].statistics[0], 5u);
  EXPECT_EQ(profile_saves, 1);
  ASSERT_EQ(jumps.size(), 1u);
  EXPECT_EQ(jumps[0], std::make_pair(JUMP_BOARD_GAME, 1));
}

// ---- The teardown before the jump ---------------------------------------------------------------

TEST_F(BoardFight, TeardownLeavesNoBoardProcesses) {
  start();
  ASSERT_NE(find_rvproc_pid(RVC_MONITOR_PID), nullptr);
  // An entry that returns 1.0 is run again a tick later and so lives until something kills it;
  // these two are there for the teardown to remove.
  _create_rvproc_generic_tinystack(
      0x5002, 31, [] { return 1.0f; }, 0, nullptr);
  // Has the same pid as the process that calls the teardown. The teardown must end this one and
  // still spare its caller.
  _create_rvproc_generic_tinystack(
      RVC_PIECE_PID, 31, [] { return 1.0f; }, 0, nullptr);
  static rvproc* chores = nullptr;
  // Starts as true, so the test also fails if the teardown never returns to its caller. The
  // variables are static because a lambda without captures is needed as a process entry.
  static bool others_left = true;
  chores = _create_rvproc_generic_bigstack(
      RVC_PIECE_PID, 31,
      [] {
        rv_chess_teardown_for_fight();
        others_left = false;
        // Looked up inside the process, right after the teardown. RVC_PIECE_PID is left out
        // because the running process carries that pid itself; it is checked after the process has
        // ended by returning -1.
        for (s32 pid : {RVC_MONITOR_PID, 0x5002})
          if (find_rvproc_pid(pid)) others_left = true;
        return -1.0f;
      },
      0, nullptr);
  ASSERT_NE(chores, nullptr);
  run_frames(2);
  EXPECT_FALSE(others_left);
  EXPECT_EQ(find_rvproc_pid(RVC_PIECE_PID), nullptr);
  EXPECT_EQ(rv_chess_pdata, nullptr);
}

// The final fight's form: 120 ticks, then the chores take the snapshot, tear the board down and
// jump into the fight in the board's arena.
TEST_F(BoardFight, ImmediateFightSavesTearsDownAndJumps) {
  start();
  static rv_chess_piece* attacker = nullptr;
  attacker = place(0, 4, 4, RVC_LEADER);
  rv_chess_piece* defender = place(1, 4, 5, 0);
  rvc_cell(pdata.board, 4, 4)->piece = attacker;
  rvc_cell(pdata.board, 4, 5)->piece = defender;
  // The snapshot must hold 0 here: the attacker's protection is dropped before the state is saved,
  // so it does not come back with it after the fight.
  attacker->restrictions[RVC_CANNOT_BE_ATTACKED] = 9;
  g_chess_definition_info.arena = 16;
  pdata.manager.turn_counter = 7;
  // The last argument, 1, asks for the immediate form described above; 4, 5 is the defender's
  // cell.
  run_in_process([] { rv_chess_request_piece_fight(attacker, 4, 5, 1); });
  s32 f = 0;
  // Stops at the first recorded jump, so f is the number of frames run up to it; the 600 only
  // bounds a fight that never starts.
  for (; f < 600 && jumps.empty(); ++f) frame();
  ASSERT_EQ(jumps.size(), 1u);
  EXPECT_GE(f, 120);
  EXPECT_EQ(jumps[0].first, JUMP_FIGHT);
  const rv_chess_save_data& save = board_game_save_data;
  EXPECT_EQ(save.snapshot_present, 1u);
  EXPECT_EQ(save.defender_cell[0], 4);
  EXPECT_EQ(save.defender_cell[1], 5);
  EXPECT_EQ(save.turn_counter, 7u);
  EXPECT_EQ(save.sides[0].pieces[0].restrictions[RVC_CANNOT_BE_ATTACKED], 0u);
  EXPECT_TRUE(rv_chess_fight_word_leader(0));
  EXPECT_EQ(get_mode_of_play(), MODE_OF_PLAY_BOARD_GAME_FIGHT);
  EXPECT_EQ(force_bgnd_num, 16);
  EXPECT_EQ(rv_chess_pdata, nullptr);
  for (s32 pid : {RVC_MONITOR_PID, 0x5002, RVC_PIECE_PID}) EXPECT_EQ(find_rvproc_pid(pid), nullptr);
  // Mode and forced background are globals that the fight request has changed; they are put back
  // for the tests that follow.
  set_mode_of_play(MODE_OF_PLAY_BOARD_GAME);
  force_bgnd_num = -1;
}

// ---- The cameras --------------------------------------------------------------------------------

TEST_F(BoardFight, CameraPathCases) {
  // Zoom in, class 1 from a low camera within 26 of the end: equal middle points, 40 ticks.
  const RVVECTOR e = {3.0f, 11.0f, -11.0f};
  // Start and end are 14 apart in height and 19 in z, about 23.6 in all, which is inside the limit
  // of 26. Moving the start to z -50 below makes it about 41.4, and the same class then takes
  // scenario 11.
  rv_chess_cam_path p =
      rv_chess_choose_middle_control_points_for_zoom_cam({3.0f, 25.0f, -30.0f}, e, 1, 4, 0);
  EXPECT_EQ(p.scenario, 12);
  EXPECT_FLOAT_EQ(p.p1.x, p.p2.x);
  EXPECT_FLOAT_EQ(p.p1.z, p.p2.z);
  EXPECT_EQ(rv_chess_choose_middle_control_points_for_zoom_cam({3.0f, 25.0f, -50.0f}, e, 1, 4, 0)
                .scenario,
            11);
  // Class 2 bends the path sideways by 20 and 40.
  const RVVECTOR s = {3.0f, 25.0f, -30.0f};
  p = rv_chess_choose_middle_control_points_for_zoom_cam(s, e, 2, 4, 0);
  EXPECT_EQ(p.scenario, 10);
  // With the start at z -30 and the end at -11 this is -19. The first middle point is at -11 -
  // 13.3 = -24.3, between the two, and the second at -11 + 5.7 = -5.3, past the end. The side it
  // bends to is left open by comparing absolute values.
  const f32 d_z = s.z - e.z;
  EXPECT_NEAR(std::fabs(p.p1.x - e.x), 20.0f, 1e-4f);
  EXPECT_NEAR(p.p1.z, e.z + 0.7f * d_z, 1e-4f);
  EXPECT_NEAR(std::fabs(p.p2.x - e.x), 40.0f, 1e-4f);
  EXPECT_NEAR(p.p2.z, e.z - 0.3f * d_z, 1e-4f);
  // A camera straight behind the piece toward the end crosses it: class 2.
  EXPECT_EQ(rv_chess_classify_zoom_cam_pos({0, 30, -40}, {0, 0, -20}, {0, 11, -10}), 2);
  // The same camera moved 30 sideways is no longer in line with the piece and the end, so it falls
  // back to class 1.
  EXPECT_EQ(rv_chess_classify_zoom_cam_pos({30, 30, -40}, {0, 0, -20}, {0, 11, -10}), 1);

  // Fight camera seen along the pieces' normal from the attacker's side, low: +20, scenario 8.
  const RVVECTOR a = {-1.0f, 0.0f, -1.0f}, b = {1.0f, 0.0f, -1.0f};  // n = (0, 0, 1)
  const RVVECTOR c = {0.0f, 20.0f, 40.0f};
  // Both are results of the call; -1 is none of the expected classes, so an output that is not
  // written fails the checks.
  s32 side_class = -1, height_class = -1;
  p = rv_chess_choose_middle_control_points_for_fight_cam(c, a, b, {0, 6, 0}, &side_class,
                                                          &height_class);
  EXPECT_EQ(side_class, 0);
  EXPECT_EQ(height_class, 3);
  EXPECT_EQ(p.scenario, 8);
  // Works out to 17 + 20 = 37.
  EXPECT_NEAR(p.p1.y, 0.85f * 20.0f + 20.0f, 1e-4f);
  EXPECT_NEAR(p.p2.y, 7.5f, 1e-4f);
  // The same from above 34.8, from the other side: class 2, height 5, scenario 6.
  rv_chess_choose_middle_control_points_for_fight_cam({0, 36, -40}, a, b, {0, 6, 0}, &side_class,
                                                      &height_class);
  // Going from z 40 to z -40 puts the camera on the other side of the line between the pieces,
  // which turns side class 0 into 2.
  EXPECT_EQ(side_class, 2);
  EXPECT_EQ(height_class, 5);
}

TEST_F(BoardFight, FightCameraLooksAtTheMidpointIn80Steps) {
  const RVVECTOR a = {-1.0f, 0.0f, -1.0f}, b = {3.0f, 0.0f, 1.0f};
  rv_chess_set_up_fight_cam(a, b, a, b);
  EXPECT_EQ(pdata.camera.look_steps, 80);
  // The midpoint of the two pieces is ((-1 + 3) / 2, (-1 + 1) / 2) = (1, 0) in x and z, and the
  // camera looks 2.25 above the floor there. The zoom below uses the same height over a single
  // piece.
  EXPECT_FLOAT_EQ(pdata.camera.look_target[0], 1.0f);
  EXPECT_FLOAT_EQ(pdata.camera.look_target[1], 2.25f);
  EXPECT_FLOAT_EQ(pdata.camera.look_target[2], 0.0f);
  EXPECT_EQ(pdata.camera.look_reached, rv_chess_fight_cam_target_reached);
  rv_chess_set_up_zoom_cam({1.0f, 0.0f, 1.0f});
  EXPECT_EQ(pdata.camera.look_steps, 40);
  EXPECT_FLOAT_EQ(pdata.camera.look_target[1], 2.25f);
}

TEST_F(BoardFight, ZoomRefusedWithTooFewTicksOrOffTurn) {
  start();
  rv_chess_piece* p = place(0, 0, 0);
  (void)p;
  rv_chess_input_monitor_pdata record{};
  record.side = 0;
  // This is the scripted button, not the camera's field of the same name; the checks show that the
  // camera's stays 0 while the button is down.
  zoom_held = true;
  pdata.manager.turn_ticks_left = 659;
  rv_chess_monitor_cam_zoom_scenerios(&record);
  EXPECT_EQ(pdata.camera.zoom_held, 0);
  EXPECT_EQ(pdata.manager.game_mode, RVC_MODE_FREE);

  record.side = 1;  // not the side to move
  // Plenty of ticks now, so the refusal can only come from the side.
  pdata.manager.turn_ticks_left = 1000;
  rv_chess_monitor_cam_zoom_scenerios(&record);
  EXPECT_EQ(pdata.camera.zoom_held, 0);
}

// ---- The statistics screen ----------------------------------------------------------------------

TEST_F(BoardFight, FlawlessAndAnnihilation) {
  // The winner needs all 16 pieces left for the flawless badge, and the loser must have none for
  // annihilation. The two are independent, and the last row misses each by one piece.
  struct row {
    u32 w;
    u32 winner_left, loser_left;
    u32 want;
  } rows[] = {
      {0, 16, 3, RVC_BADGE_FLAWLESS},
      {1, 5, 0, RVC_BADGE_ANNIHILATION},
      {0, 16, 0, RVC_BADGE_FLAWLESS | RVC_BADGE_ANNIHILATION},
      {1, 15, 1, 0},
  };
  for (const row& r : rows) {
    u32 stats[10] = {};
    // Each side has a run of RVC_STATISTICS counters, and the first in the run is its number of
    // pieces left.
    stats[r.w * RVC_STATISTICS] = r.winner_left;
    stats[(1 - r.w) * RVC_STATISTICS] = r.loser_left;
    EXPECT_EQ(rv_chess_stats_badges(stats, r.w), r.want) << r.w << " " << r.winner_left;
  }
}

TEST_F(BoardFight, StatisticsScreenTimesOutOrConfirms) {
  static s32 waited = 0;
  run_in_process([] { waited = rv_chess_wait_for_stats_confirm(); });
  // The wait gives up by itself after 3600 ticks; the budget is a little larger so that the
  // time-out and not the budget ends it.
  EXPECT_GT(frames_until_done(3700), 3599);
  EXPECT_EQ(waited, 3600);

  // If the old flag were not cleared, the wait would end at once with 0 instead of the 10 ticks
  // expected below.
  board_game_save_data.game_over_flags = 0x80;  // an old confirm is cleared first
  run_in_process([] { waited = rv_chess_wait_for_stats_confirm(); });
  run_frames(10);
  board_game_save_data.game_over_flags |= 0x80;
  ASSERT_GT(frames_until_done(5), 0);
  EXPECT_EQ(waited, 10);
}

TEST_F(BoardFight, GameOverSavesOutsideTheDemoOnly) {
  main_loop_services.p_attract_mode = p_idle;
  for (bool demo : {false, true}) {
    ASSERT_NO_FATAL_FAILURE(start_board(roster, 4, &pdata));
    place(0, 1, 1);
    place(0, 2, 1);
    place(1, 1, 8);
    jumps.clear();
    profile_saves = 0;
    // The demo is recognised by this flag in the save data. It decides both whether the profile is
    // saved and whether the jump goes to the attract mode or back to the board game.
    board_game_save_data.board_flags = demo ? RVC_SAVE_DEMO : 0;
    pdata.manager.winning_side = 0;
    run_in_process([] { rv_chess_game_over(); });
    run_frames(420);
    EXPECT_EQ(profile_saves, demo ? 0 : 1);
    ASSERT_EQ(jumps.size(), 1u);
    EXPECT_EQ(jumps[0].first, demo ? JUMP_ATTRACT : JUMP_BOARD_GAME);
    // The counts come from the live pieces on the board, two against one, and are written in the
    // demo as well.
    EXPECT_EQ(board_game_save_data.sides[0].statistics[0], 2u);
    EXPECT_EQ(board_game_save_data.sides[1].statistics[0], 1u);
    EXPECT_EQ(board_game_save_data.winning_side, 0u);
  }
}
