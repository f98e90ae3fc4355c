// mix_test.cpp -- two sounds mixed by the whole library and recorded by the file audio device,
// compared with a reference recording under a small tolerance (DF_UPDATE_REFS=1 rewrites it).

#include "tests/audio/hsl/hsl_fixture.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/update_refs.h"
#include "tools/bundle.h"

namespace hsl_test {
namespace {

std::string recording() {
  static const std::string p =
      (std::filesystem::temp_directory_path() / ("hsl_mix_" + std::to_string(getpid()) + ".wav"))
          .string();
  return p;
}

struct Env : ::testing::Environment {
  void SetUp() override { start(recording().c_str()); }
  void TearDown() override { std::filesystem::remove(recording()); }
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new Env);

TEST(Mix, TwoSoundsRenderedToAFileMatchTheReference) {
  HslBankDesc d;
  d.name = "mix";
  d.waves = {wave("tone", sine(32000, 0.3f, 440, 9000)),
             wave("pair", sine(22050, 0.3f, 250, 9000, 2))};
  d.sounds = {sound(0, {item(HSL_ITEM_PLAY, "tone")}), sound(1, {item(HSL_ITEM_PLAY, "pair")})};
  write_bank("mix", d);
  _hslBank* bank = load("mix");
  ASSERT_NE(bank, nullptr);
  // The tone front left, the stereo pair at half volume and a fifth higher.
  EXPECT_NE(hslBankPlayVolPanPitch(bank, 0, -1, 0, HSL_SOUND_AUTO_RELEASE, 1.0f, -1.0f, 1.0f), 0u);
  EXPECT_NE(hslBankPlayVolPanPitch(bank, 1, -1, 0, HSL_SOUND_AUTO_RELEASE, 0.5f, 0.0f, 1.5f), 0u);
  advance(0.4f);
  hslStopAll(sys());
  hslBankUnLoad(bank);

  std::vector<u8> bytes;
  std::string error;
  ASSERT_TRUE(bundle_read_file(recording(), bytes, error)) << error;
  WavData got;
  ASSERT_TRUE(wav_read(bytes, got, error)) << error;
  const std::string ref = std::string(HSL_REF_DIR) + "/two_sounds.wav";
  if (update_refs()) {
    std::ofstream(ref, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<u8> ref_bytes;
  ASSERT_TRUE(bundle_read_file(ref, ref_bytes, error)) << error;
  WavData want;
  ASSERT_TRUE(wav_read(ref_bytes, want, error)) << error;
  ASSERT_EQ(got.samples.size(), want.samples.size());
  int worst = 0;
  f64 square = 0;
  for (size_t i = 0; i < got.samples.size(); i++) {
    const int d = std::abs(got.samples[i] - want.samples[i]);
    worst = std::max(worst, d);
    square += static_cast<f64>(d) * d;
  }
  EXPECT_LE(worst, 4);
  EXPECT_LE(std::sqrt(square / got.samples.size()), 1.0);
  // The recording is what it should be: the left side louder (the tone is front left).
  f64 left = 0, right = 0;
  for (u32 f = 0; f < got.frames(); f++) {
    left += std::abs(got.samples[2 * f]);
    right += std::abs(got.samples[2 * f + 1]);
  }
  EXPECT_GT(left, 1.3 * right);
  EXPECT_GT(right, 0.0);
}

}  // namespace
}  // namespace hsl_test
