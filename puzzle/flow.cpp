// flow.cpp -- the puzzle mode from entry to exit: the loading, the control block's set-up and
// teardown, the piece sequence, the rounds and what ends them, the end of the match with its
// awards, the way out, the profile counters, the music fade, the start messages and the
// champion screen.

#include <algorithm>
#include <cstdio>
#include <numbers>
#include <span>
#include <string>

#include "arenas/bgnd/bgnd.h"
#include "audio/game/game_sound.h"
#include "fight/camera/camera.h"
#include "fight/cams/cams.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "fight/loading/loading.h"
#include "fight/pads/pads.h"
#include "fight/round/round.h"
#include "fight/util/util.h"
#include "frontend/client/client.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "kernel/section/section.h"
#include "particles/core/particle.h"
#include "platform/host.h"
#include "puzzle/puzzle_local.h"
#include "saves/card/memcard.h"
#include "scene/pfx/rv_particle.h"
#include "scene/render/render.h"
#include "scene/twod/twod.h"

// Runs a puzzle match as a chain of entries of one process: each entry does its part, then hands
// the process to the next with go, which does not return. Loading leads to set-up, then every
// round passes through clear, start, play, who_won and fill, until fill sends the match to
// endofgame and exit. The entries share the control block behind puzzle_ctrl, which set-up
// allocates and the exit frees, so results must be read before the teardown. Functions called from
// outside the process test that pointer for null. The script tables must be read before the start
// picks and the set-up use them.
extern rv_file_table puzzle_file_table[];

// Filled by pz_read_mode_tables with pointers into the loaded script, not copies, so it is of use
// only while that script stays in its slot.
pz_mode_tables puzzle_array_table_local = {};
// The picks for the coming match. pz_preinit_world writes them during the loading, and
// p_puzzle_fighter_real_one sends the warm-up and the hazard on as events.
pz_start_record pz_start = {};
// Starts at -1, which equals none of the draws 0 to 2, so the first match takes its first draw.
s32 pz_last_warmup = -1;

// Turns an arena row of the main game into a puzzle arena: row 4 gives arena 3. pz_preinit_world
// looks up rows 0 to 21, so the closing -1 at index 22 is not reached from there.
const s32 pz_map_arcade_bgnd[23] = {0, 3, 2, 1, 3, 4, 4, 5, 1, 2, 0, 2,
                                    2, 1, 5, 5, 3, 0, 3, 4, 1, 5, -1};

namespace {

// Slots, fonts and the pictures of the mode's art file ((file << 16) | item).
constexpr sec_slot_handle kModeArtSlot = PZ_MODE_ART_SLOT;
constexpr sec_slot_handle kChampionSlot = 0x2001E;
// The small fighters' own art: their screen sprite, the heart and the present.
constexpr sec_slot_handle kPlayersArtSlot = 0x70038;
constexpr const char* kPlayersArtSection = "pz_players.sec";
// Each player's super-move art.
constexpr sec_slot_handle kSuperMoveArtSlot[2] = {0x70034, 0x70035};
constexpr const char* kPauseMenuScreens = "pause_menu/pause_menu";
// Where the match's camera stands, and how it is turned.
constexpr RVVECTOR kCameraPlace = {0.0f, 1.9f, 2.85f};
constexpr RVVECTOR kCameraAngles = {0.1f, std::numbers::pi_v<f32>, 0.0f};
constexpr s32 kFirstPassTicks = 3;
constexpr s32 kLoadingFonts[] = {0, 1, 3, 17};
constexpr s32 kCaptionFont = 0;
constexpr s32 kWinnerFont = 17;
constexpr u32 kBloodArt[2] = {pz_art(0x1D), pz_art(0x1E)};
constexpr s32 kMessageLayer = 10;
constexpr s32 kCaptionId = 0x601E;

// Whether the disc holds the character (in his own costume): his row names a bundle and a script.
bool character_on_disc(s32 character) {
  if (character < 0 || character >= CHARACTER_COUNT) return false;
  const player_data_row& row = global_player_data[character];
  return row.table && row.script;
}

// Sounds.
constexpr s32 kFightSound = 0;
constexpr s32 kRoundSounds[3] = {0x46, 0x47, 0x48};
constexpr s32 kFinishMaleSound = 0x14;
constexpr s32 kFinishFemaleSound = 0x15;
constexpr s32 kBloodSound = 0x17;
constexpr s32 kExplosionSound = 0x1B09;
constexpr s32 kExplosionFlightSound = 0x1B16;
constexpr s32 kFinisherSound = 0x1A9B;
constexpr s32 kFinisherEndSound = 0x1A9C;
constexpr s32 kChampionSound = 0x1B03;
constexpr s32 kMusicOneRound = 0xB2;
constexpr s32 kMusicNoWinYet = 0xB3;
constexpr s32 kMusicBothWon = 0xB4;
constexpr s32 kMusicVolumeId = 0x1C03;
constexpr s32 kModeSoundBanks = 5;

// Ticks.
constexpr s32 kSpeedUpCount = 600;  // the count passes it, then starts again: every 602 ticks
constexpr s32 kFastestFall = 5;
// The explosion runs 49 ticks of delay and then 90 of flight, so p_pz_mode_fill sleeps 139 ticks
// before it goes on.
constexpr s32 kExplosionDelay = 49;
constexpr f32 kExplosionFlight = 90.0f;
constexpr s32 kEndOfMatchWait = 1199;
constexpr s32 kRoundOverWait = 359;
constexpr s32 kNextRoundWait = 179;
// The exit routes compare game_save_loop_count with this. The end of a match also sets the count
// to it after an award or a wager, so that the exit saves at once.
constexpr s32 kFightsBeforeSave = 5;

// The per-character puzzle records: the sample disc's characters 0 and 2; every other character
// shares the first row.
constexpr pz_character_record kCharacters[] = {
    {0, 4, -1},   // clear red
    {2, 14, -1},  // storm
};

// The private data of one zooming message, handed to p_puzzle_fighter_fight_msg through apdata.
// The picture is held as an item, so the process can tell when someone else has destroyed it.
struct fight_msg_data {
  rvhdr hdr;
  item picture;
  f32 scale, zoom_step, largest_scale;
  s32 x_step, y_step, fade_step, alpha;
};

struct music_fade_data {
  rvhdr hdr;
};

bool demonstration() { return (g_game_info.flags[4] & GI4_ATTRACT_DEMO) != 0; }
pz_board* board_of(s32 player) { return &puzzle_ctrl->boards[player]; }
plyr_info_struct* info_of(s32 player) { return &g_game_info.players[player]; }
bool computer_board(const pz_board* board) { return board->board_flags & PZ_COMPUTER; }

// The picture of the mode's art file, or null.
rvpdata_screen_obj* art_picture(s32 id, u32 art, s32 x, s32 y) {
  return load_2d_pfxobj_xy(kModeArtSlot, id, art, 0, x, y, kMessageLayer);
}

void destroy_picture(item* it) {
  // Nothing is destroyed when the item no longer holds an object, and the item is cleared either
  // way, so calling this twice on one item does no harm. The teardown relies on that.
  if (rvhdr* object = item_check(it))
    destroy_screen_obj(reinterpret_cast<rvpdata_screen_obj*>(object));
  item_clear(it);
}
void destroy_text(item* it) {
  if (rvhdr* object = item_check(it))
    destroy_string_obj(reinterpret_cast<rvpdata_string_obj*>(object));
  item_clear(it);
}

// A text of the mode's script's string table; "" when it has none.
const char* mode_text(s32 row) {
  // The string id carries the script's slot plus one in its high half and the row in its low half.
  const char* text = get_string_by_id(static_cast<u32>((PZ_SCRIPT_SLOT + 1) << 16 | row));
  return text ? text : "";
}

// Asks before each sleep, so a condition that already holds costs no tick. The caller is not told
// whether the condition came true or the limit ran out, so the limit is what keeps the mode from
// hanging.
void sleep_until(s32 (*done)(), s32 most) {
  for (s32 tick = 0; tick < most && !done(); ++tick) rvproc_sleep(1.0f);
}

// The mode process's next entry; from a turn of the mode process only.
[[noreturn]] void go(rvproc_entry* entry, f32 ticks) { jump_sleep(entry, ticks); }

// Leaves for another mode of the game, where go moves on within this one. It does not return
// either, which the switch in p_pz_mode_exit depends on.
[[noreturn]] void jump_to(s32 mode, rvproc_entry* entry) {
  SERVICE(puzzle_services, mode_jump)(mode, entry);
  jump_sleep(p_idle, 0.0f);  // not reached in the game: the switch ends the turn
}

// The winner caption: the character's name and text 7, centred.
void show_winner_caption(pz_ctrl* ctrl) {
  destroy_text(&ctrl->winner_caption);
  // The clamp keeps the index inside the table: -1, the value for no winner, would name row 0. The
  // callers here make sure that there is a winner first.
  const s32 character = std::clamp(ctrl->winner_character, 0, NO_CHARACTER - 1);
  const char* name = global_player_data[character].name;
  std::snprintf(ctrl->winner_text, sizeof ctrl->winner_text, "%s%s", name ? name : "",
                mode_text(PZ_TEXT_WINNER));
  if (rvpdata_string_obj* text = string_center_xy(kCaptionId, kWinnerFont, ctrl->winner_text,
                                                  PZ_SCREEN_WIDTH / 2, 160, kMessageLayer))
    item_set(&ctrl->winner_caption, &text->hdr);
}

void remove_results(pz_ctrl* ctrl) {
  // Safe to run when nothing is shown, as between rounds, where only the caption may exist.
  for (pz_board& board : ctrl->boards) destroy_picture(&board.result_picture);
  for (item& blood : ctrl->blood_pictures) destroy_picture(&blood);
  destroy_text(&ctrl->winner_caption);
}

// The players' captions: the win count through text 5, for a player with wins.
void make_captions(pz_ctrl* ctrl) {
  for (s32 player = 0; player < 2; ++player) {
    const s32 wins = info_of(player)->puzzle_count;
    // puzzle_count is a run of match wins: the end of a match raises the winner's and sets the
    // loser's to 0. A player without a run gets no caption.
    if (wins == 0) continue;
    format_text(ctrl->caption_text[player], sizeof ctrl->caption_text[player],
                mode_text(PZ_TEXT_WINS), {fmt_d(wins)});
    rvpdata_string_obj* text =
        player == 0
            ? string_left_xy(kCaptionId, kCaptionFont, ctrl->caption_text[0], 30, 45, kMessageLayer)
            : string_right_xy(kCaptionId, kCaptionFont, ctrl->caption_text[1], 610, 45,
                              kMessageLayer);
    if (!text) continue;
    // Made at set-up but taken off the list and hidden, so that nothing shows during the loading;
    // show_captions reveals them once the match begins.
    pull_string_obj(text);
    hide_string_obj(text);
    item_set(&ctrl->name_texts[player], &text->hdr);
  }
}

// The captions stay off the screen list: the display's list draws them once shown.
void show_captions(pz_ctrl* ctrl) {
  for (item& it : ctrl->name_texts)
    if (rvhdr* text = item_check(&it))
      unhide_string_obj(reinterpret_cast<rvpdata_string_obj*>(text));
}

// The pause menu's screens, loaded again into their slot of the mode's memory scheme.
void load_pause_menu_art() {
  const s32 slot = get_pause_menu_ssh();
  // A slot of 0 or less means there is nowhere to load to. Otherwise the old section is unloaded
  // first, so the slot is free for the new one.
  if (slot <= 0) return;
  unload_section_slot(slot);
  preload_screen_data(kPauseMenuScreens, slot);
}

// The player's super-move art: the section of his super move, "pzsm_" and the move's section
// name with its spaces as underscores, into his slot. A disc without it shows the announcement
// without its picture.
void load_super_move_art(s32 player) {
  const s32 row =
      std::clamp(pz_character(info_of(player)->character)->super_move, 0, PZ_SUPER_MOVES - 1);
  char name[64] = "pzsm_";
  // Writing starts after the five characters of the prefix. A section called "ice storm" would
  // give "pzsm_ice storm.sec" here and "pzsm_ice_storm.sec" after the loop; a name too long for
  // the buffer is cut short.
  std::snprintf(name + 5, sizeof name - 5, "%s.sec", pz_super_move_table[row].section);
  for (char* c = name; *c; ++c)
    if (*c == ' ') *c = '_';
  if (!load_art_section_by_name(kSuperMoveArtSlot[player], name))
    OSReport("duelforge: the puzzle bundle has no %s; the %s shows no picture\n", name,
             pz_super_move_table[row].section);
}

// The round's music: a tune of one group by the rounds to win and the wins so far.
void start_round_music(pz_ctrl* ctrl) {
  // The last round's tune may still be fading out, so it is stopped before its handle is
  // overwritten.
  snd_stop(g_puzzle_music);
  // With one round to win this group stays. In longer matches both players need a win for the last
  // group: at 1-0 the tune still comes from kMusicNoWinYet.
  s32 group = kMusicOneRound;
  if (get_puzzle_rounds_to_win() > 1)
    group =
        ctrl->boards[0].round_wins && ctrl->boards[1].round_wins ? kMusicBothWon : kMusicNoWinYet;
  g_puzzle_music = random_snd_req(group);
  // The volume is set after the request, so that the new tune itself starts silent. The fade then
  // begins from this 0 and takes about 100 ticks at 0.01 a tick.
  pz_set_music_volume(0.0f);
  pz_start_music_fade(1.0f);
}

}  // namespace

