// card_test.cpp -- the memory-card library through its public header: the first start, each
// call's answer under each condition of the card, space by blocks and entries, names, status and
// its data offset, serial numbers, hot-plugging, damaged images, the lock between programs,
// scripted results, commits that fail at each step or on a full disk, stale temporaries.

#include "tests/platform/card/card_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstring>

namespace {

using Card = CardFixture;

// The free-space cases are picked around this size, 57 blocks being one too few, and the status
// test measures its refused comment address from it, so a new value means working both out again.
constexpr u32 kGameFileSize = 0x74000;  // 58 blocks of 8 KB

TEST_F(Card, FirstStartMakesABlankCardInSlotAAndLeavesSlotBEmpty) {
  // The fixture creates the temporary directory but not "cards" inside it, so this start also
  // shows that card_host_init makes the directory an image goes in. card_image_make does not, as
  // the last test checks.
  const std::string a = path("cards/slot-a.card"), b = path("cards/slot-b.card");
  card_host_init(a.c_str(), b.c_str());
  EXPECT_TRUE(std::filesystem::exists(a));
  EXPECT_FALSE(std::filesystem::exists(b));
  s32 mem = 0, sector = 0;
  EXPECT_EQ(CARDProbeEx(CARD_SLOT_A, &mem, &sector), CARD_RESULT_READY);
  EXPECT_EQ(sector, 8192);
  // 251 * 8192 bytes * 8 is 16449536 bits, or 15.7 megabits of 1048576, which rounds up to 16.
  EXPECT_EQ(mem, 16);  // 251 blocks of 8 KB, rounded up to whole megabits
  EXPECT_EQ(CARDProbeEx(CARD_SLOT_B, &mem, &sector), CARD_RESULT_NOCARD);
  ASSERT_EQ(CARDMount(CARD_SLOT_A, work_, nullptr), CARD_RESULT_READY);
  s32 bytes = 0, files = 0;
  EXPECT_EQ(CARDFreeBlocks(CARD_SLOT_A, &bytes, &files), CARD_RESULT_READY);
  EXPECT_EQ(bytes, 251 * 8192);
  EXPECT_EQ(files, 127);
  // The file marks this card: a later start that made a fresh blank image over it would lose KEEP
  // and fail the read further down.
  add_file("KEEP", 8192, 0x5A);

  // A later start keeps the card it finds; slot B takes a card once its image exists.
  std::filesystem::copy_file(a, b);
  // This start drops the mount of the first one, so slot A has to be mounted again before KEEP can
  // be read.
  card_host_init(a.c_str(), b.c_str());
  ASSERT_EQ(CARDMount(CARD_SLOT_A, work_, nullptr), CARD_RESULT_READY);
  EXPECT_EQ(read_file("KEEP"), std::vector<u8>(8192, 0x5A));
  EXPECT_EQ(CARDProbeEx(CARD_SLOT_B, nullptr, nullptr), CARD_RESULT_READY);

  // An empty slot A (--card-a none) makes nothing.
  card_host_init("", b.c_str());
  EXPECT_EQ(CARDProbeEx(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_NOCARD);
  // Two entries are the images of A and B. A third would mean that the empty path had been taken
  // for a file to create.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("cards")), {}), 2);
}

// Each condition of the card against the calls of a save, in order: probe, mount, check, free
// blocks, open of the file the card holds, create of a 16 KB file, serial number, unmount.
TEST_F(Card, CallsAnswerEachConditionOfTheCard) {
  struct Row {
    const char* condition;
    CardProperties props;
    // A plain function pointer, so the lambdas given here must capture nothing. It runs while the
    // library holds no image, and gets the path because some rows replace or delete the file.
    void (*spoil)(const std::string& image);  // after the file is written
    // Raw result codes in the order of got[] below: 0 ready, -2 wrong device, -3 no card, -6
    // broken, -8 no free entry, -9 too few blocks, -13 another encoding. A new call in the
    // sequence needs a column in each row.
    s32 expect[8];
    // 0 marks a row whose probe finds no usable card; the sector size is then not checked.
    s32 sector_size;
  };
  CardProperties foreign;
  foreign.encoding = CARD_ENCODE_SJIS;
  CardProperties big_sectors;
  big_sectors.sector_size = 16384;
  CardProperties few_blocks;
  few_blocks.capacity = 3;  // the file takes 2 of 8 KB: one is left for a 2-block file
  CardProperties one_entry;
  // GAME takes the single entry, so creating NEW fails for want of an entry although blocks are
  // still free.
  one_entry.entries = 1;
  const auto no_spoil = [](const std::string&) {};
  // An ASSERT inside these lambdas returns from the lambda alone. The test is marked failed but
  // the row still runs on.
  const auto unformat = [](const std::string& p) {
    std::string e;
    ASSERT_EQ(card_image_mark_broken(p.c_str(), &e), CARD_RESULT_READY) << e;
  };
  // With GAME on the card the image is 64 + 64 + 16384 + 4 = 16516 bytes, so the flipped byte is
  // number 8258, inside the file's data. The header stays readable, yet the card must count as
  // broken.
  const auto flip_bit = [](const std::string& p) {
    std::vector<u8> b = host_bytes(p);
    b[b.size() / 2] ^= 0x10;
    put_host_bytes(p, b);
  };
  // Overwrites the row's image at the same path, so the slot still has a file behind it, but one
  // that probes as some other device.
  const auto not_a_card = [](const std::string& p) {
    CardProperties props;
    props.not_a_card = true;
    std::string e;
    ASSERT_EQ(card_image_make(p.c_str(), props, true, &e), CARD_RESULT_READY) << e;
  };
  const auto remove = [](const std::string& p) { std::filesystem::remove(p); };
  // "unformatted" and "damaged" differ in one column: the serial number can still be read from a
  // card marked broken, but not from one whose contents fail the check. Another market's card
  // answers -13 to mount and check, yet its files stay usable.
  const Row rows[] = {
      {"a working card", {}, no_spoil, {0, 0, 0, 0, 0, 0, 0, 0}, 8192},
      {"no card", {}, remove, {-3, -3, -3, -3, -3, -3, -3, -3}, 0},
      {"not a card", {}, not_a_card, {-2, -2, -3, -3, -3, -3, -3, 0}, 0},
      {"unformatted", {}, unformat, {0, -6, -6, -6, -6, -6, 0, 0}, 8192},
      {"damaged", {}, flip_bit, {0, -6, -6, -6, -6, -6, -6, 0}, 8192},
      {"another market's", foreign, no_spoil, {0, -13, -13, 0, 0, 0, 0, 0}, 8192},
      {"16 KB sectors", big_sectors, no_spoil, {0, 0, 0, 0, 0, 0, 0, 0}, 16384},
      {"full by blocks", few_blocks, no_spoil, {0, 0, 0, 0, 0, -9, 0, 0}, 8192},
      {"full by entries", one_entry, no_spoil, {0, 0, 0, 0, 0, -8, 0, 0}, 8192},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.condition);
    const std::string image = make("row.card", row.props);
    // Encoding is nonzero just for the foreign card. Its mount answers ENCODING but still attaches
    // the card, which is what lets add_file work on it next.
    ASSERT_EQ(mount_a(image), row.props.encoding ? CARD_RESULT_ENCODING : CARD_RESULT_READY);
    add_file("GAME", 16384, 0x11);
    // Lets go of the image and its lock before it is spoiled. A card still mounted would make
    // card_image_make and card_image_mark_broken answer BUSY.
    card_host_init(nullptr, nullptr);
    row.spoil(image);
    card_host_insert(CARD_SLOT_A, image.c_str());

    // The calls run in this order because each meets the state left by those before it; a failed
    // mount, for one, decides what the later calls answer. sector starts at 0, bytes and files are
    // not looked at.
    s32 got[8], sector = 0, bytes, files;
    u64 serial;
    CARDFileInfo fi, created;
    got[0] = CARDProbeEx(CARD_SLOT_A, nullptr, &sector);
    got[1] = CARDMount(CARD_SLOT_A, work_, nullptr);
    got[2] = CARDCheck(CARD_SLOT_A);
    got[3] = CARDFreeBlocks(CARD_SLOT_A, &bytes, &files);
    got[4] = CARDOpen(CARD_SLOT_A, "GAME", &fi);
    got[5] = CARDCreate(CARD_SLOT_A, "NEW", 16384, &created);
    got[6] = CARDGetSerialNo(CARD_SLOT_A, &serial);
    got[7] = CARDUnmount(CARD_SLOT_A);
    // Compared as vectors so that a mismatch prints the eight answers side by side instead of
    // stopping at one.
    EXPECT_EQ(std::vector<s32>(got, got + 8), std::vector<s32>(row.expect, row.expect + 8));
    if (row.sector_size) {
      EXPECT_EQ(sector, row.sector_size);
    }
  }
}

TEST_F(Card, FiftySevenFreeBlocksRefuseTheGameFileAndFiftyEightTakeIt) {
  const struct {
    u16 capacity;
    u32 other_file;  // bytes of a file already on the card
    s32 expect;
    // A refused create must leave the free space as it was: 60 blocks less 3 for OTHER leave 57,
    // and 57 are still free afterwards.
    s32 free_after;  // bytes
  } cases[] = {
      {57, 0, CARD_RESULT_INSSPACE, 57 * 8192},
      {58, 0, CARD_RESULT_READY, 0},
      {60, 3 * 8192, CARD_RESULT_INSSPACE, 57 * 8192},
      {60, 2 * 8192, CARD_RESULT_READY, 0},
  };
  for (const auto& c : cases) {
    // Packs both inputs into one number for the failure message: capacity 60 with 2 blocks taken
    // reads 6002.
    SCOPED_TRACE(c.capacity * 100 + c.other_file / 8192);
    CardProperties props;
    props.capacity = c.capacity;
    // make first releases the previous case's mounted card and then writes a new image over the
    // same path, so no case sees files of the one before.
    ASSERT_EQ(mount_a(make("space.card", props)), CARD_RESULT_READY);
    if (c.other_file) add_file("OTHER", c.other_file, 1);
    CARDFileInfo fi;
    EXPECT_EQ(CARDCreate(CARD_SLOT_A, "RVQ", kGameFileSize, &fi), c.expect);
    // Starts at a value no card can have, so a call that answers READY without filling it in is
    // caught.
    s32 bytes = -1;
    EXPECT_EQ(CARDFreeBlocks(CARD_SLOT_A, &bytes, nullptr), CARD_RESULT_READY);
    EXPECT_EQ(bytes, c.free_after);
  }
}

TEST_F(Card, NamesAndSizesOfNewFiles) {
  ASSERT_EQ(mount_a(make("names.card")), CARD_RESULT_READY);
  // 32 characters fill the name field exactly and are accepted; one more is refused, by create and
  // by open alike.
  const std::string longest(32, 'n'), too_long(33, 'n');
  // The rows share one card, so their order counts: the second RVQ is refused because the first
  // exists. 4096 is half a block, and sizes must be whole blocks above zero.
  const struct {
    const char* name;
    u32 size;
    s32 expect;
  } cases[] = {
      {"RVQ", kGameFileSize, CARD_RESULT_READY},  {"RVQ", 8192, CARD_RESULT_EXIST},
      {longest.c_str(), 8192, CARD_RESULT_READY}, {too_long.c_str(), 8192, CARD_RESULT_NAMETOOLONG},
      {"", 8192, CARD_RESULT_FATAL_ERROR},        {"HALF", 4096, CARD_RESULT_FATAL_ERROR},
      {"NONE", 0, CARD_RESULT_FATAL_ERROR},
  };
  for (const auto& c : cases) {
    CARDFileInfo fi;
    EXPECT_EQ(CARDCreate(CARD_SLOT_A, c.name, c.size, &fi), c.expect) << c.name << " " << c.size;
  }
  CARDFileInfo fi;
  EXPECT_EQ(CARDOpen(CARD_SLOT_A, longest.c_str(), &fi), CARD_RESULT_READY);
  EXPECT_EQ(CARDOpen(CARD_SLOT_A, too_long.c_str(), &fi), CARD_RESULT_NAMETOOLONG);
  // Names are matched by case, so "rvq" does not find RVQ.
  EXPECT_EQ(CARDOpen(CARD_SLOT_A, "rvq", &fi), CARD_RESULT_NOFILE);
  EXPECT_EQ(CARDDelete(CARD_SLOT_A, "RVQ"), CARD_RESULT_READY);
  EXPECT_EQ(CARDDelete(CARD_SLOT_A, "RVQ"), CARD_RESULT_NOFILE);
  EXPECT_EQ(CARDOpen(CARD_SLOT_A, "RVQ", &fi), CARD_RESULT_NOFILE);
}

TEST_F(Card, FilesKeepTheirEntryNumbersAndTakeTheLowestFree) {
  ASSERT_EQ(mount_a(make("entries.card")), CARD_RESULT_READY);
  CARDFileInfo a, b, c;
  ASSERT_EQ(CARDCreate(CARD_SLOT_A, "A", 8192, &a), CARD_RESULT_READY);
  ASSERT_EQ(CARDCreate(CARD_SLOT_A, "B", 8192, &b), CARD_RESULT_READY);
  // Deleting A frees entry 0 but does not move B down. The file number is what status calls use,
  // so a shift would make a number already handed out mean another file.
  ASSERT_EQ(CARDDelete(CARD_SLOT_A, "A"), CARD_RESULT_READY);
  ASSERT_EQ(CARDCreate(CARD_SLOT_A, "C", 8192, &c), CARD_RESULT_READY);
  // a still holds the number it got at creation, since the delete went by name and never saw this
  // record.
  EXPECT_EQ(a.fileNo, 0);
  EXPECT_EQ(b.fileNo, 1);
  EXPECT_EQ(c.fileNo, 0);
  CARDStat st;
  EXPECT_EQ(CARDGetStatus(CARD_SLOT_A, 1, &st), CARD_RESULT_READY);
  EXPECT_STREQ(st.fileName, "B");
  // Entry 2 is valid but unused, hence NOFILE. The default card has 127 entries, numbered 0 to
  // 126, so 127 and -1 are out of range and answer FATAL_ERROR.
  EXPECT_EQ(CARDGetStatus(CARD_SLOT_A, 2, &st), CARD_RESULT_NOFILE);
  EXPECT_EQ(CARDGetStatus(CARD_SLOT_A, 127, &st), CARD_RESULT_FATAL_ERROR);
  EXPECT_EQ(CARDGetStatus(CARD_SLOT_A, -1, &st), CARD_RESULT_FATAL_ERROR);
}

TEST_F(Card, ReadsAndWritesGoByWholeUnitsWithinTheFile) {
  ASSERT_EQ(mount_a(make("io.card")), CARD_RESULT_READY);
  add_file("F", 3 * 8192, 0);
  CARDFileInfo fi;
  ASSERT_EQ(CARDOpen(CARD_SLOT_A, "F", &fi), CARD_RESULT_READY);
  // Four blocks, one more than the file has, so the buffers cover even the longest request in the
  // table should the library wrongly accept it.
  std::vector<u8> in(4 * 8192), out(4 * 8192, 0xEE);
  // The counters run on across calls and add_file has already written once, so the test compares
  // differences and not totals.
  const u64 reads = card_host_call_count(CardCall::Read);
  const u64 writes = card_host_call_count(CardCall::Write);
  // Reads go by 512 bytes, writes by a whole 8192-byte sector, for both length and offset. A
  // well-formed request that passes the end answers LIMIT: 1024 bytes at 24576 - 512 = 24064 would
  // end at 25088. One of the wrong size or place answers FATAL_ERROR.
  const struct {
    bool write;
    s32 length, offset, expect;
  } cases[] = {
      {false, 512, 512, CARD_RESULT_READY},
      {false, 100, 0, CARD_RESULT_FATAL_ERROR},
      {false, 512, 256, CARD_RESULT_FATAL_ERROR},
      {false, 0, 0, CARD_RESULT_FATAL_ERROR},
      {false, -512, 0, CARD_RESULT_FATAL_ERROR},
      {false, 1024, 3 * 8192 - 512, CARD_RESULT_LIMIT},
      {false, 3 * 8192, 0, CARD_RESULT_READY},
      {true, 8192, 8192, CARD_RESULT_READY},
      {true, 512, 0, CARD_RESULT_FATAL_ERROR},
      {true, 8192, 512, CARD_RESULT_FATAL_ERROR},
      {true, 2 * 8192, 2 * 8192, CARD_RESULT_LIMIT},
      {true, 4 * 8192, 0, CARD_RESULT_LIMIT},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.write ? CARDWrite(&fi, out.data(), c.length, c.offset)
                      : CARDRead(&fi, in.data(), c.length, c.offset),
              c.expect)
        << (c.write ? "write " : "read ") << c.length << " at " << c.offset;
  // Every call is counted for the speed reports, refused ones too.
  EXPECT_EQ(card_host_call_count(CardCall::Read) - reads, 7u);
  // The counts are checked before read_file below, which makes a CARDRead of its own.
  EXPECT_EQ(card_host_call_count(CardCall::Write) - writes, 5u);
  EXPECT_GT(card_host_call_seconds(CardCall::Read), 0.0);
  // Only the one good write reached the file: its second block.
  std::vector<u8> want(3 * 8192, 0);
  // Block 1 runs from byte 8192 up to 16384. The other blocks must still hold the zeros of
  // add_file, which shows that the refused writes left nothing behind.
  std::fill(want.begin() + 8192, want.begin() + 2 * 8192, 0xEE);
  EXPECT_EQ(read_file("F"), want);
}

TEST_F(Card, StatusAndAttributesSurviveTheImage) {
  const std::string image = make("status.card");
  ASSERT_EQ(mount_a(image), CARD_RESULT_READY);
  CARDFileInfo fi;
  ASSERT_EQ(CARDCreate(CARD_SLOT_A, "RVQ", kGameFileSize, &fi), CARD_RESULT_READY);
  // The two flags together are the 0x0C that is read back from the image further down.
  ASSERT_EQ(CARDSetAttributes(CARD_SLOT_A, fi.fileNo, CARD_ATTR_PUBLIC | CARD_ATTR_NO_COPY),
            CARD_RESULT_READY);
  CARDStat st;
  ASSERT_EQ(CARDGetStatus(CARD_SLOT_A, fi.fileNo, &st), CARD_RESULT_READY);
  EXPECT_EQ(st.offsetData, 0u);  // a new file describes no comments and no icon
  // The game's status: no banner, comments at 0, one RGB5A3 icon frame at 64.
  st.bannerFormat &= ~7;
  // The comments take the 64 bytes from 0, so the icon starts right behind them.
  st.iconAddr = 64;
  st.commentAddr = 0;
  CARDSetIconFormat(&st, 0, CARD_STAT_ICON_RGB5A3);
  CARDSetIconSpeed(&st, 0, CARD_STAT_SPEED_SLOW);
  // Speed 0 on frame 1 ends the icon after a single frame. Without an end mark the data offset
  // would count further frames.
  CARDSetIconSpeed(&st, 1, CARD_STAT_SPEED_END);
  ASSERT_EQ(CARDSetStatus(CARD_SLOT_A, fi.fileNo, &st), CARD_RESULT_READY);
  // CARDSetStatus writes the offset it worked out back into the caller's record: 64 bytes before
  // the icon and 2048 for its frame.
  EXPECT_EQ(st.offsetData, 64u + 2048u);

  // Read back from the file on disk, by a library started afresh.
  card_host_init(nullptr, nullptr);
  ASSERT_EQ(mount_a(image), CARD_RESULT_READY);
  CARDStat back;
  // Filled with a pattern so that a field CARDGetStatus fails to set shows up as 0xCD bytes and
  // cannot pass for a zero.
  std::memset(&back, 0xCD, sizeof back);
  ASSERT_EQ(CARDGetStatus(CARD_SLOT_A, fi.fileNo, &back), CARD_RESULT_READY);
  EXPECT_STREQ(back.fileName, "RVQ");
  EXPECT_EQ(back.length, kGameFileSize);
  EXPECT_EQ(back.attr, 0x0C);
  EXPECT_EQ(back.bannerFormat, 0);
  EXPECT_EQ(back.iconAddr, 64u);
  EXPECT_EQ(back.commentAddr, 0u);
  // Formats and speeds take two bits a frame, the first frame lowest: format 2 in frame 0 gives
  // 0x0002, speed 3 there and 0 in frame 1 give 0x0003.
  EXPECT_EQ(back.iconFormat, 0x0002);
  EXPECT_EQ(back.iconSpeed, 0x0003);
  EXPECT_EQ(back.offsetData, 2112u);
  // A status that would describe more than the file holds is refused.
  back.commentAddr = kGameFileSize - 32;
  // The 64 comment bytes would end 32 past the file's last byte: 475136 - 32 + 64 = 475168.
  EXPECT_EQ(CARDSetStatus(CARD_SLOT_A, fi.fileNo, &back), CARD_RESULT_LIMIT);
}

// Data offsets worked out by hand from the sizes: comments 64 bytes; banner C8 3072 + a 512-byte
// palette, RGB5A3 6144; icon frames C8 1024 (one shared 512-byte palette after the frames),
// RGB5A3 2048, C8 with its own palette 1536; frames end at the first speed of 0.
TEST(CardDataOffset, EndsAfterTheCommentsAndTheIconFrames) {
  const u32 none = CARD_STAT_ADDR_NONE;
  // The result is the larger of two ends, that of the comments and that of the banner and icon
  // frames, which lie one after the other from icon_addr. In the row with comments at 14336 the
  // images end at 6144 + 2 * 2048 = 10240, so the comments win with 14400.
  const struct {
    u8 banner;
    u32 icon_addr;
    // Two bits a frame, up to eight frames. 0x0035 is 01, 01, 11 from the low end: two C8 frames
    // on the shared palette and one with its own; speeds 0x003F keep those three and stop at the
    // fourth.
    u16 formats, speeds;
    u32 comment_addr;
    u32 expect;
  } cases[] = {
      {0, none, 0, 0, none, 0},
      {0, none, 0, 0, 0, 64},
      {0, 64, 0x0002, 0x0003, 0, 2112},             // the game's
      {0, 64, 0x0002, 0x0000, 0, 64},               // speed 0 at once: no frame
      {1, 64, 0x0000, 0x0000, 0, 64 + 3072 + 512},  // banner alone
      {2, 0, 0x000A, 0x0005, 14336, 14336 + 64},    // comments after banner + 2 frames (10240)
      {2, 0, 0x000A, 0x0005, 0, 6144 + 4096},
      {0, 512, 0x0035, 0x003F, 0, 512 + 1024 + 1024 + 1536 + 512},  // C8, C8, own palette
      {0, 0, 0xAAAA, 0xFFFF, 0, 8 * 2048},
      {4 | 2, 0, 0x0002, 0x0001, 0, 6144 + 2048},  // bounce bit beside the banner format
      {0, none, 0, 0, 0xFFFFFFF0u, 0xFFFFFFFFu},   // past 4 GB: clamped, so it never fits
  };
  for (const auto& c : cases) {
    // Cleared first because a case sets just the five fields the offset is worked out from.
    CARDStat st{};
    st.bannerFormat = c.banner;
    st.iconAddr = c.icon_addr;
    st.iconFormat = c.formats;
    st.iconSpeed = c.speeds;
    st.commentAddr = c.comment_addr;
    EXPECT_EQ(card_data_offset(&st), c.expect)
        << int(c.banner) << " " << c.icon_addr << " " << c.formats << " " << c.speeds;
  }
}

TEST_F(Card, FormatDrawsANewSerialAndASwappedCardShowsItsOwn) {
  CardProperties numbered;
  // A known serial lets the test tell the number read from the image apart from the one that the
  // format draws.
  numbered.serial = 0x1122334455667788ull;
  const std::string first = make("first.card", numbered), second = make("second.card");
  ASSERT_EQ(mount_a(first), CARD_RESULT_READY);
  add_file("GAME", 8192, 7);
  u64 s1 = 0, s2 = 0, s3 = 0;
  ASSERT_EQ(CARDGetSerialNo(CARD_SLOT_A, &s1), CARD_RESULT_READY);
  EXPECT_EQ(s1, 0x1122334455667788ull);
  // The card stays mounted through the format, so the serial and the lost file can be checked
  // without a new mount.
  ASSERT_EQ(CARDFormat(CARD_SLOT_A), CARD_RESULT_READY);
  ASSERT_EQ(CARDGetSerialNo(CARD_SLOT_A, &s2), CARD_RESULT_READY);
  EXPECT_NE(s2, s1);
  EXPECT_NE(s2, 0u);
  CARDFileInfo fi;
  EXPECT_EQ(CARDOpen(CARD_SLOT_A, "GAME", &fi), CARD_RESULT_NOFILE);

  // Inserting over a mounted card ends that mount. Until the new card is mounted calls answer
  // NOCARD, so a program cannot take the second card for the first.
  card_host_insert(CARD_SLOT_A, second.c_str());
  EXPECT_EQ(CARDGetSerialNo(CARD_SLOT_A, &s3), CARD_RESULT_NOCARD);
  ASSERT_EQ(CARDMount(CARD_SLOT_A, work_, nullptr), CARD_RESULT_READY);
  ASSERT_EQ(CARDGetSerialNo(CARD_SLOT_A, &s3), CARD_RESULT_READY);
  EXPECT_NE(s3, s2);
  // second was made without a serial given here, and must still carry one that is not zero.
  EXPECT_NE(s3, 0u);
}

struct Detached {
  s32 chan, result;
};
// Global because the detach callback gets no user pointer. A test that uses it has to clear it
// first.
std::vector<Detached> g_detached;
void on_detach(s32 chan, s32 result) { g_detached.push_back({chan, result}); }

TEST_F(Card, RemovalWhileMountedCallsTheDetachCallbackAndLaterCallsFindNoCard) {
  const std::string image = make("plug.card");
  ASSERT_EQ(mount_a(image), CARD_RESULT_READY);
  add_file("GAME", 8192, 3);
  CARDFileInfo fi;
  ASSERT_EQ(CARDOpen(CARD_SLOT_A, "GAME", &fi), CARD_RESULT_READY);
  // The first mount had no callback, so the card is unmounted and mounted again with one, and GAME
  // is opened anew because a file record belongs to the mount it was opened under.
  ASSERT_EQ(CARDUnmount(CARD_SLOT_A), CARD_RESULT_READY);
  g_detached.clear();
  ASSERT_EQ(CARDMount(CARD_SLOT_A, work_, on_detach), CARD_RESULT_READY);
  ASSERT_EQ(CARDOpen(CARD_SLOT_A, "GAME", &fi), CARD_RESULT_READY);

  card_host_remove(CARD_SLOT_A);
  // The callback has run by the time card_host_remove returns, and exactly once.
  ASSERT_EQ(g_detached.size(), 1u);
  EXPECT_EQ(g_detached[0].chan, CARD_SLOT_A);
  EXPECT_EQ(g_detached[0].result, CARD_RESULT_NOCARD);
  std::vector<u8> buf(8192);
  EXPECT_EQ(CARDRead(&fi, buf.data(), 8192, 0), CARD_RESULT_NOCARD);
  EXPECT_EQ(CARDWrite(&fi, buf.data(), 8192, 0), CARD_RESULT_NOCARD);
  EXPECT_EQ(CARDFreeBlocks(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_NOCARD);
  EXPECT_EQ(CARDProbeEx(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_NOCARD);
  // A mount that fails must not keep the callback; the count at the end of the test would show a
  // call made through it.
  EXPECT_EQ(CARDMount(CARD_SLOT_A, work_, on_detach), CARD_RESULT_NOCARD);
  EXPECT_EQ(CARDUnmount(CARD_SLOT_A), CARD_RESULT_NOCARD);

  // Put back and mounted again, the card is a new mount: the old file record stays dead.
  card_host_insert(CARD_SLOT_A, image.c_str());
  ASSERT_EQ(CARDMount(CARD_SLOT_A, work_, on_detach), CARD_RESULT_READY);
  // fi was opened under the mount that the removal ended. Taking it as valid now could reach a
  // different card put in the same slot.
  EXPECT_EQ(CARDRead(&fi, buf.data(), 8192, 0), CARD_RESULT_NOCARD);
  // A card taken out while not mounted calls nobody.
  ASSERT_EQ(CARDUnmount(CARD_SLOT_A), CARD_RESULT_READY);
  card_host_remove(CARD_SLOT_A);
  // Still the one call from the first removal: the unmount dropped the callback given with the
  // last mount.
  EXPECT_EQ(g_detached.size(), 1u);
}

// Damaged images: each reads as a broken card, is never written while it is, and is made whole
// by a format that keeps the geometry its header gives (the default card's when it gives none).
TEST_F(Card, DamagedImagesReadAsBrokenAndStayUntouchedUntilFormatted) {
  CardProperties props;
  // Differs from the default 251 blocks, so the free space after a format tells whether the
  // geometry came from the damaged header or from the defaults.
  props.capacity = 100;
  const std::string good = make("good.card", props);
  ASSERT_EQ(mount_a(good), CARD_RESULT_READY);
  add_file("GAME", 16384, 0x42);
  card_host_init(nullptr, nullptr);
  const std::vector<u8> whole = host_bytes(good);
  // A 64-byte header, 64 bytes for the one file's entry, its data and a 4-byte checksum. The
  // offsets in the cases below rest on this layout.
  ASSERT_EQ(whole.size(), 64u + 64u + 16384u + 4u);
  const struct {
    const char* how;
    std::vector<u8> bytes;
    s32 blocks_after_format;
  } cases[] = {
      {"one byte short", {whole.begin(), whole.end() - 1}, 100},
      {"half", {whole.begin(), whole.begin() + long(whole.size() / 2)}, 100},
      {"no more than the signature", {whole.begin(), whole.begin() + 8}, 251},
      {"empty", {}, 251},
      {"a byte more",
       [&] {
         // The header is intact, so a single surplus byte makes the card broken but still leaves
         // its 100 blocks to format by.
         auto b = whole;
         b.push_back(0);
         return b;
       }(),
       100},
      {"a flipped bit in the signature",
       [&] {
         auto b = whole;
         // Without its signature the header is not believed at all, although the capacity in it is
         // unharmed, and the format falls back to 251 blocks.
         b[0] ^= 1;
         return b;
       }(),
       251},
      {"a flipped bit in the file's name",
       [&] {
         auto b = whole;
         // Byte 64 is the first after the header, where the file's entry starts with its name.
         b[64] ^= 2;
         return b;
       }(),
       100},
      {"a flipped bit in the data",
       [&] {
         auto b = whole;
         // File data starts at 128, so this is byte 9000 of GAME, in its second block.
         b[64 + 64 + 9000] ^= 0x80;
         return b;
       }(),
       100},
      {"a flipped bit in the checksum",
       [&] {
         auto b = whole;
         // Header, entry and data are whole here; a wrong checksum alone is enough to refuse the
         // card.
         b.back() ^= 4;
         return b;
       }(),
       100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string image = path("damaged.card");
    put_host_bytes(image, c.bytes);
    card_host_insert(CARD_SLOT_A, image.c_str());
    EXPECT_EQ(CARDProbeEx(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_READY);
    // BROKEN still leaves the card attached, which is why the check, the refused calls and the
    // unmount below do not answer NOCARD.
    EXPECT_EQ(CARDMount(CARD_SLOT_A, work_, nullptr), CARD_RESULT_BROKEN);
    EXPECT_EQ(CARDCheck(CARD_SLOT_A), CARD_RESULT_BROKEN);
    CARDFileInfo fi;
    EXPECT_EQ(CARDCreate(CARD_SLOT_A, "NEW", 8192, &fi), CARD_RESULT_BROKEN);
    EXPECT_EQ(CARDDelete(CARD_SLOT_A, "GAME"), CARD_RESULT_BROKEN);
    EXPECT_EQ(CARDOpen(CARD_SLOT_A, "GAME", &fi), CARD_RESULT_BROKEN);
    EXPECT_EQ(CARDUnmount(CARD_SLOT_A), CARD_RESULT_READY);
    // Compared after the unmount, so that a write made on letting go of the card would be noticed
    // too.
    EXPECT_EQ(host_bytes(image), c.bytes);

    // Format works on an attached card, so the broken one is mounted again first; the BROKEN
    // answer is expected and no obstacle.
    ASSERT_EQ(CARDMount(CARD_SLOT_A, work_, nullptr), CARD_RESULT_BROKEN);
    ASSERT_EQ(CARDFormat(CARD_SLOT_A), CARD_RESULT_READY);
    EXPECT_EQ(CARDCheck(CARD_SLOT_A), CARD_RESULT_READY);
    s32 bytes = 0;
    EXPECT_EQ(CARDFreeBlocks(CARD_SLOT_A, &bytes, nullptr), CARD_RESULT_READY);
    // The format leaves the whole capacity free: 100 * 8192 or 251 * 8192 bytes, with GAME gone.
    EXPECT_EQ(bytes, c.blocks_after_format * 8192);
    // Taken out first, so that the properties are read from the finished image on disk and the
    // slot is empty for the next case.
    card_host_remove(CARD_SLOT_A);
    CardProperties now;
    std::string why;
    EXPECT_EQ(card_image_properties(image.c_str(), &now, &why), CARD_RESULT_READY) << why;
  }
}

TEST_F(Card, AMountedImageIsBusyForOtherProgramsAndTheLockFollowsEachCommit) {
  const std::string image = make("locked.card");
  ASSERT_EQ(mount_a(image), CARD_RESULT_READY);
  // Another program's attempt: a lock of its own on the file the path names.
  const auto other_can_lock = [&] {
    // A flock belongs to the opened file, not to the process, so a second open here competes as
    // another program's would. The path is opened anew at each call because a commit puts a
    // different file under that name. Closing gives back a lock that was won.
    const int fd = open(image.c_str(), O_RDONLY);
    const bool got = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return got;
  };
  EXPECT_FALSE(other_can_lock());
  add_file("GAME", 8192, 9);  // two commits, each a new file in place
  // The file now under the path is not the one locked at mount, so this fails if a commit does not
  // carry the lock over to the new file.
  EXPECT_FALSE(other_can_lock());
  std::string why;
  EXPECT_EQ(card_image_make(image.c_str(), {}, true, &why), CARD_RESULT_BUSY);
  EXPECT_EQ(card_image_mark_broken(image.c_str(), &why), CARD_RESULT_BUSY);
  ASSERT_EQ(CARDUnmount(CARD_SLOT_A), CARD_RESULT_READY);
  EXPECT_TRUE(other_can_lock());
}

TEST_F(Card, ALockHeldElsewhereAnswersBusyABoundedNumberOfTimes) {
  const std::string image = make("held.card");
  card_host_init(nullptr, nullptr);
  card_host_insert(CARD_SLOT_A, image.c_str());
  const int other = open(image.c_str(), O_RDONLY);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  std::vector<s32> answers;
  // The first 19 tries answer BUSY and the 20th IOERROR, so a caller that retries while the card
  // is busy comes to an end.
  for (int i = 0; i < 20; i++) answers.push_back(CARDMount(CARD_SLOT_A, work_, nullptr));
  std::vector<s32> want(19, CARD_RESULT_BUSY);
  want.push_back(CARD_RESULT_IOERROR);
  EXPECT_EQ(answers, want);
  // A probe does not need the lock, so the card is seen as present even while it cannot be
  // mounted.
  EXPECT_EQ(CARDProbeEx(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_READY);
  close(other);
  // Mounting works at once when the lock is free; the earlier IOERROR does not stick to the slot.
  EXPECT_EQ(CARDMount(CARD_SLOT_A, work_, nullptr), CARD_RESULT_READY);
}

TEST_F(Card, ScriptedResultsAnswerInTurnAndDoNothingElse) {
  const std::string image = make("scripted.card");
  ASSERT_EQ(mount_a(image), CARD_RESULT_READY);
  add_file("GAME", 8192, 1);
  ASSERT_EQ(CARDUnmount(CARD_SLOT_A), CARD_RESULT_READY);
  // Scripted answers queue up by slot and call: three BUSY, then one NOCARD, and the fifth mount
  // is a real one. That gives the -1, -1, -1, -3, 0 checked below.
  card_host_script(CARD_SLOT_A, CardCall::Mount, CARD_RESULT_BUSY, 3);
  card_host_script(CARD_SLOT_A, CardCall::Mount, CARD_RESULT_NOCARD, 1);
  card_host_script(CARD_SLOT_A, CardCall::Write, CARD_RESULT_IOERROR, 1);
  card_host_script(CARD_SLOT_B, CardCall::Probe, CARD_RESULT_FATAL_ERROR, 1);
  std::vector<s32> mounts;
  for (int i = 0; i < 5; i++) mounts.push_back(CARDMount(CARD_SLOT_A, work_, nullptr));
  EXPECT_EQ(mounts, (std::vector<s32>{-1, -1, -1, -3, 0}));
  CARDFileInfo fi;
  ASSERT_EQ(CARDOpen(CARD_SLOT_A, "GAME", &fi), CARD_RESULT_READY);
  std::vector<u8> twos(8192, 2);
  EXPECT_EQ(CARDWrite(&fi, twos.data(), 8192, 0), CARD_RESULT_IOERROR);
  // The scripted write returned before touching the card, so the old bytes are still there. The
  // next write finds its queue empty and goes through.
  EXPECT_EQ(read_file("GAME"), std::vector<u8>(8192, 1));
  EXPECT_EQ(CARDWrite(&fi, twos.data(), 8192, 0), CARD_RESULT_READY);
  EXPECT_EQ(read_file("GAME"), twos);
  EXPECT_EQ(CARDProbeEx(CARD_SLOT_B, nullptr, nullptr), CARD_RESULT_FATAL_ERROR);
  // Slot B has no card, so the true answer returns once its single scripted one is used up.
  EXPECT_EQ(CARDProbeEx(CARD_SLOT_B, nullptr, nullptr), CARD_RESULT_NOCARD);
  EXPECT_EQ(CARDProbeEx(2, nullptr, nullptr), CARD_RESULT_FATAL_ERROR);
}

// What fail_at gets as its user pointer: the step to fail and the errno value to fail it with.
struct FailAt {
  CardCommitStep step;
  int error;
};
// Returning 0 lets the commit go on; any other value makes that step fail. There is no counter, so
// each commit fails for as long as the hook is set, which covers the write, the create and the
// format in turn.
int fail_at(CardCommitStep step, const char*, void* user) {
  const FailAt* f = static_cast<const FailAt*>(user);
  return step == f->step ? f->error : 0;
}

// A commit that fails at any step answers an I/O error, leaves no temporary behind and keeps the
// card's contents as they were; before the rename the old image stays on disk byte for byte.
TEST_F(Card, ACommitFailingAtAnyStepIsAnIOErrorAndKeepsTheOldCard) {
  const struct {
    FailAt fail;
    // False for the steps after the rename: the new file has already taken the path by then, so
    // the bytes on disk may differ even though the card's contents must not.
    bool old_image_on_disk;
  } cases[] = {
      {{CardCommitStep::BeforeWrite, ENOSPC}, true},  {{CardCommitStep::MidWrite, ENOSPC}, true},
      {{CardCommitStep::BeforeSync, EIO}, true},      {{CardCommitStep::BeforeRename, EIO}, true},
      {{CardCommitStep::AfterRename, EACCES}, false}, {{CardCommitStep::BeforeDirSync, EIO}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.fail.step));
    const std::string image = make("failing.card");
    ASSERT_EQ(mount_a(image), CARD_RESULT_READY);
    // GAME is written before the hook is set, since its own two commits have to succeed.
    add_file("GAME", 8192, 0x33);
    const std::vector<u8> before = host_bytes(image);
    // The hook takes a void pointer, hence the cast; fail_at just reads through it. c.fail must
    // outlive the hook, which is cleared before the iteration ends.
    card_host_set_commit_hook(fail_at, const_cast<FailAt*>(&c.fail));
    CARDFileInfo fi;
    ASSERT_EQ(CARDOpen(CARD_SLOT_A, "GAME", &fi), CARD_RESULT_READY);
    std::vector<u8> new_bytes(8192, 0x44);
    EXPECT_EQ(CARDWrite(&fi, new_bytes.data(), 8192, 0), CARD_RESULT_IOERROR);
    EXPECT_EQ(CARDCreate(CARD_SLOT_A, "MORE", 8192, &fi), CARD_RESULT_IOERROR);
    EXPECT_EQ(CARDFormat(CARD_SLOT_A), CARD_RESULT_IOERROR);
    EXPECT_EQ(strays(), std::vector<std::string>{});
    // The card is still mounted here, so this also shows that the library's own view went back to
    // the old contents after three failed commits.
    EXPECT_EQ(read_file("GAME"), std::vector<u8>(8192, 0x33));
    EXPECT_EQ(CARDOpen(CARD_SLOT_A, "MORE", &fi), CARD_RESULT_NOFILE);
    if (c.old_image_on_disk) {
      EXPECT_EQ(host_bytes(image), before);
    }
    CardProperties props;
    std::string why;
    card_host_set_commit_hook(nullptr, nullptr);
    ASSERT_EQ(CARDUnmount(CARD_SLOT_A), CARD_RESULT_READY);
    // For the steps after the rename, where the bytes are not compared, this is what shows that a
    // whole image was left on disk.
    EXPECT_EQ(card_image_properties(image.c_str(), &props, &why), CARD_RESULT_READY) << why;
  }
}

// A full host disk, made real with a limit on the size of the files the program may write.
TEST_F(Card, AWriteOnAFullHostDiskIsAnIOErrorAndKeepsTheOldImage) {
  const std::string image = make("full.card");
  ASSERT_EQ(mount_a(image), CARD_RESULT_READY);
  // Eight blocks make an image of 64 + 64 + 65536 + 4 = 65668 bytes, about twice the 32768 allowed
  // below, so the commit hits the limit partway through writing.
  add_file("GAME", 8 * 8192, 0x10);
  ASSERT_EQ(CARDUnmount(CARD_SLOT_A), CARD_RESULT_READY);
  const std::vector<u8> before = host_bytes(image);
  // Nothing may be mounted at the fork: a lock is shared with the child through inherited
  // descriptors, and the child has to mount the card itself.
  card_host_init(nullptr, nullptr);

  // The size limit and the ignored signal apply to a whole process, so they are confined to a
  // child and the other tests run without them.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Passing the limit raises SIGXFSZ, which kills the process by default. Ignored, the write
    // fails with an error that the library can report.
    signal(SIGXFSZ, SIG_IGN);
    card_host_insert(CARD_SLOT_A, image.c_str());
    CARDFileInfo fi;
    // Each step that can go wrong has its own exit code, which the parent prints on a mismatch.
    // _exit skips the cleanup at exit and the fixture's TearDown, which would delete the directory
    // the parent still checks.
    if (CARDMount(CARD_SLOT_A, work_, nullptr) != CARD_RESULT_READY ||
        CARDOpen(CARD_SLOT_A, "GAME", &fi) != CARD_RESULT_READY)
      _exit(10);
    const rlimit limit{32768, RLIM_INFINITY};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(11);
    std::vector<u8> new_bytes(8192, 0x20);
    if (CARDWrite(&fi, new_bytes.data(), 8192, 0) != CARD_RESULT_IOERROR) _exit(12);
    if (read_file("GAME") != std::vector<u8>(8 * 8192, 0x10)) _exit(13);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The exit code has a meaning only if the child ended by itself, so a death by signal stops the
  // test here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(host_bytes(image), before);
  EXPECT_EQ(strays(), std::vector<std::string>{});
}

TEST_F(Card, TheNextProbeRemovesTemporariesThatNoProgramHolds) {
  const std::string image = make("slot-a.card");
  // A temporary is named after its image, then ".new-" and six characters. Those kept break one
  // condition each: one is locked, one has three characters, one belongs to another image and one
  // says ".old-".
  const std::vector<std::string> stale = {"slot-a.card.new-abc123", "slot-a.card.new-ZZZZZZ"};
  const std::vector<std::string> kept = {"slot-a.card.new-held00", "slot-a.card.new-abc",
                                         "other.card.new-abc123", "slot-a.card.old-abc123"};
  for (const auto& n : stale) put_host_bytes(path(n), {1, 2, 3});
  for (const auto& n : kept) put_host_bytes(path(n), {4});
  // A commit in flight in another program holds its temporary.
  const int held = open(path("slot-a.card.new-held00").c_str(), O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  card_host_init(nullptr, nullptr);
  card_host_insert(CARD_SLOT_A, image.c_str());
  EXPECT_EQ(CARDProbeEx(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_READY);
  // Closed after the probe and not before, since closing drops the lock that protects the held
  // temporary.
  close(held);
  std::vector<std::string> left = strays();
  // A directory is listed in no fixed order, so both lists are sorted before they are compared.
  std::sort(left.begin(), left.end());
  std::vector<std::string> want = kept;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(left, want);
}

TEST_F(Card, ImageMakerRefusesBadPropertiesAndKeepsExistingFiles) {
  // Each row spoils one value of an otherwise good card of 8192, 59 and 127: sectors too small,
  // not a power of two or too large, no blocks or more than 4096, no entries or more than 127.
  const struct {
    u32 sector_size;
    u16 capacity, entries;
  } bad[] = {{4096, 59, 127},   {12288, 59, 127}, {65536, 59, 127}, {8192, 0, 127},
             {8192, 4097, 127}, {8192, 59, 0},    {8192, 59, 128}};
  std::string why;
  for (const auto& b : bad) {
    CardProperties p;
    p.sector_size = b.sector_size;
    p.capacity = b.capacity;
    p.entries = b.entries;
    EXPECT_EQ(card_image_make(path("bad.card").c_str(), p, true, &why), CARD_RESULT_FATAL_ERROR)
        << b.sector_size << " " << b.capacity << " " << b.entries;
  }
  // Bad properties are refused before the path is touched, so not even an empty file is left.
  EXPECT_FALSE(std::filesystem::exists(path("bad.card")));
  put_host_bytes(path("precious.txt"), {'h', 'i'});
  // With false for overwriting, a file that is there is refused whatever it holds, and its bytes
  // stay as they were.
  EXPECT_EQ(card_image_make(path("precious.txt").c_str(), {}, false, &why), CARD_RESULT_EXIST);
  EXPECT_EQ(host_bytes(path("precious.txt")), (std::vector<u8>{'h', 'i'}));
  EXPECT_EQ(card_image_make(path("no/such/dir.card").c_str(), {}, false, &why),
            CARD_RESULT_IOERROR);
}

}  // namespace
