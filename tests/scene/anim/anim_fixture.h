// anim_fixture.h -- animation blocks for the animation tests, written by the animation-block
// writer from its text form and loaded as the section reader loads them; objects with chain
// skeletons; the fight runtime's services as the tests see them.
#pragma once

#include "platform/types.h"

#include <string>
#include <vector>

#include "scene/anim/rv_anim.h"
#include "tests/scene/obj/obj_fixture.h"

namespace anim_test {

// The big-endian block of a text description (a test failure and an empty block when the
// writer refuses it).
std::vector<u8> build_block(const std::string& text);

// A corrupt block: a text description and the damage done to its bytes.
struct CorruptCase {
  const char* what;
  const char* text;
  void (*damage)(std::vector<u8>& block);
  bool refused;
  std::vector<u32> types = {};  // the channel types after loading (when not refused)
  bool tags_kept = false;
};
const std::vector<CorruptCase>& corrupt_cases();

}  // namespace anim_test

// What the fight runtime would keep in its fighter record.
struct TestFighter {
  rvhdr* record = nullptr;
  rvobj* objects[4] = {};  // by selector; 0 unused
  bool shape_on[4] = {};
  anim_shape_ends shape[4] = {};
  s32 shape_writes = 0;
  rvproc* pose_procs[5][2] = {};
  addr32<anim_script> face_poses[FACE_POSE_COUNT] = {};
};

// A kernel with the object and bone processes (ObjTest), animation blocks in game memory, and
// a fighter record whose weapon objects, extra object, collision shapes and hand processes the
// services below hand out.
class AnimTest : public ObjTest {
 protected:
  static inline TestFighter fighter;
  static inline s32 mode_of_play = 0;
  static inline std::vector<f32> focal_lengths;
  static inline rvhdr* current_fighter = nullptr;

  void SetUp() override;
  void TearDown() override;

  // A loaded block in game memory (freed with the test).
  anim_script* load(const std::string& text);
  // An object with a chain skeleton of n bones (bone 0 the root), its hierarchy built.
  rvobj* skeleton(s32 n, s32 id = 1);
  // A state over the object (no process).
  rvpdata_anim* state_on(rvobj* obj);
  // A fighter record (a generic managed block) for the state, with the services above.
  void make_fighter(rvpdata_anim* state);

 private:
  std::vector<void*> blocks_;
};

// Rotation about y.
inline RVQUAT quat_y(f32 angle) { return {0, std::sin(angle / 2), 0, std::cos(angle / 2)}; }
inline void expect_quat(const RVQUAT& q, const RVQUAT& want, f32 tol = 2e-3f) {
  // q and -q are the same rotation.
  const f32 sign = q.x * want.x + q.y * want.y + q.z * want.z + q.w * want.w < 0 ? -1.0f : 1.0f;
  EXPECT_NEAR(sign * q.x, want.x, tol);
  EXPECT_NEAR(sign * q.y, want.y, tol);
  EXPECT_NEAR(sign * q.z, want.z, tol);
  EXPECT_NEAR(sign * q.w, want.w, tol);
}
