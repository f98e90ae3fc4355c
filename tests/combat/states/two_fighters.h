// two_fighters.h -- the started program's fresh fight mode (FighterTest) with two fighter records
// from the pool, each in its player-info record with a bare object, a main animation state and a
// human player on his own pad port, facing each other across the camera's view: player 1 at
// x = -1, player 2 at x = +1, the camera at (0, 1, -5). Their fighter processes have no stack
// unless the fixture asks for them (with_stacks).
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "combat/states/states.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/proc/rv_pdata.h"
#include "tests/fight/fighter/fighter_fixture.h"

class TwoFighters : public FighterTest {
 public:
  void SetUp() override {
    FighterTest::SetUp();
    if (HasFatalFailure()) return;
    reset_game_speed();
    game_tick_ctr = 1000;
    g_game_info.flags[0] |= GI0_FIGHTING;
    for (s32 n = 0; n < 2; ++n) {
      plyr_info_struct& info = g_game_info.players[n];
      r[n] = get_rvpdata_plyr();
      ASSERT_TRUE(r[n]);
      r[n]->plyr_num = n;
      r[n]->plyr_info = &info;
      r[n]->switch_record = n;
      obj[n] = get_rvobj_frame(RVOBJ_ID_PLAYER_1 + n, nullptr);
      ASSERT_TRUE(obj[n]);
      obj[n]->pos = {n == 0 ? -1.0f : 1.0f, 0.0f, 0.0f};
      item_set(&r[n]->obj, as_rvhdr(obj[n]));
      rvproc* animation = create_rvproc_anim(0x5002, p_anim_idle, &anim[n]);
      ASSERT_TRUE(animation);
      item_set(&anim[n]->obj, as_rvhdr(obj[n]));
      item_set(&r[n]->anim_proc, as_rvhdr(animation));
      proc[n] =
          create_rvproc(8, with_stacks ? get_rvproc_bigstack(nullptr) : get_rvproc_nostack(nullptr),
                        PID_PLYR_PROC + n, one_turn, as_rvhdr(r[n]));
      ASSERT_TRUE(proc[n]);
      if (with_stacks) {
        set_process_as_scriptable(proc[n]);
        info.proc = proc[n];
      }
      proc[n]->wake_hook = pw_plyr_hook;
      proc[n]->sleep_hook = ps_plyr_hook;
      info.pdata = r[n];
      info.obj = obj[n];
      info.port = n;
      info.control_state = PLYR_CONTROL_HUMAN;
      port_info_struct& port = g_game_info.ports[n];
      port.flags = PORT_CONNECTED;
      port.owner = &info;
      port.held = port.pressed = port.previous = 0;
    }
    r[0]->his_pdata = r[1];
    r[1]->his_pdata = r[0];
    r[0]->his_obj = obj[1];
    r[1]->his_obj = obj[0];
    camera = get_rvobj_frame(0x1003, nullptr);
    ASSERT_TRUE(camera);
    camera->pos = {0.0f, 1.0f, -5.0f};
    states_services.camera_obj = [] { return camera; };
    rvproc_dispatch();  // every process's first turn: the fighters now wait for as_fighter
  }

  void TearDown() override {
    if (plyr_pdata) exit_plyr_proc();
    reset_game_speed();
  }

  // Runs `body` in a turn of player n's fighter process (its pid, its hooks), then the process
  // sleeps again.
  void as_fighter(s32 n, std::function<void()> body) {
    if (plyr_pdata) exit_plyr_proc();
    turn = std::move(body);
    proc[n]->sleep = 0.0f;
    rvproc_dispatch();
    EXPECT_FALSE(turn) << "the fighter's turn did not run";
  }

  // Player n's context borrowed, for the verbs of the current fighter.
  void become(s32 n) {
    if (plyr_pdata) exit_plyr_proc();
    ASSERT_TRUE(n == 0 ? become_plyr1_proc() : become_plyr2_proc());
  }

  // Holds the rows on player n's port (the default map's bits), releasing the others.
  void hold(s32 n, std::initializer_list<s32> rows) {
    u32 bits = 0;
    for (s32 row : rows) bits |= default_switch_map.rows[row].switch_bit;
    g_game_info.ports[n].held = bits;
  }

  // Set by a fixture before SetUp: the fighter processes get their own stacks and interpreters,
  // as the game's do, and the player-info records name them.
  bool with_stacks = false;
  rvpdata_plyr* r[2] = {};
  rvobj* obj[2] = {};
  rvpdata_anim* anim[2] = {};
  rvproc* proc[2] = {};
  static inline rvobj* camera = nullptr;
  static inline std::function<void()> turn;

 private:
  static f32 one_turn() {
    std::function<void()> body = std::move(turn);
    turn = nullptr;
    if (body) body();
    return 1000.0f;
  }
};
