// ossary_scene.cpp -- the vault's scene and its show: the set-up of the graveyard's art, texts and
// sounds, the cells laid out around the cursor, the background noises, the fog fade, the
// coffin-opening show with the prize pictures and texts, and the prize display that the
// adventure's chests share.
#include <cstdio>
#include <cstring>

#include "arenas/bgnd/bgnd.h"
#include "audio/game/game_sound.h"
#include "fight/camera/camera.h"
#include "fight/cams/cams.h"
#include "fight/pads/pads.h"
#include "frontend/client/client.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "kernel/script/rv_cmdscript.h"
#include "particles/twod/pfx2d.h"
#include "platform/os.h"
#include "saves/vault/vault_local.h"
#include "scene/twod/twod.h"

namespace {

constexpr char SCREEN_ART[] = "ossary_screen_art.sec";
constexpr char AWARD_ART[] = "ossary_award_art.sec";
constexpr char STRING_BANK[] = "ossary_strings_eng.rvb";
constexpr u32 STRING_BANK_ID = 2u << 16;
constexpr s32 FONTS[] = {9, 0, 7};
constexpr s32 SOUND_BANKS_VAULT = 4;
constexpr s32 PRIORITY_SOUNDS = 31;
constexpr s32 CAPTION_PRIORITY = 74;
constexpr s32 HUD_PRIORITY = 76;
constexpr s32 DUST_ID = 0x8311;
constexpr s32 AWARD_SOUNDS_TABLE[AWARD_SOUNDS] = {964, 965, 966};
constexpr s32 CAPTION_BANK = 0x20000;
constexpr f32 SHAKE = 0.0075f;
// The intro: where the camera starts, the pause on the intro animation's first frame and the
// fade from black that the intro runs under.
constexpr RVVECTOR INTRO_CAMERA_POS = {-1.126f, 6.534f, 58.529f};
constexpr RVVECTOR INTRO_CAMERA_ANGLES = {0.215f, 0.38f, 0.0f};
constexpr f32 INTRO_PAUSE = 60.0f;
constexpr s32 INTRO_FADE_STEP = 20;

rvpdata_screen_obj* picture_of(const item* it) {
  return reinterpret_cast<rvpdata_screen_obj*>(item_check(it));
}

}  // namespace

// ---- Set-up and the cells -----------------------------------------------------------------------

f32 p_play_random_noise() {
  ossary_pdata_t* d = ossary_pdata;
  if (!d) return -1.0f;
  noise_bag_init(&d->noises);
  for (;;) {
    d = ossary_pdata;
    if (!d) return -1.0f;
    pan_snd_req(noise_bag_draw(&d->noises, rv_random()), sfrand(2.0f));
    rvproc_sleep(f32(480 + rv_random() % 180));
  }
}

void ossary_setup_scene(ossary_pdata_t* d) {
  // The graveyard's arena: its art, lights and the script that holds the visitors' tables.
  if (!load_background(BGND_ROW_VAULT))
    OSReport("duelforge: the vault's arena (row %d) could not be loaded\n", BGND_ROW_VAULT);
  if (load_art_section_by_name(OSSARY_SCREEN_SLOT, SCREEN_ART))
    add_art_section_by_name_async(OSSARY_SCREEN_SLOT, AWARD_ART);
  wait_for_slot_load(OSSARY_SCREEN_SLOT);
  for (s32 f : FONTS) load_font(f);
  // A table that cannot be read leaves the vault running on empty records.
  ossary_read_item_table();
  setup_sound_banks(SOUND_BANKS_VAULT);
  wait_for_sound_banks_to_load();
  _create_rvproc_generic_tinystack(PID_RANDOM_NOISE, PRIORITY_SOUNDS, p_play_random_noise, 0,
                                   nullptr);
  load_string_bank(STRING_BANK_ID, STRING_BANK);
  // The vault's own commands run in the arena script's interpreter.
  if (cmo* arena_script = cmdscript_of_slot(BGND_SCRIPT_SLOT); arena_script && active_cmdscript)
    active_cmdscript->script = arena_script;
  if (rv_file_table* art = SERVICE(vault_services, ossary_art_file_table)()) load_ssf(art);
  xfer_camera(p_ossary_camera_proc, 1);
  rvproc_sleep(2.0f);
  if (rvobj* c = camera_object()) {
    c->pos = INTRO_CAMERA_POS;
    c->ang = INTRO_CAMERA_ANGLES;
  }
  d->row = d->column = 0;
  ossary_refresh_rows(d);
  play_ossary_intro();
}

