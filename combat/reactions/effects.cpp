// effects.cpp -- what a blow looks, sounds and feels like: weapon classes, the hit effects in
// their order (blade test, pain voice and impact, shake, blood, mouth blood, sweat, rumble, facial
// damage), the block effects with the weapon clash, and the swing sound.

#include <algorithm>

#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/cmds/cmds.h"
#include "combat/reactions/reactions_local.h"
#include "combat/roundend/roundend.h"
#include "combat/styles/styles.h"
#include "fight/camera/camera.h"
#include "fight/pads/pads.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_services.h"

namespace {

// A weapon description's words, read in place from the style table.
const u32* weapon_description(const rvpdata_plyr* record) {
  // Null stands for every unarmed case: no record, no move set, or a move set whose style is not a
  // weapon's. The callers turn it into flags 0 and the bare-handed class.
  if (!record || !record->active_moveset || !is_weapon_style(record->active_moveset))
    return nullptr;
  const style_table_row* table = record->active_moveset->style_table.get();
  // Only the first weapon slot is read, so a second weapon has no say in class, sounds or blood.
  return table ? static_cast<const u32*>(table->weapon[0].get()) : nullptr;
}

// The character whose costume adds a second swing sound, and that sound.
constexpr s32 CHAR_SWING_EXTRA = 16;
constexpr s32 SND_SWING_EXTRA = 0x280;
// Group numbers for random_hit, unlike SND_SWING_EXTRA, which goes straight to snd_req.
constexpr s32 SWING_EDGED_HEAVY = 18, SWING_EDGED = 17, SWING_WEAPON = 16, SWING_HEAVY = 8,
              SWING_BARE = 7;
// A value of whoosh_fx's kind argument, not a sound group; that SWING_HEAVY is also 8 does not
// make the two interchangeable.
constexpr s32 SWING_HEAVY_KIND = 8;

// The blood of the hit effects.
constexpr u32 BLOOD_FACE_HEAD = 0x39, BLOOD_SPRAY = 0x18, BLOOD_FACE_LOW = 0x01, BLOOD_GUT = 0x29,
              BLOOD_MOUTH = 0x31;
constexpr u32 SWEAT_TYPES = 7;
// Wound numbers that got_hit_fx puts in d when a blade lands without one: 14 leads to the gut
// branch, 5 to the face branch.
constexpr s32 BLADE_DEFAULT_BLOOD_VOICE_2 = 14, BLADE_DEFAULT_BLOOD_VOICE_0 = 5;

// The player of the running fighter process (0 or 1), or -1 for any other process.
s32 running_player() {
  // The player is told from the process id, the two fighter processes having consecutive ids. The
  // -1 makes execute_rumble do nothing.
  if (!aproc) return -1;
  if (aproc->pid == PID_PLYR_PROC) return 0;
  if (aproc->pid == PID_PLYR_PROC + 1) return 1;
  return -1;
}

bool blade_blow(const rvpdata_plyr* attacker) {
  // Both tests are needed: a fighter holding an edged weapon may still strike with another region,
  // and that blow must not cut.
  return attacker && attack_region_of(attacker) == REGION_WEAPON &&
         (fighter_weapon_flags(attacker) & WEAPON_EDGED) != 0;
}

// The attacker's weapon class as the effects take it: bare hands unless the blow is a weapon's.
s32 blow_class(const rvpdata_plyr* attacker) {
  // The region decides before the weapon does, so an armed fighter's blow with another region
  // sounds bare-handed.
  if (!attacker || attack_region_of(attacker) != REGION_WEAPON) return WEAPON_CLASS_BARE;
  return fighter_weapon_class(attacker);
}

}  // namespace

void blood_at(rvobj* obj, u32 types, s32 bone) {
  if (!obj || !obj_bone(obj, bone)) return;  // a bone the model lacks is skipped
  SERVICE(reactions_services, blood_emitter)(obj, types, bone);
}

// ---- Weapon classes ----------------------------------------------------------------------------

u32 fighter_weapon_flags(const rvpdata_plyr* record) {
  // With no weapon the result is 0, so each flag test on it fails.
  const u32* words = weapon_description(record);
  return words ? words[WEAPON_DESC_FLAGS_WORD] : 0;
}

s32 weapon_class_of_flags(u32 flags) {
  // The order matters because the first matching bit wins: 40 with 08 gives 0, not 2. The 02 bit
  // only splits the 40 case into 1 and 0; alone it leaves the weapon in the bare class.
  if (flags & WEAPON_CLASS_40) return (flags & WEAPON_CLASS_02) ? 1 : 0;
  if (flags & WEAPON_CLASS_08) return 2;
  if (flags & WEAPON_CLASS_20) return 3;
  if (flags & WEAPON_CLASS_10) return 4;
  return WEAPON_CLASS_BARE;
}

