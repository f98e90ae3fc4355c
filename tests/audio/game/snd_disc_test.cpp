// snd_disc_test.cpp -- the game's sounds on the real sound library, with the sample disc's banks
// built from the sample recipe into a temporary disc: the start-up and fight lists load through
// the disc, and the fight's music, footsteps, swings, hits and voices play and are heard.

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "audio/game/game_sound.h"
#include "frontend/attract/attract.h"
#include "kernel/file/hvfile.h"
#include "kernel/mem/game_heaps.h"
#include "platform/sdl/ax.h"
#include "platform/dvd.h"
#include "tests/kernel/proc/rv_proc_fixture.h"
#include "tools/bundle.h"
#include "tools/sndsynth.h"

namespace fs = std::filesystem;

namespace {

std::string g_messages;  // what the library reported

// Builds the sample banks into a temporary disc and starts the file system and the sound
// system on it, once for the program.
struct SampleDisc : testing::Environment {
  fs::path dir;

  void SetUp() override {
    dir =
        fs::temp_directory_path() /
        ("snd_disc_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir / "sndsgc");
    std::vector<u8> text;
    std::string error;
    SynthRecipe recipe;
    ASSERT_TRUE(bundle_read_file(SAMPLE_SOUNDS, text, error)) << error;
    ASSERT_TRUE(sndsynth_parse(std::string(text.begin(), text.end()), SAMPLE_SOUNDS, recipe, error))
        << error;
    std::map<std::string, WavData> waves;
    for (const SynthWave& w : recipe.waves) ASSERT_TRUE(sndsynth_render(w, waves[w.name], error));
    for (const SynthBank& bank : recipe.banks) {
      HslBankDesc desc;
      std::vector<u8> mbg, msg;
      ASSERT_TRUE(sndsynth_bank(recipe, bank, waves, desc, error)) << error;
      ASSERT_TRUE(hslbank_build(desc, mbg, msg, error)) << bank.name << ": " << error;
      const std::string base = (dir / "sndsgc" / bank.name).string();
      ASSERT_TRUE(bundle_write_file(base + ".mbg", mbg.data(), mbg.size(), error));
      ASSERT_TRUE(bundle_write_file(base + ".msg", msg.data(), msg.size(), error));
    }
    dvd_host_set_root(dir.c_str());
    game_heaps_init();
    hvfile_init_for_rv(0);
    ai_host_set_device(AI_HOST_DEVICE_FILE, nullptr);
    hslSetDebugPrintSink([](const char* text) { g_messages += text; });
    ASSERT_EQ(init_sounds(), 1);
  }

  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};
SampleDisc* const kDisc =
    static_cast<SampleDisc*>(testing::AddGlobalTestEnvironment(new SampleDisc));

// The sample fight's neighbours: two fighters of voice group 0 in the sample arena.
s32 mode = 2;
rvhdr fighters[2];
rvhdr* current = &fighters[0];
char_sound_banks characters = {-1, 65, -1, -1};
s32 arena = 0, round_number = 1;
bgnd_sound_row arena_row = {{-1, -1, -1, 61}, 6988, 6989, -1, 6991, 6992, nullptr, nullptr};

class DiscTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    g_messages.clear();
    sbank_failure_told = {};
    rv_services.mode_of_play = &mode;
    snd_services.plyr_pdata = &current;
    snd_services.arena_index = &arena;
    snd_services.round_number = &round_number;
    snd_services.player_fighter = [](s32 p) -> rvhdr* { return &fighters[p]; };
    snd_services.character_banks = [](s32) -> const char_sound_banks* { return &characters; };
    snd_services.arena_row = []() -> const bgnd_sound_row* { return &arena_row; };
  }
  void TearDown() override {
    hslStopAll(msi);
    KernelTest::TearDown();
  }

  // One frame of the main loop as far as sound takes part: the processes, the sound tick, and
  // the audio frames that play meanwhile, whose loudest sample is returned.
  s32 sound_frame() {
    rvproc_dispatch();
    hslTick();
    s16 out[3 * 2 * AX_FRAME_SAMPLES];
    ai_host_run_frames(3, out);
    s32 loudest = 0;
    for (s16 s : out) loudest = std::max(loudest, std::abs(static_cast<s32>(s)));
    return loudest;
  }

  // Applies lists from a process, as the game's modes do, and waits for their loads.
  void apply_and_wait(std::vector<s32> rows) {
    static std::vector<s32> pending;
    static bool done;
    pending = std::move(rows);
    done = false;
    create_rvproc(
        10, get_rvproc_bigstack(nullptr), 0x7777,
        [] {
          for (s32 row : pending) setup_sound_banks(row);
          wait_for_sound_banks_to_load();
          done = true;
          return -1.0f;
        },
        nullptr);
    // Frames a millisecond apart, so that the wait's 1,800 ticks leave the file system's
    // threads time to read however busy the machine is.
    for (int i = 0; i < 2 * SND_WAIT_TICKS && !done; i++) {
      sound_frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(done);
  }

  // Runs frames until something is heard (false after a few seconds): a streamed sound starts
  // once the file system's threads have read its first blocks.
  bool heard() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      if (sound_frame() > 1000) return true;
      std::this_thread::yield();
    }
    return false;
  }

  // Runs frames; the loudest sample heard meanwhile.
  s32 listen(int frames) {
    s32 loudest = 0;
    for (int i = 0; i < frames; i++) {
      loudest = std::max(loudest, sound_frame());
      std::this_thread::yield();  // the file system's threads read meanwhile
    }
    return loudest;
  }
};

