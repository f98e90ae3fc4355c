// replays_test.cpp -- the board game played from recorded input, as a user runs it: each replay
// of sample/replays runs twice with its seed and must end alike, on its reference picture. A
// replay is added with its text and one row here.

#include "tests/replay_run.h"

namespace {

const ReplayCase kReplays[] = {
    // The attract demo at a fixed frame: the computer sides' pieces on the board.
    {"board_demo", 85, -1, "board-demo", true},
    // A hot-seat game to its first capture: a picture of the leader picked with its line up the
    // open column to the pawn, one of the board faded around the leader and the pawn it captures
    // as the fight is set up, one in the capture fight with side 0's attacker banner slid in, one
    // of "WIN_SQUARE" over the fight once the leader has beaten the pawn; the last frame on the
    // board resumed after the fight.
    {"board_capture", 7, -1, "board", true, {1481, 1767, 2750}},
    // A game against the computer: after side 0's move the computer takes its turn, a jump of its
    // first caster over its own pawn; a picture of the pick with the square cursor on the jump's
    // cell, the last frame the caster landed.
    {"board_computer", 11, -1, "board-computer", true, {1100}},
    // The trap placement, side 0 by its buttons, side 1 left to the time-out: a picture of the
    // trap-selection screen with side 0's "ready" picture, the last frame free selection after
    // the placement with side 0's piece panel at rest.
    {"board_traps", 7, -1, "board", true, {420}},
    // A hot-seat game of several turns with a cancel, a camera turned and reset, and a step each:
    // pictures of the trap view over the untouched board of 32 pieces, of free selection with side
    // 0's marker, of the camera turned a quarter round, and of side 1's marker growing after the
    // hand-over; the last frame after side 1's step.
    {"board_hotseat", 7, -1, "board", true, {200, 560, 800, 1000}},
};

class BoardReplays : public testing::TestWithParam<ReplayCase> {};

TEST_P(BoardReplays, TwoRunsEndAlikeOnTheReferencePicture) { expect_replay(GetParam()); }

INSTANTIATE_TEST_SUITE_P(SampleDisc, BoardReplays, testing::ValuesIn(kReplays),
                         [](const testing::TestParamInfo<ReplayCase>& info) {
                           return std::string(info.param.name);
                         });

// A hot-seat game in which side 0's leader runs onto side 1's trap and disarms it, then across a
// row onto a power cell and is charged, and side 1's corner piece runs onto side 0's trap and
// springs it: pictures of the "disarmed" message over the leader and of the leader charged on the
// cell, the last frame as the trap throws the piece; and the board the game leaves says so: side 1
// sprang one trap, the disarmed trap is gone, the sprung one stays under the piece, and the power
// cell is charged under the leader.
TEST(BoardCellsReplay, ALeaderDisarmsAndIsChargedAndAnotherPieceSpringsATrap) {
  const ReplayCase c = {"board_cells", 7, -1, "board", true, {1710, 2810}};
  const std::vector<ReplayRun> runs = run_replay(c, 2);
  expect_replay_runs(c, runs);
  for (const ReplayRun& run : runs)
    EXPECT_EQ(report_line(run.program, "duelforge: board: "),
              "duelforge: board: traps sprung 0-1; special cells: (0,3) trap of side 0 under side "
              "1 class 2 (1,4) power cell (8,5) power cell charged under side 0 class 5")
        << run.program.out << run.program.err;
}

}  // namespace
