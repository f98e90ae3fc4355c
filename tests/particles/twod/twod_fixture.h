// twod_fixture.h -- the renderer kit started on the game heaps in the headless context, with a
// 640 x 480 viewport, for the tests of the 2D layers; textures made from RGBA pictures.
#pragma once

#include "particles/twod/pfx2d.h"
#include "renderkit/rwdraw.h"
#include "tests/platform/sdl/gx_test_util.h"
#include "tests/renderkit/rk_fixture.h"

class TwodTest : public RenderKit {
 protected:
  void SetUp() override {
    RenderKit::SetUp();
    gxtest::fresh_state();
    GXSetViewport(0, 0, f32(screen_width), f32(screen_height), 0, 1);
    GXSetScissor(0, 0, u32(screen_width), u32(screen_height));
  }
  void TearDown() override {
    for (RwTexture* t : textures_) RwTextureDestroy(t);
    textures_.clear();
    RenderKit::TearDown();
  }

  // A 32-bit texture of w x h texels from RGBA rows (top first), destroyed after the test.
  RwTexture* texture(u32 w, u32 h, const std::vector<u8>& rgba) {
    RwRaster* r = RwRasterCreate(s32(w), s32(h), 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    RwImage* image = RwImageCreate(s32(w), s32(h), 32);
    RwImageSetPixels(image, const_cast<u8*>(rgba.data()));
    EXPECT_NE(RwRasterSetFromImage(r, image), nullptr);
    RwImageDestroy(image);
    RwTexture* t = RwTextureCreate(r);
    RwTextureSetFilterMode(t, rwFILTERNEAREST);
    textures_.push_back(t);
    return t;
  }
  RwTexture* solid(u32 w, u32 h, u8 r, u8 g, u8 b, u8 a = 255) {
    std::vector<u8> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
      px[i] = r;
      px[i + 1] = g;
      px[i + 2] = b;
      px[i + 3] = a;
    }
    return texture(w, h, px);
  }

  std::vector<RwTexture*> textures_;
};
