// install.cpp -- the special moves' script commands: the spear's, and the effect operations' of
// the adventure family. The int words fill the operation's integer and address parameters in
// order, the float words its float parameters; a command with a result leaves it in R0.

#include "finishers/moves/moves.h"
#include "combat/cmds/cmds.h"
#include "combat/hits/hits.h"
#include "combat/reactions/reactions.h"
#include "combat/roundend/roundend.h"
#include "fight/round/round.h"
#include "fight/collision/collision.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "scene/art/art.h"
#include "scene/light/light.h"

namespace {

// Some commands carry names of the compiled scripts' own that differ from their operations'.
// clang-format off
const script_binding kBindings[] = {
    SCRIPT_ROW_KINDS(544, yif_setup_kiss_emitter_obj, "i", 0,
        if (const auto obj = script_ref_arg<rvobj>(1)) yif_setup_kiss_emitter_obj(*obj)),
    // The third word (a float) is not read.
    SCRIPT_ROW_KINDS(545, yif_start_vessaly_boomerang_throw, "iif", 0,
        if (const auto thrower = script_ref_arg<item>(1))
          if (const auto boomerang = script_ref_arg<item>(2))
            yif_start_vessaly_boomerang_throw(*thrower, *boomerang)),
    SCRIPT_ROW_KINDS(546, yif_release_vessaly_boomerang, "i", 0,
        if (const auto boomerang = script_ref_arg<item>(1)) yif_release_vessaly_boomerang(*boomerang)),
    SCRIPT_ROW_KINDS(547, obj_scale_over_time, "iif", 0,
        if (const auto obj = script_ref_arg<rvobj>(1))
          if (const auto scale = script_ref_arg<const RVVECTOR>(2))
            obj_scale_over_time(*obj, *scale, float_arg(3))),
    SCRIPT_ROW_KINDS(548, yif_face_obj, "ii", 0,
        if (const auto obj = script_ref_arg<rvobj>(1))
          if (const auto dir = script_ref_arg<const RVVECTOR>(2)) yif_face_obj(*obj, *dir)),
    SCRIPT_ROW_KINDS(549, yif_attach_drink_obj_to_hand, "iii", 0,
        if (const auto obj = script_ref_arg<rvobj>(1))
          if (const auto offset = script_ref_arg<const RVVECTOR>(2))
            if (const auto angles = script_ref_arg<const RVVECTOR>(3))
              yif_attach_drink_obj_to_hand(*obj, *offset, *angles)),
    SCRIPT_ROW_KINDS(550, yif_destroy_drink_obj_in_hand, "", 0, yif_destroy_drink_obj_in_hand()),
    SCRIPT_ROW_KINDS(551, yif_attach_wiff_to_sobj, "iissifi", 0,
        if (const auto sobj = script_ref_arg<rvobj>(1))
          yif_attach_wiff_to_sobj(*sobj, int_arg(2), script_text_arg(3), script_text_arg(4),
                                  int_arg(5), float_arg(6), int_arg(7))),
    SCRIPT_ROW_KINDS(553, yif_shake_ember_tyrant, "ff", 0,
        yif_shake_ember_tyrant(float_arg(1), float_arg(2))),
    SCRIPT_ROW_KINDS(554, yif_stop_ember_tyrant_shake, "", 0, yif_stop_ember_tyrant_shake()),
    SCRIPT_ROW_KINDS(555, yif_flash_screen, "iff", 0,
        yif_flash_screen(int_arg(1), float_arg(2), float_arg(3))),
    SCRIPT_ROW_KINDS(556, yif_attach_point_light_to_obj_bone, "iii", 'i',
        rvobj* light = nullptr;
        if (const auto def = script_ref_arg<const light_def>(1))
          if (const auto obj = script_ref_arg<rvobj>(2))
            light = yif_attach_point_light_to_obj_bone(*def, *obj, int_arg(3));
        set_r0(light)),
    SCRIPT_ROW_KINDS(557, yif_spawn_point_light_at_world_pos, "ii", 'i',
        rvobj* light = nullptr;
        if (const auto def = script_ref_arg<const light_def>(1))
          if (const auto pos = script_ref_arg<const RVVECTOR>(2))
            light = yif_spawn_point_light_at_world_pos(*def, *pos);
        set_r0(light)),
    SCRIPT_ROW_KINDS(558, initialize_clone_lights, "i", 0,
        // The operation reads the table's two entries: both must lie in console memory.
        if (const auto table = script_ref_arg<const addr32<const light_def>,
                                              addr32<const light_def>[2]>(1))
          initialize_clone_lights(*table)),
    SCRIPT_ROW(682, fire_spear_at_camera,
        set_r0(fire_spear_at_camera(addr_arg<rvpdata_plyr>(1), int_arg(2)))),
    SCRIPT_ROW(683, retract_spear_from_camera, retract_spear_from_camera(addr_arg<rvproc>(1))),
    // Words: the thrower, the velocity's address, the victim bone, scripted, the target, upward.
    SCRIPT_ROW(1107, kill_pallux_eyes, kill_pallux_eyes()),
    {1122, "_draveth_collision_control_victim", [] { dreskar_collision_control_victim(int_arg(1)); }},
    {1127, "_start_draveth_hazeth", [] { start_dreskar_smoke(float_arg(1)); }},
    {1128, "_destroy_draveth_hazeth", [] { destroy_dreskar_smoke(); }},
    SCRIPT_ROW(1141, wux_debug_script, wux_debug_script(int_arg(1), int_arg(2), float_arg(3))),
    SCRIPT_ROW(1142, start_frimmel_decoy, start_frimmel_decoy(float_arg(1))),
    SCRIPT_ROW(1260, start_bow, start_bow(int_arg(1), float_arg(2))),
    SCRIPT_ROW(1263, rvh_start_endstrike_iceball, rvh_start_endstrike_iceball(int_arg(1))),
    SCRIPT_ROW(1404, zov_camera_wall_show_hide_alpha,
        zov_camera_wall_show_hide_alpha(addr_arg<camera_zone>(1))),
    {1405, "_zov_zod_camera_tarvchar_show_hide_alpha",
     [] { zov_wzp_camera_tarvchar_show_hide_alpha(int_arg(1), addr_arg<rvobj>(2)); }},
    {1486, "_endstrike_veylith_get_doll",
     [] {
       // The row is spelled out because the scripts' name for the command differs from the
       // function's. Word 2 is the scale and word 3 the offset, whereas the torch and the jug take
       // no scale and have their offset in word 2. A null result reaches the script in R0 too.
       set_r0(endstrike_ilvane_get_doll(addr_arg<const RVVECTOR>(1), addr_arg<const RVVECTOR>(2),
                                        addr_arg<const RVVECTOR>(3)));
     }},
    {1488, "_endstrike_gundrel_get_torch",
     [] {
       // Words are the angles, then the offset. The prop left in R0 is an object address, the same
       // kind of word that command 1489 takes, so a script can pass this result on to it.
       set_r0(endstrike_grubbel_get_torch(addr_arg<const RVVECTOR>(1),
                                          addr_arg<const RVVECTOR>(2)));
     }},
    {1489, "_endstrike_gundrel_light_fart_torch",
     [] { set_r0(endstrike_grubbel_light_fart_torch(addr_arg<rvobj>(1))); }},
    {1490, "_endstrike_gundrel_get_jug",
     [] {
       // The angles go in without const, unlike the torch's and the doll's, so the operation is
       // free to write to the script's own vector. Word 1 must therefore point at writable
       // storage.
       set_r0(endstrike_grubbel_get_jug(addr_arg<RVVECTOR>(1), addr_arg<const RVVECTOR>(2)));
     }},
    SCRIPT_ROW(1491, est_thulgar_fold_arms,
        est_thulgar_fold_arms(addr_arg<rvpdata_plyr>(1), addr_arg<rvobj>(2), float_arg(3),
                              int_arg(4))),
    SCRIPT_ROW(1492, es_ysvarra_start_veil_ripoff, es_ysvarra_start_veil_ripoff()),
    SCRIPT_ROW(1493, fix_axe_angle, fix_axe_angle(addr_arg<const RVVECTOR>(1))),
    {1494, "_kill_sorvane_summon_lightning_bolt",
     [] { kill_ostrand_summon_lightning_bolt(addr_arg<lightning_bolt_pdata>(1)); }},
    {1495, "_es_sorvane_summon_lightning_bolt",
     [] {
       // R0 receives the effect's payload, not the bolt's object or process. Command 1494 takes
       // that payload type to end the bolt, so a script has to save the value before another
       // command with a result overwrites R0.
       set_r0(es_ostrand_summon_lightning_bolt(addr_arg<rvpdata_plyr>(1), int_arg(2),
                                               script_text_arg(3)));
     }},
    {1496, "_start_sorvane_lightning_scroll",
     [] {
       // Words are numbered across both kinds: 2 and 3 are the floats (y scale, scroll speed), 4
       // the flash switch and 5 the widening row. Row 2, for example, holds x at 0.7 for 15 ticks,
       // then widens to 1.3 in increments of 0.01, about 60 of them. Nothing is put in R0, so a
       // script gets no sign that a bad row was refused.
       start_ostrand_lightning_scroll(addr_arg<rvobj>(1), float_arg(2), float_arg(3), int_arg(4),
                                      int_arg(5));
     }},
    {1497, "_ilvara_sonic_waves", [] { set_r0(vaelith_sonic_waves(float_arg(1))); }},
    {1498, "_ilvara_sonic_sounds",
     [] { vaelith_sonic_sounds(addr_arg<sonic_waves_pdata>(1), int_arg(2)); }},
    {1499, "_ilvara_scream_react_sound_start", [] { vaelith_scream_react_sound_start(); }},
    SCRIPT_ROW(1500, frimmel_start_iceblock, set_r0(frimmel_start_iceblock())),
    SCRIPT_ROW(1501, frimmel_start_iceman, set_r0(frimmel_start_iceman())),
    SCRIPT_ROW(1502, frimmel_start_ice_chunks,
        frimmel_start_ice_chunks(addr_arg<rvpdata_plyr>(1))),
    SCRIPT_ROW(1503, fire_vn_spear,
        set_r0(fire_vn_spear(addr_arg<rvpdata_plyr>(1), addr_arg<const RVVECTOR>(2), int_arg(3),
                             int_arg(4), addr_arg<rvobj>(5), int_arg(6)))),
    SCRIPT_ROW(1504, get_spearobj_from_spearproc,
        set_r0(get_spearobj_from_spearproc(addr_arg<rvproc>(1)))),
    SCRIPT_ROW(1505, insert_rvobj_spearproc_parentobjitem,
        insert_rvobj_spearproc_parentobjitem(addr_arg<rvobj>(1), addr_arg<rvproc>(2))),
    SCRIPT_ROW(1506, destroy_spearproc_bonematcher,
        destroy_spearproc_bonematcher(addr_arg<rvproc>(1))),
    SCRIPT_ROW(1507, xfer_spearproc_to_retract, xfer_spearproc_to_retract(addr_arg<rvproc>(1))),
    SCRIPT_ROW(1509, done_prison_grab_proc, done_prison_grab_proc(addr_arg<prison_grab_pdata>(1))),
    SCRIPT_ROW(1510, start_prison_grab_proc,
        set_r0(start_prison_grab_proc(addr_arg<rvobj>(1), addr_arg<const RVVECTOR>(2),
                                      float_arg(3), float_arg(4)))),
    {1511, "_zod_check_plyr_state_for_grab",
     [] { set_r0(wzp_check_plyr_state_for_grab(addr_arg<rvpdata_plyr>(1))); }},
};
// clang-format on

}  // namespace

