// creation.cpp -- making and deleting the fighters: the character record read from the character
// script, create_player and its animations and styles, start_plyrs, delete_player, and the preload
// of a character's art while a player chooses.

#include "audio/game/game_sound.h"
#include "fight/fighter/fighter.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/math/mtrand2.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/scriptdef/script_builtins.h"
#include "platform/os.h"
#include "scene/art/art.h"
#include "scene/cloth/cloth.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/light/light.h"
#include "scene/pipes/pipes.h"
#include "scene/tracking/tracking.h"
#include "scene/twod/twod.h"

// Builds the two fighters from disc data and takes them apart again. create_player claims a record
// and two processes, loads the character script, and has its first table checked column by column
// before that memory is used as a character_record. Art, model, animations, collision and sidekick
// follow. Once info->pdata is set, a failure goes through fail_creation to delete_player, which
// skips the object's steps when there is no object. The record and style tables point into loaded
// scripts, so those are unloaded last. The preload fills the same script and art slots early, from
// a process of its own.
moveset global_movesets[MOVESET_COUNT];
cmo* reactions_cmo = nullptr;

// The shared reactions script and the bundle that holds it with the shared animations.
extern rv_file_table misc_anims_list_file_table[];

namespace {

constexpr const char* REACTIONS_SCRIPT = "reactions.rvb";
constexpr f32 RANDOM_COSTUME_ODDS = 25;
constexpr RVVECTOR START_POS = {-1.0f, 1.05f, 0.0f};
constexpr f32 START_HEADING = 1.5708f;
constexpr u8 RVOBJ_FRAME_FIGHTER = 0x04;  // the third flag byte's fighter bit
constexpr u32 FIGHTER_TYPE_WORD = 0x100C;
// The fighting line's process, which fight/collision starts (it builds on the fighter records).
constexpr s32 PID_FIGHTING_LINE = 0x1003;
constexpr s32 FACEDAM_FRAMES_MIN = 4, FACEDAM_FRAMES_MAX = 5;

// Mirrored poses swap the left and right bones of the fighters' skeleton: left 1, 4, 7, 10, 12,
// 15, 18, 20, 22, 24 with right 2, 5, 8, 11, 14, 17, 19, 21, 23, 25; the middle keeps its own.
struct human_flip_table {
  // Callers pass the address of head alone, so bones must follow it directly, and the count in
  // head must match the array's 26 entries. The swaps go both ways: entry 4 holds 5 and entry 5
  // holds 4.
  flip_bone_table head;
  s32 bones[26];
};
constexpr human_flip_table flipped_human_bones = {
    {26},
    {0, 2, 1, 3, 5, 4, 6, 8, 7, 9, 11, 10, 14, 13, 12, 17, 16, 15, 19, 18, 21, 20, 23, 22, 25, 24}};

// The points of the fighters' skeleton that stand on the floor: the soles under both feet (bones
// 10 and 11). Grounding holds the lowest of them on the arena's floor, so that the root motion of
// a move (the stance's sway among them) carries the body without lifting it off the floor or
// sinking it into it.
constexpr ground_coll_row human_ground_colls[] = {
    {10, {0.0f, -0.08f, 0.05f}, 0.0f},
    {11, {0.0f, -0.08f, 0.05f}, 0.0f},
    {-1, {0.0f, 0.0f, 0.0f}, 0.0f},
};

s32 costume_of(const plyr_info_struct* info) { return (info->flags[0] & PLYR_ALT_COSTUME) ? 1 : 0; }
// The art section's column: costume, then palette within it.
s32 look_of(const plyr_info_struct* info) {
  // Gives 0 to 3, the index into art_section and facedam_material. The alternate costume with the
  // alternate palette is 2 * 1 + 1 = 3.
  return 2 * costume_of(info) + ((info->flags[0] & PLYR_ALT_PALETTE) ? 1 : 0);
}

// ---- The character record ----------------------------------------------------------------------

// What each column of the record must hold (CMO_COLUMN_WORD: any word; Z: a table or 0).
constexpr u8 S = CMO_COLUMN_STRING, T = CMO_COLUMN_TABLE, W = 0, Z = 0xFF;
// Entry c describes word c of the record, so this list and the struct must change together. From
// column 33 on, plain words alternate with columns that hold a table or 0.
constexpr u8 RECORD_COLUMN_TYPES[CHARACTER_RECORD_COLUMNS] = {
    W, S, S, S, S, S, S, S, S, S, S, T, T, W, W, W, W, W, W, S, S, S, S, S, T, T, W, W, W, W, W,
    W, W, W, Z, W, Z, W, Z, W, Z, W, Z, W, Z, W, Z, W, Z, W, Z, W, Z, W, Z, W, Z, W, Z, W, Z};
// These checks tie column numbers to field offsets at four bytes a column: column 11 is byte 44. A
// field added before one of them stops the build.
static_assert(offsetof(character_record, bone_table) == 11 * 4);
static_assert(offsetof(character_record, effect_banks) == 24 * 4);
static_assert(offsetof(character_record, ai) == 33 * 4);

// The caller must rule out a format of 0 first, since that marks a table without column types. The
// types are one byte each and start after the four-byte count.
const u8* column_types(const cmo* script, const cmo_table_desc& d, u32* count) {
  const u8* format = script->column_formats + d.format;
  *count = format[3];  // the count word is big-endian; tables have at most 255 columns
  return format + 4;
}

u32 table_data_words(const cmo* script) { return u32(script->table_data_bytes) / 4; }

// The words from `p` up to its zero end word, when they all lie in the script's table data.
bool ends_within_table_data(const cmo* script, const u32* p) {
  // The pointer comes from script data, so its range is checked before it is read. The scan is
  // bounded by the whole table data, not by one table, so a zero word in a later table also ends
  // it.
  const u32* begin = script->table_data;
  const u32* end = begin + table_data_words(script);
  if (p < begin || p >= end) return false;
  for (; p < end; ++p)
    if (*p == 0) return true;
  return false;
}

// The first row of the first table, when its columns are those of a character record.
character_record* read_char_record(const cmo* script, s32 character) {
  const char* why = nullptr;
  if (script->table_count < 1) {
    why = "it has no data tables";
  } else {
    const cmo_table_desc& d = script->table_descs[0];
    u32 count = 0;
    const u8* types = d.format ? column_types(script, d, &count) : nullptr;
    // Extra columns are accepted, but fewer would let the loop below, and later reads of the
    // record, run past the row.
    if (!types || d.row_count < 1 || count < u32(CHARACTER_RECORD_COLUMNS)) {
      why = "its first table is not a character record";
    } else {
      const u32* row = script->table_data.get() + d.first_row;
      for (s32 c = 0; c < CHARACTER_RECORD_COLUMNS && !why; ++c) {
        const u8 want = RECORD_COLUMN_TYPES[c];
        // A string or table column must have exactly that type, even when its value is 0. A Z
        // column also passes with another type if its word is 0, so an unused category needs no
        // table.
        const bool ok = want == W || types[c] == want || (want == Z && (types[c] == T || !row[c]));
        if (!ok) why = "a column of its character record has the wrong type";
      }
    }
  }
  if (why) {
    OSReport("duelforge: character %d's script %s cannot be used: %s\n", character, script->name,
             why);
    return nullptr;
  }
  // Nothing is copied: the record is the script's own memory, and it must not be used after the
  // script is unloaded.
  return reinterpret_cast<character_record*>(script->table_data.get() +
                                             script->table_descs[0].first_row);
}

// The costume's bone table, checked to end within the script's data; false when it does not.
bool bone_tags(const rvpdata_plyr* record, s32 costume, const s32** tags) {
  const s32* table = record->char_record->bone_table[costume];
  *tags = table;
  // A costume without a bone table is no error: tags is null and the result is still true.
  if (!table) return true;
  if (ends_within_table_data(record->script, reinterpret_cast<const u32*>(table))) return true;
  OSReport("duelforge: character %d's bone table runs past the end of its script %s\n",
           record->character, record->script->name);
  return false;
}

// ---- Creation
// ------------------------------------------------------------------------------------

s32 fail_creation(s32 n, const char* what, s32 character) {
  // A null what means that the cause has been reported already. delete_player finds the fighter
  // through g_game_info.players[n], so create_player's info should be that same entry for the
  // cleanup to reach it.
  if (what) OSReport("duelforge: character %d cannot be made: %s\n", character, what);
  delete_player(n);
  return 0;
}

void attach_facial_damage(rvpdata_plyr* record, rvobj* obj, const plyr_info_struct* info) {
  const char* material = record->char_record->facedam_material[look_of(info)];
  const sec_slot_handle slot = PLAYER_CHAR_SLOT[record->plyr_num];
  // Without a material name the item is not looked up, and art 0 then leaves control null, so the
  // fighter simply has no facial damage.
  const u32 art = material ? get_artid_of_named_item_in_slot(slot, "FACEDAM") : 0;
  ani_texture_control* control =
      art ? append_wiff_to_clump_material(slot, art, obj->clump[0], material) : nullptr;
  if (!control) return;
  const s32 frames = get_ani_texture_numframes(control);
  // Only a texture with 4 or 5 frames is kept, on the record's list; with any other count the
  // control just made is destroyed again.
  if (frames >= FACEDAM_FRAMES_MIN && frames <= FACEDAM_FRAMES_MAX)
    rv_insert_no_own(&control->hdr, &record->anim_textures);
  else
    rvhdr_destroy(&control->hdr);
}

// Each bank of the costume's list, owned by the fighter (the owner context's word names his
// player-info record).
void load_effect_banks(rvpdata_plyr* record, rvobj* obj, plyr_info_struct* info) {
  const u32* list = record->char_record->effect_banks[costume_of(info)];
  if (!list) return;
  const cmo* script = record->script;
  const s32 table = get_table_index_by_pointer(script, list);
  u32 columns = 0;
  const u8* types =
      table ? column_types(script, script->table_descs[table - 1], &columns) : nullptr;
  // get_table_index_by_pointer counts from 1 and gives 0 for no match, hence table - 1 below. Each
  // row must be exactly one string column, because the loop steps through the list one word per
  // row.
  if (!types || columns != 1 || types[0] != CMO_COLUMN_STRING) {
    OSReport("duelforge: character %d's effect banks are not a table of names in %s\n",
             record->character, script->name);
    return;
  }
  const load_context context = {PLAYER_SHARED_SLOT[record->plyr_num], obj,
                                addr32<plyr_info_struct>(info).raw};
  const u32 rows = script->table_descs[table - 1].row_count;
  // The list ends at its last row or at the first zero name, whichever comes first, so it needs no
  // end word.
  for (u32 i = 0; i < rows && list[i]; ++i) {
    addr32<const char> name;
    name.raw = list[i];
    load_effect_bank_with_context(name, &context);
  }
}

// What the fighter object and his partner's share: motion, the fighting line's flags and the
// mirrored bones.
void set_up_fighter_object(rvobj* obj) {
  obj->motion |= RVOBJ_POS_VEL | RVOBJ_ANG_VEL;
  obj->behaviour = u8((obj->behaviour | RVOBJ_TIGHTROPE | RVOBJ_PUSH_APART) & ~RVOBJ_FACE_OPPONENT);
  obj->frame_flags |= RVOBJ_FRAME_FIGHTER;
  obj_set_flipped_bones(obj, &flipped_human_bones.head);
  obj_set_ground_colls(obj, human_ground_colls);
  // The floor height is read once, here, so the arena's value must be in place before a fighter is
  // made.
  obj_set_ground_colls_y(obj, g_game_info.bgnd.ground_height);
}

// The model's type word, sub-objects, specular skin and bone table; false when the model refuses
// the bone table.
bool set_up_fighter_model(rvobj* obj, const s32* tags) {
  obj->further_words[0] = FIGHTER_TYPE_WORD;
  obj_create_sobjs(obj);
  specskin_initialize_clump(obj->clump[0]);
  return build_bones_tbl(obj, tags);
}

void place_fighter(rvobj* obj) {
  obj_set_pos(obj, &START_POS);
  // The grounded bit is forced on just for the ground_me call and then put back as it was, leaving
  // the other behaviour bits alone.
  const u8 grounded = obj->behaviour & RVOBJ_GROUNDED;
  obj->behaviour |= RVOBJ_GROUNDED;
  ground_me(obj);
  obj->behaviour = u8((obj->behaviour & ~RVOBJ_GROUNDED) | grounded);
  const RVVECTOR angles = {0.0f, START_HEADING, 0.0f};
  obj_set_ang(obj, &angles);
  obj->motion |= RVOBJ_ANG_SET;
}

rvproc* make_process(rvproc* process, s32 pid, rvpdata_plyr* record) {
  // The process takes the record's header as its data. Both fighter processes are obtained with
  // RVPROC_DIES_WITH_DATA, which binds their life to the record's.
  return create_rvproc(PRIORITY_PLYR, process, pid, player_sleep_forever, &record->hdr);
}

}  // namespace

