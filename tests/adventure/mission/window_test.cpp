// window_test.cpp -- the text window's wait: which rows answer for which flags, the timeout (and
// show_text's, from its argument), and a card message that holds both.
#include "adventure/mission/mission.h"
#include "fight/game/game_info.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_proc.h"
#include "saves/card/memcard.h"
#include "tests/adventure/mission/mission_fixture.h"

namespace {

// Drives text_window_wait_step one tick at a time on a bare record, with the button reader
// replaced by a stub, so no window process or real pad input takes part.
class TextWindow : public MissionFixture {
 protected:
  void SetUp() override {
    MissionFixture::SetUp();
    confirm = back = false;
    // Only port 1 answers, so a record must have its port set to 1 before a press can reach it.
    // The lambda captures nothing, which is why the two switches it reads are static.
    text_window_io.pressed = [](s32 port, s32 row) {
      return port == 1 && ((row == 6 && confirm) || (row == 7 && back));
    };
    mcard_msg_active = 0;
  }
  void TearDown() override {
    mcard_msg_active = 0;
    MissionFixture::TearDown();
  }
  // Static values outlive each test, so SetUp clears them.
  static inline bool confirm = false, back = false;
  text_window_pdata w = {};
};

TEST_F(TextWindow, TheRowsAnswerByTheFlags) {
  struct row {
    s32 flags;
    bool confirm, back;
    s32 answer;
  };
  // Answer 1 is the confirm row, 2 the back row, and 0 means the window goes on waiting because no
  // flag of that record accepts the press.
  const row rows[] = {
      {TW_TRY_AGAIN | TW_RETURN, true, false, 1},
      {TW_TRY_AGAIN | TW_RETURN, false, true, 2},
      {TW_OK, false, true, 0},  // no back prompt
      {TW_CANCEL, true, false, 0},
      {TW_CONFIRM_WITHOUT_PICTURE, true, false, 1},
      {TW_FRAME, true, true, 0},
  };
  for (const row& r : rows) {
    w.port = 1;
    w.flags = r.flags;
    // A negative timeout never runs out, so an answer here can only come from a button.
    w.timeout = -1;
    confirm = r.confirm;
    back = r.back;
    recorded_sounds.clear();
    EXPECT_EQ(text_window_wait_step(&w), r.answer) << std::hex << r.flags;
    EXPECT_EQ(recorded_sounds.size(), r.answer ? 1u : 0u);
  }
}

TEST_F(TextWindow, TheTimeoutAnswersThreeAndACardMessageHoldsIt) {
  w.port = 1;
  w.flags = TW_OK;
  w.timeout = 0;
  EXPECT_EQ(text_window_wait_step(&w), 3);  // after its first tick
  // A timeout of 2 answers on the second step that is not held: 2 to 1 gives 0, then 1 to 0 gives
  // 3.
  w.timeout = 2;
  mcard_msg_active = 4;
  confirm = true;
  EXPECT_EQ(text_window_wait_step(&w), 0);  // the press is not read
  EXPECT_EQ(w.timeout, 2);                  // and the clock stands
  mcard_msg_active = 0;
  confirm = false;
  EXPECT_EQ(text_window_wait_step(&w), 0);
  EXPECT_EQ(text_window_wait_step(&w), 3);
  w.timeout = -5;
  for (s32 i = 0; i < 100; ++i) ASSERT_EQ(text_window_wait_step(&w), 0);  // never
}

TEST_F(TextWindow, ShowTextsTimeoutLeadsByTwentyFourTicksButNeverWaitsForEver) {
  EXPECT_EQ(show_text_timeout(100, 0), 76);
  // 10 - 24 is -14, which is raised to 0 because a negative timeout would wait without end; only a
  // negative argument asks for that.
  EXPECT_EQ(show_text_timeout(10, 0), 0);  // would be negative: answers after a tick
  EXPECT_EQ(show_text_timeout(0, 0), 0);
  EXPECT_EQ(show_text_timeout(-1, 0), -1);
  inverse_game_speed = 2.0f;
  // The scaling comes before the lead is taken off: 100 * 2 - 24 = 176, not (100 - 24) * 2 = 152.
  EXPECT_EQ(show_text_timeout(100, TW_TIMEOUT_GAME_SPEED), 176);
  EXPECT_EQ(show_text_timeout(100, 0), 76);
  // The speed is a global, so it is put back for the tests that follow.
  inverse_game_speed = 1.0f;
}

}  // namespace

