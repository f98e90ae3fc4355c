// script_interp_test.cpp -- the interpreter: every built-in operation with its edge cases, call
// frames, parameters and synchronous calls, argument parsing, and the control commands.

#include "kernel/mem/game_heaps.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "tests/kernel/script/rv_cmdscript_fixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace {

class Interp : public ::testing::Test {
 protected:
  void SetUp() override {
    game_heaps_init();  // the C-table registry lives in the swappable heap
    init_cmdscript_system();
    active_cmdscript = nullptr;
  }
  void TearDown() override {
    for (int i = 0; i < SCRIPT_SLOT_COUNT; ++i) unload_script(i);
  }
  service_guard services_;  // the entries the tests replace go back after each test
  // Runs function "f" of the text synchronously; returns reg[0].
  u32 run(const std::string& body, int slot = 5) {
    cmo* s = load_text(slot, "function f\n" + body + "\nend\n");
    EXPECT_NE(s, nullptr);
    if (!s) return 0xDEADDEAD;
    return cmdscript_call(s, 1);
  }
  // The same, run in place and through the operations' functions, which must agree.
  u32 run_both_ways(const std::string& body) {
    cmo* s = load_text(5, "function f\n" + body + "\nend\n");
    EXPECT_NE(s, nullptr);
    return s ? call_both_ways(s, 1) : 0xDEADDEAD;
  }
  cmdscript& g = global_script_interpreter;
};

struct op_case {
  const char* body;
  u32 r0;
};

TEST_F(Interp, IntegerAndUnsignedArithmetic) {
  const op_case cases[] = {
      {"ld r0, 7\n ld r1, 5\n add r0, r1", 12},
      {"ld r0, 7\n ld r1, 5\n sub r0, r1", 2},
      {"ld r0, -7\n ld r1, 5\n mul r0, r1", u32(-35)},
      {"ld r0, 7\n ld r1, -2\n div r0, r1", u32(-3)},  // towards zero
      {"ld r0, 7\n ld r1, -2\n rem r0, r1", 1},        // a - (a / b) * b
      {"ld r0, -7\n ld r1, 2\n rem r0, r1", u32(-1)},
      {"ld r0, 7\n ld r1, 0\n div r0, r1", 0},  // division by zero gives 0
      {"ld r0, 7\n ld r1, 0\n rem r0, r1", 0},
      {"ld r0, 0x80000000\n ld r1, -1\n div r0, r1", 0x80000000u},  // wraps, no trap
      {"ld r0, 0x80000000\n ld r1, -1\n rem r0, r1", 0},
      {"ld r0, 0xF0\n ld r1, 0x3C\n and r0, r1", 0x30},
      {"ld r0, 0xF0\n ld r1, 0x0F\n or r0, r1", 0xFF},
      {"ld r0, 1\n ld r1, 4\n shl r0, r1", 16},
      {"ld r0, 1\n ld r1, 32\n shl r0, r1", 0},  // 32 to 63 shift everything out
      {"ld r0, 1\n ld r1, 65\n shl r0, r1", 2},  // low 6 bits of the amount
      {"ld r0, -8\n ld r1, 1\n sar r0, r1", u32(-4)},
      {"ld r0, -8\n ld r1, 40\n sar r0, r1", 0xFFFFFFFFu},  // the sign fills
      {"ld r0, -8\n ld r1, 1\n shr r0, r1", 0x7FFFFFFCu},
      {"ld r0, 9\n ld r1, 0\n divu r0, r1", 0},
      {"ld r0, 0xFFFFFFFF\n ld r1, 2\n divu r0, r1", 0x7FFFFFFFu},
      {"ld r0, 0xFFFFFFFF\n ld r1, 10\n remu r0, r1", 5},
      {"ld r0, 3\n ld r1, 4\n _combine_int_int 0, 1, 9", 0},  // unknown operation
      {"ld r0, 3\n ld r1, 4\n _combine_uint_uint 0, 1, 99", 0},
  };
  for (const op_case& c : cases) EXPECT_EQ(run_both_ways(c.body), c.r0) << c.body;
}

