// rv_proc_test.cpp -- the scheduler: order of a pass, sleeps in ticks and game-speed units,
// sleeping where the process stands, jumps and transfers, deaths, hooks, pause, pids, the
// system stack, and the failures the creators guard against.

#include <string>
#include <vector>

#include "platform/context.h"
#include "tests/kernel/proc/rv_proc_fixture.h"

namespace {

// Drives the process scheduler one frame at a time and checks the order in which turns leave marks
// in the shared trace vector. A test creates processes with spawn, calls frame() and compares
// trace, whose integers are pids, frame numbers or marker codes depending on the entry that pushed
// them. The ProcKindTest cases run once per stack kind, and their expectations split where a
// process without a stack of its own can't be suspended in the middle of a call. ProcTest::SetUp
// clears trace and exec_frame between tests; the other globals are set by the tests or entries
// that use them.
enum Kind { NOSTACK, TINY, BIG };
const char* const kind_names[] = {"NoStack", "TinyStack", "OwnStack"};

std::vector<int> trace;
int exec_frame = 0;  // the frame a test is in, where it counts them

// The creators take the flags through a pointer, so the by-value parameter gives each call its own
// word to point at.
rvproc* get_kind(Kind kind, u32 flags) {
  switch (kind) {
    case NOSTACK: return get_rvproc_nostack(&flags);
    case TINY: return get_rvproc_tinystack(&flags);
    default: return get_rvproc_bigstack(&flags);
  }
}

// Makes the process record first and hands it to create_rvproc together with its data. The result
// is null when creation is refused, which some tests expect.
rvproc* spawn(Kind kind, s32 priority, s32 pid, rvproc_entry* entry, u32 flags = 0,
              rvhdr* data = nullptr) {
  return create_rvproc(priority, get_kind(kind, flags), pid, entry, data);
}

// Returning 1.0f sleeps for one tick, so an unpaused process with this entry leaves its pid in
// trace once every frame.
f32 log_pid() {
  trace.push_back(aproc->pid);
  return 1.0f;
}

u32 used_blocks(const _hvMemHeap* heap) { return heap->blockCount; }

class ProcTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    trace.clear();
    exec_frame = 0;
  }
};

class ProcKindTest : public ProcTest, public testing::WithParamInterface<Kind> {};

INSTANTIATE_TEST_SUITE_P(Kinds, ProcKindTest, testing::Values(NOSTACK, TINY, BIG),
                         [](const testing::TestParamInfo<Kind>& i) {
                           // The parameter's name becomes the test's suffix, so a failure shows
                           // which stack kind it belongs to.
                           return std::string(kind_names[i.param]);
                         });

// ---- Order of a pass ----------------------------------------------------------------------

f32 spawner() {
  trace.push_back(aproc->pid);
  // Pid 4 exists after the first turn, so the lookup keeps later turns from spawning the pair
  // again.
  if (aproc->pid == 1 && find_rvproc_pid(4) == nullptr) {
    spawn(NOSTACK, 5, 4, log_pid);  // same priority: after B, in this pass
    spawn(NOSTACK, 1, 5, log_pid);  // before the running one: next pass
  }
  return 1.0f;
}

// In the first pass priority 3 runs first, then pids 1 and 2 in creation order, then pid 4, which
// was linked behind them while the pass was still on its way there. Pid 5 went in at priority 1, a
// place the pass had already left, so it first shows up at the head of the second frame.
TEST_P(ProcKindTest, EqualPrioritiesRunInCreationOrderAndNewcomersJoinThePass) {
  ASSERT_NE(spawn(GetParam(), 5, 1, spawner), nullptr);
  ASSERT_NE(spawn(GetParam(), 5, 2, log_pid), nullptr);
  ASSERT_NE(spawn(GetParam(), 3, 3, log_pid), nullptr);
  frame();
  EXPECT_EQ(trace, (std::vector<int>{3, 1, 2, 4}));
  trace.clear();
  frame();
  EXPECT_EQ(trace, (std::vector<int>{5, 3, 1, 2, 4}));
  // Both pointers describe the running turn and must be null again once the pass is over.
  EXPECT_EQ(aproc, nullptr);
  EXPECT_EQ(apdata, nullptr);
}

