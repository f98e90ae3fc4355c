// pad_file.h -- the controllers' status as the pad library reports it, and the recorded-input
// file's codec: what the controller library records and replays, and what padrec writes from
// text and reads back. No device library: the tools use it too.
#pragma once

#include "platform/types.h"

#include <string>
#include <vector>

// ---- Pad status ----------------------------------------------------------------------------
constexpr s32 PAD_MAX_CONTROLLERS = 4;

// Buttons of PADStatus::button.
constexpr u16 PAD_BUTTON_LEFT = 0x0001;
constexpr u16 PAD_BUTTON_RIGHT = 0x0002;
constexpr u16 PAD_BUTTON_DOWN = 0x0004;
constexpr u16 PAD_BUTTON_UP = 0x0008;
constexpr u16 PAD_TRIGGER_Z = 0x0010;
constexpr u16 PAD_TRIGGER_R = 0x0020;
constexpr u16 PAD_TRIGGER_L = 0x0040;
constexpr u16 PAD_BUTTON_A = 0x0100;
constexpr u16 PAD_BUTTON_B = 0x0200;
constexpr u16 PAD_BUTTON_X = 0x0400;
constexpr u16 PAD_BUTTON_Y = 0x0800;
constexpr u16 PAD_BUTTON_START = 0x1000;
constexpr u16 PAD_BUTTON_ALL = 0x1F7F;

// PADStatus::err.
constexpr s8 PAD_ERR_NONE = 0;
constexpr s8 PAD_ERR_NO_CONTROLLER = -1;
constexpr s8 PAD_ERR_NOT_READY = -2;  // the port was reset and answers from the next read on
constexpr s8 PAD_ERR_TRANSFER = -3;

// Stick ranges. Devices give sticks within +-PAD_STICK_RAW (full deflection); PADClampCircle
// takes a radial dead zone of PAD_STICK_DEAD_ZONE off and limits the main stick to a circle of
// radius PAD_MAIN_STICK_RADIUS and the C-stick to one of PAD_SUBSTICK_RADIUS. Up and right are
// positive. Analogue triggers read 0 (released) to 255 (pressed home); the L and R buttons are
// set from PAD_TRIGGER_CLICK on.
constexpr s32 PAD_STICK_RAW = 100;
constexpr s32 PAD_STICK_DEAD_ZONE = 15;
constexpr s32 PAD_MAIN_STICK_RADIUS = 56;
constexpr s32 PAD_SUBSTICK_RADIUS = 44;
constexpr u8 PAD_TRIGGER_CLICK = 200;

struct PADStatus {
  u16 button;
  s8 stickX, stickY;
  s8 substickX, substickY;
  u8 triggerLeft, triggerRight;
  u8 analogA, analogB;
  s8 err;
};

namespace pad {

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

// Appends the file's header (the magic and the version) to out.
void encode_header(std::vector<u8>* out);

// The status of a port with no controller.
PADStatus no_controller();

// True when every field of the two statuses is the same.
bool same_status(const PADStatus& a, const PADStatus& b);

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
  // True while records are left: false from the read that gave the last one on.
  bool active() const { return active_; }
  const std::string& error() const { return error_; }
  // The reads given so far since open.
  u64 reads() const { return record_; }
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
