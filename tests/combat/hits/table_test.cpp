// table_test.cpp -- the reaction table row by row, the boss's replacements by their ranges, the
// handler names and the loadable slots, against the rows as the game's designers list them.

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "combat/hits/hits.h"

namespace {

// "id handler; power; launch kind; flags." with handler "shared n", "own n", "attacker n" or the
// name of a C handler.
const char* const kListedRows = R"(
0 shared 32; 0; 0; 0x001. 1 shared 22; 3; 2; 0x101. 2 shared 24; 3; 1; 0x301.
3 r_gut3_onbutt; 5; 2; 0x101. 4 r_gut3_onfeet; 3; 2; 0x102.
5 r_gut3_onfeet_hard; 5; 2; 0x101. 6 shared 37; 5; 2; 0x102. 7 shared 30; 5; 2; 0x112.
8 shared 29; 5; 2; 0x112. 9 shared 27; 3; 1; 0x301.
10 shared 34; 0; 1; 0x201. 11 shared 36; 0; 1; 0x201. 12 shared 35; 0; 1; 0x201.
13 shared 23; 3; 2; 0x101. 14 shared 33; 3; 1; 0x301. 15 shared 26; 5; 1; 0x302.
16 shared 31; 0; 0; 0x001. 17 shared 25; 3; 0; 0x301. 18 shared 25; 3; 1; 0x301.
19 shared 28; 3; 1; 0x301.
20 shared 91; 0; 2; 0x101. 21 r_chest2_stumble; 3; 2; 0x101.
22 r_chest2_stumble; 3; 1; 0x301. 23 r_chest2_separate; 3; 2; 0x101.
24 r_chest2_stumble_shake; 3; 1; 0x301. 25 shared 89; 5; 0; 0x112.
26 shared 88; 5; 0; 0x112. 27 shared 90; 5; 0; 0x112.
30 shared 1; 0; 0; 0x001. 31 shared 9; 0; 0; 0x001. 32 shared 2; 0; 1; 0x201.
33 shared 3; 0; 1; 0x201. 34 shared 5; 0; 1; 0x201. 35 shared 4; 0; 1; 0x201.
36 shared 8; 0; 1; 0x201. 37 shared 6; 0; 1; 0x201. 38 shared 7; 0; 1; 0x201.
40 shared 17; 3; 0; 0x101. 41 shared 16; 3; 2; 0x101. 42 shared 11; 3; 1; 0x301.
43 shared 14; 3; 2; 0x101. 44 shared 10; 3; 2; 0x101. 45 shared 10; 3; 1; 0x301.
46 shared 16; 3; 1; 0x301. 47 shared 14; 3; 1; 0x301. 48 shared 15; 3; 2; 0x101.
49 shared 13; 3; 1; 0x301.
50 r_face3_onback; 5; 2; 0x342. 51 shared 19; 5; 2; 0x342. 52 shared 21; 5; 2; 0x342.
53 shared 20; 5; 2; 0x342. 54 shared 18; 5; 2; 0x301. 55 shared 18; 5; 1; 0x301.
56 shared 12; 5; 2; 0x301. 57 shared 12; 5; 1; 0x301. 59 shared 67; 4; 2; 0x112.
60 shared 66; 4; 2; 0x112. 61 shared 65; 4; 2; 0x112. 62 shared 70; 4; 2; 0x112.
63 shared 68; 4; 2; 0x112. 64 shared 63; 4; 1; 0x292. 65 shared 64; 4; 0; 0x292.
66 r_head3_onback; 5; 0; 0x002. 67 shared 73; 5; 1; 0x212. 68 shared 74; 0; 0; 0x152.
69 shared 77; 5; 0; 0x001.
70 shared 76; 5; 2; 0x041. 71 shared 72; 4; 1; 0x212. 72 shared 62; 4; 1; 0x252.
73 shared 69; 4; 2; 0x112.
80 r_feet3_swept_out; 0; 0; 0x042. 81 r_feet3_sweptin_rev; 5; 0; 0x042.
82 r_feet3_sweptout_rev; 5; 0; 0x042. 83 shared 40; 5; 0; 0x002.
84 shared 42; 5; 2; 0x002. 85 r_feet3_swept_in; 5; 0; 0x042. 86 shared 41; 5; 2; 0x042.
90 shared 86; 0; 1; 0x201. 91 shared 87; 0; 1; 0x201. 92 shared 84; 3; 1; 0x201.
93 shared 79; 3; 0; 0x201. 94 shared 82; 3; 1; 0x201. 95 shared 78; 3; 0; 0x201.
96 shared 81; 3; 1; 0x201. 97 shared 85; 3; 1; 0x201.
101 shared 46; 5; 2; 0x3D2. 102 shared 59; 5; 2; 0x3D2. 103 shared 57; 5; 2; 0x3D2.
104 shared 52; 5; 1; 0x3D2. 105 shared 53; 5; 1; 0x3D2. 106 shared 56; 5; 0; 0x3D2.
107 shared 47; 4; 2; 0x3D1. 108 shared 54; 5; 0; 0x3D2.
120 r_combo_breaker; 0; 2; 0x001. 121 r_combo_broken_part1; 0; 2; 0x001.
122 r_combo_broken_part2; 0; 2; 0x001.
130 shared 50; 3; 1; 0x201. 131 shared 48; 3; 1; 0x202. 132 shared 49; 3; 1; 0x202.
133 shared 51; 3; 1; 0x201.
140 r_feet1_stay_close; 0; 0; 0x001. 141 r_feet1a; 0; 0; 0x001.
142 shared 39; 0; 1; 0x201. 143 shared 43; 0; 1; 0x201. 144 shared 44; 3; 2; 0x002.
145 shared 44; 3; 1; 0x202. 146 shared 45; 3; 2; 0x002.
150 r_sidehead3_spin; 5; 2; 0x142. 151 r_sidehead3_dive; 5; 2; 0x142.
152 shared 145; 0; 0; 0x052. 153 r_sidehead3_dive_opposite; 5; 2; 0x142.
154 shared 116; 3; 2; 0x005. 155 shared 117; 3; 2; 0x005.
160 r_frimmel_iceball; 5; 1; 0x012. 161 r_iceball_reversal; 5; 1; 0x001.
162 shared 115; 5; 1; 0x201. 163 r_vexmire_spear_1; 3; 1; 0x012.
164 r_vexmire_spear_2; 0; 1; 0x012. 165 r_throw; 0; 0; 0x00A. 166 r_esp1_A; 0; 0; 0x012.
167 r_esp1_B; 0; 0; 0x012.
170 shared 110; 0; 0; 0x012. 171 r_piston_lo; 0; 1; 0x001. 172 r_piston_hi; 0; 1; 0x001.
173 shared 109; 0; 0; 0x001. 174 shared 108; 0; 0; 0x111. 175 shared 107; 0; 1; 0x001.
176 shared 105; 0; 1; 0x002. 177 shared 104; 0; 2; 0x001. 178 shared 114; 0; 1; 0x201.
179 r_summon_flames; 0; 2; 0x001.
180 shared 101; 3; 0; 0x012. 181 r_pallux_slam; 0; 0; 0x032. 184 shared 92; 0; 1; 0x001.
185 shared 100; 0; 2; 0x001. 187 r_stomped; 0; 0; 0x002. 188 r_judo_throw1; 0; 1; 0x001.
189 shared 96; 0; 0; 0x001.
190 r_counter_catch_med; 0; 0; 0x001. 191 r_counter_caught_abort; 0; 0; 0x001.
192 shared 99; 0; 1; 0x011. 199 shared 93; 0; 1; 0x001.
200 shared 94; 0; 0; 0x052. 201 shared 95; 0; 0; 0x052. 206 r_shocker_fall; 0; 1; 0x012.
207 shared 113; 0; 0; 0x012.
210 shared 98; 0; 0; 0x012. 214 shared 112; 3; 1; 0x201. 216 r_saw_blade; 5; 0; 0x012.
217 r_post_surf_throw; 0; 0; 0x001. 218 r_fan_lift; 0; 1; 0x012.
219 r_slamdown_final_hitter; 5; 0; 0x001.
220 r_popup_final_hitter; 5; 0; 0x001. 221 shared 103; 100; 0; 0x001.
222 shared 62; 1; 1; 0x212. 227 r_obstacle_falldown; 0; 0; 0x001.
228 shared 122; 0; 0; 0x002. 229 p_gw_throw_plyr_in_grinder; 0; 0; 0x001.
238 shared 121; 3; 1; 0x012. 239 shared 60; 5; 2; 0x0D2.
240 r_enough_air_already; 5; 0; 0x012. 241 r_hit_airborn1; 5; 0; 0x112.
242 r_block_hit_p0; 5; 0; 0x012. 243 r_block_hit_p1; 5; 0; 0x012.
244 r_block_hit_p3; 5; 0; 0x012. 245 r_block_hit_p5; 5; 0; 0x012.
246 r_block_hit_projectile; 5; 0; 0x012. 247 shared 125; 3; 1; 0x012.
248 shared 126; 5; 1; 0x012. 249 shared 127; 5; 1; 0x002.
250 shared 129; 5; 1; 0x001. 251 shared 146; 5; 1; 0x002.
252 r_corner_repell; 5; 0; 0x012. 253 shared 128; 5; 1; 0x002.
254 r_face3_onback; 5; 2; 0x152. 255 r_null; 0; 1; 0x001. 256 shared 130; 0; 1; 0x012.
257 shared 131; 5; 1; 0x012. 258 shared 133; 0; 1; 0x012. 259 shared 132; 0; 1; 0x012.
260 shared 61; 5; 0; 0x052. 261 r_ysvarra_hit; 5; 2; 0x152.
262 r_lightning_launch; 5; 2; 0x042. 263 shared 102; 0; 2; 0x001.
264 shared 106; 0; 1; 0x012. 266 shared 134; 3; 1; 0x001. 267 shared 135; 3; 1; 0x001.
268 shared 136; 3; 1; 0x001. 269 shared 137; 3; 1; 0x101.
270 shared 38; 3; 1; 0x001. 271 r_airborn_small_lift; 5; 0; 0x012.
272 shared 138; 3; 1; 0x001. 273 r_chest2_stumble; 3; 1; 0x110.
274 shared 139; 5; 1; 0x012. 275 shared 140; 5; 1; 0x012. 276 own 32; 5; 1; 0x002.
277 own 33; 0; 1; 0x001. 278 own 34; 3; 1; 0x001. 279 own 36; 3; 1; 0x001.
280 own 37; 0; 1; 0x001. 281 shared 141; 5; 1; 0x001. 282 attacker 19; 0; 0; 0x152.
283 attacker 27; 0; 0; 0x052. 284 attacker 34; 0; 0; 0x052.
285 attacker 42; 0; 0; 0x152. 286 attacker 23; 0; 0; 0x052.
287 attacker 34; 0; 0; 0x052. 288 attacker 27; 0; 0; 0x052.
289 attacker 35; 0; 0; 0x052.
290 attacker 28; 0; 0; 0x052. 291 attacker 28; 0; 0; 0x041.
292 attacker 27; 0; 0; 0x041. 293 attacker 25; 0; 0; 0x041.
294 attacker 40; 0; 1; 0x041. 295 attacker 29; 0; 0; 0x052.
296 attacker 34; 0; 0; 0x044. 297 attacker 38; 0; 0; 0x052.
298 attacker 39; 0; 1; 0x004. 299 attacker 29; 0; 1; 0x052.
300 attacker 30; 0; 0; 0x152. 301 attacker 32; 0; 2; 0x001. 302 own 35; 3; 1; 0x001.
303 attacker 6; 0; 0; 0x052. 304 attacker 27; 0; 0; 0x052.
305 r_arena_fall_transition; 0; 0; 0x002. 306 attacker 18; 0; 0; 0x052.
307 r_odrevan_slam; 0; 0; 0x032. 308 shared 71; 4; 2; 0x112.
309 r_corner_repell_ani; 5; 0; 0x012.
310 shared 97; 4; 2; 0x012. 311 r_charge_launch; 0; 2; 0x152.
312 attacker 27; 0; 0; 0x052. 313 attacker 57; 0; 1; 0x012.
314 attacker 22; 0; 0; 0x052.
)";

