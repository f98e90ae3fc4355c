list(APPEND DF_SOURCES rv_fileinfo.cpp)
