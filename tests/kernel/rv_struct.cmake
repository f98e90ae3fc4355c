df_add_test(test_rv_struct SOURCES rv_struct_test.cpp LIBS kernel)