// ---- The mode's data ---------------------------------------------------------------------------

bool pz_read_mode_tables(const cmo* script, pz_mode_tables* out) {
  // The expected column types of one table; 0xFF accepts a column of any type.
  struct shape {
    s32 table;
    u8 first, second;
    const char* what;
  };
  static constexpr shape kShapes[] = {
      {PZ_TABLE_SUPER_MOVES, CMO_COLUMN_FLOAT, CMO_COLUMN_INT, "super moves {float, int}"},
      {PZ_TABLE_ARENAS, 0xFF, CMO_COLUMN_INT, "arenas {word, int}"},
      {PZ_TABLE_SEQUENCES, CMO_COLUMN_TABLE, 0xFF, "piece sequences {table, word}"},
  };
  for (const shape& s : kShapes) {
    u32 columns = 0;
    const u8* types = get_column_types_for_table(script, s.table, &columns);
    // The rows are later read through struct pointers, so a table with another number of columns
    // or another type would be misread. Such a script is refused here instead.
    const bool fits = types && columns == 2 && (s.first == 0xFF || types[0] == s.first) &&
                      (s.second == 0xFF || types[1] == s.second);
    if (!fits) {
      OSReport("duelforge: %s: table %d is not the %s\n", script->name, int(s.table), s.what);
      // Nothing has been written to out yet, so a refused script leaves the earlier tables as they
      // were.
      return false;
    }
  }
  out->script = script;
  out->super_moves = static_cast<const pz_super_row*>(get_data_table(script, PZ_TABLE_SUPER_MOVES));
  out->super_move_rows = get_row_count_for_table(script, PZ_TABLE_SUPER_MOVES);
  out->arenas = static_cast<const pz_arena_row*>(get_data_table(script, PZ_TABLE_ARENAS));
  out->arena_rows = get_row_count_for_table(script, PZ_TABLE_ARENAS);
  out->sequences = static_cast<const pz_sequence_row*>(get_data_table(script, PZ_TABLE_SEQUENCES));
  const s32 rows = get_row_count_for_table(script, PZ_TABLE_SEQUENCES);
  // Counts up to the first row without a sequence, so a random row below this count has one. With
  // five rows and an empty fourth, the count is 3.
  out->sequence_rows = 0;
  while (out->sequence_rows < rows && out->sequences[out->sequence_rows].sequence)
    ++out->sequence_rows;
  return true;
}

// Returns the length of the sequence, or -1 when it can't be played. A negative value ends it, and
// without one the table's row count does. One invalid piece refuses the whole sequence, and so
// does having nothing but specials, which covers the empty sequence too. own_specials is
// meaningful only when the length is not -1.
s32 pz_validate_sequence(const s32* values, s32 rows, bool* own_specials) {
  *own_specials = false;
  s32 length = 0;
  bool other_than_specials = false;
  for (; length < rows && values[length] >= 0; ++length) {
    const u32 value = static_cast<u32>(values[length]);
    if (!pz_valid_piece(value)) return -1;
    if (value == PZ_SPECIAL)
      *own_specials = true;
    else
      other_than_specials = true;
  }
  return other_than_specials ? length : -1;
}

