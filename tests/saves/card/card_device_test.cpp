// card_device_test.cpp -- the card device layer on real card images with injected conditions:
// records written and read back where the file keeps them, the card result of each condition,
// busy cards, damaged records and statuses, change detection and the dialog-driven format.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "saves/card/memcard.h"
#include "tests/platform/card/card_fixture.h"

namespace {

// What the message and flow entries saw, in order: "19", "insert 0"...
std::vector<std::string> events;
s32 next_answer[64];
// Called from the "formatting" message, after its event is recorded, so a test can act between the
// confirmation and the format itself. It is a plain function pointer, so a lambda put here cannot
// capture.
void (*on_formatting)() = nullptr;

void record(const std::string& e) { events.push_back(e); }

class CardDevice : public CardFixture {
 protected:
  void SetUp() override {
    CardFixture::SetUp();
    // The events, answers and hook live outside the fixture object, so they would carry over from
    // the test before if they were not reset here.
    events.clear();
    std::fill(std::begin(next_answer), std::end(next_answer), 2);
    on_formatting = nullptr;
    memcard_set_busy_limit_ms(MEMCARD_BUSY_LIMIT_MS);
    auto& s = memcard_services;
    s.insert_mu = [](s32 d) { record("insert " + std::to_string(d)); };
    s.remove_mu = [](s32 d) { record("remove " + std::to_string(d)); };
    // The comma operator records the event first and then yields the answer, so the list shows the
    // dialog whatever it answers.
    s.mcard_msg_format_confirmation = [](s32) { return record("19"), next_answer[19]; };
    s.mcard_msg_formating = [](s32) {
      // The event also tells whether f_writing_to_memcard was set when the message came up, which
      // the format tests check through "20 writing".
      record(f_writing_to_memcard ? "20 writing" : "20");
      if (on_formatting) on_formatting();
    };
    s.mcard_msg_card_changed_at_format = [](s32) { return record("44"), next_answer[44]; };
    s.mcard_msg_format_failed = [](s32) { return record("22"), next_answer[22]; };
    s.mcard_msg_format_successful = [](s32) { record("21"); };
    // A 2,112-byte icon file: 64 bytes the comments replace, then one 32 x 32 RGB5A3 frame.
    icon_.assign(2112, 0xEE);
    // The first 64 bytes stay 0xEE and the frame gets a running pattern: 64 + 32 * 32 * 2 = 2,112.
    // A frame copied to the wrong offset then fails the compare.
    for (u32 i = 64; i < icon_.size(); ++i) icon_[i] = u8(i * 7);
    ASSERT_EQ(set_icon_data(icon_.data(), u32(icon_.size())), 1);
    memcard_changes = {};
  }
  void TearDown() override {
    // BusyIsAskedAgainForABoundedTime lowers the limit to 50 ms, which must not reach later tests.
    memcard_set_busy_limit_ms(MEMCARD_BUSY_LIMIT_MS);
    CardFixture::TearDown();
  }

