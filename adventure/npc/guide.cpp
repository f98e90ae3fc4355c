// guide.cpp -- the story's presentation pieces: the spirit guide (a glowing sphere that comes,
// speaks as an NPC and vanishes), story texts in the shared text window, the time-progression
// pictures that bridge the years when the hero comes back older, and the hero's mouth texture.
#include <cstdio>
#include <cstring>

#include "adventure/hero/hero.h"
#include "adventure/mission/mission.h"
#include "adventure/npc/npc.h"
#include "audio/game/game_sound.h"
#include "fight/camera/camera.h"
#include "fight/game/game_info.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/section/section.h"
#include "platform/os.h"
#include "scene/anim/rv_anim.h"
#include "scene/art/art.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/obj/rv_obj.h"
#include "scene/pfx/rv_particle.h"
#include "scene/twod/twod.h"

namespace {

constexpr s32 WISPEL_OBJ_ID = 0x9010;
constexpr f32 WISPEL_FLOOR_BELOW = 1.5f;
constexpr s32 WISPEL_SPAWN_SOUND = 5513, WISPEL_LOOP_SOUND = 5514;
// The 11 ticks let the spawn effect play before the sphere's own effects start; the 16 ticks keep
// the object alive while the dying effect, bound to it, plays out.
constexpr s32 WISPEL_SPAWN_TICKS = 11, WISPEL_DIE_TICKS = 16;
constexpr s32 FX_OWNER_REGION = 4;
constexpr u32 TEXT_COLOUR = 0xc8c8c8ffu;
constexpr s32 TEXT_PRIORITY = 36;
constexpr s32 TEXT_FONT = 6, PROGRESSION_FONT = 9;
// Timeout of a story text whose two low flag bits are clear; the time-progression texts replace it
// with the ticks of their row.
constexpr s32 TEXT_ANSWERS_AFTER = 100;
constexpr s32 TEXT_ART_SLOT = 0x60030;
constexpr sec_slot_handle PROGRESSION_SLOT = 0x60027;
constexpr s32 PROGRESSION_PICTURE_ID = 0x830f;
constexpr u32 PROGRESSION_PICTURE_FLAGS = 67;
constexpr s32 PROGRESSION_SOUND = 6826;
constexpr s32 PROGRESSION_TEXT_FLAGS = 2048;
constexpr s32 FADE_STEP = 8;
// The bank's name is shortened to the 31 characters that a bundle's directory holds.
constexpr const char* PROGRESSION_STRINGS = "tarvel_info_box_descs_eng.rvb";
constexpr u32 PROGRESSION_STRINGS_ID = 0x40000;  // string table 4
constexpr const char* COMMON_ART = "tarvel_common_art.sec";
constexpr sec_slot_handle HERO_ART_SLOT = 0xb002a, HERO_FIGHT_ART_SLOT = 0x2001e;

// The effects reset and paused together when the guide goes. The dying effect is not among them,
// because tarvel_hide_wispel starts it right after this list has been stopped.
constexpr const char* WISPEL_SHOWN[] = {"wispel_spawn", "wispel_sphere", "wispel_sphere_shimmer",
                                        "wispel_sphere_particles"};

// Returns false at once when there is no current process or it has no stack to sleep on.
// show_and_wait uses that to leave its loop instead of spinning; the other callers ignore the
// result and simply go on without the pause.
bool sleep_ticks(s32 ticks) {
  if (!aproc || !rvproc_has_stack(aproc)) return false;
  rvproc_sleep(f32(ticks));
  return true;
}

pfx* region_fx(const char* name) { return find_pfx_by_name_by_bankowner(name, FX_OWNER_REGION); }
fx_handle region_fx_handle(const char* name) { return fx_by_owner(name, FX_OWNER_REGION); }

// Bound to the object for drawing, reset and restarted.
void restart_on(const char* name, rvobj* obj) {
  if (pfx* p = region_fx(name)) {
    pfx_bind_render_to_obj(p, obj, false);
    reset_effect_ppfx(p);
    restart_effect_ppfx(p);
  }
}

// Callers ask for the object again after each sleep instead of keeping their pointer, since it may
// have been destroyed in the meantime.
rvobj* wispel_object() {
  return tarvel_pdata ? reinterpret_cast<rvobj*>(item_check(&tarvel_pdata->wispel_object))
                      : nullptr;
}

// The text window's record for a text in fractions of the screen.
text_window_pdata story_window(s32 text_id, s32 flags, f32 x, f32 y, f32 width) {
  text_window_pdata w = {};
  w.x = s32(x * f32(screen_width));
  // The caller's y counts up from the bottom edge, while the window's counts down from the top.
  // With y = 0.84 on a screen 480 high, 480 - 403.2 gives 76.8, cut to 76.
  w.y = s32(f32(screen_height) - y * f32(screen_height));
  w.priority = TEXT_PRIORITY;
  w.width = s32(width * f32(screen_width));
  w.flags = flags;
  w.colour = TEXT_COLOUR;
  w.font = TEXT_FONT;
  w.port = tarvel_pdata ? tarvel_pdata->port : 0;
  w.mirrored = 0;
  w.art_slot = TEXT_ART_SLOT;
  const char* text = get_string_by_id(u32(text_id));
  const size_t length = text ? std::strlen(text) : 0;
  // A text exactly as long as the buffer is reported too, because the closing zero needs the last
  // byte.
  if (length >= sizeof w.text)
    OSReport("text %#x of %zu characters is cut to the window's %zu\n", unsigned(text_id), length,
             sizeof w.text - 1);
  // The text goes through "%s", so a percent sign in a story string is copied and not read as a
  // format. A missing string gives an empty window.
  std::snprintf(w.text, sizeof w.text, "%s", text ? text : "");
  text_window_map_buttons(&w);
  return w;
}

// Shows the window and waits for its answer; 0 when it could not start.
s32 show_and_wait(const text_window_pdata& w) {
  // Cleared before the start, or an answer left by the previous window would end the wait below at
  // once.
  text_window_state = 0;
  if (!start_text_window(w, aproc ? aproc->priority : 0)) return 0;
  // Looks at the state once per tick. A caller that cannot sleep leaves on the first pass and gets
  // the state as it stands, normally 0.
  while (text_window_state == 0)
    if (!sleep_ticks(1)) break;
  return text_window_state;
}

}  // namespace