// One row as the table is expected to hold it. A kind of 1 means a C handler, so handler carries
// its name and function stays 0. Kinds 2, 3 and 4 are scripts written as own, attacker and shared,
// so handler stays empty and function carries the script function's number.
struct expected_row {
  s32 kind;
  std::string handler;  // C rows
  u32 function;         // script rows
  s32 power, launch;
  u32 flags;
};

// Builds the whole expected table in steps: the listed text first, then the rows copied from
// others, the placeholder ids and the three rows with no handler name. Each step writes through
// operator[], so a later step would quietly replace a row set by an earlier one.
std::map<s32, expected_row> expected_rows() {
  std::map<s32, expected_row> rows;
  // Two alternatives share one pattern. A script row fills groups 1 to 6 and a C row fills groups
  // 7 to 11. The C form needs a semicolon straight after its word, so "0 shared 32;" cannot match
  // it. Launch kind is a single digit, while power may be longer, as the 100 of row 221.
  const std::regex one(R"((\d+) (shared|own|attacker) (\d+); (\d+); (\d); 0x([0-9A-F]+)\.)"
                       R"(|(\d+) (\w+); (\d+); (\d); 0x([0-9A-F]+)\.)");
  // The match results point into this string, so it has to be a named object that outlives the
  // loop.
  const std::string text = kListedRows;
  // The iterator searches for the next match and skips whatever lies between, which is how spaces
  // and line breaks are passed over. A mistyped row would be skipped as well; the size check in
  // EveryRowAsListed is what catches the gap.
  for (std::sregex_iterator m(text.begin(), text.end(), one), end; m != end; ++m) {
    const std::smatch& g = *m;
    // Group 1 takes part only in the script alternative, so it tells the two row forms apart.
    if (g[1].matched) {
      const std::string k = g[2];
      const s32 kind = k == "shared" ? 4 : k == "own" ? 2 : 3;
      // "1 shared 22; 3; 2; 0x101." becomes rows[1] = {4, "", 22, 3, 2, 0x101}. Only the flags are
      // read in base 16.
      rows[std::stoi(g[1])] = {kind,
                               "",
                               u32(std::stoul(g[3])),
                               std::stoi(g[4]),
                               std::stoi(g[5]),
                               u32(std::stoul(g[6], nullptr, 16))};
    } else {
      // "3 r_gut3_onbutt; 5; 2; 0x101." becomes rows[3] = {1, "r_gut3_onbutt", 0, 5, 2, 0x101}.
      rows[std::stoi(g[7])] = {
          1, g[8], 0, std::stoi(g[9]), std::stoi(g[10]), u32(std::stoul(g[11], nullptr, 16))};
    }
  }
  // 110 to 117: the handlers, powers and launch kinds of 101 to 108 without the breaker bit.
  for (s32 id = 110; id <= 117; ++id) {
    // Needs the listed rows parsed already: at() throws when the source row is absent, where
    // operator[] would copy an empty one.
    rows[id] = rows.at(id - 9);
    // The bit dropped is 0x200. Row 116 copies 107, whose flags are 0x3D1 and give 0x1D1; the
    // other seven copy rows with 0x3D2, which gives 0x1D2.
    rows[id].flags = id == 116 ? 0x1D1 : 0x1D2;
  }
  // Ids whose rows all hold the same handler with zero power and launch kind. A token is a single
  // id or an inclusive range.
  const std::string placeholders =
      "28 29 39 58 74-79 87-89 98-100 109 118 119 123-129 134-139 147-149 156-159 169 182 183 "
      "193-198 202-205 208 209 211-213 215 223 224 226 265";
  std::istringstream in(placeholders);
  for (std::string range; in >> range;) {
    // "74-79" splits into 74 and 79. For "58" find returns npos, so substr keeps the whole token
    // and last equals first.
    const size_t dash = range.find('-');
    const s32 first = std::stoi(range.substr(0, dash));
    const s32 last = dash == std::string::npos ? first : std::stoi(range.substr(dash + 1));
    for (s32 id = first; id <= last; ++id) rows[id] = {1, "r_ZZZZZZZ", 0, 0, 0, 0x001};
  }
  // Same handler as the placeholders above, but with power 5 and flags 0x012, so these eight ids
  // are kept out of that list.
  for (s32 id = 230; id <= 237; ++id) rows[id] = {1, "r_ZZZZZZZ", 0, 5, 0, 0x012};
  // An empty handler on a C row stands for a target that has no name; EveryRowAsListed turns a
  // null name into the same empty string. These three ids are also the ones inside the table that
  // reaction_id_valid must refuse.
  rows[168] = {1, "", 0, 0, 0, 0x002};
  rows[186] = {1, "", 0, 0, 2, 0x012};
  rows[225] = {1, "", 0, 0, 0, 0x012};
  return rows;
}

