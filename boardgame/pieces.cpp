// pieces.cpp -- the pieces: their records filled, their models and portraits from the piece art
// of at most ten characters, their animation and actor data, the piece processes with their
// staggered start, and the shape shifter's change of look.

#include <cctype>
#include <cstdio>
#include <cstring>

#include "boardgame/boardgame.h"
#include "boardgame/pieces_local.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/os.h"
#include "scene/anim/rv_anim.h"
#include "scene/art/art.h"
#include "scene/light/light.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

// Builds the board pieces from roster rows and runs their actions as processes. A character's art
// takes the next entry of this slot table, and loaded_characters in rv_chess_pdata maps the
// character back to that entry for models and portraits. rv_chess_create_piece refills a team's
// piece record; a process started for it runs a script, settles the piece on its cell and ends.
// While that lasts, piece->process names the process, and the wake and sleep hooks keep
// g_active_piece pointing at the piece whose process is running.
const sec_slot_handle piece_model_ss_tbl[RVC_MAX_LOADED_CHARACTERS] = {
    0x100052, 0x100053, 0x100054, 0x100055, 0x130056,
    0x130057, 0x130058, 0x130059, 0x13005A, 0x13005B};
const s32 rv_chess_piece_bones[] = {17, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0};
const ground_coll_row rv_chess_piece_ground_colls[] = {
    {7, {0.0f, 0.0f, 0.0f}, 0.2f}, {8, {0.0f, 0.0f, 0.0f}, 0.2f}, {-1, {0.0f, 0.0f, 0.0f}, 0.0f}};
addr32<anim_script> rvc_anims[RVC_ANIMS];
// May be null, so the code here tests it before taking a stance or an animation from it.
addr32<anim_script>* rvc_animations;
// Counts piece processes of either stack kind, not just big ones: make_piece_process raises it and
// p_rv_chess_piece_proc lowers it.
u32 G_BOARD_GAME_BIGSTACK_COUNTER;

