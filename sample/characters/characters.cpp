// characters.cpp -- the sample disc's character table: which bundles and script make up each
// character. No character is on the sample disc yet, so every row names none.

#include "fight/fighter/fighter.h"

player_data_row global_player_data[CHARACTER_COUNT] = {};
