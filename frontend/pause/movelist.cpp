// movelist.cpp -- the move list the pause menu shows: a page for each fighting style and one for
// the special moves, built from the character script's move-list table with the button texts
// written for the player's own buttons and facing, the style pictures, paging over empty pages
// and the counter of the highlighted row.

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "fight/cams/cams.h"
#include "fight/fighter/fighter.h"
#include "fight/gameutil/gameutil.h"
#include "frontend/client/client.h"
#include "frontend/pause/pause.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/scriptdef/script_builtins.h"
#include "particles/twod/pfx2d.h"
#include "platform/os.h"
#include "scene/art/art.h"
#include "scene/twod/twod.h"

const rv_vtbl vtbl_movelist = {not_rvproc, is_rvpdata, not_rvsobj, not_rvmaterial,
                               vdestroy_movelist};

namespace {

constexpr s32 PICTURE_LIFT = 392;          // the pictures' top, up from the screen's bottom
constexpr s32 SPECIAL_PICTURE_HALF = 111;  // half the special page's picture
constexpr s32 PICTURE_LAYER = 0;

// The character script's move-list table: its rows and their count, or null when the script has
// no such table or its columns are not {integer, text, text, text, integer}.
const movelist_table_row* find_movelist_table(const cmo* script, s32* rows) {
  *rows = 0;
  if (!script) return nullptr;
  for (s32 n = 1; n <= script->table_count; ++n) {
    const char* name = get_name_of_table(script, n);
    if (!name || strcasecmp(name, MOVELIST_TABLE) != 0) continue;
    u32 columns = 0;
    const u8* types = get_column_types_for_table(script, n, &columns);
    const bool text[5] = {false, true, true, true, false};
    bool shaped = types && columns == 5;
    for (u32 c = 0; shaped && c < columns; ++c) shaped = (types[c] == CMO_COLUMN_STRING) == text[c];
    if (!shaped) {
      OSReport("duelforge: the move-list table of %s is not {page, name, extra, buttons, move}\n",
               script->name);
      return nullptr;
    }
    *rows = get_row_count_for_table(script, n);
    return static_cast<const movelist_table_row*>(get_data_table(script, n));
  }
  return nullptr;
}

// A picture of the list, hidden, centred on x, its top at screen height - PICTURE_LIFT; drawn
// while normal 2D items are off.
void make_page_picture(movelist_pdata* list, s32 page, RwTexture* texture, s32 left) {
  if (!texture) return;
  rvpdata_screen_obj* picture = load_2d_pfxobj_with_texture(
      MOVELIST_PICTURE_ID, texture, SCREEN_OBJ_HIDDEN | SCREEN_OBJ_SHOW_SUPPRESSED, PICTURE_LAYER);
  if (!picture) return;
  picture->x = left;
  picture->y = screen_height - PICTURE_LIFT;
  item_set(&list->pages[page].picture, &picture->hdr);
}

s32 texture_width(const RwTexture* texture) {
  return texture && texture->raster ? texture->raster->width : 0;
}

void write_counter(movelist_pdata* list, s32 first, s32 count) {
  std::snprintf(list->counter, sizeof list->counter, "%d / %d", first, count);
}

// Page step: on from the page by step (wrapping) to a page with rows; step 0 keeps a page that
// has rows. With no rows anywhere the page is 0. Then only that page's picture shows.
void change_page(movelist_pdata* list, s32 step) {
  const s32 count = list->page_count;
  s32 page = list->page;
  if (count <= 0) {
    page = 0;
  } else if (step != 0 || page < 0 || page >= count || list->pages[page].count == 0) {
    const s32 by = step < 0 ? -1 : 1;
    s32 tries = 0;
    do {
      page += by;
      if (page >= count) page = 0;
      if (page < 0) page = count - 1;
    } while (list->pages[page].count == 0 && ++tries < count);
    if (list->pages[page].count == 0) page = 0;
  }
  list->page = page;
  hide_or_show_2d_obj_by_id(1, MOVELIST_PICTURE_ID);
  if (rvhdr* picture = item_check(&list->pages[page].picture))
    unhide_screen_obj(reinterpret_cast<rvpdata_screen_obj*>(picture));
}

const plyr_info_struct& paused_player() { return g_game_info.players[pause_player == 1 ? 1 : 0]; }

}  // namespace

movelist_pdata* movelist_current() {
  rvhdr* data = get_screen_pdata();
  return data && data->vtbl.get() == &vtbl_movelist ? reinterpret_cast<movelist_pdata*>(data)
                                                    : nullptr;
}

void vdestroy_movelist(rvhdr* data) {
  auto* list = reinterpret_cast<movelist_pdata*>(data);
  for (movelist_page& page : list->pages)
    if (rvhdr* picture = item_check(&page.picture)) rvhdr_destroy(picture);
  toggle_normal_2d_rendering(1);
  data->instance = 0;
  rvhdr_memfree(data);
}