// ---- The computer's move categories -------------------------------------------------------------

void count_ai_move_rows(const cmo* script, style_ai_category* categories, const char* owner) {
  constexpr s32 row_words = STYLE_AI_ROW_BYTES / 4;
  for (s32 i = 0; i < STYLE_AI_CATEGORIES; ++i) {
    style_ai_category& category = categories[i];
    const u32* rows = category.table;
    // n is the table's number counted from 1; 0 stands for no table and leads to zero rows below.
    s32 n = rows ? get_table_index_by_pointer(script, rows) : 0;
    u32 columns = 0;
    if (rows && !n) {
      OSReport(
          "duelforge: %s script %s: the computer's category %d is no table of the script; it "
          "is not used\n",
          owner, script->name, i);
    } else if (n &&
               (!get_column_types_for_table(script, n, &columns) || columns != u32(row_words))) {
      OSReport(
          "duelforge: %s script %s: the computer's table %s has rows of %u columns, not %d; it "
          "is not used\n",
          owner, script->name, get_name_of_table(script, n), columns, row_words);
      n = 0;
    }
    const s32 count = n ? get_row_count_for_table(script, n) : 0;
    s32 counted = count > 0 ? count - 1 : 0;
    // The last row is normally an end row whose first word is -1 and is not counted: six rows give
    // 5. If that word is something else, all six count. A table of one row gives 0 without a look
    // at its contents.
    if (counted > 0 && s32(rows[counted * row_words]) != -1) counted = count;
    // A rejected table keeps its pointer and gets a row count of 0, so readers must go by rows and
    // not by the pointer.
    category.rows = counted;
  }
}

