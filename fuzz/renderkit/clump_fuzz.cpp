// clump_fuzz.cpp -- any bytes as a clump chunk with its frames, geometry, atomics and the
// plug-ins' data (world, skin, animation hierarchy, material effects).

#include "fuzz/renderkit/rk_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rk_fuzz::run(data, size, [](RwStream* s) {
    if (!RwStreamFindChunk(s, rwID_CLUMP, nullptr, nullptr)) return;
    if (RpClump* c = RpClumpStreamRead(s)) RpClumpDestroy(c);
  });
  return 0;
}
