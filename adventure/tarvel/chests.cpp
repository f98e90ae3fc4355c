// chests.cpp -- the chests' lids and the award pictures: a lid turning open or shut with its
// trigger off meanwhile, the chest sequence that opens a chest and shows its award, the award
// picture (a vault prize, an inventory item or a reward) that stays until the action button, and
// the test by which a chest spawned on an old one replaces it.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "adventure/tarvel/tarvel.h"
#include "audio/game/game_sound.h"
#include "fight/game/game_info.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "particles/twod/pfx2d.h"
#include "saves/vault/vault.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

// Turns a chest's lid and shows what was in it, each as a process of its own. The sequence at the
// end pushes the chest mode, waits for the lid's process, then starts the award's and waits for
// that too, so it must be called from a process that can sleep. The award process loads its art,
// shows it, waits for the action button and fades out. The game mode stack carries the button
// press; tarvel_award_action stands in when that stack is full.
s32 tarvel_award_action = 0;

namespace {

constexpr s32 PID_CHEST_LID = 0xA022;
constexpr s32 PRIORITY = 31;
constexpr s32 LID_SOUND = 5530;
constexpr s32 AWARD_SOUND = 5531;
constexpr f32 LID_STEP = 0.03f;
constexpr sec_slot_handle AWARD_SLOT = 0x60027;
constexpr sec_slot_handle AWARD_FRAME_SLOT = 0x60030;
constexpr s32 AWARD_PICTURE_ID = 0x8301;
constexpr u32 AWARD_PICTURE_FLAGS = 0x42, AWARD_FRAME_FLAGS = 0x43;
constexpr s32 CAPTION_ID = 0x8300;
constexpr s32 CAPTION_FONT = 9;
constexpr s32 AWARD_TEXT_BANK = 0x50000;
constexpr s32 AWARD_PRIORITY = 66;
constexpr f32 FADE_STEP = 0.05f;
constexpr u8 GI0_SCREEN_READY = 0x02;

struct lid_pdata {
  rvhdr hdr;
  // Held as a checked item, because the trigger may be destroyed while the lid is still turning.
  item trigger;
  // A plain pointer that is written on each tick, so the lid must outlive the process.
  rvsobj* lid;
  s32 state;
};

}  // namespace

// ---- The lid ------------------------------------------------------------------------------------

f32 chest_lid_start_angle(s32 state) {
  return state == CHEST_OPEN ? CHEST_CLOSED_FULL : CHEST_OPEN_ANGLE;
}

// Moves the angle one tick and returns 1 when the movement is over. Opening counts down and stops
// exactly at CHEST_OPEN_ANGLE; closing counts up past CHEST_SHUT_LIMIT and then rests at 0. An
// unknown state also returns 1, so a caller's loop still ends.
s32 chest_lid_step(f32* angle, s32 state) {
  if (state == CHEST_OPEN) {
    *angle -= LID_STEP;
    if (*angle <= CHEST_OPEN_ANGLE) {
      *angle = CHEST_OPEN_ANGLE;
      return 1;
    }
    return 0;
  }
  if (state == CHEST_CLOSE) {
    *angle += LID_STEP;
    if (*angle > CHEST_SHUT_LIMIT) {
      *angle = 0.0f;
      return 1;
    }
    return 0;
  }
  return 1;
}

namespace {

void turn_lid(rvsobj* lid, f32 angle) {
  if (!lid) return;
  lid->ang.x = angle;
  // The angle is written directly, so the motion flag has to report the change.
  lid->motion |= RVOBJ_ANG_SET;
}

}  // namespace

f32 p_close_tarvel_chest() {
  auto* d = reinterpret_cast<lid_pdata*>(pdata_of_proc(aproc));
  if (!d || (d->state != CHEST_OPEN && d->state != CHEST_CLOSE)) return -1.0f;
  snd_req(LID_SOUND);
  f32 angle = chest_lid_start_angle(d->state);
  // The lid takes its starting angle before the first sleep, so it does not stand at an old angle
  // for a frame.
  turn_lid(d->lid, angle);
  for (;;) {
    rvproc_sleep(1.0f);
    const s32 done = chest_lid_step(&angle, d->state);
    turn_lid(d->lid, angle);
    if (done) break;
  }
  // The trigger answers again only once the lid is shut (or fully open).
  if (rvhdr* trigger = item_check(&d->trigger))
    SERVICE(tarvel_services, set_trigger_enabled)(trigger, 1);
  return -1.0f;
}

