// bgnd_style.cpp -- an arena-supplied fighting style: a style script of the arena's bundle given
// to fighter 1 or 2 as the arena's moveset record, with its weapons and animations.

#include "arenas/bgnd/bgnd.h"

#include "fight/fighter/fighter.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/os.h"

void load_bgnd_style(s32 fighter, const char* name) {
  if ((fighter != 0 && fighter != 1) || !name) return;
  moveset& style = global_movesets[BGND_STYLE_MOVESET + fighter];
  // The name picks a member of the arena's bundle, never a path of the host.
  style.script = cmdscript_loadfile_by_name(BGND_STYLE_SCRIPT_SLOT + fighter, name);
  cmo* script = style.script;
  if (!script) return;
  if (!holds_style_table(script)) {
    OSReport("duelforge: the arena's style %s has no style table; the style is left out\n", name);
    return;
  }
  auto* row = static_cast<style_table_row*>(get_data_table(script, 1));
  style.style_table = row;
  style.style_word = s32(row->style_word);
  for (s32 w = 0; w < 2; ++w) {
    if (!row->weapon[w]) continue;
    if (item_check(&style.weapons[w])) return;  // the style is in place already
    rvobj* weapon =
        SERVICE(bgnd_services, load_weapon_from_slot)(BGND_ART_SLOT, row->weapon[w].get());
    if (!weapon) continue;
    item_set(&style.weapons[w], as_rvhdr(weapon));
    rv_insert(as_rvhdr(weapon), &script->bound_list);
    if (rvobj* bg = retrieve_bgnd_obj()) rv_insert(as_rvhdr(weapon), &bg->further_list);
  }
  if (const char* anims = row->anim_section) {
    add_anim_section_by_name_async_pal(
        BGND_ART_SLOT, anims, reinterpret_cast<addr32<void>*>(style.anims), MOVESET_ANIMS, 0, 1);
    wait_for_slot_load(BGND_ART_SLOT);
  }
  SERVICE(bgnd_services, load_bgnd_fstyle_sign)(fighter);
}
