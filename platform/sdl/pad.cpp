// pad.cpp -- the controller library over SDL: game controllers on ports in the order they are
// plugged in, the keyboard on its port, rumble, the serial probe, and recording and replaying
// the reads.

#include "platform/sdl/pad_local.h"

#include "platform/host.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace pad;

namespace {

// Builds the pad statuses for each PADRead from SDL controllers and the keyboard, or takes them
// from a replay, and can record the result. A read first runs pad_host_poll, which drains SDL's
// events into the shared state g: ports, held keys and the reset chord. Live input is then merged
// per port. Recording comes after the choice of source, so replayed reads can be recorded too.
// PADInit has to run first, as polling does nothing until it has set g.sdl.
struct Port {
  SDL_GameController* gc = nullptr;
  SDL_JoystickID id = -1;
  bool not_ready = false;  // reset: answers PAD_ERR_NOT_READY at the next read
  u32 motor = PAD_MOTOR_STOP;
  u32 rumble_renewed = 0;  // SDL ticks of the last rumble request
};

struct Pads {
  bool sdl = false;
  Port port[PAD_MAX_CONTROLLERS];
  // Held state by SDL scancode, kept between polls because SDL reports only changes.
  bool keys[SDL_NUM_SCANCODES] = {};
  bool chord = false;  // the reset chord as last reported
  // Non-null exactly while a recording is open.
  std::FILE* record = nullptr;
  std::string record_name;
  PADStatus record_last[PAD_MAX_CONTROLLERS];
  bool record_first = true;
  Replay replay;
  // The latest replayed frame, which SIProbe also consults.
  PADStatus replayed[PAD_MAX_CONTROLLERS];
  std::string replay_error;
  bool replay_error_reported = false;
};

Pads g;
// Set by pad_host_poll and never cleared; being atomic, it can be read from another thread.
std::atomic<bool> g_close_requested{false};

constexpr u32 kRumbleRenewMs = 100;  // rumble requests last a little longer than this
// Longer than the renewal interval, so a late poll leaves no gap; if polling stops altogether, the
// rumble dies out after 250 ms.
constexpr u32 kRumbleLengthMs = 250;

void rumble(Port& p, bool on) {
  if (!p.gc) return;
  SDL_GameControllerRumble(p.gc, on ? 0xC000 : 0, on ? 0xC000 : 0, on ? kRumbleLengthMs : 0);
  p.rumble_renewed = SDL_GetTicks();
}

void controller_added(s32 device_index) {
  // The event's device index can shift as devices come and go, so ports remember the instance id
  // instead. Opening a device that is already open adds a reference, which the close in the loop
  // below gives back.
  SDL_GameController* gc = SDL_GameControllerOpen(device_index);
  if (!gc) return;
  const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
  for (Port& p : g.port)
    if (p.gc && p.id == id) {  // already on a port (reported at start and by hot-plug)
      SDL_GameControllerClose(gc);
      return;
    }
  // The lowest free port wins: if port 0 was unplugged while port 1 stayed, the next controller
  // gets port 0.
  for (Port& p : g.port)
    if (!p.gc) {
      p.gc = gc;
      p.id = id;
      // The port keeps its motor command without a controller, so a replacement resumes a rumble
      // still in force.
      if (p.motor == PAD_MOTOR_RUMBLE) rumble(p, true);
      return;
    }
  SDL_GameControllerClose(gc);  // every port has a controller
}

// Expects the instance id, not a device index. The port's motor command is left as it is.
void controller_removed(SDL_JoystickID id) {
  for (Port& p : g.port)
    if (p.gc && p.id == id) {
      SDL_GameControllerClose(p.gc);
      p.gc = nullptr;
      p.id = -1;
    }
}

s8 stick_axis(SDL_GameController* gc, SDL_GameControllerAxis a, bool invert) {
  const s32 v = SDL_GameControllerGetAxis(gc, a);
  // Full deflection of 32767 gives exactly PAD_STICK_RAW; smaller values truncate towards zero.
  s32 r = v * PAD_STICK_RAW / 32767;
  // SDL's Y axes grow downwards while the pad's grow upwards, so callers invert Y.
  if (invert) r = -r;
  return s8(std::clamp(r, -PAD_STICK_RAW, PAD_STICK_RAW));
}

u8 trigger_axis(SDL_GameController* gc, SDL_GameControllerAxis a) {
  // Scales 0..32767 to 0..255; a half-pulled 16384 becomes 127.
  return u8(std::clamp(SDL_GameControllerGetAxis(gc, a) * 255 / 32767, 0, 255));
}

PADStatus controller_status(SDL_GameController* gc) {
  // The left shoulder has no entry, and L and R are absent because they come from trigger travel
  // below.
  static constexpr struct {
    SDL_GameControllerButton from;
    u16 to;
  } kButtons[] = {
      {SDL_CONTROLLER_BUTTON_A, PAD_BUTTON_A},
      {SDL_CONTROLLER_BUTTON_B, PAD_BUTTON_B},
      {SDL_CONTROLLER_BUTTON_X, PAD_BUTTON_X},
      {SDL_CONTROLLER_BUTTON_Y, PAD_BUTTON_Y},
      {SDL_CONTROLLER_BUTTON_START, PAD_BUTTON_START},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PAD_TRIGGER_Z},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, PAD_BUTTON_UP},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PAD_BUTTON_DOWN},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PAD_BUTTON_LEFT},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PAD_BUTTON_RIGHT},
  };
  PADStatus s{};
  for (const auto& b : kButtons)
    if (SDL_GameControllerGetButton(gc, b.from)) s.button |= b.to;
  s.stickX = stick_axis(gc, SDL_CONTROLLER_AXIS_LEFTX, false);
  s.stickY = stick_axis(gc, SDL_CONTROLLER_AXIS_LEFTY, true);
  s.substickX = stick_axis(gc, SDL_CONTROLLER_AXIS_RIGHTX, false);
  s.substickY = stick_axis(gc, SDL_CONTROLLER_AXIS_RIGHTY, true);
  s.triggerLeft = trigger_axis(gc, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  s.triggerRight = trigger_axis(gc, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
  // The digital click is derived from the analog value, so it needs the triggers read first.
  if (s.triggerLeft >= PAD_TRIGGER_CLICK) s.button |= PAD_TRIGGER_L;
  if (s.triggerRight >= PAD_TRIGGER_CLICK) s.button |= PAD_TRIGGER_R;
  s.analogA = s.button & PAD_BUTTON_A ? 255 : 0;
  s.analogB = s.button & PAD_BUTTON_B ? 255 : 0;
  return s;
}

// Two devices on one port: every button either holds, and each axis from the one pushed more.
PADStatus merge(PADStatus a, const PADStatus& b) {
  // Compares distance from centre, so -50 beats 30; on a tie the first status keeps its value.
  // Each axis is chosen separately, so X and Y may come from different devices. The err field is
  // not merged and stays that of the first status.
  auto more = [](s8 x, s8 y) { return std::abs(s32(y)) > std::abs(s32(x)) ? y : x; };
  a.button |= b.button;
  a.stickX = more(a.stickX, b.stickX);
  a.stickY = more(a.stickY, b.stickY);
  a.substickX = more(a.substickX, b.substickX);
  a.substickY = more(a.substickY, b.substickY);
  a.triggerLeft = std::max(a.triggerLeft, b.triggerLeft);
  a.triggerRight = std::max(a.triggerRight, b.triggerRight);
  a.analogA = std::max(a.analogA, b.analogA);
  a.analogB = std::max(a.analogB, b.analogB);
  return a;
}

void live_statuses(PADStatus* status) {
  for (s32 c = 0; c < PAD_MAX_CONTROLLERS; c++) {
    Port& p = g.port[c];
    if (!p.gc && !keyboard_drives(c)) {
      status[c] = no_controller();
      continue;
    }
    PADStatus s{};
    // Both keyboard blocks may drive the same port; their keys then add up, and a controller there
    // joins them.
    for (s32 block = 0; block < kKeyboardBlocks; block++)
      if (keymap(block).port == c)
        s = merge(s, keyboard_status(keymap(block), g.keys, SDL_NUM_SCANCODES));
    if (p.gc) s = merge(s, controller_status(p.gc));
    // Replaces the merged input for one read only. While a replay supplies the reads this code is
    // not reached, so a pending reset waits until live reads return.
    if (p.not_ready) {
      s = PADStatus{};
      s.err = PAD_ERR_NOT_READY;
      p.not_ready = false;
    }
    status[c] = s;
  }
}

// Shortens the stick vector without changing its direction: the dead zone is taken off its length
// and the rest is capped at radius. With a dead zone of 15 and a radius of 56, for instance, (60,
// 80) has length 100, is capped to 56 and becomes (34, 45).
void clamp_stick(s8* x, s8* y, s32 radius) {
  const f32 fx = *x, fy = *y;
  const f32 m = std::sqrt(fx * fx + fy * fy);
  // Returning here also keeps a centred stick from reaching the division by m.
  if (m <= PAD_STICK_DEAD_ZONE) {
    *x = *y = 0;
    return;
  }
  const f32 k = std::min(m - PAD_STICK_DEAD_ZONE, f32(radius)) / m;
  *x = s8(std::lround(fx * k));
  *y = s8(std::lround(fy * k));
}

void report_replay_end() {
  // Called on each live read, so the flag limits the message to one per replay. An empty error
  // means there is nothing to report.
  if (g.replay_error_reported || g.replay.error().empty()) return;
  g.replay_error = g.replay.error();
  std::fprintf(stderr, "pad: %s\n", g.replay_error.c_str());
  g.replay_error_reported = true;
}

bool read_file(const char* path, std::vector<u8>* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = std::string(path) + ": cannot be opened (" + std::strerror(errno) + ")";
    return false;
  }
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool start_replay(const char* name, std::vector<u8> bytes, std::string* error) {
  g.replay_error.clear();
  g.replay_error_reported = false;
  // Until the first replayed read, SIProbe sees every port as empty.
  for (PADStatus& s : g.replayed) s = no_controller();
  return g.replay.open(name, std::move(bytes), error);
}

}  // namespace

