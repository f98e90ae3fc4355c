// card_flow.cpp -- the cards in memory and the save and load flows: a card coming or going, the
// profile block's save with its retries and the file's creation with progress, the settings save,
// the adventure's region blocks, erasing a profile, and finding a player's profile again before
// his save. Every flow blocks the calling process; its questions freeze the rest of the game.

#include <cstring>

#include "audio/game/game_sound.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "frontend/client/client.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "scene/glue/gcutils.h"
#include "saves/card/memcard.h"

namespace {

constexpr s32 EMPTY_NAME_TEXT = 7;  // general text "EMPTY"
constexpr s32 CARD_SCANNER_PID = 0x300B;
// validate_location stops polling as soon as update_storage_status returns 0. After 31 polls it
// goes on with whatever the slots hold.
constexpr s32 MAX_SETTLE_POLLS = 31;  // polls until the slots stop changing
constexpr s32 MAX_WALK_STEPS = 73;    // profile slots looked at for a moved profile
// Numbers every profile slot of every card in one row: device * MEMCARD_PROFILE_SLOTS + slot. Slot
// 0 of device 1 is position MEMCARD_PROFILE_SLOTS; division gives back device 1 and the remainder
// gives back slot 0.
constexpr s32 POSITIONS = CARD_NUM_SLOTS * MEMCARD_PROFILE_SLOTS;
constexpr s32 WRITE_TRIES = 2;

// Percent of the file's creation, written only while save_to_memcard_w_error runs with
// SAVE_KIND_CREATE and read through get_mu_access_progress.
s32 mu_access_progress;

bool valid_device(s32 device) { return device >= 0 && device < CARD_NUM_SLOTS; }
bool valid_slot(s32 slot) { return slot >= 0 && slot < MEMCARD_PROFILE_SLOTS; }
bool in_adventure() { return rv_mode_of_play() == MODE_OF_PLAY_ADVENTURE; }
bool automatic(s32 kind) { return kind == SAVE_KIND_AUTO || kind == SAVE_KIND_ADVENTURE_AUTO; }

// The live profile and its place of player 0 or (any other number) player 1.
struct player_books {
  // The members are references to the globals, so assigning device or slot through a player_books
  // moves the player's real place, not a copy.
  player_profile& profile;
  s32& status;
  s32& device;
  s32& slot;
};
player_books books_of(s32 player) {
  return player == 0
             ? player_books{p1_profile, p1_profile_status, p1_profile_device, p1_profile_slot}
             : player_books{p2_profile, p2_profile_status, p2_profile_device, p2_profile_slot};
}

void set_progress(s32 percent) {
  // The percent is stored before the event is fired, so whoever reacts to the event reads the new
  // value. The sleep then lets other processes run before the next card write.
  mu_access_progress = percent;
  fire_screen_forge_event(MU_PROGRESS_EVENT, 0);
  rvproc_sleep(1.0f);
}

// The free space the card last reported, kept in the slot's record.
void note_space(s32 device, s32 free_blocks, s32 free_files) {
  storage_status[device].free_blocks = u32(free_blocks);
  storage_status[device].free_files = u32(free_files);
}

// One record image written at a logical offset, tried twice.
s32 write_record(s32 device, u32 offset, s32 create, u8* image, u32 length, s32 no_integrity) {
  // Starting from MEMCARD_ERROR makes the loop run at least once. It stops at the first success,
  // so the second try happens only after a failed one.
  s32 result = MEMCARD_ERROR, free_blocks = 0, free_files = 0;
  for (s32 attempt = 0; attempt < WRITE_TRIES && result != MEMCARD_SUCCESS; ++attempt)
    result = save_to_memcard2(device, offset, create, MEMCARD_FILE_NAME, image, length,
                              no_integrity, &free_blocks, &free_files);
  // Noted after a failure too: the record then holds what the last try reported, or 0 where no try
  // filled the values in.
  note_space(device, free_blocks, free_files);
  return result;
}

// The profile block's big-endian image, written with or without its integrity word.
s32 write_profile_block(s32 device, const memcard_profile_block& block, s32 create,
                        s32 no_integrity) {
  // One static buffer serves every call, so two processes must not build a block image at the same
  // time. Each call refills it completely, and the caller's block stays in the machine's own byte
  // order.
  static u8 image[MEMCARD_PROFILE_BLOCK_SIZE];
  memcard_profile_block_to_image(block, image);
  return write_record(device, 0, create, image, MEMCARD_PROFILE_BLOCK_SIZE, no_integrity);
}

// One record read at a logical offset, tried twice; `damaged` as the last read said.
s32 read_record(s32 device, u32 offset, u8* image, u32 length, s32* damaged) {
  s32 result = MEMCARD_ERROR, free_blocks = 0, free_files = 0;
  for (s32 attempt = 0; attempt < WRITE_TRIES && result != MEMCARD_SUCCESS; ++attempt)
    result = load_from_memcard2(device, offset, MEMCARD_FILE_NAME, image, length, &free_blocks,
                                &free_files, damaged);
  note_space(device, free_blocks, free_files);
  return result;
}

// The message a save of that kind shows while it writes.
void writing_message(s32 kind, s32 device) {
  // Each of these messages sleeps its own wait before returning, 30 ticks for the create and
  // delete ones, so the text is already up when the write starts.
  switch (kind) {
    case SAVE_KIND_MENU:
    case SAVE_KIND_NEW_PROFILE:
    case SAVE_KIND_ADVENTURE: mcard_msg_save(device); break;
    case SAVE_KIND_AUTO:
    case SAVE_KIND_ADVENTURE_AUTO: mcard_msg_auto_save(device); break;
    case SAVE_KIND_CREATE: mcard_msg_create(device); break;
    case SAVE_KIND_ERASE_PROFILE:
    case SAVE_KIND_ERASE_REGION: mcard_msg_deleting_data(device); break;
    default: break;
  }
}

// The end of a flow: the message on screen goes, and the writing flag clears even when no message
// was shown (a quiet save), so that a reset is never held back for good.
void end_flow() {
  mcard_msg_end();
  f_writing_to_memcard = 0;
}

// The message 33 path: the player may have his profile erased (33, then 34), and the mode is left.
void region_data_corruption_message_handler() {
  // Message 33 gives 2 for the confirm action and 1 for back, and message 34 uses the same
  // numbers, so the erase needs confirm and then back. The second question is asked only after a 2
  // to the first. Name and place are player 0's in every case.
  if (mcard_msg_cant_enter_tarvel(p1_profile.name) == 2 &&
      mcard_msg_profile_reset_confirmation() == 1)
    erase_player_profile(p1_profile_device, p1_profile_slot);
  // After an erase the message has already ended and this does nothing. Otherwise it takes the
  // question down and releases the held game state.
  mcard_msg_end();
}

// What validate_save_location and its two adventure forms ask when the profile is not found: 1 to
// look again, 0 to give up (the adventure forms leave the mode then).
using not_found_question = s32 (*)(s32 player);

s32 ask_card_gone(s32 player) {
  // Only answer 2 gives up. An answer of 0, which a question returns when nothing could wait for
  // it, counts as looking again.
  return mcard_msg_card_gone(player, books_of(player).profile.name) != 2;
}
s32 ask_tarv_save(s32 player) {
  if (mcard_msg_save_no_card_tarv_region_hault(player, books_of(player).profile.name) != 2)
    return 1;
  // Refusing the confirmation goes back to looking for the profile, so leaving takes two agreeing
  // answers here. The load form below asks no second time.
  if (mcard_msg_quit_confirmation() != 1) return 1;
  quit_from_tarvel();
  return 0;
}
s32 ask_tarv_load(s32 player) {
  if (mcard_msg_load_no_card_tarv_region_hault(player, books_of(player).profile.name) != 2)
    return 1;
  quit_from_tarvel();
  return 0;
}

// Makes the player's device and slot point at his profile. It tries the recorded place first, then
// walks the other positions of both cards' images in memory, and only then asks; a request to look
// again repeats all of it.
s32 validate_location(s32 player, not_found_question ask) {
  player_books books = books_of(player);
  for (;;) {
    // Checked again on every round, because the place is global and
    // check_new_mu_for_in_use_profiles may rewrite it between rounds. A player without a place
    // gets 0 and no question.
    if (!valid_device(books.device) || !valid_slot(books.slot)) return 0;
    // The comparison below uses the images in memory, so these are brought up to date with the
    // cards first.
    for (s32 poll = 0; poll < MAX_SETTLE_POLLS && update_storage_status(0); ++poll) {
    }
    if (same_profile(storage_status[books.device].card_image.profiles[books.slot], books.profile))
      return 1;
    const s32 start = books.device * MEMCARD_PROFILE_SLOTS + books.slot;
    s32 at = start;
    for (s32 step = 0; step < MAX_WALK_STEPS; ++step) {
      // The walk starts one past the recorded place and wraps from POSITIONS - 1 to 0, so later
      // slots are tried before earlier ones. It ends when it comes round to the start or after
      // MAX_WALK_STEPS.
      at = (at + 1) % POSITIONS;
      if (at == start) break;
      const player_profile& p = storage_status[at / MEMCARD_PROFILE_SLOTS]
                                    .card_image.profiles[at % MEMCARD_PROFILE_SLOTS];
      // A slot must also be marked used here, so that leftover data in a free slot cannot become
      // the player's place.
      if (p.slot_used == 1 && same_profile(p, books.profile)) {
        // Written only on a match, so a search that fails leaves the old place for the next round
        // to try again.
        books.device = at / MEMCARD_PROFILE_SLOTS;
        books.slot = at % MEMCARD_PROFILE_SLOTS;
        return 1;
      }
    }
    const s32 again = ask(player);
    // These questions do not end themselves. Without this call the held game state would stay
    // pushed and the message would still count as active. One call is enough even after a second
    // question, since the held state is pushed only once.
    mcard_msg_end();
    if (!again) return 0;
  }
}

// The message of the card result (12 to 17) with its retry, continue and format answers: 1 to end
// the flow, 0 to try again.
s32 answer_card_problem(s32 result, s32 device, const char* text) {
  switch (result) {
    // Answer 2 is the retry here, and no answer (0) ends the flow.
    case MEMCARD_NO_CARD: return mcard_msg_mu_removed(text, device) != 2;
    // Only answer 1 ends the flow here; both 2 and no answer try again, unlike the cases that test
    // for 2.
    case MEMCARD_ERROR: return mcard_msg_card_damaged(text, device) == 1;
    case MEMCARD_BAD_SECTOR_SIZE: return mcard_msg_incompatible_card(text, device) != 2;
    case MEMCARD_WRONG_DEVICE: return mcard_msg_wrong_device(text, device) != 2;
    case MEMCARD_FOREIGN_CARD:
    case MEMCARD_CARD_DAMAGED: {
      const s32 answer = result == MEMCARD_FOREIGN_CARD ? mcard_msg_another_market(text, device)
                                                        : mcard_msg_sys_corrupt(text, device);
      // The format's outcome is not looked at. Answer 3 returns 0 either way, so the flow goes to
      // the card again and meets its new state.
      if (answer == 3) gc_format_procedure(device);
      return answer == 1;
    }
    // gc_no_space_routine returns 1 for a retry, hence the negation. Its third answer restarts the
    // machine.
    case MEMCARD_NO_SPACE: return !gc_no_space_routine(text, device);
    default: return 1;
  }
}

void clear_card_name(s32 device) { storage_status[device].card_name[0] = '\0'; }

// A missing file on a full card is a lack of space: the state says so and the player is asked
// to make room. 1 to end the flow, 0 to try again.
s32 ask_for_space(s32 device, const char* text) {
  // The state is set before the question, so code that reads it while the player decides already
  // sees the lack of space.
  storage_status[device].state = MEMCARD_NO_SPACE;
  return !gc_no_space_routine(text, device);
}

}  // namespace

