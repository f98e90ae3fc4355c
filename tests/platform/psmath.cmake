# The paired-single matrix, vector and quaternion library.
df_add_test(test_psmath SOURCES psmath_test.cpp LIBS platform)