// ---- The spirit guide ------------------------------------------------------------------------

rvobj* tarvel_start_wispel(f32 x, f32 y, f32 z) {
  tarvel_pdata_t* m = tarvel_pdata;
  if (!m) return nullptr;
  rvobj* obj = get_rvobj_frame(WISPEL_OBJ_ID, nullptr);
  if (!obj) return nullptr;
  insert_fgnd_rvobj(obj);
  const RVVECTOR at = {x, y, z};
  obj_set_pos(obj, &at);
  // The object's floor is put 1.5 units under the point asked for: a guide started at y = 4 gets
  // ground_y = 2.5.
  obj->ground_y = y - WISPEL_FLOOR_BELOW;
  item_set(&m->wispel_object, as_rvhdr(obj));
  snd_req(WISPEL_SPAWN_SOUND);
  // The loop's handle is kept in the mission data, because tarvel_hide_wispel has to stop it; the
  // spawn sound's is dropped.
  m->wispel_sound = u32(snd_req(WISPEL_LOOP_SOUND));
  restart_on("wispel_spawn", obj);
  sleep_ticks(WISPEL_SPAWN_TICKS);
  // The mission data or the object may have gone during the sleep. Then neither the sphere's
  // effects nor the NPC is started.
  if (!(obj = wispel_object())) return nullptr;
  for (const char* name : {"wispel_sphere", "wispel_sphere_shimmer"}) {
    if (pfx* p = region_fx(name)) pfx_bind_render_to_obj(p, obj, false);
    fx_resume_emit(region_fx_handle(name));
  }
  if (pfx* p = region_fx("wispel_sphere_particles")) {
    // The particles are bound emitter by emitter, while the two effects above have their drawing
    // bound as a whole.
    for (s32 n = 0; n < p->effect.emitter_count; ++n) pfx_bind_emitter_num_to_obj(p, obj, false, n);
    fx_resume_emit(region_fx_handle("wispel_sphere_particles"));
  }
  tarvel_npc_struct* npc = make_wispel_npc(obj);
  // The mission data is read again because of the sleep above. It keeps the NPC's row, not its
  // record.
  if ((m = tarvel_pdata)) m->wispel_npc = npc ? npc->row : nullptr;
  return obj;
}

