// anim_fixture.h -- two fighters for the move verbs' tests: the sample stage's fighter models in
// two records from the pool, each record's main animation process idle so that the verbs step it
// by hand, animations of known length written by the animation writer, and a verb run inside
// player 1's own fighter process, the frames stepped by the test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "combat/anim/anim_verbs.h"

class MoveVerbs : public testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // A held animation of `frames` frames (one key at each end on bone 0), loaded in game memory.
  anim_script* animation(s32 frames);
  // Runs `verb` inside player 1's fighter process (own stack, the fighter hooks) from the next
  // frame on, and steps frames until it returns; the ticks it slept, or -1 when it was still
  // running after `limit` frames.
  s32 run(const std::function<void()>& verb, s32 limit = 200);

  // Player n's record, object and main animation state.
  rvpdata_plyr* record[2] = {};
  rvobj* obj[2] = {};
  rvpdata_anim* anim[2] = {};
  anim_script* held30 = nullptr;  // 30 frames: 0 to 29

 private:
  static inline bool started_ = false;
  service_guard services_;
  std::vector<void*> blocks_;
  addr32<anim_script> shared_saved_[2] = {};
};
