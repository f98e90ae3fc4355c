// rp_matfx.cpp -- material effects: per-material effect data (bump, environment, dual texture,
// UV transforms), the per-atomic enable switch, and their stream chunks.

#include "renderkit/rpmatfx.h"
#include "renderkit/rw_local.h"

// Keeps an optional block of effect parameters behind a pointer in a material's plug-in memory,
// and a 0 or 1 switch in an atomic's. Attaching registers both with their stream callbacks, and
// until then the plug-in offsets are negative. RpMatFXMaterialSetEffects must choose an effect
// type first, because that creates the two slots which the setup functions then fill and the
// getters search by kind. A slot holds its own references to textures, while frames and matrices
// are borrowed pointers. The stream callbacks carry the parameters and textures but no frames or
// matrices.
bool rw_texture_stream_read(RwStream* s, RwTexture** out);

namespace {
// Negative while the plug-in is not registered, so the public functions test this before they go
// through data_of.
s32 material_offset() { return RpMaterialGetPluginOffset(rwID_MATERIALEFFECTSPLUGIN); }
s32 atomic_offset() { return RpAtomicGetPluginOffset(rwID_MATERIALEFFECTSPLUGIN); }

// Returns a reference to the pointer stored inside the material, so callers can replace the block
// as well as read it. The offset must already be known to be 0 or more, otherwise the address
// falls before the material. The pointer is null for a material without effects.
RpMatFXMaterialData*& data_of(const RpMaterial* m) {
  return *reinterpret_cast<RpMatFXMaterialData**>(
      reinterpret_cast<u8*>(const_cast<RpMaterial*>(m)) + material_offset());
}
s32& enabled_of(const RpAtomic* a) {
  return *reinterpret_cast<s32*>(reinterpret_cast<u8*>(const_cast<RpAtomic*>(a)) + atomic_offset());
}

// Slot kinds of each effect type.
const s32 slot_layout[7][2] = {
    {rpMATFXSLOTNULL, rpMATFXSLOTNULL}, {rpMATFXSLOTBUMP, rpMATFXSLOTNULL},
    {rpMATFXSLOTENV, rpMATFXSLOTNULL},  {rpMATFXSLOTBUMP, rpMATFXSLOTENV},
    {rpMATFXSLOTDUAL, rpMATFXSLOTNULL}, {rpMATFXSLOTUV, rpMATFXSLOTNULL},
    {rpMATFXSLOTUV, rpMATFXSLOTDUAL}};

void drop(RwTexture*& t) {
  if (t) RwTextureDestroy(t);
  t = nullptr;
}
void set_texture(RwTexture*& slot, RwTexture* t) {
  // The new reference is taken before the old one is dropped. If t is the texture already in the
  // slot and the slot holds its last reference, the other order would destroy it before it is
  // stored again.
  if (t) RwTextureAddRef(t);
  drop(slot);
  slot = t;
}

// Releases the texture references the slots own, then the block. The kind decides which member of
// the slot data is looked at, so it must be right even in a partly filled block. Frames and UV
// matrices are left alone because they belong to the caller.
void free_data(RpMatFXMaterialData* d) {
  if (!d) return;
  for (RpMatFXEffectSlot& s : d->slot) {
    switch (s.kind) {
      case rpMATFXSLOTBUMP:
        drop(s.data.bump.bumpedTexture);
        drop(s.data.bump.texture);
        break;
      case rpMATFXSLOTENV: drop(s.data.env.texture); break;
      case rpMATFXSLOTDUAL: drop(s.data.dual.texture); break;
      default: break;
    }
  }
  RwFree(d);
}

// Finds the slot by kind and not by position, since a dual texture sits in slot 0 of the plain
// dual effect but in slot 1 when combined with a UV transform. Null covers three cases: plug-in
// not attached, no effect set, or an effect without this kind. No error is set for them.
RpMatFXEffectSlot* find_slot(const RpMaterial* m, s32 kind) {
  if (material_offset() < 0) return nullptr;
  RpMatFXMaterialData* d = data_of(m);
  if (!d) return nullptr;
  for (RpMatFXEffectSlot& s : d->slot)
    if (s.kind == kind) return &s;
  return nullptr;
}

void* material_ctor(void* object, s32 offset, s32) {
  *reinterpret_cast<void**>(static_cast<u8*>(object) + offset) = nullptr;
  return object;
}
void* material_dtor(void* object, s32 offset, s32) {
  auto*& d = *reinterpret_cast<RpMatFXMaterialData**>(static_cast<u8*>(object) + offset);
  free_data(d);
  // Cleared so that the material does not keep a pointer to the freed block.
  d = nullptr;
  return object;
}
// Gives the copy its own block, so later setup calls on one material do not change the other.
// Textures are shared by reference, and frame and matrix pointers are shared as they are.
void* material_copy(void* dst, const void* src, s32 offset, s32) {
  auto* s = *reinterpret_cast<RpMatFXMaterialData* const*>(static_cast<const u8*>(src) + offset);
  auto*& d = *reinterpret_cast<RpMatFXMaterialData**>(static_cast<u8*>(dst) + offset);
  if (!s) return dst;
  d = static_cast<RpMatFXMaterialData*>(RwMalloc(sizeof(RpMatFXMaterialData)));
  if (!d) return nullptr;
  *d = *s;
  for (RpMatFXEffectSlot& sl : d->slot) {
    RwTexture* ts[2] = {nullptr, nullptr};
    if (sl.kind == rpMATFXSLOTBUMP)
      ts[0] = sl.data.bump.bumpedTexture, ts[1] = sl.data.bump.texture;
    if (sl.kind == rpMATFXSLOTENV) ts[0] = sl.data.env.texture;
    if (sl.kind == rpMATFXSLOTDUAL) ts[0] = sl.data.dual.texture;
    // The struct copy duplicated the texture pointers without counting them. Without these extra
    // references, destroying both materials would release each texture once too often.
    for (RwTexture* t : ts)
      if (t) RwTextureAddRef(t);
  }
  return dst;
}

// ---- Material chunk --------------------------------------------------------------------------
s32 texture_field_size(const RwTexture* t) { return 4 + (t ? RwTextureStreamGetSize(t) : 0); }

// Must add up exactly the bytes material_write produces. An environment effect without a texture
// takes 4 for the type, 4 + 8 + 4 for the environment slot and 4 for the empty slot, 24 in all. A
// material without effects reports 0.
s32 material_size(const void* object, s32 offset, s32) {
  auto* d = *reinterpret_cast<RpMatFXMaterialData* const*>(static_cast<const u8*>(object) + offset);
  if (!d || d->effects == rpMATFXEFFECTNULL) return 0;
  s32 n = 4;
  for (const RpMatFXEffectSlot& s : d->slot) {
    n += 4;
    switch (s.kind) {
      case rpMATFXSLOTBUMP:
        n += 8 + texture_field_size(s.data.bump.bumpedTexture) +
             texture_field_size(s.data.bump.texture);
        break;
      case rpMATFXSLOTENV: n += 8 + texture_field_size(s.data.env.texture); break;
      case rpMATFXSLOTDUAL: n += 8 + texture_field_size(s.data.dual.texture); break;
      // Empty and UV slots add nothing beyond their kind, because the matrix pointers are not
      // streamed.
      default: break;
    }
  }
  return n;
}

// Writes a presence flag before the texture, so that read_texture_field knows whether a texture
// chunk follows.
bool write_texture_field(RwStream* s, const RwTexture* t) {
  return rw_write_s32(s, t ? 1 : 0) && (!t || RwTextureStreamWrite(t, s));
}

// Writes the effect type, then for both slots the kind followed by its parameters. The field order
// here, material_size and material_read have to be changed together.
RwStream* material_write(RwStream* s, s32, const void* object, s32 offset, s32) {
  auto* d = *reinterpret_cast<RpMatFXMaterialData* const*>(static_cast<const u8*>(object) + offset);
  if (!rw_write_u32(s, u32(d->effects))) return nullptr;
  for (const RpMatFXEffectSlot& sl : d->slot) {
    if (!rw_write_s32(s, sl.kind)) return nullptr;
    bool ok = true;
    switch (sl.kind) {
      case rpMATFXSLOTBUMP:
        ok = rw_write_f32(s, sl.data.bump.coef) && rw_write_f32(s, sl.data.bump.invBumpWidth) &&
             write_texture_field(s, sl.data.bump.bumpedTexture) &&
             write_texture_field(s, sl.data.bump.texture);
        break;
      case rpMATFXSLOTENV:
        ok = rw_write_f32(s, sl.data.env.coef) &&
             rw_write_s32(s, sl.data.env.useFrameBufferAlpha) &&
             write_texture_field(s, sl.data.env.texture);
        break;
      case rpMATFXSLOTDUAL:
        ok = rw_write_s32(s, sl.data.dual.srcBlendMode) &&
             rw_write_s32(s, sl.data.dual.dstBlendMode) &&
             write_texture_field(s, sl.data.dual.texture);
        break;
      default: break;
    }
    if (!ok) return nullptr;
  }
  return s;
}

bool read_texture_field(RwStream* s, RwTexture** out) {
  s32 has = 0;
  *out = nullptr;
  if (!rw_read_s32(s, &has)) return false;
  if (!has) return true;
  u32 length = 0;
  return RwStreamFindChunk(s, rwID_TEXTURE, &length, nullptr) && rw_texture_stream_read(s, out);
}

// Builds a complete new block first and puts it into the material at the end. A failed read
// therefore frees the partial block and leaves the material's earlier effects as they were.
RwStream* material_read(RwStream* s, s32 length, void* object, s32 offset, s32) {
  auto*& slot = *reinterpret_cast<RpMatFXMaterialData**>(static_cast<u8*>(object) + offset);
  u32 effects = 0;
  // 12 bytes is the smallest possible body: the effect type and two slot kinds without parameters.
  if (length < 12 || !rw_read_u32(s, &effects)) {
    if (length < 12) rw_error_chunk("material effects chunk", 12, u32(length));
    return nullptr;
  }
  // Must come before slot_layout is indexed with the value from the stream. The value is unsigned,
  // so one comparison covers the whole range.
  if (effects > rpMATFXEFFECTDUALUVTRANSFORM) {
    _rwErrorSetf(rwE_BADCHUNK, "material effects: unknown effect type %u", effects);
    return nullptr;
  }
  // Zeroed memory matters here: a texture field that has not been reached yet is null when
  // free_data walks a half-read block.
  auto* d = static_cast<RpMatFXMaterialData*>(RwCalloc(1, sizeof(RpMatFXMaterialData)));
  if (!d) return nullptr;
  d->effects = RpMatFXMaterialFlags(effects);
  for (s32 i = 0; i < 2; ++i) {
    RpMatFXEffectSlot& sl = d->slot[i];
    s32 kind = 0;
    if (!rw_read_s32(s, &kind)) {
      free_data(d);
      return nullptr;
    }
    // The kind is implied by the effect type, so the stored one serves as a check. Effect 1 must
    // hold a bump slot followed by an empty one, and anything else rejects the chunk.
    if (kind != slot_layout[effects][i]) {
      _rwErrorSetf(rwE_BADCHUNK, "material effects: slot %d of effect %u holds kind %d", i, effects,
                   kind);
      free_data(d);
      return nullptr;
    }
    // Set before the parameters are read, so that free_data releases a texture already loaded if a
    // later field fails.
    sl.kind = kind;
    bool ok = true;
    switch (kind) {
      case rpMATFXSLOTBUMP:
        ok = rw_read_f32(s, &sl.data.bump.coef) && rw_read_f32(s, &sl.data.bump.invBumpWidth) &&
             read_texture_field(s, &sl.data.bump.bumpedTexture) &&
             read_texture_field(s, &sl.data.bump.texture);
        break;
      case rpMATFXSLOTENV:
        ok = rw_read_f32(s, &sl.data.env.coef) &&
             rw_read_s32(s, &sl.data.env.useFrameBufferAlpha) &&
             read_texture_field(s, &sl.data.env.texture);
        break;
      case rpMATFXSLOTDUAL:
        ok = rw_read_s32(s, &sl.data.dual.srcBlendMode) &&
             rw_read_s32(s, &sl.data.dual.dstBlendMode) &&
             read_texture_field(s, &sl.data.dual.texture);
        break;
      default: break;
    }
    if (!ok) {
      free_data(d);
      return nullptr;
    }
  }
  // The old block goes only after the new one has been read in full.
  free_data(slot);
  slot = d;
  return s;
}

// ---- Atomic chunk ----------------------------------------------------------------------------
void* atomic_ctor(void* object, s32 offset, s32) {
  *reinterpret_cast<s32*>(static_cast<u8*>(object) + offset) = 0;
  return object;
}
void* atomic_copy(void* dst, const void* src, s32 offset, s32) {
  *reinterpret_cast<s32*>(static_cast<u8*>(dst) + offset) =
      *reinterpret_cast<const s32*>(static_cast<const u8*>(src) + offset);
  return dst;
}
s32 atomic_size(const void* object, s32 offset, s32) {
  // A disabled atomic reports 0 bytes, which matches the 0 that atomic_ctor sets, so nothing is
  // lost by leaving the flag out.
  return *reinterpret_cast<const s32*>(static_cast<const u8*>(object) + offset) ? 4 : 0;
}
RwStream* atomic_write(RwStream* s, s32, const void* object, s32 offset, s32) {
  return rw_write_s32(s, *reinterpret_cast<const s32*>(static_cast<const u8*>(object) + offset))
             ? s
             : nullptr;
}
RwStream* atomic_read(RwStream* s, s32 length, void* object, s32 offset, s32) {
  s32 v = 0;
  if (length < 4 || !rw_read_s32(s, &v)) {
    if (length < 4) rw_error_chunk("material effects atomic chunk", 4, u32(length));
    return nullptr;
  }
  *reinterpret_cast<s32*>(static_cast<u8*>(object) + offset) = v ? 1 : 0;
  return s;
}
}  // namespace

