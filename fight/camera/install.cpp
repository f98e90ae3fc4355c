// install.cpp -- the camera's entries in the service tables of the modules below it.

#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/states/states.h"
#include "fight/camera/camera.h"
#include "fight/collision/collision.h"
#include "fight/gameutil/gameutil.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "frontend/menus/menus.h"
#include "particles/twod/pfx2d.h"
#include "scene/anim/rv_anim.h"
#include "scene/cmds/script_cmds.h"
#include "scene/render/render.h"

// Publishes the camera's functions by writing them into the service tables of the modules that use
// the camera, so their calls go through a table entry. Functions that already fit an entry are
// stored directly, and small lambdas without captures adapt the rest by fixing an argument or
// converting a result. It only assigns entries, so running it again leaves the same tables, but it
// has to run before a module relies on one of them.
void camera_install() {
  main_loop_services.init_camera = [] { init_camera(); };
  main_loop_services.turn_camera_off = turn_camera_off;
  gamelogic_services.turn_camera_on = turn_camera_on;
  menu_services.turn_camera_on = turn_camera_on;
  render_services.CameraDestroy = CameraDestroy;
  rv_anim_services.set_camera_focal_length = set_camera_focal_length;
  states_services.camera_obj = camera_object;
  combat_anim_services.shake_camera = shake_camera;
  collision_services.player_is_stationary = player_is_stationary;
  collision_services.render_background_danger_areas = render_background_danger_areas;
  main_loop_services.initialize_background_danger_zones = initialize_background_danger_zones;
  gameutil_services.camera_exists = [] { return camera_object() ? 1 : 0; };
  gameutil_services.camera_skip_intro = skip_camera_intro;
  gameutil_services.camera_request_midpoint = [] { force_midpoint_calculation_update = 1; };
  gameutil_services.camera_adjust_position = adj_cam_pos;
  // The body and the reset value are fixed here, while the script commands' entry further down
  // passes both through from its caller.
  gameutil_services.camera_restart = [] { xfer_camera(p_camera_proc, 1); };
  gameutil_services.camera_get_screen_pos_from_world_pos = [](const RVVECTOR* world, s32* x,
                                                              s32* y) {
    RwV2d screen;
    // On a 0 neither *x nor *y is written, so the caller must test the result before using them.
    if (!camera_get_screen_pos_from_world_pos(world, &screen)) return 0;
    *x = trunc_s32(screen.x);
    *y = trunc_s32(screen.y);
    return 1;
  };
  snd_services.camera_position = [](RVVECTOR* position) {
    const rvobj* c = camera_object();
    // Without a camera the caller's position keeps its old value and the result is false.
    if (c) *position = c->pos;
    return c != nullptr;
  };
  cmd_camera_services.set_camera_position = set_camera_position;
  cmd_camera_services.set_camera_angle = set_camera_angle;
  cmd_camera_services.set_camera_destination = set_camera_destination;
  cmd_camera_services.set_camera_target_angle = set_camera_target_angle;
  cmd_camera_services.camera_init_animation = camera_init_animation;
  cmd_camera_services.p_animated_intro_done = p_animated_intro_done;
  cmd_camera_services.xfer_camera = [](rvproc_entry* entry, s32 reset) {
    xfer_camera(entry, reset);
  };
}
