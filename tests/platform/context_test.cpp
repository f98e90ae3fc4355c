// context_test.cpp -- the host context switch: values handed across, registers kept across
// switches, fresh contexts, abandoning a context, and unwinding to a call point.

#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <vector>

#include "platform/context.h"

namespace {

// Both stacks are static and used again from test to test; a test that needs one calls ctx_make on
// it first, so nothing carries over from the context that ran there before.
alignas(16) u8 g_stack_a[64 * 1024];
alignas(16) u8 g_stack_b[64 * 1024];
ctx_t g_main, g_a, g_b;
std::vector<int> g_trace;

// Entered with 5, it traces 5 and hands back 10, then does the same for 6 and 7. The fourth switch
// in brings 8, which ends the loop untraced; by then keep has doubled three times, 1.5 to 12, and
// 12 is traced.
[[noreturn]] void counter_main(uintptr_t first) {
  // Values come in through each switch and go back doubled; locals must survive.
  volatile double keep = 1.5;
  uintptr_t v = first;
  for (int i = 0; i < 3; ++i) {
    g_trace.push_back(int(v));
    // The result is not known until someone switches to g_a again: it is the value that later
    // switch passes in.
    v = ctx_switch(&g_a, &g_main, v * 2);
    keep = keep * 2.0;
  }
  g_trace.push_back(int(keep));
  ctx_leave(&g_main, 999);
}

TEST(Context, ValuesCrossEverySwitchAndLocalsSurvive) {
  g_trace.clear();
  ctx_make(&g_a, g_stack_a, sizeof g_stack_a, counter_main);
  double a = 3.25, b = -7.5;  // live across the switches in callee-saved state
  long x = 0x1234567890L;
  EXPECT_EQ(ctx_switch(&g_main, &g_a, 5), 10u);
  EXPECT_EQ(ctx_switch(&g_main, &g_a, 6), 12u);
  EXPECT_EQ(ctx_switch(&g_main, &g_a, 7), 14u);
  EXPECT_EQ(ctx_switch(&g_main, &g_a, 8), 999u);
  EXPECT_EQ(g_trace, (std::vector<int>{5, 6, 7, 12}));
  EXPECT_EQ(a * b, -24.375);
  EXPECT_EQ(x, 0x1234567890L);
}

[[noreturn]] void clobber_main(uintptr_t) {
  for (;;) {
    // Every callee-saved integer register is overwritten before switching back.
    __asm__ volatile(
        "movq $-1, %%rbx\n\tmovq $-1, %%r12\n\tmovq $-1, %%r13\n\t"
        "movq $-1, %%r14\n\tmovq $-1, %%r15" ::
            : "rbx", "r12", "r13", "r14", "r15");
    ctx_switch(&g_a, &g_main, 0);
  }
}

TEST(Context, CalleeSavedRegistersSurviveASwitchAway) {
  ctx_make(&g_a, g_stack_a, sizeof g_stack_a, clobber_main);
  // Round 0 enters a fresh context, round 1 resumes one suspended inside its loop; both ways in
  // must preserve the registers.
  for (int round = 0; round < 2; ++round) {
    register u64 rbx __asm__("rbx") = 0x1111;
    register u64 r12 __asm__("r12") = 0x1212;
    register u64 r13 __asm__("r13") = 0x1313;
    register u64 r14 __asm__("r14") = 0x1414;
    register u64 r15 __asm__("r15") = 0x1515;
    // The empty asm forces the five values into their named registers here and makes the compiler
    // assume they changed, so it cannot fold the constants and compare them without reading the
    // registers back.
    __asm__ volatile("" : "+r"(rbx), "+r"(r12), "+r"(r13), "+r"(r14), "+r"(r15));
    ctx_switch(&g_main, &g_a, 0);
    __asm__ volatile("" : "+r"(rbx), "+r"(r12), "+r"(r13), "+r"(r14), "+r"(r15));
    const u64 seen[] = {rbx, r12, r13, r14, r15};
    const u64 expected[] = {0x1111, 0x1212, 0x1313, 0x1414, 0x1515};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(seen[i], expected[i]) << "register " << i;
  }
  ctx_forget_stack(g_stack_a, sizeof g_stack_a);  // the clobberer stays suspended for good
}

[[noreturn]] void ping_main(uintptr_t v) {
  for (;;) {
    g_trace.push_back(100 + int(v));
    v = ctx_switch(&g_a, &g_b, v + 1);
  }
}

[[noreturn]] void pong_main(uintptr_t v) {
  for (;;) {
    g_trace.push_back(200 + int(v));
    // Ping passes odd values, so pong sees 1, 3 and 5 and leaves on the third. It can go to g_main
    // although it was entered from ping, because the test's own switch saved g_main.
    if (v >= 5) ctx_leave(&g_main, v);
    v = ctx_switch(&g_b, &g_a, v + 1);
  }
}

TEST(Context, TwoContextsSwitchBetweenThemselves) {
  g_trace.clear();
  ctx_make(&g_a, g_stack_a, sizeof g_stack_a, ping_main);
  ctx_make(&g_b, g_stack_b, sizeof g_stack_b, pong_main);
  EXPECT_EQ(ctx_switch(&g_main, &g_a, 0), 5u);
  EXPECT_EQ(g_trace, (std::vector<int>{100, 201, 102, 203, 104, 205}));
  ctx_forget_stack(g_stack_a, sizeof g_stack_a);  // ping stays suspended for good
}

void* g_unwind_point;
int g_depth_reached;

// The unwind at depth 20 drops 21 live frames. None of them reaches its last line, which would add
// to g_depth_reached, so finding exactly 20 afterwards shows that no frame was resumed.
void descend(int depth) {
  char pad[256];
  std::memset(pad, depth, sizeof pad);
  g_depth_reached = depth;
  if (depth == 20) ctx_unwind(g_unwind_point, 42);
  if (depth < 1000) descend(depth + 1);
  g_depth_reached += pad[7];  // keeps the frame from becoming a tail call
}

void call_descend(void*) { descend(0); }
void round_up_then_unwind(void*) {
  std::fesetround(FE_UPWARD);
  ctx_unwind(g_unwind_point, 9);
}
void call_plain(void* arg) { *static_cast<int*>(arg) = 7; }

TEST(Context, UnwindReturnsItsValueFromTheCallPoint) {
  double kept = 2.5;
  EXPECT_EQ(ctx_call(&g_unwind_point, call_descend, nullptr), 42u);
  EXPECT_EQ(g_depth_reached, 20);
  EXPECT_EQ(kept * 2, 5.0);
  int out = 0;
  EXPECT_EQ(ctx_call(&g_unwind_point, call_plain, &out), 0u);
  EXPECT_EQ(out, 7);
}

TEST(Context, UnwindRestoresTheFloatingPointControlWords) {
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  EXPECT_EQ(ctx_call(&g_unwind_point, round_up_then_unwind, nullptr), 9u);
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  // Puts the mode back even if the check above failed, so later tests do not run rounding upward.
  std::fesetround(FE_TONEAREST);
}

// The call point lies on this context's own stack: the unwind brings 42 back here, and 43 goes to
// the test.
[[noreturn]] void unwind_inside_main(uintptr_t) {
  uintptr_t r = ctx_call(&g_unwind_point, call_descend, nullptr);
  ctx_leave(&g_main, r + 1);
}

TEST(Context, UnwindWorksOnAContextsOwnStack) {
  ctx_make(&g_a, g_stack_a, sizeof g_stack_a, unwind_inside_main);
  EXPECT_EQ(ctx_switch(&g_main, &g_a, 0), 43u);
}

}  // namespace
