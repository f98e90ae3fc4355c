// art.cpp -- what the board needs of the board-game bundle whatever the sides: the board art, the
// string bank, the configuration script with its tables and classes, the lights, effects, fonts
// and board animations, the cursor markers and the spell-menu pictures; the sides' HUD pictures
// and imprison models; the sides' colour markers; the arena's board row and the special cells.

#include <cstring>

#include "boardgame/boardgame.h"
#include "fight/game/game_info.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/scriptdef/script_builtins.h"
#include "kernel/section/section.h"
#include "platform/os.h"
#include "scene/art/art.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/light/light.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

namespace {

constexpr const char* BOARD_ART = "rv_chess.sec";
constexpr const char* BOARD_ANIMS = "chess_fast_anims.sec";
constexpr const char* CONFIGURATION = "board_game_config.rvb";
constexpr const char* STRINGS = "boardgame_strings_eng.rvb";
constexpr const char* EFFECTS = "boardgame_fx.rvb";
// The shift puts the bank number in the upper 16 bits, so the value passed to load_string_bank is
// 0x30000.
constexpr u32 STRINGS_BANK = 3u << 16;  // script slot 2
constexpr s32 FONTS[] = {8, 6, 5, 0, 3};
constexpr u32 BOARD_ART_FILE = 0x0A43;
constexpr u32 ITEM_CURSOR = 0, ITEM_IMPRISON = 4, ITEM_SIDE_1_CURSOR = 0x11,
              ITEM_SIDE_0_CURSOR = 0x12;
constexpr s32 MARKER_PRIORITY = 9, RAISED_PRIORITY = 0x13;
constexpr s32 CLASS_ICON_LAYER = 0x4E;
// Counted in 32-bit words because load_board_lights compares it with the table's column count, one
// column for each word of a light_def.
constexpr u32 LIGHT_DEF_WORDS = sizeof(light_def) / 4;
constexpr u32 LIGHT_DEFS = 3;

// The file number fills the upper 16 bits and the item the lower 16: item 0x11 gives 0x0A430011.
// An item above 0xFFFF would spill into the file number.
constexpr u32 board_art_id(u32 item) { return BOARD_ART_FILE << 16 | item; }

u32 side_flags(s32 side) { return side == 1 ? RVC_SIDE_1_PICTURE : 0; }

// A hidden picture of the board art, kept in `handle`.
rvpdata_screen_obj* board_picture(item* handle, const char* name, u32 flags, s32 layer) {
  rvpdata_screen_obj* picture =
      load_named_2d_pfxobj(RVC_BOARD_ART_SLOT, RVC_PICTURE_ID, name, flags, layer);
  if (!picture) {
    // A missing picture is reported but not fatal. The handle is left as it was, so callers must
    // test the returned pointer before they touch the picture.
    OSReport("duelforge: the board art has no picture %s\n", name);
    return nullptr;
  }
  hide_screen_obj(picture);
  item_set(handle, &picture->hdr);
  return picture;
}

// Whether table n of the configuration has exactly the given columns: 'S' a string, '.' a plain
// word (no string, table or command address).
bool table_shaped(const cmo* script, s32 n, const char* shape, const char* what) {
  u32 count = 0;
  const u8* types = get_column_types_for_table(script, n, &count);
  // The length of the shape string is the required column count, so "S..." asks for four columns
  // with a string first. Comparing the counts here also keeps shape[c] within the string in the
  // loop below.
  bool ok = types && count == std::strlen(shape);
  for (u32 c = 0; ok && c < count; ++c) {
    const bool string = types[c] == CMO_COLUMN_STRING;
    const bool address = string || types[c] == CMO_COLUMN_TABLE || types[c] == CMO_COLUMN_FUNCTION;
    // A '.' accepts every column type other than the three address kinds, so it does not tell one
    // sort of plain word from another.
    ok = shape[c] == 'S' ? string : !address;
  }
  if (!ok)
    OSReport("duelforge: %s: table %d is not the %s table; the board goes without it\n",
             CONFIGURATION, n, what);
  return ok;
}

// Each table is taken on its own, and one that fails its check leaves its controller fields as
// rv_chess_clear_controller left them. The controller keeps pointers to the rows, not copies, so
// the script must stay loaded while they are in use.
void load_configuration_tables(const cmo* script) {
  rv_chess_controller& c = g_board_game_controller;
  if (table_shaped(script, RVC_TABLE_ROSTER, "S...", "roster")) {
    c.roster = static_cast<const rv_chess_roster_row*>(get_data_table(script, RVC_TABLE_ROSTER));
    c.roster_rows = u32(get_row_count_for_table(script, RVC_TABLE_ROSTER));
  }
  // The row count is tested first, so an empty stance table is passed over without the report that
  // table_shaped would print.
  if (get_row_count_for_table(script, RVC_TABLE_STANCE) > 0 &&
      table_shaped(script, RVC_TABLE_STANCE, ".", "stance"))
    c.stance = static_cast<const u32*>(get_data_table(script, RVC_TABLE_STANCE));
}

// Runs each class row's definition function with its class being defined, after clearing the
// class and making its icons.
void define_classes(cmo* script) {
  // The shape must be checked before the cast, because the rows are then read as
  // rv_chess_class_row and a word from each is called as a script function.
  if (!table_shaped(script, RVC_TABLE_CLASSES, ".S...", "class")) return;
  const auto* rows =
      static_cast<const rv_chess_class_row*>(get_data_table(script, RVC_TABLE_CLASSES));
  const s32 count = get_row_count_for_table(script, RVC_TABLE_CLASSES);
  // Rows beyond RVC_CLASSES are ignored without a report.
  for (s32 r = 0; r < count && r < RVC_CLASSES; ++r) {
    const rv_chess_class_row& row = rows[r];
    // The comparison is unsigned, so a negative number written in the script turns into a huge one
    // and is refused here too, before it can index the classes array.
    if (row.class_number >= u32(RVC_CLASSES)) {
      OSReport("duelforge: %s: class row %d names class %u; it is left out\n", CONFIGURATION, r,
               row.class_number);
      continue;
    }
    rv_chess_class_definition& c = g_board_game_controller.classes[row.class_number];
    // Resetting first means that a second row naming the same class starts afresh instead of
    // adding to the skills, flags and events of the first.
    c.skill_count = 0;
    c.class_flags = 0;
    for (u32& event : c.event_scripts) event = RVC_NO_SCRIPT;
    c.hud_width = row.hud_width;
    c.class_row = &row;
    // A row with a null icon name gets no icons but is still defined. Both sides use the same
    // picture name, each with its own handle.
    for (s32 side = 0; side < RVC_SIDES && row.icon_name; ++side)
      board_picture(&c.class_icons[side], row.icon_name, 0, CLASS_ICON_LAYER);
    // The call passes only the script and the function, so the class reaches the definition code
    // through this global. It has to be set before the call, and it is cleared afterwards so that
    // it does not go on naming a finished class.
    g_active_class_definition = &c;
    cmdscript_call(script, row.define_function);
    g_active_class_definition = nullptr;
  }
}

// Table 16: at most three light definitions, one a row in the layout of light_def; a row asking
// for a tracking process is refused (the script cannot name code).
void load_board_lights(const cmo* script) {
  const s32 rows = get_row_count_for_table(script, RVC_TABLE_LIGHTS);
  // A configuration without light rows is accepted silently; only a malformed table is reported.
  if (rows == 0) return;
  u32 count = 0;
  const u8* types = get_column_types_for_table(script, RVC_TABLE_LIGHTS, &count);
  const auto* defs = static_cast<const light_def*>(get_data_table(script, RVC_TABLE_LIGHTS));
  // Zeroed so that a table with fewer than three rows leaves the remaining definitions null.
  light_set set = {};
  bool ok = types && count == LIGHT_DEF_WORDS && defs;
  for (u32 c = 0; ok && c < count; ++c)
    ok = types[c] != CMO_COLUMN_STRING && types[c] != CMO_COLUMN_TABLE &&
         types[c] != CMO_COLUMN_FUNCTION;
  // Rows after the third are ignored. One refused row rejects the whole table: if the second row
  // has tracking set, the loop stops and load_lights is not called, even though the first row was
  // good.
  for (s32 r = 0; ok && r < rows && r < s32(LIGHT_DEFS); ++r) {
    ok = !defs[r].tracking;
    set.defs[r] = &defs[r];
  }
  if (!ok) {
    OSReport("duelforge: %s: table 16 is not a table of light definitions; the pieces go unlit\n",
             CONFIGURATION);
    return;
  }
  load_lights(&set, &board_piece_light_list);
}

// A marker model of the board art on the foreground list, at the render priority.
void make_marker(rv_chess_cursor* cursor, u32 item_index, s32 priority) {
  if (rvobj* obj = rv_chess_make_board_marker(item_index, priority))
    item_set(&cursor->marker, &obj->hdr);
}

}  // namespace