// Picks a random sequence for the next round and returns 1. On 0 the block keeps its earlier
// sequence untouched, and both callers give up the match.
s32 pz_choose_sequence(pz_ctrl* ctrl, const pz_mode_tables* tables) {
  if (tables->sequence_rows <= 0) return 0;
  const s32 row = randu0(static_cast<u32>(tables->sequence_rows));
  const s32* values = tables->sequences[row].sequence;
  // The sequence is a table of the script: its own rows bound the search for the end.
  const s32 rows = get_row_count_for_table_by_pointer(tables->script, values);
  // Asks for the number of columns. A sequence is read as a plain array of s32, which holds only
  // when its table has a single column; anything else is refused below.
  const u32 columns = [&] {
    u32 n = 0;
    get_column_types_for_table(tables->script, get_table_index_by_pointer(tables->script, values),
                               &n);
    return n;
  }();
  bool own_specials = false;
  const s32 length = columns == 1 ? pz_validate_sequence(values, rows, &own_specials) : -1;
  if (length < 0) {
    OSReport(
        "duelforge: %s: piece sequence %d is refused (empty, specials only, or a piece "
        "that is no piece)\n",
        tables->script->name, int(row));
    return 0;
  }
  ctrl->sequence = values;
  ctrl->sequence_length = length;
  // Replaces just the PZ_OWN_SPECIALS bit, so the other sequence flags survive and the bit of the
  // last round's sequence does not linger.
  ctrl->sequence_flags = static_cast<u8>((ctrl->sequence_flags & ~PZ_OWN_SPECIALS) |
                                         (own_specials ? PZ_OWN_SPECIALS : 0));
  return 1;
}

// Does not return null, so callers use the result unchecked, even for a character without a
// record.
const pz_character_record* pz_character(s32 character) {
  for (const pz_character_record& record : kCharacters)
    if (record.character == character) return &record;
  return &kCharacters[0];
}

void pz_preinit_world(const pz_mode_tables* tables) {
  // Settles what is random or fixed about the match before the set-up. It needs the script tables
  // for the hazard and player 1's entry for the character, the wins and the arena choice.
  const s32 row = g_game_info.bgnd.bgnd_row;
  // The limit of 22 keeps the lookup below off the -1 at the end of the map. A demonstration, or a
  // row outside the range, draws one of the puzzle arenas instead.
  if (demonstration() || row >= ARENA_COUNT || row < 0 || row >= 22)
    pz_start.arena = randu0(PZ_ARENAS);
  else
    pz_start.arena = pz_map_arcade_bgnd[row];
  // An arena that the script has no row for gets hazard 0.
  pz_start.hazard = pz_start.arena < tables->arena_rows ? tables->arenas[pz_start.arena].hazard : 0;
  // The developer's switch picks the hazard whatever the arena.
  if (const s8 kind = host_options().hazard; kind >= 0) pz_start.hazard = kind;
  // Draws 0, 1 or 2 and draws again while it matches the last match's warm-up. The 100 tries bound
  // the loop, so a repeat is possible but very unlikely.
  s32 warmup = randu0(3);
  for (s32 tries = 0; tries < 100 && warmup == pz_last_warmup; ++tries) warmup = randu0(3);
  pz_start.warmup = pz_last_warmup = warmup;
  pz_start.character = info_of(0)->character;
  pz_start.unused = 0;
  pz_start.wins = info_of(0)->puzzle_count;
  pz_start.blood_level = get_blood_level();
}

// ---- Set-up and teardown -----------------------------------------------------------------------

s32 minigame_puzzlefighter_setup() {
  // Builds the control block and returns 1, or 0 if memory, the display or a usable sequence is
  // missing. A failure after the allocation leaves puzzle_ctrl set on purpose for p_pz_mode_exit,
  // which tears the half-built block down.
  pz_ctrl* ctrl = static_cast<pz_ctrl*>(get_mem(sizeof(pz_ctrl)));
  if (!ctrl) return 0;
  *ctrl = {};
  // Set before the rest, because board_of and puzzle_fighter_mode_clear reach the block through
  // this pointer.
  puzzle_ctrl = ctrl;
  // Remembers the mode process, so that xfer_puzzle_exit can later send it to the exit from
  // another process.
  if (aproc) item_set(&ctrl->mode_process, &aproc->hdr);
  for (s32 player = 0; player < 2; ++player) pz_board_link(ctrl, player);
  if (!SERVICE(puzzle_services, make_display)(ctrl)) return 0;
  if (!pz_choose_sequence(ctrl, &puzzle_array_table_local)) return 0;
  make_captions(ctrl);
  if (demonstration()) ctrl->demo_ticks = PZ_DEMO_TICKS;
  // Runs after the sequence is chosen, since it already deals the first pieces.
  puzzle_fighter_mode_clear();
  // A player whose profile status is not 1 gets a null pointer, and pz_update_plyr_profile_status
  // then counts nothing for him. These pointers survive the clearing between rounds.
  player_profile* profiles[2] = {&p1_profile, &p2_profile};
  const s32 status[2] = {p1_profile_status, p2_profile_status};
  for (s32 player = 0; player < 2; ++player)
    board_of(player)->profile_stats =
        status[player] == 1 ? reinterpret_cast<pz_profile_stats*>(profiles[player]->puzzle_counters)
                            : nullptr;
  return 1;
}

void minigame_puzzlefighter_destroy() {
  pz_ctrl* ctrl = puzzle_ctrl;
  if (!ctrl) return;
  destroy_picture(&ctrl->start_picture);
  // The processes go before the block does: the music fade and the zooming messages work on its
  // data and must not get another turn once it is freed.
  destroy_list(&ctrl->processes);
  SERVICE(puzzle_services, remove_display)(ctrl);
  remove_results(ctrl);
  for (pz_board& board : ctrl->boards) {
    for (item& text : board.count_text) destroy_text(&text);
    // A super move may still be running when the match is left, so each board's own clean-up gets
    // its chance here.
    if (board.super_cleanup) board.super_cleanup();
  }
  for (item& text : ctrl->score_texts) destroy_text(&text);
  for (item& text : ctrl->name_texts) destroy_text(&text);
  // Cleared before the memory is freed, so the functions that test for null see that the mode is
  // gone.
  puzzle_ctrl = nullptr;
  free_mem(ctrl);
}

