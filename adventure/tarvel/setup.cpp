// setup.cpp -- a region built from scratch at every entry into the mode: the region's bundle and
// script with its map data row checked and read in place, the common art and strings, the time
// units, the objective table and the pickup-item markers, then the hand-over to the loop (or, in
// region 0, to the region script). The steps that belong to the world, the hero, the characters,
// the sky and the saves go through region_setup_step, in their order.
#include <cstdio>
#include <cstring>

#include "adventure/tarvel/tarvel.h"
#include "audio/game/game_sound.h"
#include "fight/camera/camera.h"
#include "fight/cams/cams.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/pads/pads.h"
#include "frontend/client/client.h"
#include "frontend/pause/pause.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/math/mtrand2.h"
#include "kernel/scriptdef/script_builtins.h"
#include "kernel/section/section.h"
#include "particles/twod/pfx2d.h"
#include "saves/card/memcard.h"
#include "saves/vault/vault.h"
#include "scene/display/display.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

coffin_item* chest_data = nullptr;
char* tarvel_prize_description_block = nullptr;

namespace {

constexpr s32 REGION_SCRIPT_SLOT = 11;
constexpr sec_slot_handle COMMON_ART_SLOT = 0x60030;
constexpr sec_slot_handle EXTRA_ART_SLOT = 0x60025;
// The load screen's pictures stay up while the set-up loads the region art into 0x60029 and the
// characters' art into 0x6002b, and the screen empties its slot when it closes; so they take the
// map's and the chests' slot, which only the loop's screens load.
constexpr s32 LOAD_METER_SLOT = 0x60027;
constexpr s32 REGION_0_FUNCTION = 354;
constexpr s32 TILE_LABEL_ID = 0x8300;
constexpr s32 TILE_LABEL_FONT = 14;
constexpr char COMMON_ART[] = "tarvel_common_art.sec";
constexpr char TARVEL_PRIZE_FILE[] = "tarveldata.bin";
// The item and information-box banks' names are shortened to the 31 characters that a bundle's
// directory holds.
constexpr const char* STRING_BANKS[] = {"tarvel_item_descs_eng.rvb",
                                        "tarvel_info_box_descs_eng.rvb", "ossary_strings_eng.rvb"};
constexpr u32 STRING_BANK_IDS[] = {0x30000, 0x40000, 0x50000};
constexpr s32 FONTS[] = {0, 6, 14, 9};
constexpr s32 SOUND_BANKS_ADVENTURE = 3;
constexpr s32 MAP_DATA_COLUMNS = sizeof(tarvel_map_data) / 4;
constexpr s32 FOG_LINEAR = 1;

void step(const char* name) { SERVICE(tarvel_services, region_setup_step)(name); }

[[noreturn]] void give_up(const char* why) {
  OSReport("duelforge: the adventure region cannot be set up: %s; back to the attract mode\n", why);
  gamelogic_jump(JUMP_ATTRACT, SERVICE(main_loop_services, p_attract_mode));
  jump_sleep(p_idle, 0.0f);
}

// The camera sees as far as the region's row asks; a distance that is no positive number (a
// damaged row) leaves the camera's own.
void set_region_far_clip(const tarvel_map_data* m) {
  if (m->far_clip > 0.0f && m->far_clip < 1e30f) set_far_clip_plane(m->far_clip);
}

void set_region_fog(const tarvel_map_data* m) {
  fog_density = m->fog_density;
  fog_distance = m->fog_distance;
  fog_type = FOG_LINEAR;
  turn_fog_on();
}

// The camera starts where the hero stands, so that the tiles around him are the ones shown, and
// then follows him from its default view.
void place_camera_at_hero(tarvel_pdata_t* d) {
  rvobj* hero = as_rvobj(item_check(&d->hero));
  if (rvobj* camera = camera_object(); hero && camera) {
    obj_set_pos(camera, &hero->pos);
    if (rvpdata_camera* cam = get_pdata_of_camera()) cam->followed = hero;
    rvproc_sleep(1.0f);
    SERVICE(tarvel_services, update_tile_grid)();
  }
  xfer_camera(p_tarvel_camera_proc, 1);
  rvproc_sleep(2.0f);
}

}  // namespace

const tarvel_region_row* tarvel_region(s32 region) {
  const tarvel_region_row* table = SERVICE(tarvel_services, region_table)();
  if (!table || region < 0 || region >= TARVEL_REGIONS) return nullptr;
  const tarvel_region_row* row = &table[region];
  return row->bundle && row->script ? row : nullptr;
}

rv_file_table* tarvel_common_files() { return SERVICE(tarvel_services, common_file_table)(); }

