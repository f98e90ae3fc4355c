// ax_test.cpp -- the voice library and mixer on the file device: ADPCM frames made by our
// encoder decoded sample for sample, loops and ends in ADPCM and PCM, rate conversion, mixer
// levels and pans, voice priorities and stealing, the recorded WAV file and the transfer queue.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <vector>

#include "platform/aram.h"
#include "platform/sdl/ax.h"
#include "platform/console_memory.h"
#include "platform/sdl/mix.h"
#include "tools/adpcm.h"
#include "tools/bundle.h"
#include "tools/wav.h"

namespace {

constexpr u32 kFrameValues = 2 * AX_FRAME_SAMPLES;
// This is a byte address. Voice addresses count in units of the format, so the tests halve it for
// 16-bit PCM (0x80000) and double it for ADPCM, which counts nibbles (0x200000).
constexpr u32 kSampleArea = 0x100000;  // test samples go here in auxiliary memory

// The process id keeps test runs going on at the same time from writing to one file.
std::string wav_path() {
  static const std::string p =
      (std::filesystem::temp_directory_path() / ("ax_test_" + std::to_string(getpid()) + ".wav"))
          .string();
  return p;
}

class AxTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so the voices, the frame count and the WAV file carry on from
  // one test to the next.
  static void SetUpTestSuite() {
    ai_host_set_device(AI_HOST_DEVICE_FILE, wav_path().c_str());
    AXInit();
    MIXInit();
    ARQInit();
    AXRegisterCallback(MIXUpdateSettings);
  }
  // Voices left running would be heard in later tests. The mixer channel goes first, while the
  // voice still belongs to this test.
  void TearDown() override {
    for (AXVPB* v : held) {
      MIXReleaseChannel(v);
      AXFreeVoice(v);
    }
  }
  AXVPB* voice(u32 priority = 10) {
    AXVPB* v = AXAcquireVoice(priority, nullptr, 0);
    if (v) held.push_back(v);
    return v;
  }
  // Frames of output; left and right interleaved.
  static std::vector<s16> run(u32 frames) {
    // Each frame gives AX_FRAME_SAMPLES left and right pairs, so sample indexes in a test count
    // from the start of its own run call.
    std::vector<s16> out(frames * kFrameValues);
    EXPECT_TRUE(ai_host_run_frames(frames, out.data()));
    return out;
  }
  static s16 left(const std::vector<s16>& out, u32 i) { return out[2 * i]; }
  static s16 right(const std::vector<s16>& out, u32 i) { return out[2 * i + 1]; }

  // A voice with unit gain on the left only, at ratio 1.
  AXVPB* left_voice(u16 format, u32 start, u32 end, u32 loop, bool looped) {
    AXVPB* v = voice();
    // The end address is that of the last sample itself, not one past it: 100 samples from base
    // end at base + 99.
    AXPBADDR addr{static_cast<u16>(looped), format, loop, end, start};
    AXSetVoiceAddr(v, &addr);
    AXSetVoiceSrcRatio(v, 1.0f);
    MIXInitChannel(v, 0, 0, -960, -960, 0, 127, 0);
    return v;
  }
  std::vector<AXVPB*> held;
};

// A 16-bit big-endian PCM ramp at byte address at: sample i is (i * 7) & 0x3FFF.
void put_pcm16_ramp(u32 at, u32 samples) {
  // The mask first takes effect at sample 2341 (16387 becomes 3). The tests use at most 2000
  // samples, whose highest value is 13993, so they can expect plain i * 7.
  u8* p = ARHostAddress(at);
  for (u32 i = 0; i < samples; i++) {
    const u16 v = static_cast<u16>((i * 7) & 0x3FFF);
    p[2 * i] = static_cast<u8>(v >> 8);
    p[2 * i + 1] = static_cast<u8>(v);
  }
}