namespace {

constexpr f32 SNAP_DISTANCE_SQ = 0.005f;  // nearer than this a piece is put on its place at once
// Squared like the distance it is compared with: about 1.11 units.
constexpr f32 NEAR_DISTANCE_SQ = 1.24f;
constexpr s32 NEAR_SETTLE_TICKS = 120, FAR_SETTLE_TICKS = 300;
constexpr f32 SETTLE_BLEND_FRAMES = 30.0f;

// The load position of the character's piece art, or -1.
s32 loaded_position(s32 character) {
  const rv_chess_pdata_t* d = rv_chess_pdata;
  // Bounded by the table size as well as the count; without game data the loop does not run and
  // the answer is -1.
  for (u32 i = 0; d && i < d->loaded_count && i < u32(RVC_MAX_LOADED_CHARACTERS); ++i)
    if (d->loaded_characters[i] == character) return s32(i);
  return -1;
}

// Loads the row's piece art at the next load position and returns it; -1 when ten characters
// are loaded already. The position is taken even when the bundle lacks the section, so that a
// character is looked for once; its pieces then have no model.
s32 load_character_art(const rv_chess_roster_row* row) {
  rv_chess_pdata_t* d = rv_chess_pdata;
  if (!d || d->loaded_count >= u32(RVC_MAX_LOADED_CHARACTERS)) return -1;
  const u32 i = d->loaded_count;
  char name[24];
  if (!rv_chess_piece_art_name(row, name))
    OSReport(
        "duelforge: character %d's board piece has an unusable short name; its pieces are "
        "made without a model\n",
        row->character);
  else if (!load_art_section_by_name(piece_model_ss_tbl[i], name))
    OSReport("duelforge: the board-game bundle has no %s; its pieces are made without a model\n",
             name);
  d->loaded_characters[i] = row->character;
  d->last_loaded_row = row;
  d->loaded_count = i + 1;
  return s32(i);
}

// A new move map, or the piece record's own one cleared: records are reused for the whole game.
rv_chess_move_map* fresh_move_map(rv_chess_move_map* map) {
  // Returns null only when a first map cannot be allocated. Clearing the payload leaves the
  // block's header intact.
  if (!map) map = reinterpret_cast<rv_chess_move_map*>(get_rvpdata_generic(sizeof *map));
  if (map) zero_pdata_payload(sizeof *map, as_rvhdr(map));
  return map;
}

// Puts the piece's object on its cell (plus its offset), with no tracked bone.
void put_object_on_cell(rv_chess_piece* piece) {
  rvobj* obj = piece->object;
  const rv_chess_cell* cell = rvc_cell(rv_chess_pdata->board, piece->x, piece->y);
  obj->frame_flags &= u8(~RVOBJ_PIN_BONE);
  RVVECTOR pos;
  // The position is read first so that the object keeps its height; x and z alone come from the
  // cell.
  obj_get_pos(obj, &pos);
  pos.x = cell->position[0] + piece->cell_offset[0];
  pos.z = cell->position[2] + piece->cell_offset[2];
  obj_set_pos(obj, &pos);
  update_rvobj(obj);
}

// The piece's animation (no root motion, the object moved fully, the stance from a random frame)
// and its actor data; the record's previous blocks are reused or replaced.
void make_piece_actor(rv_chess_piece* piece, rvpdata_anim* old_anim,
                      rv_chess_piece_actor_data* actor) {
  if (old_anim) rvhdr_destroy(&old_anim->hdr);
  rvpdata_anim* anim = get_rvpdata_anim();
  // A random start frame keeps pieces made together from playing their stance in step.
  const f32 frame = f32(randu0(RVC_STANCE_FRAMES));
  if (anim) {
    // A piece without a model still gets its animation data, just with no object attached.
    if (piece->object) item_set(&anim->obj, &piece->object->hdr);
    set_root_and_obj_movement_weights(anim, 0.0f, 1.0f);
    if (anim_script* stance = rvc_animations ? rvc_animations[0].get() : nullptr)
      set_anim_script_frame(anim, stance, 0, frame);
    anim->cur.speed = 1.0f;
  }
  piece->anim_data = anim;
  piece->process = nullptr;
  if (!actor)
    actor = reinterpret_cast<rv_chess_piece_actor_data*>(get_rvpdata_generic(sizeof *actor));
  // The block may be a reused one, so the old contents are wiped before the links to the new
  // animation and the piece are set.
  if (actor) {
    zero_pdata_payload(sizeof *actor, as_rvhdr(actor));
    actor->anim_data = anim;
    actor->piece = piece;
  }
  piece->actor_data = actor;
}

}  // namespace

// Turns a short name such as "Abc" into "rvc_abc.sec". Empty names, names that reach the length
// limit and names with a slash, a backslash or ".." are refused, since the result is used to look
// up a section; name is then left unwritten.
bool rv_chess_piece_art_name(const rv_chess_roster_row* row, char (&name)[24]) {
  const char* shortname = row ? row->short_name.get() : nullptr;
  if (!shortname) return false;
  const size_t n = strnlen(shortname, RVC_SHORT_NAME_LIMIT);
  if (n == 0 || n >= RVC_SHORT_NAME_LIMIT || strpbrk(shortname, "/\\") || strstr(shortname, ".."))
    return false;
  char lower[RVC_SHORT_NAME_LIMIT];
  // Runs up to and including n to copy the terminator. The cast matters because tolower is
  // undefined for negative char values.
  for (size_t i = 0; i <= n; ++i) lower[i] = char(std::tolower(u8(shortname[i])));
  std::snprintf(name, sizeof name, "rvc_%s.sec", lower);
  return true;
}

