# The screen-set writer: the layout of a small block, the STRINGS lines, and the faults of
# descriptions and of the text form, each with its line.
df_add_test(test_screenwriter SOURCES screenwriter_test.cpp LIBS disctools)
