// cardtool_test.cpp -- the card image program as a user runs it: usage, the cards it makes (read
// back through the card library), a file listed with its status, dumped and deleted, a card
// marked broken, and a card another program holds.

#include "platform/card/card.h"
#include "tests/program_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs the card image program on cards in a scratch directory and checks its exit status, its
// messages and the images it leaves. Most tests first build a card through the card library, let
// go of it, and then give its path to the program. The library's inserted card and this one mount
// buffer are shared by the whole process, so a card must be released with card_host_init(nullptr,
// nullptr) before the program can change it. The last test keeps its card mounted on purpose, to
// see the program refuse.
alignas(32) u8 g_work[CARD_WORKAREA_SIZE];

class Cardtool : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time apart. Tests within one process
    // use the same directory in turn, so TearDown has to empty it.
    dir_ = fs::temp_directory_path() / ("cardtool_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // A test may end with its card still mounted; it is released before its image is removed.
    card_host_init(nullptr, nullptr);
    fs::remove_all(dir_);
  }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  static ProgramRun run(const std::string& args) { return run_program(CARDTOOL, args); }
  // A file that cannot be opened gives an empty string and no error.
  static std::string bytes_of(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // A card holding "RVQ", 16 KB of a counting pattern, with the status the game gives its file.
  std::string card_with_game_file() {
    const std::string image = path("game.card");
    std::string why;
    // The checks in here are EXPECT because gtest's ASSERT needs a function returning void. A
    // failed step is therefore reported and the later steps still run.
    EXPECT_EQ(card_image_make(image.c_str(), {}, false, &why), CARD_RESULT_READY) << why;
    card_host_init(nullptr, nullptr);
    card_host_insert(CARD_SLOT_A, image.c_str());
    EXPECT_EQ(CARDMount(CARD_SLOT_A, g_work, nullptr), CARD_RESULT_READY);
    CARDFileInfo fi;
    EXPECT_EQ(CARDCreate(CARD_SLOT_A, "RVQ", 16384, &fi), CARD_RESULT_READY);
    EXPECT_EQ(CARDSetAttributes(CARD_SLOT_A, fi.fileNo, 0x0C), CARD_RESULT_READY);
    std::vector<u8> data(16384);
    // The value wraps at 256: index 20 gives 260, stored as 4. As 13 is odd, all 256 byte values
    // occur before the pattern repeats, zero and line ends among them, which shows up any text
    // handling in a dump.
    for (size_t i = 0; i < data.size(); i++) data[i] = u8(i * 13);
    EXPECT_EQ(CARDWrite(&fi, data.data(), 16384, 0), CARD_RESULT_READY);
    CARDStat st;
    EXPECT_EQ(CARDGetStatus(CARD_SLOT_A, fi.fileNo, &st), CARD_RESULT_READY);
    // These values come back in the listing test: the comments at the start of the file and the
    // icon after 64 bytes.
    st.iconAddr = 64;
    st.commentAddr = 0;
    CARDSetIconFormat(&st, 0, CARD_STAT_ICON_RGB5A3);
    CARDSetIconSpeed(&st, 0, CARD_STAT_SPEED_SLOW);
    EXPECT_EQ(CARDSetStatus(CARD_SLOT_A, fi.fileNo, &st), CARD_RESULT_READY);
    // Without this release the program would find the card in use.
    card_host_init(nullptr, nullptr);
    expected_data_.assign(data.begin(), data.end());
    return image;
  }

  fs::path dir_;
  std::string expected_data_;
};

TEST_F(Cardtool, HelpAndBadArguments) {
  const ProgramRun help = run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("cardtool make IMAGE"), std::string::npos) << help.out;
  // A fault in the command line gives status 2, while a command that was understood and then
  // failed gives 1.
  const struct {
    const char* args;
    const char* first_line;
  } bad[] = {
      {"", "usage: cardtool make IMAGE"},
      {"frobnicate x", "cardtool: unknown command \"frobnicate\""},
      {"make a.card --capacity", "cardtool: bad argument \"--capacity\""},
      {"make a.card --serial -1", "cardtool: bad argument \"--serial\" \"-1\""},
      {"make a.card --encoding klingon", "cardtool: bad argument \"--encoding\" \"klingon\""},
      {"make a.card b.card", "cardtool: bad argument \"b.card\""},
      {"dump a.card", "usage: cardtool make IMAGE"},
  };
  for (const auto& b : bad) {
    const ProgramRun r = run(b.args);
    EXPECT_EQ(r.status, 2) << b.args;
    // Only the first line of standard error is compared, and only its beginning, so usage text may
    // follow a complaint. With no line end, find returns npos and substr takes the whole text.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')).find(b.first_line), 0u) << b.args << "\n" << r.err;
  }
  // The refused "make a.card" commands must stop before creating anything. The path is relative,
  // so it is looked for in the working directory.
  EXPECT_FALSE(fs::exists("a.card"));
}

