// script_process_test.cpp -- scripts inside processes: sleeps in game-speed units, one-shot
// scripts, move scripts ending into their continuations, transfers, and a script that runs for
// many frames beside other processes.

#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "tests/kernel/script/rv_cmdscript_fixture.h"
#include "tests/kernel/proc/rv_proc_fixture.h"

#include <vector>

namespace {

std::vector<u32> trace;  // what the probe command saw: frame * 100 + its argument
// Set to 0 in SetUp and raised by step() before each frame runs, so the first frame of a test is
// 1.
u32 current_frame;

// A command bound for the tests: records the frame and its argument.
constexpr u32 PROBE = 1501;
// Word 0 of the instruction is the command itself, so its first argument is word 1. An argument of
// 2 seen in frame 7 is recorded as 702; arguments must stay below 100 for the two parts to be told
// apart.
void probe() { trace.push_back(current_frame * 100 + current_args[1]); }

class ScriptProc : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    script_install();
    game_heaps_init();  // the C-table registry lives in the swappable heap
    init_cmdscript_system();
    // Command numbers start at 1 and the name table at 0, so number 1501 goes with name 1500.
    // probe_name() uses the same index, which keeps the script texts and this binding in step.
    script_command_bind(PROBE, script_command_names[PROBE - 1], probe);
    trace.clear();
    current_frame = 0;
  }
  void TearDown() override {
    KernelTest::TearDown();
    for (int i = 0; i < SCRIPT_SLOT_COUNT; ++i) unload_script(i);
  }
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) {
      ++current_frame;
      frame();
    }
  }
  // Slot 8 is fixed because the process functions below take no arguments and find the script with
  // cmdscript_of_slot(8).
  cmo* load(const std::string& text) {
    cmo* s = load_text(8, text, "proc.rvb");
    EXPECT_NE(s, nullptr);
    return s;
  }
  static std::string probe_name() { return script_command_names[PROBE - 1]; }
};

TEST_F(ScriptProc, SleepCountsSixtyHertzTicksAtEitherRate) {
  cmo* s =
      load("function f\n " + probe_name() + " 1\n _script_sleep 6\n " + probe_name() + " 2\nend\n");
  for (f32 game_speed : {1.0f, 1.2f}) {
    speed = game_speed;
    trace.clear();
    current_frame = 0;
    ASSERT_NE(one_shot_script_func(s, 1, 0), nullptr);
    // Ten frames outlast the sleep at both speeds, so the first process is gone before the next
    // round starts one.
    step(10);
    // At 50 Hz six ticks of script time are five frames.
    u32 resumed = game_speed == 1.0f ? 7 : 6;
    EXPECT_EQ(trace, (std::vector<u32>{101, resumed * 100 + 2})) << "game speed " << game_speed;
    EXPECT_EQ(find_rvproc_pid(ONE_SHOT_SCRIPT_PID), nullptr);  // it died at the end
  }
}

f32 no_stack_script() {
  // A sleep in a process without a stack returns at once.
  cmdscript_setup_execution(cmdscript_of_slot(8), 1);
  cmdscript_execute(cmdscript_of_slot(8));
  return -1.0f;
}

TEST_F(ScriptProc, SleepInANoStackProcessReturnsAtOnce) {
  load("function f\n " + probe_name() + " 1\n _script_sleep 6\n " + probe_name() + " 2\nend\n");
  u32 flags = 0;
  rvproc* p = create_rvproc(10, get_rvproc_nostack(&flags), 77, no_stack_script, nullptr);
  ASSERT_NE(p, nullptr);
  // Gives the process the interpreter state that cmdscript_execute works on during its turn; with
  // no active state the script would not run at all.
  set_process_as_scriptable(p);
  step();
  EXPECT_EQ(trace, (std::vector<u32>{101, 102}));
}

rvproc* waited;
f32 waiting_caller() {
  waited = one_shot_script_func(cmdscript_of_slot(8), 1, 1);
  trace.push_back(current_frame * 100 + 99);
  return -1.0f;
}

