// install.cpp -- the entries of the kernel's, the scene's and the sound's tables that the fighter
// records answer.

#include "audio/game/game_sound.h"
#include "fight/fighter/fighter.h"
#include "fight/loop/main_loop.h"
#include "fight/pads/pads.h"
#include "kernel/proc/rv_services.h"
#include "kernel/script/script_functions.h"
#include "scene/cmds/script_cmds.h"
#include "scene/tracking/tracking.h"

namespace {

// Gives null for a null object and for one that is not a player's fighter. The null test comes
// first because get_player_number reads the object's id.
rvpdata_plyr* record_of_object(rvobj* obj) {
  const s32 n = obj ? get_player_number(obj) : -1;
  return n < 0 ? nullptr : get_plyr_pdata_plyr_num(n);
}

// The reflection double's bones are the fighter's, one for one.
constexpr s32 REFLECTED_BONES = 26;
struct reflection_map {
  reflection_bone_pair pairs[REFLECTED_BONES];
};
// Evaluated at compile time, and pairs each index with itself: entry 5 is {5, 5}, up to {25, 25}.
constexpr reflection_map make_reflection_map() {
  reflection_map m{};
  for (s32 i = 0; i < REFLECTED_BONES; ++i) m.pairs[i] = {i, i};
  return m;
}
// The table has static storage, so the pointer that reflection_bone_map hands out below stays
// valid after the call.
constexpr reflection_map reflected_bones = make_reflection_map();

}  // namespace

// Points into the record itself, so the result is good only as long as the record is.
shadow_block* plyr_shadow_block(rvpdata_plyr* record) { return &record->shadow; }

// The output is reset before the null test, so a caller with no player info still gets a defined,
// empty description.
void plyr_limb_player(plyr_info_struct* info, limb_player* out) {
  *out = {};
  if (!info) return;
  out->index = info->plyr_num;
  out->alt_costume = (info->flags[0] & PLYR_ALT_COSTUME) != 0;
  out->character = info->character;
  out->record = info->pdata;
  out->fighter = info->obj;
}

// Hands out the addresses of the record's own limb fields, so what the limb code writes lands in
// the record. A record without player info counts as wearing the normal costume.
void plyr_limb_fighter(rvpdata_plyr* record, limb_fighter* out) {
  const bool alt = record->plyr_info && (record->plyr_info->flags[0] & PLYR_ALT_COSTUME);
  *out = {record->limbs, &record->limb_process, &record->limb_list, alt};
}

// Leaves the output untouched and returns false unless the slot has both a record and an object.
// The object comes from the player slot, while the last field tells whether the record's own obj
// item is still alive.
bool plyr_render_player(s32 index, render_player* out) {
  rvpdata_plyr* record = get_plyr_pdata_plyr_num(index);
  rvobj* obj = get_plyr_obj_plyr_num(index);
  if (!record || !obj) return false;
  *out = {&record->hdr, obj, as_rvobj(item_check(&record->reflection_double)),
          as_rvobj(item_check(&record->shadow.box)), item_check(&record->obj) != nullptr};
  return true;
}

