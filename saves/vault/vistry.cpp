// vistry.cpp -- the gallery mode: its process chain on the screen engine, the thumbnails and the
// full-screen view of the selected prize with its texts and the characters' biographies, the
// movies and the endings it replays.
#include <cstdio>
#include <cstring>

#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "fight/loop/main_loop.h"
#include "fight/pads/pads.h"
#include "fight/round/round.h"
#include "frontend/attract/attract.h"
#include "frontend/client/client.h"
#include "frontend/menus/menus.h"
#include "frontend/pselect/pselect.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/section/section.h"
#include "platform/os.h"
#include "saves/vault/vault_local.h"
#include "scene/art/art.h"
#include "scene/twod/twod.h"

// Runs the gallery as a mode on the screen engine. p_vistry creates the mode's process, and
// p_vistry_setup picks the gallery kind, loads the prize table and thumbnails, then waits until
// the screen closes. Meanwhile the screen calls back through the service hooks that vistry_install
// fills. Those callbacks share the process data through `vistry`, which is null outside a visit,
// so they test it before use. The count of collection 8169 has to be asked before its textures are
// filled, because counting is what builds `list` and `count`.
s32 gallery_data_loaded = 0;

namespace {

constexpr char SCREEN[] = "common/vistry/vistry_main";
constexpr char ENDING_THUMBS[] = "ending_thumbs.sec";
constexpr char PRIZE_THUMBS[] = "ossary_thumbs.sec";
constexpr char BIO_STRINGS[] = "bio_strings_eng.rvb";
constexpr char BIO_FONT_ART[] = "eu_biofont.sec";
constexpr sec_slot_handle BIO_FONT_SLOT = 0x11005C;
constexpr s32 BIO_FONT = 16;
constexpr u32 BIO_STRING_BANK = 2u << 16;
constexpr s32 THUMB_ART_FILE = 1001;
constexpr s32 FULLSCREEN_EVENT = 8170;
constexpr s32 BIO_PRIZE_KIND_A = 13;
constexpr s32 MIN_THUMBNAILS = 12;

// The header stays first, since the process data is cast between rvhdr and this type. `list` holds
// coffin_data indices, or character numbers in the endings gallery, and only its first `count`
// entries are valid.
struct vistry_pdata_t {
  rvhdr hdr;
  s32 selection;
  s32 count;
  s32 list[COFFIN_ITEMS];
  s32 kind;
  s32 port;
  player_profile* profile;
  item bio_text;
  char page[32];
};

vistry_pdata_t* vistry = nullptr;
char* gallery_texts = nullptr;

// Null in the endings gallery, where the list holds characters and must not index coffin_data. The
// selection is checked against the current count, so selection 3 of 3 entries also gives null.
const coffin_item* selected_item(const vistry_pdata_t* v) {
  if (!v || v->kind == GALLERY_ENDING_KIND || !gallery_data_loaded || !coffin_data) return nullptr;
  if (v->selection < 0 || v->selection >= v->count) return nullptr;
  const s32 i = v->list[v->selection];
  return i >= 0 && i < COFFIN_ITEMS ? &coffin_data[i] : nullptr;
}

// An unlocked ending without a thumbnail name is left out, so it never takes a place in the list
// that could show no picture.
s32 ending_listed(s32 character) {
  return vistry && is_mark_as_unlocked(vistry->profile, UNLOCK_ENDING, character) &&
         get_ending_thumbnail_name(character) != nullptr;
}

s32 get_number_vistry_items() {
  if (!vistry) return 0;
  vistry->count = build_vistry_list(vistry->kind, gallery_data_loaded ? coffin_data : nullptr,
                                    vistry->profile, ending_listed, vistry->list);
  return vistry->count;
}

// Bounded by both counts: with 5 prizes and 12 texture places, places 0 to 4 are filled and the
// other 7 are left as they were.
void create_gallery_image_list(GMTextureInfo_t* info) {
  for (s32 i = 0; i < info->count && vistry && i < vistry->count; ++i) {
    const s32 n = vistry->list[i];
    if (vistry->kind == GALLERY_ENDING_KIND) {
      if (const char* name = get_ending_thumbnail_name(n))
        info->textures[i] = load_named_tga_from_slot(OSSARY_THUMB_SLOT, name);
    } else {
      // The art id carries the file in its high half and the entry in its low half: entry 7 of
      // file 1001 is 0x03E90007. Zero stands for no art.
      const u32 art = gallery_data_loaded && coffin_data
                          ? u32(THUMB_ART_FILE) << 16 | u32(coffin_data[n].art_entry)
                          : 0;
      info->textures[i] = art ? load_tga(OSSARY_THUMB_SLOT, art) : nullptr;
    }
  }
}

// The text is kept as an item and checked again at each use, so the kill, hide and unhide calls do
// nothing when no object comes back.
rvpdata_string_obj* bio_text() {
  return vistry ? reinterpret_cast<rvpdata_string_obj*>(item_check(&vistry->bio_text)) : nullptr;
}

void create_fullscreen_gallery_image_list(GMTextureInfo_t* info) {
  const coffin_item* it = selected_item(vistry);
  if (!it || info->count < 2) return;
  const s32 index = s32(it - coffin_data);
  if (rv_file_table* art = SERVICE(vault_services, ossary_art_file_table)()) load_ssf(art);
  const u32 id =
      load_pix_section(OSSARY_PRIZE_SLOT, coffin_data, index, COFFIN_ITEMS, gallery_data_loaded, 0);
  // The two textures are taken from this slot right below, so its load has to be complete first.
  wait_for_slot_load(OSSARY_PRIZE_SLOT);
  // Keeps the file half of the id and replaces the entry: 0x03EA0000 would give 0x03EA0002 and
  // 0x03EA0003.
  info->textures[0] = load_tga(OSSARY_PRIZE_SLOT, (id & 0xFFFF0000u) | 2);
  info->textures[1] = load_tga(OSSARY_PRIZE_SLOT, (id & 0xFFFF0000u) | 3);
  if (vistry->kind != 0) return;
  load_string_bank(BIO_STRING_BANK, BIO_STRINGS);
  load_art_section_by_name(BIO_FONT_SLOT, BIO_FONT_ART);
  load_font_in_slot(BIO_FONT, BIO_FONT_SLOT, 0, 0);
  // Gallery 0 lists only prize kinds 13 and 14, so the second argument is 0 for kind 13 and 1 for
  // kind 14.
  rvpdata_string_obj* bio = put_bio_text(it->unlock_id, it->prize_kind == BIO_PRIZE_KIND_A ? 0 : 1);
  item_set(&vistry->bio_text, bio ? as_rvhdr(bio) : nullptr);
}

s32 vistry_collection_count(s32 id) {
  if (id != 8169) return 0;
  const s32 n = get_number_vistry_items();
  // Reports at least 12 places even for an empty gallery; 20 prizes report 20.
  return n < MIN_THUMBNAILS ? MIN_THUMBNAILS : n;
}

void vistry_fill_collection(s32 id, GMTextureInfo_t* info) {
  if (!info || !info->textures) return;
  if (id == 8169) create_gallery_image_list(info);
  if (id == 8170) create_fullscreen_gallery_image_list(info);
}

s32 (*other_collection_count)(s32) = nullptr;
void (*other_fill_collection)(s32, GMTextureInfo_t*) = nullptr;

// Answers only for 8169, and only during a visit. Other ids, the count of 8170 included, go to the
// handler that was installed before, or give 0 without one.
s32 chained_count(s32 id) {
  if (vistry && id == 8169) return vistry_collection_count(id);
  return other_collection_count ? other_collection_count(id) : 0;
}

void chained_fill(s32 id, GMTextureInfo_t* info) {
  if (vistry && (id == 8169 || id == 8170)) return vistry_fill_collection(id, info);
  if (other_fill_collection) other_fill_collection(id, info);
}

// A selection outside the list gives an empty string. Ending entries are character numbers, so
// their caption is the character's name and not a blurb.
const char* get_coffin_blurb() {
  if (!vistry || vistry->selection < 0 || vistry->selection >= vistry->count) return "";
  if (vistry->kind == GALLERY_ENDING_KIND)
    return global_player_data[vistry->list[vistry->selection]].name;
  const coffin_item* it = selected_item(vistry);
  return it ? it->blurb.get() : nullptr;
}

const char* get_long_coffin_description() {
  const coffin_item* it = selected_item(vistry);
  return it ? it->description.get() : nullptr;
}

const char* page_number_string() {
  if (!vistry) return nullptr;
  // The text is written into the process data, so the returned pointer holds only until the next
  // call or the end of the visit.
  get_gallery_page_number_string(vistry->page, sizeof vistry->page, vistry->selection,
                                 vistry->count);
  return vistry->page;
}

void vistry_set_current_selection(s32 selection) {
  if (vistry) vistry->selection = selection;
}

s32 movie_tap_out(MoviePlayerSetup*) {
  return vistry &&
         (check_switch_edge(vistry->port, ROW_START) || check_switch_edge(vistry->port, ROW_RDN));
}

void start_loading_vistry_image() {
  vistry_pdata_t* v = vistry;
  if (!v || v->count <= 0) return;
  // movie_tap_out tests this same switch, so the press that chose the entry is consumed before it
  // could count there too.
  eat_switch_edge(v->port, ROW_RDN);
  const bool inside = v->selection >= 0 && v->selection < v->count;
  if (v->kind == GALLERY_ENDING_KIND) {
    if (!inside) return;
    pause_screen_engine(1);
    run_ending(v->list[v->selection]);
    // Consumes a press made during the ending while the screen engine is still paused, so that the
    // resumed screen does not take it as a new choice.
    eat_switch_edge(v->port, ROW_RDN);
    pause_screen_engine(0);
    fade_from_black(8, 1);
    return;
  }
  const coffin_item* it = selected_item(v);
  if (!it) return;
  switch (vistry_select_action(*it)) {
    case VISTRY_PLAY_MOVIE: play_movie(it->unlock_id, movie_tap_out); return;
    case VISTRY_NOTHING: return;
    default: break;
  }
  if (rv_file_table* art = SERVICE(vault_services, ossary_art_file_table)()) load_ssf(art);
  load_pix_section(OSSARY_PRIZE_SLOT, coffin_data, s32(it - coffin_data), COFFIN_ITEMS,
                   gallery_data_loaded, 0);
  // Fired after the picture's section is requested; create_fullscreen_gallery_image_list requests
  // it again and does the waiting.
  fire_screen_forge_event(FULLSCREEN_EVENT, 1);
}

void kill_vistry_bio_text() {
  if (rvpdata_string_obj* t = bio_text()) destroy_string_obj(t);
  if (vistry) vistry->bio_text = {};
}
void unhide_vistry_bio_text() {
  if (rvpdata_string_obj* t = bio_text()) unhide_string_obj(t);
}
void hide_vistry_bio_text() {
  if (rvpdata_string_obj* t = bio_text()) hide_string_obj(t);
}

}  // namespace