// The caller at priority 10 has its turn before the script at 31. The script records 1 in frame 1,
// sleeps two ticks and ends in frame 3, after the caller's turn has passed, so the caller goes on
// in frame 4.
TEST_F(ScriptProc, OneShotScriptsAndWaitingForThem) {
  load("function f\n " + probe_name() + " 1\n _script_sleep 2\n " + probe_name() + " 2\nend\n");
  ASSERT_NE(_create_rvproc_generic_tinystack(0x50, 10, waiting_caller, 0, nullptr), nullptr);
  step(6);
  // The caller goes on only once the one-shot process has ended.
  EXPECT_EQ(trace, (std::vector<u32>{101, 302, 499}));
  // Only the pointer's value is checked: the process it named has ended by now and must not be
  // read through it.
  EXPECT_NE(waited, nullptr);
}

f32 waiting_without_stack() {
  waited = one_shot_script_func(cmdscript_of_slot(8), 1, 1);  // cannot wait: returns at once
  trace.push_back(current_frame * 100 + 98);
  return -1.0f;
}

TEST_F(ScriptProc, ACallerWithoutAStackDoesNotWaitForAOneShotScript) {
  load("function f\n " + probe_name() + " 1\nend\n");
  ASSERT_NE(_create_rvproc_generic_nostack(0x51, 10, waiting_without_stack, 0, nullptr), nullptr);
  step(2);
  // The caller's mark comes first, because it finishes its turn before the script gets its first
  // one in the same frame.
  EXPECT_EQ(trace, (std::vector<u32>{198, 101}));
}

TEST_F(ScriptProc, ScriptableProcessesHaveOneStateActiveForTheirTurns) {
  u32 flags = 0;
  rvproc* p = create_rvproc(10, get_rvproc_tinystack(&flags), 5, p_idle, nullptr);
  ASSERT_NE(p, nullptr);
  set_process_as_scriptable(p);
  cmdscript* state = get_cmdscript_for_proc(p);
  ASSERT_NE(state, nullptr);
  // Marking a process twice must keep its state, or a script under way would lose its registers
  // and frames.
  set_process_as_scriptable(p);
  EXPECT_EQ(get_cmdscript_for_proc(p), state);
  EXPECT_TRUE(p->flags & RVPROC_SCRIPTABLE);
  EXPECT_EQ(state->frame.get(), &state->frames[0]);
  EXPECT_EQ(get_cmdscript_for_proc(nullptr), nullptr);
}

// ---- Move scripts and their continuations
// ---------------------------------------------------------

std::vector<u32> exits;
f32 test_j_exit() {
  exits.push_back(current_frame);
  return -1.0f;
}

// Process entries take no arguments, so the script and function number reach p_move through these
// two globals, read when the process first runs.
cmo* g_move_script;
s32 g_move_function;
// No value is returned here: control leaves through call_player_script_function, which carries the
// process on into its continuation.
f32 p_move() {
  cmdscript_reset_stack();
  cmdscript_setup_execution(g_move_script, g_move_function);
  call_player_script_function(g_move_script);
}

class MoveScript : public ScriptProc {
 protected:
  void SetUp() override {
    ScriptProc::SetUp();
    exits.clear();
    // Moves that end without a continuation of their own land in test_j_exit, which notes the
    // frame in exits.
    script_exit_bind("j_exit", test_j_exit);
    // The order of these functions matters, since _branch_next_style names them by number: 4 is
    // in_new_style, and 9 is past the last of the five.
    g_move_script = load(R"(
function plain
  _script_sleep 1
  )" + probe_name() + R"( 1
end
function forever
  _script_exit 17
  )" + probe_name() + R"( 9
end
function next_style
  _branch_next_style 4
end
function in_new_style
  )" + probe_name() + R"( 4
end
function next_style_missing
  _branch_next_style 9
  )" + probe_name() + R"( 5
end
)");
  }
  rvproc* start(const char* function) {
    g_move_function = fn(g_move_script, function);
    u32 flags = 0;
    rvproc* p = create_rvproc(10, get_rvproc_tinystack(&flags), 0x1001, p_move, nullptr);
    set_process_as_scriptable(p);
    return p;
  }
};

TEST_F(MoveScript, AMoveWithoutAContinuationEndsInJExit) {
  ASSERT_NE(start("plain"), nullptr);
  step(3);
  // The sleep of one tick puts the probe in frame 2.
  EXPECT_EQ(trace, (std::vector<u32>{201}));
  EXPECT_EQ(exits, (std::vector<u32>{2}));  // at once, in the same turn
}

