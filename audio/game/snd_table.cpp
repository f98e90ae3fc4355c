// snd_table.cpp -- the game sound table, built at compile time from the families of game sound
// ids below (docs/sound.md maps them), and the volume subgroups.

#include "audio/game/snd_local.h"

// Voice groups in bank-record order; each voice set is 92 ids from its base.
constexpr s32 rv_plyr_sound_table[SND_VOICE_GROUPS] = {
    2300, 3220, 1196, 2760, 1012, 1104, 1288, 1472, 1748, 1840, 1932, 2024, 2116,
    2208, 2392, 2484, 2576, 2668, 2852, 3036, 3312, 1656, 1380, 1564, 2944};

// Row-major by kind; columns concrete, marble, dirt, wood.
constexpr s32 rv_foot_sound_table[SND_FOOT_KINDS * SND_FOOT_SURFACES] = {
    3528, 3542, 3535, 3549, 3529, 3543, 3536, 3550, 3530, 3544, 3537, 3551, 3531, 3545,
    3538, 3552, 3532, 3546, 3539, 3553, 3533, 3547, 3540, 3554, 3534, 3548, 3541, 3555};

// Scale and category: 0 music, 1 environment, 2 announcer, 3 effects, 4 speech, 5 other.
const subgroup_volume_entry subgroup_volume[SND_SUBGROUPS] = {
    {0.75f, 0u << 24}, {0.75f, 0u << 24}, {0.85f, 0u << 24}, {0.6f, 1u << 24},
    {0.9f, 2u << 24},  {1.0f, 3u << 24},  {0.9f, 4u << 24},  {0.7f, 1u << 24},
    {0.8f, 0u << 24},  {0.9f, 5u << 24},  {0.6f, 4u << 24},  {0.6f, 4u << 24}};

