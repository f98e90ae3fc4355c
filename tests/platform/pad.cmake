# The controller library: keyboard, mapping file, recorded input, hot-plugged controllers.
df_add_test(test_pad SOURCES pad_test.cpp LIBS platform)
set_property(TEST test_pad APPEND PROPERTY ENVIRONMENT
  "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/gx_lsan.supp")