rvproc* pui_set_chest_state(rvsobj* lid, rvhdr* trigger, s32 state) {
  if (!lid) return nullptr;
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_tinystack(PID_CHEST_LID, PRIORITY, p_close_tarvel_chest,
                                               sizeof(lid_pdata), &data);
  if (!p || !data) return nullptr;
  auto* d = reinterpret_cast<lid_pdata*>(data);
  item_set(&d->trigger, trigger);
  d->lid = lid;
  d->state = state;
  // Switched off only once the process exists, because that process is what switches the trigger
  // on again.
  if (trigger) SERVICE(tarvel_services, set_trigger_enabled)(trigger, 0);
  return p;
}

// Puts the lid straight into its open position, without the process, the sound or any change to a
// trigger.
void pui_restore_open_chest(rvsobj* lid) { turn_lid(lid, CHEST_OPEN_ANGLE); }

bool chest_replaces_old(const RVVECTOR& fresh, const RVVECTOR& old) {
  const f32 dx = fresh.x - old.x, dy = fresh.y - old.y, dz = fresh.z - old.z;
  // Half a unit squared, height included. Offsets of 0.3 in x and z give 0.18 and replace the old
  // chest; 0.4 and 0.4 give 0.32 and do not.
  return dx * dx + dy * dy + dz * dz <= 0.25f;
}

// ---- The award ----------------------------------------------------------------------------------

void award_caption_upper(char* text) {
  // Read as unsigned bytes, since accented letters would be negative in a signed char and fail the
  // test against 0xE0.
  for (u8* c = reinterpret_cast<u8*>(text); c && *c; ++c) {
    // 0xF7 (the division sign) and 0xFF (y with diaeresis) have no capital 0x20 below them.
    if ((*c >= 'a' && *c <= 'z') || (*c >= 0xE0 && *c != 0xF7 && *c != 0xFF)) *c = u8(*c - 0x20);
  }
}

void award_caption_text(const award_row& row, char* out, s32 size) {
  // Types 3 to 8 show their amount: 50 of "gold" becomes "50 GOLD". Others show the name alone,
  // and a missing name counts as empty text.
  if (row.type >= 3 && row.type <= 8) {
    std::snprintf(out, size_t(size), "%d %s", int(row.amount), row.name ? row.name : "");
  } else {
    std::snprintf(out, size_t(size), "%s", row.name ? row.name : "");
  }
  award_caption_upper(out);
}

