// actor_test.cpp -- the piece actor on a kernel: pieces with bare objects, the flight's timing,
// launches, offsets, the timer, the sound table, placement, the push process, turning, and piece
// scripts assembled from text that run the bound commands in the piece's process.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "boardgame/cmds/cmds.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "kernel/script/rv_cmdscript.h"
#include "scene/anim/rv_anim.h"
#include "scene/obj/rv_obj.h"
#include "tests/boardgame/boardgame_fixture.h"
#include "tests/kernel/script/rv_cmdscript_fixture.h"

namespace {

class PieceActor : public BoardGameTest {
 protected:
  static inline s32 ticks = 0;
  void SetUp() override {
    BoardGameTest::SetUp();
    next_object_ = 0;
    ticks = 0;
    rv_services.exec_tick_ctr = &ticks;
    G_BOARD_GAME_BIGSTACK_COUNTER = 0;
  }
  void TearDown() override {
    g_active_piece = nullptr;
    g_board_game_controller.configuration_script = nullptr;
    BoardGameTest::TearDown();
  }
  // A piece with an object of its own (a bare object record: a matrix, no frame) standing on its
  // cell's centre. Static storage: below 4 GB, where the records' 32-bit addresses can point.
  static inline rvobj objects_[8];
  static inline RVMATRIX matrices_[8];
  static inline s32 next_object_ = 0;
  rv_chess_piece* actor(s32 side, s32 x, s32 y, u32 piece_class = 0) {
    rv_chess_piece* p = place(side, x, y, piece_class);
    if (!p) return nullptr;
    const s32 k = next_object_++;
    rvobj* obj = &objects_[k];
    std::memset(static_cast<void*>(obj), 0, sizeof *obj);
    obj->hdr.vtbl = &vtbl_rvobj;
    rv_set_instance(&obj->hdr.instance);
    obj->matrix = &matrices_[k];
    obj->frame_flags = RVOBJ_BARE_FRAME;
    obj->pos = {rvc_cell_centre(x), 0.0f, rvc_cell_centre(y)};
    p->object = obj;
    return p;
  }

