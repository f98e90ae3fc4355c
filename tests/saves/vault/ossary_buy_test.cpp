// ossary_buy_test.cpp -- buying a coffin in the vault's loop process: an opened coffin, a coffin
// the wallet cannot pay, a purchase paid and saved, a purchase whose save fails (undone whole:
// wallet, spent, key bit, vault bit and unlock mark), and a currency prize paid or taken back.
// The card's write answers as the test says; the sound requests are recorded (snd_req wrapped
// at link time).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "audio/game/game_sound.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "fight/pads/pads.h"
#include "frontend/client/client.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "saves/vault/vault_local.h"
#include "scene/twod/twod.h"

namespace {

// Filled by the wrapped snd_req in call order, so a test can compare the whole sequence or just
// look at the last sound.
std::vector<s32> sounds;
// The process entry p_body is a plain function and cannot carry captures, so Run parks the test's
// lambda here for it to call.
std::function<void()> body;
s32 save_answer = 1;
s32 saves = 0;

f32 p_body() {
  body();
  // Returning -1 ends the process. Run waits for its pid to disappear and reports a failure if it
  // never does.
  return -1.0f;
}

}  // namespace

// The name is the linker's __wrap_ prefix on the mangled form of snd_req(int). If that signature
// changes, the mangled name changes too and this function no longer stands in for it.
extern "C" hsl_sound_handle __wrap__Z7snd_reqi(s32 id) {
  sounds.push_back(id);
  return 0;
}

namespace {

// A key's bit is its row minus row 0 minus 1: 15 - 10 - 1 = 4, 17 - 10 - 1 = 6, 20 - 10 - 1 = 9.
// The last row, 23, only closes the range and names no key.
const s32 kKeyRows[] = {10, 15, 17, 20, 23};  // keys 1..3 on inventory bits 4, 6 and 9

class VaultBuy : public testing::Test {
 protected:
  service_guard services_;
  // Static, so the tests' captureless lambdas can name it. It therefore outlives each test, and
  // SetUp has to reset it and the items every time.
  static inline ossary_pdata_t data;
  static inline std::array<coffin_item, COFFIN_ITEMS> items;

  void SetUp() override {
    hvMemUserConfigInitMemSystem();
    rv_system_reset();
    init_2d_obj_lists();
    g_game_info = {};
    for (s32 p = 0; p < 2; ++p) {
      g_game_info.ports[p].flags = PORT_CONNECTED;
      g_game_info.ports[p].map = &default_switch_map;
      g_game_info.players[p].port = p;
      g_game_info.ports[p].owner = &g_game_info.players[p];
    }
    set_profile_to_default(&p1_profile);
    p1_profile_status = 1;
    p1_profile_device = 0;
    p1_profile_slot = 0;
    menu_player = 0;
    // Both card services are replaced, so the purchase code runs up to its save without a card.
    // The lambdas capture nothing and reach the counters through the namespace variables.
    gameutil_services.validate_save_location = [](s32, s32) { return 0; };
    gameutil_services.save_to_memcard_w_error = [](s32, s32, const char*) {
      ++saves;
      return save_answer;
    };
    save_answer = 1;
    saves = 0;
    sounds.clear();
    items.fill(coffin_item{});
    data = {};
    data.port = 0;
    data.latch = {OSSARY_NONE, 0};
    data.profile = &p1_profile;
    data.tarvel = &p1_profile.tarvel;
    data.keys = {kKeyRows, 5};
    // The vault code also works through these globals, so they must point at the fixture's own
    // data before a body runs.
    ossary_pdata = &data;
    coffin_data = items.data();
    ossary_data_loaded = 1;
  }

  void TearDown() override {
    // Processes go first, while the vault pointers they may use are still set; only then are the
    // delayed frees flushed and the pointers cleared.
    destroy_all_rvprocs();
    purge_delayed_mem_frees();
    ossary_pdata = nullptr;
    coffin_data = nullptr;
    ossary_data_loaded = 0;
    p1_profile_status = 0;
    p1_profile_device = p1_profile_slot = -1;
  }

