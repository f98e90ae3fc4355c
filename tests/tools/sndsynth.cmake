# The sound synthesiser: its recipes, waves and the banks it writes.
df_add_test(test_sndsynth SOURCES sndsynth_test.cpp LIBS disctools)
