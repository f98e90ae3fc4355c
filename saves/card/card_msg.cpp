// card_msg.cpp -- the card's message boxes: the 47 message ids with their texts, layouts and
// answers, the pop-up screen, the freezing of the game around a question and the pump that takes
// its answer.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "audio/game/game_sound.h"
#include "fight/game/game_info.h"
#include "fight/pads/pads.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/section/section.h"
#include "platform/os.h"
#include "platform/sdl/gx.h"
#include "platform/sdl/vi.h"
#include "saves/card/memcard.h"

s32 mcard_msg_active;
s32 mcard_hault_msg_active;
s32 mcard_msg_answer[MCARD_MSG_COUNT];
s32 mcard_msg_player[MCARD_MSG_COUNT];

namespace {

constexpr s32 CONFIRM_SOUND = 6821;
constexpr s32 REMOVE_POPUP_EVENT = 8107;
constexpr s32 PROGRESS_READ_TICKS = 120;  // a progress message stays this long after its end
constexpr s32 MIDDLE_SLEEP_TICKS = 60;
constexpr s32 TITLE_LIMIT = 256, BODY_LIMIT = 512, OPTIONS_LIMIT = 128;
constexpr s32 POPUP_TYPE_DEFAULT = 2;
constexpr s32 NAME_CHARS = sizeof(player_profile::name) - 1;
constexpr char UNSET_TEXT[] = "uninitalized";

// The menu actions a question may take, in the order the answer routine tests them: a later one
// pressed in the same frame overwrites an earlier one's answer.
constexpr s32 kAnswerActions[] = {MENU_ACTION_CONFIRM, MENU_ACTION_BACK, MENU_ACTION_THIRD};
constexpr s8 NOT_TAKEN = -1;  // the action does not answer this message
constexpr s8 CLOSES = 0;      // the action closes the message without an answer

enum msg_flags : u8 {
  HALTS = 1,         // waits for an answer; else a progress message
  NAMES_PLAYER = 2,  // only the named player's pad answers
  ENDS_ITSELF = 4,   // ended as mcard_msg_end would, once answered
};

// A message: its kind, the ticks a progress message sleeps once shown, the card texts, the
// layout (another in one language) and the answer of each menu action (confirm, back, third).
// Texts are composed from templates: "{n}" is card text n, "{slot}" the slot's name, "{caller}"
// the caller's text (a blank when none), "{player}" text 110 or 109 for the named player,
// "{name:n}" the profile's name (card text n when it is empty); everything else is itself.
struct msg_def {
  u8 flags;
  s16 wait;
  s16 title;  // -1: no message shows this id
  const char* body;
  const char* options;
  s8 type;
  s8 type_language, language_type;  // this language (-1 none) takes this layout instead
  s8 answers[3];
};

constexpr s8 N = NOT_TAKEN;
constexpr s8 kLanguageSpanish = 1, kLanguageGerman = 2, kLanguageFrench = 3;

#define HALT(title, body, options, type, a0, a1, a3)            \
  {                                                             \
    HALTS, 0, title, body, options, type, -1, 0, { a0, a1, a3 } \
  }
#define PROGRESS(wait, title, body, type)                   \
  {                                                         \
    0, wait, title, body, nullptr, type, -1, 0, { N, N, N } \
  }
#define NONE                                              \
  {                                                       \
    HALTS, 0, -1, nullptr, nullptr, 0, -1, 0, { N, N, N } \
  }

constexpr char kRetryOrContinue[] = "{18} {caller} {19} {21}";
constexpr char kProfileNotFound[] = "{5}{player}  {6}{name:111}{7}{8}";

// clang-format off
const msg_def kMessages[MCARD_MSG_COUNT] = {
  /* 0 */ {0, 0, -1, nullptr, nullptr, 0, -1, 0, {N, N, N}},
  /* 1 */ {0, 0, -1, nullptr, nullptr, 0, -1, 0, {N, N, N}},
  /* 2 */ {HALTS | NAMES_PLAYER, 0, 4, "{5}{player}{6}{name:111}{7}", "{16}", 12, -1, 0, {1, 2, N}},
  /* 3 */ PROGRESS(180, 9, "{10} {caller}{11}", 9),
  /* 4 */ HALT(12, "{13} {slot}{14}", "{17}", 12, 1, 2, N),
  /* 5 */ HALT(23, "{24} {slot} {25}", "{26} {caller} {27} {28}", 11, 1, 2, 3),
  /* 6 */ PROGRESS(90, 29, "{30} {slot}{31}", 8),
  /* 7 */ PROGRESS(90, 32, "{33} {slot} {34}", 9),
  /* 8 */ PROGRESS(90, 35, "{36} {slot} {37}", 9),
  /* 9 */ PROGRESS(90, 38, "{39} {slot}{40}", 9),
  /* 10 */ PROGRESS(30, 41, "{42} {slot}{43}", 6),
  /* 11 */ PROGRESS(30, 44, "{45} {slot}{46}", 9),
  /* 12 */ HALT(47, "{48} {slot}{49}", kRetryOrContinue, 12, 1, 2, N),
  /* 13 */ HALT(60, "{61} {slot} {62}", "{63} {caller} {64} {65}", 11, 1, 2, 3),
  /* 14 */ HALT(66, "{67} {slot} {68}", "{18} {caller} {19} {20}", 11, 1, 2, 3),
  /* 15 */ HALT(69, "{70} {slot} {71}", kRetryOrContinue, 5, 1, 2, N),
  /* 16 */ HALT(72, "{73} {slot}{74}", kRetryOrContinue, 12, 1, 2, N),
  /* 17 */ HALT(82, "{83} {slot} {84}", kRetryOrContinue, 12, 1, 2, N),
  /* 18 */ {HALTS | ENDS_ITSELF, 0, 75, "{76} {slot} {77} 1 {78} 58 {79}",
            "{18} {caller} {19}   {80}\n{81}   ", 11, -1, 0, {1, 2, 3}},
  /* 19 */ HALT(85, "{86} {slot}{87}", "{17}", 8, 1, 2, N),
  /* 20 */ PROGRESS(60, 88, "{89} {slot}{90}", 9),
  /* 21 */ PROGRESS(60, 91, "{92} {slot} {93}", 9),
  /* 22 */ HALT(94, "{95} {slot} {96}", "{16}", 5, 1, 2, N),
  /* 23 */ NONE,
  /* 24 */ NONE,
  /* 25 */ {HALTS | ENDS_ITSELF, 0, 50, "{51}", kRetryOrContinue, 11, -1, 0, {1, 2, N}},
  /* 26 */ NONE,
  /* 27 */ {HALTS | ENDS_ITSELF, 0, 104, "{105}", "{15}", 11, -1, 0, {CLOSES, N, N}},
  /* 28 */ NONE,
  /* 29 */ HALT(56, "{57} 1 {58} 58 {59}", "{22}, {21}", 11, 1, 2, N),
  /* 30 */ {HALTS, 0, 113, "{114}", "{127}", 5, kLanguageGerman, 4, {1, 2, N}},
  /* 31 */ HALT(115, "{116}", "{17}", 5, 1, 2, N),
  /* 32 */ {HALTS | NAMES_PLAYER, 0, 4, kProfileNotFound, "{127}", 11, -1, 0, {1, 2, N}},
  /* 33 */ HALT(117, "{118}{name:129}{119}", "{120}", 11, 2, 1, N),
  /* 34 */ HALT(121, "{122}", "{126}", 12, 2, 1, N),
  /* 35 */ HALT(123, "{124}", "{125}", 12, CLOSES, N, N),
  /* 36 */ {HALTS | NAMES_PLAYER, 0, 4, kProfileNotFound, "{128}", 11, -1, 0, {1, 2, N}},
  /* 37 */ PROGRESS(1, 136, "{39} {slot}{40}", 9),
  /* 38 */ PROGRESS(90, 130, "  ", 2),
  /* 39 */ PROGRESS(90, 131, nullptr, 12),
  /* 40 */ PROGRESS(90, 134, nullptr, 2),
  /* 41 */ PROGRESS(90, 135, nullptr, 5),
  /* 42 */ {HALTS | ENDS_ITSELF, 0, 137, "{138}", "{17}", 9, kLanguageSpanish, 2, {1, 2, N}},
  /* 43 */ {HALTS, 0, 139, "{140}", "{15}", 11, kLanguageFrench, 10, {CLOSES, N, N}},
  /* 44 */ HALT(141, "{142} {slot} {143}", "{144}", 11, 2, 2, 1),
  /* 45 */ PROGRESS(90, 32, nullptr, 9),
  /* 46 */ PROGRESS(90, 35, nullptr, 9),
};
// clang-format on

#undef HALT
#undef PROGRESS
#undef NONE

// What a message's texts name besides the card texts.
struct msg_args {
  s32 device = -1;
  const char* caller = nullptr;
  s32 player = 0;
  const char* name = nullptr;
};

// The composed text. It holds more than the pop-up takes, so that a text too long for it is
// refused there rather than cut here.
struct composer {
  char text[2 * BODY_LIMIT];
  size_t length = 0;