f32 killer() {
  trace.push_back(aproc->pid);
  // Pid 3 is still waiting for its turn in this pass, so it has to drop out before the scheduler
  // gets to it.
  destroy_rvprocs_pid(3);
  return -1.0f;  // and itself
}

TEST_P(ProcKindTest, AProcessEndingItselfAndAnotherMidPass) {
  rvproc* a = spawn(GetParam(), 1, 1, killer);
  spawn(GetParam(), 2, 2, log_pid);
  spawn(GetParam(), 3, 3, log_pid);
  // Counted after all three spawns, so the later difference of 2 is exactly the killer's record
  // and its victim's.
  const u32 records = used_blocks(rvproc_heap);
  frame();
  EXPECT_EQ(trace, (std::vector<int>{1, 2}));
  EXPECT_FALSE(rvproc_lives(a));
  EXPECT_EQ(used_blocks(rvproc_heap), records - 2);
  EXPECT_EQ(find_rvproc_pid(1), nullptr);
  EXPECT_NE(find_rvproc_pid(2), nullptr);
  EXPECT_EQ(find_rvproc_pid(3), nullptr);
}

// ---- Sleeps -------------------------------------------------------------------------------

int calls;
// A zero return makes the scheduler call the entry again within the same turn. The counter runs on
// across turns, so calls 4 and 8 are the ones that return 6 and put the process to sleep.
f32 zero_three_times_then_six() {
  ++calls;
  trace.push_back(int(exec_frame));
  return calls % 4 == 0 ? 6.0f : 0.0f;
}

TEST_P(ProcKindTest, EntryRepeatsOnZeroAndSleepsInTicksOrGameSpeedUnits) {
  for (bool game_speed : {false, true}) {
    SCOPED_TRACE(game_speed);
    calls = 0;
    trace.clear();
    speed = game_speed ? 1.2f : 1.0f;
    rvproc* p =
        spawn(GetParam(), 0, 1, zero_three_times_then_six, game_speed ? RVPROC_GAME_SPEED : 0);
    std::vector<f32> counters;
    for (exec_frame = 1; exec_frame <= 8; ++exec_frame) {
      frame();
      counters.push_back(p->sleep);
    }
    // In ticks, 6 set in frame 1 loses 1 a frame and runs out in frame 7. At game speed 1.2 it
    // loses 1.2 a frame, and 6 / 1.2 = 5 frames brings the next turn to frame 6.
    const int due = game_speed ? 6 : 7;
    EXPECT_EQ(trace, (std::vector<int>{1, 1, 1, 1, due, due, due, due}));
    if (game_speed) {
      const f32 expected[] = {6.0f, 4.8f, 3.6f, 2.4f, 1.2f, 6.0f};
      // Index 5 is frame 6: the counter has run out there, the entry has had its four calls, and
      // the new sleep of 6.0 is what is read.
      for (int i = 0; i < 6; ++i) EXPECT_NEAR(counters[i], expected[i], 1e-5f) << i;
    }
    // The process of the first round must go before the second one starts, or its turns would mix
    // into the cleared trace.
    destroy_all_rvprocs();
  }
}

double deep_sum;
f32 innermost(int depth, double scale) {
  // With depth 3 and scale 1.5 the array holds 4.5, 3.5, 2.75 and 1.5. It is summed only after
  // both sleeps, so the total of 12.25 shows that this stack frame came through the switches
  // intact.
  double local[4] = {depth * scale, depth + 0.5, depth - 0.25, scale};
  rvproc_sleep(2.0f);
  trace.push_back(int(exec_frame));
  rvproc_sleep(1.0f);
  trace.push_back(int(exec_frame));
  deep_sum = local[0] + local[1] + local[2] + local[3];
  return -1.0f;
}
f32 middle(int depth) {
  int mark = depth * 7;
  f32 r = innermost(depth + 1, 1.5);
  trace.push_back(mark);
  return r;
}
f32 sleeps_three_deep() {
  // The volatile makes the compiler read the value back from the stack after the sleeps instead of
  // folding the constant into the push.
  volatile int outer = 11;
  f32 r = middle(2);
  trace.push_back(int(outer));
  // The -1 from innermost travels out through middle to the scheduler and ends the process.
  return r;
}

