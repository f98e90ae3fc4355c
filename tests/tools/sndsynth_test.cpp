// sndsynth_test.cpp -- the sound synthesiser: the recipe's refusals with their places, waves of
// every kind (lengths, levels, the same sound on every run), music loops of whole encoded
// blocks, and banks laid out by sound index that the bank builder accepts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "audio/hslfile/hsl_file.h"
#include "tools/sndsynth.h"

namespace {

// Walks recipe text through the synthesiser's stages: sndsynth_parse reads it, sndsynth_render
// turns one wave of it into samples, and sndsynth_bank joins rendered waves and a bank's sounds
// into a description for hslbank_build. The two helpers cover inputs that should succeed. They
// record a failure with EXPECT and still return what they have, so a test goes on after one.
SynthRecipe parse_ok(const std::string& text) {
  SynthRecipe r;
  std::string error;
  EXPECT_TRUE(sndsynth_parse(text, "r.txt", r, error)) << error;
  return r;
}

// Renders the first wave of the recipe. at() throws if a failed parse left no waves, where plain
// indexing would read out of range.
WavData render_ok(const std::string& line) {
  const SynthRecipe r = parse_ok(line);
  WavData w;
  std::string error;
  EXPECT_TRUE(sndsynth_render(r.waves.at(0), w, error)) << error;
  return w;
}

TEST(SoundRecipe, RefusesWhatItCannotMake) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"wave a thunder", "r.txt:1: unknown kind \"thunder\""},
      {"wave a hit size 3", "r.txt:1: a hit wave takes no \"size\""},
      {"wave a hit low", "r.txt:1: a hit wave takes no \"low\" without a number"},
      {"wave a voice", "r.txt:1: a voice wave names what it is after its kind"},
      {"wave a hit\nwave a blip", "r.txt:2: wave \"a\" is named twice"},
      {"ids 0 a", "r.txt:1: ids before the first bank line"},
      {"wave a hit\nbank b\nids 0 c", "r.txt:3: no wave \"c\" above this line"},
      {"wave a hit\nbank b\nids 0-4 a\nids 4-6 a", "r.txt:4: sound indices 4-6 are given twice"},
      {"wave a hit\nbank b\nids 5-4 a", "r.txt:3: ids takes FIRST or FIRST-LAST"},
      {"wave a hit\nbank b\nids 0 a vol 2", "r.txt:3: ids takes vol V (0 to 1)"},
      {"wave a hit\nbank b\nbank b", "r.txt:3: bank takes one name, not used before"},
      {"sound 3", "r.txt:1: unknown line \"sound\""},
  };
  for (const auto& c : cases) {
    SynthRecipe r;
    std::string error;
    EXPECT_FALSE(sndsynth_parse(c.text, "r.txt", r, error)) << c.text;
    // rfind with position 0 can match only at the start, so this is a prefix test: the message may
    // go on after the text in the table.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
  }
  // These lines parse, because the word after the kind is looked up only at rendering. The error
  // therefore names the wave and not a file and line.
  for (const char* line : {"wave w voice mumble", "wave w step carpet", "wave w music polka"}) {
    const SynthRecipe r = parse_ok(line);
    WavData w;
    std::string error;
    EXPECT_FALSE(sndsynth_render(r.waves[0], w, error));
    EXPECT_EQ(error.rfind("wave \"w\": unknown", 0), 0u) << error;
  }
}

