# The game's random generator.
df_add_test(test_mtrand2 SOURCES mtrand2_test.cpp LIBS kernel)
