// time_test.cpp -- the adventure calendar: spans added with their carries, comparisons, the
// specificity of events, the most recent event, the next occurrence of an event checked against
// a day-by-day walk, setting the clock and the HUD clock's texts.
#include <gtest/gtest.h>

#include <vector>

#include "adventure/tarvel/tarvel.h"
#include "audio/game/game_sound.h"

// Exercises the calendar arithmetic by value, mostly without a running game. Months count 0 to 11,
// days 0 to 29 and weekdays 0 to 6, so a year has 360 days and every expected weekday follows from
// that. The plain tests pass times straight to the functions, while the clock tests first hang a
// record on the global tarvel_pdata, which the setters and getters work through. The search for an
// event's next occurrence is compared with a slow walk that relies on increment_day, itself tested
// on its own.
std::vector<s32> recorded_sounds;
// Takes the place of snd_req(int) when the linker wraps that symbol. It notes the id and returns 0
// without passing the request on, so the code under test asks for sounds without playing them.
extern "C" hsl_sound_handle __wrap__Z7snd_reqi(s32 id) {
  recorded_sounds.push_back(id);
  return 0;
}

namespace {

// Marks a field of an event that may take whatever value the date has.
constexpr s32 ANY = TIME_ANY;

// Fields go in the order year, month, day, weekday, hour, minute. The weekday is not worked out
// from the date, so a caller that needs the two to agree must supply the right one.
tarvel_time T(s32 y, s32 mo, s32 d, s32 wd, s32 h, s32 mi) { return {y, mo, d, wd, h, mi}; }

// Compares the weekday too, which is_time_a_equal_to_time_b ignores, so a wrong weekday carry
// fails here.
void expect_time(const tarvel_time& got, const tarvel_time& want) {
  EXPECT_EQ(got.year, want.year);
  EXPECT_EQ(got.month, want.month);
  EXPECT_EQ(got.day, want.day);
  EXPECT_EQ(got.weekday, want.weekday);
  EXPECT_EQ(got.hour, want.hour);
  EXPECT_EQ(got.minute, want.minute);
}

// The weekday shifts are the spans modulo 7: a month is 30 days, so 2, and a year is 360 days, so
// 3. For 365 days from day 25 of month 11 in year 2, 360 reach the same date in year 3 and the
// other 5 carry into day 0 of year 4, with the weekday going from 1 to 2.
TEST(TarvelTime, AddingCarriesIntoEveryField) {
  struct Case {
    const char* what;
    void (*add)(tarvel_time*, s32);
    tarvel_time from;
    s32 n;
    tarvel_time want;
  } cases[] = {
      {"90 minutes past the year's last hour", add_minutes_to_time, T(3, 11, 29, 5, 23, 0), 90,
       T(4, 0, 0, 6, 0, 30)},
      {"59 minutes stay in the hour", add_minutes_to_time, T(0, 0, 0, 0, 10, 0), 59,
       T(0, 0, 0, 0, 10, 59)},
      {"a day of minutes", add_minutes_to_time, T(0, 0, 0, 6, 10, 0), 24 * 60,
       T(0, 0, 1, 0, 10, 0)},
      {"hours into the next month", add_hours_to_time, T(1, 4, 29, 2, 20, 15), 5,
       T(1, 5, 0, 3, 1, 15)},
      {"a week of days keeps the weekday", add_days_to_time, T(0, 0, 3, 4, 8, 0), 7,
       T(0, 0, 10, 4, 8, 0)},
      {"days over a year", add_days_to_time, T(2, 11, 25, 1, 8, 0), 365, T(4, 0, 0, 2, 8, 0)},
      {"a month moves the weekday by 2", add_months_to_time, T(0, 3, 5, 6, 8, 0), 1,
       T(0, 4, 5, 1, 8, 0)},
      {"months over the year", add_months_to_time, T(0, 10, 5, 0, 8, 0), 3, T(1, 1, 5, 6, 8, 0)},
      {"a year moves the weekday by 3", add_years_to_time, T(5, 3, 5, 5, 8, 0), 1,
       T(6, 3, 5, 1, 8, 0)},
      {"a negative span changes nothing", add_minutes_to_time, T(1, 2, 3, 4, 5, 6), -30,
       T(1, 2, 3, 4, 5, 6)},
      {"negative hours", add_hours_to_time, T(1, 2, 3, 4, 5, 6), -1, T(1, 2, 3, 4, 5, 6)},
      {"negative days", add_days_to_time, T(1, 2, 3, 4, 5, 6), -8, T(1, 2, 3, 4, 5, 6)},
      {"negative months", add_months_to_time, T(1, 2, 3, 4, 5, 6), -1, T(1, 2, 3, 4, 5, 6)},
      {"negative years", add_years_to_time, T(1, 2, 3, 4, 5, 6), -1, T(1, 2, 3, 4, 5, 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The functions change the time in place, so each case works on a copy.
    tarvel_time t = c.from;
    c.add(&t, c.n);
    expect_time(t, c.want);
  }
}

// The start is the last minute of a year, so 59 plus this span no longer fits in 32 signed bits.
// Only the ranges are checked, not the date reached.
TEST(TarvelTime, AddingAVeryLongSpanStaysInRange) {
  tarvel_time t = T(0, 11, 29, 6, 23, 59);
  add_minutes_to_time(&t, 0x7FFFFFFF);
  EXPECT_GE(t.minute, 0);
  EXPECT_LT(t.minute, 60);
  EXPECT_LT(t.hour, 24);
  EXPECT_LT(t.day, 30);
  EXPECT_LT(t.month, 12);
  EXPECT_GE(t.weekday, 0);
  EXPECT_LT(t.weekday, 7);
}

TEST(TarvelTime, IncrementDayWrapsWeekMonthAndYear) {
  tarvel_time t = T(7, 11, 29, 6, 9, 9);
  increment_day(&t);
  expect_time(t, T(8, 0, 0, 0, 9, 9));
  increment_day(&t);
  expect_time(t, T(8, 0, 1, 1, 9, 9));
}

TEST(TarvelTime, ComparisonsIgnoreTheWeekday) {
  const tarvel_time a = T(1, 2, 3, 4, 5, 6), b = T(1, 2, 3, 0, 5, 6);
  EXPECT_TRUE(is_time_a_equal_to_time_b(&a, &b));
  EXPECT_FALSE(is_time_a_greater_than_time_b(&a, &b));
  // earlier_year has a larger month, day, hour and minute than a, yet must compare as earlier
  // because the year decides first.
  const tarvel_time later_minute = T(1, 2, 3, 0, 5, 7), earlier_year = T(0, 11, 29, 6, 23, 59);
  EXPECT_TRUE(is_time_a_greater_than_time_b(&later_minute, &a));
  EXPECT_FALSE(is_time_a_greater_than_time_b(&a, &later_minute));
  EXPECT_TRUE(is_time_a_greater_than_time_b(&a, &earlier_year));
  EXPECT_FALSE(is_time_a_equal_to_time_b(&a, &later_minute));
}

// A given day alone scores 8, more than year, month and weekday together at 7. A tie still counts
// as trumping, as the event compared with itself shows. An event needs an hour and must leave some
// date field open.
TEST(TarvelTime, SpecificityValidityAndTrumping) {
  const tarvel_time day = T(ANY, ANY, 5, ANY, 8, 0), others = T(2, 3, ANY, 4, 8, 0);
  EXPECT_EQ(event_specificity(&day), 8);
  EXPECT_EQ(event_specificity(&others), 7);
  EXPECT_TRUE(does_event_a_trump_event_b(&day, &others));
  EXPECT_FALSE(does_event_a_trump_event_b(&others, &day));
  EXPECT_TRUE(does_event_a_trump_event_b(&day, &day));
  const tarvel_time full = T(1, 1, 1, 1, 8, 0), no_hour = T(ANY, ANY, ANY, ANY, ANY, 0);
  EXPECT_FALSE(is_valid_event_time(&full));
  EXPECT_FALSE(is_valid_event_time(&no_hour));
  EXPECT_TRUE(is_valid_event_time(&day));
}

TEST(TarvelTime, MostRecentEvent) {
  const tarvel_time now = T(0, 0, 0, 0, 10, 30);
  const tarvel_time nine = T(ANY, ANY, ANY, ANY, 9, 0), eight = T(ANY, ANY, ANY, ANY, 8, 0);
  // At 10:30 this time has not come yet today, so its last occurrence was yesterday and 08:00 is
  // the more recent.
  const tarvel_time ten_forty = T(ANY, ANY, ANY, ANY, 10, 40);  // 24 hours ago
  EXPECT_EQ(which_event_is_more_recent(&now, &nine, &eight), &nine);
  EXPECT_EQ(which_event_is_more_recent(&now, &ten_forty, &eight), &eight);
  EXPECT_EQ(which_event_is_more_recent(&now, nullptr, &eight), &eight);
  EXPECT_EQ(which_event_is_more_recent(&now, &eight, nullptr), &eight);
  const tarvel_time nine_twenty = T(ANY, ANY, ANY, ANY, 9, 20);
  EXPECT_EQ(which_event_is_more_recent(&now, &nine, &nine_twenty), &nine_twenty);
  // Same hour and minute as nine but with a weekday given: the more specific event wins in either
  // argument order, even though now falls on weekday 0.
  const tarvel_time nine_monday = T(ANY, ANY, ANY, 1, 9, 0);
  EXPECT_EQ(which_event_is_more_recent(&now, &nine, &nine_monday), &nine_monday);
  EXPECT_EQ(which_event_is_more_recent(&now, &nine_monday, &nine), &nine_monday);
  EXPECT_EQ(npc_which_event_is_more_recent(&now, &nine, &eight), &nine);
  EXPECT_EQ(npc_which_event_is_more_recent(&now, &eight, &nine), &nine);
}

// The first moment after now at the event's hour:minute whose date has the event's given fields,
// found by walking day by day over eight years.
bool walk_to_occurrence(const tarvel_time& event, const tarvel_time& now, tarvel_time* out) {
  tarvel_time d = now;
  // An open minute means the start of the hour; the hour itself must be given, as it is copied
  // unchecked.
  const s32 minute = event.minute == ANY ? 0 : event.minute;
  // A fixed month and day moves on 3 weekdays each year, so it meets all seven within seven years;
  // eight years leave room for the part of the current year already gone.
  for (s32 i = 0; i < 8 * 360 + 2; ++i) {
    tarvel_time at = d;
    at.hour = event.hour;
    at.minute = minute;
    const bool date_ok = (event.year == ANY || at.year == event.year) &&
                         (event.month == ANY || at.month == event.month) &&
                         (event.day == ANY || at.day == event.day) &&
                         (event.weekday == ANY || at.weekday == event.weekday);
    // Strictly later: an event due at this very minute waits for its next matching date.
    if (date_ok && is_time_a_greater_than_time_b(&at, &now)) {
      *out = at;
      return true;
    }
    increment_day(&d);
  }
  return false;
}

TEST(TarvelTime, NextOccurrenceMatchesADayByDayWalk) {
  // Day 0 of year Y falls on weekday 3Y mod 7: year 2 starts on weekday 6.
  const tarvel_time now = T(2, 4, 17, (6 + 4 * 30 + 17) % 7, 13, 45);
  // Now is weekday 3 at 13:45. The first event, at 09:00 on that weekday, has passed and falls a
  // week later, the second is still due today, and day 17 at 13:45 equals now and so moves to next
  // month. Month 0, day 0 on weekday 0 has to wait until year 7.
  const tarvel_time events[] = {
      T(ANY, ANY, ANY, 3, 9, 0),      T(ANY, ANY, ANY, now.weekday, 14, 0),
      T(ANY, ANY, 17, ANY, 13, 45),   T(ANY, ANY, 2, ANY, 6, 30),
      T(ANY, 1, ANY, ANY, 0, 0),      T(ANY, 4, ANY, ANY, 20, 0),
      T(ANY, ANY, 11, 5, 7, 0),       T(ANY, ANY, 12, 0, 7, 0),
      T(ANY, 7, 3, 2, 12, 0),         T(ANY, 0, 0, 0, 12, 0),
      T(3, ANY, ANY, ANY, 8, 0),      T(2, ANY, ANY, 1, 8, 0),
      T(5, 6, ANY, ANY, 8, 15),       T(4, ANY, 29, 6, 23, 59),
      T(ANY, ANY, ANY, ANY, 13, ANY),
  };
  for (const tarvel_time& e : events) {
    SCOPED_TRACE(testing::Message() << "event " << e.year << "/" << e.month << "/" << e.day
                                    << " wd " << e.weekday << " " << e.hour << ":" << e.minute);
    tarvel_time want{}, got{};
    const bool exists = walk_to_occurrence(e, now, &want);
    EXPECT_EQ(calc_next_occurrence_of_event(&got, &e, &now), exists ? 1 : 0);
    // The result is compared only when the walk found one.
    if (exists) expect_time(got, want);
  }
}

TEST(TarvelTime, NextOccurrenceEdges) {
  const tarvel_time eight = T(ANY, ANY, ANY, ANY, 8, 0);
  tarvel_time out{};
  const tarvel_time at_759 = T(1, 2, 3, 4, 7, 59), at_800 = T(1, 2, 3, 4, 8, 0);
  ASSERT_EQ(calc_next_occurrence_of_event(&out, &eight, &at_759), 1);
  expect_time(out, T(1, 2, 3, 4, 8, 0));
  ASSERT_EQ(calc_next_occurrence_of_event(&out, &eight, &at_800), 1);
  expect_time(out, T(1, 2, 4, 5, 8, 0));

  const tarvel_time past_year = T(0, ANY, ANY, ANY, 8, 0);
  EXPECT_EQ(calc_next_occurrence_of_event(&out, &past_year, &at_759), 0);
  // Refused although 09:00 on that date is still ahead of 07:59: with every date field given it is
  // not a valid event.
  const tarvel_time every_field = T(1, 2, 3, 4, 9, 0);
  EXPECT_EQ(calc_next_occurrence_of_event(&out, &every_field, &at_759), 0);
  // Year 1 starts on weekday 3; its month 0 has passed by month 5.
  const tarvel_time year_start = T(0, 0, 0, 0, 0, 0), mid_year = T(1, 5, 0, 3, 0, 0);
  const tarvel_time gone = T(1, 0, ANY, ANY, 8, 0), possible = T(1, ANY, 0, 3, 8, 0);
  EXPECT_EQ(calc_next_occurrence_of_event(&out, &gone, &mid_year), 0);
  ASSERT_EQ(calc_next_occurrence_of_event(&out, &possible, &year_start), 1);
  expect_time(out, T(1, 0, 0, 3, 8, 0));
  // Fields out of their range never match; an hour of "any" has no occurrence.
  for (const tarvel_time& wild :
       {T(ANY, 12, ANY, ANY, 8, 0), T(ANY, ANY, 30, ANY, 8, 0), T(ANY, ANY, ANY, 7, 8, 0),
        T(ANY, ANY, ANY, ANY, 24, 0), T(ANY, ANY, ANY, ANY, 8, 60), T(ANY, ANY, ANY, ANY, ANY, 0),
        T(ANY, -5, ANY, ANY, 8, 0), T(-7, ANY, ANY, ANY, 8, 0)})
    EXPECT_EQ(calc_next_occurrence_of_event(&out, &wild, &at_759), 0);
  EXPECT_EQ(calc_next_occurrence_of_event(nullptr, &eight, &at_759), 0);
}

class TarvelClock : public testing::Test {
 protected:
  // The calendar and hour_of_day hold the same moment, 07:59, in two forms. The weekday adds 3 per
  // year, 2 per month and 1 per day: 9 + 10 + 10 = 29, which leaves 1.
  void SetUp() override {
    record_ = {};
    record_.game_mode_top = -1;
    tarvel_pdata = &record_;
    record_.calendar = T(3, 5, 10, (3 * 3 + 5 * 2 + 10) % 7, 7, 59);
    record_.hour_of_day = 7.0f + 59.0f / 60.0f;
  }
  // The record dies with the fixture, so the global must not keep pointing at it.
  void TearDown() override { tarvel_pdata = nullptr; }
  tarvel_pdata_t record_;
};

TEST_F(TarvelClock, SettingAWildDateMovesToTheNextSuchTime) {
  const tarvel_time eight = T(ANY, ANY, ANY, ANY, 8, 0);
  set_current_time(&eight);
  expect_time(record_.calendar, T(3, 5, 10, record_.calendar.weekday, 8, 0));
  EXPECT_FLOAT_EQ(record_.hour_of_day, 8.0f);
  EXPECT_EQ(record_.time_changed, 1);
  EXPECT_STREQ(record_.clock.hour, "8:");
  EXPECT_EQ(record_.clock_new_day, 1);
  // Kept before the second call, which moves the calendar on.
  const s32 weekday = record_.calendar.weekday;
  set_current_time(&eight);  // 08:00 again: tomorrow
  expect_time(record_.calendar, T(3, 5, 11, (weekday + 1) % 7, 8, 0));
}

TEST_F(TarvelClock, SettingAFullDateTakesTheFieldsInRange) {
  // With every field given the date is taken directly, weekday included: by the calendar's count
  // this day would be weekday 1, but the 2 is stored as given.
  const tarvel_time t = T(9, 11, 29, 2, 18, 30);
  set_current_time(&t);
  expect_time(record_.calendar, t);
  EXPECT_FLOAT_EQ(record_.hour_of_day, 18.5f);
  // Each field is judged alone, so the rejected ones keep the values set just above.
  const tarvel_time bad = T(10, 14, 31, 9, 25, 61);  // only the year is in range
  set_current_time(&bad);
  expect_time(record_.calendar, T(10, 11, 29, 2, 18, 30));
}

TEST_F(TarvelClock, AnEventThatNeverComesLeavesTheClock) {
  const tarvel_time before = record_.calendar;
  // The clock stands in year 3, so year 1 has no next occurrence and time_changed stays 0.
  const tarvel_time past = T(1, ANY, ANY, ANY, 9, 0);
  set_current_time(&past);
  expect_time(record_.calendar, before);
  EXPECT_EQ(record_.time_changed, 0);
}

TEST_F(TarvelClock, ClockOnlyRunsWithARecord) {
  stop_time_passing();
  EXPECT_EQ(record_.time_passing, 0);
  start_time_passing();
  EXPECT_EQ(record_.time_passing, 1);
  tarvel_time out{};
  get_current_time(&out);
  expect_time(out, record_.calendar);
  tarvel_pdata = nullptr;
  start_time_passing();  // nothing to do, nothing broken
  get_current_time(&out);
  // out still held the record's calendar, so the zeros show that it is overwritten even without a
  // record.
  expect_time(out, T(0, 0, 0, 0, 0, 0));
}

// Midnight and noon both read 12 and differ only in AM or PM. The hour has no leading zero and
// carries the colon, while the date is month, day, year in two digits, with month and day still
// counted from 0.
TEST(TarvelTime, ClockTexts) {
  struct Case {
    f32 hour_of_day;
    tarvel_time t;
    const char *hour, *minute, *am_pm, *date;
  } cases[] = {
      {0.0f, T(3, 0, 0, 3, 0, 0), "12:", "00", "AM", "00.00.03"},
      {12.0f, T(3, 11, 29, 3, 12, 0), "12:", "00", "PM", "11.29.03"},
      {13.1f, T(12, 4, 7, 3, 13, 6), "1:", "06", "PM", "04.07.12"},
      {11.99f, T(0, 0, 0, 0, 11, 59), "11:", "59", "AM", "00.00.00"},
  };
  for (const Case& c : cases) {
    tarvel_clock_texts out{};
    format_tarvel_clock(c.hour_of_day, &c.t, &out);
    EXPECT_STREQ(out.hour, c.hour);
    EXPECT_STREQ(out.minute, c.minute);
    EXPECT_STREQ(out.am_pm, c.am_pm);
    EXPECT_STREQ(out.date, c.date);
  }
}

TEST(TarvelTime, TenMinuteDaysAtEitherRate) {
  set_tarvel_time_units(1.0f);
  EXPECT_FLOAT_EQ(ticks_per_game_day, 36000.0f);
  EXPECT_FLOAT_EQ(ticks_per_hour, 1500.0f);
  EXPECT_FLOAT_EQ(game_hours_per_tick, 1.0f / 1500.0f);
  // 36000 / 1.2 = 30000 ticks: the same ten minutes at 50 ticks a second instead of 60. The sun
  // makes one full turn, 2 pi, in that time.
  set_tarvel_time_units(1.2f);
  EXPECT_FLOAT_EQ(ticks_per_game_day, 30000.0f);
  EXPECT_NEAR(sun_angle_change_per_tick, 6.2831855f / 30000.0f, 1e-9);
  // The units are globals, so the normal rate is put back for the tests that follow.
  set_tarvel_time_units(1.0f);
}

}  // namespace
