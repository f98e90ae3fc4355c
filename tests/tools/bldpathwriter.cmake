# The blood-path writer: the bytes of a small item, and faulty text refused line by line (the
# items read back by the blood paths' reader are tested with the blood, tests/finishers/blood).
df_add_test(test_bldpathwriter SOURCES bldpathwriter_test.cpp LIBS disctools)
target_compile_definitions(test_bldpathwriter PRIVATE BLDPATHTOOL="$<TARGET_FILE:bldpathtool>")
add_dependencies(test_bldpathwriter bldpathtool)
