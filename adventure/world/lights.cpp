// lights.cpp -- the region's three lights: the sun (directional, on the background list) and the
// world ambient light lighting the ground and its objects, the sky ambient light on the special
// list lighting the sky model. Each carries a tracking process that recolours it every tick from
// its hour table, dimmed by the weather.
#include "adventure/world/world.h"
#include "adventure/world/world_local.h"
#include "kernel/proc/rv_pdata.h"
#include "platform/os.h"
#include "renderkit/rpworld.h"
#include "scene/light/light.h"
#include "scene/obj/rv_obj.h"
#include "scene/shadow/shadow.h"

namespace {

constexpr f32 PI = 3.14159265f;
constexpr f32 TWO_PI = 6.28318531f;
constexpr u8 SUN_CARRIER_FLAG = 0x08;

light_def make_def(s32 type, rvproc_entry* tracking, u32 flags, RwRGBAReal colour) {
  light_def def{};
  def.type = type;
  def.tracking = tracking;
  def.carrier_light_flags = flags;
  def.color = colour;
  return def;
}

light_def sun_def() {
  light_def def = make_def(LIGHT_DEF_DIRECTIONAL, p_adjust_directional_light,
                           LIGHT_BGND | LIGHT_FGND, {0.0f, 0.0f, 0.0f, 1.0f});
  def.directional.angles[0] = 0.6f;
  return def;
}

// In the mode record's order: the sun, the sky ambient light, the world ambient light.
const light_def default_lights[TARVEL_LIGHTS] = {
    sun_def(),
    make_def(LIGHT_DEF_AMBIENT, p_adjust_sky_ambient_light, LIGHT_SPECIAL,
             {1.0f, 1.0f, 1.0f, 1.0f}),
    make_def(LIGHT_DEF_AMBIENT, p_adjust_ambient_light, LIGHT_FGND, {0.06f, 0.06f, 0.075f, 1.0f}),
};

// The colour of the hour from the table whose row word is given, weather-dimmed, into the light
// of the running tracking process. 0 when there is no such light or record.
s32 colour_tracked_light(u32 table_word) {
  const tarvel_pdata_t* d = tarvel_pdata;
  if (!d || !d->map_data || !light_pdata) return 0;
  RpLight* light = light_pdata->light.get();
  if (!light) return 0;
  s32 count = 0;
  const hour_row* rows = tarvel_hour_table(table_word, &count);
  if (!rows || count <= 0) return 1;
  f32 c[4];
  light_colour_for_hour(rows, count, d->hour_of_day, d->weather_light_factor, c);
  const RwRGBAReal colour{c[0], c[1], c[2], c[3]};
  RpLightSetColor(light, &colour);
  return 1;
}

}  // namespace

const light_def* tarvel_default_light_defs() { return default_lights; }

void load_tarvel_lights() {
  const tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return;
  rvobj* carrier = load_light(&d->light_defs[TARVEL_LIGHT_SUN], &bgnd_light_list, nullptr);
  if (carrier)
    carrier->motion |= SUN_CARRIER_FLAG;
  else
    OSReport("duelforge: the region's sun light could not be made\n");
  load_light(&d->light_defs[TARVEL_LIGHT_WORLD_AMBIENT], &bgnd_light_list, nullptr);
  load_light(&d->light_defs[TARVEL_LIGHT_SKY_AMBIENT], &special_light_list, nullptr);
}

f32 p_adjust_ambient_light() {
  if (!tarvel_pdata || !tarvel_pdata->map_data) return -1.0f;
  return colour_tracked_light(tarvel_pdata->map_data->world_ambient_colours) ? 1.0f : -1.0f;
}

f32 p_adjust_sky_ambient_light() {
  if (!tarvel_pdata || !tarvel_pdata->map_data) return -1.0f;
  return colour_tracked_light(tarvel_pdata->map_data->sky_ambient_colours) ? 1.0f : -1.0f;
}

f32 sun_light_heading(f32 hour_of_day) {
  f32 a = -(hour_of_day / 24.0f) * TWO_PI;
  // At night the moon lights the world, from the other side.
  if (hour_of_day >= 19.0f || hour_of_day < 5.0f) a -= PI;
  return a;
}
