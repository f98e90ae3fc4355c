# Drawing through the renderer kit, against the reference pictures in ref/.
df_add_test(test_renderkit_draw SOURCES rw_draw_test.cpp LIBS renderkit scene_gcinit kernel disctools)
target_compile_definitions(test_renderkit_draw PRIVATE DF_GFX_REF_DIR="${CMAKE_CURRENT_SOURCE_DIR}/ref")
