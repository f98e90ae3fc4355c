// special_tables.cpp -- the characters' special-move tables, written as cells of a character's
// row and built once into move_scan_entry words; the opponent gates of the tables.
//
// A cell lists a table's entries in the order they are tried, separated by ';':
//   "f12 DA 25 0x424b"  special move: function 12 of the character's own script, the direction
//                       sequence down-away (T toward, A away, U up, D down; the last the newest
//                       press), a window of 25 ticks, move id 0x424b (0 when left out)
//   "E1 TDTT"           the first finishing move's entry (E2 the second): window 50
// A null cell is no table; "" is a table without entries.

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "combat/buttons/buttons.h"
#include "combat/states/states.h"
#include "fight/specials/specials.h"

namespace {

constexpr u32 FINISHER_WINDOW = 50;
constexpr s32 CHAR_TWO_TABLES = 31;     // the character with a second attack-1 table
constexpr s32 SECOND_TABLE_TAUNTS = 3;  // its second table only below this many taunts
// The opponent's state that closes character 19's attack-4 table.
constexpr s32 GATE_STATE_19 = 0x421A;
// The adventure hero's two forms share one set of tables; the self-finisher is the first's.
constexpr s32 SHARED_SET_OWNER = CHAR_HERO, SHARED_SET_MEMBER = CHAR_HERO_2;

// Partner 1's cell that is partner 0's table.
const char* const SAME_AS_PARTNER_0 = "=";

struct character_row {
  s32 character;
  s32 partner;  // the partner character's partner in front; 0 for everyone else
  const char* cells[4];
  s32 self_finisher_button;  // 0: none
  const char* self_finisher;
};

// clang-format off
const character_row kRows[] = {
    {0, 0, {"f7 AT 27 0x1203; E1 TDTT; E2 TATA", "f9 DA 25 0x420b", "f6 TA 25; f11 DA 25 0x4213", nullptr}, 1, "DDUA"},
    {1, 0, {"f12 DA 25 0x424b", "E1 TUD; E2 TDAT", "f17 DU 25 0x4252; f15 TT 25", nullptr}, 4, "DAUA"},
    {3, 0, {"f10 DA 25 0x4212; E2 ADTD", "E1 TADT", "f17 DT 25 0x1205", "f23 AT 30 0x1214"}, 2, "DUDU"},
    {4, 0, {"E1 TTDD", "f22 DT 25 0x4240", "E2 UUTT", "f11 TT 25; f14 AD 25 0x4214"}, 1, "ADTA"},
    {5, 0, {"f16 DA 25 0x4251; f22 DU 25 0x4216; E1 ATAT", "E2 DTDU; f20 TA 25", nullptr, "f18 TT 25 0x4246"}, 3, "UUUU"},
    {6, 0, {"f18 DA 25 0x424d", "f25 TA 15", "f30 DU 40; E1 DAAD", "f23 ADA 40 0x4219; E2 ADAD"}, 3, "DUUD"},
    {7, 0, {"f16 DA 25; f20 DT 25 0x424a", "E2 TDTD; E1 DDUU", "f26 DU 25", "f28 TT 25"}, 2, "UDUU"},
    {8, 0, {"f16 TT 25 0x4217; f20 AT 25 0x421b; E1 ATTA", nullptr, "f15 TT 25 0x4218; E2 UUAT", nullptr}, 4, "TUUD"},
    {9, 0, {"f13 DA 25 0x424f; E1 TTTT", "f16 TT 25", "f15 TD 25", "f18 DA 25; E2 UATT"}, 3, "UDUD"},
    {10, 0, {"f16 DA 25", "f10 AT 25 0x4205; E1 DUTT", "E2 UAT; f14 DU 25", "f11 TT 25"}, 2, "AATT"},
    {11, 0, {"f12 DA 25 0x4215; E1 TUAD", "E2 DTAT", nullptr, "f7 TT 25"}, 2, "UAAA"},
    {12, 0, {"f16 ADA 25 0x4219", "f19 TT 25; E2 TTAA; E1 UTAT", "f14 DA 25 0x422d; f25 AT 25 0x423a", "f21 DA 25"}, 4, "DAAT"},
    {14, 0, {"f24 DA 25 0x4234; f22 AD 25 0x4231", "f18 AT 35 0x4232; E2 TTTA", "f17 AT 25 0x4230", "f19 TA 25 0x4233; E1 DTTU"}, 2, "TUUU"},
    {15, 0, {"f30 UD 25 0x422c; E1 TDDD", "f23 DA 25 0x4221; f26 DU 25 0x4222; E2 UATU", "f20 TT 25 0x4220", "f27 DA 25 0x4226"}, 3, "DDTU"},
    {16, 0, {"f20 TT 25 0x4250", "f16 TT 25 0x4250; E1 AAAT", "f24 DT 25 0x4239; E2 TTUU", "f25 TT 20 0x3201"}, 3, "DDDU"},
    {18, 0, {"f20 AT 25 0x4225", nullptr, "f17 DT 25 0x421c; E2 UTDA", "f23 AT 25; E1 ATTA"}, 3, "TAUA"},
    {19, 0, {"f18 DT 25 0x424e", "f19 DA 25; E2 UUDD", "E1 TUUU", "f26 AT 25 0x4249"}, 2, "TUUD"},
    {20, 0, {"f16 DT 25 0x4247; f27 DA 25 0x4247", "f19 DT 25; f23 DA 25; E1 TATT", nullptr, "f21 DA 25; E2 DATD"}, 2, "UAA"},
    {21, 0, {"f30 AT 25 0x4228; E1 ATUT", "f36 AT 25 0x422f; E2 ATTT", "f20 DA 25 0x421d", "f26 AT 25 0x4227"}, 2, "TTTA"},
    {22, 0, {"f11 TAD 35 0x422a; E1 DUAA", "f17 DA 25 0x424c", "f13 DU 30 0x422b; E2 DDA", nullptr}, 1, "AAAD"},
    {23, 0, {"f19 DA 25 0x120e; E1 ADTD; E2 UDTT", "f22 TT 25", "f34 DU 25 0x4229", "f30 TT 25 0x421e"}, 1, "TUUA"},
    {24, 0, {"f23 AT 25 0x4238; E2 DTTU", "f18 AT 25 0x4236", "f19 DT 25 0x4237; E1 UDAT", "f14 AT 25 0x4235"}, 2, "ATT"},
    {25, 0, {"f25 AT 27 0x1203; f28 DT 25 0x1205; E2 AUTT", "f24 DT 25 0x4241; f22 TT 25 0x421e", "f30 DA 25 0x4242; f13 TA 25 0x421b; E1 UDDT", "f16 ADA 40 0x4219; f35 TT 25 0x4239"}, 3, "DADA"},
    {27, 0, {"f32 UD 25 0x1223", "f48 DA 25 0x4248; E2 UDDT", "f44 TT 25; f46 DA 25", "E1 ATAT"}, 4, "DUUD"},
    {27, 1, {"f31 UD 25 0x1223", "f63 DA 25 0x4248; E2 UDDT", SAME_AS_PARTNER_0, "f28 TT 25 0x421f; E1 ATAT"}, 0, nullptr},
    {28, 0, {"f9 AT 27 0x1203", "f11 DA 25 0x420b", "f8 TA 25; f13 DA 25 0x4213", ""}, 0, nullptr},
    {29, 0, {"f29 TT 25 0x423e; f19 TD 25 0x423c; f14 TA 25 0x423b", "f28 TT 25 0x423d", "f31 TT 25 0x423f", nullptr}, 0, nullptr},
    {30, 0, {"f18 DA 25 0x4254; E2 TATA", "f13 DT 25", "f8 UD 35 0x4259; f9 DU 25 0x4259; E1 AATT", nullptr}, 4, "UTTA"},
    {31, 0, {"f12 DT 25 0x4255; f16 DA 25 0x4258", "f17 TT 25 0x4256; E2 ATDT; E1 DUUT", "f19 AT 30 0x4257", nullptr}, 1, "DUUD"},
    {36, 0, {nullptr, nullptr, nullptr, "f5 DA 25"}, 0, nullptr},
};
// clang-format on
const char* const kSecondTable31 = "f24 DU 25";

// The tables scanned only while the opponent allows it: fewer hits taken than hits_below, a state
// other than state_not (0: any), and, where unhurt is set, no hit reaction (bit 0x400).
struct opponent_gate {
  s32 character, button;
  s32 hits_below;
  s32 state_not;
  bool unhurt;
};
constexpr s32 ANY_HITS = 0x7FFFFFFF;
constexpr opponent_gate kGates[] = {
    {0, 1, 2, 0, false},
    {3, 1, 2, 0, false},
    {8, 1, 2, 0, false},
    {18, 1, 2, 0, false},
    {25, 1, 2, 0, false},
    {26, 1, 2, 0, false},
    {28, 1, 2, 0, false},
    {11, 1, 5, 0, false},
    {12, 1, 5, STATE_SLAM, false},
    {22, 1, ANY_HITS, 0, true},
    {CHAR_PARTNERS, 1, 1, 0, false},
    {10, 2, ANY_HITS, 0, true},
    {3, 3, 2, 0, false},
    {15, 3, 5, 0, false},
    {30, 3, ANY_HITS, 0, true},
    {6, 4, 5, STATE_SLAM, false},
    {25, 4, 5, STATE_SLAM, false},
    {26, 4, 5, STATE_SLAM, false},
    {19, 4, 2, GATE_STATE_19, false},
};

u32 code_of(char c) {
  switch (c) {
    case 'T': return SCAN_CODE_TOWARD;
    case 'A': return SCAN_CODE_AWAY;
    case 'U': return SCAN_CODE_UP;
    case 'D': return SCAN_CODE_DOWN;
  }
  std::abort();  // the cells above use these four letters only
}

u32 action_word(rvproc_entry* action) { return codeaddr32<rvproc_entry>(action).raw; }

void put_entry(std::vector<u32>* t, s32 id, s32 kind, u32 window, u32 action, const char* seq) {
  t->insert(t->end(), {u32(id), u32(kind) << SCAN_KIND_SHIFT | window, action});
  for (const char* c = seq; *c && *c != ' ' && *c != ';'; ++c) t->push_back(code_of(*c));
}

// The words of a cell's table.
std::vector<u32> build(const char* cell) {
  std::vector<u32> t;
  for (const char* p = cell; *p;) {
    while (*p == ' ' || *p == ';') ++p;
    if (!*p) break;
    char* next = nullptr;
    if (*p == 'E') {
      rvproc_entry* action = p[1] == '1' ? do_my_endstrike : do_my_2nd_endstrike;
      put_entry(&t, MOVE_ID_FINISHER, SCAN_KIND_MOVE, FINISHER_WINDOW, action_word(action), p + 3);
      p += 3;
    } else {  // fN SEQ W [0xID]
      const u32 function = u32(std::strtoul(p + 1, &next, 10));
      const char* seq = next + 1;
      const char* after_seq = std::strchr(seq, ' ');
      const u32 window = u32(std::strtoul(after_seq, &next, 10));
      s32 id = 0;
      if (next[0] == ' ' && next[1] == '0') id = s32(std::strtoul(next, &next, 16));
      put_entry(&t, id, SCAN_KIND_OWN_SCRIPT, window, function, seq);
      p = next;
    }
    while (*p && *p != ';') ++p;
  }
  t.push_back(MOVE_SCAN_END);
  return t;
}

struct built_row {
  std::vector<u32> tables[4];
  bool has[4] = {};
  std::vector<u32> self_finisher;
};

struct built_tables {
  built_row rows[std::size(kRows)];
  std::vector<u32> second_31;
};

const built_tables& tables() {
  static const built_tables built = [] {
    built_tables b;
    for (size_t i = 0; i < std::size(kRows); ++i) {
      const character_row& row = kRows[i];
      for (s32 k = 0; k < 4; ++k) {
        const char* cell = row.cells[k];
        if (cell == SAME_AS_PARTNER_0) cell = kRows[i - 1].cells[k];
        if (!cell) continue;
        b.rows[i].tables[k] = build(cell);
        b.rows[i].has[k] = true;
      }
      if (row.self_finisher) {
        put_entry(&b.rows[i].self_finisher, MOVE_ID_SELF_FINISHER, SCAN_KIND_MOVE, FINISHER_WINDOW,
                  action_word(do_my_suicide), row.self_finisher);
        b.rows[i].self_finisher.push_back(MOVE_SCAN_END);
      }
    }
    b.second_31 = build(kSecondTable31);
    return b;
  }();
  return built;
}

// The row of the character (and partner in front), or -1.
s32 row_index(s32 character, s32 partner_front) {
  if (character == SHARED_SET_MEMBER) character = SHARED_SET_OWNER;
  const s32 partner = character == CHAR_PARTNERS && partner_front == 1 ? 1 : 0;
  for (size_t i = 0; i < std::size(kRows); ++i)
    if (kRows[i].character == character && kRows[i].partner == partner) return s32(i);
  return -1;
}

s32 entries_of(const std::vector<u32>& t, s32* specials, s32* finishers) {
  s32 n = 0;
  for (size_t w = 0; w < t.size() && t[w] != MOVE_SCAN_END;) {
    ++n;
    ++(s32(t[w]) == MOVE_ID_FINISHER ? *finishers : *specials);
    w += 3;
    while ((t[w] & SCAN_CODE_BIT) && t[w] != MOVE_SCAN_END) ++w;
  }
  return n;
}

}  // namespace