TEST_F(AxTest, AdpcmFramesFromOurEncoderDecodeToTheEncodersReconstruction) {
  std::vector<s16> pcm(4000);
  // Two sines plus noise worked out from the index, between -1000 and 999: rough enough to
  // exercise the encoder, yet the same on every run.
  for (u32 i = 0; i < pcm.size(); i++)
    pcm[i] = static_cast<s16>(12000 * std::sin(i * 0.05) + 3000 * std::sin(i * 0.71) +
                              ((i * 2654435761u) >> 20) % 2000 - 1000);
  AdpcmChannel enc;
  adpcm_encode(pcm.data(), static_cast<u32>(pcm.size()), enc);
  std::memcpy(ARHostAddress(kSampleArea), enc.data.data(), enc.data.size());
  double err = 0;
  // The later comparison is with the encoder's own reconstruction, which would also match if the
  // encoding were poor; this bound ties that reconstruction to the input.
  for (u32 i = 0; i < pcm.size(); i++) err += std::abs(pcm[i] - enc.decoded[i]);
  EXPECT_LT(err / pcm.size(), 200.0) << "the encoder should follow the signal";

  const u32 base = kSampleArea * 2;
  AXVPB* v = left_voice(AX_PB_FORMAT_ADPCM, base, base + adpcm_nibble_of_sample(3999), 0, false);
  // Everything but the coefficients stays zero, so decoding starts with no earlier samples behind
  // it.
  AXPBADPCM ctx = {};
  std::memcpy(ctx.a, enc.coefs, sizeof ctx.a);
  AXSetVoiceAdpcm(v, &ctx);
  AXSetVoiceState(v, AX_PB_STATE_RUN);
  // 30 frames are 4800 output samples, which leaves a tail after the 4000 encoded ones to check
  // for silence.
  const std::vector<s16> out = run(30);
  // Two samples of converter history come first; the first frame ramps the gain in.
  for (u32 i = AX_FRAME_SAMPLES; i < 4000; i++) {
    ASSERT_EQ(left(out, i + 2), enc.decoded[i]) << "sample " << i;
  }
  for (u32 i = AX_FRAME_SAMPLES; i < 4000; i++) ASSERT_EQ(right(out, i), 0);
  // Unlooped: after the last sample the voice stops, its address at its loop address (0).
  EXPECT_EQ(v->pb.state, AX_PB_STATE_STOP);
  EXPECT_EQ(v->pb.addr.currentAddress, 0u);
  // The 4000 samples and the two of history fill outputs 0 to 4001.
  for (u32 i = 4002; i < 30 * AX_FRAME_SAMPLES; i++) ASSERT_EQ(left(out, i), 0);
}

TEST_F(AxTest, Pcm16LoopsFromItsEndToItsLoopAddressWithoutAGap) {
  // Three frames give 478 outputs after the history: the 100 samples once, then six full rounds of
  // the 60 sample loop and 18 more.
  put_pcm16_ramp(kSampleArea, 100);
  const u32 base = kSampleArea / 2;
  AXVPB* v = left_voice(AX_PB_FORMAT_PCM16, base, base + 99, base + 40, true);
  AXSetVoiceState(v, AX_PB_STATE_RUN);
  const std::vector<s16> out = run(3);
  // Samples 0..99, then 40..99 over and over (two history samples first).
  u32 expect = 0;
  for (u32 i = 2; i < 3 * AX_FRAME_SAMPLES; i++) {
    // The first frame is not compared because its gain is still ramping, but expect must advance
    // through it. At output 160 it has reached sample 98, so 686 is due.
    if (i >= AX_FRAME_SAMPLES) {
      ASSERT_EQ(left(out, i), static_cast<s16>(expect * 7)) << i;
    }
    expect = expect == 99 ? 40 : expect + 1;
  }
  EXPECT_EQ(v->pb.state, AX_PB_STATE_RUN);
}

