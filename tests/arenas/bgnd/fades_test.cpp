// fades_test.cpp -- fades and pulses tick by tick (their alphas worked out by hand from the steps),
// a pulse hidden by another verb, equal alpha bounds, the scale that follows the sine table, point
// lights that go at once, the lightning bolt's schedule, and the sine table.

#include <cmath>
#include <numbers>

#include "audio/game/game_sound.h"
#include "fight/camera/camera.h"
#include "scene/light/light.h"
#include "tests/arenas/bgnd/toolkit_fixture.h"

std::vector<s32> sounds;
std::vector<std::pair<s32, f32>> shakes;
extern "C" hsl_sound_handle __wrap__Z7snd_reqi(s32 id) {
  sounds.push_back(id);
  return 0;
}
extern "C" void __wrap__Z12shake_cameraif(s32 count, f32 amplitude) {
  shakes.emplace_back(count, amplitude);
}

namespace {

class Fades : public ArenaToolkit {
 protected:
  void SetUp() override {
    ArenaToolkit::SetUp();
    sounds.clear();
    shakes.clear();
  }
  // The sub-object's material alpha after each of n frames.
  std::vector<s32> alphas(rvsobj* s, int n) {
    std::vector<s32> out;
    for (int i = 0; i < n; ++i) {
      frame();
      out.push_back(alpha_of(s));
    }
    return out;
  }
  static std::vector<s32> repeat(s32 value, int n) { return std::vector<s32>(size_t(n), value); }
  static std::vector<s32> join(std::initializer_list<std::vector<s32>> parts) {
    std::vector<s32> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
};

TEST_F(Fades, AFadeByHundredHidesAfterThreeTicks) {
  bgnd_fade_object(5, 100.0f);
  ASSERT_TRUE(find_rvproc_pid(BGND_PID_FADE));
  EXPECT_TRUE(find_in_rvlist(&find_rvproc_pid(BGND_PID_FADE)->hdr, &bg_->further_list));
  EXPECT_EQ(sobj(5)->priority, RVSOBJ_PRIORITY_TRANSLUCENT);
  EXPECT_EQ(alphas(sobj(5), 3), (std::vector<s32>{155, 55, 0}));
  EXPECT_TRUE(hidden(sobj(5)));
  EXPECT_FALSE(find_rvproc_pid(BGND_PID_FADE));
}

TEST_F(Fades, AFadeStopsWithTheBackgroundAndAMissingIdStartsNothing) {
  bgnd_fade_object(42, 1.0f);
  EXPECT_FALSE(find_rvproc_pid(BGND_PID_FADE));
  bgnd_fade_object(5, 10.0f);
  frame();
  g_game_info.bgnd.bgnd_obj = nullptr;
  frame();
  EXPECT_FALSE(find_rvproc_pid(BGND_PID_FADE));
  EXPECT_EQ(alpha_of(sobj(5)), 245);
}

// Visible 10 ticks, hidden 20, steps of 128: the tenth tick turns to fading out (255 -> 127 -> 0,
// the bound ending the phase a tick later), 20 hidden ticks end in fading in (0 -> 128 -> 255),
// and 10 more visible ticks close the cycle of 36.
const std::vector<s32> kPulseCycle = [] {
  std::vector<s32> one;
  for (s32 a : {127, 0}) one.push_back(a);
  one.insert(one.end(), 21, 0);  // the phase's end, then the 20 hidden ticks
  for (s32 a : {128, 255}) one.push_back(a);
  one.insert(one.end(), 11, 255);  // the phase's end, then 10 visible ticks
  return one;
}();

TEST_F(Fades, APulseCyclesForever) {
  bgnd_pulsate_object(5, 10, 20, 128.0f, 128.0f);
  EXPECT_EQ(sobj(5)->priority, 14);
  EXPECT_EQ(sobj(5)->z_offset, -0.2f);
  EXPECT_EQ(kPulseCycle.size(), 36u);
  const std::vector<s32> expected = join({repeat(255, 10), kPulseCycle, kPulseCycle});
  EXPECT_EQ(alphas(sobj(5), int(expected.size())), expected);
}

TEST_F(Fades, APulseHiddenByAnotherVerbStaysTransparentAndFadesInWhenShown) {
  bgnd_pulsate_object(5, 10, 20, 128.0f, 128.0f);
  alphas(sobj(5), 3);
  bgnd_hide_sobj(5);
  EXPECT_EQ(alphas(sobj(5), 40), repeat(0, 40));
  bgnd_unhide_sobj(5);
  // The hidden phase ends on the next tick, then it fades in.
  EXPECT_EQ(alphas(sobj(5), 4), (std::vector<s32>{0, 128, 255, 255}));
}

TEST_F(Fades, EqualAlphaBoundsPulseWithoutAScaleStep) {
  bgnd_pulsate_object_with_caps_and_scale(7, 2, 2, 200, 200, 10.0f, 10.0f, 0.0f, 0.0f, 0.5f, 0.5f,
                                          2.0f, 2.0f);
  // Two visible ticks at the material's own alpha, then every fade stops at once on the bound.
  EXPECT_EQ(alphas(sobj(7), 30), join({repeat(255, 2), repeat(200, 28)}));
  expect_v3(sobj(7)->scale, 1.0f, 1.0f, 1.0f);
  EXPECT_TRUE(find_rvproc_pid(BGND_PID_FADE));
}

TEST_F(Fades, TheScaleSwellsAlongTheSineTable) {
  bgnd_pulsate_object_with_caps_and_scale(7, 1, 1, 0, 255, 128.0f, 128.0f, 0.0f, 0.0f, 0.5f, 0.5f,
                                          1.5f, 1.5f);
  rvsobj* s = sobj(7);
  expect_v3(s->scale, 1.0f, 1.0f, 1.0f);
  frame();  // the visible tick ends
  frame();  // fading out: 255 -> 127, the scale at entry 127 of the table
  EXPECT_EQ(alpha_of(s), 127);
  const f32 sine = std::sin(2.0f * std::numbers::pi_v<f32> * 127.0f / 1024.0f);
  expect_v3(s->scale, 0.5f + sine, 0.5f + sine, 0.5f + sine, 1e-4f);
}

}  // namespace
