// light_def.cpp -- light definitions made into renderer lights on the light lists, with their
// carrier objects and tracking processes; the light services of the arenas and the specular set-up;
// and the light-definition blocks of the disc.

#include "scene/light/light.h"

#include <algorithm>

#include "kernel/proc/rv_pdata.h"
#include "platform/os.h"
#include "scene/display/display.h"

s32 main_plyr_light_created = 0;
light_track_pdata* light_pdata = nullptr;
rvobj* light_obj = nullptr;

namespace {
light_def directional_def(u32 carrier_flags, RwRGBAReal color, f32 x, f32 y, f32 z) {
  light_def d = {};
  d.type = LIGHT_DEF_DIRECTIONAL;
  d.carrier_light_flags = carrier_flags;
  d.color = color;
  d.directional = {{x, y, z}};
  return d;
}
light_def ambient_def(RwRGBAReal color) {
  light_def d = {};
  d.type = LIGHT_DEF_AMBIENT;
  d.color = color;
  return d;
}
}  // namespace

const light_def default_specular_light_def =
    directional_def(LIGHT_BGND, {0.75f, 0.75f, 0.75f, 1.0f}, 0.9f, 2.87f, 0.0f);
const light_def default_bgnd_specular_light_def =
    directional_def(LIGHT_FGND, {0.75f, 0.75f, 0.75f, 1.0f}, 0.1f, 0.27f, 0.8f);
// The glow that weapon trails are lit by: a warm ambient light.
const light_def hot_ambient_light = ambient_def({1.0f, 0.6f, 0.3f, 1.0f});

u32 light_def_size(s32 type) {
  switch (type) {
    case LIGHT_DEF_AMBIENT: return 28;
    case LIGHT_DEF_DIRECTIONAL: return 40;
    case LIGHT_DEF_POINT: return 44;
    case LIGHT_DEF_SPOT:
    case LIGHT_DEF_SOFT_SPOT: return 60;
    default: return 0;
  }
}

namespace {

RpLightType renderer_kind(s32 type) {
  switch (type) {
    case LIGHT_DEF_AMBIENT: return rpLIGHTAMBIENT;
    case LIGHT_DEF_POINT: return rpLIGHTPOINT;
    case LIGHT_DEF_DIRECTIONAL: return rpLIGHTDIRECTIONAL;
    case LIGHT_DEF_SPOT: return rpLIGHTSPOT;
    case LIGHT_DEF_SOFT_SPOT: return rpLIGHTSPOTSOFT;
    default: return rpNALIGHTTYPE;
  }
}

rvj_rplight* light_wrapper(rvhdr* h) {
  return h && h->vtbl.get() == &vtbl_rvj_rplight ? reinterpret_cast<rvj_rplight*>(h) : nullptr;
}

s32 count_live(rvlist* list) {
  s32 n = 0;
  for (rvptr* p = first_rvptr(list); p; p = next_rvptr(p)) ++n;
  return n;
}

s32 directional_carrier_id(const rvlist* list) {
  if (list == &bgnd_spec_light_list) return LIGHT_OBJ_BGND_SPEC;
  if (list == &plyr_light_list) {
    if (main_plyr_light_created) return LIGHT_OBJ_PLYR;
    main_plyr_light_created = 1;
    return LIGHT_OBJ_MAIN_PLYR;
  }
  if (list == &bgnd_light_list) return LIGHT_OBJ_BGND;
  return LIGHT_OBJ_DIRECTIONAL;
}

void set_angles(rvobj* obj, const f32* angles) { obj->ang = {angles[0], angles[1], angles[2]}; }

// What load_light has made so far; undone when a step fails.
struct light_build {
  const light_def* def;
  rvobj* carrier;  // the given carrier, or the one made here
  bool carrier_made;
  RwFrame* frame;  // made here for a new carrier (the light's wrapper destroys it)
  RpLight* light;

  rvobj* fail() {
    if (light) RpLightDestroy(light);  // leaves World first
    if (carrier_made && rv_read_instance(as_rvhdr(carrier))) destroy_rvobj(carrier);
    if (frame) RwFrameDestroy(frame);
    return carrier_made ? nullptr : carrier;
  }

  // The carrier's frame: the given carrier's, or a new frame in a new carrier with the id.
  RwFrame* carrier_frame(s32 id) {
    if (carrier) return carrier->frame;
    frame = RwFrameCreate();
    if (!frame) return nullptr;
    carrier = get_rvobj_frame(id, frame);
    if (!carrier) return nullptr;
    carrier_made = true;
    return frame;
  }

  bool create(s32 kind) {
    light = RpLightCreate(kind);
    if (light) RpLightSetColor(light, &def->color);
    return light != nullptr;
  }

