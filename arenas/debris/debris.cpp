// debris.cpp -- the module's registration with the arena teardown, and the debris operations it
// answers for the board game.

#include "arenas/debris/debris.h"

#include "arenas/bgnd/bgnd.h"
#include "arenas/debris/debris_local.h"
#include "boardgame/boardgame.h"

void forget_debris() {
  forget_pebbles();
  forget_launches();
  forget_ctrl();
  forget_ropes();
}

void debris_install() {
  bgnd_add_forgetting(forget_debris);
  // The board game poses its trap and move-line effects through debris sets.
  boardgame_services.bgnd_pebble_set_current_pebble = bgnd_pebble_set_current_pebble;
  boardgame_services.bgnd_pebble_set_current_info = bgnd_pebble_set_current_info;
  boardgame_services.bgnd_pebble_fetch_current_info = bgnd_pebble_fetch_current_info;
  boardgame_services.bgnd_unhide_pebbles = bgnd_unhide_pebbles;
  boardgame_services.bgnd_hide_pebbles = bgnd_hide_pebbles;
  boardgame_services.bgnd_create_pebbles_with_sobj = [](rvsobj* sobj, s32 n, s32 kind, s32 count) {
    bgnd_create_pebbles_with_sobj(sobj, n, u32(kind), count);
  };
}