// ---- The mode chain -----------------------------------------------------------------------------

f32 p_vistry() {
  set_section_memory_scheme(SMM_OSSARY);
  rvhdr* data = nullptr;
  rvproc* process = _create_rvproc_generic_bigstack(OSSARY_MODE_PID, OSSARY_MODE_PRIORITY,
                                                    p_vistry_setup, sizeof(vistry_pdata_t), &data);
  if (!process || !data) {
    OSReport("duelforge: the gallery's process could not be made; back to the attract mode\n");
    gamelogic_jump(JUMP_ATTRACT, SERVICE(main_loop_services, p_attract_mode));
    return -1.0f;
  }
  // p_vistry_setup takes its data from `vistry`, so the pointer has to be set before the new
  // process first runs.
  vistry = reinterpret_cast<vistry_pdata_t*>(data);
  return -1.0f;
}

f32 p_vistry_setup() {
  vistry_pdata_t* v = vistry;
  zero_pdata_payload(sizeof(vistry_pdata_t), as_rvhdr(v));
  set_mode_of_play(MODE_OF_PLAY_VAULT_GALLERY);
  const s32 player = menu_player == 1 ? 1 : 0;
  v->port = g_game_info.players[player].port;
  set_player_state(&g_game_info.players[player], PLYR_CONTROL_HUMAN);
  if (player == 1) move_profile_p1_to_p2();
  v->profile = player == 0 ? &p1_profile : &p2_profile;
  winner_for_ending = player;
  // Cleared before the load, so that when the record is not found the prize lookups give null and
  // the list stays empty, except for endings.
  gallery_data_loaded = 0;
  v->kind = get_menu_mode_sub_var() - GALLERY_FIRST_SUB_MODE;
  if (v->kind < 0 || v->kind >= GALLERY_KINDS) v->kind = 0;
  if (rv_file_table* t = SERVICE(vault_services, galleryart_file_table)()) load_ssf(t);
  if (rv_file_info* record = find_section_by_name("ossarydata.bin"))
    load_binary_data(record, &coffin_data, &gallery_texts, &gallery_data_loaded, COFFIN_ITEMS);
  load_art_section_by_name(OSSARY_THUMB_SLOT,
                           v->kind == GALLERY_ENDING_KIND ? ENDING_THUMBS : PRIZE_THUMBS);
  if (rv_file_table* art = SERVICE(vault_services, ossary_art_file_table)()) load_ssf(art);
  if (!load_screen(SCREEN, OSSARY_SCREEN_SLOT, as_rvhdr(v), 1))
    OSReport("duelforge: the gallery's screen %s cannot be opened\n", SCREEN);
  else {
    SERVICE(menu_services, turn_camera_on)();
    turn_controllers_on();
    disable_all_ports_but_me(v->port);
    // The callbacks use the prize table and `vistry` for as long as the screen is open, so both
    // are released only after this wait.
    wait_for_screen_close();
  }
  unload_binary_data(&coffin_data, &gallery_texts, &gallery_data_loaded);
  // The hooks stay installed after the visit; with `vistry` null the chained ones forward every id
  // again.
  vistry = nullptr;
  gamelogic_jump(JUMP_MENUS, p_main_menu);
  return -1.0f;
}

void vistry_install() {
  // Saves the earlier handler only when it is not already ours. Without this test a second install
  // would make chained_count its own successor, and it would call itself without end.
  if (gamevar_services.texture_collection_count != chained_count)
    other_collection_count = gamevar_services.texture_collection_count;
  if (gamevar_services.fill_texture_collection != chained_fill)
    other_fill_collection = gamevar_services.fill_texture_collection;
  gamevar_services.texture_collection_count = chained_count;
  gamevar_services.fill_texture_collection = chained_fill;
  gamevar_services.get_coffin_blurb = get_coffin_blurb;
  gamevar_services.get_long_coffin_description = get_long_coffin_description;
  gamevar_services.get_gallery_page_number_string = page_number_string;
  gamevar_services.vistry_set_current_selection = vistry_set_current_selection;
  screen_client_services.start_loading_vistry_image = start_loading_vistry_image;
  screen_client_services.kill_vistry_bio_text = kill_vistry_bio_text;
  screen_client_services.unhide_vistry_bio_text = unhide_vistry_bio_text;
  screen_client_services.hide_vistry_bio_text = hide_vistry_bio_text;
}
