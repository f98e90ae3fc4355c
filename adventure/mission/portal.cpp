// portal.cpp -- the adventure's choreographed sequences: the hero arriving through a portal and
// leaving through one, teleporting across region 4, the fight and training banner, an effect at
// the hero and the clearing of the dialog processes. Each is a process of its own; the commands
// that start the hero's sequences wait for them.

#include <cmath>
#include <cstring>

#include "adventure/hero/hero.h"
#include "adventure/mission/mission.h"
#include "combat/cmds/cmds.h"
#include "adventure/mission/mission_local.h"
#include "adventure/tarvel/tarvel.h"
#include "adventure/world/world.h"
#include "audio/game/game_sound.h"
#include "fight/camera/camera.h"
#include "fight/cams/cams.h"
#include "fight/game/game_info.h"
#include "fight/pads/pads.h"
#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/section/section.h"
#include "platform/os.h"
#include "renderkit/rwcore.h"
#include "saves/card/memcard.h"
#include "scene/anim/rv_anim.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

// The hero's sequences share one shape. A command checks the game mode, pushes its own, stills the
// hero, starts a process and sleeps until that process is gone, then pops the mode. The process
// resolves the hero and his animation for itself and paces its effects, fades and alpha with
// sleeps, so the order of those calls is the timing. The banner and the dialog clearing are
// started without a wait. tarvel_hero_travelling is 1 only during a teleport, from the hero's
// vanishing until he is opaque again.
s32 tarvel_hero_travelling = 0;