const character_record* plyr_char_record(const rvpdata_plyr* record) {
  return record ? record->char_record : nullptr;
}

namespace {
s32 character_flag(rvpdata_plyr* record, s32 flag) {
  const character_record* ch = plyr_char_record(record);
  // The result is exactly 0 or 1, and a missing record or character record gives 0. am_i_female
  // turns the flag round, so it answers 1 in that case.
  return ch && (ch->flags & flag) ? 1 : 0;
}
}  // namespace

s32 has_sidekick(rvpdata_plyr* record) { return character_flag(record, CHAR_HAS_SIDEKICK); }
s32 is_big_boss(rvpdata_plyr* record) { return character_flag(record, CHAR_BIG_BOSS); }
s32 is_blind(rvpdata_plyr* record) { return character_flag(record, CHAR_BLIND); }
s32 am_i_female(rvpdata_plyr* record) { return character_flag(record, CHAR_MALE) ? 0 : 1; }

s32 reaction_cleanup_function(rvpdata_plyr* record) {
  const character_record* ch = plyr_char_record(record);
  return ch ? ch->reaction_cleanup_function : 0;
}

rvobj* load_partner_model(rvpdata_plyr* record) {
  const plyr_info_struct* info = record ? record->plyr_info : nullptr;
  const s32* tags = nullptr;
  // The bone table is checked before any art is loaded, so a bad script costs nothing more. The
  // costume and look come from the fighter's own info, so the partner matches him.
  if (!info || !record->char_record || !bone_tags(record, costume_of(info), &tags)) return nullptr;
  const character_record& ch = *record->char_record;
  const s32 n = record->plyr_num;
  // Loading a section a slot already holds leaves it as it is.
  load_art_section_by_name(PLAYER_CHAR_SLOT[n], ch.art_section[look_of(info)]);
  if (ch.shared_art_section) load_art_section_by_name(PLAYER_SHARED_SLOT[n], ch.shared_art_section);
  rvobj* obj = load_named_model_from_slot(PLAYER_CHAR_SLOT[n], "COSTUME", PID_PLYR_PROC + n, 0);
  if (!obj) return nullptr;
  set_up_fighter_object(obj);
  if (set_up_fighter_model(obj, tags)) {
    insert_fgnd_rvobj(obj);  // drawn with the fighters whenever it is shown
    return obj;
  }
  OSReport("duelforge: character %d's partner model refuses its bone table\n", record->character);
  // The model is not yet on the foreground list at this point, so destroying it is all the cleanup
  // needed here.
  destroy_rvobj(obj);
  return nullptr;
}