namespace {

// What each subgroup is used for.
enum : u32 {
  SG_MENU_MUSIC = 0,
  SG_LADDER_MUSIC = 1,
  SG_GAME_MUSIC = 2,
  SG_AMBIENCE = 3,
  SG_ANNOUNCER = 4,
  SG_EFFECTS = 5,
  SG_SPEECH = 6,
  SG_ARENA = 7,
  SG_STINGS = 8,
  SG_INTERFACE = 9,
  SG_CROWD = 10,
  SG_MISSION_SPEECH = 11,
};

constexpr s32 ANY_TRACK = -1;
constexpr s32 MUSIC_TRACK = 0;

// `count` ids from `first`, spread evenly over `banks` consecutive bank rows from `bank_row`;
// sound indices count from `first_index` in each bank.
struct snd_family {
  s32 first, count;
  s32 bank_row, banks;
  s32 first_index;
  s32 track;
  u32 subgroup;
};

constexpr snd_family kFamilies[] = {
    // The announcer's calls run to 104: the select grid's name calls reach it (character 31's).
    // The permanent bank's own interface sounds keep their indices 5..9.
    {0, 105, SB_ANNOUNCER, 1, 0, ANY_TRACK, SG_ANNOUNCER},
    {105, 5, SB_PERMANENT, 1, 5, ANY_TRACK, SG_INTERFACE},
    {110, 230, SB_FIRST_ARENA, SB_ARENAS, 0, ANY_TRACK, SG_ARENA},
    // 340..1011: the character sounds, less the board game's 874..950, which the board's own bank
    // holds after its 300 others (a board game loads no character bank): characters 0 to 21 have
    // 24 each (the boss's calls 436..453 in one bank), character 21 six more, characters 22 to 27
    // ten each and character 27 one more.
    {340, 528, SB_FIRST_CHARACTER, 22, 0, ANY_TRACK, SG_EFFECTS},
    {868, 6, SB_FIRST_CHARACTER + 21, 1, 24, ANY_TRACK, SG_EFFECTS},
    {874, 77, SB_BOARD, 1, 300, ANY_TRACK, SG_EFFECTS},
    {951, 60, SB_FIRST_CHARACTER + 22, 6, 0, ANY_TRACK, SG_EFFECTS},
    {1011, 1, SB_FIRST_CHARACTER + 27, 1, 10, ANY_TRACK, SG_EFFECTS},
    // 1012..3403: the voice sets (kVoices)
    {3404, 124, SB_FIGHT_FX, 1, 0, ANY_TRACK, SG_EFFECTS},
    // 3528..3555: the footsteps (rv_foot_sound_table)
    {3556, 200, SB_FRONT_END, 1, 0, ANY_TRACK, SG_INTERFACE},
    {3756, 100, SB_VAULT, 1, 0, ANY_TRACK, SG_INTERFACE},
    {3856, 300, SB_BOARD, 1, 0, ANY_TRACK, SG_EFFECTS},
    {4156, 100, SB_BOARD_TRANSITIONS, 1, 0, ANY_TRACK, SG_EFFECTS},
    {4256, 100, SB_ADV_INTRO, 1, 0, ANY_TRACK, SG_SPEECH},
    {4356, 300, SB_ADV_MAP, 1, 0, ANY_TRACK, SG_AMBIENCE},
    {4656, 800, SB_FIRST_ADV_REGION, SB_ADV_REGIONS, 0, ANY_TRACK, SG_AMBIENCE},
    {5456, 800, SB_FIRST_ADV_REGION_VOICE, SB_ADV_REGIONS, 0, ANY_TRACK, SG_CROWD},
    {6256, 200, SB_ADV_MISSION, 1, 0, ANY_TRACK, SG_EFFECTS},
    {6456, 100, SB_ADV_MISSION_VOICE, 1, 0, ANY_TRACK, SG_MISSION_SPEECH},
    {6556, 120, SB_FIRST_PUZZLE_SUPER, SB_PUZZLE_SUPERS, 0, ANY_TRACK, SG_EFFECTS},
    {6676, 80, SB_FIRST_PUZZLE_FIGHTER, 2, 0, ANY_TRACK, SG_SPEECH},
    {6756, 42, SB_FIRST_PUZZLE_FINISHER, SB_PUZZLE_FINISHERS, 0, ANY_TRACK, SG_EFFECTS},
    // The interface's first seven sounds (6819..6825: the choices, the answers, the round clock's
    // tick) follow the player into every mode, a fight and the card's messages included, so they
    // lie in the permanent bank after its own ten; the puzzle bank keeps its indices around them.
    {6798, 21, SB_PUZZLE, 1, 0, ANY_TRACK, SG_EFFECTS},
    {6819, 7, SB_PERMANENT, 1, 10, ANY_TRACK, SG_INTERFACE},
    {6826, 34, SB_PUZZLE, 1, 28, ANY_TRACK, SG_EFFECTS},
    {6860, 35, SB_PUZZLE_FIGHT_FX, 1, 0, ANY_TRACK, SG_EFFECTS},
    {6895, 48, SB_PUZZLE, 1, 62, ANY_TRACK, SG_EFFECTS},
    // 6943..7179: music and stings, one at a time on the music track
    {6943, 10, SB_FRONT_END_MUSIC, 1, 0, MUSIC_TRACK, SG_MENU_MUSIC},
    {6953, 5, SB_LADDER_MUSIC, 1, 0, MUSIC_TRACK, SG_LADDER_MUSIC},
    {6958, 10, SB_FINISHER_MUSIC, 1, 0, MUSIC_TRACK, SG_STINGS},
    {6968, 10, SB_ENDING_MUSIC, 1, 0, MUSIC_TRACK, SG_LADDER_MUSIC},
    {6978, 5, SB_BOARD_MUSIC, 1, 0, MUSIC_TRACK, SG_GAME_MUSIC},
    // 6983, the sting of a press that leaves the title, a bio page or a demonstration, plays
    // where only the start-up's, the front end's or a fight's banks are loaded: it lies in the
    // permanent bank after the interface's sounds; the board's music keeps its indices around it.
    {6983, 1, SB_PERMANENT, 1, 17, MUSIC_TRACK, SG_STINGS},
    {6984, 4, SB_BOARD_MUSIC, 1, 6, MUSIC_TRACK, SG_GAME_MUSIC},
    {6988, 192, SB_SOUNDTRACK, 1, 0, MUSIC_TRACK, SG_GAME_MUSIC},
};

constexpr rv_sound_entry entry(s32 bank_row, s32 index, s32 track, u32 subgroup) {
  return {static_cast<u32>(bank_row), static_cast<u32>(index), track, 1, 1.0f, subgroup << 24, 1};
}

// Every id must be given exactly once: a row left out or given twice stops the build.
consteval snd_table build_table() {
  snd_table table{};
  std::array<bool, SND_TABLE_ROWS> given{};
  auto put = [&](s32 id, const rv_sound_entry& e) {
    if (id < 0 || id >= SND_TABLE_ROWS || given[id]) throw "a game sound id is given twice";
    given[id] = true;
    table[id] = e;
  };
  for (const snd_family& f : kFamilies) {
    if (f.count % f.banks != 0) throw "a family does not spread evenly over its banks";
    const s32 per_bank = f.count / f.banks;
    for (s32 i = 0; i < f.count; ++i) {
      put(f.first + i,
          entry(f.bank_row + i / per_bank, f.first_index + i % per_bank, f.track, f.subgroup));
    }
  }
  for (s32 group = 0; group < SND_VOICE_GROUPS; ++group) {
    const s32 sounds = group == SND_TWO_VOICE_GROUP ? 2 * SND_FIGHTER_SOUNDS : SND_FIGHTER_SOUNDS;
    for (s32 n = 0; n < sounds; ++n) {
      put(rv_plyr_sound_table[group] + n, entry(voice_bank_row(group), n, ANY_TRACK, SG_SPEECH));
    }
  }
  for (s32 kind = 0; kind < SND_FOOT_KINDS; ++kind) {
    for (s32 surface = 0; surface < SND_FOOT_SURFACES; ++surface) {
      put(rv_foot_sound_table[kind * SND_FOOT_SURFACES + surface],
          entry(SB_FIRST_FOOTSTEPS + surface, kind, ANY_TRACK, SG_AMBIENCE));
    }
  }
  for (bool g : given) {
    if (!g) throw "a game sound id is missing";
  }
  return table;
}

}  // namespace

