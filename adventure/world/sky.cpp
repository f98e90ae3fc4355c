// sky.cpp -- the hour of day colouring the world: per-hour tables of the region script
// interpolated (across midnight) into the lights, the fog and background colours and the sky
// layer's opacity; the sun and moon pictures with their dawn and dusk fades; rain and snow that
// come for a few game hours and dim every light while they last; the camera swung behind the hero.
#include <algorithm>
#include <cmath>

#include "adventure/world/world.h"
#include "adventure/world/world_local.h"
#include "audio/game/game_sound.h"
#include "fight/camera/camera.h"
#include "fight/game/game_info.h"
#include "fight/loop/main_loop.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/os.h"
#include "scene/art/art.h"
#include "scene/display/display.h"
#include "scene/fxbank/pfxscript.h"
#include "renderkit/rpworld.h"
#include "scene/light/light.h"
#include "scene/obj/rv_obj.h"
#include "scene/shadow/shadow.h"
#include "scene/twod/twod.h"

// Turns the hour of day into light, sky and weather as p_adjust_sky, p_adjust_directional_light
// and p_weather are called. The first two blend two rows of a region script table for the current
// hour and dim the result by weather_light_factor, which weather_step moves while a fade runs. The
// weather is a small state machine held in tarvel_weather; set_tarvel_weather files the request
// and weather_step carries it out over later calls. load_sky has to store the sky object before
// its layers, sun and moon can change, but colours and lights follow the hour without it.
weather_state tarvel_weather = {WEATHER_NONE, 0, 0, {}, 0, -1.0f, 0};

namespace {

constexpr f32 PI = 3.14159265f;
constexpr f32 TWO_PI = 6.28318531f;
constexpr s32 SKY_OBJ_ID = 0x8304;
constexpr s32 WEATHER_PRIORITY = 31;
constexpr f32 SKY_DISTANCE = 5000.0f;

f32 clamp01(f32 v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Brings a difference of angles to the short way round, between -PI and PI: 5.0 becomes about
// -1.28.
f32 wrap_pi(f32 d) {
  while (d > PI) d -= TWO_PI;
  while (d < -PI) d += TWO_PI;
  return d;
}

}  // namespace

const hour_row* tarvel_hour_table(u32 word, s32* count) {
  // The rows are read in place from the script's data, so a table there must have the layout of
  // hour_row. The count is cleared first, so that a null result comes with a count of 0.
  const tarvel_pdata_t* d = tarvel_pdata;
  *count = 0;
  if (!d || !d->region_script || !word) return nullptr;
  const void* rows = word_to_addr<const void>(word);
  *count = get_row_count_for_table_by_pointer(d->region_script, rows);
  return static_cast<const hour_row*>(rows);
}

namespace {

const hour_row* table_of(u32 word, s32* count) { return tarvel_hour_table(word, count); }

rvobj* sky_object() { return g_game_info.bgnd.sky_obj.get(); }

// A function number of 0 or less means that the script has nothing to run, and the call does
// nothing.
void run_region_function(s32 fn) {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d || !d->region_script || fn <= 0) return;
  cmdscript_setup_execution(d->region_script, fn);
  cmdscript_execute(d->region_script);
}

// Takes the opacity on a scale of 0 to 255. At 0 or below the layer is hidden instead of being
// drawn fully transparent; larger values are capped before the cast to u8, which could not hold
// them.
void set_weather_layer(f32 alpha) {
  rvobj* sky = sky_object();
  if (!sky) return;
  rvsobj* layer = obj_find_sobj_by_id(sky, SKY_WEATHER);
  if (!layer) return;
  if (alpha <= 0.0f) {
    hide_sobj(layer);
    return;
  }
  unhide_sobj(layer);
  if (RpMaterial* m = sobj_find_material_by_id(layer, 4))
    set_material_alpha(m, u8(alpha > 255.0f ? 255.0f : alpha));
}

}  // namespace

// weather_step starts its start and stop functions through this pointer, so another runner can be
// put in place of the region script.
void (*weather_script_runner)(s32 fn) = run_region_function;

// ---- Hour tables ------------------------------------------------------------------------------

