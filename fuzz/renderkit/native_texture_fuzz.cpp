// native_texture_fuzz.cpp -- any bytes as one native texture struct chunk (raster, palette,
// image levels), read on its own as a texture chunk's body is.

#include "fuzz/renderkit/rk_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rk_fuzz::run(data, size, [](RwStream* s) {
    if (RwTexture* t = RwTextureNativeStreamRead(s)) RwTextureDestroy(t);
  });
  return 0;
}