constexpr snd_table rv_sound_table = build_table();

namespace {
consteval s32 music_track_rows() {
  s32 n = 0;
  for (const rv_sound_entry& e : rv_sound_table) n += e.track == MUSIC_TRACK;
  return n;
}
static_assert(music_track_rows() == 237);
}  // namespace

// ---- Random groups ---------------------------------------------------------------------------
namespace {

// `groups` groups of `size` consecutive ids, the k-th starting at first + k * stride.
struct group_run {
  s32 first, stride, groups, size;
};

// Group numbers follow the order of the runs.
constexpr group_run kGroupRuns[] = {
    {340, 24, 22, 3},                 // 0..27: each character bank's first three sounds
    {951, 10, 6, 3},                  //
    {343, 24, 22, 4},                 // 28..55: its next four
    {954, 10, 6, 4},                  //
    {110, 10, SB_ARENAS, 3},          // 56..78: each arena bank's first three sounds
    {113, 10, SB_ARENAS, 4},          // 79..101: its next four
    {4656, 100, SB_ADV_REGIONS, 3},   // 102..109: each region map's first three sounds
    {4659, 100, SB_ADV_REGIONS, 4},   // 110..117: its next four
    {4356, 3, 3, 3},                  // 118..120: the adventure map
    {3856, 4, 15, 4},                 // 121..135: the board game
    {3470, 2, 18, 2},                 // 136..153: fight effects in pairs
    {105, 1, 4, 1},                   // 154..157: single interface sounds
    {5456, 100, SB_ADV_REGIONS, 12},  // 158..165: each region's crowd
    {6676, 40, 2, 8},                 // 166..167: each puzzle fighter's calls
    {6456, 35, 1, 35},                // 168: the mission voices
    {6556, 10, SB_PUZZLE_SUPERS, 5},  // 169..180: each puzzle super move
};

consteval s32 count_groups() {
  s32 n = 0;
  for (const group_run& r : kGroupRuns) n += r.groups;
  return n;
}
static_assert(count_groups() == SND_RANDOM_GROUPS);

consteval s32 count_group_ids() {
  s32 n = 0;
  for (const group_run& r : kGroupRuns) n += r.groups * r.size;
  return n;
}

// Every group's ids one after another.
consteval std::array<s32, count_group_ids()> group_ids() {
  std::array<s32, count_group_ids()> ids{};
  s32 i = 0;
  for (const group_run& r : kGroupRuns) {
    for (s32 g = 0; g < r.groups; ++g) {
      for (s32 k = 0; k < r.size; ++k) ids[i++] = r.first + g * r.stride + k;
    }
  }
  return ids;
}
constexpr auto kGroupIds = group_ids();

std::array<random_sound_group, SND_RANDOM_GROUPS> make_groups() {
  std::array<random_sound_group, SND_RANDOM_GROUPS> groups{};
  s32 group = 0, id = 0;
  for (const group_run& r : kGroupRuns) {
    for (s32 g = 0; g < r.groups; ++g, ++group, id += r.size) {
      groups[group] = {&kGroupIds[id], r.size, 0};
    }
  }
  return groups;
}

}  // namespace

std::array<random_sound_group, SND_RANDOM_GROUPS> random_sound_request = make_groups();