TEST_F(Interp, FloatArithmeticAndComparisons) {
  EXPECT_EQ(w2f(run("ld r0, 1.5\n ld r1, 2.25\n fadd r0, r1")), 3.75f);
  EXPECT_EQ(w2f(run("ld r0, 1.5\n ld r1, 2.25\n fsub r0, r1")), -0.75f);
  EXPECT_EQ(w2f(run("ld r0, 1.5\n ld r1, -2.0\n fmul r0, r1")), -3.0f);
  EXPECT_TRUE(std::isinf(w2f(run("ld r0, 1.0\n ld r1, 0.0\n fdiv r0, r1"))));
  EXPECT_EQ(run("ld r0, 1.5\n ld r1, 2.25\n _combine_float_float 0, 1, 4"), f2w(0.0f));
  const op_case cases[] = {
      {"ld r0, 1.0\n ld r1, 2.0\n flt r0, r1", 1},
      {"ld r0, 1.0\n ld r1, 2.0\n fge r0, r1", 0},
      {"ld r0, -0.0\n ld r1, 0.0\n feq r0, r1", 1},
      {"ld r0, 0x7FC00000\n ld r1, 0x7FC00000\n fne r0, r1", 1},  // NaN: only "not equal" holds
      {"ld r0, 0x7FC00000\n ld r1, 0x7FC00000\n feq r0, r1", 0},
      {"ld r0, 0x7FC00000\n ld r1, 1.0\n fle r0, r1", 0},
      {"ld r0, 1.0\n ld r1, 1.0\n _compare_float_float 0, 1, 12", 0},  // no logical ops on floats
      {"ld r0, 1.0\n ld r1, 1.0\n _compare_float_float 0, 1, 13", 0},
  };
  for (const op_case& c : cases) EXPECT_EQ(run_both_ways(c.body), c.r0) << c.body;
}

TEST_F(Interp, IntegerComparisonsSignedAndUnsigned) {
  const op_case cases[] = {
      {"ld r0, -1\n ld r1, 1\n lt r0, r1", 1},
      {"ld r0, -1\n ld r1, 1\n ltu r0, r1", 0},
      {"ld r0, -1\n ld r1, 1\n gtu r0, r1", 1},
      {"ld r0, 2\n ld r1, 2\n le r0, r1", 1},
      {"ld r0, 2\n ld r1, 2\n ge r0, r1", 1},
      {"ld r0, 2\n ld r1, 3\n gt r0, r1", 0},
      {"ld r0, 2\n ld r1, 3\n ne r0, r1", 1},
      {"ld r0, 3\n ld r1, 3\n eq r0, r1", 1},
      {"ld r0, 3\n ld r1, 0\n land r0, r1", 0},
      {"ld r0, 3\n ld r1, 5\n land r0, r1", 1},
      {"ld r0, 0\n ld r1, 5\n lor r0, r1", 1},
      {"ld r0, 0\n ld r1, 0\n loru r0, r1", 0},
      {"ld r0, 1\n ld r1, 1\n _compare_int_int 0, 1, 11", 0},  // unknown operation
      {"ld r0, 1\n ld r1, 1\n _compare_uint_uint 0, 1, 20", 0},
  };
  for (const op_case& c : cases) EXPECT_EQ(run_both_ways(c.body), c.r0) << c.body;
}

u8 g_bytes[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0, 0, 0};
u16 g_halves[2] = {0xBEEF, 0x1234};
u32 g_words[6] = {0x11223344, 0xCAFEF00D, 0, 0, 0, 0};

class InterpMemory : public Interp {
 protected:
  void SetUp() override {
    Interp::SetUp();
    register_c_table("g_bytes", g_bytes);
    register_c_table("g_halves", g_halves);
    register_c_table("g_words", g_words);
  }
  u32 run_mem(const std::string& body) {
    return run("ldtab r1, 1\n ldtab r2, 2\n ldtab r3, 3\n ld r4, 0\n ld r5, 1\n" + body);
  }
  std::string imports() const { return "import g_bytes\nimport g_halves\nimport g_words\n"; }
  u32 run(const std::string& body) {
    cmo* s = load_text(5, imports() + "function f\n" + body + "\nend\n");
    EXPECT_NE(s, nullptr);
    return s ? call_both_ways(s, 1) : 0xDEADDEAD;
  }
};