TEST_F(AxTest, RateConversionInterpolatesAtHalfRateAndSkipsAtDoubleRate) {
  put_pcm16_ramp(kSampleArea, 2000);
  const u32 base = kSampleArea / 2;
  AXVPB* half = left_voice(AX_PB_FORMAT_PCM16, base, base + 1999, 0, false);
  AXSetVoiceSrcRatio(half, 0.5f);
  AXSetVoiceState(half, AX_PB_STATE_RUN);
  std::vector<s16> out = run(2);
  // Output j lies at source position j / 2 - 2: whole samples, then midpoints.
  for (u32 j = AX_FRAME_SAMPLES; j < 2 * AX_FRAME_SAMPLES; j += 2) {
    // For j = 160 this is sample 78, value 546. The next output lies halfway to 553, at 549.5, and
    // comes out as 549.
    const s32 at = static_cast<s32>(j / 2) - 2;
    ASSERT_EQ(left(out, j), at * 7);
    ASSERT_EQ(left(out, j + 1), at * 7 + 3);  // (7 / 2) rounded down
  }
  // Stopped so that it does not mix into the output of the second voice.
  AXSetVoiceState(half, AX_PB_STATE_STOP);
  EXPECT_EQ(half->pb.addr.currentAddress, base + 160u) << "two frames consume 160 samples";

  AXVPB* twice = left_voice(AX_PB_FORMAT_PCM16, base, base + 1999, 0, false);
  AXSetVoiceSrcRatio(twice, 2.0f);
  AXSetVoiceState(twice, AX_PB_STATE_RUN);
  out = run(2);
  // Two source samples of history make the position 2 * j - 2, always a whole sample: output 160
  // is sample 318, value 2226.
  for (u32 j = AX_FRAME_SAMPLES; j < 2 * AX_FRAME_SAMPLES; j++)
    ASSERT_EQ(left(out, j), (static_cast<s32>(2 * j) - 2) * 7);
}

TEST_F(AxTest, MixerFaderAndPanSetTheOutputGains) {
  put_pcm16_ramp(kSampleArea, 2000);
  for (u32 i = 0; i < 2000; i++) {  // a constant 16000
    ARHostAddress(kSampleArea)[2 * i] = 0x3E;
    ARHostAddress(kSampleArea)[2 * i + 1] = 0x80;
  }
  const u32 base = kSampleArea / 2;
  AXVPB* v = left_voice(AX_PB_FORMAT_PCM16, base, base + 1999, base, true);
  // The expected values treat the fader as tenths of a decibel, so -60 leaves about 8019 of 16000.
  // Pan follows a quarter circle, keeping the summed power constant: 64 gives about 11240 left and
  // 11380 right.
  struct Case {
    int fader, pan;
    double left, right;
  } cases[] = {
      {0, 0, 16000, 0},                                  // full left
      {0, 127, 0, 16000},                                // full right
      {-60, 0, 16000 * std::pow(10.0, -60 / 200.0), 0},  // -6 dB
      {0, 64, 16000 * std::cos(64 / 127.0 * M_PI / 2), 16000 * std::sin(64 / 127.0 * M_PI / 2)},
      {-904, 0, 0, 0},  // silence
  };
  AXSetVoiceState(v, AX_PB_STATE_RUN);
  for (const Case& c : cases) {
    MIXSetFader(v, c.fader);
    MIXSetPan(v, c.pan);
    const std::vector<s16> out = run(2);  // the first frame ramps to the new gains
    // Sample 300 falls in the second frame (160 to 319), after the ramp has finished.
    EXPECT_NEAR(left(out, 300), c.left, 1.5) << c.fader << " " << c.pan;
    EXPECT_NEAR(right(out, 300), c.right, 1.5) << c.fader << " " << c.pan;
  }
  EXPECT_EQ(MIXGetPan(v), 0);
  MIXSetPan(v, 300);
  EXPECT_EQ(MIXGetPan(v), 127) << "pans are clamped";
  MIXReleaseChannel(v);
  // The voice itself was not stopped; only its mixer channel is gone, and the first frame again
  // covers the ramp.
  const std::vector<s16> out = run(2);
  EXPECT_EQ(left(out, 300), 0) << "a released channel is silent";
}

TEST_F(AxTest, AVoiceOfHigherPriorityTakesTheLongestHeldOfTheLowest) {
  // Static because the loss callback is a plain function pointer, so its lambda cannot capture.
  static std::vector<AXVPB*> lost;
  lost.clear();
  auto on_loss = [](AXVPB* vpb) { lost.push_back(vpb); };
  std::vector<AXVPB*> all;
  for (u32 i = 0; i < AX_MAX_VOICES; i++) {
    // Takes every voice, which works only if earlier tests gave theirs back. The first two get
    // priority 10 and the rest 20.
    AXVPB* v = AXAcquireVoice(i < 2 ? 10 : 20, on_loss, i);
    ASSERT_NE(v, nullptr);
    all.push_back(v);
  }
  // Equal priority is not enough to take a voice.
  EXPECT_EQ(AXAcquireVoice(10, nullptr, 0), nullptr) << "no voice below priority 10";
  AXVPB* taken = AXAcquireVoice(15, nullptr, 99);
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(taken, all[0]) << "the longest held voice of the lowest priority";
  EXPECT_EQ(taken->priority, 15u);
  EXPECT_EQ(taken->userContext, 99u);
  // With all[0] now at 15, all[1] is the only voice left at 10.
  EXPECT_EQ(AXAcquireVoice(15, nullptr, 0), all[1]);
  EXPECT_EQ(AXAcquireVoice(15, nullptr, 0), nullptr) << "15 cannot take 15 or 20";
  // A stolen voice is the same object under a new holder, so going through all frees each voice
  // once. None of them is in held, so TearDown would not do it.
  for (AXVPB* v : all) AXFreeVoice(v);
}

