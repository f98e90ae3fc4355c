// fighters_fixture.cpp -- the small fighters on the sample stage.

#include "tests/puzzle/fighters/fighters_fixture.h"

#include <chrono>
#include <thread>

#include "arenas/debris/debris.h"
#include "fight/loop/main_loop.h"
#include "fight/neighbours/neighbours.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_proc.h"
#include "tests/combat/held_animation.h"
#include "tests/game_started.h"

namespace {

// Runs test code inside a fighter's own process. start_verb parks a callable here and sends the
// process into pz_test_hold; the next game_frame_logic lets that body take it and call it, and
// verb_ended reads these two variables to tell run and run_loading when to stop. Both fighters
// share the pair, so only one verb can be in flight at a time.
std::function<void()> pending;
bool returned = false;

}  // namespace

f32 pz_test_hold() {
  // The verb is kept outside the process's stack, which a move that ends abandons.
  static std::function<void()> verb;
  if (pending) {
    // Taken and cleared before the call, so that a verb which never returns here still leaves
    // `pending` empty; verb_ended relies on that.
    verb = std::move(pending);
    pending = nullptr;
    verb();
    // Reached only if the verb comes back; one that sends its process into another body leaves
    // this false.
    returned = true;
  }
  return 1.0f;
}

void PzFighters::SetUpTestSuite() { started_ = start_game_on_sample_disc(); }

void PzFighters::SetUp() {
  ASSERT_TRUE(started_);
  ASSERT_TRUE(sample_stage_enter(2, false));
  // The sample arena's bobbing scenery draws random numbers every tick; the cases script draws.
  destroy_rvprocs_pid(PID_SOBJ_CTRL);
  E = {};
  block_line = 0;
  old_position_state_in_center = 0;
  ctrl = {};
  for (s32 p = 0; p < 2; ++p) pz_board_link(&ctrl, p);
  puzzle_ctrl = &ctrl;
  for (s32 n = 0; n < 2; ++n) {
    sample_fighter* f = sample_fighter_of(n);
    ASSERT_TRUE(f);
    record[n] = get_rvpdata_plyr();
    ASSERT_TRUE(record[n]);
    obj[n] = f->obj;
    record[n]->plyr_num = n;
    record[n]->plyr_info = &g_game_info.players[n];
    g_game_info.players[n].pdata = record[n];
    g_game_info.players[n].obj = obj[n];
    item_set(&record[n]->obj, as_rvhdr(obj[n]));
    rvhdr* anim_process = item_check(&f->anim->process);
    ASSERT_TRUE(anim_process);
    item_set(&record[n]->anim_proc, anim_process);
    xfer_proc(reinterpret_cast<rvproc*>(anim_process), p_anim_idle);
  }
  // A second pass, because each record points at the other's, and record[1] is not filled until
  // the first loop is done.
  for (s32 n = 0; n < 2; ++n) {
    record[n]->his_pdata = record[1 - n];
    record[n]->his_obj = obj[1 - n];
    proc[n] = create_rvproc(8, get_rvproc_bigstack(nullptr), PID_PLYR_PROC + n, pz_test_hold,
                            as_rvhdr(record[n]));
    ASSERT_TRUE(proc[n]);
    proc[n]->wake_hook = pw_plyr_hook;
    proc[n]->sleep_hook = ps_plyr_hook;
    item_set(&record[n]->own_proc, as_rvhdr(proc[n]));
  }
  // Cleared before the first frame below, or the new processes would run a verb left over from an
  // earlier test.
  pending = nullptr;
  returned = false;
  E.line_dir = {-1.0f, 0.0f, 0.0f};
  E.cross_dir = {0.0f, 0.0f, -1.0f};
  place(0, -0.5f);
  place(1, 0.5f);
  pz_fighter_calculate_start_pos();
  game_frame_logic();  // the processes' first, empty turns
}

void PzFighters::TearDown() {
  random_script(nullptr, 0);
  puzzle_ctrl = nullptr;
  for (void* b : blocks_) free_mem(b);
  blocks_.clear();
  E = {};
  gamelogic_jump(JUMP_FIGHT, p_idle);
}

void PzFighters::rolls(std::initializer_list<u32> values) {
  std::vector<u16> draws;
  for (u32 v : values) draws.push_back(randu0_draw(100, v));
  random_script(draws.data(), u32(draws.size()));
}

void PzFighters::place(s32 n, f32 x, f32 z) {
  RVVECTOR pos = {x, obj[n]->pos.y, z}, ang = obj[n]->ang;
  move_player(obj[n], &pos, &ang);
}

rvproc_entry* PzFighters::body_of(s32 n) const { return proc[n]->entry.get(); }
void PzFighters::hold(s32 n) { xfer_proc(proc[n], pz_test_hold); }

s32 PzFighters::run(s32 n, const std::function<void()>& verb, s32 limit) {
  start_verb(n, verb);
  for (s32 tick = 0; tick < limit; ++tick) {
    game_frame_logic();
    // The count starts at 0: a verb that finishes in its first frame returns 0, so callers must
    // test for -1 and not for zero.
    if (verb_ended(n)) return tick;
  }
  return -1;
}

s32 PzFighters::run_loading(s32 n, const std::function<void()>& verb) {
  start_verb(n, verb);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (s32 tick = 0; std::chrono::steady_clock::now() < give_up; ++tick) {
    game_frame_logic();
    if (verb_ended(n)) return tick;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

void PzFighters::start_verb(s32 n, const std::function<void()>& verb) {
  hold(n);
  pending = verb;
  returned = false;
}

bool PzFighters::verb_ended(s32 n) const {
  // The second half catches a verb that jumped away: it was taken, and the process's entry is no
  // longer the holding body. A verb that merely sleeps keeps the entry and still counts as
  // running.
  return returned || (!pending && body_of(n) != pz_test_hold);
}

void PzFighters::bar(s32 player, f32 level) {
  ctrl.boards[player].super_bar = level * PZ_SUPER_BAR_FULL;
}

void PzFighters::gems(s32 player, s32 count) {
  pz_board* board = &ctrl.boards[player];
  for (s32 i = 0; i < PZ_COLUMNS * PZ_ROWS; ++i) board->cells[i] = {};
  // A count beyond the board's cells is cut off at the last cell. Gem number PZ_ROWS is the first
  // to go into the second column, at (0, 1).
  for (s32 i = 0; i < count && i < PZ_COLUMNS * PZ_ROWS; ++i)
    pz_at(board, i % PZ_ROWS, i / PZ_ROWS)->type = 1;
}

anim_script* PzFighters::animation(s32 frames) { return held_animation(frames, &blocks_); }