// Returns the model already on the foreground list and not hidden, or null after a report. The
// board art slot must be loaded before this is called.
rvobj* rv_chess_make_board_marker(u32 item_index, s32 priority) {
  rvobj* obj = load_model_from_slot(RVC_BOARD_ART_SLOT, board_art_id(item_index), RVC_MARKER_ID);
  if (!obj) {
    OSReport("duelforge: the board art has no model at item %u\n", item_index);
    return nullptr;
  }
  // The sub-objects must exist before obj_set_all_sobjs_priority runs, since it works on what this
  // call makes.
  obj_create_sobjs(obj);
  insert_fgnd_rvobj(obj);
  obj_set_all_sobjs_priority(obj, priority);
  return obj;
}

// The slot is emptied first, so this can be called again to reload the animations.
void rv_chess_load_board_anims() {
  unload_section_slot(RVC_ANIM_SLOT);
  if (!add_anim_section_by_name_async(RVC_ANIM_SLOT, BOARD_ANIMS,
                                      reinterpret_cast<addr32<void>*>(rvc_anims), RVC_ANIMS, 0, 1))
    OSReport("duelforge: the board-game bundle has no %s; the pieces stand still\n", BOARD_ANIMS);
  // The request above only starts the load, so the wait must finish before the animations are
  // used.
  wait_for_slot_load(RVC_ANIM_SLOT);
  rvc_animations = rvc_anims;
}

