// arena_table.cpp -- the sample disc's arena table: each row's display name and kind. Every row
// but the vault's and the ladder towers' names the sample arena (arena_sample.ssf), so that the
// select screens, the attract mode and the board game can load any row; the sample arena stands in
// for those rows' own arenas (BGND_STAND_IN), so what the game ties to their numbers stays quiet on
// it. The vault's (24) names its own bundle (arena_ossary.ssf), whose script holds the visitor's
// tables and walk; the ladder screens' towers (22 and 23) theirs (arena_ladder.ssf and
// arena_pz_ladder.ssf).

#include "arenas/bgnd/bgnd.h"
#include "df_sample_disc.h"

namespace {

constexpr u32 V = BGND_VERSUS | BGND_STAND_IN, VB = V | BGND_BOARD_GAME,
              AV = BGND_ADVENTURE | BGND_STAND_IN;
rv_file_table* const A = arena_sample_file_table;
constexpr const char* S = "arena_sample.rvb";

}  // namespace

bgnd_table_row global_background_data[BGND_ROW_COUNT] = {
    {A, S, 18, V},
    {A, S, 28, VB},
    {A, S, 36, V},
    {A, S, 32, VB},
    {A, S, 38, V},
    {A, S, 26, V},
    {A, S, 27, V},
    {A, S, 34, V},
    {A, S, 25, V},
    {A, S, 19, V},
    {A, S, 35, V},
    {A, S, 39, VB},
    {A, S, 22, V},
    {A, S, 33, V},
    {A, S, 23, V},
    {A, S, 40, V},
    {A, S, 29, VB},
    {A, S, 21, V},
    {A, S, 24, V},
    {A, S, 20, V},
    {A, S, 30, VB},
    {A, S, 31, V},
    // The ladder screen's tower, the puzzle ladder screen's, the vault.
    {arena_ladder_file_table, "arena_ladder.rvb", 0, BGND_LADDER},
    {arena_pz_ladder_file_table, "arena_pz_ladder.rvb", 0, BGND_LADDER},
    {arena_ossary_file_table, "arena_ossary.rvb", 0, BGND_VAULT},
    // The adventure's fight arenas (rows 25 and 26 share one arena), the cinematic arena.
    {A, S, 0, AV},
    {A, S, 0, AV},
    {A, S, 0, AV},
    {A, S, 0, AV},
    {A, S, 0, AV},
    {A, S, 0, AV},
    {A, S, 0, AV},
    {A, S, 0, AV},
    {A, S, 0, AV},
    {A, S, 0, BGND_STAND_IN},
};
