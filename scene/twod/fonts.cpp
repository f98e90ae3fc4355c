// fonts.cpp -- the font table loaded on demand from the art, and the text objects of the
// screen list: creation with their alignment rules, updates, hiding, drawing and destruction;
// the 2D layer's service table and install.

#include <cstring>
#include <strings.h>

#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_services.h"
#include "scene/twod/twod_local.h"

// Keeps a table of fonts that are loaded on request, and builds text objects that are laid out
// once and then drawn from stored positions. A font must be loaded before text is made with it,
// because the creation functions never load one. string_xy puts its object on the screen list,
// while create_wrapped_string leaves drawing to its caller. Changing the text or an alignment
// recomputes the draw position through place_x and place_y, and render_string_obj only reads the
// result.
SERVICE_TABLE_DEFINE(twod_services, TWOD_SERVICES, scene_twod);

namespace {
// Packs the file number into the high half and the item into the low half: art(1, 0x12) is
// 0x10012. Items must stay below 0x10000 or they would change the file number.
constexpr u32 art(u32 file, u32 item) { return file << 16 | item; }
}  // namespace

// A font number is an index into this table, so rows must keep their places, and the empty ones
// hold the numbers after them in position.
font_table_row font_table[FONT_COUNT] = {
    {"MENU_SMALL_FONT", art(1, 0x12), art(1, 0x05), 0, {}},
    {"MENU_LARGE_FONT", art(1, 0x13), art(1, 0x06), 0, {}},
    {"TITLE_SMALL_FONT", art(1, 0x10), art(1, 0x03), 0, {}},
    {"TITLE_MEDIUM_FONT", art(1, 0x11), art(1, 0x04), 0, {}},
    {"BAR_NUMBERFONT", art(1, 0x14), art(1, 0x07), 0, {}},
    {"BAR_PLYRNAMEFONT", art(1, 0x15), art(1, 0x08), 0, {}},
    {"TITLE_LARGE_FONT", art(1, 0x0F), art(1, 0x02), 0, {}},
    {"MOVELIST_FONT", art(1, 0x0E), art(1, 0x01), 0, {}},
    {"GENERAL_FONT", art(1, 0x0D), art(1, 0x00), 0, {}},
    {"GENERAL_ALT_FONT", art(1, 0x16), art(1, 0x09), 0, {}},
    {"PUZZLE_BLACK_NUMBERS", art(0x802, 9), art(0x802, 5), 0x70033, {}},
    {"PUZZLE_ORANGE_NUMBERS", art(0x802, 0xA), art(0x802, 6), 0x70033, {}},
    {"PUZZLE_LARGE_ORANGE_FONT", art(0x802, 0xC), art(0x802, 8), 0x70033, {}},
    {"PUZZLE_SMALL_FONT", art(0x802, 0xB), art(0x802, 7), 0x70033, {}},
    {"GALLERY_BOLD_FONT", art(0xA8C, 8), art(0xA8C, 0), 0x60030, {}},
    {"GALLERY_FONT", art(0xA92, 5), art(0xA92, 0), 0x60027, {}},
    {"ADVENTURE_FONT", art(0x149, 1), art(0x149, 0), 0x90046, {}},
    {"LARGE_FONT", art(2, 0x2C), art(2, 1), 0x10005, {}},
    // Rows 18 to 31: the fight's own fonts, the round clock's (20) and the announcements' (29) in
    // the fighting art, whose items 2 to 16 are models; the practice input log's glyphs (31) are
    // the system art's small face of font 0. The other rows hold no font.
    {},  // 18
    {},  // 19
    {"BAR_CLOCKFONT", art(2, 0x35), art(2, 0x11), 0x10005, {}},
    {},  // 21
    {},  // 22
    {},  // 23
    {},  // 24
    {},  // 25
    {},  // 26
    {},  // 27
    {},  // 28
    {"FIGHT_TEXT_FONT", art(2, 0x36), art(2, 0), 0x10005, {}},
    {},  // 30
    {"PRACTICE_FONT", art(1, 0x12), art(1, 0x05), 0, {}},
};

// ---- Fonts ----------------------------------------------------------------------------------