BOOL PADInit() {
  if (g.sdl) return TRUE;
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    std::fprintf(stderr,
                 "pad: game controllers are not available (SDL: %s); the keyboard still works\n",
                 SDL_GetError());
    // The keyboard needs SDL's event queue even when controller support failed to start.
    SDL_InitSubSystem(SDL_INIT_EVENTS);
  }
  g.sdl = true;
  // SDL keeps its controller records until the subsystem is shut down.
  std::atexit([] {
    // Controllers are closed while their subsystem is still running.
    for (Port& p : g.port)
      if (p.gc) SDL_GameControllerClose(p.gc);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
  });
  if (const char* dir = host_options().save_dir) {
    const std::string db = std::string(dir) + "/gamecontrollerdb.txt";
    if (std::filesystem::exists(db) && SDL_GameControllerAddMappingsFromFile(db.c_str()) < 0)
      std::fprintf(stderr, "pad: %s: %s\n", db.c_str(), SDL_GetError());
  }
  pad_host_load_keymap();
  std::string error;
  if (const char* f = host_options().record_input; f && !pad_host_record(f, &error))
    std::fprintf(stderr, "pad: %s\n", error.c_str());
  if (const char* f = host_options().replay_input; f && !pad_host_replay(f, &error)) {
    std::fprintf(stderr, "pad: %s\n", error.c_str());
    // Kept so that pad_host_replay_error can return the reason after startup.
    g.replay_error = error;
  }
  pad_host_poll();  // the controllers already plugged in take their ports now
  return TRUE;
}

