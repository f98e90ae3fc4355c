// screen_camera.h -- a 640 x 480 camera on its own frame with a colour and a depth raster, for
// tests that render one frame headless and read it back; everything is destroyed with the object.
#pragma once

#include "renderkit/rpworld.h"

struct screen_camera {
  RwCamera* camera = RwCameraCreate();
  RwFrame* frame = RwFrameCreate();
  RwRaster* raster = RwRasterCreate(640, 480, 32, rwRASTERTYPECAMERA | rwRASTERFORMAT8888);
  RwRaster* z = RwRasterCreate(640, 480, 0, rwRASTERTYPEZBUFFER);

  screen_camera() {
    if (!ok()) return;
    RwCameraSetFrame(camera, frame);
    RwCameraSetRaster(camera, raster);
    RwCameraSetZRaster(camera, z);
  }
  ~screen_camera() {
    if (camera) {
      RwCameraSetFrame(camera, nullptr);
      RwCameraDestroy(camera);
    }
    if (frame) RwFrameDestroy(frame);
    if (raster) RwRasterDestroy(raster);
    if (z) RwRasterDestroy(z);
  }
  screen_camera(const screen_camera&) = delete;
  screen_camera& operator=(const screen_camera&) = delete;

  bool ok() const { return camera && frame && raster && z; }
};
