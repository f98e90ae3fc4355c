df_add_test(test_section SOURCES section_test.cpp section_slot_file_test.cpp section_systemart_test.cpp
            section_fixture.cpp LIBS kernel disctools)
