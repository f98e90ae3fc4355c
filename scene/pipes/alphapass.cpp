// alphapass.cpp -- the alpha-pass material plug-in: per material an alpha map whose green channel
// multiplies the alpha of everything drawn with it (and one for the dual pass), its stream chunk,
// the texture-environment stage that applies it and the binding of a mesh's textures.

#include <initializer_list>

#include "scene/pipes/pipes_local.h"

s32 alphaPassPluginOffset = -1;
s32 AlphaPassInstances = 0;

namespace {

struct AlphaPassData {
  addr32<RwTexture> texture;
  addr32<RwTexture> dual;
};
static_assert(sizeof(AlphaPassData) == 8);
// The material space reserved: the record at its first 16-byte boundary, wherever it starts.
constexpr s32 ALPHA_PASS_PLUGIN_SIZE = sizeof(AlphaPassData) + 15;

AlphaPassData* data_at(const void* material, s32 offset) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(material) + uintptr_t(offset);
  return reinterpret_cast<AlphaPassData*>((at + 15) & ~uintptr_t(15));
}
AlphaPassData* data_of(const RpMaterial* m) {
  return alphaPassPluginOffset < 0 ? nullptr : data_at(m, alphaPassPluginOffset);
}

void* open_engine(void* instance, s32, s32) {
  ++AlphaPassInstances;
  return instance;
}
void* close_engine(void* instance, s32, s32) {
  --AlphaPassInstances;
  return instance;
}

void* construct(void* material, s32 offset, s32) {
  *data_at(material, offset) = {};
  return material;
}
void* destruct(void* material, s32, s32) { return material; }
// A copy keeps the alpha map; the dual pass's is not copied.
void* copy(void* dst, const void* src, s32 offset, s32) {
  *data_at(dst, offset) = {data_at(src, offset)->texture, nullptr};
  return dst;
}

// Reads one present entry's texture chunk, which must lie inside the body that ends at `end`.
// Sets *found (none when the entry holds no texture chunk, or the texture is not in the current
// dictionary); false when the stream cannot be kept in step.
bool read_texture_entry(RwStream* s, s32 end, RwTexture** found, bool* in_step) {
  *found = nullptr;
  *in_step = false;
  RwChunkHeaderInfo h;
  if (end - s->position < s32(rwCHUNKHEADERSIZE)) return true;
  if (!RwStreamReadChunkHeaderInfo(s, &h)) return false;
  if (h.type != rwID_TEXTURE || h.length > u32(end - s->position)) return true;
  const s32 chunk_end = s->position + s32(h.length);
  // A texture missing from the dictionary reads as none without an error.
  const RwError none = {0, rwE_NONE};
  RwErrorSet(&none);
  RwTexture* texture = RwTextureStreamRead(s);
  if ((!texture && RwErrorGetMessage()[0] != '\0') || s->position != chunk_end) {
    if (RwErrorGetMessage()[0] == '\0')
      _rwErrorSetf(rwE_BADCHUNK, "alpha-pass chunk: its texture chunk cannot be read");
    return false;
  }
  // The material does not own its alpha maps: give back the reference the read took.
  if (texture) RwTextureDestroy(texture);
  *found = texture;
  *in_step = true;
  return true;
}

// The base and the alpha-pass stage of one mesh; whether depth is compared after texturing.
bool bind_textures(const RwTexture* base, const RwTexture* alpha_map,
                   const RxGCMeshRenderContext* ctx) {
  _rwDlTextureSet(base, GX_TEXMAP0);
  if (alpha_map) {
    _rxGCTevAlphaPassSetup(ctx);
    _rwDlTextureSet(alpha_map, GX_TEXMAP1);
  }
  return base && base->raster && (_rwDlRasterHasAlpha(base->raster) || alpha_map);
}

}  // namespace

RwBool RpMatGCAlphaPassAttach() {
  if (RwEngineRegisterPlugin(0, rwID_ALPHAPASSPLUGIN, open_engine, close_engine) < 0) return FALSE;
  if (RpMaterialGetPluginOffset(rwID_ALPHAPASSPLUGIN) < 0 &&
      RpMaterialRegisterPlugin(ALPHA_PASS_PLUGIN_SIZE, rwID_ALPHAPASSPLUGIN, construct, destruct,
                               copy) < 0)
    return FALSE;
  alphaPassPluginOffset = RpMaterialGetPluginOffset(rwID_ALPHAPASSPLUGIN);
  return RpMaterialRegisterPluginStream(rwID_ALPHAPASSPLUGIN, AlphaPassStreamRead,
                                        AlphaPassStreamWrite, AlphaPassStreamGetSize) >= 0;
}

