df_add_test(test_rv_fileinfo_rw SOURCES rv_fileinfo_rw_test.cpp LIBS renderkit kernel)
