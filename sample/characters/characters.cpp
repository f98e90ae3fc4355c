// characters.cpp -- the sample disc's character table: which bundle and script make up each
// character. Characters 0 and 2 are the sample fighter in his red and his blue costume, each with
// one costume (the same bundle in both columns); no other character is on the sample disc.

#include "df_sample_disc.h"
#include "fight/fighter/fighter.h"

player_data_row global_player_data[CHARACTER_COUNT] = {
    {"Red Vest", fighters_file_table, fighters_file_table, "fighter_0.rvb"},
    {},
    {"Blue Vest", fighters_file_table, fighters_file_table, "fighter_2.rvb"},
};