void pad_host_poll() {
  if (!g.sdl) return;
  SDL_PumpEvents();
  SDL_Event ev[32];
  s32 n;
  // Takes events in batches of 32 until none of this type remain. Key state is updated before the
  // chord is tested, so a press counts in the same poll.
  while ((n = SDL_PeepEvents(ev, 32, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYUP)) > 0)
    for (s32 i = 0; i < n; i++)
      pad_host_set_key(ev[i].key.keysym.scancode, ev[i].type == SDL_KEYDOWN);
  while ((n = SDL_PeepEvents(ev, 32, SDL_GETEVENT, SDL_CONTROLLERDEVICEADDED,
                             SDL_CONTROLLERDEVICEREMOVED)) > 0)
    for (s32 i = 0; i < n; i++) {
      // The field means different things: a device index when added, an instance id when removed.
      if (ev[i].type == SDL_CONTROLLERDEVICEADDED)
        controller_added(ev[i].cdevice.which);
      else
        controller_removed(ev[i].cdevice.which);
    }
  // Nothing else reads the queue: drop what is left so that it never fills, but keep the close
  // request, which the video layer also looks at.
  if (SDL_HasEvent(SDL_QUIT)) g_close_requested = true;
  // SDL_QUIT is the lowest of these event types, so starting one above it spares the close
  // request. This must follow both loops above, or pending key and hot-plug events would be lost.
  SDL_FlushEvents(SDL_QUIT + 1, SDL_LASTEVENT);
  const bool chord =
      (g.keys[SDL_SCANCODE_LCTRL] || g.keys[SDL_SCANCODE_RCTRL]) && g.keys[SDL_SCANCODE_R];
  // Reports only changes, so holding the chord does not repeat the call.
  if (chord != g.chord) {
    g.chord = chord;
    os_set_reset_button(chord ? TRUE : FALSE);
  }
  const u32 now = SDL_GetTicks();
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x60 is
  // 112 ms, so the rumble is renewed.
  for (Port& p : g.port)
    if (p.motor == PAD_MOTOR_RUMBLE && now - p.rumble_renewed >= kRumbleRenewMs) rumble(p, true);
}