TEST_P(ProcKindTest, SleepResumesInsideTheInnermostCallWithItsLocals) {
  rvproc* p = spawn(GetParam(), 0, 1, sleeps_three_deep);
  for (exec_frame = 1; exec_frame <= 5; ++exec_frame) frame();
  if (GetParam() == NOSTACK) {
    // Sleeps return at once and change nothing.
    EXPECT_EQ(trace, (std::vector<int>{1, 1, 14, 11}));
  } else {
    // The first turn is in frame 1, so a sleep of 2 resumes in frame 3 and a further one of 1 in
    // frame 4. Then the callers unwind: 14 is 2 * 7 from middle, 11 is the local of the outermost
    // function.
    EXPECT_EQ(trace, (std::vector<int>{3, 4, 14, 11}));
  }
  EXPECT_DOUBLE_EQ(deep_sum, 3 * 1.5 + 3.5 + 2.75 + 1.5);
  EXPECT_FALSE(rvproc_lives(p));
}

// ---- Jumps and transfers ------------------------------------------------------------------

f32 landing() {
  // The offset of 100 tells this entry's marks from the plain frame numbers jumper pushes. Its
  // sleep of 5 outlasts the frames the tests run, so it appears once.
  trace.push_back(100 + int(exec_frame));
  return 5.0f;
}
f32 jump_ticks;
// Called with 3 it recurses down to 0 and jumps from there, with four of its own calls on the
// stack. If the jump ever came back, these levels would leave -1 marks and the exact comparison of
// trace would fail.
void jump_from_depth(int depth) {
  if (depth <= 0) jump_sleep(landing, jump_ticks);
  if (depth > 0) jump_from_depth(depth - 1);
  trace.push_back(-1);  // never reached
}
f32 jumper() {
  trace.push_back(int(exec_frame));
  jump_from_depth(3);
  trace.push_back(-2);
  return 1.0f;
}

// A jump with 0 ticks goes on in the new entry during the same turn, giving 101. With 2 ticks the
// entry starts in frame 3, giving 103.
TEST_P(ProcKindTest, JumpSleepAbandonsTheCallChain) {
  for (f32 ticks : {0.0f, 2.0f}) {
    SCOPED_TRACE(ticks);
    trace.clear();
    jump_ticks = ticks;
    rvproc* p = spawn(GetParam(), 0, 1, jumper);
    for (exec_frame = 1; exec_frame <= 4; ++exec_frame) frame();
    if (ticks == 0.0f)
      EXPECT_EQ(trace, (std::vector<int>{1, 101}));
    else
      EXPECT_EQ(trace, (std::vector<int>{1, 103}));
    // The jump replaces the process's entry for good, so later turns start in landing and not in
    // jumper.
    EXPECT_EQ(p->entry.get(), &landing);
    destroy_all_rvprocs();
  }
}

f32 fresh_entry() {
  trace.push_back(200 + int(exec_frame));
  return 10.0f;
}
f32 sleeper() {
  trace.push_back(int(exec_frame));
  rvproc_sleep(5.0f);
  trace.push_back(-1);  // the transfer drops this continuation
  return 1.0f;
}

TEST_P(ProcKindTest, TransferStartsTheNextTurnAfreshInTheNewEntry) {
  rvproc* p = spawn(GetParam(), 0, 1, sleeper);
  exec_frame = 1;
  frame();
  // The transfer comes from outside any turn, while the process has its sleep of 5 ahead of it.
  xfer_proc(p, fresh_entry);
  // The remaining sleep is dropped, which makes the process due in the very next pass.
  EXPECT_EQ(p->sleep, 0.0f);
  // A saved stack pointer equal to the top means that no suspended call is left to resume.
  EXPECT_EQ(p->saved_stack.get(), p->stack_top.get());
  exec_frame = 2;
  frame();
  // Without a stack the sleep returned at once, so sleeper had already run to its end and left its
  // -1 in frame 1, before the transfer.
  if (GetParam() == NOSTACK)
    EXPECT_EQ(trace, (std::vector<int>{1, -1, 202}));
  else
    EXPECT_EQ(trace, (std::vector<int>{1, 202}));
}