  void add(const char* s, size_t n) {
    n = std::min(n, sizeof text - 1 - length);
    std::memcpy(text + length, s, n);
    length += n;
  }
  void add(const char* s) { add(s, std::strlen(s)); }
};

const char* card_text(s32 row) { return hux_find_text(row, HUX_TEXT_CARD); }

// Composes a template (see msg_def) into the composer's text.
const char* compose(composer& out, const char* pattern, const msg_args& args) {
  out.length = 0;
  for (const char* p = pattern; *p;) {
    const char* open = std::strchr(p, '{');
    if (!open) {
      out.add(p);
      break;
    }
    out.add(p, size_t(open - p));
    const char* close = std::strchr(open, '}');
    const char* field = open + 1;
    const size_t n = size_t(close - field);
    if (n == 4 && !std::strncmp(field, "slot", 4)) {
      out.add(get_device_reference_name(args.device));
    } else if (n == 6 && !std::strncmp(field, "caller", 6)) {
      out.add(args.caller ? args.caller : " ");
    } else if (n == 6 && !std::strncmp(field, "player", 6)) {
      out.add(card_text(args.player == 0 ? 110 : 109));
    } else if (!std::strncmp(field, "name:", 5)) {
      const size_t length = args.name ? strnlen(args.name, NAME_CHARS) : 0;
      if (length)
        out.add(args.name, length);
      else
        out.add(card_text(std::atoi(field + 5)));
    } else {
      out.add(card_text(std::atoi(field)));
    }
    p = close + 1;
  }
  out.text[out.length] = '\0';
  return out.text;
}

bool valid_id(s32 id) { return id >= 0 && id < MCARD_MSG_COUNT; }

bool halts(s32 id) { return valid_id(id) && (kMessages[id].flags & HALTS); }

// The pads of the two player-info records.
s32 player_pad(s32 player) { return g_game_info.players[player == 0 ? 0 : 1].port; }

// The answer routine of the message on screen: a new press of one of its actions answers it.
void answer_routine(s32 id) {
  const msg_def& m = kMessages[id];
  const bool named = m.flags & NAMES_PLAYER;
  for (s32 i = 0; i < s32(std::size(kAnswerActions)); ++i) {
    if (m.answers[i] == NOT_TAKEN) continue;
    const s32 action = kAnswerActions[i];
    const bool pressed = named ? check_switch_action(player_pad(mcard_msg_player[id]), action)
                               : check_switch_action(player_pad(0), action) ||
                                     check_switch_action(player_pad(1), action);
    if (!pressed) continue;
    eat_switch_action(player_pad(0), action);
    eat_switch_action(player_pad(1), action);
    snd_req(CONFIRM_SOUND);
    mcard_hault_msg_active = 0;
    pause_procs(0);
    mcard_msg_remove_screen();
    if (m.answers[i] != CLOSES) mcard_msg_answer[id] = m.answers[i];
  }
}

// Waits for the answer where the process stands. A caller that cannot sleep (no process, or one
// without a stack) gets no answer; the message stays up for the pump.
void wait_for_answer(s32 id) {
  if (!aproc || !rvproc_has_stack(aproc)) {
    OSReport("Card message %d: shown where nothing can wait for its answer\n", int(id));
    return;
  }
  do {
    rvproc_sleep(1.0f);
  } while (mcard_hault_msg_active);
}

// Shows message id with its texts and waits as its kind says; its answer word afterwards.
s32 show(s32 id, const msg_args& args = {}) {
  const msg_def& m = kMessages[id];
  init_memcard_msg_screen();
  composer text;
  set_memcard_popup_message_title_text(card_text(m.title));
  set_memcard_popup_message_body_text(m.body ? compose(text, m.body, args) : "");
  set_memcard_popup_message_options_text(m.options ? compose(text, m.options, args) : "");
  set_memcard_popup_message_type(hux_get_language() == m.type_language ? m.language_type : m.type);
  fire_up_memcard_mesage_screen();
  mcard_msg_active = id;
  mcard_msg_answer[id] = 0;
  if (m.flags & NAMES_PLAYER) mcard_msg_player[id] = args.player == 0 ? 0 : 1;
  if (m.flags & HALTS) {
    prepare_for_haulting_message();
    wait_for_answer(id);
  } else {
    prepare_for_sleeping_message();
    rvproc_sleep(f32(m.wait));
  }
  const s32 answer = mcard_msg_answer[id];
  if (m.flags & ENDS_ITSELF) mcard_msg_end();
  return answer;
}

msg_args on_device(s32 device, const char* caller = nullptr) {
  msg_args args;
  args.device = device;
  args.caller = caller;
  return args;
}

msg_args of_player(s32 player, const char* name) {
  msg_args args;
  args.player = player;
  args.name = name;
  return args;
}

}  // namespace

