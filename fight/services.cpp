// services.cpp -- the game's wiring of the service tables: each module's install in layer order,
// then what the fight runtime provides, then the stand-ins of the subsystems not built yet.

#include "fight/services.h"

#include "adventure/cmds/cmds.h"
#include "adventure/tarvel/tarvel.h"
#include "adventure/world/world.h"
#include "adventure/hero/hero.h"
#include "adventure/trig/trig.h"
#include "adventure/npc/npc.h"
#include "adventure/mission/mission.h"
#include "ai/drone/drone.h"
#include "ai/watcher/watcher.h"
#include "arenas/bgnd/bgnd.h"
#include "arenas/cmds/cmds.h"
#include "finishers/cmds/cmds.h"
#include "arenas/debris/debris.h"
#include "audio/game/game_sound.h"
#include "boardgame/ai/ai.h"
#include "boardgame/boardgame.h"
#include "boardgame/cmds/cmds.h"
#include "combat/buttons/buttons.h"
#include "combat/pickup/pickup.h"
#include "combat/cmds/cmds.h"
#include "combat/hits/hits.h"
#include "combat/lifebars/lifebars.h"
#include "combat/looks/looks.h"
#include "combat/staging/staging.h"
#include "combat/reactions/reactions.h"
#include "combat/roundend/roundend.h"
#include "combat/stance/stance.h"
#include "df_sample_disc.h"
#include "combat/states/states.h"
#include "combat/styles/styles.h"
#include "combat/weapons/weapons.h"
#include "fight/camera/camera.h"
#include "fight/cams/cams.h"
#include "fight/monitors/monitors.h"
#include "combat/partner/partner.h"
#include "fight/collision/collision.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/neighbours/neighbours.h"
#include "fight/pads/pads.h"
#include "fight/round/round.h"
#include "fight/util/util.h"
#include "finishers/blood/blood.h"
#include "finishers/endstrike/endstrike.h"
#include "finishers/gore/gore.h"
#include "finishers/moves/moves.h"
#include "finishers/nis/nis.h"
#include "arenas/setpieces/setpieces.h"
#include "finishers/scriptutil/scriptutil.h"
#include "frontend/attract/attract.h"
#include "frontend/client/client.h"
#include "frontend/menus/menus.h"
#include "frontend/pause/pause.h"
#include "frontend/pselect/pselect.h"
#include "frontend/widgets/widgets.h"
#include "kernel/discerr/disc_error.h"
#include "kernel/proc/rv_services.h"
#include "kernel/script/rv_cmdscript.h"
#include "puzzle/fighters/fighters.h"
#include "puzzle/hazards/hazards.h"
#include "puzzle/puzzle.h"
#include "saves/card/memcard.h"
#include "saves/screens/screens.h"
#include "saves/vault/vault.h"
#include "scene/art/art.h"
#include "scene/cloth/cloth.h"
#include "scene/cmds/script_cmds.h"
#include "scene/display/display.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/gcinit/gcinit.h"
#include "scene/glue/gcutils.h"
#include "scene/light/light.h"
#include "scene/limbs/limbs.h"
#include "scene/morph/morph.h"
#include "scene/pfx/rv_particle.h"
#include "scene/pipes/pipes.h"
#include "scene/render/render.h"
#include "scene/shadow/shadow.h"
#include "scene/tracking/tracking.h"
#include "scene/twod/twod.h"

void services_install() {
  script_install();
  gcutils_install();
  gcinit_install();
  twod_install();
  rvobj_install();
  rv_anim_install();
  art_install();
  display_install();
  light_install();
  pipes_install();
  render_install();
  rvpfx_install();
  snd_install();
  tracking_install();
  shadow_install();
  script_cmds_install();
  cloth_install();
  morph_install();
  pfxscript_install();
  limbs_install();
  client_install();
  widgets_install();
  menus_install();
  pselect_install();
  tarvel_install();
  tarvel_world_install();
  tarvel_hero_install();
  tarvel_trig_install();
  tarvel_npc_install();
  mission_install();
  tarvel_cmds_install();
  boardgame_install();
  boardgame_cmds_install();
  boardgame_effects_cmds_install();
  boardgame_ai_install();
  fight_install();
  fighter_install();
  loading_install();
  profile_install();
  screens_install();
  vault_install();
  attract_install();
  combat_install();
  stance_install();
  buttons_install();
  pickup_install();
  camera_install();
  styles_install();
  combat_cmds_install();
  cams_install();
  monitors_install();
  partner_install();
  combat_looks_install();
  combat_staging_install();
  hits_install();
  block_install();
  forces_install();
  roundend_install();
  reactions_install();
  ai_install();
  ai_watcher_install();
  bgnd_install();
  debris_install();
  endstrike_install();
  blood_install();
  gore_install();
  scriptutil_install();
  nis_install();
  tarvel_ending_entry = p_tarvel_ending;
  moves_install();
  // After the spear's commands: the weapons fill the entries the spear waits for.
  combat_weapons_install();
  setpieces_install();
  // The two families' commands outside their toolkits, after every other family: a number bound
  // twice stops the program here.
  arenas_cmds_install();
  finishers_cmds_install();
  // The front end's operations that the two families call.
  arena_cmd_services.get_fraxa_difficulty = get_fraxa_difficulty;
  arena_cmd_services.pz_end_him_request = pz_end_him_request_command;
  finisher_cmd_services.ending_show_image = ending_show_image;
  finisher_cmd_services.ending_show_text = ending_show_text;
  finisher_cmd_services.are_death_traps_on = are_death_traps_on;
  finisher_cmd_services.update_my_last_switch = update_my_last_switch;
  neighbours_install();
  puzzle_install();
  puzzle_fighters_install();
  puzzle_hazards_install();
  // Last: they answer their own ids of the variable bank's shared entries and pass the others on
  // to the modules installed before.
  option_screens_install();
  pause_install();
}

