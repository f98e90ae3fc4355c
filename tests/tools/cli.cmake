# The tools' command lines, run as programs.
df_add_test(test_tool_cli SOURCES cli_test.cpp)
set(cli_tools bundletool rvbasm screentool movietool fontsheet romfont bootpic gfxdemo colltool
              padrec)
add_dependencies(test_tool_cli ${cli_tools})
foreach(tool ${cli_tools})
  string(TOUPPER ${tool} macro)
  target_compile_definitions(test_tool_cli PRIVATE ${macro}="$<TARGET_FILE:${tool}>")
endforeach()
# The programs that build the disc link neither SDL2 nor OpenGL (nor the modules that would
# bring them); the light tool, which takes the definitions' sizes from the engine's light module,
# and the graphics demo do.
set(device_free_tools)
foreach(tool rvbasm bundletool animtool sectool modeltool hslbank sndsynth movietool fontsheet
        romfont bootpic colltool padrec)
  list(APPEND device_free_tools $<TARGET_FILE:${tool}>)
endforeach()
add_test(NAME tools_link_no_devices
         COMMAND sh -c "out=$(ldd \"$@\") && ! echo \"$out\" | grep -E 'SDL|epoxy|lib(E)?GL'" sh
                 ${device_free_tools})
set_tests_properties(tools_link_no_devices PROPERTIES TIMEOUT ${DF_TEST_TIMEOUT})
