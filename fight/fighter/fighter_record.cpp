// fighter_record.cpp -- the fighter records' pool, the current-fighter context and its borrowing,
// the accessors and the small services on a fighter.

#include <array>
#include <cstring>

#include "audio/game/game_sound.h"
#include "fight/fighter/fighter.h"
#include "kernel/script/rv_cmdscript.h"
#include "renderkit/rpworld.h"
#include "scene/anim/anim_block.h"
#include "scene/plugins/rv_plugins.h"

// Keeps two fighter records in a static pool and publishes the running fighter through a set of
// globals. A record leaves the free list with its links cleared and returns through its vtable's
// destroy entry, which first destroys what the record owns. pw_plyr loads the globals from apdata,
// and ps_plyr saves the main animation's state and clears them again. Code outside a fighter's
// process can borrow a context with become_plyr1_proc or become_plyr2_proc and hands it back with
// exit_plyr_proc. The accessors and services then work on a record passed in or on those globals,
// so the latter kind needs a loaded context.
SERVICE_TABLE_DEFINE(fighter_services, FIGHTER_SERVICES, fight_fighter);

// This is the pool's whole storage: with both records out, get_rvpdata_plyr returns null until one
// is destroyed.
rvpdata_plyr _rvpdata_plyrs[2];
rvpdata_plyr* free_rvpdata_plyrs = nullptr;
rvproc* plyr_lefthand_anim_proc = nullptr;
rvproc* plyr_righthand_anim_proc = nullptr;

// The address of this table doubles as the record's type tag: as_rvpdata_plyr compares against it,
// so a live record must point here.
const rv_vtbl vtbl_rvpdata_plyr = {not_rvproc, is_rvpdata, not_rvsobj, not_rvmaterial,
                                   vdestroy_rvpdata_plyr};

namespace {

// While a record is free its first word links the next free one.
rvpdata_plyr*& next_free(rvpdata_plyr* record) {
  // The link overlays the start of the header, so it has to be read before the header is filled in
  // and written only once the header is no longer needed.
  return *reinterpret_cast<rvpdata_plyr**>(&record->hdr);
}

// Gives null when item_check does, so callers test the result before they ask for the process's
// data.
rvproc* proc_of(const item* it) { return reinterpret_cast<rvproc*>(item_check(it)); }

// The fourteen objects and processes that the record owns.
std::array<item*, 14> owned_items(rvpdata_plyr* r) {
  // destroy_rvpdata_plyr walks this array from front to back, so the order here is the order of
  // destruction. A new owned item belongs here and also among the items that get_rvpdata_plyr
  // clears.
  return {&r->obj,
          &r->look_obj,
          &r->spare_obj,
          &r->anim_proc,
          &r->lefthand_anim_proc,
          &r->righthand_anim_proc,
          &r->face_anim_proc,
          &r->hand3_anim_proc,
          &r->hand4_anim_proc,
          &r->face2_anim_proc,
          &r->extra_hand_procs[0],
          &r->extra_hand_procs[1],
          &r->extra_hand_procs[2],
          &r->extra_hand_procs[3]};
}

// A borrowed context is held (apdata_save alone cannot say so: a borrowing process may have no
// data of its own). Dropped with the pool at every kernel reset.
bool borrow_held = false;

// The globals from the running data, as the wake hook loads them.
void load_context() {
  rvpdata_plyr* me = as_rvpdata_plyr(apdata);
  plyr_pdata = me;
  // These are cleared before the early return, so a process whose data is no fighter record sees
  // null and not the pointers of the fighter that ran before.
  plyr_obj = nullptr;
  plyr_anim_proc = nullptr;
  plyr_anim_pdata = nullptr;
  his_obj = nullptr;
  his_pdata = nullptr;
  if (!me) return;
  plyr_obj = as_rvobj(item_check(&me->obj));
  // The animation data is looked up only through a live process; otherwise plyr_anim_pdata keeps
  // the null set above, and save_and_clear_context then saves nothing.
  if ((plyr_anim_proc = proc_of(&me->anim_proc)))
    plyr_anim_pdata = as_rvpdata_anim(pdata_of_proc(plyr_anim_proc));
  plyr_lefthand_anim_proc = proc_of(&me->lefthand_anim_proc);
  plyr_righthand_anim_proc = proc_of(&me->righthand_anim_proc);
  // The opponent is published only when both player slots have an object; with a single fighter
  // present, his_obj and his_pdata stay null.
  if (g_game_info.players[0].obj && g_game_info.players[1].obj) {
    his_obj = me->his_obj;
    his_pdata = me->his_pdata;
  }
}

// The main animation's state into the record, then the globals cleared.
void save_and_clear_context() {
  // The copy has to come before the clearing below, since it reads through the very globals that
  // are about to become null.
  if (plyr_pdata && plyr_anim_pdata) {
    const anim_slot& cur = plyr_anim_pdata->cur;
    plyr_pdata->saved_anim = {cur.anim, cur.flags, cur.frame, cur.speed};
  }
  plyr_pdata = nullptr;
  plyr_obj = nullptr;
  plyr_anim_proc = nullptr;
  plyr_anim_pdata = nullptr;
  his_obj = nullptr;
  his_pdata = nullptr;
}

// Changes nothing and returns false when the slot has no record or when a borrow is already held,
// because apdata_save has room for one pointer only. The argument indexes the player slots
// directly, so it must be 0 or 1.
bool become_plyr(s32 n) {
  rvpdata_plyr* record = g_game_info.players[n].pdata;
  if (borrow_held || !record) return false;
  borrow_held = true;
  // The order is save, replace, load: load_context reads apdata, and exit_plyr_proc needs the
  // value from before the replacement.
  apdata_save = apdata;
  apdata = as_rvhdr(record);
  load_context();
  return true;
}

}  // namespace