TEST_F(DiscTest, AFightSoundsFromTheSampleBanks) {
  apply_and_wait({0});
  for (s32 b : {SB_PERMANENT, SB_SOUNDTRACK, SB_ANNOUNCER}) EXPECT_TRUE(sbank_data[b].bank.get());
  const hsl_sound_handle blip = snd_req(105);
  ASSERT_NE(blip, 0u);
  EXPECT_GT(listen(20), 1000);
  EXPECT_FALSE(hslSoundIsValid(blip)) << "a one-shot sound ends when its wave has played";

  // The fight's lists, in the order the fight's set-up applies them.
  apply_and_wait({14, 12, 13, 2});
  for (s32 b : {SB_PERMANENT, SB_SOUNDTRACK, SB_FIGHT_FX, SB_FIRST_FOOTSTEPS, SB_FIRST_VOICES}) {
    EXPECT_TRUE(sbank_data[b].bank.get()) << b;
  }
  EXPECT_EQ(listen(5), 0);

  start_tunes();
  ASSERT_NE(bgnd_music_ptr1, 0u);
  EXPECT_TRUE(heard());
  listen(60);
  EXPECT_TRUE(hslSoundIsValid(bgnd_music_ptr1)) << "the tune plays on";
  const hsl_sound_handle tune = bgnd_music_ptr1;
  mute_all_game_sounds();
  listen(2);
  EXPECT_EQ(listen(10), 0);
  unmute_all_game_sounds();
  stop_tunes();
  EXPECT_FALSE(hslSoundIsValid(tune));
  EXPECT_EQ(listen(5), 0);

  // Footsteps of every kind, swings, hits, and the fighter's voice.
  for (s32 kind = 0; kind < SND_FOOT_KINDS; kind++) EXPECT_NE(foot_snd_req(kind), 0u) << kind;
  for (s32 row = 0; row < 3; row++) EXPECT_NE(random_foot(row), 0u) << row;
  for (s32 row = 0; row < SND_HIT_CALLS; row++) EXPECT_NE(random_hit(row), 0u) << row;
  for (s32 row = 0; row < SND_VOICE_CALLS; row++) {
    if (row != 16 && row != 17) {  // the adventure's lessons are not in the sample voice
      EXPECT_NE(random_voice(row), 0u) << row;
    }
  }
  EXPECT_NE(snd_req(0), 0u);  // the call to fight
  EXPECT_GT(listen(10), 1000);
  listen(60);
  EXPECT_EQ(listen(5), 0) << "every sound has ended";

  finish_music();
  EXPECT_NE(bgnd_music_ptr1, 0u);
  EXPECT_TRUE(heard());
  EXPECT_EQ(g_messages, "") << "every request found its sound";
}

// The select screen's list (the front end's) calls every character's name of the grid and the
// random choice from the announcer's bank: ids 76 to 104 and 19, the last five of them (76, 100,
// 102, 103, 104) beyond the calls of the sample characters.
TEST_F(DiscTest, TheSelectScreenCallsEveryName) {
  constexpr s32 SHELL_LIST = 1, RANDOM_CALL = 19;
  apply_and_wait({SHELL_LIST});
  ASSERT_TRUE(sbank_data[SB_ANNOUNCER].bank.get());
  std::vector<s32> calls = {RANDOM_CALL};
  for (s32 id = 76; id <= 104; id++) calls.push_back(id);
  for (s32 id : calls) {
    EXPECT_EQ(rv_sound_table[id].bank_row, u32(SB_ANNOUNCER)) << id;
    const hsl_sound_handle call = snd_req(id);
    ASSERT_NE(call, 0u) << id;
    EXPECT_GT(listen(6), 1000) << id;
    snd_stop(call);
  }
  listen(5);
  EXPECT_EQ(g_messages, "") << "every request found its sound";
  apply_and_wait({0});
}

// The attract mode's bios speak from the front end bank, which the menus' list loads: every
// row's speech is heard.
TEST_F(DiscTest, EveryBioSpeaksFromTheFrontEndBank) {
  constexpr s32 SHELL_LIST = 1, FRONT_END_BANK = 1;
  apply_and_wait({SHELL_LIST});
  ASSERT_TRUE(sbank_data[FRONT_END_BANK].bank.get());
  for (s32 id = BIO_SPEECH_FIRST; id < BIO_SPEECH_FIRST + BIO_ROWS; id++) {
    EXPECT_EQ(rv_sound_table[id].bank_row, u32(FRONT_END_BANK)) << id;
    const hsl_sound_handle speech = snd_req(id);
    ASSERT_NE(speech, 0u) << id;
    EXPECT_GT(listen(6), 1000) << id;
    snd_stop(speech);
  }
  listen(5);
  EXPECT_EQ(g_messages, "") << "every request found its sound";
  apply_and_wait({0});
}

