list(APPEND DF_SOURCES section_slot_file.cpp)