// ---- The pop-up
// -----------------------------------------------------------------------------------

void set_memcard_popup_message_title_text(const char* text) {
  set_popup_title_text(text && std::strlen(text) < TITLE_LIMIT ? text : UNSET_TEXT);
}
void set_memcard_popup_message_body_text(const char* text) {
  set_popup_message_text(text && std::strlen(text) < BODY_LIMIT ? text : UNSET_TEXT);
}
void set_memcard_popup_message_options_text(const char* text) {
  set_popup_options_text(text && std::strlen(text) < OPTIONS_LIMIT ? text : UNSET_TEXT);
}
void set_memcard_popup_message_type(s32 type) {
  set_popup_type(type >= 0 && type < POPUP_TYPES ? type : POPUP_TYPE_DEFAULT);
}

const char* memcard_popup_screen() {
  const s32 scheme = get_current_section_memory_scheme();
  switch (scheme) {
    case SMM_TARVEL: return MCARD_POPUP_ADVENTURE;
    case SMM_MENU:
    case SMM_OSSARY:
    case SMM_ATTRACT:
    case SMM_PSELECT: return MCARD_POPUP_COMMON;
    default:
      if (scheme == SMM_RV_CHESS_ARTTOOL || scheme > SMM_PSELECT)
        vdebug_print_message("Current scheme is: %d\n", int(scheme));
      return MCARD_POPUP_PAUSE;
  }
}

