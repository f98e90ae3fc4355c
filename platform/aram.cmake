# Auxiliary memory and its virtual-memory range.
list(APPEND DF_SOURCES aram.cpp)