// The board game's sounds play from its own three banks: the board's list loads no character
// bank, every id the board names (874..950) and every transition (4156..4255) is heard with that
// list alone, and the tune of the sample arena's board row (6978) plays on the music track and
// loops.
TEST_F(DiscTest, TheBoardGamesSoundsPlayFromItsBanks) {
  constexpr s32 CHESS_LIST = 6, FIRST_CHARACTER_BANK = 33, CHARACTER_BANKS = 28;
  constexpr s32 BOARD_BANK = 90, BOARD_MUSIC_BANK = 91, BOARD_TRANSITIONS_BANK = 92;
  constexpr s32 BOARD_MUSIC = 6978;
  testing::internal::CaptureStderr();
  apply_and_wait({CHESS_LIST});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "every bank of the list loads";
  for (s32 b : {BOARD_BANK, BOARD_MUSIC_BANK, BOARD_TRANSITIONS_BANK})
    ASSERT_TRUE(sbank_data[b].bank.get()) << b;
  for (s32 b = FIRST_CHARACTER_BANK; b < FIRST_CHARACTER_BANK + CHARACTER_BANKS; b++) {
    EXPECT_FALSE(sbank_data[b].bank.get() || sbank_data[b].load_state == 1)
        << "no character bank is asked for: " << b;
  }
  EXPECT_EQ(listen(5), 0);
  for (s32 first : {874, 4156}) {
    for (s32 id = first; id <= (first == 874 ? 950 : 4255); id++) {
      const hsl_sound_handle h = snd_req(id);
      ASSERT_NE(h, 0u) << id;
      EXPECT_GT(listen(6), 1000) << id;
      snd_stop(h);  // the zoom and the protection loop
    }
  }
  listen(30);

  const hsl_sound_handle tune = snd_req(BOARD_MUSIC);
  ASSERT_NE(tune, 0u);
  EXPECT_TRUE(heard());
  listen(800);  // longer than one pass of the tune (about 8.6 s)
  EXPECT_TRUE(hslSoundIsValid(tune)) << "the board's tune loops";
  EXPECT_TRUE(heard()) << "the tune plays on from its start once the stream is read again";
  snd_stop(tune);
  listen(2);
  EXPECT_EQ(listen(10), 0);
  EXPECT_EQ(g_messages, "") << "every request found its sound";
  apply_and_wait({0});  // the board's banks dropped again
}

// The board game's banks broken on the disc: one without its waves file, one that is no bank, one
// missing. Each is named once with what is wrong with it, and the game
// goes on with the rest of its list.
TEST_F(DiscTest, ABankThatCannotBeLoadedIsNamedOnce) {
  apply_and_wait({0});
  const fs::path sounds = kDisc->dir / "sndsgc";
  fs::rename(sounds / "board.msg", sounds / "board.msg.kept");
  fs::rename(sounds / "board_transitions.mbg", sounds / "board_transitions.mbg.kept");
  fs::rename(sounds / "board_music.mbg", sounds / "board_music.mbg.kept");
  fs::rename(sounds / "board_music.msg", sounds / "board_music.msg.kept");
  std::ofstream(sounds / "board_music.mbg") << "not a bank";
  fs::copy_file(sounds / "permanent.msg", sounds / "board_music.msg",
                fs::copy_options::overwrite_existing);
  constexpr s32 CHESS_LIST = 6;
  testing::internal::CaptureStderr();
  apply_and_wait({CHESS_LIST});
  apply_and_wait({CHESS_LIST});  // asked for again: no second word
  const std::string said = testing::internal::GetCapturedStderr();
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = said.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(said.substr(at, end - at));
  ASSERT_EQ(lines.size(), 3u) << said;
  const std::string goes_on = "; the game goes on without its sounds";
  EXPECT_EQ(lines[0], "sound bank /cdrom/sndsgc/board.msg: not on the disc" + goes_on);
  EXPECT_EQ(lines[1].rfind("sound bank /cdrom/sndsgc/board_music.mbg: ", 0), 0u) << lines[1];
  EXPECT_GT(lines[1].size(),
            std::string("sound bank /cdrom/sndsgc/board_music.mbg: ").size() + goes_on.size())
      << "says what is wrong";
  EXPECT_EQ(lines[1].substr(lines[1].size() - goes_on.size()), goes_on);
  EXPECT_EQ(lines[2], "sound bank /cdrom/sndsgc/board_transitions.mbg: not on the disc" + goes_on);
  for (s32 b : {90, 91, 92}) EXPECT_EQ(sbank_data[b].bank.get(), nullptr) << b;
  EXPECT_TRUE(sbank_data[SB_PERMANENT].bank.get()) << "the rest of the list is loaded";
  for (const char* kept :
       {"board.msg", "board_transitions.mbg", "board_music.mbg", "board_music.msg"})
    fs::rename(sounds / (std::string(kept) + ".kept"), sounds / kept);
}

}  // namespace
