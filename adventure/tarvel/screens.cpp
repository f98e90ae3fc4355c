// screens.cpp -- the three overlays a roaming hero opens: the region map with its blinking
// markers and relic icons, the inventory screen and the queries that feed it, and the adventure's
// pause menu with its save and quit. Each runs as a process of its own while the rest of the game
// is paused, holds its game mode on the mode stack and restores everything when it closes.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "adventure/tarvel/tarvel.h"
#include "audio/game/game_sound.h"
#include "fight/game/game_info.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/pads/pads.h"
#include "fight/gameutil/gameutil.h"
#include "frontend/client/client.h"
#include "frontend/pause/pause.h"
#include "kernel/section/section.h"
#include "particles/twod/pfx2d.h"
#include "platform/os.h"
#include "saves/card/memcard.h"
#include "scene/art/art.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

const char inv_item_default_string[] = "";
const char inv_item_empty_string[] = "";
s32 tarvel_save_on_exit = 1;

namespace {

constexpr s32 PRIORITY_OVERLAY = 31;
constexpr sec_slot_handle MAP_ART_SLOT = 0x60027;
constexpr sec_slot_handle ITEM_ART_SLOT = 0x60025;
constexpr sec_slot_handle INVENTORY_SLOT = 0x60026;
constexpr s32 MAP_OBJ_ID = 0x8313;
constexpr s32 MAP_TEXT_ID = 0x8314;
constexpr s32 MAP_FONT = 15;
constexpr s32 MAP_SOUND = 0x15A3;
constexpr s32 BLACK_BOX_ID = 0x2098;
constexpr artid BLACK_BOX_ART = 1 << 16 | 0x17;
constexpr s32 PID_MODE_FADE = 0x2098;
constexpr u32 MAP_STRINGS = 0x50000;
constexpr char MAP_STRING_BANK[] = "tarvel_map_strings_eng.rvb";
constexpr char VAULT_STRING_BANK[] = "ossary_strings_eng.rvb";
constexpr char COMMON_MAP_SECTION[] = "tarvel_common_map.sec";
constexpr s32 HERO_STATE_PUNCHING = 3;
constexpr s32 TARGET_QUIT = 5;
constexpr s32 TARGET_NONE = 24;
constexpr f32 MARKER_RADIUS = 22.63f;

// Each overlay has a small data record of its own: a screen opened from a process without one
// makes the screen's shared record the process's, which would destroy the mode record with the
// overlay when the inventory (whose screen shares the mode record) closes.
constexpr u32 OVERLAY_DATA_BYTES = 8;

rvproc* start_overlay(s32 pid, rvproc_entry* entry) {
  rvhdr* data = nullptr;
  rvproc* p =
      _create_rvproc_generic_bigstack(pid, PRIORITY_OVERLAY, entry, OVERLAY_DATA_BYTES, &data);
  if (!p) return nullptr;
  p->flags |= RVPROC_RUN_PAUSED;
  pause_procs(1);
  return p;
}

// The steps every overlay ends with: the HUD back (not inside a building), the game running.
void close_overlay(tarvel_pdata_t* d) {
  if (get_game_state() != GAME_STATE_ADVENTURE_INTERIOR) tarvel_show_hud();
  pause_procs(0);
  eat_switch_edge(d->port, ROW_RRT);
  unpause_all_game_sounds();
}

// ---- The map ----------------------------------------------------------------------------------

rvpdata_screen_obj* map_picture(const char* name, f32 x, f32 y, s32 layer) {
  return load_named_2d_pfxobj_xy(MAP_ART_SLOT, MAP_OBJ_ID, name, 0, s32(std::lround(x)),
                                 s32(std::lround(y)), layer);
}

void blink(rvpdata_screen_obj* picture) {
  if (!picture) return;
  if (rvproc* p = blink_cursor(PID_TARVEL_MAP_BLINK, picture, 30, 10))
    p->flags |= RVPROC_RUN_PAUSED;
}

// The relics: story flag n's icon at the legend's x + dx, screen height - dy.
struct relic_place {
  s32 flag, dx, dy;
};
constexpr relic_place RELICS[] = {{1, 16, 102}, {2, 57, 102}, {5, 16, 142},
                                  {6, 57, 142}, {3, 16, 183}, {4, 57, 183}};

void draw_map(tarvel_pdata_t* d) {
  const f32 x0 = f32(screen_width) / 2.0f - 320.0f;
  const f32 legend_x = x0 + 512.0f;
  map_picture("MAP", x0, 0.0f, 33);
  map_picture("MAP_LEGEND", legend_x, 0.0f, 33);
  if (rvpdata_screen_obj* box =
          load_2d_pfxobj_xy(SEC_SLOT_SYSTEM_ART, BLACK_BOX_ID, BLACK_BOX_ART, 0, -50, -50, 64)) {
    box->scale_x = 50.0f;
    box->scale_y = 40.0f;
    pfx_2d_obj_set_alpha(box, 255);
  }
  const tarvel_map_frame frame = tarvel_map_frame_for(d->region_number, x0);
  f32 mx = 0.0f, my = 0.0f;
  if (rvobj* hero = reinterpret_cast<rvobj*>(item_check(&d->hero))) {
    tarvel_world_to_map(frame, hero->pos.x, hero->pos.z, &mx, &my);
    rvpdata_screen_obj* marker = map_picture("HERO", mx, my, 32);
    set_picture_corners(marker,
                        turned_corners(16.0f, 16.0f, MARKER_RADIUS, hero->ang.y + 2.25f * RV_PI));
    blink(marker);
  }
  if (d->beam_shown) {
    tarvel_world_to_map(frame, d->objective_target.x, d->objective_target.z, &mx, &my);
    blink(map_picture("OBJECTIVE", mx, my, 32));
  }
  if (d->region_number != 1 && d->region_number != 8 && d->map_data) {
    tarvel_world_to_map(frame, d->map_data->portal_x, d->map_data->portal_z, &mx, &my);
    blink(map_picture("PORTAL", mx, my, 32));
  }
  for (const relic_place& r : RELICS) {
    char name[24];
    std::snprintf(name, sizeof name,
                  get_tarv_profile_value(TPV_STORY_FLAG, r.flag) ? "RELIC_%d" : "RELIC_%d_MISSING",
                  r.flag);
    map_picture(name, legend_x + f32(r.dx), f32(screen_height - r.dy), 32);
  }
  load_string_bank(MAP_STRINGS, MAP_STRING_BANK);
  const s32 ys[] = {216, 184, 149};
  for (u32 i = 0; i < 3; ++i)
    if (const char* text = get_string_by_id(MAP_STRINGS + i))
      string_left_xy(MAP_TEXT_ID, MAP_FONT, text, s32(legend_x) + 25, ys[i], 32);
}

bool map_closed(s32 port) {
  return check_switch_edge(port, ROW_R1) || check_switch_edge(port, ROW_RDN) ||
         check_switch_edge(port, ROW_RLT) || is_controller_removed();
}

// ---- The inventory ----------------------------------------------------------------------------

// The screen's data record: the mode record the inventory screen was opened with (the mode record
// itself while no screen shares one; none while another screen's record is shared).
tarvel_pdata_t* inventory_record() {
  const rvhdr* pdata = get_screen_pdata();
  if (!pdata) return tarvel_pdata;
  return tarvel_pdata && pdata == as_rvhdr(tarvel_pdata) ? tarvel_pdata : nullptr;
}

// The n-th owned item's inventory bit (n from 0), or -1.
s32 nth_owned_item(s32 n) {
  s32 bit = -1;
  for (s32 i = 0; i <= n; ++i) {
    bit = find_next_item_in_inventory(bit);
    if (bit < 0) return -1;
  }
  return bit;
}

}  // namespace