TEST_F(InterpMemory, ColumnCopiesPlaceBytesMostSignificantFirst) {
  EXPECT_EQ(run_mem("ldcol r0, r1, r4, 0, 1, 1"), 0x12000000u);  // a 1-byte copy of 0x12
  EXPECT_EQ(run_mem("ldcol r0, r1, r5, 0, 1, 1"), 0x34000000u);  // row 1 of a 1-byte row
  EXPECT_EQ(run_mem("ldcol r0, r2, r5, 0, 2, 2"), 0x12340000u);
  EXPECT_EQ(run_mem("ldcol r0, r3, r5, 0, 4, 4"), 0xCAFEF00Du);
  EXPECT_EQ(run_mem("ldcol r0, r1, r4, 2, 0, 0"), 0u);
  // A null table leaves the register as it was.
  EXPECT_EQ(run_mem("ld r6, 0\n ld r0, 99\n ldcol r0, r6, r4, 0, 1, 1"), 99u);
  EXPECT_EQ(run_mem("ld r6, 0\n ld r0, 98\n lea r0, r6, r5, 0, 1"), 98u);
  EXPECT_EQ(run_mem("lea r0, r3, r5, 4, 8"), addr_to_word(g_words) + 12);
  EXPECT_EQ(run_mem("ldtab r0, 4"), 0u);  // past the table count
  EXPECT_EQ(run_mem("ldtab r0, 0"), 0u);
}

TEST_F(InterpMemory, WritesToMemory) {
  run_mem("ld r6, 0xAB000000\n stm r1, r6, 1");
  EXPECT_EQ(g_bytes[0], 0xAB);
  EXPECT_EQ(g_bytes[1], 0x34);
  run_mem("ld r6, 0x5678FFFF\n stm r2, r6, 2");
  EXPECT_EQ(g_halves[0], 0x5678);
  run_mem("ld r6, 0x01020304\n stm r3, r6, 4");
  EXPECT_EQ(g_words[0], 0x01020304u);
  run_mem("stream r3, 7, -1, 2.5");
  EXPECT_EQ(g_words[0], 7u);
  EXPECT_EQ(g_words[1], 0xFFFFFFFFu);
  EXPECT_EQ(g_words[2], f2w(2.5f));
  EXPECT_EQ(g_words[3], 0u);
  // The words copied are the instruction's own from a3 on, whatever their values.
  run_mem("_copy_stream_to_address 3, 2, 0x12345678, 0x9ABCDEF0");
  EXPECT_EQ(g_words[0], 0x12345678u);
  EXPECT_EQ(g_words[1], 0x9ABCDEF0u);
  EXPECT_EQ(g_words[2], f2w(2.5f));
  // A word count fed in that reaches past the instruction is refused and stops the run.
  EXPECT_EQ(run_mem("ld r6, 1000\n ld r0, 5\n feed r6, 2\n stream r3, 8\n ld r0, 6"), 5u);
  EXPECT_EQ(g_words[0], 0x12345678u);
  // Bit fields: the shift lives in the top half of the third operand.
  EXPECT_EQ(run_mem("ld r6, 0xF0F0\n getbits r0, r6, 4, 0xF0"), 0xFu);
  EXPECT_EQ(run_mem("ld r6, 0xF0F0\n getbits r0, r6, 40, 0xF0"), 0u);
  g_words[4] = 0xFFFF00FF;
  run_mem("lea r7, r3, r5, 12, 4\n ld r6, 0xA\n setbits r7, r6, 8, 0xFF00");
  EXPECT_EQ(g_words[4], 0xFFFF0AFFu);
  // Writing to address 0 is refused and stops the run.
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_mem("ld r6, 0\n ld r0, 5\n stm r6, r6, 4\n ld r0, 6"), 5u);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("address 0"), std::string::npos);
}

TEST_F(Interp, RegistersVariablesAndPatching) {
  EXPECT_EQ(run("ld r3, 17\n mov r0, r3"), 17u);
  EXPECT_EQ(run("setv v5, 9\n ldv r0, v5"), 9u);
  EXPECT_EQ(run("ld r2, 4\n stv v19, r2\n ldv r0, v19"), 4u);
  // feed: a register becomes argument 2 of the next instruction.
  EXPECT_EQ(run("ld r3, 42\n feed r3, 2\n ld r0, 0"), 42u);
  // A patched operation or register takes effect, whichever operand is patched.
  EXPECT_EQ(run("ld r5, 1\n ld r0, 10\n ld r1, 3\n feed r5, 3\n add r0, r1"), 7u);
  EXPECT_EQ(run("ld r6, 2\n ld r2, 99\n ld r1, 5\n feed r6, 2\n mov r0, r1"), 99u);
  // Argument 10 counted from the next instruction is the constant of the third one.
  EXPECT_EQ(run("ld r6, 4\n feed r6, 10\n ld r1, 0\n ld r0, 2\n ld r0, 3"), 4u);
  // A fed register or frame-word operand that names none is refused and the run stops.
  EXPECT_EQ(run("ld r5, 14\n ld r0, 3\n feed r5, 1\n mov r1, r0\n ld r0, 9"), 3u);
  EXPECT_EQ(run("ld r5, 20\n ld r0, 3\n feed r5, 1\n setv v0, 1\n ld r0, 9"), 3u);
  EXPECT_EQ(run("ld r5, 19\n ld r0, 3\n feed r5, 1\n setv v0, 1\n ld r0, 9"), 9u);
  // So is a fed word offset that leaves the code.
  EXPECT_EQ(run("ld r5, 100000\n ld r0, 3\n feed r5, 2\n feed r0, 2\n ld r0, 9"), 3u);
}