void delayed_free(void* block) { free_mem_delayed(block, 4); }

void init_font_system() { pfxfont_system_init(get_mem, delayed_free); }

void twod_install() {
  rv_services.init_2d_obj_lists = init_2d_obj_lists;
  rv_services.init_font_system = init_font_system;
}

// Fills a row on first use and returns it. A failed load also returns the row's address, with no
// texture or metrics in it, so a non-null result does not prove that the font can be used; the
// texture marks a row as loaded, and a failed one is tried again on the next call.
pfxfont_font* load_font_in_slot(s32 font, sec_slot_handle slot, u32 texture_id, u32 metrics_id) {
  if (font < 0 || font >= FONT_COUNT) return nullptr;
  font_table_row& row = font_table[font];
  // A loaded row is returned as it is, whatever slot and ids are passed; loading other art into it
  // needs unload_font first.
  if (row.font.texture) return &row.font;
  RwTexture* texture = SERVICE(twod_services, load_tga)(slot, texture_id);
  u32 size = 0;
  void* block = SERVICE(twod_services, load_binary_block)(slot, metrics_id, &size);
  const char* error = nullptr;
  font_metrics* metrics = block ? pfxfont_metrics_prepare(block, size, row.name, &error) : nullptr;
  if (error) OSReport("%s\n", error);
  // A font is usable only whole: its texture without its metrics cannot be laid out.
  if (!texture || !metrics) return &row.font;
  RwTextureSetFilterMode(texture, rwFILTERNEAREST);
  RwTextureSetAddressing(texture, rwTEXTUREADDRESSCLAMP);
  row.font.texture = texture;
  row.font.metrics = metrics;
  return &row.font;
}

pfxfont_font* load_font(s32 font) {
  // Rows without a name hold no font and are refused here, before their zero ids could be used for
  // a load.
  if (font < 0 || font >= FONT_COUNT || !font_table[font].name) return nullptr;
  const font_table_row& row = font_table[font];
  return load_font_in_slot(font, row.slot, row.texture_id, row.metrics_id);
}

pfxfont_font* load_named_font(const char* name) {
  // The name test in the loop condition makes a null name fall through to the null result. Case is
  // ignored.
  for (s32 i = 0; name && i < FONT_COUNT; i++)
    if (font_table[i].name && strcasecmp(font_table[i].name, name) == 0) return load_font(i);
  return nullptr;
}

void unload_font(s32 font) {
  // Only forgets the pointers, freeing nothing here; the next load_font fills the row again.
  if (font >= 0 && font < FONT_COUNT) font_table[font].font = {};
}

void destroy_fonts() {
  for (font_table_row& row : font_table) row.font = {};
}

namespace {
const font_metrics* metrics_of(s32 font) {
  // Null both for a number outside the table and for a font not yet loaded, so the height and
  // width queries answer 0 in either case.
  return font >= 0 && font < FONT_COUNT ? font_table[font].font.metrics.get() : nullptr;
}
}  // namespace

f32 get_font_height(s32 font) {
  const font_metrics* m = metrics_of(font);
  return m ? m->nominal_height : 0;
}

f32 get_string_width_by_font_num(s32 font, const char* text) {
  const font_metrics* m = metrics_of(font);
  return m ? f32(pfxfont_get_width(m, text)) : 0;
}

// ---- Text objects -------------------------------------------------------------------------------

