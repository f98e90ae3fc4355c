// pad.h -- the console's controller library and serial interface on this host: four pad ports
// fed by SDL game controllers (hot-plugged) and the keyboard, rumble motors, and recorded-input
// files that stand in for the devices when a run is replayed.
#pragma once

#include "platform/padfile/pad_file.h"

#include <string>

// ---- Pad library ---------------------------------------------------------------------------
// Channel masks of PADReset and PADRead's result.
constexpr u32 PAD_CHAN0_BIT = 0x80000000u;
constexpr u32 PAD_CHAN1_BIT = 0x40000000u;
constexpr u32 PAD_CHAN2_BIT = 0x20000000u;
constexpr u32 PAD_CHAN3_BIT = 0x10000000u;

// Motor commands of PADControlMotor.
constexpr u32 PAD_MOTOR_STOP = 0;
constexpr u32 PAD_MOTOR_RUMBLE = 1;
constexpr u32 PAD_MOTOR_STOP_HARD = 2;

// Starts the library once: the game-controller devices (with SDL's controller database and
// any "gamecontrollerdb.txt" in the save directory), the keyboard mapping of the save
// directory (pad_host_load_keymap), and the record or replay file the command line names.
// Returns TRUE.
BOOL PADInit();
// Reads the four ports into status[0..3] and returns the channel bits of the ports that
// answered (err PAD_ERR_NONE). A port with no device has err PAD_ERR_NO_CONTROLLER and zero
// input. While a recorded file is replayed its frames are returned instead of the devices;
// while one is recorded, every read is appended to it.
u32 PADRead(PADStatus* status);
// Limits the sticks of every answering status to their circles (see the ranges in
// platform/padfile/pad_file.h).
void PADClampCircle(PADStatus* status);
// Resets the ports of the channel mask: each connected one answers PAD_ERR_NOT_READY at the
// next read and normally from the one after. Returns TRUE.
BOOL PADReset(u32 mask);
// Starts or stops the rumble motor of a port (0 to 3). A rumbling motor keeps going until it is
// stopped; ports without a motor ignore the command.
void PADControlMotor(s32 chan, u32 command);

// ---- Serial interface ----------------------------------------------------------------------
// Device types of SIProbe.
constexpr u32 SI_GC_CONTROLLER = 0x09000000u;  // a controller with a rumble motor
constexpr u32 SI_GC_WIRELESS = 0x8B100000u;    // a controller without one (and the keyboard)
constexpr u32 SI_ERROR_NO_RESPONSE = 0x08u;
constexpr u32 SI_ERROR_BUSY = 0x80u;

// The device type on a channel (0 to 3); SI_ERROR_NO_RESPONSE when nothing is connected.
u32 SIProbe(s32 chan);
// Kept for the run; reads are made whenever PADRead is called.
void SISetSamplingRate(u32 msec);

// ---- Host controls -------------------------------------------------------------------------

// Reads the host's input events without reading the pads: controllers plugged in or pulled,
// keys, the reset chord (Ctrl+R, reported as the reset button) and the window's close request.
// PADRead does it first; waiting loops that read no pads call it to keep the reset key alive.
void pad_host_poll();
// TRUE once the user asked to close the window (kept until the program ends).
BOOL pad_host_close_requested();

// The keyboard mapping: which keys press which pad input, in two blocks so that two players can
// share the keyboard (the first on port 0, the second on port 1). The defaults suit PC players
// (see docs/controllers.md); the file "keyboard.cfg" in the save directory changes them line by
// line: "input = key[, key...]", "port = N", '#' starts a comment, and the lines after
// "[second keyboard]" are the second block's. A bad line is reported (file, line, what is wrong)
// and leaves that input's default in force.
struct PadKeymapResult {
  bool file_found;
  u32 bad_lines;
  std::string messages;  // one line per problem, "keyboard.cfg:3: ..."
};
// Parses mapping text (name is used in messages) on top of the defaults and makes it the
// keyboard's mapping.
PadKeymapResult pad_host_parse_keymap(const char* name, const char* text, size_t size);
// Loads path (default: keyboard.cfg in the save directory; the default mapping is written
// there, commented, when the file does not exist) and prints any messages to standard error.
PadKeymapResult pad_host_load_keymap(const char* path = nullptr);
// The default mapping file's text.
std::string pad_host_default_keymap_text();
// The port a keyboard block drives (0 to 3), or -1 for none: block 0 is the first player's keys
// (port 0 by default), block 1 the second player's (port 1 by default).
s32 pad_host_keyboard_port(s32 block = 0);
// Tests: presses or releases a key (an SDL scancode) as if the keyboard had reported it.
void pad_host_set_key(s32 scancode, bool down);

// Recorded input. Recording appends every PADRead to the file; replaying returns the file's
// reads in order, and the devices again once it is used up. Both return FALSE, with the reason
// in *error, when the file cannot be opened (a replay file also when its header is wrong).
BOOL pad_host_record(const char* path, std::string* error);
BOOL pad_host_replay(const char* path, std::string* error);
// Replays recorded bytes held in memory (tests, fuzzing); the bytes are copied.
BOOL pad_host_replay_bytes(const u8* data, size_t size, std::string* error);
// Ends recording (flushing the file) and replaying.
void pad_host_stop_recording();
void pad_host_stop_replay();
// TRUE while a replay still has reads to give.
BOOL pad_host_replaying();
// The reads the replay has given so far (0 without one).
u64 pad_host_replay_reads();
// The message that ended a replay early (a damaged file) or refused the command line's replay
// file, or empty.
const std::string& pad_host_replay_error();

// Tests: the motor command last given to a port.
u32 pad_host_motor(s32 chan);
