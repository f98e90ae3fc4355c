// fake_hsl.h -- a recording stand-in for the sound library in the game-sound tests: it keeps
// every play, stop, volume and pan call, holds bank loads until the test completes them, and
// hands out handles that stay valid until stopped.
#pragma once

#include <string>
#include <vector>

#include "audio/hsl/hsl.h"

namespace fake_hsl {

struct play {
  _hslBank* bank;
  s32 index, track, priority;
  u32 flags;
  f32 volume, pan, pitch;
  bool pan_pitch;  // through hslBankPlayVolPanPitch
  hsl_sound_handle handle;
};

struct load {
  std::string name;
  _hslAsyncResponse* response;
  bool cancelled;  // cancelled while in flight: completes with status 4
};

struct state {
  std::vector<play> plays;
  std::vector<load> loads;           // pending, in request order; the first is in flight
  std::vector<std::string> started;  // every load started, by name
  std::vector<std::string> cancels;  // names given to hslBankLoadAsyncCancelNamed
  std::vector<std::string> unloads;  // bank names unloaded
  std::vector<hsl_sound_handle> live;
  std::vector<hsl_sound_handle> stopped;
  std::vector<std::pair<hsl_sound_handle, f32>> volumes, pans;
  f32 master = 1.0f, duck = 1.0f;
  s32 pause_all = 0, unpause_all = 0, stop_all = 0;
  bool init_fails = false;
  hslInitParam init{};
  hslSysInitParam sysinit{};
  std::string wave_path;
  bool plays_fail = false;  // every play call answers 0
};

extern state g;

// Clears everything (banks handed out before are forgotten).
void reset();
// The bank a completed load of `name` hands out (the same one for the same name).
_hslBank* bank_named(const std::string& name);
// Completes every pending load in order: each is done (status 0, its bank) unless failing.
void complete_loads(bool failing = false);
// Ends a playing sound as if it had run out.
void end_sound(hsl_sound_handle handle);

}  // namespace fake_hsl
