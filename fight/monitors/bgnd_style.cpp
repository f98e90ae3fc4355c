// bgnd_style.cpp -- the weapon style an arena lends a fighter: its weapons into his hands, its
// reflection loaded from the arena, the style made active and its sign shown.

#include "combat/looks/looks.h"
#include "combat/weapons/weapons.h"
#include "fight/monitors/monitors.h"
#include "audio/game/game_sound.h"
#include "kernel/script/rv_cmdscript.h"

namespace {

// Swaps a fighter onto one of the arena's two movesets. The weapon handles are resolved once, his
// own weapons are let go and hidden while the record still names them, and only then do the
// record's style fields point at the arena. Grabbing, the reflection and the sign follow.
rvobj* obj_of(const item* it) { return as_rvobj(item_check(it)); }

}  // namespace

void switch_to_bgnd_moveset(rvpdata_plyr* record, s32 n) {
  if (!record || (n != 0 && n != 1)) return;
  moveset* arena = &global_movesets[ARENA_MOVESET_FIRST + n];
  rvobj* w1 = obj_of(&arena->weapons[0]);
  rvobj* w2 = obj_of(&arena->weapons[1]);
  if (w1 || w2) {
    plyr_weapon_release(record);
    plyr_weapon2_release(record);
  }
  if (record->weapon_record) plyr_weapon_hide(0, record->weapon_record, record);
  record->active_style = ARENA_WEAPON_STYLE;
  record->active_moveset = arena;
  record->style_table = arena->style_table;
  record->weapon_record = arena->weapons;
  // Runs after the fields above are changed, so a callback that reads record->weapon_record
  // already finds the arena's weapons.
  if (record->moveset_callback) record->moveset_callback(record, record->weapon_record);
  snd_req(SND_ARENA_WEAPON_STYLE);
  if (w1) {
    plyr_weapon_grab(record, w1);
    plyr_weapon_show(0, arena->weapons, record);
    // Loaded only while the arena's slot holds no live object, so a second switch reuses the first
    // copy.
    if (obj_of(&record->obj) && !obj_of(&arena->reflections[0]))
      if (rvobj* copy = load_bgnd_weapon_reflection(weapon_desc_of(w1))) {
        item_set(&arena->reflections[0], as_rvhdr(copy));
        if (arena->script) rv_insert(as_rvhdr(copy), &arena->script->bound_list);
      }
    w1->further_words[0] = u32(WEAPON_OBJECT_ID);
  }
  if (w2) {
    plyr_weapon2_grab(record, w2);
    plyr_weapon_show(0, arena->weapons, record);
    w2->further_words[0] = u32(WEAPON_OBJECT_ID);
  }
  record->style_table = arena->style_table;
  show_fighting_style(arena, record->plyr_num);
}
