// pad_local.h -- what the pad modules share: the keyboard mapping in force.
#pragma once

#include "platform/sdl/pad.h"

namespace pad {

// The pad inputs a key can press, in the mapping file's order.
enum Input : u8 {
  IN_A,
  IN_B,
  IN_X,
  IN_Y,
  IN_Z,
  IN_L,
  IN_R,
  IN_START,
  IN_DPAD_UP,
  IN_DPAD_DOWN,
  IN_DPAD_LEFT,
  IN_DPAD_RIGHT,
  IN_STICK_UP,
  IN_STICK_DOWN,
  IN_STICK_LEFT,
  IN_STICK_RIGHT,
  IN_CSTICK_UP,
  IN_CSTICK_DOWN,
  IN_CSTICK_LEFT,
  IN_CSTICK_RIGHT,
  IN_COUNT
};

constexpr u32 kKeysPerInput = 4;

struct Keymap {
  s32 port;                           // -1: the keyboard drives no port
  s32 keys[IN_COUNT][kKeysPerInput];  // SDL scancodes, 0 for an empty slot
};

// Two blocks of keys share the keyboard, so that two players can play on it: the first drives
// port 0 and the second port 1 by default.
constexpr s32 kKeyboardBlocks = 2;
// A block of the keyboard mapping in force (the defaults until a file is parsed).
const Keymap& keymap(s32 block = 0);
// True when a keyboard block drives the port.
bool keyboard_drives(s32 port);

// The pad status that the held keys give under the mapping. down[] is indexed by scancode.
PADStatus keyboard_status(const Keymap& map, const bool* down, size_t ndown);

}  // namespace pad
