df_add_test(test_hvfile SOURCES hvfile_fixture.cpp hvfile_test.cpp LIBS kernel)