void puzzle_fighter_mode_clear() {
  pz_ctrl* ctrl = puzzle_ctrl;
  // What has to outlive a round. Everything else in the boards is wiped, so a new board field that
  // should last the match must be added here and restored below.
  struct kept {
    s32 fall_interval, ai_skill, round_wins;
    f32 super_bar;
    pz_profile_stats* profile_stats;
    void (*super_cleanup)();
  } keep[2];
  for (s32 player = 0; player < 2; ++player) {
    pz_board* board = board_of(player);
    keep[player] = {board->fall_interval, board->ai_skill,      board->round_wins,
                    board->super_bar,     board->profile_stats, board->super_cleanup};
    // The wipe below would lose the handles, and the texts would then stay without an owner.
    for (item& text : board->count_text) destroy_text(&text);
  }
  // p_pz_mode_fill looks at this flag after the round to see whether anyone played, so it has to
  // start each round cleared.
  ctrl->mode_flags &= static_cast<u8>(~PZ_BUTTON_PRESSED);
  ctrl->round_ticks = 0;
  ctrl->super_timer = 0;
  for (auto& cells : ctrl->cells) std::fill(std::begin(cells), std::end(cells), pz_cell{});
  for (pz_board& board : ctrl->boards) board = {};
  for (pz_pair& pair : ctrl->pairs) pair = {};

  const s32 difficulty = get_game_option(GAME_OPTION_PUZZLE_DIFFICULTY);
  const bool demo = demonstration();
  s32 demo_pause = 0, demo_fall = 30;
  // One demonstration in three falls at 60 with no pause for the computer; the others fall at 30
  // with a pause of 3 to 5.
  if (demo && randu0(3) == 0)
    demo_fall = 60;
  else if (demo)
    demo_pause = 3 + randu0(3);
  // Both boards are linked again and restored before the next loop deals any piece, because the
  // wipe has emptied them.
  for (s32 player = 0; player < 2; ++player) {
    pz_board* board = board_of(player);
    pz_board_link(ctrl, player);
    board->fall_interval = keep[player].fall_interval;
    board->ai_skill = keep[player].ai_skill;
    board->round_wins = keep[player].round_wins;
    board->super_bar = keep[player].super_bar;
    board->profile_stats = keep[player].profile_stats;
    board->super_cleanup = keep[player].super_cleanup;
  }
  for (s32 player = 0; player < 2; ++player) {
    pz_board* board = board_of(player);
    puzzle_fighter_get_new_playpieces(board);
    puzzle_fighter_get_new_playpieces(board);
    plyr_info_struct* info = info_of(player);
    board->character = info->character;
    board->super_move =
        std::clamp(pz_character(info->character)->super_move, 0, PZ_SUPER_MOVES - 1);
    // Every round starts again from 30, so the speed-ups of the last round do not carry over. The
    // computer's set-up below may replace it.
    board->fall_interval = 30;
    const pz_mode_tables& tables = puzzle_array_table_local;
    // A super move beyond the script's rows leaves fill and strength at the zero of the wipe
    // rather than reading past the table.
    if (board->super_move < tables.super_move_rows) {
      board->super_fill = tables.super_moves[board->super_move].fill;
      board->super_strength = tables.super_moves[board->super_move].strength;
    }
    board->posted_input = board->last_input = PZ_MOVE_NONE;
    board->super_running = -1;
    board->ai_target_column = -1;
    // Player 1's sounds lean to one side and player 2's equally far to the other, matching the
    // sides of their boards.
    board->pan = player ? 0.7f : -0.7f;
    board->player = player;
    board->player_info = info;
    board->state = puzzle_fighter_mode_play__drop_sequence;
    board->danger_flags = 0;
    board->invisible_count = PZ_INVISIBLE_IDLE;
    board->freeze_count = -1;
  }
  // The computer players.
  if (demo) {
    // In a demonstration both boards are the computer's, set up for rung 0. The return below keeps
    // the ladder's fall speed from replacing the one drawn above.
    for (s32 player = 0; player < 2; ++player) {
      pz_board* board = board_of(player);
      board->board_flags |= PZ_COMPUTER;
      board->ai_pause_length = demo_pause;
      board->fall_interval = demo_fall;
      pz_ai_setup(board, 0, difficulty);
    }
    return;
  }
  pz_board* computer = nullptr;
  for (s32 player = 0; player < 2; ++player)
    if (info_of(player)->control_state != PLYR_CONTROL_HUMAN) {
      board_of(player)->board_flags |= PZ_COMPUTER;
      computer = board_of(player);
    }
  // Two human players keep the interval of 30 set above.
  if (!computer) return;
  for (s32 player = 0; player < 2; ++player)
    if (computer_board(board_of(player)))
      pz_ai_setup(board_of(player), SERVICE(puzzle_services, ladder_rung)(), difficulty);
  // The better the computer and the harder the option, the faster the fall, for the human's board
  // too. Skill 2 at difficulty 1 gives n = 5 and an interval of 50; at difficulty 3 it gives n =
  // 3, and 10 * 3 / 2 = 15. The clamp keeps the result between 5 and 60, so it starts no faster
  // than kFastestFall.
  const s32 n = std::clamp(8 - computer->ai_skill - difficulty, 1, 6);
  const s32 fall = difficulty > 2 ? 10 * n / 2 : 10 * n;
  for (pz_board& board : ctrl->boards) board.fall_interval = fall;
}

// ---- The rounds --------------------------------------------------------------------------------

s32 pz_mode_play_tick(pz_ctrl* ctrl) {
  // Plays one tick on both boards and returns 1 while the round goes on, 0 once a board has topped
  // out.
  ++ctrl->round_ticks;
  if (ctrl->speed_up_ticks > kSpeedUpCount) {
    ctrl->speed_up_ticks = 0;
    // From 30 it takes 25 steps of 602 ticks, 15050 ticks in all, to reach the fastest fall. The
    // count itself is not reset between rounds.
    for (pz_board& board : ctrl->boards)
      if (board.fall_interval > kFastestFall) --board.fall_interval;
  } else {
    ++ctrl->speed_up_ticks;
  }
  pz_board* first = &ctrl->boards[0];
  pz_board* second = &ctrl->boards[1];
  // Both boards take their tick before either result is looked at. That gives both the same number
  // of ticks and lets them top out together, which counts as nobody's win.
  const s32 first_on = first->state(first, second);
  const s32 second_on = second->state(second, first);
  if (first_on && second_on) return 1;
  if (!first_on) first->result_flags |= PZ_TOPPED_OUT;
  if (!second_on) second->result_flags |= PZ_TOPPED_OUT;
  return 0;
}

s32 pz_match_over(const pz_ctrl* ctrl) {
  // Asked again at several points of the round's end, so it must not change anything. A
  // demonstration is over after one round whatever the score.
  const s32 to_win = get_puzzle_rounds_to_win();
  return demonstration() || ctrl->boards[0].round_wins >= to_win ||
         ctrl->boards[1].round_wins >= to_win;
}

// Call this once per round, after pz_mode_play_tick has marked the losers, because it raises the
// win count. Returns whether the match is over. If both boards topped out, no count changes and
// winner_character stays -1.
s32 pz_count_round_wins(pz_ctrl* ctrl) {
  ctrl->winner_character = -1;
  for (pz_board& board : ctrl->boards) {
    if (board.result_flags & PZ_TOPPED_OUT) continue;
    // The old count is the index of the new marker: the first win shows marker 0, the second
    // marker 1.
    const s32 win = board.round_wins++;
    ctrl->winner_character = board.character;
    plyr_info_struct* loser = info_of(1 - board.player);
    // The loser's fighter is kept as an item for the finishing message; it stays empty if he has
    // no fighter.
    item_clear(&ctrl->loser_fighter);
    if (loser->pdata) item_set(&ctrl->loser_fighter, &loser->pdata->hdr);
    SERVICE(puzzle_services, show_win_marker)(board.player, win);
    pz_send_event(board.player, 2);
  }
  // Must come after the counting, as it reads the new round wins.
  const bool over = pz_match_over(ctrl);
  s32 event = 11;
  if (over) {
    event = 14;
    if (demonstration()) clear_demo_blinker();
    if (get_blood_level() > 0) {
      // Without a fighter the loser gets message 8 and the male sound.
      rvpdata_plyr* loser = reinterpret_cast<rvpdata_plyr*>(item_check(&ctrl->loser_fighter));
      const bool female = loser && am_i_female(loser);
      puzzle_fighter_mode_start(female ? 9 : 8);
      snd_req(female ? kFinishFemaleSound : kFinishMaleSound);
    }
  }
  for (pz_board& board : ctrl->boards)
    if (!(board.result_flags & PZ_TOPPED_OUT)) pz_send_event(board.player, event);
  // The losing board's pieces fly apart, alternately left and right like a chequerboard.
  for (s32 row = 0; row < PZ_ROWS; ++row)
    for (s32 column = 0; column < PZ_COLUMNS; ++column) {
      // One set of speeds serves whichever board explodes. The cell in row 0, column 0 gets a
      // positive sideways speed, its neighbour in column 1 a negative one.
      f32* speed = ctrl->explosion_speeds[row * PZ_COLUMNS + column];
      const f32 across = 0.5f + frand(0.5f);
      speed[0] = (row % 2 == column % 2) ? across : -across;
      speed[1] = sfrand(10.0f);
    }
  snd_req(kExplosionSound);
  return over;
}

s32 pz_explosion_tick(pz_ctrl* ctrl) {
  // Returns 1 when the explosion has ended, and is called once a tick until then. It counts on
  // p_pz_mode_play having set the delay and zeroed the flight time. When no board has topped out
  // it is finished at once.
  bool finished = true;
  for (pz_board& board : ctrl->boards)
    if ((board.result_flags & PZ_TOPPED_OUT) &&
        (ctrl->explosion_delay > 0 || ctrl->explosion_time < kExplosionFlight))
      finished = false;
  if (finished) return 1;
  // The second speed falls during the delay as well: by the time the flight starts it has already
  // dropped by 49 * 0.2 = 9.8.
  for (auto& speed : ctrl->explosion_speeds) speed[1] -= 0.2f;
  if (ctrl->explosion_delay > 0) {
    --ctrl->explosion_delay;
  } else {
    // Exactly zero only on the first tick of flight, so the sound plays once per explosion.
    if (ctrl->explosion_time == 0.0f) snd_req(kExplosionFlightSound);
    ctrl->explosion_time += 1.0f;
  }
  return 0;
}

