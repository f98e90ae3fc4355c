// setpieces_fixture.h -- a background object built through the renderer kit (one atomic per id)
// on the foreground list, the kernel's processes and the game speed; models "loaded" from the art
// by art id (one atomic per id of the test's list, or none for ids the test makes fail); sounds
// with handles that play until stopped; splats, life changes, the move's exit and the arena
// script's routines (the interpreter's entries wrapped) recorded.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "arenas/bgnd/bgnd.h"
#include "arenas/setpieces/setpieces.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "kernel/math/mtrand2.h"
#include "scene/debris/rv_pebble.h"
#include "tests/scene/obj/obj_fixture.h"

struct splat_record {
  std::string effect;
  RVVECTOR at;
};
struct fake_world {
  std::vector<artid> failing;  // art ids whose load fails
  std::vector<s32> sounds;     // every request, in order
  std::vector<s32> hits;       // the random hit sounds' groups, in order
  rvobj* camera = nullptr;     // what camera_object answers
  std::vector<hsl_sound_handle> playing;
  std::vector<splat_record> splats;
  std::vector<std::pair<s32, f32>> life_changes;
  s32 exits = 0;
  std::vector<s32> routines;  // arena-script functions run, in order
  std::vector<bool> routine_had_interpreter;
  hsl_sound_handle next = 100;
  s32 count(s32 id) const;
  bool plays(hsl_sound_handle h) const;
};
extern fake_world world;

constexpr std::initializer_list<u32> kGrinderIds = {1, 2, 6, 9, 10, 11, 20, 21, 30, 40};

class SetPieceTest : public ObjTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The ids of the background object's sub-objects (the grinder's unless a test asks for others).
  virtual std::initializer_list<u32> background_ids() const { return kGrinderIds; }

  rvsobj* sobj(u32 id) { return obj_find_sobj_by_id(bg_, id); }
  // Puts the sub-object's frame at a place (the background stands at the origin).
  void place(u32 id, RVVECTOR at);
  static s32 procs_with_pid(s32 pid);

  rvobj* bg_ = nullptr;
  cmo* script_ = nullptr;  // never read: the interpreter's entries are wrapped
};