// Also works when no guide object is left: the effects, the sound and the wait are skipped, but
// the NPC and its row are still cleared.
void tarvel_hide_wispel() {
  tarvel_pdata_t* m = tarvel_pdata;
  if (!m) return;
  if (rvobj* obj = wispel_object()) {
    for (const char* name : WISPEL_SHOWN) {
      if (pfx* p = region_fx(name)) reset_effect_ppfx(p);
      fx_pause_emit(region_fx_handle(name));
    }
    restart_on("wispel_die", obj);
    fx_resume_emit(region_fx_handle("wispel_die"));
    sleep_ticks(WISPEL_DIE_TICKS);
    fx_pause_emit(region_fx_handle("wispel_die"));
    // Read again after the sleep, since everything below writes through m.
    if (!(m = tarvel_pdata)) return;
    snd_stop(hsl_sound_handle(m->wispel_sound));
    m->wispel_sound = 0;
    // The object is destroyed only after the dying effect had its ticks, and looked up afresh
    // because it may have vanished during them.
    if ((obj = wispel_object())) destroy_rvobj(obj);
    item_clear(&m->wispel_object);
  }
  destroy_wispel_npc();
  m->wispel_npc = nullptr;
}

// ---- Story texts
// ---------------------------------------------------------------------------------

s32 display_tarvel_text(s32 text_id, s32 flags, f32 x, f32 y, f32 width) {
  // A text with either of the low two flag bits set takes control from the hero, except in TGM_NPC
  // mode, where his process is left alone. Flags of 2048, for instance, have both bits clear and
  // hold nothing.
  const bool held = (flags & 3) && get_tarvel_game_mode() != TGM_NPC;
  tarvel_pdata_t* m = tarvel_pdata;
  if (held && m) {
    hero_stop_moving();
    // The hero's state process runs p_animate while the text is up and is handed back to
    // p_control_tarvel_monk after the answer; the two transfers must stay paired.
    if ((m = tarvel_pdata) && m->hero_state_process) xfer_proc(m->hero_state_process, p_animate);
  }
  text_window_pdata w = story_window(text_id, flags, x, y, width);
  w.timeout = (flags & 3) ? -1 : TEXT_ANSWERS_AFTER;
  const s32 answer = show_and_wait(w);
  // The wait may have outlived the mission data, so the pointer is fetched again before the hero
  // gets control back.
  if (held && (m = tarvel_pdata)) {
    if (m->hero_state_process) xfer_proc(m->hero_state_process, p_control_tarvel_monk);
    npc_idle(npc_hero_npc);
  }
  return answer;
}

// ---- Time-progression pictures -----------------------------------------------------------------

const age_progression_row age_progression_table[AGE_PROGRESSION_ROWS] = {
    {1, "time_progression_1.sec", 112, 450, 113, 450, 0.05f, 0.84f, 0.9f},
    {1, "time_progression_2.sec", 114, 450, 115, 450, 0.05f, 0.84f, 0.9f},
    {1, "time_progression_3.sec", 116, 500, 117, 300, 0.05f, 0.84f, 0.9f},
    {1, "time_progression_4.sec", 118, 450, 119, 450, 0.05f, 0.84f, 0.9f},
};

// Only notes the number in the save data; nothing is loaded or shown here.
void set_age_progression(s32 n) { tarvel_save_data.pending_age_progression = n; }