namespace {
void vdestroy_string_obj(rvhdr* object) {
  auto* obj = reinterpret_cast<rvpdata_string_obj*>(object);
  // An object destroyed before its text was set is still all zero here and has no string to clean
  // up.
  if (obj->string.font_texture) pfxfont_string_cleanup(&obj->string);
  obj->hdr.instance = 0;
  rvhdr_memfree(object);
}

// Draw x: with a wrap width the lines are already aligned inside it.
void place_x(rvpdata_string_obj* obj) {
  if (obj->wrap_width != 0 || obj->halign == 0)
    obj->draw_x = obj->x;
  else if (obj->halign == 1)
    obj->draw_x = obj->x - obj->width / 2;
  else if (obj->halign == 2)
    obj->draw_x = obj->x - obj->width;
  else
    obj->draw_x = obj->x;
}

// Draw y from the font's nominal height: the text is drawn with its first baseline there.
void place_y(rvpdata_string_obj* obj, const pfxfont_font* font) {
  const s32 lh = trunc_s32(font && font->metrics ? font->metrics->nominal_height : 0);
  const s32 box = obj->box_height, h = obj->height, y = obj->y;
  switch (obj->valign) {
    case 0: obj->draw_y = y - lh; break;
    case 1: obj->draw_y = box != 0 ? y - box / 2 + h / 2 - lh : y - lh / 2; break;
    case 2: obj->draw_y = box != 0 ? y - box : y; break;
    default: obj->draw_y = y; break;
  }
}

bool font_usable(const pfxfont_font* font) { return font && font->texture && font->metrics; }

// A zeroed text object parked on the master clean-up list, or null.
rvpdata_string_obj* new_string_obj() {
  rvhdr* h = get_rvhdr(&vtbl_rvpdata_string_obj, sizeof(rvpdata_string_obj));
  if (!h) return nullptr;
  // Zeroing leaves the wrap width, box height and flags at 0, and string_xy relies on that: it
  // sets none of them.
  std::memset(reinterpret_cast<u8*>(h) + sizeof(rvhdr), 0,
              sizeof(rvpdata_string_obj) - sizeof(rvhdr));
  // If the object cannot be put on the clean-up list it is destroyed at once, since nothing would
  // then hold it.
  if (!rv_insert(h, &master_clean_up_list)) {
    rvhdr_destroy(h);
    return nullptr;
  }
  return reinterpret_cast<rvpdata_string_obj*>(h);
}

// Shared by the left, centre and right variants; the alignment serves both the layout of the lines
// and the placing of the whole text.
rvpdata_string_obj* string_xy(s32 id, s32 font, const char* text, s32 x, s32 y, s32 layer,
                              s32 alignment) {
  rvpdata_string_obj* obj = new_string_obj();
  if (!obj) return nullptr;
  if (!text) text = "";
  const pfxfont_font* f = font >= 0 && font < FONT_COUNT ? &font_table[font].font : nullptr;
  // The font is taken from the table as it stands, so one that was never loaded gives null here,
  // and the new object is destroyed again.
  if (!font_usable(f)) {
    rvhdr_destroy(&obj->hdr);
    return nullptr;
  }
  obj->id = id;
  obj->text = text;
  pfxfont_string_init(&obj->string);
  pfxfont_string_set(&obj->string, f, text, alignment, 0);
  obj->x = x;
  obj->y = y;
  obj->width = obj->string.width;
  obj->height = obj->string.height;
  obj->halign = alignment;
  // Needs x, the width and halign, so it must follow all three.
  place_x(obj);
  // With alignment 2 and no box height, place_y also yields plain y, so later updates keep the
  // text where it was created.
  obj->valign = 2;
  obj->draw_y = y;
  obj->layer = layer;
  // Comes last because the place in the screen list depends on the layer, which has to be set by
  // then.
  insert_2d_obj(&obj->hdr);
  return obj;
}
}  // namespace

const rv_vtbl vtbl_rvpdata_string_obj = {not_rvproc, is_rvpdata, not_rvsobj, not_rvmaterial,
                                         vdestroy_string_obj};

rvpdata_string_obj* string_left_xy(s32 id, s32 font, const char* text, s32 x, s32 y, s32 layer) {
  return string_xy(id, font, text, x, y, layer, 0);
}

rvpdata_string_obj* string_center_xy(s32 id, s32 font, const char* text, s32 x, s32 y, s32 layer) {
  return string_xy(id, font, text, x, y, layer, 1);
}

rvpdata_string_obj* string_right_xy(s32 id, s32 font, const char* text, s32 x, s32 y, s32 layer) {
  return string_xy(id, font, text, x, y, layer, 2);
}

