df_bundle_tables(bundle_fixture_tables ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/bundle/fixture.manifest
                 ${CMAKE_CURRENT_BINARY_DIR}/bundle_fixture)
df_add_test(test_bundle SOURCES bundle_test.cpp LIBS disctools bundle_fixture_tables)
target_compile_definitions(test_bundle PRIVATE
  BUNDLE_FIXTURE_DIR="${CMAKE_CURRENT_BINARY_DIR}/bundle_fixture"
  BUNDLE_FIXTURE_SOURCES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures/bundle")