namespace {

constexpr s32 SEQUENCE_PRIORITY = 31;
// The sequences use 19 while the hero is hidden or fading and go back to 16 when he is opaque
// again.
constexpr s32 HERO_FADED_PRIORITY = 19, HERO_NORMAL_PRIORITY = 16;
constexpr s32 SOUND_PORTAL_OPEN = 0x1594, SOUND_PORTAL_FORM = 0x1595;
constexpr s32 SOUND_PORTAL_DISSOLVE_HERO = 0x1591;
constexpr s32 TELEPORT_REGION = 4;
constexpr s32 TELEPORT_TURN_TICKS = 30, TELEPORT_TRAVEL_TICKS = 180;
constexpr s32 PID_TARVEL_DIALOG = 0xA012, PID_NIS_DIALOG = 0x9025;
constexpr s32 BANNER_LAYER = 44, BANNER_LOGO_LAYER = 45;
constexpr u32 HUD_ART_SLOT = 0x60030;
constexpr s32 FX_PARAM_POSITION = 0x202;

// ---- The hero
// ------------------------------------------------------------------------------------

rvobj* hero() { return tarvel_pdata ? as_rvobj(item_check(&tarvel_pdata->hero)) : nullptr; }
// Looked up again through item_check on each call, as hero() is; callers must test for null, and
// the sequences then run without the animation steps.
rvpdata_anim* hero_anim() {
  return tarvel_pdata ? reinterpret_cast<rvpdata_anim*>(item_check(&tarvel_pdata->hero_anim))
                      : nullptr;
}

// The hero stands still in state 0 with his state process animating, for a sequence to move him.
void hero_stop_for_sequence() {
  rvobj* h = hero();
  if (!h || !tarvel_pdata) return;
  const RVVECTOR zero{};
  // Any speed left from walking is cleared first, because the sequences place him by position
  // alone.
  obj_set_pos_vel(h, &zero);
  h->frame_flags |= HERO_STANDING;
  tarvel_pdata->hero_state = HERO_STAND;
  if (rvpdata_anim* a = hero_anim()) {
    // Sequences leave other rates behind (0.75 after an arrival, -0.25 after a teleport), so the
    // stand starts from normal speed.
    a->cur.speed = 1.0f;
    if (anim_script* stand = hero_animation(monk_state_data[HERO_STAND].animation))
      transition_to_anim_script(a, stand, 0, 0.1f);
  }
  // Paired with hero_back_to_control; while suspended, the state process does not compete with the
  // sequence for the hero's position and animation.
  suspend_hero_state_process();
}

// The hero's control back: his state process and, when he was driven as a character, that
// process left as it is (the characters' idle entry belongs to them).
void hero_back_to_control() { resume_hero_state_process(); }

void hero_draw(s32 priority, s32 alpha) {
  if (rvobj* h = hero()) {
    // Priority and alpha are set together so that the two stay matched. The alpha is cut to a
    // byte, so callers keep it within 0 to 255.
    obj_set_all_sobjs_priority(h, priority);
    obj_for_all_atomics_set_material_alpha(h, u8(alpha));
  }
}

// Polls once a tick. A null process returns at once, and so does a caller that has no stack to
// sleep on: the command then carries on while its sequence is still running.
void wait_for(rvproc* p) {
  while (p && rvproc_lives(p) && aproc && rvproc_has_stack(aproc)) rvproc_sleep(1.0f);
}

rvproc* start_sequence(s32 pid, rvproc_entry* entry, const void* record, u32 size, bool big) {
  // The size covers the header as well, so a sequence with no record passes just sizeof(rvhdr). A
  // null result means no process or no data block; wait_for accepts it, so a command still reaches
  // its closing steps.
  rvhdr* data = nullptr;
  rvproc* p = big ? _create_rvproc_generic_bigstack(pid, SEQUENCE_PRIORITY, entry, size, &data)
                  : _create_rvproc_generic_tinystack(pid, SEQUENCE_PRIORITY, entry, size, &data);
  if (!p || !data) return nullptr;
  if (record)
    std::memcpy(reinterpret_cast<u8*>(data) + sizeof(rvhdr), record, size - sizeof(rvhdr));
  return p;
}

// ---- Effects and the camera
// -----------------------------------------------------------------------

fx_handle adventure_fx(const char* name) { return fx_by_owner(name, FX_OWNER_ARENA); }

// An effect the arena's bank does not have is skipped without a word, and the sequence keeps its
// timing.
void spawn_fx_at(const char* name, const RVVECTOR& at) {
  if (const fx_handle h = adventure_fx(name)) launch_fx_at_pos_with_obj(h, at.x, at.y, at.z);
}

// Effects are found again by name, so a sequence need not keep a handle from the launch to the
// stop.
void stop_fx(const char* name) {
  if (const fx_handle h = adventure_fx(name)) fx_reset(h);
}

RVVECTOR add(RVVECTOR a, RVVECTOR b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
RVVECTOR scaled(RVVECTOR a, f32 s) { return {a.x * s, a.y * s, a.z * s}; }

// Where the hero stands before a portal and where the camera looks from, from a portal record.
struct portal_scene {
  RVVECTOR centre;
  RVVECTOR direction;  // unit, in the ground plane, from the centre toward the hero
};

bool place_at_portal(const tarvel_portal_row& r, portal_scene* out) {
  RVVECTOR centre{};
  // Leaves before the hero or the camera has been touched; both portal sequences then end at once.
  if (!find_portal_position(r.uid, &centre, nullptr)) return false;
  // Stays +z when the row has no placement mode and there is no hero, or he stands on the centre.
  RVVECTOR dir{0.0f, 0.0f, 1.0f};
  f32 facing = 0.0f;
  if (r.placement_mode) {
    find_portal_position(r.uid, nullptr, &facing);
    // With a placement mode the portal's own facing decides: a facing of pi/2 gives (1, 0, 0).
    // Otherwise the hero stays on the side he came from.
    dir = {std::sin(facing), 0.0f, std::cos(facing)};
  } else if (rvobj* h = hero()) {
    RVVECTOR p;
    obj_get_pos(h, &p);
    const f32 dx = p.x - centre.x, dz = p.z - centre.z;
    const f32 len = std::sqrt(dx * dx + dz * dz);
    // Guards the division when the hero is practically on the centre.
    if (len > 1e-4f) dir = {dx / len, 0.0f, dz / len};
  }
  out->centre = centre;
  out->direction = dir;
  if (rvobj* h = hero()) {
    RVVECTOR at = add(centre, scaled(dir, r.hero_distance));
    // Only x and z come from the portal; the hero keeps his own height, as the centre may lie
    // above the ground.
    at.y = h->pos.y;
    obj_set_pos(h, &at);
    // The negated direction turns him to face the portal: standing on its +x side, dir (1, 0, 0)
    // gives -pi/2, which looks along -x.
    const RVVECTOR angles{0.0f, std::atan2(-dir.x, -dir.z), 0.0f};
    obj_set_ang(h, &angles);
    update_rvobj(h);
  }
  // The camera lies on the same line as the hero, at its own distance and raised. The look offset
  // is added in world axes and does not turn with the portal.
  RVVECTOR camera = add(centre, scaled(dir, r.camera_distance));
  camera.y += r.camera_height;
  const RVVECTOR target = add(centre, {r.look_x, r.look_y, r.look_z});
  go_to_camera_cut(&camera, &target);
  return true;
}

void hold_camera() {
  // Taken off its usual process function so that the cut made by place_at_portal stays put. The
  // arrival gives p_tarvel_camera_proc back at its end.
  if (rvproc* camera = get_camera_proc()) xfer_proc(camera, p_hold_camera_in_place);
  turn_camera_on();
}

}  // namespace

// The portal's centre and facing: the world object's first piece. Tests replace it.
bool (*find_portal_position)(s32 uid, RVVECTOR* centre, f32* facing) = [](s32 uid, RVVECTOR* c,
                                                                          f32* facing) {
  tarvel_obj* o = find_tarvel_object_struct_by_uid(uid);
  if (!o || !o->infos) return false;
  // Either output may be null when the caller wants just the other. On failure neither is written,
  // so the caller's starting values stand.
  if (c) *c = {o->infos->position[0], o->infos->position[1], o->infos->position[2]};
  if (facing) *facing = o->infos->rotation[1];
  return true;
};

// ---- Portals ------------------------------------------------------------------------------------

const tarvel_portal_row* find_region_portal(s32 uid) {
  const cmo* script = tarvel_pdata ? tarvel_pdata->region_script : nullptr;
  if (!script) return nullptr;
  // Script tables are numbered from 1, while the rows inside one count from 0.
  for (s32 n = 1; n <= s32(script->table_count); ++n) {
    const char* name = get_name_of_table(script, n);
    if (!name || std::strcmp(name, "region_portals") != 0) continue;
    const auto* rows = static_cast<const tarvel_portal_row*>(get_data_table(script, n));
    const s32 count = get_row_count_for_table(script, n);
    for (s32 i = 0; rows && i < count; ++i)
      if (rows[i].uid == uid) return &rows[i];
    // The first table of that name settles the answer; later tables are not searched.
    return nullptr;
  }
  return nullptr;
}

void tarvel_set_current_portal_uid(s32 uid) {
  // Zero stands for no portal: tarvel_hero_portal_in does nothing with it.
  if (tarvel_pdata) tarvel_pdata->current_portal_uid = uid;
}

f32 p_hero_portal_in() {
  auto* r = reinterpret_cast<tarvel_portal_pdata*>(apdata);
  portal_scene s{};
  if (!r || !place_at_portal(r->row, &s)) return -1.0f;
  // The hero already stands at his place but is kept invisible until the flash.
  hero_draw(HERO_FADED_PRIORITY, 0);
  spawn_fx_at("portal_dissolve", s.centre);
  snd_req(SOUND_PORTAL_OPEN);
  rvproc_sleep(60.0f);
  spawn_fx_at("portal_form_hero", s.centre);
  rvproc_sleep(15.0f);
  snd_req(SOUND_PORTAL_FORM);
  rvproc_sleep(15.0f);
  // The flash sits 60% of the way from the centre to the hero: with a hero distance of 2 it is 1.2
  // from the centre.
  spawn_fx_at("portal_flash", add(s.centre, scaled(s.direction, 0.6f * r->row.hero_distance)));
  shake_camera(5, 0.025f);
  rvproc_sleep(5.0f);
  fade_to_white(30, 0);
  stop_fx("portal_dissolve");
  stop_fx("portal_form_hero");
  hero_draw(HERO_NORMAL_PRIORITY, 255);
  rvpdata_anim* a = hero_anim();
  anim_script* arrival = hero_animation(HERO_PORTAL_ANIMATION);
  if (a && arrival) {
    // The arrival is the portal animation run backwards: it starts held on its last frame, and the
    // negative speed, set afterwards, takes it to frame 0 at a quarter rate. The wait below also
    // ends if another animation replaces it, so it cannot hang on a lost one.
    set_anim_script_frame(a, arrival, ANIM_MODE_HOLD, anim_script_lastframe(arrival));
    a->cur.speed = -0.25f;
  }
  rvproc_sleep(10.0f);
  spawn_fx_at("portal_flash2", s.centre);
  fade_from_white(17, 0);
  while (a && arrival && a->cur.anim.get() == arrival && a->cur.frame > 0.0f) rvproc_sleep(1.0f);
  if (a) {
    if (anim_script* walk = hero_animation(1)) transition_to_anim_script(a, walk, 0, 0.1f);
    a->cur.speed = 0.75f;
  }
  // The command is still waiting on this process, so these ticks also delay the return of the
  // hero's control.
  rvproc_sleep(60.0f);
  return -1.0f;
}

void tarvel_hero_portal_in() {
  tarvel_pdata_t* d = tarvel_pdata;
  // Portal mode is looked for in the whole stack, not just on top, so an arrival cannot start
  // inside another portal sequence.
  if (!d || get_tarvel_game_mode() != TGM_FREE_ROAM || is_game_mode_in_stack(TGM_PORTAL) ||
      !d->current_portal_uid)
    return;
  // Cleared as the arrival begins; tarvel_use_portal sets it when the hero has left.
  if (p1_profile_tarvel) p1_profile_tarvel->arrived_by_portal = 0;
  tarvel_push_game_mode(TGM_PORTAL);
  tarvel_hide_hud();
  hide_objective_arrow_and_beam();
  turn_controllers_off();
  hero_stop_for_sequence();
  hold_camera();
  // A missing row is only reported. The steps below still run, so the hero, the camera and the
  // mode are given back without a sequence.
  if (const tarvel_portal_row* row = find_region_portal(d->current_portal_uid)) {
    tarvel_portal_pdata record{};
    record.row = *row;
    wait_for(start_sequence(PID_HERO_SEQUENCE, p_hero_portal_in, &record, sizeof record, true));
  } else {
    OSReport("duelforge: no \"region_portals\" row for the portal %d\n", d->current_portal_uid);
  }
  // The arrow returns only while an objective is left: an index equal to the row count means there
  // is none.
  if (d->objective_table &&
      tarvel_objective_index(d->objective_table, d->objective_rows) < d->objective_rows)
    show_objective_arrow_and_beam();
  hero_back_to_control();
  if (rvproc* camera = get_camera_proc()) xfer_proc(camera, p_tarvel_camera_proc);
  tarvel_pop_game_mode();
}

f32 p_hero_use_portal() {
  auto* r = reinterpret_cast<tarvel_portal_pdata*>(apdata);
  portal_scene s{};
  if (!r || !place_at_portal(r->row, &s)) return -1.0f;
  rvpdata_anim* a = hero_anim();
  anim_script* portal = hero_animation(HERO_PORTAL_ANIMATION);
  spawn_fx_at("portal_dissolve", s.centre);
  snd_req(SOUND_PORTAL_OPEN);
  rvproc_sleep(60.0f);
  spawn_fx_at("portal_dissolve_hero", s.centre);
  snd_req(SOUND_PORTAL_DISSOLVE_HERO);
  if (a && portal) {
    // Here the portal animation runs forwards, the reverse of the arrival.
    transition_to_anim_script(a, portal, 3, 0.1f);
    a->cur.speed = 1.0f;
  }
  hero_draw(HERO_FADED_PRIORITY, 255);
  snd_req(SOUND_PORTAL_FORM);
  // The hero fades out with his animation.
  for (s32 t = 0; t < 20; ++t) {
    // Alpha follows the animation, not the tick count: at frame 10 of a last frame of 40 it is 255
    // * 0.75, cut to 191. A last frame of 0 is skipped to avoid the division.
    const f32 last = portal ? anim_script_lastframe(portal) : 0.0f;
    if (a && portal && last > 0.0f)
      hero_draw(HERO_FADED_PRIORITY, s32(255.0f * (1.0f - a->cur.frame / last)));
    rvproc_sleep(1.0f);
  }
  // The fade loop is always 20 ticks, whether or not the animation has finished, so the hero is
  // hidden outright here.
  hero_draw(HERO_FADED_PRIORITY, 0);
  spawn_fx_at("portal_flash", add(s.centre, scaled(s.direction, 0.6f * r->row.hero_distance)));
  shake_camera(5, 0.025f);
  rvproc_sleep(5.0f);
  fade_to_white(30, 0);
  rvproc_sleep(10.0f);
  spawn_fx_at("portal_flash2", s.centre);
  fade_from_white(17, 0);
  rvproc_sleep(90.0f);
  // The sequence ends on black, with no fade back in.
  fade_to_black(15, 1);
  remove_camera_offsets();
  return -1.0f;
}

void tarvel_use_portal(const tarvel_portal_row& row) {
  if (!tarvel_pdata || get_tarvel_game_mode() != TGM_FREE_ROAM || is_game_mode_in_stack(TGM_PORTAL))
    return;
  tarvel_push_game_mode(TGM_PORTAL);
  tarvel_fade_hud(0);
  hide_objective_arrow_and_beam();
  turn_controllers_off();
  hero_stop_for_sequence();
  hold_camera();
  tarvel_portal_pdata record{};
  record.row = row;
  wait_for(start_sequence(PID_HERO_SEQUENCE, p_hero_use_portal, &record, sizeof record, true));
  // Set after the wait. Unlike the arrival, this command does not resume the hero's state process
  // or the follow camera; it only pops the mode.
  if (p1_profile_tarvel) p1_profile_tarvel->arrived_by_portal = 1;
  tarvel_pop_game_mode();
}

// ---- The teleport -------------------------------------------------------------------------------

f32 teleport_ease(s32 k, s32 ticks) {
  // Half a cosine wave from 0 to 1, slow at both ends: of 30 ticks, tick 15 gives 0.5 and tick 30
  // gives 1. Loops count from 1 so that the last step lands on the target.
  return 0.5f * (1.0f - std::cos(f32(k) * f32(M_PI) / f32(ticks)));
}

f32 wrap_angle(f32 a) {
  while (a > f32(M_PI)) a -= 2.0f * f32(M_PI);
  while (a < -f32(M_PI)) a += 2.0f * f32(M_PI);
  // The result lies within -pi to pi, which makes a difference of two headings the shorter turn.
  return a;
}

void (*teleport_script_runner)(const char* function) = [](const char* function) {
  cmo* script = tarvel_pdata ? tarvel_pdata->region_script : nullptr;
  // Looked up by name on each call; without a region script, or with no such function in it, the
  // effect is left out and the teleport goes on.
  const s32 fn = script ? get_script_function_by_name(script, function) : 0;
  if (fn > 0) one_shot_script_func(script, fn, 1);
};

f32 p_hero_teleport() {
  auto* t = reinterpret_cast<tarvel_teleport_pdata*>(apdata);
  rvobj* h = hero();
  if (!t || !h) return -1.0f;
  rvpdata_anim* a = hero_anim();
  anim_script* fade = hero_animation(HERO_PORTAL_ANIMATION);
  const f32 last = fade ? anim_script_lastframe(fade) : 0.0f;
  teleport_script_runner("hero_do_teleport_start_effect");
  if (a && fade) {
    transition_to_anim_script(a, fade, 3, 0.1f);
    a->cur.speed = 1.0f;
    // Stops early if another animation takes over. With a last frame of 0 the body is not entered,
    // so the division below is never by zero.
    while (a->cur.anim.get() == fade && a->cur.frame < last) {
      hero_draw(HERO_FADED_PRIORITY, s32(255.0f * (1.0f - a->cur.frame / last)));
      rvproc_sleep(1.0f);
    }
  }
  hero_draw(HERO_FADED_PRIORITY, 0);
  tarvel_hero_travelling = 1;
  // The camera turns toward the travel heading.
  RVVECTOR start;
  obj_get_pos(h, &start);
  // Headings are measured from +z toward +x: a destination straight along +x gives pi/2.
  const f32 travel_heading = std::atan2(t->x - start.x, t->z - start.z);
  RVVECTOR camera_angles{};
  get_camera_angle(&camera_angles);
  const f32 camera_start = camera_angles.y;
  // From a camera at 3.0 to a heading of -3.0 the plain difference is -6.0; wrapped it is about
  // 0.28, so the camera takes the short way round.
  const f32 delta = wrap_angle(travel_heading - camera_start);
  for (s32 k = 1; k <= TELEPORT_TURN_TICKS; ++k) {
    camera_angles.y = camera_start + delta * teleport_ease(k, TELEPORT_TURN_TICKS);
    set_camera_angle(&camera_angles);
    rvproc_sleep(1.0f);
  }
  const RVVECTOR heading{0.0f, travel_heading, 0.0f};
  // The hero turns in one step, unseen, since his alpha is 0 by now.
  obj_set_ang(h, &heading);
  teleport_script_runner("hero_do_teleport_travel_effect");
  // The destination's y is a ground height. The hero's height above his present ground is carried
  // over: at 5.5 over ground 5.0, a destination y of 10 puts him at 10.5.
  const f32 lift = start.y - h->ground_y;
  const RVVECTOR end{t->x, t->y + lift, t->z};
  const f32 ground_start = h->ground_y;
  for (s32 k = 1; k <= TELEPORT_TRAVEL_TICKS; ++k) {
    const f32 s = teleport_ease(k, TELEPORT_TRAVEL_TICKS);
    const RVVECTOR at = add(start, scaled({end.x - start.x, end.y - start.y, end.z - start.z}, s));
    obj_set_pos(h, &at);
    // Ground and position move by the same factor, so his height above the ground stays constant
    // all the way.
    h->ground_y = ground_start + (t->y - ground_start) * s;
    rvproc_sleep(1.0f);
  }
  // Set once more to the exact end, free of rounding from the eased steps.
  obj_set_pos(h, &end);
  h->ground_y = t->y;
  teleport_script_runner("hero_do_teleport_end_effect");
  if (a && fade) {
    // The fade animation runs back from its last frame, so the same alpha formula now rises from 0
    // to 255.
    set_anim_script_frame(a, fade, ANIM_MODE_HOLD, last);
    a->cur.speed = -0.25f;
    while (a->cur.anim.get() == fade && a->cur.frame > 0.0f) {
      hero_draw(HERO_FADED_PRIORITY, s32(255.0f * (1.0f - a->cur.frame / last)));
      rvproc_sleep(1.0f);
    }
  }
  // Needed even after the loop: without the animation, or if it was replaced midway, he would stay
  // partly or wholly invisible.
  hero_draw(HERO_NORMAL_PRIORITY, 255);
  tarvel_hero_travelling = 0;
  return -1.0f;
}

void tarvel_teleport_hero_to_location(const RVVECTOR& destination) {
  tarvel_pdata_t* d = tarvel_pdata;
  // Works in region 4 alone and from free roam; elsewhere the call does nothing.
  if (!d || d->region_number != TELEPORT_REGION || get_tarvel_game_mode() != TGM_FREE_ROAM ||
      is_game_mode_in_stack(TGM_TELEPORT))
    return;
  tarvel_push_game_mode(TGM_TELEPORT);
  tarvel_fade_hud(0);
  turn_controllers_off();
  hero_stop_for_sequence();
  tarvel_teleport_pdata record{};
  record.x = destination.x;
  record.y = destination.y;
  record.z = destination.z;
  rvproc* p = start_sequence(PID_HERO_SEQUENCE, p_hero_teleport, &record, sizeof record, false);
  // The sequence runs region script functions through teleport_script_runner. If no process could
  // be made, the hero stays where he is and the steps below still give control back.
  if (p) set_process_as_scriptable(p);
  wait_for(p);
  hero_back_to_control();
  turn_controllers_on();
  tarvel_fade_hud(1);
  tarvel_pop_game_mode();
}

// ---- The banner
// -----------------------------------------------------------------------------------

namespace {

void centre_picture(rvpdata_screen_obj* p, f32 scale) {
  const s32 w = p->raster ? RwRasterGetWidth(p->raster) : 0;
  const s32 h = p->raster ? RwRasterGetHeight(p->raster) : 0;
  p->scale_x = p->scale_y = scale;
  // Worked out anew for each scale, so the picture grows about its middle. On a 640 by 480 screen,
  // a 200 by 100 picture at scale 0.5 gets x = 320 - 50 = 270 and y = 240 - 25 - 10 = 205.
  p->x = s32(f32(screen_width) / 2.0f - f32(w) * scale / 2.0f);
  p->y = s32(f32(screen_height) / 2.0f - f32(h) * scale / 2.0f - 10.0f);
}

}  // namespace

f32 p_show_fight_message() {
  auto* b = reinterpret_cast<fight_banner_pdata*>(apdata);
  if (!b) return -1.0f;
  const sec_slot_handle slot = sec_slot_handle(HUD_ART_SLOT);
  rvpdata_screen_obj* message = load_named_2d_pfxobj(
      slot, HUD_OBJ_ID, b->kind == 0 ? "TRAINING_MESSAGE" : "FIGHT_MESSAGE", 0, BANNER_LAYER);
  rvpdata_screen_obj* logo =
      load_named_2d_pfxobj(slot, HUD_OBJ_ID, GAME_LOGO_PICTURE, 0, BANNER_LOGO_LAYER);
  // The banner needs both pictures; if just one loaded, it is destroyed here so that it does not
  // stay on the screen.
  if (!message || !logo) {
    if (message) rvhdr_destroy(&message->hdr);
    if (logo) rvhdr_destroy(&logo->hdr);
    return -1.0f;
  }
  banner_frames f{};
  for (s32 tick = 0; banner_step(&f, tick); ++tick) {
    centre_picture(message, f.message_scale);
    centre_picture(logo, f.logo_scale);
    // Only the message fades; the logo changes in scale alone.
    pfx_2d_obj_set_alpha(message, u8(f.alpha));
    rvproc_sleep(1.0f);
  }
  rvproc_sleep(30.0f);
  rvhdr_destroy(&message->hdr);
  rvhdr_destroy(&logo->hdr);
  return -1.0f;
}

// The later phases add to what f already holds, so ticks must come in order from 0 with the same
// f. A false result leaves f as it was.
bool banner_step(banner_frames* f, s32 tick) {
  if (tick < BANNER_GROW_TICKS) {
    // Tick 0 gives 1/24 and tick 23 gives full size.
    f->message_scale = f32(tick + 1) / 24.0f;
  } else if (tick < BANNER_GROW_TICKS + BANNER_HOLD_TICKS) {
    // held
  } else if (tick < BANNER_GROW_TICKS + BANNER_HOLD_TICKS + BANNER_OUT_TICKS) {
    f->message_scale += 0.03f;
    f->logo_scale += 0.12f;
    // Stops at 0 rather than going below: an alpha of 255 reaches 5 after 25 steps and 0 on the
    // next.
    f->alpha = f->alpha >= 10 ? f->alpha - 10 : 0;
  } else {
    return false;
  }
  return true;
}

void show_fight_message(s32 kind) {
  fight_banner_pdata record{};
  record.kind = kind;
  // Not waited for, so the caller goes on while the banner plays.
  start_sequence(PID_FIGHT_BANNER, p_show_fight_message, &record, sizeof record, false);
}

// ---- Small commands
// -------------------------------------------------------------------------------

void hero_start_fx_at_position(const char* name, const RVVECTOR& offset) {
  rvobj* h = hero();
  const fx_handle effect = name ? adventure_fx(name) : 0;
  if (!h || !effect) return;
  RVVECTOR at;
  obj_get_pos(h, &at);
  // The offset is in world axes; it does not turn with the hero.
  at = add(at, offset);
  // The position goes in before the restart, so that the new emission begins there. The effect
  // does not follow the hero afterwards.
  fx_set_param_v3(effect, pfx_field_id(FX_PARAM_POSITION), at.x, at.y, at.z);
  fx_restart_emit(effect);
}

f32 p_tarvel_kill_dialog_procs() {
  // The second pass, a tick later, catches a dialog process that is still found or has started
  // meanwhile. With none found, the loop ends at once and lip sync is left alone.
  for (s32 pass = 0; pass < 2; ++pass) {
    if (!find_rvproc_pid(PID_TEXT_WINDOW) && !find_rvproc_pid(PID_TARVEL_DIALOG) &&
        !find_rvproc_pid(PID_NIS_DIALOG))
      break;
    destroy_rvprocs_pid(PID_TEXT_WINDOW);
    destroy_rvprocs_pid(PID_TARVEL_DIALOG);
    destroy_rvprocs_pid(PID_NIS_DIALOG);
    SERVICE(combat_cmds_services, kill_lip_sync_procs)();
    rvproc_sleep(1.0f);
  }
  return -1.0f;
}

void kill_tarvel_dialog_procs() {
  // A process of its own because the clearing sleeps between passes. The call does not wait, so
  // dialog processes may still exist when it returns.
  start_sequence(PID_KILL_DIALOG, p_tarvel_kill_dialog_procs, nullptr, sizeof(rvhdr), false);
}