// Both sides' characters are taken class by class in the listed order, so that order decides the
// load positions. Five classes on two sides ask for at most ten characters, which is what the slot
// table holds; a character both sides use is loaded once.
void rv_chess_load_piece_art() {
  static constexpr s32 kClassOrder[] = {5, 0, 1, 3, 2};
  for (s32 piece_class : kClassOrder)
    for (const rv_chess_side_definition& side : g_chess_definition_info.sides) {
      const s32 character = side.characters[rv_chess_definition_slot(piece_class)];
      const rv_chess_roster_row* row =
          rv_chess_roster_row_at(u32(rv_chess_fetch_bp_num_based_on_pchr_num(character)));
      if (row && loaded_position(row->character) < 0) load_character_art(row);
    }
}

// Art that was not loaded beforehand is loaded here on demand. The result is null for a row
// without a short name or when the slot table is full.
rvobj* rv_chess_create_piece_model_from_library(const rv_chess_roster_row* row) {
  if (!row || !row->short_name) return nullptr;
  s32 i = loaded_position(row->character);
  if (i < 0) i = load_character_art(row);
  if (i < 0) return nullptr;
  return load_named_model_from_slot(piece_model_ss_tbl[i], row->short_name, RVC_PIECE_OBJECT_ID, 0);
}

rvpdata_screen_obj* rv_chess_create_portrait_from_library(const rv_chess_roster_row* row,
                                                          u32 flags) {
  // Unlike the model, a portrait does not trigger a load: a character whose art is not in yet
  // gives null.
  const s32 i = row ? loaded_position(row->character) : -1;
  char name[24];
  // This call serves as a check of the short name; the section name it writes is overwritten by
  // the portrait's name on the next line.
  if (i < 0 || !rv_chess_piece_art_name(row, name)) return nullptr;
  std::snprintf(name, sizeof name, "PORT_%s", row->short_name.get());
  rvpdata_screen_obj* picture =
      load_named_2d_pfxobj(piece_model_ss_tbl[i], RVC_PICTURE_ID, name, flags, RVC_PORTRAIT_LAYER);
  // Handed out hidden, so the caller has to show it.
  if (picture) hide_screen_obj(picture);
  return picture;
}

void rv_chess_register_name_and_portrait_in_team(s32 side, u32 piece_class,
                                                 const rv_chess_roster_row* row) {
  if (!rv_chess_pdata || side < 0 || side >= RVC_SIDES || piece_class >= u32(RVC_CLASSES)) return;
  rv_chess_team* team = rv_chess_pdata->teams[side];
  // The first portrait registered for a class stays; later pieces of the same class change
  // nothing.
  if (!team || item_check(&team->class_portraits[piece_class])) return;
  if (rvpdata_screen_obj* portrait =
          rv_chess_create_portrait_from_library(row, side == 1 ? RVC_SIDE_1_PICTURE : 0))
    item_set(&team->class_portraits[piece_class], &portrait->hdr);
}

// Makes a model for the row and stores it in piece->object, but only once every step has
// succeeded. On failure the piece keeps the object it had, which rv_chess_shifter_switch relies
// on.
rvobj* rv_chess_create_piece_obj(rv_chess_piece* piece, s32 side, const rv_chess_roster_row* row) {
  rvobj* obj = rv_chess_create_piece_model_from_library(row);
  if (!obj) return nullptr;
  obj->further_words[0] = RVC_PIECE_KIND;
  obj_set_ground_colls(obj, rv_chess_piece_ground_colls);
  obj_set_z_offsets(obj, 0.0f);
  obj_create_sobjs(obj);
  SERVICE(boardgame_services, bgnd_make_rvobj_transl)(obj);
  const RVVECTOR scale = {RVC_PIECE_SCALE, RVC_PIECE_SCALE, RVC_PIECE_SCALE};
  obj_set_scale(obj, &scale);
  // Side 1 is turned by half a circle, so the two sides face each other.
  const RVVECTOR angles = {0.0f, RV_PI * f32(side), 0.0f};
  obj_set_ang(obj, &angles);
  obj->motion |= RVOBJ_ANG_SET;
  obj->light_flags = LIGHT_BOARD_PIECE;  // lit by the board's lights from the configuration
  // Tested before the object is inserted in the foreground and ground lists, so a refused model
  // can simply be destroyed.
  if (!build_bones_tbl(obj, rv_chess_piece_bones)) {
    OSReport(
        "duelforge: the board piece model %s refuses the pieces' bone table; its piece is "
        "made without a model\n",
        row->short_name.get());
    destroy_rvobj(obj);
    return nullptr;
  }
  insert_fgnd_rvobj(obj);
  insert_ground_me_rvobj(obj);
  piece->object = obj;
  return obj;
}