BOOL pad_host_close_requested() { return g_close_requested ? TRUE : FALSE; }

void pad_host_set_key(s32 scancode, bool down) {
  // Scancode 0 is SDL's unknown key and is dropped along with anything outside the array.
  if (scancode > 0 && scancode < SDL_NUM_SCANCODES) g.keys[scancode] = down;
}

u32 PADRead(PADStatus* status) {
  pad_host_poll();
  // When the replay has no further frame, this same read falls through to the live devices, so the
  // caller always gets filled statuses.
  if (g.replay.active() && g.replay.next(g.replayed)) {
    std::copy(g.replayed, g.replayed + PAD_MAX_CONTROLLERS, status);
  } else {
    report_replay_end();
    live_statuses(status);
  }
  if (g.record) {
    std::vector<u8> rec;
    encode_record(status, g.record_last, g.record_first, &rec);
    g.record_first = false;
    // Flushed at once: a console reset re-executes the program without unwinding.
    if (std::fwrite(rec.data(), 1, rec.size(), g.record) != rec.size() ||
        std::fflush(g.record) != 0) {
      std::fprintf(stderr, "pad: %s: recording stopped, the file cannot be written\n",
                   g.record_name.c_str());
      // A write failure ends the recording but not the read, which still returns its statuses.
      pad_host_stop_recording();
    }
  }
  u32 answered = 0;
  // Port 0 is the top bit, so port 2 answers as 0x20000000.
  for (s32 c = 0; c < PAD_MAX_CONTROLLERS; c++)
    if (status[c].err == PAD_ERR_NONE) answered |= PAD_CHAN0_BIT >> c;
  return answered;
}

