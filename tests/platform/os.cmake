df_add_test(test_platform SOURCES os_test.cpp console_memory_test.cpp LIBS platform)
