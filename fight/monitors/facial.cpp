// facial.cpp -- the facial-damage texture: a fighter's face darkens a frame at a time as his
// facial-damage level rises.

#include <algorithm>

#include "combat/cmds/cmds.h"
#include "fight/monitors/monitors.h"
#include "frontend/client/client.h"
#include "scene/twod/twod.h"

namespace {

// Turns damage amounts into a darker face: add_facial_damage raises the current fighter's level,
// and facial_damage_frame maps that level to a texture frame. monitors_install hands the first to
// the combat commands through combat_cmds_services.
constexpr f32 FULL = 1.0f;
constexpr s32 LAST_FRAME = 4;

}  // namespace

s32 facial_damage_frame(f32 level, s32 frames) {
  // With 4 frames, level 1.0 falls through to 3.
  if (frames > LAST_FRAME && level >= FULL) return LAST_FRAME;
  if (level > 0.85f) return 3;
  if (level > 0.5f) return 2;
  if (level > 0.25f) return 1;
  return 0;
}

void add_facial_damage(f32 amount) {
  rvpdata_plyr* record = plyr_pdata;
  if (!record || record->character == CHAR_PARTNERS || get_blood_level() == 0) return;
  record->facial_damage = std::min(FULL, record->facial_damage + amount);
  // The exact compare holds because std::min returns FULL itself: 0.9 plus 0.3 stores 1.0.
  if (!record->facial_damage_full && record->facial_damage == FULL) record->facial_damage_full = 1;
  auto* texture = reinterpret_cast<ani_texture_control*>(first_rvhdr(&record->anim_textures));
  if (!texture) return;
  set_ani_texture_frame(
      texture, facial_damage_frame(record->facial_damage, get_ani_texture_numframes(texture)));
}

void monitors_install() {
  combat_cmds_services.add_facial_damage = add_facial_damage;
  monitors_bind_commands();
}