// ---- The pool ----------------------------------------------------------------------------------

void init_rvpdata_plyrs() {
  // Wipes the records without running any destroy code, so whatever they named is simply
  // forgotten. The list then runs from record 0 to record 1 to null, and the first request gets
  // record 0.
  std::memset(static_cast<void*>(_rvpdata_plyrs), 0, sizeof(_rvpdata_plyrs));
  next_free(&_rvpdata_plyrs[0]) = &_rvpdata_plyrs[1];
  next_free(&_rvpdata_plyrs[1]) = nullptr;
  free_rvpdata_plyrs = &_rvpdata_plyrs[0];
  borrow_held = false;
}

// Takes the head of the free list, or returns null when it is empty. The record may still hold the
// contents of an earlier fighter, so a field that must start from a known value has to be reset
// here; a field not listed keeps its old contents.
rvpdata_plyr* get_rvpdata_plyr() {
  rvpdata_plyr* r = free_rvpdata_plyrs;
  if (!r) return nullptr;
  free_rvpdata_plyrs = next_free(r);
  r->hdr.vtbl = &vtbl_rvpdata_plyr;
  rv_set_instance(&r->hdr.instance);
  item_clear(&r->his_proc);
  r->his_pdata = nullptr;
  r->his_obj = nullptr;
  // The items are cleared and not destroyed: what a reused record still names is no concern of the
  // new fighter.
  for (item* it : {&r->own_proc,
                   &r->aux_proc,
                   &r->obj,
                   &r->grab_partner,
                   &r->look_obj,
                   &r->spare_obj,
                   &r->held_opponent,
                   &r->anim_proc,
                   &r->lefthand_anim_proc,
                   &r->righthand_anim_proc,
                   &r->face_anim_proc,
                   &r->hand3_anim_proc,
                   &r->hand4_anim_proc,
                   &r->face2_anim_proc,
                   &r->movement,
                   &r->spear,
                   &r->charge_obj,
                   &r->jaw_monitor,
                   &r->blade_monitor,
                   &r->aux_weapon,
                   &r->aux_matcher,
                   &r->impaled[0],
                   &r->impaled[1],
                   &r->impale_matchers[0],
                   &r->impale_matchers[1],
                   &r->sidekick_obj,
                   &r->sidekick_anim_proc,
                   &r->reflection_double,
                   &r->limb_process})
    item_clear(it);
  for (item& it : r->extra_hand_procs) item_clear(&it);
  for (item& it : r->attached) item_clear(&it);
  for (item& it : r->limbs) item_clear(&it);
  r->tick_callback = nullptr;
  // Only the bits in PLYR_CREATION_CLEARED are dropped; the others carry over from the record's
  // last use.
  r->flags &= ~PLYR_CREATION_CLEARED;
  r->flags_unused[0] = r->flags_unused[1] = r->flags_unused[2] = 0;
  for (moveset*& style : r->styles) style = nullptr;
  r->weapon_record = nullptr;
  r->shown_weapon_record = nullptr;
  r->aux_weapon_thrown = 0;
  r->aux_weapon_table = 0;
  r->anim_textures = nullptr;
  r->carried_items = nullptr;
  item_clear(&r->floor_item);
  r->limb_list = nullptr;
  r->blood_block = nullptr;
  r->sidekick_active = 0;
  r->has_sidekick = 0;
  for (s32& word : r->ai_words) word = 0;
  r->computer_controlled = 0;
  r->online_condition = -1;
  r->computer_takeover = 0;
  r->hold = 0;
  r->block_tally = 0;
  r->ai_duck_request = 0;
  // The style index and the moveset pointer are reset together, so that neither describes a style
  // the other lacks. Readers such as active_moveset_anims test the pointer.
  r->active_style = NO_ACTIVE_STYLE;
  r->active_moveset = nullptr;
  r->facial_damage = 0.0f;
  r->shadow = {};
  return r;
}