s32 interpolate_hour_table(const hour_row* rows, s32 count, f32 h, hour_value* out) {
  *out = hour_value{};
  if (!rows || count <= 0) return 0;
  // Finds the first row later than h, which requires rows sorted by rising hour. If there is none,
  // the next row is the first one of the following day.
  s32 next = 0;
  while (next < count && f32(rows[next].hour) <= h) ++next;
  if (next == count) next = 0;
  const s32 prev = next == 0 ? count - 1 : next - 1;
  const f32 ph = f32(rows[prev].hour), nh = f32(rows[next].hour);
  f32 span, elapsed;
  // The pair of rows spans midnight. With rows at 18 and 6 the span is 24 - 18 + 6 = 12 hours; at
  // 21 h 3 of them have passed (t = 0.25), at 3 h it is 3 + 24 - 18 = 9 (t = 0.75). A single row
  // is paired with itself and comes out unchanged.
  if (next == 0) {
    span = 24.0f - ph + nh;
    elapsed = h >= ph ? h - ph : h + 24.0f - ph;
  } else {
    span = nh - ph;
    elapsed = h - ph;
  }
  span *= ticks_per_hour;
  elapsed *= ticks_per_hour;
  const hour_row& a = rows[prev];
  const hour_row& b = rows[next];
  // A zero span (one hour twice, or no time units yet) gives the previous row as it stands.
  const f32 t = span != 0.0f ? elapsed / span : 0.0f;
  out->extra = a.extra + t * (b.extra - a.extra);
  for (int i = 0; i < 4; ++i) out->rgba[i] = a.rgba[i] + t * (b.rgba[i] - a.rgba[i]);
  return next;
}

void light_colour_for_hour(const hour_row* rows, s32 count, f32 h, f32 factor, f32 out[4]) {
  hour_value v;
  interpolate_hour_table(rows, count, h, &v);
  for (int i = 0; i < 3; ++i) out[i] = clamp01(v.rgba[i] * factor);
  out[3] = clamp01(v.rgba[3]);
}

// ---- Sun and moon -----------------------------------------------------------------------------

sky_body sun_moon_for(f32 angle, f32 hour) {
  sky_body b{};
  const bool day = hour >= 6.0f && hour < 18.0f;
  // The moon runs half a turn behind the sun, so both rise at a = 4.71 (6 h and 18 h) and set at a
  // = 1.57, and one pair of fade formulas serves both. Those formulas need a between 0 and TWO_PI.
  const f32 a = norm_angle(day ? angle : angle + PI);
  b.sobj_id = day ? SKY_SUN : SKY_MOON;
  b.angles = RVVECTOR{0.2f, a, 0.0f};
  b.position = RVVECTOR{std::sin(a) * -400.0f, std::cos(a) * (day ? -125.0f : -115.0f),
                        std::cos(a) * -400.0f};
  f32 alpha = 255.0f;
  const bool rising = day ? (hour < 7.0f) : (hour >= 18.0f && hour < 19.0f);
  const bool setting = day ? (hour >= 17.0f) : (hour >= 5.0f && hour < 6.0f);
  // 0.2618 is the angle of one hour, TWO_PI / 24, and a falls as time passes. At 6 h a is 4.7124
  // and alpha 0; at 7 h a is 4.4506 and alpha 255. The setting fade runs from 1.8326 at 17 h down
  // to 1.5708 at 18 h, taking alpha from 255 to 0.
  if (rising) alpha = (4.712385f - a) / 0.2618f * 255.0f;
  if (setting) alpha = (1.0f - (1.8326f - a) / 0.2618f) * 255.0f;
  b.alpha = alpha < 0.0f ? 0.0f : (alpha > 255.0f ? 255.0f : alpha);
  return b;
}

