df_add_test(test_context SOURCES context_test.cpp LIBS platform)
