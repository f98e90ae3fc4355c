df_add_test(test_sndsynth SOURCES sndsynth_test.cpp LIBS disctools)
