// sndsynth.h -- sounds synthesised from oscillators, noise and filters (hits, swings, footsteps,
// voices, interface blips and music loops) and the sound recipe that names them and lays them
// out into sound banks by sound index, built with the bank builder.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/hslbank.h"

// Every synthesised wave is mono at the console's mixing rate.
constexpr u32 SNDSYNTH_RATE = 32000;

// One wave: `wave NAME KIND [WORD] [PARAMETER VALUE]... [stream]`.
struct SynthWave {
  std::string name;
  std::string kind;  // hit, whoosh, step, voice, blip, music
  std::string word;  // step: the surface; voice: what is said; music: the piece
  std::map<std::string, f32> params;
  bool stream = false;  // streamed from the disc while it plays (long music)
};

// Sound indices first..last of a bank play one wave: `ids FIRST[-LAST] WAVE [vol V]
// [pitch P [P2]] [loop]`; the pitch runs from P to P2 across the range.
struct SynthSounds {
  s32 first = 0, last = 0;
  std::string wave;
  f32 volume = 1.0f;
  f32 pitch_first = 1.0f, pitch_last = 1.0f;
  bool loop = false;
};

struct SynthBank {
  std::string name;  // the bank's base name on the disc
  std::vector<SynthSounds> sounds;
};

struct SynthRecipe {
  std::vector<SynthWave> waves;
  std::vector<SynthBank> banks;
};

// Parses a recipe; origin names it in messages ("sounds.txt:12: ..."). Checks kinds, words,
// parameters, ranges and that every bank line names a wave of the recipe.
bool sndsynth_parse(const std::string& text, const std::string& origin, SynthRecipe& recipe,
                    std::string& error);
// Renders one wave. Music loops last a whole number of bars and repeat without a seam.
bool sndsynth_render(const SynthWave& wave, WavData& out, std::string& error);
// The bank builder's description of a bank: one sound per index, each playing its wave (looped,
// or ended when the wave has played) with the range's volume and pitch.
bool sndsynth_bank(const SynthRecipe& recipe, const SynthBank& bank,
                   const std::map<std::string, WavData>& waves, HslBankDesc& out,
                   std::string& error);