// ---- The map's geometry -------------------------------------------------------------------------

tarvel_map_frame tarvel_map_frame_for(s32 region, f32 x0) {
  tarvel_map_frame f{1.0f, 1.0f, x0 + 256.0f, f32(screen_height) / 2.0f};
  if (region == 1) {
    f.scale_x = 1.25f;
    f.scale_y = 1.333f;
    f.centre_x = x0 + 352.0f;
  } else if (region == 8) {
    f.scale_x = 7.0f;
    f.scale_y = 7.0f;
  }
  return f;
}

void tarvel_world_to_map(const tarvel_map_frame& f, f32 x, f32 z, f32* mx, f32* my) {
  *mx = f.centre_x + x * f.scale_x * 1.067f - 16.0f;
  *my = f.centre_y - z * f.scale_y - 16.0f;
}

// ---- The map process ----------------------------------------------------------------------------

f32 p_tarvel_map_screen() {
  tarvel_pdata_t* d = tarvel_pdata;
  // 1.
  if (!d || get_tarvel_game_mode() != TGM_FREE_ROAM || find_rvproc_pid(PID_AWARD)) {
    pause_procs(0);
    return -1.0f;
  }
  tarvel_push_game_mode(TGM_MAP);
  // 2.
  eat_switch_edge(d->port, ROW_R1);
  pause_all_game_sounds();
  snd_req(MAP_SOUND);
  // 3.
  // The region's map, then the common map art after it in the same slot: "MAP" is the region's,
  // the legend, markers and relics the common art's.
  s32 region_map = 0;
  if (const tarvel_region_row* row = tarvel_region(d->region_number)) load_ssf(row->bundle);
  if (d->map_data)
    if (const char* section = d->map_data->map_section.get(); section && *section)
      region_map = load_art_section_by_name(MAP_ART_SLOT, section);
  if (rv_file_table* common = tarvel_common_files()) load_ssf(common);
  if (!region_map)
    load_art_section_by_name(MAP_ART_SLOT, COMMON_MAP_SECTION);
  else if (rv_file_info* common_map = find_section_by_name(COMMON_MAP_SECTION))
    add_art_section(MAP_ART_SLOT, common_map);
  load_font(MAP_FONT);
  tarvel_hide_hud();
  // 4. to 8.
  draw_map(d);
  // 9.
  while (!map_closed(d->port)) rvproc_sleep(1.0f);
  // 10.
  snd_req(MAP_SOUND);
  for (s32 r : {ROW_R1, ROW_RDN, ROW_RRT, ROW_RUP, ROW_RLT}) eat_switch_edge(d->port, r);
  tarvel_pop_game_mode();
  destroy_rvprocs_pid(PID_TARVEL_MAP_BLINK);
  delete_screen_obj_oid(MAP_OBJ_ID);
  del_string_obj_by_id(MAP_TEXT_ID);
  load_string_bank(MAP_STRINGS, VAULT_STRING_BANK);
  unload_font(MAP_FONT);
  tarvel_show_hud();
  pause_procs(0);
  unpause_all_game_sounds();
  delete_screen_obj_oid(BLACK_BOX_ID);
  return -1.0f;
}

