// stance_fixture.cpp -- the two fighters of the stance tests on the sample stage.

#include "tests/combat/stance/stance_fixture.h"

#include <cstring>
#include <filesystem>

#include "combat/states/states.h"
#include "fight/game/game_info.h"
#include "fight/loop/main_loop.h"
#include "fight/neighbours/neighbours.h"
#include "fight/pads/pads.h"
#include "kernel/proc/rv_mem.h"
#include "tests/combat/held_animation.h"
#include "tests/game_started.h"
#include "tests/test_disc.h"

namespace {

// Builds a two-player fight around the sample stage's models and lets a test step it frame by
// frame. SetUp ties each model to a record, a style, a port and a process of its own, then
// cross-links the two records once both exist. A test then sets the animation and the held
// buttons, moves a process into an entry and calls frame() to let it run. TearDown frees the
// fixture's memory blocks before it leaves the fight.
rvobj* test_camera;

}  // namespace

void StanceTest::SetUpTestSuite() { started_ = start_game_on_sample_disc(); }

// A failed ASSERT only returns from here: GoogleTest then skips the test body but still calls
// TearDown, which therefore has to cope with a half-built fixture.
void StanceTest::SetUp() {
  ASSERT_TRUE(started_);
  ASSERT_TRUE(sample_stage_enter(2, false));
  reset_game_speed();
  set_mode_of_play(MODE_OF_PLAY_VERSUS);
  push_game_state(GAME_STATE_FIGHT);
  g_game_info.flags[1] &= u8(~GI1_CONTROLLERS_OFF);
  g_game_info.flags[4] &= u8(~GI4_KEEP_CROUCH);
  my_next_duck_state = 0;
  stance = animation(30);
  crouch = animation(20);
  move = animation(61);
  ASSERT_TRUE(stance && crouch && move);
  for (s32 n = 0; n < 2; ++n) {
    sample_fighter* f = sample_fighter_of(n);
    ASSERT_TRUE(f);
    record[n] = get_rvpdata_plyr();
    ASSERT_TRUE(record[n]);
    obj[n] = f->obj;
    anim[n] = f->anim;
    // Only x and z are set; the height stays as the stage placed it.
    obj[n]->pos = {n == 0 ? -1.0f : 1.0f, obj[n]->pos.y, 0.0f};
    obj[n]->ang.y = n == 0 ? RV_PI / 2 : -RV_PI / 2;  // facing each other
    obj[n]->frame_flags &= u8(~RVOBJ_FLIPPED);
    style[n].anims[STYLE_ANIM_STANCE] = stance;
    style[n].anims[STYLE_ANIM_CROUCH] = crouch;
    // The record points into the fixture object itself, so it must not be used once the test
    // object is gone.
    record[n]->active_moveset = &style[n];
    record[n]->plyr_num = n;
    record[n]->switch_record = n;
    plyr_info_struct& info = g_game_info.players[n];
    record[n]->plyr_info = &info;
    info.pdata = record[n];
    info.obj = obj[n];
    info.port = n;
    info.control_state = PLYR_CONTROL_HUMAN;
    port_info_struct& port = g_game_info.ports[n];
    port.flags = PORT_CONNECTED;
    port.owner = &info;
    port.held = port.pressed = port.previous = 0;
    item_set(&record[n]->obj, as_rvhdr(obj[n]));
    rvhdr* animation_process = item_check(&anim[n]->process);
    ASSERT_TRUE(animation_process);
    item_set(&record[n]->anim_proc, animation_process);
    xfer_proc(reinterpret_cast<rvproc*>(animation_process), p_anim_idle);
    set_anim_script(anim[n], stance, ANIM_ROOT_WEIGHTED);
    anim[n]->cur.speed = 1.0f;
    proc[n] = create_rvproc(PRIORITY_PLYR, get_rvproc_bigstack(nullptr), PID_PLYR_PROC + n, p_idle,
                            as_rvhdr(record[n]));
    ASSERT_TRUE(proc[n]);
    proc[n]->wake_hook = pw_plyr_hook;
    proc[n]->sleep_hook = ps_plyr_hook;
    item_set(&record[n]->own_proc, as_rvhdr(proc[n]));
    info.proc = proc[n];
  }
  // This needs a second pass because player 1's links point at player 2's record and object, which
  // the first pass fills in last.
  for (s32 n = 0; n < 2; ++n) {
    record[n]->his_pdata = record[1 - n];
    record[n]->his_obj = obj[1 - n];
  }
  test_camera = get_rvobj_frame(0x1003, nullptr);
  ASSERT_TRUE(test_camera);
  test_camera->pos = {0.0f, 1.0f, 5.0f};  // looking along -z: player 1 on the left
  // The lambda captures nothing and reads the file-level pointer when it is called.
  states_services.camera_obj = [] { return test_camera; };
  frame();  // the processes' first, idle turns
}

void StanceTest::TearDown() {
  reset_game_speed();
  // g_game_info outlives the test, so its pointers to these processes are cleared before the jump
  // ends them.
  for (plyr_info_struct& info : g_game_info.players) info.proc = nullptr;
  for (void* b : blocks_) free_mem(b);  // before the mode switch renews the heap they came from
  blocks_.clear();
  gamelogic_jump(JUMP_FIGHT, p_idle);  // the stage, its processes and the records go
}

anim_script* StanceTest::animation(s32 frames) { return held_animation(frames, &blocks_); }

cmo* StanceTest::load_built_script(int slot, const char* dir, const char* name) {
  const std::vector<u8> image = read_test_file(std::filesystem::path(dir) / name);
  void* mem = image.empty() ? nullptr : get_mem(u32(image.size()));
  if (!mem) return nullptr;
  std::memcpy(mem, image.data(), image.size());
  // The block is recorded before the load, so TearDown frees it even if the load fails.
  blocks_.push_back(mem);
  return cmdscript_load_buffer(slot, name, nullptr, mem, u32(image.size()), u32(image.size()),
                               false);
}

void StanceTest::start(s32 n, rvproc_entry* entry) { xfer_proc(proc[n], entry); }

// The counters advance before the dispatch, so a lockout of 12 set during this frame ends at the
// game_tick_ctr a test reads afterwards, plus 12.
void StanceTest::frame() {
  ++exec_tick_ctr;
  ++game_tick_ctr;
  rvproc_dispatch();
}

void StanceTest::frames(s32 count) {
  for (s32 i = 0; i < count; ++i) frame();
}

rvproc_entry* StanceTest::where(s32 n) const { return proc[n]->entry.get(); }

// The row bits are combined and replace the old held value, so an empty list releases everything;
// pressed and previous stay as they were.
void StanceTest::hold(s32 n, std::initializer_list<s32> rows) {
  u32 bits = 0;
  for (s32 row : rows) bits |= default_switch_map.rows[row].switch_bit;
  g_game_info.ports[n].held = bits;
}

void StanceTest::play(s32 n, anim_script* a, f32 at, f32 speed) {
  set_anim_script_frame(anim[n], a, ANIM_MODE_HOLD, at);
  anim[n]->cur.speed = speed;
}

// The answer is taken while player n's process is current, and exit_plyr_proc ends that on the
// single way out. EXPECT is used because ASSERT cannot return from a function with a bool result.
bool StanceTest::dodge_locked(s32 n) {
  EXPECT_TRUE(n == 0 ? become_plyr1_proc() : become_plyr2_proc());
  const bool locked = is_this_move_disabled_exec(MOVE_DODGE) != 0;
  exit_plyr_proc();
  return locked;
}