  // Starts the library with these images in slots A and B ("" for empty).
  void slots(const std::string& a, const std::string& b = "") {
    // Starting the library again also drops scripted answers that were not used up, so tests call
    // this between steps to get back to plain behaviour.
    card_host_init(a.c_str(), b.c_str());
  }
  // A card image with the game's file and a profile block written (serial given).
  std::string card_with_file(const std::string& name, u64 serial = 0) {
    CardProperties props;
    props.serial = serial;
    const std::string p = make(name, props);
    slots(p);
    // The fresh image has no file yet, hence create = 1. The save also writes the integrity word
    // into block_, so block_ afterwards equals what a later load returns.
    EXPECT_EQ(save_profile_block(0, 1), MEMCARD_SUCCESS);
    // Both slots are left empty: the caller has to pass the returned path to slots() before using
    // the card.
    card_host_init(nullptr, nullptr);
    return p;
  }
  s32 save_profile_block(s32 device, s32 create, s32* free_blocks = nullptr) {
    // Offset 0 is the profile block, which the file keeps behind its header. The 0 after the size
    // asks for an integrity word; NoIntegrityStoresZero passes 1 there. block_ is changed by the
    // call, as the word is stored in it.
    return save_to_memcard2(device, 0, create, MEMCARD_FILE_NAME, block_.data(), u32(block_.size()),
                            0, free_blocks, nullptr);
  }
  s32 load_profile_block(s32 device, std::vector<u8>* out, s32* damaged = nullptr) {
    // Cleared to the full size first, so bytes left from an earlier load cannot pass for loaded
    // ones.
    out->assign(MEMCARD_PROFILE_BLOCK_SIZE, 0);
    return load_from_memcard2(device, 0, MEMCARD_FILE_NAME, out->data(), u32(out->size()), nullptr,
                              nullptr, damaged);
  }
  // The file's bytes as the card holds them (slot A), read through the library.
  std::vector<u8> file_bytes() {
    // Mounts the card itself and unmounts it again, so the slot must be free on entry and is free
    // for the next call. EXPECT is used because ASSERT cannot return from a function with a
    // result.
    EXPECT_EQ(CARDMount(CARD_SLOT_A, work_, nullptr), CARD_RESULT_READY);
    std::vector<u8> bytes = read_file(MEMCARD_FILE_NAME);
    CARDUnmount(CARD_SLOT_A);
    return bytes;
  }
  static bool unmounted(s32 slot) {
    // The library answers NOCARD for a slot that is not mounted, even with a card in it. The tests
    // use this to check that a call gave the card back, on failure as well as on success.
    return CARDFreeBlocks(slot, nullptr, nullptr) == CARD_RESULT_NOCARD;
  }

  service_guard services_;
  std::vector<u8> icon_;
  std::vector<u8> block_ = pattern(MEMCARD_PROFILE_BLOCK_SIZE, 3);
  static std::vector<u8> pattern(u32 n, u32 seed) {
    std::vector<u8> v(n);
    // Seeds change just some of the bytes because of the shift: seeds 1 and 2 both give 8 at i = 1
    // (32 >> 2, 33 >> 2) but 15 and 16 at i = 2 (63 >> 2, 64 >> 2). That is enough for a compare
    // to tell two blocks apart.
    for (u32 i = 0; i < n; ++i) v[i] = u8((i * 31 + seed) >> 2);
    return v;
  }
};

// Saves once through the layer, then checks the result three ways: the raw bytes of the file, the
// status in the card's directory, and a load through the layer.
TEST_F(CardDevice, CreatedFileHoldsHeaderProfileBlockAndStatus) {
  slots(make("a.card"));
  s32 free_blocks = -1;
  ASSERT_EQ(save_profile_block(0, 1, &free_blocks), MEMCARD_SUCCESS);
  // The count is the one after the file was made: a blank card's 251 blocks less the file's 58.
  // Starting from -1 shows that the call wrote it.
  EXPECT_EQ(free_blocks, 251 - 58);
  EXPECT_TRUE(unmounted(CARD_SLOT_A));

  const std::vector<u8> file = file_bytes();
  // 0x74000 is 58 * 8192. This is an ASSERT because the checks below index into the bytes.
  ASSERT_EQ(file.size(), 0x74000u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&file[0]), "Grimholt Tressil");
  EXPECT_STREQ(reinterpret_cast<const char*>(&file[32]), "profiles and game settings");
  EXPECT_EQ(std::memcmp(&file[64], &icon_[64], 2112 - 64), 0);
  // The whole block can be compared, integrity word included, because the save put the word into
  // block_ too.
  EXPECT_EQ(std::memcmp(&file[2112], block_.data(), block_.size()), 0);
  // The word went into the caller's image and onto the card, big-endian.
  const u32 word = memcard_integrity_word(block_.data(), u32(block_.size()));
  EXPECT_EQ(memcard_stored_integrity(&file[2112], u32(block_.size())), word);
  EXPECT_EQ(memcard_stored_integrity(block_.data(), u32(block_.size())), word);
  // From the end of the profile block to the end of the file's second block (16,384) there must be
  // zeros, not leftovers of a buffer.
  for (size_t i = 2112 + block_.size(); i < 2 * 8192; ++i) ASSERT_EQ(file[i], 0) << i;

