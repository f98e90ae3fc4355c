// sparks_golden_test.cpp -- the sample disc's effect bank built from its script and its sparks
// drawn in the headless context, compared with a reference picture.

#include <fstream>
#include <optional>
#include <sstream>

#include "platform/sdl/gx.h"
#include "renderkit/rwdraw.h"
#include "tests/scene/fxbank/bank_fixture.h"
#include "tests/scene/fxbank/effect_camera.h"
#include "tests/platform/sdl/gx_test_util.h"
#include "tools/texture.h"

namespace {

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class SampleSparks : public BankTest {
 protected:
  void SetUp() override {
    BankTest::SetUp();
    gxtest::fresh_state();
    camera_.emplace();
  }

  void TearDown() override {
    camera_.reset();
    BankTest::TearDown();
  }

  // The effect drawn as the sort tree draws it, under this camera.
  std::vector<u8> picture(pfx* p) {
    return camera_->draw([p] { render_pfx(p); });
  }

  std::optional<EffectCamera> camera_;
};

TEST_F(SampleSparks, TheSparksFlyFromTheFighterAndFade) {
  add_script("fx_sample.rvb", 16, read_text(DF_SAMPLE_DIR "/effects/fx_sample.rvs"));
  effectbank* bank = load_effect_bank_with_context("fx_sample.rvb", &p1_context);
  ASSERT_NE(bank, nullptr);
  // The sparks, the dust ring, the hit's and the breaker's sparks and the smoke at least; the
  // blood's effects whose textures this fixture's art lacks are left out.
  ASSERT_GE(bank->count, 5);
  const RVVECTOR at = {0, 1, 0};
  obj_set_pos(fighters[0], &at);
  update_rvobj(fighters[0]);

  const fx_handle sparks = fx_by_owner("sparks", FX_OWNER_PLAYER_1);
  pfx* p = find_pfx_by_handle(sparks);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(pfx_get_emitter_obj(p, 0), &fighters[0]->hdr) << "bound to the fighter";
  fx_restart_emit(sparks);
  for (int i = 0; i < 14; i++) fx_frame();
  ASSERT_GT(live_of(p), 40);
  gxtest::expect_ref("bank_sample_sparks", picture(p));
}

}  // namespace