namespace {

struct award_pdata {
  rvhdr hdr;
  s32 kind;
  item objects[7];  // picture, second picture, four frame pieces, caption
  s32 closing;
  award_row row;
  s32 vault_item;
  char caption[96];
};

// Objects that were not created or are already gone are passed over, so either kind of award can
// use the same seven places. The caption is last and needs the string call.
void set_alpha(award_pdata* d, f32 alpha) {
  for (s32 i = 0; i < 6; ++i)
    if (auto* p = reinterpret_cast<rvpdata_screen_obj*>(item_check(&d->objects[i])))
      set_screen_obj_alpha(p, alpha);
  if (auto* t = reinterpret_cast<rvpdata_string_obj*>(item_check(&d->objects[6])))
    set_string_obj_alpha(t, alpha);
}

// The pointer is taken as an rvhdr, so the object passed in must begin with one.
void keep(item* it, void* object) { item_set(it, object ? static_cast<rvhdr*>(object) : nullptr); }

void destroy_award_art(award_pdata* d) {
  for (s32 i = 0; i < 6; ++i)
    if (auto* p = reinterpret_cast<rvpdata_screen_obj*>(item_check(&d->objects[i])))
      destroy_screen_obj(p);
  if (auto* t = reinterpret_cast<rvpdata_string_obj*>(item_check(&d->objects[6])))
    destroy_string_obj(t);
  // Cleared afterwards, so that a second call finds nothing left to destroy.
  for (item& it : d->objects) it = {};
}

void load_vault_award(award_pdata* d) {
  const s32 cx = screen_width / 2, cy = screen_height / 2;
  if (rv_file_table* art = SERVICE(vault_services, ossary_art_file_table)()) load_ssf(art);
  const u32 id =
      load_pix_section(AWARD_SLOT, chest_data, d->vault_item, CHEST_ITEMS, tarvel_data_loaded, 0);
  // The pictures below come from this slot, so its load must be complete first.
  wait_for_slot_load(AWARD_SLOT);
  // The prize is drawn as two pictures whose ids differ in the lowest bit, placed 256 apart. An id
  // of 0 skips both but still leaves the frame.
  for (s32 half = 0; half < 2 && id; ++half)
    keep(&d->objects[half],
         load_2d_pfxobj_xy(AWARD_SLOT, AWARD_PICTURE_ID, id | u32(half), AWARD_PICTURE_FLAGS,
                           half ? cx + 64 : cx - 192, cy - 128, AWARD_PRIORITY));
  static constexpr struct {
    const char* name;
    s32 dx, dy;
  } NOTICE[4] = {{"AWARD_NOTICE_TOP", -256, 128},
                 {"AWARD_NOTICE_LEFT", -208, -128},
                 {"AWARD_NOTICE_RIGHT", 192, -128},
                 {"AWARD_NOTICE_BOTTOM", -256, -192}};
  for (s32 i = 0; i < 4; ++i)
    keep(&d->objects[2 + i],
         load_named_2d_pfxobj_xy(AWARD_FRAME_SLOT, AWARD_PICTURE_ID, NOTICE[i].name,
                                 AWARD_FRAME_FLAGS, cx + NOTICE[i].dx, cy + NOTICE[i].dy,
                                 AWARD_PRIORITY));
}

void load_art_for_inventory_award(award_pdata* d) {
  const s32 cx = screen_width / 2, cy = screen_height / 2;
  if (rv_file_table* t = SERVICE(tarvel_services, award_tgas_file_table)()) load_ssf(t);
  char section[64];
  // Without a usable picture name only the frame and the caption appear.
  if (award_section_name(d->row.picture, section, sizeof section)) {
    load_art_section_by_name(AWARD_SLOT, section);
    keep(&d->objects[0],
         load_named_2d_pfxobj_xy(AWARD_SLOT, AWARD_PICTURE_ID, "AWARD_TGA", AWARD_PICTURE_FLAGS,
                                 cx - 128, cy - 128, AWARD_PRIORITY));
  }
  static constexpr const char* FRAME[3] = {"RECEIVENOTICEB", "RECEIVENOTICEC", "RECEIVENOTICEA"};
  // Three pieces share one position and fill places 2 to 4; places 1 and 5 are not filled for this
  // kind.
  for (s32 i = 0; i < 3; ++i)
    keep(&d->objects[2 + i],
         load_named_2d_pfxobj_xy(AWARD_FRAME_SLOT, AWARD_PICTURE_ID, FRAME[i], AWARD_FRAME_FLAGS,
                                 cx - 128, cy - 128, AWARD_PRIORITY));
  award_caption_text(d->row, d->caption, sizeof d->caption);
  keep(&d->objects[6], create_wrapped_string(CAPTION_ID, load_font(CAPTION_FONT), d->caption,
                                             cx - 128, cy + 140, 256, 0, 1, 0));
}

}  // namespace

// Takes what follows the first "ICON_" and makes it lower case: "ICON_Sword" becomes "sword.sec".
// With no such part, or nothing after it, the result is false and out is not written.
bool award_section_name(const char* picture, char* out, s32 size) {
  const char* icon = picture ? std::strstr(picture, "ICON_") : nullptr;
  if (!icon || !icon[5]) return false;
  std::snprintf(out, size_t(size), "%s.sec", icon + 5);
  for (char* c = out; *c; ++c)
    if (*c >= 'A' && *c <= 'Z') *c = char(*c - 'A' + 'a');
  return true;
}

// Returns 1 when the award should close. It also does so when the adventure data is gone, so the
// process cannot wait forever.
s32 award_wait_step(s32 waited) {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return 1;
  if (waited < AWARD_DISCARD_TICKS) {
    // A press in the first ticks is discarded, whether it pushed mode 12 or found no room.
    if (get_tarvel_game_mode() == TGM_ACTION) tarvel_pop_game_mode();
    tarvel_award_action = 0;
    return 0;
  }
  // The action mode is left on the stack here; the award process pops it along with its own.
  if (get_tarvel_game_mode() == TGM_ACTION) return 1;
  // A full stack cannot take mode 12: the press itself ends the award.
  if (tarvel_award_action) {
    tarvel_award_action = 0;
    // The press is used up in either case, but it counts only while the award itself is the top
    // mode.
    return get_tarvel_game_mode() == TGM_AWARD ? 1 : 0;
  }
  return 0;
}