TEST_F(AxTest, TheFileDeviceWritesEveryFrameToItsWavFile) {
  // Earlier tests have already run frames, so the count is checked as a difference here, and the
  // file's length against the total.
  const u64 before = ai_host_frames_done();
  run(4);
  EXPECT_EQ(ai_host_frames_done(), before + 4);
  std::vector<u8> bytes;
  std::string error;
  ASSERT_TRUE(bundle_read_file(wav_path(), bytes, error)) << error;
  WavData wav;
  ASSERT_TRUE(wav_read(bytes, wav, error)) << error;
  EXPECT_EQ(wav.rate, AX_SAMPLE_RATE);
  EXPECT_EQ(wav.channels, 2u);
  EXPECT_EQ(wav.frames(), ai_host_frames_done() * AX_FRAME_SAMPLES);
}

TEST_F(AxTest, TransfersCopyBothWaysAndRefuseToLeaveAuxiliaryMemory) {
  static std::vector<u32> order;
  order.clear();
  alignas(32) static u8 src[64], back[64];
  for (u32 i = 0; i < 64; i++) src[i] = static_cast<u8>(i * 3);
  static ARQRequest out, in, high, low;
  ARQPostRequest(&out, 1, ARQ_TYPE_MRAM_TO_ARAM, ARQ_PRIORITY_LOW, addr_to_word(src), 0x200000, 64,
                 nullptr);
  ARQPostRequest(&in, 2, ARQ_TYPE_ARAM_TO_MRAM, ARQ_PRIORITY_LOW, 0x200000, addr_to_word(back), 64,
                 nullptr);
  // With no callback running, both transfers are complete by the time their posts return.
  EXPECT_EQ(std::memcmp(src, back, 64), 0);

  // Posted from a callback: served after it returns, the high priority first.
  ARQPostRequest(
      &out, 3, ARQ_TYPE_MRAM_TO_ARAM, ARQ_PRIORITY_LOW, addr_to_word(src), 0x200000, 32,
      [](ARQRequest* r) {
        order.push_back(r->owner);
        // Posted before the high priority request but expected after it, which shows that the
        // queue goes by priority and not by order of posting.
        ARQPostRequest(&low, 5, ARQ_TYPE_MRAM_TO_ARAM, ARQ_PRIORITY_LOW, addr_to_word(src),
                       0x200000, 32, [](ARQRequest* q) { order.push_back(q->owner); });
        ARQPostRequest(&high, 4, ARQ_TYPE_MRAM_TO_ARAM, ARQ_PRIORITY_HIGH, addr_to_word(src),
                       0x200000, 32, [](ARQRequest* q) { order.push_back(q->owner); });
        order.push_back(0);  // the callback ends before the others run
      });
  EXPECT_EQ(order, (std::vector<u32>{3, 0, 4, 5}));

  // back still equals src from the first transfers, so it needs a new fill for a stray copy to
  // show.
  std::memset(back, 0xAA, sizeof back);
  bool called = false;
  // A static pointer lets the captureless callback reach the local called.
  static bool* flag;
  flag = &called;
  // Starting 32 bytes before the end, a 64 byte transfer would run 32 past it. The half that would
  // fit is not copied either, as back[0] shows.
  ARQPostRequest(&in, 6, ARQ_TYPE_ARAM_TO_MRAM, ARQ_PRIORITY_LOW, AR_SIZE - 32, addr_to_word(back),
                 64, [](ARQRequest*) { *flag = true; });
  EXPECT_TRUE(called) << "a refused transfer still completes";
  EXPECT_EQ(back[0], 0xAA) << "nothing was copied";
}

}  // namespace