// ---- The cards in memory ------------------------------------------------------------------------

s32 init_memcard() {
  init_gc_memcard();
  reset_all_storage_devices_status_structure();
  // The reset leaves each state at -1, so the real starting state has to be set after it.
  for (storage_device_status& s : storage_status) s.state = MEMCARD_NO_CARD;
  return 1;
}

void reset_storage_device_status_structure(s32 device) {
  if (!valid_device(device)) return;
  storage_device_status& s = storage_status[device];
  // The -1 is a passing value: init_memcard, remove_mu, format_card_and_create_rvcp_file and
  // check_load_profile_result each store a real state after the reset. The card's name and free
  // space are not touched here.
  s.state = -1;
  for (s32 slot = 0; slot < MEMCARD_PROFILE_SLOTS; ++slot) reset_sg_status(&s, slot);
  s.profile_count = 0;
  summarize_unlocked_items();
  set_gsettings_to_default(&s.card_image.settings);
}

void reset_all_storage_devices_status_structure() {
  for (s32 device = 0; device < CARD_NUM_SLOTS; ++device)
    reset_storage_device_status_structure(device);
}

void reset_sg_status(storage_device_status* record, s32 slot) {
  // profile_count is not adjusted here. A caller that resets a single slot must recount
  // afterwards, as erase_player_profile does.
  if (!record || !valid_slot(slot)) return;
  record->in_use[slot] = 0;
  set_profile_to_default(&record->card_image.profiles[slot]);
}

