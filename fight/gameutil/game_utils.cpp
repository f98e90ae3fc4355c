// game_utils.cpp -- the movie table and the calls that play its movies, the currency awards and
// their display, the arena finishing move's flag, and the glue that saves and loads profiles.

#include <cstring>
#include <limits>

#include "audio/game/game_sound.h"
#include "audio/movie/movie.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "fight/pads/pads.h"
#include "fight/util/util.h"
#include "frontend/client/client.h"
#include "kernel/file/hvfile.h"
#include "particles/twod/pfx2d.h"
#include "saves/card/memcard.h"
#include "scene/twod/twod.h"

// Plays movies, pays and shows currency awards, and saves and loads player profiles. A movie
// number becomes a table row, then a request with a checked path and player name, and play_movie
// acts on the row's kind. load_profile starts p_load_profile as a process and sleeps until it
// writes an answer into profile_load_state. The status and slot that process leaves in the
// player's globals are what save_profile later depends on, so a profile must have been loaded from
// a card before it can be saved. Storage and front-end work goes through the service table defined
// here.
SERVICE_TABLE_DEFINE(gameutil_services, GAMEUTIL_SERVICES, fight_gameutil);

// ---- Movies ----------------------------------------------------------------------------------

namespace {

// The fields are positional, so a change to movie_info_row's order must be followed in these
// helpers. The trailing 1 is the value given to the texture player.
constexpr movie_info_row mode_movie(const char* name) {
  return {name, 256, 256, nullptr, 0, 0, MOVIE_ON_TEXTURE, 1};
}
constexpr movie_info_row vault_movie(const char* name) {
  return {name, 640, 480, nullptr, 0, 0, MOVIE_FULL_SCREEN, 0};
}
constexpr movie_info_row character_movie(const char* name) {
  return {name, 640, 400, nullptr, 0, 0, MOVIE_FULL_SCREEN, 0};
}
constexpr movie_info_row title_movie(const char* name, const char* wide) {
  return {name, 640, 480, wide, 704, 480, MOVIE_FULL_SCREEN, 0};
}

// The screen engine's movie numbers: the four mode movies, the logo and the title.
constexpr s32 screen_engine_movie_table[SCREEN_ENGINE_MOVIES] = {0, 1, 2, 3, 42, 41};
// Both numberings reach the same row: 204 becomes 4, which the table maps to row 42, LOGON.SFD; 4
// itself gives the same.
constexpr s32 SCREEN_ENGINE_MOVIE_BASE = 200;
constexpr s32 MOVIE_TEXTURE_SLOT = 0;

// The test is on the name alone and is case-sensitive. The character movies also begin with "V_",
// so they share the vault's folder.
bool is_vault_movie(const char* name) {
  return std::strncmp(name, "V_", 2) == 0 || std::strncmp(name, "VP_", 3) == 0;
}

// A movie's name is a plain file name of its folder.
bool plain_file_name(const char* name) {
  // The name is appended to a folder, so a separator, a colon or a dot entry would make the path
  // mean something other than a file in that folder.
  if (!name || !*name || std::strpbrk(name, "/\\:")) return false;
  return std::strcmp(name, "..") != 0 && std::strcmp(name, ".") != 0;
}

// Joins prefix and name into out; false when it does not fit.
bool join(char (&out)[MOVIE_PATH_BYTES], const char* prefix, const char* name) {
  const size_t a = std::strlen(prefix), b = std::strlen(name);
  // The >= keeps one byte for the terminator, which the b + 1 copy brings along. After the 14
  // characters of "/ossarymovies/", a name of 241 characters still fits and one of 242 does not. A
  // refusal leaves out untouched.
  if (a + b >= sizeof out) return false;
  std::memcpy(out, prefix, a);
  std::memcpy(out + a, name, b + 1);
  return true;
}

// Existence is tested by opening the file for reading and closing it again, so a file that cannot
// be opened counts as missing.
bool file_exists(const char* path) {
  hvFile* file = hvFileOpen(path, hvFileOpenModeToFlags("r"));
  if (!file) return false;
  hvFileClose(file);
  return true;
}

}  // namespace

