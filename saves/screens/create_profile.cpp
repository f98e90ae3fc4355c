// create_profile.cpp -- the create-profile screen's process and the name keyboard, icon and sigil
// entry its widgets call: the name typed on a 39-key keyboard over a default "PLAYER n", an icon,
// a six-symbol sigil entered twice, and the card the profile is written to.

#include <cstdio>
#include <cstring>

#include "audio/game/game_sound.h"
#include "fight/game/game_info.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/pads/pads.h"
#include "frontend/menus/menus.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_services.h"
#include "saves/screens/screens.h"
#include "scene/twod/twod.h"

// Runs profile creation as one process that steps through numbered stages, while the screen's
// widgets feed it from outside through small setter functions. Keys change player_name and
// name_entry_done; accept and back arrive in button_answer, which the waiting loops poll once per
// tick and clear. The name, icon and sigil stay in globals until the card stage copies them into a
// free slot of the card image and saves it. The process needs a valid pprofile_player and its pad
// before any stage runs, and the ways out that follow push_game_state must pop that state again.
#define DIGIT_KEY(n) \
  { "NUM_0" #n, char('0' + n) }
#define LETTER_KEY(c) \
  { "CHARACTER_" #c, (#c)[0] }
// Row order carries meaning: rows 0 to 36 type their character, row 37 (KEY_DELETE) erases and the
// last row ends the entry. A typing key added after the space would have to move KEY_DELETE too,
// since pp_name_entry_proces_char_entry tells the kinds apart by row number alone.
const pne_key pne_alpha_data_table[KEYBOARD_KEYS] = {
    DIGIT_KEY(0),           DIGIT_KEY(1),           DIGIT_KEY(2),           DIGIT_KEY(3),
    DIGIT_KEY(4),           DIGIT_KEY(5),           DIGIT_KEY(6),           DIGIT_KEY(7),
    DIGIT_KEY(8),           DIGIT_KEY(9),           LETTER_KEY(A),          LETTER_KEY(B),
    LETTER_KEY(C),          LETTER_KEY(D),          LETTER_KEY(E),          LETTER_KEY(F),
    LETTER_KEY(G),          LETTER_KEY(H),          LETTER_KEY(I),          LETTER_KEY(J),
    LETTER_KEY(K),          LETTER_KEY(L),          LETTER_KEY(M),          LETTER_KEY(N),
    LETTER_KEY(O),          LETTER_KEY(P),          LETTER_KEY(Q),          LETTER_KEY(R),
    LETTER_KEY(S),          LETTER_KEY(T),          LETTER_KEY(U),          LETTER_KEY(V),
    LETTER_KEY(W),          LETTER_KEY(X),          LETTER_KEY(Y),          LETTER_KEY(Z),
    {"CHARACTER_SPC", ' '}, {"CHARACTER_DEL", '_'}, {"CHARACTER_END", '\0'}};
#undef LETTER_KEY
#undef DIGIT_KEY

s32 pprofile_player = 0, pprofile_pad = NO_PORT;
char player_name[NAME_CHARS + 1] = "__________";
// Index of the next position to fill, 0 to NAME_CHARS; at 10 the name is full and further typing
// keys are ignored.
s32 pne_char_position = 0;
// Set while player_name still holds a default: the next typing or delete key then clears the whole
// name instead of editing it.
s32 first_button_press = 1;
s32 name_entry_done = 0;
u8 player_icon = 0;
u8 player_sigil[SIGIL_SYMBOLS], player_confirm_sigil[SIGIL_SYMBOLS];
s32 player_sigil_current_digit = 0, player_confirm_sigil_current_digit = 0;
// One-place mailbox from the widgets: 0 nothing yet, 1 accept, 2 back. A loop that waits on it
// clears it first, so an answer left from an earlier stage is not taken for a new one.
s32 button_answer = 0;
s32 select_location_done = 0;

namespace {

constexpr s32 QUIT_QUESTION_TICKS = 45;
constexpr s32 CARD_POLL_TICKS = 31;
constexpr s32 PLAYER_TEXT = 11;  // general text "PLAYER"
constexpr s32 DEFAULT_NAMES = 99;

void clear_name() {
  std::memset(player_name, '_', NAME_CHARS);
  player_name[NAME_CHARS] = '\0';
}

void set_stage(s32 stage) {
  ppc_set_stage_value(stage);
  fire_screen_forge_event(SCREEN_STAGE_EVENT, 0);
}

// Event arguments count players from 1, while pprofile_player counts from 0.
void fire_code_state() { fire_screen_forge_event(CODE_STATE_EVENT, pprofile_player + 1); }

// The name as typed: up to the first "_" of the ten positions.
void typed_name(const char* name, char out[NAME_CHARS + 1]) {
  // The whole buffer is zeroed first, so the result is always ended and the bytes after the name
  // are zeros. "BOB_______" gives "BOB", and "PLAYER 1__" keeps its space and gives "PLAYER 1".
  std::memset(out, 0, NAME_CHARS + 1);
  for (s32 i = 0; i < NAME_CHARS && name[i] != '\0' && name[i] != '_'; ++i) out[i] = name[i];
}

// 1 when a used card profile that nobody has loaded carries exactly this name.
s32 name_on_a_free_profile(const char* name) {
  for (s32 device = 0; device < CARD_NUM_SLOTS; ++device)
    for (s32 slot = 0; slot < MEMCARD_PROFILE_SLOTS; ++slot) {
      const player_profile& p = storage_status[device].card_image.profiles[slot];
      // A slot in use is passed over even when its name is equal, so a loaded profile does not
      // block the name.
      if (!p.slot_used || storage_status[device].in_use[slot]) continue;
      char card_name[PROFILE_NAME_TEXT];
      copy_profile_name(card_name, sizeof card_name, p.name);
      if (std::strcmp(card_name, name) == 0) return 1;
    }
  return 0;
}

// The quit question over a stage: 1 when the player chose to leave.
bool quit_asked() {
  button_answer = 0;
  fire_screen_forge_event(QUIT_QUESTION_EVENT, 0);
  // button_answer was cleared before the question opened, so an answer given during this sleep is
  // kept and read right after it.
  rvproc_sleep(QUIT_QUESTION_TICKS);
  for (;;) {
    if (button_answer == 1) return true;
    if (button_answer == 2) {
      fire_screen_forge_event(QUIT_QUESTION_CLOSE_EVENT, 0);
      // Without this the same 2 would reopen the question at once in the caller's loop.
      button_answer = 0;
      return false;
    }
    rvproc_sleep(1);
  }
}

// Waits for accept (1) or back (2) on a stage; back opens the quit question when `quit` is set.
// 1 accept, 2 back (without the question), 0 leave.
s32 wait_for_answer(bool quit) {
  button_answer = 0;
  for (;;) {
    if (button_answer == 1) return 1;
    if (button_answer == 2) {
      if (!quit) return 2;
      if (quit_asked()) return 0;
    }
    rvproc_sleep(1);
  }
}

bool valid_player(s32 player) { return player == 0 || player == 1; }

// `entered` tells whether push_game_state has run; popping without it would take off a state this
// process did not push. Control does not come back to the caller, so code placed after a call is
// not reached.
[[noreturn]] void leave_creation(bool entered) {
  turn_all_ports_on();
  turn_controllers_on();
  if (entered) pop_game_state();
  set_mode_of_play(MODE_OF_PLAY_MENUS);
  fade_to_black(8, 1);
  // The process also comes here when the player number is bad, and that number must not index the
  // player array.
  if (valid_player(pprofile_player))
    g_game_info.players[pprofile_player].control_state = PLYR_CONTROL_COMPUTER;
  gamelogic_jump(JUMP_MENUS, p_main_menu);
  rvproc_die();
}

// Six symbols into `sigil`, shown through the player's code state.
void enter_sigil(u8 sigil[SIGIL_SYMBOLS], s32* count) {
  // Both the first entry and each confirmation try start from an empty sigil and a code state of
  // 0. pprofile_player indexes profile_code_state unchecked here, so it must already be valid.
  std::memset(sigil, 0, SIGIL_SYMBOLS);
  *count = 0;
  profile_code_state[pprofile_player] = 0;
  fire_code_state();
  while (*count < SIGIL_SYMBOLS) {
    // Sleeping before the read means that no press is taken on the tick the entry starts.
    rvproc_sleep(1);
    take_sigil_press(pprofile_pad, sigil, count);
  }
  rvproc_sleep(1);
}

}  // namespace

void pp_name_entry_proces_char_entry(const char* key) {
  if (!key) return;
  s32 row = -1;
  for (s32 r = 0; r < KEYBOARD_KEYS && row < 0; ++r)
    if (std::strcmp(pne_alpha_data_table[r].name, key) == 0) row = r;
  if (row < 0) return;
  // A key name not found in the table has already returned, so row is 0 to 38 here.
  if (row < KEY_DELETE) {
    if (first_button_press) {
      clear_name();
      first_button_press = 0;
      pne_char_position = 0;
    }
    // On a full name the key is dropped without an event, which also keeps the ending zero at
    // index 10 intact.
    if (pne_char_position < NAME_CHARS) {
      player_name[pne_char_position] = pne_alpha_data_table[row].character;
      fire_screen_forge_event(NAME_CHANGED_EVENT, 0);
      ++pne_char_position;
    }
  } else if (row == KEY_DELETE) {
    if (first_button_press) {
      clear_name();
      first_button_press = 0;
      // Position 1 lets the step below run: it goes back to 0, writes "_" there and sends the
      // event. A delete on the default "PLAYER 1" thus empties the name and the screen is told.
      pne_char_position = 1;
    }
    if (pne_char_position >= 1) {
      --pne_char_position;
      player_name[pne_char_position] = '_';
      fire_screen_forge_event(NAME_CHANGED_EVENT, 0);
    }
  } else if (pne_char_position >= 1) {
    name_entry_done = 1;
  }
}

const char* get_current_create_a_profile_name() { return player_name; }
s32 pne_is_name_already_used() { return 0; }
void ppc_set_button_answer(s32 answer) { button_answer = answer; }
void ppc_set_current_icon_selection(s32 icon) {
  // An icon outside 0 to 24 leaves the earlier choice in place.
  if (icon >= 0 && icon < PROFILE_ICONS) player_icon = u8(icon);
}
s32 ppc_get_code_state() {
  return valid_player(pprofile_player) ? profile_code_state[pprofile_player] : 0;
}

void ppc_transition_pause(s32 on) {
  if (on) {
    turn_controllers_off();
  } else {
    turn_controllers_on();
    // Turning the controllers on is followed by closing the other ports, so only the creating
    // player's pad can drive the screen.
    disable_all_ports_but_me(pprofile_pad);
  }
}

void pne_set_players_name_to_default(char name[NAME_CHARS + 1], s32* position) {
  char candidate[32] = "";
  for (s32 n = 1; n <= DEFAULT_NAMES; ++n) {
    char full[40];
    std::snprintf(full, sizeof full, "%s %d", hux_find_text(PLAYER_TEXT, HUX_TEXT_GENERAL), n);
    // A language whose word leaves no room is cut at ten characters.
    copy_profile_name(candidate, sizeof candidate, full);
    // With "PLAYER 1" on a card and not loaded, n = 2 is tried next. If all 99 are taken the last
    // candidate stays, and the name check in stage 0 then reports the conflict.
    if (!name_on_a_free_profile(candidate)) break;
  }
  const s32 length = s32(std::strlen(candidate));
  std::memset(name, '_', NAME_CHARS);
  // The length is at most NAME_CHARS because copy_profile_name cuts there. "PLAYER 2" fills eight
  // places, giving "PLAYER 2__" and position 8.
  std::memcpy(name, candidate, size_t(length));
  name[NAME_CHARS] = '\0';
  if (position) *position = length;
}

s32 does_name_already_exist(const char* name) {
  if (!name) return 0;
  char typed[NAME_CHARS + 1];
  typed_name(name, typed);
  return name_on_a_free_profile(typed);
}

s32 take_sigil_press(s32 pad, u8 sigil[SIGIL_SYMBOLS], s32* count) {
  // START is tested before the count, so it clears a full sigil as well as a partial one.
  if (check_switch_edge(pad, ROW_START)) {
    std::memset(sigil, 0, SIGIL_SYMBOLS);
    *count = 0;
    if (valid_player(pprofile_player)) {
      profile_code_state[pprofile_player] = 0;
      fire_screen_forge_event(8132 + pprofile_player, pprofile_player + 1);
    }
    fire_code_state();
    return 1;
  }
  if (*count < 0 || *count >= SIGIL_SYMBOLS) return 0;
  // Table order decides when two buttons go down together: one symbol is added per call and the
  // other press is not recorded by it.
  for (const pne_sigil_button& button : pne_sigil_data_table)
    if (check_switch_edge(pad, button.row)) {
      sigil[(*count)++] = button.symbol;
      // The code state equals the number of symbols held, so the third symbol sets it to 3.
      if (valid_player(pprofile_player)) profile_code_state[pprofile_player] = *count;
      fire_code_state();
      return 1;
    }
  return 0;
}

s32 create_profile_on_device(s32 device) {
  if (device < 0 || device >= CARD_NUM_SLOTS) {
    snd_req(SOUND_REFUSED);
    return 0;
  }
  // The card may have been changed since the last poll, so the tests below need a fresh status.
  update_storage_status(0);
  storage_device_status& card = storage_status[device];
  if (card.state != MEMCARD_SUCCESS) return 0;
  if (find_device_display_status(device) != 0 || card.profile_count >= MEMCARD_PROFILE_SLOTS) {
    snd_req(SOUND_REFUSED);
    return 0;
  }
  // Stage 0 made this same check, but the cards may differ by now. The default name is restored
  // together with its position and first_button_press, so that name entry can start over cleanly
  // in stage 0.
  if (does_name_already_exist(player_name)) {
    mcard_msg_name_conflict();
    pne_set_players_name_to_default(player_name, &pne_char_position);
    first_button_press = 1;
    return -1;
  }
  s32 slot = 0;
  while (slot < MEMCARD_PROFILE_SLOTS && card.card_image.profiles[slot].slot_used != 0) ++slot;
  if (slot == MEMCARD_PROFILE_SLOTS) return -2;
  // The slot is reset before its fields are filled; done later it could undo them.
  reset_sg_status(&card, slot);
  player_profile& p = card.card_image.profiles[slot];
  p.icon = player_icon;
  char typed[NAME_CHARS + 1];
  typed_name(player_name, typed);
  std::memcpy(p.name, typed, sizeof p.name);
  std::memcpy(p.sigil, player_sigil, sizeof p.sigil);
  p.slot_used = 1;
  p.identity = rv_random();
  storage_status_change_calculations(device);
  // The save result is kept in the flag that ends the card stage's loop: a failed save leaves it 0
  // and the player can try again.
  select_location_done =
      save_to_memcard_w_error(device, SAVE_KIND_NEW_PROFILE, nullptr, &card.card_image, 0);
  snd_req(SOUND_ACCEPTED);
  return select_location_done ? 1 : 0;
}

f32 p_create_profile() {
  set_mode_of_play(MODE_OF_PLAY_PROFILE_SCREENS);
  turn_controllers_off();
  name_entry_done = 0;
  pprofile_player = menu_player;
  // This exit comes before push_game_state, hence false; the player number is checked before it
  // indexes the player array on the next line.
  if (!valid_player(pprofile_player)) leave_creation(false);
  pprofile_pad = g_game_info.players[pprofile_player].port;
  push_game_state(GAME_STATE_PROFILES);
  g_game_info.players[pprofile_player].control_state = PLYR_CONTROL_HUMAN;
  setup_sound_banks(1);
  wait_for_sound_banks_to_load();
  first_button_press = 1;
  // The icon list opens on its first row: the icon kept must be the one shown.
  player_icon = 0;
  // Done before the default name is picked, because that search passes over profiles marked in
  // use.
  unload_player_profiles();
  pne_set_players_name_to_default(player_name, &pne_char_position);
  SERVICE(menu_services, turn_camera_on)();
  turn_controllers_on();
  disable_all_ports_but_me(pprofile_pad);
  ck_for_controller_removed();
  turn_controllers_off();
  while (is_mcardmsg_active()) rvproc_sleep(1);
  rvproc_sleep(5);
  if (!load_screen(PP_CREATE_SCREEN, SCREENS_ART_SLOT, nullptr, 0)) {
    // Nothing could be entered on it: back to the main menu.
    OSReport("duelforge: the creation screen %s cannot be opened\n", PP_CREATE_SCREEN);
    leave_creation(true);
  }

  run_create_profile_stages();
  leave_creation(true);
}

void run_create_profile_stages() {
  // Each case sets the next stage and breaks; a case that breaks without changing it runs again
  // from its start.
  s32 stage = 0;
  for (;;) {
    switch (stage) {
      case 0: {  // the name
        set_stage(0);
        name_entry_done = 0;
        turn_controllers_on();
        disable_all_ports_but_me(pprofile_pad);
        button_answer = 0;
        while (!name_entry_done) {
          // A refused question has cleared button_answer, so name entry goes on with the typed
          // name untouched.
          if (button_answer == 2 && quit_asked()) return;
          rvproc_sleep(1);
        }
        update_storage_status(0);
        if (does_name_already_exist(player_name)) {
          mcard_msg_name_conflict();
          rvproc_sleep(10);
          // stage is still 0, so the name stage restarts with the typed name kept for editing.
          break;
        }
        stage = 1;
        break;
      }
      case 1: {  // the name confirmed
        turn_controllers_off();
        set_stage(1);
        if (wait_for_answer(false) == 1) {
          // The fill characters become string ends, so "BOB_______" reads as "BOB" from here on.
          // It waits for the accept because going back to stage 0 needs the "_" filling for
          // further editing.
          for (s32 i = 0; i < NAME_CHARS; ++i)
            if (player_name[i] == '_') player_name[i] = '\0';
          stage = 2;
        } else {
          stage = 0;
        }
        break;
      }
      case 2:  // the icon
        set_stage(2);
        // With the quit question on, back never comes out as 2: the result is 1 to go on or 0 to
        // leave.
        if (wait_for_answer(true) == 0) return;
        stage = 3;
        break;
      case 3:  // the sigil
        set_stage(3);
        enter_sigil(player_sigil, &player_sigil_current_digit);
        stage = 4;
        break;
      case 4: {  // its confirmation, three tries
        set_stage(4);
        // Assume failure first: after three wrong tries stage is still 3 and the sigil itself is
        // entered anew, while a match sets 5 and ends the loop.
        stage = 3;
        for (s32 attempt = 0; attempt < SIGIL_TRIES && stage == 3; ++attempt) {
          enter_sigil(player_confirm_sigil, &player_confirm_sigil_current_digit);
          if (std::memcmp(player_sigil, player_confirm_sigil, SIGIL_SYMBOLS) == 0) stage = 5;
        }
        break;
      }
      case 5: {  // the card
        set_sal_cursor(0);
        set_stage(5);
        rvproc_sleep(1);
        reset_format_or_recreate_flags();
        select_location_done = 0;
        button_answer = 0;
        // Stage 6 is both the next stage and the sign to keep waiting, so setting any other stage
        // ends the loop.
        stage = 6;
        for (s32 tick = 1; !select_location_done && stage == 6; ++tick) {
          // The cards are polled on passes 31, 62, 93 and so on instead of every tick, and repair
          // requests are served at the same pace.
          if (tick % CARD_POLL_TICKS == 0) {
            check_format_or_recreate();
            if (update_storage_status(0)) {
              rvproc_sleep(2);
              fire_screen_forge_event(SCREEN_REFRESH_EVENT, 0);
            }
          }
          if (button_answer == 1) {
            // Cleared before the attempt, so one accept makes one attempt even when the card
            // refuses it.
            button_answer = 0;
            const s32 made = create_profile_on_device(get_wls_left_cursor());
            // The name was found in use and has been reset to a default, so the player goes back
            // to the name stage and passes through all later stages again.
            if (made == -1) stage = 0;
            if (made == -2) return;
          } else if (button_answer == 2) {
            if (quit_asked()) return;
          }
          if (!select_location_done && stage == 6) rvproc_sleep(1);
        }
        break;
      }
      // Reached as stage 6 once the save has succeeded; the screen stays up until the player
      // accepts.
      default:  // done
        rvproc_sleep(1);
        fire_screen_forge_event(SCREEN_REFRESH_EVENT, 0);
        rvproc_sleep(1);
        set_stage(6);
        button_answer = 0;
        while (button_answer != 1) rvproc_sleep(1);
        return;
    }
  }
}
