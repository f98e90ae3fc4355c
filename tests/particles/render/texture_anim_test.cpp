// texture_anim_test.cpp -- frame tables of texture animations, the frame chosen by age, and the
// masks the renderer accepts.

#include "kernel/mem/game_heaps.h"
#include "kernel/proc/rv_mem.h"
#include "particles/render/pfx_render.h"
#include "tests/particles/core/pfx_fixture.h"

namespace {

// Adds the memory system to the effect set-up, since an accepted animation allocates its frame
// table. Each test starts with this set-up done again.
class TextureAnimTest : public PfxTest {
 protected:
  void SetUp() override {
    PfxTest::SetUp();
    hvMemUserConfigInitMemSystem();  // frame tables come from the general blocks
    reset_wave_mem();
  }

  // An ordinary effect that can show frames chosen by age.
  static pfx_effect* aged_effect() {
    // Age is stored as a particle property here because an ordinary effect without it is refused,
    // as a test below shows.
    effect_desc desc;
    desc.render = PFX_RF_POSITION | PFX_RF_SHADER;
    desc.property = PFX_PF_AGE;
    return make_effect(desc);
  }
};

// Frames fill a row before starting the next: 32 / 64 gives steps of 0.5, so frame 3 lies in
// column 1 of row 1, at (0.5, 0.5).
TEST_F(TextureAnimTest, FourFramesAtHalfWidthLieTwoToARow) {
  pfx_effect* e = aged_effect();
  // A 64-pixel texture of 32 x 32 frames.
  const pfx_uv* f = pfx_texture_animate(e, 64, 32, 32, 4, 1.0f);
  ASSERT_NE(f, nullptr);
  const f32 dv = 0.5f;
  const pfx_uv expected[4] = {{0, 0}, {0.5f, 0}, {0, dv}, {0.5f, dv}};
  for (int i = 0; i < 4; i++) {
    EXPECT_FLOAT_EQ(f[i].u, expected[i].u) << i;
    EXPECT_FLOAT_EQ(f[i].v, expected[i].v) << i;
  }
  // The returned table is the one the record holds, not a second copy.
  EXPECT_EQ(e->texanim.frames.get(), f);
  EXPECT_EQ(e->texanim.frame_count, 4);
  EXPECT_FLOAT_EQ(e->texanim.frame_width, 0.5f);
  EXPECT_FLOAT_EQ(e->texanim.frame_height, dv);
}

TEST_F(TextureAnimTest, FramePastTheLastLoopsInModeOneAndHoldsInEveryOtherMode) {
  pfx_effect* e = aged_effect();
  ASSERT_NE(pfx_texture_animate(e, 64, 32, 32, 4, 1.0f), nullptr);
  // With four frames and a last argument of 1, one unit of age is one frame. Age 10 loops to 10 %
  // 4 = 2 in mode 1 and stops at 3 otherwise; age 2.5 drops its fraction and gives 2.
  struct {
    s16 mode;
    f32 age;
    s32 frame;
  } cases[] = {{0, 10, 3}, {1, 10, 2}, {2, 10, 3}, {-1, 400, 3}, {1, 2.5f, 2}, {0, 0, 0}};
  for (const auto& c : cases) {
    e->texanim.mode = c.mode;
    EXPECT_EQ(pfx_texture_getframe(&e->texanim, c.age), c.frame)
        << "mode " << c.mode << " age " << c.age;
  }
}

TEST_F(TextureAnimTest, UnusableAnimationsAreRefusedAndLeaveTheRecordAlone) {
  pfx_effect* aged = aged_effect();
  struct {
    const char* what;
    f32 width;
    s32 count;
  } cases[] = {{"a frame narrower than a pixel", 0.5f, 4},
               {"a frame of no width", 0, 4},
               {"129 frames", 8, 129},
               {"no frames", 8, 0}};
  // One effect serves every case, so a refusal that wrote to the record would show. The accepted
  // call comes after the loop because it fills that record.
  for (const auto& c : cases) {
    EXPECT_EQ(pfx_texture_animate(aged, 64, c.width, 8, c.count, 1.0f), nullptr) << c.what;
    EXPECT_EQ(aged->texanim.frames.get(), nullptr) << c.what;
    EXPECT_EQ(aged->texanim.frame_count, 0) << c.what;
  }
  EXPECT_NE(pfx_texture_animate(aged, 64, 8, 8, 128, 1.0f), nullptr) << "128 frames fit";

  effect_desc no_age;
  no_age.render = PFX_RF_POSITION | PFX_RF_SHADER;
  EXPECT_EQ(pfx_texture_animate(make_effect(no_age), 64, 32, 32, 4, 1), nullptr);
  effect_desc parametric;
  parametric.parametric = true;
  parametric.behaviors = 0;
  EXPECT_EQ(pfx_texture_animate(make_effect(parametric), 64, 32, 32, 4, 1), nullptr)
      << "a parametric effect needs texture coordinates";
  // Only this flag changes from the refused call above, so it alone accounts for the different
  // result.
  parametric.render |= PFX_RF_TEXCOORD;
  EXPECT_NE(pfx_texture_animate(make_effect(parametric), 64, 32, 32, 4, 1), nullptr);
}

// Position is required, and a single unknown bit is enough to refuse a mask that has it. No
// fixture is needed, as the answer depends on the mask alone.
TEST(ParticleRenderer, DrawsMasksWithPositionAndOnlyFieldsItKnows) {
  struct {
    u32 mask;
    s32 supported;
  } cases[] = {{PFX_RF_POSITION, 1},
               {0x372, 1},
               {PFX_RF_COLOR | PFX_RF_SIZE, 0},
               {PFX_RF_POSITION | 0x004, 0},
               {PFX_RF_POSITION | 0x1000, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(pfx_native_is_supported_type(c.mask), c.supported) << std::hex << c.mask;
}

}  // namespace
