# The renderer kit's native geometry writer (display lists and vertex arrays).
list(APPEND DF_SOURCES rwnative.cpp)
