df_add_test(test_rv_hwfile SOURCES rv_hwfile_test.cpp section_fixture.cpp LIBS kernel disctools)
