// main_loop_test.cpp -- the frame loop's steps in order over many frames at 60 and 50 Hz, the
// pause, the mode switch from each kind of process in mid-pass (the rest of the frame skipped,
// the heaps sized for the mode, the game record's keeps and clears), a switch outside a pass, and
// a top-level process that cannot be made. The program's start-up runs once on the sample disc;
// the neighbours' steps are recorded through their service entries.

#include "fight/loop/main_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/hsl/hsl.h"
#include "fight/services.h"
#include "kernel/mem/game_heaps.h"
#include "platform/dvd.h"
#include "platform/sdl/vi.h"
#include "scene/render/render.h"
#include "tests/game_started.h"

namespace {

using calls_t = std::vector<std::string>;
calls_t calls;  // the recorded steps and turns, in order
bool sound_tick_recorded = false;

// The sound tick, recorded each time it runs: it queues itself for the next one.
void record_sound_tick(void*) {
  if (!sound_tick_recorded) return;
  calls.push_back("sound tick");
  hslTickCallBack_Queue(record_sound_tick, nullptr);
}

void (*pfx_frame_begin)() = nullptr;  // the particle layer's own entry, which Render calls

// A process body that records its name (the process's pid picks it) and waits a tick.
const char* name_of(s32 pid) {
  switch (pid) {
    case 0x7001: return "A";
    case 0x7002: return "S";
    case 0x7003: return "B";
    case 0x7004: return "paused";
    case PID_TOP_LEVEL: return "mode";
  }
  return "?";
}
f32 p_record() {
  calls.push_back(name_of(aproc->pid));
  return 1.0f;
}

// A mode body: it records its turns and pushes its state, as a mode does.
f32 p_test_mode() {
  calls.push_back("mode");
  push_game_state(GAME_STATE_MENUS);
  return 1.0f;
}

// The switcher's mode and its check that the switch never comes back.
s32 switch_to = 0;
f32 p_switcher() {
  calls.push_back("S");
  gamelogic_jump(switch_to, p_test_mode);
  ADD_FAILURE() << "gamelogic_jump came back into the turn";
  return 1.0f;
}

s32 count_pid(s32 pid) {
  s32 n = 0;
  for (rvptr* node = first_rvptr(&active_proc_list); node; node = next_rvptr(node))
    n += reinterpret_cast<rvproc*>(node->target.get())->pid == pid;
  return n;
}

class MainLoop : public testing::Test {
 protected:
  static void SetUpTestSuite() { started_ = start_game_on_sample_disc(); }

  void SetUp() override {
    ASSERT_TRUE(started_);
    ASSERT_EQ(game_exit_status(), -1);
    // The frame's steps and the mode switch's controller steps, recorded.
    main_loop_services.scan_switches = [] { calls.push_back("scan"); };
    main_loop_services.service_game_timers = [] { calls.push_back("timers"); };
    main_loop_services.is_controller_removed = [] {
      calls.push_back("removed?");
      return s32(exec_tick_ctr % 2 == 0);
    };
    main_loop_services.ck_mcard_msg = [] {
      calls.push_back("card message?");
      return s32(exec_tick_ctr % 3 == 0);
    };
    main_loop_services.mcard_msg_handler = [] { calls.push_back("card message"); };
    main_loop_services.unstack_switches = [] { calls.push_back("unstack"); };
    main_loop_services.turn_controllers_off = [] { calls.push_back("controllers off"); };
    main_loop_services.turn_controllers_on = [] { calls.push_back("controllers on"); };
    main_loop_services.cleanup_fight = [] { calls.push_back("clean"); };
    if (!pfx_frame_begin) pfx_frame_begin = render_services.pfxsystem_frame_begin;
    render_services.pfxsystem_frame_begin = [] {
      calls.push_back("render");
      pfx_frame_begin();
    };
    sound_tick_recorded = true;
    ASSERT_TRUE(hslTickCallBack_Queue(record_sound_tick, nullptr));
    gamelogic_jump(JUMP_MENUS, p_test_mode);  // outside a pass: at once
    calls.clear();
  }

