# layer_order_test.cmake -- run by the layer_order test: a small tree whose docs/README.md orders
# two folders, configured with the build's module functions (scripts/modules.cmake). A module
# that depends on one of the earlier folder configures; one that depends on the later folder is
# refused, naming both and the order. Arguments: MODULES_CMAKE, WORK (a scratch folder).
cmake_minimum_required(VERSION 3.25)

# Writes the tree with `low_dep` as the DEPS of the low folder's module and configures it; the
# configure's output and status go to OUT and STATUS.
function(configure_tree low_dep out status)
  set(tree ${WORK}/tree)
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)\n"
             "project(layer_order NONE)\ninclude(${MODULES_CMAKE})\n"
             "add_subdirectory(low)\nadd_subdirectory(high)\n")
  file(WRITE ${tree}/docs/README.md "# Layers\n\n<!-- layers -->\n    low  <-  high\n<!-- /layers -->\n")
  file(WRITE ${tree}/low/CMakeLists.txt "df_module(low_base)\ndf_module(low_top DEPS ${low_dep})\n")
  file(WRITE ${tree}/high/CMakeLists.txt "df_module(high_mod DEPS low_base)\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${tree} -B ${tree}/build OUTPUT_VARIABLE o
                  ERROR_VARIABLE e RESULT_VARIABLE r)
  set(${out} "${o}${e}" PARENT_SCOPE)
  set(${status} ${r} PARENT_SCOPE)
endfunction()

configure_tree(low_base out status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "a module depending on its own layer was refused:\n${out}")
endif()

configure_tree(high_mod out status)
string(REGEX REPLACE "[ \n]+" " " flat "${out}")
if(status EQUAL 0 OR NOT flat MATCHES "Module low_top \\(low\\) depends on high_mod \\(high\\)"
   OR NOT flat MATCHES "low <- high")
  message(FATAL_ERROR "a module depending on a later layer was not refused as expected:\n${out}")
endif()
file(REMOVE_RECURSE ${WORK}/tree)
