df_add_test(test_rvbasm SOURCES rvbasm_test.cpp LIBS disctools)
