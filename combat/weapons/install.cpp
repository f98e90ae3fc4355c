// install.cpp -- the weapons fill the service entries that wait for them and bind the releases'
// script commands.

#include "arenas/bgnd/bgnd.h"
#include "combat/anim/anim_verbs.h"
#include "combat/buttons/buttons.h"
#include "combat/cmds/cmds.h"
#include "combat/styles/styles.h"
#include "combat/weapons/weapons.h"
#include "fight/collision/collision.h"
#include "fight/gameutil/gameutil.h"
#include "fight/round/round.h"
#include "finishers/moves/moves.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "platform/os.h"
#include "scene/cloth/cloth.h"
#include "scene/tracking/tracking.h"

namespace {

// Connects the weapon functions to their callers elsewhere, which reach them through service
// entries and numbered script commands. The helpers at the top turn a weapon record back into its
// moveset and pass over slots whose object is gone. Where a table's signature differs from the
// weapon function's, a lambda reorders the arguments, drops a result or supplies a fixed value.
// The script bindings read the command's argument words, call the function and, where it answers,
// put the result in R0. Until combat_weapons_install has run, the style change skips its weapon
// calls.
rvobj* live(const item* it) { return as_rvobj(item_check(it)); }

// The live weapons of the first `n` slots of a weapon record, in order, and their count.
s32 live_weapons(void* weapon_record, rvobj** out, s32 n) {
  moveset* style = moveset_of_weapon_record(weapon_record);
  s32 count = 0;
  // Packs what it finds: with slot 0 empty and slot 1 live, out[0] holds slot 1's weapon and the
  // count is 1, so a place in out is not a slot number. A null record gives 0.
  for (s32 i = 0; style && i < n; ++i)
    if (rvobj* w = live(&style->weapons[i])) out[count++] = w;
  return count;
}

// A style's weapons (from its style table's two descriptions) and their reflections.
void load_style_weapons(rvpdata_plyr* record, moveset* style) {
  rvobj* fighter = record ? live(&record->obj) : nullptr;
  const style_table_row* table = style ? style->style_table.get() : nullptr;
  // The fighter's object is needed because the loader derives the player from it, and the costume
  // too.
  if (!fighter || !table) return;
  for (s32 w = 0; w < 2; ++w) {
    const auto* desc = static_cast<const weapon_desc*>(table->weapon[w].get());
    // A slot that already holds a live weapon is left alone together with its reflection, so a
    // repeated call loads just what is missing.
    if (!desc || live(&style->weapons[w])) continue;
    // Stored but not attached: the weapon stays hidden and off the hand until a style change grabs
    // and shows it.
    if (rvobj* weapon = load_weapon(desc, fighter)) item_set(&style->weapons[w], as_rvhdr(weapon));
    if (rvobj* reflection = load_weapon_reflection(desc, fighter))
      item_set(&style->reflections[w], as_rvhdr(reflection));
  }
}

// clang-format off
const script_binding kBindings[] = {
    // What finishers do with weapons: every reference is checked where the script holds it; a
    // word outside console memory makes the command do nothing (0 in R0 where it answers).
    {1449, "_clone_weapon_to_secondary",
     [] {
       const auto desc = script_ref_arg<const weapon_desc>(1);
       const auto player = script_ref_arg<plyr_info_struct>(2);
       if (desc && player) clone_weapon_to_secondary(*desc, *player);
     },
     "ii", 0},
    {1450, "_clone_my_weapon",
     [] {
       const auto desc = script_ref_arg<const weapon_desc>(1);
       const auto player = script_ref_arg<plyr_info_struct>(2);
       // A refused reference and a failed load give the script the same answer, null.
       set_r0(desc && player ? clone_my_weapon(*desc, *player) : nullptr);
     },
     "ii", 'i'},
    {1451, "_show_single_weapon",
     [] {
       const auto record = script_ref_arg<rvpdata_plyr>(1);
       set_r0(record ? show_single_weapon(*record, int_arg(2)) : nullptr);
     },
     "ii", 'i'},
    {1452, "_weapon_reflection_show_hide",
     [] {
       if (const auto record = script_ref_arg<rvpdata_plyr>(1))
         weapon_reflection_show_hide(*record, int_arg(2), int_arg(3));
     },
     "iii", 0},
    {1453, "_regrab_weapon",
     [] {
       const auto weapon = script_ref_arg<rvobj>(2);
       const auto holder = script_ref_arg<rvobj>(3);
       const auto angles = script_ref_arg<const RVVECTOR>(5);
       const auto scale = script_ref_arg<const RVVECTOR>(6);
       const auto offset = script_ref_arg<const RVVECTOR>(7);
       // Tested together before the matcher is touched, so one refused reference leaves the
       // weapon's hold as it was.
       if (!weapon || !holder || !angles || !scale || !offset) return set_r0(nullptr);
       // Argument 1 picks the weapon, 0 for the first and anything else for the second; argument 4
       // is the bone of the holder.
       set_r0(regrab_weapon(int_arg(1), *weapon, *holder, int_arg(4), *angles, *scale, *offset));
     },
     "iiiiiii", 'i'},
    {1454, "_weapon_bm_ignore", [] { set_r0(weapon_bm_ignore(int_arg(1), int_arg(2))); }, "ii", 'i'},
    SCRIPT_ROW(1457, plyr_weapon_release,
        set_r0(plyr_weapon_release(addr_arg<rvpdata_plyr>(1)))),
    SCRIPT_ROW(1458, plyr_weapon2_release,
        set_r0(plyr_weapon2_release(addr_arg<rvpdata_plyr>(1)))),
};
// clang-format on

}  // namespace

