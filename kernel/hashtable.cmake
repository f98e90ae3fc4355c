list(APPEND DF_SOURCES hashtable.cpp)
