// load_screen.cpp -- the loading tables and their rotating counters, and the load screen: a
// picture of the table over a dark box, framed by two lines, with the "loading" sign and a meter
// that fills as the files arrive.

#include <algorithm>

#include "fight/loading/loading.h"
#include "fight/util/util.h"
#include "frontend/client/client.h"
#include "kernel/proc/rv_services.h"
#include "particles/twod/pfx2d.h"
#include "platform/os.h"
#include "scene/glue/gcutils.h"
#include "scene/twod/twod.h"

namespace {

constexpr s32 FADEBOX_LAYER = 53, PICTURE_LAYER = 52, METER_LAYER = 51, IMAGE_LAYER = 50;
constexpr s32 PICTURE_Y = 112;
constexpr s32 LEFT_HALF_WIDTH = 512;
constexpr s32 LINE_ABOVE = 3, LINE_BELOW = 257;  // pixels from the picture's top
constexpr s32 IMAGE_X = 360, IMAGE_Y = 115;
constexpr s32 WIDE_IMAGE_X = 380;  // from the left of the 640 pixels in the middle
constexpr s32 METER_FROM_IMAGE_X = 57, METER_FROM_IMAGE_Y = 24;
constexpr f32 METER_SPAN = 183.0f;
constexpr s32 EXPECTED_ADVENTURE = 11, EXPECTED_BOARD_GAME = 10, EXPECTED_OTHER = 30;

const loading_table_row* realm_table(s32 realm) {
  if (realm < LOADING_REALM_FIRST || realm > LOADING_REALM_LAST) realm = LOADING_REALM_FIRST;
  return loading_disc.realms[realm];
}

// The settings' counter of the mode's kind of loading picture.
s32& loading_counter() {
  switch (rv_mode_of_play()) {
    case MODE_OF_PLAY_PUZZLE: return game_settings.loading_picture[LOADING_PICTURE_PUZZLE];
    case MODE_OF_PLAY_ADVENTURE:
    case MODE_OF_PLAY_ADVENTURE_FIGHT:
      return game_settings.loading_picture[LOADING_PICTURE_ADVENTURE];
    case MODE_OF_PLAY_BOARD_GAME: return game_settings.loading_picture[LOADING_PICTURE_BOARD_GAME];
    default: return game_settings.loading_picture[LOADING_PICTURE_GENERAL];
  }
}

s32 table_rows(const loading_table_row* table) {
  s32 n = 0;
  while (table && table[n].left != LOADING_TABLE_END) ++n;
  return n;
}

// The row the counter points at, the counter moved on. A counter at the table's end starts
// again at row 0, and so does one that points beyond it (the settings come from the card).
s32 take_row(const loading_table_row* table) {
  s32& counter = loading_counter();
  if (counter < 0 || counter >= table_rows(table)) counter = 0;
  return counter++;
}

load_screen_pdata* screen_data() { return reinterpret_cast<load_screen_pdata*>(apdata); }

// A picture of the screen, owned by the screen's process so that it dies with it; null when the
// art lacks it.
rvpdata_screen_obj* own_picture(rvpdata_screen_obj* picture, s32 x, s32 y) {
  if (!picture) return nullptr;
  picture->x = x;
  picture->y = y;
  rv_insert(&picture->hdr, &aproc->owned_list);
  return picture;
}

rvpdata_screen_obj* named_picture(s32 slot, const char* name, s32 x, s32 y, s32 layer) {
  return own_picture(load_named_2d_pfxobj(slot, LOAD_SCREEN_OBJECT_ID, name, 0, layer), x, y);
}

rvpdata_screen_obj* art_picture(s32 slot, u32 art_id, s32 x, s32 y, s32 layer) {
  return own_picture(load_2d_pfxobj(slot, LOAD_SCREEN_OBJECT_ID, art_id, 0, layer), x, y);
}

void set_meter_width(load_screen_pdata* d, s32 width) {
  auto* meter = reinterpret_cast<rvpdata_screen_obj*>(item_check(&d->meter));
  if (!meter || !meter->raster) return;
  meter->scale_x = f32(width) / f32(RwRasterGetWidth(meter->raster));
}

// The screen's art read into its slot, and its pictures made. A picture the art lacks is left
// out; the screen then shows what it has.
void set_up_screen(load_screen_pdata* d) {
  const s32 slot = d->slot;
  const loading_table_row* table = d->table;
  const loading_table_row* row =
      table && table[d->row].left != LOADING_TABLE_END ? &table[d->row] : nullptr;
  unload_section_slot(slot);
  load_ssf(loading_disc.pictures_bundle);
  load_art_section_async_language(slot, loading_disc.common_art);
  if (row) add_art_section_async(slot, row->section);
  wait_for_slot_load(slot);

  if (rvpdata_screen_obj* box = named_picture(slot, "FADEBOX", -50, -50, FADEBOX_LAYER)) {
    box->scale_x = 50;
    box->scale_y = 40;
  }
  rvpdata_screen_obj* meter = named_picture(slot, "LOADING_METER", 0, 0, METER_LAYER);
  if (meter) {
    item_set(&d->meter, &meter->hdr);
    set_meter_width(d, 0);
  } else {
    OSReport("duelforge: the load screen has no \"LOADING_METER\"; it goes on without a meter\n");
  }
  const s32 x = -32 - (screen_width - 640) / 2;
  if (row) {
    art_picture(slot, row->left, x, PICTURE_Y, PICTURE_LAYER);
    if (row->right != LOADING_NO_RIGHT_HALF)
      art_picture(slot, row->right, x + LEFT_HALF_WIDTH, PICTURE_Y, PICTURE_LAYER);
  }
  for (s32 y : {PICTURE_Y - LINE_ABOVE, PICTURE_Y + LINE_BELOW})
    if (rvpdata_screen_obj* line = named_picture(slot, "LOADING_LINE", 0, y, PICTURE_LAYER)) {
      line->scale_x = 640;
      line->scale_y = 1;
    }
  const s32 image_x = is_widescreen_mode() ? (screen_width - 640) / 2 + WIDE_IMAGE_X : IMAGE_X;
  named_picture(slot, "LOADING_IMAGE", image_x, IMAGE_Y, IMAGE_LAYER);
  if (meter) {
    meter->x = image_x + METER_FROM_IMAGE_X;
    meter->y = IMAGE_Y + METER_FROM_IMAGE_Y;
  }
}

bool loading_finished() { return (g_game_info.flags[0] & GI0_LOADING_FINISHED) != 0; }

}  // namespace

