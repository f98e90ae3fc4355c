// setup.cpp -- the region set-up's steps that make the hero and his world around him: the shadow
// cameras, the hero's animations, his model and state process, the collision process, the three
// lights and the head tracking; and the hero's entries in the tables of the modules below.
#include <algorithm>
#include <cstring>

#include "adventure/hero/hero.h"
#include "adventure/hero/hero_local.h"
#include "adventure/world/world.h"
#include "fight/camera/camera.h"
#include "fight/cams/cams.h"
#include "fight/pads/pads.h"
#include "frontend/client/client.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/file/section_slot_file.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/section/section.h"
#include "platform/os.h"
#include "saves/vault/vault.h"
#include "scene/anim/rv_anim.h"
#include "scene/cmds/script_cmds.h"
#include "scene/obj/rv_obj.h"
#include "scene/render/render.h"
#include "scene/shadow/shadow.h"

namespace {

constexpr sec_slot_handle HERO_ANIMS_SLOT = 0x60028;
constexpr char HERO_ANIMS[] = "tarvel_monk_anims.sec";

// The hero's animation section fills the table from entry 0, as many entries as it holds (a
// longer section is cut at the table's end by its reader); the count bounds hero_animation.
void load_hero_animations() {
  for (auto& entry : tarvel_animations) entry = nullptr;
  tarvel_animation_count = 0;
  if (rv_file_table* common = tarvel_common_files()) load_ssf(common);
  unload_section_slot(HERO_ANIMS_SLOT);
  add_anim_section_by_name_async(HERO_ANIMS_SLOT, HERO_ANIMS,
                                 reinterpret_cast<addr32<void>*>(tarvel_animations),
                                 TARVEL_ANIMATIONS, 0, 1);
  wait_for_slot_load(HERO_ANIMS_SLOT);
  const sec_slot_file* file = get_nth_sec_slot_file_from_handle(HERO_ANIMS_SLOT, 1);
  if (file && file->processed)
    tarvel_animation_count = std::min(file->item_count, TARVEL_ANIMATIONS);
  if (!hero_animation(0))
    OSReport("duelforge: the hero's animations \"%s\" are missing\n", HERO_ANIMS);
}

// The steps of the region set-up installed before the hero's (the world's).
void (*earlier_setup_step)(const char*) = nullptr;

void make_hero() {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d || item_check(&d->hero) || (d->hero_state_process && rvproc_lives(d->hero_state_process)))
    return;
  if (!load_hero_model(hero_animation(0))) return;
  if (rvobj* hero = as_rvobj(item_check(&d->hero)); hero && get_camera_proc())
    camera_set_movement_focus_obj(hero);
}

}  // namespace

s32 tarvel_hero_setup_step(const char* step) {
  if (!step) return 0;
  if (!std::strcmp(step, "shadow_system_init")) {
    if (!init_shadow_system())
      OSReport("duelforge: the shadow cameras cannot be made; the hero casts no shadow\n");
  } else if (!std::strcmp(step, "hero_animations")) {
    load_hero_animations();
  } else if (!std::strcmp(step, "load_hero_model")) {
    make_hero();
  } else if (!std::strcmp(step, "p_collide_monk")) {
    start_hero_collision_process();
  } else if (!std::strcmp(step, "lights")) {
    load_tarvel_lights();
  } else if (!std::strcmp(step, "p_head_tracking")) {
    start_head_tracking();
  } else {
    return 0;
  }
  return 1;
}

void tarvel_hero_install() {
  pads_services.p_tarvel_switch_1 = p_tarvel_switch_1;
  pads_services.p_tarvel_switch_3 = p_tarvel_switch_3;
  pads_services.p_tarvel_switch_4 = p_tarvel_switch_4;
  pads_services.p_tarvel_switch_R1 = p_tarvel_switch_R1;
  pads_services.p_switch_proc_start = p_switch_proc_start;
  earlier_setup_step = tarvel_services.region_setup_step;
  tarvel_services.region_setup_step = [](const char* step) {
    if (!tarvel_hero_setup_step(step) && earlier_setup_step) earlier_setup_step(step);
  };
  tarvel_services.teardown_hero_shadow = teardown_tarvel_shadows;
  // The screens' save-progress variable reads and writes the hero's flag.
  gamevar_services.get_save_progress_flag = get_save_progress_flag;
  gamevar_services.set_save_progress_flag = set_save_progress_flag;
  render_services.render_tarvel_shadows = render_tarvel_shadows;
  cmd_mode_services.tarvel_animations = [] {
    return anim_table{tarvel_animations, tarvel_animation_count};
  };
  // The vault's visitor is an adventure character: the hero's skeleton and ground points.
  vault_services.rig_visitor = [](rvobj* visitor) {
    if (!build_bones_tbl(visitor, tarvel_human_bones))
      OSReport("duelforge: the vault visitor's model has no skeleton\n");
    obj_set_flipped_bones(visitor, flipped_tarvel_human_bones);
    obj_set_ground_colls(visitor, monk_ground_colls);
  };
}
