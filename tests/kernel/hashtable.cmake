df_add_test(test_hashtable SOURCES hashtable_test.cpp LIBS kernel)