// The && chain stops at the first registration that fails and does not undo the earlier ones.
// Materials and atomics are registered under the same id, but in separate registries with separate
// offsets.
RwBool RpMatFXPluginAttach() {
  return RpMaterialRegisterPlugin(sizeof(RpMatFXMaterialData*), rwID_MATERIALEFFECTSPLUGIN,
                                  material_ctor, material_dtor, material_copy) >= 0 &&
         RpMaterialRegisterPluginStream(rwID_MATERIALEFFECTSPLUGIN, material_read, material_write,
                                        material_size) >= 0 &&
         RpAtomicRegisterPlugin(sizeof(s32), rwID_MATERIALEFFECTSPLUGIN, atomic_ctor, nullptr,
                                atomic_copy) >= 0 &&
         RpAtomicRegisterPluginStream(rwID_MATERIALEFFECTSPLUGIN, atomic_read, atomic_write,
                                      atomic_size) >= 0;
}

// Switches the effect type and keeps what the old and new types have in common. Going from bump to
// bump plus environment keeps the bump slot and adds a zeroed environment slot. Setting the null
// type frees everything, and setting the current type changes nothing.
RpMaterial* RpMatFXMaterialSetEffects(RpMaterial* m, RpMatFXMaterialFlags effects) {
  if (material_offset() < 0) {
    _rwErrorSetf(rwE_NOTINIT, "material effects: the plug-in is not attached");
    return nullptr;
  }
  if (effects < rpMATFXEFFECTNULL || effects > rpMATFXEFFECTDUALUVTRANSFORM) {
    _rwErrorSetf(rwE_BADARG, "material effects: unknown effect type %d", effects);
    return nullptr;
  }
  RpMatFXMaterialData*& d = data_of(m);
  if (effects == rpMATFXEFFECTNULL) {
    free_data(d);
    d = nullptr;
    return m;
  }
  if (d && d->effects == effects) return m;
  auto* nd = static_cast<RpMatFXMaterialData*>(RwCalloc(1, sizeof(RpMatFXMaterialData)));
  // The old block is still in place at this point, so running out of memory leaves the material
  // unchanged.
  if (!nd) return nullptr;
  nd->effects = effects;
  nd->slot[0].kind = slot_layout[effects][0];
  nd->slot[1].kind = slot_layout[effects][1];
  // Parameters of slot kinds that the new type keeps carry over.
  if (d)
    for (RpMatFXEffectSlot& ns : nd->slot)
      for (RpMatFXEffectSlot& os : d->slot)
        if (os.kind == ns.kind && ns.kind != rpMATFXSLOTNULL) {
          ns = os;
          os.kind = rpMATFXSLOTNULL;  // moved: its textures now belong to the new slot
        }
  // Releases the slots that were not carried over, together with the old block. Moved slots are
  // marked empty by now, so their textures survive.
  free_data(d);
  d = nd;
  return m;
}