// The arena's first animation flies the camera in, under a fade from black that the intro does
// not wait for; the camera then goes on in the vault's own body. The mode switch left the camera
// off, so nothing but black is drawn until it is turned on here. An arena without animations
// starts at once, the vault's camera gliding from the intro's place to the first cell.
void play_ossary_intro() {
  anim_script* intro = bgnd_intro_camera_animation();
  if (intro) {
    camera_init_animation(intro, p_ossary_camera_proc);
    bgnd_anim_camera_setup();
    cam_set_intro_cam_pause_ticks(INTRO_PAUSE);
    camera_run_animation(0);
  }
  turn_camera_on();
  fade_from_black(INTRO_FADE_STEP, 1);
  if (!intro) return;
  camera_wait_for_animation_completion();
  bgnd_anim_camera_ended();
}

void ossary_stop_scene(ossary_pdata_t*) {
  stop_ossary_visitor();
  destroy_rvprocs_pid(PID_RANDOM_NOISE);
  destroy_rvprocs_pid(PID_RUNNING_FOOTSTEPS);
  destroy_rvprocs_pid(PID_SINGLE_FOOTSTEP);
  destroy_rvprocs_pid(PID_FADE_FOG);
}

void ossary_refresh_rows(ossary_pdata_t* d) {
  ossary_build_layout(&d->layout, d->row, d->column, ossary_data_loaded ? coffin_data : nullptr,
                      d->profile ? d->profile->vault_bits : nullptr);
  d->label_refresh = OSSARY_LABEL_REFRESHES;
}

// ---- The fog ------------------------------------------------------------------------------------

s32 ossary_fog_alpha = 248;

f32 p_fade_fog() {
  rvhdr* data = pdata_of_proc(aproc);
  const s32 step = data ? *reinterpret_cast<s32*>(data + 1) : FOG_STEP;
  for (s32 a = step < 0 ? 255 : 0; a >= 0; a = ossary_fog_next(a, step)) {
    ossary_fog_alpha = a;
    rvproc_sleep(1.0f);
  }
  return -1.0f;
}

void start_fog_fade(s32 step) {
  destroy_rvprocs_pid(PID_FADE_FOG);
  rvhdr* data = nullptr;
  // The data block holds its header, then the step.
  if (_create_rvproc_generic_tinystack(PID_FADE_FOG, PRIORITY_SOUNDS, p_fade_fog,
                                       sizeof(rvhdr) + sizeof(s32), &data) &&
      data)
    *reinterpret_cast<s32*>(data + 1) = step;
}

// ---- The prize display --------------------------------------------------------------------------

u32 load_pix_section(sec_slot_handle slot, const coffin_item* table, s32 index, s32 count,
                     s32 loaded, s32 item) {
  if (!loaded || !table || index < 0 || index >= count) return 0;
  const s32 entry = table[index].art_entry;
  if (rv_file_info* record = get_rv_file_info_from_current_ssf(entry)) {
    if (!is_section_loading_or_loaded(slot, record)) {
      unload_section_slot(slot);
      load_art_section_async(slot, record);
    }
  }
  return u32(PRIZE_ART_FILE_BASE + entry) << 16 | u32(item);
}

void prize_blurb_text(const coffin_item& it, s32 language, char* out, s32 size) {
  std::snprintf(out, size_t(size), "%s", it.blurb ? it.blurb.get() : "");
  if (it.prize_kind == 12 && (language == 0 || language == 5))
    if (char* colon = std::strchr(out, ':')) *colon = '\n';
}

namespace {

char blurb_copy[1024];

}  // namespace

void display_prize_description(const coffin_item* table, s32 index, s32 count, s32 loaded,
                               s32 bank_base, s32 priority) {
  const s32 cx = screen_width / 2, cy = screen_height / 2;
  const bool known = loaded && table && index >= 0 && index < count;
  const s32 kind = known ? table[index].prize_kind : -1;
  const char* caption = get_string_by_id(u32(bank_base | kind));
  if (rvpdata_string_obj* t = string_center_xy(PRIZE_TEXT_ID, PRIZE_CAPTION_FONT,
                                               caption ? caption : "", cx, cy + 138, priority))
    (void)t;
  if (!known) return;
  prize_blurb_text(table[index], rv_language(), blurb_copy, sizeof blurb_copy);
  if (rvpdata_string_obj* t = create_wrapped_string(PRIZE_TEXT_ID, load_font(PRIZE_CAPTION_FONT),
                                                    blurb_copy, cx - 192, cy - 135, 384, 0, 0, 0))
    t->layer = priority;
}

void remove_prize_description() { del_string_obj_by_id(PRIZE_TEXT_ID); }

// ---- The show -----------------------------------------------------------------------------------

