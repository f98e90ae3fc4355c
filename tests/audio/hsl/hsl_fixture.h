// hsl_fixture.h -- the sound library's test environment: the game's heaps, the file system over
// a temporary disc, the file audio device (frames run only when a test runs them) and the sound
// system started as the game starts it; banks made by our bank builder; helpers that run audio
// time and wait for loads.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/hsl/hsl_local.h"
#include "tests/audio/hsl/hsl_print.h"
#include "tools/hslbank.h"

namespace hsl_test {

// Starts everything once per program (wav: where the file device records, or null).
void start(const char* wav);
_hslSystem* sys();
const std::string& disc_dir();

// Bank sources.
WavData sine(u32 rate, f32 seconds, f32 hz, f32 amplitude, u32 channels = 1);
HslBankWaveDef wave(const std::string& key, const WavData& data, bool stream = false);
HslBankItemDef item(s8 type, const std::string& ref = "", f32 delay = 0.0f);
HslBankSoundDef sound(s32 id, std::vector<HslBankItemDef> items, u32 flags = 0);
// Builds the bank's two files as sndsgc/<name>.mbg and .msg of the disc.
void write_bank(const std::string& name, const HslBankDesc& desc);
void build_bank(const HslBankDesc& desc, std::vector<u8>& mbg, std::vector<u8>& msg);
void write_file(const std::string& relative, const std::vector<u8>& bytes);

// Ticks until the response is no longer pending (fails the test after a few seconds).
void wait(const _hslAsyncResponse& response);
// Loads a bank and expects it to load.
_hslBank* load(const std::string& name);
// Loads and returns the response, whatever it says.
_hslAsyncResponse load_response(const std::string& name);

// Runs seconds of audio frames, with a sound tick after every third frame (15 ms), appending
// the output to out when given.
void advance(f32 seconds, std::vector<s16>* out = nullptr);
// Ticks (without audio time) until done() or a few seconds pass; false on time-out.
template <class F>
bool tick_until(F done);
bool tick_until_impl(bool (*done)(void*), void* context);
template <class F>
bool tick_until(F done) {
  return tick_until_impl([](void* f) -> bool { return (*static_cast<F*>(f))(); }, &done);
}
// Runs audio time 15 ms at a time until done() or a few seconds pass; false on time-out. For
// what waits on the file system's threads as well as on the voices.
template <class F>
bool advance_until(F done) {
  return tick_until([&] {
    if (done()) return true;
    advance(0.015f);
    return false;
  });
}

// What the library holds: sound-heap bytes, auxiliary-heap bytes, transfer requests, stream
// read buffers and requests, stream ring buffers, sounds of the pool.
struct Usage {
  u32 soundHeap, aramHeap;
  int arq, streamBuffers, streamRequests;
  u32 rings, sounds;
  bool operator==(const Usage&) const = default;
};
Usage usage();
::std::ostream& operator<<(::std::ostream& os, const Usage& u);

// Voices held now.
int voices_in_use();

}  // namespace hsl_test