void PADClampCircle(PADStatus* status) {
  for (s32 c = 0; c < PAD_MAX_CONTROLLERS; c++) {
    PADStatus& s = status[c];
    if (s.err != PAD_ERR_NONE) continue;
    clamp_stick(&s.stickX, &s.stickY, PAD_MAIN_STICK_RADIUS);
    clamp_stick(&s.substickX, &s.substickY, PAD_SUBSTICK_RADIUS);
  }
}

// Only ports with a controller or keyboard get the flag; an empty one goes on reporting that
// nothing is connected.
BOOL PADReset(u32 mask) {
  for (s32 c = 0; c < PAD_MAX_CONTROLLERS; c++)
    if (mask & (PAD_CHAN0_BIT >> c)) g.port[c].not_ready = g.port[c].gc || keyboard_drives(c);
  return TRUE;
}

void PADControlMotor(s32 chan, u32 command) {
  if (chan < 0 || chan >= PAD_MAX_CONTROLLERS) return;
  Port& p = g.port[chan];
  // Remembered even with no controller present, for one plugged in later and for the renewal in
  // pad_host_poll.
  p.motor = command;
  // Every command other than PAD_MOTOR_RUMBLE sends zero strength, so both stop commands act alike
  // here.
  rumble(p, command == PAD_MOTOR_RUMBLE);
}

u32 pad_host_motor(s32 chan) {
  return chan >= 0 && chan < PAD_MAX_CONTROLLERS ? g.port[chan].motor : PAD_MOTOR_STOP;
}

u32 SIProbe(s32 chan) {
  if (chan < 0 || chan >= PAD_MAX_CONTROLLERS) return SI_ERROR_NO_RESPONSE;
  // During a replay the answer follows the last replayed frame, not the devices really plugged in.
  if (g.replay.active())
    return g.replayed[chan].err == PAD_ERR_NO_CONTROLLER ? SI_ERROR_NO_RESPONSE : SI_GC_CONTROLLER;
  const Port& p = g.port[chan];
  if (p.gc && SDL_GameControllerHasRumble(p.gc)) return SI_GC_CONTROLLER;
  if (p.gc || keyboard_drives(chan)) return SI_GC_WIRELESS;
  return SI_ERROR_NO_RESPONSE;
}

void SISetSamplingRate(u32) {}

BOOL pad_host_record(const char* path, std::string* error) {
  // The earlier recording is closed first, and stays closed even if the new file cannot be opened.
  pad_host_stop_recording();
  g.record = std::fopen(path, "wb");
  if (!g.record) {
    *error = std::string(path) + ": cannot be written (" + std::strerror(errno) + ")";
    return FALSE;
  }
  std::vector<u8> header;
  encode_header(&header);
  std::fwrite(header.data(), 1, header.size(), g.record);
  g.record_name = path;
  g.record_first = true;
  return TRUE;
}

// Does nothing when no recording is open, so it may be called repeatedly.
void pad_host_stop_recording() {
  if (g.record) std::fclose(g.record);
  g.record = nullptr;
}

BOOL pad_host_replay_bytes(const u8* data, size_t size, std::string* error) {
  return start_replay("recorded input", std::vector<u8>(data, data + size), error);
}

BOOL pad_host_replay(const char* path, std::string* error) {
  std::vector<u8> bytes;
  // If reading fails, a replay already running is left untouched, because start_replay is not
  // reached.
  if (!read_file(path, &bytes, error)) return FALSE;
  return start_replay(path, std::move(bytes), error);
}

void pad_host_stop_replay() { g.replay.close(); }
BOOL pad_host_replaying() { return g.replay.active() ? TRUE : FALSE; }
u64 pad_host_replay_reads() { return g.replay.reads(); }
const std::string& pad_host_replay_error() { return g.replay_error; }