// Returns false only when rv_chess_pdata or the configuration script is missing; other missing
// parts are reported at most, and loading goes on. After a failed configuration, the art and the
// strings stay loaded.
bool rv_chess_load_common_data() {
  if (!rv_chess_pdata) return false;
  unload_section_slot(RVC_BOARD_ART_SLOT);
  if (!add_art_section_by_name_async_language(RVC_BOARD_ART_SLOT, BOARD_ART))
    OSReport("duelforge: the board-game bundle has no %s; the board goes without its art\n",
             BOARD_ART);
  // The class icons, markers and spell pictures made below are looked up in this slot, so none of
  // them can be made before the wait ends.
  wait_for_slot_load(RVC_BOARD_ART_SLOT);
  load_string_bank(STRINGS_BANK, STRINGS);
  // The clear must come before the script, tables and classes are stored in the controller; moved
  // below them, it would undo that work.
  rv_chess_clear_controller();
  cmo* script = cmdscript_loadfile_by_name(RVC_CONFIGURATION_SLOT, CONFIGURATION);
  if (!script) {
    OSReport("duelforge: the board-game bundle has no usable %s; there is no board game\n",
             CONFIGURATION);
    return false;
  }
  g_board_game_controller.configuration_script = script;
  load_configuration_tables(script);
  define_classes(script);

  load_board_lights(script);
  const load_context context = {RVC_BOARD_ART_SLOT, nullptr, 0};
  load_effect_bank_with_context(EFFECTS, &context);
  for (s32 font : FONTS) load_font(font);
  rv_chess_load_board_anims();

  rv_chess_pdata_t* d = rv_chess_pdata;
  make_marker(&d->square_cursor, ITEM_CURSOR, MARKER_PRIORITY);
  make_marker(&d->marker_cursor, ITEM_CURSOR, MARKER_PRIORITY);
  // The item numbers run against the side numbers: side 0 takes item 0x12 and side 1 takes 0x11.
  make_marker(&d->side_cursors[0], ITEM_SIDE_0_CURSOR, RAISED_PRIORITY);
  make_marker(&d->side_cursors[1], ITEM_SIDE_1_CURSOR, RAISED_PRIORITY);
  d->marker_cursor.x = d->marker_cursor.y = 5;
  rv_chess_load_board_spell_hud();
  return true;
}