const u32* special_move_table(s32 character, s32 button, s32 partner_front) {
  const s32 i = row_index(character, partner_front);
  if (i < 0 || button < 1 || button > 4) return nullptr;
  const built_row& row = tables().rows[i];
  return row.has[button - 1] ? row.tables[button - 1].data() : nullptr;
}

const u32* second_special_move_table(const rvpdata_plyr* me) {
  return me && me->character == CHAR_TWO_TABLES && me->taunt_count < SECOND_TABLE_TAUNTS
             ? tables().second_31.data()
             : nullptr;
}

const u32* self_finisher_table(s32 character, s32* button) {
  if (character == SHARED_SET_MEMBER) return nullptr;  // the set's self-finisher is 25's alone
  const s32 i = row_index(character, 0);
  if (i < 0 || !kRows[i].self_finisher) return nullptr;
  if (button) *button = kRows[i].self_finisher_button;
  return tables().rows[i].self_finisher.data();
}

s32 special_move_gate_open(s32 character, s32 button, const rvpdata_plyr* him) {
  if (!him) return 1;
  for (const opponent_gate& g : kGates) {
    if (g.character != character || g.button != button) continue;
    return him->hit_count < g.hits_below && (!g.state_not || him->state != g.state_not) &&
           !(g.unhurt && (him->state & STATE_HIT));
  }
  return 1;
}

special_move_counts count_special_move_tables() {
  special_move_counts c = {};
  const built_tables& b = tables();
  for (size_t i = 0; i < std::size(kRows); ++i) {
    for (s32 k = 0; k < 4; ++k) {
      if (!b.rows[i].has[k] || kRows[i].cells[k] == SAME_AS_PARTNER_0) continue;
      ++c.tables;
      c.entries += entries_of(b.rows[i].tables[k], &c.special_moves, &c.finisher_entries);
    }
    if (kRows[i].self_finisher) ++c.self_finisher_tables;
  }
  ++c.tables;
  c.entries += entries_of(b.second_31, &c.special_moves, &c.finisher_entries);
  return c;
}
