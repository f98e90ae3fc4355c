list(APPEND DF_SOURCES rv_hwfile.cpp)
