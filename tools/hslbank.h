// hslbank.h -- the sound bank builder: a plain-text bank description (waves from PCM WAV files,
// sounds as command lists) to the bank file (".mbg") and the wave file (".msg") with
// ADPCM-encoded resident waves and streamed wave entries. docs/sound.md gives both forms.
#pragma once

#include "platform/types.h"
#include "tools/wav.h"

#include <string>
#include <vector>

struct HslBankWaveDef {
  std::string key;   // the name sounds use; entries are named key + "_mono.spt" / "_left.spt"
  std::string file;  // the WAV file, relative to the description's folder
  bool stream = false;
  WavData wav;
};

struct HslBankItemDef {
  std::string label;  // optional name other items use to point at this one
  s8 type = 0;        // HSL_ITEM_* of the bank format
  bool disabled = false;
  u8 flags = 0;
  s16 count = 1;       // play: 1 once, else loops; loop back: repeats, 0 forever
  s32 arg = 0;         // play: the start argument
  std::string target;  // adjust, stop: the item (label or index); adjust without one: the sound
  f32 delay = 0.0f;    // seconds after the item before; HSL_DELAY_FOREVER waits until stopped
  f32 duration = 0.0f;
  f32 volume = 1.0f, pan = 0.0f, pitch = 1.0f;
  std::string ref;   // play: the wave's key; callback: its name
  std::string ref2;  // callback: its argument
};

struct HslBankSoundDef {
  s32 id = 0;     // the sound's index in the bank's sound-id table
  u32 flags = 0;  // HSL_SOUND_* of the bank format
  std::vector<HslBankItemDef> items;
};

struct HslBankDesc {
  std::string name;  // the wave file's first entry
  std::vector<HslBankWaveDef> waves;
  std::vector<HslBankSoundDef> sounds;
};

// Parses a description; origin names it in messages ("bank.txt:12: ..."). Waves are not read.
bool hslbank_parse(const std::string& text, const std::string& origin, HslBankDesc& desc,
                   std::string& error);
// Reads every wave's WAV file, relative to dir.
bool hslbank_read_waves(HslBankDesc& desc, const std::string& dir, std::string& error);
// Builds the two files. False with a message when a sound names a missing wave or item, a
// load-on-demand sound uses a resident wave (or another sound a streamed one), a wave has no
// samples, ids repeat, or a count leaves the format.
bool hslbank_build(const HslBankDesc& desc, std::vector<u8>& mbg, std::vector<u8>& msg,
                   std::string& error);