// Counts from 1: n = 3 takes the third row, whose texts 116 and 117 stay for 500 and 300 ticks. It
// sleeps between steps, so it needs a process with a stack for the timing to hold.
void display_time_progression_images(s32 n) {
  if (n < 1 || n > AGE_PROGRESSION_ROWS) {
    OSReport("time progression %d: no such row (1 to %d)\n", n, AGE_PROGRESSION_ROWS);
    return;
  }
  const age_progression_row& r = age_progression_table[n - 1];
  // Must come before the next request, or the progression's own sound would be paused with the
  // rest.
  pause_all_game_sounds();
  const hsl_sound_handle sound = snd_req(PROGRESSION_SOUND);
  // The region's bundle is made current first, so that the picture section can be found by name;
  // the common bundle follows for the text window's art.
  if (const tarvel_region_row* region = tarvel_region(r.region)) load_ssf(region->bundle);
  load_art_section_by_name(PROGRESSION_SLOT, r.art_section);
  if (rv_file_table* common = tarvel_common_files()) load_ssf(common);
  if (rv_file_info* art = find_section_by_name(COMMON_ART))
    load_art_section_language(sec_slot_handle(TEXT_ART_SLOT), art);
  load_string_bank(PROGRESSION_STRINGS_ID, PROGRESSION_STRINGS);
  rvpdata_screen_obj* pictures[2] = {
      load_named_2d_pfxobj(PROGRESSION_SLOT, PROGRESSION_PICTURE_ID, "TIME_PROGRESSION_A",
                           PROGRESSION_PICTURE_FLAGS, TEXT_PRIORITY + 1),
      load_named_2d_pfxobj(PROGRESSION_SLOT, PROGRESSION_PICTURE_ID, "TIME_PROGRESSION_B",
                           PROGRESSION_PICTURE_FLAGS, TEXT_PRIORITY + 1)};
  turn_camera_on();
  // The fade starts only once the art, the strings and both pictures are loaded, so none of that
  // loading is seen.
  fade_from_black(FADE_STEP, 0);
  const s32 texts[2][2] = {{r.first_text, r.first_ticks}, {r.second_text, r.second_ticks}};
  for (const auto& t : texts) {
    // The bank's id fills the high bits and the row's number the low ones: 0x40000 with text 112
    // (0x70) gives 0x40070.
    text_window_pdata w = story_window(s32(PROGRESSION_STRINGS_ID | u32(t[0])),
                                       PROGRESSION_TEXT_FLAGS, r.x, r.y, r.width);
    w.timeout = t[1];
    w.font = PROGRESSION_FONT;
    show_and_wait(w);
  }
  fade_to_black(FADE_STEP, 0);
  // Rounded up so that the last partial step is waited for: 262 / 8 gives 32 ticks, while 31 steps
  // of 8 would reach only 248 of 255.
  sleep_ticks((255 + FADE_STEP - 1) / FADE_STEP);
  snd_stop(sound);
  unpause_all_game_sounds();
  // Destroyed after the fade-out, so the pictures do not disappear while still visible. Either may
  // be null if its load failed.
  for (rvpdata_screen_obj* p : pictures)
    if (p) destroy_screen_obj(p);
}

// ---- The hero's mouth
// ----------------------------------------------------------------------------

ani_texture_control* tarvel_create_monk_face_ani_texture(rvhdr* object) {
  auto* obj = reinterpret_cast<rvobj*>(object);
  if (!obj) return nullptr;
  const sec_slot_handle slot =
      rv_mode_of_play() == MODE_OF_PLAY_ADVENTURE_FIGHT ? HERO_FIGHT_ART_SLOT : HERO_ART_SLOT;
  char name[32];
  // The age counts from 0 and the names from 1, so age 0 asks for "TRV_HERO_01_MOUTH". The zero in
  // the format is fixed, which suits single digits only.
  std::snprintf(name, sizeof name, "TRV_HERO_0%d_MOUTH", get_monk_age() + 1);
  const u32 id = get_artid_of_named_item_in_slot(slot, name);
  RpClump* clump = obj->clump[0].get();
  // An id of 0 means that the slot holds no texture of that name; the hero then keeps a still
  // mouth.
  if (!id || !clump) return nullptr;
  return append_wiff_to_clump_material_id(slot, id, clump, 1);
}