const movie_info_row movie_info[MOVIE_COUNT] = {
    mode_movie("ARCADE.SFD"),
    mode_movie("CHESS.SFD"),
    mode_movie("PUZZLE.SFD"),
    mode_movie("TARVEL.SFD"),
    {"OPENINGN.SFD", 640, 400, "OPENINGW.SFD", 736, 320, MOVIE_FULL_SCREEN, 0},
    vault_movie("V_FORGE.SFD"),
    vault_movie("V_ANVIL.SFD"),
    vault_movie("V_EMBERS.SFD"),
    vault_movie("V_CRUCIBLE.SFD"),
    vault_movie("V_TEMPER.SFD"),
    vault_movie("V_QUENCH.SFD"),
    vault_movie("V_BELLOWS.SFD"),
    vault_movie("V_SLAG.SFD"),
    vault_movie("V_INGOT.SFD"),
    vault_movie("V_HAMMER.SFD"),
    vault_movie("V_TONGS.SFD"),
    vault_movie("V_RIVET.SFD"),
    vault_movie("V_SPARKS.SFD"),
    vault_movie("V_CINDER.SFD"),
    vault_movie("VP_SKETCH01.SFD"),
    vault_movie("VP_SKETCH02.SFD"),
    vault_movie("VP_SKETCH03.SFD"),
    vault_movie("VP_SKETCH04.SFD"),
    vault_movie("VP_SKETCH05.SFD"),
    vault_movie("VP_SKETCH06.SFD"),
    vault_movie("VP_SKETCH07.SFD"),
    vault_movie("VP_SKETCH08.SFD"),
    vault_movie("VP_SKETCH09.SFD"),
    vault_movie("VP_SKETCH10.SFD"),
    vault_movie("VP_SKETCH11.SFD"),
    vault_movie("VP_SKETCH12.SFD"),
    character_movie("V_CHAR01.SFD"),
    character_movie("V_CHAR02.SFD"),
    character_movie("V_CHAR03.SFD"),
    character_movie("V_CHAR04.SFD"),
    character_movie("V_CHAR05.SFD"),
    character_movie("V_CHAR06.SFD"),
    character_movie("V_CHAR07.SFD"),
    character_movie("V_CHAR08.SFD"),
    character_movie("V_CHAR09.SFD"),
    character_movie("V_CHAR10.SFD"),
    title_movie("TITLEN.SFD", "TITLEW.SFD"),
    title_movie("LOGON.SFD", "LOGOW.SFD"),
    title_movie("QUADN.SFD", "QUADW.SFD"),
    title_movie("TITLEFN.SFD", "TITLEFW.SFD"),
};

bool movie_request_for_row(const movie_info_row* row_in, movie_request* out) {
  // The display is never wide on this system: the wide names are never chosen.
  const movie_info_row& row = *row_in;
  out->row = &row;
  // Both strings are emptied first, so a refused row does not show an earlier request's text. A
  // texture movie keeps an empty path, as its file is not looked for here.
  out->path[0] = out->name[0] = '\0';
  if (!plain_file_name(row.name)) return false;
  if (row.kind != MOVIE_FULL_SCREEN) return join(out->name, "", row.name);
  // V_FORGE.SFD gets the path "/ossarymovies/V_FORGE.SFD" for the existence check and the name
  // "OSSARY\V_FORGE.SFD" for the player.
  if (is_vault_movie(row.name))
    return join(out->path, "/ossarymovies/", row.name) && join(out->name, "OSSARY\\", row.name);
  return join(out->path, "/movies/", row.name) && join(out->name, "", row.name);
}

bool movie_request_for(s32 index, movie_request* out) {
  return movie_request_for_row(&movie_info[index >= 0 && index < MOVIE_COUNT ? index : 0], out);
}