void rv_chess_load_board_spell_hud() {
  struct spell_picture {
    const char* name;
    s32 layer;
  };
  // The position in this table is also the index into spell_pictures, so the order must match what
  // the users of that array expect. If RVC_SPELL_PICTURES grew without new entries here, the extra
  // ones would have null names.
  static constexpr spell_picture kPictures[RVC_SPELL_PICTURES] = {
      {"SPELL_LIST_TOP", 0x56},        {"SPELL_LIST_BOTTOM", 0x56},
      {"SPELL_LIST_BGND", 0x57},       {"SPELL_LIST_GREYED_OUT", 0x53},
      {"SPELL_LIST_GREYED_OUT", 0x53}, {"SPELL_LIST_GREYED_OUT", 0x53},
      {"SPELL_LIST_GREYED_OUT", 0x53}, {"SPELL_LIST_GREYED_OUT", 0x53},
      {"SPELL_LIST_GREYED_OUT", 0x53}, {"SPELL_LIST_GREYED_OUT", 0x53},
      {"SPELL_LIST_GREYED_OUT", 0x53}, {"SPELL_LIST_HIGHLIGHT", 0x55},
      {"SPELLCAST_ROLL", 0x57},        {"SPELLCAST_ROLL", 0x57},
      {"SPELLCAST_PAPER", 0x57},       {"SPELLCAST_PAPER", 0x57},
      {"SPELLCAST_ROLL", 0x57},        {"SPELLCAST_ROLL", 0x57},
      {"SPELLCAST_PAPER", 0x57}};
  // The index of SPELL_LIST_HIGHLIGHT above, after three list pictures and eight greyed-out ones
  // at 3 to 10. It must change if entries are inserted before it.
  constexpr s32 HIGHLIGHT = 11;
  constexpr f32 HIGHLIGHT_SCALE = 0.9f;
  rv_chess_manager_info* manager = rv_chess_fetch_manager_info();
  if (!manager) return;
  for (s32 i = 0; i < RVC_SPELL_PICTURES; ++i) {
    rvpdata_screen_obj* picture =
        board_picture(&manager->spell_pictures[i], kPictures[i].name, 0, kPictures[i].layer);
    if (picture && i == HIGHLIGHT) picture->scale_x = picture->scale_y = HIGHLIGHT_SCALE;
  }
}

// Needs the board art slot loaded and the side's team in place; without a team, or with a side out
// of range, it returns silently.
void rv_chess_load_team_art(s32 side) {
  if (!rv_chess_pdata || side < 0 || side >= RVC_SIDES) return;
  rv_chess_team* team = rv_chess_pdata->teams[side];
  if (!team) return;
  struct hud_picture {
    const char* names[RVC_SIDES];
    s32 layer;
  };
  static constexpr hud_picture kHud[RVC_HUD_PICTURES] = {
      {{"BLUE_BORDER", "RED_BORDER"}, 0x52},
      {{"POWERBAR_FRAME", "POWERBAR_FRAME"}, 0x4E},
      {{"POWERBAR_FILL_RED", "POWERBAR_FILL_RED"}, 0x50},
      {{"POWERBAR_FILL_GREEN", "POWERBAR_FILL_GREEN"}, 0x4F},
      {{"PLYR_ONE_TURN", "PLYR_TWO_TURN"}, 0x52}};
  // The row of POWERBAR_FILL_RED in kHud. Only its width is scaled, by 6; the green fill keeps the
  // scale it was loaded with.
  constexpr s32 RED_FILL = 2;
  constexpr f32 RED_FILL_SCALE = 6.0f;
  for (s32 i = 0; i < RVC_HUD_PICTURES; ++i) {
    rvpdata_screen_obj* picture =
        board_picture(&team->hud_pictures[i], kHud[i].names[side], side_flags(side), kHud[i].layer);
    if (picture && i == RED_FILL) picture->scale_x = RED_FILL_SCALE;
  }
  rvobj* imprison =
      load_model_from_slot(RVC_BOARD_ART_SLOT, board_art_id(ITEM_IMPRISON), RVC_MARKER_ID);
  if (!imprison) {
    OSReport("duelforge: the board art has no imprison model at item %u\n", ITEM_IMPRISON);
    return;
  }
  obj_create_sobjs(imprison);
  // Hidden before it joins the foreground list, so it is never on the list in a visible state
  // here.
  hide_obj(imprison);
  insert_fgnd_rvobj(imprison);
  item_set(&team->imprison_model, &imprison->hdr);
}

