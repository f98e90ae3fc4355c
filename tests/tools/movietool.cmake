# The movie tool: the movies it writes, read back; its refusals.
df_add_test(test_movietool SOURCES movietool_test.cpp LIBS disctools)
add_dependencies(test_movietool movietool)
target_compile_definitions(test_movietool PRIVATE MOVIETOOL="$<TARGET_FILE:movietool>")
