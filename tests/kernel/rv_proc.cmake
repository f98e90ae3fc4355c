df_add_test(test_rv_proc SOURCES rv_proc_test.cpp LIBS kernel)