const loading_table_row* get_loading_table() {
  switch (rv_mode_of_play()) {
    case MODE_OF_PLAY_PUZZLE: return loading_disc.puzzle;
    case MODE_OF_PLAY_BOARD_GAME: return loading_disc.board_game;
    case MODE_OF_PLAY_ADVENTURE:
    case MODE_OF_PLAY_ADVENTURE_FIGHT:
      return realm_table(SERVICE(gamelogic_services, adventure_realm)());
    default: return loading_disc.fight;
  }
}

f32 get_num_sections_to_load() {
  switch (rv_mode_of_play()) {
    case MODE_OF_PLAY_ADVENTURE: return EXPECTED_ADVENTURE;
    case MODE_OF_PLAY_BOARD_GAME: return EXPECTED_BOARD_GAME;
    default: return EXPECTED_OTHER;
  }
}

s32 load_meter_width(s32 loaded, f32 expected) {
  const f32 share = expected > 0 ? std::clamp(f32(loaded) / expected, 0.0f, 1.0f) : 1.0f;
  return s32(METER_SPAN * share * 0.5f);
}

void start_load_screen(s32 slot) {
  u8& flags = g_game_info.flags[0];
  flags = u8((flags & ~GI0_LOADING_FINISHED) | GI0_LOADING);
  init_file_loading_table();
  if (!proc_create(p_load_screen, PID_LOAD_SCREEN)) {
    OSReport("duelforge: the load screen cannot be made; loading goes on without it\n");
    flags &= u8(~GI0_LOADING);
    return;
  }
  auto* d = reinterpret_cast<load_screen_pdata*>(kiq_generic_pdata);
  static_assert(sizeof(load_screen_pdata) == PROC_CREATE_DATA_BYTES);
  item_clear(&d->meter);
  d->table = get_loading_table();
  d->row = take_row(d->table);
  d->slot = slot;
  d->expected = get_num_sections_to_load();
}

void display_load_meter(s32 slot) { start_load_screen(slot); }

s32 is_load_meter_active() { return (g_game_info.flags[0] & GI0_LOADING) ? 1 : 0; }

f32 p_load_screen() {
  set_up_screen(screen_data());
  rvproc_sleep(1.0f);
  while (!loading_finished()) {
    load_screen_pdata* d = screen_data();
    set_meter_width(d, load_meter_width(num_files_loaded, d->expected));
    rvproc_sleep(1.0f);
  }
  load_screen_pdata* d = screen_data();
  set_meter_width(d, LOAD_METER_FULL);
  rvproc_sleep(f32(LOAD_SCREEN_CLOSE_TICKS));
  delete_screen_obj_oid(LOAD_SCREEN_OBJECT_ID);
  unload_section_slot(screen_data()->slot);
  g_game_info.flags[0] &= u8(~GI0_LOADING);
  return -1.0f;
}
