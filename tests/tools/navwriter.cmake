# The navigation writer: the words of a two-area item with its portals, and faulty areas refused
# line by line (the sample region's item read back by the NPCs' reader is tested with the sample
# region, tests/adventure/tarvel).
df_add_test(test_navwriter SOURCES navwriter_test.cpp LIBS disctools)