  ASSERT_EQ(CARDMount(CARD_SLOT_A, work_, nullptr), CARD_RESULT_READY);
  CARDFileInfo fi;
  ASSERT_EQ(CARDOpen(CARD_SLOT_A, "RVQ", &fi), CARD_RESULT_READY);
  CARDStat st;
  ASSERT_EQ(CARDGetStatus(CARD_SLOT_A, fi.fileNo, &st), CARD_RESULT_READY);
  EXPECT_EQ(st.attr, 0x0C);
  EXPECT_EQ(st.iconAddr, 64u);
  EXPECT_EQ(st.commentAddr, 0u);
  EXPECT_EQ(CARDGetIconFormat(&st, 0), CARD_STAT_ICON_RGB5A3);
  EXPECT_EQ(CARDGetIconSpeed(&st, 0), 3);
  // Speed 0 on the second frame ends the animation, so the icon has a single frame.
  EXPECT_EQ(CARDGetIconSpeed(&st, 1), 0);
  // The data offset is the end of the icon: icon address 64 plus 2,048 bytes of RGB5A3 pixels.
  EXPECT_EQ(st.offsetData, 2112u);
  CARDClose(&fi);
  CARDUnmount(CARD_SLOT_A);

  std::vector<u8> back;
  s32 damaged = -1;
  EXPECT_EQ(load_profile_block(0, &back, &damaged), MEMCARD_SUCCESS);
  EXPECT_EQ(damaged, 0);
  EXPECT_EQ(back, block_);
  EXPECT_TRUE(unmounted(CARD_SLOT_A));
}

TEST_F(CardDevice, RegionBlocksLieInTheirOwnBlocks) {
  slots(card_with_file("a.card"));
  std::vector<u8> first = pattern(MEMCARD_REGION_BLOCK_SIZE, 1);
  std::vector<u8> last = pattern(MEMCARD_REGION_BLOCK_SIZE, 2);
  // The last region block: the two offsets tested fit 2 + 6 * 8 + (8 - 1) = 57, the last of the
  // file's 58 blocks, with the first index counted from 0 and the second from 1.
  const u32 last_offset = memcard_region_offset(6, 8);
  ASSERT_EQ(save_to_memcard2(0, memcard_region_offset(0, 1), 0, "RVQ", first.data(), 8020, 0,
                             nullptr, nullptr),
            MEMCARD_SUCCESS);
  ASSERT_EQ(save_to_memcard2(0, last_offset, 0, "RVQ", last.data(), 8020, 0, nullptr, nullptr),
            MEMCARD_SUCCESS);
  const std::vector<u8> file = file_bytes();
  // Region blocks start right on a block boundary, unlike the profile block, which comes after
  // 2,112 header bytes.
  EXPECT_EQ(std::memcmp(&file[2 * 8192], first.data(), 8020), 0);
  EXPECT_EQ(std::memcmp(&file[57 * 8192], last.data(), 8020), 0);
  EXPECT_EQ(file[57 * 8192 + 8020], 0);
  EXPECT_EQ(std::memcmp(&file[2112], block_.data(), block_.size()), 0);  // left alone

  std::vector<u8> back(8020);
  EXPECT_EQ(load_from_memcard2(0, last_offset, "RVQ", back.data(), 8020, nullptr, nullptr, nullptr),
            MEMCARD_SUCCESS);
  EXPECT_EQ(back, last);
}

// Flips a byte of the game's file on the card in slot A (none for -1) and sets its icon address.
void tamper(s32 byte_in_file, u32 icon_address) {
  // The library needs a work area aligned to 32 bytes that stays valid while the card is mounted.
  alignas(32) static u8 work[CARD_WORKAREA_SIZE];
  ASSERT_EQ(CARDMount(CARD_SLOT_A, work, nullptr), CARD_RESULT_READY);
  CARDFileInfo fi;
  ASSERT_EQ(CARDOpen(CARD_SLOT_A, "RVQ", &fi), CARD_RESULT_READY);
  // CARDWrite takes whole blocks, so the first two are read, changed and written back together;
  // byte_in_file must lie within these 16,384 bytes.
  std::vector<u8> blocks(2 * 8192);
  ASSERT_EQ(CARDRead(&fi, blocks.data(), s32(blocks.size()), 0), CARD_RESULT_READY);
  // One bit is flipped without renewing the stored integrity word, so a flip inside the record no
  // longer matches it.
  if (byte_in_file >= 0) blocks[size_t(byte_in_file)] ^= 0x10;
  ASSERT_EQ(CARDWrite(&fi, blocks.data(), s32(blocks.size()), 0), CARD_RESULT_READY);
  CARDStat st;
  ASSERT_EQ(CARDGetStatus(CARD_SLOT_A, fi.fileNo, &st), CARD_RESULT_READY);
  st.iconAddr = icon_address;
  ASSERT_EQ(CARDSetStatus(CARD_SLOT_A, fi.fileNo, &st), CARD_RESULT_READY);
  CARDClose(&fi);
  CARDUnmount(CARD_SLOT_A);
}