TEST_F(MoveScript, ExitSeventeenSleepsForever) {
  rvproc* p = start("forever");
  step(130);
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(p->entry.get(), j_sleep_forever);
  EXPECT_TRUE(rvproc_lives(p));
  EXPECT_GT(p->sleep, 0.0f);
}

TEST_F(MoveScript, NextStyleContinuesInTheNewStylesScript) {
  // Static so that the lambda can count without a capture; it is set to 0 by hand because it
  // outlives the test.
  static int advanced;
  advanced = 0;
  script_services.advance_my_moveset = [] { ++advanced; };
  script_services.pw_plyr = [] {};
  // The new style uses the same script here, so function 4 is looked up in the text loaded by
  // SetUp.
  script_services.active_moveset_script = [] { return g_move_script; };
  start("next_style");
  step();
  EXPECT_EQ(advanced, 1);
  // The branch, the new style's function and the final exit all happen in frame 1.
  EXPECT_EQ(trace, (std::vector<u32>{104}));
  EXPECT_EQ(exits, (std::vector<u32>{1}));
}

TEST_F(MoveScript, ANextStyleFunctionTheScriptLacksEndsTheMove) {
  script_services.advance_my_moveset = [] {};
  script_services.pw_plyr = [] {};
  script_services.active_moveset_script = [] { return g_move_script; };
  start("next_style_missing");
  step();
  EXPECT_TRUE(trace.empty());  // the instruction after the branch never runs
  EXPECT_EQ(exits, (std::vector<u32>{1}));
}

TEST_F(ScriptProc, XferProcRestartsAProcessInAnEntryNamedByNumber) {
  u32 flags = 0;
  rvproc* other = create_rvproc(20, get_rvproc_nostack(&flags), 9, test_j_exit, nullptr);
  ASSERT_NE(other, nullptr);
  // A sleep other than 0, so that the check below shows the transfer cleared it.
  other->sleep = 100;
  cmo* s = load("function f\n _xfer_proc " + std::to_string(addr_to_word(other)) + ", 124\nend\n");
  // No frame is stepped, so the new entry and sleep are the command's own work and test_j_exit
  // never runs.
  cmdscript_call(s, 1);
  EXPECT_EQ(other->entry.get(), p_idle);
  EXPECT_EQ(other->sleep, 0.0f);
}

// ---- A script over many frames beside other processes -------------------------------------------

f32 counter() {
  trace.push_back(current_frame * 100 + 50);
  return 1.0f;
}

// The comparison overwrites r0 with 0 or 1, so the count is kept in r1 and copied each pass. Four
// passes record in frames 1 to 4; the last sleep ends in frame 5, where the script finishes
// without a record and only the counter goes on.
TEST_F(ScriptProc, ALongScriptSharesFramesWithOtherProcesses) {
  cmo* s = load("function f\n ld r1, 0\n ld r2, 1\n ld r3, 4\nloop:\n " + probe_name() +
                " 1\n _script_sleep 1\n add r1, r2\n mov r0, r1\n ge r0, r3\n bz loop\nend\n");
  ASSERT_NE(_create_rvproc_generic_nostack(0x40, 40, counter, 0, nullptr), nullptr);  // after
  ASSERT_NE(one_shot_script_func(s, 1, 0), nullptr);                                  // prio 31
  step(6);
  EXPECT_EQ(trace, (std::vector<u32>{101, 150, 201, 250, 301, 350, 401, 450, 550, 650}));
}

using MoveScriptDeathTest = ScriptProc;

TEST_F(MoveScriptDeathTest, AnUnbuiltContinuationStopsWithItsName) {
  g_move_script = load("function f\n _script_exit 0\nend\n");
  g_move_function = 1;
  u32 flags = 0;
  rvproc* p = create_rvproc(10, get_rvproc_tinystack(&flags), 0x1001, p_move, nullptr);
  set_process_as_scriptable(p);
  // The step runs in a child process, so the stop does not end the test program itself.
  EXPECT_DEATH(step(), "p_blend_to_stance_in_10 is not built yet");
}

}  // namespace
