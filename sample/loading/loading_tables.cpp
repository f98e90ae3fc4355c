// loading_tables.cpp -- the sample disc's loading data: the load screen's bundle and art, the
// fighting art, and the tables of loading pictures. The fights alternate the two pictures; the
// puzzle, the board game and the adventure's realms show one each. The board game's load screen
// reads into a slot of 0x45800 bytes and the adventure's into one of 0x69000, where only the
// second, compressed picture fits beside the common art.

#include "df_sample_disc.h"
#include "fight/loading/loading.h"

namespace {

constexpr u32 PICTURE_1_LEFT = 201u << 16 | 0, PICTURE_1_RIGHT = 201u << 16 | 1;
constexpr u32 PICTURE_2_LEFT = 202u << 16 | 0;

const loading_table_row fight_pictures[] = {
    {&sec_loading_1, PICTURE_1_LEFT, PICTURE_1_RIGHT},
    {&sec_loading_2, PICTURE_2_LEFT, LOADING_NO_RIGHT_HALF},
    {nullptr, LOADING_TABLE_END, LOADING_NO_RIGHT_HALF},
};
const loading_table_row first_picture[] = {
    {&sec_loading_1, PICTURE_1_LEFT, PICTURE_1_RIGHT},
    {nullptr, LOADING_TABLE_END, LOADING_NO_RIGHT_HALF},
};
const loading_table_row second_picture[] = {
    {&sec_loading_2, PICTURE_2_LEFT, LOADING_NO_RIGHT_HALF},
    {nullptr, LOADING_TABLE_END, LOADING_NO_RIGHT_HALF},
};

}  // namespace

const loading_disc_data loading_disc = {
    loading_file_table,
    &sec_loading_common,
    gameart_file_table,
    &sec_fightart,
    fight_pictures,
    second_picture,
    second_picture,
    {nullptr, second_picture, second_picture, second_picture, second_picture, second_picture,
     second_picture, second_picture, second_picture},
};
