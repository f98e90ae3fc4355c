// sky_test.cpp -- the hour tables interpolated (across midnight, one row, no time units), the sun
// and moon with their fades, rain dimming the light and its start skipped inside buildings, the
// ambient beds' 17:00 cross-fade and the one-shots that meditation silences, the camera swung
// behind the hero. The sound requests are recorded (wrapped at link time).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "adventure/tarvel/tarvel.h"
#include "adventure/world/world.h"
#include "fight/game/game_info.h"
#include "scene/light/light.h"
#include "scene/obj/rv_obj.h"

namespace {

struct sound_call {
  char kind;  // 'r' request, 'v' request with volume, 's' stop, 'o' one-shot
  s32 id;
  f32 volume;
};
std::vector<sound_call> sounds;
hsl_sound_handle next_handle = 1;

}  // namespace

extern "C" hsl_sound_handle __wrap__Z7snd_reqi(s32 id) {
  sounds.push_back({'r', id, 1.0f});
  return next_handle++;
}
extern "C" hsl_sound_handle __wrap__Z11snd_req_volif(s32 id, f32 volume) {
  sounds.push_back({'v', id, volume});
  return next_handle++;
}
extern "C" void __wrap__Z8snd_stopj(hsl_sound_handle handle) {
  if (handle) sounds.push_back({'s', s32(handle), 0.0f});
}
extern "C" void __wrap__Z11set_snd_voljif(hsl_sound_handle, s32, f32) {}
extern "C" hsl_sound_handle __wrap__Z28pan_vol_pitch_random_snd_reqifff(s32 group, f32, f32 volume,
                                                                        f32) {
  sounds.push_back({'o', group, volume});
  return next_handle++;
}

