// install.cpp -- the entries the profile and card screens fill in the tables of the screen
// client, the variable bank, the card layer, the main menu and the profile load.

#include "fight/gameutil/gameutil.h"
#include "frontend/menus/menus.h"
#include "saves/screens/screens.h"

SERVICE_TABLE_DEFINE(screens_services, SCREENS_SERVICES, saves_screens);

namespace {

// The variable bank's shared entries as the modules installed before these screens left them:
// the ids these screens do not own go on to them (the player select's pictures among them).
s32 (*other_string_matrix)(s32, char***, s32&) = nullptr;
s32 (*other_collection_count)(s32) = nullptr;
void (*other_fill_collection)(s32, GMTextureInfo_t*) = nullptr;

// The string matrices these screens own: the panes' names, the sigil lookup's lists, the slot
// names and the view screen's statistics; any other id goes to the entry installed before.
s32 screens_string_matrix(s32 id, char*** out, s32& columns) {
  *out = nullptr;
  columns = 1;
  switch (id) {
    case 8164:
    case 8165: return get_mcard_text_matrix(id - 8164, out);
    case 8171:
    case 8172: return ppl_get_multi_profile_names(id - 8171, out);
    case 12300: return get_storage_device_name_list(out);
    case 12301:
      columns = 3;  // the three kinds of play by their three counts
      return get_current_profile_stats(out) / 3;
    default: return other_string_matrix ? other_string_matrix(id, out, columns) : 0;
  }
}

s32 screens_collection_count(s32 id) {
  if (id == 8173 || id == 8174) return ppl_get_multi_profile_count(id - 8173);
  if (id == PROFILE_ICON_COLLECTION) return PROFILE_ICONS;
  return other_collection_count ? other_collection_count(id) : 0;
}

void screens_fill_collection(s32 id, GMTextureInfo_t* info) {
  if (!info || !info->textures) return;
  switch (id) {
    case 8162:
    case 8163:
      if (info->count >= MEMCARD_PROFILE_SLOTS) create_mc_icon_list(id - 8162, info->textures);
      return;
    case 12302:
      if (info->count >= CAROUSEL_ICONS) ppv_view_profile_icon_list(info->textures);
      return;
    case PROFILE_ICON_COLLECTION:
      for (s32 icon = 0; icon < info->count && icon < PROFILE_ICONS; ++icon)
        info->textures[icon] = profile_icon_texture(icon, true, SCREENS_ART_SLOT);
      return;
    case 8173:
    case 8174:
      ppl_get_multi_profile_icons(SERVICE(screens_services, entered_sigil)(id - 8173),
                                  info->textures, info->count);
      return;
    default:
      if (other_fill_collection) other_fill_collection(id, info);
      return;
  }
}

// The profile load's lookup: always a search made; card -1 when nothing was chosen.
s32 scan_for_profile_load(s32 player, const u8* code, const char*, s32* card, s32* slot) {
  s32 status = SCAN_NONE;
  if (!code || !scan_storage_for_code(&status, player, code, card, slot)) *card = *slot = -1;
  return 0;
}

}  // namespace

void screens_install() {
  screens_services.entered_sigil = pselect_entered_sigil;
  gamevar_services.get_left_storage_device_status = get_left_storage_device_status;
  gamevar_services.get_right_storage_device_display_status =
      get_right_storage_device_display_status;
  gamevar_services.get_storage_device_name = get_storage_device_name;
  gamevar_services.get_storage_device_space_needed = get_storage_device_space_needed;
  gamevar_services.add_to_wls_left_cursor = add_to_wls_left_cursor;
  gamevar_services.set_memcard_cursor_for = set_memcard_cursor_for;
  gamevar_services.pne_is_name_already_used = pne_is_name_already_used;
  gamevar_services.ppc_get_code_state = ppc_get_code_state;
  gamevar_services.ppc_set_current_icon_selection = ppc_set_current_icon_selection;
  gamevar_services.ppc_set_button_answer = ppc_set_button_answer;
  gamevar_services.ppc_transition_pause = ppc_transition_pause;
  gamevar_services.get_current_create_a_profile_name = get_current_create_a_profile_name;
  gamevar_services.ppv_update_profile_cursor = ppv_update_profile_cursor;
  gamevar_services.ppv_get_current_profile_name = ppv_get_current_profile_name;
  gamevar_services.ppv_get_current_profile_zells = ppv_get_current_profile_zells;
  gamevar_services.ppv_get_current_profile_arcade_finishes =
      ppv_get_current_profile_arcade_finishes;
  // Installing twice must not make these screens their own successor.
  if (gamevar_services.fill_string_matrix != screens_string_matrix)
    other_string_matrix = gamevar_services.fill_string_matrix;
  if (gamevar_services.texture_collection_count != screens_collection_count)
    other_collection_count = gamevar_services.texture_collection_count;
  if (gamevar_services.fill_texture_collection != screens_fill_collection)
    other_fill_collection = gamevar_services.fill_texture_collection;
  gamevar_services.fill_string_matrix = screens_string_matrix;
  gamevar_services.texture_collection_count = screens_collection_count;
  gamevar_services.fill_texture_collection = screens_fill_collection;

  screen_client_services.set_ppwls_input_done = set_ppwls_input_done;
  screen_client_services.reset_ppwls_timeout = reset_ppwls_timeout;
  screen_client_services.format_or_recreate_left_device = format_or_recreate_left_device;
  screen_client_services.format_or_recreate_right_device = format_or_recreate_right_device;
  screen_client_services.pp_name_entry_proces_char_entry = pp_name_entry_proces_char_entry;

  memcard_services.reset_ppwls_timeout = reset_ppwls_timeout;

  menu_services.p_create_profile = p_create_profile;
  menu_services.p_view_profile = p_view_profile;
  menu_services.p_delete_profile = p_delete_profile;

  gameutil_services.scan_storage_for_code = scan_for_profile_load;
}