void mcard_msg_read() {}

void init_memcard_msg_screen() {
  fire_screen_forge_event(REMOVE_POPUP_EVENT, 0);
  screen_engine_process_events();
  turn_all_rumble_motors_off();
}

void fire_up_memcard_mesage_screen() {
  load_screen(memcard_popup_screen(), get_pause_menu_ssh(), nullptr, 0);
}

void mcard_msg_remove_screen() { fire_screen_forge_event(REMOVE_POPUP_EVENT, 0); }

// ---- Freezing and resuming
// ------------------------------------------------------------------------

void prepare_for_haulting_message() {
  mcard_hault_msg_active = 1;
  if (aproc) aproc->flags &= ~RVPROC_RUN_PAUSED;
  pause_procs(1);
  push_game_state(GAME_STATE_HELD_BY_MESSAGE);  // nothing when already on top
}

void prepare_for_sleeping_message() {
  mcard_hault_msg_active = 0;
  if (aproc) aproc->flags |= RVPROC_RUN_PAUSED;
}

void recover_from_message() {
  f_writing_to_memcard = 0;
  if (aproc) aproc->flags &= ~RVPROC_RUN_PAUSED;
  pause_procs(0);
  // Only a question pushes the held state, but a flow may end on a progress message shown after
  // one (the format's confirmation, then its progress): the state goes whichever message ends.
  if (get_game_state() == GAME_STATE_HELD_BY_MESSAGE) pop_game_state();
  mcard_hault_msg_active = 0;
}

// ---- The pump and the end
// -------------------------------------------------------------------------

s32 is_this_a_hault_message() { return halts(mcard_msg_active) ? 1 : 0; }

s32 is_mcardmsg_active() {
  return is_this_a_hault_message() ? mcard_hault_msg_active : s32(mcard_msg_active != 0);
}

s32 ck_mcard_msg() { return mcard_hault_msg_active; }

void clear_mcard_msg_active() { mcard_msg_active = 0; }

void mcard_msg_handler() {
  if (!valid_id(mcard_msg_active)) {
    mcard_hault_msg_active = 0;
    pause_procs(0);
    mcard_msg_remove_screen();
    return;
  }
  const s32 disabled = get_controller_disabled_state();
  turn_controllers_on();
  answer_routine(mcard_msg_active);
  reapply_controller_disabled_state(disabled);
}

void mcard_msg_end() {
  if (!mcard_msg_active) return;
  if (!is_this_a_hault_message()) rvproc_sleep(f32(PROGRESS_READ_TICKS));
  mcard_msg_remove_screen();
  recover_from_message();
  f_writing_to_memcard = 0;
  mcard_msg_active = 0;
}

