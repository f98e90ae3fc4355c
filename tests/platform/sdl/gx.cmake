# Drawing tests of the graphics layer and the video interface's pacing, in the headless context.
df_add_test(test_gx SOURCES gx_test.cpp vi_test.cpp LIBS platform_sdl disctools)
target_compile_definitions(test_gx PRIVATE DF_GFX_REF_DIR="${CMAKE_CURRENT_SOURCE_DIR}/ref")