rvproc* start_tarvel_map_screen() { return start_overlay(PID_TARVEL_MAP, p_tarvel_map_screen); }

// ---- The inventory processes --------------------------------------------------------------------

rvproc* tarvel_inventory_switch() {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return nullptr;
  // 1. Only the hero's own controller opens it.
  eat_switch_edge(d->port, ROW_RUP);
  if (switch_pdata && switch_pdata->owner.get() && switch_pdata->owner.get()->port != d->port)
    return nullptr;
  // 2.
  const bool busy = find_rvproc_pid(SCREEN_TICK_PID) || find_rvproc_pid(PID_TARVEL_INVENTORY) ||
                    find_rvproc_pid(PID_TARVEL_MAP) || find_rvproc_pid(PID_MODE_FADE);
  bool engaged = false;
  for (s32 m : {TGM_NPC, TGM_CUT_SCENE, TGM_AWARD, TGM_CHEST, TGM_TELEPORT, TGM_PORTAL})
    engaged = engaged || is_game_mode_in_stack(m);
  if (busy || engaged || d->hero_state == HERO_STATE_PUNCHING) return nullptr;
  // 3.
  return start_overlay(PID_TARVEL_INVENTORY, p_tarvel_inventory);
}

f32 p_tarvel_inventory_switch() {
  tarvel_inventory_switch();
  return -1.0f;
}

f32 p_tarvel_inventory() {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) {
    pause_procs(0);
    return -1.0f;
  }
  // 1.
  tarvel_push_game_mode(TGM_INVENTORY);
  eat_switch_edge(d->port, ROW_L1);
  disable_all_ports_but_me(d->port);
  tarvel_hide_hud();
  // 2.
  d->inventory_item = 0;
  if (!load_screen(TARVEL_INVENTORY_SCREEN, INVENTORY_SLOT, as_rvhdr(d), 0))
    OSReport("duelforge: the inventory screen \"%s\" could not be opened\n",
             TARVEL_INVENTORY_SCREEN);
  pause_all_game_sounds();
  pause_procs(1);
  // 3.
  while (find_rvproc_pid(SCREEN_TICK_PID)) {
    pause_procs(1);
    rvproc_sleep(1.0f);
  }
  // 4.
  close_overlay(d);
  turn_all_ports_on();
  tarvel_pop_game_mode();
  return -1.0f;
}

