df_add_test(test_rvbasm SOURCES rvbasm_test.cpp LIBS df_rvbasm)
df_assemble_scripts(test_rvbasm_fixtures ${CMAKE_CURRENT_BINARY_DIR}/rvbasm_fixture
                    ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/rvbasm/counter.rvs)
add_dependencies(test_rvbasm test_rvbasm_fixtures)
target_compile_definitions(test_rvbasm PRIVATE
  RVBASM_FIXTURE_OUT="${CMAKE_CURRENT_BINARY_DIR}/rvbasm_fixture"
  RVBASM_FIXTURE_SRC="${CMAKE_CURRENT_SOURCE_DIR}/fixtures/rvbasm")
