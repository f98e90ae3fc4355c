# The sample models' writer: limbs in node ids, boxes of their own materials, refusals.
df_add_test(test_modelwriter SOURCES modelwriter_test.cpp LIBS disctools)
