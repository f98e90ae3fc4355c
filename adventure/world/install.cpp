// install.cpp -- the world's entries in the tables of the adventure core and of the collision
// module, the world's processes started by the region set-up, and its set-up steps: the tracked
// sounds, the shadow collision boxes and the interior tile.
#include <cstring>

#include "adventure/world/world.h"
#include "adventure/world/world_local.h"
#include "audio/game/game_sound.h"
#include "fight/collision/collision.h"
#include "kernel/proc/rv_proc.h"
#include "platform/os.h"

namespace {

constexpr s32 LIGHT_PRIORITY = 31;
constexpr s32 WEATHER_PRIORITY = 31;

void start_sky_processes() {
  destroy_rvprocs_pid(PID_ADJUST_SKY);
  rvhdr* data = nullptr;
  if (!_create_rvproc_generic_nostack(PID_ADJUST_SKY, ADJUST_SKY_PRIORITY, p_adjust_sky, 8, &data))
    OSReport("duelforge: the sky's process could not start\n");
  data = nullptr;
  _create_rvproc_generic_nostack(PID_ADJUST_SKY, LIGHT_PRIORITY, p_adjust_directional_light, 8,
                                 &data);
}

void start_weather() {
  destroy_rvprocs_pid(PID_WEATHER);
  tarvel_weather = weather_state{WEATHER_NONE, 0, 0, {}, 0, -1.0f, 0};
  rvhdr* data = nullptr;
  if (!_create_rvproc_generic_tinystack(PID_WEATHER, WEATHER_PRIORITY, p_weather, 8, &data))
    OSReport("duelforge: the weather's process could not start\n");
}

// The region's tracked sounds are played by distance from the set-up's sound step on; the
// records of an earlier region died with its memory.
void start_tracked_sounds() {
  tarvel_world_tracked_sounds = nullptr;
  start_sound_tracking_process(&tarvel_world_tracked_sounds);
}

void (*earlier_setup_step)(const char*) = nullptr;

void setup_step(const char* step) {
  if (step && !std::strcmp(step, "sound_tracking")) {
    start_tracked_sounds();
  } else if (step && !std::strcmp(step, "shadow_collision")) {
    load_tarvel_shadow_collisions();
  } else if (step && !std::strcmp(step, "interior_tile")) {
    init_interior_tile();
  } else if (earlier_setup_step) {
    earlier_setup_step(step);
  }
}

}  // namespace

void tarvel_world_install() {
  if (tarvel_services.region_setup_step != setup_step) {
    earlier_setup_step = tarvel_services.region_setup_step;
    tarvel_services.region_setup_step = setup_step;
  }
  tarvel_services.stop_tracked_sounds = [] {
    stop_sound_tracking_process(&tarvel_world_tracked_sounds);
  };
  tarvel_services.update_tile_grid = update_tile_grid;
  tarvel_services.update_visible_tiles = update_visible_tiles;
  tarvel_services.correct_camera_angle = correct_camera_angle;
  tarvel_services.load_tarvel_tiles = [] {
    tarvel_world_reset();
    load_tarvel_tiles();
  };
  tarvel_services.load_sky = load_sky;
  tarvel_services.start_weather = start_weather;
  tarvel_services.start_sky_processes = start_sky_processes;
  tarvel_services.default_light_defs = tarvel_default_light_defs;
  tarvel_services.start_tarvel_ambient_sounds = start_tarvel_ambient_sounds;
  collision_services.insert_collision_on_proper_tile_list = insert_collision_on_proper_tile_list;
}