  void TearDown() override {
    sound_tick_recorded = false;
    hslTick();  // the queued recorder runs and goes
    g_game_info.flags[1] = 0;
  }

  static inline bool started_ = false;
  service_guard services_;
};

// One frame's steps when nothing is paused and no process runs but the mode's.
calls_t frame_steps(s32 frame) {
  calls_t steps = {"scan", "timers", "removed?"};
  if (frame % 2 != 0) {
    steps.push_back("card message?");
    if (frame % 3 == 0) steps.push_back("card message");
  }
  steps.insert(steps.end(), {"unstack", "mode", "sound tick", "render"});
  return steps;
}

// A process that sleeps on game time: it counts the fight ticks that pass.
s32 game_time_turns = 0;
f32 p_game_time() {
  ++game_time_turns;
  return 60.0f;
}

TEST_F(MainLoop, SixHundredFramesRunTheStepsInOrderAndGameTimeFollowsTheRefreshRate) {
  static s32 rate;
  rv_services.refresh_rate = [] { return rate; };
  const struct {
    s32 rate;
    f32 speed;
    s32 turns;  // of a process sleeping 60 ticks of game time, over 600 frames
  } cases[] = {{60, 1.0f, 10}, {50, 1.2f, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    rate = c.rate;
    gamelogic_jump(JUMP_MENUS, p_test_mode);  // the mode switch takes the television's speed
    EXPECT_EQ(game_speed, c.speed);
    const u32 flags = RVPROC_GAME_SPEED;
    ASSERT_NE(create_rvproc(40, get_rvproc_nostack(&flags), 0x7005, p_game_time, nullptr), nullptr);
    game_time_turns = 0;
    calls.clear();
    const s32 exec0 = exec_tick_ctr, game0 = game_tick_ctr;
    calls_t expected;
    for (s32 i = 0; i < 600; ++i) {
      const calls_t steps = frame_steps(exec_tick_ctr + 1);
      expected.insert(expected.end(), steps.begin(), steps.end());
      ASSERT_TRUE(game_frame());
    }
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(exec_tick_ctr - exec0, 600);
    EXPECT_EQ(game_tick_ctr - game0, 600);
    EXPECT_EQ(game_time_turns, c.turns);
  }
}

TEST_F(MainLoop, WhilePausedPadsAreScannedAndOnlyProcessesThatRunPausedRun) {
  ASSERT_NE(create_rvproc(1, get_rvproc_nostack(nullptr), 0x7001, p_record, nullptr), nullptr);
  const u32 flags = RVPROC_RUN_PAUSED;
  ASSERT_NE(create_rvproc(2, get_rvproc_nostack(&flags), 0x7004, p_record, nullptr), nullptr);
  g_game_info.flags[1] |= GI1_PAUSED;
  const s32 exec0 = exec_tick_ctr, game0 = game_tick_ctr;
  for (s32 i = 0; i < 3; ++i) {
    calls.clear();
    ASSERT_TRUE(game_frame());
    EXPECT_EQ(calls.front(), "scan");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "unstack"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "paused"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "A"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "mode"), 0);
  }
  EXPECT_EQ(exec_tick_ctr - exec0, 3);
  EXPECT_EQ(game_tick_ctr, game0);
  g_game_info.flags[1] &= ~GI1_PAUSED;
  calls.clear();
  ASSERT_TRUE(game_frame());
  EXPECT_EQ(game_tick_ctr, game0 + 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "unstack"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "A"), 1);
}

enum Kind { OWN_STACK, TINY_STACK, NO_STACK };

rvproc* make(Kind kind) {
  switch (kind) {
    case OWN_STACK: return get_rvproc_bigstack(nullptr);
    case TINY_STACK: return get_rvproc_tinystack(nullptr);
    case NO_STACK: return get_rvproc_nostack(nullptr);
  }
  return nullptr;
}

// The fixed-block counts a mode's heaps get: objects, sub-objects, list nodes and the six general
// block heaps (64 to 4,096 bytes).
struct block_counts {
  u32 objects, subobjects, list_nodes, w16, w32, w64, w128, w512, w1024;
};
constexpr block_counts kDefaults = {100, 600, 3072, 256, 256, 256, 128, 128, 24};

