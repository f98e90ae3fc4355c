// util_test.cpp -- the tick comparisons and the lockout tick; the formatter of disc texts: the
// caller's conversions in order, anything else as it stands, bounded output.

#include "fight/util/util.h"

#include <gtest/gtest.h>

#include <string>

#include "fight/game/game_info.h"

namespace {

TEST(Ticks, NotLaterThanIsSignedAndBelowUnsigned) {
  EXPECT_TRUE(tick_not_later(5, 5));
  EXPECT_FALSE(tick_not_later(6, 5));
  EXPECT_TRUE(tick_not_later(-1, 5));  // a negative tick is long past
  EXPECT_TRUE(tick_below(4, 5));
  EXPECT_FALSE(tick_below(5, 5));
  EXPECT_TRUE(tick_below(5, -1));  // and, unsigned, far ahead
  EXPECT_FALSE(tick_below(-1, 5));
}

TEST(Ticks, ALockoutLastsTheSameTimeAt50And60Hz) {
  game_tick_ctr = 500;
  set_game_speed(1.0f);
  EXPECT_EQ(game_tick_after(30), 530);
  EXPECT_EQ(game_tick_after(-30), 471);  // -29.5 truncated toward 0
  set_game_speed(1.2f);
  EXPECT_EQ(game_tick_after(30), 525);  // 25 frames at 50 Hz
  EXPECT_EQ(game_tick_after(60), 550);
  EXPECT_EQ(game_tick_after(1), 501);  // 0.83 + 0.5
  // Near the counter's end the sum wraps as the counter does.
  set_game_speed(1.0f);
  game_tick_ctr = 0x7FFFFFF0;
  EXPECT_EQ(game_tick_after(0x20), s32(0x80000010u));
  game_tick_ctr = 0;
  reset_game_speed();
}

std::string format(const char* text, std::initializer_list<text_arg> args, size_t size = 64) {
  char out[64] = "untouched";
  format_text(out, size, text, args);
  return out;
}

TEST(TextFormatter, FillsTheExpectedConversionsAndPrintsTheRestAsItStands) {
  EXPECT_EQ(format("SOCKET %d AND", {fmt_d(2)}), "SOCKET 2 AND");
  EXPECT_EQ(format("%s WINS!", {fmt_s("LIN")}), "LIN WINS!");
  EXPECT_EQ(format("%02d:%02d", {fmt_02d(1), fmt_02d(5)}), "01:05");
  EXPECT_EQ(format("%d%% DAMAGE", {fmt_d(40)}), "40% DAMAGE");
  // A text that holds other conversions than the one expected prints them literally.
  EXPECT_EQ(format("%s%n%d", {fmt_d(7)}), "%s%n7");
  EXPECT_EQ(format("%x %d %d", {fmt_d(3)}), "%x 3 %d");  // a place left over stays
  EXPECT_EQ(format("%d", {fmt_s("a")}), "%d");           // a string where a number stands
  EXPECT_EQ(format("%s", {fmt_s(nullptr)}), "");
  EXPECT_EQ(format("100%", {}), "100%");
  EXPECT_EQ(format(nullptr, {fmt_d(1)}), "");
}

TEST(TextFormatter, CutsToTheBufferAndAlwaysEndsTheText) {
  char out[6];
  EXPECT_EQ(format_text(out, sizeof out, "PORT %d OF MANY", {fmt_d(12345)}), 5u);
  EXPECT_STREQ(out, "PORT ");
  EXPECT_EQ(format("%s!", {fmt_s("LONG NAME")}, 4), "LON");
  char untouched[2] = {'x', 'y'};
  EXPECT_EQ(format_text(untouched, 0, "abc", {}), 0u);
  EXPECT_EQ(untouched[0], 'x');
}

}  // namespace