// ---- The inventory's queries
// ----------------------------------------------------------------------

void create_inventory_image_list(RwTexture** colour, RwTexture** alpha, s32 count) {
  s32 bit = -1;
  for (s32 i = 0; i < count; ++i) {
    if (bit != -2) bit = find_next_item_in_inventory(bit);
    if (bit < 0) bit = -2;  // the items ran out
    colour[i] = bit >= 0 ? get_tarv_profile_value_item_tga(bit) : nullptr;
    alpha[i] = bit >= 0 ? get_tarv_profile_value_item_tga_alpha(bit) : nullptr;
  }
}

const char* locate_inventory_text(s32 which) {
  const s32 owned = get_number_items_in_inventory();
  if (owned <= 0) return inv_item_empty_string;
  const tarvel_pdata_t* d = inventory_record();
  const s32 index = d ? d->inventory_item : 0;
  if (index < 0 || index >= owned) return inv_item_default_string;
  const s32 bit = nth_owned_item(index);
  if (bit < 0) return inv_item_default_string;
  if (which == 1) return get_tarv_profile_value_item_name(bit);
  if (which == 0) return get_tarv_profile_value_item_description(bit);
  return inv_item_default_string;
}

void tarvel_set_current_inventory_item(s32 index) {
  if (tarvel_pdata_t* d = inventory_record()) d->inventory_item = index;
}

// ---- The pause menu
// ---------------------------------------------------------------------------------

f32 p_tarvel_pause_menu() {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) {
    pause_procs(0);
    return -1.0f;
  }
  // 1.
  const s32 slot = get_pause_menu_ssh();
  tarvel_push_game_mode(TGM_INVENTORY);
  eat_switch_edge(d->port, ROW_START);
  tarvel_hide_hud();
  pause_player = 0;
  // 2.
  if (!load_screen(ADVENTURE_PAUSE_SCREEN, slot, nullptr, 0))
    OSReport("duelforge: the adventure's pause menu \"%s\" could not be opened\n",
             ADVENTURE_PAUSE_SCREEN);
  pause_all_game_sounds();
  pause_procs(1);
  while (find_rvproc_pid(SCREEN_TICK_PID)) {
    pause_procs(1);
    rvproc_sleep(1.0f);
  }
  wait_for_screen_close();
  // 3.
  if (target_game_mode == TARGET_QUIT) {
    s32 done = 0;
    if (tarvel_save_on_exit) {
      // The region being played is the one whose block is written.
      const s32 region = tarvel_pdata ? tarvel_pdata->region_number : 0;
      done = SERVICE(tarvel_services, full_tarvel_save_to_memcard)(region, 1, 7) == 1;
      if (!done) OSReport("duelforge: the adventure could not be saved; the game goes on\n");
    } else {
      done = 1;
      unload_player_profiles();
    }
    if (done) {
      game_speed = original_game_speed;
      gamelogic_jump(JUMP_MENUS, SERVICE(gamelogic_services, p_main_menu));
    } else {
      target_game_mode = TARGET_NONE;
      fade_from_black(8, 1);
    }
  }
  // 4.
  close_overlay(d);
  tarvel_pop_game_mode();
  return -1.0f;
}

rvproc* start_tarvel_pause_menu() {
  return start_overlay(PID_TARVEL_PAUSE_MENU, p_tarvel_pause_menu);
}

// ---- Item pictures
// ---------------------------------------------------------------------------------

namespace {

const char* item_picture_name(s32 n) {
  const pui_item_row* row = get_pui_item_at_inv_bit_index(n);
  const char* name = row ? row->picture.get() : nullptr;
  return name && *name && std::strcmp(name, "0") != 0 ? name : nullptr;
}

}  // namespace

RwTexture* get_tarv_profile_value_item_tga(s32 n) {
  const char* name = item_picture_name(n);
  return name ? load_named_tga_from_slot(ITEM_ART_SLOT, name) : nullptr;
}

RwTexture* get_tarv_profile_value_item_tga_alpha(s32 n) {
  const char* name = item_picture_name(n);
  return name ? load_named_alpha_texture_from_slot(ITEM_ART_SLOT, name) : nullptr;
}