void rv_chess_load_team_fx() {
  struct marker_set {
    const char* models[RVC_SIDES];
    s32 sets[RVC_SIDES];
    s32 copies;
    s32 priority;
  };
  // Each row gives a model name and a set number by side, then the copies and priority both sides
  // share. Side 1 in the first row uses RVC2_GRADIENT_RED with set 11, 8 copies and priority 9.
  static constexpr marker_set kMarkers[] = {
      {{"RVC2_GRADIENT_BLUE", "RVC2_GRADIENT_RED"}, {10, 11}, 8, MARKER_PRIORITY},
      {{"RVC2_GRADIENT_HIGHLIGHT_RED", "RVC2_GRADIENT_HIGHLIGHT_BLUE"},
       {12, 13},
       8,
       RAISED_PRIORITY},
      {{"RVC2_MOVEMENT_DOT_BLUE", "RVC2_MOVEMENT_DOT_RED"}, {14, 15}, RVC_DOTS, MARKER_PRIORITY},
      {{"RVC2_OUTLINE3_BLUE", "RVC2_OUTLINE3_RED"}, {16, 17}, 16, MARKER_PRIORITY}};
  constexpr u32 MARKER_KIND = 1;
  for (s32 side = 0; side < RVC_SIDES; ++side)
    for (const marker_set& m : kMarkers) {
      rvobj* obj = load_named_model_from_slot(RVC_BOARD_ART_SLOT, m.models[side], RVC_MARKER_ID, 0);
      if (!obj) {
        OSReport("duelforge: the board art has no model %s\n", m.models[side]);
        // A missing model costs only this marker for this side; the others are still made.
        continue;
      }
      obj_create_sobjs(obj);
      obj->further_words[0] = MARKER_KIND;
      obj_set_all_sobjs_priority(obj, m.priority);
      insert_fgnd_rvobj(obj);
      rvsobj* sobj = obj_first_sobj(obj);
      if (!sobj) continue;
      hide_sobj(sobj);
      // The hidden first sub-object is the source handed over for the copies, under the set number
      // of this side.
      SERVICE(boardgame_services, bgnd_create_pebbles_with_sobj)(sobj, m.sets[side], 1, m.copies);
      SERVICE(boardgame_services, bgnd_attach_to_background)(obj);
    }
}

// ---- The arena's board row and the special cells ------------------------------------------------

void rv_chess_load_chess_table(const u32* row) {
  const cmo* script = active_cmdscript ? active_cmdscript->script.get() : nullptr;
  const s32 table = get_table_index_by_pointer(script, row);
  u32 columns = 0;
  get_column_types_for_table(script, table, &columns);
  // Table index 0 is refused as not being a table of the row's own. The column count starts at 0,
  // so a lookup that leaves it untouched fails as well, while extra columns are allowed.
  if (!table || columns < u32(RVC_ARENA_ROW_WORDS)) {
    OSReport(
        "duelforge: %s: the board row is not a table of %d columns of its own; it is not "
        "registered\n",
        script ? script->name : "a script", RVC_ARENA_ROW_WORDS);
    return;
  }
  // Only the row's address is kept, packed into a word, so the script that holds the row must stay
  // loaded while the board uses it.
  g_game_info.bgnd.board_game_word = addr_to_word(row);
}

// Unpacks the address stored by rv_chess_load_chess_table. A refused row does not clear the word,
// so the earlier value is still returned.
const u32* rv_chess_fetch_chess_table() {
  return word_to_addr<const u32>(g_game_info.bgnd.board_game_word);
}
