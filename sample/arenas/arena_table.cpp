// arena_table.cpp -- the sample disc's arena table: each row's display name and kind. The disc
// carries no arena bundle yet, so no row names a bundle and every load of an arena is refused
// with a message; the fight runs on the sample stage meanwhile.

#include "arenas/bgnd/bgnd.h"
#include "df_sample_disc.h"

namespace {

constexpr u32 V = BGND_VERSUS, VB = BGND_VERSUS | BGND_BOARD_GAME;

}  // namespace

bgnd_table_row global_background_data[BGND_ROW_COUNT] = {
    {nullptr, nullptr, 18, V},
    {nullptr, nullptr, 28, VB},
    {nullptr, nullptr, 36, V},
    {nullptr, nullptr, 32, VB},
    {nullptr, nullptr, 38, V},
    {nullptr, nullptr, 26, V},
    {nullptr, nullptr, 27, V},
    {nullptr, nullptr, 34, V},
    {nullptr, nullptr, 25, V},
    {nullptr, nullptr, 19, V},
    {nullptr, nullptr, 35, V},
    {nullptr, nullptr, 39, VB},
    {nullptr, nullptr, 22, V},
    {nullptr, nullptr, 33, V},
    {nullptr, nullptr, 23, V},
    {nullptr, nullptr, 40, V},
    {nullptr, nullptr, 29, VB},
    {nullptr, nullptr, 21, V},
    {nullptr, nullptr, 24, V},
    {nullptr, nullptr, 20, V},
    {nullptr, nullptr, 30, VB},
    {nullptr, nullptr, 31, V},
    // The ladder screen's, the puzzle ladder screen's, the vault.
    {nullptr, nullptr, 0, BGND_LADDER},
    {nullptr, nullptr, 0, BGND_LADDER},
    {nullptr, nullptr, 0, BGND_VAULT},
    // The adventure's fight arenas (rows 25 and 26 share one arena), the cinematic arena.
    {nullptr, nullptr, 0, BGND_ADVENTURE},
    {nullptr, nullptr, 0, BGND_ADVENTURE},
    {nullptr, nullptr, 0, BGND_ADVENTURE},
    {nullptr, nullptr, 0, BGND_ADVENTURE},
    {nullptr, nullptr, 0, BGND_ADVENTURE},
    {nullptr, nullptr, 0, BGND_ADVENTURE},
    {nullptr, nullptr, 0, BGND_ADVENTURE},
    {nullptr, nullptr, 0, BGND_ADVENTURE},
    {nullptr, nullptr, 0, BGND_ADVENTURE},
    {nullptr, nullptr, 0, 0},
};
