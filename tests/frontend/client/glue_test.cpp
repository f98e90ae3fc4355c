// glue_test.cpp -- the screen engine run by its processes: pad presses and stick 1 turned into
// events with their repeats, the events held while a controller is missing or the engine is paused,
// the end of the processes with the last screen, the shared process data and the 2D hook's offsets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fight/game/game_info.h"
#include "fight/pads/pads.h"
#include "frontend/client/client.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "particles/core/particle.h"
#include "scene/twod/twod.h"
#include "tests/frontend/screen/screen_fixture.h"

namespace {

s32 count_pid(s32 pid) {
  s32 n = 0;
  for (rvptr* node = first_rvptr(&active_proc_list); node; node = next_rvptr(node))
    n += reinterpret_cast<rvproc*>(node->target.get())->pid == pid;
  return n;
}

class Glue : public ScreenTest {
 protected:
  void SetUp() override {
    hvMemUserConfigInitMemSystem();
    rv_system_reset();
    init_2d_obj_lists();  // the 2D list's nodes went with the reset
    ScreenTest::SetUp();
    screen_manager.Init(&client);
    g_game_info.flags[1] = g_game_info.flags[4] = 0;
    for (s32 p = 0; p < PORT_COUNT; ++p) {
      port_info_struct& port = g_game_info.ports[p];
      port = {};
      port.flags = PORT_CONNECTED;
      port.map = &default_switch_map;
    }
    // Ports 0 and 1 belong to players 1 and 2; port 2 has no owner.
    for (s32 n = 0; n < 2; ++n) {
      g_game_info.players[n].port = n;
      g_game_info.players[n].plyr_num = n;
      g_game_info.players[n].control_state = PLYR_CONTROL_HUMAN;
      g_game_info.ports[n].owner = &g_game_info.players[n];
    }
    set_default_button_repeat_time();
    ASSERT_TRUE(AddSet("menu", "screen main\n object root\n end\nend\n"));
  }

  void TearDown() override {
    screen_engine_cleanup();
    destroy_all_rvprocs();
    purge_delayed_mem_frees();
    ScreenTest::TearDown();
  }

  void Frame() {
    do_delayed_mem_frees();
    rvproc_dispatch();
    purge_master_clean_up_list();
  }

  // Presses a switch bit on a port for one frame, then holds it for `frames` more, noting the
  // frames (0: the press) whose log has the event line.
  std::vector<int> HoldAndWatch(s32 port, s32 bit, int frames, const std::string& line) {
    port_info_struct& p = g_game_info.ports[port];
    p.held = p.pressed = 1u << bit;
    std::vector<int> seen;
    for (int t = 0; t <= frames; ++t) {
      ClearLog();
      Frame();
      p.pressed = 0;
      for (const std::string& l : client.log)
        if (l == line) seen.push_back(t);
    }
    return seen;
  }