void storage_status_change_calculations(s32 device) {
  if (!valid_device(device)) return;
  storage_device_status& s = storage_status[device];
  // Counted afresh from the image rather than adjusted, so calling this twice gives the same
  // number.
  s.profile_count = 0;
  for (const player_profile& p : s.card_image.profiles)
    if (p.slot_used) ++s.profile_count;
}

void mark_profile_as_in_use(s32 device, s32 slot) {
  if (valid_device(device) && valid_slot(slot)) storage_status[device].in_use[slot] = 1;
}

s32 count_all_profiles() {
  return storage_status[CARD_SLOT_A].profile_count + storage_status[CARD_SLOT_B].profile_count;
}

void insert_mu(s32 device) {
  if (!valid_device(device)) {
    reset_storage_device_status_structure(device);
    return;
  }
  storage_device_status& s = storage_status[device];
  // Reads straight into the slot's own image. The null text shows as a blank in any question, and
  // the outcome is taken from the slot's state below.
  load_from_memcard_w_error(device, SAVE_KIND_AUTO, &s.card_image, nullptr);
  if (s.state != MEMCARD_SUCCESS) return;
  for (player_profile& p : s.card_image.profiles) {
    if (p.slot_used) continue;
    // strncpy writes no terminator when the text fills the field, so the last byte is set
    // separately. slot_used stays 0, so a slot named this way is still free and is not counted.
    std::strncpy(p.name, hux_find_text(EMPTY_NAME_TEXT, HUX_TEXT_GENERAL), sizeof p.name - 1);
    p.name[sizeof p.name - 1] = '\0';
  }
}