s32 create_player(s32 n, plyr_info_struct* info) {
  if (n < 0 || n > 1 || !info) return 0;
  info->plyr_num = n;
  // The draw must come before info->character is copied to the record and used as an index.
  if (info->character == NO_CHARACTER) draw_random_character(info, u32(RANDOM_COSTUME_ODDS));
  init_shadow_system();

  const u32 flags = RVPROC_DIES_WITH_DATA;
  rvpdata_plyr* record = get_rvpdata_plyr();
  rvproc* process =
      record ? make_process(get_rvproc_bigstack(&flags), PID_PLYR_PROC + n, record) : nullptr;
  if (!process) {
    OSReport("duelforge: fighter %d cannot be made: no record or process is free\n", n + 1);
    return 0;
  }
  set_process_as_scriptable(process);
  // From here on delete_player can find the record, so later failures return through fail_creation
  // instead of a plain 0.
  info->pdata = record;
  info->proc = process;
  item_set(&record->own_proc, &process->hdr);
  record->plyr_info = info;
  record->weapon_record = nullptr;
  rvproc* aux = make_process(get_rvproc_nostack(&flags), PID_PLYR_AUX_PROC + n, record);
  if (aux) item_set(&record->aux_proc, &aux->hdr);
  record->saved_anim = {};
  record->plyr_num = n;
  record->character = info->character;
  plyr_pdata = nullptr;

  const s32 character = info->character;
  // The test waits until the record's number and character are filled in, although aux was
  // requested earlier.
  if (!aux) return fail_creation(n, "no process is free", character);
  if (character < 0 || character >= CHARACTER_COUNT)
    return fail_creation(n, "no such character", character);
  const player_data_row& row = global_player_data[character];
  const s32 costume = costume_of(info);
  rv_file_table* bundle = costume ? row.alt_table : row.table;
  if (!bundle || !row.script) return fail_creation(n, "it is not on this disc", character);
  load_ssf(bundle);
  cmo* script = cmdscript_loadfile_by_name(PLAYER_SCRIPT_SLOT[n], row.script);
  record->script = script;
  // The character record is null if the script failed to load or its table was refused, and the
  // test below catches both.
  record->char_record = script ? read_char_record(script, character) : nullptr;
  const s32* tags = nullptr;
  // No text is passed, because read_char_record and bone_tags print their own reports.
  if (!record->char_record || !bone_tags(record, costume, &tags))
    return fail_creation(n, nullptr, character);
  SERVICE(fighter_services, generate_ai_table_player)(record);
  const character_record& ch = *record->char_record;

  // The script's load sleeps, and a process that ran meanwhile (the load screen's) may have made
  // a bundle of its own current: the character's again for his art.
  load_ssf(bundle);
  const sec_slot_handle slot = PLAYER_CHAR_SLOT[n];
  load_art_section_by_name(slot, ch.art_section[look_of(info)]);
  if (ch.shared_art_section) load_art_section_by_name(PLAYER_SHARED_SLOT[n], ch.shared_art_section);
  rvobj* obj = load_named_model_from_slot(slot, "COSTUME", PID_PLYR_PROC + n, 0);
  // This is stored even when null. delete_player destroys the object only if the record's link and
  // this pointer agree, so both must be set.
  info->obj = obj;
  if (!obj) return fail_creation(n, "its art has no \"COSTUME\" model", character);
  item_set(&record->obj, &obj->hdr);
  if (!(ch.flags & CHAR_HAS_SIDEKICK)) attach_facial_damage(record, obj, info);

  set_up_fighter_object(obj);
  info->life = 1.0f;
  // setup_plyr_anims returns at once without the record's object link, so it has to follow the
  // item_set above.
  setup_plyr_anims(record);

  if (!set_up_fighter_model(obj, tags))
    return fail_creation(n, "its model refuses its bone table", character);
  const char* paths_item = costume ? "ALT_BLOODPATH" : "BLOODPATH";
  u32 paths_size = 0;
  // The blood paths lie in the shared art, with the blood textures, for both costumes.
  const void* paths = load_named_binary_block(PLAYER_SHARED_SLOT[n], paths_item, &paths_size);
  SERVICE(fighter_services, load_blood_paths)(record, obj, paths, paths_size, paths_item);
  if (rv_mode_of_play() == MODE_OF_PLAY_PUZZLE) puzzle_fighter_scale(obj, 1.0f);
  insert_fgnd_rvobj(obj);
  start_cloth_bones(obj);
  limb_sever_hide_z_meat_chunks_all(obj);
  place_fighter(obj);
  SERVICE(fighter_services, init_player_collision)(info);
  update_rvobj(obj);
  if (n == 1) obj->frame_flags |= RVOBJ_FLIPPED;

  // The hooks go on both processes only after the loading above has succeeded; a creation that
  // fails earlier is torn down without them.
  for (rvproc* p : {process, aux}) {
    p->wake_hook = pw_plyr_hook;
    p->sleep_hook = ps_plyr_hook;
  }
  xfer_proc(aux, p_plyr_aux);
  record->switch_record = info->port;
  load_effect_banks(record, obj, info);
  create_sidekick(n, info);

  // The flag is raised before the load and is shared by both fighters, so the second creation
  // skips the work. Puzzle mode neither loads these animations nor sets the flag.
  if (!(g_game_info.flags[2] & GI2_SHARED_ANIMS_LOADED) &&
      rv_mode_of_play() != MODE_OF_PLAY_PUZZLE) {
    g_game_info.flags[2] |= GI2_SHARED_ANIMS_LOADED;
    load_shared_and_hand_anims();
  }
  // The reactions script lies in another bundle than the character's, so that one is made current
  // first.
  load_ssf(misc_anims_list_file_table);
  reactions_cmo = cmdscript_loadfile_by_name(REACTIONS_SCRIPT_SLOT, REACTIONS_SCRIPT);
  SERVICE(fighter_services, start_constrain_proc)();
  return 1;
}