// ---- Deaths -------------------------------------------------------------------------------

void dying_hook(rvproc* p) { trace.push_back(1000 + p->pid); }
void die_from_depth(int depth) {
  if (depth <= 0) rvproc_die();
  if (depth > 0) die_from_depth(depth - 1);
  trace.push_back(-1);
}
f32 dier() {
  // The hook is set from inside the turn and still counts for the death in that same turn.
  aproc->sleep_hook = dying_hook;
  trace.push_back(aproc->pid);
  die_from_depth(2);
  return 1.0f;
}

// The mark 1007 is 1000 plus the pid, read by the hook from the process record. The hook therefore
// has to run while the record is still valid.
TEST_P(ProcKindTest, DieRunsTheSleepHookThenDestroysTheProcess) {
  rvproc* p = spawn(GetParam(), 0, 7, dier);
  rvhdr* owned = get_rvhdr_generic(16);
  rv_insert(owned, &p->owned_list);
  frame();
  EXPECT_EQ(trace, (std::vector<int>{7, 1007}));
  EXPECT_FALSE(rvproc_lives(p));
  EXPECT_EQ(rv_read_instance(owned), 0u);  // owned objects go with the process
}

void waking_hook(rvproc* p) { trace.push_back(2000 + p->pid); }

// A normal turn runs the wake hook before the entry, hence 2001 and then 1. Once the data is dead
// neither mark appears again, so the check for dead data has to come ahead of the hook.
TEST_P(ProcKindTest, AProcessDiesWithItsDataBeforeItsWakeHook) {
  rvhdr* data = get_rvpdata_generic(16);
  rvproc* p = spawn(GetParam(), 0, 1, log_pid, RVPROC_DIES_WITH_DATA, data);
  ASSERT_NE(p, nullptr);
  p->wake_hook = waking_hook;
  frame();
  EXPECT_EQ(trace, (std::vector<int>{2001, 1}));
  rvhdr_destroy(data);
  frame();
  frame();
  EXPECT_EQ(trace, (std::vector<int>{2001, 1}));
  EXPECT_FALSE(rvproc_lives(p));
}

TEST_P(ProcKindTest, DyingWithDataAndNoneGivenMakesNoProcess) {
  const u32 records = used_blocks(rvproc_heap);
  // Either flag ties the process to a data object, so creation without one is refused. The block
  // count afterwards shows that the record already made by get_kind went back to the heap.
  EXPECT_EQ(spawn(GetParam(), 0, 1, log_pid, RVPROC_DIES_WITH_DATA), nullptr);
  EXPECT_EQ(spawn(GetParam(), 0, 1, log_pid, RVPROC_ASKS_DATA_DEATH), nullptr);
  EXPECT_EQ(used_blocks(rvproc_heap), records);
  rvproc* p = spawn(GetParam(), 0, 1, log_pid, RVPROC_ASKS_DATA_DEATH, get_rvpdata_generic(16));
  ASSERT_NE(p, nullptr);
  // With data present, the asking flag leads to the process carrying the flag that makes it die
  // with its data.
  EXPECT_TRUE(p->flags & RVPROC_DIES_WITH_DATA);
}

TEST_F(ProcTest, CreatorsDestroyDataWhenNoProcessCanBeMade) {
  rvhdr* data = get_rvpdata_generic(16);
  // The creator takes over the data even when it gets no process to attach it to, so the caller
  // has nothing left to free.
  EXPECT_EQ(create_rvproc(0, nullptr, 1, log_pid, data), nullptr);
  EXPECT_EQ(rv_read_instance(data), 0u);
}