void remove_mu(s32 device) {
  if (!valid_device(device)) return;
  // This has to come before the state is set, because it leaves -1 there.
  reset_storage_device_status_structure(device);
  storage_device_status& s = storage_status[device];
  s.state = MEMCARD_NO_CARD;
  clear_card_name(device);
  s.free_blocks = s.free_files = 0;
}

s32 get_mu_access_progress() { return mu_access_progress; }

void check_new_mu_for_in_use_profiles(s32 device) {
  // Requires a state of success, so callers must store the card's final state before calling.
  if (!valid_device(device) || storage_status[device].state != MEMCARD_SUCCESS) return;
  for (s32 player = 0; player < 2; ++player) {
    player_books books = books_of(player);
    if (books.status != 1) continue;
    // The place the player already has is tested first, and it may be on the other card. If it
    // still holds his profile, a card that carries a copy does not take him over.
    if (valid_device(books.device) && valid_slot(books.slot) &&
        same_profile(storage_status[books.device].card_image.profiles[books.slot], books.profile)) {
      mark_profile_as_in_use(books.device, books.slot);
      continue;
    }
    for (s32 slot = 0; slot < MEMCARD_PROFILE_SLOTS; ++slot) {
      const player_profile& p = storage_status[device].card_image.profiles[slot];
      if (p.slot_used == 1 && same_profile(p, books.profile)) {
        mark_profile_as_in_use(device, slot);
        // The first matching slot on this card becomes the player's place and the search stops, so
        // a second copy further on is ignored.
        books.device = device;
        books.slot = slot;
        break;
      }
    }
  }
}

s32 is_memcard_scanner_running() { return find_rvproc_pid(CARD_SCANNER_PID) ? 1 : 0; }

void kill_async_memcard_scan() { destroy_rvprocs_pid(CARD_SCANNER_PID); }

void quit_from_tarvel() {
  unload_player_profiles();
  gamelogic_jump(JUMP_MENUS, SERVICE(gamelogic_services, p_main_menu));
}

// ---- Result checks ------------------------------------------------------------------------------

