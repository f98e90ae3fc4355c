df_add_test(test_renderkit SOURCES rw_core_test.cpp rw_model_test.cpp
            LIBS renderkit scene_gcinit kernel disctools)