// Takes the font itself instead of a number and tests it before making anything. The object goes
// on the clean-up list but not on the screen list, so the caller must pass it to
// render_string_obj.
rvpdata_string_obj* create_wrapped_string(s32 id, const pfxfont_font* font, const char* text, s32 x,
                                          s32 y, s32 wrap_width, s32 box_height, s32 halign,
                                          s32 valign) {
  if (!font_usable(font)) return nullptr;
  rvpdata_string_obj* obj = new_string_obj();
  if (!obj) return nullptr;
  if (!text) text = "";
  obj->id = id;
  obj->text = text;
  pfxfont_string_init(&obj->string);
  pfxfont_string_set(&obj->string, font, text, halign, f32(wrap_width));
  obj->wrap_width = wrap_width;
  obj->box_height = box_height;
  obj->x = x;
  obj->y = y;
  obj->width = obj->string.width;
  obj->height = obj->string.height;
  obj->halign = halign;
  obj->valign = valign;
  place_x(obj);
  place_y(obj, font);
  return obj;
}

// Lays the text out again with the stored alignment and wrap width, then recomputes the position,
// since a new width or height moves centred and right-aligned text.
void update_string_obj_pfx(rvpdata_string_obj* obj, const pfxfont_font* font, const char* text) {
  if (!text) text = "";
  obj->text = text;
  pfxfont_string_set(&obj->string, font, text, obj->halign, f32(obj->wrap_width));
  obj->width = obj->string.width;
  obj->height = obj->string.height;
  place_x(obj);
  place_y(obj, font);
}

void update_string_obj(rvpdata_string_obj* obj, s32 font, const char* text) {
  if (font < 0 || font >= FONT_COUNT) return;
  update_string_obj_pfx(obj, &font_table[font].font, text);
}

// Moves the text as a whole but does not lay it out again: with a wrap width the draw position
// stays at x, and the lines take the new alignment at the next text update.
void string_obj_set_halign(rvpdata_string_obj* obj, s32 alignment) {
  obj->halign = alignment;
  place_x(obj);
}

// The font is needed for its line height, which place_y subtracts; without metrics that height
// counts as 0.
void string_obj_set_valign(rvpdata_string_obj* obj, const pfxfont_font* font, s32 alignment) {
  obj->valign = alignment;
  place_y(obj, font);
}

void hide_string_obj(rvpdata_string_obj* obj) { obj->flags |= STRING_OBJ_HIDDEN; }

void unhide_string_obj(rvpdata_string_obj* obj) { obj->flags &= ~STRING_OBJ_HIDDEN; }

void destroy_string_obj(rvpdata_string_obj* obj) { rvhdr_destroy(&obj->hdr); }

void pull_string_obj(rvpdata_string_obj* obj) { pull_from_screen_list(&obj->hdr); }

void del_string_obj_by_id(s32 id) {
  kill_id = id;
  // A full mask makes the comparison below exact, so only text objects with precisely this id are
  // destroyed. Both values are shared variables because the callback receives nothing but the
  // item.
  kill_mask = ~0u;
  if (!first_rvhdr(&screen_obj_list)) return;
  apply_to_rvlist(
      [](rvhdr* item) {
        // Pictures on the same list may carry the same id; the vtable test comes first, so they
        // are neither cast nor destroyed.
        if (item->vtbl == &vtbl_rvpdata_string_obj &&
            (u32(reinterpret_cast<rvpdata_string_obj*>(item)->id) & kill_mask) == u32(kill_id))
          rvhdr_destroy(item);
      },
      &screen_obj_list);
}

void render_string_obj(rvpdata_string_obj* obj) {
  if (!obj || (obj->flags & STRING_OBJ_HIDDEN)) return;
  // While normal 2D items are suppressed, only objects carrying the show-suppressed flag are
  // drawn; the hidden flag has already won over it above.
  if (suppress_normal_2d_items && !(obj->flags & STRING_OBJ_SHOW_SUPPRESSED)) return;
  if (!obj->string.font_texture) return;
  pfxfont_begin_render();
  // Uses the stored draw position, so writing x or y directly has no effect until an update or an
  // alignment setter recomputes it.
  pfxfont_string_render(&obj->string, f32(obj->draw_x), f32(obj->draw_y));
  pfxfont_end_render();
}
