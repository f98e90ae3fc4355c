df_add_test(test_rv_cmdscript
            SOURCES rv_cmdscript_test.cpp script_interp_test.cpp script_process_test.cpp
            LIBS kernel disctools)