// Destroys what the record owns, then pushes the record on the head of the free list, so the next
// get_rvpdata_plyr hands out this same one. The link is written last because it overwrites the
// start of the header.
void destroy_rvpdata_plyr(rvpdata_plyr* record) {
  for (item* it : owned_items(record)) item_destroy(it);
  destroy_list(&record->carried_items);
  // The lists only name what their owners destroy: their nodes go back to the pool.
  discard_list(&record->anim_textures);
  discard_list(&record->limb_list);
  if (record->blood_block) {
    rvhdr_destroy(static_cast<rvhdr*>(record->blood_block));
    record->blood_block = nullptr;
  }
  record->hdr.instance = 0;
  next_free(record) = free_rvpdata_plyrs;
  free_rvpdata_plyrs = record;
}

// The vtable's destroy entry. The cast relies on the header sitting at the very start of the
// record.
void vdestroy_rvpdata_plyr(rvhdr* record) {
  destroy_rvpdata_plyr(reinterpret_cast<rvpdata_plyr*>(record));
}

// A checked downcast that yields null for a null object or another type's vtable. That is why
// load_context can take whatever apdata holds.
rvpdata_plyr* as_rvpdata_plyr(rvhdr* object) {
  return object && object->vtbl.get() == &vtbl_rvpdata_plyr
             ? reinterpret_cast<rvpdata_plyr*>(object)
             : nullptr;
}

// ---- The current-fighter context ---------------------------------------------------------------

void pw_plyr() { load_context(); }
// Counterpart of pw_plyr: after it the context globals are null until a context is loaded again.
void ps_plyr() { save_and_clear_context(); }
void pw_plyr_hook(rvproc*) { pw_plyr(); }
void ps_plyr_hook(rvproc*) { ps_plyr(); }

bool become_plyr1_proc() { return become_plyr(0); }
bool become_plyr2_proc() { return become_plyr(1); }