RpMatFXMaterialFlags RpMatFXMaterialGetEffects(const RpMaterial* m) {
  if (material_offset() < 0) return rpMATFXEFFECTNULL;
  RpMatFXMaterialData* d = data_of(m);
  return d ? d->effects : rpMATFXEFFECTNULL;
}

RpMatFXMaterialData* RpMatFXMaterialGetData(const RpMaterial* m) {
  return material_offset() >= 0 ? data_of(m) : nullptr;
}

// Needs an effect type with a bump slot and returns null otherwise. The slot takes its own
// reference to t, so the caller keeps the one it had, while the frame is stored without a
// reference and must outlive its use here.
RpMaterial* RpMatFXMaterialSetupBumpMap(RpMaterial* m, RwTexture* t, RwFrame* f, f32 coef) {
  RpMatFXEffectSlot* s = find_slot(m, rpMATFXSLOTBUMP);
  if (!s) return nullptr;
  set_texture(s->data.bump.texture, t);
  s->data.bump.frame = f;
  s->data.bump.coef = coef;
  // Width of one texel in texture coordinates: a 128 pixel raster gives 0.0078125. It is computed
  // once, so it does not follow a later change of the texture's raster. A missing texture or
  // raster, or a zero width, gives 0.
  s->data.bump.invBumpWidth = t && t->raster && t->raster->width ? 1.0f / f32(t->raster->width) : 0;
  return m;
}
RpMaterial* RpMatFXMaterialSetBumpMapBumpedTexture(RpMaterial* m, RwTexture* t) {
  RpMatFXEffectSlot* s = find_slot(m, rpMATFXSLOTBUMP);
  if (!s) return nullptr;
  set_texture(s->data.bump.bumpedTexture, t);
  return m;
}
RpMaterial* RpMatFXMaterialSetupEnvMap(RpMaterial* m, RwTexture* t, RwFrame* f, RwBool fbAlpha,
                                       f32 coef) {
  RpMatFXEffectSlot* s = find_slot(m, rpMATFXSLOTENV);
  if (!s) return nullptr;
  set_texture(s->data.env.texture, t);
  s->data.env.frame = f;
  s->data.env.useFrameBufferAlpha = fbAlpha;
  s->data.env.coef = coef;
  return m;
}
RpMaterial* RpMatFXMaterialSetupDualTexture(RpMaterial* m, RwTexture* t, s32 src, s32 dst) {
  RpMatFXEffectSlot* s = find_slot(m, rpMATFXSLOTDUAL);
  if (!s) return nullptr;
  set_texture(s->data.dual.texture, t);
  s->data.dual.srcBlendMode = src;
  s->data.dual.dstBlendMode = dst;
  return m;
}
// Stores the two pointers without copying the matrices. They must stay alive while the material
// uses them, and later changes to them are visible through the material.
RpMaterial* RpMatFXMaterialSetUVTransformMatrices(RpMaterial* m, RwMatrix* base, RwMatrix* dual) {
  RpMatFXEffectSlot* s = find_slot(m, rpMATFXSLOTUV);
  if (!s) return nullptr;
  s->data.uv.baseTransform = base;
  s->data.uv.dualTransform = dual;
  return m;
}

