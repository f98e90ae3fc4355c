// pad_test.cpp -- the controller library: keyboard input and its mapping file, recorded input
// replayed frame by frame, controllers plugged in and pulled, reset and the stick circles.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/sdl/pad_local.h"

namespace {

// Feeds the controller library made-up keys, mapping text, recordings and a virtual joystick, then
// checks the statuses that come back. The library's state outlives a single test, so the fixture
// puts the default mapping back, ends replay and releases the keys before each one. Tests change
// the input first and then call read(), which polls all ports once. Resets, recordings and
// hot-plugging advance by such polls, so the number and order of read() calls are part of what is
// tested.
struct PadTest : testing::Test {
  // PADInit comes first because the other calls need a working library. Parsing zero bytes of text
  // names no input, so every one falls back to its default, undoing a mapping left by an earlier
  // test.
  void SetUp() override {
    ASSERT_TRUE(PADInit());
    pad_host_parse_keymap("defaults", "", 0);
    pad_host_stop_replay();
    for (s32 k = 0; k < SDL_NUM_SCANCODES; k++) pad_host_set_key(k, false);
  }
  // Runs even when a failed ASSERT leaves the test body early, so an open recording or a half-used
  // replay can't leak into the next test.
  void TearDown() override {
    pad_host_stop_recording();
    pad_host_stop_replay();
  }
  std::vector<PADStatus> read() {
    std::vector<PADStatus> s(PAD_MAX_CONTROLLERS);
    PADRead(s.data());
    return s;
  }
};

TEST_F(PadTest, DefaultKeysPressButtonsAndPushSticksOnPortZero) {
  pad_host_set_key(SDL_SCANCODE_J, true);       // A
  pad_host_set_key(SDL_SCANCODE_RETURN, true);  // START
  pad_host_set_key(SDL_SCANCODE_A, true);       // main stick left
  pad_host_set_key(SDL_SCANCODE_W, true);       // and up
  pad_host_set_key(SDL_SCANCODE_Q, true);       // L trigger
  const auto s = read();
  EXPECT_EQ(s[0].err, PAD_ERR_NONE);
  // Q counts twice: as the digital L bit here and as full analogue travel, 255, in triggerLeft
  // below.
  EXPECT_EQ(s[0].button, PAD_BUTTON_A | PAD_BUTTON_START | PAD_TRIGGER_L);
  EXPECT_EQ(s[0].stickX, -PAD_STICK_RAW);
  EXPECT_EQ(s[0].stickY, PAD_STICK_RAW);
  EXPECT_EQ(s[0].triggerLeft, 255);
  EXPECT_EQ(s[2].err, PAD_ERR_NO_CONTROLLER);
  EXPECT_EQ(SIProbe(0), SI_GC_WIRELESS);  // the keyboard has no motor
  EXPECT_EQ(SIProbe(3), SI_ERROR_NO_RESPONSE);
}

TEST_F(PadTest, ASecondBlockOfKeysDrivesPortOneForASecondPlayer) {
  pad_host_set_key(SDL_SCANCODE_J, true);      // first block: A on port 0
  pad_host_set_key(SDL_SCANCODE_V, true);      // second block: A on port 1
  pad_host_set_key(SDL_SCANCODE_SPACE, true);  // and start
  pad_host_set_key(SDL_SCANCODE_F, true);      // its stick left
  auto s = read();
  EXPECT_EQ(s[0].button, PAD_BUTTON_A);
  EXPECT_EQ(s[0].stickX, 0);
  EXPECT_EQ(s[1].err, PAD_ERR_NONE);
  EXPECT_EQ(s[1].button, PAD_BUTTON_A | PAD_BUTTON_START);
  EXPECT_EQ(s[1].stickX, -PAD_STICK_RAW);
  EXPECT_EQ(pad_host_keyboard_port(1), 1);
  EXPECT_EQ(SIProbe(1), SI_GC_WIRELESS);
  // Its own lines after the heading: a bad one is named by its line, "port = none" frees port 1.
  const std::string text = "a = K\n[Second Keyboard]\nb = Banana\nport = none\n";
  const PadKeymapResult r = pad_host_parse_keymap("keyboard.cfg", text.data(), text.size());
  EXPECT_EQ(r.bad_lines, 1u);
  EXPECT_NE(r.messages.find("keyboard.cfg:3: unknown key"), std::string::npos) << r.messages;
  // No key has been released since the first read, so the changes below come from the new mapping
  // alone.
  s = read();
  EXPECT_EQ(s[1].err, PAD_ERR_NO_CONTROLLER);
  EXPECT_EQ(s[0].button, 0);  // J no longer presses A; K does
  EXPECT_EQ(pad_host_keyboard_port(0), 0);
}

TEST_F(PadTest, MappingFileWithABadLineReportsItAndKeepsThatDefault) {
  const std::string text =
      "# my keys\n"
      "a = Banana\n"
      "b = Space, K\n"
      "port = 7\n"
      "start\n";
  const PadKeymapResult r = pad_host_parse_keymap("keyboard.cfg", text.data(), text.size());
  EXPECT_EQ(r.bad_lines, 3u);
  EXPECT_NE(r.messages.find("keyboard.cfg:2: unknown key \"Banana\""), std::string::npos)
      << r.messages;
  EXPECT_NE(r.messages.find("keyboard.cfg:4: port must be 0, 1, 2, 3 or none"), std::string::npos);
  EXPECT_NE(r.messages.find("keyboard.cfg:5: expected \"input = key"), std::string::npos);
  EXPECT_NE(r.messages.find("the default stays in force"), std::string::npos);
  EXPECT_EQ(pad_host_keyboard_port(), 0);
  pad_host_set_key(SDL_SCANCODE_J, true);      // A keeps its default key
  pad_host_set_key(SDL_SCANCODE_SPACE, true);  // B took the good line
  EXPECT_EQ(read()[0].button, PAD_BUTTON_A | PAD_BUTTON_B);
}

// Guards the generated text against drifting from the parser: whatever the library writes as its
// default file, it must also accept.
TEST_F(PadTest, DefaultMappingTextReadsBackWithoutComplaint) {
  const std::string text = pad_host_default_keymap_text();
  const PadKeymapResult r = pad_host_parse_keymap("keyboard.cfg", text.data(), text.size());
  EXPECT_EQ(r.bad_lines, 0u) << r.messages;
}

TEST_F(PadTest, RecordedInputReplaysTheSameStatesReadByRead) {
  const std::string path = testing::TempDir() + "pad_record_test.rec";
  std::string error;
  ASSERT_TRUE(pad_host_record(path.c_str(), &error)) << error;
  const SDL_Scancode keys[] = {SDL_SCANCODE_J, SDL_SCANCODE_D, SDL_SCANCODE_UP, SDL_SCANCODE_KP_2};
  std::vector<std::vector<PADStatus>> live;
  for (u32 frame = 0; frame < 40; frame++) {
    // Key k follows bit k of the frame number, so J changes every frame and the last key every
    // eighth. Frame 5 (binary 101) holds J and UP. Forty frames pass through all 16 combinations
    // at least twice.
    for (u32 k = 0; k < 4; k++) pad_host_set_key(keys[k], (frame >> k) & 1);
    // Puts a not-ready answer into the recording. The replay loop makes no PADReset call, so that
    // error has to come from the file.
    if (frame == 20) PADReset(PAD_CHAN0_BIT);
    live.push_back(read());
  }
  pad_host_stop_recording();
  // Frame 39 ends with J, D and UP still down. Unless released, J would show as A in the read
  // after the replay is used up.
  for (s32 k = 0; k < SDL_NUM_SCANCODES; k++) pad_host_set_key(k, false);
  ASSERT_TRUE(pad_host_replay(path.c_str(), &error)) << error;
  for (u32 frame = 0; frame < live.size(); frame++) {
    const auto s = read();
    for (s32 p = 0; p < PAD_MAX_CONTROLLERS; p++) {
      SCOPED_TRACE("frame " + std::to_string(frame) + " port " + std::to_string(p));
      EXPECT_EQ(s[p].err, live[frame][p].err);
      EXPECT_EQ(s[p].button, live[frame][p].button);
      EXPECT_EQ(s[p].stickX, live[frame][p].stickX);
      EXPECT_EQ(s[p].substickY, live[frame][p].substickY);
    }
  }
  // The && reads again only if the replay still counts as running, and that extra read must then
  // answer without error.
  EXPECT_FALSE(pad_host_replaying() && read()[0].err != PAD_ERR_NONE);
  EXPECT_EQ(read()[0].button, 0);  // used up: the devices again
  EXPECT_TRUE(pad_host_replay_error().empty());
  std::remove(path.c_str());
}

// Covers two kinds of damage: a wrong heading is refused at loading, while a broken record is
// reported only when a read reaches it.
TEST_F(PadTest, DamagedRecordingsAreRefusedOrEndWithTheirReason) {
  std::string error;
  const u8 wrong_magic[] = {'X', 'F', 'P', 'A', 'D', 'R', 'E', 'C', 1, 0, 0, 0};
  EXPECT_FALSE(pad_host_replay_bytes(wrong_magic, sizeof wrong_magic, &error));
  EXPECT_NE(error.find("not a recorded-input file"), std::string::npos);
  std::vector<u8> bytes(pad::kRecordMagic, pad::kRecordMagic + 8);
  bytes.insert(bytes.end(), {1, 0, 0, 0});
  std::vector<u8> ok;
  PADStatus last[PAD_MAX_CONTROLLERS], frame[PAD_MAX_CONTROLLERS] = {};
  frame[0].button = PAD_BUTTON_X;
  pad::encode_record(frame, last, true, &ok);
  bytes.insert(bytes.end(), ok.begin(), ok.end());
  bytes.insert(bytes.end(), {0x01, 0x00, 0x80});  // a status cut short
  ASSERT_TRUE(pad_host_replay_bytes(bytes.data(), bytes.size(), &error)) << error;
  EXPECT_EQ(read()[0].button, PAD_BUTTON_X);
  // The status is ignored; this read is needed to reach the cut record. Reads count from 0, so the
  // message names read 1.
  read();
  EXPECT_NE(pad_host_replay_error().find("read 1 (byte 61): the record is cut short"),
            std::string::npos)
      << pad_host_replay_error();
}

TEST_F(PadTest, ResetPortAnswersNotReadyOnceThenNormally) {
  PADReset(PAD_CHAN0_BIT | PAD_CHAN2_BIT);
  const auto first = read();
  EXPECT_EQ(first[0].err, PAD_ERR_NOT_READY);
  EXPECT_EQ(first[2].err, PAD_ERR_NO_CONTROLLER);  // nothing on port 2 to reset
  EXPECT_EQ(read()[0].err, PAD_ERR_NONE);
}

TEST_F(PadTest, SticksAreClampedToTheirCircles) {
  PADStatus s[PAD_MAX_CONTROLLERS] = {};
  // The fields run button, stick x and y, substick x and y, triggers, analogue buttons, err. Each
  // stick here leans along one axis only, so clamping must give exactly the radius, with the sign
  // kept.
  s[0] = {0, 100, 0, 0, -100, 0, 0, 0, 0, PAD_ERR_NONE};
  s[1] = {0, 10, -10, 14, 0, 0, 0, 0, 0, PAD_ERR_NONE};  // inside the dead zone
  s[2] = {0, 100, 100, 0, 0, 0, 0, 0, 0, PAD_ERR_NO_CONTROLLER};
  PADClampCircle(s);
  EXPECT_EQ(s[0].stickX, PAD_MAIN_STICK_RADIUS);
  EXPECT_EQ(s[0].substickY, -PAD_SUBSTICK_RADIUS);
  EXPECT_EQ(s[1].stickX, 0);
  EXPECT_EQ(s[1].stickY, 0);
  EXPECT_EQ(s[1].substickX, 0);
  EXPECT_EQ(s[2].stickX, 100);  // only answering ports
}

TEST_F(PadTest, ControllerTakesAFreePortAndReportsDisconnectedWhenPulled) {
  // Six axes, 15 buttons and no hats, enough for SDL's standard controller layout. The result is a
  // device index, negative on failure.
  const s32 device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
  ASSERT_GE(device, 0) << SDL_GetError();
  SDL_Joystick* stick = SDL_JoystickOpen(device);
  ASSERT_NE(stick, nullptr);
  read();  // the hot-plug event arrives
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_B, 1);
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, -32767);  // pushed up
  // Virtual button and axis values take effect only at an SDL update, so this must come before the
  // read.
  SDL_JoystickUpdate();
  auto s = read();
  // The keyboard holds port 0; the controller joins it there.
  EXPECT_EQ(s[0].err, PAD_ERR_NONE);
  EXPECT_EQ(s[0].button, PAD_BUTTON_B);
  // SDL's y axis grows downward and the pad's grows upward, so -32767 must arrive as a positive
  // full push.
  EXPECT_EQ(s[0].stickY, PAD_STICK_RAW);
  PADControlMotor(0, PAD_MOTOR_RUMBLE);
  EXPECT_EQ(pad_host_motor(0), PAD_MOTOR_RUMBLE);
  PADControlMotor(0, PAD_MOTOR_STOP);
  // Takes the keyboard off port 0. The length 11 covers the whole text, which has no closing
  // newline.
  pad_host_parse_keymap("keyboard.cfg", "port = none", 11);
  EXPECT_EQ(read()[0].err, PAD_ERR_NONE);  // the controller alone
  SDL_JoystickClose(stick);
  ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0);
  // With the keyboard unmapped and the joystick detached, nothing is left to answer on port 0.
  s = read();
  EXPECT_EQ(s[0].err, PAD_ERR_NO_CONTROLLER);
  EXPECT_EQ(SIProbe(0), SI_ERROR_NO_RESPONSE);
}

}  // namespace
