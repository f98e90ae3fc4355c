# The game's math library and the fast math module.
df_add_test(test_math SOURCES gxmath_test.cpp rv_math_test.cpp LIBS kernel)
