// anim_fixture.cpp -- the two fighters of the move verbs' tests on the sample stage.

#include "tests/combat/anim/anim_fixture.h"

#include "fight/loop/main_loop.h"
#include "fight/neighbours/neighbours.h"
#include "kernel/proc/rv_mem.h"
#include "tests/combat/held_animation.h"
#include "tests/game_started.h"

namespace {

// The verb that player 1's process runs at its next turn, and whether it has returned.
std::function<void()> pending;
bool returned = false;

f32 p_run_pending() {
  if (pending) {
    std::function<void()> verb = std::move(pending);
    pending = nullptr;
    verb();
    returned = true;
  }
  return 1.0f;
}

}  // namespace

void MoveVerbs::SetUpTestSuite() { started_ = start_game_on_sample_disc(); }

void MoveVerbs::SetUp() {
  ASSERT_TRUE(started_);
  ASSERT_TRUE(sample_stage_enter(2, false));
  for (s32 n = 0; n < 2; ++n) {
    sample_fighter* f = sample_fighter_of(n);
    ASSERT_TRUE(f);
    record[n] = get_rvpdata_plyr();
    ASSERT_TRUE(record[n]);
    obj[n] = f->obj;
    anim[n] = f->anim;
    record[n]->plyr_num = n;
    record[n]->plyr_info = &g_game_info.players[n];
    g_game_info.players[n].pdata = record[n];
    item_set(&record[n]->obj, as_rvhdr(obj[n]));
    rvhdr* process = item_check(&anim[n]->process);
    ASSERT_TRUE(process);
    item_set(&record[n]->anim_proc, process);
    xfer_proc(reinterpret_cast<rvproc*>(process), p_anim_idle);  // the verbs step it by hand
  }
  for (s32 n = 0; n < 2; ++n) {
    record[n]->his_pdata = record[1 - n];
    record[n]->his_obj = obj[1 - n];
  }
  held30 = animation(30);
  ASSERT_TRUE(held30);
  set_anim_script(anim[0], held30, MOVE_ANIM_FLAGS);
  anim[0]->cur.speed = 1.0f;
  shared_saved_[0] = shared_ani[SHARED_ANI_TURN_AROUND];
  shared_saved_[1] = shared_ani[SHARED_ANI_TURN_TO_POSITION];
  pending = nullptr;
  returned = false;
  rvproc* p = create_rvproc(8, get_rvproc_bigstack(nullptr), PID_PLYR_PROC, p_run_pending,
                            as_rvhdr(record[0]));
  ASSERT_TRUE(p);
  p->wake_hook = pw_plyr_hook;
  p->sleep_hook = ps_plyr_hook;
  game_frame_logic();  // the process's first, empty turn
}

void MoveVerbs::TearDown() {
  shared_ani[SHARED_ANI_TURN_AROUND] = shared_saved_[0];
  shared_ani[SHARED_ANI_TURN_TO_POSITION] = shared_saved_[1];
  reset_game_speed();
  for (void* b : blocks_) free_mem(b);  // before the mode switch renews the heap they came from
  blocks_.clear();
  gamelogic_jump(JUMP_FIGHT, p_idle);  // the stage, its processes and the records go
}

anim_script* MoveVerbs::animation(s32 frames) { return held_animation(frames, &blocks_); }

s32 MoveVerbs::run(const std::function<void()>& verb, s32 limit) {
  pending = verb;
  returned = false;
  for (s32 frames = 1; frames <= limit; ++frames) {
    game_frame_logic();
    if (returned) return frames - 1;
  }
  return -1;
}
