// ambient.cpp -- the region's three ambient beds: the day bed from 07:00 to 18:00, the night bed
// otherwise, cross-faded over two game hours from 05:00 and from 17:00, the region bed always;
// random one-shots of the day or of the night every 300 to 1199 ticks, none while the hero
// meditates; the fade of all three beds for a conversation.
#include "adventure/world/world.h"
#include "adventure/world/world_local.h"
#include "audio/game/game_sound.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"

// One handle per bed, indexed by DAY, NIGHT and REGION; 0 means the bed is silent. The cross-fade
// and the conversation fade both test these handles, so a stopped bed must go back to 0, as
// bed_off does.
hsl_sound_handle ambient_beds[3];
rvlist tarvel_world_tracked_sounds;

namespace {

constexpr s32 DAY = 0, NIGHT = 1, REGION = 2;
constexpr s32 AMBIENT_PRIORITY = 31;

s32 next_countdown() { return AMBIENT_ONE_SHOT_BASE + s32(randu0(AMBIENT_ONE_SHOT_SPREAD)); }

s32 bed_id(const tarvel_map_data* m, s32 bed) {
  return bed == DAY ? m->ambient_day : bed == NIGHT ? m->ambient_night : m->ambient_region;
}

// A bed that already plays only has its volume changed, so a clock change that stays within the
// day does not request the day bed a second time.
void bed_on(const tarvel_map_data* m, s32 bed, f32 volume) {
  if (!ambient_beds[bed])
    ambient_beds[bed] = snd_req_vol(bed_id(m, bed), volume);
  else
    set_snd_vol(ambient_beds[bed], bed_id(m, bed), volume);
}

void bed_off(s32 bed) {
  snd_stop(ambient_beds[bed]);
  ambient_beds[bed] = 0;
}

// Moves a playing bed's volume by its step: silent at 0 or below, held at 1.
void bed_fade(const tarvel_map_data* m, s32 bed, f32 step, f32* volume) {
  if (!ambient_beds[bed]) return;
  *volume += step;
  if (*volume <= 0.0f) {
    *volume = 0.0f;
    bed_off(bed);
  } else if (*volume >= 1.0f) {
    *volume = 1.0f;
  } else {
    set_snd_vol(ambient_beds[bed], bed_id(m, bed), *volume);
  }
}

// The header must come first: the process creator hands back an rvhdr pointer, which is cast to
// this record, and the size passed to it covers both parts.
struct cross_fade_pdata {
  rvhdr hdr;
  ambient_fade_data f;
};

struct fade_pdata {
  rvhdr hdr;
  f32 step, volume, target;
};

}  // namespace

void start_tarvel_ambient_sounds() {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d || !d->map_data) return;
  ambient_beds[REGION] = snd_req(d->map_data->ambient_region);
  destroy_rvprocs_pid(PID_CROSS_FADE_AMBIENT);
  rvhdr* data = nullptr;
  _create_rvproc_generic_tinystack(PID_CROSS_FADE_AMBIENT, AMBIENT_PRIORITY,
                                   p_cross_fade_ambient_sounds, sizeof(cross_fade_pdata), &data);
  // Volumes and steps start at 0, so no day or night bed plays until cross_fade_ambient_step sees
  // time_changed or reaches hour 5 or 17.
  if (data)
    reinterpret_cast<cross_fade_pdata*>(data)->f =
        ambient_fade_data{0.0f, 0.0f, 0.0f, 0.0f, next_countdown()};
}

void stop_tarvel_ambient_sounds() {
  for (s32 bed = 0; bed < 3; ++bed) bed_off(bed);
  destroy_rvprocs_pid(PID_CROSS_FADE_AMBIENT);
}

