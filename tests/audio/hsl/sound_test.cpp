// sound_test.cpp -- sounds from a loaded bank: their command lists over time (ends, waits, loop
// backs, ramps, pause), tracks and their priority rule, handles, and the sound buffers under
// them (stereo voice pairs, pan and frequency clamps, one-shot ends, duck settings).

#include "tests/audio/hsl/hsl_fixture.h"

#include <cmath>

#include "audio/hsl/soundbuffer_local.h"
#include "kernel/mem/game_heaps.h"
#include "platform/sdl/mix.h"

namespace hsl_test {
namespace {

// No recording is wanted here, so the file device gets no path.
struct Env : ::testing::Environment {
  void SetUp() override { start(nullptr); }
};
// Registered while statics are initialised, so the sound system is up before the first suite loads
// its bank. The test framework owns the object.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new Env);

// Counts the runs of callback items named \"count\"; SetUp sets it back to zero for each test.
int g_calls;
void count_call(const char*) { g_calls++; }

// A count of 0 repeats the wave without end; the tone lasts 0.5 s, yet such a sound still holds
// its voice after more than 3 s.
HslBankItemDef looped(const std::string& wave, u8 flags = 0) {
  HslBankItemDef i = item(HSL_ITEM_PLAY, wave);
  i.count = 0;
  i.flags = flags;
  return i;
}

HslBankItemDef ramp(f32 volume, f32 seconds) {
  HslBankItemDef i = item(HSL_ITEM_ADJUST);
  i.volume = volume;
  i.duration = seconds;
  return i;
}

// A count of 3 runs the loop's body three times in all; 0 goes round until the sound is stopped.
HslBankItemDef loop_back(s16 count) {
  HslBankItemDef i = item(HSL_ITEM_LOOP_BACK);
  i.count = count;
  return i;
}

// A second's wait that never passes: disabled items are stepped over without their delays.
HslBankItemDef disabled_wait() {
  HslBankItemDef i = item(HSL_ITEM_NOP, "", 1.0f);
  i.disabled = true;
  return i;
}

HslBankDesc sound_bank() {
  HslBankDesc d;
  d.name = "snd";
  // No sound uses tone22; a buffer test looks it up in the bank by its key.
  d.waves = {wave("tone", sine(32000, 0.5f, 440, 8000)),
             wave("pair", sine(22050, 0.2f, 300, 6000, 2)),
             wave("tone22", sine(22050, 0.5f, 500, 8000))};
  // An end item whose delay does not run out: the sound stays alive, with its waves, until it is
  // stopped.
  const HslBankItemDef forever = item(HSL_ITEM_END, "", HSL_DELAY_FOREVER);
  // The tests name these sounds by number, so an id and its list of items have to change together
  // with the tests that play it.
  d.sounds = {
      sound(0, {item(HSL_ITEM_PLAY, "tone"), item(HSL_ITEM_END, "", 0.5f)}),
      sound(1, {looped("tone"), forever}),
      sound(2, {item(HSL_ITEM_LOOP_START), item(HSL_ITEM_CALLBACK, "count"), loop_back(3),
                item(HSL_ITEM_CALLBACK, "count"), item(HSL_ITEM_END)}),
      sound(3, {looped("tone"), ramp(0.0f, 1.0f), item(HSL_ITEM_END, "", 1.0f)}),
      sound(4, {looped("tone"), ramp(0.25f, 0.0f), forever}),
      sound(5, {item(HSL_ITEM_PLAY, "pair"), forever}),
      sound(6, {looped("tone", HSL_ITEM_FLAG_DUCK), forever}),
      sound(7, {looped("tone"), forever}),
      sound(8, {item(HSL_ITEM_LOOP_START), item(HSL_ITEM_CALLBACK, "count"), loop_back(0)}),
      sound(9, {item(HSL_ITEM_LOOP_START), item(HSL_ITEM_CALLBACK, "count", 1e-6f), loop_back(0)}),
      sound(10, {item(HSL_ITEM_LOOP_START), item(HSL_ITEM_CALLBACK, "count"), disabled_wait(),
                 loop_back(0)}),
  };
  return d;
}

struct SoundTest : ::testing::Test {
  static void SetUpTestSuite() {
    // Loaded once, before the first snapshot in SetUp, so the bank's own memory is part of the
    // baseline and is not taken for a leak.
    write_bank("snd", sound_bank());
    bank = load("snd");
    hslRegisterCallback(sys(), "count", count_call);
  }
  static void TearDownTestSuite() { hslBankUnLoad(bank); }
  void SetUp() override {
    g_calls = 0;
    before = usage();
  }
  // Sounds are stopped and ducking is undone before the comparison, so a test may leave sounds
  // playing. Buffers a test creates directly are its own to release.
  void TearDown() override {
    hslStopAll(sys());
    hslUnDuckAll(sys());
    EXPECT_EQ(usage(), before);
    EXPECT_EQ(voices_in_use(), 0);
  }
  static hsl_sound_handle play(s32 id, s32 track = -1, s32 priority = 0) {
    return hslBankPlayVol(bank, id, track, priority, HSL_SOUND_AUTO_RELEASE, 1.0f);
  }
  // A handle is a pool id, so a stale one gives null here.
  static _hslSound* sound_of(hsl_sound_handle h) {
    ListNode* n = ListNodeFind(&g_hslSoundPool, h);
    return n ? hslSoundOf(n) : nullptr;
  }
  // Only for a live handle and an item that plays a wave: nothing on the way to the buffer is
  // checked for null.
  static SoundBuffer_Playable* buffer_of(hsl_sound_handle h, int item = 0) {
    return static_cast<SoundBuffer_Playable*>(sound_of(h)->list->items[item].wave->buffer);
  }
  static _hslBank* bank;
  Usage before;
};
_hslBank* SoundTest::bank;

TEST_F(SoundTest, ASoundEndsWhenItsEndItemIsDueAndAForeverWaitPlaysUntilStopped) {
  const hsl_sound_handle once = play(0);
  const hsl_sound_handle held = play(1);
  ASSERT_TRUE(hslSoundIsValid(once));
  // The checks at 0.45 s and 0.55 s stand on both sides of the end at 0.5 s, with room for the 15
  // ms between ticks.
  advance(0.45f);
  EXPECT_TRUE(hslSoundIsValid(once));
  advance(0.1f);
  EXPECT_FALSE(hslSoundIsValid(once)) << "ended 0.5 s after it started";
  advance(3.0f);
  EXPECT_TRUE(hslSoundIsValid(held));
  EXPECT_EQ(voices_in_use(), 1);
  hslSoundStop(held);
  EXPECT_FALSE(hslSoundIsValid(held));
  EXPECT_EQ(voices_in_use(), 0);
}

TEST_F(SoundTest, HandlesOfFreedAndReusedSoundsAreInvalid) {
  EXPECT_FALSE(hslSoundIsValid(0));
  const hsl_sound_handle a = play(1);
  hslSoundStop(a);
  const hsl_sound_handle b = play(1);
  // The upper half of a handle is the node's index and the lower half its generation, so the
  // reused node gives a handle that differs only below.
  EXPECT_EQ(a >> 16, b >> 16) << "the node was reused";
  EXPECT_NE(a, b);
  EXPECT_FALSE(hslSoundIsValid(a));
  EXPECT_TRUE(hslSoundIsValid(b));
  PrintCapture print;
  hslSoundStop(a);
  hslSoundSetVol(a, 0.5f);
  EXPECT_EQ(print.count("invalid sound handle"), 2);
}

TEST_F(SoundTest, ALoopBackOfThreeRunsItsBodyThreeTimesOncePerUpdate) {
  // Playing runs the first pass at once, and each update adds one. The second update makes the
  // third pass, falls through to the callback after the loop and reaches the end: 1, 2, then 4
  // calls.
  const hsl_sound_handle h = play(2);
  EXPECT_EQ(g_calls, 1) << "a loop of items without delays goes round once per update";
  hslUpdate(sys());
  EXPECT_EQ(g_calls, 2);
  hslUpdate(sys());
  EXPECT_EQ(g_calls, 4) << "the third pass, then the item after the loop";
  EXPECT_FALSE(hslSoundIsValid(h)) << "and the end";
  const hsl_sound_handle forever = play(8);
  for (int i = 0; i < 5; i++) hslUpdate(sys());
  // One pass when it is played and five from the updates.
  EXPECT_EQ(g_calls, 4 + 6);
  EXPECT_TRUE(hslSoundIsValid(forever));
  hslSoundStop(forever);
  // A loop of a microsecond would go round half a million times in half a second of updates,
  // and one whose only delay is disabled for ever.
  for (s32 id : {9, 10}) {
    g_calls = 0;
    const hsl_sound_handle quick = play(id);
    ASSERT_TRUE(hslSoundIsValid(quick)) << id;
    // Half a second is 100 frames and so 34 ticks; with the pass made by play itself that is about
    // 35 calls, below the limit of 40.
    advance(0.5f);
    EXPECT_LE(g_calls, 40) << id;
    hslSoundStop(quick);
  }
}

TEST_F(SoundTest, PausingForTwoSecondsShiftsPendingItemsAndRamps) {
  // The volume falls from 1 to 0 in one second, so it equals the playing time that is left. The
  // tolerance of 0.03 allows for two ticks of 15 ms.
  const hsl_sound_handle h = play(3);
  _hslSound* s = sound_of(h);
  advance(0.5f);
  EXPECT_NEAR(s->volume, 0.5f, 0.03f);
  hslPauseAll(sys());
  advance(2.0f);
  EXPECT_NEAR(s->volume, 0.5f, 0.03f) << "the ramp waits";
  EXPECT_TRUE(hslSoundIsValid(h));
  EXPECT_EQ(buffer_of(h)->State() & HSL_SB_PAUSED, HSL_SB_PAUSED);
  hslUnPauseAll(sys());
  EXPECT_EQ(buffer_of(h)->State() & HSL_SB_PLAYING, HSL_SB_PLAYING);
  // With the pause left out, 0.9 s have been played, which gives volume 0.1; the next 0.15 s pass
  // the end at 1.0 s. s must not be read after that.
  advance(0.4f);
  EXPECT_NEAR(s->volume, 0.1f, 0.03f);
  EXPECT_TRUE(hslSoundIsValid(h)) << "its end moved from 1.0 s to 3.0 s";
  advance(0.15f);
  EXPECT_FALSE(hslSoundIsValid(h));
}

TEST_F(SoundTest, ARampOfNoDurationSetsItsTargetsAtOnceAndFreesItself) {
  const hsl_sound_handle h = play(4);
  // The ramp has already run inside play, before any update, and its record is back in the pool.
  EXPECT_FLOAT_EQ(sound_of(h)->volume, 0.25f);
  EXPECT_EQ(g_hslAdjustPool.usedCount, 0u);
  hslSoundStop(h);
}

TEST_F(SoundTest, AnExclusiveTrackGoesToEqualOrHigherPriorityOnly) {
  const hsl_sound_handle first = play(1, 0, 1);
  const hsl_sound_handle second = play(1, 0, 1);
  EXPECT_TRUE(hslSoundIsValid(second));
  EXPECT_FALSE(hslSoundIsValid(first)) << "equal priority: the newcomer stops the first";
  EXPECT_EQ(play(1, 0, 0), 0u) << "a lower priority cannot take the track";
  EXPECT_TRUE(hslSoundIsValid(second));
  const hsl_sound_handle third = play(1, 0, 5);
  EXPECT_TRUE(hslSoundIsValid(third));
  EXPECT_FALSE(hslSoundIsValid(second));
  PrintCapture print;
  // Exclusive tracks are numbered from 0, so 0 to 2 are valid and 3 is the first number refused.
  EXPECT_EQ(play(1, 3), 0u) << "track 3 is not one of the three exclusive tracks";
  EXPECT_EQ(print.count("sound->track larger than number of tracks in hslInit: 3 > 3"), 1);
}

TEST_F(SoundTest, SixtyOneSoundsTakeEveryFreeTrackAndTheNextIsRefused) {
  std::vector<hsl_sound_handle> handles;
  for (int i = 0; i < 61; i++) {
    handles.push_back(play(1));
    ASSERT_TRUE(hslSoundIsValid(handles.back())) << i;
  }
  PrintCapture print;
  EXPECT_EQ(play(1), 0u);
  EXPECT_EQ(print.count("Can't find any free HSL tracks"), 1);
  // One from the middle is stopped, so the search has to find a free track wherever it lies.
  hslSoundStop(handles[10]);
  EXPECT_TRUE(hslSoundIsValid(play(1))) << "a track was freed";
}

TEST_F(SoundTest, AStereoWaveWithOneFreeVoicePlaysNothingAndHoldsNoVoice) {
  std::vector<AXVPB*> taken;
  // Leaves a single voice free. The others are held at priority 31, so the library cannot take
  // them over for the pair.
  for (u32 i = 0; i < AX_MAX_VOICES - 1; i++) taken.push_back(AXAcquireVoice(31, nullptr, 0));
  PrintCapture print;
  const hsl_sound_handle h = play(5);
  EXPECT_EQ(print.count("PlayStatic failed DS->Play."), 1);
  // The first voice of the pair was acquired and then given back when the second could not be had.
  // The sound itself still exists and has to be stopped.
  EXPECT_EQ(voices_in_use(), static_cast<int>(AX_MAX_VOICES - 1)) << "the free voice stays free";
  EXPECT_EQ(buffer_of(h)->State(), HSL_SB_STOPPED);
  hslSoundStop(h);
  for (AXVPB* v : taken) AXFreeVoice(v);
  const hsl_sound_handle pair = play(5);
  EXPECT_EQ(voices_in_use(), 2);
  AXVPB* left = buffer_of(pair)->Voice(0);
  AXVPB* right = buffer_of(pair)->Voice(1);
  // Each channel has its own voice, set hard to its side: 0 is full left and 127 full right.
  EXPECT_EQ(MIXGetPan(left), 0);
  EXPECT_EQ(MIXGetPan(right), 127);
  EXPECT_EQ(left->priority, 10u) << "acquired at 15, kept at 10";
}

TEST_F(SoundTest, PanAndFrequencyAreClampedAndThePanCircleGivesItsPoints) {
  _ConsoleFileEntry* entry = hslBankFileEntryFind(bank, addr_to_word("tone22"));
  // Made without a sound around it, so stopping all sounds does not free it; the test releases it
  // at the end.
  auto* b =
      static_cast<SoundBuffer_Playable*>(SoundBuffer::CreatePlayableStaticBuffer(bank, entry));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->SetPan(200), -1);
  EXPECT_EQ(b->Pan(), 64) << "a refused pan changes nothing";
  EXPECT_EQ(b->SetSurroundPan(128), -1);
  // Pan runs from 0 in front through -1 or 1 at the sides to a point behind, where 2 and -2 give
  // the same pair of values. 9 is out of range and is held at 2.
  const struct {
    f32 pan;
    s32 left_right, front_back;
  } circle[] = {{0, 64, 124},    {-1, 8, 120},    {2, 64, 16},   {-2, 64, 16},
                {1.5f, 112, 64}, {-1.5f, 16, 64}, {1, 119, 120}, {9, 64, 16}};
  for (const auto& c : circle) {
    b->SetRelativePan(c.pan);
    EXPECT_EQ(b->Pan(), c.left_right) << c.pan;
    EXPECT_EQ(b->SurroundPan(), c.front_back) << c.pan;
  }
  ASSERT_EQ(b->Play(0), 0);
  AXVPB* v = b->Voice(0);
  // The ratio is the source rate over the 32,000 Hz output rate in 16.16 fixed point, so 1 << 16
  // means no change of rate.
  auto ratio = [&] { return (u32(v->pb.src.ratioHi) << 16) | v->pb.src.ratioLo; };
  EXPECT_EQ(ratio(), (22050u << 16) / 32000) << "the wave's own rate";
  // 10 is raised to the lowest rate, 63 Hz: 63 * 65536 / 32000 is 129 after truncation.
  b->SetFrequency(10);
  EXPECT_EQ(ratio(), 129u) << "63 Hz";
  b->SetFrequency(200000);
  EXPECT_EQ(ratio(), 4u << 16) << "128,000 Hz";
  // Relative to the wave's own 22,050 Hz and not to the rate set just before: half of it is
  // 11,025.
  b->SetRelativeFrequency(0.5f);
  EXPECT_EQ(b->Frequency(), 11025u);
  b->Release();
  EXPECT_EQ(voices_in_use(), 0);
}

TEST_F(SoundTest, SettingsThatAreNotNumbersOrOutOfRangeReachTheVoiceClamped) {
  const hsl_sound_handle h = play(7);
  SoundBuffer_Playable* b = buffer_of(h);
  for (f32 bad : {std::nanf(""), 1e30f, -1e30f}) {
    hslSoundSetPan(h, bad);
    hslSoundSetVol(h, bad);
    // Written straight into the sound, so the clamping has to happen on the way to the voice,
    // during the update.
    sound_of(h)->pitch = bad;
    hslUpdate(sys());
    EXPECT_GE(b->Pan(), 0);
    EXPECT_LE(b->Pan(), 127);
    EXPECT_GE(MIXGetFader(b->Voice(0)), -904);
    const AXPBSRC& src = b->Voice(0)->pb.src;
    EXPECT_LE((u32(src.ratioHi) << 16) | src.ratioLo, 4u << 16) << "at most 128,000 Hz";
  }
}

TEST_F(SoundTest, AOneShotBufferStopsByItselfUnlessPaused) {
  _ConsoleFileEntry* entry = hslBankFileEntryFind(bank, addr_to_word("tone"));
  auto* once =
      static_cast<SoundBuffer_Playable*>(SoundBuffer::CreatePlayableStaticBuffer(bank, entry));
  auto* held =
      static_cast<SoundBuffer_Playable*>(SoundBuffer::CreatePlayableStaticBuffer(bank, entry));
  once->Play(0);
  held->Play(0);
  held->Pause();
  // Longer than the tone's 0.5 s: the playing buffer reaches its end while the paused one keeps
  // its place, and needs a further run after UnPause to finish.
  advance(0.6f);
  EXPECT_EQ(once->State(), HSL_SB_STOPPED);
  EXPECT_EQ(once->Voice(0), nullptr) << "its voice is free again";
  EXPECT_EQ(held->State(), HSL_SB_PAUSED);
  EXPECT_EQ(held->UnPause(), 0);
  advance(0.6f);
  EXPECT_EQ(held->State(), HSL_SB_STOPPED);
  once->Release();
  held->Release();
}

TEST_F(SoundTest, DuckingSilencesOnlyTheWavesThatFollowIt) {
  const hsl_sound_handle ducked = play(6);
  const hsl_sound_handle plain = play(7);
  // Both sounds loop, so their voices stay the same and the pointers hold through the whole test.
  AXVPB* d = buffer_of(ducked)->Voice(0);
  AXVPB* p = buffer_of(plain)->Voice(0);
  EXPECT_EQ(MIXGetFader(d), -30) << "full volume";
  hslSetDuckVol(sys(), 0.0f);
  // New volumes reach the voices in an update, not in the call that sets them.
  hslUpdate(sys());
  EXPECT_EQ(MIXGetFader(d), -904);
  EXPECT_EQ(MIXGetFader(p), -30);
  hslSetVol(sys(), 0.5f);
  hslSoundSetVol(plain, 0.5f);
  hslUpdate(sys());
  // The wave's 1.0 times the master's 0.5 times the sound's 0.5 is 0.25.
  EXPECT_EQ(MIXGetFader(p), hslWaveGetDbMapEntryRelative(0.25f)) << "wave x master x sound";
  // TearDown undoes ducking but not the master volume, which later tests expect to be full.
  hslSetVol(sys(), 1.0f);
}

TEST_F(SoundTest, TheVolumeTableAndTheSingleSystem) {
  EXPECT_EQ(hslWaveGetDbMapEntryRelative(1.0f), -30);
  // Halving the volume lowers the value by 61. Volumes outside 0 to 1 get the value of the nearer
  // end.
  EXPECT_EQ(hslWaveGetDbMapEntryRelative(0.5f), -91);
  EXPECT_EQ(hslWaveGetDbMapEntryRelative(0.0f), -904);
  EXPECT_EQ(hslWaveGetDbMapEntryRelative(-3.0f), -904);
  EXPECT_EQ(hslWaveGetDbMapEntryRelative(7.0f), -30);
  PrintCapture print;
  const hslSysInitParam sysinit{20, 0, 0, 64, ARAM_HSL_GetBase(), ARAM_HSL_GetSize()};
  // The first parameter can be null because the call is refused while a system exists.
  EXPECT_EQ(hslInit(nullptr, &sysinit), nullptr);
  EXPECT_EQ(print.count("hslInit: only ONE system supported, already inited."), 1);
  EXPECT_EQ(gMsi, sys()) << "the first system stays";
}

TEST_F(SoundTest, TheTickRingRunsTwentyCallsInOrderAndRefusesTheTwentyFirst) {
  // Static because the queued function is a lambda without captures.
  static std::vector<int> order;
  order.clear();
  // The ring is given pointers into this array, so each call needs an element of its own that
  // lasts until the tick.
  static int args[21];
  PrintCapture print;
  for (int i = 0; i < 21; i++) {
    args[i] = i;
    const BOOL queued =
        hslTickCallBack_Queue([](void* a) { order.push_back(*static_cast<int*>(a)); }, &args[i]);
    EXPECT_EQ(queued, i < 20 ? TRUE : FALSE) << i;
  }
  EXPECT_EQ(print.count("tick callback ring full"), 1);
  // One tick empties the whole ring; the refused call left no trace in it, so exactly twenty
  // numbers arrive.
  hslTick();
  ASSERT_EQ(order.size(), 20u);
  for (int i = 0; i < 20; i++) EXPECT_EQ(order[i], i);
}

}  // namespace
}  // namespace hsl_test
