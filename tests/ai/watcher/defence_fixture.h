// defence_fixture.h -- player 2's computer fighter facing player 1, who attacks, with the random
// draws of a blocking decision at hand and the actions the decisions start read back from player
// 2's fighter process.
#pragma once

#include <vector>

#include "combat/hits/hits.h"
#include "combat/states/states.h"
#include "kernel/proc/rv_mem.h"
#include "tests/ai/watcher/watcher_fixture.h"

constexpr s32 REVERSAL = 5;

class Defence : public WatcherTest {
 protected:
  void SetUp() override {
    WatcherTest::SetUp();
    if (HasFatalFailure()) return;
    FaceOffAtSkill4(3);
    ai().ai_state = DRONE_ATTACK;
    ai().block_started_in_reaction = 0;
    he_attacks();
    // My style: no rows until a test gives a category its one row, button word 2 (slot 0, stick
    // down), which runs nothing.
    table_ = static_cast<style_table_row*>(get_mem(sizeof(style_table_row)));
    row_ = static_cast<u32*>(get_mem(CMD_ROW_WORDS * 4));
    ASSERT_TRUE(table_ && row_);
    *table_ = {};
    for (s32 w = 0; w < CMD_ROW_WORDS; ++w) row_[w] = CMD_END;
    row_[0] = 2;
    table_->buttons[0][2] = {STYLE_KIND_HIS_SCRIPT, 0};
    style_ = {};
    style_.style_table = table_;
    r[1]->active_moveset = r[1]->styles[0] = &style_;
    r[1]->active_style = 0;
  }
  void TearDown() override {
    r[1]->active_moveset = r[1]->styles[0] = nullptr;
    WatcherTest::TearDown();
  }
  void he_attacks() {
    r[0]->state = STATE_ATTACKING;
    r[0]->attack_phase = ATTACK_PHASE_RUNNING;
    r[0]->secondary_state = 0;
    r[0]->attack_info[ATTACK_INFO_COUNTER] = 17;
  }
  style_table_row* style_table() {
    return r[1]->active_moveset ? r[1]->active_moveset->style_table.get() : nullptr;
  }
  // My style's category gets its row.
  void give_rows(s32 category) { table_->ai[category] = {1, row_}; }
  const drone_move_entry* the_move() const { return &table_->buttons[0][2]; }
  void give_reversals() { give_rows(REVERSAL); }
  rvproc_entry* started() { return proc[1]->entry.get(); }
  void reset_action() {
    xfer_proc(proc[1], drone_entry);
    ai().busy = ai().evading = 0;
  }
  // The draws of a blocking decision that passes (the repeat count's, the likelihood's spread
  // and roll, the blocks in a row's) followed by `more`; and of one the likelihood refuses.
  static std::vector<draw> pass_then(std::initializer_list<draw> more = {}) {
    std::vector<draw> v = {{3, 0}, {100, 0}, {5, 4}, {100, 0}, {2, 1}};
    v.insert(v.end(), more);
    return v;
  }
  static std::vector<draw> refused(std::initializer_list<draw> before = {}) {
    std::vector<draw> v = before;
    v.insert(v.end(), {{100, 50}, {5, 4}, {100, 99}});
    return v;
  }
  static void play(const std::vector<draw>& list) {
    std::vector<u16> values;
    for (const draw& d : list) values.push_back(randu0_draw(d.n, d.k));
    random_script(values.data(), u32(values.size()));
  }

  style_table_row* table_ = nullptr;
  u32* row_ = nullptr;
  moveset style_{};
};