TEST_F(Interp, BranchesAndLoops) {
  // Sum of 1 to 10 with a backward branch.
  EXPECT_EQ(run(R"(
  ld r1, 0      ; i
  ld r2, 0      ; sum
  ld r3, 1
  ld r4, 10
loop:
  add r1, r3
  add r2, r1
  mov r0, r1
  ge r0, r4
  bz loop
  mov r0, r2)"),
            55u);
  // A conditional branch of 2 words skips an instruction without arguments.
  EXPECT_EQ(run("ld r0, 0\n _conditional_branch 2\n _script_return\n ld r0, 5"), 5u);
  EXPECT_EQ(run("ld r0, 1\n _conditional_branch 2\n _script_return\n ld r0, 5"), 1u);
  EXPECT_EQ(run("ld r0, 3\n jmp over\n ld r0, 4\nover:"), 3u);
  // A branch offset patched in at run time that leaves the code stops the run at the branch.
  for (const char* branch : {"bz", "jmp"})
    for (const char* offset : {"1000", "-1000"}) {
      SCOPED_TRACE(std::string(branch) + " " + offset);
      EXPECT_EQ(run(std::string("ld r6, ") + offset + "\n ld r0, 0\n feed r6, 1\n " + branch +
                    " next\nnext:\n ld r0, 7"),
                0u);
      const cmo* s = cmdscript_of_slot(5);
      EXPECT_GE(g.pc.get(), s->code.get());
      EXPECT_LE(g.pc.get(), s->code_end.get());
    }
  EXPECT_EQ(run("ld r6, 0\n ld r0, 0\n feed r6, 1\n bz next\nnext:\n ld r0, 7"), 7u);
}

TEST_F(Interp, CallsFramesAndTheFrameLimit) {
  cmo* s = load_text(5, R"(
function main
  call add2, 5, 6
  ld r6, 1        ; runs after add2 returns
end
function add2
  ldv r0, v3
  ldv r1, v4
  add r0, r1
end
function deep0
  call deep1
  ld r6, 1
end
function deep1
  call deep2
end
function deep2
  call deep3
end
function deep3
  ld r9, 1        ; three nested calls run
  call deep4
end
function deep4
  ld r10, 1       ; a fourth is not started
end
function three0
  call deep1b
  ld r6, 1
end
function deep1b
  call deep2b
end
function deep2b
  ld r9, 2
end
)");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(cmdscript_call(s, fn(s, "main")), 11u);
  EXPECT_EQ(g.reg[6], 1u);
  EXPECT_EQ(g.state, CMDSCRIPT_IDLE);
  EXPECT_EQ(g.frame.get(), &g.frames[0]);

  g.reg[6] = g.reg[9] = g.reg[10] = 0;
  cmdscript_call(s, fn(s, "deep0"));
  EXPECT_EQ(g.reg[9], 1u);
  EXPECT_EQ(g.reg[10], 0u);
  EXPECT_EQ(g.reg[6], 0u);  // the whole run ended
  EXPECT_EQ(g.state, CMDSCRIPT_IDLE);
  EXPECT_EQ(g.frame.get(), &g.frames[0]);

  g.reg[6] = 0;
  cmdscript_call(s, fn(s, "three0"));
  EXPECT_EQ(g.reg[9], 2u);
  EXPECT_EQ(g.reg[6], 1u);
}

