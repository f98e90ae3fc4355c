// effect_camera.h -- a square camera of the headless context's picture size for drawing effects:
// 2.5 in front of the origin and 1 up, a half-unit view window, clipped at 0.5 and 20. `draw`
// clears it, runs the drawing between the camera's begin and end with the effects' inverse camera
// matrix set, and reads the picture back.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "renderkit/rwdraw.h"
#include "scene/pfx/rv_particle.h"
#include "tests/platform/sdl/gx_test_util.h"

class EffectCamera {
 public:
  EffectCamera() {
    camera_ = RwCameraCreate();
    RwFrame* frame = RwFrameCreate();
    raster_ =
        RwRasterCreate(gxtest::kSize, gxtest::kSize, 32, rwRASTERTYPECAMERA | rwRASTERFORMAT8888);
    zraster_ = RwRasterCreate(gxtest::kSize, gxtest::kSize, 0, rwRASTERTYPEZBUFFER);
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
  ~EffectCamera() {
    RwFrame* frame = RwCameraGetFrame(camera_);
    RwCameraSetFrame(camera_, nullptr);
    RwCameraDestroy(camera_);
    RwFrameDestroy(frame);
    RwRasterDestroy(raster_);
    RwRasterDestroy(zraster_);
  }
  EffectCamera(const EffectCamera&) = delete;
  EffectCamera& operator=(const EffectCamera&) = delete;

  RwCamera* camera() const { return camera_; }

  template <class Drawing>
  std::vector<u8> draw(Drawing drawing) {
    const RwRGBA clear = {10, 10, 20, 255};
    EXPECT_NE(RwCameraClear(camera_, &clear, rwCAMERACLEARIMAGE | rwCAMERACLEARZ), nullptr);
    EXPECT_NE(RwCameraBeginUpdate(camera_), nullptr) << RwErrorGetMessage();
    inverse_camera_matrix = *reinterpret_cast<RVMATRIX*>(RwFrameGetLTM(RwCameraGetFrame(camera_)));
    drawing();
    EXPECT_NE(RwCameraEndUpdate(camera_), nullptr);
    return gxtest::read_corner();
  }

 private:
  RwCamera* camera_ = nullptr;
  RwRaster* raster_ = nullptr;
  RwRaster* zraster_ = nullptr;
};
