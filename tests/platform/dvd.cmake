df_add_test(test_dvd SOURCES dvd_test.cpp LIBS platform)