// The angle must belong to the same hour as d->hour_of_day, because sun_moon_for chooses the body
// and its fade by the hour but places it by the angle. The other body is hidden first, so the
// change at 6 h and 18 h leaves one of them in the sky.
void update_sun_moon_position(f32 angle) {
  rvobj* sky = sky_object();
  const tarvel_pdata_t* d = tarvel_pdata;
  if (!sky || !d) return;
  const sky_body b = sun_moon_for(angle, d->hour_of_day);
  rvsobj* other = obj_find_sobj_by_id(sky, b.sobj_id == SKY_SUN ? SKY_MOON : SKY_SUN);
  if (other) hide_sobj(other);
  rvsobj* body = obj_find_sobj_by_id(sky, b.sobj_id);
  if (!body) return;
  sobj_set_ang(body, &b.angles);
  sobj_set_pos(body, &b.position);
  if (b.alpha <= 0.0f) {
    hide_sobj(body);
    return;
  }
  unhide_sobj(body);
  if (RpMaterial* m = sobj_find_material_by_id(body, 3)) set_material_alpha(m, u8(b.alpha));
}

void load_sky() {
  const sec_slot_handle slot = REGION_ART_SLOT;
  rvobj* sky = load_named_model_from_slot(slot, "SKY", SKY_OBJ_ID, 0);
  if (!sky) {
    OSReport("duelforge: the region art has no \"SKY\" model; the region has no sky\n");
    return;
  }
  // sky_object() reads this reference; while it is null, the layer, sun and moon updates return
  // without doing anything.
  g_game_info.bgnd.sky_obj = sky;
  obj_set_light_flag(sky, 8);
  sky->motion |= 0x40 | 0x08;
  // The sub-objects have to exist before the searches by id below can find them.
  obj_create_sobjs(sky);
  for (s32 id : {SKY_SUN, SKY_MOON})
    if (rvsobj* s = obj_find_sobj_by_id(sky, u32(id))) {
      // Both bodies start hidden; update_sun_moon_position shows the one that belongs to the hour.
      hide_sobj(s);
      s->priority = 1;
      s->render |= 0x80;
      s->motion |= 0x40 | 0x08;
      // Material colours are switched on for the sub-objects whose opacity changes later: sun,
      // moon, sky layer and weather layer. The clouds keep a fixed opacity and go without.
      sobj_use_material_color(s);
    }
  // The cloud layer drifts across and down, the sky layer across more slowly.
  if (rvsobj* s = obj_find_sobj_by_id(sky, SKY_CLOUDS)) {
    s->priority = 2;
    sobj_start_uv_scroll(as_rvhdr(sky), as_rvhdr(s), SKY_CLOUDS_SCROLL_U, SKY_CLOUDS_SCROLL_V, 0.0f,
                         0.0f);
  }
  if (rvsobj* s = obj_find_sobj_by_id(sky, SKY_LAYER)) {
    s->priority = 0;
    sobj_use_material_color(s);
    sobj_start_uv_scroll(as_rvhdr(sky), as_rvhdr(s), SKY_LAYER_SCROLL_U, 0.0f, 0.0f, 0.0f);
  }
  if (rvsobj* s = obj_find_sobj_by_id(sky, 50)) hide_sobj(s);
  if (rvsobj* s = obj_find_sobj_by_id(sky, SKY_WEATHER)) {
    s->priority = 3;
    sobj_use_material_color(s);
    hide_sobj(s);
  }
  if (rvsobj* s = obj_find_sobj_by_id(sky, 1)) {
    hide_sobj(s);
    s->motion |= 0x40 | 0x02;
    s->render |= 0x80;
  }
  if (tarvel_pdata) tarvel_pdata->sky_distance = SKY_DISTANCE;
}

// ---- The tracking processes ------------------------------------------------------------------

f32 p_adjust_sky() {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d || !d->map_data) return -1.0f;
  s32 count;
  const hour_row* rows = table_of(d->map_data->sky_colours, &count);
  f32 c[4];
  light_colour_for_hour(rows, count, d->hour_of_day, d->weather_light_factor, c);
  // Fog and background get the same colour, so that distant ground fades into the backdrop without
  // an edge.
  fog_color_real.red = c[0];
  fog_color_real.green = c[1];
  fog_color_real.blue = c[2];
  set_background_color(u8(c[0] * 255.0f), u8(c[1] * 255.0f), u8(c[2] * 255.0f));
  hour_value v;
  // The extra column holds the sky layer's opacity from 0 to 1. The weather factor is not applied
  // to it, so rain darkens the colours but does not thin the layer.
  interpolate_hour_table(rows, count, d->hour_of_day, &v);
  if (rvobj* sky = sky_object())
    if (rvsobj* layer = obj_find_sobj_by_id(sky, SKY_LAYER)) {
      if (v.extra <= 0.0f) {
        hide_sobj(layer);
      } else {
        unhide_sobj(layer);
        if (RpMaterial* m = sobj_find_material_by_id(layer, 1))
          set_material_alpha(m, u8(clamp01(v.extra) * 255.0f));
      }
    }
  return 1.0f;
}

