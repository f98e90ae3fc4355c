// props.cpp -- the objects the set-up loads for the small fighters: the two projectile models, the
// hazards' props (the eyes, the flesh chunks, the heart) and the present, the mode's effect bank
// and the screen sprite; and their release at the mode's clean-up.

#include "platform/os.h"
#include "puzzle/fighters/fighters_local.h"
#include "scene/art/art.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

namespace {

constexpr sec_slot_handle kFightingArtSlot = 0x10005;
constexpr sec_slot_handle kPlayersArtSlot = 0x70038;

constexpr u32 kProjectileArt = 0x20002;
constexpr s32 kProjectileObjectId = 0x6026;

// Every prop, and the projectile models, carry this kind word; the first prop carries its own.
constexpr u32 kPropKind = 20, kFirstPropKind = 4;

struct prop_row {
  sec_slot_handle slot;
  u32 art;
  s32 object_id;
};
// In the engine's order: the two eyes, flesh chunks A to D, flesh chunk E, the heart, the present.
constexpr prop_row kProps[PZ_PROPS] = {
    {kFightingArtSlot, 0x20006, 0x8227},  {kFightingArtSlot, 0x20006, 0x8227},
    {kFightingArtSlot, 0x20002, 0x6026},  {kFightingArtSlot, 0x20003, 0x6027},
    {kFightingArtSlot, 0x20004, 0x6028},  {kFightingArtSlot, 0x20005, 0x6029},
    {kPlayersArtSlot, 0x8160001, 0x6029}, {kPlayersArtSlot, 0x8160001, 0x6029},
    {kPlayersArtSlot, 0x8160002, 0x6029},
};
constexpr f32 kPresentScale = 0.045f;

// The effect bank of the mode's effects, loaded after the first prop.
constexpr const char* kMiniEffects = "pz_mini_fx.rvb";
const load_context kMiniEffectsContext = {kPlayersArtSlot, nullptr, 0};

// The screen sprite, made after the eighth prop.
constexpr u32 kSpriteArt = 0x8160000;
constexpr s32 kSpriteObjectId = 0x601f;
constexpr s32 kSpriteLayer = 57;
constexpr u32 kSpriteFlag = 0x08;
constexpr f32 kSpriteFrameRate = 1.0f, kSpriteScale = 0.5f;

pz_fighters_engine& E = g_pz_fighters_engine;

// A hidden object of the foreground list with its kind word; null when the art is missing.
rvobj* load_prop(const prop_row& row, u32 kind) {
  rvobj* o = load_model_from_slot(row.slot, row.art, row.object_id);
  if (!o) return nullptr;
  hide_obj(o);
  insert_fgnd_rvobj(o);
  o->further_words[0] = kind;
  o->motion |= RVOBJ_POS_CHANGED;
  return o;
}

void make_screen_sprite() {
  ani_texture_control* control = nullptr;
  rvpdata_screen_obj* sprite = load_wiff_screen_pfxobj(kPlayersArtSlot, kSpriteArt, kSpriteObjectId,
                                                       &control, 0, kSpriteLayer);
  if (!sprite || !control) {
    OSReport("duelforge: the puzzle fighters' screen sprite %#x is missing\n", kSpriteArt);
    return;
  }
  set_ani_texture_framerate(control, kSpriteFrameRate);
  // Shown only while it flies across the screen.
  pull_screen_obj(sprite);
  pull_ani_texture_control(control);
  sprite->flags |= kSpriteFlag;
  sprite->scale_x = sprite->scale_y = kSpriteScale;
  item_set(&E.screen_sprite[0], &sprite->hdr);
  item_set(&E.sprite_animation[0], &control->hdr);
}

}  // namespace

s32 pz_fighters_load_props() {
  for (item& model : E.projectile_model) {
    rvobj* o = load_model_from_slot(kFightingArtSlot, kProjectileArt, kProjectileObjectId);
    if (!o) continue;
    hide_obj(o);
    o->further_words[0] = kPropKind;
    obj_create_sobjs(o);
    item_set(&model, as_rvhdr(o));
  }
  for (s32 n = 0; n < PZ_PROPS; ++n) {
    rvobj* o = load_prop(kProps[n], n == 0 ? kFirstPropKind : kPropKind);
    if (!o) {
      OSReport("duelforge: the puzzle fighters' prop %d (art %#x) is missing; the set-up stops\n",
               n + 1, kProps[n].art);
      return 0;
    }
    item_set(&E.props[n], as_rvhdr(o));
    if (n == 0 && !load_effect_bank_with_context(kMiniEffects, &kMiniEffectsContext))
      OSReport("duelforge: the effect bank %s cannot be loaded; the small fighters go without it\n",
               kMiniEffects);
    if (n == PZ_PRESENT_PROP - 1) make_screen_sprite();
    if (n == PZ_PRESENT_PROP) {
      const RVVECTOR scale = {kPresentScale, kPresentScale, kPresentScale};
      obj_set_scale(o, &scale);
    }
  }
  return 1;
}

void pz_fighters_release_props() {
  for (item& it : E.screen_sprite) {
    if (rvhdr* h = item_check(&it)) destroy_screen_obj(reinterpret_cast<rvpdata_screen_obj*>(h));
    item_clear(&it);
  }
  for (item& it : E.sprite_animation) {
    if (rvhdr* h = item_check(&it))
      destroy_ani_texture_control(reinterpret_cast<ani_texture_control*>(h));
    item_clear(&it);
  }
}