void mcard_msg_middle_sleep(s32 kind, s32 caller) {
  if (caller == 0 && (kind == 7 || kind == 8)) return;
  if (mcard_msg_active == MCARD_MSG_SAVE || mcard_msg_active == MCARD_MSG_AUTO_SAVE)
    rvproc_sleep(f32(MIDDLE_SLEEP_TICKS));
}

// ---- The messages
// ---------------------------------------------------------------------------------

s32 mcard_msg_card_gone(s32 player, const char* name) { return show(2, of_player(player, name)); }
void mcard_msg_no_storage(const char* text) { show(3, on_device(-1, text)); }
s32 mcard_msg_no_file(s32 device) { return show(4, on_device(device)); }
s32 mcard_msg_crc_failure(const char* text, s32 device) { return show(5, on_device(device, text)); }
void mcard_msg_deleting_file(s32 device) { show(6, on_device(device)); }
void mcard_msg_delete_successful(s32 device) { show(7, on_device(device)); }
void mcard_msg_delete_failed(s32 device) { show(8, on_device(device)); }
void mcard_msg_save(s32 device) { show(MCARD_MSG_SAVE, on_device(device)); }
void mcard_msg_create(s32 device) { show(10, on_device(device)); }
void mcard_msg_deleting_data(s32 device) { show(11, on_device(device)); }
s32 mcard_msg_mu_removed(const char* text, s32 device) { return show(12, on_device(device, text)); }
s32 mcard_msg_sys_corrupt(const char* text, s32 device) {
  return show(13, on_device(device, text));
}
s32 mcard_msg_another_market(const char* text, s32 device) {
  return show(14, on_device(device, text));
}
s32 mcard_msg_card_damaged(const char* text, s32 device) {
  return show(15, on_device(device, text));
}
s32 mcard_msg_wrong_device(const char* text, s32 device) {
  return show(16, on_device(device, text));
}
s32 mcard_msg_incompatible_card(const char* text, s32 device) {
  return show(17, on_device(device, text));
}
s32 mcard_msg_format_confirmation(s32 device) { return show(19, on_device(device)); }
void mcard_msg_formating(s32 device) { show(20, on_device(device)); }
void mcard_msg_format_successful(s32 device) { show(21, on_device(device)); }
s32 mcard_msg_format_failed(s32 device) { return show(22, on_device(device)); }
s32 gc_boot_space_check(const char* text) { return show(25, on_device(-1, text)); }
void mcard_msg_name_conflict() { show(27); }
s32 mcard_msg_no_cards_at_settings() { return show(29); }
s32 mcard_msg_save_error_tarv_region() { return show(30); }
s32 mcard_msg_quit_confirmation() { return show(31); }
s32 mcard_msg_save_no_card_tarv_region_hault(s32 player, const char* name) {
  return show(32, of_player(player, name));
}
s32 mcard_msg_cant_enter_tarvel(const char* name) { return show(33, of_player(0, name)); }
s32 mcard_msg_profile_reset_confirmation() { return show(34); }
void mcard_msg_profile_damaged_in_tarvel() { show(35); }
s32 mcard_msg_load_no_card_tarv_region_hault(s32 player, const char* name) {
  return show(36, of_player(player, name));
}
void mcard_msg_auto_save(s32 device) { show(MCARD_MSG_AUTO_SAVE, on_device(device)); }
void mcard_msg_save_successful() { show(38); }
void mcard_msg_save_failed() { show(39); }
void mcard_msg_create_successful() { show(40); }
void mcard_msg_create_failed() { show(41); }
s32 mcard_msg_confirm_erase() { return show(42); }
void mcard_msg_card_inaccessable_in_tarv() { show(43); }
s32 mcard_msg_card_changed_at_format(s32 device) { return show(44, on_device(device)); }
void mcard_msg_delete_successful_generic() { show(45); }
void mcard_msg_delete_failed_generic() { show(46); }

s32 gc_no_space_routine(const char* text, s32 device) {
  switch (show(18, on_device(device, text))) {
    case 2: return 1;
    case 3: manage_memory_card_restart(device);
    default: return 0;
  }
}

void manage_memory_card_restart(s32 device) {
  const char* image = device == CARD_SLOT_A || device == CARD_SLOT_B ? card_host_image(device) : "";
  OSReport(
      "Memory card: the card in %s is the image '%s'; free space on it with cardtool. The game "
      "restarts now.\n",
      get_device_reference_name(device), image);
  snd_stop_all();
  GXDrawDone();
  VISetBlack(TRUE);
  VIFlush();
  VIWaitForRetrace();
  OSResetSystem(OS_RESET_HOTRESET, 0, TRUE);
}