// ---- Animations and styles
// -----------------------------------------------------------------------

bool holds_style_table(const cmo* script) {
  u32 columns = 0;
  const u8* types = get_column_types_for_table(script, 1, &columns);
  // These tests guard every read below: at least one row, and enough columns for each offset used
  // as an index.
  if (get_row_count_for_table(script, 1) < 1 || !types || columns < STYLE_TABLE_COLUMNS)
    return false;
  const u32* row = static_cast<const u32*>(get_data_table(script, 1));
  const auto is = [&](size_t offset, u8 type) {
    // Offsets are in bytes and columns are four bytes wide, so byte 0x18 is column 6. A zero word
    // passes whatever its type.
    return types[offset / 4] == type || row[offset / 4] == 0;
  };
  bool ok = is(offsetof(style_table_row, anim_section), CMO_COLUMN_STRING);
  for (size_t i = 0; i < 2; ++i)
    ok = ok && is(offsetof(style_table_row, weapon) + 4 * i, CMO_COLUMN_TABLE);
  for (size_t i = 0; i < STYLE_AI_CATEGORIES; ++i)
    ok = ok && is(offsetof(style_table_row, ai) + sizeof(style_ai_category) * i +
                      offsetof(style_ai_category, table),
                  CMO_COLUMN_TABLE);
  // A move entry's value is called as a function of the program: only a move column, which the
  // script's load resolves by name, may give one.
  const auto move_ok = [&](size_t offset) {
    // Entries of other kinds pass unchecked; a move entry passes if its value is 0 or comes from a
    // move column.
    return s32(row[offset / 4]) != STYLE_KIND_MOVE ||
           is(offset + offsetof(style_button_entry, value), CMO_COLUMN_MOVE);
  };
  ok = ok && move_ok(offsetof(style_table_row, push));
  for (size_t i = 0; i < STYLE_ATTACK_BUTTONS * STYLE_STICK_STATES; ++i)
    ok = ok && move_ok(offsetof(style_table_row, buttons) + sizeof(style_button_entry) * i);
  return ok;
}

