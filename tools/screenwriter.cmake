#The screen - set writer(library part and the screentool program) : a set's "SCREEN" and
#"STRINGS" blocks from a text description; it takes the block's layout from the screen
#engine's file header, without linking the engine.
add_library(df_screenwriter STATIC ${CMAKE_CURRENT_SOURCE_DIR} / screenwriter.cpp)
    target_include_directories(df_screenwriter PUBLIC ${CMAKE_SOURCE_DIR})
        target_link_libraries(df_screenwriter PUBLIC df_bundle platform)
            list(APPEND DF_LIBS df_screenwriter frontend_screen)

                add_executable(screentool ${CMAKE_CURRENT_SOURCE_DIR} / screentool.cpp)
                    target_link_libraries(screentool PRIVATE df_screenwriter)