RwTexture* RpMaterialGetAlphaPassTexture(const RpMaterial* m) {
  const AlphaPassData* d = data_of(m);
  return d ? d->texture.get() : nullptr;
}
RwTexture* RpMaterialSetAlphaPassTexture(RpMaterial* m, RwTexture* texture) {
  if (AlphaPassData* d = data_of(m)) d->texture = texture;
  return texture;
}
RwTexture* RpMaterialGetDualAlphaPassTexture(const RpMaterial* m) {
  const AlphaPassData* d = data_of(m);
  return d ? d->dual.get() : nullptr;
}
RwTexture* RpMaterialSetDualAlphaPassTexture(RpMaterial* m, RwTexture* texture) {
  if (AlphaPassData* d = data_of(m)) d->dual = texture;
  return texture;
}

// ---- Stream chunk -----------------------------------------------------------------------------
RwStream* AlphaPassStreamRead(RwStream* s, s32 length, void* material, s32 offset, s32) {
  AlphaPassData* d = data_at(material, offset);
  const s32 end = s->position + length;
  for (addr32<RwTexture>* slot : {&d->texture, &d->dual}) {
    if (end - s->position < 4) break;
    s32 present = 0;
    if (!RwStreamReadInt32(s, &present, 4)) return nullptr;
    if (!present) continue;
    RwTexture* texture = nullptr;
    bool in_step = false;
    if (!read_texture_entry(s, end, &texture, &in_step)) return nullptr;
    *slot = texture;
    if (!in_step) break;
  }
  return s;
}

RwStream* AlphaPassStreamWrite(RwStream* s, s32, const void* material, s32 offset, s32) {
  const AlphaPassData* d = data_at(material, offset);
  for (const RwTexture* texture : {d->texture.get(), d->dual.get()}) {
    const s32 present = texture ? 1 : 0;
    if (!RwStreamWriteInt32(s, &present, 4)) return nullptr;
    if (texture && !RwTextureStreamWrite(texture, s)) return nullptr;
  }
  return s;
}

s32 AlphaPassStreamGetSize(const void* material, s32 offset, s32) {
  const AlphaPassData* d = data_at(material, offset);
  s32 size = 0;
  for (const RwTexture* texture : {d->texture.get(), d->dual.get()})
    size += 4 + (texture ? RwTextureStreamGetSize(texture) : 0);
  return size;
}

// ---- Texture environment ----------------------------------------------------------------------
void _rxGCTevAlphaPassSetup(const RxGCMeshRenderContext* ctx) {
  const s32 n = object_uses_two_stages(ctx->geometryFlags, ctx->ambientPresent) ? 2 : 1;
  GXSetNumTevStages(u8(n + 1));
  set_alpha_map_swap_table();
  tev_stage(n, {.coord = GX_TEXCOORD0,
                .map = GX_TEXMAP1,
                .chan = GX_COLOR0A0,
                .colour = {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV},
                .alpha = {GX_CA_ZERO, GX_CA_APREV, GX_CA_TEXA, GX_CA_ZERO},
                .out = GX_TEVPREV,
                .tex_swap = ALPHA_MAP_SWAP});
}

// Texture map 1 needs no unbinding on this host: a map that no stage reads is never sampled.
void _rxGCTevAlphaPassCleanup(const RxGCMeshRenderContext* ctx) {
  const s32 n = object_uses_two_stages(ctx->geometryFlags, ctx->ambientPresent) ? 2 : 1;
  GXSetNumTevStages(u8(n));
  GXSetTevSwapMode(GXTevStageID(n - 1), GX_TEV_SWAP0, GX_TEV_SWAP0);
  GXSetTevSwapMode(GXTevStageID(n), GX_TEV_SWAP0, GX_TEV_SWAP0);
}

void SetSingleTextureAlphaPassWithAlphaComp(const RwTexture* base, const RwTexture* alpha_map,
                                            const RxGCMeshRenderContext* ctx) {
  GXSetZCompLoc(bind_textures(base, alpha_map, ctx) ? FALSE : TRUE);
}

void SetFirstTextureAlphaPassWithAlphaComp(const RwTexture* base, const RwTexture* alpha_map,
                                           const RxGCMeshRenderContext* ctx) {
  if (bind_textures(base, alpha_map, ctx))
    GXSetZCompLoc(FALSE);
  else if (!base || !base->raster)
    GXSetZCompLoc(TRUE);
}
