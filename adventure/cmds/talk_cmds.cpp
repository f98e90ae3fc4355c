// talk_cmds.cpp -- the script commands of conversations: the interaction frame and its camera,
// spoken lines with their lip sync, random lines and turn-taking conversations, the spirit
// guide, story texts and the time-progression pictures. Each reads its arguments in script order
// and calls the operation of the same name.
#include <iterator>

#include "adventure/cmds/cmds.h"
#include "adventure/npc/npc.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"

namespace {

const script_binding kTalkBindings[] = {
    SCRIPT_CALL_ROW(343, "_npc_lip_synch", "ii", 0,
                    [] {
                      if (const auto keys = script_ref_arg<const lip_sync_key>(2))
                        npc_lip_synch(int_arg(1), *keys);
                    }),
    SCRIPT_CALL_ROW(389, "_tarvel_start_npc_interaction", "", 0,
                    [] { tarvel_start_npc_interaction(); }),
    SCRIPT_CALL_ROW(390, "_start_character_separation_process", "f", 0,
                    [] { start_character_separation_process(float_arg(1)); }),
    SCRIPT_CALL_ROW(391, "_tarvel_start_npc_nis", "", 0, [] { tarvel_start_npc_nis(); }),
    SCRIPT_CALL_ROW(392, "_tarvel_end_npc_nis", "", 0, [] { tarvel_end_npc_nis(); }),
    SCRIPT_CALL_ROW(393, "_tarvel_end_npc_interaction", "", 0,
                    [] { tarvel_end_npc_interaction(); }),
    SCRIPT_CALL_ROW(394, "_conversation_init", "i", 0, [] { conversation_init(int_arg(1)); }),
    SCRIPT_CALL_ROW(395, "_conversation_term", "", 0, [] { conversation_term(); }),
    SCRIPT_CALL_ROW(396, "_npc_play_conversation_part", "iii", 0,
                    [] { npc_play_conversation_part(int_arg(1), word_arg(2), int_arg(3)); }),
    SCRIPT_CALL_ROW(397, "_set_interaction_camera_script", "i", 0,
                    [] { set_interaction_camera_script(int_arg(1)); }),
    SCRIPT_CALL_ROW(400, "_npc_set_dialog_anim", "i", 0, [] { npc_set_dialog_anim(word_arg(1)); }),
    SCRIPT_CALL_ROW(432, "_npc_play_dialog_and_anim_sequence", "ii", 0,
                    [] { npc_play_dialog_and_anim_sequence(int_arg(1), word_arg(2)); }),
    SCRIPT_CALL_ROW(433, "_npc_play_random_dialog_sequence", "", 0,
                    [] { npc_play_random_dialog_sequence(); }),
    SCRIPT_CALL_ROW(434, "_npc_set_random_dialog_and_anim_sequence", "ii", 0,
                    [] { npc_set_random_dialog_and_anim_sequence(int_arg(1), word_arg(2)); }),
    SCRIPT_CALL_ROW(458, "_hero_handle_conversation", "", 0, [] { hero_handle_conversation(); }),
    // The script passes the window's place and width before the text and its flags.
    SCRIPT_CALL_ROW(463, "_display_tarvel_text", "fffii", 'i',
                    [] {
                      set_r0(display_tarvel_text(int_arg(4), int_arg(5), float_arg(1), float_arg(2),
                                                 float_arg(3)));
                    }),
    // The spirit guide's two commands carry the command table's names.
    SCRIPT_CALL_ROW(465, "_tarvel_start_orbisk", "fff", 'i',
                    [] { set_r0(tarvel_start_wispel(float_arg(1), float_arg(2), float_arg(3))); }),
    SCRIPT_CALL_ROW(466, "_tarvel_hide_orbisk", "", 0, [] { tarvel_hide_wispel(); }),
    SCRIPT_CALL_ROW(503, "_npc_play_two_player_one_shot_anims", "ii", 0,
                    [] { npc_play_two_player_one_shot_anims(int_arg(1), int_arg(2)); }),
    SCRIPT_CALL_ROW(524, "_set_look_at_npc", "i", 0, [] { set_look_at_npc(int_arg(1)); }),
    SCRIPT_CALL_ROW(525, "_set_movement_npc", "i", 0, [] { set_movement_npc(int_arg(1)); }),
    SCRIPT_CALL_ROW(533, "_display_time_progression_images", "i", 0,
                    [] { display_time_progression_images(int_arg(1)); }),
    SCRIPT_CALL_ROW(534, "_set_age_progression", "i", 0, [] { set_age_progression(int_arg(1)); }),
};
static_assert(std::size(kTalkBindings) == 23);

}  // namespace

void tarvel_talk_cmds_install() { script_bind_family("tarvel_talk_cmds_install", kTalkBindings); }