TEST_F(Interp, AStopInANestedFunctionEndsTheWholeRun) {
  cmo* s = load_text(5, R"(
function outer
  _gosub fn:inner
  ld r1, 1        ; not run: the stop ends the run once inner has returned
end
function inner
  ld r2, 2
  _script_exit 17
end
)");
  ASSERT_NE(s, nullptr);
  cmdscript_call(s, 1);
  EXPECT_EQ(g.reg[2], 2u);
  EXPECT_EQ(g.reg[1], 0u);
  EXPECT_EQ(g.exit_continuation.get(), j_sleep_forever);
  EXPECT_EQ(g.frame.get(), &g.frames[0]);
  EXPECT_EQ(g.state, CMDSCRIPT_IDLE);
}

TEST_F(Interp, SetupParametersAndEmptyFunctions) {
  cmo* s = load_text(
      5, "function empty\nend\nfunction params\n ldv r0, v3\n ldv r1, v7\n add r0, r1\nend\n");
  ASSERT_NE(s, nullptr);
  u32 params[5] = {10, 0, 0, 0, 32};
  EXPECT_EQ(cmdscript_call(s, 2, 5, params), 42u);
  // A function of one end marker returns at once, idle.
  g.reg[0] = 3;
  EXPECT_EQ(cmdscript_call(s, 1), 3u);
  EXPECT_EQ(g.state, CMDSCRIPT_IDLE);

  active_cmdscript = &g;
  cmdscript_clear(&g);
  cmdscript_set_parameters(&g, 2, 7u, 8u);
  EXPECT_EQ(g.frames[0].w[3], 7u);
  EXPECT_EQ(g.frames[0].w[4], 8u);
  cmdscript_set_parameters(&g, 6, 1u, 2u, 3u, 4u, 5u, 6u);  // more than five: nothing stored
  cmdscript_set_parameters(&g, 0);
  EXPECT_EQ(g.frames[0].w[3], 7u);
  cmdscript_setup_execution(s, 2);
  u32* pc = g.pc;
  cmdscript_setup_execution(s, 0);  // out of range: the state keeps its pc
  cmdscript_setup_execution(s, 3);
  EXPECT_EQ(g.pc.get(), pc);
  EXPECT_STREQ(g.function_name.get(), "params");
  cmdscript_execute(s);
  EXPECT_EQ(g.reg[0], 7u);
  active_cmdscript = nullptr;
  cmdscript_execute(s);  // no active state: nothing happens
}

// ---- Arguments and commands bound by tests ------------------------------------------------------

s32 seen_i;
u32 seen_u;
f32 seen_f;
const char* seen_s;
const char* seen_s2;
u32 seen_c;
u32 seen_c2;

void probe_command() {
  parse_args("iufsscc", &seen_i, &seen_u, &seen_f, &seen_s, &seen_s2, &seen_c, &seen_c2);
}

TEST_F(Interp, ParseArgs) {
  script_command_bind(1500, script_command_names[1499], probe_command);
  cmo* s = load_text(5, "function f\n " + std::string(script_command_names[1499]) +
                            " -3, 0xFFFFFFFE, 0.25, \"first\", 0, 1, 0\nend\n"
                            "strings t\n \"first\"\nend\n");
  ASSERT_NE(s, nullptr);
  cmdscript_call(s, 1);
  EXPECT_EQ(seen_i, -3);
  EXPECT_EQ(seen_u, 0xFFFFFFFEu);
  EXPECT_EQ(seen_f, 0.25f);
  EXPECT_STREQ(seen_s, "first");  // offset 1: the first string of the pool
  EXPECT_EQ(seen_s2, nullptr);
  EXPECT_EQ(seen_c, script_callable_function_table[0].raw);
  EXPECT_EQ(seen_c2, 0u);
}

// ---- Control commands
// -----------------------------------------------------------------------------

const char* const kControl = R"(
function gosub_main
  _gosub fn:gosub_sub
  ld r1, 77
end
function gosub_sub
  _branch fn:gosub_other
  ld r2, 1
end
function gosub_other
  ld r3, 5
end
function true_branch
  ld r0, 0
  _true_branch fn:gosub_other
  ld r0, 1
  _true_branch fn:gosub_other
  ld r4, 1
end
function bad_branch
  _branch 99
  ld r1, 1
end
function bad_gosub
  _gosub 0
  ld r1, 1
end
function bad_call
  call 42
  ld r1, 1
end
function exit17
  _script_exit 17
  ld r1, 1
end
function exit22
  _script_exit 22
  ld r1, 1
end
function ret
  _script_return
  ld r1, 1
end
function exit6
  _exit_6 1, 2, 3, 4, 5, 6
