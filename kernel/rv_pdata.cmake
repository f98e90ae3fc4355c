# Generic process data.
list(APPEND DF_SOURCES rv_pdata.cpp)