// Connects the module in both directions: first the functions it needs from elsewhere, then the
// ones it lends to other modules' tables, then its script commands and entry. Of moves_services
// only the three finishers_moves entries are filled here; the weapons, puzzle and adventure
// entries are left as they are.
void moves_install() {
  // While this entry is unset the service yields null. The ice ball, which for player 0 tries slot
  // 0x3000A and then 0x3000B, would find no model in either and quietly throw nothing.
  moves_services.load_model_from_slot = load_named_model_from_slot;
  // The fallback is 0, which reads as no contact, so without this line cylinder tests would miss
  // every fighter and raise no error.
  moves_services.collide_cylinder_vs_plyr = collide_cylinder_vs_plyr;
  // The blow belongs to whichever attacker process is running. The spear, smoke and decoy payloads
  // all place their attacker_header directly after hdr; keep it there when adding fields.
  moves_services.reaction_xfer_him = reaction_xfer_him;
  // From here on the tables belong to other modules, which reach these functions through their own
  // services. This one picks its effect by kind, 0 to 4, and ignores other values.
  combat_cmds_services.quorrin_function = quorrin_function;
  // It fades the decoy of the current fighter's opponent, so it has to be called while the fighter
  // facing the decoy is current, not the decoy's maker.
  reactions_services.destroy_frimmel_decoy = destroy_frimmel_decoy;
  round_services.start_fade_snapshot = start_rvpfx_FadeSnapShot;
  roundend_services.dizzy_kill_pfx = dizzy_kill_pfx;
  // Each row carries its own command number, so gaps such as 558 to 682 do no harm and a new row
  // leaves the others unchanged.
  script_bind_family("moves_install", kBindings);
  // This is bound as an entry rather than a command because it is a fighter process's body: it
  // jumps to tinkle_now after 60 ticks, then to player_sleep_forever, and never returns to a
  // caller.
  script_entry_bind(125, "frimmel_his_tinkle_snd", frimmel_his_tinkle_snd);
}
