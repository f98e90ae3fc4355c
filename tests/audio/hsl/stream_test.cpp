// stream_test.cpp -- streamed waves: data from the disc through the ring, compared sample for
// sample with what our encoder's frames decode to, across the ring's wrap in mono and stereo;
// a wave that fits the ring read once; a late disc falling silent and resuming at the next loaded
// block without playing unloaded data; the 33rd stream; read errors, cancels and the 33rd read.

#include "tests/audio/hsl/hsl_fixture.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <map>

#include "audio/hsl/aramblock_local.h"
#include "audio/hsl/soundbuffer_local.h"
#include "audio/hsl/stream_local.h"
#include "kernel/file/hvfile.h"
#include "platform/aram.h"
#include "platform/dvd.h"
#include "tools/adpcm.h"

namespace hsl_test {
namespace {

struct Env : ::testing::Environment {
  void SetUp() override { start(nullptr); }
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new Env);

constexpr f32 kAmplitude = 3000;
constexpr u32 kMonoBlockSamples = 0x4000 / 8 * 14;  // one 16 KB ring block of ADPCM

// The mixer's gain for a full-volume wave: fader -3 dB (the volume table's top step) and the
// pans the buffer sets (mono: centre, surround 124; stereo: hard left or right, front).
f64 gain(bool stereo) {
  const f64 fader = std::pow(10.0, -30 / 200.0);
  if (stereo) return fader;
  return fader * std::cos(64 / 127.0 * M_PI / 2) * (1.0 - 0.29 * (1.0 - 124 / 127.0));
}

HslBankItemDef looped(const std::string& wave) {
  HslBankItemDef i = item(HSL_ITEM_PLAY, wave);
  i.count = 0;
  return i;
}

struct StreamTest : ::testing::Test {
  static void SetUpTestSuite() {
    HslBankDesc d;
    d.name = "strm";
    d.waves = {wave("short", sine(32000, 1.0f, 440, kAmplitude), true),
               wave("long", sine(32000, 10.0f, 220, kAmplitude), true),
               wave("wide", sine(32000, 9.0f, 150, kAmplitude, 2), true)};
    const HslBankItemDef forever = item(HSL_ITEM_END, "", HSL_DELAY_FOREVER);
    const u32 lod = HSL_SOUND_LOAD_ON_DEMAND;
    d.sounds = {sound(0, {item(HSL_ITEM_PLAY, "short"), forever}, lod),
                sound(1, {item(HSL_ITEM_PLAY, "long"), forever}, lod),
                sound(2, {item(HSL_ITEM_PLAY, "wide"), forever}, lod),
                sound(3, {looped("short"), forever}, lod)};
    for (const HslBankWaveDef& w : d.waves) {
      decoded[w.key].resize(w.wav.channels);
      for (u32 c = 0; c < w.wav.channels; c++) {
        std::vector<s16> mono(w.wav.frames());
        for (u32 f = 0; f < mono.size(); f++) mono[f] = w.wav.samples[f * w.wav.channels + c];
        AdpcmChannel enc;
        adpcm_encode(mono.data(), static_cast<u32>(mono.size()), enc);
        decoded[w.key][c] = enc.decoded;
      }
    }
    write_bank("strm", d);
    bank = load("strm");
    // Each wave is loaded at its first play and stays loaded with the bank.
    for (s32 id = 0; id < 3; id++) hslSoundStop(play(id));
    hslTick();
  }
  static void TearDownTestSuite() { hslBankUnLoad(bank); }
  void SetUp() override {
    before = usage();
    // Unloaded ring data must never be heard: fill the stream cache with loud frames.
    std::memset(ARHostAddress(g_hslSilenceEnd), 0x77,
                HSL_STREAM_CACHE_BUFFERS * HSL_STREAM_CACHE_BUFFER_SIZE);
  }
  void TearDown() override {
    hslStopAll(sys());
    dvd_host_hold(false);
    EXPECT_TRUE(tick_until([] { return hslStreamFile_RequestsInUse() == 0; }));
    EXPECT_EQ(usage(), before);
    EXPECT_EQ(voices_in_use(), 0);
  }
  static hsl_sound_handle play(s32 id) {
    return hslBankPlayVol(bank, id, -1, 0, HSL_SOUND_AUTO_RELEASE, 1.0f);
  }
  static SBPlayable_Stream* stream_of(hsl_sound_handle h) {
    ListNode* n = ListNodeFind(&g_hslSoundPool, h);
    return static_cast<SBPlayable_Stream*>(hslSoundOf(n)->list->items[0].wave->buffer);
  }
  // Runs audio time while the disc keeps ahead of the voice, as it would in real time.
  static void stream(SBPlayable_Stream* s, f32 seconds, std::vector<s16>* out) {
    ASSERT_TRUE(tick_until([&] { return s->IsReadyToPlay(); }));
    for (f32 t = 0; t < seconds; t += 0.015f) {
      ASSERT_TRUE(tick_until([&] {
        return s->BlocksAhead() >= 2 || s->BlocksLoaded() >= s->TotalBlocks() || !s->Prepared();
      }));
      advance(0.015f, out);
    }
  }
  static _hslBank* bank;
  static std::map<std::string, std::vector<std::vector<s16>>> decoded;
  Usage before;
};
_hslBank* StreamTest::bank;
std::map<std::string, std::vector<std::vector<s16>>> StreamTest::decoded;

// The largest difference between out's channel from index at on and the decoded samples from
// `from` on, at gain g, over n samples: the best over a few alignments (the converter's history
// and a restart shift the first samples).
int mismatch(const std::vector<s16>& out, int channel, size_t at, const std::vector<s16>& ref,
             size_t from, size_t n, f64 g) {
  int best = INT32_MAX;
  for (int shift = -4; shift <= 4; shift++) {
    int worst = 0;
    for (size_t k = 0; k < n && worst < best; k++) {
      const long o = static_cast<long>(at + k) + shift;
      if (o < 0 || static_cast<size_t>(2 * o + channel) >= out.size() || from + k >= ref.size()) {
        worst = INT32_MAX;
        break;
      }
      const long want = std::lrint(ref[from + k] * g);
      worst = std::max(worst, static_cast<int>(std::labs(out[2 * o + channel] - want)));
    }
    best = std::min(best, worst);
  }
  return best;
}

int peak(const std::vector<s16>& out, size_t from = 0) {
  int p = 0;
  for (size_t i = from; i < out.size(); i++) p = std::max(p, std::abs(static_cast<int>(out[i])));
  return p;
}

// The loudest a mono wave can come out of the mixer: its louder side (pan 64 is a little right of
// the middle), before the surround pan lowers it.
f64 loudest(const std::vector<s16>& ref) {
  return peak(ref) * std::pow(10.0, -30 / 200.0) * std::sin(64 / 127.0 * M_PI / 2) + 2;
}

TEST_F(StreamTest, AMonoWaveStreamsThroughTheRingSampleForSample) {
  const hsl_sound_handle h = play(1);
  SBPlayable_Stream* s = stream_of(h);
  EXPECT_EQ(s->RingBlocks(), 8u);
  EXPECT_GT(s->BlocksStillToLoad(), 0) << "larger than the ring";
  std::vector<s16> out;
  stream(s, 9.5f, &out);
  EXPECT_GT(s->BlocksLoaded(), 8u) << "the ring was refilled";
  const std::vector<s16>& ref = decoded["long"][0];
  // Where the voice started: the first sample of output that is not silence.
  size_t start = 0;
  while (start < out.size() / 2 && out[2 * start] == 0) start++;
  for (size_t at : {size_t(1000), size_t(kMonoBlockSamples * 7 + 500), size_t(9 * 32000)})
    EXPECT_LE(mismatch(out, 0, start + at, ref, at, 2000, gain(false)), 2) << "sample " << at;
  EXPECT_LE(peak(out), loudest(ref)) << "nothing but the wave was played";
  EXPECT_EQ(s->Stalls(), 0u);
}

TEST_F(StreamTest, AStereoWaveKeepsBothChannelsInStepAcrossTheRingsWrap) {
  const hsl_sound_handle h = play(2);
  SBPlayable_Stream* s = stream_of(h);
  EXPECT_EQ(s->RingBlocks(), 16u) << "8 KB blocks per channel";
  std::vector<s16> out;
  stream(s, 8.5f, &out);
  size_t start = 0;
  while (start < out.size() / 2 && out[2 * start] == 0) start++;
  for (int c = 0; c < 2; c++)
    for (size_t at : {size_t(3000), size_t(7 * 32000 + 900), size_t(8 * 32000)})
      EXPECT_LE(mismatch(out, c, start + at, decoded["wide"][c], at, 1500, gain(true)), 2)
          << "channel " << c << " sample " << at;
}

TEST_F(StreamTest, AWaveThatFitsTheRingIsReadOnceAndLoopsInPlace) {
  const hsl_sound_handle h = play(3);
  SBPlayable_Stream* s = stream_of(h);
  EXPECT_EQ(s->BlocksStillToLoad(), -1);
  std::vector<s16> out;
  stream(s, 3.2f, &out);
  EXPECT_EQ(s->RequestsMade(), 1u);
  EXPECT_GE(s->Passes(), 3u);
  EXPECT_TRUE(hslSoundIsValid(h));
  size_t start = 0;
  while (start < out.size() / 2 && out[2 * start] == 0) start++;
  // The third pass plays the wave's start again.
  EXPECT_LE(mismatch(out, 0, start + 2 * 32000 + 100, decoded["short"][0], 100, 1000, gain(false)),
            2);
}

TEST_F(StreamTest, ALateDiscFallsSilentAndResumesAtTheNextLoadedBlock) {
  const hsl_sound_handle h = play(1);
  SBPlayable_Stream* s = stream_of(h);
  ASSERT_TRUE(tick_until([&] { return s->IsReadyToPlay(); }));
  // A read the drive took before the hold still completes, on its own threads' time. The stream's
  // reads reach the drive one at a time, each after the file library queued the completion of the
  // one before: once the drive holds one, a tick delivers every earlier read, and nothing more
  // lands until the hold ends. (The stream always has a read left to make here: the ring is not
  // yet full.)
  const u64 held = dvd_host_held_checks();
  dvd_host_hold(true);
  ASSERT_TRUE(tick_until([&] { return dvd_host_held_checks() != held; }));
  hslTick();
  std::vector<s16> out;
  for (int i = 0; i < 1000 && !s->Starving(); i++) advance(0.015f, &out);
  ASSERT_TRUE(s->Starving());
  const u32 loaded = s->BlocksLoaded();
  const size_t silence_from = out.size();
  advance(0.5f, &out);
  EXPECT_EQ(peak(out, silence_from), 0) << "silence while the data is late";
  EXPECT_GT(s->Stalls(), 0u);
  EXPECT_TRUE(hslSoundIsValid(h));

  dvd_host_hold(false);
  const size_t resume_from = out.size();
  ASSERT_TRUE(tick_until([&] { return s->BlocksLoaded() > loaded; }));
  stream(s, 0.5f, &out);
  EXPECT_FALSE(s->Starving());
  size_t r = resume_from / 2;
  while (r < out.size() / 2 && out[2 * r] == 0) r++;
  EXPECT_LE(mismatch(out, 0, r, decoded["long"][0], loaded * kMonoBlockSamples, 3000, gain(false)),
            2)
      << "it goes on with the first sample of the next block";
  EXPECT_LE(peak(out), loudest(decoded["long"][0])) << "no unloaded data was played";
}

TEST_F(StreamTest, TheThirtyThirdStreamWaitsUnpreparedUntilARingIsFree) {
  std::vector<hsl_sound_handle> playing;
  for (int i = 0; i < 32; i++) playing.push_back(play(0));
  const hsl_sound_handle late = play(0);
  SBPlayable_Stream* s = stream_of(late);
  EXPECT_FALSE(s->Prepared());
  advance(0.1f);
  EXPECT_EQ(s->Voice(0), nullptr) << "it does not play";
  EXPECT_EQ(hslStreamCache_BuffersStreaming(), 32u);
  hslSoundStop(playing[0]);
  ASSERT_TRUE(tick_until([&] { return s->Prepared() && s->IsReadyToPlay(); }));
  advance(0.05f);
  EXPECT_NE(s->Voice(0), nullptr) << "a ring came free";
}

TEST_F(StreamTest, AReadErrorEndsTheStreamWithAReportInsteadOfStopping) {
  PrintCapture print;
  const hsl_sound_handle h = play(1);
  SBPlayable_Stream* s = stream_of(h);
  ASSERT_TRUE(tick_until([&] { return s->IsReadyToPlay(); }));
  advance(0.05f);
  ASSERT_NE(s->Voice(0), nullptr);
  dvd_host_inject_state(DVD_STATE_RETRY);
  EXPECT_TRUE(advance_until([&] { return s->State() == HSL_SB_STOPPED; }))
      << "it played what it had, then stopped";
  dvd_host_inject_state(DVD_STATE_END);
  EXPECT_EQ(print.count("stops loading: read error"), 1);
  EXPECT_TRUE(hslSoundIsValid(h)) << "the sound itself goes on";
}

TEST_F(StreamTest, WithoutTransferRequestsAStreamStopsLoadingWithAReport) {
  PrintCapture print;
  const hsl_sound_handle h = play(1);
  SBPlayable_Stream* s = stream_of(h);
  std::vector<hslArqRequest*> taken;
  while (hslArqRequest* r = hslGetArqRequest()) taken.push_back(r);
  EXPECT_EQ(taken.size(), static_cast<size_t>(HSL_ARQ_REQUESTS));
  ASSERT_TRUE(tick_until([&] { return print.count("no transfer request free") > 0; }));
  for (hslArqRequest* r : taken) hslReturnArqRequest(r);
  advance(0.1f);
  EXPECT_EQ(s->BlocksLoaded(), 0u);
  EXPECT_EQ(s->Voice(0), nullptr) << "nothing landed: nothing plays";
  EXPECT_TRUE(hslSoundIsValid(h));
}

TEST_F(StreamTest, ACancelledReadReportsOnceItEndsAndTheThirtyThirdRequestIsRefused) {
  hvFile* file = hvFileOpen("/cdrom/sndsgc/strm.msg", HVF_OPEN_READ);
  ASSERT_NE(file, nullptr);
  static std::vector<s32> errors;
  errors.clear();
  auto record = [](void* buffer, s32, u32, s32 error, BOOL, void*) {
    errors.push_back(error);
    if (buffer) hslStreamFile_ReturnBuffer(buffer);
  };
  dvd_host_hold(true);
  std::vector<u32> ids;
  for (int i = 0; i < HSL_STREAM_MAX_PENDING_READS; i++)
    ids.push_back(hslStreamFile_QueueRequest(file, 0, 0x8000, 1, record, nullptr));
  PrintCapture print;
  EXPECT_EQ(hslStreamFile_QueueRequest(file, 0, 0x8000, 1, record, nullptr), 0u);
  EXPECT_EQ(print.count("Out of DSB Pending Reads"), 1);
  for (u32 id : ids) EXPECT_NE(id, 0u);
  EXPECT_EQ(hslStreamFile_BuffersInUse(), HSL_STREAM_READ_BUFFERS) << "reads in flight";
  for (u32 id : ids) hslStreamFile_CancelRequest(id, TRUE);
  // Five buffers: two reads for each of the first two requests, one for the third. The other
  // requests have no read in flight and report at once.
  EXPECT_EQ(errors.size(), static_cast<size_t>(HSL_STREAM_MAX_PENDING_READS - 3));
  dvd_host_hold(false);
  ASSERT_TRUE(tick_until([] { return errors.size() == HSL_STREAM_MAX_PENDING_READS; }));
  for (s32 e : errors) EXPECT_EQ(e, HSL_STREAM_ERROR_CANCELLED);
  EXPECT_EQ(hslStreamFile_BuffersInUse(), 0);
  hslStreamFile_CancelRequest(ids[0], TRUE);  // a finished id names nothing
  EXPECT_EQ(errors.size(), static_cast<size_t>(HSL_STREAM_MAX_PENDING_READS));
  hvFileClose(file);
}

TEST(StreamDeathTest, ReleasingAFreeStreamBufferOrALockedBlockIsABrokenInvariant) {
#ifdef NDEBUG
  GTEST_SKIP() << "a build without assertions reports and backs out (the next test)";
#endif
  EXPECT_DEATH(hslStreamCache_ReleaseBuffer(g_hslSilenceEnd), "not streaming");
  EXPECT_DEATH(
      {
        HSLGCN_ARamBlock* b = HSLGCN_ARamBlock::GetObject();
        b->SetLocked(true);
        b->Release();
      },
      "locked");
}

TEST(StreamInvariants, WithoutAssertionsABrokenInvariantIsReportedAndBackedOut) {
#ifndef NDEBUG
  GTEST_SKIP() << "a build with assertions stops (the death test)";
#endif
  PrintCapture print;
  const u32 streaming = hslStreamCache_BuffersStreaming();
  hslStreamCache_ReleaseBuffer(g_hslSilenceEnd);
  EXPECT_EQ(print.count("release of a stream cache buffer that is not streaming"), 1);
  EXPECT_EQ(hslStreamCache_BuffersStreaming(), streaming);
  // The locked block is kept, with its reference: once unlocked, its release frees it.
  HSLGCN_ARamBlock* b = HSLGCN_ARamBlock::GetObject();
  ASSERT_NE(b, nullptr);
  b->SetLocked(true);
  b->Release();
  EXPECT_EQ(print.count("release of a locked auxiliary-memory block"), 1);
  EXPECT_TRUE(b->IsEmpty());
  b->SetLocked(false);
  b->Release();
  EXPECT_EQ(print.count("HSL DID SOMETHING BAD"), 2);
}

}  // namespace
}  // namespace hsl_test
