// alphapass_fuzz.cpp -- any bytes as a material chunk whose extension may hold the alpha-pass
// chunk: the material is read with the game's plug-ins (its alpha maps found by name in the
// current dictionary) and destroyed; the dictionary's texture keeps its references.

#include <cstring>
#include <initializer_list>

#include "fuzz/fuzz_support.h"
#include "kernel/mem/game_heaps.h"
#include "renderkit/rpmatfx.h"
#include "renderkit/rpskin.h"
#include "scene/gcinit/gcinit.h"
#include "scene/pipes/pipes.h"

namespace {

constexpr u32 kMaxBytes = 64 * 1024;
constexpr const char* kTextureName = "Mask";

// The renderer started once with the plug-ins of the game's start-up, and a dictionary holding
// the one texture an alpha-pass entry may name.
RwTexture* start() {
  static RwTexture* texture = [] {
    fuzz_start_heaps();
    pipes_install();
    fuzz_require(RwEngineInit(setup_memory_functions(), 0, 0x48000) && AttachPlugins() &&
                     RwEngineOpen(nullptr) && RwEngineStart(),
                 "fuzz: the renderer did not start");
    RwTexDictionary* dict = RwTexDictionaryCreate();
    RwTexture* t =
        RwTextureCreate(RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888));
    RwTextureSetName(t, kTextureName);
    RwTexDictionaryAddTexture(dict, t);
    RwTexDictionarySetCurrent(dict);
    RwFreeListPurgeAllFreeLists();
    return t;
  }();
  return texture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  alignas(32) static u8 buffer[kMaxBytes];
  RwTexture* texture = start();
  if (size > kMaxBytes) return 0;
  const s32 refs = texture->refCount;
  {
    FuzzHeapGuard guard;
    std::memcpy(buffer, data, size);
    RwMemory mem = {buffer, u32(size)};
    RwStream* s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
    fuzz_require(s != nullptr, "fuzz: no memory stream");
    if (RwStreamFindChunk(s, rwID_MATERIAL, nullptr, nullptr)) {
      if (RpMaterial* m = RpMaterialStreamRead(s)) {
        for (const RwTexture* t :
             {RpMaterialGetAlphaPassTexture(m), RpMaterialGetDualAlphaPassTexture(m)})
          fuzz_require(!t || t == texture, "fuzz: an alpha map that is not the dictionary's");
        RpMaterialDestroy(m);
      }
    }
    RwStreamClose(s, nullptr);
    RwFreeListPurgeAllFreeLists();
  }
  fuzz_require(texture->refCount == refs, "fuzz: texture %s has %d references, %d before",
               kTextureName, texture->refCount, refs);
  return 0;
}
