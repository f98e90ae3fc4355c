// services_test.cpp -- the program's service tables once every install has run: which entries
// are still null (the list shrinks as subsystems land), and docs/services.md, whose tables are
// the rows of every table.

#include "fight/services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "combat/hits/hits.h"
#include "frontend/client/client.h"
#include "frontend/menus/menus.h"
#include "frontend/pselect/pselect.h"
#include "kernel/proc/services.h"
#include "tests/update_refs.h"

namespace {

// The entries that may be null today, by table: "*" for every entry of the table. An entry that
// gets filled comes off this list; an entry that is added null goes on it.
const std::map<std::string, std::vector<std::string>> kNullToday = {
    {"boardgame_services", {"bgnd_attach_to_background"}},
    {"camera_services", {"adventure_script_function"}},
    {"cams_services", {"conversation_partner", "conversation_word", "active_npc_no_camera"}},
    {"client_services", {"push_video_settings"}},
    {"cmd_combat_services",
     {"glitch_to_ani", "blend_to_ani_frame", "glitch_to_ani_frame", "blend_to_ani_INOUT",
      "newani_to_frame_x", "set_anim_hiframe"}},
    {"cmd_fighter_services", {"moveset_style_id", "has_two_movesets"}},
    {"gamelogic_services", {"adventure_realm"}},
    {"gameutil_services", {"cancel_pending_save"}},
    {"gamevar_services",
     {"get_player_state", "bet_word", "game_info_word_532", "winner", "get_num_controllers",
      "get_widescreen_state", "get_progressive_scan_state", "adventure_value_text"}},
    {"hits_services", {"weapon_rest_anim", "stop_prison_grab_proc"}},
    {"main_loop_services",
     {"clear_ground_fx", "cleanup_minigame_system", "menu_init", "adventure_script_table"}},
    {"menu_services", {"endings_file_table", "load_puzzle_champion_screen"}},
    {"motion_services", {"small_ground_fx"}},
    {"moves_services", {"pz_fighter_reaction_xfer_him"}},
    {"pads_services", {"clear_crouch_word", "practice_dummy_player"}},
    {"puzzle_services", {"switch_held", "art_make", "art_remove", "storm", "mode_jump"}},
    {"reactions_services", {"large_ground_fx"}},
    {"render_services", {"arena_sky_far_plane"}},
    {"round_services", {"ck_do_endstrike", "play_name_call", "mission_opponent_name"}},
    {"rv_anim_services",
     {"set_current_fighter", "fighter_object", "set_fighter_shape", "fighter_pose_proc",
      "fighter_face_poses"}},
    {"rv_services", {"pfxfont_release_delayed_vertex_buffers"}},
    {"vault_services", {"ossary_file_table", "ossary_art_file_table", "galleryart_file_table"}},
    {"script_services", {"collision_result", "his_state", "debug_print_message"}},
    {"snd_services", {"player_fighter"}},
    {"stance_services", {"round_winner"}},
    {"tarvel_services", {"find_object_position", "award_tgas_file_table"}},
    {"tracking_services", {"arena_reflection_offset", "rvh_start_thulgar_xtra_weapons"}},
    {"twod_services", {"snd_get_game_vol", "snd_set_game_vol", "game_volume"}},
};

// Every table and the entries of each, from the program's registrations.
std::map<std::string, std::vector<std::string>> entries_by_table() {
  std::map<std::string, std::vector<std::string>> out;
  for (const service_table_registration* t : service_tables())
    for (const service_row& row : t->rows()) out[t->name].push_back(row.entry);
  return out;
}

TEST(GameServices, EveryEntryIsFilledButThoseListedAsNotBuilt) {
  service_guard services;
  services_install();
  const auto all = entries_by_table();
  std::map<std::string, std::set<std::string>> null_now;
  for (const service_gap& gap : services_report()) null_now[gap.table].insert(gap.entry);

  for (const auto& [table, entries] : all) {
    std::set<std::string> allowed;
    if (auto it = kNullToday.find(table); it != kNullToday.end()) {
      if (it->second == std::vector<std::string>{"*"})
        allowed.insert(entries.begin(), entries.end());
      else
        allowed.insert(it->second.begin(), it->second.end());
    }
    for (const std::string& entry : entries) {
      const bool is_null = null_now[table].count(entry) != 0;
      const bool may_be_null = allowed.count(entry) != 0;
      EXPECT_FALSE(is_null && !may_be_null)
          << table << "." << entry << " is null: fill it in its provider's install, or list it";
      EXPECT_FALSE(!is_null && may_be_null)
          << table << "." << entry << " is filled now: take it off the list";
    }
  }
  for (const auto& [table, listed] : kNullToday) {
    EXPECT_TRUE(all.count(table)) << table << " is listed but the program has no such table";
    for (const std::string& entry : listed) {
      const auto& entries = all.count(table) ? all.at(table) : std::vector<std::string>{};
      EXPECT_TRUE(entry == "*" || std::count(entries.begin(), entries.end(), entry))
          << table << "." << entry << " is listed but the table has no such entry";
    }
  }
}

// The variable bank's shared entries are filled by several modules, each answering its own ids
// and passing the others on: after the whole start-up every owner's ids still get answers.
TEST(GameServices, TheSharedBankEntriesAnswerEveryOwnersIds) {
  service_guard services;
  services_install();
  ASSERT_TRUE(gamevar_services.texture_collection_count);
  struct Case {
    s32 id;
    s32 count;
    const char* owner;
  };
  const Case cases[] = {
      {8156, BG_TEAM_SLOTS, "the team select's first side"},
      {8157, BG_TEAM_SLOTS, "the team select's second side"},
      {8158, get_num_selectable_bgnds(), "the arena choice"},
      {8159, CCONFIG_BUTTONS, "the controller configuration's buttons"},
      {4242, 0, "nobody"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gamevar_services.texture_collection_count(c.id), c.count) << c.owner;

  // The soundtrack's title list with no player open, and an id nobody owns: no rows.
  char** rows = reinterpret_cast<char**>(&rows);
  s32 columns = 0;
  EXPECT_EQ(gamevar_services.fill_string_matrix(8178, &rows, columns), 0);
  EXPECT_EQ(gamevar_services.fill_string_matrix(4242, &rows, columns), 0);
  EXPECT_EQ(rows, nullptr);
}

// Every reaction handler the reaction table names is bound by the module that writes it, so no
// row of the table leaves the victim without his reaction.
TEST(GameServices, EveryReactionHandlerOfTheTableIsBound) {
  service_guard services;
  services_install();
  for (s32 id = 0; id < REACTION_COUNT; ++id) {
    const xfer_entry& row = tbl_xfer_addresses[id];
    if (row.kind != XFER_C_HANDLER || row.target == RH_NONE) continue;  // ids the table refuses
    EXPECT_TRUE(reaction_handler_entry(row.target))
        << "reaction " << id << ": " << reaction_handler_name(row.target);
  }
}

// ---- docs/services.md --------------------------------------------------------------------

// A header's path as the compiler found it, relative to the source tree.
std::string relative(std::string path) {
  const std::string root = std::string(DF_SOURCE_DIR) + "/";
  if (path.rfind(root, 0) == 0) return path.substr(root.size());
  while (path.rfind("../", 0) == 0) path.erase(0, 3);
  return path;
}

// The generated part of docs/services.md: every table with its rows.
std::string tables_markdown() {
  std::ostringstream md;
  for (const service_table_registration* t : service_tables()) {
    md << "\n### `" << t->name << "`\n\n";
    md << "Declared by `" << t->module << "` in `" << relative(t->header) << "`.\n\n";
    md << "| entry | type | provider | if null | what it is |\n";
    md << "|---|---|---|---|---|\n";
    for (const service_row& row : t->rows())
      md << "| `" << row.entry << "` | `" << row.type << "` | " << row.provider << " | `"
         << row.if_null << "` | " << row.text << " |\n";
  }
  return md.str();
}

constexpr const char* kBegin =
    "<!-- tables: generated from the rows; DF_UPDATE_REFS=1 rewrites -->";
constexpr const char* kEnd = "<!-- /tables -->";

TEST(GameServices, TheNotesListEveryTableAsItsRowsDeclareIt) {
  const std::string path = std::string(DF_SOURCE_DIR) + "/docs/services.md";
  std::ifstream in(path);
  ASSERT_TRUE(in) << "cannot read " << path;
  std::stringstream text;
  text << in.rdbuf();
  std::string doc = text.str();
  const size_t begin = doc.find(kBegin), end = doc.find(kEnd);
  ASSERT_TRUE(begin != std::string::npos && end != std::string::npos && begin < end)
      << path << " has no generated part between \"" << kBegin << "\" and \"" << kEnd << "\"";
  const size_t from = begin + std::strlen(kBegin);
  const std::string want = tables_markdown() + "\n";
  if (update_refs()) {
    doc.replace(from, end - from, want);
    std::ofstream(path) << doc;
    return;
  }
  EXPECT_EQ(doc.substr(from, end - from), want)
      << path << " is not the rows' (run this test with DF_UPDATE_REFS=1 to rewrite it)";
}

}  // namespace
