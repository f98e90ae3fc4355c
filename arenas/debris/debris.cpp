// debris.cpp -- the module's registration with the arena teardown.

#include "arenas/debris/debris.h"

#include "arenas/bgnd/bgnd.h"
#include "arenas/debris/debris_local.h"

void forget_debris() {
  forget_pebbles();
  forget_launches();
  forget_ctrl();
  forget_ropes();
}

void debris_install() { bgnd_add_forgetting(forget_debris); }