s32 fighter_weapon_class(const rvpdata_plyr* record) {
  return weapon_description(record) ? weapon_class_of_flags(fighter_weapon_flags(record))
                                    : WEAPON_CLASS_BARE;
}

s32 attack_region_of(const rvpdata_plyr* attacker) {
  if (!attacker) return -1;
  const s32 region = attacker->attack_region_word;
  // A blow with a held item counts as a weapon's only if the style describes a weapon; otherwise
  // the stored region is returned unchanged.
  if (region == REGION_HELD_ITEM && weapon_description(attacker)) return REGION_WEAPON;
  return region;
}

void set_attackers_attack_region(s32 region) {
  // Stores the region as given. The change from held item to weapon happens when attack_region_of
  // reads it, so read it through that function.
  if (plyr_pdata) plyr_pdata->attack_region_word = region;
}

// ---- Tables ------------------------------------------------------------------------------------

s32 pain_voice_group(s32 b) {
  switch (b) {
    case 0:
    case 1: return 2;
    case 2: return 3;
    case 3:
    case 4: return 4;
    case 5: return 5;
    case 6: return 20;
    case 7: return 6;
    case 8: return 7;
    case 9: return 8;
    case 10:
    case 11: return 4;
    case 12: return 3;
    case 13: return 13;
    case 14: return 14;
    case 15: return 19;
    case 16: return 22;
    default: return 2;
  }
}

s32 impact_group(s32 a, s32 weapon_class, s32 b) {
  // Classes 0 and 1 override a and b. The caller passes blow_class, so a blow with another region
  // still reaches the table below, even from an armed fighter.
  if (weapon_class == 0 || weapon_class == 1) return IMPACT_WEAPON;
  switch (a) {
    // b refines the group only for some values: with a 0, b 2 gives 4, b 12 gives 12 and the rest
    // give 2.
    case 0: return b == 2 ? 4 : b == 12 ? 12 : 2;
    case 1: return b == 12 ? 12 : 3;
    case 2: return b == 5 ? 1 : b == 6 ? 13 : 0;
    case 3: return 5;
    case 4: return 9;
    default: return 2;
  }
}

// A count of 0 means no shake. Both got_hit_fx and blocked_fx test the count before they call the
// camera.
shake_params shake_of_class(s32 c) {
  switch (c) {
    case 1: return {2, 0.02f};
    case 2: return {3, 0.03f};
    case 3: return {2, 0.03f};
    case 4: return {3, 0.02f};
    case 5: return {1, 0.01f};
    case 6: return {2, 0.01f};
    default: return {0, 0.0f};
  }
}

rumble_params rumble_of(s32 c, u8 f) {
  constexpr s32 RUMBLE_MAX = 10;
  rumble_params r{0, 0};
  // The flags take precedence over the class, and the light flag wins when both are set. Class 0
  // or an unknown class without a flag leaves strength 0, which execute_rumble skips.
  if (f & HIT_FX_RUMBLE_LIGHT)
    r = {5, 15};
  else if (f & HIT_FX_RUMBLE_HEAVY)
    r = {10, 45};
  else {
    switch (c) {
      case 1: r = {8, 30}; break;
      case 2: r = {10, 45}; break;
      case 3: r = {10, 30}; break;
      case 4: r = {8, 45}; break;
      case 5:
      case 6: r = {4, 15}; break;
      default: break;
    }
  }
  // The largest strength above is already 10, so the cap takes effect only if a stronger entry is
  // added.
  r.strength = std::min(r.strength, RUMBLE_MAX);
  return r;
}

// ---- Hit effects
// ---------------------------------------------------------------------------------

void execute_hit_voice_sound(s32 a, s32 b, u8 f) {
  // The current fighter is the one hit, and the attacker is found through him. Without a current
  // fighter the sounds still play, with the bare-handed class.
  const rvpdata_plyr* attacker = plyr_pdata ? plyr_pdata->his_pdata : nullptr;
  const s32 weapon_class = blow_class(attacker);
  // Voice and impact have separate flags, so one can be silenced while the other plays.
  if (!(f & HIT_FX_NO_VOICE)) random_voice(pain_voice_group(b));
  if (!(f & HIT_FX_NO_IMPACT)) random_hit(impact_group(a, weapon_class, b));
}

void execute_rumble(s32 c, u8 f) {
  const rumble_params r = rumble_of(c, f);
  // The rumble goes to the player whose process is running, not to plyr_pdata, so a call from any
  // other process does nothing.
  const s32 player = running_player();
  if (r.strength <= 0 || player < 0) return;
  ck_rumble_controller(player, r.strength, r.ticks);
}

