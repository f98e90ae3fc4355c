# The controller library: keyboard, mapping file, recorded input, hot-plugged controllers.
df_add_test(test_pad SOURCES pad_test.cpp LIBS platform_sdl)