// A result of 0 does not mean that nothing started: a texture movie returns 0 after its play call.
// The skip test is passed on for full-screen movies only.
s32 play_movie(s32 index, movie_skip_fn* skip) {
  movie_request request;
  if (!movie_request_for(index, &request)) return 0;
  const movie_info_row& row = *request.row;
  switch (row.kind) {
    case MOVIE_ON_TEXTURE:
      rvMovieTexPlay(MOVIE_TEXTURE_SLOT, request.name, row.width, row.height, 0, row.value);
      return 0;
    case MOVIE_FULL_SCREEN:
      if (!file_exists(request.path)) return 0;
      Simple_MoviePlayFullScreen(request.name, row.width, row.height, skip);
      return 1;
    default: return 0;
  }
}

s32 screen_engine_movie_row(s32 movie) {
  if (movie >= SCREEN_ENGINE_MOVIE_BASE) movie -= SCREEN_ENGINE_MOVIE_BASE;
  return movie >= 0 && movie < SCREEN_ENGINE_MOVIES ? screen_engine_movie_table[movie] : -1;
}

void screen_engine_play_movie(s32 movie) {
  const s32 row = screen_engine_movie_row(movie);
  // The test is needed because play_movie would turn -1 into row 0 and play the first mode movie.
  if (row >= 0) play_movie(row, nullptr);
}

// ---- Currency --------------------------------------------------------------------------------

namespace {

player_profile& profile_of(s32 player) { return player == 0 ? p1_profile : p2_profile; }

// Compares with the room left before adding, so the sum cannot wrap. From 4294967290 the room is
// 5, and adding 10 gives 4294967295. The amount must not be negative, since the cast would make it
// huge; award_zells_to_player checks that first.
u32 add_capped(u32 count, s32 amount) {
  const u32 room = std::numeric_limits<u32>::max() - count;
  return u32(amount) > room ? std::numeric_limits<u32>::max() : count + u32(amount);
}

constexpr s32 ZELL_PICTURE_LAYER = 48;
constexpr s32 ZELL_BAR_LAYER = 49;
constexpr s32 ZELL_AMOUNT_FONT = 29;
constexpr s32 ZELL_AMOUNT_LAYER = 1;

// The amounts on screen, one a side; a text object shows its caller's characters.
char zell_award_text[2][16];

}  // namespace

void award_zells_to_player(s32 player, s32 amount, s32 kind) {
  // kind indexes both the wallet and the earned totals, so it is checked before either is touched.
  if (kind < 0 || kind >= ZELL_KINDS || amount < 0) return;
  player_profile& profile = profile_of(player);
  profile.wallet[kind] = add_capped(profile.wallet[kind], amount);
  profile.earned[kind] = add_capped(profile.earned[kind], amount);
  g_game_info.last_award = g_game_info.award_amount;
}

zell_award_layout zell_award_position(s32 side, s32 amount) {
  const s32 x = side == 0 ? 50 : screen_width - 150;
  // The amount is right-aligned, so its anchor moves 9 pixels right to make space for a fourth
  // digit: on side 0, 999 ends at x 165 and 1000 at x 174.
  return {x, x + (amount > 999 ? 124 : 115)};
}

void show_zell_award(s32 side, s32 amount, s32 kind, s32 y) {
  if (kind < 0 || kind >= ZELL_KINDS) return;
  const zell_award_layout at = zell_award_position(side, amount);
  if (const char* picture = SERVICE(gameutil_services, ladder_zell_type_to_string)(kind))
    load_named_2d_pfxobj_xy(ZELL_AWARD_SLOT, ZELL_AWARD_ID, picture, 0, at.x, y,
                            ZELL_PICTURE_LAYER);
  load_named_2d_pfxobj_xy(ZELL_AWARD_SLOT, ZELL_AWARD_ID, "LAD_ZELLBAR", 0, at.x - 1, y,
                          ZELL_BAR_LAYER);
  // The text object reads this buffer for as long as it is shown, so it must outlive the call. A
  // second award on the same side rewrites the characters an earlier text there is still using.
  char* text = zell_award_text[side == 0 ? 0 : 1];
  format_text(text, sizeof zell_award_text[0], "%d", {fmt_d(amount)});
  string_right_xy(ZELL_AWARD_ID, ZELL_AMOUNT_FONT, text, at.amount_x, y + 4, ZELL_AMOUNT_LAYER);
  if (get_game_state() != GAME_STATE_LADDER)
    snd_req(mode_of_play == MODE_OF_PLAY_PUZZLE ? ZELL_AWARD_PUZZLE_SOUND : ZELL_AWARD_SOUND);
}

