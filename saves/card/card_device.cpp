// card_device.cpp -- the card device layer: one record read or written per call, each call
// mounting, working and unmounting; create, delete, format, serial numbers and change detection.

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/os.h"
#include "saves/card/memcard.h"

// Moves save records between the caller's memory and a memory card through the CARD library,
// asking again while it answers busy. A load or a save probes the slot, mounts it, works on one
// open file and leaves through mounted_card, which closes and unmounts. Both use the same static
// transfer buffer and block number, so two transfers must not overlap. Writing block 0 needs an
// icon loaded beforehand. Change detection runs beside this: it compares probes and serial numbers
// with memcard_changes, and the storage update turns the collected bits into service calls.
SERVICE_TABLE_DEFINE(memcard_services, MEMCARD_SERVICES, saves_card);

// Raised here for the length of a format, its prompts included; save_to_memcard2 does not touch
// it.
std::atomic<s32> f_writing_to_memcard{0};
// One bit per slot in each mask. The removed and inserted bits stay pending until a storage update
// or a format clears them, except that an empty slot also drops its inserted bit.
memcard_change_masks memcard_changes;

namespace {

// The library keeps using a slot's work area for as long as the card is mounted, so each slot has
// its own; it must be aligned to 32 bytes.
alignas(32) u8 work_area[CARD_NUM_SLOTS][CARD_WORKAREA_SIZE];
// Card transfers need a buffer aligned to 32 bytes, which a caller's record need not be, so reads
// and writes are copied through this one.
alignas(32) u8 transfer_buffer[MEMCARD_TRANSFER_SIZE];
const CARDCallback kDetach[CARD_NUM_SLOTS] = {detached_slot_a, detached_slot_b};

u8 icon_buffer[MEMCARD_ICON_MAX];
u32 icon_length;  // 0 while no icon is loaded

// Must be set before create_memorycard_write_buffer or mem_card_read runs: both take block 0 as
// the one that starts with the icon header.
s32 transfer_block;      // the block of the record being transferred
u8* write_image;         // the write image, while a write runs
u32 write_image_length;  // whole blocks

u32 busy_limit_ms = MEMCARD_BUSY_LIMIT_MS;

// With a unit of 512, 513 becomes (513 + 511) / 512 * 512 = 1024; 512 and 0 stay as they are.
constexpr u32 round_up(u32 n, u32 unit) { return (n + unit - 1) / unit * unit; }
constexpr u32 slot_bit(s32 device) { return 1u << device; }
bool valid_device(s32 device) { return device == CARD_SLOT_A || device == CARD_SLOT_B; }

// Asks the library again while it answers busy, for at most the busy limit; a card that stays
// busy counts as an I/O error.
template <typename Call>
s32 retry_busy(Call call) {
  // The limit covers all the tries together. The call is made before the clock is looked at, so
  // even a limit of 0 gives it one try.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(busy_limit_ms);
  for (;;) {
    const s32 result = call();
    if (result != CARD_RESULT_BUSY) return result;
    if (std::chrono::steady_clock::now() >= until) return CARD_RESULT_IOERROR;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

s32 unmount(s32 slot) {
  return retry_busy([&] { return CARDUnmount(slot); });
}

// A card that mounts: readable, or with a broken or foreign file system.
bool mounted_outcome(s32 result) {
  // These three outcomes leave the slot mounted, so the function that gets one owes an unmount.
  return result == CARD_RESULT_READY || result == CARD_RESULT_BROKEN ||
         result == CARD_RESULT_ENCODING;
}

// Mount and check, as the library answers them; any other outcome leaves nothing mounted.
s32 mount_and_check(s32 slot) {
  s32 result = retry_busy([&] { return CARDMount(slot, work_area[slot], kDetach[slot]); });
  const bool mounted = mounted_outcome(result);
  // The check may repair a broken file system, so a mount that answered broken can still end as
  // ready. A foreign encoding skips it and keeps the mount's answer.
  if (result == CARD_RESULT_READY || result == CARD_RESULT_BROKEN)
    result = retry_busy([&] { return CARDCheck(slot); });
  // The card mounted but the check failed in some other way, such as an I/O error: unmounting here
  // lets callers treat every such outcome as not mounted.
  if (mounted && !mounted_outcome(result)) unmount(slot);
  return result;
}

// Mount as a card result; a foreign or damaged card is unmounted again.
s32 mount(s32 slot) {
  switch (mount_and_check(slot)) {
    case CARD_RESULT_READY: return MEMCARD_SUCCESS;
    case CARD_RESULT_NOCARD: return MEMCARD_NO_CARD;
    case CARD_RESULT_WRONGDEVICE: return MEMCARD_WRONG_DEVICE;
    case CARD_RESULT_BROKEN: unmount(slot); return MEMCARD_CARD_DAMAGED;
    case CARD_RESULT_ENCODING: unmount(slot); return MEMCARD_FOREIGN_CARD;
    // Nothing to unmount here: mount_and_check has already done so for the remaining failures.
    default: return MEMCARD_ERROR;
  }
}

// The probe before a read or a write.
s32 probe(s32 slot) {
  s32 sector_size = 0;
  switch (retry_busy([&] { return CARDProbeEx(slot, nullptr, &sector_size); })) {
    case CARD_RESULT_READY:
      // Offsets and write lengths are counted in MEMCARD_BLOCK_SIZE and the library writes whole
      // sectors, so a card with another sector size is turned away before it is mounted.
      return sector_size == s32(MEMCARD_BLOCK_SIZE) ? MEMCARD_SUCCESS : MEMCARD_BAD_SECTOR_SIZE;
    case CARD_RESULT_NOCARD: return MEMCARD_NO_CARD;
    case CARD_RESULT_WRONGDEVICE: return MEMCARD_WRONG_DEVICE;
    default: return MEMCARD_ERROR;
  }
}

// Free blocks and file entries; a broken file system counts as damaged when `broken` asks it.
s32 free_blocks(s32 slot, s32* blocks, s32* files, bool broken_is_damaged) {
  s32 bytes = 0, entries = 0;
  const s32 result = retry_busy([&] { return CARDFreeBlocks(slot, &bytes, &entries); });
  // Rounded up to blocks of 8192 bytes: 8192 bytes count as 1 block, 8193 as 2. Any failure gives
  // 0, and a null pointer is skipped.
  if (blocks) *blocks = result == CARD_RESULT_READY ? s32((u32(bytes) + 8191) / 8192) : 0;
  if (files) *files = result == CARD_RESULT_READY ? entries : 0;
  if (result == CARD_RESULT_READY) return MEMCARD_SUCCESS;
  if (result == CARD_RESULT_NOCARD) return MEMCARD_NO_CARD;
  if (result == CARD_RESULT_BROKEN && broken_is_damaged) return MEMCARD_CARD_DAMAGED;
  return MEMCARD_ERROR;
}

// No card, no file, else an error: open, read, write and close answer so.
s32 file_result(s32 result) {
  switch (result) {
    case CARD_RESULT_READY: return MEMCARD_SUCCESS;
    case CARD_RESULT_NOCARD: return MEMCARD_NO_CARD;
    case CARD_RESULT_NOFILE: return MEMCARD_NO_FILE;
    default: return MEMCARD_ERROR;
  }
}

// A mounted card with perhaps an open file: every failure closes and unmounts before answering.
struct mounted_card {
  // Made only after a successful mount. The caller sets `open` once the library has opened or
  // created the file; without that, fail would unmount with the file still open.
  s32 slot;
  CARDFileInfo file;
  bool open = false;

  s32 fail(s32 code) {
    // The results of this close and unmount are dropped, so the caller gets the code of the first
    // failure.
    if (open) retry_busy([&] { return CARDClose(&file); });
    open = false;
    unmount(slot);
    return code;
  }
  // Close, then unmount: the first failure is the answer.
  s32 finish() {
    // Cleared before closing, so that fail, if the close goes wrong, only unmounts and does not
    // close a second time.
    open = false;
    s32 code = file_result(retry_busy([&] { return CARDClose(&file); }));
    // Callers read "no file" as a save that does not exist; at closing time it can only be an
    // error.
    if (code == MEMCARD_NO_FILE) code = MEMCARD_ERROR;
    if (code != MEMCARD_SUCCESS) return fail(code);
    code = file_result(unmount(slot));
    return code == MEMCARD_NO_FILE ? MEMCARD_ERROR : code;
  }
};

// Reads the record of the open file into the transfer buffer and copies it out: for the profile
// block from the status's data offset, after the header.
s32 mem_card_read(mounted_card& card, u8* destination, u32 length) {
  CARDStat stat;
  const s32 status = retry_busy([&] { return CARDGetStatus(card.slot, card.file.fileNo, &stat); });
  if (status != CARD_RESULT_READY) return file_result(status);
  // The two addresses must be those update_memory_card_status writes; a file with others is
  // refused before its data is read.
  if (stat.iconAddr != MEMCARD_ICON_ADDRESS || stat.commentAddr != 0) return MEMCARD_DATA_DAMAGED;
  // A save puts block 0's record at icon_length, so the data offset the library works out from the
  // icon format has to agree with that length.
  const u32 start = transfer_block == 0 ? stat.offsetData : 0;
  // Reads go in multiples of CARD_READ_SIZE. If that is 512, a start of 2112 and a length of 1000
  // make 3112, read as 3584 bytes; only the 1000 are copied out.
  const u32 read_length = round_up(start + length, CARD_READ_SIZE);
  // A data offset that puts the record beyond the largest transfer is no file of ours.
  if (read_length > MEMCARD_TRANSFER_SIZE) return MEMCARD_DATA_DAMAGED;
  const s32 read = retry_busy([&] {
    return CARDRead(&card.file, transfer_buffer, s32(read_length),
                    s32(u32(transfer_block) * MEMCARD_BLOCK_SIZE));
  });
  if (read != CARD_RESULT_READY) return file_result(read);
  std::memcpy(destination, transfer_buffer + start, length);
  return MEMCARD_SUCCESS;
}

bool record_length_fits(u32 logical_offset, u32 length) {
  // The limit for offset 0 leaves the icon header out of account; the image builder and
  // mem_card_read test the sum with the header later.
  return length >= 4 &&
         (logical_offset == 0 ? length <= MEMCARD_TRANSFER_SIZE : length <= MEMCARD_BLOCK_SIZE);
}

}  // namespace

const char* get_device_reference_name(s32 device) {
  constexpr s32 kSlotNameText[CARD_NUM_SLOTS] = {106, 107};
  return valid_device(device) ? hux_find_text(kSlotNameText[device], HUX_TEXT_CARD) : "";
}

// Pulling a card triggers no work here; the next probe finds the change.
void detached_slot_a(s32, s32) {}
void detached_slot_b(s32, s32) {}

void memcard_set_busy_limit_ms(u32 milliseconds) { busy_limit_ms = milliseconds; }

s32 set_icon_data(const u8* file, u32 length) {
  // Cleared first, so a refused file also drops the icon loaded before, and block 0 cannot be
  // written until a good one comes.
  icon_length = 0;
  if (!file || length <= MEMCARD_ICON_ADDRESS || length > MEMCARD_ICON_MAX) return 0;
  std::memcpy(icon_buffer, file, length);
  icon_length = length;
  return 1;
}

s32 load_icon_data() {
  u8 file[MEMCARD_ICON_MAX];
  const u32 length = SERVICE(memcard_services, read_icon_file)(file, sizeof file);
  if (set_icon_data(file, length)) return 1;
  OSReport(
      "Memory card: no icon file of 65 to %u bytes (read %u); the game's file cannot be "
      "written\n",
      MEMCARD_ICON_MAX, length);
  return 0;
}

void init_gc_memcard() {
  CARDInit();
  // With no card marked present, one already in its slot is reported as inserted at the first
  // look.
  memcard_changes.present = 0;
  load_icon_data();
}

s32 create_memorycard_write_buffer(const void* source, u32 length) {
  // Frees the image of an earlier write first, so at most one exists at a time.
  unload_memorycard_write_buffer();
  const u32 header = transfer_block == 0 ? icon_length : 0;
  if (transfer_block == 0 && icon_length == 0) return 0;
  const u32 total = round_up(header + length, MEMCARD_BLOCK_SIZE);
  if (total > MEMCARD_TRANSFER_SIZE) return 0;
  // Zeroed memory, so the bytes between the record's end and the block's end go to the card as
  // zeros.
  write_image = static_cast<u8*>(std::calloc(total, 1));
  if (!write_image) return 0;
  write_image_length = total;
  if (header) {
    // The icon file's first MEMCARD_ICON_ADDRESS bytes are not used: the two comment texts take
    // that space in the image.
    std::memcpy(write_image + MEMCARD_ICON_ADDRESS, icon_buffer + MEMCARD_ICON_ADDRESS,
                header - MEMCARD_ICON_ADDRESS);
    std::memcpy(write_image, MEMCARD_COMMENT_1, sizeof MEMCARD_COMMENT_1);
    std::memcpy(write_image + MEMCARD_COMMENT_SIZE, MEMCARD_COMMENT_2, sizeof MEMCARD_COMMENT_2);
  }
  std::memcpy(write_image + header, source, length);
  return 1;
}

void unload_memorycard_write_buffer() {
  // Freeing null does nothing, so a save can call this on any failure, whether or not an image was
  // built.
  std::free(write_image);
  write_image = nullptr;
  write_image_length = 0;
}

s32 update_memory_card_status(CARDFileInfo* file) {
  CARDStat stat;
  if (retry_busy([&] { return CARDGetStatus(file->chan, file->fileNo, &stat); }) !=
      CARD_RESULT_READY)
    return 0;
  // The low three bits hold the banner format and the icon's animation mode: cleared, they mean no
  // banner.
  stat.bannerFormat &= u8(~7u);
  stat.iconAddr = MEMCARD_ICON_ADDRESS;
  stat.commentAddr = 0;
  CARDSetIconFormat(&stat, 0, CARD_STAT_ICON_RGB5A3);
  CARDSetIconSpeed(&stat, 0, CARD_STAT_SPEED_SLOW);
  // The end mark on frame 1 makes frame 0 the icon's only picture.
  CARDSetIconSpeed(&stat, 1, CARD_STAT_SPEED_END);
  return retry_busy([&] { return CARDSetStatus(file->chan, file->fileNo, &stat); }) ==
         CARD_RESULT_READY;
}

s32 load_from_memcard2(s32 device, u32 logical_offset, const char* file_name, void* destination,
                       u32 length, s32* free_blocks_out, s32* free_files, s32* damaged) {
  if (damaged) *damaged = 0;
  if (free_blocks_out) *free_blocks_out = 0;
  if (free_files) *free_files = 0;
  if (!valid_device(device) || !file_name || !destination ||
      !record_length_fits(logical_offset, length))
    return MEMCARD_ERROR;
  // These tests rely on MEMCARD_SUCCESS being 0. A failed probe or mount leaves nothing mounted
  // and can return at once; later failures must go through card.fail.
  if (const s32 code = probe(device)) return code;
  if (const s32 code = mount(device)) return code;

  mounted_card card{device, {}};
  if (const s32 code = free_blocks(device, free_blocks_out, free_files, false))
    return card.fail(code);
  if (const s32 code =
          file_result(retry_busy([&] { return CARDOpen(device, file_name, &card.file); })))
    return card.fail(code);
  card.open = true;
  transfer_block = memcard_block_of_offset(logical_offset);
  auto* record = static_cast<u8*>(destination);
  if (const s32 code = mem_card_read(card, record, length)) return card.fail(code);
  if (const s32 code = card.finish()) return code;
  // Checked after the card is released. By now the destination is already overwritten, so a caller
  // that gets "damaged" no longer has its old contents.
  if (memcard_integrity_word(record, length) != memcard_stored_integrity(record, length)) {
    if (damaged) *damaged = 1;
    return MEMCARD_DATA_DAMAGED;
  }
  return MEMCARD_SUCCESS;
}

s32 save_to_memcard2(s32 device, u32 logical_offset, s32 create, const char* file_name,
                     void* source, u32 length, s32 no_integrity, s32* free_blocks_out,
                     s32* free_files) {
  if (free_blocks_out) *free_blocks_out = 0;
  if (free_files) *free_files = 0;
  if (!valid_device(device) || !file_name || !source || !record_length_fits(logical_offset, length))
    return MEMCARD_ERROR;
  auto* record = static_cast<u8*>(source);
  // Changes the caller's record in place, even when the save fails later. With no_integrity the
  // stored word is 0.
  memcard_store_integrity(record, length,
                          no_integrity ? 0 : memcard_integrity_word(record, length));

  if (const s32 code = probe(device)) return code;
  // Looks at both slots before the mount below, because the look mounts and unmounts the card
  // itself to read its serial number.
  gc_mem_card_status_changes_for_one_device(CARD_SLOT_A);
  gc_mem_card_status_changes_for_one_device(CARD_SLOT_B);
  transfer_block = memcard_block_of_offset(logical_offset);
  if (const s32 code = mount(device)) return code;

  mounted_card card{device, {}};
  // From here on a failure frees the image as well as closing and unmounting.
  auto fail = [&](s32 code) {
    unload_memorycard_write_buffer();
    return card.fail(code);
  };
  if (const s32 code = free_blocks(device, free_blocks_out, free_files, true)) return fail(code);
  // The image is built before the card is touched: one that cannot be built, or would be too
  // long to write, leaves the card as it was.
  if (!create_memorycard_write_buffer(source, length)) return fail(MEMCARD_ERROR);
  if (create) {
    switch (
        retry_busy([&] { return CARDCreate(device, file_name, MEMCARD_FILE_SIZE, &card.file); })) {
      case CARD_RESULT_READY: break;
      case CARD_RESULT_EXIST: return fail(MEMCARD_DATA_DAMAGED);
      case CARD_RESULT_INSSPACE:
      case CARD_RESULT_NOENT:
      case CARD_RESULT_NOPERM: return fail(MEMCARD_NO_SPACE);
      case CARD_RESULT_WRONGDEVICE: return fail(MEMCARD_CREATE_WRONG_DEVICE);
      case CARD_RESULT_NOCARD: return fail(MEMCARD_NO_CARD);
      // Forgetting the serial number makes the next look take a readable card with a nonzero
      // serial for a changed one.
      default: memcard_changes.last_serial[device] = 0; return fail(MEMCARD_ERROR);
    }
    card.open = true;
    if (const s32 code = file_result(retry_busy(
            [&] { return CARDSetAttributes(device, card.file.fileNo, MEMCARD_FILE_ATTRIBUTES); })))
      return fail(code);
  } else {
    if (const s32 code =
            file_result(retry_busy([&] { return CARDOpen(device, file_name, &card.file); })))
      return fail(code);
    card.open = true;
  }

  std::memcpy(transfer_buffer, write_image, write_image_length);
  if (const s32 code = file_result(retry_busy([&] {
        return CARDWrite(&card.file, transfer_buffer, s32(write_image_length),
                         s32(u32(transfer_block) * MEMCARD_BLOCK_SIZE));
      })))
    return fail(code);
  // Without these status values mem_card_read would refuse the file, so a failure here fails the
  // save although the data is written.
  if (!update_memory_card_status(&card.file)) return fail(MEMCARD_ERROR);
  // Counted again, since creating the file has used up blocks and an entry.
  if (const s32 code = free_blocks(device, free_blocks_out, free_files, true)) return fail(code);
  unload_memorycard_write_buffer();
  return card.finish();
}

s32 gc_delete_file(s32 device, const char* file_name) {
  if (!valid_device(device) || !file_name || mount(device) != MEMCARD_SUCCESS) return 0;
  if (retry_busy([&] { return CARDDelete(device, file_name); }) != CARD_RESULT_READY) {
    unmount(device);
    return 0;
  }
  // Answers 1 only when the unmount succeeds too, so 0 does not prove that the file is still
  // there.
  return unmount(device) == CARD_RESULT_READY;
}

s32 gc_get_memcard_serial_number(s32 device, u64* serial) {
  *serial = 0;
  if (!valid_device(device)) return CARD_RESULT_FATAL_ERROR;
  // Answers in the library's codes. mount would let go of a broken or foreign card, but this keeps
  // it mounted long enough to read its serial number.
  const s32 mounted = mount_and_check(device);
  if (!mounted_outcome(mounted)) return mounted;
  const s32 read = retry_busy([&] { return CARDGetSerialNo(device, serial); });
  if (read != CARD_RESULT_READY) *serial = 0;
  unmount(device);
  // When the serial was read the mount's outcome is the answer, so a broken card still answers
  // broken, with its serial filled in.
  return read != CARD_RESULT_READY ? read : mounted;
}

void gc_mem_card_status_changes_for_one_device(s32 device) {
  if (!valid_device(device)) return;
  const u32 bit = slot_bit(device);
  memcard_change_masks& m = memcard_changes;
  u64 serial = 0;
  // The probe needs no mount, so an empty slot is found without mounting; only a card that answers
  // ready has its serial read.
  s32 code = retry_busy([&] { return CARDProbeEx(device, nullptr, nullptr); });
  if (code == CARD_RESULT_READY) code = gc_get_memcard_serial_number(device, &serial);
  switch (code) {
    case CARD_RESULT_READY:
      if (!(m.present & bit)) {
        m.inserted |= bit;
        m.present |= bit;
      } else if (serial != m.last_serial[device]) {
        m.removed |= bit;  // another card: taken out and put in since the last look
        m.inserted |= bit;
      }
      m.last_serial[device] = serial;
      break;
    case CARD_RESULT_NOCARD:
      // A card that came and went between two storage updates is not announced as inserted.
      m.inserted &= ~bit;
      if (m.present & bit) {
        m.present &= ~bit;
        m.removed |= bit;
      }
      m.last_serial[device] = 0;
      break;
    case CARD_RESULT_WRONGDEVICE:
    case CARD_RESULT_BROKEN:
    case CARD_RESULT_ENCODING:
    case CARD_RESULT_FATAL_ERROR:
      // A card that cannot be used still counts as present. Its serial is kept as 0, so if it
      // later reads as ready with a nonzero serial, that counts as a change.
      if (!(m.present & bit)) {
        m.present |= bit;
        m.inserted |= bit;
      }
      m.last_serial[device] = 0;
      break;
    // Other errors say nothing about whether a card is there, so the masks stay as they are.
    default: m.last_serial[device] = 0; break;
  }
}

s32 update_storage_status_for_one_device(s32 device) {
  if (!valid_device(device)) return 0;
  const u32 bit = slot_bit(device);
  gc_mem_card_status_changes_for_one_device(device);
  s32 changed = 0;
  // Removal comes first, so a swapped card, which has both bits set, reaches the services as taken
  // out and then put in.
  if (memcard_changes.removed & bit) {
    SERVICE(memcard_services, reset_ppwls_timeout)();
    // Cleared before remove_mu runs, so an update made from inside that service would not report
    // the same removal again.
    memcard_changes.removed &= ~bit;
    SERVICE(memcard_services, remove_mu)(device);
    changed = 1;
  }
  if (memcard_changes.inserted & bit) {
    SERVICE(memcard_services, reset_ppwls_timeout)();
    memcard_changes.inserted &= ~bit;
    SERVICE(memcard_services, insert_mu)(device);
    changed = 1;
  }
  return changed;
}

s32 update_storage_status(s32) {
  // Both slots are updated before the results are joined; a short-circuit || would skip slot B
  // whenever slot A had changed.
  const s32 a = update_storage_status_for_one_device(CARD_SLOT_A);
  const s32 b = update_storage_status_for_one_device(CARD_SLOT_B);
  return a | b;
}

s32 gc_format_procedure(s32 device) {
  if (!valid_device(device)) return 0;
  const u32 bit = slot_bit(device);
  memcard_changes.present |= bit;  // the format itself is no card change
  memcard_changes.removed &= ~bit;
  memcard_changes.inserted &= ~bit;
  // Any answer but 1 refuses, before the writing flag is raised.
  if (SERVICE(memcard_services, mcard_msg_format_confirmation)(device) != 1) return 0;

  auto end = [](s32 result) {
    f_writing_to_memcard = 0;
    return result;
  };
  for (;;) {
    f_writing_to_memcard = 1;
    SERVICE(memcard_services, mcard_msg_formating)(device);
    s32 sector_size = 0;
    const s32 probed = retry_busy([&] { return CARDProbeEx(device, nullptr, &sector_size); });
    gc_mem_card_status_changes_for_one_device(CARD_SLOT_A);
    gc_mem_card_status_changes_for_one_device(CARD_SLOT_B);
    // Tested before the probe's result: a card pulled after the player agreed leads to the prompt
    // about the change, not to a silent failure.
    if ((memcard_changes.removed | memcard_changes.inserted) & bit) {
      if (SERVICE(memcard_services, mcard_msg_card_changed_at_format)(device) != 1) return end(0);
      // The player formats the card now in the slot: it is that card's change no longer.
      memcard_changes.removed &= ~bit;
      memcard_changes.inserted &= ~bit;
      continue;
    }
    if (probed != CARD_RESULT_READY || sector_size != s32(MEMCARD_BLOCK_SIZE)) return end(0);
    // Broken and foreign cards pass, since a format is what makes them usable.
    if (!mounted_outcome(mount_and_check(device))) return end(0);
    if (retry_busy([&] { return CARDFormat(device); }) != CARD_RESULT_READY) {
      unmount(device);
      // A retry starts the loop again from the probe, so a card swapped during the prompt is
      // noticed before anything is formatted.
      if (SERVICE(memcard_services, mcard_msg_format_failed)(device) == 1) continue;
      return end(0);
    }
    if (unmount(device) != CARD_RESULT_READY) return end(0);
    SERVICE(memcard_services, mcard_msg_format_successful)(device);
    return end(1);
  }
}