// Moves to the opponent's context without touching apdata_save or borrow_held. Inside a borrow the
// two fighters can therefore be swapped repeatedly, and exit_plyr_proc still restores the data
// from before the borrow. Without an opponent record the current context stays.
void swap_active_plyr_proc() {
  rvpdata_plyr* me = as_rvpdata_plyr(apdata);
  if (!me || !me->his_pdata) return;
  apdata = as_rvhdr(me->his_pdata);
  load_context();
}

// Saves the state of whichever fighter is current, then puts the borrower's data back. The globals
// stay null even though apdata is restored, so a borrower that is itself a fighter needs pw_plyr
// before it uses them again.
void exit_plyr_proc() {
  save_and_clear_context();
  if (borrow_held) apdata = apdata_save;  // an exit without a borrow keeps the running data
  apdata_save = nullptr;
  borrow_held = false;
}

// The body is empty, but fighter_install stores this function in the main loop's table, so the
// entry needs it.
void cleanup_player_globals() {}

// ---- Accessors ---------------------------------------------------------------------------------

s32 plyr_pdata_get_state(rvpdata_plyr* record) { return record->state; }
s32 plyr_pdata_get_previous_state(rvpdata_plyr* record) { return record->previous_state; }
s32 plyr_pdata_get_pchr(rvpdata_plyr* record) { return record->character; }
cmo* plyr_pdata_get_cmo(rvpdata_plyr* record) { return record->script; }
s32 plyr_pdata_get_plyr_num(rvpdata_plyr* record) { return record->plyr_num; }
rvobj* plyr_pdata_get_his_obj(rvpdata_plyr* record) { return record->his_obj; }
rvpdata_plyr* plyr_pdata_get_his_plyr_pdata(rvpdata_plyr* record) { return record->his_pdata; }
plyr_info_struct* plyr_pdata_get_plyr_info(rvpdata_plyr* record) { return record->plyr_info; }
// Goes through the player info and not through the record's own obj item, and gives null when the
// record has no player info.
rvobj* plyr_pdata_get_plyr_obj(rvpdata_plyr* record) {
  return record->plyr_info ? record->plyr_info->obj.get() : nullptr;
}
s32 plyr_pdata_sidekick_active(rvpdata_plyr* record) { return record->sidekick_active; }
s32 plyr_pdata_is_alt_costume(plyr_info_struct* info) {
  return (info->flags[0] & PLYR_ALT_COSTUME) ? 1 : 0;
}
f32 plyr_anim_get_frame(rvpdata_anim* state) { return state->cur.frame; }
rvpdata_plyr* get_my_plyr_pdata() { return plyr_pdata; }
rvpdata_anim* get_my_plyr_anim_pdata() { return plyr_anim_pdata; }
rvobj* get_my_plyr_obj() { return plyr_obj; }
// Reads through plyr_pdata without a test, so it may be called only while a fighter's context is
// loaded.
s32 get_my_plyr_num() { return plyr_pdata->plyr_num; }
rvpdata_plyr* get_his_plyr_pdata() { return his_pdata; }
rvobj* get_his_plyr_obj() { return his_obj; }
plyr_info_struct* get_plyr_info() { return plyr_pdata ? plyr_pdata->plyr_info : nullptr; }

// An index other than 0 or 1 gives null instead of reading past the two slots; a valid slot may be
// empty and give null too.
rvpdata_plyr* get_plyr_pdata_plyr_num(s32 n) {
  return n == 0 || n == 1 ? g_game_info.players[n].pdata.get() : nullptr;
}
rvobj* get_plyr_obj_plyr_num(s32 n) {
  return n == 0 || n == 1 ? g_game_info.players[n].obj.get() : nullptr;
}

// The numbers start at 1: player 0 gets bank 1 and the other player bank 2.
s32 get_my_particle_player_bank_num() { return plyr_pdata->plyr_num == 0 ? 1 : 2; }

