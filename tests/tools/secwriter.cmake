# The section writer and the sectool program.
df_add_test(test_secwriter SOURCES secwriter_test.cpp LIBS disctools)
target_compile_definitions(test_secwriter PRIVATE SECTOOL="$<TARGET_FILE:sectool>")
add_dependencies(test_secwriter sectool)
