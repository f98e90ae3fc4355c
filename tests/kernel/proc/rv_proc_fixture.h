// rv_proc_fixture.h -- a kernel brought up on the game's heaps for the tests of managed
// objects, processes and general blocks, with a minimal frame loop.
#pragma once

#include <gtest/gtest.h>

#include "kernel/mem/game_heaps.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "kernel/proc/rv_struct.h"

class KernelTest : public testing::Test {
 protected:
  static inline f32 speed = 1.0f;
  static inline bool paused = false;
  service_guard services_;  // the entries the tests replace go back after each test

  void SetUp() override {
    hvMemUserConfigInitMemSystem();
    speed = 1.0f;
    paused = false;
    rv_services.game_speed = &speed;
    rv_services.procs_paused = [] { return paused; };
    rv_system_reset();
  }

  void TearDown() override {
    destroy_all_rvprocs();
    purge_delayed_mem_frees();
  }

  // One frame of the main loop, as far as the kernel takes part in it.
  void frame() {
    ++frames;
    do_delayed_mem_frees();
    rvproc_dispatch();
    purge_master_clean_up_list();
  }

  void run_frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }

  u32 frames = 0;
};

// True when the block lies in the heap's data area.
inline bool in_heap(const _hvMemHeap* heap, const void* block) {
  const u8* p = static_cast<const u8*>(block);
  return heap && p >= heap->dataStart.get() && p < heap->dataEnd.get();
}
