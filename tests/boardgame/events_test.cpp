// events_test.cpp -- the pieces' events on a kernel: game events into piece events, the actions
// chosen by relative direction, distance and edge, the action start on the piece's process (its
// restart and replacement), the script events and requests, and the fall back onto the board.
// Every class's action n is script function 100 + n; without a configuration script nothing runs,
// so the script chosen is read back from the piece.

#include <vector>

#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_proc.h"
#include "tests/boardgame/boardgame_fixture.h"

namespace {

constexpr u32 BASE = 100;

class PieceEvents : public BoardGameTest {
 protected:
  void SetUp() override {
    BoardGameTest::SetUp();
    G_BOARD_GAME_BIGSTACK_COUNTER = 0;
    for (rv_chess_class_definition& c : g_board_game_controller.classes)
      for (u32 a = 0; a < u32(RVC_EVENTS); ++a) c.event_scripts[a] = BASE + a;
  }

  // The action the piece was last given, or -1 when none was started since `clear`.
  static s32 action_of(const rv_chess_piece* p) {
    return p->busy ? s32(p->script_to_run) - s32(BASE) : -1;
  }
  static void clear(rv_chess_piece* p) {
    p->busy = 0;
    p->script_to_run = 0;
  }
};

struct cell_case {
  u8 side, fx, fy, tx, ty;
  s32 action;
};

TEST_F(PieceEvents, AMoveChoosesItsActionByRelativeDirectionAndDistance) {
  const cell_case cases[] = {
      {0, 4, 1, 4, 2, 5},  {1, 4, 8, 4, 7, 5},   // toward the other side's rows
      {0, 4, 4, 4, 3, 6},  {1, 4, 4, 4, 5, 6},   // back
      {0, 4, 4, 3, 4, 8},  {0, 4, 4, 5, 4, 7},   // sideways: relative 2 and 6
      {1, 4, 4, 5, 4, 8},  {0, 4, 4, 3, 3, 49},  // relative 2; relative 1 (board 5)
      {0, 4, 4, 5, 5, 46}, {0, 4, 4, 3, 5, 47},  // relative 5 (board 1); relative 3 (board 7)
      {0, 4, 4, 5, 3, 48}, {1, 4, 4, 4, 2, 50},  // relative 7 (board 3); two forward
      {1, 4, 4, 4, 6, 51}, {1, 4, 4, 2, 4, 52}, {1, 4, 4, 6, 4, 53},
      {1, 4, 4, 6, 6, 9},  {0, 4, 4, 4, 7, 9},  // two diagonally, three straight
  };
  for (const cell_case& c : cases) {
    rv_chess_piece* p = place(c.side, c.fx, c.fy);
    rv_chess_event_data data = {c.fx, c.fy, c.tx, c.ty};
    rv_chess_game_event(4, &p, 1, &data);
    EXPECT_EQ(action_of(p), c.action) << int(c.side) << " (" << int(c.fx) << "," << int(c.fy)
                                      << ")->(" << int(c.tx) << "," << int(c.ty) << ")";
    EXPECT_EQ(p->actor_data->to_x, c.tx);
    EXPECT_EQ(p->actor_data->distance, f32(std::max(std::abs(c.tx - c.fx), std::abs(c.ty - c.fy))));
    rvc_cell(pdata.board, c.fx, c.fy)->piece = nullptr;
    --team(c.side)->live_count;
  }
}

TEST_F(PieceEvents, AnAttackChoosesItsActionByDistanceDirectionAndTheTargetsEdge) {
  const cell_case cases[] = {
      {0, 4, 4, 4, 5, 11}, {0, 4, 7, 4, 8, 35},  // forward, target off and on the edge
      {0, 4, 4, 4, 3, 13}, {0, 4, 2, 4, 1, 37},  // back
      {0, 4, 4, 3, 4, 17}, {0, 2, 4, 1, 4, 41},  // sideways (relative 2)
      {0, 4, 4, 5, 4, 15}, {0, 7, 4, 8, 4, 39},  // sideways (relative 6)
      {0, 4, 4, 5, 5, 20}, {0, 7, 7, 8, 8, 20},  // diagonal forward: 20 on or off the edge
      {0, 4, 4, 3, 3, 23}, {0, 2, 2, 1, 1, 23},  // diagonal back: 23 on or off the edge
      {1, 4, 4, 4, 2, 54}, {1, 4, 4, 4, 6, 55},  // two straight: 54 to 57
      {1, 4, 4, 2, 4, 56}, {1, 4, 4, 6, 4, 57}, {1, 4, 4, 2, 2, 58},
      {1, 4, 4, 6, 2, 59}, {1, 4, 4, 2, 6, 60}, {1, 4, 4, 6, 6, 61},
  };
  for (const cell_case& c : cases) {
    rv_chess_piece* a = place(c.side, c.fx, c.fy);
    rv_chess_piece* d = place(1 - c.side, c.tx, c.ty);
    rv_chess_piece* pieces[2] = {a, d};
    rv_chess_event_data data = {c.fx, c.fy, c.tx, c.ty};
    rv_chess_game_event(5, pieces, 2, &data);
    EXPECT_EQ(action_of(a), c.action) << int(c.side) << " (" << int(c.fx) << "," << int(c.fy)
                                      << ")->(" << int(c.tx) << "," << int(c.ty) << ")";
    EXPECT_EQ(action_of(d), 10);
    rvc_cell(pdata.board, c.fx, c.fy)->piece = nullptr;
    rvc_cell(pdata.board, c.tx, c.ty)->piece = nullptr;
    team(0)->live_count = team(1)->live_count = 0;
  }
}

TEST_F(PieceEvents, ADistantTargetIsApproachedToItsStopCellWithTheCallerWaiting) {
  static rv_chess_piece *a, *d;
  a = place(0, 4, 1);
  d = place(1, 4, 6);
  run_in_process([] {
    rv_chess_piece* pieces[2] = {a, d};
    rv_chess_event_data data = {4, 1, 4, 6};
    rv_chess_game_event(5, pieces, 2, &data);
  });
  frame();
  EXPECT_EQ(a->script_to_run, BASE + 19);
  EXPECT_EQ(a->actor_data->distance, 5.0f);
  EXPECT_EQ(a->actor_data->stop_x, 4);
  EXPECT_EQ(a->actor_data->stop_y, 5);  // one cell before the target
  a->busy = 1;                          // as a script that holds the piece busy
  run_frames(50);
  EXPECT_FALSE(body_done_);
  a->busy = 0;
  run_frames(2);
  EXPECT_TRUE(body_done_);

  // The wait ends after 600 ticks whatever the piece does.
  run_in_process([] {
    rv_chess_piece* pieces[2] = {a, d};
    rv_chess_event_data data = {4, 1, 4, 6};
    rv_chess_game_event(5, pieces, 2, &data);
  });
  frame();
  a->busy = 1;
  run_frames(590);
  EXPECT_FALSE(body_done_);
  run_frames(12);
  EXPECT_TRUE(body_done_);

  // An attack on the attacker's own cell has no distance to divide by: it is ignored.
  clear(a);
  rv_chess_piece* pieces[2] = {a, d};
  rv_chess_event_data same = {4, 1, 4, 1};
  rv_chess_game_event(5, pieces, 2, &same);
  EXPECT_EQ(action_of(a), -1);
}

TEST_F(PieceEvents, PushedBackByDirectionAndEdgeAndADiagonalPushOnTheEdgeStartsNothing) {
  const cell_case cases[] = {
      {1, 4, 5, 4, 4, 14}, {1, 4, 3, 4, 4, 12}, {1, 3, 4, 4, 4, 18}, {1, 5, 4, 4, 4, 16},
      {1, 3, 3, 4, 4, 12}, {1, 5, 5, 4, 4, 14}, {1, 5, 3, 4, 4, 12}, {1, 3, 5, 4, 4, 14},
      {1, 4, 7, 4, 8, 36}, {1, 4, 2, 4, 1, 38}, {1, 9, 4, 8, 4, 40}, {1, 0, 4, 1, 4, 42},
      {1, 2, 2, 1, 1, -1}, {1, 7, 9, 8, 8, -1}, {0, 4, 3, 4, 4, 14}, {0, 4, 5, 4, 4, 12},
  };
  for (const cell_case& c : cases) {
    rv_chess_piece* p = place(c.side, c.tx, c.ty);
    rv_chess_event_data data = {c.fx, c.fy, c.tx, c.ty};
    rv_chess_piece_event(p, 6, &data);
    EXPECT_EQ(action_of(p), c.action) << int(c.side) << " (" << int(c.fx) << "," << int(c.fy)
                                      << ")->(" << int(c.tx) << "," << int(c.ty) << ")";
    rvc_cell(pdata.board, c.tx, c.ty)->piece = nullptr;
    --team(c.side)->live_count;
  }
}

TEST_F(PieceEvents, GameEventsDeliverTheirPieceEventsOnlyForTheirCount) {
  struct game_case {
    u32 event;
    s32 count;
    s32 first, second;  // the actions of the first and second piece, -1 none
  };
  const game_case cases[] = {
      {1, 1, 1, -1},  {2, 1, 2, -1},  {3, 2, 3, 4},   {5, 2, 11, 10}, {8, 2, 62, 63},
      {1, 2, -1, -1}, {3, 1, -1, -1}, {0, 1, -1, -1}, {9, 1, -1, -1}, {5, 1, -1, -1},
  };
  rv_chess_piece* a = place(0, 4, 4);
  rv_chess_piece* b = place(1, 4, 5);
  for (const game_case& c : cases) {
    clear(a);
    clear(b);
    rv_chess_piece* pieces[2] = {a, b};
    rv_chess_event_data data = {4, 4, 4, 5};
    rv_chess_game_event(c.event, pieces, c.count, &data);
    EXPECT_EQ(action_of(a), c.first) << c.event << " x" << c.count;
    EXPECT_EQ(action_of(b), c.second) << c.event << " x" << c.count;
  }
  const std::pair<u32, s32> piece_events[] = {{7, 10},  {14, 26}, {15, 27}, {23, 34},
                                              {27, 62}, {28, 63}, {8, -1},  {29, -1}};
  for (auto [event, action] : piece_events) {
    clear(a);
    rv_chess_piece_event(a, event, nullptr);
    EXPECT_EQ(action_of(a), action) << event;
  }
}

TEST_F(PieceEvents, AClassWithoutItsScriptTakesTheDefaultTablesAndZeroStartsNothing) {
  static u32 stance_table[64];
  for (u32 a = 0; a < 64; ++a) stance_table[a] = 500 + a;
  g_board_game_controller.stance = stance_table;
  rv_chess_class_definition& c = g_board_game_controller.classes[2];
  c.event_scripts[5] = RVC_NO_SCRIPT;
  c.event_scripts[6] = 0;
  rv_chess_piece* p = place(0, 4, 4, 2);
  EXPECT_EQ(rv_chess_xfer_to_piece_script(p, 5), 1);
  EXPECT_EQ(p->script_to_run, 505u);
  clear(p);
  EXPECT_EQ(rv_chess_xfer_to_piece_script(p, 6), 0);
  EXPECT_EQ(p->busy, 0u);
  EXPECT_EQ(rv_chess_xfer_to_piece_script(p, 64), 0);
  EXPECT_EQ(rv_chess_xfer_to_piece_script(nullptr, 5), 0);
  p->piece_class = 6;  // no such class
  EXPECT_EQ(rv_chess_xfer_to_piece_script(p, 7), 0);
}

TEST_F(PieceEvents, TheSameStackKindRestartsTheProcessAnotherReplacesIt) {
  rv_chess_piece* p = place(0, 4, 4);
  ASSERT_EQ(rv_chess_xfer_to_piece_script(p, 5), 1);
  rvproc* first = p->process;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(p->force_dead, RVC_STACK_OWN);
  EXPECT_EQ(G_BOARD_GAME_BIGSTACK_COUNTER, 1u);
  ASSERT_EQ(rv_chess_xfer_to_piece_script(p, 9), 1);
  EXPECT_EQ(p->process, first);  // restarted
  EXPECT_EQ(p->script_to_run, BASE + 9);
  EXPECT_EQ(G_BOARD_GAME_BIGSTACK_COUNTER, 1u);

  ASSERT_EQ(rv_chess_xfer_to_piece_script(p, 30), 1);  // a small-stack action
  rvproc* second = p->process;
  EXPECT_NE(second, first);
  EXPECT_EQ(p->force_dead, RVC_STACK_SMALL);
  EXPECT_EQ(G_BOARD_GAME_BIGSTACK_COUNTER, 2u);
  frame();
  EXPECT_FALSE(rvproc_lives(first));  // forced dead, uncounted
  EXPECT_EQ(p->process, nullptr);     // the new one ran its (empty) action and settled
  EXPECT_EQ(p->busy, 0u);
  EXPECT_EQ(G_BOARD_GAME_BIGSTACK_COUNTER, 1u);
}

TEST_F(PieceEvents, TrapEventsWaitForThePieceAndAPassingPieceStirsItsNeighbours) {
  static rv_chess_piece* p = nullptr;
  p = place(0, 4, 4);
  run_in_process([] {
    rv_chess_event_data data = {4, 4, 4, 4};
    rv_chess_game_event(7, &p, 1, &data);
  });
  frame();
  EXPECT_EQ(p->script_to_run, BASE + 27);
  p->busy = 1;
  run_frames(20);
  EXPECT_FALSE(body_done_);
  p->busy = 0;
  run_frames(2);
  EXPECT_TRUE(body_done_);

  // Neighbours at distance 1 react in their own frame; class 0 and the leader never do, nor a
  // busy piece; in front only while the passing piece rises.
  rv_chess_piece* mover = place(1, 5, 5);
  rv_chess_piece* behind = place(1, 5, 4, 2);  // the mover at its relative 0
  rv_chess_piece* side6 = place(1, 6, 5, 3);   // board 6: relative 6
  rv_chess_piece* side2 = place(1, 4, 5, 4);   // board 2: relative 2
  rv_chess_piece* front = place(1, 5, 6, 1);   // board 4: relative 4
  rv_chess_piece* leader = place(1, 6, 6, 5);
  rv_chess_piece* plain = place(1, 4, 6, 0);
  rv_chess_piece* busy = place(0, 6, 4, 2);
  rv_chess_piece* far = place(0, 5, 2, 2);
  for (rv_chess_piece* q : {p, mover, behind, side6, side2, front, leader, plain, busy, far})
    clear(q);
  busy->busy = 7;
  rv_chess_event_data data = {5, 5, 5, 5};
  data.other = mover;
  rv_chess_piece_event(mover, 20, &data);
  EXPECT_EQ(action_of(behind), 30);
  EXPECT_EQ(action_of(side6), 31);
  EXPECT_EQ(action_of(side2), 32);
  EXPECT_EQ(action_of(front), -1);  // the mover has no object rising
  EXPECT_EQ(action_of(leader), -1);
  EXPECT_EQ(action_of(plain), -1);
  EXPECT_EQ(busy->script_to_run, 0u);
  EXPECT_EQ(action_of(far), -1);
}

TEST_F(PieceEvents, ScriptEventsReachTheirTargetsAndTheRandomReactionsDraw) {
  rv_chess_piece* me = place(0, 4, 4, 2);
  rv_chess_piece* target = place(1, 4, 5, 0);
  rv_chess_piece* own_leader = place(0, 3, 3, RVC_LEADER);
  rv_chess_piece* their_leader = place(1, 8, 8, RVC_LEADER);
  rv_chess_piece* own_1 = place(0, 2, 2, 1);
  rv_chess_piece* own_2b = place(0, 2, 3, 2);  // the own side's second class-2 piece
  rv_chess_piece* their_3 = place(1, 7, 7, 3);
  rv_chess_piece_actor_data* a = me->actor_data;
  a->from_x = 4;
  a->from_y = 4;
  a->to_x = 4;
  a->to_y = 5;
  a->other = target;
  g_active_piece = me;
  me->busy = 1;
  auto reset = [&] {
    for (rv_chess_piece* q : {target, own_leader, their_leader, own_1, own_2b, their_3}) clear(q);
  };
  struct script_case {
    u32 event;
    rv_chess_piece* piece;
    s32 action;
  };
  const script_case cases[] = {
      {6, target, 12},   {9, target, 12},      {10, target, 21},       {11, target, 24},
      {13, target, 14},  {16, own_leader, 28}, {17, their_leader, 29}, {18, own_1, 28},
      {19, their_3, 29}, {21, own_2b, 28},     {3, target, -1},
  };
  for (const script_case& c : cases) {
    reset();
    rv_chess_piece_event_from_script(c.event);
    EXPECT_EQ(action_of(c.piece), c.action) << c.event;
  }
  // Event 6 hands the opponent the active piece as its other piece; event 18 spares the active
  // piece and busy pieces.
  reset();
  own_1->busy = 3;
  rv_chess_piece_event_from_script(18);
  EXPECT_EQ(own_1->script_to_run, 0u);
  EXPECT_EQ(action_of(own_2b), 28);
  EXPECT_EQ(me->script_to_run, 0u);

  // Random reactions: n = 0 then 1, the other side's classes 1, 3, 4, 2, then the own side's,
  // each with a draw below 50 of 100.
  reset();
  std::vector<u16> draws(16, randu0_draw(100, 99));
  draws[1] = randu0_draw(100, 10);  // the other side's class 3: their_3
  draws[4] = randu0_draw(100, 49);  // the own side's class 1: own_1
  draws[15] = randu0_draw(100, 0);  // the own side's second class 2: own_2b
  random_script(draws.data(), u32(draws.size()));
  rv_chess_piece_event_from_script(25);
  EXPECT_EQ(action_of(their_3), 29);
  EXPECT_EQ(action_of(own_1), 29);
  EXPECT_EQ(action_of(own_2b), 29);
  EXPECT_EQ(action_of(their_leader), -1);
  g_active_piece = nullptr;
}

TEST_F(PieceEvents, RequestsAndEventDataOfTheActivePiece) {
  rv_chess_piece* me = place(1, 4, 4, 1);
  rv_chess_piece* foe = place(0, 4, 2, 3);
  rv_chess_piece_actor_data* a = me->actor_data;
  *a = {a->hdr, a->anim_data, me, 4, 4, 4, 2, 4, 3, {0, 0}, foe, 2.0f, 30.0f};
  g_active_piece = me;
  EXPECT_EQ(rv_chess_request_piece_script_for_action(5), BASE + 54);   // two straight ahead
  EXPECT_EQ(rv_chess_request_piece_script_for_action(26), BASE + 11);  // forward, off the edge
  EXPECT_EQ(rv_chess_request_piece_script_for_action(8), BASE + 22);
  EXPECT_EQ(rv_chess_request_piece_script_for_action(12), BASE + 25);
  EXPECT_EQ(rv_chess_request_piece_script_for_action(77), BASE + 11);
  a->to_y = 1;  // three cells away and on the edge
  g_board_game_controller.classes[1].event_scripts[1] = RVC_NO_SCRIPT;
  EXPECT_EQ(rv_chess_request_piece_script_for_action(5), RVC_NO_SCRIPT);  // not replaced
  EXPECT_EQ(rv_chess_request_piece_script_for_action(8), BASE + 43);
  EXPECT_EQ(rv_chess_request_piece_script_for_action(12), BASE + 44);

  const f32 expected[] = {2.0f, 4.0f, 1.0f, 4.0f, 4.0f, 4.0f, 3.0f};
  for (u32 i = 0; i < 7; ++i) EXPECT_EQ(rv_chess_get_piece_event_data(i), expected[i]) << i;
  EXPECT_EQ(rv_chess_get_piece_event_data(8), 1.0f);
  // 7: the shape shifter against another class with another character must change form.
  pdata.manager.attacker = me;
  pdata.manager.defender = foe;
  foe->character = me->character;
  EXPECT_EQ(rv_chess_get_piece_event_data(7), 0.0f);
  foe->character = me->character + 1;
  EXPECT_EQ(rv_chess_get_piece_event_data(7), 1.0f);
  foe->piece_class = 1;
  EXPECT_EQ(rv_chess_get_piece_event_data(7), 0.0f);
  g_active_piece = nullptr;
}

TEST_F(PieceEvents, ACapturedPieceFallsBackOntoARandomFreePairOfTheCentre) {
  rv_chess_piece* fallen = place(0, 0, 0);
  rvc_cell(pdata.board, 0, 0)->piece = nullptr;
  team(0)->live_count = 0;  // off its side's live pieces
  // Fill the central square but for the pairs (5, 4)-(6, 4) and (6, 6)-(7, 6).
  for (s32 x = 3; x <= 7; ++x)
    for (s32 y = 3; y <= 6; ++y)
      if (!((x == 5 || x == 6) && y == 4) && !((x == 6 || x == 7) && y == 6))
        rvc_cell(pdata.board, x, y)->piece = fallen;  // any piece fills a cell
  const u16 second = randu0_draw(2, 1);
  random_script(&second, 1);
  rv_chess_handle_guy_falling_from_sky_event(fallen);
  EXPECT_EQ(action_of(fallen), 45);
  EXPECT_EQ(fallen->actor_data->to_x, 6);
  EXPECT_EQ(fallen->actor_data->to_y, 6);

  clear(fallen);
  rvc_cell(pdata.board, 5, 4)->piece = fallen;
  rvc_cell(pdata.board, 7, 6)->piece = fallen;
  rv_chess_handle_guy_falling_from_sky_event(fallen);
  EXPECT_EQ(action_of(fallen), -1);  // no free pair: it stays away

  // A live piece does not fall.
  rv_chess_piece* live = place(1, 9, 9);
  rvc_cell(pdata.board, 5, 4)->piece = nullptr;
  rv_chess_handle_guy_falling_from_sky_event(live);
  EXPECT_EQ(action_of(live), -1);
  // Piece event 24 is the same.
  rv_chess_piece_event(fallen, 24, nullptr);
  EXPECT_EQ(action_of(fallen), 45);
}

}  // namespace