void combat_weapons_install() {
  moves_services.spear_obj = [](rvpdata_plyr* r) { return r ? live(&r->aux_weapon) : nullptr; };
  moves_services.set_aux_weapon_state = set_aux_weapon_state;
  moves_services.plyr_aux_weapon_release = [](rvpdata_plyr* r, rvobj* w) {
    plyr_aux_weapon_release(r, w);
  };
  // This entry has no aux argument; the fixed 1 takes the auxiliary weapon along.
  fighter_services.plyr_weapon_show = [](rvpdata_plyr* r, void* wr) { plyr_weapon_show(1, wr, r); };
  fighter_services.plyr_weapon_hide = [](rvpdata_plyr* r, s32 style) {
    // Takes a style number, not a weapon record, so the range and the style's presence are tested
    // before its weapons are addressed.
    if (r && style >= 0 && style < 3 && r->styles[style])
      plyr_weapon_hide(1, r->styles[style]->weapons, r);
  };
  fighter_services.load_weapon = [](const void* d, rvobj* fighter) -> rvobj* {
    const auto* desc = static_cast<const weapon_desc*>(d);
    // The description arrives as a bare pointer. Its names, lists and tables are checked to lie in
    // the script image before load_weapon follows them.
    if (weapon_desc_in_loaded_script(desc)) return load_weapon(desc, fighter);
    OSReport(
        "duelforge: a weapon description that does not lie in a loaded script is not loaded\n");
    return nullptr;
  };
  fighter_services.plyr_aux_weapon_grab = [](rvpdata_plyr* r, rvobj* w) {
    plyr_aux_weapon_grab(r, w);
  };
  fighter_services.load_style_weapons = load_style_weapons;
  styles_services.plyr_weapon_hide = plyr_weapon_hide;
  styles_services.plyr_weapon_show = plyr_weapon_show;
  styles_services.plyr_weapon_grab = [](rvpdata_plyr* r, s32 slot, rvobj* w) {
    plyr_weapon_slot_grab(r, slot, w);
  };
  collision_services.plyr_weapon_objs = [](rvpdata_plyr* r, rvobj* out[2]) {
    return r ? live_weapons(r->weapon_record, out, 2) : 0;
  };
  collision_services.get_weapon_collision_def = get_weapon_collision_def;
  gameutil_services.fighter_weapon_objs = [](rvpdata_plyr* r, rvobj* out[FIGHTER_WEAPON_HANDLES]) {
    if (!r) return 0;
    // The auxiliary weapon comes right behind the style weapons found: at out[1] when one of them
    // is live, at out[2] when both are. The array needs room for three.
    s32 n = live_weapons(r->weapon_record, out, 2);
    if (rvobj* aux = live(&r->aux_weapon)) out[n++] = aux;
    return n;
  };
  tracking_services.weapon_pair = [](rvpdata_plyr* r, s32 k) {
    moveset* style = r ? moveset_of_weapon_record(r->weapon_record) : nullptr;
    // Index 2 is the auxiliary weapon, which has no reflection slot. It needs just the record, so
    // it is answered even when no style is active.
    if (k == 2 && r) return weapon_copy_pair{&r->aux_weapon, nullptr};
    if (!style || k < 0 || k > 1) return weapon_copy_pair{};
    // Hands out the addresses of the slots, not the objects, so the receiver must check the
    // handles before use.
    return weapon_copy_pair{&style->weapons[k], &style->reflections[k]};
  };
  round_services.unimpale_victim = unimpale_victim;
  round_services.reload_fan = [](rvpdata_plyr* r) { reload_fan(r); };
  combat_anim_services.plyr_match_weapon_flip_to_obj_flip = [](rvpdata_plyr* r, rvobj*) {
    plyr_match_weapon_flip_to_obj_flip(r);
  };
  combat_cmds_services.player_impale = player_impale;
  combat_cmds_services.weapon_trail_off = [] {
    // Acts on the fighter of the running process; outside a fighter process there is no record and
    // the command does nothing.
    if (plyr_pdata) plyr_weapon_trail_hide(plyr_pdata->weapon_record);
  };
  buttons_services.weapon_trail_on = [] {
    if (plyr_pdata) plyr_weapon_trail_show(plyr_pdata->weapon_record);
  };
  bgnd_services.plyr_weapon_trail_hide = [](s32 player) {
    if (rvpdata_plyr* r = get_plyr_pdata_plyr_num(player)) plyr_weapon_trail_hide(r->weapon_record);
  };
  bgnd_services.load_weapon_from_slot = [](sec_slot_handle slot, const void* desc) {
    return load_weapon_from_slot(slot, static_cast<const weapon_desc*>(desc));
  };
  cloth_services.rvobj_update_weapon_trail = rvobj_update_weapon_trail;
  script_bind_family("combat_weapons_install", kBindings);
}
