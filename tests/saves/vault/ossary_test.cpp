// ossary_test.cpp -- the vault's rules: the cursor's steps and edges, the held-direction repeat,
// the adventure keys and the key coffin, paying and marking, the wallet panel, the cells and
// labels laid out around the cursor, the fog fade and the noise bag; the gallery's lists, pages
// and movie items.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "saves/card/memcard.h"
#include "saves/vault/vault.h"

namespace {

// ---- The cursor --------------------------------------------------------------------------------

TEST(OssaryCursor, StepsMoveCameraAndCursorAndStopAtEveryEdge) {
  struct edge_case {
    s32 row, column, direction;
    bool moves;
  };
  // Up raises the row and down lowers it, so up and right stop at 19 and down and left at 0. Each
  // edge is paired with the cell one step inside it, from which the same direction must still
  // move.
  const edge_case cases[] = {
      {0, 19, OSSARY_RIGHT, false}, {0, 18, OSSARY_RIGHT, true}, {5, 0, OSSARY_LEFT, false},
      {5, 1, OSSARY_LEFT, true},    {19, 3, OSSARY_UP, false},   {18, 3, OSSARY_UP, true},
      {0, 3, OSSARY_DOWN, false},   {1, 3, OSSARY_DOWN, true},
  };
  for (const edge_case& c : cases) {
    // The destination starts at the cell's resting place, so after a step it can be checked
    // against the resting place of the new cell. A step that moved the camera and the cursor by
    // different amounts would show up here.
    RVVECTOR dest = ossary_cell_camera(c.row, c.column);
    s32 row = c.row, column = c.column;
    EXPECT_EQ(ossary_step(c.direction, &dest, &row, &column), c.moves ? 1 : 0)
        << c.row << "," << c.column << " dir " << c.direction;
    if (!c.moves) {
      EXPECT_EQ(row, c.row);
      EXPECT_EQ(column, c.column);
    }
    // The destination always stays the resting place of the cursor's cell.
    const RVVECTOR rest = ossary_cell_camera(row, column);
    EXPECT_FLOAT_EQ(dest.x, rest.x);
    EXPECT_FLOAT_EQ(dest.z, rest.z);
  }
}

TEST(OssaryCursor, HeldDirectionStepsAtOnceThenAfter31TicksThenEvery6) {
  ossary_latch latch{OSSARY_NONE, 0};
  const u32 right = 1u << OSSARY_RIGHT;
  std::vector<s32> step_ticks;
  s32 released = 0;
  for (s32 tick = 0; tick <= 50; ++tick) {
    // The press bit is set on tick 0 only; from then on the direction is merely held. The loop
    // runs to tick 50, so the last repeat seen is 49 and the next, at 55, falls outside it.
    const s32 step = ossary_latch_tick(&latch, right, tick == 0 ? right : 0, &released);
    if (step == OSSARY_RIGHT) step_ticks.push_back(tick);
    EXPECT_EQ(released, 0);
  }
  EXPECT_EQ(step_ticks, (std::vector<s32>{0, 31, 37, 43, 49}));
  // Letting go clears the latch and reports the release once through the out parameter, which
  // stayed 0 during the whole hold.
  EXPECT_EQ(ossary_latch_tick(&latch, 0, 0, &released), OSSARY_NONE);
  EXPECT_EQ(released, 1);
  EXPECT_EQ(latch.direction, OSSARY_NONE);
}

TEST(OssaryCursor, FirstNewPressWinsInTheOrderRightLeftUpDownAndOnlyOneLatches) {
  ossary_latch latch{OSSARY_NONE, 0};
  s32 released = 0;
  const u32 all = 0xF;
  EXPECT_EQ(ossary_latch_tick(&latch, all, all, &released), OSSARY_RIGHT);
  // Another press while latched does not step.
  EXPECT_EQ(ossary_latch_tick(&latch, all, 1u << OSSARY_UP, &released), OSSARY_NONE);
  // The latch is cleared by hand, because while right is latched no other press would be taken.
  // 0xC leaves out right and left, so up is the first in order.
  latch = {OSSARY_NONE, 0};
  EXPECT_EQ(ossary_latch_tick(&latch, 0xC, 0xC, &released), OSSARY_UP);
}

// ---- Keys, paying, marking ----------------------------------------------------------------------

// Keys 1..3 on inventory bits 4, 6 and 9 (rows minus row 0 minus 1); the array is 12 bits long.
const s32 kKeyRows[] = {10, 15, 17, 20, 23};
const ossary_keys kKeys{kKeyRows, 5};

struct VaultProfile : testing::Test {
  void SetUp() override {
    set_profile_to_default(&p1_profile);
    profile = &p1_profile;
    tarvel = &p1_profile.tarvel;
    // Cleared items keep the tests apart: each one sets only the fields it needs.
    items.fill(coffin_item{});
  }
  player_profile* profile;
  tarvel_profile* tarvel;
  std::array<coffin_item, COFFIN_ITEMS> items{};
};

TEST_F(VaultProfile, KeysMapToTheirBitsAndNumbersOutsideOneToLastAreNeverHeld) {
  EXPECT_EQ(ossary_last_key(kKeys), 3);
  // With every inventory bit set, a number that wrongly mapped to some bit would read as held. Key
  // 4 is the case to watch: its row exists, but it marks the end of the array, not a key.
  std::fill(std::begin(tarvel->inventory), std::end(tarvel->inventory), u8(0xFF));
  EXPECT_EQ(ossary_key_held(kKeys, tarvel, 0), 0);
  EXPECT_EQ(ossary_key_held(kKeys, tarvel, 4), 0);
  EXPECT_EQ(ossary_key_held(kKeys, tarvel, -1), 0);
  EXPECT_EQ(ossary_key_held(ossary_keys{nullptr, 0}, tarvel, 1), 0);
  std::fill(std::begin(tarvel->inventory), std::end(tarvel->inventory), u8(0));
  ossary_set_key(kKeys, tarvel, 2, 1);
  // Bits count from the low end of each byte: key 2 has row 17, and 17 - 10 - 1 = 6, so byte 0
  // becomes 0x40.
  EXPECT_EQ(tarvel->inventory[0], 1u << 6);
  EXPECT_EQ(ossary_key_held(kKeys, tarvel, 2), 1);
  EXPECT_EQ(ossary_key_held(kKeys, tarvel, 1), 0);
  ossary_set_key(kKeys, tarvel, 0, 1);  // names no key: nothing
  EXPECT_EQ(tarvel->inventory[0], 1u << 6);
}

TEST_F(VaultProfile, TheKeyCoffinIsTheFirstUnboughtKeyCoffinAfterItemZero) {
  // Item 0 is among the key coffins on purpose: the search answers 0 for "none", so it can never
  // report item 0 itself.
  for (s32 i : {0, 7, 12}) {
    items[i].currency = OSSARY_KEY_CURRENCY;
    items[i].price = 1;
  }
  items[5].currency = OSSARY_KEY_CURRENCY;
  items[5].price = 4;  // past the last key: never
  EXPECT_EQ(ossary_find_key_coffin(items.data(), kKeys, profile, tarvel), 0);
  ossary_set_key(kKeys, tarvel, 1, 1);
  // With key 1 held, the search passes item 0, then item 5, whose key 4 does not exist, and stops
  // at 7. Once 7 is marked bought it moves on to 12.
  EXPECT_EQ(ossary_find_key_coffin(items.data(), kKeys, profile, tarvel), 7);
  set_coffin_bit(profile->vault_bits, 7, 1);
  EXPECT_EQ(ossary_find_key_coffin(items.data(), kKeys, profile, tarvel), 12);
  EXPECT_EQ(ossary_find_key_coffin(nullptr, kKeys, profile, tarvel), 0);
  // Item 0 can still be paid for with the key.
  EXPECT_EQ(ossary_can_pay(items[0], kKeys, profile, tarvel), 1);
  char code[3];
  // The code is the row letter, then the column letter: item 12 is row 0, column 12, giving A and
  // M; item 399 is row 19, column 19, giving T twice. The buffer holds both letters and the
  // terminator.
  ossary_cell_code(12, code);
  EXPECT_STREQ(code, "AM");
  ossary_cell_code(399, code);
  EXPECT_STREQ(code, "TT");
}

TEST_F(VaultProfile, AnExactPriceCanBePaidAndOneMoreCannot) {
  coffin_item it{};
  it.currency = 3;
  it.price = 250;
  profile->wallet[3] = 250;
  EXPECT_EQ(ossary_can_pay(it, kKeys, profile, tarvel), 1);
  profile->wallet[3] = 249;
  EXPECT_EQ(ossary_can_pay(it, kKeys, profile, tarvel), 0);
  // An index outside the wallet must be refused before it is used, however much the real
  // currencies hold.
  it.currency = 9;  // not a currency
  profile->wallet[3] = 1000;
  EXPECT_EQ(ossary_can_pay(it, kKeys, profile, tarvel), 0);
}

TEST_F(VaultProfile, MarkingSetsTheBitAndTheUnlockAndUndoingClearsBoth) {
  coffin_item it{};
  it.unlock_type = UNLOCK_PUZZLE_CHARACTER;
  it.unlock_id = 30;
  ASSERT_EQ(is_mark_as_unlocked(profile, it.unlock_type, it.unlock_id), 0);
  ossary_mark_bought(profile, it, 123);
  EXPECT_EQ(get_coffin_bit(profile->vault_bits, 123), 1);
  EXPECT_EQ(is_mark_as_unlocked(profile, it.unlock_type, it.unlock_id), 1);
  // Undoing takes the same item and index as marking, since the bit comes from the index and the
  // unlock from the item.
  ossary_unmark_bought(profile, it, 123);
  EXPECT_EQ(get_coffin_bit(profile->vault_bits, 123), 0);
  EXPECT_EQ(is_mark_as_unlocked(profile, it.unlock_type, it.unlock_id), 0);
  // Types 11..19 mark nothing, yet the coffin is bought.
  const player_profile before = *profile;
  it.unlock_type = 15;
  ossary_mark_bought(profile, it, 9);
  EXPECT_EQ(get_coffin_bit(profile->vault_bits, 9), 1);
  // The coffin bit is the one expected change, so it is cleared by hand; the comparison then
  // proves that type 15 touched nothing else in the profile.
  set_coffin_bit(profile->vault_bits, 9, 0);
  EXPECT_EQ(std::memcmp(&before, profile, sizeof before), 0);
}

TEST(OssaryWallet, OpensAndClosesSixPixelsATickAfterItsTimer) {
  ossary_wallet w{WALLET_CLOSED_Y, WALLET_COUNT_CLOSED_Y, 0, 0};
  // The tick answers the sound to play, 952 when opening starts and 0 while it goes on. One step
  // of 6 brings the panel from -100 to -94 and the count from -66 to -60.
  EXPECT_EQ(ossary_wallet_tick(&w, 1), 952);
  EXPECT_FLOAT_EQ(w.panel_y, -94.0f);
  EXPECT_FLOAT_EQ(w.count_y, -60.0f);
  // Covering 100 pixels at 6 a tick takes 17 ticks, and the last step is cut short at 0. The spare
  // ticks show that the panel stays put and makes no further sound.
  for (s32 i = 0; i < 30; ++i) EXPECT_EQ(ossary_wallet_tick(&w, 1), 0);
  EXPECT_FLOAT_EQ(w.panel_y, 0.0f);
  EXPECT_FLOAT_EQ(w.count_y, 34.0f);
  // Released with no timer: it closes at once.
  EXPECT_EQ(ossary_wallet_tick(&w, 0), 953);
  EXPECT_FLOAT_EQ(w.panel_y, -6.0f);
  // Forcing it open starts a timer that holds the panel without the button. The panel was only 6
  // pixels down, so it reopens silently, and closing with 953 waits until WALLET_OPEN_TICKS have
  // passed.
  ossary_wallet_force_open(&w);
  for (s32 i = 0; i < WALLET_OPEN_TICKS; ++i) EXPECT_EQ(ossary_wallet_tick(&w, 0), 0);
  EXPECT_FLOAT_EQ(w.panel_y, 0.0f);
  EXPECT_EQ(ossary_wallet_tick(&w, 0), 953);
  // More ticks than closing needs, so both heights must stop exactly at their closed values and
  // not run past them.
  for (s32 i = 0; i < 40; ++i) ossary_wallet_tick(&w, 0);
  EXPECT_FLOAT_EQ(w.panel_y, WALLET_CLOSED_Y);
  EXPECT_FLOAT_EQ(w.count_y, WALLET_COUNT_CLOSED_Y);
}

// ---- The scene ----------------------------------------------------------------------------------

TEST(OssaryScene, VisibleRowsAndColumnsAtTheFourEdges) {
  struct origin_case {
    s32 row, column, first_row, first_column;
  };
  // The window starts one row and four columns before the cursor, as (7, 9) gives (6, 5), and is
  // held inside the 20 by 20 grid. At 19 the starts stop at 16 and 11, which leaves four rows and
  // nine columns in view.
  const origin_case cases[] = {
      {0, 0, 0, 0}, {19, 19, 16, 11}, {0, 19, 0, 11}, {19, 0, 16, 0}, {7, 9, 6, 5}};
  for (const origin_case& c : cases) {
    s32 r, col;
    ossary_visible_origin(c.row, c.column, &r, &col);
    EXPECT_EQ(r, c.first_row) << c.row;
    EXPECT_EQ(col, c.first_column) << c.column;
  }
}

TEST(OssaryScene, PriceDigitsWithoutLeadingZerosClampedToFour) {
  struct digits_case {
    s32 price;
    std::vector<s32> digits;
  };
  // Prices are held to 0..9999 before being split, so 12345 shows as 9999 and -5 as 0. Zero still
  // gives one digit, so a label is never blank, and the four-entry buffer is always enough.
  const digits_case cases[] = {
      {1000, {1, 0, 0, 0}}, {100, {1, 0, 0}}, {7, {7}}, {0, {0}}, {12345, {9, 9, 9, 9}}, {-5, {0}},
      {9999, {9, 9, 9, 9}}};
  for (const digits_case& c : cases) {
    s32 d[4];
    const s32 n = ossary_price_digits(c.price, d);
    EXPECT_EQ(std::vector<s32>(d, d + n), c.digits) << c.price;
  }
}

TEST(OssaryScene, LayoutPlacesTombstonesCoffinsAndLabelsOfTheVisibleCells) {
  static std::array<coffin_item, COFFIN_ITEMS> items{};
  items.fill(coffin_item{});
  static u8 bits[75];
  std::fill(std::begin(bits), std::end(bits), u8(0));
  // Cell (0, 0) costs 1,000 of kind 2; cell (0, 1) a key coffin, opened; (1, 0) forward labels.
  items[0] = {0, 1000, 2, 0, 0, nullptr, 0, 0, 0, nullptr};
  items[1] = {0, 3, OSSARY_KEY_CURRENCY, 0, 0, nullptr, 0, 0, 0, nullptr};
  // Item 20 is row 1, column 0. Its first field, the label depth of 4, is what brings its labels
  // forward.
  items[20] = {4, 7, 1, 0, 0, nullptr, 0, 0, 0, nullptr};
  set_coffin_bit(bits, 1, 1);
  static ossary_layout out;
  ossary_build_layout(&out, 0, 0, items.data(), bits);
  s32 tombstones = 0;
  // Tombstones are grouped by model, so the sum over all the groups has to equal the number of
  // visible cells.
  for (s32 n : out.tombstone_count) tombstones += n;
  EXPECT_EQ(tombstones, OSSARY_VISIBLE_CELLS);
  EXPECT_EQ(out.open_count, 1);
  EXPECT_EQ(out.closed_count, OSSARY_VISIBLE_CELLS - 1);
  // Cell (0, 1) is one column of 3 units right of cell (0, 0): -28.5 + 3 = -25.5.
  EXPECT_FLOAT_EQ(out.open[0].x, -25.5f);
  EXPECT_FLOAT_EQ(out.open[0].z, 51.75f);
  // Cell (0, 0): model of pattern (0, 0), letters A A, four digits centred at x = -28.5.
  EXPECT_EQ(tombstone_pattern[0][0], 0);
  EXPECT_FLOAT_EQ(out.tombstones[0][0].x, -28.5f);
  EXPECT_FLOAT_EQ(out.tombstones[0][0].z, 50.0f);
  EXPECT_EQ(out.letters[0].frame, 0);
  EXPECT_FLOAT_EQ(out.letters[0].pos.x, -28.64f);
  EXPECT_EQ(out.digits[0].frame, 1);
  // Digits stand 0.15 apart and are centred on the tombstone: four of them span 0.45, from -28.725
  // to -28.275 around -28.5.
  EXPECT_FLOAT_EQ(out.digits[0].pos.x, -28.725f);
  EXPECT_FLOAT_EQ(out.digits[3].pos.x, -28.275f);
  EXPECT_FLOAT_EQ(out.digits[0].pos.y, 1.6f);
  EXPECT_FLOAT_EQ(out.digits[0].pos.z, 50.055f);
  EXPECT_EQ(out.currency[0].frame, 2);
  // Cell (0, 1): the opened key coffin's letters + 32, its price hidden, its glyph frame 7.
  EXPECT_EQ(out.letters[2].frame, 32);
  EXPECT_EQ(out.letters[3].frame, 33);
  // Digits are packed one after another, so this one follows the four of 1000. A hidden price
  // still takes its place in the array with its real frame, 3, and is only moved down out of view.
  EXPECT_EQ(out.digits[4].frame, 3);
  EXPECT_FLOAT_EQ(out.digits[4].pos.y, -10.0f);
  EXPECT_EQ(out.currency[1].frame, LABEL_OPEN_KEY);
  // Cell (1, 0), the tenth: labels further forward.
  EXPECT_FLOAT_EQ(out.currency[9].pos.z, 45.22f);
  EXPECT_FLOAT_EQ(out.letters[18].pos.z, 45.2f);
  // Unused digit particles are parked.
  EXPECT_FLOAT_EQ(out.digits[LABEL_DIGIT_PARTICLES - 1].pos.y, -1.0f);
  EXPECT_EQ(out.digits[LABEL_DIGIT_PARTICLES - 1].frame, 0);
}

TEST(OssaryScene, FogFadesEndAt7And248) {
  std::vector<s32> down, up;
  // A negative result from ossary_fog_next ends the fade. In steps of 8, 255 comes down to 7,
  // where another step would pass 0; going up, 248 is last, because 256 would not fit.
  for (s32 a = 255; a >= 0; a = ossary_fog_next(a, -FOG_STEP)) down.push_back(a);
  for (s32 a = 0; a >= 0; a = ossary_fog_next(a, FOG_STEP)) up.push_back(a);
  EXPECT_EQ(down.front(), 255);
  EXPECT_EQ(down.back(), 7);
  EXPECT_EQ(up.back(), 248);
  EXPECT_EQ(up.size(), 32u);
}

TEST(OssaryScene, EachOfTheThirtyFiveNoisesOncePerBag) {
  noise_bag bag;
  noise_bag_init(&bag);
  u32 seed = 12345;
  // Several rounds on one bag show that it refills itself after the last draw, with no second
  // init.
  for (s32 round = 0; round < 3; ++round) {
    std::set<s32> drawn;
    for (s32 i = 0; i < NOISE_SOUNDS; ++i) {
      // A fixed seed makes the draws the same on every run. The low bits of this kind of generator
      // repeat quickly, so they are shifted away before use.
      seed = seed * 1103515245u + 12345u;
      const s32 sound = noise_bag_draw(&bag, seed >> 8);
      EXPECT_GE(sound, 977);
      EXPECT_LE(sound, 1011);
      drawn.insert(sound);
    }
    // The set drops duplicates, and 977 to 1011 is exactly 35 sounds, so a full set means none was
    // repeated or left out.
    EXPECT_EQ(drawn.size(), size_t(NOISE_SOUNDS)) << "bag " << round;
  }
}

// ---- The gallery --------------------------------------------------------------------------------

// Played through whole loops at speed 1 from a phase between frames, the walk steps at 20 and 60
// and the run at 15 and 37, each once a loop, alternating feet; other lengths stay silent.
TEST(OssaryVisitor, FootstepsFallOnTheirFramesOncePerLoop) {
  struct {
    u32 frames;
    f32 phase;
    s32 group;
    std::vector<f32> expected;  // the footstep frames heard over two loops (floored)
  } cases[] = {
      {76, 0.0f, 43, {20, 60, 20, 60}},
      {76, 0.5f, 43, {19, 59, 19, 59}},  // 19.5 is within a step of 20
      {43, 0.25f, 42, {14, 36, 14, 36}},
      {40, 0.0f, 0, {}},
  };
  for (const auto& c : cases) {
    s32 slot = 0;
    std::vector<f32> heard;
    for (u32 tick = 0; tick < 2 * c.frames; ++tick) {
      const f32 frame = f32(tick % c.frames) + c.phase;
      // The slot carries over between ticks and names the awaited footstep. At phase 0.5 both 19.5
      // and 20.5 lie within a step of 20, but the first one moves the slot on to 60, so the second
      // stays silent.
      if (const s32 group = ossary_visitor_footstep(c.frames, frame, 1.0f, &slot)) {
        EXPECT_EQ(group, c.group);
        heard.push_back(std::floor(frame));
      }
    }
    EXPECT_EQ(heard, c.expected) << c.frames << " frames from " << c.phase;
  }
  // A standing animation (step 0) never steps, and the slot says which foot comes next.
  s32 slot = 1;
  EXPECT_EQ(ossary_visitor_footstep(76, 20.0f, 0.0f, &slot), 0);
  // Slot 1 waits for the second footstep, so frame 20 is silent even at full speed. Frame 60 is
  // heard and turns the slot back to 0.
  EXPECT_EQ(ossary_visitor_footstep(76, 20.0f, 1.0f, &slot), 0);
  EXPECT_EQ(ossary_visitor_footstep(76, 60.0f, 1.0f, &slot), 43);
  EXPECT_EQ(slot, 0);
}

TEST(OssaryVisitor, TheMonitorWaitsThreeToSixHundredTicks) {
  std::set<s32> waits;
  // The values sit on both sides of the 300 boundary, and the largest u32 would turn negative if
  // it were treated as signed. Both ends of the range, 300 and 599, have to be reached.
  for (u32 r : {0u, 1u, 299u, 300u, 599u, 0xFFFFFFFFu}) {
    const s32 w = ossary_visitor_wait(r);
    EXPECT_GE(w, 300) << r;
    EXPECT_LE(w, 599) << r;
    waits.insert(w);
  }
  EXPECT_TRUE(waits.count(300) && waits.count(599));
}

TEST_F(VaultProfile, GalleryListsFreeItemsOnKindsZeroOneAndFourThenBoughtItems) {
  // Items from 400 on lie past the 20 by 20 grid of coffins and are the free ones, listed without
  // a vault bit. Items 10 to 12 are coffins and need theirs.
  items[400].prize_kind = 13;
  items[401].prize_kind = 2;
  items[402].prize_kind = 5;
  items[403].prize_kind = 4;  // free, but kind 5 lists no free items
  items[10].prize_kind = 14;
  items[11].prize_kind = 14;
  items[12].prize_kind = 40;  // a kind past 31 is in no mask, and never shifts out of range
  set_coffin_bit(profile->vault_bits, 11, 1);
  set_coffin_bit(profile->vault_bits, 12, 1);
  s32 list[COFFIN_ITEMS];
  ASSERT_EQ(build_vistry_list(0, items.data(), profile, nullptr, list), 2);
  // The free item comes first, then the bought coffin 11. Coffin 10 has the same prize kind but
  // was never bought, so it is left out.
  EXPECT_EQ(list[0], 400);
  EXPECT_EQ(list[1], 11);
  EXPECT_EQ(build_vistry_list(1, items.data(), profile, nullptr, list), 1);
  EXPECT_EQ(build_vistry_list(4, items.data(), profile, nullptr, list), 1);
  EXPECT_EQ(build_vistry_list(5, items.data(), profile, nullptr, list), 0);
  EXPECT_EQ(build_vistry_list(0, nullptr, profile, nullptr, list), 0);
  // Endings: the characters whose ending counts as listed.
  auto even = [](s32 c) { return c % 2 == 0 ? 1 : 0; };
  // Endings come from the callback and not from the table, which may therefore be null. The even
  // characters from 0 to 42 make 42 / 2 + 1 = 22 entries, the last of them 42.
  EXPECT_EQ(build_vistry_list(GALLERY_ENDING_KIND, nullptr, profile, even, list), 22);
  EXPECT_EQ(list[21], 42);
}

TEST(Gallery, MasksAreSixtyFourBitsWide) {
  // Bit n of a mask admits prize kind n: 0x6000 is kinds 13 and 14, 0x10004 is 2 and 16, 0x48 is 3
  // and 6, 0x220 is 5 and 9, and 0x10 is kind 4.
  EXPECT_EQ(filter_masks[0], 0x6000u);
  EXPECT_EQ(filter_masks[1], 0x10004u);
  EXPECT_EQ(filter_masks[3], 0x48u);
  EXPECT_EQ(filter_masks[4], 0x220u);
  EXPECT_EQ(filter_masks[5], 0x10u);
}

TEST(Gallery, PageNumbers) {
  struct page_case {
    s32 selection, count;
    const char* text;
  };
  // A page holds 12 items, so selection 11 is still on page 1 and 12 opens page 2. An empty list
  // counts as one page, not none.
  const page_case cases[] = {{0, 12, "1 of 1"},
                             {11, 12, "1 of 1"},
                             {0, 13, "1 of 2"},
                             {12, 13, "2 of 2"},
                             {0, 0, "1 of 1"}};
  for (const page_case& c : cases) {
    char buffer[32];
    get_gallery_page_number_string(buffer, sizeof buffer, c.selection, c.count);
    EXPECT_STREQ(buffer, c.text) << c.selection << " of " << c.count;
  }
}

TEST(Gallery, AMovieWithoutTypeTwentyDoesNothing) {
  coffin_item it{};
  it.prize_kind = 9;
  // For prize kind 9 the unlock type decides between playing and doing nothing. Kind 2 shows its
  // picture even with the type 3 that stops a movie.
  it.unlock_type = 20;
  EXPECT_EQ(vistry_select_action(it), VISTRY_PLAY_MOVIE);
  it.unlock_type = 3;
  EXPECT_EQ(vistry_select_action(it), VISTRY_NOTHING);
  it.prize_kind = 2;
  EXPECT_EQ(vistry_select_action(it), VISTRY_SHOW_PICTURE);
}

}  // namespace
