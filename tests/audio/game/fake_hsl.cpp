// fake_hsl.cpp -- the recording sound library of the game-sound tests. Linked into the test
// programs, its definitions take the place of the sound library's: the linker then has no reason
// to pull any of the library's objects.

#include "tests/audio/game/fake_hsl.h"

#include <algorithm>
#include <map>

namespace fake_hsl {

state g;

namespace {

// Banks handed out by name; static data lies below 4 GB, as the response's 32-bit result needs.
_hslBank bank_pool[160];
std::map<std::string, _hslBank*> banks_by_name;

// The library's system record is opaque: any distinct address stands for it.
alignas(8) u8 system_record[8];
_hslSystem* const kSystem = reinterpret_cast<_hslSystem*>(system_record);

// Status and result are stored before the callback, which is handed this same response and may
// read them.
void finish(load& l, s32 status, u32 result) {
  l.response->status = status;
  l.response->result = result;
  if (l.response->callback) l.response->callback(l.response);
}

hsl_sound_handle new_handle(bool pan_pitch, _hslBank* bank, s32 index, s32 track, s32 priority,
                            u32 flags, f32 volume, f32 pan, f32 pitch) {
  static hsl_sound_handle next = 0x10001;
  // A failing play is still recorded, with handle 0, and uses up no number. The counter is static
  // and reset() leaves it alone, so a handle from an earlier test does not come back in a later
  // one.
  const hsl_sound_handle h = g.plays_fail ? 0 : next++;
  g.plays.push_back({bank, index, track, priority, flags, volume, pan, pitch, pan_pitch, h});
  if (h) g.live.push_back(h);
  return h;
}

}  // namespace

void reset() {
  g = state{};
  banks_by_name.clear();
}

_hslBank* bank_named(const std::string& name) {
  auto it = banks_by_name.find(name);
  if (it != banks_by_name.end()) return it->second;
  if (banks_by_name.size() == std::size(bank_pool)) return nullptr;
  // The map's size is the next free slot. This holds because names leave the map only all
  // together, in reset().
  _hslBank* b = &bank_pool[banks_by_name.size()];
  banks_by_name[name] = b;
  return b;
}

void complete_loads(bool failing) {
  std::vector<load> loads;
  // Taking the whole queue first lets a callback start another load: it joins the emptied g.loads
  // and waits for the next call.
  loads.swap(g.loads);
  for (load& l : loads) {
    if (l.cancelled) {
      finish(l, HSL_ASYNC_CANCELLED_LOADING, 0);
    } else if (failing) {
      finish(l, HSL_ASYNC_FAILED, HSL_ERROR_OPEN_BANK);
    } else {
      finish(l, HSL_ASYNC_DONE, addr_to_word(bank_named(l.name)));
    }
  }
}

void end_sound(hsl_sound_handle handle) { std::erase(g.live, handle); }

}  // namespace fake_hsl

using fake_hsl::g;

_hslSystem* hslInit(const hslInitParam* init, const hslSysInitParam* sysinit) {
  g.init = *init;
  g.sysinit = *sysinit;
  return g.init_fails ? nullptr : fake_hsl::kSystem;
}

void hslSetWavePath(_hslSystem*, const char* path) { g.wave_path = path; }
void hslSetVol(_hslSystem*, f32 volume) { g.master = volume; }
f32 hslGetVol(_hslSystem*) { return g.master; }
void hslSetDuckVol(_hslSystem*, f32 volume) { g.duck = volume; }
void hslPauseAll(_hslSystem*) { ++g.pause_all; }
void hslUnPauseAll(_hslSystem*) { ++g.unpause_all; }

void hslStopAll(_hslSystem*) {
  ++g.stop_all;
  g.live.clear();
}

void hslBankLoadAsync(_hslSystem*, u32, const char* name, _hslAsyncResponse* response) {
  response->status = HSL_ASYNC_PENDING;
  g.loads.push_back({name, response, false});
  g.started.push_back(name);
}

s32 hslBankLoadAsyncCancelNamed(const char* name) {
  g.cancels.push_back(name);
  s32 found = 0;
  // The index advances only past entries that stay, since erasing moves the next one into place.
  // With A, B, B queued, cancelling B erases index 1 twice, leaves A and returns 2.
  for (size_t i = 0; i < g.loads.size();) {
    fake_hsl::load& l = g.loads[i];
    if (l.name != name) {
      ++i;
      continue;
    }
    ++found;
    if (i == 0) {  // in flight: it reports the cancel when it ends
      l.cancelled = true;
      ++i;
    } else {
      // Copied because the erase ends the life of what `l` refers to, and the response is still
      // needed after it.
      fake_hsl::load queued = l;
      g.loads.erase(g.loads.begin() + i);
      queued.response->status = HSL_ASYNC_CANCELLED_QUEUED;
      queued.response->result = 0;
      if (queued.response->callback) queued.response->callback(queued.response);
    }
  }
  return found;
}

const char* hslBankLoadFailure() { return "a bank the fake library fails"; }

void hslBankUnLoad(_hslBank* bank) {
  for (auto& [name, b] : fake_hsl::banks_by_name) {
    // The name stays mapped, so loading it again yields the same bank.
    if (b == bank) g.unloads.push_back(name);
  }
}

hsl_sound_handle hslBankPlayVol(_hslBank* bank, s32 index, s32 track, s32 priority, u32 flags,
                                f32 volume) {
  return fake_hsl::new_handle(false, bank, index, track, priority, flags, volume, 0.0f, 1.0f);
}

hsl_sound_handle hslBankPlayVolPanPitch(_hslBank* bank, s32 index, s32 track, s32 priority,
                                        u32 flags, f32 volume, f32 pan, f32 pitch) {
  return fake_hsl::new_handle(true, bank, index, track, priority, flags, volume, pan, pitch);
}

BOOL hslSoundIsValid(hsl_sound_handle handle) {
  return handle && std::find(g.live.begin(), g.live.end(), handle) != g.live.end();
}

void hslSoundStop(hsl_sound_handle handle) {
  // Noted even for a handle that is no longer live.
  g.stopped.push_back(handle);
  std::erase(g.live, handle);
}

void hslSoundSetVol(hsl_sound_handle handle, f32 volume) { g.volumes.push_back({handle, volume}); }
void hslSoundSetPan(hsl_sound_handle handle, f32 pan) { g.pans.push_back({handle, pan}); }