namespace {

TEST(EndingText, TakesItsPlaceLowAndCentredForItsTicks) {
  // There is no fixture here, so memory must be ready before the window's process is created.
  hvMemUserConfigInitMemSystem();
  rv_system_reset();
  // A start value other than 0 shows that the call itself resets the state.
  text_window_state = 7;
  show_ending_text_window("The end", 240);
  rvproc* process = find_rvproc_pid(PID_TEXT_WINDOW);
  ASSERT_NE(process, nullptr);
  const auto* d = reinterpret_cast<const text_window_pdata*>(pdata_of_proc(process));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(text_window_state, 0);
  EXPECT_EQ(d->y, 86);
  EXPECT_EQ(d->priority, 29);
  EXPECT_EQ(d->flags, 0x0860);
  EXPECT_EQ(d->timeout, 240);
  EXPECT_EQ(d->font, 8);
  EXPECT_EQ(d->port, -1);
  EXPECT_EQ(d->art_slot, 0x50014);
  EXPECT_STREQ(d->text, "The end");
  destroy_rvprocs_pid(PID_TEXT_WINDOW);
}

// The mode's fade: the alpha's steps, a step of 0 or 256 that fades at once, the volume.
TEST(TarvelFade, StepsTowardItsEndAndAZeroStepFadesAtOnce) {
  struct row {
    s32 to_black, step, start_alpha, alpha;
    bool done;
  };
  // The alpha stops at its ends: 250 + 16 gives 255 and 10 - 16 gives 0, both done. Steps count
  // modulo 256, so 520 moves by 8.
  const row rows[] = {
      {1, 16, 0, 16, false},     {1, 16, 250, 255, true}, {0, 16, 255, 239, false},
      {0, 16, 10, 0, true},      {1, 0, 0, 255, true},    {0, 256, 255, 0, true},
      {1, 512 + 8, 0, 8, false},
  };
  for (const row& r : rows) {
    tarvel_fade_pdata f = {};
    f.to_black = r.to_black;
    f.step = r.step;
    f.colour[3] = u8(r.start_alpha);
    EXPECT_EQ(tarvel_fade_step(&f, nullptr, 1.0f), r.done) << r.step;
    EXPECT_EQ(f.colour[3], r.alpha) << r.step;
  }
}

TEST(TarvelFade, AFadeFromBlackRestoresTheVolumeToTheSettingNeverAbove) {
  tarvel_fade_pdata f = {};
  f.to_black = 0;
  f.step = 51;
  f.volume = 1;
  f.colour[3] = 255;
  f32 volume = 0.0f;
  s32 ticks = 0;
  while (!tarvel_fade_step(&f, &volume, 0.7f)) ++ticks;
  // 255 / 51 is five steps; the fifth returns true and ends the loop uncounted, leaving 4.
  EXPECT_EQ(ticks, 4);
  EXPECT_FLOAT_EQ(volume, 0.7f);
  f.to_black = 1;
  f.colour[3] = 0;
  while (!tarvel_fade_step(&f, &volume, 0.7f)) {
  }
  EXPECT_FLOAT_EQ(volume, 0.0f);
  // The volume steps modulo 256 like the alpha: 264 is a step of 8.
  f.step = 264;
  // The finished fade left the alpha at 255 and the volume at 0, so both are put back to give the
  // single step something to change.
  f.colour[3] = 0;
  volume = 1.0f;
  tarvel_fade_step(&f, &volume, 1.0f);
  EXPECT_FLOAT_EQ(volume, 1.0f - 8.0f / 255.0f);
}

}  // namespace
