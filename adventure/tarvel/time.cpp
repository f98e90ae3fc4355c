// time.cpp -- the adventure's calendar: adding spans with their carries, comparing times and
// events, the next occurrence of an event, the clock of the mode record and its HUD texts.
#include <cmath>
#include <cstdio>

#include "adventure/tarvel/tarvel.h"
#include "adventure/tarvel/tarvel_local.h"

// Keeps the adventure's calendar of 30-day months and 360-day years, with months, days and
// weekdays counted from 0. The add functions push their overflow up to the year and move the
// weekday by a step of their own, since it isn't derived from the date.
// calc_next_occurrence_of_event walks day by day until an event's fixed fields match.
// set_current_time uses it for a date left partly open, then writes the mode record's calendar and
// refreshes the HUD texts.
f32 ticks_per_game_day = 36000.0f;
f32 ticks_per_hour = 1500.0f;
f32 game_hours_per_tick = 1.0f / 1500.0f;
f32 sun_angle_change_per_tick = 6.2831855f / 36000.0f;

// A speed that is zero, negative or not a number counts as 1, which keeps it from spoiling the
// divisions below. Speed 2 gives 18000 ticks a day and 750 an hour; each value is built on the
// ones before it.
void set_tarvel_time_units(f32 game_speed) {
  if (!(game_speed > 0.0f)) game_speed = 1.0f;
  ticks_per_game_day = 60.0f * (600.0f / game_speed);
  ticks_per_hour = ticks_per_game_day / 24.0f;
  game_hours_per_tick = 1.0f / ticks_per_hour;
  sun_angle_change_per_tick = 6.2831855f / ticks_per_game_day;
}

namespace {

constexpr s32 MONTHS = 12, DAYS = 30, WEEK = 7, HOURS = 24, MINUTES = 60;

// C++ leaves a negative remainder negative, so 7 is added before the second one: -1 gives 6, and 9
// gives 2.
s32 wrap_weekday(s64 w) { return s32(((w % WEEK) + WEEK) % WEEK); }

// The carries from the day upward; the weekday has already moved.
void carry_days(tarvel_time* t, s64 day) {
  s64 month = t->month;
  if (day > DAYS - 1) {
    month += day / DAYS;
    day %= DAYS;
  }
  t->day = s32(day);
  s64 year = t->year;
  if (month > MONTHS - 1) {
    year += month / MONTHS;
    month %= MONTHS;
  }
  t->month = s32(month);
  t->year = s32(year);
}

void carry_hours(tarvel_time* t, s64 hour) {
  s64 day = t->day;
  if (hour > HOURS - 1) {
    // 50 hours make 2 whole days with hour 2 left. The weekday moves by the same 2 days here
    // because carry_days leaves it alone.
    const s64 days = hour / HOURS;
    day += days;
    t->weekday = wrap_weekday(t->weekday + days % WEEK);
    hour %= HOURS;
  }
  t->hour = s32(hour);
  carry_days(t, day);
}

bool given(s32 field) { return field != TIME_ANY; }

// A date field is usable in an event when it is "any" or within its range.
bool event_field_ok(s32 v, s32 limit) { return v == TIME_ANY || (v >= 0 && v < limit); }

bool date_matches(const tarvel_time* d, const tarvel_time* e) {
  return (!given(e->year) || d->year == e->year) && (!given(e->month) || d->month == e->month) &&
         (!given(e->day) || d->day == e->day) && (!given(e->weekday) || d->weekday == e->weekday);
}

}  // namespace

void add_minutes_to_time(tarvel_time* t, s32 n) {
  if (!t || n < 0) return;
  // The sum is made in 64 bits so that a large n can't overflow it. 23:50 plus 20 minutes gives
  // minute 70, so minute 10 and hour 24, which carry_hours turns into hour 0 of the next day.
  s64 minute = s64(t->minute) + n;
  s64 hour = t->hour;
  if (minute > MINUTES - 1) {
    hour += minute / MINUTES;
    minute %= MINUTES;
  }
  t->minute = s32(minute);
  carry_hours(t, hour);
}

void add_hours_to_time(tarvel_time* t, s32 n) {
  if (!t || n < 0) return;
  carry_hours(t, s64(t->hour) + n);
}

void add_days_to_time(tarvel_time* t, s32 n) {
  if (!t || n < 0) return;
  t->weekday = wrap_weekday(t->weekday + s64(n) % WEEK);
  carry_days(t, s64(t->day) + n);
}