f32 p_display_award_image() {
  auto* d = reinterpret_cast<award_pdata*>(pdata_of_proc(aproc));
  if (!d) return -1.0f;
  while (!(g_game_info.flags[0] & GI0_SCREEN_READY)) rvproc_sleep(1.0f);
  switch (d->kind) {
    case AWARD_VAULT_ITEM:
      load_vault_award(d);
      // Invisible from the start, so the picture does not flash up before its alpha is raised.
      set_alpha(d, 0.0f);
      snd_req(AWARD_SOUND);
      break;
    case AWARD_INVENTORY_ITEM:
    case AWARD_REWARD:
      load_art_for_inventory_award(d);
      set_alpha(d, 0.0f);
      snd_req(AWARD_SOUND);
      break;
    default: return -1.0f;
  }
  // Only an inventory item fades in, over about twenty ticks; the other kinds go straight to full.
  if (d->kind == AWARD_INVENTORY_ITEM)
    for (f32 a = 0.0f; a < 1.0f; a += FADE_STEP) {
      set_alpha(d, a);
      rvproc_sleep(1.0f);
    }
  set_alpha(d, 1.0f);
  if (d->kind == AWARD_VAULT_ITEM)
    display_prize_description(chest_data, d->vault_item, CHEST_ITEMS, tarvel_data_loaded,
                              AWARD_TEXT_BANK, AWARD_PRIORITY);
  for (s32 waited = 0;; ++waited) {
    if (award_wait_step(waited)) break;
    rvproc_sleep(1.0f);
  }
  // The description is not among the seven objects that set_alpha fades, so it is removed on its
  // own before the fade.
  if (d->kind == AWARD_VAULT_ITEM) remove_prize_description();
  d->closing = 1;
  for (f32 a = 1.0f; a > 0.0f; a -= FADE_STEP) {
    set_alpha(d, a);
    rvproc_sleep(1.0f);
  }
  destroy_award_art(d);
  // The first pop normally takes the action mode and the second TGM_AWARD. When a full stack had
  // no room for the action mode, they take TGM_AWARD and the mode below it.
  tarvel_pop_game_mode();
  tarvel_pop_game_mode();
  return -1.0f;
}

rvproc* tarvel_display_award_tga(const award_row* row, s32 vault_item, s32 kind) {
  // The range test relies on the three kinds being numbered in order.
  if (kind < AWARD_VAULT_ITEM || kind > AWARD_REWARD) return nullptr;
  tarvel_push_game_mode(TGM_AWARD);
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_bigstack(PID_AWARD, PRIORITY, p_display_award_image,
                                              sizeof(award_pdata), &data);
  if (!p || !data) return nullptr;
  auto* d = reinterpret_cast<award_pdata*>(data);
  d->kind = kind;
  if (row) d->row = *row;
  d->vault_item = vault_item;
  // Clears an earlier press, which could otherwise close this award.
  tarvel_award_action = 0;
  return p;
}

s32 open_chest_and_show_award(rvsobj* lid, rvhdr* trigger, const award_row* row, s32 vault_item,
                              s32 kind) {
  tarvel_push_game_mode(TGM_CHEST);
  pui_set_chest_state(lid, trigger, CHEST_OPEN);
  while (find_rvproc_pid(PID_CHEST_LID)) rvproc_sleep(1.0f);
  // Returns 0 when the award could not be started, and 1 after it has been shown and closed.
  if (!tarvel_display_award_tga(row, vault_item, kind)) return 0;
  while (find_rvproc_pid(PID_AWARD)) rvproc_sleep(1.0f);
  // The award's second pop may already have removed the chest mode, so it is popped only if it is
  // still on top.
  if (get_tarvel_game_mode() == TGM_CHEST && tarvel_pdata && tarvel_pdata->game_mode_top != 0)
    tarvel_pop_game_mode();
  return 1;
}