s32 check_load_profile_result(s32 result, s32 device, const char* text) {
  storage_status[device].state = result;
  // MEMCARD_ERROR is left out, so a read that merely failed keeps the profiles and the name in
  // memory. After the other failures the slot goes back to defaults.
  if (result != MEMCARD_SUCCESS && result != MEMCARD_ERROR) {
    reset_storage_device_status_structure(device);
    clear_card_name(device);
  }
  s32 ends = 1;
  switch (result) {
    case MEMCARD_SUCCESS: storage_status_change_calculations(device); break;
    case MEMCARD_NO_FILE:
      // With room on the card a missing file ends the load without a question. Making the file is
      // offered by the save check.
      if (is_storage_device_full(device)) {
        result = MEMCARD_NO_SPACE;
        ends = ask_for_space(device, text);
      }
      break;
    case MEMCARD_DATA_DAMAGED:
      // Answer 1 ends the load with the damaged result, 3 deletes the file, and anything else
      // reads again. After a successful delete the flow reads once more and meets the card without
      // that file; a failed delete ends it.
      switch (mcard_msg_crc_failure(text, device)) {
        case 1: break;
        case 3:
          mcard_msg_deleting_file(device);
          if (gc_delete_file(device, MEMCARD_FILE_NAME)) {
            mcard_msg_delete_successful(device);
            ends = 0;
          } else {
            mcard_msg_delete_failed(device);
          }
          break;
        default: ends = 0; break;
      }
      break;
    default: ends = answer_card_problem(result, device, text); break;
  }
  summarize_unlocked_items();
  // Stored a second time because the reset above left -1 and MEMCARD_NO_FILE may have become
  // MEMCARD_NO_SPACE. It must come before the next call, which skips a card whose state is not
  // success.
  storage_status[device].state = result;
  check_new_mu_for_in_use_profiles(device);
  return ends;
}

// Unlike the load check, this never resets the slot, because the image in memory is the data the
// caller is still trying to save.
s32 check_save_profile_result(s32 result, s32 device, const char* text) {
  s32 ends = 1;
  switch (result) {
    case MEMCARD_SUCCESS: storage_status_change_calculations(device); break;
    case MEMCARD_NO_FILE:
      if (is_storage_device_full(device)) {
        result = MEMCARD_NO_SPACE;
        ends = ask_for_space(device, text);
      } else if (mcard_msg_no_file(device) == 1) {
        // create_new_rvz_profile_file refuses to run unless the state is MEMCARD_NO_FILE, so the
        // state is stored before the call.
        storage_status[device].state = result;
        // A file made holds the card's picture: the card is ready, and the retry writes what
        // the caller saves (the settings are copied only onto a ready card).
        if (create_new_rvz_profile_file(device)) result = MEMCARD_SUCCESS;
        // The save is tried again whether or not the file could be made. If it could not, the next
        // try runs into the card's problem again.
        ends = 0;
      }
      break;
    case MEMCARD_DATA_DAMAGED: break;
    default: ends = answer_card_problem(result, device, text); break;
  }
  summarize_unlocked_items();
  storage_status[device].state = result;
  return ends;
}

s32 check_load_region_data_result(s32 result, s32 device, s32 damaged, s32 in_flow) {
  (void)damaged;
  switch (result) {
    case MEMCARD_SUCCESS: storage_status_change_calculations(device); return 1;
    case MEMCARD_NO_CARD:
    case MEMCARD_NO_FILE:
    case MEMCARD_NO_SPACE:
    case MEMCARD_CREATE_WRONG_DEVICE: {
      // Answer 2 leaves; anything else returns 0 and the region is read again.
      const s32 leave = mcard_msg_load_no_card_tarv_region_hault(0, p1_profile.name) == 2;
      mcard_msg_end();
      return leave;
    }
    case MEMCARD_DATA_DAMAGED:
      // Within the load flow the player is only told, and the caller then leaves the mode because
      // the result is not success. Outside it he is offered the erasing of his profile.
      if (in_flow) {
        mcard_msg_profile_damaged_in_tarvel();
        mcard_msg_end();
        return 1;
      }
      region_data_corruption_message_handler();
      return 1;
    default: region_data_corruption_message_handler(); return 1;
  }
}

s32 check_save_region_data_result(s32 result, s32 device, s32 kind) {
  if (result == MEMCARD_SUCCESS) {
    storage_status_change_calculations(device);
    return 1;
  }
  const bool no_card = result == MEMCARD_NO_CARD || result == MEMCARD_NO_FILE ||
                       result == MEMCARD_NO_SPACE || result == MEMCARD_CREATE_WRONG_DEVICE;
  const s32 answer = no_card ? mcard_msg_save_no_card_tarv_region_hault(0, p1_profile.name)
                             : mcard_msg_save_error_tarv_region();
  // Answer 1 writes again. Otherwise the player must confirm leaving, and refusing that also
  // returns 0, so the save is repeated.
  if (answer == 1) return 0;
  if (no_card && kind == SAVE_KIND_ERASE_REGION) return 1;
  return mcard_msg_quit_confirmation() == 1;
}