void increment_day(tarvel_time* t) {
  if (!t) return;
  t->weekday = t->weekday >= WEEK - 1 ? 0 : t->weekday + 1;
  if (++t->day >= DAYS) {
    t->day = 0;
    if (++t->month > MONTHS - 1) {
      t->month = 0;
      ++t->year;
    }
  }
}

void add_months_to_time(tarvel_time* t, s32 n) {
  if (!t || n < 0) return;
  // A 30-day month is four weeks and two days, so a month moves the weekday by 2 and three months
  // move it by 6.
  t->weekday = wrap_weekday(t->weekday + 2 * (s64(n) % WEEK));
  s64 month = s64(t->month) + n;
  s64 year = t->year;
  if (month > MONTHS - 1) {
    year += month / MONTHS;
    month %= MONTHS;
  }
  t->month = s32(month);
  t->year = s32(year);
}

void add_years_to_time(tarvel_time* t, s32 n) {
  if (!t || n < 0) return;
  // 360 days are 51 weeks and three days, hence 3 weekdays a year.
  t->weekday = wrap_weekday(t->weekday + 3 * (s64(n) % WEEK));
  t->year = s32(s64(t->year) + n);
}

// The weekday takes no part, here or in the comparison below.
bool is_time_a_equal_to_time_b(const tarvel_time* a, const tarvel_time* b) {
  return a->year == b->year && a->month == b->month && a->day == b->day && a->hour == b->hour &&
         a->minute == b->minute;
}

bool is_time_a_greater_than_time_b(const tarvel_time* a, const tarvel_time* b) {
  const s32 fa[] = {a->year, a->month, a->day, a->hour, a->minute};
  const s32 fb[] = {b->year, b->month, b->day, b->hour, b->minute};
  for (int i = 0; i < 5; ++i)
    if (fa[i] != fb[i]) return fa[i] > fb[i];
  return false;
}

// Each fixed date field has its own bit, so a fixed day (8) outranks year, month and weekday
// together (7). The hour and minute don't count.
s32 event_specificity(const tarvel_time* e) {
  return (given(e->year) ? 1 : 0) | (given(e->month) ? 2 : 0) | (given(e->weekday) ? 4 : 0) |
         (given(e->day) ? 8 : 0);
}

bool is_valid_event_time(const tarvel_time* e) {
  if (event_specificity(e) == 15) return false;
  return given(e->hour);
}

bool does_event_a_trump_event_b(const tarvel_time* a, const tarvel_time* b) {
  return event_specificity(a) >= event_specificity(b);
}

const tarvel_time* which_event_is_more_recent(const tarvel_time* now, const tarvel_time* a,
                                              const tarvel_time* b) {
  if (!a) return b;
  if (!b) return a;
  auto hours_since = [now](const tarvel_time* e) {
    // Only the time of day counts. At 8:10 an event of 22:00 gives -14, so 10 hours ago; one of
    // 8:30 gives 0 with its minute still to come, so 24.
    s32 h = now->hour - e->hour;
    if (h < 0 || (h == 0 && now->minute < e->minute)) h += HOURS;
    return h;
  };
  const s32 ha = hours_since(a), hb = hours_since(b);
  if (ha != hb) return ha < hb ? a : b;
  // Equal counts mean the same hour, so the later minute is the more recent. A full tie goes to
  // the more specific event, or else to a.
  if (a->minute != b->minute) return a->minute > b->minute ? a : b;
  return event_specificity(b) > event_specificity(a) ? b : a;
}

const tarvel_time* npc_which_event_is_more_recent(const tarvel_time* now, const tarvel_time* a,
                                                  const tarvel_time* b) {
  return which_event_is_more_recent(now, a, b) == a ? a : b;
}

