// bank_seeds.cpp -- seed inputs for the sound bank target: bank_seeds DIR bank writes banks made
// by our bank builder (a 4-byte big-endian bank-file length, the bank file, the wave file).

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "audio/hslfile/hsl_file.h"
#include "tools/hslbank.h"

namespace {

// One sine runs through the samples of all channels together, so the loop counts frames times
// channels: 300 frames of 2 channels push 600 samples. The peak of 6000 stays well inside an s16.
WavData tone(u32 rate, u32 frames, u32 channels) {
  WavData w;
  w.rate = rate;
  w.channels = channels;
  for (u32 i = 0; i < frames * channels; i++)
    w.samples.push_back(static_cast<s16>(6000 * std::sin(i * 0.07)));
  return w;
}

// Sets just these three fields; a target, duration, count or second reference is filled in by the
// caller afterwards.
HslBankItemDef item(s8 type, const std::string& ref = "", f32 delay = 0) {
  HslBankItemDef i;
  i.type = type;
  i.ref = ref;
  i.delay = delay;
  return i;
}

// Builds before opening the path, so a description the builder refuses leaves no new file and does
// not touch an old one.
bool write(const std::string& path, const HslBankDesc& d) {
  std::vector<u8> mbg, msg;
  std::string error;
  if (!hslbank_build(d, mbg, msg, error)) {
    std::fprintf(stderr, "bank_seeds: %s\n", error.c_str());
    return false;
  }
  const u32 n = static_cast<u32>(mbg.size());
  // High byte first, whatever the host's order, as the bank target reads it: a bank file of 0x1234
  // bytes gives 00 00 12 34, and the wave file starts at 4 + 0x1234.
  std::vector<u8> out = {u8(n >> 24), u8(n >> 16), u8(n >> 8), u8(n)};
  out.insert(out.end(), mbg.begin(), mbg.end());
  out.insert(out.end(), msg.begin(), msg.end());
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
  // The count is tested first, so argv[2] is read only when it is there.
  if (argc != 3 || std::string(argv[2]) != "bank") {
    std::fprintf(stderr, "usage: %s DIR bank\n", argv[0]);
    return 2;
  }
  // The directory must already exist, since opening an output stream does not create it.
  const std::string dir = argv[1];
  // Every item type, a loop, a ramp on a wave, a callback, stereo and streamed waves.
  HslBankDesc all;
  all.name = "all";
  all.waves = {{"a", "", false, tone(22050, 700, 1)},
               {"b", "", false, tone(32000, 300, 2)},
               {"s", "", true, tone(32000, 900, 1)}};
  HslBankItemDef ramp = item(HSL_ITEM_ADJUST);
  ramp.target = "0";
  ramp.duration = 0.01f;
  ramp.volume = 0.5f;
  HslBankItemDef back = item(HSL_ITEM_LOOP_BACK);
  back.count = 2;
  HslBankItemDef stop = item(HSL_ITEM_STOP_WAVE);
  stop.target = "0";
  HslBankItemDef call = item(HSL_ITEM_CALLBACK, "cb");
  call.ref2 = "arg";
  HslBankItemDef off = item(HSL_ITEM_PLAY, "b");
  off.disabled = true;
  // Play items name their wave by its string in the table above; the leading numbers 0, 3 and 4
  // leave a gap.
  all.sounds = {
      {0,
       0,
       {item(HSL_ITEM_PLAY, "a"), ramp, item(HSL_ITEM_LOOP_START), call, back, stop,
        item(HSL_ITEM_END, "", 0.005f)}},
      {3,
       HSL_SOUND_PLAY_FIRST | HSL_SOUND_MARK_WAVES,
       {item(HSL_ITEM_PLAY, "b"), off, item(HSL_ITEM_NOP)}},
      {4, HSL_SOUND_LOAD_ON_DEMAND, {item(HSL_ITEM_PLAY, "s"), item(HSL_ITEM_END, "", 0.01f)}}};
  HslBankDesc small;
  small.waves = {{"x", "", false, tone(32000, 14, 1)}};
  small.sounds = {{0, 0, {item(HSL_ITEM_PLAY, "x")}}};
  // A failure on the first bank skips the second, and either failure exits with 1.
  return write(dir + "/all", all) && write(dir + "/small", small) ? 0 : 1;
}
