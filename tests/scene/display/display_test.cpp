// display_test.cpp -- the render-state router and the default state of a 3D pass, fog, and the
// graphics breakpoint and draw-done queue: interrupts in either order, entries sharing an address,
// noted entries, the queue's capacity, and the draw-done wait with a full or held queue.

#include "tests/scene/render/render_fixture.h"

namespace {

using strings = std::vector<std::string>;

// The log shows the order once the destination arrives: the held source goes out first, then the
// destination.
TEST_F(RenderTest, ASourceBlendIsHeldUntilTheNextDestinationBlend) {
  // The answer is 1 although the renderer has not been told anything yet, so a caller cannot tell
  // from it that the blend is in force.
  EXPECT_EQ(set_render_state(rwRENDERSTATESRCBLEND, rwBLENDONE), 1);
  EXPECT_TRUE(log_.empty()) << "a source blend alone reaches nothing";
  EXPECT_EQ(set_render_state(rwRENDERSTATEDESTBLEND, rwBLENDZERO), 1);
  EXPECT_EQ(log_, (strings{"state 10 2", "state 11 1"}));
  u32 src = 0, dst = 0;
  // Reads the values back from the renderer itself, which proves that they took effect and were
  // not merely logged.
  RwRenderStateGet(rwRENDERSTATESRCBLEND, &src);
  RwRenderStateGet(rwRENDERSTATEDESTBLEND, &dst);
  EXPECT_EQ(src, u32(rwBLENDONE));
  EXPECT_EQ(dst, u32(rwBLENDZERO));
}

TEST_F(RenderTest, TheRouterSendsEachStateItsWay) {
  struct Case {
    s32 state, value;
    strings expected;
  } cases[] = {
      {rwRENDERSTATEZTESTENABLE, 0, {"state 6 0"}},
      {rwRENDERSTATEZWRITEENABLE, 1, {"state 8 1"}},
      {rwRENDERSTATETEXTUREFILTER, 1, {"state 9 1"}},
      {rwRENDERSTATEVERTEXALPHAENABLE, 1, {"state 12 1"}},
      {rwRENDERSTATECULLMODE, 1, {"state 20 1"}},
      {rwRENDERSTATEFOGENABLE, 1, {"state 14 1"}},
  };
  for (const Case& c : cases) {
    // Cleared for each state, so an extra call made for one of them cannot hide among the others.
    log_.clear();
    EXPECT_EQ(set_render_state(c.state, c.value), 1);
    EXPECT_EQ(log_, c.expected) << "state " << c.state;
  }
  // A state the renderer refuses answers its result.
  EXPECT_EQ(set_render_state(rwRENDERSTATEFOGTYPE, 9), 0);
}

TEST_F(RenderTest, TheDefaultStateOfA3DPass) {
  // Leaves a source blend held on purpose. The log below has only the default source, 5, so the
  // held value is replaced and never reaches the renderer.
  set_render_state(rwRENDERSTATESRCBLEND, rwBLENDONE);
  log_.clear();
  setup_default_render_state();
  EXPECT_EQ(log_, (strings{"state 20 2", "state 8 1", "state 6 1", "state 7 2", "state 10 5",
                           "state 11 6", "state 14 0"}));
  EXPECT_EQ(cached_rs_src_blend, rwBLENDSRCALPHA);
}

// The packed colour has alpha in the top byte, then red, green and blue. Green 0.5 gives 127.5,
// which is cut down to 0x7F, hence 0xFFFF7F00.
TEST_F(RenderTest, FogColourIsPackedAndFogOffLeavesTheFogPlane) {
  fog_color_real = {1.0f, 0.5f, 0.0f, 1.0f};
  fog_distance = 7.5f;
  turn_fog_on();
  update_fog_render_states();
  EXPECT_EQ(fog_color, 0xFFFF7F00u);
  EXPECT_EQ(log_, (strings{"state 14 1", "state 16 1", "state 15 " + std::to_string(0xFFFF7F00u)}));
  EXPECT_FLOAT_EQ(RwCameraGetFogDistance(Camera), 7.5f);

  // With fog off only the enable state is sent. The new distance of 3.0 is not passed on, so the
  // camera keeps 7.5.
  turn_fog_off();
  fog_distance = 3.0f;
  log_.clear();
  update_fog_render_states();
  EXPECT_EQ(log_, (strings{"state 14 0"}));
  EXPECT_FLOAT_EQ(RwCameraGetFogDistance(Camera), 7.5f);

  // The colour set at the start survived the first turn on, but not this off and on again.
  turn_fog_on();
  update_fog_render_states();
  EXPECT_EQ(fog_color, 0xFF000000u) << "fog turned on again is black";
}

// ---- The breakpoint queue: interrupts called directly -------------------------------------------

class BreakPtQueue : public RenderTest {
 protected:
  // The queue's callbacks are plain functions, so they reach the running test's list through this
  // pointer, which SetUp sets anew for each test.
  static inline strings* calls = nullptr;
  // The user pointer must be a C string whenever the callback can run. Tests that pass null rely
  // on their entries not being reached.
  static void note_call(void* user) { calls->push_back(static_cast<const char*>(user)); }
  // Restarting from inside the callback lets the queue move past the entry. With the plain note
  // the entry stays pending until someone restarts it, unless it is a draw-done entry.
  static void note_and_restart(void* user) {
    note_call(user);
    HVL_GCN_RW_RestartFromGxBreakPtCurrent();
  }
  // FIFO addresses far ahead of anything the test issues, so the processor never reaches them.
  static void* address(u32 n) { return static_cast<u8*>(GXGetCPUFifo()->base) + 0x20000 + n * 32; }
  void SetUp() override {
    RenderTest::SetUp();
    calls = &calls_;
    HVL_GCN_RW_ActivateGxBreakPtQueue();
  }
  // The append call has no argument for the draw-done kind, so it is marked afterwards, and only
  // if the queue had room.
  RwGxBreakPt* append_draw_done(void* at, const char* name) {
    RwGxBreakPt* e = HVL_GCN_RW_AppendGxBreakPtQueue(at, 1, note_call, const_cast<char*>(name));
    if (e) e->draw_done = 1;
    return e;
  }
  strings calls_;
};

// The early draw-done interrupt is only counted. The breakpoint then runs the first entry, whose
// restart moves on to the second, and that one finds its draw-done already there and finishes in
// the same call.
TEST_F(BreakPtQueue, EntriesAtOneAddressAreHandledInOneInterrupt) {
  HVL_GCN_RW_AppendGxBreakPtQueue(address(1), 1, note_and_restart, const_cast<char*>("frame"));
  append_draw_done(address(1), "done");
  HVL_GCN_RW_GxDrawDoneCallback_General();  // the draw-done interrupt comes first
  EXPECT_TRUE(calls_.empty());
  HVL_GCN_RW_GxBreakPtCallback_General();
  EXPECT_EQ(calls_, (strings{"frame", "done"}));
  EXPECT_EQ(RwGxBreakPt_Q.count, 0);
  EXPECT_EQ(RwGxBreakPt_Q.breakpoint_active, 0);
}

TEST_F(BreakPtQueue, ADrawDoneEntryRunsInWhicheverInterruptComesSecond) {
  append_draw_done(address(1), "done");
  HVL_GCN_RW_GxBreakPtCallback_General();  // the breakpoint first: the entry waits
  EXPECT_TRUE(calls_.empty());
  // The entry has been reached but still lacks its draw-done, so it stays in the queue as pending.
  EXPECT_EQ(RwGxBreakPt_Q.pending, 1);
  HVL_GCN_RW_GxDrawDoneCallback_General();
  EXPECT_EQ(calls_, (strings{"done"}));
  EXPECT_EQ(RwGxBreakPt_Q.count, 0);
  EXPECT_EQ(RwGxBreakPt_Q.draw_done_balance, 0);
}

TEST_F(BreakPtQueue, ANotedEntryIsSkippedUntilActivated) {
  // The second argument is 0 here, so the entry takes index 0 in the queue but the breakpoint is
  // not set for it.
  HVL_GCN_RW_AppendGxBreakPtQueue(address(1), 0, note_and_restart, const_cast<char*>("noted"));
  HVL_GCN_RW_AppendGxBreakPtQueue(address(2), 1, note_and_restart, const_cast<char*>("second"));
  EXPECT_EQ(RwGxBreakPt_Q.active_index, 1) << "the breakpoint waits at the first active entry";
  HVL_GCN_RW_ActivateGxBreakPt(address(1));
  EXPECT_EQ(RwGxBreakPt_Q.active_index, 0) << "activated, the breakpoint moves to it";
  HVL_GCN_RW_GxBreakPtCallback_General();
  EXPECT_EQ(calls_, (strings{"noted"}));

  // A noted entry that is never activated is passed over.
  calls_.clear();
  HVL_GCN_RW_AppendGxBreakPtQueue(address(3), 0, note_and_restart, const_cast<char*>("never"));
  HVL_GCN_RW_AppendGxBreakPtQueue(address(4), 1, note_and_restart, const_cast<char*>("fourth"));
  // Two interrupts are enough for three entries: the first handles the one left from above, the
  // second steps over the inactive entry to the last. The final count of 0 shows that the skipped
  // entry was removed too.
  for (s32 i = 0; i < 2; ++i) HVL_GCN_RW_GxBreakPtCallback_General();
  EXPECT_EQ(calls_, (strings{"second", "fourth"}));
  EXPECT_EQ(RwGxBreakPt_Q.count, 0);
}

TEST_F(BreakPtQueue, TheSeventeenthOutstandingEntryIsRefused) {
  for (u32 i = 0; i < 16; ++i)
    EXPECT_NE(HVL_GCN_RW_AppendGxBreakPtQueue(address(i), 1, note_call, nullptr), nullptr);
  EXPECT_EQ(HVL_GCN_RW_AppendGxBreakPtQueue(address(16), 1, note_call, nullptr), nullptr);
  // The refused append leaves the sixteen entries as they were.
  EXPECT_EQ(RwGxBreakPt_Q.count, 16);
}

TEST_F(BreakPtQueue, ADrawDoneCallbackIntoAFullQueueRunsAtOnce) {
  // No interrupt is raised in this test, so these callbacks stay silent and the only note must
  // come from the insert below.
  for (u32 i = 0; i < 16; ++i)
    HVL_GCN_RW_AppendGxBreakPtQueue(address(i), 1, note_call, const_cast<char*>("held"));
  HVL_GCN_RW_InsertGxDrawDoneCallback(note_call, const_cast<char*>("done"));
  EXPECT_EQ(calls_, (strings{"done"}));
}

TEST_F(BreakPtQueue, TheDrawDoneWaitEndsEvenWhenAnEarlierEntryHoldsTheQueue) {
  // An entry at the processor's position whose callback never asks to move on.
  void* here = nullptr;
  GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &here);
  HVL_GCN_RW_AppendGxBreakPtQueue(here, 1, note_call, const_cast<char*>("holder"));
  // The wait's own entry sits behind the holder and cannot be reached, yet the call returns. The
  // holder has run and is still pending.
  gx_draw_done_wait();
  EXPECT_EQ(calls_, (strings{"holder"}));
  EXPECT_EQ(RwGxBreakPt_Q.pending, 1);
  // Released, the queue reaches the wait's entry as well.
  HVL_GCN_RW_RestartFromGxBreakPtCurrent();
  GXWaitDrawDone();
  EXPECT_EQ(RwGxBreakPt_Q.count, 0);
}

// Uses the plain fixture, without the activation call that the queue tests make in SetUp.
TEST_F(RenderTest, TheDrawDoneWaitGoesThroughTheQueue) {
  gx_draw_done_wait();
  EXPECT_EQ(RwGxBreakPt_bQInitialized, 1);
  EXPECT_EQ(RwGxBreakPt_Q.count, 0) << "the wait's entry was reached and passed";
  EXPECT_EQ(RwGxBreakPt_Q.breakpoint_active, 0);
}

TEST_F(RenderTest, FramesMarkTheirEndWithABreakpointTheProcessorReaches) {
  // The counter is global and runs on between tests, so only its difference counts.
  const u32 before = gx_frames_reached;
  for (s32 i = 0; i < 5; ++i) Render();
  // Frames are marked when the graphics processor reaches them, which may be after Render returns,
  // so the count is read only after this wait.
  GXWaitDrawDone();
  EXPECT_EQ(gx_frames_reached - before, 5u);
  EXPECT_EQ(RwGxBreakPt_Q.count, 0);
}

}  // namespace