// The sun light's colour, the sun's shadow strength (which the hero's and the characters' shadows
// take) and the light's angle for the hour; the shadow camera and the characters' shadows look
// along the light.
f32 p_adjust_directional_light() {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d || !d->map_data) return -1.0f;
  s32 count;
  const hour_row* rows = table_of(d->map_data->sun_colours, &count);
  RpLight* light = light_pdata ? light_pdata->light.get() : nullptr;
  // Without a table the light keeps its present colour, since interpolating no rows would give a
  // default value and not a real colour.
  if (light && rows && count > 0) {
    f32 c[4];
    light_colour_for_hour(rows, count, d->hour_of_day, d->weather_light_factor, c);
    const RwRGBAReal colour{c[0], c[1], c[2], c[3]};
    RpLightSetColor(light, &colour);
  }
  hour_value v;
  interpolate_hour_table(rows, count, d->hour_of_day, &v);
  // Weather weakens the shadows along with the light. The characters' shadows receive the strength
  // scaled to 255, so 0.5 is passed on as 127.
  d->sun_shadow_strength = v.extra * d->weather_light_factor;
  ShadowStrength = d->hero_shadow_strength * d->sun_shadow_strength;
  // One turn backwards per day: 6 h gives a quarter turn (-1.57), 12 h half a turn. This angle
  // moves the pictures; the light itself takes its heading from sun_light_heading.
  const f32 angle = -(d->hour_of_day / 24.0f) * TWO_PI;
  update_sun_moon_position(angle);
  if (light_obj) {
    light_obj->ang.y = sun_light_heading(d->hour_of_day);
    light_obj->motion |= RVOBJ_ANG_SET | RVOBJ_ANG_CHANGED;
    update_rvobj(light_obj);
    UpdateShadowCameraLightSource(&light_obj->ang);
  }
  // The characters' shadows darken with the sun and fall along its light.
  SERVICE(tarvel_services, npc_shadow_sun)
  (s32(d->sun_shadow_strength * 255.0f), light_obj ? &light_obj->ang : nullptr);
  return 1.0f;
}

// ---- Weather ---------------------------------------------------------------------------------

void set_tarvel_weather(s32 type, s32 start_function, s32 stop_function) {
  // Nothing visible happens here. With no weather on and no fade running, the next weather_step
  // sees the type and begins the fade in.
  tarvel_weather.type = type;
  tarvel_weather.start_function = start_function;
  tarvel_weather.stop_function = stop_function;
}