TEST(SoundRecipe, EveryKindSoundsAndRepeatsExactly) {
  const struct {
    const char* line;
    f32 seconds;
  } cases[] = {
      {"wave w hit length 0.3", 0.3f},
      {"wave w whoosh length 0.25", 0.25f},
      {"wave w step wood weight 1", 0.27f},
      {"wave w voice hah", 0.32f},
      {"wave w voice fight pitch 100", 0.47f},
      {"wave w blip length 0.1", 0.1f},
      {"wave w music sting", 2.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const WavData w = render_ok(c.line);
    EXPECT_EQ(w.rate, SNDSYNTH_RATE);
    EXPECT_EQ(w.channels, 1u);
    // Lines without a length expect the duration the wave has by itself, such as 0.32 s for "hah".
    EXPECT_NEAR(static_cast<f32>(w.frames()) / SNDSYNTH_RATE, c.seconds, 0.01f);
    s32 peak = 0;
    // Widening to 32 bits lets a sample of -32768 count as 32768 and gives std::max two arguments
    // of one type.
    for (s16 s : w.samples) peak = std::max(peak, std::abs(static_cast<s32>(s)));
    EXPECT_GT(peak, 20000);  // scaled up to its level, and never clipped
    EXPECT_LT(peak, 32000);
    // Parses and renders again from the text, so a noise source that carried state over from the
    // first run would show up here.
    EXPECT_EQ(render_ok(c.line).samples, w.samples);
  }
}

TEST(SoundRecipe, MusicLoopsAreWholeBarsOfWholeEncodedBlocks) {
  constexpr u32 kBlockSamples = HSL_STREAM_MONO_ALIGN / 8 * 14;  // 2 KB of 8-byte frames
  for (const char* line :
       {"wave w music arena", "wave w music menu", "wave w music arena tempo 97"}) {
    SCOPED_TRACE(line);
    const WavData w = render_ok(line);
    // With 2 KB blocks this is 2048 / 8 * 14 = 3584 samples, so a loop's end falls on a block's
    // end at any tempo, the odd 97 included.
    EXPECT_EQ(w.frames() % kBlockSamples, 0u);
    EXPECT_EQ(w.frames() % 64, 0u);  // four bars of sixteenths
  }
}

TEST(SoundRecipe, BanksPlayTheirWavesByIndex) {
  const SynthRecipe r = parse_ok(
      "wave tap hit length 0.2\n"
      "wave tune music menu stream\n"
      "bank b\n"
      "ids 2-4 tap pitch 0.8 1.2 vol 0.5\n"
      "ids 7 tune loop\n");
  std::map<std::string, WavData> waves;
  std::string error;
  // waves[w.name] creates the entry that the render fills, under the name the ids lines refer to.
  for (const SynthWave& w : r.waves) ASSERT_TRUE(sndsynth_render(w, waves[w.name], error));
  HslBankDesc desc;
  ASSERT_TRUE(sndsynth_bank(r, r.banks[0], waves, desc, error)) << error;
  EXPECT_EQ(desc.name, "b");
  ASSERT_EQ(desc.waves.size(), 2u);
  EXPECT_FALSE(desc.waves[0].stream);
  EXPECT_TRUE(desc.waves[1].stream);
  // Indices 2, 3, 4 and 7 give four sounds; the unused 5 and 6 get no entry.
  ASSERT_EQ(desc.sounds.size(), 4u);
  // The pitch range is spread evenly over the indices: 0.8 + 0.4 * i / 2.
  const f32 pitches[] = {0.8f, 1.0f, 1.2f};
  for (int i = 0; i < 3; i++) {
    const HslBankSoundDef& s = desc.sounds[i];
    EXPECT_EQ(s.id, 2 + i);
    EXPECT_EQ(s.flags, 0u);
    ASSERT_EQ(s.items.size(), 2u);
    EXPECT_EQ(s.items[0].type, HSL_ITEM_PLAY);
    EXPECT_EQ(s.items[0].ref, "tap");
    EXPECT_FLOAT_EQ(s.items[0].pitch, pitches[i]);
    EXPECT_FLOAT_EQ(s.items[0].volume, 0.5f);
    EXPECT_EQ(s.items[0].flags, HSL_ITEM_FLAG_DUCK);  // muting the game silences it
    EXPECT_EQ(s.items[1].type, HSL_ITEM_END);         // ends when the wave has played
    // A higher pitch plays the 0.2 s wave faster, so the end comes earlier: 0.30 s at pitch 0.8,
    // 0.25 s at 1.0 and about 0.217 s at 1.2, with 0.05 s of margin in each.
    EXPECT_NEAR(s.items[1].delay, 0.2f / pitches[i] + 0.05f, 1e-4);
  }
  const HslBankSoundDef& tune = desc.sounds[3];
  EXPECT_EQ(tune.flags, HSL_SOUND_LOAD_ON_DEMAND);
  ASSERT_EQ(tune.items.size(), 1u);  // loops until stopped
  EXPECT_EQ(tune.items[0].count, 0);

  std::vector<u8> mbg, msg;
  EXPECT_TRUE(hslbank_build(desc, mbg, msg, error)) << error;
}

}  // namespace
