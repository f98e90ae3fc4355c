// freeze.cpp -- the frozen and energy looks of a fighter (a texture swapped into his reflection
// maps and a private light that follows the camera), the finishing-move availability test, and
// the wiring of this module into its callers' service tables and the script commands.

#include "arenas/bgnd/bgnd.h"
#include "audio/game/game_sound.h"
#include "combat/hits/hits.h"
#include "combat/looks/looks.h"
#include "combat/styles/styles.h"
#include "fight/camera/camera.h"
#include "fight/game/game_info.h"
#include "fight/round/round.h"
#include "frontend/pause/pause.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "platform/os.h"
#include "scene/art/art.h"

// Gives a fighter the frozen or energy look and takes it away again. Both looks go through
// apply_special_fx_to_player, which works on the current fighter in plyr_pdata, swaps the texture
// on his objects, sets PLYR_FROZEN_LOOK and makes a light with a process to steer it. That flag is
// the shared state: it blocks a second look, keeps p_freeze_light running and is what
// unfreeze_player requires and clears. The file also answers whether a finishing move may be done
// now, and installs the module's services and script commands.
const light_def plyr_freeze_light = {
    LIGHT_DEF_DIRECTIONAL, {}, FROZEN_LIGHT_FLAGS, {1.0f, 1.0f, 1.0f, 1.0f}, {}};

namespace {

// Data of one p_freeze_light process. The light is held by handle as well as in the player's light
// item, so either side can destroy it and the other finds it gone.
struct freeze_light_pdata {
  rvhdr hdr;
  rvpdata_plyr* record;
  item light;  // the light's carrier object
};

item* light_item(s32 p) { return p == 0 ? &p1_freeze_light_item : &p2_freeze_light_item; }
item* proc_item(s32 p) { return p == 0 ? &p1_freeze_proc_item : &p2_freeze_proc_item; }

rvobj* obj_of(const item* it) { return reinterpret_cast<rvobj*>(item_check(it)); }

// The objects that wear the look: the fighter, his two hand weapons and his look object.
s32 look_objects(rvpdata_plyr* record, rvobj* out[4]) {
  s32 n = 0;
  if (rvobj* o = obj_of(&record->obj)) out[n++] = o;
  if (moveset* style = record->active_moveset)
    for (s32 w = 0; w < 2; ++w)
      if (rvobj* o = obj_of(&style->weapons[w])) out[n++] = o;
  if (rvobj* o = obj_of(&record->look_obj)) out[n++] = o;
  return n;
}

void for_all_atomics(rvobj* obj, RpAtomicCallBack cb, void* data) {
  // Visits no more than the first two clumps, whatever clump_count says.
  for (s32 c = 0; c < obj->clump_count && c < 2; ++c)
    if (RpClump* clump = obj->clump[c]) RpClumpForAllAtomics(clump, cb, data);
}

bool frozen(const rvpdata_plyr* record) { return (record->flags & PLYR_FROZEN_LOOK) != 0; }

}  // namespace

void apply_special_fx_to_player(RwTexture* texture) {
  rvpdata_plyr* record = plyr_pdata;
  if (!record || !obj_of(&record->obj) || frozen(record)) return;
  if (!texture) {
    OSReport("duelforge: the picture of a fighter's special look is missing; no look\n");
    return;
  }
  rvobj* objects[4];
  const s32 n = look_objects(record, objects);
  for (s32 i = 0; i < n; ++i) {
    objects[i]->extra |= RVOBJ_SPECIAL_LOOK;
    for_all_atomics(objects[i], swap_specular_texture_atomic_callback, texture);
  }
  // Must be set by the time the light process runs, because p_freeze_light destroys its light and
  // ends when the flag is clear.
  record->flags |= PLYR_FROZEN_LOOK;
  const s32 p = record->plyr_num == 1 ? 1 : 0;
  // Clears away a process and light left in this player's items before they are replaced.
  item_destroy(proc_item(p));
  item_destroy(light_item(p));
  rvobj* carrier = load_light(&plyr_freeze_light, &freeze_light_list, nullptr);
  item_set(light_item(p), carrier ? as_rvhdr(carrier) : nullptr);
  rvhdr* data = nullptr;
  rvproc* light_proc = _create_rvproc_generic_tinystack(
      p == 0 ? PID_FREEZE_LIGHT_P1 : PID_FREEZE_LIGHT_P2, PRIORITY_FREEZE_LIGHT, p_freeze_light,
      sizeof(freeze_light_pdata), &data);
  if (light_proc && data) {
    auto* d = reinterpret_cast<freeze_light_pdata*>(data);
    d->record = record;
    item_set(&d->light, carrier ? as_rvhdr(carrier) : nullptr);
  }
  item_set(proc_item(p), light_proc ? &light_proc->hdr : nullptr);
  // The fighter's object gets the same flag value that plyr_freeze_light carries; unfreeze_player
  // puts the normal flags back.
  obj_set_light_flag(obj_of(&record->obj), FROZEN_LIGHT_FLAGS);
  // The sound depends on the opponent's character, not on the fighter being frozen; without an
  // opponent record the ordinary one plays.
  const rvpdata_plyr* him = record->his_pdata;
  const bool hero = him && (him->character == CHAR_HERO || him->character == CHAR_HERO_2);
  snd_req(hero ? SND_FREEZE_HERO : SND_FREEZE);
}