// Has to run before other modules call through these tables. The lambdas capture nothing, so they
// convert to the plain function pointers the tables hold; they adapt signatures or expose single
// fields.
void fighter_install() {
  rv_services.init_rvpdata_plyrs = init_rvpdata_plyrs;
  main_loop_services.cleanup_player_globals = cleanup_player_globals;
  script_services.pw_plyr = pw_plyr;
  // Stores the address of the global and not its value, so the sound code sees whichever fighter
  // is current when it reads, and null outside a context.
  snd_services.plyr_pdata = reinterpret_cast<rvhdr**>(&plyr_pdata);
  main_loop_services.delete_player = delete_player;
  fighter_services.has_sidekick = has_sidekick;
  fighter_services.reaction_cleanup_function = reaction_cleanup_function;
  fighter_services.load_partner_model = load_partner_model;

  // What the scene reads of a fighter.
  render_services.player = plyr_render_player;
  // The index is tested because it is used to form the address of a player slot; other values are
  // ignored.
  render_services.plyr_turn_off_mirrorguy = [](s32 i) {
    if (i == 0 || i == 1) plyr_turn_off_mirrorguy(&g_game_info.players[i]);
  };
  shadow_services.block = plyr_shadow_block;
  // This reader and the similar ones below dereference the record at once, so they need a valid
  // one.
  shadow_services.player_index = [](rvpdata_plyr* record) { return record->plyr_num; };
  shadow_services.character = [](rvpdata_plyr* record) { return record->character; };
  limbs_services.player = plyr_limb_player;
  limbs_services.fighter = plyr_limb_fighter;
  // A pointer to the height, so the tracking code follows a later change of the ground without a
  // new install.
  tracking_services.floor_height = &g_game_info.bgnd.ground_height;
  tracking_services.opponent_object = [](rvpdata_plyr* record) { return record->his_obj; };
  tracking_services.fighter_state = [](rvpdata_plyr* record) { return record->state; };
  // A fighter with no active moveset answers 0.
  tracking_services.active_style_id = [](rvpdata_plyr* record) {
    return record->active_moveset ? record->active_moveset->style_word : 0;
  };
  // The pairs go out through the pointer argument, and the return value is their number.
  tracking_services.reflection_bone_map = [](rvpdata_plyr*, const reflection_bone_pair** pairs) {
    *pairs = reflected_bones.pairs;
    return REFLECTED_BONES;
  };
  // No weapon or look lifts a reflection yet.
  tracking_services.reflection_height_offset = [](rvpdata_plyr*) { return 0.0f; };
  tracking_services.set_reflection_proc = [](rvpdata_plyr* record, rvproc* process) {
    item_set(&record->reflection_proc, process ? &process->hdr : nullptr);
  };

  cmd_fighter_services.get_my_plyr_pdata = get_my_plyr_pdata;
  cmd_fighter_services.get_my_plyr_obj = get_my_plyr_obj;
  cmd_fighter_services.get_my_plyr_anim_pdata = get_my_plyr_anim_pdata;
  cmd_fighter_services.get_his_plyr_pdata = get_his_plyr_pdata;
  cmd_fighter_services.get_his_plyr_obj = get_his_plyr_obj;
  cmd_fighter_services.get_plyr_info = get_plyr_info;
  cmd_fighter_services.get_my_sidekick_obj = get_my_sidekick_obj;
  cmd_fighter_services.get_plyr_obj_plyr_num = get_plyr_obj_plyr_num;
  cmd_fighter_services.plyr_pdata_get_state = plyr_pdata_get_state;
  cmd_fighter_services.plyr_pdata_get_previous_state = plyr_pdata_get_previous_state;
  cmd_fighter_services.plyr_pdata_get_pchr = plyr_pdata_get_pchr;
  cmd_fighter_services.plyr_pdata_get_cmo = plyr_pdata_get_cmo;
  cmd_fighter_services.plyr_pdata_get_plyr_num = plyr_pdata_get_plyr_num;
  cmd_fighter_services.plyr_pdata_get_his_plyr_pdata = plyr_pdata_get_his_plyr_pdata;
  cmd_fighter_services.plyr_pdata_get_his_obj = plyr_pdata_get_his_obj;
  cmd_fighter_services.plyr_pdata_get_plyr_info = plyr_pdata_get_plyr_info;
  cmd_fighter_services.plyr_pdata_get_plyr_obj = plyr_pdata_get_plyr_obj;
  cmd_fighter_services.plyr_pdata_sidekick_active = plyr_pdata_sidekick_active;
  cmd_fighter_services.plyr_pdata_get_sidekick_obj = plyr_pdata_get_sidekick_obj;
  // The underlying function takes the player info, which it reads without a test, so the record
  // must have one.
  cmd_fighter_services.plyr_pdata_is_alt_costume = [](rvpdata_plyr* record) {
    return plyr_pdata_is_alt_costume(record->plyr_info);
  };
  cmd_fighter_services.plyr_anim_get_frame = plyr_anim_get_frame;
  // The script side passes an object, so it is first traced to its record; an object that is no
  // player's fighter counts as not spinning.
  cmd_fighter_services.plyr_in_spin_react = [](rvobj* obj) {
    rvpdata_plyr* record = record_of_object(obj);
    return record ? plyr_in_spin_react(record) : 0;
  };
  // Gives the address of the flags, so the caller can change them as well as read them.
  cmd_fighter_services.plyr_pdata_flags = [](rvpdata_plyr* record) { return &record->flags; };
  cmd_fighter_services.plyr_pdata_anim_proc = [](rvpdata_plyr* record) {
    return &record->anim_proc;
  };
  cmd_fighter_services.plyr_pdata_anims = [](rvpdata_plyr* record) {
    return anim_table{record->anims, PLYR_CHAR_ANIMS};
  };
  // Table 0: every animation of the active moveset; table 1: those its opponents play.
  cmd_fighter_services.active_moveset_anims = [](rvpdata_plyr* record, s32 which) {
    const moveset* style = record->active_moveset;
    if (!style) return anim_table{};
    // Table 1 starts further into the same array, and its length shrinks by the same amount, so
    // both tables end at the same entry. Any value other than 1 selects the whole array, and no
    // active moveset gives an empty table.
    const s32 first = which == 1 ? MOVESET_OPPONENT_ANIMS : 0;
    return anim_table{style->anims + first, MOVESET_ANIMS - first};
  };
  cmd_fighter_services.active_moveset_index = [](rvpdata_plyr* record) {
    return record->active_style;
  };
  cmd_fighter_services.is_computer_driven = [](rvpdata_plyr* record) {
    return record->computer_controlled != 0;
  };
  // What the button handlers read and write in the fighter they drive.
  pads_services.fighter_state = [](rvpdata_plyr* record) { return record ? record->state : 0; };
  pads_services.set_fighter_port = [](rvpdata_plyr* record, s32 port) {
    record->switch_record = port;
  };
  // Returns the address of the stored word, so the button handlers can update it in place; a null
  // record gives null.
  pads_services.last_away_tick = [](rvpdata_plyr* record) {
    return record ? &record->dash_back_word : nullptr;
  };

  // Scripts pass the object as its address word.
  cmd_fighter_services.tag_team_activate_player = [](s32 obj, s32 flag) {
    addr32<rvobj> object;
    // The cast keeps the bit pattern of an address that reads as a negative signed number, and the
    // wrapper turns the word back into a pointer.
    object.raw = u32(obj);
    tag_team_activate_player(object, flag);
  };
}
