// visitor_sample_test.cpp -- the vault on the sample disc until its visitor comes: the vault's
// arena (row 24) loaded, the visitor's art found in the adventure's unique-character bundle, his
// walk in the arena script's function (in, a look toward the camera, out) moving and animating
// him, and the visitor taken away when the function ends, with no message of missing art; the
// vault drawn as he stops and looks toward the camera, against a reference picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "arenas/bgnd/bgnd.h"
#include "fight/loop/main_loop.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/rv_cmdscript.h"
#include "saves/vault/vault_local.h"
#include "scene/anim/rv_anim.h"
#include "scene/cmds/script_cmds.h"
#include "scene/obj/rv_obj.h"
#include "tests/game_started.h"
#include "scene/display/display.h"
#include "tests/platform/sdl/gx_test_util.h"

namespace {

constexpr u32 kWidth = 640, kHeight = 480, kScale = 4;

class VaultOnSampleDisc : public GameOnSampleDisc {
 protected:
  void SetUp() override { ASSERT_TRUE(started_); }
};

rvobj* visitor_object() {
  rvpdata_anim* s = get_ossary_anim_pdata();
  return s ? as_rvobj(item_check(&s->obj)) : nullptr;
}

TEST_F(VaultOnSampleDisc, TheVisitorWalksInLooksAndWalksOutThenGoes) {
  testing::internal::CaptureStderr();
  gamelogic_jump(JUMP_VAULT, p_ossary_mode);
  // The set-up loads the arena and the screens; the first visit comes as soon as the camera rests.
  const bool came = run_game_frames_until([] { return find_rvproc_pid(OSSARY_VISITOR_PID); }, 60);
  rvobj* v = visitor_object();
  const s32 id = v ? v->id : 0;
  item visitor;
  item_set(&visitor, v ? as_rvhdr(v) : nullptr);
  const cmo* arena_script = cmdscript_of_slot(BGND_SCRIPT_SLOT);

  // He walks in from x = -40 along z = 30, visible, on the arena's walk (3002).
  bool shown = false, walked = false, looked = false, stepped = false;
  f32 farthest = -1000.0f, head_y = 0.0f, foot_y = 0.0f;
  bool camera_on = false;
  std::vector<u8> picture;
  const bool gone = run_game_frames_until(
      [&] {
        if (rvobj* o = as_rvobj(item_check(&visitor))) {
          // He is shown once he stands where he enters.
          if (!(o->frame_flags & RVOBJ_HIDDEN)) {
            shown = true;
            farthest = std::max(farthest, o->pos.x);
          }
          if (rvpdata_anim* s = get_ossary_anim_pdata()) {
            walked |= s->cur.anim.get() == get_animation(3002) && o->pos.x > -40.0f;
            // A footstep played moves the slot to the other foot.
            stepped |= walked && ossary_pdata && ossary_pdata->footstep_slot != 0;
            looked |= s->cur.anim.get() == get_animation(3001) && o->ang.y == 0.0f;
          }
          // As he first stands looking toward the camera, the vault is drawn (the shadows and
          // the screen's layers want a drawn frame before the one read back).
          if (looked && picture.empty()) {
            run_game_frames(3, true);
            picture = gxtest::read_scaled(0, 0, kWidth, kHeight, kScale);
            camera_on = !display_off;
            RVVECTOR head, foot;
            get_bone_world_pos(o, 10, &head);
            get_bone_world_pos(o, 7, &foot);
            head_y = head.y;
            foot_y = foot.y;
          }
        }
        return !find_rvproc_pid(OSSARY_VISITOR_PID);
      },
      60);
  run_game_frames(2);
  const std::string messages = testing::internal::GetCapturedStderr();

  ASSERT_TRUE(came) << messages;
  ASSERT_NE(v, nullptr) << messages;
  ASSERT_NE(arena_script, nullptr);
  EXPECT_NE(get_animation(3002), nullptr);
  EXPECT_EQ(id, OSSARY_VISITOR_OBJECT_ID);
  EXPECT_TRUE(gone);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(walked);
  EXPECT_TRUE(looked);
  EXPECT_TRUE(stepped) << "his walk's footsteps";
  EXPECT_NEAR(farthest, -28.0f, 0.2f);  // 300 steps of 0.04 from -40
  // He stands on the ground about 3 units tall (his build at scale 1.7): his foot's joint just
  // above the ground, his head's well below the camera's 4.4.
  EXPECT_NEAR(foot_y, 0.15f, 0.1f);
  EXPECT_NEAR(head_y, 2.66f, 0.15f);
  ASSERT_FALSE(picture.empty());
  EXPECT_TRUE(camera_on) << "the intro turns the camera on";
  gxtest::expect_ref("vault_visitor_looks", picture, kWidth / kScale, kHeight / kScale, 8);
  // His function ended: he and his animation are gone, the monitor waits for the next visit.
  EXPECT_EQ(item_check(&visitor), nullptr);
  EXPECT_EQ(find_rvproc_pid(OSSARY_VISITOR_ANIM_PID), nullptr);
  EXPECT_NE(find_rvproc_pid(OSSARY_MONITOR_PID), nullptr);
  for (const char* missing : {"is missing", "holds no model", "could not be loaded", "refused"})
    EXPECT_EQ(messages.find(missing), std::string::npos) << messages;
}

}  // namespace