  // Point and directional lights: the light on the carrier's frame, in the world, and the
  // carrier's light and motion flags.
  bool placed_light(s32 carrier_id, u8 motion) {
    RwFrame* f = carrier_frame(carrier_id);
    if (!f || !create(renderer_kind(def->type))) return false;
    RpLightSetFrame(light, f);
    if (def->type == LIGHT_DEF_POINT) RpLightSetRadius(light, def->point.radius);
    RpWorldAddLight(World, light);
    carrier->light_flags = def->carrier_light_flags;
    carrier->motion |= motion;
    return true;
  }

  // A carrier made here joins the scene where the definition puts it.
  void enter_scene() {
    insert_fgnd_rvobj(carrier);
    update_rvobj(carrier);
  }

  // Spot and soft spot lights (create_spot_light): a carrier made here is kept as the result, so
  // that it is bound to the light and dies with it.
  bool spot_light() {
    if (!create(renderer_kind(def->type))) return false;
    RpLightSetConeAngle(light, def->spot.cone_angle);
    RpLightSetRadius(light, def->spot.radius);
    RwFrame* f = carrier_frame(def->type == LIGHT_DEF_SPOT ? LIGHT_OBJ_SPOT : LIGHT_OBJ_SOFT_SPOT);
    if (!f) return false;
    RpLightSetFrame(light, f);
    carrier->motion |= RVOBJ_ANG_CHANGED | RVOBJ_POS_CHANGED;
    carrier->light_flags = def->carrier_light_flags;
    carrier->pos = def->spot.position;
    carrier->ang = def->spot.angles;
    enter_scene();
    RpWorldAddLight(World, light);
    return true;
  }
};

}  // namespace

rvobj* load_light(const light_def* def, rvlist* list, rvobj* given) {
  if (!def) return given;
  light_build b = {def, given, false, nullptr, nullptr};
  switch (def->type) {
    case LIGHT_DEF_AMBIENT:
      if (!b.create(rpLIGHTAMBIENT)) return b.fail();
      RpWorldAddLight(World, b.light);
      break;
    case LIGHT_DEF_POINT: {
      // At most two point lights: a third replaces the oldest, whose carrier takes it along.
      if (count_live(list) > 1)
        if (rvj_rplight* oldest = fetch_light(&point_light_list, LIGHT_DEF_POINT, 0))
          if (rvhdr* carrier = item_check(&oldest->owner)) rvhdr_destroy(carrier);
      const bool given = b.carrier != nullptr;
      if (!b.placed_light(LIGHT_OBJ_POINT, RVOBJ_POS_SET)) return b.fail();
      if (!given) {
        b.carrier->pos = def->point.position;
        b.enter_scene();
      }
      break;
    }
    case LIGHT_DEF_DIRECTIONAL: {
      const bool given = b.carrier != nullptr;
      if (!b.placed_light(directional_carrier_id(list), RVOBJ_POS_SET | RVOBJ_ANG_SET))
        return b.fail();
      if (!given) {
        set_angles(b.carrier, def->directional.angles);
        b.enter_scene();
      }
      break;
    }
    case LIGHT_DEF_SPOT:
    case LIGHT_DEF_SOFT_SPOT:
      if (!b.spot_light()) return b.fail();
      break;
    default: return b.fail();
  }

  RpLightSetFlags(b.light,
                  u8(RpLightGetFlags(b.light) & ~(rpLIGHTLIGHTATOMICS | rpLIGHTLIGHTWORLD)));

  // The frameless carrier of a tracked light comes first: a light that cannot have one is undone
  // instead of being left in the world on no list.
  if (def->tracking && !b.carrier) {
    b.carrier = get_rvobj_frame(LIGHT_OBJ_FRAMELESS, nullptr);
    if (!b.carrier) return b.fail();
    b.carrier_made = true;
  }
  // A light on no list could never be switched or taken out again: without a wrapper on the
  // list the light is undone like any other step that runs out of memory.
  rvj_rplight* w = get_rvj_rplight(b.light);
  if (!w || !rv_append(as_rvhdr(w), list)) {
    if (w) {
      w->light = nullptr;
      rvhdr_destroy(as_rvhdr(w));
    }
    return b.fail();
  }
  if (b.carrier) {
    if (rv_insert(as_rvhdr(w), &b.carrier->attachments)) item_set(&w->owner, as_rvhdr(b.carrier));
  } else {
    rv_insert(as_rvhdr(w), &master_clean_up_list);
  }

  if (def->tracking) {
    rvhdr* data = nullptr;
    if (rvproc* p =
            _create_rvproc_generic_tinystack(PID_LIGHT_TRACK, PRIORITY_LIGHT_TRACK, def->tracking,
                                             sizeof(light_track_pdata), &data)) {
      auto* track = reinterpret_cast<light_track_pdata*>(data);
      track->light = b.light;
      item_set(&track->carrier, as_rvhdr(b.carrier));
      p->wake_hook = pre_light;
      p->sleep_hook = post_light;
    }
  }
  return b.carrier;
}

