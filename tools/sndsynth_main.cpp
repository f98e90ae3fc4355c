// sndsynth_main.cpp -- the sound synthesiser program: renders a sound recipe's waves and builds
// its banks' ".mbg" and ".msg" files.

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "tools/bundle.h"
#include "tools/quoted.h"
#include "tools/sndsynth.h"

namespace {

// Works in a fixed order: arguments, parsing, rendering of every wave, then the banks, which draw
// on the map of rendered waves. The steps share one error string; the first failure prints it and
// ends the program, leaving on disc whatever was written before. The exit status is 0 for success
// or help, 1 for failed work and 2 for bad arguments.
const char kUsage[] =
    "usage: sndsynth RECIPE.txt --out DIR [--wav DIR]\n"
    "  writes DIR/BANK.mbg and DIR/BANK.msg for every bank of the recipe, and with --wav each\n"
    "  synthesised wave as a WAV file to listen to\n";

bool write(const std::string& path, const std::vector<u8>& bytes, std::string& error) {
  return bundle_write_file(path, bytes.data(), bytes.size(), error);
}

}  // namespace

int main(int argc, char** argv) {
  std::string recipe_path, out_dir, wav_dir;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // An option that comes last has no value after it, so it fails this test and is reported as a
    // bad argument.
    if ((a == "--out" || a == "--wav") && i + 1 < argc) {
      (a == "--out" ? out_dir : wav_dir) = argv[++i];
    } else if (!a.empty() && a[0] != '-' && recipe_path.empty()) {
      recipe_path = a;
    } else {
      std::fprintf(stderr, "sndsynth: bad argument %s\n%s", tool_quoted(a).c_str(), kUsage);
      return 2;
    }
  }
  if (recipe_path.empty() || out_dir.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  std::string error;
  std::vector<u8> text;
  SynthRecipe recipe;
  if (!bundle_read_file(recipe_path, text, error) ||
      !sndsynth_parse(std::string(text.begin(), text.end()), recipe_path, recipe, error)) {
    std::fprintf(stderr, "sndsynth: %s\n", error.c_str());
    return 1;
  }
  std::map<std::string, WavData> waves;
  for (const SynthWave& w : recipe.waves) {
    // Indexing the map creates the entry that the render fills. The WAV is written only once the
    // render has succeeded.
    if (!sndsynth_render(w, waves[w.name], error) ||
        (!wav_dir.empty() &&
         !write(wav_dir + "/" + w.name + ".wav", wav_write(waves[w.name]), error))) {
      std::fprintf(stderr, "sndsynth: %s\n", error.c_str());
      return 1;
    }
  }
  for (const SynthBank& bank : recipe.banks) {
    HslBankDesc desc;
    std::vector<u8> mbg, msg;
    const std::string base = out_dir + "/" + bank.name;
    // The chain stops at the first failure, so neither file is written unless both were built.
    if (!sndsynth_bank(recipe, bank, waves, desc, error) || !hslbank_build(desc, mbg, msg, error) ||
        !write(base + ".mbg", mbg, error) || !write(base + ".msg", msg, error)) {
      std::fprintf(stderr, "sndsynth: bank %s: %s\n", tool_quoted(bank.name).c_str(),
                   error.c_str());
      return 1;
    }
  }
  return 0;
}
