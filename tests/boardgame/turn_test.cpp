// Tests of the board's turn: the manager's monitors and turn timer, the game modes, the end of a
// turn, the cursors and the viewing quadrants, and the buttons and the input monitor. Sounds and
// the scaling messages' pictures are recorded in place of the game's (wrapped at link time).

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "audio/game/game_sound.h"
#include "fight/game/game_info.h"
#include "fight/pads/pads.h"
#include "frontend/client/client.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "scene/twod/twod.h"
#include "tests/boardgame/turn_fixture.h"

namespace {
// Each test sets pieces on the board, starts the manager with start(), then drives it one of three
// ways: by stepping frames, by calling the turn timer directly, or by running an operation that
// sleeps in a process of its own. The wrappers below put every requested sound and message into
// the fixture's lists. ticks_left() stamps each sound with the ticks left in the turn, so a test
// can check when a sound was asked for as well as that it was; without board data the stamp is 0.
u32 ticks_left() { return rv_chess_pdata ? rv_chess_pdata->manager.turn_ticks_left : 0; }
}  // namespace

// With the linker's wrap option, calls to snd_req(int) land here. The name after the prefix is the
// mangled one and extern "C" keeps it from being mangled again, so a change to the game function's
// parameters means a new name here.
extern "C" hsl_sound_handle __wrap__Z7snd_reqi(s32 id) {
  recorded_sounds.push_back({id, ticks_left()});
  return 0;
}
// The delay is dropped: the sound is stamped at the tick of the request, and sound_ticks() does
// not tell it from an immediate one.
extern "C" void __wrap__Z13snd_req_delayii(s32 id, s32) {
  recorded_sounds.push_back({id, ticks_left()});
}
// Only the name is kept, and the caller gets a null screen object.
extern "C" rvpdata_screen_obj* __wrap__Z20load_named_2d_pfxobjiiPKcji(sec_slot_handle, s32,
                                                                      const char* name, u32, s32) {
  recorded_messages.push_back(name);
  return nullptr;
}

