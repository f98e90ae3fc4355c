// hslbank_test.cpp -- the bank builder: the description's text form (every item, labels, options,
// refusals naming file and line), the files it writes (header, id table, items, entries, the
// stereo stream's interleave), WAV reading, and the hslbank program.

#include "tools/hslbank.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "audio/hslfile/hsl_file.h"
#include "tests/program_run.h"
#include "tools/adpcm.h"

namespace {

// Joins four bytes, most significant first: 00 00 00 0b gives 11. Each shifted byte is widened to
// u32 beforehand, so a top byte of 0x80 or more does not land in the sign bit of an int. The index
// is unchecked: at + 3 must lie inside the vector.
u32 be32(const std::vector<u8>& b, size_t at) {
  return u32(b[at]) << 24 | u32(b[at + 1]) << 16 | u32(b[at + 2]) << 8 | b[at + 3];
}
u32 be16(const std::vector<u8>& b, size_t at) { return u32(b[at]) << 8 | b[at + 1]; }

// Stereo samples are interleaved, left at 2i and right at 2i + 1, and follow one running ramp: 0,
// 37, 74 up to 3996, then 33. The two channels therefore differ, which the interleave check needs
// in order to tell right from left.
WavData tone(u32 frames, u32 channels, u32 rate = 32000) {
  WavData w;
  w.rate = rate;
  w.channels = channels;
  for (u32 i = 0; i < frames * channels; i++)
    w.samples.push_back(static_cast<s16>((i * 37) % 4000));
  return w;
}

const char kDescription[] =
    "# every kind of item\n"
    "bank demo\n"
    "wave hit hit.wav\n"
    "wave song song.wav stream\n"
    "sound 4 autorelease mark\n"
    "  h: play hit vol 0.5 pan -1 pitch 1.5 count 3 duck arg 9 delay 0.25\n"
    "  adjust target h time 2 vol 0 master\n"
    "  adjust\n"
    "  callback flash arg red delay forever\n"
    "  loopstart\n"
    "  loopback 0 disabled\n"
    "  stop 0\n"
    "  nop\n"
    "  end delay 1\n"
    "sound 1 lod playfirst\n"
    "  play song loop\n";

// Checks the parser alone. Targets are still text at this stage ("h", "0"); hslbank_build turns
// them into item indexes.
TEST(HslBank, TheDescriptionGivesEveryItemItsOptions) {
  HslBankDesc d;
  std::string error;
  ASSERT_TRUE(hslbank_parse(kDescription, "demo.txt", d, error)) << error;
  EXPECT_EQ(d.name, "demo");
  ASSERT_EQ(d.waves.size(), 2u);
  EXPECT_TRUE(d.waves[1].stream);
  ASSERT_EQ(d.sounds.size(), 2u);
  EXPECT_EQ(d.sounds[0].id, 4);
  EXPECT_EQ(d.sounds[0].flags, HSL_SOUND_AUTO_RELEASE | HSL_SOUND_MARK_WAVES);
  EXPECT_EQ(d.sounds[1].flags, HSL_SOUND_LOAD_ON_DEMAND | HSL_SOUND_PLAY_FIRST);
  const auto& it = d.sounds[0].items;
  ASSERT_EQ(it.size(), 9u);
  EXPECT_EQ(it[0].label, "h");
  EXPECT_EQ(it[0].type, HSL_ITEM_PLAY);
  EXPECT_FLOAT_EQ(it[0].volume, 0.5f);
  EXPECT_FLOAT_EQ(it[0].pan, -1.0f);
  EXPECT_FLOAT_EQ(it[0].pitch, 1.5f);
  EXPECT_EQ(it[0].count, 3);
  EXPECT_EQ(it[0].flags, HSL_ITEM_FLAG_DUCK);
  EXPECT_EQ(it[0].arg, 9);
  EXPECT_FLOAT_EQ(it[0].delay, 0.25f);
  EXPECT_EQ(it[1].target, "h");
  EXPECT_EQ(it[1].flags, HSL_ITEM_FLAG_SYSTEM_MASTER);
  EXPECT_FLOAT_EQ(it[1].duration, 2.0f);
  EXPECT_EQ(it[3].ref, "flash");
  EXPECT_EQ(it[3].ref2, "red");
  EXPECT_EQ(it[3].delay, HSL_DELAY_FOREVER);
  EXPECT_EQ(it[5].type, HSL_ITEM_LOOP_BACK);
  EXPECT_EQ(it[5].count, 0);
  EXPECT_TRUE(it[5].disabled);
  EXPECT_EQ(it[6].target, "0");
  EXPECT_EQ(d.sounds[1].items[0].count, 0) << "loop";
}

TEST(HslBank, TheBankFileHoldsTheSoundsAndTheirItems) {
  HslBankDesc d;
  std::string error;
  ASSERT_TRUE(hslbank_parse(kDescription, "demo.txt", d, error)) << error;
  d.waves[0].wav = tone(100, 1);
  d.waves[1].wav = tone(5000, 2);
  std::vector<u8> mbg, msg;
  ASSERT_TRUE(hslbank_build(d, mbg, msg, error)) << error;
  EXPECT_EQ(be32(mbg, 0), 11u);
  EXPECT_EQ(be32(mbg, 4), HSL_BANK_FORMAT_NO_NAMES);
  EXPECT_EQ(be16(mbg, 8), 2u);
  EXPECT_EQ(be16(mbg, 10), 2u);
  // The table runs from id 0 to the highest id, 4 here, so it has 5 slots for only 2 sounds.
  EXPECT_EQ(be16(mbg, 12), 5u) << "ids 0 to 4";
  const u32 ids = be32(mbg, 0x20), items = be32(mbg, 0x1c), data = be32(mbg, 0x28);
  // A slot holds the sound's position in the description counted from 1, which leaves 0 free to
  // mean no sound. Sound 4 is described first, so slot 4 holds 1 and slot 1 holds 2.
  EXPECT_EQ(be16(mbg, ids + 2 * 4), 1u) << "id 4 plays bank sound 1";
  EXPECT_EQ(be16(mbg, ids + 2 * 1), 2u);
  EXPECT_EQ(be16(mbg, ids + 0), 0u) << "id 0 plays nothing";
  // Item records are 48 bytes apart and those of sound 4 come first, so the index equals the
  // line's place under that sound. Item 3, the callback, starts at items + 144.
  auto item = [&](int i) { return items + 48u * static_cast<u32>(i); };
  EXPECT_STREQ(reinterpret_cast<const char*>(&mbg[data + be32(mbg, item(0))]), "hit");
  EXPECT_EQ(be32(mbg, item(1) + 0x0c), 0u) << "adjust target h is item 0";
  EXPECT_EQ(be32(mbg, item(2) + 0x0c), 0xFFFFFFFFu) << "an adjust without target: the sound";
  EXPECT_STREQ(reinterpret_cast<const char*>(&mbg[data + be32(mbg, item(3) + 4)]), "red");
  EXPECT_EQ(mbg[item(5) + 8], HSL_ITEM_LOOP_BACK | HSL_ITEM_DISABLED);
  EXPECT_EQ(be32(mbg, item(7)), HSL_REFERENCE_NONE);
  f32 forever;
  // The delay is stored as the float's bit pattern; memcpy brings it back without a numeric
  // conversion.
  const u32 w = be32(mbg, item(3) + 0x18);
  std::memcpy(&forever, &w, 4);
  EXPECT_EQ(forever, HSL_DELAY_FOREVER);

  // The wave file: a mono resident entry and a stereo streamed one in 8 KB interleave.
  EXPECT_EQ(be32(msg, 0), 2u);
  EXPECT_EQ(be32(msg, 4), 3u);
  const u32 e1 = 0x1c + 48, e2 = 0x1c + 96;
  EXPECT_EQ(be32(msg, e1 + 0x14), 1u);
  EXPECT_EQ(be32(msg, e2 + 0x14), 0u);
  EXPECT_EQ(be32(msg, e2 + 0x18), 1u);
  EXPECT_EQ(be32(msg, e2 + 0x20) - be32(msg, e2 + 4), HSL_STREAM_INTERLEAVE);
  std::vector<s16> right(5000);
  for (u32 i = 0; i < 5000; i++) right[i] = d.waves[1].wav.samples[2 * i + 1];
  AdpcmChannel enc;
  adpcm_encode(right.data(), 5000, enc);
  // This compares one unbroken run of bytes, so the 5000 encoded samples must fit in one
  // interleave block. A longer wave would have to be compared block by block.
  EXPECT_EQ(std::memcmp(&msg[be32(msg, e2 + 0x20)], enc.data.data(), enc.data.size()), 0)
      << "the right channel's first block follows the left one's";
  const u32 names = be32(msg, 12);
  EXPECT_STREQ(reinterpret_cast<const char*>(&msg[names]), "demo");
  // The names are packed end to end with their terminators: "demo" takes 5 bytes, so the next name
  // starts at names + 5.
  EXPECT_STREQ(reinterpret_cast<const char*>(&msg[names + 5]), "hit_mono.spt");
}

// Faults are caught in two stages. The parser refuses what a line shows to be wrong and gives file
// and line; the builder refuses what only the whole bank shows, such as a missing wave or a
// repeated id, and names the sound, wave or item.
TEST(HslBank, RefusalsNameTheLineOrTheSound) {
  const struct {
    const char* text;
    const char* message;
  } bad[] = {
      {"wave a a.wav\nfrob\n", "x.txt:2: unknown line \"frob\""},
      {"play a\n", "x.txt:1: an item before the first sound line"},
      {"sound 1\n play a vol\n", "x.txt:2: vol takes a number"},
      {"sound 1\n play a wobble\n", "x.txt:2: unknown option \"wobble\" of play"},
      {"sound 40000\n", "x.txt:1: sound takes a whole number from 0 to 32766"},
      {"wave a a.wav streamed\n", "x.txt:1: wave takes a name, a WAV file"},
      {"sound 1\n loopback x\n", "x.txt:2: loopback takes a whole number"},
  };
  for (const auto& b : bad) {
    HslBankDesc d;
    std::string error;
    EXPECT_FALSE(hslbank_parse(b.text, "x.txt", d, error)) << b.text;
    EXPECT_NE(error.find(b.message), std::string::npos) << error;
  }
  const struct {
    const char* text;
    const char* message;
  } unbuildable[] = {
      {"wave a a.wav\nsound 1\n play b\n",
       "sound 1 plays wave \"b\", which the bank does not have"},
      {"wave a a.wav\nsound 1 lod\n play a\n", "a load-on-demand sound plays only streamed waves"},
      {"wave a a.wav stream\nsound 1\n play a\n", "only load-on-demand sounds play streamed waves"},
      {"wave a a.wav\nsound 1\nsound 1\n", "sound id 1 is given twice"},
      {"wave a a.wav\nsound 1\n stop nothing\n", "names item \"nothing\""},
      {"wave a a.wav\nwave A b.wav\n", "wave \"A\" is named twice"},
  };
  for (const auto& b : unbuildable) {
    HslBankDesc d;
    std::string error;
    ASSERT_TRUE(hslbank_parse(b.text, "x.txt", d, error)) << error;
    // The parse above has to succeed and each wave gets samples, so neither a syntax error nor
    // missing sound data can be the cause of the refusal.
    for (HslBankWaveDef& w : d.waves) w.wav = tone(20, 1);
    std::vector<u8> mbg, msg;
    EXPECT_FALSE(hslbank_build(d, mbg, msg, error)) << b.text;
    EXPECT_NE(error.find(b.message), std::string::npos) << error;
  }
}

TEST(HslBank, WavFilesOfOtherKindsAreRefused) {
  WavData w = tone(10, 2, 22050);
  std::vector<u8> bytes = wav_write(w);
  WavData back;
  std::string error;
  ASSERT_TRUE(wav_read(bytes, back, error)) << error;
  EXPECT_EQ(back.samples, w.samples);
  EXPECT_EQ(back.rate, 22050u);
  // In a WAV file with the usual 44-byte header, offset 34 is the low byte of the bits-per-sample
  // field. The high byte stays 0, so the field goes from 16 to 24.
  bytes[34] = 24;  // 24 bits
  EXPECT_FALSE(wav_read(bytes, back, error));
  EXPECT_NE(error.find("24 bits"), std::string::npos) << error;
  bytes.resize(30);
  EXPECT_FALSE(wav_read(bytes, back, error));
  EXPECT_FALSE(wav_read({'R', 'I', 'F', 'X'}, back, error));
}

TEST(HslBank, TheProgramWritesBothFiles) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // directory.
  const auto dir = std::filesystem::temp_directory_path() / ("hslbank_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::vector<u8> wav = wav_write(tone(1000, 1));
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the program reads it.
  std::ofstream(dir / "hit.wav", std::ios::binary)
      .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
  std::ofstream(dir / "bank.txt") << "wave hit hit.wav\nsound 0\n play hit\n";
  ProgramRun r =
      run_program(HSLBANK, (dir / "bank.txt").string() + " -o " + (dir / "out").string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "out.mbg"));
  EXPECT_TRUE(std::filesystem::exists(dir / "out.msg"));
  r = run_program(HSLBANK, "--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("usage:"), std::string::npos);
  // The exit status tells the failures apart: 2 for a command line the program does not accept, 1
  // for a description it cannot open.
  r = run_program(HSLBANK, "--frob");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("hslbank: unknown option \"--frob\""), std::string::npos) << r.err;
  r = run_program(HSLBANK, (dir / "missing.txt").string() + " -o " + (dir / "x").string());
  EXPECT_EQ(r.status, 1);
  std::filesystem::remove_all(dir);
}

}  // namespace
