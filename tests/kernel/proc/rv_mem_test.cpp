// rv_mem_test.cpp -- general blocks, delayed frees counted in frames, the draw-done wait, and the
// order of the kernel's start-up and reset steps.

#include <string>
#include <vector>

#include "tests/kernel/proc/rv_proc_fixture.h"

namespace {

// Tests read wave_blocks() at a chosen point and compare later counts with that reading, so they
// don't depend on how many blocks the heap already held. This works only for sizes that get a
// block of their own in the wave heap, since one served from inside a fixed-block heap would not
// move the count.
class MemTest : public KernelTest {
 protected:
  // Blocks the wave heap holds directly (its fixed-block heaps count as one block each).
  static u32 wave_blocks() { return wave_heap->blockCount; }
};

TEST_F(MemTest, GeneralBlocksComeFromTheWaveHeap) {
  void* b = get_mem(100);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(in_heap(wave_heap, b));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
  // Read while b is still held, so the free must bring the count down by exactly one.
  const u32 before = wave_blocks();
  free_mem(b);
  EXPECT_EQ(wave_blocks(), before - 1);
  free_mem(nullptr);
  // A request too large to satisfy must come back as null, so callers can test for it.
  EXPECT_EQ(get_mem(0x7FFFFFF0u), nullptr);
}

TEST_F(MemTest, DelayedFreesComeDueAfterTheirFrameCount) {
  struct Case {
    s32 frames;
    int freed_at;  // the call of do_delayed_mem_frees that frees the block
  };
  // A count of n is used up on the nth walk: with 3, calls 1 and 2 leave the count at held and
  // call 3 drops it to held - 1. Zero and negative counts act like 1. The fifth call goes past the
  // longest wait, 4, to show that the block is freed only once.
  for (Case c : {Case{1, 1}, Case{3, 3}, Case{4, 4}, Case{0, 1}, Case{-2, 1}}) {
    SCOPED_TRACE(c.frames);
    void* b = get_mem(64);
    const u32 held = wave_blocks();
    free_mem_delayed(b, c.frames);
    EXPECT_EQ(wave_blocks(), held);  // never at once
    for (int call = 1; call <= 5; ++call) {
      do_delayed_mem_frees();
      EXPECT_EQ(wave_blocks(), call >= c.freed_at ? held - 1 : held) << "call " << call;
    }
    EXPECT_EQ(delayed_mem_free_count(), 0u);
  }
}

TEST_F(MemTest, PurgeFreesEverythingQueued) {
  // Taken before the three blocks exist, so matching it at the end shows that each of them went
  // back, whatever its frame count.
  const u32 before = wave_blocks();
  for (s32 frames : {1, 3, 4}) free_mem_delayed(get_mem(64), frames);
  EXPECT_EQ(delayed_mem_free_count(), 3u);
  purge_delayed_mem_frees();
  EXPECT_EQ(delayed_mem_free_count(), 0u);
  EXPECT_EQ(delayed_free_list.get(), nullptr);
  EXPECT_EQ(wave_blocks(), before);
}

TEST_F(MemTest, WithoutAFreeNodeTheBlockStillWaitsItsFrames) {
  rvlist hoard = nullptr;
  rvhdr* keeper = get_rvhdr_generic(16);
  // Inserting the same header until the insert fails uses up the free list nodes, so the delayed
  // frees below have to be queued without one.
  while (rv_insert_no_own(keeper, &hoard)) {
  }
  void* a = get_mem(64);
  void* b = get_mem(64);
  const u32 held = wave_blocks();
  // The block queued first has the longer wait. b must go on the first walk and a on the second,
  // so each block keeps its own count whatever the queueing order.
  free_mem_delayed(a, 2);
  free_mem_delayed(b, 1);
  EXPECT_EQ(wave_blocks(), held);
  EXPECT_EQ(delayed_mem_free_count(), 2u);
  do_delayed_mem_frees();
  EXPECT_EQ(wave_blocks(), held - 1);
  do_delayed_mem_frees();
  EXPECT_EQ(wave_blocks(), held - 2);
  // However many blocks wait without a node, none is freed early.
  constexpr u32 many = 1500;
  // With a wait of 2, the first walk must leave all 1500 blocks in place and the second must free
  // them together, taking the count from held - 2 + 1500 back to held - 2.
  for (u32 i = 0; i < many; ++i) free_mem_delayed(get_mem(16), 2);
  EXPECT_EQ(delayed_mem_free_count(), many);
  EXPECT_EQ(wave_blocks(), held - 2 + many);
  do_delayed_mem_frees();
  EXPECT_EQ(wave_blocks(), held - 2 + many);
  do_delayed_mem_frees();
  EXPECT_EQ(wave_blocks(), held - 2);
  discard_list(&hoard);
}

TEST_F(MemTest, FontBuffersAreReleasedAfterEachWalk) {
  // Static so that the lambda can reach it without a capture. It keeps its value if the test runs
  // again in the same process, hence the reset to zero.
  static int released;
  released = 0;
  rv_services.pfxfont_release_delayed_vertex_buffers = [] { ++released; };
  // Three frames outlast the two run below, so a block is still queued when the purge makes the
  // third release call.
  free_mem_delayed(get_mem(64), 3);
  run_frames(2);
  EXPECT_EQ(released, 2);
  purge_delayed_mem_frees();
  EXPECT_EQ(released, 3);
}

TEST_F(MemTest, TheDrawDoneWaitGoesThroughTheDisplaysQueueOnceInstalled) {
  static int waits;
  waits = 0;
  // The hook starts out null, and the call must then return without going through it.
  rv_services.gx_draw_done_wait = nullptr;
  GProfile_GCN_GxDrawDone();  // no display yet: nothing to wait for
  rv_services.gx_draw_done_wait = [] { ++waits; };
  GProfile_GCN_GxDrawDone();
  EXPECT_EQ(waits, 1);
}

// At namespace scope so that the recording lambdas can append to it without captures.
std::vector<std::string> steps;

// Swaps the service hooks for recorders that log their own name, plus the argument where there is
// one, as in "pause_procs 0". The real services don't run, so a test sees only the order and
// arguments of the calls. Call it just before the code under test, because it also empties the
// log.
void record_services() {
  steps.clear();
  decltype(rv_services)& s = rv_services;
#define STEP(field) s.field = [] { steps.push_back(#field); }
#define STEP_ARG(field, type) \
  s.field = [](type v) { steps.push_back(#field " " + std::to_string(v)); }
  STEP(init_global_vars);
  STEP(reset_ani_data_space);
  STEP(init_weapon_trails);
  STEP(start_obj_proc);
  STEP(init_2d_obj_lists);
  STEP(start_bone_hierarchy_proc);
  STEP(start_cloth_proc);
  STEP(start_morph_proc);
  // Written out by hand because STEP_ARG takes a single argument. The colour is logged as numbers,
  // such as "0,0,0,255".
  s.set_background_color = [](u8 r, u8 g, u8 b, u8 a) {
    steps.push_back("set_background_color " + std::to_string(r) + "," + std::to_string(g) + "," +
                    std::to_string(b) + "," + std::to_string(a));
  };
  STEP(init_font_system);
  STEP(init_rvpdata_plyrs);
  STEP_ARG(pause_procs, s32);
  STEP_ARG(set_force_bgnd_num, s32);
  STEP_ARG(set_mode_of_play, s32);
  STEP(clear_play_time_counters);
  STEP(init_port_info_struct);
  STEP(clear_game_settings_words);
  STEP(init_cmdscript_system);
  STEP(clear_game_info_word);
  STEP_ARG(atm_reset_current_page, s32);
  STEP(reset_game_state);
  STEP_ARG(push_game_state, s32);
  STEP(init_player_switch_maps);
  STEP(init_plyr_info_structs);
  STEP(init_bet_info_struct);
#undef STEP
#undef STEP_ARG
}

// Both order tests share this list. The comparison is exact, so a missing, extra or moved step
// fails, and so does a changed argument. A change to the reset sequence has to be made here too.
const std::vector<std::string> reset_steps = {"init_global_vars",
                                              "reset_ani_data_space",
                                              "init_rvpdata_plyrs",
                                              "pause_procs 0",
                                              "init_weapon_trails",
                                              "start_obj_proc",
                                              "init_2d_obj_lists",
                                              "start_bone_hierarchy_proc",
                                              "start_cloth_proc",
                                              "start_morph_proc",
                                              "set_background_color 0,0,0,255",
                                              "init_font_system"};

TEST_F(MemTest, ResetRunsItsStepsInOrder) {
  record_services();
  rv_system_reset();
  EXPECT_EQ(steps, reset_steps);
}

TEST_F(MemTest, StartUpRunsItsStepsInOrderAroundTheReset) {
  record_services();
  rv_system_init();
  std::vector<std::string> expected = {"set_force_bgnd_num -1",     "set_mode_of_play 13",
                                       "clear_play_time_counters",  "init_port_info_struct",
                                       "clear_game_settings_words", "init_cmdscript_system",
                                       "clear_game_info_word",      "atm_reset_current_page 0",
                                       "reset_game_state",          "push_game_state 0"};
  // The whole reset sequence sits between the two halves of start-up: 10 steps before it, its own
  // 12, then 3 after, 25 in all.
  expected.insert(expected.end(), reset_steps.begin(), reset_steps.end());
  expected.insert(expected.end(),
                  {"init_player_switch_maps", "init_plyr_info_structs", "init_bet_info_struct"});
  EXPECT_EQ(steps, expected);
  EXPECT_EQ(rvptr_free_count(), u32(get_rvptr_count()));
  EXPECT_EQ(active_proc_list.get(), nullptr);
}

TEST_F(MemTest, ResetForgetsTheLastModesListsAndProcesses) {
  // Leaves a list entry, a queued free and a process behind, so the reset has something of each
  // kind to clear. No frame runs before the reset, so the four-frame free cannot have come due by
  // itself.
  rv_insert(get_rvhdr_generic(16), &master_clean_up_list);
  free_mem_delayed(get_mem(64), 4);
  u32 flags = 0;
  create_rvproc(0, get_rvproc_bigstack(&flags), 1, p_idle, nullptr);
  rv_system_reset();
  EXPECT_EQ(master_clean_up_list.get(), nullptr);
  EXPECT_EQ(delayed_mem_free_count(), 0u);
  EXPECT_EQ(find_rvproc_pid(1), nullptr);
  // Every list node must be free again, including the one that held the clean-up list entry.
  EXPECT_EQ(rvptr_free_count(), rvptr_count);
  run_frames(2);  // a clean frame loop afterwards
}

}  // namespace