TEST(ReactionTable, EveryRowAsListed) {
  const std::map<s32, expected_row> rows = expected_rows();
  // Keys are distinct and never negative, so the right count together with the right highest key
  // proves that the ids run from 0 without a gap. Both are assertions because the loop then
  // indexes the real table with these keys.
  ASSERT_EQ(rows.size(), size_t(REACTION_COUNT));
  ASSERT_EQ(rows.rbegin()->first, REACTION_COUNT - 1);
  for (const auto& [id, want] : rows) {
    SCOPED_TRACE("reaction " + std::to_string(id));
    const xfer_entry& got = tbl_xfer_addresses[id];
    EXPECT_EQ(got.kind, want.kind);
    // What target means depends on the kind: for a C row it identifies a handler and is compared
    // through its name, for a script row it is the function number itself.
    if (want.kind == 1) {
      const char* name = reaction_handler_name(got.target);
      // A null name must become "" first, since comparing a std::string with a null pointer is
      // undefined.
      EXPECT_EQ(name ? name : "", want.handler);
    } else {
      EXPECT_EQ(got.target, want.function);
    }
    EXPECT_EQ(got.power, want.power);
    EXPECT_EQ(got.launch_kind, want.launch);
    EXPECT_EQ(got.flags, want.flags);
  }
}