void end_save_message(s32 kind, s32 result, s32 device, s32 caller) {
  (void)device;
  const bool ok = result == MEMCARD_SUCCESS;
  switch (kind) {
    case SAVE_KIND_MENU:
    case SAVE_KIND_AUTO:
    case SAVE_KIND_NEW_PROFILE: ok ? mcard_msg_save_successful() : mcard_msg_save_failed(); break;
    case SAVE_KIND_CREATE: ok ? mcard_msg_create_successful() : mcard_msg_create_failed(); break;
    case SAVE_KIND_ERASE_PROFILE:
      ok ? mcard_msg_delete_successful_generic() : mcard_msg_delete_failed_generic();
      break;
    case SAVE_KIND_ADVENTURE:
    case SAVE_KIND_ADVENTURE_AUTO:
      // The caller number is 0 for the profile block, 1 for a region and 2 for the settings. A
      // failure is shown for all of them, a success only for the region. SAVE_KIND_ERASE_REGION
      // falls to the default and stays silent, since erase_player_profile reports once for all
      // regions.
      if (!ok)
        mcard_msg_save_failed();
      else if (caller == 1)
        mcard_msg_save_successful();
      break;
    default: break;
  }
}

// ---- The flows
// ------------------------------------------------------------------------------------

s32 load_from_memcard_w_error(s32 device, s32 kind, memcard_profile_block* destination,
                              const char* text) {
  (void)kind;
  if (!valid_device(device) || !destination) return 0;
  static u8 image[MEMCARD_PROFILE_BLOCK_SIZE];
  s32 result;
  for (;;) {
    s32 damaged = 0;
    result = read_record(device, 0, image, MEMCARD_PROFILE_BLOCK_SIZE, &damaged);
    // Converted only after a successful read, so a bad image never reaches the destination.
    if (result == MEMCARD_SUCCESS) memcard_profile_block_from_image(image, destination);
    // In the adventure a load asks nothing and does not repeat. The state is stored before the
    // profiles are matched, and the caller learns of a failure from the return value.
    if (in_adventure()) {
      storage_status[device].state = result;
      if (result == MEMCARD_SUCCESS) storage_status_change_calculations(device);
      summarize_unlocked_items();
      check_new_mu_for_in_use_profiles(device);
      break;
    }
    const s32 ends = check_load_profile_result(result, device, text);
    // The check may have changed the result, for example from MEMCARD_NO_FILE to MEMCARD_NO_SPACE,
    // and the state holds its last word.
    result = storage_status[device].state;
    mcard_msg_end();
    if (ends) break;
  }
  return result == MEMCARD_SUCCESS;
}

s32 save_to_memcard_w_error(s32 device, s32 kind, const char* text,
                            const memcard_profile_block* block, s32 create) {
  if (!valid_device(device) || !block) return 0;
  static u8 empty_region[MEMCARD_REGION_BLOCK_SIZE];
  const bool creating = kind == SAVE_KIND_CREATE;
  // An automatic save during the adventure uses the adventure's own questions, and its final
  // failure leaves the mode.
  const bool region_check = in_adventure() && automatic(kind);
  s32 result;
  for (;;) {
    // Set inside the loop because end_flow clears it at the end of every round.
    f_writing_to_memcard = 1;
    if (creating) {
      mu_access_progress = 0;
      set_progress(0);
    }
    writing_message(kind, device);
    rvproc_sleep(3.0f);
    bool creation_failed = false;
    if (creating) {
      set_progress(9);
      // Creation writes the block first without its integrity word, then empty regions for every
      // slot. The ordinary write further down adds the word, so a creation that stops half way
      // never gets to that step.
      result = write_profile_block(device, *block, create, 1);
      set_progress(18);
      for (s32 slot = 0; result == MEMCARD_SUCCESS && slot < MEMCARD_PROFILE_SLOTS; ++slot) {
        s32 written = 0;
        for (s32 region = 1; region <= MEMCARD_REGIONS; ++region) {
          // The write takes the buffer as writable, so it is zeroed before each region and nothing
          // carries over from the previous one.
          std::memset(empty_region, 0, sizeof empty_region);
          result = write_record(device, memcard_region_offset(slot, region), 0, empty_region,
                                MEMCARD_REGION_BLOCK_SIZE, 0);
          if (result != MEMCARD_SUCCESS) break;
          ++written;
        }
        if (result != MEMCARD_SUCCESS) break;
        // Reached only when all regions of the slot were written, so `written` equals
        // MEMCARD_REGIONS. Slot 0 shows 19 + MEMCARD_REGIONS, and each later slot adds
        // MEMCARD_PROFILE_SLOTS.
        set_progress(19 + written + MEMCARD_PROFILE_SLOTS * slot);
      }
      creation_failed = result != MEMCARD_SUCCESS;
    }
    // Skipped after a failed creation so that the failing result survives for the message and the
    // check. The file exists by now, so create is 0.
    if (!creation_failed) result = write_profile_block(device, *block, 0, 0);
    if (creating) set_progress(100);
    mcard_msg_middle_sleep(kind, 0);
    end_save_message(kind, result, device, 0);
    // Erasing a profile gets one round, whatever the result. The profile check may enter this
    // function again through create_new_rvz_profile_file and reuse the static buffers; that does
    // no harm because every round builds its image anew.
    const s32 ends = kind == SAVE_KIND_ERASE_PROFILE ? 1
                     : region_check ? check_save_region_data_result(result, device, kind)
                                    : check_save_profile_result(result, device, text);
    end_flow();
    if (ends) break;
  }
  if (result != MEMCARD_SUCCESS && region_check) quit_from_tarvel();
  return result == MEMCARD_SUCCESS;
}

