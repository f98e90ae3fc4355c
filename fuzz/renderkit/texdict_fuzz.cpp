// texdict_fuzz.cpp -- any bytes as a texture dictionary chunk of native textures.

#include "fuzz/renderkit/rk_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rk_fuzz::run(data, size, [](RwStream* s) {
    if (!RwStreamFindChunk(s, rwID_TEXDICTIONARY, nullptr, nullptr)) return;
    if (RwTexDictionary* d = RwTexDictionaryStreamRead(s)) RwTexDictionaryDestroy(d);
  });
  return 0;
}