namespace {

rvpdata_anim* bind_anim(rvpdata_anim* state, rvobj* obj, rvpdata_plyr* record) {
  item_set(&state->obj, &obj->hdr);
  item_set(&state->fighter, &record->hdr);
  return state;
}

void load_player_style_scripts(rvpdata_plyr* record) {
  const character_record& ch = *record->char_record;
  for (s32 i = 0; i < 3; ++i) {
    // A style the character lacks keeps the cleared moveset from setup_plyr_anims, with a null
    // style_table.
    if (!ch.style_script[i]) continue;
    moveset* style = record->styles[i];
    // The player's first script slot holds the character script, and the three after it hold
    // styles 0 to 2. delete_player unloads exactly these four.
    style->script = cmdscript_loadfile_by_name(PLAYER_SCRIPT_SLOT[record->plyr_num] + 1 + i,
                                               ch.style_script[i]);
    if (!style->script) continue;
    const cmo* script = style->script;
    if (holds_style_table(script)) {
      // The pointer leads into the style script's data, so it lasts no longer than the script.
      // When the check fails it stays null, which later code tests before use.
      style->style_table = static_cast<style_table_row*>(get_data_table(style->script, 1));
      style->style_word = s32(style->style_table->style_word);
    } else {
      OSReport(
          "duelforge: style script %s has no style table (%d columns, a name or 0 at byte "
          "0x18, tables or 0 for the weapons and the computer's categories, move columns for "
          "move entries); the style is left out\n",
          script->name, STYLE_TABLE_COLUMNS);
    }
    SERVICE(fighter_services, load_style_weapons)(record, style);
    SERVICE(fighter_services, generate_ai_table_moveset)(style);
  }
}

addr32<void>* as_output(addr32<anim_script>* table) {
  return reinterpret_cast<addr32<void>*>(table);
}

void load_player_anim_files(rvpdata_plyr* record) {
  const sec_slot_handle slot = PLAYER_ANIM_SLOT[record->plyr_num];
  const character_record& ch = *record->char_record;
  // The slot is emptied first, since the calls below add sections to it one after another.
  unload_section_slot(slot);
  const char* own = ch.anim_section[costume_of(record->plyr_info)];
  if (own)
    add_anim_section_by_name_async(slot, own, as_output(record->anims), PLYR_CHAR_ANIMS, 0, 1);
  if (rv_mode_of_play() == MODE_OF_PLAY_PUZZLE) {
    if (ch.puzzle_anim_section)
      add_anim_section_by_name_async(slot, ch.puzzle_anim_section,
                                     as_output(record->styles[0]->anims), MOVESET_ANIMS, 0, 1);
  } else {
    for (moveset* style : record->styles) {
      if (!style->style_table) continue;
      if (const char* name = style->style_table->anim_section)
        add_anim_section_by_name_async(slot, name, as_output(style->anims), MOVESET_ANIMS, 0, 1);
    }
  }
  // The sections were requested asynchronously, so the animation arrays may be read only after
  // this wait.
  wait_for_slot_load(slot);
}

}  // namespace

