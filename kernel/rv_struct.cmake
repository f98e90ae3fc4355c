# Managed objects, weak lists and item handles.
list(APPEND DF_SOURCES rv_struct.cpp)