TEST_F(Cardtool, MakesTheCardItIsAskedForAndReplacesOnlyWithForce) {
  const std::string image = path("made.card");
  // The capacity, sector size and entry count all differ from the 251, 8192 and 127 of a card made
  // without options, so an ignored option would be seen. The serial number's bytes are all
  // different, so a swapped order would be seen too.
  ASSERT_EQ(run("make " + image +
                " --capacity 60 --sector-size 16384 --entries 5 --encoding japanese"
                " --serial 0x0102030405060708")
                .status,
            0);
  CardProperties p;
  std::string why;
  ASSERT_EQ(card_image_properties(image.c_str(), &p, &why), CARD_RESULT_READY) << why;
  EXPECT_EQ(p.capacity, 60);
  EXPECT_EQ(p.sector_size, 16384u);
  EXPECT_EQ(p.entries, 5);
  EXPECT_EQ(p.encoding, CARD_ENCODE_SJIS);
  EXPECT_EQ(p.serial, 0x0102030405060708ull);
  EXPECT_FALSE(p.not_a_card);
  const ProgramRun list = run("list " + image);
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out, "\"" + image +
                          "\": 60 blocks of 16384 bytes, 5 entries, encoding japanese, serial "
                          "0x0102030405060708\nfree: 60 blocks, 5 entries\n");

  const std::string before = bytes_of(image);
  const ProgramRun again = run("make " + image);
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "cardtool: " + image + ": exists (--force replaces it)\n");
  EXPECT_EQ(bytes_of(image), before);
  ASSERT_EQ(run("make " + image + " --force --not-a-card").status, 0);
  ASSERT_EQ(card_image_properties(image.c_str(), &p, &why), CARD_RESULT_READY) << why;
  EXPECT_TRUE(p.not_a_card);
  // The card was made with 60 blocks; 251 shows that a forced replacement starts from the defaults
  // and keeps nothing of the old card.
  EXPECT_EQ(p.capacity, 251);
  const ProgramRun refused = run("make " + path("odd.card") + " --sector-size 4096");
  // 4096 is a well-formed number, so this is a failure to make the card, with status 1, and not a
  // bad argument.
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("sector size 4096"), std::string::npos) << refused.err;
}

TEST_F(Cardtool, ListsDumpsAndDeletesAFile) {
  const std::string image = card_with_game_file();
  ProgramRun list = run("list " + image);
  EXPECT_EQ(list.status, 0);
  // The file's 16384 bytes are two blocks of 8192, leaving 251 - 2 = 249 blocks and 127 - 1 = 126
  // entries. The data follows the icon: 64 bytes before it and 32 x 32 pixels of two bytes each
  // make 2112.
  EXPECT_NE(list.out.find("free: 249 blocks, 126 entries\n"
                          "  0 \"RVQ\": 16384 bytes (2 blocks), attributes 0x0c, banner 0x00, "
                          "icon at 64 (formats 0x0002, speeds 0x0003), comments at 0, data at "
                          "2112\n"),
            std::string::npos)
      << list.out;

  const ProgramRun to_stdout = run("dump " + image + " RVQ");
  EXPECT_EQ(to_stdout.status, 0);
  // The dump must be the file's bytes and nothing else, as the output may be sent straight into
  // another file.
  EXPECT_EQ(to_stdout.out, expected_data_);
  EXPECT_EQ(run("dump " + image + " RVQ --out " + path("rvq.bin")).status, 0);
  EXPECT_EQ(bytes_of(path("rvq.bin")), expected_data_);
  const ProgramRun missing = run("dump " + image + " NOPE");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "cardtool: " + image + ": \"NOPE\": no such file on the card\n");

  EXPECT_EQ(run("delete " + image + " RVQ").status, 0);
  list = run("list " + image);
  // Both blocks and the entry come back: 249 + 2 and 126 + 1.
  EXPECT_NE(list.out.find("free: 251 blocks, 127 entries\n"), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find("RVQ"), std::string::npos) << list.out;
  EXPECT_EQ(run("delete " + image + " RVQ").status, 1);
}

TEST_F(Cardtool, MarksACardBrokenForTheGameToFormat) {
  const std::string image = card_with_game_file();
  ASSERT_EQ(run("break " + image).status, 0);
  card_host_insert(CARD_SLOT_A, image.c_str());
  // The mount result is what a game would see; BROKEN is its sign to offer formatting. The card is
  // released again before the program lists it.
  EXPECT_EQ(CARDMount(CARD_SLOT_A, g_work, nullptr), CARD_RESULT_BROKEN);
  card_host_init(nullptr, nullptr);
  const ProgramRun list = run("list " + image);
  EXPECT_EQ(list.status, 0);
  // A broken card's listing stops after the sizes: no encoding, serial number or free space is
  // given.
  EXPECT_EQ(list.out, "\"" + image +
                          "\": 251 blocks of 8192 bytes, 127 entries: broken (not "
                          "formatted)\n");
  const ProgramRun again = run("break " + image);
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "cardtool: " + image + ": already broken (not formatted)\n");
  const ProgramRun dump = run("dump " + image + " RVQ");
  EXPECT_EQ(dump.status, 1);
  EXPECT_NE(dump.err.find("the card is broken"), std::string::npos) << dump.err;
}

TEST_F(Cardtool, LeavesACardAloneWhileAnotherProgramHoldsIt) {
  const std::string image = card_with_game_file();
  card_host_insert(CARD_SLOT_A, image.c_str());
  ASSERT_EQ(CARDMount(CARD_SLOT_A, g_work, nullptr), CARD_RESULT_READY);
  // Read after the mount, so that anything the mount itself writes is not blamed on the program.
  const std::string before = bytes_of(image);
  // Both commands would change the image, so the comparison after the loop shows that neither
  // wrote before noticing the other holder.
  for (const std::string& command : {"delete " + image + " RVQ", "break " + image}) {
    const ProgramRun r = run(command);
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_EQ(r.err, "cardtool: " + image + ": in use by another program\n") << command;
  }
  EXPECT_EQ(bytes_of(image), before);
}

}  // namespace