TEST(ReactionTable, OnlyTheRowsWithoutHandlerOrOutsideAreInvalid) {
  // Starts two ids below the table and ends two above it, so both edges are crossed. The
  // placeholder rows count as valid, because they do have a handler.
  for (s32 id = -2; id <= REACTION_COUNT + 1; ++id) {
    const bool open = id == 168 || id == 186 || id == 225 || id < 0 || id >= REACTION_COUNT;
    EXPECT_EQ(reaction_id_valid(id), open ? 0 : 1) << id;
  }
}

TEST(ReactionTable, BossReplacementsByRange) {
  // Both ends are inclusive; a single id is written with first equal to last.
  struct range {
    s32 first, last, to;
  };
  // The boss's reactions 277, 302, 278, 279, 276 and 280, by the ranges of ids they replace.
  const range ranges[] = {
      {0, 2, 277},     {10, 14, 277},   {16, 20, 277},   {27, 39, 277},   {263, 263, 277},
      {270, 272, 277}, {274, 307, 277}, {3, 3, 302},     {6, 8, 302},     {15, 15, 302},
      {25, 26, 302},   {4, 5, 278},     {9, 9, 278},     {21, 24, 278},   {160, 161, 278},
      {163, 209, 278}, {211, 253, 278}, {255, 257, 278}, {259, 259, 278}, {261, 261, 278},
      {273, 273, 278}, {308, 312, 278}, {40, 42, 279},   {45, 64, 279},   {66, 79, 279},
      {90, 99, 279},   {103, 104, 279}, {210, 210, 279}, {254, 254, 279}, {260, 260, 279},
      {43, 44, 276},   {65, 65, 276},   {100, 102, 276}, {105, 120, 276}, {122, 139, 276},
      {162, 162, 276}, {239, 239, 276}, {262, 262, 276}, {80, 89, 280},   {140, 153, 280},
      {156, 159, 280}, {258, 258, 280}, {264, 265, 280},
  };
  std::map<s32, s32> want;
  for (const range& r : ranges)
    for (s32 id = r.first; id <= r.last; ++id)
      if (id != 239) {
        // emplace refuses a key that is already there, so two ranges claiming the same id fail
        // here instead of the later one winning.
        EXPECT_TRUE(want.emplace(id, r.to).second) << id;
      }
  // 239 is named alone for 276 and lies in 211-253 for 278: the id named alone holds.
  want[239] = 276;
  // An entry of -1 means the boss keeps the reaction as it is, which the remap of 121 below
  // confirms.
  for (s32 id : {121, 154, 155, 266, 267, 268, 269}) want[id] = -1;
  // Ranges and kept ids together cover 0 to 312, which is 313 entries. An id left out of both
  // would make the count fall short, before the table is indexed.
  ASSERT_EQ(want.size(), size_t(BIG_BOSS_TABLE_SIZE));
  for (const auto& [id, to] : want) EXPECT_EQ(big_boss_reaction_tbl[size_t(id)], to) << id;
  // Outside the table an id stays itself; a kept id too.
  EXPECT_EQ(big_boss_reaction_remap(313), 313);
  // 313 is the first id past the replacement table and 314 the last reaction id; both must come
  // back unchanged.
  EXPECT_EQ(big_boss_reaction_remap(314), 314);
  EXPECT_EQ(big_boss_reaction_remap(121), 121);
  // 30 lies in the range 27 to 39, so this checks a lookup that does replace the id.
  EXPECT_EQ(big_boss_reaction_remap(30), 277);
}

