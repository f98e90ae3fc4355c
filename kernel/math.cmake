# The game's math library and the fast math module.
list(APPEND DF_SOURCES rv_math.cpp gxmath.cpp gxmat.cpp)