TEST_F(ProcTest, NoFreeListNodeDestroysTheProcessAndItsData) {
  rvlist hoard = nullptr;
  rvhdr* keeper = get_rvhdr_generic(16);
  rvhdr* data = get_rvpdata_generic(16);
  rvproc* p = get_rvproc_bigstack(nullptr);
  // Both counts include p, so one less afterwards means that its record and its stack were
  // released.
  const u32 records = used_blocks(rvproc_heap);
  const u32 stacks = used_blocks(bigstack_heap);
  while (rvptr_free_count() > 1) rv_insert_no_own(keeper, &hoard);  // one left: for the data
  EXPECT_EQ(create_rvproc(0, p, 1, log_pid, data), nullptr);
  EXPECT_EQ(rv_read_instance(data), 0u);
  EXPECT_EQ(used_blocks(rvproc_heap), records - 1);
  EXPECT_EQ(used_blocks(bigstack_heap), stacks - 1);
  EXPECT_EQ(active_proc_list.get(), nullptr);
  // The hoard is a local list, so its nodes must return to the pool before it goes out of scope.
  // Discarding leaves the keeper alone.
  discard_list(&hoard);
}

TEST_F(ProcTest, GenericCreatorsGiveDataThatDiesWithTheProcess) {
  rvhdr* data = nullptr;
  // The data object is made inside the creator and comes back through the last argument.
  rvproc* p = _create_rvproc_generic_tinystack(0x9028, 10, log_pid, 40, &data);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(p->flags & RVPROC_DIES_WITH_DATA);
  EXPECT_EQ(pdata_of_proc(p), data);
  rvproc* fx = create_rvproc_fx(0x77, log_pid, nullptr);
  ASSERT_NE(fx, nullptr);
  // The call passes neither a priority nor data: 32 is the creator's own choice, and no flag ties
  // the process to a data object.
  EXPECT_EQ(fx->priority, 32);
  EXPECT_EQ(fx->flags, 0u);
  destroy_rvprocs_pid(0x9028);
  EXPECT_EQ(rv_read_instance(data), 0u);
}

rvhdr* seen_data[3];
f32 walks_its_data() {
  seen_data[0] = apdata;
  seen_data[1] = next_apdata();
  seen_data[2] = next_apdata();
  return 1.0f;
}

// Data given at creation is on the list first and rv_insert puts new nodes in front, so the order
// is first, dead, second. The walk has to step over the dead one and end with null.
TEST_F(ProcTest, ApdataWalksTheLiveDataObjects) {
  rvhdr* first = get_rvpdata_generic(16);
  rvhdr* dead = get_rvpdata_generic(16);
  rvhdr* second = get_rvhdr_generic(16);
  rvproc* p = spawn(NOSTACK, 0, 1, walks_its_data, 0, second);
  rv_insert(dead, &p->data_list);
  rv_insert(first, &p->data_list);
  rvhdr_destroy(dead);
  frame();
  EXPECT_EQ(seen_data[0], first);
  EXPECT_EQ(seen_data[1], second);
  EXPECT_EQ(seen_data[2], nullptr);
  EXPECT_EQ(pdata_of_proc(p), first);
  rvhdr_destroy(first);
  EXPECT_EQ(pdata_of_proc(p), nullptr);  // the generic header answers no data query
}

// ---- Pids, protection and pause -----------------------------------------------------------

f32 kills_own_pid() {
  // Pid 7 in frame 1 gives 71 and in frame 2 gives 72, which keeps these marks apart from the
  // plain 7 of log_pid.
  trace.push_back(aproc->pid * 10 + int(exec_frame));
  rvhdr_destroy(&aproc->hdr);  // refused during its own turn
  destroy_rvprocs_pid(aproc->pid);
  return 1.0f;
}