TEST_F(MainLoop, AModeSwitchInMidPassSkipsTheRestOfTheFrameAndStartsTheModeNext) {
  const struct {
    Kind kind;
    s32 mode;
    block_counts counts;
  } cases[] = {
      {OWN_STACK, 0, kDefaults},
      {TINY_STACK, 1, {16, 16, 3072, 600, 800, 500, 128, 128, 32}},
      {NO_STACK, 2, {100, 600, 3072, 256, 256, 276, 128, 175, 24}},
      {OWN_STACK, 3, {100, 600, 3072, 200, 100, 150, 128, 220, 1}},
      {TINY_STACK, 4, {350, 720, 6000, 512, 490, 1150, 200, 210, 5}},
      {NO_STACK, 5, kDefaults},
      {OWN_STACK, 7, kDefaults},
      {TINY_STACK, 8, {16, 16, 3072, 200, 400, 500, 128, 128, 32}},
      {NO_STACK, 9, kDefaults},
      {OWN_STACK, 10, kDefaults},
      {TINY_STACK, 12, kDefaults},
      {NO_STACK, 40, kDefaults},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", mode " << c.mode);
    ASSERT_NE(create_rvproc(1, get_rvproc_nostack(nullptr), 0x7001, p_record, nullptr), nullptr);
    ASSERT_NE(create_rvproc(2, make(c.kind), 0x7002, p_switcher, nullptr), nullptr);
    ASSERT_NE(create_rvproc(3, get_rvproc_nostack(nullptr), 0x7003, p_record, nullptr), nullptr);
    switch_to = c.mode;
    calls.clear();
    const s32 exec0 = exec_tick_ctr;
    ASSERT_TRUE(game_frame());
    // The turns before the switcher's run, none after it, and neither the sound tick nor the
    // render: the kernel's reset, whose game globals turn the controllers on, then the switch's.
    const s32 frame = exec0 + 1;
    calls_t expected = {"scan", "timers", "removed?"};
    if (frame % 2 != 0) expected.push_back("card message?");
    if (frame % 2 != 0 && frame % 3 == 0) expected.push_back("card message");
    expected.insert(expected.end(), {"unstack", "A", "S", "controllers off", "clean",
                                     "controllers on", "controllers on"});
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(aproc, nullptr);
    EXPECT_EQ(game_state_depth, 0);
    EXPECT_EQ(game_state_stack[0], GAME_STATE_MODE);
    EXPECT_EQ(count_pid(PID_TOP_LEVEL), 1);
    EXPECT_EQ(count_pid(0x7001) + count_pid(0x7002) + count_pid(0x7003), 0);
    EXPECT_EQ(jump_target_mode, c.mode);
    const heap_block_counts& h = current_heap_block_counts;
    const block_counts got = {h.objects, h.subobjects, h.list_nodes, h.words16,  h.words32,
                              h.words64, h.words128,   h.words512,   h.words1024};
    EXPECT_EQ(std::memcmp(&got, &c.counts, sizeof got), 0);
    EXPECT_EQ(h.processes, 160u);
    EXPECT_EQ(h.bigstacks, 25u);
    EXPECT_EQ(h.tinystacks, 135u);

    // The next pass counts a new frame and runs the new mode, which pushes its state.
    calls.clear();
    ASSERT_TRUE(game_frame());
    EXPECT_EQ(exec_tick_ctr, exec0 + 2);
    EXPECT_EQ(calls, frame_steps(exec0 + 2));
    EXPECT_EQ(std::vector<s32>(game_state_stack, game_state_stack + game_state_depth + 1),
              (std::vector<s32>{GAME_STATE_MODE, GAME_STATE_MENUS}));
  }
}