void set_tarvel_tile_label() {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return;
  const s32 tile = d->current_tile < 0 ? 0 : d->current_tile;
  const s32 columns = d->tile_columns > 0 ? d->tile_columns : 1;
  std::snprintf(d->tile_label, sizeof d->tile_label, "%c - %d", 'A' + tile % columns,
                tile / columns + 1);
  if (!item_check(&d->hud_strings[HUD_TILE_LABEL])) {
    rvpdata_string_obj* s =
        string_center_xy(TILE_LABEL_ID, TILE_LABEL_FONT, d->tile_label, 82, screen_height - 155, 0);
    // The hero's first tile is found while the HUD is still hidden: the label waits with it.
    if (s && !d->hud_shown) hide_string_obj(s);
    item_set(&d->hud_strings[HUD_TILE_LABEL], s ? as_rvhdr(s) : nullptr);
  }
}

const char* check_tarvel_map_data(const cmo* script) {
  if (!script) return "no region script";
  const s32 table = script->string_table;
  u32 columns = 0;
  const u8* types = get_column_types_for_table(script, table, &columns);
  if (!types || get_row_count_for_table(script, table) < 1)
    return "the script names no map data table";
  if (columns < u32(MAP_DATA_COLUMNS)) return "the map data row is too short";
  // The name columns are read as texts: each must be one (or an unused word).
  for (u32 offset : {0x00u, 0x04u, 0x08u, 0x18u, 0x1Cu}) {
    const u8 t = types[offset / 4];
    if (t != CMO_COLUMN_STRING && t != CMO_COLUMN_WORD) return "a map data name is not a text";
  }
  for (u32 offset : {0x3Cu, 0x40u, 0x44u, 0x78u, 0x80u}) {
    const u8 t = types[offset / 4];
    if (t != CMO_COLUMN_FLOAT && t != CMO_COLUMN_WORD) return "a map data distance is not a number";
  }
  return nullptr;
}

s32 tarvel_objective_index(const void* objective_table, s32 rows) {
  if (!objective_table || rows <= 0) return 0;
  const auto* row = static_cast<const u8*>(objective_table);
  for (s32 r = rows - 1; r >= 0; --r) {
    s32 kind, index;
    std::memcpy(&kind, row + r * 32 + 0x18, 4);
    std::memcpy(&index, row + r * 32 + 0x1C, 4);
    if (kind == -1 || get_tarv_profile_value(kind, index) != 0) return r;
  }
  return 0;
}

void load_and_init_tarvel_map_specific_data(s32 region) {
  tarvel_pdata_t* d = tarvel_pdata;
  const tarvel_region_row* row = tarvel_region(region);
  if (row) load_ssf(row->bundle);
  step("initialize_npc_data");
  // The chests' prizes, read once per mode entry.
  if (rv_file_info* prizes = find_section_by_name(TARVEL_PRIZE_FILE))
    load_binary_data(prizes, &chest_data, &tarvel_prize_description_block, &tarvel_data_loaded,
                     CHEST_ITEMS);
  else
    OSReport("duelforge: the region's bundle has no \"%s\"; the chests hold no prizes\n",
             TARVEL_PRIZE_FILE);
  SERVICE(tarvel_services, load_tarvel_tiles)();
  step("generate_door_paths");
  step("tarvel_nav_init");
  step("shadow_collision");
  step("interior_tile");
  step("initialize_tarvel_interior");
  step("tarvel_make_monk_an_npc");
  const tarvel_map_data* m = d->map_data;
  if (const char* extra = m->extra_section.get(); extra && *extra)
    load_art_section_by_name(EXTRA_ART_SLOT, extra);
  const cmo* script = d->region_script;
  d->objective_table = get_data_table_by_name("objective_table");
  d->objective_rows =
      d->objective_table ? get_row_count_for_table_by_pointer(script, d->objective_table) : 0;
  const s32 header = get_table_index_by_pointer(script, get_data_table_by_name("pui_header"));
  const s32 footer = get_table_index_by_pointer(script, get_data_table_by_name("pui_footer"));
  set_pui_tables(script, header, footer);
  step("pui_timed_events");
}