RwTexture* RpMatFXMaterialGetBumpMapTexture(const RpMaterial* m) {
  RpMatFXEffectSlot* s = find_slot(m, rpMATFXSLOTBUMP);
  return s ? s->data.bump.texture : nullptr;
}
RwTexture* RpMatFXMaterialGetBumpMapBumpedTexture(const RpMaterial* m) {
  RpMatFXEffectSlot* s = find_slot(m, rpMATFXSLOTBUMP);
  return s ? s->data.bump.bumpedTexture : nullptr;
}
// A result of 0 can mean a zero coefficient or no bump slot; RpMatFXMaterialGetEffects tells the
// two apart.
f32 RpMatFXMaterialGetBumpMapCoefficient(const RpMaterial* m) {
  RpMatFXEffectSlot* s = find_slot(m, rpMATFXSLOTBUMP);
  return s ? s->data.bump.coef : 0.0f;
}
RwTexture* RpMatFXMaterialGetEnvMapTexture(const RpMaterial* m) {
  RpMatFXEffectSlot* s = find_slot(m, rpMATFXSLOTENV);
  return s ? s->data.env.texture : nullptr;
}
f32 RpMatFXMaterialGetEnvMapCoefficient(const RpMaterial* m) {
  RpMatFXEffectSlot* s = find_slot(m, rpMATFXSLOTENV);
  return s ? s->data.env.coef : 0.0f;
}
RwTexture* RpMatFXMaterialGetDualTexture(const RpMaterial* m) {
  RpMatFXEffectSlot* s = find_slot(m, rpMATFXSLOTDUAL);
  return s ? s->data.dual.texture : nullptr;
}
// On failure the two outputs are left untouched, so the caller must check the result before
// reading them.
const RpMaterial* RpMatFXMaterialGetDualBlendModes(const RpMaterial* m, s32* src, s32* dst) {
  RpMatFXEffectSlot* s = find_slot(m, rpMATFXSLOTDUAL);
  if (!s) return nullptr;
  *src = s->data.dual.srcBlendMode;
  *dst = s->data.dual.dstBlendMode;
  return m;
}
const RpMaterial* RpMatFXMaterialGetUVTransformMatrices(const RpMaterial* m, RwMatrix** base,
                                                        RwMatrix** dual) {
  RpMatFXEffectSlot* s = find_slot(m, rpMATFXSLOTUV);
  if (!s) return nullptr;
  *base = s->data.uv.baseTransform;
  *dual = s->data.uv.dualTransform;
  return m;
}

RpAtomic* RpMatFXAtomicEnableEffects(RpAtomic* a) {
  if (atomic_offset() < 0) {
    _rwErrorSetf(rwE_NOTINIT, "material effects: the plug-in is not attached");
    return nullptr;
  }
  enabled_of(a) = 1;
  return a;
}
RwBool RpMatFXAtomicQueryEffects(const RpAtomic* a) {
  // The offset test comes first so that an unattached plug-in answers FALSE without touching the
  // atomic's memory.
  return atomic_offset() >= 0 && enabled_of(a) ? TRUE : FALSE;
}
