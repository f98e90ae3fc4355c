df_add_test(test_rv_fileinfo SOURCES rv_fileinfo_test.cpp section_fixture.cpp LIBS kernel disctools)