void freeze_player() {
  apply_special_fx_to_player(load_tga(COMMON_ART_SLOT, common_art_id(COMMON_ITEM_FREEZE)));
}

void turn_into_energy_player() {
  rvpdata_plyr* record = plyr_pdata;
  if (!record) return;
  // Each player has his own art slot; a player number other than 1 takes the first player's.
  const sec_slot_handle slot = record->plyr_num == 1 ? (4 << 16) | 11 : (3 << 16) | 11;
  apply_special_fx_to_player(load_named_tga_from_slot(slot, ENERGY_TEXTURE));
}

// Undoes the energy look too, since both looks set the same flag.
void unfreeze_player() {
  rvpdata_plyr* record = plyr_pdata;
  if (!record) return;
  if (!frozen(record)) {
    OSReport("Tried to unfreeze a player who is NOT frozen!!\n");
    return;
  }
  rvobj* objects[4];
  const s32 n = look_objects(record, objects);
  for (s32 i = 0; i < n; ++i) {
    objects[i]->extra &= u8(~RVOBJ_SPECIAL_LOOK);
    for_all_atomics(objects[i], restore_specular_texture_atomic_callback, nullptr);
  }
  record->flags &= u8(~PLYR_FROZEN_LOOK);
  if (rvobj* o = obj_of(&record->obj)) obj_set_light_flag(o, NORMAL_FIGHTER_LIGHT_FLAGS);
  const s32 p = record->plyr_num == 1 ? 1 : 0;
  // The light and the process are destroyed here at once, without waiting for p_freeze_light to
  // notice the cleared flag.
  item_destroy(light_item(p));
  item_clear(light_item(p));
  item_destroy(proc_item(p));
  item_clear(proc_item(p));
}

f32 p_freeze_light() {
  auto* d = reinterpret_cast<freeze_light_pdata*>(apdata);
  if (!d) return -1.0f;
  rvobj* carrier = obj_of(&d->light);
  if (!carrier || !d->record || !frozen(d->record)) {
    item_destroy(&d->light);
    return -1.0f;
  }
  if (rvobj* camera = camera_object()) {
    // Pitch and heading follow the camera, so the light keeps shining along the view; ang.z is
    // left alone. Without a camera the last angles stay and the process goes on.
    carrier->ang.x = camera->ang.x;
    carrier->ang.y = camera->ang.y;
    carrier->motion |= RVOBJ_ANG_SET | RVOBJ_ANG_CHANGED;
  }
  return 1.0f;
}

s32 can_i_do_endstrike_now(s32 player) {
  if (player != 0 && player != 1) return 0;
  if (!f_endstrike_available || !(g_game_info.flags[1] & GI1_MATCH_DECIDED)) return 0;
  // check_for_winner is compared one-based: player 0 needs a result of 1 and player 1 a result of
  // 2. It is called only once the two flags have passed.
  return check_for_winner() == player + 1 ? 1 : 0;
}

void combat_looks_install() {
  styles_services.show_fighting_style = show_fighting_style;
  fighter_services.load_style_signs = load_player_fstyle_signs;
  fighter_services.remove_style_signs = [](s32 n) {
    // The range test guards the index into the two player records; other numbers are ignored.
    if (n == 0 || n == 1) kill_fstyle_signs_for_plyr(&g_game_info.players[n]);
  };
  bgnd_services.kill_all_fstyle_signs = kill_all_fstyle_signs;
  pause_services.style_picture = fstyle_sign_texture;
  bgnd_services.load_bgnd_fstyle_sign = load_bgnd_fstyle_sign;
  hits_services.unfreeze_player = unfreeze_player;
  // Each number is bound together with a command name and its function, so all three must stay
  // matched when an entry is changed.
  script_command_bind(704, "_freeze_player", freeze_player);
  script_command_bind(729, "_turn_into_energy_player", turn_into_energy_player);
  script_command_bind(730, "_unfreeze_player", unfreeze_player);
  script_command_bind(1096, "_atrium_start_lensflare", atrium_start_lensflare);
  script_command_bind(1326, "_duskmere_start_lensflare", duskmere_start_lensflare);
  script_command_bind(1327, "_duskmere_stop_lensflare", duskmere_stop_lensflare);
}