namespace {

constexpr f32 PI = 3.14159265f;

class TarvelSky : public testing::Test {
 protected:
  void SetUp() override {
    record_ = {};
    record_.game_mode_top = -1;
    tarvel_pdata = &record_;
    tarvel_push_game_mode(TGM_FREE_ROAM);
    record_.weather_light_factor = 1.0f;
    record_.time_passing = 1;
    map_ = {};
    map_.ambient_day = 100;
    map_.ambient_night = 101;
    map_.ambient_region = 102;
    map_.ambient_day_one_shot = 7;
    map_.ambient_night_one_shot = 8;
    record_.map_data = &map_;
    set_tarvel_time_units(1.0f);
    sounds.clear();
    for (auto& b : ambient_beds) b = 0;
    tarvel_weather = weather_state{WEATHER_NONE, 0, 0, {}, 0, -1.0f, 0};
    reset_game_state();
    push_game_state(GAME_STATE_ADVENTURE);
  }
  void TearDown() override {
    tarvel_pdata = nullptr;
    for (auto& b : ambient_beds) b = 0;
    set_tarvel_time_units(1.0f);
    reset_game_state();
  }
  tarvel_pdata_t record_;
  tarvel_map_data map_;
};

hour_row row(s32 hour, f32 value) { return hour_row{hour, value, {value, value, value, 1.0f}}; }

TEST_F(TarvelSky, HourTablesInterpolateAcrossMidnight) {
  const hour_row one[] = {row(9, 0.3f)};
  const hour_row pair[] = {row(4, 1.0f), row(20, 0.2f)};
  struct {
    const hour_row* rows;
    s32 count;
    f32 h;
    f32 expect;
  } cases[] = {
      {one, 1, 0.0f, 0.3f},
      {one, 1, 9.0f, 0.3f},
      {one, 1, 23.9f, 0.3f},                          // constant
      {pair, 2, 23.5f, 0.2f + (3.5f / 8.0f) * 0.8f},  // 20 -> 4
      {pair, 2, 2.0f, 0.2f + (6.0f / 8.0f) * 0.8f},   // past midnight
      {pair, 2, 12.0f, 1.0f - 0.5f * 0.8f},           // 4 -> 20
      {pair, 2, 4.0f, 1.0f},
  };
  for (const auto& c : cases) {
    hour_value v;
    interpolate_hour_table(c.rows, c.count, c.h, &v);
    EXPECT_NEAR(v.rgba[0], c.expect, 1e-5f) << c.h;
    EXPECT_NEAR(v.extra, c.expect, 1e-5f) << c.h;
  }
  // Without time units the span is zero: the previous row stands.
  set_tarvel_time_units(0.0f);
  ticks_per_hour = 0.0f;
  hour_value v;
  interpolate_hour_table(pair, 2, 12.0f, &v);
  EXPECT_FLOAT_EQ(v.rgba[0], 1.0f);
  EXPECT_FALSE(std::isnan(v.extra));
}

TEST_F(TarvelSky, TheSunRisesFromSixAndTheMoonTakesTheNight) {
  auto at = [](f32 hour) { return sun_moon_for(-(hour / 24.0f) * 2.0f * PI, hour); };
  EXPECT_EQ(at(6.0f).sobj_id, SKY_SUN);
  EXPECT_EQ(at(6.0f).alpha, 0.0f);  // placed but hidden
  EXPECT_EQ(at(7.0f).alpha, 255.0f);
  EXPECT_EQ(at(12.0f).alpha, 255.0f);
  EXPECT_NEAR(at(17.5f).alpha, 127.5f, 1.0f);
  EXPECT_EQ(at(18.0f).sobj_id, SKY_MOON);
  EXPECT_NEAR(at(18.5f).alpha, 127.5f, 1.0f);
  EXPECT_EQ(at(0.0f).alpha, 255.0f);
  EXPECT_NEAR(at(5.5f).alpha, 127.5f, 1.0f);
  // The sun stands highest at noon, the moon at midnight.
  EXPECT_NEAR(at(12.0f).position.y, 125.0f, 0.01f);
  EXPECT_GT(at(12.0f).position.y, at(8.0f).position.y);
  EXPECT_NEAR(at(0.0f).position.y, 115.0f, 0.01f);
}

TEST_F(TarvelSky, TheSunsTrackingHandsItsStrengthAndLightToTheCharactersShadows) {
  static s32 calls, alpha;
  static const RVVECTOR* angles;
  calls = 0;
  alpha = -1;
  angles = nullptr;
  const auto saved = tarvel_services.npc_shadow_sun;
  tarvel_services.npc_shadow_sun = [](s32 a, const RVVECTOR* light) {
    ++calls;
    alpha = a;
    angles = light;
  };
  record_.hour_of_day = 9.0f;
  EXPECT_EQ(p_adjust_directional_light(), 1.0f);
  EXPECT_EQ(calls, 1);
  // Without a sun table the sun casts no shadow: the characters' shadows are fully light.
  EXPECT_EQ(alpha, s32(record_.sun_shadow_strength * 255.0f));
  EXPECT_EQ(alpha, 0);
  EXPECT_EQ(angles, light_obj ? &light_obj->ang : nullptr);
  tarvel_services.npc_shadow_sun = saved;
}

TEST_F(TarvelSky, RainDimsEveryLightAndSkipsItsStartInsideBuildings) {
  std::vector<s32> ran;
  auto* previous = weather_script_runner;
  static std::vector<s32>* log;
  log = &ran;
  weather_script_runner = [](s32 fn) { log->push_back(fn); };
  record_.calendar = {1, 2, 3, 4, 10, 0};
  push_game_state(GAME_STATE_ADVENTURE_INTERIOR);
  set_tarvel_weather(WEATHER_RAIN, 7, 8);
  for (int i = 0; i <= WEATHER_FADE_TICKS; ++i) weather_step();
  EXPECT_EQ(tarvel_weather.on, 1);
  EXPECT_FLOAT_EQ(record_.weather_light_factor, WEATHER_LIGHT_FACTOR);
  EXPECT_TRUE(ran.empty());  // skipped, and never run later
  EXPECT_EQ(sounds.back().id, RAIN_SOUND);
  const hour_row white[] = {row(0, 1.0f)};
  f32 c[4];
  light_colour_for_hour(white, 1, 12.0f, record_.weather_light_factor, c);
  EXPECT_FLOAT_EQ(c[0], 0.75f);
  EXPECT_FLOAT_EQ(c[3], 1.0f);  // alpha is not dimmed
  // Past its end the rain stops: the stop function runs and the light comes back.
  record_.calendar.day += 1;
  weather_step();
  EXPECT_EQ(tarvel_weather.type, WEATHER_ENDING);
  weather_step();
  EXPECT_EQ(ran, std::vector<s32>{8});
  EXPECT_EQ(tarvel_weather.type, WEATHER_NONE);
  for (int i = 0; i < WEATHER_FADE_TICKS; ++i) weather_step();
  EXPECT_FLOAT_EQ(record_.weather_light_factor, 1.0f);
  // Outside, the start function runs once the snow is in; at double game speed the fade takes
  // half the ticks.
  pop_game_state();
  const f32 speed = game_speed;
  game_speed = 2.0f;
  set_tarvel_weather(WEATHER_SNOW, 9, 10);
  weather_step();  // the snow is due
  for (int i = 0; i < WEATHER_FADE_TICKS / 2 - 1; ++i) weather_step();
  EXPECT_EQ(tarvel_weather.on, 0);
  EXPECT_NEAR(record_.weather_light_factor,
              1.0f - 0.25f * (WEATHER_FADE_TICKS - 2.0f) / WEATHER_FADE_TICKS, 1e-4f);
  weather_step();
  EXPECT_EQ(tarvel_weather.on, 1);
  EXPECT_EQ(ran, (std::vector<s32>{8, 9}));
  game_speed = speed;
  weather_script_runner = previous;
}

TEST_F(TarvelSky, TheNightBedFadesInFromFiveOClock) {
  ambient_fade_data f{0.0f, 0.0f, 0.0f, 0.0f, 100000};
  // A jump to the night and back to noon leaves the night bed silent, ready to fade in.
  record_.hour_of_day = 22.0f;
  record_.time_changed = 1;
  cross_fade_ambient_step(&f);
  record_.hour_of_day = 12.0f;
  record_.time_changed = 1;
  cross_fade_ambient_step(&f);
  ASSERT_NE(ambient_beds[0], 0u);
  EXPECT_EQ(ambient_beds[1], 0u);
  EXPECT_EQ(record_.time_changed, 0);
  record_.hour_of_day = 17.2f;
  const s32 two_hours = s32(2.0f * ticks_per_hour);
  sounds.clear();
  for (s32 i = 0; i < two_hours / 2; ++i) cross_fade_ambient_step(&f);
  EXPECT_NE(ambient_beds[1], 0u);
  ASSERT_FALSE(sounds.empty());
  EXPECT_EQ(sounds.front().id, 101);
  EXPECT_FLOAT_EQ(sounds.front().volume, 0.0f);  // starts from silence
  EXPECT_NEAR(f.night_volume, 0.5f, 0.01f);
  EXPECT_NEAR(f.day_volume, 0.5f, 0.01f);
  for (s32 i = 0; i < two_hours / 2 + 2; ++i) cross_fade_ambient_step(&f);
  EXPECT_EQ(ambient_beds[0], 0u);  // the day bed faded out and stopped
  EXPECT_FLOAT_EQ(f.night_volume, 1.0f);
}

TEST_F(TarvelSky, NoOneShotsWhileMeditating) {
  ambient_fade_data f{0.0f, 0.0f, 0.0f, 0.0f, 1};
  record_.hour_of_day = 22.0f;
  tarvel_push_game_mode(TGM_MEDITATION);
  for (int i = 0; i < 2000; ++i) cross_fade_ambient_step(&f);
  for (const sound_call& s : sounds) EXPECT_NE(s.kind, 'o');
  tarvel_pop_game_mode();
  cross_fade_ambient_step(&f);
  ASSERT_FALSE(sounds.empty());
  EXPECT_EQ(sounds.back().kind, 'o');
  EXPECT_EQ(sounds.back().id, 8);  // the night's
  EXPECT_GE(sounds.back().volume, 0.5f);
  EXPECT_LE(sounds.back().volume, 0.9f);
  EXPECT_GE(f.countdown, AMBIENT_ONE_SHOT_BASE);
  EXPECT_LT(f.countdown, AMBIENT_ONE_SHOT_BASE + AMBIENT_ONE_SHOT_SPREAD);
}

TEST_F(TarvelSky, TheCameraSwingsBehindTheHero) {
  struct {
    f32 camera, facing;
    s32 full;
    f32 expect;
  } cases[] = {
      {1.0f, 1.005f, 0, 1.005f},            // close enough: snaps
      {1.0f, 2.0f, 0, 1.0f + 0.075f / PI},  // a part of the way
      {0.0f, PI, 0, 0.0f},                  // facing the camera: left alone
      {0.0f, PI - 0.5f, 1, 0.075f * (PI - 0.5f) / PI},
      {0.1f, 2.0f * PI - 0.1f, 0, 0.1f - 0.075f * 0.2f / PI},  // the shorter way
  };
  for (const auto& c : cases)
    EXPECT_NEAR(corrected_camera_heading(c.camera, c.facing, c.full), c.expect, 1e-4f)
        << c.camera << " " << c.facing;
}

}  // namespace