void cross_fade_ambient_step(ambient_fade_data* f) {
  tarvel_pdata_t* d = tarvel_pdata;
  // While time stands still nothing moves: neither fades nor the one-shot countdown, and a pending
  // time_changed waits until time passes again.
  if (!d || !d->map_data || !f || !d->time_passing) return;
  const tarvel_map_data* m = d->map_data;
  // A jump of the clock skips the fade and sets the beds outright. A jump to 17:30 gives full day;
  // the next step finds hour 17 with the night bed silent and starts the dusk fade.
  if (d->time_changed) {
    d->time_changed = 0;
    // The silent bed's volume is 0 too, so that the next dawn or dusk fades it in from silence.
    if (d->hour_of_day >= 7.0f && d->hour_of_day < 18.0f) {
      f->day_volume = 1.0f;
      f->night_volume = 0.0f;
      bed_on(m, DAY, 1.0f);
      bed_off(NIGHT);
    } else {
      f->night_volume = 1.0f;
      f->day_volume = 0.0f;
      bed_on(m, NIGHT, 1.0f);
      bed_off(DAY);
    }
    f->day_step = f->night_step = 0.0f;
  } else {
    const s32 hour = s32(d->hour_of_day);
    // Two game hours take a volume from 0 to 1. With 3600 ticks per hour the step is 1/7200, so a
    // fade begun at 05:00 ends at 07:00.
    const f32 step = ticks_per_hour > 0.0f ? 1.0f / (2.0f * ticks_per_hour) : 0.0f;
    // The test for a silent bed makes the fade start once: on later ticks of hour 5 the handle is
    // set and the steps stay as they are.
    if (hour == 5 && !ambient_beds[DAY]) {
      ambient_beds[DAY] = snd_req_vol(m->ambient_day, f->day_volume);
      f->day_step = step;
      f->night_step = -step;
    } else if (hour == 17 && !ambient_beds[NIGHT]) {
      ambient_beds[NIGHT] = snd_req_vol(m->ambient_night, f->night_volume);
      f->night_step = step;
      f->day_step = -step;
    }
    bed_fade(m, DAY, f->day_step, &f->day_volume);
    bed_fade(m, NIGHT, f->night_step, &f->night_volume);
  }
  if (get_tarvel_game_mode() == TGM_MEDITATION) return;
  // The countdown is not reduced during meditation, because the return above comes first; it goes
  // on afterwards from where it stood.
  if (--f->countdown > 0) return;
  f->countdown = next_countdown();
  // While both beds play, at dawn and at dusk, the day's one-shot is chosen. An id of -1 plays
  // nothing, yet the countdown has already been restarted.
  const s32 shot = ambient_beds[DAY] ? m->ambient_day_one_shot : m->ambient_night_one_shot;
  if (shot != -1) pan_vol_pitch_random_snd_req(shot, sfrand(2.0f), 0.5f + frand(0.4f), 1.0f);
}

f32 p_cross_fade_ambient_sounds() {
  auto* data = reinterpret_cast<cross_fade_pdata*>(apdata);
  if (!data || !tarvel_pdata) return -1.0f;
  cross_fade_ambient_step(&data->f);
  return 1.0f;
}

f32 p_fade_ambient_sounds() {
  auto* f = reinterpret_cast<fade_pdata*>(apdata);
  const tarvel_pdata_t* d = tarvel_pdata;
  if (!f || !d || !d->map_data) return -1.0f;
  // The volume is applied before it is stepped. From 1 to 0 with step -0.25 the runs set 1, 0.75,
  // 0.5, 0.25 and 0, and the last one ends the process. A step of 0 jumps straight to the target.
  const bool done = (f->step >= 0.0f && f->volume >= f->target) ||
                    (f->step < 0.0f && f->volume <= f->target) || f->step == 0.0f;
  const f32 v = done ? f->target : f->volume;
  for (s32 bed = 0; bed < 3; ++bed)
    if (ambient_beds[bed]) set_snd_vol(ambient_beds[bed], bed_id(d->map_data, bed), v);
  if (done) return -1.0f;
  f->volume += f->step;
  return 1.0f;
}

rvproc* fade_tarvel_ambient_sounds(f32 step, f32 from, f32 to) {
  // An earlier fade is ended first, or two processes would set different volumes on the same beds.
  destroy_rvprocs_pid(PID_FADE_AMBIENT);
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_tinystack(PID_FADE_AMBIENT, 31, p_fade_ambient_sounds,
                                               sizeof(fade_pdata), &data);
  if (p && data) {
    auto* f = reinterpret_cast<fade_pdata*>(data);
    f->step = step;
    f->volume = from;
    f->target = to;
  }
  return p;
}