// Refills a team's record in place. The arguments and the move map are settled before the record
// is touched, so a refusal returns null with the old piece intact. A piece that is not placed, or
// whose cell is off the board, is left at cell (0, 0) in its record without being entered on the
// board, and its model is hidden at the origin.
rv_chess_piece* rv_chess_create_piece(u8 side, u32 element, u8 id, u8 x, u8 y, u32 roster_index,
                                      s32 placed, f32 power) {
  // A refused piece leaves nothing being defined, so that the commands that follow it cannot
  // overwrite the piece defined before.
  g_active_piece_being_defined = nullptr;
  const rv_chess_roster_row* row = rv_chess_roster_row_at(roster_index);
  if (side >= RVC_SIDES || id >= RVC_PIECES || element >= u32(RVC_PIECE_SLOTS) || !row ||
      !row->short_name ||
      strnlen(row->short_name.get(), RVC_SHORT_NAME_LIMIT) >= RVC_SHORT_NAME_LIMIT)
    return nullptr;
  if (!rv_chess_pdata || !rv_chess_pdata->teams[side]) return nullptr;
  rv_chess_piece* piece = rv_chess_pdata->teams[side]->pieces[element];
  rv_chess_move_map* map = fresh_move_map(piece->move_map);
  if (!map) return nullptr;
  // Kept aside because the record is about to be wiped: the animation is destroyed and the actor
  // block reused in make_piece_actor.
  rvpdata_anim* old_anim = piece->anim_data;
  rv_chess_piece_actor_data* actor = piece->actor_data;
  *piece = {};
  piece->id = id;
  piece->character = row->character;
  piece->power = power;
  piece->side = side;
  piece->roster_index = roster_index;
  piece->move_map = map;
  piece->stance_script = piece->default_stance_script = RVC_NO_SCRIPT;
  rv_chess_create_piece_obj(piece, side, row);
  if (placed && rvc_on_board(x, y)) {
    piece->x = x;
    piece->y = y;
    // The board's cell and the piece's x and y must agree, since moves are worked out from the
    // cells.
    rvc_cell(rv_chess_pdata->board, x, y)->piece = piece;
    if (piece->object) put_object_on_cell(piece);
  } else if (rvobj* obj = piece->object) {
    const RVVECTOR origin = {0.0f, 0.0f, 0.0f};
    obj_set_pos(obj, &origin);
    hide_obj(obj);
    update_rvobj(obj);
  }
  // Comes after the model is made, because the new animation is linked to piece->object.
  make_piece_actor(piece, old_anim, actor);
  // From here on, definition commands that name no piece apply to this one.
  g_active_piece_being_defined = piece;
  return piece;
}

// ---- Piece processes ---------------------------------------------------------------------------

