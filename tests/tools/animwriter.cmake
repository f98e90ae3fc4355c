# The animation-block writer: its text form and its refusals.
df_add_test(test_animwriter SOURCES animwriter_test.cpp LIBS disctools)