  // Runs the body in a process with a stack, pressing row 6 on every frame from `press_from`,
  // until the body ends (at most `frames`).
  void Run(std::function<void()> b, s32 press_from = 1000, s32 frames = 400) {
    // The default press_from of 1000 lies beyond the 400 frames, so a body that needs no button
    // never sees one.
    body = std::move(b);
    done_ = false;
    ASSERT_NE(_create_rvproc_generic_bigstack(0x7001, 10, p_body, 0, nullptr), nullptr);
    for (s32 f = 0; f < frames && find_rvproc_pid(0x7001); ++f) {
      // The button is down on even frames only, so each press follows a release. With press_from 3
      // the first press comes on frame 4.
      const u32 bits = f >= press_from && f % 2 == 0 ? 1u << ROW_RDN : 0;
      g_game_info.ports[0].held = g_game_info.ports[0].pressed = bits;
      do_delayed_mem_frees();
      rvproc_dispatch();
      purge_master_clean_up_list();
    }
    EXPECT_EQ(find_rvproc_pid(0x7001), nullptr) << "the body did not end";
  }

  bool done_ = false;
};

TEST_F(VaultBuy, AnOpenedCoffinOnlyPlaysItsSound) {
  set_coffin_bit(p1_profile.vault_bits, 0, 1);
  // Comparing the whole profile byte for byte catches a change to any field, not just the wallet.
  const player_profile before = p1_profile;
  Run([] { EXPECT_EQ(ossary_buy(&data), 0); });
  EXPECT_EQ(sounds, std::vector<s32>{6824});
  EXPECT_EQ(std::memcmp(&before, &p1_profile, sizeof before), 0);
  EXPECT_EQ(saves, 0);
}

TEST_F(VaultBuy, AnUnpayableCoffinShowsItsMessageAndChangesNothing) {
  items[0].currency = 2;
  items[0].price = 10;
  const player_profile before = p1_profile;
  Run([] { EXPECT_EQ(ossary_buy(&data), 0); }, 3);
  // The refusal starts with the same 6824 as an opened coffin, then adds 6821; the press from
  // frame 3 on lets the message end.
  EXPECT_EQ(sounds, (std::vector<s32>{6824, 6821}));
  EXPECT_EQ(std::memcmp(&before, &p1_profile, sizeof before), 0);
}

TEST_F(VaultBuy, AnExactPriceIsPaidSavedAndLeavesZero) {
  data.row = 2;
  data.column = 5;
  // Item index is row * 20 + column: 2 * 20 + 5 = 45.
  coffin_item& it = items[45];
  it.currency = 4;
  it.price = 300;
  it.unlock_type = UNLOCK_PUZZLE_CHARACTER;
  it.unlock_id = 30;
  p1_profile.wallet[4] = 300;
  Run([] { EXPECT_EQ(ossary_buy(&data), 1); }, 3);
  EXPECT_EQ(p1_profile.wallet[4], 0u);
  EXPECT_EQ(p1_profile.spent[4], 300u);
  EXPECT_EQ(get_coffin_bit(p1_profile.vault_bits, 45), 1);
  EXPECT_EQ(is_mark_as_unlocked(&p1_profile, UNLOCK_PUZZLE_CHARACTER, 30), 1);
  EXPECT_EQ(saves, 1);
}

TEST_F(VaultBuy, AFailingSaveUndoesTheWholePurchase) {
  struct fail_case {
    s32 currency, price;
  };
  for (const fail_case c : {fail_case{1, 50}, fail_case{OSSARY_KEY_CURRENCY, 2}}) {
    // Each case needs a fresh profile, so the fixture's SetUp and TearDown are called by hand
    // inside the loop, besides the framework's own calls.
    SetUp();
    items[0].currency = c.currency;
    items[0].price = c.price;
    items[0].unlock_type = UNLOCK_PUZZLE_CHARACTER;
    items[0].unlock_id = 30;
    p1_profile.wallet[1] = 80;
    // For a key coffin the price is the key's number, so price 2 needs key 2. The wallet's 80
    // covers the other case's price of 50.
    ossary_set_key(data.keys, data.tarvel, 2, 1);
    const player_profile before = p1_profile;
    save_answer = 0;
    // The answer is 1 even though the save fails, so a caller cannot take 1 to mean the coffin was
    // kept.
    Run([] { EXPECT_EQ(ossary_buy(&data), 1); }, 3);
    EXPECT_EQ(saves, 1) << c.currency;
    EXPECT_EQ(std::memcmp(&before, &p1_profile, sizeof before), 0) << c.currency;
    EXPECT_EQ(sounds.back(), 6820) << c.currency;
    TearDown();
  }
}

TEST_F(VaultBuy, AKeyPurchaseClearsTheKeyAndFindsTheNextKeyCoffin) {
  for (s32 i : {3, 9}) {
    items[i].currency = OSSARY_KEY_CURRENCY;
    items[i].price = 1;
  }
  ossary_set_key(data.keys, data.tarvel, 1, 1);
  data.column = 3;
  Run([] { EXPECT_EQ(ossary_buy(&data), 1); }, 3);
  EXPECT_EQ(ossary_key_held(data.keys, data.tarvel, 1), 0);
  EXPECT_EQ(get_coffin_bit(p1_profile.vault_bits, 3), 1);
  EXPECT_EQ(data.key_coffin, 0);  // the key is spent: coffin 9 needs another
  EXPECT_NE(std::find(sounds.begin(), sounds.end(), 962), sounds.end());
}

TEST_F(VaultBuy, ACurrencyPrizeIsPaidOrTakenBackWhenTheSaveFails) {
  coffin_item prize{};
  // Type 103 pays into currency 3, and unlock_id is the amount: wallet 20 + 500 = 520, earned 70 +
  // 500 = 570.
  prize.unlock_type = 103;
  prize.unlock_id = 500;
  p1_profile.wallet[3] = 20;
  p1_profile.earned[3] = 70;
  Run([&] { ossary_pay_currency_prize(&data, prize); });
  EXPECT_EQ(p1_profile.wallet[3], 520u);
  EXPECT_EQ(p1_profile.earned[3], 570u);
  save_answer = 0;
  Run([&] { ossary_pay_currency_prize(&data, prize); });
  // A second prize that was kept would leave 1020 here; 520 shows both totals went back to their
  // values before the failed save.
  EXPECT_EQ(p1_profile.wallet[3], 520u);
  EXPECT_EQ(p1_profile.earned[3], 570u);
}

// The show's fog fades down to 7 and back up to 248, one alpha a tick, carried by its process.
TEST_F(VaultBuy, TheFogFadesDownAndBackUp) {
  for (const auto& [step, first, last] :
       {std::array<s32, 3>{-FOG_STEP, 255, 7}, std::array<s32, 3>{FOG_STEP, 0, 248}}) {
    start_fog_fade(step);
    ASSERT_NE(find_rvproc_pid(PID_FADE_FOG), nullptr);
    std::vector<s32> alphas;
    for (s32 f = 0; f < 40 && find_rvproc_pid(PID_FADE_FOG); ++f) {
      rvproc_dispatch();
      // Read after each dispatch. The 33rd pass only ends the process and leaves the alpha alone,
      // so the last entry still holds the final value.
      alphas.push_back(ossary_fog_alpha);
    }
    ASSERT_FALSE(alphas.empty());
    EXPECT_EQ(alphas.front(), first);
    EXPECT_EQ(alphas.back(), last) << "step " << step;
    EXPECT_EQ(alphas.size(), 33u);  // 32 alphas, and the pass that ends
    EXPECT_EQ(find_rvproc_pid(PID_FADE_FOG), nullptr);
  }
}

}  // namespace
