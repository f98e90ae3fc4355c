df_add_test(test_rv_cmdscript
            SOURCES rv_cmdscript_test.cpp script_interp_test.cpp script_process_test.cpp
            LIBS kernel disctools)
df_add_test(test_rv_cmdscript_file SOURCES rv_cmdscript_file_test.cpp section_fixture.cpp
            LIBS kernel disctools)