end
function react
  _exit_react 6, 5, 4, 3, 2, 1
end
function float_int
  _exit_float_int 0, 2.5, 9
end
function hit
  _hit_branch fn:gosub_other
  _block_branch fn:blocked
end
function blocked
  ld r5, 1
end
function his
  _check_his_state 0x6000, fn:gosub_other
end
function next_style
  _branch_next_style 3
end
function sidekick
  ld r0, 1
  _true_branch_next_sidekick_style 4
end
function nops
  _print_s "x"
  _print_i 1
  _print_f 1.0
  _print_v 1
  _script_hang
  _drone_combo
  _drone_super_combo
  _debug_print_message "note"
  ld r0, 12
end
)";

s32 g_collision;
s32 g_his_state;
u32 g_exit_words[6];
bool g_exit_react;
f32 g_exit_float;
u32 g_exit_param1;
int g_advanced;
const char* g_debug_text;

class Control : public Interp {
 protected:
  void SetUp() override {
    Interp::SetUp();
    s_ = load_text(5, kControl, "control.rvb");
    ASSERT_NE(s_, nullptr);
    script_services.collision_result = [] { return g_collision; };
    script_services.his_state = [] { return g_his_state; };
    script_services.set_exit_params = [](const u32 w[6], bool react) {
      std::memcpy(g_exit_words, w, sizeof g_exit_words);
      g_exit_react = react;
    };
    script_services.set_exit_float_int = [](f32 v, u32 p) {
      g_exit_float = v;
      g_exit_param1 = p;
    };
    script_services.advance_my_moveset = [] { ++g_advanced; };
    script_services.debug_print_message = [](const char* t) { g_debug_text = t; };
  }
  void call(const char* name) {
    std::memset(g.reg, 0, sizeof g.reg);
    cmdscript_call(s_, fn(s_, name));
  }
  cmo* s_ = nullptr;
};

TEST_F(Control, GosubBranchAndTrueBranch) {
  call("gosub_main");  // a branch inside a gosub returns to the instruction after the gosub
  EXPECT_EQ(g.reg[3], 5u);
  EXPECT_EQ(g.reg[2], 0u);
  EXPECT_EQ(g.reg[1], 77u);
  call("true_branch");
  EXPECT_EQ(g.reg[3], 5u);
  EXPECT_EQ(g.reg[4], 0u);
  EXPECT_STREQ(g.function_name.get(), "gosub_other");
}

TEST_F(Control, BadFunctionNumbersAndExitsAreRefused) {
  for (const char* name : {"bad_branch", "bad_gosub", "bad_call", "exit22"}) {
    testing::internal::CaptureStderr();
    call(name);
    std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g.reg[1], 0u) << name;
    EXPECT_NE(message.find("control.rvb"), std::string::npos) << message;
    EXPECT_NE(message.find(name), std::string::npos) << message;
    EXPECT_EQ(g.exit_continuation.get(), nullptr) << name;
  }
}

TEST_F(Control, ExitsSetTheContinuationAndStop) {
  call("exit17");
  EXPECT_EQ(g.reg[1], 0u);
  EXPECT_EQ(g.exit_continuation.get(), j_sleep_forever);
  call("ret");
  EXPECT_EQ(g.reg[1], 0u);
  EXPECT_EQ(g.exit_continuation.get(), nullptr);
  call("exit6");
  EXPECT_EQ(g.exit_continuation.raw, script_exit_j_exit_6.raw);
  EXPECT_EQ(g_exit_words[3], 4u);
  EXPECT_FALSE(g_exit_react);
  call("react");
  EXPECT_EQ(g.exit_continuation.raw, script_exit_j_exit_react.raw);
  EXPECT_EQ(g_exit_words[0], 6u);
  EXPECT_TRUE(g_exit_react);
  call("float_int");
  EXPECT_EQ(g.exit_continuation.raw, script_exit_table[0].raw);
  EXPECT_EQ(g_exit_float, 2.5f);
  EXPECT_EQ(g_exit_param1, 9u);
  g_advanced = 0;
  call("next_style");
  EXPECT_EQ(g_advanced, 1);
  EXPECT_EQ(g.next_function, 3);
  EXPECT_EQ(g.exit_continuation.get(), j_call_player_script_function);
  call("sidekick");
  EXPECT_EQ(g_advanced, 1);
  EXPECT_EQ(g.next_function, 4);
}

