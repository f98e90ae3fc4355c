// sparks_golden_test.cpp -- the sample disc's effect bank built from its script and its sparks
// drawn in the headless context, compared with a reference picture.

#include <fstream>
#include <sstream>

#include "platform/sdl/gx.h"
#include "renderkit/rwdraw.h"
#include "tests/scene/fxbank/bank_fixture.h"
#include "tests/platform/sdl/gx_test_util.h"
#include "tools/texture.h"

namespace {

constexpr u32 kSide = gxtest::kSize;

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

    camera_ = RwCameraCreate();
    RwFrame* frame = RwFrameCreate();
    raster_ = RwRasterCreate(kSide, kSide, 32, rwRASTERTYPECAMERA | rwRASTERFORMAT8888);
    zraster_ = RwRasterCreate(kSide, kSide, 0, rwRASTERTYPEZBUFFER);
    RwCameraSetFrame(camera_, frame);
    RwCameraSetRaster(camera_, raster_);
    RwCameraSetZRaster(camera_, zraster_);
    const RwV3d pos = {0, 1, -2.5f};
    RwFrameTranslate(frame, &pos, rwCOMBINEREPLACE);
    const RwV2d window = {0.5f, 0.5f};
    RwCameraSetViewWindow(camera_, &window);
    RwCameraSetNearClipPlane(camera_, 0.5f);
    RwCameraSetFarClipPlane(camera_, 20.0f);
  }

  void TearDown() override {
    RwFrame* frame = RwCameraGetFrame(camera_);
    RwCameraSetFrame(camera_, nullptr);
    RwCameraDestroy(camera_);
    RwFrameDestroy(frame);
    RwRasterDestroy(raster_);
    RwRasterDestroy(zraster_);
    BankTest::TearDown();
  }

  // The effect drawn as the sort tree draws it, under this camera.
  std::vector<u8> picture(pfx* p) {
    const RwRGBA clear = {10, 10, 20, 255};
    EXPECT_NE(RwCameraClear(camera_, &clear, rwCAMERACLEARIMAGE | rwCAMERACLEARZ), nullptr);
    EXPECT_NE(RwCameraBeginUpdate(camera_), nullptr) << RwErrorGetMessage();
    inverse_camera_matrix = *reinterpret_cast<RVMATRIX*>(RwFrameGetLTM(RwCameraGetFrame(camera_)));
    render_pfx(p);
    EXPECT_NE(RwCameraEndUpdate(camera_), nullptr);
    return gxtest::read_corner();
  }

  RwCamera* camera_ = nullptr;
  RwRaster* raster_ = nullptr;
  RwRaster* zraster_ = nullptr;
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
