// fighters_fixture.h -- the two sample-stage fighters as the puzzle's small fighters: their records
// and objects, a fighter process each that holds (so that a test sees which body the engine sent
// it into) or runs a verb the test gives it, a control block for the super bars and the gem counts,
// the engine record fresh, and the fighters on a line along x (player 0 on the left).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "fight/fighter/fighter.h"
#include "kernel/math/mtrand2.h"
#include "puzzle/fighters/fighters.h"
#include "puzzle/puzzle.h"

class PzFighters : public testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  pz_fighters_engine& E = g_pz_fighters_engine;

  // The rolls of the next randu0(100) draws.
  static void rolls(std::initializer_list<u32> values);
  // Player n stands at (x, y, z) on the ground plane (his own height kept).
  void place(s32 n, f32 x, f32 z = 0.0f);
  // The body player n's process was last sent into (its entry).
  rvproc_entry* body_of(s32 n) const;
  void hold(s32 n);  // back into the holding body
  // Runs `verb` inside player n's process at its next turn and steps frames until it returns (or
  // its process moves on); the ticks it took, or -1 after `limit`.
  s32 run(s32 n, const std::function<void()>& verb, s32 limit = 300);
  // The same for a verb that waits on file loads: frames a millisecond apart, so the file thread
  // keeps pace however busy the machine is, until it returns or 30 seconds have passed.
  s32 run_loading(s32 n, const std::function<void()>& verb);
  // Board `player`'s super bar at `level` (0 to 1).
  static void bar(s32 player, f32 level);
  // Board `player` holds `count` gems (columns filled from the left, bottom up).
  static void gems(s32 player, s32 count);
  anim_script* animation(s32 frames);

  rvpdata_plyr* record[2] = {};
  rvobj* obj[2] = {};
  rvproc* proc[2] = {};
  static inline pz_ctrl ctrl;

 private:
  void start_verb(s32 n, const std::function<void()>& verb);
  bool verb_ended(s32 n) const;
  static inline bool started_ = false;
  service_guard services_;
  std::vector<void*> blocks_;
};

f32 pz_test_hold();
