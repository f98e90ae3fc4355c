// facial_test.cpp -- the facial-damage level and the frame it shows on a fighter's texture.

#include <gtest/gtest.h>

#include <cstring>

#include "combat/cmds/cmds.h"
#include "fight/monitors/monitors.h"
#include "frontend/client/client.h"
#include "scene/twod/twod.h"
#include "tests/combat/states/two_fighters.h"

namespace {

TEST(FacialDamageFrame, FollowsTheLevelAndTheTexturesFrames) {
  struct row {
    f32 level;
    s32 frames;
    s32 frame;
  };
  for (row c :
       {row{0.0f, 5, 0}, row{0.25f, 5, 0}, row{0.26f, 5, 1}, row{0.5f, 5, 1}, row{0.85f, 5, 2},
        row{0.86f, 5, 3}, row{0.99f, 5, 3}, row{1.0f, 5, 4}, row{1.0f, 4, 3}, row{1.0f, 44, 4}})
    EXPECT_EQ(facial_damage_frame(c.level, c.frames), c.frame) << c.level << " " << c.frames;
}

class FacialDamage : public TwoFighters {
 protected:
  void SetUp() override {
    TwoFighters::SetUp();
    if (HasFatalFailure()) return;
    blood = game_settings.blood_level;
    game_settings.blood_level = 3;
    rvhdr* h = get_rvhdr(&vtbl_ani_texture_control, sizeof(ani_texture_control));
    ASSERT_TRUE(h);
    texture = reinterpret_cast<ani_texture_control*>(h);
    // The clear starts past the header, which get_rvhdr has just set up with its vtable.
    std::memset(reinterpret_cast<u8*>(texture) + sizeof(rvhdr), 0,
                sizeof(ani_texture_control) - sizeof(rvhdr));
    set_ani_texture_numframes(texture, 5);
    set_ani_texture_frame(texture, 0);
    // The list does not own the texture, so a test can discard the list and still read the
    // texture's frame afterwards.
    ASSERT_TRUE(rv_insert_no_own(&texture->hdr, &r[0]->anim_textures));
    r[0]->facial_damage = 0.0f;
    r[0]->facial_damage_full = 0;
    r[0]->character = 2;
  }
  void TearDown() override {
    game_settings.blood_level = blood;
    TwoFighters::TearDown();
  }
  // Through the combat commands' entry, as the hit effects and the script command call it.
  void add(f32 amount) {
    // The command takes an amount but no fighter; it acts on the current one, so fighter 0 is made
    // current first.
    become(0);
    SERVICE(combat_cmds_services, add_facial_damage)(amount);
  }
  s32 blood = 0;
  ani_texture_control* texture = nullptr;
};

TEST_F(FacialDamage, TheLevelRisesToFullAndTheFrameFollows) {
  add(0.5f);
  EXPECT_EQ(texture->current_frame, 1.0f);
  add(0.35f);
  EXPECT_FLOAT_EQ(r[0]->facial_damage, 0.85f);
  EXPECT_EQ(texture->current_frame, 2.0f);
  EXPECT_EQ(r[0]->facial_damage_full, 0);
  // 0.85 + 0.5 would be 1.35: the level stops at 1.0, and reaching it sets the full flag.
  add(0.5f);
  EXPECT_EQ(r[0]->facial_damage, 1.0f);
  EXPECT_EQ(r[0]->facial_damage_full, 1);
  EXPECT_EQ(texture->current_frame, 4.0f);
}

TEST_F(FacialDamage, NothingChangesWithBloodOffOrForThePartners) {
  game_settings.blood_level = 0;
  add(0.6f);
  EXPECT_EQ(r[0]->facial_damage, 0.0f);
  EXPECT_EQ(texture->current_frame, 0.0f);
  // With blood on again, the character alone has to stop the second hit.
  game_settings.blood_level = 3;
  r[0]->character = CHAR_PARTNERS;
  add(0.6f);
  EXPECT_EQ(r[0]->facial_damage, 0.0f);
  EXPECT_EQ(texture->current_frame, 0.0f);
}

TEST_F(FacialDamage, AFighterWithoutTheTextureStillCountsTheLevel) {
  discard_list(&r[0]->anim_textures);
  add(0.3f);
  EXPECT_FLOAT_EQ(r[0]->facial_damage, 0.3f);
  EXPECT_EQ(texture->current_frame, 0.0f);
}

}  // namespace
