// stance_fixture.h -- two fighters for the tests of the stance returns, the exits and the stance
// loop: the sample stage's fighter models in two records from the pool, each with a fighting
// style of known animations (a held 30-frame stance, a held 20-frame crouch) and his own fighter
// process, the human players on ports 0 and 1 whose held buttons the test sets, in the fight's
// game state, facing each other (player 1 at x = -1, player 2 at x = +1) before the camera at
// (0, 1, 5), so that player 1 stands on the left of the screen. The test moves a fighter's
// process into an entry and steps the frames itself: the frame counters and one pass of the
// processes.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "combat/stance/stance.h"
#include "fight/fighter/fighter.h"
#include "kernel/script/rv_cmdscript.h"

class StanceTest : public testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // A held animation of `frames` frames (one key at each end on bone 0), in game memory.
  anim_script* animation(s32 frames);
  // Player n's process continues in `entry` at the next frame.
  void start(s32 n, rvproc_entry* entry);
  // One frame: both frame counters, then one pass of the processes.
  void frame();
  void frames(s32 count);
  // The entry player n's process runs (it stays while the process sleeps where it stands).
  rvproc_entry* where(s32 n) const;
  // Holds the rows on player n's port (the default map's bits), releasing the others.
  void hold(s32 n, std::initializer_list<s32> rows);
  // Player n's main animation playing `anim` from `frame` at `speed`.
  void play(s32 n, anim_script* anim, f32 frame, f32 speed);
  // Whether the dodge is locked out for player n now.
  bool dodge_locked(s32 n);
  // The script the disc's build assembled (DIR/NAME), copied into game memory (freed at tear-down)
  // and loaded into the slot; null when the file is missing or memory runs out.
  cmo* load_built_script(int slot, const char* dir, const char* name);

  rvpdata_plyr* record[2] = {};
  rvobj* obj[2] = {};
  rvpdata_anim* anim[2] = {};
  rvproc* proc[2] = {};
  moveset style[2] = {};
  anim_script* stance = nullptr;  // 30 frames, the styles' stance
  anim_script* crouch = nullptr;  // 20 frames, the styles' crouch
  anim_script* move = nullptr;    // 61 frames: a move's animation, last frame 60

 private:
  static inline bool started_ = false;
  service_guard services_;
  std::vector<void*> blocks_;
};