rvobj* plyr_pdata_get_sidekick_obj(rvpdata_plyr* record) {
  return as_rvobj(item_check(&record->sidekick_obj));
}
rvobj* get_my_sidekick_obj() {
  return plyr_pdata ? plyr_pdata_get_sidekick_obj(plyr_pdata) : nullptr;
}

// Tells the players apart by object id and answers -1 for any other object, so callers must test
// the sign before they use the result as an index.
s32 get_player_number(rvobj* obj) {
  if (obj->id == RVOBJ_ID_PLAYER_1) return 0;
  if (obj->id == RVOBJ_ID_PLAYER_2) return 1;
  return -1;
}

// Axis 1 reads y and axis 2 reads z; every other value, 0 included, reads x.
f32 plyr_get_pos(s32 axis) {
  const RVVECTOR& p = plyr_obj->pos;
  return axis == 1 ? p.y : axis == 2 ? p.z : p.x;
}

void set_player_state(plyr_info_struct* info, s32 value) { info->control_state = value; }
void set_attack_type(s32 value) { plyr_pdata->attack_type = value; }

// ---- Predicates and small services -------------------------------------------------------------

s32 fetch_odrevan_special_number_for(s32 move) {
  static constexpr struct {
    s32 move, number;
  } kNumbers[] = {{4611, 4},  {4613, 5},  {16921, 1}, {16923, 0}, {16926, 2}, {16953, 7},
                  {16961, 3}, {16962, 6}, {16963, 8}, {16964, 9}, {16965, 10}};
  for (const auto& row : kNumbers)
    if (row.move == move) return row.number;
  return -2;
}

// Only the two hero characters have moves that can be locked; for others, and for a hero's move
// without a row, the answer is 1. For a hero, move 4611 becomes number 4, and the unlock service
// decides on item 4 of the hero moves.
s32 is_special_move_available(rvpdata_plyr* record, s32 move) {
  if (record->character != CHAR_HERO && record->character != CHAR_HERO_2) return 1;
  const s32 number = fetch_odrevan_special_number_for(move);
  if (number < 0) return 1;
  constexpr s32 HERO_SPECIAL_MOVES = 4;  // the profile's item type
  const s32 owner = record->plyr_num == 1 ? 1 : 0;
  return SERVICE(fighter_services, is_mark_as_unlocked)(owner, HERO_SPECIAL_MOVES, number) ? 1 : 0;
}

void plyr_invulnerable_to_projectiles(rvpdata_plyr* record, s32 on) {
  if (on) {
    record->flags |= PLYR_NO_PROJECTILE_HITS;
  } else {
    record->flags &= ~PLYR_NO_PROJECTILE_HITS;
  }
}

// Follows the chain from process to animation state to current animation and answers 0 as soon as
// a link is missing.
s32 plyr_in_spin_react(rvpdata_plyr* record) {
  // The two reactions that one character's dashing attack spins its victim into.
  static constexpr const char* kSpinReactions[] = {"react_spin_left", "react_spin_right"};
  rvproc* process = proc_of(&record->anim_proc);
  const rvpdata_anim* state = process ? as_rvpdata_anim(pdata_of_proc(process)) : nullptr;
  const anim_script* anim = state ? state->cur.anim.get() : nullptr;
  if (!anim) return 0;
  // The name is read from the script's unread field, and the compare stops at that field's size,
  // so a name that fills it without a terminator is not read past its end.
  const char* name = reinterpret_cast<const char*>(anim->unread);
  for (const char* spin : kSpinReactions)
    if (strncmp(name, spin, sizeof(anim->unread)) == 0) return 1;
  return 0;
}

// Requests the sound only when the stored handle is zero or no longer valid, so repeated calls do
// not stack copies of it.
void setup_vomit_slip_sound() {
  constexpr s32 SLIP_SOUND = 67;  // the fighter's call row
  if (plyr_pdata->reaction_sound && hslSoundIsValid(plyr_pdata->reaction_sound)) return;
  plyr_pdata->reaction_sound = plyr_snd_req(SLIP_SOUND);
}

