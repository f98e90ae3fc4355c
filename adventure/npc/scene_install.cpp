// scene_install.cpp -- the cut scenes', reactions' and shadows' entries: the region set-up's
// shadow step (which also hands the hero's collisions with NPCs to the shove test) and its
// time-progression step, the shadow process started after the NPCs, the shadows torn down with
// the manager and fed the sun's strength and angles, the hero's punch tried on the NPC it aims
// at, and the cut scenes' animation table for the animation numbers 900 to 999.
#include <cstring>

#include "adventure/npc/npc.h"
#include "fight/collision/collision.h"
#include "kernel/proc/rv_proc.h"
#include "platform/os.h"
#include "scene/cmds/script_cmds.h"

namespace {

constexpr s32 SHADOW_PRIORITY = 31;

void (*earlier_setup_step)(const char*) = nullptr;
void (*earlier_cleanup)() = nullptr;

void on_world_collision(world_collision_event* event) {
  if (event) npc_collision_callback(s32(event->id), event->shape);
}

void start_shadow_process() {
  if (find_rvproc_pid(PID_NPC_SHADOWS)) return;
  rvhdr* data = nullptr;
  if (!_create_rvproc_generic_nostack(PID_NPC_SHADOWS, SHADOW_PRIORITY, p_update_npc_shadows,
                                      sizeof(rvhdr) + 8, &data))
    OSReport("duelforge: the characters' shadow process could not start\n");
}

void scene_setup_step(const char* step) {
  const bool shadows = step && !std::strcmp(step, "npc_shadow_init");
  if (shadows) {
    set_global_collision_callback(on_world_collision);
    npc_shadow_init();
    return;
  }
  // The pictures a story step left pending, shown before the region comes up.
  if (step && !std::strcmp(step, "display_time_progression_images")) {
    display_time_progression_images(tarvel_save_data.pending_age_progression);
    return;
  }
  if (earlier_setup_step) earlier_setup_step(step);
  if (step && !std::strcmp(step, "start_running_npcs")) start_shadow_process();
}

}  // namespace

void tarvel_scene_install() {
  earlier_setup_step = tarvel_services.region_setup_step;
  tarvel_services.region_setup_step = scene_setup_step;
  earlier_cleanup = tarvel_services.cleanup_npc_manager;
  tarvel_services.cleanup_npc_manager = [] {
    if (earlier_cleanup) earlier_cleanup();
    destroy_rvprocs_pid(PID_NPC_SHADOWS);
    npc_shadow_teardown();
    nis_end_scene();
  };
  // The hero's punch: aimed at the NPC in front when the swing starts, tried on it each tick.
  tarvel_services.punch_target = [](f32* distance, f32* angle) -> const void* {
    const tarvel_npc_struct* npc = tarvel_check_possible_interact_with_npc(distance, angle);
    return npc ? npc->row : nullptr;
  };
  tarvel_services.punch_npc = [](const void* row, f32 frame, f32* position) -> s32 {
    tarvel_npc_struct* npc = find_npc_by_data(row);
    if (!npc) return 0;
    npc_hero_punch_check(npc, frame);
    if (!(npc->flags & NPC_SHOWN)) return 0;
    for (s32 k = 0; k < 3; ++k) position[k] = npc->row->pos[k];
    return 1;
  };
  tarvel_services.npc_shadow_sun = [](s32 alpha, const RVVECTOR* light_angles) {
    npc_shadow_set_alpha(alpha);
    npc_shadow_set_light_angle(light_angles);
  };
  cmd_mode_services.tarv_nis_anims = [] {
    return anim_table{reinterpret_cast<const addr32<anim_script>*>(tarv_nis_anims), NIS_ANIMS};
  };
}
