// display_test.cpp -- the puzzle's button handlers and its display without pictures: the
// counters of render_minigame_list called once per tick, and the copies of known boards into
// particle writers over plain arrays.

#include <cmath>
#include <cstring>
#include <numbers>

#include "fight/game/game_info.h"
#include "fight/pads/pads.h"
#include "kernel/proc/rv_proc.h"
#include "scene/twod/twod.h"
#include "tests/puzzle/puzzle_fixture.h"

namespace {

// Shared ground for the tests. The render tests step the counters kept in the boards and in ctrl,
// while the copy tests first call open() to point ctrl.writers at the vectors here, then run a
// copy and read the result through written(). A copy made without open() would write through
// whatever the writers held before.
class PuzzleDisplay : public PuzzleTest {
 protected:
  // Static because press() leaves switch_pdata pointing at it after returning; TearDown sets that
  // pointer back to null.
  static inline switch_pdata_t handler_data;
  // Positions (x, y, z) and frames in separate arrays, one float past each for overruns.
  std::vector<f32> positions, frames, ice_positions, ice_frames;

  // Starts each test unpaused, with the display on, moves accepted and both players human, so a
  // test changes only the condition it is about.
  void SetUp() override {
    PuzzleTest::SetUp();
    g_game_info.flags[1] = 0;
    __mini_game_display_ctrl = 1;
    ctrl.mode_flags = PZ_MOVES_ACCEPTED;
    for (s32 player = 0; player < 2; ++player) {
      plyr_info_struct& info = g_game_info.players[player];
      info.plyr_num = player;
      info.control_state = PLYR_CONTROL_HUMAN;
    }
  }
  void TearDown() override {
    switch_pdata = nullptr;
    __mini_game_display_ctrl = 0;
    g_game_info.flags[1] = 0;
    PuzzleTest::TearDown();
  }
  // Runs a handler as the pad unstacking would for the player's press.
  static void press(s32 player, f32 (*handler)()) {
    // The handlers take no arguments and find their player through switch_pdata, so the owner has
    // to be set before the call. Each handler run this way must return -1.
    handler_data.owner = &g_game_info.players[player];
    switch_pdata = &handler_data;
    EXPECT_EQ(handler(), -1.0f);
  }
  void pause(bool on) { g_game_info.flags[1] = on ? GI1_PAUSED : 0; }
  // Opens writers of the given capacities over fresh arrays.
  void open(s32 blocks, s32 ice) {
    // A position takes three floats and a frame one, which gives the strides of 12 and 4 bytes
    // below. The extra last float keeps -7 unless a copy runs past its capacity. assign() may move
    // the storage, so the writers are rebuilt with new pointers and a count of 0 on each call.
    positions.assign(3 * blocks + 1, -7.0f);
    frames.assign(blocks + 1, -7.0f);
    ice_positions.assign(3 * ice + 1, -7.0f);
    ice_frames.assign(ice + 1, -7.0f);
    ctrl.writers[PZ_BLOCKS] = {positions.data(), frames.data(), 12, 4, 0, blocks};
    ctrl.writers[PZ_ICE] = {ice_positions.data(), ice_frames.data(), 12, 4, 0, ice};
  }
  struct particle {
    f32 x, y, frame;
    // Compares floats exactly, so expected coordinates must be values the copy reaches without
    // rounding, such as 419 + 12.5. Swinging pieces in mid-turn are compared with EXPECT_NEAR
    // instead.
    bool operator==(const particle&) const = default;
  };
  // Returns the particles in the order they were written, as many as the writer counted, and
  // checks on the way that each has depth 100. Comparing the whole vector therefore tests the
  // writing order too.
  std::vector<particle> written(s32 which = PZ_BLOCKS) const {
    const auto& p = which == PZ_BLOCKS ? positions : ice_positions;
    const auto& f = which == PZ_BLOCKS ? frames : ice_frames;
    std::vector<particle> out;
    for (s32 i = 0; i < ctrl.writers[which].count; ++i) {
      EXPECT_EQ(p[3 * i + 2], 100.0f);
      out.push_back({p[3 * i], p[3 * i + 1], f[i]});
    }
    return out;
  }
};

TEST_F(PuzzleDisplay, MovesArePostedOnlyForAHumanWhileTheModeTakesThem) {
  struct Case {
    const char* what;
    s32 display, flags, control;
    s32 posted;
  } cases[] = {
      {"a human", 1, PZ_MOVES_ACCEPTED, PLYR_CONTROL_HUMAN, PZ_MOVE_LEFT},
      {"the computer's player", 1, PZ_MOVES_ACCEPTED, PLYR_CONTROL_COMPUTER, PZ_MOVE_NONE},
      {"a joined player", 1, PZ_MOVES_ACCEPTED, PLYR_CONTROL_JOINED, PZ_MOVE_NONE},
      {"moves not taken", 1, 0, PLYR_CONTROL_HUMAN, PZ_MOVE_NONE},
      {"display off", 0, PZ_MOVES_ACCEPTED, PLYR_CONTROL_HUMAN, PZ_MOVE_NONE},
  };
  for (const Case& c : cases) {
    __mini_game_display_ctrl = c.display;
    // Assigning the whole byte also clears PZ_BUTTON_PRESSED left by the case before, so the last
    // check sees only this press.
    ctrl.mode_flags = static_cast<u8>(c.flags);
    g_game_info.players[1].control_state = c.control;
    second->posted_input = PZ_MOVE_NONE;
    // A nonzero start shows both outcomes: an accepted press resets the repeat counter to 0, a
    // refused one leaves it at 3.
    second->side_repeat = 3;
    press(1, p_puzzle_switch_left);
    EXPECT_EQ(second->posted_input, c.posted) << c.what;
    EXPECT_EQ(first->posted_input, PZ_MOVE_NONE) << c.what;
    EXPECT_EQ(second->side_repeat, c.posted ? 0 : 3) << c.what;
    EXPECT_EQ((ctrl.mode_flags & PZ_BUTTON_PRESSED) != 0, c.posted != 0) << c.what;
  }
}

TEST_F(PuzzleDisplay, ALaterPressReplacesAMoveButNotAFastDrop) {
  struct Case {
    f32 (*handler)();
    s32 value;
  } handlers[] = {{p_puzzle_switch_left, PZ_MOVE_LEFT}, {p_puzzle_switch_right, PZ_MOVE_RIGHT},
                  {p_puzzle_switch_down, PZ_MOVE_DOWN}, {p_puzzle_switch_4, PZ_TURN_CLOCKWISE},
                  {p_puzzle_switch_3, PZ_TURN_COUNTER}, {p_puzzle_switch_up, PZ_FAST_DROP}};
  for (const Case& c : handlers) {
    // Begins with a move already posted, so the handler has something to replace. The left press
    // that follows must win over each value except PZ_FAST_DROP, which stays posted.
    first->posted_input = PZ_MOVE_RIGHT;
    press(0, c.handler);
    EXPECT_EQ(first->posted_input, c.value);
    press(0, p_puzzle_switch_left);
    EXPECT_EQ(first->posted_input, c.value == PZ_FAST_DROP ? PZ_FAST_DROP : PZ_MOVE_LEFT);
  }
  // The buttons that do nothing.
  first->posted_input = PZ_MOVE_NONE;
  for (auto handler : {p_puzzle_switch_2, p_puzzle_switch_drop, p_puzzle_switch_lt_stick})
    press(0, handler);
  EXPECT_EQ(first->posted_input, PZ_MOVE_NONE);
}

TEST_F(PuzzleDisplay, TheFireButtonFiresForAnyPlayerWithAnArmedMove) {
  // The same control state that blocks a move press must not block this button. The first press,
  // with super_armed at 0, changes nothing; the second clears the 12, copies super_move 6 into
  // super_running and keeps the old state in saved_state.
  g_game_info.players[1].control_state = PLYR_CONTROL_COMPUTER;
  second->super_move = 6;
  press(1, p_puzzle_switch_1);  // nothing armed
  EXPECT_EQ(second->state, puzzle_fighter_mode_play__drop_sequence);
  second->super_armed = 12;
  press(1, p_puzzle_switch_1);
  EXPECT_EQ(second->super_armed, 0);
  EXPECT_EQ(second->super_running, 6);
  EXPECT_EQ(second->state, puzzle_fighter_mode_play__supermove);
  EXPECT_EQ(second->saved_state, puzzle_fighter_mode_play__drop_sequence);
  EXPECT_EQ(first->super_running, -1);
}

TEST_F(PuzzleDisplay, AClearingLasts43DrawnFramesAndStandsStillWhilePaused) {
  set_board(first, {"RG"});
  pz_at(first, 0, 0)->state = PZ_CLEAR_FRAMES;
  pz_at(first, 0, 0)->clearing_art = pz_clearing_art(1);
  // One count goes per frame: 42 frames bring the state down to 1, and the 43rd empties the cell.
  // The five paused frames in between must not count.
  for (s32 frame = 0; frame < 42; ++frame) render_minigame_list();
  EXPECT_EQ(pz_at(first, 0, 0)->state, 1);
  pause(true);
  for (s32 frame = 0; frame < 5; ++frame) render_minigame_list();
  EXPECT_EQ(pz_at(first, 0, 0)->state, 1);
  pause(false);
  render_minigame_list();
  EXPECT_EQ(pz_at(first, 0, 0)->type, PZ_EMPTY);
  EXPECT_EQ(pz_at(first, 0, 0)->clearing_art, PZ_ART_NONE);
  EXPECT_EQ(pz_at(first, 0, 1)->type, 2u);
  // Once a board has lost, clearings stand still.
  pz_at(second, 0, 0)->type = 1;
  pz_at(second, 0, 0)->state = 10;
  // The loss is set on the first board while the clearing is on the second, so either board's loss
  // stops both.
  first->result_flags = PZ_TOPPED_OUT;
  render_minigame_list();
  EXPECT_EQ(pz_at(second, 0, 0)->state, 10);
}

// A frame that is not drawn runs the same counters, with the same random draws of the shakes.
TEST_F(PuzzleDisplay, AFrameNotDrawnCountsAsADrawnOne) {
  set_board(first, {"RG"});
  pz_at(first, 0, 0)->state = 3;
  pz_at(first, 0, 0)->clearing_art = pz_clearing_art(1);
  first->super_armed = 2;
  first->super_flash = 0;
  puzzle_ctrl->clear_shake = 2;
  puzzle_ctrl->mode_flags |= PZ_BOARDS_SHAKE;  // each board draws one offset a frame
  // Takes the first number of seed 3, then seeds again so the counted frame starts from the same
  // place. If that frame drew nothing, the next draw would equal first_draw; a skipped draw would
  // make later random choices depend on which frames were drawn.
  sgenrand(3);
  const u32 first_draw = genlrand();
  sgenrand(3);
  count_minigame_list();
  EXPECT_EQ(pz_at(first, 0, 0)->state, 2);
  EXPECT_EQ(first->super_armed, 1);
  EXPECT_EQ(puzzle_ctrl->clear_shake, 1);
  EXPECT_NE(genlrand(), first_draw);  // the shakes drew as a drawn frame does
  // With the call above this makes three, taking the state from 3 through 2 and 1 to an empty
  // cell.
  count_minigame_list();
  count_minigame_list();
  EXPECT_EQ(pz_at(first, 0, 0)->type, PZ_EMPTY);
}

TEST_F(PuzzleDisplay, AnArmedMoveWarnsSixteenTimesAndIsLostAfter1287Frames) {
  // 27 with a flash of 6: ten steps of 7 frames to 17, two of 421 (lit), then the table's
  // flashes 40 40 35 35 30 30 25 25 20 20 15 15 10 10 10 (+1 each) down to 0: 70 + 842 + 375.
  first->super_armed = 27;
  first->super_flash = 6;
  s32 frames = 0, warnings = 0, lit = 0;
  // The limit of 5000 only keeps a counter that never reaches 0 from hanging the test.
  while (first->super_armed > 0 && frames < 5000) {
    const s32 before = first->super_armed;
    render_minigame_list();
    ++frames;
    // Counts steps, not frames: the values 15 down to 0 are each entered once, which gives 16.
    if (first->super_armed != before && first->super_armed < 16) ++warnings;
    lit += first->super_armed == 16 || first->super_armed == 17;
    // The paused render is left out of the frame count, so it would spoil the total of 1287 if it
    // moved either counter.
    if (frames == 100) {
      pause(true);
      const s32 armed = first->super_armed, flash = first->super_flash;
      render_minigame_list();
      EXPECT_EQ(first->super_armed, armed);
      EXPECT_EQ(first->super_flash, flash);
      pause(false);
    }
  }
  EXPECT_EQ(frames, 1287);
  EXPECT_EQ(warnings, 16);
  EXPECT_EQ(lit, 842);
  EXPECT_EQ(first->super_flash, 10);
}

TEST_F(PuzzleDisplay, ShakesAndTheWarningsBlinkCountDownUnlessPaused) {
  ctrl.clear_shake = 3;
  first->shake = 40;
  second->result_flags = PZ_COUNT_SHOWN;
  second->count_blink[0] = 0;
  // Element 1 counts down to the next change of the phase in element 0 and starts again at 10. The
  // phase turns on the 10th and 20th frames, indexes 9 and 19, and after 25 frames 5 are left.
  second->count_blink[1] = 10;
  std::vector<s32> phases;
  for (s32 frame = 0; frame < 25; ++frame) {
    render_minigame_list();
    phases.push_back(second->count_blink[0]);
  }
  EXPECT_EQ(ctrl.clear_shake, 0);
  EXPECT_EQ(first->shake, 15);
  EXPECT_EQ(phases[8], 0);
  EXPECT_EQ(phases[9], 1);
  EXPECT_EQ(phases[18], 1);
  EXPECT_EQ(phases[19], 0);
  pause(true);
  render_minigame_list();
  EXPECT_EQ(first->shake, 15);
  EXPECT_EQ(second->count_blink[1], 5);
}

TEST_F(PuzzleDisplay, PiecesAndPairsAreWrittenAtTheirCellsWithTheirFrames) {
  // Rows are given top first, so the last string is row 0. A cell lies at x = 49 + 25 * column
  // (389 on the second board) and y = 119 + 25 * row: the g in column 6 of row 0 comes out at 199,
  // 119.
  set_board(first, {"R.......", "......gY"});
  set_board(second, {".......*"});
  pz_at(second, 13, 0)->type = PZ_YELLOW;
  pz_at(first, 1, 1)->type = 2;  // being cleared: drawn by the clearing animations
  pz_at(first, 1, 1)->state = 5;
  first->next_pair->piece[0].type = 3;
  first->next_pair->piece[1].type = 5;
  second->next_pair->piece[0].type = 0x123;  // no frame: not drawn
  second->next_pair->piece[1].type = 2;
  place_pair(first, 12, 3, PZ_RIGHT, 'B', 'Y');
  first->fall_interval = 30;
  // Halfway through a fall interval of 30, the pair is drawn half a cell of 25 above its row,
  // hence the 12.5.
  first->fall_count = 15;
  open(PZ_BLOCK_PARTICLES, PZ_ICE_PARTICLES);
  pzpfx_copy_puzzleblocks(first);
  pzpfx_copy_puzzleblocks(second);
  pzpfx_copy_playpieces(first);
  pzpfx_copy_playpieces(second);
  const std::vector<particle> expected = {
      {199, 119, 6}, {224, 119, 0},          // first board, row 0
      {49, 144, 1},                          // row 1
      {564, 119, 9}, {389, 444, 0},          // second board
      {266, 312, 3}, {124, 419 + 12.5f, 3},  // next pivot, falling pivot (gliding)
      {266, 337, 5}, {149, 419 + 12.5f, 0},  // next second, falling second
      {349, 337, 2},                         // the second board's next pair
  };
  EXPECT_EQ(written(), expected);
}

TEST_F(PuzzleDisplay, AFullDisplayFitsItsEffectsAndNeverWritesPastThem) {
  // Fourteen rows of eight make 112 pieces a board, 224 for both; the two falling and two next
  // pieces of each board add 8, giving 232. With room for 216 the board pieces alone fill the
  // writer and the pairs find no space.
  const std::vector<std::string> full(14, "RGBYRGBY");
  set_board(first, full);
  set_board(second, full);
  for (pz_board* board : {first, second}) {
    place_pair(board, 13, 3, PZ_UP);
    board->next_pair->piece[0].type = board->next_pair->piece[1].type = 1;
    board->freeze_count = 4;
    for (s32 i = 0; i < PZ_CELLS; ++i) board->cells[i].flags |= PZ_CELL_FROZEN;
  }
  for (s32 blocks : {PZ_BLOCK_PARTICLES, 216}) {
    open(blocks, 104);
    for (pz_board* board : {first, second}) pzpfx_copy_puzzleblocks(board);
    for (pz_board* board : {first, second}) pzpfx_copy_playpieces(board);
    EXPECT_EQ(ctrl.writers[PZ_BLOCKS].count, std::min(blocks, 232));
    EXPECT_EQ(ctrl.writers[PZ_ICE].count, 104);
    EXPECT_EQ(positions.back(), -7.0f);
    EXPECT_EQ(frames.back(), -7.0f);
    EXPECT_EQ(ice_positions.back(), -7.0f);
    EXPECT_EQ(ice_frames.back(), -7.0f);
  }
  EXPECT_EQ(PZ_BLOCK_PARTICLES, 232);
  EXPECT_EQ(PZ_ICE_PARTICLES, 112);
  // A closed writer takes nothing.
  ctrl.writers[PZ_ICE] = {};
  // The writer now has null pointers and no capacity, and the board is still frozen, so the copy
  // must check for room before it stores. There is no expectation here: a crash is the failure.
  pzpfx_copy_puzzleblocks(first);
}

TEST_F(PuzzleDisplay, FallingPiecesCatchUpAtTheBoardsSpeedUnlessIceMarked) {
  struct Case {
    s32 interval;
    bool marked;
    f32 y;
    s32 left;
  } cases[] = {{10, false, 144, 15},
               {20, false, 144, 16},
               {21, false, 144, 17},
               {60, false, 144, 17},
               {10, true, 144, 25}};
  for (const Case& c : cases) {
    set_board(first, {"R"});
    // The piece is written with its old offset, at 119 + 25 = 144, and only then moves closer: by
    // 10, 9 or 8 depending on the interval. Under the mark it is written at its resting place and
    // the offset stays at 25.
    pz_at(first, 0, 0)->fall_offset = 25;
    first->fall_interval = c.interval;
    ctrl.sequence_flags = c.marked ? PZ_ICE_MARK : 0;
    open(8, 8);
    pzpfx_copy_puzzleblocks(first);
    ASSERT_EQ(written().size(), 1u);
    EXPECT_EQ(written()[0].y, c.marked ? 119 : c.y) << c.interval;
    EXPECT_EQ(pz_at(first, 0, 0)->fall_offset, c.left) << c.interval;
  }
}

TEST_F(PuzzleDisplay, TheLosingBoardFlashesThenFliesApartThenVanishes) {
  set_board(first, {".G", "R."});
  first->result_flags = PZ_TOPPED_OUT;
  // Speeds are per cell; these belong to the R in cell 0. At time 10 it has moved by 7.5 and -20,
  // from (49, 119) to (56.5, 99), while the G has no speed and stays. At time 90 both are put at y
  // -1000, out of view.
  ctrl.explosion_speeds[0][0] = 0.75f;
  ctrl.explosion_speeds[0][1] = -2.0f;
  struct Case {
    s32 delay;
    f32 time;
    std::vector<particle> expected;
  } cases[] = {
      {8, 0, {{49, 119, 8}, {74, 144, 8}}},
      {7, 0, {{49, 119, 1}, {74, 144, 2}}},
      {0, 10, {{56.5f, 99, 1}, {74, 144, 2}}},
      {0, 90, {{49, -1000, 1}, {74, -1000, 2}}},
  };
  for (const Case& c : cases) {
    ctrl.explosion_delay = c.delay;
    ctrl.explosion_time = c.time;
    open(8, 8);
    pzpfx_copy_puzzleblocks(first);
    EXPECT_EQ(written(), c.expected) << c.delay << " " << c.time;
  }
}

TEST_F(PuzzleDisplay, HiddenPiecesBlinkAfterTheRevealAndFrozenOnesWearIce) {
  set_board(first, {"RG"});
  pz_at(first, 0, 0)->flags = PZ_CELL_HIDDEN;
  pz_at(first, 0, 1)->flags = PZ_CELL_FROZEN;
  first->freeze_count = 3;
  struct Case {
    s32 invisible;
    size_t drawn;
  } cases[] = {{5, 1}, {0x1000, 2}, {0x1003, 2}, {0x1004, 1}, {0x1007, 1}, {0x1008, 2}};
  for (const Case& c : cases) {
    first->invisible_count = c.invisible;
    open(8, 8);
    pzpfx_copy_puzzleblocks(first);
    EXPECT_EQ(written().size(), c.drawn) << c.invisible;
    // The ice frame follows freeze_count, here 3, and does not depend on the hiding. A count of -1
    // means no ice even though the cell keeps its frozen flag.
    EXPECT_EQ(written(PZ_ICE), (std::vector<particle>{{74, 119, 3}})) << c.invisible;
  }
  first->freeze_count = -1;
  open(8, 8);
  pzpfx_copy_puzzleblocks(first);
  EXPECT_TRUE(written(PZ_ICE).empty());
}

TEST_F(PuzzleDisplay, ATurnedPairSwingsIntoPlaceInEightFramesAndWaitsOutASuperMove) {
  place_pair(first, 5, 2, PZ_RIGHT);
  first->next_pair->piece[0].type = first->next_pair->piece[1].type = 1;
  first->fall_count = 0;
  first->turn_angle = -std::numbers::pi_v<f32> / 2;  // clockwise from upright
  std::vector<particle> seconds;
  for (s32 frame = 0; frame < 8; ++frame) {
    // Reopened for each frame so that index 3 is always this frame's falling second piece, after
    // the next pivot, falling pivot and next second.
    open(8, 8);
    pzpfx_copy_playpieces(first);
    seconds.push_back(written()[3]);
  }
  // Each frame takes 0.2 off the angle: seven leave about 0.17 of the 1.5708, and the eighth must
  // stop at exactly 0 rather than swing past it.
  EXPECT_EQ(first->turn_angle, 0.0f);
  // First frame: still near the upright place (99, 269), at 25 (1 - cos 1.3708, sin 1.3708)
  // short of the right-hand one (124, 244).
  EXPECT_NEAR(seconds[0].x, 124 - 20.03f, 0.01f);
  EXPECT_NEAR(seconds[0].y, 244 + 24.50f, 0.01f);
  EXPECT_NE(seconds[6].x, 124.0f);
  EXPECT_EQ(seconds[7], (particle{124, 244, 2}));
  // During a super move (and under the ice mark) the swing stands still.
  first->turn_angle = 1.0f;
  ctrl.super_timer = 20;
  open(8, 8);
  pzpfx_copy_playpieces(first);
  EXPECT_EQ(first->turn_angle, 1.0f);
}

// A picture record without a sprite, as the message process moves and fades it.
rvpdata_screen_obj* bare_picture() {
  rvhdr* h = get_rvhdr(&vtbl_rvpdata_screen_obj, sizeof(rvpdata_screen_obj));
  // Clears only the part after the header, since the header filled in by get_rvhdr is needed when
  // the object is referenced and destroyed.
  std::memset(reinterpret_cast<u8*>(h) + sizeof(rvhdr), 0,
              sizeof(rvpdata_screen_obj) - sizeof(rvhdr));
  return reinterpret_cast<rvpdata_screen_obj*>(h);
}

TEST_F(PuzzleDisplay, AMessageMovesAtItsFirstStepsFor26TicksThenSlowsAndFadesUntilTick87) {
  pz_msg_record message{};
  rvpdata_screen_obj* number = bare_picture();
  rvpdata_screen_obj* label = bare_picture();
  item_set(&message.pictures[0], &number->hdr);
  item_set(&message.pictures[1], &label->hdr);
  message.alpha = 255;
  message.fade_step = 4;
  message.life = 87;
  message.fade_start = 62;
  message.x_step = 3;
  message.step_change = -1;
  message.owner = second;
  // The owner refers to the same label as the message, which lets the end of the test see that
  // this second reference is cleared too.
  item_set(&second->count_message, &label->hdr);
  // The process function takes no arguments and finds its record through apdata, which is set back
  // to null afterwards because message lives on this test's stack.
  apdata = &message.hdr;
  std::vector<s32> xs;
  s32 ticks = 0;
  while (p_puzzle_fighter_chain_msg() == 1.0f && ticks < 200) {
    ++ticks;
    xs.push_back(label->x);
    EXPECT_EQ(number->x, label->x);
    if (ticks == 87) {
      // Ticks 27 to 87 each take off one fade step, 61 in all, so 255 falls to 11 and never goes
      // below zero.
      EXPECT_EQ(message.alpha, 255 - 61 * 4);
    }
  }
  apdata = nullptr;
  EXPECT_EQ(ticks, 87);
  EXPECT_EQ(xs[25], 78);  // 26 ticks at 3
  EXPECT_EQ(xs[26], 80);  // then 2, 1 and 0
  EXPECT_EQ(xs[27], 81);
  EXPECT_EQ(xs.back(), 81);
  // The end destroys what is left and clears the owner's count message.
  EXPECT_EQ(item_check(&message.pictures[0]), nullptr);
  EXPECT_EQ(second->count_message.object.get(), nullptr);
}

TEST_F(PuzzleDisplay, AMessageWhoseObjectsWentElsewhereEndsAtOnce) {
  pz_msg_record message{};
  rvpdata_screen_obj* number = bare_picture();
  rvpdata_screen_obj* label = bare_picture();
  item_set(&message.pictures[0], &number->hdr);
  item_set(&message.pictures[1], &label->hdr);
  message.life = 87;
  // Only the label is gone, yet the process must end on its first call and destroy the number as
  // well, so that half a message is not left on the screen.
  rvhdr_destroy(&label->hdr);
  apdata = &message.hdr;
  EXPECT_EQ(p_puzzle_fighter_chain_msg(), -1.0f);
  apdata = nullptr;
  EXPECT_EQ(item_check(&message.pictures[0]), nullptr);
}

TEST_F(PuzzleDisplay, ACopyWithoutItsEffectLeavesTheMode) {
  // Having no effect to write into is an error only while the display is on. With it off the copy
  // returns 1 to be called again; with it on the copy ends and sets PZ_LEAVE.
  __mini_game_display_ctrl = 0;
  EXPECT_EQ(p_pzpfx_copy_data(), 1.0f);  // the display is off: wait
  EXPECT_EQ(ctrl.mode_flags & PZ_LEAVE, 0);
  __mini_game_display_ctrl = 1;
  EXPECT_EQ(p_pzpfx_copy_iceblock_data(), -1.0f);
  EXPECT_NE(ctrl.mode_flags & PZ_LEAVE, 0);
}

}  // namespace