namespace {

// The award frame grows from 0.1 to 2.0 centred on the screen, then is hidden at scale 1.
void move_picture_to_camera(rvpdata_screen_obj* p) {
  if (!p) return;
  const s32 cx = screen_width / 2, cy = screen_height / 2;
  unhide_screen_obj(p);
  for (f32 scale = 0.1f; scale < 2.0f; scale += 0.1f) {
    p->scale_x = p->scale_y = scale;
    p->x = s32(f32(cx) - 0.5f * 256.0f * scale);
    p->y = s32(f32(cy) - 0.5f * 256.0f * scale);
    rvproc_sleep(1.0f);
  }
  hide_screen_obj(p);
  p->scale_x = p->scale_y = 1.0f;
}

void move_coffin(f32* height, f32 step, f32 limit, bool rising) {
  while (rising ? *height < limit : *height > limit) {
    *height += step;
    rvproc_sleep(1.0f);
  }
}

}  // namespace

void p_move_camera_and_open_coffin_body(ossary_pdata_t* d, const coffin_item& it) {
  rvpdata_camera* cam = get_pdata_of_camera();
  if (!cam) return;
  const s32 cx = screen_width / 2, cy = screen_height / 2;
  const RVVECTOR p = ossary_tombstone_position(d->row, d->column);
  cam->speed = 0.5f;
  heads_up_display_visible(0);
  ossary_refresh_rows(d);
  start_fog_fade(-FOG_STEP);
  cam->destination = {p.x + 0.8f, p.y + 5.0f, p.z + 4.0f};
  cam->target_angles = {1.0f, 3.4416f, 0.0f};
  cam->flags &= u8(~CAMERA_AT_DESTINATION);
  rvproc_sleep(1.0f);
  shake_camera(10, SHAKE);
  // The coffin rises out of the grave and its lid swings open.
  snd_req(955);
  snd_req(956);
  f32 height = -0.503f, lid = 0.0f;
  move_coffin(&height, 0.02f, 0.5f, true);
  snd_req(957);
  move_coffin(&lid, 0.06f, 2.356f, true);
  move_picture_to_camera(picture_of(&d->award_frame));
  for (item& piece : d->award_notice)
    if (rvpdata_screen_obj* pic = picture_of(&piece)) unhide_screen_obj(pic);
  const s32 i = d->row * OSSARY_COLUMNS + d->column;
  if (!d->prize_pictures[0] && ossary_data_loaded) {
    if (rv_file_table* art = SERVICE(vault_services, ossary_art_file_table)()) load_ssf(art);
    for (s32 half = 0; half < 2; ++half) {
      const u32 id = load_pix_section(OSSARY_PRIZE_SLOT, coffin_data, i, COFFIN_ITEMS,
                                      ossary_data_loaded, half);
      if (half == 0) wait_for_slot_load(OSSARY_PRIZE_SLOT);
      d->prize_pictures[half] =
          load_2d_pfxobj_xy(OSSARY_PRIZE_SLOT, OSSARY_HUD_ID, id, 0, half ? cx + 64 : cx - 192,
                            cy - 128, HUD_PRIORITY);
    }
  }
  display_prize_description(ossary_data_loaded ? coffin_data : nullptr, i, COFFIN_ITEMS,
                            ossary_data_loaded, CAPTION_BANK, CAPTION_PRIORITY);
  if (it.award_sound >= 0 && it.award_sound < AWARD_SOUNDS)
    snd_req(AWARD_SOUNDS_TABLE[it.award_sound]);
  rvpdata_screen_obj* ok = load_named_2d_pfxobj_xy(OSSARY_SCREEN_SLOT, OSSARY_HUD_ID, "OK_BUTTON",
                                                   0, 0, 50, HUD_PRIORITY);
  if (ok && ok->raster) ok->x = screen_width - ok->raster->width - 50;
  while (!check_switch_edge(d->port, ROW_RDN)) rvproc_sleep(1.0f);
  if (ok) destroy_screen_obj(ok);
  delete_screen_obj_oid(DUST_ID);
  for (item& piece : d->award_notice)
    if (rvpdata_screen_obj* pic = picture_of(&piece)) hide_screen_obj(pic);
  for (rvpdata_screen_obj*& half : d->prize_pictures) {
    if (half) destroy_screen_obj(half);
    half = nullptr;
  }
  remove_prize_description();
  snd_req(958);
  move_coffin(&lid, -0.06f, 0.08f, false);
  snd_req(959);
  cam->destination = ossary_cell_camera(d->row, d->column);
  cam->target_angles = {0.42f, RV_PI, 0.0f};
  cam->speed = 1.0f;
  shake_camera(8, SHAKE);
  start_fog_fade(FOG_STEP);
  snd_req(960);
  move_coffin(&height, -0.02f, -0.503f, false);
  heads_up_display_visible(1);
  ossary_pay_currency_prize(d, it);
}