void select_first_style(rvpdata_plyr* record) {
  record->active_style = 0;
  // The four active fields must change together, or the weapons and the style table would belong
  // to different styles.
  record->active_moveset = record->styles[0];
  record->weapon_record = record->styles[0]->weapons;
  record->style_table = record->styles[0]->style_table;
}

void setup_plyr_anims(rvpdata_plyr* record) {
  rvobj* obj = as_rvobj(item_check(&record->obj));
  if (!obj) return;
  rvpdata_anim* state = nullptr;
  if (rvproc* p = create_rvproc_anim(PID_PLYR_ANIM, p_anim_idle, &state)) {
    bind_anim(state, obj, record);
    item_set(&record->anim_proc, &p->hdr);
  }
  for (item* hand : {&record->lefthand_anim_proc, &record->hand3_anim_proc,
                     &record->righthand_anim_proc, &record->hand4_anim_proc})
    if (rvproc* p = create_rvproc_hand_anim(PID_PLYR_ANIM, p_anim_idle, &state)) {
      bind_anim(state, obj, record);
      item_set(hand, &p->hdr);
    }
  // The first player uses movesets 0 to 2 and the second 3 to 5. Each is cleared, so nothing from
  // an earlier fighter remains.
  const s32 first = record->plyr_num == 0 ? 0 : 3;
  for (s32 i = 0; i < 3; ++i) {
    record->styles[i] = &global_movesets[first + i];
    *record->styles[i] = {};
  }
  // The style scripts come before the animation files, because each style's section name is read
  // from its style table.
  load_player_style_scripts(record);
  SERVICE(fighter_services, advance_active_moveset)(record);
  const s32 mode = rv_mode_of_play();
  const bool no_signs = mode == MODE_OF_PLAY_PUZZLE ||
                        ((mode == MODE_OF_PLAY_ARCADE || mode == MODE_OF_PLAY_BOARD_GAME_FIGHT) &&
                         (g_game_info.flags[4] & GI4_NO_STYLE_SIGNS));
  if (!no_signs) SERVICE(fighter_services, load_style_signs)(record);
  load_player_anim_files(record);
  // The entry is filled by load_player_anim_files, so this test has to come after it. Without a
  // face animation no face processes are made.
  if (record->anims[PLYR_FACE_ANIM])
    for (item* face : {&record->face_anim_proc, &record->face2_anim_proc})
      if (rvproc* p = create_rvproc_face_anim(PID_PLYR_ANIM, p_anim_idle, &state)) {
        bind_anim(state, obj, record);
        item_set(face, &p->hdr);
      }
}

void start_plyrs() {
  create_player(0, &g_game_info.players[0]);
  setup_sound_banks(12);
  create_player(1, &g_game_info.players[1]);
  setup_sound_banks(13);
  // Both fighters exist before either process is sent to p_plyr_start. A creation that ended in
  // delete_player left proc null and is passed over.
  for (const plyr_info_struct& info : g_game_info.players)
    if (rvproc* p = info.proc) xfer_proc(p, p_plyr_start);
}

// ---- Deletion
// ------------------------------------------------------------------------------------

