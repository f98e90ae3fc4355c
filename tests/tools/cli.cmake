# The tools' command lines, run as programs.
df_add_test(test_tool_cli SOURCES cli_test.cpp)
add_dependencies(test_tool_cli bundletool rvbasm)
target_compile_definitions(test_tool_cli PRIVATE BUNDLETOOL="$<TARGET_FILE:bundletool>"
                                                 RVBASM="$<TARGET_FILE:rvbasm>")
# The assembler and the bundle tool link neither SDL2 nor OpenGL (nor the modules that would
# bring them).
add_test(NAME tools_link_no_devices
         COMMAND sh -c "! ldd \"$1\" \"$2\" | grep -E 'SDL|epoxy|lib(E)?GL'" sh
                 $<TARGET_FILE:rvbasm> $<TARGET_FILE:bundletool>)
