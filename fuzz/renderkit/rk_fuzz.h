// rk_fuzz.h -- what the renderer-kit targets share: the kit started once on the game's heaps
// with the game's plug-ins, a current texture dictionary whose one texture materials may name,
// and the per-input frame: the input copied below 4 GB into a memory stream, and after the
// read every heap block and the texture's reference count back where they were.
#pragma once

#include "fuzz/fuzz_support.h"

#include "renderkit/rpmatfx.h"
#include "renderkit/rpskin.h"
#include "scene/gcinit/rwmem.h"

#include <cstring>

namespace rk_fuzz {

constexpr u32 kMaxBytes = 256 * 1024;
constexpr const char* kTextureName = "Brick";

inline RwTexture* start() {
  static RwTexture* texture = [] {
    fuzz_start_heaps();
    fuzz_require(RwEngineInit(setup_memory_functions(), 0, 0x48000) && RpWorldPluginAttach() &&
                     RpSkinPluginAttach() && RpHAnimPluginAttach() && RpMatFXPluginAttach() &&
                     RwEngineOpen(nullptr) && RwEngineStart(),
                 "fuzz: the renderer kit did not start");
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

// Runs read(stream) over a copy of the input that lies below 4 GB (native data is used in
// place); read destroys what it made. Checks the heaps and the texture's references after.
template <class F>
void run(const uint8_t* data, size_t size, F read) {
  alignas(32) static u8 buffer[kMaxBytes];
  RwTexture* texture = start();
  if (size > kMaxBytes) return;
  const s32 refs = texture->refCount;
  {
    FuzzHeapGuard guard;
    std::memcpy(buffer, data, size);
    RwMemory mem = {buffer, u32(size)};
    RwStream* s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
    fuzz_require(s != nullptr, "fuzz: no memory stream");
    read(s);
    RwStreamClose(s, nullptr);
    RwFreeListPurgeAllFreeLists();  // free lists keep their blocks until purged
  }
  fuzz_require(texture->refCount == refs, "fuzz: texture %s has %d references, %d before",
               kTextureName, texture->refCount, refs);
}

}  // namespace rk_fuzz