TEST_F(Control, CollisionAndOpponentBranches) {
  g_collision = 2;  // blocked: the hit branch does nothing, the block branch jumps
  call("hit");
  EXPECT_EQ(g.reg[3], 0u);
  EXPECT_EQ(g.reg[5], 1u);
  g_collision = 1;
  call("hit");
  EXPECT_EQ(g.reg[3], 5u);
  EXPECT_EQ(g.reg[5], 0u);
  g_his_state = 0x6000;
  call("his");
  EXPECT_EQ(g.reg[3], 0u);
  g_his_state = 0x6001;
  call("his");
  EXPECT_EQ(g.reg[3], 5u);
}

TEST_F(Control, DebugCommandsDoNothingButTheHook) {
  g_debug_text = nullptr;
  call("nops");
  EXPECT_EQ(g.reg[0], 12u);
  EXPECT_STREQ(g_debug_text, "note");
}

// Managed objects for the item commands: a stamp, and a destructor that clears it.
struct fake_object {
  rvhdr hdr;
};
int g_destroyed;
const rv_vtbl fake_vtbl = {not_rvproc, not_rvpdata, not_rvsobj, not_rvmaterial, [](rvhdr* o) {
                             o->instance = 0;
                             ++g_destroyed;
                           }};

TEST_F(Interp, ItemCommands) {
  static fake_object object;
  static item it;
  object.hdr.vtbl = &fake_vtbl;
  object.hdr.instance = 0x9000'0001;
  it = {nullptr, 0};
  g_destroyed = 0;
  auto text = [](const char* body) { return std::string("function f\n") + body + "\nend\n"; };
  std::string args =
      std::to_string(addr_to_word(&object)) + ", " + std::to_string(addr_to_word(&it));
  std::string item_arg = std::to_string(addr_to_word(&it));
  cmo* s = load_text(5, text(("_insert_item_obj " + args + "\n _ck_item_obj " + item_arg).c_str()));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(cmdscript_call(s, 1), addr_to_word(&object));
  s = load_text(5, text(("_destroy_item_obj " + item_arg + "\n _ck_item_obj " + item_arg).c_str()));
  EXPECT_EQ(cmdscript_call(s, 1), 0u);
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(it.object.get(), nullptr);
  // A stale item checks as 0 and is left as it was by destroy.
  object.hdr.instance = 0x9000'0002;
  it.object = as_rvhdr(&object);
  it.stamp = 0x9000'0001;
  s = load_text(5, text(("_destroy_item_obj " + item_arg + "\n _ck_item_obj " + item_arg).c_str()));
  EXPECT_EQ(cmdscript_call(s, 1), 0u);
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(it.stamp, 0x9000'0001u);
  s = load_text(5, text(("_init_item_obj " + item_arg).c_str()));
  cmdscript_call(s, 1);
  EXPECT_EQ(it.object.get(), nullptr);
  EXPECT_EQ(it.stamp, 0u);
}

TEST_F(Interp, UsecTimerPrintsElapsedTime) {
  testing::internal::CaptureStdout();
  run("_start_usec_timer\n _stop_usec_timer");
  std::fflush(stdout);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Elapsed time: "), std::string::npos);
}

using InterpDeathTest = Interp;

TEST_F(InterpDeathTest, UnboundCommandsAndServicesStopWithTheirName) {
  EXPECT_DEATH(run("_blend_to_ani 1, 2"), "_blend_to_ani \\(number 14\\) is not built yet");
  EXPECT_DEATH(run("_hit_branch 1"),
               "script_services\\.collision_result is not built yet \\(needed by _hit_branch\\)");
}

// Rows that state their kinds, run on words of their own: statements that read a word in another
// kind, read past the stated words, or leave a result of another kind stop the program in debug
// builds naming the command; statements that keep to their kinds run.
const script_binding kStatedRows[] = {
    SCRIPT_ROW_KINDS_AS(324, "_set_tile_grid_size", "ifsb", 'f',
                        set_r0(f32(int_arg(1)) + float_arg(2) + (script_text_arg(3) ? 100.0f : 0) +
                               f32(u8(int_arg(4))))),
    SCRIPT_ROW_KINDS_AS(325, "_set_tile_visibility", "if", 0, (void)int_arg(2)),
    SCRIPT_ROW_KINDS_AS(326, "_add_object_to_tile", "i", 0, (void)word_arg(2)),
    SCRIPT_ROW_KINDS_AS(327, "_assign_obj_to_trigger", "if", 0, (void)script_text_arg(1)),
    SCRIPT_ROW_KINDS_AS(328, "_enable_trigger", "i", 'i', (void)int_arg(1)),
    SCRIPT_ROW_KINDS_AS(329, "_trigger_set_time_for_enable", "", 0, set_r0(1)),
    SCRIPT_ROW_KINDS_AS(330, "_load_tile_objects", "", 'f', set_r0(1)),
};

void run_stated(int row) {
  static u32 words[5] = {0, 3, std::bit_cast<u32>(0.5f), 0, 0x104};
  current_args = words;
  kStatedRows[row].fn();
}

TEST_F(InterpDeathTest, StatementsKeepToTheKindsTheirRowStates) {
#ifdef NDEBUG
  GTEST_SKIP() << "release builds do not check";
#endif
  active_cmdscript = &g;
  run_stated(0);
  EXPECT_EQ(std::bit_cast<f32>(g.reg[0]), 3.0f + 0.5f + 4.0f);
  EXPECT_DEATH(run_stated(1),
               "_set_tile_visibility: reads argument 2 as 'i' where its row states 'f'");
  EXPECT_DEATH(run_stated(2),
               "_add_object_to_tile: reads argument 2 as 'i' where its row states '-'");
  EXPECT_DEATH(run_stated(3),
               "_assign_obj_to_trigger: reads argument 1 as 's' where its row states 'i'");
  EXPECT_DEATH(run_stated(4),
               "_enable_trigger: leaves a result of kind '0' where its row states 'i'");
  EXPECT_DEATH(
      run_stated(5),
      "_trigger_set_time_for_enable: leaves a result of kind 'i' where its row states '0'");
  EXPECT_DEATH(run_stated(6),
               "_load_tile_objects: leaves a result of kind 'i' where its row states 'f'");
  active_cmdscript = nullptr;
}

}  // namespace

