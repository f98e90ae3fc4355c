df_add_test(test_rv_mem SOURCES rv_mem_test.cpp LIBS kernel)