// The demonstration is asked about first, since its boards are the computer's as well and would
// otherwise lead to the continue screen. human_won matters only against the computer: two humans
// go back to the player select whoever won.
pz_exit_route pz_exit_destination(bool demo, bool computer, bool human_won, bool ladder_finished) {
  if (demo) return PZ_EXIT_ATTRACT;
  if (computer && human_won) return ladder_finished ? PZ_EXIT_CREDITS : PZ_EXIT_LADDER;
  return computer ? PZ_EXIT_CONTINUE : PZ_EXIT_PSELECT;
}

// Puts message picture 6 on the winner's side and 7 on the loser's, then the caption. Earlier
// result pictures are destroyed first, so it can be called again.
void pz_show_results(s32 winning) {
  pz_ctrl* ctrl = puzzle_ctrl;
  if (!ctrl || winning < 0 || winning > 1) return;
  for (s32 player = 0; player < 2; ++player) {
    pz_board* board = board_of(player);
    destroy_picture(&board->result_picture);
    if (rvpdata_screen_obj* picture =
            art_picture(PZ_START_PICTURE_ID, pz_message_art(player == winning ? 6 : 7),
                        PZ_FRAME_X[player], PZ_SCREEN_HEIGHT / 2))
      item_set(&board->result_picture, &picture->hdr);
  }
  // show_winner_caption takes its name from this field, so it has to be set before the call.
  ctrl->winner_character = board_of(winning)->character;
  show_winner_caption(ctrl);
}

// ---- The mode process --------------------------------------------------------------------------

f32 p_puzzle_fighter() {
  // Loads everything the match needs with the camera and the controllers turned off early on,
  // builds the block and passes the process to p_puzzle_fighter_real_one.
  for (plyr_info_struct& info : g_game_info.players) set_game_switch_map(&info);
  const bool demo = demonstration();
  // p_pz_mode_exit pops this state again before it jumps to another mode.
  push_game_state(demo ? GAME_STATE_ATTRACT : GAME_STATE_PUZZLE);
  set_section_memory_scheme(SMM_PUZZLE);

  load_ssf(loading_disc.game_art_bundle);
  load_art_section_language(FIGHTING_ART_SLOT, loading_disc.fighting_art);
  load_ssf(puzzle_file_table);
  cmo* script = cmdscript_loadfile_by_name(PZ_SCRIPT_SLOT, PZ_SCRIPT_NAME);
  // Without these tables there are no sequences to play, so the mode goes back to the main menu
  // before it has allocated anything of its own.
  if (!script || !pz_read_mode_tables(script, &puzzle_array_table_local)) {
    OSReport("duelforge: the puzzle mode cannot be played without %s\n", PZ_SCRIPT_NAME);
    jump_to(JUMP_MENUS, p_main_menu);
  }
  load_mode_script_lights(script);  // the script's arena record lights the small fighters
  set_process_as_scriptable(aproc);
  b_game_timer_off = 1;
  round_winner = 0;
  SERVICE(main_loop_services, turn_camera_off)();
  SERVICE(main_loop_services, turn_controllers_off)();
  for (s32 font : kLoadingFonts) load_font(font);
  __mini_game_display_ctrl = 0;
  turn_camera_on();
  set_mode_of_play(MODE_OF_PLAY_PUZZLE);

  pz_preinit_world(&puzzle_array_table_local);
  load_pause_menu_art();
  display_load_meter(LOAD_SCREEN_SLOT);  // its process ends the loading mark after the load

  // The characters: a demonstration draws unlocked ones that the disc holds (a disc with a few
  // characters, like the sample disc, still shows its fighters).
  for (plyr_info_struct& info : g_game_info.players) {
    // Draws among characters 0 to 43 until one is both unlocked and on the disc. After 100 failed
    // draws it falls back to character 0.
    if (demo) {
      s32 character = 0;
      for (s32 draw = 0; draw < 100; ++draw) {
        const s32 c = randu0(44);
        if (!SERVICE(fighter_services, is_char_locked)(c, 0) && character_on_disc(c)) {
          character = c;
          break;
        }
      }
      info.character = character;
    }
    constexpr s32 kAltCostumeCharacter = 21;
    if (info.character == kAltCostumeCharacter)
      info.flags[0] |= PLYR_ALT_COSTUME;
    else if (!demo)
      info.flags[0] &= static_cast<u8>(~PLYR_ALT_COSTUME);
  }
  // A separate loop, because both characters must be known before their palettes are settled
  // against each other.
  if (demo)
    for (plyr_info_struct& info : g_game_info.players)
      SERVICE(fighter_services, resolve_alternate_palettes)(&info);

  SERVICE(puzzle_services, start_fighters)();
  // The exit copes with a block that is missing or only partly built, so every failure of the
  // set-up can go there.
  if (!minigame_puzzlefighter_setup()) go(p_pz_mode_exit, 0.0f);
  setup_sound_banks(kModeSoundBanks);
  load_ssf(puzzle_file_table);
  for (s32 player = 0; player < 2; ++player) load_super_move_art(player);
  // Missing pictures are reported and the match goes on without them, unlike a missing script.
  if (!load_art_section_by_name(kPlayersArtSlot, kPlayersArtSection))
    OSReport("duelforge: the puzzle bundle has no %s; the small fighters go without their props\n",
             kPlayersArtSection);
  pz_send_event(0, 1);
  // Marks the load as finished and renders for three ticks while the camera is still on. Only then
  // does the loop below wait for the loading mark to go, so the match can't start under the
  // loading screen.
  g_game_info.flags[0] |= GI0_LOADING_FINISHED;
  start_first_pass_render();
  rvproc_sleep(static_cast<f32>(kFirstPassTicks));
  end_first_pass_render();
  SERVICE(main_loop_services, turn_camera_off)();
  while (g_game_info.flags[0] & GI0_LOADING) rvproc_sleep(1.0f);
  go(p_puzzle_fighter_real_one, 0.0f);
}

f32 p_puzzle_fighter_real_one() {
  // Runs once per match, between the loading and the first round. The rounds after it come back to
  // p_pz_mode_clear, so work that must not be repeated belongs here.
  pz_ctrl* ctrl = puzzle_ctrl;
  ctrl->finisher_sound = 0;
  __mini_game_display_ctrl = 1;
  g_game_info.round_clock = 0;
  round_init();
  pz_send_event(0, 20, static_cast<f32>(pz_start.warmup));
  pz_send_event(0, 19, static_cast<f32>(pz_start.hazard));
  load_pause_menu_art();
  turn_camera_on();
  SERVICE(gameutil_services, camera_skip_intro)();
  set_camera_position(&kCameraPlace);
  set_camera_angle(&kCameraAngles);
  xfer_camera(p_puzzle_game_camera_proc, 0);
  // They have been off since the loading began; the camera is placed first.
  SERVICE(main_loop_services, turn_controllers_on)();
  pz_send_event(0, 13);
  show_captions(ctrl);
  go(p_pz_mode_clear, 0.0f);
}

f32 p_pz_mode_clear() {
  // Centres a 640-wide layout on the screen. p_pz_mode_exit sets the offset back to 0 for the
  // other screens.
  pfxsystem_widescreen_offset((PZ_SCREEN_WIDTH - 640) / 2, 0);
  puzzle_fighter_mode_clear();
  go(p_pz_mode_start, 1.0f);
}

f32 p_pz_mode_start() {
  pz_ctrl* ctrl = puzzle_ctrl;
  // Shows the messages before a round and holds back the play until they are done.
  wait_for_a_sound_bank_to_load(SB_PUZZLE);
  start_round_music(ctrl);
  // Counts only rounds that somebody won: 1-0 leads to round 2 and 1-1 to round 3, while a round
  // that both lost is announced under the same number again. The limit of 3 matches the three
  // round messages and sounds.
  const s32 round = std::min(ctrl->boards[0].round_wins + ctrl->boards[1].round_wins + 1, 3);
  // The opening message and the scores come once per match; the flag lives in the block and
  // outlasts the clearing between rounds.
  if (!(ctrl->mode_flags & PZ_OPENING_SHOWN)) {
    ctrl->mode_flags |= PZ_OPENING_SHOWN;
    rvproc_sleep(static_cast<f32>(puzzle_fighter_mode_start(0)));
    rvproc_sleep(static_cast<f32>(puzzle_fighter_mode_start(round)));
    for (s32 player = 0; player < 2; ++player) SERVICE(puzzle_services, show_score)(player);
  } else {
    rvproc_sleep(static_cast<f32>(puzzle_fighter_mode_start(round)));
  }
  // The returned tick count is ignored here. This message zooms and fades by itself in 48 ticks,
  // inside the 60 of the sleep below.
  puzzle_fighter_mode_start(4);
  snd_req(kFightSound);
  rvproc_sleep(60.0f);
  pz_send_event(0, 0);
  // Set last, so moves are not accepted while the messages are still running.
  ctrl->mode_flags |= PZ_MOVES_ACCEPTED;
  go(p_pz_mode_play, 0.0f);
}

