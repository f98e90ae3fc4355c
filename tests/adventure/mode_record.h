// mode_record.h -- a suite on the started game whose tests run on a mode record of their own: set
// up cleared, with an empty game-mode stack, as the adventure's record, and taken away again after
// each test. The record lies in static storage, so that its 32-bit address can be kept by what the
// test runs. A test that needs the hero gets him from make_hero: the hero's object, his state
// process and the animation entries up to the portal's, held animations of known lengths. The
// blocks of held animations in blocks_ are freed after each test.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "adventure/hero/hero.h"
#include "adventure/tarvel/tarvel.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/section/section.h"
#include "scene/obj/rv_obj.h"
#include "tests/combat/held_animation.h"

// The adventure's section slots (scheme 1, which the mode sets) while it lives, so that art loads
// into the mode's slots find them; the scheme before comes back after.
struct adventure_section_scheme {
  adventure_section_scheme() : before(get_current_section_memory_scheme()) {
    set_section_memory_scheme(1);
  }
  ~adventure_section_scheme() {
    if (before >= 0) set_section_memory_scheme(before);
  }
  adventure_section_scheme(const adventure_section_scheme&) = delete;
  adventure_section_scheme& operator=(const adventure_section_scheme&) = delete;
  s32 before;
};

// Game is the started game's suite (GameOnSampleDisc, QuietGameOnSampleDisc). A fixture that
// overrides SetUp calls this one first and returns on a fatal failure.
template <class Game>
class OnModeRecord : public Game {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Game::started_);
    record_ = {};
    record_.game_mode_top = -1;
    tarvel_pdata = &record_;
  }
  void TearDown() override {
    destroy_hero();
    for (void* b : blocks_) free_mem(b);
    blocks_.clear();
    tarvel_pdata = nullptr;
  }

  // Fills the animation entries through the portal's, entry i with a held animation of
  // frames(i) frames, and gives the record the hero: object 0x9003 and his state process,
  // playing entry 0.
  void make_hero(s32 (*frames)(s32 entry)) {
    made_hero_ = true;
    for (s32 i = 0; i <= HERO_PORTAL_ANIMATION; ++i)
      tarvel_animations[i] = held_animation(frames(i), &blocks_);
    tarvel_animation_count = HERO_PORTAL_ANIMATION + 1;
    hero_ = get_rvobj_frame(0x9003, nullptr);
    ASSERT_NE(hero_, nullptr);
    process_ = make_hero_process(hero_, hero_animation(0));
    ASSERT_NE(process_, nullptr);
    ASSERT_EQ(as_rvobj(item_check(&record_.hero)), hero_);
  }
  // Takes away the hero's process and object where they are still there and empties the
  // animation entries (TearDown frees their blocks); nothing when make_hero made nothing.
  void destroy_hero() {
    if (!made_hero_) return;
    made_hero_ = false;
    if (process_ && rvproc_lives(process_)) rvhdr_destroy(&process_->hdr);
    if (hero_ && item_check(&record_.hero)) destroy_rvobj(hero_);
    for (auto& entry : tarvel_animations) entry = nullptr;
    tarvel_animation_count = 0;
    hero_ = nullptr;
    process_ = nullptr;
  }

  static inline tarvel_pdata_t record_;
  rvobj* hero_ = nullptr;
  rvproc* process_ = nullptr;
  std::vector<void*> blocks_;

 private:
  bool made_hero_ = false;
};