namespace {

// The header comes first because the process data is cast to this type.
struct piece_proc_data {
  rvhdr hdr;
  rv_chess_piece* piece;
};

// A new process of the stack kind for the piece, starting in `entry`; it becomes the piece's
// process and is counted. Null when none could be made.
rvproc* make_piece_process(rv_chess_piece* piece, u32 stack_kind, rvproc_entry* entry) {
  if (!piece->actor_data) return nullptr;
  rvhdr* data = nullptr;
  rvproc* process = stack_kind == RVC_STACK_SMALL
                        ? _create_rvproc_generic_tinystack(RVC_PIECE_PID, RVC_PIECE_PRIORITY, entry,
                                                           sizeof(piece_proc_data), &data)
                        : _create_rvproc_generic_bigstack(RVC_PIECE_PID, RVC_PIECE_PRIORITY, entry,
                                                          sizeof(piece_proc_data), &data);
  if (!process) return nullptr;
  // A process without its data could not find its piece, so it is destroyed before the piece or
  // the count is changed.
  if (!data) {
    rvhdr_destroy(&process->hdr);
    return nullptr;
  }
  ++G_BOARD_GAME_BIGSTACK_COUNTER;
  reinterpret_cast<piece_proc_data*>(data)->piece = piece;
  piece->process = process;
  // Holds the stack kind of the current process, whatever the field's name suggests;
  // rv_chess_start_piece_script compares it to decide whether the process can be reused.
  piece->force_dead = stack_kind;
  // With these hooks g_active_piece is set before the process runs and cleared when it sleeps.
  process->wake_hook = rv_chess_piece_pre_wake;
  process->sleep_hook = rv_chess_piece_post_sleep;
  set_process_as_scriptable(process);
  return process;
}

}  // namespace

rv_chess_piece* rv_chess_piece_of_process(rvproc* process) {
  const auto* d =
      reinterpret_cast<const piece_proc_data*>(process ? pdata_of_proc(process) : nullptr);
  return d ? d->piece : nullptr;
}

// Callers need no null test, as rvproc_die does not come back.
rv_chess_piece* rv_chess_running_piece() {
  rv_chess_piece* piece = rv_chess_piece_of_process(aproc);
  if (!piece) rvproc_die();
  return piece;
}

void rv_chess_run_piece_script(u32 script) {
  cmo* file = g_board_game_controller.configuration_script;
  if (!file || script == 0 || script == RVC_NO_SCRIPT) return;
  // The interpreter's stack is reset before each run, so nothing left by an earlier script reaches
  // this one.
  cmdscript_reset_stack();
  cmdscript_setup_execution(file, s32(script));
  cmdscript_execute(file);
}

void rv_chess_start_piece_process(rv_chess_piece* piece) {
  make_piece_process(piece, RVC_STACK_OWN, p_rv_chess_piece_init);
}

// Makes the piece run a script, dropping what it was doing. A process with the same stack kind is
// redirected; otherwise it is sent to end and a new one is made. Returns 1 when a process has the
// script and 0 when there is none, but does not return at all when the piece's own process calls
// it and is redirected or replaced.
s32 rv_chess_start_piece_script(rv_chess_piece* piece, u32 script, u32 stack_kind) {
  if (!piece || script == 0 || script == RVC_NO_SCRIPT) return 0;
  piece->busy = 1;
  piece->script_to_run = script;
  rvproc* old = piece->process;
  // A process ended by its pid does not clear piece->process, so a stale pointer has to be dropped
  // before it is redirected.
  if (old && !rvproc_lives(old)) old = piece->process = nullptr;  // ended by its pid
  if (old && piece->force_dead == stack_kind) {
    // The running action is abandoned: the process starts the new one afresh.
    if (old == aproc) jump_sleep(rv_chess_piece_handle_event, 0.0f);
    xfer_proc(old, rv_chess_piece_handle_event);
    return 1;
  }
  // The running process cannot be ended yet: the jump does not return, so the new process has to
  // be made first.
  const bool replacing_self = old && old == aproc;
  if (old && !replacing_self) xfer_proc(old, rv_chess_piece_proc_force_dead);
  piece->process = nullptr;
  // Without a process nothing would clear busy later, so it is taken back here.
  if (!make_piece_process(piece, stack_kind, rv_chess_piece_handle_event)) piece->busy = 0;
  if (replacing_self) jump_sleep(rv_chess_piece_proc_force_dead, 0.0f);
  return piece->process ? 1 : 0;
}