f32 p_pz_mode_play() {
  // Plays the round tick by tick until a board tops out. A request to leave is looked at before
  // the tick, so nothing more is played after it. The demonstration's countdown is set at set-up
  // only.
  pz_ctrl* ctrl = puzzle_ctrl;
  for (;;) {
    if (ctrl->mode_flags & PZ_LEAVE) go(p_pz_mode_exit, 0.0f);
    if (demonstration() && --ctrl->demo_ticks <= 0) go(p_pz_mode_exit, 0.0f);
    if (!pz_mode_play_tick(ctrl)) break;
    rvproc_sleep(1.0f);
  }
  // Cancels armed super moves and running drops, so that nothing left over goes on while the board
  // explodes.
  for (pz_board& board : ctrl->boards) {
    board.super_armed = 0;
    board.drop_flags &= static_cast<u8>(~PZ_DROP_RUNNING);
  }
  // Prepares the two counters that pz_explosion_tick works down in p_pz_mode_fill.
  ctrl->explosion_delay = kExplosionDelay;
  ctrl->explosion_time = 0.0f;
  pz_start_music_fade(0.0f);
  go(p_pz_mode_who_won, 0.0f);
}

f32 p_pz_mode_who_won() {
  pz_ctrl* ctrl = puzzle_ctrl;
  // Moves stop here, before the result is counted, and stay off until p_pz_mode_start allows them
  // for the next round.
  ctrl->mode_flags &= static_cast<u8>(~PZ_MOVES_ACCEPTED);
  pz_count_round_wins(ctrl);
  go(p_pz_mode_fill, 0.0f);
}

f32 p_pz_mode_fill() {
  // Waits for the explosion, then decides between the end of the match, a return to the
  // demonstration and another round.
  pz_ctrl* ctrl = puzzle_ctrl;
  while (!pz_explosion_tick(ctrl)) rvproc_sleep(1.0f);
  if (pz_match_over(ctrl)) {
    // The loser's explosion gets a second to settle, then the fighters up to 359 ticks to finish.
    rvproc_sleep(60.0f);
    sleep_until(SERVICE(puzzle_services, fighter_round_over), kRoundOverWait);
    go(p_pz_mode_endofgame, 0.0f);
  }
  if (!(ctrl->mode_flags & PZ_BUTTON_PRESSED)) {
    // Nobody pressed a button all round: the game was left alone.
    if (game_save_loop_count > 0) ck_do_profile_save();
    // From here on the mode counts as a demonstration, so the exit takes the attract route. That
    // route does not save, which is why the save comes first.
    g_game_info.flags[4] |= GI4_ATTRACT_DEMO;
    SERVICE(rv_services, atm_reset_current_page)(1);
    go(p_pz_mode_exit, 0.0f);
  }
  if (ctrl->winner_character >= 0) {  // both boards topping out together is nobody's win
    show_winner_caption(ctrl);
    if (pz_character(ctrl->winner_character)->win_speech >= 0)
      snd_req(pz_character(ctrl->winner_character)->win_speech);
  }
  // The new sequence has to be in place before p_pz_mode_clear deals the next pieces. If it is
  // refused the match is left rather than played on.
  if (!pz_choose_sequence(ctrl, &puzzle_array_table_local)) go(p_pz_mode_exit, 0.0f);
  rvproc_sleep(180.0f);
  // The caption has been up for 180 ticks and must be gone before the next round's messages.
  remove_results(ctrl);
  sleep_until(SERVICE(puzzle_services, fighter_round_over), kNextRoundWait);
  pz_send_event(0, 18);
  go(p_pz_mode_clear, 0.0f);
}

f32 p_pz_mode_endofgame() {
  pz_ctrl* ctrl = puzzle_ctrl;
  // Counts this fight towards the next profile save, which the exit makes once the count reaches
  // five.
  ++game_save_loop_count;
  // Equal scores give index 1. A match between players has a winner by now, but a demonstration
  // can end with both boards topped out.
  const s32 winning = ctrl->boards[0].round_wins > ctrl->boards[1].round_wins ? 0 : 1;
  const s32 loser = 1 - winning;
  winner = winning + 1;
  // Read once, so that the finisher and the blood pictures further down agree even though the
  // process sleeps in between.
  const bool blood = get_blood_level() > 0;
  if (blood) {
    snd_stop(g_puzzle_music);
    g_puzzle_music = 0;
    ctrl->finisher_sound = snd_req(kFinisherSound);
    // Dims the surroundings in 27 ticks. The steps of 8 run from 255 to 47, as the next would be
    // 39, so the background stays faintly visible during the finisher.
    for (s32 alpha = 255; alpha >= 40; alpha -= 8) {
      SERVICE(puzzle_services, background_alpha)(alpha);
      auto fade_pictures = [alpha](std::span<item> pictures) {
        for (item& picture : pictures)
          if (rvhdr* p = item_check(&picture))
            pfx_2d_obj_set_alpha(reinterpret_cast<rvpdata_screen_obj*>(p), static_cast<u8>(alpha));
      };
      fade_pictures(ctrl->frame_objects);
      fade_pictures(ctrl->win_markers);
      for (item& text : ctrl->score_texts)
        if (rvhdr* t = item_check(&text))
          set_string_obj_alpha(reinterpret_cast<rvpdata_string_obj*>(t), alpha / 255.0f);
      for (item& text : ctrl->name_texts)
        if (rvhdr* t = item_check(&text))
          set_string_obj_alpha(reinterpret_cast<rvpdata_string_obj*>(t), alpha / 255.0f);
      rvproc_sleep(1.0f);
    }
    // Destroyed while still faintly visible; the teardown later finds the items empty.
    for (item& text : ctrl->score_texts) destroy_text(&text);
    for (item& text : ctrl->name_texts) destroy_text(&text);
    // The winner's event comes before the wait for his final strike, which ends after 1199 ticks
    // at the latest.
    pz_send_event(winning, 10);
    sleep_until(SERVICE(puzzle_services, fighter_endstrike_over), kEndOfMatchWait);
    snd_stop(ctrl->finisher_sound);
    ctrl->finisher_sound = 0;
    snd_req(kFinisherEndSound);
  }
  // The run of wins shown by make_captions in the next match. One lost match sets it back to 0.
  ++info_of(winning)->puzzle_count;
  info_of(loser)->puzzle_count = 0;
  pz_show_results(winning);
  rvproc_sleep(180.0f);
  if (blood) {
    snd_req(kBloodSound);
    constexpr s32 kBloodX[2] = {128, 384};
    for (s32 k = 0; k < 2; ++k) {
      destroy_picture(&ctrl->blood_pictures[k]);
      if (rvpdata_screen_obj* picture =
              art_picture(PZ_START_PICTURE_ID, kBloodArt[k], kBloodX[k], 176))
        item_set(&ctrl->blood_pictures[k], &picture->hdr);
    }
  }
  const bool computer = computer_board(board_of(0)) || computer_board(board_of(1));
  const bool human_won = computer && !computer_board(board_of(winning));
  const s32 status[2] = {p1_profile_status, p2_profile_status};
  // The award needs a human winner against the computer and a profile in use, since it is paid to
  // that profile.
  if (human_won && status[winning] == 1) {
    rvproc_sleep(180.0f);
    award_zells_to_player(winning, g_game_info.award_amount, g_game_info.award_kind);
    show_zell_award(winning, g_game_info.award_amount, g_game_info.award_kind, 0x3F);
    // Lifts the count to the limit, so that the new balance is saved on the way out instead of
    // some fights later.
    game_save_loop_count = kFightsBeforeSave;
    SERVICE(puzzle_services, reset_wagering)();
    rvproc_sleep(60.0f);
  } else if (!computer && g_game_info.bet_amount > 0) {
    rvproc_sleep(180.0f);
    // The kind is fetched before reset_wagering is called. If it is outside the currencies no
    // counter moves, but the wager is still cleared.
    const s32 kind = SERVICE(puzzle_services, wager_kind)();
    const u32 bet = static_cast<u32>(g_game_info.bet_amount);
    if (kind >= 0 && kind < CURRENCY_KINDS) {
      player_profile* profiles[2] = {&p1_profile, &p2_profile};
      // Counts stop at their largest value rather than wrap.
      auto add = [](u32& count, u32 amount) { count = count > ~amount ? ~0u : count + amount; };
      // A bet of 50 adds 100 to the winner's wallet but 50 to his winnings record. Only the record
      // of the loser changes here, not his wallet.
      add(profiles[winning]->wallet[kind], 2 * bet);
      add(profiles[winning]->won_by_wager[kind], bet);
      add(profiles[loser]->lost_by_wager[kind], bet);
      show_zell_award(winning, g_game_info.bet_amount, kind, 0x3F);
    }
    game_save_loop_count = kFightsBeforeSave;
    SERVICE(puzzle_services, reset_wagering)();
    rvproc_sleep(60.0f);
  }
  go(p_pz_mode_exit, 120.0f);
}