namespace {

// ---- The turn timer -----------------------------------------------------------------------------

TEST_F(BoardTurn, AtFiftyHertzATurnIs1500TicksWithTheCountdownAtWholeSeconds) {
  // Set before start(), which works out the first turn's length: 1800 ticks at difficulty 3, times
  // 1/1.2, gives 1500.
  inverse_game_speed = INVERSE_50HZ;
  place(0, 4, 1, LEADER);
  place(0, 2, 1);
  place(1, 4, 8, LEADER);
  start();
  EXPECT_EQ(manager().turn_ticks_left, 1500u);
  // One tick short of the whole turn, so the countdown is complete but the turn is not yet lost.
  // Its steps are 100 ticks apart here; the first, at 500, matches 600 at full speed (500 x 1.2).
  run_frames(1499);
  EXPECT_EQ(sound_ticks(890), (std::vector<u32>{500, 400, 300, 200, 100}));
  EXPECT_EQ(recorded_messages,
            (std::vector<std::string>{"FIVE_MSG", "FOUR_MSG", "THREE_MSG", "TWO_MSG", "ONE_MSG"}));
  EXPECT_EQ(manager().side_to_move, 0u);
  run_frames(3);  // the last tick loses the turn; the expiry process ends it
  EXPECT_EQ(recorded_messages.back(), "TURN_LOST_MSG");
  EXPECT_EQ(sound_ticks(891).size(), 1u);
  EXPECT_EQ(manager().side_to_move, 1u);
  // The counter starts at 1, so one finished turn makes it 2.
  EXPECT_EQ(manager().turn_counter, 2u);
  EXPECT_EQ(manager().game_mode, RVC_MODE_FREE);
}

TEST_F(BoardTurn, AfterAConfirmTheCountdownWaitsUntilBelow620AndACastHoldsTheLastTick) {
  place(0, 4, 1, LEADER);
  place(1, 4, 8, LEADER);
  start();
  // The timer is called directly from here on, without frames, so one call is one tick: 3000 -
  // 2380 leaves 620.
  manager().turn_ticks_left = RVC_CONFIRMED_TURN_TICKS;
  for (s32 i = 0; i < 2380; ++i) rv_chess_handle_turn_timeout_scenerios(0);
  EXPECT_EQ(manager().turn_ticks_left, 620u);
  EXPECT_TRUE(recorded_sounds.empty());
  // Twenty more calls reach 600, the first step of the countdown at full speed.
  for (s32 i = 0; i < 20; ++i) rv_chess_handle_turn_timeout_scenerios(0);
  EXPECT_EQ(sound_ticks(890), std::vector<u32>{600});

  rv_chess_spell_record spell = {};
  manager().spell_record = &spell;
  manager().game_mode = RVC_MODE_SPELLS;
  manager().turn_ticks_left = 1;
  // In these cast states the timer returns 0 and leaves the last tick in place however often it is
  // called; state 24, below, lets the same tick run out.
  for (u32 state : {19u, 23u}) {
    spell.state = state;
    EXPECT_EQ(rv_chess_handle_turn_timeout_scenerios(0), 0) << state;
    EXPECT_EQ(manager().turn_ticks_left, 1u) << state;
  }
  spell.state = 24;
  EXPECT_EQ(rv_chess_handle_turn_timeout_scenerios(0), 1);
  EXPECT_EQ(manager().turn_expiry_state, RVC_TURN_EXPIRED);
  // The record is a local of this test, so the manager must let go of it before the test returns
  // and TearDown runs.
  manager().spell_record = nullptr;
}

TEST_F(BoardTurn, ALonePieceThatCanOnlyAttackForfeitsAndOneThatCanMoveOnlyLosesTheTurn) {
  struct forfeit_case {
    const char* name;
    bool boxed_in;  // side 0's leader has only an attack
    bool game_over;
  };
  for (const forfeit_case& c :
       {forfeit_case{"boxed in", true, true}, forfeit_case{"free to move", false, false}}) {
    SCOPED_TRACE(c.name);
    // The framework has already run SetUp once, so each case first undoes the previous setup and
    // then builds a fresh board. The framework's own TearDown pairs with the last SetUp.
    TearDown();
    SetUp();
    place(0, 0, 0, LEADER);
    place(1, 9, 9, LEADER);
    place(1, 9, 8);
    if (c.boxed_in) {
      // From the corner a straight step can reach only (1, 0) and (0, 1). With enemies on both
      // there is no free step, and with one of them a wall a single attack is left.
      place(1, 1, 0);
      place(1, 0, 1);
      pdata.teams[1]->pieces[3]->restrictions[RVC_CANNOT_BE_ATTACKED] = 5;  // a wall
    }
    start();
    // The whole turn at difficulty 3. The forfeit warning is counted here, before the three frames
    // in which the expiry process acts on the lost turn.
    run_frames(1800);
    const s32 forfeits =
        s32(std::count(recorded_messages.begin(), recorded_messages.end(), "FORFEIT_MSG"));
    EXPECT_EQ(forfeits, c.boxed_in ? 5 : 0);
    run_frames(3);
    if (c.game_over) {
      // Boxed in, running out of time costs side 0 the game, not just the turn, so side 1 is the
      // winner.
      EXPECT_EQ(sound_ticks(53).size(), 1u);
      EXPECT_EQ(manager().game_mode, RVC_MODE_GAME_OVER);
      EXPECT_EQ(manager().winning_side, 1u);
    } else {
      EXPECT_EQ(recorded_messages.back(), "TURN_LOST_MSG");
      EXPECT_EQ(manager().game_mode, RVC_MODE_FREE);
      EXPECT_EQ(manager().side_to_move, 1u);
    }
  }
}

TEST_F(BoardTurn, ALostTurnCancelsThePickFirstThenEndsTheTurn) {
  place(0, 4, 1, LEADER);
  place(0, 2, 1);
  place(1, 4, 8, LEADER);
  start();
  rv_chess_set_game_mode(RVC_MODE_PICKED);
  manager().turn_ticks_left = 1;
  // The last tick only marks the turn as expired; the pick is still open after this frame. The
  // cancel and the end of the turn come in the frames after it, and by then the expiry state is
  // back to running for the next side.
  frame();
  EXPECT_NE(manager().turn_expiry_state, RVC_TURN_RUNNING);
  EXPECT_EQ(manager().game_mode, RVC_MODE_PICKED);
  run_frames(4);
  EXPECT_EQ(sound_ticks(879).size(), 1u);  // the cancel
  EXPECT_EQ(manager().side_to_move, 1u);
  EXPECT_EQ(manager().game_mode, RVC_MODE_FREE);
  EXPECT_EQ(manager().turn_expiry_state, RVC_TURN_RUNNING);
}

TEST_F(BoardTurn, TheTrapPlacementsTimerOnlyCountsDown) {
  place(0, 0, 0, LEADER);
  place(1, 9, 9, LEADER);
  start();
  manager().game_mode = RVC_MODE_TRAPS;
  manager().turn_ticks_left = 601;
  // From 601 this call reaches 600, where the first countdown message is due.
  EXPECT_EQ(rv_chess_handle_turn_timeout_scenerios(2), 0);
  EXPECT_EQ(recorded_messages, std::vector<std::string>{"FIVE_MSG"});
  manager().turn_ticks_left = 1;
  // The call reports the last tick by returning 1 and does nothing else: no lost-turn message, no
  // expiry state and no expiry process. Acting on the result is left to the caller.
  EXPECT_EQ(rv_chess_handle_turn_timeout_scenerios(2), 1);
  EXPECT_EQ(recorded_messages.size(), 1u);
  EXPECT_EQ(manager().turn_expiry_state, RVC_TURN_RUNNING);
  EXPECT_EQ(find_rvproc_pid(RVC_TURN_EXPIRED_PID), nullptr);
}

TEST_F(BoardTurn, AnIdleComputerSideIsNudgedEvery800TicksInFreeSelectionOnly) {
  place(0, 4, 1, LEADER);
  place(1, 4, 8, LEADER);
  start(true, false);
  rv_chess_team* t = team(0);
  // Cleared so that finding the flag set later can only be the watchdog's work.
  t->drone_monitor_data->flags &= u8(~RVC_DRONE_ACT_NOW);
  // The watchdog starts at 800 and loses one a frame, so 799 frames leave 1 and the next frame
  // fires it.
  run_frames(799);
  EXPECT_EQ(t->watchdog, 1u);
  EXPECT_FALSE(t->drone_monitor_data->flags & RVC_DRONE_ACT_NOW);
  // A step other than 0 makes the restart of the computer's sequence visible.
  t->ai_step = 3;
  frame();
  EXPECT_EQ(t->watchdog, RVC_WATCHDOG_TICKS);
  EXPECT_EQ(t->ai_step, 0u);
  EXPECT_TRUE(t->drone_monitor_data->flags & RVC_DRONE_ACT_NOW);

  manager().game_mode = RVC_MODE_TURN_ENDING;
  run_frames(800);
  EXPECT_EQ(t->watchdog, 0u);  // run out in a mode where nothing is nudged
}

// ---- Game modes and the end of a turn -----------------------------------------------------------

TEST_F(BoardTurn, TheGameModeTable) {
  place(0, 4, 1, LEADER);
  place(1, 4, 8, LEADER);
  start();
  struct mode_case {
    u32 stored, mode, expected, saved;
  };
  // From mode 1 the requests for 2, 4, 5, 12 and 13 are refused, while 3, 9 and 11 are taken. Mode
  // 6 remembers the mode it replaces, so 9 to 6 saves 9, but 6 to 6 saves nothing.
  const mode_case cases[] = {
      {1, 2, 1, 0}, {1, 4, 1, 0}, {1, 5, 1, 0},   {1, 12, 1, 0}, {1, 13, 1, 0},
      {1, 3, 3, 0}, {1, 9, 9, 0}, {1, 11, 11, 0}, {9, 6, 6, 9},  {6, 6, 6, 0},
  };
  for (const mode_case& c : cases) {
    manager().game_mode = c.stored;
    // Zeroed for each row, so that a saved mode can only come from the call under test.
    manager().saved_game_mode = 0;
    rv_chess_set_game_mode(c.mode);
    EXPECT_EQ(manager().game_mode, c.expected) << c.stored << " -> " << c.mode;
    EXPECT_EQ(manager().saved_game_mode, c.saved) << c.stored << " -> " << c.mode;
  }
  manager().game_mode = 9;
  rv_chess_set_game_mode(RVC_MODE_ZOOM);
  // The repeated request must not save the zoom mode over 9, or leaving the zoom would lead back
  // into it.
  rv_chess_set_game_mode(RVC_MODE_ZOOM);
  rv_chess_set_game_mode(RVC_MODE_ZOOM_DONE);
  EXPECT_EQ(manager().game_mode, 9u);

  rv_chess_pdata = nullptr;  // back from a fight: the board's data is gone
  // The mode change must get through without reading the board; returning from the call is the
  // check.
  rv_chess_set_game_mode(RVC_MODE_FIGHT_BACK);
  rv_chess_pdata = &pdata;
}

TEST_F(BoardTurn, QueuedEventsFireOnTheirTurnAndADeadPiecesAddsAWait) {
  place(0, 4, 1, LEADER);
  rv_chess_piece* later = place(0, 5, 1);
  place(1, 4, 8, LEADER);
  start();
  later->flags |= RVC_PIECE_EVENT_PENDING;
  later->queued_event_turn = 2;
  // A dead piece of side 1 in its graveyard slot, its event due now.
  rv_chess_piece* dead = team(1)->pieces[16];
  dead->flags |= RVC_PIECE_EVENT_PENDING;
  dead->queued_event_turn = 1;
  team(1)->dead_count = 1;

  // The end of a turn sleeps, so it needs a process with its own stack.
  run_in_process([] { rv_chess_end_of_turn(); });
  const s32 with_dead = frames_until_done(1000);
  EXPECT_FALSE(dead->flags & RVC_PIECE_EVENT_PENDING);
  EXPECT_TRUE(later->flags & RVC_PIECE_EVENT_PENDING);  // due at the end of turn 2

  run_in_process([] { rv_chess_end_of_turn(); });
  const s32 without = frames_until_done(1000);
  EXPECT_FALSE(later->flags & RVC_PIECE_EVENT_PENDING);
  // Each of the two ends of turn fires one event, the first a dead piece's and the second a living
  // one's, so the difference is the extra wait for the dead piece alone.
  EXPECT_EQ(with_dead - without, 140);
  EXPECT_EQ(manager().turn_counter, 3u);
}

TEST_F(BoardTurn, TheTurnsLengthByDifficultyScalesOnce) {
  place(0, 4, 1, LEADER);
  place(0, 5, 1);
  place(1, 4, 8, LEADER);
  struct length_case {
    s32 difficulty;
    bool computer;
    f32 inverse;
    u32 ticks;
  };
  // Difficulty 4 halves a human's turn but not the computer's, and 9, outside the table, gets
  // 1800. At 50 Hz 1800 becomes 1500 and 900 becomes 750; scaling twice would give 1250 and 625.
  const length_case cases[] = {
      {0, false, 1.0f, 10800},       {1, false, 1.0f, 7200},        {2, false, 1.0f, 3600},
      {3, true, 1.0f, 1800},         {4, false, 1.0f, 900},         {4, true, 1.0f, 1800},
      {4, true, INVERSE_50HZ, 1500}, {4, false, INVERSE_50HZ, 750}, {9, false, 1.0f, 1800},
  };
  start(false, true);
  for (const length_case& c : cases) {
    game_settings.boardgame_difficulty = c.difficulty;
    inverse_game_speed = c.inverse;
    team(1)->drone_monitor_data->flags = c.computer ? RVC_DRONE_COMPUTER : 0;
    // Side 0 is put back on move so that each end of turn hands over to side 1, whose computer
    // flag the row has just set.
    manager().side_to_move = 0;
    run_in_process([] { rv_chess_end_of_turn(); });
    // A body still running after 100 frames gives -1 and fails here.
    ASSERT_GT(frames_until_done(100), 0);
    EXPECT_EQ(manager().turn_ticks_left, c.ticks) << c.difficulty << " " << c.computer;
  }
}

TEST_F(BoardTurn, WhenBothSidesLoseAtOnceSide1Wins) {
  place(0, 4, 1);  // no leader on either side
  place(1, 4, 8);
  start();
  run_in_process([] { rv_chess_end_of_turn(); });
  // A fixed number of frames, because the body never returns from the game over.
  run_frames(10);
  EXPECT_EQ(manager().game_mode, RVC_MODE_GAME_OVER);
  EXPECT_EQ(manager().winning_side, 1u);
  EXPECT_FALSE(body_done_);  // the game over holds the board on its result
}

TEST_F(BoardTurn, OnePieceASideStartsTheFinalFight) {
  place(0, 4, 1, LEADER);
  place(1, 4, 8, LEADER);
  start();
  run_in_process([] { rv_chess_end_of_turn(); });
  // Together with the five frames below, this pins the announcement to frames 81 to 85.
  run_frames(80);
  EXPECT_TRUE(recorded_messages.empty());
  run_frames(5);
  EXPECT_EQ(recorded_messages, std::vector<std::string>{"FINALMATCH_MSG"});
  EXPECT_EQ(sound_ticks(52).size(), 1u);
  EXPECT_EQ(manager().game_mode, RVC_MODE_TURN_ENDING);
  // 80 ticks later the two fight at once: the capture fight is requested between them.
  run_frames(100);
  EXPECT_EQ(manager().game_mode, RVC_MODE_FIGHT);
  ASSERT_NE(manager().attacker, nullptr);
  ASSERT_NE(manager().defender, nullptr);
  // Either side may be the attacker; what counts is that the two are opponents.
  EXPECT_NE(manager().attacker->side, manager().defender->side);
}

TEST_F(BoardTurn, APieceMovesToItsCellAndTheTurnPassesWithThePowerCellsCounted) {
  rv_chess_piece* leader = place(0, 4, 1, LEADER);
  place(0, 1, 1);
  place(1, 4, 8, LEADER);
  place(1, 8, 5);
  start();
  // Neither side 0 piece stands on a power cell, before or after the move, while side 1 has a
  // piece on (8, 5). The counts checked below are therefore 0 and 1.
  rv_chess_place_special_cell_at(1, 4, RVC_CELL_POWER, 0, 0, 0, 0, 0);
  rv_chess_place_special_cell_at(8, 5, RVC_CELL_POWER, 0, 0, 0, 0, 0);
  leader->restrictions[RVC_CANNOT_BE_ATTACKED] = 9;
  // Static, so the lambda can use it without a capture.
  static rv_chess_piece* moving;
  moving = leader;
  run_in_process([] { rv_chess_request_piece_move(moving, 4, 2, 1); });
  // The request returns only after the move and the end of the turn, so the side on move has
  // already changed.
  ASSERT_GT(frames_until_done(100), 0);
  EXPECT_EQ(rvc_cell(pdata.board, 4, 1)->piece, nullptr);
  EXPECT_EQ(rvc_cell(pdata.board, 4, 2)->piece, leader);
  EXPECT_EQ(leader->restrictions[RVC_CANNOT_BE_ATTACKED], 0u);
  EXPECT_EQ(rv_chess_power_cells(0), 0u);
  EXPECT_EQ(rv_chess_power_cells(1), 1u);
  EXPECT_EQ(manager().side_to_move, 1u);
  EXPECT_NE(find_rvproc_pid(RVC_SIDE_MARKER_PID), nullptr);
  const std::array<f32, 16>& outline = pebble(17, 0);
  EXPECT_FLOAT_EQ(outline[PEBBLE_X], -1.0f);
  EXPECT_FLOAT_EQ(outline[PEBBLE_Z], 7.0f);
  // The marker's process is short-lived: present when the turn passes, gone within 20 frames.
  run_frames(20);
  EXPECT_EQ(find_rvproc_pid(RVC_SIDE_MARKER_PID), nullptr);
  EXPECT_FLOAT_EQ(pebble(17, 1)[PEBBLE_SCALE_X], 1.2f);
}

}  // namespace
