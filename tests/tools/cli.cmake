# The tools' command lines, run as programs.
df_add_test(test_tool_cli SOURCES cli_test.cpp)
add_dependencies(test_tool_cli bundletool rvbasm)
target_compile_definitions(test_tool_cli PRIVATE BUNDLETOOL="$<TARGET_FILE:bundletool>"
                                                 RVBASM="$<TARGET_FILE:rvbasm>")
