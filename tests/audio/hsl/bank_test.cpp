// bank_test.cpp -- banks from the disc: a load and its unload, the queue (shared loads, cancels),
// refused versions and formats, a table of damaged files that must fail with code 3 and free
// everything, data faults that fail preparation, and finding wave entries.

#include "tests/audio/hsl/hsl_fixture.h"

#include <cstring>
#include <functional>

#include "audio/hsl/aramblock_local.h"
#include "audio/hsl/bank_local.h"
#include "audio/hsl/stream_local.h"

namespace hsl_test {
namespace {

// Global set-up that googletest runs before any suite's SetUpTestSuite, so start has already run
// when the first bank file is written and when a test first calls sys().
struct Env : ::testing::Environment {
  void SetUp() override { start(nullptr); }
};
// Registered during static initialization, before the tests are run. googletest takes ownership of
// the Env and deletes it, so nothing here may delete it or put it on the stack.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new Env);

// A bank of every kind of wave: mono and stereo resident, mono and stereo streamed.
HslBankDesc basic_bank() {
  HslBankDesc d;
  d.name = "basic";
  // The order matters to the tests below. Patches to the wave file reach these waves at 0x1c + 48
  // * n, with n counted from 1: "tone" at +48, "pair" at +96, "music" at +144 and "duet" at +192.
  // Other tests pick waves[2] and sounds[2] to get the streamed mono pair.
  d.waves = {wave("tone", sine(32000, 0.25f, 440, 8000)),
             wave("pair", sine(22050, 0.2f, 300, 6000, 2)),
             wave("music", sine(32000, 1.0f, 220, 7000), true),
             wave("duet", sine(32000, 0.5f, 330, 7000, 2), true)};
  // The ids 0, 2, 3 and 5 leave gaps on purpose: the id table runs to the highest id plus one, 5 +
  // 1 = 6 entries, and ids 1 and 4 name no sound.
  d.sounds = {sound(0, {item(HSL_ITEM_PLAY, "tone"), item(HSL_ITEM_END, "", 0.25f)}),
              sound(2, {item(HSL_ITEM_PLAY, "pair")}),
              sound(3, {item(HSL_ITEM_PLAY, "music")}, HSL_SOUND_LOAD_ON_DEMAND),
              sound(5, {item(HSL_ITEM_PLAY, "duet")}, HSL_SOUND_LOAD_ON_DEMAND)};
  return d;
}

// Every test is bracketed by two usage readings, so a test that loads a bank must also unload it,
// or its tear-down fails.
struct BankTest : ::testing::Test {
  // Builds the same description twice: once as files on the disc for plain loads, once in memory
  // as the well-formed starting point that the patching tests copy and damage.
  static void SetUpTestSuite() {
    write_bank("basic", basic_bank());
    build_bank(basic_bank(), mbg, msg);
  }
  void SetUp() override { before = usage(); }
  void TearDown() override {
    // Stopping comes before the comparison, so a sound still playing at the end of a test is not
    // counted as something left behind.
    hslStopAll(sys());
    EXPECT_EQ(usage(), before) << "everything the test made is freed";
  }
  // Writes the bank's files with a patch applied, and loads them.
  _hslAsyncResponse load_patched(std::vector<u8> bank, std::vector<u8> waves) {
    // Both files are rewritten on every call, even the undamaged one, so damage from an earlier
    // call never carries over under the shared name "patched".
    write_file("sndsgc/patched.mbg", bank);
    write_file("sndsgc/patched.msg", waves);
    return load_response("patched");
  }
  // Shared by all tests of the suite, so tests patch copies and leave these as built.
  static std::vector<u8> mbg, msg;
  Usage before;
};
std::vector<u8> BankTest::mbg, BankTest::msg;

// Stores v most significant byte first whatever the host's byte order: put32(b, 0, 10) writes 00
// 00 00 0A. It does not grow the vector, so at + 3 must already lie inside it.
void put32(std::vector<u8>& b, size_t at, u32 v) {
  for (int i = 0; i < 4; i++) b[at + i] = static_cast<u8>(v >> (24 - 8 * i));
}
// The inverse of put32. The bytes are widened to u32 before shifting, so a top byte of 0x80 or
// more does not run into the sign bit of an int.
u32 get32(const std::vector<u8>& b, size_t at) {
  return u32(b[at]) << 24 | u32(b[at + 1]) << 16 | u32(b[at + 2]) << 8 | b[at + 3];
}

TEST_F(BankTest, ABankLoadsPlaysAndUnloadsLeavingNothingBehind) {
  const s32 banks = sys()->bankCount;
  _hslBank* bank = load("basic");
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(sys()->bankCount, banks + 1);
  EXPECT_EQ(bank->waveCount, 4);
  EXPECT_EQ(bank->idCount, 6);
  EXPECT_NE(bank->aram, nullptr);
  EXPECT_NE(bank->sounds[0].loaded, nullptr) << "a template for the resident sound";
  // The sounds array is indexed by position, not by id: sounds[2] is the "music" sound, which is
  // played below as id 3.
  EXPECT_EQ(bank->sounds[2].loaded, nullptr) << "none for a load-on-demand sound";
  EXPECT_TRUE(bank->waves[2].flags & HSL_WAVE_STREAMED);
  const hsl_sound_handle h = hslBankPlayVol(bank, 0, -1, 0, 0, 1.0f);
  EXPECT_TRUE(hslSoundIsValid(h));
  const hsl_sound_handle m = hslBankPlayVol(bank, 3, -1, 0, 0, 1.0f);
  EXPECT_TRUE(hslSoundIsValid(m));
  EXPECT_EQ(hslBankPlayVol(bank, 1, -1, 0, 0, 1.0f), 0u) << "id 1 names no sound";
  EXPECT_EQ(hslBankPlayVol(bank, 6, -1, 0, 0, 1.0f), 0u) << "past the id table";
  // Neither sound has been stopped at this point, so the two handle checks below show what the
  // unload itself does, for a resident and for a streamed sound.
  hslBankUnLoad(bank);
  EXPECT_FALSE(hslSoundIsValid(h)) << "unloading stops the bank's sounds";
  EXPECT_FALSE(hslSoundIsValid(m));
  EXPECT_EQ(sys()->bankCount, banks);
}

TEST_F(BankTest, AStreamedWaveIsFoundByItsKeyAndTheLeftOrMonoSuffix) {
  _hslBank* bank = load("basic");
  ASSERT_NE(bank, nullptr);
  // "MUSIC" is upper case while the wave is named "music": the lookup ignores case.
  const char* keys[] = {"MUSIC", "duet", "tone", "pair"};
  const char* names[] = {"music_mono.spt", "duet_left.spt", "tone_mono.spt", "pair_left.spt"};
  for (int i = 0; i < 4; i++) {
    _ConsoleFileEntry* e = hslBankFileEntryFind(bank, addr_to_word(keys[i]));
    ASSERT_NE(e, nullptr) << keys[i];
    EXPECT_STREQ(word_to_addr<const char>(e->name), names[i]);
  }
  // A key must match the whole name before the suffix; a leading part of it finds nothing.
  EXPECT_EQ(hslBankFileEntryFind(bank, addr_to_word("mus")), nullptr);
  _ConsoleFileEntry* duet = hslBankFileEntryFind(bank, addr_to_word("duet"));
  EXPECT_STREQ(word_to_addr<const char>(duet->name2), "duet_right.spt");
  EXPECT_EQ(duet->resident, 0u);
  hslBankUnLoad(bank);
}

TEST_F(BankTest, VersionTenFailsWithCodeThreeAndFreesEverything) {
  std::vector<u8> bank = mbg;
  put32(bank, 0, 10);
  PrintCapture print;
  const _hslAsyncResponse r = load_patched(bank, msg);
  EXPECT_EQ(r.status, HSL_ASYNC_FAILED);
  EXPECT_EQ(r.result, u32(HSL_ERROR_FORMAT));
  EXPECT_EQ(print.count("Can't parse bank version 10.  Must use version 11"), 1);
  // The version goes back to 11 first, so that the word at offset 4 is the only fault left and the
  // failure cannot come from the version check.
  put32(bank, 0, 11);
  put32(bank, 4, 0);  // sound names present
  EXPECT_EQ(load_patched(bank, msg).result, u32(HSL_ERROR_FORMAT));
  std::vector<u8> waves = msg;
  put32(waves, 0, 3);
  EXPECT_EQ(load_patched(mbg, waves).result, u32(HSL_ERROR_FORMAT));
}

TEST_F(BankTest, MissingFilesAndNamesThatLeaveTheDiscFailToOpen) {
  EXPECT_EQ(load_response("nothing").result, u32(HSL_ERROR_OPEN_BANK));
  // Only the bank file exists here, which gives the separate code for the wave file.
  write_file("sndsgc/nowaves.mbg", mbg);
  EXPECT_EQ(load_response("nowaves").result, u32(HSL_ERROR_OPEN_WAVES));
  // A file of zero bytes counts as one that did not open, not as a format error.
  write_file("sndsgc/empty.mbg", {});
  EXPECT_EQ(load_response("empty").result, u32(HSL_ERROR_OPEN_BANK));
  for (const char* name :
       {"../sndsgc/basic.msb", "/cdrom/sndsgc/basic.msb", "host:basic.msb", "a\\..\\basic.msb"}) {
    _hslAsyncResponse r{};
    hslBankLoadAsync(sys(), 0, name, &r);
    wait(r);
    EXPECT_EQ(r.status, HSL_ASYNC_FAILED) << name;
    EXPECT_EQ(r.result, u32(HSL_ERROR_OPEN_BANK)) << name;
  }
  const std::string long_name(300, 'a');
  _hslAsyncResponse r{};
  hslBankLoadAsync(sys(), 0, long_name.c_str(), &r);
  // Checked without a wait: the request has already failed when hslBankLoadAsync returns.
  EXPECT_EQ(r.status, HSL_ASYNC_FAILED) << "a name longer than 255 characters";
}

// With no wave path a bank's name alone is its whole disc path, leading '/' and all; a name that
// leaves the disc is still refused.
TEST_F(BankTest, ANameAloneIsTheWholeDiscPath) {
  // The wave path is state shared with the other tests and has to be restored at the end. The
  // checks in between are all EXPECT, which carry on after a failure, so the restoring call is
  // reached.
  hslSetWavePath(sys(), "");
  _hslAsyncResponse r{};
  hslBankLoadAsync(sys(), 0, "/cdrom/sndsgc/basic.msb", &r);
  wait(r);
  EXPECT_EQ(r.status, HSL_ASYNC_DONE);
  if (_hslBank* bank = hslResponseBank(&r)) hslBankUnLoad(bank);
  for (const char* name : {"/cdrom/../cdrom/sndsgc/basic.msb", "/cdrom/sndsgc/..", "host:basic.msb",
                           "\\cdrom\\sndsgc\\basic.msb"}) {
    _hslAsyncResponse refused{};
    hslBankLoadAsync(sys(), 0, name, &refused);
    wait(refused);
    EXPECT_EQ(refused.status, HSL_ASYNC_FAILED) << name;
    EXPECT_EQ(refused.result, u32(HSL_ERROR_OPEN_BANK)) << name;
  }
  hslSetWavePath(sys(), "/cdrom/sndsgc/");
}

TEST_F(BankTest, TwoLoadsOfOneNameLoadOnceAndReportTheSameBank) {
  const s32 banks = sys()->bankCount;
  _hslAsyncResponse a{}, b{};
  hslBankLoadAsync(sys(), 0, "basic.msb", &a);
  // Differs from the first name only in case, and still joins the load already under way.
  hslBankLoadAsync(sys(), 0, "BASIC.msb", &b);
  hslBankLoadAsync(sys(), 0, "basic.msb", &b);  // the same response: not queued again
  wait(a);
  wait(b);
  ASSERT_EQ(a.status, HSL_ASYNC_DONE);
  ASSERT_EQ(b.status, HSL_ASYNC_DONE);
  EXPECT_EQ(a.result, b.result);
  EXPECT_EQ(sys()->bankCount, banks + 1) << "one bank was loaded";
  // Both responses name one bank, so a single unload through either of them frees it.
  hslBankUnLoad(hslResponseBank(&a));
}

TEST_F(BankTest, CancelCompletesAQueuedRequestAtOnceAndTheLoadingOneWhenItEnds) {
  struct Calls {
    int count = 0;
    s32 status = -1;
  };
  static Calls loading, queued;
  // The callbacks are lambdas without captures and can only reach static storage. Statics outlive
  // the test body, so they are cleared here in case the test runs again in the same process.
  loading = queued = {};
  _hslAsyncResponse a{}, b{};
  a.callback = [](_hslAsyncResponse* r) { loading.count++, loading.status = r->status; };
  b.callback = [](_hslAsyncResponse* r) { queued.count++, queued.status = r->status; };
  // The order sets the roles: the first request starts loading, and the second has to wait behind
  // it.
  hslBankLoadAsync(sys(), 0, "basic.msb", &a);
  write_bank("second", basic_bank());
  hslBankLoadAsync(sys(), 0, "second.msb", &b);
  EXPECT_EQ(hslBankLoadAsyncCancelNamed("second.msb"), 1);
  EXPECT_EQ(queued.count, 1) << "a waiting request completes at once";
  EXPECT_EQ(queued.status, HSL_ASYNC_CANCELLED_QUEUED);
  EXPECT_EQ(hslBankLoadAsyncCancelNamed("basic.msb"), 1);
  EXPECT_EQ(loading.count, 0) << "the loading one completes when its load ends";
  wait(a);
  EXPECT_EQ(loading.count, 1);
  EXPECT_EQ(a.status, HSL_ASYNC_CANCELLED_LOADING);
  EXPECT_EQ(hslResponseBank(&a), nullptr);
}

TEST_F(BankTest, APlayItemOfAMissingWaveFailsPreparationWithCodeTen) {
  // The first wave record takes the second one's name: the play item of "tone" finds no wave.
  std::vector<u8> bank = mbg;
  const u32 records = get32(bank, 0x10);
  // Wave records are 72 bytes long with the name's offset at +8. After the copy both of the first
  // two records are named "pair". The file is still well formed, so the load passes the format
  // checks and fails only in preparation.
  put32(bank, records + 8, get32(bank, records + 72 + 8));
  PrintCapture print;
  const _hslAsyncResponse r = load_patched(bank, msg);
  EXPECT_EQ(r.status, HSL_ASYNC_FAILED);
  EXPECT_EQ(r.result, u32(HSL_ERROR_PREPARE));
  EXPECT_EQ(print.count("Can't find wave tone!"), 1);
}

TEST_F(BankTest, WithoutTransferRequestsTheResidentUploadFailsWithCodeTen) {
  std::vector<hslArqRequest*> taken;
  while (hslArqRequest* r = hslGetArqRequest()) taken.push_back(r);
  PrintCapture print;
  const _hslAsyncResponse r = load_response("basic");
  // The requests go back before any check, so later tests find the pool full again whatever this
  // one reports.
  for (hslArqRequest* q : taken) hslReturnArqRequest(q);
  EXPECT_EQ(r.status, HSL_ASYNC_FAILED);
  EXPECT_EQ(r.result, u32(HSL_ERROR_PREPARE));
  EXPECT_EQ(print.count("ARQ DMA structure alloc failed"), 1);
  // Stream file requests can outlive the failed load, so the test ticks until none is in use
  // before tear-down compares usage.
  EXPECT_TRUE(tick_until([] { return hslStreamFile_RequestsInUse() == 0; }));
}

TEST_F(BankTest, AWaveFileWithoutResidentDataTakesNoAuxiliaryMemory) {
  HslBankDesc d = basic_bank();
  // Keeps only "music" and the sound that plays it, which leaves no resident wave to upload.
  d.waves = {d.waves[2]};
  d.sounds = {d.sounds[2]};
  write_bank("streamonly", d);
  _hslBank* bank = load("streamonly");
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(bank->aram, nullptr);
  EXPECT_EQ(usage().aramHeap, before.aramHeap);
  hslBankUnLoad(bank);
}

// Damaged files: each must fail with code 3 and leave nothing behind (the test's tear-down
// checks), without the sanitizers finding anything.
TEST_F(BankTest, DamagedBankAndWaveFilesFailWithCodeThree) {
  struct Damage {
    const char* what;
    bool waveFile;
    std::function<void(std::vector<u8>&)> apply;
  };
  // Offsets read from the undamaged bank. The entries marked [&] use them by reference, so both
  // must stay in scope while the table is applied.
  const u32 items = get32(mbg, 0x1c), data = get32(mbg, 0x28);
  // In the bank file the words at 0x10, 0x14, 0x18, 0x1c and 0x28 hold the offsets of the waves,
  // sounds, records, items and data. Setting b[8] to 0x80 turns the wave count negative because
  // the top byte comes first. In the wave file, word +12 of an entry points to its table, so
  // "shared table" gives "pair" the table of "tone".
  const std::vector<Damage> table = {
      {"truncated header", false, [](auto& b) { b.resize(0x40); }},
      {"truncated tables", false, [&](auto& b) { b.resize(data - 8); }},
      {"waves past the end", false, [](auto& b) { put32(b, 0x10, 0x7FFFFFF0); }},
      {"misaligned sounds", false, [](auto& b) { put32(b, 0x14, get32(b, 0x14) + 2); }},
      {"records inside the header", false, [](auto& b) { put32(b, 0x18, 8); }},
      {"items overlapping the sounds", false, [](auto& b) { put32(b, 0x1c, get32(b, 0x14)); }},
      {"data before the tables end", false, [&](auto& b) { put32(b, 0x28, items); }},
      {"data past the end", false, [](auto& b) { put32(b, 0x28, 0xFFFFFF00); }},
      {"negative wave count", false, [](auto& b) { b[8] = 0x80; }},
      {"huge item count", false, [](auto& b) { put32(b, get32(b, 0x18) + 8, 0x01000000); }},
      {"negative item count", false, [](auto& b) { put32(b, get32(b, 0x18) + 8, 0xFFFFFFFF); }},
      {"wave name past the data", false, [](auto& b) { put32(b, get32(b, 0x10) + 8, 0x100000); }},
      {"unterminated names", false, [&](auto& b) { std::fill(b.begin() + data, b.end(), 'x'); }},
      {"item name past the data", false, [&](auto& b) { put32(b, items, 0x7FFFFFFF); }},
      {"wave file version 1", true, [](auto& b) { put32(b, 0, 1); }},
      {"too many entries", true, [](auto& b) { put32(b, 4, 0x10000000); }},
      {"header past the file", true, [](auto& b) { put32(b, 8, static_cast<u32>(b.size()) + 32); }},
      {"truncated wave file", true, [](auto& b) { b.resize(0x20); }},
      {"names inside the entries", true, [](auto& b) { put32(b, 12, 0x1c); }},
      {"unterminated entry names", true,
       [](auto& b) { std::fill(b.begin() + get32(b, 12), b.begin() + get32(b, 8), 'x'); }},
      {"resident data past the file", true, [](auto& b) { put32(b, 0x14, 0x7FFFFFFF); }},
      {"table inside the entries", true, [](auto& b) { put32(b, 0x1c + 48 + 12, 0x20); }},
      {"shared table", true, [](auto& b) { put32(b, 0x1c + 96 + 12, get32(b, 0x1c + 48 + 12)); }},
      {"table of no entries", true, [](auto& b) { put32(b, get32(b, 0x1c + 48 + 12), 0); }},
      {"end address past the data", true,
       [](auto& b) { put32(b, get32(b, 0x1c + 48 + 12) + 4 + 16, 0x7FFFFFFF); }},
      {"resident wave past its part", true, [](auto& b) { put32(b, 0x1c + 48 + 4, 0x7FFFFF00); }},
      {"streamed wave past the file", true, [](auto& b) { put32(b, 0x1c + 144 + 4, 0x7FFFFF00); }},
      {"stereo stream not interleaved", true, [](auto& b) { put32(b, 0x1c + 192 + 0x20, 0); }},
      {"zero sample rate", true, [](auto& b) { put32(b, get32(b, 0x1c + 48 + 12) + 8, 0); }},
  };
  PrintCapture print;
  for (const Damage& d : table) {
    // Fresh copies for each row, so every file carries exactly one kind of damage.
    std::vector<u8> bank = mbg, waves = msg;
    d.apply(d.waveFile ? waves : bank);
    const _hslAsyncResponse r = load_patched(bank, waves);
    EXPECT_EQ(r.status, HSL_ASYNC_FAILED) << d.what;
    EXPECT_EQ(r.result, u32(HSL_ERROR_FORMAT)) << d.what;
    // Repeats the tear-down's check after each row, so that a leak is reported with the name of
    // the damage that caused it.
    EXPECT_EQ(usage(), before) << d.what;
  }
}

}  // namespace
}  // namespace hsl_test