void load_lights(const light_set* set, rvlist* list) {
  main_plyr_light_created = 0;
  for (const auto& def : set->defs)
    if (def) load_light(def, list, nullptr);
}

rvj_rplight* fetch_light(rvlist* list, s32 type, s32 n) {
  if (!list) return nullptr;
  const RpLightType kind = renderer_kind(type);
  for (rvptr* p = first_rvptr(list); p; p = next_rvptr(p)) {
    rvj_rplight* w = light_wrapper(p->target);
    if (!w || !w->light || RpLightGetType(w->light) != kind) continue;
    if (n-- == 0) return w;
  }
  return nullptr;
}

void clear_all_lights_in(rvlist* list) {
  if (!list) return;
  for (rvptr* p = first_rvptr(list); p; p = next_rvptr(p)) {
    rvj_rplight* w = light_wrapper(p->target);
    if (w && w->light && RpLightGetWorld(w->light)) RpWorldRemoveLight(World, w->light);
  }
}

void load_back_in_lights(const light_set* set, rvlist* list) {
  s32 directionals = 0;
  for (const auto& entry : set->defs) {
    const light_def* def = entry;
    if (!def) continue;
    if (def->type == LIGHT_DEF_AMBIENT || def->type == LIGHT_DEF_DIRECTIONAL) {
      const bool directional = def->type == LIGHT_DEF_DIRECTIONAL;
      rvj_rplight* w = fetch_light(list, def->type, directional ? directionals : 0);
      if (!w || !w->light) continue;
      RpLightSetColor(w->light, &def->color);
      if (!RpLightGetWorld(w->light)) RpWorldAddLight(World, w->light);
      if (!directional) continue;
      ++directionals;
      if (rvhdr* carrier = item_check(&w->owner)) {
        set_angles(as_rvobj(carrier), def->directional.angles);
        update_rvobj(as_rvobj(carrier));
      }
    }
  }
}

RpLight* get_specular_light() {
  rvj_rplight* w = fetch_light(&plyr_light_list, LIGHT_DEF_DIRECTIONAL, 0);
  return w ? w->light.get() : nullptr;
}

RpLight* get_bgnd_specular_light() {
  rvj_rplight* w = fetch_light(&bgnd_spec_light_list, LIGHT_DEF_DIRECTIONAL, 0);
  return w ? w->light.get() : nullptr;
}

RpLight* create_default_specular_light() {
  return load_light(&default_specular_light_def, &plyr_light_list, nullptr) ? get_specular_light()
                                                                            : nullptr;
}

RpLight* create_default_bgnd_specular_light() {
  return load_light(&default_bgnd_specular_light_def, &bgnd_spec_light_list, nullptr)
             ? get_bgnd_specular_light()
             : nullptr;
}

void obj_change_to_bgnd_obj_light_list(rvobj* obj, const light_def* def) {
  if (!first_rvhdr(&bgnd_light_list)) load_light(def, &bgnd_light_list, nullptr);
  if (obj) obj->light_flags = LIGHT_BGND;
}

void obj_change_to_skinned_obj_light_list(rvobj* obj, const light_def* def) {
  if (!first_rvhdr(&skinned_obj_light_list)) load_light(def, &skinned_obj_light_list, nullptr);
  if (obj) obj->light_flags = LIGHT_SKINNED_OBJ;
}

void obj_add_to_skinned_obj_light_list_with_ambient(rvobj* obj, const light_def* def) {
  load_light(def, &skinned_obj_light_list, nullptr);
  if (obj) obj->light_flags = LIGHT_SKINNED_OBJ;
}

s32 adjust_point_light_associated_with_obj_radius(rvobj* obj, f32 change) {
  rvj_rplight* found = nullptr;
  for (s32 n = 0; n < 2 && !found; ++n) {
    rvj_rplight* w = fetch_light(&point_light_list, LIGHT_DEF_POINT, n);
    if (w && item_check(&w->owner) == as_rvhdr(obj)) found = w;
  }
  if (!found || !found->light) return 1;
  f32 radius = RpLightGetRadius(found->light) + change;
  if (radius < 0.0f) radius = 0.01f;
  RpLightSetRadius(found->light, radius);
  return RpLightGetRadius(found->light) < 0.05f ? 1 : 0;
}

void pre_light(rvproc*) {
  light_pdata = reinterpret_cast<light_track_pdata*>(apdata);
  light_obj = light_pdata ? as_rvobj(item_check(&light_pdata->carrier)) : nullptr;
}

void post_light(rvproc*) {
  light_pdata = nullptr;
  light_obj = nullptr;
}
