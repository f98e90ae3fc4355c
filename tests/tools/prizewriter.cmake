# The prize-table writer: tables from text read back by the game's prize-table reader, the
# language fallback and padding, and refusals.
df_add_test(test_prizewriter SOURCES prizewriter_test.cpp LIBS saves_vault kernel disctools)
