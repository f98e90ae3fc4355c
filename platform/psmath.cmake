# The paired-single matrix, vector and quaternion library.
list(APPEND DF_SOURCES psmath.cpp)