void init_movelist(movelist_pdata* list, rvpdata_plyr* fighter) {
  list->page = fighter ? fighter->active_style : 0;
  list->page_count = 0;
  s32 rows = 0;
  const movelist_table_row* table = find_movelist_table(fighter ? fighter->script : nullptr, &rows);
  for (s32 r = 0; table && r < rows; ++r) {
    const movelist_table_row& row = table[r];
    // The page comes from script data: a row naming no page is left out.
    if (row.page < 0 || row.page >= MOVELIST_PAGES) continue;
    if (row.page == MOVELIST_SPECIAL_PAGE && !is_special_move_available(fighter, row.special_move))
      continue;
    if (list->page_count < row.page + 1) list->page_count = row.page + 1;
    movelist_page& page = list->pages[row.page];
    if (page.count >= MOVELIST_ROWS) continue;
    const s32 n = page.count++;
    char* buttons = page.buttons[n];
    std::snprintf(buttons, MOVELIST_BUTTON_TEXT, "%s", row.button ? row.button.get() : "");
    rewrite_button_string(movelist_charmap, buttons, list->facing_left, list->map.rows);
    page.rows[n][0] = row.name ? row.name.get() : "";
    page.rows[n][1] = buttons;
    page.rows[n][2] = row.extra && row.extra.get()[0] ? row.extra.get() : " ";
  }
  for (s32 style = 0; fighter && style < 3; ++style) {
    if (!fighter->styles[style]) continue;
    RwTexture* texture = SERVICE(pause_services, style_picture)(fighter, style);
    make_page_picture(list, style, texture, screen_width / 2 - texture_width(texture) / 2);
  }
  if (list->page_count > MOVELIST_SPECIAL_PAGE)
    make_page_picture(list, MOVELIST_SPECIAL_PAGE,
                      load_named_tga_from_slot(MOVELIST_SPECIAL_SLOT, MOVELIST_SPECIAL_PICTURE),
                      screen_width / 2 - SPECIAL_PICTURE_HALF);
  change_page(list, 0);
  const s32 n = list->page_count > 0 ? list->pages[list->page].count : 0;
  write_counter(list, n > 0 ? 1 : 0, n);
}

void start_movelist() {
  destroy_rvprocs_pid(PID_MOVELIST);
  auto* list = reinterpret_cast<movelist_pdata*>(get_rvhdr(&vtbl_movelist, sizeof(movelist_pdata)));
  if (!list) return;
  std::memset(reinterpret_cast<u8*>(list) + sizeof(rvhdr), 0, sizeof *list - sizeof(rvhdr));
  rvproc* process = create_rvproc(MOVELIST_PRIORITY, get_rvproc_bigstack(nullptr), PID_MOVELIST,
                                  p_loop_movelist, &list->hdr);
  if (!process) return;
  process->flags |= RVPROC_RUN_PAUSED;
  plyr_info_struct& player = const_cast<plyr_info_struct&>(paused_player());
  const plyr_info_struct& opponent = g_game_info.players[&player == &g_game_info.players[0]];
  list->player = &player;
  if (player.obj && opponent.obj)
    list->facing_left = is_a_to_the_right_of_b(player.obj.get(), opponent.obj.get()) ? 1 : 0;
  set_game_switch_map(&player);
  const s32 port = player.port;
  if (port >= 0 && port < PORT_COUNT && g_game_info.ports[port].map)
    list->map = *g_game_info.ports[port].map;
  else
    list->map = default_switch_map;
  set_default_switch_map(&player);
  screen_share_pdata(&list->hdr);
  init_movelist(list, player.pdata.get());
  toggle_normal_2d_rendering(0);
}

f32 p_loop_movelist() {
  for (;;) {
    const char* screen = get_current_screen_name();
    if (!screen || std::strcmp(screen, MOVELIST_SCREEN) != 0) return -1.0f;
    rvproc_sleep(1.0f);
  }
}

void movelist_change_style(s32 step) {
  if (movelist_pdata* list = movelist_current()) change_page(list, step);
}

void movelist_change_move(s32 index) {
  movelist_pdata* list = movelist_current();
  if (!list) return;
  const s32 count = list->page_count > 0 ? list->pages[list->page].count : 0;
  s32 first = index + 1;
  if (first > count) first = count;
  if (first < 1) first = count > 0 ? 1 : 0;
  write_counter(list, first, count);
}

s32 get_movelist_strings(char*** rows, s32& columns) {
  columns = 3;
  *rows = nullptr;
  movelist_pdata* list = movelist_current();
  if (!list || list->page_count <= 0) return 0;
  movelist_page& page = list->pages[list->page];
  if (page.count == 0) return 0;
  *rows = const_cast<char**>(&page.rows[0][0]);
  return page.count;
}

const char* movelist_get_counter() {
  movelist_pdata* list = movelist_current();
  return list ? list->counter : nullptr;
}

const char* movelist_get_character_name() {
  if (!movelist_current()) return nullptr;
  const s32 character = paused_player().character;
  if (character < 0 || character >= NO_CHARACTER) return nullptr;
  return global_player_data[character].name;
}