// Runs with the victim as current fighter. a and b choose the sounds, c both shake and rumble, d
// the wound, e above 0 sweat, and a nonzero x facial damage; f holds the flags that override or
// suppress parts of this.
void got_hit_fx(s32 a, s32 b, s32 c, s32 d, s32 e, u8 f, f32 x) {
  rvpdata_plyr* me = plyr_pdata;
  rvobj* obj = plyr_obj;
  const rvpdata_plyr* attacker = me ? me->his_pdata : nullptr;
  const bool blade = blade_blow(attacker);

  execute_hit_voice_sound(a, b, f);
  if (const shake_params s = shake_of_class(c); s.count > 0) shake_camera(s.count, s.amplitude);

  // Blood.
  if (blade && d == 0 && !(f & HIT_FX_NO_BLOOD)) {
    // The no-blood flag stops only this default and the mouth blood below; a wound already given
    // in d still bleeds.
    if (a == 2) d = BLADE_DEFAULT_BLOOD_VOICE_2;
    if (a == 0) d = BLADE_DEFAULT_BLOOD_VOICE_0;
  }
  const bool face_wound = d >= 1 && d <= 9;
  // A blade opens a face wound whatever a is, while another blow needs a to be 0, 1 or 4. With a 2
  // and no blade, d 1 to 9 draws no blood here.
  if (face_wound && (blade || a == 0 || a == 1 || a == 4)) {
    // d 1 to 9 is three rows of three. The place in the row gives the face wound 1 to 3, the row
    // gives the emitter: d 5 is wound 2 with spray on the face, d 9 is wound 3 with the low face
    // blood.
    face_bleed_me((d - 1) % 3 + 1);
    if (d <= 3)
      blood_at(obj, BLOOD_FACE_HEAD, BONE_HEAD);
    else
      blood_at(obj, d <= 6 ? BLOOD_SPRAY : BLOOD_FACE_LOW, BONE_FACE);
  } else if (blade && d >= 10 && d <= 16) {
    // Only blades reach this branch. Wounds 10, 13 and 16 pass 2, and the others up to 16 pass 3.
    gut_bleed_me(d == 10 || d == 13 || d == 16 ? 2 : 3);
    const s32 type = attacker ? attacker->attack_type : 0;
    // Attack types 1 and 2 spray for each of these wounds; with other types 10 to 12 use the gut
    // blood and 13 to 16 the spray.
    const u32 types = (type == 1 || type == 2) ? BLOOD_SPRAY : d <= 12 ? BLOOD_GUT : BLOOD_SPRAY;
    blood_at(obj, types, BONE_HEAD);
  }

  // Mouth blood and sweat.
  if ((b == 4 || b == 5) && !blade && a == 2 && !(f & HIT_FX_NO_BLOOD) && obj) {
    SERVICE(reactions_services, mouth_bleed)(obj);
    blood_at(obj, BLOOD_MOUTH, BONE_FACE);
  }
  // The service is called directly here, so the bone test that blood_at makes for blood has to be
  // repeated.
  if (e > 0 && obj && obj_bone(obj, BONE_FACE))
    SERVICE(reactions_services, sweat_emitter)(obj, SWEAT_TYPES, BONE_FACE);

  execute_rumble(c, f);
  if (x != 0.0f) SERVICE(combat_cmds_services, add_facial_damage)(x);
}

// ---- Block effects
// -------------------------------------------------------------------------------

s32 random_block_hit(s32 p, s32 q, s32 heavy) {
  // Returns 0 when the pair has no clash sound, which tells blocked_fx to play the thud instead.
  if (p < 0 || p > 5 || q < 0 || q > 5) return 0;
  const auto edged = [](s32 k) { return k >= 0 && k <= 2; };
  s32 sound = 0;
  f32 pitch = 0.0f;
  if (edged(p) && edged(q)) {
    // Class 1 on either side sounds heavy even when the blow is not.
    sound = (heavy || p == 1 || q == 1) ? (randu0(2) ? SND_CLASH_HEAVY_B : SND_CLASH_HEAVY_A)
                                        : SND_CLASH_EDGED;
    pitch = 0.95f + frand(0.11f);
    // The blocker's weapon throws the clash's sparks.
    fight_fx_blades_clash(plyr_pdata);
  } else if ((p == WEAPON_CLASS_BLUNT && (q == 0 || q == 1)) ||
             (q == WEAPON_CLASS_BLUNT && (p == 0 || p == 1))) {
    sound = heavy ? (randu0(2) ? SND_CLASH_HEAVY_B : SND_CLASH_HEAVY_A) : SND_CLASH_BLUNT_EDGED;
    pitch = 0.85f + frand(0.21f);
  } else if (p == WEAPON_CLASS_BLUNT && q == WEAPON_CLASS_BLUNT) {
    sound = heavy ? SND_CLASH_BLUNT_HEAVY : SND_CLASH_BLUNT;
    pitch = 0.85f + frand(0.21f);
  } else {
    return 0;
  }
  // Only the branches that set both sound and pitch get here; unmatched pairs have already
  // returned.
  pan_vol_pitch_snd_req(sound, 0.0f, 1.0f, pitch);
  return 1;
}

