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
    {343, "_npc_lip_synch",
     [] {
       if (const auto keys = script_ref_arg<const lip_sync_key>(2))
         npc_lip_synch(int_arg(1), *keys);
     }},
    {389, "_tarvel_start_npc_interaction", [] { tarvel_start_npc_interaction(); }},
    {390, "_start_character_separation_process",
     [] { start_character_separation_process(float_arg(1)); }},
    {391, "_tarvel_start_npc_nis", [] { tarvel_start_npc_nis(); }},
    {392, "_tarvel_end_npc_nis", [] { tarvel_end_npc_nis(); }},
    {393, "_tarvel_end_npc_interaction", [] { tarvel_end_npc_interaction(); }},
    {394, "_conversation_init", [] { conversation_init(int_arg(1)); }},
    {395, "_conversation_term", [] { conversation_term(); }},
    {396, "_npc_play_conversation_part",
     [] { npc_play_conversation_part(int_arg(1), word_arg(2), int_arg(3)); }},
    {397, "_set_interaction_camera_script", [] { set_interaction_camera_script(int_arg(1)); }},
    {400, "_npc_set_dialog_anim", [] { npc_set_dialog_anim(word_arg(1)); }},
    {432, "_npc_play_dialog_and_anim_sequence",
     [] { npc_play_dialog_and_anim_sequence(int_arg(1), word_arg(2)); }},
    {433, "_npc_play_random_dialog_sequence", [] { npc_play_random_dialog_sequence(); }},
    {434, "_npc_set_random_dialog_and_anim_sequence",
     [] { npc_set_random_dialog_and_anim_sequence(int_arg(1), word_arg(2)); }},
    {458, "_hero_handle_conversation", [] { hero_handle_conversation(); }},
    // The script passes the window's place and width before the text and its flags.
    {463, "_display_tarvel_text",
     [] {
       set_r0(
           display_tarvel_text(int_arg(4), int_arg(5), float_arg(1), float_arg(2), float_arg(3)));
     }},
    // The spirit guide's two commands carry the command table's names.
    {465, "_tarvel_start_orbisk",
     [] { set_r0(tarvel_start_wispel(float_arg(1), float_arg(2), float_arg(3))); }},
    {466, "_tarvel_hide_orbisk", [] { tarvel_hide_wispel(); }},
    {503, "_npc_play_two_player_one_shot_anims",
     [] { npc_play_two_player_one_shot_anims(int_arg(1), int_arg(2)); }},
    {524, "_set_look_at_npc", [] { set_look_at_npc(int_arg(1)); }},
    {525, "_set_movement_npc", [] { set_movement_npc(int_arg(1)); }},
    {533, "_display_time_progression_images", [] { display_time_progression_images(int_arg(1)); }},
    {534, "_set_age_progression", [] { set_age_progression(int_arg(1)); }},
};
static_assert(std::size(kTalkBindings) == 23);

}  // namespace

void tarvel_talk_cmds_install() { script_bind_family("tarvel_talk_cmds_install", kTalkBindings); }
