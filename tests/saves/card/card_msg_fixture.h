// card_msg_fixture.h -- the game as the card's message boxes and flows run in it, for tests: a
// showing process with a stack beside a game process that does not run while paused, the frame's
// pads and card pump, the sample disc's pop-up screens on the screen engine's test client, and
// the sound requests recorded (the test binary wraps snd_req into card_msg_fixture::sounds).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "audio/game/game_sound.h"
#include "fight/game/game_info.h"
#include "fight/pads/pads.h"
#include "frontend/client/client.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "kernel/section/section.h"
#include "saves/card/memcard.h"
#include "scene/twod/twod.h"
#include "tests/frontend/screen/screen_fixture.h"

namespace card_msg_fixture {

inline std::vector<s32> sounds;

// Switch bits of the default map: the row's own bit.
constexpr u32 CONFIRM = 1u << ROW_RDN;
constexpr u32 BACK = 1u << ROW_RLT;
constexpr u32 THIRD = 1u << ROW_RRT;

// What the showing process does, and what it saw.
inline std::function<void()> script;
inline s32 frame;               // frames run by the test
inline std::vector<s32> marks;  // frames the script marked
inline s32 language;
inline s32 counter_runs;  // turns of a game process that does not run while paused

inline f32 p_script() {
  script();
  return -1.0f;
}

inline f32 p_counter() {
  ++counter_runs;
  return 1.0f;
}

inline void mark() { marks.push_back(frame); }

inline std::string sample_set(const char* file) {
  std::ifstream in(std::string(SAMPLE_SCREENS "/") + file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace card_msg_fixture

using namespace card_msg_fixture;

class CardMsg : public ScreenTest {
 protected:
  service_guard services_;

  void SetUp() override {
    hvMemUserConfigInitMemSystem();
    rv_system_reset();
    init_2d_obj_lists();
    ScreenTest::SetUp();
    screen_manager.Init(&client);
    rv_services.procs_paused = procs_paused;
    rv_services.get_language = [] { return language; };
    client_services.check_switch_edge = check_switch_edge;
    client_services.eat_switch_edge = eat_switch_edge;
    ASSERT_TRUE(AddSet("pause_menu", sample_set("scr_pause_menu.screens")));
    ASSERT_TRUE(AddSet("common", sample_set("scr_common.screens")));
    ResetGame();
  }

  void TearDown() override {
    screen_engine_cleanup();
    destroy_all_rvprocs();
    purge_delayed_mem_frees();
    ScreenTest::TearDown();
  }

  // The game as a test starts it: two players on ports 0 and 1, the menus, no message.
  void ResetGame() {
    language = 0;
    g_game_info = {};
    for (s32 p = 0; p < PORT_COUNT; ++p) {
      g_game_info.ports[p].flags = PORT_CONNECTED;
      g_game_info.ports[p].map = &default_switch_map;
    }
    for (s32 n = 0; n < 2; ++n) {
      g_game_info.players[n].port = n;
      g_game_info.players[n].plyr_num = n;
      g_game_info.ports[n].owner = &g_game_info.players[n];
    }
    reset_game_state();
    push_game_state(GAME_STATE_MENUS);
    mcard_msg_active = mcard_hault_msg_active = 0;
    f_writing_to_memcard = 0;
    sounds.clear();
    marks.clear();
    frame = 0;
    counter_runs = 0;
  }

  // Between the cases of a table: the screens and processes gone, the game as at the start.
  void NextCase() {
    screen_engine_cleanup();
    destroy_all_rvprocs();
    purge_delayed_mem_frees();
    screen_manager.Init(&client);
    ResetGame();
  }

  // Starts the showing process and a game process beside it, and runs the first frame.
  void Run(std::function<void()> body) {
    script = std::move(body);
    ASSERT_NE(_create_rvproc_generic_bigstack(0x7001, 10, p_script, 0, nullptr), nullptr);
    ASSERT_NE(_create_rvproc_generic_nostack(0x7002, 20, p_counter, 0, nullptr), nullptr);
    Frame();
  }

  // One frame as the main loop runs it: the pads' new presses, the card pump while a question
  // is up, then the processes.
  void Frame(u32 port0 = 0, u32 port1 = 0) {
    const u32 pressed[2] = {port0, port1};
    for (s32 p = 0; p < 2; ++p)
      g_game_info.ports[p].held = g_game_info.ports[p].pressed = pressed[p];
    ++frame;
    do_delayed_mem_frees();
    if (ck_mcard_msg()) mcard_msg_handler();
    rvproc_dispatch();
    purge_master_clean_up_list();
    for (auto& port : g_game_info.ports) port.held = port.pressed = 0;
  }
  void Frames(s32 n) {
    for (s32 i = 0; i < n; ++i) Frame();
  }
  bool Shown(const char* screen) {
    const char* name = get_current_screen_name();
    return name && std::string(name) == screen;
  }
};