  static inline void (*body_)() = nullptr;
  static inline bool body_done_ = false;
  static f32 p_body() {
    body_();
    body_done_ = true;
    return -1.0f;
  }
  // Runs `body` as the piece's own process would: the piece active while it runs.
  void run_as(rv_chess_piece* piece, void (*body)()) {
    body_ = body;
    body_done_ = false;
    rvproc* p = _create_rvproc_generic_bigstack(0x7E01, 31, p_body, 0, nullptr);
    ASSERT_NE(p, nullptr);
    static rv_chess_piece* active;
    active = piece;
    p->wake_hook = [](rvproc*) { g_active_piece = active; };
    p->sleep_hook = [](rvproc*) { g_active_piece = nullptr; };
  }
};

TEST_F(PieceActor, AFlightTakesTheRootAboveTheGroundAndAtLeastOneTick) {
  struct flight {
    f32 vy, gravity, height, ticks;
  };
  const flight flights[] = {
      {0.2f, -0.01f, 1.19f, 44.4949f},  // the later root: the earlier is negative
      {0.0f, -1.0f, 0.19f, 1.0f},       // the discriminant held at 0.001: 0.03 stretched to 1
      {0.5f, -0.05f, 2.19f, 23.4164f},
      {0.0f, -0.02f, 4.19f, 20.0f},
  };
  for (const flight& f : flights)
    EXPECT_NEAR(rv_chess_flight_ticks(f.vy, f.gravity, f.height), f.ticks, 1e-3f)
        << f.vy << " " << f.gravity << " " << f.height;
}

TEST_F(PieceActor, ALaunchCrossesToItsCellInTheFlightTimeAndToItsOwnCellGoesStraightUp) {
  static rv_chess_piece* p;
  p = actor(0, 4, 4);
  p->object->pos.y = 1.19f;
  run_as(p, [] {
    rv_chess_launch_n_land_ani_with_xz(0, 0.0f, 1.0f, 20.0f, 0.2f, -0.01f, 4.0f, 4.0f, 4.0f, 6.0f,
                                       3.0f, 0, 0);
  });
  run_frames(4);
  ASSERT_TRUE(body_done_);
  rvobj* obj = p->object;
  const f32 t = 44.4949f;
  EXPECT_NEAR(obj->pos_vel.x, 4.0f / t, 1e-4f);  // two cells of two units
  EXPECT_NEAR(obj->pos_vel.z, -2.0f / t, 1e-4f);
  EXPECT_NEAR(p->anim_data->cur.speed, 20.0f / t, 1e-4f);
  EXPECT_EQ(obj->motion & (RVOBJ_GRAVITY | RVOBJ_POS_VEL), 0);  // landed
  EXPECT_NE(obj->behaviour & RVOBJ_PULL_DOWN, 0);

  obj->pos_vel = {0.0f, 0.0f, 0.0f};
  run_as(p, [] {
    rv_chess_launch_n_land_ani_with_xz(0, 0.0f, 1.0f, 20.0f, 0.2f, -0.01f, 4.0f, 4.0f, 4.0f, 4.0f,
                                       4.0f, 0, 0);
  });
  run_frames(4);
  ASSERT_TRUE(body_done_);
  EXPECT_EQ(obj->pos_vel.x, 0.0f);
  EXPECT_EQ(obj->pos_vel.z, 0.0f);
  EXPECT_EQ(obj->pos_vel.y, 0.2f);
}

TEST_F(PieceActor, OffsetsTimerStateAndQueuedEvents) {
  rv_chess_piece* p0 = actor(0, 4, 1);
  rv_chess_piece* p1 = actor(1, 4, 8);
  for (rv_chess_piece* p : {p0, p1}) {
    g_active_piece = p;
    rv_chess_set_cell_offset(0.5f, 0.25f, -1.0f);
    const f32 s = p->side == 1 ? -1.0f : 1.0f;
    EXPECT_EQ(p->cell_offset[0], s * 0.5f);
    EXPECT_EQ(p->cell_offset[1], s * 0.25f);
    EXPECT_EQ(p->cell_offset[2], s * -1.0f);
  }

  g_active_piece = p0;
  ticks = 100;
  EXPECT_EQ(rv_chess_piece_test_and_set_timer(0, 30), 1);
  EXPECT_EQ(p0->script_timer, 130u);
  ticks = 130;
  EXPECT_EQ(rv_chess_piece_test_and_set_timer(0, 30), 0);  // not yet passed
  ticks = 131;
  EXPECT_EQ(rv_chess_piece_test_and_set_timer(0, 5), 1);
  EXPECT_EQ(p0->script_timer, 136u);
  EXPECT_EQ(rv_chess_piece_test_and_set_timer(1, 5), 0);  // one timer only

  pdata.manager.turn_counter = 7;
  rv_chess_queue_up_piece_event(24, 3);
  EXPECT_NE(p0->flags & RVC_PIECE_EVENT_PENDING, 0);
  EXPECT_EQ(p0->queued_event, 24u);
  EXPECT_EQ(p0->queued_event_turn, 10u);
  g_active_piece = nullptr;
  rv_chess_queue_up_piece_event(5, 1);  // nothing without an active piece
  EXPECT_EQ(p0->queued_event, 24u);

  g_active_piece = p0;
  p0->object->pos = {-8.0f, 0.0f, 3.0f};
  EXPECT_EQ(rv_chess_active_piece_near_edge(), 1);
  p0->object->pos = {7.9f, 0.0f, -7.9f};
  EXPECT_EQ(rv_chess_active_piece_near_edge(), 0);
  rv_chess_set_piece_info(3, 1.25f);
  EXPECT_EQ(rv_chess_get_piece_info(3), 1.25f);
  EXPECT_EQ(rv_chess_get_piece_info(2), -7.9f);
  EXPECT_EQ(rv_chess_get_piece_info(9), 0.0f);
}

TEST_F(PieceActor, TheSoundTablePicksByCharacterAndVoiceFlag) {
  rv_chess_piece* plain = place(0, 1, 1);  // roster row 0: voice flag 0
  rv_chess_piece* voiced = place(0, 2, 2);
  voiced->roster_index = 1;  // voice flag 1
  struct sound_case {
    u32 kind;
    s32 character;
    s32 with_voice, without;
  };
  const sound_case cases[] = {
      {1, 1, 910, 910},  {1, 5, 900, 901},  {2, 1, 910, 910}, {2, 0, 911, 911}, {2, 5, 892, 894},
      {3, 5, 896, 899},  {7, 5, 933, 933},  {8, 5, 900, 901}, {9, 5, 902, 903}, {11, 5, 904, 905},
      {12, 5, 906, 907}, {13, 5, 908, 909}, {0, 5, 0, 0},     {14, 5, 0, 0},
  };
  for (const sound_case& c : cases) {
    plain->character = voiced->character = c.character;
    EXPECT_EQ(rv_chess_piece_sound(c.kind, voiced), c.with_voice) << c.kind << " " << c.character;
    EXPECT_EQ(rv_chess_piece_sound(c.kind, plain), c.without) << c.kind << " " << c.character;
  }
}

TEST_F(PieceActor, PlacementMovesThePieceAndItsObjectToTheCellPlusOffset) {
  rv_chess_piece* p = actor(0, 2, 2);
  g_active_piece = p;
  p->cell_offset[0] = 0.5f;
  p->cell_offset[2] = -0.25f;
  rv_chess_put_active_piece_at_cell(5.9f, 6.2f, 1);
  EXPECT_EQ(rvc_cell(pdata.board, 2, 2)->piece, nullptr);
  EXPECT_EQ(rvc_cell(pdata.board, 5, 6)->piece, p);
  EXPECT_EQ(p->x, 5);
  EXPECT_EQ(p->y, 6);
  EXPECT_EQ(p->object->pos.x, 1.5f);
  EXPECT_EQ(p->object->pos.z, 2.75f);
  EXPECT_EQ(p->actor_data->from_x, 5);
  EXPECT_EQ(p->actor_data->from_y, 6);
  rv_chess_put_active_piece_at_cell(7.0f, 7.0f, 0);  // the object stays
  EXPECT_EQ(p->object->pos.x, 1.5f);
  rv_chess_put_active_piece_at_cell(10.0f, 7.0f, 1);  // off the board: nothing
  EXPECT_EQ(p->x, 7);

  rv_chess_snap_to_my_cell_now();
  EXPECT_EQ(p->object->pos.x, 5.0f);
  EXPECT_EQ(p->object->pos.z, 5.0f);
  rv_chess_blend_to_my_cell_pos(0.2f);  // toward (5.5, 4.75)
  EXPECT_NEAR(p->object->pos.x, 5.0f + 0.2f * 0.5f / std::sqrt(0.3125f), 1e-5f);
  p->object->pos = {5.45f, 0.0f, 4.75f};
  rv_chess_blend_to_my_cell_pos(0.2f);  // nearer than a step: nothing
  EXPECT_EQ(p->object->pos.x, 5.45f);
}

TEST_F(PieceActor, APushDrivesThePieceAwayFromItsOpponentDampedThenStopped) {
  rv_chess_piece* a = actor(0, 4, 4);
  rv_chess_piece* d = actor(1, 4, 5);
  pdata.manager.attacker = a;
  pdata.manager.defender = d;
  g_active_piece = d;
  rv_chess_force_away(0.5f, 2, 0.5f, 3);
  EXPECT_EQ(d->object->pos_vel.x, 0.0f);
  EXPECT_EQ(d->object->pos_vel.z, 0.5f);  // from the attacker toward the defender
  EXPECT_NE(d->object->motion & RVOBJ_POS_VEL, 0);
  g_active_piece = nullptr;
  d->object->motion &= u8(~RVOBJ_POS_VEL);  // kept still: the test reads the velocity
  run_frames(2);                            // the delay
  EXPECT_EQ(d->object->pos_vel.z, 0.5f);
  run_frames(3);
  EXPECT_EQ(d->object->pos_vel.z, 0.0625f);
  run_frames(1);
  EXPECT_EQ(d->object->pos_vel.z, 0.0f);
  EXPECT_EQ(find_rvproc_pid(RVC_PIECE_PID), nullptr);

  // 60 frames or more: no damping, stopped after the delay; a gone object ends the push.
  g_active_piece = d;
  rv_chess_force_away(0.5f, 0, 0.5f, 60);
  run_frames(1);
  EXPECT_EQ(d->object->pos_vel.z, 0.0f);
  rv_chess_force_away(0.5f, 5, 0.5f, 10);
  g_active_piece = nullptr;
  d->object->hdr.instance = 0;  // the object is gone
  d->object = nullptr;
  run_frames(1);
  EXPECT_EQ(find_rvproc_pid(RVC_PIECE_PID), nullptr);
}

TEST_F(PieceActor, TurningTowardACellTurnsBothPiecesAndEndsOnTheirFacings) {
  static rv_chess_piece *a, *b;
  a = actor(0, 4, 4);
  b = actor(1, 6, 4);
  const RVVECTOR facing_b = {0.0f, RV_PI, 0.0f};
  obj_set_ang(b->object, &facing_b);
  run_as(a, [] { rv_chess_rotate_towards_cell(6.0f, 4.0f, 0.1f, 1, 0.0f); });
  s32 n = 0;
  while (!body_done_ && n < 100) {
    frame();
    ++n;
  }
  ASSERT_TRUE(body_done_);
  EXPECT_GE(n, 15);  // a quarter turn by 0.1 a tick
  EXPECT_FLOAT_EQ(a->object->ang.y, RV_PI / 2.0f);
  EXPECT_FLOAT_EQ(b->object->ang.y, -RV_PI / 2.0f);
}

TEST_F(PieceActor, AMoveWithoutAScriptPutsTheModelOnItsNewCell) {
  for (rv_chess_class_definition& c : g_board_game_controller.classes)
    for (u32& e : c.event_scripts) e = 0;
  rv_chess_piece* p = actor(0, 4, 4);
  p->busy = 2;  // still acting out an earlier event
  rv_chess_event_data data = {4, 4, 4, 5};
  rv_chess_game_event(4, &p, 1, &data);
  EXPECT_EQ(p->object->pos.x, -1.0f);
  EXPECT_EQ(p->object->pos.z, 1.0f);
  g_board_game_controller.classes[0].event_scripts[5] = 40;  // a step forward has its script
  rv_chess_event_data back = {4, 5, 4, 6};
  rv_chess_game_event(4, &p, 1, &back);
  EXPECT_EQ(p->object->pos.z, 1.0f);  // the script moves it
  EXPECT_EQ(p->script_to_run, 40u);
}

// A configuration script whose piece scripts call the bound commands by number.
const char* kScripts =
    "function act\n"
    "  _rv_chess_set_cell_offset 0.5, 0.0, 0.25\n"
    "  _rv_chess_set_piece_state 5\n"
    "  _rv_chess_ani_loop_more_frames 3.0\n"
    "  _rv_chess_blend_to_normal_stance\n"
    "end\n"
    "function stance\n"
    "  _rv_chess_queue_up_piece_event 24, 2\n"
    "  _rv_chess_blend_to_normal_stance\n"
    "  _rv_chess_dont_constrain_piece\n"
    "end\n"
    "function event_data\n"
    "  _rv_chess_get_piece_event_data 1\n"
    "end\n"
    "function request\n"
    "  _rv_chess_request_piece_script_for_action 8\n"
    "end\n"
    "function snap_flag\n"
    "  _rv_chess_check_snap_into_stance\n"
    "end\n"
    "function near_edge\n"
    "  _rv_chess_active_piece_near_edge\n"
    "end\n"
    "function timer\n"
    "  _rv_chess_piece_test_and_set_timer 0, 10\n"
    "end\n"
    "function info\n"
    "  _rv_chess_get_piece_info 0\n"
    "end\n";

TEST_F(PieceActor, AnActionScriptRunsWithOneFollowUpThroughTheBoundCommands) {
  init_cmdscript_system();
  script_install();
  boardgame_cmds_install();
  cmo* script = load_text(RVC_CONFIGURATION_SLOT, kScripts, "board_game_config.rvb");
  ASSERT_NE(script, nullptr);
  g_board_game_controller.configuration_script = script;
  for (rv_chess_class_definition& c : g_board_game_controller.classes)
    for (u32& e : c.event_scripts) e = 0;
  g_board_game_controller.classes[0].event_scripts[5] = u32(fn(script, "act"));
  g_board_game_controller.classes[0].event_scripts[22] = 77;
  rv_chess_piece* p = actor(1, 4, 5);
  p->stance_script = u32(fn(script, "stance"));
  rv_chess_event_data data = {4, 5, 4, 4};
  rv_chess_piece_event(p, 4, &data);  // one step forward: action 5
  frame();
  EXPECT_EQ(p->busy, 5u);
  EXPECT_EQ(p->cell_offset[0], -0.5f);
  EXPECT_EQ(p->cell_offset[2], -0.25f);
  run_frames(4);
  EXPECT_EQ(p->process, nullptr);  // the follow-up ran once and did not settle
  EXPECT_EQ(p->busy, 0u);
  EXPECT_NE(p->flags & RVC_PIECE_EVENT_PENDING, 0);
  EXPECT_EQ(p->queued_event, 24u);
  EXPECT_EQ(p->queued_event_turn, 3u);
  EXPECT_EQ(p->flags & RVC_PIECE_NOT_HELD, 0);
  EXPECT_EQ(G_BOARD_GAME_BIGSTACK_COUNTER, 0u);

  // Queries answer in the result word, floats as their bits.
  g_active_piece = p;
  p->object->pos.x = 8.5f;
  p->flags |= RVC_PIECE_SNAP_TO_STANCE;
  ticks = 40;
  EXPECT_EQ(std::bit_cast<f32>(cmdscript_call(script, fn(script, "event_data"))), 4.0f);
  EXPECT_EQ(cmdscript_call(script, fn(script, "request")), 77u);  // request 8 off the edge: 22
  EXPECT_EQ(cmdscript_call(script, fn(script, "snap_flag")), 1u);
  EXPECT_EQ(cmdscript_call(script, fn(script, "near_edge")), 1u);
  EXPECT_EQ(cmdscript_call(script, fn(script, "timer")), 1u);
  EXPECT_EQ(p->script_timer, 50u);
  EXPECT_EQ(std::bit_cast<f32>(cmdscript_call(script, fn(script, "info"))), 8.5f);
}

// A hop's descent ends where the ground holds the piece, even above its start height (its
// landing pose grounded taller than the stance it left from), instead of keeping the piece busy
// for hundreds of ticks; on level ground it comes down to the start height. A process moves the
// object by its velocity and, on its way down, holds it on the ground each tick, standing in for
// the scene's object motion and grounding.
TEST_F(PieceActor, AHopEndsWhereTheGroundHoldsThePiece) {
  static rvobj* obj;
  static f32 ground;
  for (const f32 raised : {0.0f, 0.05f}) {
    SCOPED_TRACE(raised);
    next_object_ = 0;
    rv_chess_clear_board(rv_chess_pdata->board);
    rv_chess_piece* p = actor(1, 0, 9);
    ASSERT_NE(p, nullptr);
    obj = p->object;
    ground = obj->pos.y + raised;
    rvproc* motion = _create_rvproc_generic_nostack(
        0x7E02, 0,
        [] {
          obj->pos.y += obj->pos_vel.y;
          if (obj->pos_vel.y < 0.0f) obj->pos.y = std::max(obj->pos.y, ground);  // coming down
          return 1.0f;
        },
        0, nullptr);
    ASSERT_NE(motion, nullptr);
    run_as(p, [] { rv_chess_ani_until_reached_destination(0.0f, 9.0f, 0.0f, 6.0f, 48.0f, 1); });
    s32 n = 0;
    for (; n < 700 && !body_done_; ++n) frame();
    EXPECT_TRUE(body_done_);
    // 20 ticks up, 48 across, then the descent from about 0.56 by 0.02 a tick.
    EXPECT_LE(n, 20 + 48 + 30);
    EXPECT_GE(n, 20 + 48);
    if (raised == 0.0f) EXPECT_EQ(obj->pos.y, 0.0f);  // down to the start height
    rvhdr_destroy(&motion->hdr);
  }
}

// The sample disc's piece scripts, from its configuration's source, through the default table:
// the cells they read from the event reach the commands they feed, so each piece heads for the
// event's cell at the speed its script gives.
TEST_F(PieceActor, TheSamplesPieceScriptsHeadForTheEventsCells) {
  init_cmdscript_system();
  script_install();
  boardgame_cmds_install();
  boardgame_effects_cmds_install();
  std::ifstream in(DF_SAMPLE_SOURCE "/boardgame/board_game_config.rvs");
  ASSERT_TRUE(in) << "the sample's configuration source";
  std::stringstream text;
  text << in.rdbuf();
  cmo* script = load_text(RVC_CONFIGURATION_SLOT, text.str(), "board_game_config.rvb");
  ASSERT_NE(script, nullptr);
  g_board_game_controller.configuration_script = script;
  g_board_game_controller.stance =
      static_cast<const u32*>(get_data_table(script, RVC_TABLE_STANCE));
  for (rv_chess_class_definition& c : g_board_game_controller.classes)
    for (u32& e : c.event_scripts) e = RVC_NO_SCRIPT;

  struct motion {
    const char* what;
    u32 event;
    s32 side;
    rv_chess_event_data data;
    f32 vx, vz;  // the ground velocity of the walk, hop or leap
    bool rises;  // a hop or a leap leaves the ground
  };
  const f32 leap = rv_chess_flight_ticks(0.3f, -0.02f, 0.0f);
  const motion motions[] = {
      {"a step back", 4, 1, {4, 4, 4, 5}, 0.0f, 2.0f / 24.0f, false},
      {"a diagonal step", 4, 0, {4, 4, 5, 5}, 2.0f / 24.0f, 2.0f / 24.0f, false},
      {"a hop of two cells", 4, 0, {3, 4, 3, 6}, 0.0f, 4.0f / 32.0f, true},
      {"a hop of three cells", 4, 1, {6, 2, 3, 5}, -6.0f / 48.0f, 6.0f / 48.0f, true},
      {"a leap onto the cell before its target", 5, 0, {4, 2, 6, 2}, 2.0f / leap, 0.0f, true},
  };
  for (const motion& m : motions) {
    SCOPED_TRACE(m.what);
    next_object_ = 0;
    rv_chess_clear_board(rv_chess_pdata->board);
    rv_chess_piece* p = actor(m.side, m.data.from_x, m.data.from_y);
    ASSERT_NE(p, nullptr);
    rv_chess_piece_event(p, m.event, &m.data);
    f32 vx = 0.0f, vz = 0.0f, vy = 0.0f;
    for (s32 n = 0; n < 800 && p->process; ++n) {
      frame();
      const RVVECTOR& v = p->object->pos_vel;
      if (std::fabs(v.x) > std::fabs(vx)) vx = v.x;
      if (std::fabs(v.z) > std::fabs(vz)) vz = v.z;
      vy = std::max(vy, v.y);
    }
    EXPECT_EQ(p->process, nullptr);
    EXPECT_NEAR(vx, m.vx, 1e-4f);
    EXPECT_NEAR(vz, m.vz, 1e-4f);
    EXPECT_EQ(vy > 0.0f, m.rises);
    // It ends facing the cell it went for.
    const f32 dx = f32(m.data.to_x - m.data.from_x), dy = f32(m.data.to_y - m.data.from_y);
    EXPECT_NEAR(std::cos(p->object->ang.y - std::atan2(dx, dy)), 1.0f, 1e-3f);
  }
}

}  // namespace
