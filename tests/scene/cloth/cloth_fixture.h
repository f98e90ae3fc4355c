// cloth_fixture.h -- the cloth tests' kernel (object, bone and cloth processes, the script
// system with the cloth commands bound), stand-ins of the fight runtime and the arena (the
// current fighter, the two fighters, the preloaded models, the background object), skeletons
// described bone by bone, and cloth chains hanging from a root.
#pragma once

#include <string>
#include <vector>

#include "kernel/math/mtrand2.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/script/script_functions.h"
#include "scene/cloth/cloth.h"
#include "scene/cmds/script_cmds.h"
#include "tests/kernel/script/rv_cmdscript_fixture.h"
#include "tests/scene/anim/anim_fixture.h"

// A bone of a test skeleton: its node id, the index of its parent in the description (-1 for the
// root) and its bind position. Bone i of the table is the description's bone i; the root sits at
// the object's position whatever its bind position, and the others at their offsets from it.
struct bone_desc {
  s32 id;
  s32 parent;
  RVVECTOR bind;
};

// A cloth parameter row with the words the tests set: tag, spring root, retention, gravity.
inline cloth_param_row cloth_row(s32 tag, f32 spring_root, f32 retention, f32 gravity) {
  cloth_param_row row = {};
  row.tag = tag;
  row.spring_root = spring_root;
  row.retention = retention;
  row.gravity = gravity;
  return row;
}

// The tag of link i (from 1) of a chain, with the cloth bit.
constexpr s32 link_tag(s32 i) { return RVNODE_CLOTH | (0x10 + i); }

class ClothTest : public AnimTest {
 protected:
  static inline rvobj* current = nullptr;  // the fight runtime's plyr_obj
  static inline rvobj* players[2] = {};
  static inline rvobj* models[15] = {};
  static inline rvobj* bgnd = nullptr;
  static inline std::vector<rvobj*> trails_updated;

  void SetUp() override;
  void TearDown() override;

  // An object over a skeleton built from the description, its bone table in description order
  // and its hierarchy composed once.
  rvobj* skeleton_of(const std::vector<bone_desc>& bones, s32 id = 1);
  // Moves the object to the position (its matrix follows at once).
  static void place(rvobj* obj, RVVECTOR at);
  // An object at `top` whose root (tag 1) has `links` cloth bones hanging straight down from it,
  // `length` apart (bone i is link i; the tags are link_tag(i)). The object has its cloth records
  // and up-to-date world matrices; no record is active.
  rvobj* chain(s32 links, f32 length = 0.1f, RVVECTOR top = {0, 2, 0}, s32 id = 1);
  // Applies one row of spring root, retention and gravity to every link of a chain.
  static void activate_chain(rvobj* obj, s32 links, f32 spring_root, f32 retention, f32 gravity);
  // One tick of the cloth of one object, as the cloth process runs it after the bone process.
  void cloth_tick(rvobj* obj);

  // Runs the text as one script function on the synchronous interpreter; returns R0.
  u32 run(const std::string& body);

  static cloth_bone* record(rvobj* obj, s32 i) { return &obj->cloth_bones.get()[i]; }
};

// The distance of two points.
inline f32 distance(const RVVECTOR& a, const RVVECTOR& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                   (a.z - b.z) * (a.z - b.z));
}