// ---- The arena finishing move ------------------------------------------------------------------

s32 get_level_endstrike_done_flag_state() {
  return (g_game_info.flags[0] & GI0_ARENA_FINISHER_DONE) != 0 ? 1 : 0;
}

void set_level_endstrike_done_flag_state(s32 on) {
  // Only bit 0 counts, so a value of 2 clears the flag. The other bits of the byte are kept.
  if (on & 1)
    g_game_info.flags[0] |= GI0_ARENA_FINISHER_DONE;
  else
    g_game_info.flags[0] &= u8(~GI0_ARENA_FINISHER_DONE);
}

// ---- Profiles ----------------------------------------------------------------------------------

s32 profile_load_state[2] = {};

namespace {

constexpr s32 SAVE_MESSAGE_TEXT = 48;
constexpr s32 SAVE_MESSAGE_TABLE = 1;
constexpr s32 SAVE_TYPE_ADVENTURE = 2;
constexpr s32 SAVE_TYPE_ADVENTURE_ALL = 8;

// References, not copies: a write through a profile_books lands in the player's globals. That is
// how load_profile and p_load_profile, each with its own profile_books, see one another's changes.
struct profile_books {
  s32& status;
  s32& device;
  s32& slot;
  s32& load;
};
profile_books books_of(s32 player) {
  return player == 0 ? profile_books{p1_profile_status, p1_profile_device, p1_profile_slot,
                                     profile_load_state[0]}
                     : profile_books{p2_profile_status, p2_profile_device, p2_profile_slot,
                                     profile_load_state[1]};
}

// Guards the indexes into storage_status and its profiles. A card of -1, the answer for a refused
// save or a profile not found, fails here too.
bool valid_location(s32 card, s32 slot) {
  return card >= 0 && card < CARD_NUM_SLOTS && slot >= 0 && slot < MEMCARD_PROFILE_SLOTS;
}

// What p_load_profile is handed: the player, and copies of the code and the name.
struct load_profile_data {
  rvhdr hdr;
  s32 player;
  u8 code[PROFILE_CODE_SYMBOLS];
  char name[PROFILE_NAME_BYTES];
};
static_assert(sizeof(load_profile_data) <= PROC_CREATE_DATA_BYTES);

}  // namespace

s32 save_profile(s32 player, s32 type) {
  if (mode_of_play == MODE_OF_PLAY_ADVENTURE_FIGHT) return 0;
  const profile_books books = books_of(player);
  // Status 1 is set by p_load_profile when it finds the profile on a card; without it there is no
  // slot to write back to.
  if (books.status != 1) return 0;
  const bool adventure_save = mode_of_play == MODE_OF_PLAY_ADVENTURE &&
                              (type == SAVE_TYPE_ADVENTURE || type == SAVE_TYPE_ADVENTURE_ALL);
  // The service picks the card, while the slot stays the one recorded at loading.
  const s32 card = adventure_save
                       ? SERVICE(gameutil_services, validate_tarv_save_location)(player, type)
                       : SERVICE(gameutil_services, validate_save_location)(player, type);
  if (!valid_location(card, books.slot)) {
    SERVICE(gameutil_services, cancel_pending_save)();
    return 0;
  }
  // The profile is copied into the card's image in memory before the service is called, because
  // the service writes the card's profile block.
  memory_save_profile(player, &storage_status[card].card_image.profiles[books.slot]);
  return SERVICE(gameutil_services, save_to_memcard_w_error)(
      card, type, hux_find_text(SAVE_MESSAGE_TEXT, SAVE_MESSAGE_TABLE));
}

// Each save stands alone: a refusal for player 0 does not stop player 1's, and neither result is
// reported.
void save_both_profiles(s32 type) {
  save_profile(0, type);
  save_profile(1, type);
}