s32 create_new_rvz_profile_file(s32 device) {
  // Runs only for a card known to lack the file, so an existing file is not overwritten through
  // here.
  if (!valid_device(device) || storage_status[device].state != MEMCARD_NO_FILE) return 0;
  pause_all_game_sounds();
  const s32 created = save_to_memcard_w_error(device, SAVE_KIND_CREATE, nullptr,
                                              &storage_status[device].card_image, 1);
  unpause_all_game_sounds();
  return created;
}

s32 format_card_and_create_rvcp_file(s32 device) {
  if (!gc_format_procedure(device)) return 0;
  reset_storage_device_status_structure(device);
  // The reset left -1, and creation insists on MEMCARD_NO_FILE. The file is then made from the
  // default image that the reset put in memory.
  storage_status[device].state = MEMCARD_NO_FILE;
  const s32 created = create_new_rvz_profile_file(device);
  mcard_msg_end();
  return created;
}

s32 save_settings_to_memcard_w_error(s32 device, s32 kind, const char* text,
                                     memcard_profile_block* block, s32 create) {
  // This flow only rewrites an existing file, so a request to create one is turned down. Creation
  // is reached through the result check instead.
  if (create || !valid_device(device) || !block) return 0;
  f_writing_to_memcard = 1;
  s32 result;
  for (;;) {
    // Repeated on every round, since a retry may follow a file's creation or a changed card. On a
    // card that is not ready the block is written as the caller passed it.
    if (storage_status[device].state == MEMCARD_SUCCESS) save_gsettings(device);
    writing_message(kind, device);
    rvproc_sleep(3.0f);
    result = write_profile_block(device, *block, 0, 0);
    mcard_msg_middle_sleep(kind, 2);
    end_save_message(kind, result, device, 2);
    const s32 ends = check_save_profile_result(result, device, text);
    end_flow();
    if (ends) break;
    f_writing_to_memcard = 1;
    // Refreshes the state before the retry, so the test at the top of the loop judges the card
    // that is there now.
    update_storage_status_for_one_device(device);
  }
  return result == MEMCARD_SUCCESS;
}

s32 save_tarvel_region_to_memcard_w_error(s32 device, s32 slot, s32 kind, s32 region,
                                          u8* region_buffer) {
  if (region < 1 || region > MEMCARD_REGIONS || !valid_device(device) || !valid_slot(slot) ||
      !region_buffer)
    return 0;
  s32 result;
  for (;;) {
    f_writing_to_memcard = 1;
    writing_message(kind, device);
    rvproc_sleep(3.0f);
    result = write_record(device, memcard_region_offset(slot, region), 0, region_buffer,
                          MEMCARD_REGION_BLOCK_SIZE, 0);
    mcard_msg_middle_sleep(kind, 1);
    end_save_message(kind, result, device, 1);
    // An erase uses the ordinary card questions, and its failure is returned to the caller. The
    // other kinds use the adventure's questions and leave the mode below if the save is given up.
    const s32 ends = kind == SAVE_KIND_ERASE_REGION
                         ? check_save_profile_result(result, device, nullptr)
                         : check_save_region_data_result(result, device, kind);
    end_flow();
    if (ends) break;
  }
  if (result == MEMCARD_SUCCESS) return 1;
  if (kind != SAVE_KIND_ERASE_REGION) quit_from_tarvel();
  return 0;
}