f32 p_setup_tarvel_map() {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return -1.0f;
  // 1. The time-progression pictures a story step left pending.
  if (tarvel_save_data.pending_age_progression) {
    step("display_time_progression_images");
    tarvel_save_data.pending_age_progression = 0;
    fade_from_black(8, 1);
    rvproc_sleep(8.0f);
  }
  // 2. The region, the loading screen, the camera, the mode process made scriptable.
  tarvel_profile* profile = p1_profile_tarvel ? p1_profile_tarvel : &p1_profile.tarvel;
  s32 region = profile->current_region;
  if (region < 0 || region > TARVEL_REGIONS - 1) {
    OSReport("duelforge: the profile names region %d; region 1 is entered\n", region);
    region = 1;
  }
  d->region_number = region;
  display_load_meter(LOAD_METER_SLOT);
  turn_camera_on();
  set_process_as_scriptable(aproc);
  activate_cmdscript();
  // 3. The region's bundle and script, and the map data row read in place.
  const tarvel_region_row* row = tarvel_region(region);
  if (!row || !row->bundle || !row->script) give_up("the disc has no such region");
  load_ssf(row->bundle);
  d->region_script = cmdscript_loadfile_by_name(REGION_SCRIPT_SLOT, row->script);
  if (const char* why = check_tarvel_map_data(d->region_script)) give_up(why);
  d->map_data = static_cast<const tarvel_map_data*>(
      get_data_table(d->region_script, d->region_script->string_table));
  // 4. Shadows, the sound banks, the tracked sounds.
  step("shadow_system_init");
  setup_sound_banks(SOUND_BANKS_ADVENTURE);
  wait_for_sound_banks_to_load();
  step("sound_tracking");
  step("npc_shadow_init");
  // 5. and 6. The hero's animations and model.
  step("hero_animations");
  step("load_hero_model");
  // 7. The common bundle: its art, fonts and string banks.
  if (rv_file_table* common = tarvel_common_files()) load_ssf(common);
  if (rv_file_info* art = find_section_by_name(COMMON_ART))
    load_art_section_language(COMMON_ART_SLOT, art);
  for (s32 f : FONTS) load_font(f);
  for (int i = 0; i < 3; ++i) load_string_bank(STRING_BANK_IDS[i], STRING_BANKS[i]);
  // 8. The time units of the game speed.
  set_tarvel_time_units(game_speed);
  d->time_changed = 1;
  // 9. The pause screens queued.
  const s32 pause_slot = get_pause_menu_ssh();
  if (pause_slot >= 0) {
    unload_section_slot(pause_slot);
    preload_screen_data(TARVEL_INVENTORY_SCREEN, pause_slot);
    preload_screen_data(ADVENTURE_PAUSE_SCREEN, pause_slot);
  }
  // 10. The objective beam and arrow; the HUD hidden.
  make_objective_beam_and_arrow();
  // 11. The region's own data, then the sky.
  load_and_init_tarvel_map_specific_data(region);
  SERVICE(tarvel_services, load_sky)();
  // 12. The HUD, the weather, the far clip plane.
  init_heads_up_display();
  if (d->map_data->weather_on) SERVICE(tarvel_services, start_weather)();
  set_region_far_clip(d->map_data);
  // 13. to 15. Fog, the sky and hero-collision processes, the lights.
  set_region_fog(d->map_data);
  SERVICE(tarvel_services, start_sky_processes)();
  step("p_collide_monk");
  step("lights");
  // 16. The region's saved world, the characters.
  step("full_tarvel_load_from_memcard");
  step("start_running_npcs");
  // 17. The return from a fight.
  if (tarvel_save_data.returning) {
    tarvel_restore_saved_state();
    tarvel_save_data.returning = 0;
    rvproc_sleep(2.0f);
  }
  // 18. The camera placed at the hero.
  place_camera_at_hero(d);
  // 19. The current objective.
  profile->objective_index = tarvel_objective_index(d->objective_table, d->objective_rows);
  // 20. Head tracking.
  set_mode_of_play(MODE_OF_PLAY_ADVENTURE);
  step("p_head_tracking");
  d->camera_turned = 0;
  // 21. Loading done.
  g_game_info.flags[0] |= GI0_LOADING_FINISHED;
  rvproc_sleep(6.0f);
  // 22. Controllers present; the display off.
  while (is_controller_removed()) rvproc_sleep(1.0f);
  turn_camera_off();
  // 23. The return function of a fight.
  if (cmdscript* state = get_cmdscript_for_proc(aproc); state && state->next_function > 0) {
    const s32 f = state->next_function;
    state->next_function = 0;
    step("return_function");
    cmdscript_setup_execution(d->region_script, f);
    cmdscript_execute(d->region_script);
  }
  // 24. The portal arrival.
  if (profile->arrived_by_portal) step("tarvel_hero_portal_in");
  // 25. Region 0 is run by its script.
  if (region == 0) {
    SERVICE(tarvel_services, update_tile_grid)();
    SERVICE(main_loop_services, turn_controllers_on)();
    d->state_flags |= TARVEL_REGION_LOADED;
    cmdscript_setup_execution(d->region_script, REGION_0_FUNCTION);
    cmdscript_execute(d->region_script);
    jump_sleep(p_idle, 0.0f);
  }
  // 26. The HUD, the tile label, the first trigger pass, the ambient sound.
  tarvel_show_hud();
  set_tarvel_tile_label();
  SERVICE(tarvel_services, trigger_update)(1);
  SERVICE(tarvel_services, start_tarvel_ambient_sounds)();
  // 27. Into the loop.
  d->time_changed = 1;
  // The display was turned off at step 22.
  turn_camera_on();
  fade_from_black(5, 0);
  SERVICE(main_loop_services, turn_controllers_on)();
  d->state_flags |= TARVEL_REGION_LOADED;
  jump_sleep(p_tarvel_loop, 0.0f);
}