namespace {

plyr_info_struct* player_info(s32 player) {
  return player == 0 || player == 1 ? &g_game_info.players[player] : nullptr;
}

}  // namespace

void fight_install() {
  // The game state that every layer reads, and what the kernel's start-up and reset call.
  rv_services.mode_of_play = &mode_of_play;
  rv_services.exec_tick_ctr = &exec_tick_ctr;
  rv_services.game_speed = &game_speed;
  rv_services.set_game_speed = set_game_speed;
  rv_services.get_language = get_language;
  rv_services.get_language_setting = get_language_setting;
  rv_services.set_language = set_language;
  rv_services.procs_paused = procs_paused;
  rv_services.init_global_vars = init_global_vars;
  rv_services.set_mode_of_play = set_mode_of_play;
  rv_services.clear_play_time_counters = clear_play_time_counters;
  rv_services.init_port_info_struct = init_port_info_struct;
  rv_services.clear_game_info_word = clear_game_info_word;
  rv_services.reset_game_state = reset_game_state;
  rv_services.push_game_state = push_game_state;
  rv_services.init_plyr_info_structs = [] {
    for (plyr_info_struct& info : g_game_info.players) init_plyr_info_struct(&info);
  };
  rv_services.init_bet_info_struct = init_bet_info_struct;
  rvpfx_services.start_usec_timer = start_usec_timer;
  rvpfx_services.stop_usec_timer = stop_usec_timer;

  // The profile saves' card flows: the player's card once his profile is found on it (-1 when it
  // is not), and the write of that card's profile block with its messages (1 when written).
  gameutil_services.validate_save_location = [](s32 player, s32) {
    return validate_save_location(player) ? (player == 0 ? p1_profile_device : p2_profile_device)
                                          : -1;
  };
  gameutil_services.validate_tarv_save_location = [](s32 player, s32) {
    return validate_tarv_save_location(player)
               ? (player == 0 ? p1_profile_device : p2_profile_device)
               : -1;
  };
  gameutil_services.save_to_memcard_w_error = [](s32 card, s32 type, const char* message) {
    return save_to_memcard_w_error(card, type, message, &storage_status[card].card_image, 0);
  };
  gameutil_services.mark_profile_as_in_use = mark_profile_as_in_use;
  memcard_services.read_icon_file = read_card_icon_file;

  // The arena's obstacles and the collision process at the mode switch; the fighters' limb
  // overlap for the fighting line, which also keeps the last position a moved fighter leaves.
  main_loop_services.reset_obstacle_internal_id = reset_obstacle_internal_id;
  fighter_services.start_constrain_proc = start_constrain_proc;
  main_loop_services.terminate_bgnd_collisions = terminate_bgnd_collisions;
  main_loop_services.init_collision_system = init_collision_system;
  main_loop_services.term_collision_system = term_collision_system;
  collision_services.repel_check_plyrs = repel_check_plyrs;
  render_services.render_collision_regions = [] {
    if (g_game_info.flags[1] & GI1_COLLISION_DEBUG) render_collision_regions();
  };
  fighter_services.set_constrain_last_pos = set_constrain_last_pos;
  // A made fighter's collision record, freed with him.
  fighter_services.init_player_collision = init_player_collision;
  fighter_services.end_player_collision = term_player_collision;

  // The front end's parts of the start-up.
  main_loop_services.init_gsettings = init_gsettings;

  // What the disc-error screen asks of the game: whether the fonts are loaded.
  disc_error_services.gameart_is_loaded = &gameart_is_loaded;

  // The game record's parts: the flags, the arena block, the players, the current fighter.
  render_services.load_meter_shown = [] { return (g_game_info.flags[0] & GI0_LOADING) != 0; };
  twod_services.is_online = [] { return s32((g_game_info.flags[4] & GI4_ONLINE) != 0); };
  rvpfx_services.floor_height = &g_game_info.bgnd.ground_height;
  snd_services.arena_index = &g_game_info.bgnd.bgnd_row;
  snd_services.round_number = &g_game_info.round_number;
  render_services.sky_object = [] { return g_game_info.bgnd.sky_obj.get(); };
  cloth_services.retrieve_bgnd_obj = [] { return g_game_info.bgnd.bgnd_obj.get(); };
  pfxscript_services.background_obj = [] { return g_game_info.bgnd.bgnd_obj.get(); };
  boardgame_services.bgnd_make_rvobj_transl = bgnd_make_rvobj_transl;
  // The board game's two bundles on the disc.
  boardgame_services.board_game_bundle = [] { return &rv_chess_file_table[0]; };
  boardgame_services.board_game_ingame_bundle = [] { return &rvchess_ingame_art_file_table[0]; };
  // The finishers' bundle, where a finisher finds its animation section by name.
  endstrike_services.finisher_bundle = [] { return &endstrikeanims_file_table[0]; };
  tarvel_services.region_table = [] { return &tarvel_region_data[0]; };
  tarvel_services.common_file_table = [] { return &tarvel_common_file_table[0]; };
  // The bios' text bundle, whose string bank the ending and the champion screen load as the
  // attract mode's bio page does.
  menu_services.bio_text_file_table = [] { return &bio_text_file_table[0]; };
  // The adventure's characters with art of their own, where the vault finds its visitor's.
  vault_services.unique_npcs_file_table = [] { return &trv_unique_npcs_file_table[0]; };
  bgnd_services.rv_chess_init_bgnd_for_fight_mode = rv_chess_init_bgnd_for_fight_mode;
  pfxscript_services.player_obj = [](s32 player) {
    plyr_info_struct* info = player_info(player);
    return info ? info->obj.get() : nullptr;
  };
  limbs_services.player_info = player_info;
  rvobj_services.plyr_obj = &plyr_obj;

  // The pads: the frame's scan and unstacking, the controllers at a mode switch, the pause.
  main_loop_services.init_switch_log = init_switch_log;
  main_loop_services.scan_switches = scan_switches;
  main_loop_services.is_controller_removed = is_controller_removed;
  main_loop_services.unstack_switches = unstack_switches;
  main_loop_services.turn_controllers_off = turn_controllers_off;
  main_loop_services.turn_controllers_on = turn_controllers_on;
  main_loop_services.turn_all_rumble_motors_off = turn_all_rumble_motors_off;
  main_loop_services.turn_all_ports_on = turn_all_ports_on;
  main_loop_services.turn_switch_log_off = turn_switch_log_off;
  disc_error_services.turn_all_rumble_motors_off = turn_all_rumble_motors_off;
  gcutils_services.turn_rumble_off = turn_rumble_off;
  gcutils_services.init_controller = init_controller;
  twod_services.is_controller_removed = is_controller_removed;
  game_info_services.default_switch_map = [] { return &default_switch_map; };
  game_info_services.ck_eat_online_switches = ck_eat_online_switches;
  rv_services.pause_procs = pause_procs;
  rv_services.init_player_switch_maps = init_player_switch_maps;
  render_services.proc_create = proc_create;
  client_services.check_switch_edge = check_switch_edge;
  client_services.eat_switch_edge = eat_switch_edge;

  // The round loop after a fight's loading, its clock and the fight's records at a mode switch.
  gamelogic_services.game_init = game_init;
  gamelogic_services.p_game_loop = p_game_loop;
  gamelogic_services.p_demo_fight_timer = p_demo_fight_timer;
  main_loop_services.service_game_timers = service_game_timers;
  main_loop_services.cleanup_fight = cleanup_fight;
  lifebars_services.round_clock_text = round_clock_text;
  // Around a match's end: the join-in a start press asks for, and the continue countdown that
  // the continue screen shows and the puzzle mode goes into.
  pads_services.ok_to_join_in = ok_to_join_in;
  pads_services.do_join_in = do_join_in;
  gamevar_services.get_continue_timer = get_continue_timer;
  puzzle_services.do_continue = do_continue;

  // The game utilities: the screen engine's movies and the character predicates.
  screen_client_services.screen_engine_play_movie = screen_engine_play_movie;
  cmd_fighter_services.load_and_set_refl_on_weapon = load_and_set_refl_on_weapon;
  cmd_fighter_services.count_style_switch = [](rvpdata_plyr* record) { ++record->style_switches; };
  states_services.is_big_boss = is_big_boss;
  collision_services.is_big_boss = is_big_boss;
}