// Runs the requested script and then, if that script left a script in stance_scratch, this one
// too. The field is zeroed before each run so that an old request is not repeated.
f32 rv_chess_piece_handle_event() {
  rv_chess_piece* piece = rv_chess_running_piece();
  piece->stance_scratch = 0;
  rv_chess_run_piece_script(piece->script_to_run);
  piece->flags |= RVC_PIECE_TEAM_ANIMATED;
  if (const u32 follow_up = piece->stance_scratch) {
    piece->stance_scratch = 0;
    rv_chess_run_piece_script(follow_up);
  }
  piece->flags |= RVC_PIECE_TEAM_ANIMATED;
  return p_rv_chess_piece_proc_entry();
}

// A replaced process ends at once, leaving the piece to its new process and the count as it is.
f32 rv_chess_piece_proc_force_dead() { return -1.0f; }

namespace {

// Sleeps until the piece's process has ended; a process destroyed by others (by its pid) ends the
// wait too.
void wait_for_piece_process(rv_chess_piece* piece) {
  // Sleeping inside a function needs a process with its own stack; called from anywhere else, this
  // returns without waiting.
  while (piece->process && aproc && rvproc_has_stack(aproc)) {
    if (!rvproc_lives(piece->process)) {
      piece->process = nullptr;
      return;
    }
    rvproc_sleep(1.0f);
  }
}

}  // namespace

void rv_chess_alive_pieces_initialize() {
  if (!rv_chess_pdata) return;
  for (rv_chess_team* team : rv_chess_pdata->teams) {
    if (!team) continue;
    const u32 live = team->live_count;
    for (u32 i = 0; i < live && i < u32(RVC_PIECE_SLOTS); ++i) {
      rv_chess_piece* piece = team->pieces[i];
      rv_chess_start_piece_process(piece);
      // With more live pieces than RVC_START_TOGETHER, that many start without a wait and the rest
      // go one after another. With fewer or just as many, each is waited for.
      if (live > u32(RVC_START_TOGETHER) && i < u32(RVC_START_TOGETHER)) continue;
      wait_for_piece_process(piece);
    }
  }
}

void rv_chess_piece_pre_wake(rvproc* process) {
  g_active_piece = rv_chess_piece_of_process(process);
}

void rv_chess_piece_post_sleep(rvproc*) { g_active_piece = nullptr; }

// The snap flag is set before the stance script and taken off again in
// p_rv_chess_piece_proc_entry.
f32 p_rv_chess_piece_init() {
  rv_chess_piece* piece = rv_chess_running_piece();
  piece->flags |= RVC_PIECE_SNAP_TO_STANCE;
  rv_chess_run_piece_script(piece->stance_script);
  piece->flags |= RVC_PIECE_TEAM_ANIMATED;
  return p_rv_chess_piece_proc_entry();
}

// The common end of the first stance and of scripted actions: the piece stops being busy, and
// unless it is marked as not held it is brought back to its cell. That mark is cleared here, so it
// excuses the piece once.
f32 p_rv_chess_piece_proc_entry() {
  rv_chess_piece* piece = rv_chess_running_piece();
  piece->busy = 0;
  piece->flags &= u8(~(RVC_PIECE_SNAP_TO_STANCE | RVC_PIECE_GLITCH_TO_STANCE));
  if (piece->object) piece->object->motion &= u8(~RVOBJ_POS_VEL);
  if (piece->actor_data) piece->actor_data->blend_frames = SETTLE_BLEND_FRAMES;
  if (piece->flags & RVC_PIECE_NOT_HELD) {
    piece->flags &= u8(~RVC_PIECE_NOT_HELD);
    return p_rv_chess_piece_proc();
  }
  return p_rv_chess_piece_constrain_to_cell();
}

