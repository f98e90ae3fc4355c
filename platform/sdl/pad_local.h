// pad_local.h -- what the pad modules share: the keyboard mapping in force and the recorded-input
// codec.
#pragma once

#include "platform/sdl/pad.h"

#include <vector>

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

// ---- Recorded-input files -------------------------------------------------------------------
// "DFPADREC", a little-endian u32 version (1), then one record per read: a byte whose bits 0 to
// 3 name the ports whose status follows (the others repeat their previous status; before the
// first record every port reads as having no controller), then 12 bytes per named port: button
// (u16), stick x, stick y, C-stick x, C-stick y (s8), left and right trigger, analogue A and B
// (u8), err (s8), a zero byte.
constexpr char kRecordMagic[8] = {'D', 'F', 'P', 'A', 'D', 'R', 'E', 'C'};
constexpr u32 kRecordVersion = 1;
constexpr size_t kRecordHeaderSize = 12;
constexpr size_t kRecordStatusSize = 12;

// The status of a port with no controller.
PADStatus no_controller();

// Appends the record of one read to out: the ports whose status differs from last (all ports
// when first is set); last becomes status.
void encode_record(const PADStatus* status, PADStatus* last, bool first, std::vector<u8>* out);

// Decodes records from a byte buffer, checking every field.
class Replay {
 public:
  // Checks the header; FALSE with *error set when it is wrong.
  bool open(const char* name, std::vector<u8> bytes, std::string* error);
  // Decodes the next record into status[0..3]; FALSE when the file is used up or the record is
  // damaged (error() then says why and where).
  bool next(PADStatus* status);
  bool active() const { return active_; }
  const std::string& error() const { return error_; }
  void close();

 private:
  std::string name_;
  std::vector<u8> bytes_;
  size_t pos_ = 0;
  u64 record_ = 0;
  PADStatus last_[PAD_MAX_CONTROLLERS];
  bool active_ = false;
  std::string error_;
};

}  // namespace pad