void stop_vomit_slip_sound() {
  snd_stop(plyr_pdata->reaction_sound);
  // The zero makes the next setup_vomit_slip_sound start a fresh sound without asking about the
  // old handle.
  plyr_pdata->reaction_sound = 0;
}

namespace {

// The header comes first because the process's data is handled as an rvhdr pointer and cast back
// to this type.
struct script_in_proc_pdata {
  rvhdr hdr;
  s32 function;
  cmo* script;
};

}  // namespace

// A zero function or a null script means there is nothing to run; the null is what a start with no
// record stores.
f32 p_plyr_script_in_proc() {
  const auto* d = reinterpret_cast<script_in_proc_pdata*>(apdata);
  if (d->function == 0 || !d->script) return -1.0f;
  cmdscript_setup_execution(d->script, d->function);
  cmdscript_execute(d->script);
  return -1.0f;
}

rvproc* plyr_start_script_in_plyr_pdata_proc(rvpdata_plyr* record, s32 pid, s32 function) {
  rvhdr* data = nullptr;
  rvproc* process = _create_rvproc_generic_tinystack(pid, 31, p_plyr_script_in_proc,
                                                     sizeof(script_in_proc_pdata), &data);
  if (!process) return nullptr;
  auto* d = reinterpret_cast<script_in_proc_pdata*>(data);
  d->function = function;
  d->script = record ? record->script : nullptr;
  set_process_as_scriptable(process);
  return process;
}

// Uses the current fighter's script. Outside a context plyr_pdata is null, and the new process
// finds no script to run.
rvproc* plyr_start_script_in_proc(s32 pid, s32 function) {
  return plyr_start_script_in_plyr_pdata_proc(plyr_pdata, pid, function);
}

namespace {

// Shows a material only if it belongs to the wanted partner and is no meat chunk. A masked id of
// 0x403 is the second partner's number 3, shown when first_shown is false; an id of 17 leaves 7
// modulo 10 and is hidden for either partner.
RpMaterial* mark_partner_material(RpMaterial* material, void* data) {
  // Bit 0x400 of the engine id marks the second partner's materials; within each partner, ids of
  // 6 to 9 modulo 10 are the meat chunks that only a severed limb shows.
  constexpr u32 SECOND_PARTNER = 0x400;
  constexpr u32 FIRST_CHUNK = 6;
  const bool first_shown = *static_cast<const bool*>(data);
  const u32 id = RpMaterialGetRvmaterialData(material)->id & RVMATERIAL_ID_MASK;
  SpecularMaterialData* specular = RpMaterialGetSpecularData(material);
  const bool first = !(id & SECOND_PARTNER);
  if (first == first_shown && (id & ~SECOND_PARTNER) % 10 < FIRST_CHUNK) {
    specular->flags &= ~SPECULAR_HIDDEN;
  } else {
    specular->flags |= SPECULAR_HIDDEN;
  }
  // Returning the material keeps RenderWare's walk going; a null would stop it at this one.
  return material;
}

RpAtomic* mark_partner_atomic(RpAtomic* atomic, void* data) {
  if (RpGeometry* geometry = RpAtomicGetGeometry(atomic))
    RpGeometryForAllMaterials(geometry, mark_partner_material, data);
  return atomic;
}

}  // namespace

// A nonzero flag shows the partner whose ids lack bit 0x400, zero the other one. The walk finishes
// before this function returns, so the callbacks may read the flag from a local variable.
void tag_team_activate_player(rvobj* obj, s32 flag) {
  bool first_shown = flag != 0;
  if (obj && obj->clump[0]) RpClumpForAllAtomics(obj->clump[0], mark_partner_atomic, &first_shown);
}