// ---- Parking a run and taking it up in another state ------------------------------------------

namespace {

cmdscript_parked parked;
int park_runs;

// Parks on its first run; passes on the next.
void park_once_command() {
  if (park_runs++ == 0) {
    EXPECT_TRUE(cmdscript_park(&parked));
  }
}

TEST_F(Interp, AParkedRunIsTakenUpInAnotherStateAtTheSameCommand) {
  script_command_bind(1501, script_command_names[1500], park_once_command);
  cmo* s =
      load_text(5,
                "function outer\n call inner, 4\n ld r6, 1\nend\n"
                "function inner\n ld r8, 2\n " +
                    std::string(script_command_names[1500]) + "\n ldv r1, v3\n ld r7, 9\nend\n");
  ASSERT_NE(s, nullptr);
  park_runs = 0;
  g.reg[6] = g.reg[7] = 0;
  cmdscript_call(s, 1);
  EXPECT_EQ(park_runs, 1);
  EXPECT_EQ(g.reg[8], 2u);
  EXPECT_EQ(g.reg[7], 0u);  // the run stopped at the command
  EXPECT_EQ(g.reg[6], 0u);
  EXPECT_EQ(parked.depth, 1);
  EXPECT_EQ(parked.frames[1].w[3], 4u);  // inner's parameter

  cmdscript other;
  cmdscript_clear(&other);
  ASSERT_TRUE(cmdscript_take_up(&other, s, "inner", &parked));
  EXPECT_EQ(other.frame.get(), &other.frames[1]);
  cmdscript* before = active_cmdscript;
  active_cmdscript = &other;
  cmdscript_execute(s);
  active_cmdscript = before;
  EXPECT_EQ(park_runs, 2);      // the parked command ran again and passed
  EXPECT_EQ(other.reg[8], 0u);  // nothing before it ran again
  EXPECT_EQ(other.reg[1], 4u);  // the frames came along
  EXPECT_EQ(other.reg[7], 9u);
  EXPECT_EQ(other.reg[6], 1u);  // and the return into outer
  EXPECT_EQ(other.frame.get(), &other.frames[0]);

  cmdscript_parked bad = parked;
  bad.pc = 1u << 20;
  EXPECT_FALSE(cmdscript_take_up(&other, s, "inner", &bad));
  bad = parked;
  bad.depth = CMDSCRIPT_FRAMES;
  EXPECT_FALSE(cmdscript_take_up(&other, s, "inner", &bad));
  active_cmdscript = nullptr;
  EXPECT_FALSE(cmdscript_park(&bad));
}

}  // namespace
