// debris_fixture.h -- a background object built through the renderer kit (one atomic per id) on
// the foreground list, so that the object process moves its sub-objects each frame; two bare
// fighter objects; the particle system (the glass shards are real effects); the game speed; models
// "loaded" from the art by name (a rope skeleton for names beginning "ROPE"); and the arena
// script's calls recorded in place of the interpreter (cmdscript_setup_execution and
// cmdscript_execute wrapped at link time), each with a hook the test may set to act as the script
// function would.
#pragma once

#include <functional>
#include <vector>

#include "arenas/bgnd/bgnd.h"
#include "arenas/debris/debris.h"
#include "fight/game/game_info.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_services.h"
#include "scene/debris/rv_pebble.h"
#include "tests/scene/pfx/pfx_fixture.h"

// One call of an arena-script function: its number, and whether an interpreter was active.
struct script_call {
  s32 fn;
  bool had_interpreter;
};
extern std::vector<script_call> script_calls;
extern std::function<void(s32 fn)> on_script_call;
extern std::vector<s32> sounds;

constexpr std::initializer_list<u32> kDebrisIds = {5, 7, 9, 11};

class DebrisTest : public PfxObjTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  rvsobj* sobj(u32 id) { return obj_find_sobj_by_id(bg_, id); }
  static pebble_info* infos(pebble* p) {
    return reinterpret_cast<pebble_info*>(p->user_data.get());
  }
  // A set of `count` pebbles of the kind on sub-object 5 (or the id), asserted made.
  pebble_info* make_set(s32 n, u32 kind, s32 count, u32 id = 5);
  // A preloaded model in the slot: a rope skeleton for "ROPE..." names, else one atomic per id.
  rvobj* preload(const char* name, s32 slot);

  rvobj* bg_ = nullptr;
  rvobj* fighters_[2] = {};
  cmo* script_ = nullptr;
};