s32 load_tarvel_region_from_memcard_w_error(s32 device, s32 kind, s32 slot, s32 region,
                                            u8* destination) {
  (void)kind;
  if (region < 1 || region > MEMCARD_REGIONS || !valid_device(device) || !valid_slot(slot) ||
      !destination)
    return 0;
  s32 result;
  for (;;) {
    s32 damaged = 0;
    // The region is read directly into the caller's buffer as plain bytes, with no swapping step
    // like the profile block's.
    result = read_record(device, memcard_region_offset(slot, region), destination,
                         MEMCARD_REGION_BLOCK_SIZE, &damaged);
    // Data can be read successfully and still be refused by the adventure's own validation.
    // Reading again would not help, so this goes to the erase offer and then out of the mode.
    if (result == MEMCARD_SUCCESS && in_adventure() &&
        !SERVICE(memcard_services, validate_region_buffer)(destination)) {
      region_data_corruption_message_handler();
      quit_from_tarvel();
      return 0;
    }
    if (check_load_region_data_result(result, device, damaged, 1)) break;
  }
  if (result == MEMCARD_SUCCESS) return 1;
  quit_from_tarvel();
  return 0;
}

void erase_player_profile(s32 device, s32 slot) {
  if (!valid_device(device) || !valid_slot(slot)) return;
  static u8 empty_region[MEMCARD_REGION_BLOCK_SIZE];
  storage_device_status& s = storage_status[device];
  // The copy in memory is reset and recounted first, because that same image is what gets written
  // to the card at the end.
  reset_sg_status(&s, slot);
  storage_status_change_calculations(device);
  mcard_msg_deleting_data(device);
  SERVICE(memcard_services, clear_region_buffer)();
  bool erased = true;
  for (s32 region = 1; region <= MEMCARD_REGIONS; ++region) {
    std::memset(empty_region, 0, sizeof empty_region);
    if (!save_tarvel_region_to_memcard_w_error(device, slot, SAVE_KIND_ERASE_REGION, region,
                                               empty_region)) {
      // A failed region stops the erase, and the profile block is then not written.
      erased = false;
      break;
    }
    // Each region's save ends by taking the message down, so the deleting message (id 11) is put
    // back up.
    if (mcard_msg_active != 11) mcard_msg_deleting_data(device);
  }
  if (erased)
    erased = save_to_memcard_w_error(device, SAVE_KIND_ERASE_PROFILE, nullptr, &s.card_image, 0);
  erased ? mcard_msg_delete_successful_generic() : mcard_msg_delete_failed_generic();
  mcard_msg_end();
}

s32 validate_save_location(s32 player) { return validate_location(player, ask_card_gone); }
s32 validate_tarv_save_location(s32 player) { return validate_location(player, ask_tarv_save); }
s32 validate_tarv_load_location(s32 player) { return validate_location(player, ask_tarv_load); }

// ---- Services -----------------------------------------------------------------------------------

void card_flow_install() {
  memcard_services.insert_mu = insert_mu;
  memcard_services.remove_mu = remove_mu;
  main_loop_services.init_memcard = init_memcard;
  // The address is handed over, not the value, so the other side sees the flag change during a
  // flow.
  gcutils_services.f_writing_to_memcard = &f_writing_to_memcard;
  gamevar_services.get_mu_access_progress = get_mu_access_progress;
  client_services.is_memcard_scanner_running = is_memcard_scanner_running;
  client_services.update_storage_status = [] { update_storage_status(0); };
  client_services.storage_state = [](s32 slot) {
    return valid_device(slot) ? storage_status[slot].state : s32(MEMCARD_NO_CARD);
  };
  client_services.is_device_present = is_device_present;
  // The pointer leads into the slot's live image, so a change made through it is part of the next
  // block written from that image.
  client_services.card_image_settings = [](s32 slot) {
    return valid_device(slot) ? &storage_status[slot].card_image.settings : nullptr;
  };
  client_services.save_settings_to_memcard_w_error = [](s32 slot, s32 kind, const char* text) {
    // The slot's own image is the block written, so a slot without a card device is turned away
    // before it is used as an index.
    return valid_device(slot) ? save_settings_to_memcard_w_error(
                                    slot, kind, text, &storage_status[slot].card_image, 0)
                              : 0;
  };
}