// Removes the offset from the cell at once when it is tiny, otherwise in equal steps, one per
// tick. An offset of 0.6 along x gives a square of 0.36, so 120 steps of 0.005; an offset of 3
// gives 300 steps of 0.01.
f32 p_rv_chess_piece_constrain_to_cell() {
  rv_chess_piece* piece = rv_chess_running_piece();
  if (rvobj* obj = piece->object; obj && rv_chess_pdata && rvc_on_board(piece->x, piece->y)) {
    const rv_chess_cell* cell = rvc_cell(rv_chess_pdata->board, piece->x, piece->y);
    RVVECTOR pos;
    obj_get_pos(obj, &pos);
    const f32 dx = pos.x - (cell->position[0] + piece->cell_offset[0]);
    const f32 dz = pos.z - (cell->position[2] + piece->cell_offset[2]);
    const f32 d2 = dx * dx + dz * dz;
    if (d2 < SNAP_DISTANCE_SQ) {
      pos.x -= dx;
      pos.z -= dz;
      obj_set_pos(obj, &pos);
      update_obj_pos(obj);
    } else {
      const s32 n = d2 < NEAR_DISTANCE_SQ ? NEAR_SETTLE_TICKS : FAR_SETTLE_TICKS;
      const f32 sx = dx / f32(n), sz = dz / f32(n);
      for (s32 k = 0; k < n; ++k) {
        obj->frame_flags &= u8(~RVOBJ_PIN_BONE);
        // The position is read anew each tick, so a height changed in the meantime is kept.
        obj_get_pos(obj, &pos);
        pos.x -= sx;
        pos.z -= sz;
        obj_set_pos(obj, &pos);
        update_obj_pos(obj);
        rvproc_sleep(1.0f);
      }
    }
  }
  return p_rv_chess_piece_proc();
}

f32 p_rv_chess_piece_proc() {
  rv_chess_piece* piece = rv_chess_running_piece();
  if (G_BOARD_GAME_BIGSTACK_COUNTER) --G_BOARD_GAME_BIGSTACK_COUNTER;
  // Cleared before the process ends, because wait_for_piece_process watches this pointer.
  piece->process = nullptr;
  rvproc_die();
}

// ---- The shape shifter -------------------------------------------------------------------------

void rv_chess_shifter_switch(u32 animation, u32 arg, f32 speed, f32 frame) {
  // Set by the wake hook, so this works from within a piece's own process, such as a script it
  // runs.
  rv_chess_piece* piece = g_active_piece;
  const rv_chess_manager_info* manager = rv_chess_fetch_manager_info();
  if (!piece || !manager) return;
  const rv_chess_piece* opponent =
      manager->attacker == piece ? manager->defender : manager->attacker;
  if (!opponent) return;
  // Read before the new model is made, since that replaces piece->object. The old model is hidden
  // later, not destroyed.
  rvobj* old = piece->object;
  RVVECTOR pos = {0.0f, 0.0f, 0.0f}, angles = {0.0f, 0.0f, 0.0f};
  if (old) {
    obj_get_pos(old, &pos);
    obj_get_ang(old, &angles);
  }
  rvobj* obj =
      rv_chess_create_piece_obj(piece, piece->side, rv_chess_roster_row_at(opponent->roster_index));
  if (!obj) return;
  if (old) hide_obj(old);
  piece->flags &= u8(~RVC_PIECE_GLITCH_TO_STANCE);
  obj->frame_flags &= u8(~RVOBJ_PIN_BONE);
  if (rvpdata_anim* anim = piece->anim_data) {
    // The running animation moves over to the new model, which would otherwise stay unanimated.
    item_set(&anim->obj, &obj->hdr);
    anim->cur.speed = speed;
    if (animation < u32(RVC_ANIMS) && rvc_animations)
      set_anim_script_frame(anim, rvc_animations[animation].get(), arg, frame);
  }
  // Position and angles go on last, replacing the facing that rv_chess_create_piece_obj gave the
  // new model.
  obj_set_pos(obj, &pos);
  obj_set_ang(obj, &angles);
  update_rvobj(obj);
}