f32 p_pz_mode_exit() {
  // The way out for finished matches, failed set-ups, demonstrations and the pause menu alike.
  // ctrl may be null, so each use is guarded. The flags and the result are copied first, because
  // the block is freed further down.
  pz_ctrl* ctrl = puzzle_ctrl;
  pz_send_event(0, 3);
  const bool asked_by_pause = ctrl && (ctrl->mode_flags & PZ_EXIT_ASKED);
  bool computer = false, human_won = false;
  if (ctrl) {
    remove_results(ctrl);
    const pz_board& first = ctrl->boards[0];
    const pz_board& second = ctrl->boards[1];
    computer = computer_board(&first) || computer_board(&second);
    // Against the computer this picks the board that is not the computer's. Between two humans the
    // names mean nothing, and human_won stays false.
    const pz_board& human = computer_board(&first) ? second : first;
    const pz_board& other = computer_board(&first) ? first : second;
    human_won = computer && human.round_wins > other.round_wins;
  }
  __mini_game_display_ctrl = 0;
  // Must run before the teardown, as it reads the round wins and the best values from the boards.
  pz_update_plyr_profile_status();
  minigame_puzzlefighter_destroy();
  pfxsystem_widescreen_offset(0, 0);
  // Whoever asked for the exit chooses the destination, so the process only idles. Nothing below
  // runs, and the game state is not popped here.
  if (asked_by_pause) go(p_idle, 1000.0f);  // the caller jumps elsewhere

  const bool demo = demonstration();
  if (demo) {
    fade_to_black(12, 1);
    pop_game_state();
    jump_to(JUMP_ATTRACT, SERVICE(main_loop_services, p_attract_mode));
  }
  pop_game_state();
  bool ladder_finished = false;
  // Advancing the ladder changes the player's position, so it happens only after a real win and
  // once per exit.
  if (computer && human_won) {
    pz_loss_in_a_row = 0;
    ladder_finished = SERVICE(puzzle_services, advance_ladder_position)() != 0;
  }
  // The first three cases end in a call that does not return, so they need no break. The player
  // select goes on below the switch.
  switch (pz_exit_destination(demo, computer, human_won, ladder_finished)) {
    case PZ_EXIT_LADDER:
      if (game_save_loop_count >= kFightsBeforeSave) ck_do_profile_save();
      jump_to(JUMP_MENUS, SERVICE(puzzle_services, p_ladder_select));
    case PZ_EXIT_CREDITS:
      g_game_info.flags[1] &= static_cast<u8>(~GI1_LADDER_COMPLETE);
      fade_to_black(8, 1);
      // Finishing the ladder saves at once, without waiting for five fights.
      ck_do_profile_save();
      jump_to(JUMP_CREDITS, SERVICE(menu_services, p_credits_screen));
    case PZ_EXIT_CONTINUE:
      if (game_save_loop_count >= kFightsBeforeSave) ck_do_profile_save();
      // Counts the defeats in a row against the computer; a win sets it back to 0 above.
      ++pz_loss_in_a_row;
      go(SERVICE(puzzle_services, do_continue), 0.0f);
    case PZ_EXIT_PSELECT:
    case PZ_EXIT_ATTRACT: break;
  }
  if (game_save_loop_count >= kFightsBeforeSave) ck_do_profile_save();
  jump_to(JUMP_MENUS, SERVICE(menu_services, p_pz_pselect));
}

// ---- Profile counters --------------------------------------------------------------------------

void pz_update_plyr_profile_status() {
  // Adds the match to the profiles of the human players. It is meant to run once, before the
  // teardown, since each call counts another match.
  pz_ctrl* ctrl = puzzle_ctrl;
  if (!ctrl) return;
  const bool computer = computer_board(&ctrl->boards[0]) || computer_board(&ctrl->boards[1]);
  for (s32 player = 0; player < 2; ++player) {
    const pz_board& board = ctrl->boards[player];
    const pz_board& other = ctrl->boards[1 - player];
    pz_profile_stats* stats = board.profile_stats;
    if (!stats || computer_board(&board)) continue;
    // Winning needs strictly more rounds than the other board.
    const bool won = board.round_wins > other.round_wins;
    u32& count = computer ? (won ? stats->computer_wins : stats->computer_losses)
                          : (won ? stats->human_wins : stats->human_losses);
    // Goes up by one and stops at PZ_STAT_MAX; a stored count above that is brought down to it.
    count = std::min(count + (count < PZ_STAT_MAX ? 1u : 0u), PZ_STAT_MAX);
    // Keeps the better of the old and new values. A negative board value is taken as 0 first,
    // because the cast to u32 would turn it into a huge record.
    stats->best_chain = std::min(
        std::max(stats->best_chain, static_cast<u32>(std::max(board.best_chain, 0))), PZ_STAT_MAX);
    stats->best_attack =
        std::min(std::max(stats->best_attack, static_cast<u32>(std::max(board.best_attack, 0))),
                 PZ_STAT_MAX);
  }
}

void pz_report_at_end() {
  // The match line appears only while a match exists; the profile line follows on its own whenever
  // player 1 has a profile in use.
  if (const pz_ctrl* ctrl = puzzle_ctrl) {
    s32 pieces[2] = {};
    puzzle_fighter_get_num_blocks_on_screen(&pieces[0], &pieces[1]);
    OSReport("duelforge: puzzle: round wins %d-%d; scores %d-%d; pieces %d-%d; round tick %d\n",
             int(ctrl->boards[0].round_wins), int(ctrl->boards[1].round_wins), int(ctrl->scores[0]),
             int(ctrl->scores[1]), int(pieces[0]), int(pieces[1]), int(ctrl->round_ticks));
  }
  if (p1_profile_status != 1) return;
  const auto* stats = reinterpret_cast<const pz_profile_stats*>(p1_profile.puzzle_counters);
  std::string wallet;
  for (u32 count : p1_profile.wallet) wallet += " " + std::to_string(count);
  OSReport(
      "duelforge: puzzle: player 1 against the computer %u-%u, against players %u-%u; "
      "wallet%s\n",
      stats->computer_wins, stats->computer_losses, stats->human_wins, stats->human_losses,
      wallet.c_str());
}

// ---- The music fade ----------------------------------------------------------------------------

void pz_set_music_volume(f32 volume) {
  // The volume is remembered even without a tune playing, because the fade reads its starting
  // point from here.
  if (puzzle_ctrl) puzzle_ctrl->music_volume = volume;
  if (g_puzzle_music) set_snd_vol(g_puzzle_music, kMusicVolumeId, volume);
}

f32 p_puzzle_music_fade() {
  // Moves the volume one step towards its target per tick. Returning 1 asks for another turn on
  // the next tick, and -1 ends the process.
  pz_ctrl* ctrl = puzzle_ctrl;
  if (!ctrl) return -1.0f;
  f32 volume = ctrl->music_volume;
  const f32 target = ctrl->music_target;
  if (volume < target) {
    volume = std::min(volume + 0.01f, target);
  } else if (volume > target) {
    volume -= 0.01f;
    // Arriving from above stops the tune, whatever the target, so a fade down can't be used just
    // to make the music quieter.
    if (volume <= target) {
      volume = target;
      snd_stop(g_puzzle_music);
      g_puzzle_music = 0;
    }
  }
  pz_set_music_volume(volume);
  // Comparing floats for equality works here because both branches assign the target itself on
  // arrival.
  return volume == target ? -1.0f : 1.0f;
}