// Returns 1 with the time found in out, or 0. The early refusals leave out untouched, but a search
// that fails later has already written to it, so check the result first. out must not be the event
// itself, which is still read after that write.
s32 calc_next_occurrence_of_event(tarvel_time* out, const tarvel_time* event,
                                  const tarvel_time* now) {
  if (!out || !event || !now) return 0;
  if (event_specificity(event) == 15) return 0;
  // An event needs an hour; a minute left open is the full hour. A field outside its range can
  // never match.
  if (event->hour < 0 || event->hour >= HOURS || !event_field_ok(event->minute, MINUTES) ||
      !event_field_ok(event->month, MONTHS) || !event_field_ok(event->day, DAYS) ||
      !event_field_ok(event->weekday, WEEK) || (given(event->year) && event->year < 0))
    return 0;
  const s32 minute = event->minute == TIME_ANY ? 0 : event->minute;

  tarvel_time start = *now;
  // An event at this very minute counts as past: at 14:30, one for 14:30 comes tomorrow at the
  // earliest.
  if (event->hour < now->hour || (event->hour == now->hour && minute <= now->minute))
    increment_day(&start);
  start.hour = event->hour;
  start.minute = minute;
  *out = start;
  if (event_specificity(event) == 0) return 1;

  s64 limit;
  if (given(event->year)) {
    if (event->year < start.year) return 0;
    if (event->year > start.year) {
      // Straight to the year's first day: every year before it is 360 days long.
      const s64 days =
          (s64(event->year) - start.year) * (MONTHS * DAYS) - (s64(start.month) * DAYS + start.day);
      // From month 11, day 20, with 350 days of the year gone, 10 days remain to the next year's
      // start, so the weekday moves by 3.
      start.weekday = wrap_weekday(start.weekday + days % WEEK);
      start.year = event->year;
      start.month = 0;
      start.day = 0;
    }
    limit = MONTHS * DAYS - (s64(start.month) * DAYS + start.day);
  } else {
    // Month, day and weekday together repeat every seven years.
    limit = 8 * MONTHS * DAYS;
  }
  for (s64 i = 0; i < limit; ++i) {
    if (date_matches(&start, event)) {
      *out = start;
      return 1;
    }
    increment_day(&start);
  }
  return 0;
}

// ---- The clock -------------------------------------------------------------------------------

void start_time_passing() {
  if (tarvel_pdata) tarvel_pdata->time_passing = 1;
}

void stop_time_passing() {
  if (tarvel_pdata) tarvel_pdata->time_passing = 0;
}

void get_current_time(tarvel_time* out) {
  if (out) *out = tarvel_pdata ? tarvel_pdata->calendar : tarvel_time{};
}

void set_current_time(const tarvel_time* t) {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d || !t) return;
  tarvel_time r = *t;
  // A date with a field left open is resolved as an event from the present calendar; a full date
  // skips the search, which would refuse it.
  if (!given(t->year) || !given(t->month) || !given(t->day) || !given(t->weekday)) {
    // An event that never comes again leaves the clock as it is.
    if (!calc_next_occurrence_of_event(&r, t, &d->calendar)) return;
  }
  tarvel_time& c = d->calendar;
  if (r.year >= 0) c.year = r.year;
  if (r.month >= 0 && r.month < MONTHS) c.month = r.month;
  if (r.day >= 0 && r.day < DAYS) c.day = r.day;
  if (r.weekday >= 0 && r.weekday < WEEK) c.weekday = r.weekday;
  if (r.hour >= 0 && r.hour < HOURS) c.hour = r.hour;
  if (r.minute >= 0 && r.minute < MINUTES) c.minute = r.minute;
  // The fractional hour has to follow the calendar, since the clock text takes its hour from it:
  // 14:45 gives 14.75.
  d->hour_of_day = f32(c.hour) + f32(c.minute) / 60.0f;
  d->time_changed = 1;
  update_time_screen_objs(1);
  SERVICE(tarvel_services, npc_reset_all_timed_events)();
}

void format_tarvel_clock(f32 hour_of_day, const tarvel_time* t, tarvel_clock_texts* out) {
  // Hours 0 and 12 both leave remainder 0 and show as 12; 13 shows as 1.
  s32 hour12 = s32(std::floor(hour_of_day)) % 12;
  if (hour12 <= 0) hour12 = 12;
  std::snprintf(out->hour, sizeof out->hour, "%d:", hour12);
  std::snprintf(out->minute, sizeof out->minute, "%02d", t->minute);
  std::snprintf(out->am_pm, sizeof out->am_pm, "%s", t->hour < 12 ? "AM" : "PM");
  std::snprintf(out->date, sizeof out->date, "%02d.%02d.%02d", t->month, t->day, t->year);
}

void update_time_screen_objs(s32 new_day) {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return;
  format_tarvel_clock(d->hour_of_day, &d->calendar, &d->clock);
  if (new_day) {
    d->clock_new_day = 1;
    if (item_check(&d->hud_pictures[HUD_WEEKDAY])) tarvel_hud_weekday_picture(d);
  }
  tarvel_hud_update_clock_texts(d);
}