// Binding goes by name and lookup by the RH_ constant, so the test binds one way and reads back
// the other. An unknown name is refused with false, and RH_NONE has neither name nor entry.
TEST(ReactionTable, HandlersBindByName) {
  EXPECT_FALSE(reaction_handler_bind("r_no_such_reaction", r_ZZZZZZZ));
  EXPECT_EQ(reaction_handler_name(RH_NONE), nullptr);
  EXPECT_EQ(reaction_handler_entry(RH_NONE), nullptr);
  ASSERT_TRUE(reaction_handler_bind("r_throw", r_ZZZZZZZ));
  EXPECT_EQ(reaction_handler_entry(RH_r_throw), r_ZZZZZZZ);
  // Binding null is accepted and clears the entry, so r_throw has no entry when the test ends.
  ASSERT_TRUE(reaction_handler_bind("r_throw", nullptr));
  EXPECT_EQ(reaction_handler_entry(RH_r_throw), nullptr);
}

TEST(ReactionTable, LoadableSlots) {
  // The later checks tell a changed slot by its target, so every slot has to start at 0.
  for (const xfer_entry& slot : g_loadable_reaction_scripts) {
    EXPECT_EQ(slot.kind, XFER_ARENA_SCRIPT);
    EXPECT_EQ(slot.target, 0u);
  }
  // A copy, not a reference, so the load into slot 7 below leaves it intact.
  const xfer_entry kept = g_loadable_reaction_scripts[7];
  // Index 8 is just past the last slot accepted, and 0xFFFFFFFF is what -1 becomes as an unsigned
  // value. Both must be ignored. Checking every slot afterwards also catches an index that wraps:
  // masked with 7, they would land in slots 0 and 7.
  load_script_as_reaction(8, 41);
  load_script_as_reaction(0xFFFFFFFFu, 41);
  for (const xfer_entry& slot : g_loadable_reaction_scripts) EXPECT_EQ(slot.target, 0u);
  load_script_as_reaction(7, 41);
  EXPECT_EQ(g_loadable_reaction_scripts[7].target, 41u);
  EXPECT_EQ(g_loadable_reaction_scripts[7].kind, XFER_ARENA_SCRIPT);
  // The slots are global, so the target of 41 would otherwise remain for whatever runs next in
  // this process.
  g_loadable_reaction_scripts[7] = kept;
}

}  // namespace