void weather_step() {
  tarvel_pdata_t* d = tarvel_pdata;
  weather_state& w = tarvel_weather;
  if (!d) return;
  // A negative fade_ticks means that no fade runs. While one does, the function returns before the
  // switch, so weather can neither start nor end halfway through a fade.
  if (w.fade_ticks >= 0.0f) {
    // A fade runs: in while the weather is off and coming, out after it went off. It advances by
    // the game speed, so that it lasts the same game time at 50 and 60 Hz and while time races.
    w.fade_ticks = std::min(w.fade_ticks + game_speed, f32(WEATHER_FADE_TICKS));
    const f32 t = w.fade_ticks / f32(WEATHER_FADE_TICKS);
    const bool in = w.type == WEATHER_RAIN || w.type == WEATHER_SNOW;
    // The amount is 0 for clear and 1 for full weather. Halfway through either fade it is 0.5: the
    // layer's opacity is 127 and the light factor lies midway between 1 and WEATHER_LIGHT_FACTOR.
    const f32 amount = in ? t : 1.0f - t;
    d->weather_light_factor = 1.0f - (1.0f - WEATHER_LIGHT_FACTOR) * amount;
    set_weather_layer(255.0f * amount);
    if (w.fade_ticks < f32(WEATHER_FADE_TICKS)) return;
    w.fade_ticks = -1.0f;
    if (!in) return;
    w.on = 1;
    if (w.type == WEATHER_RAIN) w.rain = snd_req(RAIN_SOUND);
    // Inside a building the start function is skipped for good.
    if (get_game_state() != GAME_STATE_ADVENTURE_INTERIOR) weather_script_runner(w.start_function);
    return;
  }
  switch (w.type) {
    case WEATHER_RAIN:
    case WEATHER_SNOW:
      if (!w.on) {
        // The end is fixed before the fade in begins, so the fade counts as part of the weather's
        // 3 or more game hours.
        w.end_time = d->calendar;
        add_hours_to_time(&w.end_time, 3 + s32(randu0(6)));
        w.fade_ticks = 0.0f;
        d->weather_light_factor = 1.0f;
        set_weather_layer(0.0f);
      } else if (is_time_a_greater_than_time_b(&d->calendar, &w.end_time)) {
        // The change to ENDING takes effect on the next call, which also serves as the way for a
        // script to end the weather early.
        w.type = WEATHER_ENDING;
      }
      break;
    case WEATHER_ENDING:
      if (w.on) {
        // The type is cleared before the fade starts, because the fade code reads rain or snow as
        // fading in and anything else as fading out.
        w.on = 0;
        w.type = WEATHER_NONE;
        weather_script_runner(w.stop_function);
        snd_stop(w.rain);
        w.rain = 0;
        w.fade_ticks = 0.0f;
      }
      break;
    default: break;
  }
}

f32 p_weather() {
  if (!tarvel_pdata) return -1.0f;
  weather_step();
  return 1.0f;
}

namespace {

void each_weather_effect(void (*fn)(fx_handle)) {
  const char* rain[] = {"rain", "rain_splash"};
  const char* snow[] = {"snow"};
  const bool is_rain = tarvel_weather.type == WEATHER_RAIN;
  const char** names = is_rain ? rain : snow;
  const int n = is_rain ? 2 : 1;
  // With no weather, or with weather that is ending, there are no effects to look up, so pausing
  // and resuming do nothing then.
  if (tarvel_weather.type != WEATHER_RAIN && tarvel_weather.type != WEATHER_SNOW) return;
  for (int i = 0; i < n; ++i)
    if (fx_handle h = fx_by_owner(names[i], 4)) fn(h);
}

}  // namespace

void pause_weather_effects() {
  each_weather_effect([](fx_handle h) {
    fx_reset(h);
    fx_reset_emit(h);
  });
}

void resume_weather_effects() {
  each_weather_effect([](fx_handle h) {
    fx_reset(h);
    fx_restart_emit(h);
  });
}

// ---- The camera behind the hero --------------------------------------------------------------

f32 corrected_camera_heading(f32 camera, f32 facing, s32 full) {
  const f32 d = facing - camera;
  if (std::fabs(d) <= 0.01f) return norm_angle(facing);
  const f32 e = wrap_pi(d);
  // A hero facing within 0.75 of straight at the camera leaves it where it is, so walking towards
  // the viewer does not swing it round. A nonzero full skips this exception.
  if (!full && std::fabs(e) > PI - 0.75f) return norm_angle(camera);
  // The step shrinks with the angle left, which eases the camera in: half PI away moves it by
  // 0.0375, and the largest step is 0.075 per call.
  return norm_angle(camera + 0.075f * e / PI);
}

void correct_camera_angle(rvhdr* hero, s32 full) {
  rvpdata_camera* cam = get_pdata_of_camera();
  if (!cam || !hero) return;
  // hero must be the header of an rvobj, as its ang.y is read through a cast. Only the target
  // angles are written here.
  cam->target_angles.x = 0.17f;
  cam->target_angles.y =
      corrected_camera_heading(cam->target_angles.y, reinterpret_cast<rvobj*>(hero)->ang.y, full);
}
