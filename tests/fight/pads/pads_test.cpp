// pads_test.cpp -- the pads after the program's start-up on the sample disc, fed frame by frame
// from recorded-input bytes: held bits and new presses, sticks, transfer errors, binding and
// releasing players, the controller-removed message, rumble, switch maps, unstacking and logs,
// enabling, and the handlers' choices (their continuations recorded through the services).

#include "fight/pads/pads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/game/game_sound.h"
#include "fight/camera/camera.h"
#include "fight/loop/main_loop.h"
#include "fight/services.h"
#include "fight/util/util.h"
#include "platform/dvd.h"
#include "platform/sdl/pad.h"
#include "platform/sdl/vi.h"
#include "scene/display/display.h"
#include "tests/platform/sdl/gx_test_util.h"
#include "tests/game_started.h"
#include "tests/screen_camera.h"

namespace {

// One read of the pads: a status per port (ports not given have no controller).
struct read_t {
  PADStatus port[PAD_MAX_CONTROLLERS];
};
PADStatus pad(u16 buttons, s8 x = 0, s8 y = 0, s8 err = PAD_ERR_NONE) {
  return {buttons, x, y, 0, 0, 0, 0, 0, 0, err};
}
const PADStatus kNone = pad(0, 0, 0, PAD_ERR_NO_CONTROLLER);
read_t reads(PADStatus p0, PADStatus p1 = kNone) { return {{p0, p1, kNone, kNone}}; }

// The recorded-input bytes of the reads.
std::vector<u8> recording(const std::vector<read_t>& frames) {
  std::vector<u8> bytes = {'D', 'F', 'P', 'A', 'D', 'R', 'E', 'C', 1, 0, 0, 0};
  for (const read_t& r : frames) {
    bytes.push_back(0x0F);
    for (const PADStatus& s : r.port) {
      const u8 status[12] = {u8(s.button),    u8(s.button >> 8), u8(s.stickX),  u8(s.stickY),
                             u8(s.substickX), u8(s.substickY),   s.triggerLeft, s.triggerRight,
                             s.analogA,       s.analogB,         u8(s.err),     0};
      bytes.insert(bytes.end(), status, status + 12);
    }
  }
  return bytes;
}

std::vector<std::string> calls;
f32 p_record_continuation() {
  calls.push_back("continued");
  return -1.0f;
}
s32 count_pid(s32 pid) {
  s32 n = 0;
  for (rvptr* node = first_rvptr(&active_proc_list); node; node = next_rvptr(node))
    n += reinterpret_cast<rvproc*>(node->target.get())->pid == pid;
  return n;
}

f32 p_mode() { return 1.0f; }
f32 p_fighter() {
  calls.push_back("fighter");
  return 1.0f;
}

class Pads : public testing::Test {
 protected:
  static void SetUpTestSuite() { started_ = start_game_on_sample_disc(); }

  void SetUp() override {
    ASSERT_TRUE(started_);
    gamelogic_jump(JUMP_FIGHT, p_mode);  // a quiet mode of our own, outside a pass
    turn_camera_on();                    // as a fight does once it is loaded
    calls.clear();
    for (plyr_info_struct& p : g_game_info.players) {
      init_plyr_info_struct(&p);
      p.control_state = PLYR_CONTROL_COMPUTER;
    }
    init_port_info_struct();
    g_game_info.human_players = 0;
    init_player_switch_maps();
    init_switch_log();
    p1_pad_log_index = p2_pad_log_index = p1_log_index = p2_log_index = -1;
    set_mode_of_play(MODE_OF_PLAY_ARCADE);
    push_game_state(GAME_STATE_FIGHT);
    pad_host_stop_replay();
    pad1_rumble_available = pad2_rumble_available = 1;
  }
  void TearDown() override {
    pad_host_stop_replay();
    pause_procs(0);
    g_game_info.flags[2] = 0;
    reset_game_state();
    push_game_state(GAME_STATE_MODE);
  }