// The two unguarded namesakes are killed in frame 1 before their turns. The 7 after each of the
// caller's marks therefore comes from the guarded process, which the kill by pid passes over.
TEST_P(ProcKindTest, KillingItsOwnPidSparesTheCaller) {
  spawn(GetParam(), 0, 7, kills_own_pid);
  spawn(GetParam(), 1, 7, log_pid);
  spawn(GetParam(), 2, 7, log_pid);
  rvproc* guarded = spawn(GetParam(), 3, 7, log_pid, RVPROC_NO_DESTROY);
  rvhdr_destroy(&guarded->hdr);  // its own destructor refuses too
  for (exec_frame = 1; exec_frame <= 2; ++exec_frame) frame();
  EXPECT_EQ(trace, (std::vector<int>{71, 7, 72, 7}));
  EXPECT_TRUE(rvproc_lives(guarded));
  // Destroying everything overrides the no-destroy flag, unlike the two calls above.
  destroy_all_rvprocs();
  EXPECT_FALSE(rvproc_lives(guarded));
  EXPECT_EQ(first_rvptr(&active_proc_list), nullptr);
}

TEST_F(ProcTest, WhilePausedOnlyMarkedProcessesRunAndOthersKeepTheirCounters) {
  rvproc* held = spawn(NOSTACK, 0, 1, log_pid);
  spawn(NOSTACK, 1, 2, log_pid, RVPROC_RUN_PAUSED);
  frame();
  paused = true;
  frame();
  frame();
  // Two paused frames have gone by and the counter still shows the full tick from the first frame:
  // a held process doesn't count down.
  EXPECT_EQ(held->sleep, 1.0f);
  paused = false;
  frame();
  frame();
  // By frame this reads 1 2, then 2 and 2 while paused, then 1 2 and 1 2 again.
  EXPECT_EQ(trace, (std::vector<int>{1, 2, 2, 2, 1, 2, 1, 2}));
}

TEST_F(ProcTest, ChangingPriorityMovesTheProcess) {
  spawn(NOSTACK, 1, 1, log_pid);
  rvproc* b = spawn(NOSTACK, 2, 2, log_pid);
  spawn(NOSTACK, 3, 3, log_pid);
  // The moved process goes behind those already at its new priority, just as a newly created one
  // would.
  rvproc_change_priority(b, 3);
  frame();
  EXPECT_EQ(trace, (std::vector<int>{1, 3, 2}));
  EXPECT_EQ(find_rvproc_pid(2), b);
  EXPECT_EQ(find_rvproc_pid(9), nullptr);
}

f32 kills_pid_1() {
  destroy_rvprocs_pid(1);
  return -1.0f;
}

TEST_P(ProcKindTest, ASuspendedProcessDestroyedByAnotherNeverResumes) {
  rvproc* victim = spawn(GetParam(), 0, 1, sleeper);
  frame();
  const u32 records = used_blocks(rvproc_heap);
  spawn(NOSTACK, 1, 2, kills_pid_1);
  frame();
  EXPECT_EQ(used_blocks(rvproc_heap), records - 1);  // the victim's; the killer's came and went
  // Eight frames are more than the five ticks the victim had asked to sleep, so a leftover
  // continuation would have had time to show up as a -1.
  run_frames(8);
  if (GetParam() == NOSTACK)  // it never waits: it ran once more before the killer
    EXPECT_EQ(trace, (std::vector<int>{0, -1, 0, -1}));
  else
    EXPECT_EQ(trace, (std::vector<int>{int(exec_frame)}));
  EXPECT_FALSE(rvproc_lives(victim));
}

// ---- The system stack ---------------------------------------------------------------------

bool on_own_stack(rvproc* p, const void* sp) {
  // The stack grows down from stack_top, so an address in use lies below it. A process without a
  // stack has a null top and gives false.
  return p->stack_top.get() && sp < p->stack_top.get() &&
         sp >= p->stack_top.get() - RVPROC_BIGSTACK_BYTES;
}
bool ran_on_own_stack;
void note_stack(void*) { ran_on_own_stack = on_own_stack(aproc, ctx_current_sp()); }
void tear_down_everything(void*) {
  destroy_all_rvprocs();
  trace.push_back(50);
}
f32 uses_system_stack() {
  volatile int before = 31;
  // note_stack stores its finding in a global because it runs on the other stack, and the test
  // reads it after the frame.
  system_stack(note_stack, nullptr);
  trace.push_back(int(before));
  // Checks that the process is back on its own stack once the call has returned.
  trace.push_back(on_own_stack(aproc, ctx_current_sp()) ? 1 : 0);
  system_stack(tear_down_everything, nullptr);
  trace.push_back(-1);  // the process is gone: its turn ended on the system stack
  return 1.0f;
}