s32 game_save_loop_count = 0;

void ck_do_profile_save() {
  fade_to_black(12, 1);
  save_both_profiles(2);
  // The count restarts whether or not the saves succeeded.
  game_save_loop_count = 0;
}

s32 load_profile(s32 player, const u8 code[PROFILE_CODE_SYMBOLS], const char* name) {
  // Any non-zero player becomes 1 here, as the value also travels to the loader and on to the
  // storage services.
  player = player == 0 ? 0 : 1;
  profile_books books = books_of(player);
  // The old profile's records are cleared before the search, so a failed load leaves a status of 0
  // and save_profile refuses. The load state must read RUNNING before the wait below, which ends
  // as soon as it reads anything else.
  books.status = 0;
  books.device = books.slot = -1;
  books.load = PROFILE_LOAD_RUNNING;
  rvproc* loader = proc_create(p_load_profile, PID_LOAD_PROFILE);
  if (!loader) return books.load = PROFILE_LOAD_ERROR;
  item loader_item;
  item_set(&loader_item, &loader->hdr);
  // Filled before the first sleep below, which is when the loader gets its turn. The name is cut
  // to 10 characters, leaving the last byte for the terminator.
  auto* data = reinterpret_cast<load_profile_data*>(kiq_generic_pdata);
  data->player = player;
  if (code) std::memcpy(data->code, code, sizeof data->code);
  if (name) std::strncpy(data->name, name, sizeof data->name - 1);
  // The loader answers in its first turn; one that died without answering, or hangs, is an error.
  for (s32 waited = 0; books.load == PROFILE_LOAD_RUNNING; waited++) {
    // The loop condition looks at the answer first, so a loader that answered and then ended is
    // not taken for a failure. Only one that is gone with the state still RUNNING, or still there
    // after 1800 sleeps, is an error.
    rvhdr* running = item_check(&loader_item);
    if (!running || waited == PROFILE_LOAD_TIMEOUT_TICKS) {
      // A loader that hangs is destroyed so that it cannot write an answer after the error has
      // been returned.
      if (running) rvhdr_destroy(running);
      return books.load = PROFILE_LOAD_ERROR;
    }
    rvproc_sleep(1.0f);
  }
  // The rumble setting follows the profile only on success; otherwise the player's current setting
  // stays.
  if (books.load == PROFILE_LOAD_DONE)
    (player == 0 ? p1_rumble_on : p2_rumble_on) = profile_of(player).rumble ? 1 : 0;
  fire_screen_forge_event(PROFILE_LOADED_EVENT, 0);
  return books.load;
}

f32 p_load_profile() {
  const auto* data = reinterpret_cast<const load_profile_data*>(apdata);
  if (!data) return -1.0f;
  const s32 player = data->player;
  profile_books books = books_of(player);
  // The card states are refreshed here unless the scanner process is running.
  if (!find_rvproc_pid(PID_STORAGE_SCANNER)) update_storage_status(0);
  s32 card = -1, slot = -1;
  const s32 answer = SERVICE(gameutil_services, scan_storage_for_code)(player, data->code,
                                                                       data->name, &card, &slot);
  // An answer of 0 means only that the search was carried out; the location tells whether the
  // profile was found, so both are tested.
  if (answer == 0 && valid_location(card, slot)) {
    books.status = 1;
    books.device = card;
    books.slot = slot;
    books.load = PROFILE_LOAD_DONE;
    SERVICE(gameutil_services, mark_profile_as_in_use)(card, slot);
    memory_load_profile(player, &storage_status[card].card_image.profiles[slot]);
    fire_screen_forge_event(PROFILE_LOADED_EVENT, 0);
  } else {
    // An answer of 0 with no valid location and an answer of 1 both become not found; an answer of
    // 2, for example, becomes an error.
    books.load = answer == 0 || answer == 1 ? PROFILE_LOAD_NOT_FOUND : PROFILE_LOAD_ERROR;
  }
  return -1.0f;
}