TEST_F(CardDevice, DamagedRecordsAndStatuses) {
  // A changed byte: damaged, the bytes copied all the same.
  slots(card_with_file("a.card"));
  // Byte 500 of the record: the record starts at 2,112 in the file, so the same flip is made to
  // expected[500] below.
  tamper(2112 + 500, 64);
  std::vector<u8> back;
  s32 damaged = 0;
  EXPECT_EQ(load_profile_block(0, &back, &damaged), MEMCARD_DATA_DAMAGED);
  EXPECT_EQ(damaged, 1);
  std::vector<u8> expected = block_;
  expected[500] ^= 0x10;
  EXPECT_EQ(back, expected);
  EXPECT_TRUE(unmounted(CARD_SLOT_A));

  // An icon address other than 64 (the data offset moves with it): damaged, though intact.
  slots(card_with_file("b.card"));
  tamper(-1, 0);
  // Reset from the 1 of the first part. The flag reports the integrity word alone, so here the
  // result says damaged while the flag stays 0.
  damaged = 0;
  EXPECT_EQ(load_profile_block(0, &back, &damaged), MEMCARD_DATA_DAMAGED);
  EXPECT_EQ(damaged, 0);
  EXPECT_TRUE(unmounted(CARD_SLOT_A));
}

TEST_F(CardDevice, EachConditionGivesItsCardResult) {
  CardProperties sixteen, foreign, unformatted, device, full57, full58;
  sixteen.sector_size = 16384;
  foreign.encoding = CARD_ENCODE_SJIS;
  unformatted.formatted = false;
  device.not_a_card = true;
  // The file takes 58 blocks, so 57 is one too few and 58 just fits.
  full57.capacity = 57;
  full58.capacity = 58;
  const struct {
    const char* what;
    CardProperties props;
    bool file_first;  // the game's file written before
    // 1 makes the file and 0 writes to an existing one. The wrong choice is a condition of its
    // own: "blank" with 0 gives MEMCARD_NO_FILE, "exists" with 1 gives MEMCARD_DATA_DAMAGED.
    s32 create;
    CardCall call;  // a scripted answer, Count for none
    s32 answer;
    // The same condition can differ by direction: a failing Write leaves the load at 0, and a
    // failing Read leaves the save at 0.
    s32 read_result, write_result;
  } cases[] = {
      {"blank", {}, false, 0, CardCall::Count, 0, MEMCARD_NO_FILE, MEMCARD_NO_FILE},
      {"16 KB sectors", sixteen, false, 1, CardCall::Count, 0, 8, 8},
      {"foreign", foreign, false, 1, CardCall::Count, 0, 9, 9},
      {"unformatted", unformatted, false, 1, CardCall::Count, 0, 11, 11},
      {"not a card", device, false, 1, CardCall::Count, 0, 10, 10},
      {"57 blocks", full57, false, 1, CardCall::Count, 0, 2, MEMCARD_NO_SPACE},
      {"58 blocks", full58, false, 1, CardCall::Count, 0, 2, MEMCARD_SUCCESS},
      {"exists", {}, true, 1, CardCall::Count, 0, 0, MEMCARD_DATA_DAMAGED},
      {"io on open", {}, true, 0, CardCall::Open, CARD_RESULT_IOERROR, 4, 4},
      {"pulled at open", {}, true, 0, CardCall::Open, CARD_RESULT_NOCARD, 1, 1},
      {"io on mount", {}, true, 0, CardCall::Mount, CARD_RESULT_IOERROR, 4, 4},
      {"fatal free blocks", {}, true, 0, CardCall::FreeBlocks, CARD_RESULT_FATAL_ERROR, 4, 4},
      {"broken free blocks", {}, true, 0, CardCall::FreeBlocks, CARD_RESULT_BROKEN, 4, 11},
      {"io on write", {}, true, 0, CardCall::Write, CARD_RESULT_IOERROR, 0, 4},
      {"io on read", {}, true, 0, CardCall::Read, CARD_RESULT_IOERROR, 4, 0},
      {"status", {}, true, 0, CardCall::SetStatus, CARD_RESULT_IOERROR, 0, 4},
      {"close", {}, true, 0, CardCall::Close, CARD_RESULT_NOCARD, 1, 1},
      {"wrong device create", {}, false, 1, CardCall::Create, CARD_RESULT_WRONGDEVICE, 2, 7},
      {"no entry create", {}, false, 1, CardCall::Create, CARD_RESULT_NOENT, 2, 5},
      {"io on create", {}, false, 1, CardCall::Create, CARD_RESULT_IOERROR, 2, 4},
      {"attributes", {}, false, 1, CardCall::SetAttributes, CARD_RESULT_NOFILE, 2, 2},
      {"busy a while", {}, true, 0, CardCall::Mount, CARD_RESULT_BUSY, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string image = make(std::string(c.what) + ".card", c.props);
    slots(image);
    if (c.file_first) {
      ASSERT_EQ(save_profile_block(0, 1), MEMCARD_SUCCESS);
    }
    std::vector<u8> back;
    // The load goes first because the save may create the file: with "58 blocks" the load must
    // still find none (2) before the save succeeds.
    for (s32 pass = 0; pass < 2; ++pass) {
      // Scripted anew for each pass, since slots() below clears it. Three answers are few enough
      // for "busy a while" to run out of them and succeed.
      if (c.call != CardCall::Count) card_host_script(CARD_SLOT_A, c.call, c.answer, 3);
      const s32 result = pass == 0 ? load_profile_block(0, &back) : save_profile_block(0, c.create);
      EXPECT_EQ(result, pass == 0 ? c.read_result : c.write_result) << "pass " << pass;
      slots(image);  // scripts left over go
      EXPECT_TRUE(unmounted(CARD_SLOT_A) || c.props.not_a_card);
    }
  }
}

TEST_F(CardDevice, SixteenKilobyteSectorsAreNeverMounted) {
  CardProperties sixteen;
  sixteen.sector_size = 16384;
  slots(make("a.card", sixteen));
  // A mount would take the scripted answer; it is still there afterwards.
  card_host_script(CARD_SLOT_A, CardCall::Mount, CARD_RESULT_FATAL_ERROR, 1);
  std::vector<u8> back;
  EXPECT_EQ(load_profile_block(0, &back), MEMCARD_BAD_SECTOR_SIZE);
  EXPECT_EQ(save_profile_block(0, 1), MEMCARD_BAD_SECTOR_SIZE);
  EXPECT_EQ(CARDMount(CARD_SLOT_A, work_, nullptr), CARD_RESULT_FATAL_ERROR);
}

TEST_F(CardDevice, TooLongAWriteLeavesTheCardUntouched) {
  const std::string image = card_with_file("a.card");
  slots(image);
  // The whole image is compared, so a change to the card's directory would show as well as one to
  // the file.
  const std::vector<u8> before = host_bytes(image);
  // 2,112 header bytes and 30,657 record bytes make 32,769.
  std::vector<u8> record(32769 - 2112, 1);
  EXPECT_EQ(
      save_to_memcard2(0, 0, 0, "RVQ", record.data(), u32(record.size()), 0, nullptr, nullptr),
      MEMCARD_ERROR);
  EXPECT_EQ(host_bytes(image), before);
  EXPECT_TRUE(unmounted(CARD_SLOT_A));
  // Without an icon the profile block cannot be written either.
  ASSERT_EQ(set_icon_data(nullptr, 0), 0);
  EXPECT_EQ(save_profile_block(0, 0), MEMCARD_ERROR);
  EXPECT_EQ(host_bytes(image), before);
}

TEST_F(CardDevice, NoIntegrityStoresZero) {
  slots(make("a.card"));
  // The 1 after the size turns the integrity word off. Zero is stored in its place, and as that
  // does not match the block's contents, the load below reports damage.
  ASSERT_EQ(
      save_to_memcard2(0, 0, 1, "RVQ", block_.data(), u32(block_.size()), 1, nullptr, nullptr),
      MEMCARD_SUCCESS);
  EXPECT_EQ(memcard_stored_integrity(block_.data(), u32(block_.size())), 0u);
  std::vector<u8> back;
  s32 damaged = 0;
  EXPECT_EQ(load_profile_block(0, &back, &damaged), MEMCARD_DATA_DAMAGED);
  EXPECT_EQ(damaged, 1);
}

TEST_F(CardDevice, BusyIsAskedAgainForABoundedTime) {
  slots(card_with_file("a.card"));
  memcard_set_busy_limit_ms(50);
  // A million busy answers stand for a card that does not come free, so the 50 ms limit has to end
  // the call, and the card must still be unmounted.
  card_host_script(CARD_SLOT_A, CardCall::Read, CARD_RESULT_BUSY, 1000000);
  std::vector<u8> back;
  EXPECT_EQ(load_profile_block(0, &back), MEMCARD_ERROR);
  EXPECT_TRUE(unmounted(CARD_SLOT_A));
  slots(card_with_file("b.card"));
  card_host_script(CARD_SLOT_A, CardCall::Write, CARD_RESULT_BUSY, 5);  // within the limit
  EXPECT_EQ(save_profile_block(0, 0), MEMCARD_SUCCESS);
}

TEST_F(CardDevice, SerialNumbers) {
  CardProperties foreign, unformatted;
  foreign.encoding = CARD_ENCODE_SJIS;
  foreign.serial = 77;
  unformatted.formatted = false;
  CardProperties plain;
  plain.serial = 1234;
  slots(make("a.card", plain), make("b.card", foreign));
  // Starts at a value neither card has, so a serial that was not written would show.
  u64 serial = 9;
  EXPECT_EQ(gc_get_memcard_serial_number(0, &serial), CARD_RESULT_READY);
  EXPECT_EQ(serial, 1234u);
  EXPECT_EQ(gc_get_memcard_serial_number(1, &serial), CARD_RESULT_ENCODING);
  // A card of the other encoding still gives its serial along with the error.
  EXPECT_EQ(serial, 77u);
  slots(make("c.card", unformatted));
  EXPECT_EQ(gc_get_memcard_serial_number(0, &serial), CARD_RESULT_BROKEN);
  EXPECT_EQ(gc_get_memcard_serial_number(1, &serial), CARD_RESULT_NOCARD);
  // This belongs to the call on empty slot B just above, which sets the serial to 0.
  EXPECT_EQ(serial, 0u);
  EXPECT_TRUE(unmounted(CARD_SLOT_A));
}

TEST_F(CardDevice, SlotNames) {
  EXPECT_STREQ(get_device_reference_name(0), "Slot A");
  EXPECT_STREQ(get_device_reference_name(1), "Slot B");
  // A slot out of range gives an empty string, not null; EXPECT_STREQ tells the two apart.
  EXPECT_STREQ(get_device_reference_name(2), "");
  EXPECT_STREQ(get_device_reference_name(-1), "");
}

TEST_F(CardDevice, DeleteRemovesTheFile) {
  slots(card_with_file("a.card"));
  EXPECT_EQ(gc_delete_file(0, "RVQ"), 1);
  EXPECT_TRUE(unmounted(CARD_SLOT_A));
  // The file is already gone, and slot B has no card: both give 0, as nothing was deleted.
  EXPECT_EQ(gc_delete_file(0, "RVQ"), 0);
  EXPECT_EQ(gc_delete_file(1, "RVQ"), 0);
  std::vector<u8> back;
  EXPECT_EQ(load_profile_block(0, &back), MEMCARD_NO_FILE);
}

TEST_F(CardDevice, PollingSeesInsertionsRemovalsAndSwaps) {
  CardProperties one, two;
  // Distinct serials make these two different cards, so the swap below can be noticed although the
  // slot is full at both polls.
  one.serial = 1;
  two.serial = 2;
  const std::string a = make("one.card", one), b = make("two.card", two);
  slots("", "");
  EXPECT_EQ(update_storage_status(0), 0);
  EXPECT_TRUE(events.empty());

  card_host_insert(CARD_SLOT_B, a.c_str());
  EXPECT_EQ(update_storage_status(0), 1);
  EXPECT_EQ(update_storage_status(0), 0);    // nothing new
  card_host_insert(CARD_SLOT_B, b.c_str());  // another card between two polls
  EXPECT_EQ(update_storage_status(0), 1);
  card_host_remove(CARD_SLOT_B);
  EXPECT_EQ(update_storage_status(0), 1);
  // Three polls returned 1 but four events came: the swap gives a removal and an insertion in one
  // poll, in that order.
  EXPECT_EQ(events, (std::vector<std::string>{"insert 1", "remove 1", "insert 1", "remove 1"}));

  // A card that cannot be read is still a card in the slot.
  CardProperties unformatted;
  unformatted.formatted = false;
  events.clear();
  card_host_insert(CARD_SLOT_A, make("broken.card", unformatted).c_str());
  EXPECT_EQ(update_storage_status(0), 1);
  EXPECT_EQ(update_storage_status(0), 0);
  EXPECT_EQ(events, (std::vector<std::string>{"insert 0"}));
}

TEST_F(CardDevice, FormatAsksAndFormats) {
  CardProperties unformatted;
  unformatted.formatted = false;
  const std::string image = make("a.card", unformatted);
  slots(image);
  // This poll uses up the insertion of the card, and its event is cleared, so the lists below hold
  // just what the format procedure does.
  update_storage_status(0);
  events.clear();

  EXPECT_EQ(gc_format_procedure(0), 0);  // "no"
  EXPECT_EQ(events, (std::vector<std::string>{"19"}));
  CardProperties props;
  std::string error;
  // Declining leaves the card unformatted.
  EXPECT_EQ(card_image_properties(image.c_str(), &props, &error), CARD_RESULT_BROKEN);

  events.clear();
  next_answer[19] = 1;
  // The first format fails once. Trace: 19 answers 1, formatting, error, 22 answers 1, formatting
  // again without asking 19 a second time, then success with 21.
  card_host_script(CARD_SLOT_A, CardCall::Format, CARD_RESULT_IOERROR, 1);
  next_answer[22] = 1;  // try again after the failure
  EXPECT_EQ(gc_format_procedure(0), 1);
  EXPECT_EQ(events, (std::vector<std::string>{"19", "20 writing", "22", "20 writing", "21"}));
  // The flag was up during both formatting messages and must be down again once the procedure
  // ends.
  EXPECT_EQ(f_writing_to_memcard, 0);
  EXPECT_EQ(card_image_properties(image.c_str(), &props, &error), CARD_RESULT_READY);
  EXPECT_TRUE(unmounted(CARD_SLOT_A));
}

TEST_F(CardDevice, FormatStopsWhenTheCardChanges) {
  const std::string a = card_with_file("one.card", 1);
  // Static so that the lambda below can use it without a capture. It is assigned in a separate
  // statement so that a repeated run of the test sets it again.
  static std::string b;
  b = card_with_file("two.card", 2);
  slots(a);
  update_storage_status(0);
  events.clear();
  next_answer[19] = 1;
  // Swaps the card after the user agreed to format the first one, while the formatting message is
  // up.
  on_formatting = [] { card_host_insert(CARD_SLOT_A, b.c_str()); };
  EXPECT_EQ(gc_format_procedure(0), 0);
  // The change is reported with 44, and neither success (21) nor failure (22) follows.
  EXPECT_EQ(events, (std::vector<std::string>{"19", "20 writing", "44"}));
  EXPECT_EQ(f_writing_to_memcard, 0);
  std::vector<u8> back;
  EXPECT_EQ(load_profile_block(0, &back), MEMCARD_SUCCESS);  // the new card keeps its file
  // The change is still there for the next poll.
  events.clear();
  // The format procedure noticed the swap without using it up, so one poll still reports both the
  // removal and the insertion.
  EXPECT_EQ(update_storage_status(0), 1);
  EXPECT_EQ(events, (std::vector<std::string>{"remove 0", "insert 0"}));
}

}  // namespace