// Pid 2 is destroyed with the rest before its turn, so it leaves no mark. A process with a stack
// is abandoned in the middle of the call, while one without shares the scheduler's stack and has
// to return through its caller, which adds the -1.
TEST_P(ProcKindTest, SystemStackRunsOffTheProcessStackAndSurvivesItsDestruction) {
  rvproc* p = spawn(GetParam(), 0, 1, uses_system_stack);
  spawn(GetParam(), 1, 2, log_pid);
  frame();
  EXPECT_FALSE(ran_on_own_stack);
  if (GetParam() == NOSTACK) {
    EXPECT_EQ(trace, (std::vector<int>{31, 0, 50, -1}));
  } else {
    EXPECT_EQ(trace, (std::vector<int>{31, 1, 50}));
  }
  EXPECT_FALSE(rvproc_lives(p));
  EXPECT_EQ(first_rvptr(&active_proc_list), nullptr);
}

void restart_everything(void*) {
  destroy_all_rvprocs();
  find_rvproc_pid(0);  // the walk releases the dead nodes, the running one's too
  for (int i = 0; i < 4; ++i)
    spawn(NOSTACK, 9, 60 + i, log_pid, 0, get_rvpdata_generic(16));  // nodes are reused
  trace.push_back(50);
}
f32 restarts_without_reset() {
  system_stack(restart_everything, nullptr);
  return 1.0f;
}

// The newcomers may occupy the very nodes the pass was standing on, so following its old position
// could lead anywhere. The pass has to notice that and end, which leaves trace at 50 alone; the
// new processes get their first turn in the next frame.
TEST_P(ProcKindTest, APassWhoseRunningNodeWasReleasedStopsSafely) {
  spawn(GetParam(), 0, 1, restarts_without_reset);
  spawn(NOSTACK, 5, 2, log_pid);
  frame();
  EXPECT_EQ(trace, (std::vector<int>{50}));
  trace.clear();
  frame();
  EXPECT_EQ(trace, (std::vector<int>{60, 61, 62, 63}));
}

void switch_mode(void*) {
  // Destroying and purging come before the reset, so it finds no live process and no pending free
  // from the old mode.
  destroy_all_rvprocs();
  purge_delayed_mem_frees();
  rv_system_reset();
  spawn(NOSTACK, 0, 70, log_pid);
  spawn(BIG, 0, 71, log_pid);
  trace.push_back(50);
}
f32 switches_mode() {
  system_stack(switch_mode, nullptr);
  trace.push_back(-1);  // only a no-stack process goes on here; it is gone all the same
  return 1.0f;
}

TEST_P(ProcKindTest, AModeSwitchFromATurnStartsTheNewModesProcessesNextFrame) {
  spawn(GetParam(), 0, 1, switches_mode);
  spawn(GetParam(), 1, 2, log_pid);
  // Leaves a delayed free pending when the switch comes. The count of 0 afterwards shows that the
  // purge inside switch_mode took it.
  free_mem_delayed(get_mem(64), 3);
  frame();
  EXPECT_EQ(trace, GetParam() == NOSTACK ? (std::vector<int>{50, -1}) : (std::vector<int>{50}));
  EXPECT_EQ(delayed_mem_free_count(), 0u);
  trace.clear();
  frame();
  EXPECT_EQ(trace, (std::vector<int>{70, 71}));
}

// A turn that asks for the pass to end after it and then dies from inside a call chain, as the
// mode switch does.
f32 ends_the_pass() {
  trace.push_back(aproc->pid);
  // The request returns to the caller and the turn goes on; it takes effect when the turn is over.
  rvproc_end_pass();
  die_from_depth(2);
  return 1.0f;
}