void blocked_fx(s32 t, s32 c, s32, s32, u8 f) {
  rvpdata_plyr* me = plyr_pdata;
  const rvpdata_plyr* attacker = me ? me->his_pdata : nullptr;
  // The two classes are found differently: the attacker's depends on the region he struck with,
  // the blocker's on the weapon he holds.
  const s32 p = blow_class(attacker);
  s32 q = fighter_weapon_class(me);
  if (weapon_description(me)) {
    const u32 flags = fighter_weapon_flags(me);
    // Without WEAPON_KEEP_CLASS a blocker's class 0 or 1 weapon enters the clash as
    // WEAPON_CLASS_BLUNT, which changes the sound chosen for the pair.
    if ((q == 0 || q == 1) && !(flags & WEAPON_KEEP_CLASS)) q = WEAPON_CLASS_BLUNT;
  }
  if (p == WEAPON_CLASS_BARE && q == WEAPON_CLASS_BARE) {
    // A projectile blocked bare-handed gets no thud here.
    if (t != BLOCK_SOUND_PROJECTILE) random_hit(IMPACT_BLOCK_THUD);
  } else if (!random_block_hit(p, q, t == BLOCK_SOUND_HEAVY ? 1 : 0)) {
    random_hit(IMPACT_BLOCK_THUD);
  }
  // An edged weapon blocked bare-handed cuts the blocking arm.
  if (blade_blow(attacker) && q == WEAPON_CLASS_BARE && me) {
    const s32 pose = me->previous_state;
    const bool mirrored = is_mirrored(plyr_obj, plyr_anim_pdata);
    s32 bone = BONE_ARM_L;
    if (pose == 0xA01 || pose == 0xA03) bone = BONE_ARM_R;
    if (pose == 0xA02) bone = BONE_SPINE;
    // The bones above are those of a mirrored fighter, so an unmirrored one swaps arms: pose 0xA01
    // picks the right arm and ends on the left. The spine has no other side and stays.
    if (!mirrored && bone != BONE_SPINE) bone = bone == BONE_ARM_L ? BONE_ARM_R : BONE_ARM_L;
    if (rvobj* obj = plyr_obj; obj && obj_bone(obj, bone)) {
      SERVICE(reactions_services, heavy_bleed)(obj, bone);
      SERVICE(reactions_services, blood_emitter)(obj, BLOOD_SPRAY, bone);
    }
  }
  if (const shake_params s = shake_of_class(c); s.count > 0) shake_camera(s.count, s.amplitude);
  execute_rumble(c, f);
}

// ---- The swing sound
// -----------------------------------------------------------------------------

void whoosh_fx(s32 kind) {
  const rvpdata_plyr* me = plyr_pdata;
  if (!me) return;
  const s32 region = attack_region_of(me);
  // Tested before the kind, so this extra sound plays even when kind is 0 and the ordinary swing
  // is silent.
  if (me->character == CHAR_SWING_EXTRA && me->plyr_info &&
      plyr_pdata_is_alt_costume(me->plyr_info) == 0) {
    switch (region) {
      case 0:
      case 1:
      case 2:
      case 6:
      case 7:
      case 10:
      case 11:
      case 12: snd_req(SND_SWING_EXTRA); break;
      default: break;
    }
  }
  if (kind == 0) return;
  if (region == REGION_WEAPON && weapon_description(me)) {
    const u32 flags = fighter_weapon_flags(me);
    // Heavy is tested before WEAPON_CLASS_02, so a weapon with both flags gets the heavy swing.
    if (flags & (WEAPON_CLASS_08 | WEAPON_HEAVY_SWING))
      random_hit(SWING_EDGED_HEAVY);
    else if (flags & WEAPON_CLASS_02)
      random_hit(SWING_EDGED);
    else
      random_hit(SWING_WEAPON);
  } else {
    random_hit(kind == SWING_HEAVY_KIND ? SWING_HEAVY : SWING_BARE);
  }
}