void pz_start_music_fade(f32 target) {
  pz_ctrl* ctrl = puzzle_ctrl;
  if (!ctrl) return;
  ctrl->music_target = target;
  // An older fade would pull the volume the other way, so only one may run at a time.
  destroy_rvprocs_pid_from_list(PID_PZ_MUSIC_FADE, &ctrl->processes);
  rvproc* process =
      _create_rvproc_generic_nostack(PID_PZ_MUSIC_FADE, 31, p_puzzle_music_fade, 0, nullptr);
  if (process) {
    // Put into the block's list, so that the teardown destroys it together with the block.
    rv_insert(as_rvhdr(process), &ctrl->processes);
    return;
  }
  // Without a process a fade-out becomes an immediate stop, so the music does not play on. A
  // fade-in leaves the volume where it stood.
  if (target == 0.0f) {
    snd_stop(g_puzzle_music);
    g_puzzle_music = 0;
  }
}

// ---- Start messages ----------------------------------------------------------------------------

f32 p_puzzle_fighter_fight_msg() {
  // One tick of a zooming message: it grows until it passes its largest scale, then goes on
  // growing while it fades, and removes itself.
  auto* data = reinterpret_cast<fight_msg_data*>(apdata);
  auto* picture =
      data ? reinterpret_cast<rvpdata_screen_obj*>(item_check(&data->picture)) : nullptr;
  // The next message destroys the picture of the one before, and this process then ends on its
  // own.
  if (!picture) return -1.0f;
  data->scale += data->zoom_step;
  picture->scale_x = picture->scale_y = data->scale;
  picture->x -= data->x_step;
  picture->y += data->y_step;
  if (data->scale > data->largest_scale) {
    data->alpha -= data->fade_step;
    // Tested before the cast, since a negative alpha turned into u8 would come out as nearly
    // opaque.
    if (data->alpha < 0) {
      destroy_screen_obj(picture);
      return -1.0f;
    }
    pfx_2d_obj_set_alpha(picture, static_cast<u8>(data->alpha));
  }
  return 1.0f;
}

s32 puzzle_fighter_mode_start(s32 message) {
  // Shows a message and returns how many ticks the caller should wait. Messages 0 to 3 stand still
  // and ask for 120; 4 to 9 zoom and fade under their own process and return 1, so the caller need
  // not wait. An unknown number, or no match, gives 0.
  pz_ctrl* ctrl = puzzle_ctrl;
  if (!ctrl || message < 0 || message > 9) return 0;
  // There is one message at a time. This also ends the zoom of an earlier one, whose process then
  // finds no picture.
  destroy_picture(&ctrl->start_picture);
  if (message >= 1 && message <= 3) {
    if (rvpdata_screen_obj* picture =
            art_picture(PZ_START_PICTURE_ID, pz_message_art(message), 200, 285))
      item_set(&ctrl->start_picture, &picture->hdr);
    snd_req(kRoundSounds[message - 1]);
    // Returned even if the picture could not be loaded, so the pace of the opening stays the same.
    return 120;
  }
  if (message == 0) {
    if (rvpdata_screen_obj* picture = art_picture(PZ_START_PICTURE_ID, pz_message_art(0), 95, 275))
      item_set(&ctrl->start_picture, &picture->hdr);
    return 120;
  }
  rvpdata_screen_obj* picture = art_picture(PZ_START_PICTURE_ID, pz_message_art(message), 290, 250);
  if (!picture) return 1;
  picture->scale_x = picture->scale_y = 0.1f;
  pfx_2d_obj_set_alpha(picture, 255);
  item_set(&ctrl->start_picture, &picture->hdr);
  rvhdr* data = nullptr;
  rvproc* process = _create_rvproc_generic_nostack(PID_PZ_FIGHT_MSG, 31, p_puzzle_fighter_fight_msg,
                                                   sizeof(fight_msg_data), &data);
  if (!process) {
    // Without its process the picture would stand there tiny and never fade, so it is taken away.
    destroy_picture(&ctrl->start_picture);
    return 1;
  }
  auto* d = reinterpret_cast<fight_msg_data*>(data);
  item_set(&d->picture, &picture->hdr);
  d->scale = 0.1f;
  d->alpha = 255;
  if (message == 4) {
    // Growing from 0.1 by 0.04 passes 1.0 on tick 23, and alpha falls from 255 by 10 until it is
    // below zero on tick 48.
    d->zoom_step = 0.04f, d->largest_scale = 1.0f, d->x_step = 5, d->y_step = 0, d->fade_step = 10;
  } else {
    // Here the growth passes 0.95 on tick 29 and the picture is gone on tick 50.
    d->zoom_step = 0.03f, d->largest_scale = 0.95f, d->x_step = 6, d->y_step = 1, d->fade_step = 12;
  }
  rv_insert(as_rvhdr(process), &ctrl->processes);
  return 1;
}

// ---- What the rest of the game calls -----------------------------------------------------------

void xfer_puzzle_exit(s32 flag) {
  // Sends the mode process to its exit from another process. With flag 0 the exit picks the
  // destination by the result; with any other value it only tears down and leaves the jump to the
  // caller.
  pz_ctrl* ctrl = puzzle_ctrl;
  if (!ctrl) return;
  if (flag) ctrl->mode_flags |= PZ_EXIT_ASKED;
  if (rvhdr* process = item_check(&ctrl->mode_process))
    xfer_proc(reinterpret_cast<rvproc*>(process), p_pz_mode_exit);
  // Gives the mode process three ticks to tear down before the caller goes on. This sleeps, so
  // flag 1 may be used only from a process that can sleep.
  if (flag == 1) rvproc_sleep(3.0f);
}

void cleanup_minigame_system() {
  // Unlike the teardown, this just drops the pointer; the functions that test it then do nothing.
  SERVICE(puzzle_services, fighters_cleanup)();
  puzzle_ctrl = nullptr;
  __mini_game_display_ctrl = 0;
}

void load_puzzle_champion_screen() {
  snd_req(kChampionSound);
  load_art_section_by_name(kChampionSlot, "pz_champion.sec");
  // The second picture starts 512 to the right of the first, at 448 instead of -64, so the two
  // stand side by side as one image.
  rvpdata_screen_obj* pictures[2] = {
      load_named_2d_pfxobj_xy(kChampionSlot, PZ_START_PICTURE_ID, "PZ_CHAMPION_A", 0, -64, -16,
                              kMessageLayer),
      load_named_2d_pfxobj_xy(kChampionSlot, PZ_START_PICTURE_ID, "PZ_CHAMPION_B", 0, 448, -16,
                              kMessageLayer)};
  // Half an image is not shown: if either picture is missing the wait and the fade are skipped.
  if (pictures[0] && pictures[1]) {
    rvproc_sleep(960.0f);
    // Steps from 255 down to 1 in 128 ticks.
    for (s32 alpha = 255; alpha >= 0; alpha -= 2) {
      for (rvpdata_screen_obj* picture : pictures)
        pfx_2d_obj_set_alpha(picture, static_cast<u8>(alpha));
      rvproc_sleep(1.0f);
    }
  }
  // Removes whatever was loaded, including a single picture whose partner is missing.
  for (rvpdata_screen_obj* picture : pictures)
    if (picture) destroy_screen_obj(picture);
}

void minigame_set_bgnd_y_value(s32 first, s32 second) {
  // Moves the two board backgrounds. Without a match, or for a background that no longer exists,
  // nothing happens.
  if (!puzzle_ctrl) return;
  const s32 y[2] = {first, second};
  for (s32 i = 0; i < 2; ++i)
    if (rvhdr* picture = item_check(&puzzle_ctrl->board_backgrounds[i]))
      reinterpret_cast<rvpdata_screen_obj*>(picture)->y = y[i];
}

void minigame_get_bgnd_y_value(s32* first, s32* second) {
  // A value without a background is left unwritten, so the caller has to give both variables a
  // value beforehand.
  if (!puzzle_ctrl) return;
  s32* out[2] = {first, second};
  for (s32 i = 0; i < 2; ++i)
    if (rvhdr* picture = item_check(&puzzle_ctrl->board_backgrounds[i]))
      *out[i] = reinterpret_cast<rvpdata_screen_obj*>(picture)->y;
}

void minigame_event() {}