  // A process standing for a pulled controller's message.
  void PullController() {
    _create_rvproc_generic_nostack(PID_CONTROLLER_REMOVED_P1, 1, p_idle, 0, nullptr);
  }
};

TEST_F(Glue, FirstScreenStartsTheTickAndThreeControllerProcesses) {
  target_game_mode = 5;
  ASSERT_NE(load_screen("menu/main", 0x90046, nullptr, 0), 0);
  EXPECT_EQ(screen_engine_art_slot(), 0x90046);
  EXPECT_EQ(count_pid(SCREEN_TICK_PID), 1);
  EXPECT_EQ(count_pid(SCREEN_CONTROLLER_PID), 3);
  EXPECT_EQ(target_game_mode, TARGET_GAME_MODE_NONE);
  EXPECT_STREQ(get_current_screen_name(), "main");
  // A path the manager refuses starts nothing more.
  EXPECT_EQ(load_screen("menu/absent/x", 0x90046, nullptr, 0), 0);
  EXPECT_EQ(count_pid(SCREEN_TICK_PID), 1);
}

TEST_F(Glue, InitRunsTheManagerOnTheGameClientAndLoadsSetTheClientsSlot) {
  init_screen_engine();
  EXPECT_EQ(screen_manager.GetClient(), &screen_engine_client);
  load_screen("menu/absent", 0x90047, nullptr, 0);  // no set: the slot is chosen all the same
  EXPECT_EQ(screen_engine_client.GetArtSlot(), 0x90047);
  EXPECT_EQ(screen_engine_art_slot(), 0x90047);
}

TEST_F(Glue, AFailedLoadStartsNoProcess) {
  EXPECT_EQ(load_screen("nothing/here", 0x90046, nullptr, 0), 0);
  EXPECT_EQ(count_pid(SCREEN_TICK_PID), 0);
  EXPECT_EQ(count_pid(SCREEN_CONTROLLER_PID), 0);
}

TEST_F(Glue, ClosingTheLastScreenEndsTheProcessesWithinATick) {
  ASSERT_NE(load_screen("menu/main", 0x90046, nullptr, 0), 0);
  Frame();
  screen_manager.CloseTopScreen();
  screen_manager.RemoveTopScreen();
  ASSERT_EQ(screen_manager.GetNumOpenScreens(), 0);
  EXPECT_EQ(count_pid(SCREEN_TICK_PID), 1);
  Frame();
  EXPECT_EQ(count_pid(SCREEN_TICK_PID), 0);
  EXPECT_EQ(count_pid(SCREEN_CONTROLLER_PID), 0);
}

// A tick moves the screens' idle step and animations on by one television frame in whole
// milliseconds: 16 at 60 Hz, 20 at 50 Hz.
TEST_F(Glue, ATickAdvancesTheScreensByTheFrameInWholeMilliseconds) {
  ASSERT_TRUE(AddSet("anim", R"(
screen main
  object root
    object moving
      transform
    end
  end
  scene slide
    track 0
      effect moving
        channel position
          key 0 linear values 0 0 0
          key 1000 linear values 100 0 0
        end
      end
    end
  end
end
)"));
  ASSERT_NE(load_screen("anim/main", 0x90046, nullptr, 0), 0);
  Screen* s = screen_manager.FindScreen("anim/main");
  ASSERT_NE(s, nullptr);
  ScreenAnimScene* scene = Scene(s, "slide");
  ASSERT_NE(scene, nullptr);
  auto* const saved = rv_services.refresh_rate;
  for (const s32 rate : {60, 50}) {
    static s32 current;
    current = rate;
    rv_services.refresh_rate = [] { return current; };
    scene->ResetTime();
    scene->Play(ANIM_FORWARD, 1);
    Frame();
    Frame();
    EXPECT_EQ(scene->GetTime(), 2 * (1000 / rate)) << rate << " Hz";
  }
  rv_services.refresh_rate = saved;
}

TEST_F(Glue, HeldDirectionRepeatsAfter45TicksThenEvery15) {
  ASSERT_NE(load_screen("menu/main", 0x90046, nullptr, 0), 0);
  // Switch 12 on port 1 fires 1006 with player 2's port + 1.
  EXPECT_EQ(HoldAndWatch(1, 12, 80, "event 1006 2"), (std::vector<int>{0, 45, 60, 75}));
}

TEST_F(Glue, ReleaseEndsTheRepeat) {
  ASSERT_NE(load_screen("menu/main", 0x90046, nullptr, 0), 0);
  EXPECT_EQ(HoldAndWatch(0, 15, 20, "event 1008 1"), (std::vector<int>{0}));
  g_game_info.ports[0].held = 0;
  for (int t = 0; t < 40; ++t) Frame();
  EXPECT_EQ(count_pid(SCREEN_REPEAT_PID + 0), 0);
}

TEST_F(Glue, PortTwoFiresButNeverRepeats) {
  ASSERT_NE(load_screen("menu/main", 0x90046, nullptr, 0), 0);
  // No owner: parameter 0.
  EXPECT_EQ(HoldAndWatch(2, 13, 80, "event 1009 0"), (std::vector<int>{0}));
  EXPECT_EQ(count_pid(SCREEN_REPEAT_PID + 2), 0);
}

TEST_F(Glue, AnUnownedPortsRepeatRunsUnderItsPortAndNeverFires) {
  ASSERT_NE(load_screen("menu/main", 0x90046, nullptr, 0), 0);
  g_game_info.ports[0].owner = nullptr;
  // The press fires with parameter 0 and starts port 0's repeat (not one numbered by the missing
  // owner); an unowned port's switches read as released, so the repeat ends unfired.
  EXPECT_EQ(HoldAndWatch(0, 12, 0, "event 1006 0"), (std::vector<int>{0}));
  EXPECT_EQ(count_pid(SCREEN_REPEAT_PID + 0), 1);
  EXPECT_EQ(count_pid(SCREEN_REPEAT_PID - 1), 0);
  EXPECT_EQ(HoldAndWatch(0, 12, 50, "event 1006 0"), (std::vector<int>{0}));
}

// Stick 1 held down on port 0 repeats every repeat time; while it repeats the direction is
// spent for every port, and its release gives it back.
TEST_F(Glue, AHeldStickRepeatsAndHoldsItsDirectionForEveryPort) {
  ASSERT_NE(load_screen("menu/main", 0x90046, nullptr, 0), 0);
  constexpr u32 kCentred = 0x7F7F7F7F, kStick1Down = 0xFF7F7F7F;
  for (port_info_struct& p : g_game_info.ports) p.sticks = kCentred;
  std::vector<int> port0, port1;
  for (int t = 0; t <= 40; ++t) {
    g_game_info.ports[0].sticks = kStick1Down;
    if (t == 5) g_game_info.ports[1].sticks = kStick1Down;
    ClearLog();
    Frame();
    for (const std::string& l : client.log) {
      if (l == "event 1027 1") port0.push_back(t);
      if (l == "event 1027 2") port1.push_back(t);
    }
  }
  EXPECT_EQ(port0, (std::vector<int>{0, 15, 30}));
  EXPECT_TRUE(port1.empty());
  g_game_info.ports[0].sticks = kCentred;
  for (int t = 0; t < 20 && port1.empty(); ++t) {
    ClearLog();
    Frame();
    for (const std::string& l : client.log)
      if (l == "event 1027 2") port1.push_back(t);
  }
  EXPECT_EQ(port1.size(), 1u) << "port 1's direction fires once port 0's repeat is over";
}

TEST_F(Glue, ButtonsWithoutRepeatFireOnce) {
  ASSERT_NE(load_screen("menu/main", 0x90046, nullptr, 0), 0);
  EXPECT_EQ(HoldAndWatch(0, 11, 80, "event 1013 1"), (std::vector<int>{0}));  // start
}

TEST_F(Glue, PressWhileAControllerIsMissingIsDroppedAndAGameEventArrivesOnce) {
  ASSERT_NE(load_screen("menu/main", 0x90046, nullptr, 0), 0);
  Frame();
  PullController();
  g_game_info.ports[0].held = g_game_info.ports[0].pressed = 1u << 6;  // 1010
  for (int i = 0; i < 3; ++i) fire_screen_forge_event(8000, 1);
  fire_screen_forge_event(1010, 1);  // a pad event raised by hand is dropped too
  ClearLog();
  Frame();
  EXPECT_TRUE(client.log.empty());
  EXPECT_EQ(paused_event_queue[0].event, 8000);
  EXPECT_EQ(paused_event_queue[1].event, 0);

  destroy_rvprocs_pid(PID_CONTROLLER_REMOVED_P1);
  g_game_info.ports[0].pressed = 0;
  ClearLog();
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(Logged("event"), (std::vector<std::string>{"event 8000 1"}));
}

TEST_F(Glue, QueueKeepsOrderAndDropsWhenFull) {
  ASSERT_NE(load_screen("menu/main", 0x90046, nullptr, 0), 0);
  pause_screen_engine(1);
  for (s32 e = 0; e < 14; ++e) fire_screen_forge_event(8000 + e, 0x0102);
  EXPECT_EQ(paused_event_queue[PAUSED_EVENT_QUEUE_SIZE - 1].event, 8011);
  EXPECT_EQ(paused_event_queue[0].param, 2);  // the low byte of a controller parameter
  EXPECT_EQ(broadcast_screen_forge_event(9000, 1), 0);
  pause_screen_engine(0);
  ClearLog();
  fire_screen_forge_event(8500, 3);
  std::vector<std::string> expected;
  for (s32 e = 0; e < 12; ++e) expected.push_back("event " + std::to_string(8000 + e) + " 2");
  expected.push_back("event 8500 3");
  EXPECT_EQ(Logged("event"), expected);
  EXPECT_EQ(paused_event_queue[0].event, 0);
}

TEST_F(Glue, BroadcastsWaitWithTheirMarkers) {
  pause_screen_engine(1);
  EXPECT_EQ(broadcast_screen_forge_event(8001, 1), 0);
  EXPECT_EQ(broadcast_screen_forge_event(8002, 0), 0);
  EXPECT_EQ(paused_event_queue[0].param, -1);
  EXPECT_EQ(paused_event_queue[1].param, -2);
  pause_screen_engine(0);
  EXPECT_EQ(broadcast_screen_forge_event(8003, 0), 1);
  EXPECT_EQ(paused_event_queue[0].event, 0);
}

TEST_F(Glue, SharedDataLastsAsLongAsItsBlock) {
  rvhdr* first = get_rvhdr_generic(16);
  rvhdr* second = get_rvhdr_generic(16);
  EXPECT_EQ(screen_share_pdata(first), first);
  EXPECT_EQ(screen_share_pdata(second), second);
  EXPECT_EQ(get_screen_pdata(), first);  // a live block stays shared
  rvhdr_destroy(first);
  EXPECT_EQ(get_screen_pdata(), nullptr);
  screen_share_pdata(second);
  EXPECT_EQ(get_screen_pdata(), second);
  screen_engine_cleanup();
  EXPECT_EQ(get_screen_pdata(), nullptr);
  rvhdr_destroy(second);
}

TEST_F(Glue, RenderDrawsWithoutTheWideScreenOffsetAndPutsItBack) {
  ASSERT_NE(load_screen("menu/main", 0x90046, nullptr, 0), 0);
  pfxsystem_widescreen_offset(12, 7);
  ClearLog();
  screen_engine_render();
  EXPECT_EQ(Logged("pre-render").size(), 1u);
  s32 x = 0, y = 0;
  get_pfxsystem_widescreen_offset(&x, &y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 7);
  pause_screen_engine(1);
  ClearLog();
  screen_engine_render();
  EXPECT_TRUE(client.log.empty());
  pfxsystem_widescreen_offset(0, 0);
}

}  // namespace