  // Feeds the reads, one frame each (the pass runs after the scan).
  void feed(const std::vector<read_t>& frames) {
    const std::vector<u8> bytes = recording(frames);
    std::string error;
    ASSERT_TRUE(pad_host_replay_bytes(bytes.data(), bytes.size(), &error)) << error;
    for (size_t i = 0; i < frames.size(); ++i) ASSERT_TRUE(game_frame_logic());
  }
  // A human player 1 bound to port 0 by his first press.
  void bind_player_1() {
    g_game_info.players[0].control_state = PLYR_CONTROL_HUMAN;
    feed({reads(pad(PAD_BUTTON_X)), reads(pad(0))});
    ASSERT_EQ(g_game_info.ports[0].owner.get(), &g_game_info.players[0]);
  }

  service_guard services_;
  static inline bool started_ = false;
};

// ---- Scanning ----------------------------------------------------------------------------------

TEST_F(Pads, HeldBitsFollowTheDefaultRowsAndTheFirstPressBindsAPlayer) {
  g_game_info.players[0].control_state = PLYR_CONTROL_HUMAN;
  // START in a fight opens the pause menu, which eats its edge; only the scan is looked at here.
  pads_services.p_pause_menu_switch = p_record_continuation;
  feed({reads(pad(PAD_BUTTON_A | PAD_BUTTON_START | PAD_TRIGGER_Z))});
  const port_info_struct& p = g_game_info.ports[0];
  EXPECT_EQ(p.held, 0x0040u | 0x0800u | 0x0008u);
  EXPECT_EQ(p.pressed, p.held);
  EXPECT_EQ(p.owner.get(), &g_game_info.players[0]);
  EXPECT_EQ(g_game_info.players[0].port, 0);
  EXPECT_EQ(g_game_info.players[0].plyr_num, 0);
  EXPECT_EQ(g_game_info.human_players, 1);
  EXPECT_EQ(p.sticks, 127u | 126u << 8 | 127u << 16 | 126u << 24);
  // The d-pad and the stick on one row set its bit once; a held button is no new press.
  feed({reads(pad(PAD_BUTTON_A | PAD_BUTTON_UP, 0, 100)),
        reads(pad(PAD_BUTTON_A | PAD_BUTTON_UP, 0, 100))});
  EXPECT_EQ(p.held, 0x0040u | 0x1000u);
  EXPECT_EQ(p.pressed, 0u);
}

TEST_F(Pads, EachStickDirectionSetsItsRowAndMakesANewPress) {
  const struct {
    s8 x, y, c_y;
    s32 row;
  } cases[] = {{100, 0, 0, ROW_RIGHT},
               {-100, 0, 0, ROW_LEFT},
               {0, 100, 0, ROW_UP},
               {0, -100, 0, ROW_DOWN},
               {0, 0, -100, ROW_L2}};
  for (const auto& c : cases) {
    PADStatus pushed = pad(0, c.x, c.y);
    pushed.substickY = c.c_y;
    // The stick word of a read drives the rows of the next.
    feed({reads(pad(0)), reads(pad(0)), reads(pushed), reads(pushed)});
    const u32 bit = 1u << c.row;
    EXPECT_EQ(g_game_info.ports[0].held, bit) << "row " << c.row;
    EXPECT_EQ(g_game_info.ports[0].pressed, bit) << "row " << c.row;
  }
}

TEST_F(Pads, StickPositionsLeaveTheDeadZoneAndScaleBy56) {
  const struct {
    s32 raw;
    f32 want;
  } cases[] = {{0, 0}, {31, 0}, {-31, 0}, {32, 32 / 56.0f}, {56, 1}, {90, 1}, {-56, -1}, {-90, -1}};
  g_game_info.ports[0].flags |= PORT_CONNECTED;
  for (const auto& c : cases) {
    // Main stick x = raw, main stick's byte for y = 127 + raw (raw y); the C-stick neutral.
    g_game_info.ports[0].sticks =
        u32(u8(c.raw + 127)) | u32(u8(c.raw + 127)) << 8 | 127u << 16 | 127u << 24;
    f32 x = 9, y = 9;
    ASSERT_EQ(get_stick_pos(0, 0, &x, &y), 1);
    EXPECT_FLOAT_EQ(x, c.want) << c.raw;
    EXPECT_FLOAT_EQ(y, c.want) << c.raw;
  }
  // A pad pushed up (y 56) reads negative; nothing is written for a bad port, controllers off or
  // no stick word.
  g_game_info.ports[0].sticks = 127u | u32(u8(126 - 56)) << 8;
  f32 x = 9, y = 9;
  get_stick_pos(0, 0, &x, &y);
  EXPECT_FLOAT_EQ(y, -1.0f);
  x = y = 9;
  EXPECT_EQ(get_stick_pos(-1, 0, &x, &y), 0);
  g_game_info.ports[0].sticks = 0;
  EXPECT_EQ(get_stick_pos(0, 0, &x, &y), 0);
  EXPECT_EQ(x, 9);
}

TEST_F(Pads, ATransferErrorClearsThePortSoAHeldButtonPressesAgain) {
  bind_player_1();
  feed({reads(pad(PAD_BUTTON_A)), reads(pad(PAD_BUTTON_A))});
  EXPECT_EQ(g_game_info.ports[0].pressed, 0u);
  feed({reads(pad(PAD_BUTTON_A, 0, 0, PAD_ERR_TRANSFER))});
  EXPECT_EQ(g_game_info.ports[0].held, 0u);
  feed({reads(pad(PAD_BUTTON_A, 0, 0, PAD_ERR_NOT_READY))});  // not ready: nothing changes
  EXPECT_EQ(g_game_info.ports[0].held, 0u);
  feed({reads(pad(PAD_BUTTON_A))});
  EXPECT_EQ(g_game_info.ports[0].pressed, 0x0040u);
}

TEST_F(Pads, APadPulledOutsideTheLockedStatesIsReleasedAfterTwoFrames) {
  bind_player_1();
  push_game_state(GAME_STATE_MENUS);
  feed({reads(kNone)});
  EXPECT_FALSE(g_game_info.ports[0].flags & PORT_CONNECTED);
  EXPECT_EQ(g_game_info.players[0].port, 0);
  feed({reads(kNone)});
  EXPECT_EQ(g_game_info.ports[0].owner.get(), nullptr);
  EXPECT_EQ(g_game_info.players[0].port, NO_PORT);
  EXPECT_EQ(g_game_info.human_players, 0);
  EXPECT_EQ(is_controller_removed(), 0);
}

// ---- The controller-removed message -------------------------------------------------------------

TEST_F(Pads, APadPulledInAFightHoldsTheGameUntilStartOnItsPort) {
  bind_player_1();
  pads_services.switch_proc_attack_3 = p_record_continuation;
  pads_services.p_pause_menu_switch = p_record_continuation;
  feed({reads(kNone)});
  EXPECT_EQ(count_pid(PID_CONTROLLER_REMOVED_P1), 1);
  EXPECT_TRUE(procs_paused());
  EXPECT_EQ(sounds_muted, msi ? 1 : 0);
  // Back in, A and start on the other port do not end it; start on its port does, once.
  feed({reads(pad(0)), reads(pad(PAD_BUTTON_A), pad(PAD_BUTTON_START)), reads(pad(0))});
  EXPECT_EQ(count_pid(PID_CONTROLLER_REMOVED_P1), 1);
  EXPECT_TRUE(procs_paused());
  feed({reads(pad(PAD_BUTTON_START))});
  EXPECT_EQ(count_pid(PID_CONTROLLER_REMOVED_P1), 0);
  EXPECT_FALSE(procs_paused());
  EXPECT_EQ(sounds_muted, 0);
  EXPECT_EQ(g_game_info.ports[0].pressed, 0u);  // the start press is eaten
  feed({reads(pad(PAD_BUTTON_START))});
  EXPECT_EQ(count_pid(PID_SWITCH_HANDLER), 0);
  EXPECT_TRUE(calls.empty());
}

TEST_F(Pads, BothPadsPulledShowTwoMessagesAndTheBoxGoesWithTheSecondStart) {
  g_game_info.players[0].control_state = PLYR_CONTROL_HUMAN;
  g_game_info.players[1].control_state = PLYR_CONTROL_HUMAN;
  feed({reads(pad(PAD_BUTTON_X)), reads(pad(0), pad(PAD_BUTTON_X)), reads(pad(0), pad(0))});
  ASSERT_EQ(g_game_info.ports[1].owner.get(), &g_game_info.players[1]);
  feed({reads(kNone, kNone), reads(kNone, kNone)});
  EXPECT_EQ(count_pid(PID_CONTROLLER_REMOVED_P1), 1);
  EXPECT_EQ(count_pid(PID_CONTROLLER_REMOVED_P2), 1);
  EXPECT_NE(item_check(&cnt_rem_fadebox_item), nullptr);
  feed({reads(pad(0), pad(0)), reads(pad(PAD_BUTTON_START), pad(0))});
  EXPECT_EQ(count_pid(PID_CONTROLLER_REMOVED_P1), 0);
  EXPECT_EQ(count_pid(PID_CONTROLLER_REMOVED_P2), 1);
  EXPECT_NE(item_check(&cnt_rem_fadebox_item), nullptr);  // kept for the second message
  EXPECT_EQ(is_controller_removed(), 1);
  feed({reads(pad(0), pad(PAD_BUTTON_START))});
  EXPECT_EQ(is_controller_removed(), 0);
  EXPECT_EQ(item_check(&cnt_rem_fadebox_item), nullptr);
  EXPECT_FALSE(procs_paused());
}

// Player 1's pad pulled in a fight: the sample disc's black box darkens the frame (cleared to a
// grey blue here, through a camera of the test's own in the place of the mode's) and the
// message is drawn in its two fonts, as the reference picture shows; start takes
// the box away.
TEST_F(Pads, TheRemovedMessageIsDrawnOverTheDarkBox) {
  bind_player_1();
  feed({reads(kNone), reads(kNone)});
  ASSERT_EQ(count_pid(PID_CONTROLLER_REMOVED_P1), 1);
  ASSERT_NE(item_check(&cnt_rem_fadebox_item), nullptr);
  const screen_camera view;
  ASSERT_TRUE(view.ok());
  const RwRGBA clear = background_color;
  set_background_color(90, 110, 150);
  RwCamera* game_camera = Camera;
  Camera = view.camera;
  game_frame_render();
  Camera = game_camera;
  background_color = clear;
  // The message's part of the frame, from (64, 112) to (512, 304), at half size.
  gxtest::expect_ref("controller_removed_p1", gxtest::read_scaled(64, 112, 448, 192, 2), 224, 96,
                     8);
  feed({reads(pad(0)), reads(pad(PAD_BUTTON_START))});
  EXPECT_EQ(item_check(&cnt_rem_fadebox_item), nullptr);
}

// ---- Rumble -----------------------------------------------------------------------------------

TEST_F(Pads, RumbleRunsOnlyWhereAMotorAndADiscAre) {
  bind_player_1();
  p1_rumble_on = 1;
  ck_rumble_controller(0, 1, 3);
  EXPECT_EQ(count_pid(PID_RUMBLE), 1);
  feed({reads(pad(0))});
  EXPECT_EQ(pad_host_motor(0), PAD_MOTOR_RUMBLE);
  feed({reads(pad(0)), reads(pad(0)), reads(pad(0)), reads(pad(0))});
  EXPECT_EQ(pad_host_motor(0), PAD_MOTOR_STOP);
  EXPECT_EQ(count_pid(PID_RUMBLE), 0);

  pad1_rumble_available = 0;  // a wireless pad
  ck_rumble_controller(0, 1, 3);
  EXPECT_EQ(count_pid(PID_RUMBLE), 0);
  pad1_rumble_available = 1;
  dvd_host_inject_state(DVD_STATE_COVER_OPEN);
  EXPECT_EQ(is_rumble_available(0), 0);
  dvd_host_inject_state(DVD_STATE_END);
  EXPECT_EQ(is_rumble_available(0), 1);
  g_game_info.ports[2].owner = &g_game_info.players[1];
  EXPECT_EQ(is_rumble_available(2), 0);
  p1_rumble_on = 0;
  ck_rumble_controller(0, 1, 3);
  EXPECT_EQ(count_pid(PID_RUMBLE), 0);
  EXPECT_STREQ(get_controller_vibration_string(0), get_string(150));
}

// ---- Switch maps ------------------------------------------------------------------------------

TEST_F(Pads, ASwappedProfileLayoutSwapsTheHandlersWhileTheLogNamesTheButton) {
  bind_player_1();
  static u32 layout[SWITCH_ROWS];
  for (s32 row = 0; row < SWITCH_ROWS; ++row) layout[row] = 1u << row;
  std::swap(layout[ROW_RDN], layout[ROW_RLT]);  // A and B exchanged
  pads_services.profile_status = [](s32 player) { return s32(player == 0); };
  pads_services.profile_button_layout = [](s32) -> const u32* { return layout; };
  pads_services.switch_proc_attack_1 = [] {
    calls.push_back("B's handler");
    return -1.0f;
  };
  set_game_switch_maps();
  EXPECT_EQ(g_game_info.ports[0].map.get(), &p1_profile_switch_map);
  EXPECT_EQ(g_game_info.ports[1].map.get(), &default_switch_map);  // not a human's port
  feed({reads(pad(PAD_BUTTON_A)), reads(pad(0))});
  EXPECT_EQ(calls, std::vector<std::string>{"B's handler"});
  const switch_log_entry& e = p1_switch_log[p1_log_index];
  EXPECT_EQ(e.row, ROW_RLT);
  EXPECT_STREQ(e.name, "PAD_RLT");
  EXPECT_EQ(e.default_row, ROW_RDN);  // the button pressed
  set_default_switch_maps();
  EXPECT_EQ(g_game_info.ports[0].map.get(), &default_switch_map);
  EXPECT_EQ(find_bit(&default_switch_map, 0x10000), -1);
  EXPECT_EQ(find_bit(&default_switch_map, 0x0800), ROW_START);
}

// ---- Unstacking and logs ------------------------------------------------------------------------

TEST_F(Pads, TwoPressesInAFrameStartTwoHandlersBeforeTheFightersAndLogInRowOrder) {
  bind_player_1();
  ASSERT_TRUE(create_rvproc(20, get_rvproc_nostack(nullptr), 0x7001, p_fighter, nullptr));
  pads_services.switch_proc_attack_3 = [] {
    calls.push_back("A");
    return -1.0f;
  };
  pads_services.switch_proc_attack_1 = [] {
    calls.push_back("B");
    return -1.0f;
  };
  calls.clear();
  const s32 before = p1_log_index;
  feed({reads(pad(PAD_BUTTON_A | PAD_BUTTON_B))});
  EXPECT_EQ(calls, (std::vector<std::string>{"A", "B", "fighter"}));
  EXPECT_EQ(p1_log_index, before + 2);
  EXPECT_EQ(p1_switch_log[before + 1].row, ROW_RDN);
  EXPECT_EQ(p1_switch_log[before + 2].row, ROW_RLT);
  EXPECT_EQ(p1_switch_log[before + 1].tick, exec_tick_ctr);
  EXPECT_EQ(p1_switch_log[before + 2].tick, exec_tick_ctr);
  EXPECT_EQ(practice_p1_list[practice_p1_index], ROW_RLT);
  EXPECT_EQ(switch_pdata, nullptr);
}

TEST_F(Pads, TheThirtyFirstPressOverwritesTheOldest) {
  for (s32 i = 0; i < 31; ++i) log_switch(1, ROW_UP, 100 + i, "PAD_LUP", ROW_UP);
  EXPECT_EQ(p2_pad_log_index, 0);
  EXPECT_EQ(p2_pad_switch_log[0].tick, 130);
  EXPECT_EQ(p2_pad_switch_log[29].tick, 129);
  EXPECT_EQ(p2_log_index, -1);  // directions only go to the pad log
  EXPECT_EQ(practice_p2_index, 31 % PRACTICE_LOG_ENTRIES);
}

TEST_F(Pads, ADisabledPortStartsAndLogsNothingAndReadsAsNotHeld) {
  bind_player_1();
  turn_port_off(0);
  pads_services.switch_proc_attack_3 = p_record_continuation;
  const s32 before = p1_log_index;
  feed({reads(pad(PAD_BUTTON_A))});
  EXPECT_EQ(g_game_info.ports[0].held, 0x0040u);
  EXPECT_EQ(check_switch(0, ROW_RDN), 0);
  EXPECT_EQ(p1_log_index, before);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(get_controller_disabled_state(), 4);
  reapply_controller_disabled_state(8 | 1);
  EXPECT_EQ(get_controller_disabled_state(), 8 | 1);
  turn_controllers_on();
  EXPECT_EQ(get_controller_disabled_state(), 1);  // port 2 has no owner
  EXPECT_EQ(check_switch(0, ROW_RDN), 1);
}

TEST_F(Pads, ControllersOffWhilePausedLeavesTheSwitchesAlone) {
  bind_player_1();
  feed({reads(pad(PAD_BUTTON_A))});
  pause_procs(1);
  turn_controllers_off();
  EXPECT_EQ(g_game_info.ports[0].held, 0x0040u);
  EXPECT_FALSE(g_game_info.flags[1] & GI1_CONTROLLERS_OFF);
  pause_procs(0);
  turn_controllers_off();
  EXPECT_EQ(g_game_info.ports[0].held, 0u);
  EXPECT_TRUE(g_game_info.flags[1] & GI1_CONTROLLERS_OFF);
  turn_controllers_on();
}

TEST_F(Pads, AComputerOwnedPortIsDisabledInArcadeAdventureFightAndBoardModes) {
  plyr_info_struct& cpu = g_game_info.players[1];
  cpu.port = 1;
  g_game_info.ports[1].owner = &cpu;
  const struct {
    s32 mode;
    s32 enabled;
  } cases[] = {{MODE_OF_PLAY_ARCADE, 0},     {MODE_OF_PLAY_ADVENTURE_FIGHT, 0},
               {MODE_OF_PLAY_BOARD_GAME, 0}, {MODE_OF_PLAY_BOARD_GAME_FIGHT, 0},
               {MODE_OF_PLAY_VERSUS, 1},     {MODE_OF_PLAY_PRACTICE, 1}};
  for (const auto& c : cases) {
    set_mode_of_play(c.mode);
    EXPECT_EQ(is_plyr_controller_enabled(&cpu), c.enabled) << "mode " << c.mode;
  }
  set_mode_of_play(MODE_OF_PLAY_ARCADE);
  g_game_info.flags[2] |= GI2_PAUSE_MENU;  // the pause menu reads every pad
  EXPECT_EQ(is_plyr_controller_enabled(&cpu), 1);
  g_game_info.flags[2] = 0;
  cpu.control_state = PLYR_CONTROL_SCRIPTED;
  EXPECT_EQ(is_plyr_controller_enabled(&cpu), 1);
  EXPECT_EQ(is_plyr_controller_enabled(nullptr), 0);
}

// ---- Handlers ----------------------------------------------------------------------------------

TEST_F(Pads, WithThePauseMenuEveryHandlerEnds) {
  bind_player_1();
  pads_services.switch_proc_attack_3 = p_record_continuation;
  pads_services.p_pause_menu_switch = p_record_continuation;
  g_game_info.flags[2] |= GI2_PAUSE_MENU;
  feed({reads(pad(PAD_BUTTON_A)), reads(pad(0))});
  EXPECT_TRUE(calls.empty());
  g_game_info.flags[2] = 0;
  feed({reads(pad(PAD_BUTTON_A)), reads(pad(PAD_BUTTON_START))});
  EXPECT_EQ(calls, (std::vector<std::string>{"continued", "continued"}));
}

TEST_F(Pads, StartOnTheComputersPortJoinsInOnlyInAFight) {
  g_game_info.players[0].control_state = PLYR_CONTROL_HUMAN;
  g_game_info.players[1].port = 1;
  g_game_info.ports[1].owner = &g_game_info.players[1];
  g_game_info.ports[1].flags |= PORT_CONNECTED;
  g_game_info.players[1].plyr_num = 1;
  pads_services.ok_to_join_in = [] { return 1; };
  pads_services.do_join_in = p_idle;
  feed({reads(pad(0), pad(0)), reads(pad(0), pad(PAD_BUTTON_START))});
  ASSERT_EQ(count_pid(PID_JOIN_IN), 1);
  EXPECT_EQ(pdata_words(pdata_of_proc(find_rvproc_pid(PID_JOIN_IN)))[0], 1);
  destroy_rvprocs_pid(PID_JOIN_IN);
  // The adventure never joins in; a fight that refuses (a board game's capture) neither.
  push_game_state(GAME_STATE_ADVENTURE);
  feed({reads(pad(0), pad(0)), reads(pad(0), pad(PAD_BUTTON_START))});
  EXPECT_EQ(count_pid(PID_JOIN_IN), 0);
  pop_game_state();
  pads_services.ok_to_join_in = [] { return 0; };
  feed({reads(pad(0), pad(0)), reads(pad(0), pad(PAD_BUTTON_START))});
  EXPECT_EQ(count_pid(PID_JOIN_IN), 0);
}

// A fighter whose record the services answer: a state, the stored away tick, and a process.
alignas(8) u8 fake_fighter[64];
s32 stored_away_tick = 0;

TEST_F(Pads, TwoTapsAwayWithinTwelveTicksDashBack) {
  bind_player_1();
  plyr_info_struct& p1 = g_game_info.players[0];
  p1.pdata = reinterpret_cast<rvpdata_plyr*>(fake_fighter);
  rvproc* fighter = create_rvproc(20, get_rvproc_nostack(nullptr), 0x7001, p_idle, nullptr);
  ASSERT_TRUE(fighter);
  p1.proc = fighter;
  pads_services.which_way_is_towards = [] { return 1.0f; };  // right is away
  pads_services.is_this_move_disabled_exec = [](s32) { return 0; };
  pads_services.joypad_state_5 = [](plyr_info_struct*) { return 0; };  // the record is a fake
  pads_services.last_away_tick = [](rvpdata_plyr*) { return &stored_away_tick; };
  pads_services.joy_dash_back = [] {
    calls.push_back("dash");
    return 1.0f;
  };
  for (const s32 gap : {12, 13}) {
    stored_away_tick = 0;
    calls.clear();
    std::vector<read_t> frames = {reads(pad(PAD_BUTTON_RIGHT))};
    for (s32 i = 1; i < gap; ++i) frames.push_back(reads(pad(i == 3 ? PAD_BUTTON_LEFT : 0)));
    frames.push_back(reads(pad(PAD_BUTTON_RIGHT)));
    feed(frames);
    EXPECT_EQ(calls == std::vector<std::string>{"dash"}, gap == 12) << gap << " ticks";
    EXPECT_EQ(stored_away_tick, exec_tick_ctr);
    EXPECT_EQ(plyr_pdata, nullptr);
    xfer_proc(fighter, p_idle);
    feed({reads(pad(0))});
  }
  p1.pdata = nullptr;
  p1.proc = nullptr;
}

TEST(DebugMessages, AMessageLongerThanTheBufferIsCut) {
  const std::string long_text(1000, 'x');
  EXPECT_EQ(vdebug_print_message("%s %d", long_text.c_str(), 7), 1002);
}

}  // namespace
