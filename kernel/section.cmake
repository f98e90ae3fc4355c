list(APPEND DF_SOURCES section.cpp section_variants.cpp section_systemart.cpp)