void delete_player(s32 n) {
  if (n < 0 || n > 1) return;
  plyr_info_struct* info = &g_game_info.players[n];
  rvpdata_plyr* record = info->pdata;
  // Without a record there is nothing to undo, so a second call for the same player does no harm.
  if (!record) return;
  // The effect banks were loaded with the fighter's object in their context, so they go before the
  // object does.
  fxbanks_unload_by_owner(n == 0 ? FX_OWNER_PLAYER_1 : FX_OWNER_PLAYER_2);
  if (rvobj* obj = as_rvobj(item_check(&record->obj))) {
    // The object is destroyed only if info still names the same one; otherwise just the record's
    // link to it is cleared.
    if (obj == info->obj.get()) {
      destroy_rvobj(obj);
      info->obj = nullptr;
    }
    item_clear(&record->obj);
    item_destroy(&record->reflection_double);
    item_clear(&record->reflection_double);
    TearDownShadow(record);
    destroy_rvprocs_pid(PID_SHADOW_OBJ_PLAYER_1 + n);
  }
  const s32 sidekick = PID_PLYR_SIDEKICK + n;
  // This pid is swept three times: before the sidekick's object goes, after it, and after the
  // record goes. A process that appears under it during either step is therefore ended too.
  destroy_rvprocs_pid(sidekick);
  item_destroy(&record->sidekick_obj);
  destroy_rvprocs_pid(sidekick);
  rvhdr_destroy(&record->hdr);
  destroy_rvprocs_pid(sidekick);
  info->pdata = nullptr;
  info->proc = nullptr;
  destroy_rvprocs_pid(PID_PLYR_PROC + n);
  destroy_rvprocs_pid(PID_PLYR_AUX_PROC + n);
  // This pid has no player number in it, so deleting either fighter ends the line for both.
  destroy_rvprocs_pid(PID_FIGHTING_LINE);
  SERVICE(fighter_services, remove_style_signs)(n);
  SERVICE(fighter_services, end_player_collision)(info);
  // The scripts go last because char_record, the style tables and the effect bank lists are
  // pointers into their data.
  for (s32 slot = PLAYER_SCRIPT_SLOT[n]; slot < PLAYER_SCRIPT_SLOT[n] + 4; ++slot)
    unload_script(slot);
}

// ---- The preload -------------------------------------------------------------------------------

namespace {

struct preload_data {
  // The header must stay the first member, since the process data is handed over as an rvhdr
  // pointer and cast to this type.
  rvhdr hdr;
  s32 player, character, costume_word;
};

}  // namespace

void load_plyr_model_async(s32 player, s32 character, s32 costume_word) {
  if (player < 0 || player > 1) return;
  // A preload still running for this player is stopped first, so a quick change of choice leaves
  // just the newest one loading.
  destroy_rvprocs_pid(PID_PLYR_PRELOAD + player);
  rvhdr* data = nullptr;
  if (!_create_rvproc_generic_bigstack(PID_PLYR_PRELOAD + player, 31, p_load_plyr_model_async,
                                       sizeof(preload_data), &data))
    return;
  auto* d = reinterpret_cast<preload_data*>(data);
  d->player = player;
  d->character = character;
  d->costume_word = costume_word;
}

f32 p_load_plyr_model_async() {
  const auto* d = reinterpret_cast<const preload_data*>(apdata);
  // The lines below index with character unguarded, so this relies on rvproc_die not returning.
  if (d->character < 0 || d->character >= CHARACTER_COUNT) rvproc_die();
  const player_data_row& row = global_player_data[d->character];
  // The top bit of costume_word, its sign, picks the alternate costume and the next bit the
  // alternate palette. With both set, 0xC0000000 gives art section 2 * 1 + 1 = 3, the same order
  // as look_of.
  const bool alt_costume = d->costume_word < 0;
  const bool alt_palette = (d->costume_word & 0x40000000) != 0;
  rv_file_table* bundle = alt_costume ? row.alt_table : row.table;
  if (!bundle || !row.script) rvproc_die();
  load_ssf(bundle);
  cmo* script = cmdscript_loadfile_by_name(PLAYER_SCRIPT_SLOT[d->player], row.script);
  const character_record* ch = script ? read_char_record(script, d->character) : nullptr;
  if (ch) {
    // The art loads are only started here. The process ends without waiting for them.
    load_art_section_by_name_async(PLAYER_CHAR_SLOT[d->player],
                                   ch->art_section[2 * alt_costume + alt_palette]);
    if (ch->shared_art_section)
      load_art_section_by_name_async(PLAYER_SHARED_SLOT[d->player], ch->shared_art_section);
  }
  rvproc_die();
}
