// world_cmds.cpp -- the script commands of the clock's day and hour steps, the hero NPC's
// grounding, the hero's place kept before a fight, the skip prompt and an effect started at an
// object: each reads its words in the listed kinds and calls the operation of the same name.

#include <iterator>

#include "adventure/cmds/cmds.h"
#include "adventure/npc/npc.h"
#include "adventure/tarvel/tarvel.h"
#include "adventure/world/world.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "particles/twod/pfx2d.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

namespace {

constexpr u32 SKIP_PROMPT_TEXT = 0x10001;  // the string bank's "skip" prompt
constexpr s32 SKIP_PROMPT_ID = 0x900f;
constexpr s32 SKIP_PROMPT_FONT = 6;
constexpr s32 SKIP_PROMPT_Y = 417;
constexpr s32 SKIP_PROMPT_FLAGS = 11;

const script_binding kWorldBindings[] = {
    SCRIPT_CALL_ROW(478, "_add_days_to_time", "ii", 0,
                    [] {
                      if (const auto t = script_ref_arg<tarvel_time>(1))
                        add_days_to_time(*t, int_arg(2));
                    }),
    SCRIPT_CALL_ROW(479, "_add_hours_to_time", "ii", 0,
                    [] {
                      if (const auto t = script_ref_arg<tarvel_time>(1))
                        add_hours_to_time(*t, int_arg(2));
                    }),
    SCRIPT_KIND_ROW(482, suspend_hero_grounding, "", 0),
    SCRIPT_KIND_ROW(483, restore_hero_grounding, "", 0),
    SCRIPT_KIND_ROW(491, save_hero_position_and_angle_prior_to_fight, "f", 0),
    SCRIPT_KIND_ROW(539, npc_show_skip_message, "", 0),
    SCRIPT_KIND_ROW(540, npc_hide_skip_message, "", 0),
    SCRIPT_CALL_ROW(541, "_attach_pfx_to_object", "isi", 0,
                    [] {
                      if (const auto obj = script_ref_arg<rvobj>(1))
                        if (const auto at = script_vector_arg(3))
                          attach_pfx_to_object(*obj, script_text_arg(2), *at);
                    }),
};
static_assert(std::size(kWorldBindings) == 8);

}  // namespace

// The prompt's text comes from the loaded string bank; without it nothing shows.
void npc_show_skip_message() {
  if (const char* text = get_string_by_id(SKIP_PROMPT_TEXT))
    string_center_xy(SKIP_PROMPT_ID, SKIP_PROMPT_FONT, text, screen_width / 2, SKIP_PROMPT_Y,
                     SKIP_PROMPT_FLAGS);
}

void npc_hide_skip_message() { del_string_obj_by_id(SKIP_PROMPT_ID); }

std::span<const script_binding> tarvel_world_cmd_bindings() { return kWorldBindings; }

void tarvel_world_cmds_install() {
  script_bind_family("tarvel_world_cmds_install", kWorldBindings);
}