TEST_P(ProcKindTest, ATurnThatEndsThePassLeavesTheRestForTheNextPass) {
  spawn(NOSTACK, 0, 1, log_pid);
  rvproc* ender = spawn(GetParam(), 1, 2, ends_the_pass);
  spawn(GetParam(), 2, 3, log_pid);
  spawn(NOSTACK, 3, 4, log_pid);
  frame();
  EXPECT_EQ(trace, (std::vector<int>{1, 2}));
  EXPECT_FALSE(rvproc_lives(ender));
  // The turn ended from deep inside a call chain and the pass was cut short, and still the
  // scheduler's pointers to the running process must be cleared.
  EXPECT_EQ(aproc, nullptr);
  EXPECT_EQ(apdata, nullptr);
  EXPECT_EQ(aproc_nodestroy, nullptr);
  trace.clear();
  frame();  // a whole pass again
  EXPECT_EQ(trace, (std::vector<int>{1, 3, 4}));
  rvproc_end_pass();  // outside a pass: nothing
  trace.clear();
  frame();
  EXPECT_EQ(trace, (std::vector<int>{1, 3, 4}));
}

void jump_away(void*) { jump_sleep(landing, 0.0f); }
f32 jumps_on_system_stack() {
  trace.push_back(int(exec_frame));
  system_stack(jump_away, nullptr);
  trace.push_back(-1);
  return 1.0f;
}

// Even without a stack of its own the process doesn't come back to its old entry: the jump drops
// both the system stack call and the entry's chain, so no -1 follows. The sleep of 5 is the value
// landing returned.
TEST_P(ProcKindTest, AJumpFromTheSystemStackStartsTheNewEntryAtOnce) {
  exec_frame = 1;
  rvproc* p = spawn(GetParam(), 0, 1, jumps_on_system_stack);
  frame();
  EXPECT_EQ(trace, (std::vector<int>{1, 101}));
  EXPECT_EQ(p->sleep, 5.0f);
  EXPECT_EQ(p->saved_stack.get(), p->stack_top.get());
}

// ---- Faults -------------------------------------------------------------------------------

f32 overruns_its_stack() {
  // The block alone is as large as the whole tiny stack, so together with the calls already on it
  // the writes must pass the end. The volatile keeps the compiler from dropping them.
  volatile u8* block = static_cast<volatile u8*>(__builtin_alloca(RVPROC_TINYSTACK_BYTES));
  for (u32 i = 0; i < RVPROC_TINYSTACK_BYTES; ++i) block[i] = 0;
  return 1.0f;
}

// A death test runs its statement in a child process, so the broken stack doesn't reach the tests
// that follow.
TEST_F(ProcTest, ATinyStackOverrunIsCaughtWithAClearMessage) {
  EXPECT_DEATH(
      {
        spawn(TINY, 0, 0x77, overruns_its_stack);
        frame();
      },
      "pid 0x77 \\(tiny stack.*stack overflow");
}

f32 dispatches() {
  rvproc_dispatch();
  return 1.0f;
}

TEST_F(ProcTest, TheSchedulerIsNotReentered) {
  EXPECT_DEATH(
      {
        spawn(TINY, 0, 1, dispatches);
        frame();
      },
      "rvproc_dispatch called from inside a process's turn");
}

void jumps_from_hook(rvproc*) { jump_sleep(log_pid, 0.0f); }

// The first case has no process at all. In the second one a process is current, but the wake hook
// runs outside its entry's calls, so there is no chain that a jump could abandon.
TEST_F(ProcTest, LeavingTheCallChainOutsideItIsRefused) {
  EXPECT_DEATH(rvproc_sleep(1.0f), "no process is running");
  EXPECT_DEATH(
      {
        rvproc* p = spawn(BIG, 0, 0x55, log_pid);
        p->wake_hook = jumps_from_hook;
        frame();
      },
      "jump_sleep called by process pid 0x55 outside its entry's call chain");
}

}  // namespace