TEST_F(MainLoop, AModeSwitchKeepsThePlayersPortsAndWagerAndClearsTheFirstThreeFlagBytes) {
  std::memset(g_game_info.flags, 0xFF, sizeof g_game_info.flags);
  g_game_info.flags[1] = u8(~(GI1_PAUSED | GI1_CONTROLLERS_OFF));
  g_game_info.players[0].character = 5;
  g_game_info.players[0].control_state = PLYR_CONTROL_HUMAN;
  g_game_info.players[0].port = 1;
  g_game_info.players[1].rounds_won = 2;
  g_game_info.ports[1].flags = PORT_CONNECTED;
  g_game_info.bet_amount = 77;
  g_game_info.bgnd.bgnd_row = 4;
  g_game_info.bgnd.bgnd_loaded = 1;
  switch_to = JUMP_FIGHT;
  ASSERT_NE(create_rvproc(2, get_rvproc_bigstack(nullptr), 0x7002, p_switcher, nullptr), nullptr);
  ASSERT_TRUE(game_frame());
  EXPECT_EQ(g_game_info.flags[0] | g_game_info.flags[1] | g_game_info.flags[2], 0);
  for (s32 i = 3; i < 8; ++i) EXPECT_EQ(g_game_info.flags[i], 0xFF) << i;
  EXPECT_EQ(g_game_info.players[0].character, 5);
  EXPECT_EQ(g_game_info.players[0].control_state, PLYR_CONTROL_HUMAN);
  EXPECT_EQ(g_game_info.players[0].port, 1);
  EXPECT_EQ(g_game_info.players[1].rounds_won, 2);
  EXPECT_EQ(g_game_info.ports[1].flags, PORT_CONNECTED);
  EXPECT_EQ(g_game_info.bet_amount, 77);
  EXPECT_EQ(g_game_info.bgnd.bgnd_row, 4);      // the arena's index stays
  EXPECT_EQ(g_game_info.bgnd.bgnd_loaded, 0u);  // its per-mode words go
  std::memset(static_cast<void*>(&g_game_info), 0, sizeof g_game_info);
}

TEST_F(MainLoop, OutsideAPassTheSwitchIsMadeAtOnce) {
  push_game_state(GAME_STATE_FIGHT);
  ASSERT_NE(create_rvproc(1, get_rvproc_nostack(nullptr), 0x7001, p_record, nullptr), nullptr);
  gamelogic_jump(JUMP_CREDITS, p_test_mode);
  EXPECT_EQ(calls, (calls_t{"controllers off", "clean", "controllers on", "controllers on"}));
  EXPECT_EQ(jump_target_mode, JUMP_CREDITS);
  EXPECT_EQ(game_state_depth, 0);
  EXPECT_EQ(count_pid(PID_TOP_LEVEL), 1);
  EXPECT_EQ(count_pid(0x7001), 0);
  EXPECT_NE(World, nullptr);
}

// The new mode's process cannot be made while something holds every own stack: the switch holds
// them all right after the kernel's reset, through the screen engine's start-up step.
constexpr s32 PID_HOG = 0x7006;
void hold_every_own_stack() {
  while (create_rvproc(50, get_rvproc_bigstack(nullptr), PID_HOG, p_record, nullptr)) {
  }
}

TEST_F(MainLoop, ATopLevelProcessThatCannotBeMadeIsTriedAgainAtTheNextFrame) {
  main_loop_services.init_screen_engine = hold_every_own_stack;
  gamelogic_jump(JUMP_MENUS, p_test_mode);
  main_loop_services.init_screen_engine = nullptr;
  EXPECT_EQ(count_pid(PID_TOP_LEVEL), 0);
  destroy_rvprocs_pid(PID_HOG);
  calls.clear();
  ASSERT_TRUE(game_frame());
  EXPECT_EQ(count_pid(PID_TOP_LEVEL), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "mode"), 1);
  EXPECT_EQ(game_exit_status(), -1);
}

// Last, as it ends the game loop for good.
TEST_F(MainLoop, ATopLevelProcessThatCannotBeMadeTwiceEndsTheProgram) {
  main_loop_services.init_screen_engine = hold_every_own_stack;
  gamelogic_jump(JUMP_ADVENTURE, p_test_mode);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(game_frame());
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(game_exit_status(), 1);
  EXPECT_NE(said.find("adventure"), std::string::npos) << said;
  EXPECT_EQ(count_pid(PID_TOP_LEVEL), 0);
}

}  // namespace
